#pragma once
// The shell's input from SDL2 (no SDL type leaves this layer): pointer events (fingers and the left
// mouse button), typed text and the editing keys go to a listener; game controllers are opened as
// they connect and read on demand, in connection order. The window's pump hands its input events
// here; without a window the application pumps them through Pump.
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

class ShellInputListener
{
public:
    virtual ~ShellInputListener() = default;
    virtual void OnPointer(const ShellPointerEvent& event) = 0;
    virtual void OnText(const char* utf8) = 0;
    virtual void OnKey(ShellKey key) = 0;
    // A controller's start button went down (its index in connection order).
    virtual void OnControllerPause(size_t index) = 0;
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
