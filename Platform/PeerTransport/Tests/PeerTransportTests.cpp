// Two or three peers in this process on 127.0.0.1: connection outcomes, the reliabilities,
// disconnection and time-out, RPCs, unconnected pings and plug-ins; and bare ENet hosts that speak
// the handshake by hand.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/PeerTransport/PeerDigest.h"
#include "Platform/PeerTransport/RakPeerInterface.h"

using namespace peernet;

namespace
{
    // Lets unique_ptr hand a peer back to the factory that made it. unique_ptr does not call its
    // deleter for a null pointer, so a failed start needs no special case here.
    struct PeerDeleter
    {
        void operator()(RakPeerInterface* peer) const { RakNetworkFactory::DestroyRakPeerInterface(peer); }
    };
    using PeerHandle = std::unique_ptr<RakPeerInterface, PeerDeleter>;

    // A packet's content copied out of the peer's memory, so that it can be examined after
    // DeallocatePacket has taken the packet back.
    struct Received
    {
        uint8_t id = 0;
        std::vector<uint8_t> data;
        SystemAddress sender;
        RakNetGUID guid;
    };

    // Starts a peer on the loopback interface. Port 0 lets the system choose a free one, so tests
    // do not collide; a fixed port is passed just where a peer has to come back on an earlier one.
    // The result is null when Startup fails, which is why callers assert the handle before using
    // it.
    PeerHandle StartPeer(unsigned short maxConnections, uint16_t port = 0)
    {
        PeerHandle peer(RakNetworkFactory::GetRakPeerInterface());
        const SocketDescriptor socket(port, "127.0.0.1");
        if (!peer->Startup(maxConnections, 5, &socket, 1))
            return nullptr;
        return peer;
    }

    // Valid while the peer is started: one that is not running has no port to report. Tests that
    // need the port or address afterwards read it before Shutdown.
    uint16_t PortOf(const PeerHandle& peer) { return peer->GetInternalID().port; }

    // Takes packets until one with the id arrives (others are kept in skipped) or the time runs out;
    // the default bound only guards against a hang.
    bool WaitFor(RakPeerInterface* peer, uint8_t id, Received& out, unsigned milliseconds = 30000, bool raw = false, std::vector<Received>* skipped = nullptr)
    {
        // The deadline is tested after a pass, so the queue is drained at least once even with a
        // bound of 0. Packets with other ids are taken off the queue and lost unless skipped is
        // given, so a caller must wait for ids in the order in which they arrive.
        const Time end = GetTime() + milliseconds;
        do
        {
            while (Packet* packet = raw ? peer->ReceiveRaw() : peer->Receive())
            {
                Received item;
                // The identifier is not simply the first byte: for a call behind a timestamp it is
                // ID_RPC, although data[0] is ID_TIMESTAMP. The RPC test relies on this.
                item.id = GetPacketIdentifier(*packet);
                item.data.assign(packet->data, packet->data + packet->length);
                item.sender = packet->systemAddress;
                item.guid = packet->guid;
                // Returned before the id is compared, so that the early return on a match cannot
                // leak the packet; from here on only the copy is used.
                peer->DeallocatePacket(packet);
                if (item.id == id)
                {
                    out = item;
                    return true;
                }
                if (skipped != nullptr)
                    skipped->push_back(item);
            }
            SleepMilliseconds(1);
        } while (GetTime() < end);
        return false;
    }

    // Lets the peer's packets arrive for a while and answers whether any had the id.
    bool SeesWithin(RakPeerInterface* peer, uint8_t id, unsigned milliseconds)
    {
        // Other packets that arrive in the meantime are consumed and dropped, so this must not run
        // while a later check still needs one of them.
        Received ignored;
        return WaitFor(peer, id, ignored, milliseconds);
    }

    // Connects and waits until both ends have reported it. The two notices are consumed here, so a
    // later ID_NEW_INCOMING_CONNECTION on the server must come from another client. The && chain
    // stops at the first step that fails.
    bool ConnectPair(RakPeerInterface* server, RakPeerInterface* client, const char* password = nullptr)
    {
        const int length = password != nullptr ? int(std::strlen(password)) : 0;
        Received accepted, incoming;
        return client->Connect("127.0.0.1", server->GetInternalID().port, password, length) && WaitFor(client, ID_CONNECTION_REQUEST_ACCEPTED, accepted) && WaitFor(server, ID_NEW_INCOMING_CONNECTION, incoming);
    }
}

TEST(PeerTransport, ConnectsAndCarriesEveryReliabilityBothWays)
{
    PeerHandle server = StartPeer(4);
    PeerHandle client = StartPeer(1);
    ASSERT_TRUE(server && client);
    EXPECT_NE(PortOf(server), 0); // the kernel picked one
    // Set before the client connects, as the password is checked during the handshake.
    server->SetIncomingPassword("secret", 6);
    int length = 0;
    // With a null buffer the call just reports the length, which lets a caller size its buffer
    // first.
    server->GetIncomingPassword(nullptr, &length);
    EXPECT_EQ(length, 6);

    ASSERT_TRUE(client->Connect("127.0.0.1", PortOf(server), "secret", 6));
    // The flag makes an attempt that is still under way count as well; without it the answer would
    // depend on how far the handshake has come.
    EXPECT_TRUE(client->IsConnected(server->GetInternalID(), true));
    Received accepted, incoming;
    ASSERT_TRUE(WaitFor(client.get(), ID_CONNECTION_REQUEST_ACCEPTED, accepted));
    ASSERT_TRUE(WaitFor(server.get(), ID_NEW_INCOMING_CONNECTION, incoming));
    EXPECT_EQ(accepted.sender, server->GetInternalID());
    EXPECT_EQ(accepted.guid, server->GetMyGUID());
    EXPECT_EQ(incoming.sender, client->GetInternalID());
    EXPECT_EQ(incoming.guid, client->GetMyGUID());
    EXPECT_EQ(server->GetGuidFromSystemAddress(incoming.sender), client->GetMyGUID());
    EXPECT_TRUE(client->IsConnected(server->GetInternalID()));
    EXPECT_TRUE(server->IsConnected(AddressOrGUID(client->GetMyGUID())));
    // One connection counts once on each side, and the server's maximum stays the 4 it was started
    // with, not the number in use.
    EXPECT_EQ(server->NumberOfConnections(), 1);
    EXPECT_EQ(client->NumberOfConnections(), 1);
    EXPECT_EQ(server->GetMaximumNumberOfPeers(), 4);

    const PacketReliability reliabilities[] = {UNRELIABLE, UNRELIABLE_SEQUENCED, RELIABLE, RELIABLE_ORDERED};
    // Four reliabilities in two directions make eight messages with the same id. Each is received
    // before the next is sent, so a match cannot come from an earlier round.
    for (PacketReliability reliability : reliabilities)
    {
        for (int direction = 0; direction < 2; ++direction)
        {
            SCOPED_TRACE(std::to_string(int(reliability)) + (direction == 0 ? " client to server" : " server to client"));
            RakPeerInterface* from = direction == 0 ? client.get() : server.get();
            RakPeerInterface* to = direction == 0 ? server.get() : client.get();
            BitStream message;
            message.Write(uint8_t(200));
            message.Write(int32_t(reliability));
            // 8 + 32 + 1 bits make 41, which travel as six bytes. The comparison below covers all
            // six, including the padding of the last one.
            message.Write(true); // a partial last byte travels too
            // The server addresses the client by the sender of its connection notice, the client
            // addresses the server by its own internal address.
            const SystemAddress target = direction == 0 ? server->GetInternalID() : incoming.sender;
            ASSERT_TRUE(from->Send(&message, HIGH_PRIORITY, reliability, 0, target, false));
            Received got;
            ASSERT_TRUE(WaitFor(to, 200, got));
            EXPECT_EQ(got.data, std::vector<uint8_t>(message.GetData(), message.GetData() + message.GetNumberOfBytesUsed()));
            EXPECT_EQ(got.sender, direction == 0 ? client->GetInternalID() : server->GetInternalID());
        }
    }

    // Reliable ordered keeps a burst in order; a broadcast that excludes the only client reaches
    // nobody and says so.
    for (int i = 0; i < 200; ++i)
    {
        BitStream message;
        message.Write(uint8_t(201));
        message.Write(int32_t(i));
        // Channel 3 and not 0, so ordering is shown on a channel other than the first. All 200 are
        // queued before one is read, which gives reordering a chance to show.
        ASSERT_TRUE(server->Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 3, incoming.sender, false));
    }
    for (int i = 0; i < 200; ++i)
    {
        Received got;
        ASSERT_TRUE(WaitFor(client.get(), 201, got));
        BitStream read(got.data.data(), unsigned(got.data.size()), false);
        read.IgnoreBytes(1);
        int32_t index = -1;
        ASSERT_TRUE(read.Read(index));
        // Stops at the first index out of place: after one gap, every later comparison would fail
        // too and bury the cause.
        ASSERT_EQ(index, i);
    }
    const char byte = char(202);
    // With the broadcast flag set, the address names the system to leave out. The only client is
    // left out here, so nothing is sent and the result is false; the unassigned address on the
    // next line leaves out nobody.
    EXPECT_FALSE(server->Send(&byte, 1, HIGH_PRIORITY, RELIABLE, 0, incoming.sender, true));
    EXPECT_TRUE(server->Send(&byte, 1, HIGH_PRIORITY, RELIABLE, 0, UNASSIGNED_SYSTEM_ADDRESS, true));
    Received broadcast;
    EXPECT_TRUE(WaitFor(client.get(), 202, broadcast));

    // What cannot be queued is refused.
    EXPECT_FALSE(server->Send(&byte, 1, HIGH_PRIORITY, RELIABLE, 0, SystemAddress(0x0100007Fu, 1), false));
    // Channel 32 is refused at the call, although the receiver is connected and the message is
    // otherwise the same as the one that was accepted; the next line does the same for a length of
    // 0.
    EXPECT_FALSE(server->Send(&byte, 1, HIGH_PRIORITY, RELIABLE, 32, incoming.sender, false));
    EXPECT_FALSE(server->Send(&byte, 0, HIGH_PRIORITY, RELIABLE, 0, incoming.sender, false));
}

TEST(PeerTransport, RefusalsArriveAsTheirIds)
{
    // Wrong password, a full server, a second connect of a connected client, and the server's view of
    // a client that came back on the same address before its old connection ended.
    PeerHandle server = StartPeer(1);
    ASSERT_TRUE(server);
    server->SetIncomingPassword("right", 5);

    PeerHandle wrong = StartPeer(1);
    // Connect succeeds even with a wrong password, because it only starts the attempt; the refusal
    // arrives later as a packet.
    ASSERT_TRUE(wrong && wrong->Connect("127.0.0.1", PortOf(server), "wrong", 5));
    Received refused;
    ASSERT_TRUE(WaitFor(wrong.get(), ID_INVALID_PASSWORD, refused));
    EXPECT_EQ(refused.sender, server->GetInternalID());
    // No password at all must be answered like a wrong one.
    PeerHandle none = StartPeer(1);
    ASSERT_TRUE(none && none->Connect("127.0.0.1", PortOf(server), nullptr, 0));
    ASSERT_TRUE(WaitFor(none.get(), ID_INVALID_PASSWORD, refused));

    PeerHandle first = StartPeer(1);
    ASSERT_TRUE(first && ConnectPair(server.get(), first.get(), "right"));
    PeerHandle second = StartPeer(1);
    // This one has the right password, so the full server is the one reason left to refuse it.
    ASSERT_TRUE(second && second->Connect("127.0.0.1", PortOf(server), "right", 5));
    ASSERT_TRUE(WaitFor(second.get(), ID_NO_FREE_INCOMING_CONNECTIONS, refused));
    EXPECT_EQ(server->NumberOfConnections(), 1);

    // The repeated attempt is started and then answered with ID_ALREADY_CONNECTED; the connection
    // that exists must survive it, as the next check shows.
    ASSERT_TRUE(first->Connect("127.0.0.1", PortOf(server), "right", 5));
    ASSERT_TRUE(WaitFor(first.get(), ID_ALREADY_CONNECTED, refused));
    EXPECT_TRUE(first->IsConnected(server->GetInternalID()));

    // Gone without notice, back at once on the same port: the server still holds the old connection.
    const uint16_t firstPort = PortOf(first);
    // A wait of 0 leaves without a notice, so the server goes on counting the old connection until
    // its time-out. With a notice the slot would be freed and the new attempt could be accepted.
    first->Shutdown(0);
    PeerHandle again = StartPeer(1, firstPort);
    ASSERT_TRUE(again && again->Connect("127.0.0.1", PortOf(server), "right", 5));
    ASSERT_TRUE(WaitFor(again.get(), ID_ALREADY_CONNECTED, refused));
    EXPECT_FALSE(again->IsConnected(server->GetInternalID()));
    // Asked by GUID, because the address still belongs to the old connection and would give the
    // answer for that one.
    EXPECT_FALSE(server->IsConnected(AddressOrGUID(again->GetMyGUID())));
    // No refused system ever counted as a connection or was announced.
    EXPECT_FALSE(SeesWithin(server.get(), ID_NEW_INCOMING_CONNECTION, 200));
    EXPECT_EQ(server->NumberOfConnections(), 1);
}

TEST(PeerTransport, AnAttemptWithoutAnswerFails)
{
    // A bound socket that never answers: every attempt goes unanswered.
    PeerHandle silent = StartPeer(1);
    PeerHandle client = StartPeer(1);
    ASSERT_TRUE(silent && client);
    // Taken while the peer still runs; after the Shutdown below, no peer of this test answers on
    // it.
    const uint16_t port = PortOf(silent);
    silent->Shutdown(0);
    const Time start = GetTime();
    // Three attempts 100 ms apart come to about 300 ms before the failure is reported. The check
    // for at least 250 ms leaves some slack for the clock and shows that the attempt was not given
    // up after the first try.
    ASSERT_TRUE(client->Connect("127.0.0.1", port, nullptr, 0, 0, 3, 100));
    EXPECT_FALSE(client->Connect("127.0.0.1", port, nullptr, 0, 0, 3, 100)); // under way already
    Received failed;
    ASSERT_TRUE(WaitFor(client.get(), ID_CONNECTION_ATTEMPT_FAILED, failed));
    EXPECT_GE(GetTime() - start, 250u);
    EXPECT_EQ(failed.sender.port, port);
    // Both flags widen the question to connections that are being made or closed, so false means
    // that the attempt has left no trace.
    EXPECT_FALSE(client->IsConnected(failed.sender, true, true));

    // Created but not started: such a peer must refuse to connect at the call and not report a
    // failure later.
    PeerHandle idle(RakNetworkFactory::GetRakPeerInterface());
    EXPECT_FALSE(idle->Connect("127.0.0.1", port, nullptr, 0));
    // Names under .invalid are reserved and do not resolve, so this fails at once whatever network
    // the machine is on.
    EXPECT_FALSE(client->Connect("no-such-host.invalid", port, nullptr, 0));
}

TEST(PeerTransport, DisconnectionsAreNotifiedAndVanishedPeersTimeOut)
{
    PeerHandle server = StartPeer(4);
    ASSERT_TRUE(server);

    // Closed with notification, by CloseConnection and by a blocking Shutdown.
    PeerHandle closing = StartPeer(1);
    ASSERT_TRUE(closing && ConnectPair(server.get(), closing.get()));
    closing->CloseConnection(server->GetInternalID(), true);
    Received gone;
    ASSERT_TRUE(WaitFor(server.get(), ID_DISCONNECTION_NOTIFICATION, gone));
    EXPECT_EQ(gone.sender, closing->GetInternalID());
    // The side that closes is not told about its own closing; the notification is meant for the
    // other end.
    EXPECT_FALSE(SeesWithin(closing.get(), ID_DISCONNECTION_NOTIFICATION, 100));

    PeerHandle leaving = StartPeer(1);
    ASSERT_TRUE(leaving && ConnectPair(server.get(), leaving.get()));
    const SystemAddress leavingAddress = leaving->GetInternalID();
    // The wait gives the notification time to leave. Compare Shutdown(0) further down, after which
    // the server has to find out by its time-out.
    leaving->Shutdown(300);
    EXPECT_FALSE(leaving->IsActive());
    ASSERT_TRUE(WaitFor(server.get(), ID_DISCONNECTION_NOTIFICATION, gone));
    EXPECT_EQ(gone.sender, leavingAddress);

    // Gone without a word: the server notices after each connection's own time-out, and so would
    // the client. The peer with the longer time-out vanishes first and is still noticed last: the
    // order shows the time-outs, whatever the machine's speed.
    const uint32_t timeout = 800;
    // The unassigned address applies the value to no single connection. It is set before the two
    // peers connect; the patient one then gets its own 6000 ms by address.
    server->SetTimeoutTime(timeout, UNASSIGNED_SYSTEM_ADDRESS);
    PeerHandle patient = StartPeer(1);
    ASSERT_TRUE(patient && ConnectPair(server.get(), patient.get()));
    const SystemAddress patientAddress = patient->GetInternalID();
    server->SetTimeoutTime(6000, patientAddress);
    PeerHandle vanishing = StartPeer(1);
    ASSERT_TRUE(vanishing && ConnectPair(server.get(), vanishing.get()));
    const SystemAddress vanishingAddress = vanishing->GetInternalID();
    // The patient peer goes first, so with one shared time-out it would be reported lost first.
    // With 800 ms against 6000 ms the later one must overtake it, and the gap of about five
    // seconds absorbs a slow machine.
    patient->Shutdown(0);
    vanishing->Shutdown(0);
    ASSERT_TRUE(WaitFor(server.get(), ID_CONNECTION_LOST, gone));
    EXPECT_EQ(gone.sender, vanishingAddress);
    ASSERT_TRUE(WaitFor(server.get(), ID_CONNECTION_LOST, gone));
    EXPECT_EQ(gone.sender, patientAddress);
    EXPECT_EQ(server->NumberOfConnections(), 0);

    PeerHandle client = StartPeer(1);
    // The last argument is the client's own time-out for this connection, 800 ms; the server's
    // settings have no effect on how soon the client notices.
    ASSERT_TRUE(client && client->Connect("127.0.0.1", PortOf(server), nullptr, 0, 0, 12, 500, timeout));
    Received accepted;
    ASSERT_TRUE(WaitFor(client.get(), ID_CONNECTION_REQUEST_ACCEPTED, accepted));
    server->Shutdown(0);
    ASSERT_TRUE(WaitFor(client.get(), ID_CONNECTION_LOST, gone));
    EXPECT_EQ(client->NumberOfConnections(), 0);
}

namespace
{
    // What the last call looked like, with a counter that tells one run from several and from
    // none.
    struct RpcCall
    {
        int calls = 0;
        std::vector<uint8_t> input;
        unsigned bits = 0;
        SystemAddress sender;
        RakNetGUID senderGuid;
        Time timestamp = 0;
        std::string name;
    };
    // Global because a registered procedure is a plain function that receives nothing but its
    // parameters, so it has no other place to leave a result.
    RpcCall g_RpcCall;

    void RecordRpc(RPCParameters* parameters)
    {
        ++g_RpcCall.calls;
        g_RpcCall.bits = parameters->numberOfBitsOfData;
        // Rounds bits up to whole bytes: 13 bits give 20 / 8 = 2 bytes, and 0 bits give 7 / 8 = 0,
        // so a call without arguments copies nothing.
        g_RpcCall.input.assign(parameters->input, parameters->input + (parameters->numberOfBitsOfData + 7) / 8);
        g_RpcCall.sender = parameters->sender;
        g_RpcCall.senderGuid = parameters->senderGuid;
        g_RpcCall.timestamp = parameters->remoteTimestamp;
        // Stored as a std::string, so the test can compare the name after the call without
        // depending on memory owned by the peer.
        g_RpcCall.name = parameters->functionName;
    }
}

TEST(PeerTransport, RpcsRunByNameOrReachTheRawReceiver)
{
    PeerHandle server = StartPeer(2);
    PeerHandle client = StartPeer(1);
    ASSERT_TRUE(server && client && ConnectPair(server.get(), client.get()));
    ASSERT_TRUE(server->RegisterAsRemoteProcedureCall("__Echo", RecordRpc));
    EXPECT_FALSE(server->RegisterAsRemoteProcedureCall("", RecordRpc));
    // A name travels behind a single length byte, as the hand-made calls below show, so 255 is the
    // longest that fits and 256 must be refused.
    EXPECT_FALSE(server->RegisterAsRemoteProcedureCall(std::string(256, 'n').c_str(), RecordRpc));

    // Receive runs the call: 13 argument bits, a timestamp, the sender and the name.
    g_RpcCall = RpcCall();
    BitStream arguments;
    arguments.Write(uint8_t(0xAB));
    // Five more bits after a whole byte make 13, so the exact bit count has to survive the trip
    // and not just the byte count.
    arguments.WriteBits(reinterpret_cast<const unsigned char*>("\x15"), 5);
    const Time sent = GetTime();
    ASSERT_TRUE(client->RPC("__Echo", &arguments, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false, &sent));
    // The wait is what drives Receive, which runs the procedure and must not hand the packet to
    // the caller as well. The whole 300 ms pass even on success, because the id is not supposed to
    // appear.
    EXPECT_FALSE(SeesWithin(server.get(), ID_RPC, 300));
    ASSERT_EQ(g_RpcCall.calls, 1);
    EXPECT_EQ(g_RpcCall.bits, 13u);
    EXPECT_EQ(g_RpcCall.input, std::vector<uint8_t>(arguments.GetData(), arguments.GetData() + 2));
    EXPECT_EQ(g_RpcCall.timestamp, sent);
    EXPECT_EQ(g_RpcCall.sender, client->GetInternalID());
    EXPECT_EQ(g_RpcCall.senderGuid, client->GetMyGUID());
    EXPECT_EQ(g_RpcCall.name, "__Echo");

    // ReceiveRaw hands the call over, behind its timestamp; DispatchRPC then runs it.
    ASSERT_TRUE(client->RPC("__Echo", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false, &sent));
    Received raw;
    // The last argument selects ReceiveRaw, so the call comes out as a packet and the counter must
    // still be at 1 afterwards.
    ASSERT_TRUE(WaitFor(server.get(), ID_RPC, raw, 3000, true));
    EXPECT_EQ(raw.data[0], ID_TIMESTAMP);
    EXPECT_EQ(g_RpcCall.calls, 1);
    // A null result means that the call ran; otherwise DispatchRPC returns a text that describes
    // the problem.
    EXPECT_EQ(server->DispatchRPC(raw.data.data(), unsigned(raw.data.size()), raw.sender), nullptr);
    EXPECT_EQ(g_RpcCall.calls, 2);
    EXPECT_EQ(g_RpcCall.bits, 0u);

    // Broken calls are reported, not run: an unknown name, a name or argument count past the end.
    ASSERT_TRUE(client->RPC("__Unknown", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false, nullptr));
    ASSERT_TRUE(WaitFor(server.get(), ID_RPC, raw, 3000, true));
    const char* error = server->DispatchRPC(raw.data.data(), unsigned(raw.data.size()), raw.sender);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find("__Unknown"), std::string::npos);
    // In order: no name length; a name of 6 with 3 characters present; a good name whose bit count
    // is 0xFFFFFFFF with one byte left; a timestamp cut after 2 of its 8 bytes; a whole timestamp
    // followed by 200, which is not a call. For the third, rounding up as (n + 7) / 8 in 32 bits
    // would wrap to 0 and make the count look harmless.
    const std::vector<std::vector<uint8_t>> broken = {
        {ID_RPC},
        {ID_RPC, 6, '_', '_', 'E'},
        {ID_RPC, 6, '_', '_', 'E', 'c', 'h', 'o', 0xFF, 0xFF, 0xFF, 0xFF, 1},
        {ID_TIMESTAMP, 0, 0},
        {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1, 200},
    };
    for (const auto& bytes : broken)
        EXPECT_NE(server->DispatchRPC(bytes.data(), unsigned(bytes.size()), raw.sender), nullptr);
    // Still 2: neither the unknown name nor one of the broken calls reached the procedure.
    EXPECT_EQ(g_RpcCall.calls, 2);

    // Through a relay: 134, the destination's address, then the call as it would travel directly.
    const SystemAddress destination(0x04030201u, 4321);
    // The message goes to the server as the relay, while the destination is only written into it;
    // nothing has to be listening there.
    ASSERT_TRUE(client->RPCThroughProxy("__Echo", &arguments, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), destination, nullptr));
    ASSERT_TRUE(WaitFor(server.get(), 134, raw));
    BitStream relayed(raw.data.data(), unsigned(raw.data.size()), false);
    relayed.IgnoreBytes(1);
    SystemAddress named;
    ASSERT_TRUE(relayed.Read(named));
    EXPECT_EQ(named, destination);
    // Skips 7 bytes, the id and then 4 for the address and 2 for the port, to reach the ordinary
    // call. The successful read of the address above guarantees that the message is at least that
    // long.
    EXPECT_EQ(server->DispatchRPC(raw.data.data() + 7, unsigned(raw.data.size() - 7), raw.sender), nullptr);
    EXPECT_EQ(g_RpcCall.calls, 3);
    EXPECT_EQ(g_RpcCall.bits, 13u);

    // A call that asks for a networked object or a reply is not something this transport sends.
    NetworkID object;
    // A non-default id is what marks the call as meant for an object; the same call without it was
    // accepted above.
    object.id = 5;
    EXPECT_FALSE(client->RPC("__Echo", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false, nullptr, object));
}

TEST(PeerTransport, UnconnectedPingsArePonged)
{
    PeerHandle server = StartPeer(1);
    PeerHandle pinger = StartPeer(1);
    ASSERT_TRUE(server && pinger);
    const Time before = GetTime();
    // The last argument asks for an answer even from a system that cannot accept connections. The
    // pinger is not connected and must not be afterwards either.
    ASSERT_TRUE(pinger->Ping("127.0.0.1", PortOf(server), false));
    Received pong;
    ASSERT_TRUE(WaitFor(pinger.get(), ID_PONG, pong));
    // One byte for the id and eight for the time.
    ASSERT_EQ(pong.data.size(), 9u);
    BitStream read(pong.data.data(), unsigned(pong.data.size()), false);
    read.IgnoreBytes(1);
    Time sentAt = 0;
    ASSERT_TRUE(read.Read(sentAt));
    // The time in the pong is the one at which the ping was sent, returned by the server, so it
    // must lie between the moment before the ping and now. A sender can subtract it from the
    // current time to get the round trip.
    EXPECT_GE(sentAt, before);
    EXPECT_LE(sentAt, GetTime());
    EXPECT_EQ(pong.sender.port, PortOf(server));
    EXPECT_EQ(pong.guid, server->GetMyGUID());
    EXPECT_EQ(pinger->NumberOfConnections(), 0);

    // A full server stays quiet to a ping that only wants accepting systems.
    PeerHandle client = StartPeer(1);
    // Takes the server's only slot, which is what makes it full for the pings that follow.
    ASSERT_TRUE(client && ConnectPair(server.get(), client.get()));
    ASSERT_TRUE(pinger->Ping("127.0.0.1", PortOf(server), true));
    EXPECT_FALSE(SeesWithin(pinger.get(), ID_PONG, 300));
    // The same ping without the condition is answered, which shows that the silence before was due
    // to the full server and not to one that had stopped responding.
    ASSERT_TRUE(pinger->Ping("127.0.0.1", PortOf(server), false));
    EXPECT_TRUE(SeesWithin(pinger.get(), ID_PONG, 30000));
}

namespace
{
    // Claims messages with id 210, lets all others pass and counts each callback, so the test can
    // tell what the peer did with it.
    class KeepingPlugin : public PluginInterface
    {
    public:
        void OnAttach(RakPeerInterface*) override { ++attached; }
        void OnDetach(RakPeerInterface*) override { ++detached; }
        void Update(RakPeerInterface*) override { ++updates; }
        bool OnReceive(RakPeerInterface*, Packet* packet) override
        {
            // False passes the packet on to the caller of Receive, true keeps it from getting
            // there. The plug-in does not free the packet it claims.
            if (packet->data[0] != 210)
                return false;
            ++kept;
            return true;
        }
        int attached = 0, detached = 0, updates = 0, kept = 0;
    };
}

TEST(PeerTransport, PluginsSeePacketsFirstAndStartupRefusesWhatItCannotDo)
{
    PeerHandle server = StartPeer(2);
    PeerHandle client = StartPeer(1);
    ASSERT_TRUE(server && client && ConnectPair(server.get(), client.get()));
    // Declared after the server and therefore destroyed before it, so it has to be detached before
    // the test ends; otherwise the server would outlive a plug-in it still points to.
    KeepingPlugin plugin;
    server->AttachPlugin(&plugin);
    // Attaching the same plug-in again must change nothing: OnAttach runs once, and the message
    // below is counted once.
    server->AttachPlugin(&plugin);
    EXPECT_EQ(plugin.attached, 1);
    const char kept = char(210), passed = char(211);
    ASSERT_TRUE(client->Send(&kept, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false));
    // Sent on the same ordered channel as the 210, so once this one has arrived the earlier one
    // has been dealt with. That makes the empty skipped list proof that the plug-in took it, not
    // that it was still on its way.
    ASSERT_TRUE(client->Send(&passed, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false));
    std::vector<Received> skipped;
    Received got;
    ASSERT_TRUE(WaitFor(server.get(), 211, got, 30000, false, &skipped));
    EXPECT_TRUE(skipped.empty());
    EXPECT_EQ(plugin.kept, 1);
    EXPECT_GT(plugin.updates, 0);
    server->DetachPlugin(&plugin);
    // A second detach is ignored just like a second attach.
    server->DetachPlugin(&plugin);
    EXPECT_EQ(plugin.detached, 1);
    // The id that was claimed before must now reach the caller, so the detached plug-in is no
    // longer asked.
    ASSERT_TRUE(client->Send(&kept, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false));
    EXPECT_TRUE(SeesWithin(server.get(), 210, 30000));

    // A taken port, no connections, no descriptor, a second start.
    PeerHandle other(RakNetworkFactory::GetRakPeerInterface());
    const SocketDescriptor taken(PortOf(server), "127.0.0.1");
    EXPECT_FALSE(other->Startup(1, 5, &taken, 1));
    const SocketDescriptor any;
    EXPECT_FALSE(other->Startup(0, 5, &any, 1));
    EXPECT_FALSE(other->Startup(1, 5, nullptr, 0));
    // The server is already running, so another Startup is refused and leaves the session as it
    // is; the client of this test is still connected to it afterwards.
    EXPECT_FALSE(server->Startup(1, 5, &any, 1));
    EXPECT_FALSE(other->IsActive());
    // After three failed starts the peer must look as if it had not been started at all, without a
    // leftover socket or address.
    EXPECT_EQ(other->GetInternalID(), UNASSIGNED_SYSTEM_ADDRESS);

    // Shut down and started again, a peer serves anew; unread packets went with the old session.
    ASSERT_TRUE(client->Send(&passed, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetInternalID(), false));
    // Gives the message time to reach the server's queue without being read, so that there is
    // something for the shutdown to discard.
    SleepMilliseconds(100);
    server->Shutdown(100);
    const SocketDescriptor loopback(0, "127.0.0.1");
    ASSERT_TRUE(server->Startup(2, 5, &loopback, 1));
    // ReceiveRaw and not Receive, so that nothing can be filtered out on the way and the queue is
    // shown to be really empty.
    EXPECT_EQ(server->ReceiveRaw(), nullptr);
    PeerHandle later = StartPeer(1);
    EXPECT_TRUE(later && ConnectPair(server.get(), later.get()));
}

namespace
{
    // A bare ENet host that speaks the handshake by hand: what a foreign or misbehaving system does.
    struct RawHandshakeHost
    {
        ENetHost* host = nullptr;
        // The system most recently reported by a connect event. It is null until Next has seen
        // one, so SendOn must not be called before that.
        ENetPeer* peer = nullptr;

        RawHandshakeHost()
        {
            (void)enet_initialize();
            ENetAddress address{};
            (void)enet_address_set_host_ip(&address, "127.0.0.1");
            address.port = 0;
            // Up to 2 peers, 97 channels and no bandwidth limits. The result is null on failure,
            // which the tests assert before they use the host.
            host = enet_host_create(&address, 2, 97, 0, 0);
        }
        ~RawHandshakeHost()
        {
            if (host != nullptr)
                enet_host_destroy(host);
        }
        // ENet stores the port that was actually bound in the host after creation, so this is the
        // chosen one although 0 was asked for.
        uint16_t Port() const { return host->address.port; }

        // Services the host until an event of the type arrives (its packet, if any, is copied).
        bool Next(ENetEventType type, std::vector<uint8_t>* packet = nullptr, unsigned milliseconds = 2000)
        {
            const Time end = GetTime() + milliseconds;
            ENetEvent event;
            while (GetTime() < end)
            {
                // Waits in slices of 5 ms so that the deadline is checked often. Both a quiet
                // slice and an error are treated as no event and tried again until the time runs
                // out.
                if (enet_host_service(host, &event, 5) <= 0)
                    continue;
                // Holds for connections in either direction, so the same helper can play the
                // server or the client.
                if (event.type == ENET_EVENT_TYPE_CONNECT)
                    peer = event.peer;
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    if (packet != nullptr)
                        packet->assign(event.packet->data, event.packet->data + event.packet->dataLength);
                    // ENet leaves received packets to the application to destroy, hence the copy
                    // just before. Events of other types than the one waited for are consumed too,
                    // so calls must follow the order in which events are expected.
                    enet_packet_destroy(event.packet);
                }
                if (event.type == type)
                    return true;
            }
            return false;
        }
        void SendOn(uint8_t channel, const std::vector<uint8_t>& bytes)
        {
            (void)enet_peer_send(peer, channel, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
            // ENet only queues in enet_peer_send; the flush sends at once, without handling
            // incoming traffic. Acknowledgements and resends still need the host to be serviced
            // afterwards.
            enet_host_flush(host);
        }
    };
}

TEST(PeerTransport, NothingPassesBeforeTheHandshake)
{
    // A system that connects without our connect marker is dropped; one with it that sends data
    // instead of its hello is never heard, and is dropped after the time-out.
    PeerHandle server = StartPeer(2);
    ASSERT_TRUE(server);
    // Short, so that the connection which stays silent is dropped well within the 3000 ms that the
    // test waits for it.
    server->SetTimeoutTime(300, UNASSIGNED_SYSTEM_ADDRESS);
    ENetAddress address{};
    ASSERT_EQ(enet_address_set_host_ip(&address, "127.0.0.1"), 0);
    address.port = PortOf(server);

    RawHandshakeHost foreign;
    ASSERT_NE(foreign.host, nullptr);
    // The last argument is the number that accompanies the connect, 0 here in place of the marker
    // used below.
    ASSERT_NE(enet_host_connect(foreign.host, &address, 97, 0), nullptr);
    // Just the foreign host is serviced in this wait, so the server must drop it on its own,
    // without a call to Receive.
    EXPECT_TRUE(foreign.Next(ENET_EVENT_TYPE_DISCONNECT, nullptr, 3000));

    // Two hosts for two ways of failing: one sends data but no hello, the other sends data and
    // then a malformed hello.
    RawHandshakeHost silent, garbled;
    ASSERT_NE(enet_host_connect(silent.host, &address, 97, 0x56505431u), nullptr);
    ASSERT_NE(enet_host_connect(garbled.host, &address, 97, 0x56505431u), nullptr);
    std::vector<uint8_t> challenge;
    ASSERT_TRUE(silent.Next(ENET_EVENT_TYPE_CONNECT) && silent.Next(ENET_EVENT_TYPE_RECEIVE, &challenge));
    // 2 bytes of header, 16 of challenge and 8 of GUID, the layout that the next tests build by
    // hand when they play the server.
    EXPECT_EQ(challenge.size(), 26u);
    ASSERT_TRUE(garbled.Next(ENET_EVENT_TYPE_CONNECT) && garbled.Next(ENET_EVENT_TYPE_RECEIVE, &challenge));
    silent.SendOn(1, {200, 1, 2, 3});
    garbled.SendOn(1, {200, 4, 5, 6});
    // Three bytes, where a complete hello has 42; the handshake uses channel 0, while the data
    // above went over channel 1.
    garbled.SendOn(0, {2, 1, 0}); // a hello too short to be one
    // The 200 must not surface, although both hosts are connected as far as ENet is concerned.
    // Being connected there is not enough; the handshake decides what is passed on.
    EXPECT_FALSE(SeesWithin(server.get(), 200, 200));
    EXPECT_TRUE(garbled.Next(ENET_EVENT_TYPE_DISCONNECT, nullptr, 3000));
    EXPECT_TRUE(silent.Next(ENET_EVENT_TYPE_DISCONNECT, nullptr, 3000));
    EXPECT_EQ(server->NumberOfConnections(), 0);
    EXPECT_FALSE(SeesWithin(server.get(), ID_NEW_INCOMING_CONNECTION, 100));
}

TEST(PeerTransport, AServersMessagesBeforeItsAnswerArriveAfterTheAcceptance)
{
    // The answer travels on its own channel; a message on another one may overtake it and must still
    // come after the 14.
    RawHandshakeHost server;
    ASSERT_NE(server.host, nullptr);
    PeerHandle client = StartPeer(1);
    ASSERT_TRUE(client && client->Connect("127.0.0.1", server.Port(), "pw", 2));
    // Also records the client as the peer that SendOn writes to.
    ASSERT_TRUE(server.Next(ENET_EVENT_TYPE_CONNECT));
    std::vector<uint8_t> challenge = {1, 1};
    for (int i = 0; i < 16; ++i)
        challenge.push_back(uint8_t(i));
    const uint64_t guid = 0x0102030405060708ull;
    // Writes the GUID with its high byte first: a shift of 56 gives 0x01 for i = 0, a shift of 0
    // gives 0x08 for i = 7.
    for (int i = 0; i < 8; ++i)
        challenge.push_back(uint8_t(guid >> (56 - 8 * i)));
    server.SendOn(0, challenge);
    std::vector<uint8_t> hello;
    ASSERT_TRUE(server.Next(ENET_EVENT_TYPE_RECEIVE, &hello));
    ASSERT_EQ(hello.size(), 42u);
    EXPECT_EQ(hello[0], 2);
    // The proof is the digest of the challenge and the password, not the password.
    const PeerDigest proof = ComputePeerDigest(challenge.data() + 2, 16, "pw", 2);
    EXPECT_TRUE(std::equal(proof.begin(), proof.end(), hello.begin() + 10));

    server.SendOn(3, {220, 7});
    std::vector<Received> before;
    Received early;
    // Nothing may come out during the 200 ms, neither this message nor another one, as the client
    // does not yet know whether it is accepted.
    EXPECT_FALSE(WaitFor(client.get(), 220, early, 200, false, &before));
    EXPECT_TRUE(before.empty());
    std::vector<uint8_t> answer = {3, 1, ID_CONNECTION_REQUEST_ACCEPTED};
    // The answer ends with the same 8 GUID bytes as the challenge, and the client must report this
    // GUID with the acceptance.
    answer.insert(answer.end(), challenge.end() - 8, challenge.end());
    server.SendOn(0, answer);
    Received accepted;
    ASSERT_TRUE(WaitFor(client.get(), ID_CONNECTION_REQUEST_ACCEPTED, accepted, 2000, false, &before));
    // Still empty, so nothing was delivered ahead of the acceptance; the early message comes out
    // after it, with its content unchanged.
    EXPECT_TRUE(before.empty());
    EXPECT_EQ(accepted.guid, RakNetGUID(guid));
    ASSERT_TRUE(WaitFor(client.get(), 220, early));
    EXPECT_EQ(early.data, (std::vector<uint8_t>{220, 7}));
}

TEST(PeerTransport, WhatAServerSendsBeforeItsAnswerIsKeptOnlyUpToACountAndASize)
{
    // Kept for delivery after the 14: at most 256 messages of at most 1 MiB together; the rest is
    // dropped, not held for the whole time-out.
    struct Case
    {
        const char* what;
        size_t messages;
        size_t bytes;
        size_t kept;
    };
    // 300 messages of 2 bytes meet the count limit at 256. Of the large ones three make 921600
    // bytes and a fourth would make 1228800, above 1048576, so 3 stay. 256 messages of 4096 bytes
    // are exactly 1048576 and meet both limits without exceeding either, so all are kept.
    const Case cases[] = {
        {"many small messages", 300, 2, 256},
        {"a few large ones", 5, 300 * 1024, 3},
        {"as many as may be kept", 256, 4 * 1024, 256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawHandshakeHost server;
        ASSERT_NE(server.host, nullptr);
        PeerHandle client = StartPeer(1);
        ASSERT_TRUE(client && client->Connect("127.0.0.1", server.Port(), nullptr, 0));
        ASSERT_TRUE(server.Next(ENET_EVENT_TYPE_CONNECT));
        std::vector<uint8_t> challenge = {1, 1};
        // Fills the 16 challenge bytes and the GUID with 9; their values do not matter here, as
        // long as the answer repeats the same GUID.
        challenge.resize(2 + 16 + 8, 9);
        server.SendOn(0, challenge);
        std::vector<uint8_t> hello;
        ASSERT_TRUE(server.Next(ENET_EVENT_TYPE_RECEIVE, &hello));
        for (size_t i = 0; i < c.messages; ++i)
        {
            std::vector<uint8_t> message(c.bytes, uint8_t(i));
            // The first byte is the id, so it is set after the fill; otherwise the messages would
            // arrive under changing ids.
            message[0] = 220;
            server.SendOn(3, message);
        }
        std::vector<uint8_t> answer = {3, 1, ID_CONNECTION_REQUEST_ACCEPTED};
        answer.insert(answer.end(), challenge.end() - 8, challenge.end());
        server.SendOn(0, answer);

        // Both ends serviced until the client has heard the 14, then the server's 221 after it.
        std::vector<uint8_t> ids;
        bool sentLast = false;
        const Time end = GetTime() + 10000;
        // Ends with the 221 and not after a fixed time, so the count is taken when nothing more
        // can follow. The 10 seconds only bound a failing run.
        while (GetTime() < end && (ids.empty() || ids.back() != 221))
        {
            ENetEvent event;
            // SendOn merely flushes, so the host has to be serviced here for acknowledgements,
            // resends and the remaining fragments of large messages. The timeout of 0 keeps it
            // from holding up the client's side of the loop.
            while (enet_host_service(server.host, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            while (Packet* packet = client->Receive())
            {
                ids.push_back(GetPacketIdentifier(*packet));
                // A message that was kept must come out whole and not shortened to fit the size
                // limit.
                EXPECT_TRUE(ids.back() != 220 || packet->length == c.bytes);
                client->DeallocatePacket(packet);
            }
            if (!sentLast && !ids.empty())
            {
                // Sent once the client has delivered something, and so is no longer holding
                // messages back. It uses the same reliable channel as the 220s, so it arrives
                // behind all of them and none can turn up after it.
                server.SendOn(3, {221});
                sentLast = true;
            }
            SleepMilliseconds(1);
        }
        // Guards front and back, which must not be called on an empty vector.
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ID_CONNECTION_REQUEST_ACCEPTED, ids.front());
        ASSERT_EQ(221, ids.back());
        EXPECT_EQ(c.kept, size_t(std::count(ids.begin(), ids.end(), uint8_t(220))));
        // The kept messages plus the acceptance and the 221, so no other packet, such as a notice
        // about the dropped ones, may appear.
        EXPECT_EQ(c.kept + 2, ids.size());
    }
}
