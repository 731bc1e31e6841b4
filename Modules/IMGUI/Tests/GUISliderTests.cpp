// Sliders and scrollbars: the thumb's rectangle over plain and inverted ranges, an empty range, the
// press on the thumb and the drag, the trough click of a plain slider, the page repeat of a
// scrollbar's trough with its timing and its stop under the mouse, the enlarged hit area of a thin
// thumb, and the arrow buttons' steps, timing and limits, with the companion styles found by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUISlider.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Tests/GUISliderTestSupport.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Input/InputEvent.h"

// A named namespace keeps the using-directive out of the other test files of the unity build.
namespace gui_slider_tests
{
using namespace VeltoEngine;

namespace
{
    constexpr int32_t kSliderRepaint = int32_t(EventType::Repaint);

    void ExpectRect(const VeltoEngine::Rect& want, const VeltoEngine::Rect& got, const std::string& what)
    {
        EXPECT_FLOAT_EQ(want.x, got.x) << what;
        EXPECT_FLOAT_EQ(want.y, got.y) << what;
        EXPECT_FLOAT_EQ(want.width, got.width) << what;
        EXPECT_FLOAT_EQ(want.height, got.height) << what;
    }

    class GUISliderTest : public gui_slider_support::GUIRepeatTest
    {
    protected:
        struct Result
        {
            float value;
            bool used;
            bool changed;
        };
        // One event through one slider.
        Result Slide(int32_t type, float x, float value, float size, float start, float end, float y = 10.0f)
        {
            VeltoEngine::Event* event = EnterGUI(type, x, y);
            Result result{};
            result.value = GUI_Slider(m_Position, value, size, start, end, m_Trough, m_Thumb, true, 0);
            result.used = IsUsed(event);
            result.changed = GetGUIState(0).scope.changed != 0;
            LeaveGUI(event);
            return result;
        }
        // One event through one horizontal scrollbar with 16-point buttons at either end.
        float Scroll(int32_t type, float x, float value, float size, float left, float right)
        {
            VeltoEngine::Event* event = EnterGUI(type, x, 8.0f);
            const float result = GUI_DoScrollbar(m_Bar, value, size, left, right, m_Trough, m_Thumb, m_Left, m_Right, true);
            LeaveGUI(event);
            return result;
        }

        void SetUp() override
        {
            GUIRepeatTest::SetUp();
            m_Trough = MakeStyle("trough", 0, 0);
            m_Thumb = MakeStyle("thumb", 10, 0);
            m_Left = MakeStyle("left", 16, 16);
            m_Right = MakeStyle("right", 16, 16);
        }

        // 210 wide with a 10-point thumb: two pixels per value over 0 to 100.
        VeltoEngine::Rect m_Position{0, 0, 210, 20};
        VeltoEngine::GUIStyle* m_Trough = nullptr;
        VeltoEngine::GUIStyle* m_Thumb = nullptr;
        VeltoEngine::Rect m_Bar{0, 0, 216, 16};
        VeltoEngine::GUIStyle* m_Left = nullptr;
        VeltoEngine::GUIStyle* m_Right = nullptr;
    };
}

TEST_F(GUISliderTest, TheThumbRectangleFollowsTheValueOverPlainAndInvertedRanges)
{
    // Padding left 2, right 4, top 3, bottom 5 in a 110 x 40 trough at (10, 20).
    VeltoEngine::GUIStyle* trough = MakeStyle("padded", 0, 0, 2, 4, 3, 5);
    VeltoEngine::GUIStyle* thumb = MakeStyle("thumb", 4, 4);
    const VeltoEngine::Rect position{10, 20, 110, 40};
    const struct
    {
        const char* what;
        bool horizontal;
        float value, size, start, end;
        VeltoEngine::Rect thumb;
    } cases[] = {
        // ppv = (110 - 6 - 4) / 100 = 1.
        {"horizontal", true, 30, 10, 0, 100, {30 + 10 + 2, 23, 14, 32}},
        {"horizontal, value past the end is clamped", true, 200, 10, 0, 100, {90 + 10 + 2, 23, 14, 32}},
        // Inverted: ppv = -1; the thumb ignores the top and vertical padding.
        {"horizontal, inverted", true, 30, 10, 100, 0, {-1 * (30 + 10 - 100) + 10 + 2, 20, 14, 40}},
        // ppv = (40 - 8 - 4) / 28 = 1.
        {"vertical", false, 5, 2, 0, 28, {12, 5 + 20 + 3, 104, 6}},
        {"vertical, inverted", false, 5, 2, 28, 0, {12, -1 * (5 + 2 - 28) + 20 + 3, 104, 6}},
    };
    VeltoEngine::Event* event = EnterGUI(kSliderRepaint, 0, 0);
    for (const auto& c : cases)
    {
        const SliderHandler handler{position, c.value, c.size, c.start, c.end, trough, thumb, c.horizontal, 1};
        ExpectRect(c.thumb, handler.ThumbRect(), c.what);
    }
    LeaveGUI(event);
}

TEST_F(GUISliderTest, AnEmptyRangeIgnoresPressesAndDrawsNoThumb)
{
    const Result press = Slide(kInputEventMouseDown, 50, 5, 0, 5, 5);
    EXPECT_EQ(5.0f, press.value);
    EXPECT_FALSE(press.used);
    EXPECT_FALSE(press.changed);
    EXPECT_EQ(0, GUIUtility_get_hotControl());

    (void)Slide(kSliderRepaint, 50, 5, 0, 5, 5);
    EXPECT_EQ(1u, DrawsOf(m_Trough).size());
    EXPECT_TRUE(DrawsOf(m_Thumb).empty());
    // A real range draws both.
    ClearDraws();
    (void)Slide(kSliderRepaint, 50, 5, 0, 0, 10);
    EXPECT_EQ(1u, DrawsOf(m_Thumb).size());
}

TEST_F(GUISliderTest, APressOnTheThumbChangesNothingAndADragMovesByPixelsPerValueFromTheStart)
{
    // Value 40: the thumb covers x 80 to 90.
    const Result press = Slide(kInputEventMouseDown, 85, 40, 0, 0, 100);
    EXPECT_EQ(40.0f, press.value);
    EXPECT_TRUE(press.used);
    EXPECT_FALSE(press.changed);
    EXPECT_NE(0, GUIUtility_get_hotControl());

    const struct
    {
        float mouseX;
        float current;  // what the caller passes back
        float expected;
    } drags[] = {
        {105, 40, 50},    // 20 pixels, 10 values
        {125, 50, 60},    // measured from the drag's start, not from the value passed
        {500, 60, 100},   // clamped at the end
        {-300, 100, 0},   // and at the start
        {85, 0, 40},
    };
    for (const auto& d : drags)
    {
        const Result drag = Slide(kInputEventMouseDrag, d.mouseX, d.current, 0, 0, 100);
        EXPECT_FLOAT_EQ(d.expected, drag.value) << d.mouseX;
        EXPECT_TRUE(drag.used);
        EXPECT_TRUE(drag.changed);
    }

    const Result release = Slide(kInputEventMouseUp, 85, 40, 0, 0, 100);
    EXPECT_TRUE(release.used);
    EXPECT_EQ(0, GUIUtility_get_hotControl());
    // Without the hot control a drag is nobody's.
    const Result late = Slide(kInputEventMouseDrag, 150, 40, 0, 0, 100);
    EXPECT_EQ(40.0f, late.value);
    EXPECT_FALSE(late.used);
}

TEST_F(GUISliderTest, ATroughClickOnAPlainSliderCentresTheThumbOnTheMouse)
{
    const struct
    {
        const char* what;
        float start, end, mouseX, expected;
    } cases[] = {
        {"plain", 0, 100, 150, 72.5f},        // thumb from 145 to 155
        {"inverted", 100, 0, 150, 27.5f},     // the same pixels, values from the other end
        {"past the end", 0, 100, 208, 100},  // clamped
    };
    for (const auto& c : cases)
    {
        const float current = c.start < c.end ? 0.0f : 100.0f;  // the thumb at the left end
        const Result click = Slide(kInputEventMouseDown, c.mouseX, current, 0, c.start, c.end);
        EXPECT_FLOAT_EQ(c.expected, click.value) << c.what;
        EXPECT_TRUE(click.changed) << c.what;
        EXPECT_TRUE(click.used) << c.what;
        if (c.expected != 100.0f)
        {
            // The thumb is centred on the mouse.
            VeltoEngine::Event* event = EnterGUI(kSliderRepaint, c.mouseX, 10);
            const SliderHandler handler{m_Position, click.value, 0, c.start, c.end, m_Trough, m_Thumb, true, 1};
            const VeltoEngine::Rect thumb = handler.ThumbRect();
            LeaveGUI(event);
            EXPECT_FLOAT_EQ(c.mouseX, thumb.x + thumb.width * 0.5f) << c.what;
        }
        // The jump starts a drag from the new value.
        const Result drag = Slide(kInputEventMouseDrag, c.mouseX + 10, click.value, 0, c.start, c.end);
        EXPECT_FLOAT_EQ(std::min(100.0f, std::max(0.0f, click.value + (c.start < c.end ? 5.0f : -5.0f))), drag.value) << c.what;
        (void)Slide(kInputEventMouseUp, c.mouseX, drag.value, 0, c.start, c.end);
    }
}

// Size 10 over 0 to 100 in 200 pixels without a thumb size: the thumb is 20 pixels; the mouse held at
// x 150 pages 9 values at a time until the thumb reaches it, on either orientation of the range.
TEST_F(GUISliderTest, PagingRepeatsAfter250MsThenEvery30MsAndStopsUnderTheMouse)
{
    m_Position = VeltoEngine::Rect{0, 0, 200, 20};
    m_Thumb = MakeStyle("thumb", 0, 0);
    const struct
    {
        const char* what;
        float start, end, from, step, last;
    } cases[] = {
        {"plain", 0, 100, 0, 9, 72},
        {"inverted", 100, 0, 90, -9, 18},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Result press = Slide(kInputEventMouseDown, 150, c.from, 10, c.start, c.end);
        EXPECT_FLOAT_EQ(c.from + c.step, press.value);
        EXPECT_TRUE(press.changed);
        EXPECT_NE(0, GUIUtility_get_hotControl());
        float value = press.value;

        // Not before 250 ms.
        AdvanceMs(249);
        EXPECT_FLOAT_EQ(value, Slide(kSliderRepaint, 150, value, 10, c.start, c.end).value);
        AdvanceMs(1);
        const Result first = Slide(kSliderRepaint, 150, value, 10, c.start, c.end);
        EXPECT_FLOAT_EQ(value + c.step, first.value);
        EXPECT_TRUE(first.changed);
        value = first.value;
        // Then every 30 ms.
        AdvanceMs(29);
        EXPECT_FLOAT_EQ(value, Slide(kSliderRepaint, 150, value, 10, c.start, c.end).value);
        while (value != c.last)
        {
            AdvanceMs(30);
            const float next = Slide(kSliderRepaint, 150, value, 10, c.start, c.end).value;
            ASSERT_FLOAT_EQ(value + c.step, next);
            value = next;
        }
        // The thumb is under the mouse now: the next repaint lets go of the hot control.
        EXPECT_NE(0, GUIUtility_get_hotControl());
        AdvanceMs(30);
        EXPECT_FLOAT_EQ(value, Slide(kSliderRepaint, 150, value, 10, c.start, c.end).value);
        EXPECT_EQ(0, GUIUtility_get_hotControl());
        AdvanceMs(300);
        EXPECT_FLOAT_EQ(value, Slide(kSliderRepaint, 150, value, 10, c.start, c.end).value);
    }

    // A held page repeat does not page when the mouse has moved to the thumb's other side.
    (void)Slide(kInputEventMouseDown, 150, 0, 10, 0, 100);
    AdvanceMs(250);
    EXPECT_FLOAT_EQ(9.0f, Slide(kSliderRepaint, 5, 9, 10, 0, 100).value);
}

TEST_F(GUISliderTest, AThumbNarrowerThan12PixelsIsHitWithin12)
{
    // 104 wide with a 4-point thumb: one pixel per value; value 50 puts the thumb at 50 to 54, hit
    // from 46 to 58.
    m_Position = VeltoEngine::Rect{0, 0, 104, 20};
    m_Thumb = MakeStyle("thin", 4, 0);
    const struct
    {
        float mouseX;
        bool onThumb;
    } cases[] = {{46, true}, {47, true}, {52, true}, {57.9f, true}, {45.9f, false}, {58, false}};
    for (const auto& c : cases)
    {
        const Result press = Slide(kInputEventMouseDown, c.mouseX, 50, 0, 0, 100);
        EXPECT_EQ(!c.onThumb, press.changed) << c.mouseX;
        EXPECT_EQ(c.onThumb, press.value == 50.0f) << c.mouseX;
        (void)Slide(kInputEventMouseUp, c.mouseX, 50, 0, 0, 100);
    }
}

// The buttons step on the first repaint after the press, then once 250 ms have passed and every 30 ms
// after that, towards the button's end of the range, and never beyond [min, max - size].
TEST_F(GUISliderTest, ArrowButtonsStepTenWithTheRepeatTimingWithinTheRange)
{
    const struct
    {
        const char* what;
        float left, right, from;
        float buttonX;  // 205: the right button, 8: the left one
        float step, limit;
    } cases[] = {
        {"right button", 0, 100, 0, 205, 10, 80},
        {"left button", 0, 100, 80, 8, -10, 0},
        {"right button, inverted", 100, 0, 80, 205, -10, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        float value = Scroll(kInputEventMouseDown, c.buttonX, c.from, 20, c.left, c.right);
        EXPECT_FLOAT_EQ(c.from, value);
        value = Scroll(kSliderRepaint, c.buttonX, value, 20, c.left, c.right);
        EXPECT_FLOAT_EQ(c.from + c.step, value);
        AdvanceMs(249);
        EXPECT_FLOAT_EQ(value, Scroll(kSliderRepaint, c.buttonX, value, 20, c.left, c.right));
        AdvanceMs(1);
        value = Scroll(kSliderRepaint, c.buttonX, value, 20, c.left, c.right);
        EXPECT_FLOAT_EQ(c.from + 2 * c.step, value);
        AdvanceMs(29);
        EXPECT_FLOAT_EQ(value, Scroll(kSliderRepaint, c.buttonX, value, 20, c.left, c.right));
        AdvanceMs(1);
        value = Scroll(kSliderRepaint, c.buttonX, value, 20, c.left, c.right);
        EXPECT_FLOAT_EQ(c.from + 3 * c.step, value);
        // Moved off the button, it does not step.
        AdvanceMs(30);
        EXPECT_FLOAT_EQ(value, Scroll(kSliderRepaint, 100, value, 20, c.left, c.right));
        for (int i = 0; i < 20; ++i)
        {
            AdvanceMs(30);
            value = Scroll(kSliderRepaint, c.buttonX, value, 20, c.left, c.right);
        }
        EXPECT_FLOAT_EQ(c.limit, value);
        (void)Scroll(kInputEventMouseUp, c.buttonX, value, 20, c.left, c.right);
        EXPECT_EQ(0, GUI_Statics().scrollControlId);
        EXPECT_EQ(0, GUIUtility_get_hotControl());
    }
}

TEST_F(GUISliderTest, ScrollbarsFindTheirThumbAndButtonsByTheStyleNameAndSuffix)
{
    VeltoEngine::GUISkin* skin = GUISkin_New();
    VeltoEngine::GUIStyle* bar = MakeStyle("bar", 0, 0);
    VeltoEngine::GUIStyle* thumb = MakeStyle("bar thumb", 0, 0);
    VeltoEngine::GUIStyle* up = MakeStyle("bar up", 0, 16);
    VeltoEngine::GUIStyle* down = MakeStyle("bar down", 0, 16);
    managed::Array* customs = managed::ArrayNew(managed::ClassOf<VeltoEngine::GUIStyle>(), 3);
    managed::ArraySetRef(customs, 0, thumb);
    managed::ArraySetRef(customs, 1, up);
    managed::ArraySetRef(customs, 2, down);
    GUISkin_set_customStyles(skin, customs);
    const VeltoEngine::Rect position{0, 0, 16, 216};
    auto vertical = [&](int32_t type, float y, float value) {
        VeltoEngine::Event* event = EnterGUI(type, 8, y);
        GUI_Statics().skin = skin;
        const float result = GUI_VerticalScrollbar(position, value, 20, 0, 100, bar);
        LeaveGUI(event);
        return result;
    };
    // The down button at the bottom 16 points steps down; the up button's top 16 points are no
    // trough.
    EXPECT_FLOAT_EQ(0.0f, vertical(kInputEventMouseDown, 210, 0));
    EXPECT_FLOAT_EQ(10.0f, vertical(kSliderRepaint, 210, 0));
    ASSERT_EQ(1u, DrawsOf(down).size());
    ExpectRect(VeltoEngine::Rect{0, 200, 16, 16}, DrawsOf(down)[0].position, "down button");
    ExpectRect(VeltoEngine::Rect{0, 16, 16, 184}, DrawsOf(bar)[0].position, "trough");
    EXPECT_EQ(1u, DrawsOf(thumb).size());
    (void)vertical(kInputEventMouseUp, 210, 10);
    EXPECT_TRUE(IMGUIManagedLog().empty());

    // The horizontal bar asks for " left" and " right", which this skin lacks.
    VeltoEngine::Event* event = EnterGUI(kSliderRepaint, 0, 0);
    GUI_Statics().skin = skin;
    (void)GUI_HorizontalScrollbar(VeltoEngine::Rect{0, 0, 100, 16}, 0, 10, 0, 100, bar);
    LeaveGUI(event);
    EXPECT_TRUE(IMGUIManagedLogContains("Unable to find style 'bar left'"));
    EXPECT_TRUE(IMGUIManagedLogContains("Unable to find style 'bar right'"));
}

TEST_F(GUISliderTest, SlidersOutsideOnGUIRaiseArgumentException)
{
    const std::string kOutside = "System.ArgumentException: GUI functions can only be called from inside OnGUI.";
    EXPECT_EQ(kOutside, ManagedRaisedText([&] { (void)GUI_HorizontalSlider(m_Position, 1, 0, 10, m_Trough, m_Thumb); }));
    EXPECT_EQ(kOutside, ManagedRaisedText([&] { (void)GUI_DoScrollbar(m_Bar, 1, 1, 0, 10, m_Trough, m_Thumb, m_Left, m_Right, true); }));
}
}  // namespace gui_slider_tests
