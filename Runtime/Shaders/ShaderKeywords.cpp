/*
 * Keeps a process-wide table from keyword name to index and converts keyword sets to and from
 * text. Start-up creates the table and registers the built-in names; after that, parsing turns
 * tokens into indices and sets their bits, while printing walks the bits, looks the names up and
 * sorts them. Lookups share a spin lock, and an insertion takes it exclusively. The table pointer
 * itself is set and cleared outside that lock, so start-up must come before other use and clean-up
 * after it.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/SpinLockWord.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // The position here becomes the index, because these names go first into an empty table:
    // "FOG_LINEAR" is entry 17 and has to match kShaderKeywordFogLinear. A duplicate would get the
    // earlier index and move all later names down by one.
    const char* const kBuiltinKeywords[kBuiltinShaderKeywordCount] = {
        "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_DEPTH", "SHADOWS_SCREEN",
        "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_SINGLE_CASCADE", "LIGHTMAP_ON",
        "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON", "LIGHTMAP_SHADOW_MIXING", "SHADOWS_SHADOWMASK", "LIGHTPROBE_SH",
        "FOG_LINEAR", "FOG_EXP", "FOG_EXP2", "_EMISSION", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "VELTO_HDR_ON",
        "LOD_FADE_PERCENTAGE", "LOD_FADE_CROSSFADE", "INSTANCING_ON", "PROCEDURAL_INSTANCING_ON",
        "VELTO_SINGLE_PASS_STEREO", "ETC1_EXTERNAL_ALPHA", "STEREO_INSTANCING_ON", "STEREO_MULTIVIEW_ON",
        "STEREO_CUBEMAP_RENDER_ON", "EDITOR_VISUALIZATION",
    };

    // strcmp compares the bytes as unsigned values, a prefix before the longer name.
    struct KeywordLess
    {
        // Compares text, not pointers, so a caller's temporary buffer finds the entry whose key is
        // the registry's own copy.
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    typedef std::map<const char*, int, KeywordLess> KeywordMap;

    SpinLockWord s_KeywordLock;
    KeywordMap* s_Keywords = nullptr;

    bool NameLess(const core::string& a, const core::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; }

    // The refusal of a new name past the limit; built under the shared lock, posted after it.
    core::string KeywordLimitMessage(const char* name)
    {
        // Walks the table, so the caller must hold the lock and the table must exist.
        core::string message;
        char head[160];
        std::snprintf(head, sizeof(head), "Maximum number (%i) of shader keywords exceeded, keyword ", (int)kMaxShaderKeywords);
        message += head;
        message += name;
        message += " will be ignored.\nYou will have to delete some shaders or make them use less keywords.\nKeywords used in project now:";
        for (const auto& entry : *s_Keywords)
        {
            message += ' ';
            message += entry.first;
        }
        return message;
    }

    void StartKeywordsAndTags(void*)
    {
        RegisterBuiltinShaderKeywords();
    }
    void StopKeywordsAndTags(void*) { CleanupShaderKeywordMap(); }
    RegisterRuntimeInitializeAndCleanup s_KeywordRegistration(&StartKeywordsAndTags, &StopKeywordsAndTags, kRuntimeInitOrderSharedTables);
}

int ShaderKeywordSet::Count() const
{
    return std::popcount(words[0]) + std::popcount(words[1]) + std::popcount(words[2]) + std::popcount(words[3]);
}

int ShaderKeywordMap::Create(const char* name)
{
    if (s_Keywords == nullptr)
    {
        ErrorStringFormat("Shader keyword \"%s\" asked for before the keyword registry started", name);
        return kShaderKeywordOverflowIndex;
    }
    core::string refusal;
    {
        ScopedReadSpinLock lock(s_KeywordLock);
        auto found = s_Keywords->find(name);
        if (found != s_Keywords->end())
            return found->second;
        if (s_Keywords->size() >= size_t(kMaxShaderKeywords))
            refusal = KeywordLimitMessage(name);
    }
    if (!refusal.empty())
    {
        PostLogMessageOnce(refusal.c_str(), kLogModeError, 0);
        return kShaderKeywordOverflowIndex;
    }
    // The key must outlive the caller's buffer, which ParseShaderKeywordString reuses for its next
    // token. Copying before the exclusive lock keeps this allocation out of the locked section.
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(VELTO_MALLOC_ALIGNED(kMemShader, length + 1, 16));
    std::memcpy(copy, name, length + 1);

    ScopedSpinLock lock(s_KeywordLock);
    // The shared lock was released in between, so another thread may have added the same name.
    // Searching again keeps one index per name and drops the spare copy.
    auto found = s_Keywords->find(name);
    if (found != s_Keywords->end())
    {
        VELTO_FREE(kMemShader, copy);
        return found->second;
    }
    if (s_Keywords->size() >= size_t(kMaxShaderKeywords))
    {
        // Another thread filled the last places meanwhile; the next call reports it.
        VELTO_FREE(kMemShader, copy);
        return kShaderKeywordOverflowIndex;
    }
    // Entries are not removed one by one, so the size is the next free index: with 34 names
    // registered, the next one gets 34.
    const int index = int(s_Keywords->size());
    s_Keywords->emplace(copy, index);
    return index;
}

const char* ShaderKeywordMap::GetKeywordName(int index)
{
    if (s_Keywords == nullptr)
        return "";
    ScopedReadSpinLock lock(s_KeywordLock);
    // The map is ordered by name, so finding an index takes a scan. The returned pointer outlives
    // the lock because registered keys are freed only in CleanupShaderKeywordMap.
    for (const auto& entry : *s_Keywords)
        if (entry.second == index)
            return entry.first;
    return "";
}

int ShaderKeywordMap::GetCount()
{
    if (s_Keywords == nullptr)
        return 0;
    ScopedReadSpinLock lock(s_KeywordLock);
    return int(s_Keywords->size());
}

void RegisterBuiltinShaderKeywords()
{
    if (s_Keywords != nullptr)
        return;
    // The pointer must be set before the loop, since Create refuses names while it is null.
    s_Keywords = new KeywordMap();
    for (const char* name : kBuiltinKeywords)
        (void)ShaderKeywordMap::Create(name);
}

void CleanupShaderKeywordMap()
{
    if (s_Keywords == nullptr)
        return;
    // The map holds bare pointers and does not free the texts. Deleting it afterwards compares no
    // keys, so the freed texts are not read again.
    for (auto& entry : *s_Keywords)
        VELTO_FREE(kMemShader, const_cast<char*>(entry.first));
    delete s_Keywords;
    s_Keywords = nullptr;
}

void ParseShaderKeywordString(const char* text, ShaderKeywordSet& set)
{
    set.Reset();
    const size_t length = std::strlen(text);
    // Short texts use a stack buffer for the tokens, long ones a temporary block.
    char stackBuffer[2000];
    // One token can span the whole text, so the buffer holds that plus a terminator. Texts of up
    // to 1998 characters stay on the stack.
    char* buffer = length < sizeof(stackBuffer) - 1 ? stackBuffer : static_cast<char*>(VELTO_MALLOC(kMemTempAlloc, length + 1));
    size_t start = 0;
    // For "A  BC" the tokens are [0,1), the empty [2,2) and [3,5); start then becomes 6, past the
    // length of 5, and the loop ends.
    while (start <= length)
    {
        size_t end = start;
        while (end < length && text[end] != ' ')
            ++end;
        if (end > start)
        {
            std::memcpy(buffer, text + start, end - start);
            buffer[end - start] = 0;
            set.Enable(ShaderKeywordMap::Create(buffer));
        }
        start = end + 1;
    }
    if (buffer != stackBuffer)
        VELTO_FREE(kMemTempAlloc, buffer);
}

void ShaderKeywordSetToNames(const ShaderKeywordSet& set, std::vector<core::string>& names)
{
    names.clear();
    names.reserve(size_t(set.Count()));
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        if (set.IsEnabled(i))
            names.emplace_back(ShaderKeywordMap::GetKeywordName(i));
    // The bits come out in registration order, which can differ between runs; sorting makes the
    // result depend on the names alone.
    std::sort(names.begin(), names.end(), &NameLess);
}

void ShaderKeywordSetToString(const ShaderKeywordSet& set, core::string& text)
{
    std::vector<core::string> names;
    ShaderKeywordSetToNames(set, names);
    JoinKeywordNames(names, text);
}

void JoinKeywordNames(const std::vector<core::string>& names, core::string& text)
{
    size_t total = 0;
    for (const core::string& name : names)
        total += name.size();
    if (!names.empty())
        total += names.size() - 1;
    // Cleared before the names are read, so text must not be an element of the list.
    text.clear();
    text.reserve(total);
    for (const core::string& name : names)
    {
        if (!text.empty())
            text += ' ';
        text += name;
    }
}

void SortAndJoinKeywordNames(const std::vector<core::string>& names, core::string& text)
{
    std::vector<core::string> sorted(names);
    std::sort(sorted.begin(), sorted.end(), &NameLess);
    JoinKeywordNames(sorted, text);
}
