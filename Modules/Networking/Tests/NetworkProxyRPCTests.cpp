// A client that reaches its server through the relay proxy (Testing/NetworkServices): the server's
// buffered and live RPCs reach it behind the proxy's header, its own calls and state reach the
// server relayed.
#include <gtest/gtest.h>

#include <algorithm>

#include "Modules/Networking/NetworkInstantiate.h"
#include "Modules/Networking/NetworkRPC.h"
#include "Modules/Networking/Tests/NetworkRPCTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/NetworkServices/RelayProxy.h"

namespace rpctests
{
    namespace
    {
        // Both managers list their own prefab under this one GUID, which is how a call from the
        // server can mean the client's prefab.
        const GUID kProxyPrefabAsset{{5, 6, 7, 8}};

        bool ProxyRelayed(const std::vector<uint8_t>& ids, uint8_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
    }

    // Adds to the RPC fixture what a test needs to instantiate a prefab over the network with
    // server and client in one process.
    class NetworkProxyRPCTest : public NetworkRPCTest
    {
    protected:
        // A prefab with one view (id 1) and the RPC script, in the manager's asset list.
        GameObject* NewProxyPrefab(NetworkManager* manager)
        {
            GameObject& root = NewView(manager, NetworkViewID::Allocated(1))->GetGameObject();
            root.SetName("Prefab");
            manager->m_AssetToPrefab[kProxyPrefabAsset] = &root;
            // The tables are filled in both directions by hand, GUID to prefab and prefab to GUID,
            // because this manager is not loaded from data.
            manager->m_PrefabToAsset[root.GetInstanceID()] = kProxyPrefabAsset;
            return &root;
        }
        // Server and client share one process, so a search finds the clones of both; the view's
        // manager tells whose a clone is.
        static std::vector<NetworkView*> ProxyClonesOf(NetworkManager* manager)
        {
            std::vector<Object*> objects;
            Object::CollectObjectsOfType(TYPEOF(GameObject), objects, true);
            std::vector<NetworkView*> clones;
            for (Object* object : objects)
            {
                auto* gameObject = static_cast<GameObject*>(object);
                NetworkView* view = gameObject->QueryComponent<NetworkView>();
                // The "(Clone)" ending leaves out the prefabs themselves, which are game objects
                // with views too. The null test has to come before the view is asked for its
                // manager.
                if (std::string(gameObject->GetName()) == "Prefab(Clone)" && view != nullptr && view->GetNetworkManager() == manager)
                    clones.push_back(view);
            }
            return clones;
        }
    };

    TEST_F(NetworkProxyRPCTest, ARelayedClientGetsBufferedAndLiveCallsAndSendsItsOwnThroughTheProxy)
    {
        netservices::RelayProxy proxy;
        // Started first, since both managers are given its address below.
        ASSERT_TRUE(proxy.Start());
        NetworkManager* server = NewLiveManager();
        NetworkManager* client = NewLiveManager();
        SetManagerInSlot(kNetworkManagerSlot, server);
        server->m_ProxyAddress = proxy.Address();
        // The proxy is chosen before the server is initialized, so that the server registers with
        // it on starting.
        server->SetUseProxy(true);
        ASSERT_TRUE(server->InitializeServer(4, 0));
        // The relay port stays 0 until the proxy has answered, which takes some polls. The client
        // must not connect before that.
        ASSERT_TRUE(PumpUntil({server}, [&] { return server->m_RelayPort != 0; }));
        GameObject* serverPrefab = NewProxyPrefab(server);
        (void)NewProxyPrefab(client);
        // Registration is kept per manager, so each side needs its own even though the script
        // class is shared.
        ASSERT_TRUE(RegisterScriptRPC(*server, "Ping") && RegisterScriptRPC(*client, "Ping"));

        // Instantiated before the client joins: buffered, sent to it when it is set up.
        GameObject* clone = NetworkInstantiate(*server, *serverPrefab, Vector3f(4, 5, 6), Quaternionf(0, 0, 0, 1), 0);
        ASSERT_NE(nullptr, clone);
        ASSERT_EQ(1u, server->m_RPCBuffer.size());

        client->m_ProxyAddress = proxy.Address();
        client->SetUseProxy(true);
        ASSERT_EQ(0, client->ConnectToServer("127.0.0.1", server->GetListenPort(), ""));
        // Two things are awaited, the setup that makes it a client and the buffered instantiate,
        // as the clone need not exist in the poll that brings the setup.
        ASSERT_TRUE(PumpUntil({server, client}, [&] { return client->m_PeerType == kNetworkClient && ProxyClonesOf(client).size() == 1; }));
        ASSERT_EQ(1u, server->m_Players.size());
        EXPECT_TRUE(server->m_Players[0].relayed);
        NetworkView* copy = ProxyClonesOf(client)[0];
        const NetworkViewID cloneID = clone->QueryComponent<NetworkView>()->GetViewID();
        // The same ID on both sides is what lets a call sent for one clone find the other.
        EXPECT_EQ(cloneID, copy->GetViewID());

        // A live call of the server reaches the relayed client.
        Heard().clear();
        peernet::BitStream argument;
        argument.Write(int32_t(77));
        // The call goes to the others only, so Heard gets one line, from the client's copy,
        // although the server's clone could answer to "Ping" as well.
        ASSERT_TRUE(SendScriptRPC(*server, "Ping", kRPCOthers, cloneID, argument));
        ASSERT_TRUE(PumpUntil({server, client}, [&] { return !Heard().empty(); }));
        EXPECT_EQ(std::vector<std::string>{"Ping 77"}, Heard());
        // Heard alone cannot tell the route, so the proxy's own record has to show that the call
        // passed through it.
        EXPECT_TRUE(ProxyRelayed(proxy.RelayedToClients(), peernet::ID_RPC));

        // The client's call reaches the server relayed.
        Heard().clear();
        peernet::BitStream back;
        back.Write(int32_t(78));
        // The argument 78 differs from the 77 above, so a late repeat of the server's call cannot
        // be taken for this one.
        ASSERT_TRUE(SendScriptRPC(*client, "Ping", kRPCServer, copy->GetViewID(), back));
        ASSERT_TRUE(PumpUntil({server, client}, [&] { return !Heard().empty(); }));
        EXPECT_EQ(std::vector<std::string>{"Ping 78"}, Heard());
        EXPECT_TRUE(ProxyRelayed(proxy.RelayedToServers(), peernet::ID_RPC));

        // The client's own view sends its state behind 133; the server applies it.
        NetworkViewID ownID;
        ASSERT_TRUE(client->AllocateViewID(ownID));
        NetworkView* own = NewView(client, ownID, 0, false);
        Transform* moved = own->GetGameObject().QueryComponent<Transform>();
        own->SetObserved(moved);
        moved->SetPosition(Vector3f(9, 8, 7));
        // The server's view is made by hand with the client's ID. State is matched by ID, and it
        // is applied to the transform the view observes.
        NetworkView* mirror = NewView(server, ownID, 0, false);
        Transform* mirrored = mirror->GetGameObject().QueryComponent<Transform>();
        mirror->SetObserved(mirrored);
        // Nothing sets the mirrored transform here, so the position can only come from the
        // client's state.
        ASSERT_TRUE(PumpUntil({server, client}, [&] { return mirrored->GetPosition() == Vector3f(9, 8, 7); }));
        EXPECT_TRUE(ProxyRelayed(proxy.PrefixedFromClients(), ID_VIEW_STATE_INITIAL));
        // The two kinds of traffic take separate ways: state travels behind the prefix, calls
        // through the proxy's RPC relay.
        EXPECT_FALSE(ProxyRelayed(proxy.PrefixedFromClients(), peernet::ID_RPC));
        // The managers outlive this local proxy; the fixture disconnects and deletes them in
        // TearDown.
        proxy.Stop();
    }
}
