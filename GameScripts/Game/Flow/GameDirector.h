#pragma once
// The manager of one run: its state, world speed, score, coins, distance, run time, progress, score
// multiplier, run counters, extra lives and boss flag. A run starts with a short intro, advances
// distance and progress every frame on the game clock, stops when the player is down or a keyed
// actor gets past, and at its end writes the results into the player's progress and saves.
//
// The three run modes (TimedRunDirector, TargetRunDirector, WeaponRunDirector) derive from the
// director and register in its singleton slot, so GameDirector::GetInstance() is whichever mode the
// scene holds. The replaceable operations are C++ virtual members, declared as the managed class's
// virtual methods in the same order; a mode overrides both sides at once.
//
// Other parts of the game read and write the public fields directly (the player sets the world
// speed and the state, weapons count shots and hits, pick-ups add coins and lives, enemies count
// spawns and kills and award points).
//
// Run states: 0 not playing (intro running, or the run finished), 1 playing, 3 stopped (player down,
// an actor got past, or a mode's defeat screen is open).
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"

#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace VeltoEngine
{
    class AnimationCurve;
    class GameObject;
    class Material;
    class ParticleSystem;
    class Transform;
}

namespace GameFlow
{
    // The run states.
    inline constexpr int32_t kStateNotPlaying = 0;
    inline constexpr int32_t kStatePlaying = 1;
    inline constexpr int32_t kStateStopped = 3;
    // Seconds of engine time the intro runs before play begins.
    inline constexpr float kIntroPlayDelay = 4.0f;
    // Seconds of engine time before the run music starts.
    inline constexpr float kMusicDelay = 0.3f;
    // The animators' intro trigger and the world material's scroll property.
    inline constexpr const char* kIntroTrigger = "Intro";
    inline constexpr const char* kScrollProperty = "_Scroll";
    // The camera-effect profiles of the two environments.
    inline constexpr const char* kProfileA = "WorldA";
    inline constexpr const char* kProfileB = "WorldB";
    // Analytics: the game-start event and its parameter, the values of a game start and a run
    // preparation, and the run's value events (their parameter is the character's key).
    inline constexpr const char* kGameStartEvent = "game_start";
    inline constexpr const char* kGameStartParameter = "kind";
    inline constexpr const char* kGameStartValue = "start";
    inline constexpr const char* kRunPreparedValue = "run";
    inline constexpr const char* kScoreEvent = "run_score";
    inline constexpr const char* kRunCoinsEvent = "run_coins";
    inline constexpr const char* kProgressEvent = "run_progress";
    // The counter pairs' events, in report order: three weapon kinds, the enemy groups 0-4, 9-14,
    // 5-8, pick-ups and charge pick-ups; each sends its count, then its ratio.
    inline constexpr const char* kPairCountEvents[] = {"shots_primary", "shots_secondary", "shots_special", "spawned_0_4",
                                                       "spawned_9_14",  "spawned_5_8",     "pickups",       "charge_pickups"};
    inline constexpr const char* kPairRatioEvents[] = {"hits_primary",  "hits_secondary", "hits_special", "killed_0_4",
                                                       "killed_9_14",   "killed_5_8",     "pickups_ratio", "charge_ratio"};
}

class GameDirector : public SingletonBehaviour<GameDirector>
{
public:
    float worldSpeed;
    int32_t score;
    int32_t runCoins;
    int32_t bonusCoins;
    int32_t state;
    int32_t levelIndex;
    float distance;
    float runTime;
    float progress;
    float difficultyOffset;
    float distanceScale;    // [1500]
    float scoreMultiplier;  // [1]
    float scrollFactor;     // [18]
    VeltoEngine::GameObject* environmentA;
    VeltoEngine::Material* materialA;
    VeltoEngine::GameObject* environmentB;
    VeltoEngine::Material* materialB;
    managed::Object* introAnimators;  // List<Animator>
    VeltoEngine::GameObject* spawnerObject;
    VeltoEngine::ParticleSystem* introParticles;
    VeltoEngine::MonoBehaviour* player;  // the player controller
    managed::Object* registeredObjects;  // List<Object>, in registration order
    VeltoEngine::MonoBehaviour* cameraFx;
    VeltoEngine::AnimationCurve* multiplierCurve;
    VeltoEngine::AnimationCurve* difficultyCurve;
    int32_t livesLeft;
    managed::String* runStartedKey;
    managed::String* promptCounterKey;
    int32_t promptThreshold;  // [3]
    bool runCompleted;
    bool runBonusA;
    bool runBonusB;
    // The run counters: shots and hits of the three weapon kinds, spawned and killed enemies of the
    // groups 9-14, 0-4 and 5-8, pick-ups collected and offered, charge pick-ups and their pair,
    // extra lives collected.
    int32_t primaryShots;
    int32_t primaryHits;
    int32_t secondaryShots;
    int32_t secondaryHits;
    int32_t specialShots;
    int32_t specialHits;
    int32_t spawnedKinds9To14;
    int32_t killedKinds9To14;
    int32_t spawnedKinds0To4;
    int32_t killedKinds0To4;
    int32_t spawnedKinds5To8;
    int32_t killedKinds5To8;
    int32_t pickupsCollected;
    int32_t pickupsOffered;
    int32_t chargePickupsCollected;
    int32_t chargePickupsOffered;
    int32_t livesCollected;
    // Counters the power-ups and pick-ups keep for their own use; no run operation reads them.
    int32_t phaseTaken;
    int32_t phaseRemoved;
    int32_t shieldTaken;
    int32_t shieldRemoved;
    int32_t powerShotTaken;
    int32_t powerShotRemoved;
    int32_t effectObjectTaken;
    int32_t effectObjectRemoved;
    int32_t freezeTaken;
    int32_t freezeRemoved;
    int32_t armorTaken;
    int32_t armorRemoved;
    int32_t ammoTaken;
    int32_t ammoRemoved;
    int32_t livesRemoved;
    int32_t healthTaken;
    int32_t healthRemoved;
    bool bossPhase;
    // 0 in the shipped levels; 1 in a target or weapon level keeps the bought guns off the player.
    int32_t mode;
    // Set when this run's results were written; BeginRun and ResetRunState start a new run.
    bool gameFinished;

    // ---- Replaceable operations, in method-table order ----
    virtual void ClearSavedRunFlag();
    virtual int32_t GetRegisteredCount();
    virtual void Awake();
    virtual void ResetRunState();
    virtual void PrepareScene();  // the start message
    virtual void EnableBossPhase();
    virtual void CompleteRun();  // the level-end step; nothing in the base director
    virtual void UpdateScoreMultiplier();
    virtual void BeginRun();
    virtual void ResetRunServices();
    virtual void Update();
    virtual bool IsBossPhase();
    virtual void ReportRunAnalytics();
    virtual void PlayerDown();
    virtual void ResumeRun();
    virtual void OnActorPassed(managed::String* key);
    virtual void SetSecondaryGoal(bool value);
    virtual void StartViewSequence(VeltoEngine::Transform* followed, VeltoEngine::Transform* mount);
    virtual void StartClosingCountdown();
    virtual void Idle();

    // ---- Other operations ----
    bool IsFreshStart();
    void PlayRunMusicLater();
    void StartGame();
    void ResetPlayerForNewRun();
    // Writes the run's results once per run; a second call in the same run does nothing.
    void FinishGame();
    void AddPoints(int32_t points);
    void AddPointsLogged(int32_t points);
    void AddCoins(int32_t amount);
    void CountSpawn(int32_t type);
    void CountKill(int32_t type);
    void RegisterObject(managed::Object* object);
    void UnregisterObject(managed::Object* object);
    float GetDistance();
    float GetRunTime();
    float GetDifficulty();
    float EvaluateDifficultyCurve();
    bool GetBossPhase();
    void SetBossPhase(bool value);

    // The run intro (a coroutine, IEnumerator).
    managed::Object* RunIntro();

protected:
    // Zeroes the run counters and the extra lives collected.
    void ClearRunCounters();
    // The run's start of a new result: coins and statistics may be credited again.
    void StartNewResult() { gameFinished = false; }
};

// The constructor values (the managed .ctor of the director and of each mode runs it first).
void GameDirector_ctor(GameDirector* self);
// The registered director (any mode), or null when none is registered or it was destroyed.
GameDirector* GameDirector_Find();

// Helpers the modes share.
namespace GameFlow
{
    // The game clock's frame delta and scale (0 and 1 without a time scaler).
    float GameDelta();
    float GameTimeScale();
    // Sets the game time scale when a time scaler is registered.
    void SetGameTimeScale(float scale);
    // Opens a screen through the screen stack (a missing stack is a null-reference failure).
    void OpenScreen(const char* name);
    // Opens a screen that must not be lost (the continue offer, the defeat and level-end screens):
    // a request made while a screen switch runs is held until the switch is over.
    void OpenScreenWhenFree(const char* name);
    // Closes a screen through the screen stack; false when there is no stack.
    bool CloseScreen(const char* name);
    // Locks the cursor when the input hub's control mode is 3 (keyboard and mouse).
    void LockCursorForMouseMode();
    // Asks the sound board for a music track (nothing without one).
    void PlayMusic(const char* track);
    // The player preference setter and flush.
    void SetPreferenceInt(managed::String* key, int32_t value);

    // Why the run ended, as the continue offer and the game-over summary say it: the runner's death
    // (its cause as the death event names it: "hit", "exhausted", "hazard", "collision") or a mode's
    // own ending. Each run's reset clears it; the latest ending of a run is the one said.
    inline constexpr const char* kEndNoKill = "no kill";
    inline constexpr const char* kEndActorPassed = "passed";
    void SetRunEndCause(const char* cause);
    // The words for the run's ending; empty while the run has not ended or its cause is not known.
    const char* RunEndWords();
}

void DeclareGameDirectorClasses(managed::Image* image);
