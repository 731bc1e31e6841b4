#include "Modules/Networking/MasterServerInterface.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>

#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkManager.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

using peernet::BitStream;
using peernet::Packet;
using peernet::SystemAddress;

namespace
{
    // Seconds a registration waits before another may follow.
    const double kMasterRegistrationGuard = 2.0;
    // Seconds after the last query the query peer lives on when nothing is registered.
    const double kMasterQueryPeerIdle = 20.0;
    // The internal addresses a row carries at most, each a 16-byte slot of dotted text.
    const size_t kMasterMaxAddresses = 10;
    const size_t kMasterAddressSlot = 16;

    // The cells of a query's answer the interface reads; 0 to 3 are the master server's own.
    enum MasterReplyCell
    {
        kReplyCellNAT = 4,
        kReplyCellGameName = 5,
        kReplyCellConnectedPlayers = 6,
        kReplyCellPlayerLimit = 7,
        kReplyCellPasswordProtected = 8,
        kReplyCellIPAddress = 9,
        kReplyCellPort = 10,
        kReplyCellComment = 11,
        kReplyCellGUID = 12,
    };

    const char* const kMasterHostCellNames[kHostCellCount] = {"NAT", "Game name", "Connected players", "Player limit", "Password protected",
                                                              "IP address", "Port", "Comment"};
    const peernet::DatabaseCellType kMasterHostCellTypes[kHostCellCount] = {
        peernet::DATABASE_NUMERIC, peernet::DATABASE_STRING, peernet::DATABASE_NUMERIC, peernet::DATABASE_NUMERIC,
        peernet::DATABASE_NUMERIC, peernet::DATABASE_BINARY, peernet::DATABASE_NUMERIC, peernet::DATABASE_STRING};

    const InterfaceListSource kSystemInterfaceList = {&getifaddrs, &freeifaddrs};
    const InterfaceListSource* s_InterfaceList = &kSystemInterfaceList;

    SystemAddress MasterDefaultAddress() { return SystemAddress(0, kDefaultMasterServerPort); }

    void MasterServerSendMessage(const MessageDescriptor& message, int32_t value)
    {
        MessageData data;
        data.SetData(value, message.parameterType);
        SendEngineMessageToAllActiveGameObjects(message, data);
    }
    void MasterServerEventMessage(int32_t value) { MasterServerSendMessage(kOnMasterServerEventMessage, value); }
    void MasterServerFailedToConnect(int32_t value) { MasterServerSendMessage(kOnFailedToConnectToMasterServerMessage, value); }

    const char* const kMasterResolveError =
        "Cannot resolve master server address, you must be connected to the internet before using it or set the address to something accessible to "
        "you.";

    // An address left at 0 takes the default host's (the port stays); a failed lookup is logged.
    void MasterResolveDefaultHost(const Object* context, SystemAddress& address)
    {
        if (address.binaryAddress != 0)
            return;
        SystemAddress resolved = address;
        if (resolved.SetBinaryAddress(kDefaultMasterServerHost))
            address.binaryAddress = resolved.binaryAddress;
        else
            NetworkError(context, "%s", kMasterResolveError);
    }

    uint16_t MasterNetworkPeerPort(const NetworkManager* manager) { return manager != nullptr ? manager->GetListenPort() : 0; }

    bool MasterCellHasText(const peernet::DatabaseRow& row, const peernet::DatabaseTable& table, size_t cell)
    {
        return cell < row.cells.size() && cell < table.columns.size() && table.columns[cell].type == peernet::DATABASE_STRING && !row.cells[cell].isEmpty;
    }
    bool MasterCellHasNumber(const peernet::DatabaseRow& row, const peernet::DatabaseTable& table, size_t cell)
    {
        return cell < row.cells.size() && cell < table.columns.size() && table.columns[cell].type == peernet::DATABASE_NUMERIC && !row.cells[cell].isEmpty;
    }
    bool MasterCellHasBytes(const peernet::DatabaseRow& row, const peernet::DatabaseTable& table, size_t cell)
    {
        return cell < row.cells.size() && cell < table.columns.size() && table.columns[cell].type == peernet::DATABASE_BINARY && !row.cells[cell].isEmpty;
    }
    int32_t MasterCellNumber(const peernet::DatabaseRow& row, const peernet::DatabaseTable& table, size_t cell)
    {
        return MasterCellHasNumber(row, table, cell) ? int32_t(row.cells[cell].numeric) : 0;
    }

    // The cell holds the value already.
    bool MasterCellHolds(const peernet::DatabaseCell& cell, double value) { return !cell.isEmpty && cell.numeric == value; }
    bool MasterCellHolds(const peernet::DatabaseCell& cell, const core::string& value) { return !cell.isEmpty && cell.text == value.c_str(); }
    bool MasterCellHolds(const peernet::DatabaseCell& cell, const std::vector<uint8_t>& value) { return !cell.isEmpty && cell.bytes == value; }
}

void SetInterfaceListSource(const InterfaceListSource* source) { s_InterfaceList = source != nullptr ? source : &kSystemInterfaceList; }

std::vector<std::string> GetInternalIPv4Addresses()
{
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (s_InterfaceList->get(&list) != 0)
    {
        NetworkError(nullptr, "Error getting interface addresses");
        return addresses;
    }
    for (ifaddrs* entry = list; entry != nullptr && addresses.size() < kMasterMaxAddresses; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0)
            continue;
        char text[kMasterAddressSlot] = {};
        const in_addr& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if (inet_ntop(AF_INET, &address, text, sizeof text) == nullptr)
        {
            NetworkError(nullptr, "%s: inet_ntop failed!\n", entry->ifa_name != nullptr ? entry->ifa_name : "");
            continue;
        }
        if (std::strcmp(text, "127.0.0.1") == 0)
            continue;
        addresses.emplace_back(text);
    }
    if (list != nullptr)
        s_InterfaceList->release(list);
    return addresses;
}

double MasterServerInterface::SystemClock()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

MasterServerInterface::MasterServerInterface(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_QueryPeer = peernet::RakNetworkFactory::GetRakPeerInterface();
    m_MasterServerAddress = MasterDefaultAddress();
    m_ProtocolVersion[0] = 2;
    m_ProtocolVersion[1] = 0;
    m_ProtocolVersion[2] = 0;
    m_UpdateRate = 10;
    m_RowID = -1;
    m_PendingRegistration = false;
    m_PendingQuery = false;
    m_Registered = false;
    m_DedicatedServer = false;
    m_LastQueryTime = Now();
    m_RegistrationClient = new peernet::LightweightDatabaseClient();
    m_RegistrationClient->SetProtocolVersion(m_ProtocolVersion);
    m_QueryClient.SetProtocolVersion(m_ProtocolVersion);
    for (int i = 0; i < kHostCellCount; ++i)
    {
        m_HostCells[i].columnName = kMasterHostCellNames[i];
        m_HostCells[i].columnType = kMasterHostCellTypes[i];
    }
}

MasterServerInterface::~MasterServerInterface()
{
    if (m_QueryPeer != nullptr)
        peernet::RakNetworkFactory::DestroyRakPeerInterface(m_QueryPeer);
    m_QueryPeer = nullptr;
    // The registration client may still sit on a live network manager's peer.
    if (peernet::RakPeerInterface* peer = m_RegistrationClient->GetPeer())
        if (FindNetworkManagerForPeer(peer) != nullptr)
            peer->DetachPlugin(m_RegistrationClient);
    delete m_RegistrationClient;
}

void MasterServerInterface::CleanupBeforeDelete()
{
    if (m_QueryPeer != nullptr)
        peernet::RakNetworkFactory::DestroyRakPeerInterface(m_QueryPeer);
    m_QueryPeer = nullptr;
    GlobalGameManager::CleanupBeforeDelete();
}

void MasterServerInterface::ShutdownForQuit()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(100);
    m_HostList.clear();
    m_MasterServerAddress = MasterDefaultAddress();
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegistration = false;
    m_PendingQuery = false;
    m_Registered = false;
    m_RowID = -1;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}

void MasterServerInterface::RegisterHost(const core::string& gameType, const core::string& gameName, const core::string& comment)
{
    if (m_PendingRegistration || m_LastUpdateTime > Now() - kMasterRegistrationGuard)
        return;
    NetworkManager* manager = GetNetworkManagerPtr();
    if (gameType.empty())
    {
        NetworkError(this, "Empty game type given during host registration, aborting");
        MasterServerEventMessage(kRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        NetworkError(this, "Empty game name given during host registration, aborting");
        MasterServerEventMessage(kRegistrationFailedGameName);
        return;
    }
    if (MasterNetworkPeerPort(manager) == 0)
    {
        NetworkError(this, "It's not possible to register a host until it is running.");
        MasterServerEventMessage(kRegistrationFailedNoServer);
        return;
    }
    // Copies first: the arguments may be these very fields.
    const core::string type = gameType, name = gameName, text = comment;
    m_GameType = type;
    m_GameName = name;
    m_Comment = text;
    manager->GetPeer()->AttachPlugin(m_RegistrationClient);

    if (!EnsureRegistrationConnection())
        return;
    (void)RefreshHostCells();
    m_LastUpdateTime = Now();
    (void)SendRowUpdate(false);
    NetworkLogFull(this, "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
                   manager->m_UseNAT ? "" : "non-", m_GameName.c_str(), int(m_HostCells[kHostCellConnectedPlayers].cell.numeric),
                   int(m_HostCells[kHostCellPlayerLimit].cell.numeric),
                   m_HostCells[kHostCellPasswordProtected].cell.numeric != 0.0 ? "password protected" : "not password protected", m_Comment.c_str());
    m_Registered = true;
}

bool MasterServerInterface::SendRowUpdate(bool withRowID)
{
    return m_RegistrationClient->UpdateRow(m_GameType.c_str(), nullptr, peernet::DATABASE_UPDATE_OR_ADD_ROW, withRowID, uint32_t(m_RowID), m_HostCells,
                                           kHostCellCount, m_MasterServerAddress);
}

void MasterServerInterface::SendHostUpdate()
{
    if (!EnsureRegistrationConnection() || !RefreshHostCells())
        return;
    m_LastUpdateTime = Now();
    if (m_RowID == -1)
    {
        (void)SendRowUpdate(false);
        NetworkLogInfo(this, "Sent new host update to master server");
    }
    else
    {
        (void)SendRowUpdate(true);
        NetworkLogInfo(this, "Sent host update to master server with identifier %d", int(m_RowID));
    }
    m_Registered = true;
}

bool MasterServerInterface::EnsureRegistrationConnection()
{
    MasterResolveDefaultHost(this, m_MasterServerAddress);
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || manager->GetPeer() == nullptr)
        return false;
    peernet::RakPeerInterface* peer = manager->GetPeer();
    if (peer->IsConnected(m_MasterServerAddress) && peer->IsActive())
        return true;
    ConnectRegistrationPeer();
    return false;
}

void MasterServerInterface::ConnectRegistrationPeer()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || manager->GetPeer() == nullptr)
        return;
    peernet::RakPeerInterface* peer = manager->GetPeer();
    const std::string host = m_MasterServerAddress.ToString(false);
    // An attempt under way already ends in 14 or 15 for the registration that waits.
    if (!peer->IsConnected(m_MasterServerAddress, true))
    {
        if (!peer->Connect(host.c_str(), m_MasterServerAddress.port, nullptr, 0, 0, 12, 500))
        {
            NetworkError(this, "Internal error while attempting to connect to master server\n");
            MasterServerFailedToConnect(kMasterRegistrationConnectFailed);
            return;
        }
    }
    NetworkLogInfo(this, "Attempting to connect to master server at %s:%d", host.c_str(), int(m_MasterServerAddress.port));
    m_PendingRegistration = true;
}

bool MasterServerInterface::RefreshHostCells() { return UpdateHostCells(m_GameName, m_Comment); }

bool MasterServerInterface::UpdateHostCells(core::string gameName, core::string comment)
{
    const std::vector<std::string> addresses = GetInternalIPv4Addresses();
    if (addresses.empty())
        NetworkError(this, "Could not retrieve internal IP address. Host registration failed.");
    std::vector<uint8_t> addressBytes(addresses.size() * kMasterAddressSlot, 0);
    for (size_t i = 0; i < addresses.size(); ++i)
        std::memcpy(addressBytes.data() + i * kMasterAddressSlot, addresses[i].c_str(), std::min(addresses[i].size(), kMasterAddressSlot - 1));

    NetworkManager* manager = GetNetworkManagerPtr();
    const int32_t own = m_DedicatedServer ? 0 : 1;
    const double nat = manager != nullptr && manager->m_UseNAT ? 1.0 : 0.0;
    const double players = double((manager != nullptr ? int32_t(manager->m_Players.size()) : 0) + own);
    const double limit = double((manager != nullptr ? manager->m_MaxConnections : 0) + own);
    int passwordLength = 0;
    if (manager != nullptr && manager->GetPeer() != nullptr)
        manager->GetPeer()->GetIncomingPassword(nullptr, &passwordLength);
    const double passwordProtected = passwordLength > 0 ? 1.0 : 0.0;
    const double port = double(MasterNetworkPeerPort(manager));

    const bool unchanged = MasterCellHolds(m_HostCells[kHostCellNAT].cell, nat) && MasterCellHolds(m_HostCells[kHostCellGameName].cell, gameName) &&
                           MasterCellHolds(m_HostCells[kHostCellConnectedPlayers].cell, players) &&
                           MasterCellHolds(m_HostCells[kHostCellPlayerLimit].cell, limit) &&
                           MasterCellHolds(m_HostCells[kHostCellPasswordProtected].cell, passwordProtected) && !addresses.empty() &&
                           MasterCellHolds(m_HostCells[kHostCellIPAddress].cell, addressBytes) && MasterCellHolds(m_HostCells[kHostCellPort].cell, port) &&
                           MasterCellHolds(m_HostCells[kHostCellComment].cell, comment);
    if (unchanged)
        return false;

    for (peernet::DatabaseCellUpdate& update : m_HostCells)
        update.cell.Clear();
    m_HostCells[kHostCellNAT].cell.Set(nat);
    m_HostCells[kHostCellGameName].cell.Set(gameName.c_str());
    m_HostCells[kHostCellConnectedPlayers].cell.Set(players);
    m_HostCells[kHostCellPlayerLimit].cell.Set(limit);
    m_HostCells[kHostCellPasswordProtected].cell.Set(passwordProtected);
    m_HostCells[kHostCellIPAddress].cell.Set(addressBytes.data(), addressBytes.size());
    m_HostCells[kHostCellPort].cell.Set(port);
    m_HostCells[kHostCellComment].cell.Set(comment.c_str());
    return true;
}

void MasterServerInterface::QueryHostList(const core::string& gameType)
{
    m_LastQueryTime = Now();
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        NetworkError(this, "Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    const core::string type = gameType;
    m_GameType = type;
    MasterResolveDefaultHost(this, m_MasterServerAddress);
    if (m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_MasterServerAddress))
    {
        (void)m_QueryClient.QueryTable(m_GameType.c_str(), nullptr, m_MasterServerAddress);
        return;
    }
    StartQueryPeer();
    m_PendingQuery = true;
}

void MasterServerInterface::RequeryHostList()
{
    // The query of the peer that was shut down is void.
    m_PendingQuery = false;
    const core::string type = m_GameType;
    QueryHostList(type);
}

void MasterServerInterface::StartQueryPeer()
{
    MasterResolveDefaultHost(this, m_MasterServerAddress);
    if (!m_QueryPeer->IsActive())
    {
        peernet::SocketDescriptor socket(0, "");
        if (!m_QueryPeer->Startup(1, 30, &socket, 1))
            MasterServerFailedToConnect(kMasterQueryPeerStartFailed);
    }
    m_QueryPeer->AttachPlugin(&m_QueryClient);
    // An attempt under way already ends in 14 or 15 for the query that waits.
    if (m_QueryPeer->IsConnected(m_MasterServerAddress, true))
        return;
    const std::string host = m_MasterServerAddress.ToString(false);
    if (!m_QueryPeer->Connect(host.c_str(), m_MasterServerAddress.port, nullptr, 0, 0, 12, 500))
    {
        if (m_QueryPeer->IsActive() && m_QueryPeer->NumberOfConnections() >= m_QueryPeer->GetMaximumNumberOfPeers())
            NetworkError(this, "Internal error while connecting to master server. Too many connected peers.");
        else
        {
            NetworkError(this, "Internal error while attempting to connect to master server.");
            MasterServerFailedToConnect(kMasterQueryConnectFailed);
        }
    }
}

void MasterServerInterface::UnregisterHost()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
    {
        peernet::RakPeerInterface* peer = manager->GetPeer();
        if (peer != nullptr && peer->IsConnected(m_MasterServerAddress) && m_RowID != -1)
            (void)m_RegistrationClient->RemoveRow(m_GameType.c_str(), nullptr, uint32_t(m_RowID), m_MasterServerAddress);
        if (manager->m_PeerType == kNetworkServer && peer != nullptr)
            peer->DetachPlugin(m_RegistrationClient);
    }
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

void MasterServerInterface::PollNetwork()
{
    if (m_QueryPeer == nullptr)
        return;
    const double now = Now();
    if (m_UpdateRate >= 1 && m_Registered && now - m_LastUpdateTime > double(m_UpdateRate) && m_GameName.size() >= 2 && !m_PendingRegistration)
        SendHostUpdate();
    if (!m_QueryPeer->IsActive())
        return;
    if (!m_Registered && !m_PendingRegistration && now > m_LastQueryTime + kMasterQueryPeerIdle)
        m_QueryPeer->Shutdown(50);
    for (Packet* packet = m_QueryPeer->Receive(); packet != nullptr; packet = m_QueryPeer->Receive())
    {
        ProcessPacket(*packet);
        // A redirect shuts the query peer down, and a shut-down peer has dropped its packets.
        if (!m_QueryPeer->IsActive())
            break;
        m_QueryPeer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::ProcessPacket(Packet& packet)
{
    const unsigned char id = peernet::GetPacketIdentifier(packet);
    const std::string sender = packet.systemAddress.ToString();
    NetworkManager* manager = GetNetworkManagerPtr();
    switch (id)
    {
        case peernet::ID_CONNECTION_REQUEST_ACCEPTED:
            NetworkLogInfo(this, "Connected to master server at %s", sender.c_str());
            if (m_PendingRegistration)
            {
                m_PendingRegistration = false;
                const core::string type = m_GameType, name = m_GameName, comment = m_Comment;
                RegisterHost(type, name, comment);
            }
            if (m_PendingQuery)
            {
                m_PendingQuery = false;
                const core::string type = m_GameType;
                QueryHostList(type);
            }
            break;
        case peernet::ID_CONNECTION_ATTEMPT_FAILED:
            NetworkError(this, "Failed to connect to master server at %s", sender.c_str());
            MasterServerFailedToConnect(id);
            m_PendingRegistration = false;
            m_Registered = false;
            // A query that waited for this connection waits no more: later queries may try again.
            m_PendingQuery = false;
            break;
        case peernet::ID_ALREADY_CONNECTED:
            NetworkError(this, "Already connected to the master server, the server probably hasn't cleaned up because of an abrupt disconnection.");
            MasterServerFailedToConnect(id);
            m_PendingQuery = false;
            break;
        case peernet::ID_DISCONNECTION_NOTIFICATION:
            NetworkLogInfo(this, "Disconnected from master server");
            MasterServerSendMessage(kOnDisconnectedFromMasterServerMessage, id);
            m_PendingQuery = false;
            break;
        case peernet::ID_CONNECTION_LOST:
            if (manager != nullptr && manager->m_PeerType == kNetworkServer)
            {
                NetworkLogInfo(this, "Lost connection to master server, reconnecting and resending host info");
                m_PendingRegistration = false;
                m_Registered = false;
                SendHostUpdate();
            }
            else
            {
                NetworkError(this, "Connection with master server lost");
                MasterServerSendMessage(kOnDisconnectedFromMasterServerMessage, id);
                m_PendingQuery = false;
            }
            break;
        case peernet::ID_CONNECTION_BANNED:
            NetworkError(this, "Temporarily banned from the master server");
            MasterServerFailedToConnect(id);
            break;
        case peernet::ID_DATABASE_QUERY_REPLY:
            ProcessHostList(packet);
            break;
        case peernet::ID_DATABASE_UNKNOWN_TABLE:
            NetworkError(this, "Unkown game type");
            break;
        case peernet::ID_DATABASE_INCORRECT_PASSWORD:
            NetworkError(this, "Incorrect master server password");
            break;
        case ID_HOST_ROW_ID:
        {
            BitStream stream(packet.data, packet.length, false);
            stream.IgnoreBits(8);
            uint32_t rowID = 0;
            if (!stream.Read(rowID))
            {
                NetworkError(this, "Malformed host identifier from master server %s: the message holds %u bytes", sender.c_str(), unsigned(packet.length));
                break;
            }
            NetworkLogInfo(this, "Received identifier %u from master server", unsigned(rowID));
            // Set first: the scripts that hear the event read the row id.
            m_RowID = int32_t(rowID);
            MasterServerEventMessage(kRegistrationSucceeded);
            break;
        }
        case ID_MASTER_REDIRECT:
            ProcessRedirect(packet);
            break;
        case ID_MASTER_NOTICE:
            ProcessNotice(packet);
            break;
        default:
            NetworkError(this, "Unknown message from master server (%s) %d", sender.c_str(), int(id));
            break;
    }
}

void MasterServerInterface::ProcessHostList(Packet& packet)
{
    NetworkLogInfo(this, "Incoming host list query response from master server.");
    BitStream stream(packet.data, packet.length, false);
    std::string tableName;
    std::string problem;
    peernet::DatabaseTable table;
    if (!peernet::ReadDatabaseTable(stream, tableName, table, problem))
    {
        NetworkError(this, "Received malformed data in the host list from the master server: %s\n", problem.c_str());
        MasterServerEventMessage(kHostListReceived);
        return;
    }
    m_HostList.clear();
    for (const peernet::DatabaseRow& row : table.rows)
    {
        if (!MasterCellHasText(row, table, kReplyCellGameName) || !MasterCellHasBytes(row, table, kReplyCellIPAddress) ||
            row.cells[kReplyCellIPAddress].bytes.empty() || MasterCellNumber(row, table, kReplyCellPort) == 0 || !MasterCellHasText(row, table, kReplyCellGUID))
        {
            NetworkError(this, "Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.useNat = MasterCellNumber(row, table, kReplyCellNAT);
        host.gameType = m_GameType;
        host.gameName = row.cells[kReplyCellGameName].text.c_str();
        host.connectedPlayers = MasterCellNumber(row, table, kReplyCellConnectedPlayers);
        host.playerLimit = MasterCellNumber(row, table, kReplyCellPlayerLimit);
        const std::vector<uint8_t>& bytes = row.cells[kReplyCellIPAddress].bytes;
        if (bytes.size() % kMasterAddressSlot != 0)
            NetworkError(this, "Malformed data inside IP information packet. Size was %f", double(bytes.size()));
        else
        {
            for (size_t at = 0; at < bytes.size() && bytes[at] != 0; at += kMasterAddressSlot)
            {
                const char* slot = reinterpret_cast<const char*>(bytes.data() + at);
                host.ip.emplace_back(slot, strnlen(slot, kMasterAddressSlot));
            }
        }
        host.port = MasterCellNumber(row, table, kReplyCellPort);
        host.passwordProtected = MasterCellNumber(row, table, kReplyCellPasswordProtected) != 0;
        if (MasterCellHasText(row, table, kReplyCellComment))
            host.comment = row.cells[kReplyCellComment].text.c_str();
        host.guid = row.cells[kReplyCellGUID].text.c_str();
        m_HostList.push_back(host);
    }
    MasterServerEventMessage(kHostListReceived);
}

void MasterServerInterface::ProcessRedirect(Packet& packet)
{
    BitStream stream(packet.data, packet.length, false);
    stream.IgnoreBits(8);
    SystemAddress masterServer;
    SystemAddress facilitator;
    if (!stream.Read(masterServer) || !stream.Read(facilitator))
    {
        NetworkError(this, "Malformed redirect from master server %s: the message holds %u bytes", packet.systemAddress.ToString().c_str(),
                     unsigned(packet.length));
        return;
    }
    NetworkManager* manager = GetNetworkManagerPtr();
    const SystemAddress previous = m_MasterServerAddress;
    if (manager != nullptr)
    {
        manager->ChangeFacilitator(facilitator);
        manager->m_PreviousMasterServerAddress = previous;
    }
    m_MasterServerAddress = masterServer;
    m_PendingRegistration = false;
    m_Registered = false;
    if (manager != nullptr && manager->m_PeerType == kNetworkServer)
    {
        manager->GetPeer()->CloseConnection(previous, true, 0, peernet::LOW_PRIORITY);
        NetworkLogInfo(this, "Redirecting master server host updates to %s", masterServer.ToString().c_str());
        NetworkLogInfo(this, "Changing facilitator location to %s", facilitator.ToString().c_str());
        SendHostUpdate();
    }
    else
    {
        NetworkLogInfo(this, "Redirecting master server host list queries to %s", masterServer.ToString().c_str());
        NetworkLogInfo(this, "Changing facilitator location to %s", facilitator.ToString().c_str());
        m_QueryPeer->Shutdown(200);
        m_QueryPeer->DetachPlugin(&m_QueryClient);
        RequeryHostList();
    }
}

void MasterServerInterface::ProcessNotice(Packet& packet)
{
    BitStream stream(packet.data, packet.length, false);
    stream.IgnoreBits(8);
    uint32_t length = 0;
    if (!stream.Read(length))
    {
        NetworkError(this, "Malformed notice from master server %s: the message holds %u bytes", packet.systemAddress.ToString().c_str(),
                     unsigned(packet.length));
        return;
    }
    if (length == 0)
        return;
    // The length comes from the wire: one that runs past the message is refused before anything is read.
    const unsigned available = stream.GetNumberOfUnreadBits() / 8u;
    if (length > available)
    {
        NetworkError(this, "Malformed notice from master server %s: its length %u runs past the message's end (%u bytes left)",
                     packet.systemAddress.ToString().c_str(), unsigned(length), available);
        return;
    }
    std::string text(length, '\0');
    if (!stream.Read(text.data(), length))
        return;
    NetworkMessage(this, "Message from master server: %s", text.c_str());
}

MasterServerInterface* GetMasterServerInterfacePtr() { return static_cast<MasterServerInterface*>(GetManagerInSlot(kMasterServerInterfaceSlot)); }

void ProvideMasterServerInterfaceClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::MasterServerInterface, ConcreteClassImplementation<MasterServerInterface>());
}
