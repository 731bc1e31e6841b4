#pragma once
// The shell's input from SDL2 (no SDL type leaves this layer): pointer events (fingers and the left
// mouse button), the mouse's own moves (held button or not), typed text, the editing keys, and every press and release of a keyboard key (as the
// engine's key code) and of the left, right and middle mouse buttons go to a listener, in the order
// SDL delivers them; game controllers are opened as they connect and read on demand, in connection
// order; audio output devices that come and go are reported as route changes. The window's pump hands its input events here; without a window the application pumps them
// through Pump.
#include <cstddef>
#include <cstdint>
#include <vector>

enum ShellPointerKind : uint8_t
{
    kShellPointerDown,
    kShellPointerMotion,
    kShellPointerUp,
};

struct ShellPointerEvent
{
    ShellPointerKind kind = kShellPointerDown;
    // Fingers by their id; the mouse is its own pointer.
    bool mouse = false;
    int64_t id = 0;
    // Mouse positions are window points; finger positions are fractions (0..1) of the window.
    bool normalized = false;
    float x = 0, y = 0;
    double timestamp = 0;  // seconds
    int32_t clicks = 1;
};

enum ShellKey : uint8_t
{
    kShellKeyBackspace,
    kShellKeyDelete,
    kShellKeyReturn,
    kShellKeyEscape,
};

// The engine's key code of an SDL key symbol (an SDL_Keycode): letters 97..122 ("a".."z"), digits
// 48..57, backspace 8, tab 9, return 13, escape 27, space 32, the arrows up 273, down 274, right 275,
// left 276, f1..f15 282..296, right shift 303, left shift 304, right ctrl 305, left ctrl 306, right alt
// 307, left alt 308; 0 for any other key.
[[nodiscard]] int32_t ShellKeyCodeForSDLKey(int32_t sdlKey);

// The SDL key symbol of a key as SDL names it ("Left", "Return", "Left Ctrl", "P", "1"; case does not
// matter); 0 for a name SDL does not know.
[[nodiscard]] int32_t ShellSDLKeyForName(const char* name);

// An input event made as the window system would make it (the player's input script): a keyboard
// key, the mouse (its buttons 0 left, 1 right, 2 middle; positions in window points) or one finger
// (positions as fractions 0..1 of the window).
enum ShellMadeEventKind : uint8_t
{
    kShellMadeKeyDown,
    kShellMadeKeyUp,
    kShellMadeMouseMotion,
    kShellMadeMouseDown,
    kShellMadeMouseUp,
    kShellMadeFingerDown,
    kShellMadeFingerMotion,
    kShellMadeFingerUp,
};

struct ShellMadeEvent
{
    ShellMadeEventKind kind = kShellMadeKeyDown;
    int32_t sdlKey = 0;  // keys: the SDL key symbol (ShellSDLKeyForName)
    int32_t button = 0;  // mouse buttons
    float x = 0, y = 0;
};

// Whether the machine has a touch screen: a touch device the window system told SDL of. Touch
// devices are known while video runs, so a headless player has none.
[[nodiscard]] bool ShellHasTouchScreen();

class ShellInputListener
{
public:
    virtual ~ShellInputListener() = default;
    virtual void OnPointer(const ShellPointerEvent& event) = 0;
    virtual void OnText(const char* utf8) = 0;
    virtual void OnKey(ShellKey key) = 0;
    // A keyboard key went down or up (not SDL's repeats): its code in the engine's key numbering
    // (ShellKeyCodeForSDLKey); keys without an engine code are not reported.
    virtual void OnKeyState(int32_t keyCode, bool down) = 0;
    // The mouse itself (not a pointer SDL makes from a touch) moved to a point of the window (window
    // points), with or without a button held; a move with the left button held is also the pointer's.
    virtual void OnMouseMotion(float x, float y) = 0;
    // A mouse button of the mouse itself (not one SDL makes from a touch) went down or up: 0 left,
    // 1 right, 2 middle; other buttons are not reported.
    virtual void OnMouseButton(int32_t button, bool down) = 0;
    // A controller's start button went down (its index in connection order).
    virtual void OnControllerPause(size_t index) = 0;
    // An audio output device was added or removed (SDL's device events, once its audio runs): the
    // audio route changed. Nothing by default.
    virtual void OnAudioRouteChanged() {}
};

// One game controller as an extended gamepad: sticks and triggers in -1..1 and 0..1 (stick y up is
// positive), buttons pressed or not; accelerometer (m/s^2) and gyroscope (rad/s) when it has them.
struct ShellControllerState
{
    float leftX = 0, leftY = 0, rightX = 0, rightY = 0, leftTrigger = 0, rightTrigger = 0;
    bool up = false, right = false, down = false, left = false;
    bool leftShoulder = false, rightShoulder = false;
    bool buttonY = false, buttonB = false, buttonA = false, buttonX = false;
    bool hasAccelerometer = false, hasGyroscope = false;
    float acceleration[3] = {0, 0, 0};
    float rotationRate[3] = {0, 0, 0};
};

class ShellInput
{
public:
    ShellInput() = default;
    ~ShellInput();
    ShellInput(const ShellInput&) = delete;
    ShellInput& operator=(const ShellInput&) = delete;

    // Starts SDL's event queue and controller support (once); false when SDL refuses.
    [[nodiscard]] bool Start();
    void SetListener(ShellInputListener* listener) { m_Listener = listener; }
    // One SDL event (an SDL_Event*); true when it was input this unit handles.
    bool HandleEvent(const void* event);
    // Without a window: takes every pending SDL event (input only; others are dropped).
    void Pump();
    // Puts the event on SDL's event queue, where the next pump takes it as any other; while SDL's
    // queue does not run (Start refused) it is handled at once instead. The event carries the
    // window's identifier (0 headless).
    void Post(const ShellMadeEvent& event, uint32_t windowID);
    size_t ControllerCount() const { return m_Controllers.size(); }
    [[nodiscard]] bool GetController(size_t index, ShellControllerState& out) const;
    // Text input of the system's keyboard (typed text reaches the listener while on).
    void StartTextInput();
    void StopTextInput();

private:
    void AddController(int deviceIndex);
    void RemoveController(int32_t instanceID);

    ShellInputListener* m_Listener = nullptr;
    std::vector<void*> m_Controllers;  // SDL_GameController*, in connection order
    bool m_Started = false;
    bool m_MouseDown = false;
};
