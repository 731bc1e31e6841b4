/*
 * Checks rect transforms end to end: the layout from anchors, pivot and size delta, the way back
 * from a written local position, the messages a change sends, and what re-parenting, resetting,
 * replacing, animating, waking and loading leave behind. The fixture swaps fake scene and sprite
 * hooks into the shared transform service record before each test and puts others back afterwards.
 * Objects recorded in the fixture are destroyed through their roots at the end. Sent messages
 * gather in one shared list, so a test clears it after its preparations and directly before the
 * step it measures.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Tests/TransformComponentSupport.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace
{
    // Stands in for the sprite service. The cast is unchecked, so a renderer that reaches it has
    // to be a FakeSpriteRenderer. Its pixelsPerUnit must not be zero even without a sprite,
    // because the extents are divided by it regardless of hasSprite.
    void QuerySprite(Component& renderer, RectTransformSpriteInfo& out)
    {
        const FakeSpriteRenderer& r = static_cast<FakeSpriteRenderer&>(renderer);
        out.hasSprite = r.hasSprite;
        out.pixelWidth = r.width;
        out.pixelHeight = r.height;
        out.pixelsPerUnit = r.pixelsPerUnit;
        // Local bounds of the sprite: the rect size in units around the given centre.
        out.boundsCenter = r.center;
        // Extents are half sizes: 64 pixels at 100 per unit are 0.64 units wide, which gives 0.32
        // here.
        out.boundsExtents = Vector3f(r.width / r.pixelsPerUnit * 0.5f, r.height / r.pixelsPerUnit * 0.5f, 0.0f);
    }
    // Counts calls of the reapply hook across the whole process; SetUp does not clear it, so a
    // test sets it to 0 before it counts.
    int gReapplied = 0;
    void Reapply(RectTransform&) { ++gReapplied; }

    RectTransformServiceHooks MakeHooks()
    {
        RectTransformServiceHooks hooks;
        hooks.querySprite = QuerySprite;
        hooks.reapplyDrivenProperties = Reapply;
        return hooks;
    }
    const RectTransformServiceHooks kHooks = MakeHooks();

    class RectTransformTest : public ::testing::Test
    {
    protected:
        // Starts from the record already installed and replaces two of its members, which leaves
        // the other services as they were. The message list is cleared last, so a test begins with
        // it empty.
        void SetUp() override
        {
            gSceneA.Empty();
            TransformServices services = GetTransformServices();
            services.scene = FakeSceneHooks();
            services.rectTransform = kHooks;
            InstallTransformServices(services);
            Messages().clear();
        }
        // Roots are gathered in a pass of their own, so no object is asked for its parent once
        // destruction has begun. The hooks are exchanged after the objects are gone, which means
        // destruction still runs against the fakes.
        void TearDown() override
        {
            std::vector<GameObject*> roots;
            for (GameObject* go : m_Objects)
                if (TransformOf(go).GetParent() == nullptr)
                    roots.push_back(go);
            for (GameObject* go : roots)
                DestroyObject(go);
            gSceneA.UnlinkRoots();
            TransformServices services = GetTransformServices();
            services.scene = TransformSceneHooks();
            services.rectTransform = RectTransformServiceHooks();
            InstallTransformServices(services);
        }
        // Creates an object whose transform is a RectTransform and records it for TearDown. The
        // flag 0 re-parents without keeping the world pose, so the default anchors, pivot and size
        // stay and are laid out against the new parent.
        RectTransform& MakeRect(const char* name, Transform* parent = nullptr)
        {
            GameObject* go = NewObject(name, TYPEOF(RectTransform));
            m_Objects.push_back(go);
            RectTransform& rect = static_cast<RectTransform&>(TransformOf(go));
            if (parent != nullptr)
            {
                EXPECT_TRUE(SetParent(rect, parent, 0));
            }
            return rect;
        }
        std::vector<GameObject*> m_Objects;
    };

    // Compares with a tolerance because Rectf's own equality is exact, and rectangles computed
    // from fractions may differ in the last digits.
    void ExpectRect(const Rectf& expected, const Rectf& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
        EXPECT_NEAR(expected.width, actual.width, 1e-4f) << what;
        EXPECT_NEAR(expected.height, actual.height, 1e-4f) << what;
    }

    // Moves a value up by the given number of representable floats, as nextafter takes one step
    // towards 1e30 per round. This lets a test land just inside or outside the setters' limit of
    // 10 such steps.
    float Ulps(float value, int count)
    {
        for (int i = 0; i < count; ++i)
            value = std::nextafter(value, 1e30f);
        return value;
    }
}

// The parent spans -50 to 50 on both axes. In "horizontal band" the anchors span its full width,
// so the width is 100 - 10 = 90 and x is -0.5 * 90 = -45. They have no height, so the size delta
// of 40 is the height, and pivot y 0 puts the lower edge at 0. In "lower-left corner" the
// reference point is -50, and adding 5 gives local -45.
TEST_F(RectTransformTest, LaysOutAgainstTheParentRectangle)
{
    RectTransform& parent = MakeRect("Parent");
    ExpectRect(Rectf(-50, -50, 100, 100), parent.GetRect(), "a root with the defaults");

    struct Case
    {
        const char* name;
        Vector2f anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
        Rectf rect;
        Vector2f localPosition;
    } cases[] = {
        { "defaults", Vector2f(0.5f, 0.5f), Vector2f(0.5f, 0.5f), Vector2f(0.5f, 0.5f), Vector2f(100, 100), Vector2f(0, 0),
          Rectf(-50, -50, 100, 100), Vector2f(0, 0) },
        { "stretched", Vector2f(0, 0), Vector2f(1, 1), Vector2f(0.5f, 0.5f), Vector2f(0, 0), Vector2f(0, 0),
          Rectf(-50, -50, 100, 100), Vector2f(0, 0) },
        { "stretched with a margin", Vector2f(0, 0), Vector2f(1, 1), Vector2f(0.5f, 0.5f), Vector2f(-20, -20), Vector2f(0, 0),
          Rectf(-40, -40, 80, 80), Vector2f(0, 0) },
        { "lower-left corner", Vector2f(0, 0), Vector2f(0, 0), Vector2f(0, 0), Vector2f(30, 10), Vector2f(5, 5),
          Rectf(0, 0, 30, 10), Vector2f(-45, -45) },
        { "upper-right corner", Vector2f(1, 1), Vector2f(1, 1), Vector2f(1, 1), Vector2f(20, 20), Vector2f(0, 0),
          Rectf(-20, -20, 20, 20), Vector2f(50, 50) },
        { "horizontal band", Vector2f(0, 0.5f), Vector2f(1, 0.5f), Vector2f(0.5f, 0), Vector2f(-10, 40), Vector2f(0, -3),
          Rectf(-45, 0, 90, 40), Vector2f(0, -3) },
    };
    for (const Case& c : cases)
    {
        RectTransform& child = MakeRect(c.name, &parent);
        // The depth is written before the layout values so that every setter after it has a chance
        // to disturb it; layout may replace x and y but not z.
        child.SetLocalPosition(Vector3f(0, 0, 7));
        child.SetAnchorMin(c.anchorMin);
        child.SetAnchorMax(c.anchorMax);
        child.SetPivot(c.pivot);
        child.SetSizeDelta(c.sizeDelta);
        child.SetAnchoredPosition(c.anchoredPosition);
        ExpectRect(c.rect, child.GetRect(), c.name);
        const Vector3f local = child.GetLocalPosition();
        EXPECT_NEAR(c.localPosition.x, local.x, 1e-4f) << c.name;
        EXPECT_NEAR(c.localPosition.y, local.y, 1e-4f) << c.name;
        EXPECT_EQ(7.0f, local.z) << c.name << ": the depth stays";
    }

    // A parent that is not a rect transform counts as an empty rectangle.
    GameObject* plain = NewObject("Plain");
    m_Objects.push_back(plain);
    RectTransform& under = MakeRect("Under", &TransformOf(plain));
    under.SetAnchorMin(Vector2f(0, 0));
    under.SetAnchorMax(Vector2f(1, 1));
    // Stretching over an empty rectangle adds nothing, so the default size delta of 100 is the
    // whole size, and the centred pivot puts the corner at -50.
    ExpectRect(Rectf(-50, -50, 100, 100), under.GetRect(), "under a plain transform");
}

TEST_F(RectTransformTest, NearlyEqualValuesChangeNothing)
{
    RectTransform& parent = MakeRect("Parent");
    RectTransform& child = MakeRect("Child", &parent);
    child.SetAnchoredPosition(Vector2f(10, 20));
    Messages().clear();
    child.SetAnchoredPosition(Vector2f(Ulps(10, 5), 20));
    EXPECT_EQ(10.0f, child.GetAnchoredPosition().x);
    EXPECT_TRUE(Messages().empty());
    child.SetAnchoredPosition(Vector2f(Ulps(10, 20), 20));
    EXPECT_EQ(Ulps(10, 20), child.GetAnchoredPosition().x);
    // Exactly 10 steps still counts as equal, so the stored 100 remains.
    child.SetSizeDelta(Vector2f(Ulps(100, 10), 100));
    EXPECT_EQ(100.0f, child.GetSizeDelta().x);
    // The list was last cleared before the small moves, so a single message here also shows that
    // the accepted 20-step move sent none: it changed the position, not the rectangle.
    child.SetSizeDelta(Vector2f(50, 100));
    EXPECT_EQ(std::vector<std::string>{ "Child:OnRectTransformDimensionsChange" }, Messages());
}

TEST_F(RectTransformTest, ALocalPositionWrittenThroughTheTransformComesBackAsAnchoredPosition)
{
    RectTransform& parent = MakeRect("Parent");
    RectTransform& child = MakeRect("Child", &parent);
    child.SetAnchorMin(Vector2f(0, 0));
    child.SetAnchorMax(Vector2f(1, 1));
    child.SetPivot(Vector2f(0, 0));
    child.SetLocalPosition(Vector3f(12, -8, 0));
    const Vector2f anchored = child.GetAnchoredPosition();
    // With pivot (0, 0) the reference point is the parent's lower-left corner at (-50, -50), so
    // the anchored position is 12 + 50 = 62 and -8 + 50 = 42.
    EXPECT_NEAR(62.0f, anchored.x, 1e-4f);
    EXPECT_NEAR(42.0f, anchored.y, 1e-4f);
    // Laying out again reproduces the written position.
    child.SetSizeDelta(Vector2f(-10, -10));
    EXPECT_NEAR(12.0f, child.GetLocalPosition().x, 1e-4f);
    EXPECT_NEAR(-8.0f, child.GetLocalPosition().y, 1e-4f);

    // The per-frame step reconciles writes in one batch and consumes them.
    child.SetLocalPosition(Vector3f(0, 0, 0));
    RectTransform::UpdateRectTransforms();
    dynamic_array<TransformAccess> pending;
    // Asked before GetAnchoredPosition, which reconciles by itself; in the other order an empty
    // result would not show that the per-frame step consumed the change.
    EXPECT_EQ(0u, GetTransformChangeDispatch().GetChangedTransforms(RectTransform::GetChangeSystemHandle(), pending));
    EXPECT_NEAR(50.0f, child.GetAnchoredPosition().x, 1e-4f);
}

TEST_F(RectTransformTest, ARectChangeReachesGrandchildrenBeforeTheParentHearsOfIt)
{
    RectTransform& parent = MakeRect("P");
    RectTransform& child = MakeRect("C", &parent);
    RectTransform& grandchild = MakeRect("G", &child);
    for (RectTransform* r : { &child, &grandchild })
    {
        r->SetAnchorMin(Vector2f(0, 0));
        r->SetAnchorMax(Vector2f(1, 1));
        r->SetSizeDelta(Vector2f(-10, -10));
    }
    Messages().clear();
    // Each level loses 10 to its size delta: 200 for the parent, 190 for the child, 180 for the
    // grandchild, whose corner is then at -90. Messages come deepest first, so by the time a
    // parent hears of the change its descendants are already laid out.
    parent.SetSizeDelta(Vector2f(200, 200));
    EXPECT_EQ((std::vector<std::string>{ "G:OnRectTransformDimensionsChange", "C:OnRectTransformDimensionsChange",
                                         "P:OnRectTransformDimensionsChange" }),
              Messages());
    ExpectRect(Rectf(-90, -90, 180, 180), grandchild.GetRect(), "grandchild follows");

    // Moving the parent leaves every rectangle as it was: nobody hears of it.
    Messages().clear();
    // A rectangle is measured from its own pivot, so a move changes the local position alone.
    parent.SetAnchoredPosition(Vector2f(5, 5));
    EXPECT_EQ(5.0f, parent.GetLocalPosition().x);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(RectTransformTest, ReparentingWithTheWorldPoseKeptKeepsTheWorldPivotAndSize)
{
    RectTransform& big = MakeRect("Big");
    big.SetSizeDelta(Vector2f(400, 200));
    RectTransform& small = MakeRect("Small");
    small.SetLocalPosition(Vector3f(30, -20, 0));
    small.SetSizeDelta(Vector2f(50, 60));
    RectTransform& child = MakeRect("Child", &big);
    child.SetAnchorMin(Vector2f(0, 0));
    child.SetAnchorMax(Vector2f(1, 0.5f));
    child.SetSizeDelta(Vector2f(-100, 10));
    child.SetAnchoredPosition(Vector2f(7, 3));
    const Vector3f position = child.GetPosition();
    const Rectf rect = child.GetRect();

    // The child is 400 - 100 = 300 wide and 100 + 10 = 110 high. Under the 50 by 60 parent its
    // unchanged anchors span 50 by 30, so keeping that size takes a size delta of 250 by 80.
    ASSERT_TRUE(SetParent(child, &small, kWorldPositionStays));
    EXPECT_NEAR(position.x, child.GetPosition().x, 1e-3f);
    EXPECT_NEAR(position.y, child.GetPosition().y, 1e-3f);
    EXPECT_NEAR(rect.width, child.GetRect().width, 1e-3f);
    EXPECT_NEAR(rect.height, child.GetRect().height, 1e-3f);
    EXPECT_EQ(Vector2f(1, 0.5f), child.GetAnchorMax()) << "the anchors stay";

    // Without keeping it the anchored layout stays and follows the new parent.
    ASSERT_TRUE(SetParent(child, &big, 0));
    // The expression reduces to 400 plus the current size delta. With the 250 left by the previous
    // re-parent the width becomes 650, not the original 300.
    EXPECT_NEAR(-100.0f + 400.0f + (child.GetSizeDelta().x - (-100.0f)), child.GetRect().width, 1e-3f);
}

// In the third case the sprite's bounds run from 0 to 0.64 and 0 to 0.32, so its origin is the
// lower-left corner and the pivot becomes (0, 0). A renderer without a sprite gives a size of 1 by
// 1 instead of the usual 100 by 100.
TEST_F(RectTransformTest, ResetTakesItsSizeFromTheSprite)
{
    struct Case
    {
        const char* name;
        bool hasSprite;
        float width, height, ppu;
        Vector3f center;
        Vector2f sizeDelta, pivot;
    } cases[] = {
        { "no sprite", false, 0, 0, 100, Vector3f::zero, Vector2f(1, 1), Vector2f(0.5f, 0.5f) },
        { "centred sprite", true, 64, 32, 100, Vector3f::zero, Vector2f(0.64f, 0.32f), Vector2f(0.5f, 0.5f) },
        { "pivot at the lower-left", true, 64, 32, 100, Vector3f(0.32f, 0.16f, 0), Vector2f(0.64f, 0.32f), Vector2f(0, 0) },
    };
    for (const Case& c : cases)
    {
        RectTransform& rect = MakeRect(c.name);
        FakeSpriteRenderer* renderer = CreateObjectOfType<FakeSpriteRenderer>();
        renderer->hasSprite = c.hasSprite;
        renderer->width = c.width;
        renderer->height = c.height;
        renderer->pixelsPerUnit = c.ppu;
        renderer->center = c.center;
        // The renderer has to be on the object before the reset, since that is when the size is
        // taken from it.
        rect.GetGameObjectPtr()->AddComponentInternal(renderer);
        rect.ResetReplacement();
        EXPECT_NEAR(c.sizeDelta.x, rect.GetSizeDelta().x, 1e-6f) << c.name;
        EXPECT_NEAR(c.sizeDelta.y, rect.GetSizeDelta().y, 1e-6f) << c.name;
        EXPECT_NEAR(c.pivot.x, rect.GetPivot().x, 1e-5f) << c.name;
        EXPECT_NEAR(c.pivot.y, rect.GetPivot().y, 1e-5f) << c.name;
    }
}

TEST_F(RectTransformTest, ReplacingATransformByARectTransformKeepsItsPlaceAndPosition)
{
    GameObject* parentObject = NewObject("Parent");
    m_Objects.push_back(parentObject);
    GameObject* go = NewObject("Replaced");
    m_Objects.push_back(go);
    Transform& old = TransformOf(go);
    ASSERT_TRUE(SetParent(old, &TransformOf(parentObject), 0));
    old.SetLocalPosition(Vector3f(3, 4, 5));
    // Noted while the old transform still holds the node; the replacement must take over this same
    // hierarchy slot, not get a new one.
    TransformHierarchy* h = old.GetHierarchyInternal();
    const uint32_t index = old.GetNodeIndexInternal();

    RectTransform* rect = CreateObjectOfType<RectTransform>();
    rect->Reset();
    go->SetTransformComponent(rect);
    EXPECT_EQ(rect, &TransformOf(go));
    EXPECT_EQ(&TransformOf(parentObject), rect->GetParent());
    EXPECT_EQ(rect, &TransformOf(parentObject).GetChild(0));
    EXPECT_EQ(h, rect->GetHierarchyInternal());
    EXPECT_EQ(index, rect->GetNodeIndexInternal());
    EXPECT_EQ(rect, h->transforms[index]);
    EXPECT_EQ(5.0f, rect->GetLocalPosition().z);
    const Vector2f anchored = rect->GetAnchoredPosition();
    // The plain parent counts as an empty rectangle at its origin, so the reference point is zero
    // and the anchored position equals the local x and y.
    EXPECT_EQ(3.0f, anchored.x);
    EXPECT_EQ(4.0f, anchored.y);
}

TEST_F(RectTransformTest, TheAnimationBindingReadsAndWritesByPropertyName)
{
    RectTransform& parent = MakeRect("Parent");
    RectTransform& rect = MakeRect("Animated", &parent);
    struct Case { const char* property; float value; } cases[] = {
        { "m_AnchoredPosition.x", 12 }, { "m_AnchoredPosition.y", -4 }, { "m_AnchorMin.x", 0.25f }, { "m_AnchorMax.y", 0.75f },
        { "m_SizeDelta.x", 40 }, { "m_Pivot.y", 0.1f }, { "m_LocalPosition.z", 9 },
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(RectTransformPropertyBinding::SetFloatValue(rect, c.property, c.value)) << c.property;
        float read = 0;
        EXPECT_TRUE(RectTransformPropertyBinding::GetFloatValue(rect, c.property, read)) << c.property;
        EXPECT_NEAR(c.value, read, 1e-5f) << c.property;
    }
    // All rows write to the same object, so the y from the second row has to survive the five
    // later writes to anchors, size, pivot and depth.
    EXPECT_NEAR(-4.0f, rect.GetAnchoredPosition().y, 1e-5f) << "the other component kept";
    float unused;
    EXPECT_FALSE(RectTransformPropertyBinding::GetFloatValue(rect, "m_Size.x", unused));
}

TEST_F(RectTransformTest, WakingReappliesDrivenPropertiesOnlyForSomeModes)
{
    RectTransform& rect = MakeRect("Woken");
    struct Case { int mode; bool reapplies; } cases[] = { { 0, true }, { 8, true }, { 16, true }, { 3, false }, { 4, false } };
    for (const Case& c : cases)
    {
        gReapplied = 0;
        rect.AwakeAfterLoad(AwakeFromLoadMode(c.mode));
        EXPECT_EQ(c.reapplies ? 1 : 0, gReapplied) << "mode " << c.mode;
    }
    Messages().clear();
    RectTransform& child = MakeRect("Child", &rect);
    (void)child;
    Messages().clear();
    // Deactivating the parent alone also informs the child. The order is parent first, the reverse
    // of the dimension-change messages.
    rect.Deactivate(1);
    EXPECT_EQ((std::vector<std::string>{ "Woken:OnRectTransformRemoved", "Child:OnRectTransformRemoved" }), Messages());
}

TEST_F(RectTransformTest, ALoadedObjectWithATransformAndARectTransformKeepsTheRectTransform)
{
    // As read from a file, before waking: object links only, no hierarchy storage yet.
    GameObject* parentObject = CreateObjectOfType<GameObject>();
    parentObject->SetName("Parent");
    Transform* parent = CreateObjectOfType<Transform>();
    parent->Reset();
    parentObject->AddComponentAndLink(parent);

    GameObject* go = CreateObjectOfType<GameObject>();
    go->SetName("Loaded");
    Transform* plain = CreateObjectOfType<Transform>();
    plain->Reset();
    plain->SetSerializedLocalValues(Vector3f(3, 4, 5), Quaternionf::identity, Vector3f(2, 2, 2));
    RectTransform* rect = CreateObjectOfType<RectTransform>();
    rect->Reset();
    go->AddComponentAndLink(plain);
    go->AddComponentAndLink(rect);
    // The link is made by hand in both directions, the child's parent pointer and the parent's
    // child list. After the merge both must name the rect transform in place of the plain one.
    plain->SetParentInternal(parent);
    parent->GetChildrenInternal().push_back(plain);

    LogCapture log;
    // The merge keeps the rect transform although it was added second, moves it to component index
    // 0 and hands it the plain transform's parent, child slot, position and scale.
    go->CheckConsistency();
    EXPECT_EQ(1, log.CountContaining("GameObject has multiple Transform components! Merged into single one."));
    ASSERT_EQ(rect, go->GetComponentPtrAtIndex(0));
    EXPECT_EQ(parent, rect->GetParent());
    ASSERT_EQ(1u, parent->GetChildCount());
    EXPECT_EQ(rect, &parent->GetChild(0));
    EXPECT_EQ(Vector3f(3, 4, 5), rect->GetSerializedLocalPosition());
    EXPECT_EQ(Vector3f(2, 2, 2), rect->GetSerializedLocalScale());
    EXPECT_EQ(Vector2f(3, 4), rect->GetAnchoredPosition());

    // Waking builds one hierarchy for the whole tree.
    parentObject->SetActive(true);
    go->SetActive(true);
    EXPECT_EQ(parent->GetHierarchyInternal(), rect->GetHierarchyInternal());
    // The count for the root node includes the node itself: parent and child make 2.
    EXPECT_EQ(2u, parent->GetHierarchyInternal()->deepChildCount[0]);
    EXPECT_EQ(5.0f, rect->GetLocalPosition().z);
    m_Objects.push_back(parentObject);
    m_Objects.push_back(go);
}
