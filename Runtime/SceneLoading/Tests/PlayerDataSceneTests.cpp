#include <gtest/gtest.h>

#include <ftw.h>
#include <stdlib.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/SceneLoading/BuildSettingsScenes.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/PersistentLoadingBridge.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/SceneLoading/Tests/SceneTestSupport.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Testing/ArchiveWriter/ArchiveWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
    Object* New(const TypeRecord* type) { return ProduceObjectFromType(type, type, 0, kMemBaseObject, kCreateObjectDefault); }

    // The live game object of that name, or null.
    GameObject* FindGameObjectNamed(const char* name)
    {
        std::vector<Object*> gameObjects;
        Object::CollectObjectsOfType(TYPEOF(GameObject), gameObjects, true);
        for (Object* object : gameObjects)
            if (std::string(object->GetName()) == name)
                return static_cast<GameObject*>(object);
        return nullptr;
    }

    // The player data of a build: serialized files packed into "data.velto3d" in a temporary data
    // folder, mounted with the real file system, persistent manager and loading bridge; the build
    // settings list one scene per level name.
    class PlayerDataSceneTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char pattern[] = "/tmp/velto-scenes-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            m_Folder = pattern;
            m_Data = m_Folder + "/Data";
            ASSERT_EQ(0, mkdir(m_Data.c_str(), 0755));
        }

        // Writes the archive and starts the loading machinery over it.
        void Mount(archivewriter::ArchiveWriter& archive, const std::vector<std::string>& levelNames)
        {
            ASSERT_TRUE(archive.WriteFile(m_Data + "/data.velto3d", archivewriter::kLayoutVeltoFS));
            CreateFileSystem();
            CreateAsyncReadManager();
            CreatePersistentManager();
            InstallPersistentLayer();
            InstallSceneLoadingLayer();
            m_Mounted = true;
            ASSERT_TRUE(GetFileSystem()->MountDataArchive(m_Data.c_str(), (m_Data + "/data.velto3d").c_str()));
            m_PreviousDirectory = GetFileSystem()->SetCurrentDirectory(m_Data.c_str());
            for (size_t i = 0; i < levelNames.size(); ++i)
            {
                m_Build.scenePaths.push_back(core::string(("Assets/Scenes/Scene" + std::to_string(i) + ".scene").c_str()));
                m_Build.levelNames.push_back(core::string(levelNames[i].c_str()));
            }
            LoadingServices loading = GetLoadingServices();
            HandBuildScenesToLoading(loading, &m_Build);
            InstallLoadingServices(loading);
            Events().Clear();
        }

        void TearDown() override
        {
            if (m_Mounted)
            {
                ReleasePreloadManager();
                DestroySceneManager();
                CreateSceneManager();
                LoadingServices loading = GetLoadingServices();
                loading.getBuildSettingsScenes = nullptr;
                InstallLoadingServices(loading);
                RemoveSceneLoadingLayerServices();
                GetFileSystem()->SetCurrentDirectory(m_PreviousDirectory.c_str());
                std::vector<Object*> objects;
                Object::CollectObjectsOfType(TYPEOF(Object), objects, false);
                for (Object* object : objects)
                    if (!object->Is(TYPEOF(GameManager)) || object->Is(TYPEOF(LevelGameManager)))
                        DeleteEngineObject(object);
                DestroyPersistentManager();
                DestroyAsyncReadManager();
                DestroyFileSystem();
            }
            if (!m_Folder.empty())
                nftw(m_Folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
        }

        std::string m_Folder;
        std::string m_Data;
        core::string m_PreviousDirectory;
        BuildSettingsScenes m_Build;
        bool m_Mounted = false;
    };
}

// The first scene of a build: "level0" and "sharedassets0.assets" written with the engine's own
// transfers, packed into the player data archive and mounted over the data folder, then loaded the
// way start-up loads it.
TEST_F(PlayerDataSceneTest, TheFirstSceneLoadsFromThePlayerDataArchiveAndWakesItsObjectsByClass)
{
    // The files, written from live objects which are then deleted.
    serializedwriter::SerializedFileWriter scene;
    Object* renderSettings = New(TYPEOF(RenderSettings));
    Object* material = New(TYPEOF(Material));
    Object* lightmapSettings = New(TYPEOF(LightmapSettings));
    ASSERT_TRUE(renderSettings != nullptr && material != nullptr && lightmapSettings != nullptr);
    scene.AddObject(*material, 1);
    scene.AddObject(*lightmapSettings, 2);
    scene.AddObject(*renderSettings, 3);
    serializedwriter::SerializedFileWriter shared;
    Object* texture = New(TYPEOF(Texture2D));
    ASSERT_NE(nullptr, texture);
    shared.AddObject(*texture, 2);
    archivewriter::ArchiveWriter archive;
    archive.AddFile("level0", scene.Build());
    archive.AddFile("sharedassets0.assets", shared.Build());
    for (Object* object : std::initializer_list<Object*>{ renderSettings, material, lightmapSettings, texture })
        DeleteEngineObject(object);
    Mount(archive, { "level0" });

    RuntimeSceneManager& manager = GetSceneManager();
    manager.CreateEmptySceneAndActivate();
    Events().Clear();
    static const uint8_t guid[16] = {};
    RuntimeScene* first = manager.LoadScene(m_Build.scenePaths[0], core::string("level0"), core::string("sharedassets0.assets"), guid, 0,
                                            kLoadSceneFirst);

    EXPECT_EQ(kSceneLoaded, first->GetLoadState());
    EXPECT_EQ(first, manager.GetActiveScene());
    EXPECT_EQ(1u, manager.GetSceneCount());
    // The shared texture and the scene's material are finished as assets before the activation;
    // the scene's managers are woken with it, managers first, and take their slots.
    const int textureWake = Events().IndexOf("wake:Texture2D:");
    const int materialWake = Events().IndexOf("wake:Material:");
    const int lightmapWake = Events().IndexOf("wake:LightmapSettings:");
    const int renderWake = Events().IndexOf("wake:RenderSettings:");
    EXPECT_GE(textureWake, 0) << ::testing::PrintToString(Events().Events());
    EXPECT_GE(materialWake, 0);
    EXPECT_GT(lightmapWake, textureWake);
    EXPECT_GT(lightmapWake, materialWake);
    EXPECT_GE(renderWake, 0);
    ASSERT_NE(nullptr, first->GetLevelManager(kRenderSettingsSlot));
    EXPECT_EQ(first->GetLevelManager(kRenderSettingsSlot), GetManagerInSlot(kRenderSettingsSlot));
    EXPECT_EQ(first->GetLevelManager(kLightmapSettingsSlot), GetManagerInSlot(kLightmapSettingsSlot));
}

// A scene of game objects read from its file: its preload list (stored in the shared-assets file)
// brings in an asset of a file nothing else names; a DontDestroyOnLoad object holds on to a game
// object outside its own hierarchy, which a single load of the next scene must not destroy.
TEST_F(PlayerDataSceneTest, PreloadListsAndWhatDontDestroyOnLoadObjectsHoldSurviveFromRealSceneFiles)
{
    // level0: Keeper (with a holder of Held), Held with its child HeldChild, and Old.
    GameObject* keeper = NewSceneObject("Keeper");
    HoldingComponent* holder = CreateObjectOfType<HoldingComponent>();
    keeper->AddComponentInternal(holder);
    GameObject* held = NewSceneObject("Held");
    GameObject* heldChild = NewSceneObject("HeldChild");
    ASSERT_TRUE(SetParent(TransformOf(heldChild), &TransformOf(held), 1));
    holder->held = held;
    GameObject* old = NewSceneObject("Old");
    serializedwriter::SerializedFileWriter level0;
    int64_t localID = 1;
    for (GameObject* go : { keeper, held, heldChild, old })
    {
        level0.AddObject(*go, localID++);
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
            level0.AddObject(*go->GetComponentPtrAtIndex(i), localID++);
    }

    // sharedassets0: the preload list names a mesh of "extra.assets", and a texture of its own.
    Object* mesh = New(TYPEOF(Mesh));
    mesh->SetName("Extra");
    Object* texture = New(TYPEOF(Texture2D));
    texture->SetName("Shared");
    PreloadData* preload = static_cast<PreloadData*>(New(TYPEOF(PreloadData)));
    preload->GetAssets().push_back(PPtr<Object>(mesh));
    preload->GetDependencies().resize(1);
    preload->GetDependencies()[0].assign("extra.assets", kMemBaseObject);
    serializedwriter::SerializedFileWriter shared0;
    shared0.MapObjectToFile(mesh->GetInstanceID(), shared0.AddExternal("extra.assets"), 2);
    shared0.AddObject(*preload, 1);
    shared0.AddObject(*texture, 2);
    serializedwriter::SerializedFileWriter extra;
    extra.AddObject(*mesh, 2);

    // level1: Fresh; its shared assets hold only an empty preload list.
    GameObject* fresh = NewSceneObject("Fresh", true);
    serializedwriter::SerializedFileWriter level1;
    level1.AddObject(*fresh, 1);
    level1.AddObject(*fresh->GetComponentPtrAtIndex(0), 2);
    level1.AddObject(*fresh->GetComponentPtrAtIndex(1), 3);
    PreloadData* emptyPreload = static_cast<PreloadData*>(New(TYPEOF(PreloadData)));
    serializedwriter::SerializedFileWriter shared1;
    shared1.AddObject(*emptyPreload, 1);

    archivewriter::ArchiveWriter archive;
    archive.AddFile("level0", level0.Build());
    archive.AddFile("sharedassets0.assets", shared0.Build());
    archive.AddFile("extra.assets", extra.Build());
    archive.AddFile("level1", level1.Build());
    archive.AddFile("sharedassets1.assets", shared1.Build());
    for (GameObject* go : { keeper, held, old, fresh })
        DestroyObjectChecked(go);
    for (Object* object : std::initializer_list<Object*>{ mesh, texture, preload, emptyPreload })
        DeleteEngineObject(object);
    ASSERT_EQ(nullptr, FindGameObjectNamed("Held"));
    Mount(archive, { "level0", "level1" });

    RuntimeSceneManager& manager = GetSceneManager();
    manager.CreateEmptySceneAndActivate();
    static const uint8_t guid[16] = {};
    RuntimeScene* first = manager.LoadScene(m_Build.scenePaths[0], core::string("level0"), core::string("sharedassets0.assets"), guid, 0,
                                            kLoadSceneFirst);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(kSceneLoaded, first->GetLoadState());

    // The preload list was read from the file and loaded the mesh of the otherwise unnamed file.
    EXPECT_TRUE(Events().Has("wake:Mesh:Extra")) << ::testing::PrintToString(Events().Events());
    EXPECT_TRUE(Events().Has("wake:Texture2D:Shared"));
    PersistentManager& persistent = *GetPersistentManager();
    PreloadData* readPreload =
        dynamic_engine_cast<PreloadData>(ResolveInstanceID(persistent.GetInstanceIDFromPathAndLocalID(core::string("sharedassets0.assets"), 1)));
    ASSERT_NE(nullptr, readPreload);
    ASSERT_EQ(1u, readPreload->GetAssets().size());
    EXPECT_EQ(persistent.GetInstanceIDFromPathAndLocalID(core::string("extra.assets"), 2), readPreload->GetAssets()[0].GetInstanceID());
    ASSERT_EQ(1u, readPreload->GetDependencies().size());
    EXPECT_STREQ("extra.assets", readPreload->GetDependencies()[0].c_str());

    // The scene's game objects came back with their components and their hierarchy.
    GameObject* loadedKeeper = FindGameObjectNamed("Keeper");
    GameObject* loadedHeld = FindGameObjectNamed("Held");
    GameObject* loadedChild = FindGameObjectNamed("HeldChild");
    ASSERT_TRUE(loadedKeeper != nullptr && loadedHeld != nullptr && loadedChild != nullptr && FindGameObjectNamed("Old") != nullptr);
    EXPECT_EQ(&TransformOf(loadedHeld), TransformOf(loadedChild).GetParent());
    HoldingComponent* loadedHolder = loadedKeeper->QueryComponent<HoldingComponent>();
    ASSERT_NE(nullptr, loadedHolder);
    EXPECT_EQ(loadedHeld->GetInstanceID(), loadedHolder->held.GetInstanceID());
    EXPECT_EQ((std::vector<std::string>{ "Keeper", "Held", "Old" }), RootNames(*first));

    // A single load of level1: Keeper and what it holds stay, Old goes; the kept-for-load flag is
    // only borrowed; the operation's awake queue is empty once the scene is active.
    ASSERT_TRUE(manager.DontDestroyOnLoad(loadedKeeper));
    const int32_t keeperID = loadedKeeper->GetInstanceID(), heldID = loadedHeld->GetInstanceID(), childID = loadedChild->GetInstanceID();
    RuntimeScene* second = nullptr;
    LoadSceneOperation* op = manager.LoadSceneAsync(m_Build.scenePaths[1], core::string("level1"), core::string("sharedassets1.assets"), guid, 1,
                                                    kLoadSceneSingle, false, &second);
    ASSERT_NE(nullptr, op);
    ASSERT_TRUE(WaitUntil([op]() {
        GetPreloadManager().UpdatePreloading();
        return op->IsDone();
    }));
    ASSERT_NE(nullptr, op->GetAwakeQueue());
    EXPECT_EQ(0u, op->GetAwakeQueue()->GetItemCount());
    op->Release();
    GetPreloadManager().WaitForAllOperations();

    EXPECT_EQ(kSceneLoaded, second->GetLoadState());
    EXPECT_EQ(second, manager.GetActiveScene());
    EXPECT_NE(nullptr, ResolveInstanceID(keeperID));
    ASSERT_NE(nullptr, ResolveInstanceID(heldID));
    ASSERT_NE(nullptr, ResolveInstanceID(childID));
    EXPECT_EQ(0, ResolveInstanceID(heldID)->GetHideFlags() & 4);
    EXPECT_EQ(0, ResolveInstanceID(childID)->GetHideFlags() & 4);
    EXPECT_EQ(nullptr, FindGameObjectNamed("Old"));
    EXPECT_NE(nullptr, FindGameObjectNamed("Fresh"));
    EXPECT_EQ((std::vector<std::string>{ "Fresh" }), RootNames(*second));
    EXPECT_EQ((std::vector<std::string>{ "Keeper" }), RootNames(manager.GetDontDestroyOnLoadScene()));
}

// A scene whose file, or whose shared-assets file, the player data lacks marks the data damaged as
// the scene loads, naming the missing file; a scene with both files marks nothing.
TEST_F(PlayerDataSceneTest, AScenesMissingFileOrSharedAssetsFileIsDamage)
{
    auto fileOf = [](const TypeRecord* type) {
        serializedwriter::SerializedFileWriter file;
        Object* object = New(type);
        file.AddObject(*object, 2);
        std::vector<uint8_t> bytes = file.Build();
        DeleteEngineObject(object);
        return bytes;
    };
    archivewriter::ArchiveWriter archive;
    archive.AddFile("level0", fileOf(TYPEOF(Material)));
    archive.AddFile("sharedassets0.assets", fileOf(TYPEOF(Texture2D)));
    archive.AddFile("level1", fileOf(TYPEOF(Material)));  // without its shared assets
    archive.AddFile("sharedassets2.assets", fileOf(TYPEOF(Texture2D)));  // without its scene
    Mount(archive, { "level0", "level1", "level2" });
    ClearDamagedDataFile();

    RuntimeSceneManager& manager = GetSceneManager();
    manager.CreateEmptySceneAndActivate();
    static const uint8_t guid[16] = {};
    ASSERT_NE(nullptr, manager.LoadScene(m_Build.scenePaths[0], core::string("level0"), core::string("sharedassets0.assets"), guid, 0, kLoadSceneFirst));
    EXPECT_FALSE(DamagedDataFileNoted()) << GetDamagedDataFile().path << ": " << GetDamagedDataFile().problem;

    struct Case
    {
        int32_t index;
        const char* missing;
        const char* problem;
    };
    const Case cases[] = {
        { 1, "sharedassets1.assets", "The scene's shared-assets file is not in the player data" },
        { 2, "level2", "The scene's file is not in the player data, though the build settings list it" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.missing);
        ClearDamagedDataFile();
        const std::string index = std::to_string(c.index);
        LoadSceneOperation* op = manager.LoadSceneAsync(m_Build.scenePaths[size_t(c.index)], core::string(("level" + index).c_str()),
                                                        core::string(("sharedassets" + index + ".assets").c_str()), guid, c.index, kLoadSceneSingle, false,
                                                        nullptr);
        ASSERT_NE(nullptr, op);
        ASSERT_TRUE(WaitUntil([op]() {
            GetPreloadManager().UpdatePreloading();
            return op->IsDone();
        }));
        op->Release();
        GetPreloadManager().WaitForAllOperations();
        ASSERT_TRUE(DamagedDataFileNoted());
        const DamagedDataFile damage = GetDamagedDataFile();
        EXPECT_EQ(m_Data + "/" + c.missing, damage.path);
        EXPECT_EQ(c.problem, damage.problem);
    }
    ClearDamagedDataFile();
}

// The game managers' assets: "globalgamemanagers.assets" holds its preload data under local id 1;
// the objects it lists are loaded before the file, here a mesh of a file nothing else names.
TEST_F(PlayerDataSceneTest, TheGameManagerAssetsPreloadListIsReadFromTheFile)
{
    Object* mesh = New(TYPEOF(Mesh));
    mesh->SetName("Listed");
    PreloadData* preload = static_cast<PreloadData*>(New(TYPEOF(PreloadData)));
    preload->GetAssets().push_back(PPtr<Object>(mesh));
    serializedwriter::SerializedFileWriter assets;
    assets.MapObjectToFile(mesh->GetInstanceID(), assets.AddExternal("listed.assets"), 7);
    assets.AddObject(*preload, 1);
    serializedwriter::SerializedFileWriter listed;
    listed.AddObject(*mesh, 7);
    archivewriter::ArchiveWriter archive;
    archive.AddFile("globalgamemanagers.assets", assets.Build());
    archive.AddFile("listed.assets", listed.Build());
    DeleteEngineObject(mesh);
    DeleteEngineObject(preload);
    Mount(archive, {});

    EXPECT_EQ("", std::string(LoadGameManagers("globalgamemanagers", "globalgamemanagers.assets", 0).c_str()));
    Object* loaded = FindRegisteredObject(GetPersistentManager()->GetInstanceIDFromPathAndLocalID(core::string("listed.assets"), 7));
    ASSERT_NE(nullptr, loaded);
    EXPECT_STREQ("Listed", loaded->GetName());
    EXPECT_TRUE(Events().Has("wake:Mesh:Listed"));
}
