#include "Testing/NetworkServices/Facilitator.h"

#include "Platform/PeerTransport/NatPunchthroughClient.h"

namespace netservices
{
    void Facilitator::AnswerWith(Answer answer, bool initiatorBit)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Answer = answer;
        m_InitiatorBit = initiatorBit;
    }

    std::vector<peernet::RakNetGUID> Facilitator::Requests() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }

    size_t Facilitator::ConnectedCount() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Connected.size();
    }

    void Facilitator::OnPacket(peernet::Packet& packet)
    {
        switch (packet.data[0])
        {
            case peernet::ID_NEW_INCOMING_CONNECTION:
                m_Connected[packet.guid.g] = packet.systemAddress;
                break;
            case peernet::ID_DISCONNECTION_NOTIFICATION:
            case peernet::ID_CONNECTION_LOST:
                m_Connected.erase(packet.guid.g);
                break;
            case peernet::ID_NAT_PUNCHTHROUGH_REQUEST:
            {
                peernet::BitStream stream = ServicePacketStream(packet);
                stream.IgnoreBits(8);
                peernet::RakNetGUID target;
                if (!stream.Read(target))
                    break;
                m_Requests.push_back(target);
                ReplyTo(packet, target);
                break;
            }
            default:
                break;
        }
    }

    void Facilitator::ReplyTo(const peernet::Packet& request, peernet::RakNetGUID target)
    {
        const auto send = [this](const peernet::BitStream& message, const peernet::SystemAddress& to) {
            (void)Peer()->Send(&message, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, to, false);
        };
        peernet::BitStream reply;
        const auto found = m_Connected.find(target.g);
        if (m_Answer == Answer::TargetNotConnected || (m_Answer == Answer::Introduce && found == m_Connected.end()))
        {
            reply.Write(peernet::ID_NAT_TARGET_NOT_CONNECTED);
            reply.Write(target);
        }
        else if (m_Answer == Answer::ConnectionToTargetLost)
        {
            reply.Write(peernet::ID_NAT_CONNECTION_TO_TARGET_LOST);
            reply.Write(target);
        }
        else if (m_Answer == Answer::PunchthroughFailed)
        {
            reply.Write(peernet::ID_NAT_PUNCHTHROUGH_FAILED);
            reply.Write(m_InitiatorBit);
            const unsigned char padding = 0;
            reply.WriteBits(&padding, 7);
            reply.Write(target);
        }
        else
        {
            peernet::BitStream toTarget;
            toTarget.Write(peernet::ID_NAT_PUNCHTHROUGH_SUCCEEDED);
            toTarget.Write(uint8_t(0));
            toTarget.Write(request.systemAddress);
            toTarget.Write(request.guid);
            send(toTarget, found->second);
            reply.Write(peernet::ID_NAT_PUNCHTHROUGH_SUCCEEDED);
            reply.Write(uint8_t(1));
            reply.Write(found->second);
            reply.Write(target);
        }
        send(reply, request.systemAddress);
    }
}
