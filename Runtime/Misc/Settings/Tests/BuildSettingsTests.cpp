// The build settings: stored form, version check, level names and scene lookups.
#include <cstdarg>
#include <cstdio>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Math/MathServices.h"
#include "Runtime/Misc/Settings/SettingsLayer.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // Keeps track of the objects a test makes and of the loading services. TearDown also runs
    // after a failed ASSERT has left the test body early, so neither is left behind for the next
    // test.
    class BuildSettingsTest : public testing::Test
    {
    protected:
        void SetUp() override { m_SavedLoading = GetLoadingServices(); }
        void TearDown() override
        {
            for (BuildSettings* build : m_Created)
                DeleteEngineObject(build);
            InstallLoadingServices(m_SavedLoading);
        }
        BuildSettings* Make()
        {
            BuildSettings* build = CreateObjectOfType<BuildSettings>();
            m_Created.push_back(build);
            return build;
        }
        // Sets a version because a new object carries "1.6.0", which is older than "5.0.0a1", the
        // oldest version the tests read back. Without it a round trip would end the process
        // instead of returning.
        BuildSettings* MakeWithScenes(std::initializer_list<const char*> paths)
        {
            BuildSettings* build = Make();
            dynamic_array<core::string> scenes(kMemTempAlloc);
            for (const char* path : paths)
                scenes.push_back(core::string(path));
            build->SetScenePaths(scenes);
            build->SetVersion(core::string("2018.1.4f1"));
            return build;
        }

        std::vector<BuildSettings*> m_Created;
        LoadingServices m_SavedLoading;
    };

    // Sets one byte in each 64-bit half, so that a test can steer both steps of the ordering. Half
    // is little-endian: byte 0 is the lowest byte of the first half and byte 15 the highest of the
    // second. MakeBuildHash(1, 5) thus gives Half(0) = 1 and Half(1) = 5 shifted left by 56.
    BuildHash128 MakeBuildHash(uint8_t first, uint8_t last)
    {
        BuildHash128 hash;
        hash.bytes[0] = first;
        hash.bytes[15] = last;
        return hash;
    }

    // A cut-down stored layout with just the scenes and the version. It reports the type name
    // "BuildSettings", so its type tree describes an object of that class with most fields absent.
    struct OlderBuildSettings
    {
        std::vector<core::string> scenes;
        core::string version;

        static const char* GetTypeString() { return "BuildSettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(scenes, "scenes");
            transfer.Align();
            transfer.Transfer(version, "m_Version");
        }
    };

    // Sends log output to standard error, which is the stream a death test matches its pattern
    // against.
    bool BuildSettingsPrintToStandardError(int, const char* format, va_list args)
    {
        vfprintf(stderr, format, args);
        return false;
    }
}

TEST_F(BuildSettingsTest, StoresItsTwentyFourFieldsInOrder)
{
    // Each entry is the field's name and stored type. Data written without type trees carries no
    // names to match fields by, so the order and the types are themselves the format, and a
    // swapped pair would misread such data.
    const std::vector<std::string> expected = {
        "scenes:vector", "preloadedPlugins:vector", "enabledVRDevices:vector", "buildTags:vector", "buildGUID:GUID",
        "reservedSwitch1:bool", "reservedSwitch2:bool", "reservedSwitch3:bool", "reservedSwitch4:bool",
        "reservedSwitch5:bool", "reservedSwitch6:bool", "hasShadows:bool", "hasSoftShadows:bool",
        "hasLocalLightShadows:bool", "reservedSwitch7:bool", "enableDynamicBatching:bool", "isDebugBuild:bool",
        "usesOnMouseEvents:bool", "hasClusterRendering:bool", "m_Version:string", "m_AuthToken:string",
        "runtimeClassHashes:map", "scriptHashes:map", "m_GraphicsAPIs:vector",
    };
    BuildSettings* build = Make();
    EXPECT_EQ(StoredFieldsOf(*build), expected);

    // The generated tree shows what the field list above hides: the element types inside the maps.
    // A map is laid out as an array whose "data" is a pair of "first" and "second".
    TypeTree tree;
    GenerateTypeTree(*build, tree, 0);
    const TypeTreeIterator type = tree.Root().FindChild("runtimeClassHashes.Array.data.first");
    ASSERT_FALSE(type.IsNull());
    EXPECT_STREQ(type.Type(), "Type*");
    // Four bytes whatever the platform's pointer size, since a class is stored as a 32-bit id and
    // not as an address.
    EXPECT_EQ(type.GetNode().m_ByteSize, 4);
    EXPECT_STREQ(tree.Root().FindChild("runtimeClassHashes.Array.data.second").Type(), "Hash128");
    EXPECT_STREQ(tree.Root().FindChild("scriptHashes.Array.data.first").Type(), "Hash128");
    EXPECT_STREQ(tree.Root().FindChild("buildGUID.data[3]").Type(), "unsigned int");
}

TEST_F(BuildSettingsTest, DefaultsOfANewObject)
{
    BuildSettings* build = Make();
    EXPECT_STREQ(build->GetVersion().c_str(), "1.6.0");
    EXPECT_TRUE(build->HasShadows());
    EXPECT_TRUE(build->HasSoftShadows());
    EXPECT_TRUE(build->EnableDynamicBatching());
    EXPECT_TRUE(build->UsesOnMouseEvents());
    EXPECT_FALSE(build->GetSwitch(BuildSettings::kHasClusterRendering));
    // Both shadow switches are on, one in each byte. Turning soft shadows off clears 0x0100 and
    // leaves 0x0001, as the round trip below expects.
    EXPECT_EQ(build->GetShadowSwitches(), 0x0101);
    EXPECT_TRUE(build->GetGraphicsAPIs().empty());
}

TEST_F(BuildSettingsTest, ReadsBackWithAndWithoutTypeTrees)
{
    // Both forms are needed: with type trees the stored layout is described alongside the data,
    // without them reading relies on the field order alone.
    for (bool typeTrees : { true, false })
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without type trees");
        BuildSettings* written = MakeWithScenes({ "Assets/Menu.scene", "Assets/Scenes/Level2.scene" });
        // The last word has all its bits set, so a loss of the top bit on the way would show.
        written->SetBuildGUID(GUID{{1, 2, 3, 0xFFFFFFFFu}});
        written->GetBuildTags().push_back(core::string("tag"));
        written->SetSwitch(BuildSettings::kHasSoftShadows, false);
        written->SetSwitch(BuildSettings::kHasClusterRendering, true);
        written->GetGraphicsAPIs().push_back(16);
        written->GetGraphicsAPIs().push_back(8);
        BuildClassHash timeHash{ TYPEOF(TimeManager), MakeBuildHash(7, 7) };
        // An entry without a class. It is pushed second, so finding it at index 0 after reading
        // proves that the list was sorted and not just copied.
        BuildClassHash none{ nullptr, MakeBuildHash(9, 9) };
        written->GetRuntimeClassHashes().push_back(timeHash);
        written->GetRuntimeClassHashes().push_back(none);
        written->GetScriptHashes().push_back(BuildScriptHash{ MakeBuildHash(1, 2), MakeBuildHash(3, 4) });

        BuildSettings* read = Make();
        ASSERT_TRUE(WriteAndReadBack(*written, *read, typeTrees));
        ASSERT_EQ(read->GetSceneCount(), 2);
        EXPECT_STREQ(read->GetScenePath(1).c_str(), "Assets/Scenes/Level2.scene");
        EXPECT_TRUE(read->GetBuildGUID() == written->GetBuildGUID());
        ASSERT_EQ(read->GetBuildTags().size(), 1u);
        EXPECT_FALSE(read->HasSoftShadows());
        EXPECT_TRUE(read->HasShadows());
        EXPECT_TRUE(read->GetSwitch(BuildSettings::kHasClusterRendering));
        EXPECT_EQ(read->GetShadowSwitches(), 0x0001);
        EXPECT_STREQ(read->GetVersion().c_str(), "2018.1.4f1");
        ASSERT_EQ(read->GetGraphicsAPIs().size(), 2u);
        // 16 was pushed before 8 and is still first: this list keeps its written order, unlike the
        // class hashes.
        EXPECT_EQ(read->GetGraphicsAPIs()[0], 16);
        ASSERT_EQ(read->GetScriptHashes().size(), 1u);
        EXPECT_TRUE(read->GetScriptHashes()[0].second == MakeBuildHash(3, 4));
        // The entry of id -1 keeps a null type and sorts first.
        const dynamic_array<BuildClassHash>& hashes = read->GetRuntimeClassHashes();
        ASSERT_EQ(hashes.size(), 2u);
        EXPECT_EQ(hashes[0].type, nullptr);
        EXPECT_TRUE(hashes[0].hash == MakeBuildHash(9, 9));
        EXPECT_EQ(hashes[1].type, TYPEOF(TimeManager));
    }
}

TEST_F(BuildSettingsTest, ClassHashesOfUnknownClassesMapToThePlaceholderAndSortByTypeThenHash)
{
    BuildSettings* written = Make();
    written->SetVersion(core::string("5.0.0a1"));
    // Gives the id 987654 a type record before anything is written, so the entry has a type to
    // point to although no class implements that id.
    const TypeRecord* placeholder = GetTypeRegistry().FindOrCreatePlaceholderByPersistentID(987654);
    // The TimeManager hashes are pushed as (2, 0), (1, 5), (1, 3), which is the reverse of the
    // order expected after reading.
    const BuildClassHash entries[] = {
        { TYPEOF(TimeManager), MakeBuildHash(2, 0) },
        { placeholder, MakeBuildHash(1, 0) },
        { TYPEOF(TimeManager), MakeBuildHash(1, 5) },
        { TYPEOF(TimeManager), MakeBuildHash(1, 3) },
    };
    for (const BuildClassHash& entry : entries)
        written->GetRuntimeClassHashes().push_back(entry);

    BuildSettings* read = Make();
    ASSERT_TRUE(WriteAndReadBack(*written, *read, true));
    const dynamic_array<BuildClassHash>& hashes = read->GetRuntimeClassHashes();
    ASSERT_EQ(hashes.size(), 4u);
    EXPECT_EQ(placeholder->GetPersistentTypeID(), 987654);
    for (size_t i = 1; i < hashes.size(); ++i)
    {
        // Types are compared by the address of their records, not by id, so which of the two types
        // comes first may differ between runs. The check accepts either order and looks at the
        // hash only where the types are equal.
        const bool ordered = hashes[i - 1].type < hashes[i].type ||
                             (hashes[i - 1].type == hashes[i].type && hashes[i - 1].hash.Half(0) <= hashes[i].hash.Half(0));
        EXPECT_TRUE(ordered) << i;
    }
    // With one placeholder among four entries, the three TimeManager entries start at index 0 or
    // 1, and time + 2 is at most 3.
    size_t time = 0;
    while (hashes[time].type != TYPEOF(TimeManager))
        ++time;
    // Within one type: the first half decides, then the second (byte 15 lies in the second half).
    EXPECT_TRUE(hashes[time].hash == MakeBuildHash(1, 3));
    // The first half is 1 here and in the entry before, so byte 15 decides: 3 comes before 5.
    EXPECT_TRUE(hashes[time + 1].hash == MakeBuildHash(1, 5));
    EXPECT_TRUE(hashes[time + 2].hash == MakeBuildHash(2, 0));
}

TEST_F(BuildSettingsTest, VersionsFromTheOldestCompatibleOnAreRead)
{
    // "5.0.0a1" is the lower limit itself. "5.1.0a0" shows that the parts are compared from the
    // left: the higher minor number outweighs the lower "a0" at the end.
    for (const char* version : { "5.0.0a1", "5.0.0b1", "2018.1.4f1", "5.1.0a0" })
    {
        SCOPED_TRACE(version);
        BuildSettings* written = MakeWithScenes({ "A.scene" });
        written->SetVersion(core::string(version));
        // The graphics APIs are the last stored field, so finding this entry again shows that
        // reading went on past the version to the end.
        written->GetGraphicsAPIs().push_back(11);
        BuildSettings* read = Make();
        ASSERT_TRUE(WriteAndReadBack(*written, *read, true));
        EXPECT_STREQ(read->GetVersion().c_str(), version);
        EXPECT_EQ(read->GetGraphicsAPIs().size(), 1u);
    }
}

TEST_F(BuildSettingsTest, OlderVersionsEndTheProcess)
{
    // The style is a flag of the whole test program, so it is saved here and put back after the
    // loop. In the "threadsafe" style the child process starts the test program anew and runs this
    // test up to the statement, instead of continuing from a fork of a process that may have
    // threads.
    const std::string savedStyle = testing::FLAGS_gtest_death_test_style;
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // "5.0.0a0" is one step below the oldest version that is read, so together with the test above
    // it pins the limit from both sides.
    for (const char* version : { "4.7.2f1", "5.0.0a0" })
    {
        SCOPED_TRACE(version);
        BuildSettings* written = MakeWithScenes({ "A.scene" });
        written->SetVersion(core::string(version));
        BuildSettings* read = Make();
        // The block runs in the child process only, so the log hook does not change the parent's
        // logging. Reading must end the child with code 1 and print the message; if it returns,
        // the exit with code 0 makes the expectation fail.
        EXPECT_EXIT(
            {
                SetLogPrintHook(BuildSettingsPrintToStandardError);
                (void)WriteAndReadBack(*written, *read, false);
                std::fprintf(stderr, "still running\n");
                std::exit(0);
            },
            testing::ExitedWithCode(1), "Incompatible build settings\\.");
    }
    testing::FLAGS_gtest_death_test_style = savedStyle;
}

TEST_F(BuildSettingsTest, AStoredLayoutWithoutGraphicsAPIsLeavesThemEmpty)
{
    OlderBuildSettings older;
    older.scenes.push_back(core::string("Assets/Old.scene"));
    older.version = core::string("5.6.0f3");
    TypeTree tree;
    BuildSettings* read = Make();
    // The raw object comes with the tree of the older layout, so fields are matched by name and
    // those it lacks are left alone.
    ASSERT_TRUE(ReadRawBack(MakeRawObject(older, ClassID::BuildSettings, tree), *read));
    EXPECT_STREQ(read->GetScenePath(0).c_str(), "Assets/Old.scene");
    EXPECT_STREQ(read->GetVersion().c_str(), "5.6.0f3");
    EXPECT_TRUE(read->GetGraphicsAPIs().empty());
    // The older layout has no shadow fields either, so the value is still the default of a new
    // object.
    EXPECT_TRUE(read->HasShadows());
}

// Scene loading reaches the scene lists of the build settings in the manager slot, through the
// settings layer's installer, and none once they are gone.
TEST_F(BuildSettingsTest, AwakeNamesTheLevelsAndSceneLoadingReachesTheScenesOfTheSlotsBuildSettings)
{
    // Installing the layer changes three service records. These guards cover the math and player
    // loop records; the loading record is put back by TearDown.
    ScopedServices<MathServices, GetMathServices, InstallMathServices> math(GetMathServices());
    ScopedServices<PlayerLoopServices, GetPlayerLoopServices, InstallPlayerLoopServices> loop(GetPlayerLoopServices());
    // The slot is emptied before the layer is installed, so that the reader's answer without build
    // settings can be checked first. Whatever was in the slot goes back at the end.
    GameManager* const previous = GetManagerInSlot(kBuildSettingsSlot);
    SetManagerInSlot(kBuildSettingsSlot, nullptr);
    InstallSettingsLayer();
    ASSERT_NE(GetLoadingServices().getBuildSettingsScenes, nullptr);
    EXPECT_EQ(GetLoadingServices().getBuildSettingsScenes(), nullptr);

    BuildSettings* build = MakeWithScenes({ "Assets/A.scene", "Assets/B.scene", "C" });
    // The level names are made here, from the index and not from the path: the third scene, "C",
    // becomes "level2".
    build->AwakeAfterLoad(kDidLoadFromDisk);
    const BuildSettingsScenes& scenes = build->GetScenes();
    ASSERT_EQ(scenes.levelNames.size(), 3u);
    EXPECT_STREQ(scenes.levelNames[0].c_str(), "level0");
    EXPECT_STREQ(scenes.levelNames[2].c_str(), "level2");
    SetManagerInSlot(kBuildSettingsSlot, build);
    // Compares addresses: the reader hands out the object's own lists and not a copy, so the
    // result is valid only as long as the build settings live.
    EXPECT_EQ(GetLoadingServices().getBuildSettingsScenes(), &scenes);

    // Awake again after the list changed: the names are rebuilt, not appended.
    dynamic_array<core::string> one(kMemTempAlloc);
    one.push_back(core::string("Only"));
    build->SetScenePaths(one);
    build->AwakeAfterLoad(kDidLoadFromDisk);
    // The reference taken earlier still sees the current lists. Appending would have given four
    // names, three old and one new.
    EXPECT_EQ(scenes.levelNames.size(), 1u);

    DeleteEngineObject(build);
    // The object was deleted by hand, so it must leave the list or TearDown would delete it a
    // second time.
    m_Created.clear();
    // Nothing here cleared the slot after the deletion, so the null shows that deleting the object
    // took it out of its slot.
    EXPECT_EQ(GetLoadingServices().getBuildSettingsScenes(), nullptr);
    SetManagerInSlot(kBuildSettingsSlot, previous);
}

TEST_F(BuildSettingsTest, ScenesAreFoundByShortNameByPathAndByPathWithoutAssetsAndExtension)
{
    BuildSettings* build = MakeWithScenes({ "Assets/Menu.scene", "Assets/Scenes/Level2.scene", "Other/Sub/Level2.scene" });
    // Case is ignored, but a name must match as a whole. "Scenes/level2" fits scene 1 once
    // "Assets/" and the extension are dropped, and "Other/Sub/Level2" fits scene 2, where only the
    // extension goes. "Sub/Level2" is just the tail of a path and finds nothing. "Menu.scene"
    // fails because it equals neither the short name "Menu" nor the full path "Assets/Menu.scene".
    const struct { const char* name; int index; } cases[] = {
        { "LEVEL2", 1 },                       // the lower of two scenes with that short name
        { "level2", 1 },
        { "Scenes/level2", 1 },
        { "Assets/Scenes/Level2.scene", 1 },
        { "assets/scenes/LEVEL2", -1 },        // the second pass compares without "Assets/"
        { "Other/Level2", -1 },
        { "Other/Sub/Level2", 2 },
        { "Sub/Level2", -1 },
        { "Menu", 0 },
        { "Menu.scene", -1 },
        { "", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(build->SceneNameToIndex(c.name), c.index) << c.name;
    // Valid indices are 0 to 2 here. One below and one past the end both give an empty path, so
    // callers can pass the -1 of a failed lookup straight on.
    EXPECT_STREQ(build->GetScenePath(-1).c_str(), "");
    EXPECT_STREQ(build->GetScenePath(3).c_str(), "");
}

// With an empty list even index 0 is out of range, and waking up must cope with having no names to
// build.
TEST_F(BuildSettingsTest, ABuildWithoutScenes)
{
    BuildSettings* build = MakeWithScenes({});
    build->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_TRUE(build->GetScenes().levelNames.empty());
    EXPECT_STREQ(build->GetScenePath(0).c_str(), "");
    EXPECT_EQ(build->SceneNameToIndex("level0"), -1);
}
