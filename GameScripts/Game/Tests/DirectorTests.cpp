// The game director in a scene of the export layer's world: scoring and counters, the per-frame
// advance on the game clock and the world scroll, the intro on engine time, the in-place restart,
// the stops, the run preparation's failure lines, and the environment and camera set-up at Awake.
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Tests/FlowTestSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"

namespace
{
    namespace ve = VeltoEngine;

    // NewDirector fills both pointers, so it has to run before Activate, which goes through
    // holder. Fields that Awake or Start should find, such as cameraFx or spawnerObject, are set
    // between the two calls. A second NewDirector in one test overwrites both pointers, so tests
    // that build two directors first deactivate the old holder and empty the instance slot.
    class DirectorTest : public FlowTest
    {
    protected:
        // A director on an inactive object; Activate() wakes it (Awake, then Start on the next frame).
        GameDirector* NewDirector(const char* className = "GameDirector")
        {
            director = AddInactive<GameDirector>(className, &holder);
            return director;
        }
        void Activate() { holder->SetActive(true); }

        GameObject* holder = nullptr;
        GameDirector* director = nullptr;
    };

    TEST_F(DirectorTest, PointsAndCoinsAreScaledByTheMultiplierAndTruncated)
    {
        NewDirector();
        Activate();
        // multiplier, amount, points or coins added
        const std::vector<std::tuple<float, int32_t, int32_t>> cases = {
            {1.5f, 7, 10}, {0.1f, 7, 0}, {1.0f, 3, 3}, {2.0f, -3, -6}, {0.5f, 5, 2},
        };
        // The product is cut to a whole number, not rounded: 1.5 x 7 is 10.5 and adds 10, 0.1 x 7
        // is 0.7 and adds 0, 0.5 x 5 is 2.5 and adds 2. The row 2.0 x -3 shows that a negative
        // amount lowers the total.
        for (const auto& [multiplier, amount, added] : cases)
        {
            // Both totals add up from call to call. Without this reset the second row would read
            // 10 from the first row instead of 0.
            director->score = 0;
            director->runCoins = 0;
            director->scoreMultiplier = multiplier;
            director->AddPoints(amount);
            director->AddCoins(amount);
            EXPECT_EQ(added, director->score) << multiplier << " x " << amount;
            EXPECT_EQ(added, director->runCoins) << multiplier << " x " << amount;
        }
    }

    TEST_F(DirectorTest, SpawnsAndKillsCountInTheirTypesGroupAndOthersNowhere)
    {
        NewDirector();
        Activate();
        // type, group counted (0: 0-4, 1: 5-8, 2: 9-14, -1: none)
        const std::vector<std::pair<int32_t, int>> cases = {{-1, -1}, {0, 0}, {4, 0}, {5, 1}, {8, 1}, {9, 2}, {14, 2}, {15, -1}};
        // The rows sit on both edges of the groups: 4 and 5 are split, 8 and 9 are split, and -1
        // and 15 lie just outside and must leave all six counters alone.
        for (const auto& [type, group] : cases)
        {
            director->ResetRunState();
            director->CountSpawn(type);
            director->CountKill(type);
            // Two kills against one spawn make the expected numbers differ, so a spawn counted as
            // a kill, or the reverse, fails the test.
            director->CountKill(type);
            const int32_t spawned[3] = {director->spawnedKinds0To4, director->spawnedKinds5To8, director->spawnedKinds9To14};
            const int32_t killed[3] = {director->killedKinds0To4, director->killedKinds5To8, director->killedKinds9To14};
            // For a type without a group, group is -1 and equals no g, so 0 is expected
            // throughout.
            for (int g = 0; g < 3; ++g)
            {
                EXPECT_EQ(g == group ? 1 : 0, spawned[g]) << "type " << type << " group " << g;
                EXPECT_EQ(g == group ? 2 : 0, killed[g]) << "type " << type << " group " << g;
            }
        }
    }

    TEST_F(DirectorTest, RegisteredObjectsAreKeptOnceInOrder)
    {
        NewDirector();
        Activate();
        ve::MonoBehaviour* a = MakeBehaviour("A");
        ve::MonoBehaviour* b = MakeBehaviour("B");
        director->RegisterObject(a);
        director->RegisterObject(b);
        // The repeated registration must add nothing, which leaves the count at 2 and not 3.
        director->RegisterObject(a);
        EXPECT_EQ(2, director->GetRegisteredCount());
        director->UnregisterObject(a);
        // The second removal finds no entry. B has to stay, so the count is 1 after both calls.
        director->UnregisterObject(a);
        EXPECT_EQ(1, director->GetRegisteredCount());
    }

    TEST_F(DirectorTest, DistanceRunTimeAndProgressAdvanceOnTheGameClockAndScrollTheWorld)
    {
        ::Shader* shaderObject = CreateObjectOfType<::Shader>();
        // This shader is built by hand and not read from a file, so its load hook is called
        // explicitly before the material takes it.
        shaderObject->AwakeAfterLoad(kDidLoadFromDisk);
        auto* material = static_cast<ve::Material*>(managed::ObjectNew(managed::ClassOf<ve::Material>()));
        ve::Material_ctor(material, Wrap<ve::Shader>(shaderObject));
        // x and z carry values that the scroll must preserve, while the two 7s in y and w must be
        // overwritten. The checks read the same vector back as a colour, so x, y, z and w appear
        // as r, g, b and a.
        ve::Material_SetVector(material, Text(GameFlow::kScrollProperty), ve::Vector4{0.25f, 7.0f, 0.5f, 7.0f});

        NewDirector();
        director->materialA = material;
        director->environmentB = Wrap<ve::GameObject>(NewGameObject("EnvironmentB", false));
        Activate();
        director->worldSpeed = 30.0f;
        Step(0.0f);  // the clock's first update
        // Whatever was added up to and including the clock's first update is dropped here, so the
        // next second is measured from zero.
        director->distance = director->runTime = 0.0f;
        StepFor(1.0f);
        EXPECT_NEAR(30.0f, director->distance, 1e-3f);
        EXPECT_NEAR(1.0f, director->runTime, 1e-4f);
        // Progress is the distance over 1500: 30 units in one second give 0.02.
        EXPECT_NEAR(30.0f / 1500.0f, director->progress, 1e-6f);
        ve::Color scroll = ve::Material_GetColor(material, Text(GameFlow::kScrollProperty));
        EXPECT_FLOAT_EQ(0.25f, scroll.r);
        // The scroll is a rate: speed 30 x 18 gives 540. Once the clock stops it falls to 0
        // although the distance keeps its value, so it is not derived from the distance covered.
        EXPECT_FLOAT_EQ(30.0f * 18.0f, scroll.g);
        EXPECT_FLOAT_EQ(0.5f, scroll.b);
        EXPECT_FLOAT_EQ(30.0f * 18.0f, scroll.a);

        SetGameScale(0.0f);
        Step(0.1f);  // the scale acts from the clock's next update
        // The values are taken after the step above because that frame may still move them. From
        // here on two seconds of engine time must change nothing.
        const float distance = director->distance, runTime = director->runTime, progress = director->progress;
        StepFor(2.0f);
        EXPECT_FLOAT_EQ(distance, director->distance);
        EXPECT_FLOAT_EQ(runTime, director->runTime);
        EXPECT_FLOAT_EQ(progress, director->progress);
        scroll = ve::Material_GetColor(material, Text(GameFlow::kScrollProperty));
        EXPECT_FLOAT_EQ(0.25f, scroll.r);
        EXPECT_FLOAT_EQ(0.0f, scroll.g);
        EXPECT_FLOAT_EQ(0.5f, scroll.b);
        EXPECT_FLOAT_EQ(0.0f, scroll.a);
        // The test made both engine objects itself and deletes them itself, the material before
        // the shader it was built on.
        DeleteEngineObject(static_cast<::Material*>(material->m_CachedPtr));
        DeleteEngineObject(shaderObject);
    }

    // The intro hides the spawner and plays after four seconds of engine time, whatever the game
    // clock does; a level without a spawner or intro particles plays all the same.
    TEST_F(DirectorTest, TheIntroBeginsTheRunFourSecondsOfEngineTimeLaterEvenWithTheGameClockStopped)
    {
        for (const bool withSpawner : {true, false})
        {
            SCOPED_TRACE(withSpawner ? "with a spawner" : "without a spawner or particles");
            InstallSoundBoard();
            NewDirector();
            ve::GameObject* spawner = withSpawner ? Wrap<ve::GameObject>(NewGameObject("Spawner")) : nullptr;
            director->spawnerObject = spawner;
            Activate();
            // The scale is zero before Start runs, so no part of the intro's wait can come from
            // the game clock.
            SetGameScale(0.0f);
            Flow().music.clear();
            Step(0.1f);  // Start: the intro begins
            EXPECT_EQ(GameFlow::kStateNotPlaying, director->state);
            if (withSpawner)
                EXPECT_FALSE(ve::GameObject_get_activeSelf(spawner));
            // 3.7 s after the intro's first frame is still short of four seconds. The further 0.4
            // s brings it to 4.1 s, past the limit with some room for the frame length.
            StepFor(3.7f);
            EXPECT_EQ(GameFlow::kStateNotPlaying, director->state);
            StepFor(0.4f);
            EXPECT_EQ(GameFlow::kStatePlaying, director->state);
            if (withSpawner)
                EXPECT_TRUE(ve::GameObject_get_activeSelf(spawner));
            StepFor(0.5f);  // BeginRun's music comes 0.3 s later
            // This has to be an ASSERT, since back() on an empty vector is undefined.
            ASSERT_FALSE(Flow().music.empty());
            EXPECT_EQ(GameNames::kRunMusic, Flow().music.back());
            EXPECT_EQ(1, LogCount("GameDirector: scene prepared"));
            // The next pass builds its own director, so the old one is put to sleep and its slot
            // emptied. The log is cleared as well because each pass expects exactly one line.
            holder->SetActive(false);
            GameDirector::InstanceSlot() = nullptr;
            LogLines().clear();
        }
    }

    TEST_F(DirectorTest, ARestartInPlacePreparesAndBeginsTheRunAtOnceWithEveryCounterZeroed)
    {
        InstallScreenStack();
        InstallSoundBoard();
        NewDirector();
        Activate();
        Step(0.1f);
        Flow().closed.clear();
        Flow().music.clear();
        // One table of pointers serves both to spoil the counters and to check them. A counter
        // added to the director is covered by this test once its address is listed here.
        int32_t* counters[] = {&director->primaryShots,      &director->primaryHits,      &director->secondaryShots,   &director->secondaryHits,
                               &director->specialShots,      &director->specialHits,      &director->spawnedKinds9To14, &director->killedKinds9To14,
                               &director->spawnedKinds0To4,  &director->killedKinds0To4,  &director->spawnedKinds5To8, &director->killedKinds5To8,
                               &director->pickupsCollected,  &director->pickupsOffered,   &director->chargePickupsCollected,
                               &director->chargePickupsOffered, &director->livesCollected, &director->score, &director->runCoins, &director->bonusCoins};
        for (int32_t* counter : counters)
            *counter = 4;
        director->distance = director->runTime = director->progress = 9.0f;
        // The reset is expected to set this flag to true and the state to playing, so both start
        // from a different value.
        director->bossPhase = false;
        director->state = GameFlow::kStateStopped;

        // The checks that follow run before any frame is stepped, so the reset itself has to do
        // the whole work, including the change to the playing state.
        director->ResetRunState();
        for (int32_t* counter : counters)
            EXPECT_EQ(0, *counter);
        EXPECT_EQ(0.0f, director->distance);
        EXPECT_EQ(0.0f, director->runTime);
        EXPECT_EQ(0.0f, director->progress);
        EXPECT_TRUE(director->bossPhase);
        EXPECT_EQ(GameFlow::kStatePlaying, director->state);
        // The run preparation ran (it closes the run-start screen) with no intro in between.
        EXPECT_EQ(std::vector<std::string>{GameNames::kRunStartScreen}, Flow().closed);
        StepFor(0.5f);
        EXPECT_EQ(GameFlow::kStatePlaying, director->state);
        // Exactly one entry shows that the run began once during the half second, which is long
        // enough for the delayed music.
        ASSERT_EQ(1u, Flow().music.size());
        EXPECT_EQ(GameNames::kRunMusic, Flow().music[0]);
        // The fallback 7 would come back if the key were absent, so 0 proves that a zero was
        // stored.
        EXPECT_EQ(0, ve::PlayerPrefs_GetInt(director->runStartedKey, 7));
    }

    TEST_F(DirectorTest, APlayerDownOrAnActorPastStopsTheRunOnTheContinueScreen)
    {
        for (const bool actorPassed : {false, true})
        {
            SCOPED_TRACE(actorPassed ? "actor passed" : "player down");
            InstallScreenStack();
            NewDirector();
            Activate();
            Step(0.1f);
            // The state is forced here to avoid waiting out the intro.
            director->state = GameFlow::kStatePlaying;
            Flow().opened.clear();
            if (actorPassed)
                director->OnActorPassed(Text("Runner"));
            else
                director->PlayerDown();
            EXPECT_EQ(GameFlow::kStateStopped, director->state);
            // State and scale are read before a frame passes: the stop takes effect inside the
            // call, and the continue screen is looked for one frame later.
            EXPECT_EQ(0.0f, TimeScaler_GetTimeScale(GameClockScaler()));
            Step(0.1f);
            EXPECT_EQ(std::vector<std::string>{GameNames::kContinueScreen}, Flow().opened);
            holder->SetActive(false);
            GameDirector::InstanceSlot() = nullptr;
            // The stop left the game clock at zero, and the second pass should start with it
            // running.
            SetGameScale(1.0f);
        }
    }

    TEST_F(DirectorTest, TheRunPreparationLogsOneFailureForEachMissingManager)
    {
        NewDirector();
        Activate();
        // Waking the director may already have logged lines, and the counts below are meant for
        // the direct call alone.
        LogLines().clear();
        director->ResetRunServices();
        EXPECT_EQ(1, LogCount("GameDirector: no analytics facade"));
        EXPECT_EQ(1, LogCount("GameDirector: no screen stack"));
        EXPECT_EQ(1, LogCount("GameDirector: no achievement tracker"));

        InstallScreenStack();
        (void)AddActive<ve::MonoBehaviour>("AchievementTracker");
        // A plain behaviour under the tracker's class name is enough to silence that failure. The
        // facade is still absent, so its line must come once more.
        LogLines().clear();
        director->ResetRunServices();
        EXPECT_EQ(1, LogCount("GameDirector: no analytics facade"));
        EXPECT_EQ(0, LogCount("GameDirector: no screen stack"));
        EXPECT_EQ(0, LogCount("GameDirector: no achievement tracker"));
        // One entry after two calls: the first call found no stack on which to close the screen.
        EXPECT_EQ(std::vector<std::string>{GameNames::kRunStartScreen}, Flow().closed);
    }

    TEST_F(DirectorTest, AwakeAppliesTheFirstProfileOrLogsTheMissingCameraEffects)
    {
        InstallSoundBoard();
        NewDirector();
        director->cameraFx = MakeBehaviour("CameraFx");
        Activate();
        // No frame has been stepped, so the profile was applied by Awake and not by Start.
        EXPECT_EQ(std::vector<std::string>{GameFlow::kProfileA}, Flow().profiles);
        EXPECT_EQ(0, LogCount("no camera effects control"));

        holder->SetActive(false);
        GameDirector::InstanceSlot() = nullptr;
        Flow().profiles.clear();
        NewDirector();
        Activate();
        // This second director has no cameraFx. The missing control is logged, no profile is
        // applied, and Awake still completes.
        EXPECT_TRUE(Flow().profiles.empty());
        EXPECT_EQ(1, LogCount("GameDirector: no camera effects control"));
    }
}
