// NAT punch-through through a facilitator, the relay proxy and the connection tester, each against
// its loopback service (Testing/NetworkServices) started per test on a kernel-picked port.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "Modules/Networking/ConnectionTester.h"
#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkViewIDStream.h"
#include "Modules/Networking/Tests/NetworkTestSupport.h"
#include "Testing/NetworkServices/ConnectionTesterService.h"
#include "Testing/NetworkServices/Facilitator.h"
#include "Testing/NetworkServices/RelayProxy.h"

using namespace networktest;
using netservices::ConnectionTesterService;
using netservices::Facilitator;
using netservices::RelayProxy;

namespace networkservicestests
{
    // The match is on the whole string, number included, and a message stays in the list until a
    // test clears it. A test that waits for the same kind of message twice therefore clears
    // ReceivedMessages() in between.
    bool ServicesReceived(const std::string& message)
    {
        const std::vector<std::string>& received = ReceivedMessages();
        return std::find(received.begin(), received.end(), message) != received.end();
    }

    // A manager logging in full, in slot 13 (the layer's logging reads the level there).
    NetworkManager* NewLoggingManager()
    {
        // Tests call this before they start their servers and clients and then ignore the pointer.
        // What counts is the installed log level, without which the detailed lines they look for
        // could be filtered out.
        NetworkManager* manager = NewNetworkManager();
        manager->m_DebugLevel = kNetworkLogFull;
        InstallInSlot(manager);
        return manager;
    }

    // The arguments go to the constructor and Start() is called without any, so a service that
    // needs an argument to Start has to be built by hand. The caller owns the result and must keep
    // it for as long as the service should answer.
    template<class Service, class... Arguments>
    std::unique_ptr<Service> StartService(Arguments... arguments)
    {
        auto service = std::make_unique<Service>(arguments...);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and so can't be
        // used in a function that returns one. A failed start is recorded and the test runs on.
        EXPECT_TRUE(service->Start());
        return service;
    }

    // A server that registers with the facilitator for punch-through.
    NetworkManager* StartNATServer(const Facilitator& facilitator)
    {
        NetworkManager* server = NewNetworkManager();
        // The address and the NAT flag are in place before InitializeServer, so the server starts
        // up knowing its facilitator.
        server->m_FacilitatorAddress = facilitator.Address();
        server->SetUseNAT(true);
        // Port 0 leaves the choice to the system, which keeps tests from colliding. Code that
        // needs the port asks GetListenPort() afterwards.
        EXPECT_TRUE(server->InitializeServer(4, 0));
        // Both ends count the connection: the facilitator's 17 may come before this side's 14.
        EXPECT_TRUE(PumpUntil({server}, [&] { return facilitator.ConnectedCount() == 1 && server->GetPeer()->IsConnected(facilitator.Address()); }));
        return server;
    }

    // Unlike StartNATServer this returns without waiting for the registration. The caller has to
    // pump, either until an OnServerInitialized message arrives or until m_RelayPort is set.
    NetworkManager* StartProxyServer(const RelayProxy& proxy)
    {
        NetworkManager* server = NewNetworkManager();
        server->m_ProxyAddress = proxy.Address();
        server->SetUseProxy(true);
        EXPECT_TRUE(server->InitializeServer(4, 0));
        return server;
    }
}

using namespace networkservicestests;

// ---- NAT punch-through ----

TEST(NetworkNAT, AClientReachesTheServerThroughTheFacilitatorWithItsPassword)
{
    NewRecorderObject("");
    NetworkLogCapture log;
    auto facilitator = StartService<Facilitator>();
    NetworkManager* logger = NewLoggingManager();
    (void)logger;
    NetworkManager* server = StartNATServer(*facilitator);
    // The length 6 counts the letters of "sesame" without the terminating zero. The client below
    // has to give the same password to be let in.
    server->GetPeer()->SetIncomingPassword("sesame", 6);

    NetworkManager* client = NewNetworkManager();
    client->m_FacilitatorAddress = facilitator->Address();
    // The client gets the server's GUID and no address, so it has to learn where the server is by
    // way of the facilitator.
    const peernet::RakNetGUID serverGuid = server->GetPeer()->GetMyGUID();
    // A result of 0 says that the attempt has started, not that it has succeeded. The outcome
    // shows up only while both managers are pumped.
    ASSERT_EQ(0, client->ConnectThroughNAT(serverGuid, "sesame"));
    EXPECT_TRUE(client->m_UseNAT);

    // The two sides finish at different moments, so the wait covers both: the client has taken its
    // role and the server has entered the player.
    ASSERT_TRUE(PumpUntil({server, client}, [&] { return client->m_PeerType == kNetworkClient && server->m_Players.size() == 1; }));
    // Comparing with a one-element list also proves that the facilitator was asked exactly once.
    EXPECT_EQ(std::vector<peernet::RakNetGUID>{serverGuid}, facilitator->Requests());
    // The client's final address carries the server's own port, so the connection goes to the
    // server itself and not to the facilitator.
    EXPECT_EQ(server->GetListenPort(), client->m_ServerAddress.port);
    EXPECT_TRUE(ServicesReceived("OnConnectedToServer"));
    EXPECT_TRUE(log.Contains("Doing NAT punch through to " + serverGuid.ToString() + " using " + facilitator->Address().ToString()));
    EXPECT_TRUE(log.Contains("Successfully performed NAT punchthrough to " + server->m_Peer->GetInternalID().ToString()));
    EXPECT_TRUE(log.Contains("Successfully accepted NAT punchthrough connection from 127.0.0.1:" + std::to_string(client->GetListenPort())));
}

TEST(NetworkNAT, TheFacilitatorsFailuresAreLoggedAndReported)
{
    // The initiator bit tells apart the last two rows, which share one answer. With the bit set
    // the failed attempt was this client's own and is reported as OnFailedToConnect 73; with it
    // clear the failure is logged and no message is sent.
    struct Case
    {
        Facilitator::Answer answer;
        bool initiatorBit;
        std::string error;
        std::string failure;  // empty: none
    };
    // No system registers under this GUID. The facilitator's reply is set by AnswerWith, so the
    // target only has to reappear correctly in the log text.
    const uint64_t target = 4242;
    const std::string targetText = peernet::RakNetGUID(target).ToString();
    const Case cases[] = {
        {Facilitator::Answer::TargetNotConnected, true, "NAT target " + targetText + " not connected to NAT facilitator ", "OnFailedToConnect 69"},
        {Facilitator::Answer::ConnectionToTargetLost, true, "Connection to target " + targetText + " lost", "OnFailedToConnect 71"},
        {Facilitator::Answer::PunchthroughFailed, true, "Initiating NAT punchthrough attempt to target " + targetText + " failed", "OnFailedToConnect 73"},
        {Facilitator::Answer::PunchthroughFailed, false, "Receiving NAT punchthrough attempt from target " + targetText + " failed", ""},
    };
    NewRecorderObject("");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        // A new capture for each row keeps the lines of an earlier row from satisfying this one.
        NetworkLogCapture log;
        auto facilitator = StartService<Facilitator>();
        facilitator->AnswerWith(c.answer, c.initiatorBit);
        NetworkManager* client = NewNetworkManager();
        client->m_FacilitatorAddress = facilitator->Address();
        ASSERT_EQ(0, client->ConnectThroughNAT(peernet::RakNetGUID(target), ""));
        ASSERT_TRUE(PumpUntil({client}, [&] { return log.Contains(c.error); }));
        // The condition never holds, so this pumps until the 0.1 limit. It gives a message that
        // follows the log line time to arrive, and lets a second or unwanted one show up before
        // the list is compared.
        PumpUntil({client}, [] { return false; }, 0.1);
        if (c.failure.empty())
            EXPECT_TRUE(ReceivedMessages().empty());
        else
            EXPECT_EQ(std::vector<std::string>{c.failure}, ReceivedMessages());
        // The recorder's list is shared by all rows, and the exact comparison above would fail if
        // the last row's message were still in it.
        ReceivedMessages().clear();
        DeleteNetworkManager(client);
    }
}

TEST(NetworkNAT, APongConnectsOnlyWhileAnInternalConnectIsPending)
{
    NewRecorderObject("");
    NetworkLogCapture log;
    NetworkManager* server = NewNetworkManager();
    ASSERT_TRUE(server->InitializeServer(4, 0));

    // Unasked for: logged, nothing else.
    NetworkManager* idle = NewNetworkManager();
    // DispatchPacket hands the manager a packet as if the given address had sent it. Here that is
    // the id byte followed by eight bytes of payload, the same size as the uint64_t a pong carries
    // in the sender test further down.
    DispatchPacket(*idle, LoopbackAddress(server->GetListenPort()), {peernet::ID_PONG, 0, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_TRUE(log.Contains("Received pong from 127.0.0.1:" + std::to_string(server->GetListenPort())));
    // Neither an address has been stored nor the peer started, so the pong did not set off a
    // connection.
    EXPECT_EQ(peernet::UNASSIGNED_SYSTEM_ADDRESS, idle->m_ServerAddress);
    EXPECT_FALSE(idle->m_Peer->IsActive());

    // Pinged: the answering server is connected to.
    NetworkManager* client = NewNetworkManager();
    // This call pings the listed addresses and returns; the connection follows when one of them
    // answers. Until then m_InternalConnectPending marks that a pong is expected.
    ASSERT_EQ(0, client->ConnectInternally({{core::string("127.0.0.1"), server->GetListenPort()}}, ""));
    EXPECT_TRUE(client->m_InternalConnectPending);
    ASSERT_TRUE(PumpUntil({server, client}, [&] { return client->m_PeerType == kNetworkClient; }));
    // The flag is cleared once a pong has been acted on, so another one arriving later is treated
    // like the unasked-for pong above.
    EXPECT_FALSE(client->m_InternalConnectPending);
    EXPECT_EQ(1u, server->m_Players.size());
}

TEST(NetworkNAT, ChangingTheFacilitatorMovesTheConnection)
{
    NetworkLogCapture log;
    auto first = StartService<Facilitator>();
    auto second = StartService<Facilitator>();
    NetworkManager* server = StartNATServer(*first);
    server->ChangeFacilitator(second->Address());
    // Both address fields are read before any pumping, which shows that ChangeFacilitator sets
    // them within the call. Moving the connection itself takes network traffic and is awaited
    // below.
    EXPECT_EQ(first->Address(), server->m_PreviousFacilitatorAddress);
    EXPECT_EQ(second->Address(), server->m_FacilitatorAddress);
    // The new connection and the end of the old one may come in either order, so the wait asks for
    // both at once.
    ASSERT_TRUE(PumpUntil({server}, [&] { return second->ConnectedCount() == 1 && first->ConnectedCount() == 0; }));
    EXPECT_FALSE(log.Contains("Internal problem connecting to new facilitator address"));
}

TEST(NetworkNAT, AServerReconnectsToTheFacilitatorItLost)
{
    NetworkLogCapture log;
    auto facilitator = StartService<Facilitator>();
    NetworkManager* server = StartNATServer(*facilitator);
    // Told (19) or timed out (20): both are a lost facilitator.
    server->GetPeer()->SetTimeoutTime(500, peernet::UNASSIGNED_SYSTEM_ADDRESS);
    // The time given to Stop leaves room for the closing notice to go out. If it is lost, the
    // shortened timeout above still ends the connection soon.
    facilitator->Stop(200);
    ASSERT_TRUE(PumpUntil({server}, [&] { return log.Contains("Connection lost to NAT facilitator, reconnecting."); })) << log.Text();
    // This looks at the start of the reconnect, not at its outcome. The facilitator has stopped,
    // so no new connection can come about here.
    EXPECT_FALSE(log.Contains("Failed to reconnect to NAT facilitator"));
}

// ---- Relay proxy ----

TEST(NetworkProxy, AServerRegistersForARelayPortOrHearsThatNoneIsFree)
{
    NewRecorderObject("");
    NetworkLogCapture log;
    NetworkManager* logger = NewLoggingManager();
    (void)logger;
    // This proxy has a single relay port to give away, 40100, so the first server uses up the
    // supply.
    auto proxy = StartService<RelayProxy>(1, uint16_t(40100));
    NetworkManager* server = StartProxyServer(*proxy);
    // The number in the message tells the outcome: -2 when the proxy has granted a relay port, -1
    // when it had none left.
    ASSERT_TRUE(PumpUntil({server}, [&] { return ServicesReceived("OnServerInitialized -2"); }));
    EXPECT_EQ(40100, server->m_RelayPort);
    EXPECT_TRUE(log.Contains("Sending init req. to proxy server at " + proxy->Address().ToString()));
    EXPECT_TRUE(log.Contains("Proxy version 2"));
    EXPECT_TRUE(log.Contains("Successfully initialized relay service from proxy server. Using port 40100."));

    // The one port is taken: the next server hears 0 and keeps its port.
    ReceivedMessages().clear();
    // Set up by hand and not through StartProxyServer, because m_RelayPort has to hold its marker
    // value before InitializeServer runs.
    NetworkManager* second = NewNetworkManager();
    second->m_ProxyAddress = proxy->Address();
    second->SetUseProxy(true);
    // 7 is neither the 0 that the proxy sends nor the port 40100. Finding it unchanged afterwards
    // proves that the refusal was not stored as a port.
    second->m_RelayPort = 7;
    ASSERT_TRUE(second->InitializeServer(4, 0));
    ASSERT_TRUE(PumpUntil({second}, [&] { return ServicesReceived("OnServerInitialized -1"); }));
    EXPECT_EQ(7, second->m_RelayPort);
    EXPECT_TRUE(log.Contains("Failed to initialize relay service from proxy server. No available ports reported."));
}

TEST(NetworkProxy, AClientIsRelayedToItsServerAndLeavesThroughTheProxy)
{
    NewRecorderObject("");
    NetworkLogCapture log;
    auto proxy = StartService<RelayProxy>();
    NetworkManager* server = StartProxyServer(*proxy);
    // A relay port other than 0 shows that the registration is complete, so the proxy knows the
    // server before a client asks for it.
    ASSERT_TRUE(PumpUntil({server}, [&] { return server->m_RelayPort != 0; }));

    NetworkManager* client = NewNetworkManager();
    client->m_ProxyAddress = proxy->Address();
    client->SetUseProxy(true);
    // The client names the server's real address. Because proxy mode is on, the request goes to
    // the proxy, which is told the server and the password.
    ASSERT_EQ(0, client->ConnectToServer("127.0.0.1", server->GetListenPort(), "secret"));
    ASSERT_TRUE(PumpUntil({server, client}, [&] { return client->m_PeerType == kNetworkClient && server->m_Players.size() == 1; }));

    const std::vector<RelayProxy::ConnectRequest> requests = proxy->ConnectRequests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(LoopbackAddress(server->GetListenPort()), requests[0].server);
    // The password has a flag of its own, so a request without one can be told from a request with
    // an empty one.
    EXPECT_TRUE(requests[0].hasPassword);
    EXPECT_EQ("secret", requests[0].password);
    EXPECT_FALSE(requests[0].useNAT);
    // The server's player is the client's real address, reached through the proxy.
    EXPECT_TRUE(server->m_Players[0].relayed);
    EXPECT_EQ(LoopbackAddress(client->GetListenPort()), server->m_Players[0].address);
    // For the client the proxy stands in as the server, while the server's player entry above
    // holds the client's own address. The two ends deliberately do not mirror each other.
    EXPECT_EQ(proxy->Address(), client->m_ServerAddress);
    // Joining takes one relayed message each way, the setup request to the server and the setup
    // back to the client. The exact lists would also catch a message relayed twice.
    EXPECT_EQ(std::vector<uint8_t>{ID_CLIENT_SETUP_REQUEST}, proxy->RelayedToServers());
    EXPECT_EQ(std::vector<uint8_t>{ID_CLIENT_SETUP}, proxy->RelayedToClients());
    EXPECT_TRUE(ServicesReceived("OnPlayerConnected 1"));

    // The client's disconnect reaches the server as a relayed 19.
    ReceivedMessages().clear();
    client->Disconnect(200);
    ASSERT_TRUE(PumpUntil({server}, [&] { return server->m_Players.empty(); }));
    EXPECT_TRUE(ServicesReceived("OnPlayerDisconnected 1"));
}

TEST(NetworkProxy, AServerWithoutProxySupportRefusesTheProxy)
{
    NetworkLogCapture log;
    NetworkManager* server = NewNetworkManager();
    // The role is set directly and InitializeServer is not called. The branch under test depends
    // on nothing but the role, the proxy address and the proxy mode, which stays off.
    server->m_PeerType = kNetworkServer;
    server->m_ProxyAddress = LoopbackAddress(10746);
    DispatchPacket(*server, server->m_ProxyAddress, {peernet::ID_CONNECTION_REQUEST_ACCEPTED});
    EXPECT_TRUE(log.Contains("Connected to proxy server but proxy support not enabled."));
}

TEST(NetworkProxy, RelayMessagesAreTakenOnlyByAServerInProxyMode)
{
    NewRecorderObject("");
    NetworkLogCapture log;
    NetworkManager* server = NewNetworkManager();
    ASSERT_TRUE(server->InitializeServer(4, 0));
    // The player is entered by hand, so a relayed disconnect has someone to remove without a real
    // client having to join.
    server->m_Players.push_back(NetworkPlayerEntry{});
    server->m_Players[0].playerID = 1;
    server->m_Players[0].address = LoopbackAddress(3001);
    const peernet::SystemAddress proxy = LoopbackAddress(10746);
    // The address is that of the proxy but proxy mode is still off. The setup message is therefore
    // refused although its sender matches.
    server->m_ProxyAddress = proxy;
    // A relayed disconnect naming player 1, and a relay port, from a system that is no proxy of ours.
    peernet::BitStream gone;
    // A relayed message is laid out as the relay id, the address of the client it came from, and
    // then the client's own message, here a bare disconnect.
    gone.Write(uint8_t(ID_PROXY_RELAYED_FROM_CLIENT));
    gone.Write(LoopbackAddress(3001));
    gone.Write(uint8_t(peernet::ID_DISCONNECTION_NOTIFICATION));
    peernet::BitStream setup;
    // The setup reply holds its id, the proxy's version as a 32-bit number and the granted port as
    // a 16-bit one. The widths have to match what the manager reads.
    setup.Write(uint8_t(ID_PROXY_RELAY_SETUP));
    setup.Write(int32_t(2));
    setup.Write(uint16_t(4000));

    DispatchPacket(*server, LoopbackAddress(3002), gone);
    DispatchPacket(*server, proxy, setup);
    EXPECT_TRUE(log.Contains("Ignored a relayed message from 127.0.0.1:3002: proxy support not enabled."));
    EXPECT_TRUE(log.Contains("Ignored a relay setup from 127.0.0.1:10746: it is not the proxy server of this server."));
    // Had either message been acted on, the player would be gone, the relay port would be 4000 or
    // the recorder would hold a message.
    EXPECT_EQ(1u, server->m_Players.size());
    EXPECT_EQ(0, server->m_RelayPort);
    EXPECT_TRUE(ReceivedMessages().empty());

    // In proxy mode the same messages act.
    server->SetUseProxy(true);
    // The streams are the same as before. For the setup just the mode has changed; the disconnect
    // now also comes from the proxy and no longer from port 3002.
    DispatchPacket(*server, proxy, setup);
    DispatchPacket(*server, proxy, gone);
    EXPECT_EQ(4000, server->m_RelayPort);
    EXPECT_TRUE(server->m_Players.empty());
    // The list follows the order of the two dispatches. The extra parentheses keep the macro from
    // taking the comma inside the braces as the end of an argument.
    EXPECT_EQ((std::vector<std::string>{"OnServerInitialized -2", "OnPlayerDisconnected 1"}), ReceivedMessages());
}

// Each message of the facilitator, the proxy, an internal connect's target and a player, sent by
// a directly connected system that is none of them: logged, and nothing else happens.
TEST(NetworkServices, EachServiceMessageIsTakenOnlyFromItsRightfulSender)
{
    NewRecorderObject("");
    // The three addresses share one host and differ in their port alone. A sender check that
    // compared only the host would let the stranger through and fail this test.
    const peernet::SystemAddress rightful = LoopbackAddress(10746);
    const peernet::SystemAddress stranger = LoopbackAddress(3002);
    const peernet::SystemAddress player = LoopbackAddress(3001);
    const uint64_t target = 4242;
    // The id parameter is a uint8_t, so it is written as one byte even when the caller passes an
    // enumerator of a wider type.
    const auto message = [](uint8_t id, const std::function<void(peernet::BitStream&)>& rest) {
        peernet::BitStream stream;
        stream.Write(id);
        rest(stream);
        return stream;
    };
    // A server in proxy mode with player 1 and one buffered call.
    const auto proxyServer = [&](NetworkManager& manager) {
        // The server starts before the proxy address and mode are set, so it comes up as a plain
        // server and does not depend on a proxy at port 10746, where this test runs none.
        EXPECT_TRUE(manager.InitializeServer(4, 0));
        manager.m_ProxyAddress = rightful;
        manager.SetUseProxy(true);
        manager.m_Players.push_back(NetworkPlayerEntry{});
        manager.m_Players[0].playerID = 1;
        manager.m_Players[0].address = player;
        manager.AddRPCToBuffer("Ping", 1, NetworkViewID(), 0, peernet::BitStream());
    };
    // A client asking the facilitator to reach the target.
    const auto natClient = [&](NetworkManager& manager) {
        // The fields are filled in directly and ConnectThroughNAT is not called, since no
        // facilitator runs here. The client is left as if it had asked for the target.
        manager.m_FacilitatorAddress = rightful;
        manager.m_NATTargetGUID = peernet::RakNetGUID(target);
        manager.SetUseNAT(true);
    };
    // Each part answers one of the server rows: a disconnect would remove the player, a relay
    // setup would change the port from 0 to 4000, and a remove command would empty the call
    // buffer.
    const auto unchangedServer = [&](NetworkManager& manager) {
        return manager.m_Players.size() == 1 && manager.m_ProxyAddress == rightful && manager.m_RelayPort == 0 && manager.m_RPCBuffer.size() == 1;
    };
    // A client that acted on the message would have stored a server address or left the
    // disconnected state.
    const auto unchangedClient = [&](NetworkManager& manager) {
        return manager.m_ServerAddress == peernet::UNASSIGNED_SYSTEM_ADDRESS && manager.m_PeerType == kNetworkDisconnected;
    };
    // Each row pairs a starting state in which the message could matter with the packet, the
    // expected refusal and a check that the state has held.
    struct Case
    {
        const char* what;
        std::function<void(NetworkManager&)> setUp;
        peernet::BitStream packet;
        std::string log;
        std::function<bool(NetworkManager&)> unchanged;
    };
    const Case cases[] = {
        {"135 relayed disconnect", proxyServer, message(ID_PROXY_RELAYED_FROM_CLIENT, [&](peernet::BitStream& s) {
             s.Write(player);
             s.Write(uint8_t(peernet::ID_DISCONNECTION_NOTIFICATION));
         }),
         "Ignored a relayed message from 127.0.0.1:3002: it is not the proxy server of this server.", unchangedServer},
        {"136 relay setup", proxyServer, message(ID_PROXY_RELAY_SETUP, [](peernet::BitStream& s) {
             s.Write(int32_t(2));
             s.Write(uint16_t(4000));
         }),
         "Ignored a relay setup from 127.0.0.1:3002: it is not the proxy server of this server.", unchangedServer},
        {"130 remove buffered calls", proxyServer, message(ID_REMOVE_BUFFERED_RPCS, [](peernet::BitStream& s) {
             s.Write(int32_t(-1));
             WriteCompressedViewID(s, NetworkViewID());
             s.Write(~0u);
         }),
         "Ignored a remove RPCs command from 127.0.0.1:3002: it is not a player of this server", unchangedServer},
        {"69 target not connected", natClient, message(peernet::ID_NAT_TARGET_NOT_CONNECTED, [&](peernet::BitStream& s) { s.Write(target); }),
         "Ignored NAT punch-through message 69 from 127.0.0.1:3002: it is not the NAT facilitator of this system.", unchangedClient},
        {"71 connection to target lost", natClient, message(peernet::ID_NAT_CONNECTION_TO_TARGET_LOST, [&](peernet::BitStream& s) { s.Write(target); }),
         "Ignored NAT punch-through message 71 from 127.0.0.1:3002: it is not the NAT facilitator of this system.", unchangedClient},
        {"73 punch-through failed", natClient, message(peernet::ID_NAT_PUNCHTHROUGH_FAILED, [&](peernet::BitStream& s) {
             s.Write(uint8_t(1));
             s.Write(target);
         }),
         "Ignored NAT punch-through message 73 from 127.0.0.1:3002: it is not the NAT facilitator of this system.", unchangedClient},
        // An introduction to a system that is not the target (the packet's GUID is 7).
        {"74 punch-through succeeded", natClient, message(peernet::ID_NAT_PUNCHTHROUGH_SUCCEEDED, [](peernet::BitStream& s) { s.Write(uint8_t(1)); }),
         "Ignored a NAT punch-through to 127.0.0.1:3002: this system did not ask to reach " + peernet::RakNetGUID(7).ToString() + ".", unchangedClient},
        {"28 pong", [&](NetworkManager& manager) { ASSERT_EQ(0, manager.ConnectInternally({{core::string("127.0.0.1"), 10746}}, "")); },
         message(peernet::ID_PONG, [](peernet::BitStream& s) { s.Write(uint64_t(1)); }),
         "Ignored a pong from 127.0.0.1:3002: it is not one of the systems pinged for an internal connect.",
         [&](NetworkManager& manager) { return manager.m_InternalConnectPending && manager.m_ServerAddress == peernet::UNASSIGNED_SYSTEM_ADDRESS; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NetworkLogCapture log;
        // Clearing comes before setUp, so a message caused by the preparation itself would fail
        // the empty check below too.
        ReceivedMessages().clear();
        NetworkManager* manager = NewNetworkManager();
        // An ASSERT inside a setUp lambda returns from the lambda alone. The row goes on
        // afterwards, with the failure recorded.
        c.setUp(*manager);
        DispatchPacket(*manager, stranger, c.packet);
        EXPECT_TRUE(log.Contains(c.log)) << log.Text();
        EXPECT_TRUE(c.unchanged(*manager));
        EXPECT_TRUE(ReceivedMessages().empty());
        DeleteNetworkManager(manager);
    }
}

TEST(NetworkProxy, ConnectToServerAnswersByWhatFailed)
{
    // The result tells which step could not start: -2 for the connection to the proxy, -3 for a
    // direct one, 0 for neither. Port 0 provokes the failures. In the first row the server's port
    // is a usable 25000, so the -2 comes from the proxy's port.
    struct Case
    {
        bool useProxy;
        uint16_t proxyPort;
        uint16_t serverPort;
        int32_t result;
        std::string log;
    };
    const Case cases[] = {
        {true, 0, 25000, -2, "Failed to connect to proxy server at 127.0.0.1:0"},
        {false, 0, 0, -3, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections."},
        {true, 25001, 25000, 0, "Sent connect request to proxy at 127.0.0.1:25001"},
        {false, 0, 25000, 0, "Running as client. No player ID set yet."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.log);
        NetworkLogCapture log;
        // Here the logging manager is itself the client under test. It is deleted at the end of
        // each row, and the next row installs its own in the slot.
        NetworkManager* logger = NewLoggingManager();
        logger->m_ProxyAddress = LoopbackAddress(c.proxyPort);
        logger->SetUseProxy(c.useProxy);
        // Starting to connect needs no answer from the other end. The rows with usable ports
        // return 0 although this test starts nothing on 25000 or 25001.
        EXPECT_EQ(c.result, logger->ConnectToServer("127.0.0.1", c.serverPort, ""));
        EXPECT_TRUE(log.Contains(c.log)) << log.Text();
        DeleteNetworkManager(logger);
    }
}

// ---- Connection tester ----

TEST(NetworkConnectionTester, TheNATTypeByteGivesTheStatus)
{
    // Each pair is the byte sent by the tester and the resulting status. The statuses do not
    // follow the byte by a fixed offset: 0 gives 2 and 1 gives 7, but 3 gives 5. Byte 5 is no
    // known type and ends in the error status -2.
    const std::pair<uint8_t, int32_t> cases[] = {{0, 2}, {1, 7}, {2, 8}, {3, 5}, {4, 6}, {5, -2}};
    for (const auto& [natType, status] : cases)
    {
        SCOPED_TRACE(int(natType));
        NetworkLogCapture log;
        auto tester = StartService<ConnectionTesterService>();
        // PortBlocked is the same for every row, yet the statuses differ, so in this test the NAT
        // type byte decides and not the reply.
        tester->SetReply(ConnectionTesterService::Reply::PortBlocked, natType);
        NetworkManager* manager = NewNetworkManager();
        manager->m_ConnectionTesterAddress = tester->Address();
        // -1 means that the test is still undetermined, which is why the wait below ends as soon
        // as the status is anything else.
        EXPECT_EQ(-1, manager->TestConnection(true));
        ASSERT_TRUE(PumpUntil({manager}, [&] { return manager->m_ConnectionTesterStatus != -1; }));
        EXPECT_EQ(status, manager->m_ConnectionTesterStatus);
        EXPECT_EQ(kTesterFinished, manager->GetConnectionTester()->GetTestMode());
        EXPECT_EQ(1, tester->NatTypeRequests());
        // Comparing the two truth values checks both directions: the line has to appear for byte 5
        // and must not appear for the others.
        EXPECT_EQ(natType == 5, log.Contains("Connection Tester returned invalid NAT type."));
        DeleteNetworkManager(manager);
    }
}

TEST(NetworkConnectionTester, ThePublicAddressTestEndsByTheTestersAnswerOrItsSilence)
{
    NetworkLogCapture log;
    // Connected back: status 2, from the manager's own dispatch.
    auto tester = StartService<ConnectionTesterService>();
    NetworkManager* server = NewNetworkManager();
    ASSERT_TRUE(server->InitializeServer(4, 0));
    server->m_ConnectionTesterAddress = tester->Address();
    EXPECT_EQ(-1, server->TestConnection(false));
    ASSERT_TRUE(PumpUntil({server}, [&] { return server->m_ConnectionTesterStatus != -1; }));
    EXPECT_EQ(kTesterPublicIPIsConnectable, server->m_ConnectionTesterStatus);
    // The tester was asked once, and for the port the game server listens on, not for the port of
    // the connection tester's own peer.
    EXPECT_EQ(std::vector<uint32_t>{server->GetListenPort()}, tester->PortRequests());
    // The connection tester works through a separate peer, which is shut down once the result is
    // in. The server's own peer is not the one checked here.
    EXPECT_FALSE(server->GetConnectionTester()->GetPeer()->IsActive());

    // Port blocked: status 3.
    tester->SetReply(ConnectionTesterService::Reply::PortBlocked);
    NetworkManager* blocked = NewNetworkManager();
    blocked->m_ConnectionTesterAddress = tester->Address();
    (void)blocked->TestConnection(false);
    ASSERT_TRUE(PumpUntil({blocked}, [&] { return blocked->m_ConnectionTesterStatus != -1; }));
    EXPECT_EQ(kTesterPublicIPPortBlocked, blocked->m_ConnectionTesterStatus);

    // Silence: undetermined until 60 seconds of the tester's clock pass, then -2.
    tester->SetReply(ConnectionTesterService::Reply::Silent);
    // The clock lambda captures this variable by reference, so raising it moves the tester's time
    // forward without a real wait of a minute.
    double now = 1000.0;
    NetworkManager* waiting = NewNetworkManager();
    waiting->m_ConnectionTesterAddress = tester->Address();
    (void)waiting->TestConnection(false, [&] { return now; });
    ASSERT_TRUE(PumpUntil({waiting}, [&] { return tester->PortRequests().size() == 2; }));
    // At exactly 60 seconds, 1060.0 on this clock, the test still counts as running. The limit has
    // to be exceeded, which the step to 1060.5 does.
    now += 60.0;
    PumpUntil({waiting}, [] { return false; }, 0.05);
    EXPECT_EQ(-1, waiting->m_ConnectionTesterStatus);
    now += 0.5;
    // One poll is enough to notice the timeout, as no packet is needed for it.
    waiting->PollNetwork();
    EXPECT_EQ(kTesterError, waiting->m_ConnectionTesterStatus);
    EXPECT_TRUE(log.Contains("Timeout during connection test"));
}

TEST(NetworkConnectionTester, LosingTheTesterEndsTheTestWithAnError)
{
    NetworkLogCapture log;
    NetworkManager* logger = NewLoggingManager();
    (void)logger;
    // 15: nobody at the address; 18: the tester is full; 19: it closes; 20: it goes silent.
    auto closed = StartService<ConnectionTesterService>();
    // Starting a service and destroying it again yields an address at which nobody listens any
    // more, without guessing a free port.
    const peernet::SystemAddress nobody = closed->Address();
    closed.reset();
    // Built without StartService because Start needs an argument here, the limit of one
    // connection.
    auto full = std::make_unique<ConnectionTesterService>();
    ASSERT_TRUE(full->Start(1));
    // The silent reply keeps a test open after it has connected. An answer would finish it with a
    // normal result before the connection could be lost.
    full->SetReply(ConnectionTesterService::Reply::Silent);
    auto closing = StartService<ConnectionTesterService>();
    closing->SetReply(ConnectionTesterService::Reply::Silent);
    auto vanishing = StartService<ConnectionTesterService>();
    vanishing->SetReply(ConnectionTesterService::Reply::Silent);

    struct Case
    {
        peernet::SystemAddress address;
        std::string line;
        NetworkManager* manager = nullptr;
    };
    // The list is not const, because the loop below stores each row's manager in it.
    std::vector<Case> cases = {
        {nobody, "Failed to connect to connection tester at " + nobody.ToString()},
        {full->Address(), "The connection tester is not accepting new connections, test finished."},
        {closing->Address(), "Disconnected from connection tester."},
        {vanishing->Address(), "Lost connection to connection tester."},
    };
    std::vector<NetworkManager*> managers;
    NetworkManager* occupant = nullptr;
    for (Case& c : cases)
    {
        c.manager = NewNetworkManager();
        c.manager->m_ConnectionTesterAddress = c.address;
        managers.push_back(c.manager);
        // The occupant has to be in before this row's manager tries. Its port request having
        // arrived is the proof that it is connected and holds the place.
        if (c.address == full->Address())
        {
            // Another system takes the full tester's one place first.
            occupant = NewNetworkManager();
            occupant->m_ConnectionTesterAddress = c.address;
            (void)occupant->TestConnection(false);
            ASSERT_TRUE(PumpUntil({occupant}, [&] { return full->PortRequests().size() == 1; }));
        }
        (void)c.manager->TestConnection(false);
    }
    // Both testers must have received a request before they are stopped. Stopped earlier, they
    // would cause a failed connection attempt and not the loss of an existing one.
    ASSERT_TRUE(PumpUntil(managers, [&] { return closing->PortRequests().size() == 1 && vanishing->PortRequests().size() == 1; }));
    // Index 3 is the vanishing row, so this line depends on the order of the table. The shorter
    // timeout lets the silence be noticed well within the wait below.
    cases[3].manager->GetConnectionTester()->GetPeer()->SetTimeoutTime(300, peernet::UNASSIGNED_SYSTEM_ADDRESS);
    // With 200 the tester has time to tell its peer that it is closing. With 0 the other one goes
    // without a word, and its peer can find out only by timeout.
    closing->Stop(200);
    vanishing->Stop(0);
    // The occupant is pumped along with the rest but has no row, so its own status is not checked.
    managers.push_back(occupant);
    // The wait has a longer limit than usual because some rows end by running out of time, such as
    // the attempt to reach an address where nobody answers.
    ASSERT_TRUE(PumpUntil(managers, [&] {
        return std::all_of(cases.begin(), cases.end(), [](const Case& c) { return c.manager->m_ConnectionTesterStatus != -1; });
    }, 15.0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // All four losses give the same status, so the log line is what tells a user which of them
        // happened.
        EXPECT_EQ(kTesterError, c.manager->m_ConnectionTesterStatus);
        EXPECT_TRUE(log.Contains(c.line));
        EXPECT_FALSE(c.manager->GetConnectionTester()->GetPeer()->IsActive());
    }
}
