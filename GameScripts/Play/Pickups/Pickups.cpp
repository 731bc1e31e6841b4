/*
 * Carries the collectible objects of a run: health, timed effects, ammo, extra lives and charge.
 * OnEnable makes an instance collectable again, Update despawns it once it passes behind a Z
 * limit, and a trigger contact leads to Collect, which rewards the player, raises the counters on
 * the GameDirector and marks the instance so that a second contact pays nothing. The mark must be
 * cleared on enable because pooled instances are reused. Effect and life pick-ups also raise an
 * introduction card for their species, remembered in the save data. Health and charge have a
 * tutorial path that skips the run's counts and reports to the tutorial director instead. The last
 * function binds all of this to managed classes by name.
 */
#include "GameScripts/Play/Pickups/Pickups.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/ScreenRequest.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "GameScripts/Play/Actors/Follower.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Track/TrackText.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    namespace gp = GamePickups;
    using ve::Transform;
    using ve::Vector3;

    // May be null; PkDirectorPlayer and PkCount test the result before they use it.
    GameDirector* PkDirector() { return GameDirector_Find(); }
    Transform* PkOwn(ve::Component* self) { return ve::Component_get_transform(self); }
    // World Z, not the local one, so the comparison with kPickupBehindZ holds whatever the object
    // is parented to.
    float PkZ(ve::Component* self) { return ve::Transform_get_position(PkOwn(self)).z; }
    bool PkActive(ve::Component* self) { return ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(self)); }

    // The player controller above a collider carrying the player tag (null otherwise).
    PlayerController* PkToucher(ve::Component* other)
    {
        // Collect passes on whatever the trigger reported, so a missing component ends here as "no
        // player" instead of reaching the tag lookup.
        if (!pm::Exists(other))
            return nullptr;
        ve::GameObject* object = ve::Component_get_gameObject(other);
        // The tag is read from the collider's own object, not from its parents. An untagged child
        // collider of the player is refused even though a PlayerController sits above it.
        if (!tracktext::Same(ve::GameObject_get_tag(object), GameNames::kPlayerTag))
            return nullptr;
        PlayerController* player = ve::GameObject_GetComponentInParent<PlayerController>(object);
        // A controller that does not exist becomes a plain null, so that callers need compare with
        // nullptr only.
        return pm::Exists(player) ? player : nullptr;
    }
    // Finds the player through the director, for code that has no collider at hand. Null without a
    // director or a player.
    PlayerController* PkDirectorPlayer()
    {
        GameDirector* director = PkDirector();
        if (director == nullptr || !pm::Exists(director->player))
            return nullptr;
        return ve::CastAs<PlayerController>(director->player);
    }

    // Sets the part's world height to the pick-up's floorHeight and keeps its X and Z. With
    // floorHeight 0, a part at (1, 2.5, 8) moves to (1, 0, 8), so it stays on the floor while the
    // pick-up itself may be higher.
    void PkKeepOnFloor(SpawnedObject* self, ve::Component* part)
    {
        if (!pm::Exists(part))
            return;
        Transform* transform = ve::Component_get_transform(part);
        const Vector3 at = ve::Transform_get_position(transform);
        ve::Transform_set_position(transform, Vector3{at.x, self->floorHeight, at.z});
    }
    // The effect is optional: without a pool, a prefab or a point nothing is spawned and nothing
    // is logged, and the collection goes on.
    void PkSpawnAt(Transform* prefab, Transform* point)
    {
        PrefabPool* pool = PrefabPoolInstance();
        if (pool != nullptr && pm::Exists(prefab) && pm::Exists(point))
            (void)PrefabPool_Spawn(pool, prefab, ve::Transform_get_position(point), ve::Transform_get_rotation(point));
    }
    // The follower effect spawned at the player's body and attached to it.
    void PkAttachFollower(ve::Component* self, Transform* followerPrefab)
    {
        // No prefab means that this pick-up has no follower, which is a normal setup and stays
        // silent. The failures further down are logged, because there a follower was asked for.
        if (!pm::Exists(followerPrefab))
            return;
        PlayerController* player = PkDirectorPlayer();
        Transform* body = pm::Exists(player) ? player->body : nullptr;
        if (!pm::Exists(body))
        {
            LogTool_Log(gp::kNoBodyText, 5, 16);
            return;
        }
        PrefabPool* pool = PrefabPoolInstance();
        // A missing pool and a failed spawn both end as null, so the one check below covers the
        // two cases.
        Transform* spawned = pool != nullptr ? PrefabPool_Spawn(pool, followerPrefab, ve::Transform_get_position(body), ve::Quaternion_get_identity()) : nullptr;
        if (spawned == nullptr)
        {
            LogTool_Log(gp::kNoFollowerSpawnText + tracktext::Name(ve::Component_get_gameObject(self)), 5, 16);
            return;
        }
        // GetComponent looks at the spawned object itself, not at its children, so the prefab
        // needs its Follower on the root.
        Follower* follower = ve::Component_GetComponent<Follower>(spawned);
        if (!pm::Exists(follower))
        {
            LogTool_Log(gp::kNoFollowerText, 5, 16);
            return;
        }
        Follower_Attach(follower, body, spawned);
    }

    // The tutorial through the service record (absent: no tutorial runs).
    bool PkTutorialExists()
    {
        const GameServices& services = GetGameServices();
        return services.findTutorialDirector != nullptr && pm::Exists(services.findTutorialDirector());
    }
    // An absent service reads as "not halted". HealthPickup_OnEnable asks for a tutorial that
    // exists and is not halted, so an existing tutorial without this service counts as running.
    bool PkTutorialHalted()
    {
        const GameServices& services = GetGameServices();
        return services.getTutorialDirectorHalted != nullptr && services.getTutorialDirectorHalted();
    }
    // Here too an absent service gives false, which ChargePickup_OnEnable takes as a tutorial
    // still in progress, provided that a tutorial director exists.
    bool PkTutorialFinished()
    {
        const GameServices& services = GetGameServices();
        return services.getTutorialDirectorFinished != nullptr && services.getTutorialDirectorFinished();
    }

    // Every live component of the class despawned through its despawn operation.
    template <class T>
    void PkDespawnEvery()
    {
        // The array is filled before the loop starts, so despawning inside the loop does not
        // disturb the walk. A null array has length zero and the loop does not run.
        managed::Array* live = ve::Object_FindObjectsOfType(managed::ClassGetSystemType(managed::ClassOf<T>()));
        const size_t count = managed::ArrayGetLengthOrZero(live);
        for (size_t i = 0; i < count; ++i)
            if (auto* pickup = reinterpret_cast<T*>(managed::ArrayGetRef(live, i)); pm::Exists(pickup))
                Actor_CallDespawn(pickup);
    }

    // Both tables are indexed by PickupPowerUpIndex and must keep the order of
    // GameNames::kPowerUpKeys. The shield key, for example, gives index 1 and so shieldTaken here
    // and shieldRemoved below. Moving an entry in one place alone would credit the wrong power-up.
    int32_t GameDirector::* const kPkTaken[6] = {&GameDirector::phaseTaken,        &GameDirector::shieldTaken, &GameDirector::powerShotTaken,
                                                  &GameDirector::effectObjectTaken, &GameDirector::freezeTaken, &GameDirector::armorTaken};
    int32_t GameDirector::* const kPkRemoved[6] = {&GameDirector::phaseRemoved,        &GameDirector::shieldRemoved, &GameDirector::powerShotRemoved,
                                                    &GameDirector::effectObjectRemoved, &GameDirector::freezeRemoved, &GameDirector::armorRemoved};
    // Takes a pointer to a director field, so one function serves all the counters. Without a
    // director the count is dropped silently.
    void PkCount(int32_t GameDirector::*counter, int32_t amount = 1)
    {
        if (GameDirector* director = PkDirector())
            director->*counter += amount;
    }

    // The run's general pick-up pair, which grades a timed run: every pick-up the pool brings into
    // the run is offered, every one the player takes is collected.
    void PkOffered(SpawnedObject* self)
    {
        // An instance that is not marked pooled is being enabled by the pool's preload and never
        // reaches the player. Counting it would spoil the grade: 10 preloaded and 20 spawned
        // instances would stand as 30 offered instead of 20.
        if (self->pooled)
            PkCount(&GameDirector::pickupsOffered);
    }
    // Belongs with PkOffered: the tutorial branches of health and charge call neither, which keeps
    // the two totals comparable.
    void PkCollected() { PkCount(&GameDirector::pickupsCollected); }

    // The card that introduces a species the first time it shows (shared by the power-up and the life).
    void PkFirstSighting(managed::String* speciesKey)
    {
        // The checks run from the cheapest refusal to the actual opening, and each refusal returns
        // before the species is marked as seen. A refused card can therefore come up at a later
        // showing.
        SpeciesEntry* entry = DataStore_GetSpeciesEntry(speciesKey);
        if (entry == nullptr)
        {
            LogTool_Log(gp::kNoSpeciesText + tracktext::Utf8(speciesKey), 4, 18);
            return;
        }
        DataStore* store = DataStore::GetInstance();
        SaveData* save = pm::Exists(store) ? store->save : nullptr;
        TimeScaler* clock = TimeScaler::GetInstance();
        // Without a clock the time is 0, which counts as earlier than any positive saved card
        // time.
        const float now = pm::Exists(clock) ? TimeScaler_GetGameTime(clock) : 0.0f;
        // A saved card time ahead of the clock is from an earlier clock (the clock starts again with
        // every session and level) and counts as long past.
        const bool cardDue = save != nullptr && (now > save->lastDiscoveryTime + gp::kCardInterval || now < save->lastDiscoveryTime);
        // The entry's value is the seen flag, set below once a card has opened. As an example of
        // the timing, take an interval of 10 and a last card at 100: at 105 and at exactly 110 no
        // card is due, at 111 one is, and at 4 one is too, because the clock has started again.
        // Without save data no card is ever due.
        if (entry->value || !cardDue)
        {
            LogTool_Log(gp::kCardSkippedText + tracktext::Utf8(speciesKey), 1, 12);
            return;
        }
        // A card opens over a run that plays: over the pause, the continue offer, the countdown,
        // another card or the run's end the kind stays unseen and raises its card at a later showing.
        if (const char* held = GameFlow::WhatHoldsTheRun())
        {
            LogTool_Log(std::string(gp::kCardPassedOverText) + held + ": " + tracktext::Utf8(speciesKey), 1, 12);
            return;
        }
        // Without the card's screen nothing is shown: the species stays unseen, so that its card
        // comes up once a scene with the screen shows it.
        const GameServices& services = GetGameServices();
        // The stack comes through the service record, so a game without that service simply has no
        // card. If the stack is there but the screen query is not, the screen is taken to exist
        // and the open call below decides.
        ve::MonoBehaviour* stack = services.getUIScreenStack != nullptr ? services.getUIScreenStack() : nullptr;
        managed::String* screen = managed::StringNew(GameNames::kPowerUpCardScreen);
        if (!pm::Exists(stack) || (services.uiScreenStackHasScreen != nullptr && !services.uiScreenStackHasScreen(stack, screen)))
        {
            LogTool_Log(gp::kNoCardScreenText + tracktext::Utf8(speciesKey), 4, 12);
            return;
        }
        // The card's screen shows the last discovery. A request made while another screen's switch
        // runs is dropped: then the species stays unseen and the card's time is not taken, so that
        // the card comes up at the kind's next showing instead of never.
        managed::String* previousKey = save->lastDiscoveryKey;
        // Must be stored before the open call, because the screen takes its subject from this
        // field.
        save->lastDiscoveryKey = speciesKey;
        if (!UIScreenStack_OpenScreen(screen))
        {
            save->lastDiscoveryKey = previousKey;
            LogTool_Log(gp::kCardDuringSwitchText + tracktext::Utf8(speciesKey), 4, 12);
            return;
        }
        // The flag, the time and the save follow a successful open and not the request. The stored
        // time holds back the next species' card for the length of the interval.
        DataStore_SetSpeciesValue(speciesKey, true);
        save->lastDiscoveryTime = now;
        DataStore_Save();
        LogTool_Log(gp::kCardShownText + tracktext::Utf8(speciesKey), 6, 18);
    }
    // speciesKey is a reference to the pick-up's own field. The definition's altKey is written
    // back through it, so a later FirstSighting call works with the resolved key. If the effect
    // has no definition, the key the field already held is used.
    void PkSightingOnEnable(SpawnedObject* self, managed::String* effectKey, managed::String*& speciesKey)
    {
        // The pool's preload enables each instance once before it marks it pooled: nothing shows
        // then, and nothing is said.
        if (!self->pooled)
            return;
        LogTool_Log("Pickup: enabled " + tracktext::Utf8(effectKey), 3, 18);
        if (EffectDefinition* definition = DataStore_FindEffectDefinition(effectKey); definition != nullptr)
            speciesKey = definition->altKey;
        PkFirstSighting(speciesKey);
    }

    // The trigger messages (the collider as the engine gives it).
    void PkHealthTrigger(HealthPickup* self, ve::Collider* other) { HealthPickup_Collect(self, other); }
    void PkEffectTrigger(EffectPickup* self, ve::Collider* other) { EffectPickup_Collect(self, other); }
    void PkAmmoTrigger(AmmoPickup* self, ve::Collider* other) { AmmoPickup_Collect(self, other); }
    void PkLifeTrigger(ExtraLifePickup* self, ve::Collider* other) { ExtraLifePickup_Collect(self, other); }
    void PkChargeTrigger(ChargePickup* self, ve::Collider* other) { ChargePickup_Collect(self, other); }
    // The OnHit wrappers differ only in the type of self, which gives each class a function of its
    // own to bind. The behaviour is shared in Pickup_OnHit.
    bool PkHealthHit(HealthPickup* self, managed::Object* hitter, bool force) { return Pickup_OnHit(self, hitter, force); }
    bool PkEffectHit(EffectPickup* self, managed::Object* hitter, bool force) { return Pickup_OnHit(self, hitter, force); }
    bool PkAmmoHit(AmmoPickup* self, managed::Object* hitter, bool force) { return Pickup_OnHit(self, hitter, force); }
    bool PkLifeHit(ExtraLifePickup* self, managed::Object* hitter, bool force) { return Pickup_OnHit(self, hitter, force); }
    bool PkChargeHit(ChargePickup* self, managed::Object* hitter, bool force) { return Pickup_OnHit(self, hitter, force); }

    // The defaults are written after the base constructor, so it cannot overwrite them. Collect
    // hands the two values to PlayerController_GainHealth as the low and high bounds of the heal.
    void PkHealthCtor(HealthPickup* self)
    {
        Actor_ctor(self);
        self->healFractionHigh = 1.0f;
        self->healFractionLow = 0.3f;
    }
    void PkEffectCtor(EffectPickup* self)
    {
        Actor_ctor(self);
        // Index 1 is the shield key, a starting value for an instance that is given no other. The
        // species key starts equal to it and is replaced on enable when the effect's definition is
        // found.
        self->effectKey = managed::StringNew(GameNames::kPowerUpKeys[1]);
        self->speciesKey = self->effectKey;
    }
    // A life uses its effect key to find its species card; collecting it does not start an effect.
    void PkLifeCtor(ExtraLifePickup* self)
    {
        Actor_ctor(self);
        self->effectKey = managed::StringNew(GameNames::kPowerUpKeys[1]);
        self->speciesKey = self->effectKey;
    }
    // The bounds go to PlayerController_AddRandomCharge, the minimum first.
    void PkChargeCtor(ChargePickup* self)
    {
        Actor_ctor(self);
        self->chargeMax = 1.0f;
        self->chargeMin = 0.3f;
    }
}

// Turns a power-up key into its position in the key table, or -1 for null and for an unknown key.
// Callers must test for a negative result before they index the counter tables, which have the
// same six entries.
int32_t PickupPowerUpIndex(managed::String* key)
{
    if (key == nullptr)
        return -1;
    for (int32_t i = 0; i < 6; ++i)
        if (tracktext::Same(key, GameNames::kPowerUpKeys[i]))
            return i;
    return -1;
}

// Lets a hit through to the actor only when the player fired it. Hits without a shot, without a
// shooter or from anything else return false and leave the pick-up untouched.
bool Pickup_OnHit(Actor* self, managed::Object* hitter, bool force)
{
    (void)force;
    if (hitter == nullptr)
        return false;
    ShotInfo* shot = IDamageSource_GetShot(hitter);
    if (shot == nullptr || !pm::Exists(shot->shooter))
        return false;
    // The search goes up through the parents, so a shooter that is a weapon below the player's
    // object still counts as the player.
    if (!pm::Exists(ve::Component_GetComponentInParent<PlayerController>(shot->shooter)))
        return false;
    // The caller's force flag is deliberately not passed on: the actor gets false in every case.
    return Actor_OnHit(self, hitter, false);
}

// ---- HealthPickup ----
void HealthPickup_OnEnable(HealthPickup* self)
{
    Actor_OnEnable(self);
    self->taken = false;
    // Worked out afresh on each enable, so an instance reused after the tutorial has halted goes
    // back to the normal path.
    self->tutorialMode = PkTutorialExists() && !PkTutorialHalted();
    if (!self->tutorialMode)
        PkOffered(self);
    // Puts the shadow on the floor at once instead of leaving it to the first Update.
    PkKeepOnFloor(self, self->shadow);
}

void HealthPickup_Update(HealthPickup* self)
{
    PkKeepOnFloor(self, self->shadow);
    SpawnedObject_Update(self);
    // The base update just above may already have deactivated the object. Without the active test
    // it could be despawned a second time and counted twice in healthRemoved.
    if (PkActive(self) && PkZ(self) < gp::kPickupBehindZ)
        Actor_CallDespawn(self);
}

bool HealthPickup_OnHit(HealthPickup* self, managed::Object* hitter, bool force) { return Pickup_OnHit(self, hitter, force); }

// Runs for collected and for missed pick-ups alike, so the removed count includes the taken ones.
// With 12 removed and 9 taken in a normal run, 3 went uncollected.
void HealthPickup_Despawn(HealthPickup* self)
{
    Actor_Despawn(self);
    PkCount(&GameDirector::healthRemoved);
}

namespace
{
    void PkHealthEffects(HealthPickup* self)
    {
        PkSpawnAt(self->pickupEffectPrefab, self->effectPoint);
        PkAttachFollower(self, self->followerPrefab);
    }
}

void HealthPickup_Collect(HealthPickup* self, ve::Component* other)
{
    // The tag test is made here and not through PkToucher, because the tutorial path goes on even
    // when no PlayerController is found above the collider.
    if (self->taken || !pm::Exists(other) || !tracktext::Same(ve::Component_get_tag(other), GameNames::kPlayerTag))
        return;
    PlayerController* player = ve::GameObject_GetComponentInParent<PlayerController>(ve::Component_get_gameObject(other));
    if (!self->tutorialMode)
    {
        if (!pm::Exists(player))
            return;
        // Normal path: the counters and the heal need a living player, which was checked just
        // before.
        PkCount(&GameDirector::healthTaken);
        PkCollected();
        PlayerController_GainHealth(player, self->healFractionLow, self->healFractionHigh);
        self->taken = true;
        LogTool_Log(gp::kHealthTakenText, 3, 18);
        // The effects come before the despawn because they read the position of effectPoint, which
        // belongs to an instance about to go back to the pool.
        PkHealthEffects(self);
        Actor_CallDespawn(self);
        return;
    }
    // Tutorial path: the player is healed as usual, but neither healthTaken nor the graded pair
    // changes.
    if (pm::Exists(player))
    {
        PlayerController_GainHealth(player, self->healFractionLow, self->healFractionHigh);
        self->taken = true;
        PkHealthEffects(self);
    }
    if (PkTutorialExists())
    {
        // The tutorial director is told first, then every live health pick-up goes. This one is
        // among them, so it needs no despawn call of its own.
        if (GetGameServices().tutorialDirectorNoteHealthPickup != nullptr)
            GetGameServices().tutorialDirectorNoteHealthPickup();
        PkDespawnEvery<HealthPickup>();
    }
}

// ---- EffectPickup ----
void EffectPickup_OnEnable(EffectPickup* self)
{
    Actor_OnEnable(self);
    self->taken = false;
    PkOffered(self);
    // Comes last because it may open the card's screen; the flag and the offered count are settled
    // by then.
    PkSightingOnEnable(self, self->effectKey, self->speciesKey);
}

// Repeats the card check with the key resolved on enable. Unlike the enable path it does not test
// whether the instance is pooled.
void EffectPickup_FirstSighting(EffectPickup* self) { PkFirstSighting(self->speciesKey); }

void EffectPickup_Update(EffectPickup* self)
{
    SpawnedObject_Update(self);
    if (PkActive(self) && PkZ(self) < gp::kPickupBehindZ)
        Actor_CallDespawn(self);
}

void EffectPickup_Despawn(EffectPickup* self)
{
    Actor_Despawn(self);
    // An empty key has no counter, so the table lookup is skipped. A key that is set but unknown
    // gives -1 and is not counted either.
    if (tracktext::Empty(self->effectKey))
        return;
    if (const int32_t index = PickupPowerUpIndex(self->effectKey); index >= 0)
        PkCount(kPkRemoved[index]);
}

void EffectPickup_Collect(EffectPickup* self, ve::Component* other)
{
    if (self->taken)
        return;
    PlayerController* player = PkToucher(other);
    if (player == nullptr)
        return;
    // An unknown key misses its own counter only; the general collected count and the request to
    // the player follow in any case.
    if (const int32_t index = PickupPowerUpIndex(self->effectKey); index >= 0)
        PkCount(kPkTaken[index]);
    PkCollected();
    // The pick-up does not start the effect itself. It hands the key to the player controller,
    // which takes the request from there.
    PlayerController_RequestEffect(player, self->effectKey);
    self->taken = true;
    LogTool_Log(gp::kEffectTakenText + tracktext::Utf8(self->effectKey), 3, 18);
    PkSpawnAt(self->pickupEffectPrefab, self->effectPoint);
    Actor_CallDespawn(self);
}

// ---- AmmoPickup ----
void AmmoPickup_ctor(AmmoPickup* self)
{
    // The defaults are stored before the base constructor runs, the order in which C# executes
    // field initialisers.
    self->ammoFractionHigh = 1.0f;
    self->ammoFractionLow = 0.3f;
    Actor_ctor(self);
}

void AmmoPickup_OnEnable(AmmoPickup* self)
{
    Actor_OnEnable(self);
    self->taken = false;
    PkOffered(self);
}

void AmmoPickup_Update(AmmoPickup* self)
{
    SpawnedObject_Update(self);
    // Follows the base update, so that any movement made there cannot leave the shadow off the
    // floor for a frame.
    PkKeepOnFloor(self, self->shadow);
    if (PkActive(self) && PkZ(self) < gp::kPickupBehindZ)
        Actor_CallDespawn(self);
}

void AmmoPickup_Despawn(AmmoPickup* self)
{
    Actor_Despawn(self);
    PkCount(&GameDirector::ammoRemoved);
}

void AmmoPickup_Collect(AmmoPickup* self, ve::Component* other)
{
    if (self->taken)
        return;
    PlayerController* player = PkToucher(other);
    if (player == nullptr)
        return;
    PkCount(&GameDirector::ammoTaken);
    PkCollected();
    // The two fractions are passed low bound first; the result tells whether the player accepted
    // the ammo.
    const bool given = PlayerController_AddAmmoScaled(player, self->ammoFractionLow, self->ammoFractionHigh);
    self->taken = true;
    if (!given)
    {
        LogTool_Log(gp::kAmmoRefusedText, 4, 12);
        return;
    }
    LogTool_Log(gp::kAmmoTakenText, 3, 18);
    // Does the same as PkSpawnAt, but written out because the log needs the spawn's result, which
    // that helper discards.
    if (pm::Exists(self->pickupEffectPrefab) && pm::Exists(self->effectPoint))
    {
        PrefabPool* pool = PrefabPoolInstance();
        Transform* effect = pool != nullptr ? PrefabPool_Spawn(pool, self->pickupEffectPrefab, ve::Transform_get_position(self->effectPoint),
                                                               ve::Transform_get_rotation(self->effectPoint))
                                            : nullptr;
        if (effect == nullptr)
            LogTool_Log("AmmoPickup: no effect spawned", 5, 12);
        else
            LogTool_LogPlain("AmmoPickup: effect spawned");
    }
    PkAttachFollower(self, self->followerPrefab);
    Actor_CallDespawn(self);
}

// ---- ExtraLifePickup ----
void ExtraLifePickup_OnEnable(ExtraLifePickup* self)
{
    Actor_OnEnable(self);
    self->taken = false;
    PkOffered(self);
    PkSightingOnEnable(self, self->effectKey, self->speciesKey);
}

void ExtraLifePickup_FirstSighting(ExtraLifePickup* self) { PkFirstSighting(self->speciesKey); }

void ExtraLifePickup_Update(ExtraLifePickup* self)
{
    SpawnedObject_Update(self);
    PkKeepOnFloor(self, self->shadow);
    if (PkActive(self) && PkZ(self) < gp::kPickupBehindZ)
        Actor_CallDespawn(self);
}

void ExtraLifePickup_Despawn(ExtraLifePickup* self)
{
    Actor_Despawn(self);
    PkCount(&GameDirector::livesRemoved);
}

void ExtraLifePickup_Collect(ExtraLifePickup* self, ve::Component* other)
{
    if (self->taken)
        return;
    // The controller is needed only as proof that the player touched the pick-up. The life itself
    // goes to the director and not to the player object.
    if (PkToucher(other) == nullptr)
        return;
    PkCount(&GameDirector::livesCollected);
    PkCollected();
    // This is the actual reward, while livesCollected above is a statistic: with livesLeft at 2,
    // the pick-up makes it 3.
    PkCount(&GameDirector::livesLeft);
    self->taken = true;
    LogTool_Log(gp::kLifeTakenText, 3, 18);
    PkSpawnAt(self->pickupEffectPrefab, self->effectPoint);
    Actor_CallDespawn(self);
}

// ---- ChargePickup ----
void ChargePickup_OnEnable(ChargePickup* self)
{
    Actor_OnEnable(self);
    self->collected = false;
    // Asks whether the tutorial has finished, where health asks whether it is halted. While a
    // tutorial is halted but not finished, a health pick-up behaves normally and a charge pick-up
    // still takes the tutorial path.
    if (PkTutorialExists() && !PkTutorialFinished())
        self->tutorialMode = true;
    if (!self->tutorialMode)
        PkOffered(self);
}

void ChargePickup_Update(ChargePickup* self)
{
    SpawnedObject_Update(self);
    // The visual is the part held at floor height here, as the shadow is for the other kinds.
    PkKeepOnFloor(self, self->visual);
    if (PkActive(self) && PkZ(self) < gp::kPickupBehindZ)
        Actor_CallDespawn(self);
}

void ChargePickup_Despawn(ChargePickup* self)
{
    Actor_Despawn(self);
    PkCount(&GameDirector::chargePickupsOffered);
}

namespace
{
    void PkChargeEffects(ChargePickup* self)
    {
        PkSpawnAt(self->collectEffectPrefab, self->collectEffectAnchor);
        PkAttachFollower(self, self->followerPrefab);
    }
}

void ChargePickup_Collect(ChargePickup* self, ve::Component* other)
{
    if (self->collected || !pm::Exists(other))
        return;
    ve::GameObject* object = ve::Component_get_gameObject(other);
    // Enemy colliders are turned away before either path. Other tags go on, and in the normal path
    // the controller lookup decides.
    if (tracktext::Same(ve::GameObject_get_tag(object), GameNames::kEnemyTag))
        return;
    PlayerController* player = ve::GameObject_GetComponentInParent<PlayerController>(object);
    if (self->tutorialMode)
    {
        if (pm::Exists(player))
        {
            PlayerController_AddRandomCharge(player, self->chargeMin, self->chargeMax);
            self->collected = true;
            PkChargeEffects(self);
        }
        if (GetGameServices().tutorialDirectorNoteChargePickup != nullptr)
            GetGameServices().tutorialDirectorNoteChargePickup();
        // The sweep takes this instance too, so the branch returns without despawning it
        // separately.
        PkDespawnEvery<ChargePickup>();
        return;
    }
    // A player with full charge leaves the pick-up as it is: at 100 of 100 nothing is counted and
    // collected stays false, so a later contact can still pay. The test for stats also covers the
    // log line below, which reads the charge through it.
    if (!pm::Exists(player) || player->stats == nullptr || player->stats->charge >= player->stats->maxCharge)
        return;
    PkCount(&GameDirector::chargePickupsCollected);
    PkCollected();
    PlayerController_AddRandomCharge(player, self->chargeMin, self->chargeMax);
    self->collected = true;
    // Logged after the reward, so the number is the player's new charge and not the amount gained.
    LogTool_Log(gp::kChargeTakenText + std::to_string(player->stats->charge), 3, 18);
    PkChargeEffects(self);
    Actor_CallDespawn(self);
}

// The strings are the names the managed side knows. The engine finds messages such as Update and
// OnTriggerEnter by them, so a C++ function may be renamed freely but its string may not.
void DeclarePickupClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    // Marks state that belongs to one appearance in the run, such as the taken flag. It is kept
    // out of serialization, so a scene or prefab cannot bring in an instance that is already
    // taken.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* component = ClassOf<ve::Component>();

    auto health = DeclareClass<HealthPickup>(image, "", "HealthPickup", ClassOf<Actor>());
    health.Field("healFractionHigh", &HealthPickup::healFractionHigh);
    health.Field("healFractionLow", &HealthPickup::healFractionLow);
    health.Field("taken", &HealthPickup::taken, kState);
    health.Field("tutorialMode", &HealthPickup::tutorialMode, kState);
    // FieldOf states the managed type explicitly; the shadow is declared as a plain Component.
    health.FieldOf("shadow", &HealthPickup::shadow, TypeRef{component});
    health.Field("pickupEffectPrefab", &HealthPickup::pickupEffectPrefab);
    health.Field("effectPoint", &HealthPickup::effectPoint);
    health.Field("followerPrefab", &HealthPickup::followerPrefab);
    health.InstanceMethod<&PkHealthCtor>(".ctor");
    health.InstanceMethod<&HealthPickup_OnEnable>("OnEnable", kVirtual);
    health.InstanceMethod<&HealthPickup_Update>("Update", kVirtual);
    // The C++ parameter is a bare managed object, so the interface type of the hitter has to be
    // given here for the managed signature.
    health.InstanceMethod<&PkHealthHit>("OnHit", kVirtual).Param(0, IDamageSourceClass(), "hitter");
    health.InstanceMethod<&HealthPickup_Despawn>("Despawn", kVirtual);
    health.InstanceMethod<&PkHealthTrigger>("OnTriggerEnter", kMethodPrivate);

    auto effect = DeclareClass<EffectPickup>(image, "", "EffectPickup", ClassOf<Actor>());
    effect.Field("taken", &EffectPickup::taken, kState);
    effect.Field("effectKey", &EffectPickup::effectKey);
    effect.Field("speciesKey", &EffectPickup::speciesKey);
    effect.Field("pickupEffectPrefab", &EffectPickup::pickupEffectPrefab);
    effect.Field("effectPoint", &EffectPickup::effectPoint);
    effect.InstanceMethod<&PkEffectCtor>(".ctor");
    effect.InstanceMethod<&EffectPickup_OnEnable>("OnEnable", kVirtual);
    effect.InstanceMethod<&EffectPickup_Update>("Update", kVirtual);
    effect.InstanceMethod<&PkEffectHit>("OnHit", kVirtual).Param(0, IDamageSourceClass(), "hitter");
    effect.InstanceMethod<&EffectPickup_Despawn>("Despawn", kVirtual);
    effect.InstanceMethod<&PkEffectTrigger>("OnTriggerEnter", kMethodPrivate);
    effect.InstanceMethod<&EffectPickup_FirstSighting>("FirstSighting", kMethodPrivate);

    auto ammo = DeclareClass<AmmoPickup>(image, "", "AmmoPickup", ClassOf<Actor>());
    ammo.Field("ammoFractionHigh", &AmmoPickup::ammoFractionHigh);
    ammo.Field("ammoFractionLow", &AmmoPickup::ammoFractionLow);
    ammo.Field("taken", &AmmoPickup::taken, kState);
    ammo.FieldOf("shadow", &AmmoPickup::shadow, TypeRef{component});
    ammo.Field("pickupEffectPrefab", &AmmoPickup::pickupEffectPrefab);
    ammo.Field("effectPoint", &AmmoPickup::effectPoint);
    ammo.Field("followerPrefab", &AmmoPickup::followerPrefab);
    // Binds the named constructor directly; the other four classes bind constructors local to this
    // source.
    ammo.InstanceMethod<&AmmoPickup_ctor>(".ctor");
    ammo.InstanceMethod<&AmmoPickup_OnEnable>("OnEnable", kVirtual);
    ammo.InstanceMethod<&AmmoPickup_Update>("Update", kVirtual);
    ammo.InstanceMethod<&PkAmmoHit>("OnHit", kVirtual).Param(0, IDamageSourceClass(), "hitter");
    ammo.InstanceMethod<&AmmoPickup_Despawn>("Despawn", kVirtual);
    ammo.InstanceMethod<&PkAmmoTrigger>("OnTriggerEnter", kMethodPrivate);

    auto life = DeclareClass<ExtraLifePickup>(image, "", "ExtraLifePickup", ClassOf<Actor>());
    life.Field("taken", &ExtraLifePickup::taken, kState);
    life.FieldOf("shadow", &ExtraLifePickup::shadow, TypeRef{component});
    life.Field("effectKey", &ExtraLifePickup::effectKey);
    life.Field("speciesKey", &ExtraLifePickup::speciesKey);
    life.Field("pickupEffectPrefab", &ExtraLifePickup::pickupEffectPrefab);
    life.Field("effectPoint", &ExtraLifePickup::effectPoint);
    life.InstanceMethod<&PkLifeCtor>(".ctor");
    life.InstanceMethod<&ExtraLifePickup_OnEnable>("OnEnable", kVirtual);
    life.InstanceMethod<&ExtraLifePickup_Update>("Update", kVirtual);
    life.InstanceMethod<&PkLifeHit>("OnHit", kVirtual).Param(0, IDamageSourceClass(), "hitter");
    life.InstanceMethod<&ExtraLifePickup_Despawn>("Despawn", kVirtual);
    life.InstanceMethod<&PkLifeTrigger>("OnTriggerEnter", kMethodPrivate);
    // Registered under its own name beside the engine messages, so managed code can reach the card
    // check without a new enable.
    life.InstanceMethod<&ExtraLifePickup_FirstSighting>("FirstSighting", kMethodPrivate);

    auto charge = DeclareClass<ChargePickup>(image, "", "ChargePickup", ClassOf<Actor>());
    charge.Field("chargeMax", &ChargePickup::chargeMax);
    charge.Field("chargeMin", &ChargePickup::chargeMin);
    // Plays the part that taken has in the other classes, under its own managed name.
    charge.Field("collected", &ChargePickup::collected, kState);
    charge.Field("tutorialMode", &ChargePickup::tutorialMode, kState);
    charge.FieldOf("visual", &ChargePickup::visual, TypeRef{component});
    charge.Field("collectEffectPrefab", &ChargePickup::collectEffectPrefab);
    charge.Field("collectEffectAnchor", &ChargePickup::collectEffectAnchor);
    charge.Field("followerPrefab", &ChargePickup::followerPrefab);
    charge.InstanceMethod<&PkChargeCtor>(".ctor");
    charge.InstanceMethod<&ChargePickup_OnEnable>("OnEnable", kVirtual);
    charge.InstanceMethod<&ChargePickup_Update>("Update", kVirtual);
    charge.InstanceMethod<&PkChargeHit>("OnHit", kVirtual).Param(0, IDamageSourceClass(), "hitter");
    charge.InstanceMethod<&ChargePickup_Despawn>("Despawn", kVirtual);
    charge.InstanceMethod<&PkChargeTrigger>("OnTriggerEnter", kMethodPrivate);
}
