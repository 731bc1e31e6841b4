// The peer over ENet. ENet gives the connections, resends and channels; on top of it each connection
// runs our handshake on ENet channel 0:
//   server → client  challenge: 1, version, 16 random bytes, the server's GUID (8, big-endian)
//   client → server  hello:     2, version, the client's GUID, SHA-256(challenge bytes, password)
//   server → client  answer:    3, the outcome (14, 16, 18 or 23), the server's GUID
// A refused client gets its answer before the server closes the connection. Messages then travel on
// channels 1 + 3 × ordering channel + kind (0 unreliable, 1 reliable, 2 reliable ordered).
//
// One mutex guards the ENet host and the connections. The caller's thread does the network work as
// it goes: a send leaves at once, and a receive that finds no packet queued reads the socket. The
// network thread only keeps a peer whose caller is busy elsewhere (loading a scene, say) alive: when
// nobody serviced the host for the thread's sleep time, it does (acknowledgements, resends, pings,
// handshakes, time-outs). It never waits on the socket, so arriving datagrams wake nobody.
#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Platform/PeerTransport/PeerDigest.h"
#include "Platform/PeerTransport/RakPeerInterface.h"

namespace peernet
{
    // At most sizeof(hostAddress) - 1 characters are copied, so a longer text is cut and the last
    // byte is not written here; the ending zero has to come from the array's initial value. A null
    // address leaves the array as it was, and Startup takes an empty one as every interface.
    SocketDescriptor::SocketDescriptor(uint16_t bindPort, const char* bindAddress) : port(bindPort)
    {
        if (bindAddress != nullptr)
            std::strncpy(hostAddress, bindAddress, sizeof(hostAddress) - 1);
    }

    namespace
    {
        // Second byte of each handshake message. HandleControlLocked breaks the connection off on
        // another value, so a change to the layout of a handshake message needs a new number here.
        constexpr uint8_t kPeerHandshakeVersion = 1;
        constexpr uint8_t kPeerChallenge = 1;
        constexpr uint8_t kPeerHello = 2;
        constexpr uint8_t kPeerAnswer = 3;
        // Filled from two PeerRandom64 values of 8 bytes each, drawn anew for each incoming
        // connection, so the same password gives another proof each time.
        constexpr size_t kPeerNonceSize = 16;
        // ENet's connect data: keeps out ENet clients that do not speak our handshake.
        constexpr enet_uint32 kPeerConnectMagic = 0x56505431u;
        // ENet's disconnect data of a connection closed with notification; a time-out carries 0.
        constexpr enet_uint32 kPeerNotifiedClose = 19;
        // One handshake channel and three kinds for each of the 32 ordering channels: 1 + 3 × 32 =
        // 97. The highest index in use is 1 + 3 × 31 + 2 = 96.
        constexpr size_t kPeerChannelCount = 1 + 3 * kOrderingChannelCount;
        // ENet slots beyond the connection limit, so that a full server can still answer 18 and 16.
        constexpr size_t kPeerSpareSlots = 4;
        // In milliseconds; the starting value of m_DefaultTimeout, which incoming connections and
        // Connect calls with a time-out of 0 take.
        constexpr uint32_t kPeerDefaultTimeout = 10000;
        // How long a closing connection may wait for ENet's acknowledgement before it is dropped.
        constexpr Time kPeerClosingLimit = 3000;
        // Unconnected ping and pong datagrams start with these bytes, which no ENet datagram begins
        // with in practice (ENet's header would need the reserved peer id and all its flags and a
        // matching six-byte tail).
        constexpr uint8_t kPeerOfflineMagic[6] = {0xFF, 0xFF, 'V', 'P', 'T', 0x01};
        // The byte after the magic tells the two kinds apart. A ping has 16 bytes in all (6 + 1 +
        // 8 of time + 1 flag), a pong 23 (6 + 1 + 8 of time + 8 of GUID); InterceptLocked drops
        // other lengths unanswered.
        constexpr uint8_t kPeerOfflinePing = 'I';
        constexpr uint8_t kPeerOfflinePong = 'O';
        // The length of the name travels in a single byte of the RPC message, so a longer name
        // could not be described.
        constexpr size_t kPeerMaxRpcName = 255;
        // What an outgoing connection keeps of the messages its server sends before the answer: a
        // server sends little before it hears from us, so more is dropped rather than held for the
        // whole time-out.
        constexpr size_t kPeerEarlyMaxPackets = 256;
        constexpr size_t kPeerEarlyMaxBytes = 1024 * 1024;

        // Most significant byte first, whatever the machine's own order: the shift runs 56, 48 and
        // so on down to 0, so 0x0102 becomes six zero bytes, then 01 and 02. PeerGet64 undoes it.
        void PeerPut64(uint8_t* out, uint64_t value)
        {
            for (int i = 0; i < 8; ++i)
                out[i] = uint8_t(value >> (56 - 8 * i));
        }
        uint64_t PeerGet64(const uint8_t* in)
        {
            uint64_t value = 0;
            for (int i = 0; i < 8; ++i)
                value = (value << 8) | in[i];
            return value;
        }

        // The engine is seeded once, from the device and the clock; each result then mixes 32
        // fresh device bits into its upper half. The mutex is needed because peers on different
        // threads share the engine and the device, and neither allows two callers at once.
        uint64_t PeerRandom64()
        {
            static std::mutex s_Mutex;
            static std::random_device s_Device;
            static std::mt19937_64 s_Engine(((uint64_t(s_Device()) << 32) ^ s_Device()) ^ uint64_t(GetTime()));
            std::lock_guard<std::mutex> lock(s_Mutex);
            return s_Engine() ^ (uint64_t(s_Device()) << 32);
        }

        // The result of the single enet_initialize call is kept for the whole process: if it
        // failed, each later Startup fails too, without a second try.
        bool PeerEnetReady()
        {
            static const bool s_Ready = enet_initialize() == 0;
            return s_Ready;
        }

        // SystemAddress and ENetAddress follow the same conventions (host in network byte order,
        // port in host order), so the values are copied unchanged. The lookup may block; Connect
        // and Ping do it before they take m_Mutex, so a slow resolver does not hold up the network
        // thread.
        bool PeerResolve(const char* host, unsigned short port, ENetAddress& address)
        {
            SystemAddress resolved;
            if (!resolved.SetBinaryAddress(host))
                return false;
            address.host = resolved.binaryAddress;
            address.port = port;
            return true;
        }

        // The index is ENet's slot number, or 0xFFFF for the sender of a pong, who has no slot.
        // Address comparisons ignore it.
        SystemAddress PeerAddress(const ENetAddress& address, uint16_t index)
        {
            SystemAddress result(address.host, address.port);
            result.systemIndex = index;
            return result;
        }

        // Whole digests compared without an early exit.
        bool PeerSameDigest(const PeerDigest& a, const PeerDigest& b)
        {
            // A differing bit stays set in the accumulated value, so the loop takes 32 rounds
            // wherever the first difference lies.
            uint8_t difference = 0;
            for (size_t i = 0; i < a.size(); ++i)
                difference = uint8_t(difference | (a[i] ^ b[i]));
            return difference == 0;
        }

        // One ENet peer and how far its handshake has come. An outgoing connection goes through
        // Attempting, AwaitingChallenge, AwaitingAnswer and Accepted; an incoming one starts at
        // AwaitingHello. m_Connections owns the object through a unique_ptr, so its address stays
        // fixed while the list grows or shrinks; ENetPeer::data and the pointers the Locked
        // methods pass around depend on that.
        struct PeerConnection
        {
            enum class State
            {
                // Outgoing: ENet's connect is under way.
                Attempting,
                // Outgoing: ENet connected, waiting for the challenge, then for the answer.
                AwaitingChallenge,
                AwaitingAnswer,
                // Incoming: ENet connected, waiting for the hello.
                AwaitingHello,
                Accepted,
                // Closing or refused: its end reports nothing more.
                Closing,
            };

            // Belongs to the ENet host and is not freed here. Its data field points back to this
            // object, and whoever drops the connection must clear that field: ENet uses the slot
            // again, and HandleEventLocked finds the connection through it.
            ENetPeer* peer = nullptr;
            SystemAddress address;
            // Unassigned until the other side names itself, in the challenge for an outgoing
            // connection and in the hello for an incoming one. Until then only the address finds
            // the connection.
            RakNetGUID guid;
            bool outgoing = false;
            State state = State::Attempting;
            // Outgoing: the password to prove, forgotten once the hello is out.
            std::vector<uint8_t> password;
            // Incoming only: the bytes sent in the challenge, kept to compute the proof that the
            // hello must contain.
            uint8_t nonce[kPeerNonceSize] = {};
            uint32_t timeout = kPeerDefaultTimeout;
            // Looked at by CheckDeadlinesLocked in the waiting states and in Closing. Attempting
            // is ended by ENet's own limit and Accepted by silence, so the value has no meaning
            // there.
            Time deadline = 0;
            // Outgoing: messages the server sent before our answer arrived (other channels may
            // overtake channel 0), delivered after the 14; at most kPeerEarlyMaxPackets of at most
            // kPeerEarlyMaxBytes together.
            std::vector<Packet*> early;
            // Sum of the lengths held in early. It must not exceed kPeerEarlyMaxBytes, because
            // HandleEventLocked subtracts it from that limit without a sign.
            size_t earlyBytes = 0;
        };

        // Header and bytes share one block: data points just behind the Packet, so a single free
        // releases both, and data must not be freed or replaced on its own. The bytes are copied,
        // so the source may go afterwards. Gives null when memory runs out, which PushLocked
        // ignores.
        Packet* PeerNewPacket(const SystemAddress& sender, const RakNetGUID& guid, const uint8_t* bytes, size_t length)
        {
            void* memory = std::malloc(sizeof(Packet) + (length > 0 ? length : 1));
            if (memory == nullptr)
                return nullptr;
            Packet* packet = new (memory) Packet();
            packet->systemAddress = sender;
            packet->guid = guid;
            packet->length = uint32_t(length);
            packet->bitSize = uint32_t(length * 8u);
            packet->data = reinterpret_cast<unsigned char*>(packet + 1);
            if (length > 0)
                std::memcpy(packet->data, bytes, length);
            return packet;
        }

        // Counterpart of PeerNewPacket: the object was built in malloc memory, so it takes an
        // explicit destructor call and free, not delete. It needs no lock and no state of the
        // peer, so a packet the caller still holds can be given back even after Shutdown.
        void PeerFreePacket(Packet* packet)
        {
            if (packet != nullptr)
            {
                packet->~Packet();
                std::free(packet);
            }
        }

        class RakPeer;
        // The peer whose host the network thread services right now (ENet's intercept hook has no user
        // pointer of its own).
        thread_local RakPeer* t_PeerServicing = nullptr;

        // Methods whose names end in Locked expect m_Mutex to be held; the public ones that need
        // it take it themselves. The mutex is not recursive, so a Locked method must not call a
        // public one that locks. The network thread runs ThreadMain and what ServiceLocked calls,
        // whereas plug-ins and RPC functions run on the caller's thread with no lock held.
        class RakPeer final : public RakPeerInterface
        {
        public:
            // The shift binds tighter than the &, so the mask is 0x7FFFFFFFFFFFFFFF and the top
            // bit is cleared. The GUID therefore cannot equal the unassigned value, whose 64 bits
            // are all set.
            RakPeer() : m_Guid(PeerRandom64() & ~uint64_t(0) >> 1) {}
            // The thread has to be joined before the members go, since destroying a joinable
            // std::thread ends the process. With a duration of 0 nobody is notified, and remote
            // systems find out by their time-outs.
            ~RakPeer() override { Shutdown(0, 0, LOW_PRIORITY); }

            bool Startup(unsigned short maxConnections, int threadSleepTimer, const SocketDescriptor* socketDescriptors, unsigned socketDescriptorCount, int threadPriority) override;
            void Shutdown(unsigned blockDuration, unsigned char orderingChannel, PacketPriority priority) override;
            bool IsActive() const override
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                return m_Host != nullptr;
            }
            bool Connect(const char* host, unsigned short remotePort, const char* passwordData, int passwordDataLength, unsigned connectionSocketIndex, unsigned sendConnectionAttemptCount, unsigned timeBetweenSendConnectionAttemptsMS, uint32_t timeoutTime) override;
            void CloseConnection(const AddressOrGUID& target, bool sendDisconnectionNotification, unsigned char orderingChannel, PacketPriority priority) override;
            bool IsConnected(const AddressOrGUID& target, bool includeInProgress, bool includeDisconnecting) const override;
            // Counts accepted connections of both directions; handshakes under way and closing
            // connections are left out.
            unsigned short NumberOfConnections() const override
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                return static_cast<unsigned short>(AcceptedCountLocked());
            }
            unsigned short GetMaximumNumberOfPeers() const override
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                return m_MaxConnections;
            }
            bool Send(const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char orderingChannel, const AddressOrGUID& target, bool broadcast) override
            {
                if (bitStream == nullptr)
                    return false;
                return Send(reinterpret_cast<const char*>(bitStream->GetData()), int(bitStream->GetNumberOfBytesUsed()), priority, reliability, orderingChannel, target, broadcast);
            }
            bool Send(const char* data, int length, PacketPriority priority, PacketReliability reliability, char orderingChannel, const AddressOrGUID& target, bool broadcast) override;
            Packet* Receive() override { return TakePacket(true); }
            Packet* ReceiveRaw() override { return TakePacket(false); }
            void DeallocatePacket(Packet* packet) override { PeerFreePacket(packet); }
            bool RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction functionPointer) override;
            const char* DispatchRPC(const unsigned char* data, unsigned length, const SystemAddress& sender) override;
            bool RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char orderingChannel, const AddressOrGUID& target, bool broadcast, const Time* includedTimestamp, NetworkID networkID, BitStream* replyFromTarget) override;
            bool RPCThroughProxy(const char* uniqueID, const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char orderingChannel, const SystemAddress& proxyAddress, const SystemAddress& destination, const Time* includedTimestamp) override;
            // A null or empty password clears the old one; a client then passes by giving none, as
            // both proofs cover the challenge alone. The value is read when a hello arrives, so a
            // change also affects handshakes still waiting, but not accepted connections.
            void SetIncomingPassword(const char* passwordData, int passwordDataLength) override
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (passwordData == nullptr || passwordDataLength <= 0)
                    m_IncomingPassword.clear();
                else
                    m_IncomingPassword.assign(passwordData, passwordData + passwordDataLength);
            }
            // The length works both ways: it enters as the buffer's capacity and leaves as the
            // password's full length, which may be more than was copied. With a capacity of 4 and
            // a 9-byte password, 4 bytes are written and 9 comes back. A null buffer only asks for
            // the length. No ending zero is added.
            void GetIncomingPassword(char* passwordData, int* passwordDataLength) const override
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (passwordDataLength == nullptr)
                    return;
                const int length = int(m_IncomingPassword.size());
                if (passwordData != nullptr && *passwordDataLength > 0)
                    std::memcpy(passwordData, m_IncomingPassword.data(), size_t(std::min(*passwordDataLength, length)));
                *passwordDataLength = length;
            }
            void DisableSecurity() override {}
            // Without effect: ENet pings quiet connections by itself, at the interval that
            // ApplyTimeoutLocked sets.
            void SetOccasionalPing(bool doPing) override { (void)doPing; }
            void SetTimeoutTime(uint32_t timeMS, const SystemAddress& target) override;
            SystemAddress GetInternalID(const SystemAddress& systemAddress) const override;
            RakNetGUID GetMyGUID() const override { return m_Guid; }
            // Also finds a connection still in its handshake. Its GUID is unassigned until the
            // other side has named itself, so an unassigned answer does not prove that there is no
            // connection.
            RakNetGUID GetGuidFromSystemAddress(const SystemAddress& address) const override
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                const PeerConnection* connection = FindLocked(AddressOrGUID(address), false, true);
                return connection != nullptr ? connection->guid : UNASSIGNED_RAKNET_GUID;
            }
            bool Ping(const char* host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections, unsigned connectionSocketIndex) override;
            // Attaching the same plug-in twice is ignored, so it is updated once per receive call.
            // The list does not own its plug-ins: one must be detached before it is destroyed, or
            // TakePacket would call a dead object.
            void AttachPlugin(PluginInterface* plugin) override
            {
                if (plugin == nullptr || std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
                    return;
                m_Plugins.push_back(plugin);
                plugin->OnAttach(this);
            }
            // A null or unattached plug-in is not in the list and gets no call. Otherwise the
            // entry is gone before OnDetach runs.
            void DetachPlugin(PluginInterface* plugin) override
            {
                auto it = std::find(m_Plugins.begin(), m_Plugins.end(), plugin);
                if (it == m_Plugins.end())
                    return;
                m_Plugins.erase(it);
                plugin->OnDetach(this);
            }

            // ENet's hook for datagrams it does not know: our unconnected ping and pong.
            int InterceptLocked(ENetHost* host);

        private:
            size_t AcceptedCountLocked() const
            {
                size_t count = 0;
                for (const auto& connection : m_Connections)
                    count += connection->state == PeerConnection::State::Accepted ? 1 : 0;
                return count;
            }
            PeerConnection* FindLocked(const AddressOrGUID& target, bool acceptedOnly, bool preferAccepted) const;
            void RemoveLocked(PeerConnection* connection);
            // A transport event reaches the caller as a packet of one byte in the same queue as
            // the messages, so it keeps its place among them: a 14 or 17 comes before the first
            // message of its connection, a 19 or 20 after the last.
            void ReportLocked(const SystemAddress& sender, const RakNetGUID& guid, uint8_t id)
            {
                PushLocked(PeerNewPacket(sender, guid, &id, 1));
            }
            // The queue owns the packet until TakePacket takes it out or Shutdown frees it. The
            // caller already holds m_Mutex, which fixes the order of the two mutexes: taking
            // m_Mutex while holding m_QueueMutex could deadlock.
            void PushLocked(Packet* packet)
            {
                if (packet == nullptr)
                    return;
                std::lock_guard<std::mutex> lock(m_QueueMutex);
                m_Incoming.push_back(packet);
            }
            void ApplyTimeoutLocked(PeerConnection& connection);
            void SendControlLocked(PeerConnection& connection, const uint8_t* bytes, size_t length);
            void ServiceLocked();
            void HandleEventLocked(const ENetEvent& event);
            void HandleControlLocked(PeerConnection& connection, const uint8_t* bytes, size_t length);
            void CheckDeadlinesLocked();
            void ThreadMain();
            void StopThread();
            Packet* TakePacket(bool runRpcs);
            bool SendBytes(const uint8_t* data, size_t length, PacketReliability reliability, char orderingChannel, const AddressOrGUID& target, bool broadcast);
            std::vector<uint8_t> BuildRpc(const char* uniqueID, const BitStream* bitStream, const Time* includedTimestamp) const;

            // Mutable so that the const queries can lock it. Shutdown holds it for its whole
            // waiting time, during which calls from other threads block.
            mutable std::mutex m_Mutex;
            ENetHost* m_Host = nullptr;
            std::thread m_Thread;
            std::atomic<bool> m_Running{false};
            std::mutex m_ThreadMutex;
            std::condition_variable m_ThreadStop;
            // When the host was last serviced, by anyone.
            std::atomic<Time> m_LastService{0};
            unsigned short m_MaxConnections = 0;
            // Written before the thread is created and left alone while it runs, so ThreadMain
            // reads it without m_Mutex.
            int m_ThreadSleep = 30;
            // Fixed for the object's life: it is read without a lock and stays the same after
            // Shutdown and a new Startup.
            const RakNetGUID m_Guid;
            std::vector<uint8_t> m_IncomingPassword;
            uint32_t m_DefaultTimeout = kPeerDefaultTimeout;
            std::vector<std::unique_ptr<PeerConnection>> m_Connections;
            // Packets for the caller, under their own mutex (taken after m_Mutex when both are held),
            // so that a caller polling for packets does not hold up the network thread.
            std::mutex m_QueueMutex;
            std::deque<Packet*> m_Incoming;

            // Caller's thread only.
            std::map<std::string, RPCFunction> m_Rpcs;
            std::vector<PluginInterface*> m_Plugins;
            std::string m_RpcError;
        };

        // ENet calls this from enet_host_service for an arriving datagram, on the thread that set
        // t_PeerServicing and holds m_Mutex. A 0 lets ENet read the datagram itself, a 1 marks it
        // as dealt with.
        int ENET_CALLBACK PeerIntercept(ENetHost* host, ENetEvent* event)
        {
            (void)event;
            return t_PeerServicing != nullptr ? t_PeerServicing->InterceptLocked(host) : 0;
        }

        // Only the first descriptor is used. On a peer that is already running the call returns
        // false and changes nothing; after the other failures m_Host is null and Startup can be
        // tried again. m_Mutex is held to the end, so the new thread cannot service a peer that is
        // only half set up.
        bool RakPeer::Startup(unsigned short maxConnections, int threadSleepTimer, const SocketDescriptor* socketDescriptors, unsigned socketDescriptorCount, int threadPriority)
        {
            (void)threadPriority;
            if (maxConnections == 0 || socketDescriptors == nullptr || socketDescriptorCount == 0 || !PeerEnetReady())
                return false;
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Host != nullptr)
                return false;
            ENetAddress address{};
            address.host = ENET_HOST_ANY;
            address.port = socketDescriptors[0].port;
            if (socketDescriptors[0].hostAddress[0] != 0 && !PeerResolve(socketDescriptors[0].hostAddress, socketDescriptors[0].port, address))
                return false;
            // A limit of 8 gives 12 slots. The limit itself is enforced in HandleControlLocked,
            // once a handshake in one of the extra slots has come as far as its hello. The two
            // zeros leave the bandwidth unlimited.
            ENetHost* host = enet_host_create(&address, size_t(maxConnections) + kPeerSpareSlots, kPeerChannelCount, 0, 0);
            if (host == nullptr)
                return false;
            host->intercept = PeerIntercept;
            // The library seeds its connection ids from the host's address and the time in seconds: a
            // peer started again at once could repeat the ids of its previous connections, which the
            // remote system would take for resends of those.
            host->randomSeed = enet_uint32(PeerRandom64());
            m_Host = host;
            m_MaxConnections = maxConnections;
            m_ThreadSleep = std::max(1, threadSleepTimer);
            m_Running = true;
            // std::thread throws when the system cannot give a thread. m_Mutex is still held, so
            // nobody else has used the new host and it can be destroyed at once.
            try
            {
                m_Thread = std::thread([this] { ThreadMain(); });
            }
            catch (...)
            {
                m_Running = false;
                enet_host_destroy(m_Host);
                m_Host = nullptr;
                return false;
            }
            return true;
        }

        // The order is fixed: thread, connections, host, queue. Packets not yet received are
        // freed, while those already handed out stay valid. The password, the default time-out,
        // the RPC table and the plug-ins are kept for a later Startup. On a stopped peer the call
        // simply returns.
        void RakPeer::Shutdown(unsigned blockDuration, unsigned char orderingChannel, PacketPriority priority)
        {
            (void)orderingChannel;
            (void)priority;
            // Must come before m_Mutex is taken: the thread may be waiting for that mutex, and
            // joining it with the mutex held would never end.
            StopThread();
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Host == nullptr)
                return;
            if (blockDuration > 0)
            {
                bool any = false;
                for (auto& connection : m_Connections)
                {
                    if (connection->peer != nullptr && connection->state != PeerConnection::State::Attempting)
                    {
                        // After what was sent: the library's immediate close drops queued messages,
                        // and the remote side drops received ones it has not handed out yet.
                        enet_peer_disconnect_later(connection->peer, kPeerNotifiedClose);
                        any = true;
                    }
                }
                // Give the notifications their acknowledgements, at most blockDuration.
                const Time end = GetTime() + blockDuration;
                // Events do not go to HandleEventLocked here, so arriving messages are destroyed
                // unread and no disconnection is reported. A round waits at most 5 ms, which keeps
                // the end time in view, and the loop ends early once all slots of the host are
                // disconnected.
                while (any && GetTime() < end)
                {
                    ENetEvent event;
                    t_PeerServicing = this;
                    const int serviced = enet_host_service(m_Host, &event, 5);
                    t_PeerServicing = nullptr;
                    if (serviced < 0)
                        break;
                    if (serviced > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
                        enet_packet_destroy(event.packet);
                    any = false;
                    for (size_t i = 0; i < m_Host->peerCount; ++i)
                        any = any || m_Host->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
                }
            }
            // This has to happen while the host exists, because destroying it frees the peers that
            // connection->peer points to.
            for (auto& connection : m_Connections)
            {
                for (Packet* packet : connection->early)
                    PeerFreePacket(packet);
                if (connection->peer != nullptr)
                    connection->peer->data = nullptr;
            }
            m_Connections.clear();
            // Without notification the remote systems simply stop hearing from us.
            enet_host_destroy(m_Host);
            m_Host = nullptr;
            std::lock_guard<std::mutex> queueLock(m_QueueMutex);
            for (Packet* packet : m_Incoming)
                PeerFreePacket(packet);
            m_Incoming.clear();
            m_MaxConnections = 0;
        }

        // True means that an attempt is under way or that a 16 was queued; the outcome arrives
        // later as a packet: 14, 15, 16, 18 or 23. Only socket index 0 is accepted. While an
        // attempt to the same address is unfinished, a second one is refused with false.
        bool RakPeer::Connect(const char* host, unsigned short remotePort, const char* passwordData, int passwordDataLength, unsigned connectionSocketIndex, unsigned sendConnectionAttemptCount, unsigned timeBetweenSendConnectionAttemptsMS, uint32_t timeoutTime)
        {
            if (connectionSocketIndex != 0 || host == nullptr || remotePort == 0)
                return false;
            ENetAddress address{};
            if (!PeerResolve(host, remotePort, address))
                return false;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (m_Host == nullptr)
                    return false;
                const SystemAddress remote(address.host, address.port);
                for (const auto& connection : m_Connections)
                {
                    // A closing connection does not stand in the way, so an address can be
                    // connected again before its old connection is gone. Two entries may then
                    // share the address, and lookups have to prefer the accepted one.
                    if (connection->address != remote || connection->state == PeerConnection::State::Closing)
                        continue;
                    if (connection->state != PeerConnection::State::Accepted)
                        return false;
                    // Connected already: answered here, as the remote system would.
                    ReportLocked(connection->address, connection->guid, ID_ALREADY_CONNECTED);
                    return true;
                }
                ENetPeer* peer = enet_host_connect(m_Host, &address, kPeerChannelCount, kPeerConnectMagic);
                if (peer == nullptr)
                    return false;
                auto connection = std::make_unique<PeerConnection>();
                connection->peer = peer;
                connection->address = PeerAddress(address, peer->incomingPeerID);
                connection->outgoing = true;
                connection->state = PeerConnection::State::Attempting;
                if (passwordData != nullptr && passwordDataLength > 0)
                    connection->password.assign(passwordData, passwordData + passwordDataLength);
                connection->timeout = timeoutTime != 0 ? timeoutTime : m_DefaultTimeout;
                // The attempt gets attempts × interval in all; the library resends its request within
                // that window, the first time after one interval.
                const unsigned attempts = std::max(1u, sendConnectionAttemptCount);
                const unsigned interval = std::max(1u, timeBetweenSendConnectionAttemptsMS);
                // 12 attempts 500 ms apart give a window of 6000 ms. The product is formed in 64
                // bits and capped, since two large 32-bit factors would overflow. The lower bound
                // of 1 on both factors matters as well: ENet takes a limit of 0 as a request for
                // its own default.
                const enet_uint32 window = enet_uint32(std::min<uint64_t>(uint64_t(attempts) * interval, 0x7FFFFFFFu));
                enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, window, window);
                // ENet's first resend delay is the round trip time plus 4 × the variance, so these
                // two values make it exactly one interval. They must be set before the flush
                // below, which sends the request and fixes that delay.
                peer->roundTripTime = interval;
                peer->roundTripTimeVariance = 0;
                // Marks the slot as ours: the CONNECT event of a peer without this pointer is
                // treated as an incoming connection. The object itself stays in place when the
                // unique_ptr is moved into the list.
                peer->data = connection.get();
                m_Connections.push_back(std::move(connection));
                enet_host_flush(m_Host);
            }
            return true;
        }

        // With preferAccepted, an accepted connection wins over an earlier match that is
        // unfinished or closing; without it, the first usable match ends the search. acceptedOnly
        // ignores the others altogether. The pointer is good only until the connection is removed,
        // so it must not be kept after m_Mutex is released.
        PeerConnection* RakPeer::FindLocked(const AddressOrGUID& target, bool acceptedOnly, bool preferAccepted) const
        {
            PeerConnection* found = nullptr;
            for (const auto& connection : m_Connections)
            {
                const bool matches = target.rakNetGuid != UNASSIGNED_RAKNET_GUID ? connection->guid == target.rakNetGuid : connection->address == target.systemAddress;
                if (!matches)
                    continue;
                const bool accepted = connection->state == PeerConnection::State::Accepted;
                if (accepted)
                    return connection.get();
                if (!acceptedOnly && found == nullptr)
                    found = connection.get();
                if (!preferAccepted && found != nullptr)
                    return found;
            }
            return found;
        }

        // Destroys the connection, so no pointer or reference to it may be used afterwards.
        // Nothing is reported or sent from here; callers do that first. A peer that is still
        // linked must forget the object, or a later event of its slot would reach freed memory.
        void RakPeer::RemoveLocked(PeerConnection* connection)
        {
            for (Packet* packet : connection->early)
                PeerFreePacket(packet);
            connection->early.clear();
            if (connection->peer != nullptr)
                connection->peer->data = nullptr;
            m_Connections.erase(std::remove_if(m_Connections.begin(), m_Connections.end(), [connection](const std::unique_ptr<PeerConnection>& item) { return item.get() == connection; }), m_Connections.end());
        }

        // The local caller gets no packet about its own close. With notification the entry stays
        // as Closing until ENet's DISCONNECT event or the 3000 ms deadline removes it. Without
        // notification, or while ENet's connect is still under way, it goes at once and the remote
        // system is left to its time-out.
        void RakPeer::CloseConnection(const AddressOrGUID& target, bool sendDisconnectionNotification, unsigned char orderingChannel, PacketPriority priority)
        {
            (void)orderingChannel;
            (void)priority;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (m_Host == nullptr)
                    return;
                PeerConnection* connection = FindLocked(target, false, true);
                if (connection == nullptr || connection->state == PeerConnection::State::Closing)
                    return;
                if (sendDisconnectionNotification && connection->peer != nullptr && connection->state != PeerConnection::State::Attempting)
                {
                    // After what was sent, as in Shutdown.
                    enet_peer_disconnect_later(connection->peer, kPeerNotifiedClose);
                    connection->state = PeerConnection::State::Closing;
                    connection->deadline = GetTime() + kPeerClosingLimit;
                }
                else
                {
                    // enet_peer_reset sends nothing and raises no DISCONNECT event, so the entry
                    // has to be removed here and not by HandleEventLocked.
                    if (connection->peer != nullptr)
                    {
                        connection->peer->data = nullptr;
                        enet_peer_reset(connection->peer);
                        connection->peer = nullptr;
                    }
                    RemoveLocked(connection);
                }
                enet_host_flush(m_Host);
            }
        }

        bool RakPeer::IsConnected(const AddressOrGUID& target, bool includeInProgress, bool includeDisconnecting) const
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            const PeerConnection* connection = FindLocked(target, false, true);
            if (connection == nullptr)
                return false;
            switch (connection->state)
            {
                case PeerConnection::State::Accepted:
                    return true;
                case PeerConnection::State::Closing:
                    return includeDisconnecting;
                // Attempting and the three waiting states, so a system that has reached us but not
                // yet sent its hello counts as in progress too.
                default:
                    return includeInProgress;
            }
        }

        // Turns the connection's time-out into ENet's settings. 1000 ms give a ping every 250 ms;
        // 10000 would give 2500 and is held to 500, and 20 would give 5 and is raised to 10.
        void RakPeer::ApplyTimeoutLocked(PeerConnection& connection)
        {
            // During Attempting the peer carries the window that Connect computed, and overwriting
            // it would change how long the attempt lasts. The stored time-out is applied when the
            // CONNECT event arrives.
            if (connection.peer == nullptr || connection.state == PeerConnection::State::Attempting)
                return;
            // The library pings a quiet connection every quarter of the time-out (at most every
            // 500 ms); silence for the whole time-out is noticed by CheckDeadlinesLocked, and the
            // library's own limit on unacknowledged messages is the same time.
            enet_peer_ping_interval(connection.peer, std::clamp<enet_uint32>(connection.timeout / 4u, 10u, ENET_PEER_PING_INTERVAL));
            enet_peer_timeout(connection.peer, ENET_PEER_TIMEOUT_LIMIT, connection.timeout, connection.timeout);
        }

        // A time of 0 is ignored. The unassigned address stands for everyone: the default for
        // later connections and each existing one. Any other address leaves the default alone. A
        // connection still in Attempting only stores the value for later.
        void RakPeer::SetTimeoutTime(uint32_t timeMS, const SystemAddress& target)
        {
            if (timeMS == 0)
                return;
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (target == UNASSIGNED_SYSTEM_ADDRESS)
                m_DefaultTimeout = timeMS;
            for (auto& connection : m_Connections)
            {
                if (target == UNASSIGNED_SYSTEM_ADDRESS || connection->address == target)
                {
                    connection->timeout = timeMS;
                    ApplyTimeoutLocked(*connection);
                }
            }
        }

        // The argument is not looked at: the answer is this peer's own bound address, the same for
        // each remote system, or the unassigned address while the peer is stopped.
        SystemAddress RakPeer::GetInternalID(const SystemAddress& systemAddress) const
        {
            (void)systemAddress;
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Host == nullptr)
                return UNASSIGNED_SYSTEM_ADDRESS;
            SystemAddress own(m_Host->address.host, m_Host->address.port);
            if (own.binaryAddress == ENET_HOST_ANY)
            {
                // Bound to every interface: the loopback address stands for this machine.
                const uint8_t loopback[4] = {127, 0, 0, 1};
                // Copied as bytes because binaryAddress holds network byte order in memory; a
                // plain integer constant would depend on the machine's byte order.
                std::memcpy(&own.binaryAddress, loopback, 4);
            }
            return own;
        }

        // Reliable and on channel 0, so handshake messages arrive once and in the order sent. ENet
        // owns the packet as soon as enet_peer_send accepts it; only after a refusal is it still
        // ours to destroy. The caller is not told of a failure.
        void RakPeer::SendControlLocked(PeerConnection& connection, const uint8_t* bytes, size_t length)
        {
            if (connection.peer == nullptr)
                return;
            ENetPacket* packet = enet_packet_create(bytes, length, ENET_PACKET_FLAG_RELIABLE);
            if (packet != nullptr && enet_peer_send(connection.peer, 0, packet) != 0)
                enet_packet_destroy(packet);
        }

        // Turns one ENet event into state changes and queued packets. ServiceLocked destroys the
        // packet of a RECEIVE event afterwards, so bytes that outlive this call are copied. The
        // connection may be gone on return, since a DISCONNECT or a broken handshake removes it.
        void RakPeer::HandleEventLocked(const ENetEvent& event)
        {
            PeerConnection* connection = event.peer != nullptr ? static_cast<PeerConnection*>(event.peer->data) : nullptr;
            const Time now = GetTime();
            switch (event.type)
            {
                case ENET_EVENT_TYPE_CONNECT:
                {
                    // The library passes its packets to us unthrottled: the layers above pace them.
                    enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
                    if (connection != nullptr)
                    {
                        // Our attempt reached the library's peer: now our handshake.
                        connection->state = PeerConnection::State::AwaitingChallenge;
                        // One deadline covers both the challenge and the answer; it is not renewed
                        // when the challenge arrives.
                        connection->deadline = now + connection->timeout;
                        ApplyTimeoutLocked(*connection);
                        return;
                    }
                    // Turned away before a PeerConnection exists, so there is nothing to remove or
                    // report.
                    if (event.data != kPeerConnectMagic)
                    {
                        enet_peer_disconnect_now(event.peer, 0);
                        return;
                    }
                    auto incoming = std::make_unique<PeerConnection>();
                    incoming->peer = event.peer;
                    incoming->address = PeerAddress(event.peer->address, event.peer->incomingPeerID);
                    // Must be set before ApplyTimeoutLocked runs, which does nothing in the
                    // initial state, Attempting.
                    incoming->state = PeerConnection::State::AwaitingHello;
                    incoming->timeout = m_DefaultTimeout;
                    incoming->deadline = now + incoming->timeout;
                    const uint64_t first = PeerRandom64(), second = PeerRandom64();
                    PeerPut64(incoming->nonce, first);
                    PeerPut64(incoming->nonce + 8, second);
                    event.peer->data = incoming.get();
                    ApplyTimeoutLocked(*incoming);
                    // 2 + 16 + 8 = 26 bytes, the exact length that the client's
                    // HandleControlLocked demands of a challenge.
                    uint8_t challenge[2 + kPeerNonceSize + 8];
                    challenge[0] = kPeerChallenge;
                    challenge[1] = kPeerHandshakeVersion;
                    std::memcpy(challenge + 2, incoming->nonce, kPeerNonceSize);
                    PeerPut64(challenge + 2 + kPeerNonceSize, m_Guid.g);
                    SendControlLocked(*incoming, challenge, sizeof(challenge));
                    // Comes last because the move leaves incoming empty.
                    m_Connections.push_back(std::move(incoming));
                    return;
                }
                case ENET_EVENT_TYPE_DISCONNECT:
                {
                    if (connection == nullptr)
                        return;
                    connection->peer = nullptr;
                    event.peer->data = nullptr;
                    // ENet raises the same event for a remote close, an unanswered attempt and a
                    // time-out, so the state decides what is reported. For an accepted connection
                    // the event's data decides further: 19 means the remote system closed it with
                    // notification, another value that it was lost. AwaitingHello and Closing
                    // report nothing: the caller has not heard of the first and already knows
                    // about the second.
                    switch (connection->state)
                    {
                        case PeerConnection::State::Attempting:
                        case PeerConnection::State::AwaitingChallenge:
                        case PeerConnection::State::AwaitingAnswer:
                            ReportLocked(connection->address, connection->guid, ID_CONNECTION_ATTEMPT_FAILED);
                            break;
                        case PeerConnection::State::Accepted:
                            ReportLocked(connection->address, connection->guid, event.data == kPeerNotifiedClose ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST);
                            break;
                        default:
                            break;
                    }
                    RemoveLocked(connection);
                    return;
                }
                case ENET_EVENT_TYPE_RECEIVE:
                {
                    const uint8_t* bytes = event.packet->data;
                    const size_t length = event.packet->dataLength;
                    if (connection == nullptr)
                        return;
                    if (event.channelID == 0)
                    {
                        // This may remove the connection, so nothing after it may use the pointer.
                        HandleControlLocked(*connection, bytes, length);
                        return;
                    }
                    if (length == 0)
                        return;
                    if (connection->state == PeerConnection::State::Accepted)
                        PushLocked(PeerNewPacket(connection->address, connection->guid, bytes, length));
                    else if (connection->outgoing && (connection->state == PeerConnection::State::AwaitingChallenge || connection->state == PeerConnection::State::AwaitingAnswer))
                    {
                        // earlyBytes stays within the limit, so the subtraction cannot wrap. With
                        // 1,000,000 bytes held, 48,576 are left: a message of 50,000 bytes is
                        // dropped, even if it was sent reliably, while a smaller one after it
                        // still fits.
                        if (connection->early.size() >= kPeerEarlyMaxPackets || length > kPeerEarlyMaxBytes - connection->earlyBytes)
                            return;
                        Packet* packet = PeerNewPacket(connection->address, connection->guid, bytes, length);
                        if (packet != nullptr)
                        {
                            connection->early.push_back(packet);
                            connection->earlyBytes += length;
                        }
                    }
                    // Anything else comes from a system that has not passed the handshake: dropped.
                    return;
                }
                default:
                    return;
            }
        }

        // A message counts only if its kind, direction, state and exact length all fit, and each
        // branch that handles one returns. Whatever falls through to the end breaks the connection
        // off, for example a second hello or an answer with an unknown outcome. A new kind of
        // message therefore needs its own branch.
        void RakPeer::HandleControlLocked(PeerConnection& connection, const uint8_t* bytes, size_t length)
        {
            // enet_peer_disconnect_now raises no event on this side, so the failure is reported
            // and the entry removed here. Afterwards the reference is dangling, so each use must
            // be the last thing the method does.
            const auto breakOff = [&]() {
                // A broken handshake: an outgoing attempt fails, an incoming one is dropped.
                if (connection.outgoing && connection.state != PeerConnection::State::Accepted && connection.state != PeerConnection::State::Closing)
                    ReportLocked(connection.address, connection.guid, ID_CONNECTION_ATTEMPT_FAILED);
                if (connection.peer != nullptr)
                {
                    connection.peer->data = nullptr;
                    enet_peer_disconnect_now(connection.peer, 0);
                    connection.peer = nullptr;
                }
                RemoveLocked(&connection);
            };
            // The length is tested first, because bytes[1] exists only from two bytes on.
            if (length < 2 || bytes[1] != kPeerHandshakeVersion)
            {
                breakOff();
                return;
            }
            if (bytes[0] == kPeerChallenge && connection.outgoing && connection.state == PeerConnection::State::AwaitingChallenge && length == 2 + kPeerNonceSize + 8)
            {
                // Remembered so that the GUID in the answer can be compared with it.
                connection.guid = RakNetGUID(PeerGet64(bytes + 2 + kPeerNonceSize));
                // The password itself does not travel; the hello carries the digest of the 16
                // challenge bytes followed by the password. Without a password the digest covers
                // the challenge alone.
                const PeerDigest proof = ComputePeerDigest(bytes + 2, kPeerNonceSize, connection.password.data(), connection.password.size());
                // Overwritten first, because clear only sets the size to 0 and leaves the old
                // bytes in the buffer.
                std::fill(connection.password.begin(), connection.password.end(), uint8_t(0));
                connection.password.clear();
                // 42 bytes: kind and version take 2 and the GUID 8, so the 32-byte digest starts
                // at offset 10, where the server reads it.
                uint8_t hello[2 + 8 + 32];
                hello[0] = kPeerHello;
                hello[1] = kPeerHandshakeVersion;
                PeerPut64(hello + 2, m_Guid.g);
                std::memcpy(hello + 10, proof.data(), proof.size());
                SendControlLocked(connection, hello, sizeof(hello));
                connection.state = PeerConnection::State::AwaitingAnswer;
                return;
            }
            if (bytes[0] == kPeerHello && !connection.outgoing && connection.state == PeerConnection::State::AwaitingHello && length == 2 + 8 + 32)
            {
                connection.guid = RakNetGUID(PeerGet64(bytes + 2));
                PeerDigest proof;
                std::memcpy(proof.data(), bytes + 10, proof.size());
                // The order must match the client's computation: challenge first, then password.
                // The incoming password is taken as it is now, not as it was when the challenge
                // went out.
                const PeerDigest expected = ComputePeerDigest(connection.nonce, kPeerNonceSize, m_IncomingPassword.data(), m_IncomingPassword.size());
                uint8_t outcome = ID_CONNECTION_REQUEST_ACCEPTED;
                // The password is tested first, so 16 and 18 are given only to a system that has
                // proved it. The count is tested last and only while the outcome is still 14, so a
                // system that is already connected hears 16 even when the server is full.
                if (!PeerSameDigest(proof, expected))
                    outcome = ID_INVALID_PASSWORD;
                else
                {
                    for (const auto& other : m_Connections)
                    {
                        if (other.get() != &connection && other->state == PeerConnection::State::Accepted && (other->address == connection.address || other->guid == connection.guid))
                            outcome = ID_ALREADY_CONNECTED;
                    }
                    // This connection is still in AwaitingHello and therefore not in the count:
                    // with a limit of 8, the eighth is let in at a count of 7 and the ninth is
                    // refused at 8.
                    if (outcome == ID_CONNECTION_REQUEST_ACCEPTED && AcceptedCountLocked() >= m_MaxConnections)
                        outcome = ID_NO_FREE_INCOMING_CONNECTIONS;
                }
                uint8_t answer[2 + 1 + 8];
                answer[0] = kPeerAnswer;
                answer[1] = kPeerHandshakeVersion;
                answer[2] = outcome;
                PeerPut64(answer + 3, m_Guid.g);
                SendControlLocked(connection, answer, sizeof(answer));
                if (outcome == ID_CONNECTION_REQUEST_ACCEPTED)
                {
                    // From here on SendBytes finds this connection. Its messages use other
                    // channels than the answer and may overtake it, which is the case the client's
                    // early list covers.
                    connection.state = PeerConnection::State::Accepted;
                    ReportLocked(connection.address, connection.guid, ID_NEW_INCOMING_CONNECTION);
                }
                else
                {
                    // The answer leaves first; then the library closes the connection.
                    connection.state = PeerConnection::State::Closing;
                    // The refusal goes to the client only; the local caller gets no packet about
                    // it. The deadline removes the entry if the client never acknowledges the
                    // answer.
                    connection.deadline = GetTime() + kPeerClosingLimit;
                    enet_peer_disconnect_later(connection.peer, 0);
                }
                return;
            }
            if (bytes[0] == kPeerAnswer && connection.outgoing && connection.state == PeerConnection::State::AwaitingAnswer && length == 3 + 8)
            {
                const uint8_t outcome = bytes[2];
                // The answer has to name the same GUID as the challenge did; otherwise the attempt
                // ends with a 15.
                if (RakNetGUID(PeerGet64(bytes + 3)) != connection.guid)
                {
                    breakOff();
                    return;
                }
                if (outcome == ID_CONNECTION_REQUEST_ACCEPTED)
                {
                    connection.state = PeerConnection::State::Accepted;
                    ReportLocked(connection.address, connection.guid, ID_CONNECTION_REQUEST_ACCEPTED);
                    // Delivered after the 14, so the caller hears of the connection before its
                    // first message. The queue owns the packets now, and emptying the list keeps
                    // RemoveLocked from freeing them a second time.
                    for (Packet* packet : connection.early)
                        PushLocked(packet);
                    connection.early.clear();
                    connection.earlyBytes = 0;
                    return;
                }
                if (outcome == ID_ALREADY_CONNECTED || outcome == ID_NO_FREE_INCOMING_CONNECTIONS || outcome == ID_INVALID_PASSWORD)
                {
                    // The server closes the connection once its answer is acknowledged.
                    ReportLocked(connection.address, connection.guid, outcome);
                    // Closing silences the DISCONNECT event that follows, so the caller gets the
                    // refusal alone and not a 15 as well.
                    connection.state = PeerConnection::State::Closing;
                    connection.deadline = GetTime() + kPeerClosingLimit;
                    return;
                }
            }
            breakOff();
        }

        // Must run after the socket has been read, as in ServiceLocked: datagrams that waited
        // while nobody serviced the host then count as signs of life.
        void RakPeer::CheckDeadlinesLocked()
        {
            const Time now = GetTime();
            // Collected first, because RemoveLocked erases from the list that the loops walk
            // through. The two loops pick different states, so no connection is taken twice.
            std::vector<PeerConnection*> expired;
            for (const auto& connection : m_Connections)
            {
                const bool timed = connection->state == PeerConnection::State::AwaitingChallenge || connection->state == PeerConnection::State::AwaitingAnswer || connection->state == PeerConnection::State::AwaitingHello || connection->state == PeerConnection::State::Closing;
                if (timed && now >= connection->deadline)
                    expired.push_back(connection.get());
            }
            // A connection silent for its time-out is lost. The library would notice too, but only at
            // its next resend after the time-out, which backs off; the remote system's pings (and its
            // acknowledgements of ours) come every quarter of the time-out while it lives.
            const enet_uint32 enetNow = enet_time_get();
            // lastReceiveTime belongs to ENet's own 32-bit millisecond clock and cannot be
            // compared with GetTime. The macro allows for that clock's wrap-around.
            for (const auto& connection : m_Connections)
            {
                if (connection->state == PeerConnection::State::Accepted && connection->peer != nullptr && ENET_TIME_DIFFERENCE(enetNow, connection->peer->lastReceiveTime) >= connection->timeout)
                    expired.push_back(connection.get());
            }
            for (PeerConnection* connection : expired)
            {
                // An incoming connection that sent no valid hello and one in Closing are removed
                // without a report, as in the DISCONNECT event.
                if (connection->state == PeerConnection::State::Accepted)
                    ReportLocked(connection->address, connection->guid, ID_CONNECTION_LOST);
                else if (connection->outgoing && connection->state != PeerConnection::State::Closing)
                    ReportLocked(connection->address, connection->guid, ID_CONNECTION_ATTEMPT_FAILED);
                if (connection->peer != nullptr)
                {
                    // Told, in case it still listens (a system that never sent its hello, say).
                    connection->peer->data = nullptr;
                    enet_peer_disconnect_now(connection->peer, 0);
                    connection->peer = nullptr;
                }
                RemoveLocked(connection);
            }
        }

        // Called under m_Mutex by whichever thread finds work to do, the caller's or the network
        // thread. The loop takes one event after another until ENet has none left or fails, and
        // the results wait in m_Incoming for TakePacket.
        void RakPeer::ServiceLocked()
        {
            if (m_Host == nullptr)
                return;
            // The intercept hook finds its peer through this, so it must be set whenever
            // enet_host_service runs.
            t_PeerServicing = this;
            ENetEvent event;
            while (enet_host_service(m_Host, &event, 0) > 0)
            {
                HandleEventLocked(event);
                // A packet delivered with an event belongs to us. HandleEventLocked has copied
                // what it keeps, and the packet outlives the connection even if that was just
                // removed.
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            }
            t_PeerServicing = nullptr;
            CheckDeadlinesLocked();
            // Sends what the handlers queued, such as a challenge or an answer, now and not at the
            // next service.
            enet_host_flush(m_Host);
            m_LastService = GetTime();
        }

        // Does nothing when the thread was never started or is already joined, so Shutdown can be
        // called repeatedly and again by the destructor.
        void RakPeer::StopThread()
        {
            if (!m_Thread.joinable())
                return;
            {
                // Without this lock the change could fall between the thread's test of m_Running
                // and its going to sleep; the notification would then be lost and the join would
                // last a whole sleep time longer.
                std::lock_guard<std::mutex> lock(m_ThreadMutex);
                m_Running = false;
            }
            m_ThreadStop.notify_all();
            m_Thread.join();
        }

        // m_ThreadMutex is released only during the wait, so it is held when m_Mutex is taken
        // below. Taking the two the other way round elsewhere could deadlock.
        void RakPeer::ThreadMain()
        {
            std::unique_lock<std::mutex> wait(m_ThreadMutex);
            while (m_Running)
            {
                // A true result means stop; false means that the sleep time has passed without a
                // stop.
                if (m_ThreadStop.wait_for(wait, std::chrono::milliseconds(m_ThreadSleep), [this] { return !m_Running.load(); }))
                    break;
                // With a sleep time of 30 ms and a service 12 ms ago, this round is skipped: the
                // caller is servicing the host itself, and the thread leaves m_Mutex alone.
                if (GetTime() - m_LastService.load() < Time(m_ThreadSleep))
                    continue;
                std::lock_guard<std::mutex> lock(m_Mutex);
                ServiceLocked();
            }
        }

        // Runs with m_Mutex held, inside ServiceLocked or the wait in Shutdown, before ENet has
        // read the datagram. One that starts with the magic and has a kind byte gets a 1 even when
        // malformed, so ENet does not try to parse it.
        int RakPeer::InterceptLocked(ENetHost* host)
        {
            const uint8_t* bytes = host->receivedData;
            const size_t length = host->receivedDataLength;
            // The length comes first: it must cover the 6 magic bytes before they are compared,
            // and the seventh byte is the kind read below.
            if (bytes == nullptr || length < sizeof(kPeerOfflineMagic) + 1 || std::memcmp(bytes, kPeerOfflineMagic, sizeof(kPeerOfflineMagic)) != 0)
                return 0;
            const uint8_t kind = bytes[sizeof(kPeerOfflineMagic)];
            const uint8_t* body = bytes + sizeof(kPeerOfflineMagic) + 1;
            const size_t bodyLength = length - sizeof(kPeerOfflineMagic) - 1;
            if (kind == kPeerOfflinePing && bodyLength == 9)
            {
                const bool onlyWhenAccepting = body[8] != 0;
                // A full peer stays silent when the flag is set; the sender of the ping gets no
                // refusal.
                if (!onlyWhenAccepting || AcceptedCountLocked() < m_MaxConnections)
                {
                    // The ping's 8 time bytes go back untouched. They were read from the sender's
                    // clock, so the sender can subtract them from its present time to get the
                    // round trip, and the two clocks need not agree.
                    uint8_t pong[sizeof(kPeerOfflineMagic) + 1 + 16];
                    std::memcpy(pong, kPeerOfflineMagic, sizeof(kPeerOfflineMagic));
                    pong[sizeof(kPeerOfflineMagic)] = kPeerOfflinePong;
                    std::memcpy(pong + sizeof(kPeerOfflineMagic) + 1, body, 8);
                    PeerPut64(pong + sizeof(kPeerOfflineMagic) + 9, m_Guid.g);
                    ENetBuffer buffer;
                    buffer.data = pong;
                    buffer.dataLength = sizeof(pong);
                    (void)enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
                }
                return 1;
            }
            if (kind == kPeerOfflinePong && bodyLength == 16)
            {
                // The caller receives 9 bytes, the id and the time; the GUID is in the packet's
                // guid field. The index 0xFFFF shows that no connection belongs to the sender.
                uint8_t message[9];
                message[0] = ID_PONG;
                std::memcpy(message + 1, body, 8);
                PushLocked(PeerNewPacket(PeerAddress(host->receivedAddress, 0xFFFF), RakNetGUID(PeerGet64(body + 8)), message, sizeof(message)));
                return 1;
            }
            // Ours but malformed: not the library's either.
            return 1;
        }

        // Works outside any connection and without resends. True means that the whole datagram was
        // handed to the socket; a ping or pong that gets lost is not reported.
        bool RakPeer::Ping(const char* host, unsigned short remotePort, bool onlyReplyOnAcceptingConnections, unsigned connectionSocketIndex)
        {
            ENetAddress address{};
            if (connectionSocketIndex != 0 || host == nullptr || !PeerResolve(host, remotePort, address))
                return false;
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Host == nullptr)
                return false;
            uint8_t ping[sizeof(kPeerOfflineMagic) + 1 + 9];
            std::memcpy(ping, kPeerOfflineMagic, sizeof(kPeerOfflineMagic));
            ping[sizeof(kPeerOfflineMagic)] = kPeerOfflinePing;
            PeerPut64(ping + sizeof(kPeerOfflineMagic) + 1, GetTime());
            // The last of the 16 bytes, which InterceptLocked on the other side reads as body[8].
            ping[sizeof(ping) - 1] = onlyReplyOnAcceptingConnections ? 1 : 0;
            ENetBuffer buffer;
            buffer.data = ping;
            buffer.dataLength = sizeof(ping);
            return enet_socket_send(m_Host->socket, &address, &buffer, 1) == int(sizeof(ping));
        }

        // Send, RPC and RPCThroughProxy all end here. True means that ENet took the message for at
        // least one target, not that it arrived. In a broadcast the target names the system to
        // leave out, and an unassigned one leaves out nobody; otherwise it names the single
        // receiver, whose connection must be accepted.
        bool RakPeer::SendBytes(const uint8_t* data, size_t length, PacketReliability reliability, char orderingChannel, const AddressOrGUID& target, bool broadcast)
        {
            // char may be signed: a channel of -1 becomes 255 and fails the range test below.
            const unsigned ordering = static_cast<unsigned char>(orderingChannel);
            if (data == nullptr || length == 0 || ordering >= kOrderingChannelCount)
                return false;
            enet_uint32 flags = 0;
            unsigned kind = 0;
            switch (reliability)
            {
                case UNRELIABLE:
                    flags = ENET_PACKET_FLAG_UNSEQUENCED;
                    break;
                // Flags of 0 select ENet's sequenced unreliable delivery, which drops a message
                // older than the newest received. UNRELIABLE shares this ENet channel, but its
                // unsequenced flag takes it out of that order.
                case UNRELIABLE_SEQUENCED:
                    break;
                // RELIABLE has an ENet channel of its own because ENet orders reliable messages
                // within a channel: sharing one, a lost message of either reliable kind would hold
                // up the other kind.
                case RELIABLE:
                    flags = ENET_PACKET_FLAG_RELIABLE;
                    kind = 1;
                    break;
                case RELIABLE_ORDERED:
                    flags = ENET_PACKET_FLAG_RELIABLE;
                    kind = 2;
                    break;
                default:
                    return false;
            }
            // Ordering channel 5 with RELIABLE gives 1 + 15 + 1 = 17. The leading 1 keeps channel
            // 0 for the handshake, and the largest result, 96, fits into 8 bits.
            const enet_uint8 channel = enet_uint8(1 + 3 * ordering + kind);
            bool sent = false;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (m_Host == nullptr)
                    return false;
                std::vector<PeerConnection*> targets;
                if (broadcast)
                {
                    for (const auto& connection : m_Connections)
                    {
                        const bool excluded = target.rakNetGuid != UNASSIGNED_RAKNET_GUID ? connection->guid == target.rakNetGuid : connection->address == target.systemAddress;
                        if (connection->state == PeerConnection::State::Accepted && !excluded)
                            targets.push_back(connection.get());
                    }
                }
                else if (PeerConnection* connection = FindLocked(target, true, true))
                    targets.push_back(connection);
                if (targets.empty())
                    return false;
                // One packet, shared by every target; the library frees it after the last send.
                ENetPacket* packet = enet_packet_create(data, length, flags);
                if (packet == nullptr)
                    return false;
                // The send must stand to the left of the ||: the other way round, the first
                // success would skip the remaining targets.
                for (PeerConnection* connection : targets)
                    sent = enet_peer_send(connection->peer, channel, packet) == 0 || sent;
                // No target took the packet, so ENet will not free it. This has to come before the
                // flush, which may send the packet and free it, leaving the pointer invalid.
                if (packet->referenceCount == 0)
                    enet_packet_destroy(packet);
                if (sent)
                    enet_host_flush(m_Host);
            }
            return sent;
        }

        bool RakPeer::Send(const char* data, int length, PacketPriority priority, PacketReliability reliability, char orderingChannel, const AddressOrGUID& target, bool broadcast)
        {
            (void)priority;
            // Tested before the cast, which would turn a negative length into a huge size.
            if (length <= 0)
                return false;
            return SendBytes(reinterpret_cast<const uint8_t*>(data), size_t(length), reliability, orderingChannel, target, broadcast);
        }

        // Returns the next message meant for the caller, or null once neither the queue nor the
        // socket yields one. Messages taken by a plug-in or run as RPCs do not end the loop, so
        // one call may run several functions. No lock is held around those calls, so they may use
        // the peer's public methods.
        Packet* RakPeer::TakePacket(bool runRpcs)
        {
            // Walks a copy, because a plug-in may attach or detach one during its call, which
            // would invalidate the iterators of m_Plugins.
            for (PluginInterface* plugin : std::vector<PluginInterface*>(m_Plugins))
                plugin->Update(this);
            for (;;)
            {
                Packet* packet = nullptr;
                // Round 0 tries the queue and, if it is empty, services the host; round 1 tries
                // the queue once more. The queue's lock is released before m_Mutex is taken, in
                // keeping with the order of the two mutexes.
                for (int round = 0; round < 2 && packet == nullptr; ++round)
                {
                    {
                        std::lock_guard<std::mutex> lock(m_QueueMutex);
                        if (!m_Incoming.empty())
                        {
                            packet = m_Incoming.front();
                            m_Incoming.pop_front();
                            break;
                        }
                    }
                    if (round == 0)
                    {
                        // Nothing queued: read what the socket holds.
                        std::lock_guard<std::mutex> lock(m_Mutex);
                        if (m_Host == nullptr)
                            return nullptr;
                        ServiceLocked();
                    }
                }
                if (packet == nullptr)
                    return nullptr;
                bool consumed = false;
                for (PluginInterface* plugin : std::vector<PluginInterface*>(m_Plugins))
                {
                    // A plug-in that returns true does not get the packet to keep: it is freed
                    // just below. After a false the next plug-in sees it, and the caller in the
                    // end.
                    if (plugin->OnReceive(this, packet))
                    {
                        consumed = true;
                        break;
                    }
                }
                if (consumed)
                {
                    PeerFreePacket(packet);
                    continue;
                }
                // GetPacketIdentifier looks past a timestamp, so timestamped calls are run here
                // too. The error text of DispatchRPC is dropped; a caller who wants it takes the
                // packet with ReceiveRaw and dispatches it itself.
                if (runRpcs && GetPacketIdentifier(*packet) == ID_RPC)
                {
                    (void)DispatchRPC(packet->data, packet->length, packet->systemAddress);
                    PeerFreePacket(packet);
                    continue;
                }
                return packet;
            }
        }

        // Registering a name again replaces its function. Names are 1 to 255 bytes long and
        // compared byte for byte. The table has no lock, so this belongs on the thread that
        // receives.
        bool RakPeer::RegisterAsRemoteProcedureCall(const char* uniqueID, RPCFunction functionPointer)
        {
            if (uniqueID == nullptr || functionPointer == nullptr)
                return false;
            const size_t length = std::strlen(uniqueID);
            if (length == 0 || length > kPeerMaxRpcName)
                return false;
            m_Rpcs[uniqueID] = functionPointer;
            return true;
        }

        // An RPC message: [27, 8-byte time,] 11, 8-bit name length, the name, 32-bit count of argument
        // bits, the argument bytes.
        std::vector<uint8_t> RakPeer::BuildRpc(const char* uniqueID, const BitStream* bitStream, const Time* includedTimestamp) const
        {
            std::vector<uint8_t> message;
            const size_t nameLength = uniqueID != nullptr ? std::strlen(uniqueID) : 0;
            // The empty result tells both callers that the name cannot be sent; a valid message
            // has at least 7 bytes.
            if (nameLength == 0 || nameLength > kPeerMaxRpcName)
                return message;
            const uint32_t bits = bitStream != nullptr ? bitStream->GetNumberOfBitsUsed() : 0;
            // Rounded up to whole bytes, so 12 bits take 2. A three-letter name with 12 argument
            // bits then makes 1 + 1 + 3 + 4 + 2 = 11 bytes, or 20 with the timestamp.
            const uint32_t bytes = (bits + 7u) / 8u;
            message.reserve(9 + 2 + nameLength + 4 + bytes);
            if (includedTimestamp != nullptr)
            {
                message.push_back(ID_TIMESTAMP);
                uint8_t time[8];
                PeerPut64(time, *includedTimestamp);
                message.insert(message.end(), time, time + 8);
            }
            message.push_back(ID_RPC);
            message.push_back(uint8_t(nameLength));
            message.insert(message.end(), uniqueID, uniqueID + nameLength);
            // Most significant byte first, as DispatchRPC reads it: 12 bits are written as 00 00
            // 00 0C.
            for (int i = 0; i < 4; ++i)
                message.push_back(uint8_t(bits >> (24 - 8 * i)));
            if (bytes > 0)
                message.insert(message.end(), bitStream->GetData(), bitStream->GetData() + bytes);
            return message;
        }

        bool RakPeer::RPC(const char* uniqueID, const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char orderingChannel, const AddressOrGUID& target, bool broadcast, const Time* includedTimestamp, NetworkID networkID, BitStream* replyFromTarget)
        {
            (void)priority;
            // The message has no field for an object id or a reply, so a call that asks for either
            // is refused and not sent without it.
            if (!(networkID == UNASSIGNED_NETWORK_ID) || replyFromTarget != nullptr)
                return false;
            const std::vector<uint8_t> message = BuildRpc(uniqueID, bitStream, includedTimestamp);
            return !message.empty() && SendBytes(message.data(), message.size(), reliability, orderingChannel, target, broadcast);
        }

        // Wraps the bytes that RPC would send, putting an id and the final destination in front,
        // and sends the whole to the proxy alone. True therefore says nothing about the
        // destination, only that the message was queued for the proxy.
        bool RakPeer::RPCThroughProxy(const char* uniqueID, const BitStream* bitStream, PacketPriority priority, PacketReliability reliability, char orderingChannel, const SystemAddress& proxyAddress, const SystemAddress& destination, const Time* includedTimestamp)
        {
            (void)priority;
            const std::vector<uint8_t> call = BuildRpc(uniqueID, bitStream, includedTimestamp);
            if (call.empty())
                return false;
            BitStream message;
            message.Write(uint8_t(134));
            message.Write(destination);
            message.Write(call.data(), unsigned(call.size()));
            return SendBytes(message.GetData(), message.GetNumberOfBytesUsed(), reliability, orderingChannel, AddressOrGUID(proxyAddress), false);
        }

        // Returns null after running the function, otherwise a text that stays valid until the
        // next failing call. Must be called without m_Mutex, which the GUID lookup below takes.
        // Each length is checked before the bytes it covers are read; bytes behind the arguments
        // are ignored.
        const char* RakPeer::DispatchRPC(const unsigned char* data, unsigned length, const SystemAddress& sender)
        {
            const auto fail = [this](const std::string& text) {
                m_RpcError = text;
                return m_RpcError.c_str();
            };
            if (data == nullptr || length == 0)
                return fail("Empty RPC packet from " + sender.ToString());
            size_t position = 0;
            Time timestamp = 0;
            if (data[0] == ID_TIMESTAMP)
            {
                // The prefix, 8 time bytes and the id make 10 bytes, and data[9] is read below.
                if (length < 10)
                    return fail("Truncated RPC timestamp from " + sender.ToString());
                timestamp = PeerGet64(data + 1);
                position = 9;
            }
            if (data[position] != ID_RPC)
                return fail("Packet " + std::to_string(data[position]) + " from " + sender.ToString() + " is not an RPC");
            ++position;
            if (position >= length)
                return fail("Truncated RPC name from " + sender.ToString());
            const size_t nameLength = data[position++];
            // position is at most length here, so the difference cannot wrap. The 4 covers the bit
            // count that follows the name.
            if (nameLength == 0 || length - position < nameLength + 4)
                return fail("Truncated RPC name from " + sender.ToString());
            // Copied because the name in the message has no ending zero, which functionName needs.
            const std::string name(reinterpret_cast<const char*>(data + position), nameLength);
            position += nameLength;
            const uint32_t bits = (uint32_t(data[position]) << 24) | (uint32_t(data[position + 1]) << 16) | (uint32_t(data[position + 2]) << 8) | uint32_t(data[position + 3]);
            position += 4;
            // Computed in 64 bits: in 32 bits a count of 0xFFFFFFFF plus 7 would wrap to 6, come
            // out as 0 bytes and pass the test.
            if ((uint64_t(bits) + 7u) / 8u > length - position)
                return fail("RPC '" + name + "' from " + sender.ToString() + " claims more argument bits than it carries");
            auto it = m_Rpcs.find(name);
            if (it == m_Rpcs.end())
                return fail("Unknown RPC '" + name + "' from " + sender.ToString());
            RPCParameters parameters;
            // Points into the message, and the name and the parameters live only as long as this
            // call, so the function must copy what it wants to keep.
            parameters.input = bits > 0 ? data + position : nullptr;
            parameters.numberOfBitsOfData = bits;
            parameters.sender = sender;
            // Looked up now and not taken from the packet: it is unassigned if the sender's
            // connection has ended since the message was queued.
            parameters.senderGuid = GetGuidFromSystemAddress(sender);
            parameters.recipient = this;
            // 0 when the message carried no timestamp.
            parameters.remoteTimestamp = timestamp;
            parameters.functionName = name.c_str();
            it->second(&parameters);
            return nullptr;
        }
    }

    // The caller owns the new peer and hands it back through DestroyRakPeerInterface. It stays
    // idle until Startup.
    RakPeerInterface* RakNetworkFactory::GetRakPeerInterface()
    {
        return new RakPeer();
    }

    // The destructor shuts the peer down with a duration of 0, so remote systems are notified only
    // if Shutdown was called with a longer one before. Packets the caller still holds are not
    // tracked by the peer and are not freed here.
    void RakNetworkFactory::DestroyRakPeerInterface(RakPeerInterface* peer)
    {
        delete peer;
    }
}
