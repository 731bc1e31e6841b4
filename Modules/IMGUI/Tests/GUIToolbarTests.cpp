// The GUI's toolbar and button grid: segment styles found by name with their fallbacks, the spacing
// between segments, empty grids and grids without columns, which style draws each button (the
// selected one last, in its on state), press and release, rows and snapped button edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIToolbar.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Input/InputEvent.h"

namespace gui_toolbar_tests
{
using namespace VeltoEngine;
using VeltoEngine::GUIContent;
using VeltoEngine::GUIStyle;
using VeltoEngine::Rect;

namespace
{
    // What one Internal_Draw drew.
    struct ToolbarDraw
    {
        void* style;  // the native style record
        Rect position;
        bool hover;
        bool active;
        bool on;
    };
    std::vector<ToolbarDraw> g_ToolbarDraws;
    void ToolbarRecordDraw(managed::Object*, const Internal_DrawArguments* arguments)
    {
        g_ToolbarDraws.push_back({arguments->target, arguments->position, arguments->isHover != 0, arguments->isActive != 0, arguments->on != 0});
    }
    constexpr const char* kToolbarDrawCall = "VeltoEngine.GUIStyle::Internal_Draw";

    GUIStyle* ToolbarStyle(const char* name, int32_t marginLeft = 0, int32_t marginRight = 0, float fixedWidth = 0.0f)
    {
        GUIStyle* style = GUIStyle_New();
        GUIStyle_set_name(style, managed::StringNew(name));
        RectOffset* margin = GUIStyle_get_margin(style);
        RectOffset_set_left(margin, marginLeft);
        RectOffset_set_right(margin, marginRight);
        RectOffset_set_top(margin, 0);
        RectOffset_set_bottom(margin, 0);
        GUIStyle_set_fixedWidth(style, fixedWidth);
        return style;
    }

    managed::Array* ToolbarContents(int count)
    {
        managed::Array* contents = managed::ArrayNew(GUIContentClass(), size_t(count));
        for (int i = 0; i < count; ++i)
            managed::ArraySetRef(contents, size_t(i), GUIContent_New(managed::StringNew(std::to_string(i).c_str())));
        return contents;
    }

    void* ToolbarNative(GUIStyle* style) { return style->m_Ptr; }

    class GUIToolbarTest : public IMGUIManagedTest
    {
    protected:
        void SetUp() override
        {
            IMGUIManagedTest::SetUp();
            m_Draw = managed::LookupInternalCall(kToolbarDrawCall);
            managed::AddInternalCall(kToolbarDrawCall, reinterpret_cast<const void*>(&ToolbarRecordDraw));
            g_ToolbarDraws.clear();
            m_Skin = GUI_Statics().skin;
        }
        void TearDown() override
        {
            GUI_Statics().skin = m_Skin;
            if (m_Draw != nullptr)
                managed::AddInternalCall(kToolbarDrawCall, m_Draw);
            IMGUIManagedTest::TearDown();
        }
        // One event through a grid; used tells whether the grid used the event.
        int32_t Grid(int32_t type, float x, float y, Rect position, int32_t selected, managed::Array* contents, int32_t xCount, GUIStyle* style,
                     GUIStyle* first, GUIStyle* mid, GUIStyle* last, bool* used = nullptr, ButtonSizing sizing = ButtonSizing::FixedWidth)
        {
            VeltoEngine::Event* event = EnterGUI(type, x, y);
            GetGUIState(0).scope.changed = 0;
            const int32_t result = GUI_DoButtonGrid(position, selected, contents, nullptr, xCount, style, first, mid, last, sizing);
            if (used != nullptr)
                *used = Event_get_type(event) == kInputEventUsed;
            LeaveGUI(event);
            return result;
        }

        const void* m_Draw = nullptr;
        GUISkin* m_Skin = nullptr;
    };
}

// The middle segment falls back to the base style, the first and last to the middle one; a null
// style is the skin's button.
TEST_F(GUIToolbarTest, SegmentStylesAreFoundByNameWithTheirFallbacks)
{
    GUIStyle* base = ToolbarStyle("seg");
    GUIStyle* left = ToolbarStyle("segleft");
    GUIStyle* mid = ToolbarStyle("segmid");
    GUIStyle* right = ToolbarStyle("segright");
    struct Case
    {
        const char* name;
        std::vector<GUIStyle*> customs;
        GUIStyle* first;
        GUIStyle* middle;
        GUIStyle* last;
    };
    const Case cases[] = {
        {"all three", {left, mid, right}, left, mid, right},
        {"no middle", {left, right}, left, base, right},
        {"only the middle", {mid}, mid, mid, mid},
        {"none", {}, base, base, base},
    };
    VeltoEngine::Event* event = EnterGUI(int32_t(EventType::Repaint), 0, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GUISkin* skin = GUISkin_New();
        GUISkin_OnEnable(skin);
        managed::Array* styles = managed::ArrayNew(managed::ClassOf<GUIStyle>(), c.customs.size() + 1);
        for (size_t i = 0; i < c.customs.size(); ++i)
            managed::ArraySetRef(styles, i, c.customs[i]);
        GUISkin_set_customStyles(skin, styles);
        GUI_Statics().skin = skin;
        GUIStyle* style = base;
        GUIStyle *first = nullptr, *middle = nullptr, *last = nullptr;
        GUI_FindSegmentStyles(style, first, middle, last, managed::StringNew(kGUISegmentFirstSuffix), managed::StringNew(kGUISegmentMidSuffix),
                              managed::StringNew(kGUISegmentLastSuffix));
        EXPECT_EQ(base, style);
        EXPECT_EQ(c.first, first);
        EXPECT_EQ(c.middle, middle);
        EXPECT_EQ(c.last, last);
    }
    GUIStyle* style = nullptr;
    GUIStyle *first = nullptr, *middle = nullptr, *last = nullptr;
    GUI_FindSegmentStyles(style, first, middle, last, managed::StringNew("left"), managed::StringNew("mid"), managed::StringNew("right"));
    EXPECT_EQ(GUISkin_get_button(GUI_Statics().skin), style);
    EXPECT_EQ(style, first);
    LeaveGUI(event);
}

TEST_F(GUIToolbarTest, SegmentSpacingTakesTheWiderMarginAtEachJoint)
{
    GUIStyle* base = ToolbarStyle("b", 9, 9);
    GUIStyle* first = ToolbarStyle("f", 0, 3);
    GUIStyle* mid = ToolbarStyle("m", 2, 5);
    GUIStyle* last = ToolbarStyle("l", 4, 0);
    const struct
    {
        int32_t xCount;
        int32_t spacing;
    } cases[] = {{0, 0}, {1, 0}, {2, 4}, {3, 3 + 5}, {5, 3 + 5 + 5 * 2}};
    for (const auto& c : cases)
        EXPECT_EQ(c.spacing, GUI_CalcSegmentSpacing(c.xCount, base, first, mid, last)) << c.xCount;
}

// No contents: the selection comes back and no control id is taken. No column per row: a warning.
TEST_F(GUIToolbarTest, EmptyGridsAndGridsWithoutColumnsTakeNoIds)
{
    GUIStyle* style = ToolbarStyle("b");
    for (const auto& [contents, xCount, warns] : {std::tuple{ToolbarContents(0), 3, false}, std::tuple{ToolbarContents(3), 0, true}})
    {
        IMGUIManagedLog().clear();
        VeltoEngine::Event* event = EnterGUI(int32_t(EventType::Repaint), 5, 5);
        const int32_t before = GUIUtility_GetControlID(0, FocusType::Passive);
        EXPECT_EQ(2, GUI_DoButtonGrid(Rect{0, 0, 90, 20}, 2, contents, nullptr, xCount, style, style, style, style, ButtonSizing::FixedWidth));
        EXPECT_EQ(before + 1, GUIUtility_GetControlID(0, FocusType::Passive));
        LeaveGUI(event);
        EXPECT_TRUE(g_ToolbarDraws.empty());
        EXPECT_EQ(warns ? 1u : 0u, IMGUIManagedLog().size()) << xCount;
    }
    EXPECT_TRUE(IMGUIManagedLogContains("xCount"));
}

// The first, middle and last buttons draw with their segment styles and the selected one last, on;
// a single button draws with the base style.
TEST_F(GUIToolbarTest, EachButtonDrawsWithItsSegmentStyleAndTheSelectedOneLast)
{
    GUIStyle* base = ToolbarStyle("b");
    GUIStyle* first = ToolbarStyle("f");
    GUIStyle* mid = ToolbarStyle("m");
    GUIStyle* last = ToolbarStyle("l");
    (void)Grid(int32_t(EventType::Repaint), 500, 500, Rect{0, 0, 120, 20}, 1, ToolbarContents(4), 4, base, first, mid, last);
    ASSERT_EQ(4u, g_ToolbarDraws.size());
    const void* order[] = {ToolbarNative(first), ToolbarNative(mid), ToolbarNative(last), ToolbarNative(mid)};
    const float x[] = {0, 60, 90, 30};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(order[i], g_ToolbarDraws[i].style) << i;
        EXPECT_EQ(x[i], g_ToolbarDraws[i].position.x) << i;
        EXPECT_EQ(i == 3, g_ToolbarDraws[i].on) << i;
        EXPECT_FALSE(g_ToolbarDraws[i].hover) << i;
    }

    g_ToolbarDraws.clear();
    (void)Grid(int32_t(EventType::Repaint), 10, 10, Rect{0, 0, 120, 20}, 0, ToolbarContents(1), 1, base, first, mid, last);
    ASSERT_EQ(1u, g_ToolbarDraws.size());
    EXPECT_EQ(ToolbarNative(base), g_ToolbarDraws[0].style);
    EXPECT_TRUE(g_ToolbarDraws[0].on);
    EXPECT_TRUE(g_ToolbarDraws[0].hover);
    EXPECT_EQ(120.0f, g_ToolbarDraws[0].position.width);
}

// A press takes the button under the mouse as the hot control; released over another button nothing
// is selected; released over the pressed one its index comes back and the GUI has changed.
TEST_F(GUIToolbarTest, OnlyAReleaseOverThePressedButtonSelectsIt)
{
    GUIStyle* style = ToolbarStyle("b");
    managed::Array* contents = ToolbarContents(3);
    const Rect position{0, 0, 90, 20};
    auto step = [&](int32_t type, float x, bool* used) { return Grid(type, x, 10, position, 2, contents, 3, style, style, style, style, used); };
    bool used = false;

    EXPECT_EQ(2, step(kInputEventMouseDown, 200, &used));
    EXPECT_FALSE(used);
    EXPECT_EQ(0, GUIUtility_get_hotControl());

    EXPECT_EQ(2, step(kInputEventMouseDown, 10, &used));
    EXPECT_TRUE(used);
    EXPECT_NE(0, GUIUtility_get_hotControl());
    EXPECT_EQ(2, step(kInputEventMouseDrag, 40, &used));
    EXPECT_TRUE(used);
    EXPECT_EQ(2, step(kInputEventMouseUp, 40, &used));
    EXPECT_TRUE(used);
    EXPECT_EQ(0, GetGUIState(0).scope.changed);
    EXPECT_EQ(0, GUIUtility_get_hotControl());

    (void)step(kInputEventMouseDown, 10, &used);
    EXPECT_EQ(0, step(kInputEventMouseUp, 12, &used));
    EXPECT_TRUE(used);
    EXPECT_EQ(1, GetGUIState(0).scope.changed);
    EXPECT_EQ(0, GUIUtility_get_hotControl());
}

// Seven buttons three to a row make three rows of the element height plus the vertical gap, the
// last row holding one button.
TEST_F(GUIToolbarTest, SevenButtonsThreeToARowMakeThreeRows)
{
    GUIStyle* style = ToolbarStyle("b");
    RectOffset_set_top(GUIStyle_get_margin(style), 3);
    RectOffset_set_bottom(GUIStyle_get_margin(style), 6);
    (void)Grid(int32_t(EventType::Repaint), 500, 500, Rect{0, 0, 90, 72}, -1, ToolbarContents(7), 3, style, style, style, style);
    ASSERT_EQ(7u, g_ToolbarDraws.size());
    for (size_t i = 0; i < 7; ++i)
    {
        const Rect r = g_ToolbarDraws[i].position;
        EXPECT_EQ(float(i % 3) * 30.0f, r.x) << i;
        EXPECT_EQ(float(i / 3) * 26.0f, r.y) << i;  // (72 - 2 × 6) / 3 = 20 high, 6 apart
        EXPECT_EQ(20.0f, r.height) << i;
    }
}

// Fitted to their content, buttons are as wide as their styles ask; the edges are snapped to whole
// pixels (halves to even) while the running position keeps its fractions; borders add the margins.
TEST_F(GUIToolbarTest, FittedButtonsTakeTheirStylesWidthWithSnappedEdges)
{
    GUIStyle* first = ToolbarStyle("f", 0, 0, 10.5f);
    GUIStyle* mid = ToolbarStyle("m", 0, 0, 10.5f);
    GUIStyle* last = ToolbarStyle("l", 0, 0, 7.0f);
    VeltoEngine::Event* event = EnterGUI(int32_t(EventType::Repaint), 0, 0);
    managed::Array* rects = nullptr;
    ASSERT_EQ("", ManagedRaisedText([&] {
        rects = GUI_CalcButtonRects(Rect{0.5f, 4, 100, 20}, ToolbarContents(3), 3, 99, 20, first, first, mid, last, false, ButtonSizing::FitToContent);
    }));
    ASSERT_EQ(3u, managed::ArrayGetLength(rects));
    const Rect* r = rects->Elements<Rect>();
    const float x[] = {0, 11, 22};
    const float width[] = {11, 11, 6};  // edges at 0.5 | 11 | 21.5 | 28.5
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(x[i], r[i].x) << i;
        EXPECT_EQ(width[i], r[i].width) << i;
        EXPECT_EQ(4.0f, r[i].y) << i;
    }

    GUIStyle* margined = ToolbarStyle("g", 2, 2);
    RectOffset_set_top(GUIStyle_get_margin(margined), 1);
    managed::Array* bordered =
        GUI_CalcButtonRects(Rect{10, 10, 100, 20}, ToolbarContents(1), 1, 30, 20, margined, margined, margined, margined, true, ButtonSizing::FixedWidth);
    const Rect b = bordered->Elements<Rect>()[0];
    EXPECT_EQ(8.0f, b.x);
    EXPECT_EQ(34.0f, b.width);
    EXPECT_EQ(9.0f, b.y);
    EXPECT_EQ(21.0f, b.height);
    LeaveGUI(event);
}
}  // namespace gui_toolbar_tests
