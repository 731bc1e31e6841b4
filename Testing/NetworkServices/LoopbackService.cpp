#include "Testing/NetworkServices/LoopbackService.h"

namespace netservices
{
    LoopbackService::LoopbackService() : m_Peer(peernet::RakNetworkFactory::GetRakPeerInterface()) {}

    LoopbackService::~LoopbackService()
    {
        Stop(0);
        peernet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
    }

    bool LoopbackService::Start(unsigned short maxConnections)
    {
        if (m_Running.load())
            return false;
        peernet::SocketDescriptor socket(0, "127.0.0.1");
        if (!m_Peer->Startup(maxConnections, 5, &socket, 1))
            return false;
        m_Port = m_Peer->GetInternalID().port;
        m_Running.store(true);
        m_Thread = std::thread([this] { Serve(); });
        return true;
    }

    void LoopbackService::Stop(unsigned blockMilliseconds)
    {
        if (m_Running.exchange(false) && m_Thread.joinable())
            m_Thread.join();
        if (m_Peer->IsActive())
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Peer->Shutdown(blockMilliseconds);
        }
    }

    peernet::SystemAddress LoopbackService::Address() const { return LoopbackServiceAddress(m_Port); }

    peernet::RakNetGUID LoopbackService::Guid() const { return m_Peer->GetMyGUID(); }

    void LoopbackService::Serve()
    {
        while (m_Running.load())
        {
            bool received = false;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                OnTick();
                while (peernet::Packet* packet = m_Peer->ReceiveRaw())
                {
                    received = true;
                    if (packet->length > 0)
                        OnPacket(*packet);
                    m_Peer->DeallocatePacket(packet);
                }
            }
            if (!received)
                peernet::SleepMilliseconds(1);
        }
    }

    peernet::SystemAddress LoopbackServiceAddress(uint16_t port)
    {
        peernet::SystemAddress address;
        (void)address.SetBinaryAddress("127.0.0.1");
        address.port = port;
        return address;
    }

    peernet::BitStream ServicePacketStream(const peernet::Packet& packet) { return peernet::BitStream(packet.data, packet.length, false); }
}
