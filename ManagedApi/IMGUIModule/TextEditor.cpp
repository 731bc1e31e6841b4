/*
 * Implements the editing state behind a text field: a cursor index, a selection anchor, the text
 * and a scroll offset, all counted in UTF-16 units. Key events are matched against a binding table
 * and become operations, which move the indices or rewrite the text; mouse points become indices
 * through the style's hit testing. Index changes mostly pass through two setters that clamp, keep
 * off the middle of surrogate pairs and notify overridable hooks. Scrolling and drawing then read
 * the same state. The class must be declared to the managed runtime before an editor is created.
 */
#include "ManagedApi/IMGUIModule/TextEditor.h"

#include <algorithm>
#include <string>
#include <utility>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // Set by DeclareTextEditorClasses and read by TextEditor_New, so the declaration has to
        // run before the first editor is allocated.
        managed::Class* g_TextEditorClass = nullptr;
        // The bindings' key events (Event[], a static field of TextEditor so the collector keeps it),
        // made on the first key event any editor handles; entry i has the operation of binding i.
        managed::Array* g_TextEditorKeyEvents = nullptr;

        constexpr char16_t kTextEditorLineFeed = u'\n';

        // Gives null both when there is no content object and when the content holds no string.
        // The helpers below treat either case as an empty text, so their callers need no null
        // checks of their own.
        managed::String* TextEditorText(TextEditor* self) { return self->content != nullptr ? self->content->m_Text : nullptr; }
        int32_t TextEditorLength(TextEditor* self)
        {
            managed::String* text = TextEditorText(self);
            return text != nullptr ? managed::StringGetLength(text) : 0;
        }
        // The unit at index (0 outside the text).
        char16_t TextEditorUnit(TextEditor* self, int32_t index)
        {
            managed::String* text = TextEditorText(self);
            // The bounds check lets the boundary searches probe one place past the end without a
            // guard. The 0 they get back is neither white space nor a letter, so it classifies as
            // Symbol.
            if (text == nullptr || index < 0 || index >= managed::StringGetLength(text))
                return 0;
            return managed::StringGetChars(text)[index];
        }
        // In UTF-16 a code point above 0xFFFF takes two units, a high one and then a low one. The
        // index rules below rely on a low unit marking a place where the cursor must not stand.
        bool TextEditorIsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
        bool TextEditorIsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

        // The code point that starts at index (a lone surrogate stands for itself).
        char32_t TextEditorCodePointAt(TextEditor* self, int32_t index)
        {
            const char16_t unit = TextEditorUnit(self, index);
            // A pair is joined only when the low half really follows. For units D83D DE00 the sum
            // is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (TextEditorIsHighSurrogate(unit) && index + 1 < TextEditorLength(self))
            {
                const char16_t low = TextEditorUnit(self, index + 1);
                if (TextEditorIsLowSurrogate(low))
                    return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
            }
            return unit;
        }

        // The same white space the runtime's string trimming and splitting use, with the remaining
        // Unicode space separators.
        bool TextEditorIsWhiteSpace(char32_t c)
        {
            return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 ||
                   c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
        }
        // Letters and digits. The runtime carries no Unicode category tables, so outside ASCII every
        // character counts as a letter except white space, controls, Latin-1 punctuation and signs,
        // the punctuation, symbol and arrow blocks, CJK punctuation, full-width punctuation, private
        // use and the emoji and pictograph planes.
        bool TextEditorIsLetterOrDigit(char32_t c)
        {
            // ASCII is decided exactly, so an underscore or a hyphen is not a letter here and ends
            // a word.
            if (c < 0x80)
                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            // From 0x80 to 0xBF just three characters count as letters: the feminine and masculine
            // ordinal signs and the micro sign.
            if (c <= 0xBF)
                return c == 0xAA || c == 0xB5 || c == 0xBA;
            // The multiplication and division signs sit in the middle of the accented Latin
            // letters, so they need a test of their own before the rest of that block falls
            // through to true.
            if (c == 0xD7 || c == 0xF7 || TextEditorIsWhiteSpace(c))
                return false;
            // The full-width ranges leave gaps on purpose: FF10 to FF19, FF21 to FF3A and FF41 to
            // FF5A are full-width digits and letters and stay part of words. The D800 to F8FF
            // range also catches a lone surrogate, which TextEditorCodePointAt returns unchanged.
            if ((c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xD800 && c <= 0xF8FF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                (c >= 0xFF00 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65) ||
                (c >= 0x1F000 && c <= 0x1FBFF))
                return false;
            return true;
        }

        // The last line feed at or before index (-1 when none); an index at or past the end looks
        // from the last unit.
        int32_t TextEditorLastLineFeedAtOrBefore(TextEditor* self, int32_t index)
        {
            // With an empty text the start is -1 and the loop does not run. Callers that want a
            // line start add 1 to the result, so "none" turns into index 0, the start of the first
            // line.
            for (int32_t i = std::min(index, TextEditorLength(self) - 1); i >= 0; --i)
                if (TextEditorUnit(self, i) == kTextEditorLineFeed)
                    return i;
            return -1;
        }

        Vector2 TextEditorPixelPosition(TextEditor* self, int32_t index)
        {
            // Measures against GetLocalPosition, the same rectangle TextEditorIndexAt uses. The
            // two must agree, because the vertical and row motions turn an index into a point,
            // shift it and turn it back into an index.
            return GUIStyle_GetCursorPixelPosition(self->style, self->GetLocalPosition(), self->content, index);
        }
        int32_t TextEditorIndexAt(TextEditor* self, Vector2 point)
        {
            return GUIStyle_GetCursorStringIndex(self->style, self->GetLocalPosition(), self->content, point);
        }
        int32_t TextEditorCursor(TextEditor* self) { return self->m_CursorIndex; }
        int32_t TextEditorSelect(TextEditor* self) { return self->m_SelectIndex; }
        // Motions write through the public setters instead of the fields, so an out-of-range or
        // mid-pair value is corrected and the change hooks run.
        void TextEditorSetCursor(TextEditor* self, int32_t value) { TextEditor_set_cursorIndex(self, value); }
        void TextEditorSetSelect(TextEditor* self, int32_t value) { TextEditor_set_selectIndex(self, value); }
        // Both ends at one place: the cursor first, then the anchor onto it.
        void TextEditorSetBoth(TextEditor* self, int32_t value)
        {
            // The anchor is set from the stored cursor, not from value, so both ends share the
            // corrected index. In a text of 5 units a value of 99 puts both at 5 and leaves no
            // selection.
            TextEditorSetCursor(self, value);
            TextEditorSetSelect(self, self->m_CursorIndex);
        }

        // ---- Thunks of the overridable members ----
        Rect TextEditorLocalPositionThunk(TextEditor* self) { RequireReceiver(self); return self->GetLocalPosition(); }
        // The thunks give the runtime plain functions that take the editor as first argument and
        // pass the call on to the C++ virtual. RequireReceiver comes first because the virtual
        // call reads through self.
        void TextEditorOnDetectFocusChangeThunk(TextEditor* self) { RequireReceiver(self); self->OnDetectFocusChange(); }
        void TextEditorOnCursorIndexChangeThunk(TextEditor* self) { RequireReceiver(self); self->OnCursorIndexChange(); }
        void TextEditorOnSelectIndexChangeThunk(TextEditor* self) { RequireReceiver(self); self->OnSelectIndexChange(); }
    }

    // An override changes the rectangle used for hit testing and for the cached pixel positions.
    // Scrolling and drawing take m_Position directly and do not pass through here.
    Rect TextEditor::GetLocalPosition() { return m_Position; }
    void TextEditor::OnDetectFocusChange()
    {
        // Read once so that both tests see the same control. At most one branch acts: after a loss
        // controlId still differs from this value, so the gain test fails.
        const int32_t keyboardControl = GUIUtility_get_keyboardControl();
        if (hasFocus && controlId != keyboardControl)
            TextEditor_OnLostFocus(this);
        if (!hasFocus && controlId == keyboardControl)
            TextEditor_OnFocus(this);
    }
    // Empty hooks for overrides. The index setters call them after the new value is stored, and
    // only when it differs from the old one.
    void TextEditor::OnCursorIndexChange() {}
    void TextEditor::OnSelectIndexChange() {}

    managed::Class* TextEditorClass() { return g_TextEditorClass; }

    void TextEditor_ctor(TextEditor* self)
    {
        // Fields are written directly, not through the setters, so no hook runs and no scroll
        // update happens on an editor that is only half filled.
        RequireReceiver(self);
        self->touchKeyboard = nullptr;
        self->controlId = 0;
        self->style = GUIStyle_get_none();
        self->multiline = false;
        self->isPassword = false;
        self->hasFocus = false;
        self->scrollOffset = Vector2{0.0f, 0.0f};
        // The editor needs a content object from the start, since the text getter, the text setter
        // and the measuring calls all hand self->content on.
        self->content = GUIContent_New();
        self->m_Position = Rect{};
        self->m_CursorIndex = 0;
        self->m_SelectIndex = 0;
        self->revealCursor = false;
        self->cursorPixelPos = Vector2{};
        self->selectPixelPos = Vector2{};
        self->dragSelectsWholeWords = false;
        self->dragAnchorIndex = 0;
        self->dragSnapUnit = TextEditorDragSelection::Words;
        self->justSelected = false;
    }
    TextEditor* TextEditor_New()
    {
        // ObjectNew is followed by an explicit constructor call, which fills in the style, the
        // content and the index defaults that the other functions depend on.
        auto* editor = static_cast<TextEditor*>(managed::ObjectNew(g_TextEditorClass));
        TextEditor_ctor(editor);
        return editor;
    }

    // ---- State and index rules ----
    managed::String* TextEditor_get_text(TextEditor* self) { RequireReceiver(self); return GUIContent_get_text(self->content); }
    void TextEditor_set_text(TextEditor* self, managed::String* value)
    {
        RequireReceiver(self);
        // Null is stored as the empty string, so setting null and setting "" have the same effect.
        GUIContent_set_text(self->content, value != nullptr ? value : managed::StringEmpty());
        // The indices are checked again only after the new text is in place, since the check
        // measures that text. With the cursor at 8, setting "abc" brings it to 3. The fields are
        // written directly, so neither hook runs and no reveal is requested.
        self->m_CursorIndex = TextEditor_EnsureValidCodePointIndex(self, self->m_CursorIndex);
        self->m_SelectIndex = TextEditor_EnsureValidCodePointIndex(self, self->m_SelectIndex);
    }
    Rect TextEditor_get_position(TextEditor* self) { RequireReceiver(self); return self->m_Position; }
    void TextEditor_set_position(TextEditor* self, Rect value)
    {
        RequireReceiver(self);
        // A reference, not a copy, so the comparison has to come before the assignment below. An
        // unchanged rectangle returns early and leaves the scroll offset and a pending
        // revealCursor untouched.
        const Rect& old = self->m_Position;
        if (old.x == value.x && old.y == value.y && old.width == value.width && old.height == value.height)
            return;
        self->m_Position = value;
        TextEditor_UpdateScrollOffset(self);
    }
    int32_t TextEditor_get_cursorIndex(TextEditor* self) { RequireReceiver(self); return self->m_CursorIndex; }
    // Corrects value before comparing it with the old index. Asking for 99 when the cursor already
    // stands at the end of a 5-unit text is therefore no change and triggers nothing.
    void TextEditor_set_cursorIndex(TextEditor* self, int32_t value)
    {
        RequireReceiver(self);
        const int32_t old = self->m_CursorIndex;
        self->m_CursorIndex = TextEditor_EnsureValidCodePointIndex(self, value);
        if (self->m_CursorIndex != old)
        {
            // Asks the next UpdateScrollOffset to bring the cursor into view. It is set before the
            // hook, so an override already sees the request.
            self->revealCursor = true;
            self->OnCursorIndexChange();
        }
    }
    int32_t TextEditor_get_selectIndex(TextEditor* self) { RequireReceiver(self); return self->m_SelectIndex; }
    // Follows the same correction rule as the cursor, but requests no reveal: scrolling follows
    // the cursor and not the anchor.
    void TextEditor_set_selectIndex(TextEditor* self, int32_t value)
    {
        RequireReceiver(self);
        const int32_t old = self->m_SelectIndex;
        self->m_SelectIndex = TextEditor_EnsureValidCodePointIndex(self, value);
        if (self->m_SelectIndex != old)
            self->OnSelectIndexChange();
    }
    bool TextEditor_get_hasSelection(TextEditor* self) { RequireReceiver(self); return self->m_CursorIndex != self->m_SelectIndex; }

    // Both bounds are included. An index equal to the length is the legal place after the last
    // unit.
    int32_t TextEditor_ClampTextIndex(TextEditor* self, int32_t index) { return std::clamp(index, 0, TextEditorLength(self)); }
    bool TextEditor_IsValidCodePointIndex(TextEditor* self, int32_t index)
    {
        const int32_t length = TextEditorLength(self);
        if (index < 0 || index > length)
            return false;
        // Both ends of the text are accepted without looking at a unit. In between, only a low
        // surrogate is refused: for units 'A', D83D, DE00 the indices 0, 1 and 3 are valid and 2
        // is not.
        if (index == 0 || index == length)
            return true;
        return !TextEditorIsLowSurrogate(TextEditorUnit(self, index));
    }
    int32_t TextEditor_EnsureValidCodePointIndex(TextEditor* self, int32_t index)
    {
        // Clamps first, then moves a mid-pair index forward, not back. In the text 'A', D83D, DE00
        // an index of 2 becomes 3.
        index = TextEditor_ClampTextIndex(self, index);
        if (!TextEditor_IsValidCodePointIndex(self, index))
            index = TextEditor_NextCodePointIndex(self, index);
        return index;
    }
    int32_t TextEditor_NextCodePointIndex(TextEditor* self, int32_t index)
    {
        // Takes one unit and then skips low surrogates, so a pair is crossed in one step: from 1
        // in 'A', D83D, DE00 it goes through 2 to 3. At the end it stays put, so loops built on it
        // need their own end test.
        const int32_t length = TextEditorLength(self);
        if (index < length)
            ++index;
        while (index < length && TextEditorIsLowSurrogate(TextEditorUnit(self, index)))
            ++index;
        return std::min(index, length);
    }
    // Mirror of the forward step: from 3 in 'A', D83D, DE00 it passes the low unit at 2 and stops
    // at 1. At 0 it returns 0, so a backward loop has to test for 0 or it would not end.
    int32_t TextEditor_PreviousCodePointIndex(TextEditor* self, int32_t index)
    {
        if (index > 0)
            --index;
        while (index > 0 && TextEditorIsLowSurrogate(TextEditorUnit(self, index)))
            --index;
        return std::max(index, 0);
    }
    // Sorts the code point at index into the three groups that the word searches compare. An index
    // at the end of the text gives Symbol, because the unit read there is 0.
    TextEditorCharacterType TextEditor_ClassifyChar(TextEditor* self, int32_t index)
    {
        const char32_t c = TextEditorCodePointAt(self, index);
        if (TextEditorIsWhiteSpace(c))
            return TextEditorCharacterType::WhiteSpace;
        // The apostrophe counts with the letters so that "don't" is one word instead of three
        // runs.
        if (c == U'\'' || TextEditorIsLetterOrDigit(c))
            return TextEditorCharacterType::LetterLike;
        return TextEditorCharacterType::Symbol;
    }

    // ---- Focus and pixel positions ----
    void TextEditor_OnFocus(TextEditor* self)
    {
        RequireReceiver(self);
        // A multi-line editor starts with both ends at 0 and nothing selected. A single line
        // starts fully selected, so the first typed character replaces the old value.
        if (self->multiline)
        {
            TextEditorSetSelect(self, 0);
            TextEditorSetCursor(self, 0);
        }
        else
            TextEditor_SelectAll(self);
        // Set after the indices, so an index hook that runs during this call still sees hasFocus
        // as false.
        self->hasFocus = true;
    }
    void TextEditor_OnLostFocus(TextEditor* self)
    {
        RequireReceiver(self);
        // Text and indices are kept. The scroll offset goes back to zero, so an unfocused field
        // shows its beginning.
        self->hasFocus = false;
        self->scrollOffset = Vector2{0.0f, 0.0f};
    }
    // Non-virtual entry that leads to the overridable check, so an override also governs the focus
    // checks made by MoveRight and MoveToPoint.
    void TextEditor_DetectFocusChange(TextEditor* self) { RequireReceiver(self); self->OnDetectFocusChange(); }
    void TextEditor_GrabPixelPositions(TextEditor* self)
    {
        RequireReceiver(self);
        // Refreshes both cached points from the indices. The vertical motions call this first and
        // then shift cursorPixelPos itself, so the cached point is no longer the cursor's true
        // place after they use it.
        self->cursorPixelPos = TextEditorPixelPosition(self, self->m_CursorIndex);
        self->selectPixelPos = TextEditorPixelPosition(self, self->m_SelectIndex);
    }

    // ---- Boundaries ----
    int32_t TextEditor_GetGraphicalLineStart(TextEditor* self, int32_t index)
    {
        // Keeps the row's y and asks which index lies at x 0. This finds the start of a displayed
        // row, which in wrapped text can differ from the place after a line feed.
        const Vector2 point = TextEditorPixelPosition(self, index);
        return TextEditorIndexAt(self, Vector2{0.0f, point.y});
    }
    int32_t TextEditor_GetGraphicalLineEnd(TextEditor* self, int32_t index)
    {
        // The probe lies 5000 pixels to the right of the index on the same row, so it reaches past
        // the end of a row whose remaining part is narrower than that.
        const Vector2 point = TextEditorPixelPosition(self, index);
        return TextEditorIndexAt(self, Vector2{point.x + 5000.0f, point.y});
    }
    int32_t TextEditor_IndexOfEndOfLine(TextEditor* self, int32_t index)
    {
        // Returns the index of the line feed itself, not the one after it, or the length on the
        // last line. In "ab\ncd" a start of 0 or 2 gives 2 and a start of 3 gives 5. A negative
        // start counts as 0.
        const int32_t length = TextEditorLength(self);
        for (int32_t i = std::max(index, 0); i < length; ++i)
            if (TextEditorUnit(self, i) == kTextEditorLineFeed)
                return i;
        return length;
    }
    int32_t TextEditor_FindNextSeparator(TextEditor* self, int32_t index)
    {
        // Skips what is not a word, then the word, and stops right after it. In "foo, bar" index 0
        // leads to 3, and 3 leads over the comma and the space to 8.
        const int32_t length = TextEditorLength(self);
        int32_t p = TextEditor_ClampTextIndex(self, index);
        while (p < length && TextEditor_ClassifyChar(self, p) != TextEditorCharacterType::LetterLike)
            p = TextEditor_NextCodePointIndex(self, p);
        while (p < length && TextEditor_ClassifyChar(self, p) == TextEditorCharacterType::LetterLike)
            p = TextEditor_NextCodePointIndex(self, p);
        return p;
    }
    int32_t TextEditor_FindPrevSeparator(TextEditor* self, int32_t index)
    {
        // Steps back once before classifying, so the search looks at the character left of index.
        // In "foo, bar" index 8 leads to 5, and 5 leads to 0.
        int32_t p = TextEditor_PreviousCodePointIndex(self, TextEditor_ClampTextIndex(self, index));
        while (TextEditor_ClassifyChar(self, p) != TextEditorCharacterType::LetterLike)
        {
            // Needed to end the loop: a further step back from 0 stays at 0. An empty text also
            // leaves here, since its index 0 classifies as Symbol.
            if (p == 0)
                return 0;
            p = TextEditor_PreviousCodePointIndex(self, p);
        }
        while (p > 0 && TextEditor_ClassifyChar(self, p) == TextEditorCharacterType::LetterLike)
            p = TextEditor_PreviousCodePointIndex(self, p);
        // The loop above stops either on the word's first letter at index 0, which is the answer,
        // or on the separator in front of the word, in which case the word starts one code point
        // later.
        if (TextEditor_ClassifyChar(self, p) == TextEditorCharacterType::LetterLike)
            return p;
        return TextEditor_NextCodePointIndex(self, p);
    }
    int32_t TextEditor_FindStartOfNextWord(TextEditor* self, int32_t index)
    {
        const int32_t length = TextEditorLength(self);
        // Unlike FindNextSeparator this stops at the beginning of the next run. "foo  bar" from 0
        // gives 5, but "foo, bar" from 0 gives 3, because the comma starts a symbol run of its
        // own.
        int32_t p = TextEditor_ClampTextIndex(self, index);
        if (p == length)
            return length;
        const TextEditorCharacterType type = TextEditor_ClassifyChar(self, p);
        if (type != TextEditorCharacterType::WhiteSpace)
        {
            while (p < length && TextEditor_ClassifyChar(self, p) == type)
                p = TextEditor_NextCodePointIndex(self, p);
        }
        else
        {
            // A tab or line feed under the index is crossed alone, so consecutive line breaks are
            // walked one by one. A plain space falls through to the skipping loop below.
            const char16_t unit = TextEditorUnit(self, p);
            if (unit == u'\t' || unit == kTextEditorLineFeed)
                return TextEditor_NextCodePointIndex(self, p);
        }
        if (p == length)
            return length;
        // The test is for a plain space, but the loop then takes white space of every kind. "a b"
        // from 0 gives 2, and "a \nb" from 0 passes the line feed too and gives 3, while "a\nb"
        // stops on the line feed at 1.
        if (TextEditorUnit(self, p) == u' ')
        {
            while (p < length && TextEditor_ClassifyChar(self, p) == TextEditorCharacterType::WhiteSpace)
                p = TextEditor_NextCodePointIndex(self, p);
        }
        return p;
    }
    int32_t TextEditor_FindEndOfPreviousWord(TextEditor* self, int32_t index)
    {
        // Returns the start of the run to the left, after passing plain spaces. In "foo bar  "
        // index 9 goes back over two spaces to the 'r' at 6 and then to 4.
        int32_t p = TextEditor_ClampTextIndex(self, index);
        if (p == 0)
            return 0;
        p = TextEditor_PreviousCodePointIndex(self, p);
        while (p > 0 && TextEditorUnit(self, p) == u' ')
            p = TextEditor_PreviousCodePointIndex(self, p);
        const TextEditorCharacterType type = TextEditor_ClassifyChar(self, p);
        // Reached on a tab or line feed, or on a space at index 0. Its own index is returned, so
        // such a character is crossed by itself: in "a\tb" index 2 gives 1.
        if (type == TextEditorCharacterType::WhiteSpace)
            return p;
        // Tests the code point before p, not the one at p, so p stays inside the run and ends on
        // its first character.
        while (p > 0 && TextEditor_ClassifyChar(self, TextEditor_PreviousCodePointIndex(self, p)) == type)
            p = TextEditor_PreviousCodePointIndex(self, p);
        return p;
    }
    int32_t TextEditor_FindEndOfClassification(TextEditor* self, int32_t index, TextEditorDirection direction)
    {
        // Finds one edge of the run of equal character type around index. In "foo bar" index 5
        // gives 7 forward and 4 backward, so the two results together form the half-open range of
        // the word. An empty text gives 0 both ways.
        const int32_t length = TextEditorLength(self);
        if (length == 0)
            return 0;
        int32_t p = TextEditor_ClampTextIndex(self, index);
        // There is no character at the end of the text, so the last one decides the type. A double
        // click past the end of "foo bar" thus still finds "bar".
        if (p == length)
            p = TextEditor_PreviousCodePointIndex(self, p);
        const TextEditorCharacterType type = TextEditor_ClassifyChar(self, p);
        if (direction == TextEditorDirection::Forward)
        {
            for (;;)
            {
                // Steps before testing, since the character at p has the wanted type by
                // definition. The end test comes before the classification because nothing can be
                // classified at length.
                p = TextEditor_NextCodePointIndex(self, p);
                if (p == length)
                    return length;
                if (TextEditor_ClassifyChar(self, p) != type)
                    return p;
            }
        }
        for (;;)
        {
            p = TextEditor_PreviousCodePointIndex(self, p);
            // Index 0 needs its own case because stepping back from it makes no progress. If the
            // first character has the wanted type the run starts at 0, otherwise it starts right
            // after that character.
            if (p == 0)
                return TextEditor_ClassifyChar(self, 0) == type ? 0 : TextEditor_NextCodePointIndex(self, 0);
            if (TextEditor_ClassifyChar(self, p) != type)
                return TextEditor_NextCodePointIndex(self, p);
        }
    }

    // ---- Motion ----
    void TextEditor_MoveLeft(TextEditor* self)
    {
        RequireReceiver(self);
        // Both indices are read before either is written. Without a selection the cursor steps one
        // code point left; with one it collapses to the left edge without a step, so cursor 5 and
        // anchor 2 both end at 2.
        const int32_t cur = TextEditorCursor(self), sel = TextEditorSelect(self);
        if (cur == sel)
            TextEditorSetBoth(self, TextEditor_PreviousCodePointIndex(self, sel));
        else if (cur < sel)
            TextEditorSetSelect(self, cur);
        else
            TextEditorSetCursor(self, sel);
    }
    void TextEditor_MoveRight(TextEditor* self)
    {
        RequireReceiver(self);
        const int32_t cur = TextEditorCursor(self), sel = TextEditorSelect(self);
        // With a selection the right edge is taken without a further step: cursor 2 and anchor 5
        // both end at 5.
        if (cur == sel)
        {
            TextEditorSetCursor(self, TextEditor_NextCodePointIndex(self, sel));
            // Gaining focus here runs OnFocus, which rewrites both indices. The anchor is
            // therefore taken from the cursor's value after the check, so the result is still a
            // single place and not a selection.
            TextEditor_DetectFocusChange(self);
            TextEditorSetSelect(self, self->m_CursorIndex);
        }
        else if (cur < sel)
            TextEditorSetCursor(self, sel);
        else
            TextEditorSetSelect(self, cur);
    }
    void TextEditor_MoveUp(TextEditor* self)
    {
        RequireReceiver(self);
        // Collapses a selection onto its later end before measuring, so the upward move starts
        // there: cursor 2 and anchor 5 both become 5.
        if (TextEditorSelect(self) < TextEditorCursor(self))
            TextEditorSetSelect(self, TextEditorCursor(self));
        else
            TextEditorSetCursor(self, TextEditorSelect(self));
        TextEditor_GrabPixelPositions(self);
        // The cached y is the top of the cursor's row, so one pixel less falls into the row above
        // at the same x.
        self->cursorPixelPos.y -= 1.0f;
        const int32_t index = TextEditorIndexAt(self, self->cursorPixelPos);
        TextEditorSetSelect(self, index);
        TextEditorSetCursor(self, index);
    }
    void TextEditor_MoveDown(TextEditor* self)
    {
        RequireReceiver(self);
        // The opposite choice from MoveUp: a selection collapses onto its earlier end, and the
        // downward move starts from there.
        if (TextEditorSelect(self) > TextEditorCursor(self))
            TextEditorSetSelect(self, TextEditorCursor(self));
        else
            TextEditorSetCursor(self, TextEditorSelect(self));
        TextEditor_GrabPixelPositions(self);
        // A line height reaches the top of the next row, and the 5 extra pixels put the point
        // inside that row instead of on its edge.
        self->cursorPixelPos.y += GUIStyle_get_lineHeight(self->style) + 5.0f;
        const int32_t index = TextEditorIndexAt(self, self->cursorPixelPos);
        TextEditorSetSelect(self, index);
        TextEditorSetCursor(self, index);
    }
    void TextEditor_MoveLineStart(TextEditor* self)
    {
        RequireReceiver(self);
        // The search begins one unit before the earlier end, so a cursor standing on a line feed
        // belongs to the line that feed closes. In "ab\ncd" a cursor at 5 goes to 3 and one at 2
        // goes to 0.
        TextEditorSetBoth(self, TextEditorLastLineFeedAtOrBefore(self, std::min(TextEditorCursor(self), TextEditorSelect(self)) - 1) + 1);
    }
    void TextEditor_MoveLineEnd(TextEditor* self)
    {
        RequireReceiver(self);
        // Starts from the later end of a selection and stops in front of the line feed, so a
        // second call does not move on to the next line.
        TextEditorSetBoth(self, TextEditor_IndexOfEndOfLine(self, std::max(TextEditorCursor(self), TextEditorSelect(self))));
    }
    void TextEditor_MoveGraphicalLineStart(TextEditor* self)
    {
        RequireReceiver(self);
        // Works on displayed rows, while MoveLineStart works on line feeds. In a wrapped line this
        // goes to the start of the visible row under the selection's earlier end.
        TextEditorSetBoth(self, TextEditor_GetGraphicalLineStart(self, std::min(TextEditorCursor(self), TextEditorSelect(self))));
    }
    void TextEditor_MoveGraphicalLineEnd(TextEditor* self)
    {
        RequireReceiver(self);
        // Uses the later end of the selection, so Home and End leave a selection by opposite
        // sides.
        TextEditorSetBoth(self, TextEditor_GetGraphicalLineEnd(self, std::max(TextEditorCursor(self), TextEditorSelect(self))));
    }
    void TextEditor_MoveTextStart(TextEditor* self) { RequireReceiver(self); TextEditorSetBoth(self, 0); }
    void TextEditor_MoveTextEnd(TextEditor* self) { RequireReceiver(self); TextEditorSetBoth(self, TextEditorLength(self)); }
    void TextEditor_MoveParagraphForward(TextEditor* self)
    {
        RequireReceiver(self);
        // The cursor is moved to the later end first, and the anchor joins it last, after the
        // jump.
        TextEditorSetCursor(self, std::max(TextEditorCursor(self), TextEditorSelect(self)));
        // The search starts one unit on, so a cursor already resting on a line feed gets past it.
        // In "ab\ncd" a cursor at 0 goes to 2, and one at 2 goes to 5.
        if (TextEditorCursor(self) < TextEditorLength(self))
            TextEditorSetCursor(self, TextEditor_IndexOfEndOfLine(self, TextEditorCursor(self) + 1));
        TextEditorSetSelect(self, TextEditorCursor(self));
    }
    void TextEditor_MoveParagraphBackward(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditorSetCursor(self, std::min(TextEditorCursor(self), TextEditorSelect(self)));
        // Looking from two units back skips the line feed directly before a line start, so
        // repeated calls climb line by line. In "ab\ncd" a cursor at 5 goes to 3, then from 3 to
        // 0. At 0 or 1 there is no earlier line to look for.
        if (TextEditorCursor(self) > 1)
            TextEditorSetCursor(self, TextEditorLastLineFeedAtOrBefore(self, TextEditorCursor(self) - 2) + 1);
        else
            TextEditorSetCursor(self, 0);
        TextEditorSetSelect(self, TextEditorCursor(self));
    }
    void TextEditor_MoveWordRight(TextEditor* self)
    {
        RequireReceiver(self);
        // A selection is first reduced to its later end, so the word search starts from the right
        // edge whichever way the selection was made.
        TextEditorSetCursor(self, std::max(TextEditorCursor(self), TextEditorSelect(self)));
        TextEditorSetBoth(self, TextEditor_FindNextSeparator(self, TextEditorCursor(self)));
    }
    void TextEditor_MoveWordLeft(TextEditor* self)
    {
        RequireReceiver(self);
        // Takes the earlier end, so the backward search does not begin inside the old selection.
        TextEditorSetCursor(self, std::min(TextEditorCursor(self), TextEditorSelect(self)));
        TextEditorSetBoth(self, TextEditor_FindPrevSeparator(self, TextEditorCursor(self)));
    }
    void TextEditor_MoveToStartOfNextWord(TextEditor* self)
    {
        RequireReceiver(self);
        // With a selection this ends it at its right edge, as the Right key does, and makes no
        // word jump until the next call.
        if (TextEditor_get_hasSelection(self))
            TextEditor_MoveRight(self);
        else
            TextEditorSetBoth(self, TextEditor_FindStartOfNextWord(self, TextEditorCursor(self)));
    }
    void TextEditor_MoveToEndOfPreviousWord(TextEditor* self)
    {
        RequireReceiver(self);
        // Same rule to the left: a selection is collapsed to its left edge by MoveLeft, and only a
        // bare cursor jumps.
        if (TextEditor_get_hasSelection(self))
            TextEditor_MoveLeft(self);
        else
            TextEditorSetBoth(self, TextEditor_FindEndOfPreviousWord(self, TextEditorCursor(self)));
    }

    // ---- Selection ----
    namespace
    {
        void TextEditorSwapIndices(TextEditor* self)
        {
            // Both values are saved before the first setter runs, since that setter overwrites the
            // cursor. The selected range stays the same and only the moving end changes.
            const int32_t cur = TextEditorCursor(self), sel = TextEditorSelect(self);
            TextEditorSetCursor(self, sel);
            TextEditorSetSelect(self, cur);
        }
    }
    void TextEditor_SelectLeft(TextEditor* self)
    {
        RequireReceiver(self);
        // After a word was selected as a whole, the first step should widen it on the side of the
        // key. With cursor 7 and anchor 4 the ends swap, and the cursor then goes from 4 to 3, so
        // the selection is 3 to 7 instead of shrinking to 4 to 6.
        if (self->justSelected && TextEditorCursor(self) > TextEditorSelect(self))
            TextEditorSwapIndices(self);
        // Cleared after one step, so later steps move the same end and can shrink the selection as
        // usual.
        self->justSelected = false;
        TextEditorSetCursor(self, TextEditor_PreviousCodePointIndex(self, TextEditorCursor(self)));
    }
    void TextEditor_SelectRight(TextEditor* self)
    {
        RequireReceiver(self);
        // Mirror case: with cursor 4 and anchor 7 the ends swap and the cursor moves on from 7 to
        // 8.
        if (self->justSelected && TextEditorCursor(self) < TextEditorSelect(self))
            TextEditorSwapIndices(self);
        self->justSelected = false;
        TextEditorSetCursor(self, TextEditor_NextCodePointIndex(self, TextEditorCursor(self)));
    }
    void TextEditor_SelectUp(TextEditor* self)
    {
        RequireReceiver(self);
        // Same pixel probe as MoveUp, but nothing is collapsed beforehand and the anchor is left
        // alone, so the selection grows or shrinks with the cursor.
        TextEditor_GrabPixelPositions(self);
        self->cursorPixelPos.y -= 1.0f;
        TextEditorSetCursor(self, TextEditorIndexAt(self, self->cursorPixelPos));
    }
    void TextEditor_SelectDown(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditor_GrabPixelPositions(self);
        // Same probe distance as MoveDown; the two have to match for Shift with Down to reach the
        // row that Down alone reaches.
        self->cursorPixelPos.y += GUIStyle_get_lineHeight(self->style) + 5.0f;
        TextEditorSetCursor(self, TextEditorIndexAt(self, self->cursorPixelPos));
    }
    // Only the cursor moves, so the text between the old anchor and the start becomes the
    // selection.
    void TextEditor_SelectTextStart(TextEditor* self) { RequireReceiver(self); TextEditorSetCursor(self, 0); }
    void TextEditor_SelectTextEnd(TextEditor* self) { RequireReceiver(self); TextEditorSetCursor(self, TextEditorLength(self)); }
    void TextEditor_SelectGraphicalLineStart(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditorSetCursor(self, TextEditor_GetGraphicalLineStart(self, TextEditorCursor(self)));
    }
    void TextEditor_SelectGraphicalLineEnd(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditorSetCursor(self, TextEditor_GetGraphicalLineEnd(self, TextEditorCursor(self)));
    }
    void TextEditor_ExpandSelectGraphicalLineStart(TextEditor* self)
    {
        RequireReceiver(self);
        // Widens the selection to the left whichever end the cursor is on. With cursor 8 and
        // anchor 3 in a row that starts at 0, the cursor goes to 0 and the anchor takes over 8, so
        // the old range stays covered.
        const int32_t cur = TextEditorCursor(self), sel = TextEditorSelect(self);
        if (cur < sel)
            TextEditorSetCursor(self, TextEditor_GetGraphicalLineStart(self, cur));
        else
        {
            TextEditorSetCursor(self, TextEditor_GetGraphicalLineStart(self, sel));
            TextEditorSetSelect(self, cur);
        }
    }
    void TextEditor_ExpandSelectGraphicalLineEnd(TextEditor* self)
    {
        RequireReceiver(self);
        // Mirror of the function above: the later end goes to the end of its row, and if that end
        // was the anchor, the old cursor position becomes the new anchor.
        const int32_t cur = TextEditorCursor(self), sel = TextEditorSelect(self);
        if (cur > sel)
            TextEditorSetCursor(self, TextEditor_GetGraphicalLineEnd(self, cur));
        else
        {
            TextEditorSetCursor(self, TextEditor_GetGraphicalLineEnd(self, sel));
            TextEditorSetSelect(self, cur);
        }
    }
    void TextEditor_SelectWordRight(TextEditor* self)
    {
        RequireReceiver(self);
        const int32_t sel0 = TextEditorSelect(self), cur0 = TextEditorCursor(self);
        // The anchor is laid on the cursor for the moment, because MoveWordRight starts from the
        // later of the two and would otherwise jump from the anchor.
        TextEditorSetSelect(self, cur0);
        TextEditor_MoveWordRight(self);
        // Puts the real anchor back, since the motion has dragged it along with the cursor.
        TextEditorSetSelect(self, sel0);
        // A cursor that started left of the anchor stops at it instead of crossing. In "foo bar"
        // with cursor 0 and anchor 2 the jump reaches 3 and is pulled back to 2, which leaves an
        // empty selection.
        if (cur0 < sel0)
            TextEditorSetCursor(self, std::min(TextEditorCursor(self), TextEditorSelect(self)));
    }
    void TextEditor_SelectWordLeft(TextEditor* self)
    {
        RequireReceiver(self);
        const int32_t sel0 = TextEditorSelect(self), cur0 = TextEditorCursor(self);
        // Same temporary collapse as in SelectWordRight, here so that MoveWordLeft starts at the
        // cursor and not at an earlier anchor.
        TextEditorSetSelect(self, cur0);
        TextEditor_MoveWordLeft(self);
        TextEditorSetSelect(self, sel0);
        // Stops at the anchor when coming from its right: in "foo bar" with anchor 5 and cursor 7
        // the jump reaches 4 and is held at 5.
        if (sel0 < cur0)
            TextEditorSetCursor(self, std::max(TextEditorCursor(self), TextEditorSelect(self)));
    }
    void TextEditor_SelectToStartOfNextWord(TextEditor* self)
    {
        RequireReceiver(self);
        // Uses the run-based search and has no stop at the anchor, so one call can take the cursor
        // from one side of the anchor to the other.
        TextEditorSetCursor(self, TextEditor_FindStartOfNextWord(self, TextEditorCursor(self)));
    }
    void TextEditor_SelectToEndOfPreviousWord(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditorSetCursor(self, TextEditor_FindEndOfPreviousWord(self, TextEditorCursor(self)));
    }
    void TextEditor_SelectParagraphForward(TextEditor* self)
    {
        RequireReceiver(self);
        // Noted before the move, because afterwards the old side can no longer be told from the
        // indices.
        const bool wasBefore = TextEditorCursor(self) < TextEditorSelect(self);
        if (TextEditorCursor(self) < TextEditorLength(self))
        {
            TextEditorSetCursor(self, TextEditor_IndexOfEndOfLine(self, TextEditorCursor(self) + 1));
            // A cursor that would pass the anchor stops on it. In "ab\ncd" with cursor 0 and
            // anchor 1 the line end at 2 is cut back to 1.
            if (wasBefore && TextEditorCursor(self) > TextEditorSelect(self))
                TextEditorSetCursor(self, TextEditorSelect(self));
        }
    }
    void TextEditor_SelectParagraphBackward(TextEditor* self)
    {
        RequireReceiver(self);
        const int32_t cur = TextEditorCursor(self);
        // From 0 or 1 there is no earlier line. Both ends go to 0 here, so an existing selection
        // is dropped in this case.
        if (cur < 2)
        {
            TextEditorSetCursor(self, 0);
            TextEditorSetSelect(self, 0);
            return;
        }
        // Remembers the side for the same stop at the anchor that the forward version makes.
        const bool wasAfter = cur > TextEditorSelect(self);
        TextEditorSetCursor(self, TextEditorLastLineFeedAtOrBefore(self, cur - 2) + 1);
        if (wasAfter && TextEditorCursor(self) < TextEditorSelect(self))
            TextEditorSetCursor(self, TextEditorSelect(self));
    }
    void TextEditor_SelectAll(TextEditor* self)
    {
        RequireReceiver(self);
        // The cursor ends at the start and the anchor at the end, so a following Shift with an
        // arrow key moves the left edge.
        TextEditorSetCursor(self, 0);
        TextEditorSetSelect(self, TextEditorLength(self));
    }
    void TextEditor_SelectNone(TextEditor* self) { RequireReceiver(self); TextEditorSetSelect(self, TextEditorCursor(self)); }
    void TextEditor_SelectCurrentWord(TextEditor* self)
    {
        RequireReceiver(self);
        // The cursor is saved because both ends are searched from the same place, while the first
        // setter already moves it.
        const int32_t p = TextEditorCursor(self);
        // Keeps the direction of an existing selection. Without one the cursor goes to the end: in
        // "foo bar" a cursor at 5 gives cursor 7 and anchor 4.
        if (p < TextEditorSelect(self))
        {
            TextEditorSetCursor(self, TextEditor_FindEndOfClassification(self, p, TextEditorDirection::Backward));
            TextEditorSetSelect(self, TextEditor_FindEndOfClassification(self, p, TextEditorDirection::Forward));
        }
        else
        {
            TextEditorSetCursor(self, TextEditor_FindEndOfClassification(self, p, TextEditorDirection::Forward));
            TextEditorSetSelect(self, TextEditor_FindEndOfClassification(self, p, TextEditorDirection::Backward));
        }
        // Tells the next SelectLeft or SelectRight that it may swap the ends once.
        self->justSelected = true;
    }
    void TextEditor_SelectCurrentParagraph(TextEditor* self)
    {
        RequireReceiver(self);
        // The 1 takes the closing line feed into the selection. On the last line the sum is one
        // past the end, and the setter clamps it back to the length.
        if (TextEditorCursor(self) < TextEditorLength(self))
            TextEditorSetCursor(self, TextEditor_IndexOfEndOfLine(self, TextEditorCursor(self)) + 1);
        // Looks from one unit before the anchor, so an anchor on a line feed finds the start of
        // the line it closes. In "ab\ncd" with both ends at 1 the result is cursor 3 and anchor 0.
        if (TextEditorSelect(self) != 0)
            TextEditorSetSelect(self, TextEditorLastLineFeedAtOrBefore(self, TextEditorSelect(self) - 1) + 1);
    }

    // ---- Mouse placement ----
    namespace
    {
        int32_t TextEditorIndexAtFieldPoint(TextEditor* self, Vector2 point)
        {
            // The text is drawn shifted by the scroll offset, so the offset is added back to turn
            // a point on the field into a point in the unscrolled text.
            return TextEditorIndexAt(self, Vector2{point.x + self->scrollOffset.x, point.y + self->scrollOffset.y});
        }
    }
    void TextEditor_MoveCursorToPosition(TextEditor* self, Vector2 point)
    {
        RequireReceiver(self);
        Event* current = Event_get_current();
        // Without a current event the click counts as one without Shift.
        TextEditor_MoveToPoint(self, point, current != nullptr && Event_get_shift(current));
    }
    void TextEditor_MoveToPoint(TextEditor* self, Vector2 point, bool shift)
    {
        RequireReceiver(self);
        // The anchor takes the clicked index and the cursor follows it unless Shift is down. With
        // Shift the cursor keeps its place, and the text between the two is selected.
        TextEditorSetSelect(self, TextEditorIndexAtFieldPoint(self, point));
        if (!shift)
            TextEditorSetCursor(self, TextEditorSelect(self));
        // Comes last on purpose to be known: if this click gives the editor focus, OnFocus
        // replaces the indices just placed, and a single line ends up fully selected.
        TextEditor_DetectFocusChange(self);
    }
    void TextEditor_SelectToPosition(TextEditor* self, Vector2 point)
    {
        RequireReceiver(self);
        int32_t p = TextEditorIndexAtFieldPoint(self, point);
        // In a plain drag only the cursor follows the mouse, and the anchor stays where the press
        // put it.
        if (!self->dragSelectsWholeWords)
        {
            TextEditorSetCursor(self, p);
            return;
        }
        // Both places are corrected before use, because they are compared and classified directly
        // below. The stored anchor may date from before a text change and lie past the present
        // end.
        p = TextEditor_EnsureValidCodePointIndex(self, p);
        self->dragAnchorIndex = TextEditor_EnsureValidCodePointIndex(self, self->dragAnchorIndex);
        const int32_t anchor = self->dragAnchorIndex;
        const int32_t length = TextEditorLength(self);
        if (self->dragSnapUnit == TextEditorDragSelection::Words)
        {
            // The word under the drag's starting point stays selected in both directions. In "foo
            // bar baz" with the start at 5, dragging to 1 selects 0 to 7, and dragging to 9
            // selects 4 to 11.
            if (p < anchor)
            {
                TextEditorSetCursor(self, TextEditor_FindEndOfClassification(self, p, TextEditorDirection::Backward));
                TextEditorSetSelect(self, TextEditor_FindEndOfClassification(self, anchor, TextEditorDirection::Forward));
            }
            else
            {
                TextEditorSetCursor(self, TextEditor_FindEndOfClassification(self, p, TextEditorDirection::Forward));
                TextEditorSetSelect(self, TextEditor_FindEndOfClassification(self, anchor, TextEditorDirection::Backward));
            }
            return;
        }
        if (p < anchor)
        {
            TextEditorSetCursor(self, p > 0 ? TextEditorLastLineFeedAtOrBefore(self, std::max(0, p - 2)) + 1 : 0);
            TextEditorSetSelect(self, TextEditorLastLineFeedAtOrBefore(self, anchor));
        }
        else
        {
            // Paragraphs are bounded by line feeds. Dragging forward, the cursor stops in front of
            // the feed that ends the line at p, or at the end of the text.
            TextEditorSetCursor(self, p < length ? TextEditor_IndexOfEndOfLine(self, p) : length);
            TextEditorSetSelect(self, TextEditorLastLineFeedAtOrBefore(self, std::max(0, anchor - 2)) + 1);
        }
    }
    void TextEditor_MouseDragSelectsWholeWords(TextEditor* self, bool on)
    {
        RequireReceiver(self);
        // The cursor's present place becomes the fixed point of the drag, so the cursor has to be
        // positioned before this call.
        self->dragSelectsWholeWords = on;
        self->dragAnchorIndex = self->m_CursorIndex;
    }
    void TextEditor_DragSnap(TextEditor* self, TextEditorDragSelection unit)
    {
        RequireReceiver(self);
        // Has an effect only while dragSelectsWholeWords is on, since SelectToPosition returns
        // before reading it otherwise.
        self->dragSnapUnit = unit;
    }

    // ---- Editing ----
    namespace
    {
        std::u16string TextEditorUnits(TextEditor* self)
        {
            managed::String* text = TextEditorText(self);
            // A missing string is edited as an empty one. The result is a separate buffer, so the
            // edits below work on it and leave the managed string alone until the new text is
            // stored.
            if (text == nullptr)
                return {};
            return std::u16string(managed::StringGetChars(text), size_t(managed::StringGetLength(text)));
        }
        void TextEditorStoreText(TextEditor* self, const std::u16string& text)
        {
            // Writes the content directly and does not correct the indices as TextEditor_set_text
            // does. A caller that shortens the text has to put the cursor and the anchor in range
            // itself.
            GUIContent_set_text(self->content, managed::StringNewUtf16(text.data(), int32_t(text.size())));
        }
        // Removes [from, to) of the text; the indices are left to the caller.
        void TextEditorRemove(TextEditor* self, int32_t from, int32_t to)
        {
            std::u16string text = TextEditorUnits(self);
            // The end is clamped to no less than the start, so the length is not negative and a
            // reversed range removes nothing.
            from = std::clamp(from, 0, int32_t(text.size()));
            to = std::clamp(to, from, int32_t(text.size()));
            text.erase(size_t(from), size_t(to - from));
            TextEditorStoreText(self, text);
        }
        // Removes [from, cursor) of the text and puts the cursor and the selection's anchor at from.
        void TextEditorRemoveBackTo(TextEditor* self, int32_t from, int32_t cursor)
        {
            // The text is shortened first, because the setters below measure the text that is
            // current when they run.
            TextEditorRemove(self, from, cursor);
            TextEditorSetCursor(self, from);
            TextEditorSetSelect(self, from);
        }
        void TextEditorLogMessage(const std::string& message) { Debug_Log(managed::StringNew(message.c_str())); }
    }

    bool TextEditor_DeleteSelection(TextEditor* self)
    {
        RequireReceiver(self);
        // Returns true only when something was removed, which lets the delete functions use it as
        // their first step and stop there.
        const int32_t cur = TextEditorCursor(self), sel = TextEditorSelect(self);
        if (cur == sel)
            return false;
        // The index at the later end is the one that has to move, since the other already stands
        // where the gap closes. Cursor 2 and anchor 5 remove units 2 to 4 and leave both at 2.
        if (cur < sel)
        {
            TextEditorRemove(self, cur, sel);
            TextEditorSetSelect(self, cur);
        }
        else
        {
            TextEditorRemove(self, sel, cur);
            TextEditorSetCursor(self, sel);
        }
        return true;
    }
    bool TextEditor_Delete(TextEditor* self)
    {
        RequireReceiver(self);
        // With a selection the key removes just that and no extra character.
        if (TextEditor_DeleteSelection(self))
            return true;
        const int32_t cur = TextEditorCursor(self);
        if (cur >= TextEditorLength(self))
            return false;
        // Removes a whole code point, so both halves of a surrogate pair go together. The removed
        // text lies behind the cursor, so the indices need no change.
        TextEditorRemove(self, cur, TextEditor_NextCodePointIndex(self, cur));
        return true;
    }
    bool TextEditor_Backspace(TextEditor* self)
    {
        RequireReceiver(self);
        if (TextEditor_DeleteSelection(self))
            return true;
        const int32_t cur = TextEditorCursor(self);
        // At the start nothing is left to remove. The result is false, which tells the caller that
        // the text is unchanged.
        if (cur <= 0)
            return false;
        // Steps by code point, so one press takes a full surrogate pair and not half of it.
        const int32_t p = TextEditor_PreviousCodePointIndex(self, cur);
        TextEditorRemoveBackTo(self, p, cur);
        return true;
    }
    bool TextEditor_DeleteWordBack(TextEditor* self)
    {
        RequireReceiver(self);
        if (TextEditor_DeleteSelection(self))
            return true;
        const int32_t cur = TextEditorCursor(self);
        // Uses the same boundary as the word motion to the left, so the key removes what that
        // motion would cross: "foo bar" with the cursor at 7 becomes "foo ".
        const int32_t p = TextEditor_FindEndOfPreviousWord(self, cur);
        if (p == cur)
            return false;
        TextEditorRemoveBackTo(self, p, cur);
        return true;
    }
    bool TextEditor_DeleteWordForward(TextEditor* self)
    {
        RequireReceiver(self);
        if (TextEditor_DeleteSelection(self))
            return true;
        const int32_t cur = TextEditorCursor(self);
        // The boundary includes the spaces after the word: "foo bar" with the cursor at 0 becomes
        // "bar".
        const int32_t p = TextEditor_FindStartOfNextWord(self, cur);
        if (cur >= TextEditorLength(self))
            return false;
        TextEditorRemove(self, cur, p);
        return true;
    }
    bool TextEditor_DeleteLineBack(TextEditor* self)
    {
        RequireReceiver(self);
        if (TextEditor_DeleteSelection(self))
            return true;
        const int32_t cur = TextEditorCursor(self);
        int32_t p = cur;
        // Looks at the unit before p and stops right after a line feed, so the feed itself is
        // kept. At the start of a line nothing is removed and the result is false.
        while (p > 0 && TextEditorUnit(self, p - 1) != kTextEditorLineFeed)
            --p;
        if (p == cur)
            return false;
        TextEditorRemoveBackTo(self, p, cur);
        return true;
    }
    void TextEditor_ReplaceSelection(TextEditor* self, managed::String* replacement)
    {
        RequireReceiver(self);
        (void)TextEditor_DeleteSelection(self);
        // Read after the deletion, so the copy has the gap already closed and the cursor marks the
        // insertion point in it.
        std::u16string text = TextEditorUnits(self);
        const int32_t at = std::clamp(TextEditorCursor(self), 0, int32_t(text.size()));
        // A null or empty replacement turns the call into a plain removal of the selection.
        const int32_t length = replacement != nullptr ? managed::StringGetLength(replacement) : 0;
        if (length > 0)
            text.insert(size_t(at), managed::StringGetChars(replacement), size_t(length));
        TextEditorStoreText(self, text);
        // Set after the text is stored, because the setter clamps to the current length. Replacing
        // units 1 to 2 of "abcd" with "XY" gives "aXYd" with both ends at 3.
        TextEditorSetCursor(self, at + length);
        TextEditorSetSelect(self, at + length);
    }
    void TextEditor_Insert(TextEditor* self, char16_t c)
    {
        RequireReceiver(self);
        // The character is one UTF-16 unit. It goes the same way as pasted text, so typing over a
        // selection replaces it.
        TextEditor_ReplaceSelection(self, managed::StringNewUtf16(&c, 1));
    }

    // ---- Clipboard ----
    void TextEditor_Copy(TextEditor* self)
    {
        RequireReceiver(self);
        const int32_t cur = TextEditorCursor(self), sel = TextEditorSelect(self);
        // Without a selection the clipboard keeps its old text. A password field is not copied
        // even when part of it is selected.
        if (cur == sel || self->isPassword)
            return;
        const std::u16string text = TextEditorUnits(self);
        const int32_t from = std::min(cur, sel), to = std::max(cur, sel);
        GUIUtility_set_systemCopyBuffer(managed::StringNewUtf16(text.data() + from, to - from));
    }
    bool TextEditor_Cut(TextEditor* self)
    {
        RequireReceiver(self);
        // Refused here as well as in Copy. Without this test Copy would do nothing, and the
        // deletion would still remove the text.
        if (self->isPassword)
            return false;
        // Copy has to come first, since the deletion ends the selection it reads. The result is
        // false when nothing was selected.
        TextEditor_Copy(self);
        return TextEditor_DeleteSelection(self);
    }
    bool TextEditor_Paste(TextEditor* self)
    {
        RequireReceiver(self);
        managed::String* buffer = GUIUtility_get_systemCopyBuffer();
        // An empty clipboard leaves the text alone, including a selection that a paste would
        // otherwise replace.
        if (buffer == nullptr || managed::StringGetLength(buffer) == 0)
            return false;
        if (!self->multiline)
        {
            // A line break of either convention becomes one space, then any lone line feed or
            // carriage return one space each: a single line never takes a break from the clipboard.
            std::u16string text(managed::StringGetChars(buffer), size_t(managed::StringGetLength(buffer)));
            std::u16string joined;
            joined.reserve(text.size());
            for (size_t i = 0; i < text.size(); ++i)
            {
                // The pair is tested before the single characters, and the extra step skips its
                // line feed. "a\r\nb\nc" becomes "a b c" and not "a  b c".
                if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                {
                    joined.push_back(u' ');
                    ++i;
                }
                else if (text[i] == u'\r' || text[i] == u'\n')
                    joined.push_back(u' ');
                else
                    joined.push_back(text[i]);
            }
            buffer = managed::StringNewUtf16(joined.data(), int32_t(joined.size()));
        }
        // Replaces the selection, or inserts at the cursor when there is none, and leaves the
        // cursor behind the pasted text.
        TextEditor_ReplaceSelection(self, buffer);
        return true;
    }

    // ---- Key bindings ----
    namespace
    {
        using Op = TextEditOperation;
        // Rows 1 to 4, 9, 10, 12 and 13 are the key-string table's names; the others follow the
        // desktop convention: Shift selects, Control moves by word (and by paragraph up and down),
        // Alt moves to word starts and ends, Control with a letter edits the clipboard.
        constexpr TextEditorKeyBinding kTextEditorKeyBindings[] = {
            {"left", Op::MoveLeft},
            {"right", Op::MoveRight},
            {"up", Op::MoveUp},
            {"down", Op::MoveDown},
            {"#left", Op::SelectLeft},
            {"#right", Op::SelectRight},
            {"#up", Op::SelectUp},
            {"#down", Op::SelectDown},
            {"delete", Op::Delete},
            {"backspace", Op::Backspace},
            {"#backspace", Op::Backspace},
            {"home", Op::MoveGraphicalLineStart},
            {"end", Op::MoveGraphicalLineEnd},
            {"^left", Op::MoveWordLeft},
            {"^right", Op::MoveWordRight},
            {"^up", Op::MoveParagraphBackward},
            {"^down", Op::MoveParagraphForward},
            {"&left", Op::MoveToEndOfPreviousWord},
            {"&right", Op::MoveToStartOfNextWord},
            {"&up", Op::MoveParagraphBackward},
            {"&down", Op::MoveParagraphForward},
            {"#^left", Op::SelectToEndOfPreviousWord},
            {"#^right", Op::SelectToStartOfNextWord},
            {"#^up", Op::SelectParagraphBackward},
            {"#^down", Op::SelectParagraphForward},
            {"#home", Op::SelectGraphicalLineStart},
            {"#end", Op::SelectGraphicalLineEnd},
            {"^delete", Op::DeleteWordForward},
            {"^backspace", Op::DeleteWordBack},
            {"%backspace", Op::DeleteLineBack},
            {"^a", Op::SelectAll},
            {"^x", Op::Cut},
            {"^c", Op::Copy},
            {"^v", Op::Paste},
            {"#delete", Op::Cut},
            {"^insert", Op::Copy},
            {"#insert", Op::Paste},
        };
        // Taken from the table itself, so a new row changes the event array and the matching loop
        // without a second edit.
        constexpr int32_t kTextEditorKeyBindingCount = int32_t(sizeof(kTextEditorKeyBindings) / sizeof(kTextEditorKeyBindings[0]));

        void TextEditorInitKeyActions()
        {
            // Entry i is parsed from row i. HandleKeyEvent uses one index for both the event and
            // the operation, so the order must stay the same.
            managed::Array* events = managed::ArrayNew(EventClass(), size_t(kTextEditorKeyBindingCount));
            for (int32_t i = 0; i < kTextEditorKeyBindingCount; ++i)
                managed::ArraySetRef(events, size_t(i), Event_ParseKeyString(managed::StringNew(kTextEditorKeyBindings[i].key)));
            g_TextEditorKeyEvents = events;
        }
    }

    const TextEditorKeyBinding* TextEditorKeyBindings(int32_t& count)
    {
        // Hands out the static table itself and reports its length through count, so the caller
        // has nothing to free.
        count = kTextEditorKeyBindingCount;
        return kTextEditorKeyBindings;
    }

    bool TextEditor_HandleKeyEvent(TextEditor* self, Event* e)
    {
        RequireReceiver(self);
        // Built on first use. Declaring the class again sets the pointer back to null, which leads
        // here again.
        if (g_TextEditorKeyEvents == nullptr)
            TextEditorInitKeyActions();
        // Caps Lock is taken out for the comparison, as the bindings do not carry it; otherwise
        // Control with A would stop matching while the lock is on. The full value is kept so it
        // can be put back.
        const int32_t modifiers = Event_get_modifiers(e);
        Event_set_modifiers(e, modifiers & ~int32_t(EventModifiers::CapsLock));
        bool handled = false;
        for (int32_t i = 0; i < kTextEditorKeyBindingCount; ++i)
        {
            auto* bound = static_cast<Event*>(managed::ArrayGetRef(g_TextEditorKeyEvents, size_t(i)));
            // The hash and the full comparison must both agree. The first matching row wins and
            // ends the search.
            if (Event_GetHashCode(bound) == Event_GetHashCode(e) && Event_Equals(bound, e))
            {
                (void)TextEditor_PerformOperation(self, kTextEditorKeyBindings[i].operation);
                // Means that a binding matched, not that the text changed: the operation's own
                // result is dropped, so Backspace at the start of the text still counts as
                // handled.
                handled = true;
                break;
            }
        }
        // The caller's event gets its Caps Lock bit back. The loop leaves with break and not
        // return so that this line runs on a match too.
        Event_set_modifiers(e, modifiers);
        return handled;
    }

    bool TextEditor_PerformOperation(TextEditor* self, TextEditOperation operation)
    {
        RequireReceiver(self);
        // Requested even when the index does not change, so pressing Right at the end of the text
        // still scrolls a cursor that is out of view back in.
        self->revealCursor = true;
        switch (operation)
        {
            case Op::MoveLeft: TextEditor_MoveLeft(self); break;
            case Op::MoveRight: TextEditor_MoveRight(self); break;
            case Op::MoveUp: TextEditor_MoveUp(self); break;
            case Op::MoveDown: TextEditor_MoveDown(self); break;
            case Op::MoveLineStart: TextEditor_MoveLineStart(self); break;
            case Op::MoveLineEnd: TextEditor_MoveLineEnd(self); break;
            case Op::MoveTextStart: TextEditor_MoveTextStart(self); break;
            case Op::MoveTextEnd: TextEditor_MoveTextEnd(self); break;
            case Op::MoveGraphicalLineStart: TextEditor_MoveGraphicalLineStart(self); break;
            case Op::MoveGraphicalLineEnd: TextEditor_MoveGraphicalLineEnd(self); break;
            case Op::MoveWordLeft: TextEditor_MoveWordLeft(self); break;
            case Op::MoveWordRight: TextEditor_MoveWordRight(self); break;
            case Op::MoveParagraphForward: TextEditor_MoveParagraphForward(self); break;
            case Op::MoveParagraphBackward: TextEditor_MoveParagraphBackward(self); break;
            case Op::MoveToStartOfNextWord: TextEditor_MoveToStartOfNextWord(self); break;
            case Op::MoveToEndOfPreviousWord: TextEditor_MoveToEndOfPreviousWord(self); break;
            case Op::SelectLeft: TextEditor_SelectLeft(self); break;
            case Op::SelectRight: TextEditor_SelectRight(self); break;
            case Op::SelectUp: TextEditor_SelectUp(self); break;
            case Op::SelectDown: TextEditor_SelectDown(self); break;
            case Op::SelectTextStart: TextEditor_SelectTextStart(self); break;
            case Op::SelectTextEnd: TextEditor_SelectTextEnd(self); break;
            case Op::ExpandSelectGraphicalLineStart: TextEditor_ExpandSelectGraphicalLineStart(self); break;
            case Op::ExpandSelectGraphicalLineEnd: TextEditor_ExpandSelectGraphicalLineEnd(self); break;
            case Op::SelectGraphicalLineStart: TextEditor_SelectGraphicalLineStart(self); break;
            case Op::SelectGraphicalLineEnd: TextEditor_SelectGraphicalLineEnd(self); break;
            case Op::SelectWordLeft: TextEditor_SelectWordLeft(self); break;
            case Op::SelectWordRight: TextEditor_SelectWordRight(self); break;
            case Op::SelectToEndOfPreviousWord: TextEditor_SelectToEndOfPreviousWord(self); break;
            case Op::SelectToStartOfNextWord: TextEditor_SelectToStartOfNextWord(self); break;
            case Op::SelectParagraphBackward: TextEditor_SelectParagraphBackward(self); break;
            case Op::SelectParagraphForward: TextEditor_SelectParagraphForward(self); break;
            // The editing cases return the function's own result, which says whether it acted on
            // the text. Motions, selections and Copy fall out of the switch and give false.
            case Op::Delete: return TextEditor_Delete(self);
            case Op::Backspace: return TextEditor_Backspace(self);
            case Op::DeleteWordBack: return TextEditor_DeleteWordBack(self);
            case Op::DeleteWordForward: return TextEditor_DeleteWordForward(self);
            case Op::DeleteLineBack: return TextEditor_DeleteLineBack(self);
            case Op::Cut: return TextEditor_Cut(self);
            case Op::Copy: TextEditor_Copy(self); break;
            case Op::Paste: return TextEditor_Paste(self);
            case Op::SelectAll: TextEditor_SelectAll(self); break;
            case Op::SelectNone: TextEditor_SelectNone(self); break;
            default:
                // An operation without a case is logged by its number and reported as no change.
                TextEditorLogMessage("TextEditor: no action for operation " + std::to_string(int32_t(operation)));
                return false;
        }
        return false;
    }

    // ---- Scrolling and drawing ----
    void TextEditor_UpdateScrollOffset(TextEditor* self)
    {
        RequireReceiver(self);
        GUIStyle* style = self->style;
        RectOffset* padding = GUIStyle_get_padding(style);
        const float padLeft = float(RectOffset_get_left(padding)), padRight = float(RectOffset_get_right(padding));
        const float padTop = float(RectOffset_get_top(padding)), padBottom = float(RectOffset_get_bottom(padding));
        const Rect position = self->m_Position;
        // The area left for text inside the padding. The reveal steps below keep the cursor within
        // it.
        const float innerWidth = position.width - padLeft - padRight;
        const float innerHeight = position.height - padTop - padBottom;
        // Measured in a rectangle at the origin, so the point is relative to the field and can be
        // compared directly with the scroll offset.
        self->cursorPixelPos =
            GUIStyle_GetCursorPixelPosition(style, Rect{0.0f, 0.0f, position.width, position.height}, self->content, self->m_CursorIndex);
        // The height is asked for the field's width, so lines that wrap at that width are counted.
        const Vector2 textSize{GUIStyle_CalcSize(style, self->content).x, GUIStyle_CalcHeight(style, self->content, position.width)};

        Vector2& scroll = self->scrollOffset;
        // Text that fits needs no offset and loses an old one, whether or not a reveal was
        // requested.
        if (textSize.x < position.width)
            scroll.x = 0.0f;
        else if (self->revealCursor)
        {
            // Scrolls just far enough to the right. With a width of 100 and padding of 5 on both
            // sides, the inner width is 90, and a cursor at x 150 moves the offset from 0 to 60.
            if (self->cursorPixelPos.x + 1.0f > scroll.x + innerWidth)
                scroll.x = self->cursorPixelPos.x - innerWidth;
            // Scrolls back when the cursor lies left of the visible part. With an offset of 60 and
            // left padding of 5, a cursor at x 20 gives an offset of 15.
            if (self->cursorPixelPos.x < scroll.x + padLeft)
                scroll.x = self->cursorPixelPos.x - padLeft;
        }
        if (textSize.y < innerHeight)
            scroll.y = 0.0f;
        else if (self->revealCursor)
        {
            const float lineHeight = GUIStyle_get_lineHeight(style);
            // Places the bottom of the cursor's row on the lower inner edge. With a line height of
            // 15, an inner height of 50 and top padding of 2, a cursor at y 70 gives 70 - 50 - 2 +
            // 15 = 33.
            if (self->cursorPixelPos.y + lineHeight > scroll.y + innerHeight + padTop)
                scroll.y = self->cursorPixelPos.y - innerHeight - padTop + lineHeight;
            if (self->cursorPixelPos.y < scroll.y + padTop)
                scroll.y = self->cursorPixelPos.y - padTop;
        }
        // After text was removed the old offset can leave empty room below. With a text height of
        // 120, a field of 54 including padding and an offset of 80, only 40 pixels remain, so the
        // offset goes down to 66.
        if (scroll.y > 0.0f && textSize.y - scroll.y < innerHeight + padTop + padBottom)
            scroll.y = textSize.y - innerHeight - padTop - padBottom;
        // The step above goes below zero when the text is higher than the inner area but lower
        // than the whole field, for example 52 - 54 = -2.
        scroll.y = std::max(scroll.y, 0.0f);
        // The request is used up. Until the next one, the offset is not drawn back to the cursor.
        self->revealCursor = false;
    }
    void TextEditor_UpdateScrollOffsetIfNeeded(TextEditor* self, Event* e)
    {
        RequireReceiver(self);
        // No event is treated as a repaint, so nothing is updated then.
        const int32_t type = e != nullptr ? Event_get_type(e) : int32_t(EventType::Repaint);
        // Repaint and layout passes leave the offset as it is; other event types, such as keys and
        // mouse input, can have moved the cursor or changed the text.
        if (type != int32_t(EventType::Repaint) && type != int32_t(EventType::Layout))
            TextEditor_UpdateScrollOffset(self);
    }

    void TextEditor_DrawCursor(TextEditor* self, managed::String* newText)
    {
        RequireReceiver(self);
        // The content object is borrowed for drawing and shows other text for a while, so the
        // stored string is held here and put back at the end.
        managed::String* kept = TextEditorText(self);
        const int32_t cur = TextEditorCursor(self), sel = TextEditorSelect(self);
        int32_t pos = cur;
        // The text an input method is still composing. It is shown in the field but is not part of
        // the stored text yet.
        managed::String* composition = Input_get_compositionString();
        const int32_t compositionLength = composition != nullptr ? managed::StringGetLength(composition) : 0;
        int32_t compositionStart = cur;
        if (compositionLength > 0)
        {
            // The composition stands in for the selection, whichever way round it was made.
            const std::u16string text = newText != nullptr ? std::u16string(managed::StringGetChars(newText), size_t(managed::StringGetLength(newText)))
                                                           : std::u16string();
            const int32_t length = int32_t(text.size());
            // The indices belong to the stored text, while newText may have another length, so
            // they are clamped before cutting. For "abcd" with cursor 3, anchor 1 and composition
            // "XY" the field shows "aXYd".
            compositionStart = std::clamp(std::min(cur, sel), 0, length);
            const int32_t after = std::clamp(std::max(cur, sel), compositionStart, length);
            std::u16string shown = text.substr(0, size_t(compositionStart));
            shown.append(managed::StringGetChars(composition), size_t(compositionLength));
            shown.append(text, size_t(after), std::u16string::npos);
            GUIContent_set_text(self->content, managed::StringNewUtf16(shown.data(), int32_t(shown.size())));
            // The cursor is drawn behind the composed text, at 1 + 2 = 3 in that example. The
            // editor's own index does not move.
            pos = compositionStart + compositionLength;
        }
        else
            GUIContent_set_text(self->content, newText);

        GUIStyle* style = self->style;
        const Rect position = self->m_Position;
        self->cursorPixelPos = GUIStyle_GetCursorPixelPosition(style, Rect{0.0f, 0.0f, position.width, position.height}, self->content, pos);
        // The original offset is saved because the style is altered for the draw call and has to
        // be given back unchanged.
        const Vector2 contentOffset = GUIStyle_get_contentOffset(style);
        // Moves the text against the scroll offset, and the clip offset below carries the same
        // scroll, so both have to be set before drawing.
        GUIStyle_set_contentOffset(style, Vector2{contentOffset.x - self->scrollOffset.x, contentOffset.y - self->scrollOffset.y});
        GUIStyle_set_Internal_clipOffset(style, self->scrollOffset);
        // Turns the cursor's point in the field into the place where composition is shown: plus
        // the field's position, minus the scroll, and one line height down so that it lies under
        // the cursor's row.
        Input_set_compositionCursorPos(Vector2{self->cursorPixelPos.x + position.x - self->scrollOffset.x,
                                               self->cursorPixelPos.y + position.y + GUIStyle_get_lineHeight(style) - self->scrollOffset.y});
        // While composing, the composed range is passed instead of the selection, because cur and
        // sel do not fit the text now in the content.
        if (compositionLength > 0)
            GUIStyle_DrawWithTextSelection(style, position, self->content, self->controlId, compositionStart, compositionStart + compositionLength, true);
        else
            GUIStyle_DrawWithTextSelection(style, position, self->content, self->controlId, cur, sel);
        // Without this the next thing drawn with the same style would be shifted by this editor's
        // scroll.
        GUIStyle_set_contentOffset(style, contentOffset);
        GUIStyle_set_Internal_clipOffset(style, Vector2{0.0f, 0.0f});
        // Puts the stored text back, so the indices, which were not changed here, fit the content
        // again.
        GUIContent_set_text(self->content, kept);
    }
}

// Describes the editor to the managed runtime: class first, then its nested enums, fields and
// methods. The strings are the names managed code sees, so they must stay as they are even when a
// C++ function is renamed.
void DeclareTextEditorClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    const char* ns = "VeltoEngine";
    auto editor = DeclareClass<TextEditor>(image, ns, "TextEditor", nullptr, kClassPublic);
    // Stored at once, because the nested enums below name it as their enclosing class.
    g_TextEditorClass = editor.Get();

    auto dragSelection = DeclareEnum<TextEditorDragSelection>(image, ns, "DragSelection", kClassNestedPublic | kClassSealed, g_TextEditorClass);
    dragSelection.Constant("Words", TextEditorDragSelection::Words, dragSelection.Get());
    dragSelection.Constant("Paragraphs", TextEditorDragSelection::Paragraphs, dragSelection.Get());
    auto characterType = DeclareEnum<TextEditorCharacterType>(image, ns, "CharacterType", kClassNestedPublic | kClassSealed, g_TextEditorClass);
    characterType.Constant("LetterLike", TextEditorCharacterType::LetterLike, characterType.Get());
    characterType.Constant("Symbol", TextEditorCharacterType::Symbol, characterType.Get());
    characterType.Constant("WhiteSpace", TextEditorCharacterType::WhiteSpace, characterType.Get());
    auto direction = DeclareEnum<TextEditorDirection>(image, ns, "Direction", kClassNestedPublic | kClassSealed, g_TextEditorClass);
    direction.Constant("Forward", TextEditorDirection::Forward, direction.Get());
    direction.Constant("Backward", TextEditorDirection::Backward, direction.Get());

    // Reference fields are declared with FieldOf and an explicit class, while the plain value
    // fields after them need only name and member.
    editor.FieldOf("touchKeyboard", &TextEditor::touchKeyboard, TypeRef{ClassOf<TouchScreenKeyboard>()});
    editor.Field("controlId", &TextEditor::controlId);
    editor.FieldOf("style", &TextEditor::style, TypeRef{ClassOf<GUIStyle>()});
    editor.Field("multiline", &TextEditor::multiline);
    editor.Field("isPassword", &TextEditor::isPassword);
    editor.Field("hasFocus", &TextEditor::hasFocus);
    editor.Field("scrollOffset", &TextEditor::scrollOffset);
    editor.FieldOf("content", &TextEditor::content, TypeRef{GUIContentClass()});
    // The position and both indices are marked private; managed code reaches them through the get
    // and set methods, which correct the values.
    editor.Field("m_Position", &TextEditor::m_Position, kFieldPrivate);
    editor.Field("m_CursorIndex", &TextEditor::m_CursorIndex, kFieldPrivate);
    editor.Field("m_SelectIndex", &TextEditor::m_SelectIndex, kFieldPrivate);
    editor.Field("revealCursor", &TextEditor::revealCursor);
    editor.Field("cursorPixelPos", &TextEditor::cursorPixelPos);
    editor.Field("selectPixelPos", &TextEditor::selectPixelPos);
    editor.Field("dragSelectsWholeWords", &TextEditor::dragSelectsWholeWords);
    editor.Field("dragAnchorIndex", &TextEditor::dragAnchorIndex);
    editor.Field("dragSnapUnit", &TextEditor::dragSnapUnit);
    editor.Field("justSelected", &TextEditor::justSelected);
    g_TextEditorKeyEvents = nullptr;  // a new image: the bindings are made again on the next key
    // Registers the address of the C++ variable as the static field. It is declared with the type
    // Object, although the array it holds has Event elements.
    editor.StaticFieldOf("s_Keyactions", &g_TextEditorKeyEvents, TypeRef{GetCoreClass("System", "Object")}, kFieldPrivate);

    // These four are the overridable members. They are bound through thunks, whereas the functions
    // after them are bound directly.
    editor.InstanceMethod<&TextEditorLocalPositionThunk>("get_localPosition", kMethodPublic | kMethodVirtual);
    editor.InstanceMethod<&TextEditorOnDetectFocusChangeThunk>("OnDetectFocusChange", kMethodPublic | kMethodVirtual);
    editor.InstanceMethod<&TextEditorOnCursorIndexChangeThunk>("OnCursorIndexChange", kMethodPublic | kMethodVirtual);
    editor.InstanceMethod<&TextEditorOnSelectIndexChangeThunk>("OnSelectIndexChange", kMethodPublic | kMethodVirtual);
    editor.InstanceMethod<&TextEditor_ctor>(".ctor");

    editor.InstanceMethod<&TextEditor_get_text>("get_text");
    editor.InstanceMethod<&TextEditor_set_text>("set_text");
    editor.InstanceMethod<&TextEditor_get_position>("get_position");
    editor.InstanceMethod<&TextEditor_set_position>("set_position");
    editor.InstanceMethod<&TextEditor_get_cursorIndex>("get_cursorIndex");
    editor.InstanceMethod<&TextEditor_set_cursorIndex>("set_cursorIndex");
    editor.InstanceMethod<&TextEditor_get_selectIndex>("get_selectIndex");
    editor.InstanceMethod<&TextEditor_set_selectIndex>("set_selectIndex");
    editor.InstanceMethod<&TextEditor_get_hasSelection>("get_hasSelection");
    // The index helpers and boundary searches are mostly marked private, because they serve the
    // motions and do not change the editor.
    editor.InstanceMethod<&TextEditor_ClampTextIndex>("ClampTextIndex", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_IsValidCodePointIndex>("IsValidCodePointIndex", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_EnsureValidCodePointIndex>("EnsureValidCodePointIndex", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_NextCodePointIndex>("NextCodePointIndex", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_PreviousCodePointIndex>("PreviousCodePointIndex", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_ClassifyChar>("ClassifyChar", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_OnFocus>("OnFocus");
    editor.InstanceMethod<&TextEditor_OnLostFocus>("OnLostFocus");
    editor.InstanceMethod<&TextEditor_DetectFocusChange>("DetectFocusChange");
    editor.InstanceMethod<&TextEditor_GrabPixelPositions>("GrabPixelPositions", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_UpdateScrollOffset>("UpdateScrollOffset", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_GetGraphicalLineStart>("GetGraphicalLineStart", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_GetGraphicalLineEnd>("GetGraphicalLineEnd", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_IndexOfEndOfLine>("IndexOfEndOfLine", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_FindNextSeparator>("FindNextSeparator", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_FindPrevSeparator>("FindPrevSeparator", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_FindStartOfNextWord>("FindStartOfNextWord");
    editor.InstanceMethod<&TextEditor_FindEndOfPreviousWord>("FindEndOfPreviousWord", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_FindEndOfClassification>("FindEndOfClassification", kMethodPrivate);

    editor.InstanceMethod<&TextEditor_MoveLeft>("MoveLeft");
    editor.InstanceMethod<&TextEditor_MoveRight>("MoveRight");
    editor.InstanceMethod<&TextEditor_MoveUp>("MoveUp");
    editor.InstanceMethod<&TextEditor_MoveDown>("MoveDown");
    editor.InstanceMethod<&TextEditor_MoveLineStart>("MoveLineStart");
    editor.InstanceMethod<&TextEditor_MoveLineEnd>("MoveLineEnd");
    editor.InstanceMethod<&TextEditor_MoveGraphicalLineStart>("MoveGraphicalLineStart");
    editor.InstanceMethod<&TextEditor_MoveGraphicalLineEnd>("MoveGraphicalLineEnd");
    editor.InstanceMethod<&TextEditor_MoveTextStart>("MoveTextStart");
    editor.InstanceMethod<&TextEditor_MoveTextEnd>("MoveTextEnd");
    editor.InstanceMethod<&TextEditor_MoveParagraphForward>("MoveParagraphForward");
    editor.InstanceMethod<&TextEditor_MoveParagraphBackward>("MoveParagraphBackward");
    editor.InstanceMethod<&TextEditor_MoveWordRight>("MoveWordRight");
    editor.InstanceMethod<&TextEditor_MoveWordLeft>("MoveWordLeft");
    editor.InstanceMethod<&TextEditor_MoveToStartOfNextWord>("MoveToStartOfNextWord");
    editor.InstanceMethod<&TextEditor_MoveToEndOfPreviousWord>("MoveToEndOfPreviousWord");
    editor.InstanceMethod<&TextEditor_SelectLeft>("SelectLeft");
    editor.InstanceMethod<&TextEditor_SelectRight>("SelectRight");
    editor.InstanceMethod<&TextEditor_SelectUp>("SelectUp");
    editor.InstanceMethod<&TextEditor_SelectDown>("SelectDown");
    editor.InstanceMethod<&TextEditor_SelectTextStart>("SelectTextStart");
    editor.InstanceMethod<&TextEditor_SelectTextEnd>("SelectTextEnd");
    editor.InstanceMethod<&TextEditor_SelectGraphicalLineStart>("SelectGraphicalLineStart");
    editor.InstanceMethod<&TextEditor_SelectGraphicalLineEnd>("SelectGraphicalLineEnd");
    editor.InstanceMethod<&TextEditor_ExpandSelectGraphicalLineStart>("ExpandSelectGraphicalLineStart");
    editor.InstanceMethod<&TextEditor_ExpandSelectGraphicalLineEnd>("ExpandSelectGraphicalLineEnd");
    editor.InstanceMethod<&TextEditor_SelectWordRight>("SelectWordRight");
    editor.InstanceMethod<&TextEditor_SelectWordLeft>("SelectWordLeft");
    editor.InstanceMethod<&TextEditor_SelectToStartOfNextWord>("SelectToStartOfNextWord");
    editor.InstanceMethod<&TextEditor_SelectToEndOfPreviousWord>("SelectToEndOfPreviousWord");
    editor.InstanceMethod<&TextEditor_SelectParagraphForward>("SelectParagraphForward");
    editor.InstanceMethod<&TextEditor_SelectParagraphBackward>("SelectParagraphBackward");
    editor.InstanceMethod<&TextEditor_SelectAll>("SelectAll");
    editor.InstanceMethod<&TextEditor_SelectNone>("SelectNone");
    editor.InstanceMethod<&TextEditor_SelectCurrentWord>("SelectCurrentWord");
    editor.InstanceMethod<&TextEditor_SelectCurrentParagraph>("SelectCurrentParagraph");
    editor.InstanceMethod<&TextEditor_MoveCursorToPosition>("MoveCursorToPosition");
    editor.InstanceMethod<&TextEditor_MoveToPoint>("MoveToPoint", kMethodPrivate);
    editor.InstanceMethod<&TextEditor_SelectToPosition>("SelectToPosition");
    editor.InstanceMethod<&TextEditor_MouseDragSelectsWholeWords>("MouseDragSelectsWholeWords");
    editor.InstanceMethod<&TextEditor_DragSnap>("DragSnap");

    // Has no enclosing class, unlike the enums above. It must be declared before PerformOperation,
    // which names it as its parameter type.
    auto operation = DeclareEnum<TextEditOperation>(image, ns, "TextEditOperation", kClassSealed);
    // A name's place in the list is its value: "MoveLeft" is 0 and "MovePageUp" is 8. The order
    // must therefore match TextEditOperation, and a name put in the middle shifts those behind it.
    const char* const operationNames[] = {
        "MoveLeft", "MoveRight", "MoveUp", "MoveDown", "MoveLineStart", "MoveLineEnd", "MoveTextStart", "MoveTextEnd", "MovePageUp",
        "MovePageDown", "MoveGraphicalLineStart", "MoveGraphicalLineEnd", "MoveWordLeft", "MoveWordRight", "MoveParagraphForward",
        "MoveParagraphBackward", "MoveToStartOfNextWord", "MoveToEndOfPreviousWord", "SelectLeft", "SelectRight", "SelectUp", "SelectDown",
        "SelectTextStart", "SelectTextEnd", "SelectPageUp", "SelectPageDown", "ExpandSelectGraphicalLineStart", "ExpandSelectGraphicalLineEnd",
        "SelectGraphicalLineStart", "SelectGraphicalLineEnd", "SelectWordLeft", "SelectWordRight", "SelectToEndOfPreviousWord",
        "SelectToStartOfNextWord", "SelectParagraphBackward", "SelectParagraphForward", "Delete", "Backspace", "DeleteWordBack",
        "DeleteWordForward", "DeleteLineBack", "Cut", "Copy", "Paste", "SelectAll", "SelectNone"};
    // The bound comes from the list, so the loop covers a name added at the end without further
    // change.
    for (int32_t value = 0; value < int32_t(sizeof(operationNames) / sizeof(operationNames[0])); ++value)
        operation.Constant(operationNames[value], TextEditOperation(value), operation.Get());

    editor.InstanceMethod<&TextEditor_DeleteSelection>("DeleteSelection");
    editor.InstanceMethod<&TextEditor_Delete>("Delete");
    editor.InstanceMethod<&TextEditor_Backspace>("Backspace");
    editor.InstanceMethod<&TextEditor_DeleteWordBack>("DeleteWordBack");
    editor.InstanceMethod<&TextEditor_DeleteWordForward>("DeleteWordForward");
    editor.InstanceMethod<&TextEditor_DeleteLineBack>("DeleteLineBack");
    editor.InstanceMethod<&TextEditor_ReplaceSelection>("ReplaceSelection");
    editor.InstanceMethod<&TextEditor_Insert>("Insert");
    editor.InstanceMethod<&TextEditor_Copy>("Copy");
    editor.InstanceMethod<&TextEditor_Cut>("Cut");
    editor.InstanceMethod<&TextEditor_Paste>("Paste");
    // The event parameter is given its managed class explicitly, as is the operation in the next
    // line.
    editor.InstanceMethod<&TextEditor_HandleKeyEvent>("HandleKeyEvent").Param(0, EventClass());
    editor.InstanceMethod<&TextEditor_PerformOperation>("PerformOperation", kMethodPrivate).Param(0, operation.Get());
    editor.InstanceMethod<&TextEditor_UpdateScrollOffsetIfNeeded>("UpdateScrollOffsetIfNeeded").Param(0, EventClass());
    editor.InstanceMethod<&TextEditor_DrawCursor>("DrawCursor");
}
