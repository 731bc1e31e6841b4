/*
 * Answers the two questions a device can ask the tester, following a reply mode that the test
 * scripts beforehand. OnPacket tells the requests apart by their first byte, records them and then
 * replies as m_Reply says, either with a message to the sender or by opening a connection to the
 * port it named. Requests are recorded in Silent mode too, so a test can see that a question
 * arrived although it got no answer.
 */
#include "Testing/NetworkServices/ConnectionTesterService.h"

#include "Platform/PeerTransport/NatPunchthroughClient.h"

namespace netservices
{
    namespace
    {
        constexpr uint8_t kTesterRequest = 253;
        constexpr uint8_t kTesterPortBlocked = 254;
    }

    void ConnectionTesterService::SetReply(Reply reply, uint8_t natType)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Reply = reply;
        m_NatType = natType;
    }

    std::vector<uint32_t> ConnectionTesterService::PortRequests() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_PortRequests;
    }

    int ConnectionTesterService::NatTypeRequests() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_NatTypeRequests;
    }

    void ConnectionTesterService::OnPacket(peernet::Packet& packet)
    {
        const auto send = [&](const peernet::BitStream& message) {
            (void)Peer()->Send(&message, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, packet.systemAddress, false);
        };
        if (packet.data[0] == kTesterRequest)
        {
            peernet::BitStream stream = ServicePacketStream(packet);
            // Skips the message id tested above, so that the read starts at the port.
            stream.IgnoreBits(8);
            uint32_t port = 0;
            if (!stream.Read(port))
                return;
            m_PortRequests.push_back(port);
            // An out-of-range port is recorded but gets no connection: cast to 16 bits, 70000
            // would turn into 4464.
            if (m_Reply == Reply::ConnectBack && port != 0 && port <= 0xFFFF)
                (void)Peer()->Connect("127.0.0.1", uint16_t(port), nullptr, 0, 0, 12, 500);
            else if (m_Reply == Reply::PortBlocked)
            {
                peernet::BitStream blocked;
                blocked.Write(kTesterPortBlocked);
                send(blocked);
            }
        }
        else if (packet.data[0] == peernet::ID_NAT_TYPE_DETECTION_REQUEST)
        {
            ++m_NatTypeRequests;
            if (m_Reply == Reply::Silent)
                return;
            peernet::BitStream result;
            result.Write(peernet::ID_NAT_TYPE_RESULT);
            result.Write(m_NatType);
            send(result);
        }
    }
}
