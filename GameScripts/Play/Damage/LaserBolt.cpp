/*
 * Flies a bolt in a straight line until it hits or times out, and runs a hazard that hurts the
 * player on touch. A bolt is armed by SetShot and started by Launch, in that order, since Launch
 * reads the shooter from the shot. Update then moves it, looks ahead with a ray and counts down
 * the fuse; a hit or a spent fuse sets state 2 and sends the bolt back to the pool, often through
 * Impact. OnDisable returns it to state 0 for reuse. The hazard keeps no state and works from its
 * Update and trigger.
 */
#include "GameScripts/Play/Damage/LaserBolt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Damage/DamageRules.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RendererClassesApi.h"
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

    Transform* BoltTransform(ve::Component* self) { return ve::Component_get_transform(self); }

    // The flight endings in LaserBolt_Update all lead here, directly or through LaserBolt_Impact.
    void BoltReturn(LaserBolt* self) { DamageReturnToPool(self, self->poolPrefab); }
}

// ---- LaserBolt ----
void LaserBolt_ctor(LaserBolt* self)
{
    Actor_ctor(self);
    self->shot = NewShotInfo();
    self->fuse = 1.0f;
    self->ownerTag = managed::StringNew(gd::kDefaultOwnerTag);
    // Empty arrays make LaserBolt_Launch skip the random length and width, so the line keeps its
    // own look.
    self->lengths = managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 0);
    self->widths = managed::ArrayNew(managed::GetCoreClass("System", "Single"), 0);
}

// Pooled bolts keep their fields. State 0 holds Update idle until the next Launch, and a leftover
// killedTarget would make the next impact silent.
void LaserBolt_OnDisable(LaserBolt* self)
{
    self->state = 0;
    self->killedTarget = false;
}

// Keeps the given shot itself, so later changes to its speed show in flight. The fuse is set here
// and not in Launch: a reused bolt needs SetShot before each flight, or it starts with what the
// last one left of its fuse.
void LaserBolt_SetShot(LaserBolt* self, ShotInfo* shot)
{
    self->shot = shot;
    self->fuse = DamageArm(self->ownerTag, shot, false).fuse;
}
Transform* LaserBolt_GetTransform(LaserBolt* self) { return BoltTransform(self); }
ShotInfo* LaserBolt_GetShot(LaserBolt* self) { return self->shot; }

// Prepares one flight: a random length and width for the line, cleared flags, and whether the bolt
// is hostile to the player.
void LaserBolt_Launch(LaserBolt* self)
{
    self->state = 1;
    Transform* own = BoltTransform(self);
    const size_t lengths = managed::ArrayGetLengthOrZero(self->lengths);
    if (lengths > 0)
    {
        const size_t pick = size_t(ve::Random_Range(0, int32_t(lengths)));
        const float length = float(*static_cast<int32_t*>(managed::ArrayElementAddress(self->lengths, sizeof(int32_t), pick)));
        // A pick of 4 puts the line's second point at (0, 0, -4), trailing behind the bolt.
        if (pm::Exists(self->line))
            ve::LineRenderer_SetPosition(self->line, 1, Vector3{0.0f, 0.0f, -length});
        // Moving forward by the same length makes up for the line reaching back that far;
        // keepStart leaves the bolt where it was spawned.
        if (!self->keepStart)
            ve::Transform_Translate(own, gd::Scale(ve::Transform_get_forward(own), length), int32_t(ve::Space::World));
    }
    const size_t widths = managed::ArrayGetLengthOrZero(self->widths);
    if (widths > 0 && pm::Exists(self->line))
    {
        const size_t pick = size_t(ve::Random_Range(0, int32_t(widths)));
        const float width = *static_cast<float*>(managed::ArrayElementAddress(self->widths, sizeof(float), pick));
        // Both ends get the same width, so the line does not taper.
        ve::LineRenderer_set_startWidth(self->line, width);
        ve::LineRenderer_set_endWidth(self->line, width);
    }
    // Cleared for each flight, since a reused bolt that has already reported a near miss could not
    // report another.
    self->hostile = false;
    self->nearMissDone = false;
    GameDirector* director = GameDirector_Find();
    if (director != nullptr && pm::Exists(director->player))
        self->playerTransform = ve::Component_get_transform(director->player);
    // The player's guns sit under the player, so their bolts (shooter the player or below it) are
    // never hostile; any other shooter's are.
    Transform* shooter = self->shot != nullptr ? self->shot->shooter : nullptr;
    // A missing shooter leaves the bolt not hostile. With a shooter but no player it counts as
    // hostile, which does no harm in Update because the near-miss check tests for the player
    // again.
    if (pm::Exists(shooter) && shooter != self->playerTransform &&
        !(pm::Exists(self->playerTransform) && ve::Transform_IsChildOf(shooter, self->playerTransform)))
        self->hostile = true;
}

// One frame of flight: move, look, burn the fuse, check for a near miss. The hit is handled before
// the fuse, so a bolt that finds its target in the frame its fuse ends still deals its hit.
void LaserBolt_Update(LaserBolt* self)
{
    if (self->state != 1)
        return;
    const float dt = gd::Delta();
    const float worldSpeed = gd::WorldSpeed();
    // Without a shot the bolt has no speed of its own and only drifts with the world.
    const float speed = self->shot != nullptr ? self->shot->speed : 0.0f;
    Transform* own = BoltTransform(self);
    const Vector3 forward = ve::Transform_get_forward(own);
    // With dt 0.02, speed 100 and world speed 20, a bolt facing +z moves 2 - 0.4 = 1.6, or 1.2
    // when scrollWithWorld doubles the scroll. One facing -z moves -2.4.
    const Vector3 step = gd::Sub(gd::Scale(forward, dt * speed), Vector3{0.0f, 0.0f, dt * worldSpeed * (self->scrollWithWorld ? 2.0f : 1.0f)});
    ve::Transform_Translate(own, step, int32_t(ve::Space::World));
    // Looks on every other frame to halve the ray casts. The toggle is not reset between flights,
    // so the first ray may come on the first or the second frame.
    const bool look = !self->rayToggle;
    self->rayToggle = !self->rayToggle;
    if (look)
    {
        Transform* from = pm::Exists(self->tip) ? self->tip : own;
        ve::RaycastHit hit{};
        // Three frames of travel: of the bolt's own speed, or of its whole step where the world's
        // scroll adds to it (a bolt flying toward the runner), so that no skipped frame lets it
        // pass through what it flies at.
        const float travel = std::max(dt * speed, std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z));
        // With the numbers above, the bolt facing -z has a travel of 2.4, its whole step, while
        // the one facing +z keeps 2 although it moves only 1.6.
        if (ve::Physics_Raycast(ve::Transform_get_position(from), forward, &hit, travel * gd::kBoltRayFactor, int32_t(self->damageMask.m_Mask)))
        {
            // The bolt is moved before it is known what was hit. Impact effects therefore appear
            // here, and a bolt whose hit does not count flies on from this place.
            ve::Transform_set_position(own, gd::Add(hit.m_Point, gd::Scale(forward, gd::kBoltHitOvershoot)));
            Actor* actor = DamageActorOf(ve::RaycastHit_get_collider(&hit));
            // Something in the mask that belongs to no actor stops the bolt without a hit being
            // dealt or counted.
            if (actor == nullptr)
            {
                self->state = 2;
                LaserBolt_Impact(self);
                return;
            }
            // The shooter and actors with the owner's tag are spared. The bolt is not used up by
            // them: it goes on to the fuse and near-miss checks below.
            const bool shooter = self->shot != nullptr && ve::Component_get_transform(actor) == self->shot->shooter;
            if (!shooter && !DamageHasTag(actor, self->ownerTag))
            {
                // Counted before the hit is dealt, whatever comes of it.
                DamageCountHit(self->ownerTag, DamageHitCounter::Bolt);
                self->state = 2;
                // A true result makes LaserBolt_Impact skip its sound and effect.
                self->killedTarget = Actor_CallOnHit(actor, self, false);
                LaserBolt_Impact(self);
                return;
            }
        }
    }
    self->fuse -= dt;
    if (self->fuse <= 0.0f)
    {
        self->state = 2;
        // A bolt that times out shows an impact only if its shot explodes; otherwise it just
        // vanishes.
        if (self->shot != nullptr && self->shot->explodes)
            LaserBolt_Impact(self);
        else
            BoltReturn(self);
        return;
    }
    // Passing means the bolt's world z has dropped below the player's. A bolt that hit or timed
    // out this frame has already returned and reports nothing.
    if (self->hostile && !self->nearMissDone && pm::Exists(self->playerTransform) &&
        ve::Transform_get_position(own).z < ve::Transform_get_position(self->playerTransform).z)
    {
        PlayerController* player = ve::Component_GetComponent<PlayerController>(self->playerTransform);
        if (pm::Exists(player))
            PlayerController_OnProjectileNear(player, self);
        // Set even when no PlayerController was found, so the lookup is not repeated each frame.
        self->nearMissDone = true;
    }
}

// Plays the sound and effect of a bolt's end and returns it to the pool. It deals no damage;
// LaserBolt_Update has done that before the call.
void LaserBolt_Impact(LaserBolt* self)
{
    if (self->killedTarget)
    {
        BoltReturn(self);
        return;
    }
    const size_t sounds = managed::ArrayGetLengthOrZero(self->impactSounds);
    if (sounds > 0)
    {
        auto* clip = pm::RefAt<ve::AudioClip>(self->impactSounds, size_t(ve::Random_Range(0, int32_t(sounds))));
        const GameServices& services = GetGameServices();
        if (pm::Exists(clip) && services.soundBoardPlayRandom != nullptr)
            services.soundBoardPlayRandom(self->impactSounds);
    }
    const size_t effects = managed::ArrayGetLengthOrZero(self->impactEffects);
    // An empty array or an empty slot gives no effect, and the bolt is still returned.
    Transform* prefab = effects > 0 ? pm::RefAt<Transform>(self->impactEffects, size_t(ve::Random_Range(0, int32_t(effects)))) : nullptr;
    PrefabPool* pool = PrefabPoolInstance();
    if (pm::Exists(prefab) && pool != nullptr)
    {
        Transform* own = BoltTransform(self);
        (void)PrefabPool_Spawn(pool, prefab, ve::Transform_get_position(own), ve::Transform_get_rotation(own));
    }
    // Comes last, because the effect is placed by the bolt's own position and rotation.
    BoltReturn(self);
}

// Places a mark only when the save has optionFlag2 set; no store or no save counts as off. A
// missing prefab or a failed spawn is logged and otherwise ignored.
void LaserBolt_SpawnImpactMark(LaserBolt* self, Vector3 position, Vector3 lookTarget)
{
    DataStore* store = DataStore::GetInstance();
    if (!pm::Exists(store) || store->save == nullptr || !store->save->optionFlag2)
        return;
    if (!pm::Exists(self->impactMarkPrefab))
    {
        LogTool_LogPlain(std::string(gd::kNoImpactMarkText));
        return;
    }
    PrefabPool* pool = PrefabPoolInstance();
    Transform* mark = pool != nullptr ? PrefabPool_SpawnAt(pool, self->impactMarkPrefab, position) : nullptr;
    if (!pm::Exists(mark))
    {
        LogTool_LogPlain(std::string(gd::kImpactMarkFailedText) + gd::NameOf(self->impactMarkPrefab) + " " + gd::NameOf(self));
        return;
    }
    ve::Transform_LookAt(mark, lookTarget);
    const Vector3 angles = ve::Transform_get_localEulerAngles(mark);
    // Keeps the direction LookAt has set and picks a random roll about it, so that repeated marks
    // do not look alike.
    ve::Transform_set_localEulerAngles(mark, Vector3{angles.x, angles.y, ve::Random_Range(0.0f, 360.0f)});
}

// Works on hits the caller has already gathered; LaserBolt_Update casts its own single ray and
// does not use this.
Actor* LaserBolt_NearestActor(LaserBolt* self, managed::Array* hits)
{
    return DamageNearestActorInPlace(self, hits, self->ownerTag, self->shot != nullptr ? self->shot->shooter : nullptr);
}
bool LaserBolt_MoveToHitPoint(LaserBolt* self, managed::Array* hits) { return DamageMoveToHitPoint(self, hits, self->ownerTag); }

// ---- ContactHazard ----
void ContactHazard_ctor(ContactHazard* self)
{
    Actor_ctor(self);
    self->shot = NewShotInfo();
}
// Nothing to start: the hazard works as soon as it is active.
void ContactHazard_Launch(ContactHazard* self) { (void)self; }
void ContactHazard_SetShot(ContactHazard* self, ShotInfo* shot) { self->shot = shot; }
Transform* ContactHazard_GetTransform(ContactHazard* self) { return BoltTransform(self); }
ShotInfo* ContactHazard_GetShot(ContactHazard* self) { return self->shot; }

void ContactHazard_Update(ContactHazard* self)
{
    SpawnedObject_Update(self);
    // The base step may have returned it already.
    if (!ve::GameObject_get_activeSelf(ve::Component_get_gameObject(self)))
        return;
    // Compares world z with a fixed depth, not with the player's place.
    if (ve::Transform_get_position(BoltTransform(self)).z < gd::kHazardDespawnDepth)
        Actor_CallDespawn(self);
}

// Only the player sets it off. The search goes from the touching collider up through its parents,
// so a collider on a child object of the player counts too; other colliders leave the hazard in
// place.
void ContactHazard_OnTriggerEnter(ContactHazard* self, ve::Collider* other)
{
    if (!pm::Exists(other))
        return;
    PlayerController* player = ve::Component_GetComponentInParent<PlayerController>(other);
    if (!pm::Exists(player))
        return;
    LogTool_Log(std::string(gd::kHazardTouchText) + gd::NameOf(self), 4, 12);
    (void)Actor_CallOnHit(player, self, false);
    // The hit's result is ignored, so one touch uses the hazard up either way. The effects are
    // played before the despawn, while the hazard is still in place.
    Actor_CallPlayDeathEffects(self);
    Actor_CallDespawn(self);
}

// Plays the death effects alone, with no hit and no despawn.
void ContactHazard_PlayEffects(ContactHazard* self) { Actor_CallPlayDeathEffects(self); }

void DeclareLaserBoltClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    // Fields marked with this hold values of one flight and are not serialized with the prefab.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    auto bolt = DeclareClass<LaserBolt>(image, "", "LaserBolt", ClassOf<Actor>());
    bolt.Implements(IDamageSourceClass());
    bolt.Field("shot", &LaserBolt::shot);
    bolt.Field("state", &LaserBolt::state, kState);
    // The C++ side holds untyped arrays, so each array field names its element type here. For
    // lengths and widths it must match the int32_t and float that LaserBolt_Launch reads.
    bolt.FieldOf("impactSounds", &LaserBolt::impactSounds, TypeRef{ArrayClassOf(ClassOf<ve::AudioClip>(), 1)});
    bolt.FieldOf("impactEffects", &LaserBolt::impactEffects, TypeRef{ArrayClassOf(ClassOf<Transform>(), 1)});
    bolt.Field("damageMask", &LaserBolt::damageMask);
    bolt.Field("killedTarget", &LaserBolt::killedTarget, kState);
    bolt.Field("tip", &LaserBolt::tip);
    bolt.Field("fuse", &LaserBolt::fuse);
    bolt.Field("ownerTag", &LaserBolt::ownerTag, kState);
    bolt.Field("rayToggle", &LaserBolt::rayToggle, kState);
    bolt.FieldOf("lengths", &LaserBolt::lengths, TypeRef{ArrayClassOf(GetCoreClass("System", "Int32"), 1)});
    bolt.FieldOf("widths", &LaserBolt::widths, TypeRef{ArrayClassOf(GetCoreClass("System", "Single"), 1)});
    bolt.Field("line", &LaserBolt::line);
    bolt.Field("keepStart", &LaserBolt::keepStart);
    bolt.Field("impactMarkPrefab", &LaserBolt::impactMarkPrefab);
    bolt.Field("playerTransform", &LaserBolt::playerTransform, kState);
    bolt.Field("hostile", &LaserBolt::hostile, kState);
    bolt.Field("nearMissDone", &LaserBolt::nearMissDone, kState);
    bolt.InstanceMethod<&LaserBolt_ctor>(".ctor");
    bolt.InstanceMethod<&LaserBolt_OnDisable>("OnDisable", kMethodPrivate);
    bolt.InstanceMethod<&LaserBolt_Update>("Update", kVirtual);
    bolt.InstanceMethod<&LaserBolt_Launch>("Launch", kVirtual);
    bolt.InstanceMethod<&LaserBolt_SetShot>("SetShot", kVirtual);
    bolt.InstanceMethod<&LaserBolt_GetTransform>("GetTransform", kVirtual);
    bolt.InstanceMethod<&LaserBolt_GetShot>("GetShot", kVirtual);
    bolt.InstanceMethod<&LaserBolt_Impact>("Impact", kMethodPrivate);
    bolt.InstanceMethod<&LaserBolt_SpawnImpactMark>("SpawnImpactMark");
    bolt.InstanceMethod<&LaserBolt_NearestActor>("NearestActor");
    bolt.InstanceMethod<&LaserBolt_MoveToHitPoint>("MoveToHitPoint");

    auto hazard = DeclareClass<ContactHazard>(image, "", "ContactHazard", ClassOf<Actor>());
    hazard.Implements(IDamageSourceClass());
    hazard.Field("shot", &ContactHazard::shot);
    hazard.InstanceMethod<&ContactHazard_ctor>(".ctor");
    hazard.InstanceMethod<&ContactHazard_Update>("Update", kVirtual);
    hazard.InstanceMethod<&ContactHazard_OnTriggerEnter>("OnTriggerEnter", kMethodPrivate);
    hazard.InstanceMethod<&ContactHazard_Launch>("Launch", kVirtual);
    hazard.InstanceMethod<&ContactHazard_SetShot>("SetShot", kVirtual);
    hazard.InstanceMethod<&ContactHazard_GetTransform>("GetTransform", kVirtual);
    hazard.InstanceMethod<&ContactHazard_GetShot>("GetShot", kVirtual);
    hazard.InstanceMethod<&ContactHazard_PlayEffects>("PlayEffects");
}
