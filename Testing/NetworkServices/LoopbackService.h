#pragma once
// The base of the loopback services the multiplayer tests talk to (facilitator, relay proxy,
// connection tester, master server): one transport peer bound to 127.0.0.1 on a port the kernel
// picks, served by a thread of its own that hands each packet to the service. Tests script a
// service through its own setters, which take the service's mutex; OnPacket runs under it too.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/PeerTransport/RakPeerInterface.h"

namespace netservices
{
    class LoopbackService
    {
    public:
        LoopbackService();
        virtual ~LoopbackService();
        LoopbackService(const LoopbackService&) = delete;
        LoopbackService& operator=(const LoopbackService&) = delete;

        // Binds 127.0.0.1 on a kernel-picked port for up to maxConnections systems and starts the
        // service thread. False when the peer cannot start.
        [[nodiscard]] bool Start(unsigned short maxConnections = 32);
        // Stops the thread and shuts the peer down, notifying its connections for blockMilliseconds
        // (0: they time out). Call from the owner's destructor before its members go.
        void Stop(unsigned blockMilliseconds = 100);
        [[nodiscard]] bool IsRunning() const { return m_Running.load(); }

        [[nodiscard]] uint16_t Port() const { return m_Port; }
        // 127.0.0.1 on the service's port.
        [[nodiscard]] peernet::SystemAddress Address() const;
        [[nodiscard]] peernet::RakNetGUID Guid() const;

    protected:
        // Each received packet (RPC packets too: the service sees them raw), under m_Mutex on the
        // service thread. The packet is freed after.
        virtual void OnPacket(peernet::Packet& packet) = 0;
        // Once per round of the service thread, under m_Mutex, before packets are taken.
        virtual void OnTick() {}

        peernet::RakPeerInterface* Peer() const { return m_Peer; }
        mutable std::mutex m_Mutex;

    private:
        void Serve();

        peernet::RakPeerInterface* m_Peer = nullptr;
        std::thread m_Thread;
        std::atomic<bool> m_Running{false};
        uint16_t m_Port = 0;
    };

    // 127.0.0.1 on the port.
    [[nodiscard]] peernet::SystemAddress LoopbackServiceAddress(uint16_t port);
    // The packet's bytes as a stream, read from the start.
    [[nodiscard]] peernet::BitStream ServicePacketStream(const peernet::Packet& packet);
}
