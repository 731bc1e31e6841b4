/*
 * Answers the shell's questions about the machine and its user: system names, memory, processors,
 * language, fallback fonts and a lasting identifier. Most answers are computed at the first call
 * and kept in function-local statics, which also keeps the returned pointers valid. The language
 * is read from the environment once, then turned into a numeric code and a font order by functions
 * that depend only on their argument. The identifier alone is stored on disk, so that later runs
 * find it again.
 */
#include "AppShell/DeviceInfo.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Utilities/GUID.h"

namespace
{
    struct SystemFacts
    {
        bool known = false;
        utsname names{};
    };

    // uname runs once; the name functions return pointers into this kept object, or null when the
    // call failed.
    const SystemFacts& Facts()
    {
        static const SystemFacts facts = [] {
            SystemFacts made;
            made.known = uname(&made.names) == 0;
            return made;
        }();
        return facts;
    }

    // Upper-case 8-4-4-4-12 text of a new random (version 4) UUID.
    std::string NewVendorIdentifier()
    {
        const GUID guid = GenerateGUID();
        uint8_t bytes[16];
        std::memcpy(bytes, guid.data, sizeof bytes);
        // 32 digits, 4 dashes and the terminator make 37.
        char text[37];
        char* out = text;
        for (int i = 0; i < 16; ++i)
        {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                *out++ = '-';
            // Each call writes two digits and a terminator, and the next write starts on that
            // terminator. The count returned is 2, so out moves past the digits only.
            out += std::snprintf(out, 3, "%02X", bytes[i]);
        }
        return std::string(text, 36);
    }

    // The identifier the file holds (one line); false when it is missing, too long or not one.
    bool ReadIdentifierFile(const std::string& path, std::string& identifier)
    {
        const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            return false;
        // Larger than the 36 characters and line end of a good file, so text that is too long is
        // read far enough to fail the length check.
        char buffer[64];
        size_t size = 0;
        ssize_t count;
        while (size < sizeof buffer && (count = read(file, buffer + size, sizeof buffer - size)) != 0)
        {
            if (count < 0)
            {
                // An interrupted read is tried again. Another error ends the loop, and the check
                // below decides on what was read so far.
                if (errno == EINTR)
                    continue;
                break;
            }
            size += size_t(count);
        }
        close(file);
        std::string text(buffer, size);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (!IsVendorIdentifierText(text))
            return false;
        identifier = text;
        return true;
    }

    bool WriteWhole(int file, const std::string& text)
    {
        // write may take only part of the text, so the loop goes on from the bytes already done
        // until all are written.
        size_t done = 0;
        while (done < text.size())
        {
            const ssize_t count = write(file, text.data() + done, text.size() - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            done += size_t(count);
        }
        return true;
    }
}

bool IsVendorIdentifierText(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Only the shape is checked: dashes at four fixed places and hexadecimal digits elsewhere,
        // in either case. The cast is needed because isxdigit does not accept negative char
        // values.
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// Without a folder the identifier is new on each call and not stored. With one, a valid file wins;
// otherwise a new identifier is made and stored, and failures to store it still return a usable
// identifier.
std::string ReadOrMakeVendorIdentifier(const std::string& folder)
{
    if (folder.empty())
        return NewVendorIdentifier();
    const std::string path = folder + "/" + kVendorIdentifierFileName;
    std::string identifier;
    if (ReadIdentifierFile(path, identifier))
        return identifier;
    identifier = NewVendorIdentifier();
    // Written whole under a temporary name, then put in place: a reader never sees half a file.
    std::string temporary = path + ".XXXXXX";
    // mkstemp replaces the six X characters in the string itself, so temporary then holds the real
    // name. It lies in the same folder as the target, as link and rename work only within one file
    // system.
    const int file = mkstemp(temporary.data());
    if (file < 0)
        return identifier;
    const bool written = WriteWhole(file, identifier + "\n");
    close(file);
    if (written)
    {
        // The first process to make the file wins; a damaged file is replaced.
        if (link(temporary.c_str(), path.c_str()) != 0)
        {
            std::string other;
            // link refuses to replace an existing file, unlike rename, so EEXIST means that
            // another file is there: its identifier is taken if valid. errno is tested first
            // because the calls inside ReadIdentifierFile can change it.
            if (errno == EEXIST && ReadIdentifierFile(path, other))
                identifier = other;
            else
                (void)rename(temporary.c_str(), path.c_str());  // not kept when this fails too: the answer holds for this run
        }
    }
    (void)unlink(temporary.c_str());  // gone already after a rename
    return identifier;
}

const char* VeltoSystemName() { return Facts().known ? Facts().names.sysname : nullptr; }
const char* VeltoSystemVersion() { return Facts().known ? Facts().names.release : nullptr; }
const char* VeltoDeviceModel() { return Facts().known ? Facts().names.machine : nullptr; }

const char* VeltoDeviceName()
{
    static const std::string name = [] {
        // Zero-filled and one byte longer than the size passed, so the name is terminated even if
        // gethostname does not do it.
        char buffer[HOST_NAME_MAX + 1] = {};
        if (gethostname(buffer, sizeof buffer - 1) != 0)
            return std::string();
        return std::string(buffer);
    }();
    return name.empty() ? nullptr : name.c_str();
}

int32_t VeltoCPUCount()
{
    static const int32_t count = MachineProcessorCount();
    return count;
}

int32_t VeltoPhysicalMemoryMB()
{
    static const int32_t megabytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0)
            return int32_t(0);
        // Widened before multiplying, as the product can exceed a 32-bit long. 4194304 pages of
        // 4096 bytes give 16384 MB.
        const long long total = (long long)pages * pageSize / (1024 * 1024);
        return total > INT32_MAX ? INT32_MAX : int32_t(total);
    }();
    return megabytes;
}

const char* VeltoVendorIdentifier()
{
    // The persistent data folder is asked for at the first call, and the identifier then stays the
    // same for the process.
    static const std::string identifier = [] {
        const core::string folder = GetPersistentDataPath();
        return ReadOrMakeVendorIdentifier(std::string(folder.c_str(), folder.size()));
    }();
    return identifier.c_str();
}

// "pt_BR.UTF-8" gives "pt-BR" and "de:en" gives "de". The encoding is cut before the comparison
// with "C", so "C.UTF-8" also counts as having no language.
std::string PreferredLanguageOfLocale(const char* value)
{
    if (value == nullptr)
        return std::string();
    std::string text(value);
    const size_t colon = text.find(':');  // LANGUAGE lists the preferences in order
    if (colon != std::string::npos)
        text.resize(colon);
    const size_t end = text.find_first_of(".@");
    if (end != std::string::npos)
        text.resize(end);
    if (text == "C" || text == "POSIX")
        return std::string();
    for (char& c : text)
        if (c == '_')
            c = '-';
    return text;
}

const char* VeltoSystemLanguage()
{
    static const std::string language = [] {
        // The first variable that is set and not empty decides: with LC_ALL=C and LANG=de_DE the
        // result is empty, and the caller gets null.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        {
            const char* value = std::getenv(name);
            if (value == nullptr || value[0] == '\0')
                continue;
            // A locale without a language ends the search: it is the one in effect.
            return PreferredLanguageOfLocale(value);
        }
        return std::string();
    }();
    return language.empty() ? nullptr : language.c_str();
}

int32_t SystemLanguageCodeOf(const char* language)
{
    const int32_t kUnknown = 42;
    if (language == nullptr)
        return kUnknown;
    static const struct
    {
        const char* prefix;
        int32_t code;
    } kScripts[] = {{"zh-Hans", 40}, {"zh-Hant", 41}, {"zh-HK", 41}, {"zh-TW", 41}};
    // Tested before the two-letter table, whose "zh" would match these too: "zh-TW" gives 41,
    // while "zh-CN" falls through to 6.
    for (const auto& script : kScripts)
        if (std::strncmp(language, script.prefix, std::strlen(script.prefix)) == 0)
            return script.code;
    static const struct
    {
        char letters[3];
        int32_t code;
    } kLanguages[] = {{"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"hr", 31}, {"cs", 7},
                      {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
                      {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
                      {"lv", 24}, {"lt", 25}, {"no", 26}, {"nb", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31},
                      {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39}};
    // Only the first two letters count, so "en-US" gives 10. Several pairs share a code, such as
    // "he" and "iw" with 17. A language that is not listed gives 42.
    for (const auto& entry : kLanguages)
        if (std::strncmp(language, entry.letters, 2) == 0)
            return entry.code;
    return kUnknown;
}

int32_t GetSystemLanguageCodeCached()
{
    static const int32_t code = SystemLanguageCodeOf(VeltoSystemLanguage());
    return code;
}

const char* const* FallbackFontListFor(const char* language)
{
    // The three lists hold the same four names in different orders. They have no null at the end,
    // so a reader must stop after four.
    static const char* const kJapaneseFirst[] = {"Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC", "Apple SD Gothic Neo"};
    static const char* const kKoreanFirst[] = {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC"};
    static const char* const kChineseFirst[] = {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"};
    if (language != nullptr && std::strncmp(language, "ko", 2) == 0)
        return kKoreanFirst;
    if (language != nullptr && std::strncmp(language, "zh", 2) == 0)
        return kChineseFirst;
    return kJapaneseFirst;
}

const char* const* VeltoFallbackFontList()
{
    // Chosen once from the language at the first call; an unknown language gets the Japanese-first
    // order.
    static const char* const* const list = FallbackFontListFor(VeltoSystemLanguage());
    return list;
}

const char* const* GetFallbackFontList() { return VeltoFallbackFontList(); }

const char* VeltoAdvertisingIdentifier() { return nullptr; }
bool VeltoAdvertisingTrackingEnabled() { return false; }
