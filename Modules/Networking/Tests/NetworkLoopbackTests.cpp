// Two managers in this process, a server and its clients, over the peer transport on 127.0.0.1:
// the handshake that makes a client a player, the disconnects both ways, the drain that stops when
// a script stops the message queue, the state send tick that waits for players, and a raw peer
// whose hand-built setup the server ignores.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/Tests/NetworkTestSupport.h"

using namespace networktest;

namespace networkloopbacktests
{
    bool Received(const std::string& message)
    {
        const std::vector<std::string>& received = ReceivedMessages();
        return std::find(received.begin(), received.end(), message) != received.end();
    }

    NetworkManager* StartServer()
    {
        NetworkManager* server = NewNetworkManager();
        EXPECT_TRUE(server->InitializeServer(4, 0));
        EXPECT_NE(0, server->GetListenPort());
        return server;
    }

    NetworkManager* ConnectClient(NetworkManager& server)
    {
        NetworkManager* client = NewNetworkManager();
        EXPECT_EQ(0, client->ConnectToServer("127.0.0.1", server.GetListenPort(), ""));
        return client;
    }
}

using namespace networkloopbacktests;

TEST(NetworkLoopback, AClientBecomesAPlayerThroughItsSetupAndLeavesAgain)
{
    NewRecorderObject("");
    NetworkManager* server = StartServer();
    EXPECT_EQ(kNetworkServer, server->m_PeerType);
    EXPECT_EQ(0, server->m_PlayerID);
    NetworkManager* client = ConnectClient(*server);
    EXPECT_EQ(kNetworkDisconnected, client->m_PeerType);  // until its setup arrives

    ASSERT_TRUE(PumpUntil({server, client}, [&] { return client->m_PeerType == kNetworkClient && server->m_Players.size() == 1; }));
    EXPECT_TRUE(Received("OnPlayerConnected 1"));
    EXPECT_TRUE(Received("OnConnectedToServer"));
    EXPECT_EQ(1, client->m_PlayerID);
    ASSERT_EQ(1u, client->m_Players.size());
    EXPECT_EQ(0, client->m_Players[0].playerID);
    EXPECT_EQ(server->GetListenPort(), client->m_Players[0].address.port);
    // The client's batches are the ones the server recorded as its.
    EXPECT_EQ((std::vector<int32_t>{1, 1}), server->m_ViewIDAllocator.GetBatchOwners());
    EXPECT_EQ((std::vector<int32_t>{0, 1}), client->m_ViewIDAllocator.GetReceivedBatches());
    NetworkViewID id;
    ASSERT_TRUE(client->AllocateViewID(id));
    EXPECT_EQ(1, server->m_ViewIDAllocator.FindOwner(id));
    EXPECT_EQ(1, client->m_ViewIDAllocator.FindOwner(id));
    // The server takes ids from batches of its own.
    ASSERT_TRUE(server->AllocateViewID(id));
    EXPECT_EQ(NetworkViewID::Allocated(100), id);
    EXPECT_EQ(0, server->m_ViewIDAllocator.FindOwner(id));

    ReceivedMessages().clear();
    client->Disconnect(200);
    EXPECT_EQ((std::vector<std::string>{"OnDisconnectedFromServer 19"}), ReceivedMessages());
    ASSERT_TRUE(PumpUntil({server}, [&] { return server->m_Players.empty(); }));
    EXPECT_TRUE(Received("OnPlayerDisconnected 1"));
    EXPECT_EQ((std::vector<bool>{false}), server->m_UsedInitIndices);
}

TEST(NetworkLoopback, AServerThatShutsDownDisconnectsItsClient)
{
    NewRecorderObject("");
    NetworkManager* server = StartServer();
    NetworkManager* client = ConnectClient(*server);
    ASSERT_TRUE(PumpUntil({server, client}, [&] { return client->m_PeerType == kNetworkClient; }));
    ReceivedMessages().clear();
    server->Disconnect(200);
    ASSERT_TRUE(PumpUntil({client}, [&] { return client->m_PeerType == kNetworkDisconnected; }));
    EXPECT_TRUE(client->m_Players.empty());
    // The server's own, then the client's on hearing of it.
    EXPECT_EQ((std::vector<std::string>{"OnDisconnectedFromServer 19", "OnDisconnectedFromServer 19"}), ReceivedMessages());
}

TEST(NetworkLoopback, StoppingTheMessageQueueDuringAPacketLeavesTheRestQueued)
{
    NewRecorderObject("");
    NetworkManager* server = StartServer();
    NetworkManager* first = ConnectClient(*server);
    NetworkManager* second = ConnectClient(*server);
    // Both clients are accepted by the transport and send their setup requests while the server
    // reads nothing.
    ASSERT_TRUE(PumpUntil({first, second}, [&] {
        return first->m_ServerAddress != peernet::UNASSIGNED_SYSTEM_ADDRESS && second->m_ServerAddress != peernet::UNASSIGNED_SYSTEM_ADDRESS;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    OnMessage() = [&](const std::string& message) {
        if (message.rfind("OnPlayerConnected", 0) == 0)
            server->m_MessageQueueRunning = false;
    };
    server->PollNetwork();
    EXPECT_EQ(1u, server->m_Players.size());
    server->PollNetwork();  // stopped: nothing is read
    EXPECT_EQ(1u, server->m_Players.size());

    OnMessage() = nullptr;
    server->m_MessageQueueRunning = true;
    server->PollNetwork();
    EXPECT_EQ(2u, server->m_Players.size());
}

TEST(NetworkLoopback, TheStateTickWaitsForPlayersWhateverTheRate)
{
    NetworkManager* server = StartServer();
    server->m_SendRate = 1.0e6f;
    for (int i = 0; i < 3; ++i)
        server->PollNetwork();
    EXPECT_EQ(-1.0f, server->m_LastSendTime);

    NetworkManager* client = ConnectClient(*server);
    ASSERT_TRUE(PumpUntil({server, client}, [&] { return server->m_Players.size() == 1; }));
    server->PollNetwork();
    EXPECT_GT(server->m_LastSendTime, 0.0f);
}

TEST(NetworkLoopback, ARawPeersSetupCannotTurnTheServerIntoAClient)
{
    NetworkLogCapture log;
    NewRecorderObject("");
    NetworkManager* server = StartServer();
    server->m_ViewIDAllocator.AssignOwnBatch(0);

    // A peer that speaks the transport but not the handshake: it connects, then sends a setup of
    // its own making to the server.
    peernet::RakPeerInterface* raw = peernet::RakNetworkFactory::GetRakPeerInterface();
    peernet::SocketDescriptor socket(0, "");
    ASSERT_TRUE(raw->Startup(1, 10, &socket, 1));
    ASSERT_TRUE(raw->Connect("127.0.0.1", server->GetListenPort(), "", 0));
    bool accepted = false;
    ASSERT_TRUE(PumpUntil({server}, [&] {
        while (peernet::Packet* packet = raw->Receive())
        {
            accepted = accepted || packet->data[0] == peernet::ID_CONNECTION_REQUEST_ACCEPTED;
            raw->DeallocatePacket(packet);
        }
        return accepted;
    }));
    peernet::BitStream setup;
    setup.Write(uint8_t(ID_CLIENT_SETUP));
    for (int32_t value : {1, 0, 7, 10, 1, 4})
        setup.Write(value);
    ASSERT_TRUE(raw->Send(&setup, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, LoopbackAddress(server->GetListenPort()), false));
    ASSERT_TRUE(PumpUntil({server}, [&] { return log.Contains("this system is the server."); })) << log.Text();
    EXPECT_EQ(kNetworkServer, server->m_PeerType);
    EXPECT_EQ(0, server->m_PlayerID);
    EXPECT_EQ((std::vector<int32_t>{0}), server->m_ViewIDAllocator.GetBatchOwners());
    EXPECT_TRUE(server->m_Players.empty());
    raw->Shutdown(0);
    peernet::RakNetworkFactory::DestroyRakPeerInterface(raw);
}
