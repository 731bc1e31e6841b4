#pragma once
// The NAT plug-ins of the peer transport. NatPunchthroughClient asks a facilitator, to which the peer
// is connected, to open the way to another system connected there (OpenNAT); the facilitator's
// answers arrive as packets 69 (target not connected), 71 (connection to the target lost), 73
// (punch-through failed) and 74 (succeeded). NatTypeDetectionClient asks a connection tester what
// kind of NAT the peer sits behind; the answer arrives as packet 108 with the type byte (0 none,
// 1 full cone, 2 address restricted, 3 port restricted, 4 symmetric).
//
// Wire (big-endian, addresses as the complement of the binary address and the 16-bit port):
//   peer to facilitator: 68, 64-bit target GUID
//   facilitator to peer: 69 or 71, 64-bit target GUID
//                        73, 1 bit "this side initiated", 7 bits 0, 64-bit target GUID
//                        74, 1 byte "this side initiated", the other system's address, its GUID
//   peer to tester:      107
//   tester to peer:      108, 1 byte NAT type
// The plug-in hands 73 and 74 on as coming from the other system: their packet's GUID (and for 74
// the address) become the ones the facilitator named, so that the caller connects to the sender.
#include "Platform/PeerTransport/RakPeerInterface.h"

namespace peernet
{
    // The requests of the two plug-ins (their answers use the ids of PeerMessageIds.h).
    inline constexpr uint8_t ID_NAT_PUNCHTHROUGH_REQUEST = 68;
    inline constexpr uint8_t ID_NAT_TYPE_DETECTION_REQUEST = 107;

    class NatPunchthroughClient : public PluginInterface
    {
    public:
        // Asks the facilitator (a connected system) to introduce this peer to the destination. False
        // when the plug-in is not attached or the request could not be sent.
        [[nodiscard]] bool OpenNAT(RakNetGUID destination, const SystemAddress& facilitator);
        [[nodiscard]] RakPeerInterface* GetPeer() const { return m_Peer; }

        void OnAttach(RakPeerInterface* peer) override { m_Peer = peer; }
        void OnDetach(RakPeerInterface* peer) override;
        [[nodiscard]] bool OnReceive(RakPeerInterface* peer, Packet* packet) override;

    private:
        RakPeerInterface* m_Peer = nullptr;
    };

    class NatTypeDetectionClient : public PluginInterface
    {
    public:
        // Asks the tester (a connected system) for this peer's NAT type; false when not attached or
        // the request could not be sent.
        [[nodiscard]] bool DetectNATType(const SystemAddress& tester);

        void OnAttach(RakPeerInterface* peer) override { m_Peer = peer; }
        void OnDetach(RakPeerInterface* peer) override;

    private:
        RakPeerInterface* m_Peer = nullptr;
    };
}
