// Network instantiate and destroy, the receiving side: the clone of a prefab found by GUID, its views'
// ids, the component index, the sender's groups, the relay and buffering of a server, the malformed
// calls, and the destroy with its relay.
#include <gtest/gtest.h>

#include "Modules/Networking/NetworkInstantiate.h"
#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkRPC.h"
#include "Modules/Networking/NetworkViewIDStream.h"
#include "Modules/Networking/Tests/NetworkRPCTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace rpctests
{
    namespace
    {
        // The same key is used for every manager's prefab, so a call written for one peer finds
        // the matching prefab on another.
        const GUID kPrefabAsset{{1, 2, 3, 4}};

        // Collects the views breadth first, parents before children. For the prefab used here, a
        // root with one child, that is the order in which the ids are handed out. The root must
        // have a Transform, as the walk starts from it without a check.
        std::vector<NetworkView*> ViewsIn(GameObject& root)
        {
            std::vector<NetworkView*> views;
            std::vector<Transform*> pending{root.QueryComponent<Transform>()};
            while (!pending.empty())
            {
                Transform* transform = pending.front();
                pending.erase(pending.begin());
                // Looks at every component instead of asking for one view, so an object with
                // several views contributes them all, in component order.
                for (size_t i = 0; i < transform->GetGameObject().GetComponentCount(); ++i)
                    if (NetworkView* view = dynamic_engine_cast<NetworkView>(transform->GetGameObject().GetComponentPtrAtIndex(i)))
                        views.push_back(view);
                for (size_t i = 0; i < transform->GetChildCount(); ++i)
                    pending.push_back(&transform->GetChild(i));
            }
            return views;
        }
    }

    // Adds a prefab and the calls for it to the RPC fixture. The managers of a test share one
    // process and one set of objects, so clones are told apart by the manager their view belongs
    // to.
    class NetworkInstantiateTest : public NetworkRPCTest
    {
    protected:
        // A prefab: a root with a view (id 1) and the RPC script, and a child with a view (id 2),
        // entered in the manager's asset list.
        GameObject* NewPrefab(NetworkManager* manager)
        {
            NetworkView* rootView = NewView(manager, NetworkViewID::Allocated(1));
            // The child gets a view but no script, so each clone reports OnNetworkInstantiate
            // once.
            NetworkView* childView = NewView(manager, NetworkViewID::Allocated(2), 0, false);
            GameObject& root = rootView->GetGameObject();
            // ClonesOf finds clones by this name with "(Clone)" appended; change both together.
            root.SetName("Prefab");
            EXPECT_TRUE(SetParent(*childView->GetGameObject().QueryComponent<Transform>(), root.QueryComponent<Transform>(), 0));
            // Both directions are needed: receiving a call goes from the asset to the prefab,
            // sending one from the prefab to its asset.
            manager->m_AssetToPrefab[kPrefabAsset] = &root;
            manager->m_PrefabToAsset[root.GetInstanceID()] = kPrefabAsset;
            return &root;
        }
        // The position and rotation are fixed, and the tests check the clone against (1, 2, 3).
        // The count written is the true size of the list, so a call with a false count has to be
        // written field by field.
        static peernet::BitStream InstantiateCall(int32_t group, uint8_t componentIndex, std::vector<NetworkViewID> ids, const GUID& asset = kPrefabAsset)
        {
            peernet::BitStream bits;
            WriteNetworkInstantiateCall(bits, group, asset, componentIndex, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), ids.data(), int32_t(ids.size()));
            return bits;
        }
        // The clones whose views belong to the manager.
        static std::vector<GameObject*> ClonesOf(NetworkManager* manager)
        {
            std::vector<Object*> objects;
            // This takes in the objects of all managers, prefabs included; the test on the name
            // and on the view's manager narrows it down.
            Object::CollectObjectsOfType(TYPEOF(GameObject), objects, true);
            std::vector<GameObject*> clones;
            for (Object* object : objects)
            {
                auto* gameObject = static_cast<GameObject*>(object);
                // Only roots pass: the child has a view as well, but not the clone's name, so each
                // clone is counted once.
                NetworkView* view = gameObject->QueryComponent<NetworkView>();
                if (std::string(gameObject->GetName()) == "Prefab(Clone)" && view != nullptr && view->GetNetworkManager() == manager)
                    clones.push_back(gameObject);
            }
            return clones;
        }
    };

    TEST_F(NetworkInstantiateTest, TheCloneTakesTheIdsInHierarchyOrder)
    {
        NetworkManager* client = NewManager(kNetworkClient, 1, kFirstClientPort);
        AddPlayer(client, 0, kServerPort);
        GameObject* prefab = NewPrefab(client);

        // The ids sent in the call, the ids the clone must end up with, and whether the difference
        // in number is to be logged.
        struct Case
        {
            std::vector<NetworkViewID> ids;
            std::vector<uint32_t> expected;  // the clone's view ids, root first
            bool mismatch;
        };
        // The prefab has two views. With three ids the surplus one is left over; with a single id
        // the child keeps the prefab's own id 2. Both are logged, but the clone is still made.
        const Case cases[] = {
            {{NetworkViewID::Allocated(10), NetworkViewID::Allocated(11)}, {10, 11}, false},
            {{NetworkViewID::Allocated(10), NetworkViewID::Allocated(11), NetworkViewID::Allocated(12)}, {10, 11}, true},
            {{NetworkViewID::Allocated(10)}, {10, 2}, true},
        };
        for (const Case& entry : cases)
        {
            // The log belongs to the fixture and is kept between rounds; clearing it lets the
            // count below be 0 or 1 for this case alone.
            log.entries.clear();
            peernet::BitStream call = InstantiateCall(0, kNetworkInstantiateGameObject, entry.ids);
            GameObject* clone = NetworkInstantiateReceived(*client, call, Address(kServerPort), 2500);
            ASSERT_NE(nullptr, clone);
            EXPECT_NE(prefab, clone);
            std::vector<uint32_t> ids;
            for (NetworkView* view : ViewsIn(*clone))
                ids.push_back(view->GetViewID().id);
            EXPECT_EQ(entry.expected, ids) << entry.ids.size();
            EXPECT_EQ(entry.mismatch ? 1 : 0, log.Count("Network.Instantiate received non-matching number of view id's as contained in prefab"));
            EXPECT_EQ(Vector3f(1, 2, 3), clone->QueryComponent<Transform>()->GetPosition());
        }
        // The clone's script heard of it with the call's time and sender.
        EXPECT_EQ(3, int(std::count(Heard().begin(), Heard().end(), "OnNetworkInstantiate info 2.500 from 0 on 0/0/0")));
        Transform* root = prefab->QueryComponent<Transform>();
        // Given no ids it still returns the number of views in the hierarchy, 2 for the prefab.
        EXPECT_EQ(2, AssignViewIDsInHierarchy(*root, nullptr, 0, false));
    }

    TEST_F(NetworkInstantiateTest, TheComponentIndexPicksWhatIsCloned)
    {
        NetworkManager* client = NewManager(kNetworkClient, 1, kFirstClientPort);
        GameObject* prefab = NewPrefab(client);
        const std::vector<NetworkViewID> ids{NetworkViewID::Allocated(10), NetworkViewID::Allocated(11)};
        // The valid indices run from 0 to count - 1, so count itself is the first one out of
        // bounds.
        const uint8_t count = uint8_t(prefab->GetComponentCount());

        peernet::BitStream component = InstantiateCall(0, 0, ids);  // the transform: the whole object again
        EXPECT_NE(nullptr, NetworkInstantiateReceived(*client, component, Address(kServerPort), 0));
        peernet::BitStream past = InstantiateCall(0, count, ids);
        EXPECT_EQ(nullptr, NetworkInstantiateReceived(*client, past, Address(kServerPort), 0));
        EXPECT_EQ(1, log.Count("Network.Instantiate component index is out of bounds."));

        peernet::BitStream unknown = InstantiateCall(0, kNetworkInstantiateGameObject, ids, GUID{{9, 9, 9, 9}});
        EXPECT_EQ(nullptr, NetworkInstantiateReceived(*client, unknown, Address(kServerPort), 0));
        EXPECT_EQ(1, log.Count("Network.Instantiate on the receiving client failed because the asset couldn't be found in the project"));

        // A count of ids the call cannot hold is refused before anything is made.
        peernet::BitStream greedy;
        WriteNetworkInstantiateCall(greedy, 0, kPrefabAsset, kNetworkInstantiateGameObject, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), nullptr, 0);
        greedy.SetReadOffset(0);
        // Written by hand, as the usual writer takes the count from the same argument as the ids.
        // The fields must keep the call's order: group, the four words of the GUID, component
        // index, position, rotation, count, ids.
        peernet::BitStream lying;
        lying.Write(int32_t(0));
        for (uint32_t word : kPrefabAsset.data)
            lying.Write(word);
        lying.Write(kNetworkInstantiateGameObject);
        // Three floats of position and four of rotation.
        for (int i = 0; i < 7; ++i)
            lying.Write(0.0f);
        // The count claims 2147483647 ids, but a single one follows. It has to be held against the
        // bits left before it is used to size or fill anything.
        lying.Write(int32_t(0x7FFFFFFF));
        WriteCompressedViewID(lying, NetworkViewID::Allocated(10));
        // The transform case above has already left a clone, so the check compares with this
        // number and not with zero.
        const size_t before = ClonesOf(client).size();
        EXPECT_EQ(nullptr, NetworkInstantiateReceived(*client, lying, Address(kServerPort), 0));
        EXPECT_EQ(before, ClonesOf(client).size());
        EXPECT_EQ(1, log.Count("cannot hold its 2147483647 view id's"));
    }

    TEST_F(NetworkInstantiateTest, AServerAppliesRelaysAndBuffersOnlyAcceptedGroups)
    {
        NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
        // Every group but 4 is accepted from player 1: the mask is all ones with bit 4 cleared.
        AddPlayer(server, 1, kFirstClientPort).receiveGroupMask = ~(1u << 4);
        AddPlayer(server, 2, kSecondClientPort);
        (void)NewPrefab(server);
        const std::vector<NetworkViewID> ids{NetworkViewID::Allocated(10), NetworkViewID::Allocated(11)};

        // A call in a refused group must have no effect at all: no clone, no relay and nothing in
        // the buffer.
        Arrive(server, "__RPCNetworkInstantiate", InstantiateCall(4, kNetworkInstantiateGameObject, ids), Address(kFirstClientPort), 100);
        EXPECT_TRUE(ClonesOf(server).empty());
        EXPECT_TRUE(PeerOf(server).sent.empty());
        EXPECT_TRUE(server->m_RPCBuffer.empty());
        EXPECT_EQ(1, log.Count("Network.Instantiate was ignored since the group of the network view is disabled."));
        // Nor from an address that is no player.
        Arrive(server, "__RPCNetworkInstantiate", InstantiateCall(0, kNetworkInstantiateGameObject, ids), Address(4000), 100);
        EXPECT_TRUE(ClonesOf(server).empty());

        // Group 1 is on for both players, so this call goes the whole way.
        const peernet::BitStream call = InstantiateCall(1, kNetworkInstantiateGameObject, ids);
        Arrive(server, "__RPCNetworkInstantiate", call, Address(kFirstClientPort), 100);
        EXPECT_EQ(1u, ClonesOf(server).size());
        // Player 2 at port 2002 is the only target: the sender has its own clone already and must
        // not get the call back.
        ASSERT_EQ(std::vector<std::string>{"__RPCNetworkInstantiate>2002"}, PeerOf(server).CallTargets());
        // The relayed call is as long as the one that came in, so nothing was added to it or cut
        // off.
        EXPECT_EQ(call.GetNumberOfBitsUsed(), PeerOf(server).sent[0].bits);
        ASSERT_EQ(1u, server->m_RPCBuffer.size());
        EXPECT_EQ("__RPCNetworkInstantiate", server->m_RPCBuffer[0]->name);
        EXPECT_EQ(1, server->m_RPCBuffer[0]->group);
        // The buffered call keeps the id of the player who made it, not the server's 0.
        EXPECT_EQ(1, server->m_RPCBuffer[0]->senderPlayerID);
        // Instantiate is not a call on a view, so the entry names none.
        EXPECT_TRUE(server->m_RPCBuffer[0]->viewID.IsZero());
    }

    TEST_F(NetworkInstantiateTest, DestroyRemovesTheViewsObjectAndAServerRelaysItUnbuffered)
    {
        NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
        AddPlayer(server, 1, kFirstClientPort);
        // Group 3 is off towards player 2, and the view below is put into that group, so the relay
        // has no one left to go to: player 1 is the sender.
        AddPlayer(server, 2, kSecondClientPort).sendGroupMask = ~(1u << 3);
        NetworkView* view = NewView(server, NetworkViewID::Allocated(20), 3);
        // Makes sure the view is registered, as otherwise the destroy would take the path for an
        // unknown view.
        ASSERT_NE(nullptr, server->FindView(NetworkViewID::Allocated(20)));

        peernet::BitStream call;
        WriteCompressedViewID(call, NetworkViewID::Allocated(20));
        Arrive(server, "__RPCNetworkDestroy", call, Address(kFirstClientPort));
        EXPECT_NE(nullptr, log.Find("Network destroying view ID 'AllocatedID: 20'"));
        EXPECT_FALSE(view->GetEnabled());  // destroyed with the frame's delayed calls; its behaviours stop at once
        // Its group 3 is off for the other player.
        EXPECT_TRUE(PeerOf(server).sent.empty());
        EXPECT_TRUE(server->m_RPCBuffer.empty());

        // An unknown view: logged, still relayed with group 0 (to all but the sender), no time.
        peernet::BitStream unknown;
        WriteCompressedViewID(unknown, NetworkViewID::Allocated(99));
        Arrive(server, "__RPCNetworkDestroy", unknown, Address(kFirstClientPort));
        EXPECT_EQ(1, log.Count("Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 99' could not be located."));
        // Player 2 is reached this time: with no view there is no group to look up, and group 0 is
        // on in its mask.
        ASSERT_EQ(std::vector<std::string>{"__RPCNetworkDestroy>2002"}, PeerOf(server).CallTargets());
        EXPECT_FALSE(PeerOf(server).sent[0].hasTime);
        EXPECT_TRUE(server->m_RPCBuffer.empty());

        // A client only applies it.
        NetworkManager* client = NewManager(kNetworkClient, 1, kFirstClientPort);
        AddPlayer(client, 0, kServerPort);
        Arrive(client, "__RPCNetworkDestroy", unknown, Address(kServerPort));
        // Two in total: one from the server's attempt above and one from this client, as both
        // write to the same log.
        EXPECT_EQ(2, log.Count("Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 99' could not be located."));
        EXPECT_TRUE(PeerOf(client).sent.empty());
    }

    TEST_F(NetworkInstantiateTest, InstantiateAndDestroyFromThisPeer)
    {
        NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
        AddPlayer(server, 1, kFirstClientPort);
        GameObject* prefab = NewPrefab(server);
        // The sending side does three things in one call: it makes the local clone, sends the call
        // to the other players and, on a server, buffers it.
        GameObject* clone = NetworkInstantiate(*server, *prefab, Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), 0);
        ASSERT_NE(nullptr, clone);
        std::vector<NetworkView*> views = ViewsIn(*clone);
        ASSERT_EQ(2u, views.size());
        // Each view gets an id of its own. The prefab's ids 1 and 2 cannot serve, since several
        // clones may exist at once.
        EXPECT_NE(views[0]->GetViewID(), views[1]->GetViewID());
        EXPECT_EQ(std::vector<std::string>{"__RPCNetworkInstantiate>2001"}, PeerOf(server).CallTargets());
        ASSERT_EQ(1u, server->m_RPCBuffer.size());
        // The server made this call itself, so the sender is its own player id 0.
        EXPECT_EQ(0, server->m_RPCBuffer[0]->senderPlayerID);

        // The client that receives the call makes the same clone with the same ids.
        NetworkManager* client = NewManager(kNetworkClient, 1, kFirstClientPort);
        AddPlayer(client, 0, kServerPort);
        (void)NewPrefab(client);
        // A reference into the server's list of sent calls, so it may be used only until that list
        // is cleared below.
        const SentCall& sent = PeerOf(server).sent[0];
        Arrive(client, "__RPCNetworkInstantiate", sent.Stream(), Address(kServerPort), sent.time);
        // The server's clone lives in the same process but has a view of the other manager, so it
        // is not counted.
        ASSERT_EQ(1u, ClonesOf(client).size());
        GameObject* copy = ClonesOf(client)[0];
        std::vector<NetworkView*> copies = ViewsIn(*copy);
        ASSERT_EQ(2u, copies.size());
        // Equal ids in the same order are what lets later calls on a view find its counterpart on
        // the other peer.
        EXPECT_EQ(views[0]->GetViewID(), copies[0]->GetViewID());
        EXPECT_EQ(views[1]->GetViewID(), copies[1]->GetViewID());

        PeerOf(server).sent.clear();
        EXPECT_TRUE(NetworkDestroy(*server, views[0]->GetViewID()));
        EXPECT_EQ(std::vector<std::string>{"__RPCNetworkDestroy>2001"}, PeerOf(server).CallTargets());
        // The one entry is still the instantiate: the destroy neither adds an entry nor removes
        // that one.
        EXPECT_EQ(1u, server->m_RPCBuffer.size());  // destroys are not buffered
    }
}

namespace rpctests
{
    TEST_F(NetworkInstantiateTest, TwoPeersOnLoopbackShareAnInstantiatedObjectAndItsCalls)
    {
        NetworkManager* server = NewLiveManager();
        NetworkManager* client = NewLiveManager();
        SetManagerInSlot(kNetworkManagerSlot, server);
        // Port 0 leaves the choice of a free port to the system, so the client has to ask the
        // server for the port it got.
        ASSERT_TRUE(server->InitializeServer(4, 0));
        // A result of 0 only means that the attempt has started; the connection itself comes about
        // while both managers are pumped.
        ASSERT_EQ(0, client->ConnectToServer("127.0.0.1", server->GetListenPort(), ""));
        // Both ends have to be waited for: the client must have taken its setup and the server
        // must have listed the player, or the instantiate below could go out with no one to
        // receive it.
        ASSERT_TRUE(PumpUntil({server, client}, [&] { return client->m_PeerType == kNetworkClient && server->m_Players.size() == 1; }));
        GameObject* serverPrefab = NewPrefab(server);
        (void)NewPrefab(client);
        // The name has to be registered on both peers, since each of them sends Ping once and runs
        // it once.
        ASSERT_TRUE(RegisterScriptRPC(*server, "Ping") && RegisterScriptRPC(*client, "Ping"));

        GameObject* clone = NetworkInstantiate(*server, *serverPrefab, Vector3f(4, 5, 6), Quaternionf(0, 0, 0, 1), 0);
        ASSERT_NE(nullptr, clone);
        // The call travels over the socket, so the client's clone appears only after some pumping.
        ASSERT_TRUE(PumpUntil({server, client}, [&] { return ClonesOf(client).size() == 1; }));
        GameObject* copy = ClonesOf(client)[0];
        std::vector<NetworkView*> views = ViewsIn(*clone);
        std::vector<NetworkView*> copies = ViewsIn(*copy);
        ASSERT_EQ(2u, copies.size());
        EXPECT_EQ(views[0]->GetViewID(), copies[0]->GetViewID());
        EXPECT_EQ(views[1]->GetViewID(), copies[1]->GetViewID());
        EXPECT_EQ(Vector3f(4, 5, 6), copy->QueryComponent<Transform>()->GetPosition());

        // A call on the clone's view reaches the client's copy.
        Heard().clear();
        peernet::BitStream argument;
        argument.Write(int32_t(77));
        ASSERT_TRUE(SendScriptRPC(*server, "Ping", kRPCOthers, views[0]->GetViewID(), argument));
        ASSERT_TRUE(PumpUntil({server, client}, [&] { return !Heard().empty(); }));
        // Scripts of both peers write to the same list, so the single entry also shows that
        // kRPCOthers did not run the call on the server that sent it.
        EXPECT_EQ(std::vector<std::string>{"Ping 77"}, Heard());

        // A call from the client runs on the server's object.
        Heard().clear();
        peernet::BitStream back;
        back.Write(int32_t(78));
        // Addressed by the id of the client's copy, which is the same as that of the server's
        // view, so the server finds its own object by it.
        ASSERT_TRUE(SendScriptRPC(*client, "Ping", kRPCServer, copies[0]->GetViewID(), back));
        ASSERT_TRUE(PumpUntil({server, client}, [&] { return !Heard().empty(); }));
        // One entry again: the call ran on the server and not on the client that sent it.
        EXPECT_EQ(std::vector<std::string>{"Ping 78"}, Heard());
    }
}
