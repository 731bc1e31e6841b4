// The run's flow against a real data store and analytics facade (their Awake not run: the tests
// give them their definitions and a new save): the results a finished run writes, the run report's
// events, the modes' grading, the achievements and the upgrades applied to the player.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Core/ResourceRegistry.h"
#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "GameScripts/Game/Flow/UpgradeApplication.h"
#include "GameScripts/Game/Tests/FlowTestSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Modules/JSONSerialize/JSONScriptFields.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;

    struct FlowEvent
    {
        std::string name, key, value;
        // The run report test compares whole events, which needs this memberwise equality.
        bool operator==(const FlowEvent&) const = default;
    };
    std::vector<FlowEvent> g_FlowEvents;
    // Stores one record for each parameter, so an event without parameters leaves no trace and one
    // with several gives a record for each, in the key order of the map.
    void FlowRecordEvent(const std::string& name, const std::map<std::string, std::string>& parameters)
    {
        for (const auto& [key, value] : parameters)
            g_FlowEvents.push_back({name, key, value});
    }

    struct FlowPopup
    {
        std::string message, value, key;
    };
    // The recorders are free functions without access to a fixture, so what they collect lives in
    // globals, which SetUp empties before each test.
    std::vector<FlowPopup> g_FlowPopups;
    // Copies managed text into a string the test owns. The copy has to be made before FreeText
    // releases the buffer.
    std::string FlowDataStd(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }
    void FlowRecordPopup(managed::String* message, managed::String* value, managed::String* key)
    {
        g_FlowPopups.push_back({FlowDataStd(message), FlowDataStd(value), FlowDataStd(key)});
    }

    // Builds a data store with definitions and a new save by hand and puts it and an analytics
    // facade in their instance slots, where the run's code looks for them. Analytics events and
    // achievement popups go to the recorders above. The tracker and upgrade fixtures extend this
    // one, so their SetUp runs the base version first and their TearDown runs it last.
    class FlowDataTest : public FlowTest
    {
    protected:
        void SetUp() override
        {
            FlowTest::SetUp();
            // The JSON utility the save is written with, as the player's start sets it up.
            RegisterJsonUtilityInternalCalls();
            InstallManagedSerializationLayer();
            InitializeManagedSerialization();
            // SetUp runs before each test of the process. Removing the builder first keeps it
            // registered once, however many tests have gone before.
            UnregisterSerializationCommandListBuilder(&AddJSONSerializationCommandLists);
            RegisterSerializationCommandListBuilder(&AddJSONSerializationCommandLists);
            CreateJSONTransferCallbackTables();
            g_FlowEvents.clear();
            g_FlowPopups.clear();
            ResetGamePlatformServices();
            // The current table is copied, changed in one entry and installed again, so the other
            // services keep what they had. The game services below are handled the same way.
            GamePlatformServices platform = GetGamePlatformServices();
            platform.analyticsLogEventParameters = &FlowRecordEvent;
            InstallGamePlatformServices(platform);
            GameServices services = GetGameServices();
            services.achievementPopupShow = &FlowRecordPopup;
            InstallGameServices(services);

            // The store stays inactive so that Awake does not run. That is why its definitions,
            // its save and its instance slot are all filled in by the lines that follow.
            store = AddInactive<DataStore>("DataStore");
            store->definitions = NewBalanceTables();
            for (int i = 0; i < 3; ++i)
            {
                LevelDefinition* level = NewLevelDefinition(Text(GameNames::kLevelKeys[i]));
                // The levels take the build scenes from index 3 on: level 0 gets scene 3, level 1
                // scene 4 and level 2 scene 5.
                level->sceneName = Text(GameNames::kBuildScenes[3 + i]);
                managed::ListOf<LevelDefinition*>(store->definitions->levelDefs).Add(level);
            }
            // The definitions are filled before the save is made, because the new save is created
            // from the store that holds them.
            store->save = DataStore_CreateNewSave(store);
            DataStore::InstanceSlot() = store;
            AnalyticsFacade::InstanceSlot() = AddInactive<AnalyticsFacade>("AnalyticsFacade");
        }
        void TearDown() override
        {
            // The slots are static and would outlive the objects they point to, so they are
            // emptied before the base fixture tears the scene down.
            DataStore::InstanceSlot() = nullptr;
            AnalyticsFacade::InstanceSlot() = nullptr;
            ResetGamePlatformServices();
            FlowTest::TearDown();
        }
        // Returns a director that has had its Awake but not yet its Start, which comes with the
        // next stepped frame. Fields a test sets right after this call are therefore in place
        // before Start.
        template <class T>
        T* ActiveDirector(const char* className)
        {
            GameObject* holder = nullptr;
            T* director = AddInactive<T>(className, &holder);
            holder->SetActive(true);
            return director;
        }
        // A new save has no current character. In these tests the first one added becomes the
        // character the run report names.
        void AddCharacter(const char* key)
        {
            managed::ListOf<CharacterRecord*>(SaveData_GetCharacters(store->save)).Add(NewCharacterRecord(Text(key)));
        }
        // Goes through store->save on each call, because a test may replace the save and a kept
        // pointer would then read the old statistics.
        StatsRecord* Overall() { return store->save->overallStats; }
        // Gives the saved progress as JSON text, or an empty string if nothing is stored. Tests
        // blank the key first and then look here to see whether a save was written.
        std::string Stored() { return Std(ve::PlayerPrefs_GetString(store->progressKey, Text(""))); }
        // Threshold i and reward i belong to the same level, so both lists should have the same
        // length. The {0} in the title is replaced by the threshold that was reached.
        AchievementDefinition* AddAchievement(const char* key, std::vector<int32_t> thresholds, std::vector<int32_t> rewards, const char* title = "Reach {0}")
        {
            AchievementDefinition* definition = NewAchievementDefinition(Text(key));
            definition->title = Text(title);
            for (int32_t value : thresholds)
                managed::ListOf<int32_t>(definition->thresholds).Add(value);
            for (int32_t value : rewards)
                managed::ListOf<int32_t>(definition->rewards).Add(value);
            managed::ListOf<AchievementDefinition*>(store->definitions->achievementDefs).Add(definition);
            return definition;
        }

        DataStore* store = nullptr;
    };

    // ---- FinishGame ----

    TEST_F(FlowDataTest, FinishingAGameCreditsTheCoinsRaisesTheBestScoreCountsTheGameAndSavesItAllOnce)
    {
        // run coins, last-run coins afterwards (55 before)
        for (const auto& [runCoins, lastRunCoins] : std::vector<std::pair<int32_t, int32_t>>{{20, 20}, {0, 55}})
        {
            SCOPED_TRACE("run coins " + std::to_string(runCoins));
            GameDirector::InstanceSlot() = nullptr;
            // Each pass gets a new save, which starts with 1300 coins. With 20 run coins and 5
            // bonus coins the balance ends at 1325, and without run coins at 1305.
            store->save = DataStore_CreateNewSave(store);
            // The seed 55 shows the special case of zero: a run that earned nothing leaves the
            // last run's coins as they were, while 20 replaces them.
            Overall()->lastRunCoins = 55;
            Overall()->bestScore = 300;
            ve::PlayerPrefs_SetString(store->progressKey, Text(""));
            AddCharacter("Runner");
            auto* director = ActiveDirector<GameDirector>("GameDirector");
            director->runCoins = runCoins;
            director->bonusCoins = 5;
            director->score = 400;
            // Fractions are cut off when the run is recorded: 123.9 is stored as 123, both as the
            // last distance and in the running total.
            director->distance = 123.9f;
            director->runTime = 61.5f;
            director->pickupsCollected = 3;
            director->FinishGame();
            EXPECT_EQ(1300 + runCoins + 5, store->save->coins);
            EXPECT_EQ(lastRunCoins, Overall()->lastRunCoins);
            EXPECT_EQ(123, Overall()->lastRunDistance);
            EXPECT_EQ(400, Overall()->lastScore);
            EXPECT_EQ(400, Overall()->bestScore);
            EXPECT_EQ(1, Overall()->gamesPlayed);
            EXPECT_EQ(123, Overall()->metersTotal);
            // Despite its name, scoreTotal takes the whole seconds of the run time, here 61 from
            // 61.5, and not the score of 400.
            EXPECT_EQ(61, Overall()->scoreTotal);
            // The statistics reach storage with the one save, after they changed.
            EXPECT_NE(std::string::npos, Stored().find("\"gamesPlayed\":1")) << Stored();
            EXPECT_NE(std::string::npos, Stored().find("\"metersTotal\":123"));

            // A second finish of the same run (a result screen's button) credits nothing again.
            director->FinishGame();
            EXPECT_EQ(1300 + runCoins + 5, store->save->coins);
            EXPECT_EQ(1, Overall()->gamesPlayed);
            // A new run may finish again.
            director->ResetRunState();
            // ResetRunState lifts the block on finishing again, so this call counts as a second
            // game.
            director->FinishGame();
            EXPECT_EQ(2, Overall()->gamesPlayed);
        }
    }

    TEST_F(FlowDataTest, NegativeCoinsNeverTakeTheBalanceBelowZero)
    {
        auto* director = ActiveDirector<GameDirector>("GameDirector");
        // 1300 - 5000 would be -3700, and the balance is held at 0.
        director->runCoins = -5000;
        director->FinishGame();
        EXPECT_EQ(0, store->save->coins);
    }

    TEST_F(FlowDataTest, TheRunReportSendsItsEventsInOrderAndStopsWithoutACharacter)
    {
        auto* director = ActiveDirector<GameDirector>("GameDirector");
        director->ReportRunAnalytics();
        // Without a current character the report logs one line and sends nothing, not even the
        // score.
        EXPECT_TRUE(g_FlowEvents.empty());
        EXPECT_EQ(1, LogCount("GameDirector: no current character for the run report"));

        AddCharacter("Runner");
        director->score = 40;
        director->runCoins = 7;
        director->progress = 0.5f;
        director->primaryShots = 4;
        director->primaryHits = 2;
        // Zero shots with three hits, and further down zero offered with six collected, would make
        // the ratio divide by zero. Neither pair may produce an event, not even its plain count.
        director->specialShots = 0;
        director->specialHits = 3;
        director->spawnedKinds0To4 = 5;
        director->killedKinds0To4 = 1;
        director->spawnedKinds5To8 = 2;
        director->killedKinds5To8 = 2;
        director->pickupsOffered = 4;
        director->pickupsCollected = 3;
        director->chargePickupsOffered = 0;
        director->chargePickupsCollected = 6;
        // Ratios are sent as text: 2 hits of 4 shots give 0.5, 1 kill of 5 gives 0.2, 2 of 2 give
        // 1 and 3 of 4 pick-ups give 0.75. The secondary shots and the 9 to 14 group were left at
        // zero, so they are missing from the list as well.
        director->ReportRunAnalytics();
        const std::vector<FlowEvent> expected = {
            {"run_score", "Runner", "40"},      {"run_coins", "Runner", "7"},         {"run_progress", "Runner", "0.5"},
            {"shots_primary", "Runner", "4"},   {"hits_primary", "Runner", "0.5"},    {"spawned_0_4", "Runner", "5"},
            {"killed_0_4", "Runner", "0.2"},    {"spawned_5_8", "Runner", "2"},       {"killed_5_8", "Runner", "1"},
            {"pickups", "Runner", "3"},         {"pickups_ratio", "Runner", "0.75"},
        };
        // The sizes must match before the loop, which indexes both lists by the expected length.
        ASSERT_EQ(expected.size(), g_FlowEvents.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(expected[i], g_FlowEvents[i]) << i << ": " << g_FlowEvents[i].name;
    }

    TEST_F(FlowDataTest, WithoutAFacadeTheRunReportLogsOneFailure)
    {
        // SetUp installed a facade, so it is taken out here. The character is added so that the
        // report gets past that check and fails on the facade alone.
        AnalyticsFacade::InstanceSlot() = nullptr;
        AddCharacter("Runner");
        auto* director = ActiveDirector<GameDirector>("GameDirector");
        // Lines logged while the director woke would otherwise mix with those of the report.
        LogLines().clear();
        director->ReportRunAnalytics();
        EXPECT_EQ(1, LogCount("GameDirector: no analytics facade for the run report"));
        EXPECT_TRUE(g_FlowEvents.empty());
    }

    // ---- Grading ----

    TEST_F(FlowDataTest, TheTimedModeGradesItsPickUpsAndTimeLeft)
    {
        InstallTrackManager();
        InstallScreenStack();
        // collected, offered, second bonus
        const std::vector<std::tuple<int32_t, int32_t, bool>> cases = {{7, 7, true}, {6, 7, false}, {0, 0, false}, {0, 7, false}};
        // The second bonus needs every offered pick-up, so 6 of 7 is not enough. 0 of 0 gives none
        // either, although the two counts are equal.
        for (const auto& [collected, offered, bonus] : cases)
        {
            GameDirector::InstanceSlot() = nullptr;
            auto* mode = ActiveDirector<TimedRunDirector>("TimedRunDirector");
            // 4.2 s takes the mode past its four-second intro, so the run being completed is one
            // that is playing. The counts are set after that.
            StepFor(4.2f);
            mode->pickupsCollected = collected;
            mode->pickupsOffered = offered;
            Flow().opened.clear();
            mode->CompleteRun();
            // The level-end screen is looked for after one more frame, not straight after the
            // call.
            Step(0.1f);
            EXPECT_TRUE(mode->runCompleted);
            // The first bonus is given in all four rows, so the pick-up counts have no influence
            // on it.
            EXPECT_TRUE(mode->runBonusA);
            EXPECT_EQ(bonus, mode->runBonusB) << collected << " of " << offered;
            EXPECT_EQ(std::vector<std::string>{GameNames::kLevelEndScreen}, Flow().opened);
        }
    }

    TEST_F(FlowDataTest, TheWeaponModesSecondaryGoalWithAQualifyingKillGivesTheSecondBonus)
    {
        // The scene name is set before the mode is created, so it is in place when the mode wakes.
        SetActiveSceneName(GameNames::kWeaponRunScene);
        InstallTrackManager();
        InstallScreenStack();
        auto* mode = ActiveDirector<WeaponRunDirector>("WeaponRunDirector");
        StepFor(4.2f);
        mode->SetSecondaryGoal(true);
        // The goal alone is not the tested case: a kill of kind 6, from the 5 to 8 group, goes
        // with it.
        mode->CountKill(6);
        Flow().opened.clear();
        mode->CompleteRun();
        Step(0.1f);
        EXPECT_TRUE(mode->runCompleted);
        EXPECT_TRUE(mode->runBonusB);
        EXPECT_EQ(std::vector<std::string>{GameNames::kLevelEndScreen}, Flow().opened);
        // Completing the run also finishes the game, which the save shows as one game played.
        EXPECT_EQ(1, Overall()->gamesPlayed);
    }

    // ---- Achievements ----

    class TrackerTest : public FlowDataTest
    {
    protected:
        void SetUp() override
        {
            FlowDataTest::SetUp();
            director = ActiveDirector<GameDirector>("GameDirector");
            // The tracker comes after the director, whose bonus coins receive the rewards.
            tracker = AddActive<AchievementTracker>("AchievementTracker");
            StepFor(0.2f);  // the director's intro clears the run flags once
        }
        GameDirector* director = nullptr;
        AchievementTracker* tracker = nullptr;
    };

    TEST_F(TrackerTest, AnAchievementAtItsLastLevelHasNoTargetAndNeverTriggers)
    {
        AddAchievement(GameNames::kAchievementKeys[0], {10}, {5});
        AchievementProgress* progress = NewAchievementProgress(Text(GameNames::kAchievementKeys[0]));
        // The definition has a single threshold at index 0, so level 1 points past the end of the
        // list. The slot then gets -1 as its target.
        progress->level = 1;
        managed::ListOf<AchievementProgress*>(store->save->achievements).Add(progress);
        // 500 is far above the threshold of 10, so a tracker that went on comparing with the old
        // target would show a popup here.
        Overall()->kills->kind0 = 500;
        tracker->ClearRunFlags();
        EXPECT_EQ(-1, tracker->slots[0]->target);
        StepFor(0.3f);
        EXPECT_TRUE(g_FlowPopups.empty());
        EXPECT_EQ(0, director->bonusCoins);
        EXPECT_EQ(1, progress->level);
    }

    TEST_F(TrackerTest, ACountPastTwoThresholdsGainsOneLevelPerRunAndTheRewardGoesToTheBonusCoins)
    {
        AddAchievement(GameNames::kAchievementKeys[0], {10, 20, 30}, {5, 7, 9}, "Defeat {0}");
        // 25 passes both 10 and 20, yet one run grants one level. The first run reaches 10 and
        // pays 5, the second reaches 20 and pays 7, and the third stops at 30.
        Overall()->kills->kind0 = 25;
        tracker->ClearRunFlags();
        StepFor(0.3f);
        ASSERT_EQ(1u, g_FlowPopups.size());
        // The title is filled with the threshold just reached, not with the player's count of 25.
        EXPECT_EQ("Defeat 10", g_FlowPopups[0].message);
        EXPECT_EQ("5", g_FlowPopups[0].value);
        EXPECT_EQ(GameNames::kAchievementKeys[0], g_FlowPopups[0].key);
        EXPECT_EQ(5, director->bonusCoins);
        EXPECT_EQ(1, tracker->GetLevel(Text(GameNames::kAchievementKeys[0])));
        EXPECT_EQ(1, tracker->CountRunUnlocks());

        tracker->ClearRunFlags();  // the next run
        StepFor(0.3f);
        EXPECT_EQ(2u, g_FlowPopups.size());
        // 5 from the first unlock and 7 from the second make 12: ClearRunFlags does not take back
        // the director's bonus coins.
        EXPECT_EQ(12, director->bonusCoins);
        EXPECT_EQ(2, tracker->GetLevel(Text(GameNames::kAchievementKeys[0])));
        tracker->ClearRunFlags();
        StepFor(0.3f);
        EXPECT_EQ(2u, g_FlowPopups.size());  // 25 is short of 30
    }

    TEST_F(TrackerTest, TheDistanceSlotComparesHalfTheRunDistance)
    {
        AddAchievement(GameNames::kAchievementKeys[6], {100}, {50});
        tracker->ClearRunFlags();
        // Half of 199 is 99.5 and falls short of 100. Half of 200 is exactly 100, which counts as
        // reached.
        director->distance = 199.0f;
        StepFor(0.2f);
        EXPECT_TRUE(g_FlowPopups.empty());
        director->distance = 200.0f;
        // A frame of zero length runs the tracker's check once without letting any time add to the
        // distance.
        Step(0.0f);
        EXPECT_EQ(1u, g_FlowPopups.size());
        EXPECT_EQ(50, director->bonusCoins);
    }

    TEST_F(TrackerTest, TheMasteryLevelIsGrantedOnceWithOneRecordAndOneSave)
    {
        AchievementProgress* progress = NewAchievementProgress(Text(GameNames::kAchievementKeys[2]));
        // Level 3 of this achievement is what earns the mastery level. It is written straight into
        // the save, so no run has to be played.
        progress->level = 3;
        managed::ListOf<AchievementProgress*>(store->save->achievements).Add(progress);
        // Counts the unlocked mastery records instead of looking for the first one, so that a
        // duplicate shows up as 2.
        auto masteryRecords = [&] {
            int count = 0;
            managed::ListOf<LevelUnlock*> unlocks(store->save->levelUnlocks);
            for (int32_t i = 0; i < unlocks.Count(); ++i)
                count += Std(unlocks[i]->key) == GameNames::kMasteryLevelKey && unlocks[i]->unlocked ? 1 : 0;
            return count;
        };
        ve::PlayerPrefs_SetString(store->progressKey, Text(""));
        tracker->CheckAchievementReward();
        EXPECT_EQ(1, masteryRecords());
        EXPECT_NE("", Stored());
        // Blanking the key again makes a second save visible. The text must stay empty, because
        // the level is already unlocked and there is nothing new to store.
        ve::PlayerPrefs_SetString(store->progressKey, Text(""));
        tracker->CheckAchievementReward();
        EXPECT_EQ(1, masteryRecords());
        EXPECT_EQ("", Stored());
    }

    TEST_F(TrackerTest, BuyingTheTriggerCharacterGrantsTheBonusLevel)
    {
        AddCharacter(GameNames::kTriggerCharacterKey);
        // Another character's key must leave the bonus level without any record, so the later
        // unlock can be put down to the trigger character.
        tracker->OnCharacterBought(Text("Scout"));
        EXPECT_EQ(nullptr, DataStore_FindLevelUnlock(Text(GameNames::kBonusLevelKey)));
        tracker->OnCharacterBought(Text(GameNames::kTriggerCharacterKey));
        // The next line reads through this pointer, so the test has to stop here if the record is
        // missing.
        ASSERT_NE(nullptr, DataStore_FindLevelUnlock(Text(GameNames::kBonusLevelKey)));
        EXPECT_TRUE(DataStore_FindLevelUnlock(Text(GameNames::kBonusLevelKey))->unlocked);
    }

    // ---- Upgrades ----

    ve::MonoBehaviour* g_UpgradeGun = nullptr;
    // These globals hold what the weapon doubles below hand back. They ignore their arguments, so
    // whatever object is asked about, the same gun, mount and mount list come out.
    ve::Transform* g_UpgradeMount = nullptr;
    managed::Array* g_UpgradeMounts = nullptr;
    ve::MonoBehaviour* UpgradeGunOf(ve::GameObject*) { return g_UpgradeGun; }
    ve::Transform* UpgradeMountPoint(ve::MonoBehaviour*) { return g_UpgradeMount; }
    managed::Array* UpgradeMounts(ve::MonoBehaviour*) { return g_UpgradeMounts; }
    // Guns are told apart by attach mode alone, so the recorded name is a fixed word.
    void UpgradeAttach(ve::MonoBehaviour*, ve::MonoBehaviour*, int32_t mode) { Flow().attachedGuns.emplace_back("gun", mode); }
    // Serves for both setting a magazine and loading a weapon. A single entry in the list
    // therefore means that one of the two services was called, once.
    void UpgradeMagazine(ve::MonoBehaviour*, ve::Transform*, int32_t count) { Flow().magazines.push_back(count); }

    // Adds a player, the weapon doubles and a registry of prefabs to the data fixture. What the
    // upgrade code does to the player is read from the recorder lists, which a test with several
    // cases clears before each one.
    class UpgradeTest : public FlowDataTest
    {
    protected:
        void SetUp() override
        {
            FlowDataTest::SetUp();
            player = MakePlayer();
            g_UpgradeGun = MakeBehaviour("Gun");
            g_UpgradeMount = TransformOf(NewGameObject("Mount"));
            // The list of mounts is empty, which is why the twin upgrade attaches no gun in the
            // table test.
            g_UpgradeMounts = managed::ArrayNew(managed::ClassOf<ve::Component>(), 0);
            // The table already holds the base fixture's popup recorder, so it is copied and
            // extended, not built anew.
            GameServices services = GetGameServices();
            services.getGunOf = &UpgradeGunOf;
            services.getWeaponMountPoint = &UpgradeMountPoint;
            services.getWeaponMounts = &UpgradeMounts;
            services.weaponAttachGun = &UpgradeAttach;
            services.weaponSetMagazine = &UpgradeMagazine;
            services.weaponLoad = &UpgradeMagazine;
            InstallGameServices(services);
            auto* registry = AddActive<ResourceRegistry>("ResourceRegistry");
            // Custom gets a prefab too. That it still attaches no gun is then down to its key and
            // not to a missing prefab.
            for (const char* key : {"Pistol", "TwinPistols", "Custom"})
                AddPrefab(registry->weapons, key);
            AddPrefab(registry->attachments, GameNames::kAttachmentKeys[0]);
        }
        void TearDown() override
        {
            // The registry's slot and the globals are emptied before the base fixture removes the
            // scene their objects belong to.
            ResourceRegistry::InstanceSlot() = nullptr;
            g_UpgradeGun = nullptr;
            g_UpgradeMount = nullptr;
            g_UpgradeMounts = nullptr;
            FlowDataTest::TearDown();
        }
        void AddPrefab(managed::Object* list, const char* name)
        {
            auto* entry = static_cast<PrefabEntry*>(managed::ObjectNew(managed::ClassOf<PrefabEntry>()));
            entry->name = Text(name);
            // The prefab is an inactive object, so it takes no part in the scene's frames itself.
            entry->prefab = Wrap<ve::GameObject>(NewGameObject(name, false));
            managed::ListOf<PrefabEntry*>(list).Add(entry);
        }
        UpgradeDefinition* AddUpgrade(const char* key, bool withStatKey)
        {
            UpgradeDefinition* definition = NewUpgradeDefinition(Text(key));
            StatBlock* block = NewStatBlock();
            // Eight different values let a test tell from a number which block member it came
            // from.
            block->stat1 = 1;
            block->stat2 = 2;
            block->stat3 = 3;
            block->stat4 = 4;
            block->stat5 = 5;
            block->stat6 = 6;
            block->stat7 = 7;
            block->stat8 = 8;
            if (withStatKey)
            {
                // The same key is added twice because the magazine size follows the number of stat
                // keys: two entries give a magazine of 2.
                managed::ListOf<managed::String*>(block->statKeys).Add(Text(GameNames::kAttachmentKeys[0]));
                managed::ListOf<managed::String*>(block->statKeys).Add(Text(GameNames::kAttachmentKeys[0]));
            }
            definition->statBlock = block;
            definition->directorBonus = 0.25f;
            managed::ListOf<UpgradeDefinition*>(store->definitions->upgradeDefs).Add(definition);
            return definition;
        }
        // Takes an applied block to mean that integer statistics were recorded. The list has to be
        // empty before the upgrade for the answer to hold.
        bool StatisticsApplied() const { return !Flow().statInts.empty(); }

        ve::MonoBehaviour* player = nullptr;
    };

    TEST_F(UpgradeTest, TheUpgradeTableDecidesGunsAndStatistics)
    {
        AddUpgrade("Pistol", true);
        AddUpgrade("TwinPistols", false);
        AddUpgrade("Custom", true);
        AddUpgrade("Plain", false);
        struct Case
        {
            const char* key;
            bool gunsAllowed;
            std::vector<std::pair<std::string, int>> guns;
            std::vector<int> magazines;
            bool statistics;
        };
        const std::vector<Case> cases = {
            {"Pistol", true, {{"gun", 2}}, {2}, true},  // a single gun with its magazine of two stat keys
            {"Pistol", false, {}, {}, false},           // a table key applies nothing without guns
            {"TwinPistols", true, {}, {}, true},         // no mount points: statistics only
            {"Custom", true, {}, {}, true},              // a key outside the table: statistics only
            {"Custom", false, {}, {}, true},
            {"Plain", true, {}, {}, true},
        };
        // Guns and statistics are decided separately. Pistol without guns applies nothing at all,
        // while Custom gets its statistics in both kinds of run.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.key) + (c.gunsAllowed ? " with guns" : " without guns"));
            // The cases need different director classes, so the slot is emptied before the next
            // one is created.
            GameDirector::InstanceSlot() = nullptr;
            GameDirector* director = c.gunsAllowed ? ActiveDirector<GameDirector>("GameDirector")
                                                   : ActiveDirector<TargetRunDirector>("TargetRunDirector");
            // Mode 1 together with the target run director stands for a run without guns, and mode
            // 0 for one that allows them.
            director->mode = c.gunsAllowed ? 0 : 1;
            // All three recorders are emptied, since a leftover entry from an earlier case would
            // look like a result of this one.
            Flow().attachedGuns.clear();
            Flow().magazines.clear();
            Flow().statInts.clear();
            FlowUpgrades::ApplyUpgradeToPlayer(Text(c.key), player);
            EXPECT_EQ(c.guns, Flow().attachedGuns);
            EXPECT_EQ(c.magazines, Flow().magazines);
            EXPECT_EQ(c.statistics, StatisticsApplied());
        }
    }

    TEST_F(UpgradeTest, AGunWithoutStatKeysGoesOnWithoutAMagazine)
    {
        // Without stat keys the size would be zero. The gun is still attached in mode 2, but
        // neither magazine service is called.
        AddUpgrade("Pistol", false);
        (void)ActiveDirector<GameDirector>("GameDirector");
        FlowUpgrades::ApplyUpgradeToPlayer(Text("Pistol"), player);
        EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"gun", 2}}), Flow().attachedGuns);
        EXPECT_TRUE(Flow().magazines.empty());
    }

    TEST_F(UpgradeTest, EveryBlockMemberGoesToItsPlayerMemberAndTheBonusToTheDifficulty)
    {
        AddUpgrade("Custom", false);
        GameDirector* director = ActiveDirector<GameDirector>("GameDirector");
        FlowUpgrades::ApplyUpgradeToPlayer(Text("Custom"), player);
        EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}), Flow().statInts);
        // The block holds 1 to 8, so the values name their sources: floats 0 to 5 carry stat2,
        // stat3, stat4, stat6, stat7 and stat8. stat5 is not among them, and the health is checked
        // on its own below.
        EXPECT_EQ((std::vector<std::pair<int, float>>{{0, 2.0f}, {1, 3.0f}, {2, 4.0f}, {3, 6.0f}, {4, 7.0f}, {5, 8.0f}}), Flow().statFloats);
        EXPECT_FLOAT_EQ(18.0f, Flow().health);
        // The definition's bonus goes to the director and not to the player, so it is read there.
        EXPECT_FLOAT_EQ(0.25f, director->difficultyOffset);
    }

    TEST_F(UpgradeTest, AKeyWithoutADefinitionIsLoggedAndChangesNothing)
    {
        (void)ActiveDirector<GameDirector>("GameDirector");
        FlowUpgrades::ApplyUpgradeToPlayer(Text("Nothing"), player);
        // The log line ends with the key that was asked for, so the failing upgrade can be found
        // from the log.
        EXPECT_EQ(1, LogCount(std::string(FlowUpgrades::kNoUpgradeText) + "Nothing"));
        EXPECT_FALSE(StatisticsApplied());
    }
}
