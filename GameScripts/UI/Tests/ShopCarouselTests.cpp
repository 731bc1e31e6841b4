// The shop's carousel with the test's pointer positions and engine delta: drags that step or snap
// back, the neighbour's stage, the lock while a snap back runs, the buttons at the ends and the
// tutorial's shop step after a step.
#include <gtest/gtest.h>

#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/UI/Tests/ShopTestSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"

namespace ve = VeltoEngine;

namespace
{
    constexpr float kNear = 1e-4f;

    class ShopCarouselTest : public ShopTest
    {
    protected:
        void SetUp() override
        {
            ShopTest::SetUp();
            AddStore(0);
            AddRegistry();
            BuildShop();
            Own(0, true);
            OpenShop();
            Step();
        }
        void ShowAt(int32_t index)
        {
            ShopScreen_SetSelectedIndex(shop, index);
            ShopScreen_RefreshSelection(shop);
            Step();
        }
        // A press at x = 500, the pointer moved by dx and one frame followed; not released.
        void DragBy(float dx)
        {
            ShopWorld().mouseX = 500.0f;
            ShopScreen_OnDragStart(shop);
            ShopWorld().mouseX = 500.0f + dx;
            Step();
        }
        void Release() { ShopScreen_OnDragEnd(shop); }
        static ve::Vector3 PositionOf(ve::Transform* transform) { return ve::Transform_get_position(transform); }
        static void ExpectAt(ve::Vector3 expected, ve::Transform* transform)
        {
            const ve::Vector3 at = PositionOf(transform);
            EXPECT_NEAR(expected.x, at.x, kNear);
            EXPECT_NEAR(expected.y, at.y, kNear);
            EXPECT_NEAR(expected.z, at.z, kNear);
        }
        static void ExpectTurnedAs(ve::Transform* pose, ve::Transform* transform)
        {
            const ve::Quaternion a = ve::Transform_get_rotation(pose), b = ve::Transform_get_rotation(transform);
            EXPECT_NEAR(1.0f, std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), kNear);
        }
        ve::Vector3 Rest() const { return shop->stageRestPosition; }
    };
}

TEST_F(ShopCarouselTest, AShortLeftDragSnapsBackWithTheNeighbourOnlyWhereThereIsOne)
{
    // At the first character the next one comes in on the neighbour's stage and goes back right.
    DragBy(-60.0f);
    ve::GameObject* neighbour = ShopScreen_FindCharacterModel(shop, 1);
    EXPECT_TRUE(Active(neighbour));
    EXPECT_EQ(shop->neighbourStage, ve::Transform_get_parent(ve::GameObject_get_transform(neighbour)));
    Release();
    // t = 60 / 400 = 0.15, less 0.1 at the release: the neighbour at 0.05 of the way back right.
    EXPECT_FALSE(shop->dragEnabled);
    ExpectAt(ve::Vector3_Lerp(PositionOf(shop->rightPose), Rest(), 0.05f), shop->neighbourStage);
    StepFor(0.2f);
    EXPECT_TRUE(shop->dragEnabled);
    EXPECT_EQ(0, shop->selectedIndex);
    ExpectAt(Rest(), shop->modelStage);
    ExpectAt(PositionOf(shop->leftPose), shop->neighbourStage);

    // At the last character there is no neighbour: its stage stays where the last step left it.
    ShowAt(2);
    ve::Transform_set_position(shop->neighbourStage, ve::Vector3{0.0f, -10.0f, 5.0f});
    DragBy(-60.0f);
    Release();
    ExpectAt(ve::Vector3{0.0f, -10.0f, 5.0f}, shop->neighbourStage);
    EXPECT_FALSE(shop->dragEnabled);
    StepFor(0.2f);
    EXPECT_TRUE(shop->dragEnabled);
    EXPECT_EQ(2, shop->selectedIndex);
    ExpectAt(Rest(), shop->modelStage);
}

TEST_F(ShopCarouselTest, ALongRightDragStepsBackExceptAtTheFirstCharacter)
{
    DragBy(100.0f);
    Release();
    EXPECT_EQ(0, shop->selectedIndex);
    EXPECT_FALSE(shop->dragEnabled);  // snapping back from the right
    StepFor(0.3f);
    EXPECT_TRUE(shop->dragEnabled);
    ExpectAt(Rest(), shop->modelStage);
    EXPECT_EQ(0, shop->selectedIndex);

    ShowAt(1);
    DragBy(100.0f);
    Release();
    // The step is instant: the previous character stands on the stage, the one left is hidden.
    EXPECT_EQ(0, shop->selectedIndex);
    EXPECT_TRUE(shop->dragEnabled);
    ExpectAt(Rest(), shop->modelStage);
    EXPECT_FALSE(Active(ShopScreen_FindCharacterModel(shop, 1)));
    ve::GameObject* shown = ShopScreen_FindCharacterModel(shop, 0);
    EXPECT_TRUE(Active(shown));
    EXPECT_EQ(shop->modelStage, ve::Transform_get_parent(ve::GameObject_get_transform(shown)));
}

TEST_F(ShopCarouselTest, AFullDragReachesTheSidePoseAndSnapsBackInOneSecond)
{
    ShowAt(2);
    DragBy(-800.0f);
    ExpectAt(PositionOf(shop->leftPose), shop->modelStage);
    ExpectTurnedAs(shop->leftPose, shop->modelStage);

    // Past the threshold at the last character: a snap back from t = 1 at one per second of engine
    // time, the first quarter taken at the release.
    Step(0.25f);
    Release();
    EXPECT_FALSE(shop->dragEnabled);
    ExpectAt(ve::Vector3_Lerp(Rest(), PositionOf(shop->leftPose), 0.75f), shop->modelStage);
    // A press while it runs starts no drag.
    ShopScreen_OnDragStart(shop);
    EXPECT_FALSE(shop->dragging);
    StepFor(0.5f, 0.25f);
    ExpectAt(ve::Vector3_Lerp(Rest(), PositionOf(shop->leftPose), 0.25f), shop->modelStage);
    Step(0.25f);
    ExpectAt(Rest(), shop->modelStage);
    EXPECT_FALSE(shop->dragEnabled);
    Step(0.25f);
    EXPECT_TRUE(shop->dragEnabled);
    EXPECT_EQ(2, shop->selectedIndex);
}

TEST_F(ShopCarouselTest, TheButtonsStepButDoNothingAtTheEnds)
{
    ShopScreen_ShowPrevious(shop);
    EXPECT_EQ(0, shop->selectedIndex);
    ShopScreen_ShowNext(shop);
    EXPECT_EQ(1, shop->selectedIndex);
    ShopScreen_ShowNext(shop);
    EXPECT_EQ(2, shop->selectedIndex);
    const int refreshes = LogCount("Shop: nothing to show");
    ShopScreen_ShowNext(shop);
    EXPECT_EQ(2, shop->selectedIndex);
    EXPECT_EQ(refreshes, LogCount("Shop: nothing to show"));
    EXPECT_TRUE(Active(ShopScreen_FindCharacterModel(shop, 2)));
    ShopScreen_ShowPrevious(shop);
    EXPECT_EQ(1, shop->selectedIndex);
    EXPECT_FALSE(Active(ShopScreen_FindCharacterModel(shop, 2)));
}

TEST_F(ShopCarouselTest, TheTutorialsShopStepFollowsAStepByHalfASecondWhileItRuns)
{
    const struct
    {
        bool present, finished;
        int steps;
    } cases[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "present " << c.present << " finished " << c.finished);
        ShowAt(0);
        SetTutorial(c.present, c.finished);
        ShopTutorialSteps() = 0;
        ShopScreen_ShowNext(shop);
        StepFor(0.4f);
        EXPECT_EQ(0, ShopTutorialSteps());
        StepFor(0.2f);
        EXPECT_EQ(c.steps, ShopTutorialSteps());
    }
}
