#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Modules/VeltoAnalytics/PerformanceReportingManager.h"
#include "Modules/VeltoAnalytics/VeltoAnalyticsManager.h"
#include "Modules/VeltoConnect/VeltoConnectSettings.h"
#include "Modules/Networking/NetworkingLayer.h"
#include "Modules/ParticleSystem/ParticleSystemLayer.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/UI/UILayer.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Platform/EGL/EGLShell.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/LightingLayer.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/Flare.h"
#include "Runtime/Camera/RenderLoops/LensFlares.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RenderLoops/ReflectionProbeComponent.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Export/ExportLayer.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/ExportSystemLayer.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersLayer.h"
#include "Runtime/Graphics/LineRenderer/LineRenderersLayer.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/Assets/AssetsLayer.h"
#include "Runtime/Misc/Assets/AssetsServices.h"
#include "Runtime/Misc/Assets/BuiltinResourceManager.h"
#include "Runtime/Misc/Assets/ResourceManager.h"
#include "Runtime/Misc/ComponentRules/BatchDelete.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/DebuggerWait.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Player/PlayerLifecycle.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/RuntimeInitialize/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/SettingsLayer.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureArrays.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/EngineClassesStart.h"
#include "Runtime/Utilities/LayerRegistry.h"
#include "Runtime/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/SceneLoading/AsyncOperation.h"
#include "Runtime/SceneLoading/PersistentLoadingBridge.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformServices.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Version.h"

namespace
{
    bool g_CoreStarted = false;
    bool g_EngineInitialized = false;
    bool g_GraphicsStarted = false;
    bool g_ScriptingRuntimeStarted = false;  // once per process
    bool g_ScriptingRuntimeRunning = false;

    const char kPlayerDataArchive[] = "data.velto3d";
    const char kGlobalGameManagers[] = "globalgamemanagers";
    const char kGlobalGameManagerAssets[] = "globalgamemanagers.assets";


    bool g_ShaderLevelOfDetailSet = false;
    bool g_JobSystemCreated = false;

    void UnloadBuiltinResources()
    {
        Shader::UnloadDefaultShaders();
        GetBuiltinResourceManager().UnloadAllResources();
    }

    // The engine services the player's clean-up stops once the objects are gone: the managed runtime
    // and the job system the start with graphics created.
    void ShutdownPlayerEngineServices()
    {
        if (g_ScriptingRuntimeRunning)
        {
            g_ScriptingRuntimeRunning = false;
            ShutdownScriptingRuntime();
        }
        if (g_JobSystemCreated)
        {
            g_JobSystemCreated = false;
            DestroyJobSystem();
        }
        DestroyGlobalPassContext();
    }

    // The graphics start's shader state: the global pass context that global keywords and
    // properties go into.
    void InitializeShaderGlobals(bool)
    {
        InitializePrism();
        CreateGlobalPassContext();
    }

    // The device's built-in time values from the given time (negative: the time manager's).
    void SetGlobalShaderTime(double time)
    {
        GfxDevice* device = GetGfxDevicePointer();
        TimeManager* timeManager = GetTimeManagerPtr();
        if (device == nullptr)
            return;
        double t = time;
        if (t < 0.0)
            t = timeManager != nullptr ? timeManager->GetCurTime() : 0.0;
        const float dt = timeManager != nullptr ? timeManager->GetDeltaTime() : 0.0f;
        const float sdt = timeManager != nullptr ? timeManager->GetSmoothDeltaTime() : 0.0f;
        SetBuiltinTimeValues(device->GetBuiltinParamValues(), t, dt, sdt);
    }

    // The managed heap's collection after a scene replacement, while the runtime runs.
    void CollectManagedGarbage()
    {
        if (g_ScriptingRuntimeRunning)
            ScriptingGCCollect();
    }

    void CallService(void (*function)())
    {
        if (function != nullptr)
            function();
    }
    void ResolveAlwaysIncludedShaders() { CallService(GetPlayerServices().resolveAlwaysIncludedShaders); }
    void ClearRenderManagerState() { CallService(GetPlayerServices().clearRenderManagerState); }

    // Registers the plain function unless it is already in the list.
    void RegisterOnce(CallbackArray<>& list, void (*function)())
    {
        if (!list.IsRegistered(function))
            (void)list.Register(function);  // a full list only loses this optional step
    }

    // A managed AsyncOperation a coroutine yielded: the operation its wrapper holds as native record.
    AsyncOperation* AsyncOperationOfWrapper(ScriptingObjectPtr yielded)
    {
        const CoreScriptingClasses* core = GetCoreScriptingClasses();
        if (yielded == nullptr || core == nullptr || core->asyncOperation == nullptr ||
            !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(yielded), core->asyncOperation))
            return nullptr;
        return static_cast<AsyncOperation*>(ScriptingObjectGetNativeRecord(yielded));
    }

    // The preference store behind the settings (the quality level) and the player's writes at pause
    // and clean-up. A closed store answers the defaults, refuses values and writes nothing.
    void SetPlayerPrefsInt(const char* key, int32_t value) { (void)PlayerPrefsSetInt(key, value); }  // refused while closed
    void WritePlayerPrefs() { (void)PlayerPrefsSynchronize(); }  // a failed write has logged the file and the reason
}

// What the player layer itself provides to the layers below it: batch deletion behind the asset
// collection, the built-in resources' unload, the engine services' stop at clean-up, the preference
// store, and the operation behind a yielded wrapper, which a coroutine then waits for directly.
namespace
{
    // A built-in shader of the default resources; null, silently, when the player data has none.
    Shader* FindBuiltinShader(const char* name)
    {
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        if (resources.FindResourceInstanceID(TYPEOF(Shader), name) == 0)
            return nullptr;
        return static_cast<Shader*>(resources.GetResource(TYPEOF(Shader), name));
    }

    // The graphics start's built-in assets: the static vertex formats and the default shaders (the
    // error shader and the clear shader).
    void LoadBuiltinGraphicsAssets()
    {
        ResolveStaticVertexFormats();
        // Player data without them leaves the default shader empty (shaders that cannot run then
        // draw nothing).
        (void)Shader::LoadDefaultShaders(&FindBuiltinShader);
    }
}

void FillPlayerStartupLayer(SettingsServices& settings, MonoServices& mono, AssetsServices& assets, PlayerServices& player)
{
    settings.playerPrefsGetInt = &PlayerPrefsGetInt;
    settings.playerPrefsSetInt = &SetPlayerPrefsInt;
    mono.asyncOperationForObject = &AsyncOperationOfWrapper;
    assets.deleteObjectsByInstanceID = &BatchDeleteInstanceIDs;
    player.unloadBuiltinResources = &UnloadBuiltinResources;
    player.shutdownEngineServices = &ShutdownPlayerEngineServices;
    player.writePlayerPrefs = &WritePlayerPrefs;
    player.stopPreloadManager = &StopPreloadManager;
    player.collectManagedGarbage = &CollectManagedGarbage;
    player.loadBuiltinGraphicsAssets = &LoadBuiltinGraphicsAssets;
    player.initializeShaderGlobals = &InitializeShaderGlobals;
    player.setGlobalShaderTime = &SetGlobalShaderTime;
}

bool OpenPlayerPreferences(const core::string& applicationFolder)
{
    const core::string folder = GetPersistentDataPath();
    if (folder.empty())
    {
        WarningString("There is no persistent data folder: player preferences are not kept.");
        return false;
    }
    core::string application = GetLastPathNameComponent(applicationFolder);
    if (application.empty())
        application = "player";
    return PlayerPrefsOpen(folder.c_str(), application.c_str());
}

void ProvidePlayerClassImplementations()
{
    RegisterAllConversions();
    CreateTransformChangeDispatch();
    CreateTransformHierarchyChangeDispatch();
    ProvideTransformClassImplementations();
    ProvideSettingsClassImplementations();
    ProvideInputManagerClassImplementation();
    ProvideMonoManagerClassImplementation();
    ProvideScriptAssetClassImplementations();
    ProvideMonoBehaviourClassImplementation();
    ProvideTimeManagerClassImplementation();
    ProvidePreloadDataClassImplementation();
    ProvideMeshClassImplementation();
    ProvideCameraClassImplementation();
    ProvideSkyboxClassImplementation();
    ProvideReflectionProbeClassImplementation();
    // A host that brought its own class for the flare layer (the physics tests' message recorder
    // stands in for it) keeps it.
    if (EngineClassImplementation provided; !GetProvidedEngineClassImplementation(ClassID::FlareLayer, provided))
        ProvideFlareLayerClassImplementation();
    ProvideFlareClassImplementation();
    ProvideRendererClassImplementation();
    ProvideMeshRendererClassImplementations();
    ProvideLineRendererClassImplementations();
    ProvideAnimationClassImplementations();
    ProvideShaderAssetClassImplementations();
    ProvideMaterialsClassImplementations();
    ProvideTextureClassImplementations();
    ProvideTextureArrayClassImplementations();
    ProvideSpriteClassImplementation();
    ProvideSpriteRendererClassImplementation();
    ProvideRenderTextureClassImplementation();
    ProvideResourceManagerClassImplementation();
    ProvideRuntimeInitializeOnLoadManagerClassImplementation();
    ProvideAudioManagerClassImplementation();
    ProvidePhysicsClassImplementations();
    ProvideCloudWebServicesClassImplementation();
    ProvideVeltoConnectClassImplementation();
    ProvideVeltoAnalyticsClassImplementation();
    ProvidePerformanceReportingClassImplementation();
    ProvideNetworkingClassImplementations();
    ProvideParticleSystemClassImplementations();
    ProvideUIClassImplementations();
    ProvideCanvasRendererClassImplementation();
    ProvideFontClassImplementation();
    ProvideTextComponentClassImplementations();
    // After every class: the built-in textures ride on the render-settings class's callbacks.
    ProvideBuiltinTextureCallbacks();
    // Keeps those callbacks and adds the light manager's life.
    ProvideLightingClassImplementations();
}

void EngineCoreStartup()
{
    if (g_CoreStarted)
        return;
    // The main thread with its allocators: the core step every process starts with.
    (void)StartEngine(EngineStartProfile::kCore);  // the core step cannot fail
    g_CoreStarted = true;
    // A former engine's teardown closed the log to other threads.
    OpenLogToOtherThreads();
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
}

void EngineCoreShutdown()
{
    if (!g_CoreStarted)
        return;
    g_CoreStarted = false;
    // Every registered clean-up once, the last order first (the modules' own clean-up list ran in
    // the player's clean-up, while the managed runtime and the job system still ran).
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    DestroyFileSystem();
    ReleasePlayerLoopBuffers();
    GetMemoryManager().FrameMaintenance(true);
    // The main thread's allocators stay until the process ends: objects destroyed after this (the
    // shell's, the libraries', the process's statics) still give their blocks back through them, and
    // blocks of allocators torn down before could no longer be freed.
}

bool IsEngineCoreStarted() { return g_CoreStarted; }

bool InitializePlayerScriptingRuntime(const core::string& managedFolder)
{
    if (g_ScriptingRuntimeStarted)
        return true;
    // The engine's internal calls register as the runtime starts: their wiring comes first.
    InstallExportLayer();
    InstallExportSystemLayer();
    RegisterCoreModuleImage();
    RegisterSystemInfoBindings();
    RegisterRenderSettingsBindings();
    g_ScriptingRuntimeStarted = InitializeScriptingRuntime(managedFolder.c_str(), managedFolder.c_str(), 0, nullptr);
    g_ScriptingRuntimeRunning = g_ScriptingRuntimeStarted;
    return g_ScriptingRuntimeStarted;
}

bool InitializeEngine()
{
    SetMainThreadID(CurrentThreadID());
    if (g_EngineInitialized)
        return true;
    g_EngineInitialized = true;
    CreateBatchDeleteThread();
    EngineClassesStart classes;
    classes.provideClasses = [](void*) { ProvidePlayerClassImplementations(); };
    classes.beforeTypeCallbacks = [](void*) {
        CreateAsyncReadManager();
        // The statically linked modules hand in their requirement tables and callbacks, then initialise.
        RegisterStaticModules();
        ModuleRegistry::Get().initialize.Invoke();
        // Every library the player links fills the records of the layers below, bottom layer
        // first, before the classes initialise: a class's initialisation may call a service (the
        // render settings make the reflection probe manager through theirs).
        InstallRegisteredLayers();
    };
    StartEngineClasses(classes);
    return true;
}

void RemapDefaultResourcePaths(const core::string& applicationFolder)
{
    PersistentManager* persistent = GetPersistentManager();
    persistent->SetPathRemap(core::string("library/velto default resources"), applicationFolder + "/Data/velto default resources");
    persistent->SetPathRemap(core::string("resources/velto_builtin_extra"), core::string("Resources/velto_builtin_extra"));
}

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder)
{
    WaitForNativeDebuggerIfAsked();
    GetFileSystem()->SetCurrentDirectory(dataFolder.c_str());
    if (GetPersistentManager() == nullptr)
        CreatePersistentManager();
    RemapDefaultResourcePaths(applicationFolder);
    if (!InitializeEngine())
    {
        LogPrintf("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // A missing archive is no error: the files may lie loose in the data folder.
    const core::string archivePath = dataFolder + "/" + kPlayerDataArchive;
    const bool mounted = GetFileSystem()->MountDataArchive(dataFolder.c_str(), archivePath.c_str());
    if (!IsFileCreated(dataFolder + "/" + kGlobalGameManagers))
    {
        // An archive that mounted but does not hold the managers has a damaged directory; one that
        // did not mount noted its own damage. Either is named before the start ends.
        if (mounted)
            NoteDamagedDataFile(PathToAbsolutePath(archivePath).c_str(), "Its directory names no file globalgamemanagers");
        (void)PrintDamagedDataFileQuit();
        LogPrintf("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return false;
    }
    const core::string error = LoadEarlyGameManagers(kGlobalGameManagers);
    if (!error.empty())
    {
        LogPrintf("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GetGlobalCallbacks().onEarlyManagersLoaded.Invoke();
    return true;
}

bool InitializeEngineGraphics()
{
    if (g_GraphicsStarted)
        return true;
    g_GraphicsStarted = true;
    LogPrintf("Initialize engine version: %s\n", GetEngineVersionString());
    const PlayerServices& services = GetPlayerServices();
    CallService(services.createFrameManagers);
    if (!IsJobQueueCreated())
    {
        CreateJobSystem();
        g_JobSystemCreated = true;
    }
    if (services.initializeShaderGlobals != nullptr)
        services.initializeShaderGlobals(!g_ShaderLevelOfDetailSet);
    g_ShaderLevelOfDetailSet = true;
    // Classes finish their set-up; message dispatch learns which classes handle which messages.
    GetTypeRegistry().CallTypePostInitCallbacks();
    GetMessageHandlerTable().CheckParameterTypes();
    // The built-in resources' table, ready for look-ups (the objects load on first use).
    GetBuiltinResourceManager().InitializeResources();
    CallService(services.loadBuiltinGraphicsAssets);
    if (GetManagerInSlot(kGraphicsSettingsSlot) != nullptr)
    {
        RegisterOnce(GetGlobalCallbacks().onBeforeFirstSceneLoad, &ResolveAlwaysIncludedShaders);
        CallService(services.selectGraphicsTierSettings);
    }
    RegisterOnce(GetGlobalCallbacks().onPlayStopped, &ClearRenderManagerState);
    GetGlobalCallbacks().onGraphicsInitialized.Invoke();
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        LogPrintf("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    // Without a device (the engine's own tests) there is no GPU to ask.
    if (IsGfxDeviceCreated())
    {
        const core::string unsupported = CheckGPURequirements(GetGraphicsCaps());
        if (!unsupported.empty())
        {
            LogPrintf("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported.c_str());
            return false;
        }
    }
    WaitForManagedDebuggerIfAsked();
    const core::string error = LoadGameManagers(kGlobalGameManagers, kGlobalGameManagerAssets, -1);
    if (!error.empty())
    {
        LogPrintf("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    if (void (*setShaderTime)(double) = GetPlayerServices().setGlobalShaderTime)
        setShaderTime(-1.0);
    if (IsGfxDeviceCreated())
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        GetGfxDevice().SetSRGBWrite(settings != nullptr && settings->Values().m_ActiveColorSpace == 1);
    }
    GetGlobalCallbacks().onGameManagersLoaded.Invoke();
    return true;
}

bool LoadFirstScene()
{
    GetTimeManager().ResetTime(true);
    BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr || build->GetSceneCount() == 0)
        return false;
    static const uint8_t kNoGUID[16] = {};
    return GetSceneManager().LoadScene(build->GetScenePath(0), core::string("level0"), core::string("sharedassets0.assets"), kNoGUID, 0, kLoadSceneFirst) != nullptr;
}

bool StartFirstSceneLoad()
{
    GetSceneManager().CreateEmptySceneAndActivate();
    GetGlobalCallbacks().onBeforeFirstSceneLoad.Invoke();
    return LoadFirstScene();
}

// The player's steps of the engine's one start sequence (Runtime/Utilities/EngineStart.h).
namespace
{
    bool StartRuntimeStep(const EngineStartOptions&)
    {
        EngineCoreStartup();
        return true;
    }

    bool StartEngineStep(const EngineStartOptions&) { return InitializeEngine(); }

    bool HasBundleFolder(const EngineStartOptions& options)
    {
        if (options.bundleFolder != nullptr && options.bundleFolder[0] != '\0')
            return true;
        LogPrintf("The player's start needs the bundle folder\n");
        return false;
    }

    bool StartScriptingRuntimeStep(const EngineStartOptions& options)
    {
        return HasBundleFolder(options) && InitializePlayerScriptingRuntime(core::string(options.bundleFolder) + "/Data/Managed");
    }

    bool StartPlayerDataStep(const EngineStartOptions& options)
    {
        if (!HasBundleFolder(options))
            return false;
        const core::string bundle(options.bundleFolder);
        // The quality settings among the early managers read their level from the preferences.
        (void)OpenPlayerPreferences(bundle);  // without a store the player runs on, keeping nothing
        return PlayerInitEngineNoGraphics(bundle + "/Data", bundle);
    }

    // The device's renderer follows the rendering API the shell chose at launch.
    bool StartGraphicsDeviceStep(const EngineStartOptions&) { return InitializeGfxDevice() != nullptr; }

    bool StartPlayerGraphicsStep(const EngineStartOptions&) { return PlayerInitEngineGraphics(); }

    // The stop of whichever step started the engine: the player's clean-up (forced: it cannot be
    // refused), then the graphics device, which the clean-up still uses.
    void StopEngineStep()
    {
        (void)PlayerCleanup(true);  // forced: always true
        // The static vertex formats let go of their formats before the device goes.
        ClearStaticVertexFormats();
        if (IsGfxDeviceCreated())
            DestroyGfxDevice();
    }

    EngineStartStepRegistration s_RuntimeStep({EngineStartStep::kRuntime, &StartRuntimeStep, &EngineCoreShutdown});
    EngineStartStepRegistration s_EngineStep({EngineStartStep::kEngine, &StartEngineStep, &StopEngineStep});
    EngineStartStepRegistration s_ScriptingRuntimeStep({EngineStartStep::kScriptingRuntime, &StartScriptingRuntimeStep, nullptr});
    EngineStartStepRegistration s_PlayerDataStep({EngineStartStep::kPlayerData, &StartPlayerDataStep, &StopEngineStep});
    EngineStartStepRegistration s_GraphicsDeviceStep({EngineStartStep::kGraphicsDevice, &StartGraphicsDeviceStep, nullptr});
    EngineStartStepRegistration s_PlayerGraphicsStep({EngineStartStep::kPlayerGraphics, &StartPlayerGraphicsStep, nullptr});
}
