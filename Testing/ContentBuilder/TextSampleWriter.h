#pragma once
// The text parts of the bundles. In the default resources: the built-in dynamic font "Arial.ttf"
// (carrying DejaVuSans.ttf, family "DejaVu Sans", size 16) with its material, its 256 x 256 Alpha8
// texture and "Font.shader" (vertex colour times (1, 1, 1, texture alpha), alpha blended, in the
// transparent queue). In the UI sample: the font "DejaVuSans" (dynamic, size 64) with its own
// material and texture in the shared assets, and the "Title" object: a white TextMesh "Velto 3D"
// (middle-centre anchor, centred) whose mesh renderer's one material slot is empty, above the
// middle of the camera's view, a third of the frame wide.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Testing/ContentBuilder/SampleObjects.h"

class Object;
class PreloadData;
class TypeTree;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    struct ShaderAssetDescription;

    // The built-in resource ids of the default font's parts (their local ids in the default resources).
    inline constexpr int64_t kDefaultFontMaterialLocalID = 10100;
    inline constexpr int64_t kFontShaderLocalID = 10101;
    inline constexpr int64_t kDefaultFontLocalID = 10102;
    inline constexpr int64_t kDefaultFontTextureLocalID = 10103;
    // The font file every font of the bundles carries.
    inline constexpr const char* kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    // Where the UI sample's font lives in its shared assets.
    inline constexpr int64_t kTitleFontLocalID = 40;
    inline constexpr int64_t kTitleFontMaterialLocalID = 41;
    inline constexpr int64_t kTitleFontTextureLocalID = 42;
    // The title's place: world position, character size.
    inline constexpr float kTitlePositionY = 1.5f;
    inline constexpr float kTitleCharacterSize = 0.04f;

    // "Font.shader": the text shader of the fonts.
    ShaderAssetDescription MakeFontShaderDescription();

    // The three objects of a dynamic font.
    struct DynamicFontParts
    {
        Object* font = nullptr;
        Object* material = nullptr;
        Object* texture = nullptr;
    };
    // A dynamic font of the DejaVu file (family "DejaVu Sans") at the size, named name, with a
    // material on the shader (a stand-in the writing maps to the font shader) and an empty 256 x 256
    // Alpha8 glyph texture, each made through make (by class name). False with the reason when a
    // class is missing, the texture is refused or the font file cannot be read.
    [[nodiscard]] bool MakeDejaVuFont(const std::function<Object*(const char* className)>& make, const char* name, int32_t size, Object* shaderReference,
                                      DynamicFontParts& parts, std::string& error);

    class TextSample
    {
    public:
        TextSample() = default;
        TextSample(const TextSample&) = delete;
        TextSample& operator=(const TextSample&) = delete;

        // The default font, its material, texture and shader into the default resources.
        [[nodiscard]] bool AddDefaultFont(serializedwriter::SerializedFileWriter& defaultResources, const TypeTree& shaderTree, std::string& error);
        // The "DejaVuSans" font with its material and texture into the shared assets (listed in the
        // preload data); the "Title" game object into the scene from localID on.
        [[nodiscard]] bool AddTitle(serializedwriter::SerializedFileWriter& scene, int32_t sceneShared, int64_t& localID,
                                    serializedwriter::SerializedFileWriter& shared, PreloadData& sharedPreload, std::string& error);

        // The "DejaVuSans" font AddTitle made (null before).
        Object* GetTitleFont() const { return m_TitleFont; }
        // The built-in font AddDefaultFont made (null before).
        Object* GetDefaultFont() const { return m_DefaultFont; }

    private:
        // The reference the fonts' materials name the font shader by (made once).
        [[nodiscard]] bool MakeFontShaderReference(std::string& error);
        // MakeDejaVuFont on the font shader, its objects kept with the sample's.
        [[nodiscard]] bool MakeFont(const char* name, int32_t size, DynamicFontParts& parts, std::string& error);
        SampleObjects m_Objects;
        Object* m_FontShaderReference = nullptr;
        Object* m_TitleFont = nullptr;
        Object* m_DefaultFont = nullptr;
    };
}
