#pragma once
// The director's three run modes, each registered in the director's singleton slot:
// - TimedRunDirector: a time limit counted down on the HUD; the level end grades the run
//   (completed, time left, every offered pick-up collected) and plays two closing moves of the
//   player (x to 23 and the pivot back to rest over two seconds of game time).
// - TargetRunDirector: a limited number of shots at targets of one key inside a registry volume, a
//   row of HUD icons (hit and miss colours), and a window that turns the scene's target objects open
//   for four seconds; graded on every target taken and the window never used.
// - WeaponRunDirector: a time limit with one given gun; the run counts only with a kill of an
//   enemy of types 5 to 8; a launched object can be followed by a view object, and a closing
//   countdown of three seconds ends the run.
// TransformRegistry keeps the transforms inside its trigger volume; TargetMarker marks the
// target mode's scene objects and has nothing of its own.
#include <cstdint>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine
{
    class AudioClip;
    class Collider;
    class Sprite;
    namespace UI
    {
        class Text;
    }
}

namespace GameFlow
{
    // Where the closing move takes the player's x, and the closing moves' rate (two seconds).
    inline constexpr float kClosingMoveX = 23.0f;
    inline constexpr float kClosingMoveRate = 0.5f;
    // The timer's prefix; the time left follows.
    inline constexpr const char* kTimerPrefix = "Time ";
    // The time left as the clock shows it: seconds with one decimal, rounded up to the tenth, so the
    // clock reads "0.0" only once the time is out ("23.7" for 23.69 s, "50.0" for 50 s).
    std::string ClockText(float secondsLeft);
    // The target mode's target key, camera profiles and marker name.
    inline constexpr const char* kTargetKey = "Target";
    inline constexpr const char* kHitProfile = "Hit";
    inline constexpr const char* kNormalProfile = "Normal";
    inline constexpr const char* kMarkerName = "Marker";
    // Seconds of engine time a hit stops the game clock.
    inline constexpr float kHitPauseSeconds = 0.5f;
    // The weapon mode's look, gun and gun slot keys.
    inline constexpr const char* kWeaponLookKey = "WeaponLook";
    inline constexpr const char* kWeaponGunKey = "Laser";
    // Seconds of the weapon mode's closing countdown.
    inline constexpr float kClosingCountdownSeconds = 3.0f;
}

class TimedRunDirector : public GameDirector
{
public:
    VeltoEngine::UI::Text* timerText;
    float timeLimit;  // [50]
    float timeLeft;   // [50]
    bool finished;

    void PrepareScene() override;
    void BeginRun() override;
    void Update() override;
    void PlayerDown() override;
    void CompleteRun() override;
};
void TimedRunDirector_ctor(TimedRunDirector* self);

class TransformRegistry : public VeltoEngine::MonoBehaviour
{
public:
    managed::Object* transforms;  // List<Transform>

    managed::Array* GetTransforms();  // Transform[], in insertion order
    void Enter(VeltoEngine::Component* component);
    void Exit(VeltoEngine::Component* component);
    // Its trigger volume's messages: what enters is listed, what leaves is removed.
    void OnTriggerEnter(VeltoEngine::Collider* other);
    void OnTriggerExit(VeltoEngine::Collider* other);
};
void TransformRegistry_ctor(TransformRegistry* self);

class TargetMarker : public VeltoEngine::MonoBehaviour
{
};

class TargetRunDirector : public GameDirector
{
public:
    bool windowOpen;
    float windowLength;  // [4]
    float windowTimeLeft;
    bool windowUsed;
    int32_t targetsLeft;   // [5]
    int32_t targetCount;   // [5]
    int32_t shotsPerRun;   // [5]
    int32_t shotsLeft;     // [5]
    TransformRegistry* registry;
    managed::String* targetKey;
    managed::String* hitProfile;
    managed::String* normalProfile;
    bool finished;
    VeltoEngine::Sprite* modeIcon;
    VeltoEngine::AudioClip* windowClip;
    VeltoEngine::MonoBehaviour* windowSound;     // a pooled sound
    managed::Object* takenActors;    // List<MonoBehaviour>
    managed::Object* targetObjects;  // List<Transform>
    managed::Object* restRotations;  // List<Transform>
    managed::Object* openRotations;  // List<Transform>
    managed::Object* openingRoutine;  // Coroutine
    managed::Object* closingRoutine;  // Coroutine
    managed::Array* icons;  // Image[]
    VeltoEngine::Sprite* idleSprite;
    VeltoEngine::Sprite* markSprite;
    VeltoEngine::Color idleColour;
    VeltoEngine::Color missColour;
    VeltoEngine::Color hitColour;
    int32_t iconIndex;
    float lastMissMarkTime;
    float missMarkCooldown;  // [1.5]
    VeltoEngine::AudioClip* shotClip;

    void Awake() override;
    void PrepareScene() override;
    void BeginRun() override;
    void Update() override;
    void PlayerDown() override;
    void CompleteRun() override;
    void ResetRunServices() override;
    void OnActorPassed(managed::String* key) override;

    void Shoot();
    void OpenWindow();
    void DecrementTargetsLeft();
    bool IsWindowOpen();
    void StartHudReset();
    void ResetIcons();
    void MarkHit();
    void ResetTargetRotations();
    void RefreshListeners();  // the third-action press runs Shoot
};
void TargetRunDirector_ctor(TargetRunDirector* self);

class WeaponRunDirector : public GameDirector
{
public:
    VeltoEngine::UI::Text* timerText;
    float timeLimit;  // [50]
    float timeLeft;   // [50]
    bool finished;
    managed::String* playerLookKey;
    managed::String* gunKey;
    managed::String* gunSlotKey;
    bool secondaryGoal;
    VeltoEngine::GameObject* viewObject;
    VeltoEngine::Component* viewEndAnchor;
    VeltoEngine::Component* viewStartPoint;
    managed::Object* closingRoutine;
    bool defeatAccepted;

    void PrepareScene() override;
    void BeginRun() override;
    void Update() override;
    void PlayerDown() override;
    void CompleteRun() override;
    bool IsBossPhase() override;
    void SetSecondaryGoal(bool value) override;
    void StartClosingCountdown() override;
    void StartViewSequence(VeltoEngine::Transform* followed, VeltoEngine::Transform* mount) override;
};
void WeaponRunDirector_ctor(WeaponRunDirector* self);

namespace GameFlow
{
    // The two closing moves of a finished run (the player's x to 23, its pivot back to rest), each
    // over two seconds of game time, run on the director.
    void StartClosingMoves(GameDirector* director);
    // The time-limit countdown the timed and weapon modes share (only while playing).
    void CountDownTimer(GameDirector* director, VeltoEngine::UI::Text* timerText, float& timeLeft);
}

void DeclareRunModeClasses(managed::Image* image);
void DeclareTargetRunClasses(managed::Image* image);
