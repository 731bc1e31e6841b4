#pragma once
// The project-wide manager of the multiplayer layer (class 149, manager slot 13). It owns the
// transport peer, the connection state (peer type, own player id, server address), the player
// table, the three lists of network views, the buffered RPCs and the view id batches. Once per frame
// (the player-loop step "PreLateUpdate/UpdateNetworkManager") it drains the peer's packets and
// dispatches them by message id, then sends the state of the synchronised views.
//
// Main thread only. Several managers may live in one process (tests run a server and a client side
// by side): the transport's RPC handlers find theirs by the peer that received the call, while the
// logging reads the level of the manager in slot 13.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "Modules/Networking/NetworkViewID.h"
#include "Platform/PeerTransport/NatPunchthroughClient.h"
#include "Platform/PeerTransport/RakPeerInterface.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/GUID.h"

class ConnectionTester;
class GameObject;
class NetworkView;
struct PingTime;
struct MessageDescriptor;

enum NetworkPeerType : int32_t
{
    kNetworkDisconnected = 0,
    kNetworkServer = 1,
    kNetworkClient = 2,
};

// The layer's own message ids (the transport's come from peernet::PeerMessageId).
enum NetworkMessageID : uint8_t
{
    ID_VIEW_STATE_UPDATE = 127,
    ID_VIEW_STATE_INITIAL = 128,
    ID_CLIENT_SETUP = 129,
    ID_REMOVE_BUFFERED_RPCS = 130,
    ID_CLIENT_SETUP_REQUEST = 131,
    ID_PROXY_CONNECT_REQUEST = 132,
    ID_PROXY_TO_SERVER = 133,
    ID_PROXY_RELAY_TO_CLIENT = 134,
    ID_PROXY_RELAYED_FROM_CLIENT = 135,
    ID_PROXY_RELAY_SETUP = 136,
    ID_HOST_ROW_ID = 200,
    ID_MASTER_REDIRECT = 201,
    ID_MASTER_NOTICE = 202,
    ID_TESTER_REQUEST = 253,
    ID_TESTER_PORT_BLOCKED = 254,
};

// The failure "OnFailedToConnect" reports when no NAT target answered an internal connect.
inline constexpr int32_t kInternalDirectConnectFailed = -5;
// The protocol version a client's setup request carries.
inline constexpr int32_t kNetworkProtocolVersion = 1;

// One peer in the player table: a server holds one per client, a client holds one (the server).
struct NetworkPlayerEntry
{
    int32_t playerID = 0;
    int32_t initIndex = 0;              // index into the views' per-player bit sets; 0 for a client's server entry
    peernet::SystemAddress address;     // the client's real address for a proxied client
    uint32_t receiveGroupMask = ~0u;    // groups whose instantiate and state messages from it are accepted
    uint32_t sendGroupMask = ~0u;       // groups whose state and RPCs are sent to it
    bool disconnected = false;          // set while "OnPlayerDisconnected" runs: nothing more is sent to it
    bool relayed = false;               // reached through the relay proxy
    core::string guidText;              // its GUID as text; empty for the server entry
};

// One buffered RPC, kept for the players that join later.
struct BufferedRPC
{
    core::string name;
    NetworkViewID viewID;  // zero for none
    int32_t senderPlayerID = -1;
    int32_t group = 0;
    peernet::BitStream* stream = nullptr;  // owned: a copy of the argument bytes
};

// The order of assetToPrefab: the four 32-bit words in turn, unsigned.
struct NetworkGUIDLess
{
    bool operator()(const GUID& a, const GUID& b) const
    {
        for (int i = 0; i < 4; ++i)
            if (a.data[i] != b.data[i])
                return a.data[i] < b.data[i];
        return false;
    }
};

class NetworkManager : public GlobalGameManager
{
public:
    NetworkManager(MemLabelId label, ObjectCreationMode mode);
    ~NetworkManager() override;

    const TypeRecord* GetType() const override { return TYPEOF(NetworkManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(NetworkManager); }

    // Destroys the peer and takes every view off the three lists, then the game manager's clean-up.
    void CleanupBeforeDelete() override;
    // Rebuilds prefabToAsset from assetToPrefab (the smaller GUID stays when two name one prefab).
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // debugLevel 0, sendRate 15, assetToPrefab emptied.
    void Reset() override;
    bool AnswersBaseQuery() const override { return true; }
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The game manager's hooks: the frame's PollNetwork and the quit's ShutdownForQuit.
    void NetworkUpdate() override { PollNetwork(); }
    void NetworkOnApplicationQuit() override { ShutdownForQuit(); }

    // Drains the peer's packets while messageQueueRunning, then sends the synchronised views' state
    // at most sendRate times a second while players exist.
    void PollNetwork();
    // Acts only when the input manager holds a quit or unload request: disconnects (100 ms) and puts
    // the connection settings back to their defaults.
    void ShutdownForQuit();
    // Shuts the peer down (timeout in milliseconds); a server or client tells its scripts
    // "OnDisconnectedFromServer" 19. Empties the player table and the RPC buffer.
    void Disconnect(int timeoutMilliseconds, bool resetPeerSettings = true);

    // ---- Operations of tests and test scripts ----
    // Starts the peer for maxConnections players on the port (0: the kernel picks one) and makes
    // this manager the server: peerType 1, playerID 0, every send group. False, with an error, when
    // the peer cannot start or the manager is connected already.
    [[nodiscard]] bool InitializeServer(int maxConnections, uint16_t port);
    // Connects to a server, directly or (useProxy) through the relay proxy; switches NAT off. 0 when
    // the request went out, -2 when the proxy could not be reached, -3 when the peer could not start
    // or the connect call failed. The handshake goes on in PollNetwork.
    int32_t ConnectToServer(const char* host, uint16_t port, const char* password);
    // The port the peer listens on (0 when not started).
    uint16_t GetListenPort() const;
    // The next view id this player may hand out; false, with an error, when none is left. A server
    // takes a new batch of its own when its ids run out.
    [[nodiscard]] bool AllocateViewID(NetworkViewID& viewID);
    // The manager's send groups (views of a disabled group send no state).
    void SetSendingEnabled(int group, bool enabled);
    // A player's send or receive group; false when no player has the id or the group is past 31.
    [[nodiscard]] bool SetSendingEnabled(int32_t playerID, int group, bool enabled);
    [[nodiscard]] bool SetReceivingEnabled(int32_t playerID, int group, bool enabled);
    // Whether the view's state goes to the player; false when no player has the id.
    [[nodiscard]] bool SetScope(NetworkView& view, int32_t playerID, bool inScope);

    // ---- Packet dispatch, handshake and player table ----
    // Acts on currentPacket by its message id.
    void ProcessPacket(unsigned char messageID);
    // Server: a new player (relayedAddress unassigned for a direct client).
    void HandleClientSetupRequest(const peernet::SystemAddress& relayedAddress);
    // Client: the server's setup, taken only from the server this client connected to.
    void HandleClientSetup();
    // Server: the client at the address left.
    void HandleClientDisconnect(const peernet::SystemAddress& address);
    // Client: the server went (19 or 20).
    void HandleDisconnectedFromServer(int32_t transportMessageID);
    // The playerID of the entry with the address, -1 when none.
    int32_t GetPlayerIndex(const peernet::SystemAddress& address) const;
    NetworkPlayerEntry* FindPlayer(const peernet::SystemAddress& address);
    NetworkPlayerEntry* FindPlayerByID(int32_t playerID);
    // The group's bit of the entry's sendGroupMask; false (logged) when no entry has the address.
    bool IsSendGroupEnabled(const peernet::SystemAddress& address, int group);
    // The lowest free init index, marked used; the views start sending their initial state to it.
    int32_t AllocateInitIndex();

    // ---- Views ----
    // Registration of an enabled view: allViews and the synced or unsynced list.
    void AddView(NetworkView& view, bool synchronized);
    void RemoveView(NetworkView& view);
    // The view with an equal id, searched in syncedViews then unsyncedViews; null (logged) when none.
    NetworkView* FindView(const NetworkViewID& viewID);

    // ---- State synchronisation ----
    // Reads a state message from scratchStream.
    void HandleStateUpdate(const peernet::SystemAddress& sender);

    // ---- View id batches ----
    void HandleRequestViewIDBatchRPC(const peernet::RPCParameters& call);
    void HandleReceiveViewIDBatchRPC(const peernet::RPCParameters& call);

    // ---- RPCs ----
    void RelayRPC(const char* name, int mode, const NetworkViewID& viewID, int32_t group, peernet::Time callTime,
                  const peernet::SystemAddress& sender, peernet::BitStream& stream);
    void BroadcastRPC(const char* name, const peernet::BitStream& stream, peernet::PacketPriority priority,
                      const peernet::SystemAddress& excluded, const peernet::Time* callTime, int32_t group);
    void AddRPCToBuffer(const char* name, int32_t senderPlayerID, const NetworkViewID& viewID, int32_t group, const peernet::BitStream& stream);
    void SendBufferedRPCs(const NetworkPlayerEntry& player);
    void RemoveRPCs(int32_t playerID, const NetworkViewID& viewID, uint32_t groupMask);
    void HandleRemoveBufferedRPCs();

    // ---- Instantiate and destroy ----
    void HandleNetworkInstantiateRPC(const peernet::RPCParameters& call);
    void HandleNetworkDestroyRPC(const peernet::RPCParameters& call);

    // ---- NAT punch-through, relay proxy, connection tester and ping ----
    // Pongs, the NAT plug-in's results and the proxy's messages to a server (28, 69, 71, 73, 74, 135, 136).
    void ProcessServicePacket(unsigned char messageID);
    // Connected to the facilitator as a client with useNAT: asks it to open NAT to natTargetGUID.
    void StartNATPunchthrough();
    // A master server's redirect: the facilitator moves.
    void ChangeFacilitator(const peernet::SystemAddress& address);
    // Server connected to the proxy: asks for a relay port (136).
    void SendProxyRelaySetup();
    // Client connected to the proxy: asks to be relayed to serverAddress (132).
    void SendProxyConnectRequest();
    // The connection tester connected back to this peer (17 from its address).
    void HandleConnectionTesterConnected();
    // A started server with useNAT connects to the facilitator, with useProxy to the proxy.
    void StartServerServices();
    // Sets the address from defaultHost when its binary address is 0; false (with the error) when
    // the host does not resolve.
    [[nodiscard]] bool ResolveDefaultHost(peernet::SystemAddress& address, const char* defaultHost, const char* error);

    // ---- Operations of tests and test scripts: NAT, proxy, tester, ping ----
    // NAT punch-through on or off: the plug-in is attached to the peer while on.
    void SetUseNAT(bool useNAT);
    void SetUseProxy(bool useProxy) { m_UseProxy = useProxy; }
    // Connects to the facilitator to reach the server with the GUID by punch-through: 0 when the
    // request went out, -3 when the connect call failed.
    int32_t ConnectThroughNAT(peernet::RakNetGUID target, const char* password);
    // Pings the server at each host and port and connects to the first that answers (5 seconds):
    // 0 when a ping went out, -3 when none could.
    int32_t ConnectInternally(const std::vector<std::pair<core::string, uint16_t>>& targets, const char* password);
    // Starts a test against connectionTesterAddress (natTest: the NAT type; else the public
    // address) unless one runs, and answers the status so far. clock replaces the time-out's clock.
    int32_t TestConnection(bool natTest, const std::function<double()>& clock = std::function<double()>());
    // Queues a ping of the record (the queue takes a reference); one ping runs at a time.
    void QueuePing(PingTime* ping);
    [[nodiscard]] ConnectionTester* GetConnectionTester() const { return m_ConnectionTester; }

    int32_t GetDebugLevel() const { return m_DebugLevel; }
    peernet::RakPeerInterface* GetPeer() const { return m_Peer; }
    // The packet being dispatched (null outside PollNetwork).
    peernet::Packet* GetCurrentPacket() const { return m_CurrentPacket; }

    // ---- The manager's record (read and written by the layer's parts) ----
    bool m_MessageQueueRunning = true;
    float m_SendRate = 15.0f;
    float m_LastSendTime = -1.0f;
    int32_t m_PeerType = kNetworkDisconnected;
    int32_t m_PlayerID = -1;
    int32_t m_HighestPlayerID = 0;
    int32_t m_MinimumAllocatableViewIDs = 100;
    peernet::RakPeerInterface* m_Peer = nullptr;
    peernet::Packet* m_CurrentPacket = nullptr;
    peernet::BitStream m_ScratchStream;
    peernet::SystemAddress m_ServerAddress;
    core::string m_ServerPassword;
    peernet::RakNetGUID m_NATTargetGUID;
    std::vector<BufferedRPC*> m_RPCBuffer;  // oldest first
    std::vector<NetworkView*> m_SyncedViews;
    std::vector<NetworkView*> m_UnsyncedViews;
    std::vector<NetworkView*> m_AllViews;
    std::vector<NetworkPlayerEntry> m_Players;
    int32_t m_DebugLevel = 0;
    ViewIDBatchAllocator m_ViewIDAllocator;
    uint32_t m_SendGroupMask = 0;
    bool m_UseNAT = false;
    peernet::SystemAddress m_FacilitatorAddress;
    bool m_InternalConnectPending = false;
    double m_InternalConnectStart = 0.0;
    // The systems an internal connect pinged: only their pongs are answered by a connect.
    std::vector<peernet::SystemAddress> m_InternalConnectTargets;
    peernet::SystemAddress m_PreviousMasterServerAddress;
    peernet::SystemAddress m_PreviousFacilitatorAddress;
    std::vector<bool> m_UsedInitIndices;
    int32_t m_ConnectionTesterStatus = -1;
    peernet::SystemAddress m_ConnectionTesterAddress;
    int32_t m_MaxConnections = 0;
    peernet::SystemAddress m_ProxyAddress;
    bool m_UseProxy = false;
    core::string m_ProxyPassword;
    uint16_t m_RelayPort = 0;
    peernet::NatPunchthroughClient m_NATClient;
    ConnectionTester* m_ConnectionTester = nullptr;  // owned
    std::deque<PingTime*> m_PingQueue;                // each holds a reference
    JobFence m_PingFence;
    std::map<GUID, PPtr<GameObject>, NetworkGUIDLess> m_AssetToPrefab;
    std::map<int32_t, GUID> m_PrefabToAsset;

private:
    void ShutdownServices();
    void HandleProxyRelaySetup();
    void HandleProxyRelayedMessage();
    void DeleteBufferedRPCs();
    void SendEngineMessage(const MessageDescriptor& message, int32_t value);
    void ProcessConnectionAccepted();
    void ProcessDisconnection(int32_t transportMessageID);
    void FailedToConnect(int32_t error);
    double RealtimeSinceStartup() const;
};

// The manager in slot 13, or null.
NetworkManager* GetNetworkManagerPtr();
NetworkManager& GetNetworkManager();

// The manager whose peer is the given one (the RPC handlers' way back), or null.
NetworkManager* FindNetworkManagerForPeer(const peernet::RakPeerInterface* peer);

// Gives the class registry the manager's factory.
void ProvideNetworkManagerClassImplementation();
