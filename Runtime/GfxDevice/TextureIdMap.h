#pragma once
// The process's one map from texture ids to the running device's texture records (lock-free lookups;
// see GfxDoubleCache). It exists from graphics-device initialisation to the device's clean-up.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

template<>
struct GfxDoubleCacheDefaultEmptyDeletedGenerator<TextureID>
{
    static TextureID EmptyKey()
    {
        TextureID id;
        id.id = 0xFEFEFEFEu;
        return id;
    }
    static TextureID DeletedKey()
    {
        TextureID id;
        id.id = 0xFFFFFFFFu;
        return id;
    }
};

struct TextureIDEqual
{
    bool operator()(TextureID a, TextureID b) const { return a.id == b.id; }
};

typedef GfxDoubleCache<TextureID, uint64_t, GfxGenericHash<TextureID>, TextureIDEqual> TextureIdCache;

namespace TextureIdMap
{
    // Graphics-device initialisation and clean-up; creating twice keeps the first map.
    void Create();
    void Destroy();
    bool Exists();

    // No lock: the stored value's address when the id is present with a non-zero value, else
    // defaultValue (also without a map).
    const uint64_t* Find(TextureID id, const uint64_t* defaultValue);
    // Adds (id, value) when absent; a present id keeps its value. The stored value's address; null
    // without a map.
    uint64_t* Update(TextureID id, uint64_t value);
    void Remove(TextureID id);

    // The map itself (null without one), for statistics and tests.
    TextureIdCache* Get();
}
