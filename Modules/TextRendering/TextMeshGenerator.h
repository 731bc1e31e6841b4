#pragma once
// Cached text-mesh generators: GUIText, TextMesh and the immediate-mode GUI draw strings as meshes,
// and a laid-out string is kept in a process-wide cache keyed by the text and every setting that
// affects its layout. A generator unused for more than its keep-alive frames is destroyed by the
// per-frame collection; the whole cache is dropped when a dynamic font texture is rebuilt, since
// every mesh's texture coordinates are then stale. Callers never keep a generator across frames.
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/UTF16String.h"

class Mesh;
class MeshVertexFormat;
class TextGenerationState;

namespace TextRendering
{
    struct FontState;
}

class TextMeshGenerator
{
public:
    TextMeshGenerator(const UTF16String& text, int32_t font, int anchor, int alignment, bool richText,
        bool pixelCorrect, ColorRGBA32 color, int fontSize, float extentWidth, float tabSize, float lineSpacing,
        float scale, int style, int keepAliveFrames);
    ~TextMeshGenerator();
    TextMeshGenerator(const TextMeshGenerator&) = delete;
    TextMeshGenerator& operator=(const TextMeshGenerator&) = delete;

    // Lays the text out in the font and fills the mesh, the rect and the cursor positions.
    void Generate();

    // The pen origin of the anchor inside `rect` (whole pixels when pixel correct).
    Vector2f GetRectOffset(const Rectf& rect) const;
    // The cursor position before character `index` (clamped to 0..text length) inside `rect`.
    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    // The character index nearest to `point` inside `rect`; 0 above all lines.
    int GetCursorIndexAtPosition(const Rectf& rect, Vector2f point) const;

    Mesh* GetMesh() const { return m_Mesh; }
    int32_t GetFontInstanceID() const { return m_Font; }
    const Rectf& GetRect() const { return m_Rect; }
    int GetAnchor() const { return m_Anchor; }
    int GetAlignment() const { return m_Alignment; }
    const UTF16String& GetText() const { return m_Text; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }
    int GetKeepAliveFrames() const { return m_KeepAliveFrames; }
    ColorRGBA32 GetColor() const { return m_Color; }
    int GetFontSize() const { return m_FontSize; }
    int GetStyle() const { return m_Style; }

    // Whether this generator answers a lookup with these settings (anchor 9 matches any anchor
    // and alignment).
    bool Matches(const UTF16String& text, int32_t font, int anchor, int alignment, bool richText, bool pixelCorrect,
        ColorRGBA32 color, int fontSize, float extentWidth, float tabSize, float lineSpacing, float scale,
        int style) const;

    // Fields written by the mesh fill.
    Mesh* m_Mesh = nullptr;
    int32_t m_Font;
    Rectf m_Rect;
    int m_Anchor;
    bool m_PixelCorrect;
    float m_ExtentWidth;
    int m_Alignment;
    float m_LineSpacing;
    float m_TabSize;
    bool m_RichText;
    int m_FontSize;
    float m_Scale;
    int m_Style;
    ColorRGBA32 m_Color;
    UTF16String m_Text;
    dynamic_array<Vector2f> m_CursorPositions;
    int m_LastUsedFrame = 0;
    int m_KeepAliveFrames;
};

// Finds or makes the cached generator for these settings. A null font takes the built-in default
// font; without one the answer is an empty generator (no mesh, one cursor position at (0, 0)).
// Static fonts take size and style 0 (asking for others logs a warning); sizes are capped at 500;
// alignment 3 with an anchor 0..8 takes the anchor's column. The answer is valid this frame only.
TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, TextRendering::FontState* font, int anchor,
    int alignment, bool richText, bool pixelCorrect, ColorRGBA32 color, int fontSize, float extentWidth,
    float tabSize, float lineSpacing, float scale, int style, int keepAliveFrames);

// Destroys every generator unused for more than its keep-alive frames (called once per frame).
void CollectUnusedTextMeshGenerators();
// Destroys every cached generator.
void ClearTextMeshGeneratorCache();
// Number of cached generators (for diagnostics and tests).
size_t GetTextMeshGeneratorCount();

// Defined beside the generators (TextMeshGenerator.cpp).
// Copies a finished layout into the holder's mesh (made on first use: position, colour and uv0,
// at most 65,532 vertices, one sub-mesh per material) and its cursor positions.
void FillTextMesh(const TextGenerationState& layout, TextMeshGenerator& holder);

// The vertex format of generator meshes (position, colour, uv0) for drawing them through the
// dynamic vertex buffer.
MeshVertexFormat* GetTextMeshVertexFormat();

namespace TextRendering { class Font; }
// The built-in default font as text lookups without a font remember it: looked up until found, then
// kept (by id).
TextRendering::Font* GetRememberedDefaultFont();
// Whether it is remembered (found before and still loaded).
bool IsDefaultFontRemembered();
// Forgets it (the font engine's clean-up and tests).
void ForgetRememberedDefaultFont();
