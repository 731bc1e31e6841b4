/*
 * Runs one editable text field for the current GUI event and registers it with the managed GUI
 * class. The text travels in a GUIContent: it is trimmed to the limit, copied into the TextEditor
 * kept under the control id, edited by the touch or the desktop handler and written back into the
 * same GUIContent. The editor's text is overwritten from the caller's on each event, so the caller
 * must pass the returned text in again for an edit to last. Cursor, selection and open keyboard
 * survive in the editor, while the hot and keyboard controls and the static hotTextField tell
 * which field is in use.
 */
#include "ManagedApi/IMGUIModule/GUITextField.h"

#include <string>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "ManagedApi/IMGUIModule/TextEditor.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // The key handler tests this key code as well as the tab character, and leaves the field
        // without inserting anything if either matches.
        constexpr int32_t kTextFieldTabKeyCode = 9;

        // RequireReceiver checks the event here, so the callers use the result without a test of
        // their own.
        Event* TextFieldCurrentEvent()
        {
            Event* current = Event_get_current();
            RequireReceiver(current);
            return current;
        }
        // Null text has length 0, so the limit check and the mask can take it without reading any
        // characters.
        int32_t TextFieldLength(managed::String* text) { return text != nullptr ? managed::StringGetLength(text) : 0; }

        // The state object is found by class and control id: the same id on a later event gives
        // back the same editor, with its cursor, selection and touch keyboard. If the ids shifted
        // between events, the field would find a different state object.
        TextEditor* TextFieldEditorOf(int32_t id)
        {
            return static_cast<TextEditor*>(GUIUtility_GetStateObject(managed::ClassGetSystemType(TextEditorClass()), id));
        }

        // The font reached by its internal call: the text module's managed API is not this library's to use.
        bool TextFieldFontHasCharacter(managed::Object* font, char16_t c)
        {
            // The slot is static so that later calls reuse it. The answer arrives as an int32,
            // where non-zero means that the font has the character.
            static InternalCallSlot slot{"VeltoEngine.Font::HasCharacter(System.Char)"};
            return CallInternal<int32_t(managed::Object*, int32_t)>(slot, font, int32_t(c)) != 0;
        }
        // Whether the field can show the character: the style's font, or without one the skin's. With
        // neither there is nothing to ask, and the character goes in.
        bool TextFieldCanShow(GUIStyle* style, char16_t c)
        {
            managed::Object* font = GUIStyle_get_font(style);
            if (font == nullptr)
                if (GUISkin* skin = GUI_get_skin())
                    font = GUISkin_get_font(skin);
            // The null test comes first, so the internal call is not made on a null font.
            return font == nullptr || TextFieldFontHasCharacter(font, c);
        }
    }

    managed::String* GUI_TextField(Rect position, managed::String* text, GUIStyle* style)
    {
        // The content carries the text both ways: GUI_DoTextField replaces it in place, so the
        // return below reads the edited text from it and not from the argument.
        GUIContent* content = GUIContent_Temp(text);
        // The id is requested whatever the event's type, so that the numbering stays the same from
        // one event to the next and the editor is found again.
        const int32_t id = GUIUtility_GetControlID(FocusType::Keyboard, position);
        GUI_DoTextField(position, id, content, false, -1, style);
        return GUIContent_get_text(content);
    }

    managed::String* GUI_CutTextToMaxLength(managed::String* text, int32_t maxLength)
    {
        const int32_t length = TextFieldLength(text);
        // Null text also leaves here, since its length 0 is within any limit; the code below
        // therefore has characters to read.
        if (maxLength < 0 || length <= maxLength)
            return text;
        // A cut between the two halves of a pair would leave half a character: it falls before the pair.
        const char16_t* units = managed::StringGetChars(text);
        // The text is longer than maxLength here, so units[cut] exists. For "ab" followed by a
        // surrogate pair (4 units), a limit of 3 finds the low half at units[3] and the high half
        // at units[2], and the cut drops to 2. A limit of 2 already falls before the pair and
        // stays.
        int32_t cut = maxLength;
        if (cut > 0 && units[cut] >= 0xDC00 && units[cut] <= 0xDFFF && units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF)
            --cut;
        return managed::StringNewUtf16(units, cut);
    }

    managed::String* GUI_MaskedText(managed::String* text, char16_t maskChar)
    {
        // The current event decides the result, so this has to be called while a GUI event is
        // being handled, as the touch handler does in its repaint branch.
        const int32_t type = Event_get_type(TextFieldCurrentEvent());
        if (type != int32_t(EventType::Repaint) && type != int32_t(EventType::MouseDown))
            return text;
        // A surrogate pair counts as two units and shows as two mask characters; null text gives
        // an empty string.
        const std::u16string masked(size_t(TextFieldLength(text)), maskChar);
        return managed::StringNewUtf16(masked.data(), int32_t(masked.size()));
    }

    // Loads the editor for this event, hands the event to one of the two handlers and then updates
    // the scroll offset. An early return in a handler ends only that handler, so the scroll update
    // still follows.
    void GUI_DoTextField(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
                         managed::String* secureText, char16_t maskChar)
    {
        GUIUtility_RequireInsideGUI();
        RequireReceiver(content);
        // Trimmed before the editor is loaded, so an overlong text from the caller does not reach
        // it. With maxLength 5, "abcdefg" becomes "abcde" on any event type, and this alone does
        // not set GUI's changed flag.
        if (maxLength >= 0 && TextFieldLength(GUIContent_get_text(content)) > maxLength)
            GUIContent_set_text(content, GUI_CutTextToMaxLength(GUIContent_get_text(content), maxLength));

        TextEditor* editor = TextFieldEditorOf(id);
        // Drops what the editor held from the last event, which is how a caller's own change to
        // the text, or its refusal of an edit, takes effect.
        TextEditor_set_text(editor, GUIContent_get_text(content));
        // The style first: a new position measures the text for the scroll offset with it.
        editor->style = style;
        TextEditor_set_position(editor, position);
        editor->multiline = multiline;
        editor->controlId = id;
        TextEditor_DetectFocusChange(editor);

        if (TouchScreenKeyboard_get_isSupported())
            GUI_HandleTouchTextFieldEvent(position, id, content, multiline, maxLength, style, secureText, maskChar, editor);
        else
            GUI_HandleDesktopTextFieldEvent(position, id, content, multiline, maxLength, style, editor);

        // Runs last, once the handler has had its chance to move the cursor or change the text.
        TextEditor_UpdateScrollOffsetIfNeeded(editor, TextFieldCurrentEvent());
    }

    // A press opens the keyboard, and while editor->touchKeyboard is set each repaint copies the
    // keyboard's text into the content. Typing is thus picked up by polling at repaint, not
    // through key events.
    void GUI_HandleTouchTextFieldEvent(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
                                       managed::String* secureText, char16_t maskChar, TextEditor* editor)
    {
        Event* current = TextFieldCurrentEvent();
        switch (EventType(Event_GetTypeForControl(current, id)))
        {
            case EventType::MouseDown:
            {
                // Leaves the event unused, so other controls can still react to a press outside
                // this field.
                if (!Rect_Contains(&position, Event_get_mousePosition(current)))
                    return;
                GUIUtility_set_hotControl(id);
                GUIStatics& statics = GUI_Statics();
                // -1 stands for no field. If field 7 was pressed before and field 12 is pressed
                // now, the editor of 7 loses its keyboard reference and stops copying keyboard
                // text at its next repaint.
                if (statics.hotTextField != -1 && statics.hotTextField != id)
                    TextFieldEditorOf(statics.hotTextField)->touchKeyboard = nullptr;
                statics.hotTextField = id;
                if (GUIUtility_get_keyboardControl() != id)
                    GUIUtility_set_keyboardControl(id);
                // With a secure text the keyboard starts from the real characters, so that the
                // user edits those and not the mask.
                managed::String* shown = secureText != nullptr ? secureText : GUIContent_get_text(content);
                editor->touchKeyboard = TouchScreenKeyboard_Open(shown, 0, true, multiline, secureText != nullptr);
                Event_Use(current);
                return;
            }
            case EventType::Repaint:
            {
                if (editor->touchKeyboard != nullptr)
                {
                    // The limit is applied on each repaint, so the content stays within maxLength
                    // even when the keyboard itself holds more.
                    GUIContent_set_text(content, GUI_CutTextToMaxLength(TouchScreenKeyboard_get_text(editor->touchKeyboard), maxLength));
                    // A status other than 0 ends the session. The text copied above is the final
                    // one, later repaints show the caller's text again, and the changed flag is
                    // raised only now, not while the user types.
                    if (TouchScreenKeyboard_get_status(editor->touchKeyboard) != 0)
                    {
                        editor->touchKeyboard = nullptr;
                        GUI_set_changed(true);
                    }
                }
                // The mask is swapped in just for the draw. With "cat" and '*' the field shows
                // "***", and the restore afterwards makes sure that the caller gets "cat" back.
                managed::String* kept = GUIContent_get_text(content);
                if (secureText != nullptr)
                    GUIContent_set_text(content, GUI_MaskedText(kept, maskChar));
                GUIStyle_Draw(style, position, content, id);
                GUIContent_set_text(content, kept);
                return;
            }
            default:
                return;
        }
    }

    // A case that breaks reaches the shared code at the end, which reports keyboard focus and
    // publishes a change; a case that returns skips both. A new branch that edits the text must
    // therefore set changed and break.
    void GUI_HandleDesktopTextFieldEvent(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
                                         TextEditor* editor)
    {
        Event* current = TextFieldCurrentEvent();
        bool changed = false;
        switch (EventType(Event_GetTypeForControl(current, id)))
        {
            case EventType::MouseDown:
            {
                if (!Rect_Contains(&position, Event_get_mousePosition(current)))
                    break;
                // The hot control lets later drags and the release be matched to this field even
                // outside its rectangle; the keyboard control does the same for key presses.
                GUIUtility_set_hotControl(id);
                GUIUtility_set_keyboardControl(id);
                editor->hasFocus = true;
                // The cursor is placed before the clicks are counted, because word and paragraph
                // selection start from where it stands.
                TextEditor_MoveCursorToPosition(editor, Event_get_mousePosition(current));
                GUISkin* skin = GUI_get_skin();
                GUISettings* settings = skin != nullptr ? GUISkin_get_settings(skin) : nullptr;
                const int32_t clicks = Event_get_clickCount(current);
                // Without a skin or settings a double click only places the cursor, and the same
                // goes for the triple click below.
                if (clicks == 2 && settings != nullptr && GUISettings_get_doubleClickSelectsWord(settings))
                {
                    TextEditor_SelectCurrentWord(editor);
                    TextEditor_DragSnap(editor, TextEditorDragSelection::Words);
                    TextEditor_MouseDragSelectsWholeWords(editor, true);
                }
                if (clicks == 3 && settings != nullptr && GUISettings_get_tripleClickSelectsLine(settings))
                {
                    TextEditor_SelectCurrentParagraph(editor);
                    TextEditor_MouseDragSelectsWholeWords(editor, true);
                    TextEditor_DragSnap(editor, TextEditorDragSelection::Paragraphs);
                }
                Event_Use(current);
                break;
            }
            case EventType::MouseDrag:
                if (GUIUtility_get_hotControl() != id)
                    break;
                if (Event_get_shift(current))
                    TextEditor_MoveCursorToPosition(editor, Event_get_mousePosition(current));
                else
                    TextEditor_SelectToPosition(editor, Event_get_mousePosition(current));
                Event_Use(current);
                break;
            case EventType::MouseUp:
                if (GUIUtility_get_hotControl() != id)
                    break;
                // Ends the whole-word dragging that a double or triple click turned on; otherwise
                // it would carry over into the next plain drag.
                TextEditor_MouseDragSelectsWholeWords(editor, false);
                GUIUtility_set_hotControl(0);
                Event_Use(current);
                break;
            case EventType::KeyDown:
            {
                if (GUIUtility_get_keyboardControl() != id)
                    return;
                // The editor's key bindings come first, so a bound key is not also inserted as a
                // character. Any handled key is reported as a change, without comparing the text.
                if (TextEditor_HandleKeyEvent(editor, current))
                {
                    Event_Use(current);
                    GUIContent_set_text(content, TextEditor_get_text(editor));
                    changed = true;
                    break;
                }
                const char16_t c = Event_get_character(current);
                // Tab is left unused, so code after the field can still act on it.
                if (Event_get_keyCode(current) == kTextFieldTabKeyCode || c == u'\t')
                    return;
                // A line break in a single-line field is left unused too, for instance for a
                // caller that confirms on Return. With Alt held it is inserted even there.
                if (c == u'\n' && !multiline && !Event_get_alt(current))
                    return;
                // A line break skips the font test. Any other non-zero character that the font
                // lacks meets neither branch: nothing is inserted and the event stays unused.
                if (c == u'\n' || (c != 0 && TextFieldCanShow(style, c)))
                {
                    TextEditor_Insert(editor, c);
                    changed = true;
                }
                else if (c == 0)
                {
                    // A key event without a character can belong to an input method. While it has
                    // composition text, the selection is removed to make room for it; the event is
                    // used either way.
                    managed::String* composition = Input_get_compositionString();
                    if (composition != nullptr && managed::StringGetLength(composition) > 0)
                    {
                        TextEditor_ReplaceSelection(editor, managed::StringEmpty());
                        changed = true;
                    }
                    Event_Use(current);
                }
                break;
            }
            case EventType::Repaint:
                // The focused field is drawn by its editor, which adds the cursor; the others need
                // only their style.
                if (GUIUtility_get_keyboardControl() != id)
                    GUIStyle_Draw(style, position, content, id);
                else
                    TextEditor_DrawCursor(editor, GUIContent_get_text(content));
                break;
            default:
                break;
        }

        // Read after the switch, so a press that has just taken the keyboard control already
        // counts in this event.
        if (GUIUtility_get_keyboardControl() == id)
            GUIUtility_set_textFieldInput(true);
        if (changed)
        {
            GUI_set_changed(true);
            // The limit is applied after the insertion: with maxLength 5, typing "f" after "abcde"
            // leaves "abcdef" in the editor but "abcde" in the content, and the next event reloads
            // the editor from the caller's text.
            GUIContent_set_text(content, GUI_CutTextToMaxLength(TextEditor_get_text(editor), maxLength));
            Event_Use(current);
        }
    }
}

void DeclareGUITextFieldMembers(managed::ClassBuilder<void>& gui)
{
    using namespace managed;
    using namespace VeltoEngine;
    // Both classes are looked up, not declared, so they must exist before this runs; otherwise GUI
    // gets no text field members.
    Class* styleClass = ClassOf<GUIStyle>();
    Class* contentClass = GUIContentClass();
    if (styleClass == nullptr || contentClass == nullptr)
        return;  // the fields draw with styles
    // The text editor's class is declared after GUI's, so the handlers take their editor as object.
    gui.Method<+[](Rect position, String* text, managed::Object* style) { return GUI_TextField(position, text, static_cast<GUIStyle*>(style)); }>(
           "TextField")
        .Param(2, styleClass);
    // The three DoTextField overloads forward to the same function, and the shorter ones leave
    // secureText and maskChar to their C++ defaults. Param indices count from 0 with position as
    // 0, so 5 is the style, which the lambda takes as a plain object.
    gui.Method<+[](Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, managed::Object* style) {
        GUI_DoTextField(position, id, content, multiline, maxLength, static_cast<GUIStyle*>(style));
    }>("DoTextField", kMethodPublic)
        .Param(5, styleClass);
    gui.Method<+[](Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, managed::Object* style, String* secureText) {
        GUI_DoTextField(position, id, content, multiline, maxLength, static_cast<GUIStyle*>(style), secureText);
    }>("DoTextField", kMethodPublic)
        .Param(5, styleClass);
    gui.Method<+[](Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, managed::Object* style, String* secureText,
                   char16_t maskChar) {
        GUI_DoTextField(position, id, content, multiline, maxLength, static_cast<GUIStyle*>(style), secureText, maskChar);
    }>("DoTextField", kMethodPublic)
        .Param(5, styleClass);
    gui.Method<&GUI_MaskedText>("MaskedText", kMethodPrivate);
    gui.Method<+[](Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, managed::Object* style, String* secureText,
                   char16_t maskChar, managed::Object* editor) {
        GUI_HandleTouchTextFieldEvent(position, id, content, multiline, maxLength, static_cast<GUIStyle*>(style), secureText, maskChar,
                                      static_cast<TextEditor*>(editor));
    }>("HandleTouchTextFieldEvent", kMethodPrivate)
        .Param(5, styleClass);
    gui.Method<+[](Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, managed::Object* style,
                   managed::Object* editor) {
        GUI_HandleDesktopTextFieldEvent(position, id, content, multiline, maxLength, static_cast<GUIStyle*>(style), static_cast<TextEditor*>(editor));
    }>("HandleDesktopTextFieldEvent", kMethodPrivate)
        .Param(5, styleClass);
}
