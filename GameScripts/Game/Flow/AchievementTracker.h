#pragma once
// Watches eight achievements during play. Each achievement has levels: the target of the next level
// and its coin reward come from the achievement's definition (thresholds, rewards), the level
// reached from the save's achievement progress. When a watched value reaches its target the
// tracker shows the notice, adds the reward to the run's bonus coins and advances the level, at
// most once per achievement and run (the run flags clear when a game starts and when it ends). It
// also grants two special levels: the mastery level (any achievement at level 3) and the bonus
// level (owning the trigger character).
//
// Watched values, by slot: 1 to 6 the overall kill counts of kinds 0, 5, 1, 12, 2 and 9; 7 the
// director's run distance x 0.5; 8 the director's run coins.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"

#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace GameFlow
{
    inline constexpr int32_t kAchievementSlotCount = 8;
    // The level an achievement must reach for the mastery reward.
    inline constexpr int32_t kMasteryLevel = 3;
    // Logged with the key when a watched key has no definition, or its level is past its rewards.
    inline constexpr const char* kAchievementMissingText = "AchievementTracker: no definition for ";
    inline constexpr const char* kAchievementNoRewardText = "AchievementTracker: no reward for ";
}

// One watched achievement.
class AchievementSlot : public managed::Object
{
public:
    bool runFlag;
    int32_t target;
    managed::String* key;
    int32_t level;
    managed::Object* displayRef;
};

// A queued notice; FlushNotices clears the shown flags.
class AchievementNotice : public managed::Object
{
public:
    managed::String* key;
    bool shown;
};

class AchievementTracker : public SingletonBehaviour<AchievementTracker>
{
public:
    int32_t masteryLevel;             // [3]
    managed::Object* pendingNotices;  // List<AchievementNotice>, not used by the checks
    AchievementSlot* slots[GameFlow::kAchievementSlotCount];
    managed::String* masteryLevelKey;
    managed::String* bonusLevelKey;
    managed::String* triggerCharacterKey;
    // Fixed values no operation of the tracker reads.
    managed::String* shareText;
    int32_t shareReward;  // [100]
    managed::String* inviteText;
    int32_t inviteReward;  // [150]

    int32_t GetLevel(managed::String* key);
    int32_t GetTarget(managed::String* key);
    int32_t GetReward(managed::String* key);
    void RefreshSlots();
    void ClearRunFlags();
    int32_t CountRunUnlocks();
    float GetStatValue(managed::String* key);
    void Update();
    void OnLevelReached(managed::String* key);
    void AdvanceLevel(managed::String* key);
    void CheckAchievementReward();
    void CheckCharacterReward();
    void OnCharacterBought(managed::String* key);
    void CheckRewardSlot1();
    void CheckRewardSlot2();
    managed::Object* PickRandomKeys(int32_t count);  // List<string>
    void SyncLevels();
    void FlushNotices();
};

void AchievementTracker_ctor(AchievementTracker* self);
// The registered tracker, or null.
AchievementTracker* AchievementTracker_Find();

void DeclareAchievementTrackerClasses(managed::Image* image);
