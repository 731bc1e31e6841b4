// The data store on real files and preferences: which stored copy becomes current, what a save
// writes and where, what happens to a copy that cannot be read, the device id, and the timers of
// the frame update.
#include <algorithm>
#include <clocale>
#include <filesystem>
#include <string>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataCloudSync.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Tests/GameDataTestSupport.h"
#include "ManagedApi/CoreModule/JsonUtility.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/Files/DataDamage.h"

namespace
{
    namespace ve = VeltoEngine;

    // A stored copy's text: a save with the coins as its mark and the stamp as given.
    std::string StoreCopyText(int32_t coins, const char* stamp)
    {
        SaveData* save = NewSaveData();
        save->coins = coins;
        save->saveDate = GameData::NewText(stamp);
        return GameData::TextOf(ve::JsonUtility_ToJson(save, false));
    }

    SaveData* StoreParseText(const std::string& text) { return ve::JsonUtility_FromJson<SaveData>(GameData::NewText(text)); }

    int StoreLinesWith(const GameLogCapture& log, const std::string& part)
    {
        int count = 0;
        for (const std::string& line : log.messages)
            count += line.find(part) != std::string::npos;
        return count;
    }

    class DataStoreTest : public GameDataTest
    {
    protected:
        std::string FilePath() const { return persistentFolder + "/" + GameNames::kProgressKey; }
    };

    TEST_F(DataStoreTest, ChoiceBetweenTheStoredCopies)
    {
        struct Case
        {
            const char* name;
            const char* fileStamp;  // null: no file copy
            const char* prefsStamp; // null: no preferences copy
            int32_t coins;          // 11 the file copy, 22 the preferences copy, 1300 a new save
        };
        const Case cases[] = {
            {"file a second later", "2026-12-21 09:00:01", "2026-12-21 09:00:00", 11},
            {"file a second earlier", "2026-12-21 09:00:00", "2026-12-21 09:00:01", 22},
            {"same second", "2026-12-21 09:00:00", "2026-12-21 09:00:00", 22},
            {"empty file stamp", "", "2026-12-21 09:00:00", 22},
            {"empty preferences stamp", "2026-12-21 09:00:00", "", 11},
            {"file stamp in another form", "21/12/2026 09:00:05", "2026-12-21 09:00:00", 22},
            {"only a file copy", "2026-12-21 09:00:00", nullptr, 11},
            {"only a preferences copy", nullptr, "2026-12-21 09:00:00", 22},
            {"both undated", "", "", 1300},
            {"both absent", nullptr, nullptr, 1300},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::filesystem::remove_all(persistentFolder);
            std::filesystem::create_directories(persistentFolder);
            PlayerPrefsClose();
            ASSERT_TRUE(PlayerPrefsOpen(persistentFolder.c_str(), "velto-data-test"));
            DataStore::InstanceSlot() = nullptr;
            if (c.fileStamp != nullptr)
                WriteFile(FilePath(), StoreCopyText(11, c.fileStamp));
            if (c.prefsStamp != nullptr)
                SetPrefsText(StoreCopyText(22, c.prefsStamp));
            DataStore* store = AddStore();
            ASSERT_NE(nullptr, store->save);
            EXPECT_EQ(c.coins, store->save->coins);
            EXPECT_TRUE(store->loaded);
            if (c.coins == 1300)
            {
                // A new save is stored at once, dated.
                SaveData* stored = StoreParseText(PrefsText());
                ASSERT_NE(nullptr, stored);
                EXPECT_EQ(1300, stored->coins);
                EXPECT_TRUE(GameData::ParseStamp(GameData::TextOf(stored->saveDate)).has_value());
            }
        }
    }

    // A stored save with fewer per-level records than the game counts into (none, one, or an empty
    // place) gets the missing ones at load, keeping those it has, so every level's statistics count.
    TEST_F(DataStoreTest, ShortLevelStatisticsAreFilledInAtLoad)
    {
        struct Case
        {
            const char* name;
            int32_t length;  // the stored array's length
            int32_t empty;   // the index of an empty place, or -1
        };
        const Case cases[] = {{"none", 0, -1}, {"one", 1, -1}, {"an empty place", 3, 1}, {"complete", 3, -1}, {"longer", 4, -1}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            DataStore::InstanceSlot() = nullptr;
            DataStore* store = AddStore();
            SaveData* copy = NewSaveData();
            copy->saveDate = GameData::NewText("2026-12-21 09:00:00");
            copy->levelStats = managed::ArrayNew(managed::ClassOf<StatsRecord>(), size_t(c.length));
            for (int32_t i = 0; i < c.length; ++i)
            {
                StatsRecord* record = i == c.empty ? nullptr : NewStatsRecord();
                if (record != nullptr)
                    record->gamesPlayed = 10 + i;
                copy->levelStats->Elements<StatsRecord*>()[i] = record;
            }
            DataStore_ChooseSave(store, nullptr, copy);
            ASSERT_EQ(copy, store->save);
            ASSERT_NE(nullptr, store->save->levelStats);
            const int32_t expected = std::max(c.length, GameData::kLevelStatsCount);
            ASSERT_EQ(size_t(expected), store->save->levelStats->Length());
            for (int32_t i = 0; i < expected; ++i)
            {
                StatsRecord* level = DataStore_GetLevelStats(i);
                ASSERT_NE(nullptr, level) << i;
                EXPECT_EQ(i < c.length && i != c.empty ? 10 + i : 0, level->gamesPlayed) << i;
            }
        }
        // Through the stored document: a save written without its per-level records.
        DataStore::InstanceSlot() = nullptr;
        SetPrefsText("{\"coins\":9,\"saveDate\":\"2026-12-21 09:00:00\"}");
        DataStore* store = AddStore();
        EXPECT_EQ(9, store->save->coins);
        DataStore_AddPlayedGame();
        StatsRecord* first = DataStore_GetLevelStats(0);
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(1, first->gamesPlayed);
        EXPECT_NE(nullptr, DataStore_GetLevelStats(GameData::kLevelStatsCount - 1));
    }

    TEST_F(DataStoreTest, ShippedFileCopyIsReadWhenThePersistentOneIsMissing)
    {
        WriteFile(contentFolder + "/" + GameNames::kProgressKey, StoreCopyText(33, "2026-12-21 09:00:00"));
        DataStore* store = AddStore();
        EXPECT_EQ(33, store->save->coins);
    }

    TEST_F(DataStoreTest, SaveUnderOneLocaleReadsBackDatedUnderAnother)
    {
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        DataStore* store = AddStore();
        store->save->coins = 1307;
        DataStore_Save();
        std::setlocale(LC_ALL, "en_US.UTF-8");
        // A file copy dated long ago loses to the preferences copy only when the latter is dated.
        WriteFile(FilePath(), StoreCopyText(11, "2000-01-01 00:00:00"));
        DataStore::InstanceSlot() = nullptr;
        DataStore* next = AddStore();
        EXPECT_EQ(1307, next->save->coins);
        std::setlocale(LC_ALL, previous.c_str());
    }

    TEST_F(DataStoreTest, UnreadableOrUndatedCopiesAreKeptAsideBeforeAnythingOverwritesThem)
    {
        GameLogCapture log;
        const std::string damaged = "{\"coins\":";
        SetPrefsText(damaged);
        // A copy kept aside earlier keeps its name; the new one is numbered.
        SetPrefsText("earlier", (std::string(GameNames::kProgressKey) + ".damaged").c_str());
        const std::string undated = StoreCopyText(44, "");
        WriteFile(FilePath(), undated);
        DataStore* store = AddStore();
        EXPECT_EQ(1300, store->save->coins);
        EXPECT_EQ(damaged, PrefsText((std::string(GameNames::kProgressKey) + ".damaged.1").c_str()));
        EXPECT_EQ("earlier", PrefsText((std::string(GameNames::kProgressKey) + ".damaged").c_str()));
        EXPECT_FALSE(FileThere(FilePath()));
        EXPECT_EQ(undated, ReadFile(FilePath() + ".damaged"));
        EXPECT_EQ(2, StoreLinesWith(log, "kept aside"));
        // The new save took the preferences key.
        SaveData* stored = StoreParseText(PrefsText());
        ASSERT_NE(nullptr, stored);
        EXPECT_EQ(1300, stored->coins);
    }

    TEST_F(DataStoreTest, ResetSaveStoresANewDatedSave)
    {
        SetPrefsText(StoreCopyText(5, "2026-12-21 09:00:00"));
        DataStore* store = AddStore();
        EXPECT_EQ(5, store->save->coins);
        DataStore_ResetSave();
        SaveData* stored = StoreParseText(PrefsText());
        ASSERT_NE(nullptr, stored);
        EXPECT_EQ(1300, stored->coins);
        EXPECT_TRUE(GameData::ParseStamp(GameData::TextOf(stored->saveDate)).has_value());
        ASSERT_NE(nullptr, stored->levelStats);
        EXPECT_EQ(3u, stored->levelStats->Length());
        // Without a file mode nothing is written to a file, in either folder.
        EXPECT_FALSE(FileThere(FilePath()));
        EXPECT_FALSE(FileThere(contentFolder + "/" + GameNames::kProgressKey));
    }

    TEST_F(DataStoreTest, FileModeWritesOnlyThePersistentFolder)
    {
        DataStore* store = AddStore();
        const std::string prefsBefore = PrefsText();
        store->fileMode = true;
        store->save->coins = 77;
        DataStore_Save();
        SaveData* stored = StoreParseText(ReadFile(FilePath()));
        ASSERT_NE(nullptr, stored);
        EXPECT_EQ(77, stored->coins);
        EXPECT_FALSE(FileThere(FilePath() + ".new"));
        EXPECT_FALSE(FileThere(contentFolder + "/" + GameNames::kProgressKey));
        EXPECT_EQ(prefsBefore, PrefsText());
    }

    TEST_F(DataStoreTest, FailedWriteIsLoggedAndLeavesMemory)
    {
        DataStore* store = AddStore();
        store->fileMode = true;
        store->save->coins = 88;
        // The new file cannot be made: a folder stands in its place.
        std::filesystem::create_directories(FilePath() + ".new");
        GameLogCapture log;
        DataStore_Save();
        EXPECT_EQ(1, StoreLinesWith(log, "DataStore: the save failed: "));
        EXPECT_EQ(88, store->save->coins);
        EXPECT_FALSE(FileThere(FilePath()));
    }

    TEST_F(DataStoreTest, SaveWithoutAStoreIsLoggedNotThrown)
    {
        GameLogCapture log;
        DataStore_Save();
        EXPECT_EQ(1, StoreLinesWith(log, "DataStore: the save failed: "));
    }

    TEST_F(DataStoreTest, DeviceIdentity)
    {
        struct Case
        {
            const char* name;
            const char* stored;
            int32_t keep;
            const char* platform;  // null: the platform answers nothing
            const char* expected;
        };
        const Case cases[] = {
            {"taken from the platform", "", 0, "device-2", "device-2"},
            {"replaced without keep", "old", 0, "device-2", "device-2"},
            {"kept with keep", "old", 1, "device-2", "old"},
            {"keep with nothing stored", "", 1, "device-2", "device-2"},
            {"no-identifier text", "old", 0, GameData::kNoDeviceIdentifier, "old"},
            {"no identifier at all", "old", 0, nullptr, "old"},
        };
        DataStore* store = AddStore();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            store->save->deviceId = GameData::NewText(c.stored);
            store->save->keepDeviceId = c.keep;
            DataEngine().deviceIdentifierNull = c.platform == nullptr;
            DataEngine().deviceIdentifier = c.platform != nullptr ? c.platform : "";
            DataStore_EnsureDeviceId();
            EXPECT_EQ(c.expected, GameData::TextOf(store->save->deviceId));
        }
    }

    TEST_F(DataStoreTest, MissingDefinitionsWriteIsGuardedAndTheProgressStillLoads)
    {
        // The content folder is read-only on a device.
        std::filesystem::permissions(contentFolder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        SetPrefsText(StoreCopyText(21, "2026-12-21 09:00:00"));
        GameLogCapture log;
        DataStore* store = AddStore();
        std::filesystem::permissions(contentFolder, std::filesystem::perms::owner_all);
        ASSERT_NE(nullptr, store->definitions);
        EXPECT_EQ(1, store->definitions->dataVersion);
        EXPECT_EQ(21, store->save->coins);
        if (!FileThere(contentFolder + "/" + GameNames::kDefinitionsFile))  // root may write anyway
            EXPECT_EQ(1, StoreLinesWith(log, "could not be written"));
    }

    TEST_F(DataStoreTest, DefinitionsAreReadFromTheContentFolder)
    {
        BalanceTables* tables = NewBalanceTables();
        tables->dataVersion = 2;
        GameData::ListAdd(tables->levelDefs, NewLevelDefinition(GameData::NewText(GameNames::kTimedLevel)));
        WriteFile(contentFolder + "/" + GameNames::kDefinitionsFile, GameData::TextOf(ve::JsonUtility_ToJson(tables, false)));
        DataStore* store = AddStore();
        EXPECT_EQ(2, store->definitions->dataVersion);
        // Damaged text keeps the game the store holds, and is no damage of the start's data.
        WriteFile(contentFolder + "/" + GameNames::kDefinitionsFile, "{oops");
        DataStore_LoadDefinitions(store);
        EXPECT_EQ(2, store->definitions->dataVersion);
        EXPECT_FALSE(DamagedDataFileNoted());
    }

    // Shipped definitions that do not read when the store holds none, or only the empty tables it
    // starts with, leave nothing to keep: a game without levels, characters or prices. The file is
    // noted as damaged data, which ends the player's start with the damage line.
    TEST_F(DataStoreTest, DamagedDefinitionsAtTheStartAreDamagedData)
    {
        const std::string whole = GameData::TextOf(ve::JsonUtility_ToJson(NewBalanceTables(), false));
        for (const std::string& text : {std::string("{oops"), std::string(), whole.substr(0, whole.size() / 2)})
        {
            SCOPED_TRACE("definitions: \"" + text + "\"");
            ClearDamagedDataFile();
            DataStore::InstanceSlot() = nullptr;
            const std::string path = contentFolder + "/" + GameNames::kDefinitionsFile;
            WriteFile(path, text);
            DataStore* store = AddStore();
            ASSERT_NE(nullptr, store->definitions);
            const DamagedDataFile damage = GetDamagedDataFile();
            EXPECT_EQ(path, damage.path);
            EXPECT_EQ("the game's definitions do not read", damage.problem);
        }
        ClearDamagedDataFile();
    }

    TEST_F(DataStoreTest, AutosaveRunsOnScaledTime)
    {
        LogTool::enabled = true;
        DataStore* store = AddStore();
        store->definitions->cloudUploadInterval = 1000;
        store->definitions->definitionsCheckInterval = 1000;
        GameLogCapture log;
        GameClock().engineTimeScale = 0.0f;
        for (int i = 0; i < 40; ++i)
            Advance(1.0f);
        EXPECT_EQ(0, StoreLinesWith(log, "DataStore: saving"));
        GameClock().engineTimeScale = 1.0f;
        for (int i = 0; i < 30; ++i)
            Advance(1.0f);
        EXPECT_EQ(0, StoreLinesWith(log, "DataStore: saving"));
        Advance(1.0f);
        EXPECT_EQ(1, StoreLinesWith(log, "DataStore: saving"));
        for (int i = 0; i < 30; ++i)
            Advance(1.0f);
        EXPECT_EQ(2, StoreLinesWith(log, "DataStore: saving"));
    }

    TEST_F(DataStoreTest, UploadsComeWithAutosavesAndChecksWithTheirInterval)
    {
        LogTool::enabled = true;
        int uploads = 0;
        static int* s_Uploads = nullptr;
        s_Uploads = &uploads;
        GamePlatformServices platform;
        platform.cloudWrite = [](const std::string&, const std::string&, const std::string&, GamePlatform::TaskDone) { ++*s_Uploads; };
        InstallGamePlatformServices(platform);
        DataStore* store = AddStore();
        AddGame<DataCloudSync>("DataCloudSync");
        store->definitions->cloudUploadInterval = 40;
        store->definitions->definitionsCheckInterval = 45;
        GameLogCapture log;
        for (int i = 0; i < 130; ++i)
            Advance(1.0f);
        // Autosaves at 31, 61, 91 and 121 s; the first past 40 s of game time uploads (61), the next
        // one 40 s after that (121).
        EXPECT_EQ(4, StoreLinesWith(log, "DataStore: saving"));
        EXPECT_EQ(2, uploads);
        EXPECT_EQ(2, StoreLinesWith(log, "DataStore: the periodic cloud upload is due"));
        // Checks in the first frames past 45 s and 91 s; each runs the cloud save's check.
        EXPECT_EQ(2, StoreLinesWith(log, "DataStore: the periodic definitions check is due"));
        EXPECT_EQ(2, StoreLinesWith(log, "DataCloudSync: the version request failed: "));
        s_Uploads = nullptr;
    }

    TEST_F(DataStoreTest, KeyOExportsTheDefinitions)
    {
        DataStore* store = AddStore();
        store->definitions->dataVersion = 6;
        // A later scene's copy, removed at the end of the frame, neither exports nor saves.
        AddStore();
        DataEngine().keyODown = true;
        Advance(0.1f);
        BalanceTables* exported = ve::JsonUtility_FromJson<BalanceTables>(GameData::NewText(ReadFile(persistentFolder + "/" + GameNames::kDefinitionsFile)));
        ASSERT_NE(nullptr, exported);
        EXPECT_EQ(6, exported->dataVersion);
    }
}
