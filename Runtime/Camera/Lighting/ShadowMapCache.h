#pragma once
// A camera's shadow maps of one render, by light: made once per light and frame and reused by every
// pass that reads them; the maps go back to the temporary render-texture pool when the camera has
// finished rendering.
#include <cstdint>
#include <map>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class RenderTexture;

struct ShadowMapCacheEntry
{
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f worldToShadow[4];
    float splitDistances[4] = {};
    int32_t cascadeCount = 0;
    Vector4f splitSpheres[4];
    int32_t flags = 0;
};

class ShadowMapCache
{
public:
    ShadowMapCache() = default;
    ~ShadowMapCache();
    ShadowMapCache(const ShadowMapCache&) = delete;
    ShadowMapCache& operator=(const ShadowMapCache&) = delete;

    // The entry of the light (instance id), or null.
    ShadowMapCacheEntry* Find(int32_t lightInstanceID);
    // Replaces any entry of the light.
    ShadowMapCacheEntry& Insert(int32_t lightInstanceID, const ShadowMapCacheEntry& entry);
    // Gives every shadow map back to the temporary render-texture pool and forgets the entries.
    void Clear();
    size_t Count() const { return m_Entries.size(); }

private:
    std::map<int32_t, ShadowMapCacheEntry> m_Entries;
};

ShadowMapCache* CreateShadowMapCache();
void DestroyShadowMapCache(ShadowMapCache* cache);
