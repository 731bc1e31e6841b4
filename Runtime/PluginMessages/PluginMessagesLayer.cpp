// The plugin messages' layer: the player loop's step "PostLateUpdate/ProcessWebSendMessages"
// delivers the queue.
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/PluginMessages/PluginMessages.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallPluginMessagesLayer()
{
    PlayerLoopServices loop = GetPlayerLoopServices();
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::ProcessWebSendMessages, "VeltoPluginMessages", &ProcessPluginMessages);
    InstallPlayerLoopServices(loop);
}

namespace
{
    LayerRegistration s_VeltoPluginMessagesLayer({"VeltoPluginMessages", &InstallPluginMessagesLayer, nullptr, nullptr});
}
