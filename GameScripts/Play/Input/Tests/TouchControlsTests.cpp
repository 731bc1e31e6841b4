// The touch schemes: the tilt mapping, swipes and the on-screen stick's geometry on their own, then
// the tilt and stick schemes in the hub, set up without a HUD, on touches and acceleration set per
// frame.
#include <cmath>
#include <vector>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Input/InputGeometry.h"
#include "GameScripts/Play/Input/TouchControls.h"
#include "GameScripts/Play/Input/Tests/InputTestSupport.h"

namespace
{
    namespace ve = VeltoEngine;
    using InputGeometry::Swipe;

    ve::Touch TouchAt(int32_t finger, float x, float y, int32_t phase)
    {
        ve::Touch touch{};
        touch.m_FingerId = finger;
        touch.m_Position = ve::Vector2{x, y};
        touch.m_Phase = phase;
        return touch;
    }

    TEST(InputGeometryTest, TiltMapsDeviationsThroughTheDeadZoneAndTheRange)
    {
        struct Case
        {
            float deviation, value;
        };
        const Case cases[] = {{0.0f, 0.0f}, {0.03f, 0.0f}, {-0.03f, 0.0f}, {0.2f, 1.0f}, {-0.06f, -0.06f / 0.35f / 0.35f},
                              {0.1225f, 1.0f}, {-0.5f, -1.0f}};
        for (const Case& c : cases)
            EXPECT_NEAR(c.value, InputGeometry::TiltAxis(c.deviation, 0.03f, 0.35f), 1e-5f) << c.deviation;
        EXPECT_NEAR(-0.49f, InputGeometry::TiltAxis(-0.06f, 0.03f, 0.35f), 0.005f);
    }

    TEST(InputGeometryTest, SwipesClassifyByTheSchemesRules)
    {
        struct Case
        {
            float dx, dy;
            bool stickRule;
            Swipe swipe;
        };
        // A 1000 × 800 screen: horizontal past 100 pixels, up past 120.
        const Case cases[] = {
            {150, 0, false, Swipe::Right},  {-150, 0, false, Swipe::Left}, {100, 0, false, Swipe::None},
            {150, 700, false, Swipe::Right},  // far upward, still horizontal under the tilt rule
            {150, 700, true, Swipe::Up},      // the stick needs dy < |dx|
            {150, 149, true, Swipe::Right},   {0, 121, false, Swipe::Up}, {0, 120, true, Swipe::None},
            {0, -400, false, Swipe::None},    {50, -400, true, Swipe::None},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.swipe, InputGeometry::ClassifySwipe(c.dx, c.dy, 1000, 800, c.stickRule)) << c.dx << ", " << c.dy << " stick " << c.stickRule;
    }

    TEST(InputGeometryTest, TheSwipeTrackerFollowsOneFingerAndIgnoresTouchesStartingOnUi)
    {
        bool tracking = false;
        int32_t finger = 0;
        ve::Vector2 start{};
        InputGeometry::SwipeRules rules;
        rules.width = 1000;
        rules.height = 800;
        rules.overUi = [](int32_t id) { return id == 7; };
        auto feed = [&](std::vector<ve::Touch> touches) {
            return InputGeometry::TrackSwipes({tracking, finger, start}, touches.data(), int32_t(touches.size()), rules);
        };
        // Over UI: never tracked, so its end does nothing.
        EXPECT_TRUE(feed({TouchAt(7, 0, 0, 0)}).empty());
        EXPECT_FALSE(tracking);
        EXPECT_TRUE(feed({TouchAt(7, 500, 0, 3)}).empty());
        // A new began touch replaces the tracked one: the first finger's end is ignored.
        EXPECT_TRUE(feed({TouchAt(1, 0, 0, 0)}).empty());
        EXPECT_TRUE(feed({TouchAt(2, 600, 0, 0)}).empty());
        EXPECT_TRUE(feed({TouchAt(1, 400, 0, 3)}).empty());
        EXPECT_EQ(std::vector<Swipe>{Swipe::Left}, feed({TouchAt(2, 300, 0, 3)}));
        EXPECT_FALSE(tracking);
        // The end point is the rules' (the tilt scheme's pointer position).
        rules.endPoint = [](const ve::Touch&) { return ve::Vector2{0.0f, 500.0f}; };
        (void)feed({TouchAt(3, 0, 0, 0)});
        EXPECT_EQ(std::vector<Swipe>{Swipe::Up}, feed({TouchAt(3, 900, 0, 3)}));
    }

    // A swipe counts by where the finger came down and where it left, however quick: a finger that
    // moved on within the frame it came down is published as began at its moved point with that
    // movement as its delta, and one that also lifted in that frame as began there, then as ended
    // at the same point in the next frame.
    TEST(InputGeometryTest, QuickSwipesStartWhereTheFingerCameDown)
    {
        struct Frame
        {
            float x, y, dx, dy;
            int32_t phase;
        };
        struct Case
        {
            const char* name;
            std::vector<Frame> frames;
            Swipe swipe;
        };
        // A 1000 x 800 screen: horizontal past 100 pixels, up past 120.
        const Case cases[] = {
            {"0.1 s over three frames", {{500, 400, 0, 0, 0}, {650, 400, 150, 0, 1}, {800, 400, 150, 0, 3}}, Swipe::Right},
            {"moved within the frame it began", {{700, 400, 200, 0, 0}, {800, 400, 100, 0, 3}}, Swipe::Right},
            {"began and ended in one frame", {{300, 400, -200, 0, 0}, {300, 400, 0, 0, 3}}, Swipe::Left},
            {"upwards within one frame", {{500, 600, 0, 200, 0}, {500, 600, 0, 0, 3}}, Swipe::Up},
            {"a tap that did not move", {{500, 400, 0, 0, 0}, {500, 400, 0, 0, 3}}, Swipe::None},
        };
        for (const Case& c : cases)
        {
            bool tracking = false;
            int32_t finger = 0;
            ve::Vector2 start{};
            InputGeometry::SwipeRules rules;
            rules.width = 1000;
            rules.height = 800;
            std::vector<Swipe> swipes;
            for (const Frame& frame : c.frames)
            {
                ve::Touch touch = TouchAt(4, frame.x, frame.y, frame.phase);
                touch.m_PositionDelta = ve::Vector2{frame.dx, frame.dy};
                for (Swipe swipe : InputGeometry::TrackSwipes({tracking, finger, start}, &touch, 1, rules))
                    swipes.push_back(swipe);
            }
            EXPECT_EQ(c.swipe == Swipe::None ? std::vector<Swipe>{} : std::vector<Swipe>{c.swipe}, swipes) << c.name;
            EXPECT_FALSE(tracking) << c.name;
        }
    }

    TEST(InputGeometryTest, StickRadiusScalesWithDpiAndAnUnknownDpiCountsAsTheDesignDensity)
    {
        EXPECT_FLOAT_EQ(133.4f, InputGeometry::StickRadius(0.1f, 326.0f, 1334));
        EXPECT_FLOAT_EQ(266.8f, InputGeometry::StickRadius(0.1f, 652.0f, 1334));
        EXPECT_FLOAT_EQ(133.4f, InputGeometry::StickRadius(0.1f, 0.0f, 1334));
        const InputGeometry::StickStep step = InputGeometry::StepStick({10, 10}, {20, 10}, InputGeometry::StickRadius(0.1f, 0.0f, 1334), {0, 0});
        EXPECT_FALSE(std::isnan(step.axis.x));
    }

    TEST(InputGeometryTest, StickStepsKeepTheDragDirectionUpToTheRim)
    {
        struct Case
        {
            ve::Vector2 pointer;
            ve::Vector2 axis, knobPoint, knobOffset;
        };
        // Pressed at (100, 100), radius 40, knob at rest at (5, 5) in fixed mode.
        const Case cases[] = {
            {{120, 100}, {0.5f, 0}, {120, 100}, {25, 5}},           // half the radius
            {{100, 60}, {0, -1}, {100, 60}, {5, -35}},              // exactly the radius
            {{180, 100}, {1, 0}, {140, 100}, {45, 5}},              // twice the radius: on the rim
            {{100 + 48, 100 + 64}, {0.6f, 0.8f}, {124, 132}, {29, 37}},  // 80 long, diagonal
            {{100, 100}, {0, 0}, {100, 100}, {5, 5}},               // no drag
        };
        for (const Case& c : cases)
        {
            const InputGeometry::StickStep step = InputGeometry::StepStick({100, 100}, c.pointer, 40.0f, {5, 5});
            EXPECT_NEAR(c.axis.x, step.axis.x, 1e-5f) << c.pointer.x << ", " << c.pointer.y;
            EXPECT_NEAR(c.axis.y, step.axis.y, 1e-5f) << c.pointer.x << ", " << c.pointer.y;
            EXPECT_NEAR(c.knobPoint.x, step.knobPoint.x, 1e-4f);
            EXPECT_NEAR(c.knobPoint.y, step.knobPoint.y, 1e-4f);
            EXPECT_NEAR(c.knobOffset.x, step.knobOffset.x, 1e-4f);
            EXPECT_NEAR(c.knobOffset.y, step.knobOffset.y, 1e-4f);
        }
    }

    TEST(InputGeometryTest, PointerLookupAndThePressWalk)
    {
        const ve::Touch touches[] = {TouchAt(4, 10, 20, 1), TouchAt(9, 30, 40, 1)};
        EXPECT_EQ(30.0f, InputGeometry::PointerPoint(touches, 2, 9, {1, 2}).x);
        const ve::Vector2 lost = InputGeometry::PointerPoint(touches, 2, 5, {1, 2});  // no such finger: the press point
        EXPECT_EQ(1.0f, lost.x);
        EXPECT_EQ(2.0f, lost.y);

        int knob = 0, base = 0, area = 0, other = 0;
        const std::vector<const void*> stick = {&knob, &base, &area};
        struct Case
        {
            const char* name;
            std::vector<std::vector<const void*>> hits;
            int32_t taken;
        };
        const Case cases[] = {
            {"no touches", {}, -1},
            {"nothing of the stick", {{&other}, {&other, nullptr}}, -1},
            {"the first touch", {{&other, &knob}, {&other}}, 0},
            {"a later touch overrides", {{&area}, {&base, &other}}, 1},
            {"a hit under other UI", {{&knob, &other, &other}}, 0},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.taken, InputGeometry::WalkPressHits(c.hits, stick)) << c.name;
    }

    class TouchControlsTest : public PlayInputTest
    {
    protected:
        InputHub* hub = nullptr;
        void StartHub(bool tiltPreferred)
        {
            LogTool::enabled = true;
            InputWorld().gyroscope = true;
            hub = AddHub();
            hub->tiltPreferred = tiltPreferred;
            Frame();  // Start: the selection and Begin
        }
    };

    TEST_F(TouchControlsTest, TheTiltSchemeBecomesReadyAfterTwoFramesAndRaisesEachAxisTwice)
    {
        GameLogCapture log;
        InputWorld().acceleration[0] = 0.1f;
        InputWorld().acceleration[1] = -0.2f;
        StartHub(true);
        auto* tilt = static_cast<TiltControls*>(hub->scheme);
        ASSERT_TRUE(managed::ObjectIsInstanceOf(tilt, managed::ClassOf<TiltControls>()));
        InputEventRecorder recorder;
        recorder.Attach(tilt);
        EXPECT_FALSE(tilt->ready);
        Frame();
        EXPECT_TRUE(tilt->ready);  // the second end of frame has passed
        EXPECT_TRUE(recorder.names.empty());
        EXPECT_FLOAT_EQ(0.1f, tilt->calibration.x);

        // Held as at set-up: zeros. Then tilted by 0.2 g right and -0.06 g down in landscape right.
        Frame();
        EXPECT_EQ((std::vector<std::string>{InputAxisText("h", 0), InputAxisText("v", 0), InputAxisText("h", 0), InputAxisText("v", 0)}),
                  recorder.names);
        recorder.names.clear();
        InputWorld().acceleration[0] = 0.3f;
        InputWorld().acceleration[1] = -0.26f;
        InputWorld().orientation = 4;
        Frame();
        Frame();
        const float down = InputGeometry::TiltAxis(-0.06f, 0.03f, 0.35f);
        ASSERT_EQ(8u, recorder.names.size());
        // The first pair is last frame's zeros times the new sign (-1).
        EXPECT_EQ((std::vector<std::string>{InputAxisText("h", -0.0f), InputAxisText("v", -0.0f), InputAxisText("h", 1), InputAxisText("v", down),
                                            InputAxisText("h", -1), InputAxisText("v", -down), InputAxisText("h", 1), InputAxisText("v", down)}),
                  recorder.names);
        // No HUD: each part is logged by name and the set-up still finished.
        EXPECT_TRUE(log.Contains(GameInput::kMissingHudText));
        EXPECT_TRUE(log.Contains(std::string(GameInput::kMissingPartText) + "primary button"));
        EXPECT_TRUE(log.Contains(std::string(GameInput::kMissingPartText) + "tertiary button"));
    }

    TEST_F(TouchControlsTest, TiltSwipesEndAtThePointerPosition)
    {
        StartHub(true);
        auto* tilt = static_cast<TiltControls*>(hub->scheme);
        Frame();
        ASSERT_TRUE(tilt->ready);
        InputEventRecorder recorder;
        recorder.Attach(tilt);
        InputWorld().touches = {InputTestWorld::MakeTouch(1, 100, 100, kTouchBegan)};
        Frame();
        // The touch itself ends where it began; the pointer is 300 pixels to the right.
        InputWorld().touches = {InputTestWorld::MakeTouch(1, 100, 100, kTouchEnded)};
        InputWorld().mouseX = 400;
        InputWorld().mouseY = 100;
        Frame();
        EXPECT_EQ(1, std::count(recorder.names.begin(), recorder.names.end(), std::string("swipe right")));
    }

    TEST_F(TouchControlsTest, TheStickSchemeSetsUpWithoutAHudAndSwipesByTheEndedTouch)
    {
        GameLogCapture log;
        InputWorld().dpi = 0.0f;  // this player's screen reports no dpi
        StartHub(false);
        auto* stick = static_cast<StickControls*>(hub->scheme);
        ASSERT_TRUE(managed::ObjectIsInstanceOf(stick, managed::ClassOf<StickControls>()));
        EXPECT_FALSE(stick->ready);
        Frame();
        EXPECT_TRUE(stick->ready);
        EXPECT_FLOAT_EQ(133.4f, stick->radius);
        EXPECT_TRUE(stick->floating);  // a new save's stick setting
        for (const char* part : GameInput::kHudPartNames)
            EXPECT_TRUE(log.Contains(std::string(GameInput::kMissingPartText) + part)) << part;

        InputEventRecorder recorder;
        recorder.Attach(stick);
        struct Drag
        {
            float dx, dy;
            const char* swipe;
        };
        // The screen is 1334 × 750.
        const Drag drags[] = {{300, 0, "swipe right"}, {-300, 0, "swipe left"}, {0, 750.0f / 4, "swipe up"}, {200, 250, "swipe up"}, {0, -300, nullptr}};
        for (const Drag& drag : drags)
        {
            recorder.names.clear();
            InputWorld().touches = {InputTestWorld::MakeTouch(3, 500, 400, kTouchBegan)};
            Frame();
            InputWorld().touches = {InputTestWorld::MakeTouch(3, 500 + drag.dx, 400 + drag.dy, kTouchEnded)};
            Frame();
            std::vector<std::string> expected = {InputAxisText("h", 0), InputAxisText("v", 0)};
            if (drag.swipe != nullptr)
                expected.push_back(drag.swipe);
            expected.push_back(InputAxisText("h", 0));
            expected.push_back(InputAxisText("v", 0));
            EXPECT_EQ(expected, recorder.names) << drag.dx << ", " << drag.dy;
        }
    }

    TEST_F(TouchControlsTest, StickPressFollowsItsFingerAndReleaseZeroesFromTheNextFrame)
    {
        StartHub(false);
        auto* stick = static_cast<StickControls*>(hub->scheme);
        Frame();
        ASSERT_TRUE(stick->ready);
        stick->floating = false;
        InputEventRecorder recorder;
        recorder.Attach(stick);

        // Pressed with no stick part under the finger: the first touch's point, finger kept.
        InputWorld().touches = {InputTestWorld::MakeTouch(2, 300, 200, kTouchBegan)};
        StickControls_Press(stick);
        EXPECT_TRUE(stick->pressed);
        EXPECT_EQ(300.0f, stick->pressPoint.x);
        EXPECT_EQ(-1, stick->stickFinger);
        stick->stickFinger = 2;

        // Half the radius to the right, then twice the radius up.
        InputWorld().touches = {InputTestWorld::MakeTouch(2, 300 + 133.4f / 2, 200, kTouchMoved)};
        Frame();
        EXPECT_NEAR(0.5f, stick->stickAxis.x, 1e-5f);
        InputWorld().touches = {InputTestWorld::MakeTouch(2, 300, 200 + 2 * 133.4f, kTouchMoved)};
        Frame();
        EXPECT_NEAR(0.0f, stick->stickAxis.x, 1e-5f);
        EXPECT_NEAR(1.0f, stick->stickAxis.y, 1e-5f);

        // The finger lost without a release: still pressed, axis 0.
        InputWorld().touches.clear();
        Frame();
        EXPECT_TRUE(stick->pressed);
        EXPECT_EQ(0.0f, stick->stickAxis.x);
        EXPECT_EQ(0.0f, stick->stickAxis.y);

        InputWorld().touches = {InputTestWorld::MakeTouch(2, 400, 200, kTouchMoved)};
        Frame();
        EXPECT_NEAR(100.0f / 133.4f, stick->stickAxis.x, 1e-5f);
        recorder.names.clear();
        StickControls_Release(stick);
        Frame();
        EXPECT_FALSE(stick->pressed);
        EXPECT_EQ((std::vector<std::string>{InputAxisText("h", 0), InputAxisText("v", 0)}), recorder.names);
    }

    TEST_F(TouchControlsTest, ARefreshWithinTheFirstFramesLeavesTheStickAloneAndTheDroppedSetUpStillFinishes)
    {
        GameLogCapture log;
        StartHub(false);
        auto* first = static_cast<StickControls*>(hub->scheme);
        InputHub_RefreshControls(hub);  // the first stick has taken no parts yet: its reset does nothing
        auto* second = static_cast<StickControls*>(hub->scheme);
        EXPECT_NE(first, second);
        Frame();
        Frame();
        EXPECT_TRUE(first->ready);
        EXPECT_TRUE(second->ready);
    }
}
