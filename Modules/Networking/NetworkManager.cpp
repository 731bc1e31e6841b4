/*
 * Runs one peer of the multiplayer layer as server or client, with its transport peer, player
 * table, view lists and view id allocator. PollNetwork drives it, taking packets one at a time
 * into m_CurrentPacket, which ProcessPacket and its handlers read. A client calls ConnectToServer,
 * asks for its setup once accepted, and becomes kNetworkClient only after HandleClientSetup has
 * read the reply; InitializeServer makes a server at once. Remote calls enter through free
 * functions that find the manager by the receiving peer. Disconnect resets the session state and
 * is part of construction too.
 */
#include "Modules/Networking/NetworkManager.h"

#include <algorithm>
#include <string>

#include "Modules/Networking/ConnectionTester.h"
#include "Modules/Networking/MasterServerInterface.h"
#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/PingTime.h"
#include "Modules/Networking/NetworkView.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"

using peernet::BitStream;
using peernet::Packet;
using peernet::SystemAddress;

namespace
{
    // Default ports of the NAT facilitator, the connection tester and the relay proxy.
    const uint16_t kDefaultFacilitatorPort = 50005;
    const uint16_t kDefaultConnectionTesterPort = 10737;
    const uint16_t kDefaultProxyPort = 10746;
    // Seconds an internal connect to NAT targets may wait for a pong.
    const double kInternalConnectTimeout = 5.0;

    // Remote calls are registered and sent by these texts, so both ends of a connection must use
    // the same ones.
    const char* const kRPCNetworkInstantiate = "__RPCNetworkInstantiate";
    const char* const kRPCReceiveViewIDBatch = "__RPCReceiveViewIDBatch";
    const char* const kRPCRequestViewIDBatch = "__RPCRequestViewIDBatch";
    const char* const kRPCNetworkDestroy = "__RPCNetworkDestroy";

    // The managers alive in this process, so that a transport RPC handler finds the manager of the
    // peer that received the call.
    std::vector<NetworkManager*>& NetworkManagersAlive()
    {
        // A function-local static is built on first use, so the list exists by the time the first
        // manager's constructor adds itself.
        static std::vector<NetworkManager*> managers;
        return managers;
    }

    NetworkManager* NetworkManagerOfCall(const peernet::RPCParameters* call)
    {
        return call != nullptr ? FindNetworkManagerForPeer(call->recipient) : nullptr;
    }

    // The transport is given plain functions, not methods, so each handler first finds its manager
    // through the call's recipient. A call whose peer belongs to no living manager is dropped
    // silently.
    void NetworkRPCInstantiate(peernet::RPCParameters* call)
    {
        if (NetworkManager* manager = NetworkManagerOfCall(call))
            manager->HandleNetworkInstantiateRPC(*call);
    }
    void NetworkRPCReceiveViewIDBatch(peernet::RPCParameters* call)
    {
        if (NetworkManager* manager = NetworkManagerOfCall(call))
            manager->HandleReceiveViewIDBatchRPC(*call);
    }
    void NetworkRPCRequestViewIDBatch(peernet::RPCParameters* call)
    {
        if (NetworkManager* manager = NetworkManagerOfCall(call))
            manager->HandleRequestViewIDBatchRPC(*call);
    }
    void NetworkRPCDestroy(peernet::RPCParameters* call)
    {
        if (NetworkManager* manager = NetworkManagerOfCall(call))
            manager->HandleNetworkDestroyRPC(*call);
    }

    // Only the port is known here; the host part stays 0 until it is filled in. ConnectToServer,
    // for example, has the proxy's host resolved before it connects.
    SystemAddress NetworkAddressOnPort(uint16_t port) { return SystemAddress(0, port); }

    std::string AddressText(const SystemAddress& address) { return address.ToString(); }

    // A "GUID" node: "data[0]" ... "data[3]".
    struct NetworkGUIDWords
    {
        // A reference, so a reading transfer writes straight into the GUID that was wrapped.
        GUID& value;

        static const char* GetTypeString() { return "GUID"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.data[0], "data[0]");
            transfer.Transfer(value.data[1], "data[1]");
            transfer.Transfer(value.data[2], "data[2]");
            transfer.Transfer(value.data[3], "data[3]");
        }
    };

    // One serialized pair of "m_AssetToPrefab".
    struct NetworkAssetToPrefabPair
    {
        GUID first = {{0, 0, 0, 0}};
        PPtr<GameObject> second;

        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            NetworkGUIDWords guid{first};
            transfer.Transfer(guid, "first");
            transfer.Transfer(second, "second");
        }
    };

    // A stream over the packet's bytes, read from the start.
    BitStream NetworkPacketStream(const Packet& packet) { return BitStream(packet.data, packet.length, false); }
}

NetworkManager::NetworkManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // The arguments are batch size, minimum of allocatable ids, server player id and own player
    // id, the order HandleClientSetup uses too. The own id of -1 stands for no player yet.
    m_ViewIDAllocator.Clear(50, 100, 0, -1);
    m_Peer = peernet::RakNetworkFactory::GetRakPeerInterface();
    // Must be set before the Disconnect call below, which reads it to decide whether scripts are
    // told of a lost connection. As disconnected, construction sends no message.
    m_PeerType = kNetworkDisconnected;
    m_MessageQueueRunning = true;
    NetworkManagersAlive().push_back(this);

    (void)m_Peer->RegisterAsRemoteProcedureCall(kRPCNetworkInstantiate, &NetworkRPCInstantiate);
    (void)m_Peer->RegisterAsRemoteProcedureCall(kRPCReceiveViewIDBatch, &NetworkRPCReceiveViewIDBatch);
    (void)m_Peer->RegisterAsRemoteProcedureCall(kRPCRequestViewIDBatch, &NetworkRPCRequestViewIDBatch);
    (void)m_Peer->RegisterAsRemoteProcedureCall(kRPCNetworkDestroy, &NetworkRPCDestroy);

    m_Peer->SetOccasionalPing(true);
    m_UseNAT = false;
    m_MinimumAllocatableViewIDs = 100;
    Disconnect(0, true);

    m_ServerAddress = peernet::UNASSIGNED_SYSTEM_ADDRESS;
    m_ServerPassword.clear();
    m_FacilitatorAddress = NetworkAddressOnPort(kDefaultFacilitatorPort);
    m_ConnectionTesterAddress = NetworkAddressOnPort(kDefaultConnectionTesterPort);
    m_ConnectionTesterStatus = -1;
    m_MaxConnections = 0;
    m_ProxyAddress = NetworkAddressOnPort(kDefaultProxyPort);
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

// The services are shut down while the peer still exists, and the manager leaves the list of
// living ones last. After CleanupBeforeDelete m_Peer is null already, so the peer is not destroyed
// twice.
NetworkManager::~NetworkManager()
{
    DeleteBufferedRPCs();
    ShutdownServices();
    // Pings still queued were never handed to a job, so the queue's reference to each is given
    // back here.
    for (PingTime* ping : m_PingQueue)
        ping->Release();
    m_PingQueue.clear();
    if (m_Peer != nullptr)
        peernet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
    m_Peer = nullptr;
    std::vector<NetworkManager*>& alive = NetworkManagersAlive();
    alive.erase(std::remove(alive.begin(), alive.end(), this), alive.end());
}

// Tears down the peer ahead of the destructor and nulls it, which is what the destructor tests.
// The view lists are emptied without deleting the views: the manager only points at them.
void NetworkManager::CleanupBeforeDelete()
{
    ShutdownServices();
    if (m_Peer != nullptr)
        peernet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
    m_Peer = nullptr;
    m_CurrentPacket = nullptr;
    m_SyncedViews.clear();
    m_UnsyncedViews.clear();
    m_AllViews.clear();
    GlobalGameManager::CleanupBeforeDelete();
}

void NetworkManager::Reset()
{
    GlobalGameManager::Reset();
    m_DebugLevel = 0;
    m_SendRate = 15.0f;
    m_AssetToPrefab.clear();
}

void NetworkManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    // The reverse table is not serialized, so it is rebuilt from m_AssetToPrefab after each load.
    // emplace keeps an entry that is already there.
    m_PrefabToAsset.clear();
    // In key order: when two GUIDs name one prefab, the first (smaller) one stays.
    for (const auto& entry : m_AssetToPrefab)
        m_PrefabToAsset.emplace(entry.second.GetInstanceID(), entry.first);
}

// The map goes through a list of pairs, because the keys inside a map are const and cannot be read
// into in place. The list is written under the type name "map".
template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_SendRate, "m_Sendrate");
    std::vector<NetworkAssetToPrefabPair> pairs;
    pairs.reserve(m_AssetToPrefab.size());
    for (const auto& entry : m_AssetToPrefab)
        pairs.push_back(NetworkAssetToPrefabPair{entry.first, entry.second});
    transfer.TransferWithTypeString(pairs, "m_AssetToPrefab", "map");
    if (transfer.IsReading())
    {
        // A pair whose GUID is present already is dropped: the first one stays.
        m_AssetToPrefab.clear();
        for (const NetworkAssetToPrefabPair& pair : pairs)
            m_AssetToPrefab.emplace(pair.first, pair.second);
    }
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The remapper has changed the prefab references in the copied pairs only, so they are put
        // back into the map. The pairs were made in the map's own order, so the n-th pair belongs
        // to the n-th entry.
        if (transfer.IsWriteBack())
        {
            size_t index = 0;
            for (auto& entry : m_AssetToPrefab)
                entry.second = pairs[index++].second;
        }
    }
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(NetworkManager)

double NetworkManager::RealtimeSinceStartup() const
{
    // Without a time manager the player loop's own clock is used, so timeouts and send times still
    // have a time source.
    if (TimeManager* time = GetTimeManagerPtr())
        return time->GetRealtimeSinceStartup();
    return GetPlayerLoopTimeSinceStartup();
}

// The value is attached only when the message declares a parameter type; for other messages it is
// ignored.
void NetworkManager::SendEngineMessage(const MessageDescriptor& message, int32_t value)
{
    MessageData data;
    if (message.parameterType != nullptr)
        data.SetData(value, message.parameterType);
    SendEngineMessageToAllActiveGameObjects(message, data);
}

void NetworkManager::FailedToConnect(int32_t error) { SendEngineMessage(kOnFailedToConnectMessage, error); }

// Each record owns its stream, so the stream is deleted before the record that points to it.
void NetworkManager::DeleteBufferedRPCs()
{
    for (BufferedRPC* rpc : m_RPCBuffer)
    {
        delete rpc->stream;
        delete rpc;
    }
    m_RPCBuffer.clear();
}

// Ends the session in a fixed order: the master server side first, then the transport, then the
// message to scripts, then the session's fields. It also works with no connection and with m_Peer
// null. Buffered calls, players and server address are dropped, while the view lists stay.
void NetworkManager::Disconnect(int timeoutMilliseconds, bool resetPeerSettings)
{
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
    {
        master->UnregisterHost();
        if (peernet::RakPeerInterface* queryPeer = master->GetQueryPeer())
        {
            queryPeer->Shutdown(200);
            queryPeer->DetachPlugin(&master->GetQueryClient());
        }
    }
    // A negative timeout is raised to 0 first; converted directly, -1 would become 4294967295
    // milliseconds with a 32-bit unsigned.
    if (m_Peer != nullptr)
        m_Peer->Shutdown(unsigned(std::max(timeoutMilliseconds, 0)));
    // Sent before m_PeerType is reset below, since that field tells whether there was a session to
    // lose. Scripts therefore still find the old peer type and player table while they handle the
    // message.
    if (m_PeerType == kNetworkServer || m_PeerType == kNetworkClient)
        SendEngineMessage(kOnDisconnectedFromServerMessage, peernet::ID_DISCONNECTION_NOTIFICATION);
    if (resetPeerSettings && m_Peer != nullptr)
    {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword("", 0);
    }
    m_Players.clear();
    m_PeerType = kNetworkDisconnected;
    m_MessageQueueRunning = true;
    // With no group bit set PollNetwork sends no view states; InitializeServer and
    // HandleClientSetup set all bits again.
    m_SendGroupMask = 0;

    DeleteBufferedRPCs();
    m_ServerAddress = peernet::UNASSIGNED_SYSTEM_ADDRESS;
    m_ServerPassword.clear();
    m_PlayerID = -1;
    m_HighestPlayerID = 0;
    m_LastSendTime = -1.0f;
    m_InternalConnectPending = false;
    // Swapping with an empty vector frees the storage too, and the next player starts again at
    // init index 0.
    std::vector<bool>().swap(m_UsedInitIndices);

    // The views outlive the session, so what they remember of it is wiped: a later player must get
    // initial states again, and the old owner address no longer applies.
    for (NetworkView* view : m_AllViews)
    {
        view->ClearInitialStateSent();
        view->ClearOwnerBinaryAddress();
    }
}

// Does nothing unless the input manager reports a requested quit or stop. Beyond Disconnect it
// also restores the service addresses, the proxy settings and the view id minimum that the
// constructor sets.
void NetworkManager::ShutdownForQuit()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr || !(input->IsQuitRequested() || input->IsStopRequested()))
        return;
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    m_FacilitatorAddress = NetworkAddressOnPort(kDefaultFacilitatorPort);
    m_ConnectionTesterAddress = NetworkAddressOnPort(kDefaultConnectionTesterPort);
    m_MaxConnections = 0;
    // NAT off, the connection tester deleted (status -1), a running ping waited for.
    ShutdownServices();
    m_ProxyAddress = NetworkAddressOnPort(kDefaultProxyPort);
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

// One poll: takes the waiting packets, checks the internal connect's timeout, updates the
// connection tester, starts at most one ping, handles the packets and at last sends view states
// when they are due. With the message queue stopped no packet is taken, but the other steps still
// run.
void NetworkManager::PollNetwork()
{
    m_CurrentPacket = nullptr;
    if (m_Peer == nullptr)
        return;
    if (m_MessageQueueRunning)
        m_CurrentPacket = m_Peer->ReceiveRaw();

    if (m_InternalConnectPending && RealtimeSinceStartup() - m_InternalConnectStart > kInternalConnectTimeout)
    {
        // Cleared before the failure is reported, so one timed-out attempt is reported once and
        // not again on the next poll.
        m_InternalConnectPending = false;
        NetworkError(this, "Unable to connect internally to NAT target(s), no response.");
        FailedToConnect(kInternalDirectConnectFailed);
    }
    if (m_ConnectionTester != nullptr)
        m_ConnectionTesterStatus = m_ConnectionTester->Update();
    // One ping at a time: the job takes the queue's reference of its record.
    if (!m_PingQueue.empty() && IsFenceDone(m_PingFence))
    {
        PingTime* ping = m_PingQueue.front();
        m_PingQueue.pop_front();
        ScheduleJob(m_PingFence, &PingJob, ping);
    }

    while (m_CurrentPacket != nullptr)
    {
        // Fetched anew for each packet, since handling the previous one may have run scripts.
        // Packets from the master server's address go to its interface whatever their message id.
        MasterServerInterface* master = GetMasterServerInterfacePtr();
        if (master != nullptr && m_CurrentPacket->systemAddress == master->m_MasterServerAddress)
            master->ProcessPacket(*m_CurrentPacket);
        else
            ProcessPacket(peernet::GetPacketIdentifier(*m_CurrentPacket));
        // The peer may have gone (a script destroyed the manager's peer through a disconnect that
        // shut it down): a shut-down peer dropped its packets, ours included.
        if (m_CurrentPacket != nullptr && m_Peer != nullptr)
            m_Peer->DeallocatePacket(m_CurrentPacket);
        m_CurrentPacket = nullptr;
        // Tested before the next receive: a script may have stopped the queue, and a packet taken
        // now would be removed from the transport without being handled.
        if (!m_MessageQueueRunning || m_Peer == nullptr)
            break;
        m_CurrentPacket = m_Peer->ReceiveRaw();
    }

    // A handler above may have shut the peer down, and then there is nobody to send to.
    if (m_Peer == nullptr || !m_Peer->IsActive())
        return;

    const double now = RealtimeSinceStartup();
    // With the default rate of 15 the states go out about every 0.067 seconds at most. A rate of 0
    // makes the interval infinite, so nothing is sent. The players test also keeps an unconnected
    // peer quiet.
    if (now > double(m_LastSendTime) + 1.0 / double(m_SendRate) && !m_Players.empty())
    {
        const SystemAddress ownAddress = m_Peer->GetInternalID();
        // Over a copy: a script's serializer may enable or disable views.
        const std::vector<NetworkView*> synced = m_SyncedViews;
        for (NetworkView* view : synced)
        {
            const int group = view->GetGroup();
            // The range is tested before the shift, because shifting a 32-bit value by 32 or more,
            // or by a negative count, is undefined.
            if (group < 0 || group > 31 || (m_SendGroupMask & (1u << group)) == 0)
                continue;
            if (m_PeerType == kNetworkClient)
            {
                // A client sends only the views it owns, and only to the server. A server goes
                // through all synchronized views whoever owns them and hands the owner's address
                // to SendState.
                if (view->GetOwnerAddress() == ownAddress)
                    view->SendState(m_ServerAddress, false);
            }
            else if (m_PeerType == kNetworkServer)
                view->SendState(view->GetOwnerAddress(), true);
        }
        // Set once per round, after all views, so every view of a round is judged by the same
        // time. It is set even when no view was sent.
        m_LastSendTime = float(now);
    }
    peernet::SleepMilliseconds(0);
}

// Routes one packet by its message id. It needs m_CurrentPacket to be set and leaves freeing the
// packet to PollNetwork. Failed connection attempts are both logged and reported to scripts
// through FailedToConnect with the transport's own id as the error.
void NetworkManager::ProcessPacket(unsigned char messageID)
{
    Packet& packet = *m_CurrentPacket;
    const SystemAddress sender = packet.systemAddress;
    const std::string senderText = AddressText(sender);
    switch (messageID)
    {
        case peernet::ID_INTERNAL_PING:
            break;
        case peernet::ID_RPC:
            // The registered handlers run inside this call; a non-null result is an error text. It
            // is passed through "%s" so that a percent sign in it is not taken as a format.
            if (const char* error = m_Peer->DispatchRPC(packet.data, packet.length, sender))
                NetworkError(this, "%s", error);
            break;
        case peernet::ID_CONNECTION_REQUEST_ACCEPTED:
            ProcessConnectionAccepted();
            break;
        case peernet::ID_CONNECTION_ATTEMPT_FAILED:
            NetworkError(this, "The connection request to %s failed. Are you sure the server can be connected to?", senderText.c_str());
            FailedToConnect(messageID);
            break;
        case peernet::ID_ALREADY_CONNECTED:
            NetworkError(this,
                         "Failed to connect to %s because this system is already connected. This can occur when the network connection is "
                         "disconnected too quickly for the remote system to receive the disconnect notification, for example when using "
                         "Network.Disconnect(0).",
                         senderText.c_str());
            FailedToConnect(messageID);
            break;
        case peernet::ID_NEW_INCOMING_CONNECTION:
            // Tested before the server check, because the tester may connect to a system that is
            // no server, and the branch below would close that connection.
            if (sender == m_ConnectionTesterAddress)
            {
                HandleConnectionTesterConnected();
                break;
            }
            if (m_PeerType == kNetworkServer)
                NetworkLogInfo(this, "New connection established (%s)", senderText.c_str());
            else
            {
                m_Peer->CloseConnection(sender, true, 0, peernet::LOW_PRIORITY);
                NetworkError(this, "New incoming connection but not a server.");
            }
            break;
        case peernet::ID_NO_FREE_INCOMING_CONNECTIONS:
            NetworkError(this, "The system we attempted to connect to is not accepting new connections.");
            FailedToConnect(messageID);
            break;
        case peernet::ID_DISCONNECTION_NOTIFICATION:
        case peernet::ID_CONNECTION_LOST:
            ProcessDisconnection(messageID);
            break;
        case peernet::ID_RSA_PUBLIC_KEY_MISMATCH:
            NetworkError(this, "We preset an RSA public key which does not match what the system we connected to is using.");
            FailedToConnect(messageID);
            break;
        case peernet::ID_CONNECTION_BANNED:
            NetworkError(this, "We are banned from the system we attempted to connect to.");
            FailedToConnect(messageID);
            break;
        case peernet::ID_INVALID_PASSWORD:
            if (sender == m_ProxyAddress)
                NetworkError(this, "The proxy server is using a password and has refused our connection because we did not set it correctly.");
            else
                NetworkError(this, "The remote system is using a password and has refused our connection because we did not set the correct password.");
            FailedToConnect(messageID);
            break;
        case peernet::ID_MODIFIED_PACKET:
            NetworkError(this, "A packet has been tampered with in transit.");
            break;
        case ID_VIEW_STATE_UPDATE:
        case ID_VIEW_STATE_INITIAL:
            // HandleStateUpdate is passed the sender alone, so the message is put into the shared
            // scratch stream before the call.
            m_ScratchStream = BitStream(packet.data, packet.length, true);
            HandleStateUpdate(sender);
            break;
        case ID_CLIENT_SETUP:
            HandleClientSetup();
            break;
        case ID_REMOVE_BUFFERED_RPCS:
            HandleRemoveBufferedRPCs();
            break;
        case ID_CLIENT_SETUP_REQUEST:
            // The unassigned address means the request was not relayed: the handler then takes the
            // player's address from the packet itself.
            HandleClientSetupRequest(peernet::UNASSIGNED_SYSTEM_ADDRESS);
            break;
        case peernet::ID_PONG:
        case peernet::ID_NAT_TARGET_NOT_CONNECTED:
        case peernet::ID_NAT_CONNECTION_TO_TARGET_LOST:
        case peernet::ID_NAT_PUNCHTHROUGH_FAILED:
        case peernet::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        case ID_PROXY_RELAYED_FROM_CLIENT:
        case ID_PROXY_RELAY_SETUP:
            ProcessServicePacket(messageID);
            break;
        default:
            NetworkError(this, "Unhandled message %d from %s", int(messageID), senderText.c_str());
            break;
    }
}

// Decides by the sender's address and this peer's role what an accepted connection is for. The
// facilitator and the proxy's server side are handled first and return; what is left is a client
// that has reached its server or the proxy. The peer type does not change here, since the client
// still needs its setup.
void NetworkManager::ProcessConnectionAccepted()
{
    const SystemAddress sender = m_CurrentPacket->systemAddress;
    const std::string senderText = AddressText(sender);
    // This system is the one connecting through NAT, so reaching the facilitator is only a step on
    // the way: punchthrough starts now and the setup request waits for a later connection.
    if (sender == m_FacilitatorAddress && m_UseNAT && m_PeerType != kNetworkServer)
    {
        StartNATPunchthrough();
        return;
    }
    if (sender == m_FacilitatorAddress && m_PeerType == kNetworkServer)
    {
        NetworkLogInfo(this, "Connected to facilitator at %s\n", senderText.c_str());
        return;
    }
    if (sender == m_ProxyAddress && m_PeerType == kNetworkServer)
    {
        if (m_UseProxy)
            SendProxyRelaySetup();
        else
            NetworkError(this, "Connected to proxy server but proxy support not enabled.");
        return;
    }
    if (m_UseProxy)
    {
        SendProxyConnectRequest();
        NetworkLogInfo(this, "Sending init req. to %s, relayed through proxy", AddressText(m_ServerAddress).c_str());
    }
    else
    {
        // HandleClientSetup accepts a setup only from this address, so it must be stored before
        // the request is sent.
        m_ServerAddress = sender;
        m_ScratchStream.Reset();
        m_ScratchStream.Write(uint8_t(ID_CLIENT_SETUP_REQUEST));
        m_ScratchStream.Write(kNetworkProtocolVersion);
        if (!m_Peer->Send(&m_ScratchStream, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, sender, false))
            NetworkError(this, "Failed to send client init to server.");
    }
    NetworkLogInfo(this, "Connected to %s\n", senderText.c_str());
}

// Sorts a closed connection by who was at the other end, services first and players last. Only
// when no service matches does a server drop a player, or a client treat its server as gone.
void NetworkManager::ProcessDisconnection(int32_t transportMessageID)
{
    const SystemAddress sender = m_CurrentPacket->systemAddress;
    const std::string senderText = AddressText(sender);
    // These connections are expected to end: the tester's for any peer, and on a server those to a
    // master server or facilitator used earlier. They pass without log or message.
    if (((sender == m_PreviousMasterServerAddress || sender == m_PreviousFacilitatorAddress) && m_PeerType == kNetworkServer) ||
        sender == m_ConnectionTesterAddress)
        return;
    if (sender == m_FacilitatorAddress && m_PeerType == kNetworkServer)
    {
        const std::string host = m_FacilitatorAddress.ToString(false);
        // A server needs the facilitator to stay reachable, so it connects again at once. Success
        // here means only that the request went out; the answer comes as a later packet.
        if (m_Peer->Connect(host.c_str(), m_FacilitatorAddress.port, nullptr, 0, 0, 12, 500))
            NetworkMessage(this, "Connection lost to NAT facilitator, reconnecting.\n");
        else
            NetworkError(this, "Failed to reconnect to NAT facilitator at %s\n", senderText.c_str());
        return;
    }
    if (sender == m_ProxyAddress)
    {
        NetworkLogFull(this, "Lost connection to proxy server at %s", senderText.c_str());
        if (m_PeerType == kNetworkClient)
            SendEngineMessage(kOnDisconnectedFromServerMessage, transportMessageID);
        return;
    }
    if (m_PeerType == kNetworkServer)
    {
        // The player id is looked up before HandleClientDisconnect removes the entry; afterwards
        // it would be -1.
        NetworkLogInfo(this, "A client has disconnected from this server. Player ID %d, IP %s", GetPlayerIndex(sender), senderText.c_str());
        HandleClientDisconnect(sender);
        return;
    }
    NetworkMessage(this, "The server has disconnected from the client. Most likely the server has shut down.");
    HandleDisconnectedFromServer(transportMessageID);
}

// Makes a player of the sender, or of relayedAddress when the request came through the proxy: it
// gives out an id and an init index, sends the setup with the first view id batches, then the
// buffered calls, and tells scripts last. Both refusals come before any id is used up, so a
// rejected request changes nothing.
void NetworkManager::HandleClientSetupRequest(const SystemAddress& relayedAddress)
{
    const Packet& packet = *m_CurrentPacket;
    const SystemAddress playerAddress = relayedAddress != peernet::UNASSIGNED_SYSTEM_ADDRESS ? relayedAddress : packet.systemAddress;
    // Only a server sets players up, and each once: a second request would list the address twice.
    if (m_PeerType != kNetworkServer)
    {
        NetworkError(this, "Ignored a client setup request from %s: this system is not a server.", AddressText(playerAddress).c_str());
        return;
    }
    if (FindPlayer(playerAddress) != nullptr)
    {
        NetworkError(this, "Ignored a client setup request from %s: it is a player already.", AddressText(playerAddress).c_str());
        return;
    }
    // Ids only grow during a session and are not reused after a player leaves. The server is
    // player 0 and Disconnect resets the counter to 0, so the first client gets 1.
    m_HighestPlayerID += 1;
    const int32_t newPlayerID = m_HighestPlayerID;

    BitStream request = NetworkPacketStream(packet);
    request.IgnoreBits(8);
    int32_t protocolVersion = 0;
    (void)request.Read(protocolVersion);  // informational only
    NetworkLogFull(this, "Network protocol version %d connected", protocolVersion);

    m_ScratchStream.Reset();
    NetworkPlayerEntry player;
    player.playerID = newPlayerID;
    // Unlike the player id, this index is reused, which keeps the views' per-player flags compact.
    player.initIndex = AllocateInitIndex();
    player.receiveGroupMask = ~0u;
    player.sendGroupMask = ~0u;
    player.disconnected = false;
    player.guidText = core::string(packet.guid.ToString().c_str());
    if (relayedAddress != peernet::UNASSIGNED_SYSTEM_ADDRESS)
    {
        player.address = relayedAddress;
        player.relayed = true;
        NetworkLogInfo(this, "Registering new proxied client %s", AddressText(relayedAddress).c_str());
        // The relay header comes before the setup in the same stream: the packet goes to the
        // proxy, and the header names the client it is meant for.
        m_ScratchStream.Write(uint8_t(ID_PROXY_RELAY_TO_CLIENT));
        m_ScratchStream.Write(relayedAddress);
    }
    else
    {
        player.address = packet.systemAddress;
        player.relayed = false;
    }
    m_Players.push_back(player);

    const int32_t batchSize = m_ViewIDAllocator.GetBatchSize();
    // Rounds up to the batches needed for the minimum. With 100 ids and batches of 50 it is 99 /
    // 50 + 1 = 2; with 101 it would be 100 / 50 + 1 = 3. A batch size of 0 gives one batch instead
    // of a division by zero.
    const int32_t batchCount = (batchSize != 0 ? (m_MinimumAllocatableViewIDs - 1) / batchSize : 0) + 1;
    m_ScratchStream.Write(uint8_t(ID_CLIENT_SETUP));
    m_ScratchStream.Write(int32_t(1));
    m_ScratchStream.Write(m_PlayerID);
    m_ScratchStream.Write(newPlayerID);
    m_ScratchStream.Write(batchSize);
    m_ScratchStream.Write(batchCount);
    for (int32_t i = 0; i < batchCount; ++i)
        m_ScratchStream.Write(m_ViewIDAllocator.AssignBatch(newPlayerID));
    NetworkLogFull(this, "Allocated %d batches of size %d for player %d", batchCount, batchSize, newPlayerID);

    if (m_Peer->Send(&m_ScratchStream, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, packet.systemAddress, false))
        NetworkLogInfo(this, "Sent initalization to player %d", newPlayerID);
    else
        NetworkError(this, "Failed to send initialization message to new client");

    // Comes after the setup was sent, since the client learns its own id and the server's entry
    // from that message. Scripts hear of the player last, when it is in the table.
    SendBufferedRPCs(player);
    SendEngineMessage(kOnPlayerConnectedMessage, newPlayerID);
}

// Turns a connecting system into a client. The whole message is read and checked before any member
// but the scratch stream is touched, so a refused setup leaves the player id, the allocator and
// the player table as they were.
void NetworkManager::HandleClientSetup()
{
    const Packet& packet = *m_CurrentPacket;
    const SystemAddress sender = packet.systemAddress;
    const std::string senderText = AddressText(sender);
    // Only the server this client connected to sets it up: a setup from anyone else (or to a
    // server) would reset the view id batches and the player table.
    if (m_PeerType == kNetworkServer)
    {
        NetworkError(this, "Ignored a client setup from %s: this system is the server.", senderText.c_str());
        return;
    }
    if (m_PeerType == kNetworkClient)
    {
        NetworkError(this, "Ignored a client setup from %s: this client is set up already.", senderText.c_str());
        return;
    }
    // Through the relay proxy the setup comes from the proxy.
    if (sender != (m_UseProxy ? m_ProxyAddress : m_ServerAddress))
    {
        NetworkError(this, "Ignored a client setup from %s: it is not the server this system is connecting to (%s).", senderText.c_str(),
                     AddressText(m_ServerAddress).c_str());
        return;
    }

    m_ScratchStream = BitStream(packet.data, packet.length, true);
    m_ScratchStream.IgnoreBits(8);
    // Read in the order HandleClientSetupRequest writes them; changing one side means changing the
    // other. The first word, sent as 1, is read only to get past it.
    int32_t one = 0, serverPlayerID = 0, ownPlayerID = 0, batchSize = 0, batchCount = 0;
    if (!m_ScratchStream.Read(one) || !m_ScratchStream.Read(serverPlayerID) || !m_ScratchStream.Read(ownPlayerID) ||
        !m_ScratchStream.Read(batchSize) || !m_ScratchStream.Read(batchCount))
    {
        NetworkError(this, "Ignored a client setup from %s: the message ends before its batch count.", senderText.c_str());
        return;
    }
    // The count comes from the wire: it may announce no more batch numbers than the message holds.
    const unsigned unread = m_ScratchStream.GetNumberOfUnreadBits();
    // Each batch number takes 32 bits: with 64 bits left a count of 2 passes and 3 is refused.
    // Checking before the vector is made also keeps a huge count from causing a huge allocation.
    if (batchCount < 0 || unsigned(batchCount) > unread / 32u)
    {
        NetworkError(this, "Ignored a client setup from %s: it announces %d view id batches but holds %u bits of batch numbers.",
                     senderText.c_str(), batchCount, unread);
        return;
    }
    std::vector<int32_t> batches(size_t(batchCount), 0);
    for (int32_t& batch : batches)
        (void)m_ScratchStream.Read(batch);  // the bits are there, checked above

    m_PlayerID = ownPlayerID;
    // Clear must come before the batches are fed, or it would throw them away again.
    m_ViewIDAllocator.Clear(batchSize, m_MinimumAllocatableViewIDs, serverPlayerID, ownPlayerID);
    for (int32_t batch : batches)
        m_ViewIDAllocator.FeedBatch(batch);

    // A client's table lists the server too. PollNetwork sends states only while the table is not
    // empty, so this entry is what lets a client send.
    NetworkPlayerEntry server;
    server.playerID = serverPlayerID;
    server.initIndex = 0;
    server.address = sender;
    server.receiveGroupMask = ~0u;
    server.sendGroupMask = ~0u;
    m_Players.push_back(server);

    // Set before scripts are told, so that what they do in response already runs as a client.
    m_PeerType = kNetworkClient;
    m_SendGroupMask = ~0u;
    // From here on the proxy stands in for the server: states go to this address, and
    // HandleReceiveViewIDBatchRPC compares the sender of a batch with it.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;

    SendEngineMessage(kOnConnectedToServerMessage, 0);
    NetworkLogInfo(this, "Set player ID to %d\n", m_PlayerID);
}

// Removes a player in two steps: it is marked and announced first, and erased only after scripts
// have run. An address that is not in the table is logged and changes nothing.
void NetworkManager::HandleClientDisconnect(const SystemAddress& address)
{
    NetworkPlayerEntry* player = FindPlayer(address);
    if (player == nullptr)
    {
        NetworkError(this, "A client which was not in the connected player list disconnected. ???");
        return;
    }
    player->disconnected = true;
    // Copied out now, because the message below runs scripts that may change the table and leave
    // the pointer dangling.
    const int32_t playerID = player->playerID;
    const int32_t initIndex = player->initIndex;
    // Scripts see the player still listed, marked: nothing more is sent to it.
    SendEngineMessage(kOnPlayerDisconnectedMessage, playerID);
    // Frees the index for the next player. The bounds are checked again because a Disconnect from
    // a script would have emptied the vector.
    if (initIndex >= 0 && size_t(initIndex) < m_UsedInitIndices.size())
        m_UsedInitIndices[size_t(initIndex)] = false;
    // Found again: the scripts may have changed the table.
    for (auto it = m_Players.begin(); it != m_Players.end(); ++it)
    {
        if (it->address == address)
        {
            m_Players.erase(it);
            break;
        }
    }
}

// Scripts are told first, while the peer type and the player table still describe the lost
// session.
void NetworkManager::HandleDisconnectedFromServer(int32_t transportMessageID)
{
    SendEngineMessage(kOnDisconnectedFromServerMessage, transportMessageID);
    m_PeerType = kNetworkDisconnected;
    m_Players.clear();
}

// Answers the player's id, not its position in the table, and -1 for an unknown address.
// HandleRequestViewIDBatchRPC relies on that -1 to refuse strangers.
int32_t NetworkManager::GetPlayerIndex(const SystemAddress& address) const
{
    for (const NetworkPlayerEntry& player : m_Players)
        if (player.address == address)
            return player.playerID;
    return -1;
}

// The pointer leads into the m_Players vector, so adding or erasing a player can invalidate it.
// Use it at once and do not hold it across calls that run scripts.
NetworkPlayerEntry* NetworkManager::FindPlayer(const SystemAddress& address)
{
    for (NetworkPlayerEntry& player : m_Players)
        if (player.address == address)
            return &player;
    return nullptr;
}

NetworkPlayerEntry* NetworkManager::FindPlayerByID(int32_t playerID)
{
    for (NetworkPlayerEntry& player : m_Players)
        if (player.playerID == playerID)
            return &player;
    return nullptr;
}

// Asks the player's own mask, which is separate from m_SendGroupMask. An unknown address or a
// group outside 0 to 31 answers false.
bool NetworkManager::IsSendGroupEnabled(const SystemAddress& address, int group)
{
    const NetworkPlayerEntry* player = FindPlayer(address);
    if (player == nullptr)
    {
        NetworkLogInfo(this, "NetworkPlayer instance not found for address %s, probably not connected", AddressText(address).c_str());
        return false;
    }
    return group >= 0 && group <= 31 && (player->sendGroupMask & (1u << group)) != 0;
}

// Takes the lowest free index, or appends one. With used flags {true, false, true} it answers 1;
// with all three used it answers 3. In both cases the new player starts in scope of every
// registered view.
int32_t NetworkManager::AllocateInitIndex()
{
    for (size_t i = 0; i < m_UsedInitIndices.size(); ++i)
    {
        if (m_UsedInitIndices[i])
            continue;
        m_UsedInitIndices[i] = true;
        for (NetworkView* view : m_AllViews)
        {
            // The index belonged to a player who left, and the flag may still say that the initial
            // state was sent. Without clearing it the new player could miss that state.
            view->SetInitialStateSent(int(i), false);
            view->SetScope(int(i), true);
        }
        return int32_t(i);
    }
    // An index never used in this session has no earlier player's flag to clear, so only the scope
    // is set.
    m_UsedInitIndices.push_back(true);
    const int index = int(m_UsedInitIndices.size()) - 1;
    for (NetworkView* view : m_AllViews)
        view->SetScope(index, true);
    return index;
}

// Removing first keeps a view from being listed twice, and lets a repeated call move it between
// the synchronized and unsynchronized lists. After it the view is in m_AllViews and in just one of
// the other two.
void NetworkManager::AddView(NetworkView& view, bool synchronized)
{
    RemoveView(view);
    m_AllViews.push_back(&view);
    (synchronized ? m_SyncedViews : m_UnsyncedViews).push_back(&view);
}

// Takes the view out of whichever lists hold it; a view that is in none is no error. The view
// itself is not deleted.
void NetworkManager::RemoveView(NetworkView& view)
{
    for (std::vector<NetworkView*>* list : {&m_AllViews, &m_SyncedViews, &m_UnsyncedViews})
        list->erase(std::remove(list->begin(), list->end(), &view), list->end());
}

// Searches the synchronized views first, then the others, one by one. A miss is logged as an error
// and answers null, so callers must test the result.
NetworkView* NetworkManager::FindView(const NetworkViewID& viewID)
{
    for (const std::vector<NetworkView*>* list : {&m_SyncedViews, &m_UnsyncedViews})
        for (NetworkView* view : *list)
            if (view->GetViewID() == viewID)
                return view;
    NetworkError(this, "View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str());
    return nullptr;
}

// The server's half of a client asking for more ids. The batch is assigned to the player's id
// found by the sender's address, and the answer goes back to that address alone.
void NetworkManager::HandleRequestViewIDBatchRPC(const peernet::RPCParameters& call)
{
    const int32_t player = GetPlayerIndex(call.sender);
    if (player == -1)
    {
        NetworkError(this, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    const int32_t batch = m_ViewIDAllocator.AssignBatch(player);
    BitStream arguments;
    arguments.Write(batch);
    if (m_Peer->RPC(kRPCReceiveViewIDBatch, &arguments, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, call.sender, false, nullptr))
        NetworkLogFull(this, "Sent batch %d of size %d to %d\n", batch, m_ViewIDAllocator.GetBatchSize(), player);
    else
        NetworkError(this, "Failed to send RPC batch to client!");
}

void NetworkManager::HandleReceiveViewIDBatchRPC(const peernet::RPCParameters& call)
{
    // The length comes in bits and is rounded up to whole bytes: 32 bits make 4, 33 make 5.
    BitStream arguments(call.input, (call.numberOfBitsOfData + 7u) / 8u, false);
    int32_t batch = 0;
    const bool read = call.numberOfBitsOfData >= 32 && arguments.Read(batch);
    // Both conditions are needed: a full 32-bit number and the server as sender. A batch from
    // another peer could hand out ids that the server gave to someone else.
    if (read && call.sender == m_ServerAddress)
    {
        m_ViewIDAllocator.FeedBatch(batch);
        // Counts down only for an accepted batch, so a refused one leaves its request outstanding.
        m_ViewIDAllocator.m_OutstandingRequests -= 1;
    }
    else
        NetworkError(this, "Failed receiving RPC batch index");
}

// Starts listening and makes this peer the server, player 0. It fails without changing the state
// when a session exists or the transport cannot start, so an existing session needs Disconnect
// first.
bool NetworkManager::InitializeServer(int maxConnections, uint16_t port)
{
    if (m_PeerType != kNetworkDisconnected)
    {
        NetworkError(this, "Failed to start a server: this system is connected already (peer type %d).", m_PeerType);
        return false;
    }
    // The transport takes a 16-bit count. Unclamped, 70000 would wrap to 4464; here it becomes
    // 65535, and 0 or less becomes 1. m_MaxConnections keeps the number as asked for.
    const int connections = std::clamp(maxConnections, 1, 65535);
    peernet::SocketDescriptor socket(port, "");
    if (!m_Peer->Startup(uint16_t(connections), 30, &socket, 1))
    {
        NetworkError(this, "Failed to start a server on port %u.", unsigned(port));
        return false;
    }
    m_PeerType = kNetworkServer;
    m_PlayerID = 0;
    m_SendGroupMask = ~0u;
    m_MaxConnections = maxConnections;
    // The batch size is kept and the old ids are dropped. Server id and own id are both 0, because
    // the server hands out the ids and is a player itself.
    m_ViewIDAllocator.Clear(m_ViewIDAllocator.GetBatchSize(), m_MinimumAllocatableViewIDs, 0, 0);
    NetworkLogInfo(this, "Server started on port %u", unsigned(GetListenPort()));
    StartServerServices();
    return true;
}

// Sends a connection request, directly or through the proxy, and returns without waiting. 0 means
// the request went out, -2 that the proxy could not be resolved or asked, -3 that the peer did not
// start or the direct request failed. The outcome arrives later in ProcessPacket.
int32_t NetworkManager::ConnectToServer(const char* host, uint16_t port, const char* password)
{
    if (m_UseNAT)
        SetUseNAT(false);
    // A peer that is running already is reused. Otherwise it starts with one connection and port
    // 0, which lets the system choose a free port.
    if (!m_Peer->IsActive())
    {
        peernet::SocketDescriptor socket(0, "");
        if (!m_Peer->Startup(1, 30, &socket, 1))
        {
            NetworkError(this, "Failed to start the network peer for connecting to %s:%u.", host != nullptr ? host : "", unsigned(port));
            return -3;
        }
    }
    const char* text = password != nullptr ? password : "";
    if (m_UseProxy)
    {
        if (!ResolveDefaultHost(m_ProxyAddress, "127.0.0.1", "Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server."))
            return -2;
        const std::string proxyHost = m_ProxyAddress.ToString(false);
        if (!m_Peer->Connect(proxyHost.c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(), int(m_ProxyPassword.size()), 0, 12, 500))
        {
            NetworkError(this, "Failed to connect to proxy server at %s\n", AddressText(m_ProxyAddress).c_str());
            return -2;
        }
        NetworkLogInfo(this, "Sent connect request to proxy at %s\n", AddressText(m_ProxyAddress).c_str());
        // The transport connects to the proxy, so the real server's address is only stored here,
        // for the request sent once the proxy has accepted. A host that does not parse leaves the
        // address unassigned.
        SystemAddress server;
        if (host != nullptr && server.SetBinaryAddress(host))
            server.port = port;
        m_ServerAddress = server;
        if (*text != '\0')
            m_ServerPassword = core::string(text);
    }
    else
    {
        m_ServerPassword = core::string(text);
        if (!m_Peer->Connect(host != nullptr ? host : "", port, text, int(m_ServerPassword.size()), 0, 12, 500))
        {
            NetworkError(this, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
            return -3;
        }
    }
    NetworkLogInfo(this, "Running as client. No player ID set yet.");
    return 0;
}

// Asks the running transport for the port, so it also answers when the server was started on port
// 0. Without an active peer the answer is 0.
uint16_t NetworkManager::GetListenPort() const
{
    if (m_Peer == nullptr || !m_Peer->IsActive())
        return 0;
    return m_Peer->GetInternalID().port;
}

// A server that has run out assigns itself another batch first. A client cannot do that: it
// depends on batches from the server, and until one arrives the call logs an error and answers
// false.
bool NetworkManager::AllocateViewID(NetworkViewID& viewID)
{
    if (m_PeerType == kNetworkServer && m_ViewIDAllocator.CountAvailable() == 0)
        (void)m_ViewIDAllocator.AssignOwnBatch(m_PlayerID);
    if (m_ViewIDAllocator.TakeViewID(viewID))
        return true;
    NetworkError(this, "No view ids left to allocate: this player has not received a view id batch from the server.");
    return false;
}

// Changes this peer's own mask, which PollNetwork tests before sending states. Group 3 is bit
// value 8: enabling ors it in, disabling clears that bit alone. Groups outside 0 to 31 are
// ignored.
void NetworkManager::SetSendingEnabled(int group, bool enabled)
{
    if (group < 0 || group > 31)
        return;
    if (enabled)
        m_SendGroupMask |= 1u << group;
    else
        m_SendGroupMask &= ~(1u << group);
}

// The same for one player's mask, the one IsSendGroupEnabled reads. False means the player is
// unknown or the group is out of range, and nothing was changed.
bool NetworkManager::SetSendingEnabled(int32_t playerID, int group, bool enabled)
{
    NetworkPlayerEntry* player = FindPlayerByID(playerID);
    if (player == nullptr || group < 0 || group > 31)
        return false;
    if (enabled)
        player->sendGroupMask |= 1u << group;
    else
        player->sendGroupMask &= ~(1u << group);
    return true;
}

bool NetworkManager::SetReceivingEnabled(int32_t playerID, int group, bool enabled)
{
    NetworkPlayerEntry* player = FindPlayerByID(playerID);
    if (player == nullptr || group < 0 || group > 31)
        return false;
    if (enabled)
        player->receiveGroupMask |= 1u << group;
    else
        player->receiveGroupMask &= ~(1u << group);
    return true;
}

bool NetworkManager::SetScope(NetworkView& view, int32_t playerID, bool inScope)
{
    const NetworkPlayerEntry* player = FindPlayerByID(playerID);
    if (player == nullptr)
        return false;
    // Views keep scope by init index, not by player id, so the id has to be translated through the
    // table first.
    view.SetScope(player->initIndex, inScope);
    return true;
}

NetworkManager* GetNetworkManagerPtr() { return static_cast<NetworkManager*>(GetManagerInSlot(kNetworkManagerSlot)); }
// Dereferences without a test: call it only where a manager is known to exist, and use
// GetNetworkManagerPtr elsewhere.
NetworkManager& GetNetworkManager() { return *GetNetworkManagerPtr(); }

NetworkManager* FindNetworkManagerForPeer(const peernet::RakPeerInterface* peer)
{
    // Refused first, because a manager whose peer is already destroyed holds null and would
    // otherwise match.
    if (peer == nullptr)
        return nullptr;
    for (NetworkManager* manager : NetworkManagersAlive())
        if (manager->GetPeer() == peer)
            return manager;
    return nullptr;
}

void ProvideNetworkManagerClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::NetworkManager, ConcreteClassImplementation<NetworkManager>());
}
