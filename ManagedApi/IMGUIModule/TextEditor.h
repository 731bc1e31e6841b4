#pragma once
// VeltoEngine.TextEditor: the editing state of one text field (its content, cursor and selection
// anchor, rectangle, style, focus and scroll offset) with the rules that keep both indices on
// code-point boundaries, focus changes, every cursor-moving and selecting operation, the word and
// paragraph boundaries, and mouse placement with word- or paragraph-wise drag selection. Indices
// count UTF-16 units. On top of that: the operations that change the text, the clipboard through
// the GUI's copy buffer, the key bindings that turn a KeyDown event into an operation, the scroll
// offset that keeps the cursor in view, and drawing the field with cursor, selection and the input
// method's composition.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class Event;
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
    // What a key binding runs; 8, 9, 24 and 25 have no action.
    enum class TextEditOperation : int32_t
    {
        MoveLeft = 0,
        MoveRight = 1,
        MoveUp = 2,
        MoveDown = 3,
        MoveLineStart = 4,
        MoveLineEnd = 5,
        MoveTextStart = 6,
        MoveTextEnd = 7,
        MovePageUp = 8,
        MovePageDown = 9,
        MoveGraphicalLineStart = 10,
        MoveGraphicalLineEnd = 11,
        MoveWordLeft = 12,
        MoveWordRight = 13,
        MoveParagraphForward = 14,
        MoveParagraphBackward = 15,
        MoveToStartOfNextWord = 16,
        MoveToEndOfPreviousWord = 17,
        SelectLeft = 18,
        SelectRight = 19,
        SelectUp = 20,
        SelectDown = 21,
        SelectTextStart = 22,
        SelectTextEnd = 23,
        SelectPageUp = 24,
        SelectPageDown = 25,
        ExpandSelectGraphicalLineStart = 26,
        ExpandSelectGraphicalLineEnd = 27,
        SelectGraphicalLineStart = 28,
        SelectGraphicalLineEnd = 29,
        SelectWordLeft = 30,
        SelectWordRight = 31,
        SelectToEndOfPreviousWord = 32,
        SelectToStartOfNextWord = 33,
        SelectParagraphBackward = 34,
        SelectParagraphForward = 35,
        Delete = 36,
        Backspace = 37,
        DeleteWordBack = 38,
        DeleteWordForward = 39,
        DeleteLineBack = 40,
        Cut = 41,
        Copy = 42,
        Paste = 43,
        SelectAll = 44,
        SelectNone = 45,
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

    // ---- Editing (true when the text changed) ----
    bool TextEditor_DeleteSelection(TextEditor* self);
    bool TextEditor_Delete(TextEditor* self);
    bool TextEditor_Backspace(TextEditor* self);
    bool TextEditor_DeleteWordBack(TextEditor* self);
    bool TextEditor_DeleteWordForward(TextEditor* self);
    bool TextEditor_DeleteLineBack(TextEditor* self);
    void TextEditor_ReplaceSelection(TextEditor* self, managed::String* replacement);
    void TextEditor_Insert(TextEditor* self, char16_t c);

    // ---- Clipboard (the GUI's system copy buffer; copy and cut leave it alone in a password field) ----
    void TextEditor_Copy(TextEditor* self);
    bool TextEditor_Cut(TextEditor* self);
    bool TextEditor_Paste(TextEditor* self);

    // ---- Key bindings ----
    // Whether a bound operation ran for the key event (bit 32 of its modifiers, caps lock, plays no
    // part; the event's modifiers are as before afterwards).
    bool TextEditor_HandleKeyEvent(TextEditor* self, Event* e);
    // Whether the text changed (only the deleting operations, cut and paste say so). A value without
    // an action logs "TextEditor: no action for operation <value>" and returns false.
    bool TextEditor_PerformOperation(TextEditor* self, TextEditOperation operation);
    // The key strings of the bindings, in binding order, with their operations (37 entries).
    struct TextEditorKeyBinding
    {
        const char* key;
        TextEditOperation operation;
    };
    const TextEditorKeyBinding* TextEditorKeyBindings(int32_t& count);

    // ---- Scrolling and drawing ----
    // Brings the scroll offset in line with the rectangle, the text's size and (when revealCursor is
    // set) the cursor.
    void TextEditor_UpdateScrollOffset(TextEditor* self);
    void TextEditor_UpdateScrollOffsetIfNeeded(TextEditor* self, Event* e);
    // Draws the field over newText with its cursor and selection, or the input method's composition
    // at the cursor, scrolled by the scroll offset.
    void TextEditor_DrawCursor(TextEditor* self, managed::String* newText);
}

// Declares TextEditor in "VeltoEngine.IMGUIModule.dll" (DeclareIMGUIModule runs it).
void DeclareTextEditorClasses(managed::Image* image);
