/*
 * Turns polled keys and mouse movement into invocations of the event objects that each scheme
 * holds. RunBegin and RunTick test the scheme's runtime class and call the matching native step; a
 * desktop tick hides the touch controls, raises both axes and then runs the key step the two
 * desktop schemes share. Events are reached through getters that fill an empty field, so raising
 * works before there is a listener. The last function declares the same fields and functions to
 * the managed runtime, so a change to a scheme's members or steps usually needs an edit in both
 * places.
 */
#include "GameScripts/Play/Input/ControlScheme.h"

#include <algorithm>

#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Play/Input/InputGeometry.h"
#include "GameScripts/Play/Input/TouchControls.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Events::VeltoEvent;

    // Builds an event by hand: allocate the object, clear its invoke array, then run the base
    // constructor on it. The caller has to store the result, since nothing here keeps a reference
    // to it.
    VeltoEvent* SchemeNewEvent()
    {
        auto* event = static_cast<VeltoEvent*>(managed::ObjectNew(ve::Events::VeltoEventClass()));
        event->m_InvokeArray = nullptr;
        ve::Events::VeltoEventBase_ctor(event);
        return event;
    }

    // Takes the field by reference, so an event made here is stored in the scheme and later reads
    // return the same object. Listeners and the raising code meet on one event only because both
    // go through this path.
    VeltoEvent* SchemeGetOrCreate(VeltoEvent*& field)
    {
        if (field == nullptr)
            field = SchemeNewEvent();
        return field;
    }

    // The key codes of the desktop schemes.
    enum SchemeKey : int32_t
    {
        kKeyUp = 273,
        kKeyDown = 274,
        kKeyRight = 275,
        kKeyLeft = 276,
        kKeyLeftShift = 304,
        kKeyLeftControl = 306,
        kKeyLeftAlt = 308,
        kKeyMouse0 = 323,
        kKeyMouse1 = 324,
        kKeyMouse2 = 325,
        // The letter and digit keys are the ASCII codes of the lower-case character: 122 is 'z',
        // 99 is 'c' and 49 is '1'.
        kKeyZ = 122,
        kKeyC = 99,
        kKeyX = 120,
        kKeyP = 112,
        kKeyAlpha1 = 49,
        kKeyAlpha2 = 50,
        kKeyAlpha3 = 51,
    };

    // The key step of both desktop schemes, in table order; the first three rows' keys are the
    // scheme's own (the keyboard's modifiers or the mouse's buttons).
    void SchemeKeyStep(ControlScheme* self, int32_t primary, int32_t secondary, int32_t tertiary)
    {
        // The tests are independent, not an else chain, so one frame can raise several events, and
        // a press is raised before a release of the same key. Each getter runs only once its key
        // has matched, so an event that has neither been read nor raised is not created.
        if (ve::Input_GetKeyDown(primary))
            ControlScheme_Raise(ControlScheme_GetPrimaryPressEvent(self));
        if (ve::Input_GetKeyUp(primary))
            ControlScheme_Raise(ControlScheme_GetPrimaryReleaseEvent(self));
        if (ve::Input_GetKeyDown(secondary))
            ControlScheme_Raise(ControlScheme_GetSecondaryPressEvent(self));
        if (ve::Input_GetKeyUp(secondary))
            ControlScheme_Raise(ControlScheme_GetSecondaryReleaseEvent(self));
        // The tertiary action has a press only; there is no release event for it in the scheme.
        if (ve::Input_GetKeyDown(tertiary))
            ControlScheme_Raise(ControlScheme_GetTertiaryPressEvent(self));
        if (ve::Input_GetKeyDown(kKeyZ))
            ControlScheme_Raise(ControlScheme_GetSwipeLeftEvent(self));
        if (ve::Input_GetKeyDown(kKeyC))
            ControlScheme_Raise(ControlScheme_GetSwipeRightEvent(self));
        if (ve::Input_GetKeyDown(kKeyX))
            ControlScheme_Raise(ControlScheme_GetSwipeUpEvent(self));
        if (ve::Input_GetKeyDown(kKeyP))
            ControlScheme_Raise(ControlScheme_GetPauseEvent(self));
        // The index in this table is the item slot, so Alpha1 raises slot 0 and Alpha3 slot 2.
        // Raising kItemSlotCount without adding keys here would leave key code 0 in the new
        // entries.
        const int32_t slotKeys[GameInput::kItemSlotCount] = {kKeyAlpha1, kKeyAlpha2, kKeyAlpha3};
        for (int32_t slot = 0; slot < GameInput::kItemSlotCount; ++slot)
            if (ve::Input_GetKeyDown(slotKeys[slot]))
                ControlScheme_Raise(ControlScheme_GetItemEvent(self, slot));
    }

    // Does nothing on purpose of the lazy getters: they take a null field to mean that the event
    // has not been made yet. It serves as the constructor of both the base and the keyboard
    // scheme.
    void SchemeCtor(ControlScheme* self) { (void)self; }
    // Sets only the mouse scheme's own fields. It does not call SchemeCtor, which is empty;
    // initialisation added there would have to be called from here as well.
    void MouseCtor(MouseControls* self)
    {
        self->sensitivity = 1.3f;
        self->accumulatedAxis = ve::Vector2{0.0f, 0.0f};
    }
}

// The axis events carry a float and are made by the GameEvents helper; the others carry no value
// and use the local one. Reading through a getter can therefore write to the scheme.
AxisEvent* ControlScheme_GetHorizontalAxisEvent(ControlScheme* self) { return GameEvents::GetOrCreate(self->horizontalAxisEvent); }
AxisEvent* ControlScheme_GetVerticalAxisEvent(ControlScheme* self) { return GameEvents::GetOrCreate(self->verticalAxisEvent); }
VeltoEvent* ControlScheme_GetPrimaryPressEvent(ControlScheme* self) { return SchemeGetOrCreate(self->primaryPressEvent); }
VeltoEvent* ControlScheme_GetPrimaryReleaseEvent(ControlScheme* self) { return SchemeGetOrCreate(self->primaryReleaseEvent); }
VeltoEvent* ControlScheme_GetSecondaryPressEvent(ControlScheme* self) { return SchemeGetOrCreate(self->secondaryPressEvent); }
VeltoEvent* ControlScheme_GetSecondaryReleaseEvent(ControlScheme* self) { return SchemeGetOrCreate(self->secondaryReleaseEvent); }
VeltoEvent* ControlScheme_GetTertiaryPressEvent(ControlScheme* self) { return SchemeGetOrCreate(self->tertiaryPressEvent); }
VeltoEvent* ControlScheme_GetSwipeLeftEvent(ControlScheme* self) { return SchemeGetOrCreate(self->swipeLeftEvent); }
VeltoEvent* ControlScheme_GetSwipeRightEvent(ControlScheme* self) { return SchemeGetOrCreate(self->swipeRightEvent); }
VeltoEvent* ControlScheme_GetSwipeUpEvent(ControlScheme* self) { return SchemeGetOrCreate(self->swipeUpEvent); }
VeltoEvent* ControlScheme_GetPauseEvent(ControlScheme* self) { return SchemeGetOrCreate(self->pauseEvent); }

// Makes the array and its three events together, so the default array has no empty entries. The
// field is assigned only after the loop has filled it.
managed::Array* ControlScheme_GetItemEvents(ControlScheme* self)
{
    if (self->itemEvents == nullptr)
    {
        managed::Array* events = managed::ArrayNew(ve::Events::VeltoEventClass(), GameInput::kItemSlotCount);
        for (int32_t slot = 0; slot < GameInput::kItemSlotCount; ++slot)
            managed::ArraySetRef(events, size_t(slot), SchemeNewEvent());
        self->itemEvents = events;
    }
    return self->itemEvents;
}

// Checks the slot against the array's actual length, not kItemSlotCount, because the setter
// accepts an array of another size. With the default array, slots 0 to 2 give an event, while -1
// and 3 give null.
VeltoEvent* ControlScheme_GetItemEvent(ControlScheme* self, int32_t slot)
{
    managed::Array* events = ControlScheme_GetItemEvents(self);
    if (slot < 0 || slot >= int32_t(events->Length()))
        return nullptr;
    return static_cast<VeltoEvent*>(managed::ArrayGetRef(events, size_t(slot)));
}

// The setters store the value as it is and do not move listeners over from the old event. Setting
// null empties the field, so the next read through the getter makes a fresh event without those
// listeners.
void ControlScheme_SetHorizontalAxisEvent(ControlScheme* self, AxisEvent* value) { self->horizontalAxisEvent = value; }
void ControlScheme_SetVerticalAxisEvent(ControlScheme* self, AxisEvent* value) { self->verticalAxisEvent = value; }
void ControlScheme_SetPrimaryPressEvent(ControlScheme* self, VeltoEvent* value) { self->primaryPressEvent = value; }
void ControlScheme_SetPrimaryReleaseEvent(ControlScheme* self, VeltoEvent* value) { self->primaryReleaseEvent = value; }
void ControlScheme_SetSecondaryPressEvent(ControlScheme* self, VeltoEvent* value) { self->secondaryPressEvent = value; }
void ControlScheme_SetSecondaryReleaseEvent(ControlScheme* self, VeltoEvent* value) { self->secondaryReleaseEvent = value; }
void ControlScheme_SetTertiaryPressEvent(ControlScheme* self, VeltoEvent* value) { self->tertiaryPressEvent = value; }
void ControlScheme_SetItemEvents(ControlScheme* self, managed::Array* value) { self->itemEvents = value; }
void ControlScheme_SetSwipeLeftEvent(ControlScheme* self, VeltoEvent* value) { self->swipeLeftEvent = value; }
void ControlScheme_SetSwipeRightEvent(ControlScheme* self, VeltoEvent* value) { self->swipeRightEvent = value; }
void ControlScheme_SetSwipeUpEvent(ControlScheme* self, VeltoEvent* value) { self->swipeUpEvent = value; }
void ControlScheme_SetPauseEvent(ControlScheme* self, VeltoEvent* value) { self->pauseEvent = value; }

// Raises horizontal before vertical, the reverse of the keyboard tick. A listener that combines
// both values sees the new horizontal one with the previous vertical one in between.
void ControlScheme_RaiseAxes(ControlScheme* self, float horizontal, float vertical)
{
    ve::Events::VeltoEvent1_InvokeWith(ControlScheme_GetHorizontalAxisEvent(self), horizontal);
    ve::Events::VeltoEvent1_InvokeWith(ControlScheme_GetVerticalAxisEvent(self), vertical);
}

// The null test covers GetItemEvent, which returns null for a slot outside the array and passes on
// an empty entry of a replaced array.
void ControlScheme_Raise(VeltoEvent* event)
{
    if (event != nullptr)
        ve::Events::VeltoEvent_Invoke(event);
}

void ControlScheme_Begin(ControlScheme* self) { (void)self; }
void ControlScheme_Tick(ControlScheme* self) { (void)self; }

// Chooses the step by class tests in native code, so declaring a Begin to the runtime is not
// enough: a new scheme with its own Begin also needs a branch here. Keyboard and mouse schemes
// fall through to the empty base step. A null scheme is ignored.
void ControlScheme_RunBegin(ControlScheme* self)
{
    if (self == nullptr)
        return;
    if (managed::ObjectIsInstanceOf(self, managed::ClassOf<TiltControls>()))
        TiltControls_Begin(static_cast<TiltControls*>(self));
    else if (managed::ObjectIsInstanceOf(self, managed::ClassOf<StickControls>()))
        StickControls_Begin(static_cast<StickControls*>(self));
    else
        ControlScheme_Begin(self);
}

// Works like RunBegin but also has branches for the two desktop schemes. If one scheme is ever
// derived from another listed here, the derived class must be tested first, or the parent's branch
// would take it.
void ControlScheme_RunTick(ControlScheme* self)
{
    if (self == nullptr)
        return;
    if (managed::ObjectIsInstanceOf(self, managed::ClassOf<TiltControls>()))
        TiltControls_Tick(static_cast<TiltControls*>(self));
    else if (managed::ObjectIsInstanceOf(self, managed::ClassOf<StickControls>()))
        StickControls_Tick(static_cast<StickControls*>(self));
    else if (managed::ObjectIsInstanceOf(self, managed::ClassOf<KeyboardControls>()))
        KeyboardControls_Tick(static_cast<KeyboardControls*>(self));
    else if (managed::ObjectIsInstanceOf(self, managed::ClassOf<MouseControls>()))
        MouseControls_Tick(static_cast<MouseControls*>(self));
    else
        ControlScheme_Tick(self);
}

// Allocation and construction are separate steps, so native code that needs a scheme should use
// this function and not ObjectNew alone.
KeyboardControls* NewKeyboardControls()
{
    auto* scheme = static_cast<KeyboardControls*>(managed::ObjectNew(managed::ClassOf<KeyboardControls>()));
    SchemeCtor(scheme);
    return scheme;
}

// The constructor call matters here: the tick multiplies by the sensitivity and adds to the
// accumulated axis, and both get their starting values there.
MouseControls* NewMouseControls()
{
    auto* scheme = static_cast<MouseControls*>(managed::ObjectNew(managed::ClassOf<MouseControls>()));
    MouseCtor(scheme);
    return scheme;
}

// Each axis is exactly -1, 0 or 1, with no smoothing and no use of frame time. Raising 0 while no
// key is held is what tells listeners that the axis is back at the centre.
void KeyboardControls_Tick(KeyboardControls* self)
{
    GameInput::HideTouchControls();
    const float vertical = InputGeometry::KeyPairAxis(ve::Input_GetKey(kKeyUp), 1.0f, ve::Input_GetKey(kKeyDown), -1.0f);
    ve::Events::VeltoEvent1_InvokeWith(ControlScheme_GetVerticalAxisEvent(self), vertical);
    const float horizontal = InputGeometry::KeyPairAxis(ve::Input_GetKey(kKeyLeft), -1.0f, ve::Input_GetKey(kKeyRight), 1.0f);
    ve::Events::VeltoEvent1_InvokeWith(ControlScheme_GetHorizontalAxisEvent(self), horizontal);
    // Runs after the axes, so a listener to an action event already has this frame's steering.
    SchemeKeyStep(self, kKeyLeftControl, kKeyLeftShift, kKeyLeftAlt);
}

// Keeps a virtual stick position between frames: movement shifts it, and a still mouse leaves it
// where it was. The stored pair is raised every tick, even when nothing has moved.
void MouseControls_Tick(MouseControls* self)
{
    GameInput::HideTouchControls();
    const float moveX = ve::Input_GetAxis(managed::StringNew(GameInput::kMouseAxisX));
    const float moveY = ve::Input_GetAxis(managed::StringNew(GameInput::kMouseAxisY));
    // The game clock's frame time, so a paused game (scale 0) freezes the axes; a scene without the
    // clock moves them by the engine's frame time.
    TimeScaler* clock = TimeScaler::GetInstance();
    const float delta = ve::Object_op_Implicit(clock) ? TimeScaler_GetDeltaTime(clock) : ve::Time_get_deltaTime();
    // With the default sensitivity of 1.3 and a frame of 0.02 s the step is 0.026, so a movement
    // of 10 adds 0.26. Four such frames from 0 would make 1.04, which is held at 1.
    const float step = self->sensitivity * delta;
    // The clamped value is what gets stored, so excess movement is not saved up: from 1, a
    // movement of -10 at that step gives 0.74 at once.
    self->accumulatedAxis.x = std::clamp(self->accumulatedAxis.x + moveX * step, -1.0f, 1.0f);
    self->accumulatedAxis.y = std::clamp(self->accumulatedAxis.y + moveY * step, -1.0f, 1.0f);
    ControlScheme_RaiseAxes(self, self->accumulatedAxis.x, self->accumulatedAxis.y);
    // Does not use the frame time, so buttons and keys, the pause key among them, still raise
    // their events in a tick where the clock's delta is 0.
    SchemeKeyStep(self, kKeyMouse0, kKeyMouse1, kKeyMouse2);
}

// Declares the base first, because both desktop classes take scheme.Get() as their parent. The
// strings are the names under which the runtime knows the members, so renaming a C++ function does
// not change them.
void DeclareControlSchemeClasses(managed::Image* image)
{
    using namespace managed;
    // A managed::Array pointer does not tell its element type, so this class is given explicitly
    // for the field, the getter's return and the setter's parameter.
    Class* eventArray = ArrayClassOf(ve::Events::VeltoEventClass(), 1);
    auto scheme = DeclareClass<ControlScheme>(image, "", "ControlScheme", nullptr, kClassPublic);
    scheme.Field("horizontalAxisEvent", &ControlScheme::horizontalAxisEvent, kFieldPrivate);
    scheme.Field("verticalAxisEvent", &ControlScheme::verticalAxisEvent, kFieldPrivate);
    scheme.FieldOf("primaryPressEvent", &ControlScheme::primaryPressEvent, TypeRef{ve::Events::VeltoEventClass()}, kFieldPrivate);
    scheme.FieldOf("primaryReleaseEvent", &ControlScheme::primaryReleaseEvent, TypeRef{ve::Events::VeltoEventClass()}, kFieldPrivate);
    scheme.FieldOf("secondaryPressEvent", &ControlScheme::secondaryPressEvent, TypeRef{ve::Events::VeltoEventClass()}, kFieldPrivate);
    scheme.FieldOf("secondaryReleaseEvent", &ControlScheme::secondaryReleaseEvent, TypeRef{ve::Events::VeltoEventClass()}, kFieldPrivate);
    scheme.FieldOf("tertiaryPressEvent", &ControlScheme::tertiaryPressEvent, TypeRef{ve::Events::VeltoEventClass()}, kFieldPrivate);
    scheme.FieldOf("itemEvents", &ControlScheme::itemEvents, TypeRef{eventArray}, kFieldPrivate);
    scheme.FieldOf("swipeLeftEvent", &ControlScheme::swipeLeftEvent, TypeRef{ve::Events::VeltoEventClass()}, kFieldPrivate);
    scheme.FieldOf("swipeRightEvent", &ControlScheme::swipeRightEvent, TypeRef{ve::Events::VeltoEventClass()}, kFieldPrivate);
    scheme.FieldOf("swipeUpEvent", &ControlScheme::swipeUpEvent, TypeRef{ve::Events::VeltoEventClass()}, kFieldPrivate);
    scheme.FieldOf("pauseEvent", &ControlScheme::pauseEvent, TypeRef{ve::Events::VeltoEventClass()}, kFieldPrivate);
    scheme.InstanceMethod<&SchemeCtor>(".ctor");
    scheme.InstanceMethod<&ControlScheme_GetHorizontalAxisEvent>("GetHorizontalAxisEvent");
    scheme.InstanceMethod<&ControlScheme_GetVerticalAxisEvent>("GetVerticalAxisEvent");
    scheme.InstanceMethod<&ControlScheme_GetPrimaryPressEvent>("GetPrimaryPressEvent");
    scheme.InstanceMethod<&ControlScheme_GetPrimaryReleaseEvent>("GetPrimaryReleaseEvent");
    scheme.InstanceMethod<&ControlScheme_GetSecondaryPressEvent>("GetSecondaryPressEvent");
    scheme.InstanceMethod<&ControlScheme_GetSecondaryReleaseEvent>("GetSecondaryReleaseEvent");
    scheme.InstanceMethod<&ControlScheme_GetTertiaryPressEvent>("GetTertiaryPressEvent");
    // The whole array is declared, but ControlScheme_GetItemEvent is not; that function is a
    // helper for native callers.
    scheme.InstanceMethod<&ControlScheme_GetItemEvents>("GetItemEvents").Returns(eventArray);
    scheme.InstanceMethod<&ControlScheme_GetSwipeLeftEvent>("GetSwipeLeftEvent");
    scheme.InstanceMethod<&ControlScheme_GetSwipeRightEvent>("GetSwipeRightEvent");
    scheme.InstanceMethod<&ControlScheme_GetSwipeUpEvent>("GetSwipeUpEvent");
    scheme.InstanceMethod<&ControlScheme_GetPauseEvent>("GetPauseEvent");
    scheme.InstanceMethod<&ControlScheme_SetHorizontalAxisEvent>("SetHorizontalAxisEvent");
    scheme.InstanceMethod<&ControlScheme_SetVerticalAxisEvent>("SetVerticalAxisEvent");
    scheme.InstanceMethod<&ControlScheme_SetPrimaryPressEvent>("SetPrimaryPressEvent");
    scheme.InstanceMethod<&ControlScheme_SetPrimaryReleaseEvent>("SetPrimaryReleaseEvent");
    scheme.InstanceMethod<&ControlScheme_SetSecondaryPressEvent>("SetSecondaryPressEvent");
    scheme.InstanceMethod<&ControlScheme_SetSecondaryReleaseEvent>("SetSecondaryReleaseEvent");
    scheme.InstanceMethod<&ControlScheme_SetTertiaryPressEvent>("SetTertiaryPressEvent");
    scheme.InstanceMethod<&ControlScheme_SetItemEvents>("SetItemEvents").Param(0, eventArray);
    scheme.InstanceMethod<&ControlScheme_SetSwipeLeftEvent>("SetSwipeLeftEvent");
    scheme.InstanceMethod<&ControlScheme_SetSwipeRightEvent>("SetSwipeRightEvent");
    scheme.InstanceMethod<&ControlScheme_SetSwipeUpEvent>("SetSwipeUpEvent");
    scheme.InstanceMethod<&ControlScheme_SetPauseEvent>("SetPauseEvent");
    // Begin and Tick are declared virtual, and the desktop classes below declare Tick again under
    // the same name. RunBegin and RunTick do not use these entries, so the two must be kept in
    // step.
    scheme.VirtualMethod<&ControlScheme_Begin>("Begin");
    scheme.VirtualMethod<&ControlScheme_Tick>("Tick");

    // Adds no fields, so the base constructor is enough. With no Begin declared, it keeps the
    // base's empty one.
    auto keyboard = DeclareClass<KeyboardControls>(image, "", "KeyboardControls", scheme.Get(), kClassPublic);
    keyboard.InstanceMethod<&SchemeCtor>(".ctor");
    keyboard.VirtualMethod<&KeyboardControls_Tick>("Tick");

    auto mouse = DeclareClass<MouseControls>(image, "", "MouseControls", scheme.Get(), kClassPublic);
    mouse.Field("sensitivity", &MouseControls::sensitivity);
    mouse.Field("accumulatedAxis", &MouseControls::accumulatedAxis, kFieldPrivate);
    mouse.InstanceMethod<&MouseCtor>(".ctor");
    mouse.VirtualMethod<&MouseControls_Tick>("Tick");
}
