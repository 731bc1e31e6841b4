/*
 * Feeds scripted raw input to the input hub and records as text what a control scheme raises in
 * answer. Tests write keys, axes, touches and sensor values into one global world, and plain
 * functions installed as engine calls and services read it when scripts ask for input. In the
 * other direction, managed probe objects listen to the scheme's events and append names to the
 * attached recorder's list. The fixture swaps these functions in before a test and restores the
 * saved ones afterwards. A test changes the world first and then runs a frame, which steps the
 * scripts before ageing the input.
 */
#include "GameScripts/Play/Input/Tests/InputTestSupport.h"

#include <cstdio>
#include <iterator>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Play/GamePlayScripts.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/InputCalls.h"
#include "Runtime/Export/System/SystemInfoCalls.h"

namespace
{
    InputTestWorld g_InputTestWorld;
    // Borrowed from the recorder attached last, whose list must stay alive while events can be
    // raised. Null means raises are dropped.
    std::vector<std::string>* g_InputTestRecording = nullptr;

    // Indexed by a probe's tag, so the order must match the numbers used in Attach: 0 and 1 are
    // axes, 7 to 9 the items, 13 the pause event.
    const char* const kInputProbeNames[] = {"h",           "v",         "primary press", "primary release", "secondary press", "secondary release",
                                            "tertiary press", "item 1", "item 2",        "item 3",          "swipe left",      "swipe right",
                                            "swipe up",    "pause"};

    // One listener: records its event's name (and an axis value) into the recorder that attached it.
    class InputProbe : public managed::Object
    {
    public:
        int32_t tag;
    };
    void InputProbeOnAxis(InputProbe* self, float value)
    {
        // A probe can still be called after the fixture has cleared the recording, hence the
        // check.
        if (g_InputTestRecording != nullptr)
            g_InputTestRecording->push_back(InputAxisText(kInputProbeNames[self->tag], value));
    }
    void InputProbeOnEvent(InputProbe* self)
    {
        if (g_InputTestRecording != nullptr)
            g_InputTestRecording->push_back(kInputProbeNames[self->tag]);
    }
    void InputDeclareProbe(managed::Image* image)
    {
        // The listeners below look these methods up by name and parameter count, so a rename here
        // must be repeated there.
        auto probe = managed::DeclareClass<InputProbe>(image, "", "InputTestProbe", nullptr, managed::kClassPublic);
        probe.Field("tag", &InputProbe::tag);
        probe.InstanceMethod<&InputProbeOnAxis>("OnAxis");
        probe.InstanceMethod<&InputProbeOnEvent>("OnEvent");
    }

    InputProbe* InputNewProbe(int32_t tag)
    {
        auto* probe = static_cast<InputProbe*>(managed::ObjectNew(managed::ClassOf<InputProbe>()));
        probe->tag = tag;
        return probe;
    }

    void InputListenAxis(AxisEvent* event, int32_t tag)
    {
        managed::Class* single = managed::GetCoreClass("System", "Single");
        // The generic action is closed over Single so that the delegate's type fits OnAxis and its
        // one float.
        managed::Class* action = managed::ClassInflate(VeltoEngine::Events::VeltoAction1Definition(), &single, 1);
        managed::Method* method = managed::ClassGetMethodFromName(managed::ClassOf<InputProbe>(), "OnAxis", 1);
        VeltoEngine::Events::VeltoEvent1_AddListener(event, managed::DelegateNew(action, InputNewProbe(tag), method));
    }
    void InputListen(VeltoEngine::Events::VeltoEvent* event, int32_t tag)
    {
        managed::Method* method = managed::ClassGetMethodFromName(managed::ClassOf<InputProbe>(), "OnEvent", 0);
        VeltoEngine::Events::VeltoEvent_AddListener(event, managed::DelegateNew(VeltoEngine::Events::VeltoActionClass(), InputNewProbe(tag), method));
    }

    std::string InputCallText(managed::String* const* text)
    {
        // The argument is a pointer to a string reference, so both levels are checked; either
        // being null reads as an empty name.
        if (text == nullptr || *text == nullptr)
            return "";
        char* utf8 = managed::StringToUtf8(*text);
        // Copied before the runtime's buffer is freed on the next line.
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    bool InputKey(int32_t key) { return g_InputTestWorld.held.count(key) != 0; }
    bool InputKeyDown(int32_t key) { return g_InputTestWorld.down.count(key) != 0; }
    bool InputKeyUp(int32_t key) { return g_InputTestWorld.up.count(key) != 0; }
    float InputAxis(managed::String* const* name)
    {
        const std::string wanted = InputCallText(name);
        // The first entry with the name wins if a test adds it twice, and an axis that was not set
        // reads 0.
        for (const auto& [axis, value] : g_InputTestWorld.axes)
            if (axis == wanted)
                return value;
        return 0.0f;
    }
    void InputMouse(VeltoEngine::Vector3* position) { *position = VeltoEngine::Vector3{g_InputTestWorld.mouseX, g_InputTestWorld.mouseY, 0.0f}; }
    int32_t InputWidth() { return g_InputTestWorld.width; }
    int32_t InputHeight() { return g_InputTestWorld.height; }
    float InputDpi() { return g_InputTestWorld.dpi; }

    const char* const kInputTestCalls[] = {"VeltoEngine.Input::GetKeyInt",   "VeltoEngine.Input::GetKeyDownInt", "VeltoEngine.Input::GetKeyUpInt",
                                           "VeltoEngine.Input::GetAxis",     "VeltoEngine.Input::INTERNAL_get_mousePosition",
                                           "VeltoEngine.Screen::get_width", "VeltoEngine.Screen::get_height", "VeltoEngine.Screen::get_dpi"};
    // Paired with the names above by index. The cast drops the function types, so the compiler
    // checks neither the order nor the signatures, and the assertion below compares just the
    // lengths.
    const void* const kInputTestStandIns[] = {reinterpret_cast<const void*>(&InputKey),   reinterpret_cast<const void*>(&InputKeyDown),
                                              reinterpret_cast<const void*>(&InputKeyUp), reinterpret_cast<const void*>(&InputAxis),
                                              reinterpret_cast<const void*>(&InputMouse), reinterpret_cast<const void*>(&InputWidth),
                                              reinterpret_cast<const void*>(&InputHeight), reinterpret_cast<const void*>(&InputDpi)};
    static_assert(std::size(kInputTestCalls) == std::size(kInputTestStandIns));

    uint32_t InputTouchCount() { return uint32_t(g_InputTestWorld.touches.size()); }
    bool InputGetTouch(uint32_t index, ::Touch& out)
    {
        if (index >= g_InputTestWorld.touches.size())
            return false;
        out = g_InputTestWorld.touches[index];
        return true;
    }
    void InputAcceleration(float* xyz)
    {
        for (int i = 0; i < 3; ++i)
            xyz[i] = g_InputTestWorld.acceleration[i];
    }
    int32_t InputOrientation() { return g_InputTestWorld.orientation; }
    bool InputGyroscope() { return g_InputTestWorld.gyroscope; }
}

std::string InputAxisText(const char* axis, float value)
{
    char text[64];
    // %g keeps six significant digits and the sign of zero: 0.5 gives "h:0.5", while -0.0f gives
    // "h:-0" and differs from "h:0".
    std::snprintf(text, sizeof(text), "%s:%g", axis, double(value));
    return text;
}

void InputTestWorld::NextFrame()
{
    // Only the edges go; held keys stay until Release.
    down.clear();
    up.clear();
    std::vector<::Touch> kept;
    for (const ::Touch& touch : touches)
    {
        if (touch.phase == kTouchEnded || touch.phase == kTouchCanceled)
            continue;
        ::Touch next = touch;
        // Began lasts one frame, or the same finger would seem to come down again. A touch begun
        // in frame 1 is stationary from frame 2 until the test replaces it; a moved one keeps its
        // phase.
        if (next.phase == kTouchBegan)
            next.phase = kTouchStationary;
        kept.push_back(next);
    }
    touches = kept;
}

::Touch InputTestWorld::MakeTouch(int32_t finger, float x, float y, int32_t phase)
{
    ::Touch touch;
    touch.fingerId = finger;
    touch.positionX = touch.rawPositionX = x;
    touch.positionY = touch.rawPositionY = y;
    touch.phase = phase;
    return touch;
}

InputTestWorld& InputWorld() { return g_InputTestWorld; }

void InputEventRecorder::Attach(ControlScheme* scheme)
{
    // The target is shared by all probes, so attaching a second recorder also redirects the
    // listeners of the first.
    g_InputTestRecording = &names;
    InputListenAxis(ControlScheme_GetHorizontalAxisEvent(scheme), 0);
    InputListenAxis(ControlScheme_GetVerticalAxisEvent(scheme), 1);
    InputListen(ControlScheme_GetPrimaryPressEvent(scheme), 2);
    InputListen(ControlScheme_GetPrimaryReleaseEvent(scheme), 3);
    InputListen(ControlScheme_GetSecondaryPressEvent(scheme), 4);
    InputListen(ControlScheme_GetSecondaryReleaseEvent(scheme), 5);
    InputListen(ControlScheme_GetTertiaryPressEvent(scheme), 6);
    // Slots 0, 1 and 2 take tags 7, 8 and 9. A larger slot count would run into the swipe tags,
    // which start at 10.
    for (int32_t slot = 0; slot < GameInput::kItemSlotCount; ++slot)
        InputListen(ControlScheme_GetItemEvent(scheme, slot), 7 + slot);
    InputListen(ControlScheme_GetSwipeLeftEvent(scheme), 10);
    InputListen(ControlScheme_GetSwipeRightEvent(scheme), 11);
    InputListen(ControlScheme_GetSwipeUpEvent(scheme), 12);
    InputListen(ControlScheme_GetPauseEvent(scheme), 13);
}

PlayInputTest::PlayInputTest()
    : GameCoreTest({"VeltoEngine.TextRenderingModule.dll", "VeltoEngine.UIModule.dll", "VeltoEngine.IMGUIModule.dll", kUIToolkitImageName})
{
    RegisterUIToolkitImage();
    RegisterGamePlayScripts();
    // The test framework builds a new fixture for each test, but the probe's registration should
    // happen once per process.
    static bool s_ProbeDeclared = false;
    if (!s_ProbeDeclared)
    {
        s_ProbeDeclared = true;
        managed::RegisterImageContents("Assembly-CSharp.dll", &InputDeclareProbe);
    }
}

void PlayInputTest::SetUp()
{
    GameCoreTest::SetUp();
    g_InputTestWorld = InputTestWorld{};
    g_InputTestRecording = nullptr;
    // The engine's input and system-information calls, which read the services installed below.
    RegisterInputCalls();
    RegisterSystemInfoCalls();
    m_SavedCalls.assign(std::size(kInputTestCalls), nullptr);
    for (size_t i = 0; i < std::size(kInputTestCalls); ++i)
    {
        m_SavedCalls[i] = managed::LookupInternalCall(kInputTestCalls[i]);
        managed::AddInternalCall(kInputTestCalls[i], kInputTestStandIns[i]);
    }
    m_SavedInput = GetInputServices();
    // Starts from a copy of the installed services, so functions not replaced here keep working.
    InputServices input = m_SavedInput;
    input.getTouchCount = &InputTouchCount;
    input.getTouch = &InputGetTouch;
    InstallInputServices(input);
    m_SavedSystem = GetExportSystemServices();
    ExportSystemServices system = m_SavedSystem;
    system.getAcceleration = &InputAcceleration;
    system.getDeviceOrientation = &InputOrientation;
    system.isGyroAvailable = &InputGyroscope;
    InstallExportSystemServices(system);
    InputHub::InstanceSlot() = nullptr;
    DataStore::InstanceSlot() = nullptr;  // no data store: a new save's settings
    InstallGamePlayLayer();
}

void PlayInputTest::TearDown()
{
    // Cleared first, so that nothing raised during the teardown reaches a recorder that was local
    // to the test.
    g_InputTestRecording = nullptr;
    InputHub::InstanceSlot() = nullptr;
    DataStore::InstanceSlot() = nullptr;
    InstallInputServices(m_SavedInput);
    InstallExportSystemServices(m_SavedSystem);
    for (size_t i = 0; i < std::size(kInputTestCalls); ++i)
        if (m_SavedCalls[i] != nullptr)
            managed::AddInternalCall(kInputTestCalls[i], m_SavedCalls[i]);
    GameCoreTest::TearDown();
}

InputHub* PlayInputTest::AddHub() { return AddGame<InputHub>("InputHub"); }

void PlayInputTest::Frame(float delta)
{
    // The scripts must run before the edges are dropped: a key pressed before this call reads as
    // down during this step, and in the next one just as held.
    Step(delta);
    g_InputTestWorld.NextFrame();
}

