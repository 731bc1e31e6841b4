#pragma once
// The rolling bomb ("Assembly-CSharp.dll", global namespace): the bomb of the player's special gun.
// Lobbed without sideways motion, it lands on a LandingSurface at its ground height and rolls forward,
// reaching the shot's speed after 0.6 s of game time; it bursts when its fuse runs out or when it
// rolls into a hittable actor of the other side. Its blast (once per launch) forces damage on every
// actor in its radius and tells the director whether an enemy of kind 7 was caught (with whether the
// player was in the air at the throw) or the bomb missed. Implements IDamageSource and IPooledObject.
#include <cstdint>

#include "GameScripts/Play/Actors/Actor.h"

namespace VeltoEngine
{
    class Collider;
}

namespace GameDamage
{
    inline constexpr int32_t kBombCaughtKind = 7;
    inline constexpr float kBombGroundHeight = -10.96f;
    inline constexpr float kBombRollUpRate = 1.6666666f;  // 1 / 0.6 s
    inline constexpr const char* kBombAirborneText = "RollingBomb: thrown in the air";
    inline constexpr const char* kBombRolledIntoText = "RollingBomb: rolled into ";
    inline constexpr const char* kBombTouchedText = "RollingBomb: touched ";
    inline constexpr const char* kBombBlockedText = "RollingBomb: blocked";
    inline constexpr const char* kBombStruckText = "RollingBomb: struck ";
    inline constexpr const char* kBombHitText = "RollingBomb: hit ";
    inline constexpr const char* kBombCaughtText = "RollingBomb: caught a bomber";
    inline constexpr const char* kBombMissedText = "RollingBomb: missed";
}

class RollingBomb : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Transform* poolPrefab;
    ShotInfo* shot;
    int32_t state;                      // 0 ready, 1 flying or rolling, 2 struck
    managed::Array* impactSounds;       // AudioClip[]
    managed::Array* smallBlastEffects;  // Transform[]
    managed::Array* largeBlastEffects;  // Transform[]
    int32_t damageMask;                 // LayerMask
    float worldSpeedShare;              // [0.3]
    float spare;                        // [10] read by no operation
    VeltoEngine::Vector3 velocity;
    float fuse;                         // [1]
    float gravity;                      // [20]
    managed::String* ownerTag;
    bool pooled;
    int32_t baseDamage;
    bool rolling;
    VeltoEngine::Component* rollEffect;
    managed::Array* rollParticles;      // ParticleSystem[]
    managed::Array* syncedSystems;      // ParticleSystem[]
    int32_t spare2;                     // read by no operation
    bool exploded;
    float groundHeight;                 // [-10.96]
    float appliedTimeScale;             // [1]
    float rollSpeed;
    VeltoEngine::Transform* trackedMarker;
    bool playerAirborne;
};

void RollingBomb_ctor(RollingBomb* self);
void RollingBomb_Awake(RollingBomb* self);
void RollingBomb_OnEnable(RollingBomb* self);
void RollingBomb_OnDisable(RollingBomb* self);
void RollingBomb_Launch(RollingBomb* self);
void RollingBomb_SetShot(RollingBomb* self, ShotInfo* shot);
VeltoEngine::Transform* RollingBomb_GetTransform(RollingBomb* self);
ShotInfo* RollingBomb_GetShot(RollingBomb* self);
VeltoEngine::Transform* RollingBomb_GetPoolPrefab(RollingBomb* self);
void RollingBomb_SetPoolPrefab(RollingBomb* self, VeltoEngine::Transform* prefab);
void RollingBomb_MarkPooled(RollingBomb* self);
void RollingBomb_Update(RollingBomb* self);
void RollingBomb_OnTriggerEnter(RollingBomb* self, VeltoEngine::Collider* other);
void RollingBomb_Land(RollingBomb* self);
void RollingBomb_Burst(RollingBomb* self, bool large);
void RollingBomb_Blast(RollingBomb* self);
Actor* RollingBomb_NearestActor(RollingBomb* self, managed::Array* hits);
managed::Object* RollingBomb_RollUp(RollingBomb* self);         // IEnumerator
managed::Object* RollingBomb_WatchTimeScale(RollingBomb* self); // IEnumerator

void DeclareRollingBombClasses(managed::Image* image);
