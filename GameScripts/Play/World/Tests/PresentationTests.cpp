// The presentation components as script components: the height marker's scaling, rotators and
// waiting; the rotators on engine time; the aspect rules; the colour pulse's frames; the camera
// facer's yaw scaling and fixed attitude; the delayed quit; the loading indicators on a paused
// game clock.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Player/Tests/PlayerTestSupport.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/World/Presentation.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    int g_PresentationQuits = 0;
    void PresentationQuit() { ++g_PresentationQuits; }
    // Together with the height below this gives an aspect of 2048 / 1536, about 1.333. The aspect
    // test's limits of 1.3 and 1.5 are chosen around it, so a change of either number changes
    // which rules apply there.
    int32_t PresentationWidth() { return 2048; }
    int32_t PresentationHeight() { return 1536; }

    // Advances a managed coroutine by one step without the scheduler, calling its MoveNext by name
    // through the runtime. An exception fails the test instead of passing unnoticed, and a null
    // result reads as false, so a loop driven by this function ends.
    bool PresentationMoveNext(managed::Object* routine)
    {
        managed::Method* moveNext = managed::ClassGetMethodFromName(managed::ObjectGetClass(routine), "MoveNext", 0);
        managed::Object* exception = nullptr;
        managed::Object* result = managed::RuntimeInvoke(moveNext, routine, nullptr, &exception);
        EXPECT_EQ(nullptr, exception);
        return result != nullptr && *static_cast<bool*>(managed::ObjectUnbox(result));
    }

    // Adds three replaced engine calls to the player fixture: quitting is counted instead of
    // carried out, and the screen has a fixed size. The replacements are registered per test,
    // between the base SetUp and the base TearDown.
    class PresentationTest : public PlayerPlayTest
    {
    protected:
        void SetUp() override
        {
            PlayerPlayTest::SetUp();
            LogTool::enabled = true;
            g_PresentationQuits = 0;
            for (size_t i = 0; i < std::size(kCalls); ++i)
            {
                m_Saved[i] = managed::LookupInternalCall(kCalls[i]);
                managed::AddInternalCall(kCalls[i], kStandIns[i]);
            }
        }
        void TearDown() override
        {
            // A call that had nothing registered before the test has no saved pointer and is
            // passed over, since a null function is not registered in its place.
            for (size_t i = 0; i < std::size(kCalls); ++i)
                if (m_Saved[i] != nullptr)
                    managed::AddInternalCall(kCalls[i], m_Saved[i]);
            PlayerPlayTest::TearDown();
        }

        // Makes a named game object and returns its transform. The AmmoLoader serves only as a
        // component through which the transform is reached; the tests do not use what it does.
        // Without a parent the node stays where it was created in the hierarchy.
        ve::Transform* Node(const char* name, ve::Transform* parent = nullptr)
        {
            ve::Transform* node = ve::Component_get_transform(AddGame<AmmoLoader>("AmmoLoader", NewGameObject(name)));
            if (parent != nullptr)
                ve::Transform_SetParent(node, parent);
            return node;
        }
        // Builds the managed array that the components' transform fields take. It has exactly as
        // many elements as the list, so no null entries are left at its end.
        static managed::Array* Transforms(std::initializer_list<ve::Transform*> transforms)
        {
            managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::Transform>(), transforms.size());
            size_t i = 0;
            for (ve::Transform* transform : transforms)
                managed::ArraySetRef(array, i++, transform);
            return array;
        }
        // The class object decides what is created and T only how the pointer is read. The cast is
        // unchecked, so the two must be passed as a matching pair, as in ImageGraphic with
        // ImageClass().
        template <class T>
        T* Widget(managed::Class* klass)
        {
            return static_cast<T*>(AddScript(NewGameObject("Widget"), klass)->GetInstance());
        }
        // Degrees as the engine reports them, from 0 up to 360: a turn of -40 reads as 320, which
        // is why some expectations are written as 360 minus the angle.
        static float Yaw(ve::Transform* transform) { return ve::Transform_get_eulerAngles(transform).y; }
        static float ScaleX(ve::Component* component) { return ve::Transform_get_localScale(ve::Component_get_transform(component)).x; }

        static constexpr const char* kCalls[] = {"VeltoEngine.Application::Quit()", "VeltoEngine.Screen::get_width()", "VeltoEngine.Screen::get_height()"};
        const void* const kStandIns[3] = {reinterpret_cast<const void*>(&PresentationQuit), reinterpret_cast<const void*>(&PresentationWidth),
                                          reinterpret_cast<const void*>(&PresentationHeight)};
        const void* m_Saved[3] = {};
    };

    TEST_F(PresentationTest, TheHeightMarkerShrinksWithinItsDistanceAndAlternatesItsRotators)
    {
        Clock()->fixedDeltaTime = 0.5f;
        auto* marker = AddGame<PlayerHeightMarker>("PlayerHeightMarker", NewGameObject("Marker"));
        marker->spinner = Node("Spinner", ve::Component_get_transform(marker));
        ve::Transform* companion = Node("Companion");
        // The companion is not a child of the marker or its spinner, so its scale can change only
        // through this array.
        marker->scaledParts = Transforms({companion});
        ve::Transform* a = Node("A");
        ve::Transform* b = Node("B");
        ve::Transform* c = Node("C");
        marker->rotators = Transforms({a, b, c});
        marker->rotatorSpeed = 40.0f;
        marker->alternateRotators = true;
        ve::Transform* player = Node("Player");
        // Set by hand, so that the marker has its player at once and FixedUpdate can be called
        // directly, without the waiting that the next test covers.
        marker->playerTransform = player;

        struct Case
        {
            float distance, expected;
        };
        // The order of the cases matters. The values fit a line from 0.3 at distance 0 to 1 at
        // 300: 150 gives 0.3 + 0.7 * 0.5 = 0.65. At 300 and 450 the scales are no longer written,
        // so the 0.3 expected there is what the case at distance 0 left behind. Each case also
        // adds one fixed step to the rotators checked after the loop.
        for (const Case& k : {Case{150.0f, 0.65f}, Case{0.0f, 0.3f}, Case{300.0f, 0.3f}, Case{450.0f, 0.3f}})
        {
            ve::Transform_set_position(player, Vector3{0.0f, 0.0f, k.distance});
            PlayerHeightMarker_FixedUpdate(marker);
            EXPECT_NEAR(k.expected, ScaleX(marker->spinner), 1e-5f) << k.distance << ": from 300 the scales stay";
            EXPECT_NEAR(k.expected, ve::Transform_get_localScale(companion).x, 1e-5f) << k.distance;
        }
        // Four fixed steps of 0.5 s at 40 degrees a second: -0.5, 1 and -0.5 times 80 degrees.
        EXPECT_NEAR(360.0f - 40.0f, Yaw(a), 1e-3f);
        // The middle rotator turns the full 2 s * 40 = 80 degrees forward, while its neighbours on
        // either side turn half as far the other way.
        EXPECT_NEAR(80.0f, Yaw(b), 1e-3f);
        EXPECT_NEAR(360.0f - 40.0f, Yaw(c), 1e-3f);
    }

    // Runs the marker through its whole start: first with no director, then with a director whose
    // player is set. The marker must stay put in the first phase and follow the height alone in
    // the second.
    TEST_F(PresentationTest, WithoutAPlayerTheMarkerWaitsAndThenHoldsFiveBelowIt)
    {
        Clock();
        ve::Transform* parent = Node("Parent");
        ve::Transform_set_position(parent, Vector3{3.0f, 7.0f, 9.0f});
        auto* marker = AddGame<PlayerHeightMarker>("PlayerHeightMarker", NewGameObject("Marker"));
        ve::Transform* own = ve::Component_get_transform(marker);
        ve::Transform_SetParent(own, parent);
        marker->spinner = Node("Spinner", own);
        ve::Transform_set_position(own, Vector3{3.0f, 7.0f, 9.0f});
        for (int i = 0; i < 3; ++i)
            Step(0.1f);
        EXPECT_EQ(7.0f, ve::Transform_get_position(own).y) << "no player: it waits";
        GameDirector* director = NewDirector();
        // A step of no duration lets the director start before its coroutines are stopped;
        // stopping them earlier would miss those that begin with its start. From here on the test
        // alone decides what the director holds.
        Step(0.0f);
        ve::MonoBehaviour_StopAllCoroutines(director);
        auto* player = AddGame<AmmoLoader>("AmmoLoader", NewGameObject("Player"));
        // x and z are far from the marker's 3 and 9, so the checks below would show it if more
        // than the height were taken over. The height gives 2 - 5 = -3.
        ve::Transform_set_position(ve::Component_get_transform(player), Vector3{-20.0f, 2.0f, 40.0f});
        director->player = player;
        // Two steps give the waiting marker time to pick up the player and then to move.
        Step(0.1f);
        Step(0.1f);
        const Vector3 position = ve::Transform_get_position(own);
        EXPECT_EQ(3.0f, position.x);
        EXPECT_FLOAT_EQ(-3.0f, position.y);
        EXPECT_EQ(9.0f, position.z);
        ve::MonoBehaviour_StopAllCoroutines(marker);
    }

    TEST_F(PresentationTest, RotatorsTurnOnEngineTimeWhileTheGameClockStands)
    {
        // Two scales are at work: this one belongs to the game's clock, while engineTimeScale
        // further down belongs to the engine. The rotators must ignore the first and obey the
        // second.
        Clock()->timeScale = 0.0f;
        auto* euler = AddGame<EulerRotator>("EulerRotator", NewGameObject("Euler"));
        EXPECT_EQ(0.0f, euler->eulerSpeed.y) << "the rates start at zero";
        euler->eulerSpeed = Vector3{0.0f, 90.0f, 0.0f};
        auto* space = AddGame<SpaceRotator>("SpaceRotator", NewGameObject("Space"));
        space->eulerSpeed = Vector3{0.0f, 40.0f, 0.0f};
        space->space = int32_t(ve::Space::Self);
        // The step of zero length lets the components start without adding any angle, so the next
        // one alone accounts for the results: 90 * 0.5 = 45 and 40 * 0.5 = 20 degrees.
        Step(0.0f);
        Step(0.5f);
        EXPECT_NEAR(45.0f, Yaw(ve::Component_get_transform(euler)), 1e-3f);
        EXPECT_NEAR(20.0f, Yaw(ve::Component_get_transform(space)), 1e-3f);
        GameClock().engineTimeScale = 0.0f;
        Step(0.5f);
        EXPECT_NEAR(45.0f, Yaw(ve::Component_get_transform(euler)), 1e-3f) << "the engine's own scale stops them";
        GameClock().engineTimeScale = 1.0f;
    }

    TEST_F(PresentationTest, AspectRulesApplyAboveTheirMinimumOnly)
    {
        auto* scaler = AddGame<AspectScaler>("AspectScaler", NewGameObject("Scaler"));
        // The third limit is written as the same division of the same numbers as the screen's
        // aspect, so that the two are equal as floats. A rounded 1.3333 would fall on one side and
        // no longer test the strict comparison.
        const std::pair<float, float> rules[] = {{1.3f, 2.0f}, {1.5f, 3.0f}, {2048.0f / 1536.0f, 4.0f}};
        scaler->rules = managed::ArrayNew(managed::ClassOf<AspectScaleRule>(), std::size(rules));
        std::vector<ve::Transform*> targets;
        for (size_t i = 0; i < std::size(rules); ++i)
        {
            auto* rule = static_cast<AspectScaleRule*>(managed::ObjectNew(managed::ClassOf<AspectScaleRule>()));
            rule->minAspect = rules[i].first;
            rule->scale = rules[i].second;
            rule->target = Node("Target");
            targets.push_back(rule->target);
            managed::ArraySetRef(scaler->rules, i, rule);
        }
        // The capture has to exist before Start runs, because the line it looks for is logged
        // during that call.
        GameLogCapture log;
        AspectScaler_Start(scaler);
        EXPECT_EQ(2.0f, ve::Transform_get_localScale(targets[0]).x) << "1.333 is above 1.3";
        EXPECT_EQ(1.0f, ve::Transform_get_localScale(targets[1]).x) << "but not above 1.5";
        EXPECT_EQ(1.0f, ve::Transform_get_localScale(targets[2]).x) << "an equal aspect does not apply";
        EXPECT_EQ(2.0f, scaler->appliedScale);
        EXPECT_TRUE(log.Contains(GamePresentation::kAspectPrefix));
    }

    TEST_F(PresentationTest, TheColourPulseTakesItsFadeTimesOnItsChosenClock)
    {
        Clock();
        auto* pulse = AddGame<ColourPulse>("ColourPulse", NewGameObject("Pulse"));
        auto* graphic = Widget<ve::UI::ImageGraphic>(ve::UI::ImageClass());
        pulse->graphics = managed::ArrayNew(ve::UI::ImageClass(), 1);
        managed::ArraySetRef(pulse->graphics, 0, graphic);
        pulse->colourA = ve::Color{0.0f, 0.0f, 0.0f, 1.0f};
        pulse->colourB = ve::Color{1.0f, 1.0f, 1.0f, 1.0f};
        // Only the way back from colourB is set: 0.5 s is two steps of 0.25. The way out keeps its
        // default, which the expected 0.25 a step puts at one second. With black and white as end
        // points the red channel is the progress itself.
        pulse->fadeOutTime = 0.5f;
        std::vector<float> shades;
        // Nine steps for eight expected shades: the fade may show its first change in the first or
        // the second step, and the spare sample lets the comparison begin at either.
        for (int i = 0; i < 9; ++i)
        {
            Step(0.25f);
            shades.push_back(ve::UI::Graphic_get_color(graphic).r);
        }
        // Four frames out, two back, then out again (from the end of the first frame on).
        const size_t start = std::fabs(shades[0] - 0.25f) < 1e-5f ? 0 : 1;
        const std::vector<float> expected = {0.25f, 0.5f, 0.75f, 1.0f, 0.5f, 0.0f, 0.25f, 0.5f};
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], shades[start + i], 1e-5f) << i;
        // This is 0.75 if the fade began with the first step and 0.5 if it began with the second.
        // Both are on the way out with at least 0.25 to go, so the single step added below cannot
        // run past the turn.
        const float last = shades.back();

        // At a game scale of 0 it stands still, unless it runs on the engine's delta.
        Clock()->timeScale = 0.0f;
        Step(0.25f);
        Step(0.25f);
        EXPECT_NEAR(last, ve::UI::Graphic_get_color(graphic).r, 1e-5f);
        // Set while the coroutine is running, so the check below also shows that the choice of
        // clock is read as it goes and not just once at the start.
        pulse->useEngineDelta = true;
        Step(0.25f);
        EXPECT_NEAR(last + 0.25f, ve::UI::Graphic_get_color(graphic).r, 1e-5f);
        ve::MonoBehaviour_StopAllCoroutines(pulse);
    }

    TEST_F(PresentationTest, TheCameraFacerWidensByItsParentsYawEveryFifthFrameAndAFixedRotationWins)
    {
        // The values fit a factor that grows from 1, where the yaw is a multiple of 180, to the
        // given 5 at a quarter turn from there, rounded to one decimal. 135 is 45 away: 1 + 4 * 45
        // / 90 = 3. 300 is 60 away from 360: 1 + 4 * 60 / 90 = 3.667, which becomes 3.7.
        for (const std::pair<float, float>& c : {std::pair{135.0f, 3.0f}, std::pair{180.0f, 1.0f}, std::pair{270.0f, 5.0f}, std::pair{45.0f, 3.0f},
                                                 std::pair{300.0f, 3.7f}})
            EXPECT_NEAR(c.second, CameraFacer_FactorForYaw(c.first, 5.0f), 1e-5f) << c.first;

        Clock();
        ve::Transform* parent = Node("Parent");
        ve::Transform_set_eulerAngles(parent, Vector3{0.0f, 135.0f, 0.0f});
        auto* facer = AddGame<CameraFacer>("CameraFacer", NewGameObject("Facer"));
        ve::Transform_SetParent(ve::Component_get_transform(facer), parent);
        facer->scaleByParentYaw = true;
        facer->resetLocalRotation = true;  // no camera facing
        CameraFacer_Start(facer);
        std::vector<int> changes;
        float last = ScaleX(facer);
        for (int frame = 1; frame <= 15; ++frame)
        {
            // The parent turns just after the fifth frame's update, so the old scale has to last
            // through frames 6 to 9 before frame 10 takes up the new yaw. The turn at frame 11
            // does the same for frame 15. Each yaw asks for a different factor, otherwise an
            // update would leave no change to record.
            if (frame == 6)
                ve::Transform_set_eulerAngles(parent, Vector3{0.0f, 270.0f, 0.0f});
            if (frame == 11)
                ve::Transform_set_eulerAngles(parent, Vector3{0.0f, 180.0f, 0.0f});
            CameraFacer_LateUpdate(facer);
            if (ScaleX(facer) != last)
                changes.push_back(frame);
            last = ScaleX(facer);
        }
        EXPECT_EQ((std::vector<int>{5, 10, 15}), changes);
        EXPECT_NEAR(1.0f, ScaleX(facer), 1e-5f);
        CameraFacer_OnDisable(facer);
        EXPECT_NEAR(1.0f, ScaleX(facer), 1e-5f) << "the start's scale comes back";

        facer->scaleByParentYaw = false;
        facer->clearRotation = true;
        facer->mirrorPitch = true;
        // The other rotation options, with resetLocalRotation still on from above, are left set on
        // purpose: the fixed attitude must win over them all.
        facer->fixedRotation = true;
        facer->fixedEuler = Vector3{10.0f, 20.0f, 30.0f};
        CameraFacer_LateUpdate(facer);
        // These are world angles, read while the parent still stands at a yaw of 180. The same
        // angles applied as a local rotation would come out differently here.
        const Vector3 angles = ve::Transform_get_eulerAngles(ve::Component_get_transform(facer));
        EXPECT_NEAR(10.0f, angles.x, 1e-3f);
        EXPECT_NEAR(20.0f, angles.y, 1e-3f);
        EXPECT_NEAR(30.0f, angles.z, 1e-3f);
    }

    TEST_F(PresentationTest, QuitAfterDelayQuitsFiveSecondsAfterItStarts)
    {
        auto* quit = AddGame<QuitAfterDelay>("QuitAfterDelay", NewGameObject("Quit"));
        Step(0.0f);
        // 49 steps of 0.1 s make 4.9 s, just short of the delay. Two more follow instead of one
        // because the summed floats may end slightly below 5 after the fiftieth; the count of
        // exactly 1 also rules out a second quit.
        for (int i = 0; i < 49; ++i)
            Step(0.1f);
        EXPECT_EQ(0, g_PresentationQuits);
        Step(0.1f);
        Step(0.1f);
        EXPECT_EQ(1, g_PresentationQuits);
        ve::MonoBehaviour_StopAllCoroutines(quit);
    }

    TEST_F(PresentationTest, TheLoadingIndicatorsRunOnAPausedClockAndTheFillTurnsOnlyAtItsBounds)
    {
        Clock()->timeScale = 0.0f;
        auto* spinner = AddGame<FillSpinner>("FillSpinner", NewGameObject("Fill"));
        spinner->fillImage = Widget<ve::UI::ImageGraphic>(ve::UI::ImageClass());
        auto* loading = AddGame<LoadingAnimator>("LoadingAnimator", NewGameObject("Loading"));
        loading->spinTarget = Node("Spin");
        loading->swayTarget = Node("Sway");
        loading->cycleText = Widget<ve::UI::Text>(ve::UI::TextClass());
        std::vector<std::pair<float, bool>> fills;
        for (int i = 0; i < 9; ++i)
        {
            Step(0.25f);
            // Amount and direction are taken together after each step, so that a change of
            // direction can be compared with the amount of the sample before it.
            fills.emplace_back(ve::UI::Image_get_fillAmount(spinner->fillImage), ve::UI::Image_get_fillClockwise(spinner->fillImage));
        }
        // Filling clockwise by a quarter a frame, emptying the other way: the direction turns only
        // once the fill has reached 1, or 0.
        int turns = 0;
        for (size_t i = 1; i < fills.size(); ++i)
        {
            EXPECT_NEAR(0.25f, std::fabs(fills[i].first - fills[i - 1].first), 1e-4f) << i;
            if (fills[i].second == fills[i - 1].second)
                continue;
            ++turns;
            // The previous sample must already have been at its bound: 1 if it was filling
            // clockwise, 0 if it was emptying. A turn at 0.75, for example, would fail here.
            EXPECT_NEAR(fills[i - 1].second ? 1.0f : 0.0f, fills[i - 1].first, 1e-4f) << i;
        }
        EXPECT_EQ(2, turns);
        // A quarter turn a frame (0.25 s at 360 degrees a second) on the engine's time.
        const float spin = ve::Transform_get_eulerAngles(loading->spinTarget).z;
        // The added 0.01 keeps an angle slightly below a multiple of 90 from leaving a remainder
        // near 90: 179.999 becomes 180.009 and leaves 0.009. Angles within 0.01 on either side
        // pass.
        EXPECT_NEAR(0.0f, std::fmod(spin + 0.01f, 90.0f), 0.02f) << spin;
        // Needed beside the check above, which an indicator standing still at 0 would also pass.
        EXPECT_GT(spin, 1.0f) << "the spin runs";
        EXPECT_NE(nullptr, ve::UI::Text_get_text(loading->cycleText));
        EXPECT_NE(0, managed::StringGetLength(ve::UI::Text_get_text(loading->cycleText))) << "the text cycles";
        ve::MonoBehaviour_StopAllCoroutines(spinner);
        ve::MonoBehaviour_StopAllCoroutines(loading);
    }

    TEST_F(PresentationTest, AFlashBurstHasOneToThreeFlashesEachEndingAtScaleZero)
    {
        Clock()->timeScale = 0.0f;
        // The number of flashes may differ from burst to burst, so several bursts are held against
        // the range, each on a new animator with new marks.
        for (int burst = 0; burst < 6; ++burst)
        {
            auto* loading = AddGame<LoadingAnimator>("LoadingAnimator", NewGameObject("Loading"));
            loading->markA = Widget<ve::UI::ImageGraphic>(ve::UI::ImageClass());
            loading->markB = Widget<ve::UI::ImageGraphic>(ve::UI::ImageClass());
            loading->flashWaitMin = loading->flashWaitMax = 0.0f;
            // No Step is made in this test, so the frame time the routine reads is set by hand;
            // with a delta of 0 the flashes would not advance.
            GameClock().rawDelta = 0.05f;
            managed::Object* flash = LoadingAnimator_FlashRoutine(loading);
            // Every flash turns the marks afresh and starts from scale 0; the burst ends at 0.
            int flashes = 0;
            float angle = 0.0f;
            // Drives the burst to its end and counts flashes by markA's angle: a new value means a
            // new flash, and at that moment the scale must be 0, so the mark is not seen turning.
            // Steps with an unchanged angle belong to the flash already counted.
            while (PresentationMoveNext(flash))
            {
                const float now = ve::Transform_get_localEulerAngles(ve::Component_get_transform(loading->markA)).z;
                if (now == angle)
                    continue;
                ++flashes;
                angle = now;
                EXPECT_EQ(0.0f, ScaleX(loading->markA)) << burst;
            }
            EXPECT_GE(flashes, 1) << burst;
            EXPECT_LE(flashes, 3) << burst;
            // The routine has finished here, so both marks must have been left invisible and not
            // at the size of some middle frame.
            EXPECT_EQ(0.0f, ScaleX(loading->markA));
            EXPECT_EQ(0.0f, ScaleX(loading->markB));
            ve::MonoBehaviour_StopAllCoroutines(loading);
        }
    }
}
