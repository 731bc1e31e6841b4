#include "ManagedApi/IMGUIModule/TextEditor.h"

#include <algorithm>
#include <utility>

#include "ManagedApi/CoreModule/CoreModule.h"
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
        managed::Class* g_TextEditorClass = nullptr;

        constexpr char16_t kTextEditorLineFeed = u'\n';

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
            if (text == nullptr || index < 0 || index >= managed::StringGetLength(text))
                return 0;
            return managed::StringGetChars(text)[index];
        }
        bool TextEditorIsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
        bool TextEditorIsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

        // The code point that starts at index (a lone surrogate stands for itself).
        char32_t TextEditorCodePointAt(TextEditor* self, int32_t index)
        {
            const char16_t unit = TextEditorUnit(self, index);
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
            if (c < 0x80)
                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            if (c <= 0xBF)
                return c == 0xAA || c == 0xB5 || c == 0xBA;
            if (c == 0xD7 || c == 0xF7 || TextEditorIsWhiteSpace(c))
                return false;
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
            for (int32_t i = std::min(index, TextEditorLength(self) - 1); i >= 0; --i)
                if (TextEditorUnit(self, i) == kTextEditorLineFeed)
                    return i;
            return -1;
        }

        Vector2 TextEditorPixelPosition(TextEditor* self, int32_t index)
        {
            return GUIStyle_GetCursorPixelPosition(self->style, self->GetLocalPosition(), self->content, index);
        }
        int32_t TextEditorIndexAt(TextEditor* self, Vector2 point)
        {
            return GUIStyle_GetCursorStringIndex(self->style, self->GetLocalPosition(), self->content, point);
        }
        int32_t TextEditorCursor(TextEditor* self) { return self->m_CursorIndex; }
        int32_t TextEditorSelect(TextEditor* self) { return self->m_SelectIndex; }
        void TextEditorSetCursor(TextEditor* self, int32_t value) { TextEditor_set_cursorIndex(self, value); }
        void TextEditorSetSelect(TextEditor* self, int32_t value) { TextEditor_set_selectIndex(self, value); }
        // Both ends at one place: the cursor first, then the anchor onto it.
        void TextEditorSetBoth(TextEditor* self, int32_t value)
        {
            TextEditorSetCursor(self, value);
            TextEditorSetSelect(self, self->m_CursorIndex);
        }

        // ---- Thunks of the overridable members ----
        Rect TextEditorLocalPositionThunk(TextEditor* self) { RequireReceiver(self); return self->GetLocalPosition(); }
        void TextEditorOnDetectFocusChangeThunk(TextEditor* self) { RequireReceiver(self); self->OnDetectFocusChange(); }
        void TextEditorOnCursorIndexChangeThunk(TextEditor* self) { RequireReceiver(self); self->OnCursorIndexChange(); }
        void TextEditorOnSelectIndexChangeThunk(TextEditor* self) { RequireReceiver(self); self->OnSelectIndexChange(); }
    }

    Rect TextEditor::GetLocalPosition() { return m_Position; }
    void TextEditor::OnDetectFocusChange()
    {
        const int32_t keyboardControl = GUIUtility_get_keyboardControl();
        if (hasFocus && controlId != keyboardControl)
            TextEditor_OnLostFocus(this);
        if (!hasFocus && controlId == keyboardControl)
            TextEditor_OnFocus(this);
    }
    void TextEditor::OnCursorIndexChange() {}
    void TextEditor::OnSelectIndexChange() {}

    managed::Class* TextEditorClass() { return g_TextEditorClass; }

    void TextEditor_ctor(TextEditor* self)
    {
        RequireReceiver(self);
        self->touchKeyboard = nullptr;
        self->controlId = 0;
        self->style = GUIStyle_get_none();
        self->multiline = false;
        self->isPassword = false;
        self->hasFocus = false;
        self->scrollOffset = Vector2{0.0f, 0.0f};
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
        auto* editor = static_cast<TextEditor*>(managed::ObjectNew(g_TextEditorClass));
        TextEditor_ctor(editor);
        return editor;
    }

    // ---- State and index rules ----
    managed::String* TextEditor_get_text(TextEditor* self) { RequireReceiver(self); return GUIContent_get_text(self->content); }
    void TextEditor_set_text(TextEditor* self, managed::String* value)
    {
        RequireReceiver(self);
        GUIContent_set_text(self->content, value != nullptr ? value : managed::StringEmpty());
        self->m_CursorIndex = TextEditor_EnsureValidCodePointIndex(self, self->m_CursorIndex);
        self->m_SelectIndex = TextEditor_EnsureValidCodePointIndex(self, self->m_SelectIndex);
    }
    Rect TextEditor_get_position(TextEditor* self) { RequireReceiver(self); return self->m_Position; }
    void TextEditor_set_position(TextEditor* self, Rect value)
    {
        RequireReceiver(self);
        const Rect& old = self->m_Position;
        if (old.x == value.x && old.y == value.y && old.width == value.width && old.height == value.height)
            return;
        self->m_Position = value;
        TextEditor_UpdateScrollOffset(self);
    }
    int32_t TextEditor_get_cursorIndex(TextEditor* self) { RequireReceiver(self); return self->m_CursorIndex; }
    void TextEditor_set_cursorIndex(TextEditor* self, int32_t value)
    {
        RequireReceiver(self);
        const int32_t old = self->m_CursorIndex;
        self->m_CursorIndex = TextEditor_EnsureValidCodePointIndex(self, value);
        if (self->m_CursorIndex != old)
        {
            self->revealCursor = true;
            self->OnCursorIndexChange();
        }
    }
    int32_t TextEditor_get_selectIndex(TextEditor* self) { RequireReceiver(self); return self->m_SelectIndex; }
    void TextEditor_set_selectIndex(TextEditor* self, int32_t value)
    {
        RequireReceiver(self);
        const int32_t old = self->m_SelectIndex;
        self->m_SelectIndex = TextEditor_EnsureValidCodePointIndex(self, value);
        if (self->m_SelectIndex != old)
            self->OnSelectIndexChange();
    }
    bool TextEditor_get_hasSelection(TextEditor* self) { RequireReceiver(self); return self->m_CursorIndex != self->m_SelectIndex; }

    int32_t TextEditor_ClampTextIndex(TextEditor* self, int32_t index) { return std::clamp(index, 0, TextEditorLength(self)); }
    bool TextEditor_IsValidCodePointIndex(TextEditor* self, int32_t index)
    {
        const int32_t length = TextEditorLength(self);
        if (index < 0 || index > length)
            return false;
        if (index == 0 || index == length)
            return true;
        return !TextEditorIsLowSurrogate(TextEditorUnit(self, index));
    }
    int32_t TextEditor_EnsureValidCodePointIndex(TextEditor* self, int32_t index)
    {
        index = TextEditor_ClampTextIndex(self, index);
        if (!TextEditor_IsValidCodePointIndex(self, index))
            index = TextEditor_NextCodePointIndex(self, index);
        return index;
    }
    int32_t TextEditor_NextCodePointIndex(TextEditor* self, int32_t index)
    {
        const int32_t length = TextEditorLength(self);
        if (index < length)
            ++index;
        while (index < length && TextEditorIsLowSurrogate(TextEditorUnit(self, index)))
            ++index;
        return std::min(index, length);
    }
    int32_t TextEditor_PreviousCodePointIndex(TextEditor* self, int32_t index)
    {
        if (index > 0)
            --index;
        while (index > 0 && TextEditorIsLowSurrogate(TextEditorUnit(self, index)))
            --index;
        return std::max(index, 0);
    }
    TextEditorCharacterType TextEditor_ClassifyChar(TextEditor* self, int32_t index)
    {
        const char32_t c = TextEditorCodePointAt(self, index);
        if (TextEditorIsWhiteSpace(c))
            return TextEditorCharacterType::WhiteSpace;
        if (c == U'\'' || TextEditorIsLetterOrDigit(c))
            return TextEditorCharacterType::LetterLike;
        return TextEditorCharacterType::Symbol;
    }

    // ---- Focus and pixel positions ----
    void TextEditor_OnFocus(TextEditor* self)
    {
        RequireReceiver(self);
        if (self->multiline)
        {
            TextEditorSetSelect(self, 0);
            TextEditorSetCursor(self, 0);
        }
        else
            TextEditor_SelectAll(self);
        self->hasFocus = true;
    }
    void TextEditor_OnLostFocus(TextEditor* self)
    {
        RequireReceiver(self);
        self->hasFocus = false;
        self->scrollOffset = Vector2{0.0f, 0.0f};
    }
    void TextEditor_DetectFocusChange(TextEditor* self) { RequireReceiver(self); self->OnDetectFocusChange(); }
    void TextEditor_GrabPixelPositions(TextEditor* self)
    {
        RequireReceiver(self);
        self->cursorPixelPos = TextEditorPixelPosition(self, self->m_CursorIndex);
        self->selectPixelPos = TextEditorPixelPosition(self, self->m_SelectIndex);
    }
    void TextEditor_UpdateScrollOffset(TextEditor* self)
    {
        // The scroll follows the cursor once scrolling is in place; until then the offset stays.
        RequireReceiver(self);
    }

    // ---- Boundaries ----
    int32_t TextEditor_GetGraphicalLineStart(TextEditor* self, int32_t index)
    {
        const Vector2 point = TextEditorPixelPosition(self, index);
        return TextEditorIndexAt(self, Vector2{0.0f, point.y});
    }
    int32_t TextEditor_GetGraphicalLineEnd(TextEditor* self, int32_t index)
    {
        const Vector2 point = TextEditorPixelPosition(self, index);
        return TextEditorIndexAt(self, Vector2{point.x + 5000.0f, point.y});
    }
    int32_t TextEditor_IndexOfEndOfLine(TextEditor* self, int32_t index)
    {
        const int32_t length = TextEditorLength(self);
        for (int32_t i = std::max(index, 0); i < length; ++i)
            if (TextEditorUnit(self, i) == kTextEditorLineFeed)
                return i;
        return length;
    }
    int32_t TextEditor_FindNextSeparator(TextEditor* self, int32_t index)
    {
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
        int32_t p = TextEditor_PreviousCodePointIndex(self, TextEditor_ClampTextIndex(self, index));
        while (TextEditor_ClassifyChar(self, p) != TextEditorCharacterType::LetterLike)
        {
            if (p == 0)
                return 0;
            p = TextEditor_PreviousCodePointIndex(self, p);
        }
        while (p > 0 && TextEditor_ClassifyChar(self, p) == TextEditorCharacterType::LetterLike)
            p = TextEditor_PreviousCodePointIndex(self, p);
        if (TextEditor_ClassifyChar(self, p) == TextEditorCharacterType::LetterLike)
            return p;
        return TextEditor_NextCodePointIndex(self, p);
    }
    int32_t TextEditor_FindStartOfNextWord(TextEditor* self, int32_t index)
    {
        const int32_t length = TextEditorLength(self);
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
            const char16_t unit = TextEditorUnit(self, p);
            if (unit == u'\t' || unit == kTextEditorLineFeed)
                return TextEditor_NextCodePointIndex(self, p);
        }
        if (p == length)
            return length;
        if (TextEditorUnit(self, p) == u' ')
        {
            while (p < length && TextEditor_ClassifyChar(self, p) == TextEditorCharacterType::WhiteSpace)
                p = TextEditor_NextCodePointIndex(self, p);
        }
        return p;
    }
    int32_t TextEditor_FindEndOfPreviousWord(TextEditor* self, int32_t index)
    {
        int32_t p = TextEditor_ClampTextIndex(self, index);
        if (p == 0)
            return 0;
        p = TextEditor_PreviousCodePointIndex(self, p);
        while (p > 0 && TextEditorUnit(self, p) == u' ')
            p = TextEditor_PreviousCodePointIndex(self, p);
        const TextEditorCharacterType type = TextEditor_ClassifyChar(self, p);
        if (type == TextEditorCharacterType::WhiteSpace)
            return p;
        while (p > 0 && TextEditor_ClassifyChar(self, TextEditor_PreviousCodePointIndex(self, p)) == type)
            p = TextEditor_PreviousCodePointIndex(self, p);
        return p;
    }
    int32_t TextEditor_FindEndOfClassification(TextEditor* self, int32_t index, TextEditorDirection direction)
    {
        const int32_t length = TextEditorLength(self);
        if (length == 0)
            return 0;
        int32_t p = TextEditor_ClampTextIndex(self, index);
        if (p == length)
            p = TextEditor_PreviousCodePointIndex(self, p);
        const TextEditorCharacterType type = TextEditor_ClassifyChar(self, p);
        if (direction == TextEditorDirection::Forward)
        {
            for (;;)
            {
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
        if (cur == sel)
        {
            TextEditorSetCursor(self, TextEditor_NextCodePointIndex(self, sel));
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
        if (TextEditorSelect(self) < TextEditorCursor(self))
            TextEditorSetSelect(self, TextEditorCursor(self));
        else
            TextEditorSetCursor(self, TextEditorSelect(self));
        TextEditor_GrabPixelPositions(self);
        self->cursorPixelPos.y -= 1.0f;
        const int32_t index = TextEditorIndexAt(self, self->cursorPixelPos);
        TextEditorSetSelect(self, index);
        TextEditorSetCursor(self, index);
    }
    void TextEditor_MoveDown(TextEditor* self)
    {
        RequireReceiver(self);
        if (TextEditorSelect(self) > TextEditorCursor(self))
            TextEditorSetSelect(self, TextEditorCursor(self));
        else
            TextEditorSetCursor(self, TextEditorSelect(self));
        TextEditor_GrabPixelPositions(self);
        self->cursorPixelPos.y += GUIStyle_get_lineHeight(self->style) + 5.0f;
        const int32_t index = TextEditorIndexAt(self, self->cursorPixelPos);
        TextEditorSetSelect(self, index);
        TextEditorSetCursor(self, index);
    }
    void TextEditor_MoveLineStart(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditorSetBoth(self, TextEditorLastLineFeedAtOrBefore(self, std::min(TextEditorCursor(self), TextEditorSelect(self)) - 1) + 1);
    }
    void TextEditor_MoveLineEnd(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditorSetBoth(self, TextEditor_IndexOfEndOfLine(self, std::max(TextEditorCursor(self), TextEditorSelect(self))));
    }
    void TextEditor_MoveGraphicalLineStart(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditorSetBoth(self, TextEditor_GetGraphicalLineStart(self, std::min(TextEditorCursor(self), TextEditorSelect(self))));
    }
    void TextEditor_MoveGraphicalLineEnd(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditorSetBoth(self, TextEditor_GetGraphicalLineEnd(self, std::max(TextEditorCursor(self), TextEditorSelect(self))));
    }
    void TextEditor_MoveTextStart(TextEditor* self) { RequireReceiver(self); TextEditorSetBoth(self, 0); }
    void TextEditor_MoveTextEnd(TextEditor* self) { RequireReceiver(self); TextEditorSetBoth(self, TextEditorLength(self)); }
    void TextEditor_MoveParagraphForward(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditorSetCursor(self, std::max(TextEditorCursor(self), TextEditorSelect(self)));
        if (TextEditorCursor(self) < TextEditorLength(self))
            TextEditorSetCursor(self, TextEditor_IndexOfEndOfLine(self, TextEditorCursor(self) + 1));
        TextEditorSetSelect(self, TextEditorCursor(self));
    }
    void TextEditor_MoveParagraphBackward(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditorSetCursor(self, std::min(TextEditorCursor(self), TextEditorSelect(self)));
        if (TextEditorCursor(self) > 1)
            TextEditorSetCursor(self, TextEditorLastLineFeedAtOrBefore(self, TextEditorCursor(self) - 2) + 1);
        else
            TextEditorSetCursor(self, 0);
        TextEditorSetSelect(self, TextEditorCursor(self));
    }
    void TextEditor_MoveWordRight(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditorSetCursor(self, std::max(TextEditorCursor(self), TextEditorSelect(self)));
        TextEditorSetBoth(self, TextEditor_FindNextSeparator(self, TextEditorCursor(self)));
    }
    void TextEditor_MoveWordLeft(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditorSetCursor(self, std::min(TextEditorCursor(self), TextEditorSelect(self)));
        TextEditorSetBoth(self, TextEditor_FindPrevSeparator(self, TextEditorCursor(self)));
    }
    void TextEditor_MoveToStartOfNextWord(TextEditor* self)
    {
        RequireReceiver(self);
        if (TextEditor_get_hasSelection(self))
            TextEditor_MoveRight(self);
        else
            TextEditorSetBoth(self, TextEditor_FindStartOfNextWord(self, TextEditorCursor(self)));
    }
    void TextEditor_MoveToEndOfPreviousWord(TextEditor* self)
    {
        RequireReceiver(self);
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
            const int32_t cur = TextEditorCursor(self), sel = TextEditorSelect(self);
            TextEditorSetCursor(self, sel);
            TextEditorSetSelect(self, cur);
        }
    }
    void TextEditor_SelectLeft(TextEditor* self)
    {
        RequireReceiver(self);
        if (self->justSelected && TextEditorCursor(self) > TextEditorSelect(self))
            TextEditorSwapIndices(self);
        self->justSelected = false;
        TextEditorSetCursor(self, TextEditor_PreviousCodePointIndex(self, TextEditorCursor(self)));
    }
    void TextEditor_SelectRight(TextEditor* self)
    {
        RequireReceiver(self);
        if (self->justSelected && TextEditorCursor(self) < TextEditorSelect(self))
            TextEditorSwapIndices(self);
        self->justSelected = false;
        TextEditorSetCursor(self, TextEditor_NextCodePointIndex(self, TextEditorCursor(self)));
    }
    void TextEditor_SelectUp(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditor_GrabPixelPositions(self);
        self->cursorPixelPos.y -= 1.0f;
        TextEditorSetCursor(self, TextEditorIndexAt(self, self->cursorPixelPos));
    }
    void TextEditor_SelectDown(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditor_GrabPixelPositions(self);
        self->cursorPixelPos.y += GUIStyle_get_lineHeight(self->style) + 5.0f;
        TextEditorSetCursor(self, TextEditorIndexAt(self, self->cursorPixelPos));
    }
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
        TextEditorSetSelect(self, cur0);
        TextEditor_MoveWordRight(self);
        TextEditorSetSelect(self, sel0);
        if (cur0 < sel0)
            TextEditorSetCursor(self, std::min(TextEditorCursor(self), TextEditorSelect(self)));
    }
    void TextEditor_SelectWordLeft(TextEditor* self)
    {
        RequireReceiver(self);
        const int32_t sel0 = TextEditorSelect(self), cur0 = TextEditorCursor(self);
        TextEditorSetSelect(self, cur0);
        TextEditor_MoveWordLeft(self);
        TextEditorSetSelect(self, sel0);
        if (sel0 < cur0)
            TextEditorSetCursor(self, std::max(TextEditorCursor(self), TextEditorSelect(self)));
    }
    void TextEditor_SelectToStartOfNextWord(TextEditor* self)
    {
        RequireReceiver(self);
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
        const bool wasBefore = TextEditorCursor(self) < TextEditorSelect(self);
        if (TextEditorCursor(self) < TextEditorLength(self))
        {
            TextEditorSetCursor(self, TextEditor_IndexOfEndOfLine(self, TextEditorCursor(self) + 1));
            if (wasBefore && TextEditorCursor(self) > TextEditorSelect(self))
                TextEditorSetCursor(self, TextEditorSelect(self));
        }
    }
    void TextEditor_SelectParagraphBackward(TextEditor* self)
    {
        RequireReceiver(self);
        const int32_t cur = TextEditorCursor(self);
        if (cur < 2)
        {
            TextEditorSetCursor(self, 0);
            TextEditorSetSelect(self, 0);
            return;
        }
        const bool wasAfter = cur > TextEditorSelect(self);
        TextEditorSetCursor(self, TextEditorLastLineFeedAtOrBefore(self, cur - 2) + 1);
        if (wasAfter && TextEditorCursor(self) < TextEditorSelect(self))
            TextEditorSetCursor(self, TextEditorSelect(self));
    }
    void TextEditor_SelectAll(TextEditor* self)
    {
        RequireReceiver(self);
        TextEditorSetCursor(self, 0);
        TextEditorSetSelect(self, TextEditorLength(self));
    }
    void TextEditor_SelectNone(TextEditor* self) { RequireReceiver(self); TextEditorSetSelect(self, TextEditorCursor(self)); }
    void TextEditor_SelectCurrentWord(TextEditor* self)
    {
        RequireReceiver(self);
        const int32_t p = TextEditorCursor(self);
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
        self->justSelected = true;
    }
    void TextEditor_SelectCurrentParagraph(TextEditor* self)
    {
        RequireReceiver(self);
        if (TextEditorCursor(self) < TextEditorLength(self))
            TextEditorSetCursor(self, TextEditor_IndexOfEndOfLine(self, TextEditorCursor(self)) + 1);
        if (TextEditorSelect(self) != 0)
            TextEditorSetSelect(self, TextEditorLastLineFeedAtOrBefore(self, TextEditorSelect(self) - 1) + 1);
    }

    // ---- Mouse placement ----
    namespace
    {
        int32_t TextEditorIndexAtFieldPoint(TextEditor* self, Vector2 point)
        {
            return TextEditorIndexAt(self, Vector2{point.x + self->scrollOffset.x, point.y + self->scrollOffset.y});
        }
    }
    void TextEditor_MoveCursorToPosition(TextEditor* self, Vector2 point)
    {
        RequireReceiver(self);
        Event* current = Event_get_current();
        TextEditor_MoveToPoint(self, point, current != nullptr && Event_get_shift(current));
    }
    void TextEditor_MoveToPoint(TextEditor* self, Vector2 point, bool shift)
    {
        RequireReceiver(self);
        TextEditorSetSelect(self, TextEditorIndexAtFieldPoint(self, point));
        if (!shift)
            TextEditorSetCursor(self, TextEditorSelect(self));
        TextEditor_DetectFocusChange(self);
    }
    void TextEditor_SelectToPosition(TextEditor* self, Vector2 point)
    {
        RequireReceiver(self);
        int32_t p = TextEditorIndexAtFieldPoint(self, point);
        if (!self->dragSelectsWholeWords)
        {
            TextEditorSetCursor(self, p);
            return;
        }
        p = TextEditor_EnsureValidCodePointIndex(self, p);
        self->dragAnchorIndex = TextEditor_EnsureValidCodePointIndex(self, self->dragAnchorIndex);
        const int32_t anchor = self->dragAnchorIndex;
        const int32_t length = TextEditorLength(self);
        if (self->dragSnapUnit == TextEditorDragSelection::Words)
        {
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
            TextEditorSetCursor(self, p < length ? TextEditor_IndexOfEndOfLine(self, p) : length);
            TextEditorSetSelect(self, TextEditorLastLineFeedAtOrBefore(self, std::max(0, anchor - 2)) + 1);
        }
    }
    void TextEditor_MouseDragSelectsWholeWords(TextEditor* self, bool on)
    {
        RequireReceiver(self);
        self->dragSelectsWholeWords = on;
        self->dragAnchorIndex = self->m_CursorIndex;
    }
    void TextEditor_DragSnap(TextEditor* self, TextEditorDragSelection unit)
    {
        RequireReceiver(self);
        self->dragSnapUnit = unit;
    }
}

void DeclareTextEditorClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    const char* ns = "VeltoEngine";
    auto editor = DeclareClass<TextEditor>(image, ns, "TextEditor", nullptr, kClassPublic);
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

    editor.FieldOf("touchKeyboard", &TextEditor::touchKeyboard, TypeRef{ClassOf<TouchScreenKeyboard>()});
    editor.Field("controlId", &TextEditor::controlId);
    editor.FieldOf("style", &TextEditor::style, TypeRef{ClassOf<GUIStyle>()});
    editor.Field("multiline", &TextEditor::multiline);
    editor.Field("isPassword", &TextEditor::isPassword);
    editor.Field("hasFocus", &TextEditor::hasFocus);
    editor.Field("scrollOffset", &TextEditor::scrollOffset);
    editor.FieldOf("content", &TextEditor::content, TypeRef{GUIContentClass()});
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
}
