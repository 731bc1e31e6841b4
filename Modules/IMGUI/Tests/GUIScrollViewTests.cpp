// Scroll views: which bars a view gets and where, the scroll position of content smaller than the
// window, layout and used events, the control ids the bars take in every pass, and the mouse wheel
// applied at the next BeginScrollView.
#include <gtest/gtest.h>

#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIScrollView.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Tests/GUISliderTestSupport.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Input/InputEvent.h"

// A named namespace keeps the using-directive out of the other test files of the unity build.
namespace gui_scroll_view_tests
{
using namespace VeltoEngine;

namespace
{
    constexpr int32_t kScrollViewRepaint = int32_t(EventType::Repaint);
    constexpr int32_t kScrollViewLayout = int32_t(EventType::Layout);
    constexpr int32_t kScrollViewWheel = int32_t(EventType::ScrollWheel);

    class GUIScrollViewTest : public gui_slider_support::GUIRepeatTest
    {
    protected:
        void SetUp() override
        {
            GUIRepeatTest::SetUp();
            // Bars 15 points thick, with 16-point buttons and thumbs found by suffix in the skin.
            m_HBar = MakeStyle("hbar", 0, 15);
            m_VBar = MakeStyle("vbar", 15, 0);
            m_Background = MakeStyle("background", 0, 0);
            m_Skin = GUISkin_New();
            const char* names[] = {"hbar thumb", "hbar left", "hbar right", "vbar thumb", "vbar up", "vbar down"};
            managed::Array* customs = managed::ArrayNew(managed::ClassOf<VeltoEngine::GUIStyle>(), 6);
            for (size_t i = 0; i < 6; ++i)
                managed::ArraySetRef(customs, i, MakeStyle(names[i], 16, 16));
            GUISkin_set_customStyles(m_Skin, customs);
            m_SkinHandle = managed::GCHandleNew(m_Skin, false);
        }
        void TearDown() override
        {
            managed::GCHandleFree(m_SkinHandle);
            GUIRepeatTest::TearDown();
        }

        VeltoEngine::Event* Enter(int32_t type, float x, float y, float deltaY = 0.0f)
        {
            VeltoEngine::Event* event = EnterGUI(type, x, y, 0.0f, deltaY);
            GUI_Statics().skin = m_Skin;
            return event;
        }
        VeltoEngine::Vector2 Begin(VeltoEngine::Vector2 scroll, VeltoEngine::Rect view, VeltoEngine::GUIStyle* horizontal, VeltoEngine::GUIStyle* vertical)
        {
            return GUI_BeginScrollView(m_Position, scroll, view, false, false, horizontal, vertical, m_Background);
        }
        // One whole event through one scroll view: the scroll position Begin returns.
        VeltoEngine::Vector2 View(int32_t type, VeltoEngine::Vector2 scroll, VeltoEngine::Rect view, float mouse = 50.0f)
        {
            VeltoEngine::Event* event = Enter(type, mouse, mouse);
            const VeltoEngine::Vector2 result = Begin(scroll, view, m_HBar, m_VBar);
            GUI_EndScrollView(true);
            LeaveGUI(event);
            return result;
        }

        VeltoEngine::Rect m_Position{0, 0, 100, 100};
        VeltoEngine::GUIStyle* m_HBar = nullptr;
        VeltoEngine::GUIStyle* m_VBar = nullptr;
        VeltoEngine::GUIStyle* m_Background = nullptr;
        VeltoEngine::GUISkin* m_Skin = nullptr;
        uint32_t m_SkinHandle = 0;
    };
}

TEST_F(GUIScrollViewTest, ContentSmallerThanTheWindowHasNoBarsAndScrollsNowhere)
{
    const VeltoEngine::Vector2 kept = View(kScrollViewRepaint, VeltoEngine::Vector2{30, 40}, VeltoEngine::Rect{0, 0, 50, 50});
    EXPECT_EQ(0.0f, kept.x);
    EXPECT_EQ(0.0f, kept.y);
    EXPECT_TRUE(DrawsOf(m_HBar).empty());
    EXPECT_TRUE(DrawsOf(m_VBar).empty());

    // Without bar styles the passed position is only limited to the content, axis by axis.
    VeltoEngine::GUIStyle* none = GUIStyle_get_none();
    const struct
    {
        VeltoEngine::Vector2 passed;
        VeltoEngine::Rect view;
        VeltoEngine::Vector2 expected;
    } cases[] = {
        {{80, 30}, {0, 0, 150, 80}, {50, 0}},
        {{20, 30}, {0, 0, 150, 80}, {20, 0}},
        {{-5, -5}, {0, 0, 150, 150}, {0, 0}},
        {{10, 70}, {0, 0, 50, 160}, {0, 60}},
    };
    for (const auto& c : cases)
    {
        VeltoEngine::Event* event = Enter(kScrollViewRepaint, 50, 50);
        const VeltoEngine::Vector2 result = Begin(c.passed, c.view, none, none);
        GUI_EndScrollView(true);
        LeaveGUI(event);
        EXPECT_EQ(c.expected.x, result.x) << c.passed.x << " in " << c.view.width;
        EXPECT_EQ(c.expected.y, result.y) << c.passed.y << " in " << c.view.height;
    }
}

// In a 100 x 100 window with 15-point bars: the horizontal bar's trough lies between its 16-point
// buttons along the bottom, the vertical one's along the right; a bar's thickness can make the
// content too large for the other axis.
TEST_F(GUIScrollViewTest, AWideViewGetsAHorizontalBarAndAVerticalOneWhenThatBarMakesItTooTall)
{
    const struct
    {
        const char* what;
        VeltoEngine::Rect view;
        bool horizontal, vertical;
        VeltoEngine::Rect hTrough, vTrough;
    } cases[] = {
        {"wide", {0, 0, 200, 80}, true, false, {16, 85, 68, 15}, {}},
        {"wide, too tall beside the bar", {0, 0, 200, 90}, true, true, {16, 85, 53, 15}, {85, 16, 15, 53}},
        {"tall, too wide beside the bar", {0, 0, 90, 200}, true, true, {16, 85, 53, 15}, {85, 16, 15, 53}},
        {"fits", {0, 0, 90, 90}, false, false, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearDraws();
        (void)View(kScrollViewRepaint, VeltoEngine::Vector2{0, 0}, c.view);
        const auto hDraws = DrawsOf(m_HBar);
        const auto vDraws = DrawsOf(m_VBar);
        ASSERT_EQ(c.horizontal ? 1u : 0u, hDraws.size());
        ASSERT_EQ(c.vertical ? 1u : 0u, vDraws.size());
        for (auto [draws, want] : {std::pair{hDraws, c.hTrough}, std::pair{vDraws, c.vTrough}})
            if (!draws.empty())
            {
                EXPECT_FLOAT_EQ(want.x, draws[0].position.x);
                EXPECT_FLOAT_EQ(want.y, draws[0].position.y);
                EXPECT_FLOAT_EQ(want.width, draws[0].position.width);
                EXPECT_FLOAT_EQ(want.height, draws[0].position.height);
            }
        // The background is drawn "on" when both bars show.
        const auto background = DrawsOf(m_Background);
        ASSERT_EQ(1u, background.size());
        EXPECT_EQ(c.horizontal && c.vertical, background[0].on);
    }
}

TEST_F(GUIScrollViewTest, LayoutAndUsedEventsReturnThePositionUnchangedAndStillPushTheClip)
{
    m_Position = VeltoEngine::Rect{20, 20, 100, 100};
    for (int32_t type : {kScrollViewLayout, int32_t(kInputEventUsed)})
    {
        SCOPED_TRACE(type);
        VeltoEngine::Event* event = Enter(type, 30, 30);
        // A repaint would give (0, 0) for content this small.
        const VeltoEngine::Vector2 result = Begin(VeltoEngine::Vector2{5, 7}, VeltoEngine::Rect{0, 0, 50, 50}, m_HBar, m_VBar);
        EXPECT_EQ(5.0f, result.x);
        EXPECT_EQ(7.0f, result.y);
        // The content's coordinates: from the window's corner, moved by the scroll position.
        EXPECT_FLOAT_EQ(15.0f, Event_get_mousePosition(event).x);
        EXPECT_FLOAT_EQ(17.0f, Event_get_mousePosition(event).y);
        GUI_EndScrollView(true);
        EXPECT_FLOAT_EQ(30.0f, Event_get_mousePosition(event).x);
        LeaveGUI(event);
    }
    EXPECT_TRUE(Draws().empty());
}

// The control after a scroll view gets the same id whether the bars ran, were skipped, or the event
// was the layout.
TEST_F(GUIScrollViewTest, TheBarsTakeTheirIdsInEveryPass)
{
    const struct
    {
        int32_t type;
        VeltoEngine::Rect view;
    } passes[] = {
        {kScrollViewLayout, {0, 0, 200, 200}},
        {kScrollViewRepaint, {0, 0, 200, 200}},
        {kScrollViewRepaint, {0, 0, 50, 50}},
        {kScrollViewRepaint, {0, 0, 200, 50}},
    };
    int32_t firstId = 0;
    for (const auto& p : passes)
    {
        VeltoEngine::Event* event = Enter(p.type, 50, 50);
        (void)Begin(VeltoEngine::Vector2{0, 0}, p.view, m_HBar, m_VBar);
        GUI_EndScrollView(true);
        const int32_t after = GUIUtility_GetControlID(FocusType::Passive, VeltoEngine::Rect{0, 0, 1, 1});
        LeaveGUI(event);
        if (firstId == 0)
            firstId = after;
        EXPECT_EQ(firstId, after) << p.type << " " << p.view.width << " x " << p.view.height;
    }
}

// A 100 x 100 window on content 50 x 300: only the vertical bar, which leaves all 100 points of
// height visible, so the content scrolls from 0 to 200.
TEST_F(GUIScrollViewTest, TheWheelScrolls20PerUnitAtTheNextBeginWithinTheContent)
{
    const VeltoEngine::Rect view{0, 0, 50, 300};
    const struct
    {
        float from, delta, expected;
    } cases[] = {{0, 3, 60}, {100, 3, 160}, {0, 30, 200}, {40, -3, 0}};
    for (const auto& c : cases)
    {
        VeltoEngine::Event* event = Enter(kScrollViewWheel, 50, 50, c.delta);
        (void)Begin(VeltoEngine::Vector2{0, c.from}, view, m_HBar, m_VBar);
        GUI_EndScrollView(true);
        EXPECT_TRUE(IsUsed(event)) << c.delta;
        LeaveGUI(event);
        // The caller still passes its old position: the view's state replaces it once.
        EXPECT_FLOAT_EQ(c.expected, View(kScrollViewRepaint, VeltoEngine::Vector2{0, c.from}, view).y) << c.from << " + " << c.delta;
        EXPECT_FLOAT_EQ(c.from, View(kScrollViewRepaint, VeltoEngine::Vector2{0, c.from}, view).y) << c.from << " + " << c.delta;
    }

    // Content smaller than the window does not move.
    VeltoEngine::Event* small = Enter(kScrollViewWheel, 50, 50, 3);
    (void)Begin(VeltoEngine::Vector2{0, 0}, VeltoEngine::Rect{0, 0, 50, 50}, m_HBar, m_VBar);
    GUI_EndScrollView(true);
    LeaveGUI(small);
    EXPECT_EQ(0.0f, View(kScrollViewRepaint, VeltoEngine::Vector2{0, 0}, VeltoEngine::Rect{0, 0, 50, 50}).y);

    // EndScrollView(false), or the mouse outside the window, leaves the wheel event alone.
    for (bool handle : {false, true})
    {
        const float mouse = handle ? 150.0f : 50.0f;
        VeltoEngine::Event* event = Enter(kScrollViewWheel, mouse, mouse, 3);
        (void)Begin(VeltoEngine::Vector2{0, 0}, view, m_HBar, m_VBar);
        GUI_EndScrollView(handle);
        EXPECT_FALSE(IsUsed(event)) << handle;
        LeaveGUI(event);
        EXPECT_EQ(0.0f, View(kScrollViewRepaint, VeltoEngine::Vector2{0, 0}, view).y) << handle;
    }
}

// The room a bar takes is its thickness and its margin towards the content; the wheel's limit and the
// scrollbar's agree on it, so the wheel reaches the same end the bar does.
TEST_F(GUIScrollViewTest, TheWheelStopsWhereTheScrollbarDoesBesideABarWithAMargin)
{
    RectOffset_set_top(GUIStyle_get_margin(m_HBar), 2);
    const VeltoEngine::Rect view{0, 0, 300, 300};
    VeltoEngine::Event* event = Enter(kScrollViewWheel, 50, 50, 30);
    (void)Begin(VeltoEngine::Vector2{0, 0}, view, m_HBar, m_VBar);
    GUI_EndScrollView(true);
    LeaveGUI(event);
    // 100 - 15 - 2 = 83 points of height are visible: 217 is the end.
    EXPECT_FLOAT_EQ(217.0f, View(kScrollViewRepaint, VeltoEngine::Vector2{0, 0}, view).y);
    EXPECT_FLOAT_EQ(217.0f, View(kScrollViewRepaint, VeltoEngine::Vector2{0, 1000}, view).y);
}

TEST_F(GUIScrollViewTest, EndingAViewThatWasNeverBegunRaises)
{
    EXPECT_EQ("System.ArgumentException: GUI functions can only be called from inside OnGUI.",
              ManagedRaisedText([] { GUI_EndScrollView(true); }));
    VeltoEngine::Event* event = Enter(kScrollViewRepaint, 50, 50);
    const std::string raised = ManagedRaisedText([] { GUI_EndScrollView(true); });
    LeaveGUI(event);
    EXPECT_EQ(0u, raised.find("System.InvalidOperationException")) << raised;
}
}  // namespace gui_scroll_view_tests
