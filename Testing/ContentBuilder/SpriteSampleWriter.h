#pragma once
// The sprite sample of the "SpriteSample" test bundle: "SampleSprite" cut from the whole
// "SampleTexture" (4 x 4 texels, centre pivot, 5 pixels per unit, a 1-texel border), the
// "Sample/Sprite" shader (texture x vertex colour x "_RendererColor", mirrored by "_Flip", alpha
// blended in the transparent queue, no culling) and its material, which the graphics settings name as
// the default sprite material; and four sprite renderers around the sample's quad: above it a plain
// one, one mirrored in x and one tinted (0.5, 1, 1, 1); below it a sliced one of size 2.4 x 0.8.
#include <cstdint>
#include <string>
#include <vector>

#include "Testing/ContentBuilder/SampleObjects.h"

class Object;
class PreloadData;
class Texture2D;
class TypeTree;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    struct ShaderAssetDescription;

    // Where the sample's parts live in "sharedassets0.assets".
    inline constexpr int64_t kSampleSpriteLocalID = 20;
    inline constexpr int64_t kSpriteShaderLocalID = 21;
    inline constexpr int64_t kSpriteMaterialLocalID = 22;

    // World positions of the sprite renderers (the quad spans -1..1 at the origin, z 0).
    inline constexpr float kSpriteRowAboveY = 1.8f;
    inline constexpr float kSpriteRowBelowY = -1.8f;
    inline constexpr float kSpriteSpacingX = 1.0f;

    // "Sample/Sprite".
    ShaderAssetDescription MakeSpriteShaderDescription();

    class SpriteSample
    {
    public:
        SpriteSample() = default;
        SpriteSample(const SpriteSample&) = delete;
        SpriteSample& operator=(const SpriteSample&) = delete;

        // Makes the material first, so that the graphics settings can name it.
        [[nodiscard]] bool MakeMaterial(std::string& error);
        int32_t GetMaterialID() const;
        // The sprite, the shader and the material into the shared assets (with the preload list), the
        // four renderers' game objects into the scene from localID on.
        [[nodiscard]] bool AddToScene(Texture2D& sampleTexture, serializedwriter::SerializedFileWriter& level, int32_t levelShared, int64_t& localID,
                                      serializedwriter::SerializedFileWriter& shared, PreloadData& sharedPreload, const TypeTree& shaderTree,
                                      std::string& error);

    private:
        SampleObjects m_Objects;
        Object* m_Material = nullptr;
        Object* m_ShaderReference = nullptr;
    };
}
