#pragma once
// The boot configuration: "boot.config" of the bundle's Data folder merged with the command line into
// one key/value store. Keys compare ASCII case-insensitively; a key holds a list of values.
//
// Lives outside the memory manager (plain malloc), because it is filled before anything else starts.
#include <cstddef>

class BootConfigData
{
public:
    constexpr BootConfigData() = default;
    ~BootConfigData() { Clear(); }
    BootConfigData(const BootConfigData&) = delete;
    BootConfigData& operator=(const BootConfigData&) = delete;

    // Frees every value and key.
    void Clear();
    // Finds or creates the key; a non-null value is added at the end of its list.
    void Append(const char* key, size_t keyLength, const char* value, size_t valueLength);
    // Finds or creates the key, frees its values, and adds the value when non-null.
    void Set(const char* key, const char* value);
    bool HasKey(const char* key) const;
    // The index-th value (from 0), or null when the key or the value is missing.
    const char* GetValue(const char* key, size_t index = 0) const;
    size_t GetValueCount(const char* key) const;
    size_t GetKeyCount() const { return m_KeyCount; }
    // The index-th key in order of first appearance, or null.
    const char* GetKey(size_t index) const;

    // Clear, read "key = value" lines from the text, then AppendArguments.
    void Parse(const char* text, const char* const* argv, int argc);
    // Command-line words: "-name" starts the key "name" (replacing values the file gave it); other
    // words ("-", "-1", words before the first key) are values of the current key (at first "").
    void AppendArguments(const char* const* argv, int argc);
    // Reads the file whole and parses it with the arguments; false only when it cannot be opened
    // (the store is left as it was).
    [[nodiscard]] bool LoadFile(const char* path, const char* const* argv, int argc);

    // The keys compared and the list nodes passed while keys were found or created and values
    // appended since the last Clear: a line costs about one, so filling the store costs in proportion
    // to its text (for the tests of that cost).
    size_t GetWriteSteps() const { return m_WriteSteps; }

private:
    struct ValueNode;
    struct KeyNode;
    KeyNode* FindKey(const char* key, size_t keyLength, size_t hash, size_t* comparisons) const;
    KeyNode* FindOrCreateKey(const char* key, size_t keyLength);
    bool GrowIndex();
    static void PlaceInIndex(KeyNode** index, size_t size, KeyNode* key);
    static void FreeValues(KeyNode* key);

    // The keys in order of first appearance, and the last of them (where a new key goes).
    KeyNode* m_Keys = nullptr;
    KeyNode* m_LastKey = nullptr;
    size_t m_KeyCount = 0;
    // The keys again in an open-addressed table by the hash of their case-folded text, at most half
    // full (its size a power of two); none when it could not be allocated, and the list is searched.
    KeyNode** m_Index = nullptr;
    size_t m_IndexSize = 0;
    bool m_IndexFailed = false;
    size_t m_WriteSteps = 0;
};

// The process's store, empty until start-up fills it; freed at process exit.
BootConfigData& GetGlobalBootConfig();

// Formats the path from the printf-style format and loads it into the global store with the
// arguments (LoadFile). False when the file cannot be opened.
[[nodiscard]] bool LoadBootConfig(const char* const* argv, int argc, const char* pathFormat, ...) __attribute__((format(printf, 3, 4)));
// Clears the global store and fills it from the arguments alone.
void ParseCommandLineOnly(const char* const* argv, int argc);

// The runtime entry's start-up: loads "<bundle>/Data/boot.config" with the arguments after the program
// path; without the file logs "no boot config - using default values" and keeps the command line
// alone; then SetupArgv with the full argument vector.
void LoadBootConfigAndCommandLine(const char* bundlePath, int argc, const char* const* argv);

// null, "", "true", "yes", "1" and "on" are true; "false", "no", "0" and "off" false; anything else
// gives the default. ASCII case-insensitive.
bool BootConfigParseBoolean(const char* value, bool defaultValue);

struct BootConfigBoolParameter
{
    const BootConfigData* store;
    const char* key;
    bool defaultValue;

    // The default when the key is absent, else its first value parsed (a key without value is true).
    bool Get() const;
};

// The boot options read at start-up (all default to false).
extern const BootConfigBoolParameter kBootWaitForNativeDebugger;   // "wait-for-native-debugger"
extern const BootConfigBoolParameter kBootWaitForManagedDebugger;  // "wait-for-managed-debugger"
extern const BootConfigBoolParameter kBootForceGfxDirect;          // "force-gfx-direct": threading mode 0
extern const BootConfigBoolParameter kBootForceGfxST;              // "force-gfx-st": threading mode 1
extern const BootConfigBoolParameter kBootForceGfxMT;              // "force-gfx-mt": threading mode 2
extern const BootConfigBoolParameter kBootGfxDisableMTRendering;   // "gfx-disable-mt-rendering"
extern const BootConfigBoolParameter kBootGfxEnableGfxJobs;        // "gfx-enable-gfx-jobs"
extern const BootConfigBoolParameter kBootGfxEnableNativeGfxJobs;  // "gfx-enable-native-gfx-jobs"
// "force-gfx-jobs": accepted as a boolean option like the two above; nothing reads it.
extern const BootConfigBoolParameter kBootForceGfxJobs;
extern const char* const kBootForceGfxJobsKey;                     // its key
