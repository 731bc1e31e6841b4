/*
 * Interns shader tag texts as small integer ids, so that passes and tags can be compared by
 * number. Start-up creates the map, registers the built-in texts and then records an id for each
 * pass type; look-ups by text add unknown tags on demand. Readers share one spin lock and
 * insertion takes it exclusively. The map owns the heap copies of its keys until cleanup.
 */
#include "Runtime/Shaders/ShaderTags.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/SpinLockWord.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

int32_t gShaderPassTypeTagIDs[kShaderPassTypeCount];

namespace
{
    // The position of a text here becomes its id, because these go first into an empty map:
    // "<invalid>" takes 0, "LIGHTMODE" 1. Inserting or reordering entries renumbers the tags.
    const char* const kBuiltinTagTexts[] = {
        "<invalid>", "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM", "true",
        "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT", "PASSFLAGS",
        "RenderType", "DisableBatching", "LodFading", "RenderPipeline",
    };
    // Indexed by pass type. Texts that match a built-in tag apart from case share its id: "VERTEX"
    // yields 4, the id of "Vertex", while "ALWAYS" is new and gets 18.
    const char* const kPassTypeTexts[kShaderPassTypeCount] = {
        "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD", "PREPASSBASE", "PREPASSFINAL",
        "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META", "MOTIONVECTORS", "NEVEREXECUTED", "SRPDEFAULTUNLIT",
    };

    unsigned char FoldCase(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c - 'A' + 'a') : c; }

    // A to Z compare as a to z; every other byte as it is; no locale.
    struct TagLess
    {
        bool operator()(const char* a, const char* b) const
        {
            for (;; ++a, ++b)
            {
                const unsigned char x = FoldCase((unsigned char)*a);
                const unsigned char y = FoldCase((unsigned char)*b);
                if (x != y)
                    return x < y;
                if (x == 0)
                    return false;
            }
        }
    };
    typedef std::map<const char*, int32_t, TagLess> TagMap;

    SpinLockWord s_TagLock;
    TagMap* s_Tags = nullptr;

    // Needs an existing map. The common case, a known text, ends under the read lock.
    int32_t RegisterTag(const char* text)
    {
        {
            ScopedReadSpinLock lock(s_TagLock);
            auto found = s_Tags->find(text);
            if (found != s_Tags->end())
                return found->second;
        }
        // The key must outlive the caller's text, so it is copied, before the exclusive lock is
        // taken to keep that lock short.
        const size_t length = std::strlen(text);
        char* copy = static_cast<char*>(VELTO_MALLOC_ALIGNED(kMemShader, length + 1, 16));
        std::memcpy(copy, text, length + 1);
        ScopedSpinLock lock(s_TagLock);
        // The size before insertion is the next id. Another thread may have added the text between
        // the two locks; emplace then fails, the copy is freed and the earlier id is returned.
        auto inserted = s_Tags->emplace(copy, int32_t(s_Tags->size()));
        if (!inserted.second)
            VELTO_FREE(kMemShader, copy);
        return inserted.first->second;
    }

    void StartTags(void*) { RegisterBuiltinShaderTags(); }
    void StopTags(void*) { CleanupShaderTagRegistry(); }
    RegisterRuntimeInitializeAndCleanup s_TagRegistration(&StartTags, &StopTags, kRuntimeInitOrderSharedTables);
}

int32_t ShaderTagRegistry::GetID(const char* text)
{
    if (text == nullptr || text[0] == 0)
        return 0;
    if (s_Tags == nullptr)
    {
        ErrorStringFormat("Shader tag \"%s\" asked for before the tag registry started", text);
        return 0;
    }
    return RegisterTag(text);
}

const char* ShaderTagRegistry::GetName(int32_t id)
{
    if (id == 0)
        return "";
    if (s_Tags != nullptr)
    {
        ScopedReadSpinLock lock(s_TagLock);
        // The map is ordered by text, so finding an id is a linear scan. The result is the
        // spelling registered first.
        for (const auto& entry : *s_Tags)
            if (entry.second == id)
                return entry.first;
    }
    return "<unknown tag>";
}

int32_t ShaderTagRegistry::GetCount()
{
    if (s_Tags == nullptr)
        return 0;
    ScopedReadSpinLock lock(s_TagLock);
    return int32_t(s_Tags->size());
}

void RegisterBuiltinShaderTags()
{
    if (s_Tags != nullptr)
        return;
    s_Tags = new TagMap();
    for (const char* text : kBuiltinTagTexts)
        (void)RegisterTag(text);
    for (int type = 0; type < kShaderPassTypeCount; ++type)
        gShaderPassTypeTagIDs[type] = RegisterTag(kPassTypeTexts[type]);
}

void CleanupShaderTagRegistry()
{
    if (s_Tags == nullptr)
        return;
    for (auto& entry : *s_Tags)
        VELTO_FREE(kMemShader, const_cast<char*>(entry.first));
    delete s_Tags;
    s_Tags = nullptr;
}

int GetPassTypeFromTags(const ShaderTagMap& tags, int defaultType)
{
    auto found = tags.find(kShaderTagLightMode);
    if (found == tags.end())
        return defaultType;
    // Ids already ignore case, so comparing numbers is enough. A light mode matching no pass type
    // gives kPassNeverExecuted, not the default.
    for (int type = 0; type < kShaderPassTypeCount; ++type)
        if (gShaderPassTypeTagIDs[type] == found->second)
            return type;
    return kPassNeverExecuted;
}
