/*
 * Carries a lobbed bomb from launch through fall, landing and roll to one damaging blast, then
 * registers the class with the managed runtime. The shot record is set before Launch, which puts
 * state at 1; from there Update moves the bomb and burns its fuse while trigger contacts decide
 * between landing, flying on and bursting. Landing switches the rolling flag, which changes both
 * the movement and the meaning of later contacts, and starts a coroutine that feeds rollSpeed to
 * Update. Bursts go through one routine that blasts, plays sound and effect and returns the bomb
 * to the pool, so launch has to clear what the last use left behind.
 */
#include "GameScripts/Play/Damage/RollingBomb.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Damage/DamageRules.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Pool/SpawnedObject.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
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

    Transform* BombTransform(RollingBomb* self) { return ve::Component_get_transform(self); }

    // Keeps the yaw and zeroes the local pitch and roll. The rolling step moves along the
    // transform's forward, so a tilt left here would push the bomb into or off the ground.
    void BombKeepHeading(RollingBomb* self)
    {
        Transform* own = BombTransform(self);
        ve::Transform_set_localEulerAngles(own, Vector3{0.0f, ve::Transform_get_localEulerAngles(own).y, 0.0f});
    }

    // Moves live particles by hand so that the trail is left behind with the scrolling world. A
    // particle with velocity (0, 1, 0) at world speed 20 and dt 0.1 is shifted by (0, 0.1, -2);
    // its stored velocity stays unchanged.
    void BombDriftParticles(RollingBomb* self, float dt, float worldSpeed)
    {
        const size_t count = managed::ArrayGetLengthOrZero(self->rollParticles);
        for (size_t i = 0; i < count; ++i)
        {
            auto* system = pm::RefAt<ve::ParticleSystem>(self->rollParticles, i);
            // Empty slots and switched-off systems are passed over.
            if (!pm::Exists(system) || !ve::GameObject_get_activeSelf(ve::Component_get_gameObject(system)))
                continue;
            const int32_t live = ve::ParticleSystem_get_particleCount(system);
            managed::Array* particles = ve::NewParticleArray(size_t(live > 0 ? live : 0));
            const int32_t read = ve::ParticleSystem_GetParticles(system, particles);
            auto* records = static_cast<ve::ParticleSystem_Particle*>(managed::ArrayElementAddress(particles, sizeof(ve::ParticleSystem_Particle), 0));
            // Only the entries that were really read are moved and written back, which may be
            // fewer than the array holds.
            for (int32_t p = 0; p < read; ++p)
                records[p].m_Position = gd::Add(records[p].m_Position, gd::Scale(gd::Add(records[p].m_Velocity, Vector3{0.0f, 0.0f, -worldSpeed}), dt));
            // The array is a copy, so the shift takes effect only with this write.
            ve::ParticleSystem_SetParticles(system, particles, read);
        }
    }

    // Ramps rollSpeed from 0 to the shot's speed. The first step runs at once when the coroutine
    // starts, so the landing frame counts: at 0.1 s a frame t grows by about 0.167, and three
    // steps give 0.5, which is 15 for a shot speed of 30.
    managed::Iterator BombRollUp(RollingBomb* self)
    {
        float t = 0.0f;
        for (;;)
        {
            t += gd::Delta() * gd::kBombRollUpRate;
            // The speed is read anew on every step, so a record without a shot gives 0 and a
            // changed speed is followed. The interpolation clamps t, so an overshoot past 1 still
            // ends on the exact speed.
            self->rollSpeed = ve::Mathf_Lerp(0.0f, self->shot != nullptr ? self->shot->speed : 0.0f, t);
            co_yield ve::NewWaitForEndOfFrame();
            // Tested after the yield: the full speed has already been set a frame earlier, and the
            // routine then ends without touching it again.
            if (t >= 1.0f)
                co_return;
        }
    }
}

// The bomb gets a record of its own here, so a damage value can be set on it before any shot is
// assigned, and Awake has something to read.
void RollingBomb_ctor(RollingBomb* self)
{
    self->shot = NewShotInfo();
    self->worldSpeedShare = 0.3f;
    self->spare = 10.0f;
    self->fuse = 1.0f;
    self->gravity = 20.0f;
    self->ownerTag = managed::StringNew(gd::kDefaultOwnerTag);
    self->groundHeight = gd::kBombGroundHeight;
    self->appliedTimeScale = 1.0f;
}

// Takes the damage of the record held on waking, cut to a whole number: 12.7 becomes 12.
void RollingBomb_Awake(RollingBomb* self) { self->baseDamage = self->shot != nullptr ? int32_t(self->shot->damage) : 0; }

// Started on every activation because switching an object off ends its coroutines; a bomb reused
// from the pool would otherwise run without the watch.
void RollingBomb_OnEnable(RollingBomb* self) { (void)ve::MonoBehaviour_StartCoroutine(self, RollingBomb_WatchTimeScale(self)); }

void RollingBomb_OnDisable(RollingBomb* self) { DamageResetExplosive(self); }

void RollingBomb_SetShot(RollingBomb* self, ShotInfo* shot) { DamageArmExplosive(self, shot); }
Transform* RollingBomb_GetTransform(RollingBomb* self) { return BombTransform(self); }
ShotInfo* RollingBomb_GetShot(RollingBomb* self) { return self->shot; }
Transform* RollingBomb_GetPoolPrefab(RollingBomb* self) { return self->poolPrefab; }
void RollingBomb_SetPoolPrefab(RollingBomb* self, Transform* prefab) { self->poolPrefab = prefab; }
void RollingBomb_MarkPooled(RollingBomb* self) { self->pooled = true; }

// Resets what belongs to a single throw. The fuse, the damage mask and the owner tag are not
// touched, so they must already hold the new throw's values.
void RollingBomb_Launch(RollingBomb* self)
{
    self->state = 1;
    // With world speed 20 and the default share 0.3 this is -14 along z: in the scene the bomb
    // drifts back, but more slowly than the ground, so it gains on the track.
    self->velocity = Vector3{0.0f, 0.0f, -gd::WorldSpeed() * (1.0f - self->worldSpeedShare)};
    if (self->shot != nullptr)
        self->shot->projectile = BombTransform(self);
    // Opens the blast again. Left set from the last use, the bomb would show its effect but hurt
    // nobody.
    self->exploded = false;
    // A reused bomb starts in the air again: the last use's roll ends with it.
    self->rolling = false;
    // The roll-up overwrites this after landing.
    self->rollSpeed = 0.0f;
    if (pm::Exists(self->rollEffect))
        ve::GameObject_SetActive(ve::Component_get_gameObject(self->rollEffect), false);
    // Recorded at the throw, since the player may have landed by the time the blast reports it.
    // Without a director or a player it stays false.
    self->playerAirborne = false;
    GameDirector* director = GameDirector_Find();
    if (director != nullptr)
        if (PlayerController* player = ve::CastAs<PlayerController>(director->player); pm::Exists(player))
        {
            self->playerAirborne = player->isFlipping || player->isJumping;
            if (self->playerAirborne)
                LogTool_Log(std::string(gd::kBombAirborneText), 6, 12);
        }
    if (director != nullptr)
        director->StartViewSequence(BombTransform(self), self->trackedMarker);
    BombKeepHeading(self);
}

void RollingBomb_Update(RollingBomb* self)
{
    // Ready and struck bombs neither move nor burn their fuse.
    if (self->state != 1)
        return;
    const float dt = gd::Delta();
    const float worldSpeed = gd::WorldSpeed();
    Transform* own = BombTransform(self);
    if (self->rolling)
    {
        BombDriftParticles(self, dt, worldSpeed);
        // Rolling adds the scroll every frame: rollSpeed 30 facing +z, world speed 20 and dt 0.1
        // give 3 - 2 = 1 unit forward.
        ve::Transform_Translate(own, gd::Sub(gd::Scale(ve::Transform_get_forward(own), dt * self->rollSpeed), Vector3{0.0f, 0.0f, dt * worldSpeed}),
                                int32_t(ve::Space::World));
    }
    else
    {
        // Gravity is added before the move, so at 20 and dt 0.1 the first frame already falls 0.2.
        // The world's motion is part of the velocity from launch and is not subtracted again here.
        self->velocity.y -= self->gravity * dt;
        ve::Transform_Translate(own, gd::Scale(self->velocity, dt), int32_t(ve::Space::World));
    }
    // The fuse burns in the air and on the ground alike and is not restarted by landing. A fuse of
    // 0.25 at 0.1 s a frame runs out in the third frame, after that frame's move.
    self->fuse -= dt;
    if (self->fuse > 0.0f)
        return;
    // A shot that does not explode just leaves: no damage, sound or effect, and no report to the
    // director.
    if (self->shot != nullptr && self->shot->explodes)
        RollingBomb_Burst(self, self->rolling);
    else
        DamageReturnToPool(self, self->poolPrefab);
}

// The rolling case is settled first and never reaches the landing test, so a rolling bomb bursts
// on any collider without an actor, while a falling one lands on a landing surface.
void RollingBomb_OnTriggerEnter(RollingBomb* self, ve::Collider* other)
{
    if (self->state != 1 || !pm::Exists(other))
        return;
    Actor* actor = DamageActorInParents(other);
    if (self->rolling)
    {
        if (actor == nullptr)
        {
            RollingBomb_Burst(self, true);
            return;
        }
        // Returning with state still 1 lets the bomb roll on through its own side and through
        // actors that cannot be hit.
        if (DamageHasTag(actor, self->ownerTag) || !actor->hittable)
            return;
        LogTool_Log(std::string(gd::kBombRolledIntoText) + gd::NameOf(actor), 6, 20);
        RollingBomb_Burst(self, true);
        return;
    }
    // The surface is looked for on the touched collider itself, not on its parents, and before any
    // side or tag is considered.
    if (ve::Component* surface = ve::Component_GetComponent(other, managed::ClassGetSystemType(LandingSurfaceClass())); pm::Exists(surface))
    {
        RollingBomb_Land(self);
        return;
    }
    LogTool_Log(std::string(gd::kBombTouchedText) + gd::NameOf(other), 4, 12);
    if (actor != nullptr && DamageHasTag(actor, self->ownerTag))
        return;
    // Set before the burst, so that Update and further contacts leave the bomb alone from here on.
    self->state = 2;
    // The blocking tag is read from the collider, not from the actor above it, and chooses the
    // small effect; the blast's damage is the same either way.
    if (DamageHasTag(other, managed::StringNew(GameNames::kBlockingTag)))
    {
        LogTool_Log(std::string(gd::kBombBlockedText), 2, 18);
        RollingBomb_Burst(self, false);
    }
    else
    {
        LogTool_Log(std::string(gd::kBombStruckText) + gd::NameOf(other), 2, 18);
        RollingBomb_Burst(self, true);
    }
}

// Snaps only the height: a touch at (1, 3, 10) continues from (1, -10.96, 10) with the default
// ground height.
void RollingBomb_Land(RollingBomb* self)
{
    Transform* own = BombTransform(self);
    const Vector3 at = ve::Transform_get_position(own);
    ve::Transform_set_position(own, Vector3{at.x, self->groundHeight, at.z});
    // From now on Update ignores the fall velocity and moves by rollSpeed.
    self->rolling = true;
    if (pm::Exists(self->rollEffect))
        ve::GameObject_SetActive(ve::Component_get_gameObject(self->rollEffect), true);
    (void)ve::MonoBehaviour_StartCoroutine(self, RollingBomb_RollUp(self));
    BombKeepHeading(self);
}

// The order matters: the blast and the effect need the bomb's position, so the return to the pool
// comes last. The size flag picks only the effect list.
void RollingBomb_Burst(RollingBomb* self, bool large)
{
    RollingBomb_Blast(self);
    const size_t sounds = managed::ArrayGetLengthOrZero(self->impactSounds);
    if (sounds > 0)
    {
        // The drawn clip only decides whether a sound is asked for; the sound board receives the
        // whole array. The upper bound of the draw is exclusive, so the index stays inside.
        auto* clip = pm::RefAt<ve::AudioClip>(self->impactSounds, size_t(ve::Random_Range(0, int32_t(sounds))));
        const GameServices& services = GetGameServices();
        if (pm::Exists(clip) && services.soundBoardPlayRandom != nullptr)
            services.soundBoardPlayRandom(self->impactSounds);
    }
    managed::Array* effects = large ? self->largeBlastEffects : self->smallBlastEffects;
    const size_t count = managed::ArrayGetLengthOrZero(effects);
    // An empty or absent list gives no prefab, and the burst goes on without an effect.
    Transform* prefab = count > 0 ? pm::RefAt<Transform>(effects, size_t(ve::Random_Range(0, int32_t(count)))) : nullptr;
    PrefabPool* pool = PrefabPoolInstance();
    if (pm::Exists(prefab) && pool != nullptr)
    {
        Transform* own = BombTransform(self);
        (void)PrefabPool_Spawn(pool, prefab, ve::Transform_get_position(own), ve::Transform_get_rotation(own));
    }
    DamageReturnToPool(self, self->poolPrefab);
}

// Deals the damage once per launch; a second call returns before the physics query and before any
// report.
void RollingBomb_Blast(RollingBomb* self)
{
    if (self->exploded)
        return;
    self->exploded = true;
    const float radius = self->shot != nullptr ? self->shot->blastRadius : 0.0f;
    managed::Array* colliders = ve::Physics_OverlapSphere(ve::Transform_get_position(BombTransform(self)), radius, int32_t(self->damageMask.m_Mask));
    GameDirector* director = GameDirector_Find();
    bool caught = false;
    const size_t count = managed::ArrayGetLengthOrZero(colliders);
    for (size_t i = 0; i < count; ++i)
    {
        Actor* actor = DamageActorOf(pm::RefAt<ve::Collider>(colliders, i));
        if (actor == nullptr || DamageHasTag(actor, self->ownerTag))
            continue;
        LogTool_Log(std::string(gd::kBombHitText) + gd::NameOf(actor) + " " + std::to_string(self->shot != nullptr ? self->shot->damage : 0.0f), 6, 12);
        (void)Actor_CallOnHit(actor, self, true);
        // Counted per actor struck, so three enemies in the radius add three.
        DamageCountHit(self->ownerTag, DamageHitCounter::Thrown);
        Enemy* enemy = ve::CastAs<Enemy>(actor);
        // Checked for every enemy struck, so two of this kind send two goal reports.
        if (enemy != nullptr && enemy->stats != nullptr && enemy->stats->kind == gd::kBombCaughtKind)
        {
            LogTool_Log(std::string(gd::kBombCaughtText), 3, 18);
            if (director != nullptr)
                director->SetSecondaryGoal(self->playerAirborne);
            caught = true;
        }
    }
    // Missed means that no enemy of the wanted kind was caught, even if others were hurt.
    if (!caught)
    {
        LogTool_Log(std::string(gd::kBombMissedText), 1, 18);
        if (director != nullptr)
            director->StartClosingCountdown();
    }
}

Actor* RollingBomb_NearestActor(RollingBomb* self, managed::Array* hits) { return DamageNearestActor(self, hits, self->ownerTag); }
managed::Object* RollingBomb_RollUp(RollingBomb* self) { return BombRollUp(self).Get(); }
managed::Object* RollingBomb_WatchTimeScale(RollingBomb* self)
{
    // The shared watch gets the addresses of this bomb's fields, not their values, so it sees
    // later changes such as MarkPooled and keeps the applied scale in the bomb itself.
    return DamageWatchTimeScale(self, &self->pooled, &self->syncedSystems, &self->appliedTimeScale);
}

void DeclareRollingBombClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    // Run-time state is kept out of serialization, so a prefab stores no half-finished throw.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    Class* effects = ArrayClassOf(ClassOf<Transform>(), 1);
    Class* particles = ArrayClassOf(ClassOf<ve::ParticleSystem>(), 1);
    auto bomb = DeclareClass<RollingBomb>(image, "", "RollingBomb", ClassOf<ve::MonoBehaviour>());
    bomb.Implements(IDamageSourceClass());
    bomb.Implements(IPooledObjectClass());
    bomb.Field("poolPrefab", &RollingBomb::poolPrefab);
    bomb.Field("shot", &RollingBomb::shot);
    bomb.Field("state", &RollingBomb::state, kState);
    // A managed array pointer does not tell its element type, so array fields are declared with
    // the type spelled out.
    bomb.FieldOf("impactSounds", &RollingBomb::impactSounds, TypeRef{ArrayClassOf(ClassOf<ve::AudioClip>(), 1)});
    bomb.FieldOf("smallBlastEffects", &RollingBomb::smallBlastEffects, TypeRef{effects});
    bomb.FieldOf("largeBlastEffects", &RollingBomb::largeBlastEffects, TypeRef{effects});
    bomb.Field("damageMask", &RollingBomb::damageMask);
    bomb.Field("worldSpeedShare", &RollingBomb::worldSpeedShare);
    bomb.Field("spare", &RollingBomb::spare);
    bomb.Field("velocity", &RollingBomb::velocity, kState);
    bomb.Field("fuse", &RollingBomb::fuse);
    bomb.Field("gravity", &RollingBomb::gravity);
    bomb.Field("ownerTag", &RollingBomb::ownerTag, kState);
    bomb.Field("pooled", &RollingBomb::pooled, kState);
    bomb.Field("baseDamage", &RollingBomb::baseDamage, kState);
    bomb.Field("rolling", &RollingBomb::rolling, kState);
    bomb.Field("rollEffect", &RollingBomb::rollEffect);
    bomb.FieldOf("rollParticles", &RollingBomb::rollParticles, TypeRef{particles});
    bomb.FieldOf("syncedSystems", &RollingBomb::syncedSystems, TypeRef{particles});
    bomb.Field("spare2", &RollingBomb::spare2, kState);
    bomb.Field("exploded", &RollingBomb::exploded, kState);
    bomb.Field("groundHeight", &RollingBomb::groundHeight);
    bomb.Field("appliedTimeScale", &RollingBomb::appliedTimeScale, kState);
    bomb.Field("rollSpeed", &RollingBomb::rollSpeed, kState);
    bomb.Field("trackedMarker", &RollingBomb::trackedMarker);
    bomb.Field("playerAirborne", &RollingBomb::playerAirborne, kState);
    bomb.InstanceMethod<&RollingBomb_ctor>(".ctor");
    // The engine finds its event methods by these names, so the strings must stay as they are even
    // if a C++ function is renamed.
    bomb.InstanceMethod<&RollingBomb_Awake>("Awake", kMethodPrivate);
    bomb.InstanceMethod<&RollingBomb_OnEnable>("OnEnable", kMethodPrivate);
    bomb.InstanceMethod<&RollingBomb_OnDisable>("OnDisable", kMethodPrivate);
    bomb.InstanceMethod<&RollingBomb_Update>("Update", kMethodPrivate);
    bomb.InstanceMethod<&RollingBomb_OnTriggerEnter>("OnTriggerEnter", kMethodPrivate);
    // The methods through which other code handles the bomb as a damage source or pooled object
    // are virtual, so that a call through the interface reaches them.
    bomb.InstanceMethod<&RollingBomb_Launch>("Launch", kVirtual);
    bomb.InstanceMethod<&RollingBomb_SetShot>("SetShot", kVirtual);
    bomb.InstanceMethod<&RollingBomb_GetTransform>("GetTransform", kVirtual);
    bomb.InstanceMethod<&RollingBomb_GetShot>("GetShot", kVirtual);
    bomb.InstanceMethod<&RollingBomb_GetPoolPrefab>("GetPoolPrefab", kVirtual);
    bomb.InstanceMethod<&RollingBomb_SetPoolPrefab>("SetPoolPrefab", kVirtual);
    bomb.InstanceMethod<&RollingBomb_MarkPooled>("MarkPooled", kVirtual);
    bomb.InstanceMethod<&RollingBomb_Land>("Land", kMethodPrivate);
    bomb.InstanceMethod<&RollingBomb_Burst>("Burst", kMethodPrivate);
    bomb.InstanceMethod<&RollingBomb_Blast>("Blast", kMethodPrivate);
    bomb.InstanceMethod<&RollingBomb_NearestActor>("NearestActor");
    // The C++ function returns a plain object, so the enumerator type is given here.
    bomb.InstanceMethod<&RollingBomb_RollUp>("RollUp", kMethodPrivate).Returns(enumerator);
    bomb.InstanceMethod<&RollingBomb_WatchTimeScale>("WatchTimeScale", kMethodPrivate).Returns(enumerator);
}
