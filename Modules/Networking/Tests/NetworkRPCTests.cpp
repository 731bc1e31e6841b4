// Script RPCs through the layer: the relay by mode on a server and a client, the buffer with its
// delivery to later players and its removal rules, and InvokeNetworkMessage's reading of each
// parameter kind, its mismatches, exceptions and coroutines.
#include <gtest/gtest.h>

#include <cstring>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/NetworkModule/NetworkModule.h"
#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkRPC.h"
#include "Modules/Networking/NetworkViewIDStream.h"
#include "Modules/Networking/Tests/NetworkRPCTestSupport.h"
#include "Platform/PeerTransport/StringCompressor.h"

namespace rpctests
{
    namespace
    {

        // A script call's bits: the mode, the view id, then what the writer adds.
        template <class Write>
        peernet::BitStream ScriptCall(int32_t mode, const NetworkViewID& viewID, Write&& write)
        {
            // The order here is the wire order the handler reads back: one byte of mode, the
            // compressed view id, then the arguments. A writer that adds its values in another
            // order than the parameters gives a call that is misread, since nothing in the bits
            // marks where a value starts.
            peernet::BitStream bits;
            bits.Write(uint8_t(mode));
            WriteCompressedViewID(bits, viewID);
            write(bits);
            return bits;
        }
        // The lambda may hold the value by reference because ScriptCall runs it before it returns.
        peernet::BitStream PingCall(int32_t mode, const NetworkViewID& viewID, int32_t value)
        {
            return ScriptCall(mode, viewID, [&](peernet::BitStream& bits) { bits.Write(value); });
        }
        // The last byte may be only partly used, so equal bytes do not prove equal length; the
        // relay test compares the bit counts as well.
        std::vector<uint8_t> BytesOf(const peernet::BitStream& bits) { return std::vector<uint8_t>(bits.GetData(), bits.GetData() + bits.GetNumberOfBytesUsed()); }

        void WriteText(peernet::BitStream& bits, const char* text) { peernet::StringCompressor::Instance()->EncodeString(std::string(text), &bits); }
        // No count goes first, unlike WriteArray: a vector or quaternion has a fixed number of
        // floats, so the reader knows from the declared type how many to take.
        void WriteFloats(peernet::BitStream& bits, std::initializer_list<float> values)
        {
            for (float value : values)
                bits.Write(value);
        }
        // An array argument: the count, then the elements' little-endian bytes.
        template <class T>
        void WriteArray(peernet::BitStream& bits, std::initializer_list<T> values)
        {
            // The count is a signed 32-bit value, and an empty list writes nothing after it.
            // Elements are copied as whole bytes, so a bool in an array takes sizeof(bool) bytes,
            // whereas a lone bool argument goes through the stream's own bool overload.
            bits.Write(int32_t(values.size()));
            for (const T& value : values)
                bits.Write(&value, unsigned(sizeof(T)));
        }
    }

    // One table of modes drives both halves. The server is expected to run each call, and to relay
    // and buffer according to the mode; the client is handed the same modes and is expected to run
    // each call and do nothing else.
    TEST_F(NetworkRPCTest, AServerRelaysAndBuffersByModeAndAClientNeither)
    {
        NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
        AddPlayer(server, 1, kFirstClientPort);
        // The second player makes a relay visible: player 1 is the sender and is left out, so
        // without player 2 a relayed call would have no target and would look like one that was
        // not relayed.
        AddPlayer(server, 2, kSecondClientPort);
        const NetworkViewID viewID = NetworkViewID::Allocated(7);
        (void)NewView(server, viewID);
        // Registering puts the handler into the recording peer's map, where Arrive looks it up by
        // name, so it has to come before the first arrival.
        ASSERT_TRUE(RegisterScriptRPC(*server, "Ping"));

        struct Case
        {
            int32_t mode;
            bool relayed;
            bool buffered;
        };
        const Case cases[] = {{kRPCServer, false, false}, {kRPCOthers, true, false}, {kRPCAll, true, false}, {kRPCOthersBuffered, true, true},
                              {kRPCAllBuffered, true, true}};
        for (const Case& entry : cases)
        {
            // Player -1, an unassigned view id and a full group mask match every entry, so this
            // empties the buffer. The size of 0 or 1 checked below then counts this case alone.
            server->RemoveRPCs(-1, NetworkViewID(), ~0u);
            PeerOf(server).sent.clear();
            Heard().clear();
            const peernet::BitStream call = PingCall(entry.mode, viewID, 42);
            Arrive(server, "Ping", call, Address(kFirstClientPort), 1234);
            // The server runs the call in each of the five modes, kRPCOthers too, because to the
            // sending client the server is one of the others.
            EXPECT_EQ(std::vector<std::string>{"Ping 42"}, Heard()) << entry.mode;
            if (entry.relayed)
            {
                // To everyone but the sender, the whole call, with its time.
                ASSERT_EQ(std::vector<std::string>{"Ping>2002"}, PeerOf(server).CallTargets()) << entry.mode;
                // Index 0 is valid because the assertion above has just required exactly one sent
                // call.
                const SentCall& relayed = PeerOf(server).sent[0];
                EXPECT_EQ(BytesOf(call), relayed.bytes);
                EXPECT_EQ(call.GetNumberOfBitsUsed(), relayed.bits);
                EXPECT_TRUE(relayed.hasTime);
                EXPECT_EQ(1234u, relayed.time);
                EXPECT_EQ(peernet::HIGH_PRIORITY, relayed.priority);
                EXPECT_EQ(peernet::RELIABLE_ORDERED, relayed.reliability);
            }
            else
                EXPECT_TRUE(PeerOf(server).sent.empty()) << entry.mode;
            ASSERT_EQ(entry.buffered ? 1u : 0u, server->m_RPCBuffer.size()) << entry.mode;
            if (entry.buffered)
            {
                EXPECT_EQ("Ping", server->m_RPCBuffer[0]->name);
                // The call's bits hold no player id. The 1 comes from matching the sender's
                // address, port 2001, with the entry that AddPlayer made.
                EXPECT_EQ(1, server->m_RPCBuffer[0]->senderPlayerID);
                EXPECT_EQ(viewID, server->m_RPCBuffer[0]->viewID);
            }
        }
        EXPECT_NE(nullptr, log.Find("Relay RPC - name: Ping - mode 1 - sender 127.0.0.1:2001"));

        NetworkManager* client = NewManager(kNetworkClient, 1, kFirstClientPort);
        AddPlayer(client, 0, kServerPort);
        (void)NewView(client, viewID);
        ASSERT_TRUE(RegisterScriptRPC(*client, "Ping"));
        for (const Case& entry : cases)
        {
            Heard().clear();
            Arrive(client, "Ping", PingCall(entry.mode, viewID, 5), Address(kServerPort));
            // The receiving client does not filter by mode: even a kRPCServer call runs once it
            // has arrived.
            EXPECT_EQ(std::vector<std::string>{"Ping 5"}, Heard()) << entry.mode;
        }
        // Nothing is cleared inside the loop, so these two checks cover all five modes at once.
        EXPECT_TRUE(PeerOf(client).sent.empty());
        EXPECT_TRUE(client->m_RPCBuffer.empty());
    }

    TEST_F(NetworkRPCTest, APlayerWhoJoinsLaterGetsTheBufferWithItsJoinTimeWhateverItsGroups)
    {
        NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
        AddPlayer(server, 1, kFirstClientPort);
        const NetworkViewID viewID = NetworkViewID::Allocated(7);
        (void)NewView(server, viewID, 3);
        ASSERT_TRUE(RegisterScriptRPC(*server, "Ping"));
        const peernet::BitStream first = PingCall(kRPCOthersBuffered, viewID, 1);
        const peernet::BitStream second = PingCall(kRPCAllBuffered, viewID, 2);
        Arrive(server, "Ping", first, Address(kFirstClientPort), 10);
        Arrive(server, "Ping", second, Address(kFirstClientPort), 20);
        ASSERT_EQ(2u, server->m_RPCBuffer.size());
        // The group is not part of the call either; 3 is the group the view was made with.
        EXPECT_EQ(3, server->m_RPCBuffer[0]->group);
        EXPECT_NE(nullptr, log.Find("Added RPC 'Ping' to buffer."));

        // This entry is never added to the server's player list. SendBufferedRPCs works from the
        // entry it is handed, so the test can shape the player freely.
        NetworkPlayerEntry later;
        later.playerID = 2;
        later.address = Address(kSecondClientPort);
        // No group bit is set, so the view's group 3 is off for this player, yet both buffered
        // calls are still expected to reach it.
        later.sendGroupMask = 0;
        PeerOf(server).sent.clear();
        // Read before the send, this is a lower bound for the time stamped on the calls. They
        // arrived with times 10 and 20, and those are not what the later player should get.
        const peernet::Time joined = peernet::GetTime();
        server->SendBufferedRPCs(later);
        ASSERT_EQ((std::vector<std::string>{"Ping>2002", "Ping>2002"}), PeerOf(server).CallTargets());
        // The buffer is sent in order of arrival, so the call with value 1 comes before the one
        // with value 2.
        EXPECT_EQ(BytesOf(first), PeerOf(server).sent[0].bytes);
        EXPECT_EQ(BytesOf(second), PeerOf(server).sent[1].bytes);
        for (const SentCall& call : PeerOf(server).sent)
        {
            EXPECT_TRUE(call.hasTime);
            EXPECT_GE(call.time, joined);
            EXPECT_EQ(call.time, PeerOf(server).sent[0].time);  // one time for the whole buffer
        }

        // A relayed player gets them through the proxy.
        PeerOf(server).sent.clear();
        later.relayed = true;
        server->m_ProxyAddress = Address(10746);
        server->SendBufferedRPCs(later);
        ASSERT_EQ(2u, PeerOf(server).sent.size());
        // The proxy is where the call is handed over and the target is still the player's own
        // address, so both have to be recorded.
        EXPECT_EQ(Address(10746), PeerOf(server).sent[0].proxy);
        EXPECT_EQ(Address(kSecondClientPort), PeerOf(server).sent[0].target);
    }

    TEST_F(NetworkRPCTest, RemoveRPCsMatchesPlayerViewAndGroupAndAClientAsksTheServer)
    {
        NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
        // All three entries share these bits, which even name an unassigned view. Removal goes by
        // the fields given to AddRPCToBuffer and not by the payload.
        const peernet::BitStream bits = PingCall(kRPCAllBuffered, NetworkViewID(), 0);
        // The entries overlap so that each criterion picks a different set: player 1 owns A and C,
        // view 2 has B and C, and group 1 has only B. The buffer is emptied first because the
        // previous case may have left entries behind.
        auto fill = [&] {
            server->RemoveRPCs(-1, NetworkViewID(), ~0u);
            server->AddRPCToBuffer("A", 1, NetworkViewID::Allocated(1), 0, bits);
            server->AddRPCToBuffer("B", 2, NetworkViewID::Allocated(2), 1, bits);
            server->AddRPCToBuffer("C", 1, NetworkViewID::Allocated(2), 3, bits);
        };
        // Joins the names in buffer order, so a result such as "AC" also shows that the survivors
        // keep their order.
        auto names = [&] {
            std::string text;
            for (const BufferedRPC* buffered : server->m_RPCBuffer)
                text += buffered->name.c_str();
            return text;
        };
        struct Case
        {
            int32_t player;
            NetworkViewID viewID;
            uint32_t mask;
            const char* left;
        };
        // An entry goes only if player, view and group all match. Player 2 with view 1 removes
        // nothing, as B has the player but view 2, and A has the view but player 1. A mask of 0
        // names no group and is not a wildcard, so that case keeps all three.
        const Case cases[] = {
            {1, NetworkViewID(), ~0u, "B"},
            {-1, NetworkViewID::Allocated(2), ~0u, "A"},
            {-1, NetworkViewID(), 1u << 1, "AC"},
            {2, NetworkViewID::Allocated(1), ~0u, "ABC"},
            {-1, NetworkViewID(), 0u, "ABC"},
        };
        for (const Case& entry : cases)
        {
            fill();
            server->RemoveRPCs(entry.player, entry.viewID, entry.mask);
            EXPECT_EQ(entry.left, names()) << entry.player << " " << entry.viewID.ToString().c_str() << " " << entry.mask;
        }
        fill();
        // The last case leaves all three entries, so the fill just above removes three as well and
        // logs it. Without this clear, that earlier entry would satisfy the search for "3 RPC
        // function".
        log.entries.clear();
        server->RemoveRPCs(-1, NetworkViewID(), ~0u);
        EXPECT_TRUE(server->m_RPCBuffer.empty());
        EXPECT_NE(nullptr, log.Find("3 RPC function were removed with RemoveRPC"));
        EXPECT_NE(nullptr, log.Find("RPC B with AllocatedID: 2, player ID 2 and group 1, removed from RPC buffer."));

        // A client sends its request to the server, which removes what it names.
        NetworkManager* client = NewManager(kNetworkClient, 1, kFirstClientPort);
        client->m_ServerAddress = Address(kServerPort);
        // These three values together name only C: player 1, view 2, group 3.
        client->RemoveRPCs(1, NetworkViewID::Allocated(2), 1u << 3);
        ASSERT_EQ(1u, PeerOf(client).sent.size());
        const SentCall& request = PeerOf(client).sent[0];
        EXPECT_EQ(Address(kServerPort), request.target);
        EXPECT_EQ(peernet::HIGH_PRIORITY, request.priority);
        EXPECT_EQ(peernet::RELIABLE_ORDERED, request.reliability);
        peernet::BitStream read = request.Stream();
        uint8_t id = 0;
        int32_t player = 0;
        NetworkViewID viewID;
        uint32_t mask = 0;
        // The fields are read in the order they were sent: message id, player, view id, mask. The
        // chain stops at the first read that fails, so a short message fails here and not in the
        // comparisons below.
        ASSERT_TRUE(read.Read(id) && read.Read(player) && ReadCompressedViewID(read, viewID) && read.Read(mask));
        EXPECT_EQ(ID_REMOVE_BUFFERED_RPCS, id);
        EXPECT_EQ(1, player);
        EXPECT_EQ(NetworkViewID::Allocated(2), viewID);
        EXPECT_EQ(1u << 3, mask);
        EXPECT_NE(nullptr, log.Find("Sent remove RPCs player command to server"));

        fill();
        peernet::Packet packet{};
        packet.data = const_cast<unsigned char*>(request.bytes.data());
        packet.length = unsigned(request.bytes.size());
        packet.systemAddress = Address(kFirstClientPort);
        // ProcessPacket is given only the message id and takes the rest from m_CurrentPacket, so
        // that is set before the call. It is reset afterwards because the packet is a local of
        // this test.
        server->m_CurrentPacket = &packet;
        server->ProcessPacket(ID_REMOVE_BUFFERED_RPCS);
        server->m_CurrentPacket = nullptr;
        // C is gone. B shares its view but not its player or group, and A shares its player but
        // not its view or group.
        EXPECT_EQ("AB", names());

        // A client handed the command does not pass it on to its server.
        PeerOf(client).sent.clear();
        packet.systemAddress = Address(kServerPort);
        client->m_CurrentPacket = &packet;
        client->ProcessPacket(ID_REMOVE_BUFFERED_RPCS);
        client->m_CurrentPacket = nullptr;
        EXPECT_TRUE(PeerOf(client).sent.empty());
        EXPECT_NE(nullptr, log.Find("Ignored a remove RPCs command from 127.0.0.1:1000: only a server keeps buffered RPCs"));
    }

    TEST_F(NetworkRPCTest, ArgumentsArriveByTheirDeclaredTypes)
    {
        NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
        AddPlayer(server, 1, kFirstClientPort);
        const NetworkViewID viewID = NetworkViewID::Allocated(7);
        (void)NewView(server, viewID);
        for (const char* name : {"Kinds", "WithInfo", "TakesDouble", "Arrays"})
            ASSERT_TRUE(RegisterScriptRPC(*server, name));

        Arrive(server, "Kinds", ScriptCall(kRPCServer, viewID, [](peernet::BitStream& bits) {
                   // The values carry no type tags; the method's declared parameters decide how
                   // each is read. The seven floats at the end are a vector, 1,2,3, and a
                   // quaternion, 0,0,0,1, of which the script reports only the final 1.
                   bits.Write(true);
                   bits.Write(int32_t(-5));
                   bits.Write(2.5f);
                   WriteText(bits, "hi");
                   bits.Write(int32_t(3));
                   WriteCompressedViewID(bits, NetworkViewID::Allocated(9));
                   WriteFloats(bits, {1, 2, 3, 0, 0, 0, 1});
               }),
               Address(kFirstClientPort));
        // The message info takes no bits: the value after it is the next 32 bits.
        Arrive(server, "WithInfo", ScriptCall(kRPCServer, viewID, [](peernet::BitStream& bits) {
                   bits.Write(int32_t(7));
                   bits.Write(int32_t(8));
               }),
               Address(kFirstClientPort), 1500);
        // The arrival time of 1500 is in milliseconds and reaches the script as 1.500 seconds. The
        // sender shows as player 1, found from its address.
        EXPECT_EQ((std::vector<std::string>{"Kinds true -5 2.5 hi 3 9/0 1,2,3 1", "WithInfo 7 info 1.500 from 1 on 0/7/0 8"}), Heard());

        Arrive(server, "Arrays", ScriptCall(kRPCServer, viewID, [](peernet::BitStream& bits) {
                   WriteArray<bool>(bits, {true, false});
                   WriteArray<uint8_t>(bits, {7, 255});
                   WriteArray<int32_t>(bits, {-1, 70000});
                   WriteArray<float>(bits, {0.5f});
                   // Strings differ in length, so they cannot go through WriteArray: the count is
                   // written by hand and each string is then encoded by itself.
                   bits.Write(int32_t(2));
                   WriteText(bits, "one");
                   WriteText(bits, "two");
                   WriteArray<int32_t>(bits, {4});  // players
                   // In an array a view id goes as the raw bytes of the managed struct, not in the
                   // compressed form used for a single view id argument.
                   WriteArray<VeltoEngine::NetworkViewID>(bits, {VeltoEngine::NetworkViewID{0, 12, 0}});
                   WriteArray<VeltoEngine::Vector3>(bits, {VeltoEngine::Vector3{1, 2, 3}, VeltoEngine::Vector3{4, 5, 6}});
                   WriteArray<VeltoEngine::Quaternion>(bits, {});
               }),
               Address(kFirstClientPort));
        // Heard has not been cleared since the two calls above, so this call's line is the third,
        // at index 2.
        ASSERT_EQ(3u, Heard().size());
        // Each part is the count and then the elements. For vectors the script reports only the
        // last component, so (1,2,3) and (4,5,6) show as 3 and 6; the empty quaternion array shows
        // as 0[].
        EXPECT_EQ("Arrays 2[1,0] 2[7,255] 2[-1,70000] 1[0.5] 2[one,two] 1[4] 1[12] 2[3,6] 0[]", Heard()[2]);

        // A double is no parameter kind; a short call and an array count the call cannot hold are
        // mismatches too. None is called, each is logged with the method and its class.
        log.entries.clear();
        Arrive(server, "TakesDouble", ScriptCall(kRPCServer, viewID, [](peernet::BitStream& bits) { bits.Write(1.0); }), Address(kFirstClientPort));
        Arrive(server, "Kinds", ScriptCall(kRPCServer, viewID, [](peernet::BitStream& bits) { bits.Write(true); }), Address(kFirstClientPort));
        Arrive(server, "Arrays", ScriptCall(kRPCServer, viewID, [](peernet::BitStream& bits) {
                   // The first array claims 100,000,000 elements, but only four bytes follow. The
                   // call has to be refused on the count.
                   bits.Write(int32_t(100000000));
                   bits.Write(int32_t(1));
               }),
               Address(kFirstClientPort));
        // Still three lines, so none of the three mismatched calls reached its method.
        EXPECT_EQ(3u, Heard().size());
        EXPECT_EQ(1, log.Count("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. 'TakesDouble' of "
                               "'RPCScript'."));
        EXPECT_EQ(1, log.Count("'Kinds' of 'RPCScript'."));
        EXPECT_EQ(1, log.Count("'Arrays' of 'RPCScript'."));
    }

    // InvokeNetworkMessage is called directly here, without a registered handler, so the test can
    // see its return value and supplies the sender, view id and view itself.
    TEST_F(NetworkRPCTest, AnEnumeratorStartsACoroutineAndAnExceptionIsLoggedWithTheInstance)
    {
        NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
        AddPlayer(server, 1, kFirstClientPort);
        const NetworkViewID viewID = NetworkViewID::Allocated(7);
        NetworkView* view = NewView(server, viewID);
        MonoBehaviour* script = view->GetGameObject().QueryComponent<MonoBehaviour>();
        ASSERT_NE(nullptr, script);
        peernet::BitStream empty;
        ScriptingMethodPtr routine = script->FindMethod("Routine");
        ScriptingMethodPtr throws = script->FindMethod("Throws");
        ASSERT_TRUE(routine != nullptr && throws != nullptr);

        EXPECT_TRUE(InvokeNetworkMessage(*server, *script, routine, empty, Address(kFirstClientPort), viewID, 0, view));
        // The first step runs inside the call itself, before any frame; the second needs RunFrame
        // to resume the coroutine.
        EXPECT_EQ(std::vector<std::string>{"Routine step 1"}, Heard());
        RunFrame();
        EXPECT_EQ((std::vector<std::string>{"Routine step 1", "Routine step 2"}), Heard());

        // The script's exception does not leave the call: it comes back as false, with a log entry
        // that names the script component's instance.
        EXPECT_FALSE(InvokeNetworkMessage(*server, *script, throws, empty, Address(kFirstClientPort), viewID, 0, view));
        const EntryCapture::Entry* entry = log.Find("the RPC failed");
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(script->GetInstanceID(), entry->instanceID);
    }

    TEST_F(NetworkRPCTest, SendingRunsTheCallWhereItsAudienceIs)
    {
        NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
        AddPlayer(server, 1, kFirstClientPort);
        // The mask has every bit set but bit 2, and the view below is in group 2, so this player
        // is shut out of that view's calls.
        AddPlayer(server, 2, kSecondClientPort).sendGroupMask = ~(1u << 2);
        const NetworkViewID viewID = NetworkViewID::Allocated(7);
        (void)NewView(server, viewID, 2);
        peernet::BitStream argument;
        // Only the argument itself goes in. SendScriptRPC takes the mode and view id separately,
        // unlike ScriptCall, which writes them into the bits.
        argument.Write(int32_t(9));

        ASSERT_TRUE(SendScriptRPC(*server, "Ping", kRPCServer, viewID, argument));
        EXPECT_TRUE(PeerOf(server).sent.empty());
        ASSERT_TRUE(SendScriptRPC(*server, "Ping", kRPCAllBuffered, viewID, argument));
        // The second player's group 2 is off.
        EXPECT_EQ(std::vector<std::string>{"Ping>2001"}, PeerOf(server).CallTargets());
        // One line comes from each send: the kRPCServer call ran here because this is the server,
        // and the buffered one because its audience includes the sender.
        EXPECT_EQ((std::vector<std::string>{"Ping 9", "Ping 9"}), Heard());
        ASSERT_EQ(1u, server->m_RPCBuffer.size());
        // The server's own calls are buffered under its own player id, 0.
        EXPECT_EQ(0, server->m_RPCBuffer[0]->senderPlayerID);

        // What a client sends arrives at the server as the call it relays.
        NetworkManager* client = NewManager(kNetworkClient, 1, kFirstClientPort);
        client->m_ServerAddress = Address(kServerPort);
        (void)NewView(client, viewID, 2);
        Heard().clear();
        ASSERT_TRUE(SendScriptRPC(*client, "Ping", kRPCOthers, viewID, argument));
        // kRPCOthers leaves out the sender, so the client does not run the call, and it sends it
        // to the server alone.
        EXPECT_TRUE(Heard().empty());
        ASSERT_EQ(std::vector<std::string>{"Ping>1000"}, PeerOf(client).CallTargets());
        // The sends above needed no registration on the server; the arrival below does, since it
        // goes through the handler.
        ASSERT_TRUE(RegisterScriptRPC(*server, "Ping"));
        // The buffered call sent to port 2001 is still recorded and would break the check for an
        // empty list below.
        PeerOf(server).sent.clear();
        const SentCall& call = PeerOf(client).sent[0];
        // The recorded bits go in unchanged, so this also shows that what SendScriptRPC writes is
        // what the handler reads.
        Arrive(server, "Ping", call.Stream(), Address(kFirstClientPort), call.time);
        EXPECT_EQ(std::vector<std::string>{"Ping 9"}, Heard());
        EXPECT_TRUE(PeerOf(server).sent.empty());  // the only other player has the group off

        // A disconnected manager has no audience for the call, so sending reports false.
        NetworkManager* idle = NewManager(kNetworkDisconnected, -1, 3000);
        EXPECT_FALSE(SendScriptRPC(*idle, "Ping", kRPCAll, viewID, argument));
    }
}
