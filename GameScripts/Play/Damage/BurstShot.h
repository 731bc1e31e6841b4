#pragma once
// The burst shot ("Assembly-CSharp.dll", global namespace): a straight-flying energy shot made of
// particle systems. It flies along its forward axis at the shot's speed less the world's scroll,
// sweeps twice its frame's travel with a ray, and bursts in an area blast at the first contact (an
// own-side contact too, which it does not damage) or when its fuse runs out. Its trail drifts with
// the world; its other systems follow the time scale. Implements IDamageSource and IPooledObject.
#include <cstdint>

#include "GameScripts/Play/Actors/Actor.h"

namespace VeltoEngine
{
    class ParticleSystem;
}

class BurstShot : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Transform* poolPrefab;
    ShotInfo* shot;
    int32_t state;                  // 0 ready, 1 flying, 2 struck
    managed::Array* impactSounds;   // AudioClip[]
    managed::Array* impactEffects;  // Transform[]
    int32_t damageMask;             // LayerMask
    VeltoEngine::Transform* tip;
    float fuse;                     // [1]
    managed::String* ownerTag;
    bool pooled;
    VeltoEngine::ParticleSystem* trail;
    float lastWorldSpeed;
    float appliedTimeScale;         // [1]
    managed::Array* syncedSystems;  // ParticleSystem[]
};

void BurstShot_ctor(BurstShot* self);
void BurstShot_OnDisable(BurstShot* self);
void BurstShot_Launch(BurstShot* self);
void BurstShot_SetShot(BurstShot* self, ShotInfo* shot);
VeltoEngine::Transform* BurstShot_GetTransform(BurstShot* self);
ShotInfo* BurstShot_GetShot(BurstShot* self);
VeltoEngine::Transform* BurstShot_GetPoolPrefab(BurstShot* self);
void BurstShot_SetPoolPrefab(BurstShot* self, VeltoEngine::Transform* prefab);
void BurstShot_MarkPooled(BurstShot* self);
void BurstShot_Update(BurstShot* self);
void BurstShot_LateUpdate(BurstShot* self);
void BurstShot_Burst(BurstShot* self);
managed::Object* BurstShot_WatchTimeScale(BurstShot* self);  // IEnumerator

void DeclareBurstShotClasses(managed::Image* image);
