/*
 * Runs two coroutine-driven behaviours: a barrage that looks for enemies around the player and
 * launches pooled missiles at them, and the missile, which steers until something ends its flight.
 * LaunchAt starts two routines on the missile, one that steers and one that casts rays for
 * blocking objects. Both end in the actor's Die, where the exploded flag lets a single explosion
 * and despawn through. OnEnable clears that flag, so a reused missile has to be enabled before
 * LaunchAt runs. The explosion deals its hits through the actors' own OnHit, with the missile as
 * the source.
 */
#include "GameScripts/Play/Damage/HomingMissile.h"

#include <algorithm>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Damage/DamageRules.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    namespace gd = GameDamage;
    using ve::Transform;
    using ve::Vector3;

    Transform* MissileTransform(ve::Component* self) { return ve::Component_get_transform(self); }

    // Null means there is no director or no living player. BarrageRun then skips its scan, and in
    // HomingMissile_Explode a null matches no actor's transform, so nobody is left out as the
    // player.
    Transform* MissilePlayerTransform()
    {
        GameDirector* director = GameDirector_Find();
        if (director == nullptr || !pm::Exists(director->player))
            return nullptr;
        return ve::Component_get_transform(director->player);
    }

    // A target that was switched off still exists as an object, so existence alone is not enough.
    // The order matters too: the game object is asked for only once the target is known to exist.
    bool MissileTargetLive(HomingMissile* self)
    {
        return pm::Exists(self->target) && ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(self->target));
    }

    // Squared, so compare it with a squared limit. A missing target gives 0, which fails the d2 >
    // arrival2 test in MissileHoming and so ends the flight.
    float MissileTargetDistance2(HomingMissile* self)
    {
        if (!pm::Exists(self->target))
            return 0.0f;
        return gd::SqrLength(gd::Sub(ve::Transform_get_position(MissileTransform(self->target)), ve::Transform_get_position(MissileTransform(self))));
    }

    // Takes one steering step per frame and dies once the target is close, gone or inactive. With
    // arrivalDistance 5 the limit is 25: a target 6 units away (36) keeps the missile flying, one
    // 4 units away (16) ends the flight.
    managed::Iterator MissileHoming(HomingMissile* self)
    {
        // Waiting first lets LaunchAt turn the missile to its target before the first step is
        // taken.
        co_yield ve::NewWaitForEndOfFrame();
        const float arrival2 = self->arrivalDistance * self->arrivalDistance;
        float d2 = MissileTargetDistance2(self);
        Transform* own = MissileTransform(self);
        while (d2 > arrival2 && MissileTargetLive(self))
        {
            const float dt = gd::Delta();
            const Vector3 toTarget = gd::Sub(ve::Transform_get_position(MissileTransform(self->target)), ve::Transform_get_position(own));
            // RotateTowards does not overshoot the wanted rotation, so this only caps the turn:
            // 180 degrees per second with dt 0.02 allows 3.6 degrees in one step.
            ve::Transform_set_rotation(own, ve::Quaternion_RotateTowards(ve::Transform_get_rotation(own), ve::Quaternion_LookRotationForward(toTarget),
                                                                          dt * self->turnRate));
            // The move follows the new facing, not the straight line to the target, so the path
            // curves. With speed 250, world speed 50 and dt 0.02 the step is 200 * 0.02 = 4 units.
            ve::Transform_Translate(own, gd::Scale(ve::Transform_get_forward(own), (self->speed - gd::WorldSpeed()) * dt), int32_t(ve::Space::World));
            // The loop test after the wait uses this distance, taken before the wait, but reads
            // the target's liveness anew.
            d2 = MissileTargetDistance2(self);
            co_yield ve::NewWaitForEndOfFrame();
        }
        // The loop also ends when the target is lost; only a real arrival is logged.
        if (MissileTargetLive(self))
            LogTool_Log(std::string(gd::kMissileArrivedText) + std::to_string(d2), 3, 12);
        Actor_CallDie(self);
    }

    // Looks ahead along the missile's own forward direction; a probe point, if set, moves only the
    // start of the ray. The loop has no exit but a blocking hit, so otherwise it runs until the
    // routine is stopped from outside.
    managed::Iterator MissileProbe(HomingMissile* self)
    {
        managed::String* blocking = managed::StringNew(GameNames::kBlockingTag);
        for (;;)
        {
            Transform* from = pm::Exists(self->probePoint) ? self->probePoint : MissileTransform(self);
            // The ray covers two frames of travel at the missile's own speed: 0.02 * 250 * 2 = 10
            // units. The order of the hits does not matter, since one blocking object among them
            // is enough.
            managed::Array* hits = ve::Physics_RaycastAll(ve::Transform_get_position(from), ve::Transform_get_forward(MissileTransform(self)),
                                                          gd::Delta() * self->speed * 2.0f, int32_t(self->hitMask.m_Mask));
            const size_t count = managed::ArrayGetLengthOrZero(hits);
            // The hits are structs stored inline in the array, so they are read through a pointer
            // to the first one. An empty array has no first element to address.
            auto* records = count > 0 ? static_cast<ve::RaycastHit*>(managed::ArrayElementAddress(hits, sizeof(ve::RaycastHit), 0)) : nullptr;
            for (size_t i = 0; i < count; ++i)
                if (DamageHasTag(ve::RaycastHit_get_collider(&records[i]), blocking))
                {
                    Actor_CallDie(self);
                    co_return;
                }
            // Two waits give one probe every second frame, which the factor 2 in the ray length
            // makes up for. Change the two together, or there will be gaps between probes.
            co_yield ve::NewWaitForEndOfFrame();
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    // The squared distance from the player is taken once, during the scan, so the sort compares
    // fixed numbers.
    struct BarrageTarget
    {
        Enemy* enemy;
        float distance2;
    };

    // Scan, sort and launches all happen before the single wait, so the whole volley leaves in one
    // frame. Without a player the list stays empty, and the object still switches itself off after
    // the wait.
    managed::Iterator BarrageRun(MissileBarrage* self)
    {
        Transform* player = MissilePlayerTransform();
        std::vector<BarrageTarget> targets;
        if (player != nullptr)
        {
            const Vector3 at = ve::Transform_get_position(player);
            // This returns colliders on all layers, not enemies, so the checks below must drop
            // scenery and repeated finds.
            managed::Array* colliders = ve::Physics_OverlapSphere(at, self->radius, ve::kAllLayers);
            const size_t count = managed::ArrayGetLengthOrZero(colliders);
            for (size_t i = 0; i < count; ++i)
            {
                auto* collider = pm::RefAt<ve::Collider>(colliders, i);
                if (!pm::Exists(collider))
                    continue;
                Transform* transform = MissileTransform(collider);
                // Ahead means a greater world z, whichever way the player faces. A collider level
                // with the player is dropped.
                if (!(ve::Transform_get_position(transform).z > at.z) || transform == player)
                    continue;
                // The collider may sit on a child object of the enemy, so the parents are searched
                // when its own object has no Enemy.
                Enemy* enemy = ve::Component_GetComponent<Enemy>(collider);
                if (!pm::Exists(enemy))
                    enemy = ve::Component_GetComponentInParent<Enemy>(collider);
                if (!pm::Exists(enemy) || MissileTransform(enemy) == player)
                    continue;
                // An enemy with three colliders turns up three times in the scan; without this
                // check it would draw three missiles.
                if (std::any_of(targets.begin(), targets.end(), [enemy](const BarrageTarget& t) { return t.enemy == enemy; }))
                    continue;
                // Measured to the enemy's own transform, so the result does not depend on which of
                // its colliders was found first.
                targets.push_back({enemy, gd::SqrLength(gd::Sub(ve::Transform_get_position(MissileTransform(enemy)), at))});
            }
        }
        // Equal distances keep their scan order. With maxMissiles 3 and squared distances 100, 25,
        // 400 and 49, the missiles go to 25, 49 and 100, and the enemy at 400 gets none.
        std::stable_sort(targets.begin(), targets.end(), [](const BarrageTarget& a, const BarrageTarget& b) { return a.distance2 < b.distance2; });
        if (targets.empty())
            LogTool_Log(std::string(gd::kBarrageNoTargetText), 5, 12);
        else
        {
            LogTool_Log(std::string(gd::kBarrageTargetsText) + std::to_string(targets.size()), 6, 12);
            const size_t points = managed::ArrayGetLengthOrZero(self->launchPoints);
            PrefabPool* pool = PrefabPoolInstance();
            size_t k = 0;
            int32_t launched = 0;
            for (const BarrageTarget& target : targets)
            {
                if (launched >= self->maxMissiles)
                    break;
                // With no launch points, or an empty slot in the array, the missile starts from
                // the barrage object itself.
                Transform* point = points > 0 ? pm::RefAt<Transform>(self->launchPoints, k) : nullptr;
                if (!pm::Exists(point))
                    point = MissileTransform(self);
                Transform* spawned =
                    pool != nullptr ? PrefabPool_Spawn(pool, self->missilePrefab, ve::Transform_get_position(point), ve::Transform_get_rotation(point)) : nullptr;
                if (pm::Exists(spawned))
                {
                    HomingMissile* missile = ve::Component_GetComponent<HomingMissile>(spawned);
                    if (pm::Exists(missile))
                    {
                        LogTool_Log(std::string(gd::kBarrageLaunchText) + gd::NameOf(target.enemy), 5, 12);
                        HomingMissile_LaunchAt(missile, target.enemy);
                        // The shot stays with the pooled missile, so the shooter is written again
                        // for each launch.
                        if (missile->shot != nullptr)
                            missile->shot->shooter = player;
                    }
                    else
                        LogTool_Log(std::string(gd::kBarrageNoMissileText), 4, 12);
                }
                else
                    LogTool_Log(std::string(gd::kBarrageNoSpawnText), 4, 12);
                // Two points and five targets use points 0, 1, 0, 1, 0. The check keeps an empty
                // array from causing a division by zero.
                if (points > 0)
                    k = (k + 1) % points;
                // Counts attempts: a failed spawn also uses up one of maxMissiles.
                ++launched;
            }
        }
        // A routine dropped while it waits never runs its locals' destructors: the targets' storage
        // goes before the wait.
        std::vector<BarrageTarget>().swap(targets);
        co_yield ve::NewWaitForSeconds(gd::kBarrageOffSeconds);
        // Being inactive is what lets the next activation call OnEnable and start a new volley.
        ve::GameObject_SetActive(ve::Component_get_gameObject(self), false);
    }
}

// ---- HomingMissile ----
void HomingMissile_ctor(HomingMissile* self)
{
    Actor_ctor(self);
    self->speed = 250.0f;
    self->arrivalDistance = 5.0f;
    self->turnRate = 180.0f;
    // The missile needs its own shot from the start, because HomingMissile_SetShot ignores the one
    // it is given.
    self->shot = NewShotInfo();
}

// Pooled missiles come back with the flag of their last death. Without this reset Die would return
// at once, with no explosion and no despawn.
void HomingMissile_OnEnable(HomingMissile* self)
{
    Actor_OnEnable(self);
    self->exploded = false;
}

// The target is stored before the routines start, because StartCoroutine runs each one at once up
// to its first wait. For homing that is nothing yet; for the probe it is a full cast, which may
// already kill the missile.
void HomingMissile_LaunchAt(HomingMissile* self, ve::Component* target)
{
    self->target = target;
    (void)ve::MonoBehaviour_StartCoroutine(self, HomingMissile_HomingRoutine(self));
    (void)ve::MonoBehaviour_StartCoroutine(self, HomingMissile_ProbeRoutine(self));
    // The first probe (already cast) follows the spawn rotation; the flight starts facing the target.
    if (pm::Exists(target) && !self->exploded)
        ve::Transform_LookAt(MissileTransform(self), ve::Transform_get_position(MissileTransform(target)));
}

void HomingMissile_Die(HomingMissile* self)
{
    if (self->exploded)
        return;
    // Set before the blast, so that a call to Die that comes back while the actors are being hit
    // ends at the check above.
    self->exploded = true;
    HomingMissile_Explode(self);
    Actor_CallDespawn(self);
}

// Hits the actors in reach, then plays one random death sound and spawns one random effect; an
// empty array skips its part. It neither checks nor sets the exploded flag and does not despawn,
// so go through Die to end a missile.
void HomingMissile_Explode(HomingMissile* self)
{
    Transform* player = MissilePlayerTransform();
    Transform* own = MissileTransform(self);
    const Vector3 at = ve::Transform_get_position(own);
    const float radius = self->shot != nullptr ? self->shot->blastRadius : 0.0f;
    // The blast uses the same hitMask as the probe, so an actor's layer must be in that mask for
    // the explosion to reach it.
    managed::Array* colliders = ve::Physics_OverlapSphere(at, radius, int32_t(self->hitMask.m_Mask));
    const size_t count = managed::ArrayGetLengthOrZero(colliders);
    for (size_t i = 0; i < count; ++i)
    {
        Actor* actor = DamageActorOf(pm::RefAt<ve::Collider>(colliders, i));
        if (actor == nullptr || MissileTransform(actor) == player || actor == self)
            continue;
        (void)Actor_CallOnHit(actor, self, true);
    }
    const size_t sounds = managed::ArrayGetLengthOrZero(self->deathSounds);
    if (sounds > 0)
    {
        // The integer range leaves out its upper end, so three sounds give index 0, 1 or 2.
        auto* clip = pm::RefAt<ve::AudioClip>(self->deathSounds, size_t(ve::Random_Range(0, int32_t(sounds))));
        const GameServices& services = GetGameServices();
        if (pm::Exists(clip) && services.soundBoardPlayOneShot != nullptr)
            services.soundBoardPlayOneShot(clip, 1.0f);
    }
    const size_t effects = managed::ArrayGetLengthOrZero(self->deathEffectPrefabs);
    if (effects > 0)
    {
        auto* prefab = pm::RefAt<ve::GameObject>(self->deathEffectPrefabs, size_t(ve::Random_Range(0, int32_t(effects))));
        PrefabPool* pool = PrefabPoolInstance();
        // Uses the position read before the hits were dealt, so the effect stands at the centre of
        // the blast.
        if (pm::Exists(prefab) && pool != nullptr)
            (void)PrefabPool_Spawn(pool, ve::GameObject_get_transform(prefab), at, ve::Transform_get_rotation(own));
    }
}

managed::Object* HomingMissile_HomingRoutine(HomingMissile* self) { return MissileHoming(self).Get(); }
managed::Object* HomingMissile_ProbeRoutine(HomingMissile* self) { return MissileProbe(self).Get(); }
// Does nothing because a flight needs a target; HomingMissile_LaunchAt starts it.
void HomingMissile_Launch(HomingMissile* self) { (void)self; }
void HomingMissile_SetShot(HomingMissile* self, ShotInfo* shot) { (void)self, (void)shot; }
Transform* HomingMissile_GetTransform(HomingMissile* self) { return MissileTransform(self); }
ShotInfo* HomingMissile_GetShot(HomingMissile* self) { return self->shot; }

// ---- MissileBarrage ----
void MissileBarrage_OnEnable(MissileBarrage* self) { (void)ve::MonoBehaviour_StartCoroutine(self, MissileBarrage_BarrageRoutine(self)); }
managed::Object* MissileBarrage_BarrageRoutine(MissileBarrage* self) { return BarrageRun(self).Get(); }

void DeclareHomingMissileClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    // Runtime state is kept out of serialization, so a prefab carries neither a target nor a spent
    // exploded flag.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    auto missile = DeclareClass<HomingMissile>(image, "", "HomingMissile", ClassOf<Actor>());
    missile.Implements(IDamageSourceClass());
    missile.Field("target", &HomingMissile::target, kState);
    missile.Field("speed", &HomingMissile::speed);
    missile.Field("arrivalDistance", &HomingMissile::arrivalDistance);
    missile.Field("turnRate", &HomingMissile::turnRate);
    missile.Field("probePoint", &HomingMissile::probePoint);
    missile.Field("hitMask", &HomingMissile::hitMask);
    missile.Field("shot", &HomingMissile::shot);
    missile.Field("exploded", &HomingMissile::exploded, kState);
    missile.InstanceMethod<&HomingMissile_ctor>(".ctor");
    missile.InstanceMethod<&HomingMissile_OnEnable>("OnEnable", kVirtual);
    missile.InstanceMethod<&HomingMissile_Die>("Die", kVirtual);
    missile.InstanceMethod<&HomingMissile_Launch>("Launch", kVirtual);
    missile.InstanceMethod<&HomingMissile_SetShot>("SetShot", kVirtual);
    missile.InstanceMethod<&HomingMissile_GetTransform>("GetTransform", kVirtual);
    missile.InstanceMethod<&HomingMissile_GetShot>("GetShot", kVirtual);
    // Shares its managed name with the Launch above and is told apart by its parameter.
    missile.InstanceMethod<&HomingMissile_LaunchAt>("Launch").Param(0, ClassOf<ve::Component>(), "target");
    missile.InstanceMethod<&HomingMissile_Explode>("Explode");
    // The C++ function returns a plain object, so the managed return type has to be stated.
    missile.InstanceMethod<&HomingMissile_HomingRoutine>("HomingRoutine", kMethodPrivate).Returns(enumerator);
    missile.InstanceMethod<&HomingMissile_ProbeRoutine>("ProbeRoutine", kMethodPrivate).Returns(enumerator);

    auto barrage = DeclareClass<MissileBarrage>(image, "", "MissileBarrage", ClassOf<ve::MonoBehaviour>());
    barrage.Field("missilePrefab", &MissileBarrage::missilePrefab);
    // The C++ field is an untyped array, so its element type is given here.
    barrage.FieldOf("launchPoints", &MissileBarrage::launchPoints, TypeRef{ArrayClassOf(ClassOf<Transform>(), 1)});
    barrage.Field("maxMissiles", &MissileBarrage::maxMissiles);
    barrage.Field("radius", &MissileBarrage::radius);
    barrage.InstanceMethod<&MissileBarrage_OnEnable>("OnEnable", kMethodPrivate);
    barrage.InstanceMethod<&MissileBarrage_BarrageRoutine>("BarrageRoutine", kMethodPrivate).Returns(enumerator);
}
