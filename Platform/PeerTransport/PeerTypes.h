#pragma once
// The peer transport's small value types: a system's address, its 64-bit GUID, a target that is one
// or the other, send priorities and reliabilities, a received packet, and the transport's
// millisecond clock. Nothing here reaches the network; RakPeerInterface.h does.
#include <cstddef>
#include <cstdint>
#include <string>

namespace peernet
{
    // The transport's clock: milliseconds of the system's monotonic clock, which every process of one
    // machine shares, so that times written by one player can be compared by another on the host.
    using Time = uint64_t;
    [[nodiscard]] Time GetTime();
    // Gives up the processor for at least the given milliseconds (0: yields once).
    void SleepMilliseconds(unsigned milliseconds);

    // An IPv4 system: the binary address in network byte order, the port in host order, and the
    // index of the connection the transport keeps for it (informational; not compared).
    struct SystemAddress
    {
        uint32_t binaryAddress = 0xFFFFFFFFu;
        uint16_t port = 0xFFFF;
        uint16_t systemIndex = 0xFFFF;

        SystemAddress() = default;
        SystemAddress(uint32_t binaryAddressNetworkOrder, uint16_t hostOrderPort) : binaryAddress(binaryAddressNetworkOrder), port(hostOrderPort) {}

        // Dotted text ("127.0.0.1"), or a host name looked up through the system's resolver (first
        // IPv4 answer). False, leaving the address unchanged, when the text names no IPv4 host.
        [[nodiscard]] bool SetBinaryAddress(const char* hostOrDottedText);
        // "a.b.c.d:port", or "a.b.c.d" without the port; the unassigned address gives "UNASSIGNED".
        [[nodiscard]] std::string ToString(bool writePort = true) const;

        // Address and port; the system index is not part of the identity.
        bool operator==(const SystemAddress& other) const { return binaryAddress == other.binaryAddress && port == other.port; }
        bool operator!=(const SystemAddress& other) const { return !(*this == other); }
        bool operator<(const SystemAddress& other) const { return binaryAddress < other.binaryAddress || (binaryAddress == other.binaryAddress && port < other.port); }
    };

    // A peer's identity for its lifetime: chosen at random when the peer is created and carried by
    // the connection handshake.
    struct RakNetGUID
    {
        uint64_t g = ~uint64_t(0);

        RakNetGUID() = default;
        explicit RakNetGUID(uint64_t value) : g(value) {}
        // Decimal text of the 64-bit value; the unassigned GUID gives "UNASSIGNED_RAKNET_GUID".
        [[nodiscard]] std::string ToString() const;
        bool operator==(const RakNetGUID& other) const { return g == other.g; }
        bool operator!=(const RakNetGUID& other) const { return g != other.g; }
        bool operator<(const RakNetGUID& other) const { return g < other.g; }
    };

    inline const SystemAddress UNASSIGNED_SYSTEM_ADDRESS{};
    inline const RakNetGUID UNASSIGNED_RAKNET_GUID{};

    // A send target named by its address or by its GUID; the GUID wins when it is assigned.
    struct AddressOrGUID
    {
        RakNetGUID rakNetGuid;
        SystemAddress systemAddress;

        AddressOrGUID() = default;
        AddressOrGUID(const SystemAddress& address) : systemAddress(address) {}
        AddressOrGUID(const RakNetGUID& guid) : rakNetGuid(guid) {}
        [[nodiscard]] bool IsUndefined() const { return rakNetGuid == UNASSIGNED_RAKNET_GUID && systemAddress == UNASSIGNED_SYSTEM_ADDRESS; }
    };

    // The id of a networked object an RPC may address. The transport calls plain functions only, so
    // every call carries the unassigned id.
    struct NetworkID
    {
        uint64_t id = ~uint64_t(0);
        bool operator==(const NetworkID& other) const { return id == other.id; }
    };
    inline const NetworkID UNASSIGNED_NETWORK_ID{};

    // Accepted for the shape of the send calls; every message leaves at once, whatever its priority.
    enum PacketPriority : int
    {
        SYSTEM_PRIORITY = 0,
        HIGH_PRIORITY = 1,
        MEDIUM_PRIORITY = 2,
        LOW_PRIORITY = 3,
    };

    enum PacketReliability : int
    {
        // May be lost, duplicated never, may arrive in any order.
        UNRELIABLE = 0,
        // May be lost; one older than the newest received on its channel is dropped.
        UNRELIABLE_SEQUENCED = 1,
        // Arrives once; not ordered against the other reliabilities.
        RELIABLE = 2,
        // Arrives once, in send order within its ordering channel.
        RELIABLE_ORDERED = 3,
    };

    // Ordering channels of the send calls: 0 to 31.
    inline constexpr unsigned kOrderingChannelCount = 32;

    // A received message. data[0] is the message id (27 then an 8-byte big-endian time and the id at
    // data[9] for a timestamped message). Owned by the peer until RakPeerInterface::DeallocatePacket.
    struct Packet
    {
        SystemAddress systemAddress;
        RakNetGUID guid;
        uint32_t length = 0;
        uint32_t bitSize = 0;
        unsigned char* data = nullptr;
    };

    // The message id of a packet: byte 0, or byte 9 when byte 0 is the timestamp prefix and the packet
    // holds at least 10 bytes; 255 for an empty packet.
    [[nodiscard]] unsigned char GetPacketIdentifier(const Packet& packet);
}
