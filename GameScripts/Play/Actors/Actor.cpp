/*
 * Implements the damage contract and the pooled actor that takes the damage. A hit or plain damage
 * lowers health, and at zero the death chain runs: Die, then PlayDeathEffects, then Despawn back
 * to the prefab pool. Those steps call one another through the Actor_Call wrappers, so a derived
 * class can replace any one of them. The wrappers and the interface calls share one table of
 * method handles that DeclareActorClasses fills, so the declaration has to run before anything is
 * dispatched. Apart from damage, each physics step checks whether the player has left the actor
 * behind and reports that once per enable.
 */
#include "GameScripts/Play/Actors/Actor.h"

#include <cmath>
#include <string>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PlayWorld.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    using ve::Transform;
    using ve::Vector3;

    // Handles of the dispatched methods, null until DeclareActorClasses stores them. The first
    // five belong to the interface, the rest to Actor's own virtual methods.
    struct ActorMethods
    {
        managed::Class* damageInterface = nullptr;
        managed::Method* launch = nullptr;
        managed::Method* setShot = nullptr;
        managed::Method* getTransform = nullptr;
        managed::Method* getShot = nullptr;
        managed::Method* onHit = nullptr;
        managed::Method* takeDamage = nullptr;
        managed::Method* playDeathEffects = nullptr;
        managed::Method* die = nullptr;
        managed::Method* despawn = nullptr;
    };
    ActorMethods g_ActorMethods;

    // What a damage source that lacks an implementation answers (the call reaches no code).
    void ActorNoLaunch(managed::Object* source) { (void)source; }
    void ActorNoSetShot(managed::Object* source, ShotInfo* shot) { (void)source, (void)shot; }
    Transform* ActorNoTransform(managed::Object* source) { (void)source; return nullptr; }
    ShotInfo* ActorNoShot(managed::Object* source) { (void)source; return nullptr; }

    // Copies a managed string into a std::string; null gives an empty one.
    std::string ActorText(managed::String* text)
    {
        if (text == nullptr)
            return std::string();
        char* utf8 = managed::StringToUtf8(text);
        std::string result(utf8);
        // StringToUtf8 hands over a buffer that must be freed here, after result has taken its
        // copy.
        managed::FreeText(utf8);
        return result;
    }
}

// ---- ShotInfo ----
void ShotInfo_ctor(ShotInfo* self)
{
    self->lifetime = GamePlay::kShotDefaultLifetime;
    self->explodes = true;
}
ShotInfo* NewShotInfo()
{
    // The constructor is run by hand after the allocation, so a record made from native code has
    // its lifetime and explodes defaults before anyone sees it.
    auto* shot = static_cast<ShotInfo*>(managed::ObjectNew(managed::ClassOf<ShotInfo>()));
    ShotInfo_ctor(shot);
    return shot;
}

// ---- IDamageSource ----
managed::Class* IDamageSourceClass() { return g_ActorMethods.damageInterface; }
// The interface calls pass null where the Actor_Call wrappers pass a method of their own: an
// interface has no base code to fall back on, just the stubs above.
void IDamageSource_Launch(managed::Object* source) { pm::CallVirtual(g_ActorMethods.launch, nullptr, &ActorNoLaunch, source); }
void IDamageSource_SetShot(managed::Object* source, ShotInfo* shot) { pm::CallVirtual(g_ActorMethods.setShot, nullptr, &ActorNoSetShot, source, shot); }
Transform* IDamageSource_GetTransform(managed::Object* source)
{
    return pm::CallVirtual(g_ActorMethods.getTransform, nullptr, &ActorNoTransform, source);
}
ShotInfo* IDamageSource_GetShot(managed::Object* source) { return pm::CallVirtual(g_ActorMethods.getShot, nullptr, &ActorNoShot, source); }

// ---- Actor ----
void Actor_ctor(Actor* self)
{
    SpawnedObject_ctor(self);
    // Empty arrays and an empty key instead of null: a new actor dies without sound or effect and
    // reports no pass until its prefab fills them in.
    self->deathEffectPrefabs = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), 0);
    self->deathSounds = managed::ArrayNew(managed::ClassOf<ve::AudioClip>(), 0);
    self->health = GamePlay::kActorDefaultHealth;
    self->hittable = true;
    self->passKey = managed::StringEmpty();
}

// Returns true just when this hit brought the actor to its death. With the default health of 10
// and a shot of damage 4, health goes 6, 2, -2: the first two hits return false, the third dies
// and returns true.
bool Actor_OnHit(Actor* self, managed::Object* hitter, bool force)
{
    (void)force;  // an enemy's override reads it
    if (hitter == nullptr)
        return false;
    ShotInfo* shot = IDamageSource_GetShot(hitter);
    // A hitter without a shot record costs no health; it is logged, with its name if its transform
    // still exists.
    if (shot == nullptr)
    {
        std::string text = GamePlay::kActorNoShotText;
        Transform* transform = IDamageSource_GetTransform(hitter);
        if (pm::Exists(transform))
            text += ActorText(ve::Object_get_name(transform));
        LogTool_Log(text, 5, 12);
        return false;
    }
    self->health -= shot->damage;
    // A NaN health fails this comparison and goes on to die, the same outcome that TakeDamage gets
    // from its isnan test.
    if (self->health > 0.0f)
        return false;
    Actor_CallDie(self);
    return true;
}

// Damage without a hitter, so there is no record to read and no result to return. Reaching exactly
// 0 already kills: 10 health minus 10 dies.
void Actor_TakeDamage(Actor* self, float amount)
{
    self->health -= amount;
    if (self->health <= 0.0f || std::isnan(self->health))
        Actor_CallDie(self);
}

// Sound and effect are drawn independently, and either may be missing without stopping the other.
void Actor_PlayDeathEffects(Actor* self)
{
    Transform* transform = ve::Component_get_transform(self);
    const size_t sounds = managed::ArrayGetLengthOrZero(self->deathSounds);
    if (sounds > 0)
    {
        // The integer Random_Range leaves out its upper bound, so 3 sounds give index 0, 1 or 2.
        // An empty slot that gets drawn stays silent; no second draw is made.
        auto* clip = pm::RefAt<ve::AudioClip>(self->deathSounds, size_t(ve::Random_Range(0, int32_t(sounds))));
        const GameServices& services = GetGameServices();
        if (pm::Exists(clip) && services.soundBoardPlayAtPosition != nullptr)
            services.soundBoardPlayAtPosition(static_cast<ve::AudioClip*>(clip), ve::Transform_get_position(transform));
    }
    const size_t effects = managed::ArrayGetLengthOrZero(self->deathEffectPrefabs);
    if (effects > 0)
    {
        auto* prefab = pm::RefAt<ve::GameObject>(self->deathEffectPrefabs, size_t(ve::Random_Range(0, int32_t(effects))));
        PrefabPool* pool = PrefabPoolInstance();
        if (pm::Exists(prefab) && pool != nullptr)
        {
            // An actor without a body shows the effect at its own position.
            Transform* at = pm::Exists(self->body) ? self->body : transform;
            Transform* effect = PrefabPool_Spawn(pool, ve::GameObject_get_transform(prefab), ve::Transform_get_position(at), ve::Quaternion_get_identity());
            // Only the yaw is taken over, so a tilted actor does not tilt its effect: local angles
            // of (20, 90, 5) give the effect (0, 90, 0).
            if (effect != nullptr)
                ve::Transform_set_localEulerAngles(effect, Vector3{0.0f, ve::Transform_get_localEulerAngles(transform).y, 0.0f});
        }
    }
}

// The effects come first because they read the actor's position and body, which must still be in
// place; Despawn then gives the object back.
void Actor_Die(Actor* self)
{
    Actor_CallPlayDeathEffects(self);
    Actor_CallDespawn(self);
}

// Without a pool the actor stays where it is. A known prefab lets the pool be told where the
// object belongs; otherwise DespawnAny gets the transform alone.
void Actor_Despawn(Actor* self)
{
    PrefabPool* pool = PrefabPoolInstance();
    if (pool == nullptr)
        return;
    Transform* transform = ve::Component_get_transform(self);
    Transform* prefab = IPooledObject_GetPoolPrefab(self);
    if (pm::Exists(prefab))
        PrefabPool_Despawn(pool, transform, prefab, false);
    else
        PrefabPool_DespawnAny(pool, transform, false);
}

// Use these wrappers wherever an override should count. Calling Actor_OnHit and its siblings
// directly runs Actor's own code, as an override does to reach its base.
bool Actor_CallOnHit(Actor* self, managed::Object* hitter, bool force)
{
    return pm::CallVirtual(g_ActorMethods.onHit, g_ActorMethods.onHit, &Actor_OnHit, self, hitter, force);
}
void Actor_CallTakeDamage(Actor* self, float amount) { pm::CallVirtual(g_ActorMethods.takeDamage, g_ActorMethods.takeDamage, &Actor_TakeDamage, self, amount); }
void Actor_CallPlayDeathEffects(Actor* self)
{
    pm::CallVirtual(g_ActorMethods.playDeathEffects, g_ActorMethods.playDeathEffects, &Actor_PlayDeathEffects, self);
}
void Actor_CallDie(Actor* self) { pm::CallVirtual(g_ActorMethods.die, g_ActorMethods.die, &Actor_Die, self); }
void Actor_CallDespawn(Actor* self) { pm::CallVirtual(g_ActorMethods.despawn, g_ActorMethods.despawn, &Actor_Despawn, self); }

Transform* Actor_GetBody(Actor* self) { return self->body; }

void Actor_OnEnable(Actor* self)
{
    SpawnedObject_OnEnable(self);
    // A pooled actor is enabled again for its next use, and without this reset it would never
    // report a second pass.
    self->passed = false;
}

void Actor_FixedUpdate(Actor* self)
{
    SpawnedObject_FixedUpdate(self);
    Actor_ReportPass(self);
}

// Tests run from the cheapest up, and nothing is marked until all of them hold, so an actor whose
// key is set late can still report.
void Actor_ReportPass(Actor* self)
{
    if (self->passed)
        return;
    ve::MonoBehaviour* player = PlayWorldPlayer();
    if (!pm::Exists(player))
        return;
    // Positive once the player is further along z. With a despawnDepth of 15 and the actor at z
    // 100, a player at 112 gives 12 and waits, while one at 115 gives 15 and reports.
    const float gap = ve::Transform_get_position(ve::Component_get_transform(player)).z - ve::Transform_get_position(ve::Component_get_transform(self)).z;
    if (gap < self->despawnDepth)
        return;
    if (self->passKey == nullptr || managed::StringGetLength(self->passKey) == 0)
        return;
    // Set before the director is called, so a call that leads back here finds the pass already
    // reported.
    self->passed = true;
    PlayWorldReportPassed(self->passKey);
}

// The order matters: ShotInfo is needed for the interface's signatures, and the interface for the
// type of OnHit's hitter.
void DeclareActorClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    // Run-time state, kept out of the serialized prefab data.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* transform = ClassOf<Transform>();
    const TypeRef voidType{GetCoreClass("System", "Void")};

    auto shot = DeclareClass<ShotInfo>(image, "", "ShotInfo", nullptr, kClassPublic | kClassSerializable);
    shot.Field("projectile", &ShotInfo::projectile);
    shot.Field("speed", &ShotInfo::speed);
    shot.Field("damage", &ShotInfo::damage);
    shot.Field("blastRadius", &ShotInfo::blastRadius);
    shot.Field("lifetime", &ShotInfo::lifetime);
    shot.Field("explodes", &ShotInfo::explodes);
    shot.Field("shooter", &ShotInfo::shooter);
    shot.InstanceMethod<&ShotInfo_ctor>(".ctor");

    auto source = DeclareInterface(image, "", "IDamageSource");
    g_ActorMethods.damageInterface = source.Get();
    g_ActorMethods.launch = source.AbstractMethod("Launch", {}, voidType).Get();
    g_ActorMethods.setShot = source.AbstractMethod("SetShot", {TypeRef{shot.Get()}}, voidType).Get();
    g_ActorMethods.getTransform = source.AbstractMethod("GetTransform", {}, TypeRef{transform}).Get();
    g_ActorMethods.getShot = source.AbstractMethod("GetShot", {}, TypeRef{shot.Get()}).Get();

    auto actor = DeclareClass<Actor>(image, "", "Actor", ClassOf<SpawnedObject>());
    // The C++ member is an untyped managed::Array, so the element type has to be spelled out here.
    actor.FieldOf("deathEffectPrefabs", &Actor::deathEffectPrefabs, TypeRef{ArrayClassOf(ClassOf<ve::GameObject>(), 1)});
    actor.FieldOf("deathSounds", &Actor::deathSounds, TypeRef{ArrayClassOf(ClassOf<ve::AudioClip>(), 1)});
    actor.Field("health", &Actor::health);
    actor.Field("body", &Actor::body);
    actor.Field("hittable", &Actor::hittable);
    actor.Field("passKey", &Actor::passKey);
    actor.Field("passed", &Actor::passed, kState);
    actor.Field("taken", &Actor::taken, kState);
    actor.FieldOf("markerChildren", &Actor::markerChildren, TypeRef{ArrayClassOf(ClassOf<ve::GameObject>(), 1)}, kState);
    actor.InstanceMethod<&Actor_ctor>(".ctor");
    actor.InstanceMethod<&Actor_OnEnable>("OnEnable", kVirtual);
    actor.InstanceMethod<&Actor_FixedUpdate>("FixedUpdate", kVirtual);
    // In C++ hitter is a plain managed::Object; Param gives it its interface type in the declared
    // signature.
    g_ActorMethods.onHit = actor.InstanceMethod<&Actor_OnHit>("OnHit", kVirtual).Param(0, source.Get(), "hitter").Get();
    g_ActorMethods.takeDamage = actor.InstanceMethod<&Actor_TakeDamage>("TakeDamage", kVirtual).Get();
    g_ActorMethods.playDeathEffects = actor.InstanceMethod<&Actor_PlayDeathEffects>("PlayDeathEffects", kVirtual).Get();
    g_ActorMethods.die = actor.InstanceMethod<&Actor_Die>("Die", kVirtual).Get();
    g_ActorMethods.despawn = actor.InstanceMethod<&Actor_Despawn>("Despawn", kVirtual).Get();
    actor.InstanceMethod<&Actor_GetBody>("GetBody");
}
