// The tutorial director and its intro pages as script components with the real data store and a
// game clock; the input hub's axis and press events, the HUD's objects, the screen stack, the pool
// and the player are doubles in the game's service record.
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

#include "GameScripts/Game/Core/GameEvents.h"
#include "GameScripts/Game/Core/TestPanels.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Core/WebTransfer.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/UI/Menu/Tests/MenuTestSupport.h"
#include "GameScripts/UI/Tutorial/TutorialDirector.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Slider.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;

    // The doubles and what they saw.
    struct TutorialWorld
    {
        // The service lambdas read these pointers at call time, so a test can swap in a new event
        // between two directors.
        AxisEvent* horizontal = nullptr;
        AxisEvent* vertical = nullptr;
        // Index 0 is the primary press, 1 the secondary and 2 the tertiary.
        ve::Events::VeltoEvent* presses[3] = {};
        ve::MonoBehaviour* hud = nullptr;
        ve::GameObject* hudObjects[8] = {};
        ve::MonoBehaviour* stack = nullptr;
        ve::MonoBehaviour* player = nullptr;
        // Screens opened through the stack's routine; immediate switches go to the separate list
        // below, so a test can tell the two ways apart.
        std::vector<std::string> opened;
        std::vector<std::string> switched;
        // The game time of each spawn request, so the size of the list is also the number of
        // spawns.
        std::vector<float> spawnTimes;
        int32_t charge = 0;
        float health = 0.0f;
        int refreshes = 0;
    };
    // The service lambdas capture nothing and reach the doubles through this global. It outlives a
    // single test, so SetUp resets it.
    TutorialWorld g_Tutorial;

    float TwGameTime() { return TimeScaler_GetGameTime(TimeScaler::GetInstance()); }
    std::string TwStd(managed::String* text) { return GameMenu::ToStd(text); }
    // The name is taken by value because a coroutine keeps its own copy of such a parameter. With
    // a reference, the caller's temporary string could be gone by the time the body runs.
    managed::Iterator TwOpen(std::string name)
    {
        g_Tutorial.opened.push_back(name);
        co_return;
    }

    // Runs the director against recorded doubles: input goes in through the events, and results
    // are read from the director's fields, the flag objects, the preferences and g_Tutorial.
    // NewDirector followed by Settle is the usual start, because presses and axis values reach the
    // director once it has subscribed.
    class TutorialTest : public MenuTest
    {
    protected:
        void SetUp() override
        {
            MenuTest::SetUp();
            // Step lines go through the log tool, and the scripted run reads them back; TearDown
            // switches it off again.
            LogTool::enabled = true;
            // Must come before the events and objects below are made, since it drops the pointers
            // to the previous test's.
            g_Tutorial = TutorialWorld{};
            // The slot is static, so a director left there by an earlier test would otherwise be
            // taken for the current one.
            TutorialDirector::InstanceSlot() = nullptr;
            AddMenuStore();
            AddLevel(GameNames::kTimedLevel, "Timed", 0);
            clock = AddGame<TimeScaler>("TimeScaler");
            (void)GameEvents::GetOrCreate(g_Tutorial.horizontal);
            (void)GameEvents::GetOrCreate(g_Tutorial.vertical);
            for (auto*& press : g_Tutorial.presses)
            {
                // ObjectNew allocates without running a constructor, so the event's constructor is
                // called separately on the next line.
                press = static_cast<ve::Events::VeltoEvent*>(managed::ObjectNew(ve::Events::VeltoEventClass()));
                ve::Events::VeltoEventBase_ctor(press);
            }
            // An empty component is enough here, as the HUD is reached through the service
            // functions and not through its own type.
            g_Tutorial.hud = AddGame<ve::MonoBehaviour>("EmptyComponent", NewGameObject("Hud"));
            // The eight HUD objects start switched on, so finding them off later proves that the
            // director hid them.
            for (int i = 0; i < 8; ++i)
                g_Tutorial.hudObjects[i] = NewFlag(("HudObject" + std::string(1, char('A' + i))).c_str(), true);
            g_Tutorial.stack = AddGame<ve::MonoBehaviour>("EmptyComponent", NewGameObject("Stack"));
            // Starts from a copy of the current record and replaces single entries, so the
            // services set up by the base fixture stay in place. The copy takes effect with
            // InstallGameServices at the end.
            GameServices services = GetGameServices();
            services.getInputHubHorizontalAxisEvent = [] { return static_cast<ve::Events::VeltoEvent1*>(g_Tutorial.horizontal); };
            services.getInputHubVerticalAxisEvent = [] { return static_cast<ve::Events::VeltoEvent1*>(g_Tutorial.vertical); };
            services.getInputHubPrimaryPressEvent = [] { return g_Tutorial.presses[0]; };
            services.getInputHubSecondaryPressEvent = [] { return g_Tutorial.presses[1]; };
            services.getInputHubTertiaryPressEvent = [] { return g_Tutorial.presses[2]; };
            services.getGameHud = [] { return g_Tutorial.hud; };
            // An index outside 0 to 7 gives null instead of reading past the array.
            services.getGameHudObject = [](int32_t index) { return index >= 0 && index < 8 ? g_Tutorial.hudObjects[index] : nullptr; };
            services.getUIScreenStack = [] { return g_Tutorial.stack; };
            // The stack reports that it is never in the middle of a switch, so no wait for it
            // enters the frame counts.
            services.getUIScreenStackSwitching = [](ve::MonoBehaviour*) { return false; };
            services.uiScreenStackOpenScreenRoutine = [](ve::MonoBehaviour*, managed::String* name) -> managed::Object* { return TwOpen(TwStd(name)).Get(); };
            services.uiScreenStackSwitchScreenNow = [](ve::MonoBehaviour*, managed::String* name) { g_Tutorial.switched.push_back(TwStd(name)); };
            // Notes the game time and hands out no object. The director still updates its last
            // spawn time, as the step eight test checks.
            services.prefabPoolSpawnAt = [](ve::GameObject*, const ve::Vector3&) -> ve::GameObject* {
                g_Tutorial.spawnTimes.push_back(TwGameTime());
                return nullptr;
            };
            services.findPlayerController = [] { return g_Tutorial.player; };
            // With 101 the share of 0.6 is 60.6, so the revival test can tell truncation (60) from
            // rounding (61).
            services.getPlayerStatsChargeCapacity = [](ve::MonoBehaviour*) { return int32_t(101); };
            services.setPlayerStatsCharge = [](ve::MonoBehaviour*, int32_t charge) { g_Tutorial.charge = charge; };
            services.getPlayerStatsHealthMaximum = [](ve::MonoBehaviour*) { return 24.0f; };
            services.playerStatsSetHealth = [](ve::MonoBehaviour*, float health) { g_Tutorial.health = health; };
            services.playerControllerRefreshAfterRevival = [](ve::MonoBehaviour*) { ++g_Tutorial.refreshes; };
            InstallGameServices(services);
        }
        void TearDown() override
        {
            // Clears the static slot before the base fixture takes down the objects, so it does
            // not keep pointing at a director that is gone.
            TutorialDirector::InstanceSlot() = nullptr;
            LogTool::enabled = false;
            MenuTest::TearDown();
        }

        // Builds the director on an inactive holder, wires the fields and then activates it, so
        // that it wakes with its references set. The holder is passed out for callers that want
        // the native object.
        TutorialDirector* NewDirector(GameObject** holderOut = nullptr)
        {
            GameObject* holder = NewGameObject("Tutorial", false);
            auto* director = AddGame<TutorialDirector>("TutorialDirector", holder);
            // Names and field addresses are paired by index; a new panel has to be added at the
            // same place in both arrays.
            const char* panelNames[] = {"Steer", "Climb", "ActionA", "ActionB", "Primary", "Weapon", "Secondary", "Shop", "Item"};
            ve::GameObject** panels[] = {&director->steerPanel,   &director->climbPanel,  &director->actionPanelA,
                                         &director->actionPanelB, &director->primaryPanel, &director->weaponPanel,
                                         &director->secondaryPanel, &director->shopPanel, &director->itemPanel};
            for (size_t i = 0; i < std::size(panels); ++i)
                *panels[i] = NewFlag(panelNames[i]);
            director->loadingPanel = NewFlag("Loading");
            director->tutorialEnemy = NewFlag("Enemy");
            director->fadeOverlay = NewImage("Fade");
            director->coinLabel = NewText("Coins");
            holder->Activate();
            if (holderOut != nullptr)
                *holderOut = holder;
            return director;
        }
        // Frames with the raw delta until the director's Start routine subscribed (two frame ends).
        void Settle()
        {
            // A zero delta lets the start routine go through its frame ends without moving the
            // step timers or the game time.
            Frame(0.0f);
            Frame(0.0f);
            Frame(0.0f);
        }
        static void Axis(AxisEvent* event, float value) { ve::Events::VeltoEvent1_InvokeWith(event, value); }
        // Uses the same indices as the presses array: 0 primary, 1 secondary, 2 tertiary.
        static void Press(int index) { ve::Events::VeltoEvent_Invoke(g_Tutorial.presses[index]); }
        bool HudOn(int index) { return On(g_Tutorial.hudObjects[index]); }
        // Picks the log lines that contain the step prefix and reads the number right after it, in
        // log order. Lines without the prefix are skipped; std::stoi throws if no number follows
        // the prefix.
        std::vector<int> StepsLogged(const GameLogCapture& log)
        {
            std::vector<int> steps;
            const std::string prefix = GameTutorial::kStepText;
            for (const std::string& line : log.messages)
            {
                const size_t at = line.find(prefix);
                if (at != std::string::npos)
                    steps.push_back(std::stoi(line.substr(at + prefix.size())));
            }
            return steps;
        }

        TimeScaler* clock = nullptr;
    };

    // The rows sit on both sides of the limit: 47 frames of 1/60 s are 0.783 s and stay in step 1,
    // while 49 frames are 0.817 s and reach step 2. At scale 0 even 200 frames, 3.33 s of engine
    // time, add no game time.
    TEST_F(TutorialTest, FullSteeringEndsStepOneAfterPointEightSecondsOfGameTimeAndNeverWhileTheClockStands)
    {
        // game time scale, frames of 1/60 s held, step afterwards
        for (const auto& [scale, frames, after] : std::vector<std::tuple<float, int, int>>{{1.0f, 47, 1}, {1.0f, 49, 2}, {0.0f, 200, 1}})
        {
            SCOPED_TRACE("scale " + std::to_string(scale) + " frames " + std::to_string(frames));
            TutorialDirector::InstanceSlot() = nullptr;
            TutorialDirector* director = NewDirector();
            Settle();
            TimeScaler_SetTimeScale(clock, scale);
            Frame(1.0f / 60.0f);
            for (int i = 0; i < frames; ++i)
            {
                // The sign changes with each frame, so the 49-frame row passes only if full
                // steering to either side counts and a change of side does not restart the timer.
                Axis(g_Tutorial.horizontal, i % 2 == 0 ? 1.0f : -1.0f);
                Frame(1.0f / 60.0f);
            }
            EXPECT_EQ(after, director->step);
            // The clock is shared by the rows, so its scale goes back to 1 before the next
            // director starts.
            TimeScaler_SetTimeScale(clock, 1.0f);
            // Destroy takes effect at the end of a frame, hence the frame that follows.
            ve::Object_Destroy(ve::Component_get_gameObject(director));
            Frame(0.0f);
            // Dropping the event discards the old director's listener with it; the next row gets a
            // new event.
            g_Tutorial.horizontal = nullptr;
            (void)GameEvents::GetOrCreate(g_Tutorial.horizontal);
        }
    }

    TEST_F(TutorialTest, TheTertiaryPressCompletesStepFiveAsTheSecondaryDoesAndNeitherCountsForStepThree)
    {
        TutorialDirector* director = NewDirector();
        Settle();
        // The step is set directly, which skips the earlier steps and tests the press handlers on
        // their own.
        director->step = 3;
        Press(1);
        Press(2);
        Frame(0.1f);
        EXPECT_EQ(3, director->step);
        EXPECT_FALSE(director->step3Done);
        for (int press : {1, 2})
        {
            director->step = 5;
            // Cleared for each press, so the second pass cannot succeed on the flag left by the
            // first.
            director->step5Done = false;
            Press(press);
            Frame(0.1f);
            EXPECT_EQ(6, director->step) << press;
            EXPECT_TRUE(On(director->tutorialEnemy));
        }
        // The primary press in step 4 does nothing; the weapon's notes count only in step 4.
        director->step = 4;
        // No frame runs between the press and the check, so the flag could come only from the
        // press handler itself.
        director->step4Entered = true;
        Press(0);
        EXPECT_FALSE(director->step3Done);
        director->step = 3;
        // Step 3 is set again first: both weapon notes arrive outside step 4 and must leave their
        // flags unset.
        GetGameServices().tutorialDirectorMarkStep4EventA();
        GetGameServices().tutorialDirectorMarkStep4EventB();
        EXPECT_FALSE(director->chargeFull);
        EXPECT_FALSE(director->chargeSpent);
    }

    TEST_F(TutorialTest, AHealthPickUpTakenInStepSixCompletesStepEightOnEntry)
    {
        TutorialDirector* director = NewDirector();
        Settle();
        director->step = 6;
        // The health pick-up is noted two steps early. The first frame then leaves step 6 for 8,
        // and the second finds step 8 already done and goes on to 10.
        GetGameServices().tutorialDirectorNoteHealthPickup();
        GetGameServices().tutorialDirectorMarkStep6Done();
        Frame(0.1f);
        EXPECT_EQ(8, director->step);
        Frame(0.1f);
        EXPECT_EQ(10, director->step);
        // With the pick-up already taken, step 8 has no reason to spawn another.
        EXPECT_TRUE(g_Tutorial.spawnTimes.empty());
    }

    // The limit is exclusive: 20.75 - 12.5 is 8.25 and spawns, 20.5 - 12.5 is exactly 8 and does
    // not, and 20.5 - 20 is 0.5. These values are exact in binary floating point, so the middle
    // row really lies on the limit.
    TEST_F(TutorialTest, StepEightSpawnsAHealthPickUpOnceTheGameTimeExceedsTheLastSpawnByEightSeconds)
    {
        // game time, last spawn, spawned
        for (const auto& [now, last, spawned] :
             std::vector<std::tuple<float, float, bool>>{{20.75f, 12.5f, true}, {20.5f, 12.5f, false}, {20.5f, 20.0f, false}})
        {
            TutorialDirector::InstanceSlot() = nullptr;
            g_Tutorial.spawnTimes.clear();
            TutorialDirector* director = NewDirector();
            Settle();
            director->step = 8;
            director->lastSpawnTime = last;
            // Written straight into the clock after Settle; the zero-delta frame then runs the
            // step without moving the time on.
            clock->gameTime = now;
            Frame(0.0f);
            EXPECT_EQ(spawned ? 1u : 0u, g_Tutorial.spawnTimes.size()) << now;
            // A spawn moves the last spawn time to now, which starts the next wait; without a
            // spawn it keeps its value.
            EXPECT_EQ(spawned ? now : last, director->lastSpawnTime);
            ve::Object_Destroy(ve::Component_get_gameObject(director));
            Frame(0.0f);
        }
    }

    // Plays the tutorial from the first step to its end, feeding each step the input or note that
    // completes it and then running a frame, since the step changes in the director's update. The
    // order checked at the end is the logged one, which does not follow the numbers: 18 and 19
    // come between 2 and 3.
    TEST_F(TutorialTest, AScriptedRunVisitsEveryStepInOrderShowingTheHudAndPanelsAndSurvivesTheMenuLoad)
    {
        GameLogCapture log;
        GameObject* holder = nullptr;
        TutorialDirector* director = NewDirector(&holder);
        Settle();
        for (int i = 0; i < 8; ++i)
            EXPECT_FALSE(HudOn(i)) << i;
        // 1 and 2: the axes.
        for (int i = 0; i < 30 && director->step == 1; ++i)
        {
            // The loop is capped at 30 frames, so a step that does not end shows up as a failed
            // check instead of a hang.
            Axis(g_Tutorial.horizontal, 1.0f);
            Frame(0.1f);
        }
        EXPECT_TRUE(On(director->climbPanel));
        for (int i = 0; i < 30 && director->step == 2; ++i)
        {
            // Full deflection downwards completes the vertical step just as well as upwards would.
            Axis(g_Tutorial.vertical, -1.0f);
            Frame(0.1f);
        }
        EXPECT_TRUE(On(director->actionPanelA));
        director->MarkStep18Done();
        Frame(0.1f);
        EXPECT_TRUE(On(director->actionPanelB));
        director->MarkStep19Done();
        Frame(0.1f);
        EXPECT_TRUE(HudOn(GameTutorial::kHudF));
        EXPECT_TRUE(On(director->primaryPanel));
        Press(0);
        Frame(0.1f);
        EXPECT_TRUE(HudOn(GameTutorial::kHudA));
        EXPECT_TRUE(On(director->weaponPanel));
        // The first weapon note alone keeps step 4 open; the second one, a frame later, completes
        // it.
        GetGameServices().tutorialDirectorMarkStep4EventA();
        Frame(0.1f);
        EXPECT_EQ(4, director->step);
        GetGameServices().tutorialDirectorMarkStep4EventB();
        Frame(0.1f);
        EXPECT_TRUE(HudOn(GameTutorial::kHudG));
        EXPECT_TRUE(HudOn(GameTutorial::kHudH));
        EXPECT_TRUE(On(director->secondaryPanel));
        EXPECT_FALSE(On(director->primaryPanel));
        // Step 5 is completed here by the tertiary press, the alternative to the secondary.
        Press(2);
        Frame(0.1f);
        EXPECT_TRUE(On(director->tutorialEnemy));
        GetGameServices().tutorialDirectorMarkStep6Done();
        Frame(0.1f);
        EXPECT_TRUE(HudOn(GameTutorial::kHudC));
        GetGameServices().tutorialDirectorNoteHealthPickup();
        Frame(0.1f);
        EXPECT_TRUE(HudOn(GameTutorial::kHudB));
        GetGameServices().tutorialDirectorNoteChargePickup();
        Frame(0.1f);
        EXPECT_TRUE(On(director->itemPanel));
        // These two HUD objects are still hidden when the item step begins, unlike the other six,
        // which earlier steps have shown.
        EXPECT_FALSE(HudOn(GameTutorial::kHudD));
        EXPECT_FALSE(HudOn(GameTutorial::kHudE));
        // 20: the fade takes two seconds of engine time, then the menu loads.
        director->MarkStep20Done();
        Frame(0.1f);
        EXPECT_EQ(20, director->step);
        EXPECT_TRUE(On(GameMenu::Live(director->fadeOverlay) ? ve::Component_get_gameObject(director->fadeOverlay) : nullptr));
        // The item used again while the fade runs starts no second fade (nor a second load).
        for (int i = 0; i < 18; ++i)
        {
            // A fade started again here, about 0.6 s in, would end near 2.6 s and miss the check
            // for step 11 below.
            if (i == 5)
                director->MarkStep20Done();
            Frame(0.1f);
        }
        // One frame before the loop and 18 in it make 1.9 s, just under the two seconds. The two
        // frames further down bring it to 2.1 s.
        EXPECT_EQ(20, director->step);
        EXPECT_TRUE(DataEngine().sceneLoads.empty());
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_EQ(11, director->step);
        // The tutorial scene's screens are removed first, so that the menu's take over; the menu
        // loads a couple of frames later.
        for (int i = 0; i < 4 && DataEngine().sceneLoads.empty(); ++i)
            Frame(0.1f);
        // Comparing the whole list also proves that the menu was loaded once.
        EXPECT_EQ(std::vector<std::string>{GameNames::kMenuScene}, DataEngine().sceneLoads);
        Frame(0.1f);
        Frame(0.1f);
        EXPECT_FALSE(On(director->loadingPanel));
        // The lobby steps: 11, 13, 14, 15, 21, 17.
        director->OpenShop();
        // The preference is written inside the call itself, as no frame has run yet.
        EXPECT_EQ(1, ve::PlayerPrefs_GetInt(GameMenu::Text(GameNames::kShopStartKey), 0));
        Frame(0.1f);
        EXPECT_EQ("Coins: 1300", TextOf(director->coinLabel));
        // The label's object is kept, because its visibility is checked again after the shop
        // closes.
        ve::GameObject* coins = ve::Component_get_gameObject(director->coinLabel);
        EXPECT_TRUE(On(coins));
        director->BuyFirstCharacter();
        Frame(0.1f);
        director->BuyUpgrade();
        Frame(0.1f);
        EXPECT_TRUE(On(director->shopPanel));
        EXPECT_TRUE(On(coins));
        director->CloseShopDetails();
        Frame(0.1f);
        EXPECT_FALSE(On(director->shopPanel));
        // The balance leaves with the shop: the lobby's steps show none.
        EXPECT_FALSE(On(coins));
        director->FinishLobbyStep();
        Frame(0.1f);
        // Each lobby screen is switched to once, in this order; these immediate switches leave the
        // opened list alone.
        EXPECT_EQ((std::vector<std::string>{GameNames::kShopScreen, GameNames::kMenuScreen, GameNames::kSecondLobbyScreen}), g_Tutorial.switched);
        // An exact comparison, so a step that was skipped, repeated or entered twice would fail
        // here.
        EXPECT_EQ((std::vector<int>{1, 2, 18, 19, 3, 4, 5, 6, 8, 10, 20, 11, 13, 14, 15, 21, 17}), StepsLogged(log));
        // Complete ends it: the flag saved, the director gone, the HUD screen opened.
        director->Complete();
        // Completing goes on over several frames, so the frames run before the results are read.
        for (int i = 0; i < 5; ++i)
            Frame(0.1f);
        EXPECT_EQ(1, ve::PlayerPrefs_GetInt(GameMenu::Text(GameNames::kTutorialDoneKey), 0));
        EXPECT_EQ(GameNames::kTimedLevel, GameMenu::ToStd(GameMenu::Save()->selectedLevel));
        EXPECT_EQ((std::vector<std::string>{GameNames::kLoadingScreen, GameNames::kHudScreen}), g_Tutorial.opened);
        // Still the single menu load from before: ending the tutorial opens screens and does not
        // load the menu scene again.
        EXPECT_EQ(std::vector<std::string>{GameNames::kMenuScene}, DataEngine().sceneLoads);
        EXPECT_TRUE(GetGameServices().getTutorialDirectorFinished());
    }

    TEST_F(TutorialTest, SkippingStopsTheStepsAtOnceAndSavesTheFlagBeforeAnyLoad)
    {
        GameLogCapture log;
        TutorialDirector* director = NewDirector();
        Settle();
        // Puts the steering timer at zero before skipping, to show further down that the step
        // stays at 1.
        director->steerTimer = 0.0f;
        director->Skip();
        // The three checks up to the scene list run without a frame in between, so the flag is
        // stored even if the game is closed before the menu loads.
        EXPECT_TRUE(director->finished);
        EXPECT_TRUE(GetGameServices().getTutorialDirectorFinished());
        EXPECT_EQ(1, ve::PlayerPrefs_GetInt(GameMenu::Text(GameNames::kTutorialDoneKey), 0));
        EXPECT_TRUE(DataEngine().sceneLoads.empty());
        Frame(0.1f);
        EXPECT_EQ(1, director->step);  // Update did not run the step machine
        EXPECT_FALSE(On(director->shopPanel));
        // Waits up to six frames for the load, since the exact frame does not matter here.
        for (int i = 0; i < 6 && DataEngine().sceneLoads.empty(); ++i)
            Frame(0.1f);
        EXPECT_EQ(std::vector<std::string>{GameNames::kMenuScene}, DataEngine().sceneLoads);
        // The skip routine goes on past the load and logs its end text some frames later.
        for (int i = 0; i < 4; ++i)
            Frame(0.1f);
        EXPECT_TRUE(log.Contains(GameTutorial::kSkipEndText));
    }

    TEST_F(TutorialTest, RevivingPutsThePlayerBackWithMostOfItsChargeAndFullHealth)
    {
        GameObject* playerObject = NewGameObject("Player");
        // None of the three coordinates is the target's x, so the checks show that x is replaced
        // while y and z keep the player's own values.
        ve::Transform_set_position(ve::GameObject_get_transform(Managed(playerObject)), ve::Vector3{3.0f, 1.5f, 9.0f});
        g_Tutorial.player = AddGame<ve::MonoBehaviour>("EmptyComponent", playerObject);
        NewDirector();
        // Called through the service record, as the game does, and not on the director directly.
        GetGameServices().tutorialDirectorPlaceGuide();
        const ve::Vector3 at = ve::Transform_get_position(ve::GameObject_get_transform(Managed(playerObject)));
        EXPECT_FLOAT_EQ(44.7f, at.x);
        EXPECT_FLOAT_EQ(1.5f, at.y);
        EXPECT_FLOAT_EQ(9.0f, at.z);
        EXPECT_EQ(60, g_Tutorial.charge);  // trunc(0.6 x 101)
        EXPECT_FLOAT_EQ(24.0f, g_Tutorial.health);
        // The refresh is counted, so a revival that ran it twice would fail too.
        EXPECT_EQ(1, g_Tutorial.refreshes);
    }

    TEST_F(TutorialTest, TheIntroPagesGoForwardToTheFinishAndNotBackBeforeTheFirst)
    {
        GameObject* holder = NewGameObject("Intro", false);
        auto* pages = AddGame<TutorialIntroPages>("TutorialIntroPages", holder);
        pages->pageZeroObject = NewFlag("Zero");
        pages->pageOneObjectA = NewFlag("OneA");
        pages->pageOneObjectB = NewFlag("OneB");
        pages->alwaysShown = NewFlag("Always");
        pages->loadingPanel = NewFlag("Loading");
        // The page objects are wired before activation, because the first page is shown when the
        // component starts.
        holder->Activate();
        Frame(0.1f);
        EXPECT_TRUE(On(pages->pageZeroObject));
        EXPECT_FALSE(On(pages->pageOneObjectA));
        // On page 0 there is nothing before it, so the index stays and does not go negative.
        pages->Previous();
        EXPECT_EQ(0, pages->page);
        pages->Next();
        EXPECT_EQ(1, pages->page);
        EXPECT_TRUE(On(pages->pageOneObjectA));
        EXPECT_TRUE(On(pages->pageOneObjectB));
        EXPECT_FALSE(On(pages->pageZeroObject));
        // Reaching page 1 does not yet mark the tutorial as done; leaving it does.
        EXPECT_EQ(0, ve::PlayerPrefs_GetInt(GameMenu::Text(GameNames::kTutorialDoneKey), 0));
        pages->Next();
        EXPECT_EQ(2, pages->page);
        EXPECT_TRUE(On(pages->pageOneObjectA));  // page 2 changes nothing
        // Going on from the last page stores the flag and shows the loading panel within the same
        // call, with no frame between.
        EXPECT_EQ(1, ve::PlayerPrefs_GetInt(GameMenu::Text(GameNames::kTutorialDoneKey), 0));
        EXPECT_TRUE(On(pages->loadingPanel));
    }
}

namespace
{
    // The clock's debug slider (a game-library component) with the UI toolkit's slider.
    TEST_F(TutorialTest, TheTimeScaleSliderSetsTheGameScaleOnEachChangeAndShowsIt)
    {
        GameObject* holder = NewRectObject("TimeScaleSlider", false);
        auto* control = AddMenu<TimeScaleSlider>("TimeScaleSlider", holder);
        // The slider has an object of its own and is a real toolkit component, so setting its
        // value raises the change event that the control listens to.
        control->slider = static_cast<ve::UI::Slider*>(AddScript(NewRectObject("Slider"), ve::UI::SliderClass())->GetInstance());
        control->label = NewText("Scale");
        holder->Activate();
        Frame(0.1f);  // Start subscribes
        ve::UI::Slider_set_value(control->slider, 0.25f);
        // The scale changes inside the setter's event, without a frame. 0.25 is exact in binary,
        // so plain equality holds.
        EXPECT_EQ(0.25f, clock->timeScale);
        EXPECT_EQ("0.25", TextOf(control->label));
        ve::UI::Slider_set_value(control->slider, 1.0f);
        EXPECT_EQ(1.0f, clock->timeScale);
        // A whole value is shown without decimals, as 1 and not 1.00.
        EXPECT_EQ("1", TextOf(control->label));
    }
}
