/*
 * Flies a launched projectile until it hits something or its fuse runs out, then ends the flight
 * and returns the object to its pool. The `state` field steers this: Launch sets 1 (flying),
 * Update sets 2 (finished) and OnDisable sets 0 (idle), and both per-frame methods do nothing
 * unless it is 1. Update moves the shot, casts a ray ahead and counts down the fuse, while
 * LateUpdate keeps the trail particles drifting with the world. Launch also starts a coroutine
 * that watches the time scale.
 */
#include "GameScripts/Play/Damage/BurstShot.h"

#include "GameScripts/Play/Damage/DamageRules.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/SpawnedObject.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    namespace gd = GameDamage;
    using ve::Transform;
    using ve::Vector3;

    Transform* BurstTransform(BurstShot* self) { return ve::Component_get_transform(self); }
}

void BurstShot_ctor(BurstShot* self)
{
    self->shot = NewShotInfo();
    self->fuse = 1.0f;
    self->ownerTag = managed::StringNew(gd::kDefaultOwnerTag);
    self->appliedTimeScale = 1.0f;
}

// A shot taken from the pool again therefore stays still until Launch is called, even though it is
// enabled.
void BurstShot_OnDisable(BurstShot* self) { self->state = 0; }

void BurstShot_Launch(BurstShot* self)
{
    self->state = 1;
    (void)ve::MonoBehaviour_StartCoroutine(self, BurstShot_WatchTimeScale(self));
}

void BurstShot_SetShot(BurstShot* self, ShotInfo* shot) { DamageArmExplosive(self, shot); }
Transform* BurstShot_GetTransform(BurstShot* self) { return BurstTransform(self); }
ShotInfo* BurstShot_GetShot(BurstShot* self) { return self->shot; }
Transform* BurstShot_GetPoolPrefab(BurstShot* self) { return self->poolPrefab; }
void BurstShot_SetPoolPrefab(BurstShot* self, Transform* prefab) { self->poolPrefab = prefab; }
// The flag is only raised here; the time scale watcher reads it through its address.
void BurstShot_MarkPooled(BurstShot* self) { self->pooled = true; }

void BurstShot_LateUpdate(BurstShot* self)
{
    if (self->state != 1 || !pm::Exists(self->trail))
        return;
    const float worldSpeed = gd::WorldSpeed();
    const int32_t live = ve::ParticleSystem_get_particleCount(self->trail);
    // The array is sized from the live count, with a negative count treated as 0.
    managed::Array* particles = ve::NewParticleArray(size_t(live > 0 ? live : 0));
    const int32_t read = ve::ParticleSystem_GetParticles(self->trail, particles);
    auto* records = static_cast<ve::ParticleSystem_Particle*>(managed::ArrayElementAddress(particles, sizeof(ve::ParticleSystem_Particle), 0));
    // Only the particles actually read are changed. The whole velocity is replaced, so the trail's
    // own spread is lost: at a world speed of 10 each one gets (0, 0, -10).
    for (int32_t p = 0; p < read; ++p)
        records[p].m_Velocity = Vector3{0.0f, 0.0f, -worldSpeed};
    // The array holds copies, so the new velocities take effect only when they are written back.
    ve::ParticleSystem_SetParticles(self->trail, particles, read);
    self->lastWorldSpeed = worldSpeed;
}

void BurstShot_Update(BurstShot* self)
{
    if (self->state != 1)
        return;
    const float dt = gd::Delta();
    const float worldSpeed = gd::WorldSpeed();
    self->lastWorldSpeed = worldSpeed;
    Transform* own = BurstTransform(self);
    const Vector3 forward = ve::Transform_get_forward(own);
    // Without a record the speed is 0: the shot just drifts with the world, its ray has no length,
    // and it ends when the fuse does.
    const float speed = self->shot != nullptr ? self->shot->speed : 0.0f;
    // Own flight and the world's scroll are joined in one move. Facing +z with speed 40, world
    // speed 10 and dt 0.1, the shot advances 4 - 1 = 3 units.
    ve::Transform_Translate(own, gd::Sub(gd::Scale(forward, dt * speed), Vector3{0.0f, 0.0f, dt * worldSpeed}), int32_t(ve::Space::World));
    Transform* from = pm::Exists(self->tip) ? self->tip : own;
    // Cast after the move, from the new position, over twice the frame's flight distance: 8 units
    // for speed 40 and dt 0.1. That reaches beyond the next step of equal length, so a thin
    // collider is not jumped over.
    managed::Array* hits = ve::Physics_RaycastAll(ve::Transform_get_position(from), forward, dt * speed * 2.0f, int32_t(self->damageMask.m_Mask));
    const size_t count = managed::ArrayGetLengthOrZero(hits);
    if (count > 0)
    {
        auto* records = static_cast<ve::RaycastHit*>(managed::ArrayElementAddress(hits, sizeof(ve::RaycastHit), 0));
        // Walks backwards and lets each match overwrite the position, so the lowest index with a
        // suitable actor wins: with matches at 2 and 0, the shot ends at the body of 0. The loop
        // only picks where the burst takes place; hits on the owner or on things without an actor
        // do not move the shot, but they still end the flight.
        for (size_t i = count; i-- > 0;)
        {
            Actor* actor = DamageActorOf(ve::RaycastHit_get_collider(&records[i]));
            if (actor == nullptr || DamageHasTag(actor, self->ownerTag))
                continue;
            Transform* body = Actor_GetBody(actor);
            if (pm::Exists(body))
                ve::Transform_set_position(own, ve::Transform_get_position(body));
        }
        // Set before the burst, because that returns the object to the pool; if it is disabled
        // there, the 0 from OnDisable has to be the last write.
        self->state = 2;
        BurstShot_Burst(self);
        return;
    }
    // Reached only on frames without a hit. A fuse of exactly 0 counts as run out.
    self->fuse -= dt;
    if (self->fuse > 0.0f)
        return;
    self->state = 2;
    // `explodes` matters only for a flight that ends by the fuse; a hit bursts in either case. The
    // other branch makes no blast, sound or effect.
    if (self->shot != nullptr && self->shot->explodes)
        BurstShot_Burst(self);
    else
        DamageReturnToPool(self, self->poolPrefab);
}

// The blast and the effects need the shot where it ended, so the return to the pool comes last;
// nothing may use the shot as a live one after that.
void BurstShot_Burst(BurstShot* self)
{
    DamageBlastOptions blast;
    blast.projectile = self;
    blast.hitter = self;
    blast.shot = self->shot;
    blast.ownerTag = self->ownerTag;
    blast.mask = int32_t(self->damageMask.m_Mask);
    blast.counter = DamageHitCounter::Burst;
    blast.burstOrder = true;
    (void)DamageAreaBlast(blast);
    DamageImpactEffects(self, self->impactSounds, self->impactEffects);
    DamageReturnToPool(self, self->poolPrefab);
}

// Hands over addresses of fields, not values, so the watcher sees a MarkPooled that comes after
// Launch and keeps the applied scale in the shot itself.
managed::Object* BurstShot_WatchTimeScale(BurstShot* self) { return DamageWatchTimeScale(self, &self->pooled, &self->syncedSystems, &self->appliedTimeScale); }

void DeclareBurstShotClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    // Fields with these flags are run-time state and are not saved with a prefab, so they start
    // from the constructor, or from zero where it sets nothing.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    auto burst = DeclareClass<BurstShot>(image, "", "BurstShot", ClassOf<ve::MonoBehaviour>());
    burst.Implements(IDamageSourceClass());
    burst.Implements(IPooledObjectClass());
    burst.Field("poolPrefab", &BurstShot::poolPrefab);
    burst.Field("shot", &BurstShot::shot);
    burst.Field("state", &BurstShot::state, kState);
    // The element classes of the managed arrays are not visible in the C++ fields, so they are
    // declared explicitly here.
    burst.FieldOf("impactSounds", &BurstShot::impactSounds, TypeRef{ArrayClassOf(ClassOf<ve::AudioClip>(), 1)});
    burst.FieldOf("impactEffects", &BurstShot::impactEffects, TypeRef{ArrayClassOf(ClassOf<Transform>(), 1)});
    burst.Field("damageMask", &BurstShot::damageMask);
    burst.Field("tip", &BurstShot::tip);
    burst.Field("fuse", &BurstShot::fuse);
    burst.Field("ownerTag", &BurstShot::ownerTag, kState);
    burst.Field("pooled", &BurstShot::pooled, kState);
    burst.Field("trail", &BurstShot::trail);
    burst.Field("lastWorldSpeed", &BurstShot::lastWorldSpeed, kState);
    burst.Field("appliedTimeScale", &BurstShot::appliedTimeScale, kState);
    burst.FieldOf("syncedSystems", &BurstShot::syncedSystems, TypeRef{ArrayClassOf(ClassOf<ve::ParticleSystem>(), 1)});
    burst.InstanceMethod<&BurstShot_ctor>(".ctor");
    burst.InstanceMethod<&BurstShot_OnDisable>("OnDisable", kMethodPrivate);
    burst.InstanceMethod<&BurstShot_Update>("Update", kMethodPrivate);
    burst.InstanceMethod<&BurstShot_LateUpdate>("LateUpdate", kMethodPrivate);
    burst.InstanceMethod<&BurstShot_Launch>("Launch", kVirtual);
    burst.InstanceMethod<&BurstShot_SetShot>("SetShot", kVirtual);
    burst.InstanceMethod<&BurstShot_GetTransform>("GetTransform", kVirtual);
    burst.InstanceMethod<&BurstShot_GetShot>("GetShot", kVirtual);
    burst.InstanceMethod<&BurstShot_GetPoolPrefab>("GetPoolPrefab", kVirtual);
    burst.InstanceMethod<&BurstShot_SetPoolPrefab>("SetPoolPrefab", kVirtual);
    burst.InstanceMethod<&BurstShot_MarkPooled>("MarkPooled", kVirtual);
    burst.InstanceMethod<&BurstShot_Burst>("Burst", kMethodPrivate);
    burst.InstanceMethod<&BurstShot_WatchTimeScale>("WatchTimeScale", kMethodPrivate).Returns(enumerator);
}
