/*
 * Makes what immediate-mode GUI needs in the default resources: its four shaders and the game skin
 * with its textures, script and styles. The shaders share one vertex stage and one set of
 * matrices, and differ in a fragment body and a few extra uniforms. The skin is driven by tables:
 * recipes refer to textures by index, and AddGUISkin turns each recipe into a managed style object
 * stored in a field of the skin's managed instance. It works in a fixed order: textures first,
 * then the style class check, the script and skin instance, the styles that point to the textures,
 * and last the mapping of the objects to local ids.
 */
#include "Testing/ContentBuilder/GUISkinWriter.h"

#include <cstring>
#include <vector>

#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/IMGUIModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        // Position, colour and uv in; the clip texture's coordinates from the eye-space position
        // (text is drawn with a view translation).
        const char* const kGUIVertexStage =
            "#ifdef VERTEX\n"
            "in highp vec4 in_POSITION0;\n"
            "in lowp vec4 in_COLOR0;\n"
            "in highp vec4 in_TEXCOORD0;\n"
            "out highp vec2 v_UV;\n"
            "out lowp vec4 v_Color;\n"
            "out highp vec2 v_ClipUV;\n"
            "out highp vec2 v_Position;\n"
            "void main()\n"
            "{\n"
            "    highp vec4 world = velto_ObjectToWorld * in_POSITION0;\n"
            "    highp vec4 eye = velto_MatrixV * world;\n"
            "    v_UV = in_TEXCOORD0.xy;\n"
            "    v_Color = in_COLOR0;\n"
            "    v_ClipUV = (velto_GUIClipTextureMatrix * eye).xy;\n"
            "    v_Position = eye.xy;\n"
            "    gl_Position = velto_MatrixVP * world;\n"
            "}\n"
            "#endif\n";
        // These names and types have to match the outputs of the vertex stage above, or the
        // program does not link.
        const char* const kGUIFragmentInputs =
            "in highp vec2 v_UV;\n"
            "in lowp vec4 v_Color;\n"
            "in highp vec2 v_ClipUV;\n"
            "in highp vec2 v_Position;\n"
            "layout(location = 0) out lowp vec4 out_Color;\n";
        // The vertex colour converted to linear when the material asks for it.
        const char* const kGUITint =
            "    lowp vec4 tint = v_Color;\n"
            "    if (_ManualTex2SRGB > 0.5)\n"
            "        tint.rgb = pow(tint.rgb, vec3(2.2));\n";
    }

    std::string GUIShaderProgramText(const char* uniforms, const std::string& fragmentBody)
    {
        // The caller's uniforms go in before both stages, so either stage may use them, and the
        // body is pasted inside main. A body that starts with kGUITint needs "_ManualTex2SRGB"
        // among those uniforms, as the text reads it. The two samplers and the inputs are already
        // declared, and the body has to write out_Color itself.
        return std::string("#version 300 es\n"
                           "uniform highp mat4 velto_ObjectToWorld;\n"
                           "uniform highp mat4 velto_MatrixVP;\n"
                           "uniform highp mat4 velto_MatrixV;\n"
                           "uniform highp mat4 velto_GUIClipTextureMatrix;\n") +
               uniforms + kGUIVertexStage + "#ifdef FRAGMENT\n"
               "uniform lowp sampler2D _MainTex;\n"
               "uniform lowp sampler2D _GUIClipTexture;\n" +
               kGUIFragmentInputs + "void main()\n{\n" + fragmentBody + "}\n#endif\n";
    }

    namespace
    {
        // Textures default to white and colours to opaque white, so a material that sets nothing
        // leaves the vertex colour unchanged by them. Other types keep the defaults of the
        // description.
        ShaderPropertyDescription GUIProperty(const char* name, int32_t type)
        {
            ShaderPropertyDescription property;
            property.name = name;
            property.description = name;
            property.type = type;
            if (type == 4)
                property.defaultTexture = "white";
            if (type == 0)
                property.defaultValue[0] = property.defaultValue[1] = property.defaultValue[2] = property.defaultValue[3] = 1.0f;
            return property;
        }

        // What the GUI shaders have in common. The four matrices fill the bytes 0 to 255, so the
        // parameters in extra have to start at 256.
        ShaderAssetDescription GUIDescription(const char* name, const std::string& program, std::vector<ShaderPropertyDescription> properties,
                                              std::vector<ShaderParameterDescription> extra)
        {
            ShaderAssetDescription description;
            description.name = name;
            description.platforms = {9, 5};
            description.properties = std::move(properties);
            ShaderVariantDescription variant;
            variant.programText = program;
            // One pair for each input of the shared vertex stage, in the order position, colour
            // and uv.
            variant.channels = {{0, 0}, {3, 3}, {4, 4}};
            variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"velto_MatrixV", 128, 4, 4},
                                  {"velto_GUIClipTextureMatrix", 192, 4, 4}};
            for (const ShaderParameterDescription& parameter : extra)
                variant.parameters.push_back(parameter);
            // "_MainTex" is on 0 and the clip texture on 1, for each of these shaders, since the
            // shared program text declares both.
            variant.textures = {{"_MainTex", 0, 2}, {"_GUIClipTexture", 1, 2}};
            // The blending comes from the shared alpha-blended pass. The cut-outs rely on it, as
            // the programs lower alpha where nothing should show and do not discard pixels.
            ShaderPassDescription pass = AlphaBlendedPass();
            pass.zTest = 8.0f;  // always
            pass.variants.push_back(variant);
            ShaderSubShaderDescription subShader;
            subShader.passes.push_back(pass);
            description.subShaders.push_back(subShader);
            return description;
        }

        // Font textures carry coverage in alpha; the colour is the vertex colour times "_Color".
        ShaderAssetDescription GUIClipTextShader()
        {
            // Only the alpha of the font texture is read. A vertex alpha of 1, a "_Color" alpha of
            // 0.5, a coverage of 0.5 and a clip value of 1 give an alpha of 0.25. The vertex
            // colour is used as it is, without the linear conversion of the other GUI shaders.
            const std::string program = GUIShaderProgramText("uniform lowp vec4 _Color;\n",
                                                       "    lowp vec4 c = vec4(v_Color.rgb * _Color.rgb, v_Color.a * _Color.a * texture(_MainTex, v_UV).a);\n"
                                                       "    c.a *= texture(_GUIClipTexture, v_ClipUV).a;\n"
                                                       "    out_Color = c;\n");
            return GUIDescription(kGUITextureClipTextShaderName, program, {GUIProperty("_MainTex", 4), GUIProperty("_Color", 0)}, {{"_Color", 256, 4, 0}});
        }

        // Outside a corner's radius, and inside the border widths, alpha is 0.
        ShaderAssetDescription GUIRoundedRectShader()
        {
            // "_Rect" (x, y, width, height) is in the eye space of v_Position, and the quadrant of
            // the pixel picks its radius. In a 100 × 40 rectangle with radius 10, the point (2, 2)
            // is measured from (10, 10), about 11.3 away, and gets alpha 0; (50, 2) is measured
            // from (50, 10), 8 away, and stays. A pixel past all four border widths is hollow:
            // widths of 0 hollow out the whole interior, while widths that meet across the
            // rectangle leave it filled.
            const std::string program = GUIShaderProgramText(
                "uniform mediump float _ManualTex2SRGB;\n"
                "uniform highp vec4 _Rect;\n"
                "uniform highp vec4 _CornerRadiuses;\n"
                "uniform highp vec4 _BorderWidths;\n",
                std::string(kGUITint) +
                    "    highp vec2 p = v_Position - _Rect.xy;\n"
                    "    highp vec2 size = _Rect.zw;\n"
                    "    highp float r = p.x < size.x * 0.5 ? (p.y < size.y * 0.5 ? _CornerRadiuses.x : _CornerRadiuses.w)\n"
                    "                                       : (p.y < size.y * 0.5 ? _CornerRadiuses.y : _CornerRadiuses.z);\n"
                    "    highp vec2 centre = clamp(p, vec2(r), size - vec2(r));\n"
                    "    lowp float inside = r > 0.0 && distance(p, centre) > r ? 0.0 : 1.0;\n"
                    "    bool hollow = p.x > _BorderWidths.x && p.y > _BorderWidths.y && p.x < size.x - _BorderWidths.z && p.y < size.y - _BorderWidths.w;\n"
                    "    if (hollow)\n"
                    "        inside = 0.0;\n"
                    "    lowp vec4 c = texture(_MainTex, v_UV) * tint;\n"
                    "    c.a *= inside * texture(_GUIClipTexture, v_ClipUV).a;\n"
                    "    out_Color = c;\n");
            // The four extra parameters are 16 bytes apart from 256 on, the single float included,
            // and are listed in the same order as the uniforms in the text.
            return GUIDescription(kGUIRoundedRectShaderName, program,
                                  {GUIProperty("_MainTex", 4), GUIProperty("_ManualTex2SRGB", 2), GUIProperty("_Rect", 1), GUIProperty("_CornerRadiuses", 1),
                                   GUIProperty("_BorderWidths", 1)},
                                  {{"_ManualTex2SRGB", 256, 1, 0}, {"_Rect", 272, 4, 0}, {"_CornerRadiuses", 288, 4, 0}, {"_BorderWidths", 304, 4, 0}});
        }
    }

    // The texture-blit and texture-clip shaders: the texture times the vertex colour, cut off by
    // the clip texture.
    ShaderAssetDescription GUITextureShaderDescription(const char* name)
    {
        // The two names get the same program, so they differ only in what they are called. With
        // "_ManualTex2SRGB" set, a vertex colour of 0.5 becomes about 0.22 before it multiplies
        // the texture; alpha is never converted.
        const std::string program = GUIShaderProgramText("uniform mediump float _ManualTex2SRGB;\n",
                                                         std::string(kGUITint) +
                                                             "    lowp vec4 c = texture(_MainTex, v_UV) * tint;\n"
                                                             "    c.a *= texture(_GUIClipTexture, v_ClipUV).a;\n"
                                                             "    out_Color = c;\n");
        return GUIDescription(name, program, {GUIProperty("_MainTex", 4), GUIProperty("_ManualTex2SRGB", 2)}, {{"_ManualTex2SRGB", 256, 1, 0}});
    }

    namespace
    {
        // The position in this list is the texture's identity: the recipes' indices, the colour
        // table and the local ids all count by it. Inserting or moving a name means changing the
        // recipes and the colours with it, and moves the local ids after it.
        const char* const kGUISkinTextureNames[kGUISkinTextureCount] = {
            "GameSkin/box.png", "GameSkin/button active.png", "GameSkin/button hover.png", "GameSkin/button on hover.png",
            "GameSkin/button on.png", "GameSkin/button.png", "GameSkin/horizontal scrollbar thumb.png",
            "GameSkin/horizontal scrollbar.png", "GameSkin/horizontalslider.png", "GameSkin/slider thumb active.png",
            "GameSkin/slider thumb.png", "GameSkin/slidert humb hover.png", "GameSkin/toggle active.png",
            "GameSkin/toggle hover.png", "GameSkin/toggle on hover.png", "GameSkin/toggle on.png",
            "GameSkin/toggle on active.png", "GameSkin/toggle.png", "GameSkin/vertical scrollbar thumb.png",
            "GameSkin/vertical scrollbar.png", "GameSkin/verticalslider.png", "GameSkin/window on.png", "GameSkin/window.png",
            "GameSkin/textfield.png", "GameSkin/textfield on.png", "GameSkin/textfield hover.png",
        };
        // The fill colour of each texture, in the order of the names above. The outline is not
        // listed, as MakeGUISkinTexture derives it from the fill.
        const uint8_t kGUISkinTextureColours[kGUISkinTextureCount][3] = {
            {80, 80, 80},    {40, 60, 140},   {90, 120, 220},  {60, 180, 90},  {40, 150, 70},  {60, 90, 180},  {150, 150, 150},
            {60, 60, 60},    {70, 70, 70},    {200, 200, 200}, {170, 170, 170}, {185, 185, 185}, {120, 120, 120}, {110, 110, 110},
            {70, 170, 90},   {50, 150, 70},   {40, 130, 60},   {100, 100, 100}, {150, 150, 150}, {60, 60, 60},   {70, 70, 70},
            {90, 90, 110},   {75, 75, 95},    {30, 30, 30},    {45, 45, 45},    {38, 38, 38},
        };

        // One style of the skin (field: the skin's field of a built-in style, or a custom style's
        // name): its states' textures (index into the textures, -1 none) in the
        // order normal, hover, active, focused, onNormal, onHover, onActive, onFocused.
        struct GUISkinStyleRecipe
        {
            const char* field;
            int8_t textures[8];
            // One width for all four sides. The 1 used with the textured styles is the width in
            // pixels of the outline drawn into the textures.
            int32_t border;
            int32_t padding[4];  // left, right, top, bottom
            // One value for all four sides, unlike the padding.
            int32_t margin;
            int32_t alignment;
            bool wordWrap;
            int32_t clipping;
            float fixedWidth;
            float fixedHeight;
            bool stretchWidth;
            bool stretchHeight;
            // A row may stop before the last two fields and then gets 0 for both. Only the
            // button's row gives them, and the toolbar segments copied from it take them over.
            int32_t fontSize = 0;   // 0: the font's own
            int32_t fontStyle = 0;  // 1 bold
        };
        // The names are those of the managed skin's fields, found by name at run time, so a
        // misspelt one makes AddGUISkin fail and not the build. They have to start with the two
        // characters "m_", which are cut off to get the style's name. The button must stay the
        // second row, because the toolbar segments are copied from index 1.
        const GUISkinStyleRecipe kGUISkinStyles[] = {
            {"m_box", {0, -1, -1, -1, -1, -1, -1, -1}, 1, {4, 4, 4, 4}, 4, 1, false, 0, 0, 0, true, false},
            {"m_button", {5, 2, 1, -1, 4, 3, 1, -1}, 1, {6, 6, 3, 3}, 4, 4, false, 0, 0, 0, true, false, 40, 1},
            {"m_toggle", {17, 13, 12, -1, 15, 14, 16, -1}, 1, {6, 6, 3, 3}, 4, 3, false, 0, 0, 0, true, false},
            {"m_label", {-1, -1, -1, -1, -1, -1, -1, -1}, 0, {3, 3, 3, 3}, 4, 0, true, 0, 0, 0, true, false},
            {"m_textField", {23, 25, -1, 24, -1, -1, -1, -1}, 1, {3, 3, 3, 3}, 4, 0, false, 1, 0, 0, true, false},
            {"m_textArea", {23, 25, -1, 24, -1, -1, -1, -1}, 1, {3, 3, 3, 3}, 4, 0, true, 1, 0, 0, true, false},
            {"m_window", {22, -1, -1, -1, 21, -1, -1, -1}, 1, {8, 8, 20, 8}, 0, 1, false, 0, 0, 0, true, false},
            {"m_horizontalSlider", {8, -1, -1, -1, -1, -1, -1, -1}, 1, {0, 0, 0, 0}, 4, 0, false, 0, 0, 12, true, false},
            {"m_horizontalSliderThumb", {10, 11, 9, -1, -1, -1, -1, -1}, 1, {0, 0, 0, 0}, 0, 0, false, 0, 10, 12, false, false},
            {"m_verticalSlider", {20, -1, -1, -1, -1, -1, -1, -1}, 1, {0, 0, 0, 0}, 4, 0, false, 0, 12, 0, false, true},
            {"m_verticalSliderThumb", {10, 11, 9, -1, -1, -1, -1, -1}, 1, {0, 0, 0, 0}, 0, 0, false, 0, 12, 10, false, false},
            {"m_horizontalScrollbar", {7, -1, -1, -1, -1, -1, -1, -1}, 1, {0, 0, 0, 0}, 4, 0, false, 0, 0, 15, true, false},
            {"m_horizontalScrollbarThumb", {6, -1, -1, -1, -1, -1, -1, -1}, 1, {0, 0, 0, 0}, 0, 0, false, 0, 0, 13, true, false},
            {"m_horizontalScrollbarLeftButton", {-1, -1, -1, -1, -1, -1, -1, -1}, 0, {0, 0, 0, 0}, 0, 0, false, 0, 0, 0, true, false},
            {"m_horizontalScrollbarRightButton", {-1, -1, -1, -1, -1, -1, -1, -1}, 0, {0, 0, 0, 0}, 0, 0, false, 0, 0, 0, true, false},
            {"m_verticalScrollbar", {19, -1, -1, -1, -1, -1, -1, -1}, 1, {0, 0, 0, 0}, 4, 0, false, 0, 15, 0, false, true},
            {"m_verticalScrollbarThumb", {18, -1, -1, -1, -1, -1, -1, -1}, 1, {0, 0, 0, 0}, 0, 0, false, 0, 15, 0, false, true},
            {"m_verticalScrollbarUpButton", {-1, -1, -1, -1, -1, -1, -1, -1}, 0, {0, 0, 0, 0}, 0, 0, false, 0, 0, 0, true, false},
            {"m_verticalScrollbarDownButton", {-1, -1, -1, -1, -1, -1, -1, -1}, 0, {0, 0, 0, 0}, 0, 0, false, 0, 0, 0, true, false},
            {"m_ScrollView", {-1, -1, -1, -1, -1, -1, -1, -1}, 0, {0, 0, 0, 0}, 0, 0, false, 0, 0, 0, true, false},
        };
        // Stops the build when a row is added or dropped without this count being changed as well.
        static_assert(sizeof(kGUISkinStyles) / sizeof(kGUISkinStyles[0]) == 20);
        // For the styles without a normal texture, such as the label; makeStyle picks it.
        const float kGUISkinLabelTextColour[4] = {0.9f, 0.9f, 0.9f, 1.0f};

        // ---- scrollbar thumbs and arrow buttons (custom styles) ----
        // GUI's scrollbars find their thumb and buttons by the scrollbar style's name and a suffix
        // (" thumb" for both bars, " left" and " right" for the horizontal one, " up" and " down" for
        // the vertical one: ManagedApi/IMGUIModule/GUISlider.h). Each is 16 x 16 points, so a thumb
        // is never shorter than 16 and the arrows take 16 at either end of the bar.
        void AddGUISkinScrollbarStyles(std::vector<GUISkinStyleRecipe>& customs)
        {
            // The thumbs share the pictures 6 and 18 with the built-in thumb fields but are fixed
            // in both directions, where the built-in ones stretch along the bar.
            const GUISkinStyleRecipe thumbH = {"horizontalscrollbar thumb", {6, -1, -1, -1, -1, -1, -1, -1}, 1, {0, 0, 0, 0}, 0, 0, false, 0, 16, 16, false, false};
            const GUISkinStyleRecipe thumbV = {"verticalscrollbar thumb", {18, -1, -1, -1, -1, -1, -1, -1}, 1, {0, 0, 0, 0}, 0, 0, false, 0, 16, 16, false, false};
            // A template for the four arrows, with the button's pictures for normal, hover and
            // active. The loop below gives each copy its name.
            const GUISkinStyleRecipe arrow = {"", {5, 2, 1, -1, -1, -1, -1, -1}, 1, {0, 0, 0, 0}, 0, 4, false, 0, 16, 16, false, false};
            customs.push_back(thumbH);
            customs.push_back(thumbV);
            for (const char* name : {"horizontalscrollbar left", "horizontalscrollbar right", "verticalscrollbar up", "verticalscrollbar down"})
            {
                customs.push_back(arrow);
                // The recipe keeps only the pointer. That is enough here because the names are
                // string literals, which live as long as the program.
                customs.back().field = name;
            }
        }
        // ---- end of the scrollbar styles ----

        // ---- toolbar segments (custom styles) ----
        // GUI's toolbars draw their first, middle and last buttons with the styles named after the
        // base style and a suffix ("left", "mid", "right": ManagedApi/IMGUIModule/GUIToolbar.h). Over
        // the skin's button they look like the button with no margin of their own, so that the
        // segments of a toolbar meet as one strip; the room around the toolbar is the button's margin.
        void AddGUISkinToolbarStyles(std::vector<GUISkinStyleRecipe>& customs)
        {
            // A reference into the constant table, not into customs, so it stays valid when the
            // vector grows during the loop.
            const GUISkinStyleRecipe& button = kGUISkinStyles[1];
            for (const char* name : {"buttonleft", "buttonmid", "buttonright"})
            {
                customs.push_back(button);
                customs.back().field = name;
                // The copy brings the button's margin of 4 with it, which would leave gaps between
                // the segments.
                customs.back().margin = 0;
            }
        }
        // ---- end of the toolbar segments ----

        char* GUISkinMemberOf(managed::Object* object, const char* name)
        {
            // Gives the address of a field inside a managed object, from the object's start plus
            // the field's offset. It is null when the object is null or its class has no such
            // field, so callers check the result before writing. The type of the field is not
            // checked: the caller's cast has to fit it.
            managed::Field* member = object != nullptr ? managed::ClassGetFieldFromName(managed::ObjectGetClass(object), name) : nullptr;
            return member != nullptr ? reinterpret_cast<char*>(object) + managed::FieldGetOffset(member) : nullptr;
        }

        // Fills one skin texture: 16 × 16 pixels in the colour of the index, with a one-pixel
        // outline at half brightness. It returns false when the texture cannot be set up or its
        // pixels cannot be reached. The index is not checked here, so it has to be below
        // kGUISkinTextureCount.
        bool MakeGUISkinTexture(Texture2D& texture, int index)
        {
            texture.Reset();
            if (!texture.InitTexture(16, 16, kTexFormatRGBA32, 0, 1, 1))
                return false;
            texture.SetName(kGUISkinTextureNames[index]);
            texture.GetSettingsForWrite().m_FilterMode = 0;
            texture.GetSettingsForWrite().m_WrapU = texture.GetSettingsForWrite().m_WrapV = texture.GetSettingsForWrite().m_WrapW = 1;
            ImageReference pixels;
            if (!texture.GetWritableImageReference(pixels, 0, 0))
                return false;
            const uint8_t* fill = kGUISkinTextureColours[index];
            // Integer division, so halves round down: the fill (75, 75, 95) gets the outline (37,
            // 37, 47). Both colours are opaque.
            const uint8_t border[4] = {uint8_t(fill[0] / 2), uint8_t(fill[1] / 2), uint8_t(fill[2] / 2), 255};
            const uint8_t inside[4] = {fill[0], fill[1], fill[2], 255};
            // The row address is asked for on each line, so the loop does not assume that rows
            // follow each other without gaps. Of the 256 pixels, 60 are outline and 196 are fill.
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    std::memcpy(pixels.GetRowPtr(y) + x * 4, x == 0 || y == 0 || x == 15 || y == 15 ? border : inside, 4);
            return true;
        }
    }

    const std::vector<GUIBuiltinShader>& GUIBuiltinShaders()
    {
        // Built on the first call and kept, so the returned reference stays valid. The entries
        // hold functions and not finished descriptions, so a shader's text is put together only
        // when its entry is called.
        static const std::vector<GUIBuiltinShader> shaders = {
            {kGUITextureBlitShaderName, 90, [] { return GUITextureShaderDescription(kGUITextureBlitShaderName); }},
            {kGUITextureClipShaderName, 91, [] { return GUITextureShaderDescription(kGUITextureClipShaderName); }},
            {kGUITextureClipTextShaderName, 92, [] { return GUIClipTextShader(); }},
            {kGUIRoundedRectShaderName, 93, [] { return GUIRoundedRectShader(); }},
        };
        return shaders;
    }

    // An index outside the table gives null and not an empty name.
    const char* GUISkinTextureName(int index) { return index >= 0 && index < kGUISkinTextureCount ? kGUISkinTextureNames[index] : nullptr; }
    void GUISkinTextureColour(int index, uint8_t (&rgb)[3])
    {
        // Reports the fill colour, not the outline's. An index outside the table gives black,
        // which no entry of the table uses.
        for (int c = 0; c < 3; ++c)
            rgb[c] = index >= 0 && index < kGUISkinTextureCount ? kGUISkinTextureColours[index][c] : 0;
    }

    // Returns false with the reason in error when a step fails. What was added before that stays
    // in the writer, so a failed call leaves it partly filled. A true result does not prove that
    // there is a skin: without the GUI module only the textures are added, and made is left
    // untouched, so a caller that needs the skin has to check made.
    bool AddGUISkin(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& defaultResources, Object& defaultFont,
                    std::string& error, GUISkinObjects* made)
    {
        // The textures.
        std::vector<Texture2D*> textures;
        // Texture i gets the local id kGUISkinFirstTextureLocalID + i, and goes to index i of
        // textures, where the recipes look it up.
        for (int i = 0; i < kGUISkinTextureCount; ++i)
        {
            // The cast is unchecked: make has to return an object of the type it is asked for, or
            // null.
            auto* texture = static_cast<Texture2D*>(make(TYPEOF(Texture2D)));
            if (texture == nullptr || !MakeGUISkinTexture(*texture, i))
            {
                error = std::string("cannot make the skin texture ") + kGUISkinTextureNames[i];
                return false;
            }
            textures.push_back(texture);
            defaultResources.AddObject(*texture, kGUISkinFirstTextureLocalID + i);
        }
        // Without the GUI module or its managed classes (a builder linked without them) the bundle
        // has no skin: the player then says that it finds none.
        IIMGUI* gui = GetIIMGUI();
        managed::Image* image = managed::ImageFromName("VeltoEngine.IMGUIModule.dll");
        // The class is looked up only when both the module and its image are there, so the one
        // null check below covers all three cases.
        managed::Class* styleClass = gui != nullptr && image != nullptr ? managed::ClassFromName(image, "VeltoEngine", "GUIStyle") : nullptr;
        if (styleClass == nullptr)
            return true;
        // The style fields are written as styles only where the module's class table knows the style
        // class; a table built before the module's classes were declared is built again.
        if (gui->GetGUIStyleClass() != styleClass)
        {
            RebuildScriptingClassTables();
            // The script fields' transfer tables took the style class from the table when they were
            // filled.
            if (GetScriptingServices().initializeManagedSerialization != nullptr)
                GetScriptingServices().initializeManagedSerialization();
        }
        // Asked again, because the rebuild may not have changed the answer. Going on with a
        // different style class would write the style fields as something other than styles.
        if (gui->GetGUIStyleClass() != styleClass)
        {
            error = "the GUI module does not name VeltoEngine.GUIStyle as its style class, so the skin's styles cannot be written";
            return false;
        }
        // The script and the skin.
        auto* script = static_cast<MonoScript*>(make(TYPEOF(MonoScript)));
        // Both objects are made before either is set up, so the one check below covers them.
        auto* skin = static_cast<MonoBehaviour*>(make(TYPEOF(MonoBehaviour)));
        if (script == nullptr || skin == nullptr)
        {
            error = "the script classes are not registered";
            return false;
        }
        // Names the class GUISkin in the namespace VeltoEngine of the module's assembly, the same
        // class that is looked up for the instance further down.
        script->Init(core::string(), core::string("GUISkin"), core::string("VeltoEngine"), core::string("VeltoEngine.IMGUIModule.dll"), false);
        script->SetName("GUISkin");
        script->AfterReload();
        skin->Reset();
        skin->SetName(kGUISkinName);
        // The skin refers to its script by instance id, so the script has to exist and be
        // initialised first.
        skin->SetScript(script->GetInstanceID());
        skin->SetEnabledFlagInternal(true);
        // The builder's script manager need not list the GUI module's assembly: the instance comes
        // from the class itself.
        if (skin->GetInstance() == nullptr)
            skin->RebuildMonoInstance(managed::ClassFromName(image, "VeltoEngine", "GUISkin"), nullptr, nullptr);
        // Read again, because the rebuild above may have just made the instance. The fields below
        // are written straight into this object.
        managed::Object* instance = skin->GetInstance();
        if (instance == nullptr)
        {
            error = "the skin's class VeltoEngine.GUISkin is not compiled in or not among the script manager's assemblies";
            return false;
        }
        // The field holds a reference to a managed object, so what is stored is the font's managed
        // wrapper and not the native font.
        auto* font = reinterpret_cast<managed::Object**>(GUISkinMemberOf(instance, "m_Font"));
        if (font == nullptr)
        {
            error = "the skin's class has no m_Font";
            return false;
        }
        *font = GetOrCreateScriptingWrapper(&defaultFont);
        // Makes one managed style from a recipe and fills in its native data. It returns null when
        // the object cannot be made or its constructor throws, and the callers turn that into an
        // error naming the recipe.
        auto makeStyle = [&](const GUISkinStyleRecipe& recipe, const char* name) -> managed::Object* {
            managed::Object* exception = nullptr;
            managed::Object* style = managed::ObjectNewAndConstruct(styleClass, &exception);
            if (style == nullptr || exception != nullptr)
                return nullptr;
            // A new value for each style, so nothing carries over from the one before.
            GUIStyleData data;
            data.name = name;
            for (int state = 0; state < 8; ++state)
            {
                // A texture is referred to by instance id, with 0 for none. The m_box recipe has
                // texture 0 for its normal state and -1 for the other seven, so only states[0]
                // gets a background.
                data.states[state].background = recipe.textures[state] >= 0 ? textures[size_t(recipe.textures[state])]->GetInstanceID() : 0;
                // The normal state's texture decides the text colour of all eight states:
                // m_textField, with 23 there, gets the button's colour, and m_label, with -1, the
                // label's. A state without a picture of its own still gets the style's colour.
                const float* text = recipe.textures[0] >= 0 ? kGUISkinButtonTextColour : kGUISkinLabelTextColour;
                // The size is that of the destination, so both colour arrays need at least as many
                // bytes.
                std::memcpy(data.states[state].textColor, text, sizeof(data.states[state].textColor));
            }
            data.border = GUIStyleOffsetData{recipe.border, recipe.border, recipe.border, recipe.border};
            data.margin = GUIStyleOffsetData{recipe.margin, recipe.margin, recipe.margin, recipe.margin};
            // In the order left, right, top, bottom: the window's {8, 8, 20, 8} puts the 20 at the
            // top.
            data.padding = GUIStyleOffsetData{recipe.padding[0], recipe.padding[1], recipe.padding[2], recipe.padding[3]};
            data.alignment = recipe.alignment;
            data.fontSize = recipe.fontSize;
            data.fontStyle = recipe.fontStyle;
            data.wordWrap = recipe.wordWrap;
            data.textClipping = recipe.clipping;
            data.fixedWidth = recipe.fixedWidth;
            data.fixedHeight = recipe.fixedHeight;
            data.stretchWidth = recipe.stretchWidth;
            data.stretchHeight = recipe.stretchHeight;
            // Reads the pointer stored right behind the managed object header and hands it over as
            // the native style. This needs the style class to keep that pointer as its first field
            // and the constructor to have set it, so the data can be written only after the
            // construction above.
            gui->SetGUIStyleData(*reinterpret_cast<void**>(reinterpret_cast<char*>(style) + sizeof(managed::Object)), data);
            return style;
        };
        for (const GUISkinStyleRecipe& recipe : kGUISkinStyles)
        {
            auto* slot = reinterpret_cast<managed::Object**>(GUISkinMemberOf(instance, recipe.field));
            // Skips the "m_", so "m_box" is named "box". A field that the class does not have
            // gives no slot and makes no style, and ends in the same error as a failed style.
            managed::Object* style = slot != nullptr ? makeStyle(recipe, recipe.field + 2) : nullptr;  // Apply names the built-in styles again
            if (style == nullptr)
            {
                error = std::string("cannot make the skin's style ") + recipe.field;
                return false;
            }
            *slot = style;
        }
        // The custom styles, under their own names.
        std::vector<GUISkinStyleRecipe> customRecipes;
        // Six scrollbar styles come first and then three toolbar segments, so the array made below
        // has nine elements.
        AddGUISkinScrollbarStyles(customRecipes);
        AddGUISkinToolbarStyles(customRecipes);
        auto* customSlot = reinterpret_cast<managed::Object**>(GUISkinMemberOf(instance, "m_CustomStyles"));
        // The array has its final size from the start, so the recipes must be complete before this
        // line.
        managed::Array* customs = managed::ArrayNew(styleClass, customRecipes.size());
        // A missing field and a failed array both end here, before any custom style is made.
        if (customSlot == nullptr || customs == nullptr)
        {
            error = "the skin's class has no m_CustomStyles";
            return false;
        }
        for (size_t i = 0; i < customRecipes.size(); ++i)
        {
            // Custom styles keep the whole of their field text as the name, since it has no prefix
            // to cut off and the GUI looks them up by it.
            managed::Object* style = makeStyle(customRecipes[i], customRecipes[i].field);
            if (style == nullptr)
            {
                error = std::string("cannot make the skin's custom style ") + customRecipes[i].field;
                return false;
            }
            // The array is filled completely before it is stored in the skin, so a failure in this
            // loop leaves the skin's field as it was.
            managed::ArraySetRef(customs, i, style);
        }
        *customSlot = customs;
        // The font is only given a place, local id 10102 in file 0, and is not added here. The
        // skin's m_Font needs that mapping to be written as a reference to it.
        defaultResources.MapObjectToFile(defaultFont.GetInstanceID(), 0, 10102);
        // Script and skin are added last, once the instance has its font and all its styles, so an
        // earlier failure leaves neither of them in the writer.
        defaultResources.AddObject(*script, kGUISkinScriptLocalID);
        defaultResources.AddObject(*skin, kGUISkinLocalID);
        // Filled in only when everything has worked. The textures are in the order of the name
        // table, and the pointers refer to the objects that make returned.
        if (made != nullptr)
            *made = GUISkinObjects{skin, script, textures};
        return true;
    }
}
