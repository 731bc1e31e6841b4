#pragma once
// The player's screen manager: the screen size and orientation the shell reports, the window size and
// orientation requested of it (by the player settings at start-up), the full-screen mode, the allowed
// orientations and the default cursor. The shell reads the requests through the queries below and
// answers with the size it settled on (VeltoUpdateScreenSize). Orientations: 1 portrait, 2 portrait upside down, 3 landscape
// left, 4 landscape right, 5 auto-rotation (requests only), 0 none. Main thread only.
#include <cstdint>

struct SettingsServices;

// The window size asked of the shell (points; 0 or less: none) and the full-screen mode (recorded).
void ScreenManagerRequestWindowSize(int32_t width, int32_t height, int32_t fullscreenMode);
void ScreenManagerRequestOrientation(int32_t orientation);
// mask: 1 portrait, 2 portrait upside down, 4 landscape left, 8 landscape right.
void ScreenManagerSetAllowedOrientation(int32_t mask, bool allowed);
// The default cursor's texture (instance id, 0 for none) and hotspot, as the player settings give it.
void ScreenManagerSetDefaultCursor(int32_t textureID, float hotspotX, float hotspotY);
// The screen's current size (what scripts' screen queries answer) and orientation.
[[nodiscard]] int32_t ScreenManagerGetWidth();
[[nodiscard]] int32_t ScreenManagerGetHeight();
[[nodiscard]] int32_t ScreenManagerGetOrientation();
[[nodiscard]] int32_t ScreenManagerGetFullscreenMode();
void ScreenManagerGetDefaultCursor(int32_t* textureID, float* hotspotX, float* hotspotY);
// Back to the state of a new process (tests).
void ResetScreenManager();

// Gives the settings layer the screen manager (resolution, orientations, cursor) and the graphics
// device's presence.
void FillScreenSettingsServices(SettingsServices& services);

// The start-up step after the early managers have loaded: the player settings' default screen size
// and full-screen mode, their allowed orientations and default orientation are requested, then the
// shell is asked to apply the request (EngineEntryServices::screenRequested). Nothing without player
// settings.
void ApplyPlayerSettingsToScreen();

// The shell's side.
// Hands the view's pixel size and content orientation in; answers the orientation settled on (the
// size's shape wins over a reported portrait or landscape orientation; 0 stays 0).
int32_t VeltoUpdateScreenSize(int32_t width, int32_t height, int32_t orientation);
// The requested window size turned to the requested orientation: portrait keeps the taller side as
// height, landscape as width, auto-rotation as given. False (nothing written) when none is requested.
[[nodiscard]] bool VeltoGetRequestedWindowSize(int32_t* width, int32_t* height);
// The requested orientation when one was requested, else the current one.
[[nodiscard]] int32_t VeltoRequestedOrientation();
[[nodiscard]] bool VeltoShouldAutorotate();
// An orientation request the shell has not carried out yet; cleared by the shell once it has.
[[nodiscard]] bool VeltoOrientationChangeRequested();
void VeltoClearOrientationRequest();
// Orientation 1 to 4 is in the allowed mask.
[[nodiscard]] bool VeltoIsOrientationEnabled(int32_t orientation);
// The content scale the view takes for a screen of the given density and native scale (the player
// settings' pixel density override), or -1 for none.
[[nodiscard]] float VeltoGetContentScaleOverride(float screenDensity, float nativeScale);

// Player-settings answers for the shell: whether the system autorotates the interface, the
// accelerometer's rate in Hz (both the settings' defaults without player settings).
[[nodiscard]] bool VeltoUseOSAutorotation();
[[nodiscard]] int32_t VeltoAccelerometerFrequency();
// The home indicator hides itself: the run-time override when one is set (-1 clears it), else the
// player setting.
void VeltoSetHideHomeButtonOverride(int32_t hide);
[[nodiscard]] bool VeltoHideHomeButton();
// The screen edges whose system gestures wait for a second swipe (bits 1 top, 2 left, 4 bottom,
// 8 right): the run-time override when one is set (-1 clears it), else the player setting.
void VeltoSetDeferSystemGesturesOverride(int32_t edges);
[[nodiscard]] bool VeltoDeferSystemGesturesTop();
[[nodiscard]] bool VeltoDeferSystemGesturesLeft();
[[nodiscard]] bool VeltoDeferSystemGesturesBottom();
[[nodiscard]] bool VeltoDeferSystemGesturesRight();
