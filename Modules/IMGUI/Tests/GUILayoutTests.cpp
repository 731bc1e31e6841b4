// The automatic layout: the tree's rows and columns measured and placed as tables of small trees
// (surplus and stretch weights, rounding, margins moved onto plain groups or taken as padding, row
// heights, scroll-group extents), the option order and the cursor of later events; then the driver
// over real events and styles (placeholders, screen limits, per-owner trees, wrapped text, the group
// stack's failures).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

// Everything in a namespace of its own: the test executable is one unity unit.
namespace gui_layout_tests
{
using namespace VeltoEngine;
// The managed classes (the engine's native style and content records have the same names).
using VeltoEngine::GUIContent;
using VeltoEngine::GUIStyle;
using VeltoEngine::Rect;
using VeltoEngine::RectOffset;

namespace
{
    // ---- Small trees ----
    struct LayoutChild
    {
        float minWidth;
        float maxWidth;
        int32_t stretch;
    };

    // A plain entry of the given width limits and a fixed height of 10.
    GUILayoutEntry* LayoutEntryOf(float minWidth, float maxWidth, int32_t stretch = 0)
    {
        GUILayoutEntry* entry = GUILayoutEntry_New(minWidth, maxWidth, 10.0f, 10.0f, nullptr, nullptr);
        entry->stretchWidth = stretch;
        return entry;
    }
    GUILayoutGroup* LayoutRow()
    {
        GUILayoutGroup* group = GUILayoutGroup_New();
        group->isVertical = false;
        return group;
    }
    GUILayoutGroup* LayoutColumn() { return GUILayoutGroup_New(); }
    // An empty plain group: it measures to nothing and carries only the margin it is given (a plain
    // group with no children keeps its own margin record through the passes).
    GUILayoutGroup* LayoutMarginOnly(int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        GUILayoutGroup* group = GUILayoutGroup_New();
        group->stretchWidth = 0;
        group->stretchHeight = 0;
        RectOffset_set_left(group->m_Margin, left);
        RectOffset_set_right(group->m_Margin, right);
        RectOffset_set_top(group->m_Margin, top);
        RectOffset_set_bottom(group->m_Margin, bottom);
        return group;
    }
    void LayoutPlaceWidth(GUILayoutGroup* group, float width)
    {
        group->CalcWidth();
        group->SetHorizontal(0.0f, width);
    }
    void LayoutPlace(GUILayoutGroup* group, float width, float height)
    {
        LayoutPlaceWidth(group, width);
        group->CalcHeight();
        group->SetVertical(0.0f, height);
    }
    GUILayoutEntry* LayoutChildAt(GUILayoutGroup* group, int32_t index) { return GUILayoutGroup_EntryAt(group, index); }

    using GUILayoutTreeTest = IMGUIManagedTest;
}

// How a row hands out its width: from the minimum towards the maximum by one shared fraction, any
// surplus beyond the maxima only to stretching children by weight, positions and sizes rounded
// (halves to even) while the running position keeps its fractions.
TEST_F(GUILayoutTreeTest, RowDividesItsWidthAsTheTableSays)
{
    struct Case
    {
        const char* name;
        std::vector<LayoutChild> children;
        float width;
        std::vector<float> x;
        std::vector<float> widths;
    };
    const Case cases[] = {
        {"surplus without stretch stays empty", {{20, 20, 0}, {30, 30, 0}}, 100, {0, 20}, {20, 30}},
        {"surplus goes to the stretching child only", {{20, 20, 0}, {30, 30, 1}}, 100, {0, 20}, {20, 80}},
        {"weights share the surplus", {{0, 0, 1}, {0, 0, 3}}, 100, {0, 25}, {25, 75}},
        {"a flexible space of weight 10000 beside weight 1", {{0, 0, 10000}, {10, 10, 1}}, 10011, {0, 10000}, {10000, 11}},
        {"three 10.5-point children", {{10.5f, 10.5f, 0}, {10.5f, 10.5f, 0}, {10.5f, 10.5f, 0}}, 31.5f, {0, 10, 21}, {10, 10, 10}},
        {"between minimum and maximum by one fraction", {{10, 30, 0}, {10, 50, 0}}, 60, {0, 23}, {23, 37}},
        {"too narrow: every child at its minimum", {{10, 30, 0}, {10, 50, 1}}, 5, {0, 10}, {10, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GUILayoutGroup* row = LayoutRow();
        for (const LayoutChild& child : c.children)
            GUILayoutGroup_Add(row, LayoutEntryOf(child.minWidth, child.maxWidth, child.stretch));
        LayoutPlaceWidth(row, c.width);
        for (size_t i = 0; i < c.children.size(); ++i)
        {
            EXPECT_EQ(c.x[i], LayoutChildAt(row, int32_t(i))->rect.x) << "child " << i;
            EXPECT_EQ(c.widths[i], LayoutChildAt(row, int32_t(i))->rect.width) << "child " << i;
        }
    }
}

// The measuring pass of a row and a column: sums along the stacking axis with the group's spacing,
// maxima across it, stretch weights added up; a column clamps children that do not stretch.
TEST_F(GUILayoutTreeTest, GroupsMeasureSumsAlongAndMaximaAcross)
{
    GUILayoutGroup* row = LayoutRow();
    row->spacing = 4.0f;
    GUILayoutGroup_Add(row, LayoutEntryOf(10, 20, 1));
    GUILayoutGroup_Add(row, LayoutEntryOf(30, 40, 2));
    row->CalcWidth();
    EXPECT_EQ(44.0f, row->minWidth);
    EXPECT_EQ(64.0f, row->maxWidth);
    EXPECT_EQ(3, row->m_StretchableCountX);
    // The plain style stretches: one from the style settings, the children's three, one for the flag.
    EXPECT_EQ(5, row->stretchWidth);
    // The children's extents include the gaps while the width handed out has them taken off, so a
    // row at its maximum width leaves the gaps' worth at its end.
    row->SetHorizontal(0.0f, 64.0f);
    EXPECT_EQ(18.0f, LayoutChildAt(row, 0)->rect.width);
    EXPECT_EQ(22.0f, LayoutChildAt(row, 1)->rect.x);
    EXPECT_EQ(38.0f, LayoutChildAt(row, 1)->rect.width);

    GUILayoutGroup* column = LayoutColumn();
    GUILayoutGroup_Add(column, LayoutEntryOf(10, 20));
    GUILayoutGroup_Add(column, LayoutEntryOf(30, 40));
    LayoutPlace(column, 100.0f, 100.0f);
    EXPECT_EQ(30.0f, column->minWidth);
    EXPECT_EQ(40.0f, column->maxWidth);
    EXPECT_EQ(20.0f, LayoutChildAt(column, 0)->rect.width);  // clamped to its maximum
    EXPECT_EQ(40.0f, LayoutChildAt(column, 1)->rect.width);
    EXPECT_EQ(10.0f, LayoutChildAt(column, 1)->rect.y);
    EXPECT_EQ(20.0f, column->minHeight);
}

// Margins: neighbours in a row keep the larger of the two facing margins; a plain group without a
// height option takes its children's outer margins as its own margin, with a height option it keeps
// them inside as padding; a row's height ignores its children's vertical margins.
TEST_F(GUILayoutTreeTest, MarginsCollapseMoveOutwardOrBecomePadding)
{
    GUILayoutGroup* row = LayoutRow();
    GUILayoutGroup_Add(row, LayoutEntryOf(10, 10));
    GUILayoutGroup_Add(row, LayoutMarginOnly(4, 6, 0, 0));
    GUILayoutGroup_Add(row, LayoutEntryOf(10, 10));
    LayoutPlaceWidth(row, 100.0f);
    EXPECT_EQ(30.0f, row->minWidth);
    EXPECT_EQ(14.0f, LayoutChildAt(row, 1)->rect.x);
    EXPECT_EQ(20.0f, LayoutChildAt(row, 2)->rect.x);

    struct Case
    {
        const char* name;
        managed::Array* options;
        int32_t marginLeft, marginRight;
        float minWidth;
        float childX;
    };
    const Case cases[] = {
        {"no option: the margins move onto the group", nullptr, 3, 5, 4, 0},
        {"a height option: the margins are padding", GUILayoutOption_NewArray({GUILayoutOption_NewFloat(GUILayoutOptionType::minHeight, 1)}), 0, 0, 12, 3},
        {"a width option alone does not decide the width pass",
         GUILayoutOption_NewArray({GUILayoutOption_NewFloat(GUILayoutOptionType::minWidth, 1)}), 3, 5, 4, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GUILayoutGroup* column = LayoutColumn();
        column->ApplyOptions(c.options);
        GUILayoutGroup_Add(column, LayoutMarginOnly(3, 9, 0, 0));
        GUILayoutGroup_Add(column, LayoutMarginOnly(7, 5, 0, 0));
        LayoutPlaceWidth(column, 50.0f);
        EXPECT_EQ(c.marginLeft, RectOffset_get_left(column->m_Margin));
        EXPECT_EQ(c.marginRight, RectOffset_get_right(column->m_Margin));
        EXPECT_EQ(c.minWidth, column->minWidth);
        EXPECT_EQ(c.childX, LayoutChildAt(column, 0)->rect.x);
    }

    // Heights: a row takes its tallest child, margins aside; a column adds the facing margins.
    GUILayoutGroup* tallRow = LayoutRow();
    GUILayoutGroup_Add(tallRow, LayoutEntryOf(10, 10));
    GUILayoutGroup_Add(tallRow, LayoutMarginOnly(0, 0, 5, 7));
    tallRow->CalcWidth();
    tallRow->CalcHeight();
    EXPECT_EQ(10.0f, tallRow->m_ChildMinHeight);
    EXPECT_EQ(10.0f, tallRow->minHeight);
    GUILayoutGroup* tallColumn = LayoutColumn();
    GUILayoutGroup_Add(tallColumn, LayoutEntryOf(10, 10));
    GUILayoutGroup_Add(tallColumn, LayoutMarginOnly(0, 0, 5, 7));
    tallColumn->CalcWidth();
    tallColumn->CalcHeight();
    EXPECT_EQ(15.0f, tallColumn->m_ChildMinHeight);
}

// Spaces (entries of the shared spacer style) count with their size but take no margin and no
// spacing in the measuring pass; the spacer style never stretches, whatever a script set.
TEST_F(GUILayoutTreeTest, SpacersTakeNoMarginOrSpacing)
{
    GUIStyle* spacer = GUILayoutUtility_get_spacerStyle();
    GUIStyle_set_stretchWidth(spacer, true);
    EXPECT_EQ(spacer, GUILayoutUtility_get_spacerStyle());
    EXPECT_FALSE(GUIStyle_get_stretchWidth(spacer));

    GUILayoutGroup* row = LayoutRow();
    row->spacing = 4.0f;
    GUILayoutGroup_Add(row, LayoutEntryOf(10, 10));
    GUILayoutGroup_Add(row, GUILayoutEntry_New(6, 6, 0, 0, spacer, nullptr));
    GUILayoutGroup_Add(row, LayoutEntryOf(10, 10));
    LayoutPlaceWidth(row, 30.0f);
    EXPECT_EQ(30.0f, row->minWidth);
    EXPECT_EQ(14.0f, LayoutChildAt(row, 1)->rect.x);
    EXPECT_EQ(6.0f, LayoutChildAt(row, 1)->rect.width);
    EXPECT_EQ(24.0f, LayoutChildAt(row, 2)->rect.x);
}

// An empty group measures to its padding and its vertical pass sets only its own rectangle.
TEST_F(GUILayoutTreeTest, EmptyGroupMeasuresToNothing)
{
    GUILayoutGroup* group = LayoutColumn();
    LayoutPlace(group, 40.0f, 30.0f);
    EXPECT_EQ(0.0f, group->minWidth);
    EXPECT_EQ(0.0f, group->maxHeight);
    EXPECT_EQ(40.0f, group->rect.width);
    EXPECT_EQ(30.0f, group->rect.height);
}

// A scroll view's group: its content may be wider or taller than the view, it asks for at most 32
// points unless an option gives a minimum, and it tells the view which scrollbar it needs.
TEST_F(GUILayoutTreeTest, ScrollGroupKeepsTheContentExtents)
{
    struct Case
    {
        const char* name;
        float contentWidth;
        managed::Array* options;
        float width;
        float minWidth;
        bool needsHorizontal;
        float clientWidth;
    };
    const Case cases[] = {
        {"wide content: a horizontal scrollbar", 200, nullptr, 100, 32, true, 200},
        {"narrow content keeps its own minimum", 20, nullptr, 100, 20, false, 100},
        {"an option's minimum wins", 200, GUILayoutOption_NewArray({GUILayoutOption_NewFloat(GUILayoutOptionType::minWidth, 50)}), 100, 50, true, 200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GUIScrollGroup* scroll = GUIScrollGroup_New();
        scroll->ApplyOptions(c.options);
        GUILayoutGroup_Add(scroll, LayoutEntryOf(c.contentWidth, c.contentWidth));
        scroll->CalcWidth();
        EXPECT_EQ(c.minWidth, scroll->minWidth);
        EXPECT_EQ(c.contentWidth, scroll->calcMinWidth);
        scroll->SetHorizontal(0.0f, c.width);
        EXPECT_EQ(c.needsHorizontal, scroll->needsHorizontalScrollbar);
        EXPECT_EQ(c.clientWidth, scroll->clientWidth);
        EXPECT_EQ(c.width, scroll->rect.width);
    }

    // Taller than the view: the content keeps its height and the client height is the content's.
    GUIScrollGroup* scroll = GUIScrollGroup_New();
    GUILayoutGroup_Add(scroll, GUILayoutEntry_New(10, 10, 300, 300, nullptr, nullptr));
    LayoutPlace(scroll, 100.0f, 80.0f);
    EXPECT_EQ(32.0f, scroll->minHeight);
    EXPECT_EQ(300.0f, scroll->clientHeight);
    EXPECT_EQ(80.0f, scroll->rect.height);
    EXPECT_EQ(300.0f, LayoutChildAt(scroll, 0)->rect.height);
}

// Options apply in list order; a later maximum below a minimum lowers the minimum, a later minimum
// above a maximum raises the maximum; a stretch option sets the weight, a maximum clears it.
TEST_F(GUILayoutTreeTest, OptionsApplyInListOrder)
{
    using T = GUILayoutOptionType;
    struct Case
    {
        const char* name;
        std::vector<GUILayoutOption*> options;
        float minWidth, maxWidth;
        int32_t stretchWidth;
    };
    const Case cases[] = {
        {"minimum then a lower maximum", {GUILayoutOption_NewFloat(T::minWidth, 50), GUILayoutOption_NewFloat(T::maxWidth, 30)}, 30, 30, 0},
        {"maximum then a higher minimum", {GUILayoutOption_NewFloat(T::maxWidth, 30), GUILayoutOption_NewFloat(T::minWidth, 50)}, 50, 50, 0},
        {"fixed width", {GUILayoutOption_NewFloat(T::fixedWidth, 40)}, 40, 40, 0},
        {"stretch after a maximum", {GUILayoutOption_NewFloat(T::maxWidth, 30), GUILayoutOption_NewInt(T::stretchWidth, 3)}, 5, 30, 3},
        {"maximum after a stretch", {GUILayoutOption_NewInt(T::stretchWidth, 3), GUILayoutOption_NewFloat(T::maxWidth, 30)}, 5, 30, 0},
        {"other types are ignored", {GUILayoutOption_NewInt(T::alignMiddle, 1)}, 5, 100, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GUILayoutEntry* entry = LayoutEntryOf(5, 100, 1);
        managed::Array* options = managed::ArrayNew(GUILayoutOptionClass(), c.options.size());
        for (size_t i = 0; i < c.options.size(); ++i)
            options->Elements<GUILayoutOption*>()[i] = c.options[i];
        entry->ApplyOptions(options);
        EXPECT_EQ(c.minWidth, entry->minWidth);
        EXPECT_EQ(c.maxWidth, entry->maxWidth);
        EXPECT_EQ(c.stretchWidth, entry->stretchWidth);
    }

    // A group notes which axis an option gave and takes its spacing.
    GUILayoutGroup* group = LayoutColumn();
    group->ApplyOptions(GUILayoutOption_NewArray({GUILayoutOption_NewFloat(T::maxHeight, 30), GUILayoutOption_NewInt(T::spacing, 6)}));
    EXPECT_TRUE(group->m_UserSpecifiedHeight);
    EXPECT_FALSE(group->m_UserSpecifiedWidth);
    EXPECT_EQ(6.0f, group->spacing);
}

// Later events walk the recorded entries: past the end is the script's mismatch and raises; the last
// rectangle before any entry was handed out logs and answers the placeholder.
TEST_F(GUILayoutTreeTest, CursorWalksTheRecordedEntries)
{
    GUILayoutGroup* group = LayoutColumn();
    GUILayoutGroup_Add(group, LayoutEntryOf(10, 10));
    LayoutPlace(group, 50.0f, 50.0f);

    const Rect before = GUILayoutGroup_GetLast(group);
    EXPECT_EQ(0.0f, before.x);
    EXPECT_EQ(1.0f, before.width);
    EXPECT_EQ(1.0f, before.height);
    EXPECT_EQ(1u, IMGUIManagedLog().size());

    EXPECT_EQ(LayoutChildAt(group, 0), GUILayoutGroup_GetNext(group));
    EXPECT_EQ(10.0f, GUILayoutGroup_GetLast(group).width);
    EXPECT_EQ(0u, ManagedRaisedText([&] { GUILayoutGroup_GetNext(group); }).rfind("System.ArgumentException: ", 0));
    GUILayoutGroup_ResetCursor(group);
    EXPECT_EQ(LayoutChildAt(group, 0), GUILayoutGroup_GetNext(group));
}

namespace
{
    // A screen of 300 × 200 pixels for the layout driver's tests.
    int32_t LayoutTestScreenWidth() { return 300; }
    int32_t LayoutTestScreenHeight() { return 200; }

    // A style that neither stretches nor has a fixed size, and one of a fixed size.
    GUIStyle* LayoutStillStyle()
    {
        GUIStyle* style = GUIStyle_New();
        GUIStyle_set_stretchWidth(style, false);
        GUIStyle_set_stretchHeight(style, false);
        return style;
    }
    GUIStyle* LayoutFixedStyle(float width, float height)
    {
        GUIStyle* style = LayoutStillStyle();
        GUIStyle_set_fixedWidth(style, width);
        GUIStyle_set_fixedHeight(style, height);
        return style;
    }

    // The driver's fixture: inside OnGUI on display 0, the master event current, the test screen.
    class GUILayoutDriverTest : public GUILayoutTreeTest
    {
    protected:
        void SetUp() override
        {
            GUILayoutTreeTest::SetUp();
            m_ScreenWidth = managed::LookupInternalCall("VeltoEngine.Screen::get_width");
            m_ScreenHeight = managed::LookupInternalCall("VeltoEngine.Screen::get_height");
            managed::AddInternalCall("VeltoEngine.Screen::get_width", reinterpret_cast<const void*>(&LayoutTestScreenWidth));
            managed::AddInternalCall("VeltoEngine.Screen::get_height", reinterpret_cast<const void*>(&LayoutTestScreenHeight));
            Event_Internal_MakeMasterEventCurrent(0);
            GetCurrentGUIState().guiDepth = 1;
        }
        void TearDown() override
        {
            GetCurrentGUIState().guiDepth = 0;
            if (m_ScreenWidth != nullptr)
                managed::AddInternalCall("VeltoEngine.Screen::get_width", m_ScreenWidth);
            if (m_ScreenHeight != nullptr)
                managed::AddInternalCall("VeltoEngine.Screen::get_height", m_ScreenHeight);
            GUILayoutTreeTest::TearDown();
        }
        static void Event(EventType type) { Event_set_type(Event_get_current(), int32_t(type)); }
        static bool IsPlaceholder(const Rect& r) { return r.x == 0.0f && r.y == 0.0f && r.width == 1.0f && r.height == 1.0f; }

        const void* m_ScreenWidth = nullptr;
        const void* m_ScreenHeight = nullptr;
    };

    void LayoutExpectRect(const Rect& expected, const Rect& actual)
    {
        EXPECT_EQ(expected.x, actual.x);
        EXPECT_EQ(expected.y, actual.y);
        EXPECT_EQ(expected.width, actual.width);
        EXPECT_EQ(expected.height, actual.height);
    }
}

// One owner's frame: the layout event records the requests and answers the placeholder, the used
// event answers the placeholder too, and the repaint event hands out the laid-out rectangles in the
// recorded order.
TEST_F(GUILayoutDriverTest, RequestsGetThePlaceholderThenTheirRectangles)
{
    GUIStyle* fixed = LayoutFixedStyle(40, 20);
    GUIStyle* small = LayoutFixedStyle(10, 10);
    auto ownerPass = [&](Rect* first, Rect* third, Rect* last) {
        GUILayoutUtility_Begin(101);
        *first = GUILayoutUtility_GetRect(40, 20, fixed, nullptr);
        GUILayoutUtility_BeginLayoutGroup(GUIStyle_get_none(), nullptr, GUILayoutGroupClass())->isVertical = false;
        GUILayoutUtility_GetRect(10, 10, small, nullptr);
        *third = GUILayoutUtility_GetRect(10, 10, small, nullptr);
        *last = GUILayoutUtility_GetLastRect();
        GUILayoutUtility_EndLayoutGroup();
    };
    Rect first{}, third{}, last{};
    Event(EventType::Layout);
    ownerPass(&first, &third, &last);
    EXPECT_TRUE(IsPlaceholder(first));
    EXPECT_TRUE(IsPlaceholder(third));
    EXPECT_TRUE(IsPlaceholder(last));
    GUILayoutUtility_Layout();

    Event(EventType::Used);
    GUILayoutUtility_Begin(101);
    EXPECT_TRUE(IsPlaceholder(GUILayoutUtility_GetRect(40, 20, fixed, nullptr)));
    EXPECT_TRUE(IsPlaceholder(GUILayoutUtility_GetLastRect()));
    // A group begun in a used event is still made and added to the root.
    const int32_t before = GUILayoutGroup_Count(GUILayoutUtility_current()->topLevel);
    GUILayoutUtility_BeginLayoutGroup(GUIStyle_get_none(), nullptr, GUILayoutGroupClass());
    GUILayoutUtility_EndLayoutGroup();
    EXPECT_EQ(before + 1, GUILayoutGroup_Count(GUILayoutUtility_SelectLayoutCache(101, false)->topLevel));

    Event(EventType::Layout);
    ownerPass(&first, &third, &last);
    GUILayoutUtility_Layout();
    Event(EventType::Repaint);
    ownerPass(&first, &third, &last);
    LayoutExpectRect({0, 0, 40, 20}, first);
    LayoutExpectRect({10, 20, 10, 10}, third);
    LayoutExpectRect({10, 20, 10, 10}, last);
}

// The owner's tree is as large as it asks but never larger than the screen (in points); the
// full-screen layout always takes the whole screen; a window's tree keeps the size its options fix.
TEST_F(GUILayoutDriverTest, RootIsClampedToTheScreenButFullScreenIsNot)
{
    GUIStyle* still = LayoutStillStyle();
    struct Case
    {
        const char* name;
        float maxWidth, maxHeight;
        bool fullScreen;
        float width, height;
    };
    const Case cases[] = {
        {"larger than the screen", 1000, 500, false, 300, 200},
        {"smaller than the screen", 100, 50, false, 100, 50},
        {"full screen", 100, 50, true, 300, 200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Event(EventType::Layout);
        GUILayoutUtility_Begin(102);
        GUILayoutUtility_DoGetRect(10, c.maxWidth, 10, c.maxHeight, still, nullptr);
        if (c.fullScreen)
            GUILayoutUtility_LayoutFullScreen();
        else
            GUILayoutUtility_Layout();
        GUILayoutGroup* root = GUILayoutUtility_current()->topLevel;
        EXPECT_EQ(c.width, root->rect.width);
        EXPECT_EQ(c.height, root->rect.height);
    }

    Event(EventType::Layout);
    using T = GUILayoutOptionType;
    GUILayoutUtility_BeginWindow(7, GUIStyle_get_none(), GUILayoutOption_NewArray({GUILayoutOption_NewFloat(T::fixedWidth, 120), GUILayoutOption_NewFloat(T::fixedHeight, 80)}));
    GUILayoutUtility_DoGetRect(10, 1000, 10, 1000, still, nullptr);
    GUILayoutUtility_Layout();
    GUILayoutGroup* window = GUILayoutUtility_current()->topLevel;
    EXPECT_EQ(7, window->windowID);
    EXPECT_EQ(120.0f, window->rect.width);
    EXPECT_EQ(80.0f, window->rect.height);
    EXPECT_EQ(window, GUILayoutUtility_SelectLayoutCache(7, true)->topLevel);
}

// Each owner and each window keeps a tree of its own for the rest of the run.
TEST_F(GUILayoutDriverTest, OwnersKeepSeparateTrees)
{
    GUIStyle* still = LayoutStillStyle();
    Event(EventType::Layout);
    GUILayoutUtility_Begin(201);
    GUILayoutUtility_DoGetRect(1, 1, 1, 1, still, nullptr);
    GUILayoutUtility_Begin(202);
    GUILayoutUtility_DoGetRect(1, 1, 1, 1, still, nullptr);
    GUILayoutUtility_DoGetRect(1, 1, 1, 1, still, nullptr);

    GUILayoutCache* first = GUILayoutUtility_SelectLayoutCache(201, false);
    EXPECT_EQ(1, GUILayoutGroup_Count(first->topLevel));
    EXPECT_EQ(first->topLevel, GUILayoutUtility_current()->topLevel);
    EXPECT_EQ(2, GUILayoutGroup_Count(GUILayoutUtility_SelectLayoutCache(202, false)->topLevel));
    EXPECT_EQ(first, GUILayoutUtility_SelectLayoutCache(201, false));
    EXPECT_NE(first, GUILayoutUtility_SelectLayoutCache(201, true));
}

// A maximum-width option on a word-wrapping style makes an entry whose height follows its width; on
// another style the option bounds the measured entry.
TEST_F(GUILayoutDriverTest, MaxWidthOnAWrappingStyleMakesAWrappedTextEntry)
{
    GUIStyle* wrapping = LayoutStillStyle();
    GUIStyle_set_wordWrap(wrapping, true);
    GUIStyle* fixed = LayoutFixedStyle(40, 20);
    GUIContent* content = GUIContent_New(managed::StringNew("some words to wrap"));
    managed::Array* options = GUILayoutOption_NewArray({GUILayoutOption_NewFloat(GUILayoutOptionType::maxWidth, 100)});

    Event(EventType::Layout);
    GUILayoutUtility_Begin(301);
    EXPECT_TRUE(IsPlaceholder(GUILayoutUtility_GetRect(content, wrapping, options)));
    GUILayoutUtility_GetRect(content, fixed, options);
    GUILayoutGroup* root = GUILayoutUtility_current()->topLevel;
    ASSERT_EQ(2, GUILayoutGroup_Count(root));

    GUILayoutEntry* wrapped = GUILayoutGroup_EntryAt(root, 0);
    ASSERT_EQ(GUIWrappedTextEntryClass(), managed::ObjectGetClass(wrapped));
    EXPECT_EQ(100.0f, wrapped->maxWidth);
    EXPECT_EQ(0.0f, static_cast<GUIWrappedTextEntry*>(wrapped)->forcedMinHeight);
    EXPECT_NE(content, static_cast<GUIWrappedTextEntry*>(wrapped)->content);  // its own copy

    GUILayoutEntry* measured = GUILayoutGroup_EntryAt(root, 1);
    EXPECT_EQ(GUILayoutEntryClass(), managed::ObjectGetClass(measured));
    EXPECT_EQ(40.0f, measured->minWidth);
    EXPECT_EQ(100.0f, measured->maxWidth);
    EXPECT_EQ(20.0f, measured->minHeight);
}

// The group stack: ending with nothing open logs and changes nothing; ending the last open group
// leaves a fresh empty root; a later event that begins a group where the layout event recorded a
// control is refused, and so is a group type that is not a layout group.
TEST_F(GUILayoutDriverTest, GroupStackFailuresAreReported)
{
    GUIStyle* still = LayoutStillStyle();
    Event(EventType::Layout);
    GUILayoutUtility_Begin(401);
    GUILayoutGroup* root = GUILayoutUtility_current()->topLevel;
    GUILayoutUtility_DoGetRect(1, 1, 1, 1, still, nullptr);
    GUILayoutUtility_EndLayoutGroup();
    GUILayoutGroup* fresh = GUILayoutUtility_current()->topLevel;
    EXPECT_NE(root, fresh);
    EXPECT_EQ(0, GUILayoutGroup_Count(fresh));
    EXPECT_TRUE(IMGUIManagedLog().empty());
    GUILayoutUtility_EndLayoutGroup();
    EXPECT_EQ(1u, IMGUIManagedLog().size());
    EXPECT_EQ(fresh, GUILayoutUtility_current()->topLevel);

    Event(EventType::Repaint);
    GUILayoutUtility_Begin(401);
    const std::string mismatch = ManagedRaisedText([] { GUILayoutUtility_BeginLayoutGroup(GUIStyle_get_none(), nullptr, GUILayoutGroupClass()); });
    EXPECT_EQ(0u, mismatch.rfind("System.ArgumentException: ", 0)) << mismatch;
    EXPECT_NE(std::string::npos, mismatch.find(std::to_string(int32_t(EventType::Repaint)))) << mismatch;
    EXPECT_EQ(0u, ManagedRaisedText([] { GUILayoutUtility_CreateGroupOfType(GUILayoutEntryClass()); }).rfind("System.ArgumentException: ", 0));
    EXPECT_EQ(GUIScrollGroupClass(), managed::ObjectGetClass(GUILayoutUtility_CreateGroupOfType(GUIScrollGroupClass())));
}

// GUIUtility.EndGUI with automatic layout runs the layout pass only when it ends a layout event: a
// tree recorded by a layout event and ended on a repaint keeps its entries unplaced.
TEST_F(GUILayoutDriverTest, EndGUIRunsTheLayoutPassOnlyOnALayoutEvent)
{
    GUIStyle* fixed = LayoutFixedStyle(40, 20);
    for (const EventType endingEvent : {EventType::Repaint, EventType::Layout})
    {
        Event(EventType::Layout);
        GUILayoutUtility_Begin(501);
        (void)GUILayoutUtility_GetRect(40, 20, fixed, nullptr);
        Event(endingEvent);
        EXPECT_EQ("", ManagedRaisedText([] { GUIUtility_EndGUI(1); }));
        Event(EventType::Repaint);
        GUILayoutUtility_Begin(501);
        const Rect placed = GUILayoutUtility_GetRect(40, 20, fixed, nullptr);
        EXPECT_EQ(endingEvent == EventType::Layout ? 40.0f : 0.0f, placed.width) << int32_t(endingEvent);
    }
}
}  // namespace gui_layout_tests
