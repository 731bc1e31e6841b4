/*
 * Keeps a scaled clock in five floats of one behaviour: Update derives the two deltas from the
 * engine's and sums the game time, and the getters read what the last Update stored. The enemy
 * scale has no part in Update; the two enemy getters multiply it in at the call. The setters store
 * their value as given, without clamping.
 */
#include "GameScripts/Game/Core/TimeScaler.h"

#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // Scales of 1 leave engine time unchanged, and zero deltas mean that a reader running before
    // the first Update sees no time pass.
    void TimeScalerCtor(TimeScaler* self)
    {
        self->timeScale = 1.0f;
        self->enemyTimeScale = 1.0f;
        self->gameTime = 0.0f;
        self->deltaTime = 0.0f;
        self->fixedDeltaTime = 0.0f;
    }
}

void TimeScaler_Update(TimeScaler* self)
{
    self->fixedDeltaTime = VeltoEngine::Time_get_fixedDeltaTime() * self->timeScale;
    self->deltaTime = VeltoEngine::Time_get_deltaTime() * self->timeScale;
    // Adds the delta stored just above, so the order matters. An engine delta of 0.02 at scale 0.5
    // adds 0.01; at scale 0 the game time stands still.
    self->gameTime += self->deltaTime;
}

float TimeScaler_GetDeltaTime(TimeScaler* self) { return self->deltaTime; }
// Both scales multiply: a stored delta of 0.01 and an enemy scale of 0.5 give 0.005, and a stored
// delta of 0 stops enemies whatever their own scale.
float TimeScaler_GetEnemyDeltaTime(TimeScaler* self) { return self->deltaTime * self->enemyTimeScale; }
float TimeScaler_GetFixedDeltaTime(TimeScaler* self) { return self->fixedDeltaTime; }
float TimeScaler_GetEnemyFixedDeltaTime(TimeScaler* self) { return self->fixedDeltaTime * self->enemyTimeScale; }
float TimeScaler_GetGameTime(TimeScaler* self) { return self->gameTime; }
void TimeScaler_SetTimeScale(TimeScaler* self, float value) { self->timeScale = value; }
void TimeScaler_SetEnemyTimeScale(TimeScaler* self, float value) { self->enemyTimeScale = value; }
float TimeScaler_GetTimeScale(TimeScaler* self) { return self->timeScale; }

void DeclareTimeScalerClasses(managed::Image* image)
{
    using namespace managed;
    auto scaler = DeclareClass<TimeScaler>(image, "", "TimeScaler", ClassOf<VeltoEngine::MonoBehaviour>());
    scaler.Field("timeScale", &TimeScaler::timeScale);
    scaler.Field("enemyTimeScale", &TimeScaler::enemyTimeScale);
    scaler.Field("gameTime", &TimeScaler::gameTime);
    scaler.Field("deltaTime", &TimeScaler::deltaTime);
    scaler.Field("fixedDeltaTime", &TimeScaler::fixedDeltaTime);
    scaler.InstanceMethod<&TimeScalerCtor>(".ctor");
    DeclareSingletonMembers(scaler);
    scaler.InstanceMethod<&TimeScaler_Update>("Update", kMethodPrivate);
    scaler.InstanceMethod<&TimeScaler_GetDeltaTime>("GetDeltaTime");
    scaler.InstanceMethod<&TimeScaler_GetEnemyDeltaTime>("GetEnemyDeltaTime");
    scaler.InstanceMethod<&TimeScaler_GetFixedDeltaTime>("GetFixedDeltaTime");
    scaler.InstanceMethod<&TimeScaler_GetEnemyFixedDeltaTime>("GetEnemyFixedDeltaTime");
    scaler.InstanceMethod<&TimeScaler_GetGameTime>("GetGameTime");
    scaler.InstanceMethod<&TimeScaler_SetTimeScale>("SetTimeScale");
    scaler.InstanceMethod<&TimeScaler_SetEnemyTimeScale>("SetEnemyTimeScale");
    scaler.InstanceMethod<&TimeScaler_GetTimeScale>("GetTimeScale");
}
