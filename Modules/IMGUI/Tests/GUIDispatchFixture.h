#pragma once
// The dispatch tests' fixture: the GUI module started over the script component, scripts whose OnGUI
// follows a plan (the control ids to ask for, the depth to set, the event type to use, what to
// throw) and records what it saw, and managed doubles in the class-table slots of the methods the
// module calls (GUIUtility.BeginGUI/EndGUI/EndGUIFromException/TakeCapture/RemoveCapture,
// Event.Internal_MakeMasterEventCurrent, GUITargetAttribute.GetGUITargetAttrValue and
// SendMouseEvents.SetMouseMoved).
#include <string>
#include <utility>
#include <vector>

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"

struct GUIDispatchControl
{
    int32_t hint;
    int32_t focusType;  // 1: keyboard-focusable, 2: passive
};

struct GUIDispatchPlan
{
    enum Throw
    {
        kThrowNothing,
        kThrowExitGUI,     // an exception the double of EndGUIFromException takes back
        kThrowScriptError  // any other
    };

    explicit GUIDispatchPlan(std::string scriptName, std::vector<GUIDispatchControl> asked = {})
        : name(std::move(scriptName)), controls(std::move(asked))
    {
    }

    std::string name;
    std::vector<GUIDispatchControl> controls;
    int32_t depth = 1;
    int32_t useType = -1;  // the event type the script uses (marks used)
    Throw raise = kThrowNothing;
    bool pushClipBeforeThrow = false;

    // What the script saw, per call: the event type and mouse position, and its control ids.
    std::vector<int32_t> ids;
    float seenX = 0, seenY = 0;
};

// What the managed doubles were called with.
struct GUIDispatchManagedCalls
{
    std::vector<int32_t> masterEventDisplays;
    std::vector<std::string> frames;  // "Begin(skin,id,layout)", "End(layout)", "FromException"
    int takeCaptures = 0, removeCaptures = 0, mouseMoved = 0;
    int32_t nextDisplayMask = 1;      // what GetGUITargetAttrValue answers
    bool targetAttributeThrows = false;
};

// The log entries posted while a capture lives.
struct LogEntryRecord
{
    std::string message;
    int32_t instanceID;
    int32_t mode;
};
class GUIDispatchLogCapture
{
public:
    explicit GUIDispatchLogCapture(std::vector<LogEntryRecord>& entries);
    ~GUIDispatchLogCapture();
    GUIDispatchLogCapture(const GUIDispatchLogCapture&) = delete;
    GUIDispatchLogCapture& operator=(const GUIDispatchLogCapture&) = delete;
};

// The tests' scripts and managed doubles ("GUIDispatchTests.dll"), registered on first use.
inline constexpr const char* kGUIDispatchTestImage = "GUIDispatchTests.dll";
void RegisterGUIDispatchTestImage();

class GUIDispatchTest : public ScriptComponentTest
{
protected:
    GUIDispatchTest() : ScriptComponentTest({"VeltoEngine.IMGUIModule.dll", kGUIDispatchTestImage}) { RegisterGUIDispatchTestImage(); }
    void SetUp() override;
    void TearDown() override;

    // A script with OnGUI on a new active game object, enabled with the display mask the managed
    // target attribute answers; useLayout false makes it a script without automatic layout.
    ::MonoBehaviour* AddGUIScript(GUIDispatchPlan& plan, bool useLayout = true, int32_t displayMask = 1);
    static InputEvent Event(int32_t type, int32_t display = 0);
    // Dispatches as the manager does (front to back but for repaint); answers the type it left.
    int32_t Dispatch(InputEvent event);

    // "name:type" of every OnGUI call, in order.
    std::vector<std::string>& Calls();
    GUIDispatchManagedCalls& Managed();
    // The module's class table as the GUI module's image filled it, before the doubles went in.
    const IMGUIScriptingClasses& FilledIMGUITable() const { return m_SavedIMGUITable; }

private:
    IMGUIScriptingClasses m_SavedIMGUITable{};
    ScriptingMethodPtr m_SavedSetMouseMoved = nullptr;
};

// The managed class of the tests' scripts (a MonoBehaviour with OnGUI).
managed::Class* GUIDispatchScriptClass();
