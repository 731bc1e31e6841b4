/*
 * Carries out trigger pulls, secondary fire and ammunition loading for a weapon, leaving the shot
 * itself to the WeaponGun functions. A pull goes through WeaponGun_SetFiring: a semi-automatic gun
 * tries to fire inside that call, while an automatic one only has its trigger latched and fires
 * from its own Update. Secondary fire draws on the weapon's shared reserve or on the guns' own
 * magazines, and who removes a spent round depends on the kind of gun. The first load fixes a
 * capacity and a prefab, which later partial refills are measured against. A coroutine run from
 * Start hands one common sound to the guns when the weapon shares its sound.
 */
#include "GameScripts/Play/Weapons/Weapon.h"

#include <algorithm>
#include <string>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "GameScripts/Play/Weapons/WeaponLinks.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using GunList = managed::ListOf<WeaponGun*>;
    using RoundList = managed::ListOf<ve::Transform*>;

    managed::ListObject* WeaponNewList(managed::Class* klass) { return static_cast<managed::ListObject*>(managed::ObjectNew(klass)); }

    // pull(g, a): the gun's audibility, then its trigger.
    void WeaponPull(WeaponGun* gun, bool audible)
    {
        // Gun lists may hold null slots. SetFiring starts with RequireReceiver, so such slots are
        // filtered out here and callers can pass list entries unchecked.
        if (gun != nullptr)
            WeaponGun_SetFiring(gun, audible);
    }

    // Asks the engine's object test rather than comparing the pointer with null; the code for the
    // special gun goes through this check before touching its fields.
    bool WeaponSpecialPresent(Weapon* self) { return ve::Object_op_Implicit(self->specialGun); }

    managed::Iterator WeaponSharedSound(Weapon* self)
    {
        // A gun's start-up routine waits for one end of frame and this one for two. Guns started
        // in the same frame have therefore finished their set-up, and have seen sharedSound,
        // before the common sound is handed out.
        co_yield ve::NewWaitForEndOfFrame();
        co_yield ve::NewWaitForEndOfFrame();
        if (!self->sharedSound)
            co_return;
        managed::String* key = managed::StringNew(GameWeapons::kGunSoundKey);
        // One request serves the whole weapon: the same sound object is stored in the main guns,
        // the secondary guns, the special gun and the weapon, replacing what a gun held before.
        ve::MonoBehaviour* sound = WeaponLinks::PlayNewRequest(ve::Component_get_transform(self), key);
        GunList guns(self->guns);
        for (int32_t i = 0; i < guns.Count(); ++i)
            if (guns[i] != nullptr)
                guns[i]->sound = sound;
        GunList secondary(self->secondaryGuns);
        for (int32_t i = 0; i < secondary.Count(); ++i)
            if (secondary[i] != nullptr)
                secondary[i]->sound = sound;
        if (WeaponSpecialPresent(self))
            self->specialGun->sound = sound;
        self->sound = sound;
    }

    // Adds the same prefab reference count times, one entry per round. A count of zero or less
    // adds nothing, which Weapon_AddAmmoFraction uses when the special magazine is already full.
    void WeaponAppend(managed::ListObject* list, ve::Transform* prefab, int32_t count)
    {
        RoundList rounds(list);
        for (int32_t i = 0; i < count; ++i)
            rounds.Add(prefab);
    }
}

// Closes the generic List`1 over WeaponGun. The constructor allocates with this class and
// DeclareWeaponClasses declares the fields with it, so both must keep using the same one.
managed::Class* WeaponGunListClass()
{
    managed::Class* element = managed::ClassOf<WeaponGun>();
    return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
}

// Creates the five lists up front, because the other functions wrap and count them without a null
// test. By default the secondary guns fire together from the shared reserve. Capacity and prefab
// are left for the first Weapon_Load.
void Weapon_ctor(Weapon* self)
{
    self->guns = WeaponNewList(WeaponGunListClass());
    self->gunMounts = WeaponNewList(WeaponTransformListClass());
    self->reserve = WeaponNewList(WeaponTransformListClass());
    self->secondaryMounts = WeaponNewList(WeaponTransformListClass());
    self->secondaryGuns = WeaponNewList(WeaponGunListClass());
    self->fireSecondaryTogether = true;
    self->sharedReserve = true;
}

void Weapon_Start(Weapon* self) { (void)ve::MonoBehaviour_StartCoroutine(self, Weapon_SharedSoundRoutine(self)); }

managed::Object* Weapon_SharedSoundRoutine(Weapon* self)
{
    // The receiver is checked here, at the call, rather than inside the coroutine body.
    ve::RequireReceiver(self);
    return WeaponSharedSound(self).Get();
}

void Weapon_OnDestroy(Weapon* self)
{
    if (self->sound != nullptr)
        WeaponLinks::Release(self->sound);
}

// Gun 0 is audible in every case; the others are audible only when the weapon does not share its
// sound. With three guns and sharedSound set, gun 0 is heard and guns 1 and 2 fire silently.
void Weapon_PullAllTriggers(Weapon* self)
{
    ve::RequireReceiver(self);
    GunList guns(self->guns);
    for (int32_t i = 0; i < guns.Count(); ++i)
        WeaponPull(guns[i], i == 0 ? true : !self->sharedSound);
}

// Pulls one main gun. An automatic gun keeps firing after this call until ReleaseTrigger or
// ResetGuns clears its triggerHeld.
void Weapon_PullTrigger(Weapon* self, int32_t index)
{
    ve::RequireReceiver(self);
    GunList guns(self->guns);
    // A negative index is as much out of range as one past the end.
    if (index < 0 || index >= guns.Count())
        return;
    WeaponPull(guns[index], index == 0 ? true : self->sharedSound);
}

void Weapon_ReleaseTrigger(Weapon* self, int32_t index)
{
    ve::RequireReceiver(self);
    GunList guns(self->guns);
    // Only the latch is cleared. The gun's next Update sees it and stops a running loop sound, so
    // no sound call is needed here.
    if (index >= 0 && index < guns.Count() && guns[index] != nullptr)
        guns[index]->triggerHeld = false;
}

// Releases the main guns only; the secondary guns have their own reset. Heat, rounds and the fire
// interval are left as they are.
void Weapon_ResetGuns(Weapon* self)
{
    ve::RequireReceiver(self);
    GunList guns(self->guns);
    for (int32_t i = 0; i < guns.Count(); ++i)
        if (guns[i] != nullptr)
            guns[i]->triggerHeld = false;
}

void Weapon_ResetSecondary(Weapon* self)
{
    ve::RequireReceiver(self);
    GunList guns(self->secondaryGuns);
    for (int32_t i = 0; i < guns.Count(); ++i)
        if (guns[i] != nullptr)
            guns[i]->triggerHeld = false;
}

// Fires the secondary guns in one of two ways: all that are ready, or one per call in turn. In
// both, sharedReserve decides whether the rounds come from the weapon's reserve or are left to the
// gun's own supply. With the shared reserve a round must be removed exactly once per shot: here
// for a semi-automatic gun, in the gun's own firing code for an automatic one.
void Weapon_UpdateSecondary(Weapon* self)
{
    ve::RequireReceiver(self);
    GunList guns(self->secondaryGuns);
    RoundList reserve(self->reserve);
    if (guns.Count() == 0)
        return;
    if (self->fireSecondaryTogether)
    {
        for (int32_t i = 0; i < guns.Count(); ++i)
        {
            WeaponGun* gun = guns[i];
            if (!self->sharedReserve)
            {
                // With separate supplies the gun checks its interval, heat and ammunition itself,
                // so a plain pull is enough.
                WeaponPull(gun, true);
                continue;
            }
            // The reserve is tested again for each gun because every semi-automatic shot below
            // takes a round. With three ready guns and two rounds, the first two fire and the
            // third is skipped.
            if (gun == nullptr || !WeaponGun_CanFire(gun) || reserve.Count() == 0)
                continue;
            if (!gun->automatic)
            {
                // FireProjectile checks neither interval nor heat and removes no round. CanFire
                // above covers the first two, and the removal has to follow here.
                WeaponGun_FireProjectile(gun, reserve[0]);
                managed::ListRemoveAtRaw(self->reserve, 0);
            }
            else
            {
                // An automatic gun only gets its trigger latched. It takes its rounds from the
                // reserve when its Update fires, so removing one here would charge the shot twice.
                gun->audible = true;
                gun->triggerHeld = true;
            }
        }
        return;
    }

    // The list may have become shorter since the last call, so the stored turn is brought back
    // into range before it is used as an index.
    if (self->nextSecondary < 0 || self->nextSecondary >= guns.Count())
        self->nextSecondary = 0;
    WeaponGun* gun = guns[self->nextSecondary];
    // A gun that is still waiting or overheated keeps its turn: the index moves on only further
    // down, after a shot was tried.
    if (gun == nullptr || !WeaponGun_CanFire(gun))
        return;
    if (!self->sharedReserve)
        WeaponPull(gun, true);
    else
    {
        if (reserve.Count() == 0)
            return;
        // When the gun whose turn it is fires automatically, taking turns is dropped: all triggers
        // are pulled and nextSecondary stays where it is.
        if (gun->automatic)
        {
            for (int32_t i = 0; i < guns.Count(); ++i)
                WeaponPull(guns[i], true);
            return;
        }
        // The shot is audible only if the round at the head of the reserve is a live object. The
        // flag must be set before TryFire, which plays the sound within the call.
        gun->audible = ve::Object_op_Implicit(reserve[0]);
        WeaponGun_TryFire(gun);
        // When a semi-automatic gun fires from the reserve it leaves the entry in place, so the
        // round is taken off here.
        managed::ListRemoveAtRaw(self->reserve, 0);
    }
    // Passes the turn on and wraps at the end: with three guns the order is 0, 1, 2, 0.
    self->nextSecondary += 1;
    if (self->nextSecondary >= guns.Count())
        self->nextSecondary = 0;
}

// Learns what the pull did by comparing the special magazine's count before and after it. This
// sees a shot fired within the call; an automatic special gun only has its trigger latched, so its
// rounds leave later and no shot is logged. A press during the fire interval with rounds left logs
// nothing either.
void Weapon_FireSpecial(Weapon* self)
{
    ve::RequireReceiver(self);
    if (!WeaponSpecialPresent(self))
        return;
    const int32_t before = Weapon_CountReserve(self);
    WeaponPull(self->specialGun, true);
    // What the special press did, in the log: a round spent, or none to spend.
    const int32_t after = Weapon_CountReserve(self);
    if (after < before)
        LogTool_Log(std::string(GameWeapons::kSpecialShotText) + std::to_string(after) + " left", 6, 12);
    else if (before == 0 && GameWeapons::FiresItsRounds(self->specialGun))
        LogTool_Log(GameWeapons::kNoSpecialRoundsText, 6, 12);
}

float Weapon_GetFirstGunHeat(Weapon* self)
{
    ve::RequireReceiver(self);
    GunList guns(self->guns);
    float hottest = 0.0f;
    for (int32_t i = 0; i < guns.Count(); ++i)
    {
        const WeaponGun* gun = guns[i];
        // Requiring a positive capacity also keeps the division valid. With heats of 3 and 6 over
        // capacities of 12 the result is 0.5.
        if (gun != nullptr && gun->automatic && gun->heatCapacity > 0.0f)
            hottest = std::max(hottest, gun->heat / gun->heatCapacity);
    }
    return hottest;
}

// With a shared reserve this is the reserve's length, whatever the guns hold themselves; otherwise
// it is the sum of the secondary magazines, null slots skipped.
int32_t Weapon_CountReady(Weapon* self)
{
    ve::RequireReceiver(self);
    if (self->sharedReserve)
        return RoundList(self->reserve).Count();
    GunList guns(self->secondaryGuns);
    int32_t total = 0;
    for (int32_t i = 0; i < guns.Count(); ++i)
        if (guns[i] != nullptr)
            total += RoundList(guns[i]->magazine).Count();
    return total;
}

// Counts the special gun's magazine, not the list named reserve; that one is counted by
// Weapon_CountReady. Without a special gun the result is 0.
int32_t Weapon_CountReserve(Weapon* self)
{
    ve::RequireReceiver(self);
    return WeaponSpecialPresent(self) ? RoundList(self->specialGun->magazine).Count() : 0;
}

// Puts count rounds into the shared reserve, or spreads them over the secondary magazines. Pool
// preparation comes first and is sized by the first secondary gun's rate of fire. If the prefab or
// that gun is missing, only a log line is written and the loading still goes on.
void Weapon_Load(Weapon* self, ve::Transform* prefab, int32_t count)
{
    ve::RequireReceiver(self);
    GunList guns(self->secondaryGuns);
    if (ve::Object_op_Implicit(prefab) && guns.Count() > 0 && guns[0] != nullptr)
        WeaponLinks::EnsurePooled(prefab, GameWeapons::PreloadCountFor(guns[0]->roundsPerMinute));
    else
        LogTool_Log(GameWeapons::kLoadWithoutGunText, 4, 12);

    if (self->sharedReserve)
    {
        // Only the first load sets the capacity and the refill prefab. Later loads add rounds
        // without raising the capacity and without being cut to it; the limit is applied in
        // Weapon_AddAmmoFraction.
        if (!self->reserveInitialised)
        {
            self->reserveInitialised = true;
            self->reserveCapacity = count;
            self->reservePrefab = prefab;
            LogTool_LogPlain(std::string(GameWeapons::kFirstLoadText) + std::to_string(count));
        }
        WeaponAppend(self->reserve, prefab, count);
        return;
    }
    for (int32_t n = 0; n < count; ++n)
    {
        // Each round goes to the gun that holds the fewest at that moment, and a tie goes to the
        // lower index. Magazines of 2 and 0 given three rounds become 2 and 1, then 2 and 2, then
        // 3 and 2.
        WeaponGun* fewest = nullptr;
        int32_t least = 999999999;
        for (int32_t i = 0; i < guns.Count(); ++i)
        {
            if (guns[i] == nullptr)
                continue;
            const int32_t held = RoundList(guns[i]->magazine).Count();
            if (held < least)
            {
                least = held;
                fewest = guns[i];
            }
        }
        // Reached when there is no usable secondary gun; the remaining rounds are dropped.
        if (fewest == nullptr)
            return;
        RoundList(fewest->magazine).Add(prefab);
    }
}

void Weapon_AddSpecialRounds(Weapon* self, ve::Transform* prefab, int32_t count)
{
    ve::RequireReceiver(self);
    if (!WeaponSpecialPresent(self))
        return;
    WeaponGun* gun = self->specialGun;
    // The first load fixes the magazine's capacity and refill prefab. Setting magazineInitialised
    // also feeds GameWeapons::FiresItsRounds, which makes a gun of the special shot kind depend on
    // this magazine.
    if (!gun->magazineInitialised)
    {
        gun->magazineInitialised = true;
        gun->magazineCapacity = count;
        gun->magazinePrefab = prefab;
    }
    LogTool_Log(GameWeapons::kSpecialRoundsText, 6, 12);
    WeaponAppend(gun->magazine, prefab, count);
}

// Refills the reserve and the special magazine by a fraction of their capacities without passing
// either capacity, and returns true if at least one of them gained a round.
bool Weapon_AddAmmoFraction(Weapon* self, float fraction)
{
    ve::RequireReceiver(self);
    bool added = false;
    if (self->reserveCapacity >= 1)
    {
        // The product is cut to a whole number: a capacity of 15 and a fraction of 0.5 give 7.
        // With 12 rounds held, 7 would pass the capacity, so 3 are added. If more than the
        // capacity is held, n becomes negative and nothing is loaded.
        int32_t n = int32_t(float(self->reserveCapacity) * fraction);
        const int32_t held = RoundList(self->reserve).Count();
        if (n + held > self->reserveCapacity)
            n = self->reserveCapacity - held;
        if (n > 0)
            Weapon_Load(self, self->reservePrefab, n);
        added = n > 0;
    }
    if (WeaponSpecialPresent(self) && self->specialGun->magazineCapacity >= 1)
    {
        WeaponGun* gun = self->specialGun;
        int32_t m = int32_t(float(gun->magazineCapacity) * fraction);
        const int32_t held = RoundList(gun->magazine).Count();
        if (m + held > gun->magazineCapacity)
            m = gun->magazineCapacity - held;
        // A full magazine still makes this call with 0 rounds, which adds nothing but writes the
        // log line. The result below uses m itself, so it does not count as a gain.
        Weapon_AddSpecialRounds(self, gun->magazinePrefab, m < 0 ? 0 : m);
        return m > 0 || added;
    }
    return added;
}

// If this is the first load of a weapon with a shared reserve, it also fixes the reserve's
// capacity at kLoaderRounds.
void AmmoLoader_LoadReserve(AmmoLoader* self)
{
    ve::RequireReceiver(self);
    if (self->weapon != nullptr)
        Weapon_Load(self->weapon, self->reservePrefab, GameWeapons::kLoaderRounds);
}

void AmmoLoader_LoadSpecial(AmmoLoader* self)
{
    ve::RequireReceiver(self);
    if (self->weapon != nullptr)
        Weapon_AddSpecialRounds(self->weapon, self->specialPrefab, GameWeapons::kLoaderRounds);
}

// Ties the managed class, field and method names to the C++ members. Start and OnDestroy are not
// called directly by the code here; they are reached through the names given to them.
void DeclareWeaponClasses(managed::Image* image)
{
    using namespace managed;
    // The C++ list fields are plain ListObject pointers without an element type, so the closed
    // list classes are passed to FieldOf explicitly.
    TypeRef gunList{WeaponGunListClass()};
    TypeRef roundList{WeaponTransformListClass()};
    auto weapon = DeclareClass<Weapon>(image, "", "Weapon", ClassOf<ve::MonoBehaviour>());
    weapon.FieldOf("guns", &Weapon::guns, gunList);
    weapon.FieldOf("gunMounts", &Weapon::gunMounts, roundList);
    weapon.Field("reserveCapacity", &Weapon::reserveCapacity);
    weapon.Field("reservePrefab", &Weapon::reservePrefab);
    weapon.Field("reserveInitialised", &Weapon::reserveInitialised);
    weapon.FieldOf("reserve", &Weapon::reserve, roundList);
    weapon.FieldOf("secondaryMounts", &Weapon::secondaryMounts, roundList);
    weapon.FieldOf("secondaryGuns", &Weapon::secondaryGuns, gunList);
    weapon.Field("fireSecondaryTogether", &Weapon::fireSecondaryTogether);
    weapon.Field("sharedReserve", &Weapon::sharedReserve);
    weapon.Field("sharedSound", &Weapon::sharedSound);
    weapon.Field("nextSecondary", &Weapon::nextSecondary);
    weapon.Field("specialGun", &Weapon::specialGun);
    weapon.Field("specialMount", &Weapon::specialMount);
    // The sound is handed out at run time by the shared-sound routine, so it is declared as not
    // serialized.
    weapon.FieldOf("sound", &Weapon::sound, TypeRef{ClassOf<ve::MonoBehaviour>()}, kFieldPublic | kFieldNotSerialized);
    weapon.InstanceMethod<&Weapon_ctor>(".ctor");
    weapon.InstanceMethod<&Weapon_Start>("Start", kMethodPrivate);
    weapon.InstanceMethod<&Weapon_OnDestroy>("OnDestroy", kMethodPrivate);
    weapon.InstanceMethod<&Weapon_SharedSoundRoutine>("SharedSoundRoutine", kMethodPrivate);
    weapon.InstanceMethod<&Weapon_PullAllTriggers>("PullAllTriggers");
    weapon.InstanceMethod<&Weapon_PullTrigger>("PullTrigger");
    weapon.InstanceMethod<&Weapon_ReleaseTrigger>("ReleaseTrigger");
    weapon.InstanceMethod<&Weapon_ResetGuns>("ResetGuns");
    weapon.InstanceMethod<&Weapon_UpdateSecondary>("UpdateSecondary");
    weapon.InstanceMethod<&Weapon_ResetSecondary>("ResetSecondary");
    weapon.InstanceMethod<&Weapon_FireSpecial>("FireSpecial");
    weapon.InstanceMethod<&Weapon_GetFirstGunHeat>("GetFirstGunHeat");
    weapon.InstanceMethod<&Weapon_CountReady>("CountReady");
    weapon.InstanceMethod<&Weapon_CountReserve>("CountReserve");
    weapon.InstanceMethod<&Weapon_Load>("Load");
    weapon.InstanceMethod<&Weapon_AddSpecialRounds>("AddSpecialRounds");
    weapon.InstanceMethod<&Weapon_AddAmmoFraction>("AddAmmoFraction");

    auto loader = DeclareClass<AmmoLoader>(image, "", "AmmoLoader", ClassOf<ve::MonoBehaviour>());
    loader.Field("weapon", &AmmoLoader::weapon);
    loader.Field("reservePrefab", &AmmoLoader::reservePrefab);
    loader.Field("specialPrefab", &AmmoLoader::specialPrefab);
    loader.InstanceMethod<&AmmoLoader_LoadReserve>("LoadReserve");
    loader.InstanceMethod<&AmmoLoader_LoadSpecial>("LoadSpecial");
}
