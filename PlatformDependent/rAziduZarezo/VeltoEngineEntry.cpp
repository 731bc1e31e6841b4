#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"

#include <cstdio>
#include <cstdlib>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player/PlayerLifecycle.h"
#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
    EngineEntryServices g_EngineEntryServices;
    bool g_CleanedUp = false;

    [[noreturn]] void FailStart(const char* reason)
    {
        LogPrintf("   %s\n", reason);
        std::fflush(nullptr);
        std::exit(1);
    }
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

void VeltoInitApplicationNoGraphics(const char* bundlePath)
{
    const core::string bundle(bundlePath);
    if (!PlayerInitEngineNoGraphics(bundle + "/Data", bundle))
        FailStart("engine intialization failed");
}

void VeltoInitApplicationGraphics()
{
    if (!PlayerInitEngineGraphics())
        FailStart("gfx intialization failed");
}

void VeltoLoadApplication()
{
    // The first scene loads synchronously: there is no logo splash to hold it.
    (void)StartFirstSceneLoad();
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

void VeltoPause(int pause)
{
    CheckCalledOnMainThread();
    SetPlayerPauseState(pause != 0 ? kPlayerPaused : kPlayerRunning, true);
}

void VeltoLowMemory() { HandleLowMemory(); }

void VeltoPlayerLoop()
{
    SetPlayerLoopRendering(true);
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
    (void)PlayerCleanup(true);  // forced: the quit cannot be refused
    EngineCoreShutdown();
}

bool VeltoIsCleanedUp() { return g_CleanedUp; }
