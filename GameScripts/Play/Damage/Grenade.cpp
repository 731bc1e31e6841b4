/*
 * Flies a thrown explosive under its own gravity until its fuse runs out or it touches something
 * that is not on its side. SetShot arms it with a record, Launch works out the velocity and starts
 * the flight, and Update moves it by the game clock. The state field ties these together: 0 is
 * ready, 1 is flying and 2 is struck, and both Update and the contact handler act in state 1
 * alone, so the two endings exclude each other. Damage, counting, effects and the return to the
 * pool come from the shared damage rules.
 */
#include "GameScripts/Play/Damage/Grenade.h"

#include "GameScripts/Play/Damage/DamageRules.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/SpawnedObject.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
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

    Transform* GrenadeTransform(Grenade* self) { return ve::Component_get_transform(self); }
}

// Creates a record at once, so that Awake has a damage value to read and Launch can run before
// SetShot has supplied another one.
void Grenade_ctor(Grenade* self)
{
    self->shot = NewShotInfo();
    self->worldSpeedShare = 0.3f;
    self->spare = 10.0f;
    self->fuse = 1.0f;
    self->gravity = 20.0f;
    self->ownerTag = managed::StringNew(gd::kDefaultOwnerTag);
}

// Remembers the damage that OnDisable writes back into the record. It is held as a whole number,
// so a fraction is cut: 12.7 is kept as 12.
void Grenade_Awake(Grenade* self) { self->baseDamage = self->shot != nullptr ? int32_t(self->shot->damage) : 0; }

void Grenade_OnDisable(Grenade* self) { DamageResetExplosive(self); }

// Belongs before Launch, which takes the shooter from this record. The record must not be null,
// because arming reads its lifetime.
void Grenade_SetShot(Grenade* self, ShotInfo* shot) { DamageArmExplosive(self, shot); }
Transform* Grenade_GetTransform(Grenade* self) { return GrenadeTransform(self); }
ShotInfo* Grenade_GetShot(Grenade* self) { return self->shot; }
Transform* Grenade_GetPoolPrefab(Grenade* self) { return self->poolPrefab; }
void Grenade_SetPoolPrefab(Grenade* self, Transform* prefab) { self->poolPrefab = prefab; }
void Grenade_MarkPooled(Grenade* self) { self->pooled = true; }

void Grenade_Launch(Grenade* self)
{
    self->state = 1;
    // Only the player's sideways motion is added; a shooter without a player controller (an enemy's
    // gun) throws straight, and the launch still completes.
    float sideways = 0.0f;
    if (self->shot != nullptr && pm::Exists(self->shot->shooter))
    {
        // Searches upwards from the shooter, so the shooter may be a child of the player, such as
        // a gun.
        PlayerController* player = ve::Component_GetComponentInParent<PlayerController>(self->shot->shooter);
        const float frame = ve::Time_get_deltaTime();
        // A frame time of 0 would make the division below meaningless, so the throw then goes
        // straight. Otherwise half the player's sideways speed is passed on: 0.1 units in a 0.02 s
        // frame is 5 units per second, which gives 2.5.
        if (pm::Exists(player) && frame > 0.0f)
            sideways = player->deltaX / frame * 0.5f;
    }
    // The height speed starts at 0, so gravity alone pulls the grenade down. Along z it takes the
    // world's speed less its own share: at world speed 10 and a share of 0.3, z is -7.
    self->velocity = Vector3{sideways, 0.0f, -gd::WorldSpeed() * (1.0f - self->worldSpeedShare)};
    // Lets holders of the record find the object now in flight.
    if (self->shot != nullptr)
        self->shot->projectile = GrenadeTransform(self);
}

// Gravity is added before the move, so a frame travels at its new speed: with gravity 20 and a
// delta of 0.05 the fall speed becomes 1 and the first drop is 0.05. A delta of 0 holds both the
// flight and the fuse.
void Grenade_Update(Grenade* self)
{
    if (self->state != 1)
        return;
    const float dt = gd::Delta();
    self->velocity.y -= self->gravity * dt;
    // Moves along the world axes, so the grenade's own rotation does not bend its path.
    ve::Transform_Translate(GrenadeTransform(self), gd::Scale(self->velocity, dt), int32_t(ve::Space::World));
    self->fuse -= dt;
    if (self->fuse > 0.0f)
        return;
    // Set before the burst, so a contact reported while the blast runs is ignored. When the fuse
    // ends, a record without explodes sends the grenade back with no blast or effects; a contact
    // bursts it without asking for that flag.
    self->state = 2;
    if (self->shot != nullptr && self->shot->explodes)
        Grenade_Burst(self);
    else
        DamageReturnToPool(self, self->poolPrefab);
}

void Grenade_OnTriggerEnter(Grenade* self, ve::Collider* other)
{
    // Only a flying grenade reacts; one that has struck is on its way back to the pool.
    if (self->state != 1)
        return;
    // A collider with no actor, such as the ground, leaves this null and bursts the grenade. An
    // actor of the grenade's own side is passed through and the flight goes on.
    Actor* actor = DamageActorInParents(other);
    if (actor != nullptr && DamageHasTag(actor, self->ownerTag))
        return;
    self->state = 2;
    Grenade_Burst(self);
}

// Both callers set state 2 first, which keeps this to one run per flight.
void Grenade_Burst(Grenade* self)
{
    DamageBlastOptions blast;
    blast.projectile = self;
    // The grenade itself is the hitter, which works because it is declared below as an
    // IDamageSource.
    blast.hitter = self;
    blast.shot = self->shot;
    blast.ownerTag = self->ownerTag;
    blast.mask = int32_t(self->damageMask.m_Mask);
    blast.counter = DamageHitCounter::Thrown;
    blast.moveToActors = true;
    (void)DamageAreaBlast(blast);
    DamageReturnToPool(self, self->poolPrefab);
    DamageImpactEffects(self, self->impactSounds, self->impactEffects);
}

// Also moves the grenade to the chosen hit's point, so calling it is more than a query.
Actor* Grenade_NearestActor(Grenade* self, managed::Array* hits) { return DamageNearestActor(self, hits, self->ownerTag); }

// The names given here are what the runtime knows the members by, so the message names Awake,
// OnDisable, Update and OnTriggerEnter must stay exact for the engine to call them.
void DeclareGrenadeClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    // Marks values that belong to one flight or are set at run time, which keeps them out of the
    // serialized prefab data.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    auto grenade = DeclareClass<Grenade>(image, "", "Grenade", ClassOf<ve::MonoBehaviour>());
    grenade.Implements(IDamageSourceClass());
    grenade.Implements(IPooledObjectClass());
    grenade.Field("poolPrefab", &Grenade::poolPrefab);
    grenade.Field("shot", &Grenade::shot);
    grenade.Field("state", &Grenade::state, kState);
    // An array field does not reveal its element type, so the element class is spelled out for the
    // two arrays.
    grenade.FieldOf("impactSounds", &Grenade::impactSounds, TypeRef{ArrayClassOf(ClassOf<ve::AudioClip>(), 1)});
    grenade.FieldOf("impactEffects", &Grenade::impactEffects, TypeRef{ArrayClassOf(ClassOf<Transform>(), 1)});
    grenade.Field("damageMask", &Grenade::damageMask);
    grenade.Field("worldSpeedShare", &Grenade::worldSpeedShare);
    grenade.Field("spare", &Grenade::spare);
    grenade.Field("velocity", &Grenade::velocity, kState);
    grenade.Field("fuse", &Grenade::fuse);
    grenade.Field("gravity", &Grenade::gravity);
    grenade.Field("ownerTag", &Grenade::ownerTag, kState);
    grenade.Field("pooled", &Grenade::pooled, kState);
    grenade.Field("baseDamage", &Grenade::baseDamage, kState);
    grenade.InstanceMethod<&Grenade_ctor>(".ctor");
    grenade.InstanceMethod<&Grenade_Awake>("Awake", kMethodPrivate);
    grenade.InstanceMethod<&Grenade_OnDisable>("OnDisable", kMethodPrivate);
    grenade.InstanceMethod<&Grenade_Update>("Update", kMethodPrivate);
    grenade.InstanceMethod<&Grenade_OnTriggerEnter>("OnTriggerEnter", kMethodPrivate);
    // From here to MarkPooled the methods are public and virtual, so that they can be called
    // through the two interfaces declared above.
    grenade.InstanceMethod<&Grenade_Launch>("Launch", kVirtual);
    grenade.InstanceMethod<&Grenade_SetShot>("SetShot", kVirtual);
    grenade.InstanceMethod<&Grenade_GetTransform>("GetTransform", kVirtual);
    grenade.InstanceMethod<&Grenade_GetShot>("GetShot", kVirtual);
    grenade.InstanceMethod<&Grenade_GetPoolPrefab>("GetPoolPrefab", kVirtual);
    grenade.InstanceMethod<&Grenade_SetPoolPrefab>("SetPoolPrefab", kVirtual);
    grenade.InstanceMethod<&Grenade_MarkPooled>("MarkPooled", kVirtual);
    grenade.InstanceMethod<&Grenade_Burst>("Burst", kMethodPrivate);
    grenade.InstanceMethod<&Grenade_NearestActor>("NearestActor");
}
