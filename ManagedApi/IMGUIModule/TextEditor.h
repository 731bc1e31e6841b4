#pragma once
// VeltoEngine.TextEditor: the editing state of one text field (its content, cursor and selection
// anchor, rectangle, style, focus and scroll offset) with the rules that keep both indices on
// code-point boundaries, focus changes, every cursor-moving and selecting operation, the word and
// paragraph boundaries, and mouse placement with word- or paragraph-wise drag selection. Indices
// count UTF-16 units. Editing, the clipboard, key bindings, scrolling and drawing build on this.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class GUIContent;
    class GUIStyle;
    class TouchScreenKeyboard;

    enum class TextEditorDragSelection : uint8_t
    {
        Words = 0,
        Paragraphs = 1
    };
    enum class TextEditorCharacterType : int32_t
    {
        LetterLike = 0,
        Symbol = 1,
        WhiteSpace = 3
    };
    enum class TextEditorDirection : int32_t
    {
        Forward = 0,
        Backward = 1
    };

    class TextEditor : public managed::Object
    {
    public:
        TouchScreenKeyboard* touchKeyboard;  // the on-screen keyboard opened for this field, or null
        int32_t controlId;
        GUIStyle* style;
        bool multiline;
        bool isPassword;
        bool hasFocus;
        Vector2 scrollOffset;
        GUIContent* content;
        Rect m_Position;      // the position property's value
        int32_t m_CursorIndex;  // the cursorIndex property's value
        int32_t m_SelectIndex;  // the selectIndex property's value
        bool revealCursor;
        Vector2 cursorPixelPos;
        Vector2 selectPixelPos;
        bool dragSelectsWholeWords;
        int32_t dragAnchorIndex;
        TextEditorDragSelection dragSnapUnit;
        bool justSelected;

        // The overridable members; the managed virtual methods of the same names run them.
        virtual Rect GetLocalPosition();
        virtual void OnDetectFocusChange();
        virtual void OnCursorIndexChange();
        virtual void OnSelectIndexChange();
    };

    managed::Class* TextEditorClass();
    void TextEditor_ctor(TextEditor* self);
    TextEditor* TextEditor_New();

    // ---- State and index rules ----
    managed::String* TextEditor_get_text(TextEditor* self);
    void TextEditor_set_text(TextEditor* self, managed::String* value);
    Rect TextEditor_get_position(TextEditor* self);
    void TextEditor_set_position(TextEditor* self, Rect value);
    int32_t TextEditor_get_cursorIndex(TextEditor* self);
    void TextEditor_set_cursorIndex(TextEditor* self, int32_t value);
    int32_t TextEditor_get_selectIndex(TextEditor* self);
    void TextEditor_set_selectIndex(TextEditor* self, int32_t value);
    bool TextEditor_get_hasSelection(TextEditor* self);
    int32_t TextEditor_ClampTextIndex(TextEditor* self, int32_t index);
    bool TextEditor_IsValidCodePointIndex(TextEditor* self, int32_t index);
    int32_t TextEditor_EnsureValidCodePointIndex(TextEditor* self, int32_t index);
    int32_t TextEditor_NextCodePointIndex(TextEditor* self, int32_t index);
    int32_t TextEditor_PreviousCodePointIndex(TextEditor* self, int32_t index);
    TextEditorCharacterType TextEditor_ClassifyChar(TextEditor* self, int32_t index);

    // ---- Focus and pixel positions ----
    void TextEditor_OnFocus(TextEditor* self);
    void TextEditor_OnLostFocus(TextEditor* self);
    void TextEditor_DetectFocusChange(TextEditor* self);
    void TextEditor_GrabPixelPositions(TextEditor* self);
    // Brings the scroll offset in line with the rectangle and cursor; scrolling is not built yet, so
    // this keeps the offset as it is.
    void TextEditor_UpdateScrollOffset(TextEditor* self);

    // ---- Boundaries ----
    int32_t TextEditor_GetGraphicalLineStart(TextEditor* self, int32_t index);
    int32_t TextEditor_GetGraphicalLineEnd(TextEditor* self, int32_t index);
    int32_t TextEditor_IndexOfEndOfLine(TextEditor* self, int32_t index);
    int32_t TextEditor_FindNextSeparator(TextEditor* self, int32_t index);
    int32_t TextEditor_FindPrevSeparator(TextEditor* self, int32_t index);
    int32_t TextEditor_FindStartOfNextWord(TextEditor* self, int32_t index);
    int32_t TextEditor_FindEndOfPreviousWord(TextEditor* self, int32_t index);
    int32_t TextEditor_FindEndOfClassification(TextEditor* self, int32_t index, TextEditorDirection direction);

    // ---- Motion ----
    void TextEditor_MoveLeft(TextEditor* self);
    void TextEditor_MoveRight(TextEditor* self);
    void TextEditor_MoveUp(TextEditor* self);
    void TextEditor_MoveDown(TextEditor* self);
    void TextEditor_MoveLineStart(TextEditor* self);
    void TextEditor_MoveLineEnd(TextEditor* self);
    void TextEditor_MoveGraphicalLineStart(TextEditor* self);
    void TextEditor_MoveGraphicalLineEnd(TextEditor* self);
    void TextEditor_MoveTextStart(TextEditor* self);
    void TextEditor_MoveTextEnd(TextEditor* self);
    void TextEditor_MoveParagraphForward(TextEditor* self);
    void TextEditor_MoveParagraphBackward(TextEditor* self);
    void TextEditor_MoveWordRight(TextEditor* self);
    void TextEditor_MoveWordLeft(TextEditor* self);
    void TextEditor_MoveToStartOfNextWord(TextEditor* self);
    void TextEditor_MoveToEndOfPreviousWord(TextEditor* self);

    // ---- Selection ----
    void TextEditor_SelectLeft(TextEditor* self);
    void TextEditor_SelectRight(TextEditor* self);
    void TextEditor_SelectUp(TextEditor* self);
    void TextEditor_SelectDown(TextEditor* self);
    void TextEditor_SelectTextStart(TextEditor* self);
    void TextEditor_SelectTextEnd(TextEditor* self);
    void TextEditor_SelectGraphicalLineStart(TextEditor* self);
    void TextEditor_SelectGraphicalLineEnd(TextEditor* self);
    void TextEditor_ExpandSelectGraphicalLineStart(TextEditor* self);
    void TextEditor_ExpandSelectGraphicalLineEnd(TextEditor* self);
    void TextEditor_SelectWordRight(TextEditor* self);
    void TextEditor_SelectWordLeft(TextEditor* self);
    void TextEditor_SelectToStartOfNextWord(TextEditor* self);
    void TextEditor_SelectToEndOfPreviousWord(TextEditor* self);
    void TextEditor_SelectParagraphForward(TextEditor* self);
    void TextEditor_SelectParagraphBackward(TextEditor* self);
    void TextEditor_SelectAll(TextEditor* self);
    void TextEditor_SelectNone(TextEditor* self);
    void TextEditor_SelectCurrentWord(TextEditor* self);
    void TextEditor_SelectCurrentParagraph(TextEditor* self);

    // ---- Mouse placement (points in the field's coordinates) ----
    void TextEditor_MoveCursorToPosition(TextEditor* self, Vector2 point);
    void TextEditor_MoveToPoint(TextEditor* self, Vector2 point, bool shift);
    void TextEditor_SelectToPosition(TextEditor* self, Vector2 point);
    void TextEditor_MouseDragSelectsWholeWords(TextEditor* self, bool on);
    void TextEditor_DragSnap(TextEditor* self, TextEditorDragSelection unit);
}

// Declares TextEditor in "VeltoEngine.IMGUIModule.dll" (DeclareIMGUIModule runs it).
void DeclareTextEditorClasses(managed::Image* image);
