// A scene load started from managed code: the player data archive with two scenes in the build
// settings, loaded by name through SceneManager.LoadSceneAsync, then read back through the scene calls.
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/SceneCalls.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/AsyncOperation.h"
#include "Runtime/SceneLoading/BuildSettingsScenes.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/SceneLoading/PersistentLoadingBridge.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Testing/ArchiveWriter/ArchiveWriter.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace ve = VeltoEngine;

namespace sceneloadcalls
{
    // The result of remove is also the walk's: 0 goes on to the next entry, anything else stops
    // nftw.
    int RemoveSceneFile(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    std::string NameOfScene(int32_t handle)
    {
        ScriptingStringPtr name = SceneCall_GetNameInternal(handle);
        return name != nullptr ? NativeText(name) : "<none>";
    }

    // What the scene event handlers heard.
    std::vector<std::string>& Heard()
    {
        // Lives as long as the process and is shared by the handlers, which are plain functions; a
        // test clears it before it starts listening.
        static std::vector<std::string> heard;
        return heard;
    }
    // The mode is written as its number, so a load with mode 0 of the scene Forest gives "loaded
    // Forest 0".
    void SceneLoaded(ve::Scene scene, ve::LoadSceneMode mode) { Heard().push_back("loaded " + NameOfScene(scene.m_Handle) + " " + std::to_string(int(mode))); }
    // Records whether the handle was set, not the scene's name: "unloaded 1" for a non-zero
    // handle, "unloaded 0" otherwise.
    void SceneUnloaded(ve::Scene scene) { Heard().push_back("unloaded " + std::to_string(scene.m_Handle != 0)); }
    void ActiveSceneChanged(ve::Scene, ve::Scene next) { Heard().push_back("active " + NameOfScene(next.m_Handle)); }

    // Makes a delegate without a target object over one of the static handlers above. The name and
    // parameter count must match a method registered below, and its signature must fit the
    // delegate class.
    managed::Delegate* SceneHandler(managed::Class* delegateClass, const char* name, int parameters)
    {
        // Declared on the first call and reused afterwards, so the handlers all belong to one
        // managed class.
        static managed::Class* handlers = [] {
            auto builder = managed::DeclareDerivedClass(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "Tests", "SceneEventHandlers",
                                                        managed::GetCoreClass("System", "Object"));
            builder.Method<&SceneLoaded>("SceneLoaded");
            builder.Method<&SceneUnloaded>("SceneUnloaded");
            builder.Method<&ActiveSceneChanged>("ActiveSceneChanged");
            return builder.Get();
        }();
        return managed::DelegateNew(delegateClass, nullptr, managed::ClassGetMethodFromName(handlers, name, parameters));
    }

    // Live game objects of the name.
    int CountGameObjectsNamed(const char* name)
    {
        std::vector<Object*> gameObjects;
        Object::CollectObjectsOfType(TYPEOF(GameObject), gameObjects, false);
        int count = 0;
        // Counts instead of stopping at the first match, so a root object loaded twice gives 2 and
        // fails a check for 1.
        for (Object* object : gameObjects)
            count += std::string(object->GetName()) == name ? 1 : 0;
        return count;
    }
}

namespace
{
    // The scene lists the fixture hands to scene loading as the build settings' lists.
    const BuildSettingsScenes* g_BuildScenes = nullptr;
    const BuildSettingsScenes* FixtureBuildScenes() { return g_BuildScenes; }

    // The build: "Assets/Scenes/Menu.scene" (level0, an empty game object "Title") and
    // "Assets/Scenes/Forest.scene" (level1, "Tree"), each with shared assets holding an empty
    // preload list, packed into the player data archive and mounted with the real file system,
    // persistent manager and loading bridge.
    class SceneLoadCallTest : public ScriptComponentTest
    {
    protected:
        // Works in two halves: the scenes are first built from live objects and written to the
        // archive, then the file system, persistent manager and loading layer are created to read
        // them back. A failed ASSERT leaves SetUp early, but TearDown still runs, so it has to
        // cope with either half being incomplete.
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            // A writable array, because mkdtemp puts the unique name in place of the X characters.
            char pattern[] = "/tmp/velto-scenecalls-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            m_Folder = pattern;
            const std::string data = m_Folder + "/Data";
            ASSERT_EQ(0, mkdir(data.c_str(), 0755));

            archivewriter::ArchiveWriter archive;
            const char* roots[] = {"Title", "Tree"};
            for (int level = 0; level < 2; ++level)
            {
                GameObject* root = NewGameObject(roots[level]);
                serializedwriter::SerializedFileWriter scene;
                // The local ids are per file: in both level files the game object is 1 and its
                // first component 2.
                scene.AddObject(*root, 1);
                scene.AddObject(*root->GetComponentPtrAtIndex(0), 2);
                PreloadData* preload = static_cast<PreloadData*>(ProduceObjectFromType(TYPEOF(PreloadData), TYPEOF(PreloadData), 0, kMemBaseObject, kCreateObjectDefault));
                ASSERT_NE(nullptr, preload);
                serializedwriter::SerializedFileWriter shared;
                shared.AddObject(*preload, 1);
                // The number ties the files together: level 1 gives "level1" and
                // "sharedassets1.assets". The level name must equal the entry in
                // m_Build.levelNames.
                archive.AddFile("level" + std::to_string(level), scene.Build());
                archive.AddFile("sharedassets" + std::to_string(level) + ".assets", shared.Build());
                // The source objects go once their bytes are in the archive. A "Tree" found after
                // a load therefore comes from the file and not from here.
                ASSERT_TRUE(DestroyObjectChecked(root, true));
                DeleteEngineObject(preload);
            }
            ASSERT_TRUE(archive.WriteFile(data + "/data.velto3d", archivewriter::kLayoutVeltoFS));

            CreateFileSystem();
            CreateAsyncReadManager();
            CreatePersistentManager();
            InstallPersistentLayer();
            InstallSceneLoadingLayer();
            // Set as soon as the layers exist and before the mount can fail, so that TearDown also
            // removes them after a failed mount.
            m_Mounted = true;
            ASSERT_TRUE(GetFileSystem()->MountDataArchive(data.c_str(), (data + "/data.velto3d").c_str()));
            m_PreviousDirectory = GetFileSystem()->SetCurrentDirectory(data.c_str());
            // Both lists share one index, which is the build index: Forest.scene is entry 1 and
            // its data is entry 1 of the level names, "level1".
            m_Build.scenePaths.push_back(core::string("Assets/Scenes/Menu.scene"));
            m_Build.scenePaths.push_back(core::string("Assets/Scenes/Forest.scene"));
            m_Build.levelNames.push_back(core::string("level0"));
            m_Build.levelNames.push_back(core::string("level1"));
            // Changes one entry of a copy and installs the whole, so the entries set by the
            // loading layer stay.
            LoadingServices loading = GetLoadingServices();
            g_BuildScenes = &m_Build;
            loading.getBuildSettingsScenes = &FixtureBuildScenes;
            InstallLoadingServices(loading);
        }

        void TearDown() override
        {
            if (m_Mounted)
            {
                // Loading is shut down first, before the objects and scenes it works on are
                // destroyed.
                ReleasePreloadManager();
                std::vector<Object*> gameObjects;
                Object::CollectObjectsOfType(TYPEOF(GameObject), gameObjects, false);
                // Ids are kept instead of pointers because destroying a parent also destroys its
                // children. A pointer to such a child would dangle, while its id just finds
                // nothing.
                std::vector<int32_t> ids;
                for (Object* object : gameObjects)
                    ids.push_back(object->GetInstanceID());
                for (int32_t id : ids)
                    if (Object* object = FindRegisteredObject(id))
                        (void)DestroyObjectChecked(object, true);  // a child went with its parent already
                DestroySceneManager();
                // The tests of this fixture use a scene manager without creating one, so a new,
                // empty one is left in place of the old.
                CreateSceneManager();
                LoadingServices loading = GetLoadingServices();
                // The callback leads to m_Build, a member of this fixture, so it must be gone
                // before the fixture is.
                loading.getBuildSettingsScenes = nullptr;
                InstallLoadingServices(loading);
                RemoveSceneLoadingLayerServices();
                GetFileSystem()->SetCurrentDirectory(m_PreviousDirectory.c_str());
                // Preload lists read from the shared assets are not game objects, so the loop
                // above left them. They are deleted while the persistent manager still exists.
                std::vector<Object*> loaded;
                Object::CollectObjectsOfType(TYPEOF(PreloadData), loaded, false);
                for (Object* object : loaded)
                    DeleteEngineObject(object);
                // Taken down in the reverse order of their creation in SetUp.
                DestroyPersistentManager();
                DestroyAsyncReadManager();
                DestroyFileSystem();
            }
            // Outside the m_Mounted check, since the folder may exist although SetUp stopped
            // before mounting. FTW_DEPTH visits a folder's contents before the folder itself,
            // which remove needs, as it fails on a folder that is not empty. FTW_PHYS keeps the
            // walk from following symbolic links.
            if (!m_Folder.empty())
                nftw(m_Folder.c_str(), &sceneloadcalls::RemoveSceneFile, 16, FTW_DEPTH | FTW_PHYS);
            ScriptComponentTest::TearDown();
        }

        // Steps the loading until the operation is done (at most 20 seconds).
        bool RunUntilDone(AsyncOperation& operation)
        {
            // A steady clock, so a change of the system time neither shortens nor extends the
            // limit.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!operation.IsDone() && std::chrono::steady_clock::now() < deadline)
            {
                // Waiting alone is not enough: the load is moved on by these calls, and the short
                // sleep leaves time to other threads.
                GetPreloadManager().UpdatePreloading();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Asked once more after the loop, so a load that finishes in the last step counts as
            // done and a timeout gives false.
            return operation.IsDone();
        }

        std::string m_Folder;
        core::string m_PreviousDirectory;
        BuildSettingsScenes m_Build;
        bool m_Mounted = false;
    };
}

TEST_F(SceneLoadCallTest, ASceneOfTheBuildLoadsByNameFromManagedCodeAndAnUnknownNameStartsNothing)
{
    GetSceneManager().CreateEmptySceneAndActivate();
    EXPECT_EQ(2, SceneManagerCall_GetSceneCountInBuildSettings());

    // Lower case and without folder or extension, yet it must find "Assets/Scenes/Forest.scene".
    ve::AsyncOperation* wrapper = ve::SceneManager_LoadSceneAsync(ManagedText("forest"));
    ASSERT_NE(nullptr, wrapper);
    ASSERT_NE(nullptr, wrapper->m_Ptr);
    // Taken from the wrapper now, because m_Ptr is null after InternalDestroy; the reference must
    // not be used past that call.
    AsyncOperation& operation = *static_cast<AsyncOperation*>(wrapper->m_Ptr);
    // The operation holds its managed object, which owns the load's reference.
    EXPECT_EQ(static_cast<ScriptingObjectPtr>(wrapper), operation.GetCachedScriptingObject());
    ASSERT_TRUE(RunUntilDone(operation));
    GetPreloadManager().WaitForAllOperations();

    int32_t active = 0;
    SceneManagerCall_GetActiveScene(&active);
    EXPECT_EQ("Forest", sceneloadcalls::NameOfScene(active));
    // Forest is the second path of the build settings, hence index 1, although it is the one scene
    // loaded and so sits at index 0 in GetSceneAt.
    EXPECT_EQ(1, SceneCall_GetBuildIndexInternal(active));
    int32_t first = 0;
    SceneManagerCall_GetSceneAt(0, &first);
    EXPECT_EQ(active, first);
    // Index 1 being out of range shows that the load replaced the empty start-up scene instead of
    // adding to it.
    const RaisedException beyond = CatchManaged([] {
        int32_t handle = 0;
        SceneManagerCall_GetSceneAt(1, &handle);
    });
    EXPECT_EQ("Scene index \"1\" is out of range.", beyond.message);
    EXPECT_EQ(1, sceneloadcalls::CountGameObjectsNamed("Tree"));

    // The finaliser's call: the handle on the managed object and the reference go.
    AsyncOperationCall_InternalDestroy(wrapper);
    EXPECT_EQ(nullptr, wrapper->m_Ptr);

    // A name the build settings lack starts nothing: no operation, the scene stays.
    ScriptLogCapture log;
    EXPECT_EQ(nullptr, ve::SceneManager_LoadSceneAsync(ManagedText("Swamp")));
    EXPECT_TRUE(log.Contains("Scene 'Swamp' couldn't be loaded because it has not been added to the build settings"));
    // Reuses the variable for the active scene's handle, which must be the same as before the
    // failed load.
    SceneManagerCall_GetActiveScene(&first);
    EXPECT_EQ(active, first);
}

// The engine's loading events reach the scene manager's managed events.
TEST_F(SceneLoadCallTest, TheSceneEventsFireThroughTheEnginesLoadingEvents)
{
    // Gives the load a scene to replace; without it there would be nothing to unload and no such
    // event to hear.
    GetSceneManager().CreateEmptySceneAndActivate();
    // The last argument is the handler's parameter count: 2 for a scene and its mode, 1 for the
    // unloaded scene, 2 for the previous and the next active scene.
    managed::Delegate* loaded = sceneloadcalls::SceneHandler(ve::SceneManager_SceneLoadedClass(), "SceneLoaded", 2);
    managed::Delegate* unloaded = sceneloadcalls::SceneHandler(ve::SceneManager_SceneUnloadedClass(), "SceneUnloaded", 1);
    managed::Delegate* changed = sceneloadcalls::SceneHandler(ve::SceneManager_ActiveSceneChangedClass(), "ActiveSceneChanged", 2);
    ve::SceneManager_add_sceneLoaded(loaded);
    ve::SceneManager_add_sceneUnloaded(unloaded);
    ve::SceneManager_add_activeSceneChanged(changed);
    // Emptied after subscribing and right before the load, so the lines checked below come from
    // this load.
    sceneloadcalls::Heard().clear();

    ve::AsyncOperation* wrapper = ve::SceneManager_LoadSceneAsync(ManagedText("Forest"));
    ASSERT_NE(nullptr, wrapper);
    ASSERT_TRUE(RunUntilDone(*static_cast<AsyncOperation*>(wrapper->m_Ptr)));
    GetPreloadManager().WaitForAllOperations();
    AsyncOperationCall_InternalDestroy(wrapper);
    // The handlers are removed before the checks, so that later scene changes, those of TearDown
    // included, no longer reach them.
    ve::SceneManager_remove_sceneLoaded(loaded);
    ve::SceneManager_remove_sceneUnloaded(unloaded);
    ve::SceneManager_remove_activeSceneChanged(changed);

    const std::vector<std::string>& heard = sceneloadcalls::Heard();
    // Looks for a line at any position: the test requires that each event was heard, not in which
    // order or how often.
    auto has = [&](const std::string& line) { return std::find(heard.begin(), heard.end(), line) != heard.end(); };
    EXPECT_TRUE(has("loaded Forest 0")) << ::testing::PrintToString(heard);
    EXPECT_TRUE(has("unloaded 1")) << ::testing::PrintToString(heard);
    EXPECT_TRUE(has("active Forest")) << ::testing::PrintToString(heard);
}
