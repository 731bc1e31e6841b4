/*
 * Builds the UI font once, then hands out script descriptions for texts that draw in it.
 * MakeGameUIFont must run before any of the script functions, because they read the asset set's
 * uiFont when called, not when the text is made. Each script function takes the simpler one's
 * result and wraps its fields callback, so one callback applies every setting in turn: font,
 * pointer flag, size and alignment, colour, words.
 */
#include "Testing/ContentBuilder/Game/GameContentText.h"

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/UI/FontData.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Testing/ContentBuilder/TextSampleWriter.h"

namespace contentbuilder
{
    namespace
    {
        // Plain pointers to the font, its material and its texture, refilled by each
        // MakeGameUIFont call; callers of GameUIFontPreloadObjects see this same list by
        // reference.
        std::vector<Object*> g_FontPreload;
    }

    bool MakeGameUIFont(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
    {
        // Both results are reset first, so a failed call leaves an empty list and a null uiFont
        // rather than an earlier run's objects.
        g_FontPreload.clear();
        assets.uiFont = nullptr;
        // The material names the font shader of the default resources through a stand-in.
        Object* fontShader = make(TYPEOF(Shader));
        if (fontShader == nullptr)
        {
            error = "the shader class is not registered";
            return false;
        }
        DynamicFontParts font;
        if (!MakeDejaVuFont([&make](const char* className) { return make(FindTypeByName(className)); }, kGameUIFontName, kGameUIFontSize, fontShader,
                            font, error))
            return false;
        shared.MapDefaultResource(*fontShader, kFontShaderLocalID);
        for (Object* part : {font.font, font.material, font.texture})
        {
            shared.Add(*part);
            g_FontPreload.push_back(part);
        }
        assets.uiFont = font.font;
        return true;
    }

    const std::vector<Object*>& GameUIFontPreloadObjects() { return g_FontPreload; }

    GameScript GameTextScript(const GameAssetSet& assets)
    {
        GameScript text = GameScriptOf(assets, "VeltoEngine.UI.Text");
        Object* font = assets.uiFont;
        // The pointer is captured by value, so the callback does not depend on the asset set still
        // existing; a null font leaves m_Font as it was.
        text.fields = [font](MonoBehaviour& behaviour) {
            auto* data = static_cast<VeltoEngine::UI::Text*>(behaviour.GetInstance())->m_FontData;
            if (data != nullptr && font != nullptr)
                data->m_Font = reinterpret_cast<VeltoEngine::Font*>(GetOrCreateScriptingWrapper(font));
        };
        return text;
    }

    GameScript GameLabelScript(const GameAssetSet& assets)
    {
        GameScript text = GameTextScript(assets);
        // The init-capture copies the earlier callback before the assignment replaces it, so the
        // new one calls the old one and not itself.
        text.fields = [inFont = text.fields](MonoBehaviour& behaviour) {
            inFont(behaviour);
            reinterpret_cast<VeltoEngine::UI::Graphic*>(behaviour.GetInstance())->m_RaycastTarget = false;
        };
        return text;
    }

    GameScript GameSizedLabelScript(const GameAssetSet& assets, int32_t size, VeltoEngine::TextAnchor alignment)
    {
        GameScript text = GameLabelScript(assets);
        text.fields = [inLabel = text.fields, size, alignment](MonoBehaviour& behaviour) {
            inLabel(behaviour);
            if (auto* data = static_cast<VeltoEngine::UI::Text*>(behaviour.GetInstance())->m_FontData)
            {
                data->m_FontSize = size;
                data->m_Alignment = alignment;
            }
        };
        return text;
    }

    GameScript GameTintedLabelScript(const GameAssetSet& assets, int32_t size, VeltoEngine::TextAnchor alignment, const VeltoEngine::Color& colour)
    {
        GameScript text = GameSizedLabelScript(assets, size, alignment);
        text.fields = [inSize = text.fields, colour](MonoBehaviour& behaviour) {
            inSize(behaviour);
            reinterpret_cast<VeltoEngine::UI::Graphic*>(behaviour.GetInstance())->m_Color = colour;
        };
        return text;
    }

    GameScript GameWordsScript(const GameAssetSet& assets, const std::string& words, int32_t size, VeltoEngine::TextAnchor alignment,
                               const VeltoEngine::Color& colour)
    {
        GameScript text = GameTintedLabelScript(assets, size, alignment, colour);
        // The words are copied into the callback, as the caller's string may be gone by then; the
        // managed string is created only when the callback runs.
        text.fields = [inText = text.fields, words](MonoBehaviour& behaviour) {
            inText(behaviour);
            static_cast<VeltoEngine::UI::Text*>(behaviour.GetInstance())->m_Text = managed::StringNew(words.c_str());
        };
        return text;
    }
}
