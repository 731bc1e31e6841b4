// PlayerTests.NetworkScript (--driver NetworkScript on a --network bundle): one side of a two-player
// run, by the environment variable VELTO_TEST_NETWORK_ROLE.
//   "server": at Awake starts a server for four players on a port the kernel picks and logs
//     "NetworkScript: server listening on port <port>". When its first player connects ("NetworkScript:
//     player <id> connected") it network-instantiates the bundle's "NetworkCube" with its state sent
//     unreliably, logs "NetworkScript: instantiated cube <view id>", moves it each frame for
//     kNetworkScriptMoveSeconds and logs "NetworkScript: cube <view id> stopped at <x> <y> <z>". It logs
//     "NetworkScript: player <id> disconnected" and quits once that player has left.
//   "client": at Awake connects to 127.0.0.1 on the port in VELTO_TEST_NETWORK_PORT; logs
//     "NetworkScript: connected" when the server set it up, "NetworkScript: cube <view id> appeared"
//     when the cube's clone arrives, and, once the cube's received position has held for
//     kNetworkScriptStillSeconds, "NetworkScript: cube <view id> at <x> <y> <z>"; then it disconnects,
//     logs "NetworkScript: disconnected <reason>" when it hears of it, and quits.
// Either side logs "NetworkScript: failed to connect <error>" or, after kNetworkScriptGiveUpSeconds,
// "NetworkScript: gave up", and quits.
#include "Testing/PlayerScripts/NetworkScript.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Modules/Networking/NetworkInstantiate.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkView.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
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
            bool m_CubeReported;
            int32_t m_Cube;  // instance id of the cube's clone, 0 before it exists
        };

        using NetworkClock = std::chrono::steady_clock;
        NetworkClock::time_point s_NetworkAwakeAt;
        NetworkClock::time_point s_NetworkCubeSince;  // server: when the cube appeared; client: when it last moved
        Vector3f s_NetworkCubeLast;

        double NetworkSecondsSince(NetworkClock::time_point at) { return std::chrono::duration<double>(NetworkClock::now() - at).count(); }

        std::string NetworkPositionText(const Vector3f& position)
        {
            char text[96];
            std::snprintf(text, sizeof(text), "%.9g %.9g %.9g", double(position.x), double(position.y), double(position.z));
            return text;
        }

        // The network view of the cube's clone, null while there is none.
        NetworkView* NetworkScriptCubeView(NetworkScript* self)
        {
            GameObject* cube = self->m_Cube != 0 ? static_cast<GameObject*>(FindRegisteredObject(self->m_Cube)) : nullptr;
            return cube != nullptr ? cube->QueryComponent<NetworkView>() : nullptr;
        }

        // Where the server has the cube at the time: along x, then held still.
        Vector3f NetworkCubePath(double seconds)
        {
            const float t = float(seconds < kNetworkScriptMoveSeconds ? seconds : kNetworkScriptMoveSeconds);
            return Vector3f(0.25f + 1.5f * t, 1.0f - 0.5f * t, 2.0f);
        }

        void NetworkScriptServerInstantiate(NetworkScript* self, NetworkManager& manager)
        {
            GameObject* prefab = manager.m_AssetToPrefab.empty() ? nullptr : manager.m_AssetToPrefab.begin()->second.Resolve();
            GameObject* clone = prefab != nullptr ? NetworkInstantiate(manager, *prefab, NetworkCubePath(0), Quaternionf::identity, 0) : nullptr;
            NetworkView* view = clone != nullptr ? clone->QueryComponent<NetworkView>() : nullptr;
            if (view == nullptr)
            {
                NetworkScriptLog("the cube could not be instantiated");
                return;
            }
            view->SetStateSynchronization(kNetworkStateSyncUnreliable);
            self->m_Cube = clone->GetInstanceID();
            s_NetworkCubeSince = NetworkClock::now();
            NetworkScriptLog(std::string("instantiated cube ") + view->GetViewID().ToString().c_str());
        }

        // Server: moves the cube along its path, and reports where it stopped.
        void NetworkScriptServerMove(NetworkScript* self)
        {
            NetworkView* view = NetworkScriptCubeView(self);
            if (view == nullptr || self->m_CubeReported)
                return;
            const double seconds = NetworkSecondsSince(s_NetworkCubeSince);
            Transform* transform = view->GetGameObject().QueryComponent<Transform>();
            transform->SetLocalPosition(NetworkCubePath(seconds));
            if (seconds >= kNetworkScriptMoveSeconds)
            {
                self->m_CubeReported = true;
                NetworkScriptLog(std::string("cube ") + view->GetViewID().ToString().c_str() + " stopped at " +
                                 NetworkPositionText(transform->GetLocalPosition()));
            }
        }

        // Client: finds the cube's clone, follows its position and reports it once it held still.
        void NetworkScriptClientWatch(NetworkScript* self, NetworkManager& manager)
        {
            if (self->m_Cube == 0)
            {
                for (NetworkView* view : manager.m_AllViews)
                {
                    if (view->GetViewID().IsZero())
                        continue;  // the prefab's own view
                    self->m_Cube = view->GetGameObject().GetInstanceID();
                    s_NetworkCubeSince = NetworkClock::now();
                    s_NetworkCubeLast = view->GetGameObject().QueryComponent<Transform>()->GetLocalPosition();
                    NetworkScriptLog(std::string("cube ") + view->GetViewID().ToString().c_str() + " appeared");
                    break;
                }
                return;
            }
            NetworkView* view = NetworkScriptCubeView(self);
            if (view == nullptr || self->m_CubeReported)
                return;
            const Vector3f position = view->GetGameObject().QueryComponent<Transform>()->GetLocalPosition();
            if (!(position == s_NetworkCubeLast) || !view->HasReceivedInitialState())
            {
                s_NetworkCubeLast = position;
                s_NetworkCubeSince = NetworkClock::now();
                return;
            }
            if (NetworkSecondsSince(s_NetworkCubeSince) < kNetworkScriptStillSeconds)
                return;
            self->m_CubeReported = true;
            NetworkScriptLog(std::string("cube ") + view->GetViewID().ToString().c_str() + " at " + NetworkPositionText(position));
            NetworkScriptLog("disconnecting");
            manager.Disconnect(200);
        }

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
            self->m_CubeReported = false;
            self->m_Cube = 0;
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
            NetworkManager* manager = GetNetworkManagerPtr();
            if (manager == nullptr)
                return;
            if (self->m_Server)
                NetworkScriptServerMove(self);
            else if (self->m_Connected)
                NetworkScriptClientWatch(self, *manager);
        }

        void NetworkScriptOnPlayerConnected(NetworkScript* self, int32_t player)
        {
            NetworkScriptLog("player " + std::to_string(player) + " connected");
            NetworkManager* manager = GetNetworkManagerPtr();
            if (manager != nullptr && self->m_Cube == 0)
                NetworkScriptServerInstantiate(self, *manager);
        }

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
        script.Field("m_CubeReported", &NetworkScript::m_CubeReported, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Cube", &NetworkScript::m_Cube, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&NetworkScriptAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&NetworkScriptUpdate>("Update", kMethodPrivate);
        script.InstanceMethod<&NetworkScriptOnPlayerConnected>("OnPlayerConnected", kMethodPrivate);
        script.InstanceMethod<&NetworkScriptOnPlayerDisconnected>("OnPlayerDisconnected", kMethodPrivate);
        script.InstanceMethod<&NetworkScriptOnConnectedToServer>("OnConnectedToServer", kMethodPrivate);
        script.InstanceMethod<&NetworkScriptOnDisconnectedFromServer>("OnDisconnectedFromServer", kMethodPrivate);
        script.InstanceMethod<&NetworkScriptOnFailedToConnect>("OnFailedToConnect", kMethodPrivate);
    }
}
