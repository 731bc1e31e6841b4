#pragma once
// The control schemes' base and the two desktop schemes. A scheme turns raw input into the game's
// twelve input events (in this order: horizontal and vertical axis, primary press and release,
// secondary press and release, tertiary press, the three item slots, swipe left, right and up,
// pause); each event is made on its first read and kept. The input hub owns one scheme at a time and
// calls Begin once and Tick every frame; a replaced scheme keeps its events, so listeners subscribe
// again after each selection.
//
// KeyboardControls: the arrow keys steer (Up and Left win when both keys of a pair are held; the
// vertical axis is raised before the horizontal one, both every frame); left Control, left Shift and
// left Alt are the three actions, Z, C and X the swipes, P pauses and 1 to 3 use the item slots.
// MouseControls: the mouse movement axes "Mouse X" and "Mouse Y" accumulate, times the sensitivity
// and the game clock's frame time, into an axis pair clamped to -1..1 that is never recentred; the
// three mouse buttons are the actions, the keys as above. Both hide the HUD's fire button and stick,
// which they do not use.
#include <cstdint>

#include "GameScripts/Game/Core/GameEvents.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/Events.h"

#include "Platform/ManagedRuntime/ManagedHandles.h"

// The kind of the hub's active scheme. The selection assigns Stick and Tilt; the desktop schemes run
// in Mouse (3), under which the game director locks the cursor during play.
enum class ControlMode : int32_t
{
    Stick = 0,
    Tilt = 1,
    Mouse = 3,
};

namespace GameInput
{
    // The input manager's mouse movement axes the mouse scheme reads.
    inline constexpr const char* kMouseAxisX = "Mouse X";
    inline constexpr const char* kMouseAxisY = "Mouse Y";
    inline constexpr int32_t kItemSlotCount = 3;
}

class ControlScheme : public managed::Object
{
public:
    AxisEvent* horizontalAxisEvent;
    AxisEvent* verticalAxisEvent;
    VeltoEngine::Events::VeltoEvent* primaryPressEvent;
    VeltoEngine::Events::VeltoEvent* primaryReleaseEvent;
    VeltoEngine::Events::VeltoEvent* secondaryPressEvent;
    VeltoEngine::Events::VeltoEvent* secondaryReleaseEvent;
    VeltoEngine::Events::VeltoEvent* tertiaryPressEvent;
    managed::Array* itemEvents;  // VeltoEvent[3]
    VeltoEngine::Events::VeltoEvent* swipeLeftEvent;
    VeltoEngine::Events::VeltoEvent* swipeRightEvent;
    VeltoEngine::Events::VeltoEvent* swipeUpEvent;
    VeltoEngine::Events::VeltoEvent* pauseEvent;
};

class KeyboardControls : public ControlScheme
{
};

class MouseControls : public ControlScheme
{
public:
    float sensitivity;
    VeltoEngine::Vector2 accumulatedAxis;
};

// The getters make the event on first read; the setters replace it.
AxisEvent* ControlScheme_GetHorizontalAxisEvent(ControlScheme* self);
AxisEvent* ControlScheme_GetVerticalAxisEvent(ControlScheme* self);
VeltoEngine::Events::VeltoEvent* ControlScheme_GetPrimaryPressEvent(ControlScheme* self);
VeltoEngine::Events::VeltoEvent* ControlScheme_GetPrimaryReleaseEvent(ControlScheme* self);
VeltoEngine::Events::VeltoEvent* ControlScheme_GetSecondaryPressEvent(ControlScheme* self);
VeltoEngine::Events::VeltoEvent* ControlScheme_GetSecondaryReleaseEvent(ControlScheme* self);
VeltoEngine::Events::VeltoEvent* ControlScheme_GetTertiaryPressEvent(ControlScheme* self);
// The three item-slot events, all made with the array on its first read.
managed::Array* ControlScheme_GetItemEvents(ControlScheme* self);
VeltoEngine::Events::VeltoEvent* ControlScheme_GetItemEvent(ControlScheme* self, int32_t slot);
VeltoEngine::Events::VeltoEvent* ControlScheme_GetSwipeLeftEvent(ControlScheme* self);
VeltoEngine::Events::VeltoEvent* ControlScheme_GetSwipeRightEvent(ControlScheme* self);
VeltoEngine::Events::VeltoEvent* ControlScheme_GetSwipeUpEvent(ControlScheme* self);
VeltoEngine::Events::VeltoEvent* ControlScheme_GetPauseEvent(ControlScheme* self);
void ControlScheme_SetHorizontalAxisEvent(ControlScheme* self, AxisEvent* value);
void ControlScheme_SetVerticalAxisEvent(ControlScheme* self, AxisEvent* value);
void ControlScheme_SetPrimaryPressEvent(ControlScheme* self, VeltoEngine::Events::VeltoEvent* value);
void ControlScheme_SetPrimaryReleaseEvent(ControlScheme* self, VeltoEngine::Events::VeltoEvent* value);
void ControlScheme_SetSecondaryPressEvent(ControlScheme* self, VeltoEngine::Events::VeltoEvent* value);
void ControlScheme_SetSecondaryReleaseEvent(ControlScheme* self, VeltoEngine::Events::VeltoEvent* value);
void ControlScheme_SetTertiaryPressEvent(ControlScheme* self, VeltoEngine::Events::VeltoEvent* value);
void ControlScheme_SetItemEvents(ControlScheme* self, managed::Array* value);
void ControlScheme_SetSwipeLeftEvent(ControlScheme* self, VeltoEngine::Events::VeltoEvent* value);
void ControlScheme_SetSwipeRightEvent(ControlScheme* self, VeltoEngine::Events::VeltoEvent* value);
void ControlScheme_SetSwipeUpEvent(ControlScheme* self, VeltoEngine::Events::VeltoEvent* value);
void ControlScheme_SetPauseEvent(ControlScheme* self, VeltoEngine::Events::VeltoEvent* value);

// Raising helpers (the event is made when nobody read it yet).
void ControlScheme_RaiseAxes(ControlScheme* self, float horizontal, float vertical);
void ControlScheme_Raise(VeltoEngine::Events::VeltoEvent* event);

// The base's overridable steps (empty) and the dispatch to the scheme's own.
void ControlScheme_Begin(ControlScheme* self);
void ControlScheme_Tick(ControlScheme* self);
void ControlScheme_RunBegin(ControlScheme* self);
void ControlScheme_RunTick(ControlScheme* self);

KeyboardControls* NewKeyboardControls();
MouseControls* NewMouseControls();
void KeyboardControls_Tick(KeyboardControls* self);
void MouseControls_Tick(MouseControls* self);

void DeclareControlSchemeClasses(managed::Image* image);
