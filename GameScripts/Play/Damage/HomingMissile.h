#pragma once
// The homing missile and the missile barrage ("Assembly-CSharp.dll", global namespace).
//
// MissileBarrage: a player-side attack object. Each enable picks the enemies strictly ahead of the
// player within its radius (each once), launches one pooled missile at each, nearest first, up to
// maxMissiles, from its launch points in turn, and switches itself off 2 engine seconds later.
//
// HomingMissile: a pooled actor that turns toward its target at turnRate degrees per second of game
// time, flies at speed less the world speed, and explodes (once) within its arrival distance of the
// target, when the target is gone, or when its probe ray (every second frame) meets the blocking
// tag. The explosion hits every actor in the shot's radius except the player, forced.
#include <cstdint>

#include "GameScripts/Play/Actors/Actor.h"

namespace GameDamage
{
    inline constexpr float kBarrageOffSeconds = 2.0f;
    inline constexpr const char* kBarrageNoTargetText = "MissileBarrage: no target ahead";
    inline constexpr const char* kBarrageTargetsText = "MissileBarrage: targets ";
    inline constexpr const char* kBarrageLaunchText = "MissileBarrage: missile at ";
    inline constexpr const char* kBarrageNoMissileText = "MissileBarrage: the spawned object has no missile";
    inline constexpr const char* kBarrageNoSpawnText = "MissileBarrage: the pool gave no missile";
    inline constexpr const char* kMissileArrivedText = "HomingMissile: arrived at squared distance ";
}

class HomingMissile : public Actor
{
public:
    VeltoEngine::Component* target;
    float speed;            // [250]
    float arrivalDistance;  // [5]
    float turnRate;         // [180]
    VeltoEngine::Transform* probePoint;
    int32_t hitMask;        // LayerMask
    ShotInfo* shot;
    bool exploded;          // runtime: the one death of this launch has happened
};

void HomingMissile_ctor(HomingMissile* self);
void HomingMissile_OnEnable(HomingMissile* self);
void HomingMissile_LaunchAt(HomingMissile* self, VeltoEngine::Component* target);
void HomingMissile_Die(HomingMissile* self);
void HomingMissile_Explode(HomingMissile* self);
managed::Object* HomingMissile_HomingRoutine(HomingMissile* self);  // IEnumerator
managed::Object* HomingMissile_ProbeRoutine(HomingMissile* self);   // IEnumerator
void HomingMissile_Launch(HomingMissile* self);
void HomingMissile_SetShot(HomingMissile* self, ShotInfo* shot);
VeltoEngine::Transform* HomingMissile_GetTransform(HomingMissile* self);
ShotInfo* HomingMissile_GetShot(HomingMissile* self);

class MissileBarrage : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Transform* missilePrefab;
    managed::Array* launchPoints;  // Transform[]
    int32_t maxMissiles;
    float radius;
};

void MissileBarrage_OnEnable(MissileBarrage* self);
managed::Object* MissileBarrage_BarrageRoutine(MissileBarrage* self);  // IEnumerator

void DeclareHomingMissileClasses(managed::Image* image);
