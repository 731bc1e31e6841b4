#pragma once
// The engine's version strings and the parsing and ordering of version texts ("2018.1.4f1").
#include <cstdint>
#include "Runtime/Utilities/CoreStringFwd.h"

enum VersionReleaseType : int32_t
{
    kVersionReleaseAlpha = 0,         // "a"
    kVersionReleaseBeta = 1,          // "b"
    kVersionReleaseFinal = 2,         // "f" or none
    kVersionReleasePatch = 3,         // "p"
    kVersionReleaseExperimental = 4,  // "x"
};

struct Version
{
    int32_t major = 0;
    int32_t minor = 0;
    int32_t revision = 0;
    int32_t releaseType = 0;
    int32_t buildNumber = 0;

    // Field by field in order, the first difference deciding.
    bool operator<(const Version& o) const;
    bool operator==(const Version& o) const;
    bool operator!=(const Version& o) const { return !(*this == o); }
    bool operator>(const Version& o) const { return o < *this; }
    bool operator<=(const Version& o) const { return !(o < *this); }
    bool operator>=(const Version& o) const { return !(*this < o); }
};

// Fields in order from "major.minor.revision<type><build>"; a missing number at the end counts
// as 0, a missing release type as "f". At the first unexpected character it logs "Invalid version
// provided - ..." and returns what it has parsed (the rest 0).
Version ParseVersion(const char* text);
Version ParseVersion(const core::string& text);

// The running engine's version, parsed from GetVeltoVersion() during static construction.
const Version& GetCurrentVersion();

const char* GetVeltoBuildBranch();       // "2018.1/release"
const char* GetVeltoBuildFullVersion();  // "2018.1.4f1 (1a308f4ebef1)"
const char* GetVeltoVersion();           // "2018.1.4f1"
const char* GetVeltoBuildType();         // "Release"
const char* GetScriptingBackendName();   // "aotrun"
// The full engine version text (the same as GetVeltoBuildFullVersion).
const char* GetEngineVersionString();
