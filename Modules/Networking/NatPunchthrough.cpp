// The manager's side of NAT punch-through: the facilitator connection, the plug-in's results, pongs
// of internal connects, and the default hosts of the outside services.
#include <algorithm>
#include <string>

#include "Modules/Networking/ConnectionTester.h"
#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/PingTime.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/TimeManager.h"

using peernet::BitStream;
using peernet::SystemAddress;

namespace
{
    // The host of the facilitator, proxy and tester when their address is 0.
    const char* const kNetworkServiceDefaultHost = "127.0.0.1";

    // Reads the time manager's clock when there is one and falls back on the player loop's time.
    // ConnectInternally stamps m_InternalConnectStart with it, so whatever measures that wait has
    // to read the same clock, or the difference means nothing.
    double NatRealtimeSinceStartup()
    {
        if (TimeManager* time = GetTimeManagerPtr())
            return time->GetRealtimeSinceStartup();
        return GetPlayerLoopTimeSinceStartup();
    }

    // Starts the peer only when it is not running yet. A running peer is kept as it is, so the
    // connection count matters only on the call that really starts it. Port 0 in the socket
    // descriptor lets the system choose a free local port.
    bool NatStartPeer(peernet::RakPeerInterface& peer, int connections)
    {
        if (peer.IsActive())
            return true;
        peernet::SocketDescriptor socket(0, "");
        return peer.Startup(uint16_t(connections), 30, &socket, 1);
    }
}

bool NetworkManager::ResolveDefaultHost(SystemAddress& address, const char* defaultHost, const char* error)
{
    if (address.binaryAddress != 0)
        return true;
    // The lookup works on a copy, so a failure leaves the caller's address at 0 and the next call
    // tries again.
    SystemAddress resolved = address;
    if (!resolved.SetBinaryAddress(defaultHost))
    {
        NetworkError(this, "%s", error);
        return false;
    }
    address.binaryAddress = resolved.binaryAddress;
    return true;
}

// Keeps the flag and the plug-in in step: the flag alone would let the service code run without
// the plug-in handling the punch-through messages. m_Peer must exist here.
void NetworkManager::SetUseNAT(bool useNAT)
{
    m_UseNAT = useNAT;
    if (useNAT)
        m_Peer->AttachPlugin(&m_NATClient);
    else
        m_Peer->DetachPlugin(&m_NATClient);
}

// Opens the links a server needs to the outside services. Every failure is logged and nothing is
// returned, so the server goes on without that service, and a facilitator failure does not stop
// the proxy attempt. A true from Connect means only that the attempt began; its outcome arrives
// later as a packet.
void NetworkManager::StartServerServices()
{
    if (m_UseNAT)
    {
        m_Peer->AttachPlugin(&m_NATClient);
        if (ResolveDefaultHost(m_FacilitatorAddress, kNetworkServiceDefaultHost, "Cannot resolve facilitator address, make sure you are connected to the internet."))
        {
            // The host text is made without the port, because Connect takes the port as an
            // argument of its own.
            const std::string host = m_FacilitatorAddress.ToString(false);
            if (!m_Peer->Connect(host.c_str(), m_FacilitatorAddress.port, nullptr, 0, 0, 12, 500))
                NetworkError(this, "Failed to connect to NAT facilitator at %s", m_FacilitatorAddress.ToString().c_str());
        }
    }
    if (m_UseProxy &&
        ResolveDefaultHost(m_ProxyAddress, kNetworkServiceDefaultHost, "Cannot resolve proxy address, make sure you are connected to the internet before starting a server."))
    {
        const std::string host = m_ProxyAddress.ToString(false);
        if (!m_Peer->Connect(host.c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(), int(m_ProxyPassword.size()), 0, 12, 500))
            NetworkError(this, "Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str());
    }
}

// First half of a connect through the facilitator. Here the target and password are stored and the
// facilitator is contacted; StartNATPunchthrough then asks it for the target, and the success
// message in ProcessServicePacket makes the real connect. So 0 means only that the attempt is
// under way, and -3 that it could not begin.
int32_t NetworkManager::ConnectThroughNAT(peernet::RakNetGUID target, const char* password)
{
    // Two connections are needed on this peer: one to the facilitator, then one to the target.
    if (!NatStartPeer(*m_Peer, 2))
    {
        NetworkError(this, "Failed to start the network peer for NAT punch-through.");
        return -3;
    }
    m_NATTargetGUID = target;
    SetUseNAT(true);
    // The password is for the target, not the facilitator, whose connect passes none. It waits in
    // m_ServerPassword until the punch-through succeeds. A null is turned into empty text first.
    m_ServerPassword = core::string(password != nullptr ? password : "");
    if (!ResolveDefaultHost(m_FacilitatorAddress, kNetworkServiceDefaultHost, "Cannot resolve facilitator address, make sure you are connected to the internet."))
        return -3;
    const std::string host = m_FacilitatorAddress.ToString(false);
    if (!m_Peer->Connect(host.c_str(), m_FacilitatorAddress.port, nullptr, 0, 0, 12, 500))
    {
        NetworkError(this, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    return 0;
}

// Pings every target and leaves the choice to the first pong that comes from one of them, which
// ProcessServicePacket turns into a normal connect. It returns 0 once at least one ping went out:
// with three targets and one failed ping, the other two stay in the race.
int32_t NetworkManager::ConnectInternally(const std::vector<std::pair<core::string, uint16_t>>& targets, const char* password)
{
    if (!NatStartPeer(*m_Peer, 2))
    {
        NetworkError(this, "Failed to start the network peer for an internal connect.");
        return -3;
    }
    bool sent = false;
    // Targets of an earlier attempt are dropped, otherwise a late pong from one of them would be
    // taken as an answer to this one.
    m_InternalConnectTargets.clear();
    for (const auto& target : targets)
    {
        if (!m_Peer->Ping(target.first.c_str(), target.second, false))
            continue;
        sent = true;
        SystemAddress pinged;
        if (pinged.SetBinaryAddress(target.first.c_str()))
        {
            // The port is set because the pong's sender is compared with this entry as a whole
            // address.
            pinged.port = target.second;
            m_InternalConnectTargets.push_back(pinged);
        }
    }
    if (!sent)
    {
        NetworkError(this, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    m_ServerPassword = core::string(password != nullptr ? password : "");
    m_InternalConnectPending = true;
    m_InternalConnectStart = NatRealtimeSinceStartup();
    return 0;
}

// Needs the connection to the facilitator to be up, since OpenNAT sends its request over it. The
// result comes back as one of the punch-through messages handled in ProcessServicePacket.
void NetworkManager::StartNATPunchthrough()
{
    const std::string facilitator = m_FacilitatorAddress.ToString();
    NetworkLogInfo(this, "Connected to facilitator at %s\n", facilitator.c_str());
    NetworkLogInfo(this, "Doing NAT punch through to %s using %s\n", m_NATTargetGUID.ToString().c_str(), facilitator.c_str());
    if (!m_NATClient.OpenNAT(m_NATTargetGUID, m_FacilitatorAddress))
        NetworkError(this, "Failed to ask the facilitator at %s for NAT punch-through.", facilitator.c_str());
}

// Handles the packet in m_CurrentPacket, which must be set and stay alive for the whole call: the
// stream reads the packet's bytes in place, without a copy.
void NetworkManager::ProcessServicePacket(unsigned char messageID)
{
    const peernet::Packet& packet = *m_CurrentPacket;
    const SystemAddress sender = packet.systemAddress;
    const std::string senderText = sender.ToString();
    BitStream stream(packet.data, packet.length, false);
    // Skips the message id, the first byte, so that the reads below start at the message's
    // content.
    stream.IgnoreBits(8);
    // The facilitator's answers come from the facilitator: anyone else could fail our connects.
    const bool fromFacilitatorOnly = messageID == peernet::ID_NAT_TARGET_NOT_CONNECTED || messageID == peernet::ID_NAT_CONNECTION_TO_TARGET_LOST ||
                                     messageID == peernet::ID_NAT_PUNCHTHROUGH_FAILED;
    if (fromFacilitatorOnly && sender != m_FacilitatorAddress)
    {
        NetworkError(this, "Ignored NAT punch-through message %d from %s: it is not the NAT facilitator of this system.", int(messageID),
                     senderText.c_str());
        return;
    }
    switch (messageID)
    {
        case peernet::ID_NAT_TARGET_NOT_CONNECTED:
        {
            peernet::RakNetGUID target;
            (void)stream.Read(target);  // a short message names the unassigned GUID
            NetworkError(this, "NAT target %s not connected to NAT facilitator %s\n", target.ToString().c_str(), senderText.c_str());
            FailedToConnect(messageID);
            break;
        }
        case peernet::ID_NAT_CONNECTION_TO_TARGET_LOST:
        {
            peernet::RakNetGUID target;
            (void)stream.Read(target);
            NetworkError(this, "Connection to target %s lost\n", target.ToString().c_str());
            FailedToConnect(messageID);
            break;
        }
        case peernet::ID_NAT_PUNCHTHROUGH_FAILED:
        {
            // Only the side that asked for the punch-through has a connect to fail. A message too
            // short to hold the flag counts as the receiving side and is just logged.
            bool initiated = false;
            if (stream.Read(initiated) && initiated)
            {
                NetworkError(this, "Initiating NAT punchthrough attempt to target %s failed\n", packet.guid.ToString().c_str());
                FailedToConnect(messageID);
            }
            else
                NetworkError(this, "Receiving NAT punchthrough attempt from target %s failed\n", packet.guid.ToString().c_str());
            break;
        }
        case peernet::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
            // The introduction names the system reached (the plug-in made it the packet's sender):
            // connected to only when it is the target this system asked the facilitator for.
            if (packet.length >= 2 && packet.data[1] != 0 && (!m_UseNAT || packet.guid != m_NATTargetGUID))
                NetworkError(this, "Ignored a NAT punch-through to %s: this system did not ask to reach %s.", senderText.c_str(),
                             packet.guid.ToString().c_str());
            else if (packet.length >= 2 && packet.data[1] != 0)
            {
                // Byte 1 tells the sides apart. Nonzero marks the side that asked, which now
                // connects; zero, or a message of one byte, marks the side that was reached, which
                // only logs and waits for the other's connect.
                NetworkLogInfo(this, "Successfully performed NAT punchthrough to %s\n", senderText.c_str());
                m_ServerAddress = sender;
                const std::string host = sender.ToString(false);
                if (!m_Peer->Connect(host.c_str(), sender.port, m_ServerPassword.c_str(), int(m_ServerPassword.size()), 0, 12, 500))
                    NetworkError(this, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
            }
            else
                NetworkLogInfo(this, "Successfully accepted NAT punchthrough connection from %s\n", senderText.c_str());
            break;
        case peernet::ID_PONG:
            NetworkMessage(this, "Received pong from %s", senderText.c_str());
            if (m_InternalConnectPending &&
                std::find(m_InternalConnectTargets.begin(), m_InternalConnectTargets.end(), sender) == m_InternalConnectTargets.end())
                NetworkError(this, "Ignored a pong from %s: it is not one of the systems pinged for an internal connect.", senderText.c_str());
            else if (m_InternalConnectPending)
            {
                // Cleared before connecting so that one attempt makes one connect: if two targets
                // answer, the first pong wins and the second is only logged.
                m_InternalConnectPending = false;
                const std::string host = sender.ToString(false);
                // ConnectToServer gets a bare pointer to the text and is a member that can assign
                // m_ServerPassword, so the pointer is taken from a copy.
                const core::string password = m_ServerPassword;
                (void)ConnectToServer(host.c_str(), sender.port, password.c_str());
            }
            break;
        case ID_PROXY_RELAY_SETUP:
            HandleProxyRelaySetup();
            break;
        case ID_PROXY_RELAYED_FROM_CLIENT:
            HandleProxyRelayedMessage();
            break;
        default:
            break;
    }
}

// Moves to another facilitator. The new address is always stored, but contacted only if the old
// one still counts as connected after the close request, a state that includes links being set up
// or closed. Otherwise the address just waits for the next connect.
void NetworkManager::ChangeFacilitator(const SystemAddress& address)
{
    m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, peernet::LOW_PRIORITY);
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    if (m_Peer->IsConnected(m_PreviousFacilitatorAddress, true, true))
    {
        const std::string host = address.ToString(false);
        if (!m_Peer->Connect(host.c_str(), address.port, nullptr, 0, 0, 12, 500))
            NetworkError(this, "Internal problem connecting to new facilitator address");
    }
}

// Can be called more than once: the flag and the tester pointer are reset, so a second call
// detaches and deletes nothing. Unlike SetUseNAT, it accepts a null peer.
void NetworkManager::ShutdownServices()
{
    if (m_UseNAT)
    {
        m_UseNAT = false;
        if (m_Peer != nullptr)
            m_Peer->DetachPlugin(&m_NATClient);
    }
    delete m_ConnectionTester;
    m_ConnectionTester = nullptr;
    m_ConnectionTesterStatus = -1;
    // Waits for the work behind the ping fence, so that none of it is still running when the
    // caller goes on with the shutdown.
    SyncFence(m_PingFence);
}
