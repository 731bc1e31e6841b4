#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "GameScripts/Sample/SampleScript.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Misc/Assets/AssetsServices.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Runtime/Utilities/LayerRegistry.h"
#include "Runtime/Utilities/ModuleRegistry.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Version.h"
#include "Testing/Harness/EngineTestEnvironment.h"
#include "Testing/ContentBuilder/ContentBuilder.h"

namespace
{
    // The managed runtime the tests start stops before the process ends (its finaliser thread).
    class PlayerStartupTestEnvironment : public EngineTestEnvironment
    {
    public:
        // The player's own stop of its engine services, as its clean-up runs it.
        void TearDown() override { GetPlayerServices().shutdownEngineServices(); }
    };

    // The steps of the start with graphics that reach subsystems through the player's services.
    std::vector<std::string> g_GraphicsSteps;
    void RecordFrameManagers() { g_GraphicsSteps.push_back("frame managers"); }
    void RecordShaderGlobals(bool first) { g_GraphicsSteps.push_back(first ? "shader globals, first" : "shader globals"); }
    void RecordBuiltinAssets() { g_GraphicsSteps.push_back("built-in assets"); }
    void RecordAlwaysIncluded() { g_GraphicsSteps.push_back("always-included shaders"); }
    void RecordTierSettings() { g_GraphicsSteps.push_back("tier settings"); }
    void RecordShaderTime(double time) { g_GraphicsSteps.push_back("shader time " + std::to_string(int(time))); }

    std::string g_StartupPrinted;
    bool RecordStartupPrint(int, const char* format, va_list args)
    {
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        g_StartupPrinted += buffer;
        return false;
    }
    int RemoveStartupEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    // Phase 1 (and 2) of the player's start on a bundle the content builder writes. The engine's
    // classes start once per process, with the first phase 1; each test has its own bundle, folder
    // and persistent manager.
    class PlayerStartupTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char pattern[] = "/tmp/velto-startup-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(pattern));
            m_Bundle = pattern;
            g_StartupPrinted.clear();
            SetLogPrintHook(RecordStartupPrint);
            ASSERT_TRUE(StartEngine(EngineStartProfile::kRuntime));
            // The game's assembly compiles in once per process; the runtime starts once too.
            static const bool s_SampleRegistered = (RegisterSampleScripts(), true);
            (void)s_SampleRegistered;
            ASSERT_TRUE(InitializePlayerScriptingRuntime(core::string("Data/Managed")));
            m_PreviousDirectory = GetFileSystem()->GetCurrentDirectory();
        }

        void TearDown() override
        {
            SetLogPrintHook(nullptr);
            std::vector<Object*> objects;
            Object::CollectObjectsOfType(TYPEOF(Object), objects, false);
            // Managers last: the script manager holds the script caches the scripts release.
            std::vector<Object*> gameObjects;
            std::vector<Object*> managers;
            for (Object* object : objects)
                (object->Is(TYPEOF(GameObject)) ? gameObjects : object->Is(TYPEOF(GameManager)) ? managers : m_Others).push_back(object);
            for (const std::vector<Object*>* group : {&m_Others, &gameObjects, &managers})
                for (Object* object : *group)
                    DeleteEngineObject(object);
            m_Others.clear();
            for (int slot = 0; slot < kManagerCount; ++slot)
                SetManagerInSlot(slot, nullptr);
            // The persistent manager's open files refer to the archive: closed before it goes.
            DestroyPersistentManager();
            (void)GetFileSystem()->UnmountDataArchive();  // a test may end before the mount
            GetFileSystem()->SetCurrentDirectory(m_PreviousDirectory.c_str());
            nftw(m_Bundle.c_str(), RemoveStartupEntry, 16, FTW_DEPTH | FTW_PHYS);
        }

        bool StartWith(const contentbuilder::SampleOptions& options)
        {
            std::string error;
            if (!contentbuilder::WriteSampleBundle(m_Bundle, options, error))
            {
                ADD_FAILURE() << error;
                return false;
            }
            // Writing produced objects of the bundle's classes; none may survive into the read.
            return PlayerInitEngineNoGraphics(core::string((m_Bundle + "/Data").c_str()), core::string(m_Bundle.c_str()));
        }

        std::string m_Bundle;
        core::string m_PreviousDirectory;
        std::vector<Object*> m_Others;
    };
}

VELTO_TEST_ENVIRONMENT(PlayerStartupTestEnvironment);

// The content builder writes with live objects: the engine classes must be registered first, which
// phase 1 does once per process. A first phase 1 on an empty folder does that and fails on the
// missing managers file, naming the data folder, before any manager is loaded.
TEST_F(PlayerStartupTest, AFolderWithoutTheManagersFileFailsNamingTheDataFolder)
{
    ASSERT_EQ(0, mkdir((m_Bundle + "/Data").c_str(), 0755));
    EXPECT_FALSE(PlayerInitEngineNoGraphics(core::string((m_Bundle + "/Data").c_str()), core::string(m_Bundle.c_str())));
    EXPECT_NE(std::string::npos, g_StartupPrinted.find("No GlobalGameManagers file was found at " + m_Bundle + "/Data, quitting player!\n"))
        << g_StartupPrinted;
    EXPECT_EQ(nullptr, GetManagerInSlot(kPlayerSettingsSlot));

    contentbuilder::SampleOptions options;
    options.globalGameManagers = false;
    g_StartupPrinted.clear();
    EXPECT_FALSE(StartWith(options));
    EXPECT_NE(std::string::npos, g_StartupPrinted.find("No GlobalGameManagers file was found at " + m_Bundle + "/Data, quitting player!\n"));
}

TEST_F(PlayerStartupTest, AnotherManagerInTheBuildSettingsSlotFailsTheEarlyManagers)
{
    ASSERT_EQ(0, mkdir((m_Bundle + "/Data").c_str(), 0755));
    (void)PlayerInitEngineNoGraphics(core::string((m_Bundle + "/Data").c_str()), core::string(m_Bundle.c_str()));
    contentbuilder::SampleOptions options;
    options.managerInBuildSettingsSlot = ClassID::TagManager;
    g_StartupPrinted.clear();
    EXPECT_FALSE(StartWith(options));
    EXPECT_NE(std::string::npos, g_StartupPrinted.find("PlayerInitEngineNoGraphics settings: Failed to load BuildSettings (internal index #10)"))
        << g_StartupPrinted;
}

// The sample: the early managers come from inside the archive (no managers file on disk), the rest
// and the managers' assets with phase 2, then "level0" with its camera.
TEST_F(PlayerStartupTest, TheSampleStartsFromTheArchiveAndLoadsTheFirstScene)
{
    ASSERT_EQ(0, mkdir((m_Bundle + "/Data").c_str(), 0755));
    (void)PlayerInitEngineNoGraphics(core::string((m_Bundle + "/Data").c_str()), core::string(m_Bundle.c_str()));
    DestroyPersistentManager();
    (void)GetFileSystem()->UnmountDataArchive();
    g_StartupPrinted.clear();
    ASSERT_TRUE(StartWith(contentbuilder::SampleOptions())) << g_StartupPrinted;
    struct stat info;
    EXPECT_NE(0, stat((m_Bundle + "/Data/globalgamemanagers").c_str(), &info));
    for (int slot : {kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot, kGraphicsSettingsSlot, kQualitySettingsSlot,
                     kRuntimeInitializeOnLoadManagerSlot})
        EXPECT_NE(nullptr, GetManagerInSlot(slot)) << "slot " << slot;
    EXPECT_EQ(nullptr, GetManagerInSlot(kTimeManagerSlot));  // not an early manager

    const PlayerServices savedServices = GetPlayerServices();
    PlayerServices services = savedServices;
    services.createFrameManagers = &RecordFrameManagers;
    services.initializeShaderGlobals = &RecordShaderGlobals;
    services.loadBuiltinGraphicsAssets = &RecordBuiltinAssets;
    services.resolveAlwaysIncludedShaders = &RecordAlwaysIncluded;
    services.selectGraphicsTierSettings = &RecordTierSettings;
    services.setGlobalShaderTime = &RecordShaderTime;
    InstallPlayerServices(services);
    // The graphics start once per process: a repeated run's phase 2 only loads the managers again.
    static bool s_GraphicsStartedBefore = false;
    const bool firstGraphicsStart = !s_GraphicsStartedBefore;
    s_GraphicsStartedBefore = true;
    g_GraphicsSteps.clear();
    ASSERT_TRUE(PlayerInitEngineGraphics()) << g_StartupPrinted;
    const std::string versionLine = std::string("Initialize engine version: ") + GetEngineVersionString() + "\n";
    if (firstGraphicsStart)
    {
        EXPECT_NE(std::string::npos, g_StartupPrinted.find(versionLine));
        // The graphics settings are an early manager: their tier settings are chosen at once, their
        // always-included shaders resolved before the first scene; the shader time follows the managers.
        EXPECT_EQ((std::vector<std::string>{"frame managers", "shader globals, first", "built-in assets", "tier settings", "shader time -1"}),
                  g_GraphicsSteps);
    }
    else
    {
        EXPECT_EQ(std::string::npos, g_StartupPrinted.find(versionLine));
        EXPECT_EQ(std::vector<std::string>{"shader time -1"}, g_GraphicsSteps);
    }
    const size_t stepsAfterStart = g_GraphicsSteps.size();
    EXPECT_TRUE(InitializeEngineGraphics());  // once per process: a second call runs nothing
    EXPECT_EQ(stepsAfterStart, g_GraphicsSteps.size());
    EXPECT_NE(nullptr, GetManagerInSlot(kTimeManagerSlot));
    // The script manager woke with the assemblies it names: the engine's, the core module, the
    // physics, web-request, audio, UI, text-rendering, animation, particle system, immediate-mode
    // GUI and connect modules, the game's, where the sample script's class is found, the UI
    // toolkit's, the analytics tracker's and standard events', the social platform's and the
    // network module.
    MonoManager* mono = GetMonoManagerPtr();
    ASSERT_NE(nullptr, mono);
    const ScriptingAssemblyTable& assemblies = mono->GetAssemblies();
    ASSERT_EQ(17u, assemblies.images.size());
    for (ScriptingImagePtr image : assemblies.images)
        EXPECT_NE(nullptr, image);
    EXPECT_NE(nullptr, mono->GetMonoBehaviourClass());
    EXPECT_NE(nullptr, assemblies.FindClassInLoadedAssemblies(contentbuilder::kSampleAssembly, contentbuilder::kSampleNamespace,
                                                              contentbuilder::kSampleClass));
    ASSERT_TRUE(StartFirstSceneLoad());
    EXPECT_EQ("always-included shaders", g_GraphicsSteps.back());
    InstallPlayerServices(savedServices);
    // The first scene's script components: the sample script's and the crate's. (The built-in GUI
    // skin, a script object on no game object, is loaded before the first scene too.)
    std::vector<Object*> scriptObjects, behaviours;
    Object::CollectObjectsOfType(TYPEOF(MonoBehaviour), scriptObjects, true);
    for (Object* object : scriptObjects)
        if (static_cast<MonoBehaviour*>(object)->GetGameObjectPtr() != nullptr)
            behaviours.push_back(object);
    ASSERT_EQ(2u, behaviours.size());
    const MonoBehaviour* sample = nullptr;
    for (Object* object : behaviours)
        if (std::string(static_cast<MonoBehaviour*>(object)->GetGameObject().GetName()) == "Sample")
            sample = static_cast<MonoBehaviour*>(object);
    ASSERT_NE(nullptr, sample);
    const MonoBehaviour& behaviour = *sample;
    EXPECT_EQ(assemblies.FindClassInLoadedAssemblies(contentbuilder::kSampleAssembly, contentbuilder::kSampleNamespace, contentbuilder::kSampleClass),
              behaviour.GetClass());
    EXPECT_EQ(kScriptTypeMonoBehaviourDerived, behaviour.GetScriptType());
    std::vector<Object*> gameObjects;
    Object::CollectObjectsOfType(TYPEOF(GameObject), gameObjects, true);
    bool camera = false;
    for (Object* object : gameObjects)
        camera = camera || std::string(object->GetName()) == "Main Camera";
    EXPECT_TRUE(camera);
    // "Main Camera" carries its camera, as the sample set it, five units back looking along +Z.
    std::vector<Object*> cameras;
    Object::CollectObjectsOfType(TYPEOF(Camera), cameras, true);
    ASSERT_EQ(1u, cameras.size());
    const Camera& main = *static_cast<Camera*>(cameras[0]);
    EXPECT_STREQ("Main Camera", main.GetName());
    EXPECT_EQ(kCameraClearSolidColor, main.GetClearFlags());
    EXPECT_EQ(0.25f, main.GetBackgroundColor().r);
    EXPECT_EQ(0.5f, main.GetBackgroundColor().g);
    EXPECT_EQ(0.75f, main.GetBackgroundColor().b);
    EXPECT_EQ(1.0f, main.GetBackgroundColor().a);
    EXPECT_FALSE(main.GetAllowHDR());
    EXPECT_FALSE(main.GetAllowMSAA());
    EXPECT_EQ(1, main.GetRenderingPath());
    EXPECT_EQ(Vector3f(0, 0, -5), main.GetPosition());
    EXPECT_EQ(Vector3f(0, 0, 5), main.GetCameraToWorldMatrix().MultiplyPoint3(Vector3f(0, 0, -10)));
    EXPECT_TRUE(main.IsAddedToManager());
    // The graphics settings made the render manager, which lists the enabled camera on screen.
    ASSERT_NE(nullptr, GetRenderManager());
    std::vector<std::string> listed;
    for (Camera* listedCamera : GetRenderManager()->GetAllCameras())
        listed.push_back(listedCamera->GetName());
    EXPECT_EQ(std::vector<std::string>{"Main Camera"}, listed);
    // The first scene's shared assets bring the "Quad" mesh.
    std::vector<Object*> meshes;
    Object::CollectObjectsOfType(TYPEOF(Mesh), meshes, true);
    ASSERT_EQ(1u, meshes.size());
    const Mesh& quad = *static_cast<Mesh*>(meshes[0]);
    EXPECT_STREQ("Quad", quad.GetName());
    EXPECT_EQ(4u, quad.GetVertexCount());
    EXPECT_EQ(6u, quad.GetTotalIndexCount());
    EXPECT_EQ(0.0f, quad.GetLocalAABB().m_Center.x);
    EXPECT_EQ(1.0f, quad.GetLocalAABB().m_Extent.x);
    EXPECT_EQ(1.0f, quad.GetLocalAABB().m_Extent.y);
    EXPECT_EQ(0.0f, quad.GetLocalAABB().m_Extent.z);
    EXPECT_NE(0u, quad.GetMeshID());  // woke after loading
    // And the "SampleSpin" clip: two seconds, one event, its muscle constant checked and kept.
    std::vector<Object*> clips;
    Object::CollectObjectsOfType(TYPEOF(AnimationClip), clips, true);
    ASSERT_EQ(1u, clips.size());
    jorvane::AnimationClip& spin = *static_cast<jorvane::AnimationClip*>(clips[0]);
    EXPECT_STREQ("SampleSpin", spin.GetName());
    EXPECT_EQ(std::make_pair(0.0f, 2.0f), spin.GetTimeRange());
    ASSERT_EQ(1u, spin.GetEvents().size());
    EXPECT_STREQ("OnSpin", spin.GetEvents()[0].functionName.c_str());
    EXPECT_NE(nullptr, spin.GetMuscleConstant());
}

// The player's link: every library flagged 'player' in Layers.txt (VELTO_PLAYER_LIBRARIES) registers
// its layer once, and the installers run bottom layer first.
TEST(PlayerLayers, EveryPlayerLibraryRegistersOnceAndTheyRunInTableOrder)
{
    const std::string expected = VELTO_PLAYER_LIBRARIES;
    std::string registered;
    int previous = -1;
    for (size_t i = 0; i < GetRegisteredLayerCount(); ++i)
    {
        const LayerRecord& record = GetRegisteredLayer(i);
        const int index = GetLayerTableIndex(record.library);
        EXPECT_GT(index, previous) << record.library << " is registered twice, out of order or not in Layers.txt";
        previous = index;
        registered += (registered.empty() ? "" : ",") + std::string(record.library);
    }
    EXPECT_EQ(expected, registered);
}

namespace
{
    std::vector<int> g_CleanupsRun;
    void RecordCleanup(void* order) { g_CleanupsRun.push_back(int(reinterpret_cast<intptr_t>(order))); }
    void RecordModuleCleanup() { g_CleanupsRun.push_back(1000); }
}

// The core's shutdown runs every registered clean-up once, the highest order first, then tears the
// core down (the file system goes); the modules' clean-up list is the player's clean-up's, not the
// core's. It cannot be undone, so it runs in a copy of the process.
TEST_F(PlayerStartupTest, TheCoreShutdownRunsEveryRuntimeCleanupOnceInReverseOrder)
{
    EXPECT_EXIT(
        {
            g_CleanupsRun.clear();
            for (int order : {7, -5, 0, 7})
                (void)RegisterRuntimeInitializeAndCleanup::Register(nullptr, &RecordCleanup, order, reinterpret_cast<void*>(intptr_t(order)));
            (void)ModuleRegistry::Get().cleanup.Register(&RecordModuleCleanup);  // a full list only loses the check
            ASSERT_TRUE(IsEngineCoreStarted());
            EngineCoreShutdown();
            EngineCoreShutdown();  // once per started core
            EXPECT_EQ((std::vector<int>{7, 7, 0, -5}), g_CleanupsRun);
            EXPECT_FALSE(IsEngineCoreStarted());
            EXPECT_EQ(nullptr, GetFileSystem());
            std::fflush(stdout);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A static vertex format as units declare theirs: the graphics start's built-in assets step, as the
// player's installer fills it, resolves it; the engine's stop clears it before the device goes.
namespace
{
    StaticVertexFormat s_StartupVertexFormat;
    const bool s_StartupVertexFormatRegistered = (RegisterStaticVertexFormat(s_StartupVertexFormat, 17), true);
}

TEST(PlayerGraphicsAssets, TheBuiltinAssetsStepResolvesTheStaticVertexFormats)
{
    ASSERT_TRUE(s_StartupVertexFormatRegistered);
    SettingsServices settings;
    MonoServices mono;
    AssetsServices assets;
    PlayerServices player;
    FillPlayerStartupLayer(settings, mono, assets, player);
    ASSERT_NE(nullptr, player.loadBuiltinGraphicsAssets);
    player.loadBuiltinGraphicsAssets();
    ASSERT_NE(nullptr, s_StartupVertexFormat.resolved);
    EXPECT_EQ(17u, s_StartupVertexFormat.resolved->GetAvailableChannels());
    ClearStaticVertexFormats();
    EXPECT_EQ(nullptr, s_StartupVertexFormat.resolved);
}
