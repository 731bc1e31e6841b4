/*
 * Fills and searches the map that gives a sprite its place in an atlas. Create makes an awake
 * atlas with its tag and no entries, SetRenderData adds entries by key, and GetSpriteAtlasEntry
 * takes the key from a sprite and ends in the same lookup.
 */
#include "Runtime/2D/SpriteAtlas.h"

#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/EngineClassImplementation.h"

size_t SpriteAtlas::KeyHash::operator()(const SpriteRenderDataKey& key) const
{
    // FNV-1a over the five values of the key.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](uint64_t value) {
        for (int i = 0; i < 8; ++i)
        {
            // Takes the low byte first. Each value counts as 8 bytes, a 32-bit GUID word with four
            // zero bytes on top, so a key takes 5 * 8 = 40 rounds.
            hash ^= (value >> (i * 8)) & 0xFFu;
            hash *= 1099511628211ull;
        }
    };
    for (uint32_t word : key.first.data)
        mix(word);
    mix(uint64_t(key.second));
    return size_t(hash);
}

SpriteAtlas::SpriteAtlas(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

SpriteAtlas::~SpriteAtlas() = default;

SpriteAtlas* SpriteAtlas::Create(const core::string& tag)
{
    SpriteAtlas* atlas = CreateObjectOfType<SpriteAtlas>(kMemBaseObject);
    if (atlas == nullptr)
        return nullptr;
    atlas->Reset();
    // Set before waking, so the tag is in place when AwakeAfterLoad runs.
    atlas->m_Tag = tag;
    atlas->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return atlas;
}

void SpriteAtlas::SetRenderData(const SpriteRenderDataKey& key, const SpriteAtlasEntry& entry) { m_RenderData[key] = entry; }

const SpriteAtlasEntry* SpriteAtlas::GetRenderData(const SpriteRenderDataKey& key) const
{
    // The result points into the map: a later SetRenderData under the same key changes what it
    // shows.
    const auto found = m_RenderData.find(key);
    return found != m_RenderData.end() ? &found->second : nullptr;
}

void ProvideSpriteAtlasClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::SpriteAtlas, ConcreteClassImplementation<SpriteAtlas>());
}

const SpriteAtlasEntry* GetSpriteAtlasEntry(const SpriteAtlas& atlas, const Sprite& sprite) { return atlas.GetRenderData(sprite); }
