// The screen manager's and the frame rendering's parts of the records below this layer: the player
// loop's render, present, frame-statistics and resolution steps, the player's cursor calls and the
// managed API's cursor lock.
#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"

#include <chrono>

#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/GfxDevice/DynamicResolution.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/PlayerStartup/PlayerFrameRendering.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

namespace
{
    const char kScreenServicesOwner[] = "VeltoPlayerStartup";

    void ScreenReleaseCursor(bool release)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->ReleaseCursor(release);
    }

    void ScreenSetCursorVisible(bool visible)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SetShowCursor(visible);
    }

    void ScreenSetRequestedCursorLock(int mode)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SetCursorLockMode(mode);
    }

    void ScreenChangeCursorLockSuspension(int reason, bool add)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SetCursorLockAllowed(!add, uint32_t(reason));
    }

    int32_t ScreenGetCursorLockState()
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr ? screen->GetCursorLockMode() : 0;
    }

    void ScreenSetCursorLockState(int32_t mode) { ScreenSetRequestedCursorLock(mode); }

    // The device's frame statistics: the frame's timing ended, the counters cleared and the next
    // frame's timing begun. A device that presents in its frame closes them at the frame's end, any
    // other after the previous frame's present at the start of the next.
    void CloseFrameStats()
    {
        GfxDevice& device = GetGfxDevice();
        device.EndFrameStats();
        device.ResetFrameStats();
        device.BeginFrameStats();
    }

    void ResetFrameStatsAfterPresent()
    {
        if (IsGfxDeviceCreated() && !GetGfxDevice().HandlesPresentTiming())
            CloseFrameStats();
    }

    void EndFrameStats()
    {
        if (IsGfxDeviceCreated() && GetGfxDevice().HandlesPresentTiming())
            CloseFrameStats();
    }

    // The frame's work began at its present-before-update step (the previous frame's present and
    // the wait for its GPU work are the frame's too; a wait for the next frame's time is not).
    std::chrono::steady_clock::time_point s_FrameWorkStart;
    bool s_FrameWorkStarted = false;

    void PresentBeforeUpdate()
    {
        s_FrameWorkStart = std::chrono::steady_clock::now();
        s_FrameWorkStarted = true;
        RunPresentBeforeUpdateStep();
    }

    // A resolution a script asked for during the frame takes effect at its end; so does the dynamic
    // resolution's scale for the frame's measured wall time, within the bounds of the quality level
    // in use.
    void UpdateResolution()
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            (void)screen->ApplyPendingResolution();
        if (s_FrameWorkStarted && IsGfxDeviceCreated())
        {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - s_FrameWorkStart).count();
            const QualitySettings* quality = GetQualitySettingsPtr();
            (void)UpdateDynamicResolution(seconds, quality ? quality->GetCurrentIndex() : -1);
        }
        s_FrameWorkStarted = false;
    }
}

void FillScreenAndFrameServices(PlayerLoopServices& loop, PlayerServices& player, ExportSystemServices& exports)
{
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::PresentBeforeUpdate, kScreenServicesOwner, &PresentBeforeUpdate);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::RenderFrame, kScreenServicesOwner, &RunRenderFrameStep);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::PresentAfterDraw, kScreenServicesOwner, &RunPresentAfterDrawStep);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::ResetFrameStats, kScreenServicesOwner, &ResetFrameStatsAfterPresent);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::ProfilerEndFrame, kScreenServicesOwner, &EndFrameStats);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::UpdateResolution, kScreenServicesOwner, &UpdateResolution);
    player.releaseCursor = &ScreenReleaseCursor;
    player.setCursorVisible = &ScreenSetCursorVisible;
    player.setRequestedCursorLock = &ScreenSetRequestedCursorLock;
    player.changeCursorLockSuspension = &ScreenChangeCursorLockSuspension;
    player.destroyScreenManager = &ReleaseScreenManager;
    exports.getCursorLockState = &ScreenGetCursorLockState;
    exports.setCursorLockState = &ScreenSetCursorLockState;
}
