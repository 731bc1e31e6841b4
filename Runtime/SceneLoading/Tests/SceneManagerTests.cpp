/*
 * Exercises the build list and the scene manager directly, without a persistence: name lookup,
 * load paths, refused loads, activation, merging, unloading and DontDestroyOnLoad. Script
 * callbacks from the services and listeners on the global callbacks append to one shared call
 * list, so a test can compare the exact order in which both sides hear of a change. Creating and
 * activating scenes also adds to that list, so tests clear it right before the step they examine.
 * Listeners on the global callbacks are unregistered within the test that registered them.
 */
#include <gtest/gtest.h>

#include "Runtime/SceneLoading/BuildSettingsScenes.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Runtime/SceneLoading/Tests/SceneTestSupport.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Transform/TransformServices.h"
#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
    // Static, because the global callbacks below are plain functions without access to the
    // fixture.
    std::vector<std::string>& Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    void RootEntered(GameObject* go) { Calls().push_back(std::string("root:") + go->GetName()); }
    void Merged(RuntimeScene*, RuntimeScene*) { Calls().push_back("merged"); }
    void SceneUnloadedEvent(int handle) { Calls().push_back("unloaded:" + std::to_string(handle)); }

    class SceneManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            DestroySceneManager();
            CreateSceneManager();
            Events().Clear();
            Calls().clear();
            services = LoadingServices();
            services.sceneUnloaded = [](int handle) { Calls().push_back("scripts-unloaded:" + std::to_string(handle)); };
            // Records "previous>next" by scene handle, so a test sees both which scene lost the
            // active role and which one took it.
            services.activeSceneChanged = [](int previous, int next) {
                Calls().push_back("scripts-active:" + std::to_string(previous) + ">" + std::to_string(next));
            };
            // The paths are picked for the lookup rules: indexes 1 and 2 share a short name when
            // case is ignored, index 2 lies outside Assets, and index 3 has no extension.
            const char* paths[] = { "Assets/Scenes/Menu.scene", "Assets/Scenes/Level2.scene", "Other/level2.scene", "Assets/noext" };
            for (size_t i = 0; i < 4; ++i)
            {
                build.scenePaths.push_back(core::string(paths[i]));
                build.levelNames.push_back(core::string(("level" + std::to_string(i)).c_str()));
            }
            HandBuildScenesToLoading(services, &build);
            InstallLoadingServices(services);
        }
        void TearDown() override
        {
            // Game objects go while their scenes still exist, because a destroyed root has to
            // leave its scene's root list.
            DestroyAllGameObjects();
            DestroySceneManager();
            CreateSceneManager();
            ResetLoadingServices();
        }
        static void DestroyAllGameObjects()
        {
            std::vector<Object*> all;
            Object::CollectObjectsOfType(TYPEOF(GameObject), all, true);
            // Destroying a parent also destroys its children, so the loop below works on ids and
            // resolves each one anew rather than trusting collected pointers.
            std::vector<int32_t> ids;
            for (Object* o : all)
                ids.push_back(o->GetInstanceID());
            for (int32_t id : ids)
                DestroyObjectChecked(ResolveInstanceID(id));
        }

        LoadingServices services;
        BuildSettingsScenes build;
    };
}

TEST_F(SceneManagerTest, SceneNamesResolveByShortNameOrFullPathIgnoringCase)
{
    // An index of -1 means no match. "Other/level2" reaches index 2 because a path outside Assets
    // loses only its extension in the second pass, while "Scenes/Level2" needs both the "Assets/"
    // prefix and the extension removed from "Assets/Scenes/Level2.scene".
    const struct { const char* name; int index; } cases[] = {
        { "menu", 0 },
        { "LEVEL2", 1 },                        // the first of two scenes with that short name
        { "assets/scenes/level2.SCENE", 1 },
        { "Other/Level2.scene", 2 },
        { "Scenes/Level2", 1 },                 // second pass: without "Assets/" and the extension
        { "Other/level2", 2 },
        { "Assets/Scenes/Level2", -1 },         // the second pass compares without "Assets/"
        { "Assets/noext", 3 },
        { "noext/x", -1 },
        { "Level2.scene", -1 },                 // short names carry no extension
        { "noext", 3 },
        { "Menu2", -1 },
        { "", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.index, build.SceneNameToIndex(c.name)) << c.name;
}

TEST_F(SceneManagerTest, LoadPathsNameTheSceneFilesAndTheSharedAssetsOfTheBuildIndex)
{
    core::string path, file, shared;
    int index = 0;
    // An empty name leaves the choice to the index. The file names derive from it: 3 gives
    // "level3" and "sharedassets3.assets".
    ASSERT_TRUE(GetSceneLoadPaths("", 3, path, file, shared, index));
    EXPECT_STREQ("Assets/noext", path.c_str());
    EXPECT_STREQ("level3", file.c_str());
    EXPECT_STREQ("sharedassets3.assets", shared.c_str());
    EXPECT_EQ(3, index);

    // With index -1 the name decides, and the index found is handed back through the last
    // argument.
    ASSERT_TRUE(GetSceneLoadPaths("level2", -1, path, file, shared, index));
    EXPECT_EQ(1, index);
    EXPECT_STREQ("sharedassets1.assets", shared.c_str());

    // 4 is the first index past the four scenes, and -2 is negative without being the -1 that
    // stands for a lookup by name.
    for (int bad : { 4, -2, 1000 })
    {
        EXPECT_FALSE(GetSceneLoadPaths("", bad, path, file, shared, index)) << bad;
        // The string still held "sharedassets1.assets" from the call that succeeded, so finding it
        // empty shows that a failed call clears it.
        EXPECT_TRUE(shared.empty());
    }
    EXPECT_FALSE(GetSceneLoadPaths("Missing", -1, path, file, shared, index));
}

TEST_F(SceneManagerTest, ScenesThatAreNotInTheBuildAreReportedAndNothingIsQueued)
{
    // The message depends on what the caller supplied: a name is quoted, an index without a name
    // is printed, and with neither the request itself is called invalid.
    const struct { const char* name; int index; const char* message; } cases[] = {
        { "Missing", -1, "Scene 'Missing' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\n"
                         "To add a scene to the build settings use the menu File->Build Settings..." },
        { "", 4, "Scene with build index: 4 couldn't be loaded because it has not been added to the build settings.\n"
                 "To add a scene to the build settings use the menu File->Build Settings..." },
        { "", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1" },
    };
    for (const auto& c : cases)
    {
        // One capture per case, so a message from an earlier case can not satisfy a later check.
        LogCapture log;
        EXPECT_EQ(nullptr, GetSceneManager().LoadSceneAsyncByNameOrIndex(core::string(c.name), c.index, false, false));
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
    // No empty scene was created in this test, so a refused load that left a scene behind would
    // show up as a count above 0.
    EXPECT_EQ(0u, GetSceneManager().GetSceneCount());
    EXPECT_EQ(0u, GetSceneManager().GetLoadingSceneCount());
}

TEST_F(SceneManagerTest, TheEmptySceneIsLoadedActiveAndHasDefaultLevelManagers)
{
    RuntimeSceneManager& manager = GetSceneManager();
    RuntimeScene* scene = manager.CreateEmptySceneAndActivate();
    EXPECT_EQ(scene, manager.GetActiveScene());
    EXPECT_EQ(kSceneLoaded, scene->GetLoadState());
    // A scene created in code has no place in the build list, which -1 expresses.
    EXPECT_EQ(-1, scene->GetBuildIndex());
    EXPECT_EQ(scene, manager.GetSceneByHandle(scene->GetHandle()));
    // DontDestroyOnLoad is missing from the scene count but can still be found by its handle.
    EXPECT_EQ(&manager.GetDontDestroyOnLoadScene(), manager.GetSceneByHandle(manager.GetDontDestroyOnLoadScene().GetHandle()));
    EXPECT_STREQ("DontDestroyOnLoad", manager.GetDontDestroyOnLoadScene().GetName().c_str());

    // Scene handles come from the instance-id counter: never an object's id.
    EXPECT_LT(scene->GetHandle(), 0);
    EXPECT_EQ(nullptr, ResolveInstanceID(scene->GetHandle()));

    GameManager* renderSettings = scene->GetLevelManager(kRenderSettingsSlot);
    ASSERT_NE(nullptr, renderSettings);
    EXPECT_STREQ("RenderSettings", renderSettings->GetName());
    // Activation put the scene's own render settings into the global slot, so both lookups give
    // the same object.
    EXPECT_EQ(renderSettings, GetManagerInSlot(kRenderSettingsSlot));
    EXPECT_EQ(GetManagerInSlot(kLightmapSettingsSlot), scene->GetLevelManager(kLightmapSettingsSlot));
}

// A root destroyed while no scene layer answers the transforms' hooks (a process that has not
// installed them, or has taken them away) still leaves its scene's list: the next root to join that
// list must not reach the destroyed one.
TEST_F(SceneManagerTest, ARootDestroyedWithoutTheSceneHooksLeavesItsScenesList)
{
    RuntimeSceneManager& manager = GetSceneManager();
    (void)manager.CreateEmptySceneAndActivate();
    GameObject* kept = NewSceneObject("Kept");
    ASSERT_TRUE(manager.DontDestroyOnLoad(kept));
    // The whole table is copied and only the scene hooks are blanked, so destroying Kept can still
    // use the other transform services.
    const TransformServices saved = GetTransformServices();
    TransformServices withoutHooks = saved;
    withoutHooks.scene = TransformSceneHooks{};
    InstallTransformServices(withoutHooks);
    DestroyObjectChecked(kept);
    // The hooks return before Next is created, since new roots join a scene through them.
    InstallTransformServices(saved);
    EXPECT_TRUE(RootNames(manager.GetDontDestroyOnLoadScene()).empty());

    GameObject* next = NewSceneObject("Next");
    ASSERT_TRUE(manager.DontDestroyOnLoad(next));
    EXPECT_EQ((std::vector<std::string>{ "Next" }), RootNames(manager.GetDontDestroyOnLoadScene()));
}

TEST_F(SceneManagerTest, NewRootsJoinTheActiveSceneAndDontDestroyOnLoadMovesWholeRootObjects)
{
    RuntimeSceneManager& manager = GetSceneManager();
    RuntimeScene* scene = manager.CreateEmptySceneAndActivate();
    Calls().clear();
    GetGlobalCallbacks().onRootTransformEnteredScene.Register(&RootEntered);
    // Player gets a recorder so that it has a component which can be passed to DontDestroyOnLoad
    // further down.
    GameObject* player = NewSceneObject("Player", true);
    GameObject* camera = NewSceneObject("Camera");
    GameObject* hand = NewSceneObject("Hand");
    ASSERT_TRUE(SetParent(TransformOf(hand), &TransformOf(player), true));
    // Roots are listed in the order they joined. Hand is missing because it left the list when it
    // was parented.
    EXPECT_EQ((std::vector<std::string>{ "Player", "Camera" }), RootNames(*scene));
    EXPECT_EQ(scene->GetHandle(), player->GetSceneHandle());

    // A component stands for its root game object.
    EXPECT_TRUE(manager.DontDestroyOnLoad(player->QueryComponent(TYPEOF(MeshFilter))));
    EXPECT_EQ((std::vector<std::string>{ "Camera" }), RootNames(*scene));
    EXPECT_EQ((std::vector<std::string>{ "Player" }), RootNames(manager.GetDontDestroyOnLoadScene()));
    // Hand was not passed to DontDestroyOnLoad. Its scene handle changed because a child belongs
    // to the scene of its root.
    EXPECT_EQ(manager.GetDontDestroyOnLoadScene().GetHandle(), hand->GetSceneHandle());

    {
        LogCapture log;
        EXPECT_FALSE(manager.DontDestroyOnLoad(hand));
        EXPECT_TRUE(log.Contains("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.")) << log.Text();
    }
    {
        // An object that is neither a game object nor a component is refused silently, whereas a
        // child game object is refused with a log entry.
        LogCapture log;
        MeshDouble* mesh = CreateObjectOfType<MeshDouble>();
        EXPECT_FALSE(manager.DontDestroyOnLoad(mesh));
        EXPECT_TRUE(log.Text().empty());
        // TearDown destroys game objects only, so the mesh has to be deleted here.
        DeleteEngineObject(mesh);
    }
    GetGlobalCallbacks().onRootTransformEnteredScene.Unregister(&RootEntered);
    // Hand was a root until it was parented; Player entered a root list twice.
    EXPECT_EQ((std::vector<std::string>{ "root:Player", "root:Camera", "root:Hand", "root:Player" }), Calls());
    (void)camera;
}

TEST_F(SceneManagerTest, UnloadingDestroysTheRootsMovesTheActiveSceneAndRefusesTheLastScene)
{
    RuntimeSceneManager& manager = GetSceneManager();
    RuntimeScene* first = manager.CreateEmptySceneAndActivate();
    const int firstHandle = first->GetHandle();
    GameObject* a = NewSceneObject("A");
    GameObject* child = NewSceneObject("Child");
    ASSERT_TRUE(SetParent(TransformOf(child), &TransformOf(a), true));
    const int32_t aID = a->GetInstanceID(), childID = child->GetInstanceID();
    const int32_t firstRenderSettings = first->GetLevelManagerID(1);
    // A second loaded scene is needed because the manager refuses to unload the last one.
    RuntimeScene* second = manager.CreateEmptySceneAndActivate();
    // Creating the second scene made it active. Switching back means the unload has to hand the
    // active role over, which is part of what is checked.
    ASSERT_TRUE(manager.SetActiveScene(first));
    Calls().clear();
    GetGlobalCallbacks().onSceneUnloaded.Register(&SceneUnloadedEvent);

    EXPECT_TRUE(manager.UnloadScene(first));

    GetGlobalCallbacks().onSceneUnloaded.Unregister(&SceneUnloadedEvent);
    EXPECT_EQ(second, manager.GetActiveScene());
    EXPECT_EQ(nullptr, ResolveInstanceID(aID));
    EXPECT_EQ(nullptr, ResolveInstanceID(childID));
    EXPECT_EQ(nullptr, ResolveInstanceID(firstRenderSettings));
    EXPECT_EQ(nullptr, manager.GetSceneByHandle(firstHandle));
    EXPECT_EQ(1u, manager.GetSceneCount());
    const std::string h1 = std::to_string(firstHandle), h2 = std::to_string(second->GetHandle());
    // The order matters to listeners: scripts first learn of the new active scene, then of the
    // unload, and the global callback comes last.
    EXPECT_EQ((std::vector<std::string>{ "scripts-active:" + h1 + ">" + h2, "scripts-unloaded:" + h1, "unloaded:" + h1 }), Calls());

    LogCapture log;
    // Only the second scene is left. DontDestroyOnLoad does not count as a loaded scene that could
    // take its place.
    EXPECT_FALSE(manager.UnloadScene(second));
    EXPECT_TRUE(log.Contains("Unloading the last loaded scene (build index: -1), is not supported. Please use "
                             "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."))
        << log.Text();
    EXPECT_EQ(kSceneLoaded, second->GetLoadState());
    EXPECT_FALSE(manager.UnloadScene(first == second ? nullptr : &manager.GetDontDestroyOnLoadScene()));
}

TEST_F(SceneManagerTest, ActivatingASceneInstallsItsLevelManagersAndTellsTheScripts)
{
    RuntimeSceneManager& manager = GetSceneManager();
    RuntimeScene* first = manager.CreateEmptySceneAndActivate();
    RuntimeScene* second = manager.CreateEmptySceneAndActivate();
    EXPECT_EQ(second->GetLevelManager(kRenderSettingsSlot), GetManagerInSlot(kRenderSettingsSlot));
    Calls().clear();
    EXPECT_TRUE(manager.SetActiveScene(first));
    EXPECT_FALSE(manager.SetActiveScene(first));  // already active
    EXPECT_EQ(first->GetLevelManager(kRenderSettingsSlot), GetManagerInSlot(kRenderSettingsSlot));
    // Two calls were made but only one entry is expected: a refused activation notifies nobody.
    EXPECT_EQ((std::vector<std::string>{ "scripts-active:" + std::to_string(second->GetHandle()) + ">" + std::to_string(first->GetHandle()) }),
              Calls());

    // A scene that is not loaded can not become active.
    second->SetLoadState(kSceneLoading);
    EXPECT_FALSE(manager.SetActiveScene(second));
    // The state is put back because GetLoadedScenes below has to count both scenes.
    second->SetLoadState(kSceneLoaded);
    dynamic_array<RuntimeScene*> loaded(kMemTempAlloc);
    manager.GetLoadedScenes(loaded);
    EXPECT_EQ(2u, loaded.size());
}

TEST_F(SceneManagerTest, MergingMovesTheRootsInOrderAndUnloadsTheEmptySource)
{
    RuntimeSceneManager& manager = GetSceneManager();
    RuntimeScene* destination = manager.CreateEmptySceneAndActivate();
    NewSceneObject("D1");
    // The source is created last and is therefore active, so the merge must also pass the active
    // role to the destination.
    RuntimeScene* source = manager.CreateEmptySceneAndActivate();
    GameObject* s1 = NewSceneObject("S1");
    NewSceneObject("S2");
    Calls().clear();
    GetGlobalCallbacks().onScenesMerged.Register(&Merged);

    manager.MergeSceneInto(source, destination);

    GetGlobalCallbacks().onScenesMerged.Unregister(&Merged);
    EXPECT_EQ((std::vector<std::string>{ "D1", "S1", "S2" }), RootNames(*destination));
    EXPECT_EQ(destination->GetHandle(), s1->GetSceneHandle());
    EXPECT_EQ(1u, manager.GetSceneCount());
    EXPECT_EQ(destination, manager.GetActiveScene());
    ASSERT_FALSE(Calls().empty());
    // Only the first entry is checked: merge listeners run before the notifications that follow
    // from unloading the source.
    EXPECT_EQ("merged", Calls()[0]);
}
