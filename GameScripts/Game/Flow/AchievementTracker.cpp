// Stub bodies while the tracker is built.
#include "GameScripts/Game/Flow/AchievementTracker.h"

int32_t AchievementTracker::GetLevel(managed::String* /*key*/) { return 0; }
int32_t AchievementTracker::GetTarget(managed::String* /*key*/) { return 0; }
int32_t AchievementTracker::GetReward(managed::String* /*key*/) { return 0; }
void AchievementTracker::RefreshSlots() {}
void AchievementTracker::ClearRunFlags() {}
int32_t AchievementTracker::CountRunUnlocks() { return 0; }
float AchievementTracker::GetStatValue(managed::String* /*key*/) { return 0; }
void AchievementTracker::Update() {}
void AchievementTracker::OnLevelReached(managed::String* /*key*/) {}
void AchievementTracker::AdvanceLevel(managed::String* /*key*/) {}
void AchievementTracker::CheckAchievementReward() {}
void AchievementTracker::CheckCharacterReward() {}
void AchievementTracker::OnCharacterBought(managed::String* /*key*/) {}
void AchievementTracker::CheckRewardSlot1() {}
void AchievementTracker::CheckRewardSlot2() {}
managed::Object* AchievementTracker::PickRandomKeys(int32_t /*count*/) { return nullptr; }
void AchievementTracker::SyncLevels() {}
void AchievementTracker::FlushNotices() {}
void AchievementTracker_ctor(AchievementTracker*) {}
AchievementTracker* AchievementTracker_Find() { return nullptr; }
void DeclareAchievementTrackerClasses(managed::Image*) {}
