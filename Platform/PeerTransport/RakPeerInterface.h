#pragma once
// A peer of the transport: one UDP socket serving up to a given number of connections, each a
// connection of the system's reliable-UDP library followed by a handshake of our own that proves the
// password (the password itself never travels: the server's random challenge and the password are
// hashed together) and exchanges the two peers' GUIDs. Messages go out unreliable sequenced, reliable
// or reliable ordered on their ordering channel; connection events, refusals and pongs arrive as
// packets whose first byte is a PeerMessageId. Remote procedure calls are registered by name.
//
// The caller's thread does the network work as it goes: a message leaves in its send call, and a
// receive that finds nothing queued reads the socket. A started peer also runs one network thread that
// services the connections (acknowledgements, resends, handshakes, time-outs) whenever the caller has
// not for a while, so that connections live on while the caller is busy. Every operation may be called
// from any one thread at a time (the game's main thread); packets, RPC handlers and plug-ins run on the
// thread that calls Receive or ReceiveRaw.
#include <cstdint>

#include "Platform/PeerTransport/BitStream.h"
#include "Platform/PeerTransport/PeerMessageIds.h"
#include "Platform/PeerTransport/PeerTypes.h"

namespace peernet
{
    class RakPeerInterface;

    // Where Startup binds: the port (0: the kernel picks one) and the local address (empty: any).
    struct SocketDescriptor
    {
        uint16_t port = 0;
        char hostAddress[32] = {};
        SocketDescriptor() = default;
        SocketDescriptor(uint16_t bindPort, const char* bindAddress);
    };

    // What an RPC handler gets. input and functionName live until the handler returns.
    struct RPCParameters
    {
        const unsigned char* input = nullptr;
        unsigned numberOfBitsOfData = 0;
        SystemAddress sender;
        RakNetGUID senderGuid;
        RakPeerInterface* recipient = nullptr;
        // The sender's clock when the call was sent with a timestamp, else 0.
        Time remoteTimestamp = 0;
        const char* functionName = nullptr;
    };
    using RPCFunction = void (*)(RPCParameters* parameters);

    // A plug-in sees every packet before the caller of Receive and may keep it; it sends through the
    // peer it is attached to. Hooks run on the thread that calls Receive or ReceiveRaw.
    class PluginInterface
    {
    public:
        virtual ~PluginInterface() = default;
        virtual void OnAttach(RakPeerInterface* peer) { (void)peer; }
        virtual void OnDetach(RakPeerInterface* peer) { (void)peer; }
        // Once per Receive or ReceiveRaw call, before packets are taken.
        virtual void Update(RakPeerInterface* peer) { (void)peer; }
        // True when the plug-in consumed the packet: the peer then frees it and takes the next one.
        [[nodiscard]] virtual bool OnReceive(RakPeerInterface* peer, Packet* packet)
        {
            (void)peer;
            (void)packet;
            return false;
        }
    };

    class RakPeerInterface
    {
    public:
        virtual ~RakPeerInterface() = default;

        // Binds the socket of the first descriptor and starts the network thread, which services the
        // connections when nobody did for threadSleepTimer milliseconds. False when the peer runs
        // already, the arguments are unusable, or the socket or the thread cannot be made.
        [[nodiscard]] virtual bool Startup(unsigned short maxConnections, int threadSleepTimer, const SocketDescriptor* socketDescriptors, unsigned socketDescriptorCount, int threadPriority = -99999) = 0;
        // Closes every connection (with notification, waiting at most blockDuration milliseconds for
        // it to leave; 0: at once and without notification, so the remote systems time out), stops the
        // thread and drops unread packets. A peer that is not started is left as it is.
        virtual void Shutdown(unsigned blockDuration, unsigned char orderingChannel = 0, PacketPriority disconnectionNotificationPriority = LOW_PRIORITY) = 0;
        [[nodiscard]] virtual bool IsActive() const = 0;

        // Queues a connection attempt: sendConnectionAttemptCount attempts
        // timeBetweenSendConnectionAttemptsMS apart, then the handshake. The outcome arrives as a
        // packet from the remote address: 14 accepted, 15 failed, 16 already connected (also at once
        // when this peer holds an accepted connection to the address), 18 full, 23 wrong password.
        // timeoutTime is the connection's time-out in milliseconds (0: the peer's, see
        // SetTimeoutTime). False when the peer is not started, the host does not resolve, or an
        // attempt to that address is under way.
        [[nodiscard]] virtual bool Connect(const char* host, unsigned short remotePort, const char* passwordData, int passwordDataLength, unsigned connectionSocketIndex = 0, unsigned sendConnectionAttemptCount = 12, unsigned timeBetweenSendConnectionAttemptsMS = 500, uint32_t timeoutTime = 0) = 0;
        // Closes the connection to the target; with notification the remote system gets 19, without
        // it the remote system times out (20). No packet is reported here.
        virtual void CloseConnection(const AddressOrGUID& target, bool sendDisconnectionNotification, unsigned char orderingChannel = 0, PacketPriority disconnectionNotificationPriority = LOW_PRIORITY) = 0;
        // Accepted connections only, unless the in-progress (attempting, handshaking) or disconnecting
        // ones are asked for too.
        [[nodiscard]] virtual bool IsConnected(const AddressOrGUID& target, bool includeInProgress = false, bool includeDisconnecting = false) const = 0;
        // Accepted connections.
        [[nodiscard]] virtual unsigned short NumberOfConnections() const = 0;
        [[nodiscard]] virtual unsigned short GetMaximumNumberOfPeers() const = 0;

        // Sends to the target, or with broadcast to every accepted connection except the target (an
        // unassigned target: all). False when nothing could be queued (not started, empty message,
        // no such connection, ordering channel past 31).
        [[nodiscard]] virtual bool Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char orderingChannel, const AddressOrGUID& target, bool broadcast) = 0;
        [[nodiscard]] virtual bool Send(const char* data, int length, PacketPriority priority, PacketReliability reliability, char orderingChannel, const AddressOrGUID& target, bool broadcast) = 0;

        // The next packet, or null. Receive runs RPCs (id 11, also behind a timestamp) through their
        // handlers and reports their errors to nobody; ReceiveRaw hands them to the caller, who passes
        // them to DispatchRPC.
        [[nodiscard]] virtual Packet* Receive() = 0;
        [[nodiscard]] virtual Packet* ReceiveRaw() = 0;
        virtual void DeallocatePacket(Packet* packet) = 0;

        // Registers or replaces the handler of a name. False for an empty or over-long (255 bytes) name
        // or a null handler.
        [[nodiscard]] virtual bool RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction functionPointer) = 0;
        // Runs the RPC packet of ReceiveRaw: null when a handler ran, else an error text (valid until
        // the next call) naming what was wrong.
        [[nodiscard]] virtual const char* DispatchRPC(const unsigned char* data, unsigned length, const SystemAddress& sender) = 0;
        // Calls a registered name on the target (or with broadcast, on all but the target) with the
        // argument bits of bitStream (null: none). With includedTimestamp the call carries that time.
        // networkID must be unassigned and replyFromTarget null: calls go to plain functions and are
        // not answered. False as for Send.
        [[nodiscard]] virtual bool RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char orderingChannel, const AddressOrGUID& target, bool broadcast, const Time* includedTimestamp, NetworkID networkID = UNASSIGNED_NETWORK_ID, BitStream* replyFromTarget = nullptr) = 0;
        // The same call for a system reached through a relay: sent to proxyAddress as 134, the
        // destination's address (wire form) and the call's bytes.
        [[nodiscard]] virtual bool RPCThroughProxy(const char* uniqueID, const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char orderingChannel, const SystemAddress& proxyAddress, const SystemAddress& destination, const Time* includedTimestamp) = 0;

        // The password incoming connections must prove (none: empty). Kept as given; never logged.
        virtual void SetIncomingPassword(const char* passwordData, int passwordDataLength) = 0;
        // Copies at most *passwordDataLength bytes to passwordData (which may be null) and sets
        // *passwordDataLength to the password's length.
        virtual void GetIncomingPassword(char* passwordData, int* passwordDataLength) const = 0;
        // The transport has no encryption to switch off; kept for the callers' shape.
        virtual void DisableSecurity() = 0;
        // Connections are kept alive by the library's pings whatever this says; kept for the shape.
        virtual void SetOccasionalPing(bool doPing) = 0;
        // The time-out of a connection in milliseconds: of the target, or with the unassigned address,
        // of every current and later connection (10000 at start).
        virtual void SetTimeoutTime(uint32_t timeMS, const SystemAddress& target) = 0;

        // This peer's address as the network sees it on the loopback or bound interface, with its port
        // (unassigned when not started).
        [[nodiscard]] virtual SystemAddress GetInternalID(const SystemAddress& systemAddress = UNASSIGNED_SYSTEM_ADDRESS) const = 0;
        [[nodiscard]] virtual RakNetGUID GetMyGUID() const = 0;
        // The GUID of a connection's remote system (unassigned when there is none or before its
        // handshake).
        [[nodiscard]] virtual RakNetGUID GetGuidFromSystemAddress(const SystemAddress& address) const = 0;

        // Sends an unconnected ping; a started peer at the address answers with a pong (28), unless
        // onlyReplyOnAcceptingConnections is set and it is full. False when not started or the host
        // does not resolve.
        [[nodiscard]] virtual bool Ping(const char* host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections, unsigned connectionSocketIndex = 0) = 0;

        // A plug-in is attached once and not owned; detaching one that is not attached does nothing.
        virtual void AttachPlugin(PluginInterface* plugin) = 0;
        virtual void DetachPlugin(PluginInterface* plugin) = 0;
    };

    class RakNetworkFactory
    {
    public:
        // A new, unstarted peer with a random GUID.
        [[nodiscard]] static RakPeerInterface* GetRakPeerInterface();
        static void DestroyRakPeerInterface(RakPeerInterface* peer);
    };
}
