#pragma once
// The pick-ups that ride the scrolling track as pooled actors ("Assembly-CSharp.dll", global
// namespace). Each is collected once per spawn by a collider with the player tag that has a player
// controller above it, takes damage only from shots whose shooter is under the player controller,
// and returns to the pool once it is below z -400; every removal (collected, shot down or left
// behind) counts in the director's removed counter of its kind, a collection in its taken counter.
//
// HealthPickup heals by the player's speed (GainHealth); in the tutorial one taken clears them all.
// EffectPickup asks the player for its power-up (RequestEffect; a refused request still counts and
// removes it). AmmoPickup gives ammunition by the player's speed; a refused one stays, taken, until
// its next spawn. ExtraLifePickup raises the director's extra lives. The power-up and the extra life
// open the power-up card the first time their species shows (at most once in 10 game seconds).
// ChargePickup gives a random charge unless the charge is full; in the tutorial any contact but an
// enemy's reports it and clears every charge pick-up.
#include <cstdint>

#include "GameScripts/Play/Actors/Actor.h"

namespace GamePickups
{
    inline constexpr float kPickupBehindZ = -400.0f;
    inline constexpr float kCardInterval = 10.0f;
    inline constexpr const char* kNoBodyText = "Pickup: the player has no body for the follower";
    inline constexpr const char* kNoFollowerSpawnText = "Pickup: no follower spawned for ";
    inline constexpr const char* kNoFollowerText = "Pickup: the spawned effect has no follower";
    inline constexpr const char* kHealthTakenText = "HealthPickup: taken";
    inline constexpr const char* kEffectTakenText = "EffectPickup: taken ";
    inline constexpr const char* kAmmoTakenText = "AmmoPickup: taken";
    inline constexpr const char* kAmmoRefusedText = "AmmoPickup: refused";
    inline constexpr const char* kLifeTakenText = "ExtraLifePickup: taken";
    inline constexpr const char* kChargeTakenText = "ChargePickup: taken, charge ";
    inline constexpr const char* kCardShownText = "Pickup: card shown for ";
    inline constexpr const char* kCardSkippedText = "Pickup: no card for ";
    inline constexpr const char* kNoSpeciesText = "Pickup: no species record for ";
    inline constexpr const char* kNoCardScreenText = "Pickup: no card screen for ";
    inline constexpr const char* kCardDuringSwitchText = "Pickup: card held back by a screen switch for ";
    // A first showing while the run is not in play; what holds it, then the kind, follow.
    inline constexpr const char* kCardPassedOverText = "Pickup: card passed over, the run is held by ";
}

class HealthPickup : public Actor
{
public:
    float healFractionHigh;
    float healFractionLow;
    bool taken;
    bool tutorialMode;
    VeltoEngine::Component* shadow;
    VeltoEngine::Transform* pickupEffectPrefab;
    VeltoEngine::Transform* effectPoint;
    VeltoEngine::Transform* followerPrefab;
};

class EffectPickup : public Actor
{
public:
    bool taken;
    managed::String* effectKey;
    managed::String* speciesKey;
    VeltoEngine::Transform* pickupEffectPrefab;
    VeltoEngine::Transform* effectPoint;
};

class AmmoPickup : public Actor
{
public:
    float ammoFractionHigh;
    float ammoFractionLow;
    bool taken;
    VeltoEngine::Component* shadow;
    VeltoEngine::Transform* pickupEffectPrefab;
    VeltoEngine::Transform* effectPoint;
    VeltoEngine::Transform* followerPrefab;
};

class ExtraLifePickup : public Actor
{
public:
    bool taken;
    VeltoEngine::Component* shadow;
    managed::String* effectKey;
    managed::String* speciesKey;
    VeltoEngine::Transform* pickupEffectPrefab;
    VeltoEngine::Transform* effectPoint;
};

class ChargePickup : public Actor
{
public:
    float chargeMax;
    float chargeMin;
    bool collected;
    bool tutorialMode;
    VeltoEngine::Component* visual;
    VeltoEngine::Transform* collectEffectPrefab;
    VeltoEngine::Transform* collectEffectAnchor;
    VeltoEngine::Transform* followerPrefab;
};

// The collections (what the trigger message runs with the other collider).
void HealthPickup_Collect(HealthPickup* self, VeltoEngine::Component* other);
void EffectPickup_Collect(EffectPickup* self, VeltoEngine::Component* other);
void AmmoPickup_Collect(AmmoPickup* self, VeltoEngine::Component* other);
void ExtraLifePickup_Collect(ExtraLifePickup* self, VeltoEngine::Component* other);
void ChargePickup_Collect(ChargePickup* self, VeltoEngine::Component* other);
// The engine messages and the overrides.
void HealthPickup_OnEnable(HealthPickup* self);
void HealthPickup_Update(HealthPickup* self);
bool HealthPickup_OnHit(HealthPickup* self, managed::Object* hitter, bool force);
void HealthPickup_Despawn(HealthPickup* self);
void EffectPickup_OnEnable(EffectPickup* self);
void EffectPickup_Update(EffectPickup* self);
void EffectPickup_Despawn(EffectPickup* self);
void EffectPickup_FirstSighting(EffectPickup* self);
void AmmoPickup_ctor(AmmoPickup* self);
void AmmoPickup_OnEnable(AmmoPickup* self);
void AmmoPickup_Update(AmmoPickup* self);
void AmmoPickup_Despawn(AmmoPickup* self);
void ExtraLifePickup_OnEnable(ExtraLifePickup* self);
void ExtraLifePickup_Update(ExtraLifePickup* self);
void ExtraLifePickup_Despawn(ExtraLifePickup* self);
void ExtraLifePickup_FirstSighting(ExtraLifePickup* self);
void ChargePickup_OnEnable(ChargePickup* self);
void ChargePickup_Update(ChargePickup* self);
void ChargePickup_Despawn(ChargePickup* self);
// The hit of every pick-up: only shots whose shooter is under the player controller damage it.
bool Pickup_OnHit(Actor* self, managed::Object* hitter, bool force);
// The power-up counters' index of a key (phase, shield, power shot, effect object, freeze, armor;
// -1 for none).
int32_t PickupPowerUpIndex(managed::String* key);

void DeclarePickupClasses(managed::Image* image);
