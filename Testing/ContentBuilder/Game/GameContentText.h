#pragma once
// The game bundle's UI font and the toolkit texts drawing in it. The font is "DejaVuSans", dynamic,
// made from the system's DejaVu Sans file as the UI sample's font is, with its material (on the
// default resources' font shader) and its glyph texture in the shared file; every scene preloads
// all three. Every text of the game's pages is made through GameTextScript.
#include <cstdint>
#include <string>
#include <vector>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"

namespace VeltoEngine
{
    struct Color;
    enum class TextAnchor : int32_t;
}

namespace contentbuilder
{
    inline constexpr const char* kGameUIFontName = "DejaVuSans";
    inline constexpr int32_t kGameUIFontSize = 32;

    // The font into the shared file; the asset set's uiFont names it.
    [[nodiscard]] bool MakeGameUIFont(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error);
    const std::vector<Object*>& GameUIFontPreloadObjects();

    // A toolkit text drawing in the game's font (the asset set's uiFont), its other settings the
    // text's defaults.
    GameScript GameTextScript(const GameAssetSet& assets);
    // The same text as a label: it does not take the pointer.
    GameScript GameLabelScript(const GameAssetSet& assets);
    // A label whose words the game's code writes, drawn at the size with the alignment in its rect:
    // a figure beside its words, a caption stretched over its button.
    GameScript GameSizedLabelScript(const GameAssetSet& assets, int32_t size, VeltoEngine::TextAnchor alignment);
    // The same label in the colour.
    GameScript GameTintedLabelScript(const GameAssetSet& assets, int32_t size, VeltoEngine::TextAnchor alignment, const VeltoEngine::Color& colour);
    // The tinted label with fixed words.
    GameScript GameWordsScript(const GameAssetSet& assets, const std::string& words, int32_t size, VeltoEngine::TextAnchor alignment,
                               const VeltoEngine::Color& colour);
}
