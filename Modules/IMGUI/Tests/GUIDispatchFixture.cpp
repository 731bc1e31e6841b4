/*
 * Lets a test script the behaviour of OnGUI and read back what the dispatch did. A managed image
 * declares a script class and a class of doubles; SetUp puts the doubles' methods into the
 * class-table slots before it starts the GUI module, and TearDown puts the saved entries back.
 * AddGUIScript ties a plan to a script's managed instance, Dispatch sends an event through the GUI
 * manager, and the script's OnGUI looks its plan up to act on it. Results gather in file-level
 * globals, which SetUp clears so that one test does not see another's calls.
 */
#include "Modules/IMGUI/Tests/GUIDispatchFixture.h"

#include <map>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreServices.h"

namespace
{
    // Keyed by the script's managed instance, since that is what OnGUI receives as self. The plans
    // belong to the test body and are not owned here, so they have to outlive the dispatches that
    // reach them.
    std::map<managed::Object*, GUIDispatchPlan*> g_GUIDispatchPlans;
    std::vector<std::string> g_GUIDispatchCalls;
    GUIDispatchManagedCalls g_GUIDispatchManaged;
    managed::Class* g_GUIDispatchScript = nullptr;
    managed::Class* g_GUIDispatchExitException = nullptr;

    // Filled once when the test image is declared and read by each SetUp. The order of the fields
    // matters, because DeclareGUIDispatchTestImage initialises them by position.
    struct GUIDispatchDoubles
    {
        managed::Method *makeMasterEventCurrent, *beginGUI, *endGUI, *endGUIFromException, *takeCapture, *removeCapture,
            *getGUITargetAttrValue, *setMouseMoved;
    } g_GUIDispatchDoubles{};

    void GUIDispatchOnGUI(VeltoEngine::MonoBehaviour* self)
    {
        // The lookup uses at(), so a script that did not come through AddGUIScript fails here
        // instead of running with an empty plan.
        GUIDispatchPlan& plan = *g_GUIDispatchPlans.at(self);
        GUIState& state = GetCurrentGUIState();
        InputEvent& event = state.GetCurrentEvent();
        // Recorded before the plan can mark the event used, so the entry holds the type the script
        // was given: a mouse down that A uses still reads "A:0", not the used type.
        g_GUIDispatchCalls.push_back(plan.name + ":" + std::to_string(event.type));
        plan.seenX = event.mousePositionX;
        plan.seenY = event.mousePositionY;
        // Emptied on each call, so after a dispatch the ids are those of the last OnGUI call, not
        // a growing list over the layout and event passes.
        plan.ids.clear();
        for (const GUIDispatchControl& control : plan.controls)
            plan.ids.push_back(state.GetControlID(control.hint, control.focusType));
        state.scope.depth = plan.depth;
        // The default useType of -1 equals no event type the tests send. A script set to use a
        // mouse down leaves the layout call before it alone, as that arrives with another type.
        if (event.type == plan.useType)
            event.type = kGUIUsed;
        if (plan.raise == GUIDispatchPlan::kThrowNothing)
            return;
        // The clip is left on the stack on purpose: the exception leaves before any Pop, which
        // lets a test check that the dispatch itself empties the clip stack.
        if (plan.pushClipBeforeThrow)
        {
            Vector2f scroll(0, 0);
            state.clipState.Push(event, Rectf(10, 10, 50, 50), scroll, Vector2f(0, 0), false);
        }
        if (plan.raise == GUIDispatchPlan::kThrowExitGUI)
            managed::RaiseException(managed::ExceptionNew(g_GUIDispatchExitException, "leaving the GUI"));
        managed::RaiseByName("System", "InvalidOperationException", "the script's OnGUI failed");
    }

    void GUIDispatchMakeMasterEventCurrent(int32_t display) { g_GUIDispatchManaged.masterEventDisplays.push_back(display); }
    void GUIDispatchBeginGUI(int32_t skinMode, int32_t instanceID, int32_t layout)
    {
        g_GUIDispatchManaged.frames.push_back("Begin(" + std::to_string(skinMode) + "," + std::to_string(instanceID) + "," + std::to_string(layout) + ")");
    }
    void GUIDispatchEndGUI(int32_t layout) { g_GUIDispatchManaged.frames.push_back("End(" + std::to_string(layout) + ")"); }
    // True means the GUI takes the exception back. The class is compared for identity, so an
    // InvalidOperationException, or a class derived from the exit exception, counts as a script
    // error.
    bool GUIDispatchEndGUIFromException(managed::Object* exception)
    {
        g_GUIDispatchManaged.frames.push_back("FromException");
        return managed::ObjectGetClass(exception) == g_GUIDispatchExitException;
    }
    void GUIDispatchTakeCapture() { ++g_GUIDispatchManaged.takeCaptures; }
    void GUIDispatchRemoveCapture() { ++g_GUIDispatchManaged.removeCaptures; }
    int32_t GUIDispatchGetGUITargetAttrValue(managed::Object*, managed::String*)
    {
        // Throws before the mask is read, so nextDisplayMask has no effect while
        // targetAttributeThrows is set.
        if (g_GUIDispatchManaged.targetAttributeThrows)
            managed::RaiseByName("System", "InvalidOperationException", "no attribute here");
        return g_GUIDispatchManaged.nextDisplayMask;
    }
    void GUIDispatchSetMouseMoved() { ++g_GUIDispatchManaged.mouseMoved; }

    void DeclareGUIDispatchTestImage(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareDerivedClass(image, "GUIDispatchTests", "Script", ClassOf<VeltoEngine::MonoBehaviour>());
        script.InstanceMethod<&GUIDispatchOnGUI>("OnGUI", kMethodPrivate);
        g_GUIDispatchScript = script.Get();
        g_GUIDispatchExitException = DeclareDerivedClass(image, "GUIDispatchTests", "ExitGUIException", GetCoreClass("System", "Exception")).Get();

        auto doubles = DeclareDerivedClass(image, "GUIDispatchTests", "Doubles", GetCoreClass("System", "Object"));
        doubles.Method<&GUIDispatchMakeMasterEventCurrent>("Internal_MakeMasterEventCurrent");
        doubles.Method<&GUIDispatchBeginGUI>("BeginGUI");
        doubles.Method<&GUIDispatchEndGUI>("EndGUI");
        doubles.Method<&GUIDispatchEndGUIFromException>("EndGUIFromException");
        doubles.Method<&GUIDispatchTakeCapture>("TakeCapture");
        doubles.Method<&GUIDispatchRemoveCapture>("RemoveCapture");
        doubles.Method<&GUIDispatchGetGUITargetAttrValue>("GetGUITargetAttrValue");
        doubles.Method<&GUIDispatchSetMouseMoved>("SetMouseMoved");
        Class* klass = doubles.Get();
        // The last argument is the parameter count and has to match the double's signature, for
        // example 3 for BeginGUI(skinMode, instanceID, layout) and 0 for TakeCapture. The entries
        // follow the field order of GUIDispatchDoubles; swapping two would put a method into the
        // wrong slot.
        g_GUIDispatchDoubles = {ClassGetMethodFromName(klass, "Internal_MakeMasterEventCurrent", 1),
                                ClassGetMethodFromName(klass, "BeginGUI", 3),
                                ClassGetMethodFromName(klass, "EndGUI", 1),
                                ClassGetMethodFromName(klass, "EndGUIFromException", 1),
                                ClassGetMethodFromName(klass, "TakeCapture", 0),
                                ClassGetMethodFromName(klass, "RemoveCapture", 0),
                                ClassGetMethodFromName(klass, "GetGUITargetAttrValue", 2),
                                ClassGetMethodFromName(klass, "SetMouseMoved", 0)};
    }
}

namespace
{
    // There is one target vector and one saved set of services, so captures must not overlap.
    std::vector<LogEntryRecord>* g_GUIDispatchLogEntries = nullptr;
    CoreServices g_GUIDispatchLogPrevious;
    void GUIDispatchCollectLog(const LogEntry& entry, LogType, bool)
    {
        g_GUIDispatchLogEntries->push_back({entry.message, entry.instanceID, entry.mode});
    }
}

GUIDispatchLogCapture::GUIDispatchLogCapture(std::vector<LogEntryRecord>& entries)
{
    g_GUIDispatchLogEntries = &entries;
    g_GUIDispatchLogPrevious = GetCoreServices();
    // Starts from a copy of the current services, so the log handler is the one entry that changes
    // and the rest keep working during the capture.
    CoreServices services = g_GUIDispatchLogPrevious;
    services.logEntryHandlersInvoker = &GUIDispatchCollectLog;
    InstallCoreServices(services);
}

GUIDispatchLogCapture::~GUIDispatchLogCapture()
{
    // The previous handler goes back before the pointer is cleared; the other way round, an entry
    // posted in between would reach GUIDispatchCollectLog with a null vector.
    InstallCoreServices(g_GUIDispatchLogPrevious);
    g_GUIDispatchLogEntries = nullptr;
}

void RegisterGUIDispatchTestImage()
{
    // The fixture's constructor comes here for every test, and the flag keeps the image from being
    // registered a second time in the same process.
    static bool registered = false;
    if (!registered)
        managed::RegisterImageContents(kGUIDispatchTestImage, &DeclareGUIDispatchTestImage);
    registered = true;
}

managed::Class* GUIDispatchScriptClass() { return g_GUIDispatchScript; }

void GUIDispatchTest::SetUp()
{
    // Comes first because the slots below are filled from g_GUIDispatchDoubles, which holds nulls
    // until the test image has been declared.
    ScriptComponentTest::SetUp();
    g_GUIDispatchPlans.clear();
    g_GUIDispatchCalls.clear();
    g_GUIDispatchManaged = GUIDispatchManagedCalls();

    IMGUIScriptingClasses& table = *GetIMGUIScriptingClasses();
    // Saved before the first slot is overwritten. FilledIMGUITable reads this copy, and TearDown
    // restores the live table from it.
    m_SavedIMGUITable = table;
    table.event_Internal_MakeMasterEventCurrent = g_GUIDispatchDoubles.makeMasterEventCurrent;
    table.guiUtility_BeginGUI = g_GUIDispatchDoubles.beginGUI;
    table.guiUtility_EndGUI = g_GUIDispatchDoubles.endGUI;
    table.guiUtility_EndGUIFromException = g_GUIDispatchDoubles.endGUIFromException;
    table.guiUtility_TakeCapture = g_GUIDispatchDoubles.takeCapture;
    table.guiUtility_RemoveCapture = g_GUIDispatchDoubles.removeCapture;
    table.guiTargetAttribute_GetGUITargetAttrValue = g_GUIDispatchDoubles.getGUITargetAttrValue;
    CoreScriptingClasses& core = *GetCoreScriptingClasses();
    m_SavedSetMouseMoved = core.sendMouseEvents_SetMouseMoved;
    core.sendMouseEvents_SetMouseMoved = g_GUIDispatchDoubles.setMouseMoved;

    // Events left over from an earlier test would otherwise be dispatched by the queue step of
    // this one.
    if (InputEventQueue* queue = GetInputEventQueue())
        queue->Clear();
    IMGUIModuleInitialize();
}

void GUIDispatchTest::TearDown()
{
    // The scripts leave the GUI's list as they go, before the module does.
    ScriptComponentTest::TearDown();
    IMGUIModuleCleanup();
    *GetIMGUIScriptingClasses() = m_SavedIMGUITable;
    GetCoreScriptingClasses()->sendMouseEvents_SetMouseMoved = m_SavedSetMouseMoved;
    if (InputEventQueue* queue = GetInputEventQueue())
        queue->Clear();
    // The plans were locals of the test body, which has returned by now, so the pointers must not
    // be kept.
    g_GUIDispatchPlans.clear();
}

::MonoBehaviour* GUIDispatchTest::AddGUIScript(GUIDispatchPlan& plan, bool useLayout, int32_t displayMask)
{
    // Set before the script is added, because the script asks the managed attribute for its mask
    // while it is being enabled.
    g_GUIDispatchManaged.nextDisplayMask = displayMask;
    ::GameObject* gameObject = NewGameObject(plan.name.c_str());
    ::MonoBehaviour* behaviour = AddScript(gameObject, g_GUIDispatchScript);
    behaviour->SetUseGUILayout(useLayout);
    // The dispatch finds the plan through this entry, so it has to be made before the first event
    // is sent. As a pointer is stored, a test can go on changing the plan afterwards.
    g_GUIDispatchPlans[behaviour->GetInstance()] = &plan;
    return behaviour;
}

InputEvent GUIDispatchTest::Event(int32_t type, int32_t display)
{
    // The fixed mouse position (20, 30) is what a script sees when nothing moves it, which gives
    // the locked-cursor test its starting value.
    InputEvent event;
    event.Init(display);
    event.type = type;
    event.mousePositionX = 20;
    event.mousePositionY = 30;
    return event;
}

int32_t GUIDispatchTest::Dispatch(InputEvent event)
{
    // Works on the by-value copy, so the caller's event keeps its type and the same one can be
    // sent again. The flag is true for input, which goes front to back, and false for repaint.
    GetGUIManager().DoGUIEvent(event, event.type != kGUIRepaint);
    return event.type;
}

std::vector<std::string>& GUIDispatchTest::Calls() { return g_GUIDispatchCalls; }
GUIDispatchManagedCalls& GUIDispatchTest::Managed() { return g_GUIDispatchManaged; }
