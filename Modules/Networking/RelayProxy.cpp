// The manager's side of the relay proxy: a server's relay registration and the messages the proxy
// relays from its clients; a client's request to be relayed to its server.
#include <string>

#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkManager.h"
#include "Runtime/Objects/Core/EngineMessages.h"

using peernet::BitStream;
using peernet::SystemAddress;

namespace
{
    // The value the relay messages carry where the proxy expects a 1.
    const int32_t kRelayProtocolWord = 1;
}

void NetworkManager::SendProxyRelaySetup()
{
    m_ScratchStream.Reset();
    m_ScratchStream.Write(uint8_t(ID_PROXY_RELAY_SETUP));
    m_ScratchStream.Write(kRelayProtocolWord);
    if (m_Peer->Send(&m_ScratchStream, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, m_ProxyAddress, false))
        NetworkLogInfo(this, "Sending init req. to proxy server at %s", m_ProxyAddress.ToString().c_str());
    else
        NetworkError(this, "Failed to send server init to proxy server.");
}

void NetworkManager::SendProxyConnectRequest()
{
    m_ScratchStream.Reset();
    m_ScratchStream.Write(uint8_t(ID_PROXY_CONNECT_REQUEST));
    m_ScratchStream.Write(kRelayProtocolWord);
    m_ScratchStream.Write(m_ServerAddress);
    m_ScratchStream.Write(!m_ServerPassword.empty());
    if (!m_ServerPassword.empty())
    {
        m_ScratchStream.Write(uint64_t(m_ServerPassword.size()));
        m_ScratchStream.Write(m_ServerPassword.data(), unsigned(m_ServerPassword.size()));
    }
    m_ScratchStream.Write(m_UseNAT);
    m_ScratchStream.Write(kRelayProtocolWord);
    if (!m_Peer->Send(&m_ScratchStream, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, m_ProxyAddress, false))
        NetworkError(this, "Failed to send client init to server.");
}

void NetworkManager::HandleProxyRelaySetup()
{
    const peernet::Packet& packet = *m_CurrentPacket;
    // Only the proxy this server registered with answers: anyone else would set the relay port.
    if (!m_UseProxy || m_PeerType != kNetworkServer || packet.systemAddress != m_ProxyAddress)
    {
        NetworkError(this, "Ignored a relay setup from %s: it is not the proxy server of this server.", packet.systemAddress.ToString().c_str());
        return;
    }
    BitStream stream(packet.data, packet.length, false);
    stream.IgnoreBits(8);
    int32_t version = 0;
    uint16_t port = 0;
    if (!stream.Read(version) || !stream.Read(port))
    {
        NetworkError(this, "Ignored a relay setup from %s: the message ends before its relay port.", packet.systemAddress.ToString().c_str());
        return;
    }
    NetworkLogFull(this, "Proxy version %d", version);
    if (port != 0)
    {
        m_RelayPort = port;
        NetworkLogFull(this, "Successfully initialized relay service from proxy server. Using port %u.", unsigned(port));
        SendEngineMessage(kOnServerInitializedMessage, -2);
    }
    else
    {
        NetworkLogFull(this, "Failed to initialize relay service from proxy server. No available ports reported.");
        SendEngineMessage(kOnServerInitializedMessage, -1);
    }
}

void NetworkManager::HandleProxyRelayedMessage()
{
    const peernet::Packet& packet = *m_CurrentPacket;
    // Relayed messages name the client they come from: taken only by a server in proxy mode, and only
    // from the proxy it registered with, or any directly connected system could speak (and
    // disconnect) as any other player. The proxy's address is never taken from a packet.
    if (!m_UseProxy || m_PeerType != kNetworkServer)
    {
        NetworkError(this, "Ignored a relayed message from %s: proxy support not enabled.", packet.systemAddress.ToString().c_str());
        return;
    }
    if (packet.systemAddress != m_ProxyAddress)
    {
        NetworkError(this, "Ignored a relayed message from %s: it is not the proxy server of this server.", packet.systemAddress.ToString().c_str());
        return;
    }
    m_ScratchStream = BitStream(packet.data, packet.length, true);
    m_ScratchStream.IgnoreBits(8);
    SystemAddress client;
    // The inner message starts at byte 7 (after the id and the client's address).
    const unsigned kInner = 7;
    if (!m_ScratchStream.Read(client) || packet.length <= kInner)
    {
        NetworkError(this, "Ignored a relayed message from %s: it ends before its inner message.", packet.systemAddress.ToString().c_str());
        return;
    }
    const std::string clientText = client.ToString();
    uint8_t inner = packet.data[kInner];
    if (inner == peernet::ID_TIMESTAMP && packet.length > kInner + 9)
        inner = packet.data[kInner + 9];
    switch (inner)
    {
        case peernet::ID_RPC:
            if (const char* error = m_Peer->DispatchRPC(packet.data + kInner, packet.length - kInner, client))
                NetworkError(this, "Error receiving proxy RPC: %s", error);
            break;
        case peernet::ID_DISCONNECTION_NOTIFICATION:
            NetworkLogInfo(this, "A proxied client has disconnected from this server. Player ID %d, IP %s", GetPlayerIndex(client), clientText.c_str());
            HandleClientDisconnect(client);
            break;
        case ID_VIEW_STATE_UPDATE:
        case ID_VIEW_STATE_INITIAL:
            NetworkLogFull(this, "State update from client %s, through proxy", clientText.c_str());
            HandleStateUpdate(client);
            break;
        case ID_CLIENT_SETUP_REQUEST:
        {
            m_ScratchStream.IgnoreBits(8);
            int32_t version = 0;
            (void)m_ScratchStream.Read(version);
            NetworkLogFull(this, "Proxy version %d", version);
            HandleClientSetupRequest(client);
            break;
        }
        default:
            NetworkError(this, "Unhandled relayed message %d from %s", int(inner), clientText.c_str());
            break;
    }
}
