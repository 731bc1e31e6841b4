// Packet dispatch, the client setup and the player table, driven by hand-built packets: the
// failure table, unhandled ids, the server's setup of a new player (init indices, batches), the
// client's acceptance of its setup only from its server, and the disconnect handling.
#include <gtest/gtest.h>

#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/Tests/NetworkTestSupport.h"

using namespace networktest;

namespace networkhandshaketests
{
    const peernet::SystemAddress kServer = LoopbackAddress(4000);
    const peernet::SystemAddress kClientA = LoopbackAddress(5001);
    const peernet::SystemAddress kClientB = LoopbackAddress(5002);
    const peernet::SystemAddress kStranger = LoopbackAddress(6666);

    // A manager that acts as a started server (its peer is not started: sends fail and are logged).
    NetworkManager* NewServerManager()
    {
        // The fields are set directly instead of going through a real server start, so dispatch
        // takes the server branches without opening a socket. Player id 0 is the server's own,
        // which is why the first client set up by a test gets 1.
        NetworkManager* server = NewNetworkManager();
        server->m_PeerType = kNetworkServer;
        server->m_PlayerID = 0;
        server->m_SendGroupMask = ~0u;
        // The batch size of 50 is what the batch counts in the tests rest on: a new player gets as
        // many whole batches of 50 as it takes to reach m_MinimumAllocatableViewIDs.
        server->m_ViewIDAllocator.Clear(50, server->m_MinimumAllocatableViewIDs, 0, 0);
        return server;
    }

    // A manager whose connection to the server was accepted, waiting for its setup.
    NetworkManager* NewConnectingClient()
    {
        NetworkManager* client = NewNetworkManager();
        // Only the address is set. The peer type stays kNetworkDisconnected and the player id -1
        // until a setup from exactly this address is dispatched, and the tests use both values to
        // show that a setup was refused.
        client->m_ServerAddress = kServer;
        return client;
    }

    // One id byte, then the number 1 as four bytes with the high byte first, the same number that
    // SetupMessage writes after its id.
    std::vector<uint8_t> SetupRequest() { return {ID_CLIENT_SETUP_REQUEST, 0, 0, 0, 1}; }

    // The count is a parameter of its own and is not taken from batches.size(), so a test can
    // announce more batches than the message carries. The order of the writes is the wire order
    // and must match what the client reads.
    peernet::BitStream SetupMessage(int32_t serverID, int32_t ownID, int32_t batchSize, int32_t count, const std::vector<int32_t>& batches)
    {
        peernet::BitStream stream;
        stream.Write(uint8_t(ID_CLIENT_SETUP));
        stream.Write(int32_t(1));
        stream.Write(serverID);
        stream.Write(ownID);
        stream.Write(batchSize);
        stream.Write(count);
        for (int32_t batch : batches)
            stream.Write(batch);
        return stream;
    }
}

using namespace networkhandshaketests;

TEST(NetworkDispatch, EachFailureLogsItsTextAndReportsItsNumber)
{
    // One packet id with the sender it comes from, the log text it must give and the number the
    // scripts must hear. The sender matters because some texts print its address and id 23 picks
    // its text by it.
    struct FailureCase
    {
        uint8_t id;
        peernet::SystemAddress sender;
        const char* text;
        int32_t reported;  // -1: nothing reported
    };
    NetworkManager* manager = NewNetworkManager();
    // Id 23 appears twice on purpose: from the manager's own m_ProxyAddress it is the proxy that
    // refused the password, from another address the remote system. The table needs the manager to
    // exist first, as it reads that address. The last three rows are logged only and must not
    // reach the scripts as a failed connection.
    const FailureCase cases[] = {
        {15, kServer, "The connection request to 127.0.0.1:4000 failed. Are you sure the server can be connected to?", 15},
        {16, kServer, "Failed to connect to 127.0.0.1:4000 because this system is already connected.", 16},
        {18, kServer, "The system we attempted to connect to is not accepting new connections.", 18},
        {21, kServer, "We preset an RSA public key which does not match what the system we connected to is using.", 21},
        {22, kServer, "We are banned from the system we attempted to connect to.", 22},
        {23, kServer, "The remote system is using a password and has refused our connection because we did not set the correct password.", 23},
        {23, manager->m_ProxyAddress, "The proxy server is using a password and has refused our connection because we did not set it correctly.", 23},
        {26, kServer, "A packet has been tampered with in transit.", -1},
        {99, kServer, "Unhandled message 99 from 127.0.0.1:4000", -1},
        {140, kStranger, "Unhandled message 140 from 127.0.0.1:6666", -1},
    };
    // ReceivedMessages() is filled by this object's script, so it has to exist before the first
    // dispatch. One recorder serves the whole table.
    NewRecorderObject("");
    for (const FailureCase& c : cases)
    {
        NetworkLogCapture log;
        // The messages pile up across cases, while the log capture is new in each round; without
        // this the second case would still see the first one's OnFailedToConnect.
        ReceivedMessages().clear();
        // The packet is the bare id byte, so each of these ids must be handled without reading
        // further data.
        DispatchPacket(*manager, c.sender, {c.id});
        // Exactly one match is asked for, so a failure that is logged twice fails as well as one
        // that is not logged.
        EXPECT_EQ(1, log.Count(c.text)) << int(c.id) << "\n" << log.Text();
        if (c.reported >= 0)
            EXPECT_EQ((std::vector<std::string>{"OnFailedToConnect " + std::to_string(c.reported)}), ReceivedMessages()) << int(c.id);
        else
            EXPECT_TRUE(ReceivedMessages().empty()) << int(c.id);
    }
    // The transport's own id and its timestamp prefix change nothing.
    NetworkLogCapture log;
    DispatchPacket(*manager, kServer, {1});
    // The prefix is 27 followed by eight bytes of time; the id that counts is the tenth byte,
    // again 1, so this packet must end up as quiet as the one before it.
    DispatchPacket(*manager, kServer, {27, 0, 0, 0, 0, 0, 0, 0, 5, 1});
    EXPECT_EQ("", log.Text());
}

TEST(NetworkDispatch, ANewPlayerGetsTheLowestFreeInitIndexAndWholeBatches)
{
    NetworkManager* server = NewServerManager();
    NewRecorderObject("");
    // Indices 0 and 2 are taken, so the gap at 1 has to be filled before the set grows.
    server->m_UsedInitIndices = {true, false, true};
    DispatchPacket(*server, kClientA, SetupRequest(), peernet::RakNetGUID(1234));
    ASSERT_EQ(1u, server->m_Players.size());
    // This reference is read only up to the next dispatch, which adds a player and may move the
    // entries of the table.
    const NetworkPlayerEntry& player = server->m_Players[0];
    // The player id and the init index are both 1 here by coincidence: the id follows the server's
    // 0, the index is the free gap. The second player, with id 2 and index 3, shows that they are
    // counted separately.
    EXPECT_EQ(1, player.playerID);
    EXPECT_EQ(1, player.initIndex);
    EXPECT_EQ(kClientA, player.address);
    // A new player starts with all 32 groups on in both directions; groups are switched off later,
    // one bit each.
    EXPECT_EQ(~0u, player.receiveGroupMask);
    EXPECT_EQ(~0u, player.sendGroupMask);
    EXPECT_EQ("1234", std::string(player.guidText.c_str()));
    EXPECT_EQ((std::vector<bool>{true, true, true}), server->m_UsedInitIndices);
    EXPECT_EQ((std::vector<std::string>{"OnPlayerConnected 1"}), ReceivedMessages());

    // Every index in use: the set grows by one.
    DispatchPacket(*server, kClientB, SetupRequest());
    ASSERT_EQ(2u, server->m_Players.size());
    EXPECT_EQ(2, server->m_Players[1].playerID);
    // With {true, true, true} there is no gap, so the index is the old size, 3, and the set then
    // holds four entries.
    EXPECT_EQ(3, server->m_Players[1].initIndex);
    EXPECT_EQ(4u, server->m_UsedInitIndices.size());

    // Batch size 50: at least 100 ids is two batches, at least 101 three.
    EXPECT_EQ((std::vector<int32_t>{1, 1, 2, 2}), server->m_ViewIDAllocator.GetBatchOwners());
    server->m_MinimumAllocatableViewIDs = 101;
    DispatchPacket(*server, LoopbackAddress(5003), SetupRequest());
    // The position in this list is the batch number and the value its owner: batches 4, 5 and 6 go
    // to player 3, since 101 ids need three batches of 50, and the batches given out earlier keep
    // their owners.
    EXPECT_EQ((std::vector<int32_t>{1, 1, 2, 2, 3, 3, 3}), server->m_ViewIDAllocator.GetBatchOwners());
}

TEST(NetworkDispatch, ANewPlayersInitIndexStartsEveryViewAfreshInScope)
{
    NetworkManager* server = NewServerManager();
    // Both views must be known to the manager before the player arrives, because the setup walks
    // m_AllViews to reset the player's bit; the assertion below guards that.
    NetworkView* views[2] = {NewNetworkView(server), NewNetworkView(server)};
    ASSERT_EQ(2u, server->m_AllViews.size());
    server->m_UsedInitIndices = {true, false, true};
    for (NetworkView* view : views)
    {
        // Leaves behind the two values a new player must not inherit: initial state marked as
        // sent, which would keep the full state from it, and the view out of scope.
        view->SetInitialStateSent(1, true);  // a player that left had index 1
        view->SetScope(1, false);
    }
    DispatchPacket(*server, kClientA, SetupRequest());
    ASSERT_EQ(1, server->m_Players[0].initIndex);
    for (NetworkView* view : views)
    {
        // The reused index is reset in every view: the initial state is due again and the view is
        // in scope.
        EXPECT_FALSE(view->GetInitialStateSent(1));
        EXPECT_TRUE(view->GetScope(1));
    }

    // Every index in use: the new one is in scope of every view from the start.
    DispatchPacket(*server, kClientB, SetupRequest());
    ASSERT_EQ(3, server->m_Players[1].initIndex);
    for (NetworkView* view : views)
    {
        // Index 3 needs bits 0 to 3, so each view's scope set has grown to four along with the
        // manager's index set.
        EXPECT_EQ(4u, view->GetScopeBitCount());
        EXPECT_TRUE(view->GetScope(3));
        EXPECT_FALSE(view->GetInitialStateSent(3));
    }

    // Scope by player id.
    ASSERT_TRUE(server->SetScope(*views[0], 2, false));
    // The caller names player 2, yet the bit that changes is 3, that player's init index. The
    // other view keeps its own scope, and a player id that is not in the table, such as 9, is
    // refused.
    EXPECT_FALSE(views[0]->GetScope(3));
    EXPECT_TRUE(views[1]->GetScope(3));
    EXPECT_FALSE(server->SetScope(*views[0], 9, false));
}

TEST(NetworkDispatch, AClientTakesItsSetupOnlyFromItsServer)
{
    NetworkLogCapture log;
    NewRecorderObject("");

    // A server never becomes a client, whoever sends the setup.
    NetworkManager* server = NewServerManager();
    // Gives batch 0 to player 1, so that there is something to lose: taking the setup would
    // replace the allocator's contents.
    server->m_ViewIDAllocator.AssignBatch(1);
    // The message itself is well formed, with own id 5, batch size 10 and the single batch 3, so
    // the role of the receiver is the only ground for ignoring it.
    DispatchPacket(*server, kClientA, SetupMessage(0, 5, 10, 1, {3}));
    EXPECT_EQ(kNetworkServer, server->m_PeerType);
    EXPECT_EQ(0, server->m_PlayerID);
    EXPECT_EQ((std::vector<int32_t>{1}), server->m_ViewIDAllocator.GetBatchOwners());
    EXPECT_TRUE(log.Contains("Ignored a client setup from 127.0.0.1:5001: this system is the server.")) << log.Text();

    // A client ignores a setup from anyone but the server it connected to.
    NetworkManager* client = NewConnectingClient();
    // The same valid message, now refused because its sender differs from m_ServerAddress.
    DispatchPacket(*client, kStranger, SetupMessage(0, 5, 10, 1, {3}));
    EXPECT_EQ(kNetworkDisconnected, client->m_PeerType);
    EXPECT_TRUE(client->m_Players.empty());
    EXPECT_TRUE(log.Contains("Ignored a client setup from 127.0.0.1:6666: it is not the server this system is connecting to (127.0.0.1:4000)."))
        << log.Text();
    // Covers both refusals so far: neither the server nor the client may tell its scripts of a
    // connection.
    EXPECT_TRUE(ReceivedMessages().empty());

    // From its server it becomes a player.
    DispatchPacket(*client, kServer, SetupMessage(0, 5, 10, 2, {3, 8}));
    EXPECT_EQ(kNetworkClient, client->m_PeerType);
    EXPECT_EQ(5, client->m_PlayerID);
    EXPECT_EQ(~0u, client->m_SendGroupMask);
    EXPECT_EQ((std::vector<int32_t>{3, 8}), client->m_ViewIDAllocator.GetReceivedBatches());
    // Two batches of 10 ids give 20. The size comes from the message, not from what the client had
    // before.
    EXPECT_EQ(20u, client->m_ViewIDAllocator.CountAvailable());
    // 85 / 10 is batch 8, one of the two received, so the owner is the client's own id 5. Id 45
    // lies in batch 4, which the client was not given, and it falls back to the server's id 0.
    EXPECT_EQ(5, client->m_ViewIDAllocator.FindOwner(NetworkViewID::Allocated(85)));
    EXPECT_EQ(0, client->m_ViewIDAllocator.FindOwner(NetworkViewID::Allocated(45)));  // batch 4: the server's
    // The client's table holds a single entry, the server; the client itself is not listed in it.
    ASSERT_EQ(1u, client->m_Players.size());
    EXPECT_EQ(0, client->m_Players[0].playerID);
    EXPECT_EQ(kServer, client->m_Players[0].address);
    EXPECT_EQ(0, client->m_Players[0].initIndex);
    EXPECT_EQ((std::vector<std::string>{"OnConnectedToServer"}), ReceivedMessages());

    // A second setup would reset the batches: it is ignored.
    DispatchPacket(*client, kServer, SetupMessage(0, 9, 10, 1, {1}));
    // The second message offers id 9 and batch 1; the id stays 5 because the client is already
    // connected.
    EXPECT_EQ(5, client->m_PlayerID);
    EXPECT_EQ(1u, client->m_Players.size());
}

TEST(NetworkDispatch, ASetupWhoseBatchCountExceedsItsBitsIsRefusedWhole)
{
    // The announced count, the batch numbers really written and the text expected in the log.
    struct SetupCase
    {
        int32_t count;
        std::vector<int32_t> batches;
        const char* error;
    };
    // Each batch number takes 32 bits: three announced need 96 but two written hold 64. The
    // largest count must be checked without multiplying it by 32 in 32 bits, where the product
    // overflows, and a negative count must not pass as a small one.
    const SetupCase cases[] = {
        {3, {1, 2}, "it announces 3 view id batches but holds 64 bits of batch numbers."},
        {0x7FFFFFFF, {}, "it announces 2147483647 view id batches but holds 0 bits of batch numbers."},
        {-1, {1}, "it announces -1 view id batches"},
    };
    for (const SetupCase& c : cases)
    {
        NetworkLogCapture log;
        // A new client for each case, so that a batch or id wrongly taken from one message cannot
        // hide in the next.
        NetworkManager* client = NewConnectingClient();
        DispatchPacket(*client, kServer, SetupMessage(0, 5, 10, c.count, c.batches));
        EXPECT_TRUE(log.Contains(c.error)) << log.Text();
        // Refused whole means that nothing read before the bad count is kept either, though the
        // ids and the batch size ahead of it were readable.
        EXPECT_EQ(kNetworkDisconnected, client->m_PeerType);
        EXPECT_EQ(-1, client->m_PlayerID);
        EXPECT_TRUE(client->m_Players.empty());
        EXPECT_TRUE(client->m_ViewIDAllocator.GetReceivedBatches().empty());
    }
    NetworkLogCapture log;
    NetworkManager* client = NewConnectingClient();
    // The id and the number 1 are complete, then two bytes follow where the four-byte server id
    // belongs. The reader fails there and reports that it never reached the batch count.
    DispatchPacket(*client, kServer, {ID_CLIENT_SETUP, 0, 0, 0, 1, 0, 0});
    EXPECT_TRUE(log.Contains("the message ends before its batch count.")) << log.Text();
    EXPECT_EQ(kNetworkDisconnected, client->m_PeerType);
}

TEST(NetworkDispatch, OnlyAServerSetsAPlayerUpAndOnlyOnce)
{
    NetworkLogCapture log;
    NewRecorderObject("");
    NetworkManager* client = NewConnectingClient();
    DispatchPacket(*client, kStranger, SetupRequest());
    EXPECT_TRUE(client->m_Players.empty());
    // The refusal must come before any batch is assigned, not just before the player is added.
    EXPECT_TRUE(client->m_ViewIDAllocator.GetBatchOwners().empty());
    EXPECT_TRUE(log.Contains("Ignored a client setup request from 127.0.0.1:6666: this system is not a server.")) << log.Text();

    NetworkManager* server = NewServerManager();
    DispatchPacket(*server, kClientA, SetupRequest());
    // The same address asks again. A second pass would use up another player id, init index and
    // two more batches, so the checks below look at each of these.
    DispatchPacket(*server, kClientA, SetupRequest());
    ASSERT_EQ(1u, server->m_Players.size());
    EXPECT_EQ(1, server->m_HighestPlayerID);
    // The two batches of the first request; a repeated setup would make it four.
    EXPECT_EQ(2u, server->m_ViewIDAllocator.GetBatchOwners().size());
    EXPECT_EQ((std::vector<std::string>{"OnPlayerConnected 1"}), ReceivedMessages());
    EXPECT_TRUE(log.Contains("Ignored a client setup request from 127.0.0.1:5001: it is a player already.")) << log.Text();
}

TEST(NetworkDispatch, ALeavingPlayerIsListedAndMarkedWhileItsScriptsHearOfIt)
{
    NetworkManager* server = NewServerManager();
    InstallInSlot(server);
    server->m_DebugLevel = kNetworkLogInformational;
    NewRecorderObject("");
    DispatchPacket(*server, kClientA, SetupRequest());
    DispatchPacket(*server, kClientB, SetupRequest());
    // Drops the two OnPlayerConnected messages, so that only the disconnect is looked at.
    ReceivedMessages().clear();

    std::vector<std::string> seen;
    // Runs while the message is being delivered, so it sees the player table as a script would at
    // that moment. The entry must still be found by address and carry the disconnected mark; it
    // may be removed only after the scripts have returned.
    OnMessage() = [&](const std::string& message) {
        const NetworkPlayerEntry* player = server->FindPlayer(kClientA);
        seen.push_back(message + (player != nullptr && player->disconnected ? " listed, marked" : " not listed"));
    };
    NetworkLogCapture log;
    DispatchPacket(*server, kClientA, {peernet::ID_DISCONNECTION_NOTIFICATION});
    EXPECT_EQ((std::vector<std::string>{"OnPlayerDisconnected 1 listed, marked"}), seen);
    EXPECT_TRUE(log.Contains("A client has disconnected from this server. Player ID 1, IP 127.0.0.1:5001")) << log.Text();
    ASSERT_EQ(1u, server->m_Players.size());
    EXPECT_EQ(2, server->m_Players[0].playerID);
    // Player 1 had index 0 and player 2 has 1. The slot is marked free rather than erased, since
    // erasing it would shift the index player 2 still uses.
    EXPECT_EQ((std::vector<bool>{false, true}), server->m_UsedInitIndices);

    // The freed index goes to the next player.
    DispatchPacket(*server, LoopbackAddress(5003), SetupRequest());
    EXPECT_EQ(0, server->m_Players.back().initIndex);

    // An address that is not in the table: only the error.
    seen.clear();
    log.Clear();
    DispatchPacket(*server, kStranger, {peernet::ID_CONNECTION_LOST});
    EXPECT_TRUE(log.Contains("A client which was not in the connected player list disconnected. ???")) << log.Text();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(2u, server->m_Players.size());
}

TEST(NetworkDispatch, AClientLosingItsServerTellsItsScriptsAndEmptiesItsTable)
{
    NetworkManager* client = NewConnectingClient();
    NewRecorderObject("");
    // Makes the client a real player first, with id 1 and batch 0, so that the loss of the
    // connection has a state to undo.
    DispatchPacket(*client, kServer, SetupMessage(0, 1, 50, 1, {0}));
    // Removes the OnConnectedToServer that the setup caused.
    ReceivedMessages().clear();
    NetworkLogCapture log;
    DispatchPacket(*client, kServer, {peernet::ID_CONNECTION_LOST});
    EXPECT_EQ((std::vector<std::string>{"OnDisconnectedFromServer 20"}), ReceivedMessages());
    EXPECT_TRUE(log.Contains("The server has disconnected from the client. Most likely the server has shut down.")) << log.Text();
    // The manager is back to disconnected and the server's entry, the only one, is gone.
    EXPECT_EQ(kNetworkDisconnected, client->m_PeerType);
    EXPECT_TRUE(client->m_Players.empty());
}

TEST(NetworkDispatch, AnUnknownPlayersSendGroupIsOffAndLogged)
{
    NetworkManager* server = NewServerManager();
    InstallInSlot(server);
    DispatchPacket(*server, kClientA, SetupRequest());
    // Takes a player id, while the query below takes an address; both must reach the same entry.
    // Only bit 3 of the mask changes, so group 4 stays on, and the unknown id 9 is refused.
    ASSERT_TRUE(server->SetSendingEnabled(1, 3, false));
    EXPECT_FALSE(server->IsSendGroupEnabled(kClientA, 3));
    EXPECT_TRUE(server->IsSendGroupEnabled(kClientA, 4));
    EXPECT_FALSE(server->SetSendingEnabled(9, 3, false));

    NetworkLogCapture log;
    // With no entry there is no mask to ask, and the answer is off, even for a group that new
    // players have on.
    EXPECT_FALSE(server->IsSendGroupEnabled(kStranger, 0));
    EXPECT_EQ("", log.Text());  // informational: not at level 0
    // The same query again: the level changes only whether it is logged, not its answer.
    server->m_DebugLevel = kNetworkLogInformational;
    EXPECT_FALSE(server->IsSendGroupEnabled(kStranger, 0));
    EXPECT_TRUE(log.Contains("NetworkPlayer instance not found for address 127.0.0.1:6666, probably not connected")) << log.Text();
}

TEST(NetworkViewIDBatches, OnlyTheServersBatchAnswerIsTaken)
{
    NetworkManager* client = NewConnectingClient();
    client->m_ViewIDAllocator.Clear(10, 10, 0, 4);
    // Stands for a request already on its way. An accepted answer takes it down to 0; a refused
    // one must leave it at 1, as the real answer is still to come.
    client->m_ViewIDAllocator.m_OutstandingRequests = 1;
    peernet::BitStream arguments;
    arguments.Write(int32_t(6));
    peernet::RPCParameters call;
    // The call only points into the stream's buffer, so the stream has to outlive each use of the
    // call below.
    call.input = arguments.GetData();
    call.numberOfBitsOfData = arguments.GetNumberOfBitsUsed();
    call.functionName = "__RPCReceiveViewIDBatch";

    NetworkLogCapture log;
    // The payload is complete and valid here, so the sender is the only reason for the refusal.
    call.sender = kStranger;
    client->HandleReceiveViewIDBatchRPC(call);
    EXPECT_TRUE(log.Contains("Failed receiving RPC batch index")) << log.Text();
    EXPECT_EQ(1, client->m_ViewIDAllocator.m_OutstandingRequests);
    EXPECT_TRUE(client->m_ViewIDAllocator.GetReceivedBatches().empty());

    call.sender = kServer;
    call.numberOfBitsOfData = 16;  // too short for a batch number
    client->HandleReceiveViewIDBatchRPC(call);
    // The count is 2 because the capture still holds the line from the stranger's call.
    EXPECT_EQ(2, log.Count("Failed receiving RPC batch index"));
    EXPECT_EQ(1, client->m_ViewIDAllocator.m_OutstandingRequests);

    // The same buffer, now with its full 32 bits announced: batch 6 is taken.
    call.numberOfBitsOfData = 32;
    client->HandleReceiveViewIDBatchRPC(call);
    EXPECT_EQ(0, client->m_ViewIDAllocator.m_OutstandingRequests);
    EXPECT_EQ((std::vector<int32_t>{6}), client->m_ViewIDAllocator.GetReceivedBatches());
    NetworkViewID id;
    ASSERT_TRUE(client->AllocateViewID(id));
    // The first id of batch 6 at 10 ids a batch is 6 * 10 = 60.
    EXPECT_EQ(NetworkViewID::Allocated(60), id);

    // A server hands batches only to players in its table.
    NetworkManager* server = NewServerManager();
    log.Clear();
    call.sender = kStranger;
    server->HandleRequestViewIDBatchRPC(call);
    EXPECT_TRUE(log.Contains("Failed to send RPC batch to because he is not in the player list!")) << log.Text();
    // The refused request must not have assigned a batch, or its ids would belong to nobody in the
    // table.
    EXPECT_TRUE(server->m_ViewIDAllocator.GetBatchOwners().empty());
}
