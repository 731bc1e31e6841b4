// The project managers as the player loads them: read from a managers file through the persistent
// manager, each is checked before it wakes. Stored values out of range are corrected, one warning
// for each value.
#include <ftw.h>
#include <iterator>
#include <stdlib.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Misc/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
    // Callback for nftw, which stops its walk at the first non-zero result. Returning the result
    // of remove therefore ends the cleanup at the first entry that can't be deleted.
    int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    // Builds the real file and persistent layers over a temporary folder, so that a test writes a
    // managers file with Write and gets its objects back through Load.
    class ManagerLoadTest : public SettingsServicesFixture
    {
    protected:
        void SetUp() override
        {
            SettingsServicesFixture::SetUp();
            // This must be a writable array and not a pointer to a literal, because mkdtemp
            // replaces the six X characters in place with the name it chose.
            char pattern[] = "/tmp/velto-managers-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            m_Folder = pattern;
            // The layers are created from the file system up to the persistent manager, and
            // TearDown takes them down in the opposite order.
            CreateFileSystem();
            CreateAsyncReadManager();
            CreatePersistentManager();
            InstallPersistentLayer();
        }

        void TearDown() override
        {
            // Written and loaded objects alike are deleted while the persistent manager still
            // exists.
            for (Object* object : m_Objects)
                DeleteEngineObject(object);
            DestroyPersistentManager();
            DestroyAsyncReadManager();
            DestroyFileSystem();
            // FTW_DEPTH visits a folder after its contents, which is needed because remove fails
            // on a folder that isn't empty. FTW_PHYS keeps the walk from following symbolic links
            // out of the temporary folder.
            nftw(m_Folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
            SettingsServicesFixture::TearDown();
        }

        // A manager of the class to write, reset to its defaults; deleted after the test.
        template<class T>
        T* Make()
        {
            T* manager = CreateObjectOfType<T>();
            manager->Reset();
            m_Objects.push_back(manager);
            return manager;
        }

        // Writes the file under a new name; its path.
        std::string Write(serializedwriter::SerializedFileWriter& writer)
        {
            // The counter gives each file its own path. Instance ids are looked up by path and
            // local id, so a reused name could lead a later case to the object of an earlier one.
            const std::string path = m_Folder + "/globalgamemanagers" + std::to_string(m_Files++);
            EXPECT_TRUE(writer.WriteFile(path));
            return path;
        }

        // The object of the local id, loaded as the player loads a manager: through its instance id.
        template<class T>
        T* Load(const std::string& path, int64_t localID)
        {
            const int32_t instanceID = GetPersistentManager()->GetInstanceIDFromPathAndLocalID(path.c_str(), localID);
            Object* object = ResolveInstanceID(instanceID);
            if (object == nullptr)
                return nullptr;
            // The object is recorded before the cast, so it is deleted after the test even when
            // its class isn't the one asked for.
            m_Objects.push_back(object);
            return dynamic_engine_cast<T>(object);
        }

        std::string m_Folder;
        int m_Files = 0;
        std::vector<Object*> m_Objects;
    };
}

// A fixed timestep that reads as 0 or nearly 0 would make the fixed update run without end each
// frame: the loaded time manager holds the smallest step.
TEST_F(ManagerLoadTest, ATimeManagerLoadsWithItsFixedTimestepHeldAtTheSmallestStep)
{
    struct Case
    {
        const char* what;
        float stored;       // -1: the object has no bytes at all
        bool typeTrees;
        std::vector<std::string> warnings;
    };
    // The three cases reach the limit from a tiny value, from an exact 0 and from missing data. In
    // the last the fields read as 0, so all three timesteps need correcting.
    const Case cases[] = {
        { "stored 1e-9", 1e-9f, true, { "TimeManager: Fixed Timestep stored as 1e-09, corrected to 0.0001" } },
        { "stored 0", 0.0f, false, { "TimeManager: Fixed Timestep stored as 0, corrected to 0.0001" } },
        { "an object of 0 bytes", -1.0f, false,
          { "TimeManager: Fixed Timestep stored as 0, corrected to 0.0001",
            "TimeManager: Maximum Allowed Timestep stored as 0, corrected to 0.0001",
            "TimeManager: Maximum Particle Timestep stored as 0, corrected to 0.0001" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        serializedwriter::SerializedFileWriter writer;
        writer.options.typeTrees = c.typeTrees;
        if (c.stored < 0)
        {
            serializedwriter::RawObject empty;
            // A manager's local id is its slot plus one, for the raw object here just as for the
            // written ones.
            empty.localID = kTimeManagerSlot + 1;
            empty.classID = ClassID::TimeManager;
            writer.AddRawObject(empty);
        }
        else
        {
            TimeManager* written = Make<TimeManager>();
            // The value has to pass the setter unchanged, since the expected warning quotes what
            // was stored, such as 1e-09.
            written->SetFixedDeltaTime(c.stored);
            writer.AddObject(*written, kTimeManagerSlot + 1);
        }
        const std::string path = Write(writer);
        // The recorder starts after the file is written, so the counts below cover the load alone.
        SettingsLogRecorder log;
        TimeManager* time = Load<TimeManager>(path, kTimeManagerSlot + 1);
        ASSERT_NE(nullptr, time);
        EXPECT_EQ(0.0001f, time->GetFixedDeltaTime());
        // A lower bound is enough here: only the object without bytes has this value corrected,
        // while the other two cases keep a larger one.
        EXPECT_GE(time->GetMaximumDeltaTime(), 0.0001f);
        for (const std::string& warning : c.warnings)
            EXPECT_EQ(1u, log.Count(warning)) << warning << "\n" << log.Text();
        // The total has to match as well: 1, 1 and 3 corrections. A correction of some value that
        // was in range would pass the loop above but fail here.
        EXPECT_EQ(c.warnings.size(), log.Count("corrected to")) << log.Text();
    }
}

TEST_F(ManagerLoadTest, PlayerAndQualitySettingsLoadWithTheirStoredValuesCorrected)
{
    PlayerSettings* player = Make<PlayerSettings>();
    player->Values().m_ActiveColorSpace = 5;
    player->Values().targetPixelDensity = 5;
    player->GetStackTraceTypes().clear();
    for (int32_t type : { 0, 2, 0 })
        player->GetStackTraceTypes().push_back(type);
    QualitySettings* quality = Make<QualitySettings>();
    quality->GetLevels().resize_initialized(1);
    QualitySetting& level = quality->GetLevels()[0];
    level.name = core::string("Broken");
    level.shadows = 9;
    level.antiAliasing = 3;
    level.lodBias = 0.0f;
    // The unchecked setter lets an index of 4 into the file although there is only one level, so
    // the correction is left to the load.
    quality->SetCurrentIndexUnchecked(4);
    serializedwriter::SerializedFileWriter writer;
    writer.AddObject(*player, kPlayerSettingsSlot + 1);
    writer.AddObject(*quality, kQualitySettingsSlot + 1);

    const std::string path = Write(writer);
    SettingsLogRecorder log;
    PlayerSettings* loadedPlayer = Load<PlayerSettings>(path, kPlayerSettingsSlot + 1);
    ASSERT_NE(nullptr, loadedPlayer);
    EXPECT_EQ(1, loadedPlayer->Values().m_ActiveColorSpace);
    EXPECT_EQ(30, loadedPlayer->Values().targetPixelDensity);
    // The three stored entries stay as they are and the list is filled up to six with 1.
    EXPECT_EQ((std::vector<int32_t>{ 0, 2, 0, 1, 1, 1 }),
              std::vector<int32_t>(loadedPlayer->GetStackTraceTypes().begin(), loadedPlayer->GetStackTraceTypes().end()));
    QualitySettings* loadedQuality = Load<QualitySettings>(path, kQualitySettingsSlot + 1);
    ASSERT_NE(nullptr, loadedQuality);
    // This has to be an ASSERT, since the lines below read level 0 and would have nothing to read
    // in an empty list.
    ASSERT_EQ(1, loadedQuality->GetLevelCount());
    EXPECT_EQ(2, loadedQuality->GetLevel(0).shadows);
    EXPECT_EQ(2, loadedQuality->GetLevel(0).antiAliasing);
    EXPECT_EQ(0.01f, loadedQuality->GetLevel(0).lodBias);
    // With one level the only valid index is 0, so the stored 4 ends there.
    EXPECT_EQ(0, loadedQuality->GetCurrentIndex());

    const char* const warnings[] = {
        "PlayerSettings: m_ActiveColorSpace stored as 5, corrected to 1",
        "PlayerSettings: targetPixelDensity stored as 5, corrected to 30",
        "PlayerSettings: m_StackTraceTypes count stored as 3, corrected to 6",
        "QualitySettings: shadows of level 0 \"Broken\" stored as 9, corrected to 2",
        "QualitySettings: antiAliasing of level 0 \"Broken\" stored as 3, corrected to 2",
        "QualitySettings: lodBias of level 0 \"Broken\" stored as 0, corrected to 0.01",
        "QualitySettings: m_CurrentQuality stored as 4, corrected to 0",
    };
    for (const char* warning : warnings)
        EXPECT_EQ(1u, log.Count(warning)) << warning << "\n" << log.Text();
    // Each of the seven warnings appears once and there are seven in total, so no field is
    // reported twice and no valid one is touched.
    EXPECT_EQ(std::size(warnings), log.Count("corrected to")) << log.Text();
}
