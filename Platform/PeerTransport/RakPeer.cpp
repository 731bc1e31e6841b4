// The peer over the system's reliable-UDP library (first version: not started yet).
#include <cstring>

#include "Platform/PeerTransport/RakPeerInterface.h"

namespace peernet
{
    SocketDescriptor::SocketDescriptor(uint16_t bindPort, const char* bindAddress) : port(bindPort)
    {
        if (bindAddress != nullptr)
            std::strncpy(hostAddress, bindAddress, sizeof(hostAddress) - 1);
    }

    namespace
    {
        class RakPeerStub final : public RakPeerInterface
        {
        public:
            bool Startup(unsigned short, int, const SocketDescriptor*, unsigned, int) override { return false; }
            void Shutdown(unsigned, unsigned char, PacketPriority) override {}
            bool IsActive() const override { return false; }
            bool Connect(const char*, unsigned short, const char*, int, unsigned, unsigned, unsigned, uint32_t) override { return false; }
            void CloseConnection(const AddressOrGUID&, bool, unsigned char, PacketPriority) override {}
            bool IsConnected(const AddressOrGUID&, bool, bool) const override { return false; }
            unsigned short NumberOfConnections() const override { return 0; }
            unsigned short GetMaximumNumberOfPeers() const override { return 0; }
            bool Send(const BitStream*, PacketPriority, PacketReliability, char, const AddressOrGUID&, bool) override { return false; }
            bool Send(const char*, int, PacketPriority, PacketReliability, char, const AddressOrGUID&, bool) override { return false; }
            Packet* Receive() override { return nullptr; }
            Packet* ReceiveRaw() override { return nullptr; }
            void DeallocatePacket(Packet*) override {}
            bool RegisterAsRemoteProcedureCall(const char*, RPCFunction) override { return false; }
            const char* DispatchRPC(const unsigned char*, unsigned, const SystemAddress&) override { return "not started"; }
            bool RPC(const char*, const BitStream*, PacketPriority, PacketReliability, char, const AddressOrGUID&, bool, const Time*, NetworkID, BitStream*) override { return false; }
            bool RPCThroughProxy(const char*, const BitStream*, PacketPriority, PacketReliability, char, const SystemAddress&, const SystemAddress&, const Time*) override { return false; }
            void SetIncomingPassword(const char*, int) override {}
            void GetIncomingPassword(char*, int* length) const override
            {
                if (length != nullptr)
                    *length = 0;
            }
            void DisableSecurity() override {}
            void SetOccasionalPing(bool) override {}
            void SetTimeoutTime(uint32_t, const SystemAddress&) override {}
            SystemAddress GetInternalID(const SystemAddress&) const override { return UNASSIGNED_SYSTEM_ADDRESS; }
            RakNetGUID GetMyGUID() const override { return UNASSIGNED_RAKNET_GUID; }
            RakNetGUID GetGuidFromSystemAddress(const SystemAddress&) const override { return UNASSIGNED_RAKNET_GUID; }
            bool Ping(const char*, unsigned short, bool, unsigned) override { return false; }
            void AttachPlugin(PluginInterface*) override {}
            void DetachPlugin(PluginInterface*) override {}
        };
    }

    RakPeerInterface* RakNetworkFactory::GetRakPeerInterface()
    {
        return new RakPeerStub();
    }

    void RakNetworkFactory::DestroyRakPeerInterface(RakPeerInterface* peer)
    {
        delete peer;
    }
}
