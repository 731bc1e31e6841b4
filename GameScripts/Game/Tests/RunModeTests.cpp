// The timed, target and weapon modes in a scene of the export layer's world with the doubles of the
// higher game libraries: the time limit on the HUD timer, the once-only level end, the grading,
// the closing moves, the target shots and icons, the window, the hit pause, the weapon mode's kill
// requirement and its view sequence.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "GameScripts/Game/Tests/FlowTestSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;

    // Modes are added to an inactive object so that a test can fill their fields first. The order
    // is NewMode, then the fields, then Activate, then PlayThroughIntro.
    class RunModeTest : public FlowTest
    {
    protected:
        template <class T>
        T* NewMode(const char* className)
        {
            T* mode = AddInactive<T>(className, &holder);
            return mode;
        }
        void Activate() { holder->SetActive(true); }
        // Runs the intro through to play (the first frame starts it, four seconds later it plays).
        void PlayThroughIntro() { StepFor(4.2f); }
        ve::UI::Text* NewTimerText()
        {
            return static_cast<ve::UI::Text*>(AddScript(NewGameObject("Timer"), ve::UI::TextClass())->GetInstance());
        }
        static float X(ve::Component* component) { return ve::Transform_get_position(ve::Component_get_transform(component)).x; }

        // Set by NewMode to the object of the latest mode. It is null before that, so Activate
        // needs a NewMode call first.
        GameObject* holder = nullptr;
    };

    // ---- Timed ----

    TEST_F(RunModeTest, TheTimedModesTimeRunningOutShowsZeroInRedAndPlayGoesOnWithoutTheTimeBonus)
    {
        InstallTrackManager();
        auto* mode = NewMode<TimedRunDirector>("TimedRunDirector");
        mode->timerText = NewTimerText();
        mode->timeLimit = 1.0f;
        Activate();
        PlayThroughIntro();
        ASSERT_EQ(GameFlow::kStatePlaying, mode->state);
        // The intro took 4.2 seconds, far longer than the one-second limit, and yet the mode plays
        // on with the limit unchanged.
        EXPECT_FLOAT_EQ(1.0f, mode->timeLimit);
        // Half a second past the limit. The time left must then be exactly 0, not -0.5, so the
        // checks below also cover the clamp.
        StepFor(1.5f);
        EXPECT_EQ(0.0f, mode->timeLeft);
        EXPECT_EQ(std::string(GameFlow::kTimerPrefix) + "0.0", Std(ve::UI::Text_get_text(mode->timerText)));
        const ve::Color colour = ve::UI::Graphic_get_color(mode->timerText);
        EXPECT_EQ(1.0f, colour.r);
        EXPECT_EQ(0.0f, colour.g);
        EXPECT_EQ(0.0f, colour.b);
        // Running out of time does not end the run by itself, which is why CompleteRun is called
        // by hand below before the bonus is read.
        EXPECT_EQ(GameFlow::kStatePlaying, mode->state);
        EXPECT_EQ(1, Flow().buildQueue);
        mode->CompleteRun();
        EXPECT_FALSE(mode->runBonusA);
    }

    // The clock reads as a person reads it: seconds and one decimal, rounded up, never below 0.
    TEST(RunModeClockTest, TheClockShowsSecondsWithOneDecimalRoundedUpToTheTenth)
    {
        // The case 0.04 tells rounding up from rounding to the nearest: 0.4 tenths goes up to 1
        // and shows 0.1, so time that remains never reads as 0.0. At 9.95 the 99.5 tenths become
        // 100 and carry into 10.0. The case 125 shows that seconds are not split into minutes.
        const std::pair<float, const char*> cases[] = {
            {50.0f, "50.0"}, {42.084644f, "42.1"}, {23.693714f, "23.7"}, {9.95f, "10.0"}, {0.04f, "0.1"},
            {0.0f, "0.0"},   {-1.5f, "0.0"},       {125.0f, "125.0"},
        };
        for (const auto& [seconds, shown] : cases)
            EXPECT_EQ(shown, GameFlow::ClockText(seconds)) << seconds;
    }

    TEST_F(RunModeTest, TheTimedModesLevelEndRunsOnceAndWithoutALevelDefinitionSavesButOpensNoResult)
    {
        InstallTrackManager();
        InstallScreenStack();
        auto* mode = NewMode<TimedRunDirector>("TimedRunDirector");
        Activate();
        PlayThroughIntro();
        // Drops whatever was opened during the intro, so the list checked at the end holds just
        // what the level end opened.
        Flow().opened.clear();
        mode->CompleteRun();
        // Called again with no frame in between, so the guard has to take effect within the first
        // call and not on a later frame.
        mode->CompleteRun();
        Step(0.1f);
        EXPECT_EQ(1, LogCount("GameDirector: FinishGame done"));
        EXPECT_EQ(1, LogCount("TimedRunDirector: CompleteRun"));
        EXPECT_EQ(1, LogCount("TimedRunDirector: no level definition for the scene"));
        // The run has left play although no result was shown, and the completed flag stays false
        // because no level definition was found.
        EXPECT_EQ(GameFlow::kStateNotPlaying, mode->state);
        EXPECT_FALSE(mode->runCompleted);
        EXPECT_TRUE(Flow().opened.empty());
    }

    TEST_F(RunModeTest, TheTimedModesPlayerDownActsOnlyWhilePlaying)
    {
        InstallTrackManager();
        InstallScreenStack();
        auto* mode = NewMode<TimedRunDirector>("TimedRunDirector");
        Activate();
        PlayThroughIntro();
        // Both states other than playing are tried. The completed flag is set to true beforehand
        // so that a wrongly accepted call would show by clearing it, and a time scale still at 1
        // shows the game clock was left alone.
        for (const int32_t state : {GameFlow::kStateNotPlaying, GameFlow::kStateStopped})
        {
            mode->state = state;
            mode->runCompleted = true;
            mode->PlayerDown();
            EXPECT_EQ(state, mode->state);
            EXPECT_TRUE(mode->runCompleted);
            EXPECT_EQ(1.0f, TimeScaler_GetTimeScale(GameClockScaler()));
        }
        Flow().opened.clear();
        // The completed flag is still true from the loop above, so finding it false afterwards
        // proves that PlayerDown cleared it.
        mode->state = GameFlow::kStatePlaying;
        mode->PlayerDown();
        // Gives the defeat screen a frame to open before the list of opened screens is read.
        Step(0.1f);
        EXPECT_EQ(GameFlow::kStateStopped, mode->state);
        EXPECT_FALSE(mode->runCompleted);
        EXPECT_EQ(std::vector<std::string>{GameNames::kDefeatScreen}, Flow().opened);
    }

    TEST_F(RunModeTest, TheClosingMovesTakeThePlayerToTwentyThreeAndItsPivotToRestInTwoSecondsOfGameTime)
    {
        InstallTrackManager();
        auto* mode = NewMode<TimedRunDirector>("TimedRunDirector");
        // From x = 3 to x = 23 is 20 units in two seconds, or 10 units a second. That puts the
        // player at 13 after one second, and a delay of 0.1 s costs one unit, which the tolerance
        // of 1.1 covers.
        mode->player = MakePlayer({3.0f, 1.0f, 5.0f});
        // The pivot starts a quarter turn away from rest, where w is about 0.707, so the final
        // check cannot pass without the turn back.
        ve::Transform_set_localRotation(playerPivot, ve::Quaternion_Euler(0.0f, 90.0f, 0.0f));
        Activate();
        PlayThroughIntro();
        mode->CompleteRun();
        StepFor(1.0f);
        EXPECT_NEAR(13.0f, X(mode->player), 1.1f);  // the first frame's delta may come one frame late
        // Brings the total to 2.1 seconds, just past the end of the move. The player must then be
        // exactly at the target x, with y and z as they started.
        StepFor(1.1f);
        const ve::Vector3 position = ve::Transform_get_position(ve::Component_get_transform(mode->player));
        EXPECT_FLOAT_EQ(23.0f, position.x);
        EXPECT_FLOAT_EQ(1.0f, position.y);
        EXPECT_FLOAT_EQ(5.0f, position.z);
        const ve::Quaternion rest = ve::Transform_get_localRotation(playerPivot);
        // A quaternion and its negative are the same rotation, so no turn can read as w = 1 or w =
        // -1; the absolute value accepts both.
        EXPECT_NEAR(1.0f, std::abs(rest.w), 1e-4f);
    }

    // ---- Target ----

    class TargetModeTest : public RunModeTest
    {
    protected:
        void SetUp() override
        {
            // The doubles are installed before the mode is activated, and the mode gets its
            // player, camera effects and registry while still inactive. The intro is then played
            // through, so the tests of this fixture begin in play.
            RunModeTest::SetUp();
            InstallTrackManager();
            InstallScreenStack();
            InstallSoundBoard();
            InstallActors();
            InstallHud();
            // The icon bar: five icons.
            for (int i = 0; i < 5; ++i)
            {
                // The icons become children of the second object that InstallHud toggles, so
                // InstallHud has to run before this loop. They are created in order, which lets
                // icons[i] stand for the bar's icon i.
                GameObject* icon = NewChild(("Icon" + std::to_string(i)).c_str(), static_cast<GameObject*>(hudToggled[1]->m_CachedPtr));
                icons.push_back(static_cast<ve::UI::ImageGraphic*>(AddScript(icon, ve::UI::ImageClass())->GetInstance()));
            }
            mode = NewMode<TargetRunDirector>("TargetRunDirector");
            mode->player = MakePlayer();
            mode->cameraFx = MakeBehaviour("CameraFx");
            mode->registry = static_cast<TransformRegistry*>(AddScript(NewGameObject("Registry"), GameClass("TransformRegistry"))->GetInstance());
            Activate();
            PlayThroughIntro();
        }
        ve::Color IconColour(int index) { return ve::UI::Graphic_get_color(icons[size_t(index)]); }
        // Compares exactly, alpha included: an icon must carry one of the mode's own colours, not
        // a blend on the way to it.
        static bool Same(ve::Color a, ve::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

        TargetRunDirector* mode = nullptr;
        std::vector<ve::UI::ImageGraphic*> icons;
    };

    TEST_F(TargetModeTest, AShotTakesEveryMatchingActorInTheVolumeAndLightsAHitIconForEach)
    {
        ASSERT_EQ(GameFlow::kStatePlaying, mode->state);
        // Two actors carry the target key and one does not. The odd one is entered between the
        // other two, so a shot that stopped at the first mismatch would miss b.
        ve::MonoBehaviour* a = MakeActor("A", GameFlow::kTargetKey);
        ve::MonoBehaviour* b = MakeActor("B", GameFlow::kTargetKey);
        ve::MonoBehaviour* other = MakeActor("C", "Bystander");
        for (ve::MonoBehaviour* actor : {a, other, b})
            mode->registry->Enter(actor);
        // The tests compare against the count before the shot, so they do not depend on how many
        // targets a run starts with.
        const int32_t before = mode->targetsLeft;
        mode->Shoot();
        EXPECT_EQ(before - 2, mode->targetsLeft);
        EXPECT_TRUE(ActorOf(a).taken);
        EXPECT_TRUE(ActorOf(b).taken);
        EXPECT_FALSE(ActorOf(other).taken);
        // Two hits use up icons 0 and 1, so icon 2 is the next one and still idle.
        EXPECT_TRUE(Same(mode->hitColour, IconColour(0)));
        EXPECT_TRUE(Same(mode->hitColour, IconColour(1)));
        EXPECT_TRUE(Same(mode->idleColour, IconColour(2)));
        // One sound for the shot, although it hit two actors.
        EXPECT_EQ(1, Flow().oneShots);

        // The same actors again: taken ones are a miss, and a second miss within the cooldown lights nothing.
        mode->Shoot();
        EXPECT_TRUE(Same(mode->missColour, IconColour(2)));
        mode->Shoot();
        EXPECT_TRUE(Same(mode->idleColour, IconColour(3)));
        // Waits out the miss cooldown. The next miss lights icon 3, which shows that the miss
        // during the cooldown did not use up an icon.
        StepFor(1.6f);
        mode->Shoot();
        EXPECT_TRUE(Same(mode->missColour, IconColour(3)));
        EXPECT_EQ(before - 2, mode->targetsLeft);
        // Four shots, four sounds: the miss that lit no icon was still heard.
        EXPECT_EQ(4, Flow().oneShots);
    }

    TEST_F(TargetModeTest, WithNoShotsLeftAShotDoesNothingNotEvenTheSound)
    {
        ve::MonoBehaviour* a = MakeActor("A", GameFlow::kTargetKey);
        mode->registry->Enter(a);
        // The actor matches and stands in the volume, so the lack of shots is the one thing that
        // can stop this hit.
        mode->shotsLeft = 0;
        mode->Shoot();
        EXPECT_FALSE(ActorOf(a).taken);
        EXPECT_EQ(0, Flow().oneShots);
        EXPECT_EQ(0, mode->iconIndex);
    }

    TEST_F(TargetModeTest, AHitStopsTheGameClockForHalfASecondOfEngineTime)
    {
        mode->registry->Enter(MakeActor("A", GameFlow::kTargetKey));
        // Clears the profiles set before the shot, so the final comparison sees exactly the hit
        // profile followed by the normal one.
        Flow().profiles.clear();
        mode->Shoot();
        Step(0.1f);
        EXPECT_EQ(0.0f, TimeScaler_GetTimeScale(GameClockScaler()));
        // The clock is read at about 0.1, 0.4 and 0.6 seconds after the shot: stopped, still
        // stopped, running again. The wait has to count engine time, since the game clock stands
        // at 0 and would never finish it.
        StepFor(0.3f);
        EXPECT_EQ(0.0f, TimeScaler_GetTimeScale(GameClockScaler()));
        StepFor(0.2f);
        EXPECT_EQ(1.0f, TimeScaler_GetTimeScale(GameClockScaler()));
        EXPECT_EQ((std::vector<std::string>{GameFlow::kHitProfile, GameFlow::kNormalProfile}), Flow().profiles);
    }

    TEST_F(TargetModeTest, OpeningTheWindowAgainKeepsItOpenTheFullLengthFromTheSecondOpeningWithOneOpeningTurn)
    {
        // One target turning from rest (no turn) to open (90 degrees about y).
        GameObject* target = NewGameObject("Door");
        GameObject* rest = NewGameObject("DoorRest");
        GameObject* open = NewGameObject("DoorOpen");
        ve::Transform_set_rotation(TransformOf(open), ve::Quaternion_Euler(0.0f, 90.0f, 0.0f));
        // The three lists run in parallel: the object at an index turns between the rest and open
        // rotations at the same index, so they must be filled together.
        managed::ListOf<ve::Transform*>(mode->targetObjects).Add(TransformOf(target));
        managed::ListOf<ve::Transform*>(mode->restRotations).Add(TransformOf(rest));
        managed::ListOf<ve::Transform*>(mode->openRotations).Add(TransformOf(open));
        auto yaw = [&] { return ve::Transform_get_eulerAngles(TransformOf(target)).y; };
        mode->OpenWindow();
        StepFor(2.0f);
        EXPECT_NEAR(90.0f, yaw(), 0.1f);
        // Two seconds into the first opening, with the turn already complete. This call should
        // extend the open time without starting the turn or the sound again.
        mode->OpenWindow();
        Step(0.1f);
        // A second opening turn would start again from rest.
        EXPECT_NEAR(90.0f, yaw(), 0.1f);
        EXPECT_EQ(1, Flow().windowSoundPlays);
        // With the step above this is 3.8 seconds after the second opening and 5.8 after the
        // first. A window timed from the first would be shut by now; 0.4 seconds later, at 4.2
        // from the second, it has to be.
        StepFor(3.7f);
        EXPECT_TRUE(mode->IsWindowOpen());
        StepFor(0.4f);
        EXPECT_FALSE(mode->IsWindowOpen());
        EXPECT_TRUE(mode->windowUsed);
        // Stops the test if no glow was recorded, because back() on an empty vector is undefined.
        // The last recorded value must be 0, so the glow is off once the window has shut.
        ASSERT_FALSE(Flow().glow.empty());
        EXPECT_EQ(0.0f, Flow().glow.back());
    }

    TEST_F(TargetModeTest, TheThirdActionPressShoots)
    {
        mode->registry->Enter(MakeActor("A", GameFlow::kTargetKey));
        Step(0.1f);
        const int32_t shots = mode->shotsLeft;
        // Raises the input hub's event and does not call Shoot directly, so the test also proves
        // that the mode is listening to it.
        ve::Events::VeltoEvent_Invoke(GetGameServices().getInputHubTertiaryPressEvent());
        EXPECT_EQ(shots - 1, mode->shotsLeft);
    }

    // ---- Weapon ----

    TEST_F(RunModeTest, TheWeaponModesLevelEndWithoutAKillOfTheMiddleGroupIsADefeatThatSavesNothing)
    {
        InstallTrackManager();
        InstallScreenStack();
        auto* mode = NewMode<WeaponRunDirector>("WeaponRunDirector");
        Activate();
        PlayThroughIntro();
        // These types all lie outside the group the level requires. Kills were counted, yet the
        // end must still be a defeat.
        for (const int32_t type : {0, 4, 9, 14})
            mode->CountKill(type);
        Flow().opened.clear();
        mode->CompleteRun();
        Step(0.1f);
        EXPECT_EQ(std::vector<std::string>{GameNames::kDefeatScreen}, Flow().opened);
        EXPECT_EQ(GameFlow::kStateStopped, mode->state);
        // No FinishGame line at all: the defeat branches off before the shared finishing step that
        // a won run logs.
        EXPECT_EQ(0, LogCount("FinishGame"));
        EXPECT_FALSE(mode->finished);
        // The level's end heard again (another of the runner's colliders entering the trigger, the
        // closing countdown's end) leaves the one defeat summary as it is.
        mode->CompleteRun();
        mode->PlayerDown();
        Step(0.1f);
        EXPECT_EQ(std::vector<std::string>{GameNames::kDefeatScreen}, Flow().opened);
        // Counts the lines of the whole test. The one line comes from the first CompleteRun, which
        // ended in the player-down path; the second CompleteRun and the direct PlayerDown added
        // none.
        EXPECT_EQ(1, LogCount("WeaponRunDirector: player down"));
    }

    TEST_F(RunModeTest, TheWeaponModesViewReturnsToTheEndAnchorOverFiveSecondsWhenTheFollowedObjectGoesAway)
    {
        InstallTrackManager();
        auto* mode = NewMode<WeaponRunDirector>("WeaponRunDirector");
        mode->viewObject = Wrap<ve::GameObject>(NewGameObject("View"));
        GameObject* anchor = NewGameObject("ViewEnd");
        // The positions keep the two moves apart: the mount differs from the start in x alone and
        // the end anchor in z alone. Progress in x therefore shows the approach and progress in z
        // the return.
        ve::Transform_set_position(TransformOf(anchor), {0.0f, 0.0f, 100.0f});
        mode->viewEndAnchor = TransformOf(anchor);
        GameObject* start = NewGameObject("ViewStart");
        ve::Transform_set_position(TransformOf(start), {0.0f, 0.0f, 0.0f});
        mode->viewStartPoint = TransformOf(start);
        Activate();
        PlayThroughIntro();
        GameObject* followed = NewGameObject("Bomb");
        GameObject* mount = NewGameObject("Mount");
        ve::Transform_set_position(TransformOf(mount), {10.0f, 0.0f, 0.0f});
        mode->StartViewSequence(TransformOf(followed), TransformOf(mount));
        Step(0.1f);
        // Starting the sequence takes the mode out of play, which must show by the next frame.
        EXPECT_EQ(GameFlow::kStateNotPlaying, mode->state);
        StepFor(0.5f);  // the approach heads for the mount
        ve::Transform* view = ve::GameObject_get_transform(mode->viewObject);
        EXPECT_GT(ve::Transform_get_position(view).x, 0.0f);
        // Switching the followed object off is enough to count as gone; it is not destroyed here.
        followed->SetActive(false);
        StepFor(0.3f);
        // After 0.3 seconds of a five-second return the view has to be somewhere on the way. The
        // upper bound catches a jump straight to the anchor.
        EXPECT_GT(ve::Transform_get_position(view).z, 0.0f);
        EXPECT_LT(ve::Transform_get_position(view).z, 99.0f);
        // Makes 5.3 seconds since the object went away, just over the return's length, so both
        // axes must now rest on the anchor.
        StepFor(5.0f);
        EXPECT_NEAR(100.0f, ve::Transform_get_position(view).z, 1e-3f);
        EXPECT_NEAR(0.0f, ve::Transform_get_position(view).x, 1e-3f);
    }

    TEST_F(RunModeTest, TheWeaponModesTimerIsEmptyWhileTheGameIsPaused)
    {
        InstallTrackManager();
        auto* mode = NewMode<WeaponRunDirector>("WeaponRunDirector");
        mode->timerText = NewTimerText();
        Activate();
        PlayThroughIntro();
        Step(0.1f);
        // Proves the timer shows something while the game runs, so the empty text below can be put
        // down to the pause.
        EXPECT_NE("", Std(ve::UI::Text_get_text(mode->timerText)));
        SetGameScale(0.0f);
        Step(0.1f);
        EXPECT_EQ("", Std(ve::UI::Text_get_text(mode->timerText)));
    }

    TEST_F(TargetModeTest, TheRunsMusicCheckLeavesTheMusicToAShownOptionsScreen)
    {
        // shown options screen, music asked for by the check 0.3 s after the run begins
        for (const bool shown : {false, true})
        {
            SCOPED_TRACE(shown ? "options shown" : "no options");
            // The pass without an options screen has to come first, because the object made in the
            // second pass is not removed inside the loop.
            GameObject* options = nullptr;
            if (shown)
                (void)AddInactive<ve::MonoBehaviour>("OptionsScreen", &options);
            if (options != nullptr)
                options->SetActive(true);
            mode->BeginRun();
            Flow().music.clear();  // BeginRun's own track
            // Runs past the 0.3-second mark of the music check, so anything recorded now was asked
            // for by the check and not by BeginRun.
            StepFor(0.5f);
            if (shown)
                EXPECT_TRUE(Flow().music.empty());
            else
                EXPECT_EQ(std::vector<std::string>(Flow().music.size(), GameNames::kRunMusic), Flow().music);
            // The comparison above builds its expected list from the recorded size and would hold
            // for an empty one, so this check is what demands that music was really asked for.
            if (!shown)
                EXPECT_FALSE(Flow().music.empty());
        }
    }
}
