/*
 * Holds the game's balance definitions and the player's progress in one registered store object,
 * and offers free functions that read and change both. Awake loads the definitions first and the
 * progress second, because a new save unlocks the first level found in the definitions. Progress
 * may lie in a file and in the preferences; the copy with the later save date is taken, and one
 * without a readable date is unusable. Saving stamps the date and writes to one of the two places,
 * chosen by fileMode. The helpers look up the current save and tables on each call, since loading,
 * resetting or a cloud copy replaces the whole object. Update drives the autosave, the cloud
 * upload and the definitions check.
 */
#include "GameScripts/Game/Data/DataStore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <exception>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataCloudSync.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/JsonUtility.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Utilities/RepeatableRun.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace GameData
{
    // Zero-padded fixed-width fields give exactly the form ParseStamp accepts: 5 March 2024,
    // 7:08:09 becomes "2024-03-05 07:08:09", 19 characters. The two functions must change
    // together, because a saved date that no longer parses makes the whole copy count as undated.
    std::string FormatStamp(const Stamp& stamp)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute,
                      stamp.second);
        return text;
    }

    // Accepts the 19-character form with blanks around it and nothing else. " 2024-03-05 07:08:09
    // " parses, while "2024-3-5 07:08:09" fails on its length and "2024/03/05 07:08:09" on its
    // separators. Failure is an empty optional, never a partly filled stamp.
    std::optional<Stamp> ParseStamp(const std::string& text)
    {
        size_t begin = 0;
        size_t end = text.size();
        while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
            ++begin;
        while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
            --end;
        // "yyyy-MM-dd HH:mm:ss": digits where the form has letters, the separators where it has them.
        static constexpr char kForm[] = "dddd-dd-dd dd:dd:dd";
        constexpr size_t kLength = sizeof(kForm) - 1;
        // The exact length is checked before the loop, so text[begin + i] stays inside the trimmed
        // text for each position of the form.
        if (end - begin != kLength)
            return std::nullopt;
        int values[6] = {};
        int field = 0;
        for (size_t i = 0; i < kLength; ++i)
        {
            const char c = text[begin + i];
            if (kForm[i] == 'd')
            {
                if (c < '0' || c > '9')
                    return std::nullopt;
                // Digits build the number from the left: "2024" goes 2, 20, 202, 2024. The form
                // allows at most four digits in a field, so the int cannot overflow.
                values[field] = values[field] * 10 + (c - '0');
            }
            else
            {
                if (c != kForm[i])
                    return std::nullopt;
                // The form has five separators, so field runs from 0 to 5 and stays within the six
                // values.
                ++field;
            }
        }
        Stamp stamp{values[0], values[1], values[2], values[3], values[4], values[5]};
        // February is given 29 days here; the leap year test further down turns the 29th away in
        // ordinary years.
        static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // The month is tested before it indexes kDays, and the short-circuit keeps a month of 0 or
        // 13 from reading outside the table. Hour, minute and second need only an upper limit, as
        // plain digits cannot give a negative number.
        if (stamp.month < 1 || stamp.month > 12 || stamp.day < 1 || stamp.day > kDays[stamp.month - 1] || stamp.hour > 23 ||
            stamp.minute > 59 || stamp.second > 59)
            return std::nullopt;
        // Gregorian rule: 2024 and 2000 are leap years, 1900 and 2023 are not.
        const bool leap = (stamp.year % 4 == 0 && stamp.year % 100 != 0) || stamp.year % 400 == 0;
        if (stamp.month == 2 && stamp.day == 29 && !leap)
            return std::nullopt;
        return stamp;
    }

    // The C library counts years from 1900 and months from 0, so tm_year 124 with tm_mon 2 becomes
    // 2024 and 3. The result is in the device's local time zone, and stamps made in different
    // zones are compared as if they were made in the same one.
    Stamp LocalStampOf(int64_t unixSeconds)
    {
        const std::time_t moment = static_cast<std::time_t>(unixSeconds);
        std::tm local{};
        localtime_r(&moment, &local);
        return Stamp{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    }

    Stamp LocalStampNow() { return LocalStampOf(RunCalendarSeconds()); }
}

namespace
{
    // Log texts.
    constexpr const char* kStoreDefinitionsMissing = "DataStore: no definitions at ";
    // Texts that end in a space are prefixes: the caller appends a path, a name or an exception's
    // message.
    constexpr const char* kStoreDefinitionsReading = "DataStore: reading the definitions at ";
    constexpr const char* kStoreDefinitionsUnreadable = "DataStore: the definitions could not be read, keeping the current ones: ";
    constexpr const char* kStoreDefinitionsDamaged = "the game's definitions do not read";
    constexpr const char* kStoreDefaultsNotWritten = "DataStore: the default definitions could not be written: ";
    constexpr const char* kStoreFileCopy = "DataStore: reading the file copy at ";
    constexpr const char* kStorePrefsCopy = "DataStore: reading the preferences copy";
    constexpr const char* kStoreCopyUnreadable = "DataStore: a stored copy could not be read: ";
    constexpr const char* kStoreNoCopies = "DataStore: no stored progress, making a new save";
    constexpr const char* kStoreFileWins = "DataStore: the file copy is current";
    constexpr const char* kStorePrefsWins = "DataStore: the preferences copy is current";
    constexpr const char* kStoreNeitherDated = "DataStore: no stored copy is dated, making a new save";
    constexpr const char* kStoreKeptAside = "DataStore: an unreadable or undated stored copy was kept aside as ";
    constexpr const char* kStoreCloudCopyTaken = "DataStore: the cloud copy replaces the new save";
    constexpr const char* kStoreCloudCopyUnusable = "DataStore: the cloud copy is unreadable or undated, keeping the new save";
    constexpr const char* kStoreNoCloudCopy = "DataStore: the cloud holds no copy, keeping the new save";
    constexpr const char* kStoreLevelStatsRepaired = "DataStore: the per-level statistics were incomplete and were filled in";
    constexpr const char* kStoreSaving = "DataStore: saving";
    constexpr const char* kStoreSaveFailed = "DataStore: the save failed: ";
    constexpr const char* kStoreUploadDue = "DataStore: the periodic cloud upload is due";
    constexpr const char* kStoreCheckDue = "DataStore: the periodic definitions check is due";
    constexpr const char* kStoreExporting = "DataStore: exporting the definitions to ";
    constexpr const char* kStoreExportFailed = "DataStore: the definitions export failed: ";
    constexpr const char* kStoreApplying = "DataStore: applying downloaded definitions";
    constexpr const char* kStoreApplyEmpty = "DataStore: the downloaded definitions could not be read";
    constexpr const char* kStoreApplyFailed = "DataStore: applying the downloaded definitions failed: ";
    // 111 is the ASCII code of a lower-case "o"; Update uses it as the key that exports the
    // definitions.
    constexpr int32_t kStoreKeyO = 111;

    // The registered pointer can be non-null while the engine's own validity test on the object is
    // false. Both cases come back as null here, so callers need a single check.
    DataStore* StoreInstance()
    {
        DataStore* store = DataStore::GetInstance();
        return ve::Object_op_Implicit(store) ? store : nullptr;
    }

    // Fetch the save anew instead of holding the pointer across a load, a reset or a cloud copy:
    // each of these puts another SaveData in its place, and changes made through the old pointer
    // would not be written.
    SaveData* StoreSave()
    {
        DataStore* store = StoreInstance();
        return store != nullptr ? store->save : nullptr;
    }

    // LoadDefinitions and ApplyDefinitionsText swap the whole table object, so the result is good
    // for one piece of work and should not be cached.
    BalanceTables* StoreDefinitions()
    {
        DataStore* store = StoreInstance();
        return store != nullptr ? store->definitions : nullptr;
    }

    std::string StoreExceptionText(const managed::Raised& raised)
    {
        return GameData::TextOf(managed::ExceptionGetMessage(raised.GetException()));
    }

    void StoreLogError(const std::string& text) { ve::Debug_LogError(GameData::NewText(text)); }

    managed::String* StorePath(managed::String* folder, managed::String* name) { return managed::PathCombine(folder, name); }

    // A document's record, or null for text that is not one (the parse error is logged).
    template <class T>
    T* StoreParse(managed::String* text, const std::string& where)
    {
        // A raised parse error is turned into null, so callers only have to test the result. The
        // where text is used in the log line alone.
        try
        {
            return ve::JsonUtility_FromJson<T>(text);
        }
        catch (const managed::Raised& raised)
        {
            LogTool_Log(std::string(kStoreCopyUnreadable) + where + ": " + StoreExceptionText(raised), 4, 12);
            return nullptr;
        }
    }

    // The common test for a usable copy: it must have parsed and its saveDate must satisfy
    // ParseStamp. On false the stamp is left untouched and must not be read.
    bool StoreDated(SaveData* copy, GameData::Stamp& stamp)
    {
        if (copy == nullptr)
            return false;
        std::optional<GameData::Stamp> parsed = GameData::ParseStamp(GameData::TextOf(copy->saveDate));
        if (!parsed)
            return false;
        stamp = *parsed;
        return true;
    }

    // The statistics records a run event counts into: overall, the current level's, and the current
    // character's (absent without an owned character).
    int32_t StoreLevelIndex()
    {
        // The game director's level index (level 0 without a director).
        GameDirector* director = GameDirector_Find();
        return director != nullptr ? director->levelIndex : 0;
    }

    // Calls change on up to three separate records. With needCharacter set, a save without an
    // owned character changes nothing at all, not even the overall and level records; without it,
    // only the character's part is left out.
    template <class F>
    void StoreForStats(bool needCharacter, F&& change)
    {
        SaveData* save = StoreSave();
        if (save == nullptr)
            return;
        CharacterRecord* character = DataStore_GetCurrentCharacter();
        // This test comes before the first call of change, so an event that needs a character is
        // counted everywhere or nowhere.
        if (needCharacter && character == nullptr)
            return;
        if (save->overallStats != nullptr)
            change(save->overallStats);
        // A level index outside the stored array gives null, and the event then still counts for
        // the overall and character records.
        StatsRecord* level = DataStore_GetLevelStats(StoreLevelIndex());
        if (level != nullptr)
            change(level);
        if (character != nullptr && character->stats != nullptr)
            change(character->stats);
    }

    // Keeps a running maximum: with member at 120, a value of 90 leaves 120 and a value of 150
    // makes it 150.
    void StoreRaise(int32_t& member, int32_t value)
    {
        if (value > member)
            member = value;
    }

    // Linear search in list order. Empty places are skipped and the first match wins when a key
    // occurs twice. The cast is unchecked, so the list must really hold entries of type T.
    template <class T>
    T* StoreFindByKey(managed::Object* list, managed::String* key)
    {
        const int32_t count = GameData::ListCount(list);
        for (int32_t i = 0; i < count; ++i)
        {
            T* entry = static_cast<T*>(GameData::ListItem(list, i));
            if (entry != nullptr && GameData::SameText(entry->key, key))
                return entry;
        }
        return nullptr;
    }

    // Both names are tested on one entry before moving to the next, so list order decides and not
    // the kind of match. If entry 0 has the alternative name "b" and entry 1 has the key "b", a
    // search for "b" returns entry 0.
    template <class T>
    T* StoreFindByKeyOrAlt(managed::Object* list, managed::String* text, managed::String* T::*alt)
    {
        const int32_t count = GameData::ListCount(list);
        for (int32_t i = 0; i < count; ++i)
        {
            T* entry = static_cast<T*>(GameData::ListItem(list, i));
            if (entry != nullptr && (GameData::SameText(entry->key, text) || GameData::SameText(entry->*alt, text)))
                return entry;
        }
        return nullptr;
    }

    // ---- Keeping a damaged copy aside ----
    // The first free name "<key>.damaged", "<key>.damaged.1", ...
    template <class Taken>
    std::string StoreAsideName(const std::string& key, Taken&& taken)
    {
        std::string name = key + GameData::kDamagedSuffix;
        // Each round builds the name from the key again instead of extending the last candidate.
        // With the plain name and number 1 taken, the third try ends in ".2". The loop stops only
        // once taken reports a free name.
        for (int32_t number = 1; taken(name); ++number)
            name = key + GameData::kDamagedSuffix + "." + std::to_string(number);
        return name;
    }

    // Stores the raw text as it was read, not a rewritten record, so whatever could not be parsed
    // is preserved. A failure is logged and loading goes on.
    void StoreKeepPrefsAside(DataStore* self, managed::String* text)
    {
        const std::string name = StoreAsideName(GameData::TextOf(self->progressKey),
                                                [](const std::string& candidate) { return ve::PlayerPrefs_HasKey(GameData::NewText(candidate)); });
        try
        {
            ve::PlayerPrefs_SetString(GameData::NewText(name), text);
            ve::PlayerPrefs_Save();
            StoreLogError(std::string(kStoreKeptAside) + "the preference \"" + name + "\"");
        }
        catch (const managed::Raised& raised)
        {
            StoreLogError(std::string(kStoreSaveFailed) + StoreExceptionText(raised));
        }
    }

    // Moves the file instead of copying it, which leaves the original path free for the next save.
    // As with the preferences copy, a failure is logged and does not stop the load.
    void StoreKeepFileAside(DataStore* self, managed::String* path)
    {
        managed::String* folder = ve::Application_get_persistentDataPath();
        const std::string name = StoreAsideName(GameData::TextOf(self->progressKey), [folder](const std::string& candidate) {
            return managed::FileExists(StorePath(folder, GameData::NewText(candidate)));
        });
        managed::String* target = StorePath(folder, GameData::NewText(name));
        try
        {
            // The last argument refuses to overwrite, so a copy kept earlier survives even if the
            // chosen name came into use after the search.
            managed::FileMove(path, target, false);
            StoreLogError(std::string(kStoreKeptAside) + "the file \"" + GameData::TextOf(target) + "\"");
        }
        catch (const managed::Raised& raised)
        {
            StoreLogError(std::string(kStoreSaveFailed) + StoreExceptionText(raised));
        }
    }

    // The countdown of 5 seconds set here holds only until Awake replaces it with the full
    // interval. The definitions name is a file name, while progressKey serves both as the
    // preferences key and as the progress file's name.
    void DataStore_ctor_impl(DataStore* self)
    {
        self->autosaveEnabled = true;
        self->autosaveInterval = 30.0f;
        self->settingHundred = 100;
        self->autosaveCountdown = 5.0f;
        self->definitionsFileName = managed::StringNew(GameNames::kDefinitionsFile);
        self->progressKey = managed::StringNew(GameNames::kProgressKey);
    }

    // A save read from storage may hold fewer per-level records than the game counts into (an older
    // or hand-edited document), or empty places: the missing ones are added as new records.
    void StoreRepairLevelStats(SaveData* save)
    {
        if (save == nullptr)
            return;
        // A missing array counts as length 0, which also keeps the loops below from touching it.
        const size_t length = save->levelStats != nullptr ? save->levelStats->Length() : 0;
        bool complete = length >= size_t(GameData::kLevelStatsCount);
        // Having complete in the loop condition ends the scan at the first empty place, and skips
        // it altogether when the array is too short.
        for (size_t i = 0; complete && i < length; ++i)
            complete = save->levelStats->Elements<StatsRecord*>()[i] != nullptr;
        if (complete)
            return;
        // Taking the larger number means surplus records are never cut off. If the game counted 5
        // levels, a stored array of 3 would grow to 5, and one of 7 with an empty place would stay
        // at 7.
        const size_t count = std::max(length, size_t(GameData::kLevelStatsCount));
        managed::Array* repaired = managed::ArrayNew(managed::ClassOf<StatsRecord>(), count);
        for (size_t i = 0; i < count; ++i)
        {
            // Existing records are carried over as the same objects, so their counts survive; only
            // the empty or missing places receive new ones.
            StatsRecord* kept = i < length ? save->levelStats->Elements<StatsRecord*>()[i] : nullptr;
            repaired->Elements<StatsRecord*>()[i] = kept != nullptr ? kept : NewStatsRecord();
        }
        save->levelStats = repaired;
        LogTool_Log(kStoreLevelStatsRepaired, 4, 12);
    }

    // Shared last step once a save has been chosen. self->save must already be set and self must
    // be the registered store, because DataStore_EnsureDeviceId finds the save through the
    // singleton and not through this parameter.
    void StoreMarkLoaded(DataStore* self)
    {
        self->loaded = true;
        DataStore_EnsureDeviceId();
        StoreRepairLevelStats(self->save);
        // The value stored by an earlier run is dropped. ChooseSave returns before this step when
        // it finds no copies, and Awake does the same reset for that case.
        if (self->save != nullptr)
            self->save->lastDiscoveryTime = 0.0f;
    }
}

void DataStore_ctor(DataStore* self) { DataStore_ctor_impl(self); }

// An object that did not become the registered store stops before loading. Otherwise a second one
// would read the files again, could move copies aside and could write a new save over the current
// progress.
void DataStore_Awake(DataStore* self)
{
    SingletonBehaviour_Awake<DataStore>(self);
    if (DataStore::GetInstance() != self)
        return;
    // The first autosave comes one full interval after the start, not after the constructor's
    // shorter countdown.
    self->autosaveCountdown = self->autosaveInterval;
    DataStore_LoadDefinitions(self);
    DataStore_LoadProgress(self);
    if (self->save != nullptr)
        self->save->lastDiscoveryTime = 0.0f;
}

// On each return self->definitions is non-null: freshly read, kept from before, or new tables.
// CreateNewSave, which may run right afterwards in LoadProgress, reads its first level from them.
void DataStore_LoadDefinitions(DataStore* self)
{
    managed::String* path = StorePath(ve::Application_get_streamingAssetsPath(), self->definitionsFileName);
    if (!managed::FileExists(path))
    {
        LogTool_Log(std::string(kStoreDefinitionsMissing) + GameData::TextOf(path), 4, 12);
        // Tables that are already present are kept and written out; new ones are made only when
        // there are none.
        if (self->definitions == nullptr)
            self->definitions = NewBalanceTables();
        // The content folder is read-only on a device: a refused write is logged and the progress
        // still loads.
        try
        {
            managed::FileWriteAllText(path, ve::JsonUtility_ToJson(self->definitions, false));
        }
        catch (const managed::Raised& raised)
        {
            StoreLogError(std::string(kStoreDefaultsNotWritten) + StoreExceptionText(raised));
        }
        return;
    }
    LogTool_Log(std::string(kStoreDefinitionsReading) + GameData::TextOf(path), 1, 12);
    BalanceTables* read = nullptr;
    // StoreParse handles its own parse errors, so this block is there for a failing file read.
    // Both end with read still null and share the handling below.
    try
    {
        read = StoreParse<BalanceTables>(managed::FileReadAllText(path), GameData::TextOf(path));
    }
    catch (const managed::Raised& raised)
    {
        LogTool_Log(std::string(kStoreCopyUnreadable) + StoreExceptionText(raised), 4, 12);
    }
    if (read == nullptr)
    {
        LogTool_Log(std::string(kStoreDefinitionsUnreadable) + GameData::TextOf(path), 4, 12);
        // Nothing to keep (no definitions yet, or the empty tables the store starts with): the
        // game would start without a level, a character or a price (a lobby without a level
        // whose PLAY leads nowhere). The shipped definitions are damaged data, and the start ends
        // on them as on any other.
        if (self->definitions == nullptr || GameData::ListCount(self->definitions->levelDefs) == 0)
            NoteDamagedDataFile(GameData::TextOf(path).c_str(), kStoreDefinitionsDamaged);
        if (self->definitions == nullptr)
            self->definitions = NewBalanceTables();
        return;
    }
    self->definitions = read;
}

void DataStore_LoadProgress(DataStore* self)
{
    // (1) The file copy: the persistent-data folder's, else the one shipped in the content folder.
    SaveData* fileCopy = nullptr;
    // The file carries the same name in both folders, and that name is also the preferences key.
    managed::String* persistentPath = StorePath(ve::Application_get_persistentDataPath(), self->progressKey);
    managed::String* streamingPath = StorePath(ve::Application_get_streamingAssetsPath(), self->progressKey);
    const bool inPersistent = managed::FileExists(persistentPath);
    // The persistent copy is chosen because it exists, not because it is readable. If it does not
    // parse, the shipped copy is not tried in its place during this load.
    managed::String* filePath = inPersistent ? persistentPath : streamingPath;
    if (inPersistent || managed::FileExists(streamingPath))
    {
        LogTool_Log(std::string(kStoreFileCopy) + GameData::TextOf(filePath), 1, 12);
        // The parse error is already caught inside StoreParse; this covers the reading of the file
        // itself.
        try
        {
            fileCopy = StoreParse<SaveData>(managed::FileReadAllText(filePath), GameData::TextOf(filePath));
        }
        catch (const managed::Raised& raised)
        {
            LogTool_Log(std::string(kStoreCopyUnreadable) + StoreExceptionText(raised), 4, 12);
        }
        // Provisional only: ChooseSave settles which object becomes the save once the preferences
        // copy has been read as well.
        if (fileCopy != nullptr)
            self->save = fileCopy;
        GameData::Stamp stamp;
        // Only the persistent copy is ever written over; the shipped one stays as it is.
        if (inPersistent && !StoreDated(fileCopy, stamp))
            StoreKeepFileAside(self, filePath);
    }

    // (2) The preferences copy.
    SaveData* prefsCopy = nullptr;
    managed::String* prefsText = ve::PlayerPrefs_GetString(self->progressKey, managed::StringNew(""));
    if (!GameData::IsEmptyText(prefsText))
    {
        LogTool_Log(kStorePrefsCopy, 1, 12);
        prefsCopy = StoreParse<SaveData>(prefsText, GameData::TextOf(self->progressKey));
        GameData::Stamp stamp;
        // This has to happen before ChooseSave. That call may make a new save and write it at
        // once, and outside file mode the write replaces the very entry this text came from.
        if (!StoreDated(prefsCopy, stamp))
            StoreKeepPrefsAside(self, prefsText);
    }

    DataStore_ChooseSave(self, fileCopy, prefsCopy);
    DataStore_EnsureDeviceId();
}

// The outcome depends on dates, not on where a copy lies. A dated copy beats an undated one, the
// later of two dated ones wins, and two undated or missing ones lead to a new save. A new save
// also opens the wait for a cloud copy, which may still replace it.
void DataStore_ChooseSave(DataStore* self, SaveData* fileCopy, SaveData* prefsCopy)
{
    if (fileCopy == nullptr && prefsCopy == nullptr)
    {
        LogTool_Log(kStoreNoCopies, 1, 12);
        // The flag for the cloud copy is raised after the reset. loaded is set directly here
        // because ResetSave has already seen to the device identifier, and a new save has its full
        // set of level records.
        DataStore_ResetSave();
        self->awaitsCloudCopy = true;
        self->loaded = true;
        return;
    }
    GameData::Stamp fileStamp;
    GameData::Stamp prefsStamp;
    const bool fileDated = StoreDated(fileCopy, fileStamp);
    const bool prefsDated = StoreDated(prefsCopy, prefsStamp);
    // The comparison is strict, so equal stamps go to the preferences. A file from 10:00:01 beats
    // preferences from 10:00:00 on the same day; with both at 10:00:00 the preferences copy is
    // used.
    if (fileDated && (!prefsDated || fileStamp > prefsStamp))
    {
        self->save = fileCopy;
        LogTool_Log(kStoreFileWins, 1, 12);
    }
    else if (prefsDated)
    {
        self->save = prefsCopy;
        LogTool_Log(kStorePrefsWins, 1, 12);
    }
    else
    {
        LogTool_Log(kStoreNeitherDated, 4, 12);
        DataStore_ResetSave();
        self->awaitsCloudCopy = true;
    }
    StoreMarkLoaded(self);
}

// Only builds the save; the caller has to store it. A null self or an empty level table is
// accepted and gives a save with no level unlocked.
SaveData* DataStore_CreateNewSave(DataStore* self)
{
    SaveData* save = NewSaveData();
    save->coins = GameData::kNewSaveCoins;
    save->levelStats = managed::ArrayNew(managed::ClassOf<StatsRecord>(), GameData::kLevelStatsCount);
    // A new managed array starts with null places, so each one is filled. GetLevelStats can then
    // return a record for any index below kLevelStatsCount.
    for (int32_t i = 0; i < GameData::kLevelStatsCount; ++i)
        save->levelStats->Elements<StatsRecord*>()[i] = NewStatsRecord();
    BalanceTables* definitions = self != nullptr ? self->definitions : nullptr;
    if (definitions != nullptr && GameData::ListCount(definitions->levelDefs) > 0)
    {
        // Only the first level of the table is opened, so the order of levelDefs decides where a
        // new player begins.
        auto* first = static_cast<LevelDefinition*>(GameData::ListItem(definitions->levelDefs, 0));
        if (first != nullptr)
        {
            LevelUnlock* unlock = NewLevelUnlock(first->key);
            unlock->unlocked = true;
            GameData::ListAdd(save->levelUnlocks, unlock);
        }
    }
    return save;
}

// Replaces the current progress in memory and in storage at once; call DataStore_KeepProgressAside
// before it if the old progress must survive. The new save is assigned first, because the two
// calls after it fetch it through the store. A missing store raises here instead of being skipped
// quietly.
void DataStore_ResetSave()
{
    DataStore* store = DataStore::GetInstance();
    if (store == nullptr)
        managed::RaiseNullReference("no data store is registered");
    store->save = DataStore_CreateNewSave(store);
    DataStore_EnsureDeviceId();
    DataStore_Save();
}

// Writes the save as it is in memory, including progress made since the last regular save. The
// date is not renewed, so the kept file shows when the progress was last saved. Neither the
// current save nor its stored copy is touched.
void DataStore_KeepProgressAside()
{
    DataStore* store = StoreInstance();
    if (store == nullptr || store->save == nullptr)
        return;
    try
    {
        managed::String* folder = ve::Application_get_persistentDataPath();
        // Searches the same folder and name series as damaged progress files, so both kinds share
        // one numbering and do not overwrite each other.
        const std::string name = StoreAsideName(GameData::TextOf(store->progressKey), [folder](const std::string& candidate) {
            return managed::FileExists(StorePath(folder, GameData::NewText(candidate)));
        });
        managed::String* target = StorePath(folder, GameData::NewText(name));
        managed::FileWriteAllText(target, ve::JsonUtility_ToJson(store->save, false));
        LogTool_Log("DataStore: the replaced progress was kept aside as the file \"" + GameData::TextOf(target) + "\"", 1, 12);
    }
    catch (const managed::Raised& raised)
    {
        StoreLogError(std::string(kStoreSaveFailed) + StoreExceptionText(raised));
    }
}

// A stored identifier stays only if keepDeviceId is set and the text is not empty. In the other
// cases the device's own identifier replaces it, for instance after a save arrived from another
// device. If the platform has none to give, the stored text is left as it is.
void DataStore_EnsureDeviceId()
{
    SaveData* save = StoreSave();
    if (save == nullptr)
        return;
    if (save->keepDeviceId != 0 && !GameData::IsEmptyText(save->deviceId))
        return;
    managed::String* identifier = ve::SystemInfo_get_deviceUniqueIdentifier();
    // A platform without an identifier reports the fixed text (or nothing at all).
    if (GameData::IsEmptyText(identifier) || managed::StringEquals(identifier, GameData::kNoDeviceIdentifier))
        return;
    save->deviceId = identifier;
}

// Serialises the save in memory without renewing its date, so the document carries the stamp of
// the last DataStore_Save. The result is null when there is no store or no save.
managed::String* DataStore_ProgressDocument()
{
    SaveData* save = StoreSave();
    return save != nullptr ? ve::JsonUtility_ToJson(save, false) : nullptr;
}

// True from the moment ChooseSave had to make a new save until the first call of
// DataStore_TakeCloudCopy.
bool DataStore_AwaitsCloudCopy()
{
    DataStore* store = StoreInstance();
    return store != nullptr && store->awaitsCloudCopy;
}

// Answers the wait that ChooseSave opened; a null document means the cloud holds nothing. Whatever
// was done in the new save in the meantime is dropped when a usable copy arrives.
void DataStore_TakeCloudCopy(managed::String* document)
{
    DataStore* store = StoreInstance();
    if (store == nullptr || !store->awaitsCloudCopy)
        return;
    // Cleared before the document is judged, so an absent or unusable copy ends the wait too. A
    // second answer is then ignored and cannot replace progress the player has since made.
    store->awaitsCloudCopy = false;
    if (document == nullptr)
    {
        LogTool_Log(kStoreNoCloudCopy, 1, 12);
        return;
    }
    SaveData* copy = StoreParse<SaveData>(document, "the cloud copy");
    GameData::Stamp stamp;
    // The copy only has to be dated; its date is not compared with the new save's. That one was
    // stamped a moment ago in this run and would normally win over older progress.
    if (!StoreDated(copy, stamp))
    {
        LogTool_Log(kStoreCloudCopyUnusable, 4, 12);
        return;
    }
    LogTool_Log(kStoreCloudCopyTaken, 1, 12);
    // The order matters: StoreMarkLoaded repairs and completes the save found in the store, and
    // the write afterwards stores the repaired result with a new date.
    store->save = copy;
    StoreMarkLoaded(store);
    DataStore_Save();
}

// Stamps, serialises and writes the current save to a single place. Failures, a missing store
// among them, end as a log line, so a caller cannot tell from the call whether the progress was
// stored.
void DataStore_Save()
{
    LogTool_LogPlain(kStoreSaving);
    DataStore* store = StoreInstance();
    try
    {
        if (store == nullptr || store->save == nullptr)
            managed::RaiseNullReference("there is no save to write");
        // The date goes into the save before it is serialised, so the written document carries it.
        // Without a readable date the next load would put the copy aside and not use it.
        store->save->saveDate = GameData::NewText(GameData::FormatStamp(GameData::LocalStampNow()));
        managed::String* json = ve::JsonUtility_ToJson(store->save, false);
        // Only the chosen place is written. An older copy in the other place stays there, and its
        // earlier stamp makes it lose in ChooseSave.
        if (store->fileMode)
        {
            // Only the persistent-data folder is writable; the new file replaces the old in one step.
            managed::String* path = StorePath(ve::Application_get_persistentDataPath(), store->progressKey);
            managed::String* fresh = managed::StringConcat(path, managed::StringNew(".new"));
            // The text goes to a separate file first, so a write that is cut short damages only
            // that file. LoadProgress does not look at the ".new" name.
            managed::FileWriteAllText(fresh, json);
            managed::FileMove(fresh, path, true);
            return;
        }
        ve::PlayerPrefs_SetString(store->progressKey, json);
        ve::PlayerPrefs_Save();
    }
    catch (const managed::Raised& raised)
    {
        StoreLogError(std::string(kStoreSaveFailed) + StoreExceptionText(raised));
    }
}

// The autosave counts frame time down, while the cloud upload and the definitions check compare
// the game clock with the time they last ran. The upload is considered only in a frame that
// autosaves, so switching autosave off stops it as well; the definitions check goes on regardless.
void DataStore_Update(DataStore* self)
{
    // A later scene's copy only waits for its removal at the end of the frame.
    if (DataStore::GetInstance() != self)
        return;
    const float now = ve::Time_get_time();
    BalanceTables* definitions = self->definitions;
    if (self->autosaveEnabled)
    {
        // The test precedes the subtraction, so the save falls in the frame after the countdown
        // crosses zero. With 0.01 left and frames of 0.02 seconds, this frame ends at -0.01; the
        // next one saves, resets to 30 and ends at 29.98. Overshoot is not carried over.
        if (self->autosaveCountdown <= 0.0f)
        {
            self->autosaveCountdown = self->autosaveInterval;
            DataStore_Save();
            const float uploadInterval = definitions != nullptr ? float(definitions->cloudUploadInterval) : 600.0f;
            // With a last upload at 100 and an interval of 600, the first autosave later than 700
            // uploads. The save above has already run, so the progress has a fresh date by then.
            if (now > self->lastCloudUpload + uploadInterval)
            {
                LogTool_Log(kStoreUploadDue, 1, 12);
                // Recorded before the cloud object is looked up. Without a live one the attempt
                // still counts, and the next follows after a full interval instead of at each
                // autosave.
                self->lastCloudUpload = now;
                DataCloudSync* cloud = DataCloudSync::GetInstance();
                if (ve::Object_op_Implicit(cloud))
                    DataCloudSync_Upload(cloud);
            }
        }
        self->autosaveCountdown -= ve::Time_get_deltaTime();
    }
    // The 120 seconds apply only while there are no definitions to supply an interval.
    const float checkInterval = definitions != nullptr ? float(definitions->definitionsCheckInterval) : 120.0f;
    if (now > self->lastDefinitionsCheck + checkInterval)
    {
        LogTool_Log(kStoreCheckDue, 1, 12);
        // Also set before the lookup; otherwise a missing cloud object would repeat the log line
        // in each frame.
        self->lastDefinitionsCheck = now;
        DataCloudSync* cloud = DataCloudSync::GetInstance();
        if (ve::Object_op_Implicit(cloud))
            DataCloudSync_CheckDefinitions(cloud);
    }
    if (ve::Input_GetKeyDown(kStoreKeyO))
        DataStore_ExportDefinitions(self);
}

// Writes to the persistent-data folder, whereas LoadDefinitions reads the content folder. A failed
// write is caught here and leaves the definitions in memory as they were.
void DataStore_ExportDefinitions(DataStore* self)
{
    if (self->definitions == nullptr)
        return;
    try
    {
        managed::String* path = StorePath(ve::Application_get_persistentDataPath(), self->definitionsFileName);
        LogTool_Log(std::string(kStoreExporting) + GameData::TextOf(path), 1, 12);
        managed::FileWriteAllText(path, ve::JsonUtility_ToJson(self->definitions, false));
    }
    catch (const managed::Raised& raised)
    {
        StoreLogError(std::string(kStoreExportFailed) + StoreExceptionText(raised));
    }
}

// Parses first and swaps afterwards, so text that does not read leaves the current definitions in
// force. Pointers taken earlier from the lookup functions still refer to the old tables and should
// be fetched again after this call.
void DataStore_ApplyDefinitionsText(DataStore* self, managed::String* text)
{
    LogTool_Log(kStoreApplying, 1, 12);
    try
    {
        BalanceTables* read = ve::JsonUtility_FromJson<BalanceTables>(text);
        if (read == nullptr)
        {
            LogTool_Log(kStoreApplyEmpty, 4, 12);
            return;
        }
        self->definitions = read;
        // The export catches its own errors, so the new definitions stay in use even if the file
        // cannot be written.
        DataStore_ExportDefinitions(self);
    }
    catch (const managed::Raised& raised)
    {
        StoreLogError(std::string(kStoreApplyFailed) + StoreExceptionText(raised));
    }
}

// ---- Lookups ----
CharacterDefinition* DataStore_FindCharacterDefinition(managed::String* key)
{
    // Like the other lookups here, this returns the live table entry and not a copy, so a change
    // through it affects the whole game. Null stands for a missing store, missing tables or an
    // unknown key alike.
    BalanceTables* tables = StoreDefinitions();
    return tables != nullptr ? StoreFindByKey<CharacterDefinition>(tables->characterDefs, key) : nullptr;
}

BundleDefinition* DataStore_FindBundleDefinition(managed::String* key)
{
    BalanceTables* tables = StoreDefinitions();
    return tables != nullptr ? StoreFindByKey<BundleDefinition>(tables->bundleDefs, key) : nullptr;
}

BundleEntry* DataStore_GetFirstBundleEntry()
{
    BalanceTables* tables = StoreDefinitions();
    if (tables == nullptr || GameData::ListCount(tables->bundleEntries) == 0)
        return nullptr;
    return static_cast<BundleEntry*>(GameData::ListItem(tables->bundleEntries, 0));
}

UpgradeDefinition* DataStore_FindUpgradeDefinition(managed::String* key)
{
    BalanceTables* tables = StoreDefinitions();
    return tables != nullptr ? StoreFindByKey<UpgradeDefinition>(tables->upgradeDefs, key) : nullptr;
}

// The text may be an enemy's own key or its species key. Where several enemies share a species
// key, the first one in the table is returned.
EnemyDefinition* DataStore_FindEnemyDefinition(managed::String* text)
{
    BalanceTables* tables = StoreDefinitions();
    return tables != nullptr ? StoreFindByKeyOrAlt<EnemyDefinition>(tables->enemyDefs, text, &EnemyDefinition::speciesKey) : nullptr;
}

AchievementDefinition* DataStore_FindAchievementDefinition(managed::String* key)
{
    BalanceTables* tables = StoreDefinitions();
    return tables != nullptr ? StoreFindByKey<AchievementDefinition>(tables->achievementDefs, key) : nullptr;
}

// Compares the scene name and not the key, so it has its own loop; the key helpers would not find
// a level by its scene.
LevelDefinition* DataStore_FindLevelByName(managed::String* sceneName)
{
    BalanceTables* tables = StoreDefinitions();
    const int32_t count = tables != nullptr ? GameData::ListCount(tables->levelDefs) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        auto* level = static_cast<LevelDefinition*>(GameData::ListItem(tables->levelDefs, i));
        if (level != nullptr && GameData::SameText(level->sceneName, sceneName))
            return level;
    }
    return nullptr;
}

ItemDefinition* DataStore_FindItemDefinition(managed::String* text)
{
    BalanceTables* tables = StoreDefinitions();
    return tables != nullptr ? StoreFindByKeyOrAlt<ItemDefinition>(tables->itemDefs, text, &ItemDefinition::altKey) : nullptr;
}

// A visual must match in key and also have kind 1. An entry with the same key but another kind is
// passed over and the search goes on.
ItemVisual* DataStore_FindItemVisual(managed::String* key)
{
    BalanceTables* tables = StoreDefinitions();
    const int32_t count = tables != nullptr ? GameData::ListCount(tables->itemVisuals) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        auto* visual = static_cast<ItemVisual*>(GameData::ListItem(tables->itemVisuals, i));
        if (visual != nullptr && visual->kind == 1 && GameData::SameText(visual->key, key))
            return visual;
    }
    return nullptr;
}

EffectDefinition* DataStore_FindEffectDefinition(managed::String* text)
{
    BalanceTables* tables = StoreDefinitions();
    return tables != nullptr ? StoreFindByKeyOrAlt<EffectDefinition>(tables->effectDefs, text, &EffectDefinition::altKey) : nullptr;
}

int32_t DataStore_IndexOfSelectedLevel()
{
    BalanceTables* tables = StoreDefinitions();
    SaveData* save = StoreSave();
    // A missing store, save or table gives a count of 0, so these cases run past the loop and end
    // in -1 like an unknown selection.
    const int32_t count = tables != nullptr && save != nullptr ? GameData::ListCount(tables->levelDefs) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        auto* level = static_cast<LevelDefinition*>(GameData::ListItem(tables->levelDefs, i));
        if (level != nullptr && GameData::SameText(level->key, save->selectedLevel))
            return i;
    }
    return -1;
}

// Gives the position in the definitions table, which differs from
// DataStore_GetCurrentCharacterIndex, the position among the owned characters. -1 means that no
// character is owned or its key has no definition.
int32_t DataStore_IndexOfCurrentCharacter()
{
    CharacterRecord* current = DataStore_GetCurrentCharacter();
    BalanceTables* tables = StoreDefinitions();
    if (current == nullptr || tables == nullptr)
        return -1;
    const int32_t count = GameData::ListCount(tables->characterDefs);
    for (int32_t i = 0; i < count; ++i)
    {
        auto* definition = static_cast<CharacterDefinition*>(GameData::ListItem(tables->characterDefs, i));
        if (definition != nullptr && GameData::SameText(definition->key, current->key))
            return i;
    }
    return -1;
}

// ---- Statistics ----
// Those that name a current character count, without one, into the overall and level records only.
void DataStore_AddPlayedGame()
{
    StoreForStats(false, [](StatsRecord* stats) { ++stats->gamesPlayed; });
}

void DataStore_AddScore(int32_t value)
{
    StoreForStats(false, [value](StatsRecord* stats) { stats->scoreTotal += value; });
}

// The last score is overwritten while the best is only raised: with a best of 500, a result of 300
// gives last 300 and best 500. The running total belongs to DataStore_AddScore and is not changed
// here.
void DataStore_RecordScore(int32_t value)
{
    StoreForStats(false, [value](StatsRecord* stats) {
        stats->lastScore = value;
        StoreRaise(stats->bestScore, value);
    });
}

// The best value is compared with this call's amount, not with the total. Calls with 100 and then
// 50 add 150 to the total but raise the best to 100 at most. Without an owned character neither is
// counted, unlike in DataStore_RecordBestMeters.
void DataStore_AddMeters(int32_t value)
{
    StoreForStats(true, [value](StatsRecord* stats) { stats->metersTotal += value; });
    StoreForStats(true, [value](StatsRecord* stats) { StoreRaise(stats->bestMeters, value); });
}

void DataStore_RecordBestMeters(int32_t value)
{
    StoreForStats(false, [value](StatsRecord* stats) { StoreRaise(stats->bestMeters, value); });
}

void DataStore_AddBulletFired()
{
    StoreForStats(true, [](StatsRecord* stats) { ++stats->shotsFired; });
}

void DataStore_AddHit()
{
    StoreForStats(true, [](StatsRecord* stats) { ++stats->hits; });
}

// The total rises even when the record has no counters or the kind has no slot, so the sum of the
// slots can be smaller than killsTotal.
void DataStore_AddKill(int32_t kind)
{
    StoreForStats(false, [kind](StatsRecord* stats) {
        ++stats->killsTotal;
        if (stats->kills == nullptr)
            return;
        if (int32_t* slot = KillCounters_Slot(stats->kills, kind))
            ++*slot;
    });
}

// Counts into the overall record only. The tracker is asked after the addition, so its check sees
// the new sum; without a tracker the value is still counted.
void DataStore_AddRunTally(int32_t value)
{
    SaveData* save = StoreSave();
    if (save == nullptr || save->overallStats == nullptr)
        return;
    save->overallStats->tallyA += value;
    if (AchievementTracker* tracker = AchievementTracker_Find())
        tracker->CheckRewardSlot1();
}

void DataStore_AddRunTallyB(int32_t value)
{
    SaveData* save = StoreSave();
    if (save != nullptr && save->overallStats != nullptr)
        save->overallStats->tallyB += value;
}

void DataStore_AddRunTallyC(int32_t value)
{
    SaveData* save = StoreSave();
    if (save != nullptr && save->overallStats != nullptr)
        save->overallStats->tallyC += value;
}

// An index outside the array gives null instead of an error, and StoreForStats relies on that. The
// negative test comes before the cast to size_t, so the cast only sees valid numbers.
StatsRecord* DataStore_GetLevelStats(int32_t index)
{
    SaveData* save = StoreSave();
    if (save == nullptr || save->levelStats == nullptr || index < 0 || size_t(index) >= save->levelStats->Length())
        return nullptr;
    return save->levelStats->Elements<StatsRecord*>()[index];
}

// ---- Characters ----
CharacterRecord* DataStore_GetCharacter(int32_t index)
{
    SaveData* save = StoreSave();
    if (save == nullptr)
        return nullptr;
    managed::Object* characters = SaveData_GetCharacters(save);
    if (index < 0 || index >= GameData::ListCount(characters))
        return nullptr;
    return static_cast<CharacterRecord*>(GameData::ListItem(characters, index));
}

// Reads and also repairs: with three characters, a stored index of 3 or -1 is set to 0 in the save
// itself, and the next write stores that. An empty list gives 0 as well, so the result alone does
// not prove that a character exists.
int32_t DataStore_GetCurrentCharacterIndex()
{
    SaveData* save = StoreSave();
    if (save == nullptr)
        return 0;
    if (save->currentCharacter >= GameData::ListCount(SaveData_GetCharacters(save)) || save->currentCharacter < 0)
        save->currentCharacter = 0;
    return save->currentCharacter;
}

CharacterRecord* DataStore_GetCurrentCharacter()
{
    SaveData* save = StoreSave();
    // The empty list is handled before the index is asked for, since that call would reset the
    // stored index to 0 when there are no characters.
    if (save == nullptr || GameData::ListCount(SaveData_GetCharacters(save)) == 0)
        return nullptr;
    return DataStore_GetCharacter(DataStore_GetCurrentCharacterIndex());
}

CharacterRecord* DataStore_FindOwnedCharacter(managed::String* key)
{
    SaveData* save = StoreSave();
    return save != nullptr ? StoreFindByKey<CharacterRecord>(SaveData_GetCharacters(save), key) : nullptr;
}

// A character is owned at most once per key; a second record with the same key is dropped without
// notice. Nothing is written to storage until the next save.
void DataStore_AddCharacter(CharacterRecord* record)
{
    SaveData* save = StoreSave();
    if (save == nullptr || record == nullptr || DataStore_FindOwnedCharacter(record->key) != nullptr)
        return;
    GameData::ListAdd(SaveData_GetCharacters(save), record);
}

// Hands out the character's own list, so adding to it or removing from it changes the save.
managed::Object* DataStore_GetCurrentUpgradeKeys()
{
    CharacterRecord* current = DataStore_GetCurrentCharacter();
    return current != nullptr ? current->upgrades : nullptr;
}

// ---- Items ----
HeldItem* DataStore_GetItem(managed::String* key)
{
    SaveData* save = StoreSave();
    return save != nullptr ? StoreFindByKey<HeldItem>(save->items, key) : nullptr;
}

// 0 covers both an item never held and one used up, whose entry remains in the list.
int32_t DataStore_GetItemCount(managed::String* key)
{
    HeldItem* item = DataStore_GetItem(key);
    return item != nullptr ? item->count : 0;
}

// Raises an existing entry or adds a new one: holding 2 and adding 3 gives 5. The amount is not
// checked, so a negative one lowers the count.
void DataStore_AddItem(managed::String* key, int32_t amount)
{
    SaveData* save = StoreSave();
    if (save == nullptr)
        return;
    if (HeldItem* item = StoreFindByKey<HeldItem>(save->items, key))
    {
        item->count += amount;
        return;
    }
    if (save->items == nullptr)
        save->items = GameData::NewListOf(managed::ClassOf<HeldItem>());
    GameData::ListAdd(save->items, NewHeldItem(key, amount));
}

// Takes one piece and reports whether there was one. The entry stays in the list at count 0 for a
// later DataStore_AddItem. An entry with nothing left does not end the search, so a later one with
// the same key can still serve.
bool DataStore_UseItem(managed::String* key)
{
    SaveData* save = StoreSave();
    const int32_t count = save != nullptr ? GameData::ListCount(save->items) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        auto* item = static_cast<HeldItem*>(GameData::ListItem(save->items, i));
        if (item != nullptr && GameData::SameText(item->key, key) && item->count > 0)
        {
            --item->count;
            return true;
        }
    }
    return false;
}

bool DataStore_IsEquipped(managed::String* key)
{
    SaveData* save = StoreSave();
    const int32_t count = save != nullptr ? GameData::ListCount(save->equippedItems) : 0;
    for (int32_t i = 0; i < count; ++i)
        if (GameData::SameText(static_cast<managed::String*>(GameData::ListItem(save->equippedItems, i)), key))
            return true;
    return false;
}

void DataStore_Unequip(managed::String* key)
{
    SaveData* save = StoreSave();
    const int32_t count = save != nullptr ? GameData::ListCount(save->equippedItems) : 0;
    for (int32_t i = 0; i < count; ++i)
        if (GameData::SameText(static_cast<managed::String*>(GameData::ListItem(save->equippedItems, i)), key))
        {
            // Removing shifts the later entries and makes count stale, so the function returns at
            // once. If the key is listed twice, the second mention stays equipped.
            managed::ListRemoveAtRaw(static_cast<managed::ListObject*>(save->equippedItems), i);
            return;
        }
}

// ---- Levels, achievements and entries ----
LevelUnlock* DataStore_FindLevelUnlock(managed::String* key)
{
    // A record that is found does not by itself mean the level is open; the record has its own
    // unlocked flag.
    SaveData* save = StoreSave();
    return save != nullptr ? StoreFindByKey<LevelUnlock>(save->levelUnlocks, key) : nullptr;
}

AchievementProgress* DataStore_FindAchievementProgress(managed::String* key)
{
    SaveData* save = StoreSave();
    return save != nullptr ? StoreFindByKey<AchievementProgress>(save->achievements, key) : nullptr;
}

AchievementProgress* DataStore_BumpAchievementProgress(managed::String* key)
{
    // An existing record is raised in place, so a level of 2 becomes 3 directly in the save.
    if (AchievementProgress* found = DataStore_FindAchievementProgress(key))
    {
        ++found->level;
        return found;
    }
    AchievementProgress* fresh = NewAchievementProgress(key);
    fresh->lastShownLevel = -1;
    return fresh;
}

PlainEntry* DataStore_GetPlainEntry(int32_t index)
{
    BalanceTables* tables = StoreDefinitions();
    if (tables == nullptr || index < 0 || index >= GameData::ListCount(tables->plainEntries))
        return nullptr;
    return static_cast<PlainEntry*>(GameData::ListItem(tables->plainEntries, index));
}

// Takes the list as a parameter so that DataStore_BuildSpeciesList can test the one it is still
// filling.
bool DataStore_ListContainsKey(managed::Object* speciesList, managed::String* key)
{
    return StoreFindByKey<SpeciesEntry>(speciesList, key) != nullptr;
}

// Collects the distinct keys of enemies, effects and items in that order, each with the value
// false. Enemy keys a, b, a with effect key b and item key c give a, b, c. The new array replaces
// the old one, so values set before are lost; it is meant for a save that has no list yet.
void DataStore_BuildSpeciesList()
{
    DataStore* store = StoreInstance();
    if (store == nullptr || store->save == nullptr || store->definitions == nullptr)
        managed::RaiseNullReference("the species list needs the data store's definitions and save");
    managed::Object* list = GameData::NewListOf(managed::ClassOf<SpeciesEntry>());
    auto collect = [list](managed::String* key) {
        if (!GameData::IsEmptyText(key) && !DataStore_ListContainsKey(list, key))
            GameData::ListAdd(list, NewSpeciesEntry(key, false));
    };
    BalanceTables* tables = store->definitions;
    for (int32_t i = 0; i < GameData::ListCount(tables->enemyDefs); ++i)
        if (auto* enemy = static_cast<EnemyDefinition*>(GameData::ListItem(tables->enemyDefs, i)))
            collect(enemy->speciesKey);
    for (int32_t i = 0; i < GameData::ListCount(tables->effectDefs); ++i)
        if (auto* effect = static_cast<EffectDefinition*>(GameData::ListItem(tables->effectDefs, i)))
            collect(effect->altKey);
    for (int32_t i = 0; i < GameData::ListCount(tables->itemDefs); ++i)
        if (auto* item = static_cast<ItemDefinition*>(GameData::ListItem(tables->itemDefs, i)))
            collect(item->altKey);
    const int32_t count = GameData::ListCount(list);
    // The number of distinct keys is known only now, so the growing list is copied into an array
    // of exactly that size, the form the save uses.
    managed::Array* species = managed::ArrayNew(managed::ClassOf<SpeciesEntry>(), size_t(count));
    for (int32_t i = 0; i < count; ++i)
        species->Elements<SpeciesEntry*>()[i] = static_cast<SpeciesEntry*>(GameData::ListItem(list, i));
    store->save->species = species;
    DataStore_Save();
}

// The first lookup on a save without a species list builds one, which also writes the save to
// storage. If there are no definitions at that point, the build raises and the error reaches the
// caller.
SpeciesEntry* DataStore_GetSpeciesEntry(managed::String* key)
{
    SaveData* save = StoreSave();
    if (save == nullptr)
        return nullptr;
    if (save->species == nullptr || save->species->Length() == 0)
        DataStore_BuildSpeciesList();
    // The array is non-null here: it either existed or was just built, as a failed build does not
    // return. The build keeps the same save object, so the pointer fetched above still holds.
    const size_t count = save->species->Length();
    for (size_t i = 0; i < count; ++i)
    {
        SpeciesEntry* entry = save->species->Elements<SpeciesEntry*>()[i];
        if (entry != nullptr && GameData::SameText(entry->key, key))
            return entry;
    }
    return nullptr;
}

// Does not build a missing list, so a value set before the first DataStore_GetSpeciesEntry on a
// new save has no effect. The change stays in memory until the next save.
void DataStore_SetSpeciesValue(managed::String* key, bool value)
{
    SaveData* save = StoreSave();
    if (save == nullptr || save->species == nullptr)
        return;
    const size_t count = save->species->Length();
    for (size_t i = 0; i < count; ++i)
    {
        SpeciesEntry* entry = save->species->Elements<SpeciesEntry*>()[i];
        if (entry != nullptr && GameData::SameText(entry->key, key))
            entry->value = value;
    }
}

// Declares the store to the managed runtime. Functions that take the store as their first
// parameter are declared with InstanceMethod, the others with Method, so changing a function's
// signature means checking its line here too.
void DeclareDataStoreClasses(managed::Image* image)
{
    using namespace managed;
    auto store = DeclareClass<DataStore>(image, "", "DataStore", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(store, false);
    store.Field("definitions", &DataStore::definitions);
    store.Field("save", &DataStore::save);
    store.Field("autosaveEnabled", &DataStore::autosaveEnabled);
    store.Field("autosaveInterval", &DataStore::autosaveInterval);
    store.Field("settingHundred", &DataStore::settingHundred);
    store.Field("lastCloudUpload", &DataStore::lastCloudUpload);
    store.Field("lastDefinitionsCheck", &DataStore::lastDefinitionsCheck);
    store.Field("autosaveCountdown", &DataStore::autosaveCountdown);
    store.Field("definitionsFileName", &DataStore::definitionsFileName);
    store.Field("progressKey", &DataStore::progressKey);
    store.Field("fileMode", &DataStore::fileMode);
    store.Field("loaded", &DataStore::loaded);
    store.InstanceMethod<&DataStore_ctor>(".ctor");
    // The name is what ties the function to the engine's start-up call, so renaming it here would
    // keep the store from loading; the same goes for Update and the timers.
    store.InstanceMethod<&DataStore_Awake>("Awake", kMethodPrivate);
    store.InstanceMethod<&DataStore_Update>("Update", kMethodPrivate);
    store.InstanceMethod<&DataStore_LoadDefinitions>("LoadDefinitions");
    store.InstanceMethod<&DataStore_LoadProgress>("LoadProgress");
    store.InstanceMethod<&DataStore_ChooseSave>("ChooseSave");
    store.InstanceMethod<&DataStore_CreateNewSave>("CreateNewSave");
    store.Method<&DataStore_ResetSave>("ResetSave");
    store.Method<&DataStore_EnsureDeviceId>("EnsureDeviceId");
    store.Method<&DataStore_Save>("Save");
    store.InstanceMethod<&DataStore_ExportDefinitions>("ExportDefinitions");
    store.InstanceMethod<&DataStore_ApplyDefinitionsText>("ApplyDefinitionsText");
    store.Method<&DataStore_FindCharacterDefinition>("FindCharacterDefinition");
    store.Method<&DataStore_FindBundleDefinition>("FindBundleDefinition");
    store.Method<&DataStore_GetFirstBundleEntry>("GetFirstBundleEntry");
    store.Method<&DataStore_FindUpgradeDefinition>("FindUpgradeDefinition");
    store.Method<&DataStore_FindEnemyDefinition>("FindEnemyDefinition");
    store.Method<&DataStore_FindAchievementDefinition>("FindAchievementDefinition");
    store.Method<&DataStore_FindLevelByName>("FindLevelByName");
    store.Method<&DataStore_FindItemDefinition>("FindItemDefinition");
    store.Method<&DataStore_FindItemVisual>("FindItemVisual");
    store.Method<&DataStore_FindEffectDefinition>("FindEffectDefinition");
    store.Method<&DataStore_IndexOfSelectedLevel>("IndexOfSelectedLevel");
    store.Method<&DataStore_IndexOfCurrentCharacter>("IndexOfCurrentCharacter");
    store.Method<&DataStore_AddPlayedGame>("AddPlayedGame");
    store.Method<&DataStore_AddScore>("AddScore");
    store.Method<&DataStore_RecordScore>("RecordScore");
    store.Method<&DataStore_AddMeters>("AddMeters");
    store.Method<&DataStore_RecordBestMeters>("RecordBestMeters");
    store.Method<&DataStore_AddBulletFired>("AddBulletFired");
    store.Method<&DataStore_AddHit>("AddHit");
    store.Method<&DataStore_AddKill>("AddKill");
    store.Method<&DataStore_AddRunTally>("AddRunTally");
    store.Method<&DataStore_AddRunTallyB>("AddRunTallyB");
    store.Method<&DataStore_AddRunTallyC>("AddRunTallyC");
    store.Method<&DataStore_GetLevelStats>("GetLevelStats");
    store.Method<&DataStore_GetCharacter>("GetCharacter");
    store.Method<&DataStore_GetCurrentCharacterIndex>("GetCurrentCharacterIndex");
    store.Method<&DataStore_GetCurrentCharacter>("GetCurrentCharacter");
    store.Method<&DataStore_FindOwnedCharacter>("FindOwnedCharacter");
    store.Method<&DataStore_AddCharacter>("AddCharacter");
    // The C++ return type is a bare managed object, which says nothing of the elements, so the
    // list class is stated explicitly.
    store.Method<&DataStore_GetCurrentUpgradeKeys>("GetCurrentUpgradeKeys").Returns(SaveData_StringListClass());
    store.Method<&DataStore_GetItem>("GetItem");
    store.Method<&DataStore_GetItemCount>("GetItemCount");
    store.Method<&DataStore_AddItem>("AddItem");
    store.Method<&DataStore_UseItem>("UseItem");
    store.Method<&DataStore_IsEquipped>("IsEquipped");
    store.Method<&DataStore_Unequip>("Unequip");
    store.Method<&DataStore_FindLevelUnlock>("FindLevelUnlock");
    store.Method<&DataStore_FindAchievementProgress>("FindAchievementProgress");
    store.Method<&DataStore_BumpAchievementProgress>("BumpAchievementProgress");
    store.Method<&DataStore_GetPlainEntry>("GetPlainEntry");
    // Here the parameter is the untyped one, so its list class is given for position 0.
    store.Method<&DataStore_ListContainsKey>("ListContainsKey").Param(0, SaveData_ListClassOf(ClassOf<SpeciesEntry>()));
    store.Method<&DataStore_BuildSpeciesList>("BuildSpeciesList");
    store.Method<&DataStore_GetSpeciesEntry>("GetSpeciesEntry");
    store.Method<&DataStore_SetSpeciesValue>("SetSpeciesValue");
}
