#pragma once
// The text generator: lays a UTF-16 string out in a font, one quad (four vertices) per code unit,
// with optional rich-text tags (bold, italic, colour, size, material, inline image quads), word
// wrapping, a height limit, best fit, per-line alignment, kerning, tab stops and pixel snapping.
// TextGenerationState is the layout engine of one generation; NativeTextGenerator is the result
// object of the managed text generator; the cached text-mesh generators use the state directly.
// The generator never rasterises: it asks the font for its characters before it measures them.
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/UTF16String.h"

namespace TextRendering
{
    class Font;
    struct FontState;
}

// The 76-byte UI vertex shared with managed code. The generator writes position, colour and uv0.
struct UIVertex
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f normal = Vector3f(0.0f, 0.0f, -1.0f);
    Vector4f tangent = Vector4f(1.0f, 0.0f, 0.0f, -1.0f);
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    Vector2f uv0 = Vector2f(0.0f, 0.0f);
    Vector2f uv1 = Vector2f(0.0f, 0.0f);
    Vector2f uv2 = Vector2f(0.0f, 0.0f);
    Vector2f uv3 = Vector2f(0.0f, 0.0f);
};
static_assert(sizeof(UIVertex) == 76, "UIVertex is shared with managed code");

// Per laid-out code unit: the pen position before it and its advance.
struct UICharInfo
{
    Vector2f cursorPos = Vector2f(0.0f, 0.0f);
    float charWidth = 0.0f;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo is shared with managed code");

// Per line: its first character, its height, the y of its top and its leading.
struct UILineInfo
{
    int32_t startCharIdx = 0;
    int32_t height = 0;
    float topY = 0.0f;
    float leading = 0.0f;
};
static_assert(sizeof(UILineInfo) == 16, "UILineInfo is shared with managed code");

// Style bits of the text module: bit 0 bold, bit 1 italic.
enum TextStyleBits : uint32_t
{
    kTextStyleBold = 1,
    kTextStyleItalic = 2,
};

// One entry of the format stack; the top entry is the current format.
struct TextFormat
{
    uint32_t style = 0;                                  // kTextStyle bits
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    Rectf quad = Rectf(0.0f, 0.0f, 1.0f, 1.0f);          // uv rectangle of an inline image quad
};

// Flags of a rich-text tag record.
enum TextFormatChangeFlags : uint32_t
{
    kFormatBold = 1,
    kFormatItalic = 2,
    kFormatColor = 4,
    kFormatSize = 8,
    kFormatMaterial = 16,
    kFormatQuad = 32,
    kFormatClosing = 0x8000,
};

// A rich-text tag found in the text: where it starts (the '<'), how many code units it occupies
// ('<' through '>'), the format values it carries and its flags. A "quad" tag is followed by an
// implied closing record with the same start, length 0 and flags kFormatClosing | kFormatQuad.
struct TextFormatChange
{
    int32_t startIndex = 0;
    int32_t length = 0;
    TextFormat format;
    uint32_t flags = 0;
};

typedef dynamic_array<TextFormatChange> TextFormatChanges;

// Finds the rich-text tags of a text; an unbalanced list comes back empty (the text is then laid
// out without tags). Parameters are read as the layout reads them; sizes are not yet scaled.
void ParseRichTextTags(const uint16_t* text, int length, TextFormatChanges& out);

// Parses a colour value: '#' and 3, 4, 6 or 8 hex digits, or one of the named colours (without
// regard to ASCII case). Anything else gives white.
ColorRGBA32 ParseTextColor(const char* value, int length);

// The rich-text format state while walking a text: a stack of formats whose top is current.
// Fonts use it to request characters at the sizes and styles the tags ask for.
class TextFormatStack
{
public:
    explicit TextFormatStack(const TextFormat& base);

    const TextFormat& Top() const { return m_Stack[m_Stack.size() - 1]; }
    size_t Depth() const { return m_Stack.size(); }

    // Applies one record: an opening record pushes a copy of the top with its values applied,
    // a closing record pops (never the base format).
    void Apply(const TextFormatChange& change);

    // Applies, from `next` on, every record starting at or before `index`, and moves `index` past
    // the code units of the applied tags. Answers the index of the first code unit to lay out.
    int ApplyChangesAt(const TextFormatChanges& changes, size_t& next, int index);

private:
    dynamic_array<TextFormat> m_Stack;
};

// Anchors 0..8 run by rows upper, middle, lower and within a row left, centre, right.
// Alignment class of an anchor: 0 left, 1 centre, 2 right (any other anchor 0).
int TextAlignmentClassOfAnchor(int anchor);

// The layout engine of one generation: constructed, prepared, laid out and measured; its output
// is then copied out and it is destroyed.
class TextGenerationState
{
public:
    enum { kMaxMaterials = 8, kMaxCharacters = 16382, kMaxVertices = 65535 };

    // A size of 0 takes the font's size; the effective size is floor(size × sizeRatio + 0.5).
    // The output buffer must hold 4 vertices per code unit plus 4; the layout never resizes it.
    TextGenerationState(const UTF16String& text, TextRendering::FontState& font, ColorRGBA32 color, int size,
        Vector2f limits, bool richText, uint32_t style, float scaleFactor, float lineSpacing, float pixelUnit,
        float sizeRatio, int alignment, int tabSize, bool snap, bool generateOutOfBounds, bool alignByGeometry,
        dynamic_array<UIVertex>& output);

    // Rich-text scan and fix-ups, character requests to the font, the tab width and the limits.
    // Always answers true.
    bool Prepare();

    // Lays the text out. Answers true when the whole text fits the limits; error bits of the
    // font's lookups (1 size, 2 style) are added to `error`.
    bool Layout(uint32_t& error);

    // The rectangle of the laid-out text (y grows downwards until the generator turns it).
    Rectf GetBounds() const;

    // Results read by the managed generator and the mesh fill.
    const dynamic_array<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    dynamic_array<uint16_t>& GetIndices(int material) { return m_Indices[material]; }
    int GetMaterialCount() const { return m_MaterialCount; }
    int GetCharacterLimit() const { return m_CharacterLimit; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const dynamic_array<float>& GetCharacterWidths() const { return m_Widths; }
    const dynamic_array<UILineInfo>& GetLines() const { return m_Lines; }
    const dynamic_array<UIVertex>& GetVertices() const { return m_Output; }
    // Number of vertices written by the layout (4 per laid-out index).
    int GetVertexCount() const { return m_VertexWrite; }
    const TextFormatChanges& GetFormatChanges() const { return m_FormatChanges; }
    int GetEffectiveSize() const { return m_Size; }
    float GetTabWidth() const { return m_TabWidth; }

private:
    float Snap(float v) const;
    float ScaleBySize(float value, int size) const;
    bool ApplyFormatChanges();
    bool DrawQuadTag(const TextFormatChange& change);
    void WriteDegenerateQuad(float x, float y);
    bool LayoutGlyph(uint16_t c, uint32_t& error);
    void LayoutSpace();
    bool LayoutTab();
    bool LayoutNewline();
    bool Wrap();
    bool FinishLine(int a, int b, float& advance);
    void AlignLine(int a, int e, int b);
    void MoveCharacters(int from, int to, float dx, float dy);
    void CutBackTo(int a);

    // Inputs.
    UTF16String m_Text;
    TextRendering::FontState& m_Font;
    int m_Size;
    float m_Scale;
    ColorRGBA32 m_Color;
    float m_WidthLimit;
    float m_HeightLimit;
    bool m_RichText;
    uint32_t m_Style;
    float m_LineSpacing;
    float m_SizeRatio;
    int m_Alignment;
    int m_TabSize;
    float m_TabWidth = 0.0f;
    bool m_Snap;
    float m_PixelUnit;
    bool m_GenerateOutOfBounds;
    bool m_AlignByGeometry;
    dynamic_array<UIVertex>& m_Output;

    // Per text.
    TextFormatChanges m_FormatChanges;
    dynamic_array<uint16_t> m_Indices[kMaxMaterials];
    TextFormatStack m_FormatStack;
    int m_MaterialCount = 1;
    int m_CharacterLimit = 0;
    size_t m_NextFormatChange = 0;

    // Per character (character limit + 1 entries).
    dynamic_array<Vector2f> m_CursorPositions;
    dynamic_array<float> m_Widths;
    dynamic_array<float> m_Sizes;

    // Per line.
    dynamic_array<UILineInfo> m_Lines;

    // Running values.
    int m_Index = 0;
    float m_PenX = 0.0f, m_PenY = 0.0f, m_PenZ = 0.0f;
    int m_PreviousChar = -1;
    int m_LineStart = 0;
    int m_BreakIndex = 0;
    int m_LineEnd = 0;
    int m_SpaceCount = 0;
    float m_LineWidth = 0.0f;
    float m_WidthSinceBreak = 0.0f;
    float m_PenXAtBreak = 0.0f;
    float m_MaxLineWidth = 0.0f;
    float m_MinY = 0.0f;
    float m_MaxY = 0.0f;
    float m_PreviousDescent = 0.0f;
    bool m_Ok = true;
    int m_VertexWrite = 0;
};

// The native object behind the managed text generator: the last generation's vertices,
// characters and lines.
class NativeTextGenerator
{
public:
    enum { kErrorNoFont = 4 };

    // Lays `text` out (see the text generator above); the error word receives the font's lookup
    // bits, or kErrorNoFont when `font` is null (then nothing else changes).
    void Populate(const UTF16String& text, TextRendering::Font* font, ColorRGBA32 color, int fontSize,
        uint32_t fontStyle, bool richText, bool bestFit, float scaleFactor, float lineSpacing, int minSize,
        int maxSize, int verticalOverflow, int horizontalOverflow, bool updateBounds, int anchor,
        Vector2f extents, Vector2f pivot, bool generateOutOfBounds, bool alignByGeometry, uint32_t& error);

    dynamic_array<UIVertex> vertices;
    dynamic_array<UICharInfo> characters;
    dynamic_array<UILineInfo> lines;
    bool hasGenerated = false;
    Vector2f rectExtents = Vector2f(0.0f, 0.0f);
    int32_t vertexCount = 0;
    int32_t fontSizeUsed = 0;
};

// Offset of a rectangle within extents for an anchor and pivot, each component floor(v + 0.5).
Vector2f TextAnchorOffset(const Rectf& rect, const Rectf& extents, int anchor, Vector2f pivot);
