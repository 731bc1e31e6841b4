// The toolkit's layout components in the player started as main starts it (headless, on the sample
// without its second scene): layout elements and their marking, the layout group base (alignment,
// ignored and inactive children, padding, delayed marking, root resizes), the linear and grid
// groups' placement, the two fitters, and the canvas scaler over doubles of the screen's size and
// dpi. The engine starts once per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AppShell/Tests/UIGraphicTestSupport.h"
#include "ManagedApi/UI/CanvasScaler.h"
#include "ManagedApi/UI/LayoutElement.h"
#include "ManagedApi/UI/LayoutFitters.h"
#include "ManagedApi/UI/LayoutGroups.h"
#include "ManagedApi/UI/LayoutRebuilder.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Testing/Harness/SteadyAllocation.h"

using namespace uigraphic_tests;

namespace
{
    ::testing::Environment* const s_UILayoutGroupEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, Player()));

    // StringToUtf8 hands out a buffer the caller has to release, so the text is copied into the
    // std::string before FreeText runs.
    std::string Name(ve::Object* object)
    {
        char* utf8 = managed::StringToUtf8(ve::Object_get_name(object));
        std::string name = utf8;
        managed::FreeText(utf8);
        return name;
    }

    // A child placed by a group: its distance from the parent's left and top edges.
    ve::Vector2 Inset(ve::RectTransform* child)
    {
        // The arithmetic holds only while both anchors sit on the parent's top-left corner: then
        // sizeDelta is the child's full size and anchoredPosition runs from that corner to the
        // pivot. The y axis points up, hence the minus signs and the 1 - pivot.y. A 100 x 50 child
        // with its pivot at (0.5, 0.5) and position (60, -45) gives 60 - 50 = 10 from the left and
        // 45 - 25 = 20 from the top.
        const ve::Vector2 position = ve::RectTransform_get_anchoredPosition(child);
        const ve::Vector2 size = ve::RectTransform_get_sizeDelta(child);
        const ve::Vector2 pivot = ve::RectTransform_get_pivot(child);
        return {position.x - size.x * pivot.x, -position.y - size.y * (1.0f - pivot.y)};
    }

    // MakeRoot has to come before Child and Rebuild, because both work on whatever root points to.
    // Rebuild lays the tree out at once without touching the queue's timing, while Frame from the
    // base fixture is what the tests use to let queued marks be worked off.
    struct LayoutTest : UIGraphicTest
    {
        // A root object of the size carrying a component of the class.
        template <class T>
        T* MakeRoot(managed::Class* klass, ve::Vector2 size, const char* name = "Group")
        {
            // A second call in the same test replaces root, so loops get a fresh group for each
            // case and Child and Rebuild follow the newest one.
            root = MakeUI(name, nullptr, size, false);
            return Add<T>(root, klass);
        }
        ve::GameObject* Child(const char* name, ve::Vector2 size = {100, 100}, ve::GameObject* parent = nullptr)
        {
            // A null parent means the current root, not an object without a parent.
            return MakeUI(name, parent != nullptr ? parent : root, size, false);
        }
        ui::LayoutElement* Element(ve::GameObject* go) { return Add<ui::LayoutElement>(go, ui::LayoutElementClass()); }
        static ve::RectTransform* RectOf(ve::GameObject* go) { return UIGraphicTest::RectOf(go); }
        void Rebuild() { ui::LayoutRebuilder_ForceRebuildLayoutImmediate(RectOf(root)); }

        // Reads the registry's layout queue without emptying it, in queue order, so a test can
        // look at it repeatedly and see exactly which layout roots are waiting.
        static std::vector<std::string> QueuedRoots()
        {
            std::vector<std::string> roots;
            ui::IndexedSet* queue = ui::CanvasUpdateRegistry_get_instance()->m_LayoutRebuildQueue;
            for (int32_t i = 0; i < ui::IndexedSet_get_Count(queue); ++i)
                roots.push_back(Name(ui::ICanvasElement_get_transform(ui::IndexedSet_get_Item(queue, i))));
            return roots;
        }
        using Names = std::vector<std::string>;

        ve::GameObject* root = nullptr;
    };

    // The insets come out of float arithmetic with pivots, so they are compared within a
    // thousandth of a unit, and the object's name is added to a failure to tell children apart.
    void ExpectInset(ve::GameObject* go, float x, float y)
    {
        const ve::Vector2 inset = Inset(ve::GameObject_GetComponent<ve::RectTransform>(go));
        EXPECT_NEAR(x, inset.x, 1e-3f) << Name(go);
        EXPECT_NEAR(y, inset.y, 1e-3f) << Name(go);
    }

    // ObjectNew is followed by an explicit constructor call, which is what fills in the four
    // edges. Each call yields a distinct object, and the padding and allocation tests depend on
    // that.
    ve::RectOffset* Offset(int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        auto* offset = static_cast<ve::RectOffset*>(managed::ObjectNew(managed::ClassOf<ve::RectOffset>()));
        ve::RectOffset_ctor(offset, left, right, top, bottom);
        return offset;
    }
}

// ---- Layout element and group ----

TEST_F(LayoutTest, ALayoutElementMarksItsParentsRootOnlyWhenAValueChanges)
{
    MakeRoot<ui::VerticalLayoutGroup>(ui::VerticalLayoutGroupClass(), {200, 200});
    ui::LayoutElement* element = Element(Child("Cell"));
    // Building the group and its cell can leave marks of its own. Working them off here means that
    // anything queued later comes from the setter under test.
    Frame();
    ASSERT_TRUE(QueuedRoots().empty());

    ui::LayoutElement_set_preferredWidth(element, -1.0f);
    EXPECT_TRUE(QueuedRoots().empty()) << "-1 to -1 is no change";
    ui::LayoutElement_set_preferredWidth(element, 100.0f);
    // The queue holds the group and not the cell: a mark climbs from the changed element to the
    // layout root above it.
    EXPECT_EQ((Names{"Group"}), QueuedRoots());
    ui::LayoutElement_set_preferredWidth(element, 100.0f);
    EXPECT_EQ((Names{"Group"}), QueuedRoots()) << "marked once";
}

TEST_F(LayoutTest, ChildAlignmentOffsetsTheContentsByTheSurplusTimesTheAlignment)
{
    struct Case
    {
        int32_t alignment;
        float x, y;
    };
    // Group 300 x 200 with padding left 10, right 30, top 20, bottom 40 over one 100 x 50 child
    // whose size the group leaves alone: surpluses 160 across and 90 along the stack.
    const Case cases[] = {{0, 10, 20}, {8, 170, 110}, {4, 90, 65}};
    auto* group = MakeRoot<ui::VerticalLayoutGroup>(ui::VerticalLayoutGroupClass(), {300, 200});
    ui::LayoutGroup_set_padding(group, Offset(10, 30, 20, 40));
    // With control off the group reads the child's own size instead of asking its layout elements,
    // and with force expand off the surplus stays undistributed, leaving it for the alignment. The
    // fields are written directly, so the layout relies on the explicit Rebuild below.
    group->m_ChildControlWidth = group->m_ChildControlHeight = false;
    group->m_ChildForceExpandWidth = group->m_ChildForceExpandHeight = false;
    ve::GameObject* child = Child("Child", {100, 50});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alignment);
        ui::LayoutGroup_set_childAlignment(group, c.alignment);
        Rebuild();
        ExpectInset(child, c.x, c.y);
        EXPECT_EQ(100.0f, ve::RectTransform_get_sizeDelta(RectOf(child)).x) << "its size is kept";
    }
}

TEST_F(LayoutTest, IgnoredAndInactiveChildrenTakeNoPartAndNoSpace)
{
    auto* group = MakeRoot<ui::VerticalLayoutGroup>(ui::VerticalLayoutGroupClass(), {100, 300});
    // Without this the space left over in the 300 high group would be shared out among the
    // children and the second inset would no longer be the first child's preferred height.
    group->m_ChildForceExpandHeight = false;
    ve::GameObject* ignored = Child("Ignored");
    ui::LayoutElement* ignorer = Element(ignored);
    ignorer->m_IgnoreLayout = true;
    // The ignore flag is expected to count even while the component carrying it is disabled, so
    // the child stays out of the layout.
    ve::Behaviour_set_enabled(ignorer, false);
    ve::GameObject* inactive = Child("Inactive");
    // The inactive child asks for 50 so that counting it by mistake would show, as a total of 120
    // instead of 70.
    Element(inactive)->m_PreferredHeight = 50.0f;
    ve::GameObject_SetActive(inactive, false);
    ve::GameObject* kept = Child("Kept");
    Element(kept)->m_PreferredHeight = 40.0f;
    ve::GameObject* alsoKept = Child("AlsoKept");
    // This object carries two layout elements that disagree. A child is left out only if all its
    // ignorers ask for it, so the first one, which does not, keeps it in.
    ui::LayoutElement* notIgnoring = Element(alsoKept);
    notIgnoring->m_PreferredHeight = 30.0f;
    Element(alsoKept)->m_IgnoreLayout = true;  // one of its ignorers says no: it stays

    Rebuild();
    managed::ListObject* children = ui::LayoutGroup_get_rectChildren(group);
    ASSERT_EQ(2, children->m_Size);
    EXPECT_EQ(RectOf(kept), ui::ListItem<ve::RectTransform*>(children, 0));
    EXPECT_EQ(RectOf(alsoKept), ui::ListItem<ve::RectTransform*>(children, 1));
    ExpectInset(kept, 0, 0);
    ExpectInset(alsoKept, 0, 40);
    // Axis 1 is the vertical one: 40 for Kept plus 30 for AlsoKept, with no padding or spacing.
    EXPECT_EQ(70.0f, ui::LayoutGroup_GetTotalPreferredSize(group, 1));
}

TEST_F(LayoutTest, PaddingMarksForAnotherObjectEvenWithEqualValuesButNotForTheSameObject)
{
    auto* group = MakeRoot<ui::VerticalLayoutGroup>(ui::VerticalLayoutGroupClass(), {100, 100});
    Frame();
    // The numbers match the group's current padding, so only the object's identity differs.
    ve::RectOffset* equal = Offset(0, 0, 0, 0);
    ui::LayoutGroup_set_padding(group, equal);
    EXPECT_EQ((Names{"Group"}), QueuedRoots());
    // The queue has to be emptied before the same object is set again, or the earlier mark would
    // hide whether the second call added one.
    Frame();
    ui::LayoutGroup_set_padding(group, equal);
    EXPECT_TRUE(QueuedRoots().empty());
    ui::LayoutGroup_set_padding(group, nullptr);
    EXPECT_NE(nullptr, ui::LayoutGroup_get_padding(group)) << "a missing padding is made anew";
}

namespace
{
    // Arms the callback below for a single change. The callback clears it, so later stages and
    // later passes leave the group alone.
    ui::VerticalLayoutGroup* g_ChangedInPass = nullptr;
    // Runs inside the registry's own pass, where the layout queue is being walked. It first
    // confirms that the registry reports a running layout, since that state is what makes the
    // group put off its mark.
    void ChangeSpacingInLayout(ui::CanvasUpdate stage)
    {
        if (stage == ui::CanvasUpdate::Layout && g_ChangedInPass != nullptr)
        {
            EXPECT_TRUE(ui::CanvasUpdateRegistry_IsRebuildingLayout());
            ui::LinearLayoutGroup_set_spacing(g_ChangedInPass, 10.0f);
            g_ChangedInPass = nullptr;
        }
    }
}

TEST_F(LayoutTest, AGroupChangedDuringTheLayoutPassMarksItsLayoutOneFrameLater)
{
    auto* group = MakeRoot<ui::VerticalLayoutGroup>(ui::VerticalLayoutGroupClass(), {100, 300});
    group->m_ChildForceExpandHeight = false;
    Element(Child("First"))->m_PreferredHeight = 50.0f;
    ve::GameObject* second = Child("Second");
    Element(second)->m_PreferredHeight = 50.0f;
    Frame();
    // The starting point: First's preferred height of 50 and no spacing.
    ExpectInset(second, 0, 50);

    g_ChangedInPass = group;
    auto* element = NewStageElement(&ChangeSpacingInLayout);
    // The stage element is queued only to get the callback called from within the next layout
    // pass.
    ui::CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(element);
    Frame();
    // The new spacing is stored at once; only the layout that uses it is put off, so the inset
    // checked below is still 50.
    EXPECT_EQ(10.0f, ui::LinearLayoutGroup_get_spacing(group));
    EXPECT_TRUE(QueuedRoots().empty()) << "not queued into the running pass";
    ExpectInset(second, 0, 50);

    // The next player frame resumes the delayed mark, and its canvas update lays the group out.
    Player()->Controller().DisplayLink()->Fire();
    // First's 50 plus the new spacing of 10.
    ExpectInset(second, 0, 60);
}

// The message is sent straight to the native objects and no size really changes, so what is
// checked is each group's reaction to the message alone.
TEST_F(LayoutTest, ResizingANestedGroupMarksNothingAndResizingARootGroupMarks)
{
    MakeRoot<ui::VerticalLayoutGroup>(ui::VerticalLayoutGroupClass(), {200, 200}, "Outer");
    ve::GameObject* nested = Child("Nested");
    Add<ui::VerticalLayoutGroup>(nested, ui::VerticalLayoutGroupClass());
    // Works off the marks left by building both groups, so the queue shows only what the two
    // messages cause.
    Frame();
    ASSERT_TRUE(QueuedRoots().empty());
    static_cast<::GameObject*>(nested->m_CachedPtr)->SendEngineMessage(kOnRectTransformDimensionsChangeMessage);
    EXPECT_TRUE(QueuedRoots().empty()) << "the parent's layout sets a nested group's size";
    static_cast<::GameObject*>(root->m_CachedPtr)->SendEngineMessage(kOnRectTransformDimensionsChangeMessage);
    EXPECT_EQ((Names{"Outer"}), QueuedRoots());
}

// ---- Linear groups ----

TEST_F(LayoutTest, ALinearGroupWithoutChildrenTotalsItsPadding)
{
    // Both classes are handled through their common linear base, so the same expectations cover
    // either direction.
    for (managed::Class* klass : {ui::VerticalLayoutGroupClass(), ui::HorizontalLayoutGroupClass()})
    {
        SCOPED_TRACE(managed::ClassGetName(klass));
        auto* group = MakeRoot<ui::LinearLayoutGroup>(klass, {100, 100});
        ui::LayoutGroup_set_padding(group, Offset(10, 30, 20, 40));
        // Spacing lies between children, so with none it must neither be added nor taken off: the
        // width stays 10 + 30 = 40, not 47 or 33, and the height stays 20 + 40 = 60.
        ui::LinearLayoutGroup_set_spacing(group, 7.0f);
        Rebuild();
        EXPECT_EQ(40.0f, ui::LayoutGroup_GetTotalMinSize(group, 0));
        EXPECT_EQ(40.0f, ui::LayoutGroup_GetTotalPreferredSize(group, 0));
        EXPECT_EQ(60.0f, ui::LayoutGroup_GetTotalMinSize(group, 1));
        EXPECT_EQ(60.0f, ui::LayoutGroup_GetTotalPreferredSize(group, 1));
        EXPECT_EQ(0.0f, ui::LayoutGroup_GetTotalFlexibleSize(group, 1));
    }
}

// The three preferred widths use 150 of the 300. Force expand treats each child as having a
// flexible size of 1, so the other 150 is split into 50 each, making every child 100 wide at 0,
// 100 and 200.
TEST_F(LayoutTest, ForceExpandSharesTheFreeSpaceEvenlyAmongChildrenWithoutFlexibleSizes)
{
    MakeRoot<ui::HorizontalLayoutGroup>(ui::HorizontalLayoutGroupClass(), {300, 100});
    std::vector<ve::GameObject*> children;
    for (const char* name : {"A", "B", "C"})
    {
        children.push_back(Child(name));
        Element(children.back())->m_PreferredWidth = 50.0f;
    }
    Rebuild();
    for (size_t i = 0; i < children.size(); ++i)
    {
        ExpectInset(children[i], 100.0f * float(i), 0);
        EXPECT_EQ(100.0f, ve::RectTransform_get_sizeDelta(RectOf(children[i])).x);
        EXPECT_EQ(100.0f, ve::RectTransform_get_sizeDelta(RectOf(children[i])).y) << "the height fills the group too";
    }
}

TEST_F(LayoutTest, ALinearGroupHandsOutSpaceFromMinimumThroughPreferredToFlexible)
{
    // Three children (min, preferred, flexible width): A (20, 40, 0), B (30, 60, 1), C (10, 20, 2),
    // spacing 10, padding 5 on each side: total minimum 90, preferred 150, flexible 3.
    struct Case
    {
        const char* name;
        float width;
        bool flexible;
        int32_t alignment;
        // Left insets and widths of A, B and C, in that order.
        float positions[3];
        float sizes[3];
    };
    // At 60 the children keep their minimums and overflow: 5, 5 + 20 + 10 = 35, 35 + 30 + 10 = 75.
    // At 120 the blend is (120 - 90) / (150 - 90) = 0.5, so A gets 30, B 45 and C 15. At 210 the
    // surplus of 60 over 3 flexible shares is 20 each, so B gets 60 + 20 = 80 and C 20 + 40 = 60.
    // With nothing flexible, alignment 2 moves the whole row right by 60, to 65.
    const Case cases[] = {
        {"below the minimum", 60, true, 0, {5, 35, 75}, {20, 30, 10}},
        {"halfway to preferred", 120, true, 0, {5, 45, 100}, {30, 45, 15}},
        {"above preferred, flexible", 210, true, 0, {5, 55, 145}, {40, 80, 60}},
        {"above preferred, nothing flexible", 210, false, 2, {65, 115, 185}, {40, 60, 20}},
    };
    const float values[3][3] = {{20, 40, 0}, {30, 60, 1}, {10, 20, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* group = MakeRoot<ui::HorizontalLayoutGroup>(ui::HorizontalLayoutGroupClass(), {c.width, 100});
        // Force expand would raise each child's flexible size to at least 1, and A would then take
        // a share of the surplus.
        group->m_ChildForceExpandWidth = false;
        group->m_Spacing = 10.0f;
        group->m_ChildAlignment = c.alignment;
        ui::LayoutGroup_set_padding(group, Offset(5, 5, 0, 0));
        std::vector<ve::GameObject*> children;
        for (int i = 0; i < 3; ++i)
        {
            children.push_back(Child(std::string(1, char('A' + i)).c_str()));
            ui::LayoutElement* element = Element(children.back());
            element->m_MinWidth = values[i][0];
            element->m_PreferredWidth = values[i][1];
            // -1 marks the value as not set on the element, so the child then adds nothing to the
            // flexible total.
            element->m_FlexibleWidth = c.flexible && values[i][2] > 0 ? values[i][2] : -1.0f;
        }
        Rebuild();
        // The totals depend on the children, spacing and padding but not on the group's width, so
        // they are the same in each case: 20 + 30 + 10 + 2 * 10 + 10 = 90, and 40 + 60 + 20 + 2 *
        // 10 + 10 = 150.
        EXPECT_EQ(90.0f, ui::LayoutGroup_GetTotalMinSize(group, 0));
        EXPECT_EQ(150.0f, ui::LayoutGroup_GetTotalPreferredSize(group, 0));
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(c.positions[i], Inset(RectOf(children[size_t(i)])).x, 1e-3f) << i;
            EXPECT_NEAR(c.sizes[i], ve::RectTransform_get_sizeDelta(RectOf(children[size_t(i)])).x, 1e-3f) << i;
        }
    }
}

// ---- Grid ----

namespace
{
    struct GridTest : LayoutTest
    {
        // The cells start at 10 x 10, unlike the 100 x 100 the grid gives them, so a cell the grid
        // did not size would show. The list is cleared first so that indices refer to the newest
        // grid when a test builds several.
        ui::GridLayoutGroup* MakeGrid(ve::Vector2 size, int32_t children)
        {
            auto* grid = MakeRoot<ui::GridLayoutGroup>(ui::GridLayoutGroupClass(), size);
            cells.clear();
            for (int32_t i = 0; i < children; ++i)
                cells.push_back(Child(("Cell" + std::to_string(i)).c_str(), {10, 10}));
            return grid;
        }
        std::vector<ve::GameObject*> cells;
    };
}

TEST_F(GridTest, AFlexibleGridFitsTheColumnsToItsWidthAndFillsRowByRow)
{
    ui::GridLayoutGroup* grid = MakeGrid({250, 300}, 5);
    Rebuild();
    // Two cells of 100 fit into 250 and a third does not, so five cells need three rows of 100.
    EXPECT_EQ(300.0f, ui::LayoutGroup_GetTotalMinSize(grid, 1)) << "2 columns make 3 rows";
    EXPECT_EQ(300.0f, ui::LayoutGroup_GetTotalPreferredSize(grid, 0)) << "ceil(sqrt(5)) columns preferred";
    ExpectInset(cells[1], 100, 0);
    ExpectInset(cells[2], 0, 100);
    // Index 4 in two columns is column 0 of row 2.
    ExpectInset(cells[4], 0, 200);
    EXPECT_EQ(100.0f, ve::RectTransform_get_sizeDelta(RectOf(cells[4])).x);
}

// The corner mirrors both cell coordinates while the fill still runs along rows. In this 2 x 2
// grid cell 0 goes from column 0, row 0 to column 1, row 1, cell 1 goes beside it to column 0, row
// 1, and cell 3 ends at the top left.
TEST_F(GridTest, TheLowerRightStartCornerPutsTheFirstChildInTheLastColumnOfTheLastRow)
{
    ui::GridLayoutGroup* grid = MakeGrid({200, 200}, 4);
    ui::GridLayoutGroup_set_startCorner(grid, ui::GridCorner::LowerRight);
    Rebuild();
    ExpectInset(cells[0], 100, 100);
    ExpectInset(cells[1], 0, 100);
    ExpectInset(cells[3], 0, 0);
}

TEST_F(GridTest, AFixedColumnCountMakesAsManyRowsAsTheChildrenNeed)
{
    // Six children fill two rows of three exactly, and the seventh opens a third row. The last
    // cell is therefore index 5 at column 2, row 1, or index 6 at column 0, row 2.
    for (int32_t n : {6, 7})
    {
        ui::GridLayoutGroup* grid = MakeGrid({300, 300}, n);
        ui::GridLayoutGroup_set_constraint(grid, ui::GridConstraint::FixedColumnCount);
        ui::GridLayoutGroup_set_constraintCount(grid, 3);
        Rebuild();
        EXPECT_EQ(300.0f, ui::LayoutGroup_GetTotalMinSize(grid, 0));
        EXPECT_EQ(n == 6 ? 200.0f : 300.0f, ui::LayoutGroup_GetTotalMinSize(grid, 1)) << n << " children";
        ExpectInset(cells[size_t(n - 1)], n == 6 ? 200.0f : 0.0f, n == 6 ? 100.0f : 200.0f);
    }
}

TEST_F(GridTest, AConstraintCountBelowOneCountsAsOneWhetherSetOrStored)
{
    ui::GridLayoutGroup* grid = MakeGrid({300, 300}, 3);
    ui::GridLayoutGroup_set_constraintCount(grid, 0);
    EXPECT_EQ(1, ui::GridLayoutGroup_get_constraintCount(grid));
    ui::GridLayoutGroup_set_constraintCount(grid, -4);
    EXPECT_EQ(1, ui::GridLayoutGroup_get_constraintCount(grid));

    // Data stored with a count of 0 or below lays out as one column or one row.
    struct Case
    {
        ui::GridConstraint constraint;
        int32_t stored;
        float x, y;  // the last cell's inset
    };
    // The third cell tells the two apart: in a single column it lies two cells down at (0, 200),
    // in a single row two cells across at (200, 0).
    const Case cases[] = {{ui::GridConstraint::FixedColumnCount, 0, 0, 200}, {ui::GridConstraint::FixedRowCount, -3, 200, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        // Writing the fields directly goes around the setter's lower bound, as loaded data would,
        // so the layout itself has to cope with the value.
        grid->m_Constraint = c.constraint;
        grid->m_ConstraintCount = c.stored;
        Rebuild();
        ExpectInset(cells[2], c.x, c.y);
        // A count of 0 used as a divisor would surface here as an infinite or undefined total.
        EXPECT_TRUE(std::isfinite(ui::LayoutGroup_GetTotalMinSize(grid, 0)));
        EXPECT_TRUE(std::isfinite(ui::LayoutGroup_GetTotalMinSize(grid, 1)));
    }
}

TEST_F(GridTest, ZeroSizeCellsWithoutSpacingShareOneLine)
{
    ui::GridLayoutGroup* grid = MakeGrid({100, 100}, 3);
    // Cell size plus spacing is now 0, which leaves nothing to divide the grid's width by when
    // fitting columns.
    ui::GridLayoutGroup_set_cellSize(grid, {0, 0});
    // Centred contents of no size have the full 100 as surplus on both axes, so each cell lands at
    // 100 * 0.5 = 50.
    ui::LayoutGroup_set_childAlignment(grid, 4);
    Rebuild();
    for (ve::GameObject* cell : cells)
        ExpectInset(cell, 50, 50);
    EXPECT_EQ(0.0f, ui::LayoutGroup_GetTotalMinSize(grid, 1)) << "the column count of zero-size cells counts as 1";
}

// ---- Fitters ----

TEST_F(LayoutTest, TheAspectFitterFitsInsideOrCoversItsParent)
{
    root = MakeUI("Parent", nullptr, {300, 100}, false);
    ve::GameObject* child = Child("Fitted", {10, 10});
    auto* fitter = Add<ui::AspectRatioFitter>(child, ui::AspectRatioFitterClass());
    ui::AspectRatioFitter_set_aspectRatio(fitter, 2.0f);
    // The setter resizes the child at once, with no frame in between. Using the full width of 300
    // would need a height of 300 / 2 = 150, more than the parent's 100, so the height decides and
    // the width is 100 * 2 = 200.
    ui::AspectRatioFitter_set_aspectMode(fitter, ui::AspectMode::InsideParent);
    ve::Rect rect = ve::RectTransform_get_rect(RectOf(child));
    EXPECT_NEAR(200.0f, rect.width, 1e-3f);
    EXPECT_NEAR(100.0f, rect.height, 1e-3f);
    // The child's anchors are stretched over the parent, so sizeDelta is the difference from the
    // parent's size: 200 - 300 = -100 across and 100 - 100 = 0 down.
    EXPECT_NEAR(-100.0f, ve::RectTransform_get_sizeDelta(RectOf(child)).x, 1e-3f);
    EXPECT_NEAR(0.0f, ve::RectTransform_get_sizeDelta(RectOf(child)).y, 1e-3f);

    // Covering takes the other choice: the full width of 300 and a height of 150 that sticks out
    // of the parent.
    ui::AspectRatioFitter_set_aspectMode(fitter, ui::AspectMode::CoverParent);
    rect = ve::RectTransform_get_rect(RectOf(child));
    EXPECT_NEAR(300.0f, rect.width, 1e-3f);
    EXPECT_NEAR(150.0f, rect.height, 1e-3f);
}

TEST_F(LayoutTest, TheAspectFitterAppliesItselfOneUpdateAfterItIsEnabled)
{
    root = MakeUI("Fitted", nullptr, {200, 10}, false);
    auto* fitter = Add<ui::AspectRatioFitter>(root, ui::AspectRatioFitterClass());
    // The mode and ratio are stored while the fitter is off, so enabling it is the only thing that
    // can trigger the resize.
    ve::Behaviour_set_enabled(fitter, false);
    fitter->m_AspectMode = ui::AspectMode::WidthDrivesHeight;
    fitter->m_AspectRatio = 4.0f;
    ve::Behaviour_set_enabled(fitter, true);
    EXPECT_TRUE(fitter->m_DelayedSetDirty);
    EXPECT_NEAR(10.0f, ve::RectTransform_get_rect(RectOf(root)).height, 1e-3f) << "nothing at enable";
    // One player frame runs the fitter's update, which clears the flag and applies 200 / 4 = 50 as
    // the height.
    Player()->Controller().DisplayLink()->Fire();
    EXPECT_FALSE(fitter->m_DelayedSetDirty);
    EXPECT_NEAR(50.0f, ve::RectTransform_get_rect(RectOf(root)).height, 1e-3f);
}

TEST_F(LayoutTest, TheContentSizeFitterAppliesTheMinimumOrThePreferredSizePerAxis)
{
    // The fitter sizes the object it sits on, from the layout element on that same object. All
    // four values differ from what the other choice would give, so a mixed-up axis or mode shows.
    root = MakeUI("Fitted", nullptr, {10, 10}, false);
    ui::LayoutElement* element = Element(root);
    element->m_MinWidth = 30.0f;
    element->m_PreferredWidth = 80.0f;
    element->m_MinHeight = 10.0f;
    element->m_PreferredHeight = 40.0f;
    auto* fitter = Add<ui::ContentSizeFitter>(root, ui::ContentSizeFitterClass());
    ui::ContentSizeFitter_set_horizontalFit(fitter, ui::FitMode::MinSize);
    ui::ContentSizeFitter_set_verticalFit(fitter, ui::FitMode::PreferredSize);
    // With no layout group above it, the fitted object is its own layout root, and it is queued
    // once although both setters changed.
    EXPECT_EQ((Names{"Fitted"}), QueuedRoots());
    Frame();
    const ve::Rect rect = ve::RectTransform_get_rect(RectOf(root));
    EXPECT_EQ(30.0f, rect.width) << "the minimum, below the preferred width";
    EXPECT_EQ(40.0f, rect.height);
}

// ---- Canvas scaler ----

namespace
{
    int32_t g_ScreenWidth = 1600;
    int32_t g_ScreenHeight = 900;
    // Zero stands for a screen that does not report its dpi.
    float g_ScreenDpi = 0.0f;
    int32_t ScreenWidth() { return g_ScreenWidth; }
    int32_t ScreenHeight() { return g_ScreenHeight; }
    float ScreenDpi() { return g_ScreenDpi; }
    // The order matters: SetUp pairs the doubles with these names by index, and TearDown puts the
    // saved calls back by the same index.
    const char* const kScreenCalls[] = {"VeltoEngine.Screen::get_width", "VeltoEngine.Screen::get_height", "VeltoEngine.Screen::get_dpi"};

    // The scaler over a double of the screen's size and dpi.
    struct CanvasScalerTest : UIGraphicTest
    {
        // The calls in place are saved before the doubles replace them. The base fixture is set up
        // before the exchange and torn down after it is undone, so its own code runs with the
        // engine's calls.
        void SetUp() override
        {
            UIGraphicTest::SetUp();
            for (size_t i = 0; i < 3; ++i)
                m_Engine[i] = managed::LookupInternalCall(kScreenCalls[i]);
            managed::AddInternalCall(kScreenCalls[0], reinterpret_cast<const void*>(&ScreenWidth));
            managed::AddInternalCall(kScreenCalls[1], reinterpret_cast<const void*>(&ScreenHeight));
            managed::AddInternalCall(kScreenCalls[2], reinterpret_cast<const void*>(&ScreenDpi));
        }
        void TearDown() override
        {
            // The registrations belong to the process and not to the fixture, so without this
            // later tests would go on reading the doubled screen.
            for (size_t i = 0; i < 3; ++i)
                managed::AddInternalCall(kScreenCalls[i], m_Engine[i]);
            UIGraphicTest::TearDown();
        }
        // Hands back the scaler and, through the reference, the object of the canvas it drives,
        // which the tests need to read the results.
        ui::CanvasScaler* MakeScaler(ve::GameObject*& canvas)
        {
            canvas = MakeCanvas(0);
            return Add<ui::CanvasScaler>(canvas, ui::CanvasScalerClass());
        }
        const void* m_Engine[3] = {};
    };
}

TEST_F(CanvasScalerTest, ScalingWithTheScreenBlendsExpandsOrShrinksAgainstTheReference)
{
    struct Case
    {
        ui::ScreenMatchMode mode;
        float match;
        float expected;
    };
    // The 1600 x 900 screen is 2 times the default reference in width and 1.5 times in height,
    // which makes that reference 800 x 600. Blending works on logarithms, so a match of 0.5 gives
    // the geometric mean, sqrt(2 * 1.5) = sqrt(3), and not 1.75. Expand takes the smaller ratio
    // and Shrink the larger, whatever the match is.
    const Case cases[] = {{ui::ScreenMatchMode::BlendWidthHeight, 0.0f, 2.0f},
                          {ui::ScreenMatchMode::BlendWidthHeight, 1.0f, 1.5f},
                          {ui::ScreenMatchMode::BlendWidthHeight, 0.5f, std::sqrt(3.0f)},
                          {ui::ScreenMatchMode::Expand, 0.5f, 1.5f},
                          {ui::ScreenMatchMode::Shrink, 0.5f, 2.0f}};
    ve::GameObject* canvas = nullptr;
    ui::CanvasScaler* scaler = MakeScaler(canvas);
    ui::CanvasScaler_set_uiScaleMode(scaler, ui::ScaleMode::ScaleWithScreen);
    ui::CanvasScaler_set_referencePixelsPerUnit(scaler, 50.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " match " << c.match);
        ui::CanvasScaler_set_screenMatchMode(scaler, c.mode);
        ui::CanvasScaler_set_matchWidthOrHeight(scaler, c.match);
        // Applies the settings now, so the canvas can be read without running a frame.
        ui::CanvasScaler_Refresh(scaler);
        EXPECT_NEAR(c.expected, ve::Canvas_get_scaleFactor(CanvasOf(canvas)), 1e-4f);
        EXPECT_EQ(50.0f, ve::Canvas_get_referencePixelsPerUnit(CanvasOf(canvas)));
    }
}

TEST_F(CanvasScalerTest, AScreenWithoutDpiUsesTheFallbackForPhysicalSizes)
{
    ve::GameObject* canvas = nullptr;
    ui::CanvasScaler* scaler = MakeScaler(canvas);
    ui::CanvasScaler_set_uiScaleMode(scaler, ui::ScaleMode::FixedPhysicalSize);
    ui::CanvasScaler_Refresh(scaler);
    // The screen reports 0 dpi, so the fallback of 96 is used, divided by the 72 points of an
    // inch. The pixels per unit follow as 100 * 72 / 96 = 75.
    EXPECT_NEAR(96.0f / 72.0f, ve::Canvas_get_scaleFactor(CanvasOf(canvas)), 1e-5f);
    EXPECT_NEAR(75.0f, ve::Canvas_get_referencePixelsPerUnit(CanvasOf(canvas)), 1e-4f);
}

TEST_F(CanvasScalerTest, TheClampedSettingsKeepTheirBounds)
{
    ve::GameObject* canvas = nullptr;
    ui::CanvasScaler* scaler = MakeScaler(canvas);
    // Each component is kept at least 0.00001 away from zero on its own side, since the screen's
    // size is divided by it. Plain zero goes to the positive bound and -0.000001 to the negative
    // one.
    ui::CanvasScaler_set_referenceResolution(scaler, {0.0f, -0.000001f});
    EXPECT_EQ(0.00001f, ui::CanvasScaler_get_referenceResolution(scaler).x);
    EXPECT_EQ(-0.00001f, ui::CanvasScaler_get_referenceResolution(scaler).y);
    // Negative zero compares equal to zero, so a test for less than zero cannot tell them apart;
    // the sign has to be taken from the number itself.
    ui::CanvasScaler_set_referenceResolution(scaler, {-0.0f, 3.0f});
    EXPECT_EQ(-0.00001f, ui::CanvasScaler_get_referenceResolution(scaler).x) << "a negative zero keeps its sign";
    EXPECT_EQ(3.0f, ui::CanvasScaler_get_referenceResolution(scaler).y);
    ui::CanvasScaler_set_scaleFactor(scaler, 0.0f);
    EXPECT_EQ(0.01f, ui::CanvasScaler_get_scaleFactor(scaler));
    ui::CanvasScaler_set_defaultSpriteDPI(scaler, 0.5f);
    EXPECT_EQ(1.0f, ui::CanvasScaler_get_defaultSpriteDPI(scaler));
}

TEST_F(CanvasScalerTest, ANestedCanvasIsLeftAloneAndDisablingReturnsTheCanvasToItsDefaults)
{
    ve::GameObject* canvas = nullptr;
    ui::CanvasScaler* scaler = MakeScaler(canvas);
    ui::CanvasScaler_set_scaleFactor(scaler, 3.0f);
    ui::CanvasScaler_set_referencePixelsPerUnit(scaler, 40.0f);
    ui::CanvasScaler_Refresh(scaler);
    EXPECT_EQ(3.0f, ve::Canvas_get_scaleFactor(CanvasOf(canvas)));

    // The nested canvas is a child of the scaled one and gets a scaler with a different factor, so
    // a value passed on by mistake would be visible.
    ve::GameObject* nested = MakeUI("Nested", canvas, {100, 100}, false);
    ASSERT_NE(nullptr, ve::GameObject_AddComponent<ve::Canvas>(nested));
    auto* nestedScaler = Add<ui::CanvasScaler>(nested, ui::CanvasScalerClass());
    ui::CanvasScaler_set_scaleFactor(nestedScaler, 5.0f);
    ui::CanvasScaler_Refresh(nestedScaler);
    // This field records the last factor given to a canvas. It is still 1 although 5 was set and
    // refreshed.
    EXPECT_EQ(1.0f, nestedScaler->m_PrevScaleFactor) << "nothing handed to a nested canvas";
    EXPECT_EQ(3.0f, ve::Canvas_get_scaleFactor(CanvasOf(canvas)));

    // Disabling undoes both values the scaler had applied, 3 back to 1 and 40 back to 100, so the
    // canvas does not keep a scale nobody maintains.
    ve::Behaviour_set_enabled(scaler, false);
    EXPECT_EQ(1.0f, ve::Canvas_get_scaleFactor(CanvasOf(canvas)));
    EXPECT_EQ(100.0f, ve::Canvas_get_referencePixelsPerUnit(CanvasOf(canvas)));
}

// ---- Steady state ----

TEST_F(LayoutTest, RelayingOutAVerticalGroupOfAHundredElementsAllocatesNoManagedMemory)
{
    // The height is exactly 100 rows of 20, so each row gets its preferred height, with nothing to
    // shrink or share out.
    MakeRoot<ui::VerticalLayoutGroup>(ui::VerticalLayoutGroupClass(), {200, 2000});
    ve::GameObject* last = nullptr;
    for (int32_t i = 0; i < 100; ++i)
    {
        last = Child(("Row" + std::to_string(i)).c_str());
        ui::LayoutElement* element = Element(last);
        element->m_MinHeight = 10.0f;
        element->m_PreferredHeight = 20.0f;
    }
    Rebuild();  // warm-up: the pools and the children list grow once
    Rebuild();
    EXPECT_EQ(0u, FewestBytesAllocated(managed::GCGetAllocatedBytes, [&] {
                  for (int32_t i = 0; i < 3; ++i)
                      Rebuild();
              }));
    // Shows that the rebuilds really placed the rows: the last one has 99 rows of 20 above it,
    // 1980 in all.
    ExpectInset(last, 0, 20.0f * 99.0f);
    // A counter that never moved would also report zero bytes, so one deliberate allocation proves
    // that it does move.
    const uint64_t before = managed::GCGetAllocatedBytes();
    (void)Offset(0, 0, 0, 0);
    EXPECT_LT(before, managed::GCGetAllocatedBytes()) << "the count sees a managed allocation";
}
