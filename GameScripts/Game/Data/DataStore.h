#pragma once
// DataStore ("Assembly-CSharp.dll", global namespace): the game's definitions and the player's
// progress. Awake loads the definitions document and both stored copies of the progress (the
// preferences copy under `progressKey` and the file copy named `progressKey`), keeps the copy with
// the later stamp, and the frame update saves on a timer, asks the cloud save for uploads and
// definitions checks. The operations below are what the rest of the game calls while playing.
//
// Stored copies: the preferences copy; the file copy, read from the persistent-data folder, else
// from the streaming assets, and written (with `fileMode`) only to the persistent-data folder, a
// new file renamed over the old. A stored copy that cannot be read or is undated is kept aside
// under "<progressKey>.damaged" (numbered when taken) before anything is written over it.
//
// When no stored copy could be used the new save waits for the cloud copy: the cloud save fetches
// the device copy before its first upload, and a readable, dated one replaces the new save (a new
// save is never newer than what the cloud holds) instead of being written over by it.
//
// A loaded save whose `levelStats` holds fewer than GameData::kLevelStatsCount records (or empty
// places) is given the missing records, so the per-level statistics keep counting.
//
// Stamps (`saveDate` and the cloud and daily-reward dates): local time "yyyy-MM-dd HH:mm:ss",
// written and read by GameData::FormatStamp / ParseStamp whatever the locale.
#include <cstdint>
#include <optional>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"

namespace GameData
{
    inline constexpr const char* kDamagedSuffix = ".damaged";
    // What the platform reports for a device without an identifier.
    inline constexpr const char* kNoDeviceIdentifier = "n/a";

    // A local wall-clock date and time to the second.
    struct Stamp
    {
        int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        auto operator<=>(const Stamp&) const = default;
    };
    // "yyyy-MM-dd HH:mm:ss".
    std::string FormatStamp(const Stamp& stamp);
    // Blanks around the text are allowed; anything else that is not the form (or not a real date
    // and time) gives nothing.
    std::optional<Stamp> ParseStamp(const std::string& text);
    // The local time of a moment in seconds since 1970 (UTC).
    Stamp LocalStampOf(int64_t unixSeconds);
    // Now, as a local stamp.
    Stamp LocalStampNow();
}

class DataStore : public SingletonBehaviour<DataStore>
{
public:
    BalanceTables* definitions;             // [null]
    SaveData* save;                         // [null]
    bool autosaveEnabled;                   // [true]
    float autosaveInterval;                 // [30]
    int32_t settingHundred;                 // [100], not read
    float lastCloudUpload;                  // [0] game seconds
    float lastDefinitionsCheck;             // [0] game seconds
    float autosaveCountdown;                // [5], the interval from Awake on
    managed::String* definitionsFileName;   // [GameNames::kDefinitionsFile]
    managed::String* progressKey;           // [GameNames::kProgressKey]
    bool fileMode;                          // [false]
    bool loaded;                            // [false]
    // Not a script field: the current save was made new because no stored copy could be used, and
    // the cloud copy has not been asked for yet.
    bool awaitsCloudCopy;
};
void DataStore_ctor(DataStore* self);

// ---- Start-up, loading, saving ----
void DataStore_Awake(DataStore* self);
void DataStore_Update(DataStore* self);
void DataStore_LoadDefinitions(DataStore* self);
void DataStore_LoadProgress(DataStore* self);
// fileCopy and prefsCopy may be null (absent).
void DataStore_ChooseSave(DataStore* self, SaveData* fileCopy, SaveData* prefsCopy);
SaveData* DataStore_CreateNewSave(DataStore* self);
void DataStore_ResetSave();
// Writes the current progress document to the persistent-data folder under the first free
// kept-aside name ("<progressKey>.damaged", numbered when taken); nothing without a save. A failure
// is logged.
void DataStore_KeepProgressAside();
void DataStore_EnsureDeviceId();
// Writes the progress document; a failure is logged and changes nothing but the new stamp in memory.
void DataStore_Save();
void DataStore_ExportDefinitions(DataStore* self);
void DataStore_ApplyDefinitionsText(DataStore* self, managed::String* text);
// The registered store's progress document now (null without a store or save).
managed::String* DataStore_ProgressDocument();
// Whether the registered store's save was made new at load and waits for the cloud copy.
bool DataStore_AwaitsCloudCopy();
// The cloud's answer for a new save that waits for it: the cloud copy's document, or null when the
// cloud holds none. A readable, dated copy becomes the current save and is stored; otherwise the new
// save stays. Either way the save no longer waits.
void DataStore_TakeCloudCopy(managed::String* document);

// ---- Lookups (first match wins; nothing without a table or a match) ----
CharacterDefinition* DataStore_FindCharacterDefinition(managed::String* key);
BundleDefinition* DataStore_FindBundleDefinition(managed::String* key);
BundleEntry* DataStore_GetFirstBundleEntry();
UpgradeDefinition* DataStore_FindUpgradeDefinition(managed::String* key);
EnemyDefinition* DataStore_FindEnemyDefinition(managed::String* text);
AchievementDefinition* DataStore_FindAchievementDefinition(managed::String* key);
LevelDefinition* DataStore_FindLevelByName(managed::String* sceneName);
ItemDefinition* DataStore_FindItemDefinition(managed::String* text);
ItemVisual* DataStore_FindItemVisual(managed::String* key);
EffectDefinition* DataStore_FindEffectDefinition(managed::String* text);
int32_t DataStore_IndexOfSelectedLevel();
int32_t DataStore_IndexOfCurrentCharacter();

// ---- Statistics ----
void DataStore_AddPlayedGame();
void DataStore_AddScore(int32_t value);
void DataStore_RecordScore(int32_t value);
void DataStore_AddMeters(int32_t value);
void DataStore_RecordBestMeters(int32_t value);
void DataStore_AddBulletFired();
void DataStore_AddHit();
void DataStore_AddKill(int32_t kind);
void DataStore_AddRunTally(int32_t value);
void DataStore_AddRunTallyB(int32_t value);
void DataStore_AddRunTallyC(int32_t value);
StatsRecord* DataStore_GetLevelStats(int32_t index);

// ---- Characters ----
CharacterRecord* DataStore_GetCharacter(int32_t index);
int32_t DataStore_GetCurrentCharacterIndex();
CharacterRecord* DataStore_GetCurrentCharacter();
CharacterRecord* DataStore_FindOwnedCharacter(managed::String* key);
void DataStore_AddCharacter(CharacterRecord* record);
managed::Object* DataStore_GetCurrentUpgradeKeys();  // List<string>, null without a character

// ---- Items ----
HeldItem* DataStore_GetItem(managed::String* key);
int32_t DataStore_GetItemCount(managed::String* key);
void DataStore_AddItem(managed::String* key, int32_t amount);
bool DataStore_UseItem(managed::String* key);
bool DataStore_IsEquipped(managed::String* key);
void DataStore_Unequip(managed::String* key);

// ---- Levels, achievements and entries ----
LevelUnlock* DataStore_FindLevelUnlock(managed::String* key);
AchievementProgress* DataStore_FindAchievementProgress(managed::String* key);
AchievementProgress* DataStore_BumpAchievementProgress(managed::String* key);
PlainEntry* DataStore_GetPlainEntry(int32_t index);
bool DataStore_ListContainsKey(managed::Object* speciesList, managed::String* key);
void DataStore_BuildSpeciesList();
SpeciesEntry* DataStore_GetSpeciesEntry(managed::String* key);
void DataStore_SetSpeciesValue(managed::String* key, bool value);

void DeclareDataStoreClasses(managed::Image* image);
