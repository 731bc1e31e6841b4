/*
 * Implements the on-screen controls as free functions over plain field structs, and registers
 * those functions with the managed runtime as component methods. OnEnable obtains virtual axes,
 * pointer handlers or Update write values into them, and OnDisable unregisters them again, so
 * input flows from a UI event or sensor reading through one control into the shared virtual input
 * layer. The joystick and the pad share two templates that pick and write their axes; both depend
 * on Start having recorded a reference position before any drag is measured. The last function
 * declares the enums and classes, and has to name each type before a field refers to it.
 */
#include "GameScripts/StandardAssets/TouchControls.h"

#include <cmath>
#include <cstdint>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/InputModules.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector2;
    using ve::Vector3;

    managed::String* TouchControlsName(const char* text) { return managed::StringNew(text); }
    ve::Transform* TransformOf(ve::MonoBehaviour* self) { return ve::Component_get_transform(self); }

    // Hands the new axis back to the caller, which keeps the pointer and writes through it
    // directly instead of looking the name up for each value.
    VirtualAxis* RegisteredNewAxis(managed::String* name)
    {
        VirtualAxis* axis = VirtualAxis_New(name);
        VirtualInputManager_RegisterAxis(axis);
        return axis;
    }

    // ---- AxisButton ----
    void AxisButtonCtor(AxisButton* self)
    {
        // The two buttons of a pair differ only in targetValue: 1 here by default, and for example
        // -1 on the button for the opposite direction.
        self->axisName = TouchControlsName(StandardAssets::kHorizontalAxisName);
        self->targetValue = 1.0f;
        self->stepSpeed = 3.0f;
    }
    // Makes one bounded step per call and never passes the target. With stepSpeed 3 and a frame of
    // 0.02 s the step is 0.06, so an axis at 0 goes to 0.06 on a press with target 1, while one at
    // 0.98 stops at 1.
    void AxisButtonStep(AxisButton* self, float target)
    {
        if (self->axis == nullptr)
            return;  // not enabled yet: no axis to step
        VirtualAxis_SetValue(self->axis, ve::Mathf_MoveTowards(VirtualAxis_GetValue(self->axis), target, self->stepSpeed * ve::Time_get_deltaTime()));
    }

    // ---- The axes of the joystick and the pad ----
    template <class Control>
    void CreateControlAxes(Control* self)
    {
        // The flags are fixed here at enable time, and dragging, writing and the joystick's
        // disabling read them rather than axisChoice. Changing axisChoice later has no effect
        // until the control is enabled again.
        self->drivesX = self->axisChoice == AxisChoice::Both || self->axisChoice == AxisChoice::HorizontalOnly;
        self->drivesY = self->axisChoice == AxisChoice::Both || self->axisChoice == AxisChoice::VerticalOnly;
        // No check for an existing registration: a taken name logs the layer's duplicate error and
        // this control writes into an axis nobody reads.
        if (self->drivesX)
            self->xAxis = RegisteredNewAxis(self->xAxisName);
        if (self->drivesY)
            self->yAxis = RegisteredNewAxis(self->yAxisName);
    }
    template <class Control>
    void WriteControlAxes(Control* self, float x, float y)
    {
        // The flag and the pointer are tested separately because enabling again with a narrower
        // choice clears the flag but leaves the old axis pointer in place. The flag then keeps
        // values out of that earlier axis.
        if (self->drivesX && self->xAxis != nullptr)
            VirtualAxis_SetValue(self->xAxis, x);
        if (self->drivesY && self->yAxis != nullptr)
            VirtualAxis_SetValue(self->yAxis, y);
    }

    // ---- OnScreenJoystick ----
    void JoystickCtor(OnScreenJoystick* self)
    {
        // The range is in screen units and is also the divisor that turns the knob's offset into
        // an axis value, so a larger range gives a longer travel and a finer response.
        self->travelRange = 100;
        self->axisChoice = AxisChoice::Both;
        self->xAxisName = TouchControlsName(StandardAssets::kHorizontalAxisName);
        self->yAxisName = TouchControlsName(StandardAssets::kVerticalAxisName);
    }
    // Takes the knob's position instead of its offset, so a drag and a release share one
    // calculation. With rest x at 200 and a range of 100, position 250 writes 0.5 and position 200
    // writes 0.
    void JoystickAxesFrom(OnScreenJoystick* self, Vector3 position)
    {
        const float range = float(self->travelRange);
        WriteControlAxes(self, (position.x - self->restPosition.x) / range, (position.y - self->restPosition.y) / range);
    }
    // The offset along one axis: whole screen units (truncated toward zero) within the travel range.
    float JoystickOffset(float pointer, float rest, int32_t range)
    {
        // Truncation comes before the limit and drops the fraction on both sides of rest. With
        // rest 200 and range 100, a pointer at 250.7 gives 50, one at 149.3 gives -50, and one at
        // 80 gives -120, which the limit turns into -100.
        const double delta = std::trunc(double(pointer) - double(rest));
        const double limit = double(range);
        return float(delta < -limit ? -limit : (delta > limit ? limit : delta));
    }
    // A press alone neither moves the knob nor writes an axis; only a drag does. The method exists
    // because the class declares the pointer down interface and needs a body for it.
    void JoystickPointerDown(OnScreenJoystick*, ve::UI::PointerEventData*) {}

    // ---- TouchPadControl ----
    void TouchPadCtor(TouchPadControl* self)
    {
        self->axisChoice = AxisChoice::Both;
        self->padStyle = TouchPadStyle::FixedCentre;
        self->xAxisName = TouchControlsName(StandardAssets::kHorizontalAxisName);
        self->yAxisName = TouchControlsName(StandardAssets::kVerticalAxisName);
        self->xGain = 1.0f;
        self->yGain = 1.0f;
        // -1 means that no pointer is tracked. Update rejects negative ids, so the value cannot be
        // used as a touch index.
        self->trackedPointer = -1;
    }
    // Normalizes the x and y pair before the unused axis is dropped, and ignores z. A direction of
    // (3, 4) becomes (0.6, 0.8), so a pad that drives only the horizontal axis writes 0.6 for it,
    // not 1. Distance from the centre has no influence on the result.
    void TouchPadAxes(TouchPadControl* self, Vector3 direction)
    {
        Vector2 unit{direction.x, direction.y};
        ve::Vector2_Normalize(&unit);
        WriteControlAxes(self, unit.x, unit.y);
    }

    // ---- TiltControl ----
    void TiltCtor(TiltControl* self)
    {
        // The record has to be allocated before its kind can be set. Its axisName gets no default
        // here, unlike the axis names of the other controls.
        self->output = static_cast<TiltOutput*>(managed::ObjectNew(managed::ClassOf<TiltOutput>()));
        self->output->kind = TiltOutputKind::ToAxis;
        self->tiltKind = TiltKind::Roll;
        self->maxTiltDegrees = 25.0f;
        self->offsetDegrees = 0.0f;
    }
    // This is 180 divided by pi; it converts the arctangent results to the degrees in which
    // offsetDegrees and maxTiltDegrees are given.
    constexpr float kTiltDegreesPerRadian = 57.29578f;
}

void AxisButton_OnEnable(AxisButton* self)
{
    // Looks for a registered axis first, so the second button of a pair joins the axis the first
    // one created and both move the same value. The joystick, the pad and the tilt control
    // register without this lookup.
    self->axis = VirtualInputManager_HasAxis(self->axisName) ? VirtualInputManager_FindAxis(self->axisName) : RegisteredNewAxis(self->axisName);
}
void AxisButton_OnDisable(AxisButton* self)
{
    // Unregisters the name even when another button shares the axis.
    if (self->axis != nullptr)
        VirtualAxis_Unregister(self->axis);
}
// The step happens once, at the event. There is no Update for this class, so holding the button
// down does not move the axis further.
void AxisButton_OnPointerDown(AxisButton* self, ve::UI::PointerEventData*) { AxisButtonStep(self, self->targetValue); }
void AxisButton_OnPointerUp(AxisButton* self, ve::UI::PointerEventData*) { AxisButtonStep(self, 0.0f); }

// The relay keeps only a name and passes it to the input manager on each call. It registers
// nothing itself, so the name has to be made known to the input layer elsewhere.
void ButtonRelay_OnPressed(ButtonRelay* self) { VirtualInputManager_PressButton(self->buttonName); }
void ButtonRelay_OnReleased(ButtonRelay* self) { VirtualInputManager_ReleaseButton(self->buttonName); }
// The three axis handlers use buttonName as the name of an axis, so one relay serves either a
// button or an axis depending on which handlers the scene connects.
void ButtonRelay_OnAxisPositive(ButtonRelay* self) { VirtualInputManager_SetAxisMax(self->buttonName); }
void ButtonRelay_OnAxisZero(ButtonRelay* self) { VirtualInputManager_SetAxisCentre(self->buttonName); }
void ButtonRelay_OnAxisNegative(ButtonRelay* self) { VirtualInputManager_SetAxisMin(self->buttonName); }

// Doubling and shifting puts the middle of the scrollbar at the axis centre: 0.5 becomes 0, and
// 0.25 becomes -0.5.
void ScrollbarAxis_OnScrollValue(ScrollbarAxis* self, float value) { VirtualInputManager_SetAxis(self->axisName, value * 2.0f - 1.0f); }

void OnScreenJoystick_OnEnable(OnScreenJoystick* self) { CreateControlAxes(self); }
// Recorded once, before the knob has been dragged. All later offsets are measured from this point,
// so a joystick that is moved afterwards still returns here on release.
void OnScreenJoystick_Start(OnScreenJoystick* self) { self->restPosition = ve::Transform_get_position(TransformOf(self)); }
void OnScreenJoystick_OnDrag(OnScreenJoystick* self, ve::UI::PointerEventData* data)
{
    // Starting from zero keeps an axis that is not driven at its rest coordinate, so a
    // horizontal-only knob slides along a line even when the finger strays up or down.
    Vector3 offset{0.0f, 0.0f, 0.0f};
    if (self->drivesX)
        offset.x = JoystickOffset(data->position.x, self->restPosition.x, self->travelRange);
    if (self->drivesY)
        offset.y = JoystickOffset(data->position.y, self->restPosition.y, self->travelRange);
    // The knob is placed from rest plus offset, not from its current position, so repeated drag
    // events do not add up.
    const Vector3 position = ve::Vector3_op_Addition(self->restPosition, offset);
    ve::Transform_set_position(TransformOf(self), position);
    // Uses the limited knob position instead of the raw pointer, which keeps the axes within
    // -1..1. With range 100, a pointer 150 units to the right puts the knob at 100 and writes 1.
    JoystickAxesFrom(self, position);
}
void OnScreenJoystick_OnPointerUp(OnScreenJoystick* self, ve::UI::PointerEventData*)
{
    // The knob jumps back in one step. Passing the rest position on to the axis calculation makes
    // both differences 0, so the driven axes return to centre along with the knob.
    ve::Transform_set_position(TransformOf(self), self->restPosition);
    JoystickAxesFrom(self, self->restPosition);
}
void OnScreenJoystick_OnDisable(OnScreenJoystick* self)
{
    // Uses the same flag and pointer test as writing does, so only axes chosen at the last enable
    // are unregistered, and they go by axis object, not by name.
    if (self->drivesX && self->xAxis != nullptr)
        VirtualAxis_Unregister(self->xAxis);
    if (self->drivesY && self->yAxis != nullptr)
        VirtualAxis_Unregister(self->yAxis);
}

void TouchPadControl_OnEnable(TouchPadControl* self) { CreateControlAxes(self); }
void TouchPadControl_Start(TouchPadControl* self)
{
    self->image = ve::Component_GetComponent<ve::UI::ImageGraphic>(self);
    // The pad needs its image (declared as required); without one its own position is the centre.
    ve::Component* centre = ve::Object_op_Implicit(self->image) ? static_cast<ve::Component*>(self->image) : static_cast<ve::Component*>(self);
    // The centre is later subtracted directly from touch positions, so the pad's transform
    // position has to be in the same screen units as the touches. The FixedCentre style keeps this
    // value for good; the other two styles replace it.
    self->origin = ve::Transform_get_position(ve::Component_get_transform(centre));
}
// Only records state; the axes are written from Update. A further press while dragging replaces
// the tracked pointer, and the pad follows the newer one.
void TouchPadControl_OnPointerDown(TouchPadControl* self, ve::UI::PointerEventData* data)
{
    self->isDragging = true;
    self->trackedPointer = data->pointerId;
    // Moves the centre to the point of the press, so the direction is measured from where the
    // finger landed and not from the middle of the pad.
    if (self->padStyle != TouchPadStyle::FixedCentre)
        self->origin = Vector3{data->position.x, data->position.y, 0.0f};
}
// Reads the touch once per frame while dragging, so the axes keep being refreshed even when the
// finger rests and no pointer event arrives. When the tracked id has no matching touch, it returns
// early and the axes keep their last values.
void TouchPadControl_Update(TouchPadControl* self)
{
    if (!self->isDragging)
        return;
    // The pointer id indexes the engine's touch list; the mouse's negative ids never pass.
    if (self->trackedPointer < 0 || self->trackedPointer >= ve::Input_get_touchCount())
        return;
    ve::Touch touch = ve::Input_GetTouch(self->trackedPointer);
    const Vector2 position = ve::Touch_get_position(&touch);
    if (self->padStyle == TouchPadStyle::Swipe)
    {
        // The order matters: the centre takes the previous frame's touch before lastTouch is
        // overwritten. Swapped, both would equal the current position and the direction would be
        // zero in each frame.
        self->origin = Vector3{self->lastTouch.x, self->lastTouch.y, 0.0f};
        self->lastTouch = position;
    }
    // The vector points from the centre to the finger. With the centre at (300, 200) and the touch
    // at (330, 240) it is (30, 40), which normalizes to (0.6, 0.8).
    Vector2 direction{position.x - self->origin.x, position.y - self->origin.y};
    ve::Vector2_Normalize(&direction);
    direction.x *= self->xGain;
    direction.y *= self->yGain;
    TouchPadAxes(self, Vector3{direction.x, direction.y, 0.0f});
}
void TouchPadControl_OnPointerUp(TouchPadControl* self, ve::UI::PointerEventData*)
{
    // Ending the drag stops Update from writing again. The zero direction is then needed to centre
    // the axes, because they would otherwise hold the last direction after the finger is lifted.
    self->isDragging = false;
    self->trackedPointer = -1;
    TouchPadAxes(self, Vector3{0.0f, 0.0f, 0.0f});
}
void TouchPadControl_OnDisable(TouchPadControl* self)
{
    // Both names go when registered, whether or not this pad drove them.
    if (VirtualInputManager_HasAxis(self->xAxisName))
        VirtualInputManager_UnregisterAxis(self->xAxisName);
    if (VirtualInputManager_HasAxis(self->yAxisName))
        VirtualInputManager_UnregisterAxis(self->yAxisName);
}

void TiltControl_OnEnable(TiltControl* self)
{
    // Only the ToAxis kind needs an axis of its own. The mouse kinds leave outputAxis unset, since
    // their values go straight to the input manager.
    if (self->output != nullptr && self->output->kind == TiltOutputKind::ToAxis)
        self->outputAxis = RegisteredNewAxis(self->output->axisName);
}
void TiltControl_Update(TiltControl* self)
{
    // Zero stays in place when the acceleration is exactly zero, as when there is no sensor
    // reading. The offset is not added in that case, so the output is centred.
    float angle = 0.0f;
    const Vector3 acceleration = ve::Input_get_acceleration();
    if (ve::Vector3_op_Inequality(acceleration, Vector3{0.0f, 0.0f, 0.0f}))
    {
        // With gravity along negative y, as on an upright device, the second argument is positive
        // and the angle is 0. Roll then grows with x and pitch with z: x 0.5 and y -0.866 give a
        // roll of 30 degrees before the offset.
        if (self->tiltKind == TiltKind::Roll)
            angle = ve::Mathf_Atan2(acceleration.x, -acceleration.y) * kTiltDegreesPerRadian + self->offsetDegrees;
        else if (self->tiltKind == TiltKind::Pitch)
            angle = ve::Mathf_Atan2(acceleration.z, -acceleration.y) * kTiltDegreesPerRadian + self->offsetDegrees;
    }
    // Maps the symmetric range to 0..1 and then to -1..1. With a maximum of 25, an angle of 12.5
    // gives (12.5 + 25) / 50 = 0.75 and so 0.5, and an angle of 0 gives 0.
    const float value = ve::Mathf_InverseLerp(-self->maxTiltDegrees, self->maxTiltDegrees, angle) * 2.0f - 1.0f;
    if (self->output == nullptr)
        return;
    switch (self->output->kind)
    {
        case TiltOutputKind::ToAxis:
            // The kind is read anew each frame, while the axis is created only on enable. The test
            // covers a record switched to ToAxis afterwards, for which no axis exists yet.
            if (self->outputAxis != nullptr)
                VirtualAxis_SetValue(self->outputAxis, value);
            break;
        case TiltOutputKind::ToMouseX:
            // Scales the tilt to screen units: on a screen 1920 wide, a value of 0.5 sets the
            // virtual mouse's x to 960.
            VirtualInputManager_SetVirtualMouseX(value * float(ve::Screen_get_width()));
            break;
        case TiltOutputKind::ToMouseY:
            VirtualInputManager_SetVirtualMouseY(value * float(ve::Screen_get_width()));
            break;
        case TiltOutputKind::ToMouseZ:
            VirtualInputManager_SetVirtualMouseZ(value * float(ve::Screen_get_width()));
            break;
    }
}
void TiltControl_OnDisable(TiltControl* self)
{
    // The pointer is set only after an enable with ToAxis, so a control that has only ever driven
    // the mouse has nothing to unregister.
    if (self->outputAxis != nullptr)
        VirtualAxis_Unregister(self->outputAxis);
}

// The controls start hidden; a caller shows them with EnableControls and true.
void TouchControlsRoot_OnEnable(TouchControlsRoot* self) { TouchControlsRoot_EnableControls(self, false); }
void TouchControlsRoot_EnableControls(TouchControlsRoot* self, bool active)
{
    ve::Transform* root = TransformOf(self);
    // Switches the child objects and leaves the root's own object alone, so this component stays
    // active and can show the children again.
    for (int32_t i = 0; i < ve::Transform_get_childCount(root); ++i)
        ve::GameObject_SetActive(ve::Component_get_gameObject(ve::Transform_GetChild(root, i)), active);
}
void TouchControlsRoot_Start(TouchControlsRoot*)
{
    // An event system already in the scene is kept, which avoids adding a second one beside it.
    if (ve::Object_op_Implicit(ve::Object_FindObjectOfType<ve::UI::EventSystem>()))
        return;
    // The pointer and drag handlers above depend on an event system to deliver their events, and
    // the input module added with it supplies the input.
    ve::GameObject* holder = ve::GameObject_New(TouchControlsName(StandardAssets::kEventSystemObjectName));
    (void)ve::GameObject_AddComponent<ve::UI::EventSystem>(holder);
    (void)ve::GameObject_AddComponent<ve::UI::StandaloneInputModule>(holder);
}

// The order of declarations matters: the enums come first because later fields take their types
// from choice, style, outputKind and tiltKind, and the tilt output record precedes the control
// that holds it. A new field or method of a control also has to be added here to be known to the
// managed side.
void DeclareTouchControlClasses(managed::Image* image)
{
    using namespace managed;
    using ve::UI::EventTriggerType;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();
    Class* handler = ve::UI::EventSystemHandlerInterface();
    // Marks state that OnEnable, Start or the handlers fill in at run time. It is kept out of the
    // serialized data, unlike the settings declared without these flags.
    constexpr uint32_t kPrivateState = kFieldPrivate | kFieldNotSerialized;
    // Methods that implement an event interface are declared public and virtual, while the
    // lifecycle methods below are private.
    constexpr uint32_t kHandler = kMethodPublic | kMethodVirtual;

    auto choice = DeclareEnum<AxisChoice>(image, "", "AxisChoice");
    choice.Constant("Both", AxisChoice::Both, choice.Get());
    choice.Constant("HorizontalOnly", AxisChoice::HorizontalOnly, choice.Get());
    choice.Constant("VerticalOnly", AxisChoice::VerticalOnly, choice.Get());
    auto style = DeclareEnum<TouchPadStyle>(image, "", "TouchPadStyle");
    style.Constant("FixedCentre", TouchPadStyle::FixedCentre, style.Get());
    style.Constant("PressCentre", TouchPadStyle::PressCentre, style.Get());
    style.Constant("Swipe", TouchPadStyle::Swipe, style.Get());
    auto outputKind = DeclareEnum<TiltOutputKind>(image, "", "TiltOutputKind");
    outputKind.Constant("ToAxis", TiltOutputKind::ToAxis, outputKind.Get());
    outputKind.Constant("ToMouseX", TiltOutputKind::ToMouseX, outputKind.Get());
    outputKind.Constant("ToMouseY", TiltOutputKind::ToMouseY, outputKind.Get());
    outputKind.Constant("ToMouseZ", TiltOutputKind::ToMouseZ, outputKind.Get());
    auto tiltKind = DeclareEnum<TiltKind>(image, "", "TiltKind");
    tiltKind.Constant("Roll", TiltKind::Roll, tiltKind.Get());
    tiltKind.Constant("Pitch", TiltKind::Pitch, tiltKind.Get());
    Class* axisClass = ClassOf<VirtualAxis>();

    auto axisButton = DeclareClass<AxisButton>(image, "", "AxisButton", behaviour);
    // The interfaces listed here have to match the handler methods declared below: pointer down
    // and pointer up each have one.
    axisButton.Implements(handler).Implements(ve::UI::HandlerInterface(EventTriggerType::PointerDown)).Implements(ve::UI::HandlerInterface(EventTriggerType::PointerUp));
    axisButton.Field("axisName", &AxisButton::axisName);
    axisButton.Field("targetValue", &AxisButton::targetValue);
    axisButton.Field("stepSpeed", &AxisButton::stepSpeed);
    // The axis is a plain pointer in C++, so its managed class is given explicitly.
    axisButton.FieldOf("axis", &AxisButton::axis, TypeRef{axisClass}, kPrivateState);
    axisButton.InstanceMethod<&AxisButtonCtor>(".ctor");
    axisButton.InstanceMethod<&AxisButton_OnEnable>("OnEnable", kMethodPrivate);
    axisButton.InstanceMethod<&AxisButton_OnDisable>("OnDisable", kMethodPrivate);
    axisButton.InstanceMethod<&AxisButton_OnPointerDown>("OnPointerDown", kHandler);
    axisButton.InstanceMethod<&AxisButton_OnPointerUp>("OnPointerUp", kHandler);

    // Implements no event interface: its methods are public, non-handler methods that the scene's
    // UI events call. It declares no constructor, so buttonName has no default here.
    auto relay = DeclareClass<ButtonRelay>(image, "", "ButtonRelay", behaviour);
    relay.Field("buttonName", &ButtonRelay::buttonName);
    relay.InstanceMethod<&ButtonRelay_OnPressed>("OnPressed");
    relay.InstanceMethod<&ButtonRelay_OnReleased>("OnReleased");
    relay.InstanceMethod<&ButtonRelay_OnAxisPositive>("OnAxisPositive");
    relay.InstanceMethod<&ButtonRelay_OnAxisZero>("OnAxisZero");
    relay.InstanceMethod<&ButtonRelay_OnAxisNegative>("OnAxisNegative");

    auto scrollbar = DeclareClass<ScrollbarAxis>(image, "", "ScrollbarAxis", behaviour);
    scrollbar.Field("axisName", &ScrollbarAxis::axisName);
    scrollbar.InstanceMethod<&ScrollbarAxis_OnScrollValue>("OnScrollValue");

    auto joystick = DeclareClass<OnScreenJoystick>(image, "", "OnScreenJoystick", behaviour);
    // Adds the drag interface to the two pointer ones, because the knob moves only in response to
    // drag events.
    joystick.Implements(handler)
        .Implements(ve::UI::HandlerInterface(EventTriggerType::PointerDown))
        .Implements(ve::UI::HandlerInterface(EventTriggerType::PointerUp))
        .Implements(ve::UI::HandlerInterface(EventTriggerType::Drag));
    joystick.Field("travelRange", &OnScreenJoystick::travelRange);
    joystick.FieldOf("axisChoice", &OnScreenJoystick::axisChoice, TypeRef{choice.Get()});
    joystick.Field("xAxisName", &OnScreenJoystick::xAxisName);
    joystick.Field("yAxisName", &OnScreenJoystick::yAxisName);
    joystick.Field("restPosition", &OnScreenJoystick::restPosition, kPrivateState);
    joystick.Field("drivesX", &OnScreenJoystick::drivesX, kPrivateState);
    joystick.Field("drivesY", &OnScreenJoystick::drivesY, kPrivateState);
    joystick.FieldOf("xAxis", &OnScreenJoystick::xAxis, TypeRef{axisClass}, kPrivateState);
    joystick.FieldOf("yAxis", &OnScreenJoystick::yAxis, TypeRef{axisClass}, kPrivateState);
    joystick.InstanceMethod<&JoystickCtor>(".ctor");
    joystick.InstanceMethod<&OnScreenJoystick_OnEnable>("OnEnable", kMethodPrivate);
    joystick.InstanceMethod<&OnScreenJoystick_Start>("Start", kMethodPrivate);
    joystick.InstanceMethod<&OnScreenJoystick_OnDrag>("OnDrag", kHandler);
    joystick.InstanceMethod<&OnScreenJoystick_OnPointerUp>("OnPointerUp", kHandler);
    joystick.InstanceMethod<&JoystickPointerDown>("OnPointerDown", kHandler);
    joystick.InstanceMethod<&OnScreenJoystick_OnDisable>("OnDisable", kMethodPrivate);

    auto pad = DeclareClass<TouchPadControl>(image, "", "TouchPadControl", behaviour);
    // No drag interface is declared, since the pad follows the finger by reading touches in
    // Update.
    pad.Implements(handler).Implements(ve::UI::HandlerInterface(EventTriggerType::PointerDown)).Implements(ve::UI::HandlerInterface(EventTriggerType::PointerUp));
    // Requires an image on the same object, which Start fetches and uses as the pad's centre.
    pad.Attribute(ve::RequireComponentClass(), {AttributeArgument(ve::UI::ImageClass())});
    pad.FieldOf("axisChoice", &TouchPadControl::axisChoice, TypeRef{choice.Get()});
    pad.FieldOf("padStyle", &TouchPadControl::padStyle, TypeRef{style.Get()});
    pad.Field("xAxisName", &TouchPadControl::xAxisName);
    pad.Field("yAxisName", &TouchPadControl::yAxisName);
    pad.Field("xGain", &TouchPadControl::xGain);
    pad.Field("yGain", &TouchPadControl::yGain);
    pad.Field("drivesX", &TouchPadControl::drivesX, kPrivateState);
    pad.Field("drivesY", &TouchPadControl::drivesY, kPrivateState);
    pad.FieldOf("xAxis", &TouchPadControl::xAxis, TypeRef{axisClass}, kPrivateState);
    pad.FieldOf("yAxis", &TouchPadControl::yAxis, TypeRef{axisClass}, kPrivateState);
    pad.Field("isDragging", &TouchPadControl::isDragging, kPrivateState);
    pad.Field("trackedPointer", &TouchPadControl::trackedPointer, kPrivateState);
    pad.Field("lastTouch", &TouchPadControl::lastTouch, kPrivateState);
    pad.Field("origin", &TouchPadControl::origin, kPrivateState);
    pad.FieldOf("image", &TouchPadControl::image, TypeRef{ve::UI::ImageClass()}, kPrivateState);
    pad.InstanceMethod<&TouchPadCtor>(".ctor");
    pad.InstanceMethod<&TouchPadControl_OnEnable>("OnEnable", kMethodPrivate);
    pad.InstanceMethod<&TouchPadControl_Start>("Start", kMethodPrivate);
    pad.InstanceMethod<&TouchPadControl_OnPointerDown>("OnPointerDown", kHandler);
    pad.InstanceMethod<&TouchPadControl_Update>("Update", kMethodPrivate);
    pad.InstanceMethod<&TouchPadControl_OnPointerUp>("OnPointerUp", kHandler);
    pad.InstanceMethod<&TouchPadControl_OnDisable>("OnDisable", kMethodPrivate);

    // A serializable object without a component base, so it is stored as part of the tilt
    // control's data. The control's constructor creates an instance of this class.
    auto output = DeclareClass<TiltOutput>(image, "", "TiltOutput", nullptr, kClassPublic | kClassSerializable);
    output.FieldOf("kind", &TiltOutput::kind, TypeRef{outputKind.Get()});
    output.Field("axisName", &TiltOutput::axisName);
    auto tilt = DeclareClass<TiltControl>(image, "", "TiltControl", behaviour);
    tilt.FieldOf("output", &TiltControl::output, TypeRef{output.Get()});
    tilt.FieldOf("tiltKind", &TiltControl::tiltKind, TypeRef{tiltKind.Get()});
    tilt.Field("maxTiltDegrees", &TiltControl::maxTiltDegrees);
    tilt.Field("offsetDegrees", &TiltControl::offsetDegrees);
    tilt.FieldOf("outputAxis", &TiltControl::outputAxis, TypeRef{axisClass}, kPrivateState);
    tilt.InstanceMethod<&TiltCtor>(".ctor");
    tilt.InstanceMethod<&TiltControl_OnEnable>("OnEnable", kMethodPrivate);
    tilt.InstanceMethod<&TiltControl_Update>("Update", kMethodPrivate);
    tilt.InstanceMethod<&TiltControl_OnDisable>("OnDisable", kMethodPrivate);

    auto root = DeclareClass<TouchControlsRoot>(image, "", "TouchControlsRoot", behaviour);
    root.InstanceMethod<&TouchControlsRoot_OnEnable>("OnEnable", kMethodPrivate);
    root.InstanceMethod<&TouchControlsRoot_Start>("Start", kMethodPrivate);
    // Public, so that other code can show or hide the controls; the two lifecycle methods above
    // stay private.
    root.InstanceMethod<&TouchControlsRoot_EnableControls>("EnableControls");
}
