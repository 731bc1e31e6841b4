#pragma once
// The laser bolt and the contact hazard ("Assembly-CSharp.dll", global namespace), two damage
// dealers that are actors (pooled world objects).
//
// LaserBolt: a single-target beam of a random length and width (a line renderer). It flies straight
// at the shot's speed, looks ahead every second frame with a ray three times one frame's travel
// (the skipped frame is covered) and strikes the first actor of the other side it meets; a bolt that
// killed shows no impact. A bolt fired by anyone but the player warns the player once as it passes
// behind. Impact marks are left only with the save's impact-marks option on.
//
// ContactHazard: stands in the world and scrolls with it; the player touching it is hit with the
// record's damage, and the hazard plays its death effects and leaves. Below z -400 it leaves alone.
#include <cstdint>

#include "GameScripts/Play/Actors/Actor.h"

namespace VeltoEngine
{
    class Collider;
    class LineRenderer;
}

namespace GameDamage
{
    inline constexpr float kHazardDespawnDepth = -400.0f;
    inline constexpr float kBoltRayFactor = 2.0f * 1.5f;
    inline constexpr float kBoltHitOvershoot = 0.5f;
    inline constexpr const char* kHazardTouchText = "Hazard: the player touched ";
    inline constexpr const char* kNoImpactMarkText = "LaserBolt: no impact mark prefab";
    inline constexpr const char* kImpactMarkFailedText = "LaserBolt: the pool gave no impact mark ";
}

class LaserBolt : public Actor
{
public:
    ShotInfo* shot;
    int32_t state;                  // 0 ready, 1 flying, 2 struck
    managed::Array* impactSounds;   // AudioClip[]
    managed::Array* impactEffects;  // Transform[]
    int32_t damageMask;             // LayerMask
    bool killedTarget;
    VeltoEngine::Transform* tip;
    float fuse;                     // [1]
    managed::String* ownerTag;
    bool rayToggle;
    managed::Array* lengths;        // int[]
    managed::Array* widths;         // float[]
    VeltoEngine::LineRenderer* line;
    bool keepStart;
    VeltoEngine::Transform* impactMarkPrefab;
    VeltoEngine::Transform* playerTransform;
    bool hostile;
    bool nearMissDone;
};

void LaserBolt_ctor(LaserBolt* self);
void LaserBolt_OnDisable(LaserBolt* self);
void LaserBolt_Launch(LaserBolt* self);
void LaserBolt_SetShot(LaserBolt* self, ShotInfo* shot);
VeltoEngine::Transform* LaserBolt_GetTransform(LaserBolt* self);
ShotInfo* LaserBolt_GetShot(LaserBolt* self);
void LaserBolt_Update(LaserBolt* self);
void LaserBolt_Impact(LaserBolt* self);
void LaserBolt_SpawnImpactMark(LaserBolt* self, VeltoEngine::Vector3 position, VeltoEngine::Vector3 lookTarget);
// The bolt's queries over ray hits (RaycastHit[]).
Actor* LaserBolt_NearestActor(LaserBolt* self, managed::Array* hits);
bool LaserBolt_MoveToHitPoint(LaserBolt* self, managed::Array* hits);

class ContactHazard : public Actor
{
public:
    ShotInfo* shot;
};

void ContactHazard_ctor(ContactHazard* self);
void ContactHazard_Launch(ContactHazard* self);
void ContactHazard_SetShot(ContactHazard* self, ShotInfo* shot);
VeltoEngine::Transform* ContactHazard_GetTransform(ContactHazard* self);
ShotInfo* ContactHazard_GetShot(ContactHazard* self);
void ContactHazard_Update(ContactHazard* self);
void ContactHazard_OnTriggerEnter(ContactHazard* self, VeltoEngine::Collider* other);
void ContactHazard_PlayEffects(ContactHazard* self);

void DeclareLaserBoltClasses(managed::Image* image);
