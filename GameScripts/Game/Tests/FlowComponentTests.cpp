// The resume countdown, the menu shortcuts and their stored flag, the level-end contact rule and
// the aim guide in a scene of the export layer's world with the doubles of the higher libraries.
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/MenuShortcuts.h"
#include "GameScripts/Game/Flow/ResumeCountdown.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "GameScripts/Game/Tests/FlowTestSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;

    // Digit does not check its index, and the tests pass 0 to 2. Count looks for exact names and
    // is used where other screens may be opened or closed in the same run, while a comparison of
    // the whole list is used where nothing else may happen.
    class FlowComponentTest : public FlowTest
    {
    protected:
        ve::GameObject* Digit(ResumeCountdown* countdown, int i) { return static_cast<ve::GameObject*>(countdown->digits->Elements<managed::Object*>()[i]); }
        float GameScale() { return TimeScaler_GetTimeScale(GameClockScaler()); }
        static int Count(const std::vector<std::string>& names, const char* name)
        {
            int count = 0;
            for (const std::string& entry : names)
                count += entry == name;
            return count;
        }
    };

    // ---- Countdown ----

    TEST_F(FlowComponentTest, TheResumeChoiceActsThreeStepsOfEngineTimeLaterWithTheGameClockStopped)
    {
        InstallScreenStack();
        InstallSoundBoard();
        // The countdown takes its action from this stored choice, so the choice is written before
        // the countdown starts.
        ve::PlayerPrefs_SetString(Text(GameNames::kAfterCountdownKey), Text(GameNames::kAfterCountdownResume));
        ResumeCountdown* countdown = NewCountdown();
        SetGameScale(0.0f);
        Step(0.1f);
        countdown->StartCountdown();
        EXPECT_TRUE(ve::GameObject_get_activeSelf(Digit(countdown, 0)));
        EXPECT_FALSE(ve::GameObject_get_activeSelf(Digit(countdown, 1)));
        // After 2.8 s the third picture is up and nothing has been resumed. The next 0.3 s brings
        // the total to 3.1 s, just past the three one-second steps, and the clock goes back to 1
        // although it stood at zero throughout.
        StepFor(2.8f);
        EXPECT_EQ(0.0f, GameScale());
        EXPECT_TRUE(ve::GameObject_get_activeSelf(Digit(countdown, 2)));
        EXPECT_EQ(0, Count(Flow().closed, GameNames::kLoadingScreen));
        StepFor(0.3f);
        EXPECT_EQ(1.0f, GameScale());
        EXPECT_EQ(1, Count(Flow().closed, GameNames::kCountdownScreen));
        EXPECT_EQ(1, Count(Flow().closed, GameNames::kLoadingScreen));
        EXPECT_EQ(2, Count(Flow().opened, GameNames::kHudScreen));  // at the start and at the end
        EXPECT_TRUE(ve::GameObject_get_activeSelf(Digit(countdown, 2)));  // the last picture stays
    }

    // A pause opened while the countdown counts holds the run: the countdown stops with its pictures
    // hidden and its screen closed (so that the pause's close opens it afresh and it counts again),
    // the game clock stays stopped and the pause screen stays open.
    TEST_F(FlowComponentTest, APauseOpenedDuringTheCountdownStopsItWithoutResumingTheRun)
    {
        InstallScreenStack();
        InstallSoundBoard();
        ve::PlayerPrefs_SetString(Text(GameNames::kAfterCountdownKey), Text(GameNames::kAfterCountdownResume));
        ResumeCountdown* countdown = NewCountdown();
        SetGameScale(0.0f);
        Step(0.1f);
        countdown->StartCountdown();
        // 1.5 s lies in the middle of the count, so some pictures have already changed when the
        // pause appears.
        StepFor(1.5f);
        Flow().shown.insert(GameNames::kPauseScreen);
        // This brings the total to 4.5 s, well beyond the three seconds, so a countdown that was
        // still running would have resumed the run by now.
        StepFor(3.0f);
        EXPECT_EQ(0.0f, GameScale());
        EXPECT_EQ(0, Count(Flow().closed, GameNames::kPauseScreen));
        EXPECT_EQ(1, Count(Flow().closed, GameNames::kCountdownScreen));
        EXPECT_EQ(1, Count(Flow().opened, GameNames::kHudScreen));  // at the start only
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(ve::GameObject_get_activeSelf(Digit(countdown, i))) << i;
    }

    TEST_F(FlowComponentTest, ThePlayChoiceResetsThePlayerAtTheStartAndStartsTheGameAtTheEnd)
    {
        InstallScreenStack();
        GameObject* holder = nullptr;
        auto* director = AddInactive<GameDirector>("GameDirector", &holder);
        // The player is assigned while the director is still asleep, so it is in place when Awake
        // runs.
        director->player = MakePlayer();
        holder->SetActive(true);
        ve::PlayerPrefs_SetString(Text(GameNames::kAfterCountdownKey), Text(GameNames::kAfterCountdownPlay));
        ResumeCountdown* countdown = NewCountdown();
        Step(0.1f);
        SetGameScale(0.0f);
        // The state is set to stopped so that playing at the end can be traced to the countdown.
        director->state = GameFlow::kStateStopped;
        Flow().playerCalls.clear();
        countdown->StartCountdown();
        // No frame has passed yet: the three player calls happen inside StartCountdown, and their
        // order is part of the check.
        EXPECT_EQ((std::vector<std::string>{"ResetForNewGame", "BeginRun", "SnapToStart"}), Flow().playerCalls);
        StepFor(2.8f);
        EXPECT_EQ(GameFlow::kStateStopped, director->state);
        // 3.1 s have passed since the director's first frame, less than the four seconds its own
        // intro takes. The change to playing therefore comes from the countdown.
        StepFor(0.3f);
        EXPECT_EQ(GameFlow::kStatePlaying, director->state);
        EXPECT_EQ(1.0f, GameScale());
        // The fallback is 0, so reading 1 means that the start of the game wrote the key.
        EXPECT_EQ(1, ve::PlayerPrefs_GetInt(director->runStartedKey, 0));
        EXPECT_EQ(1, Count(Flow().closed, GameNames::kLoadingScreen));
        // Closed as the resume choice closes it, so that a card's or a pause's countdown later in
        // the run opens it afresh.
        EXPECT_EQ(1, Count(Flow().closed, GameNames::kCountdownScreen));
    }

    TEST_F(FlowComponentTest, WithoutAChoiceTheCountdownWarnsTwiceChangesNothingAndClosesTheLoadingScreen)
    {
        // No choice is stored here, so the test depends on the fixture starting without one.
        InstallScreenStack();
        ResumeCountdown* countdown = NewCountdown();
        SetGameScale(0.0f);
        Step(0.1f);
        countdown->StartCountdown();
        StepFor(3.2f);
        // Two warnings fit the two points at which a choice acts, the start and the end of the
        // count.
        EXPECT_EQ(2, LogCount(GameFlow::kUnknownChoiceText));
        EXPECT_EQ(0.0f, GameScale());
        EXPECT_TRUE(Flow().opened.empty());
        // The whole list is compared: the loading screen goes away so that it cannot cover the
        // scene, but the countdown screen is not closed.
        EXPECT_EQ(std::vector<std::string>{GameNames::kLoadingScreen}, Flow().closed);
    }

    // ---- Shortcuts ----

    std::vector<std::string> g_ShortcutLoads;
    // Stands in for the engine's scene load: it notes the scene name and returns null in place of
    // a load operation. The name is copied into the vector before the UTF-8 text is freed.
    managed::Object* ShortcutLoadDouble(managed::String* const* name, int32_t, bool, bool)
    {
        char* utf8 = managed::StringToUtf8(*name);
        g_ShortcutLoads.emplace_back(utf8);
        managed::FreeText(utf8);
        return nullptr;
    }

    TEST_F(FlowComponentTest, AMissingLabelLeavesItUnsetAndTheOthersShowTheirNumbers)
    {
        // The object's name matters, because the shortcuts look their labels up by it. The
        // last-score label is left out on purpose, and its pointer must stay null without keeping
        // the other two from being filled.
        auto label = [&](const char* name) {
            return static_cast<ve::UI::Text*>(AddScript(NewGameObject(name), ve::UI::TextClass())->GetInstance());
        };
        ve::UI::Text* coins = label(GameFlow::kCoinsLabelName);
        ve::UI::Text* best = label(GameFlow::kBestScoreLabelName);
        auto* shortcuts = AddActive<MenuShortcuts>("MenuShortcuts");
        Step(0.1f);  // Start finds the labels and shows the numbers
        EXPECT_EQ(coins, shortcuts->coinsLabel);
        EXPECT_EQ(best, shortcuts->bestScoreLabel);
        EXPECT_EQ(nullptr, shortcuts->lastScoreLabel);
        EXPECT_EQ("0", Std(ve::UI::Text_get_text(coins)));
        EXPECT_EQ("0", Std(ve::UI::Text_get_text(best)));
    }

    TEST_F(FlowComponentTest, TheShortcutsLoadTheirScenesAndTheStoredFlagSurvivesARestart)
    {
        CallDouble load("VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,System.Boolean)",
                        reinterpret_cast<const void*>(&ShortcutLoadDouble));
        g_ShortcutLoads.clear();
        auto* shortcuts = AddActive<MenuShortcuts>("MenuShortcuts");
        // action, flag afterwards (-1: untouched), scene
        using Action = void (MenuShortcuts::*)();
        const std::vector<std::tuple<Action, int, const char*>> cases = {
            {&MenuShortcuts::LoadScene1, -1, GameNames::kTimedRunScene},      {&MenuShortcuts::LoadScene2, -1, GameNames::kTargetRunScene},
            {&MenuShortcuts::LoadScene3, -1, GameNames::kWeaponRunScene},     {&MenuShortcuts::LoadScene4, -1, GameNames::kTransferTestScene},
            {&MenuShortcuts::SetFlagAndLoadOther, 1, GameNames::kTutorialScene}, {&MenuShortcuts::ClearFlagAndLoadOther, 0, GameNames::kTutorialScene},
            {&MenuShortcuts::LoadOther, -1, GameNames::kTutorialScene},        {&MenuShortcuts::ClearFlagAndLoadMain, 0, GameNames::kMenuScene},
            {&MenuShortcuts::SetFlagAndLoadMain, 1, GameNames::kMenuScene},
        };
        for (const auto& [action, flag, scene] : cases)
        {
            // 7 is neither of the values the actions write, so a row marked -1 must read 7 again.
            // The fallback -5 would reveal a key that had been deleted.
            ve::PlayerPrefs_SetInt(Text(GameNames::kMenuFlagKey), 7);
            g_ShortcutLoads.clear();
            (shortcuts->*action)();
            // The list is compared as a whole, so an action that loaded two scenes would fail too.
            EXPECT_EQ(std::vector<std::string>{scene}, g_ShortcutLoads);
            EXPECT_EQ(flag == -1 ? 7 : flag, ve::PlayerPrefs_GetInt(Text(GameNames::kMenuFlagKey), -5)) << scene;
        }
        // SetFlagAndLoadMain was last: the flag is on storage before the load, so a restart reads it.
        ve::PlayerPrefs_SetInt(Text(GameNames::kMenuFlagKey), 9);  // not flushed
        // Closing drops the 9 that was set without a flush. Reading 1 after reopening shows that
        // the action had flushed its own value.
        PlayerPrefsClose();
        ASSERT_TRUE(PlayerPrefsOpen(PrefsFolder().c_str(), "FlowTests"));
        EXPECT_EQ(1, ve::PlayerPrefs_GetInt(Text(GameNames::kMenuFlagKey), -5));
    }

    // ---- Level-end contact ----

    TEST_F(FlowComponentTest, AContactEndsTheRunForThePlayersTagOrAnActorThatCounted)
    {
        InstallActors();
        InstallTrackManager();
        GameObject* holder = nullptr;
        auto* mode = AddInactive<TimedRunDirector>("TimedRunDirector", &holder);
        holder->SetActive(true);
        // what touches, whether the run ends
        struct Case
        {
            const char* what;
            bool playerTag;
            int actorCount;  // -1: no actor
            bool ends;
        };
        const std::vector<Case> cases = {
            {"tagged player", true, -1, true}, {"actor counted 0", false, 0, false}, {"actor counted 1", false, 1, true}, {"neither", false, -1, false}};
        for (const Case& c : cases)
        {
            // One mode serves all rows, and the flag would otherwise stay set from an earlier
            // contact.
            mode->finished = false;
            GameObject* toucher = NewGameObject("Toucher");
            if (c.playerTag)
                ve::GameObject_set_tag(Wrap<ve::GameObject>(toucher), Text(GameNames::kPlayerTag));
            // A count of 0 still adds the actor, which separates an actor that has not counted,
            // and does not end the run, from an object with no actor at all.
            if (c.actorCount >= 0)
            {
                ve::MonoBehaviour* actor = static_cast<ve::MonoBehaviour*>(AddScript(toucher, GameClass("TargetMarker"))->GetInstance());
                ActorOf(actor).statsCount = c.actorCount;
            }
            // The return value and the mode's flag have to agree, whether or not the contact ends
            // the run.
            EXPECT_EQ(c.ends, HazardContact(TransformOf(toucher))) << c.what;
            EXPECT_EQ(c.ends, mode->finished) << c.what;
        }
    }

    // ---- Aim guide ----

    ve::Vector3 g_AimHitPoint;
    // The double ignores the ray and reports a hit at a fixed point. It writes nothing but the
    // point, so the guide cannot depend on this double for the other hit fields.
    bool AimRaycastDouble(const ve::Vector3*, const ve::Vector3*, ve::RaycastHit* hit, float, int32_t, int32_t)
    {
        hit->m_Point = g_AimHitPoint;
        return true;
    }

    TEST_F(FlowComponentTest, TheGuideStretchesToTheHitDistance)
    {
        CallDouble ray("VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast(VeltoEngine.Vector3&,VeltoEngine.Vector3&,VeltoEngine.RaycastHit&,System.Single,System.Int32,VeltoEngine.QueryTriggerInteraction)",
                       reinterpret_cast<const void*>(&AimRaycastDouble));
        // The hit lies ten units along z from the origin. For that distance the guide's scale must
        // be 0.315 in x and 3.49 in z, with y left at 1.
        g_AimHitPoint = {0.0f, 0.0f, 10.0f};
        GameObject* holder = nullptr;
        auto* aim = AddInactive<AimGuide>("AimGuide", &holder);
        aim->guide = TransformOf(NewChild("Guide", holder));
        holder->SetActive(true);
        Step(0.1f);
        const ve::Vector3 scale = ve::Transform_get_localScale(aim->guide);
        EXPECT_NEAR(0.315f, scale.x, 1e-5f);
        EXPECT_FLOAT_EQ(1.0f, scale.y);
        EXPECT_NEAR(3.49f, scale.z, 1e-5f);
    }

    TEST_F(FlowComponentTest, TheNearObjectShowsOnlyWithinTheDepthDistanceOfThePlayer)
    {
        // dz (guide z - player z), near object active before, active after
        const std::vector<std::tuple<float, bool, bool>> cases = {
            {100.0f, true, false},  {100.0f, false, false}, {99.5f, false, true},   {99.5f, true, true},
            {-99.5f, false, true},  {-99.5f, true, true},   {-150.0f, true, false}, {-150.0f, false, false},
        };
        GameObject* playerObject = NewGameObject("Player");
        ve::Transform_set_position(TransformOf(playerObject), {0.0f, 0.0f, 20.0f});
        // The near object shows at 99.5 on either side and hides at exactly 100, so the limit
        // itself is outside. Rows start from both states because the guide must switch the object
        // on as well as off.
        for (const auto& [dz, before, after] : cases)
        {
            GameObject* holder = nullptr;
            auto* aim = AddInactive<AimGuide>("AimGuide", &holder);
            // The player stands at z 20 and not at 0, so that a guide testing its own z would
            // fail: for dz 99.5 its z is 119.5, yet the object must show.
            ve::Transform_set_position(TransformOf(holder), {0.0f, 0.0f, 20.0f + dz});
            GameObject* nearObject = NewGameObject("Near", before);
            aim->nearObject = TransformOf(nearObject);
            aim->player = TransformOf(playerObject);
            holder->SetActive(true);
            // Two frames leave room for Start and a later update before the result is read.
            Step(0.1f);
            Step(0.1f);
            EXPECT_EQ(after, ve::GameObject_get_activeSelf(Wrap<ve::GameObject>(nearObject))) << "dz " << dz << (before ? " from active" : " from inactive");
            // The guide of this row is put to sleep so that it does not keep running during the
            // next ones.
            holder->SetActive(false);
        }
    }
}
