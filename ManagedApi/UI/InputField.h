#pragma once
// VeltoEngine.UI.InputField in "VeltoEngine.UI.dll": the text-entry control, a selectable owning a
// string that it shows through a separate text graphic. The text model: content-type presets that
// set the line, input and keyboard types and the character validation; a limit; a setter that
// strips what a line cannot hold, validates character by character, cuts at the limit and raises
// value-changed. Editing happens in place from the GUI event queue's key events (caret moves by
// character, word and line, selection, deletion, clipboard, select-all) or, where the platform has
// an on-screen keyboard, through that keyboard, polled every late update. The field writes the
// visible window of its text (masked for passwords, with the input method's composition) into its
// text graphic and draws the caret or the selection in a mesh of its own, on a caret object behind
// the text that it makes on first use. Every change of the text raises value-changed before any
// end-edit.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/UI/Selectable.h"

namespace managed
{
    class Delegate;
}

namespace VeltoEngine
{
    class Event;
    class Mesh;
    class RectTransform;
    class TextGenerator;
    class TouchScreenKeyboard;
    class CanvasRenderer;
    namespace Events
    {
        class VeltoEvent1;
    }
}

namespace VeltoEngine::UI
{
    class Text;
    class Graphic;
    class VertexHelper;

    enum class InputContentType : int32_t
    {
        Standard = 0,
        Autocorrected = 1,
        IntegerNumber = 2,
        DecimalNumber = 3,
        Alphanumeric = 4,
        Name = 5,
        EmailAddress = 6,
        Password = 7,
        Pin = 8,
        Custom = 9,
    };
    enum class InputType : int32_t
    {
        Standard = 0,
        AutoCorrect = 1,
        Password = 2,
    };
    enum class InputLineType : int32_t
    {
        SingleLine = 0,
        MultiLineSubmit = 1,
        MultiLineNewline = 2,
    };
    enum class CharacterValidation : int32_t
    {
        None = 0,
        Integer = 1,
        Decimal = 2,
        Alphanumeric = 3,
        Name = 4,
        EmailAddress = 5,
    };
    enum class EditState : int32_t
    {
        Continue = 0,
        Finish = 1,
    };

    // The toolkit's fixed texts of the field (the README lists them).
    inline constexpr char16_t kInputStripAlways = u'\0';       // removed from every text set
    inline constexpr char16_t kInputStripSingleLine[2] = {u'\n', u'\r'};  // removed on a single line
    inline constexpr const char* kInputDecimalPoint = ".";
    inline constexpr const char* kInputApostrophe = "'";
    inline constexpr const char* kInputEmailExtraCharacters = "!#$%&'*+-/=?^_`{|}~";
    inline constexpr char16_t kInputWordSeparators[6] = {u' ', u'.', u',', u'\t', u'\r', u'\n'};
    inline constexpr const char* kInputSelectAllCommand = "SelectAll";
    inline constexpr const char* kInputCaretSuffix = " Input Caret";
    inline constexpr const char* kInputValueChangedMarker = "InputField.onValueChanged";
    inline constexpr const char* kInputEndEditMarker = "InputField.onEndEdit";
    inline constexpr float kInputDragStepSingleLine = 0.05f;
    inline constexpr float kInputDragStepMultiLine = 0.1f;
    // Typing is refused while the text holds more characters than this.
    inline constexpr int32_t kInputTypingLengthGuard = 16381;

    class InputField : public Selectable
    {
    public:
        TouchScreenKeyboard* m_Keyboard;
        Text* m_TextComponent;
        Graphic* m_Placeholder;
        InputContentType m_ContentType;
        InputType m_InputType;
        char16_t m_AsteriskChar;
        int32_t m_KeyboardType;
        InputLineType m_LineType;
        bool m_HideMobileInput;
        CharacterValidation m_CharacterValidation;
        int32_t m_CharacterLimit;
        Events::VeltoEvent1* m_OnEndEdit;       // SubmitEvent
        Events::VeltoEvent1* m_OnValueChanged;  // OnChangeEvent
        managed::Delegate* m_OnValidateInput;   // OnValidateInput
        Color m_CaretColor;
        bool m_CustomCaretColor;
        Color m_SelectionColor;
        managed::String* m_Text;
        float m_CaretBlinkRate;
        int32_t m_CaretWidth;
        bool m_ReadOnly;
        // Run time.
        int32_t m_AnchorPos;
        int32_t m_FocusPos;
        RectTransform* m_CaretRect;
        managed::Array* m_CaretVerts;  // UIVertex[4]
        TextGenerator* m_LabelGenerator;
        CanvasRenderer* m_CaretRenderer;
        bool m_UpdatingLabel;
        Mesh* m_Mesh;
        bool m_HasFocus;
        bool m_ActivatePending;
        bool m_Dragging;
        bool m_DragOutside;
        bool m_CaretVisible;
        managed::Object* m_BlinkRoutine;
        float m_BlinkStart;
        int32_t m_VisibleStart;
        int32_t m_VisibleEnd;
        managed::Object* m_DragRoutine;
        managed::String* m_TextBeforeEdit;
        bool m_Cancelled;
        bool m_FocusTransitionDone;
        Event* m_PendingEvent;
        // The text component's callbacks, made once (VeltoAction delegates on this field).
        managed::Delegate* m_CaretRebuildAction;
        managed::Delegate* m_RefreshLabelAction;
        managed::Delegate* m_CaretMaterialAction;
    };

    managed::Class* InputFieldClass();

    void InputField_ctor(InputField* self);

    // ---- Text model ----
    managed::String* InputField_get_text(InputField* self);
    void InputField_set_text(InputField* self, managed::String* value);
    // 0 refuses the character.
    char16_t InputField_ValidateChar(InputField* self, managed::String* text, int32_t pos, char16_t ch);
    InputContentType InputField_get_contentType(InputField* self);
    void InputField_set_contentType(InputField* self, InputContentType value);
    InputLineType InputField_get_lineType(InputField* self);
    void InputField_set_lineType(InputField* self, InputLineType value);
    InputType InputField_get_inputType(InputField* self);
    void InputField_set_inputType(InputField* self, InputType value);
    int32_t InputField_get_keyboardType(InputField* self);
    void InputField_set_keyboardType(InputField* self, int32_t value);
    CharacterValidation InputField_get_characterValidation(InputField* self);
    void InputField_set_characterValidation(InputField* self, CharacterValidation value);
    int32_t InputField_get_characterLimit(InputField* self);
    void InputField_set_characterLimit(InputField* self, int32_t value);
    bool InputField_get_multiLine(InputField* self);
    bool InputField_get_readOnly(InputField* self);
    void InputField_set_readOnly(InputField* self, bool value);
    bool InputField_get_hideMobileInput(InputField* self);
    void InputField_set_hideMobileInput(InputField* self, bool value);
    Text* InputField_get_textComponent(InputField* self);
    void InputField_set_textComponent(InputField* self, Text* value);
    Graphic* InputField_get_placeholder(InputField* self);
    void InputField_set_placeholder(InputField* self, Graphic* value);
    Events::VeltoEvent1* InputField_get_onEndEdit(InputField* self);
    Events::VeltoEvent1* InputField_get_onValueChanged(InputField* self);
    void InputField_set_onValidateInput(InputField* self, managed::Delegate* value);
    float InputField_get_caretBlinkRate(InputField* self);
    void InputField_set_caretBlinkRate(InputField* self, float value);
    Color InputField_get_caretColor(InputField* self);
    void InputField_set_caretColor(InputField* self, Color value);
    bool InputField_get_isFocused(InputField* self);
    bool InputField_get_wasCancelled(InputField* self);
    TouchScreenKeyboard* InputField_get_keyboard(InputField* self);
    managed::String* InputField_get_compositionString();
    int32_t InputField_get_caretPosition(InputField* self);
    void InputField_set_caretPosition(InputField* self, int32_t value);
    int32_t InputField_get_anchorPosition(InputField* self);
    void InputField_set_anchorPosition(InputField* self, int32_t value);
    int32_t InputField_get_focusPosition(InputField* self);
    void InputField_set_focusPosition(InputField* self, int32_t value);
    int32_t InputField_get_selectionAnchorIndex(InputField* self);  // the anchor index (with the composition)
    int32_t InputField_get_selectionFocusIndex(InputField* self);

    // ---- Editing ----
    void InputField_StartEditing(InputField* self);
    void InputField_StopEditing(InputField* self);
    void InputField_SelectAll(InputField* self);
    bool InputField_ProcessEvent(InputField* self, Event* event);  // true: editing finished
    void InputField_OnUpdateSelected(InputField* self, BaseEventData* eventData);
    void InputField_OnPointerDown(InputField* self, PointerEventData* eventData);
    void InputField_OnPointerClick(InputField* self, PointerEventData* eventData);
    void InputField_OnBeginDrag(InputField* self, PointerEventData* eventData);
    void InputField_OnDrag(InputField* self, PointerEventData* eventData);
    void InputField_OnEndDrag(InputField* self, PointerEventData* eventData);
    void InputField_OnSelect(InputField* self, BaseEventData* eventData);
    void InputField_OnDeselect(InputField* self, BaseEventData* eventData);
    void InputField_OnSubmit(InputField* self, BaseEventData* eventData);
    void InputField_LateUpdate(InputField* self);
    managed::String* InputField_get_clipboard();
    void InputField_set_clipboard(managed::String* value);

    // ---- Label and caret ----
    // The field's own generator and caret mesh, made on first use.
    TextGenerator* InputField_get_labelGenerator(InputField* self);
    Mesh* InputField_get_mesh(InputField* self);
    void InputField_OnEnable(InputField* self);
    void InputField_OnDisable(InputField* self);
    void InputField_RefreshLabel(InputField* self);
    void InputField_Rebuild(InputField* self, int32_t stage);
    void InputField_FillCaretMesh(InputField* self, Mesh* mesh);
    void InputField_BuildSelectionQuads(InputField* self, VertexHelper* vh, Vector2 offset);
    // The blink period at a rate (1 / rate), and whether the caret shows at an elapsed time.
    bool InputField_CaretShownAt(float rate, float elapsed);
    int32_t InputField_LineAtPosition(InputField* self, Vector2 point, TextGenerator* generator);
    int32_t InputField_CharacterAtPosition(InputField* self, Vector2 point);
    RectTransform* InputField_get_caretRect(InputField* self);
    int32_t InputField_get_visibleStart(InputField* self);
    int32_t InputField_get_visibleEnd(InputField* self);
    bool InputField_get_caretVisible(InputField* self);
    float InputField_get_preferredWidth(InputField* self);
    float InputField_get_preferredHeight(InputField* self);
}

void DeclareUIInputFieldClasses(managed::Image* image);
void DeclareUIInputFieldMembers(managed::Image* image);
