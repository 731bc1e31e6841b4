#include "Testing/NetworkServices/RelayProxy.h"

namespace netservices
{
    namespace
    {
        constexpr uint8_t kRelayClientSetupRequest = 131;
        constexpr uint8_t kRelayConnectRequest = 132;
        constexpr uint8_t kRelayToServer = 133;
        constexpr uint8_t kRelayToClient = 134;
        constexpr uint8_t kRelayedFromClient = 135;
        constexpr uint8_t kRelaySetup = 136;

        uint8_t RelayInnerID(const unsigned char* data, unsigned length)
        {
            if (length == 0)
                return 0;
            if (data[0] == peernet::ID_TIMESTAMP && length >= 10)
                return data[9];
            return data[0];
        }
    }

    RelayProxy::RelayProxy(int relayPortLimit, uint16_t firstRelayPort) : m_RelayPortLimit(relayPortLimit), m_NextRelayPort(firstRelayPort) {}

    std::vector<RelayProxy::ConnectRequest> RelayProxy::ConnectRequests() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_ConnectRequests;
    }

    std::vector<uint8_t> RelayProxy::RelayedToServers() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_RelayedToServers;
    }

    std::vector<uint8_t> RelayProxy::RelayedToClients() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_RelayedToClients;
    }

    std::vector<uint8_t> RelayProxy::PrefixedFromClients() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_PrefixedFromClients;
    }

    void RelayProxy::Send(const peernet::BitStream& message, const peernet::SystemAddress& to)
    {
        (void)Peer()->Send(&message, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, to, false);
    }

    void RelayProxy::OnPacket(peernet::Packet& packet)
    {
        const peernet::SystemAddress sender = packet.systemAddress;
        const uint8_t id = packet.data[0];
        if (id == peernet::ID_NEW_INCOMING_CONNECTION || id == peernet::ID_INTERNAL_PING)
            return;
        if (id == peernet::ID_DISCONNECTION_NOTIFICATION || id == peernet::ID_CONNECTION_LOST)
        {
            const auto client = m_ClientServers.find(sender);
            if (client != m_ClientServers.end())
            {
                const unsigned char gone = peernet::ID_DISCONNECTION_NOTIFICATION;
                RelayToServer(sender, &gone, 1);
                m_ClientServers.erase(client);
            }
            for (auto it = m_Servers.begin(); it != m_Servers.end(); ++it)
                if (it->address == sender)
                {
                    m_Servers.erase(it);
                    break;
                }
            return;
        }
        if (id == kRelaySetup)
            RegisterServer(packet);
        else if (id == kRelayConnectRequest)
            ConnectClient(packet);
        else if (id == kRelayToClient)
            RelayToClient(packet);
        else if (m_ClientServers.count(sender) != 0)
        {
            if (id == kRelayToServer)
            {
                m_PrefixedFromClients.push_back(RelayInnerID(packet.data + 1, packet.length - 1));
                RelayToServer(sender, packet.data + 1, packet.length - 1);
            }
            else
                RelayToServer(sender, packet.data, packet.length);
        }
    }

    void RelayProxy::RegisterServer(const peernet::Packet& packet)
    {
        uint16_t port = 0;
        for (const Server& server : m_Servers)
            if (server.address == packet.systemAddress)
                port = server.relayPort;
        if (port == 0 && int(m_Servers.size()) < m_RelayPortLimit)
        {
            port = m_NextRelayPort++;
            m_Servers.push_back(Server{packet.systemAddress, port});
        }
        peernet::BitStream reply;
        reply.Write(kRelaySetup);
        reply.Write(kProxyVersion);
        reply.Write(port);
        Send(reply, packet.systemAddress);
    }

    void RelayProxy::ConnectClient(const peernet::Packet& packet)
    {
        peernet::BitStream stream = ServicePacketStream(packet);
        stream.IgnoreBits(8);
        int32_t one = 0;
        ConnectRequest request;
        if (!stream.Read(one) || !stream.Read(request.server) || !stream.Read(request.hasPassword))
            return;
        if (request.hasPassword)
        {
            uint64_t length = 0;
            // The length comes from the client: no more than the message holds.
            if (!stream.Read(length) || length > stream.GetNumberOfUnreadBits() / 8u)
                return;
            request.password.resize(size_t(length));
            if (length != 0 && !stream.Read(request.password.data(), unsigned(length)))
                return;
        }
        if (!stream.Read(request.useNAT))
            return;
        m_ConnectRequests.push_back(request);

        const Server* target = nullptr;
        for (const Server& server : m_Servers)
            if (server.address == request.server || server.relayPort == request.server.port)
                target = &server;
        if (target == nullptr)
        {
            Peer()->CloseConnection(packet.systemAddress, true);
            return;
        }
        m_ClientServers[packet.systemAddress] = target->address;
        peernet::BitStream hello;
        hello.Write(kRelayClientSetupRequest);
        hello.Write(kProxyVersion);
        RelayToServer(packet.systemAddress, hello.GetData(), hello.GetNumberOfBytesUsed());
    }

    void RelayProxy::RelayToServer(const peernet::SystemAddress& client, const unsigned char* data, unsigned length)
    {
        const auto found = m_ClientServers.find(client);
        if (found == m_ClientServers.end() || length == 0)
            return;
        peernet::BitStream relayed;
        relayed.Write(kRelayedFromClient);
        relayed.Write(client);
        relayed.Write(data, length);
        m_RelayedToServers.push_back(RelayInnerID(data, length));
        Send(relayed, found->second);
    }

    void RelayProxy::RelayToClient(const peernet::Packet& packet)
    {
        peernet::BitStream stream = ServicePacketStream(packet);
        stream.IgnoreBits(8);
        peernet::SystemAddress client;
        if (!stream.Read(client) || packet.length <= 7)
            return;
        const auto found = m_ClientServers.find(client);
        if (found == m_ClientServers.end() || found->second != packet.systemAddress)
            return;
        m_RelayedToClients.push_back(RelayInnerID(packet.data + 7, packet.length - 7));
        (void)Peer()->Send(reinterpret_cast<const char*>(packet.data + 7), int(packet.length - 7), peernet::HIGH_PRIORITY,
                           peernet::RELIABLE_ORDERED, 0, client, false);
    }
}
