#pragma once
// The run's six timed power-ups ("Assembly-CSharp.dll", global namespace). EffectController, a
// singleton scene component, runs one effect at a time: a start first undoes every effect, then runs
// the effect of the key (phase, shield, power shot, effect object, freeze, armor: GameNames'
// kPowerUpKeys) as a coroutine that applies it, counts its definition's whole seconds down on the
// game clock once per frame (standing while the clock stands) and undoes it. EffectTimerDisplay shows
// the remaining time as a wave of alphas running along its sprites in the effect's colour.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace managed
{
    class ListObject;
}
namespace VeltoEngine
{
    class Behaviour;
    class Coroutine;
}
struct GameServices;

namespace GamePickups
{
    inline constexpr int32_t kPowerUpCount = 6;
    inline constexpr const char* kEffectStartRequestText = "EffectController: start ";
    inline constexpr const char* kEffectBeginText = "EffectController: begin ";
    inline constexpr const char* kEffectEndText = "EffectController: end ";
    inline constexpr const char* kShieldResetText = "EffectController: shield reset";
    inline constexpr const char* kPhaseCancelText = "EffectController: phase cancelled";
}

class EffectColour : public managed::Object
{
public:
    managed::String* key;
    VeltoEngine::Color colour;
};

class EffectTimerDisplay : public VeltoEngine::MonoBehaviour
{
public:
    managed::Array* sprites;  // SpriteRenderer[]
    managed::Array* ramp;     // Color[]
    VeltoEngine::Color idleColour;
    VeltoEngine::Color pendingColour;
    VeltoEngine::Transform* cameraTransform;
    float step;
    int32_t stepsShown;
    VeltoEngine::Color currentColour;
};

class EffectController : public SingletonBehaviour<EffectController>
{
public:
    VeltoEngine::Coroutine* shieldRoutine;
    VeltoEngine::Coroutine* phaseRoutine;
    VeltoEngine::Coroutine* powerShotRoutine;
    VeltoEngine::Coroutine* effectObjectRoutine;
    VeltoEngine::Coroutine* freezeRoutine;
    VeltoEngine::Coroutine* armorRoutine;
    VeltoEngine::GameObject* effectObject;
    VeltoEngine::Behaviour* freezeBehaviour;
    EffectTimerDisplay* timerDisplay;
    VeltoEngine::Color currentColour;
    managed::ListObject* effectColours;  // List<EffectColour>
};

EffectColour* NewEffectColour(managed::String* key, VeltoEngine::Color colour);

void EffectTimerDisplay_ctor(EffectTimerDisplay* self);
void EffectTimerDisplay_Start(EffectTimerDisplay* self);
void EffectTimerDisplay_Update(EffectTimerDisplay* self);
void EffectTimerDisplay_SetProgress(EffectTimerDisplay* self, float remainingFraction, VeltoEngine::Color colour);
void EffectTimerDisplay_Refresh(EffectTimerDisplay* self);
void EffectTimerDisplay_ResetColours(EffectTimerDisplay* self);

void EffectController_ctor(EffectController* self);
void EffectController_OnDestroy(EffectController* self);
void EffectController_StartEffect(EffectController* self, managed::String* key);
void EffectController_StopAllEffects(EffectController* self);
VeltoEngine::Color EffectController_FindEffectColour(EffectController* self, managed::String* key);
void EffectController_RefreshEffectColour(EffectController* self, managed::String* key);
void EffectController_CancelPhase(EffectController* self);
// The routine factories, in the table's order (each an IEnumerator bound to the controller).
managed::Object* EffectController_ShieldRoutine(EffectController* self);
managed::Object* EffectController_PhaseRoutine(EffectController* self);
managed::Object* EffectController_PowerShotRoutine(EffectController* self);
managed::Object* EffectController_EffectObjectRoutine(EffectController* self);
managed::Object* EffectController_FreezeRoutine(EffectController* self);
managed::Object* EffectController_ArmorRoutine(EffectController* self);
// The registered controller, or null.
EffectController* EffectController_Find();

// The effect controller's members of the game's service record.
void FillEffectControllerServices(GameServices& services);

void DeclareEffectControllerClasses(managed::Image* image);
