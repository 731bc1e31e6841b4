#pragma once
#include <cstdint>
// Rendering one frame for every active display and presenting it. The player loop's rendering step
// renders; the step after drawing presents when the device handles present timing, otherwise the
// frame is presented at the start of the next one. Main thread only.

// Renders each active display (twice, one per eye, for stereoscopic output) into the back buffer
// and marks the frame rendered but not presented; presentNow ends the device frame and presents.
// A device that stays in an invalid state skips the frame with one log line.
void PlayerRenderFrame(bool presentNow);
void RenderDisplay(int displayIndex);
// The timing of the frame being presented, taken on the main thread just before the device is asked
// to present it; the device's present hands it to the shell with the device's own counters. Times
// are nanoseconds since start-up.
struct PresentFrameStats
{
    uint64_t frameNumber = 0;          // frames presented so far, this one included
    uint64_t presentTime = 0;          // when this frame was handed to the device
    uint64_t previousPresentTime = 0;  // when the frame before it was (0 for the first)
    uint64_t frameInterval = 0;        // the time between the two
    uint64_t frameStartTime = 0;       // when the device's statistics of this frame began
    uint64_t mainThreadRenderTime = 0; // the main thread's rendering time of the frame
    uint64_t workerRenderTime = 0;     // the render worker's rendering time of the frame
    uint32_t displaysRendered = 0;     // displays the frame rendered
};
// The record of the frame the device is presenting, for its present to call (from any thread):
// the records are handed out in the order the frames were handed to the device, one per call; with
// none waiting, the last one handed out again.
PresentFrameStats GetPresentFrameStats();

// Presents for all eyes and clears the rendered-not-presented mark.
void PresentFrame();
void PresentFrameWithHooks();
// Mode 1 presents; any other mode leaves the frame for the next frame's start.
void PresentIfPending(int mode);
bool IsFrameRenderedNotPresented();
void SetFrameRenderedNotPresented(bool value);

// The player loop's steps over the functions above: FinishFrameRendering, PresentAfterDraw and
// PresentBeforeUpdate.
void RunRenderFrameStep();
void RunPresentAfterDrawStep();
void RunPresentBeforeUpdateStep();
