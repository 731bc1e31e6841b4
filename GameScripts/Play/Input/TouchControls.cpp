/*
 * Connects the on-screen controls to a control scheme's events, in two variants: one steered by
 * tilting the device, one by a virtual stick. Begin starts a coroutine that waits two frame ends,
 * wires the HUD and then sets ready; until then Tick returns at once. HUD callbacks land on
 * ControlRelay objects, and RelayRun turns their action number into a scheme event or a stick
 * press or release. Press and Release leave their result in the scheme's fields, from which Tick
 * works out the axes; Tick also turns touches into swipe events. The HUD, tutorial and screen
 * stack are reached through function pointers in the service record, which may be null and are
 * tested before each call.
 */
#include "GameScripts/Play/Input/TouchControls.h"

#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Input/InputGeometry.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/UI/Button.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Selectable.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace ui = VeltoEngine::UI;
    using InputGeometry::Swipe;

    // What a HUD callback raises or calls.
    enum RelayAction : int32_t
    {
        // These values are stored in ControlRelay::action as plain integers and switched on in
        // RelayRun. A new value needs a case there, because the default branch does nothing.
        kRelayPrimaryPress = 0,
        kRelayPrimaryRelease,
        kRelaySecondaryPress,
        kRelaySecondaryRelease,
        // There is no matching release value: this button is wired as a click, which arrives as a
        // single call.
        kRelayTertiaryPress,
        // The one action that reads the relay's slot; the others are created with slot 0.
        kRelayItemSlot,
        kRelayStickPress,
        kRelayStickRelease,
        kRelayFloatingPress,  // the floating area's press: ignored while the stick is pressed
    };

    // ---- The HUD through the service record ----
    bool ControlsHudPresent()
    {
        // The getter is tested before it is called, so a service record without a HUD counts as no
        // HUD.
        const GameServices& services = GetGameServices();
        return services.getGameHud != nullptr && ve::Object_op_Implicit(services.getGameHud());
    }

    // Folds every way a part can be absent (no getter, no HUD, no object, or an object that fails
    // the engine's validity test) into nullptr, so callers need just a plain null check.
    ve::GameObject* ControlsHudPart(GameHudInputPart part)
    {
        const GameServices& services = GetGameServices();
        if (services.getGameHud == nullptr || services.getGameHudInputPart == nullptr || !ve::Object_op_Implicit(services.getGameHud()))
            return nullptr;
        ve::GameObject* object = services.getGameHudInputPart(part);
        return ve::Object_op_Implicit(object) ? object : nullptr;
    }

    void ControlsLogMissing(const std::string& what, int32_t colour) { LogTool_Log(GameInput::kMissingPartText + what, colour, 12); }
    void ControlsLogMissingPart(GameHudInputPart part, int32_t colour) { ControlsLogMissing(GameInput::kHudPartNames[part], colour); }

    ve::RectTransform* ControlsRectOf(ve::GameObject* object)
    {
        return ve::CastAs<ve::RectTransform>(ve::GameObject_get_transform(object));
    }

    // True while a tutorial director exists and has not reported that it is finished. If the
    // director exists but the finished getter is null, the tutorial counts as running, which keeps
    // StickControls_WireHud from switching the stick base on.
    bool ControlsTutorialRunning()
    {
        const GameServices& services = GetGameServices();
        if (services.findTutorialDirector == nullptr || !ve::Object_op_Implicit(services.findTutorialDirector()))
            return false;
        return services.getTutorialDirectorFinished == nullptr || !services.getTutorialDirectorFinished();
    }

    // ---- Callbacks ----
    ControlRelay* ControlsNewRelay(ControlScheme* scheme, int32_t action, int32_t slot)
    {
        // Each listener gets a relay of its own, since the action and slot live in the object.
        // Sharing one between pointer down and pointer up would make both run the same action.
        auto* relay = static_cast<ControlRelay*>(managed::ObjectNew(managed::ClassOf<ControlRelay>()));
        relay->scheme = scheme;
        relay->action = action;
        relay->slot = slot;
        return relay;
    }

    std::string ControlsItemCountLine(int32_t buttons)
    {
        return "Controls: " + std::to_string(buttons) + " item buttons for " + std::to_string(GameInput::kItemSlotCount) + " item events";
    }

    // Counts the buttons afresh at each call, so the line logged on a click shows the HUD's state
    // at that moment and not at wiring time. No HUD or no array gives 0.
    int32_t ControlsItemButtonCount()
    {
        const GameServices& services = GetGameServices();
        managed::Array* buttons = services.getGameHudItemButtons != nullptr && ControlsHudPresent() ? services.getGameHudItemButtons() : nullptr;
        return buttons != nullptr ? int32_t(buttons->Length()) : 0;
    }

    // Common end of both callback kinds. A relay without a scheme does nothing.
    void RelayRun(ControlRelay* self)
    {
        ControlScheme* scheme = self->scheme;
        if (scheme == nullptr)
            return;
        switch (self->action)
        {
        case kRelayPrimaryPress: ControlScheme_Raise(ControlScheme_GetPrimaryPressEvent(scheme)); break;
        case kRelayPrimaryRelease: ControlScheme_Raise(ControlScheme_GetPrimaryReleaseEvent(scheme)); break;
        case kRelaySecondaryPress: ControlScheme_Raise(ControlScheme_GetSecondaryPressEvent(scheme)); break;
        case kRelaySecondaryRelease: ControlScheme_Raise(ControlScheme_GetSecondaryReleaseEvent(scheme)); break;
        case kRelayTertiaryPress: ControlScheme_Raise(ControlScheme_GetTertiaryPressEvent(scheme)); break;
        case kRelayItemSlot:
            LogTool_Log(ControlsItemCountLine(ControlsItemButtonCount()), 3, 18);
            LogTool_Log("Controls: item button " + std::to_string(self->slot), 6, 18);
            ControlScheme_Raise(ControlScheme_GetItemEvent(scheme, self->slot));
            break;
        // The cast to StickControls holds because relays with the stick actions are created in
        // StickControls_WireHud alone, which passes itself as the scheme. Wiring these actions for
        // another scheme type would read the wrong memory layout.
        case kRelayStickPress: StickControls_Press(static_cast<StickControls*>(scheme)); break;
        case kRelayStickRelease: StickControls_Release(static_cast<StickControls*>(scheme)); break;
        case kRelayFloatingPress:
            // A second finger landing on the floating area during a press would otherwise move
            // pressPoint and the stick base under the first finger.
            if (!static_cast<StickControls*>(scheme)->pressed)
                StickControls_Press(static_cast<StickControls*>(scheme));
            break;
        default: break;
        }
    }
    // The event data goes unused: a stick press finds its position from the current touches, in
    // StickControls_Press. The parameter has to stay, because the listener looks this method up
    // with one argument.
    void RelayOnPointer(ControlRelay* self, ui::BaseEventData* data)
    {
        (void)data;
        RelayRun(self);
    }
    void RelayOnClick(ControlRelay* self) { RelayRun(self); }

    // An event trigger's callback passes one BaseEventData, so the delegate class is the
    // one-argument action closed over that type. The method is found by name and argument count,
    // which must match what DeclareTouchControlsClasses registers.
    managed::Delegate* ControlsPointerListener(ControlScheme* scheme, int32_t action)
    {
        managed::Class* data = managed::ClassOf<ui::BaseEventData>();
        managed::Class* actionClass = managed::ClassInflate(ve::Events::VeltoAction1Definition(), &data, 1);
        managed::Method* method = managed::ClassGetMethodFromName(managed::ClassOf<ControlRelay>(), "OnPointer", 1);
        return managed::DelegateNew(actionClass, ControlsNewRelay(scheme, action, 0), method);
    }

    // Button clicks carry no argument, hence the plain action class and the lookup of OnClick with
    // zero parameters. The slot travels in the relay instead.
    managed::Delegate* ControlsClickListener(ControlScheme* scheme, int32_t action, int32_t slot)
    {
        managed::Method* method = managed::ClassGetMethodFromName(managed::ClassOf<ControlRelay>(), "OnClick", 0);
        return managed::DelegateNew(ve::Events::VeltoActionClass(), ControlsNewRelay(scheme, action, slot), method);
    }

    // Each entry answers to one event type, so a press-and-release control needs two calls. The
    // list stores object references, which is why the address of the entry pointer is handed over.
    void ControlsAddEntry(ui::EventTrigger* trigger, ui::EventTriggerType id, ControlScheme* scheme, int32_t action)
    {
        ui::EventTriggerEntry* entry = ui::EventTriggerEntry_New();
        entry->eventID = id;
        ve::Events::VeltoEvent1_AddListener(entry->callback, ControlsPointerListener(scheme, action));
        managed::ListAddRaw(ui::EventTrigger_get_triggers(trigger), &entry);
    }

    // The object's event trigger with its entries cleared; null (and logged) without one.
    ui::EventTrigger* ControlsClearedTrigger(ve::GameObject* object, GameHudInputPart part)
    {
        ui::EventTrigger* trigger = ve::GameObject_GetComponent<ui::EventTrigger>(object);
        if (!ve::Object_op_Implicit(trigger))
        {
            ControlsLogMissing(std::string(GameInput::kHudPartNames[part]) + "'s event trigger", 5);
            return nullptr;
        }
        // Clearing first lets a control be wired again, for instance after a change of scheme.
        // Without it a second wiring would leave four entries in place of two, and a single press
        // would raise events on both the old and the new scheme.
        managed::ListClearRaw(ui::EventTrigger_get_triggers(trigger));
        return trigger;
    }

    // A press-and-release button: pointer down and up through its event trigger.
    void ControlsWirePressRelease(ControlScheme* scheme, GameHudInputPart part, int32_t pressAction, int32_t releaseAction, int32_t missingColour,
                                  bool needsButton)
    {
        // Checks run from the part to its button to its trigger, and the first failure is logged
        // and ends the wiring of this control alone. missingColour applies to a missing part; the
        // other two messages use 5.
        ve::GameObject* object = ControlsHudPart(part);
        if (object == nullptr)
        {
            ControlsLogMissingPart(part, missingColour);
            return;
        }
        // The Button component is not used for the events, which come from the trigger. With
        // needsButton set, an object lacking one is left unwired.
        if (needsButton && !ve::Object_op_Implicit(ve::GameObject_GetComponent<ui::Button>(object)))
        {
            ControlsLogMissing(std::string(GameInput::kHudPartNames[part]) + "'s button", 5);
            return;
        }
        if (ui::EventTrigger* trigger = ControlsClearedTrigger(object, part))
        {
            ControlsAddEntry(trigger, ui::EventTriggerType::PointerDown, scheme, pressAction);
            ControlsAddEntry(trigger, ui::EventTriggerType::PointerUp, scheme, releaseAction);
        }
    }

    void ControlsWireClick(ui::Button* button, ControlScheme* scheme, int32_t action, int32_t slot)
    {
        ve::Events::VeltoEvent* click = ui::Button_get_onClick(button);
        // Old listeners go before the new one is added, so wiring a second time replaces the
        // callback and a click still raises one event.
        ve::Events::VeltoEventBase_RemoveAllListeners(click);
        ve::Events::VeltoEvent_AddListener(click, ControlsClickListener(scheme, action, slot));
    }

    // Wired through the button's click and not through an event trigger, so nothing is raised at
    // pointer down and there is no release event.
    void ControlsWireTertiary(ControlScheme* scheme)
    {
        ve::GameObject* object = ControlsHudPart(kHudTertiaryButton);
        if (object == nullptr)
        {
            ControlsLogMissingPart(kHudTertiaryButton, 5);
            return;
        }
        ui::Button* button = ve::GameObject_GetComponent<ui::Button>(object);
        if (!ve::Object_op_Implicit(button))
        {
            ControlsLogMissing(std::string(GameInput::kHudPartNames[kHudTertiaryButton]) + "'s button", 5);
            return;
        }
        ControlsWireClick(button, scheme, kRelayTertiaryPress, 0);
    }

    // The fire button a desktop scheme may have hidden comes back with a touch scheme.
    void ControlsShowActionButtons()
    {
        // Activates the primary button alone. It undoes half of GameInput::HideTouchControls; the
        // other half, the stick base, is switched on again in StickControls_WireHud.
        if (ve::GameObject* object = ControlsHudPart(kHudPrimaryButton))
            ve::GameObject_SetActive(object, true);
    }

    void ControlsWireItemButtons(ControlScheme* scheme)
    {
        const GameServices& services = GetGameServices();
        managed::Array* buttons = services.getGameHudItemButtons != nullptr && ControlsHudPresent() ? services.getGameHudItemButtons() : nullptr;
        // A missing or empty array leaves quietly, without the count line or a warning.
        if (buttons == nullptr || buttons->Length() == 0)
            return;
        const int32_t buttonCount = int32_t(buttons->Length());
        LogTool_Log(ControlsItemCountLine(buttonCount), 3, 18);
        // One button per item slot: buttons past the third have no event to raise.
        const int32_t count = buttonCount < GameInput::kItemSlotCount ? buttonCount : GameInput::kItemSlotCount;
        // The loop index serves as both the array position and the item slot. With two buttons,
        // slots 0 and 1 are wired and later item events have no button.
        for (int32_t i = 0; i < count; ++i)
        {
            ui::Button* button = ve::CastAs<ui::Button>(managed::ArrayGetRef(buttons, size_t(i)));
            if (!ve::Object_op_Implicit(button))
            {
                LogTool_Log("Controls: no item button " + std::to_string(i), 4, 12);
                // Skipping keeps the numbering: if button 1 is missing, button 2 still raises the
                // event for slot 2.
                continue;
            }
            ControlsWireClick(button, scheme, kRelayItemSlot, i);
        }
    }

    // ---- Swipes ----
    // Whether UI lies under the point: the event system's raycast there finds a target.
    bool ControlsUiAt(ui::EventSystem* events, ve::Vector2 point)
    {
        // Builds a pointer by hand for an arbitrary point, so the test does not depend on whether
        // the input module has seen the touch yet. Any hit counts, whatever object it belongs to.
        ui::PointerEventData* pointer = ui::PointerEventData_New(events);
        pointer->position = point;
        auto* results = static_cast<managed::ListObject*>(managed::ObjectNew(ui::RaycastResultListClass()));
        ui::EventSystem_RaycastAll(events, pointer, results);
        return results->m_Size > 0;
    }

    // Whether the finger's touch begins over UI. The input module knows the finger only once it has
    // handled the touch, which may come after this frame's swipe step; the touch's own point is
    // raycast as well, so a press on a HUD control never starts a swipe.
    bool ControlsOverUi(int32_t finger, const ve::Touch* touches, int32_t count)
    {
        ui::EventSystem* events = ui::EventSystem_get_current();
        // Without an event system no UI can be hit, so the touch is free to begin a swipe.
        if (!ve::Object_op_Implicit(events))
            return false;
        // Asks the input module first, and falls back to a raycast when it does not report the
        // finger over UI.
        if (ui::EventSystem_IsPointerOverGameObject(events, finger))
            return true;
        for (int32_t i = 0; i < count; ++i)
            if (touches[i].m_FingerId == finger)
                return ControlsUiAt(events, touches[i].m_Position);
        // The finger is not among the current touches, so there is no point to raycast and it
        // counts as not over UI.
        return false;
    }

    // Raises one event per recognised swipe, in the order they were found. Values other than left,
    // right and up are dropped.
    void ControlsRaiseSwipes(ControlScheme* scheme, const std::vector<Swipe>& swipes)
    {
        for (Swipe swipe : swipes)
        {
            if (swipe == Swipe::Left)
                ControlScheme_Raise(ControlScheme_GetSwipeLeftEvent(scheme));
            else if (swipe == Swipe::Right)
                ControlScheme_Raise(ControlScheme_GetSwipeRightEvent(scheme));
            else if (swipe == Swipe::Up)
                ControlScheme_Raise(ControlScheme_GetSwipeUpEvent(scheme));
        }
    }

    std::string ControlsPointText(ve::Vector2 point) { return "(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")"; }

    // Gives nullptr for an empty array, so callers must go by the count and not read through the
    // pointer. The pointer refers to the array's own elements and is good for as long as that
    // array is.
    const ve::Touch* ControlsTouches(managed::Array* touches) { return touches->Length() > 0 ? touches->Elements<ve::Touch>() : nullptr; }

    // ---- Set-up routines ----
    managed::Iterator TiltSetUp(TiltControls* self)
    {
        // Runs as a coroutine: each co_yield hands control back until the end of a frame, so the
        // HUD is looked up two frame ends after the start and not in the call to Begin.
        co_yield ve::NewWaitForEndOfFrame();
        co_yield ve::NewWaitForEndOfFrame();
        TiltControls_WireHud(self);
        // Set last, because Tick subtracts the calibration that TiltControls_WireHud has just
        // sampled. Setting it earlier would let a tick measure tilt from zero.
        self->ready = true;
    }

    managed::Iterator StickSetUp(StickControls* self)
    {
        co_yield ve::NewWaitForEndOfFrame();
        const float dpi = ve::Screen_get_dpi();
        LogTool_Log("Controls: screen dpi " + std::to_string(dpi), 3, 12);
        // The field holds the unscaled setting up to here and the radius for this screen
        // afterwards. The routine should therefore run once per scheme: a second run would feed
        // the converted value back in as the setting.
        self->radius = InputGeometry::StickRadius(self->radius, dpi, ve::Screen_get_width());
        co_yield ve::NewWaitForEndOfFrame();
        const GameServices& services = GetGameServices();
        // The HUD resets its stick before the wiring looks up the parts and reads the rest
        // position.
        if (ControlsHudPresent() && services.gameHudResetStick != nullptr)
            services.gameHudResetStick();
        StickControls_WireHud(self);
        // Comes after the wiring, so that Tick does not run before the floating mode, the stick
        // parts and the radius are settled.
        self->ready = true;
    }

    // Gives every field its start value and is also registered as the managed constructor, so
    // objects made by NewTiltControls and by the runtime start out alike.
    void TiltCtor(TiltControls* self)
    {
        self->tiltValue = ve::Vector2{0.0f, 0.0f};
        // Dead zone and range are passed to InputGeometry::TiltAxis with every reading. They are
        // in the units of the acceleration difference, not degrees.
        self->deadZone = 0.03f;
        self->tiltRange = 0.35f;
        self->calibration = ve::Vector3{0.0f, 0.0f, 0.0f};
        self->orientationSign = 1;
        self->ready = false;
        self->swipeTracking = false;
        self->swipeFinger = 0;
        self->swipeStart = ve::Vector2{0.0f, 0.0f};
    }

    void StickCtor(StickControls* self)
    {
        self->pressed = false;
        self->pressPoint = ve::Vector2{0.0f, 0.0f};
        self->pointerPoint = ve::Vector2{0.0f, 0.0f};
        self->knob = nullptr;
        self->stickBase = nullptr;
        self->baseRestPosition = ve::Vector3{0.0f, 0.0f, 0.0f};
        self->innerElement = nullptr;
        self->knobRestPosition = ve::Vector2{0.0f, 0.0f};
        // Input for InputGeometry::StickRadius, not yet the radius used for steering; StickSetUp
        // replaces it once the screen's dpi and width are known.
        self->radius = 0.1f;
        self->stickAxis = ve::Vector2{0.0f, 0.0f};
        // Stands for no finger: a value is taken over in StickControls_Press when a touch is
        // matched to one of the stick's parts.
        self->stickFinger = -1;
        self->baseImage = nullptr;
        self->floatingArea = nullptr;
        self->floating = false;
        self->ready = false;
        self->swipeTracking = false;
        self->swipeFinger = 0;
        self->swipeStart = ve::Vector2{0.0f, 0.0f};
    }

    void ControlsMissingHudLine()
    {
        if (!ControlsHudPresent())
            LogTool_Log(GameInput::kMissingHudText, 5, 12);
    }

    // Screen points are used directly as transform positions, with z set to 0.
    ve::Vector3 ControlsAt(ve::Vector2 point) { return ve::Vector3{point.x, point.y, 0.0f}; }
    const ve::Vector3 kControlsOrigin{0.0f, 0.0f, 0.0f};
}

TiltControls* NewTiltControls()
{
    auto* scheme = static_cast<TiltControls*>(managed::ObjectNew(managed::ClassOf<TiltControls>()));
    // The start values are set by an explicit constructor call, as allocation is a separate step.
    // Leaving it out would skip defaults such as the dead zone and tilt range.
    TiltCtor(scheme);
    return scheme;
}

StickControls* NewStickControls()
{
    auto* scheme = static_cast<StickControls*>(managed::ObjectNew(managed::ClassOf<StickControls>()));
    StickCtor(scheme);
    return scheme;
}

// Creates the coroutine object without starting it; Begin passes it to StartCoroutine. The same
// function is exposed to the managed side as SetUpRoutine.
managed::Object* TiltControls_SetUpRoutine(TiltControls* self) { return TiltSetUp(self).Get(); }
managed::Object* StickControls_SetUpRoutine(StickControls* self) { return StickSetUp(self).Get(); }

void TiltControls_Begin(TiltControls* self)
{
    // The tilt scheme's routine runs on the screen stack; a scene without one hosts it on the hub,
    // so the scheme still becomes ready.
    const GameServices& services = GetGameServices();
    ve::MonoBehaviour* host = services.getUIScreenStack != nullptr ? services.getUIScreenStack() : nullptr;
    if (!ve::Object_op_Implicit(host))
        host = InputHub::GetInstance();
    // With neither host the coroutine never starts, ready stays false and Tick keeps returning
    // early, so the scheme raises no axes or swipes.
    if (!ve::Object_op_Implicit(host))
    {
        LogTool_Log("Controls: no component to run the tilt set-up on", 5, 12);
        return;
    }
    (void)ve::MonoBehaviour_StartCoroutine(host, TiltControls_SetUpRoutine(self));
}

void TiltControls_WireHud(TiltControls* self)
{
    ControlsMissingHudLine();
    // Tilt steering has no use for the stick, so its base is hidden if the HUD has one.
    if (ve::GameObject* stick = ControlsHudPart(kHudStickBase))
        ve::GameObject_SetActive(stick, false);
    ControlsShowActionButtons();
    // The way the device is held at this moment becomes neutral. If acceleration.y is -0.6 here, a
    // later reading of -0.6 gives a difference of 0, and -0.4 gives 0.2, which Tick passes on to
    // TiltAxis.
    self->calibration = ve::Input_get_acceleration();
    ControlsWirePressRelease(self, kHudPrimaryButton, kRelayPrimaryPress, kRelayPrimaryRelease, 4, true);
    ControlsWirePressRelease(self, kHudSecondaryButton, kRelaySecondaryPress, kRelaySecondaryRelease, 5, true);
    ControlsWireTertiary(self);
    ControlsWireItemButtons(self);
    LogTool_LogPlain("Controls: tilt controls set up");
}

// Works in a fixed order: swipes, then the axes kept from the previous tick, then a fresh reading.
// Swipe listeners therefore run before either axis event of the frame.
void TiltControls_Tick(TiltControls* self)
{
    if (!self->ready)
        return;
    managed::Array* touches = ve::Input_get_touches();
    InputGeometry::SwipeRules rules;
    rules.overUi = [touches](int32_t finger) { return ControlsOverUi(finger, ControlsTouches(touches), int32_t(touches->Length())); };
    // The end of a swipe is taken from the mouse position and the touch argument is ignored,
    // unlike in the stick scheme, which uses the ended touch's own point.
    rules.endPoint = [](const ve::Touch&) {
        const ve::Vector3 mouse = ve::Input_get_mousePosition();
        return ve::Vector2{mouse.x, mouse.y};
    };
    rules.width = ve::Screen_get_width();
    rules.height = ve::Screen_get_height();
    ControlsRaiseSwipes(self, InputGeometry::TrackSwipes({self->swipeTracking, self->swipeFinger, self->swipeStart}, ControlsTouches(touches),
                                                         int32_t(touches->Length()), rules));

    // Orientation 3 gives a sign of 1 and every other value gives -1. The sign affects the first
    // of the two axis raises below: a stored tilt of (0.5, 0.25) goes out unchanged for 3 and as
    // (-0.5, -0.25) otherwise.
    self->orientationSign = ve::Input_get_deviceOrientation() == 3 ? 1 : -1;
    const float sign = float(self->orientationSign);
    ControlScheme_RaiseAxes(self, self->tiltValue.x * sign, self->tiltValue.y * sign);

    const ve::Vector3 acceleration = ve::Input_get_acceleration();
    // Each axis is measured from the calibration, not from level, and passes through the dead zone
    // and range on its own.
    const float horizontal = InputGeometry::TiltAxis(acceleration.x - self->calibration.x, self->deadZone, self->tiltRange);
    const float vertical = InputGeometry::TiltAxis(acceleration.y - self->calibration.y, self->deadZone, self->tiltRange);
    // Kept for the first raise of the next tick, where the orientation sign is applied; the raise
    // below sends the fresh value without it.
    self->tiltValue = ve::Vector2{horizontal, vertical};
    ControlScheme_RaiseAxes(self, horizontal, vertical);
}

// Deactivates the primary button and the stick base if they are active. Absent parts are skipped
// without a log line, so this can be called when there is no HUD.
void GameInput::HideTouchControls()
{
    for (GameHudInputPart part : {kHudPrimaryButton, kHudStickBase})
        if (ve::GameObject* object = ControlsHudPart(part); object != nullptr && ve::GameObject_get_activeSelf(object))
            ve::GameObject_SetActive(object, false);
}

void StickControls_Begin(StickControls* self)
{
    InputHub* hub = InputHub::GetInstance();
    // The input hub is the sole host for this routine. Without it the scheme never becomes ready,
    // and Tick does nothing.
    if (!ve::Object_op_Implicit(hub))
    {
        LogTool_Log("Controls: no input hub to run the stick set-up on", 5, 12);
        return;
    }
    (void)ve::MonoBehaviour_StartCoroutine(hub, StickControls_SetUpRoutine(self));
}

void StickControls_WireHud(StickControls* self)
{
    ControlsMissingHudLine();
    const GameServices& services = GetGameServices();
    ve::GameObject* baseObject = ControlsHudPart(kHudStickBase);
    // During a tutorial the base is left as it is, shown or hidden, but all the wiring below still
    // takes place.
    if (baseObject != nullptr && !ControlsTutorialRunning())
        ve::GameObject_SetActive(baseObject, true);
    ControlsShowActionButtons();

    GameInput::SaveControlSettings settings;
    (void)GameInput::ReadSaveControlSettings(settings);  // without a data store: a new save's values
    // Only a setting of 1 selects the floating stick; any other value means a fixed one. The
    // choice is read once here, so a changed setting takes effect at the next wiring.
    self->floating = settings.stickSetting == 1;

    if (ve::GameObject* knobObject = ControlsHudPart(kHudStickKnob))
    {
        self->knob = ControlsRectOf(knobObject);
        if (ui::EventTrigger* trigger = ControlsClearedTrigger(knobObject, kHudStickKnob))
        {
            // A graphic that is no raycast target is passed over by the UI raycast. The knob would
            // then receive no pointer events, and StickControls_Press would not find it among the
            // hits.
            if (ui::Graphic* graphic = ve::GameObject_GetComponent<ui::Graphic>(knobObject); ve::Object_op_Implicit(graphic))
                ui::Graphic_set_raycastTarget(graphic, true);
            ControlsAddEntry(trigger, ui::EventTriggerType::PointerDown, self, kRelayStickPress);
            ControlsAddEntry(trigger, ui::EventTriggerType::PointerUp, self, kRelayStickRelease);
        }
    }
    else
    {
        ControlsLogMissingPart(kHudStickKnob, 5);
    }

    ControlsWirePressRelease(self, kHudPrimaryButton, kRelayPrimaryPress, kRelayPrimaryRelease, 5, true);
    // No Button component is required here, in contrast to the tilt scheme, so an event trigger on
    // the object is enough.
    ControlsWirePressRelease(self, kHudSecondaryButton, kRelaySecondaryPress, kRelaySecondaryRelease, 5, false);
    ControlsWireTertiary(self);
    ControlsWireItemButtons(self);

    if (baseObject != nullptr)
    {
        self->stickBase = ControlsRectOf(baseObject);
        if (ve::Object_op_Implicit(self->knob))
            ve::Transform_set_localPosition(self->knob, kControlsOrigin);
        // The position the base returns to comes from the HUD and not from the base's current
        // place, which a floating press may have moved. Without the getter it is the anchor
        // origin.
        const ve::Vector2 rest = services.getGameHudStickRestPosition != nullptr ? services.getGameHudStickRestPosition() : ve::Vector2{0.0f, 0.0f};
        self->baseRestPosition = ve::Vector3{rest.x, rest.y, 0.0f};
        if (ui::ImageGraphic* image = ve::GameObject_GetComponent<ui::ImageGraphic>(baseObject); ve::Object_op_Implicit(image))
        {
            self->baseImage = image;
            // A fixed stick takes its presses on the knob alone, so the base image lets touches
            // through. In floating mode it can be hit as well and counts as a stick part.
            ui::Graphic_set_raycastTarget(image, self->floating);
        }
        ve::GameObject* areaObject = ControlsHudPart(kHudFloatingArea);
        ui::Selectable* area = areaObject != nullptr ? ve::GameObject_GetComponent<ui::Selectable>(areaObject) : nullptr;
        if (ve::Object_op_Implicit(area))
        {
            self->floatingArea = area;
            ui::Selectable_set_interactable(area, self->floating);
            if (ui::Graphic* graphic = ve::GameObject_GetComponent<ui::Graphic>(areaObject); ve::Object_op_Implicit(graphic))
                ui::Graphic_set_raycastTarget(graphic, self->floating);
            // The trigger is cleared in both modes. Were this done just for floating, a switch to
            // the fixed stick would leave the earlier press and release entries on the area.
            ui::EventTrigger* trigger = ControlsClearedTrigger(areaObject, kHudFloatingArea);
            if (trigger != nullptr && self->floating)
            {
                ControlsAddEntry(trigger, ui::EventTriggerType::PointerDown, self, kRelayFloatingPress);
                // Release needs no floating variant of its own, because StickControls_Release
                // checks the mode itself.
                ControlsAddEntry(trigger, ui::EventTriggerType::PointerUp, self, kRelayStickRelease);
            }
        }
        else
        {
            ControlsLogMissingPart(kHudFloatingArea, 5);
        }
    }
    else
    {
        ControlsLogMissingPart(kHudStickBase, 5);
        // Without a base the floating area is not wired at all; it is looked up here just to
        // report it as missing too.
        if (ControlsHudPart(kHudFloatingArea) == nullptr)
            ControlsLogMissingPart(kHudFloatingArea, 5);
    }

    if (ve::GameObject* innerObject = ControlsHudPart(kHudStickInner))
    {
        ve::Transform_set_localPosition(ve::GameObject_get_transform(innerObject), kControlsOrigin);
        self->innerElement = ControlsRectOf(innerObject);
    }
    else
    {
        ControlsLogMissingPart(kHudStickInner, 5);
    }
    LogTool_LogPlain("Controls: stick controls set up");
}

// Moves the parts back and nothing more: pressed, stickAxis and stickFinger keep their values. To
// end a press, StickControls_Release is the one to call.
void StickControls_ResetStick(StickControls* self)
{
    if (ve::Object_op_Implicit(self->stickBase))
        ve::RectTransform_set_anchoredPosition(self->stickBase, ve::Vector2{self->baseRestPosition.x, self->baseRestPosition.y});
    if (ve::Object_op_Implicit(self->innerElement))
        ve::Transform_set_localPosition(self->innerElement, kControlsOrigin);
    if (ve::Object_op_Implicit(self->knob))
        ve::Transform_set_localPosition(self->knob, kControlsOrigin);
}

// The callback brings no position, so the touch that pressed the stick has to be found. Every
// current touch is raycast, and the one whose hits include a stick part supplies pressPoint and
// the finger to follow.
void StickControls_Press(StickControls* self)
{
    self->pressed = true;
    managed::Array* touches = ve::Input_get_touches();
    const ve::Touch* touch = ControlsTouches(touches);
    const int32_t count = int32_t(touches->Length());

    // One list per touch, at the same index as the touch array, so the index returned by
    // WalkPressHits can be used on both. Without an event system the lists stay empty.
    std::vector<std::vector<const void*>> hits(static_cast<size_t>(count));
    ui::EventSystem* events = ui::EventSystem_get_current();
    if (ve::Object_op_Implicit(events))
    {
        for (int32_t i = 0; i < count; ++i)
        {
            ui::PointerEventData* pointer = ui::PointerEventData_New(events);
            pointer->position = touch[i].m_Position;
            auto* results = static_cast<managed::ListObject*>(managed::ObjectNew(ui::RaycastResultListClass()));
            ui::EventSystem_RaycastAll(events, pointer, results);
            for (int32_t r = 0; r < results->m_Size; ++r)
                hits[size_t(i)].push_back(ui::ListItem<ui::RaycastResult>(results, r).m_GameObject);
        }
    }
    // Objects are compared by address. Parts that were not found at wiring are left out, so a null
    // never enters the list.
    std::vector<const void*> stickObjects;
    if (ve::Object_op_Implicit(self->knob))
        stickObjects.push_back(ve::Component_get_gameObject(self->knob));
    if (ve::Object_op_Implicit(self->baseImage))
        stickObjects.push_back(ve::Component_get_gameObject(self->baseImage));
    if (ve::Object_op_Implicit(self->floatingArea))
        stickObjects.push_back(ve::Component_get_gameObject(self->floatingArea));

    const int32_t taken = InputGeometry::WalkPressHits(hits, stickObjects);
    // A negative result means no touch matched. If finger 4 rests on a button and finger 7 on the
    // knob, a result of 1 selects touch[1], and finger 7 is followed from then on.
    if (taken >= 0)
    {
        self->pressPoint = touch[taken].m_Position;
        self->stickFinger = touch[taken].m_FingerId;
    }
    else if (count > 0)
    {
        LogTool_LogPlain("Controls: the stick press hit none of the stick's parts");
        // The first touch supplies the point and stickFinger is left unchanged. With no touches at
        // all, pressPoint also keeps its value.
        self->pressPoint = touch[0].m_Position;
    }

    if (self->floating)
    {
        if (ve::Object_op_Implicit(self->knob))
            ve::Transform_set_position(self->knob, ControlsAt(self->pressPoint));
        if (ve::Object_op_Implicit(self->stickBase))
        {
            // The base jumps to the finger, making the press point the centre from which StepStick
            // measures.
            ve::Transform_set_position(self->stickBase, ControlsAt(self->pressPoint));
            const ve::Vector3 moved = ve::Transform_get_position(self->stickBase);
            LogTool_LogPlain("Controls: stick base at " + ControlsPointText(ve::Vector2{moved.x, moved.y}));
        }
        // Done after the base has moved, so the knob ends at the origin of its parent whatever the
        // move did to it.
        if (ve::Object_op_Implicit(self->knob))
            ve::Transform_set_localPosition(self->knob, kControlsOrigin);
        if (ve::Object_op_Implicit(self->innerElement))
            ve::Transform_set_localPosition(self->innerElement, kControlsOrigin);
    }
    const GameServices& services = GetGameServices();
    if (ControlsHudPresent() && services.gameHudSetControlsActive != nullptr)
        services.gameHudSetControlsActive();
}

// Zeroes the axis, so the next Tick reports a centred stick. pressPoint and stickFinger are left
// as they are, since Tick reads them just while pressed is true.
void StickControls_Release(StickControls* self)
{
    self->pressed = false;
    if (ve::Object_op_Implicit(self->knob))
        ve::RectTransform_set_anchoredPosition(self->knob, self->knobRestPosition);
    // Only a floating press moves the base, so a fixed one has nothing to put back.
    if (self->floating && ve::Object_op_Implicit(self->stickBase))
        ve::RectTransform_set_anchoredPosition(self->stickBase, ve::Vector2{self->baseRestPosition.x, self->baseRestPosition.y});
    self->stickAxis = ve::Vector2{0.0f, 0.0f};
    const GameServices& services = GetGameServices();
    if (ControlsHudPresent() && services.gameHudSetControlsIdle != nullptr)
        services.gameHudSetControlsIdle();
}

// Swipes are handled whether or not the stick is held, so a second finger can swipe while the
// first one steers. The axes go out at the end of every tick once the scheme is ready.
void StickControls_Tick(StickControls* self)
{
    if (!self->ready)
        return;
    managed::Array* touches = ve::Input_get_touches();
    const ve::Touch* touch = ControlsTouches(touches);
    const int32_t count = int32_t(touches->Length());
    InputGeometry::SwipeRules rules;
    rules.overUi = [touch, count](int32_t finger) { return ControlsOverUi(finger, touch, count); };
    rules.endPoint = [](const ve::Touch& ended) { return ended.m_Position; };
    rules.note = [](bool began, ve::Vector2 point) {
        LogTool_Log(std::string(began ? "Controls: swipe starts at " : "Controls: swipe ends at ") + ControlsPointText(point), 6, 25);
    };
    // Set by this scheme alone; the tilt scheme leaves the rule at its default.
    rules.stickRule = true;
    rules.width = ve::Screen_get_width();
    rules.height = ve::Screen_get_height();
    ControlsRaiseSwipes(self, InputGeometry::TrackSwipes({self->swipeTracking, self->swipeFinger, self->swipeStart}, touch, count, rules));

    if (self->pressed)
    {
        // Follows the finger that took the stick and not simply the first touch, so other fingers
        // on the screen do not steer. pressPoint is passed along as the reference point.
        self->pointerPoint = InputGeometry::PointerPoint(touch, count, self->stickFinger, self->pressPoint);
        const InputGeometry::StickStep step = InputGeometry::StepStick(self->pressPoint, self->pointerPoint, self->radius, self->knobRestPosition);
        self->stickAxis = step.axis;
        if (ve::Object_op_Implicit(self->knob))
        {
            // The floating knob is placed at an absolute point, as its base sits wherever the
            // press landed. The fixed knob is set as an offset from its anchor, which keeps it
            // tied to the HUD layout.
            if (self->floating)
                ve::Transform_set_position(self->knob, ControlsAt(step.knobPoint));
            else
                ve::RectTransform_set_anchoredPosition(self->knob, step.knobOffset);
        }
    }
    // Sent even while the stick is not pressed: after a release, listeners keep receiving (0, 0)
    // and need no separate stop event.
    ControlScheme_RaiseAxes(self, self->stickAxis.x, self->stickAxis.y);
}

// Registers the three classes with the managed runtime. ControlRelay has to be declared before any
// HUD wiring, because the listeners look up its methods by name.
void DeclareTouchControlsClasses(managed::Image* image)
{
    using namespace managed;
    // SetUpRoutine's C++ return type is a plain object, so the enumerator class is named
    // explicitly as its managed return type.
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    Class* scheme = ClassOf<ControlScheme>();

    auto tilt = DeclareClass<TiltControls>(image, "", "TiltControls", scheme, kClassPublic);
    tilt.Field("tiltValue", &TiltControls::tiltValue, kFieldPrivate);
    // The dead zone and range are declared without the private flag, as is the stick's radius
    // below; the remaining fields are internal state.
    tilt.Field("deadZone", &TiltControls::deadZone);
    tilt.Field("tiltRange", &TiltControls::tiltRange);
    tilt.Field("calibration", &TiltControls::calibration, kFieldPrivate);
    tilt.Field("orientationSign", &TiltControls::orientationSign, kFieldPrivate);
    tilt.Field("ready", &TiltControls::ready, kFieldPrivate);
    tilt.Field("swipeTracking", &TiltControls::swipeTracking, kFieldPrivate);
    tilt.Field("swipeFinger", &TiltControls::swipeFinger, kFieldPrivate);
    tilt.Field("swipeStart", &TiltControls::swipeStart, kFieldPrivate);
    tilt.InstanceMethod<&TiltCtor>(".ctor");
    // Begin and Tick are declared virtual with ControlScheme as the base class, while the set-up
    // routine is an ordinary private method.
    tilt.VirtualMethod<&TiltControls_Begin>("Begin");
    tilt.VirtualMethod<&TiltControls_Tick>("Tick");
    tilt.InstanceMethod<&TiltControls_SetUpRoutine>("SetUpRoutine", kMethodPrivate).Returns(enumerator);

    auto stick = DeclareClass<StickControls>(image, "", "StickControls", scheme, kClassPublic);
    stick.Field("pressed", &StickControls::pressed, kFieldPrivate);
    stick.Field("pressPoint", &StickControls::pressPoint, kFieldPrivate);
    stick.Field("pointerPoint", &StickControls::pointerPoint, kFieldPrivate);
    stick.Field("knob", &StickControls::knob, kFieldPrivate);
    stick.Field("stickBase", &StickControls::stickBase, kFieldPrivate);
    stick.Field("baseRestPosition", &StickControls::baseRestPosition, kFieldPrivate);
    stick.Field("innerElement", &StickControls::innerElement, kFieldPrivate);
    stick.Field("knobRestPosition", &StickControls::knobRestPosition, kFieldPrivate);
    stick.Field("radius", &StickControls::radius);
    stick.Field("stickAxis", &StickControls::stickAxis, kFieldPrivate);
    stick.Field("stickFinger", &StickControls::stickFinger, kFieldPrivate);
    stick.Field("baseImage", &StickControls::baseImage, kFieldPrivate);
    stick.Field("floatingArea", &StickControls::floatingArea, kFieldPrivate);
    stick.Field("floating", &StickControls::floating, kFieldPrivate);
    stick.Field("ready", &StickControls::ready, kFieldPrivate);
    stick.Field("swipeTracking", &StickControls::swipeTracking, kFieldPrivate);
    stick.Field("swipeFinger", &StickControls::swipeFinger, kFieldPrivate);
    stick.Field("swipeStart", &StickControls::swipeStart, kFieldPrivate);
    stick.InstanceMethod<&StickCtor>(".ctor");
    stick.VirtualMethod<&StickControls_Begin>("Begin");
    stick.VirtualMethod<&StickControls_Tick>("Tick");
    stick.InstanceMethod<&StickControls_SetUpRoutine>("SetUpRoutine", kMethodPrivate).Returns(enumerator);
    stick.InstanceMethod<&StickControls_ResetStick>("ResetStick");
    stick.InstanceMethod<&StickControls_Press>("Press");
    stick.InstanceMethod<&StickControls_Release>("Release");

    auto relay = DeclareClass<ControlRelay>(image, "", "ControlRelay", nullptr, kClassPublic);
    relay.Field("scheme", &ControlRelay::scheme, kFieldPrivate);
    relay.Field("action", &ControlRelay::action, kFieldPrivate);
    relay.Field("slot", &ControlRelay::slot, kFieldPrivate);
    // The names OnPointer and OnClick and their parameter counts, one and zero, must stay in step
    // with the lookups in ControlsPointerListener and ControlsClickListener.
    relay.InstanceMethod<&RelayOnPointer>("OnPointer");
    relay.InstanceMethod<&RelayOnClick>("OnClick");
}
