/*
 * Holds the state of an on-screen keyboard on the desktop and the text edited with it. Calls on
 * the TouchKeyboardShell object pass through the VeltoKeyboard functions to a single
 * KeyboardDelegate, which fills one of two editors: a multi-line view or a single-line field.
 * SetKeyboardParams must come before Show, which gives the editor the focus and places the
 * keyboard band and the input strip. Typing and deleting go through ReplaceSelection, which
 * applies the character limit and the emoji check. A hide is only scheduled, and
 * RunDelayedRequests has to be called regularly for it to happen. Text is kept as UTF-16 units and
 * converted to and from UTF-8 at the edges.
 */
#include "AppShell/Keyboard.h"

#include <algorithm>

#include "AppShell/InputDelivery.h"
#include "Platform/Shell/ShellInput.h"
#include "Platform/Shell/ShellSystem.h"
#include "PlatformDependent/rAziduZarezo/VeltoTouches.h"
#include "Runtime/Export/System/TouchKeyboardCalls.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Created by Initialize, or by the first call of Instance. Callers that must not create it ask
    // Exists first.
    std::unique_ptr<KeyboardDelegate> g_Instance;
    // The wish to hide the input strip lives outside the delegate, so it can be set before a
    // keyboard exists. The pending flag stays set until UpdateInputHidden takes the wish up.
    bool g_RequestedHideInput = false;
    bool g_HideInputPending = false;

    // Added to GetTimeSinceStartup by Hide. A Show that comes before the delay has passed cancels
    // the hide, so a keyboard reopened at once does not leave the screen.
    constexpr double kHideDelay = 0.05;

    bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
    bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

    // Marks that join the character before them into one composed sequence.
    bool ExtendsSequence(char16_t unit)
    {
        // These are UTF-16 units, so only marks of the basic plane are found. The range 20D0 to
        // 20FF includes the enclosing keycap 20E3 that ContainsEmoji tests for, and FE00 to FE0F
        // are the variation selectors.
        return (unit >= 0x0300 && unit <= 0x036F) || (unit >= 0x1AB0 && unit <= 0x1AFF) || (unit >= 0x1DC0 && unit <= 0x1DFF) ||
               (unit >= 0x20D0 && unit <= 0x20FF) || (unit >= 0xFE00 && unit <= 0xFE0F) || (unit >= 0xFE20 && unit <= 0xFE2F);
    }

    // The emoji of the basic plane, by first unit.
    bool IsEmojiUnit(char16_t a)
    {
        static const char16_t kRanges[][2] = {
            {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139},
            {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328}, {0x23CF, 0x23CF}, {0x23E9, 0x23F3},
            {0x23F8, 0x23FA}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x2604},
            {0x260E, 0x260E}, {0x2611, 0x2611}, {0x2614, 0x2615}, {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620},
            {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F}, {0x2638, 0x263A}, {0x2648, 0x2653},
            {0x2660, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668}, {0x267B, 0x267B}, {0x267F, 0x267F},
            {0x2692, 0x2694}, {0x2696, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C}, {0x26A0, 0x26A1}, {0x26AA, 0x26AB},
            {0x26B0, 0x26B1}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26C8, 0x26C8}, {0x26CE, 0x26CF}, {0x26D1, 0x26D1},
            {0x26D3, 0x26D4}, {0x26E9, 0x26EA}, {0x26F0, 0x26F5}, {0x26F7, 0x26FA}, {0x26FD, 0x26FD}, {0x2702, 0x2702},
            {0x2705, 0x2705}, {0x2708, 0x270D}, {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716},
            {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747},
            {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2763, 0x2764}, {0x2795, 0x2797},
            {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2934, 0x2935}, {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C},
            {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299},
        };
        for (const auto& range : kRanges)
            if (a >= range[0] && a <= range[1])
                return true;
        return false;
    }

    // Counts UTF-16 units, not characters: a surrogate pair is 2. Selections and the character
    // limit use the same unit.
    int32_t Length(const std::u16string& text) { return int32_t(text.size()); }

    float MainViewWidth() { return ShellMainView()->width; }
    float MainViewHeight() { return ShellMainView()->height; }

    // The keyboard types that keep the editing strip on screen (number, phone, name-phone and decimal pads).
    bool KeepsInputVisible(int64_t keyboardType) { return keyboardType == 4 || keyboardType == 5 || keyboardType == 6 || keyboardType == 8; }

    // Holds no state of its own: it turns bools into the ints of the VeltoKeyboard functions and
    // passes the calls on, so what it answers is the delegate's state.
    class ShellTouchKeyboard final : public TouchKeyboardShell
    {
    public:
        void SetParams(int32_t type, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                       const char* placeholder, int32_t characterLimit) override
        {
            VeltoKeyboardSetParams(type, autocorrection ? 1 : 0, multiline ? 1 : 0, secure ? 1 : 0, alert ? 1 : 0, text, placeholder,
                                   characterLimit);
        }
        void Show() override { VeltoKeyboardShow(); }
        void LostFocus() override { VeltoKeyboardLostFocus(); }
        bool IsActive() override { return VeltoKeyboardIsActive(); }
        int32_t GetStatus() override { return VeltoKeyboardGetStatus(); }
        const char* GetText() override { return VeltoKeyboardGetText(); }
        void SetText(const char* text) override { VeltoKeyboardSetText(text); }
        void SetInputHidden(bool hidden) override { VeltoKeyboardSetInputHidden(hidden ? 1 : 0); }
        void SetCharacterLimit(int32_t limit) override { VeltoKeyboardSetCharacterLimit(limit); }
        bool Exists() override { return VeltoKeyboardExists(); }
        void GetSelection(int32_t* start, int32_t* length) override { VeltoKeyboardGetSelection(start, length); }
        void SetSelection(int32_t start, int32_t length) override { VeltoKeyboardSetSelection(start, length); }
    };
}

// Decodes up to the terminating zero; null gives an empty string. Broken input does not stop the
// conversion: each bad piece becomes U+FFFD and decoding goes on behind it.
std::u16string Utf8ToUtf16(const char* utf8)
{
    std::u16string out;
    if (utf8 == nullptr)
        return out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s != 0)
    {
        uint32_t c = *s;
        // The count of continuation bytes comes from the lead byte. For E2 82 AC it is 2: the mask
        // below leaves 2, then the two bytes make it 0x82 and 0x20AC, the euro sign.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && c < 0xC0)
        {
            out.push_back(0xFFFD);  // a stray continuation byte
            ++s;
            continue;
        }
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        ++s;
        bool valid = true;
        for (int i = 0; i < extra; ++i)
        {
            // The terminating zero is no continuation byte either, so a sequence cut off at the
            // end of the string stops here without reading past it. The byte that does not fit is
            // not consumed and is decoded afresh as the next character.
            if ((*s & 0xC0) != 0x80)
            {
                valid = false;
                break;
            }
            c = (c << 6) | (*s++ & 0x3F);
        }
        if (!valid || c > 0x10FFFF)
            out.push_back(0xFFFD);
        else if (c >= 0x10000)
        {
            // Splits a character above the basic plane into a surrogate pair. U+1F600 leaves
            // 0xF600, whose upper part 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        }
        else
            out.push_back(char16_t(c));
    }
    return out;
}

// The way back from Utf8ToUtf16. Surrogates are joined first, because UTF-8 encodes the whole
// character in four bytes and not its two halves.
std::string Utf16ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and the increment inside the
        // expression skips the low half. A half without its partner becomes U+FFFD, since a lone
        // surrogate has no valid UTF-8 form.
        if (IsHighSurrogate(char16_t(c)) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (IsHighSurrogate(char16_t(c)) || IsLowSurrogate(char16_t(c)))
            c = 0xFFFD;
        if (c < 0x80)
            out.push_back(char(c));
        else if (c < 0x800)
        {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Walks the text one composed sequence at a time and stops at the first emoji. The sequence's
// first character decides, except for a keycap mark directly behind it.
bool ContainsEmoji(const std::u16string& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        // One composed sequence: a character (a surrogate pair counts as one) and its joining marks.
        size_t end = i + 1;
        if (IsHighSurrogate(text[i]) && end < text.size() && IsLowSurrogate(text[end]))
            ++end;
        while (end < text.size() && ExtendsSequence(text[end]))
            ++end;
        const size_t length = end - i;
        const char16_t a = text[i];
        const char16_t b = length > 1 ? text[i + 1] : 0;
        bool emoji;
        if (IsHighSurrogate(a))
        {
            // The whole span from 1D000 to 1F9FF counts, not single emoji. U+10348 lies below it
            // and passes; a high surrogate without its low half gets code 0 and passes as well.
            const uint32_t code = length >= 2 && IsLowSurrogate(b) ? 0x10000 + ((uint32_t(a) - 0xD800) << 10) + (uint32_t(b) - 0xDC00) : 0;
            emoji = length >= 2 && code >= 0x1D000 && code <= 0x1F9FF;
        }
        else if (length >= 2 && b == 0x20E3)
            emoji = true;
        else
            emoji = IsEmojiUnit(a);
        if (emoji)
            return true;
        i = end;
    }
    return false;
}

KeyboardDelegate::KeyboardDelegate()
{
    m_TextView.hidden = true;
    // The frames here are only starting values: PositionInput overwrites them when the keyboard is
    // shown.
    m_TextField.hidden = false;  // shown inside its toolbar
    // Taps on the toolbars are the toolbars' own: the engine never sees them as touches.
    m_ViewToolbar = std::make_shared<PlatformView>(PlatformView{0, 160, 320, 40});
    m_FieldToolbar = std::make_shared<PlatformView>(PlatformView{0, 160, 320, 40});
    SetViewTouchProcessing(m_ViewToolbar, 0);
    SetViewTouchProcessing(m_FieldToolbar, 0);
}

// The toolbars stay in the touch tracker's ignored set (which holds them): at process exit the set may
// already be gone.
KeyboardDelegate::~KeyboardDelegate() = default;

// For creating the delegate ahead of its first use. When one exists already, also one made by
// Instance, it is kept and an assert is logged.
void KeyboardDelegate::Initialize()
{
    if (g_Instance != nullptr)
    {
        PostLogMessage("[KeyboardDelegate Initialize] called after creating keyboard", 0, "Keyboard", 144, kAssert);
        return;
    }
    g_Instance.reset(new KeyboardDelegate());
}

KeyboardDelegate& KeyboardDelegate::Instance()
{
    if (g_Instance == nullptr)
        g_Instance.reset(new KeyboardDelegate());
    return *g_Instance;
}

bool KeyboardDelegate::Exists() { return g_Instance != nullptr; }

// Marks a rotation only while a keyboard is active. Until FinishReorientation clears the mark,
// SystemHideKeyboard does nothing, so a hide reported during the turn does not reset the active
// state and the area.
void KeyboardDelegate::StartReorientation()
{
    if (g_Instance != nullptr && g_Instance->m_Active)
        g_Instance->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (g_Instance != nullptr)
        g_Instance->m_Rotating = false;
}

// The two globals are reset along with the delegate; otherwise a hide request from one test would
// apply to the keyboard of the next.
void KeyboardDelegate::DestroyForTests()
{
    g_Instance.reset();
    g_RequestedHideInput = false;
    g_HideInputPending = false;
}

bool KeyboardDelegate::IsEditViewVisible() const { return m_EditViewInSuperview && !m_EditViewHidden; }

// Loads a new editing session into the editor that fits the parameters, but does not show it; Show
// does that. The text and placeholder pointers may be null, which counts as empty.
void KeyboardDelegate::SetKeyboardParams(const KeyboardShowParam& param)
{
    if (IsEditViewVisible())
    {
        m_HidePending = false;
        // Must compare before the cached parameters are overwritten below. Dropping the focus now
        // is what makes the following Show raise the keyboard again, as Show returns early for an
        // editor that still has it.
        if (param.multiline != m_CachedParam.multiline || param.secure != m_CachedParam.secure ||
            param.keyboardType != m_CachedParam.keyboardType || param.autocorrectionType != m_CachedParam.autocorrectionType ||
            param.appearance != m_CachedParam.appearance)
            HideUIDelayed();  // the system keyboard is rebuilt with the new traits
    }
    m_CachedText = param.text != nullptr ? param.text : "";
    m_CachedPlaceholder = param.placeholder != nullptr ? param.placeholder : "";
    m_CachedParam = param;
    // The caller's pointers need not outlive this call, so the cached parameters are pointed at
    // the delegate's own copies.
    m_CachedParam.text = m_CachedText.c_str();
    m_CachedParam.placeholder = m_CachedPlaceholder.c_str();
    // This tests the state of the previous session, so it has to stay ahead of the line that sets
    // m_Active. The hide it schedules is dropped if Show follows in time; without a Show the old
    // keyboard goes away.
    if (m_Active)
        Hide();
    // Kept apart from the editor's text, because GetText returns it after a cancel.
    m_InitialText = Utf8ToUtf16(param.text);
    m_CharacterLimit = param.characterLimit;
    m_Multiline = param.multiline;
    const int64_t type = param.keyboardType;
    const int64_t capitalization = type == 3 || type == 7 || type == 10 ? 0 : 2;
    KeyboardEditor& editor = m_Multiline ? m_TextView : m_TextField;
    editor.text = m_InitialText;
    editor.keyboardType = type;
    editor.autocorrectionType = param.autocorrectionType;
    editor.secure = param.secure;
    editor.appearance = param.appearance;
    editor.autocapitalization = capitalization;
    editor.selectionStart = Length(editor.text);
    editor.selectionLength = 0;
    if (!m_Multiline)
        editor.placeholder = m_CachedPlaceholder;
    // Reads the keyboard type from m_CachedParam, so it must run after the cache is filled.
    ShouldHideInput(g_RequestedHideInput);
    m_Status = kKeyboardEditing;
    m_Active = true;
}

// Moves the keyboard focus to or from the current editor. Nothing happens when the state is
// already right, so text input is not started or stopped twice in a row, and the show and hide
// steps run once per change.
void KeyboardDelegate::SetFirstResponder(bool responder)
{
    KeyboardEditor& input = InputView();
    if (input.firstResponder == responder)
        return;
    input.firstResponder = responder;
    if (m_TextInput != nullptr)
    {
        if (responder)
            m_TextInput->StartTextInput();
        else
            m_TextInput->StopTextInput();
    }
    // The desktop's keyboard is the band along the bottom of the main view, 40% of its height: it
    // shows as an editor takes the keyboard and hides as it gives it up.
    if (responder)
    {
        // In a view 1000 high the band is 400 high and starts at 600.
        const float height = MainViewHeight() * 0.4f;
        KeyboardDidShow({0, MainViewHeight() - height, MainViewWidth(), height});
    }
    else
        KeyboardWillHide();
}

void KeyboardDelegate::Show()
{
    m_HidePending = false;
    if (InputView().firstResponder)
        return;
    // The strip stays hidden until it has a place: SetFirstResponder leads through KeyboardDidShow
    // and PositionInput to UpdateInputHidden, which then sets the real value.
    m_EditViewHidden = true;
    m_EditViewInSuperview = true;
    SetFirstResponder(true);
}

// Schedules the hide instead of doing it. A second call before the hide has run moves the time
// back again: called at 10.00 and 10.03, it falls due at 10.08.
void KeyboardDelegate::Hide()
{
    m_HidePending = true;
    m_HideAt = GetTimeSinceStartup() + kHideDelay;
}

// Carries out a due hide. The time passed in must come from the same clock as GetTimeSinceStartup,
// which set m_HideAt.
void KeyboardDelegate::RunDelayedRequests(double now)
{
    if (m_HidePending && now >= m_HideAt)
    {
        m_HidePending = false;
        HideUIDelayed();
    }
}

void KeyboardDelegate::HideUIDelayed()
{
    // Both editors give up the keyboard: the hide may follow a switch between them.
    SetFirstResponder(false);
    m_TextField.firstResponder = m_TextView.firstResponder = false;
    m_EditViewInSuperview = false;
    m_EditViewHidden = true;
}

// Resets the state after the keyboard has left the screen. A multi-line view that still has the
// focus stays active, as it can be edited without an on-screen keyboard.
void KeyboardDelegate::SystemHideKeyboard()
{
    if (m_Rotating)
        return;
    // Only the multi-line text view is its own edit view: a single-line keyboard always goes.
    m_Active = m_Multiline && m_TextView.firstResponder;
    m_EditViewHidden = true;
    m_Area = KeyboardRect();
}

void KeyboardDelegate::KeyboardDidShow(const KeyboardRect& endFrame)
{
    const float y = MainViewHeight() - endFrame.height;
    PositionInput(endFrame, endFrame.x, y);
    m_Active = true;
}

void KeyboardDelegate::KeyboardDidChangeFrame(const KeyboardRect& endFrame)
{
    // Set before the off-screen test on purpose: SystemHideKeyboard works the flag out anew,
    // except during a rotation, when it returns early and the keyboard stays active.
    m_Active = true;
    // A keyboard that left the screen (a hardware keyboard took over).
    if (endFrame.y >= MainViewHeight())
    {
        SystemHideKeyboard();
        return;
    }
    PositionInput(endFrame, endFrame.x, MainViewHeight() - endFrame.height);
}

// Puts the input strip against the top edge of the keyboard. With that edge at 600, the
// single-line strip and its toolbar span 560 to 600; the multi-line view spans 500 to 600 and its
// toolbar 600 to 640.
void KeyboardDelegate::PositionInput(const KeyboardRect& rect, float x, float y)
{
    // No safe-area insets on the desktop.
    const float insetLeft = 0, insetRight = 0;
    if (m_Multiline)
    {
        const float stripHeight = 100;  // the screen's density is not above 300 here
        m_EditViewFrame = {insetLeft, y - stripHeight, rect.width - insetLeft - insetRight, stripHeight};
    }
    else
        m_EditViewFrame = {0, y - 40, rect.width, 40};
    // The toolbar object is changed in place, not replaced, since the touch tracker holds the same
    // object and has to see the new frame.
    PlatformView& strip = m_Multiline ? *m_ViewToolbar : *m_FieldToolbar;
    if (m_Multiline)
        strip = {m_EditViewFrame.x, m_EditViewFrame.y + m_EditViewFrame.height, m_EditViewFrame.width, 40};
    else
        strip = {m_EditViewFrame.x, m_EditViewFrame.y, m_EditViewFrame.width, m_EditViewFrame.height};
    m_Area = {x, y, rect.width, rect.height};
    UpdateInputHidden();
}

// Takes up a waiting hide request, then copies the result to the strip, the editor and the field's
// return key. Changing m_InputHidden alone does not reach these.
void KeyboardDelegate::UpdateInputHidden()
{
    if (g_HideInputPending)
    {
        ShouldHideInput(g_RequestedHideInput);
        g_HideInputPending = false;
    }
    m_TextField.returnKey = m_InputHidden ? 9 : 0;
    m_EditViewHidden = m_InputHidden;
    InputView().hidden = m_InputHidden;
}

// The wish is overruled for the pad types, whose strip stays on screen. The answer depends on the
// cached keyboard type, so it has to be worked out again when that changes.
void KeyboardDelegate::ShouldHideInput(bool hidden) { m_InputHidden = hidden && !KeepsInputVisible(m_CachedParam.keyboardType); }

// The smallest rectangle around the keyboard and the visible strip. A keyboard at y 600 with
// height 400 and a strip at y 560 with height 40 give y 560 and height 440. With the strip hidden
// it is the keyboard alone.
KeyboardRect KeyboardDelegate::QueryArea() const
{
    if (!IsEditViewVisible())
        return m_Area;
    const float left = std::min(m_Area.x, m_EditViewFrame.x), top = std::min(m_Area.y, m_EditViewFrame.y);
    const float right = std::max(m_Area.x + m_Area.width, m_EditViewFrame.x + m_EditViewFrame.width);
    const float bottom = std::max(m_Area.y + m_Area.height, m_EditViewFrame.y + m_EditViewFrame.height);
    return {left, top, right - left, bottom - top};
}

void KeyboardDelegate::QuerySelection(int32_t* location, int32_t* length) const
{
    *location = InputView().selectionStart;
    *length = InputView().selectionLength;
}

void KeyboardDelegate::AssignSelection(int32_t location, int32_t length)
{
    KeyboardEditor& input = InputView();
    const int32_t size = Length(input.text);
    // A range outside the text is pulled back into it.
    const int32_t start = location < 0 ? 0 : location > size ? size : location;
    // With 5 units of text, location 3 and length 10 end at 5 and select 2 units. A negative
    // length gives a bare caret.
    const int32_t end = length < 0 ? start : start + length > size ? size : start + length;
    input.selectionStart = start;
    input.selectionLength = end - start;
}

// The pointer refers to a member that the next call overwrites, so a caller that needs the text
// longer must copy it.
const char* KeyboardDelegate::GetText()
{
    m_TextUtf8 = Utf16ToUtf8(m_Status == kKeyboardCanceled ? m_InitialText : InputView().text);
    return m_TextUtf8.c_str();
}

// Replaces the whole text and puts the caret at its end. Neither the character limit nor the emoji
// check is applied here, and the text a cancel returns to stays as it was.
void KeyboardDelegate::SetText(const char* utf8)
{
    KeyboardEditor& input = InputView();
    input.text = Utf8ToUtf16(utf8);
    input.selectionStart = Length(input.text);
    input.selectionLength = 0;
}

void KeyboardDelegate::TextInputDone()
{
    // A session that was already canceled or lost the focus keeps that status; only one still
    // being edited becomes done.
    if (m_Status == kKeyboardEditing)
        m_Status = kKeyboardDone;
    Hide();
}

void KeyboardDelegate::TextInputCancel()
{
    m_Status = kKeyboardCanceled;
    Hide();
}

void KeyboardDelegate::TextInputLostFocus()
{
    if (m_Status == kKeyboardEditing)
        m_Status = kKeyboardLostFocus;
    Hide();
}

// Decides whether the caller may make the edit itself. False does not mean the text is unchanged:
// CurrentTextShouldChange may already have put in a shortened replacement.
bool KeyboardDelegate::ShouldChangeText(int32_t location, int32_t length, const std::u16string& replacement)
{
    const std::u16string current = InputView().text;
    // The sum is taken in 64 bits so that a large location and length cannot overflow and slip
    // past the range test.
    if (location < 0 || length < 0 || int64_t(location) + length > Length(current))
        return false;
    if (!CurrentTextShouldChange(current, location, length, replacement))
        return false;
    return !ContainsEmoji(replacement);
}

bool KeyboardDelegate::CurrentTextShouldChange(const std::u16string& current, int32_t location, int32_t length,
                                               const std::u16string& replacement)
{
    // Zero means no limit. A negative limit turns into a huge unsigned number and so has the same
    // effect in practice.
    const uint32_t limit = uint32_t(m_CharacterLimit);
    if (limit == 0)
        return true;
    const uint32_t currentLength = uint32_t(current.size());
    const uint32_t newLength = currentLength + uint32_t(replacement.size()) - uint32_t(length);
    // An edit that shortens the text is let through even when the result is still too long. With a
    // limit of 10 and 12 units put in by SetText, deleting one leaves 11 and is allowed.
    if (newLength <= limit || newLength < currentLength)
        return true;
    // Over the limit: as much of the replacement as fits goes in instead, never half a surrogate pair.
    std::u16string cut;
    // With limit 10, 8 units of text, 2 of them selected and 6 typed, the result would be 12. So 2
    // + 10 - 8 = 4 units are taken and the text ends at 10. If the text around the selection
    // already fills the limit, the selection is just removed.
    if (currentLength - uint32_t(length) < limit)
    {
        size_t take = size_t(uint32_t(length) + limit - currentLength);
        if (take > replacement.size())
            take = replacement.size();
        // A high surrogate at the end of the cut means its low half did not fit, so the whole
        // character is left out.
        if (take > 0 && IsHighSurrogate(replacement[take - 1]))
            --take;
        cut = replacement.substr(0, take);
    }
    KeyboardEditor& input = InputView();
    std::u16string text = current;
    text.replace(size_t(location), size_t(length), cut);
    input.text = text;
    input.selectionStart = location + Length(cut);
    input.selectionLength = 0;
    // The shortened edit has been made above; returning true would make ReplaceSelection apply the
    // full replacement on top of it.
    return false;
}

// The common path for typing, deleting and new lines. It leaves the caret behind the inserted text
// with nothing selected, which keeps the selection inside the text for the next edit.
void KeyboardDelegate::ReplaceSelection(int32_t location, int32_t length, const std::u16string& replacement)
{
    if (!ShouldChangeText(location, length, replacement))
        return;
    KeyboardEditor& input = InputView();
    input.text.replace(size_t(location), size_t(length), replacement);
    input.selectionStart = location + Length(replacement);
    input.selectionLength = 0;
}

// Input is dropped while the editor has no focus. A selection is replaced by the typed text;
// otherwise the text goes in at the caret.
void KeyboardDelegate::TypeText(const char* utf8)
{
    if (!InputView().firstResponder)
        return;
    ReplaceSelection(InputView().selectionStart, InputView().selectionLength, Utf8ToUtf16(utf8));
}

void KeyboardDelegate::DeleteBackward()
{
    const KeyboardEditor& input = InputView();
    if (!input.firstResponder)
        return;
    if (input.selectionLength > 0)
        ReplaceSelection(input.selectionStart, input.selectionLength, u"");
    else if (input.selectionStart > 0)
    {
        const int32_t start = input.selectionStart;
        // A surrogate pair is removed as one, as half of it would be left as an invalid character.
        // Joining marks are not grouped: each takes its own key press.
        const int32_t units = start >= 2 && IsLowSurrogate(input.text[size_t(start - 1)]) && IsHighSurrogate(input.text[size_t(start - 2)]) ? 2 : 1;
        ReplaceSelection(start - units, units, u"");
    }
}

void KeyboardDelegate::DeleteForward()
{
    const KeyboardEditor& input = InputView();
    if (!input.firstResponder)
        return;
    const int32_t start = input.selectionStart;
    if (input.selectionLength > 0)
        ReplaceSelection(start, input.selectionLength, u"");
    else if (start < Length(input.text))
    {
        // The same rule as in DeleteBackward, looking ahead; the pair test needs a second unit
        // behind the caret, hence the length check first.
        const int32_t units = start + 1 < Length(input.text) && IsHighSurrogate(input.text[size_t(start)]) && IsLowSurrogate(input.text[size_t(start + 1)]) ? 2 : 1;
        ReplaceSelection(start, units, u"");
    }
}

void KeyboardDelegate::PressReturn()
{
    if (!InputView().firstResponder)
        return;
    // A new line in the multi-line view is an ordinary edit and so counts toward the character
    // limit.
    if (m_Multiline)
        ReplaceSelection(InputView().selectionStart, InputView().selectionLength, u"\n");
    else
        TextInputDone();  // the field's return key
}

void VeltoKeyboardSetParams(int type, int autocorrection, int multiline, int secure, int appearance, const char* text,
                            const char* placeholder, int characterLimit)
{
    // The index is the caller's type and the value the one the delegate stores. Type 8 becomes 0,
    // as do types outside the table; the others keep their number.
    static const int64_t kKeyboardTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10};
    KeyboardShowParam param;
    param.text = text;
    param.placeholder = placeholder;
    param.keyboardType = type >= 0 && type <= 10 ? kKeyboardTypes[type] : 0;
    // The meaning is turned around: 1 is stored when autocorrection is off and 0 when it is on.
    param.autocorrectionType = autocorrection == 0 ? 1 : 0;
    param.appearance = appearance == 1 ? 1 : 0;
    param.multiline = multiline != 0;
    param.secure = secure != 0;
    param.characterLimit = characterLimit;
    KeyboardDelegate::Instance().SetKeyboardParams(param);
}

void VeltoKeyboardShow()
{
    if (KeyboardDelegate::Exists())
        KeyboardDelegate::Instance().Show();
}

void VeltoKeyboardLostFocus()
{
    if (KeyboardDelegate::Exists())
        KeyboardDelegate::Instance().TextInputLostFocus();
}

// SetText, GetText and SetCharacterLimit go through Instance and so create the delegate if there
// is none, after which VeltoKeyboardExists answers true. The show, focus, status and selection
// calls leave it uncreated.
void VeltoKeyboardSetText(const char* utf8) { KeyboardDelegate::Instance().SetText(utf8); }
const char* VeltoKeyboardGetText() { return KeyboardDelegate::Instance().GetText(); }
bool VeltoKeyboardIsActive() { return KeyboardDelegate::Exists() && KeyboardDelegate::Instance().active(); }
int VeltoKeyboardGetStatus() { return KeyboardDelegate::Exists() ? KeyboardDelegate::Instance().status() : kKeyboardCanceled; }

// Applied at once to an active keyboard. Otherwise the request waits in the globals, and
// SetKeyboardParams or the next UpdateInputHidden picks it up.
void VeltoKeyboardSetInputHidden(int hidden)
{
    g_RequestedHideInput = hidden != 0;
    g_HideInputPending = true;
    if (KeyboardDelegate::Exists() && KeyboardDelegate::Instance().active())
        KeyboardDelegate::Instance().UpdateInputHidden();
}

void VeltoKeyboardSetCharacterLimit(int limit) { KeyboardDelegate::Instance().setCharacterLimit(limit); }
bool VeltoKeyboardExists() { return KeyboardDelegate::Exists(); }

// Both outputs are set to zero first, so the caller gets an empty selection when no keyboard
// exists.
void VeltoKeyboardGetSelection(int* location, int* length)
{
    *location = 0;
    *length = 0;
    if (KeyboardDelegate::Exists())
        KeyboardDelegate::Instance().QuerySelection(location, length);
}

void VeltoKeyboardSetSelection(int location, int length)
{
    if (KeyboardDelegate::Exists())
        KeyboardDelegate::Instance().AssignSelection(location, length);
}

// The object is made on the first call and shared by all callers, who must not delete it.
TouchKeyboardShell& GetShellTouchKeyboard()
{
    static ShellTouchKeyboard s_Keyboard;
    return s_Keyboard;
}
