/*
 * Picks one control scheme from the save, the tutorial state, the machine's devices and an
 * environment variable, then forwards ticks, event getters and event setters to it. Start and a
 * refresh run the same selection, which stores a new scheme and its mode in the hub and then
 * begins the scheme. The service functions look the hub up through its singleton on each call, so
 * users of the service record hold no hub pointer. Without a hub they answer null, -1 or the stick
 * mode, or do nothing. The last function declares the class, its fields and its methods to the
 * managed runtime by name.
 */
#include "GameScripts/Play/Input/InputHub.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Play/Input/TouchControls.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // The mode needs a value here because the mode service reads it directly, even before Start
    // has selected a scheme.
    void HubCtor(InputHub* self)
    {
        self->tiltPreferred = false;
        self->scheme = nullptr;
        self->mode = int32_t(ControlMode::Stick);
    }

    // Takes null, which getenv gives for an unset variable and strcmp must not receive. The match
    // is exact, so "Keyboard" with a capital does not count as "keyboard".
    bool HubIs(const char* value, const char* expected) { return value != nullptr && std::strcmp(value, expected) == 0; }

    // Why the scheme was chosen, for its log line.
    std::string HubSchemeReason(const GameInput::SchemeConditions& c)
    {
        // Only the three known values are quoted. Another value, such as "joystick", leaves the
        // choice to the devices, so the line then names the devices.
        if (HubIs(c.controlsOverride, GameInput::kKeyboardValue) || HubIs(c.controlsOverride, GameInput::kMouseValue) ||
            HubIs(c.controlsOverride, GameInput::kTouchValue))
            return std::string(GameInput::kControlsVariable) + "=" + c.controlsOverride;
        return std::string(c.keyboard ? "a keyboard" : "no keyboard") + (c.touchScreen ? ", a touch screen" : ", no touch screen");
    }
    // Turns a hub that the engine's object check rejects into a plain null, so the service
    // functions need only a pointer comparison.
    InputHub* HubInstance()
    {
        InputHub* hub = InputHub::GetInstance();
        return ve::Object_op_Implicit(hub) ? hub : nullptr;
    }

    // Taking the getter as a template argument makes each instantiation a plain function, which
    // the service record can hold as a function pointer. Null means either no hub or a hub that
    // has not selected a scheme yet.
    template <class R, R (*Getter)(InputHub*)>
    R HubServiceGet()
    {
        InputHub* hub = HubInstance();
        return hub != nullptr ? Getter(hub) : nullptr;
    }

    // Stick is the answer without a hub and before the first selection too, so the mode alone does
    // not prove that a stick scheme runs. The scheme kind is -1 in both of those cases.
    int32_t HubServiceMode()
    {
        InputHub* hub = HubInstance();
        return hub != nullptr ? hub->mode : int32_t(ControlMode::Stick);
    }

    // Goes by the scheme object's class and not by the mode, because the keyboard and mouse
    // schemes share one mode. A scheme of none of the four classes gives -1, as does a missing hub
    // or scheme.
    int32_t HubServiceSchemeKind()
    {
        InputHub* hub = HubInstance();
        if (hub == nullptr || hub->scheme == nullptr)
            return -1;
        const struct
        {
            managed::Class* klass;
            GameInput::SchemeKind kind;
        } kinds[] = {{managed::ClassOf<KeyboardControls>(), GameInput::SchemeKind::Keyboard},
                     {managed::ClassOf<MouseControls>(), GameInput::SchemeKind::Mouse},
                     {managed::ClassOf<TiltControls>(), GameInput::SchemeKind::Tilt},
                     {managed::ClassOf<StickControls>(), GameInput::SchemeKind::Stick}};
        // The first match wins, so a class derived from another one in the table would have to
        // stand before it.
        for (const auto& entry : kinds)
            if (managed::ObjectIsInstanceOf(hub->scheme, entry.klass))
                return int32_t(entry.kind);
        return -1;
    }

    // Event pointers fetched through the services before this call belong to the replaced scheme,
    // so callers must fetch them and subscribe again afterwards.
    void HubServiceRefresh()
    {
        if (InputHub* hub = HubInstance())
            InputHub_RefreshControls(hub);
    }

    // The control set-up of the options: wires the HUD again for the current touch scheme, so a
    // changed stick setting takes effect (the desktop schemes have nothing to wire).
    void HubServiceControlsSetUp()
    {
        // Unlike a refresh this keeps the hub's scheme object and runs no selection.
        InputHub* hub = HubInstance();
        if (hub == nullptr || hub->scheme == nullptr)
            return;
        // The class test must come before each static cast, since the scheme field only says that
        // it is some ControlScheme.
        if (managed::ObjectIsInstanceOf(hub->scheme, managed::ClassOf<StickControls>()))
            StickControls_WireHud(static_cast<StickControls*>(hub->scheme));
        else if (managed::ObjectIsInstanceOf(hub->scheme, managed::ClassOf<TiltControls>()))
            TiltControls_WireHud(static_cast<TiltControls*>(hub->scheme));
    }
}

// Depends on nothing but the conditions, and the order of the tests is the priority: a keyboard or
// mouse override, the desktop rule, the tilt rule, then the stick as fallback. For example, a
// keyboard, no touch screen, tilt preferred and no gyroscope give Mouse; the same machine with the
// override "touch" gives Stick.
GameInput::SchemeKind GameInput::ChooseScheme(const SchemeConditions& c)
{
    if (HubIs(c.controlsOverride, kKeyboardValue))
        return SchemeKind::Keyboard;
    if (HubIs(c.controlsOverride, kMouseValue))
        return SchemeKind::Mouse;
    // The value "touch" works only by switching the desktop rule off; the tilt rule below still
    // applies to it.
    const bool desktop = c.keyboard && !c.touchScreen && !HubIs(c.controlsOverride, kTouchValue);
    // On a desktop the preference picks between mouse and keyboard, and neither the gyroscope nor
    // the tutorial is looked at.
    if (desktop)
        return c.tiltPreferred ? SchemeKind::Mouse : SchemeKind::Keyboard;
    // A running tutorial holds a player who prefers tilt on the stick. The preference itself is
    // kept, so a refresh after the tutorial can choose tilt.
    if (c.tiltPreferred && c.gyroscope && c.tutorialDone)
        return SchemeKind::Tilt;
    return SchemeKind::Stick;
}

// Each query is judged by itself, so a platform that reports a keyboard but has no touch query
// still counts as a touch device. The other conditions are left as they are for the caller to
// fill.
void GameInput::ReadInputDevices(SchemeConditions& conditions)
{
    const GamePlatformServices& platform = GetGamePlatformServices();
    conditions.keyboard = platform.hasKeyboard != nullptr && platform.hasKeyboard();
    conditions.touchScreen = platform.hasTouchScreen == nullptr || platform.hasTouchScreen();
}

bool GameInput::ReadSaveControlSettings(SaveControlSettings& settings)
{
    // Reset before the store is looked at, so a failed read leaves the defaults and not the values
    // of an earlier read.
    settings = SaveControlSettings{};
    DataStore* store = DataStore::GetInstance();
    // A store that holds no save is treated like a missing store.
    if (!ve::Object_op_Implicit(store) || store->save == nullptr)
        return false;
    settings.controlSetting = store->save->controlToggle;
    settings.stickSetting = store->save->optionToggle2;
    return true;
}

void InputHub_Awake(InputHub* self) { SingletonBehaviour_Awake(self); }

void InputHub_Start(InputHub* self) { InputHub_SelectControls(self); }

void InputHub_Update(InputHub* self)
{
    if (self->scheme != nullptr)
        ControlScheme_RunTick(self->scheme);
}

// Builds a new scheme on each call, even when the kind stays the same, and drops the previous one
// together with its listeners.
void InputHub_SelectControls(InputHub* self)
{
    GameInput::SaveControlSettings settings;
    // The result must be tested: without a store the settings hold 0, and taking that over would
    // clear a preference the hub already has.
    if (GameInput::ReadSaveControlSettings(settings))
        self->tiltPreferred = settings.controlSetting != 0;

    const GameServices& services = GetGameServices();
    const bool tutorialPresent = services.findTutorialDirector != nullptr && ve::Object_op_Implicit(services.findTutorialDirector());
    // The tutorial also counts as done when the record has no way to tell. The finished query is
    // reached only while a tutorial is present.
    const bool tutorialDone = !tutorialPresent || services.getTutorialDirectorFinished == nullptr || services.getTutorialDirectorFinished();
    if (!tutorialPresent)
        LogTool_Log("Controls: no tutorial", 4, 12);
    else if (tutorialDone)
        LogTool_Log("Controls: the tutorial is completed", 4, 12);
    else
        LogTool_Log("Controls: the tutorial is not completed", 6, 12);

    GameInput::SchemeConditions conditions;
    GameInput::ReadInputDevices(conditions);
    conditions.tiltPreferred = self->tiltPreferred;
    conditions.gyroscope = ve::SystemInfo_get_supportsGyroscope();
    conditions.tutorialDone = tutorialDone;
    // Read anew at each selection, so a changed variable takes effect at the next refresh. The
    // string belongs to the environment and is used only within this call.
    conditions.controlsOverride = std::getenv(GameInput::kControlsVariable);
    switch (GameInput::ChooseScheme(conditions))
    {
        case GameInput::SchemeKind::Keyboard:
            LogTool_LogPlain("Controls: keyboard controls (" + HubSchemeReason(conditions) + ")");
            self->scheme = NewKeyboardControls();
            // The keyboard scheme runs under the Mouse mode as well; code that must tell the two
            // apart asks for the scheme kind.
            self->mode = int32_t(ControlMode::Mouse);
            break;
        case GameInput::SchemeKind::Mouse:
            LogTool_LogPlain("Controls: mouse controls (" + HubSchemeReason(conditions) + ")");
            self->scheme = NewMouseControls();
            self->mode = int32_t(ControlMode::Mouse);
            break;
        case GameInput::SchemeKind::Tilt:
            LogTool_LogPlain("Controls: tilt controls");
            self->scheme = NewTiltControls();
            self->mode = int32_t(ControlMode::Tilt);
            break;
        case GameInput::SchemeKind::Stick:
            LogTool_LogPlain(std::string("Controls: stick controls, tilt preferred ") + (self->tiltPreferred ? "True" : "False"));
            self->scheme = NewStickControls();
            self->mode = int32_t(ControlMode::Stick);
            break;
    }
    // Begun only after scheme and mode are stored, so code that reads the hub during this step
    // finds the new selection.
    ControlScheme_RunBegin(self->scheme);
}

void InputHub_RefreshControls(InputHub* self)
{
    // Has to come before the selection, because afterwards the hub no longer holds the old scheme
    // whose stick needs the reset.
    if (self->scheme != nullptr && managed::ObjectIsInstanceOf(self->scheme, managed::ClassOf<StickControls>()))
        StickControls_ResetStick(static_cast<StickControls*>(self->scheme));
    InputHub_SelectControls(self);
}

// The name is pasted into both the hub function and the scheme function it calls, so the two must
// keep matching names. The hub caches no event, so a call after a refresh gives the new scheme's
// one.
#define VELTO_HUB_GETTER(Result, Name)                                                    \
    Result InputHub_##Name(InputHub* self)                                                \
    {                                                                                     \
        return self->scheme != nullptr ? ControlScheme_##Name(self->scheme) : nullptr;    \
    }
VELTO_HUB_GETTER(AxisEvent*, GetHorizontalAxisEvent)
VELTO_HUB_GETTER(AxisEvent*, GetVerticalAxisEvent)
VELTO_HUB_GETTER(ve::Events::VeltoEvent*, GetPrimaryPressEvent)
VELTO_HUB_GETTER(ve::Events::VeltoEvent*, GetPrimaryReleaseEvent)
VELTO_HUB_GETTER(ve::Events::VeltoEvent*, GetSecondaryPressEvent)
VELTO_HUB_GETTER(ve::Events::VeltoEvent*, GetSecondaryReleaseEvent)
VELTO_HUB_GETTER(ve::Events::VeltoEvent*, GetTertiaryPressEvent)
VELTO_HUB_GETTER(managed::Array*, GetItemEvents)
VELTO_HUB_GETTER(ve::Events::VeltoEvent*, GetSwipeLeftEvent)
VELTO_HUB_GETTER(ve::Events::VeltoEvent*, GetSwipeRightEvent)
VELTO_HUB_GETTER(ve::Events::VeltoEvent*, GetSwipeUpEvent)
VELTO_HUB_GETTER(ve::Events::VeltoEvent*, GetPauseEvent)
#undef VELTO_HUB_GETTER

#define VELTO_HUB_SETTER(Value, Name)                                                     \
    void InputHub_##Name(InputHub* self, Value value)                                     \
    {                                                                                     \
        if (self->scheme != nullptr)                                                      \
            ControlScheme_##Name(self->scheme, value);                                    \
    }
namespace
{
    // A value set before the first selection is dropped, and a refresh does not carry a set value
    // over to the new scheme. These functions are local to the file and are reached through the
    // method declarations below.
    VELTO_HUB_SETTER(AxisEvent*, SetHorizontalAxisEvent)
    VELTO_HUB_SETTER(AxisEvent*, SetVerticalAxisEvent)
    VELTO_HUB_SETTER(ve::Events::VeltoEvent*, SetPrimaryPressEvent)
    VELTO_HUB_SETTER(ve::Events::VeltoEvent*, SetPrimaryReleaseEvent)
    VELTO_HUB_SETTER(ve::Events::VeltoEvent*, SetSecondaryPressEvent)
    VELTO_HUB_SETTER(ve::Events::VeltoEvent*, SetSecondaryReleaseEvent)
    VELTO_HUB_SETTER(ve::Events::VeltoEvent*, SetTertiaryPressEvent)
    VELTO_HUB_SETTER(managed::Array*, SetItemEvents)
    VELTO_HUB_SETTER(ve::Events::VeltoEvent*, SetSwipeLeftEvent)
    VELTO_HUB_SETTER(ve::Events::VeltoEvent*, SetSwipeRightEvent)
    VELTO_HUB_SETTER(ve::Events::VeltoEvent*, SetSwipeUpEvent)
    VELTO_HUB_SETTER(ve::Events::VeltoEvent*, SetPauseEvent)
}
#undef VELTO_HUB_SETTER

// Writes only the hub's members and leaves the rest of the record as it was.
void FillInputServices(GameServices& services)
{
    services.getInputHubControlMode = &HubServiceMode;
    services.getInputHubSchemeKind = &HubServiceSchemeKind;
    // The lambda is needed for the result type: an AxisEvent pointer converts to the VeltoEvent1
    // pointer, but a pointer to a function returning the one does not convert to a pointer to a
    // function returning the other.
    services.getInputHubHorizontalAxisEvent = []() -> ve::Events::VeltoEvent1* { return HubServiceGet<AxisEvent*, &InputHub_GetHorizontalAxisEvent>(); };
    services.getInputHubVerticalAxisEvent = []() -> ve::Events::VeltoEvent1* { return HubServiceGet<AxisEvent*, &InputHub_GetVerticalAxisEvent>(); };
    services.getInputHubPrimaryPressEvent = &HubServiceGet<ve::Events::VeltoEvent*, &InputHub_GetPrimaryPressEvent>;
    services.getInputHubSecondaryPressEvent = &HubServiceGet<ve::Events::VeltoEvent*, &InputHub_GetSecondaryPressEvent>;
    services.getInputHubTertiaryPressEvent = &HubServiceGet<ve::Events::VeltoEvent*, &InputHub_GetTertiaryPressEvent>;
    services.inputHubRefreshControls = &HubServiceRefresh;
    services.mobileControlsSetUp = &HubServiceControlsSetUp;
}

void DeclareInputHubClasses(managed::Image* image)
{
    using namespace managed;
    Class* eventClass = ve::Events::VeltoEventClass();
    // A managed::Array in a C++ signature does not name its element type, so the two item methods
    // below state this class themselves.
    Class* eventArray = ArrayClassOf(eventClass, 1);
    // Declared before the hub, because the hub's mode field refers to the finished enum.
    auto mode = DeclareEnum<ControlMode>(image, "", "ControlMode");
    mode.Constant("Stick", ControlMode::Stick, mode.Get());
    mode.Constant("Tilt", ControlMode::Tilt, mode.Get());
    mode.Constant("Mouse", ControlMode::Mouse, mode.Get());

    auto hub = DeclareClass<InputHub>(image, "", "InputHub", ClassOf<ve::MonoBehaviour>());
    // Not serialized, since the selection takes the preference from the save when there is one.
    hub.Field("tiltPreferred", &InputHub::tiltPreferred, kFieldPrivate | kFieldNotSerialized);
    hub.Field("scheme", &InputHub::scheme, kFieldPrivate | kFieldNotSerialized);
    // The C++ field is a plain int32_t, so the enum type is given explicitly to make the managed
    // field a ControlMode.
    hub.FieldOf("mode", &InputHub::mode, TypeRef{mode.Get()}, kFieldPublic | kFieldNotSerialized);
    hub.InstanceMethod<&HubCtor>(".ctor");
    DeclareSingletonMembers(hub, false);
    hub.InstanceMethod<&InputHub_Awake>("Awake", kMethodPrivate);
    hub.InstanceMethod<&InputHub_Start>("Start", kMethodPrivate);
    hub.InstanceMethod<&InputHub_Update>("Update", kMethodPrivate);
    hub.InstanceMethod<&InputHub_SelectControls>("SelectControls", kMethodPrivate);
    hub.InstanceMethod<&InputHub_RefreshControls>("RefreshControls");
    hub.InstanceMethod<&InputHub_GetHorizontalAxisEvent>("GetHorizontalAxisEvent");
    hub.InstanceMethod<&InputHub_GetVerticalAxisEvent>("GetVerticalAxisEvent");
    hub.InstanceMethod<&InputHub_GetPrimaryPressEvent>("GetPrimaryPressEvent");
    hub.InstanceMethod<&InputHub_GetPrimaryReleaseEvent>("GetPrimaryReleaseEvent");
    hub.InstanceMethod<&InputHub_GetSecondaryPressEvent>("GetSecondaryPressEvent");
    hub.InstanceMethod<&InputHub_GetSecondaryReleaseEvent>("GetSecondaryReleaseEvent");
    hub.InstanceMethod<&InputHub_GetTertiaryPressEvent>("GetTertiaryPressEvent");
    hub.InstanceMethod<&InputHub_GetItemEvents>("GetItemEvents").Returns(eventArray);
    hub.InstanceMethod<&InputHub_GetSwipeLeftEvent>("GetSwipeLeftEvent");
    hub.InstanceMethod<&InputHub_GetSwipeRightEvent>("GetSwipeRightEvent");
    hub.InstanceMethod<&InputHub_GetSwipeUpEvent>("GetSwipeUpEvent");
    hub.InstanceMethod<&InputHub_GetPauseEvent>("GetPauseEvent");
    hub.InstanceMethod<&InputHub_SetHorizontalAxisEvent>("SetHorizontalAxisEvent");
    hub.InstanceMethod<&InputHub_SetVerticalAxisEvent>("SetVerticalAxisEvent");
    hub.InstanceMethod<&InputHub_SetPrimaryPressEvent>("SetPrimaryPressEvent");
    hub.InstanceMethod<&InputHub_SetPrimaryReleaseEvent>("SetPrimaryReleaseEvent");
    hub.InstanceMethod<&InputHub_SetSecondaryPressEvent>("SetSecondaryPressEvent");
    hub.InstanceMethod<&InputHub_SetSecondaryReleaseEvent>("SetSecondaryReleaseEvent");
    hub.InstanceMethod<&InputHub_SetTertiaryPressEvent>("SetTertiaryPressEvent");
    // Parameter 0 is the array; the hub itself is not counted.
    hub.InstanceMethod<&InputHub_SetItemEvents>("SetItemEvents").Param(0, eventArray);
    hub.InstanceMethod<&InputHub_SetSwipeLeftEvent>("SetSwipeLeftEvent");
    hub.InstanceMethod<&InputHub_SetSwipeRightEvent>("SetSwipeRightEvent");
    hub.InstanceMethod<&InputHub_SetSwipeUpEvent>("SetSwipeUpEvent");
    hub.InstanceMethod<&InputHub_SetPauseEvent>("SetPauseEvent");
}
