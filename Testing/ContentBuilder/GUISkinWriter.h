#pragma once
// The immediate-mode GUI's built-in resources in every bundle's default resources: its hidden
// shaders, named in the shader name table, and the built-in skin "GameSkin/GameSkin.guiskin".
//
// Shaders (GLSL ES 3.00; vertices carry the GUI-space position, an 8-bit colour and "_MainTex"'s
// coordinates; alpha blended, no depth test or write, no culling; every one cuts off by the clip
// texture "_GUIClipTexture", sampled at velto_GUIClipTextureMatrix x the eye-space position, since text
// is drawn with a view translation):
//   "Hidden/Internal-GUITextureBlit" and "Hidden/Internal-GUITextureClip": "_MainTex" x vertex colour.
//   "Hidden/Internal-GUITextureClipText": vertex colour x "_Color", alpha x the font texture's
//     ("_MainTex") alpha.
//   "Hidden/Internal-GUIRoundedRect": "_MainTex" x vertex colour inside the rectangle "_Rect" with
//     the corners "_CornerRadiuses" (top-left, top-right, bottom-right, bottom-left) cut round and,
//     within the border widths "_BorderWidths" (left, top, right, bottom), only the frame.
//   All but the text shader convert the vertex colour from sRGB when "_ManualTex2SRGB" is 1.
//
// The skin (a scriptable object of VeltoEngine.GUISkin, its script "GUISkin" at 12001): the default
// font, the twenty built-in styles over the textures 11001 to 11026 (the names of the built-in
// resource table), each a generated 16 x 16 colour with a one-pixel border at half that colour, a
// nine-slice border of one pixel in the styles that use them, the custom styles of the scrollbars'
// thumbs and arrow buttons (16 x 16 points, named as GUISlider.h says), the toolbar's segments
// "buttonleft", "buttonmid" and "buttonright" (the button without a margin), and the default GUI
// settings.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MonoBehaviour;
class MonoScript;
class Object;
class Texture2D;
class TypeTree;
struct TypeRecord;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    struct ShaderAssetDescription;

    inline constexpr const char* kGUITextureBlitShaderName = "Hidden/Internal-GUITextureBlit";
    inline constexpr const char* kGUITextureClipShaderName = "Hidden/Internal-GUITextureClip";
    inline constexpr const char* kGUITextureClipTextShaderName = "Hidden/Internal-GUITextureClipText";
    inline constexpr const char* kGUIRoundedRectShaderName = "Hidden/Internal-GUIRoundedRect";

    struct GUIBuiltinShader
    {
        const char* name;
        int64_t localID;  // in "velto default resources"
        ShaderAssetDescription (*describe)();
    };
    // The four shaders above.
    const std::vector<GUIBuiltinShader>& GUIBuiltinShaders();
    // A program (GLSL ES 3.00) like theirs: their vertex stage and clip-texture inputs, the given
    // extra uniforms and the fragment stage's body, which writes out_Color.
    std::string GUIShaderProgramText(const char* uniforms, const std::string& fragmentBody);
    // The texture-blit and texture-clip shader under the given name.
    ShaderAssetDescription GUITextureShaderDescription(const char* name);
    // A GUI program (GLSL ES 3.00) of the shaders above: their vertex stage and clip-texture inputs,
    // the given extra uniforms and the fragment stage's body (which writes out_Color).
    std::string GUIShaderProgramText(const char* uniforms, const std::string& fragmentBody);
    // The texture-blit and texture-clip shader ("_MainTex" x vertex colour, cut off by the clip
    // texture) under the given name.
    ShaderAssetDescription GUITextureShaderDescription(const char* name);

    // The skin's place and name in the default resources, its script's, and its first texture's.
    inline constexpr int64_t kGUISkinLocalID = 11000;
    inline constexpr const char* kGUISkinName = "GameSkin/GameSkin.guiskin";
    inline constexpr int64_t kGUISkinScriptLocalID = 12001;
    inline constexpr int64_t kGUISkinFirstTextureLocalID = 11001;
    inline constexpr int kGUISkinTextureCount = 26;
    // The texture's resource name and fill colour (RGB), by index from 0.
    const char* GUISkinTextureName(int index);
    void GUISkinTextureColour(int index, uint8_t (&rgb)[3]);
    // The button style's normal text colour (RGBA, 0..1) and its normal texture's index.
    inline constexpr float kGUISkinButtonTextColour[4] = {0.95f, 0.95f, 0.95f, 1.0f};
    inline constexpr int kGUISkinButtonTextureIndex = 5;

    // What AddGUISkin made (the skin is null where the bundle has none).
    struct GUISkinObjects
    {
        MonoBehaviour* skin = nullptr;
        MonoScript* script = nullptr;
        std::vector<Texture2D*> textures;  // kGUISkinTextureCount, from kGUISkinFirstTextureLocalID
    };

    // Adds the skin, its script and its textures to the default resources; the font is the default
    // font already there. The skin's class must be compiled in and its assembly among the script
    // manager's. False with the reason in error; made (when given) receives the objects.
    [[nodiscard]] bool AddGUISkin(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& defaultResources,
                                  Object& defaultFont, std::string& error, GUISkinObjects* made = nullptr);
}
