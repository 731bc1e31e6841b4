/*
 * Builds a store of keys and value lists from configuration text and command-line words, and
 * answers lookups from it. Parse clears the store, appends the text's pairs and then applies the
 * arguments, so a key on the command line replaces what the file gave it. The ordered key list
 * owns the nodes; the hash table only points at them and can be dropped, which leaves lookups to
 * walk the list. Start-up fills one global store, and the boolean parameters read it at each Get.
 */
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Nodes carry their text in the same allocation, right after the node.
struct BootConfigData::ValueNode
{
    ValueNode* next;
    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

struct BootConfigData::KeyNode
{
    KeyNode* next;
    ValueNode* values;
    ValueNode* lastValue;  // where an appended value goes
    size_t length;
    size_t hash;           // of the case-folded text
    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

namespace
{
    // Constant-initialised, so it is usable from other objects' constructors that run before main.
    constinit BootConfigData s_GlobalBootConfig;

    inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
    // White space other than blank and tab ends a line.
    inline bool IsLineBreak(char c) { return c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    inline bool IsSpace(char c) { return IsBlank(c) || IsLineBreak(c); }

    // "-" followed by a character that is not a digit: the word names a key.
    inline bool IsKeyWord(const char* word) { return word[0] == '-' && word[1] != '\0' && !IsDigit(word[1]); }

    // Buffers up to this size are read on the stack.
    const size_t kStackReadLimit = 2000;

    // FNV-1a over the text with A to Z folded, as keys compare.
    size_t KeyHash(const char* key, size_t length)
    {
        uint64_t hash = 14695981039346656037ull;
        for (size_t i = 0; i < length; ++i)
        {
            const char c = key[i];
            hash = (hash ^ uint8_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)) * 1099511628211ull;
        }
        // The table index takes the low bits, so the high half is mixed into them.
        return size_t(hash ^ (hash >> 32));
    }
}

// Puts the key into the first free slot from its hash on (the table has room: it is at most half
// full).
void BootConfigData::PlaceInIndex(KeyNode** index, size_t size, KeyNode* key)
{
    // The size is a power of two, so the mask acts as a modulo: hash 130 in a table of 64 starts
    // at slot 2.
    size_t slot = key->hash & (size - 1);
    while (index[slot] != nullptr)
        slot = (slot + 1) & (size - 1);
    index[slot] = key;
}

void BootConfigData::FreeValues(KeyNode* key)
{
    ValueNode* v = key->values;
    while (v != nullptr)
    {
        // The link is read before its node is freed.
        ValueNode* next = v->next;
        free(v);
        v = next;
    }
    key->values = nullptr;
    key->lastValue = nullptr;
}

void BootConfigData::Clear()
{
    KeyNode* k = m_Keys;
    while (k != nullptr)
    {
        KeyNode* next = k->next;
        FreeValues(k);
        free(k);
        k = next;
    }
    m_Keys = nullptr;
    m_LastKey = nullptr;
    m_KeyCount = 0;
    free(m_Index);
    m_Index = nullptr;
    m_IndexSize = 0;
    // A store that lost its table to a failed allocation may try for one again after a clear.
    m_IndexFailed = false;
    m_WriteSteps = 0;
}

// Searches the table when there is one, else the list. Writers pass a counter for the comparisons;
// readers pass null, so a lookup changes nothing in the store.
BootConfigData::KeyNode* BootConfigData::FindKey(const char* key, size_t keyLength, size_t hash, size_t* comparisons) const
{
    auto matches = [&](KeyNode* k) {
        if (comparisons != nullptr)
            ++*comparisons;
        // Hash and length are compared first, so the text is read only for a likely match. Equal
        // lengths also keep "gfx" from matching "gfx-jobs".
        return k->hash == hash && k->length == keyLength && StrNICmp(k->Text(), key, keyLength) == 0;
    };
    if (m_Index == nullptr)
    {
        for (KeyNode* k = m_Keys; k != nullptr; k = k->next)
            if (matches(k))
                return k;
        return nullptr;
    }
    const size_t mask = m_IndexSize - 1;
    // Probing stops at an empty slot, which exists because the table is at most half full.
    for (size_t slot = hash & mask; m_Index[slot] != nullptr; slot = (slot + 1) & mask)
        if (matches(m_Index[slot]))
            return m_Index[slot];
    return nullptr;
}

// Builds a table of twice the size from the key list. The old one is freed only after the new one
// is filled, so a failure changes nothing.
bool BootConfigData::GrowIndex()
{
    const size_t size = m_IndexSize != 0 ? m_IndexSize * 2 : 64;
    // Zeroed memory, because a null slot means free.
    KeyNode** index = static_cast<KeyNode**>(calloc(size, sizeof(KeyNode*)));
    if (index == nullptr)
        return false;
    for (KeyNode* k = m_Keys; k != nullptr; k = k->next)
        PlaceInIndex(index, size, k);
    free(m_Index);
    m_Index = index;
    m_IndexSize = size;
    return true;
}

// Returns null only when a new node cannot be allocated; the store then keeps its former keys.
BootConfigData::KeyNode* BootConfigData::FindOrCreateKey(const char* key, size_t keyLength)
{
    const size_t hash = KeyHash(key, keyLength);
    if (KeyNode* found = FindKey(key, keyLength, hash, &m_WriteSteps))
        return found;
    KeyNode* node = static_cast<KeyNode*>(malloc(sizeof(KeyNode) + keyLength + 1));
    if (node == nullptr)
        return nullptr;
    node->next = nullptr;
    node->values = nullptr;
    node->lastValue = nullptr;
    node->length = keyLength;
    node->hash = hash;
    memcpy(node->Text(), key, keyLength);
    node->Text()[keyLength] = '\0';
    // Keys stay in order of first appearance.
    if (m_LastKey != nullptr)
        m_LastKey->next = node;
    else
        m_Keys = node;
    m_LastKey = node;
    ++m_KeyCount;
    // The table stays at most half full; without room for a larger one the list is searched.
    if (m_IndexFailed)
        return node;
    // The new key is already counted: the first one makes a table of 64, and the 33rd (66 > 64)
    // doubles it to 128. GrowIndex walks the list, which holds the node by now, so it must not be
    // placed again.
    if (m_KeyCount * 2 > m_IndexSize)
    {
        if (!GrowIndex())
        {
            // The old table lacks the new key and would hide it, so it is dropped and the list
            // serves until the next Clear.
            m_IndexFailed = true;
            free(m_Index);
            m_Index = nullptr;
            m_IndexSize = 0;
        }
        return node;
    }
    PlaceInIndex(m_Index, m_IndexSize, node);
    return node;
}

void BootConfigData::Append(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    KeyNode* k = FindOrCreateKey(key, keyLength);
    if (k == nullptr || value == nullptr)
        return;
    ValueNode* node = static_cast<ValueNode*>(malloc(sizeof(ValueNode) + valueLength + 1));
    if (node == nullptr)
        return;
    node->next = nullptr;
    // Copied by length, since text from Parse runs on past the value without a terminator.
    memcpy(node->Text(), value, valueLength);
    node->Text()[valueLength] = '\0';
    if (k->lastValue != nullptr)
        k->lastValue->next = node;
    else
        k->values = node;
    k->lastValue = node;
}

void BootConfigData::Set(const char* key, const char* value)
{
    size_t keyLength = strlen(key);
    KeyNode* k = FindOrCreateKey(key, keyLength);
    if (k == nullptr)
        return;
    // The old values go before the new one is copied, so value must not point at text this key
    // holds.
    FreeValues(k);
    if (value != nullptr)
        Append(key, keyLength, value, strlen(value));
}

bool BootConfigData::HasKey(const char* key) const
{
    const size_t length = strlen(key);
    return FindKey(key, length, KeyHash(key, length), nullptr) != nullptr;
}

// The returned text belongs to the store and lasts until Set on that key or Clear frees it.
const char* BootConfigData::GetValue(const char* key, size_t index) const
{
    const size_t length = strlen(key);
    KeyNode* k = FindKey(key, length, KeyHash(key, length), nullptr);
    if (k == nullptr)
        return nullptr;
    for (ValueNode* v = k->values; v != nullptr; v = v->next, --index)
        if (index == 0)
            return v->Text();
    return nullptr;
}

// Gives 0 both for a missing key and for a key without values; HasKey tells them apart.
size_t BootConfigData::GetValueCount(const char* key) const
{
    const size_t length = strlen(key);
    KeyNode* k = FindKey(key, length, KeyHash(key, length), nullptr);
    size_t count = 0;
    for (ValueNode* v = k != nullptr ? k->values : nullptr; v != nullptr; v = v->next)
        ++count;
    return count;
}

const char* BootConfigData::GetKey(size_t index) const
{
    for (KeyNode* k = m_Keys; k != nullptr; k = k->next, --index)
        if (index == 0)
            return k->Text();
    return nullptr;
}

void BootConfigData::Parse(const char* text, const char* const* argv, int argc)
{
    Clear();
    const char* p = text != nullptr ? text : "";
    for (;;)
    {
        // Skips line breaks too, so empty lines and indentation produce no keys.
        while (IsSpace(*p))
            ++p;
        if (*p == '\0')
            break;

        // The key runs up to "=" or the end of the line; blanks and tabs at its end are dropped.
        const char* keyStart = p;
        // Blanks inside a key stay: "gfx mode = a b" gives the key "gfx mode" and the value "a b".
        while (*p != '\0' && *p != '=' && !IsLineBreak(*p))
            ++p;
        const char* keyEnd = p;
        while (keyEnd > keyStart && IsBlank(keyEnd[-1]))
            --keyEnd;

        if (*p != '=')
        {
            // A key without "=" gets no value.
            Append(keyStart, (size_t)(keyEnd - keyStart), nullptr, 0);
            // The scan stopped at a line break or the terminator, which the top of the loop
            // handles.
            continue;
        }

        ++p;
        // Only blanks are skipped, not line breaks; otherwise "key=" would take the next line as
        // its value instead of an empty one.
        while (IsBlank(*p))
            ++p;
        const char* valueStart = p;
        // A further "=" belongs to the value: "a=b=c" gives "a" the value "b=c".
        while (*p != '\0' && !IsLineBreak(*p))
            ++p;
        const char* valueEnd = p;
        while (valueEnd > valueStart && IsBlank(valueEnd[-1]))
            --valueEnd;
        // A key repeated in the text gathers its values in order, unlike one repeated on the
        // command line.
        Append(keyStart, (size_t)(keyEnd - keyStart), valueStart, (size_t)(valueEnd - valueStart));
    }
    // Must come after the text, because Set discards the values a key has so far.
    AppendArguments(argv, argc);
}

// For "-a x y -b" the key "a" gets "x" and "y", and "b" exists without a value. In "-a 1 -a 2" the
// second "-a" empties the list, leaving "2".
void BootConfigData::AppendArguments(const char* const* argv, int argc)
{
    const char* currentKey = "";
    for (int i = 0; i < argc; ++i)
    {
        const char* word = argv[i];
        if (word == nullptr)
            continue;
        if (IsKeyWord(word))
        {
            // Points into the argument word, so argv must stay valid during the call; the store
            // makes its own copies.
            currentKey = word + 1;
            Set(currentKey, nullptr);
        }
        else
        {
            Append(currentKey, strlen(currentKey), word, strlen(word));
        }
    }
}

bool BootConfigData::LoadFile(const char* path, const char* const* argv, int argc)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;

    long size = 0;
    // A failed seek or a negative position from ftell leaves the size at 0, and the file is then
    // parsed as empty text.
    if (fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    if (size < 0)
        size = 0;
    fseek(file, 0, SEEK_SET);

    char stackBuffer[kStackReadLimit];
    char* buffer = stackBuffer;
    // One extra byte holds the terminator: a file of 1999 bytes still fits the stack buffer, one
    // of 2000 does not.
    const size_t bufferSize = (size_t)size + 1;
    if (bufferSize > kStackReadLimit)
        buffer = static_cast<char*>(VELTO_MALLOC_NULL(kMemTempAlloc, bufferSize));
    size_t read = 0;
    if (buffer != nullptr)
        read = fread(buffer, 1, (size_t)size, file);
    fclose(file);

    // Without memory for the text the arguments are still applied, and the answer stays true
    // because the file did open.
    if (buffer == nullptr)
    {
        Parse("", argv, argc);
        return true;
    }
    // Terminates at the count actually read, which can be less than the size. Parsing also ends at
    // a zero byte inside the file.
    buffer[read] = '\0';
    Parse(buffer, argv, argc);
    if (buffer != stackBuffer)
        VELTO_FREE(kMemTempAlloc, buffer);
    return true;
}

BootConfigData& GetGlobalBootConfig()
{
    return s_GlobalBootConfig;
}

bool LoadBootConfig(const char* const* argv, int argc, const char* pathFormat, ...)
{
    va_list args;
    va_start(args, pathFormat);
    va_list measure;
    // The measuring pass uses up its argument list, so it works on a copy and the original remains
    // for the real formatting.
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, pathFormat, measure);
    va_end(measure);
    // A formatting error or a failed allocation gives false as well, before the store is touched.
    if (length < 0)
    {
        va_end(args);
        return false;
    }
    char* path = static_cast<char*>(malloc((size_t)length + 1));
    if (path == nullptr)
    {
        va_end(args);
        return false;
    }
    vsnprintf(path, (size_t)length + 1, pathFormat, args);
    va_end(args);

    bool loaded = s_GlobalBootConfig.LoadFile(path, argv, argc);
    free(path);
    return loaded;
}

void ParseCommandLineOnly(const char* const* argv, int argc)
{
    s_GlobalBootConfig.Clear();
    s_GlobalBootConfig.AppendArguments(argv, argc);
}

void LoadBootConfigAndCommandLine(const char* bundlePath, int argc, const char* const* argv)
{
    // Leaves out the program path, which would otherwise become a value of the key "".
    const char* const* arguments = argc > 0 ? argv + 1 : argv;
    int argumentCount = argc > 0 ? argc - 1 : 0;
    // A null bundle path is formatted as "", giving "/Data/boot.config".
    if (!LoadBootConfig(arguments, argumentCount, "%s/%s/%s", bundlePath != nullptr ? bundlePath : "", "Data", "boot.config"))
    {
        LogString("no boot config - using default values");
        ParseCommandLineOnly(arguments, argumentCount);
    }
    SetupArgv(argc, argv);
}

// Text outside both lists, such as "2" or "enabled", falls through to the default.
bool BootConfigParseBoolean(const char* value, bool defaultValue)
{
    if (value == nullptr || value[0] == '\0')
        return true;
    static const char* const kTrue[] = {"true", "yes", "1", "on"};
    static const char* const kFalse[] = {"false", "no", "0", "off"};
    for (const char* t : kTrue)
        if (StrICmp(value, t) == 0)
            return true;
    for (const char* f : kFalse)
        if (StrICmp(value, f) == 0)
            return false;
    return defaultValue;
}

bool BootConfigBoolParameter::Get() const
{
    // GetValue gives null both for an absent key and for one without a value. Only the latter
    // should read as true, so the key is checked first.
    if (!store->HasKey(key))
        return defaultValue;
    return BootConfigParseBoolean(store->GetValue(key, 0), defaultValue);
}

// These hold the store's address, not a value, so they can be constant-initialised, and Get
// reflects whatever the store contains when it is called.
constinit const BootConfigBoolParameter kBootWaitForNativeDebugger = {&s_GlobalBootConfig, "wait-for-native-debugger", false};
constinit const BootConfigBoolParameter kBootWaitForManagedDebugger = {&s_GlobalBootConfig, "wait-for-managed-debugger", false};
constinit const BootConfigBoolParameter kBootForceGfxDirect = {&s_GlobalBootConfig, "force-gfx-direct", false};
constinit const BootConfigBoolParameter kBootForceGfxST = {&s_GlobalBootConfig, "force-gfx-st", false};
constinit const BootConfigBoolParameter kBootForceGfxMT = {&s_GlobalBootConfig, "force-gfx-mt", false};
constinit const BootConfigBoolParameter kBootGfxDisableMTRendering = {&s_GlobalBootConfig, "gfx-disable-mt-rendering", false};
constinit const BootConfigBoolParameter kBootGfxEnableGfxJobs = {&s_GlobalBootConfig, "gfx-enable-gfx-jobs", false};
constinit const BootConfigBoolParameter kBootGfxEnableNativeGfxJobs = {&s_GlobalBootConfig, "gfx-enable-native-gfx-jobs", false};
constinit const BootConfigBoolParameter kBootForceGfxJobs = {&s_GlobalBootConfig, "force-gfx-jobs", false};
const char* const kBootForceGfxJobsKey = "force-gfx-jobs";
