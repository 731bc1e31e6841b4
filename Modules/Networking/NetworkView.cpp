#include "Modules/Networking/NetworkView.h"

#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"

NetworkView::NetworkView(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

NetworkView::~NetworkView() = default;

void NetworkView::InitializeClass() {}
void NetworkView::CleanupClass() {}

void ProvideNetworkViewClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::NetworkView,
                                     ConcreteClassImplementation<NetworkView>(&NetworkView::InitializeClass, &NetworkView::CleanupClass));
}

template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID.levelPrefix, "m_ViewIDLevelPrefix");
    transfer.Transfer(m_ViewID.id, "m_ViewIDID");
    transfer.Transfer(m_ViewID.type, "m_ViewIDType");
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(NetworkView)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(NetworkView)

void NetworkView::AddToManager() {}
void NetworkView::RemoveFromManager() {}
void NetworkView::SetViewID(const NetworkViewID& viewID) { m_ViewID = viewID; }
void NetworkView::SetStateSynchronization(int32_t mode) { m_StateSynchronization = mode; }
bool NetworkView::GetScope(int32_t) { return true; }
void NetworkView::SetScope(int32_t, bool) {}
bool NetworkView::GetInitialStateSent(int32_t) const { return false; }
void NetworkView::SetInitialStateSent(int32_t, bool) {}
void NetworkView::SendState(const peernet::SystemAddress&, bool) {}
bool NetworkView::PackState(peernet::BitStream&, std::vector<uint8_t>*, const uint8_t*, int32_t, uint8_t) { return false; }
void NetworkView::ReceiveState(peernet::BitStream&, const NetworkMessageInfo&, uint8_t) {}
void NetworkView::LeaveLists() {}
NetworkManager* NetworkView::GetNetworkManager() const { return nullptr; }
void NetworkView::SetNetworkManager(NetworkManager*) {}
