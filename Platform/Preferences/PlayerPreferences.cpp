/*
 * Keeps typed values under string keys in one in-memory store that the functions here share, and
 * loads and saves them as a single binary file. Opening picks the path and parses the file into
 * the store. Setters and getters then touch memory only, and nothing reaches the disk until a
 * synchronize writes the whole store through a temporary file. Setters refuse to work before an
 * open or after a close. When opening fails, the store still opens with no entries, and a flag
 * decides whether later saves may replace the file.
 */
#include "Platform/Preferences/PlayerPreferences.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"

// File layout, little-endian: the 8-byte signature, a uint32 entry count, then per entry a type byte
// (0 int, 1 float, 2 string), a uint32 key length and the key's bytes, then the value: 4 bytes for an
// int or a float, a uint32 length and the bytes for a string.
namespace
{
    // Exactly eight bytes with no terminating zero, so uses must pass the size and never treat it
    // as a C string.
    const char kPrefsSignature[8] = { 'V', 'P', 'R', 'E', 'F', 'S', '1', '\n' };

    // These numbers are written to the file as the type byte, so renumbering them would make
    // existing files read back wrongly.
    enum PrefsEntryType : uint8_t
    {
        kPrefsInt = 0,
        kPrefsFloat = 1,
        kPrefsString = 2,
    };

    // Only the value field that matches type carries meaning; the others stay at their defaults,
    // because a set starts from a fresh entry.
    struct PrefsEntry
    {
        PrefsEntryType type = kPrefsInt;
        int32_t intValue = 0;
        float floatValue = 0.0f;
        std::string stringValue;
    };

    struct PrefsStore
    {
        // True from an open, even one that returned false, until the close. Setting and saving
        // depend on it; reading does not, since a closed store has no entries.
        bool open = false;
        // The file exists but could not be read (or a damaged one could not be moved aside): a save
        // would replace the user's data with what this run set, so saving is refused.
        bool keepFile = false;
        std::string path;
        // Ordered by key, so saving the same entries again produces the same bytes.
        std::map<std::string, PrefsEntry> entries;
    };

    // A function-local static is built on first call, so the store is usable even from another
    // file's static initialization.
    PrefsStore& Store()
    {
        static PrefsStore store;
        return store;
    }

    // Setting and looking up both go through this mapping, so "a@b" and "a_b" name the same entry.
    // A null key becomes the empty key, which is a usable key like others.
    std::string MapPrefsKey(const char* key)
    {
        std::string mapped = key != nullptr ? key : "";
        for (char& c : mapped)
        {
            if (c == '@')
                c = '_';
        }
        return mapped;
    }

    // The returned pointer lasts only until that entry is erased or the map is cleared or
    // replaced, so callers read from it at once.
    const PrefsEntry* FindPrefsEntry(const char* key)
    {
        const PrefsStore& store = Store();
        auto it = store.entries.find(MapPrefsKey(key));
        return it != store.entries.end() ? &it->second : nullptr;
    }

    // The key's entry emptied and given the type, created when missing; null while the store is closed.
    PrefsEntry* ResetPrefsEntry(const char* key, PrefsEntryType type)
    {
        PrefsStore& store = Store();
        if (!store.open)
            return nullptr;
        PrefsEntry& entry = store.entries[MapPrefsKey(key)];
        // Wiping the entry first means a key holds one type at a time: setting an int over a
        // string drops the string.
        entry = PrefsEntry();
        entry.type = type;
        return &entry;
    }

    // Reads the little-endian fields of the file's bytes, refusing any size the rest cannot hold.
    struct PrefsReader
    {
        const std::vector<uint8_t>& bytes;
        size_t offset = 0;

        // The subtraction is unsigned and relies on offset never passing the end; the reads keep
        // that by checking the size before they advance.
        size_t Remaining() const { return bytes.size() - offset; }

        bool ReadU32(uint32_t* value)
        {
            if (Remaining() < 4)
                return false;
            *value = (uint32_t)bytes[offset] | ((uint32_t)bytes[offset + 1] << 8) |
                     ((uint32_t)bytes[offset + 2] << 16) | ((uint32_t)bytes[offset + 3] << 24);
            offset += 4;
            return true;
        }

        bool ReadText(std::string* text)
        {
            uint32_t length = 0;
            // The length is compared with what is left instead of being added to offset, so a huge
            // length from a damaged file cannot wrap the sum and pass.
            if (!ReadU32(&length) || length > Remaining())
                return false;
            text->assign(reinterpret_cast<const char*>(bytes.data()) + offset, length);
            offset += length;
            return true;
        }
    };

    // Empty text on success; else what is wrong.
    const char* ParsePrefsFile(const std::vector<uint8_t>& bytes, std::map<std::string, PrefsEntry>* entries)
    {
        if (bytes.size() < sizeof kPrefsSignature || memcmp(bytes.data(), kPrefsSignature, sizeof kPrefsSignature) != 0)
            return "not a preferences file";
        // Reading starts just past the signature, at offset 8.
        PrefsReader reader{ bytes, sizeof kPrefsSignature };
        uint32_t count = 0;
        if (!reader.ReadU32(&count))
            return "the entry count is cut";
        // Every entry takes at least 9 bytes (type, key length, 4-byte value).
        if (count > reader.Remaining() / 9)
            return "the entry count is larger than the file can hold";
        // With 20 bytes left, the check above admits a count of at most 2 (20 / 9). The bound is
        // only a minimum, so each read below still checks its own size.
        for (uint32_t i = 0; i < count; ++i)
        {
            if (reader.Remaining() < 1)
                return "an entry is cut";
            const uint8_t type = bytes[reader.offset++];
            // Keys are stored as read, without mapping, because saved keys were already mapped
            // when they were set. If a key occurs twice, the later entry wins.
            std::string key;
            if (!reader.ReadText(&key))
                return "a key is cut";
            PrefsEntry entry;
            uint32_t raw = 0;
            switch (type)
            {
                case kPrefsInt:
                    if (!reader.ReadU32(&raw))
                        return "an int value is cut";
                    entry.type = kPrefsInt;
                    entry.intValue = (int32_t)raw;
                    break;
                case kPrefsFloat:
                    if (!reader.ReadU32(&raw))
                        return "a float value is cut";
                    entry.type = kPrefsFloat;
                    // Copies the bit pattern instead of converting the number, so the float comes
                    // back exactly as it was saved.
                    memcpy(&entry.floatValue, &raw, sizeof raw);
                    break;
                case kPrefsString:
                    if (!reader.ReadText(&entry.stringValue))
                        return "a string value is cut";
                    entry.type = kPrefsString;
                    break;
                default:
                    return "an entry has an unknown type";
            }
            (*entries)[key] = std::move(entry);
        }
        // Leftover bytes mean the count and the contents disagree, so the whole file is treated as
        // damaged.
        if (reader.Remaining() != 0)
            return "bytes follow the last entry";
        return "";
    }

    // Moves a damaged file to "<file>.damaged" (then ".damaged.1", ".damaged.2" ... when that name
    // is taken, so that an earlier damaged copy is never replaced). The new name; empty, with the
    // reason in *error, when the file stays where it is.
    std::string MoveDamagedFileAside(const std::string& path, int* error)
    {
        *error = EEXIST;
        // Tries ".damaged", then ".damaged.1" up to ".damaged.99". If all 100 names are taken, the
        // EEXIST set above is the reason reported.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            std::string aside = path + ".damaged";
            if (attempt > 0)
                aside += "." + std::to_string(attempt);
            struct stat info;
            // lstat does not follow links, so even a dangling symbolic link counts as a taken
            // name.
            if (lstat(aside.c_str(), &info) == 0)
                continue;
            // Only ENOENT shows that the name is free. After any other lstat failure the rename is
            // not tried, and errno still holds that failure for the caller.
            if (errno == ENOENT && rename(path.c_str(), aside.c_str()) == 0)
                return aside;
            *error = errno;
            return std::string();
        }
        return std::string();
    }

    // Lowest byte first whatever the machine's own byte order: 0x01020304 is appended as 04 03 02
    // 01.
    void AppendU32(std::string* out, uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            out->push_back((char)((value >> shift) & 0xFF));
    }

    void AppendText(std::string* out, const std::string& text)
    {
        AppendU32(out, (uint32_t)text.size());
        out->append(text);
    }
}

// Entries set since the last save are discarded if the store was already open. False means the old
// values could not be loaded, not that the store is unusable: it is open and empty.
bool PlayerPrefsOpen(const char* persistentDataPath, const char* applicationName)
{
    PrefsStore& store = Store();
    store.entries.clear();
    store.path = std::string(persistentDataPath != nullptr ? persistentDataPath : "") + "/" +
                 (applicationName != nullptr ? applicationName : "") + ".prefs";
    store.open = true;
    store.keepFile = false;

    FILE* file = fopen(store.path.c_str(), "rb");
    if (file == nullptr)
    {
        // A missing file is the normal first run: the store starts empty and the first save
        // creates the file.
        if (errno == ENOENT)
            return true;
        store.keepFile = true;
        ErrorStringFormat("Could not read the player preferences \"%s\": %s; they will not be saved this run.",
                          store.path.c_str(), strerror(errno));
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    // The error is taken before fclose, which may change errno.
    const int readError = ferror(file) != 0 ? errno : 0;
    fclose(file);
    if (readError != 0)
    {
        store.keepFile = true;
        ErrorStringFormat("Could not read the player preferences \"%s\": %s; they will not be saved this run.",
                          store.path.c_str(), strerror(readError));
        return false;
    }

    // Parsing fills a separate map, so a file that turns out damaged halfway leaves none of its
    // entries in the store.
    std::map<std::string, PrefsEntry> entries;
    const char* problem = ParsePrefsFile(bytes, &entries);
    if (problem[0] != '\0')
    {
        // Once the damaged file has been moved, its path is free and saving stays allowed. If it
        // could not be moved, keepFile blocks saving so that the file is not overwritten.
        int error = 0;
        const std::string aside = MoveDamagedFileAside(store.path, &error);
        if (aside.empty())
        {
            store.keepFile = true;
            ErrorStringFormat("The player preferences \"%s\" are damaged (%s) and could not be moved aside (%s); "
                              "starting with empty preferences that will not be saved this run.",
                              store.path.c_str(), problem, strerror(error));
        }
        else
            ErrorStringFormat("The player preferences \"%s\" are damaged (%s); kept as \"%s\", starting with empty preferences.",
                              store.path.c_str(), problem, aside.c_str());
        return false;
    }
    store.entries = std::move(entries);
    return true;
}

// Does not save: changes made since the last synchronize are lost unless the caller synchronizes
// first.
void PlayerPrefsClose()
{
    PrefsStore& store = Store();
    store.open = false;
    store.keepFile = false;
    store.path.clear();
    store.entries.clear();
}

bool PlayerPrefsIsOpen()
{
    return Store().open;
}

// The pointer refers to the store's own string, so it must not be kept across an open or a close.
// After a close the text is empty.
const char* PlayerPrefsFilePath()
{
    return Store().path.c_str();
}

bool PlayerPrefsSetInt(const char* key, int32_t value)
{
    PrefsEntry* entry = ResetPrefsEntry(key, kPrefsInt);
    if (entry == nullptr)
        return false;
    entry->intValue = value;
    return true;
}

bool PlayerPrefsSetFloat(const char* key, float value)
{
    PrefsEntry* entry = ResetPrefsEntry(key, kPrefsFloat);
    if (entry == nullptr)
        return false;
    entry->floatValue = value;
    return true;
}

bool PlayerPrefsSetString(const char* key, const char* value)
{
    PrefsEntry* entry = ResetPrefsEntry(key, kPrefsString);
    if (entry == nullptr)
        return false;
    entry->stringValue = value != nullptr ? value : "";
    return true;
}

// A key that holds another type gives the default, with no conversion: an int 3 read as a float
// returns the caller's default. The float and string getters follow the same rule.
int32_t PlayerPrefsGetInt(const char* key, int32_t defaultValue)
{
    const PrefsEntry* entry = FindPrefsEntry(key);
    return entry != nullptr && entry->type == kPrefsInt ? entry->intValue : defaultValue;
}

float PlayerPrefsGetFloat(const char* key, float defaultValue)
{
    const PrefsEntry* entry = FindPrefsEntry(key);
    return entry != nullptr && entry->type == kPrefsFloat ? entry->floatValue : defaultValue;
}

core::string PlayerPrefsGetString(const char* key, const char* defaultValue)
{
    const PrefsEntry* entry = FindPrefsEntry(key);
    if (entry != nullptr && entry->type == kPrefsString)
        return core::string(entry->stringValue.data(), entry->stringValue.size());
    return core::string(defaultValue != nullptr ? defaultValue : "");
}

bool PlayerPrefsHasKey(const char* key)
{
    return FindPrefsEntry(key) != nullptr;
}

CallbackArray<int>& PlayerPrefsDeleteAllCallbacks()
{
    static CallbackArray<int> callbacks;
    return callbacks;
}

// Callbacks run with 0 while the old entries can still be read, and with 1 once they are gone. The
// file keeps its contents until the next successful synchronize.
void PlayerPrefsDeleteAll()
{
    PlayerPrefsDeleteAllCallbacks().Invoke(0);
    Store().entries.clear();
    PlayerPrefsDeleteAllCallbacks().Invoke(1);
}

bool PlayerPrefsSynchronize()
{
    PrefsStore& store = Store();
    // With the store closed there is nothing to save, which counts as success.
    if (!store.open)
        return true;
    if (store.keepFile)
    {
        ErrorStringFormat("Did not save the player preferences \"%s\": the file could not be read when they were opened "
                          "and is left as it is.", store.path.c_str());
        return false;
    }

    std::string bytes(kPrefsSignature, sizeof kPrefsSignature);
    AppendU32(&bytes, (uint32_t)store.entries.size());
    // An int 5 under the key "ab" takes 11 bytes: 00, then 02 00 00 00, then the two key bytes,
    // then 05 00 00 00.
    for (const auto& [key, entry] : store.entries)
    {
        bytes.push_back((char)entry.type);
        AppendText(&bytes, key);
        if (entry.type == kPrefsInt)
            AppendU32(&bytes, (uint32_t)entry.intValue);
        else if (entry.type == kPrefsFloat)
        {
            uint32_t raw = 0;
            memcpy(&raw, &entry.floatValue, sizeof raw);
            AppendU32(&bytes, raw);
        }
        else
            AppendText(&bytes, entry.stringValue);
    }

    // The temporary file sits beside the real one, so the rename stays in one directory and
    // replaces the old file in a single step.
    const std::string temporary = store.path + ".tmp";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (file == nullptr)
    {
        ErrorStringFormat("Could not save the player preferences \"%s\": %s", store.path.c_str(), strerror(errno));
        return false;
    }
    // The data reaches the disk before the rename, so that the file is the old one or the whole new
    // one after a power loss.
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && fflush(file) == 0 &&
                         fsync(fileno(file)) == 0;
    // Kept apart from the chain above so that the file is closed even when a write failed. A
    // failing close counts as a failed save too.
    const bool closed = fclose(file) == 0;
    if (!written || !closed)
    {
        remove(temporary.c_str());
        ErrorStringFormat("Could not save the player preferences \"%s\": write error", store.path.c_str());
        return false;
    }
    if (rename(temporary.c_str(), store.path.c_str()) != 0)
    {
        // Saved first because remove may overwrite errno before the message is built.
        const int error = errno;
        remove(temporary.c_str());
        ErrorStringFormat("Could not save the player preferences \"%s\": %s", store.path.c_str(), strerror(error));
        return false;
    }
    return true;
}
