/*
 * Holds the engine's fixed version texts and turns a version text into five comparable numbers.
 * ParseVersion moves one pointer through the text: the number helpers advance it past the digits
 * they read, and ParseVersion itself steps over the dots and the type letter. An unexpected
 * character is logged and ends the parse with the fields read so far. GetCurrentVersion parses
 * kVersion once and returns the same object on later calls.
 */
#include "Runtime/Utilities/Version.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    const char kBuildBranch[] = "2018.1/release";
    const char kBuildFullVersion[] = "2018.1.4f1 (1a308f4ebef1)";
    const char kVersion[] = "2018.1.4f1";
    const char kBuildType[] = "Release";
    const char kScriptingBackend[] = "aotrun";

    const char kExpectSeparator[] = "separator (.)";
    const char kExpectDigit[] = "number digit(0 - 9)";
    const char kExpectReleaseType[] = "release type(a|b|f|p|x)";


    // Leaves p at the first non-digit, where the caller goes on. Without a digit it would give 0,
    // so ParseNumberField tests for one first.
    int32_t ReadNumber(const char*& p)
    {
        uint32_t value = 0;  // unsigned: an overlong number wraps instead of overflowing
        while (IsDigit(*p))
            value = value * 10u + static_cast<uint32_t>(*p++ - '0');
        return static_cast<int32_t>(value);
    }

    void ReportInvalid(const char* expected, char got)
    {
        ErrorStringFormat("Invalid version provided - %s or end of string expected, got %c", expected, got);
    }

    // Parses a number at p into field; false (after the report) at an unexpected character.
    bool ParseNumberField(const char*& p, int32_t& field)
    {
        // The end of the text is accepted and the field keeps its 0, so "2018." reads like
        // "2018.0".
        if (*p == '\0')
            return true;
        if (!IsDigit(*p))
        {
            ReportInvalid(kExpectDigit, *p);
            return false;
        }
        field = ReadNumber(p);
        return true;
    }

    // Ensures the static version is parsed while statics are constructed.
    const Version& s_CurrentVersionAtStartup = GetCurrentVersion();
}

// Release types rank by enum value ahead of the build number: 2018.1.0b9 sorts before 2018.1.0f1,
// since 1 < 2 decides before 9 and 1 are compared.
bool Version::operator<(const Version& o) const
{
    if (major != o.major)
        return major < o.major;
    if (minor != o.minor)
        return minor < o.minor;
    if (revision != o.revision)
        return revision < o.revision;
    if (releaseType != o.releaseType)
        return releaseType < o.releaseType;
    return buildNumber < o.buildNumber;
}

bool Version::operator==(const Version& o) const
{
    return major == o.major && minor == o.minor && revision == o.revision && releaseType == o.releaseType && buildNumber == o.buildNumber;
}

// "2018.1.4f1" gives 2018, 1, 4, kVersionReleaseFinal and build 1; "2018-1" stops at the dash with
// major 2018 and all else 0, release type included.
Version ParseVersion(const char* text)
{
    Version v;
    if (text == nullptr)
        text = "";
    const char* p = text;
    int32_t* numbers[] = { &v.major, &v.minor, &v.revision };
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
        {
            if (*p == '\0')
                break;
            if (*p != '.')
            {
                ReportInvalid(kExpectSeparator, *p);
                return v;
            }
            ++p;
        }
        if (!ParseNumberField(p, *numbers[i]))
            return v;
    }
    switch (*p)
    {
        case '\0':
            v.releaseType = kVersionReleaseFinal;
            return v;
        case 'a': case 'A': v.releaseType = kVersionReleaseAlpha; break;
        case 'b': case 'B': v.releaseType = kVersionReleaseBeta; break;
        case 'f': case 'F': v.releaseType = kVersionReleaseFinal; break;
        case 'p': case 'P': v.releaseType = kVersionReleasePatch; break;
        // Returns before the build number is read, so it stays 0 and text after the x is not
        // examined.
        case 'x': case 'X':
            v.releaseType = kVersionReleaseExperimental;
            return v;
        default:
            ReportInvalid(kExpectReleaseType, *p);
            return v;
    }
    ++p;
    if (!ParseNumberField(p, v.buildNumber))
        return v;
    if (*p != '\0')
        ReportInvalid(kExpectDigit, *p);
    return v;
}

Version ParseVersion(const core::string& text) { return ParseVersion(text.c_str()); }

const Version& GetCurrentVersion()
{
    // Built on the first call, so static constructors elsewhere that call this also get a parsed
    // version.
    static const Version s_Version = ParseVersion(kVersion);
    return s_Version;
}

const char* GetVeltoBuildBranch() { return kBuildBranch; }
const char* GetVeltoBuildFullVersion() { return kBuildFullVersion; }
const char* GetVeltoVersion() { return kVersion; }
const char* GetVeltoBuildType() { return kBuildType; }
const char* GetScriptingBackendName() { return kScriptingBackend; }
const char* GetEngineVersionString() { return kBuildFullVersion; }
