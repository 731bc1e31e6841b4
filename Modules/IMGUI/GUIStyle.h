#pragma once
// How an immediate-mode control looks: the native style record behind a managed VeltoEngine.GUIStyle
// (eight interaction states with a background and a text colour, four rectangle offsets, the font
// and text settings, image placement, clipping and fixed sizes), the content record a control draws
// (text, image, tooltip), and what a style does with them: choosing the state to draw, drawing
// background, image and text inside the current GUI clip, text selection, composition underline and
// cursor, measuring content, laying text out through the text module and finding cursor positions;
// plus the two controls the managed GUI class calls natively (button and label).
//
// Everything here runs on the main thread, inside a display's GUI state (GUIState.h).
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/UTF16String.h"

class GUIState;
class Texture;
class Texture2D;
class TextMeshGenerator;
struct GUIStyleData;
namespace TextRendering { class Font; }

namespace IMGUI
{
    // Left, right, top, bottom, in GUI points. Laid out as the record behind a managed
    // VeltoEngine.RectOffset, so that a managed offset can wrap a style's own record. (In a namespace
    // of its own: the JSON module has a value record of the same name.)
    struct RectOffset
    {
        int32_t left = 0;
        int32_t right = 0;
        int32_t top = 0;
        int32_t bottom = 0;

        int32_t GetHorizontal() const { return left + right; }
        int32_t GetVertical() const { return top + bottom; }
        // The rectangle grown outwards (Add) or shrunk inwards (Remove) by the offsets.
        Rectf Add(const Rectf& r) const { return Rectf(r.x - float(left), r.y - float(top), r.width + float(left + right), r.height + float(top + bottom)); }
        Rectf Remove(const Rectf& r) const { return Rectf(r.x + float(left), r.y + float(top), r.width - float(left + right), r.height - float(top + bottom)); }
    };
    static_assert(sizeof(RectOffset) == 16);
}

// One interaction state of a style: its background texture (none: the state is not drawn from) and
// its text colour. A state made on its own by managed code starts with no background and black text.
struct GUIStyleState
{
    PPtr<Texture2D> background;
    ColorRGBAf textColor{0.0f, 0.0f, 0.0f, 1.0f};
};

// What a control shows: a text, an image and a tooltip. Controls are handed one shared temporary
// filled from the managed content of each call (GetGUIContentFromManaged).
struct GUIContent
{
    UTF16String text;
    UTF16String tooltip;
    PPtr<Texture> image;
};

// The shared temporary filled from a managed VeltoEngine.GUIContent (its text, image and tooltip
// fields). A null content logs "GUIContent is null. Use GUIContent.none." and gives empty text, empty
// tooltip and no image. The record refers to the managed strings' characters: use it within the call.
GUIContent& GetGUIContentFromManaged(ScriptingObjectPtr managedContent);
// The same into a record of the caller's.
void FillGUIContentFromManaged(ScriptingObjectPtr managedContent, GUIContent& content);

// Text anchor (VeltoEngine.TextAnchor): 3 × row + column, rows upper, middle, lower; columns left,
// centre, right.
enum GUITextAnchor : int32_t
{
    kGUIUpperLeft = 0, kGUIUpperCenter, kGUIUpperRight,
    kGUIMiddleLeft, kGUIMiddleCenter, kGUIMiddleRight,
    kGUILowerLeft, kGUILowerCenter, kGUILowerRight,
};
// VeltoEngine.ImagePosition.
enum GUIImagePosition : int32_t
{
    kGUIImageLeft = 0,
    kGUIImageAbove = 1,
    kGUIImageOnly = 2,
    kGUITextOnly = 3,
};
// VeltoEngine.TextClipping.
enum GUITextClipping : int32_t
{
    kGUITextOverflow = 0,
    kGUITextClip = 1,
};

class GUIStyle
{
public:
    // The eight states by index, and the four offsets by index (the managed side addresses them so).
    enum { kNormal, kHover, kActive, kFocused, kOnNormal, kOnHover, kOnActive, kOnFocused, kStateCount };
    enum { kBorder, kMargin, kPadding, kOverflow, kOffsetCount };

    core::string m_Name;
    GUIStyleState m_States[kStateCount];
    IMGUI::RectOffset m_Offsets[kOffsetCount];
    PPtr<TextRendering::Font> m_Font;  // none: the default style font
    int32_t m_Alignment = kGUIUpperLeft;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_Clipping = kGUITextOverflow;
    int32_t m_ImagePosition = kGUIImageLeft;
    Vector2f m_ContentOffset{0.0f, 0.0f};
    Vector2f m_ClipOffset{0.0f, 0.0f};  // set by managed text fields while they scroll
    float m_FixedWidth = 0.0f;          // 0: not fixed
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;             // 0: the font's own size
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

    // A new style's record: empty name, states without backgrounds, zero offsets, default text
    // settings. AssignNative copies every field of one record into another.
    static void InitNative(GUIStyle& style);
    static void AssignNative(GUIStyle& destination, const GUIStyle& source);

    GUIStyleState& State(int index) { return m_States[index]; }
    const GUIStyleState& State(int index) const { return m_States[index]; }
    IMGUI::RectOffset& Border() { return m_Offsets[kBorder]; }
    IMGUI::RectOffset& Margin() { return m_Offsets[kMargin]; }
    IMGUI::RectOffset& Padding() { return m_Offsets[kPadding]; }
    IMGUI::RectOffset& Overflow() { return m_Offsets[kOverflow]; }
    const IMGUI::RectOffset& Border() const { return m_Offsets[kBorder]; }
    const IMGUI::RectOffset& Margin() const { return m_Offsets[kMargin]; }
    const IMGUI::RectOffset& Padding() const { return m_Offsets[kPadding]; }
    const IMGUI::RectOffset& Overflow() const { return m_Offsets[kOverflow]; }

    // ---- Drawing ----
    // Background and content in the state chosen from the flags (hover only while the shared state
    // allows it), at the position with the fixed sizes, snapped to pixels.
    void Draw(GUIState& state, const Rectf& position, GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;
    // The same with a selection (or composition underline) between two character indexes.
    void DrawWithTextSelection(GUIState& state, const Rectf& position, GUIContent& content, bool isHover, bool isActive, bool on,
                               bool hasKeyboardFocus, bool drawAsComposition, int firstSelectedCharacter, int lastSelectedCharacter,
                               const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;
    // A one-point-wide cursor before the character index.
    void DrawCursor(GUIState& state, const Rectf& position, GUIContent& content, int index, const ColorRGBAf& cursorColor) const;
    // The state record to draw from.
    const GUIStyleState& ChooseStateRecord(GUIState& state, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;

    void DrawBackground(GUIState& state, const Rectf& position, const GUIStyleState& record) const;
    void DrawContent(GUIState& state, const Rectf& position, GUIContent& content, const GUIStyleState& record) const;

    // Image and text rectangles inside the padded content rectangle, and the total content size.
    struct ContentRects
    {
        Rectf image;
        Rectf text;
        Vector2f total;
    };
    ContentRects CalcContentRects(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize) const;

    // The pieces drawing is made of. The background's tint, and the image's tint and text colour of
    // a state record, in the GUI's colours; every alpha halved while the GUI is disabled.
    static ColorRGBAf GetBackgroundColor(const GUIState& state);
    static void GetContentColors(const GUIState& state, const GUIStyleState& record, ColorRGBAf& imageTint, ColorRGBAf& textColor);
    // The rectangles of a selection from cursor position p1 to p2 (p1 first) in the padded content
    // rectangle: one on a single line (both ends included), else the rest of the first line, the
    // whole lines between and the start of the last line (none when p2 is at the left edge).
    // Answers how many it wrote.
    static int CalcSelectionRects(Vector2f p1, Vector2f p2, const Rectf& contentRect, float lineHeight, Rectf rects[3]);

    // Replaces the state's mouse tooltip (null text clears it).
    static void SetMouseTooltip(GUIState& state, const UTF16String* text, const Rectf& rect);

    // ---- Measuring and text ----
    // The style's font when it resolves, else the default style font, else the GUI's default font.
    TextRendering::Font* GetCurrentFont() const;
    float GetLineHeight() const;
    // The cached layout of the content's text in the rectangle (colours from the state and the
    // normal state); null without a text module, without a font, or for a wrapping image-only style.
    TextMeshGenerator* GetTextGenerator(GUIState& state, const Rectf& rect, const GUIContent& content) const;
    TextMeshGenerator* GetTextGenerator(GUIState& state, const Rectf& rect, const GUIContent& content, ColorRGBA32 color) const;
    // Constraints (0, 0): none.
    Vector2f CalcSize(GUIState& state, const GUIContent& content, Vector2f constraints = Vector2f(0.0f, 0.0f)) const;
    float CalcHeight(GUIState& state, const GUIContent& content, float width) const;
    void CalcMinMaxWidth(GUIState& state, const GUIContent& content, float& minWidth, float& maxWidth) const;
    Vector2f GetCursorPixelPosition(GUIState& state, const Rectf& position, const GUIContent& content, int index) const;
    int GetCursorStringIndex(GUIState& state, const Rectf& position, const GUIContent& content, Vector2f point) const;
};

// The managed GUIStyle.Internal_Draw2: draws with hover, active and focus decided from the control id.
void DrawWithControlID(GUIState& state, const GUIStyle& style, const Rectf& position, GUIContent& content, int controlID, bool on);
// The native button and label of the managed GUI class. DoButton answers true on a click.
bool DoButton(GUIState& state, const Rectf& position, GUIContent& content, const GUIStyle& style);
void DoLabel(GUIState& state, const Rectf& position, GUIContent& content, const GUIStyle& style);

// The point a text layout of that height is drawn from inside the rectangle, by the layout's anchor
// (left edge, centre or right edge; top, middle or bottom); (0, 0) for an anchor outside 0 to 8.
Vector2f GetAlignmentAnchor(int anchor, float textHeight, const Rectf& rect);
Vector2f GetAlignmentAnchor(const TextMeshGenerator& layout, const Rectf& rect);


// The serialized members of a native style (the module's IIMGUI serialization slots).
void GUIStyleToData(const GUIStyle& style, GUIStyleData& data);
void GUIStyleFromData(GUIStyle& style, const GUIStyleData& data);
