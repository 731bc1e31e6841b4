/*
 * Sends the NAT requests to a facilitator or tester and rewrites the facilitator's answers before
 * the application sees them. Both plug-ins hold the peer from OnAttach to OnDetach and can send
 * only in between; the punch-through one also looks at each received packet to replace its sender.
 */
#include "Platform/PeerTransport/NatPunchthroughClient.h"

namespace peernet
{
    namespace
    {
        // 74's size: id, initiator byte, address (4 + 2), GUID.
        constexpr uint32_t kNatSucceededLength = 1 + 1 + 6 + 8;
        // 73's size: id, the initiator bit padded to a byte, GUID.
        constexpr uint32_t kNatFailedLength = 1 + 1 + 8;
    }

    bool NatPunchthroughClient::OpenNAT(RakNetGUID destination, const SystemAddress& facilitator)
    {
        if (m_Peer == nullptr)
            return false;
        BitStream request;
        // The constant is a uint8_t, so exactly one byte goes out.
        request.Write(ID_NAT_PUNCHTHROUGH_REQUEST);
        request.Write(destination.g);
        return m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
    }

    void NatPunchthroughClient::OnDetach(RakPeerInterface* peer)
    {
        if (peer == m_Peer)
            m_Peer = nullptr;
    }

    // Changes the packet's sender fields, never its data, and returns false in every case. An
    // answer of another length passes through unchanged.
    bool NatPunchthroughClient::OnReceive(RakPeerInterface* peer, Packet* packet)
    {
        (void)peer;
        // Must precede the look at data[0], which an empty packet doesn't have.
        if (packet == nullptr || packet->length == 0)
            return false;
        // On loopback nothing stands between the two systems, so the introduction is the whole
        // punch-through: the packet now names the system the facilitator introduced.
        if (packet->data[0] == ID_NAT_PUNCHTHROUGH_SUCCEEDED && packet->length == kNatSucceededLength)
        {
            BitStream stream(packet->data, packet->length, false);
            // Steps over the id and the initiator byte.
            stream.IgnoreBits(16);
            SystemAddress other;
            uint64_t guid = 0;
            // Both values are read before the packet is touched, so it can't end up with a new
            // address and an old GUID.
            if (stream.Read(other) && stream.Read(guid))
            {
                packet->systemAddress = other;
                packet->guid = RakNetGUID(guid);
            }
        }
        else if (packet->data[0] == ID_NAT_PUNCHTHROUGH_FAILED && packet->length == kNatFailedLength)
        {
            BitStream stream(packet->data, packet->length, false);
            // The id, the initiator bit and its 7 padding bits. This answer carries no address, so
            // the packet keeps the one it came with.
            stream.IgnoreBits(16);
            uint64_t guid = 0;
            if (stream.Read(guid))
                packet->guid = RakNetGUID(guid);
        }
        return false;
    }

    bool NatTypeDetectionClient::DetectNATType(const SystemAddress& tester)
    {
        if (m_Peer == nullptr)
            return false;
        BitStream request;
        request.Write(ID_NAT_TYPE_DETECTION_REQUEST);
        return m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, tester, false);
    }

    void NatTypeDetectionClient::OnDetach(RakPeerInterface* peer)
    {
        if (peer == m_Peer)
            m_Peer = nullptr;
    }
}
