/*
 * Replaces a fixed table of engine calls with functions that read one global test world, so that a
 * test decides the frame count, input and screen size and can inspect the log. SetUp saves the
 * registered calls, installs the replacements and swaps the service that adds components; TearDown
 * runs the base fixture's teardown first and then puts the saved ones back. In between, a test
 * edits the world through InputWorld(), advances it with Step and drives controls with
 * SendPointer, which creates an event system when none is cached. The world and the call table are
 * shared by the whole process, so SetUp and TearDown must stay paired.
 */
#include "GameScripts/StandardAssets/Tests/StandardAssetsTestSupport.h"

#include <algorithm>
#include <iterator>

#include "GameScripts/StandardAssets/StandardAssets.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    InputTestWorld g_InputWorld;

    std::string InputTestText(managed::String* const* text)
    {
        if (text == nullptr || *text == nullptr)
            return "";
        char* utf8 = managed::StringToUtf8(*text);
        // Copied before the UTF-8 buffer is freed, because the result has to outlive that buffer.
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }
    float FindAxisValue(const std::vector<std::pair<std::string, float>>& axes, const std::string& name)
    {
        // The first match wins, so if a test lists a name twice the earlier value is read. Names
        // compare exactly, including case.
        for (const auto& [axisName, value] : axes)
            if (axisName == name)
                return value;
        return 0.0f;
    }
    bool HasName(const std::vector<std::string>& names, const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); }

    int32_t InputFrameCount() { return g_InputWorld.frame; }
    float InputDeltaTime() { return g_InputWorld.delta; }
    float InputAxis(managed::String* const* name) { return FindAxisValue(g_InputWorld.axes, InputTestText(name)); }
    float InputAxisRaw(managed::String* const* name) { return FindAxisValue(g_InputWorld.rawAxes, InputTestText(name)); }
    bool InputButton(managed::String* const* name) { return HasName(g_InputWorld.heldButtons, InputTestText(name)); }
    bool InputButtonDown(managed::String* const* name) { return HasName(g_InputWorld.downButtons, InputTestText(name)); }
    bool InputButtonUp(managed::String* const* name) { return HasName(g_InputWorld.upButtons, InputTestText(name)); }
    void InputMouse(VeltoEngine::Vector3* position) { *position = g_InputWorld.mouse; }
    void InputAcceleration(VeltoEngine::Vector3* value) { *value = g_InputWorld.acceleration; }
    int32_t InputTouchCount() { return int32_t(g_InputWorld.touches.size()); }
    // at() throws for an index past the list, and a negative index turns into a huge size_t, so it
    // throws as well instead of reading stray memory.
    void InputGetTouch(int32_t index, VeltoEngine::Touch* touch) { *touch = g_InputWorld.touches.at(size_t(index)); }
    int32_t InputScreenWidth() { return g_InputWorld.screenWidth; }
    int32_t InputScreenHeight() { return g_InputWorld.screenHeight; }
    // Type 0 with the text "abc" is stored as "0 abc", which lets a test match the type together
    // with the text. The object argument is dropped.
    void InputLog(int32_t type, managed::String* const* message, managed::Object*) { g_InputWorld.logged.push_back(std::to_string(type) + " " + InputTestText(message)); }

    // Entry i here is served by entry i of kInputStandIns; SetUp and TearDown walk both tables,
    // and m_Saved, with the same index.
    const char* const kInputCalls[] = {
        "VeltoEngine.Time::get_frameCount",
        "VeltoEngine.Time::get_deltaTime",
        "VeltoEngine.Input::GetAxis",
        "VeltoEngine.Input::GetAxisRaw",
        "VeltoEngine.Input::GetButton",
        "VeltoEngine.Input::GetButtonDown",
        "VeltoEngine.Input::GetButtonUp",
        "VeltoEngine.Input::INTERNAL_get_mousePosition",
        "VeltoEngine.Input::INTERNAL_get_acceleration",
        "VeltoEngine.Input::get_touchCount",
        "VeltoEngine.Input::INTERNAL_CALL_GetTouch",
        "VeltoEngine.Screen::get_width",
        "VeltoEngine.Screen::get_height",
        "VeltoEngine.DebugLogHandler::Internal_Log",
    };
    // The casts erase the signatures, so two swapped entries would still compile and then be
    // called with the wrong arguments. Add or move entries in both tables together.
    const void* const kInputStandIns[] = {
        reinterpret_cast<const void*>(&InputFrameCount),   reinterpret_cast<const void*>(&InputDeltaTime),
        reinterpret_cast<const void*>(&InputAxis),         reinterpret_cast<const void*>(&InputAxisRaw),
        reinterpret_cast<const void*>(&InputButton),       reinterpret_cast<const void*>(&InputButtonDown),
        reinterpret_cast<const void*>(&InputButtonUp),     reinterpret_cast<const void*>(&InputMouse),
        reinterpret_cast<const void*>(&InputAcceleration), reinterpret_cast<const void*>(&InputTouchCount),
        reinterpret_cast<const void*>(&InputGetTouch),     reinterpret_cast<const void*>(&InputScreenWidth),
        reinterpret_cast<const void*>(&InputScreenHeight),
        reinterpret_cast<const void*>(&InputLog),
    };
    // Catches an entry added to one table alone; it cannot notice a wrong order.
    static_assert(std::size(kInputCalls) == std::size(kInputStandIns));

    // AddComponent of a script class as the engine's rules do it: a woken script component.
    Component* InputTestAddComponent(GameObject& gameObject, const TypeRecord*, ScriptingClassPtr klass, core::string&)
    {
        if (klass == nullptr)
            return nullptr;
        ::MonoBehaviour* behaviour = CreateObjectOfType<::MonoBehaviour>();
        // The order matters: the component joins its object, then receives its script class, and
        // is woken last, so that waking finds both in place.
        gameObject.AddComponentInternal(behaviour);
        behaviour->SetScriptClass(klass);
        behaviour->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return behaviour;
    }

    class StandardAssetsTestEnvironment : public ScriptComponentTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            // The base step comes first in both overrides, so what is added here extends the base
            // environment.
            ScriptComponentTestEnvironment::BeforeEngineClasses();
            ProvideCameraClassImplementation();  // the cameras the view tools change
        }
        void AfterEngineClasses() override
        {
            ScriptComponentTestEnvironment::AfterEngineClasses();
            RegisterExportInternalCalls();
            RegisterManagedSystemCalls();    // the animation curves
            RegisterRandomMathCurveCalls();  // rotations from Euler angles
        }
    };
}

VELTO_TEST_ENVIRONMENT(StandardAssetsTestEnvironment);

InputTestWorld& InputWorld() { return g_InputWorld; }

StandardAssetsTest::StandardAssetsTest()
    : ScriptComponentTest({"VeltoEngine.TextRenderingModule.dll", "VeltoEngine.UIModule.dll", "VeltoEngine.IMGUIModule.dll", kUIToolkitImageName})
{
    // GoogleTest builds a new fixture object for every test, so this can run many times in one
    // process.
    RegisterStandardAssetsScripts();
}

void StandardAssetsTest::SetUp()
{
    ScriptComponentTest::SetUp();
    g_InputWorld = InputTestWorld{};
    // One slot per table entry, cleared here; TearDown restores the entries that are not null.
    m_Saved.assign(std::size(kInputCalls), nullptr);
    for (size_t i = 0; i < std::size(kInputCalls); ++i)
    {
        m_Saved[i] = managed::LookupInternalCall(kInputCalls[i]);
        managed::AddInternalCall(kInputCalls[i], kInputStandIns[i]);
    }
    m_SavedServices = GetMonoServices();
    // Works on a copy with one entry changed, so the other services stay as the base fixture left
    // them.
    MonoServices services = m_SavedServices;
    services.addComponentWithRequirements = &InputTestAddComponent;
    InstallMonoServices(services);
    // Tests count on a fresh manager here: several of them use the hardware backend without
    // selecting it.
    VirtualInputManager_ResetForTests();
    m_EventSystem = nullptr;
}

void StandardAssetsTest::TearDown()
{
    VirtualInputManager_ResetForTests();
    m_EventSystem = nullptr;
    ScriptComponentTest::TearDown();
    InstallMonoServices(m_SavedServices);
    for (size_t i = 0; i < std::size(kInputCalls); ++i)
        if (m_Saved[i] != nullptr)
            managed::AddInternalCall(kInputCalls[i], m_Saved[i]);
    g_InputWorld = InputTestWorld{};
}

void StandardAssetsTest::Step(float delta)
{
    // Count and delta change before RunFrame, so the scripts run in this frame see the new values.
    // From the default count of 1, the first Step runs them in frame 2.
    ++g_InputWorld.frame;
    g_InputWorld.delta = delta;
    RunFrame(delta);
}

GameObject* StandardAssetsTest::NativeObjectOf(VeltoEngine::Component* component)
{
    // m_CachedPtr leads from the managed object to its native one. The cast is unchecked and
    // nothing tests for null, so the component must still be alive.
    return static_cast<GameObject*>(VeltoEngine::Component_get_gameObject(component)->m_CachedPtr);
}

::MonoBehaviour* StandardAssetsTest::NativeOf(VeltoEngine::MonoBehaviour* behaviour) { return static_cast<::MonoBehaviour*>(behaviour->m_CachedPtr); }

VeltoEngine::UI::EventSystem* StandardAssetsTest::SceneEventSystem()
{
    // Created on demand so that a test can also have a scene without an event system. SetUp and
    // TearDown clear the pointer, so a later round does not reuse an object from the old scene.
    if (m_EventSystem == nullptr)
        m_EventSystem = Add<VeltoEngine::UI::EventSystem>(managed::ClassOf<VeltoEngine::UI::EventSystem>(), NewGameObject("EventSystem"));
    return m_EventSystem;
}

void StandardAssetsTest::SendPointer(VeltoEngine::Component* target, VeltoEngine::UI::EventTriggerType kind, VeltoEngine::Vector2 position, int32_t pointerId)
{
    // New event data for every call, so no state carries over from one event to the next.
    VeltoEngine::UI::PointerEventData* data = VeltoEngine::UI::PointerEventData_New(SceneEventSystem());
    data->position = position;
    data->pointerId = pointerId;
    EXPECT_TRUE(VeltoEngine::UI::ExecuteEvents_Execute(VeltoEngine::Component_get_gameObject(target), data, kind));
}

int StandardAssetsTest::CountLogged(const std::string& part) const
{
    // Counts matching lines, not occurrences within a line. The part may span the type prefix, and
    // an empty part matches every line.
    return int(std::count_if(g_InputWorld.logged.begin(), g_InputWorld.logged.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

managed::String* StandardAssetsTest::Name(const char* text) { return managed::StringNew(text); }
std::string StandardAssetsTest::Text(managed::String* text) { return InputTestText(&text); }
