#pragma once
// The level-end screen: each level has three goals, and the game director reports which of them the
// run reached (runCompleted, runBonusA, runBonusB for goals 0 to 2). Each enabling pays the coin
// reward of every goal reached for the first time, marks it in the save's level record, saves, and
// then reveals the reached goals one after another with a rising, fading amount label: each goal's
// badge names its goal and, in a text of its own that stays, the coins it paid ("+100 coins", or
// "Paid before"). The run's score and coins show from the start, and under the coins where they
// came from besides the goals: the coins picked up and the achievements' rewards. Its buttons
// leave to the menu or restart the level in place.
//
// A goal whose reward or label is missing is logged and skipped; the save is always written, so
// coins paid are never lost.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace VeltoEngine::UI
{
    class Text;
}

namespace GameFlow
{
    inline constexpr int32_t kLevelGoalCount = 3;
    // The label's rise and the animation's speed (t per second of engine time).
    inline constexpr float kPopInRise = 50.0f;
    inline constexpr float kPopInSpeed = 1.0f;

    inline constexpr const char* kLevelEndSceneText = "LevelEndScreen: scene ";
    inline constexpr const char* kLevelEndNoLevelText = "LevelEndScreen: no level definition for the scene ";
    inline constexpr const char* kLevelEndNoRecordText = "LevelEndScreen: no level record for ";
    inline constexpr const char* kLevelEndNoDirectorText = "LevelEndScreen: no game director";
    inline constexpr const char* kLevelEndPaidText = "LevelEndScreen: paid ";
    inline constexpr const char* kLevelEndPaidInfix = " coins for ";
    inline constexpr const char* kLevelEndNoGoalPartText = "LevelEndScreen: no reward or label for goal ";
    inline constexpr const char* kLevelEndNoFacadeText = "LevelEndScreen: no analytics facade";
    // The words of a goal's coins, the score's and the run's coins.
    inline constexpr const char* kLevelEndPaidPrefix = "+";
    inline constexpr const char* kLevelEndPaidSuffix = " coins";
    inline constexpr const char* kLevelEndPaidBefore = "Paid before";
    inline constexpr const char* kLevelEndScorePrefix = "Score: ";
    inline constexpr const char* kLevelEndCoinsPrefix = "Coins this run: ";
    inline constexpr const char* kLevelEndPickedUpPrefix = "Picked up ";
    inline constexpr const char* kLevelEndAchievementsInfix = ", achievements ";

    // The label's state at t of its animation: local height, scale and alpha.
    struct PopInPose
    {
        float height;
        float scale;
        float alpha;
    };
    PopInPose PopInAt(float t);
}

class LevelEndScreen : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::Text* rewardCaption;
    float revealDelay;             // [3] seconds between two reveals
    managed::Array* goalBadges;    // GameObject[]
    managed::Array* rewardLabels;  // Text[]
    managed::Array* goalNames;     // Text[]: on each badge, its goal's name
    managed::Array* goalCoins;     // Text[]: on each badge, the coins its goal paid
    VeltoEngine::UI::Text* scoreText;
    VeltoEngine::UI::Text* coinsText;
    VeltoEngine::UI::Text* coinsFromText;  // the run's coins besides the goals': picked up, achievements

    void OnEnable();
    void QuitToMenu();
    void Restart();
    void Update();
    managed::Object* RewardRoutine();  // IEnumerator
};
void LevelEndScreen_ctor(LevelEndScreen* self);
// The in-place restart of the level (the result screen's replay runs it too).
void LevelEndScreen_RestartRun();
// The label animation (IEnumerator), started on a component by the caller.
managed::Object* LevelEndScreen_PopIn(VeltoEngine::UI::Text* label);

void DeclareLevelEndScreenClasses(managed::Image* image);
