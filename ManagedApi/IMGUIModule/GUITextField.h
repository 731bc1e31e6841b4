#pragma once
// The text fields of VeltoEngine.GUI: an editable line or area of text whose editing state lives in
// the TextEditor state object of the field's control id, refreshed from the caller's text every
// event. Where the platform has an on-screen keyboard the field opens it on a press and mirrors its
// text at each repaint; elsewhere the mouse places the cursor and selects words and paragraphs, and
// the keyboard edits through the editor's key bindings. A field with a secure text shows a mask
// character in its place.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class GUIContent;
    class GUIStyle;
    class TextEditor;

    // A single-line field over the text (control id of focus type Keyboard at the position, no
    // length limit); returns the field's text after this event.
    managed::String* GUI_TextField(Rect position, managed::String* text, GUIStyle* style);

    // The common implementation: the content's text is changed in place to the field's current text.
    // maxLength < 0 is no limit; secureText (null: none) is the real text of a masked field on the
    // touch path, maskChar its mask.
    void GUI_DoTextField(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
                         managed::String* secureText = nullptr, char16_t maskChar = 0);

    // The mask character repeated once per unit of the text on Repaint and MouseDown events; the text
    // itself on any other event.
    managed::String* GUI_MaskedText(managed::String* text, char16_t maskChar);

    // The text cut to at most maxLength UTF-16 units without splitting a surrogate pair (the cut
    // falls before a pair the limit would halve); the text itself when maxLength < 0 or it fits.
    managed::String* GUI_CutTextToMaxLength(managed::String* text, int32_t maxLength);

    void GUI_HandleTouchTextFieldEvent(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
                                       managed::String* secureText, char16_t maskChar, TextEditor* editor);
    void GUI_HandleDesktopTextFieldEvent(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength, GUIStyle* style,
                                         TextEditor* editor);
}

// Adds the text field members to VeltoEngine.GUI (DeclareGUIClasses runs it last).
void DeclareGUITextFieldMembers(managed::ClassBuilder<void>& gui);
