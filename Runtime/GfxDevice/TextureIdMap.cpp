/*
 * Holds the process's single texture id cache behind an atomic pointer and forwards lookups,
 * updates and removals to it. A call made before Create or after Destroy loads null and falls
 * back: Find gives the default, Update null, and Remove does nothing.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <new>

namespace
{
    std::atomic<TextureIdCache*> s_TextureIdMap{nullptr};
}

namespace TextureIdMap
{
    void Create()
    {
        if (s_TextureIdMap.load(std::memory_order_acquire) != nullptr)
            return;
        void* memory = VELTO_MALLOC_ALIGNED(kMemRenderer, sizeof(TextureIdCache), 16);
        // The release store comes after construction, so a thread that loads the pointer with
        // acquire sees a finished cache.
        s_TextureIdMap.store(new (memory) TextureIdCache(kMemGfxDevice), std::memory_order_release);
    }

    void Destroy()
    {
        TextureIdCache* map = s_TextureIdMap.exchange(nullptr, std::memory_order_acq_rel);
        if (map == nullptr)
            return;
        // Placement new built the object, so its destructor is run by hand before the memory goes
        // back under the label it was allocated with.
        map->~TextureIdCache();
        VELTO_FREE(kMemRenderer, map);
    }

    bool Exists() { return s_TextureIdMap.load(std::memory_order_acquire) != nullptr; }

    const uint64_t* Find(TextureID id, const uint64_t* defaultValue)
    {
        const TextureIdCache* map = s_TextureIdMap.load(std::memory_order_acquire);
        return map != nullptr ? map->Find(id, defaultValue) : defaultValue;
    }

    uint64_t* Update(TextureID id, uint64_t value)
    {
        TextureIdCache* map = s_TextureIdMap.load(std::memory_order_acquire);
        return map != nullptr ? map->Update(id, value) : nullptr;
    }

    void Remove(TextureID id)
    {
        TextureIdCache* map = s_TextureIdMap.load(std::memory_order_acquire);
        if (map != nullptr)
            map->Remove(id);
    }

    TextureIdCache* Get() { return s_TextureIdMap.load(std::memory_order_acquire); }
}
