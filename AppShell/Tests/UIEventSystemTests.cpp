// The toolkit's event machinery in the player started as main starts it (headless, on the sample
// without its second scene): event records, event execution and the event trigger, the event system,
// the base and pointer input modules, the raycasters over the player's physics, and the standalone
// and touch modules driven through an input-source double on a settable unscaled time. The tests call
// the event system and the modules directly between frames. The engine starts once per process, so
// this runs in a process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/InputModules.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Testing/Harness/SteadyAllocation.h"

namespace ve = VeltoEngine;
namespace ui = VeltoEngine::UI;
using ui::EventTriggerType;

namespace
{
    // Nothing in the tests assigns this pointer. The environment registered right after it is
    // handed the pointer, and SetUp stops a test that finds it still null.
    WiredPlayer* s_UIEventSystemPlayer = nullptr;
    ::testing::Environment* const s_UIEventSystemEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, s_UIEventSystemPlayer));

    // What the helper scripts received, as "<object>:<event>", and the engine's log lines.
    std::vector<std::string> g_Events;
    // Two line formats share this list: "<type> <text>" from RecordEventLog and "exception
    // <message>" from RecordException. Tests can therefore tell the kind from the start of a line,
    // where a leading 0 is an error.
    std::vector<std::string> g_EventLogged;
    // The engine's own internal-call entries. SetUp looks them up before it installs the doubles
    // and TearDown puts them back, so the shared player runs on its real functions outside the
    // tests.
    const void* g_EventEngineLog = nullptr;
    const void* g_EngineLogException = nullptr;
    const void* g_EngineUnscaledTime = nullptr;
    // The clock the modules see while the double is installed. It moves only when a test assigns
    // it, so repeat delays and click windows depend on written numbers and not on how fast the
    // test runs.
    float g_UnscaledTime = 0.0f;

    // The UTF-8 buffer belongs to the caller and has to go back through FreeText. The copy into
    // result must come first, because the buffer is gone after that call.
    std::string Text(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string result = utf8;
        managed::FreeText(utf8);
        return result;
    }
    // The text arrives as a pointer to a string reference, hence the extra dereference, while
    // RecordException gets its object directly. Both signatures have to match the internal calls
    // they replace, since AddInternalCall takes an untyped address and the compiler cannot check
    // them.
    void RecordEventLog(int32_t type, managed::String* const* text, managed::Object*) { g_EventLogged.push_back(std::to_string(type) + " " + Text(*text)); }
    void RecordException(managed::Object* exception, managed::Object*)
    {
        g_EventLogged.push_back("exception " + Text(managed::ExceptionGetMessage(exception)));
    }
    float UnscaledTime() { return g_UnscaledTime; }
    // Used by the locked-cursor test alone, which sets it to 1 for one update and back to 0. SetUp
    // does not install LockState, so that test has to save and restore the engine's entry itself.
    int32_t g_LockState = 0;
    int32_t LockState() { return g_LockState; }

    // Indexed by the numeric value of EventTriggerType, so the order here must follow that
    // enumeration: 2 is "down", 4 is "click", 14 is "move". The integer lists in
    // DeclareEventTestScripts use the same numbers. A name out of place would make correct
    // dispatch look wrong in every comparison with g_Events.
    const char* const kEventNames[ui::kEventKindCount] = {"enter", "exit", "down", "up", "click", "initdrag", "begindrag", "drag", "enddrag",
                                                         "drop", "scroll", "updateselected", "select", "deselect", "move", "submit", "cancel"};

    // The receiver scripts: one C++ type, one class per set of receiver interfaces.
    class Recorder : public ve::MonoBehaviour
    {
    public:
        // Raises an exception after the event has been recorded, so a handler that throws still
        // shows up in g_Events.
        bool m_Throw;
        // Marks the record as used on each event received. The navigation test relies on this to
        // hold back submit and move.
        bool m_UseRecord;
        // When set, a Select event makes the handler select this object from inside the running
        // selection. That is how the re-entry guard is reached.
        ve::GameObject* m_SelectWhenSelected;
    };
    // K is fixed at compile time, so each event kind gets its own function and the handler knows
    // its kind without asking the record. The record may be null: it is read only when m_UseRecord
    // is set and it is non-null, or when m_SelectWhenSelected is set on a Select event, where the
    // event system must be there.
    template <int K>
    void Receive(Recorder* self, ui::BaseEventData* data)
    {
        g_Events.push_back(Text(ve::Object_get_name(ve::Component_get_gameObject(self))) + ":" + kEventNames[K]);
        if (self->m_UseRecord && data != nullptr)
            ui::AbstractEventData_Use(data);
        if (K == int(EventTriggerType::Select) && self->m_SelectWhenSelected != nullptr)
            ui::EventSystem_SetSelectedGameObject(data->m_EventSystem, self->m_SelectWhenSelected);
        // This has to stay the last step. Raising leaves the function, so anything placed after it
        // would be skipped for a throwing handler.
        if (self->m_Throw)
            managed::RaiseException(managed::ExceptionNew(managed::GetCoreClass("System", "Exception"), "handler failed"));
    }

    // The raycaster double: its targets as hits, nearest first by list order, distances 1, 2, ...
    class TestRaycaster : public ui::BaseRaycaster
    {
    public:
        // Null until a test assigns a list, and TestRaycast then reports no hits. MakeRig assigns
        // an empty list, which Aim refills.
        managed::ListObject* m_Targets;  // List<GameObject>
        ve::Camera* m_Camera;
        int32_t m_SortOrder;
        int32_t m_RenderOrder;
    };
    // Appends one hit per target and leaves earlier entries in place, as several raycasters can
    // share one result list. With targets {A, B} and an empty list, A gets distance 1 and index 0,
    // and B gets distance 2 and index 1.
    void TestRaycast(TestRaycaster* self, ui::PointerEventData* data, managed::Object* results)
    {
        if (self->m_Targets == nullptr)
            return;
        auto* list = static_cast<managed::ListObject*>(results);
        for (int32_t i = 0; i < self->m_Targets->m_Size; ++i)
        {
            ui::RaycastResult hit{};
            hit.m_GameObject = self->m_Targets->m_Items->Elements<ve::GameObject*>()[i];
            // The hit must name its raycaster, because the comparer takes camera and priorities
            // from the module and the hit's text is empty once the module is destroyed.
            hit.module = self;
            hit.distance = float(i + 1);
            // Taken from the result list and not from i, so numbering goes on across raycasters.
            // If two hits are already in the list, the first one added here gets index 2.
            hit.index = float(list->m_Size);
            hit.screenPosition = data->position;
            managed::ListAddRaw(list, &hit);
        }
    }
    ve::Camera* TestRaycasterCamera(TestRaycaster* self) { return self->m_Camera; }
    int32_t TestSortOrder(TestRaycaster* self) { return self->m_SortOrder; }
    int32_t TestRenderOrder(TestRaycaster* self) { return self->m_RenderOrder; }

    // The input-source double.
    class TestInput : public ui::BaseInput
    {
    public:
        bool mousePresent;
        bool touchSupported;
        ve::Vector2 mousePosition;
        ve::Vector2 scroll;
        // down and up are one-frame flags that the fixture's Update clears, while held stays until
        // the test changes it. A press is down plus held in one frame, a drag is held alone, and a
        // release is up with held cleared by the test.
        bool down[3], up[3], held[3];
        int32_t touchCount;
        // InputTouch indexes this array without a range check, so a test must keep touchCount at 4
        // or below.
        ve::Touch touches[4];
        // Axis values persist from one update to the next, unlike the button flags below them. A
        // held direction therefore stays held until the test writes another value.
        float horizontal, vertical;
        bool horizontalDown, verticalDown, submitDown, cancelDown;
    };
    bool InputMousePresent(TestInput* self) { return self->mousePresent; }
    bool InputTouchSupported(TestInput* self) { return self->touchSupported; }
    ve::Vector2 InputMousePosition(TestInput* self) { return self->mousePosition; }
    ve::Vector2 InputScroll(TestInput* self) { return self->scroll; }
    // Buttons outside 0 to 2 read as not pressed, so the array is never indexed out of range.
    // InputUp and InputHeld follow the same rule.
    bool InputDown(TestInput* self, int32_t button) { return button >= 0 && button < 3 && self->down[button]; }
    bool InputUp(TestInput* self, int32_t button) { return button >= 0 && button < 3 && self->up[button]; }
    bool InputHeld(TestInput* self, int32_t button) { return button >= 0 && button < 3 && self->held[button]; }
    int32_t InputTouchCount(TestInput* self) { return self->touchCount; }
    ve::Touch InputTouch(TestInput* self, int32_t index) { return self->touches[index]; }
    // Axes are matched by name. Any name other than the two handled here reads 0, which means no
    // movement.
    float InputAxis(TestInput* self, managed::String* name)
    {
        const std::string axis = Text(name);
        return axis == "Horizontal" ? self->horizontal : axis == "Vertical" ? self->vertical : 0.0f;
    }
    bool InputButtonDown(TestInput* self, managed::String* name)
    {
        const std::string button = Text(name);
        return button == "Horizontal" ? self->horizontalDown
               : button == "Vertical" ? self->verticalDown
               : button == "Submit"   ? self->submitDown
               : button == "Cancel"   ? self->cancelDown
                                      : false;
    }

    // A UI behaviour that records three of its hooks.
    class HookRecorder : public ui::UIBehaviour
    {
    };
    // The hooks log a fixed text without an object name, unlike Receive, so a test using them
    // should have a single HookRecorder if it wants to know who was called.
    void HookCanvasGroup(HookRecorder*) { g_Events.push_back("hook:canvasgroup"); }
    void HookCanvasHierarchy(HookRecorder*) { g_Events.push_back("hook:canvashierarchy"); }
    void HookDimensions(HookRecorder*) { g_Events.push_back("hook:dimensions"); }

    // Filled by DeclareEventTestScripts, like the class handles below. A non-null value here also
    // serves as the sign that the declarations have run: SetUpTestSuite returns early on it and
    // SetUp asserts it.
    managed::Class* g_AllReceiver = nullptr;  // every kind
    managed::Class* g_ClickOnly = nullptr;
    managed::Class* g_DownOnly = nullptr;
    managed::Class* g_PressReceiver = nullptr;  // down, up, click
    managed::Class* g_DragReceiver = nullptr;  // initialize, begin, drag, end
    managed::Class* g_DropOnly = nullptr;
    managed::Class* g_SelectReceiver = nullptr;  // select, deselect, update-selected, move, submit, cancel
    managed::Class* g_HoverReceiver = nullptr;   // enter, exit
    managed::Class* g_TestRaycaster = nullptr;
    managed::Class* g_TestInput = nullptr;
    managed::Class* g_DerivedInput = nullptr;
    managed::Class* g_HookRecorder = nullptr;

    // Adds one handler interface and its method to a class under construction. The method name is
    // read from the interface's own operation, so the two cannot drift apart, and the parameter
    // must be the exact record type of that kind.
    template <int K>
    void AddReceiver(managed::ClassBuilder<void>& builder)
    {
        managed::Class* records[] = {managed::ClassOf<ui::PointerEventData>(), managed::ClassOf<ui::AxisEventData>(), managed::ClassOf<ui::BaseEventData>()};
        // Kinds 0 to 10 (enter to scroll) take a pointer record, 14 (move) takes an axis record,
        // and the rest take the base record. So K = 2 gives PointerEventData, K = 14 gives
        // AxisEventData and K = 12 gives BaseEventData.
        managed::Class* record = K <= int(EventTriggerType::Scroll) ? records[0] : K == int(EventTriggerType::Move) ? records[1] : records[2];
        builder.Implements(ui::HandlerInterface(EventTriggerType(K)));
        const char* operation = managed::MethodGetName(ui::HandlerOperation(EventTriggerType(K)));
        // Receive takes a BaseEventData whatever the kind, while the method is declared with the
        // more specific record chosen above. One C++ function template can therefore stand behind
        // all the handler signatures.
        builder.RawMethod(operation, managed::kMethodPublic | managed::kMethodVirtual,
                          &managed::detail::InstanceThunk<&Receive<K>>::Call, {managed::TypeRef{record}}, managed::TypeRef{managed::GetCoreClass("System", "Void")});
    }
    // Builds one receiver class by running AddReceiver for each number in the sequence. The
    // derived classes add methods but no fields, so the C++ type Recorder describes objects of all
    // of them.
    template <int... K>
    managed::Class* ReceiverClass(managed::Image* image, managed::Class* base, const char* name, std::integer_sequence<int, K...>)
    {
        auto builder = managed::DeclareDerivedClass(image, "UIEventTests", name, base);
        (AddReceiver<K>(builder), ...);
        return builder.Get();
    }

    // Order matters here: Recorder and its fields are declared first because the receiver classes
    // derive from it. The base classes come from the toolkit image, which has to be registered
    // before this runs.
    void DeclareEventTestScripts(managed::Image* image)
    {
        using namespace managed;
        auto recorder = DeclareClass<Recorder>(image, "UIEventTests", "Recorder", ClassOf<ve::MonoBehaviour>());
        recorder.Field("m_Throw", &Recorder::m_Throw, kFieldPrivate | kFieldNotSerialized);
        recorder.Field("m_UseRecord", &Recorder::m_UseRecord, kFieldPrivate | kFieldNotSerialized);
        recorder.Field("m_SelectWhenSelected", &Recorder::m_SelectWhenSelected, kFieldPrivate | kFieldNotSerialized);
        // The full sequence from 0 to kEventKindCount - 1 gives a class that handles every kind.
        // The lists that follow pick kinds by their enumeration value, for example 5, 6, 7, 8 for
        // the four drag events.
        g_AllReceiver = ReceiverClass(image, recorder.Get(), "AllReceiver", std::make_integer_sequence<int, ui::kEventKindCount>{});
        g_ClickOnly = ReceiverClass(image, recorder.Get(), "ClickOnly", std::integer_sequence<int, 4>{});
        g_DownOnly = ReceiverClass(image, recorder.Get(), "DownOnly", std::integer_sequence<int, 2>{});
        g_PressReceiver = ReceiverClass(image, recorder.Get(), "PressReceiver", std::integer_sequence<int, 2, 3, 4>{});
        g_DragReceiver = ReceiverClass(image, recorder.Get(), "DragReceiver", std::integer_sequence<int, 5, 6, 7, 8>{});
        g_DropOnly = ReceiverClass(image, recorder.Get(), "DropOnly", std::integer_sequence<int, 9>{});
        g_SelectReceiver = ReceiverClass(image, recorder.Get(), "SelectReceiver", std::integer_sequence<int, 11, 12, 13, 14, 15, 16>{});
        g_HoverReceiver = ReceiverClass(image, recorder.Get(), "HoverReceiver", std::integer_sequence<int, 0, 1>{});

        auto raycaster = DeclareClass<TestRaycaster>(image, "UIEventTests", "TestRaycaster", ClassOf<ui::BaseRaycaster>());
        g_TestRaycaster = raycaster.Get();
        // The C++ member is a plain ListObject that says nothing about its elements, so the
        // managed type List<GameObject> is given explicitly. m_Camera carries its type in C++ and
        // needs no such help.
        raycaster.FieldOf("m_Targets", &TestRaycaster::m_Targets, TypeRef{ui::GameObjectListClass()}, kFieldPrivate | kFieldNotSerialized);
        raycaster.Field("m_Camera", &TestRaycaster::m_Camera, kFieldPrivate | kFieldNotSerialized);
        // TestRaycast takes its results as a plain Object, so parameter 1 is given its real list
        // type here. Parameters count from 0 without the receiver, which makes the event record
        // number 0.
        raycaster.InstanceMethod<&TestRaycast>("Raycast", kMethodPublic | kMethodVirtual).Param(1, ui::RaycastResultListClass());
        raycaster.InstanceMethod<&TestRaycasterCamera>("get_eventCamera", kMethodPublic | kMethodVirtual);
        raycaster.InstanceMethod<&TestSortOrder>("get_sortOrderPriority", kMethodPublic | kMethodVirtual);
        raycaster.InstanceMethod<&TestRenderOrder>("get_renderOrderPriority", kMethodPublic | kMethodVirtual);

        auto input = DeclareClass<TestInput>(image, "UIEventTests", "TestInput", ClassOf<ui::BaseInput>());
        g_TestInput = input.Get();
        // These methods stand in for the virtual methods of BaseInput by name, so each string has
        // to match exactly, with the get_ prefix for properties. The C++ function names play no
        // part in the matching.
        input.InstanceMethod<&InputMousePresent>("get_mousePresent", kMethodPublic | kMethodVirtual);
        input.InstanceMethod<&InputTouchSupported>("get_touchSupported", kMethodPublic | kMethodVirtual);
        input.InstanceMethod<&InputMousePosition>("get_mousePosition", kMethodPublic | kMethodVirtual);
        input.InstanceMethod<&InputScroll>("get_mouseScrollDelta", kMethodPublic | kMethodVirtual);
        input.InstanceMethod<&InputDown>("GetMouseButtonDown", kMethodPublic | kMethodVirtual);
        input.InstanceMethod<&InputUp>("GetMouseButtonUp", kMethodPublic | kMethodVirtual);
        input.InstanceMethod<&InputHeld>("GetMouseButton", kMethodPublic | kMethodVirtual);
        input.InstanceMethod<&InputTouchCount>("get_touchCount", kMethodPublic | kMethodVirtual);
        input.InstanceMethod<&InputTouch>("GetTouch", kMethodPublic | kMethodVirtual);
        input.InstanceMethod<&InputAxis>("GetAxisRaw", kMethodPublic | kMethodVirtual);
        input.InstanceMethod<&InputButtonDown>("GetButtonDown", kMethodPublic | kMethodVirtual);
        // Adds nothing to BaseInput. Its one use is to be a different class, so a test can show
        // that the default input lookup does not settle for a derived type.
        g_DerivedInput = DeclareDerivedClass(image, "UIEventTests", "DerivedInput", ClassOf<ui::BaseInput>()).Get();

        auto hooks = DeclareClass<HookRecorder>(image, "UIEventTests", "HookRecorder", ClassOf<ui::UIBehaviour>());
        g_HookRecorder = hooks.Get();
        hooks.InstanceMethod<&HookCanvasGroup>("OnCanvasGroupChanged", kMethodPublic | kMethodVirtual);
        hooks.InstanceMethod<&HookCanvasHierarchy>("OnCanvasHierarchyChanged", kMethodPublic | kMethodVirtual);
        hooks.InstanceMethod<&HookDimensions>("OnRectTransformDimensionsChange", kMethodPublic | kMethodVirtual);
    }

    ve::Vector2 V2(float x, float y) { return ve::Vector2{x, y}; }

    class UIEventSystemTest : public ::testing::Test
    {
    protected:
        // The framework can run this again in the same process when tests are repeated, but the
        // image is to be registered once, hence the early return. The toolkit image goes first
        // because the test scripts derive from its classes.
        static void SetUpTestSuite()
        {
            if (g_AllReceiver != nullptr)
                return;
            RegisterUIToolkitImage();
            managed::RegisterImageContents("UIEventTests.dll", &DeclareEventTestScripts);
        }
        void SetUp() override
        {
            ASSERT_NE(nullptr, s_UIEventSystemPlayer);
            ASSERT_NE(nullptr, g_AllReceiver);
            // All three lookups must come before the first AddInternalCall. In the other order the
            // doubles would be saved as the engine's entries and TearDown would reinstall them.
            g_EventEngineLog = managed::LookupInternalCall("VeltoEngine.DebugLogHandler::Internal_Log");
            g_EngineLogException = managed::LookupInternalCall("VeltoEngine.DebugLogHandler::Internal_LogException");
            g_EngineUnscaledTime = managed::LookupInternalCall("VeltoEngine.Time::get_unscaledTime");
            managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&RecordEventLog));
            managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_LogException", reinterpret_cast<const void*>(&RecordException));
            managed::AddInternalCall("VeltoEngine.Time::get_unscaledTime", reinterpret_cast<const void*>(&UnscaledTime));
            // Each test starts at 100 seconds whatever the previous one left, so times such as
            // 100.29 in the tests read as offsets from this value.
            g_UnscaledTime = 100.0f;
            g_Events.clear();
            g_EventLogged.clear();
        }
        // Objects go before the internal calls are restored, so anything logged or timed during
        // destruction still meets the doubles.
        void TearDown() override
        {
            // Runs in reverse creation order, so later objects go before earlier ones. The check
            // skips objects that are already gone, either because the test destroyed them or
            // because they went with a parent.
            for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
                if (ve::Object_op_Implicit(*it))
                    ve::Object_DestroyImmediate(*it);
            m_Made.clear();
            managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", g_EventEngineLog);
            managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_LogException", g_EngineLogException);
            managed::AddInternalCall("VeltoEngine.Time::get_unscaledTime", g_EngineUnscaledTime);
        }

        // Puts the object on the cleanup list before anything else is done with it. Tests should
        // create their objects through here, because the engine and its scene are shared by the
        // whole process.
        ve::GameObject* Make(const char* name, ve::GameObject* parent = nullptr)
        {
            ve::GameObject* go = ve::GameObject_New(managed::StringNew(name));
            m_Made.push_back(go);
            if (parent != nullptr)
                ve::Transform_SetParent(ve::GameObject_get_transform(go), ve::GameObject_get_transform(parent));
            return go;
        }
        // The cast to T is not checked, so the caller has to pass a class whose C++ type is T or
        // derives from it. EXPECT is used because ASSERT cannot appear in a function that returns
        // a value. After a failure the result is null.
        template <class T = ve::Component>
        T* Add(ve::GameObject* go, managed::Class* klass)
        {
            auto* component = static_cast<T*>(ve::GameObject_AddComponent(go, managed::ClassGetSystemType(klass)));
            EXPECT_NE(nullptr, component) << managed::ClassGetName(klass);
            return component;
        }
        // An event system with a standalone module reading the input double, and a raycaster double.
        struct Rig
        {
            ui::EventSystem* system;
            ui::StandaloneInputModule* module;
            TestInput* input;
            TestRaycaster* raycaster;
        };
        // Builds three objects: one with the event system and its module, one with the input
        // double and one with the raycaster double. No update runs here, so the module is not
        // current yet, and most tests call Activate next.
        Rig MakeRig(const char* name = "EventSystem")
        {
            ve::GameObject* go = Make(name);
            Rig rig{};
            rig.system = Add<ui::EventSystem>(go, managed::ClassOf<ui::EventSystem>());
            rig.module = Add<ui::StandaloneInputModule>(go, managed::ClassOf<ui::StandaloneInputModule>());
            rig.input = Add<TestInput>(Make("Input"), g_TestInput);
            // The double reports no mouse unless told otherwise, as its members start at zero.
            // Both this and the override have to be in place before the first update, when the
            // event system looks for a module it can use.
            rig.input->mousePresent = true;
            rig.module->m_InputOverride = rig.input;
            rig.raycaster = Add<TestRaycaster>(Make("Raycaster"), g_TestRaycaster);
            // A new empty list means the pointer is over nothing until Aim is called.
            rig.raycaster->m_Targets = static_cast<managed::ListObject*>(managed::ObjectNew(ui::GameObjectListClass()));
            return rig;
        }
        // Replaces the whole target set and keeps the list object itself. The order given is
        // nearest first, because TestRaycast turns positions into distances. An empty list takes
        // the pointer off everything.
        void Aim(Rig& rig, std::initializer_list<ve::GameObject*> targets)
        {
            managed::ListClearRaw(rig.raycaster->m_Targets);
            for (ve::GameObject* target : targets)
                managed::ListAddRaw(rig.raycaster->m_Targets, &target);
        }
        // One update of the event system, the input double's one-frame flags cleared after.
        void Update(Rig& rig)
        {
            // Clearing comes after the update so the module sees the flags exactly once. Mouse
            // position, held buttons, axes and touches are left alone. After a press, the next
            // Update therefore sees the button held but not newly pressed.
            ui::EventSystem_Update(rig.system);
            for (int b = 0; b < 3; ++b)
                rig.input->down[b] = rig.input->up[b] = false;
            rig.input->horizontalDown = rig.input->verticalDown = rig.input->submitDown = rig.input->cancelDown = false;
        }
        // Makes the module current (its first update) and clears what that sent.
        void Activate(Rig& rig)
        {
            // The frame in which a module becomes current processes no input. Without this extra
            // update, the first press or hover of a test would be lost in that frame.
            Update(rig);
            ASSERT_EQ(static_cast<ui::BaseInputModule*>(rig.module), ui::EventSystem_get_currentInputModule(rig.system));
            g_Events.clear();
        }

        // Every object made by Make, in creation order. Objects that a test destroys stay listed
        // and are skipped by TearDown.
        std::vector<ve::Object*> m_Made;
    };

    using Events = std::vector<std::string>;
}

// ---- Records ----

TEST_F(UIEventSystemTest, APointerRecordStartsEmptyAndKeepsItsPreviousPress)
{
    ui::PointerEventData* record = ui::PointerEventData_New(nullptr);
    EXPECT_EQ(-1, record->pointerId);
    EXPECT_TRUE(record->useDragThreshold);
    EXPECT_EQ(ui::InputButton::Left, record->button);
    ASSERT_NE(nullptr, record->hovered);
    EXPECT_EQ(0, record->hovered->m_Size);
    for (ve::Vector2 v : {record->position, record->delta, record->pressPosition, record->scrollDelta})
        EXPECT_TRUE(v.x == 0 && v.y == 0);
    EXPECT_FALSE(ui::PointerEventData_IsPointerMoving(record));
    // This value is far below any usual tolerance, so a comparison against a small epsilon would
    // wrongly call the pointer still.
    record->delta = V2(0, 1e-20f);
    EXPECT_TRUE(ui::PointerEventData_IsPointerMoving(record)) << "any non-zero delta moves";

    ve::GameObject* a = Make("A");
    ui::PointerEventData_set_pointerPress(record, a);
    // Read back after the first press and compared after the second. Pressing A again must not
    // shift A into lastPress. The change to null further down does shift it, so lastPress becomes
    // A while the current press is null.
    ve::GameObject* before = record->lastPress;
    ui::PointerEventData_set_pointerPress(record, a);
    EXPECT_EQ(before, record->lastPress) << "the same press leaves the last press alone";
    ui::PointerEventData_set_pointerPress(record, nullptr);
    EXPECT_EQ(a, record->lastPress);
    EXPECT_EQ(nullptr, ui::PointerEventData_get_pointerPress(record));
}

// Compares a zero-initialised hit with one passed through Clear. They differ in the world normal,
// (0, 0, 0) against (0, 1, 0), and both are invalid because neither has an object or a module.
TEST_F(UIEventSystemTest, AClearedHitHasAnUpNormalAndNeitherFormIsValid)
{
    ui::RaycastResult plain{};
    ui::RaycastResult cleared{};
    ui::RaycastResult_Clear(&cleared);
    EXPECT_EQ(0.0f, plain.worldNormal.y);
    EXPECT_EQ(1.0f, cleared.worldNormal.y);
    EXPECT_EQ(0.0f, cleared.worldNormal.x);
    EXPECT_FALSE(ui::RaycastResult_get_isValid(&plain));
    EXPECT_FALSE(ui::RaycastResult_get_isValid(&cleared));

    // A hit whose module was destroyed has no text; a live one has.
    ve::GameObject* hitObject = Make("Hit");
    auto* module = Add<TestRaycaster>(Make("Module"), g_TestRaycaster);
    ui::RaycastResult hit{};
    hit.m_GameObject = hitObject;
    hit.module = module;
    EXPECT_NE("", Text(ui::RaycastResult_ToString(&hit)));
    // Destroys the raycaster component alone. The hit object stays alive, so the empty text that
    // follows is caused by the module.
    ve::Object_DestroyImmediate(module);
    EXPECT_EQ("", Text(ui::RaycastResult_ToString(&hit)));
}

TEST_F(UIEventSystemTest, EngineMessagesReachAUIBehaviourAndIsDestroyedFollowsTheNativeObject)
{
    ve::GameObject* go = Make("Hooks");
    auto* hooks = Add<ui::UIBehaviour>(go, g_HookRecorder);
    ::GameObject* native = static_cast<::GameObject*>(go->m_CachedPtr);
    // The messages are sent to the native object, the way the engine sends them, and have to find
    // the managed hooks on the component. g_Events keeps the sending order.
    native->SendEngineMessage(kOnCanvasGroupChangedMessage);
    native->SendEngineMessage(kOnCanvasHierarchyChangedMessage);
    native->SendEngineMessage(kOnRectTransformDimensionsChangeMessage);
    EXPECT_EQ((Events{"hook:canvasgroup", "hook:canvashierarchy", "hook:dimensions"}), g_Events);
    EXPECT_TRUE(ui::UIBehaviour_IsActive(hooks));
    EXPECT_FALSE(ui::UIBehaviour_IsDestroyed(hooks));
    // Destroying removes the native side, while the managed object can still be passed to
    // UIBehaviour_IsDestroyed. IsActive is checked before this point, while the component is
    // alive.
    ve::Object_DestroyImmediate(hooks);
    EXPECT_TRUE(ui::UIBehaviour_IsDestroyed(hooks));
}

// ---- Execution ----

TEST_F(UIEventSystemTest, ExecuteRunsEveryActiveHandlerAndLogsOneThatThrows)
{
    ve::GameObject* go = Make("Target");
    auto* first = Add<Recorder>(go, g_ClickOnly);
    Add<Recorder>(go, g_ClickOnly);
    // The throwing handler is the first of two on the same object. Two recorded clicks and one
    // logged exception show that the failure is caught per handler and does not stop the next one,
    // and Execute still reports the event as handled.
    first->m_Throw = true;
    ui::PointerEventData* record = ui::PointerEventData_New(nullptr);
    EXPECT_TRUE(ui::ExecuteEvents_Execute(go, record, EventTriggerType::PointerClick));
    EXPECT_EQ((Events{"Target:click", "Target:click"}), g_Events);
    ASSERT_EQ(1u, g_EventLogged.size());
    EXPECT_EQ("exception handler failed", g_EventLogged[0]);

    // A disabled handler and an inactive object are skipped.
    g_Events.clear();
    ve::GameObject* quiet = Make("Quiet");
    // Here the component is disabled on an active object, while the next case has an enabled
    // component on an inactive object. Either one is enough to make Execute return false.
    ve::Behaviour_set_enabled(Add<Recorder>(quiet, g_ClickOnly), false);
    EXPECT_FALSE(ui::ExecuteEvents_Execute(quiet, record, EventTriggerType::PointerClick));
    ve::GameObject* inactive = Make("Inactive");
    Add<Recorder>(inactive, g_ClickOnly);
    ve::GameObject_SetActive(inactive, false);
    EXPECT_FALSE(ui::ExecuteEvents_Execute(inactive, record, EventTriggerType::PointerClick));
    EXPECT_FALSE(ui::ExecuteEvents_CanHandleEvent(inactive, EventTriggerType::PointerClick));
    EXPECT_TRUE(g_Events.empty());
}

// The child has no handler, while its parent and grandparent both take pointer down. Execution
// climbs from the child, stops at Parent and returns Parent. Grandparent hears nothing, although
// the event chain of the same child does include it.
TEST_F(UIEventSystemTest, TheHierarchyWalkStopsAtTheFirstHandlerAndTheChainRunsToTheTop)
{
    ve::GameObject* grandparent = Make("Grandparent");
    ve::GameObject* parent = Make("Parent", grandparent);
    ve::GameObject* child = Make("Child", parent);
    Add<Recorder>(grandparent, g_DownOnly);
    Add<Recorder>(parent, g_DownOnly);
    ui::PointerEventData* record = ui::PointerEventData_New(nullptr);
    EXPECT_EQ(parent, ui::ExecuteEvents_ExecuteHierarchy(child, record, EventTriggerType::PointerDown));
    EXPECT_EQ((Events{"Parent:down"}), g_Events);
    EXPECT_EQ(parent, ui::ExecuteEvents_GetEventHandler(child, EventTriggerType::PointerDown));
    EXPECT_EQ(nullptr, ui::ExecuteEvents_GetEventHandler(child, EventTriggerType::PointerClick));
    EXPECT_EQ(nullptr, ui::ExecuteEvents_GetEventHandler(nullptr, EventTriggerType::PointerDown));

    auto* chain = static_cast<managed::ListObject*>(managed::ObjectNew(ui::TransformListClass()));
    ui::ExecuteEvents_GetEventChain(child, chain);
    EXPECT_EQ(3, chain->m_Size);
    // The same list is reused on purpose. Its size goes from 3 to 0 to 1, which shows that each
    // call empties the list first, even for a null object.
    ui::ExecuteEvents_GetEventChain(nullptr, chain);
    EXPECT_EQ(0, chain->m_Size);
    ui::ExecuteEvents_GetEventChain(grandparent, chain);
    EXPECT_EQ(1, chain->m_Size);
}

// The event functions are invoked directly through their delegates, so the record check can be
// seen apart from ExecuteEvents_Execute. The handler accepts every kind, so a missing interface
// cannot be what refuses the event.
TEST_F(UIEventSystemTest, PointerFunctionsRefuseABaseRecordAndBaseFunctionsTakeIt)
{
    ve::GameObject* go = Make("Target");
    auto* handler = Add<Recorder>(go, g_AllReceiver);
    ui::BaseEventData* base = ui::BaseEventData_New(nullptr);
    void* args[] = {handler, base};
    managed::Object* exception = nullptr;
    (void)managed::DelegateInvoke(ui::EventFunction(EventTriggerType::PointerClick), args, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("ArgumentException", managed::ClassGetName(managed::ObjectGetClass(exception)));
    const std::string message = Text(managed::ExceptionGetMessage(exception));
    // The message has to name both types, the one received and the one expected. No event is
    // recorded, so the check happens before the handler is called.
    EXPECT_NE(std::string::npos, message.find("VeltoEngine.UI.BaseEventData")) << message;
    EXPECT_NE(std::string::npos, message.find("VeltoEngine.UI.PointerEventData")) << message;
    EXPECT_TRUE(g_Events.empty());
    (void)managed::DelegateInvoke(ui::EventFunction(EventTriggerType::Submit), args, &exception);
    EXPECT_EQ(nullptr, exception);
    // A null record passes on as null.
    void* none[] = {handler, nullptr};
    (void)managed::DelegateInvoke(ui::EventFunction(EventTriggerType::PointerClick), none, &exception);
    // The exception slot still held the first failure when Submit was invoked, so the null found
    // afterwards shows that a successful invocation resets it.
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ((Events{"Target:submit", "Target:click"}), g_Events);
}

TEST_F(UIEventSystemTest, GetEventListChecksItsListAndAppendsAfterWhatItHolds)
{
    ve::GameObject* go = Make("Target");
    Add<Recorder>(go, g_ClickOnly);
    managed::Class* click = ui::HandlerInterface(EventTriggerType::PointerClick);
    // A managed exception reaches C++ as managed::Raised, which carries the managed object. The
    // cast to ArgumentException gives access to the parameter name, and ADD_FAILURE covers the
    // case where nothing is raised.
    try
    {
        ui::ExecuteEvents_GetEventList(click, go, nullptr);
        ADD_FAILURE() << "a null list is refused";
    }
    catch (const managed::Raised& raised)
    {
        auto* argument = static_cast<managed::ArgumentException*>(raised.GetException());
        EXPECT_EQ("results", Text(argument->m_ParamName));
    }
    managed::Class* handlerBase = ui::EventSystemHandlerInterface();
    // The list type is built at run time by closing List`1 over the handler base interface.
    // Handlers of any kind fit into it, which is what allows a pointer-down handler to sit next to
    // click handlers.
    auto* list = static_cast<managed::ListObject*>(managed::ObjectNew(managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &handlerBase, 1)));
    // This entry belongs to another object and does not handle clicks. It stays at position 0 and
    // the click handler follows it, giving 2 entries, so the call neither clears nor filters what
    // the list held.
    managed::Object* held = Add<Recorder>(Make("Held"), g_DownOnly);
    managed::ListAddRaw(list, &held);
    ui::ExecuteEvents_GetEventList(click, go, list);
    ASSERT_EQ(2, list->m_Size);
    EXPECT_EQ(held, list->m_Items->Elements<managed::Object*>()[0]);
}

TEST_F(UIEventSystemTest, TenThousandClicksAllocateNoManagedMemory)
{
    ve::GameObject* go = Make("Target");
    Add<Recorder>(go, g_DownOnly);
    ui::PointerEventData* record = ui::PointerEventData_New(nullptr);
    ve::GameObject* clickTarget = Make("Clicked");
    // A handler that records nothing: the trigger with no entries.
    Add<ui::EventTrigger>(clickTarget, managed::ClassOf<ui::EventTrigger>());
    // First calls may allocate while pools and caches fill, so they run outside the measured part.
    // The record is also made beforehand and reused, otherwise its own allocation would be
    // counted.
    for (int i = 0; i < 10; ++i)
        (void)ui::ExecuteEvents_Execute(clickTarget, record, EventTriggerType::PointerClick);  // warm the pools and caches
    // Managed bytes are what is measured here, not C++ heap use. A Recorder would not do as the
    // target, because it reads the object's name as a managed string on every event.
    EXPECT_EQ(0u, FewestBytesAllocated(managed::GCGetAllocatedBytes, [&] {
                  for (int i = 0; i < 10000; ++i)
                      (void)ui::ExecuteEvents_Execute(clickTarget, record, EventTriggerType::PointerClick);
              }));
}

TEST_F(UIEventSystemTest, TheTriggerRunsItsEntriesOfTheKindInOrder)
{
    ui::EventTriggerEntry* fresh = ui::EventTriggerEntry_New();
    // A new entry defaults to the click kind and has a usable callback with no calls in it. Tests
    // can therefore add listeners without creating the event first.
    EXPECT_EQ(EventTriggerType::PointerClick, fresh->eventID);
    ASSERT_NE(nullptr, fresh->callback);
    EXPECT_EQ(0, ve::Events::VeltoEventBase_PrepareCalls(fresh->callback)->m_Size);

    ve::GameObject* go = Make("Trigger");
    auto* trigger = Add<ui::EventTrigger>(go, managed::ClassOf<ui::EventTrigger>());
    auto* listener = Add<Recorder>(Make("Listener"), g_AllReceiver);
    // The getter hands out the trigger's own list, and a second call returns the same object.
    // Entries appended to it below are therefore the ones the trigger runs.
    managed::ListObject* entries = ui::EventTrigger_get_triggers(trigger);
    ASSERT_NE(nullptr, entries);
    EXPECT_EQ(entries, ui::EventTrigger_get_triggers(trigger));
    // Two entries under down (2) calling the listener's submit and cancel operations, one under up
    // (3), and one under down without a callback.
    managed::Class* baseRecord = managed::ClassOf<ui::BaseEventData>();
    managed::Class* action = managed::ClassInflate(ve::Events::VeltoAction1Definition(), &baseRecord, 1);
    // Each entry calls a differently named operation of the listener, so the recorded word
    // identifies the entry that ran and not the kind of event sent. "Listener:submit" appears
    // although the event is a pointer down.
    auto entryFor = [&](EventTriggerType id, const char* operation) {
        ui::EventTriggerEntry* entry = ui::EventTriggerEntry_New();
        entry->eventID = id;
        if (operation == nullptr)
            entry->callback = nullptr;
        else
            ve::Events::VeltoEvent1_AddListener(entry->callback, managed::DelegateNew(action, listener, managed::ClassGetMethodFromName(g_AllReceiver, operation, 1)));
        managed::ListAddRaw(entries, &entry);
    };
    // A pointer down runs the first entry, passes over the second because it has no callback,
    // leaves out the third because it is for up, and runs the fourth. This gives submit and then
    // cancel, in list order.
    entryFor(EventTriggerType::PointerDown, "OnSubmit");
    entryFor(EventTriggerType::PointerDown, nullptr);
    entryFor(EventTriggerType::PointerUp, "OnDeselect");
    entryFor(EventTriggerType::PointerDown, "OnCancel");
    ui::PointerEventData* record = ui::PointerEventData_New(nullptr);
    EXPECT_TRUE(ui::ExecuteEvents_Execute(go, record, EventTriggerType::PointerDown));
    EXPECT_EQ((Events{"Listener:submit", "Listener:cancel"}), g_Events);
    g_Events.clear();
    EXPECT_TRUE(ui::ExecuteEvents_Execute(go, record, EventTriggerType::PointerUp));
    EXPECT_EQ((Events{"Listener:deselect"}), g_Events);
}

// ---- Event system ----

TEST_F(UIEventSystemTest, OnlyTheCurrentSystemUpdatesAndCurrentCanBeSwapped)
{
    // The system created first becomes the current one and stays so when a second appears.
    // Updating a system that is not current does nothing, not even picking its module.
    Rig first = MakeRig("First");
    Rig second = MakeRig("Second");
    EXPECT_EQ(first.system, ui::EventSystem_get_current());
    ui::EventSystem_Update(second.system);
    EXPECT_EQ(nullptr, ui::EventSystem_get_currentInputModule(second.system)) << "not current: no module taken";
    ui::EventSystem_Update(first.system);
    EXPECT_NE(nullptr, ui::EventSystem_get_currentInputModule(first.system));
    ui::EventSystem_set_current(second.system);
    EXPECT_EQ(second.system, ui::EventSystem_get_current());
    ui::EventSystem_Update(second.system);
    EXPECT_NE(nullptr, ui::EventSystem_get_currentInputModule(second.system));
}

// The selection is changed directly, without any update, so g_Events holds just what
// SetSelectedGameObject sends. All three objects have select handlers, so an event that went to
// the wrong one would show.
TEST_F(UIEventSystemTest, SelectionSendsOnlyOnAChangeAndRefusesReentry)
{
    Rig rig = MakeRig();
    ve::GameObject* a = Make("A");
    ve::GameObject* b = Make("B");
    ve::GameObject* c = Make("C");
    Add<Recorder>(a, g_SelectReceiver);
    auto* selecting = Add<Recorder>(b, g_SelectReceiver);
    Add<Recorder>(c, g_SelectReceiver);
    ui::EventSystem_SetSelectedGameObject(rig.system, a);
    ui::EventSystem_SetSelectedGameObject(rig.system, a);
    EXPECT_EQ((Events{"A:select"}), g_Events) << "selecting the selection sends nothing";
    // B's select handler selects C: the guard's error, and the selection stays on B.
    selecting->m_SelectWhenSelected = c;
    g_Events.clear();
    // A is deselected first, then B is told it is selected. From inside that handler B asks for C,
    // which is refused with a logged error. C receives nothing and B stays selected.
    ui::EventSystem_SetSelectedGameObject(rig.system, b);
    EXPECT_EQ((Events{"A:deselect", "B:select"}), g_Events);
    EXPECT_EQ(b, ui::EventSystem_get_currentSelectedGameObject(rig.system));
    ASSERT_EQ(1u, g_EventLogged.size());
    EXPECT_NE(std::string::npos, g_EventLogged[0].find("C")) << g_EventLogged[0];
    EXPECT_EQ('0', g_EventLogged[0][0]) << "an error";
    // The guard has to be lowered again when the outer call ends, or every later selection would
    // be refused.
    EXPECT_FALSE(ui::EventSystem_get_alreadySelecting(rig.system));
}

// The target is in the pointer's path before the first update, so the lack of an enter event there
// can be explained only by the module change. The same setup delivers the enter one update later.
TEST_F(UIEventSystemTest, TheFrameInWhichAModuleBecomesCurrentIsNotProcessed)
{
    Rig rig = MakeRig();
    ve::GameObject* target = Make("Target");
    Add<Recorder>(target, g_HoverReceiver);
    Aim(rig, {target});
    // The module does not want activation (nothing moved or pressed) but is supported: taken anyway.
    EXPECT_FALSE(ui::BaseInputModule_ShouldActivateModule(rig.module));
    Update(rig);
    EXPECT_EQ(static_cast<ui::BaseInputModule*>(rig.module), ui::EventSystem_get_currentInputModule(rig.system));
    EXPECT_TRUE(g_Events.empty()) << "no processing in the frame of the change";
    // Pointer id -1 is the left mouse button's record, the one the mouse hover is tracked on.
    EXPECT_FALSE(ui::EventSystem_IsPointerOverGameObject(rig.system, -1)) << "no refresh yet";
    Update(rig);
    EXPECT_EQ((Events{"Target:enter"}), g_Events);
    EXPECT_TRUE(ui::EventSystem_IsPointerOverGameObject(rig.system, -1));
}

// Every case gives the result that must win a worse value in a later rule, such as distance 100
// against 1. It can pass only if the rule under test decides before the later ones are looked at.
TEST_F(UIEventSystemTest, TheComparerOrdersByCameraPrioritiesLayersOrdersDepthsDistanceAndIndex)
{
    ve::GameObject* nearCameraObject = Make("Near camera");
    ve::GameObject* farCameraObject = Make("Far camera");
    auto* low = Add<ve::Camera>(nearCameraObject, managed::ClassOf<ve::Camera>());
    auto* high = Add<ve::Camera>(farCameraObject, managed::ClassOf<ve::Camera>());
    // Depth is set on the native cameras, 1 for low and 5 for high. The first case gives b the
    // high camera, so b's hit at distance 100 sorts before a's hit at distance 1.
    static_cast<::Camera*>(low->m_CachedPtr)->SetDepth(1);
    static_cast<::Camera*>(high->m_CachedPtr)->SetDepth(5);
    auto* a = Add<TestRaycaster>(Make("A"), g_TestRaycaster);
    auto* b = Add<TestRaycaster>(Make("B"), g_TestRaycaster);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        ui::RaycastResult first, second;  // first must sort before second
        // Runs just before its case and changes a and b in place. State carries over, so each
        // setup also undoes what the one before left: the second case clears the cameras and the
        // third resets the sort orders. The cases must keep this order.
        void (*setUp)(TestRaycaster*, TestRaycaster*, ve::Camera*, ve::Camera*);
    };
    auto result = [](TestRaycaster* module, float distance, int32_t depth = 0, int32_t order = 0, float index = 0) {
        ui::RaycastResult r{};
        r.module = module;
        r.distance = distance;
        r.depth = depth;
        r.sortingOrder = order;
        r.index = index;
        return r;
    };
    // From the sorting-order case on, both hits use module a, so camera and priorities are equal
    // and need no setup. The decision then falls to the values stored in the hits themselves.
    const Case cases[] = {
        {"a higher camera depth wins over distance", result(b, 100), result(a, 1),
         [](TestRaycaster* x, TestRaycaster* y, ve::Camera* l, ve::Camera* h) { x->m_Camera = l; y->m_Camera = h; }},
        {"then the sort-order priority", result(b, 100), result(a, 1),
         [](TestRaycaster* x, TestRaycaster* y, ve::Camera*, ve::Camera*) { x->m_Camera = y->m_Camera = nullptr; x->m_SortOrder = 0; y->m_SortOrder = 1; }},
        {"then the render-order priority", result(b, 100), result(a, 1),
         [](TestRaycaster* x, TestRaycaster* y, ve::Camera*, ve::Camera*) { x->m_SortOrder = y->m_SortOrder = 0; x->m_RenderOrder = 0; y->m_RenderOrder = 3; }},
        {"then the sorting order", result(a, 100, 0, 2), result(a, 1, 0, 1), [](TestRaycaster*, TestRaycaster*, ve::Camera*, ve::Camera*) {}},
        {"then the depth", result(a, 100, 7), result(a, 1, 6), [](TestRaycaster*, TestRaycaster*, ve::Camera*, ve::Camera*) {}},
        {"then the smaller distance", result(a, 1), result(a, 2), [](TestRaycaster*, TestRaycaster*, ve::Camera*, ve::Camera*) {}},
        {"a NaN distance first", result(a, nan), result(a, 0), [](TestRaycaster*, TestRaycaster*, ve::Camera*, ve::Camera*) {}},
        {"then the index", result(a, 1, 0, 0, 0), result(a, 1, 0, 0, 1), [](TestRaycaster*, TestRaycaster*, ve::Camera*, ve::Camera*) {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.setUp(a, b, low, high);
        EXPECT_LT(ui::EventSystem_RaycastComparer(c.first, c.second), 0);
        // Checks the swapped arguments as well, because a sort needs opposite signs for the two
        // orders. A comparer that returned -1 for everything would pass the first check alone.
        EXPECT_GT(ui::EventSystem_RaycastComparer(c.second, c.first), 0);
    }
    b->m_RenderOrder = 0;
    // Two NaN distances have to compare as equal, although NaN == NaN is false in C++. Together
    // with the NaN case above this gives NaN a fixed place before all numbers, so sorting stays
    // consistent.
    EXPECT_EQ(0, ui::EventSystem_RaycastComparer(result(a, nan), result(a, nan)));
}

// A leftover hit is put in the list first, so a size of 0 shows that RaycastAll empties the list
// even when no raycaster adds to it. No update runs, so the system has no module and the pointer
// query answers false.
TEST_F(UIEventSystemTest, RaycastAllWithoutRaycastersIsEmptyAndPointerQueriesNeedAModule)
{
    ve::GameObject* go = Make("EventSystem");
    auto* system = Add<ui::EventSystem>(go, managed::ClassOf<ui::EventSystem>());
    auto* results = static_cast<managed::ListObject*>(managed::ObjectNew(ui::RaycastResultListClass()));
    ui::RaycastResult stale{};
    managed::ListAddRaw(results, &stale);
    ui::EventSystem_RaycastAll(system, ui::PointerEventData_New(system), results);
    EXPECT_EQ(0, results->m_Size);
    EXPECT_FALSE(ui::EventSystem_IsPointerOverGameObject(system, -1));
    EXPECT_EQ(10, ui::EventSystem_get_pixelDragThreshold(system));
    EXPECT_TRUE(ui::EventSystem_get_sendNavigationEvents(system));
}

// ---- Base module ----

TEST_F(UIEventSystemTest, MoveDirectionsFollowTheDeadZoneAndTheLargerAxis)
{
    struct Case
    {
        float x, y, deadZone;
        ui::MoveDirection expected;
    };
    // (0.5, 0.5) has length 0.71, outside the 0.6 zone, and a tie between the axes goes to the
    // vertical one, so it is Up. (0.3, 0.3) has length 0.42 and gives None. With a dead zone of 0
    // even (0, 0) is not inside it, and as y is not above 0 the answer is Down.
    const Case cases[] = {
        {0.5f, 0.5f, 0.6f, ui::MoveDirection::Up}, {0.3f, 0.3f, 0.6f, ui::MoveDirection::None}, {-1, 0, 0.6f, ui::MoveDirection::Left},
        {0, -1, 0.6f, ui::MoveDirection::Down},     {0, 0, 0, ui::MoveDirection::Down},          {1, 0.5f, 0.6f, ui::MoveDirection::Right},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ui::BaseInputModule_DetermineMoveDirection(c.x, c.y, c.deadZone)) << c.x << ", " << c.y << " dead zone " << c.deadZone;
    // The call without a dead zone uses the default, which must be larger than 0.42 to give None
    // here.
    EXPECT_EQ(ui::MoveDirection::None, ui::BaseInputModule_DetermineMoveDirection(0.3f, 0.3f));
}

TEST_F(UIEventSystemTest, TheDefaultInputIsAPlainBaseInputNeverADerivedOne)
{
    ve::GameObject* go = Make("EventSystem");
    Add(go, managed::ClassOf<ui::EventSystem>());
    auto* module = Add<ui::StandaloneInputModule>(go, managed::ClassOf<ui::StandaloneInputModule>());
    // Added to the module's own object before the input is first asked for, so a search that
    // accepted derived types would find it. The exact class check and the repeated call show that
    // a plain BaseInput is used and then kept.
    auto* derived = Add<ui::BaseInput>(go, g_DerivedInput);
    ui::BaseInput* input = ui::BaseInputModule_get_input(module);
    ASSERT_NE(nullptr, input);
    EXPECT_NE(derived, input);
    EXPECT_EQ(managed::ClassOf<ui::BaseInput>(), managed::ObjectGetClass(input));
    EXPECT_EQ(input, ui::BaseInputModule_get_input(module));
}

// One record is passed through three calls and remembers in its hovered list what has been
// entered. The results depend on that memory, so the calls cannot be reordered.
TEST_F(UIEventSystemTest, HoverSendsExitAndEnterOnlyBelowTheCommonRoot)
{
    ve::GameObject* root = Make("Root");
    ve::GameObject* parent = Make("Parent", root);
    ve::GameObject* child = Make("Child", parent);
    ve::GameObject* sibling = Make("Sibling", parent);
    for (ve::GameObject* go : {root, parent, child, sibling})
        Add<Recorder>(go, g_HoverReceiver);
    Rig rig = MakeRig();
    ui::PointerEventData* record = ui::PointerEventData_New(rig.system);
    ui::BaseInputModule_HandlePointerExitAndEnter(rig.module, record, child);
    EXPECT_EQ((Events{"Child:enter", "Parent:enter", "Root:enter"}), g_Events) << "the first hover enters every ancestor";
    g_Events.clear();
    // Child and Sibling share Parent, so the walk stops there and neither Parent nor Root gets an
    // exit or a second enter.
    ui::BaseInputModule_HandlePointerExitAndEnter(rig.module, record, sibling);
    EXPECT_EQ((Events{"Child:exit", "Sibling:enter"}), g_Events);
    g_Events.clear();
    // After the first call the list is Child, Parent, Root. Child left it in the second call and
    // Sibling was appended, which leaves Parent, Root, Sibling. Leaving everything sends exits in
    // that order and empties the list.
    ui::BaseInputModule_HandlePointerExitAndEnter(rig.module, record, nullptr);
    EXPECT_EQ((Events{"Parent:exit", "Root:exit", "Sibling:exit"}), g_Events) << "in entry order";
    EXPECT_EQ(0, record->hovered->m_Size);
}

// ---- Raycasters ----

TEST_F(UIEventSystemTest, RaycastersRegisterOnceAndReportTheLowestPriorities)
{
    auto* raycaster = Add<TestRaycaster>(Make("Raycaster"), g_TestRaycaster);
    managed::ListObject* registry = ui::RaycasterManager_GetRaycasters();
    // The count already includes the raycaster, which registers when it is added, so the explicit
    // second registration must not change it.
    const int32_t count = registry->m_Size;
    ui::RaycasterManager_AddRaycaster(raycaster);
    EXPECT_EQ(count, registry->m_Size);
    auto* physics = Add<ui::PhysicsRaycaster>(Make("Physics"), managed::ClassOf<ui::PhysicsRaycaster>());
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), ui::BaseRaycaster_get_sortOrderPriority(physics));
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), ui::BaseRaycaster_get_renderOrderPriority(physics));
    ve::Object_DestroyImmediate(raycaster);
    // The total is the same number for a new reason: one more for the physics raycaster and one
    // less for the destroyed double.
    EXPECT_EQ(count, registry->m_Size) << "the physics raycaster came, the destroyed one went";
}

TEST_F(UIEventSystemTest, APhysicsRaycasterWithoutACameraReportsAllLayersAndTheFarDepth)
{
    // The scene's main camera stands in while the object has none: disabled here.
    ve::Camera* main = ve::Camera_get_main();
    ASSERT_NE(nullptr, main);
    ve::Behaviour_set_enabled(main, false);
    auto* physics = Add<ui::PhysicsRaycaster>(Make("Physics"), managed::ClassOf<ui::PhysicsRaycaster>());
    // -1 has all 32 bits set and so stands for every layer. The depth expected next, 16777215, is
    // 0xFFFFFF, the largest 24-bit value.
    EXPECT_EQ(-1, ui::PhysicsRaycaster_get_finalEventMask(physics));
    EXPECT_EQ(16777215, ui::PhysicsRaycaster_get_depth(physics));
    // The player is shared by all tests, so its main camera has to be switched on again or later
    // tests would run without one.
    ve::Behaviour_set_enabled(main, true);
}

// Both boxes lie straight ahead of a camera at z = -5. The far box is created and given its
// collider first, so creation order alone cannot produce the expected nearest-first result.
TEST_F(UIEventSystemTest, APhysicsRaycasterCastsFromItsCameraNearestFirst)
{
    ve::GameObject* eye = Make("Eye");
    ve::Transform_set_position(ve::GameObject_get_transform(eye), ve::Vector3{200, 0, -5});
    auto* camera = Add<ve::Camera>(eye, managed::ClassOf<ve::Camera>());
    auto* physics = Add<ui::PhysicsRaycaster>(eye, managed::ClassOf<ui::PhysicsRaycaster>());
    ASSERT_EQ(camera, ui::BaseRaycaster_get_eventCamera(physics));
    managed::Class* boxClass = managed::ClassFromName(managed::ImageFromName("VeltoEngine.PhysicsModule.dll"), "VeltoEngine", "BoxCollider");
    ASSERT_NE(nullptr, boxClass);
    ve::GameObject* farBox = Make("Far box");
    ve::GameObject* nearBox = Make("Near box");
    ve::Transform_set_position(ve::GameObject_get_transform(farBox), ve::Vector3{200, 0, 3});
    ve::Transform_set_position(ve::GameObject_get_transform(nearBox), ve::Vector3{200, 0, 0});
    Add(farBox, boxClass);
    Add(nearBox, boxClass);
    s_UIEventSystemPlayer->Controller().DisplayLink()->Fire();  // the colliders enter the physics scene

    const ve::Rect pixels = ve::Camera_get_pixelRect(camera);
    ui::PointerEventData* record = ui::PointerEventData_New(nullptr);
    record->position = V2(pixels.x + pixels.width / 2, pixels.y + pixels.height / 2);
    auto* results = static_cast<managed::ListObject*>(managed::ObjectNew(ui::RaycastResultListClass()));
    ui::BaseRaycaster_Raycast(physics, record, results);
    ASSERT_EQ(2, results->m_Size);
    const ui::RaycastResult* hits = results->m_Items->Elements<ui::RaycastResult>();
    EXPECT_EQ(nearBox, hits[0].m_GameObject);
    EXPECT_EQ(farBox, hits[1].m_GameObject);
    // Measured from the ray's start on the near plane.
    const float nearPlane = ve::Camera_get_nearClipPlane(camera);
    // The near box is centred at z = 0 and its front face is at -0.5, which is 4.5 from the camera
    // at -5. The far box's face is at 2.5, so 7.5 away. The ray starts on the near plane, so that
    // distance is subtracted from both.
    EXPECT_NEAR(4.5f - nearPlane, hits[0].distance, 1e-3f);
    EXPECT_NEAR(7.5f - nearPlane, hits[1].distance, 1e-3f);
    EXPECT_NEAR(-0.5f, hits[0].worldPosition.z, 1e-3f);
    EXPECT_NEAR(-1.0f, hits[0].worldNormal.z, 1e-3f);
    EXPECT_EQ(0.0f, hits[0].index);
    EXPECT_EQ(1.0f, hits[1].index);

    // Outside the camera's rect: nothing. A maximum above 0 asks for the buffer query, which the
    // method cache does not have: nothing either.
    managed::ListClearRaw(results);
    // Ten pixels past the right edge of the camera's rect. The list was cleared just before, so a
    // size of 0 means this cast added nothing.
    record->position = V2(pixels.x + pixels.width + 10, pixels.y);
    ui::BaseRaycaster_Raycast(physics, record, results);
    EXPECT_EQ(0, results->m_Size);
    physics->m_MaxRayIntersections = 4;
    record->position = V2(pixels.x + pixels.width / 2, pixels.y + pixels.height / 2);
    ui::BaseRaycaster_Raycast(physics, record, results);
    EXPECT_EQ(0, results->m_Size);

    // A camera looking along +X (a rotation whose forward has a z of exactly 0): the ray through the
    // centre runs parallel to the XY plane and gets an infinite distance.
    ve::Ray ray;
    float distance = 0;
    ve::Camera_set_orthographic(camera, true);
    // The forward axis of this rotation has z = 1 - 2(0.25 + 0.25) = 0 and x = 2(0.25 + 0.25) = 1.
    // All these values are exact in binary, so z is a true 0 and not a tiny remainder that would
    // give a large finite distance. The orthographic setting makes the ray follow the forward
    // axis.
    ve::Transform_set_rotation(ve::GameObject_get_transform(eye), ve::Quaternion{0.5f, 0.5f, 0.5f, 0.5f});
    ASSERT_TRUE(ui::PhysicsRaycaster_ComputeRayAndDistance(physics, record, ray, distance));
    EXPECT_TRUE(std::isinf(distance)) << distance << " along " << ray.direction.z;
}

// ---- Pointer module ----

TEST_F(UIEventSystemTest, TouchRecordsStartPressedAndACancelledTouchCastsNothing)
{
    Rig rig = MakeRig();
    ve::GameObject* target = Make("Target");
    Aim(rig, {target});
    ve::Touch touch{};
    touch.m_FingerId = 3;
    touch.m_Phase = 1;  // moved: still a press for a record not seen before
    touch.m_Position = V2(40, 50);
    bool pressed = false, released = false;
    ui::PointerEventData* record = ui::PointerInputModule_GetTouchPointerEventData(rig.module, touch, pressed, released);
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(released);
    // A record seen for the first time starts at the touch's own position. Otherwise the first
    // delta would be a jump from (0, 0) to (40, 50).
    EXPECT_EQ(0.0f, record->delta.x);
    EXPECT_EQ(target, record->pointerCurrentRaycast.m_GameObject);
    // Phase 4 is a cancelled touch, which counts as a release. The record is found again by finger
    // id and still holds x = 40, so moving to 45 gives a delta of 5. The target is still in the
    // raycaster's list, so the empty hit means that no cast was made.
    touch.m_Phase = 4;
    touch.m_Position = V2(45, 50);
    record = ui::PointerInputModule_GetTouchPointerEventData(rig.module, touch, pressed, released);
    EXPECT_FALSE(pressed);
    EXPECT_TRUE(released);
    EXPECT_EQ(5.0f, record->delta.x);
    EXPECT_EQ(nullptr, record->pointerCurrentRaycast.m_GameObject) << "an empty hit, without a raycast";
}

// A press is made with the cursor free, so a drag is waiting when the lock begins. The button
// stays held and the pointer moves 70 pixels, far over the threshold of 10, so the lock is all
// that prevents the drag.
TEST_F(UIEventSystemTest, ALockedCursorGivesNoPositionNoHoverAndNoDrag)
{
    Rig rig = MakeRig();
    ve::GameObject* target = Make("Target");
    Add<Recorder>(target, g_HoverReceiver);
    Add<Recorder>(target, g_DragReceiver);
    Aim(rig, {target});
    Activate(rig);
    rig.input->mousePosition = V2(10, 10);
    rig.input->down[0] = rig.input->held[0] = true;
    Update(rig);
    g_Events.clear();
    const void* engineLockState = managed::LookupInternalCall("VeltoEngine.Cursor::get_lockState");
    managed::AddInternalCall("VeltoEngine.Cursor::get_lockState", reinterpret_cast<const void*>(&LockState));
    g_LockState = 1;
    rig.input->mousePosition = V2(80, 10);
    Update(rig);
    // The lock state and the engine's entry are restored before any check. ASSERT_NE can leave the
    // test early, and TearDown does not restore this call.
    g_LockState = 0;
    managed::AddInternalCall("VeltoEngine.Cursor::get_lockState", engineLockState);
    ui::PointerEventData* left = ui::PointerInputModule_GetLastPointerEventData(rig.module, -1);
    ASSERT_NE(nullptr, left);
    EXPECT_EQ(-1.0f, left->position.x);
    EXPECT_EQ(-1.0f, left->position.y);
    EXPECT_EQ((Events{"Target:exit"}), g_Events) << "the hover goes, no drag starts";
}

// The module's functions are called directly and not through Update, so the input flags stay set
// until the test clears them. Down and up together mean a press and release within one frame.
TEST_F(UIEventSystemTest, MouseStatesAndTheDragThreshold)
{
    Rig rig = MakeRig();
    rig.input->down[1] = rig.input->up[1] = true;
    rig.input->down[2] = true;
    rig.input->up[0] = true;
    EXPECT_EQ(ui::FramePressState::PressedAndReleased, ui::PointerInputModule_StateForMouseButton(rig.module, 1));
    EXPECT_EQ(ui::FramePressState::Pressed, ui::PointerInputModule_StateForMouseButton(rig.module, 2));
    EXPECT_EQ(ui::FramePressState::Released, ui::PointerInputModule_StateForMouseButton(rig.module, 0));
    rig.input->up[0] = false;
    EXPECT_EQ(ui::FramePressState::NotChanged, ui::PointerInputModule_StateForMouseButton(rig.module, 0));
    // The threshold is inclusive: 10 pixels start a drag and 9.9 do not. With the threshold
    // switched off, a drag starts even without movement.
    EXPECT_TRUE(ui::PointerInputModule_ShouldStartDrag(V2(0, 0), V2(10, 0), 10, true));
    EXPECT_FALSE(ui::PointerInputModule_ShouldStartDrag(V2(0, 0), V2(9.9f, 0), 10, true));
    EXPECT_TRUE(ui::PointerInputModule_ShouldStartDrag(V2(0, 0), V2(0, 0), 10, false));
}

// The pressed object and the one that takes the drag are different here, which is the usual case
// of a button inside a scrolling area. The press is given up when the drag begins, not when the
// button is released.
TEST_F(UIEventSystemTest, DraggingOffAPressedObjectSendsItUpAndNeverAClick)
{
    Rig rig = MakeRig();
    ve::GameObject* button = Make("Button");
    Add<Recorder>(button, g_PressReceiver);
    ve::GameObject* scroller = Make("Scroller");
    ve::Transform_SetParent(ve::GameObject_get_transform(button), ve::GameObject_get_transform(scroller));
    Add<Recorder>(scroller, g_DragReceiver);
    Aim(rig, {button});
    Activate(rig);
    rig.input->mousePosition = V2(10, 10);
    rig.input->down[0] = rig.input->held[0] = true;
    Update(rig);
    // This moves the pointer 30 pixels, over the threshold of 10, so the drag begins on Scroller.
    // Button gets its up at once and is no longer pressed, which is why the later release sends
    // the end of the drag but no click, although the pointer is still over Button.
    rig.input->mousePosition = V2(40, 10);
    Update(rig);
    rig.input->held[0] = false;
    rig.input->up[0] = true;
    Update(rig);
    EXPECT_EQ((Events{"Button:down", "Scroller:initdrag", "Scroller:begindrag", "Button:up", "Scroller:drag", "Scroller:enddrag"}), g_Events);
}

// ---- Standalone and touch modules ----

TEST_F(UIEventSystemTest, AHeldDirectionMovesAtOnceAfterTheDelayThenAtTheRate)
{
    Rig rig = MakeRig();
    ve::GameObject* selected = Make("Selected");
    Add<Recorder>(selected, g_SelectReceiver);
    Activate(rig);
    ui::EventSystem_SetSelectedGameObject(rig.system, selected);
    // Counts the moves since the last call and clears the record. Other events are ignored,
    // because every update also sends update-selected to the selected object.
    auto moves = [&]() {
        int count = 0;
        for (const std::string& e : g_Events)
            count += e == "Selected:move";
        g_Events.clear();
        return count;
    };
    auto frame = [&](float time, float horizontal, bool down) {
        g_UnscaledTime = time;
        rig.input->horizontal = horizontal;
        rig.input->horizontalDown = down;
        Update(rig);
        return moves();
    };
    // Selecting the object sent a select event, which is dropped here before the frames are
    // counted.
    g_Events.clear();
    EXPECT_EQ(1, frame(100.0f, 1, true)) << "at once";
    EXPECT_EQ(0, frame(100.4f, 1, false));
    // 0.4 seconds after the first move is too early and 0.51 is enough. From then on the shorter
    // interval applies: 0.04 seconds later there is no move, 0.11 seconds later there is one.
    EXPECT_EQ(1, frame(100.51f, 1, false)) << "after the repeat delay";
    EXPECT_EQ(0, frame(100.55f, 1, false));
    EXPECT_EQ(1, frame(100.62f, 1, false)) << "then at the rate";
    EXPECT_EQ(1, frame(100.73f, 1, false));
    // Only 0.01 seconds have passed, but a change of direction moves at once. It also starts the
    // long delay again, so the frame at 100.9, 0.16 seconds later, sends nothing although the
    // repeat interval has passed.
    EXPECT_EQ(1, frame(100.74f, -1, true)) << "reversing starts over";
    EXPECT_EQ(0, frame(100.9f, -1, false));
    EXPECT_EQ(0, frame(101.0f, 0.3f, false)) << "inside the dead zone";
    EXPECT_EQ(0, rig.module->m_ConsecutiveMoveCount);
}

// The window is measured from the previous click. The second comes 0.29 seconds after the first
// and counts 2, the third comes 0.31 seconds after the second and starts again at 1.
TEST_F(UIEventSystemTest, PressesWithinTheClickWindowCountOnTheSameReceiver)
{
    Rig rig = MakeRig();
    ve::GameObject* target = Make("Target");
    Add<Recorder>(target, g_ClickOnly);
    Aim(rig, {target});
    Activate(rig);
    ui::PointerEventData* left = nullptr;
    auto click = [&](float time) {
        g_UnscaledTime = time;
        // Press and release fall in the same frame, so one update makes a whole click. The target
        // has no pointer-down handler, so the press is assigned to the object that handles the
        // click.
        rig.input->down[0] = rig.input->up[0] = true;
        Update(rig);
        left = ui::PointerInputModule_GetLastPointerEventData(rig.module, -1);
        return left != nullptr ? left->clickCount : -1;
    };
    EXPECT_EQ(1, click(100.0f));
    EXPECT_EQ(2, click(100.29f));
    EXPECT_EQ(1, click(100.60f));
    EXPECT_EQ((Events{"Target:click", "Target:click", "Target:click"}), g_Events) << "a press no one takes as down still clicks there";
}

// The same gesture runs twice, first without and then with pointer movement. Inner handles clicks,
// so its absence from the events shows that a click is not given to the object under the release.
TEST_F(UIEventSystemTest, ReleasingOverAnotherObjectSendsUpAndNoClickAndADragDrops)
{
    Rig rig = MakeRig();
    ve::GameObject* pressed = Make("Pressed");
    Add<Recorder>(pressed, g_PressReceiver);
    Add<Recorder>(pressed, g_DragReceiver);
    ve::GameObject* zone = Make("Zone");
    ve::GameObject* inner = Make("Inner", zone);
    Add<Recorder>(zone, g_DropOnly);
    Add<Recorder>(inner, g_ClickOnly);
    Aim(rig, {pressed});
    Activate(rig);
    rig.input->mousePosition = V2(10, 10);
    rig.input->down[0] = rig.input->held[0] = true;
    Update(rig);
    // The pointer's target changes while its position stays at (10, 10). No drag starts because no
    // distance was covered, so the release sends up alone.
    Aim(rig, {inner});
    rig.input->held[0] = false;
    rig.input->up[0] = true;
    Update(rig);
    EXPECT_EQ((Events{"Pressed:down", "Pressed:initdrag", "Pressed:up"}), g_Events) << "no click, no drop without a drag";

    g_Events.clear();
    Aim(rig, {pressed});
    rig.input->down[0] = rig.input->held[0] = true;
    Update(rig);
    Aim(rig, {inner});
    // 50 pixels from the press point start the drag. Pressed handles both press and drag, so its
    // up waits for the release, unlike the button inside a scroller. The drop goes to Zone, the
    // nearest ancestor of Inner that takes it, and comes before the end of the drag.
    rig.input->mousePosition = V2(60, 10);
    Update(rig);
    rig.input->held[0] = false;
    rig.input->up[0] = true;
    Update(rig);
    EXPECT_EQ((Events{"Pressed:down", "Pressed:initdrag", "Pressed:begindrag", "Pressed:drag", "Pressed:up", "Zone:drop", "Pressed:enddrag"}), g_Events);
}

// The order in one update is update-selected, then submit, then cancel. A handler that uses the
// update-selected record keeps the module from sending any navigation in that frame.
TEST_F(UIEventSystemTest, SubmitThenCancelAndAUsedUpdateSuppressesNavigation)
{
    Rig rig = MakeRig();
    ve::GameObject* selected = Make("Selected");
    auto* receiver = Add<Recorder>(selected, g_SelectReceiver);
    Activate(rig);
    ui::EventSystem_SetSelectedGameObject(rig.system, selected);
    g_Events.clear();
    rig.input->submitDown = rig.input->cancelDown = true;
    Update(rig);
    EXPECT_EQ((Events{"Selected:updateselected", "Selected:submit", "Selected:cancel"}), g_Events);
    g_Events.clear();
    receiver->m_UseRecord = true;
    rig.input->submitDown = true;
    rig.input->horizontal = 1;
    rig.input->horizontalDown = true;
    // Both a submit and a new horizontal press are waiting in this frame, so the single recorded
    // event shows that move and submit are both held back.
    Update(rig);
    EXPECT_EQ((Events{"Selected:updateselected"}), g_Events);
}

// Two touches and a mouse click arrive in the same update, all over the same target. One down and
// one click in total mean that exactly one of the three was processed.
TEST_F(UIEventSystemTest, TouchesOfTheIndirectTypeAreIgnoredAndTouchesKeepTheMouseOut)
{
    Rig rig = MakeRig();
    ve::GameObject* target = Make("Target");
    Add<Recorder>(target, g_ClickOnly);
    Add<Recorder>(target, g_DownOnly);
    Aim(rig, {target});
    Activate(rig);
    rig.input->touchCount = 2;
    rig.input->touches[0] = ve::Touch{};
    rig.input->touches[0].m_FingerId = 7;
    // Marks finger 7 as an indirect touch, which the module skips without creating a record.
    // Finger 8 keeps type 0 and is processed.
    rig.input->touches[0].m_Type = 1;
    rig.input->touches[1] = ve::Touch{};
    rig.input->touches[1].m_FingerId = 8;
    rig.input->touches[1].m_Phase = 3;  // pressed (new) and released at once
    rig.input->down[0] = rig.input->up[0] = true;  // the mouse too: not processed
    Update(rig);
    EXPECT_EQ((Events{"Target:down", "Target:click"}), g_Events);
    EXPECT_EQ(nullptr, ui::PointerInputModule_GetLastPointerEventData(rig.module, 8)) << "the released touch's record went";
    EXPECT_EQ(nullptr, ui::PointerInputModule_GetLastPointerEventData(rig.module, 7));
    EXPECT_EQ(nullptr, ui::PointerInputModule_GetLastPointerEventData(rig.module, -1)) << "the mouse was not processed";
    EXPECT_FALSE(ui::StandaloneInputModule_ShouldIgnoreEventsOnNoFocus());
}

// Built by hand and not with MakeRig, because the touch module has to be the only one on the event
// system. Updates are called directly too, so the test clears the one-frame flag itself.
TEST_F(UIEventSystemTest, LosingFocusEndsTheTouchModulesDrag)
{
    ve::GameObject* go = Make("EventSystem");
    auto* system = Add<ui::EventSystem>(go, managed::ClassOf<ui::EventSystem>());
    auto* module = Add<ui::TouchInputModule>(go, managed::ClassOf<ui::TouchInputModule>());
    auto* input = Add<TestInput>(Make("Input"), g_TestInput);
    module->m_InputOverride = input;
    // The input double reports no touch support, so the force flag is what lets the event system
    // take this module.
    module->m_ForceModuleActive = true;
    auto* raycaster = Add<TestRaycaster>(Make("Raycaster"), g_TestRaycaster);
    raycaster->m_Targets = static_cast<managed::ListObject*>(managed::ObjectNew(ui::GameObjectListClass()));
    ve::GameObject* target = Make("Target");
    Add<Recorder>(target, g_DragReceiver);
    managed::ListAddRaw(raycaster->m_Targets, &target);
    ui::EventSystem_Update(system);  // becomes current
    // Faked touches (no touch support): the left button presses, moves and drags.
    input->mousePosition = V2(10, 10);
    input->down[0] = input->held[0] = true;
    ui::EventSystem_Update(system);
    input->down[0] = false;
    // 40 pixels from the press point, over the drag threshold. held[0] stays true from here to the
    // end of the test.
    input->mousePosition = V2(50, 10);
    ui::EventSystem_Update(system);
    // The button is never released in this test, so the end of the drag can come only from the
    // loss of focus.
    ui::EventSystem_OnApplicationFocus(system, false);
    ui::EventSystem_Update(system);
    // Compares at most the first four events. The min keeps the range inside g_Events when fewer
    // were sent, so the test then fails on the comparison and does not read past the end.
    EXPECT_EQ((Events{"Target:initdrag", "Target:begindrag", "Target:drag", "Target:enddrag"}), Events(g_Events.begin(), g_Events.begin() + std::min<size_t>(4, g_Events.size())));
}
