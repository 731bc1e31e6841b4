/*
 * Forwards managed time properties to the one time manager returned by GetTimeManager(), and keeps
 * no state here. RegisterTimeCalls binds each function to its managed name; after that, a managed
 * property read or write lands directly in the function bound to it.
 */
#include "Runtime/Export/System/TimeCalls.h"

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/PlayerLoop/TimeManager.h"

// The result is narrowed to float, whose steps grow with the value: from 131072 seconds on,
// neighbouring floats are 1/64 s apart, so subtracting two readings gets coarse.
float TimeCall_GetTime() { return (float)GetTimeManager().GetCurTime(); }
float TimeCall_GetTimeSinceLevelLoad() { return GetTimeManager().GetTimeSinceLevelLoad(); }
float TimeCall_GetDeltaTime() { return GetTimeManager().GetDeltaTime(); }
float TimeCall_GetUnscaledTime() { return (float)GetTimeManager().GetTimeSinceStartup(); }
float TimeCall_GetUnscaledDeltaTime() { return GetTimeManager().GetActiveUnscaledDeltaTime(); }
float TimeCall_GetFixedDeltaTime() { return GetTimeManager().GetFixedDeltaTime(); }
float TimeCall_GetTimeScale() { return GetTimeManager().GetTimeScale(); }
// Passes the value on unchecked, because the range rule is applied behind SetTimeScale.
void TimeCall_SetTimeScale(float value) { GetTimeManager().SetTimeScale(value); }
int32_t TimeCall_GetFrameCount() { return GetTimeManager().GetFrameCount(); }
float TimeCall_GetRealtimeSinceStartup() { return (float)GetTimeManager().GetRealtimeSinceStartup(); }

void RegisterTimeCalls()
{
    // Name and function are paired by hand, so each function's signature must stay in step with
    // the managed declaration.
    RegisterInternalCallFunction("VeltoEngine.Time::get_time", &TimeCall_GetTime);
    RegisterInternalCallFunction("VeltoEngine.Time::get_timeSinceLevelLoad", &TimeCall_GetTimeSinceLevelLoad);
    RegisterInternalCallFunction("VeltoEngine.Time::get_deltaTime", &TimeCall_GetDeltaTime);
    RegisterInternalCallFunction("VeltoEngine.Time::get_unscaledTime", &TimeCall_GetUnscaledTime);
    RegisterInternalCallFunction("VeltoEngine.Time::get_unscaledDeltaTime", &TimeCall_GetUnscaledDeltaTime);
    RegisterInternalCallFunction("VeltoEngine.Time::get_fixedDeltaTime", &TimeCall_GetFixedDeltaTime);
    RegisterInternalCallFunction("VeltoEngine.Time::get_timeScale", &TimeCall_GetTimeScale);
    RegisterInternalCallFunction("VeltoEngine.Time::set_timeScale", &TimeCall_SetTimeScale);
    RegisterInternalCallFunction("VeltoEngine.Time::get_frameCount", &TimeCall_GetFrameCount);
    RegisterInternalCallFunction("VeltoEngine.Time::get_realtimeSinceStartup", &TimeCall_GetRealtimeSinceStartup);
}
