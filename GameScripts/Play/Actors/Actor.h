#pragma once
// The damage contract and the damageable pooled entity ("Assembly-CSharp.dll", global namespace).
//
// IDamageSource (a managed interface): Launch, SetShot, GetTransform, GetShot in that slot order;
// everything that deals damage implements it and carries a ShotInfo, the serializable shot record
// edited with its prefab (lifetime 5 s and explodes on unless the prefab says otherwise).
//
// Actor derives from SpawnedObject and adds health, a body (the aim and effect point), death sounds
// and effects, and the pass report: once the player is despawnDepth or more ahead of it, a non-empty
// passKey goes to the director, once per spawn. A hit subtracts the shot's damage and dies at 0 or
// less; Die plays one random death sound at the actor and spawns one random death effect at the body,
// turned to the actor's yaw, then despawns. Its virtual methods continue SpawnedObject's table:
// OnHit, TakeDamage, PlayDeathEffects, Die, Despawn. As for SpawnedObject, Actor_X is the class's own
// code and Actor_CallX dispatches through the table.
#include <cstdint>

#include "GameScripts/Play/Pool/SpawnedObject.h"

namespace GamePlay
{
    inline constexpr float kActorDefaultHealth = 10.0f;
    inline constexpr float kShotDefaultLifetime = 5.0f;
    // The warning of a hit without a shot record (colour 5, size 12), followed by the hitter's name.
    inline constexpr const char* kActorNoShotText = "Actor: hit by a damage source without a shot record: ";
}

// ---- The shot record ----
class ShotInfo : public managed::Object
{
public:
    VeltoEngine::Transform* projectile;
    float speed;
    float damage;
    float blastRadius;
    float lifetime;
    bool explodes;
    VeltoEngine::Transform* shooter;
};
void ShotInfo_ctor(ShotInfo* self);
ShotInfo* NewShotInfo();

// ---- IDamageSource ----
managed::Class* IDamageSourceClass();
void IDamageSource_Launch(managed::Object* source);
void IDamageSource_SetShot(managed::Object* source, ShotInfo* shot);
VeltoEngine::Transform* IDamageSource_GetTransform(managed::Object* source);
ShotInfo* IDamageSource_GetShot(managed::Object* source);

// ---- Actor ----
class Actor : public SpawnedObject
{
public:
    managed::Array* deathEffectPrefabs;  // GameObject[]
    managed::Array* deathSounds;         // AudioClip[]
    float health;
    VeltoEngine::Transform* body;
    bool hittable;
    managed::String* passKey;
    bool passed;  // runtime
    // What the director's target mode keeps on an actor: its taken flag and the child objects it
    // shows again at a run start (runtime, set by the mode).
    bool taken;
    managed::Array* markerChildren;  // GameObject[]
};

void Actor_ctor(Actor* self);
// hitter: an IDamageSource (or null).
bool Actor_OnHit(Actor* self, managed::Object* hitter, bool force);
void Actor_TakeDamage(Actor* self, float amount);
void Actor_PlayDeathEffects(Actor* self);
void Actor_Die(Actor* self);
void Actor_Despawn(Actor* self);
bool Actor_CallOnHit(Actor* self, managed::Object* hitter, bool force);
void Actor_CallTakeDamage(Actor* self, float amount);
void Actor_CallPlayDeathEffects(Actor* self);
void Actor_CallDie(Actor* self);
void Actor_CallDespawn(Actor* self);
VeltoEngine::Transform* Actor_GetBody(Actor* self);
// The engine messages: the base step, then the actor's own.
void Actor_OnEnable(Actor* self);
void Actor_FixedUpdate(Actor* self);
// The pass report on its own (FixedUpdate runs it after the base step).
void Actor_ReportPass(Actor* self);

void DeclareActorClasses(managed::Image* image);
