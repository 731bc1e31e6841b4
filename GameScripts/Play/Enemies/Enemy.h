#pragma once
// The ordinary enemy of a run ("Assembly-CSharp.dll", global namespace): an Actor that a track
// segment (or the tutorial) spawns from the pool and starts with Begin. Begin takes its numbers
// from its enemy definition, scales them with the run's difficulty and tunes its guns; the world
// then scrolls it toward the player until it activates its main behaviour and, closer, engages
// (slot behaviours, the seen count, perhaps the enemy card). Each fixed step it steps its
// behaviours, stops the slot ones when the player is within its stop distance, switches its
// colliders on only near the player and removes itself once it is 250 behind.
//
// Hits subtract whole damage from stats.health (a dying enemy ignores hits: otherwise every
// further hit would pay the kill again); every surviving hit scores hitPoints, the kill pays
// killPoints, a chance of coins and the stunt bonuses of a flip or jump kill, counts the kill and
// plays one of three deaths: a tumbling fall, a drifting fall or an animator trigger.
//
// The enemy definition's members are read as: hitPoints enemyValue1, killPoints enemyValue2,
// stopDistance enemyValue3, the hard and easy engage distances enemyValue4 and enemyValue5, the
// activation distance enemyValue6, the slot damages valueListA and rates valueListB, coinsMin and
// coinsMax enemyFloat1 and enemyFloat2 (truncated), dropChance enemyFloat3, health range.low and
// speed range.high (truncated).
#include <cstdint>

#include "GameScripts/Play/Actors/Actor.h"

namespace VeltoEngine
{
    class Animator;
    class AnimationCurve;
    class AudioClip;
    class Coroutine;
    class WaitForSeconds;
}
namespace managed
{
    class ListObject;
}
class Weapon;
class FlightEffects;

namespace GameEnemies
{
    inline constexpr float kPassedDistance = 250.0f;
    inline constexpr float kPollSeconds = 0.2f;
    inline constexpr float kCardInterval = 10.0f;
    inline constexpr float kDefaultColliderRange = 100.0f;
    inline constexpr float kDefaultFloorY = -20.0f;
    inline constexpr float kDefaultWorldSpeedFactor = 0.8f;
    // The six behaviour keys of the definitions.
    inline constexpr const char* kHoverKey = "hover";
    inline constexpr const char* kPathKey = "path";
    inline constexpr const char* kDiveKey = "dive";
    inline constexpr const char* kAimKey = "aim";
    inline constexpr const char* kSweepKey = "sweep";
    inline constexpr const char* kSwingKey = "swing";
    // The player tag, the enemy card screen, the number pop-up's pool key and the marker text of a
    // blocking object that does not end a fall.
    inline constexpr const char* kPlayerTag = "Player";
    inline constexpr const char* kCardScreen = "EnemyCard";
    inline constexpr const char* kPopupKey = "NumberPopup";
    inline constexpr const char* kSoftBlockMarker = "Soft";
    // The stunt kills' analytics events, their parameter and value.
    inline constexpr const char* kFlipKillEvent = "flip_kill";
    inline constexpr const char* kJumpKillEvent = "jump_kill";
    inline constexpr const char* kStuntParameter = "enemy";
    inline constexpr float kStuntEventValue = 5.0f;
    // Warnings.
    inline constexpr const char* kNoDefinitionText = "Enemy: no definition for ";
    inline constexpr const char* kSlotCountText = "Enemy: settings and rate counts differ: ";
    inline constexpr const char* kDamageCountText = "Enemy: fewer slot damages than rates: ";
    inline constexpr const char* kNoMainKeysText = "Enemy: no main behaviour keys on ";
    inline constexpr const char* kSlotPastSettingsText = "Enemy: no settings for slot ";
    inline constexpr const char* kNoFlashText = "Enemy: no flight effects to flash on ";
    inline constexpr const char* kMissingDeathObjectText = "Enemy: a death object is missing on ";
    inline constexpr const char* kNoSpeciesText = "Enemy: no species entry for ";
    // A first sighting while the run is not in play; what holds it, then the species, follow.
    inline constexpr const char* kCardPassedOverText = "Enemy: card passed over, the run is held by ";
}

// The per-slot settings of a behaviour (serializable record).
class BehaviourSettings : public managed::Object
{
public:
    VeltoEngine::Transform* part;
    float fireAngle;
    bool leadTarget;
    bool armed;
    float turnSpeed;
    float projectileSpeed;  // [150]
    VeltoEngine::AnimationCurve* damageCurve;
    int32_t baseDamage;  // [-1]
    VeltoEngine::AnimationCurve* rateCurve;
    int32_t baseRate;  // [-1]
    int32_t attackKind;
    int32_t gunIndex;
    bool twoPartAim;
    VeltoEngine::Transform* yawPart;
    VeltoEngine::Transform* pitchPart;
    bool clampAngles;
    float yawRange;    // [60]
    float pitchRange;  // [20]
};
void BehaviourSettings_ctor(BehaviourSettings* self);

// The enemy's statistics record (serializable, no constructor values).
class EnemyStats : public managed::Object
{
public:
    int32_t hitPoints;
    int32_t killPoints;
    VeltoEngine::AnimationCurve* pointsCurve;
    int32_t coinsMin;
    int32_t coinsMax;
    VeltoEngine::AnimationCurve* coinsCurve;
    float dropChance;
    float speed;
    float cruiseSpeed;
    VeltoEngine::AnimationCurve* healthCurve;
    int32_t health;
    int32_t maxHealth;
    int32_t kind;
    int32_t stopDistance;
    float activationDistance;
    float engageDistance;
    bool hover;
    float hoverHeightA;
    float hoverHeightB;
    float hoverLegTime;
    managed::Array* path;  // Transform[]
    bool loopPath;
    managed::Array* settings;  // BehaviourSettings[]
};

class Enemy : public Actor
{
public:
    managed::String* enemyKey;
    managed::String* speciesKey;
    Weapon* weapon;
    EnemyStats* stats;
    managed::ListObject* mainBehaviourKeys;  // List<string>
    managed::ListObject* slotBehaviourKeys;  // List<string>
    managed::ListObject* behaviours;         // List<EnemyBehaviour> (runtime)
    managed::Object* mainBehaviour;          // runtime
    VeltoEngine::Transform* target;          // runtime
    bool engaged;                            // runtime
    VeltoEngine::AudioClip* loopClip;
    VeltoEngine::MonoBehaviour* loopSound;  // PooledSound (runtime)
    managed::String* routeName;             // runtime
    bool flyOnAfterPath;                    // [true]
    bool slowDownAfterPath;
    managed::Array* deathObjects;  // GameObject[]
    bool dying;                    // runtime
    VeltoEngine::GameObject* liveObject;
    bool tumbleOnDeath;
    bool crashed;  // runtime
    bool driftOnDeath;
    bool fallAfterCrash;
    bool useAnimator;
    managed::String* deathTrigger;
    managed::String* spawnTrigger;
    VeltoEngine::Animator* animator;
    float floorY;      // [-20]
    bool inTutorial;   // runtime
    managed::Array* colliders;  // Collider[]
    float colliderRange;        // [100]
    VeltoEngine::WaitForSeconds* pollWait;  // runtime [0.2 s]
    VeltoEngine::GameObject* optionObject;
    FlightEffects* flightEffects;
    bool mirrored;           // runtime
    float worldSpeedFactor;  // [0.8]
    bool matchWorldSpeed;
    VeltoEngine::Coroutine* mainStartRoutine;  // runtime
    VeltoEngine::Coroutine* slotStartRoutine;  // runtime
    bool despawnWhenPassed;                    // [true]
    // Warned already that the main key list is empty (once per enemy).
    bool warnedNoMainKeys;  // runtime
};

void Enemy_ctor(Enemy* self);
void Enemy_Begin(Enemy* self);
void Enemy_ApplyDefinition(Enemy* self);
void Enemy_ScaleStatsByDifficulty(Enemy* self);
void Enemy_TuneGuns(Enemy* self);
void Enemy_CreateMainBehaviour(Enemy* self);
void Enemy_CreateSlotBehaviours(Enemy* self);
// The behaviour factory: null for an unknown or empty key or a slot past the settings.
managed::Object* Enemy_CreateBehaviour(Enemy* self, managed::String* key, int32_t slot);
void Enemy_FallBackToHover(Enemy* self);
void Enemy_ClearBehaviour(Enemy* self, managed::Object* behaviour);
void Enemy_StartAttack(Enemy* self, int32_t kind, int32_t index);
void Enemy_StopAttack(Enemy* self, int32_t kind, int32_t index);
void Enemy_ResetBehaviours(Enemy* self);
bool Enemy_IsEngaged(Enemy* self);
void Enemy_CheckFirstSighting(Enemy* self);
void Enemy_ToggleColliders(Enemy* self);
void Enemy_Update(Enemy* self);
void Enemy_FixedUpdate(Enemy* self);
bool Enemy_OnHit(Enemy* self, managed::Object* hitter, bool force);
void Enemy_Die(Enemy* self);
void Enemy_Despawn(Enemy* self);
void Enemy_AwardPoints(Enemy* self, int32_t extra);
void Enemy_DropReward(Enemy* self);
void Enemy_DeathSequence(Enemy* self);
void Enemy_PushBack(Enemy* self, managed::String* hitterName);
// The coroutines (IEnumerator).
managed::Object* Enemy_WaitToActivate(Enemy* self);
managed::Object* Enemy_WaitToEngage(Enemy* self);
managed::Object* Enemy_StartMainBehaviour(Enemy* self);
managed::Object* Enemy_StartSlotBehaviours(Enemy* self);
managed::Object* Enemy_TumbleRoutine(Enemy* self);
managed::Object* Enemy_DriftRoutine(Enemy* self);

// The game's service members the enemies fill.
struct GameServices;
void FillEnemyServices(GameServices& services);

void DeclareEnemyClasses(managed::Image* image);
