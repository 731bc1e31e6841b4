// Placeholders of the RPC relay and buffering and of network instantiate and destroy, until those
// land (their files replace this one).
#include "Modules/Networking/NetworkManager.h"

void NetworkManager::RelayRPC(const char*, int, const NetworkViewID&, int32_t, peernet::Time, const peernet::SystemAddress&, peernet::BitStream&) {}
void NetworkManager::BroadcastRPC(const char*, const peernet::BitStream&, peernet::PacketPriority, const peernet::SystemAddress&, const peernet::Time*,
                                  int32_t)
{
}
void NetworkManager::AddRPCToBuffer(const char*, int32_t, const NetworkViewID&, int32_t, const peernet::BitStream&) {}
void NetworkManager::SendBufferedRPCs(const NetworkPlayerEntry&) {}
void NetworkManager::RemoveRPCs(int32_t, const NetworkViewID&, uint32_t) {}
void NetworkManager::HandleRemoveBufferedRPCs() {}
void NetworkManager::HandleNetworkInstantiateRPC(const peernet::RPCParameters&) {}
void NetworkManager::HandleNetworkDestroyRPC(const peernet::RPCParameters&) {}
