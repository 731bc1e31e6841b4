#pragma once
// The game clock. Gameplay reads time here rather than from the engine: each Update multiplies the
// engine's frame and fixed-step deltas (which already carry the engine's own time scale, the
// player's slow motion) by the game time scale, and adds the frame delta to the game time. Pausing
// and defeat set the game scale to 0; the enemy scale slows or freezes enemies alone. The engine's
// time scale is never touched here.
//
// A new game scale acts from the next Update (readers before it in a frame see the previous frame's
// deltas); a new enemy scale acts at once on the enemy getters.
#include "GameScripts/Game/Core/SingletonBehaviour.h"

#include "Platform/ManagedRuntime/ManagedHandles.h"

class TimeScaler : public SingletonBehaviour<TimeScaler>
{
public:
    float timeScale;
    float enemyTimeScale;
    float gameTime;
    float deltaTime;
    float fixedDeltaTime;
};

void TimeScaler_Update(TimeScaler* self);
float TimeScaler_GetDeltaTime(TimeScaler* self);
float TimeScaler_GetEnemyDeltaTime(TimeScaler* self);
float TimeScaler_GetFixedDeltaTime(TimeScaler* self);
float TimeScaler_GetEnemyFixedDeltaTime(TimeScaler* self);
float TimeScaler_GetGameTime(TimeScaler* self);
void TimeScaler_SetTimeScale(TimeScaler* self, float value);
void TimeScaler_SetEnemyTimeScale(TimeScaler* self, float value);
float TimeScaler_GetTimeScale(TimeScaler* self);

void DeclareTimeScalerClasses(managed::Image* image);
