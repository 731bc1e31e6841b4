#pragma once
// The relay proxy of the multiplayer tests. A server registers (136) and gets a relay port, or 0
// once the ports are used up; a client connects and asks to be relayed to a server (132), named by
// its address or its relay port. The proxy then tells the server (135 around a 131 carrying the
// proxy version), wraps what the client sends (133 prefix or any other message) into 135 naming the
// client, unwraps the server's 134 to the named client, and tells the server 135/19 when a client
// goes.
#include <map>
#include <string>
#include <vector>

#include "Testing/NetworkServices/LoopbackService.h"

namespace netservices
{
    class RelayProxy : public LoopbackService
    {
    public:
        // The version the proxy reports in 136 and in its 131.
        static constexpr int32_t kProxyVersion = 2;

        // At most relayPortLimit servers get a port, counted up from firstRelayPort.
        explicit RelayProxy(int relayPortLimit = 4, uint16_t firstRelayPort = 40000);
        ~RelayProxy() override { Stop(); }

        // What a client's 132 carried (the password is kept for the test to compare, never printed).
        struct ConnectRequest
        {
            peernet::SystemAddress server;
            bool hasPassword = false;
            std::string password;
            bool useNAT = false;
        };
        [[nodiscard]] std::vector<ConnectRequest> ConnectRequests() const;
        // The ids of the messages relayed to servers (the inner id, after a timestamp) and to clients.
        [[nodiscard]] std::vector<uint8_t> RelayedToServers() const;
        [[nodiscard]] std::vector<uint8_t> RelayedToClients() const;
        // The inner ids of the client messages that came behind the 133 prefix.
        [[nodiscard]] std::vector<uint8_t> PrefixedFromClients() const;

    protected:
        void OnPacket(peernet::Packet& packet) override;

    private:
        struct Server
        {
            peernet::SystemAddress address;
            uint16_t relayPort = 0;
        };
        void RegisterServer(const peernet::Packet& packet);
        void ConnectClient(const peernet::Packet& packet);
        void RelayToServer(const peernet::SystemAddress& client, const unsigned char* data, unsigned length);
        void RelayToClient(const peernet::Packet& packet);
        void Send(const peernet::BitStream& message, const peernet::SystemAddress& to);

        int m_RelayPortLimit;
        uint16_t m_NextRelayPort;
        std::vector<Server> m_Servers;
        std::map<peernet::SystemAddress, peernet::SystemAddress> m_ClientServers;  // client to server
        std::vector<ConnectRequest> m_ConnectRequests;
        std::vector<uint8_t> m_RelayedToServers;
        std::vector<uint8_t> m_RelayedToClients;
        std::vector<uint8_t> m_PrefixedFromClients;
    };
}
