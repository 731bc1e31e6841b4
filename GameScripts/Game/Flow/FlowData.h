#pragma once
// What the run's flow asks of the game's data: the save's options and statistics, the progress
// and statistics operations and the analytics facade, each with its absent case (no data store or
// no facade registered).
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedHandles.h"

class GameDirector;

namespace FlowData
{
    // The data store is registered.
    bool StorePresent();
    // The save's alternative-visuals option (false without a store).
    bool AltVisuals();
    // The save's effects volume (1 without a store).
    float EffectsVolume();
    // The save's coins and the overall last and best scores (0 without a store).
    int32_t Coins();
    int32_t LastScore();
    int32_t BestScore();
    // Clears the save's run flag and saves.
    void ClearRunFlagAndSave();

    // The results of a finished run, in FinishGame's order.
    void AddCoinsToSave(int32_t amount);  // the balance never goes below 0
    void SetLastRunCoins(int32_t coins);
    void SetLastRunDistance(int32_t distance);
    void RecordScore(GameDirector* director, int32_t score);
    void AddRunStatistics(GameDirector* director, int32_t distance, int32_t runSeconds);
    void AddRunTallies(int32_t pickups, int32_t lives, int32_t chargePickups);
    void Save();

    // A level definition is named after the active scene.
    bool ActiveSceneHasLevel();

    // The analytics facade is registered.
    bool AnalyticsPresent();
    void LogEvent(const char* event, const char* parameter, const char* value);
    void LogEventValue(const char* event, managed::String* parameter, float value);
    // The key of the save's current character (null without one).
    managed::String* CurrentCharacterKey();
}
