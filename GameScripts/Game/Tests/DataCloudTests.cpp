// The cloud save's start-up wait with a cloud double that completes on a worker thread, cancels,
// faults or never answers; the version check; the path of a copy; the player's local database;
// the launcher's choice of the first scene; and the analytics facade.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/DataCloudSync.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/Launcher.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "GameScripts/Game/Tests/GameDataTestSupport.h"
#include "ManagedApi/CoreModule/JsonUtility.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using GamePlatform::TaskDone;
    using GamePlatform::TaskResult;
    using GamePlatform::TaskStatus;

    // How the double answers each kind of call.
    enum class CloudAnswer
    {
        Done,
        Canceled,
        Faulted,
        Never,
    };
    struct CloudDouble
    {
        CloudAnswer signIn = CloudAnswer::Done;
        CloudAnswer write = CloudAnswer::Done;
        CloudAnswer read = CloudAnswer::Done;
        int64_t entryDate = 1766309405;  // what a read-back reports
        std::vector<std::string> writes;  // child paths
        std::vector<std::string> documents;
        std::map<std::string, std::string> entries;  // what the database holds, by child path
        std::vector<TaskDone> unanswered;  // kept so a call that never answers does not end
    };
    CloudDouble g_Cloud;

    // Completes on a worker thread, which has finished by the time the call returns. A read that is
    // answered finds the entry, or faults as missing.
    void CloudAnswerOnWorker(CloudAnswer answer, TaskDone done, const std::string* entry = nullptr, bool read = false)
    {
        if (answer == CloudAnswer::Never)
        {
            g_Cloud.unanswered.push_back(std::move(done));
            return;
        }
        TaskResult result;
        result.status = answer == CloudAnswer::Done ? TaskStatus::Done : answer == CloudAnswer::Canceled ? TaskStatus::Canceled : TaskStatus::Faulted;
        result.error = answer == CloudAnswer::Faulted ? "the double faulted" : "";
        if (read && answer == CloudAnswer::Done)
        {
            if (entry != nullptr)
            {
                result.value = *entry;
                result.unixSeconds = g_Cloud.entryDate;
            }
            else
            {
                result.status = TaskStatus::Faulted;
                result.error = "no entry";
                result.missing = true;
            }
        }
        std::thread worker([result, done] { done(result); });
        worker.join();
    }
    void CloudDoubleSignIn(TaskDone done) { CloudAnswerOnWorker(g_Cloud.signIn, std::move(done)); }
    void CloudDoubleWrite(const std::string&, const std::string& child, const std::string& bytes, TaskDone done)
    {
        g_Cloud.writes.push_back(child);
        g_Cloud.documents.push_back(bytes);
        if (g_Cloud.write == CloudAnswer::Done)
            g_Cloud.entries[child] = bytes;
        CloudAnswerOnWorker(g_Cloud.write, std::move(done));
    }
    void CloudDoubleRead(const std::string&, const std::string& child, TaskDone done)
    {
        const auto found = g_Cloud.entries.find(child);
        CloudAnswerOnWorker(g_Cloud.read, std::move(done), found != g_Cloud.entries.end() ? &found->second : nullptr, true);
    }

    // The device copy's child path for the test's device identifier.
    const std::string kDevicePath = "progress/device-1/save";

    // A stored copy's text: a save with the coins as its mark and the stamp as given.
    std::string CloudCopyText(int32_t coins, const char* stamp)
    {
        SaveData* save = NewSaveData();
        save->coins = coins;
        save->saveDate = GameData::NewText(stamp);
        return GameData::TextOf(ve::JsonUtility_ToJson(save, false));
    }

    // A new start finds no data store, cloud sync or launcher of an earlier one.
    void ForgetGameSingletons()
    {
        DataStore::InstanceSlot() = nullptr;
        DataCloudSync::InstanceSlot() = nullptr;
        Launcher::InstanceSlot() = nullptr;
    }

    int CloudLinesWith(const GameLogCapture& log, const std::string& part)
    {
        int count = 0;
        for (const std::string& line : log.messages)
            count += line.find(part) != std::string::npos;
        return count;
    }

    class DataCloudTest : public GameDataTest
    {
    protected:
        void SetUp() override
        {
            GameDataTest::SetUp();
            g_Cloud = CloudDouble{};
            GamePlatformServices platform;
            platform.cloudSignIn = &CloudDoubleSignIn;
            platform.cloudWrite = &CloudDoubleWrite;
            platform.cloudReadEntry = &CloudDoubleRead;
            InstallGamePlatformServices(platform);
            LogTool::enabled = true;
        }
        void TearDown() override
        {
            g_Cloud = CloudDouble{};
            GameDataTest::TearDown();
        }
        // The launch scene's managers: the store, the cloud save and the launcher.
        DataCloudSync* AddLaunchScene()
        {
            store = AddStore();
            DataCloudSync* cloud = AddGame<DataCloudSync>("DataCloudSync");
            AddGame<Launcher>("Launcher");
            return cloud;
        }
        // Frames of 0.5 s until the first scene load, at most limit seconds; the seconds it took.
        float SecondsToFirstScene(float limit)
        {
            float seconds = 0.0f;
            while (DataEngine().sceneLoads.empty() && seconds < limit)
            {
                Advance(0.5f);
                seconds += 0.5f;
            }
            return seconds;
        }
        void InvokeOn(DataCloudSync* cloud, const char* method, const char* text)
        {
            managed::Method* found = managed::ClassGetMethodFromName(managed::ObjectGetClass(cloud), method, 1);
            ASSERT_NE(nullptr, found) << method;
            void* args[] = {managed::StringNew(text)};
            managed::Object* exception = nullptr;
            managed::RuntimeInvoke(found, cloud, args, &exception);
            ASSERT_EQ(nullptr, exception);
        }
        DataStore* store = nullptr;
    };

    TEST_F(DataCloudTest, StartUpWaitEndsAsTheCloudAnswers)
    {
        struct Case
        {
            const char* name;
            CloudAnswer signIn, write, read;
            float lowest, highest;  // seconds until the first scene loads
            bool newSave = false;   // no stored copy: the new save asks for the cloud copy first
        };
        const Case cases[] = {
            // Every answer arrives within the first frame: the first scene loads in it.
            {"all done", CloudAnswer::Done, CloudAnswer::Done, CloudAnswer::Done, 0.5f, 0.5f},
            {"sign-in canceled", CloudAnswer::Canceled, CloudAnswer::Never, CloudAnswer::Never, 0.5f, 0.5f},
            {"sign-in faulted", CloudAnswer::Faulted, CloudAnswer::Never, CloudAnswer::Never, 0.5f, 0.5f},
            {"read-back faulted", CloudAnswer::Done, CloudAnswer::Done, CloudAnswer::Faulted, 0.5f, 0.5f},
            {"new save, no cloud copy", CloudAnswer::Done, CloudAnswer::Done, CloudAnswer::Done, 0.5f, 0.5f, true},
            // The cloud copy cannot be fetched: nothing is written over it and the wait ends.
            {"new save, fetch faulted", CloudAnswer::Done, CloudAnswer::Done, CloudAnswer::Faulted, 0.5f, 0.5f, true},
            // A write that fails, or an answer that never comes, leaves the wait to its 5 s.
            {"write faulted", CloudAnswer::Done, CloudAnswer::Faulted, CloudAnswer::Done, 5.0f, 5.5f},
            {"write canceled", CloudAnswer::Done, CloudAnswer::Canceled, CloudAnswer::Done, 5.0f, 5.5f},
            {"no answer", CloudAnswer::Never, CloudAnswer::Never, CloudAnswer::Never, 5.0f, 5.5f},
            {"new save, fetch unanswered", CloudAnswer::Done, CloudAnswer::Done, CloudAnswer::Never, 5.0f, 5.5f, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ForgetGameSingletons();
            DataEngine().sceneLoads.clear();
            g_Cloud = CloudDouble{};
            g_Cloud.signIn = c.signIn;
            g_Cloud.write = c.write;
            g_Cloud.read = c.read;
            ve::PlayerPrefs_DeleteAll();
            if (!c.newSave)
                SetPrefsText(CloudCopyText(5, "2026-12-21 09:00:00"));
            DataCloudSync* cloud = AddLaunchScene();
            const float seconds = SecondsToFirstScene(10.0f);
            EXPECT_GE(seconds, c.lowest);
            EXPECT_LE(seconds, c.highest);
            ASSERT_EQ(1u, DataEngine().sceneLoads.size());
            EXPECT_EQ(GameNames::kTutorialScene, DataEngine().sceneLoads[0]);
            EXPECT_FALSE(cloud->waiting);
            // Once per wait: later frames load nothing more.
            for (int i = 0; i < 4; ++i)
                Advance(0.5f);
            EXPECT_EQ(1u, DataEngine().sceneLoads.size());
            // Only an answer that the cloud holds no copy lets the new save be written.
            if (c.newSave)
                EXPECT_EQ(c.read == CloudAnswer::Done ? 1u : 0u, g_Cloud.writes.size());
            ve::Object_Destroy(ve::Component_get_gameObject(cloud));
            Advance(0.1f);
        }
        EXPECT_EQ(0, DataEngine().offMainThreadCalls);
    }

    // A stored copy that cannot be used (damaged, or absent) gives a new save; the device copy in the
    // cloud then replaces it, is stored locally and goes back up, and the damaged copy stays aside. A
    // cloud copy that cannot be used keeps the new save, which is then written.
    TEST_F(DataCloudTest, ANewSaveTakesTheCloudCopyInsteadOfReplacingIt)
    {
        struct Case
        {
            const char* name;
            const char* local;      // the preferences copy's text (null: none)
            const char* cloudCopy;  // the device copy's text in the cloud (null: none)
            int32_t coins;          // of the current, stored and uploaded save
        };
        const std::string good = CloudCopyText(4242, "2026-12-20 10:00:00");
        const std::string undated = CloudCopyText(4343, "");
        const Case cases[] = {
            {"damaged local copy", "{\"coins\":", good.c_str(), 4242},
            {"no local copy", nullptr, good.c_str(), 4242},
            {"damaged local copy, undated cloud copy", "{\"coins\":", undated.c_str(), 1300},
            {"damaged local copy, damaged cloud copy", "{\"coins\":", "{oops", 1300},
            {"damaged local copy, no cloud copy", "{\"coins\":", nullptr, 1300},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ForgetGameSingletons();
            DataEngine().sceneLoads.clear();
            ve::PlayerPrefs_DeleteAll();
            g_Cloud = CloudDouble{};
            if (c.cloudCopy != nullptr)
                g_Cloud.entries[kDevicePath] = c.cloudCopy;
            if (c.local != nullptr)
                SetPrefsText(c.local);
            DataCloudSync* cloud = AddLaunchScene();
            EXPECT_EQ(1300, store->save->coins);
            Advance(0.5f);
            EXPECT_EQ(c.coins, store->save->coins);
            SaveData* stored = ve::JsonUtility_FromJson<SaveData>(GameData::NewText(PrefsText()));
            ASSERT_NE(nullptr, stored);
            EXPECT_EQ(c.coins, stored->coins);
            EXPECT_TRUE(GameData::ParseStamp(GameData::TextOf(stored->saveDate)).has_value());
            ASSERT_EQ(1u, g_Cloud.writes.size());
            EXPECT_EQ(kDevicePath, g_Cloud.writes[0]);
            SaveData* uploaded = ve::JsonUtility_FromJson<SaveData>(GameData::NewText(g_Cloud.documents[0]));
            ASSERT_NE(nullptr, uploaded);
            EXPECT_EQ(c.coins, uploaded->coins);
            if (c.local != nullptr)
                EXPECT_EQ(c.local, PrefsText((std::string(GameNames::kProgressKey) + ".damaged").c_str()));
            EXPECT_EQ(1u, DataEngine().sceneLoads.size());
            // Later uploads write the save as it is, without asking again.
            DataCloudSync_Upload(cloud);
            Advance(0.1f);
            EXPECT_EQ(2u, g_Cloud.writes.size());
            ve::Object_Destroy(ve::Component_get_gameObject(cloud));
            Advance(0.1f);
        }
        EXPECT_EQ(0, DataEngine().offMainThreadCalls);
    }

    // A fetch that fails leaves the cloud copy alone; the next upload asks again and takes it. A save
    // read from storage is never replaced: it is written as it is.
    TEST_F(DataCloudTest, AFailedFetchWritesNothingAndTheNextUploadAsksAgain)
    {
        g_Cloud.entries[kDevicePath] = CloudCopyText(4242, "2026-12-20 10:00:00");
        g_Cloud.read = CloudAnswer::Faulted;
        DataCloudSync* cloud = AddLaunchScene();
        Advance(0.5f);
        EXPECT_EQ(1300, store->save->coins);
        EXPECT_TRUE(g_Cloud.writes.empty());
        EXPECT_EQ(1u, DataEngine().sceneLoads.size());
        g_Cloud.read = CloudAnswer::Done;
        DataCloudSync_Upload(cloud);
        Advance(0.1f);
        EXPECT_EQ(4242, store->save->coins);
        ASSERT_EQ(1u, g_Cloud.writes.size());

        // The next start reads the stored copy, and its upload does not ask for the cloud copy.
        store->save->coins = 4250;
        DataStore_Save();
        ve::Object_Destroy(ve::Component_get_gameObject(cloud));
        Advance(0.1f);
        ForgetGameSingletons();
        g_Cloud.entries[kDevicePath] = CloudCopyText(9999, "2030-01-01 00:00:00");
        GameLogCapture log;
        AddLaunchScene();
        Advance(0.5f);
        EXPECT_EQ(4250, store->save->coins);
        ASSERT_EQ(2u, g_Cloud.writes.size());
        EXPECT_EQ(0, CloudLinesWith(log, "waits for the cloud copy"));
    }

    TEST_F(DataCloudTest, ReadBackDateLandsInTheSaveOnTheMainThread)
    {
        DataCloudSync* cloud = AddLaunchScene();
        store->save->socialUserId = GameData::NewText("");
        store->save->deviceId = GameData::NewText("../odd id");
        Advance(0.5f);
        // Only the device copy: there is no social user.
        ASSERT_EQ(1u, g_Cloud.writes.size());
        EXPECT_EQ("progress/%2E%2E%2Fodd%20id/save", g_Cloud.writes[0]);
        SaveData* written = ve::JsonUtility_FromJson<SaveData>(GameData::NewText(g_Cloud.documents[0]));
        ASSERT_NE(nullptr, written);
        EXPECT_EQ(store->save->coins, written->coins);
        const std::string expected = GameData::FormatStamp(GameData::LocalStampOf(g_Cloud.entryDate));
        EXPECT_EQ(expected, GameData::TextOf(store->save->cloudSavedAtDevice));
        EXPECT_TRUE(GameData::ParseStamp(expected).has_value());
        EXPECT_EQ("", GameData::TextOf(store->save->cloudSavedAtSocial));
        EXPECT_FALSE(cloud->waiting);
        EXPECT_EQ(0, DataEngine().offMainThreadCalls);
    }

    TEST_F(DataCloudTest, VersionTextDecidesTheDownload)
    {
        struct Case
        {
            const char* text;
            bool download;
            const char* logged;
        };
        const Case cases[] = {{"1", false, "the definitions are current"},
                              {" 0 ", false, "the definitions are current"},
                              {"2", true, "newer definitions are published"},
                              {"abc", false, "the version text is not a number"},
                              {"", false, "the version text is not a number"},
                              {"99999999999", false, "the version text is not a number"}};
        g_Cloud.signIn = CloudAnswer::Never;
        DataCloudSync* cloud = AddLaunchScene();
        ASSERT_EQ(1, store->definitions->dataVersion);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.text);
            GameLogCapture log;
            cloud->definitionsDone = false;
            InvokeOn(cloud, "OnVersionText", c.text);
            Advance(0.1f);
            EXPECT_EQ(1, CloudLinesWith(log, c.logged));
            // The shipped bundle has no definitions address: a download fails at once, and either
            // way the check is done.
            EXPECT_EQ(c.download ? 1 : 0, CloudLinesWith(log, "the definitions download failed"));
            EXPECT_TRUE(cloud->definitionsDone);
        }
    }

    TEST_F(DataCloudTest, DownloadedDefinitionsReplaceAndExport)
    {
        g_Cloud.signIn = CloudAnswer::Never;
        DataCloudSync* cloud = AddLaunchScene();
        BalanceTables* newer = NewBalanceTables();
        newer->dataVersion = 2;
        InvokeOn(cloud, "OnDefinitionsText", GameData::TextOf(ve::JsonUtility_ToJson(newer, false)).c_str());
        EXPECT_EQ(2, store->definitions->dataVersion);
        EXPECT_TRUE(cloud->definitionsDone);
        BalanceTables* exported =
            ve::JsonUtility_FromJson<BalanceTables>(GameData::NewText(ReadFile(persistentFolder + "/" + GameNames::kDefinitionsFile)));
        ASSERT_NE(nullptr, exported);
        EXPECT_EQ(2, exported->dataVersion);
        // Text that is not a definitions document changes nothing.
        GameLogCapture log;
        InvokeOn(cloud, "OnDefinitionsText", "<html>");
        EXPECT_EQ(2, store->definitions->dataVersion);
    }

    TEST(DataCloudPathTest, IdentityIsOnePathElement)
    {
        const std::pair<const char*, const char*> cases[] = {
            {"ABC-def_09", "ABC-def_09"}, {"../..", "%2E%2E%2F%2E%2E"}, {"a/b", "a%2Fb"}, {"", ""}, {"\xc3\xa9", "%C3%A9"}, {"%", "%25"}};
        for (const auto& [identity, escaped] : cases)
            EXPECT_EQ(escaped, GameData::EscapePathElement(identity)) << identity;
        EXPECT_EQ("progress/a%2Fb/save", GameData::CloudChildPath("a/b"));
    }

    TEST_F(DataCloudTest, LocalDatabaseWritesNewThenRenamedAndDatesByTheWrite)
    {
        const std::string root = persistentFolder + "/" + GamePlatform::kLocalCloudFolder;
        GamePlatform::SetLocalCloudRoot(root);
        GamePlatformServices local;
        GamePlatform::FillLocalCloudDatabase(local);
        struct Outcome
        {
            std::mutex lock;
            std::vector<TaskResult> results;
            std::vector<std::thread::id> threads;
        };
        static Outcome s_Outcome;
        s_Outcome.results.clear();
        s_Outcome.threads.clear();
        auto record = [](const TaskResult& result) {
            std::lock_guard<std::mutex> lock(s_Outcome.lock);
            s_Outcome.results.push_back(result);
            s_Outcome.threads.push_back(std::this_thread::get_id());
        };
        local.cloudSignIn(record);
        local.cloudWrite("velto", "progress/dev/save", "{\"coins\":1}", record);
        local.cloudReadEntry("velto", "progress/dev/save", record);
        local.cloudReadEntry("velto", "progress/none/save", record);
        local.cloudWrite("velto", "progress/../../escape", "x", record);
        for (int i = 0; i < 500; ++i)
        {
            {
                std::lock_guard<std::mutex> lock(s_Outcome.lock);
                if (s_Outcome.results.size() == 5)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> lock(s_Outcome.lock);
        ASSERT_EQ(5u, s_Outcome.results.size());
        EXPECT_EQ(TaskStatus::Done, s_Outcome.results[0].status);
        EXPECT_EQ(TaskStatus::Done, s_Outcome.results[1].status);
        EXPECT_EQ("{\"coins\":1}", ReadFile(root + "/velto/progress/dev/save"));
        EXPECT_FALSE(FileThere(root + "/velto/progress/dev/save.new"));
        EXPECT_EQ(TaskStatus::Done, s_Outcome.results[2].status);
        struct stat info;
        ASSERT_EQ(0, ::stat((root + "/velto/progress/dev/save").c_str(), &info));
        EXPECT_EQ(int64_t(info.st_mtime), s_Outcome.results[2].unixSeconds);
        EXPECT_EQ("{\"coins\":1}", s_Outcome.results[2].value);
        EXPECT_EQ(TaskStatus::Faulted, s_Outcome.results[3].status);
        EXPECT_TRUE(s_Outcome.results[3].missing);
        EXPECT_EQ(TaskStatus::Faulted, s_Outcome.results[4].status);
        EXPECT_FALSE(FileThere(persistentFolder + "/escape"));
        for (const std::thread::id& thread : s_Outcome.threads)
            EXPECT_NE(std::this_thread::get_id(), thread);
        GamePlatform::SetLocalCloudRoot("");
    }

    TEST_F(DataCloudTest, LauncherChoosesTheFirstScene)
    {
        struct Case
        {
            int32_t preference;  // -1: absent
            const char* scene;
            int plainLines;
        };
        const Case cases[] = {{-1, GameNames::kTutorialScene, 1}, {1, GameNames::kMenuScene, 0}, {2, GameNames::kTutorialScene, 1},
                              {0, GameNames::kTutorialScene, 1}};
        auto* launcher = AddGame<Launcher>("Launcher");
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.preference);
            DataEngine().sceneLoads.clear();
            ve::PlayerPrefs_DeleteAll();
            if (c.preference >= 0)
                ve::PlayerPrefs_SetInt(managed::StringNew(GameNames::kTutorialDoneKey), c.preference);
            GameLogCapture log;
            Launcher_LoadFirstScene(launcher);
            ASSERT_EQ(1u, DataEngine().sceneLoads.size());
            EXPECT_EQ(c.scene, DataEngine().sceneLoads[0]);
            EXPECT_EQ(c.plainLines, CloudLinesWith(log, GameData::kLauncherTutorialText));
            Advance(0.1f);
        }
    }

    // The start's quality level: the software renderer's level only on a processor-drawn device and
    // only while the player has chosen none; the level in use is logged either way.
    TEST_F(DataCloudTest, LauncherStartsASoftwareRendererAtItsQualityLevelUnlessALevelWasChosen)
    {
        struct Case
        {
            const char* device;
            int32_t chosen;  // the preference's level, -1: absent
            int32_t level;   // the level in use after the start
            bool software;   // the line names the software renderer
        };
        const Case cases[] = {{"llvmpipe (LLVM 15.0.6, 256 bits)", -1, GameFlow::kSoftwareRendererQualityLevel, true},
                              {"Software Rasterizer", -1, GameFlow::kSoftwareRendererQualityLevel, true},
                              {"softpipe", -1, GameFlow::kSoftwareRendererQualityLevel, true},
                              {"llvmpipe (LLVM 15.0.6, 256 bits)", 2, 2, false},
                              {"llvmpipe (LLVM 15.0.6, 256 bits)", 0, 0, false},
                              {"Apple A12 GPU", -1, 2, false},
                              {"Mali-G72", -1, 2, false}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.chosen));
            ve::PlayerPrefs_DeleteAll();
            DataEngine().graphicsDeviceName = c.device;
            DataEngine().qualityLevel = c.chosen >= 0 ? c.chosen : 2;  // the bundle's level, or the preference's
            DataEngine().qualityLevelsSet.clear();
            if (c.chosen >= 0)
                ve::PlayerPrefs_SetInt(managed::StringNew(GameData::kGraphicsQualityKey), c.chosen);
            GameLogCapture log;
            EXPECT_EQ(c.level, Launcher_ChooseQualityLevel());
            EXPECT_EQ(c.level, DataEngine().qualityLevel);
            EXPECT_EQ(c.software ? std::vector<int32_t>{GameFlow::kSoftwareRendererQualityLevel} : std::vector<int32_t>{}, DataEngine().qualityLevelsSet);
            char line[96];
            std::snprintf(line, sizeof line, c.software ? GameData::kLauncherSoftwareQualityText : GameData::kLauncherQualityText, int(c.level));
            EXPECT_EQ(1, CloudLinesWith(log, line));
            if (c.software)
                EXPECT_EQ(c.level, ve::PlayerPrefs_GetInt(managed::StringNew(GameData::kGraphicsQualityKey), -1)) << "a later start keeps the level";
        }
    }

    TEST_F(DataCloudTest, LauncherWithoutACloudSaveStillLoadsTheFirstScene)
    {
        GameLogCapture log;
        AddGame<Launcher>("Launcher");
        Advance(0.1f);
        ASSERT_EQ(1u, DataEngine().sceneLoads.size());
        EXPECT_EQ(GameNames::kTutorialScene, DataEngine().sceneLoads[0]);
        EXPECT_EQ(1, CloudLinesWith(log, GameData::kLauncherNoCloudText));
    }

    // ---- Analytics ----
    struct AnalyticsRecord
    {
        std::vector<std::string> calls;
    };
    AnalyticsRecord g_Analytics;
    void AnalyticsDoubleStart(const std::string& key) { g_Analytics.calls.push_back("start " + key); }
    void AnalyticsDoubleUser(const std::string& id) { g_Analytics.calls.push_back("user " + id); }
    void AnalyticsDoubleEvent(const std::string& name) { g_Analytics.calls.push_back("event " + name); }
    void AnalyticsDoubleParameters(const std::string& name, const std::map<std::string, std::string>& parameters)
    {
        std::string call = "event " + name;
        for (const auto& [key, value] : parameters)
            call += " " + key + "=" + value;
        g_Analytics.calls.push_back(call);
    }

    TEST_F(DataCloudTest, SecondFacadeLeavesWithItsObject)
    {
        auto* first = AddGame<AnalyticsFacade>("AnalyticsFacade");
        auto* second = AddGame<AnalyticsFacade>("AnalyticsFacade");
        ve::GameObject* secondObject = ve::Component_get_gameObject(second);
        Advance(0.1f);
        EXPECT_EQ(first, AnalyticsFacade::GetInstance());
        EXPECT_FALSE(ve::Object_op_Implicit(secondObject));
        EXPECT_TRUE(ve::Object_op_Implicit(ve::Component_get_gameObject(first)));
        EXPECT_EQ(std::vector<int32_t>{50}, DataEngine().frameRates);
    }

    TEST_F(DataCloudTest, EventsReachTheLogAndTheService)
    {
        g_Analytics = AnalyticsRecord{};
        auto* facade = AddGame<AnalyticsFacade>("AnalyticsFacade");
        GameLogCapture log;
        // Before the service exists: the log only.
        AnalyticsFacade_LogSimpleEvent(facade, managed::StringNew("GameStart"));
        EXPECT_EQ(1, CloudLinesWith(log, "Analytics event: GameStart"));
        EXPECT_TRUE(g_Analytics.calls.empty());

        GamePlatformServices platform = GetGamePlatformServices();
        platform.analyticsStart = &AnalyticsDoubleStart;
        platform.analyticsSetUserId = &AnalyticsDoubleUser;
        platform.analyticsLogEvent = &AnalyticsDoubleEvent;
        platform.analyticsLogEventParameters = &AnalyticsDoubleParameters;
        InstallGamePlatformServices(platform);
        AnalyticsFacade_Start(facade);
        ASSERT_EQ(2u, g_Analytics.calls.size());
        EXPECT_EQ(std::string("start ") + GameData::kAnalyticsKey, g_Analytics.calls[0]);
        // The id is a kept random one, never the device's name.
        const std::string id = g_Analytics.calls[1].substr(5);
        EXPECT_EQ(32u, id.size());
        EXPECT_EQ(id, AnalyticsFacade_UserId());
        EXPECT_FALSE(CloudLinesWith(log, "device") > 0);

        AnalyticsFacade_LogEventValue(facade, managed::StringNew("ItemUsed"), managed::StringNew("seconds"), 2.5f);
        AnalyticsFacade_LogEvent(facade, managed::StringNew("Shop"), managed::StringNew("bought"), managed::StringNew("Runner"));
        ASSERT_EQ(4u, g_Analytics.calls.size());
        EXPECT_EQ("event ItemUsed seconds=2.5", g_Analytics.calls[2]);
        EXPECT_EQ("event Shop bought=Runner", g_Analytics.calls[3]);
        EXPECT_EQ(1, CloudLinesWith(log, "Analytics event: ItemUsed | seconds = 2.5"));
        const std::pair<float, const char*> texts[] = {{0.1f, "0.1"}, {3.0f, "3"}, {-1.25f, "-1.25"}};
        for (const auto& [value, text] : texts)
            EXPECT_EQ(text, AnalyticsFacade_FloatText(value));
    }
}
