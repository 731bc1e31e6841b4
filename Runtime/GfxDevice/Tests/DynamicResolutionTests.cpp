#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/DynamicResolution.h"
#include "Runtime/GfxDevice/DynamicScaleManager.h"

namespace
{
    // A frame whose drawing costs its pixel count: fixed seconds plus the drawing at scale 1 times
    // the scale squared.
    struct ScaledFrameModel
    {
        double fixedSeconds;
        double drawingSeconds;
        double operator()(float scale) const { return fixedSeconds + drawingSeconds * double(scale) * double(scale); }
    };

    // Runs the frames through the controller; answers the last scale and how often it changed in
    // the last `tail` frames.
    float RunScaledFrames(DynamicResolutionController& controller, const ScaledFrameModel& model, int frames, int tail, int& changesInTail)
    {
        changesInTail = 0;
        float scale = controller.GetScale();
        for (int frame = 0; frame < frames; ++frame)
        {
            const float next = controller.Update(model(scale));
            if (frame >= frames - tail && next != scale)
                ++changesInTail;
            scale = next;
        }
        return scale;
    }
}

TEST(DynamicResolutionTest, TheScaleSettlesOnTheLargestStepWhoseFrameFitsTheBudget)
{
    struct Case
    {
        ScaledFrameModel model;
        float expected;
    };
    // Budget 20 ms. 5 + 40 s^2 <= 20 up to s = 0.61: 0.60. 2 + 16 s^2 fits at 1. 10 + 30 s^2 <= 20 up
    // to s = 0.577: 0.55. 19 + 10 s^2 fits at no scale: the smallest, 0.35.
    const Case cases[] = {
        {{0.005, 0.040}, 0.60f},
        {{0.002, 0.016}, 1.00f},
        {{0.010, 0.030}, 0.55f},
        {{0.019, 0.010}, 0.35f},
    };
    for (const Case& c : cases)
    {
        DynamicResolutionController controller;
        int changes = 0;
        const float scale = RunScaledFrames(controller, c.model, 600, 200, changes);
        EXPECT_NEAR(c.expected, scale, 1e-4f) << c.model.fixedSeconds << " + " << c.model.drawingSeconds;
        EXPECT_EQ(0, changes) << "the scale keeps moving once settled";
        if (scale > controller.GetSettings().minimumScale)
            EXPECT_LE(c.model(scale), 0.020 + 1e-9) << "the settled frame fits the budget";
    }
}

TEST(DynamicResolutionTest, TheScaleFollowsTheFrameBackUpAndStaysWithinTheBounds)
{
    DynamicResolutionController controller;
    DynamicResolutionController::Settings settings;
    settings.minimumScale = 0.7f;
    settings.maximumScale = 0.9f;
    controller.SetSettings(settings);
    EXPECT_FLOAT_EQ(0.9f, controller.GetScale());
    int changes = 0;
    EXPECT_FLOAT_EQ(0.7f, RunScaledFrames(controller, {0.5, 0.5}, 200, 0, changes)) << "a frame far over the budget stops at the smallest scale";
    EXPECT_FLOAT_EQ(0.9f, RunScaledFrames(controller, {0.001, 0.001}, 200, 0, changes)) << "a cheap frame climbs back to the largest";

    // Bounds out of range or in the wrong order are clamped and put in order; the scale moves in.
    settings.minimumScale = 1.5f;
    settings.maximumScale = 0.0f;
    controller.SetSettings(settings);
    EXPECT_FLOAT_EQ(DynamicScaleManager::kMinimumScale, controller.GetSettings().minimumScale);
    EXPECT_FLOAT_EQ(1.0f, controller.GetSettings().maximumScale);

    // Times that are no time are not counted.
    DynamicResolutionController fresh;
    for (int frame = 0; frame < 100; ++frame)
    {
        EXPECT_FLOAT_EQ(1.0f, fresh.Update(0.0));
        EXPECT_FLOAT_EQ(1.0f, fresh.Update(std::nan("")));
        EXPECT_FLOAT_EQ(1.0f, fresh.Update(-1.0));
    }
}

TEST(DynamicResolutionTest, AFixedScaleIgnoresTheMeasuredFramesUntilReleased)
{
    DynamicResolutionController controller;
    controller.SetFixedScale(0.75f);
    EXPECT_TRUE(controller.IsFixed());
    int changes = 0;
    EXPECT_FLOAT_EQ(0.75f, RunScaledFrames(controller, {0.5, 0.5}, 100, 100, changes));
    EXPECT_EQ(0, changes);
    EXPECT_FLOAT_EQ(0.75f, RunScaledFrames(controller, {0.0001, 0.0001}, 100, 100, changes));
    // Fixed scales are clamped to what the surfaces can take, not to the driven bounds.
    controller.SetFixedScale(3.0f);
    EXPECT_FLOAT_EQ(1.0f, controller.GetScale());
    controller.SetFixedScale(0.25f);
    EXPECT_FLOAT_EQ(0.25f, controller.Update(0.001));

    // Released: driven again from the largest scale.
    controller.SetFixedScale(0.0f);
    EXPECT_FALSE(controller.IsFixed());
    EXPECT_FLOAT_EQ(1.0f, controller.GetScale());
    EXPECT_LT(RunScaledFrames(controller, {0.005, 0.040}, 300, 0, changes), 1.0f);
}

TEST(DynamicResolutionTest, ThePlayersControllerTakesTheBoundsOfTheQualityLevelInUse)
{
    // Each level's smallest scale: a frame far over the budget stops there, and the manager's
    // factors follow; a change of level moves the scale into the new bounds and keeps the budget.
    struct LevelCase
    {
        int level;
        float smallest;
    };
    const LevelCase cases[] = {{0, 0.35f}, {1, 0.35f}, {2, 0.5f}, {3, 0.6f}, {4, 0.7f}, {5, 0.8f}, {9, 0.8f}};
    DynamicResolutionController& controller = GetDynamicResolution();
    const DynamicResolutionController::Settings before = controller.GetSettings();
    for (const LevelCase& c : cases)
    {
        float scale = 0.0f;
        for (int frame = 0; frame < 300; ++frame)
            scale = UpdateDynamicResolution(0.5, c.level);
        EXPECT_FLOAT_EQ(c.smallest, scale) << "level " << c.level;
        EXPECT_FLOAT_EQ(c.smallest, controller.GetSettings().minimumScale) << "level " << c.level;
        EXPECT_FLOAT_EQ(1.0f, controller.GetSettings().maximumScale) << "level " << c.level;
        EXPECT_DOUBLE_EQ(before.budgetSeconds, controller.GetSettings().budgetSeconds) << "level " << c.level;
        EXPECT_FLOAT_EQ(scale, GetDynamicScaleManager().GetWidthScale()) << "level " << c.level;
        EXPECT_FLOAT_EQ(scale, GetDynamicScaleManager().GetHeightScale()) << "level " << c.level;
    }
    // Without a level the bounds in use stay; a cheap frame climbs back to the full screen.
    float scale = 0.0f;
    for (int frame = 0; frame < 600; ++frame)
        scale = UpdateDynamicResolution(0.001);
    EXPECT_FLOAT_EQ(1.0f, scale);
    EXPECT_FLOAT_EQ(0.8f, controller.GetSettings().minimumScale);
    controller.SetSettings(before);
    (void)GetDynamicScaleManager().SetScale(1.0f, 1.0f);
}
