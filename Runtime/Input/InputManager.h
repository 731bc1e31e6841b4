#pragma once
// The input manager (class 13, manager slot 1): the project's virtual axes and buttons and the raw
// input state of one player: held keys and the keys that went down or up this frame, the emulated
// mouse, the joystick axis values, the text typed this frame and the player's quit and stop requests.
// The shell feeds it key, joystick and touch changes; the player loop updates the axes once per frame
// and clears the per-frame state at the end of the frame.
#include <cstdint>

#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

enum InputAxisType : int32_t
{
    kAxisKeyOrButton = 0,
    kAxisMouseMovement = 1,
    kAxisJoystick = 2,
};

// One virtual axis. Buttons are key codes; the stored form names them.
struct InputAxis
{
    InputAxis();

    const core::string& GetName() const { return m_Name; }
    uint32_t GetNameHash() const { return m_NameHash; }
    void SetName(const char* name);

    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    core::string descriptiveName;
    core::string descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t joyNum = 0;        // 0 any joystick, 1..16 that joystick
    int32_t type = kAxisKeyOrButton;
    float value = 0;           // smoothed, what GetAxis answers
    float rawValue = 0;
    int32_t axis = 0;          // mouse: 0 x, 1 y, 2 vertical scroll, 3 horizontal scroll; joystick: 0..27
    float gravity = 0;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;

private:
    core::string m_Name;
    uint32_t m_NameHash;
};

class InputManager : public GlobalGameManager
{
public:
    enum
    {
        kJoystickRowCount = 17,   // row 0 any joystick, rows 1..16 the joysticks
        kJoystickAxisCount = 28,
        kDefaultAxisCount = 18,
    };

    InputManager(MemLabelId label, ObjectCreationMode mode);
    ~InputManager() override;

    const TypeRecord* GetType() const override { return TYPEOF(InputManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(InputManager); }

    // Empties the axes and the composition string and adds the default axes.
    void Reset() override;
    // Clears all input state (ResetInputAxes).
    void CheckConsistency() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    // Version 2: "m_Axes". Data of version 1 gains the last three default axes.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }

    // Records one key change; codes outside 0..669 are ignored.
    void SetKeyState(int32_t code, bool down);
    // Held or down this frame.
    bool GetKey(int32_t code) const;
    bool GetKeyDown(int32_t code) const;
    bool GetKeyUp(int32_t code) const;

    // A joystick row (0..16) and axis (0..27) outside the table reads 0 and is ignored when written.
    void SetJoystickAxis(int32_t joystick, int32_t axis, float value);
    float GetJoystickAxis(int32_t joystick, int32_t axis) const;

    // Over every axis of that name; a name that no axis has gives false or 0.
    bool GetButton(const char* name) const;
    bool GetButtonDown(const char* name) const;
    bool GetButtonUp(const char* name) const;
    float GetAxis(const char* name) const;
    float GetAxisRaw(const char* name) const;

    // The per-frame axis update with the time manager's delta time (0 without one).
    void Update();
    void UpdateAxes(float deltaTime);
    // Clears the keys that went down or up this frame, the mouse and scroll deltas and the typed text.
    void EndFrame();
    // Clears the axis values, every key set, the joystick table and the mouse and scroll deltas.
    void ResetInputAxes();

    // Called once per frame by the touch input: the mouse of the touches and its events.
    void EmulateMouseWithTouches(int32_t displayIndex);
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool simulate) { m_SimulateMouseWithTouches = simulate; }

    float GetMousePositionX() const { return m_MousePosition[0]; }
    float GetMousePositionY() const { return m_MousePosition[1]; }
    void SetMousePosition(float x, float y);
    float GetMouseDeltaX() const { return m_MouseDelta[0]; }
    float GetMouseDeltaY() const { return m_MouseDelta[1]; }
    void SetMouseDelta(float x, float y);
    // (horizontal, vertical)
    float GetScrollDeltaX() const { return m_ScrollDelta[0]; }
    float GetScrollDeltaY() const { return m_ScrollDelta[1]; }
    void SetScrollDelta(float horizontal, float vertical);

    // The characters typed this frame.
    const core::string& GetInputString() const { return m_InputString; }
    void AppendInputString(const char* text) { m_InputString += text; }
    const core::string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const char* text) { m_CompositionString = text; }
    float GetCompositionCursorX() const { return m_CompositionCursorPosition[0]; }
    float GetCompositionCursorY() const { return m_CompositionCursorPosition[1]; }
    void SetCompositionCursorPosition(float x, float y)
    {
        m_CompositionCursorPosition[0] = x;
        m_CompositionCursorPosition[1] = y;
    }
    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }

    // True while a text field of the immediate-mode GUI has keyboard focus.
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool focused) { m_TextFieldInput = focused; }

    // The player's quit and stop requests: managed code's quit sets both, the player's quit path
    // clears both again when the quit is declined; the frame driver reads them after every frame.
    void RequestQuitAndStop() { m_QuitRequested = m_StopRequested = true; }
    void CancelQuitAndStop() { m_QuitRequested = m_StopRequested = false; }
    bool IsQuitRequested() const { return m_QuitRequested; }
    bool IsStopRequested() const { return m_StopRequested; }

private:
    enum { kKeyWordCount = (kKeyCodeCount + 31) / 32 };

    static bool TestBit(const uint32_t* words, int32_t code)
    {
        return code >= 0 && code < kKeyCodeCount && ((words[code >> 5] >> (code & 31)) & 1u) != 0;
    }
    bool IsPressed(int32_t code) const;
    // Whether a key or button axis of that name has one of its four buttons set in `words`.
    bool AnyButtonOfAxisIn(const char* name, const uint32_t* words) const;
    void AddDefaultAxes(int first, int end);
    void UpdateAxis(InputAxis& axis, float deltaTime);
    template<class Visit>
    void ForEachAxisNamed(const char* name, Visit visit) const;

    dynamic_array<InputAxis> m_Axes;
    uint32_t m_HeldKeys[kKeyWordCount];
    uint32_t m_KeysDown[kKeyWordCount];
    uint32_t m_KeysUp[kKeyWordCount];
    float m_MouseDelta[2];
    float m_ScrollDelta[2];
    float m_MousePosition[2];
    float m_JoystickAxes[kJoystickRowCount][kJoystickAxisCount];
    core::string m_InputString;
    core::string m_CompositionString;
    float m_CompositionCursorPosition[2];
    int32_t m_IMECompositionMode;
    bool m_TextFieldInput;
    bool m_StopRequested;
    bool m_QuitRequested;
    bool m_SimulateMouseWithTouches;
};

// The manager in slot 1, or null.
InputManager* GetInputManagerPtr();
InputManager& GetInputManager();

// The FNV-1a hash axis names are found by.
uint32_t HashInputAxisName(const char* name);

// The mouse emulation's memory of the previous call (touch count, buttons 0 and 1, mean position),
// back to its start.
void ResetMouseEmulationState();

// The class's factory and size, handed to the registration before the engine classes register.
void ProvideInputManagerClassImplementation();
// The input layer's one wiring call at start-up: the player loop's input steps (axis update, end of
// frame, axis reset, event-queue clear) and its text-field state come from this layer. The loop's
// service runner installed before stays in charge of every other step's service.
void InstallInputLayer();
// The input steps and text-field query of the player loop the installer fills (InputLayer.cpp).
struct PlayerLoopServices;
void FillInputLayer(PlayerLoopServices& services);
