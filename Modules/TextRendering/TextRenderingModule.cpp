/*
 * Publishes the text module as the engine's text interface and hooks its caches into the engine's
 * callbacks. A static object hands a registration function to the engine, which registers the
 * start and clean-up functions with the module registry. Start creates the one module object,
 * publishes it and connects the callbacks; shutdown takes it back and clears the generator cache.
 * The module object only forwards calls, so the cached text itself lives behind the free functions
 * it calls.
 */
#include "Modules/TextRendering/TextRenderingModule.h"

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
    // Adapter without state of its own: it turns the interface's Font pointers into font states
    // and passes the calls on.
    class TextRenderingModule final : public TextRendering::ITextRendering
    {
    public:
        TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, TextRendering::Font* font, int anchor, int alignment, bool richText,
                                                bool pixelCorrect, ColorRGBA32 color, int fontSize, float extentWidth, float tabSize,
                                                float lineSpacing, float scale, int style, int keepAliveFrames) override
        {
            // A null font is passed on as a null state and not rejected here. The leading ::
            // selects the free function, which the member of the same name hides.
            return ::GetTextMeshGenerator(text, font != nullptr ? &font->GetState() : nullptr, anchor, alignment, richText, pixelCorrect, color,
                                          fontSize, extentWidth, tabSize, lineSpacing, scale, style, keepAliveFrames);
        }

        Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int index) override
        {
            return generator.GetCursorPosition(rect, index);
        }

        int GetCursorIndexAtPosition(TextMeshGenerator& generator, const Rectf& rect, Vector2f point) override
        {
            return generator.GetCursorIndexAtPosition(rect, point);
        }

        // Without the leading :: this would call itself without end.
        void ClearTextMeshGeneratorCache() override { ::ClearTextMeshGeneratorCache(); }

        int GetCharacterIndexAtWidth(TextRendering::Font* font, const UTF16String& text, int size, int style, float width) override
        {
            // Measuring reads the font's state, so unlike GetTextMeshGenerator this call can't go
            // on without a font.
            if (font == nullptr)
                return -1;
            return TextRendering::GetCharacterIndexAtWidth(font->GetState(), text.text, size_t(text.length), size, uint32_t(style), width);
        }
    };

    // Owned here, and non-null exactly while the module counts as running; start and shutdown both
    // test it first.
    TextRenderingModule* s_Module = nullptr;

    // The cache is cleared whenever the loading state changes around a loaded scene's integration.
    void ClearCacheOnLoadingStateChanged(bool) { ClearTextMeshGeneratorCache(); }

    // Does nothing, because StartTextRenderingModule makes all its connections in the initialise
    // pass.
    void TextModuleSecondPhase() {}

    void RegisterTextRenderingModule()
    {
        ModuleRegistry& registry = ModuleRegistry::Get();
        (void)registry.initialize.Register(&StartTextRenderingModule);
        (void)registry.secondPhase.Register(&TextModuleSecondPhase);
        (void)registry.cleanup.Register(&ShutdownTextRenderingModule);
    }

    // The component requirements of GUIText and TextMesh are already in the component rules' tables,
    // so the module adds no table of its own.
    struct TextRenderingModuleRegistration
    {
        // Runs during static initialisation, so it hands over only a function pointer and leaves
        // the work to the later registry passes.
        TextRenderingModuleRegistration() { AddStaticModuleRegistration(&RegisterTextRenderingModule); }
    } s_TextRenderingModuleRegistration;
}

void StartTextRenderingModule()
{
    // A second call while running must stop here: it would leak the first module object and
    // register the device callbacks again.
    if (s_Module != nullptr)
        return;
    s_Module = new TextRenderingModule();
    SetITextRendering(s_Module);

    GetPlayerLoopCallbacks().cleanupTextCaches = &CollectUnusedTextMeshGenerators;

    CallbackArray<bool>& loading = GetGlobalCallbacks().onLoadingStateChanged;
    // The test keeps the list at one entry for this callback when the module is started again
    // after a shutdown.
    if (!loading.IsRegistered(&ClearCacheOnLoadingStateChanged))
        (void)loading.Register(&ClearCacheOnLoadingStateChanged);

    GfxDeviceResourceCallbacks& device = GetGfxDeviceResourceCallbacks();
    (void)device.first.Register(&TextRendering::RebuildAllDynamicFontTextures);
    (void)device.second.Register(&ClearTextMeshGeneratorCache);

    // A rebuilt font texture makes every laid-out string stale: the cache goes first, then every text
    // mesh is laid out again.
    TextRendering::RegisterTextRefreshCallback(TextRendering::kTextRefreshClearCaches, &ClearTextMeshGeneratorCache);
    TextRendering::RegisterTextRefreshCallback(TextRendering::kTextRefreshRegenerateMeshes, &RegenerateAllTextMeshes);
}

// Does nothing unless the module is running, so repeated calls are harmless.
void ShutdownTextRenderingModule()
{
    if (s_Module == nullptr)
        return;
    GfxDeviceResourceCallbacks& device = GetGfxDeviceResourceCallbacks();
    device.first.Unregister(&TextRendering::RebuildAllDynamicFontTextures);
    device.second.Unregister(&ClearTextMeshGeneratorCache);
    // Each refresh callback is removed with the same phase and function that start registered it
    // with.
    TextRendering::UnregisterTextRefreshCallback(TextRendering::kTextRefreshClearCaches, &ClearTextMeshGeneratorCache);
    TextRendering::UnregisterTextRefreshCallback(TextRendering::kTextRefreshRegenerateMeshes, &RegenerateAllTextMeshes);
    delete s_Module;
    s_Module = nullptr;
    SetITextRendering(nullptr);
    // The free function needs no module object, so the generators cached so far can still be
    // dropped here.
    ClearTextMeshGeneratorCache();
}

bool IsTextRenderingModuleRunning() { return s_Module != nullptr; }
