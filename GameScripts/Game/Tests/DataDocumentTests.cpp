// The progress and definitions documents through the engine's JSON utility: a new save and new
// tables written and read back keep every member, in the document's order, and the stamp form
// reads back whatever the locale.
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Tests/GameDataTestSupport.h"
#include "ManagedApi/CoreModule/JsonUtility.h"

namespace
{
    namespace ve = VeltoEngine;

    // The top-level member names of a compact JSON object, in order.
    std::vector<std::string> DocumentMembers(const std::string& json)
    {
        // One pass over the characters with no real parser, so it counts on well-formed JSON. A
        // string counts as a name when it closes at depth 1 while a key is expected. For
        // {"a":"b","c":["d"]} the result is a, c: "b" follows a colon, and "d" closes at depth 2.
        std::vector<std::string> names;
        // Braces and brackets share this counter; 1 means directly inside the outer object.
        int depth = 0;
        bool inText = false;
        std::string current;
        bool expectKey = false;
        for (size_t i = 0; i < json.size(); ++i)
        {
            const char c = json[i];
            if (inText)
            {
                if (c == '\\')
                {
                    // Takes the character after a backslash as it is, so an escaped quote does not
                    // end the string. Escapes are not decoded: \n adds the letter n.
                    current += json[++i];
                    continue;
                }
                if (c == '"')
                {
                    inText = false;
                    if (expectKey && depth == 1)
                        names.push_back(current);
                    // Cleared after a string closes, so a text value after the colon is not taken
                    // for a name; the next comma at depth 1 sets it again.
                    expectKey = false;
                    continue;
                }
                current += c;
                continue;
            }
            if (c == '"')
            {
                inText = true;
                current.clear();
            }
            else if (c == '{' || c == '[')
            {
                ++depth;
                // True for the outer brace alone. Inside nested objects and arrays it stays false,
                // because commas there are met at depth 2 or more.
                expectKey = c == '{' && depth == 1;
            }
            else if (c == '}' || c == ']')
                --depth;
            else if (c == ',' && depth == 1)
                expectKey = true;
        }
        return names;
    }

    // The tests compare whole texts made here, which covers members that no single check names.
    std::string JsonOf(managed::Object* object) { return GameData::TextOf(ve::JsonUtility_ToJson(object, false)); }

    class DataDocumentTest : public GameDataTest
    {
    };

    TEST_F(DataDocumentTest, NewSaveReadBackKeepsEveryMemberInOrder)
    {
        SaveData* save = NewSaveData();
        const std::string json = JsonOf(save);
        // The order is part of the check: adding, removing, renaming or moving a serialized member
        // of SaveData means changing this list too.
        const std::vector<std::string> expected = {
            "extraText",        "overallStats",        "levelStats",     "characters",     "coins",         "currentCharacter",
            "achievements",     "levelUnlocks",        "optionLevel1",   "optionLevel2",   "optionLevel3",  "controlToggle",
            "optionToggle2",    "optionToggle3",       "saveDate",       "optionFlag1",    "altVisuals",    "optionFlag2",
            "selectedLevel",    "extraText2",          "extraText3",     "extraValue1",    "dailyRewardDate", "dailyRewardDay",
            "socialLoginRewarded", "inviteRewarded",   "invitedIds",     "shareRewarded",  "deviceId",      "socialUserId",
            "keepDeviceId",     "cloudSavedAtDevice",  "cloudSavedAtSocial", "shopSelection", "items",       "equippedItems",
            "equipSlots",       "lastDiscoveryKey",    "species",        "lastDiscoveryTime"};
        EXPECT_EQ(expected, DocumentMembers(json)) << json;
        EXPECT_EQ(json.find('\n'), std::string::npos);

        SaveData* back = ve::JsonUtility_FromJson<SaveData>(GameData::NewText(json));
        ASSERT_NE(nullptr, back);
        // Writing the read-back object again and comparing texts shows a member that was lost or
        // altered on the way in.
        EXPECT_EQ(json, JsonOf(back));
        // The starting values from here to optionFlag2 are not zero, so a member that came back
        // merely zeroed would show.
        EXPECT_EQ(-1, back->dailyRewardDay);
        EXPECT_EQ(-1, back->shopSelection);
        EXPECT_EQ(1, back->equipSlots);
        EXPECT_EQ(1, back->optionToggle2);
        EXPECT_FLOAT_EQ(0.3f, back->optionLevel3);
        EXPECT_TRUE(back->optionFlag2);
        EXPECT_EQ(GameNames::kTimedLevel, GameData::TextOf(back->selectedLevel));
        EXPECT_EQ(0, GameData::ListCount(back->items));
        EXPECT_EQ(0, GameData::ListCount(back->invitedIds));
        EXPECT_EQ(0, GameData::ListCount(SaveData_GetCharacters(back)));
        ASSERT_NE(nullptr, back->overallStats);
        EXPECT_NE(nullptr, back->overallStats->kills);
    }

    TEST_F(DataDocumentTest, FilledSaveRoundTrips)
    {
        SaveData* save = NewSaveData();
        save->coins = 1307;
        // Three records, with the mark 9 in the last one only: finding it again at index 2 shows
        // that both the length and the order of the array survive.
        save->levelStats = managed::ArrayNew(managed::ClassOf<StatsRecord>(), 3);
        for (int i = 0; i < 3; ++i)
            save->levelStats->Elements<StatsRecord*>()[i] = NewStatsRecord();
        save->levelStats->Elements<StatsRecord*>()[2]->kills->kind14 = 9;
        CharacterRecord* runner = NewCharacterRecord(GameData::NewText("Runner"));
        GameData::ListAdd(runner->upgrades, GameData::NewText("Pistol"));
        GameData::ListAdd(SaveData_GetCharacters(save), runner);
        GameData::ListAdd(save->items, NewHeldItem(GameData::NewText("Magnet"), 4));
        save->saveDate = GameData::NewText("2026-12-21 09:30:05");
        // Quotes inside a text must be escaped when written and unescaped when read; the last
        // check of this test looks for the plain form again.
        save->deviceId = GameData::NewText("a \"quoted\" id");
        const std::string json = JsonOf(save);

        SaveData* back = ve::JsonUtility_FromJson<SaveData>(GameData::NewText(json));
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(json, JsonOf(back));
        EXPECT_EQ(1307, back->coins);
        ASSERT_EQ(3u, back->levelStats->Length());
        EXPECT_EQ(9, back->levelStats->Elements<StatsRecord*>()[2]->kills->kind14);
        // Asserted rather than expected, since the item at index 0 is fetched and cast without a
        // check right after.
        ASSERT_EQ(1, GameData::ListCount(SaveData_GetCharacters(back)));
        auto* character = static_cast<CharacterRecord*>(GameData::ListItem(SaveData_GetCharacters(back), 0));
        EXPECT_EQ("Runner", GameData::TextOf(character->key));
        EXPECT_EQ(1, GameData::ListCount(character->upgrades));
        EXPECT_EQ("a \"quoted\" id", GameData::TextOf(back->deviceId));
    }

    TEST_F(DataDocumentTest, CoinsNeverGoNegative)
    {
        SaveData* save = NewSaveData();
        // A negative amount is stored as 0, while 7 below is kept unchanged.
        SaveData_SetCoins(save, -5);
        EXPECT_EQ(0, SaveData_GetCoins(save));
        SaveData_SetCoins(save, 7);
        EXPECT_EQ(7, SaveData_GetCoins(save));
    }

    TEST_F(DataDocumentTest, NewTablesReadBackWithTheirDefaults)
    {
        const std::string json = JsonOf(NewBalanceTables());
        BalanceTables* back = ve::JsonUtility_FromJson<BalanceTables>(GameData::NewText(json));
        ASSERT_NE(nullptr, back);
        managed::Object* lists[] = {back->characterDefs, back->bundleDefs,   back->bundleEntries, back->upgradeDefs, back->enemyDefs,
                                    back->achievementDefs, back->rewardPicks, back->levelDefs,   back->plainEntries, back->itemDefs,
                                    back->itemVisuals,   back->noticeEntries, back->effectDefs};
        for (managed::Object* list : lists)
        {
            ASSERT_NE(nullptr, list);
            EXPECT_EQ(0, GameData::ListCount(list));
        }
        const int32_t values[] = {back->socialLoginReward, back->inviteReward, back->shareReward, back->dataVersion,
                                  back->cloudUploadInterval, back->definitionsCheckInterval, back->spareValue};
        // Paired with values by position: 250 belongs to socialLoginReward, 5000 to spareValue. A
        // new entry goes at the same place in both arrays and raises the loop's limit of 7.
        const int32_t expected[] = {250, 150, 100, 1, 600, 120, 5000};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(expected[i], values[i]) << i;
        EXPECT_EQ(json, JsonOf(back));
    }

    TEST_F(DataDocumentTest, ShippedDefinitionsReadAndWriteBackToTheSameText)
    {
        const std::string shipped = ReadFile(std::string(VELTO_GAME_BUNDLE) + "/Data/Raw/" + GameNames::kDefinitionsFile);
        ASSERT_FALSE(shipped.empty());
        BalanceTables* tables = ve::JsonUtility_FromJson<BalanceTables>(GameData::NewText(shipped));
        ASSERT_NE(nullptr, tables);
        // The shipped file has to match the writer's output character for character, including
        // member order and spacing. Reformatting it by hand, or changing the serialized members of
        // BalanceTables without writing the file anew, fails here.
        EXPECT_EQ(shipped, JsonOf(tables));
        EXPECT_EQ(3, GameData::ListCount(tables->levelDefs));
        auto* level = static_cast<LevelDefinition*>(GameData::ListItem(tables->levelDefs, 1));
        // Tied to the shipped data: the second stage of the second level. Rebalancing that stage
        // means changing this number.
        EXPECT_EQ(300, level->stages->Elements<LevelStage*>()[1]->stageB);
    }

    TEST_F(DataDocumentTest, LevelStagesKeepTheirCoinsAsWholeNumbers)
    {
        LevelDefinition* level = NewLevelDefinition(GameData::NewText("timed"));
        ASSERT_EQ(3u, level->stages->Length());
        // 2 to the power 40 is 1099511627776, far above the int32_t limit of 2147483647; cut to 32
        // bits it would become 0. The cast comes before the shift because shifting a plain int by
        // 40 is undefined.
        level->stages->Elements<LevelStage*>()[1]->stageB = int64_t(1) << 40;
        BalanceTables* tables = NewBalanceTables();
        GameData::ListAdd(tables->levelDefs, level);
        BalanceTables* back = ve::JsonUtility_FromJson<BalanceTables>(ve::JsonUtility_ToJson(tables, false));
        auto* read = static_cast<LevelDefinition*>(GameData::ListItem(back->levelDefs, 0));
        EXPECT_EQ(int64_t(1) << 40, read->stages->Elements<LevelStage*>()[1]->stageB);
    }

    TEST(DataStampTest, FormAndReading)
    {
        const GameData::Stamp stamp{2026, 2, 28, 23, 59, 7};
        // Single digits are padded with a zero: month 2 becomes 02 and second 7 becomes 07.
        EXPECT_EQ("2026-02-28 23:59:07", GameData::FormatStamp(stamp));
        struct Case
        {
            const char* text;
            bool readable;
        };
        // Blanks around the stamp are accepted, but a T separator, missing seconds or trailing
        // text are not. The date must exist in the calendar: 29 February is readable in 2024, a
        // leap year, and refused in 2026. Hour 24 is refused as well.
        const Case cases[] = {{"2026-02-28 23:59:07", true},  {"  2026-02-28 23:59:07\t", true}, {"", false},
                              {"28/02/2026 23:59:07", false}, {"2026-02-28T23:59:07", false},   {"2026-02-30 10:00:00", false},
                              {"2026-13-01 10:00:00", false}, {"2024-02-29 10:00:00", true},    {"2026-02-29 10:00:00", false},
                              {"2026-02-28 24:00:00", false}, {"2026-02-28 23:59", false},      {"2026-02-28 23:59:07 x", false}};
        for (const Case& c : cases)
            EXPECT_EQ(c.readable, GameData::ParseStamp(c.text).has_value()) << c.text;
        EXPECT_EQ(stamp, *GameData::ParseStamp(" 2026-02-28 23:59:07 "));
    }

    TEST(DataStampTest, ReadsBackUnderAnotherLocale)
    {
        // Written under one locale, read under another: the form owes nothing to either.
        const char* previous = std::setlocale(LC_ALL, nullptr);
        // Copied at once, because a later setlocale call may overwrite the text behind the
        // returned pointer.
        const std::string saved = previous != nullptr ? previous : "C";
        const char* locales[] = {"de_DE.UTF-8", "ar_EG.UTF-8", "C.UTF-8", "C"};
        // Read once before the loop, so the passes compare the same moment even if the clock moves
        // on.
        const GameData::Stamp now = GameData::LocalStampNow();
        std::string written;
        for (const char* locale : locales)
        {
            // Where a locale is not installed, setlocale returns null and changes nothing, so that
            // pass runs under the locale already set.
            std::setlocale(LC_ALL, locale);
            // The first pass writes the text; the later ones must format to the same text and read
            // it back.
            if (written.empty())
                written = GameData::FormatStamp(now);
            EXPECT_EQ(written, GameData::FormatStamp(now)) << locale;
            ASSERT_TRUE(GameData::ParseStamp(written).has_value()) << locale;
            EXPECT_EQ(now, *GameData::ParseStamp(written)) << locale;
        }
        // The locale belongs to the whole process, so it is put back for the tests that run
        // afterwards.
        std::setlocale(LC_ALL, saved.c_str());
    }
}
