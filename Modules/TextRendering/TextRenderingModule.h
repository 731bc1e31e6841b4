#pragma once
// The text module as other engine modules see it: laid-out text as cached text-mesh generators,
// cursor lookups in them, the generator cache's clear and the width measure of a string, published
// as the engine's ITextRendering while the module runs (between the module registry's initialise and
// clean-up passes).
//
// The module's start also connects the text caches to the engine: the per-frame collection of
// unused generators in the player loop's cleanup step, the cache's clear after a loaded scene's
// integration, and the graphics device's two resource lists (the dynamic font textures' rebuild in
// the first, the cache's clear in the second).
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Utilities/UTF16String.h"

class TextMeshGenerator;

namespace TextRendering
{
    class Font;

    class ITextRendering
    {
    public:
        // The cached generator of the text in the font (null: the built-in default font) with these
        // settings; valid in this frame only.
        virtual TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, Font* font, int anchor, int alignment, bool richText,
                                                        bool pixelCorrect, ColorRGBA32 color, int fontSize, float extentWidth, float tabSize,
                                                        float lineSpacing, float scale, int style, int keepAliveFrames) = 0;
        virtual Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int index) = 0;
        virtual int GetCursorIndexAtPosition(TextMeshGenerator& generator, const Rectf& rect, Vector2f point) = 0;
        virtual void ClearTextMeshGeneratorCache() = 0;
        // The index of the character whose advance takes the string past the width (the length when
        // none does); -1 without a font.
        virtual int GetCharacterIndexAtWidth(Font* font, const UTF16String& text, int size, int style, float width) = 0;

    protected:
        ~ITextRendering() = default;
    };
}

// The module's start and shutdown (its module-registry hooks).
void StartTextRenderingModule();
void ShutdownTextRenderingModule();
bool IsTextRenderingModuleRunning();
