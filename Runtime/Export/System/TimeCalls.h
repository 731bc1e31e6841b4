#pragma once
// The native sides of VeltoEngine.Time: reads and writes of the time manager. The readers use the
// active clock, so inside a fixed step they see the fixed-step clock.
#include <cstdint>

void RegisterTimeCalls();

float TimeCall_GetTime();
float TimeCall_GetTimeSinceLevelLoad();
float TimeCall_GetDeltaTime();
float TimeCall_GetUnscaledTime();
float TimeCall_GetUnscaledDeltaTime();
float TimeCall_GetFixedDeltaTime();
float TimeCall_GetTimeScale();
// 0 to 100 inclusive is stored; anything else (NaN too) logs the range error and keeps the scale.
void TimeCall_SetTimeScale(float value);
int32_t TimeCall_GetFrameCount();
float TimeCall_GetRealtimeSinceStartup();
