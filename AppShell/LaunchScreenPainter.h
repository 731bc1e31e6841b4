#pragma once
// Puts launch-screen pictures on the main display: drawn into the main surface (the window's, or the
// headless pbuffer) with an OpenGL ES context of the painter's own, so that the engine's device and
// its state cache are never touched, and shown (swapped) in a window. The display keeps showing the
// last picture until the game presents its first frame; the painter keeps it until then, so that a
// read of the display in between (a silent frame's --save-frame picture) sees what is shown. Main
// thread only.
#include "AppShell/LaunchScreen.h"

// Draws the picture and shows it; nothing when no rendering API was chosen or the main surface has no
// context yet.
void PaintLaunchScreenPicture(const LaunchScreenPicture& picture);
// Whether the display still shows a launch-screen picture.
bool IsLaunchScreenPictureShown();
// Draws the shown picture into the main surface's back buffer again without showing it, for a read;
// false when there is none or it cannot be drawn.
[[nodiscard]] bool RepaintShownLaunchScreenPicture();
// The display shows something else now: the picture and the painter's context go.
void ReleaseShownLaunchScreenPicture();
