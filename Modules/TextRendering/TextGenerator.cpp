/*
 * Turns a UTF-16 string with optional rich text tags into four vertices per character, plus cursor
 * positions, widths and line records. Populate builds a TextGenerationState for each size it
 * tries, calls Prepare and then Layout, and keeps the last pass. Prepare parses the tags and asks
 * the font for its characters; Layout walks the text one code unit at a time, with a format stack
 * supplying the current style. Layout space has y pointing down and x = 0 on the alignment line,
 * and a line gets its final height only when it is finished. Populate then shifts the result to
 * the anchor and flips y.
 */
#include "Modules/TextRendering/TextGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "Modules/TextRendering/Font.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // The order is shared with the enum below and with the format flags: ParseRichTextTags makes a
    // tag's flag as 1 << index, so "size" at index 3 gives 8. Entries up to "quad" are tags; the
    // later ones act only as quad attributes.
    const char* const kTagNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
    enum
    {
        kTagColor = 2,
        kTagSize = 3,
        kTagMaterial = 4,
        kTagQuad = 5,
        kTagX = 6,
        kTagY = 7,
        kTagWidth = 8,
        kTagHeight = 9,
        kTagCount = 10,
    };

    // The largest float: the limit that never stops a layout.
    constexpr float kNoLimit = 3.4028235e38f;

    // Only the low byte is compared, so a code unit outside ASCII can match too: U+0142 has the
    // low byte 0x42 and folds to 'b'.
    char FoldedLowByte(uint16_t c)
    {
        char b = (char)(c & 0xFF);
        return (b >= 'A' && b <= 'Z') ? (char)(b - 'A' + 'a') : b;
    }

    // Whether the name starts at `pos` and is followed by a code unit (answered in `after`).
    bool MatchName(const uint16_t* text, int length, int pos, const char* name, int& after)
    {
        int i = 0;
        for (; name[i] != 0; ++i)
        {
            if (pos + i >= length || FoldedLowByte(text[pos + i]) != name[i])
                return false;
        }
        // A name that ends exactly at the end of the text is no match, so callers may read
        // text[after] without a check of their own.
        if (pos + i >= length)
            return false;
        after = pos + i;
        return true;
    }

    // A value runs from `pos` to '>' (or a space as well when `spaceEnds`) or the end of the text;
    // each code unit gives its low byte; a value of more than 2 characters in matching quotes loses
    // them. Answers the index where reading stopped.
    int ReadValue(const uint16_t* text, int length, int pos, bool spaceEnds, std::string& out)
    {
        out.clear();
        int i = pos;
        while (i < length && text[i] != '>' && !(spaceEnds && text[i] == ' '))
            out.push_back((char)(text[i++] & 0xFF));
        // With size="20" the value becomes 20, while a bare pair of quotes has only 2 characters
        // and stays as it is.
        if (out.size() > 2 && (out.front() == '"' || out.front() == '\'') && out.back() == out.front())
            out = out.substr(1, out.size() - 2);
        return i;
    }

    // Text that does not start with a number leaves the current value in place, so a malformed
    // quad attribute keeps its default.
    float ReadFloat(const std::string& value, float current)
    {
        float v = current;
        if (std::sscanf(value.c_str(), "%f", &v) != 1)
            return current;
        return v;
    }

    // Reads the attributes of an opening quad tag from `pos` to '>' or the end of the text.
    int ReadQuadAttributes(const uint16_t* text, int length, int pos, TextFormatChange& change)
    {
        std::string value;
        int i = pos;
        while (i < length && text[i] != '>')
        {
            int matched = -1;
            int after = 0;
            for (int k = 0; k < kTagCount; ++k)
            {
                // The '=' must follow at once, which keeps names apart whatever their order in the
                // table. Text that matches nothing is skipped one unit at a time, so "max=3" is
                // passed over up to its 'x' and then read as x=3.
                if (MatchName(text, length, i, kTagNames[k], after) && text[after] == '=')
                {
                    matched = k;
                    break;
                }
            }
            if (matched < 0)
            {
                ++i;
                continue;
            }
            // Reading stops on the space or '>' and does not consume it; the outer loop then
            // either skips the space or ends at the '>'.
            i = ReadValue(text, length, after + 1, true, value);
            switch (matched)
            {
                case kTagColor:
                    change.flags |= kFormatColor;
                    change.format.color = ParseTextColor(value.data(), (int)value.size());
                    break;
                case kTagSize:
                    change.flags |= kFormatSize;
                    change.format.size = StringToInt(value.c_str());
                    break;
                case kTagMaterial:
                    change.flags |= kFormatMaterial;
                    change.format.material = StringToInt(value.c_str());
                    break;
                case kTagX: change.format.quad.x = ReadFloat(value, change.format.quad.x); break;
                case kTagY: change.format.quad.y = ReadFloat(value, change.format.quad.y); break;
                case kTagWidth: change.format.quad.width = ReadFloat(value, change.format.quad.width); break;
                case kTagHeight: change.format.quad.height = ReadFloat(value, change.format.quad.height); break;
                default: break;
            }
        }
        return i;
    }

    // The kind of tag a record opens or closes (one of the bits 1..32; 0 for the bare attribute
    // names, which no opening record has).
    uint32_t TagKind(const TextFormatChange& change)
    {
        uint32_t kind = change.flags & ~(uint32_t)kFormatClosing;
        // A quad can also carry color, size and material bits from its attributes. They are
        // dropped here, since its implied closing record has only the quad bit and the two must
        // compare equal.
        return (kind & kFormatQuad) != 0 ? (uint32_t)kFormatQuad : kind;
    }

    // Tags must nest strictly: "<b><i></i></b>" balances, while "<b><i></b></i>" fails at "</b>"
    // because italic is on top. A tag left open at the end fails as well.
    bool TagsBalance(const TextFormatChanges& changes)
    {
        dynamic_array<uint32_t> open(kMemDynamicArray);
        for (const TextFormatChange& change : changes)
        {
            if ((change.flags & kFormatClosing) == 0)
            {
                open.push_back(TagKind(change));
                continue;
            }
            if (open.empty() || open[open.size() - 1] != TagKind(change))
                return false;
            open.pop_back();
        }
        return open.empty();
    }

    // A font state without an owner reports size 0, which ScaleBySize takes as "do not scale".
    int FontSizeOf(const TextRendering::FontState& font)
    {
        return font.owner != nullptr ? font.owner->GetFontSize() : 0;
    }

    float FontLineSpacingOf(const TextRendering::FontState& font)
    {
        return font.owner != nullptr ? font.owner->GetLineSpacing() : 0.0f;
    }
}

// Any value that does not parse gives opaque white, whatever the parser may have written to the
// color before it failed. A negative length counts as 0.
ColorRGBA32 ParseTextColor(const char* value, int length)
{
    ColorRGBA32 color(255, 255, 255, 255);
    if (!ParseHtmlColor(std::string_view(value, (size_t)std::max(length, 0)), &color))
        return ColorRGBA32(255, 255, 255, 255);
    return color;
}

// Collects one record per tag in text order, with its start, its length and the format it sets. A
// '<' that begins no known tag is left as ordinary text. Nesting is checked once at the end, and
// one unbalanced tag empties the whole list, so the text is then laid out with its tags visible.
void ParseRichTextTags(const uint16_t* text, int length, TextFormatChanges& out)
{
    out.clear();
    std::string value;
    int i = 0;
    while (i < length)
    {
        // A '<' in the last position has no room for a name; skipping it also keeps the read of
        // text[i + 1] inside the text.
        if (text[i] != '<' || i == length - 1)
        {
            ++i;
            continue;
        }
        const bool closing = text[i + 1] == '/';
        const int namePos = i + 1 + (closing ? 1 : 0);
        int tag = -1;
        int after = 0;
        for (int k = 0; k < kTagCount; ++k)
        {
            if (!MatchName(text, length, namePos, kTagNames[k], after))
                continue;
            const uint16_t next = text[after];
            // The unit after the name decides the match. For "<bold>" the name "b" is found but
            // followed by 'o', so it is rejected and the search goes on. A value is accepted only
            // on opening tags, and a space only after "quad".
            if ((next == '=' && !closing) || next == '>' || (k == kTagQuad && next == ' '))
            {
                tag = k;
                break;
            }
        }
        if (tag < 0)
        {
            ++i;
            continue;
        }

        TextFormatChange change;
        change.startIndex = i;
        // The bare attribute names get the closing bit alone. Nothing opened can pair with that,
        // so a "<width>" in the text makes TagsBalance fail and clears the list.
        change.flags = tag <= kTagQuad ? ((1u << tag) | (closing ? (uint32_t)kFormatClosing : 0u)) : (uint32_t)kFormatClosing;
        int stop = after;
        if (!closing && tag == kTagQuad)
            stop = ReadQuadAttributes(text, length, after, change);
        else if (!closing && text[after] == '=' && (tag == kTagColor || tag == kTagSize || tag == kTagMaterial))
        {
            stop = ReadValue(text, length, after + 1, false, value);
            if (tag == kTagColor)
                change.format.color = ParseTextColor(value.data(), (int)value.size());
            else if (tag == kTagSize)
                change.format.size = StringToInt(value.c_str());
            else
                change.format.material = StringToInt(value.c_str());
        }
        else if (!closing && text[after] == '=')
        {
            // "b=" or "i=": the value is read and not used.
            stop = ReadValue(text, length, after + 1, false, value);
        }
        // A tag left open at the end of the text occupies the rest of it.
        change.length = std::min(stop, length - 1) - i + 1;
        out.push_back(change);
        if (tag == kTagQuad)
        {
            // A quad has no closing tag in the text, so a record of length 0 at the same index
            // closes it at once. It must come right after the opening record, or the quad's format
            // would stay on the stack for the following text.
            TextFormatChange implied;
            implied.startIndex = i;
            implied.length = 0;
            implied.flags = kFormatClosing | kFormatQuad;
            out.push_back(implied);
        }
        i = stop + 1;
    }
    if (!TagsBalance(out))
        out.clear();
}

// The base format sits at the bottom and is never popped, so Top() always has an entry to return.
TextFormatStack::TextFormatStack(const TextFormat& base) : m_Stack(kMemDynamicArray)
{
    m_Stack.push_back(base);
}

// An opening record pushes a full copy of the current format with its own fields changed, so
// closing is a plain pop that restores everything. The kind of a closing record is not compared
// here; the balance check in ParseRichTextTags has already settled that.
void TextFormatStack::Apply(const TextFormatChange& change)
{
    if ((change.flags & kFormatClosing) != 0)
    {
        if (m_Stack.size() > 1)
            m_Stack.pop_back();
        return;
    }
    TextFormat format = Top();
    if ((change.flags & kFormatBold) != 0)
        format.style |= kTextStyleBold;
    if ((change.flags & kFormatItalic) != 0)
        format.style |= kTextStyleItalic;
    if ((change.flags & kFormatColor) != 0)
        format.color = change.format.color;
    if ((change.flags & kFormatSize) != 0)
        format.size = change.format.size;
    if ((change.flags & kFormatMaterial) != 0)
        format.material = change.format.material;
    if ((change.flags & kFormatQuad) != 0)
        format.quad = change.format.quad;
    m_Stack.push_back(format);
}

// Moves the index past tags that touch each other. For "<b><i>x" the records start at 0 and 3,
// each 3 long, so index 0 becomes 3, which reaches the second record, and then 6, the index of
// 'x'. `next` keeps its place between calls, which therefore need rising indices.
int TextFormatStack::ApplyChangesAt(const TextFormatChanges& changes, size_t& next, int index)
{
    while (next < changes.size() && changes[next].startIndex <= index)
    {
        const TextFormatChange& change = changes[next++];
        Apply(change);
        index = std::max(index, change.startIndex + change.length);
    }
    return index;
}

// Anchors count row by row from the top left, so the column is the remainder by 3: 0 is left, 1
// centre, 2 right. Values outside 0 to 8 are treated as left.
int TextAlignmentClassOfAnchor(int anchor)
{
    switch (anchor)
    {
        case 1: case 4: case 7: return 1;
        case 2: case 5: case 8: return 2;
        default: return 0;
    }
}

// Finds the shift from layout space to the anchored box, rounded to whole units. The y axis still
// points down here, hence 1 - pivot.y. For a text 20 high from y = 0 in a 200 by 100 box, anchor 4
// and a pivot of (0.5, 0.5) give x = 100 - 100 = 0 and y = 40 - 50 = -10, which centres it on the
// pivot.
Vector2f TextAnchorOffset(const Rectf& rect, const Rectf& extents, int anchor, Vector2f pivot)
{
    float x = 0.0f;
    float y = 0.0f;
    if (anchor >= 0 && anchor <= 8)
    {
        const int column = anchor % 3;
        const int row = anchor / 3;
        // Lines are already aligned around x = 0 by AlignLine, so only the position of the
        // alignment line within the box is needed, not the width of the text.
        x = column == 1 ? extents.width / 2.0f : (column == 2 ? extents.width : 0.0f);
        if (row == 0)
            y = -rect.y;
        else if (row == 1)
            y = (extents.height - rect.height) / 2.0f - rect.y;
        else
            y = extents.height - (rect.y + rect.height);
    }
    x -= pivot.x * extents.width;
    y -= (1.0f - pivot.y) * extents.height;
    return Vector2f(std::floor(x + 0.5f), std::floor(y + 0.5f));
}

// ---- TextGenerationState -------------------------------------------------------------------------

TextGenerationState::TextGenerationState(const UTF16String& text, TextRendering::FontState& font, ColorRGBA32 color, int size,
    Vector2f limits, bool richText, uint32_t style, float scaleFactor, float lineSpacing, float pixelUnit, float sizeRatio,
    int alignment, int tabSize, bool snap, bool generateOutOfBounds, bool alignByGeometry, dynamic_array<UIVertex>& output)
    : m_Text(text, kMemUTF16String)
    , m_Font(font)
    , m_Size((int)std::floor((size != 0 ? (float)size : (float)FontSizeOf(font)) * sizeRatio + 0.5f))
    , m_Scale(scaleFactor)
    , m_Color(color)
    , m_WidthLimit(limits.x)
    , m_HeightLimit(limits.y)
    , m_RichText(richText)
    , m_Style(style)
    , m_LineSpacing(lineSpacing)
    , m_SizeRatio(sizeRatio)
    , m_Alignment(alignment)
    , m_TabSize(tabSize)
    , m_Snap(snap)
    , m_PixelUnit(pixelUnit)
    , m_GenerateOutOfBounds(generateOutOfBounds)
    , m_AlignByGeometry(alignByGeometry)
    , m_Output(output)
    , m_FormatChanges(kMemDynamicArray)
    , m_FormatStack(TextFormat{m_Style, m_Color, m_Size, 0, Rectf(0.0f, 0.0f, 1.0f, 1.0f)})
    , m_CursorPositions(kMemDynamicArray)
    , m_Widths(kMemDynamicArray)
    , m_Sizes(kMemDynamicArray)
    , m_Lines(kMemDynamicArray)
{
}

// Rounds to the nearest multiple of 1 / m_PixelUnit: with a unit of 2, 1.3 becomes floor(3.1) / 2
// = 1.5. A unit of 0 switches rounding off and avoids the division.
float TextGenerationState::Snap(float v) const
{
    if (!m_Snap || m_PixelUnit == 0.0f)
        return v;
    return std::floor(v * m_PixelUnit + 0.5f) / m_PixelUnit;
}

// Font metrics are given at the font's own size. A line at size 32 in a font of size 16 doubles
// them; sizes above the largest pixel size scale no further, and a size of 0 on either side
// returns the metric unchanged.
float TextGenerationState::ScaleBySize(float value, int size) const
{
    const int fontSize = FontSizeOf(m_Font);
    if (size == 0 || fontSize == 0)
        return value;
    return value * (float)std::min(size, (int)TextRendering::kMaxFontPixelSize) / (float)fontSize;
}

// Must run before Layout: it fills the format changes, loads the characters into the font texture,
// and sizes the per-character arrays that Layout writes by index.
bool TextGenerationState::Prepare()
{
    if (m_RichText)
        ParseRichTextTags(m_Text.text, m_Text.length, m_FormatChanges);
    m_MaterialCount = 1;
    for (TextFormatChange& change : m_FormatChanges)
    {
        // Explicit sizes follow both the scale factor and the best-fit ratio, so tagged text
        // shrinks along with the rest: size 20 at scale 2 and ratio 0.5 stays 20.
        if ((change.flags & kFormatSize) != 0)
            change.format.size = (int)(change.format.size != 0 ? (float)change.format.size * m_Scale * m_SizeRatio : (float)m_Size * m_Scale);
        if ((change.flags & (kFormatMaterial | kFormatQuad)) != 0)
        {
            // The unsigned comparison also catches negative numbers. The index is later used
            // directly on m_Indices, so an invalid one is replaced by 0.
            if ((uint32_t)change.format.material >= (uint32_t)kMaxMaterials)
            {
                WarningStringFormat("Only %d materials are allowed per TextMesh.", (int)kMaxMaterials);
                change.format.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, change.format.material + 1);
        }
    }

    // The font is asked for the characters with the tags' sizes and styles.
    dynamic_array<TextRendering::FontFormatChange> fontChanges(kMemDynamicArray);
    (void)fontChanges.reserve(m_FormatChanges.size());
    for (const TextFormatChange& change : m_FormatChanges)
    {
        TextRendering::FontFormatChange fontChange;
        fontChange.start = change.startIndex;
        fontChange.length = change.length;
        fontChange.flags = change.flags;
        fontChange.size = change.format.size;
        fontChanges.push_back(fontChange);
    }
    const uint32_t previousFlags = SetDisallowedOperationFlags(kDisallowImmediateDestruction);
    // The space is requested separately because the tab width is measured from it even when the
    // text contains none.
    const uint16_t space = ' ';
    // A texture that cannot hold the text leaves what is there usable; the layout goes on with it.
    (void)TextRendering::EnsureCharactersInTexture(m_Font, &space, 1, m_Size, m_Style, nullptr, 0, m_PixelUnit);
    (void)TextRendering::EnsureCharactersInTexture(m_Font, m_Text.text, (size_t)m_Text.length, m_Size, m_Style, fontChanges.data(),
                                                   fontChanges.size(), m_PixelUnit);
    SetDisallowedOperationFlags(previousFlags);

    float spaceAdvance = m_Font.GetCharacterAdvance(' ', m_Size, m_Style, nullptr, m_PixelUnit);
    if (spaceAdvance == 0.0f)
        spaceAdvance = 4.0f;
    // The width is cut to a whole number: a tab size of 4 with an advance of 5.3 gives 21. A
    // missing advance falls back to 4 above.
    m_TabWidth = (float)(int)((float)m_TabSize * spaceAdvance);

    // Start values that the first finished line replaces through min and max. If no line finishes,
    // m_MinY stays above m_MaxY, and GetBounds recognises that as empty.
    m_MinY = kNoLimit;
    m_MaxY = 0.0f;
    m_PreviousDescent = 0.0f;
    m_PenX = m_PenY = m_PenZ = 0.0f;

    // One quad is held back for the newline that Layout adds after the text: 44 vertices leave
    // room for 10 characters.
    const int outputRoom = ((int)m_Output.size() - 4) / 4;
    m_CharacterLimit = std::max(0, std::min(m_Text.length, outputRoom));
    if ((int64_t)m_CharacterLimit * 4 + 4 > (int64_t)kMaxVertices)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_CharacterLimit = kMaxCharacters;
    }
    // One entry more than there are characters, again for the added newline.
    m_CursorPositions.resize_initialized((size_t)m_CharacterLimit + 1, Vector2f(0.0f, 0.0f));
    m_Widths.resize_initialized((size_t)m_CharacterLimit + 1, 0.0f);
    m_Sizes.resize_initialized((size_t)m_CharacterLimit + 1, 0.0f);
    m_VertexWrite = 0;
    m_Ok = true;
    return true;
}

// Gives an invisible character its four vertices, all at one point and without indices. Character
// k must own vertices 4k to 4k + 3, as MoveCharacters, AlignLine and FinishLine compute positions
// from that.
void TextGenerationState::WriteDegenerateQuad(float x, float y)
{
    UIVertex* v = &m_Output[(size_t)m_VertexWrite];
    for (int k = 0; k < 4; ++k)
        v[k].position = Vector3f(x, y, m_PenZ);
    m_VertexWrite += 4;
}

// Draws the quad in the slot of the tag's first character; the other characters of the tag get
// degenerate quads from ApplyFormatChanges. The height is the current text size, and the width
// follows the proportions of the attributes: size 20 with width=2 and height=1 gives 40 by 20.
bool TextGenerationState::DrawQuadTag(const TextFormatChange& change)
{
    const TextFormat& top = m_FormatStack.Top();
    float h = Snap((float)top.size);
    if (h == 0.0f)
    {
        const int fontSize = FontSizeOf(m_Font);
        h = Snap(fontSize != 0 ? (float)fontSize : m_Font.m_Ascent);
    }
    // A quad of no height has no shape to keep; it is drawn without width.
    const float w = change.format.quad.height != 0.0f ? Snap(h * change.format.quad.width / change.format.quad.height) : 0.0f;
    const Rectf& q = change.format.quad;
    const int i = m_Index;
    UIVertex* v = &m_Output[(size_t)m_VertexWrite];
    v[0].position = Vector3f(m_PenX, m_PenY - h, m_PenZ);
    v[1].position = Vector3f(m_PenX + w, m_PenY - h, m_PenZ);
    v[2].position = Vector3f(m_PenX + w, m_PenY, m_PenZ);
    v[3].position = Vector3f(m_PenX, m_PenY, m_PenZ);
    v[0].uv0 = Vector2f(q.x, q.y + q.height);
    v[1].uv0 = Vector2f(q.x + q.width, q.y + q.height);
    v[2].uv0 = Vector2f(q.x + q.width, q.y);
    v[3].uv0 = Vector2f(q.x, q.y);
    for (int k = 0; k < 4; ++k)
        v[k].color = top.color;
    const uint16_t base = (uint16_t)m_VertexWrite;
    dynamic_array<uint16_t>& indices = m_Indices[top.material];
    const uint16_t quadIndices[6] = {(uint16_t)(base + 1), (uint16_t)(base + 2), base, (uint16_t)(base + 2), (uint16_t)(base + 3), base};
    indices.insert(indices.end(), quadIndices, quadIndices + 6);
    m_VertexWrite += 4;

    m_CursorPositions[(size_t)i] = Vector2f(m_PenX, m_PenY);
    m_Widths[(size_t)i] = w;
    m_Sizes[(size_t)i] = h;
    // The first visible item after a run of spaces or tabs becomes the place where the line may be
    // broken. LayoutGlyph does the same.
    if (m_SpaceCount != 0)
    {
        m_SpaceCount = 0;
        m_BreakIndex = i;
        m_PenXAtBreak = m_PenX;
    }
    // The quad is written before this test because Wrap moves everything up to and including
    // m_Index. A limit of 0 or less means no wrapping.
    if (m_WidthLimit > 0.0f && m_WidthLimit < m_PenX + w && !Wrap())
        return false;
    m_WidthSinceBreak += w;
    m_PenX += w;
    m_LineWidth += w;
    m_PreviousChar = 0;
    ++m_Index;
    return true;
}

// Consumes the records that start at or before the current character, together with the characters
// the tags occupy. Adjacent tags are handled in one call, since m_Index then stands on the next
// one. It returns false only when a quad's wrap ran out of height.
bool TextGenerationState::ApplyFormatChanges()
{
    while (m_NextFormatChange < m_FormatChanges.size())
    {
        const TextFormatChange& change = m_FormatChanges[m_NextFormatChange];
        // Tags beyond a cut text are never reached.
        if (change.startIndex > m_Index || change.startIndex >= m_CharacterLimit)
            break;
        ++m_NextFormatChange;
        m_FormatStack.Apply(change);
        const bool opening = (change.flags & kFormatClosing) == 0;
        if (opening && (change.flags & kFormatQuad) != 0 && m_Index < m_CharacterLimit && !DrawQuadTag(change))
            return false;
        // The end is capped so that a tag reaching beyond a cut text does not write past the
        // arrays.
        const int end = std::min(change.startIndex + change.length, m_CharacterLimit);
        while (m_Index < end)
        {
            m_CursorPositions[(size_t)m_Index] = Vector2f(m_PenX, m_PenY);
            m_Widths[(size_t)m_Index] = 0.0f;
            m_Sizes[(size_t)m_Index] = 0.0f;
            WriteDegenerateQuad(m_PenX, m_PenY);
            ++m_Index;
        }
    }
    // FinishLine takes the line height from these sizes, so the entry is set before the character
    // is laid out. At the end of the text this is the slot of the added newline.
    m_Sizes[(size_t)m_Index] = (float)m_FormatStack.Top().size;
    return true;
}

// Writes the quad at the pen, then wraps if the advance does not fit, and only then moves the pen.
// Wrap shifts the new quad along with its word, so the advance is added to a pen that is already
// on the right line.
bool TextGenerationState::LayoutGlyph(uint16_t c, uint32_t& error)
{
    const TextFormat& top = m_FormatStack.Top();
    const int i = m_Index;
    Rectf vert, uv;
    bool flipped = false;
    m_Font.GetCharacterRenderInfo(c, top.size, top.style, &error, m_PixelUnit, vert, uv, flipped);
    const float a = Snap(m_Font.GetCharacterAdvance(c, top.size, top.style, nullptr, m_PixelUnit));
    m_Widths[(size_t)i] = a;
    // A character without a shape, such as a blank one, still gets a flat quad as wide as its
    // advance, which keeps geometric alignment meaningful.
    if (vert.width == 0.0f)
    {
        vert.width = a;
        vert.height = 0.0f;
    }
    float left = Snap(vert.x);
    float right = Snap(vert.x + vert.width);
    // The font's y points up and layout space points down, hence the negation.
    float topEdge = Snap(-vert.y);
    float bottom = Snap(-(vert.y + vert.height));

    float kerning = 0.0f;
    // A previous character of -1 means there is no pair yet. Kerning is scaled from the font's
    // size to the current one: -2 at size 16 becomes -4 at size 32. It moves the pen before the
    // quad is placed.
    if (!m_Font.m_KerningValues.empty() && m_PreviousChar != -1 && m_Font.FindKerning((uint16_t)m_PreviousChar, c, kerning))
    {
        const int fontSize = FontSizeOf(m_Font);
        if (m_Size != 0 && fontSize != 0)
            kerning *= (float)top.size / (float)fontSize;
        kerning = Snap(kerning);
        m_PenX += kerning;
        m_LineWidth += kerning;
        m_WidthSinceBreak += kerning;
    }

    // Glyphs stored without padding are widened by half a pixel on each side, and their texture
    // area by half a texel on each side, so the edges are not cut off. On a texture 256 wide the
    // area grows by 1/512 left and right.
    if (m_Font.m_CharacterPadding == 0)
    {
        Texture* texture = PPtr<Texture>(m_Font.GetFontTexture()).Resolve();
        if (texture != nullptr && texture->GetDataWidth() > 0 && texture->GetDataHeight() > 0)
        {
            const float half = m_PixelUnit != 0.0f ? 0.5f / m_PixelUnit : 0.5f;
            left -= half;
            topEdge -= half;
            right += half;
            bottom += half;
            // copysign makes the growth follow the direction of the area, so one with a negative
            // width or height also gets larger instead of smaller.
            const float tu = std::copysign(1.0f / (float)texture->GetDataWidth(), uv.width);
            const float tv = std::copysign(1.0f / (float)texture->GetDataHeight(), uv.height);
            uv.x -= tu * 0.5f;
            uv.width += tu;
            uv.y -= tv * 0.5f;
            uv.height += tv;
        }
    }

    UIVertex* v = &m_Output[(size_t)m_VertexWrite];
    v[0].position = Vector3f(m_PenX + left, m_PenY + topEdge, m_PenZ);
    v[1].position = Vector3f(m_PenX + right, m_PenY + topEdge, m_PenZ);
    v[2].position = Vector3f(m_PenX + right, m_PenY + bottom, m_PenZ);
    v[3].position = Vector3f(m_PenX + left, m_PenY + bottom, m_PenZ);
    v[0].uv0 = Vector2f(uv.x, uv.y + uv.height);
    v[1].uv0 = Vector2f(uv.x + uv.width, uv.y + uv.height);
    v[2].uv0 = Vector2f(uv.x + uv.width, uv.y);
    v[3].uv0 = Vector2f(uv.x, uv.y);
    // Exchanging two opposite corners mirrors the glyph across the other diagonal, which undoes
    // its turned placement in the texture.
    if (flipped)
        std::swap(v[0].uv0, v[2].uv0);
    for (int k = 0; k < 4; ++k)
        v[k].color = top.color;
    const uint16_t base = (uint16_t)m_VertexWrite;
    const uint16_t quadIndices[6] = {(uint16_t)(base + 1), (uint16_t)(base + 2), base, (uint16_t)(base + 2), (uint16_t)(base + 3), base};
    dynamic_array<uint16_t>& indices = m_Indices[top.material];
    indices.insert(indices.end(), quadIndices, quadIndices + 6);
    m_VertexWrite += 4;

    if (m_SpaceCount != 0)
    {
        m_SpaceCount = 0;
        m_BreakIndex = i;
        m_PenXAtBreak = m_PenX;
    }
    if (m_WidthLimit > 0.0f && m_WidthLimit < m_PenX + a && !Wrap())
        return false;
    m_WidthSinceBreak += a;
    m_PenX += a;
    m_LineWidth += a;
    m_PreviousChar = c;
    return true;
}

// A space does not test the width limit, so spaces may run past the edge and the next visible
// character causes the wrap.
void TextGenerationState::LayoutSpace()
{
    const TextFormat& top = m_FormatStack.Top();
    const float a = Snap(m_Font.GetCharacterAdvance(' ', top.size, top.style, nullptr, m_PixelUnit));
    UIVertex* v = &m_Output[(size_t)m_VertexWrite];
    v[0].position = v[3].position = Vector3f(m_PenX, m_PenY, m_PenZ);
    v[1].position = v[2].position = Vector3f(m_PenX + a, m_PenY, m_PenZ);
    m_VertexWrite += 4;
    m_Widths[(size_t)m_Index] = a;
    // Remembers the last character before the run, so that trailing spaces do not push a wrapped
    // line off centre. The run's later spaces leave the mark alone.
    if (m_SpaceCount++ == 0)
        m_LineEnd = m_Index - 1;
    m_LineWidth += a;
    m_WidthSinceBreak = 0.0f;
    m_PenX += a;
}

bool TextGenerationState::LayoutTab()
{
    if (m_SpaceCount++ == 0)
        m_LineEnd = m_Index;
    // A tab width of 0 (a tab size of 0) has no stops: the tab then does not move the pen.
    const float stop = m_TabWidth > 0.0f ? m_TabWidth * (std::floor(m_PenX / m_TabWidth) + 1.0f) : m_PenX;
    const float x = Snap(stop);
    m_Widths[(size_t)m_Index] = x - m_PenX;
    m_PenX = m_LineWidth = x;
    WriteDegenerateQuad(m_PenX, m_PenY);
    m_WidthSinceBreak = 0.0f;
    if (m_WidthLimit > 0.0f && m_WidthLimit < stop)
        return Wrap();
    return true;
}

// The newline's own quad and width are written first, because aligning and finishing move it with
// its line. On an empty line AlignLine does nothing, but FinishLine still finds the newline's
// size, so the line keeps its height.
bool TextGenerationState::LayoutNewline()
{
    const int i = m_Index;
    WriteDegenerateQuad(m_PenX, m_PenY);
    m_Widths[(size_t)i] = 0.0f;
    AlignLine(m_LineStart, i - 1, i);
    m_MaxLineWidth = std::max(m_MaxLineWidth, m_LineWidth);
    float advance = 0.0f;
    if (!FinishLine(m_LineStart, i + 1, advance))
        return false;
    m_PenX = m_LineWidth = 0.0f;
    m_SpaceCount = 0;
    m_LineEnd = m_BreakIndex = m_LineStart = i + 1;
    return true;
}

// Ends the line at the last break point and carries the characters after it to the next one. With
// a break at x = 60, the pen at 95, a limit of 100 and a glyph 10 wide, 105 is too much: the
// carried part moves left by 60 and the pen continues at 35.
bool TextGenerationState::Wrap()
{
    const int i = m_Index;
    // No break point on this line means that a single word is too long. It is split before the
    // current character, and m_Ok becomes false so that best fit tries a smaller size.
    if (m_BreakIndex == m_LineStart)
    {
        m_BreakIndex = i;
        m_WidthSinceBreak = 0.0f;
        m_PenXAtBreak = m_PenX;
        m_LineEnd = i - 1;
        m_Ok = false;
    }
    AlignLine(m_LineStart, m_LineEnd, m_BreakIndex - 1);
    m_MaxLineWidth = std::max(m_MaxLineWidth, m_PenXAtBreak);
    float d = 0.0f;
    if (!FinishLine(m_LineStart, m_BreakIndex, d))
        return false;
    // The carried characters were placed at the old pen height, so they need the same downward
    // step d that FinishLine added to the pen. The range includes i, whose quad is already
    // written.
    MoveCharacters(m_BreakIndex, i, -m_PenXAtBreak, d);
    m_PenX -= m_PenXAtBreak;
    m_LineWidth = m_WidthSinceBreak;
    // Updated only after FinishLine, which records m_LineStart as the start of the line just
    // ended.
    m_LineStart = m_BreakIndex;
    m_PenXAtBreak = 0.0f;
    m_LineEnd = m_BreakIndex;
    return true;
}

// Both ends are included, and a range with `to` below `from` moves nothing. Cursor positions move
// with the vertices so that the two keep matching.
void TextGenerationState::MoveCharacters(int from, int to, float dx, float dy)
{
    for (int k = from; k <= to; ++k)
    {
        UIVertex* v = &m_Output[(size_t)k * 4];
        for (int c = 0; c < 4; ++c)
        {
            v[c].position.x += dx;
            v[c].position.y += dy;
        }
        m_CursorPositions[(size_t)k] += Vector2f(dx, dy);
    }
}

// Completes characters a to b - 1. Until now they stood at the previous baseline, because the step
// down depends on the largest size in the line, which is known only at its end.
bool TextGenerationState::FinishLine(int a, int b, float& d)
{
    int m = 0;
    for (int k = a; k < b; ++k)
        m = std::max(m, (int)m_Sizes[(size_t)k]);
    const float A = Snap(ScaleBySize(m_Font.m_Ascent, m));
    const float D = Snap(ScaleBySize(m_Font.m_Descent, m));
    const float L = Snap(ScaleBySize(FontLineSpacingOf(m_Font), m));
    const float leading = L - (A - D);

    // The descent is negative. With A = 15, D = -5 and L = 24 the leading is 4: the first line
    // steps down 15, and a second equal line steps 4 + 15 + 5 = 24. Line spacing multiplies only
    // the later steps, so the first line stays at the top.
    d = m_Lines.empty() ? A : m_LineSpacing * (leading + A - m_PreviousDescent);
    d = Snap(d);
    MoveCharacters(a, b - 1, 0.0f, d);
    m_PenY += d;

    // The limit is tested against the bottom of the line, before bounds and line record are
    // updated, so a line that is cut adds to neither. When out-of-bounds text is wanted the line
    // stays, and only m_Ok reports the overflow.
    if (m_PenY - D > m_HeightLimit)
    {
        m_Ok = false;
        if (!m_GenerateOutOfBounds)
        {
            CutBackTo(a);
            return false;
        }
    }

    if (!m_AlignByGeometry)
    {
        m_MinY = std::min(m_MinY, m_PenY - A - (m_Font.m_UseLegacyBoundsCalculation ? leading : 0.0f));
        m_MaxY = std::max(m_MaxY, m_PenY - D);
    }
    else
    {
        // The vertices already have their final height here, so their y values can be taken as
        // they are.
        for (int k = a * 4; k < b * 4; ++k)
        {
            m_MinY = std::min(m_MinY, m_Output[(size_t)k].position.y);
            m_MaxY = std::max(m_MaxY, m_Output[(size_t)k].position.y);
        }
    }
    m_PreviousDescent = D;

    UILineInfo line;
    line.startCharIdx = m_LineStart;
    line.height = (int)ScaleBySize(FontLineSpacingOf(m_Font), m);
    line.topY = m_PenY - A;
    line.leading = leading;
    m_Lines.push_back(line);
    return true;
}

void TextGenerationState::CutBackTo(int a)
{
    // Keeps the quads of characters 0 to a and the per-character records of the lines before a.
    m_VertexWrite -= (m_Index - a) * 4;
    m_CursorPositions.resize_uninitialized((size_t)a);
    m_Widths.resize_uninitialized((size_t)a);
    m_Sizes.resize_uninitialized((size_t)a);
}

// Moves characters a to b so that the line's left edge, centre or right edge lies at x = 0. Only a
// to e are measured, which lets a wrapped line leave out its trailing spaces and still move them.
// Edges at 0 and 80 give a shift of -40 when centred and -80 when right-aligned.
void TextGenerationState::AlignLine(int a, int e, int b)
{
    if (e < a)
        return;
    const float left = m_AlignByGeometry ? m_Output[(size_t)a * 4].position.x : m_CursorPositions[(size_t)a].x;
    const float right = m_AlignByGeometry ? m_Output[(size_t)e * 4 + 1].position.x : m_CursorPositions[(size_t)e].x + m_Widths[(size_t)e];
    float dx = 0.0f;
    if (m_Alignment == 2)
        dx = -Snap(right);
    else if (m_Alignment == 1)
        dx = -Snap((left + right) / 2.0f);
    else
        dx = -Snap(left);
    MoveCharacters(a, b, dx, 0.0f);
}

// Returns true only if the text fitted without splitting a word or passing the height limit. A
// false result does not mean that nothing was laid out; Populate may still use it.
bool TextGenerationState::Layout(uint32_t& error)
{
    m_Index = 0;
    while (m_Index <= m_CharacterLimit)
    {
        if (!ApplyFormatChanges())
            return false;
        if (m_Index > m_CharacterLimit)
            break;
        const int i = m_Index;
        // The extra round at m_CharacterLimit acts as a newline, so the last line is aligned and
        // finished like the others. Five characters take indices 0 to 4, and the newline index 5.
        const uint16_t c = i < m_CharacterLimit ? m_Text.text[i] : (uint16_t)'\n';
        const TextFormat& top = m_FormatStack.Top();
        const float ascent = Snap(ScaleBySize(m_Font.m_Ascent, std::min(top.size, (int)TextRendering::kMaxFontPixelSize)));
        // The cursor position is the top of the character, one ascent above the baseline. It is
        // set before the layout call so that a wrap moves it too.
        m_CursorPositions[(size_t)i] = Vector2f(m_PenX, m_PenY - ascent);
        switch (c)
        {
            case '\t':
                if (!LayoutTab())
                    return false;
                break;
            case ' ':
                LayoutSpace();
                break;
            case '\n':
                if (!LayoutNewline())
                {
                    m_Ok = false;
                    if (!m_GenerateOutOfBounds)
                        return false;
                }
                break;
            default:
                if (!LayoutGlyph(c, error))
                    return false;
                break;
        }
        ++m_Index;
    }
    return m_Ok;
}

// The rectangle is placed around x = 0 as AlignLine placed the lines: to its left for right
// alignment, on both sides for centre, to its right otherwise.
Rectf TextGenerationState::GetBounds() const
{
    float minY = Snap(m_MinY);
    float maxY = Snap(m_MaxY);
    // No finished line (the first one was cut by the height limit): an empty rectangle.
    if (minY > maxY)
        minY = maxY = 0.0f;
    const float height = maxY - minY;
    const float w = m_MaxLineWidth;
    if (m_Alignment == 2)
        return Rectf(-Snap(w), minY, Snap(w), height);
    if (m_Alignment == 1)
        return Rectf(-Snap(w / 2.0f), minY, Snap(w), height);
    return Rectf(0.0f, minY, Snap(w), height);
}

// ---- NativeTextGenerator -------------------------------------------------------------------------

void NativeTextGenerator::Populate(const UTF16String& text, TextRendering::Font* font, ColorRGBA32 color, int fontSize, uint32_t fontStyle,
    bool richText, bool bestFit, float scaleFactor, float lineSpacing, int minSize, int maxSize, int verticalOverflow,
    int horizontalOverflow, bool updateBounds, int anchor, Vector2f extents, Vector2f pivot, bool generateOutOfBounds,
    bool alignByGeometry, uint32_t& error)
{
    error = 0;
    // Cleared first, so that with a null font the flag tells callers that the arrays still hold
    // the results of an earlier call.
    hasGenerated = false;
    if (font == nullptr)
    {
        error = kErrorNoFont;
        return;
    }
    TextRendering::FontState& state = font->GetState();
    const int alignment = TextAlignmentClassOfAnchor(anchor);
    // The small margin keeps a text exactly as wide as its box from wrapping through rounding. It
    // also makes an extent of 0 a real limit, since the wrap tests ignore a width limit of 0.
    Vector2f limits(extents.x * scaleFactor + 0.0001f, extents.y * scaleFactor + 0.0001f);
    if (verticalOverflow == 1)
        limits.y = kNoLimit;
    if (horizontalOverflow == 1)
        limits.x = kNoLimit;
    // With both directions free to overflow there is no box to fit, so the search is left out.
    const bool useBestFit = bestFit && (verticalOverflow != 1 || horizontalOverflow != 1);
    if (fontSize == 0)
        fontSize = state.IsDynamic() ? font->GetFontSize() : 0;

    const int kMax = TextRendering::kMaxFontPixelSize;
    const int s = std::min(kMax, (int)std::floor((float)fontSize * scaleFactor));
    int lo = std::min(kMax, (int)std::floor((float)minSize * scaleFactor));
    // Taking the larger of the two sizes keeps the range from turning around when maxSize is below
    // minSize.
    int hi = std::min(kMax, (int)std::floor((float)std::max(minSize, maxSize) * scaleFactor));
    const int c0 = useBestFit ? std::max(lo, std::min(s, hi)) : s;
    int candidate = c0;

    const size_t vertexRoom = (size_t)std::max(text.length, 0) * 4 + 4;
    // A binary search for the largest size that fits. From lo = 10, hi = 40 and a first candidate
    // of 14, success gives lo = 14 and tries 27; failure there gives hi = 26 and tries 20. Once lo
    // reaches hi, one more pass at that size produces the output, whether it fits or not.
    for (;;)
    {
        vertices.resize_initialized(vertexRoom, UIVertex());
        // The base size stays at c0 and the ratio carries the candidate, so m_Size comes out as
        // the candidate and tag sizes scale with it. The vertex array is refilled before each pass
        // because the layout writes straight into it.
        TextGenerationState layout(text, state, color, c0, limits, richText, fontStyle, scaleFactor, lineSpacing, 1.0f,
                                   c0 != 0 ? (float)candidate / (float)c0 : 1.0f, alignment, 4, true, generateOutOfBounds, alignByGeometry,
                                   vertices);
        (void)layout.Prepare();
        const bool ok = layout.Layout(error);
        if (useBestFit && lo < hi)
        {
            if (!ok)
                hi = candidate - 1;
            else
                lo = candidate;
            // Rounding up guarantees progress: for lo = 10 and hi = 11 it tries 11, where rounding
            // down would repeat 10 forever. If the minimum of 10 itself fails, hi becomes 9 and
            // the candidate is (10 + 9 + 1) / 2 = 10 again, so the minimum is used.
            candidate = (lo + hi + 1) / 2;
            continue;
        }

        fontSizeUsed = candidate;
        const Rectf rect = layout.GetBounds();
        // A direction that may overflow reports the laid-out size when updateBounds is set;
        // otherwise the scaled box is kept.
        rectExtents = Vector2f(horizontalOverflow == 1 && updateBounds ? rect.width : extents.x * scaleFactor + 0.0001f,
                               verticalOverflow == 1 && updateBounds ? rect.height : extents.y * scaleFactor + 0.0001f);
        const Vector2f offset = TextAnchorOffset(rect, Rectf(0.0f, 0.0f, rectExtents.x, rectExtents.y), anchor, pivot);
        const int written = layout.GetVertexCount();
        for (int k = 0; k < written; ++k)
        {
            Vector3f& p = vertices[(size_t)k].position;
            p.x += offset.x;
            // The offset is applied in layout space and the sign is changed afterwards, turning y
            // down into y up: y = 12 with an offset of -20 becomes 8. Cursor positions and line
            // tops below are converted the same way.
            p.y = -(p.y + offset.y);
        }
        const dynamic_array<Vector2f>& cursors = layout.GetCursorPositions();
        const dynamic_array<float>& widths = layout.GetCharacterWidths();
        // Sized from the layout and not from the text: a complete pass has one more entry than
        // characters, for the added newline, and a cut one has fewer.
        characters.resize_uninitialized(cursors.size());
        for (size_t k = 0; k < cursors.size(); ++k)
        {
            characters[k].cursorPos = Vector2f(cursors[k].x + offset.x, -(cursors[k].y + offset.y));
            characters[k].charWidth = widths[k];
        }
        const dynamic_array<UILineInfo>& laidOutLines = layout.GetLines();
        lines.resize_uninitialized(laidOutLines.size());
        for (size_t k = 0; k < laidOutLines.size(); ++k)
        {
            lines[k] = laidOutLines[k];
            lines[k].topY = -(laidOutLines[k].topY + offset.y);
        }
        vertexCount = written;
        vertices.resize_uninitialized((size_t)written);
        hasGenerated = true;
        return;
    }
}
