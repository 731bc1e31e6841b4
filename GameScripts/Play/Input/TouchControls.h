#pragma once
// The two touch schemes: TiltControls steers by the device's tilt against the attitude it had at
// set-up, StickControls by an on-screen stick on the HUD (fixed, or floating where the player
// touches). Both take their actions from the HUD's buttons and from swipes, and both set up two
// frames after Begin: the routine waits for the ends of frames, wires the HUD and marks the scheme
// ready; Tick does nothing before that.
//
// The HUD's parts come through the game's service record (getGameHud, getGameHudInputPart and the
// item buttons); an empty member or a missing part is logged by its name and its wiring step
// skipped, so the set-up always finishes and tilt, swipes and keys work without a HUD. Swipe
// detection without a current UI event system counts every touch as not over UI.
//
// Tilt: each frame each axis is raised twice, first with the previous frame's value times the
// orientation sign (1 in landscape left, else -1), then with the new unsigned value.
// Stick: a dpi of 0 (unknown) counts as 326 when the radius is scaled, so the axis is never NaN.
#include <cstdint>

#include "GameScripts/Play/Input/ControlScheme.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"

namespace VeltoEngine::UI
{
    class BaseEventData;
    class ImageGraphic;
    class Selectable;
}

namespace GameInput
{
    // The names the set-up logs a missing HUD part by.
    inline constexpr const char* kMissingHudText = "Controls: no HUD, its controls are not wired";
    inline constexpr const char* kMissingPartText = "Controls: the HUD has no ";
    // The HUD parts' names, by GameHudInputPart.
    inline constexpr const char* kHudPartNames[7] = {"primary button", "secondary button", "tertiary button", "stick knob",
                                                     "stick base",     "stick inner element", "floating stick area"};

    // The HUD's touch-only controls (the fire button and the stick) do nothing under the keyboard
    // and mouse schemes: those schemes hide them every frame they find them shown (the HUD may come
    // up after the scheme began). The gun and special buttons stay: the player's look shows and hides
    // them as its weapon icons. The touch schemes' wiring shows the fire button again; the stick's own
    // wiring shows the stick, the tilt wiring hides it.
    void HideTouchControls();
}

class TiltControls : public ControlScheme
{
public:
    VeltoEngine::Vector2 tiltValue;
    float deadZone;
    float tiltRange;
    VeltoEngine::Vector3 calibration;
    int32_t orientationSign;
    bool ready;
    bool swipeTracking;
    int32_t swipeFinger;
    VeltoEngine::Vector2 swipeStart;
};

class StickControls : public ControlScheme
{
public:
    bool pressed;
    VeltoEngine::Vector2 pressPoint;
    VeltoEngine::Vector2 pointerPoint;
    VeltoEngine::RectTransform* knob;
    VeltoEngine::RectTransform* stickBase;
    VeltoEngine::Vector3 baseRestPosition;
    VeltoEngine::RectTransform* innerElement;
    VeltoEngine::Vector2 knobRestPosition;
    float radius;
    VeltoEngine::Vector2 stickAxis;
    int32_t stickFinger;
    VeltoEngine::UI::ImageGraphic* baseImage;
    VeltoEngine::UI::Selectable* floatingArea;
    bool floating;
    bool ready;
    bool swipeTracking;
    int32_t swipeFinger;
    VeltoEngine::Vector2 swipeStart;
};

// A HUD callback's closure: the scheme and what the callback raises.
class ControlRelay : public managed::Object
{
public:
    ControlScheme* scheme;
    int32_t action;
    int32_t slot;
};

TiltControls* NewTiltControls();
StickControls* NewStickControls();

void TiltControls_Begin(TiltControls* self);
void TiltControls_Tick(TiltControls* self);
// The set-up routine (an IEnumerator) and its HUD wiring step.
managed::Object* TiltControls_SetUpRoutine(TiltControls* self);
void TiltControls_WireHud(TiltControls* self);

void StickControls_Begin(StickControls* self);
void StickControls_Tick(StickControls* self);
managed::Object* StickControls_SetUpRoutine(StickControls* self);
void StickControls_WireHud(StickControls* self);
// Base, inner element and knob back to rest; nothing for a part the set-up has not taken yet.
void StickControls_ResetStick(StickControls* self);
void StickControls_Press(StickControls* self);
void StickControls_Release(StickControls* self);

void DeclareTouchControlsClasses(managed::Image* image);
