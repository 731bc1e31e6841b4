// The master server interface against the test master server on 127.0.0.1: a running host
// registers its row and keeps it up to date, a client lists the hosts of a game type, the server's
// redirects and notices, the connection events, and the registration's address cell from a
// replaced interface list. The interface's clock is the test's, so the 2-second guard, the update
// rate and the query peer's 20-second shutdown are stepped through without waiting.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "Modules/Networking/MasterServerInterface.h"
#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/Tests/NetworkTestSupport.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Testing/NetworkServices/MasterServer.h"

using namespace networktest;
using netservices::MasterServer;

namespace masterservertests
{
    // Time in seconds, moved forward by the tests alone. SetUp puts it back to 1.0e9, so no test
    // inherits the steps of the one before, and a stored time of 0 lies far more than 2 or 20
    // seconds back.
    double s_MasterNow = 1.0e9;
    double MasterTestClock() { return s_MasterNow; }

    // A replaced interface list: the entries a test names, as the system would give them.
    struct FakeInterface
    {
        // Not copied: SetFakeInterfaces stores this pointer in the system structure, so the string
        // must outlive the list. The tests use literals.
        const char* name;
        const char* address;  // dotted IPv4, or null for an entry without one
        // Becomes IFF_UP, the one flag the fake entries carry. IFF_LOOPBACK is not set even for
        // "lo", so code reading the list can tell loopback by name or address but not by that
        // flag.
        bool up;
        // Chooses how the address text is parsed and which socket address family the entry gets.
        // It is not read when the address is null.
        bool ipv6;
    };
    // Backing storage for a linked ifaddrs list. The entries point into both vectors, so neither
    // may be resized once SetFakeInterfaces has linked them.
    struct FakeInterfaceList
    {
        std::vector<ifaddrs> entries;
        // One slot per entry at the same index. sockaddr_storage is large and aligned enough for
        // either address family, which the casts in SetFakeInterfaces depend on.
        std::vector<sockaddr_storage> addresses;
        // Makes FakeGetInterfaces report failure, whatever the entries hold.
        bool fails = false;
    };
    // Static, so the pointers handed out by FakeGetInterfaces stay valid after SetFakeInterfaces
    // returns, up to its next call.
    FakeInterfaceList s_Interfaces;

    // Builds the list in two stages: both vectors first get their final size, then the links and
    // address pointers are taken. Growing them inside the loop could move the storage and leave
    // earlier links dangling.
    void SetFakeInterfaces(const std::vector<FakeInterface>& list, bool fails = false)
    {
        // Value-initialized entries start with null pointers, so whatever the loop leaves unset
        // reads as absent.
        s_Interfaces.entries.assign(list.size(), ifaddrs{});
        s_Interfaces.addresses.assign(list.size(), sockaddr_storage{});
        s_Interfaces.fails = fails;
        for (size_t i = 0; i < list.size(); ++i)
        {
            ifaddrs& entry = s_Interfaces.entries[i];
            // ifa_name is a plain char* in the system structure, which is the reason for the cast;
            // nothing here writes through it.
            entry.ifa_name = const_cast<char*>(list[i].name);
            entry.ifa_flags = list[i].up ? IFF_UP : 0;
            // Linked before the check for a null address, so an entry without one still leads on
            // to the next. With the four entries of kTwoAddresses, 0 to 2 point to their
            // successors and 3 ends the list with null.
            entry.ifa_next = i + 1 < list.size() ? &s_Interfaces.entries[i + 1] : nullptr;
            // ifa_addr stays null here, as getifaddrs gives it for an interface without an
            // address.
            if (list[i].address == nullptr)
                continue;
            if (list[i].ipv6)
            {
                auto* address = reinterpret_cast<sockaddr_in6*>(&s_Interfaces.addresses[i]);
                address->sin6_family = AF_INET6;
                (void)inet_pton(AF_INET6, list[i].address, &address->sin6_addr);
            }
            else
            {
                auto* address = reinterpret_cast<sockaddr_in*>(&s_Interfaces.addresses[i]);
                address->sin_family = AF_INET;
                (void)inet_pton(AF_INET, list[i].address, &address->sin_addr);
            }
            entry.ifa_addr = reinterpret_cast<sockaddr*>(&s_Interfaces.addresses[i]);
        }
    }
    // Keeps the convention of getifaddrs: 0 for success, -1 for failure. On failure the caller's
    // pointer is left untouched; an empty list succeeds with a null head.
    int FakeGetInterfaces(ifaddrs** list)
    {
        if (s_Interfaces.fails)
            return -1;
        *list = s_Interfaces.entries.empty() ? nullptr : &s_Interfaces.entries[0];
        return 0;
    }
    // Nothing to free: the vectors in s_Interfaces own the entries, and the same list can be
    // handed out again.
    void FakeReleaseInterfaces(ifaddrs*) {}
    // The get and release functions travel as a pair, so a list is released by the counterpart of
    // what produced it. SetUp passes the address of this constant, which lives as long as the
    // program.
    const InterfaceListSource kFakeInterfaceList = {&FakeGetInterfaces, &FakeReleaseInterfaces};

    const std::vector<FakeInterface> kTwoAddresses = {
        {"lo", "127.0.0.1", true, false}, {"eth0", "192.168.1.20", true, false}, {"eth0", "fe80::1", true, true}, {"wlan0", "10.0.0.7", true, false}};

    // Compares the whole string, number included, so "OnMasterServerEvent 3" is not satisfied by
    // another event.
    bool MasterReceived(const std::string& message)
    {
        const std::vector<std::string>& received = ReceivedMessages();
        return std::find(received.begin(), received.end(), message) != received.end();
    }
    int CountReceived(const std::string& message)
    {
        const std::vector<std::string>& received = ReceivedMessages();
        return int(std::count(received.begin(), received.end(), message));
    }

    // The string cell of a text, the numeric of a number, the binary of bytes.
    peernet::DatabaseCell TextCell(const char* text)
    {
        // The argument's type selects the Set overload and with it the kind of cell, so callers
        // pick the helper by the kind the column needs.
        peernet::DatabaseCell cell;
        cell.Set(text);
        return cell;
    }
    peernet::DatabaseCell NumberCell(double value)
    {
        peernet::DatabaseCell cell;
        cell.Set(value);
        return cell;
    }
    peernet::DatabaseCell BytesCell(const std::vector<uint8_t>& bytes)
    {
        peernet::DatabaseCell cell;
        cell.Set(bytes.data(), bytes.size());
        return cell;
    }
    std::vector<uint8_t> AddressSlots(const std::vector<std::string>& addresses)
    {
        // Two addresses make 32 bytes. Zero-filling here supplies both padding and terminators,
        // since the copy below takes the characters without their zero.
        std::vector<uint8_t> bytes(addresses.size() * 16, 0);
        for (size_t i = 0; i < addresses.size(); ++i)
            std::memcpy(bytes.data() + i * 16, addresses[i].c_str(), addresses[i].size());
        return bytes;
    }
    // A host row as the master server keeps it (cells 0 to 3 left empty).
    std::vector<peernet::DatabaseCell> HostRow(const char* name, const std::vector<uint8_t>& addresses, double port, const char* guid)
    {
        // The eight columns a host sends begin at index 4, so column i of an update is cell i + 4
        // of the row: "IP address" is 5 there and 9 here. Cell 12, the GUID, is not among the
        // columns sent.
        std::vector<peernet::DatabaseCell> cells(13);
        cells[4] = NumberCell(1);
        cells[5] = TextCell(name);
        cells[6] = NumberCell(3);
        cells[7] = NumberCell(8);
        cells[8] = NumberCell(1);
        cells[9] = BytesCell(addresses);
        cells[10] = NumberCell(port);
        cells[11] = TextCell("a comment");
        // A null guid leaves cell 12 empty, which is how the query test makes a row that the
        // interface rejects as malformed.
        if (guid != nullptr)
            cells[12] = TextCell(guid);
        return cells;
    }

    class MasterServerInterfaceTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Reset before the interface exists, so it never sees the clock jump backwards.
            s_MasterNow = 1.0e9;
            SetFakeInterfaces(kTwoAddresses);
            SetInterfaceListSource(&kFakeInterfaceList);
            ASSERT_TRUE(m_Master.Start());
            // Kept so that TearDown can put the slot back as it was found.
            m_Previous = GetManagerInSlot(kMasterServerInterfaceSlot);
            m_Interface = CreateObjectOfType<MasterServerInterface>();
            m_Interface->SetClock(&MasterTestClock);
            // Aims the interface at the test server before a query or registration can use the
            // address.
            m_Interface->m_MasterServerAddress = m_Master.Address();
            SetManagerInSlot(kMasterServerInterfaceSlot, m_Interface);
            m_Network = NewNetworkManager();
            // The tests look for informational lines as well as errors, so the log has to run at
            // its fullest level.
            m_Network->m_DebugLevel = kNetworkLogFull;
            InstallInSlot(m_Network);
            NewRecorderObject("");
        }
        void TearDown() override
        {
            // The network manager goes first, while the interface is still in its slot and the
            // master server still runs. The slot then gets its former manager before the interface
            // is deleted, so it never refers to a deleted object.
            DeleteNetworkManager(m_Network);
            SetManagerInSlot(kMasterServerInterfaceSlot, m_Previous);
            DeleteEngineObject(m_Interface);
            m_Master.Stop(0);
            SetInterfaceListSource(nullptr);
        }

        // Polls both managers as the frame does until the condition holds.
        bool Pump(const std::function<bool()>& condition, double seconds = 30.0)
        {
            // The interface is polled before the condition is checked, so the condition sees what
            // that poll brought in. The test clock stands still meanwhile: pumping never carries a
            // test past the 2-second guard or the update rate. False means the time ran out, which
            // some tests expect and give a short limit for.
            return PumpUntil({m_Network}, [&] {
                m_Interface->PollNetwork();
                return condition();
            }, seconds);
        }
        // Four players besides the host. The port is given as 0, so tests read the real one from
        // GetListenPort. A failing ASSERT here leaves this helper but not the test that called it.
        void StartServer() { ASSERT_TRUE(m_Network->InitializeServer(4, 0)); }
        // A running host registered and given its row id.
        void Register()
        {
            // RegisterHost merely starts the registration; it completes while pumping, when the
            // row id changes from -1, the value for no row.
            StartServer();
            m_Interface->RegisterHost("velto-test", "Velto game", "come in");
            ASSERT_TRUE(Pump([&] { return m_Interface->GetRowID() != -1; })) << m_Log.Text();
        }
        // A packet from the master server's address with the bytes, as the managers hand it over.
        void Dispatch(std::vector<uint8_t> bytes)
        {
            // The bytes are taken by value because the packet needs a pointer to writable data.
            // They live until this call returns, and the interface handles the packet within it,
            // so callers can check results without pumping.
            peernet::Packet packet;
            packet.systemAddress = m_Master.Address();
            packet.length = uint32_t(bytes.size());
            // The length is kept in bits as well: 5 bytes are 40 bits.
            packet.bitSize = packet.length * 8;
            packet.data = bytes.data();
            m_Interface->ProcessPacket(packet);
        }

        // Declared first, so it is constructed before the test master server and destroyed after
        // it.
        NetworkLogCapture m_Log;
        MasterServer m_Master;
        MasterServerInterface* m_Interface = nullptr;
        NetworkManager* m_Network = nullptr;
        GameManager* m_Previous = nullptr;
    };
}

using namespace masterservertests;

TEST_F(MasterServerInterfaceTest, RegistrationSendsTheEightColumnsAndTheRowIdCompletesIt)
{
    StartServer();
    // Filled inside the message callback. Reading the id after the wait could not tell whether it
    // was already set when scripts heard the event.
    int32_t rowAtEvent = -1;
    OnMessage() = [&](const std::string& message) {
        if (message == "OnMasterServerEvent 3")
            rowAtEvent = m_Interface->GetRowID();
    };
    m_Interface->RegisterHost("velto-test", "Velto game", "come in");
    EXPECT_TRUE(m_Interface->m_PendingRegistration);  // waits for the connection
    EXPECT_TRUE(m_Log.Contains("Attempting to connect to master server at 127.0.0.1:" + std::to_string(m_Master.Port())));
    ASSERT_TRUE(Pump([&] { return MasterReceived("OnMasterServerEvent 3"); })) << m_Log.Text();
    EXPECT_FALSE(m_Interface->m_PendingRegistration);
    EXPECT_TRUE(m_Interface->m_Registered);

    const std::vector<netservices::MasterServerRequest> requests = m_Master.Requests();
    ASSERT_EQ(1u, requests.size());
    const peernet::DatabaseRequest& update = requests[0].request;
    EXPECT_EQ(peernet::ID_DATABASE_UPDATE_ROW, update.messageId);
    EXPECT_EQ("velto-test", update.tableName);
    EXPECT_EQ("", update.password);
    EXPECT_EQ(peernet::DATABASE_UPDATE_OR_ADD_ROW, update.updateMode);
    // A first registration has no row id to send, so the server adds a row and replies with its
    // id. Later updates carry that id.
    EXPECT_FALSE(update.hasRowId);
    EXPECT_EQ(2, update.protocolVersion[0]);
    ASSERT_EQ(8u, update.cells.size());
    const char* names[] = {"NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(names[i], update.cells[i].columnName) << i;
    EXPECT_EQ(0.0, update.cells[0].cell.numeric);
    EXPECT_EQ("Velto game", update.cells[1].cell.text);
    EXPECT_EQ(1.0, update.cells[2].cell.numeric);  // the host itself
    EXPECT_EQ(5.0, update.cells[3].cell.numeric);  // four players and the host
    EXPECT_EQ(0.0, update.cells[4].cell.numeric);
    // 32 bytes: two slots in list order, without the loopback and IPv6 entries.
    EXPECT_EQ(AddressSlots({"192.168.1.20", "10.0.0.7"}), update.cells[5].cell.bytes);
    EXPECT_EQ(double(m_Network->GetListenPort()), update.cells[6].cell.numeric);
    EXPECT_EQ("come in", update.cells[7].cell.text);

    const peernet::DatabaseTable table = m_Master.Table("velto-test");
    ASSERT_EQ(1u, table.rows.size());
    EXPECT_EQ(int32_t(table.rows[0].rowId), m_Interface->GetRowID());
    EXPECT_EQ(m_Interface->GetRowID(), rowAtEvent);  // scripts hearing event 3 see the row id
    // The host sent eight columns and no GUID, so cell 12 was filled on the server's side from the
    // sender.
    EXPECT_EQ(m_Network->GetPeer()->GetMyGUID().ToString(), table.rows[0].cells[12].text);
    EXPECT_TRUE(m_Log.Contains("Received identifier " + std::to_string(m_Interface->GetRowID()) + " from master server"));
    EXPECT_TRUE(m_Log.Contains("Sent host registration to master server, registering a non-NAT assisted game as\n \"Velto game\", 1, 5, "
                               "not password protected, \"come in\""));

    // A dedicated server does not count itself.
    m_Interface->SetDedicatedServer(true);
    // 11 seconds is past the default update rate of 10. The dedicated flag changes the counts, and
    // that alone is enough for an update to go out.
    s_MasterNow += 11;
    ASSERT_TRUE(Pump([&] { return m_Master.CountRequests(peernet::ID_DATABASE_UPDATE_ROW) == 2; })) << m_Log.Text();
    // With no players joined the numbers fall from 1 of 5 to 0 of 4, as the host drops out of both
    // the count and the limit.
    EXPECT_EQ(0.0, m_Master.Requests()[1].request.cells[2].cell.numeric);
    EXPECT_EQ(4.0, m_Master.Requests()[1].request.cells[3].cell.numeric);
}

TEST_F(MasterServerInterfaceTest, UpdatesGoOutOnlyWhenSomethingChangedAndTheRateAllows)
{
    Register();
    // A second registration within 2 seconds does nothing.
    s_MasterNow += 1.5;
    m_Interface->RegisterHost("velto-test", "Another name", "");
    // The refused call must leave the stored fields alone too, or the next update would carry the
    // new name.
    EXPECT_EQ("Velto game", std::string(m_Interface->m_GameName.c_str()));

    // A player joins: the update waits for the rate, then carries the row id.
    NetworkPlayerEntry player;
    player.playerID = 1;
    // Put straight into the player list; the count in the update comes from there, so no real
    // client has to connect.
    m_Network->m_Players.push_back(player);
    s_MasterNow += 5;
    // 6.5 seconds after the registration (1.5 + 5), still inside the rate of 10. The wait is
    // expected to run out after 0.3 seconds.
    ASSERT_FALSE(Pump([&] { return m_Master.CountRequests(peernet::ID_DATABASE_UPDATE_ROW) > 1; }, 0.3));
    // Now 11.5 seconds since the registration, so the change held back until here goes out.
    s_MasterNow += 5;
    ASSERT_TRUE(Pump([&] { return m_Master.CountRequests(peernet::ID_DATABASE_UPDATE_ROW) == 2; })) << m_Log.Text();
    const peernet::DatabaseRequest update = m_Master.Requests()[1].request;
    EXPECT_TRUE(update.hasRowId);
    EXPECT_EQ(uint32_t(m_Interface->GetRowID()), update.rowId);
    // The host and the one player added above.
    EXPECT_EQ(2.0, update.cells[2].cell.numeric);
    EXPECT_TRUE(m_Log.Contains("Sent host update to master server with identifier " + std::to_string(m_Interface->GetRowID())));
    EXPECT_EQ(1u, m_Master.Table("velto-test").rows.size());  // the same row, updated

    // Past the update rate again with nothing changed: nothing is sent.
    s_MasterNow += 11;
    EXPECT_FALSE(Pump([&] { return m_Master.CountRequests(peernet::ID_DATABASE_UPDATE_ROW) > 2; }, 0.5));

    // An update rate of 0 switches updates off.
    m_Interface->SetUpdateRate(0);
    // The same entry a second time is enough to change the count, which makes this a change that
    // would be sent if updates were on.
    m_Network->m_Players.push_back(player);
    s_MasterNow += 60;
    EXPECT_FALSE(Pump([&] { return m_Master.CountRequests(peernet::ID_DATABASE_UPDATE_ROW) > 2; }, 0.3));
    m_Interface->SetUpdateRate(10);
    // No further clock step is needed: the 60 seconds above already exceed the rate, and the
    // change made while updates were off has not been forgotten.
    EXPECT_TRUE(Pump([&] { return m_Master.CountRequests(peernet::ID_DATABASE_UPDATE_ROW) == 3; }));
}

TEST_F(MasterServerInterfaceTest, RegistrationRefusesWhatCannotBeRegistered)
{
    // One refused registration: the inputs, whether a server runs, and the single event and error
    // it must give.
    struct Case
    {
        const char* gameType;
        const char* gameName;
        bool running;
        const char* event;
        const char* error;
    };
    // The case without a running server comes last, because it disconnects the server the first
    // two share.
    const Case cases[] = {
        {"", "name", true, "OnMasterServerEvent 0", "Empty game type given during host registration, aborting"},
        {"type", "", true, "OnMasterServerEvent 1", "Empty game name given during host registration, aborting"},
        {"type", "name", false, "OnMasterServerEvent 2", "It's not possible to register a host until it is running."},
    };
    for (const Case& c : cases)
    {
        // A listen port of 0 stands for no running server, so the first case starts one and the
        // second reuses it.
        if (c.running && m_Network->GetListenPort() == 0)
            StartServer();
        if (!c.running)
            m_Network->Disconnect(0);
        // Cleared after starting or disconnecting, so what is compared below comes from
        // RegisterHost alone. The comparison takes the whole list: one event and nothing else. It
        // needs no pumping, as the refusal happens within the call.
        ReceivedMessages().clear();
        m_Log.Clear();
        m_Interface->RegisterHost(c.gameType, c.gameName, "");
        EXPECT_EQ(std::vector<std::string>{c.event}, ReceivedMessages()) << c.error;
        EXPECT_TRUE(m_Log.Contains(c.error)) << m_Log.Text();
        EXPECT_FALSE(m_Interface->m_PendingRegistration);
        EXPECT_FALSE(m_Interface->m_Registered);
    }
    EXPECT_EQ(0, m_Master.CountRequests(peernet::ID_DATABASE_UPDATE_ROW));
}

TEST_F(MasterServerInterfaceTest, TheAddressCellTakesTheUpIPv4InterfacesButLoopbackAndAtMostTen)
{
    struct Case
    {
        const char* what;
        std::vector<FakeInterface> interfaces;
        std::vector<std::string> expected;
    };
    std::vector<FakeInterface> eleven;
    std::vector<std::string> firstTen;
    // Static strings because FakeInterface keeps bare pointers; text built in the loop would be
    // gone by the time it is read.
    static const char* const kElevenAddresses[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6",
                                                   "10.0.0.7", "10.0.0.8", "10.0.0.9", "10.0.0.10", "10.0.0.11"};
    for (int i = 0; i < 11; ++i)
    {
        // Repeating "eth0" is deliberate input: entries are taken one by one and not merged by
        // interface name.
        eleven.push_back({"eth0", kElevenAddresses[i], true, false});
        if (i < 10)
            firstTen.push_back(kElevenAddresses[i]);
    }
    const Case cases[] = {
        {"none", {}, {}},
        {"loopback only", {{"lo", "127.0.0.1", true, false}}, {}},
        {"two addresses", kTwoAddresses, {"192.168.1.20", "10.0.0.7"}},
        {"down and address-less ones skipped", {{"eth1", "172.16.0.1", false, false}, {"tun0", nullptr, true, false}, {"eth0", "172.16.0.2", true, false}}, {"172.16.0.2"}},
        {"eleven addresses", eleven, firstTen},
    };
    StartServer();
    for (const Case& c : cases)
    {
        // The list is read afresh at each call, so replacing it between cases takes effect at
        // once.
        SetFakeInterfaces(c.interfaces);
        EXPECT_EQ(c.expected, GetInternalIPv4Addresses()) << c.what;
    }

    // A host with loopback only registers with the error and an empty address cell.
    SetFakeInterfaces({{"lo", "127.0.0.1", true, false}});
    m_Interface->RegisterHost("velto-test", "Velto game", "");
    // Despite the wording of the error checked next, the registration goes on and receives a row
    // id.
    ASSERT_TRUE(Pump([&] { return m_Interface->GetRowID() != -1; })) << m_Log.Text();
    EXPECT_TRUE(m_Log.Contains("Could not retrieve internal IP address. Host registration failed."));
    const peernet::DatabaseRequest update = m_Master.Requests()[0].request;
    // The column is sent with zero bytes and not left out, so the columns after it keep their
    // positions.
    EXPECT_FALSE(update.cells[5].cell.isEmpty);
    EXPECT_TRUE(update.cells[5].cell.bytes.empty());

    // A failing list is an error and no addresses.
    SetFakeInterfaces(kTwoAddresses, true);
    // The list itself holds two usable addresses here, so an empty result can come from nothing
    // but the failure.
    m_Log.Clear();
    EXPECT_TRUE(GetInternalIPv4Addresses().empty());
    EXPECT_TRUE(m_Log.Contains("Error getting interface addresses"));
}

TEST_F(MasterServerInterfaceTest, AQueryListsTheWellFormedRowsAndAlwaysEndsWithEvent4)
{
    const std::vector<uint8_t> two = AddressSlots({"192.168.1.20", "10.0.0.7"});
    m_Master.AddRow("velto-test", HostRow("First", two, 25000, "1234"));
    m_Master.AddRow("velto-test", HostRow("No GUID", two, 25001, nullptr));
    // 20 bytes is not a multiple of the 16-byte slot, so no address can be taken from the cell.
    std::vector<uint8_t> odd(20, '1');
    m_Master.AddRow("velto-test", HostRow("Odd addresses", odd, 25002, "5678"));
    m_Master.AddRow("other-game", HostRow("Elsewhere", two, 25003, "9"));

    // With no connection yet the query is kept as pending and sent once the query peer has
    // connected.
    m_Interface->QueryHostList("velto-test");
    EXPECT_TRUE(m_Interface->m_PendingQuery);
    ASSERT_TRUE(Pump([&] { return MasterReceived("OnMasterServerEvent 4"); })) << m_Log.Text();
    EXPECT_FALSE(m_Interface->m_PendingQuery);
    const std::vector<HostData>& hosts = m_Interface->GetHostList();
    // Three rows of this game type exist. The one without a GUID is dropped as malformed; the one
    // with the odd address cell stays, with an empty address list. The row of the other game type
    // does not appear.
    ASSERT_EQ(2u, hosts.size());
    EXPECT_EQ("First", std::string(hosts[0].gameName.c_str()));
    EXPECT_EQ("velto-test", std::string(hosts[0].gameType.c_str()));
    EXPECT_EQ(1, hosts[0].useNat);
    EXPECT_EQ(3, hosts[0].connectedPlayers);
    EXPECT_EQ(8, hosts[0].playerLimit);
    ASSERT_EQ(2u, hosts[0].ip.size());
    EXPECT_EQ("192.168.1.20", std::string(hosts[0].ip[0].c_str()));
    EXPECT_EQ("10.0.0.7", std::string(hosts[0].ip[1].c_str()));
    EXPECT_EQ(25000, hosts[0].port);
    EXPECT_TRUE(hosts[0].passwordProtected);
    EXPECT_EQ("a comment", std::string(hosts[0].comment.c_str()));
    EXPECT_EQ("1234", std::string(hosts[0].guid.c_str()));
    EXPECT_EQ(1, m_Log.Count("Received malformed data in the host list from the master server\n"));
    EXPECT_TRUE(m_Log.Contains("Malformed data inside IP information packet. Size was 20.000000"));
    EXPECT_EQ("Odd addresses", std::string(hosts[1].gameName.c_str()));
    EXPECT_TRUE(hosts[1].ip.empty());
    const std::vector<netservices::MasterServerRequest> requests = m_Master.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(peernet::ID_DATABASE_QUERY_REQUEST, requests[0].request.messageId);
    EXPECT_EQ(2, requests[0].request.protocolVersion[0]);

    // The next query goes over the connected peer at once.
    ReceivedMessages().clear();
    // The new reply replaces the list and is not added to it, hence the single host expected
    // below.
    m_Interface->QueryHostList("other-game");
    EXPECT_FALSE(m_Interface->m_PendingQuery);
    ASSERT_TRUE(Pump([&] { return MasterReceived("OnMasterServerEvent 4"); })) << m_Log.Text();
    ASSERT_EQ(1u, m_Interface->GetHostList().size());
    EXPECT_EQ("Elsewhere", std::string(m_Interface->GetHostList()[0].gameName.c_str()));

    // An unreadable table still ends with event 4.
    ReceivedMessages().clear();
    m_Log.Clear();
    // The packet breaks off after three bytes behind its id, far too short for a table. Event 4 is
    // still sent, so a script waiting for the end of the list is not left hanging.
    Dispatch({peernet::ID_DATABASE_QUERY_REPLY, 0, 5, 'v'});
    EXPECT_EQ(std::vector<std::string>{"OnMasterServerEvent 4"}, ReceivedMessages());
    EXPECT_TRUE(m_Log.Contains("Received malformed data in the host list from the master server: ")) << m_Log.Text();

    // Unknown game types and wrong passwords only log.
    ReceivedMessages().clear();
    // No event 4 follows this reply or the password error, so scripts that wait for that event
    // hear nothing in these two cases.
    m_Interface->QueryHostList("nobody-plays-this");
    ASSERT_TRUE(Pump([&] { return m_Log.Contains("Unkown game type"); })) << m_Log.Text();
    m_Master.SetPassword("secret");
    m_Interface->QueryHostList("velto-test");
    ASSERT_TRUE(Pump([&] { return m_Log.Contains("Incorrect master server password"); })) << m_Log.Text();
    EXPECT_TRUE(ReceivedMessages().empty());

    m_Log.Clear();
    // Refused within the call, before anything is sent, so the log can be checked without pumping.
    m_Interface->QueryHostList("");
    EXPECT_TRUE(m_Log.Contains("Empty game type given in QueryHostList(), aborting query."));
}

TEST_F(MasterServerInterfaceTest, TheQueryPeerShutsDown20SecondsAfterTheLastQuery)
{
    m_Interface->QueryHostList("velto-test");
    // Waits for the reply, so the first query is finished and its peer connected before the clock
    // is stepped.
    ASSERT_TRUE(Pump([&] { return m_Log.Contains("Unkown game type"); })) << m_Log.Text();
    s_MasterNow += 19;
    m_Interface->PollNetwork();
    EXPECT_TRUE(m_Interface->GetQueryPeer()->IsActive());
    m_Interface->QueryHostList("velto-test");  // a new query: 20 more seconds
    // 38 seconds after the first query but 19 after the second. The peer is still active, which
    // shows that the time runs from the latest query.
    s_MasterNow += 19;
    m_Interface->PollNetwork();
    EXPECT_TRUE(m_Interface->GetQueryPeer()->IsActive());
    // 21 seconds after the second query, past the limit of 20; a single poll then shuts the peer
    // down.
    s_MasterNow += 2;
    m_Interface->PollNetwork();
    EXPECT_FALSE(m_Interface->GetQueryPeer()->IsActive());
}

TEST_F(MasterServerInterfaceTest, NoticesAreLoggedAndALengthPastTheEndIsRefused)
{
    Register();
    // The master server addresses its notices by the GUID of the host's own peer, not of the query
    // peer.
    const peernet::RakNetGUID host = m_Network->GetPeer()->GetMyGUID();
    ASSERT_TRUE(m_Master.SendNotice(host, "maintenance at noon"));
    ASSERT_TRUE(Pump([&] { return m_Log.Contains("Message from master server: maintenance at noon"); })) << m_Log.Text();

    // The length is read from the wire: one past the end reads nothing and is refused.
    m_Log.Clear();
    // The four bytes after the id are the length, highest byte first: 2147483647, with three bytes
    // of text behind it. A length this large must be compared with what is left before anything is
    // read or allocated.
    ASSERT_TRUE(m_Master.SendRaw(host, {202, 0x7F, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'}));
    ASSERT_TRUE(Pump([&] { return m_Log.Contains("Malformed notice from master server"); })) << m_Log.Text();
    EXPECT_TRUE(m_Log.Contains("its length 2147483647 runs past the message's end (3 bytes left)")) << m_Log.Text();
    EXPECT_FALSE(m_Log.Contains("Message from master server:"));
    // An empty notice is nothing to show; a cut length is refused too.
    m_Log.Clear();
    Dispatch({202, 0, 0, 0, 0});
    // Two bytes where the length needs four. The count of 1 below belongs to this packet: the
    // empty notice before it logs nothing at all.
    Dispatch({202, 0, 0});
    EXPECT_FALSE(m_Log.Contains("Message from master server:"));
    EXPECT_EQ(1, m_Log.Count("Malformed notice from master server"));
    // Other ids are unknown messages.
    Dispatch({203});
    EXPECT_TRUE(m_Log.Contains("Unknown message from master server (" + m_Master.Address().ToString() + ") 203"));
}

TEST_F(MasterServerInterfaceTest, ARedirectMovesAServersUpdatesAndItsFacilitator)
{
    Register();
    MasterServer second;
    ASSERT_TRUE(second.Start());
    // Copied now, because the redirect overwrites the interface's address and the old one is
    // needed for the checks below.
    const peernet::SystemAddress first = m_Master.Address();
    const peernet::SystemAddress facilitator = LoopbackAddress(50123);
    s_MasterNow += 3;  // past the registration guard: the new master server gets a registration
    // Sent to the network manager's peer, which makes it a redirect of host updates. The client
    // test sends the same message to the query peer and gets the queries moved instead.
    ASSERT_TRUE(m_Master.SendRedirect(m_Network->GetPeer()->GetMyGUID(), second.Address(), facilitator));
    ASSERT_TRUE(Pump([&] { return second.CountRequests(peernet::ID_DATABASE_UPDATE_ROW) == 1; })) << m_Log.Text();
    EXPECT_EQ(second.Address(), m_Interface->m_MasterServerAddress);
    EXPECT_EQ(first, m_Network->m_PreviousMasterServerAddress);
    EXPECT_EQ(facilitator, m_Network->m_FacilitatorAddress);
    EXPECT_TRUE(m_Log.Contains("Redirecting master server host updates to " + second.Address().ToString()));
    EXPECT_TRUE(m_Log.Contains("Changing facilitator location to " + facilitator.ToString()));
    // The link to the old server is dropped during later polls, not at the moment of the redirect,
    // so this has to be waited for.
    ASSERT_TRUE(Pump([&] { return !m_Network->GetPeer()->IsConnected(first, true, true); })) << "the old master server stays connected";
    second.Stop(0);
}

TEST_F(MasterServerInterfaceTest, ARedirectMovesAClientsQueryAndAsksAgain)
{
    MasterServer second;
    ASSERT_TRUE(second.Start());
    // The row exists on the second server alone, so finding "Moved" in the list proves that the
    // answer came from there.
    second.AddRow("velto-test", HostRow("Moved", AddressSlots({"10.1.1.1"}), 25000, "42"));
    m_Interface->QueryHostList("velto-test");
    // The first server has no such game type. Its reply shows that the query peer is connected,
    // which the redirect needs in order to arrive.
    ASSERT_TRUE(Pump([&] { return m_Log.Contains("Unkown game type"); })) << m_Log.Text();
    const peernet::SystemAddress facilitator = LoopbackAddress(50124);
    ASSERT_TRUE(m_Master.SendRedirect(m_Interface->GetQueryPeer()->GetMyGUID(), second.Address(), facilitator));
    // The test makes no second query: the interface repeats the stored one at the new address, and
    // event 4 comes from that reply.
    ASSERT_TRUE(Pump([&] { return MasterReceived("OnMasterServerEvent 4"); })) << m_Log.Text();
    EXPECT_TRUE(m_Log.Contains("Redirecting master server host list queries to " + second.Address().ToString()));
    EXPECT_TRUE(m_Log.Contains("Changing facilitator location to " + facilitator.ToString()));
    ASSERT_EQ(1u, m_Interface->GetHostList().size());
    EXPECT_EQ("Moved", std::string(m_Interface->GetHostList()[0].gameName.c_str()));
    EXPECT_EQ(1, second.CountRequests(peernet::ID_DATABASE_QUERY_REQUEST));
    // The facilitator belongs to the network manager and changes there even though the redirect
    // came in through the query peer.
    EXPECT_EQ(facilitator, m_Network->m_FacilitatorAddress);
    second.Stop(0);
}

TEST_F(MasterServerInterfaceTest, ConnectionEventsReportAndClearTheWaits)
{
    struct Case
    {
        // The packet id, which reappears as the number at the end of the script message.
        uint8_t id;
        bool server;
        const char* message;
        const char* line;
        bool pendingRegistrationAfter;
        bool registeredAfter;
        bool pendingQueryAfter;
    };
    // Three outcomes: 15 clears the registration flags and the query, 16, 19 and 20 clear the
    // pending query alone, and 22 clears nothing. No server runs in this test; a running host
    // treats a lost connection differently, by registering again.
    const Case cases[] = {
        {15, false, "OnFailedToConnectToMasterServer 15", "Failed to connect to master server at ", false, false, false},
        {16, false, "OnFailedToConnectToMasterServer 16", "Already connected to the master server, the server probably hasn't cleaned up", true, true, false},
        {19, false, "OnDisconnectedFromMasterServer 19", "Disconnected from master server", true, true, false},
        {20, false, "OnDisconnectedFromMasterServer 20", "Connection with master server lost", true, true, false},
        {22, false, "OnFailedToConnectToMasterServer 22", "Temporarily banned from the master server", true, true, true},
    };
    for (const Case& c : cases)
    {
        // All three flags are raised before each packet, so a flag found false afterwards was
        // cleared by that packet.
        m_Interface->m_PendingRegistration = true;
        m_Interface->m_Registered = true;
        m_Interface->m_PendingQuery = true;
        ReceivedMessages().clear();
        m_Log.Clear();
        Dispatch({c.id});
        EXPECT_EQ(std::vector<std::string>{c.message}, ReceivedMessages()) << int(c.id);
        EXPECT_TRUE(m_Log.Contains(c.line)) << int(c.id) << ": " << m_Log.Text();
        EXPECT_EQ(c.pendingRegistrationAfter, m_Interface->m_PendingRegistration) << int(c.id);
        EXPECT_EQ(c.registeredAfter, m_Interface->m_Registered) << int(c.id);
        EXPECT_EQ(c.pendingQueryAfter, m_Interface->m_PendingQuery) << int(c.id);
    }
}

TEST_F(MasterServerInterfaceTest, AServerThatLosesTheMasterServerRegistersAgain)
{
    Register();
    m_Network->GetPeer()->CloseConnection(m_Master.Address(), true);
    // The old connection must be gone first, so that registering again has to connect anew and not
    // reuse it.
    ASSERT_TRUE(Pump([&] { return !m_Network->GetPeer()->IsConnected(m_Master.Address(), true, true); }));
    // Drops the event 3 left by Register; otherwise the last wait of this test would succeed at
    // once.
    ReceivedMessages().clear();
    // Past the 2-second guard, which would otherwise swallow the new registration.
    s_MasterNow += 3;
    Dispatch({peernet::ID_CONNECTION_LOST});
    EXPECT_TRUE(m_Log.Contains("Lost connection to master server, reconnecting and resending host info"));
    // Scripts get no disconnect message, because the host recovers by itself; the log is the one
    // trace of the loss.
    EXPECT_TRUE(ReceivedMessages().empty());
    EXPECT_TRUE(m_Interface->m_PendingRegistration);
    // The first of the two requests is the one from Register.
    ASSERT_TRUE(Pump([&] { return m_Master.CountRequests(peernet::ID_DATABASE_UPDATE_ROW) == 2; })) << m_Log.Text();
    ASSERT_TRUE(Pump([&] { return MasterReceived("OnMasterServerEvent 3"); })) << m_Log.Text();
}

TEST_F(MasterServerInterfaceTest, DisconnectRemovesTheRowAndQuitResetsEveryField)
{
    Register();
    // Saved beforehand, since Disconnect sets the interface's id back to -1 at once, while the
    // removal request that carries it reaches the server later.
    const int32_t row = m_Interface->GetRowID();
    m_Network->Disconnect(200);
    EXPECT_EQ(-1, m_Interface->GetRowID());
    EXPECT_FALSE(m_Interface->m_Registered);
    EXPECT_TRUE(m_Interface->m_GameName.empty());
    ASSERT_TRUE(Pump([&] { return m_Master.CountRequests(peernet::ID_DATABASE_REMOVE_ROW) == 1; })) << m_Log.Text();
    const std::vector<netservices::MasterServerRequest> requests = m_Master.Requests();
    EXPECT_EQ(uint32_t(row), requests.back().request.rowId);
    EXPECT_EQ("velto-test", requests.back().request.tableName);
    ASSERT_TRUE(Pump([&] { return m_Master.Table("velto-test").rows.empty(); }));

    // Quit: every field back to its construction value.
    m_Interface->QueryHostList("velto-test");
    m_Interface->SetDedicatedServer(true);
    m_Interface->SetUpdateRate(3);
    // Set by hand to values other than the defaults, so that a field the reset misses shows up in
    // the checks.
    m_Interface->m_RowID = 5;
    m_Interface->m_Registered = true;
    m_Interface->m_PendingRegistration = true;
    m_Interface->m_HostList.push_back(HostData());
    m_Interface->ShutdownForQuit();
    EXPECT_FALSE(m_Interface->GetQueryPeer()->IsActive());
    EXPECT_TRUE(m_Interface->GetHostList().empty());
    // The test server's address is gone as well: what remains is address 0 with the default port.
    EXPECT_EQ(peernet::SystemAddress(0, kDefaultMasterServerPort), m_Interface->m_MasterServerAddress);
    EXPECT_TRUE(m_Interface->m_GameType.empty());
    EXPECT_TRUE(m_Interface->m_GameName.empty());
    EXPECT_TRUE(m_Interface->m_Comment.empty());
    EXPECT_FALSE(m_Interface->m_PendingRegistration);
    EXPECT_FALSE(m_Interface->m_PendingQuery);
    EXPECT_FALSE(m_Interface->m_Registered);
    EXPECT_EQ(-1, m_Interface->GetRowID());
    EXPECT_EQ(10, m_Interface->GetUpdateRate());
    EXPECT_FALSE(m_Interface->GetDedicatedServer());
}
