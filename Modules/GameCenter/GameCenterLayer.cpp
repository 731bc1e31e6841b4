/*
 * Connects the bridge to a game service at start-up and takes it down at exit. Initialisation
 * creates the client, installs it, which resets the player, achievement and leaderboard state, and
 * then puts the delivery step into the player loop. Cleanup removes the step first, then drops the
 * queued results, uninstalls the platform and destroys the client last.
 */
#include "Modules/GameCenter/GameCenterLayer.h"

#include <memory>

#include "Modules/GameCenter/GameCenterInternal.h"
#include "Platform/GameService/GameServiceClient.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // "PostLateUpdate/ExecuteGameCenterCallbacks" in the default loop.
    const int kExecuteGameCenterCallbacksStep = 113;

    std::unique_ptr<gameservice::GameServicePlatform> g_GcServiceClient;

    // One queued game-centre result a frame.
    void ExecuteGameCenterCallbacksStep() { ExecuteGameCenterCallback(); }
}

void SetGameServicePlatform(gameservice::GameServicePlatform* platform)
{
    ResetGameCenterPlayers(platform);
    ResetGameCenterAchievements();
    ResetGameCenterLeaderboards();
}

// The internal calls register themselves with the export layer's list; nothing else to fill.
void InstallGameCenterLayer() {}

void GameCenterModuleInitialize()
{
    g_GcServiceClient = gameservice::CreateGameServiceFromEnvironment();
    SetGameServicePlatform(g_GcServiceClient.get());
    GetPlayerLoopCallbacks().steps[kExecuteGameCenterCallbacksStep] = &ExecuteGameCenterCallbacksStep;
}

void GameCenterModuleCleanup()
{
    // Clears the slot only while it still holds this module's step, so a function put there since
    // stays.
    if (GetPlayerLoopCallbacks().steps[kExecuteGameCenterCallbacksStep] == &ExecuteGameCenterCallbacksStep)
        GetPlayerLoopCallbacks().steps[kExecuteGameCenterCallbacksStep] = nullptr;
    ClearGameCenterCallbacks();
    // Comes before the reset because the bridge does not own the client and would be left with a
    // dangling pointer.
    SetGameServicePlatform(nullptr);
    g_GcServiceClient.reset();  // stops its completion thread
}

namespace
{
    LayerRegistration s_VeltoGameCenterLayer({"VeltoGameCenter", &InstallGameCenterLayer, &GameCenterModuleInitialize, &GameCenterModuleCleanup});
}
