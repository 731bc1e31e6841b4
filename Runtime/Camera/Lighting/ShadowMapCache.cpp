#include "Runtime/Camera/Lighting/ShadowMapCache.h"

#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Memory/MemoryMacros.h"

ShadowMapCache::~ShadowMapCache() { Clear(); }

ShadowMapCacheEntry* ShadowMapCache::Find(int32_t lightInstanceID)
{
    auto it = m_Entries.find(lightInstanceID);
    return it != m_Entries.end() ? &it->second : nullptr;
}

ShadowMapCacheEntry& ShadowMapCache::Insert(int32_t lightInstanceID, const ShadowMapCacheEntry& entry)
{
    ShadowMapCacheEntry& slot = m_Entries[lightInstanceID];
    slot = entry;
    return slot;
}

void ShadowMapCache::Clear()
{
    RenderBufferManager* pool = GetRenderBufferManager();
    for (auto& pair : m_Entries)
        if (pair.second.shadowMap != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(pair.second.shadowMap);
    m_Entries.clear();
}

ShadowMapCache* CreateShadowMapCache() { return VELTO_NEW(ShadowMapCache, kMemShadow); }

void DestroyShadowMapCache(ShadowMapCache* cache)
{
    if (cache != nullptr)
        VELTO_DELETE(cache, kMemShadow);
}
