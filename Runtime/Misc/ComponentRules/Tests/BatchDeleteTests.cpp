#include <gtest/gtest.h>

#include <mutex>

#include "Runtime/Misc/ComponentRules/BatchDelete.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/ComponentRules/Tests/ComponentRulesTestSupport.h"

namespace
{
    struct BatchRecord
    {
        uint32_t slots;
        uint32_t deleted;
    };

    std::mutex s_BatchRecordsLock;
    std::vector<BatchRecord> s_BatchRecords;

    void RecordBatch(uint32_t slots, uint32_t deleted)
    {
        std::lock_guard<std::mutex> lock(s_BatchRecordsLock);
        s_BatchRecords.push_back(BatchRecord{slots, deleted});
    }

    // Runs the worker for one test; stopping it waits until every committed batch is destroyed.
    class BatchDeleteTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            s_BatchRecords.clear();
            SetBatchDeleteObserver(&RecordBatch);
            CreateBatchDeleteThread();
        }

        void TearDown() override
        {
            ShutdownBatchDeleteThread();
            SetBatchDeleteObserver(nullptr);
        }

        std::vector<uint32_t> StopAndTakeSlotCounts(uint32_t* deleted = nullptr)
        {
            ShutdownBatchDeleteThread();
            std::vector<uint32_t> slots;
            uint32_t total = 0;
            for (const BatchRecord& record : s_BatchRecords)
            {
                slots.push_back(record.slots);
                total += record.deleted;
            }
            if (deleted != nullptr)
                *deleted = total;
            return slots;
        }
    };

    std::vector<int32_t> NewPlainObjects(int count)
    {
        std::vector<int32_t> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(CreateObjectOfType<GameObject>()->GetInstanceID());
        return ids;
    }
}

TEST_F(BatchDeleteTest, InstanceIDsGoInBatchesOf256)
{
    std::vector<int32_t> ids = NewPlainObjects(600);
    ids[10] = 12345678;  // names no object: a null slot
    BatchDeleteInstanceIDs(ids.data(), ids.size());
    for (int32_t id : ids)
        EXPECT_EQ(FindRegisteredObject(id), nullptr);  // unreachable at once
    uint32_t deleted = 0;
    EXPECT_EQ(StopAndTakeSlotCounts(&deleted), (std::vector<uint32_t>{256, 256, 88}));
    EXPECT_EQ(deleted, 599u);
}

TEST_F(BatchDeleteTest, AHierarchyOf600ObjectsMakesThreeBatches)
{
    // 300 game objects with a transform each.
    GameObject* root = NewRulesHierarchy(300, 4);
    GameObject* outside = NewRulesObject("Outside");
    DestroyGameObjectHierarchy(*root);
    std::vector<int32_t> left;
    Object::CollectInstanceIDsOfType(TYPEOF(GameObject), left, false);
    EXPECT_EQ(left, (std::vector<int32_t>{outside->GetInstanceID()}));
    uint32_t deleted = 0;
    EXPECT_EQ(StopAndTakeSlotCounts(&deleted), (std::vector<uint32_t>{256, 256, 88}));
    EXPECT_EQ(deleted, 600u);
}

// A count of 0 reserves nothing (a 0 in the ring would stop the worker and leave later batches
// undeleted); the batches after it are still destroyed.
TEST_F(BatchDeleteTest, ReservationsAreCappedAndUnfilledSlotsDeleteNothing)
{
    BatchDelete none;
    BeginBatchDelete(none, 0);
    EXPECT_EQ(none.capacity, 0u);
    EXPECT_EQ(none.slots, nullptr);
    CommitBatchDelete(none);

    BatchDelete large;
    BeginBatchDelete(large, 1000);
    EXPECT_EQ(large.capacity, 256u);
    EXPECT_EQ(large.size, 0u);
    CommitBatchDelete(large);

    BatchDelete partial;
    BeginBatchDelete(partial, 3);
    partial.slots[0] = CreateObjectOfType<GameObject>();
    partial.size = 1;
    CommitBatchDelete(partial);

    uint32_t deleted = 0;
    EXPECT_EQ(StopAndTakeSlotCounts(&deleted), (std::vector<uint32_t>{256, 3}));
    EXPECT_EQ(deleted, 1u);
}

TEST_F(BatchDeleteTest, ManyBatchesWrapTheRing)
{
    // More than 1 MiB of slots in total: the writer waits for the worker and the ring wraps.
    for (int round = 0; round < 700; ++round)
    {
        std::vector<int32_t> ids = NewPlainObjects(1);
        BatchDelete batch;
        BeginBatchDelete(batch, 256);
        batch.slots[0] = FindRegisteredObject(ids[0]);
        batch.size = 1;
        CommitBatchDelete(batch);
    }
    uint32_t deleted = 0;
    EXPECT_EQ(StopAndTakeSlotCounts(&deleted).size(), 700u);
    EXPECT_EQ(deleted, 700u);
}
