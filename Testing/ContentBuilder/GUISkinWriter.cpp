#include "Testing/ContentBuilder/GUISkinWriter.h"

#include <cstring>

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
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        // What every GUI shader starts with: the transform and the vertex stage.
        const char* const kGUIShaderHead =
            "#version 300 es\n"
            "uniform highp mat4 velto_ObjectToWorld;\n"
            "uniform highp mat4 velto_MatrixVP;\n"
            "uniform highp mat4 velto_GUIClipTextureMatrix;\n"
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
            "    v_UV = in_TEXCOORD0.xy;\n"
            "    v_Color = in_COLOR0;\n"
            "    v_ClipUV = (velto_GUIClipTextureMatrix * world).xy;\n"
            "    v_Position = in_POSITION0.xy;\n"
            "    gl_Position = velto_MatrixVP * world;\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "in highp vec2 v_UV;\n"
            "in lowp vec4 v_Color;\n"
            "in highp vec2 v_ClipUV;\n"
            "in highp vec2 v_Position;\n"
            "layout(location = 0) out lowp vec4 out_Color;\n";
        // The vertex colour, converted from sRGB when asked.
        const char* const kGUIShaderColour =
            "uniform highp float _ManualTex2SRGB;\n"
            "lowp vec4 GUIVertexColour()\n"
            "{\n"
            "    lowp vec4 colour = v_Color;\n"
            "    if (_ManualTex2SRGB > 0.5)\n"
            "        colour.rgb = pow(colour.rgb, vec3(2.2));\n"
            "    return colour;\n"
            "}\n";

        enum class GUIShaderKind
        {
            Blit,
            Clip,
            ClipText,
            RoundedRect,
        };

        std::string GUIShaderText(GUIShaderKind kind)
        {
            std::string text = kGUIShaderHead;
            text += "uniform lowp sampler2D _MainTex;\n";
            if (kind == GUIShaderKind::Clip || kind == GUIShaderKind::ClipText)
                text += "uniform lowp sampler2D _GUIClipTexture;\n";
            if (kind != GUIShaderKind::ClipText)
                text += kGUIShaderColour;
            switch (kind)
            {
                case GUIShaderKind::Blit:
                    text += "void main() { out_Color = texture(_MainTex, v_UV) * GUIVertexColour(); }\n";
                    break;
                case GUIShaderKind::Clip:
                    text +=
                        "void main()\n"
                        "{\n"
                        "    lowp vec4 colour = texture(_MainTex, v_UV) * GUIVertexColour();\n"
                        "    colour.a *= texture(_GUIClipTexture, v_ClipUV).a;\n"
                        "    out_Color = colour;\n"
                        "}\n";
                    break;
                case GUIShaderKind::ClipText:
                    text +=
                        "uniform lowp vec4 _Color;\n"
                        "void main()\n"
                        "{\n"
                        "    lowp vec4 colour = v_Color * _Color;\n"
                        "    colour.a *= texture(_MainTex, v_UV).a * texture(_GUIClipTexture, v_ClipUV).a;\n"
                        "    out_Color = colour;\n"
                        "}\n";
                    break;
                case GUIShaderKind::RoundedRect:
                    text +=
                        "uniform highp vec4 _Rect;\n"
                        "uniform highp vec4 _CornerRadiuses;\n"
                        "uniform highp vec4 _BorderWidths;\n"
                        "void main()\n"
                        "{\n"
                        "    highp vec2 p = v_Position - _Rect.xy;\n"
                        "    highp vec2 size = _Rect.zw;\n"
                        "    bool left = p.x < size.x * 0.5;\n"
                        "    bool top = p.y < size.y * 0.5;\n"
                        "    highp float r = left ? (top ? _CornerRadiuses.x : _CornerRadiuses.w) : (top ? _CornerRadiuses.y : _CornerRadiuses.z);\n"
                        "    highp vec2 centre = vec2(left ? r : size.x - r, top ? r : size.y - r);\n"
                        "    bool inCorner = (left ? p.x < centre.x : p.x > centre.x) && (top ? p.y < centre.y : p.y > centre.y);\n"
                        "    if (inCorner && distance(p, centre) > r)\n"
                        "        discard;\n"
                        "    bool inner = p.x >= _BorderWidths.x && p.y >= _BorderWidths.y && p.x < size.x - _BorderWidths.z &&\n"
                        "                 p.y < size.y - _BorderWidths.w;\n"
                        "    if (inner)\n"
                        "        discard;\n"
                        "    out_Color = texture(_MainTex, v_UV) * GUIVertexColour();\n"
                        "}\n";
                    break;
            }
            text += "#endif\n";
            return text;
        }

        ShaderAssetDescription GUIShaderDescription(GUIShaderKind kind, const char* name)
        {
            ShaderAssetDescription description;
            description.name = name;
            description.platforms = {9, 5};
            ShaderPropertyDescription mainTex;
            mainTex.name = "_MainTex";
            mainTex.description = "Texture";
            mainTex.type = 4;
            mainTex.defaultTexture = "white";
            description.properties.push_back(mainTex);
            ShaderVariantDescription variant;
            variant.programText = GUIShaderText(kind);
            variant.channels = {{0, 0}, {3, 3}, {4, 4}};
            variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}, {"velto_GUIClipTextureMatrix", 128, 4, 4}};
            variant.textures = {{"_MainTex", 0, 2}};
            if (kind == GUIShaderKind::ClipText)
            {
                ShaderPropertyDescription colour;
                colour.name = "_Color";
                colour.description = "Text Color";
                colour.type = 0;
                for (float& component : colour.defaultValue)
                    component = 1.0f;
                description.properties.push_back(colour);
                variant.parameters.push_back({"_Color", 192, 4, 0});
            }
            else
            {
                ShaderPropertyDescription manual;
                manual.name = "_ManualTex2SRGB";
                manual.description = "Manual sRGB";
                manual.type = 2;
                description.properties.push_back(manual);
                variant.parameters.push_back({"_ManualTex2SRGB", 192, 1, 0});
            }
            if (kind == GUIShaderKind::Clip || kind == GUIShaderKind::ClipText)
                variant.textures.push_back({"_GUIClipTexture", 1, 2});
            if (kind == GUIShaderKind::RoundedRect)
                for (const char* vector : {"_Rect", "_CornerRadiuses", "_BorderWidths"})
                    variant.parameters.push_back({vector, 208 + 16 * int32_t(variant.parameters.size() - 4), 4, 0});
            ShaderPassDescription pass = AlphaBlendedPass();
            pass.zTest = 8.0f;  // always
            pass.variants.push_back(variant);
            description.subShaders.push_back(TransparentSubShader(pass));
            return description;
        }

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
        const uint8_t kGUISkinTextureColours[kGUISkinTextureCount][3] = {
            {80, 80, 80},    {40, 60, 140},   {90, 120, 220},  {60, 180, 90},  {40, 150, 70},  {60, 90, 180},  {150, 150, 150},
            {60, 60, 60},    {70, 70, 70},    {200, 200, 200}, {170, 170, 170}, {185, 185, 185}, {120, 120, 120}, {110, 110, 110},
            {70, 170, 90},   {50, 150, 70},   {40, 130, 60},   {100, 100, 100}, {150, 150, 150}, {60, 60, 60},   {70, 70, 70},
            {90, 90, 110},   {75, 75, 95},    {30, 30, 30},    {45, 45, 45},    {38, 38, 38},
        };

        // One style of the skin: its states' textures (index into the textures, -1 none) in the
        // order normal, hover, active, focused, onNormal, onHover, onActive, onFocused.
        struct GUISkinStyleRecipe
        {
            const char* field;
            int8_t textures[8];
            int32_t border;
            int32_t padding[4];  // left, right, top, bottom
            int32_t margin;
            int32_t alignment;
            bool wordWrap;
            int32_t clipping;
            float fixedWidth;
            float fixedHeight;
            bool stretchWidth;
            bool stretchHeight;
        };
        const GUISkinStyleRecipe kGUISkinStyles[] = {
            {"m_box", {0, -1, -1, -1, -1, -1, -1, -1}, 1, {4, 4, 4, 4}, 4, 1, false, 0, 0, 0, true, false},
            {"m_button", {5, 2, 1, -1, 4, 3, 1, -1}, 1, {6, 6, 3, 3}, 4, 4, false, 0, 0, 0, true, false},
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
        static_assert(sizeof(kGUISkinStyles) / sizeof(kGUISkinStyles[0]) == 20);
        const float kGUISkinLabelTextColour[4] = {0.9f, 0.9f, 0.9f, 1.0f};

        char* GUISkinMemberOf(managed::Object* object, const char* name)
        {
            managed::Field* member = object != nullptr ? managed::ClassGetFieldFromName(managed::ObjectGetClass(object), name) : nullptr;
            return member != nullptr ? reinterpret_cast<char*>(object) + managed::FieldGetOffset(member) : nullptr;
        }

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
            const uint8_t border[4] = {uint8_t(fill[0] / 2), uint8_t(fill[1] / 2), uint8_t(fill[2] / 2), 255};
            const uint8_t inside[4] = {fill[0], fill[1], fill[2], 255};
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    std::memcpy(pixels.GetRowPtr(y) + x * 4, x == 0 || y == 0 || x == 15 || y == 15 ? border : inside, 4);
            return true;
        }
    }

    const std::vector<GUIBuiltinShader>& GUIBuiltinShaders()
    {
        static const std::vector<GUIBuiltinShader> shaders = {
            {kGUITextureBlitShaderName, 90, [] { return GUIShaderDescription(GUIShaderKind::Blit, kGUITextureBlitShaderName); }},
            {kGUITextureClipShaderName, 91, [] { return GUIShaderDescription(GUIShaderKind::Clip, kGUITextureClipShaderName); }},
            {kGUITextureClipTextShaderName, 92, [] { return GUIShaderDescription(GUIShaderKind::ClipText, kGUITextureClipTextShaderName); }},
            {kGUIRoundedRectShaderName, 93, [] { return GUIShaderDescription(GUIShaderKind::RoundedRect, kGUIRoundedRectShaderName); }},
        };
        return shaders;
    }

    const char* GUISkinTextureName(int index) { return index >= 0 && index < kGUISkinTextureCount ? kGUISkinTextureNames[index] : nullptr; }
    void GUISkinTextureColour(int index, uint8_t (&rgb)[3])
    {
        for (int c = 0; c < 3; ++c)
            rgb[c] = index >= 0 && index < kGUISkinTextureCount ? kGUISkinTextureColours[index][c] : 0;
    }

    bool AddGUISkin(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& defaultResources, Object& defaultFont,
                    std::string& error)
    {
        // Without the GUI module (a builder linked without it) the bundle has no skin.
        IIMGUI* gui = GetIIMGUI();
        if (gui == nullptr)
            return true;
        managed::Class* styleClass = gui->GetGUIStyleClass();
        if (styleClass == nullptr)
        {
            error = "the GUI module's style class is not there, so the built-in skin cannot be written";
            return false;
        }
        // The textures.
        std::vector<Texture2D*> textures;
        for (int i = 0; i < kGUISkinTextureCount; ++i)
        {
            auto* texture = static_cast<Texture2D*>(make(TYPEOF(Texture2D)));
            if (texture == nullptr || !MakeGUISkinTexture(*texture, i))
            {
                error = std::string("cannot make the skin texture ") + kGUISkinTextureNames[i];
                return false;
            }
            textures.push_back(texture);
            defaultResources.AddObject(*texture, kGUISkinFirstTextureLocalID + i);
        }
        // The script and the skin.
        auto* script = static_cast<MonoScript*>(make(TYPEOF(MonoScript)));
        auto* skin = static_cast<MonoBehaviour*>(make(TYPEOF(MonoBehaviour)));
        if (script == nullptr || skin == nullptr)
        {
            error = "the script classes are not registered";
            return false;
        }
        script->Init(core::string(), core::string("GUISkin"), core::string("VeltoEngine"), core::string("VeltoEngine.IMGUIModule.dll"), false);
        script->SetName("GUISkin");
        script->AfterReload();
        skin->Reset();
        skin->SetName(kGUISkinName);
        skin->SetScript(script->GetInstanceID());
        skin->SetEnabledFlagInternal(true);
        managed::Object* instance = skin->GetInstance();
        if (instance == nullptr)
        {
            error = "the skin's class VeltoEngine.GUISkin is not compiled in or not among the script manager's assemblies";
            return false;
        }
        auto* font = reinterpret_cast<managed::Object**>(GUISkinMemberOf(instance, "m_Font"));
        if (font == nullptr)
        {
            error = "the skin's class has no m_Font";
            return false;
        }
        *font = GetOrCreateScriptingWrapper(&defaultFont);
        for (const GUISkinStyleRecipe& recipe : kGUISkinStyles)
        {
            auto* slot = reinterpret_cast<managed::Object**>(GUISkinMemberOf(instance, recipe.field));
            managed::Object* exception = nullptr;
            managed::Object* style = managed::ObjectNewAndConstruct(styleClass, &exception);
            if (slot == nullptr || style == nullptr || exception != nullptr)
            {
                error = std::string("cannot make the skin's style ") + recipe.field;
                return false;
            }
            GUIStyleData data;
            data.name = recipe.field + 2;  // Apply names the built-in styles again
            for (int state = 0; state < 8; ++state)
            {
                data.states[state].background = recipe.textures[state] >= 0 ? textures[size_t(recipe.textures[state])]->GetInstanceID() : 0;
                const float* text = recipe.textures[0] >= 0 ? kGUISkinButtonTextColour : kGUISkinLabelTextColour;
                std::memcpy(data.states[state].textColor, text, sizeof(data.states[state].textColor));
            }
            data.border = GUIStyleOffsetData{recipe.border, recipe.border, recipe.border, recipe.border};
            data.margin = GUIStyleOffsetData{recipe.margin, recipe.margin, recipe.margin, recipe.margin};
            data.padding = GUIStyleOffsetData{recipe.padding[0], recipe.padding[1], recipe.padding[2], recipe.padding[3]};
            data.alignment = recipe.alignment;
            data.wordWrap = recipe.wordWrap;
            data.textClipping = recipe.clipping;
            data.fixedWidth = recipe.fixedWidth;
            data.fixedHeight = recipe.fixedHeight;
            data.stretchWidth = recipe.stretchWidth;
            data.stretchHeight = recipe.stretchHeight;
            gui->SetGUIStyleData(*reinterpret_cast<void**>(reinterpret_cast<char*>(style) + sizeof(managed::Object)), data);
            *slot = style;
        }
        defaultResources.MapObjectToFile(defaultFont.GetInstanceID(), 0, 10102);
        defaultResources.AddObject(*script, kGUISkinScriptLocalID);
        defaultResources.AddObject(*skin, kGUISkinLocalID);
        return true;
    }
}
