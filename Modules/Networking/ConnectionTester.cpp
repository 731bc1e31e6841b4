/*
 * Runs one connection test at a time over a peer separate from the manager's own.
 * NetworkManager::TestConnection creates the tester and StartConnecting opens the connection;
 * Update then takes the packets, and the accepted connection leads to StartTest, which sends the
 * question. The answer comes as a packet to this peer or, when the tester reaches the manager's
 * port, through HandleConnectionTesterConnected. m_TestMode above zero marks a running test, and
 * m_Status holds the latest result.
 */
#include "Modules/Networking/ConnectionTester.h"

#include <chrono>

#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkManager.h"

namespace
{
    // The clock used when the caller supplies none.
    double TesterEpochSeconds()
    {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
}

ConnectionTester::ConnectionTester(NetworkManager& manager, const peernet::SystemAddress& testerAddress, const Clock& clock)
    : m_Peer(peernet::RakNetworkFactory::GetRakPeerInterface()),
      m_NATClient(new peernet::NatPunchthroughClient()),
      m_NATTypeDetection(new peernet::NatTypeDetectionClient()),
      m_TesterAddress(testerAddress),
      m_Manager(manager),
      m_Clock(clock ? clock : Clock(&TesterEpochSeconds))
{
    // The detection client works through this peer's traffic, so it must be attached before a NAT
    // test starts.
    m_Peer->AttachPlugin(m_NATTypeDetection);
}

ConnectionTester::~ConnectionTester()
{
    // The plugin is detached before it is deleted, so the peer does not keep a pointer to a dead
    // object, and the peer itself goes last.
    m_Peer->DetachPlugin(m_NATTypeDetection);
    delete m_NATTypeDetection;
    delete m_NATClient;
    peernet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
}

double ConnectionTester::Now() const { return m_Clock(); }

bool ConnectionTester::StartConnecting(int32_t testMode)
{
    m_TestMode = testMode;
    m_Status = kTesterUndetermined;
    // The time-out counts from here, so the time spent connecting is part of it.
    m_StartTime = Now();
    const std::string host = m_TesterAddress.ToString(false);
    // A peer that is already active is used again rather than started twice.
    if (!m_Peer->IsActive())
    {
        // Port 0 leaves the choice of a free local port to the system.
        peernet::SocketDescriptor socket(0, "");
        if (!m_Peer->Startup(1, 30, &socket, 1))
        {
            NetworkLogError(&m_Manager, "Failed to start the connection tester's peer.");
            m_Status = kTesterError;
            // With the mode finished, the next TestConnection call may start over instead of
            // taking this test as still running.
            m_TestMode = kTesterFinished;
            return false;
        }
    }
    if (!m_Peer->Connect(host.c_str(), m_TesterAddress.port, nullptr, 0, 0, 12, 500))
    {
        NetworkLogError(&m_Manager, "Failed to connect to connection tester at %s", m_TesterAddress.ToString().c_str());
        m_Status = kTesterError;
        m_TestMode = kTesterFinished;
        return false;
    }
    return true;
}

// The table is indexed by the type byte, and its order differs from that of the status values:
// byte 1 gives 7 or full cone, byte 3 gives 5 or port restricted. Byte 5 and above give -2.
int32_t ConnectionTester::StatusOfNATType(uint8_t natType)
{
    static const int32_t kStatusOfType[] = {kTesterPublicIPIsConnectable, kTesterNATPunchthroughFullCone,
                                            kTesterNATPunchthroughAddressRestrictedCone, kTesterLimitedNATPunchthroughPortRestricted,
                                            kTesterLimitedNATPunchthroughSymmetric};
    return natType < 5 ? kStatusOfType[natType] : kTesterError;
}

void ConnectionTester::ShutdownPeer() { m_Peer->Shutdown(200); }

int32_t ConnectionTester::Update()
{
    // The limit itself still counts as in time: a test started at 100 is running at 160.0 and
    // times out just after. Finished tests are left alone, so their result is not overwritten.
    if (m_TestMode > 0 && Now() - m_StartTime > kTimeoutSeconds)
    {
        NetworkMessage(&m_Manager, "Timeout during connection test");
        m_TestMode = kTesterFinished;
        m_Status = kTesterError;
        return kTesterError;
    }
    if (!m_Peer->IsActive() || m_TestMode <= 0)
        return m_Status;

    while (peernet::Packet* packet = m_Peer->Receive())
    {
        const std::string sender = packet->systemAddress.ToString();
        const unsigned char id = peernet::GetPacketIdentifier(*packet);
        // Packets end the test by default; the cases after which an answer is still awaited clear
        // the flag.
        bool finished = true;
        switch (id)
        {
            case peernet::ID_CONNECTION_REQUEST_ACCEPTED:
                StartTest();
                finished = false;
                break;
            case peernet::ID_ALREADY_CONNECTED:
                NetworkLogInfo(&m_Manager, "Already connected to connection tester, attempting to trigger new test.");
                StartTest();
                finished = false;
                break;
            case peernet::ID_CONNECTION_ATTEMPT_FAILED:
                NetworkLogInfo(&m_Manager, "Failed to connect to connection tester at %s", sender.c_str());
                m_Status = kTesterError;
                break;
            case peernet::ID_NO_FREE_INCOMING_CONNECTIONS:
                NetworkLogError(&m_Manager, "The connection tester is not accepting new connections, test finished.");
                m_Status = kTesterError;
                break;
            case peernet::ID_DISCONNECTION_NOTIFICATION:
                NetworkLogInfo(&m_Manager, "Disconnected from connection tester.");
                m_Status = kTesterError;
                break;
            case peernet::ID_CONNECTION_LOST:
                NetworkLogError(&m_Manager, "Lost connection to connection tester.");
                m_Status = kTesterError;
                break;
            case peernet::ID_CONNECTION_BANNED:
                NetworkLogInfo(&m_Manager, "The connection tester has banned this connection.");
                m_Status = kTesterError;
                break;
            case peernet::ID_NAT_TYPE_RESULT:
            {
                // The type is read only when the packet has a second byte. A shorter one counts as
                // 0xFF, which StatusOfNATType turns into kTesterError.
                const uint8_t natType = packet->length >= 2 ? packet->data[1] : 0xFF;
                m_Status = StatusOfNATType(natType);
                if (m_Status == kTesterError)
                    NetworkLogError(&m_Manager, "Connection Tester returned invalid NAT type.");
                m_TestMode = kTesterFinished;
                break;
            }
            case ID_TESTER_PORT_BLOCKED:
                m_Status = kTesterPublicIPPortBlocked;
                m_TestMode = kTesterFinished;
                break;
            default:
                NetworkLogInfo(&m_Manager, "Received invalid message type %d from connection tester at %s", int(id), sender.c_str());
                finished = false;
                break;
        }
        // Done before the shutdown below, while the peer that handed out the packet is still
        // running.
        m_Peer->DeallocatePacket(packet);
        if (finished)
        {
            // The shut-down peer dropped the rest of its packets.
            ShutdownPeer();
            break;
        }
    }
    return m_Status;
}

void ConnectionTester::StartTest()
{
    if (m_TestMode == kTesterNATTypeTest)
    {
        NetworkLogInfo(&m_Manager, "Starting NAT connection test.");
        (void)m_NATTypeDetection->DetectNATType(m_TesterAddress);
        // The type arrives later as ID_NAT_TYPE_RESULT and is handled in Update.
        return;
    }
    // The request is the message id in 8 bits followed by the manager's listen port in 32 bits,
    // the port the tester should try to reach.
    peernet::BitStream request;
    request.Write(uint8_t(ID_TESTER_REQUEST));
    request.Write(uint32_t(m_Manager.GetListenPort()));
    (void)m_Peer->Send(&request, peernet::HIGH_PRIORITY, peernet::RELIABLE, 0, m_TesterAddress, false);
    NetworkLogInfo(&m_Manager, "Connection Tester requesting test on external IP and port %d", int(m_Manager.GetListenPort()));
}

// This answer arrives at the manager's peer and not at the tester's own, so Update does not see it
// and the shutdown is done here.
void ConnectionTester::ReportConnectedBack()
{
    m_Status = kTesterPublicIPIsConnectable;
    m_TestMode = kTesterFinished;
    ShutdownPeer();
}

// Can be called repeatedly: while a test runs it answers the stored status. Otherwise the old
// tester is replaced and a new test starts.
int32_t NetworkManager::TestConnection(bool natTest, const std::function<double()>& clock)
{
    if (m_ConnectionTester != nullptr && m_ConnectionTester->GetTestMode() > 0)
        return m_ConnectionTesterStatus;
    delete m_ConnectionTester;
    m_ConnectionTester = new ConnectionTester(*this, m_ConnectionTesterAddress, clock);
    m_ConnectionTesterStatus = kTesterUndetermined;
    // A failed start is copied to the manager at once, so this same call already answers
    // kTesterError.
    if (!m_ConnectionTester->StartConnecting(natTest ? kTesterNATTypeTest : kTesterPublicAddressTest))
        m_ConnectionTesterStatus = m_ConnectionTester->GetStatus();
    return m_ConnectionTesterStatus;
}

void NetworkManager::HandleConnectionTesterConnected()
{
    // Without a tester there is no test to finish, and the stored status stays as it is.
    if (m_ConnectionTester == nullptr)
        return;
    m_ConnectionTester->ReportConnectedBack();
    m_ConnectionTesterStatus = kTesterPublicIPIsConnectable;
}
