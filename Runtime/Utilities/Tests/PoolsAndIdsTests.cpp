/*
 * Exercises a block pool, a handle allocator and a slot store, which all hand out pieces of
 * storage and take them back for reuse. Each test builds its own instance and then checks exact
 * block addresses, indices or counts. Those values follow from the calls made earlier in the same
 * test, so an extra allocation or free in the middle shifts the expectations after it. The test of
 * registered pools also touches process-wide state, and therefore runs between an initialization
 * pass and a cleanup pass.
 */
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Utilities/IDAllocator.h"
#include "Runtime/Utilities/IndexedSlotStore.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

TEST(MemoryPool, RaisesSizesAndAddsABubbleWhenTheFreeListRunsOut)
{
    // Both sizes are below what the pool accepts and get raised: blocks from 4 to 8 bytes, bubbles
    // from 100 to 4096, which gives 4096 / 8 = 512 blocks. No bubble exists until the first
    // allocation.
    MemoryPool pool(kMemDefault, "test", 4, 100);
    EXPECT_EQ(8u, pool.GetBlockSize());
    EXPECT_EQ(4096u, pool.GetBubbleSize());
    EXPECT_EQ(512u, pool.GetBlocksPerBubble());
    EXPECT_EQ(0u, pool.GetBubbleCount());

    std::set<char*> blocks;
    for (int i = 0; i < 512; ++i)
    {
        char* block = static_cast<char*>(pool.Allocate());
        ASSERT_NE(nullptr, block);
        memset(block, 0xAB, 8);  // whole blocks are usable (the sanitizer build checks the bounds)
        blocks.insert(block);
    }
    // 512 allocations use up the first bubble exactly, so the next one has to add a second.
    EXPECT_EQ(1u, pool.GetBubbleCount());
    // The first bubble hands its blocks out in address order: one contiguous 4,096-byte run.
    EXPECT_EQ(4096 - 8, *blocks.rbegin() - *blocks.begin());

    void* extra = pool.Allocate(8);
    ASSERT_NE(nullptr, extra);
    EXPECT_EQ(2u, pool.GetBubbleCount());
    EXPECT_EQ(0u, blocks.count(static_cast<char*>(extra)));

    // Released blocks come back first, last released first.
    void* a = *blocks.begin();
    void* b = *blocks.rbegin();
    // The order matters: b is released last, so it must come back first. The null release in
    // between must leave the list as it is.
    pool.Deallocate(a);
    pool.Deallocate(b);
    pool.Deallocate(nullptr);
    EXPECT_EQ(b, pool.Allocate());
    EXPECT_EQ(a, pool.Allocate());
}

TEST(MemoryPool, OversizedRequestsAndAPoolThatMayNotGrowReportAndYieldNull)
{
    MemoryPool pool(kMemDefault, "test", 24, 4096);
    LogMessageCapture capture;
    // One byte over the block size is refused before any bubble is made, although the pool may
    // still grow here. The bubble count of 0 checked below depends on that.
    EXPECT_EQ(nullptr, pool.Allocate(25));

    // The pool has no bubble yet, so with growing switched off even a request that fits finds no
    // block.
    pool.SetAllowGrowing(false);
    EXPECT_EQ(nullptr, pool.Allocate(24));
    EXPECT_EQ(0u, pool.GetBubbleCount());
    EXPECT_EQ((std::vector<std::string>{"requested larger amount than block size! requested: 25, blocksize: 24", "out of memory!"}),
              capture.messages);

    pool.SetAllowGrowing(true);
    EXPECT_NE(nullptr, pool.Allocate(24));
}

TEST(MemoryPool, OddBlockSizesKeepTheirFreeListIntact)
{
    // 12-byte blocks leave the free-list links unaligned.
    MemoryPool pool(kMemDefault, "odd", 12, 4096);
    std::vector<void*> blocks;
    // 4096 / 12 gives 341 whole blocks, so 400 allocations spread over two bubbles.
    for (int i = 0; i < 400; ++i)
        blocks.push_back(pool.Allocate());
    for (void* b : blocks)
        pool.Deallocate(b);
    std::set<void*> again;
    for (int i = 0; i < 400; ++i)
        again.insert(pool.Allocate());
    // A damaged link would hand a block out twice or lose part of the list. 400 distinct addresses
    // with still two bubbles show that the released blocks were reused intact.
    EXPECT_EQ(400u, again.size());
    EXPECT_EQ(2u, pool.GetBubbleCount());  // 341 blocks per bubble
}

TEST(MemoryPool, RegisteredPoolsAreListedUntilTheyAreDestroyed)
{
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    {
        MemoryPool pool(kMemDefault, "registered", 16, 4096);
        EXPECT_FALSE(MemoryPool::IsPoolRegistered(&pool));
        MemoryPool::RegisterPool(&pool);
        EXPECT_TRUE(MemoryPool::IsPoolRegistered(&pool));
        // A second registration must not displace the first, so both pools are looked up
        // afterwards.
        MemoryPool other(kMemDefault, "other", 16, 4096);
        MemoryPool::RegisterPool(&other);
        EXPECT_TRUE(MemoryPool::IsPoolRegistered(&other));
        EXPECT_TRUE(MemoryPool::IsPoolRegistered(&pool));
    }
    // Both pools have gone out of scope here, so their destructors ran before the cleanup pass.
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
}

TEST(IDAllocator, HandlesCarryGenerationsSoStaleHandlesAreInvalid)
{
    IDAllocator ids(kMemDefault);
    const uint32_t first = ids.AllocateHandle();
    const uint32_t second = ids.AllocateHandle();
    // The index sits in the low 24 bits and the generation above them: index 1 with generation 1
    // is 0x01000001. Index 0 is reserved, so numbering starts at 1.
    EXPECT_EQ(1u | 1u << 24, first);
    EXPECT_EQ(2u | 1u << 24, second);
    EXPECT_TRUE(ids.IsHandleValid(first));

    ids.FreeHandle(first);
    EXPECT_FALSE(ids.IsHandleValid(first));
    const uint32_t reused = ids.AllocateHandle();
    // Same index, next generation: 0x02000001. The old handle 0x01000001 names the same slot but
    // no longer matches it.
    EXPECT_EQ(1u | 2u << 24, reused);
    EXPECT_FALSE(ids.IsHandleValid(first));
    EXPECT_TRUE(ids.IsHandleValid(reused));
    EXPECT_TRUE(ids.IsHandleValid(second));

    // Handles that are not in use are refused: never issued, reserved slot 0, out of range.
    EXPECT_FALSE(ids.IsHandleValid(0));
    EXPECT_FALSE(ids.IsHandleValid(0x00FFFFFF));
    // This is the value a first use of slot 3 would produce, yet it is refused because the slot
    // has not been handed out.
    EXPECT_FALSE(ids.IsHandleValid(3u | 1u << 24));

    // A bare index comes from the same slots as the handles. 1 and 2 are taken, so 3 is next.
    EXPECT_EQ(3u, ids.AllocateIndex());
}

TEST(IDAllocator, FreeingTwiceOrAStaleHandleDoesNotCorruptTheFreeList)
{
    IDAllocator ids(kMemDefault);
    uint32_t a = ids.AllocateHandle();
    uint32_t b = ids.AllocateHandle();
    ids.FreeHandle(a);
    ids.FreeHandle(a);   // second free of the same handle
    ids.FreeIndex(1);    // the index is already free
    ids.FreeIndex(0);    // reserved
    ids.FreeIndex(99);   // never allocated
    // One slot is free after the five calls above. Had index 1 been put on the list twice, c and d
    // would both receive it.
    uint32_t c = ids.AllocateHandle();
    uint32_t d = ids.AllocateHandle();
    EXPECT_EQ(1u, IDAllocator::IndexOf(c));
    EXPECT_EQ(3u, IDAllocator::IndexOf(d));  // not index 1 a second time
    ids.FreeHandle(a);   // stale: index 1 belongs to c now
    EXPECT_TRUE(ids.IsHandleValid(c));
    EXPECT_TRUE(ids.IsHandleValid(b));

    // FreeIndex frees by index whatever the generation.
    ids.FreeIndex(IDAllocator::IndexOf(b));
    EXPECT_FALSE(ids.IsHandleValid(b));
    // A slot freed by index comes back with the next generation too, here 0x02000002.
    EXPECT_EQ(2u | 2u << 24, ids.AllocateHandle());
}

TEST(IDAllocator, FreeAllReturnsEverySlotAndKeepsGenerations)
{
    IDAllocator ids(kMemDefault);
    std::vector<uint32_t> handles;
    for (int i = 0; i < 5; ++i)
        handles.push_back(ids.AllocateHandle());
    // Slot 3 is released before FreeAll, so it must not end up on the free list twice.
    ids.FreeHandle(handles[2]);
    ids.FreeAll();
    for (uint32_t h : handles)
        EXPECT_FALSE(ids.IsHandleValid(h));
    // Slots come back in index order with their generations bumped again, then new slots follow.
    EXPECT_EQ(1u | 2u << 24, ids.AllocateHandle());
    EXPECT_EQ(2u | 2u << 24, ids.AllocateHandle());
    // Slot 3 went through both FreeHandle and FreeAll, yet its generation moved one step, from 1
    // to 2, like its neighbours.
    EXPECT_EQ(3u | 2u << 24, ids.AllocateHandle());
    EXPECT_EQ(4u | 2u << 24, ids.AllocateHandle());
    EXPECT_EQ(5u | 2u << 24, ids.AllocateHandle());
    EXPECT_EQ(6u | 1u << 24, ids.AllocateHandle());
}

TEST(IndexedSlotStore, GrowsByDoublingReusesFreedSlotsAndMaintainsBitsAndColumns)
{
    IndexedSlotStore store;
    uint32_t* visible = nullptr;
    // Starts at -1 so that the 0 expected after registration proves the store wrote it.
    int32_t visibleCount = -1;
    uint32_t* dirty = nullptr;
    int32_t dirtyCount = -1;
    float* weights = nullptr;
    const float newWeight = 1.5f, freedWeight = -1.0f;
    // The store keeps the addresses of the pointer and the count and writes through them, so both
    // variables must outlive the registration. The last argument is the bit a newly allocated slot
    // receives.
    store.RegisterBitSet(&visible, &visibleCount, true);
    store.RegisterBitSet(&dirty, &dirtyCount, false);
    store.RegisterColumn(sizeof(float), reinterpret_cast<void**>(&weights), &newWeight, &freedWeight);
    EXPECT_EQ(0, visibleCount);

    std::vector<int> capacities;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(i, store.AllocateSlot());
        capacities.push_back(store.GetCapacity());
    }
    // Slots 0, 1 and 2 need room for 1, 2 and 3 entries, and doubling gives 1, 2 and 4.
    EXPECT_EQ((std::vector<int>{1, 2, 4}), capacities);
    EXPECT_EQ(3, visibleCount);
    EXPECT_EQ(0x7u, visible[0]);
    EXPECT_EQ(0u, dirty[0]);
    EXPECT_EQ(1.5f, weights[2]);

    // A bit written directly bypasses the store, so the count is raised by hand as well. FreeSlot
    // then clears the bit and takes the count from 1 to 0.
    dirty[0] |= 1u << 1;
    dirtyCount = 1;
    weights[1] = 3.0f;
    store.FreeSlot(1);
    EXPECT_EQ(2, visibleCount);
    EXPECT_EQ(0, dirtyCount);
    EXPECT_EQ(0x5u, visible[0]);
    EXPECT_EQ(-1.0f, weights[1]);
    store.FreeSlot(17);  // never allocated: ignored

    EXPECT_EQ(1, store.AllocateSlot());  // the freed slot comes back first
    EXPECT_EQ(1.5f, weights[1]);
    EXPECT_EQ(3, visibleCount);
    EXPECT_EQ(3, store.AllocateSlot());
    EXPECT_EQ(4, store.GetCapacity());

    // Past 32 slots the bit sets take a second word.
    for (int i = 4; i < 40; ++i)
        store.AllocateSlot();
    // 40 slots make the capacity double from 4 through 8, 16 and 32 to 64. Slots 32 to 39 are the
    // low eight bits of the second word, hence 0xFF.
    EXPECT_EQ(64, store.GetCapacity());
    EXPECT_EQ(40, visibleCount);
    EXPECT_EQ(0xFFu, visible[1]);
    EXPECT_EQ(1.5f, weights[39]);

    // The address given at registration identifies the entry, and the caller's pointer is reset to
    // null.
    store.UnregisterBitSet(&visible);
    store.UnregisterBitSet(&dirty);
    store.UnregisterColumn(reinterpret_cast<void**>(&weights));
    EXPECT_EQ(nullptr, visible);
    EXPECT_EQ(nullptr, weights);

    // The fifth element lies past the requested count and must keep its 4.
    int32_t buffer[5] = {0, 1, 2, 3, 4};
    IndexedSlotStore::FillMinusOne(buffer, 4);
    EXPECT_EQ(-1, buffer[3]);
    EXPECT_EQ(4, buffer[4]);
}
