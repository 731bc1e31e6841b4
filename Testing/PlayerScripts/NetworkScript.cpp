// PlayerTests.NetworkScript (--driver NetworkScript on a --network bundle): one side of a two-player
// run, by the environment variable VELTO_TEST_NETWORK_ROLE.
//   "server": at Awake starts a server for four players on a port the kernel picks and logs
//     "NetworkScript: server listening on port <port>"; logs "NetworkScript: player <id> connected"
//     and "NetworkScript: player <id> disconnected" as players come and go, and quits once its
//     first player has left.
//   "client": at Awake connects to 127.0.0.1 on the port in VELTO_TEST_NETWORK_PORT; logs
//     "NetworkScript: connected" when the server set it up, disconnects
//     kNetworkScriptConnectedFrames frames later and logs "NetworkScript: disconnected <reason>" when
//     it hears of it, then quits.
// Either side logs "NetworkScript: failed to connect <error>" or, after kNetworkScriptGiveUpSeconds,
// "NetworkScript: gave up", and quits.
#include "Testing/PlayerScripts/NetworkScript.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Modules/Networking/NetworkManager.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        constexpr const char* kNetworkPrefix = "NetworkScript: ";
        void NetworkScriptLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew((kNetworkPrefix + message).c_str())); }

        class NetworkScript : public VeltoEngine::MonoBehaviour
        {
        public:
            bool m_Server;
            bool m_Connected;
            bool m_Done;
            int32_t m_ConnectedFrames;
        };

        std::chrono::steady_clock::time_point s_NetworkAwakeAt;

        void NetworkScriptQuit(NetworkScript* self)
        {
            if (self->m_Done)
                return;
            self->m_Done = true;
            VeltoEngine::Application_Quit();
        }

        void NetworkScriptAwake(NetworkScript* self)
        {
            s_NetworkAwakeAt = std::chrono::steady_clock::now();
            self->m_Connected = false;
            self->m_Done = false;
            self->m_ConnectedFrames = 0;
            const char* role = std::getenv("VELTO_TEST_NETWORK_ROLE");
            self->m_Server = role != nullptr && std::string(role) == "server";
            NetworkManager* manager = GetNetworkManagerPtr();
            if (manager == nullptr)
            {
                NetworkScriptLog("the bundle has no network manager");
                NetworkScriptQuit(self);
                return;
            }
            if (self->m_Server)
            {
                if (!manager->InitializeServer(4, 0))
                {
                    NetworkScriptLog("the server did not start");
                    NetworkScriptQuit(self);
                    return;
                }
                NetworkScriptLog("server listening on port " + std::to_string(manager->GetListenPort()));
                return;
            }
            const char* port = std::getenv("VELTO_TEST_NETWORK_PORT");
            const int number = port != nullptr ? std::atoi(port) : 0;
            if (number <= 0 || number > 65535)
            {
                NetworkScriptLog("no server port in VELTO_TEST_NETWORK_PORT");
                NetworkScriptQuit(self);
                return;
            }
            const int32_t result = manager->ConnectToServer("127.0.0.1", uint16_t(number), "");
            NetworkScriptLog("connecting to port " + std::to_string(number) + ": " + std::to_string(result));
            if (result != 0)
                NetworkScriptQuit(self);
        }

        void NetworkScriptUpdate(NetworkScript* self)
        {
            if (self->m_Done)
                return;
            if (std::chrono::steady_clock::now() - s_NetworkAwakeAt > std::chrono::seconds(kNetworkScriptGiveUpSeconds))
            {
                NetworkScriptLog("gave up");
                NetworkScriptQuit(self);
                return;
            }
            if (!self->m_Server && self->m_Connected && ++self->m_ConnectedFrames == kNetworkScriptConnectedFrames)
            {
                NetworkScriptLog("disconnecting");
                if (NetworkManager* manager = GetNetworkManagerPtr())
                    manager->Disconnect(200);
            }
        }

        void NetworkScriptOnPlayerConnected(NetworkScript*, int32_t player) { NetworkScriptLog("player " + std::to_string(player) + " connected"); }

        void NetworkScriptOnPlayerDisconnected(NetworkScript* self, int32_t player)
        {
            NetworkScriptLog("player " + std::to_string(player) + " disconnected");
            NetworkScriptQuit(self);
        }

        void NetworkScriptOnConnectedToServer(NetworkScript* self)
        {
            self->m_Connected = true;
            NetworkScriptLog("connected");
        }

        void NetworkScriptOnDisconnectedFromServer(NetworkScript* self, int32_t reason)
        {
            NetworkScriptLog("disconnected " + std::to_string(reason));
            NetworkScriptQuit(self);
        }

        void NetworkScriptOnFailedToConnect(NetworkScript* self, int32_t error)
        {
            NetworkScriptLog("failed to connect " + std::to_string(error));
            NetworkScriptQuit(self);
        }
    }

    void DeclareNetworkScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<NetworkScript>(image, "PlayerTests", "NetworkScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Server", &NetworkScript::m_Server, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Connected", &NetworkScript::m_Connected, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Done", &NetworkScript::m_Done, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_ConnectedFrames", &NetworkScript::m_ConnectedFrames, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&NetworkScriptAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&NetworkScriptUpdate>("Update", kMethodPrivate);
        script.InstanceMethod<&NetworkScriptOnPlayerConnected>("OnPlayerConnected", kMethodPrivate);
        script.InstanceMethod<&NetworkScriptOnPlayerDisconnected>("OnPlayerDisconnected", kMethodPrivate);
        script.InstanceMethod<&NetworkScriptOnConnectedToServer>("OnConnectedToServer", kMethodPrivate);
        script.InstanceMethod<&NetworkScriptOnDisconnectedFromServer>("OnDisconnectedFromServer", kMethodPrivate);
        script.InstanceMethod<&NetworkScriptOnFailedToConnect>("OnFailedToConnect", kMethodPrivate);
    }
}
