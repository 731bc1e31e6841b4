#pragma once
// The on-screen keyboard: one KeyboardDelegate with a single-line text field (inside its toolbar) and a
// multi-line text view, over the shell's text input. While the input view is first responder, typed
// text reaches the edit filter as a replacement of the selection, Backspace and Delete as deletions,
// Return as the single-line field's done key and Escape as Cancel. The keyboard's area is a band along
// the bottom of the main view; its show, hide and frame-change notices come from the shell (and from
// tests). Texts, lengths and selections count UTF-16 units. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

class TouchKeyboardShell;

struct PlatformView;
class ShellInput;

struct KeyboardRect
{
    float x = 0, y = 0, width = 0, height = 0;
};

struct KeyboardShowParam
{
    const char* text = nullptr;
    const char* placeholder = nullptr;
    int64_t keyboardType = 0;
    int64_t autocorrectionType = 0;
    int64_t appearance = 0;
    bool multiline = false;
    bool secure = false;
    int32_t characterLimit = 0;
};

enum KeyboardStatus : int32_t
{
    kKeyboardEditing = 0,
    kKeyboardDone = 1,
    kKeyboardCanceled = 2,
    kKeyboardLostFocus = 3,
};

// One editor (the text field or the text view).
struct KeyboardEditor
{
    std::u16string text;
    std::string placeholder;
    int32_t selectionStart = 0, selectionLength = 0;
    int64_t keyboardType = 0, autocorrectionType = 0, appearance = 0, autocapitalization = 0, returnKey = 0;
    bool secure = false;
    bool hidden = true;
    bool firstResponder = false;
};

class KeyboardDelegate
{
public:
    // Creates the instance at launch; a second call is a programming error.
    static void Initialize();
    // The instance, created when there is none.
    static KeyboardDelegate& Instance();
    [[nodiscard]] static bool Exists();
    static void StartReorientation();
    static void FinishReorientation();
    // Drops the instance (tests).
    static void DestroyForTests();

    ~KeyboardDelegate();

    void SetKeyboardParams(const KeyboardShowParam& param);
    void Show();
    void Hide();
    // The delayed hide, when its time has come (run at each frame).
    void RunDelayedRequests(double now);
    void HideUIDelayed();
    void SystemHideKeyboard();
    void UpdateInputHidden();
    void ShouldHideInput(bool hidden);
    [[nodiscard]] KeyboardRect QueryArea() const;
    void QuerySelection(int32_t* location, int32_t* length) const;
    void AssignSelection(int32_t location, int32_t length);
    // UTF-8 of the current (or, after Cancel, the initial) text, valid until the next call.
    const char* GetText();
    void SetText(const char* utf8);
    void TextInputDone();
    void TextInputCancel();
    void TextInputLostFocus();

    // Notices of the keyboard's frame (in main-view points).
    void KeyboardDidShow(const KeyboardRect& endFrame);
    void KeyboardWillHide() { SystemHideKeyboard(); }
    void KeyboardDidChangeFrame(const KeyboardRect& endFrame);

    // The edit filter: true accepts the replacement of range (location, length) by replacement; a
    // refusal may have applied a cut-down edit itself.
    [[nodiscard]] bool ShouldChangeText(int32_t location, int32_t length, const std::u16string& replacement);
    [[nodiscard]] bool CurrentTextShouldChange(const std::u16string& current, int32_t location, int32_t length,
                                               const std::u16string& replacement);

    // The shell's text input while the input view is first responder.
    void TypeText(const char* utf8);
    void DeleteBackward();
    void DeleteForward();
    void PressReturn();

    bool active() const { return m_Active; }
    int32_t status() const { return m_Status; }
    int32_t characterLimit() const { return m_CharacterLimit; }
    void setCharacterLimit(int32_t limit) { m_CharacterLimit = limit; }

    // What tests and the input delivery look at.
    const KeyboardEditor& TextField() const { return m_TextField; }
    const KeyboardEditor& TextView() const { return m_TextView; }
    bool IsEditViewVisible() const;
    KeyboardRect EditViewFrame() const { return m_EditViewFrame; }
    const std::shared_ptr<PlatformView>& FieldToolbar() const { return m_FieldToolbar; }
    const std::shared_ptr<PlatformView>& ViewToolbar() const { return m_ViewToolbar; }
    bool InputHidden() const { return m_InputHidden; }
    // The shell's text input, started while an editor is first responder (null: none).
    void SetTextInput(ShellInput* input) { m_TextInput = input; }

private:
    KeyboardDelegate();
    KeyboardEditor& InputView() { return m_Multiline ? m_TextView : m_TextField; }
    const KeyboardEditor& InputView() const { return m_Multiline ? m_TextView : m_TextField; }
    void PositionInput(const KeyboardRect& rect, float x, float y);
    void SetFirstResponder(bool responder);
    void ReplaceSelection(int32_t location, int32_t length, const std::u16string& replacement);

    KeyboardEditor m_TextView;
    KeyboardEditor m_TextField;
    std::shared_ptr<PlatformView> m_ViewToolbar;
    std::shared_ptr<PlatformView> m_FieldToolbar;
    KeyboardRect m_EditViewFrame;
    bool m_EditViewHidden = true;
    bool m_EditViewInSuperview = false;
    KeyboardShowParam m_CachedParam;
    std::string m_CachedText;
    std::string m_CachedPlaceholder;
    KeyboardRect m_Area;
    std::u16string m_InitialText;
    std::string m_TextUtf8;
    bool m_Multiline = false;
    bool m_InputHidden = false;
    bool m_Active = false;
    int32_t m_Status = kKeyboardEditing;
    int32_t m_CharacterLimit = 0;
    bool m_Rotating = false;
    bool m_HidePending = false;
    double m_HideAt = 0;
    ShellInput* m_TextInput = nullptr;
};

// Whether a UTF-16 text holds an emoji sequence (the edit filter refuses such replacements).
[[nodiscard]] bool ContainsEmoji(const std::u16string& text);
std::u16string Utf8ToUtf16(const char* utf8);
std::string Utf16ToUtf8(const std::u16string& text);

// The flat functions the engine side reaches through TouchKeyboardShell.
void VeltoKeyboardSetParams(int type, int autocorrection, int multiline, int secure, int appearance, const char* text,
                            const char* placeholder, int characterLimit);
void VeltoKeyboardShow();
void VeltoKeyboardLostFocus();
void VeltoKeyboardSetText(const char* utf8);
const char* VeltoKeyboardGetText();
[[nodiscard]] bool VeltoKeyboardIsActive();
[[nodiscard]] int VeltoKeyboardGetStatus();
void VeltoKeyboardSetInputHidden(int hidden);
void VeltoKeyboardSetCharacterLimit(int limit);
[[nodiscard]] bool VeltoKeyboardExists();
void VeltoKeyboardGetSelection(int* location, int* length);
void VeltoKeyboardSetSelection(int location, int length);

// The shell's keyboard for the system calls (ExportSystemServices::touchKeyboard).
TouchKeyboardShell& GetShellTouchKeyboard();
