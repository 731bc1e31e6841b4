/*
 * Compares live counts with cached targets, frame by frame, and turns each hit into a popup, run
 * coins and a higher saved level. RefreshSlots copies target and level from definitions and save
 * into the slots, and Update tests those copies until the next refresh. On a hit, control goes
 * from Update through OnLevelReached and AdvanceLevel to CheckAchievementReward, which may unlock
 * a level. Rewards are looked up by the current level, so they have to be read before the level
 * advances. Definitions and progress come from the data store, and its absence ends most work
 * early with a neutral result.
 */
#include "GameScripts/Game/Flow/AchievementTracker.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using GameFlow::Live;
    using GameFlow::Text;

    // The share and invitation texts the tracker keeps and does not read.
    constexpr const char* kTrackerShareText = "Share";
    constexpr const char* kTrackerInviteText = "Invite";

    // The list class is built from AchievementNotice; the constructor and the class declaration
    // both take it from here, so the field's type and the object stored in it agree.
    managed::Class* TrackerNoticeListClass() { return SaveData_ListClassOf(managed::ClassOf<AchievementNotice>()); }
    // Names for the elements of the slots array, which are declared as separate managed fields.
    // Entry i names slots[i], so "slot1" is index 0.
    constexpr const char* kTrackerSlotFields[GameFlow::kAchievementSlotCount] = {"slot1", "slot2", "slot3", "slot4",
                                                                                 "slot5", "slot6", "slot7", "slot8"};

    // The save is fetched anew on each call and not kept, so a save replaced in the store is
    // picked up at the next call. Null without a live store; callers test for it.
    SaveData* TrackerSave()
    {
        DataStore* store = DataStore::GetInstance();
        return Live(store) ? store->save : nullptr;
    }

    // The element at an index, or -1 for a null list, a negative index or one past the end. With
    // three entries, level 2 reads the last one and level 3 gives -1, which is how a finished
    // achievement shows.
    int32_t TrackerIntAt(managed::Object* list, int32_t index)
    {
        if (list == nullptr || index < 0)
            return -1;
        managed::ListOf<int32_t> values(list);
        return index < values.Count() ? values[index] : -1;
    }

    // Reads just the count, so it also serves lists whose elements are not objects, such as the
    // integer rewards. A null list counts as empty.
    int32_t TrackerCount(managed::Object* list) { return list != nullptr ? managed::ListOf<managed::Object*>(list).Count() : 0; }

    // The overall kill count of a kind (0 without a save).
    int32_t TrackerKills(int32_t kind)
    {
        SaveData* save = TrackerSave();
        if (save == nullptr || save->overallStats == nullptr || save->overallStats->kills == nullptr)
            return 0;
        // KillCounters_Slot gives null for a kind outside 0 to 14, which counts as no kills here.
        int32_t* slot = KillCounters_Slot(save->overallStats->kills, kind);
        return slot != nullptr ? *slot : 0;
    }

    // Kill kind by zero-based slot index: index 3 counts kind 12. TrackerWatched and GetStatValue
    // both use it, so the run check and the progress display count the same kinds; its order has
    // to match the first six achievement keys.
    constexpr int32_t kTrackerSlotKinds[6] = {0, 5, 1, 12, 2, 9};

    // The watched value of a slot during a run (slots 7 and 8 read the director).
    float TrackerWatched(int32_t slot, GameDirector* director)
    {
        // These are the save's overall totals, so clearing the run flags does not bring them back
        // to 0.
        if (slot < 6)
            return float(TrackerKills(kTrackerSlotKinds[slot]));
        // Half the director's distance: a distance of 1000 meets a target of 500. GetStatValue
        // applies the same factor to the saved distance, and the two have to stay equal.
        if (slot == 6)
            return director->distance * 0.5f;
        return float(director->runCoins);
    }

    // Grants a level by key: every unlock record of the key is set; without one a new record is
    // added and the progress saved.
    void TrackerGrantLevel(managed::String* levelKey)
    {
        SaveData* save = TrackerSave();
        if (save == nullptr)
            return;
        bool found = false;
        managed::ListOf<LevelUnlock*> unlocks(save->levelUnlocks);
        for (int32_t i = 0; i < unlocks.Count(); ++i)
        {
            // The loop goes on after a match because a key can have several records: the debug
            // panel adds one without looking for an existing one.
            if (unlocks[i] != nullptr && GameFlow::SameText(unlocks[i]->key, levelKey))
            {
                unlocks[i]->unlocked = true;
                found = true;
            }
        }
        // Granting a level again ends here, so repeated checks do not lengthen the list.
        if (found)
            return;
        LogTool_Log("AchievementTracker: level granted " + GameFlow::ToStd(levelKey), 6, 12);
        LevelUnlock* unlock = NewLevelUnlock(levelKey);
        unlock->unlocked = true;
        // The record joins the list before the save call, so the written progress contains it.
        unlocks.Add(unlock);
        DataStore_Save();
    }
}

// Gives each slot its key but no target or level; RefreshSlots has to fill those before Update can
// find a hit.
void AchievementTracker_ctor(AchievementTracker* self)
{
    self->masteryLevel = GameFlow::kMasteryLevel;
    self->pendingNotices = managed::ObjectNew(TrackerNoticeListClass());
    for (int32_t i = 0; i < GameFlow::kAchievementSlotCount; ++i)
    {
        auto* slot = static_cast<AchievementSlot*>(managed::ObjectNew(managed::ClassOf<AchievementSlot>()));
        // The index ties everything together: slot i, key i and the watched value i belong to one
        // achievement.
        slot->key = Text(GameNames::kAchievementKeys[i]);
        self->slots[i] = slot;
    }
    self->masteryLevelKey = Text(GameNames::kMasteryLevelKey);
    self->bonusLevelKey = Text(GameNames::kBonusLevelKey);
    self->triggerCharacterKey = Text(GameNames::kTriggerCharacterKey);
    self->shareText = Text(kTrackerShareText);
    self->shareReward = 100;
    self->inviteText = Text(kTrackerInviteText);
    self->inviteReward = 150;
}

// An instance that fails the Live test is returned as null, so callers need a plain null check.
AchievementTracker* AchievementTracker_Find()
{
    AchievementTracker* tracker = AchievementTracker::GetInstance();
    return Live(tracker) ? tracker : nullptr;
}

// A key without a progress record is at level 0, the same level AdvanceLevel gives a new record
// before raising it. Asking does not create a record.
int32_t AchievementTracker::GetLevel(managed::String* key)
{
    AchievementProgress* progress = DataStore_FindAchievementProgress(key);
    return progress != nullptr ? progress->level : 0;
}

// The level reached is the index of the next threshold. With thresholds 10, 50 and 100, level 1
// gives 50. An unknown key, or a level past the last threshold, gives -1, and Update skips such a
// slot.
int32_t AchievementTracker::GetTarget(managed::String* key)
{
    AchievementDefinition* definition = DataStore_FindAchievementDefinition(key);
    if (definition == nullptr)
        return -1;
    return TrackerIntAt(definition->thresholds, GetLevel(key));
}

// Uses the level as index like GetTarget, but returns 0 instead of -1, so callers can add the
// result to coins without a test. A negative reward in the definition is treated as missing as
// well.
int32_t AchievementTracker::GetReward(managed::String* key)
{
    AchievementDefinition* definition = DataStore_FindAchievementDefinition(key);
    const int32_t reward = definition != nullptr ? TrackerIntAt(definition->rewards, GetLevel(key)) : -1;
    if (definition == nullptr || reward < 0)
    {
        LogTool_Log(GameFlow::kAchievementNoRewardText + GameFlow::ToStd(key), 4, 12);
        return 0;
    }
    return reward;
}

// Looks the values up once, so Update need not search the definitions each frame for slots that
// are still short. A level gained in the middle of a run leaves the slot's old target in place
// until this runs again.
void AchievementTracker::RefreshSlots()
{
    for (AchievementSlot* slot : slots)
    {
        slot->target = GetTarget(slot->key);
        slot->level = GetLevel(slot->key);
    }
}

void AchievementTracker::ClearRunFlags()
{
    LogTool_LogPlain("AchievementTracker: run flags cleared");
    for (AchievementSlot* slot : slots)
        slot->runFlag = false;
    // New targets must come with the cleared flags. Kill totals carry over: with a target of 100
    // and 120 kills, a slot cleared but not refreshed would pay the same target again at the next
    // Update.
    RefreshSlots();
}

// Gives 0 to 8. ClearRunFlags sets the count back to 0, so read it before that call.
int32_t AchievementTracker::CountRunUnlocks()
{
    int32_t count = 0;
    for (AchievementSlot* slot : slots)
        count += slot->runFlag ? 1 : 0;
    return count;
}

// Progress towards the next level as a fraction: 30 kills with a target of 120 give 0.25. It is
// not capped at 1. An empty or unknown key gives 0.
float AchievementTracker::GetStatValue(managed::String* key)
{
    if (key == nullptr || key->Length() == 0)
        return 0.0f;
    const std::string text = GameFlow::ToStd(key);
    int32_t index = -1;
    for (int32_t i = 0; i < GameFlow::kAchievementSlotCount; ++i)
    {
        if (text == GameNames::kAchievementKeys[i])
            index = i;
    }
    if (index < 0)
        return 0.0f;
    float value = 0.0f;
    if (index < 6)
    {
        value = float(TrackerKills(kTrackerSlotKinds[index]));
    }
    else
    {
        // Distance and coins come from the last run stored in the save, where TrackerWatched asks
        // the director, so this works without a running game.
        SaveData* save = TrackerSave();
        StatsRecord* overall = save != nullptr ? save->overallStats : nullptr;
        if (overall != nullptr)
            value = index == 6 ? float(overall->lastRunDistance) * 0.5f : float(overall->lastRunCoins);
    }
    const int32_t target = GetTarget(key);
    // A target of 0 would divide to infinity: no progress to show.
    return target != 0 ? value / float(target) : 0.0f;
}

void AchievementTracker::Update()
{
    GameDirector* director = GameDirector_Find();
    // A time scale of exactly 0 stops the checks, as does a missing director.
    if (director == nullptr || GameFlow::GameTimeScale() == 0.0f)
        return;
    for (int32_t i = 0; i < GameFlow::kAchievementSlotCount; ++i)
    {
        AchievementSlot* slot = slots[i];
        // The flag limits a slot to one hit per run, and the target test drops finished
        // achievements (-1) and slots not yet filled (0). Reaching the target exactly counts.
        if (slot->runFlag || slot->target <= 0 || TrackerWatched(i, director) < float(slot->target))
            continue;
        AchievementDefinition* definition = DataStore_FindAchievementDefinition(slot->key);
        if (definition == nullptr)
        {
            LogTool_Log(GameFlow::kAchievementMissingText + GameFlow::ToStd(slot->key), 4, 12);
            continue;
        }
        // Read for the popup before OnLevelReached raises the level; afterwards the same call
        // would give the next level's reward.
        const int32_t reward = GetReward(slot->key);
        slot->runFlag = true;
        // The format call takes object arguments, so the integer target is boxed first. A
        // definition without a title formats an empty text.
        managed::Object* target = managed::ValueBox(managed::GetCoreClass("System", "Int32"), &slot->target);
        managed::String* message = managed::StringFormat(definition->title != nullptr ? definition->title : Text(""), &target, 1);
        // The popup is optional: without the service, the coins and the level are still granted
        // below.
        if (GameFlow::Services().achievementPopupShow != nullptr)
            GameFlow::Services().achievementPopupShow(message, Text(std::to_string(reward)), slot->key);
        LogTool_Log("AchievementTracker: reached " + std::to_string(slot->target) + " with " + std::to_string(TrackerWatched(i, director)), 6, 12);
        OnLevelReached(slot->key);
    }
}

void AchievementTracker::OnLevelReached(managed::String* key)
{
    // Has to come before AdvanceLevel. With rewards 50 and 100 at level 0, this reads 50 and the
    // level then becomes 1; read later, it would be 100.
    const int32_t reward = GetReward(key);
    // Without a director no coins are added, but the level still advances.
    if (GameDirector* director = GameDirector_Find())
        director->bonusCoins += reward;
    AdvanceLevel(key);
    LogTool_Log("AchievementTracker: level reached " + GameFlow::ToStd(key) + ", reward " + std::to_string(reward), 6, 12);
}

void AchievementTracker::AdvanceLevel(managed::String* key)
{
    SaveData* save = TrackerSave();
    if (save == nullptr)
        return;
    AchievementProgress* progress = DataStore_FindAchievementProgress(key);
    // The first level reached makes the record at level 0, and the increment below takes it to 1.
    // lastShownLevel is not raised along with the level.
    if (progress == nullptr)
    {
        progress = NewAchievementProgress(key);
        progress->level = 0;
        progress->lastShownLevel = 0;
        managed::ListOf<AchievementProgress*>(save->achievements).Add(progress);
    }
    ++progress->level;
    // The new level sits in the save object in memory; in this path, DataStore_Save is called when
    // the mastery check adds a new unlock record.
    CheckAchievementReward();
}

void AchievementTracker::CheckAchievementReward()
{
    SaveData* save = TrackerSave();
    if (save == nullptr)
        return;
    managed::ListOf<AchievementProgress*> records(save->achievements);
    for (int32_t i = 0; i < records.Count(); ++i)
    {
        // The comparison is "at least", so later advances pass as well and find the level already
        // granted. One record is enough, hence the return after the first.
        if (records[i] != nullptr && records[i]->level >= masteryLevel)
        {
            TrackerGrantLevel(masteryLevelKey);
            return;
        }
    }
}

void AchievementTracker::CheckCharacterReward()
{
    SaveData* save = TrackerSave();
    if (save == nullptr)
        return;
    managed::ListOf<CharacterRecord*> owned(SaveData_GetCharacters(save));
    for (int32_t i = 0; i < owned.Count(); ++i)
    {
        // Should the character be listed twice, the second grant finds the record the first one
        // added.
        if (owned[i] != nullptr && GameFlow::SameText(owned[i]->key, triggerCharacterKey))
            TrackerGrantLevel(bonusLevelKey);
    }
}

// Purchases of other characters are ignored. The owned list is searched again, so the character
// has to be in it before this call for the level to be granted.
void AchievementTracker::OnCharacterBought(managed::String* key)
{
    if (GameFlow::SameText(key, triggerCharacterKey))
        CheckCharacterReward();
}

void AchievementTracker::CheckRewardSlot1() {}
void AchievementTracker::CheckRewardSlot2() {}

// Draws independently each time, so a key can occur more than once. The list is new and stays
// empty without tables, without picks or for a count of 0 or less. A null pick adds a null entry,
// which keeps the length equal to the count.
managed::Object* AchievementTracker::PickRandomKeys(int32_t count)
{
    auto* keys = static_cast<managed::ListObject*>(managed::ObjectNew(SaveData_StringListClass()));
    DataStore* store = DataStore::GetInstance();
    BalanceTables* tables = Live(store) ? store->definitions : nullptr;
    const int32_t picks = tables != nullptr ? TrackerCount(tables->rewardPicks) : 0;
    for (int32_t i = 0; i < count && picks > 0; ++i)
    {
        RewardPick* pick = managed::ListOf<RewardPick*>(tables->rewardPicks)[ve::Random_Range(0, picks)];
        managed::ListOf<managed::String*>(keys).Add(pick != nullptr ? pick->key : nullptr);
    }
    return keys;
}

// Bumps each existing progress record whose level is below its number of rewards: with three
// rewards, level 2 is bumped and level 3 is left. Definitions without a progress record or with an
// empty key are passed over, so no record is started here.
void AchievementTracker::SyncLevels()
{
    DataStore* store = DataStore::GetInstance();
    BalanceTables* tables = Live(store) ? store->definitions : nullptr;
    if (tables == nullptr)
        return;
    managed::ListOf<AchievementDefinition*> definitions(tables->achievementDefs);
    for (int32_t i = 0; i < definitions.Count(); ++i)
    {
        AchievementDefinition* definition = definitions[i];
        if (definition == nullptr)
            continue;
        AchievementProgress* progress = DataStore_FindAchievementProgress(definition->key);
        if (progress == nullptr || progress->key == nullptr || progress->key->Length() == 0)
            continue;
        if (progress->level < TrackerCount(definition->rewards))
            (void)DataStore_BumpAchievementProgress(progress->key);
    }
}

// Entries stay in the list; just their flags are reset.
void AchievementTracker::FlushNotices()
{
    managed::ListOf<AchievementNotice*> notices(pendingNotices);
    for (int32_t i = 0; i < notices.Count(); ++i)
    {
        if (notices[i] != nullptr && notices[i]->shown)
            notices[i]->shown = false;
    }
}

namespace
{
    // A plain function around the template, so that it can be registered as the private Awake
    // method.
    void TrackerAwake(AchievementTracker* self) { SingletonBehaviour_Awake<AchievementTracker>(self); }
}

void DeclareAchievementTrackerClasses(managed::Image* image)
{
    using namespace managed;
    // Declared ahead of the tracker, whose slot fields use this class as their type.
    auto slot = DeclareClass<AchievementSlot>(image, "", "AchievementSlot", nullptr, kClassPublic | kClassSerializable);
    slot.Field("runFlag", &AchievementSlot::runFlag);
    slot.Field("target", &AchievementSlot::target);
    slot.Field("key", &AchievementSlot::key);
    slot.Field("level", &AchievementSlot::level);
    slot.FieldOf("displayRef", &AchievementSlot::displayRef, TypeRef{GetCoreClass("System", "Object")});

    auto notice = DeclareClass<AchievementNotice>(image, "", "AchievementNotice", nullptr, kClassPublic | kClassSerializable);
    notice.Field("key", &AchievementNotice::key);
    notice.Field("shown", &AchievementNotice::shown);

    auto tracker = DeclareClass<AchievementTracker>(image, "", "AchievementTracker", ClassOf<ve::MonoBehaviour>());
    tracker.Field("masteryLevel", &AchievementTracker::masteryLevel);
    tracker.FieldOf("pendingNotices", &AchievementTracker::pendingNotices, TypeRef{TrackerNoticeListClass()}, kFieldPrivate | kFieldNotSerialized);
    const int32_t slotsAt = detail::MemberOffset<AchievementTracker>(&AchievementTracker::slots);
    for (int32_t i = 0; i < GameFlow::kAchievementSlotCount; ++i)
    {
        // Each array element becomes a field of its own at its offset: slot3 lies two pointers
        // after the start of the array. The array therefore has to stay contiguous and as long as
        // the name table.
        tracker.FieldAt(kTrackerSlotFields[i], TypeRef{slot.Get()}, slotsAt + i * int32_t(sizeof(AchievementSlot*)), kFieldPrivate | kFieldNotSerialized);
    }
    tracker.Field("masteryLevelKey", &AchievementTracker::masteryLevelKey);
    tracker.Field("bonusLevelKey", &AchievementTracker::bonusLevelKey);
    tracker.Field("triggerCharacterKey", &AchievementTracker::triggerCharacterKey);
    tracker.Field("shareText", &AchievementTracker::shareText);
    tracker.Field("shareReward", &AchievementTracker::shareReward);
    tracker.Field("inviteText", &AchievementTracker::inviteText);
    tracker.Field("inviteReward", &AchievementTracker::inviteReward);
    tracker.InstanceMethod<&AchievementTracker_ctor>(".ctor");
    DeclareSingletonMembers(tracker, false);
    tracker.InstanceMethod<&TrackerAwake>("Awake", kMethodPrivate);
    tracker.Method<&AchievementTracker::GetLevel>("GetLevel");
    tracker.Method<&AchievementTracker::GetTarget>("GetTarget");
    tracker.Method<&AchievementTracker::GetReward>("GetReward");
    tracker.Method<&AchievementTracker::RefreshSlots>("RefreshSlots");
    tracker.Method<&AchievementTracker::ClearRunFlags>("ClearRunFlags");
    tracker.Method<&AchievementTracker::CountRunUnlocks>("CountRunUnlocks");
    tracker.Method<&AchievementTracker::GetStatValue>("GetStatValue");
    tracker.Method<&AchievementTracker::Update>("Update", kMethodPrivate);
    tracker.Method<&AchievementTracker::OnLevelReached>("OnLevelReached");
    tracker.Method<&AchievementTracker::AdvanceLevel>("AdvanceLevel");
    tracker.Method<&AchievementTracker::CheckAchievementReward>("CheckAchievementReward");
    tracker.Method<&AchievementTracker::CheckCharacterReward>("CheckCharacterReward");
    tracker.Method<&AchievementTracker::OnCharacterBought>("OnCharacterBought");
    tracker.Method<&AchievementTracker::CheckRewardSlot1>("CheckRewardSlot1");
    tracker.Method<&AchievementTracker::CheckRewardSlot2>("CheckRewardSlot2");
    tracker.Method<&AchievementTracker::PickRandomKeys>("PickRandomKeys").Returns(SaveData_StringListClass());
    tracker.Method<&AchievementTracker::SyncLevels>("SyncLevels");
    tracker.Method<&AchievementTracker::FlushNotices>("FlushNotices");
}
