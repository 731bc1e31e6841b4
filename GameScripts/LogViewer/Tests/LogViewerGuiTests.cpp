// The log viewer's screens in GUI passes over the GUI module's managed classes, on a fixed screen of
// 448 x 320, in the store tests' world with the touches, the mouse, the clock and the drawing of
// labels, buttons and styles replaced by these tests' own: the virtualised list and its columns, the toolbar's kind groups, drags
// that move only the panel they began on, styles by unit size (also from the size slider), the graph
// panel's limits and column selection, and the information page.
#include <gtest/gtest.h>
#include <functional>

#include <cmath>
#include <string>
#include <vector>

#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/LogViewer/LogViewerTest.h"
#include "GameScripts/LogViewer/LogViewerGui.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "GameScripts/LogViewer/Tests/LogViewerStoreTestSupport.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Input/InputEvent.h"

namespace log_viewer_gui_tests
{
using namespace VeltoEngine;
using VeltoEngine::GUIContent;
using VeltoEngine::GUIStyle;
using VeltoEngine::Rect;

namespace
{
    constexpr float kScreenWidth = 448.0f;  // the size slider: 224 wide, a 32-wide thumb, 4 pixels per unit
    constexpr float kScreenHeight = 320.0f;
    constexpr int32_t kDesktop = 13;
    constexpr int32_t kIPhone = 8;

    // What was drawn in repaint events: the native style, the content (its text), the rectangle.
    struct GuiDraw
    {
        void* style;
        managed::Object* content;
        std::string text;
        Rect position;
    };

    struct GuiWorld
    {
        int32_t platform = kDesktop;
        float time = 0.0f;
        // Mouse (screen pixels, y upwards): held, went down this frame, position.
        bool mouseHeld = false, mouseDown = false;
        Vector2 mouse{0.0f, 0.0f};
        std::vector<Touch> touches;
        std::vector<GuiDraw> draws;
        // Buttons whose content is this object answer pressed in events of this type.
        managed::Object* pressContent = nullptr;
        int32_t pressEvent = int32_t(EventType::MouseUp);
    };
    GuiWorld g_World;

    std::string GuiText(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string result = utf8 != nullptr ? utf8 : "";
        managed::FreeText(utf8);
        return result;
    }
    std::string GuiContentText(managed::Object* content)
    {
        return content != nullptr ? GuiText(static_cast<GUIContent*>(content)->m_Text) : std::string();
    }
    bool GuiRepainting()
    {
        Event* current = Event_get_current();
        return current != nullptr && Event_get_type(current) == int32_t(EventType::Repaint);
    }
    void GuiRecord(void* style, managed::Object* content, const Rect& position)
    {
        if (GuiRepainting())
            g_World.draws.push_back({style, content, GuiContentText(content), position});
    }

    void GuiDrawStandIn(managed::Object* content, const Internal_DrawArguments* arguments) { GuiRecord(arguments->target, content, arguments->position); }
    void GuiDraw2StandIn(void* style, const Rect* position, managed::Object* content, int32_t, int32_t) { GuiRecord(style, content, *position); }
    void GuiSelectionDrawStandIn(managed::Object* content, const Internal_DrawWithTextSelectionArguments* arguments)
    {
        GuiRecord(arguments->target, content, arguments->position);
    }
    void GuiLabelStandIn(const Rect* position, managed::Object* content, void* style) { GuiRecord(style, content, *position); }
    int32_t GuiButtonStandIn(const Rect* position, managed::Object* content, void* style)
    {
        GuiRecord(style, content, *position);
        Event* current = Event_get_current();
        return content != nullptr && content == g_World.pressContent && current != nullptr && Event_get_type(current) == g_World.pressEvent;
    }
    int32_t GuiScreenWidth() { return int32_t(kScreenWidth); }
    int32_t GuiScreenHeight() { return int32_t(kScreenHeight); }
    int32_t GuiPlatform() { return g_World.platform; }
    float GuiRealtime() { return g_World.time; }
    int32_t GuiTouchCount() { return int32_t(g_World.touches.size()); }
    void GuiGetTouch(int32_t index, Touch* touch) { *touch = g_World.touches.at(size_t(index)); }
    int32_t GuiMouseButton(int32_t button) { return button == 0 && g_World.mouseHeld; }
    int32_t GuiMouseButtonDown(int32_t button) { return button == 0 && g_World.mouseDown; }
    void GuiMousePosition(Vector3* position) { *position = Vector3{g_World.mouse.x, g_World.mouse.y, 0.0f}; }
    managed::String* GuiNoComposition() { return managed::StringEmpty(); }
    void GuiSetTextFieldInput(int32_t) {}
    void GuiSetCompositionCursor(const float*) {}

    const char* const kGuiCalls[] = {
        "VeltoEngine.GUIStyle::Internal_Draw",
        "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2",
        "VeltoEngine.GUIStyle::Internal_DrawWithTextSelection",
        "VeltoEngine.GUI::INTERNAL_CALL_DoLabel",
        "VeltoEngine.GUI::INTERNAL_CALL_DoButton",
        "VeltoEngine.Screen::get_width",
        "VeltoEngine.Screen::get_height",
        "VeltoEngine.Application::get_platform",
        "VeltoEngine.Time::get_realtimeSinceStartup",
        "VeltoEngine.Input::get_touchCount",
        "VeltoEngine.Input::INTERNAL_CALL_GetTouch",
        "VeltoEngine.Input::GetMouseButton",
        "VeltoEngine.Input::GetMouseButtonDown",
        "VeltoEngine.Input::INTERNAL_get_mousePosition",
        "VeltoEngine.Input::get_compositionString",
        "VeltoEngine.GUIUtility::set_textFieldInput",
        "VeltoEngine.Input::INTERNAL_set_compositionCursorPos",
    };
    const void* const kGuiStandIns[] = {
        reinterpret_cast<const void*>(&GuiDrawStandIn),        reinterpret_cast<const void*>(&GuiDraw2StandIn),
        reinterpret_cast<const void*>(&GuiSelectionDrawStandIn), reinterpret_cast<const void*>(&GuiLabelStandIn),
        reinterpret_cast<const void*>(&GuiButtonStandIn),      reinterpret_cast<const void*>(&GuiScreenWidth),
        reinterpret_cast<const void*>(&GuiScreenHeight),       reinterpret_cast<const void*>(&GuiPlatform),
        reinterpret_cast<const void*>(&GuiRealtime),           reinterpret_cast<const void*>(&GuiTouchCount),
        reinterpret_cast<const void*>(&GuiGetTouch),           reinterpret_cast<const void*>(&GuiMouseButton),
        reinterpret_cast<const void*>(&GuiMouseButtonDown),    reinterpret_cast<const void*>(&GuiMousePosition),
        reinterpret_cast<const void*>(&GuiNoComposition),      reinterpret_cast<const void*>(&GuiSetTextFieldInput),
        reinterpret_cast<const void*>(&GuiSetCompositionCursor),
    };
    static_assert(std::size(kGuiCalls) == std::size(kGuiStandIns));

    // The store tests' world (preferences, scene, log forwarding) with the screen, platform, clock
    // and input of these tests and the drawing recorded; the viewer is a woken script component.
    class LogViewerGuiTest : public LogViewerStoreTest
    {
    protected:
        void SetUp() override
        {
            LogViewerStoreTest::SetUp();
            for (size_t i = 0; i < std::size(kGuiCalls); ++i)
            {
                m_Saved[i] = managed::LookupInternalCall(kGuiCalls[i]);
                managed::AddInternalCall(kGuiCalls[i], kGuiStandIns[i]);
            }
            g_World = GuiWorld{};
            m_Skin = GUI_Statics().skin;
            viewer = NewViewer();
            ASSERT_NE(nullptr, viewer);
            // Open on the logs page, unit 32, with a scroller skin but no pictures.
            viewer->isOpen = true;
            viewer->page = int32_t(ViewerPage::Logs);
            viewer->unitSize = Vector2{32.0f, 32.0f};
            viewer->frameRateText = managed::StringNew("60.00");
            viewer->images = static_cast<ViewerImages*>(managed::ObjectNew(ViewerImagesClass()));
            GUISkin* scroller = GUISkin_New();
            GUISkin_OnEnable(scroller);
            viewer->images->scrollerSkin = scroller;
            LogViewer_BuildContents(viewer);
            LogViewer_BuildStyles(viewer);
        }
        void TearDown() override
        {
            g_World = GuiWorld{};
            GUI_Statics().skin = m_Skin;
            GUIUtility_set_keyboardControl(0);
            for (size_t i = 0; i < std::size(kGuiCalls); ++i)
                if (m_Saved[i] != nullptr)
                    managed::AddInternalCall(kGuiCalls[i], m_Saved[i]);
            LogViewerStoreTest::TearDown();
        }

        // count entries "line <i>" of the kind, each with its own sample (heap i, frame rate 2i,
        // time i).
        void AddEntries(int32_t count, int32_t kind = int32_t(ViewerLogKind::Log), int32_t repeat = 1)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                const int32_t index = viewer->samples->m_Size;
                ViewerSample* sample = ViewerSample_New();
                sample->realTime = float(index);
                sample->heapSizeMb = float(index);
                sample->frameRate = 2.0f * float(index);
                sample->frameRateText = managed::StringNew(std::to_string(2 * index).c_str());
                managed::ListOf<ViewerSample*>(viewer->samples).Add(sample);
                ViewerLog* entry = ViewerLog_New(repeat, kind, managed::StringNew(("line " + std::to_string(index)).c_str()),
                                                 managed::StringNew("at Stack.Frame ()"), index);
                managed::ListOf<ViewerLog*>(viewer->allEntries).Add(entry);
                managed::ListOf<ViewerLog*>(viewer->uniqueEntries).Add(entry);
                managed::ListOf<ViewerLog*>(viewer->visibleEntries).Add(entry);
            }
        }
        ViewerLog* Visible(int32_t i) { return managed::ListOf<ViewerLog*>(viewer->visibleEntries)[i]; }

        // One pass of the viewer's OnGUI for an event at a GUI position; a pass the viewer leaves
        // (ExitGUI after a press changed the layout) ends as the engine's dispatch ends it. Answers
        // what the pass raised ("" for nothing or an exit).
        std::string Pass(EventType type, float x = -100.0f, float y = -100.0f)
        {
            Event* event = EnterGUI(int32_t(type), x, y);
            GUILayoutUtility_Begin(kOwner);
            std::string raised = ManagedRaisedText([&] {
                LogViewer_DrawViewer(viewer);
                if (type == EventType::Layout)
                    GUILayoutUtility_Layout();
            });
            if (raised.find("GUIExitException") != std::string::npos)
            {
                (void)GUIUtility_EndGUIFromException(nullptr);
                GetGUIState(0).clipState.EndThroughException();
                raised.clear();
            }
            LeaveGUI(event);
            return raised;
        }
        // A pass of other GUI code (a scene's OnGUI) in the same frame set-up.
        std::string PassOf(EventType type, const std::function<void()>& gui)
        {
            Event* event = EnterGUI(int32_t(type), -100.0f, -100.0f);
            GUILayoutUtility_Begin(kOwner);
            std::string raised = ManagedRaisedText(gui);
            LeaveGUI(event);
            return raised;
        }
        // A frame: the layout event, then the repaint; the draws are the repaint's.
        void Frame()
        {
            g_World.draws.clear();
            EXPECT_EQ("", Pass(EventType::Layout));
            EXPECT_EQ("", Pass(EventType::Repaint));
        }
        // A frame with a press of the button showing this content (in its mouse-up event, with the
        // mouse on the toolbar).
        void FrameWithPress(managed::Object* content)
        {
            g_World.pressContent = content;
            EXPECT_EQ("", Pass(EventType::Layout, 10.0f, 10.0f));
            EXPECT_EQ("", Pass(EventType::MouseUp, 10.0f, 10.0f));
            g_World.pressContent = nullptr;
            Frame();
        }

        std::vector<GuiDraw> DrawsOf(GUIStyle* style) const
        {
            std::vector<GuiDraw> found;
            for (const GuiDraw& draw : g_World.draws)
                if (draw.style == style->m_Ptr)
                    found.push_back(draw);
            return found;
        }
        std::vector<GuiDraw> DrawsOf(managed::Object* content) const
        {
            std::vector<GuiDraw> found;
            for (const GuiDraw& draw : g_World.draws)
                if (draw.content == content)
                    found.push_back(draw);
            return found;
        }

        // The areas of the last layout event, in the order the pass opened them.
        static GUILayoutGroup* Area(int32_t index)
        {
            GUILayoutGroup* windows = GUILayoutUtility_SelectLayoutCache(kOwner, false)->windows;
            return static_cast<GUILayoutGroup*>(GUILayoutGroup_EntryAt(windows, index));
        }
        static GUILayoutGroup* Child(GUILayoutGroup* group, int32_t index) { return static_cast<GUILayoutGroup*>(GUILayoutGroup_EntryAt(group, index)); }

        static int32_t FontSize(GUIStyle* style) { return static_cast<::GUIStyle*>(style->m_Ptr)->m_FontSize; }

        static constexpr int32_t kOwner = 12501;
        LogViewer* viewer = nullptr;

    private:
        const void* m_Saved[std::size(kGuiCalls)] = {};
        GUISkin* m_Skin = nullptr;
    };
}

// The list lays out one screen of rows wherever it stands, the rows above and below replaced by one
// spacer each, so its scroll view keeps the height of every row.
TEST_F(LogViewerGuiTest, ListLaysOutOneScreenOfRowsBetweenTwoSpacers)
{
    AddEntries(10000);
    const int32_t rows = int32_t(std::floor(0.75f * kScreenHeight / 32.0f));
    const struct
    {
        int32_t startIndex;
        int32_t spacers;
    } cases[] = {{0, 1}, {5000, 2}, {10000 - rows, 1}};
    for (const auto& c : cases)
    {
        viewer->startIndex = c.startIndex;
        viewer->listScroll.y = 32.0f * float(c.startIndex);
        Frame();
        const std::vector<GuiDraw> messages = DrawsOf(viewer->rowButtonStyle);
        ASSERT_EQ(size_t(rows), messages.size()) << c.startIndex;
        EXPECT_EQ("line " + std::to_string(c.startIndex), messages.front().text);
        EXPECT_EQ("line " + std::to_string(c.startIndex + rows - 1), messages.back().text);
        // Rows stand where their index puts them in the full list.
        EXPECT_EQ(32.0f, messages.front().position.height);

        GUILayoutGroup* scroll = Child(Area(1), 0);
        EXPECT_EQ(rows + c.spacers, GUILayoutGroup_Count(scroll)) << c.startIndex;
        EXPECT_EQ(10000.0f * 32.0f, static_cast<GUIScrollGroup*>(scroll)->clientHeight) << c.startIndex;
    }
}

// While collapsing, a count column as wide as the count's text (plus 3) stands at the right edge and
// the sample columns move left by its width; the scrollbar's two units are kept free only when the
// list is longer than a screen.
TEST_F(LogViewerGuiTest, CountColumnAndScrollbarRoomMoveTheSampleColumns)
{
    ASSERT_NE(nullptr, viewer->listSkin);
    const float u = 32.0f;
    const struct
    {
        bool collapse;
        int32_t entries;
    } cases[] = {{false, 3}, {true, 3}, {false, 100}, {true, 100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.collapse) + " " + std::to_string(c.entries));
        managed::ListClearRaw(viewer->visibleEntries);
        managed::ListClearRaw(viewer->samples);
        AddEntries(c.entries, int32_t(ViewerLogKind::Log), 12345);
        viewer->collapseDuplicates = c.collapse;
        viewer->showFpsColumn = true;
        Frame();

        const float countWidth = c.collapse ? GUIStyle_CalcSize(viewer->barStyle, GUIContent_New(managed::StringNew("12345"))).x + 3.0f : 0.0f;
        const float scrollbarRoom = c.entries > 7 ? 2.0f * u : 0.0f;
        const float countX = kScreenWidth - countWidth - scrollbarRoom;
        const std::vector<GuiDraw> counts = DrawsOf(viewer->barStyle);
        std::vector<GuiDraw> countLabels;
        for (const GuiDraw& draw : counts)
            if (draw.text == "12345")
                countLabels.push_back(draw);
        if (c.collapse)
        {
            ASSERT_FALSE(countLabels.empty());
            EXPECT_EQ(countX, countLabels[0].position.x);
            EXPECT_EQ(countWidth, countLabels[0].position.width);
        }
        else
            EXPECT_TRUE(countLabels.empty());

        // Row 0's frame rate is "0": its icon box one unit wide left of the text, the text ending
        // at the count column.
        std::vector<GuiDraw> fpsBoxes;
        for (const GuiDraw& draw : DrawsOf(viewer->evenRowStyle))
            if (draw.content == viewer->fpsContent)
                fpsBoxes.push_back(draw);
        ASSERT_FALSE(fpsBoxes.empty());
        const float textWidth = GUIStyle_CalcSize(viewer->evenRowStyle, GUIContent_New(managed::StringNew("0"))).x;
        EXPECT_EQ(countX - textWidth - u, fpsBoxes[0].position.x);
        EXPECT_EQ(u, fpsBoxes[0].position.width);
    }
}

// The kind groups keep the active background while their kind is shown; hidden, the logs and
// warnings groups fall back to the bar's background and the errors group to none.
TEST_F(LogViewerGuiTest, ErrorsGroupTurnsPlainWhenErrorsAreHidden)
{
    const struct
    {
        bool shown;
        GUIStyle* LogViewer::*logs;
        GUIStyle* LogViewer::*errors;
    } cases[] = {{true, &LogViewer::buttonActiveStyle, &LogViewer::buttonActiveStyle}, {false, &LogViewer::barStyle, &LogViewer::plainStyle}};
    for (const auto& c : cases)
    {
        viewer->showLogs = viewer->showWarnings = viewer->showErrors = c.shown;
        Frame();
        // The toolbar's row: ... the flexible space, the three groups, the close button.
        GUILayoutGroup* row = Child(Child(Area(0), 0), 0);
        const int32_t count = GUILayoutGroup_Count(row);
        ASSERT_GE(count, 4);
        EXPECT_EQ(viewer->*c.logs, Child(row, count - 4)->m_Style) << c.shown;
        EXPECT_EQ(viewer->*c.logs, Child(row, count - 3)->m_Style) << c.shown;
        EXPECT_EQ(viewer->*c.errors, Child(row, count - 2)->m_Style) << c.shown;
    }
}

// The toolbar's row carries the bar's background over the whole top two units of the screen.
TEST_F(LogViewerGuiTest, ToolbarRowCoversTheTopTwoUnits)
{
    Frame();
    GUILayoutGroup* row = Child(Child(Area(0), 0), 0);
    EXPECT_EQ(viewer->barStyle, row->m_Style);
    const std::vector<GuiDraw> bars = DrawsOf(viewer->barStyle);
    ASSERT_FALSE(bars.empty());
    EXPECT_LE(bars[0].position.x, 1.0f);
    EXPECT_LE(bars[0].position.y, 1.0f);
    EXPECT_GE(bars[0].position.x + bars[0].position.width, kScreenWidth - 1.0f);
    EXPECT_GE(bars[0].position.y + bars[0].position.height, 2.0f * 32.0f - 1.0f);
}

// A drag moves only the panel the press began on, by the change since the previous pass: the
// toolbar sideways from a press on its two units, the list and the stack panel up and down; the
// single touch drags on the touch platforms as the mouse does elsewhere.
TEST_F(LogViewerGuiTest, DragMovesOnlyThePanelItBeganOn)
{
    AddEntries(200);
    ViewerLog* selected = Visible(0);
    std::string stack;
    for (int i = 0; i < 30; ++i)
        stack += "at Frame" + std::to_string(i) + " ()\n";
    selected->stackText = managed::StringNew(stack.c_str());
    viewer->selectedEntry = selected;
    viewer->listScroll.y = 320.0f;
    viewer->startIndex = 10;
    viewer->toolbarScroll.x = 50.0f;

    // Presses in screen pixels (y upwards), then a move of (-20, 10).
    const struct
    {
        const char* name;
        int32_t platform;
        Vector2 press;
        float toolbar, list, stack;
    } cases[] = {
        {"toolbar", kDesktop, {200.0f, 300.0f}, 20.0f, 0.0f, 0.0f},
        {"list", kDesktop, {200.0f, 200.0f}, 0.0f, 10.0f, 0.0f},
        {"stack", kDesktop, {200.0f, 50.0f}, 0.0f, 0.0f, 10.0f},
        {"list by touch", kIPhone, {200.0f, 200.0f}, 0.0f, 10.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float toolbar = viewer->toolbarScroll.x, list = viewer->listScroll.y, stackScroll = viewer->stackScroll.y;
        g_World.platform = c.platform;
        auto place = [&](Vector2 position, int32_t phase) {
            g_World.mouse = position;
            if (c.platform == kIPhone)
            {
                Touch touch{};
                touch.m_Position = position;
                touch.m_Phase = phase;
                g_World.touches = {touch};
            }
        };
        g_World.mouseHeld = g_World.mouseDown = c.platform == kDesktop;
        place(c.press, 0);
        Frame();
        g_World.mouseDown = false;
        place(Vector2{c.press.x - 20.0f, c.press.y + 10.0f}, 1);
        Frame();
        Frame();
        g_World.mouseHeld = false;
        g_World.touches.clear();
        Frame();
        EXPECT_EQ(toolbar + c.toolbar, viewer->toolbarScroll.x);
        EXPECT_EQ(list + c.list, viewer->listScroll.y);
        EXPECT_EQ(stackScroll + c.stack, viewer->stackScroll.y);
    }
}

// Unit 40 gives every style but the slider's font size 20 and rows 40 high, also when the size
// slider of the information page moves from 32 to 40.
TEST_F(LogViewerGuiTest, UnitSizeSetsFontSizeAndRowHeight)
{
    AddEntries(3);
    auto expectUnit40 = [&] {
        EXPECT_EQ(40.0f, viewer->unitSize.x);
        EXPECT_EQ(40.0f, viewer->unitSize.y);
        for (GUIStyle* style : {viewer->barStyle, viewer->buttonActiveStyle, viewer->plainStyle, viewer->overlayLabelStyle, viewer->backStyle,
                                viewer->evenRowStyle, viewer->oddRowStyle, viewer->rowButtonStyle, viewer->selectedRowStyle,
                                viewer->selectedTextStyle, viewer->stackTextStyle, viewer->searchStyle})
            EXPECT_EQ(20, FontSize(style));
        EXPECT_EQ(0, FontSize(viewer->sliderBackStyle));
        EXPECT_EQ(0, FontSize(viewer->sliderThumbStyle));
        viewer->page = int32_t(ViewerPage::Logs);
        Frame();
        const std::vector<GuiDraw> rows = DrawsOf(viewer->rowButtonStyle);
        ASSERT_EQ(3u, rows.size());
        EXPECT_EQ(40.0f, rows[0].position.height);
        EXPECT_EQ(40.0f, rows[1].position.y - rows[0].position.y);
    };

    viewer->unitSize = Vector2{40.0f, 40.0f};
    LogViewer_BuildStyles(viewer);
    expectUnit40();

    // Back to 32, then the slider's thumb (32 wide over 224 pixels for 16 to 64: 4 pixels a unit)
    // is dragged 32 pixels to the right.
    viewer->unitSize = Vector2{32.0f, 32.0f};
    LogViewer_BuildStyles(viewer);
    GUISkin* oldSkin = viewer->listSkin;
    ASSERT_TRUE(Object_op_Implicit(oldSkin));
    viewer->page = int32_t(ViewerPage::Info);
    viewer->infoScroll.y = 1000.0f;  // scrolled to the end, where the slider is
    Frame();
    const std::vector<GuiDraw> thumbs = DrawsOf(viewer->sliderThumbStyle);
    ASSERT_EQ(1u, thumbs.size());
    const float x = thumbs[0].position.x + 16.0f, y = thumbs[0].position.y - viewer->infoScroll.y + 16.0f;
    ASSERT_LT(y, kScreenHeight);
    EXPECT_EQ("", Pass(EventType::Layout, x, y));
    EXPECT_EQ("", Pass(EventType::MouseDown, x, y));
    EXPECT_EQ("", Pass(EventType::Layout, x + 32.0f, y));
    EXPECT_EQ("", Pass(EventType::MouseDrag, x + 32.0f, y));
    EXPECT_EQ("", Pass(EventType::Layout, x + 32.0f, y));
    EXPECT_EQ("", Pass(EventType::MouseUp, x + 32.0f, y));
    GUIUtility_set_hotControl(0);
    expectUnit40();
    // The skins of the old unit are gone by the end of the frame.
    RunFrame();
    EXPECT_FALSE(Object_op_Implicit(oldSkin));
    EXPECT_TRUE(Object_op_Implicit(viewer->listSkin));
}

// The graph panel: with no samples its limits stay at 0 and 100000; with samples they span the
// visible window, and a tap selects the column under it, which the bottom bar then shows.
TEST_F(LogViewerGuiTest, GraphLimitsAndColumnSelection)
{
    viewer->showGraphPanel = true;
    Frame();
    EXPECT_EQ(0.0f, viewer->maxHeap);
    EXPECT_EQ(100000.0f, viewer->minHeap);
    EXPECT_EQ(0.0f, viewer->maxFrameRate);
    EXPECT_EQ(100000.0f, viewer->minFrameRate);

    AddEntries(1000);
    viewer->graphScroll.x = 40.0f;  // the window starts at column 10
    Frame();
    EXPECT_EQ(10, viewer->graphFirstColumn);
    const int32_t visibleColumns = int32_t(kScreenWidth / 4.0f);
    EXPECT_EQ(10.0f, viewer->minHeap);
    EXPECT_EQ(float(10 + visibleColumns - 1), viewer->maxHeap);
    EXPECT_EQ(20.0f, viewer->minFrameRate);
    EXPECT_EQ(2.0f * float(10 + visibleColumns - 1), viewer->maxFrameRate);

    // A tap 50 pixels from the left, 30 above the bottom (inside the graph).
    g_World.mouseHeld = g_World.mouseDown = true;
    g_World.mouse = Vector2{50.0f, 30.0f};
    Frame();
    g_World.mouseHeld = g_World.mouseDown = false;
    Frame();
    EXPECT_EQ(10 + 50 / 4, viewer->graphSelectedColumn);
    bool shown = false;
    for (const GuiDraw& draw : DrawsOf(viewer->plainStyle))
        shown |= draw.text == "44";  // the selected sample's frame rate text
    EXPECT_TRUE(shown);
}

// The information page scrolls from a drag that begins anywhere on it, both ways; the search field
// over its search switch shows the filter, and what is typed there is not kept.
TEST_F(LogViewerGuiTest, InfoPageScrollsFromAnyDragAndItsSearchFieldChangesNothing)
{
    viewer->page = int32_t(ViewerPage::Info);
    viewer->unitSize = Vector2{40.0f, 40.0f};  // the toolbar switches' row is wider than the screen
    LogViewer_BuildStyles(viewer);
    viewer->filter = managed::StringNew("abc");
    viewer->infoScroll = Vector2{30.0f, 40.0f};
    for (Vector2 press : {Vector2{10.0f, 310.0f}, Vector2{400.0f, 10.0f}})
    {
        const Vector2 before = viewer->infoScroll;
        g_World.mouseHeld = g_World.mouseDown = true;
        g_World.mouse = press;
        Frame();
        g_World.mouseDown = false;
        g_World.mouse = Vector2{press.x - 20.0f, press.y + 10.0f};
        Frame();
        g_World.mouseHeld = false;
        Frame();
        EXPECT_EQ(before.x + 20.0f, viewer->infoScroll.x);
        EXPECT_EQ(before.y + 10.0f, viewer->infoScroll.y);
    }

    // Scrolled to the end, where the switches are.
    viewer->infoScroll = Vector2{1000.0f, 1000.0f};
    Frame();
    std::vector<GuiDraw> fields;
    for (const GuiDraw& draw : DrawsOf(viewer->searchStyle))
        if (draw.text == "abc")
            fields.push_back(draw);
    ASSERT_EQ(1u, fields.size());
    const float x = fields[0].position.x + 5.0f - viewer->infoScroll.x, y = fields[0].position.y + 5.0f - viewer->infoScroll.y;
    EXPECT_EQ("", Pass(EventType::Layout, x, y));
    EXPECT_EQ("", Pass(EventType::MouseDown, x, y));
    EXPECT_EQ("", Pass(EventType::Layout, x, y));
    EXPECT_EQ("", Pass(EventType::MouseUp, x, y));
    EXPECT_NE(0, GUIUtility_get_keyboardControl());
    EXPECT_EQ("", Pass(EventType::Layout, x, y));
    {
        Event* event = EnterGUI(int32_t(EventType::KeyDown), x, y);
        static_cast<InputEvent*>(event->m_Ptr)->character = 'x';
        GUILayoutUtility_Begin(kOwner);
        EXPECT_EQ("", ManagedRaisedText([&] { LogViewer_DrawViewer(viewer); }));
        LeaveGUI(event);
    }
    Frame();
    EXPECT_EQ("abc", GuiText(viewer->filter));
}

// A press that changes what the list holds (a kind switch, collapsing) rebuilds it and ends the
// event's pass, so the rest of the pass never asks for rows the event's layout did not record; the
// next frame lays out the new rows.
TEST_F(LogViewerGuiTest, PressesThatChangeTheListEndThePassCleanly)
{
    AddEntries(5, int32_t(ViewerLogKind::Error));
    AddEntries(5, int32_t(ViewerLogKind::Log));
    Frame();
    ASSERT_EQ(7u, DrawsOf(viewer->rowButtonStyle).size());

    FrameWithPress(viewer->errorContent);
    EXPECT_FALSE(viewer->showErrors);
    const std::vector<GuiDraw> rows = DrawsOf(viewer->rowButtonStyle);
    ASSERT_EQ(5u, rows.size());
    EXPECT_EQ("line 5", rows.front().text);

    FrameWithPress(viewer->errorContent);
    EXPECT_TRUE(viewer->showErrors);
    EXPECT_EQ(7u, DrawsOf(viewer->rowButtonStyle).size());
}

// The stack panel: nothing but its two empty areas without a selection; the selected entry's text
// and stack trace, and its sample's values in the bottom bar; an entry whose sample is missing is
// written to the log as an exception and its bottom bar stays empty.
TEST_F(LogViewerGuiTest, StackPanelShowsTheSelectedEntryAndItsSample)
{
    AddEntries(3);
    Frame();
    EXPECT_TRUE(DrawsOf(viewer->stackTextStyle).empty());

    viewer->selectedEntry = Visible(2);
    Frame();
    const std::vector<GuiDraw> texts = DrawsOf(viewer->stackTextStyle);
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ("line 2", texts[0].text);
    EXPECT_EQ("at Stack.Frame ()", texts[1].text);
    bool frameRate = false;
    for (const GuiDraw& draw : DrawsOf(viewer->plainStyle))
        frameRate |= draw.text == "4";
    EXPECT_TRUE(frameRate);
    // The selected row is a box and a label in the selected styles.
    ASSERT_EQ(1u, DrawsOf(viewer->selectedTextStyle).size());
    EXPECT_EQ("line 2", DrawsOf(viewer->selectedTextStyle)[0].text);

    viewer->selectedEntry = ViewerLog_New(1, int32_t(ViewerLogKind::Log), managed::StringNew("lost"), managed::StringNew(""), 99);
    Frame();
    EXPECT_EQ(2u, DrawsOf(viewer->stackTextStyle).size());
    for (const GuiDraw& draw : DrawsOf(viewer->plainStyle))
        EXPECT_NE(viewer->fpsContent, draw.content);
    EXPECT_TRUE(Logged("sample 99 of 3"));
}

// A list scrolled to its end keeps showing the newest entry as messages arrive; one scrolled
// elsewhere stays where it is.
TEST_F(LogViewerGuiTest, ListScrolledToItsEndFollowsNewEntries)
{
    const struct
    {
        float scroll;  // asked for; the scroll view keeps it within the list
        const char* first;
        const char* beforeLast;
        const char* last;
    } cases[] = {{1.0e6f, "line 95", "line 99", "newest"}, {0.0f, "line 0", "line 5", "line 6"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.last);
        managed::ListClearRaw(viewer->visibleEntries);
        managed::ListClearRaw(viewer->samples);
        AddEntries(100);
        viewer->listScroll.y = c.scroll;
        Frame();
        LogViewer_UpdateStartIndex(viewer);  // the viewer's update between frames
        Frame();
        EXPECT_EQ("", ManagedRaisedText([&] { LogViewer_AddLog(viewer, managed::StringNew("newest"), managed::StringNew(""), int32_t(ViewerLogKind::Log)); }));
        LogViewer_UpdateStartIndex(viewer);
        Frame();
        const std::vector<GuiDraw> messages = DrawsOf(viewer->rowButtonStyle);
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(c.first, messages.front().text);
        EXPECT_EQ(c.beforeLast, messages[messages.size() - 2].text);
        EXPECT_EQ(c.last, messages.back().text);
    }
}

// Without the scene's scroller skin, and even without a skin for the pass, every panel still draws:
// the scroll views go without bars.
TEST_F(LogViewerGuiTest, PanelsDrawWithoutAnySkin)
{
    AddEntries(20);
    viewer->images->scrollerSkin = nullptr;
    LogViewer_BuildStyles(viewer);
    EXPECT_EQ(nullptr, viewer->listSkin);
    GUI_Statics().skin = nullptr;
    for (bool graph : {false, true})
    {
        viewer->showGraphPanel = graph;
        viewer->page = int32_t(ViewerPage::Logs);
        Frame();
        EXPECT_EQ(size_t(std::floor(0.75f * kScreenHeight / 32.0f)), DrawsOf(viewer->rowButtonStyle).size()) << graph;
    }
    viewer->page = int32_t(ViewerPage::Info);
    Frame();
    EXPECT_EQ(1u, DrawsOf(viewer->sliderThumbStyle).size());
}

// The log viewer test scene's labels and buttons show only while the viewer's window is closed; its
// buttons lie in the rectangles its start placed.
TEST_F(LogViewerGuiTest, TheTestSceneDrawsItsButtonsOnlyWhileTheViewerIsClosed)
{
    ::GameObject* object = NewGameObject("LogViewerTest", false);
    auto* test = static_cast<LogViewerTest*>(
        AddScript(object, managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "LogViewerTest"))->GetInstance());
    ASSERT_NE(nullptr, test);
    test->viewer = viewer;
    test->labelStyle = viewer->plainStyle;
    // The scene draws its buttons in the current skin, as the player's built-in one.
    GUISkin* skin = GUISkin_New();
    GUISkin_OnEnable(skin);
    GUI_Statics().skin = skin;
    test->PlaceRects(int32_t(kScreenWidth), int32_t(kScreenHeight));
    auto buttons = [&] {
        std::vector<GuiDraw> found;
        for (const GuiDraw& draw : g_World.draws)
            if (draw.text == LogViewerTestText::kSceneA || draw.text == LogViewerTestText::kSceneB || draw.text == LogViewerTestText::kSceneC)
                found.push_back(draw);
        return found;
    };
    for (const bool open : {true, false})
    {
        viewer->isOpen = open;
        g_World.draws.clear();
        EXPECT_EQ("", PassOf(EventType::Repaint, [&] { test->OnGUI(); }));
        const std::vector<GuiDraw> drawn = buttons();
        if (open)
        {
            EXPECT_TRUE(g_World.draws.empty());
            continue;
        }
        ASSERT_EQ(3u, drawn.size());
        EXPECT_EQ(LogViewerTestText::kSceneA, drawn[0].text);
        EXPECT_EQ(104.0f, drawn[0].position.x);  // 448 / 2 - 120
        EXPECT_EQ(240.0f, drawn[0].position.width);
        EXPECT_EQ(160.0f - 50.0f, drawn[0].position.y);
        EXPECT_EQ(160.0f + 50.0f, drawn[2].position.y);
    }
}
}
