#pragma once
// The damage latch ("Assembly-CSharp.dll", global namespace): a pooled actor that clings to enemies.
// An enemy touching a latch (its trigger-enter message) makes it spawn a copy of itself under itself,
// and the copy attaches to the enemy: every frame it places its follower on the enemy and, while the
// game clock runs, hits it with damagePerSecond x the scaled frame delta. It lets go (despawns) when
// the enemy dies, leaves or is deactivated; a latch whose lifetime is not positive despawns at once.
// Every copy keeps the contact handling, so a latch spreads to the next enemies it touches.
// Implements IDamageSource so that the hit reads its damage from the latch's record.
#include <cstdint>

#include "GameScripts/Play/Actors/Actor.h"

namespace VeltoEngine
{
    class Collider;
}

class Enemy;

namespace GameDamage
{
    inline constexpr float kLatchDamagePerSecond = 100.0f;
    inline constexpr const char* kLatchContactText = " touched a damage latch";
    inline constexpr const char* kLatchNoEnemyText = "DamageLatch: no enemy on ";
    inline constexpr const char* kLatchParentText = "DamageLatch: its parent is ";
    inline constexpr const char* kLatchNoPrefabText = "DamageLatch: no pool prefab to copy";
    inline constexpr const char* kLatchTouchText = "DamageLatch: contact ";
    inline constexpr const char* kLatchNoCopyText = "DamageLatch: the pool gave no copy";
    inline constexpr const char* kLatchNoComponentText = "DamageLatch: the copy has no latch";
    inline constexpr const char* kLatchAttachText = "DamageLatch: attached to ";
}

class DamageLatch : public Actor
{
public:
    VeltoEngine::Transform* follower;
    VeltoEngine::Transform* anchor;
    Enemy* target;
    float damagePerSecond;  // [100]
    ShotInfo* shot;
};

void DamageLatch_ctor(DamageLatch* self);
void DamageLatch_OnEnable(DamageLatch* self);
void DamageLatch_OnContact(DamageLatch* self, VeltoEngine::Collider* other);
void DamageLatch_OnTriggerEnter(DamageLatch* self, VeltoEngine::Collider* other);
void DamageLatch_AttachTo(DamageLatch* self, Enemy* enemy);
managed::Object* DamageLatch_LatchRoutine(DamageLatch* self);  // IEnumerator
void DamageLatch_Launch(DamageLatch* self);
void DamageLatch_SetShot(DamageLatch* self, ShotInfo* shot);
VeltoEngine::Transform* DamageLatch_GetTransform(DamageLatch* self);
ShotInfo* DamageLatch_GetShot(DamageLatch* self);

void DeclareDamageLatchClasses(managed::Image* image);
