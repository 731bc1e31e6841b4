// The data store's lookups over the definitions and its run, character, item and entry operations
// over the current save.
#include <string>

#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Tests/GameDataTestSupport.h"

namespace
{
    // Fills the store's definition lists and save by hand, calls the DataStore functions, and
    // compares the objects they return or change with the ones the test built. Nearly all of those
    // functions take no store argument, so the fixture has to add a store before a test calls one.
    // Definitions go into the tables' lists directly, while most save changes go through the
    // functions under test. Lookups are compared by pointer, so an equal copy would not pass.
    managed::String* OpsText(const char* text) { return GameData::NewText(text); }

    class DataOperationsTest : public GameDataTest
    {
    protected:
        // The base set-up comes first, then the store. The two shortcuts are read once: a test
        // that gave the store another save or other tables would still see the old objects through
        // them.
        void SetUp() override
        {
            GameDataTest::SetUp();
            store = AddStore();
            tables = store->definitions;
            save = store->save;
        }
        StatsRecord* Level0() const { return DataStore_GetLevelStats(0); }
        // Returns the record built here, whether or not the store took it. For a key that is
        // already owned the result is not part of the save, so only the first record for a key is
        // useful for checks.
        CharacterRecord* Own(const char* key)
        {
            CharacterRecord* record = NewCharacterRecord(OpsText(key));
            DataStore_AddCharacter(record);
            return record;
        }
        DataStore* store = nullptr;
        BalanceTables* tables = nullptr;
        SaveData* save = nullptr;
    };

    TEST_F(DataOperationsTest, LookupsFindTheFirstMatch)
    {
        EnemyDefinition* crawler = NewEnemyDefinition(OpsText("Crawler"));
        // "Bug" is now this entry's species key and the next entry's key, so both match and list
        // order has to decide.
        crawler->speciesKey = OpsText("Bug");
        EnemyDefinition* bug = NewEnemyDefinition(OpsText("Bug"));
        GameData::ListAdd(tables->enemyDefs, crawler);
        GameData::ListAdd(tables->enemyDefs, bug);
        // Both visuals share one key and the kind 0 one is listed first, so a plain first match
        // would return the wrong one.
        ItemVisual* plain = NewItemVisual(OpsText("Magnet"), 0);
        ItemVisual* shown = NewItemVisual(OpsText("Magnet"), 1);
        GameData::ListAdd(tables->itemVisuals, plain);
        GameData::ListAdd(tables->itemVisuals, shown);
        ItemDefinition* item = NewItemDefinition();
        item->key = OpsText("Magnet");
        item->altKey = OpsText("MagnetAlt");
        GameData::ListAdd(tables->itemDefs, item);
        EffectDefinition* effect = NewEffectDefinition();
        effect->altKey = OpsText("Slow");
        GameData::ListAdd(tables->effectDefs, effect);
        LevelDefinition* level = NewLevelDefinition(OpsText("timed"));
        // Key and scene name differ on purpose: the lookup by name below has to match "TimedRun",
        // and the selected level has to match "timed".
        level->sceneName = OpsText("TimedRun");
        GameData::ListAdd(tables->levelDefs, level);

        struct Case
        {
            const char* name;
            managed::Object* found;
            managed::Object* expected;
        };
        // The lookups run while this table is being built, so every list must be filled before it.
        // The lower-case "crawler" row shows that keys are compared with case.
        const Case cases[] = {
            {"enemy by key", DataStore_FindEnemyDefinition(OpsText("Crawler")), crawler},
            // The earlier entry's species key wins over the later entry's key.
            {"enemy by species key", DataStore_FindEnemyDefinition(OpsText("Bug")), crawler},
            {"no enemy", DataStore_FindEnemyDefinition(OpsText("crawler")), nullptr},
            {"visual skips kind 0", DataStore_FindItemVisual(OpsText("Magnet")), shown},
            {"item by second key", DataStore_FindItemDefinition(OpsText("MagnetAlt")), item},
            {"effect by second key", DataStore_FindEffectDefinition(OpsText("Slow")), effect},
            {"level by scene", DataStore_FindLevelByName(OpsText("TimedRun")), level},
            {"no bundle entry", DataStore_GetFirstBundleEntry(), nullptr},
            {"no character definition", DataStore_FindCharacterDefinition(OpsText("Runner")), nullptr},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.expected, c.found) << c.name;
        save->selectedLevel = OpsText("timed");
        EXPECT_EQ(0, DataStore_IndexOfSelectedLevel());
        save->selectedLevel = OpsText("other");
        EXPECT_EQ(-1, DataStore_IndexOfSelectedLevel());
    }

    TEST_F(DataOperationsTest, NoLevelsMeansNoSelectedLevelAndNoUnlock)
    {
        // Pins the starting point: the checks for an empty level list mean nothing if the tables
        // already hold a level.
        EXPECT_EQ(0, GameData::ListCount(tables->levelDefs));
        EXPECT_EQ(-1, DataStore_IndexOfSelectedLevel());
        EXPECT_EQ(0, GameData::ListCount(DataStore_CreateNewSave(store)->levelUnlocks));
        GameData::ListAdd(tables->levelDefs, NewLevelDefinition(OpsText("timed")));
        SaveData* fresh = DataStore_CreateNewSave(store);
        // Stops the test here on a wrong count, because the next line reads element 0.
        ASSERT_EQ(1, GameData::ListCount(fresh->levelUnlocks));
        auto* unlock = static_cast<LevelUnlock*>(GameData::ListItem(fresh->levelUnlocks, 0));
        EXPECT_EQ("timed", GameData::TextOf(unlock->key));
        EXPECT_TRUE(unlock->unlocked);
        EXPECT_FALSE(unlock->seen);
    }

    TEST_F(DataOperationsTest, RunStatisticsWithoutACharacterCountOverallAndLevel)
    {
        // A new save owns no character: what needs one changes nothing, the rest counts overall
        // and for the level.
        ASSERT_EQ(nullptr, DataStore_GetCurrentCharacter());
        DataStore_AddMeters(120);
        DataStore_AddHit();
        DataStore_AddBulletFired();
        // The 120 meters are missing from the overall and level records too: without a character
        // the whole operation is dropped, not just the character's share.
        for (StatsRecord* stats : {save->overallStats, Level0()})
        {
            EXPECT_EQ(0, stats->metersTotal);
            EXPECT_EQ(0, stats->bestMeters);
            EXPECT_EQ(0, stats->hits);
            EXPECT_EQ(0, stats->shotsFired);
        }
        DataStore_AddPlayedGame();
        DataStore_AddScore(40);
        // Recording a score sets the last and best values but adds nothing to the total. After 40
        // and then 25 the last is 25, the best stays 40, and the total is the 40 from the add call
        // alone.
        DataStore_RecordScore(40);
        DataStore_RecordScore(25);
        // Kinds 3 and 15 both raise the total to 2, but only one of them falls in group A and
        // neither in group C.
        DataStore_AddKill(3);
        DataStore_AddKill(15);
        for (StatsRecord* stats : {save->overallStats, Level0()})
        {
            EXPECT_EQ(1, stats->gamesPlayed);
            EXPECT_EQ(40, stats->scoreTotal);
            EXPECT_EQ(25, stats->lastScore);
            EXPECT_EQ(40, stats->bestScore);
            EXPECT_EQ(2, stats->killsTotal);
            EXPECT_EQ(1, stats->kills->kind3);
            EXPECT_EQ(1, KillCounters_SumGroupA(stats->kills));
            EXPECT_EQ(0, KillCounters_SumGroupC(stats->kills));
        }
        // The neighbouring level stays untouched, and index 3 gives null, so callers have to check
        // the result for an index past the last level.
        EXPECT_EQ(0, DataStore_GetLevelStats(1)->gamesPlayed);
        EXPECT_EQ(nullptr, DataStore_GetLevelStats(3));
    }

    TEST_F(DataOperationsTest, RunStatisticsWithACharacterCountInAllThree)
    {
        CharacterRecord* runner = Own("Runner");
        DataStore_AddMeters(120);
        DataStore_AddMeters(80);
        DataStore_AddHit();
        DataStore_AddBulletFired();
        DataStore_AddKill(14);
        // The best distance is set apart from the running total: 120 + 80 gives 200, while 500 is
        // stored as given.
        DataStore_RecordBestMeters(500);
        for (StatsRecord* stats : {save->overallStats, Level0(), runner->stats})
        {
            EXPECT_EQ(200, stats->metersTotal);
            EXPECT_EQ(500, stats->bestMeters);
            EXPECT_EQ(1, stats->hits);
            EXPECT_EQ(1, stats->shotsFired);
            EXPECT_EQ(1, stats->kills->kind14);
        }
        // Three different amounts, so a value landing in the wrong tally would show. Unlike the
        // counters above, the first tally leaves the character's record at 0.
        DataStore_AddRunTally(3);
        DataStore_AddRunTallyB(4);
        DataStore_AddRunTallyC(5);
        EXPECT_EQ(3, save->overallStats->tallyA);
        EXPECT_EQ(4, save->overallStats->tallyB);
        EXPECT_EQ(5, save->overallStats->tallyC);
        EXPECT_EQ(0, runner->stats->tallyA);
    }

    TEST_F(DataOperationsTest, Characters)
    {
        CharacterRecord* runner = Own("Runner");
        Own("Runner");  // already owned: nothing changes
        CharacterRecord* scout = Own("Scout");
        EXPECT_EQ(2, GameData::ListCount(SaveData_GetCharacters(save)));
        EXPECT_EQ(scout, DataStore_FindOwnedCharacter(OpsText("Scout")));
        // The getter also repairs the save: with two characters owned, index 5 is written back as
        // 0, so reading the current character can change the stored index.
        save->currentCharacter = 5;  // past the owned ones: back to the first
        EXPECT_EQ(runner, DataStore_GetCurrentCharacter());
        EXPECT_EQ(0, save->currentCharacter);
        EXPECT_EQ(runner->upgrades, DataStore_GetCurrentUpgradeKeys());
        // Asking by index has no such fallback: 2 is one past the last owned character and gives
        // null.
        EXPECT_EQ(nullptr, DataStore_GetCharacter(2));
        EXPECT_EQ(-1, DataStore_IndexOfCurrentCharacter());
        // The index counts places in the definitions, not among the owned characters. Scout is
        // defined first, so Runner is at 1 here although it is the first one owned; with no
        // definitions the answer was -1.
        GameData::ListAdd(tables->characterDefs, NewCharacterDefinition(OpsText("Scout")));
        GameData::ListAdd(tables->characterDefs, NewCharacterDefinition(OpsText("Runner")));
        EXPECT_EQ(1, DataStore_IndexOfCurrentCharacter());
    }

    TEST_F(DataOperationsTest, ItemsAndEquipment)
    {
        // Adding a key that is already held raises its count, 3 + 3 = 6, instead of making a
        // second entry.
        DataStore_AddItem(OpsText("Magnet"), 3);
        DataStore_AddItem(OpsText("Magnet"), 3);
        EXPECT_EQ(1, GameData::ListCount(save->items));
        EXPECT_EQ(6, DataStore_GetItemCount(OpsText("Magnet")));
        EXPECT_EQ(0, DataStore_GetItemCount(OpsText("Shield")));

        // Two entries of one key, counts 0 and 2: the second is used.
        GameData::ListAdd(save->items, NewHeldItem(OpsText("Boost"), 0));
        HeldItem* second = NewHeldItem(OpsText("Boost"), 2);
        GameData::ListAdd(save->items, second);
        // Each use takes one from the entry that still has some: 2, 1, 0. The third call then
        // fails just as it does for a key that was never held.
        EXPECT_TRUE(DataStore_UseItem(OpsText("Boost")));
        EXPECT_EQ(1, second->count);
        EXPECT_TRUE(DataStore_UseItem(OpsText("Boost")));
        EXPECT_FALSE(DataStore_UseItem(OpsText("Boost")));
        EXPECT_FALSE(DataStore_UseItem(OpsText("Shield")));

        // The key is put in the list twice, directly. Unequipping removes a single occurrence, 2
        // to 1, and a key that is not equipped leaves the list as it is.
        GameData::ListAdd(save->equippedItems, OpsText("Magnet"));
        GameData::ListAdd(save->equippedItems, OpsText("Magnet"));
        EXPECT_TRUE(DataStore_IsEquipped(OpsText("Magnet")));
        DataStore_Unequip(OpsText("Magnet"));
        EXPECT_EQ(1, GameData::ListCount(save->equippedItems));
        DataStore_Unequip(OpsText("Shield"));
        EXPECT_EQ(1, GameData::ListCount(save->equippedItems));
    }

    TEST_F(DataOperationsTest, AchievementsAndEntries)
    {
        // For an unknown key the call returns a new record at level 0 and leaves the save alone;
        // the caller has to add it, or the progress is lost. Once it is in the list, the same call
        // returns that record and raises its level to 1.
        AchievementProgress* fresh = DataStore_BumpAchievementProgress(OpsText("Distance"));
        EXPECT_EQ(0, fresh->level);
        EXPECT_EQ(-1, fresh->lastShownLevel);
        EXPECT_EQ(nullptr, DataStore_FindAchievementProgress(OpsText("Distance")));  // not added
        GameData::ListAdd(save->achievements, fresh);
        EXPECT_EQ(fresh, DataStore_BumpAchievementProgress(OpsText("Distance")));
        EXPECT_EQ(1, fresh->level);

        GameData::ListAdd(tables->plainEntries, NewPlainEntry());
        ASSERT_NE(nullptr, DataStore_GetPlainEntry(0));
        EXPECT_EQ(GameData::kCoinRewardKind, GameData::TextOf(DataStore_GetPlainEntry(0)->key));
        EXPECT_EQ(100, DataStore_GetPlainEntry(0)->plainValue);
        // Valid indexes run from 0 to the count less one; both 1 and -1 give null instead of
        // failing.
        EXPECT_EQ(nullptr, DataStore_GetPlainEntry(1));
        EXPECT_EQ(nullptr, DataStore_GetPlainEntry(-1));
    }

    TEST_F(DataOperationsTest, SpeciesListHasOneEntryPerKeyAndIsSaved)
    {
        // A repeated species key and an empty one: of these three enemies only one entry may come
        // out.
        const char* enemies[] = {"Crawler", "Crawler", ""};
        for (const char* key : enemies)
        {
            EnemyDefinition* enemy = NewEnemyDefinition(OpsText("e"));
            enemy->speciesKey = OpsText(key);
            GameData::ListAdd(tables->enemyDefs, enemy);
        }
        EffectDefinition* effect = NewEffectDefinition();
        effect->altKey = OpsText("Slow");
        GameData::ListAdd(tables->effectDefs, effect);
        // An item whose second key is an enemy's species key: one entry for both.
        ItemDefinition* item = NewItemDefinition();
        item->altKey = OpsText("Crawler");
        GameData::ListAdd(tables->itemDefs, item);
        ItemDefinition* magnet = NewItemDefinition();
        magnet->altKey = OpsText("Magnet");
        GameData::ListAdd(tables->itemDefs, magnet);

        // Asked for before the list is inspected, and held on to, so that the later change can be
        // seen in the same entry object.
        SpeciesEntry* slow = DataStore_GetSpeciesEntry(OpsText("Slow"));
        ASSERT_NE(nullptr, save->species);
        ASSERT_EQ(3u, save->species->Length());
        // Enemies come first, then effects, then items. Six definitions give three entries: the
        // second "Crawler", the empty key and the item's "Crawler" add none.
        const char* order[] = {"Crawler", "Slow", "Magnet"};
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(order[i], GameData::TextOf(save->species->Elements<SpeciesEntry*>()[i]->key));
            EXPECT_FALSE(save->species->Elements<SpeciesEntry*>()[i]->value);
        }
        ASSERT_NE(nullptr, slow);
        DataStore_SetSpeciesValue(OpsText("Slow"), true);
        EXPECT_TRUE(slow->value);
        // The list was saved with the progress.
        EXPECT_NE(std::string::npos, PrefsText().find("\"species\":[{\"key\":\"Crawler\""));
    }
}
