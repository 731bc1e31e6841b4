/*
 * Finds or builds laid-out strings as meshes and answers cursor questions about them. A lookup
 * first brings its settings to a common form, then scans the cache in order; on a miss it makes a
 * generator, whose layout yields the rectangle, the mesh and the cursor positions. These are
 * relative to the text's own origin, so one generator serves different rectangles, and the anchor
 * offset is added when a position is asked for. Fonts are held by instance id and resolved again
 * at each use, because a font may be unloaded while text made with it is cached. Generators belong
 * to the cache and are deleted by the collection, by clearing or at clean-up, which makes a
 * returned pointer short-lived.
 */
#include "Modules/TextRendering/TextMeshGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/FontEngine.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // The cache: generators in the order they were made; no index.
    std::vector<TextMeshGenerator*>* s_Generators = nullptr;
    // The answer of a lookup that has no font to lay out with: no mesh, one cursor at (0, 0).
    TextMeshGenerator* s_EmptyGenerator = nullptr;
    // The built-in font's instance id once found.
    int32_t s_DefaultFontID = 0;

    StaticVertexFormat s_TextMeshVertexFormat;

    // Position, colour and uv0.
    constexpr uint32_t kTextMeshChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    constexpr int kMaxTextVertices = 65532;

    void InitializeTextMeshGeneratorCache(void*)
    {
        if (s_Generators == nullptr)
            s_Generators = new std::vector<TextMeshGenerator*>();
        // The flag is not reset by the clean-up, so a second initialisation makes a new list but
        // does not register the same format record again.
        static bool s_FormatRegistered = false;  // records register once for the process
        if (!s_FormatRegistered)
            RegisterStaticVertexFormat(s_TextMeshVertexFormat, kTextMeshChannels);
        s_FormatRegistered = true;
    }

    // The order matters: clearing reads the list and deletes the generators it points to, which
    // deleting the vector alone would leave behind. The empty generator is not in the list and is
    // deleted separately.
    void CleanupTextMeshGeneratorCache(void*)
    {
        ClearTextMeshGeneratorCache();
        delete s_Generators;
        s_Generators = nullptr;
        delete s_EmptyGenerator;
        s_EmptyGenerator = nullptr;
        s_DefaultFontID = 0;
    }

    RegisterRuntimeInitializeAndCleanup s_TextMeshGeneratorCacheRegistration(&InitializeTextMeshGeneratorCache, &CleanupTextMeshGeneratorCache);

    // Makes the list on demand, so that a lookup works even when it comes before the
    // initialisation callback.
    std::vector<TextMeshGenerator*>& Generators()
    {
        if (s_Generators == nullptr)
            s_Generators = new std::vector<TextMeshGenerator*>();
        return *s_Generators;
    }

    TextRendering::Font* ResolveFont(int32_t instanceID)
    {
        return instanceID != 0 ? PPtr<TextRendering::Font>(instanceID).Resolve() : nullptr;
    }

    // Lengths are compared first, so the byte comparison runs on equal lengths and is skipped for
    // empty texts, whose pointers need not be valid. Lengths count 16-bit units, hence the
    // multiplication.
    bool SameText(const UTF16String& a, const UTF16String& b)
    {
        return a.length == b.length && (a.length == 0 || std::memcmp(a.text, b.text, (size_t)a.length * sizeof(uint16_t)) == 0);
    }

    // The pen origin of a text of height `textHeight` with the anchor inside the rectangle.
    Vector2f AnchorOrigin(const Rectf& r, int anchor, float textHeight)
    {
        // Anchors run row by row: anchor % 3 is the column (left, middle, right) and anchor / 3
        // the row (top, middle, bottom). For a rectangle (0, 0, 100, 40) and a text height of 10,
        // anchor 4 gives (50, 15) and anchor 8 gives (100, 30). The text's width is not
        // subtracted. An anchor outside 0..8 ignores the rectangle.
        switch (anchor)
        {
            case 0: return Vector2f(r.x, r.y);
            case 1: return Vector2f(r.x + r.width / 2.0f, r.y);
            case 2: return Vector2f(r.x + r.width, r.y);
            case 3: return Vector2f(r.x, r.y + (r.height - textHeight) / 2.0f);
            case 4: return Vector2f(r.x + r.width / 2.0f, r.y + (r.height - textHeight) / 2.0f);
            case 5: return Vector2f(r.x + r.width, r.y + (r.height - textHeight) / 2.0f);
            case 6: return Vector2f(r.x, r.y + r.height - textHeight);
            case 7: return Vector2f((r.x + (r.x + r.width)) / 2.0f, r.y + r.height - textHeight);
            case 8: return Vector2f(r.x + r.width, r.y + r.height - textHeight);
            default: return Vector2f(0.0f, 0.0f);
        }
    }

    void DestroyGenerator(TextMeshGenerator* generator)
    {
        delete generator;
    }
}

TextMeshGenerator::TextMeshGenerator(const UTF16String& text, int32_t font, int anchor, int alignment, bool richText, bool pixelCorrect,
    ColorRGBA32 color, int fontSize, float extentWidth, float tabSize, float lineSpacing, float scale, int style, int keepAliveFrames)
    : m_Font(font)
    , m_Rect(0.0f, 0.0f, 0.0f, 0.0f)
    , m_Anchor(anchor)
    , m_PixelCorrect(pixelCorrect)
    , m_ExtentWidth(extentWidth)
    , m_Alignment(alignment)
    , m_LineSpacing(lineSpacing)
    , m_TabSize(tabSize)
    , m_RichText(richText)
    , m_FontSize(fontSize)
    , m_Scale(scale)
    , m_Style(style)
    , m_Color(color)
    , m_Text(text, kMemUTF16String)
    , m_CursorPositions(kMemDynamicArray)
    , m_KeepAliveFrames(keepAliveFrames)
{
}

// The generator owns its mesh; the pointer is still null when the font could not be resolved and
// nothing was filled.
TextMeshGenerator::~TextMeshGenerator()
{
    if (m_Mesh != nullptr)
        DeleteEngineObject(m_Mesh);
    m_Mesh = nullptr;
}

// Floats are compared exactly, so extent widths of 100 and 100.5 are two cache entries. The text
// comes last because it is the costliest comparison. A new setting that affects the layout must be
// added here too, or a lookup would return a mesh made with another value.
bool TextMeshGenerator::Matches(const UTF16String& text, int32_t font, int anchor, int alignment, bool richText, bool pixelCorrect,
    ColorRGBA32 color, int fontSize, float extentWidth, float tabSize, float lineSpacing, float scale, int style) const
{
    if (m_Font != font)
        return false;
    if (anchor != 9 && (m_Anchor != anchor || m_Alignment != alignment))
        return false;
    if (m_ExtentWidth != extentWidth || m_TabSize != tabSize || m_LineSpacing != lineSpacing)
        return false;
    if (m_FontSize != fontSize || m_Scale != scale || m_Style != style || m_RichText != richText || m_PixelCorrect != pixelCorrect)
        return false;
    if (m_Color != color)
        return false;
    return SameText(m_Text, text);
}

// Runs the layout with the stored settings and passes its result to FillTextMesh. The height limit
// is FLT_MAX, so only the width constrains the text.
void TextMeshGenerator::Generate()
{
    TextRendering::Font* font = ResolveFont(m_Font);
    if (font == nullptr)
    {
        // The font went away: nothing to draw, one cursor at the origin.
        m_Rect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        // The assignment after the resize covers a list that already had an element, whose old
        // value a resize would keep.
        m_CursorPositions.resize_initialized(1, Vector2f(0.0f, 0.0f));
        m_CursorPositions[0] = Vector2f(0.0f, 0.0f);
        return;
    }
    dynamic_array<UIVertex> vertices(kMemDynamicArray);
    // Room for four vertices per character and one spare quad: a text of length 3 gets 16.
    vertices.resize_initialized((size_t)std::max(m_Text.length, 0) * 4 + 4, UIVertex());
    TextGenerationState layout(m_Text, font->GetState(), m_Color, m_FontSize, Vector2f(m_ExtentWidth, FLT_MAX), m_RichText, (uint32_t)m_Style,
                               1.0f, m_LineSpacing, m_Scale, 1.0f, m_Alignment, (int)m_TabSize, m_PixelCorrect, false, false, vertices);
    (void)layout.Prepare();
    (void)layout.GetIndices(0).reserve((size_t)layout.GetCharacterLimit() * 6 + 6);
    uint32_t error = 0;
    (void)layout.Layout(error);
    // The rectangle must be set before the fill, which takes the mesh's bounds from it.
    m_Rect = layout.GetBounds();
    FillTextMesh(layout, *this);
}

Vector2f TextMeshGenerator::GetRectOffset(const Rectf& rect) const
{
    Vector2f origin = AnchorOrigin(rect, m_Anchor, m_Rect.height);
    if (m_PixelCorrect)
    {
        // Rounds to the nearest whole pixel with halves going up: 10.5 becomes 11 and -0.5 becomes
        // 0.
        origin.x = std::floor(origin.x + 0.5f);
        origin.y = std::floor(origin.y + 0.5f);
    }
    return origin;
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int index) const
{
    // An index equal to the text length is allowed and means the position after the last
    // character.
    int i = index < 0 ? 0 : std::min(index, m_Text.length);
    // The test becomes true at i = 16,383, where 4 * 16,383 + 4 = 65,536 passes the range of
    // 16-bit vertex indices. The 64-bit product keeps a very long text from overflowing.
    if (4 * (int64_t)i + 4 >= 65536)
        i = TextGenerationState::kMaxCharacters;
    // A layout cut by the length limit (or no layout) has fewer positions than the text.
    if (m_CursorPositions.empty())
        return GetRectOffset(rect);
    i = std::min(i, (int)m_CursorPositions.size() - 1);
    return m_CursorPositions[(size_t)i] + GetRectOffset(rect);
}

// Binary search over the cursor positions, which must be ordered line by line and left to right,
// with y growing downwards. A position is on the point's line when its y is above py - lineHeight
// and not above py. With positions at x = 0, 10 and 20 on line y = 0, a line height of 12 and the
// point (12, 5), the search starts at index 1; the midpoints to its neighbours are 5 and 15, and
// 12 lies between them, so the answer is 1.
int TextMeshGenerator::GetCursorIndexAtPosition(const Rectf& rect, Vector2f point) const
{
    const int n = (int)m_CursorPositions.size();
    if (n == 0)
        return 0;
    const Vector2f local = point - GetRectOffset(rect);
    const float px = local.x;
    const float py = local.y;

    float lineHeight = 0.0f;
    if (TextRendering::Font* font = ResolveFont(m_Font))
    {
        // The font's line spacing holds for its own size and is scaled to the requested one: 20 at
        // font size 16 becomes 40 at size 32. A requested size of 0 means the font's own size.
        // Without a font the height stays 0, no position counts as on the line, and the search
        // falls back to the last position not below the point.
        lineHeight = font->GetLineSpacing();
        const int fontSize = font->GetFontSize();
        if (m_FontSize != 0 && fontSize != 0)
            lineHeight *= (float)std::min(m_FontSize, (int)TextRendering::kMaxFontPixelSize) / (float)fontSize;
        if (m_PixelCorrect)
            lineHeight = std::floor(lineHeight + 0.5f);
    }
    const float top = py - lineHeight;

    int lo = 0;
    int hi = n - 1;
    for (;;)
    {
        const int mid = (lo + hi) >> 1;
        const Vector2f p = m_CursorPositions[(size_t)mid];
        if (p.y <= top)
        {
            lo = mid + 1;
            if (mid >= hi)
                break;
            continue;
        }
        if (p.y > py)
        {
            hi = mid - 1;
            if (lo >= mid)
                break;
            continue;
        }
        const Vector2f right = m_CursorPositions[(size_t)std::min(mid + 1, n - 1)];
        // When the next position is on another line, a far-off x stands in for it, so a point to
        // the right of the line's end still picks the line's last position: for p.x = 40 the
        // midpoint is 5020. The left side does the same with -10000.
        const float rightX = right.y == p.y ? right.x : 10000.0f;
        if ((p.x + rightX) / 2.0f < px)
        {
            lo = mid + 1;
            if (mid >= hi)
                break;
            continue;
        }
        const Vector2f left = m_CursorPositions[(size_t)(mid > 0 ? mid - 1 : 0)];
        const float leftX = left.y == p.y ? left.x : -10000.0f;
        if ((p.x + leftX) / 2.0f <= px)
            return mid;
        hi = mid - 1;
        if (lo >= mid)
            break;
    }
    // For a point past the last position or below all lines, hi is still the last index; for one
    // above all lines it has dropped to -1, which becomes 0.
    return hi < 0 ? 0 : hi;
}

TextRendering::Font* GetRememberedDefaultFont()
{
    // By id: the font may be unloaded while remembered; asked again while the built-in resources have
    // none (yet).
    TextRendering::Font* font = ResolveFont(s_DefaultFontID);
    if (font == nullptr)
    {
        font = TextRendering::GetDefaultFont();
        s_DefaultFontID = font != nullptr ? font->GetInstanceID() : 0;
    }
    return font;
}

bool IsDefaultFontRemembered() { return ResolveFont(s_DefaultFontID) != nullptr; }

void ForgetRememberedDefaultFont() { s_DefaultFontID = 0; }

TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, TextRendering::FontState* font, int anchor, int alignment, bool richText,
    bool pixelCorrect, ColorRGBA32 color, int fontSize, float extentWidth, float tabSize, float lineSpacing, float scale, int style,
    int keepAliveFrames)
{
    if (font == nullptr)
    {
        TextRendering::Font* defaultFont = GetRememberedDefaultFont();
        if (defaultFont == nullptr)
        {
            // Made once and shared by lookups that find no font. It is not in the cache list, so
            // neither the collection nor a clear deletes it.
            if (s_EmptyGenerator == nullptr)
            {
                s_EmptyGenerator = new TextMeshGenerator(UTF16String(), 0, 0, 0, false, false, ColorRGBA32(255, 255, 255, 255), 0, 0.0f, 0.0f,
                                                         1.0f, 1.0f, 0, 0);
                s_EmptyGenerator->m_CursorPositions.resize_initialized(1, Vector2f(0.0f, 0.0f));
            }
            return s_EmptyGenerator;
        }
        font = &defaultFont->GetState();
    }
    const int32_t fontID = font->owner != nullptr ? font->owner->GetInstanceID() : 0;
    // The requested values are kept because a static font replaces them with 0 below, while the
    // warning needs to know what was asked.
    const int askedSize = fontSize;
    const int askedStyle = style;
    if (!font->IsDynamic())
    {
        fontSize = 0;
        style = 0;
    }
    // Capping before the search lets requests above the limit share one generator: sizes 600 and
    // 700 both become the limit and match the same entry.
    fontSize = std::min(fontSize, (int)TextRendering::kMaxFontPixelSize);
    // Anchor 5 with alignment 3 gives alignment 2, the right column. Resolving this before the
    // search makes it share an entry with a request that passes 2 directly.
    if (anchor >= 0 && anchor <= 8 && alignment == 3)
        alignment = anchor % 3;

    const int frame = TextRendering::CurrentTextFrame();
    for (TextMeshGenerator* generator : Generators())
    {
        if (generator->Matches(text, fontID, anchor, alignment, richText, pixelCorrect, color, fontSize, extentWidth, tabSize, lineSpacing, scale,
                               style))
        {
            // A hit renews the last used frame, which keeps the generator from being collected,
            // but leaves its keep-alive frames as the creating call set them.
            generator->m_LastUsedFrame = frame;
            return generator;
        }
    }

    // Reached only on a miss, so text drawn again from the cache does not log the warning each
    // time.
    if (!font->IsDynamic() && (askedSize != 0 || askedStyle != 0))
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    TextMeshGenerator* generator = new TextMeshGenerator(text, fontID, anchor == 9 ? 0 : anchor, alignment, richText, pixelCorrect, color, fontSize,
                                                         extentWidth, tabSize, lineSpacing, scale, style, keepAliveFrames);
    // Laid out before it joins the list: if the cache were cleared during the layout, a listed
    // generator would be deleted while still in use here.
    generator->Generate();
    generator->m_LastUsedFrame = frame;
    Generators().push_back(generator);
    return generator;
}

void CollectUnusedTextMeshGenerators()
{
    if (s_Generators == nullptr)
        return;
    std::vector<TextMeshGenerator*>& generators = *s_Generators;
    const int frame = TextRendering::CurrentTextFrame();
    // Walks backwards so that erasing an entry shifts only those already visited.
    for (size_t k = generators.size(); k-- > 0;)
    {
        TextMeshGenerator* generator = generators[k];
        // The comparison is strict: with 0 keep-alive frames, a generator last used in frame 10
        // survives a collection in frame 10 and goes in frame 11.
        if (frame - generator->m_LastUsedFrame > generator->m_KeepAliveFrames)
        {
            generators.erase(generators.begin() + (std::ptrdiff_t)k);
            DestroyGenerator(generator);
        }
    }
}

void ClearTextMeshGeneratorCache()
{
    if (s_Generators == nullptr)
        return;
    std::vector<TextMeshGenerator*>& generators = *s_Generators;
    while (!generators.empty())
    {
        TextMeshGenerator* generator = generators.back();
        // Taken off the list before it is deleted, so the list holds no dangling pointer at any
        // point.
        generators.pop_back();
        DestroyGenerator(generator);
    }
}

size_t GetTextMeshGeneratorCount()
{
    return s_Generators != nullptr ? s_Generators->size() : 0;
}

MeshVertexFormat* GetTextMeshVertexFormat()
{
    return s_TextMeshVertexFormat.resolved;
}

// Writes the vertices straight into the mesh's own buffers instead of building separate arrays
// first.
void FillTextMesh(const TextGenerationState& layout, TextMeshGenerator& holder)
{
    Mesh* mesh = holder.m_Mesh;
    if (mesh == nullptr)
    {
        mesh = CreateObjectOfType<Mesh>();
        mesh->Reset();
        mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        mesh->SetHideFlags(61);
        mesh->MarkDynamic();
        holder.m_Mesh = mesh;
    }
    else
        mesh->Clear(true);

    const dynamic_array<UIVertex>& source = layout.GetVertices();
    const uint32_t count = (uint32_t)std::min(std::min(layout.GetVertexCount(), (int)source.size()), kMaxTextVertices);
    // The vertex buffer must have its size and channels before the channel pointers are fetched,
    // since a later resize could move the memory under them.
    mesh->ResizeVertices(count, kTextMeshChannels);
    uint32_t positionStride = 0, colorStride = 0, uvStride = 0;
    uint8_t* positions = mesh->GetChannelPointerChecked(kShaderChannelVertex, kChannelFormatFloat, 3, positionStride);
    uint8_t* colors = mesh->GetChannelPointerChecked(kShaderChannelColor, kChannelFormatColor, 4, colorStride);
    uint8_t* uvs = mesh->GetChannelPointerChecked(kShaderChannelTexCoord0, kChannelFormatFloat, 2, uvStride);
    if (count > 0 && positions != nullptr && colors != nullptr && uvs != nullptr)
    {
        for (uint32_t k = 0; k < count; ++k)
        {
            const UIVertex& v = source[k];
            // Each stride is the distance in bytes from one vertex to the next in that channel, so
            // the copy works whether or not the channels are interleaved.
            std::memcpy(positions + (size_t)k * positionStride, &v.position, sizeof(Vector3f));
            std::memcpy(colors + (size_t)k * colorStride, &v.color, sizeof(ColorRGBA32));
            std::memcpy(uvs + (size_t)k * uvStride, &v.uv0, sizeof(Vector2f));
        }
    }

    const int materials = layout.GetMaterialCount();
    mesh->SetSubMeshCount((size_t)materials, false);
    for (int m = 0; m < materials; ++m)
    {
        const dynamic_array<uint16_t>& indices = layout.GetIndices(m);
        if (indices.empty())
            continue;
        // Indices past a cut vertex count would point outside the mesh: only whole quads inside it are kept.
        uint32_t usable = 0;
        // Takes six indices at a time and stops at the first quad that reaches past the vertices.
        // With count = 8, a quad whose highest index is 7 is kept and one that uses 8 to 11 ends
        // the loop; 13 indices give at most 12.
        while (usable + 6 <= indices.size())
        {
            const uint16_t* quad = indices.data() + usable;
            if (*std::max_element(quad, quad + 6) >= count)
                break;
            usable += 6;
        }
        if (usable > 0)
            (void)mesh->SetIndicesWithOptions(indices.data(), usable, (uint32_t)m, kMeshTopologyTriangles,
                                              Mesh::kIndicesSource16 | Mesh::kIndicesNoBounds, 0);
    }

    const Rectf& r = holder.m_Rect;
    AABB bounds(Vector3f(r.x + r.width / 2.0f, r.y + r.height / 2.0f, 0.0f), Vector3f(r.width / 2.0f, r.height / 2.0f, 0.0f));
    mesh->SetLocalAABB(bounds);
    mesh->NotifyMeshModified(kTextMeshChannels, true);

    holder.m_CursorPositions = layout.GetCursorPositions();
}
