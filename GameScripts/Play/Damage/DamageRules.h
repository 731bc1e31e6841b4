#pragma once
// The rules every damage dealer shares ("Assembly-CSharp.dll", global namespace): arming with a shot
// record (the countdown, the shooter actor's tag, the player's fired count), who a collider stands
// for, the three hit counters, the area blast with its multi-kill bonus, the impact sound and effect,
// the return to the pool, the particle time-scale watch of the burst shot and the rolling bomb, the
// nearest-hit queries over ray hits, and LandingSurface, the mark of colliders a bomb may land on.
//
// Sides are tags: a dealer takes the tag of its shooter's actor and never damages an actor of the same
// tag; shots and hits count in the statistics only under the player tag.
#include <cstdint>
#include <string>

#include "GameScripts/Play/Actors/Actor.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace VeltoEngine
{
    class Collider;
    class ParticleSystem;
}

namespace GameDamage
{
    // The tag a dealer starts with until a shooter's actor gives it one.
    inline constexpr const char* kDefaultOwnerTag = "Untagged";
    // The multi-kill analytics event and its parameter (the value is the bonus).
    inline constexpr const char* kMultiKillEvent = "multi_kill";
    inline constexpr const char* kMultiKillParameter = "bonus";
    // The largest multi-kill bonus.
    inline constexpr int32_t kMaxBonus = 5;
    // Seconds between two looks of the particle time-scale watch.
    inline constexpr float kParticleWatchSeconds = 0.1f;
    // The warning of a missing number pop-up (colour 4, size 12).
    inline constexpr const char* kNoPopupText = "Damage: no number pop-up for a multi-kill";
    // The blast summary (colour 3, size 18): kills, then hits.
    inline constexpr const char* kBlastSummaryText = "Blast: kills ";
    inline constexpr const char* kBlastHitsText = ", hits ";
}

// Small shared steps of the dealers: vector arithmetic, the game clock, names as text.
namespace GameDamage
{
    inline VeltoEngine::Vector3 Add(VeltoEngine::Vector3 a, VeltoEngine::Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    inline VeltoEngine::Vector3 Sub(VeltoEngine::Vector3 a, VeltoEngine::Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    inline VeltoEngine::Vector3 Scale(VeltoEngine::Vector3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
    inline float SqrLength(VeltoEngine::Vector3 a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
    inline bool IsZero(VeltoEngine::Vector3 a) { return a.x == 0.0f && a.y == 0.0f && a.z == 0.0f; }
    // The time scaler's scaled frame delta, its scale and its game time (0, 1 and 0 without one).
    float Delta();
    float TimeScale();
    float GameTime();
    // The director's world speed (0 without a director).
    float WorldSpeed();
    std::string Utf8(managed::String* text);
    // The name of the component's game object.
    std::string NameOf(VeltoEngine::Component* component);
}

// The per-run hit counter a dealer adds to: bolts; burst shots; grenades and rolling bombs.
enum class DamageHitCounter
{
    Bolt,
    Burst,
    Thrown,
};

// The actor a collider (or any component) stands for: its own Actor, else one among its parents.
Actor* DamageActorOf(VeltoEngine::Component* component);
// An Actor among the parents of the component's object (its own object included).
Actor* DamageActorInParents(VeltoEngine::Component* component);
// Whether the actor's game object carries the tag.
bool DamageHasTag(VeltoEngine::Component* component, managed::String* tag);
// Whether the tag is the player's.
bool DamageIsPlayerTag(managed::String* tag);

// Arming: keeps the record, returns its lifetime as the new countdown, takes the shooter actor's tag
// into ownerTag (kept as it was when the shooter has no actor) and counts a fired bullet under the
// player tag. countWithoutActor false skips the count when no shooter actor was found (the bolt).
struct DamageArming
{
    float fuse = 0.0f;
    bool shooterActorFound = false;
};
DamageArming DamageArm(managed::String*& ownerTag, ShotInfo* shot, bool countWithoutActor);
// The explosives' shared steps (grenade, burst shot, rolling bomb): arming keeps the record and
// restarts the fuse from its lifetime; disabling puts the record's base damage back (a multi-kill
// bonus raised it) and the ready state.
template <class Explosive>
void DamageArmExplosive(Explosive* self, ShotInfo* shot)
{
    self->shot = shot;
    self->fuse = DamageArm(self->ownerTag, shot, true).fuse;
}
template <class Explosive>
void DamageResetExplosive(Explosive* self)
{
    if (self->shot != nullptr)
        self->shot->damage = float(self->baseDamage);
    self->state = 0;
}
// Counts one hit under the player tag: the data store's hit and the director's counter.
void DamageCountHit(managed::String* ownerTag, DamageHitCounter counter);

// The area blast with the multi-kill bonus of the grenade and the burst shot.
struct DamageBlastOptions
{
    VeltoEngine::Component* projectile = nullptr;  // the dealer; its position is the centre
    managed::Object* hitter = nullptr;             // the IDamageSource the actors are hit by
    ShotInfo* shot = nullptr;
    managed::String* ownerTag = nullptr;
    int32_t mask = 0;
    DamageHitCounter counter = DamageHitCounter::Thrown;
    bool moveToActors = false;   // the grenade moves to each actor before hitting it
    bool burstOrder = false;     // the burst shot: summary before the bonus, all skipped under 2 kills
};
struct DamageBlastResult
{
    int32_t kills = 0;
    int32_t hits = 0;
};
DamageBlastResult DamageAreaBlast(const DamageBlastOptions& options);

// The impact sound (played at the position) and effect (spawned at the position and rotation).
void DamageImpactEffects(VeltoEngine::Component* projectile, managed::Array* impactSounds, managed::Array* impactEffects);
// Back to the pool (PrefabPool::Despawn with the dealer's pool prefab).
void DamageReturnToPool(VeltoEngine::Component* projectile, VeltoEngine::Transform* poolPrefab);

// One look of the particle time-scale watch: applies a changed time scale to the live systems
// (play when paused at a scale above 0, pause at 0, the simulation speed to the scale).
void DamageApplyTimeScale(managed::Array* systems, float& appliedTimeScale);
// The watch (an IEnumerator run on the dealer): ends when the dealer is inactive or not pooled.
managed::Object* DamageWatchTimeScale(VeltoEngine::MonoBehaviour* dealer, const bool* pooled, managed::Array* const* systems,
                                      float* appliedTimeScale);

// Nearest-hit queries over a RaycastHit[], walked from the last hit to the first.
// The grenade's and the bomb's: the hit whose own object carries an Actor of another tag nearest to
// the dealer; moves the dealer to its point and returns the actor, else null.
Actor* DamageNearestActor(VeltoEngine::Component* dealer, managed::Array* hits, managed::String* ownerTag);
// The bolt's: parent actors count too, the shooter is skipped, nothing moves.
Actor* DamageNearestActorInPlace(VeltoEngine::Component* dealer, managed::Array* hits, managed::String* ownerTag, VeltoEngine::Transform* shooter);
// The bolt's hit point: the first hit in array order that is not an own-tag actor; a point other
// than zero moves the dealer there and answers true.
bool DamageMoveToHitPoint(VeltoEngine::Component* dealer, managed::Array* hits, managed::String* ownerTag);

// ---- LandingSurface ----
class LandingSurface : public VeltoEngine::MonoBehaviour
{
};
managed::Class* LandingSurfaceClass();

void DeclareDamageRulesClasses(managed::Image* image);
