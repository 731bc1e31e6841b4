/*
 * Turns SDL's events into listener calls and reads game controllers on demand. Start brings up
 * SDL's controller support and with it the event queue that Pump drains. An event drained there,
 * handed in by a caller or made by Post goes through HandleEvent, which either deals with it on
 * the spot or fills one pointer event that is delivered at its end. HandleEvent also keeps
 * m_Controllers in step with connects and disconnects, and m_MouseDown links a press to the moves
 * that follow it.
 */
#include "Platform/Shell/ShellInput.h"

#include <SDL2/SDL.h>

#include "Platform/Shell/ShellWindow.h"

namespace
{
    // The header holds controllers as void* so that it needs no SDL type. The cast is valid
    // because only AddController fills the list, with pointers that SDL_GameControllerOpen
    // returned.
    SDL_GameController* AsController(void* controller) { return static_cast<SDL_GameController*>(controller); }

    float Axis(SDL_GameController* controller, SDL_GameControllerAxis axis)
    {
        // SDL's axes run from -32768 to 32767, so 32767 gives exactly 1 while -32768 gives
        // slightly less than -1 and is clamped. Triggers start at 0 and therefore come out as
        // 0..1.
        const float value = float(SDL_GameControllerGetAxis(controller, axis)) / 32767.0f;
        return value < -1.0f ? -1.0f : value;
    }
    bool Button(SDL_GameController* controller, SDL_GameControllerButton button)
    {
        return SDL_GameControllerGetButton(controller, button) != 0;
    }

    // The engine's key codes this shell reports beyond the ones equal to their ASCII character.
    enum EngineKeyCode : int32_t
    {
        kEngineKeyUp = 273,
        kEngineKeyDown = 274,
        kEngineKeyRight = 275,
        kEngineKeyLeft = 276,
        // The other function keys are reached by adding to this code, up to F15 at 282 + 14 = 296.
        kEngineKeyF1 = 282,
        kEngineKeyRightShift = 303,
        kEngineKeyLeftShift = 304,
        kEngineKeyRightControl = 305,
        kEngineKeyLeftControl = 306,
        kEngineKeyRightAlt = 307,
        kEngineKeyLeftAlt = 308,
    };

    // The mouse's buttons as the engine counts them: 0 left, 1 right, 2 middle; -1 for others.
    int32_t EngineMouseButton(uint8_t button)
    {
        switch (button)
        {
            case SDL_BUTTON_LEFT: return 0;
            case SDL_BUTTON_RIGHT: return 1;
            case SDL_BUTTON_MIDDLE: return 2;
            default: return -1;
        }
    }
}

// SDL's symbol ignores Shift, so A with Shift held still arrives as 'a' and gives 97. The answer 0
// means that the engine has no code for the key, and HandleEvent then reports no state change for
// it.
int32_t ShellKeyCodeForSDLKey(int32_t sdlKey)
{
    // Letters, digits and the five control keys have SDL's key symbol and the engine's code in common:
    // their ASCII character.
    if ((sdlKey >= SDLK_a && sdlKey <= SDLK_z) || (sdlKey >= SDLK_0 && sdlKey <= SDLK_9))
        return sdlKey;
    switch (sdlKey)
    {
        case SDLK_BACKSPACE:
        case SDLK_TAB:
        case SDLK_RETURN:
        case SDLK_ESCAPE:
        case SDLK_SPACE: return sdlKey;
        // SDL builds the symbols of these keys from a scancode plus a high bit, so they cannot
        // pass through unchanged as the ASCII ones do. F5, for example, becomes 282 + 4 = 286.
        case SDLK_UP: return kEngineKeyUp;
        case SDLK_DOWN: return kEngineKeyDown;
        case SDLK_RIGHT: return kEngineKeyRight;
        case SDLK_LEFT: return kEngineKeyLeft;
        case SDLK_F1: return kEngineKeyF1;
        case SDLK_F2: return kEngineKeyF1 + 1;
        case SDLK_F3: return kEngineKeyF1 + 2;
        case SDLK_F4: return kEngineKeyF1 + 3;
        case SDLK_F5: return kEngineKeyF1 + 4;
        case SDLK_F6: return kEngineKeyF1 + 5;
        case SDLK_F7: return kEngineKeyF1 + 6;
        case SDLK_F8: return kEngineKeyF1 + 7;
        case SDLK_F9: return kEngineKeyF1 + 8;
        case SDLK_F10: return kEngineKeyF1 + 9;
        case SDLK_F11: return kEngineKeyF1 + 10;
        case SDLK_F12: return kEngineKeyF1 + 11;
        case SDLK_F13: return kEngineKeyF1 + 12;
        case SDLK_F14: return kEngineKeyF1 + 13;
        case SDLK_F15: return kEngineKeyF1 + 14;
        case SDLK_RSHIFT: return kEngineKeyRightShift;
        case SDLK_LSHIFT: return kEngineKeyLeftShift;
        case SDLK_RCTRL: return kEngineKeyRightControl;
        case SDLK_LCTRL: return kEngineKeyLeftControl;
        case SDLK_RALT: return kEngineKeyRightAlt;
        case SDLK_LALT: return kEngineKeyLeftAlt;
        default: return 0;
    }
}

int32_t ShellSDLKeyForName(const char* name)
{
    // Null and empty names give 0, the value SDL also returns for a name it does not know, so
    // callers have a single failure value to test.
    if (name == nullptr || name[0] == '\0')
        return 0;
    return int32_t(SDL_GetKeyFromName(name));
}

void ShellInput::Post(const ShellMadeEvent& made, uint32_t windowID)
{
    // Zeroed so that fields a case leaves out hold 0 instead of stray memory.
    SDL_Event event{};
    // The one finger of a made touch, on a touch device of its own.
    constexpr SDL_TouchID kMadeTouchDevice = 1;
    // Down, motion and up share this id, which lets a listener join them into one touch.
    constexpr SDL_FingerID kMadeFinger = 1;
    switch (made.kind)
    {
        case kShellMadeKeyDown:
        case kShellMadeKeyUp:
            event.type = made.kind == kShellMadeKeyDown ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.windowID = windowID;
            event.key.state = made.kind == kShellMadeKeyDown ? SDL_PRESSED : SDL_RELEASED;
            event.key.repeat = 0;
            event.key.keysym.sym = SDL_Keycode(made.sdlKey);
            // Filled in from the current keyboard layout for completeness; HandleEvent goes by the
            // symbol alone.
            event.key.keysym.scancode = SDL_GetScancodeFromKey(SDL_Keycode(made.sdlKey));
            event.key.keysym.mod = KMOD_NONE;
            break;
        case kShellMadeMouseMotion:
            event.type = SDL_MOUSEMOTION;
            event.motion.windowID = windowID;
            event.motion.which = 0;
            // HandleEvent does not read this field. It consults m_MouseDown when it handles the
            // move, so a press and a move posted back to back still make a drag.
            event.motion.state = m_MouseDown ? SDL_BUTTON_LMASK : 0;
            // SDL's mouse positions are whole points, so fractions are cut off: 12.7 becomes 12.
            // Finger positions below stay floats.
            event.motion.x = int(made.x);
            event.motion.y = int(made.y);
            break;
        case kShellMadeMouseDown:
        case kShellMadeMouseUp:
            event.type = made.kind == kShellMadeMouseDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            event.button.windowID = windowID;
            event.button.which = 0;
            // The reverse of EngineMouseButton for 0, 1 and 2; any other index is sent as the left
            // button.
            event.button.button = made.button == 1 ? SDL_BUTTON_RIGHT : made.button == 2 ? SDL_BUTTON_MIDDLE : SDL_BUTTON_LEFT;
            event.button.state = made.kind == kShellMadeMouseDown ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = int(made.x);
            event.button.y = int(made.y);
            break;
        case kShellMadeFingerDown:
        case kShellMadeFingerMotion:
        case kShellMadeFingerUp:
            event.type = made.kind == kShellMadeFingerDown ? SDL_FINGERDOWN : made.kind == kShellMadeFingerUp ? SDL_FINGERUP : SDL_FINGERMOTION;
            event.tfinger.touchId = kMadeTouchDevice;
            event.tfinger.fingerId = kMadeFinger;
            event.tfinger.x = made.x;
            event.tfinger.y = made.y;
            event.tfinger.pressure = made.kind == kShellMadeFingerUp ? 0.0f : 1.0f;
            event.tfinger.windowID = windowID;
            break;
    }
    // SDL_PushEvent answers 1 only when the event was queued. A 0 (an event filter dropped it) or
    // a negative value (for instance a full queue) also leads to direct handling, in which case
    // the listener is called before Post returns.
    if (m_Started && SDL_PushEvent(&event) == 1)
        return;
    // SDL stamps events it queues; on the direct path the time has to be set here, since
    // HandleEvent turns it into the pointer's timestamp.
    event.common.timestamp = SDL_GetTicks();
    (void)HandleEvent(&event);
}

bool ShellHasTouchScreen() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetNumTouchDevices() > 0; }

ShellInput::~ShellInput()
{
    if (!m_Started)
        return;
    // Controllers are closed while the subsystem is still up, because shutting it down can free
    // them and leave these pointers dangling.
    for (void* controller : m_Controllers)
        SDL_GameControllerClose(AsController(controller));
    // SDL counts the users of each subsystem, so this gives back only what Start took. The flags
    // must match those in Start.
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
}

bool ShellInput::Start()
{
    // A second SDL_InitSubSystem would add a reference that the destructor, which quits once,
    // would not give back.
    if (m_Started)
        return true;
    // SIGINT and SIGTERM belong to the shell's own handlers; controllers are read without a focused
    // window too (headless runs have none).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Both hints are set before the subsystem starts, so that they are in force when SDL reads
    // them.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Controller support brings SDL's joystick and event subsystems along, which is why no
    // separate call starts the queue. After a failure m_Started stays false, and Start may be
    // tried again.
    m_Started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) == 0;
    return m_Started;
}

// Takes a device index, which is only a position in SDL's current device list. The instance id
// looked up below stays with the controller while it is connected, so it is what identifies it
// from here on.
void ShellInput::AddController(int deviceIndex)
{
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr)
        return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    for (void* open : m_Controllers)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(AsController(open))) == id)
        {
            // Opening a device that is already open returns the same handle with its reference
            // count raised; this close drops the extra reference and leaves the listed handle
            // usable.
            SDL_GameControllerClose(controller);  // announced twice (at start and by the event)
            return;
        }
    // SDL delivers no sensor data until the sensor is enabled. The results are ignored because a
    // controller may lack either one; GetController asks again what is there.
    SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE);
    SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_GYRO, SDL_TRUE);
    m_Controllers.push_back(controller);
}

// Takes an instance id, not a device index; an id that is not in the list changes nothing.
void ShellInput::RemoveController(int32_t instanceID)
{
    for (size_t i = 0; i < m_Controllers.size(); ++i)
    {
        SDL_GameController* controller = AsController(m_Controllers[i]);
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) != instanceID)
            continue;
        SDL_GameControllerClose(controller);
        // Erasing keeps the connection order but moves later controllers down: with three
        // connected, losing index 0 turns the old 1 and 2 into 0 and 1. Callers must not hold on
        // to an index across events.
        m_Controllers.erase(m_Controllers.begin() + std::ptrdiff_t(i));
        return;
    }
}

// A true answer means the event's type belongs to this unit, even if nothing was reported, as for
// a hover move without a listener. Cases that break go on to the pointer delivery at the end; the
// others return directly. Controllers and m_MouseDown are kept up to date without a listener too.
bool ShellInput::HandleEvent(const void* rawEvent)
{
    const SDL_Event& event = *static_cast<const SDL_Event*>(rawEvent);
    ShellPointerEvent pointer;
    // SDL's time is in milliseconds: 1500 becomes 1.5 seconds.
    pointer.timestamp = double(event.common.timestamp) / 1000.0;
    switch (event.type)
    {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            pointer.kind = event.type == SDL_FINGERDOWN ? kShellPointerDown : event.type == SDL_FINGERUP ? kShellPointerUp : kShellPointerMotion;
            pointer.id = int64_t(event.tfinger.fingerId);
            pointer.normalized = true;
            pointer.x = event.tfinger.x;
            pointer.y = event.tfinger.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Mouse events SDL makes from touches arrive as fingers already.
            if (event.button.which == SDL_TOUCH_MOUSEID)
                return true;
            // The button's state goes out before the pointer event of the same press. Side buttons
            // map to -1 and are not reported.
            if (const int32_t button = EngineMouseButton(event.button.button); button >= 0 && m_Listener != nullptr)
                m_Listener->OnMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN);
            // The left button is also the mouse's pointer.
            if (event.button.button != SDL_BUTTON_LEFT)
                return true;
            // Set before the pointer event is sent, so later moves are judged by the newest state.
            m_MouseDown = event.type == SDL_MOUSEBUTTONDOWN;
            pointer.kind = m_MouseDown ? kShellPointerDown : kShellPointerUp;
            pointer.mouse = true;
            pointer.x = float(event.button.x);
            pointer.y = float(event.button.y);
            pointer.clicks = event.button.clicks;
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID)
                return true;
            // Reported ahead of the drag test, so hovering reaches the listener as well.
            if (m_Listener != nullptr)
                m_Listener->OnMouseMotion(float(event.motion.x), float(event.motion.y));
            // Only a move with the left button held moves the pointer.
            if (!m_MouseDown)
                return true;
            pointer.kind = kShellPointerMotion;
            pointer.mouse = true;
            pointer.x = float(event.motion.x);
            pointer.y = float(event.motion.y);
            pointer.clicks = 0;  // the listener keeps the press's count
            break;
        case SDL_TEXTINPUT:
            // The text lies inside the event itself, so a listener that wants to keep it must copy
            // it during the call.
            if (m_Listener != nullptr)
                m_Listener->OnText(event.text.text);
            return true;
        case SDL_KEYUP:
            if (m_Listener != nullptr)
                if (const int32_t code = ShellKeyCodeForSDLKey(event.key.keysym.sym); code != 0)
                    m_Listener->OnKeyState(code, false);
            return true;
        case SDL_KEYDOWN:
            if (m_Listener != nullptr)
            {
                // The key's state changes once; SDL's repeats of a held key still edit text.
                if (const int32_t code = ShellKeyCodeForSDLKey(event.key.keysym.sym); code != 0 && event.key.repeat == 0)
                    m_Listener->OnKeyState(code, true);
                // Editing keys are a second report beside the key state: Return gives both
                // OnKeyState(13, true) and OnKey, while Delete and the keypad's Enter have no
                // engine code and arrive through OnKey alone.
                switch (event.key.keysym.sym)
                {
                    case SDLK_BACKSPACE: m_Listener->OnKey(kShellKeyBackspace); break;
                    case SDLK_DELETE: m_Listener->OnKey(kShellKeyDelete); break;
                    case SDLK_RETURN:
                    case SDLK_KP_ENTER: m_Listener->OnKey(kShellKeyReturn); break;
                    case SDLK_ESCAPE: m_Listener->OnKey(kShellKeyEscape); break;
                    default: break;
                }
            }
            return true;
        case SDL_AUDIODEVICEADDED:
        case SDL_AUDIODEVICEREMOVED:
            // Recording devices are passed over; they do not alter where sound is played.
            if (event.adevice.iscapture == 0 && m_Listener != nullptr)
                m_Listener->OnAudioRouteChanged();
            return true;
        case SDL_CONTROLLERDEVICEADDED:
            // SDL puts different numbers in the same field: a device index when a controller is
            // added, an instance id when it is removed.
            AddController(event.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            RemoveController(event.cdevice.which);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
            // Start is the one button pushed to the listener; the rest are read through
            // GetController. The event names the controller by instance id, so the loop finds its
            // index, and an unlisted controller reports nothing.
            if (event.cbutton.button == SDL_CONTROLLER_BUTTON_START && m_Listener != nullptr)
            {
                for (size_t i = 0; i < m_Controllers.size(); ++i)
                    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(AsController(m_Controllers[i]))) == event.cbutton.which)
                        m_Listener->OnControllerPause(i);
            }
            return true;
        default: return false;
    }
    if (m_Listener != nullptr)
        m_Listener->OnPointer(pointer);
    return true;
}

void ShellInput::Pump()
{
    if (!m_Started)
        return;
    SDL_Event event;
    // Polling also makes SDL refresh its devices, so the values GetController reads are as recent
    // as the last pump.
    while (SDL_PollEvent(&event) != 0)
        (void)HandleEvent(&event);
}

bool ShellInput::GetController(size_t index, ShellControllerState& out) const
{
    // On a false answer the caller's struct is left as it was.
    if (index >= m_Controllers.size())
        return false;
    SDL_GameController* controller = AsController(m_Controllers[index]);
    // Resetting first keeps sensor values from an earlier controller out when the caller reuses
    // one struct.
    out = ShellControllerState();
    out.leftX = Axis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    // A stick pushed fully up reads -32768, which Axis clamps to -1 and the minus sign turns into
    // 1.
    out.leftY = -Axis(controller, SDL_CONTROLLER_AXIS_LEFTY);  // SDL's y grows downwards
    out.rightX = Axis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    out.rightY = -Axis(controller, SDL_CONTROLLER_AXIS_RIGHTY);
    out.leftTrigger = Axis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    out.rightTrigger = Axis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    out.up = Button(controller, SDL_CONTROLLER_BUTTON_DPAD_UP);
    out.right = Button(controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    out.down = Button(controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    out.left = Button(controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    out.leftShoulder = Button(controller, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    out.rightShoulder = Button(controller, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    // Face buttons by position: north, east, south, west.
    out.buttonY = Button(controller, SDL_CONTROLLER_BUTTON_Y);
    out.buttonB = Button(controller, SDL_CONTROLLER_BUTTON_B);
    out.buttonA = Button(controller, SDL_CONTROLLER_BUTTON_A);
    out.buttonX = Button(controller, SDL_CONTROLLER_BUTTON_X);
    out.hasAccelerometer = SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL) == SDL_TRUE;
    out.hasGyroscope = SDL_GameControllerHasSensor(controller, SDL_SENSOR_GYRO) == SDL_TRUE;
    if (out.hasAccelerometer)
        (void)SDL_GameControllerGetSensorData(controller, SDL_SENSOR_ACCEL, out.acceleration, 3);
    if (out.hasGyroscope)
        (void)SDL_GameControllerGetSensorData(controller, SDL_SENSOR_GYRO, out.rotationRate, 3);
    return true;
}

void ShellInput::StartTextInput()
{
    // Without video there is no window system to take text from, so a headless call does nothing.
    // StopTextInput has the same guard.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && !ShellWindow::SystemLost())
        SDL_StartTextInput();
}

void ShellInput::StopTextInput()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && !ShellWindow::SystemLost())
        SDL_StopTextInput();
}
