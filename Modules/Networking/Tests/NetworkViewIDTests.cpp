// View ids: the text form, the batches a server records and a client receives, who owns an id,
// and the ids a player takes from its batches.
#include <gtest/gtest.h>

#include "Modules/Networking/NetworkViewID.h"

TEST(NetworkViewID, TextFormsNameTheKindOfId)
{
    EXPECT_EQ("SceneID: 5 Level Prefix: 3", std::string(NetworkViewID::Scene(3, 5).ToString().c_str()));
    EXPECT_EQ("AllocatedID: 77", std::string(NetworkViewID::Allocated(77).ToString().c_str()));
    EXPECT_TRUE(NetworkViewID().IsZero());
    EXPECT_NE(NetworkViewID::Scene(0, 4), NetworkViewID::Allocated(4));
}

TEST(ViewIDBatchAllocator, AServerAnswersTheRecordedOwnerOfEachBatch)
{
    ViewIDBatchAllocator allocator;
    allocator.Clear(50, 100, 0, 0);
    EXPECT_EQ(0, allocator.AssignBatch(1));
    EXPECT_EQ(1, allocator.AssignBatch(1));
    EXPECT_EQ(2, allocator.AssignBatch(2));
    EXPECT_EQ(1, allocator.FindOwner(NetworkViewID::Allocated(99)));
    EXPECT_EQ(2, allocator.FindOwner(NetworkViewID::Allocated(100)));
    EXPECT_EQ(-1, allocator.FindOwner(NetworkViewID::Allocated(150)));  // never handed out
    EXPECT_EQ(0, allocator.FindOwner(NetworkViewID::Scene(1, 99)));     // scene ids are the server's
}

TEST(ViewIDBatchAllocator, AClientOwnsItsBatchesAndTheServerTheRest)
{
    ViewIDBatchAllocator allocator;
    allocator.Clear(50, 100, 0, 3);
    allocator.FeedBatch(4);
    allocator.FeedBatch(6);
    EXPECT_EQ(3, allocator.FindOwner(NetworkViewID::Allocated(200)));
    EXPECT_EQ(3, allocator.FindOwner(NetworkViewID::Allocated(349)));
    EXPECT_EQ(0, allocator.FindOwner(NetworkViewID::Allocated(250)));  // batch 5: never received
    EXPECT_EQ(0, allocator.FindOwner(NetworkViewID::Allocated(10)));
    EXPECT_EQ(100u, allocator.CountAvailable());
}

TEST(ViewIDBatchAllocator, TakenIdsComeInBatchOrderAndSkipTheZeroId)
{
    ViewIDBatchAllocator allocator;
    allocator.Clear(2, 2, 0, 1);
    allocator.FeedBatch(0);  // ids 0 and 1: 0 is "no view"
    allocator.FeedBatch(3);  // ids 6 and 7
    NetworkViewID id;
    ASSERT_TRUE(allocator.TakeViewID(id));
    EXPECT_EQ(NetworkViewID::Allocated(1), id);
    ASSERT_TRUE(allocator.TakeViewID(id));
    EXPECT_EQ(NetworkViewID::Allocated(6), id);
    ASSERT_TRUE(allocator.TakeViewID(id));
    EXPECT_EQ(NetworkViewID::Allocated(7), id);
    EXPECT_FALSE(allocator.TakeViewID(id));
    EXPECT_TRUE(id.IsZero());

    // A server's own batch stays recorded as its own, so it still answers owners as a server.
    ViewIDBatchAllocator server;
    server.Clear(2, 2, 0, 0);
    EXPECT_EQ(0, server.AssignBatch(5));
    EXPECT_EQ(1, server.AssignOwnBatch(0));
    ASSERT_TRUE(server.TakeViewID(id));
    EXPECT_EQ(NetworkViewID::Allocated(2), id);
    EXPECT_EQ(5, server.FindOwner(NetworkViewID::Allocated(1)));
    EXPECT_EQ(0, server.FindOwner(NetworkViewID::Allocated(3)));
}
