/*
 * Draws a frame for the active displays and hands it to the graphics device, at once or in a later
 * step of the player loop. PlayerRenderFrame marks the frame as rendered but not presented and
 * PresentFrame clears the mark; which of the two present steps does the work depends on whether
 * the device handles present timing. Just before presenting, the frame's timing is queued for
 * GetPresentFrameStats. The mutex guards only those timing records, because they may be read on
 * another thread; the mark and the display count belong to the main thread.
 */
#include "Runtime/Misc/PlayerStartup/PlayerFrameRendering.h"

#include <deque>
#include <mutex>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
    bool s_FrameRenderedNotPresented = false;
    int s_DisplaysRendered = 0;

    // Written on the main thread at present. The device may present later, on the render worker,
    // when the main thread has handed it further frames: each frame's record waits in order until
    // the device's present of that frame takes it.
    constexpr size_t kMaxPendingPresentStats = 16;
    std::mutex s_PresentStatsLock;
    // The newest record, kept between frames because the next one derives its number, previous
    // time and interval from it.
    PresentFrameStats s_PresentStats;
    PresentFrameStats s_PresentingStats;
    std::deque<PresentFrameStats> s_PendingPresentStats;

    // Zero and negative times become 0, since converting a negative double to an unsigned integer
    // is undefined. 0.5 seconds give 500000000.
    uint64_t Nanoseconds(double seconds) { return seconds > 0.0 ? uint64_t(seconds * 1e9) : 0; }

    void RecordPresentFrameStats(const GfxDevice& device)
    {
        const GfxDeviceStats& stats = device.GetFrameStats();
        const uint64_t now = Nanoseconds(GetPlayerLoopTimeSinceStartup());
        std::lock_guard<std::mutex> lock(s_PresentStatsLock);
        PresentFrameStats& record = s_PresentStats;
        // Must be read before presentTime is overwritten. With presents at 1.0 s and 1.5 s, the
        // second record has previousPresentTime 1000000000 and frameInterval 500000000; the first
        // has 0 for both.
        record.previousPresentTime = record.frameNumber > 0 ? record.presentTime : 0;
        record.presentTime = now;
        record.frameInterval = record.previousPresentTime != 0 && now > record.previousPresentTime ? now - record.previousPresentTime : 0;
        ++record.frameNumber;
        record.frameStartTime = Nanoseconds(stats.frameStartTime);
        record.mainThreadRenderTime = Nanoseconds(stats.renderTime);
        record.workerRenderTime = Nanoseconds(stats.workerRenderTime);
        record.displaysRendered = uint32_t(s_DisplaysRendered);
        // A device that never takes the records (none reports its presents) keeps the newest only.
        if (s_PendingPresentStats.size() == kMaxPendingPresentStats)
            s_PendingPresentStats.pop_front();
        s_PendingPresentStats.push_back(record);
    }

    // Does nothing when the device has neither surface, and binds depth alone with a colour count
    // of 0.
    void SetBackBufferAsRenderTarget(GfxDevice& device)
    {
        RenderTargetSetup setup;
        setup.color[0] = device.GetBackBufferColorSurface();
        setup.depth = device.GetBackBufferDepthSurface();
        setup.colorCount = setup.color[0] != nullptr ? 1 : 0;
        setup.mipLevel = 0;
        setup.cubemapFace = -1;
        if (setup.color[0] != nullptr || setup.depth != nullptr)
            device.SetRenderTargets(setup);
    }

    int DisplayCount()
    {
        // Without a display list from the shell the main display is the only one.
        const int count = GetDisplayCount();
        return count > 0 ? count : 1;
    }

    // The main display counts as active whatever the shell reports, so a frame renders at least
    // one display.
    bool DisplayRenders(int index) { return index == 0 || IsDisplayActive(index); }
}

bool IsFrameRenderedNotPresented() { return s_FrameRenderedNotPresented; }
void SetFrameRenderedNotPresented(bool value) { s_FrameRenderedNotPresented = value; }

void PlayerRenderFrame(bool presentNow)
{
    GfxDevice& device = GetGfxDevice();
    // A device that reports its state as handled is checked again before drawing; one that cannot
    // recover ends the frame here, with the mark and the display count unchanged.
    while (!device.IsValidState())
    {
        if (!device.HandleInvalidState())
        {
            LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    device.SetSRGBWrite(settings != nullptr && settings->GetActiveColorSpace() == 1);

    const PlayerServices& player = GetPlayerServices();
    if (player.prepareFrameRendering != nullptr)
        player.prepareFrameRendering();
    SetBackBufferAsRenderTarget(device);
    // A device frame that is already open is continued, not begun twice.
    if (!device.GetRenderState().insideFrame)
        device.BeginFrame();

    ScreenManager* screen = GetScreenManagerPtr();
    const int displays = DisplayCount();
    // Counted afresh for each frame and read when the present is recorded.
    s_DisplaysRendered = 0;
    for (int index = 0; index < displays; ++index)
    {
        if (!DisplayRenders(index))
            continue;
        ++s_DisplaysRendered;
        device.SetActiveDisplay(index);
        if (player.renderDisplayCameras != nullptr)
            player.renderDisplayCameras(index);
        if (GetPlayerLoopCallbacks().renderDisplayCanvases != nullptr)
            GetPlayerLoopCallbacks().renderDisplayCanvases(index);
        RenderDisplay(index);
        if (screen != nullptr && screen->IsStereoscopic())
        {
            device.SetStereoTarget(1);
            RenderDisplay(index);
            // Back to the first eye, so that the next display does not start on the second.
            device.SetStereoTarget(0);
        }
    }

    device.EndAllGeometryJobs();
    // Every chunk of the frame is drawn: the dynamic vertex buffers start their next frame here.
    if (device.IsDynamicVBOFrameEndedByDevice())
        EndDynamicVBOFrame(device);
    SetBackBufferAsRenderTarget(device);
    s_FrameRenderedNotPresented = true;
    // Without presentNow the device frame stays open; RunPresentAfterDrawStep ends it.
    if (presentNow)
    {
        device.EndFrame();
        PresentFrame();
    }
    if (screen != nullptr)
        screen->FrameEnded(0);
}

// The GUI and the splash screen are drawn with sRGB writing off. The former setting is restored
// afterwards, because the next display's cameras rely on it.
void RenderDisplay(int displayIndex)
{
    GfxDevice& device = GetGfxDevice();
    const bool srgbWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    if (GetPlayerLoopCallbacks().renderDisplayGUI != nullptr)
        GetPlayerLoopCallbacks().renderDisplayGUI(displayIndex);
    if (GetPlayerServices().drawSplashScreen != nullptr)
        GetPlayerServices().drawSplashScreen(displayIndex);
    device.SetSRGBWrite(srgbWrite);
}

// Before the first present it returns a record of zeros.
PresentFrameStats GetPresentFrameStats()
{
    std::lock_guard<std::mutex> lock(s_PresentStatsLock);
    if (!s_PendingPresentStats.empty())
    {
        s_PresentingStats = s_PendingPresentStats.front();
        s_PendingPresentStats.pop_front();
    }
    return s_PresentingStats;
}

void PresentFrame()
{
    GfxDevice& device = GetGfxDevice();
    device.SetInvertProjectionMatrix(false);
    // Recorded before the device is asked to present: the present itself may take the record, and
    // would otherwise get an older one.
    RecordPresentFrameStats(device);
    device.PresentFrameForEye(-1);
    s_FrameRenderedNotPresented = false;
}

void PresentFrameWithHooks()
{
    // Read once, so that the calls with 1 and 0 go to the same function.
    void (*hook)(int) = GetPlayerServices().framePresentHook;
    if (hook != nullptr)
        hook(1);
    PresentFrame();
    if (hook != nullptr)
        hook(0);
}

void PresentIfPending(int mode)
{
    if (mode == 1)
        PresentFrameWithHooks();
}

void RunRenderFrameStep()
{
    if (IsGfxDeviceCreated())
        PlayerRenderFrame(false);
}

// Ends the device frame in either case, but presents only if the device handles the timing;
// otherwise the mark stays set for RunPresentBeforeUpdateStep.
void RunPresentAfterDrawStep()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    const bool handlesTiming = device.HandlesPresentTiming();
    if (device.GetRenderState().insideFrame)
        device.EndFrame();
    PresentIfPending(handlesTiming ? 1 : 0);
}

// The counterpart for devices that do not handle timing. The mark keeps a frame from being
// presented twice.
void RunPresentBeforeUpdateStep()
{
    if (IsGfxDeviceCreated() && !GetGfxDevice().HandlesPresentTiming() && s_FrameRenderedNotPresented)
        PresentFrameWithHooks();
}
