#pragma once
// The standard assets' on-screen touch controls, in "Assembly-CSharp.dll" (global namespace): scene
// components that turn UI pointer events, touches and the accelerometer into the virtual input
// layer's axes and buttons (VirtualInput.h).
// - AxisButton: steps its axis toward targetValue on pointer down and back toward 0 on pointer up,
//   by stepSpeed x the frame's delta once per event; buttons of one axis name share one axis.
// - ButtonRelay (OnPressed, OnReleased, OnAxisPositive/Zero/Negative) and ScrollbarAxis
//   (OnScrollValue: 0..1 becomes -1..1): public handlers for the scene's UI events.
// - OnScreenJoystick: the knob follows drags within travelRange of its rest position (whole
//   screen units) and writes offset / travelRange; pointer up puts it back.
// - TouchPadControl: while a touch drags, writes the unit direction from the pad's centre (its own
//   position, the press position, or the previous frame's touch) to the touch, gains applied.
// - TiltControl: the device's roll or pitch within +-maxTiltDegrees as -1..1, to an axis or to one
//   component of the virtual mouse (x screen width).
// - TouchControlsRoot: hides its direct children when enabled and gives the scene an event system
//   (object "EventSystem" with a standalone input module) when it has none.
#include <cstdint>

#include "GameScripts/StandardAssets/VirtualInput.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine::UI
{
    class ImageGraphic;
    class PointerEventData;
}

namespace StandardAssets
{
    // The name of the event system object the controls' root creates.
    inline constexpr const char* kEventSystemObjectName = "EventSystem";
}

enum class AxisChoice : int32_t
{
    Both = 0,
    HorizontalOnly = 1,
    VerticalOnly = 2,
};
enum class TouchPadStyle : int32_t
{
    FixedCentre = 0,
    PressCentre = 1,
    Swipe = 2,
};
enum class TiltOutputKind : int32_t
{
    ToAxis = 0,
    ToMouseX = 1,
    ToMouseY = 2,
    ToMouseZ = 3,
};
enum class TiltKind : int32_t
{
    Roll = 0,
    Pitch = 1,
};

class AxisButton : public VeltoEngine::MonoBehaviour
{
public:
    managed::String* axisName;
    float targetValue;
    float stepSpeed;
    VirtualAxis* axis;
};
void AxisButton_OnEnable(AxisButton* self);
void AxisButton_OnDisable(AxisButton* self);
void AxisButton_OnPointerDown(AxisButton* self, VeltoEngine::UI::PointerEventData* data);
void AxisButton_OnPointerUp(AxisButton* self, VeltoEngine::UI::PointerEventData* data);

class ButtonRelay : public VeltoEngine::MonoBehaviour
{
public:
    managed::String* buttonName;
};
void ButtonRelay_OnPressed(ButtonRelay* self);
void ButtonRelay_OnReleased(ButtonRelay* self);
void ButtonRelay_OnAxisPositive(ButtonRelay* self);
void ButtonRelay_OnAxisZero(ButtonRelay* self);
void ButtonRelay_OnAxisNegative(ButtonRelay* self);

class ScrollbarAxis : public VeltoEngine::MonoBehaviour
{
public:
    managed::String* axisName;
};
void ScrollbarAxis_OnScrollValue(ScrollbarAxis* self, float value);

class OnScreenJoystick : public VeltoEngine::MonoBehaviour
{
public:
    int32_t travelRange;
    AxisChoice axisChoice;
    managed::String* xAxisName;
    managed::String* yAxisName;
    VeltoEngine::Vector3 restPosition;
    bool drivesX;
    bool drivesY;
    VirtualAxis* xAxis;
    VirtualAxis* yAxis;
};
void OnScreenJoystick_OnEnable(OnScreenJoystick* self);
void OnScreenJoystick_Start(OnScreenJoystick* self);
void OnScreenJoystick_OnDrag(OnScreenJoystick* self, VeltoEngine::UI::PointerEventData* data);
void OnScreenJoystick_OnPointerUp(OnScreenJoystick* self, VeltoEngine::UI::PointerEventData* data);
void OnScreenJoystick_OnDisable(OnScreenJoystick* self);

class TouchPadControl : public VeltoEngine::MonoBehaviour
{
public:
    AxisChoice axisChoice;
    TouchPadStyle padStyle;
    managed::String* xAxisName;
    managed::String* yAxisName;
    float xGain;
    float yGain;
    bool drivesX;
    bool drivesY;
    VirtualAxis* xAxis;
    VirtualAxis* yAxis;
    bool isDragging;
    int32_t trackedPointer;
    VeltoEngine::Vector2 lastTouch;
    VeltoEngine::Vector3 origin;
    VeltoEngine::UI::ImageGraphic* image;
};
void TouchPadControl_OnEnable(TouchPadControl* self);
void TouchPadControl_Start(TouchPadControl* self);
void TouchPadControl_OnPointerDown(TouchPadControl* self, VeltoEngine::UI::PointerEventData* data);
void TouchPadControl_Update(TouchPadControl* self);
void TouchPadControl_OnPointerUp(TouchPadControl* self, VeltoEngine::UI::PointerEventData* data);
void TouchPadControl_OnDisable(TouchPadControl* self);

// The tilt control's output (a serialized record of the component).
class TiltOutput : public managed::Object
{
public:
    TiltOutputKind kind;
    managed::String* axisName;
};
class TiltControl : public VeltoEngine::MonoBehaviour
{
public:
    TiltOutput* output;
    TiltKind tiltKind;
    float maxTiltDegrees;
    float offsetDegrees;
    VirtualAxis* outputAxis;
};
void TiltControl_OnEnable(TiltControl* self);
void TiltControl_Update(TiltControl* self);
void TiltControl_OnDisable(TiltControl* self);

class TouchControlsRoot : public VeltoEngine::MonoBehaviour
{
};
void TouchControlsRoot_OnEnable(TouchControlsRoot* self);
void TouchControlsRoot_Start(TouchControlsRoot* self);
void TouchControlsRoot_EnableControls(TouchControlsRoot* self, bool active);

void DeclareTouchControlClasses(managed::Image* image);
