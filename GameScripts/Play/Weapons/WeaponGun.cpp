/*
 * Decides when a gun may fire, where its round comes from, and how the gun heats up and cools.
 * TryFire checks interval, heat and ammunition and then fires from the first source that has
 * something: the gun's own projectile prefab, its magazine, or the reserve of the parent weapon.
 * Semi-automatic guns go through TryFire directly from SetFiring; automatic ones are latched there
 * and fire from Update, which also runs the loop sound and the heat. FireProjectile is a separate
 * way in that skips these checks and relies on the caller. The start-up coroutine finds the parent
 * weapon, prepares the pools and the sound, and derives interval and heat per shot from the rate
 * of fire.
 */
#include "GameScripts/Play/Weapons/WeaponGun.h"

#include <string>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Actors/Follower.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponLinks.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    // For log texts: a missing object gives the word null instead of an empty name. The UTF-8
    // buffer is copied into the string before it is freed, so the result does not depend on it.
    std::string GunNameOf(ve::Object* object)
    {
        if (!ve::Object_op_Implicit(object))
            return "null";
        char* utf8 = managed::StringToUtf8(ve::Object_get_name(object));
        std::string name(utf8 != nullptr ? utf8 : "");
        managed::FreeText(utf8);
        return name;
    }

    ve::Transform* GunMuzzle(WeaponGun* self)
    {
        // A gun without a muzzle fires from its own transform.
        return ve::Object_op_Implicit(self->muzzle) ? self->muzzle : ve::Component_get_transform(self);
    }

    // A null array counts as empty, so callers need only test for 0 before they index.
    int32_t GunArrayLength(managed::Array* array) { return array != nullptr ? int32_t(array->Length()) : 0; }

    bool GunLive(ve::Object* object) { return ve::Object_op_Implicit(object); }

    // Shots are counted only for guns that went through AttachToOwner.
    void GunCountShot(WeaponGun* self)
    {
        if (self->attached)
            WeaponLinks::CountShot(self->shotKind);
    }

    // Update calls this in every frame with the trigger held, so loopPlaying keeps the loop from
    // being started again each time.
    void GunStartLoop(WeaponGun* self)
    {
        if (self->sound == nullptr || !self->useLoopSound || self->loopPlaying)
            return;
        self->loopPlaying = true;
        WeaponLinks::PlayLoop(self->sound, self->loopSound);
    }

    void GunStopLoop(WeaponGun* self)
    {
        // The loopPlaying test also protects a sound shared with other guns: a gun that is not
        // looping must not stop it.
        if (self->sound == nullptr || !self->useLoopSound || !self->loopPlaying)
            return;
        self->loopPlaying = false;
        WeaponLinks::StopNow(self->sound);
    }

    void GunPlayShotSound(WeaponGun* self)
    {
        const int32_t count = GunArrayLength(self->shotSounds);
        // A looping gun is heard through its loop, so it plays no sound per shot. The count must
        // be above 0 before a random index from 0 to count - 1 is drawn below.
        if (count == 0 || self->useLoopSound || !self->audible)
            return;
        ve::AudioClip* clip = self->shotSounds->Elements<ve::AudioClip*>()[ve::Random_Range(0, count)];
        // Uses the gun's own or shared sound object if there is one; a gun without one still makes
        // its shot heard as a one-shot.
        if (self->sound != nullptr)
            WeaponLinks::PlayClip(self->sound, clip);
        else
            WeaponLinks::PlayOneShot(clip, 0.3f);
    }

    void GunSpawnMuzzleEffect(WeaponGun* self)
    {
        const int32_t count = GunArrayLength(self->muzzleEffects);
        if (count == 0)
            return;
        ve::Transform* prefab = self->muzzleEffects->Elements<ve::Transform*>()[ve::Random_Range(0, count)];
        ve::Transform* muzzle = GunMuzzle(self);
        ve::Transform* flash = WeaponLinks::Spawn(prefab, ve::Transform_get_position(muzzle), ve::Transform_get_rotation(muzzle));
        // An empty slot in the effect array is not reported; only a live prefab that failed to
        // spawn is.
        if (flash == nullptr)
        {
            if (GunLive(prefab))
                LogTool_LogPlain(std::string(GameWeapons::kMuzzleFailedText) + GunNameOf(prefab));
            return;
        }
        // A flash with a follower stays on the muzzle.
        if (Follower* follower = ve::Component_GetComponent<Follower>(flash); ve::Object_op_Implicit(follower))
            Follower_SetTarget(follower, muzzle, false);
    }

    ve::Transform* GunSpawnAtMuzzle(WeaponGun* self, ve::Transform* prefab)
    {
        ve::Transform* muzzle = GunMuzzle(self);
        return WeaponLinks::Spawn(prefab, ve::Transform_get_position(muzzle), ve::Transform_get_rotation(muzzle));
    }

    void GunLaunch(WeaponGun* self, ve::Transform* projectile)
    {
        (void)WeaponLinks::Launch(projectile, ve::Component_get_transform(self), self->damageOverride);
    }

    // Fires the gun's own projectile prefab, or the owner's power shot in its place when an
    // attached gun has one. The shot is counted before it is spawned, so a failed spawn counts as
    // well.
    void GunFireOwn(WeaponGun* self)
    {
        GunCountShot(self);
        ve::Transform* prefab = self->projectilePrefab;
        if (self->attached)
        {
            WeaponLinks::NotePlayerEvent();
            WeaponLinks::NotePlayerEvent();
            if (ve::Transform* power = WeaponLinks::PowerShotPrefab(self->owner))
                prefab = power;
        }
        ve::Transform* shot = GunSpawnAtMuzzle(self, prefab);
        // This return comes before the round is taken, so a failed spawn costs no ammunition; the
        // interval and the heat were already charged in GunFire.
        if (shot == nullptr)
        {
            LogTool_LogPlain(std::string(GameWeapons::kSpawnFailedText) + GunNameOf(self->projectilePrefab));
            return;
        }
        // Spread: a point of the unit circle; an outer x is pushed three times as far.
        ve::Vector2 point = ve::Random_get_insideUnitCircle();
        if (ve::Mathf_Abs(point.x) >= self->spreadX * 0.95f)
            point.x = 3.0f * point.x;
        const Vector3 right = ve::Transform_get_right(shot);
        const Vector3 up = ve::Transform_get_up(shot);
        const Vector3 forward = ve::Transform_get_forward(shot);
        // The shot is turned towards a point one unit ahead plus this offset, so the offset sets
        // the angle. With spreadX 45 and point.x 0.5 it is 0.5 * 1 * 0.5 = 0.25 to the right,
        // about 14 degrees. A spread of 0 gives no offset and a straight shot.
        const Vector3 offset = ve::Vector3_op_Addition(ve::Vector3_op_Multiply(right, point.x * (self->spreadX / 45.0f) * 0.5f),
                                                       ve::Vector3_op_Multiply(up, point.y * (self->spreadY / 45.0f) * 0.5f));
        ve::Transform_LookAt(shot, ve::Vector3_op_Addition(ve::Vector3_op_Addition(ve::Transform_get_position(shot), offset), forward));
        GunSpawnMuzzleEffect(self);
        GunPlayShotSound(self);
        // With maxRounds below 1 TryFire does not look at this counter, so it may run below zero.
        self->rounds -= 1;
        // Here the magazine only serves as a count: the projectile came from projectilePrefab, and
        // one entry is removed for the shot. Weapon_FireSpecial recognises a fired round by this
        // drop.
        if (GameWeapons::FiresItsRounds(self) && managed::ListOf<ve::Transform*>(self->magazine).Count() > 0)
            managed::ListRemoveAtRaw(self->magazine, 0);
        // Launched last, after LookAt has turned the shot into its final direction.
        GunLaunch(self, shot);
    }

    // Needs a parent weapon with a non-empty reserve; GunFire checks both before the call. The
    // round at the head of the reserve is the prefab that is spawned.
    void GunFireReserve(WeaponGun* self)
    {
        managed::ListOf<ve::Transform*> reserve(self->weapon->reserve);
        ve::Transform* round = reserve[0];
        if (!GunLive(round))
            return;
        GunCountShot(self);
        if (self->attached)
            WeaponLinks::NotePlayerEvent();
        ve::Transform* shot = GunSpawnAtMuzzle(self, round);
        // An automatic gun takes its own round, since Weapon_UpdateSecondary only latched its
        // trigger. For a semi-automatic gun Weapon_UpdateSecondary removes the entry after
        // TryFire; removing it here as well would cost two rounds per shot. The removal comes
        // before the spawn result is tested, so a failed spawn still uses up an automatic gun's
        // round.
        if (self->automatic)
            managed::ListRemoveAtRaw(self->weapon->reserve, 0);
        if (shot == nullptr)
        {
            LogTool_Log(GameWeapons::kRoundFailedText, 5, 12);
            return;
        }
        GunPlayShotSound(self);
        GunLaunch(self, shot);
    }

    // Needs a non-empty magazine, which GunFire has checked. A failed spawn returns before the
    // removal, so the magazine keeps its count.
    void GunFireMagazine(WeaponGun* self)
    {
        managed::ListOf<ve::Transform*> magazine(self->magazine);
        const int32_t k = ve::Random_Range(0, magazine.Count());
        ve::Transform* round = magazine[0];
        if (GunLive(round))
        {
            GunCountShot(self);
            if (self->attached)
                WeaponLinks::NotePlayerEvent();
            ve::Transform* shot = GunSpawnAtMuzzle(self, round);
            if (shot == nullptr)
            {
                LogTool_Log(GameWeapons::kRoundFailedText, 5, 12);
                return;
            }
            GunPlayShotSound(self);
            GunLaunch(self, shot);
        }
        managed::ListRemoveAtRaw(self->magazine, k);
    }

    // Time and heat are charged first, before a source is chosen, so an attempt that finds nothing
    // to fire still starts a new interval. The gun's own prefab goes before the magazine, and the
    // magazine before the weapon's reserve.
    void GunFire(WeaponGun* self)
    {
        self->lastShotTime = WeaponLinks::GameTime();
        self->heat += self->heatPerShot;
        if (GunLive(self->projectilePrefab))
        {
            GunFireOwn(self);
            return;
        }
        if (managed::ListOf<ve::Transform*>(self->magazine).Count() == 0)
        {
            // The weapon is looked up in the start-up routine and may be null before that, or when
            // the gun has no parent weapon.
            if (self->weapon == nullptr || managed::ListOf<ve::Transform*>(self->weapon->reserve).Count() == 0)
                return;
            GunFireReserve(self);
            return;
        }
        GunFireMagazine(self);
    }

    void GunEnsurePooled(WeaponGun* self, ve::Transform* prefab)
    {
        if (GunLive(prefab))
            WeaponLinks::EnsurePooled(prefab, GameWeapons::PreloadCountFor(self->roundsPerMinute));
    }

    // Runs after the first end of frame, one before the weapon's shared-sound routine continues.
    // Pools are prepared for the gun's own prefab and for the first round of the magazine, if
    // there are any.
    managed::Iterator GunStartUp(WeaponGun* self)
    {
        co_yield ve::NewWaitForEndOfFrame();
        if (WeaponLinks::TutorialRunning())
            self->tutorialTracked = true;
        GunEnsurePooled(self, self->projectilePrefab);
        if (managed::ListOf<ve::Transform*>(self->magazine).Count() > 0)
            GunEnsurePooled(self, managed::ListOf<ve::Transform*>(self->magazine)[0]);
        self->weapon = ve::Component_GetComponentInParent<Weapon>(self);
        self->useLoopSound = GunLive(self->loopSound);
        // A gun leaves its sound to the weapon only if it has no loop of its own; a looping gun
        // does not wait for the shared one.
        const bool sharedByWeapon = !self->useLoopSound && self->weapon != nullptr && self->weapon->sharedSound;
        if (GunArrayLength(self->shotSounds) >= 1 && self->sound == nullptr && !sharedByWeapon)
        {
            ve::AudioClip* clip = self->useLoopSound ? self->loopSound : self->shotSounds->Elements<ve::AudioClip*>()[0];
            self->sound = WeaponLinks::PlayAttached(clip, ve::Component_get_transform(self), self->soundKey);
            if (self->sound != nullptr)
            {
                // The sound is stopped as soon as it has been created: the gun only wants to hold
                // it for later shots. Variation is turned on for single shots and off for a loop.
                WeaponLinks::StopNow(self->sound);
                WeaponLinks::SetVaried(self->sound, !self->useLoopSound);
            }
        }
        // Until this runs, the constructor's interval of one second applies.
        WeaponGun_SetFireRate(self);
    }
}

// Both parts are needed: a gun of the special kind does not depend on its magazine until
// Weapon_AddSpecialRounds has loaded it once.
bool GameWeapons::FiresItsRounds(const WeaponGun* gun) { return gun->shotKind == kSpecialShotKind && gun->magazineInitialised; }

// A quarter of a minute's shots, with a floor of 10: a rate of 400 gives 100, while 39 and 40 both
// give 10.
int32_t GameWeapons::PreloadCountFor(int32_t roundsPerMinute) { return roundsPerMinute < 40 ? 10 : roundsPerMinute / 4; }

// Used both to allocate the round lists and to declare their fields, here and for Weapon, so that
// the two agree.
managed::Class* WeaponTransformListClass()
{
    managed::Class* element = managed::ClassOf<ve::Transform>();
    return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
}

// The defaults suit an automatic gun that overheats. The interval set here is provisional, as
// start-up replaces it with one derived from roundsPerMinute.
void WeaponGun_ctor(WeaponGun* self)
{
    self->roundsPerMinute = 400;
    self->shotInterval = 1.0f;
    self->magazine = static_cast<managed::ListObject*>(managed::ObjectNew(WeaponTransformListClass()));
    self->rounds = 50;
    self->maxRounds = 50;
    self->heatCapacity = 12.0f;
    self->coolingRate = 3.0f;
    self->coolDelay = 0.3f;
    self->audible = true;
    self->soundKey = managed::StringNew(GameWeapons::kGunSoundKey);
    self->damageOverride = -1;
}

void WeaponGun_Start(WeaponGun* self) { (void)ve::MonoBehaviour_StartCoroutine(self, WeaponGun_StartUpRoutine(self)); }

managed::Object* WeaponGun_StartUpRoutine(WeaponGun* self)
{
    ve::RequireReceiver(self);
    return GunStartUp(self).Get();
}

void WeaponGun_OnDestroy(WeaponGun* self)
{
    if (self->sound != nullptr)
        WeaponLinks::Release(self->sound);
}

// The audibility must be stored first, because a semi-automatic gun fires, and plays its sound,
// inside this call. An automatic gun is latched and fires from Update until the latch is cleared.
void WeaponGun_SetFiring(WeaponGun* self, bool audible)
{
    ve::RequireReceiver(self);
    self->audible = audible;
    if (!self->automatic)
        WeaponGun_TryFire(self);
    else
        self->triggerHeld = true;
}

// Only clears the latch; the loop sound ends in the next Update.
void WeaponGun_StopFiring(WeaponGun* self)
{
    ve::RequireReceiver(self);
    self->triggerHeld = false;
}

// The gates run in order: interval, heat, then ammunition. Being too early or overheated returns
// silently, and only a lack of rounds sets outOfAmmo.
void WeaponGun_TryFire(WeaponGun* self)
{
    ve::RequireReceiver(self);
    if (self->lastShotTime + self->shotInterval > WeaponLinks::GameTime())
        return;
    if (self->overheated)
        return;
    // For a special gun that has been loaded, the magazine decides, even if the gun has its own
    // projectile prefab and rounds left.
    if (GameWeapons::FiresItsRounds(self) && managed::ListOf<ve::Transform*>(self->magazine).Count() == 0)
    {
        self->outOfAmmo = true;
        return;
    }
    // The rounds counter matters only to a gun with its own prefab, and a maxRounds below 1 makes
    // that gun's supply endless. A gun without a prefab is let through, and GunFire looks for a
    // round in the magazine or the reserve.
    if (!GunLive(self->projectilePrefab) || self->rounds > 0 || self->maxRounds < 1)
        GunFire(self);
    else
        self->outOfAmmo = true;
}

// Covers heat and interval only, not ammunition. The comparison is strict while TryFire also
// accepts the exact moment, so a gun that passes here also passes TryFire's interval test at that
// time.
bool WeaponGun_CanFire(WeaponGun* self)
{
    ve::RequireReceiver(self);
    return !self->overheated && WeaponLinks::GameTime() > self->lastShotTime + self->shotInterval;
}

// Fires the given prefab without checking interval, heat or ammunition, and without touching
// rounds, magazine or reserve. The caller has to ask CanFire first and remove the round itself, as
// Weapon_UpdateSecondary does.
void WeaponGun_FireProjectile(WeaponGun* self, ve::Transform* prefab)
{
    ve::RequireReceiver(self);
    // A missing prefab is logged but does not end the call: for an attached gun the owner's power
    // shot may still replace it.
    if (!GunLive(prefab))
        LogTool_Log(GameWeapons::kNoPrefabText, 4, 12);
    if (self->attached)
    {
        WeaponLinks::NotePlayerEvent();
        if (ve::Transform* power = WeaponLinks::PowerShotPrefab(self->owner))
            prefab = power;
    }
    ve::Transform* shot = GunSpawnAtMuzzle(self, prefab);
    // Interval, heat and shot count are charged before the spawn result is tested, so a failed
    // spawn makes the gun wait like a real shot.
    self->lastShotTime = WeaponLinks::GameTime();
    self->heat += self->heatPerShot;
    GunCountShot(self);
    GunSpawnMuzzleEffect(self);
    GunPlayShotSound(self);
    if (shot == nullptr)
    {
        LogTool_Log(GameWeapons::kRoundFailedText, 5, 12);
        return;
    }
    GunLaunch(self, shot);
}

int32_t WeaponGun_GetRoundsLeft(WeaponGun* self)
{
    ve::RequireReceiver(self);
    return self->rounds;
}

// The value is stored as given, without a limit from maxRounds. Only a positive number clears
// outOfAmmo.
void WeaponGun_SetRounds(WeaponGun* self, int32_t n)
{
    ve::RequireReceiver(self);
    self->rounds = n;
    if (n > 0)
        self->outOfAmmo = false;
}

float WeaponGun_GetHeatRatio(WeaponGun* self)
{
    ve::RequireReceiver(self);
    // A gun with no heat capacity reports 0 instead of dividing by zero.
    return self->heatCapacity != 0.0f ? self->heat / self->heatCapacity : 0.0f;
}

// Must run again after roundsPerMinute changes. Both results are the seconds per shot: a rate of
// 400 gives 0.15 for each. Heat thus counts seconds of steady fire, and a capacity of 12 is
// reached after about 80 shots.
void WeaponGun_SetFireRate(WeaponGun* self)
{
    ve::RequireReceiver(self);
    self->shotInterval = 60.0f / float(self->roundsPerMinute);
    self->heatPerShot = 1.0f / (float(self->roundsPerMinute) / 60.0f);
}

// Being attached switches on shot counting, the player event notes and the power shot lookup, the
// last of which uses the owner found here.
void WeaponGun_AttachToOwner(WeaponGun* self)
{
    ve::RequireReceiver(self);
    self->attached = true;
    self->owner = WeaponLinks::FindOwner(ve::Component_get_gameObject(self));
}

// Firing comes before the heat rules, so the overheating test already sees the heat of a shot
// fired in this same frame.
void WeaponGun_Update(WeaponGun* self)
{
    if (self->triggerHeld && self->automatic)
    {
        // The loop falls silent while the gun is overheated, even with the trigger held. TryFire
        // is still called then, but returns at its heat test.
        if (self->overheated)
            GunStopLoop(self);
        else
            GunStartLoop(self);
        WeaponGun_TryFire(self);
    }
    else
        GunStopLoop(self);

    // Semi-automatic guns gain heat with each shot too, but stop here, so they neither overheat
    // nor cool.
    if (!self->automatic || !(self->heatCapacity > 0.0f))
        return;
    // While the gun is held with rounds to fire it does not cool between shots: it either stays
    // below the capacity or overheats. Once it is overheated this block is skipped, so
    // TutorialOverheated is called once per overheating. A held gun that has run out of rounds
    // goes on to cool down.
    if (self->triggerHeld && !self->overheated)
    {
        if (self->rounds > 0 || self->maxRounds < 2)
        {
            if (self->heat < self->heatCapacity)
                return;
            if (self->tutorialTracked)
                WeaponLinks::TutorialOverheated();
            self->overheated = true;
            self->heat = self->heatCapacity;
            return;
        }
        if (!(self->heat > 0.0f))
            return;
    }
    // Cooling waits for coolDelay after the last shot. An overheated gun fires no more, so the
    // delay runs out even with the trigger held. With the constructor's values the gun loses 3 *
    // 12 = 36 heat per second, so a full 12 is gone in a third of a second after the 0.3 second
    // delay.
    if (WeaponLinks::GameTime() >= self->lastShotTime + self->coolDelay)
        self->heat -= WeaponLinks::GameDelta() * self->coolingRate * self->heatCapacity;
    // The overheated state ends only when the heat has dropped past zero, not as soon as it is
    // below the capacity. An idle gun at 0 comes through here again in later frames, so
    // TutorialCooled is not a one-time call.
    if (self->heat < 0.0f)
    {
        if (self->tutorialTracked)
            WeaponLinks::TutorialCooled();
        self->heat = 0.0f;
        self->overheated = false;
    }
}

// Ties the managed names to the C++ members. Start, Update and OnDestroy are not called directly
// in this code and are reached through these names.
void DeclareWeaponGunClasses(managed::Image* image)
{
    using namespace managed;
    TypeRef list{WeaponTransformListClass()};
    auto gun = DeclareClass<WeaponGun>(image, "", "WeaponGun", ClassOf<ve::MonoBehaviour>());
    gun.Field("automatic", &WeaponGun::automatic);
    gun.Field("triggerHeld", &WeaponGun::triggerHeld);
    gun.Field("roundsPerMinute", &WeaponGun::roundsPerMinute);
    gun.Field("shotInterval", &WeaponGun::shotInterval);
    gun.Field("lastShotTime", &WeaponGun::lastShotTime);
    gun.Field("projectilePrefab", &WeaponGun::projectilePrefab);
    gun.FieldOf("magazine", &WeaponGun::magazine, list);
    gun.Field("magazineCapacity", &WeaponGun::magazineCapacity);
    gun.Field("magazinePrefab", &WeaponGun::magazinePrefab);
    gun.Field("magazineInitialised", &WeaponGun::magazineInitialised);
    // The elements are read by cast in the firing code, so the array classes declared here must
    // match the types used there: transforms for the effects, audio clips for the sounds.
    gun.FieldOf("muzzleEffects", &WeaponGun::muzzleEffects, TypeRef{ArrayClassOf(ClassOf<ve::Transform>(), 1)});
    gun.FieldOf("shotSounds", &WeaponGun::shotSounds, TypeRef{ArrayClassOf(ClassOf<ve::AudioClip>(), 1)});
    gun.Field("loopSound", &WeaponGun::loopSound);
    gun.Field("useLoopSound", &WeaponGun::useLoopSound);
    gun.Field("loopPlaying", &WeaponGun::loopPlaying);
    gun.Field("rounds", &WeaponGun::rounds);
    gun.Field("maxRounds", &WeaponGun::maxRounds);
    gun.Field("outOfAmmo", &WeaponGun::outOfAmmo);
    gun.Field("heatCapacity", &WeaponGun::heatCapacity);
    gun.Field("coolingRate", &WeaponGun::coolingRate);
    gun.Field("heat", &WeaponGun::heat);
    gun.Field("heatPerShot", &WeaponGun::heatPerShot);
    gun.Field("coolDelay", &WeaponGun::coolDelay);
    gun.Field("overheated", &WeaponGun::overheated);
    gun.Field("muzzle", &WeaponGun::muzzle);
    gun.FieldOf("sound", &WeaponGun::sound, TypeRef{ClassOf<ve::MonoBehaviour>()});
    gun.Field("audible", &WeaponGun::audible);
    gun.Field("soundKey", &WeaponGun::soundKey);
    gun.Field("attached", &WeaponGun::attached);
    gun.Field("tutorialTracked", &WeaponGun::tutorialTracked);
    gun.Field("shotKind", &WeaponGun::shotKind);
    gun.Field("spreadX", &WeaponGun::spreadX);
    gun.Field("spreadY", &WeaponGun::spreadY);
    gun.Field("damageOverride", &WeaponGun::damageOverride);
    gun.Field("icon", &WeaponGun::icon);
    // The weapon and the owner are looked up at run time, by the start-up routine and by
    // AttachToOwner, so neither is serialized.
    gun.FieldOf("weapon", &WeaponGun::weapon, TypeRef{ClassOf<ve::MonoBehaviour>()}, kFieldPublic | kFieldNotSerialized);
    gun.FieldOf("owner", &WeaponGun::owner, TypeRef{ClassOf<ve::MonoBehaviour>()}, kFieldPublic | kFieldNotSerialized);
    gun.InstanceMethod<&WeaponGun_ctor>(".ctor");
    gun.InstanceMethod<&WeaponGun_Start>("Start", kMethodPrivate);
    gun.InstanceMethod<&WeaponGun_Update>("Update", kMethodPrivate);
    gun.InstanceMethod<&WeaponGun_OnDestroy>("OnDestroy", kMethodPrivate);
    gun.InstanceMethod<&WeaponGun_StartUpRoutine>("StartUpRoutine", kMethodPrivate);
    gun.InstanceMethod<&WeaponGun_SetFiring>("SetFiring");
    gun.InstanceMethod<&WeaponGun_StopFiring>("StopFiring");
    gun.InstanceMethod<&WeaponGun_TryFire>("TryFire");
    gun.InstanceMethod<&WeaponGun_CanFire>("CanFire");
    gun.InstanceMethod<&WeaponGun_FireProjectile>("FireProjectile");
    gun.InstanceMethod<&WeaponGun_GetRoundsLeft>("GetRoundsLeft");
    gun.InstanceMethod<&WeaponGun_SetRounds>("SetRounds");
    gun.InstanceMethod<&WeaponGun_GetHeatRatio>("GetHeatRatio");
    gun.InstanceMethod<&WeaponGun_SetFireRate>("SetFireRate");
    gun.InstanceMethod<&WeaponGun_AttachToOwner>("AttachToOwner");
}
