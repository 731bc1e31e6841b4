#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "PlatformDependent/rAziduZarezo/AssetCatalogFileSystem.h"

#include <cstdio>
#include <cstdlib>

#include "PlatformDependent/rAziduZarezo/VeltoDisplays.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"
#include "PlatformDependent/rAziduZarezo/VeltoTouches.h"
#include "Runtime/Files/DataDamage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player/PlayerLifecycle.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Runtime/Utilities/Version.h"

namespace
{
    EngineEntryServices g_EngineEntryServices;
    bool g_CleanedUp = false;

    // The pause protocol's state: the will-step already queued the message for the next pause
    // change; the messages the platform-event step delivers inside the next frame.
    bool g_PauseMessageHandled = false;
    bool g_PauseMessagePending = false;
    bool g_ResumeMessagePending = false;
    // The input step reset the touches once the player first ran.
    bool g_TouchInputReset = false;

    // "EarlyUpdate/DeliverIosPlatformEvents": the queued pause and resume messages, each cleared once
    // sent, and a display-list change. The asset-catalog request has no subsystem here yet.
    void DeliverPlatformEvents()
    {
        if (VeltoDisplaysChangedPending())
            DeliverDisplaysChanged();
        if (g_PauseMessagePending)
        {
            g_PauseMessagePending = false;
            SendApplicationPauseMessage(true);
        }
        if (g_ResumeMessagePending)
        {
            g_ResumeMessagePending = false;
            SendApplicationPauseMessage(false);
        }
    }


    // A failed start leaves threads running that nothing stops at this point: the managed runtime's
    // finalizer thread, the batch deletion and job threads. Running the process's exit handlers
    // would destroy their thread objects while they are joinable (std::terminate, an abort). The
    // output is flushed and the process ends at once, the threads with it.
    [[noreturn]] void FailStart(const char* reason)
    {
        // Data that did not read is named first: it is what a failed start most often comes from.
        (void)PrintDamagedDataFileQuit();
        LogPrintf("   %s\n", reason);
        // The engine services the start already runs stop first (the managed runtime's finaliser
        // thread would otherwise end the process with an abort at exit instead of the exit code).
        if (void (*stopServices)() = GetPlayerServices().shutdownEngineServices)
            stopServices();
        std::fflush(nullptr);
        std::_Exit(1);
    }

    // A start step whose reads found damaged data fails, though it went on: objects it needed did not
    // load, and the player would run without them.
    void FailStartOnDamagedData(const char* reason)
    {
        if (!GetDamagedDataFile().path.empty())
            FailStart(reason);
    }
}

void FillEngineEntryLayer(PlayerLoopServices& loop)
{
    // A second owner is reported by the registration.
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::DeliverPlatformEvents, "VeltoEngineEntry", &DeliverPlatformEvents);
}

const EngineEntryServices& GetEngineEntryServices() { return g_EngineEntryServices; }
void InstallEngineEntryServices(const EngineEntryServices& services) { g_EngineEntryServices = services; }
void ResetEngineEntryServices() { g_EngineEntryServices = EngineEntryServices(); }

int RenderingAPIsFromRendererCodes(const int32_t* codes, int count, int maxCount, int* out)
{
    int written = 0;
    const int examined = count < maxCount ? count : maxCount;
    for (int i = 0; i < examined; ++i)
    {
        switch (codes[i])
        {
            case 16: out[written++] = kRenderingAPIMetal; break;
            case 11: out[written++] = kRenderingAPIOpenGLES3; break;
            case 8: out[written++] = kRenderingAPIOpenGLES2; break;
            default: break;
        }
    }
    if (written == 0 && maxCount > 0)
        out[written++] = kRenderingAPIOpenGLES2;
    return written;
}

int VeltoGetRenderingAPIs(int maxCount, int* out)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr)
        return RenderingAPIsFromRendererCodes(nullptr, 0, maxCount, out);
    const dynamic_array<int32_t>& codes = build->GetGraphicsAPIs();
    return RenderingAPIsFromRendererCodes(codes.data(), int(codes.size()), maxCount, out);
}

void VeltoInitRuntime(const char* bundlePath, int argc, const char* const* argv)
{
    LogPrintf("Built from '%s' branch, Version '%s', Build type '%s', Scripting Backend '%s'\n", GetVeltoBuildBranch(),
              GetVeltoBuildFullVersion(), GetVeltoBuildType(), GetScriptingBackendName());
    LoadBootConfigAndCommandLine(bundlePath, argc, argv);
    // The engine core, whose runtime initialisations read both.
    if (!StartEngine(EngineStartProfile::kRuntime))
        FailStart("engine intialization failed");
}

void VeltoInitApplicationNoGraphics(const char* bundlePath)
{
    // The asset catalog's "res:" files are served from the start on; then the managed runtime, the
    // preference store and phase 1 over the bundle's "Data".
    MountAssetCatalog(bundlePath);
    EngineStartOptions options;
    options.bundleFolder = bundlePath;
    EngineStartStep failed = EngineStartStep::kCount;
    if (!StartEngine(EngineStartProfile::kPlayerNoGraphics, options, &failed))
        FailStart(failed == EngineStartStep::kScriptingRuntime ? "AOTRUN intialization failed" : "engine intialization failed");
    FailStartOnDamagedData("engine intialization failed");
    ApplyPlayerSettingsToScreen();
}

void VeltoInitApplicationGraphics()
{
    // The graphics device for the rendering API the shell chose at launch, then phase 2.
    EngineStartStep failed = EngineStartStep::kCount;
    if (!StartEngine(EngineStartProfile::kPlayer, EngineStartOptions(), &failed))
        FailStart(failed == EngineStartStep::kGraphicsDevice ? "gfx device intialization failed" : "gfx intialization failed");
    FailStartOnDamagedData("gfx intialization failed");
    if (void (*start)() = g_EngineEntryServices.startMotionSensors)
        start();
    ResetInput();
}

void VeltoEndOnDamagedData()
{
    if (DamagedDataFileNoted())
        FailStart("a data file did not read while the player ran");
}

void VeltoUpdateInput()
{
    // The game cannot run on objects that did not load.
    VeltoEndOnDamagedData();
    // There is no logo splash to wait for: the player running is enough.
    if (GetPlayerPauseState() != kPlayerRunning)
        return;
    if (!g_TouchInputReset)
    {
        ResetInput();
        g_TouchInputReset = true;
    }
    if (void (*poll)() = g_EngineEntryServices.pollDeviceMotion)
        poll();
    if (void (*poll)() = g_EngineEntryServices.pollAccelerometer)
        poll();
    AdvanceTouchFrame();
}

void VeltoLoadApplication()
{
    // The first scene loads synchronously: there is no logo splash to hold it.
    (void)StartFirstSceneLoad();
    FailStartOnDamagedData("first scene load failed");
    if (IsGfxDeviceCreated())
        GetGfxDevice().BeginFrameStats();
}

void VeltoSetPlayerFocus(int focused) { SetPlayerFocus(focused != 0); }

bool VeltoIsPaused() { return GetPlayerPauseState() == kPlayerPaused; }

void CheckCalledOnMainThread()
{
    if (!CurrentThreadIsMainThread())
    {
        std::printf("Warning: Calling VeltoPause functions should be done on the main thread!");
        std::fflush(stdout);
    }
}

void VeltoWillPause()
{
    CheckCalledOnMainThread();
    if (GetPlayerPauseState() == kPlayerPaused || g_ResumeMessagePending)
        return;
    g_PauseMessageHandled = true;
    g_PauseMessagePending = true;
}

void VeltoWillResume()
{
    CheckCalledOnMainThread();
    if (GetPlayerPauseState() != kPlayerPaused || g_PauseMessagePending)
        return;
    g_PauseMessageHandled = true;
    g_ResumeMessagePending = true;
}

void VeltoPause(int pause)
{
    CheckCalledOnMainThread();
    if (!g_PauseMessageHandled)
        SendApplicationPauseMessage(pause == 1);
    g_PauseMessageHandled = false;
    SetPlayerPauseState(pause != 0 ? kPlayerPaused : kPlayerRunning, true);
    if (void (*writePlayerPrefs)() = GetPlayerServices().writePlayerPrefs)
        writePlayerPrefs();
}

int VeltoBackgroundBehaviour()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->Values().iosAppInBackgroundBehavior : 0;
}

int VeltoGetTargetFPS()
{
    // No XR display device supplies a rate on this platform.
    const int target = GetTargetFrameRate();
    return target > 0 ? target : 30;
}

void VeltoLowMemory() { HandleLowMemory(); }

void VeltoPlayerLoop() { VeltoPlayerLoopWithMode(0); }

void VeltoPlayerLoopWithMode(int batchMode)
{
    SetPlayerLoopRendering(batchMode == 0);
    PlayerLoop();
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    if (input->IsQuitRequested())
    {
        VeltoCleanup();
        if (g_EngineEntryServices.quit != nullptr)
            g_EngineEntryServices.quit();
        else
            std::exit(0);
    }
    else if (input->IsStopRequested())
    {
        VeltoCleanup();
        if (g_EngineEntryServices.destroyDisplayLink != nullptr)
            g_EngineEntryServices.destroyDisplayLink();
    }
}

void VeltoCleanup()
{
    // Nothing to shut down before the engine core started.
    if (g_CleanedUp || !IsEngineCoreStarted())
        return;
    g_CleanedUp = true;
    // A read of the last frames ends the player with a damaged start's code, not a clean run's.
    VeltoEndOnDamagedData();
    UnmountAssetCatalog();
    // The player's clean-up (forced: the quit cannot be refused), the graphics device, the core.
    StopEngine();
}

bool VeltoIsCleanedUp() { return g_CleanedUp; }
