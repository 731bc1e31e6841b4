#pragma once
// The NAT facilitator of the multiplayer tests. Systems connect to it; a request to open NAT to a
// connected system's GUID is answered, by default, by introducing the two: the requester gets 74
// naming the target (initiator byte 1), the target gets 74 naming the requester (byte 0). On command
// it answers every request with 69, 71 or 73 instead (wire formats: NatPunchthroughClient.h).
#include <map>
#include <vector>

#include "Testing/NetworkServices/LoopbackService.h"

namespace netservices
{
    class Facilitator : public LoopbackService
    {
    public:
        enum class Answer
        {
            Introduce,
            TargetNotConnected,      // 69
            ConnectionToTargetLost,  // 71
            PunchthroughFailed,      // 73, with the initiator bit of AnswerWith
        };

        ~Facilitator() override { Stop(); }

        void AnswerWith(Answer answer, bool initiatorBit = true);
        // The GUIDs the requests named, in order.
        [[nodiscard]] std::vector<peernet::RakNetGUID> Requests() const;
        // Systems connected now.
        [[nodiscard]] size_t ConnectedCount() const;

    protected:
        void OnPacket(peernet::Packet& packet) override;

    private:
        void ReplyTo(const peernet::Packet& request, peernet::RakNetGUID target);

        std::map<uint64_t, peernet::SystemAddress> m_Connected;  // by GUID
        std::vector<peernet::RakNetGUID> m_Requests;
        Answer m_Answer = Answer::Introduce;
        bool m_InitiatorBit = true;
    };
}
