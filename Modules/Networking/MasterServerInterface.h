#pragma once
// The project-wide manager that talks to a master server (class 155, manager slot 14): a host
// registers its game as a row of the table named by its game type and keeps the row up to date, and
// clients ask for that table to list the hosts. Registration and updates go over the network
// manager's peer (so the master server sees the game's port); queries over a peer of this manager's
// own, started on the first query and shut down 20 seconds after the last one when nothing is
// registered. The network manager hands the packets from the master server's address to
// ProcessPacket, and its Disconnect unregisters the host.
//
// Main thread only. The per-frame update is the player-loop step
// "PreLateUpdate/UpdateMasterServerInterface", the quit hook the player's quit routine.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/PeerTransport/LightweightDatabaseClient.h"
#include "Platform/PeerTransport/RakPeerInterface.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Utilities/CoreString.h"

struct ifaddrs;
class NetworkManager;

// The master server's host when its address is left at 0, and its port.
inline constexpr const char* kDefaultMasterServerHost = "127.0.0.1";
inline constexpr uint16_t kDefaultMasterServerPort = 23466;

// The master server's own messages.
enum MasterServerEvent : int32_t
{
    kRegistrationFailedGameType = 0,
    kRegistrationFailedGameName = 1,
    kRegistrationFailedNoServer = 2,
    kRegistrationSucceeded = 3,
    kHostListReceived = 4,
};

// The failures "OnFailedToConnectToMasterServer" reports besides the transport's ids 15, 16 and 22.
inline constexpr int32_t kMasterQueryPeerStartFailed = -2;
inline constexpr int32_t kMasterQueryConnectFailed = -3;
inline constexpr int32_t kMasterRegistrationConnectFailed = -5;

// One host of a query's answer.
struct HostData
{
    int32_t useNat = 0;
    core::string gameType;
    core::string gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    std::vector<core::string> ip;
    int32_t port = 0;
    bool passwordProtected = false;
    core::string comment;
    core::string guid;
};

// The columns of a host's registration row, in order.
enum MasterHostCell
{
    kHostCellNAT = 0,
    kHostCellGameName,
    kHostCellConnectedPlayers,
    kHostCellPlayerLimit,
    kHostCellPasswordProtected,
    kHostCellIPAddress,
    kHostCellPort,
    kHostCellComment,
    kHostCellCount,
};

// Where the internal addresses come from: the system's interface list, or a test's.
struct InterfaceListSource
{
    int (*get)(ifaddrs** list);
    void (*release)(ifaddrs* list);
};
// Null puts the system's list back.
void SetInterfaceListSource(const InterfaceListSource* source);

// The dotted texts of the up interfaces' IPv4 addresses, without "127.0.0.1", at most 10.
std::vector<std::string> GetInternalIPv4Addresses();

class MasterServerInterface : public GlobalGameManager
{
public:
    MasterServerInterface(MemLabelId label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    const TypeRecord* GetType() const override { return TYPEOF(MasterServerInterface); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MasterServerInterface); }

    // Destroys the query peer, then the game manager's clean-up.
    void CleanupBeforeDelete() override;

    void NetworkUpdate() override { PollNetwork(); }
    void NetworkOnApplicationQuit() override { ShutdownForQuit(); }

    // The frame's work: a due host update, the query peer's idle shutdown, its packets.
    void PollNetwork();
    // Shuts the query peer down and puts every field back to its construction value.
    void ShutdownForQuit();

    // Registers the running host (the network manager's peer) under the game type; the connection to
    // the master server is made first when needed, and the registration follows it.
    void RegisterHost(const core::string& gameType, const core::string& gameName, const core::string& comment);
    // Sends the row again when a value changed since the last one.
    void SendHostUpdate();
    // Asks for the game type's table; the answer fills the host list and sends event 4.
    void QueryHostList(const core::string& gameType);
    void RequeryHostList();
    // Removes the host's row (when connected) and forgets the registration.
    void UnregisterHost();
    // A packet from the master server, to either peer.
    void ProcessPacket(peernet::Packet& packet);

    // ---- Settings of the host ----
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    // Seconds between host updates; 0 or less switches them off.
    void SetUpdateRate(int32_t seconds) { m_UpdateRate = seconds; }
    int32_t GetUpdateRate() const { return m_UpdateRate; }

    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    int32_t GetRowID() const { return m_RowID; }
    peernet::RakPeerInterface* GetQueryPeer() const { return m_QueryPeer; }
    peernet::LightweightDatabaseClient& GetQueryClient() { return m_QueryClient; }
    peernet::LightweightDatabaseClient& GetRegistrationClient() { return *m_RegistrationClient; }
    const peernet::DatabaseCellUpdate* GetHostCells() const { return m_HostCells; }

    // The clock of the registration guard, the host updates and the query peer's shutdown: seconds
    // since the epoch (tests give their own).
    using Clock = double (*)();
    void SetClock(Clock clock) { m_Clock = clock != nullptr ? clock : &SystemClock; }
    static double SystemClock();

    // ---- The manager's record ----
    peernet::RakPeerInterface* m_QueryPeer = nullptr;
    peernet::LightweightDatabaseClient m_QueryClient;
    peernet::LightweightDatabaseClient* m_RegistrationClient = nullptr;
    bool m_PendingRegistration = false;
    bool m_PendingQuery = false;
    core::string m_GameType;
    core::string m_GameName;
    core::string m_Comment;
    std::vector<HostData> m_HostList;
    int32_t m_RowID = -1;
    bool m_Registered = false;
    double m_LastUpdateTime = 0.0;
    peernet::SystemAddress m_MasterServerAddress;
    uint8_t m_ProtocolVersion[3] = {2, 0, 0};
    int32_t m_UpdateRate = 10;
    peernet::DatabaseCellUpdate m_HostCells[kHostCellCount];
    bool m_DedicatedServer = false;
    double m_LastQueryTime = 0.0;

private:
    [[nodiscard]] bool EnsureRegistrationConnection();
    void ConnectRegistrationPeer();
    [[nodiscard]] bool RefreshHostCells();
    [[nodiscard]] bool UpdateHostCells(core::string gameName, core::string comment);
    void StartQueryPeer();
    [[nodiscard]] bool SendRowUpdate(bool withRowID);
    void ProcessHostList(peernet::Packet& packet);
    void ProcessRedirect(peernet::Packet& packet);
    void ProcessNotice(peernet::Packet& packet);
    double Now() const { return m_Clock(); }

    Clock m_Clock = &SystemClock;
};

// The interface in slot 14, or null.
MasterServerInterface* GetMasterServerInterfacePtr();

// Gives the class registry the interface's factory.
void ProvideMasterServerInterfaceClassImplementation();
