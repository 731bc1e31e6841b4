/*
 * Turns a style, a rectangle and a content into measured sizes, drawn pixels and handled clicks
 * for one control. A draw fixes and snaps the rectangle, chooses one state record by background,
 * draws that background, then lays out image and text through CalcContentRects and draws them
 * under a clip. Measuring and cursor queries get their text layouts from the same generator source
 * as drawing, so padding and wrapping agree. The scope colours, the enabled flag and the visible
 * clip rectangle come from the GUIState passed in. DoButton, DoLabel and DrawWithControlID put
 * event handling, hover, focus and tooltips on top.
 */
#include "Modules/IMGUI/GUIStyle.h"

#include <algorithm>
#include <cmath>

#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Modules/IMGUI/GUIManagerDrawing.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUITexture.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/IMGUIModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"

namespace
{
    // The button's control-id hint.
    constexpr int32_t kGUIStyleButtonHint = 2001146706;
    // Generators the GUI asks for stay cached this many frames without use.
    constexpr int kGUIStyleTextKeepAliveFrames = 5;
    constexpr float kGUIStyleTabSize = 16.0f;
    // Caps the style's font size where GetLineHeight scales the line spacing.
    constexpr int kGUIStyleMaxFontSize = 500;
    // The minimum width a word-wrapping text asks for.
    constexpr float kGUIStyleWrapMinWidth = 32.0f;
    // 25 is 1 + 8 + 16, one bit for each of the three channels.
    constexpr uint32_t kGUIStyleTextChannels = 25;  // position, colour, uv0

    // The function-local statics are built on the first call, so the format exists whichever
    // static initialiser asks for it first.
    StaticVertexFormat& GUIStyleTextVertexFormat()
    {
        static StaticVertexFormat format;
        // The initialiser of a local static runs once, so the format is registered a single time
        // however often text is drawn.
        static const bool registered = [] {
            RegisterStaticVertexFormat(format, kGUIStyleTextChannels);
            return true;
        }();
        (void)registered;
        return format;
    }
    // Registered before graphics start so that the start resolves it.
    struct GUIStyleTextVertexFormatRegistration
    {
        // Runs during static initialisation; the call is made only for its side effect, the
        // registration.
        GUIStyleTextVertexFormatRegistration() { (void)GUIStyleTextVertexFormat(); }
    } s_GUIStyleTextVertexFormatRegistration;

    // Left and top edges are inside, right and bottom edges are outside, so two touching
    // rectangles never both take the same point. With x 10 and width 20, 10 is inside and 30 is
    // not.
    bool GUIStyleRectContains(const Rectf& r, float x, float y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; }
    bool GUIStyleRectContains(const Rectf& r, const InputEvent& e) { return GUIStyleRectContains(r, e.mousePositionX, e.mousePositionY); }

    // The part of a that also lies in b (an empty overlap keeps its origin with zero size).
    Rectf GUIStyleIntersect(const Rectf& a, const Rectf& b)
    {
        // For a from 0 to 10 and b from 15 to 25 the left edge is 15 and the right edge 10; the
        // width of -5 becomes 0, so callers test the size and never see a negative one.
        const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
        const float right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
        return Rectf(x, y, std::max(0.0f, right - x), std::max(0.0f, bottom - y));
    }

    ColorRGBA32 GUIStyleToRGBA32(const ColorRGBAf& c)
    {
        // The clamp comes first because converting a float outside the byte's range is undefined.
        // Adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
        auto channel = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        return ColorRGBA32(channel(c.r), channel(c.g), channel(c.b), channel(c.a));
    }

    // A state counts only when its background resolves; a state with just its own text colour is
    // passed over by ChooseStateRecord.
    bool GUIStyleStateUsable(const GUIStyleState& state) { return state.background.Resolve() != nullptr; }

    Vector2f GUIStyleImageSize(const GUIContent& content, int imagePosition)
    {
        // A text-only style reports no image even when the content has one, so neither layout nor
        // measuring reserves room for it.
        if (imagePosition == kGUITextOnly)
            return Vector2f(0.0f, 0.0f);
        if (Texture* image = content.image.Resolve())
            return Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()));
        return Vector2f(0.0f, 0.0f);
    }

    // Scales a length and rounds it to whole pixels, halves upwards: 33 at scale 0.5 is 16.5 and
    // gives 17.
    float GUIStyleWhole(float v, float s) { return std::floor(v * s + 0.5f); }

    // The rectangle with the fixed sizes in place of the position's, snapped to pixels.
    Rectf GUIStyleFixedRect(const GUIStyle& style, const Rectf& position)
    {
        // Zero means "not fixed". The origin stays as given; a fixed size extends or shrinks the
        // rectangle to the right and downwards only.
        Rectf r = position;
        if (style.m_FixedWidth != 0.0f)
            r.width = style.m_FixedWidth;
        if (style.m_FixedHeight != 0.0f)
            r.height = style.m_FixedHeight;
        return RoundRectToPixels(r);
    }

    // The clip of content drawing: the padded content rectangle (moved by the content and clip
    // offsets) cut by the visible rectangle when the style clips and the content does not fit (or
    // always, for the selection), else the visible rectangle. False when nothing can be seen.
    bool GUIStyleContentClip(const GUIStyle& style, const GUIState& state, const Rectf& contentRect, bool cut, Rectf& clip)
    {
        const Rectf& visible = state.GetClipState().GetVisibleRect();
        // Without a cut the result is true even if the visible rectangle is empty; only the cut
        // case tests for something to see.
        if (!cut)
        {
            clip = visible;
            return true;
        }
        // The clip offset moves this window, while the content itself is placed with the content
        // offset alone; the cursor code below subtracts the clip offset for the same reason.
        const Rectf moved(contentRect.x + style.m_ContentOffset.x + style.m_ClipOffset.x, contentRect.y + style.m_ContentOffset.y + style.m_ClipOffset.y,
                          contentRect.width, contentRect.height);
        clip = GUIStyleIntersect(moved, visible);
        return clip.width > 0.0f && clip.height > 0.0f;
    }

    void GUIStyleDrawWhite(const Rectf& rect, const ColorRGBAf& color)
    {
        // Zero borders stretch the white texture over the whole rectangle, so the colour alone
        // decides the look.
        DrawGUITextureClipped(rect, GetWhiteTexture(), color, 0, 0, 0, 0);
    }

    void GUIStyleClearContent(GUIContent& content)
    {
        // All three parts must be emptied, because the content may be the shared one that still
        // holds the previous control's data.
        content.text.AssignManaged(nullptr, 0);
        content.tooltip.AssignManaged(nullptr, 0);
        content.image = PPtr<Texture>();
    }

    void GUIStyleAssignString(UTF16String& target, managed::String* text)
    {
        // A null managed string becomes an empty text, so later code needs to test only the
        // length.
        if (text == nullptr)
            target.AssignManaged(nullptr, 0);
        else
            target.AssignManaged(reinterpret_cast<const uint16_t*>(ScriptingStringGetChars(text)), ScriptingStringGetLength(text));
    }
}

// ---- Records ------------------------------------------------------------------------------------
void GUIStyle::InitNative(GUIStyle& style)
{
    // Resets an existing record in place. The fields are copied one by one, so a field added to
    // the style needs a line here too, or it keeps its old value after a reset.
    style.m_Name.clear();
    for (GUIStyleState& state : style.m_States)
        state = GUIStyleState();
    for (IMGUI::RectOffset& offset : style.m_Offsets)
        offset = IMGUI::RectOffset();
    // A freshly constructed style supplies the values, which keeps the defaults in one place, the
    // class's own initialisers.
    const GUIStyle defaults;
    style.m_Font = defaults.m_Font;
    style.m_Alignment = defaults.m_Alignment;
    style.m_WordWrap = defaults.m_WordWrap;
    style.m_RichText = defaults.m_RichText;
    style.m_Clipping = defaults.m_Clipping;
    style.m_ImagePosition = defaults.m_ImagePosition;
    style.m_ContentOffset = defaults.m_ContentOffset;
    style.m_ClipOffset = defaults.m_ClipOffset;
    style.m_FixedWidth = defaults.m_FixedWidth;
    style.m_FixedHeight = defaults.m_FixedHeight;
    style.m_FontSize = defaults.m_FontSize;
    style.m_FontStyle = defaults.m_FontStyle;
    style.m_StretchWidth = defaults.m_StretchWidth;
    style.m_StretchHeight = defaults.m_StretchHeight;
}

void GUIStyle::AssignNative(GUIStyle& destination, const GUIStyle& source)
{
    if (&destination != &source)
        destination = source;
}

// Objects are written as instance ids, not pointers. GUIStyleFromData reads the same fields back,
// so the two functions must change together. The clip offset is not part of the data.
void GUIStyleToData(const GUIStyle& style, GUIStyleData& data)
{
    data.name = style.m_Name;
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        data.states[i].background = style.m_States[i].background.GetInstanceID();
        const ColorRGBAf& c = style.m_States[i].textColor;
        data.states[i].textColor[0] = c.r;
        data.states[i].textColor[1] = c.g;
        data.states[i].textColor[2] = c.b;
        data.states[i].textColor[3] = c.a;
    }
    // The order of this table must match the index order of m_Offsets, and the table in
    // GUIStyleFromData must use the same one; otherwise border, margin, padding and overflow
    // change places.
    GUIStyleOffsetData* offsets[GUIStyle::kOffsetCount] = {&data.border, &data.margin, &data.padding, &data.overflow};
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
        *offsets[i] = GUIStyleOffsetData{style.m_Offsets[i].left, style.m_Offsets[i].right, style.m_Offsets[i].top, style.m_Offsets[i].bottom};
    data.font = style.m_Font.GetInstanceID();
    data.fontSize = style.m_FontSize;
    data.fontStyle = style.m_FontStyle;
    data.alignment = style.m_Alignment;
    data.wordWrap = style.m_WordWrap;
    data.richText = style.m_RichText;
    data.textClipping = style.m_Clipping;
    data.imagePosition = style.m_ImagePosition;
    data.contentOffset[0] = style.m_ContentOffset.x;
    data.contentOffset[1] = style.m_ContentOffset.y;
    data.fixedWidth = style.m_FixedWidth;
    data.fixedHeight = style.m_FixedHeight;
    data.stretchWidth = style.m_StretchWidth;
    data.stretchHeight = style.m_StretchHeight;
}

// Overwrites each field that the data carries; the clip offset is not among them and keeps the
// value the style had before.
void GUIStyleFromData(GUIStyle& style, const GUIStyleData& data)
{
    style.m_Name = data.name;
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        // Only the id is stored here. The background is looked up when a draw or a state choice
        // resolves it.
        style.m_States[i].background.SetInstanceID(data.states[i].background);
        const float* c = data.states[i].textColor;
        style.m_States[i].textColor = ColorRGBAf(c[0], c[1], c[2], c[3]);
    }
    const GUIStyleOffsetData* offsets[GUIStyle::kOffsetCount] = {&data.border, &data.margin, &data.padding, &data.overflow};
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
        style.m_Offsets[i] = IMGUI::RectOffset{offsets[i]->left, offsets[i]->right, offsets[i]->top, offsets[i]->bottom};
    style.m_Font.SetInstanceID(data.font);
    style.m_FontSize = data.fontSize;
    style.m_FontStyle = data.fontStyle;
    style.m_Alignment = data.alignment;
    style.m_WordWrap = data.wordWrap;
    style.m_RichText = data.richText;
    style.m_Clipping = data.textClipping;
    style.m_ImagePosition = data.imagePosition;
    style.m_ContentOffset = Vector2f(data.contentOffset[0], data.contentOffset[1]);
    style.m_FixedWidth = data.fixedWidth;
    style.m_FixedHeight = data.fixedHeight;
    style.m_StretchWidth = data.stretchWidth;
    style.m_StretchHeight = data.stretchHeight;
}

// ---- Content ------------------------------------------------------------------------------------
void FillGUIContentFromManaged(ScriptingObjectPtr managedContent, GUIContent& content)
{
    // Null is reported but not fatal: the content is emptied, so the caller goes on with a control
    // that has no text, image or tooltip.
    if (managedContent == nullptr)
    {
        ErrorString("GUIContent is null. Use GUIContent.none.");
        GUIStyleClearContent(content);
        return;
    }
    // The cast checks nothing, so the caller must pass a managed GUIContent.
    auto* source = static_cast<VeltoEngine::GUIContent*>(managedContent);
    GUIStyleAssignString(content.text, source->m_Text);
    GUIStyleAssignString(content.tooltip, source->m_Tooltip);
    Texture* image = ScriptingObjectGetCachedPtr<Texture>(source->m_Image);
    // Id 0 stands for "no image", whether the managed field is null or has no native object behind
    // it.
    content.image = PPtr<Texture>(image != nullptr ? image->GetInstanceID() : 0);
}

// Answers one static record, filled anew by each call. The reference is good only until the next
// call; code that needs two contents at once must fill its own with FillGUIContentFromManaged.
GUIContent& GetGUIContentFromManaged(ScriptingObjectPtr managedContent)
{
    static GUIContent s_Content;
    FillGUIContentFromManaged(managedContent, s_Content);
    return s_Content;
}

// ---- State choice -------------------------------------------------------------------------------
const GUIStyleState& GUIStyle::ChooseStateRecord(GUIState& state, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const
{
    // The "on" flag swaps the whole set of four, so "normal" below means onNormal for an "on"
    // control.
    const GUIStyleState& normal = m_States[on ? kOnNormal : kNormal];
    const GUIStyleState& hover = m_States[on ? kOnHover : kHover];
    const GUIStyleState& active = m_States[on ? kOnActive : kActive];
    const GUIStyleState& focused = m_States[on ? kOnFocused : kFocused];

    // Later tests override earlier ones: hover gives way to focus, focus to active, and a disabled
    // control drops them all.
    const GUIStyleState* candidate = nullptr;
    if (isHover && GUIStyleStateUsable(hover))
        candidate = &hover;
    // A focused control without a focused background takes the hover look, even when the mouse is
    // elsewhere.
    if (hasKeyboardFocus)
    {
        if (GUIStyleStateUsable(focused))
            candidate = &focused;
        else if (GUIStyleStateUsable(hover))
            candidate = &hover;
    }
    // Active needs hover as well, so a pressed control loses its pressed look while the mouse is
    // dragged off it.
    if (isHover && isActive && GUIStyleStateUsable(active))
        candidate = &active;
    // A disabled control shows only its normal or onNormal record; the dimming comes from the
    // halved alpha in the colour functions.
    if (state.scope.enabled == 0)
        candidate = nullptr;

    // An "on" control falls back to onNormal first; every control falls back to normal last.
    if (on && (candidate == nullptr || !GUIStyleStateUsable(*candidate)))
        candidate = &normal;
    // Example: an "on" control without hover or focus picks onNormal; if that has no background
    // the test fails and the plain normal record is answered.
    if (candidate != nullptr && GUIStyleStateUsable(*candidate))
        return *candidate;
    // The last resort is answered even without a background, so callers must accept a record that
    // has only a text colour.
    return m_States[kNormal];
}

// ---- Drawing ------------------------------------------------------------------------------------
void GUIStyle::Draw(GUIState& state, const Rectf& position, GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const
{
    const Rectf rect = GUIStyleFixedRect(*this, position);
    // Clearing allowHover also takes away the active look, since ChooseStateRecord requires hover
    // for it.
    const GUIStyleState& record = ChooseStateRecord(state, isHover && state.shared->allowHover, isActive, on, hasKeyboardFocus);
    DrawBackground(state, rect, record);
    DrawContent(state, rect, content, record);
}

void GUIStyle::DrawBackground(GUIState& state, const Rectf& position, const GUIStyleState& record) const
{
    // The clip is set even when there is no background to draw: the composition underline that
    // DrawWithTextSelection may draw next sets no clip of its own.
    SetGUIClipRect(state.GetClipState().GetVisibleRect());
    Texture2D* background = record.background.Resolve();
    if (background == nullptr)
        return;
    const IMGUI::RectOffset& border = Border();
    // The overflow enlarges only the drawn background; content is laid out in the rectangle
    // without it. The borders give the widths of the edges that are kept apart from the stretched
    // middle.
    DrawGUITextureClipped(Overflow().Add(position), background, GetBackgroundColor(state), border.left, border.right, border.top, border.bottom);
}

ColorRGBAf GUIStyle::GetBackgroundColor(const GUIState& state)
{
    // The content colour plays no part here. Disabled controls keep their colour and lose half
    // their alpha, so 0.8 becomes 0.4.
    ColorRGBAf color = state.scope.color * state.scope.backgroundColor;
    if (state.scope.enabled == 0)
        color.a *= 0.5f;
    return color;
}

void GUIStyle::GetContentColors(const GUIState& state, const GUIStyleState& record, ColorRGBAf& imageTint, ColorRGBAf& textColor)
{
    imageTint = state.scope.color * state.scope.contentColor;
    // The text colour is taken before the alpha is halved, so each of the two colours is halved
    // once; computed after it, the text would end at a quarter.
    textColor = record.textColor * imageTint;
    if (state.scope.enabled == 0)
    {
        imageTint.a *= 0.5f;
        textColor.a *= 0.5f;
    }
}

// Splits a selection into at most three rectangles: the rest of the first line, the full lines
// between, and the start of the last. p1 must come before p2. With content from x 10, width 100,
// line height 15, p1 (40, 0) and p2 (30, 45), they are (40, 0, 70, 15), (10, 15, 100, 30) and (10,
// 45, 21, 15).
int GUIStyle::CalcSelectionRects(Vector2f p1, Vector2f p2, const Rectf& contentRect, float lineHeight, Rectf rects[3])
{
    // Both points on one line need a single rectangle; the extra 1 covers the pixel column at the
    // end position.
    if (p1.y == p2.y)
    {
        rects[0] = Rectf(p1.x, p1.y, p2.x - p1.x + 1.0f, lineHeight);
        return 1;
    }
    const float left = contentRect.x, right = contentRect.x + contentRect.width;
    rects[0] = Rectf(p1.x, p1.y, right - p1.x, lineHeight);
    // For two neighbouring lines the height here is 0, yet the rectangle still counts, so the last
    // line keeps index 2.
    rects[1] = Rectf(left, p1.y + lineHeight, contentRect.width, p2.y - p1.y - lineHeight);
    // A selection that ends at the very start of a line has nothing to mark there.
    if (p2.x == left)
        return 2;
    rects[2] = Rectf(left, p2.y, p2.x - left + 1.0f, lineHeight);
    return 3;
}

// Works in four steps: shrink the image to the room the text leaves, add up the total, align the
// total in r, then place image and text within it. Image and text are each placed only if they
// have a width, and DrawContent tests the width again before drawing.
GUIStyle::ContentRects GUIStyle::CalcContentRects(const Rectf& r, Vector2f imageSize, Vector2f textSize) const
{
    float iw = imageSize.x, ih = imageSize.y;
    const float tw = textSize.x, th = textSize.y;
    if (iw > 0.0f)
    {
        // The image is only ever shrunk, never enlarged. Image left, r 100 by 20, image 40 by 40,
        // text 70 wide: the limits are 20 / 40 = 0.5 and (100 - 70) / 40 = 0.75, so the image
        // becomes 20 by 20. Text wider than r gives scale 0 and the image vanishes.
        float s = 1.0f;
        switch (m_ImagePosition)
        {
            case kGUIImageLeft: s = std::clamp(std::min(r.height / ih, (r.width - tw) / iw), 0.0f, 1.0f); break;
            case kGUIImageAbove: s = std::clamp(std::min(r.width / iw, (r.height - th) / ih), 0.0f, 1.0f); break;
            case kGUIImageOnly: s = std::min(std::min(r.height / ih, r.width / iw), 1.0f); break;
            default: break;
        }
        iw = GUIStyleWhole(iw, s);
        ih = GUIStyleWhole(ih, s);
    }

    ContentRects out;
    switch (m_ImagePosition)
    {
        case kGUIImageLeft: out.total = Vector2f(iw + tw, std::max(ih, th)); break;
        case kGUIImageAbove: out.total = Vector2f(std::max(iw, tw), ih + th); break;
        case kGUIImageOnly: out.total = Vector2f(iw, ih); break;
        default: out.total = Vector2f(tw, th); break;
    }

    float hx = 0.0f, vy = 0.0f;
    // The nine alignments run row by row from the top left. Alignment 5 gives 5 % 3 = 2 and 5 / 3
    // = 1, so hx is 1 and vy 0.5: right edge, middle height. Other values stay at the top left.
    if (m_Alignment >= 0 && m_Alignment <= 8)
    {
        hx = float(m_Alignment % 3) * 0.5f;
        vy = float(m_Alignment / 3) * 0.5f;
    }
    // When the content is larger than r the spare room is negative: centred content then sticks
    // out equally on both sides, and right-aligned content sticks out on the left.
    const float ox = m_ContentOffset.x + r.x + hx * (r.width - out.total.x);
    const float oy = m_ContentOffset.y + r.y + vy * (r.height - out.total.y);

    // Centres the image within the total width and rounds x to a whole pixel. An image-only style
    // uses it too; there the total is the image itself, so nothing shifts but the rounding.
    auto imageAbove = [&] { return Rectf(std::floor(ox + (out.total.x - iw) * 0.5f + 0.5f), oy, iw, ih); };
    switch (m_ImagePosition)
    {
        case kGUIImageLeft:
            if (iw > 0.0f)
                out.image = Rectf(ox, oy + (out.total.y - ih) * 0.5f, iw, ih);
            if (tw > 0.0f)
                out.text = Rectf(iw > 0.0f ? ox + iw + 1.0f : ox, oy + (out.total.y - th) * 0.5f, tw, th);
            break;
        case kGUIImageAbove:
            if (iw > 0.0f)
                out.image = imageAbove();
            if (tw > 0.0f)
                out.text = Rectf(ox + (out.total.x - tw) * 0.5f, oy + ih, tw, th);
            break;
        case kGUIImageOnly:
            if (iw > 0.0f)
                out.image = imageAbove();
            break;
        default:
            if (tw > 0.0f)
                out.text = Rectf(ox, oy, tw, th);
            break;
    }
    return out;
}

namespace
{
    // The laid-out text drawn with the clip-text material, its origin at the layout's anchor in the
    // rectangle (whole pixels).
    void GUIStyleDrawText(const GUIStyle& style, const Rectf& rect, TextMeshGenerator& layout)
    {
        Mesh* mesh = layout.GetMesh();
        Material* material = GetGUITextureClipTextMaterial();
        // Leaves before the device is touched, so there is nothing to restore.
        if (mesh == nullptr || material == nullptr)
            return;
        static const int s_ColorID = ShaderPropertyNameToID("_Color");
        static const int s_MainTexID = ShaderPropertyNameToID("_MainTex");
        // The text colour was already handed to the generator when the layout was made, so the
        // material's own colour stays white and does not tint a second time.
        material->SetColorFromScript(s_ColorID, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        TextRendering::Font* font = style.GetCurrentFont();
        // The texture is set on each draw because styles with different fonts draw through the
        // same material getter.
        material->SetTextureFromScript(s_MainTexID, font != nullptr ? font->GetTexture().Resolve() : nullptr);

        GfxDevice& device = GetGfxDevice();
        // Both matrices are put back at the end, so the next GUI draw finds the device as it was.
        const Matrix4x4f savedView = device.GetViewMatrix();
        const Matrix4x4f savedWorld = device.GetWorldMatrix();
        const Vector2f anchor = GetAlignmentAnchor(layout, rect);
        Matrix4x4f view;
        // The view becomes a pure translation to the anchor. Rounding to whole pixels keeps glyphs
        // off fractional positions: 10.4 goes to 10 and 10.5 to 11.
        view.SetTranslate(Vector3f(std::floor(anchor.x + 0.5f), std::floor(anchor.y + 0.5f), 0.0f));
        device.SetViewMatrix(view);
        ShaderPassContext& context = GetRenderLoopPassContext();
        const int passCount = material->GetPassCount();
        for (int pass = 0; pass < passCount; ++pass)
        {
            const int channels = material->SetPass(pass, context, 0);
            // A pass that could not be set is skipped; the remaining ones are still drawn.
            if (channels == -1)
                continue;
            DrawMeshThroughDynamicVBO(uint32_t(channels), *mesh, kGUIStyleTextChannels, GUIStyleTextVertexFormat());
        }
        device.SetViewMatrix(savedView);
        device.SetWorldMatrix(savedWorld);
    }
}

void GUIStyle::DrawContent(GUIState& state, const Rectf& position, GUIContent& content, const GUIStyleState& record) const
{
    ColorRGBAf imageTint, textColor;
    GetContentColors(state, record, imageTint, textColor);

    // Stays null for an image-only style, an empty text, or when no generator can be had; the
    // image is then laid out and drawn alone.
    TextMeshGenerator* layout = nullptr;
    Vector2f textSize(0.0f, 0.0f);
    if (m_ImagePosition != kGUIImageOnly && content.text.length != 0)
    {
        // The full rectangle is passed, not the padded one, because GetTextGenerator removes the
        // padding itself.
        layout = GetTextGenerator(state, position, content, GUIStyleToRGBA32(textColor));
        if (layout != nullptr)
            textSize = Vector2f(layout->GetRect().width, layout->GetRect().height);
    }
    const Vector2f imageSize = GUIStyleImageSize(content, m_ImagePosition);

    const Rectf contentRect = Padding().Remove(position);
    ContentRects rects = CalcContentRects(contentRect, imageSize, textSize);
    // Only the text is snapped here; the image was given a whole size in CalcContentRects.
    rects.text = RoundRectToPixels(rects.text);

    // Content that fits is drawn under the visible rectangle alone, so a content offset may move
    // it out of the padded area without being cut.
    const bool cut = m_Clipping == kGUITextClip && (contentRect.width < rects.total.x || contentRect.height < rects.total.y);
    Rectf clip;
    if (!GUIStyleContentClip(*this, state, contentRect, cut, clip))
        return;
    SetGUIClipRect(clip);

    if (layout != nullptr && rects.text.width > 0.0f)
        GUIStyleDrawText(*this, rects.text, *layout);
    // A width above zero implies that the image resolved, since GUIStyleImageSize answers zero
    // otherwise.
    if (rects.image.width > 0.0f)
        DrawGUITextureClipped(rects.image, content.image.Resolve(), imageTint, 0, 0, 0, 0);

    // The narrowed clip must not leak into the next draw; without a cut the clip already is the
    // visible rectangle.
    if (cut)
        SetGUIClipRect(state.GetClipState().GetVisibleRect());
}

namespace
{
    // The selection (first != last) or the cursor (first == last) over the text, clipped as the
    // content is.
    void GUIStyleDrawTextSelection(const GUIStyle& style, GUIState& state, const Rectf& rect, GUIContent& content, int first, int last,
                                   const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
    {
        if (state.scope.enabled == 0)
            return;
        const float lineHeight = style.GetLineHeight();
        const Rectf contentRect = style.Padding().Remove(rect);
        // Unlike content drawing, the cut does not depend on whether the text fits.
        const bool cut = style.m_Clipping == kGUITextClip;
        Rectf clip;
        if (!GUIStyleContentClip(style, state, contentRect, cut, clip))
            return;
        SetGUIClipRect(clip);

        const Vector2f clipOffset = style.m_ClipOffset;
        // GetCursorPixelPosition adds the content and the clip offset. Taking the clip offset off
        // again leaves the content offset, which is where CalcContentRects puts the text.
        auto cursorAt = [&](int index) {
            const Vector2f p = style.GetCursorPixelPosition(state, rect, content, index);
            return Vector2f(p.x - clipOffset.x, p.y - clipOffset.y);
        };
        if (first == last)
        {
            Vector2f p = cursorAt(first);
            // A cursor behind the last character that falls on or past the right edge is pulled
            // back one pixel, so that it can still be seen.
            if (first == content.text.length && p.x >= rect.x + rect.width)
                p.x -= 1.0f;
            GUIStyleDrawWhite(Rectf(p.x, p.y, 1.0f, lineHeight), cursorColor * state.scope.color);
        }
        else
        {
            const ColorRGBAf color = selectionColor * state.scope.color;
            // The first index may be the larger one when the selection was made backwards;
            // CalcSelectionRects needs the points in text order.
            const Vector2f p1 = cursorAt(std::min(first, last));
            const Vector2f p2 = cursorAt(std::max(first, last));
            Rectf rects[3];
            const int count = GUIStyle::CalcSelectionRects(p1, p2, contentRect, lineHeight, rects);
            for (int i = 0; i < count; ++i)
                GUIStyleDrawWhite(rects[i], color);
        }
        if (cut)
            SetGUIClipRect(state.GetClipState().GetVisibleRect());
    }

    // The composition underline, line by line from first to last.
    void GUIStyleDrawCompositionUnderline(const GUIStyle& style, GUIState& state, const Rectf& rect, GUIContent& content, int first, int last,
                                          const GUIStyleState& record)
    {
        if (state.scope.enabled == 0)
            return;
        const float lineHeight = style.GetLineHeight();
        // Without a font there are no lines to walk (and the walk would never advance).
        if (!(lineHeight > 0.0f))
            return;
        const ColorRGBAf color = record.textColor * state.scope.color * state.scope.contentColor;
        // With a line height of 40 the line is 1.2 thick and starts 38 - 1.2 = 36.8 below the top.
        // With 20 the 0.6 is raised to 1, so the underline never gets thinner than a pixel.
        const float thickness = std::max(lineHeight * 0.03f, 1.0f);
        const float offset = lineHeight * 0.95f - thickness;
        const Rectf contentRect = style.Padding().Remove(rect);
        const Vector2f clipOffset = style.m_ClipOffset;
        const Vector2f a = style.GetCursorPixelPosition(state, rect, content, std::min(first, last));
        const Vector2f b = style.GetCursorPixelPosition(state, rect, content, std::max(first, last));
        const Vector2f p1(a.x - clipOffset.x, a.y - clipOffset.y), p2(b.x - clipOffset.x, b.y - clipOffset.y);
        const float contentRight = contentRect.x + contentRect.width;
        float x = p1.x, top = p1.y;
        // Underlines each full line above the last one. The 0.01 keeps a rounding error in the
        // positions from adding a line too many.
        while (top < p2.y - 0.01f)
        {
            GUIStyleDrawWhite(Rectf(x, top + offset, contentRight - x + 1.0f, thickness), color);
            // Steps by whole pixels: with a line height of 14.5, from 0 to an end at 30, lines are
            // drawn at 0 and 15 and the last one below at 30. Lines after the first begin at the
            // content's left edge.
            top += std::ceil(lineHeight);
            x = contentRect.x;
        }
        GUIStyleDrawWhite(Rectf(x, top + offset, p2.x - x + 1.0f, thickness), color);
    }
}

void GUIStyle::DrawWithTextSelection(GUIState& state, const Rectf& position, GUIContent& content, bool isHover, bool isActive, bool on,
                                     bool hasKeyboardFocus, bool drawAsComposition, int firstSelectedCharacter, int lastSelectedCharacter,
                                     const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    const Rectf rect = GUIStyleFixedRect(*this, position);
    // The hover flag is used as passed; allowHover is applied only in Draw.
    const GUIStyleState& record = ChooseStateRecord(state, isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(state, rect, record);
    if (hasKeyboardFocus)
    {
        if (drawAsComposition)
        {
            GUIStyleDrawCompositionUnderline(*this, state, rect, content, firstSelectedCharacter, lastSelectedCharacter, record);
            // Passing the same index twice draws a cursor instead of a selection, here at the end
            // of the composition.
            GUIStyleDrawTextSelection(*this, state, rect, content, lastSelectedCharacter, lastSelectedCharacter, cursorColor, selectionColor);
        }
        else
            GUIStyleDrawTextSelection(*this, state, rect, content, firstSelectedCharacter, lastSelectedCharacter, cursorColor, selectionColor);
    }
    // Content comes last so that the text lies over the selection colour; the order of these calls
    // is the order of the layers.
    DrawContent(state, rect, content, record);
}

void GUIStyle::DrawCursor(GUIState& state, const Rectf& position, GUIContent& content, int index, const ColorRGBAf& cursorColor) const
{
    if (state.scope.enabled == 0)
        return;
    const Vector2f p = GetCursorPixelPosition(state, position, content, index);
    // Draws into the position as given: fixed sizes are not applied and no clip is set, so the
    // clip left by the previous draw still holds.
    GUIStyleDrawWhite(Rectf(p.x - m_ClipOffset.x, p.y - m_ClipOffset.y, 1.0f, GetLineHeight()), cursorColor * state.scope.color);
}

void GUIStyle::SetMouseTooltip(GUIState& state, const UTF16String* text, const Rectf& rect)
{
    (void)rect;
    state.SetMouseTooltip(text);
}

void DrawWithControlID(GUIState& state, const GUIStyle& style, const Rectf& position, GUIContent& content, int controlID, bool on)
{
    const InputEvent& event = state.GetCurrentEvent();
    const int32_t hot = state.GetHotControl();
    const bool inside = GUIStyleRectContains(position, event);
    bool isHover = false;
    // The position test alone is not enough: the clip state must also report the mouse inside.
    if (inside && state.GetClipState().GetMouseInside() != 0)
    {
        // Set even while another control is hot, since the mouse is over the GUI either way; hover
        // is stricter.
        state.mouseUsed = 1;
        // While a control holds the mouse no other one lights up, so dragging across neighbours
        // leaves them unchanged.
        isHover = controlID == hot || hot == 0;
    }
    const bool enabled = state.scope.enabled != 0;
    // Focus is shown only if the control owns the keyboard, the GUI is enabled and focus drawing
    // is switched on.
    const bool hasKeyboardFocus = controlID == state.GetKeyboardControl() && enabled && state.scope.showKeyboardControl != 0;
    style.Draw(state, position, content, isHover, controlID == hot && inside && enabled, on, hasKeyboardFocus);
    if (content.tooltip.length != 0)
    {
        // The hot control keeps its tooltip even after the mouse has been dragged off it.
        if (controlID == hot || isHover)
            state.SetMouseTooltip(&content.tooltip);
        if (hasKeyboardFocus)
            state.SetKeyboardTooltip(&content.tooltip);
    }
}

bool DoButton(GUIState& state, const Rectf& position, GUIContent& content, const GUIStyle& style)
{
    // The id is asked for before the event type is looked at, because the id list is read in call
    // order and each event must walk it the same way. Focus type 0 leaves the button out of Tab
    // cycling.
    const int32_t id = state.GetControlID(kGUIStyleButtonHint, 0, &position);
    InputEvent& event = state.GetCurrentEvent();
    bool clicked = false;
    // The type is read for this id, so a button that holds the mouse still sees its drag and
    // release outside the clip.
    switch (GetEventTypeForControl(state, event, id))
    {
        case kGUIMouseDown:
            if (GUIStyleRectContains(position, event))
            {
                // Taking the hot control ties the coming drag and release to this button; marking
                // the event used keeps controls further on from reacting to the same press.
                state.SetHotControl(id);
                event.type = kGUIUsed;
            }
            break;
        case kGUIMouseUp:
            if (state.GetHotControl() == id)
            {
                // The mouse is given back before the click is decided, so a release outside frees
                // it too. That event is used up, but it counts as no click.
                state.SetHotControl(0);
                event.type = kGUIUsed;
                clicked = GUIStyleRectContains(position, event);
            }
            break;
        case kGUIMouseDrag:
            // Swallows drags that began on this button, so nothing beneath it reacts to them.
            if (state.GetHotControl() == id)
                event.type = kGUIUsed;
            break;
        case kGUIKeyDown:
            // Character 32 is the space: it presses the button that owns the keyboard, at once and
            // without a release.
            if (event.character == 32 && state.GetKeyboardControl() == id)
            {
                event.type = kGUIUsed;
                clicked = true;
            }
            break;
        case kGUIRepaint:
            DrawWithControlID(state, style, position, content, id, false);
            break;
        default:
            break;
    }
    // The flag is only ever set here, never cleared, so a change reported by an earlier control
    // survives.
    if (clicked)
        state.scope.changed = 1;
    return clicked;
}

void DoLabel(GUIState& state, const Rectf& position, GUIContent& content, const GUIStyle& style)
{
    const InputEvent& event = state.GetCurrentEvent();
    // A label asks for no control id and reacts to no other event, so it cannot take the mouse or
    // the keyboard.
    if (event.type != kGUIRepaint)
        return;
    style.Draw(state, position, content, false, false, false, false);
    if (content.tooltip.length != 0 && GUIStyleRectContains(position, event) && state.GetClipState().GetMouseInside() != 0)
        state.SetMouseTooltip(&content.tooltip);
}

// Answers the point at which the text mesh's origin is put: x is the left edge, middle or right
// edge itself, so no text width is needed, while y is the top of the text block. For anchor 4,
// rectangle (10, 20, 100, 30) and text height 14 it is x 60 and y (40 + 30 - 14) / 2 = 28.
Vector2f GetAlignmentAnchor(int anchor, float textHeight, const Rectf& rect)
{
    // An unknown anchor answers the origin of the GUI space, not that of the rectangle.
    if (anchor < 0 || anchor > 8)
        return Vector2f(0.0f, 0.0f);
    const int column = anchor % 3, row = anchor / 3;
    const float x = column == 0 ? rect.x : column == 1 ? rect.x + rect.width / 2.0f : rect.x + rect.width;
    const float y = row == 0 ? rect.y : row == 1 ? (2.0f * rect.y + rect.height - textHeight) / 2.0f : rect.y + rect.height - textHeight;
    return Vector2f(x, y);
}

Vector2f GetAlignmentAnchor(const TextMeshGenerator& layout, const Rectf& rect)
{
    return GetAlignmentAnchor(layout.GetAnchor(), layout.GetRect().height, rect);
}

// ---- Measuring ----------------------------------------------------------------------------------
TextRendering::Font* GUIStyle::GetCurrentFont() const
{
    // The style's own font wins, then the default style font, then the GUI's default. The last may
    // be null as well, so callers test the result.
    if (TextRendering::Font* font = m_Font.Resolve())
        return font;
    if (TextRendering::Font* font = GetDefaultStyleFont())
        return font;
    return GetDefaultGUIFont();
}

float GUIStyle::GetLineHeight() const
{
    TextRendering::Font* font = GetCurrentFont();
    if (font == nullptr)
        return 0.0f;
    // Scales the font's spacing from its own size to the style's: spacing 18 at size 16 gives 32 *
    // 18 / 16 = 36 at size 32. Both sizes must be non-zero, the font's because it is the divisor;
    // otherwise the spacing is used unscaled.
    if (m_FontSize != 0 && font->GetFontSize() != 0)
        return float(std::min(m_FontSize, kGUIStyleMaxFontSize)) * font->GetLineSpacing() / float(font->GetFontSize());
    return font->GetLineSpacing();
}

TextMeshGenerator* GUIStyle::GetTextGenerator(GUIState& state, const Rectf& rect, const GUIContent& content) const
{
    // For callers that need only the layout, such as measuring and cursor queries. The colour is
    // built from the normal state, whichever state is being drawn.
    ColorRGBAf color = state.scope.color * state.scope.contentColor * m_States[kNormal].textColor;
    if (state.scope.enabled == 0)
        color.a *= 0.5f;
    return GetTextGenerator(state, rect, content, GUIStyleToRGBA32(color));
}

// Answers null without a text module, without a font, or for a word-wrapping image-only style;
// each caller must handle that. The generator comes from a cache, so callers do not free it.
TextMeshGenerator* GUIStyle::GetTextGenerator(GUIState& state, const Rectf& rect, const GUIContent& content, ColorRGBA32 color) const
{
    TextRendering::ITextRendering* text = GetITextRendering();
    if (text == nullptr)
        return nullptr;
    const Rectf textRect = RoundRectToPixels(Padding().Remove(rect));
    // A wrap width of 0 is what a style without word wrap passes on.
    float wrapWidth = 0.0f;
    if (m_WordWrap)
    {
        if (m_ImagePosition == kGUIImageOnly)
            return nullptr;
        wrapWidth = textRect.width;
        if (m_ImagePosition == kGUIImageLeft)
        {
            const Vector2f image = GUIStyleImageSize(content, m_ImagePosition);
            // The wrapped text gets what a left image leaves over. With 200 by 20 and an image of
            // 40 by 40 the scale is min(0.5, 5) = 0.5, so the image takes 20 and the text wraps at
            // 180. The text's width cannot enter this scale, as it is not known yet.
            if (image.x > 0.0f)
                wrapWidth -= GUIStyleWhole(image.x, std::clamp(std::min(textRect.height / image.y, textRect.width / image.x), 0.0f, 1.0f));
        }
    }
    TextRendering::Font* font = GetCurrentFont();
    if (font == nullptr)
        return nullptr;
    // Display density and GUI zoom are multiplied, so that glyphs are made for the size at which
    // they appear.
    const float scale = state.pixelsPerPoint * state.GetClipState().GetGUIScale();
    return text->GetTextMeshGenerator(content.text, font, m_Alignment, 3, m_RichText, true, color, m_FontSize, wrapWidth, kGUIStyleTabSize, 1.0f, scale,
                                      m_FontStyle, kGUIStyleTextKeepAliveFrames);
}

Vector2f GUIStyle::CalcSize(GUIState& state, const GUIContent& content, Vector2f constraints) const
{
    // With both sizes fixed the content has no influence, so no layout is made.
    if (m_FixedWidth != 0.0f && m_FixedHeight != 0.0f)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    float tw = 0.0f, th = 0.0f;
    if (content.text.length != 0 && m_ImagePosition != kGUIImageOnly)
    {
        if (TextMeshGenerator* layout = GetTextGenerator(state, Rectf(0.0f, 0.0f, 0.0f, 0.0f), content))
        {
            tw = layout->GetRect().width;
            th = layout->GetRect().height;
        }
    }
    const Vector2f image = GUIStyleImageSize(content, m_ImagePosition);
    const float iw = image.x, ih = image.y;
    // A constraint of 0 or less means "no limit" in the tests below. The limits shrink the image;
    // the text keeps its measured size.
    const float cw = constraints.x, ch = constraints.y;

    float w = 0.0f, h = 0.0f;
    switch (m_ImagePosition)
    {
        case kGUIImageLeft:
            if (iw > 0.0f)
            {
                float a = iw, b = ih;
                // True when text and image side by side are wider than allowed.
                const bool narrow = cw > 0.0f && cw < tw + iw;
                if (ch > 0.0f && ch < ih)
                {
                    // With both limits broken, the one with the smaller ratio wins. Image 40 by
                    // 40, text 70 wide, limits 90 by 20: 20 / 40 is below 90 / 40, so the height
                    // rules, the image becomes 20 by 20 and the width 90.
                    if (narrow && !(ch / ih < cw / iw))
                    {
                        a = cw - tw;
                        b = ih * a / iw;
                    }
                    else
                    {
                        a = iw * ch / ih;
                        b = ch;
                    }
                }
                else if (narrow)
                {
                    // The image takes the width the text leaves, and its height follows in
                    // proportion: a limit of 90 with text 70 wide turns 40 by 40 into 20 by 20.
                    a = cw - tw;
                    b = ih * a / iw;
                }
                w = tw + a;
                h = std::max(th, b);
            }
            else
            {
                w = tw;
                h = th;
            }
            break;
        case kGUIImageAbove:
            if (ih > 0.0f)
            {
                float a = iw, b = ih;
                if (ch > 0.0f && ch < th + ih)
                {
                    if (cw > 0.0f && iw > cw && !(ch / ih < cw / iw))
                    {
                        a = cw;
                        b = ih * cw / iw;
                    }
                    else
                    {
                        // The image takes the height the text leaves. With a limit of 35, text 15
                        // high and an image of 40 by 40 it becomes 20 by 20, and the total is 35
                        // high.
                        b = ch - th;
                        a = iw * b / ih;
                    }
                }
                else if (cw > 0.0f && tw > cw)
                {
                    a = cw;
                    b = ih * cw / iw;
                }
                h = th + b;
                w = std::max(tw, a);
            }
            else
            {
                w = tw;
                h = th;
            }
            break;
        case kGUIImageOnly:
            // An image-only style asks for the image's full size whatever the limits are.
            w = iw;
            h = ih;
            break;
        default:
            w = tw;
            h = th;
            break;
    }
    // Empty content still asks for one line, so a control does not collapse when its text is
    // removed.
    if (m_ImagePosition != kGUIImageOnly && content.image.Resolve() == nullptr && content.text.length == 0)
        h = GetLineHeight();

    const IMGUI::RectOffset& padding = Padding();
    // Padding is added to computed sizes only; a fixed size already is the outer size.
    return Vector2f(m_FixedWidth != 0.0f ? m_FixedWidth : w + float(padding.GetHorizontal()),
                    m_FixedHeight != 0.0f ? m_FixedHeight : h + float(padding.GetVertical()));
}

float GUIStyle::CalcHeight(GUIState& state, const GUIContent& content, float width) const
{
    if (m_FixedHeight != 0.0f)
        return m_FixedHeight;
    Texture* image = content.image.Resolve();
    // The full image height is used here, without the shrinking that drawing may apply.
    const float ih = image != nullptr ? float(image->GetDataHeight()) : 0.0f;
    float th = 0.0f;
    if (content.text.length != 0 && m_ImagePosition != kGUIImageOnly)
    {
        // The width decides where the text wraps. The height of 1000 is just a roomy value, and it
        // matters only for the scale of an image at the left.
        if (TextMeshGenerator* layout = GetTextGenerator(state, Rectf(0.0f, 0.0f, width, 1000.0f), content))
            th = layout->GetRect().height;
    }
    float h = th;
    switch (m_ImagePosition)
    {
        case kGUIImageLeft: h = std::max(th, ih); break;
        case kGUIImageAbove: h = ih + th; break;
        case kGUIImageOnly: h = ih; break;
        default: break;
    }
    return h + float(Padding().GetVertical());
}

void GUIStyle::CalcMinMaxWidth(GUIState& state, const GUIContent& content, float& minWidth, float& maxWidth) const
{
    if (m_FixedWidth != 0.0f)
    {
        minWidth = maxWidth = m_FixedWidth;
        return;
    }
    float w = 0.0f;
    TextRendering::ITextRendering* text = GetITextRendering();
    // Without text no font is looked up, so no layout is made and the text width stays 0.
    TextRendering::Font* font = text != nullptr && content.text.length != 0 ? GetCurrentFont() : nullptr;
    if (font != nullptr)
    {
        // Wrap width 0 measures the text unwrapped, which is the most it can use. The colour has
        // no effect on the width, so plain white will do.
        if (TextMeshGenerator* layout = text->GetTextMeshGenerator(content.text, font, m_Alignment, 3, m_RichText, true, ColorRGBA32(255, 255, 255, 255),
                                                                   m_FontSize, 0.0f, kGUIStyleTabSize, 1.0f, state.pixelsPerPoint, m_FontStyle,
                                                                   kGUIStyleTextKeepAliveFrames))
            w = layout->GetRect().width;
    }
    maxWidth = w;
    // Wrapping text can be squeezed to 32 but is never asked to be wider than it is: 200 gives 32
    // and 20 gives 20. Without wrapping the minimum equals the maximum.
    minWidth = m_WordWrap ? std::min(w, kGUIStyleWrapMinWidth) : w;

    if (Texture* image = content.image.Resolve())
    {
        const float iw = float(image->GetDataWidth());
        switch (m_ImagePosition)
        {
            case kGUIImageOnly: minWidth = maxWidth = iw; break;
            case kGUIImageAbove:
                // Stacked image and text need the wider of the two; side by side, below, their
                // widths add up.
                minWidth = std::max(minWidth, iw);
                maxWidth = std::max(maxWidth, iw);
                break;
            case kGUIImageLeft:
                minWidth += iw;
                maxWidth += iw;
                break;
            default: break;
        }
    }
    const float horizontal = float(Padding().GetHorizontal());
    // Padding goes on both bounds, so the minimum stays at or below the maximum.
    minWidth += horizontal;
    maxWidth += horizontal;
}

Vector2f GUIStyle::GetCursorPixelPosition(GUIState& state, const Rectf& position, const GUIContent& content, int index) const
{
    TextMeshGenerator* layout = GetTextGenerator(state, position, content);
    TextRendering::ITextRendering* text = GetITextRendering();
    if (layout == nullptr || text == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector2f p = text->GetCursorPosition(*layout, Padding().Remove(position), index);
    // The result includes the clip offset; the drawing code in this file subtracts it again before
    // use. GetCursorStringIndex undoes the same sum, so both must use the same offsets.
    return Vector2f(p.x + m_ContentOffset.x + m_ClipOffset.x, p.y + m_ContentOffset.y + m_ClipOffset.y);
}

int GUIStyle::GetCursorStringIndex(GUIState& state, const Rectf& position, const GUIContent& content, Vector2f point) const
{
    TextMeshGenerator* layout = GetTextGenerator(state, position, content);
    TextRendering::ITextRendering* text = GetITextRendering();
    if (layout == nullptr || text == nullptr)
        return 0;
    // Moves the point back into the layout's space before the lookup: with offsets adding up to
    // (3, -2), the point (50, 20) becomes (47, 22).
    const Vector2f local(point.x - (m_ContentOffset.x + m_ClipOffset.x), point.y - (m_ContentOffset.y + m_ClipOffset.y));
    return text->GetCursorIndexAtPosition(*layout, Padding().Remove(position), local);
}
