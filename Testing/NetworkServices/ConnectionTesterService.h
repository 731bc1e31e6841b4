#pragma once
// The connection tester of the multiplayer tests. A device connects to it and asks either for a test
// of its public address (253 with the port of its game peer) or for its NAT type (107). Scripted, the
// tester connects back to the device's port from its own address, answers 254 (port blocked),
// answers the NAT type question with 108 and a scripted type byte, or stays silent.
#include <vector>

#include "Testing/NetworkServices/LoopbackService.h"

namespace netservices
{
    class ConnectionTesterService : public LoopbackService
    {
    public:
        enum class Reply
        {
            ConnectBack,   // 253: connect to the device's port; 107: answer the scripted type
            PortBlocked,   // 253: answer 254; 107: answer the scripted type
            Silent,        // answer nothing
        };

        ~ConnectionTesterService() override { Stop(); }

        void SetReply(Reply reply, uint8_t natType = 0);
        // The ports of the 253 requests, in order.
        [[nodiscard]] std::vector<uint32_t> PortRequests() const;
        [[nodiscard]] int NatTypeRequests() const;

    protected:
        void OnPacket(peernet::Packet& packet) override;

    private:
        Reply m_Reply = Reply::ConnectBack;
        uint8_t m_NatType = 0;
        std::vector<uint32_t> m_PortRequests;
        int m_NatTypeRequests = 0;
    };
}
