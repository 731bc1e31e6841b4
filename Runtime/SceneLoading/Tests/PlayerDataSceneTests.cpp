#include <gtest/gtest.h>

#include <ftw.h>
#include <stdlib.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/SceneLoading/BuildSettingsScenes.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/PersistentLoadingBridge.h"
#include "Runtime/SceneLoading/Tests/SceneTestSupport.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Testing/ArchiveWriter/ArchiveWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
    Object* New(const TypeRecord* type) { return ProduceObjectFromType(type, type, 0, kMemBaseObject, kCreateObjectDefault); }
}

// The first scene of a build: "level0" and "sharedassets0.assets" written with the engine's own
// transfers, packed into the player data archive and mounted over the data folder, then loaded the
// way start-up loads it.
TEST(PlayerDataSceneTest, TheFirstSceneLoadsFromThePlayerDataArchiveAndWakesItsObjectsByClass)
{
    char pattern[] = "/tmp/velto-scenes-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string data = std::string(pattern) + "/Data";
    ASSERT_EQ(0, mkdir(data.c_str(), 0755));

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
    ASSERT_TRUE(archive.WriteFile(data + "/data.velto3d", archivewriter::kLayoutVeltoFS));
    for (Object* object : std::initializer_list<Object*>{ renderSettings, material, lightmapSettings, texture })
        DeleteEngineObject(object);

    CreateFileSystem();
    CreateAsyncReadManager();
    CreatePersistentManager();
    InstallSceneLoadingLayerServices();
    ASSERT_TRUE(GetFileSystem()->MountDataArchive(data.c_str(), (data + "/data.velto3d").c_str()));
    const core::string previousDirectory = GetFileSystem()->SetCurrentDirectory(data.c_str());
    BuildSettingsScenes build;
    build.scenePaths.push_back(core::string("Assets/Scenes/Start.unity"));
    build.levelNames.push_back(core::string("level0"));
    LoadingServices loading = GetLoadingServices();
    loading.buildSettingsScenes = &build;
    InstallLoadingServices(loading);
    Events().Clear();

    RuntimeSceneManager& manager = GetSceneManager();
    manager.CreateEmptySceneAndActivate();
    Events().Clear();
    static const uint8_t guid[16] = {};
    RuntimeScene* first = manager.LoadScene(build.scenePaths[0], core::string("level0"), core::string("sharedassets0.assets"), guid, 0,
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

    ReleasePreloadManager();
    DestroySceneManager();
    CreateSceneManager();
    loading = GetLoadingServices();
    loading.buildSettingsScenes = nullptr;
    InstallLoadingServices(loading);
    RemoveSceneLoadingLayerServices();
    GetFileSystem()->SetCurrentDirectory(previousDirectory.c_str());
    std::vector<Object*> objects;
    Object::CollectObjectsOfType(TYPEOF(Object), objects, false);
    for (Object* object : objects)
        if (!object->Is(TYPEOF(GameManager)) || object->Is(TYPEOF(LevelGameManager)))
            DeleteEngineObject(object);
    DestroyPersistentManager();
    DestroyAsyncReadManager();
    DestroyFileSystem();
    nftw(pattern, RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}
