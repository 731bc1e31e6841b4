#include "GameScripts/Game/Flow/FlowData.h"

// Until the data store lands every data step takes its absent path.
namespace FlowData
{
    bool StorePresent() { return false; }
    bool AltVisuals() { return false; }
    float EffectsVolume() { return 1.0f; }
    int32_t Coins() { return 0; }
    int32_t LastScore() { return 0; }
    int32_t BestScore() { return 0; }
    void ClearRunFlagAndSave() {}
    void AddCoinsToSave(int32_t) {}
    void SetLastRunCoins(int32_t) {}
    void SetLastRunDistance(int32_t) {}
    void RecordScore(GameDirector*, int32_t) {}
    void AddRunStatistics(GameDirector*, int32_t, int32_t) {}
    void AddRunTallies(int32_t, int32_t, int32_t) {}
    void Save() {}
    bool ActiveSceneHasLevel() { return false; }
    bool AnalyticsPresent() { return false; }
    void LogEvent(const char*, const char*, const char*) {}
    void LogEventValue(const char*, managed::String*, float) {}
    managed::String* CurrentCharacterKey() { return nullptr; }
}

#include "GameScripts/Game/Flow/UpgradeApplication.h"
namespace FlowUpgrades
{
    void GiveModeGun(VeltoEngine::MonoBehaviour*, managed::String*, managed::String*) {}
}
