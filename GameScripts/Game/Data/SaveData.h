#pragma once
// The player's progress ("Assembly-CSharp.dll", global namespace): SaveData and the records it
// holds. The fields are the progress document's JSON members, declared in document order; the data
// store writes the whole record with the engine's JSON utility in one call and reads it back in one.
// Every nested record is made when its owner is made, so each is written as an object.
//
// The 8-byte values no part of the data core reads (`extraValue1`, `extraRef`) are texts.
#include <cstdint>

#include "GameScripts/Game/Core/GameNames.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace GameData
{
    // A new save's coins.
    inline constexpr int32_t kNewSaveCoins = 1300;
    // How many per-level statistics a new save holds (the director's level index 0 to 2).
    inline constexpr int32_t kLevelStatsCount = 3;
    // The kill kinds counted one by one (EnemyKind 0 to 14).
    inline constexpr int32_t kKillKindCount = 15;
    // The level a new save selects, and the key of a held item made without one.
    inline constexpr const char* kDefaultSelectedLevel = GameNames::kTimedLevel;
    inline constexpr const char* kDefaultHeldItemKey = "item";
}

class KillCounters : public managed::Object
{
public:
    int32_t kind0, kind1, kind2, kind3, kind4, kind5, kind6, kind7, kind8, kind9, kind10, kind11, kind12, kind13, kind14;
};
// The counter of a kind 0 to 14 (null outside).
int32_t* KillCounters_Slot(KillCounters* self, int32_t kind);
int32_t KillCounters_SumGroupA(KillCounters* self);  // kinds 0 to 4
int32_t KillCounters_SumGroupB(KillCounters* self);  // kinds 5 to 8
int32_t KillCounters_SumGroupC(KillCounters* self);  // kinds 9 to 14

class StatsRecord : public managed::Object
{
public:
    int32_t lastScore;
    int32_t bestScore;
    int32_t shotsFired;
    int32_t hits;
    int32_t metersTotal;
    int32_t bestMeters;
    int32_t gamesPlayed;
    int32_t scoreTotal;
    int32_t killsTotal;
    KillCounters* kills;  // made with the record
    int32_t lastRunCoins;
    int32_t lastRunDistance;
    int32_t tallyA;
    int32_t tallyB;
    int32_t tallyC;
};

class CharacterRecord : public managed::Object
{
public:
    managed::String* key;
    managed::Object* upgrades;      // List<string> [empty]
    managed::Object* upgradeFlags;  // List<bool> [empty]
    StatsRecord* stats;             // [a default record]
    managed::String* extraRef;      // not read here
};

class AchievementProgress : public managed::Object
{
public:
    managed::String* key;
    int32_t level;
    int32_t lastShownLevel;
};

class LevelUnlock : public managed::Object
{
public:
    managed::String* key;
    bool mark1;
    bool mark2;
    bool mark3;
    bool unlocked;
    bool seen;
};

class HeldItem : public managed::Object
{
public:
    managed::String* key;  // [GameData::kDefaultHeldItemKey]
    int32_t count;
};

class SpeciesEntry : public managed::Object
{
public:
    managed::String* key;  // [""]
    bool value;            // discovered
};

class SaveData : public managed::Object
{
public:
    managed::String* extraText;          // [""]
    StatsRecord* overallStats;           // [a default record]
    managed::Array* levelStats;          // StatsRecord[] [empty; a new save holds 3]
    managed::Object* characters;         // List<CharacterRecord> [null: made on first use]
    int32_t coins;                       // [0; a new save 1300]
    int32_t currentCharacter;            // [0]
    managed::Object* achievements;       // List<AchievementProgress> [empty]
    managed::Object* levelUnlocks;       // List<LevelUnlock> [empty]
    float optionLevel1;                  // [1] the effects volume
    float optionLevel2;                  // [1] the music volume
    float optionLevel3;                  // [0.3] the controls' opacity
    int32_t controlToggle;               // [0] tilt steering
    int32_t optionToggle2;               // [1] the button mode
    int32_t optionToggle3;               // [0] the extra toggle
    managed::String* saveDate;           // [""] GameData stamp form
    bool optionFlag1;                    // [false] the saved-run flag
    bool altVisuals;                     // [false] the environment variant
    bool optionFlag2;                    // [true] high quality
    managed::String* selectedLevel;      // [GameData::kDefaultSelectedLevel]
    managed::String* extraText2;         // [""]
    managed::String* extraText3;         // [""]
    managed::String* extraValue1;        // [""] not read here
    managed::String* dailyRewardDate;    // [""] stamp form
    int32_t dailyRewardDay;              // [-1]
    bool socialLoginRewarded;
    bool inviteRewarded;
    managed::Object* invitedIds;         // List<string> [empty]
    bool shareRewarded;
    managed::String* deviceId;           // [""]
    managed::String* socialUserId;       // [""]
    int32_t keepDeviceId;                // [0]
    managed::String* cloudSavedAtDevice; // [""] stamp form
    managed::String* cloudSavedAtSocial; // [""] stamp form
    int32_t shopSelection;               // [-1]
    managed::Object* items;              // List<HeldItem> [empty]
    managed::Object* equippedItems;      // List<string> [empty]
    int32_t equipSlots;                  // [1]
    managed::String* lastDiscoveryKey;   // [""]
    managed::Array* species;             // SpeciesEntry[] [null: built on first use]
    float lastDiscoveryTime;             // [0] game seconds
};

// New records with their defaults (what the managed constructors make).
SaveData* NewSaveData();
StatsRecord* NewStatsRecord();
CharacterRecord* NewCharacterRecord(managed::String* key);
AchievementProgress* NewAchievementProgress(managed::String* key);
LevelUnlock* NewLevelUnlock(managed::String* key);
HeldItem* NewHeldItem(managed::String* key, int32_t count);
SpeciesEntry* NewSpeciesEntry(managed::String* key, bool value);

// The characters list, made empty on first use; the setter replaces it.
managed::Object* SaveData_GetCharacters(SaveData* self);
void SaveData_SetCharacters(SaveData* self, managed::Object* characters);
int32_t SaveData_GetCoins(SaveData* self);
// Negative amounts store 0.
void SaveData_SetCoins(SaveData* self, int32_t coins);

// The managed classes of the lists and arrays above (List<T> inflated, T[]).
managed::Class* SaveData_ListClassOf(managed::Class* element);
managed::Class* SaveData_StringListClass();

void DeclareSaveDataClasses(managed::Image* image);
