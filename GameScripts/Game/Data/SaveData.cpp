/*
 * Builds the player's save records with their starting values and declares their classes to the
 * managed runtime. A new save is allocated first and then filled by its constructor function,
 * which in turn creates the nested statistics and lists. The same constructor functions are
 * registered as ".ctor", so an object constructed through the managed class gets the same defaults
 * as one made here. Some creation functions skip the constructor and set the fields directly, so a
 * changed default may have to be made in both places.
 */
#include "GameScripts/Game/Data/SaveData.h"

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataText.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // Allocates an object of T's managed class and runs none of the constructor functions below.
    // The caller must run the matching one or fill in the fields itself.
    template <class T>
    T* SaveNewRaw()
    {
        return static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
    }

    managed::Class* SaveStringClass() { return managed::GetCoreClass("System", "String"); }

    void KillCounters_ctor(KillCounters*) {}

    // The counters are allocated raw because KillCounters_ctor does nothing. If that constructor
    // ever sets a default, this line would bypass it.
    void StatsRecord_ctor(StatsRecord* self) { self->kills = SaveNewRaw<KillCounters>(); }

    // Leaves key and extraRef alone; NewCharacterRecord sets the key afterwards. The two lists and
    // the statistics are created per record, so characters never share them.
    void CharacterRecord_ctor(CharacterRecord* self)
    {
        self->upgrades = GameData::NewListOf(SaveStringClass());
        self->upgradeFlags = GameData::NewListOf(managed::GetCoreClass("System", "Boolean"));
        self->stats = NewStatsRecord();
    }

    void AchievementProgress_ctor(AchievementProgress*) {}
    void LevelUnlock_ctor(LevelUnlock*) {}
    // This default key is seen only when the object is built through ".ctor"; NewHeldItem skips
    // this function and stores the caller's key.
    void HeldItem_ctor(HeldItem* self) { self->key = managed::StringNew(GameData::kDefaultHeldItemKey); }
    void SpeciesEntry_ctor(SpeciesEntry* self) { self->key = managed::StringNew(""); }

    void SaveData_ctor(SaveData* self)
    {
        // One string object serves all the blank text fields. Managed strings are immutable, so
        // sharing is harmless: giving one field a new text replaces only that field's reference.
        managed::String* empty = managed::StringNew("");
        self->extraText = empty;
        self->overallStats = NewStatsRecord();
        // An array of length zero rather than null, so its length can be read at once, but an
        // index must be checked against it first.
        self->levelStats = managed::ArrayNew(managed::ClassOf<StatsRecord>(), 0);
        // Left null on purpose for SaveData_GetCharacters, which makes the list on first use. Code
        // that reads the field directly must be ready for null.
        self->characters = nullptr;
        self->achievements = GameData::NewListOf(managed::ClassOf<AchievementProgress>());
        self->levelUnlocks = GameData::NewListOf(managed::ClassOf<LevelUnlock>());
        self->optionLevel1 = 1.0f;
        self->optionLevel2 = 1.0f;
        self->optionLevel3 = 0.3f;
        self->optionToggle2 = 1;
        self->saveDate = empty;
        self->optionFlag2 = true;
        self->selectedLevel = managed::StringNew(GameData::kDefaultSelectedLevel);
        self->extraText2 = empty;
        self->extraText3 = empty;
        self->extraValue1 = empty;
        self->dailyRewardDate = empty;
        // Starts below zero, as shopSelection does, so neither value can be used as an index
        // before it has been checked.
        self->dailyRewardDay = -1;
        self->invitedIds = GameData::NewListOf(SaveStringClass());
        self->deviceId = empty;
        self->socialUserId = empty;
        self->cloudSavedAtDevice = empty;
        self->cloudSavedAtSocial = empty;
        self->shopSelection = -1;
        self->items = GameData::NewListOf(managed::ClassOf<HeldItem>());
        self->equippedItems = GameData::NewListOf(SaveStringClass());
        // One slot while equippedItems is still empty: the number of slots and the number of
        // equipped items are separate values.
        self->equipSlots = 1;
        self->lastDiscoveryKey = empty;
        // Unlike characters, this has no accessor below that fills it on demand, so a reader must
        // expect null until an array is assigned.
        self->species = nullptr;
        self->lastDiscoveryTime = 0.0f;
    }

    // Pairs the allocation with its constructor function, which is passed as a template argument
    // and so is fixed at compile time. It must accept a T*.
    template <class T, auto Constructor>
    T* SaveNewConstructed()
    {
        T* record = SaveNewRaw<T>();
        Constructor(record);
        return record;
    }
}

// Returns the address of the counter, so the caller can read or increase it in place. Kind 6 gives
// the address of kind6, while -1 or 15 gives null, which the caller must test for before writing.
// The lookup relies on the counters staying adjacent and in numeric order in the record.
int32_t* KillCounters_Slot(KillCounters* self, int32_t kind)
{
    if (kind < 0 || kind >= GameData::kKillKindCount)
        return nullptr;
    // kind0 … kind14 are consecutive int32 members.
    return &self->kind0 + kind;
}

// The three groups do not overlap and together cover all fifteen counters: with every counter at 1
// they give 5, 4 and 6. A counter added later must be put into one of them by hand. The sums are
// worked out on each call and stored nowhere.
int32_t KillCounters_SumGroupA(KillCounters* self) { return self->kind0 + self->kind1 + self->kind2 + self->kind3 + self->kind4; }
int32_t KillCounters_SumGroupB(KillCounters* self) { return self->kind5 + self->kind6 + self->kind7 + self->kind8; }
int32_t KillCounters_SumGroupC(KillCounters* self)
{
    return self->kind9 + self->kind10 + self->kind11 + self->kind12 + self->kind13 + self->kind14;
}

SaveData* NewSaveData() { return SaveNewConstructed<SaveData, &SaveData_ctor>(); }
// Each call makes a separate record with its own kill counters, which keeps the overall statistics
// apart from those of each character.
StatsRecord* NewStatsRecord() { return SaveNewConstructed<StatsRecord, &StatsRecord_ctor>(); }

// The key is set after the constructor has run, and the record keeps the reference it is given.
CharacterRecord* NewCharacterRecord(managed::String* key)
{
    CharacterRecord* record = SaveNewConstructed<CharacterRecord, &CharacterRecord_ctor>();
    record->key = key;
    return record;
}

// Allocates raw, since AchievementProgress_ctor is empty. Only the key is set here; the levels
// stay as the allocation left them.
AchievementProgress* NewAchievementProgress(managed::String* key)
{
    AchievementProgress* record = SaveNewRaw<AchievementProgress>();
    record->key = key;
    return record;
}

LevelUnlock* NewLevelUnlock(managed::String* key)
{
    LevelUnlock* record = SaveNewRaw<LevelUnlock>();
    record->key = key;
    return record;
}

// Skipping HeldItem_ctor avoids creating a default key that would be replaced at once. The count
// is stored as given, without a range check.
HeldItem* NewHeldItem(managed::String* key, int32_t count)
{
    HeldItem* record = SaveNewRaw<HeldItem>();
    record->key = key;
    record->count = count;
    return record;
}

SpeciesEntry* NewSpeciesEntry(managed::String* key, bool value)
{
    SpeciesEntry* record = SaveNewRaw<SpeciesEntry>();
    record->key = key;
    record->value = value;
    return record;
}

// Reading can change the save: a null list is replaced by a new empty one, which is stored before
// it is returned. Later calls return that same list, so adding to the result adds to the save.
managed::Object* SaveData_GetCharacters(SaveData* self)
{
    if (self->characters == nullptr)
        self->characters = GameData::NewListOf(managed::ClassOf<CharacterRecord>());
    return self->characters;
}

// Stores the reference without copying the list. Passing null is allowed, as the next
// SaveData_GetCharacters then starts a new empty list.
void SaveData_SetCharacters(SaveData* self, managed::Object* characters) { self->characters = characters; }

int32_t SaveData_GetCoins(SaveData* self) { return self->coins; }

// Keeps the balance from going negative: 120 is stored as 120, -20 as 0. The limit holds only for
// changes made through this function, not for direct writes to the field.
void SaveData_SetCoins(SaveData* self, int32_t coins) { self->coins = coins < 0 ? 0 : coins; }

// Makes the closed generic class from the open List`1, whose suffix says that it takes one type
// argument. With the string class as element the result is List<string>.
managed::Class* SaveData_ListClassOf(managed::Class* element)
{
    return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
}

managed::Class* SaveData_StringListClass() { return SaveData_ListClassOf(SaveStringClass()); }

// Records are declared before the classes that refer to them, from KillCounters up to SaveData, so
// the element classes are already declared when the list and array types are built from them. Keep
// that order when adding a record.
void DeclareSaveDataClasses(managed::Image* image)
{
    using namespace managed;
    const uint32_t kRecord = kClassPublic | kClassSerializable;

    auto kills = DeclareClass<KillCounters>(image, "", "KillCounters", nullptr, kRecord);
    {
        // This table and the names below are matched by index alone, so both must keep the same
        // order. Swapping two entries in one of them would expose a counter under another's name.
        int32_t KillCounters::*const members[GameData::kKillKindCount] = {
            &KillCounters::kind0,  &KillCounters::kind1,  &KillCounters::kind2,  &KillCounters::kind3,  &KillCounters::kind4,
            &KillCounters::kind5,  &KillCounters::kind6,  &KillCounters::kind7,  &KillCounters::kind8,  &KillCounters::kind9,
            &KillCounters::kind10, &KillCounters::kind11, &KillCounters::kind12, &KillCounters::kind13, &KillCounters::kind14};
        const char* names[GameData::kKillKindCount] = {"kind0", "kind1", "kind2",  "kind3",  "kind4",  "kind5",  "kind6", "kind7",
                                                       "kind8", "kind9", "kind10", "kind11", "kind12", "kind13", "kind14"};
        for (int32_t i = 0; i < GameData::kKillKindCount; ++i)
            kills.Field(names[i], members[i]);
    }
    kills.InstanceMethod<&KillCounters_ctor>(".ctor");
    kills.InstanceMethod<&KillCounters_SumGroupA>("SumGroupA");
    kills.InstanceMethod<&KillCounters_SumGroupB>("SumGroupB");
    kills.InstanceMethod<&KillCounters_SumGroupC>("SumGroupC");

    auto stats = DeclareClass<StatsRecord>(image, "", "StatsRecord", nullptr, kRecord);
    // The managed field name is the string, not the C++ member name. Renaming a member leaves the
    // declared name as it was unless the string is changed too.
    stats.Field("lastScore", &StatsRecord::lastScore);
    stats.Field("bestScore", &StatsRecord::bestScore);
    stats.Field("shotsFired", &StatsRecord::shotsFired);
    stats.Field("hits", &StatsRecord::hits);
    stats.Field("metersTotal", &StatsRecord::metersTotal);
    stats.Field("bestMeters", &StatsRecord::bestMeters);
    stats.Field("gamesPlayed", &StatsRecord::gamesPlayed);
    stats.Field("scoreTotal", &StatsRecord::scoreTotal);
    stats.Field("killsTotal", &StatsRecord::killsTotal);
    stats.Field("kills", &StatsRecord::kills);
    stats.Field("lastRunCoins", &StatsRecord::lastRunCoins);
    stats.Field("lastRunDistance", &StatsRecord::lastRunDistance);
    stats.Field("tallyA", &StatsRecord::tallyA);
    stats.Field("tallyB", &StatsRecord::tallyB);
    stats.Field("tallyC", &StatsRecord::tallyC);
    stats.InstanceMethod<&StatsRecord_ctor>(".ctor");

    // Built once and used for three fields: a character's upgrades and the save's invitedIds and
    // equippedItems.
    const TypeRef stringList{SaveData_StringListClass()};
    auto character = DeclareClass<CharacterRecord>(image, "", "CharacterRecord", nullptr, kRecord);
    character.Field("key", &CharacterRecord::key);
    // FieldOf is given the exact list class, which must agree with what CharacterRecord_ctor
    // creates: strings for upgrades, booleans for upgradeFlags.
    character.FieldOf("upgrades", &CharacterRecord::upgrades, stringList);
    character.FieldOf("upgradeFlags", &CharacterRecord::upgradeFlags, TypeRef{SaveData_ListClassOf(GetCoreClass("System", "Boolean"))});
    character.Field("stats", &CharacterRecord::stats);
    character.Field("extraRef", &CharacterRecord::extraRef);
    character.InstanceMethod<&CharacterRecord_ctor>(".ctor");

    auto achievement = DeclareClass<AchievementProgress>(image, "", "AchievementProgress", nullptr, kRecord);
    achievement.Field("key", &AchievementProgress::key);
    achievement.Field("level", &AchievementProgress::level);
    achievement.Field("lastShownLevel", &AchievementProgress::lastShownLevel);
    achievement.InstanceMethod<&AchievementProgress_ctor>(".ctor");

    auto unlock = DeclareClass<LevelUnlock>(image, "", "LevelUnlock", nullptr, kRecord);
    unlock.Field("key", &LevelUnlock::key);
    unlock.Field("mark1", &LevelUnlock::mark1);
    unlock.Field("mark2", &LevelUnlock::mark2);
    unlock.Field("mark3", &LevelUnlock::mark3);
    unlock.Field("unlocked", &LevelUnlock::unlocked);
    unlock.Field("seen", &LevelUnlock::seen);
    unlock.InstanceMethod<&LevelUnlock_ctor>(".ctor");

    auto held = DeclareClass<HeldItem>(image, "", "HeldItem", nullptr, kRecord);
    held.Field("key", &HeldItem::key);
    held.Field("count", &HeldItem::count);
    held.InstanceMethod<&HeldItem_ctor>(".ctor");

    auto species = DeclareClass<SpeciesEntry>(image, "", "SpeciesEntry", nullptr, kRecord);
    species.Field("key", &SpeciesEntry::key);
    species.Field("value", &SpeciesEntry::value);
    species.InstanceMethod<&SpeciesEntry_ctor>(".ctor");

    auto save = DeclareClass<SaveData>(image, "", "SaveData", nullptr, kRecord);
    save.Field("extraText", &SaveData::extraText);
    save.Field("overallStats", &SaveData::overallStats);
    // An array class, not a list, to match the ArrayNew call in SaveData_ctor. The species field
    // is declared as an array as well.
    save.FieldOf("levelStats", &SaveData::levelStats, TypeRef{ArrayClassOf(ClassOf<StatsRecord>(), 1)});
    save.FieldOf("characters", &SaveData::characters, TypeRef{SaveData_ListClassOf(ClassOf<CharacterRecord>())});
    save.Field("coins", &SaveData::coins);
    save.Field("currentCharacter", &SaveData::currentCharacter);
    save.FieldOf("achievements", &SaveData::achievements, TypeRef{SaveData_ListClassOf(ClassOf<AchievementProgress>())});
    save.FieldOf("levelUnlocks", &SaveData::levelUnlocks, TypeRef{SaveData_ListClassOf(ClassOf<LevelUnlock>())});
    save.Field("optionLevel1", &SaveData::optionLevel1);
    save.Field("optionLevel2", &SaveData::optionLevel2);
    save.Field("optionLevel3", &SaveData::optionLevel3);
    save.Field("controlToggle", &SaveData::controlToggle);
    save.Field("optionToggle2", &SaveData::optionToggle2);
    save.Field("optionToggle3", &SaveData::optionToggle3);
    save.Field("saveDate", &SaveData::saveDate);
    save.Field("optionFlag1", &SaveData::optionFlag1);
    save.Field("altVisuals", &SaveData::altVisuals);
    save.Field("optionFlag2", &SaveData::optionFlag2);
    save.Field("selectedLevel", &SaveData::selectedLevel);
    save.Field("extraText2", &SaveData::extraText2);
    save.Field("extraText3", &SaveData::extraText3);
    save.Field("extraValue1", &SaveData::extraValue1);
    save.Field("dailyRewardDate", &SaveData::dailyRewardDate);
    save.Field("dailyRewardDay", &SaveData::dailyRewardDay);
    save.Field("socialLoginRewarded", &SaveData::socialLoginRewarded);
    save.Field("inviteRewarded", &SaveData::inviteRewarded);
    save.FieldOf("invitedIds", &SaveData::invitedIds, stringList);
    save.Field("shareRewarded", &SaveData::shareRewarded);
    save.Field("deviceId", &SaveData::deviceId);
    save.Field("socialUserId", &SaveData::socialUserId);
    save.Field("keepDeviceId", &SaveData::keepDeviceId);
    save.Field("cloudSavedAtDevice", &SaveData::cloudSavedAtDevice);
    save.Field("cloudSavedAtSocial", &SaveData::cloudSavedAtSocial);
    save.Field("shopSelection", &SaveData::shopSelection);
    save.FieldOf("items", &SaveData::items, TypeRef{SaveData_ListClassOf(ClassOf<HeldItem>())});
    save.FieldOf("equippedItems", &SaveData::equippedItems, stringList);
    save.Field("equipSlots", &SaveData::equipSlots);
    save.Field("lastDiscoveryKey", &SaveData::lastDiscoveryKey);
    save.FieldOf("species", &SaveData::species, TypeRef{ArrayClassOf(ClassOf<SpeciesEntry>(), 1)});
    save.Field("lastDiscoveryTime", &SaveData::lastDiscoveryTime);
    save.InstanceMethod<&SaveData_ctor>(".ctor");
    // The C++ signature says only managed::Object*, so the list class is stated for the result
    // here and for the argument of the setter below. Parameter 0 is the list; self is not counted.
    save.InstanceMethod<&SaveData_GetCharacters>("GetCharacters").Returns(SaveData_ListClassOf(ClassOf<CharacterRecord>()));
    save.InstanceMethod<&SaveData_SetCharacters>("SetCharacters").Param(0, SaveData_ListClassOf(ClassOf<CharacterRecord>()));
    save.InstanceMethod<&SaveData_GetCoins>("GetCoins");
    save.InstanceMethod<&SaveData_SetCoins>("SetCoins");
}
