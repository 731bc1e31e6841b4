// Placeholder of the state update's reception, until the view's state synchronisation lands (its
// file replaces this one).
#include "Modules/Networking/NetworkManager.h"

void NetworkManager::HandleStateUpdate(const peernet::SystemAddress&) {}
