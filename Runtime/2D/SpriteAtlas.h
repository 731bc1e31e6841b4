#pragma once
// SpriteAtlas: a named object, made by code, that holds the images of sprites packed into shared
// textures. It answers to one tag (the sprites that name that tag in their atlas tags may live in
// it) and maps a sprite's render-data key to the sprite's place in the atlas: the texture, the
// rectangles, the texture-coordinate transform and the packing settings the sprite's render data
// then takes (SpriteAtlasEntry). Atlases have no stored form.
#include <cstdint>
#include <unordered_map>

#include "Runtime/2D/Sprite.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Utilities/CoreString.h"

class SpriteAtlas : public NamedObject
{
public:
    SpriteAtlas(MemLabelId label, ObjectCreationMode mode);
    ~SpriteAtlas() override;

    const TypeRecord* GetType() const override { return TYPEOF(SpriteAtlas); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(SpriteAtlas); }

    // A new atlas with the tag and an empty map.
    static SpriteAtlas* Create(const core::string& tag);

    const core::string& GetTag() const { return m_Tag; }
    void SetTag(const core::string& tag) { m_Tag = tag; }

    // Puts or replaces the entry under the key.
    void SetRenderData(const SpriteRenderDataKey& key, const SpriteAtlasEntry& entry);
    // The entry for the sprite's render-data key, or null.
    const SpriteAtlasEntry* GetRenderData(const Sprite& sprite) const { return GetRenderData(sprite.GetRenderDataKey()); }
    const SpriteAtlasEntry* GetRenderData(const SpriteRenderDataKey& key) const;
    size_t GetRenderDataCount() const { return m_RenderData.size(); }

private:
    struct KeyHash
    {
        size_t operator()(const SpriteRenderDataKey& key) const;
    };

    core::string m_Tag;
    std::unordered_map<SpriteRenderDataKey, SpriteAtlasEntry, KeyHash> m_RenderData;
};

// Hands the class's factory to the object model; call before the engine classes are registered
// (the runtime's start does).
void ProvideSpriteAtlasClassImplementation();
