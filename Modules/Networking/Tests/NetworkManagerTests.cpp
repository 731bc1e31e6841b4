// The network manager on its own: construction state, disconnect, quit, serialization.
#include <gtest/gtest.h>

#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/Tests/NetworkTestSupport.h"

using namespace networktest;

TEST(NetworkManager, ANewManagerIsDisconnectedWithTheDefaultSettings)
{
    NetworkManager* manager = NewNetworkManager();
    EXPECT_EQ(kNetworkDisconnected, manager->m_PeerType);
    EXPECT_EQ(-1, manager->m_PlayerID);
    EXPECT_TRUE(manager->m_MessageQueueRunning);
    EXPECT_EQ(15.0f, manager->m_SendRate);
    EXPECT_EQ(100, manager->m_MinimumAllocatableViewIDs);
    EXPECT_EQ(50, manager->m_ViewIDAllocator.GetBatchSize());
    EXPECT_EQ(50005, manager->m_FacilitatorAddress.port);
    EXPECT_EQ(10746, manager->m_ProxyAddress.port);
}
