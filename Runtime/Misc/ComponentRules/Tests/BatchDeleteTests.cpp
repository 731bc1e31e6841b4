#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "Runtime/Misc/ComponentRules/BatchDelete.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/ComponentRules/Tests/ComponentRulesTestSupport.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Testing/Harness/Objects/NullPersistence.h"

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

    // A persistent manager that notes each load it is asked for, and whether the asking thread held
    // the object-table lock then: the loader takes its own locks first and the table's inside them,
    // so a load under the table lock is a lock-order inversion (a deadlock beside the loading
    // thread). Loads nothing.
    class LoadOrderPersistence : public NullPersistence
    {
    public:
        Object* ReadObject(int32_t instanceID) override
        {
            loads.emplace_back(instanceID, IsObjectTableLockedByThisThread());
            return nullptr;
        }
        std::vector<std::pair<int32_t, bool>> loads;
    };

    // Ids of objects in a file, not loaded: resolving them asks the persistent manager.
    constexpr int32_t kDestroyCallbackTarget = 2;
    constexpr int32_t kCleanupTarget = 4;

    void ResolveWhenDestroyed(void*, Object*, int eventCode)
    {
        if (eventCode == kObjectEventWillDestroy)
        {
            PPtr<Object> reference;
            reference.SetInstanceID(kDestroyCallbackTarget);
            (void)reference.Resolve();
        }
    }

    void ResolveInCleanup(Component&)
    {
        PPtr<Object> reference;
        reference.SetInstanceID(kCleanupTarget);
        (void)reference.Resolve();
    }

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

// An object's destroy callbacks and its clean-up may resolve a reference that loads an object. Every
// deletion runs them without the object-table lock, which the loader takes inside its own.
TEST_F(BatchDeleteTest, ReferencesResolvedWhileObjectsAreDeletedLoadOutsideTheObjectTableLock)
{
    const ObjectServices saved = GetObjectServices();
    LoadOrderPersistence persistence;
    ObjectServices objects = saved;
    UsePersistenceDouble(objects, &persistence);
    InstallObjectServices(objects);
    g_RuleComponentCleanupHook = &ResolveInCleanup;

    // A game object with a renderer whose clean-up resolves a reference and a destroy callback on
    // the game object that resolves another.
    const auto newWatched = []() {
        GameObject* go = NewRulesObject("Watched");
        EXPECT_NE(AddComponentWithRequirements(*go, TYPEOF(MeshRenderer), nullptr, nullptr), nullptr);
        EXPECT_TRUE(Object::AddEventCallback(go, &ResolveWhenDestroyed, nullptr));
        return go;
    };
    const auto newLoose = []() {
        Object* renderer = CreateObjectOfType<RuleTestComponent<gTypeStorage_MeshRenderer>>();
        EXPECT_TRUE(Object::AddEventCallback(renderer, &ResolveWhenDestroyed, nullptr));
        return renderer;
    };
    const std::pair<const char*, std::function<void()>> deletions[] = {
        {"a hierarchy's destruction", [&] { DestroyGameObjectHierarchy(*newWatched()); }},
        {"the batch deletion of instance ids", [&] {
             GameObject* go = newWatched();
             const int32_t ids[] = {go->GetComponentPtrAtIndex(0)->GetInstanceID(), go->GetComponentPtrAtIndex(1)->GetInstanceID(), go->GetInstanceID()};
             BatchDeleteInstanceIDs(ids, 3);
         }},
        {"a batch filled by hand", [&] {
             BatchDelete batch;
             BeginBatchDelete(batch, 1);
             batch.slots[batch.size++] = newLoose();
             CommitBatchDelete(batch);
         }},
        {"DeleteEngineObject", [&] { DeleteEngineObject(newLoose()); }},
        {"UnloadEngineObject", [&] { UnloadEngineObject(newLoose()); }},
    };
    for (const auto& [name, deleteThem] : deletions)
    {
        persistence.loads.clear();
        deleteThem();
        std::sort(persistence.loads.begin(), persistence.loads.end());
        EXPECT_EQ(persistence.loads, (std::vector<std::pair<int32_t, bool>>{{kDestroyCallbackTarget, false}, {kCleanupTarget, false}}))
            << name << ": each reference is resolved once, none under the object-table lock (true)";
    }

    g_RuleComponentCleanupHook = nullptr;
    InstallObjectServices(saved);
}
