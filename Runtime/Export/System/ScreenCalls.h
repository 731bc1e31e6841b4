#pragma once
// The native sides of VeltoEngine.Screen: the screen manager's size, dots per inch, orientation
// and full-screen state, and the script's full-screen request.
#include <cstdint>

void RegisterScreenCalls();

int32_t ScreenCall_GetWidth();
int32_t ScreenCall_GetHeight();
float ScreenCall_GetDPI();
int32_t ScreenCall_GetScreenOrientation();
// Full-screen modes -1, 0, 1 and 2 are full screen; 3 (windowed) and any other are not.
bool ScreenCall_GetFullScreen();
// A request only when the state changes; applied later by the screen manager.
void ScreenCall_SetFullScreen(bool value);
