#pragma once
// The runner the player steers: the component on the player's object, an Actor that the pool never
// hands out. The game director holds the one instance and drives it between runs.
//
// Set-up (Start, and every run reset): the selected character's statistics, model, guns, upgrades
// and sounds, then the derived handling values. A run starts with a shielded intro (introDuration
// game seconds without hits) when a shield object is set. The input hub's events are subscribed at
// the end of the frame of each set-up; axes are stored at any time, presses, swipes and items act
// only while the director's state is 1 (playing).
//
// Every playing frame the vertical axis sets the running speed (the director's world speed is
// speed × worldSpeedFactor less the turn's loss), the horizontal axis the body's yaw and bank, and
// the yaw the sideways speed; the camera rig follows between its slow and fast poses.
//
// Health is the running energy: it drains with speed, moves cost a share of it, at 0 the player is
// exhausted and falls. Charge is the hit points: shots take their damage, hazards all of it; at 0
// the continue screen opens while the director holds an extra life, else the game ends 0.6 s later.
//
// Swipes left and right flip, a swipe up jumps: 0.7 s untouchable, a share of health, the world
// speed driven by moveSpeedCurve, and a landing in slow motion (0.3) when five or more enemies live.
// No move starts while the game clock stands still.
#include <cstdint>

#include "GameScripts/Play/Actors/Actor.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/ValueRecords.h"

namespace VeltoEngine
{
    class AnimationCurve;
    class Animator;
    class AudioClip;
    class Coroutine;
    class ParticleSystem;
}
class CharacterDefinition;
struct GameServices;
class PlayerGlow;
class PlayerSkin;
class PlayerStats;
class Weapon;

namespace GamePlayer
{
    // Animator triggers.
    inline constexpr const char* kFlipLeftTrigger = "FlipLeft";
    inline constexpr const char* kFlipRightTrigger = "FlipRight";
    inline constexpr const char* kJumpTrigger = "Jump";
    inline constexpr const char* kRunTrigger = "Run";
    inline constexpr const char* kCelebrateTrigger = "Celebrate";
    inline constexpr const char* kReactTrigger = "React";
    // Sound-board names of the player's pooled sounds.
    inline constexpr const char* kAlarmSoundKey = "PlayerAlarm";
    inline constexpr const char* kEngineSoundKey = "PlayerEngine";
    // The developer preference that multiplies the charge by 100 (value 1).
    inline constexpr const char* kDeveloperChargeKey = "DeveloperCharge";
    // Analytics: the death event, the killer event, and the causes.
    inline constexpr const char* kDeathEvent = "player_death";
    inline constexpr const char* kKillerEvent = "player_killer";
    inline constexpr const char* kCauseHit = "hit";
    inline constexpr const char* kCauseExhausted = "exhausted";
    inline constexpr const char* kCauseHazard = "hazard";
    inline constexpr const char* kCauseCollision = "collision";
    // The charge a player gave up (ConsumeCharge), under the current character's key.
    inline constexpr const char* kChargeReleasedEvent = "player_charge_released";
    // Log texts the tests and the driver read.
    inline constexpr const char* kMountCountText = "Player: main gun keys and mounts differ: ";
    inline constexpr const char* kNoDefinitionText = "Player: no character definition";
    inline constexpr const char* kEffectRefusedText = "Player: effect refused: ";
    inline constexpr const char* kCelebrateText = "Player: celebrate";
    inline constexpr const char* kFlipLandedText = "Player: landed";
    inline constexpr const char* kAlarmText = "Player: low health";
    // The S key (engine-level slow motion, for development).
    inline constexpr int32_t kSlowMotionKey = 115;
}

class PlayerController : public Actor
{
public:
    managed::Array* animators;  // Animator[]
    VeltoEngine::Animator* animator;
    float appliedTimeScale;
    Weapon* weapon;
    PlayerStats* stats;
    VeltoEngine::Vector2 steerInput;
    float speedResponse;
    float turnResponse;
    float turnBlend;
    float speed;
    float targetSpeed;
    float bodyLimitX;
    float worldSpeedFactor;
    float bankFactor;
    float healDuration;
    CharacterDefinition* characterDefinition;
    managed::String* characterKeyOverride;
    VeltoEngine::AnimationCurve* yawSpeedCurve;
    VeltoEngine::Transform* cameraRig;
    VeltoEngine::Transform* rigSlowPose;
    VeltoEngine::Transform* rigFastPose;
    float rigRollFactor;
    float lateralFactor;
    VeltoEngine::AudioClip* alarmClip;
    bool alarmArmed;
    VeltoEngine::AudioClip* engineClip;
    float engineVolumeMin, engineVolumeMax;
    float enginePitchMin, enginePitchMax;
    VeltoEngine::AudioClip* overheatClip;
    float overheatTime;
    bool isDead;
    bool isFinished;
    float chargeMultiplier;
    float healthMultiplier;
    float rigRollLock;
    VeltoEngine::MonoBehaviour* alarmSound;  // PooledSound
    VeltoEngine::Transform* resetPivot;
    VeltoEngine::ParticleSystem* speedStreaks;
    bool streaksEnabled;
    VeltoEngine::Color streakColorSlow, streakColorFast;
    float streakColorSpeed;
    VeltoEngine::MonoBehaviour* engineSound;  // PooledSound
    PlayerGlow* glow;
    float glowBase;
    VeltoEngine::Transform* body;
    VeltoEngine::Transform* keptBodyChild;
    VeltoEngine::MonoBehaviour* shadow;  // BlobShadow
    VeltoEngine::Vector3 startPosition;
    VeltoEngine::Coroutine* fallRoutine;
    bool isFlipping;
    bool flipToLeft;
    float flipCost;
    float flipDuration;
    float flipLateralFactor;
    float storedYaw;
    bool isJumping;
    float jumpCost;
    float jumpDuration;
    float jumpLateralFactor;
    VeltoEngine::AnimationCurve* moveSpeedCurve;
    float moveProgress;
    PlayerSkin* skin;
    VeltoEngine::Coroutine* flipLandingRoutine;
    VeltoEngine::Coroutine* costRoutine;
    VeltoEngine::Coroutine* jumpLandingRoutine;
    float lastX;
    float deltaX;
    float turnSpeedLoss;
    bool inIntro;
    float introDuration;
    VeltoEngine::Transform* shieldObject;
    float lastCelebrateTime;
    float laneLimitX;
    bool shieldActive;
    VeltoEngine::Transform* powerShotPrefab;
    bool powerShotActive;
    VeltoEngine::MonoBehaviour* effectsSound;  // PooledSound
    VeltoEngine::AudioClip* gainClip;
    VeltoEngine::AudioClip* ammoClip;
    float nearMissDistance;
    managed::Array* nearMissClips;  // AudioClip[]
    float nearMissChance;
    VeltoEngine::Coroutine* shieldSpinRoutine;  // kept by the intro; runs until the next reset
    VeltoEngine::Transform* characterModel;     // the model the last set-up made under the body
    // The record's handling, charge and health before the first derivation: every set-up derives
    // from them again, so a reset does not compound the multipliers.
    bool baseKept;
    float baseHandling;
    int32_t baseMaxCharge;
    float baseMaxHealth;
};

// What a character definition gives the set-up (read from the data store's definition).
struct PlayerCharacterSetup
{
    bool found = false;
    int32_t maxCharge = 0, minSpeed = 0, cruiseSpeed = 0, maxSpeed = 0, maxYaw = 0, maxHealth = 0;
    float difficultyBonus = 0.0f;
    managed::String* modelKey = nullptr;
    managed::Object* mainKeys = nullptr;       // List<string>
    managed::Object* secondaryKeys = nullptr;  // List<string>
    managed::String* specialKey = nullptr;
};
PlayerCharacterSetup PlayerCharacterSetupOf(CharacterDefinition* definition);

void PlayerController_ctor(PlayerController* self);
void PlayerController_Start(PlayerController* self);
void PlayerController_OnDestroy(PlayerController* self);
void PlayerController_Initialise(PlayerController* self);
void PlayerController_ResetAnimator(PlayerController* self);
void PlayerController_ApplyCharacterDefinition(PlayerController* self);
void PlayerController_SpawnCharacterModel(PlayerController* self);
void PlayerController_MountWeapons(PlayerController* self);
void PlayerController_MountWeaponsFrom(PlayerController* self, const PlayerCharacterSetup& setup);
void PlayerController_ApplyUpgrades(PlayerController* self);
void PlayerController_DeriveStats(PlayerController* self);
void PlayerController_PrepareLoopSound(PlayerController* self);
void PlayerController_StopSounds(PlayerController* self);
void PlayerController_ResetForNewGame(PlayerController* self);
void PlayerController_BeginRun(PlayerController* self);
void PlayerController_RecentreCameraRig(PlayerController* self);
void PlayerController_SubscribeInput(PlayerController* self);
void PlayerController_RequestEffect(PlayerController* self, managed::String* key);
void PlayerController_TriggerAllAnimators(PlayerController* self);
void PlayerController_Celebrate(PlayerController* self);
void PlayerController_SetGlow(PlayerController* self, float amount);
// The input listeners.
void PlayerController_OnHorizontalAxis(PlayerController* self, float value);
void PlayerController_OnVerticalAxis(PlayerController* self, float value);
void PlayerController_OnPrimaryPress(PlayerController* self);
void PlayerController_OnPrimaryRelease(PlayerController* self);
void PlayerController_OnSecondaryPress(PlayerController* self);
void PlayerController_OnSecondaryRelease(PlayerController* self);
void PlayerController_OnTertiaryPress(PlayerController* self);
void PlayerController_OnSwipeLeft(PlayerController* self);
void PlayerController_OnSwipeRight(PlayerController* self);
void PlayerController_OnSwipeUp(PlayerController* self);
void PlayerController_OnPauseInput(PlayerController* self);
void PlayerController_OnItemInput0(PlayerController* self);
void PlayerController_OnItemInput1(PlayerController* self);
void PlayerController_OnItemInput2(PlayerController* self);
// Movement (one frame).
void PlayerController_Update(PlayerController* self);
// Health, charge, hits and death.
bool PlayerController_OnHit(PlayerController* self, managed::Object* hitter, bool force);
void PlayerController_AddCharge(PlayerController* self, float fraction);
void PlayerController_AddRandomCharge(PlayerController* self, float lowest, float highest);
void PlayerController_GainHealth(PlayerController* self, float atMaximumSpeed, float atMinimumSpeed);
void PlayerController_Heal(PlayerController* self, float fraction);
bool PlayerController_AddAmmoScaled(PlayerController* self, float atMaximumSpeed, float atMinimumSpeed);
bool PlayerController_AddAmmo(PlayerController* self, float fraction);
void PlayerController_OnProjectileNear(PlayerController* self, managed::Object* shot);
void PlayerController_HazardKill(PlayerController* self);
void PlayerController_KilledBy(PlayerController* self, VeltoEngine::GameObject* killer);
void PlayerController_DrainHealth(PlayerController* self);
bool PlayerController_CheckDeath(PlayerController* self);
void PlayerController_PlayDeathEffects(PlayerController* self);
// Moves.
void PlayerController_FlipLeft(PlayerController* self);
void PlayerController_FlipRight(PlayerController* self);
void PlayerController_Jump(PlayerController* self);
// The routines the class hands out (IEnumerator): the input subscription at the end of the frame,
// the game over 0.6 s after the last death, a move's health cost over its duration.
managed::Object* PlayerController_SubscribeInputRoutine(PlayerController* self);
managed::Object* PlayerController_GameOverRoutine(PlayerController* self);
managed::Object* PlayerController_MoveCostRoutine(PlayerController* self);
// Empty hooks for derived players: after a tutorial revival, after a jump's and a flip's landing.
void PlayerController_RefreshAfterRevival(PlayerController* self);
void PlayerController_OnJumpLanded(PlayerController* self);
void PlayerController_OnFlipLanded(PlayerController* self);
// The move routines a derived player starts for its own moves (IEnumerator): the flip's turn of the
// body back to straight, the glow's rise, and the landing of the current flip or jump.
managed::Object* PlayerController_StraightenRoutine(PlayerController* self);
managed::Object* PlayerController_GlowUpRoutine(PlayerController* self);
managed::Object* PlayerController_LandingRoutine(PlayerController* self);
// Once per run, for a living player with the analytics facade: reports the charge left (when
// positive) with the current character's key, then clears it.
void PlayerController_ConsumeCharge(PlayerController* self);

// The virtual operations through the method table (a derived player's replacement when it has one).
managed::Object* PlayerController_CallSubscribeInputRoutine(PlayerController* self);
managed::Object* PlayerController_CallGameOverRoutine(PlayerController* self);
managed::Object* PlayerController_CallMoveCostRoutine(PlayerController* self);
void PlayerController_CallRefreshAfterRevival(PlayerController* self);
void PlayerController_CallDrainHealth(PlayerController* self);
bool PlayerController_CallCheckDeath(PlayerController* self);
void PlayerController_CallFlipLeft(PlayerController* self);
void PlayerController_CallFlipRight(PlayerController* self);
void PlayerController_CallJump(PlayerController* self);

// The scene's player controller (the director's player, else the first in the scene), or null.
PlayerController* PlayerController_Find();

// The player's members of the game's service record.
void FillPlayerServices(GameServices& services);

void DeclarePlayerControllerClasses(managed::Image* image);
