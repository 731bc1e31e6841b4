#pragma once
// Small components of enemy prefabs and of the scene around them ("Assembly-CSharp.dll", global
// namespace).
//
// FlightEffects: an enemy's look. It switches between flying and grounded objects (or their
// particle emission), spins propeller-like parts on the game clock, and flashes the first
// renderer's own material in a colour that tells the remaining health: green unhurt, yellow at
// half, red near death. A flash runs on the engine's frame time, so it finishes during a pause; a
// new hit restarts it from the base colour. Without renderers it warns once and never flashes.
//
// EnemyGunEvents: animation events pull one gun each (guns 0 and 1, secondary guns 0 and 1); a
// gun the weapon lacks is skipped with a warning.
//
// PlayerTriggerZone: a trigger that tells the director when the player enters it.
//
// ArrowKeySpinner: a rigid body spun about its x axis by the up and down arrow keys (up wins when
// both are held); its spin, angular velocity x / -100 clamped to +-0.25, drives the shader value
// "_Spin" of its renderer's material.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

class Weapon;
namespace VeltoEngine
{
    class Coroutine;
    class Material;
    class Collider;
    class Renderer;
    class Rigidbody;
}

namespace GameEnemies
{
    inline constexpr float kDefaultFlashTime = 0.3f;
    inline constexpr const char* kNoRenderersText = "FlightEffects: no renderers to flash on ";
    inline constexpr const char* kMissingGunText = "EnemyGunEvents: no gun ";
    inline constexpr const char* kZoneEnteredText = "PlayerTriggerZone: entered by ";
    // The spinner's shader property, its body's top angular velocity and the value's bounds.
    inline constexpr const char* kSpinProperty = "_Spin";
    inline constexpr float kSpinnerMaxAngularVelocity = 100.0f;
    inline constexpr float kSpinValueLimit = 0.25f;
    // The key codes of the two arrows.
    inline constexpr int32_t kSpinnerUpKey = 273;
    inline constexpr int32_t kSpinnerDownKey = 274;
}

class FlightEffects : public VeltoEngine::MonoBehaviour
{
public:
    managed::Array* flyingObjects;  // GameObject[]
    managed::Array* groundObjects;  // GameObject[]
    managed::Array* spinners;       // Transform[]
    float spinSpeed;
    bool useParticles;
    managed::Array* flyingEmitters;  // ParticleSystem[] (runtime)
    managed::Array* groundEmitters;  // ParticleSystem[] (runtime)
    managed::Array* renderers;       // Renderer[]
    float flashTime;                 // [0.3]
    VeltoEngine::Material* flashMaterial;  // runtime
    VeltoEngine::Coroutine* flashRoutine;  // runtime
    VeltoEngine::Color baseColor;          // [white]
    VeltoEngine::Color healthyColor;       // [green]
    VeltoEngine::Color woundedColor;       // [yellow]
    VeltoEngine::Color criticalColor;      // [red]
};

class EnemyGunEvents : public VeltoEngine::MonoBehaviour
{
public:
    Weapon* weapon;
};

class PlayerTriggerZone : public VeltoEngine::MonoBehaviour
{
};

class ArrowKeySpinner : public VeltoEngine::MonoBehaviour
{
public:
    float torque;
    VeltoEngine::Renderer* targetRenderer;
    VeltoEngine::Rigidbody* body;  // runtime
};

void FlightEffects_ctor(FlightEffects* self);
void FlightEffects_Awake(FlightEffects* self);
void FlightEffects_OnEnable(FlightEffects* self);
void FlightEffects_Update(FlightEffects* self);
void FlightEffects_SetFlying(FlightEffects* self, bool on);
// damageFraction: 1 - health / maximum health.
void FlightEffects_Flash(FlightEffects* self, float damageFraction);
// The flash colour of a damage fraction.
VeltoEngine::Color FlightEffects_FlashColor(FlightEffects* self, float damageFraction);
managed::Object* FlightEffects_FlashRoutine(FlightEffects* self, VeltoEngine::Color flashColor);

void EnemyGunEvents_FireGun0(EnemyGunEvents* self);
void EnemyGunEvents_FireGun1(EnemyGunEvents* self);
void EnemyGunEvents_FireSecondary0(EnemyGunEvents* self);
void EnemyGunEvents_FireSecondary1(EnemyGunEvents* self);

void PlayerTriggerZone_OnTriggerEnter(PlayerTriggerZone* self, VeltoEngine::Collider* other);

void ArrowKeySpinner_Awake(ArrowKeySpinner* self);
void ArrowKeySpinner_Update(ArrowKeySpinner* self);
// The shader value of an angular velocity about x.
float ArrowKeySpinner_SpinValue(float angularVelocityX);

void DeclareFlightEffectsClasses(managed::Image* image);
