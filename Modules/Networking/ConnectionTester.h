#pragma once
// The connection tester: a peer of its own that asks a tester service whether this device can be
// reached from outside (the tester connects back to the network manager's port, or reports the port
// blocked) or what kind of NAT it sits behind. The manager polls it every frame and keeps the status
// it answers.
#include <cstdint>
#include <functional>

#include "Platform/PeerTransport/NatPunchthroughClient.h"

class NetworkManager;

enum ConnectionTesterStatus : int32_t
{
    kTesterError = -2,
    kTesterUndetermined = -1,
    kTesterPublicIPIsConnectable = 2,
    kTesterPublicIPPortBlocked = 3,
    kTesterLimitedNATPunchthroughPortRestricted = 5,
    kTesterLimitedNATPunchthroughSymmetric = 6,
    kTesterNATPunchthroughFullCone = 7,
    kTesterNATPunchthroughAddressRestrictedCone = 8,
};

enum ConnectionTesterMode : int32_t
{
    kTesterFinished = 0,
    kTesterNATTypeTest = 1,
    kTesterPublicAddressTest = 2,
};

class ConnectionTester
{
public:
    // Seconds a test may wait for its answer.
    static constexpr double kTimeoutSeconds = 60.0;
    // Seconds since the epoch, the clock of the time-out (tests replace it).
    using Clock = std::function<double()>;

    // A tester for the manager that tests against testerAddress; StartConnecting starts its peer.
    ConnectionTester(NetworkManager& manager, const peernet::SystemAddress& testerAddress, const Clock& clock = Clock());
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Starts the peer and connects to the tester for a test of the mode; the test starts when the
    // connection is accepted. False (status -2, logged) when the peer or the connect call fails.
    [[nodiscard]] bool StartConnecting(int32_t testMode);
    // Takes the tester peer's packets and answers the status.
    int32_t Update();
    // Sends the question of testMode to the tester.
    void StartTest();
    // The tester connected back to the manager's peer: the public address is reachable.
    void ReportConnectedBack();

    [[nodiscard]] int32_t GetStatus() const { return m_Status; }
    [[nodiscard]] int32_t GetTestMode() const { return m_TestMode; }
    [[nodiscard]] const peernet::SystemAddress& GetTesterAddress() const { return m_TesterAddress; }
    [[nodiscard]] peernet::RakPeerInterface* GetPeer() const { return m_Peer; }

    // The NAT type byte's status, or -2 for a byte past 4.
    [[nodiscard]] static int32_t StatusOfNATType(uint8_t natType);

private:
    double Now() const;
    void ShutdownPeer();

    int32_t m_Status = kTesterUndetermined;
    int32_t m_TestMode = kTesterFinished;
    peernet::RakPeerInterface* m_Peer = nullptr;
    peernet::NatPunchthroughClient* m_NATClient = nullptr;
    peernet::NatTypeDetectionClient* m_NATTypeDetection = nullptr;
    peernet::SystemAddress m_TesterAddress;
    double m_StartTime = 0.0;
    NetworkManager& m_Manager;
    Clock m_Clock;
};
