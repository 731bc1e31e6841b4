/*
 * Drives scene loads from request to activation through the scene manager and the preload manager,
 * with an in-memory persistence supplying the files. The fixture installs services whose callbacks
 * append strings to a shared event record, so tests compare the order of reads, wakes and script
 * notifications by index. A typical test queues a load, pumps the preload manager until the
 * operation is done, and then inspects scenes, objects and events. The operation is released last,
 * because its scene and progress are still read after it completes.
 */
#include <gtest/gtest.h>

#include "Runtime/SceneLoading/BuildSettingsScenes.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Runtime/SceneLoading/Tests/SceneTestSupport.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
    typedef FakeLoadingPersistence::FileObject F;

    // A function-local static holds the list because RecordTiming is registered as a plain
    // function and has no fixture to write to.
    std::vector<std::string>& Timings()
    {
        static std::vector<std::string> timings;
        return timings;
    }
    void RecordTiming(const SceneLoadTimes& times, const char* name)
    {
        // A load of the scene at build index 1 is recorded as "Forest:1".
        Timings().push_back(std::string(name) + ":" + std::to_string(times.buildIndex));
    }

    class SceneLoadingTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            DestroySceneManager();
            CreateSceneManager();
            // The records are cleared after the manager was rebuilt, so nothing recorded by the
            // rebuild counts for the test.
            Events().Clear();
            Timings().clear();
            services = LoadingServices();
            // The string ends in the load mode: the tests expect ":0" after a single load and ":1"
            // after an additive one.
            services.sceneLoaded = [](int handle, int mode) { Events().Add("scripts-loaded:" + std::to_string(handle) + ":" + std::to_string(mode)); };
            services.collectUnusedAssets = [](int flag) { Events().Add("collect:" + std::to_string(flag)); };
            services.markFirstFrame = []() { Events().Add("first-frame"); };
            services.runAfterSceneLoadInitializers = []() { Events().Add("after-load-initializers"); };
            const char* paths[] = { "Assets/Scenes/Start.scene", "Assets/Scenes/Forest.scene", "Assets/Scenes/Overlay.scene" };
            for (size_t i = 0; i < 3; ++i)
            {
                // The position in the array is the build index, and both lists must grow together:
                // Forest is index 1, so its scene file is "level1" and its shared assets are
                // "sharedassets1.assets".
                build.scenePaths.push_back(core::string(paths[i]));
                build.levelNames.push_back(core::string(("level" + std::to_string(i)).c_str()));
            }
            // The services point at the fixture's own persistence and build list, so TearDown has
            // to reset them before these members are destroyed.
            services.persistence = &persistence;
            HandBuildScenesToLoading(services, &build);
            InstallLoadingServices(services);

            // Forest: a game object with its transform and a recorder, a material, and a global
            // manager that must not be loaded with the scene; its shared assets hold a texture.
            persistence.AddFile("level1", { F{ 1, TYPEOF(GameObject), "Tree" }, F{ 2, TYPEOF(Transform), "" },
                                            F{ 3, TYPEOF(MeshFilter), "" }, F{ 4, TYPEOF(Material), "Bark" },
                                            F{ 5, TYPEOF(PlayerSettings), "Settings" }, F{ 6, nullptr, "Unknown" } });
            // Local ids count per file: 2 is a texture here, while 2 in "level1" is Tree's
            // transform.
            persistence.AddFile("sharedassets1.assets", { F{ 2, TYPEOF(Texture2D), "Leaves" } });
            persistence.AddFile("level2", { F{ 1, TYPEOF(GameObject), "Hud" }, F{ 2, TYPEOF(Transform), "" } });
        }
        void TearDown() override
        {
            // The preload manager goes first, so no queued operation is left to touch objects or
            // scenes that are destroyed below.
            ReleasePreloadManager();
            std::vector<Object*> all;
            Object::CollectObjectsOfType(TYPEOF(GameObject), all, true);
            // Ids are gathered before the first destruction because destroying a parent takes its
            // children along. The pointers in the list could then dangle, while an id is looked up
            // afresh on each turn.
            std::vector<int32_t> ids;
            for (Object* o : all)
                ids.push_back(o->GetInstanceID());
            for (int32_t id : ids)
                DestroyObjectChecked(ResolveInstanceID(id));
            DestroySceneManager();
            // SetUp begins by destroying a manager, so a fresh one is left behind for whatever
            // runs next.
            CreateSceneManager();
            ResetLoadingServices();
        }

        // Runs frames until the operation is done.
        void RunUntilDone(LoadSceneOperation* op)
        {
            // Each poll pumps one frame, so the load only moves on while this loop runs. WaitUntil
            // gives up after 20 seconds, which turns a stuck load into a failure instead of a
            // hang. The helper returns void because the ASSERT macros require that.
            ASSERT_TRUE(WaitUntil([op]() {
                GetPreloadManager().UpdatePreloading();
                return op->IsDone();
            }));
        }

        int IndexOfWake(const std::string& prefix)
        {
            std::vector<std::string> events = Events().Events();
            for (size_t i = 0; i < events.size(); ++i)
                if (events[i].compare(0, prefix.size(), prefix) == 0)
                    return int(i);
            return -1;
        }

        LoadingServices services;
        FakeLoadingPersistence persistence;
        BuildSettingsScenes build;
    };
}

TEST_F(SceneLoadingTest, ASingleLoadReplacesTheScenesKeepsDontDestroyOnLoadObjectsAndWakesTheNewObjectsInClassOrder)
{
    RuntimeSceneManager& manager = GetSceneManager();
    RuntimeScene* start = manager.CreateEmptySceneAndActivate();
    const int startHandle = start->GetHandle();
    GameObject* old = NewSceneObject("Old");
    GameObject* keeper = NewSceneObject("Keeper", true);
    GameObject* keeperChild = NewSceneObject("KeeperChild");
    ASSERT_TRUE(SetParent(TransformOf(keeperChild), &TransformOf(keeper), 1));
    keeperChild->Object::SetHideFlags(4);  // carried the flag before the load: keeps it
    // Old is freed by the load, so its fate can only be checked through an id noted beforehand.
    const int32_t oldID = old->GetInstanceID(), keeperID = keeper->GetInstanceID(), childID = keeperChild->GetInstanceID();
    ASSERT_TRUE(manager.DontDestroyOnLoad(keeper));
    Timings().clear();
    GetSceneLoadTimingCallbacks().Register(&RecordTiming);

    // Index -1 asks for a lookup by name, and "forest" finds Assets/Scenes/Forest.scene because
    // case is ignored. The third argument selects an additive load, the fourth a load that must
    // complete within the next frame.
    LoadSceneOperation* op = manager.LoadSceneAsyncByNameOrIndex(core::string("forest"), -1, false, false);
    ASSERT_NE(nullptr, op);
    RuntimeScene* forest = op->GetScene();
    // The scene exists, and has its name from the build path, before any frame has run.
    EXPECT_EQ(kSceneLoading, forest->GetLoadState());
    EXPECT_STREQ("Forest", forest->GetName().c_str());
    RunUntilDone(op);
    GetPreloadManager().WaitForAllOperations();  // the unused-asset unload queued behind it
    // The callback list is global, so the registration must be taken back or later loads in other
    // tests would still report here.
    GetSceneLoadTimingCallbacks().Unregister(&RecordTiming);

    // The old scene and its objects are gone; the kept ones survive with their own flags.
    EXPECT_EQ(nullptr, ResolveInstanceID(oldID));
    EXPECT_EQ(nullptr, manager.GetSceneByHandle(startHandle));
    ASSERT_NE(nullptr, ResolveInstanceID(keeperID));
    ASSERT_NE(nullptr, ResolveInstanceID(childID));
    // The two checks show that the load leaves hide flag 4 as it found it: 0 on Keeper, which
    // never carried it, and 4 on the child, which did.
    EXPECT_EQ(0, ResolveInstanceID(keeperID)->GetHideFlags() & 4);
    EXPECT_EQ(4, ResolveInstanceID(childID)->GetHideFlags() & 4);

    // Only the new scene and DontDestroyOnLoad remain, and the new one is active.
    ASSERT_EQ(1u, manager.GetSceneCount());
    // The count of 1 leaves out DontDestroyOnLoad, which the manager keeps apart from its indexed
    // scenes.
    EXPECT_EQ(forest, manager.GetSceneAt(0));
    EXPECT_EQ(forest, manager.GetActiveScene());
    EXPECT_EQ(kSceneLoaded, forest->GetLoadState());
    EXPECT_EQ(0u, manager.GetLoadingSceneCount());
    EXPECT_EQ((std::vector<std::string>{ "Keeper" }), RootNames(manager.GetDontDestroyOnLoadScene()));
    EXPECT_EQ((std::vector<std::string>{ "Tree" }), RootNames(*forest));
    EXPECT_FLOAT_EQ(1.0f, op->GetProgress());

    // The global manager of the scene file was not loaded; the unknown class was asked for but
    // produced nothing.
    EXPECT_FALSE(Events().Has("read:Settings"));
    // Assets were finished before the activation; the scene objects woke together by class.
    const int texture = Events().IndexOf("wake:Texture2D:Leaves");
    const int material = Events().IndexOf("wake:Material:Bark");
    // The recorder has an empty name in the file. A component answers with its game object's name,
    // hence "Tree".
    const int recorder = Events().IndexOf("wake:MeshFilter:Tree");
    // A missing event has index -1 and would pass the EXPECT_LT checks below, so presence is
    // asserted first.
    ASSERT_GE(texture, 0);
    ASSERT_GE(material, 0);
    ASSERT_GE(recorder, 0);
    EXPECT_LT(texture, recorder);
    EXPECT_LT(material, recorder);
    // "OnLevelWasLoaded" went to the active game objects with the build index, then the scripts heard.
    EXPECT_TRUE(Events().Has("level:Tree:1"));
    EXPECT_TRUE(Events().Has("level:Keeper:1"));
    EXPECT_LT(Events().IndexOf("level:Tree:1"), Events().IndexOf("scripts-loaded:" + std::to_string(forest->GetHandle()) + ":0"));
    EXPECT_TRUE(Events().Has("first-frame"));
    EXPECT_TRUE(Events().Has("collect:1"));
    EXPECT_EQ((std::vector<std::string>{ "Forest:1" }), Timings());
    // The scene's files were closed after loading.
    EXPECT_EQ((std::vector<std::string>{ "level1", "sharedassets1.assets" }), persistence.unloadedStreams);
    op->Release();
}

TEST_F(SceneLoadingTest, TheSceneIsActivatedOneStepAfterItsLastAssetWasFinished)
{
    GetSceneManager().CreateEmptySceneAndActivate();
    // With an empty name the build index alone picks the scene, here 1 for Forest.
    LoadSceneOperation* op = GetSceneManager().LoadSceneAsyncByNameOrIndex(core::string(""), 1, true, false);
    ASSERT_NE(nullptr, op);
    GetPreloadManager().UpdatePreloadingSingleStep(0, 0);
    // The condition only reads the state and pumps nothing, so after the one step above the
    // reading has to reach kLoaded by itself. The steps below then start from a load that is fully
    // read but not yet integrated.
    ASSERT_TRUE(WaitUntil([op]() { return op->GetPreloadState() == PreloadManagerOperation::kLoaded; }));

    // The step that finishes the last asset does not activate.
    EXPECT_FALSE(GetPreloadManager().UpdatePreloadingSingleStep(0, 1000));
    EXPECT_TRUE(Events().Has("wake:Texture2D:Leaves")) << ::testing::PrintToString(Events().Events());
    EXPECT_EQ(kSceneLoading, op->GetScene()->GetLoadState());
    // The return value tells the steps apart: false while the operation is unfinished, true for
    // the step that activates the scene and completes it.
    EXPECT_TRUE(GetPreloadManager().UpdatePreloadingSingleStep(0, 1000));
    EXPECT_EQ(kSceneLoaded, op->GetScene()->GetLoadState());
    op->Release();
}

TEST_F(SceneLoadingTest, AnAdditiveLoadKeepsTheLoadedScenesAndTheManagerSlots)
{
    RuntimeSceneManager& manager = GetSceneManager();
    RuntimeScene* start = manager.CreateEmptySceneAndActivate();
    GameObject* old = NewSceneObject("Old");
    // Noted before the load, so that the later comparison can tell the active scene's manager from
    // the one Overlay brings along.
    GameManager* renderSettings = GetManagerInSlot(kRenderSettingsSlot);
    ASSERT_NE(nullptr, renderSettings);

    LoadSceneOperation* op = manager.LoadSceneAsyncByNameOrIndex(core::string("Overlay"), -1, true, false);
    ASSERT_NE(nullptr, op);
    RunUntilDone(op);

    EXPECT_EQ(old, ResolveInstanceID(old->GetInstanceID()));
    EXPECT_EQ(2u, manager.GetSceneCount());
    EXPECT_EQ(start, manager.GetActiveScene());
    EXPECT_EQ(renderSettings, GetManagerInSlot(kRenderSettingsSlot));
    EXPECT_NE(nullptr, op->GetScene()->GetLevelManager(kRenderSettingsSlot));  // collected, not installed
    EXPECT_EQ((std::vector<std::string>{ "Hud" }), RootNames(*op->GetScene()));
    EXPECT_FALSE(Events().Has("level:Hud:2"));  // additive loads send no "OnLevelWasLoaded"
    EXPECT_FALSE(Events().Has("collect:1"));    // and queue no unused-asset unload
    EXPECT_TRUE(Events().Has("scripts-loaded:" + std::to_string(op->GetScene()->GetHandle()) + ":1"));
    op->Release();
}

TEST_F(SceneLoadingTest, TheFirstSceneLoadsSynchronouslyWithoutOnLevelWasLoaded)
{
    RuntimeSceneManager& manager = GetSceneManager();
    manager.CreateEmptySceneAndActivate();
    GameObject* stray = NewSceneObject("Stray");
    ASSERT_TRUE(manager.DontDestroyOnLoad(stray));
    static const uint8_t guid[16] = {};
    // Start-up empties the DontDestroyOnLoad roots before the first scene.
    manager.GetDontDestroyOnLoadScene().ClearRoots();
    // No frame is pumped in this test: LoadScene has to return with the scene loaded and active,
    // and with nothing left pending in the preload manager.
    RuntimeScene* first = manager.LoadScene(core::string("Assets/Scenes/Forest.scene"), core::string("level1"),
                                            core::string("sharedassets1.assets"), guid, 1, kLoadSceneFirst);

    EXPECT_EQ(kSceneLoaded, first->GetLoadState());
    EXPECT_EQ(first, manager.GetActiveScene());
    EXPECT_EQ(1u, manager.GetSceneCount());
    EXPECT_FALSE(Events().Has("level:Tree:1"));
    EXPECT_TRUE(Events().Has("after-load-initializers"));
    EXPECT_TRUE(Events().Has("wake:MeshFilter:Tree"));
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());
}

TEST_F(SceneLoadingTest, TheSharedAssetsPreloadListIsLoadedFirst)
{
    // Local id 1 of the shared assets is the preload data naming an asset of another file.
    persistence.AddFile("other.assets", { F{ 9, TYPEOF(Mesh), "Rock" } });
    const int32_t rock = persistence.GetInstanceIDFromPathAndLocalID("other.assets", 9);
    // Adding the file again replaces the listing from SetUp, which had no object with local id 1.
    persistence.AddFile("sharedassets1.assets", { F{ 1, TYPEOF(PreloadData), "" }, F{ 2, TYPEOF(Texture2D), "Leaves" } });
    PreloadData* preloadData = static_cast<PreloadData*>(
        persistence.LoadObjectThreaded(persistence.GetInstanceIDFromPathAndLocalID("sharedassets1.assets", 1)));
    ASSERT_NE(nullptr, preloadData);
    // The persistence gives a produced object only its name, so the list is filled by hand. The
    // object stays in the activation queue, and the load below finds this filled instance under
    // the same id instead of producing an empty one.
    preloadData->GetAssets().push_back(PPtr<Object>(rock));

    GetSceneManager().CreateEmptySceneAndActivate();
    LoadSceneOperation* op = GetSceneManager().LoadSceneAsyncByNameOrIndex(core::string("Forest"), -1, true, false);
    RunUntilDone(op);

    const int readRock = Events().IndexOf("read:Rock");
    ASSERT_GE(readRock, 0);
    EXPECT_LT(readRock, Events().IndexOf("read:Leaves"));
    EXPECT_LT(readRock, Events().IndexOf("read:Tree"));
    EXPECT_TRUE(Events().Has("wake:Mesh:Rock"));
    op->Release();
}

TEST_F(SceneLoadingTest, ALoadThatMustCompleteFinishesWithinTheNextFrame)
{
    GetSceneManager().CreateEmptySceneAndActivate();
    LoadSceneOperation* op = GetSceneManager().LoadSceneAsyncByNameOrIndex(core::string("Forest"), -1, false, true);
    // A single call, not RunUntilDone: the fourth argument above obliges this one frame to finish
    // everything, including the unused-asset unload that a single load queues.
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());
    op->Release();
}

TEST_F(SceneLoadingTest, LoadErrorsOfTheSceneFileAreReportedAndTheLoadStillCompletes)
{
    // Only an error text is attached. The file itself keeps its objects, so the load can still run
    // to its end.
    persistence.loadErrors["level1"] = "Failed to load 'level1' because its serialized file version is higher than what this version of Velto supports.";
    GetSceneManager().CreateEmptySceneAndActivate();
    // The capture collects entries only while it is in scope, so it is created before the load
    // starts.
    LogCapture log;
    LoadSceneOperation* op = GetSceneManager().LoadSceneAsyncByNameOrIndex(core::string("Forest"), -1, true, false);
    RunUntilDone(op);
    EXPECT_TRUE(log.Contains("Failed to load 'level1' because its serialized file version is higher than what this version of Velto supports."));
    EXPECT_EQ(kSceneLoaded, op->GetScene()->GetLoadState());
    op->Release();
}

TEST_F(SceneLoadingTest, QuittingRemovesTheScenesStillLoading)
{
    RuntimeSceneManager& manager = GetSceneManager();
    manager.CreateEmptySceneAndActivate();
    LoadSceneOperation* op = manager.LoadSceneAsyncByNameOrIndex(core::string("Overlay"), -1, true, false);
    ASSERT_NE(nullptr, op);

    StopPreloadManager();  // never started: released without loading
    EXPECT_FALSE(op->IsDone());
    // Stopping the preload manager does not touch the scene list: Overlay is still counted next to
    // the empty scene, as loading.
    EXPECT_EQ(2u, manager.GetSceneCount());
    EXPECT_EQ(1u, manager.GetLoadingSceneCount());

    manager.UnloadLoadingScenes();
    EXPECT_EQ(0u, manager.GetLoadingSceneCount());
    EXPECT_EQ(1u, manager.GetSceneCount());
    // The manager no longer lists the scene here, but it can still be read through the operation,
    // so the release has to come after this check.
    EXPECT_EQ(kSceneNotLoaded, op->GetScene()->GetLoadState());
    op->Release();
}
