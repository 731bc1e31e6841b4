#pragma once
// Rendering one frame for every active display and presenting it. The player loop's rendering step
// renders; the step after drawing presents when the device handles present timing, otherwise the
// frame is presented at the start of the next one. Main thread only.

// Renders each active display (twice, one per eye, for stereoscopic output) into the back buffer
// and marks the frame rendered but not presented; presentNow ends the device frame and presents.
// A device that stays in an invalid state skips the frame with one log line.
void PlayerRenderFrame(bool presentNow);
void RenderDisplay(int displayIndex);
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
