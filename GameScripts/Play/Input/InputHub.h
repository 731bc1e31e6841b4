#pragma once
// The input hub: the scene's one source of gameplay input. It owns the active control scheme and
// hands out that scheme's events; gameplay code subscribes to them and never reads raw input.
//
// Selection (Start and RefreshControls): with a data store, tilt preferred := the save's control
// setting is not 0 (the options' tilt switch). A machine with a keyboard and no touch screen (the
// platform's input devices) runs the keyboard scheme, or the mouse scheme when tilt is preferred.
// A touch device runs the tilt scheme when tilt is preferred, the device has a gyroscope and no
// tutorial runs or it is finished; otherwise the stick scheme. VELTO_GAME_CONTROLS overrides the
// machine: "keyboard" or "mouse" selects that scheme, "touch" the touch device's selection. The
// keyboard and mouse schemes run in mode 3. RefreshControls resets a stick scheme's stick first; the
// new scheme has new events without listeners. Update ticks the scheme every frame, whatever the
// game's time scale. Before the first selection the getters return null and Update does nothing.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "GameScripts/Play/Input/ControlScheme.h"

struct GameServices;

namespace GameInput
{
    // The environment variable that overrides the machine's schemes, and its values.
    inline constexpr const char* kControlsVariable = "VELTO_GAME_CONTROLS";
    inline constexpr const char* kKeyboardValue = "keyboard";
    inline constexpr const char* kMouseValue = "mouse";
    inline constexpr const char* kTouchValue = "touch";

    enum class SchemeKind : int32_t
    {
        Stick,
        Tilt,
        Keyboard,
        Mouse,
    };
    // What the selection goes by.
    struct SchemeConditions
    {
        bool keyboard = false;     // the machine has a keyboard
        bool touchScreen = true;   // and a touch screen
        bool tiltPreferred = false;
        bool gyroscope = false;
        bool tutorialDone = true;  // no tutorial runs, or it is finished
        const char* controlsOverride = nullptr;  // the variable's value, null when unset
    };
    [[nodiscard]] SchemeKind ChooseScheme(const SchemeConditions& conditions);
    // The machine's input devices as the platform reports them (a touch device without a keyboard
    // when it reports nothing).
    void ReadInputDevices(SchemeConditions& conditions);

    // The save's two control settings, as the hub and the stick read them.
    struct SaveControlSettings
    {
        int32_t controlSetting = 0;  // 0 stick, other values tilt preferred
        int32_t stickSetting = 1;    // 1 floating stick, other values fixed
    };
    // The current save's settings; false (and the new-save values) without a data store.
    [[nodiscard]] bool ReadSaveControlSettings(SaveControlSettings& settings);
}

class InputHub : public SingletonBehaviour<InputHub>
{
public:
    bool tiltPreferred;
    ControlScheme* scheme;
    int32_t mode;
};

void InputHub_Awake(InputHub* self);
void InputHub_Start(InputHub* self);
void InputHub_Update(InputHub* self);
void InputHub_SelectControls(InputHub* self);
void InputHub_RefreshControls(InputHub* self);

AxisEvent* InputHub_GetHorizontalAxisEvent(InputHub* self);
AxisEvent* InputHub_GetVerticalAxisEvent(InputHub* self);
VeltoEngine::Events::VeltoEvent* InputHub_GetPrimaryPressEvent(InputHub* self);
VeltoEngine::Events::VeltoEvent* InputHub_GetPrimaryReleaseEvent(InputHub* self);
VeltoEngine::Events::VeltoEvent* InputHub_GetSecondaryPressEvent(InputHub* self);
VeltoEngine::Events::VeltoEvent* InputHub_GetSecondaryReleaseEvent(InputHub* self);
VeltoEngine::Events::VeltoEvent* InputHub_GetTertiaryPressEvent(InputHub* self);
managed::Array* InputHub_GetItemEvents(InputHub* self);
VeltoEngine::Events::VeltoEvent* InputHub_GetSwipeLeftEvent(InputHub* self);
VeltoEngine::Events::VeltoEvent* InputHub_GetSwipeRightEvent(InputHub* self);
VeltoEngine::Events::VeltoEvent* InputHub_GetSwipeUpEvent(InputHub* self);
VeltoEngine::Events::VeltoEvent* InputHub_GetPauseEvent(InputHub* self);

// The input hub's members of the game's service record.
void FillInputServices(GameServices& services);

void DeclareInputHubClasses(managed::Image* image);
