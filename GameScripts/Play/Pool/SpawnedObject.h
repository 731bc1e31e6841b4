#pragma once
// The pooled-object contract and the base of every pooled world object ("Assembly-CSharp.dll",
// global namespace).
//
// IPooledObject (a managed interface, found with GetComponent by its type): GetPoolPrefab,
// SetPoolPrefab, MarkPooled in that slot order. The pool calls SetPoolPrefab on every instance it
// makes and MarkPooled on every preloaded one before deactivating it.
//
// SpawnedObject implements it and runs a pooled object's life: on each enable it picks the detailed
// or plain variant children by the save's effects option, and (only once marked pooled) resets its
// lifetime countdown and start-frame counter and starts its time-scale watcher; each Update counts
// the start frames (the player reaction fires on the fourth update after a spawn), returns the object
// at its exact despawn depth or when its game-time lifetime runs out, and scrolls it toward the player
// by world speed x scaled delta; FixedUpdate hides the detailed parts once the option is off and stops
// trail emitters at or below the floor height. Its virtual methods, in table order after
// MonoBehaviour's: GetPoolPrefab, SetPoolPrefab, MarkPooled, OnEnable, FixedUpdate, Update; Actor
// continues the table.
//
// For each virtual X: SpawnedObject_X is this class's own code (what an override calls for the base
// step), SpawnedObject_CallX runs the object's most derived implementation through the table.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace VeltoEngine
{
    class ParticleSystem;
}

namespace GamePlay
{
    inline constexpr int32_t kSpawnedStartDelayFrames = 3;
    inline constexpr float kSpawnedPollSeconds = 0.2f;
    inline constexpr float kSpawnedScaleDepth = 304.0f;
    inline constexpr float kSpawnedNearScale = 0.35f;
    inline constexpr float kSpawnedFarScale = 1.0f;
    inline constexpr float kSpawnedFloorHeight = -11.5f;
    // The two lines of a pooled object without a pool (colour 4, size 12).
    inline constexpr const char* kSpawnedNoPoolLifetimeText = "SpawnedObject: a lifetime but no prefab pool";
    inline constexpr const char* kSpawnedNoPoolDepthText = "SpawnedObject: at its despawn depth but no prefab pool";
}

// ---- IPooledObject ----
managed::Class* IPooledObjectClass();
// The interface's operations on an object that implements it, through its class's implementation.
VeltoEngine::Transform* IPooledObject_GetPoolPrefab(managed::Object* pooled);
void IPooledObject_SetPoolPrefab(managed::Object* pooled, VeltoEngine::Transform* prefab);
void IPooledObject_MarkPooled(managed::Object* pooled);
// The first component of the object implementing IPooledObject, or null.
managed::Object* FindPooledObject(VeltoEngine::Component* onObject);

// ---- SpawnedObject ----
class SpawnedObject : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Transform* poolPrefab;
    float lifetime;
    float despawnDepth;
    bool syncEffectsToTimeScale;
    bool scrollWithWorld;
    managed::Array* effects;              // ParticleSystem[]
    managed::Array* effectScrollFactors;  // float[]
    managed::Object* pollWait;            // WaitForSeconds
    float appliedTimeScale;
    bool pooled;
    float playerReaction;
    float nearPlayerReaction;
    float nearPlayerRadius;
    float remainingLifetime;
    bool started;
    bool frameCountingEnabled;
    int32_t startDelayFrames;
    int32_t framesCounted;
    bool scrollEffects;
    bool scaleByDepth;
    float scaleDepth;
    float farScale;
    float nearScale;
    managed::Array* detailedParts;  // GameObject[]
    managed::Array* plainParts;     // GameObject[]
    managed::Array* trailEmitters;  // ParticleSystem[]
    bool stopTrailsBelowFloor;
    float floorHeight;
};

void SpawnedObject_ctor(SpawnedObject* self);
VeltoEngine::Transform* SpawnedObject_GetPoolPrefab(SpawnedObject* self);
void SpawnedObject_SetPoolPrefab(SpawnedObject* self, VeltoEngine::Transform* prefab);
void SpawnedObject_MarkPooled(SpawnedObject* self);
void SpawnedObject_OnEnable(SpawnedObject* self);
void SpawnedObject_FixedUpdate(SpawnedObject* self);
void SpawnedObject_Update(SpawnedObject* self);
void SpawnedObject_CallOnEnable(SpawnedObject* self);
void SpawnedObject_CallFixedUpdate(SpawnedObject* self);
void SpawnedObject_CallUpdate(SpawnedObject* self);
// Collects the effects (when none are set) and starts the watcher; only with syncEffectsToTimeScale.
void SpawnedObject_PlayEffects(SpawnedObject* self);
// The steps of the life cycle, reachable for the classes built on it.
void SpawnedObject_TriggerPlayerReaction(SpawnedObject* self);
void SpawnedObject_ScaleByDepth(SpawnedObject* self);
void SpawnedObject_StopTrailsBelowFloor(SpawnedObject* self);
void SpawnedObject_ScrollEffectParticles(SpawnedObject* self);
void SpawnedObject_ApplyTimeScaleToEffects(SpawnedObject* self);
managed::Object* SpawnedObject_WatchTimeScale(SpawnedObject* self);  // IEnumerator
// The uniform scale at world z (0.35 at 0 and nearer, 1.0 at the scale depth and beyond).
float SpawnedObjectDepthScale(float z, float nearScale, float farScale, float scaleDepth);

void DeclareSpawnedObjectClasses(managed::Image* image);
