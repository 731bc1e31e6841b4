/*
 * Gives the run's flow its view of the save, the statistics and the analytics facade. Direct
 * access goes through three lookups that turn an absent store, save, statistics record or facade
 * into null; readers then fall back to a default and writers do nothing. The remaining functions
 * forward to the data store's own operations. A run's results are set first and stored afterwards
 * by Save.
 */
#include "GameScripts/Game/Flow/FlowData.h"

#include <string>

#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"

namespace
{
    namespace ve = VeltoEngine;

    SaveData* FlowSave()
    {
        DataStore* store = DataStore::GetInstance();
        return GameFlow::Live(store) ? store->save : nullptr;
    }

    // The statistics record can be null even when a save exists, so its users test the record
    // itself and not StorePresent.
    StatsRecord* FlowOverall()
    {
        SaveData* save = FlowSave();
        return save != nullptr ? save->overallStats : nullptr;
    }

    AnalyticsFacade* FlowFacade()
    {
        AnalyticsFacade* facade = AnalyticsFacade::GetInstance();
        return GameFlow::Live(facade) ? facade : nullptr;
    }
}

namespace FlowData
{
    // A live store whose save is still null also counts as absent.
    bool StorePresent() { return FlowSave() != nullptr; }
    bool AltVisuals() { return FlowSave() != nullptr && FlowSave()->altVisuals; }
    // The fallback is 1 and not 0, so a scene played without a store is not silent.
    float EffectsVolume() { return FlowSave() != nullptr ? FlowSave()->optionLevel1 : 1.0f; }
    int32_t Coins() { return FlowSave() != nullptr ? SaveData_GetCoins(FlowSave()) : 0; }
    int32_t LastScore() { return FlowOverall() != nullptr ? FlowOverall()->lastScore : 0; }
    int32_t BestScore() { return FlowOverall() != nullptr ? FlowOverall()->bestScore : 0; }

    // The save call is made even when there was no flag to clear.
    void ClearRunFlagAndSave()
    {
        if (SaveData* save = FlowSave())
            save->optionFlag1 = false;
        DataStore_Save();
    }

    // Reads the balance and writes back the sum: 120 coins and an amount of 30 give 150. No limit
    // is applied here.
    void AddCoinsToSave(int32_t amount)
    {
        if (SaveData* save = FlowSave())
            SaveData_SetCoins(save, SaveData_GetCoins(save) + amount);
    }

    void SetLastRunCoins(int32_t coins)
    {
        if (StatsRecord* overall = FlowOverall())
            overall->lastRunCoins = coins;
    }

    void SetLastRunDistance(int32_t distance)
    {
        if (StatsRecord* overall = FlowOverall())
            overall->lastRunDistance = distance;
    }

    void RecordScore(GameDirector*, int32_t score) { DataStore_RecordScore(score); }

    // Counts one more played game on each call, so it must run once per run; FinishGame's
    // gameFinished flag sees to that.
    void AddRunStatistics(GameDirector*, int32_t distance, int32_t runSeconds)
    {
        DataStore_AddMeters(distance);
        DataStore_AddScore(runSeconds);
        DataStore_AddPlayedGame();
    }

    void AddRunTallies(int32_t pickups, int32_t lives, int32_t chargePickups)
    {
        DataStore_AddRunTally(pickups);
        DataStore_AddRunTallyB(lives);
        DataStore_AddRunTallyC(chargePickups);
    }

    void Save() { DataStore_Save(); }

    // The match is by name alone, so renaming a scene without its level definition turns this
    // false.
    bool ActiveSceneHasLevel()
    {
        ve::Scene scene = ve::SceneManager_GetActiveScene();
        return DataStore_FindLevelByName(ve::Scene_get_name(&scene)) != nullptr;
    }

    bool AnalyticsPresent() { return FlowFacade() != nullptr; }

    void LogEvent(const char* event, const char* parameter, const char* value)
    {
        if (AnalyticsFacade* facade = FlowFacade())
            AnalyticsFacade_LogEvent(facade, GameFlow::Text(event), GameFlow::Text(parameter), GameFlow::Text(value));
    }

    void LogEventValue(const char* event, managed::String* parameter, float value)
    {
        if (AnalyticsFacade* facade = FlowFacade())
            AnalyticsFacade_LogEventValue(facade, GameFlow::Text(event), parameter, value);
    }

    // The string is the character record's own, not a copy.
    managed::String* CurrentCharacterKey()
    {
        CharacterRecord* character = DataStore_GetCurrentCharacter();
        return character != nullptr ? character->key : nullptr;
    }
}
