#pragma once
// The grenade ("Assembly-CSharp.dll", global namespace): the thrown shot of the player's guns. It
// leaves the muzzle with part of the world's motion taken off and half the player's sideways motion
// added, falls under its own gravity, and bursts in an area blast when its fuse runs out or when it
// touches anything not of its owner's side (the track too). Before it hits each actor of the blast it
// moves to that actor. Implements IDamageSource and IPooledObject.
#include <cstdint>

#include "GameScripts/Play/Actors/Actor.h"

namespace VeltoEngine
{
    class Collider;
}

class Grenade : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Transform* poolPrefab;
    ShotInfo* shot;
    int32_t state;                 // 0 ready, 1 flying, 2 struck
    managed::Array* impactSounds;  // AudioClip[]
    managed::Array* impactEffects; // Transform[]
    int32_t damageMask;            // LayerMask
    float worldSpeedShare;         // [0.3]
    float spare;                   // [10] read by no operation
    VeltoEngine::Vector3 velocity;
    float fuse;                    // [1]
    float gravity;                 // [20]
    managed::String* ownerTag;
    bool pooled;
    int32_t baseDamage;
};

void Grenade_ctor(Grenade* self);
void Grenade_Awake(Grenade* self);
void Grenade_OnDisable(Grenade* self);
void Grenade_Launch(Grenade* self);
void Grenade_SetShot(Grenade* self, ShotInfo* shot);
VeltoEngine::Transform* Grenade_GetTransform(Grenade* self);
ShotInfo* Grenade_GetShot(Grenade* self);
VeltoEngine::Transform* Grenade_GetPoolPrefab(Grenade* self);
void Grenade_SetPoolPrefab(Grenade* self, VeltoEngine::Transform* prefab);
void Grenade_MarkPooled(Grenade* self);
void Grenade_Update(Grenade* self);
void Grenade_OnTriggerEnter(Grenade* self, VeltoEngine::Collider* other);
void Grenade_Burst(Grenade* self);
// The nearest actor of another tag among ray hits (RaycastHit[]); moves the grenade to its point.
Actor* Grenade_NearestActor(Grenade* self, managed::Array* hits);

void DeclareGrenadeClasses(managed::Image* image);
