// The modal window over the real dispatch and the real managed GUI: a script whose OnGUI asks for
// the window (and has a control of its own outside it) and a window function that records what it
// saw. The moved rectangle, the presses a shown window keeps from the scripts and the drag it lets
// through, the focus from a press to the next layout, the window a frame without the call drops,
// the two refused calls, the window's id on a named control, an exception in the window function;
// and the window delegate itself: the caller's skin kept, the forced size of the window's group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "ManagedApi/IMGUIModule/GUIWindow.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindow.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Mono/MonoBehaviour.h"

// Everything in a namespace of its own: the test executable is one unity unit.
namespace gui_window_tests
{
namespace VE = VeltoEngine;

namespace
{
    constexpr const char* kWindowTestImage = "GUIWindowTests.dll";
    constexpr int32_t kWindowTestOutsideHint = 4101;
    constexpr int32_t kWindowTestInsideHint = 4102;

    // What the script's OnGUI does and saw.
    struct WindowScript
    {
        bool callWindow = true;
        int32_t windowID = 1;
        VE::Rect clientRect{100, 100, 200, 150};
        int32_t secondWindowID = 0;  // a second window call when not 0
        VE::Rect secondRect{5, 6, 7, 8};
        bool moveWindow = false;  // once, after the window call
        VE::Rect moveRect{0, 0, 0, 0};
        bool nameOutside = false;
        // The script's own control, outside the window: it takes the mouse on a press inside its
        // rectangle and records the drags it gets while it holds the mouse.
        VE::Rect controlRect{0, 0, 50, 50};
        int32_t controlID = 0;
        int drags = 0;
        std::vector<int32_t> rawTypes;  // of every call but layout
        VE::Rect returned{}, secondReturned{};
        // GUILayoutUtility's answers after the window call, for the window and for an unknown id.
        VE::Rect windowRect{}, missingRect{-1, -1, -1, -1};
    };

    struct WindowFunctionPlan
    {
        enum Raise
        {
            kRaiseNothing,
            kRaiseExitGUI,
            kRaiseError,
        };
        struct Seen
        {
            int32_t type;
            bool focused;
            int32_t showKeyboardControl;
            int32_t controlID;
        };
        bool nameControl = false;
        bool nestedCall = false;
        VE::Rect nestedReturned{-1, -1, -1, -1};
        Raise raise = kRaiseNothing;
        std::vector<Seen> seen;
    };

    WindowScript* g_WindowScript = nullptr;
    WindowFunctionPlan g_WindowFunction;
    managed::Class* g_WindowScriptClass = nullptr;
    managed::Method* g_WindowFunctionMethod = nullptr;
    managed::Method* g_WindowSkinFunctionMethod = nullptr;
    // The skin test's function: the skin it found, and the one it sets.
    VE::GUISkin* g_WindowSkinSeen = nullptr;
    VE::GUISkin* g_WindowSkinToSet = nullptr;

    bool WindowTestContains(const VE::Rect& rect, VE::Vector2 point)
    {
        return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
    }

    managed::Delegate* WindowTestFunction(managed::Method* method) { return managed::DelegateNew(VE::GUIWindowFunctionClass(), nullptr, method); }

    void WindowTestOnGUI(VE::MonoBehaviour*)
    {
        WindowScript& script = *g_WindowScript;
        VE::Event* current = VE::Event_get_current();
        const int32_t raw = VE::Event_get_rawType(current);
        if (raw != kGUILayout)
            script.rawTypes.push_back(raw);

        if (script.nameOutside)
            VE::GUI_SetNextControlName(managed::StringNew("outside"));
        const int32_t id = VE::GUIUtility_GetControlID(kWindowTestOutsideHint, VE::FocusType::Passive);
        script.controlID = id;
        const VE::Vector2 mouse = VE::Event_get_mousePosition(current);
        switch (VE::Event_GetTypeForControl(current, id))
        {
            case kGUIMouseDown:
                if (WindowTestContains(script.controlRect, mouse))
                {
                    VE::GUIUtility_set_hotControl(id);
                    VE::Event_Use(current);
                }
                break;
            case kGUIMouseDrag:
                if (VE::GUIUtility_get_hotControl() == id)
                {
                    ++script.drags;
                    VE::Event_Use(current);
                }
                break;
            case kGUIMouseUp:
                if (VE::GUIUtility_get_hotControl() == id)
                {
                    VE::GUIUtility_set_hotControl(0);
                    VE::Event_Use(current);
                }
                break;
            default:
                break;
        }

        if (!script.callWindow)
            return;
        managed::Delegate* function = WindowTestFunction(g_WindowFunctionMethod);
        script.returned = VE::GUI_ModalWindow(script.windowID, script.clientRect, function, managed::StringNew("Window"), nullptr);
        if (script.secondWindowID != 0)
            script.secondReturned = VE::GUI_ModalWindow(script.secondWindowID, script.secondRect, function, managed::StringNew("Second"), nullptr);
        if (script.moveWindow)
        {
            VE::GUILayoutUtility_Internal_MoveWindow(script.windowID, script.moveRect);
            script.moveWindow = false;
        }
        script.windowRect = VE::GUILayoutUtility_Internal_GetWindowRect(script.windowID);
        script.missingRect = VE::GUILayoutUtility_Internal_GetWindowRect(99);
    }

    void WindowTestWindowFunction(int32_t id)
    {
        WindowFunctionPlan& plan = g_WindowFunction;
        GUIState& state = GetCurrentGUIState();
        VE::Event* current = VE::Event_get_current();
        WindowFunctionPlan::Seen seen{VE::Event_get_rawType(current), state.windows->focusedWindowID == id, state.scope.showKeyboardControl, 0};
        if (plan.nameControl)
            VE::GUI_SetNextControlName(managed::StringNew("inside"));
        seen.controlID = VE::GUIUtility_GetControlID(kWindowTestInsideHint, VE::FocusType::Keyboard);
        plan.seen.push_back(seen);
        if (plan.nestedCall)
            plan.nestedReturned = VE::GUI_ModalWindow(7, VE::Rect{1, 2, 3, 4}, WindowTestFunction(g_WindowFunctionMethod), managed::StringNew("Nested"), nullptr);
        if (plan.raise == WindowFunctionPlan::kRaiseNothing)
            return;
        // What a failing window leaves behind: a group of its own and the GUI disabled.
        VE::GUI_BeginGroup(VE::Rect{5, 5, 20, 20}, VE::GUIContent_get_none(), VE::GUIStyle_get_none());
        VE::GUI_set_enabled(false);
        if (plan.raise == WindowFunctionPlan::kRaiseExitGUI)
            VE::GUIUtility_ExitGUI();
        managed::RaiseByName("System", "InvalidOperationException", "the window's function failed");
    }

    void WindowTestSkinFunction(int32_t)
    {
        g_WindowSkinSeen = VE::GUI_get_skin();
        VE::GUI_set_skin(g_WindowSkinToSet);
    }

    void DeclareWindowTestImage(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareDerivedClass(image, "GUIWindowTests", "Script", ClassOf<VE::MonoBehaviour>());
        script.InstanceMethod<&WindowTestOnGUI>("OnGUI", kMethodPrivate);
        g_WindowScriptClass = script.Get();
        auto functions = DeclareDerivedClass(image, "GUIWindowTests", "Functions", GetCoreClass("System", "Object"));
        functions.Method<&WindowTestWindowFunction>("Window");
        functions.Method<&WindowTestSkinFunction>("ChangeSkin");
        g_WindowFunctionMethod = ClassGetMethodFromName(functions.Get(), "Window", 1);
        g_WindowSkinFunctionMethod = ClassGetMethodFromName(functions.Get(), "ChangeSkin", 1);
    }

    // The screen the scripts' layout passes fit into (the engine's screen calls live in the system
    // layer, which the tests do not link).
    int32_t WindowTestScreenWidth() { return 640; }
    int32_t WindowTestScreenHeight() { return 480; }

    void RegisterWindowTestImage()
    {
        static bool registered = false;
        if (!registered)
            managed::RegisterImageContents(kWindowTestImage, &DeclareWindowTestImage);
        registered = true;
    }

    class GUIWindowTest : public ScriptComponentTest
    {
    protected:
        GUIWindowTest() : ScriptComponentTest({"VeltoEngine.IMGUIModule.dll", kWindowTestImage}) { RegisterWindowTestImage(); }
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            IMGUIManagedLog().clear();
            g_WindowFunction = WindowFunctionPlan();
            if (InputEventQueue* queue = GetInputEventQueue())
                queue->Clear();
            m_ScreenWidth = managed::LookupInternalCall("VeltoEngine.Screen::get_width");
            m_ScreenHeight = managed::LookupInternalCall("VeltoEngine.Screen::get_height");
            managed::AddInternalCall("VeltoEngine.Screen::get_width", reinterpret_cast<const void*>(&WindowTestScreenWidth));
            managed::AddInternalCall("VeltoEngine.Screen::get_height", reinterpret_cast<const void*>(&WindowTestScreenHeight));
            IMGUIModuleInitialize();
        }
        void TearDown() override
        {
            ScriptComponentTest::TearDown();
            IMGUIModuleCleanup();
            if (m_ScreenWidth != nullptr)
                managed::AddInternalCall("VeltoEngine.Screen::get_width", m_ScreenWidth);
            if (m_ScreenHeight != nullptr)
                managed::AddInternalCall("VeltoEngine.Screen::get_height", m_ScreenHeight);
            g_WindowScript = nullptr;
        }

        ::MonoBehaviour* AddWindowScript(WindowScript& script)
        {
            g_WindowScript = &script;
            ::MonoBehaviour* behaviour = AddScript(NewGameObject("Windowed"), g_WindowScriptClass);
            behaviour->SetUseGUILayout(true);
            return behaviour;
        }
        // A frame without the window call drops the window; then the script leaves the GUI.
        static void RemoveWindowScript(WindowScript& script, ::MonoBehaviour* behaviour)
        {
            script.callWindow = false;
            Dispatch(kGUIRepaint);
            behaviour->SetEnabled(false);
        }
        // Dispatches as the manager does (front to back but for repaint); answers the type it left.
        static int32_t Dispatch(int32_t type, float x = 300.0f, float y = 300.0f)
        {
            InputEvent event;
            event.Init(0);
            event.type = type;
            event.mousePositionX = x;
            event.mousePositionY = y;
            GetGUIManager().DoGUIEvent(event, type != kGUIRepaint);
            return event.type;
        }
        // Two repaints: the first makes the window, the second shows it.
        static void ShowWindow()
        {
            Dispatch(kGUIRepaint);
            Dispatch(kGUIRepaint);
        }
        static DisplayWindowState* Windows() { return GetGUIManager().GetKeyboardState(0).windows; }

    private:
        const void* m_ScreenWidth = nullptr;
        const void* m_ScreenHeight = nullptr;
    };

    // The skin test runs the delegate itself, inside an OnGUI of its own making.
    class GUIWindowDelegateTest : public IMGUIManagedTest
    {
    protected:
        GUIWindowDelegateTest() { RegisterWindowTestImage(); }
    };

    bool WindowTestRectEquals(const VE::Rect& a, const VE::Rect& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
}

TEST_F(GUIWindowTest, AMovedWindowsNextCallAnswersTheMovedRectangleOnce)
{
    WindowScript script;
    AddWindowScript(script);
    ShowWindow();
    EXPECT_TRUE(WindowTestRectEquals(script.clientRect, script.returned));
    EXPECT_TRUE(WindowTestRectEquals(script.clientRect, script.windowRect));
    EXPECT_TRUE(WindowTestRectEquals(VE::Rect{0, 0, 0, 0}, script.missingRect));

    // Moved in the layout pass: the event's own call answers the moved rectangle.
    script.moveWindow = true;
    script.moveRect = VE::Rect{40, 30, 200, 150};
    Dispatch(kGUIRepaint);
    EXPECT_TRUE(WindowTestRectEquals(script.moveRect, script.returned));
    EXPECT_TRUE(WindowTestRectEquals(script.moveRect, script.windowRect));
    ASSERT_NE(nullptr, Windows());
    ASSERT_NE(nullptr, Windows()->modalWindow);
    EXPECT_FALSE(Windows()->modalWindow->moved);
    // The call after takes the client rectangle again.
    Dispatch(kGUIRepaint);
    EXPECT_TRUE(WindowTestRectEquals(script.clientRect, script.returned));
}

TEST_F(GUIWindowTest, WhileShownAPressOutsideReachesNoScriptButAHeldDragStillReachesItsControl)
{
    WindowScript script;
    AddWindowScript(script);

    // A press on the script's control before the window comes makes it the hot control.
    script.callWindow = false;
    EXPECT_EQ(kGUIUsed, Dispatch(kGUIMouseDown, 10, 10));
    ASSERT_EQ(script.controlID, GetGUIState(0).GetHotControl());
    script.callWindow = true;
    ShowWindow();

    struct Step
    {
        const char* what;
        int32_t type;
        float x, y;
        int32_t left;         // the type the dispatch leaves
        int32_t scriptSaw;    // the raw type the script's OnGUI saw
        int drags;            // drags the control has seen so far
        bool windowSawIt;     // the window function had the event first
    };
    const Step steps[] = {
        {"a drag held by the control", kGUIMouseDrag, 20, 20, kGUIUsed, kGUIMouseDrag, 1, true},
        {"its release", kGUIMouseUp, 20, 20, kGUIUsed, kGUIMouseUp, 1, true},
        {"a drag with no control hot", kGUIMouseDrag, 20, 20, kGUIIgnore, kGUIIgnore, 1, true},
        {"a press on the control", kGUIMouseDown, 10, 10, kGUIIgnore, kGUIIgnore, 1, true},
        {"the wheel", kGUIScrollWheel, 10, 10, kGUIIgnore, kGUIIgnore, 1, true},
        {"a key", kGUIKeyDown, 10, 10, kGUIKeyDown, kGUIKeyDown, 1, true},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        script.rawTypes.clear();
        g_WindowFunction.seen.clear();
        EXPECT_EQ(step.left, Dispatch(step.type, step.x, step.y));
        ASSERT_EQ(1u, script.rawTypes.size());
        EXPECT_EQ(step.scriptSaw, script.rawTypes[0]);
        EXPECT_EQ(step.drags, script.drags);
        ASSERT_EQ(2u, g_WindowFunction.seen.size());  // its layout pass, then the event
        EXPECT_EQ(kGUILayout, g_WindowFunction.seen[0].type);
        EXPECT_EQ(step.type, g_WindowFunction.seen[1].type);
    }
    EXPECT_EQ(0, GetGUIState(0).GetHotControl());
}

TEST_F(GUIWindowTest, TheWindowIsFocusedFromAPressUntilTheNextLayoutSoItRepaintsNotOn)
{
    WindowScript script;
    AddWindowScript(script);
    ShowWindow();

    g_WindowFunction.seen.clear();
    Dispatch(kGUIMouseDown, 150, 150);
    ASSERT_EQ(2u, g_WindowFunction.seen.size());
    EXPECT_FALSE(g_WindowFunction.seen[0].focused);  // the press's layout pass comes first
    EXPECT_EQ(kGUIMouseDown, g_WindowFunction.seen[1].type);
    EXPECT_TRUE(g_WindowFunction.seen[1].focused);
    EXPECT_EQ(1, g_WindowFunction.seen[1].showKeyboardControl);
    EXPECT_EQ(1, Windows()->focusedWindowID);
    EXPECT_EQ(&Windows()->modalWindow->ids, Windows()->GetFocusedIDList());

    g_WindowFunction.seen.clear();
    Dispatch(kGUIRepaint, 150, 150);
    ASSERT_EQ(2u, g_WindowFunction.seen.size());
    EXPECT_EQ(kGUIRepaint, g_WindowFunction.seen[1].type);
    EXPECT_FALSE(g_WindowFunction.seen[1].focused);
    EXPECT_EQ(0, g_WindowFunction.seen[1].showKeyboardControl);
    EXPECT_EQ(-1, Windows()->focusedWindowID);
    EXPECT_EQ(nullptr, Windows()->GetFocusedIDList());
    // The window is painted last, over the scripts, and its handles go at the dispatch's end.
    EXPECT_FALSE(Windows()->modalWindow->function.HasTarget());
}

TEST_F(GUIWindowTest, AFrameWithoutTheCallRemovesTheWindowAndTheNextCallMakesAFreshOne)
{
    WindowScript script;
    AddWindowScript(script);
    ShowWindow();
    ASSERT_FALSE(g_WindowFunction.seen.empty());
    const int32_t firstID = g_WindowFunction.seen.back().controlID;
    Dispatch(kGUIRepaint);
    EXPECT_EQ(firstID, g_WindowFunction.seen.back().controlID);

    script.callWindow = false;
    g_WindowFunction.seen.clear();
    Dispatch(kGUIRepaint);
    ASSERT_NE(nullptr, Windows());
    EXPECT_EQ(nullptr, Windows()->modalWindow);
    // Dropped at the end of the layout pass, before its contents would run.
    EXPECT_TRUE(g_WindowFunction.seen.empty());

    script.callWindow = true;
    Dispatch(kGUIRepaint);
    ASSERT_NE(nullptr, Windows()->modalWindow);
    EXPECT_TRUE(Windows()->modalWindow->ids.records.empty());
    EXPECT_EQ(-1, Windows()->modalWindow->order);
    Dispatch(kGUIRepaint);
    ASSERT_FALSE(g_WindowFunction.seen.empty());
    EXPECT_NE(firstID, g_WindowFunction.seen.back().controlID);
    EXPECT_EQ(1u, Windows()->modalWindow->ids.records.size());
}

TEST_F(GUIWindowTest, RefusedWindowCallsLogAndAnswerAsTheTableSays)
{
    struct Case
    {
        const char* what;
        bool nested;
        int32_t secondID;
        const char* message;
    };
    const Case cases[] = {
        {"a window call inside the window's function", true, 0,
         "GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path."},
        {"a second modal window", false, 2, "You cannot show two modal windows at once"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WindowScript script;
        script.secondWindowID = c.secondID;
        ::MonoBehaviour* behaviour = AddWindowScript(script);
        g_WindowFunction = WindowFunctionPlan();
        g_WindowFunction.nestedCall = c.nested;
        ScriptLogCapture log;
        ShowWindow();
        EXPECT_LE(1, log.Count(c.message));
        if (c.nested)
            EXPECT_TRUE(WindowTestRectEquals(VE::Rect{0, 0, 0, 0}, g_WindowFunction.nestedReturned));
        else
            EXPECT_TRUE(WindowTestRectEquals(script.secondRect, script.secondReturned));
        // Nothing was made of the refused call.
        ASSERT_NE(nullptr, Windows()->modalWindow);
        EXPECT_EQ(1, Windows()->modalWindow->id);
        EXPECT_TRUE(WindowTestRectEquals(script.clientRect, script.returned));
        RemoveWindowScript(script, behaviour);
    }
}

TEST_F(GUIWindowTest, AControlNamedInsideTheWindowRecordsTheWindowsID)
{
    WindowScript script;
    script.windowID = 5;
    script.nameOutside = true;
    AddWindowScript(script);
    g_WindowFunction.nameControl = true;
    ShowWindow();
    const NamedControlMap& named = GetGUIManager().GetKeyboardState(0).namedControls;
    ASSERT_EQ(1u, named.count("inside"));
    ASSERT_EQ(1u, named.count("outside"));
    EXPECT_EQ(5, named.at("inside").windowID);
    EXPECT_EQ(g_WindowFunction.seen.back().controlID, named.at("inside").id);
    EXPECT_EQ(-1, named.at("outside").windowID);
}

TEST_F(GUIWindowTest, AnExceptionInTheWindowFunctionIsLoggedUnlessTheGUITakesItBackAndTheStateIsRestored)
{
    struct Case
    {
        WindowFunctionPlan::Raise raise;
        bool logged;
    };
    const Case cases[] = {{WindowFunctionPlan::kRaiseError, true}, {WindowFunctionPlan::kRaiseExitGUI, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.logged ? "an error" : "the GUI's own exit");
        WindowScript script;
        ::MonoBehaviour* behaviour = AddWindowScript(script);
        g_WindowFunction = WindowFunctionPlan();
        ShowWindow();
        g_WindowFunction.raise = c.raise;
        script.rawTypes.clear();
        {
            ScriptLogCapture log;
            EXPECT_EQ(kGUIIgnore, Dispatch(kGUIMouseDown, 150, 150));
            // The exception, once for each run of the function (its layout and the press), and no
            // unbalanced clip.
            int failures = 0;
            for (const std::string& message : log.messages)
            {
                failures += message.find("the window's function failed") != std::string::npos ? 1 : 0;
                EXPECT_EQ(std::string::npos, message.find("GUIClip")) << message;
            }
            EXPECT_EQ(c.logged ? 2 : 0, failures);
        }
        // The script below still had the event, and the state is as it was.
        EXPECT_EQ(std::vector<int32_t>{kGUIIgnore}, script.rawTypes);
        GUIState& state = GetGUIState(0);
        EXPECT_EQ(0u, state.clipState.GetClipCount());
        EXPECT_EQ(0, state.guiDepth);
        EXPECT_EQ(nullptr, state.currentIDList);
        EXPECT_EQ(nullptr, Windows()->currentWindow);
        EXPECT_EQ(1, state.scope.showKeyboardControl);

        // The next frame's window call is an ordinary one.
        g_WindowFunction.raise = WindowFunctionPlan::kRaiseNothing;
        ScriptLogCapture log;
        Dispatch(kGUIRepaint);
        EXPECT_FALSE(log.Contains("GUI Error"));
        RemoveWindowScript(script, behaviour);
    }
}

TEST_F(GUIWindowDelegateTest, TheDelegateRunsWithTheWindowsSkinAndLeavesTheCallersInPlace)
{
    VE::GUISkin* callerSkin = VE::GUISkin_New();
    VE::GUISkin* windowSkin = VE::GUISkin_New();
    g_WindowSkinToSet = VE::GUISkin_New();
    VE::Event* event = EnterGUI(kGUIRepaint, 0, 0);
    VE::GUI_set_skin(callerSkin);
    VE::GUI_CallWindowDelegate(WindowTestFunction(g_WindowSkinFunctionMethod), 3, 0, windowSkin, 1, 120, 80, nullptr);
    EXPECT_EQ(windowSkin, g_WindowSkinSeen);
    EXPECT_EQ(callerSkin, VE::GUI_get_skin());
    LeaveGUI(event);
    g_WindowSkinToSet = nullptr;
}

// On the layout event the window's group takes the window's style, and with forceRect the window's
// size; the group is laid out there.
TEST_F(GUIWindowDelegateTest, TheLayoutEventsGroupTakesTheStyleAndTheForcedSize)
{
    const struct
    {
        int32_t forceRect;
        float width, height;
    } cases[] = {{1, 120, 80}, {0, 0, 0}};
    int32_t windowID = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.forceRect);
        VE::GUIStyle* style = VE::GUIStyle_New();
        VE::Event* event = EnterGUI(kGUILayout, 0, 0);
        VE::GUI_CallWindowDelegate(WindowTestFunction(g_WindowSkinFunctionMethod), ++windowID, 0, nullptr, c.forceRect, 120, 80, style);
        LeaveGUI(event);
        VE::GUILayoutGroup* root = VE::GUILayoutUtility_SelectLayoutCache(windowID, true)->topLevel;
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(style, root->m_Style);
        EXPECT_EQ(windowID, root->windowID);
        EXPECT_EQ(c.width, root->rect.width);
        EXPECT_EQ(c.height, root->rect.height);
    }
}
}
