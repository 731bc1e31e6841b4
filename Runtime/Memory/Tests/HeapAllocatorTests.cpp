/*
 * Exercises the heap allocators and the structures under them through their public calls, checking
 * return values, counters, console text and, where the layout matters, the raw bytes around a user
 * pointer. Blocks are filled with a seeded pattern and compared after a move or after other
 * traffic, which shows both lost data and overlapping blocks. Many tests end by freeing what they
 * took and expecting the counters back at zero. Expected numbers follow from the pool size of
 * 65536, the per-block overhead of alignment + 7 and the system page size, so a change to those
 * means working them out again.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include "Runtime/Memory/AddressRegistry.h"
#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/MemoryPoisoning.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"
#include "Runtime/Memory/SystemHeapBlock.h"
#include "Runtime/Memory/Tlsf.h"
#include "Runtime/Memory/VeltoDefaultAllocator.h"

using namespace memory_internal;

// ---------------------------------------------------------------------------------------------------
// Address registry

TEST(AddressRegistry, RecordsOneBitPerGranuleAcrossManyRegions)
{
    // Declared outside the inner scope so that it outlives the registry and can show what the
    // destructor gave back.
    std::atomic<size_t> bookkeeping{0};
    {
        AddressRegistry registry(bookkeeping);
        // Addresses that exercise every index level's extremes, in more 4 GB regions than the
        // inline table holds. They are only recorded, never touched.
        std::vector<uintptr_t> addresses;
        // Nine regions times eleven offsets make 99 keys. The offsets come in pairs on either side
        // of a 512-byte, 8 KB, 256 KB and 32 MB boundary, plus the first two granules and the last
        // one of the region.
        for (uint64_t region = 1; region <= 9; ++region)
            for (uint64_t low : {0x0ull, 0x10ull, 0x1F0ull, 0x200ull, 0x1FF0ull, 0x2000ull, 0x3FFF0ull, 0x40000ull,
                                 0x1FFFFF0ull, 0x2000000ull, 0xFFFFFFF0ull})
                addresses.push_back(static_cast<uintptr_t>((region << 32) | low));
        // A null result from Register means success.
        for (uintptr_t a : addresses)
            EXPECT_EQ(nullptr, registry.Register(reinterpret_cast<void*>(a)));
        for (uintptr_t a : addresses)
        {
            EXPECT_TRUE(registry.Contains(reinterpret_cast<void*>(a))) << std::hex << a;
            // All offsets are multiples of 16, so adding 8 stays inside the recorded granule.
            EXPECT_TRUE(registry.Contains(reinterpret_cast<void*>(a + 8))) << "same 16-byte granule";
        }
        // 0x20 is the granule right after the recorded 0x10, so a hit here would mean that
        // neighbours share a bit. Region 12 on the next line was never recorded at all.
        EXPECT_FALSE(registry.Contains(reinterpret_cast<void*>((uintptr_t(1) << 32) | 0x20)));
        EXPECT_FALSE(registry.Contains(reinterpret_cast<void*>((uintptr_t(12) << 32) | 0x10)));
        EXPECT_GT(bookkeeping.load(), 0u);

        for (uintptr_t a : addresses)
            EXPECT_TRUE(registry.Unregister(reinterpret_cast<void*>(a)));
        EXPECT_EQ(0u, bookkeeping.load()) << "emptied nodes are freed";
        // Removing the same address a second time must report false instead of disturbing the
        // counters.
        EXPECT_FALSE(registry.Unregister(reinterpret_cast<void*>(addresses[0])));
        EXPECT_FALSE(registry.Contains(reinterpret_cast<void*>(addresses[3])));

        // Freed regions are taken again by other keys.
        EXPECT_EQ(nullptr, registry.Register(reinterpret_cast<void*>(uintptr_t(40) << 32)));
        EXPECT_TRUE(registry.Contains(reinterpret_cast<void*>(uintptr_t(40) << 32)));
        // A single key in an otherwise empty registry costs exactly one node on each of the four
        // counted levels.
        EXPECT_EQ(AddressRegistry::GetNodeSize(1) + AddressRegistry::GetNodeSize(2) + AddressRegistry::GetNodeSize(3) +
                      AddressRegistry::GetNodeSize(4),
                  bookkeeping.load());
    }
    EXPECT_EQ(0u, bookkeeping.load()) << "the destructor frees what is left";
}

// ---------------------------------------------------------------------------------------------------
// VeltoDefaultAllocator

TEST(VeltoDefaultAllocator, SixteenByteRequestGetsAnEightBytePadFilledWithAA)
{
    VeltoDefaultAllocator allocator("TEST_DEFAULT");
    char* user = static_cast<char*>(allocator.Allocate(40, 16));
    ASSERT_NE(nullptr, user);
    // The layout checks below hold only when raw is a multiple of 16: then raw + 8 is 8 short of
    // the next multiple, the pad is 8 and the user pointer is raw + 16.
    ASSERT_TRUE(IsAligned(user, 16));
    // The system heap hands out 16-byte-aligned blocks, so raw + 8 is never 16-aligned.
    EXPECT_EQ(40u * 2 + 1, LoadU64(user - 8)) << "size * 2, low bit: pad present";
    EXPECT_EQ(8u, LoadU32(user - 12)) << "pad length before the header";
    char* raw = user - 8 - 8;
    EXPECT_TRUE(IsAligned(raw, 16));
    // Only four of the eight pad bytes still hold the fill, because the last four were overwritten
    // with the pad length.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0xAA, LoadU8(raw + i));
    allocator.Deallocate(user);

    // An alignment of 8 needs no pad: no fill, no length, low bit clear.
    char* unpadded = static_cast<char*>(allocator.Allocate(24, 8));
    EXPECT_EQ(24u * 2, LoadU64(unpadded - 8));
    allocator.Deallocate(unpadded);
}

TEST(VeltoDefaultAllocator, AlignsAndReportsTheRequestedSizeExactly)
{
    VeltoDefaultAllocator allocator("TEST_DEFAULT");
    for (size_t alignment : {16, 32, 64, 256, 4096})
    {
        // Most of these sizes are not multiples of the alignment, so a block size that had been
        // rounded up would show in GetPtrSize.
        for (size_t size : {1, 15, 17, 100, 4097, 100000})
        {
            void* p = allocator.Allocate(size, alignment);
            ASSERT_NE(nullptr, p);
            EXPECT_TRUE(IsAligned(p, alignment));
            EXPECT_EQ(size, allocator.GetPtrSize(p));
            EXPECT_TRUE(allocator.Contains(p));
            Fill(p, size, 1);
            allocator.Deallocate(p);
            EXPECT_FALSE(allocator.Contains(p));
        }
    }
}

TEST(VeltoDefaultAllocator, CountsItsBlocks)
{
    VeltoDefaultAllocator allocator("TEST_DEFAULT");
    void* a = allocator.Allocate(100, 16);
    void* b = allocator.Allocate(300, 16);
    EXPECT_EQ(2, allocator.GetNumberOfAllocations());
    EXPECT_EQ(400u, allocator.GetAllocatedMemorySize());
    // Each block costs 16 + 7 = 23 bytes beyond its request, so two of them reserve 400 + 46 =
    // 446.
    EXPECT_EQ(400u + 2 * 23, allocator.GetReservedMemorySize());
    // The registry's nodes count as bookkeeping too. Their exact number depends on where the
    // blocks land, so only a lower bound is tested.
    EXPECT_GE(allocator.GetBookkeepingMemorySize(), 2u * 23 + AddressRegistry::GetNodeSize(4));
    allocator.Deallocate(b);
    EXPECT_EQ(100u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(400u, allocator.GetPeakAllocatedMemorySize());
    a = allocator.Reallocate(a, 1000, 16);
    EXPECT_EQ(1000u, allocator.GetAllocatedMemorySize());
    // With b already freed, the resize from 100 to 1000 peaks at 1000, not 1100: old and new block
    // are not counted side by side.
    EXPECT_EQ(1000u, allocator.GetPeakAllocatedMemorySize());
    allocator.Deallocate(a);
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
    // Reaching zero also shows that the registry released its nodes along with the last block.
    EXPECT_EQ(0u, allocator.GetBookkeepingMemorySize());
}

TEST(VeltoDefaultAllocator, ReallocationKeepsDataWhenThePadChanges)
{
    VeltoDefaultAllocator allocator("TEST_DEFAULT");
    struct Step
    {
        size_t size;
        size_t alignment;
    };
    // Growing, shrinking, and changing the alignment both ways moves the data behind a new pad.
    const Step steps[] = {{24, 16}, {5000, 64}, {100, 16}, {70000, 256}, {300, 8}, {8, 4096}, {20000, 32}, {1, 16}};
    // The loop starts with steps[0] again, so its first pass is a resize to the same size and
    // alignment.
    void* p = allocator.Allocate(steps[0].size, steps[0].alignment);
    Fill(p, steps[0].size, 9);
    size_t kept = steps[0].size;
    for (const Step& step : steps)
    {
        p = allocator.Reallocate(p, step.size, step.alignment);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(IsAligned(p, step.alignment)) << step.alignment;
        EXPECT_EQ(step.size, allocator.GetPtrSize(p));
        // Only the bytes that fit both the previous and the new size survive. Going from 5000 to
        // 100 keeps 100, and the following growth to 70000 again promises just those 100.
        kept = std::min(kept, step.size);
        EXPECT_TRUE(Holds(p, kept, 9)) << "after " << step.size << "/" << step.alignment;
        // The whole block is refilled, so that the next step can check every byte it is supposed
        // to keep.
        Fill(p, step.size, 9);
        kept = step.size;
        EXPECT_TRUE(allocator.Contains(p));
    }
    allocator.Deallocate(p);
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());
}

TEST(VeltoDefaultAllocator, ForeignPointersAreNeitherOwnedNorFreed)
{
    VeltoDefaultAllocator allocator("TEST_DEFAULT");
    GuardedForeignPointer guarded;
    EXPECT_FALSE(allocator.Contains(guarded.get()));
    EXPECT_FALSE(allocator.TryDeallocate(guarded.get()));
    // Capturing starts here because only Deallocate and Reallocate are expected to print; the two
    // queries above just answer false.
    ConsoleCapture console;
    allocator.Deallocate(guarded.get());
    EXPECT_EQ(nullptr, allocator.Reallocate(guarded.get(), 10, 16));
    const std::string& text = console.Finish();
    EXPECT_NE(std::string::npos, text.find("Invalid memory pointer was detected in VeltoDefaultAllocator::Deallocate!"));
    EXPECT_NE(std::string::npos, text.find("Invalid memory pointer was detected in VeltoDefaultAllocator::Reallocate!"));
}

// ---------------------------------------------------------------------------------------------------
// Two-level segregated fit and DynamicHeapAllocator

TEST(Tlsf, RefusesPoolsBelowTheMinimum)
{
    EXPECT_EQ(6576u, tlsf_min_pool_bytes());
    // A vector of 64-bit words gives the pool 8-byte alignment, which a char buffer would not
    // promise.
    std::vector<uint64_t> memory(8192 / 8);
    {
        ConsoleCapture console;
        // One byte below the minimum is refused with a message, while the same memory with 6576
        // bytes is accepted below.
        EXPECT_EQ(nullptr, tlsf_create_with_pool(memory.data(), 6575));
        EXPECT_EQ("tlsf_create: Pool size must be at least 6576 bytes.\n", console.Finish());
    }
    TlsfControl* tlsf = tlsf_create_with_pool(memory.data(), 6576);
    ASSERT_NE(nullptr, tlsf);
    void* block = tlsf_malloc(tlsf, 24);
    ASSERT_NE(nullptr, block);
    // A pool of the minimum size holds a single 24-byte block, so even a request for 8 bytes fails
    // until that block is freed.
    EXPECT_EQ(24u, tlsf_block_size(block));
    EXPECT_EQ(nullptr, tlsf_malloc(tlsf, 8)) << "the only block is taken";
    tlsf_free(tlsf, block);
    EXPECT_EQ(0, tlsf_check(tlsf));
}

TEST(Tlsf, WalkPrintsEveryBlock)
{
    std::vector<uint64_t> memory(65536 / 8);
    TlsfControl* tlsf = tlsf_create_with_pool(memory.data(), memory.size() * 8);
    void* a = tlsf_malloc(tlsf, 100);
    void* b = tlsf_malloc(tlsf, 300);
    // Freeing a leaves a free block beside the used b, so the walk has both kinds of line to
    // print.
    tlsf_free(tlsf, a);
    ConsoleCapture console;
    tlsf_walk_pool(tlsf, nullptr, nullptr);
    const std::string& text = console.Finish();
    char expected[128];
    // The request for 300 bytes is rounded up to 304, the next multiple of 8, and %x prints it as
    // 130. The address in parentheses is the block itself, 16 bytes before the user pointer.
    snprintf(expected, sizeof expected, "\t%p used size: %x (%p)\n", b, 304u, static_cast<char*>(b) - 16);
    EXPECT_NE(std::string::npos, text.find(expected)) << text;
    EXPECT_NE(std::string::npos, text.find(" free size: "));
    tlsf_free(tlsf, b);
}

TEST(DynamicHeapAllocator, SurvivesRandomTrafficWithIntactBlocksAndSoundPools)
{
    DynamicHeapAllocator allocator(65536, 0, true, "TEST_DYNAMIC");
    struct Live
    {
        void* ptr;
        size_t size;
        unsigned seed;
    };
    std::vector<Live> live;
    // The fixed seed makes a failing run repeatable with the same build, so the operation number
    // printed on failure is useful.
    std::mt19937 random(1234);
    const size_t alignments[] = {8, 16, 32, 64, 256};
    for (int op = 0; op < 4000; ++op)
    {
        // Out of ten values, 0 to 4 allocate, 5 to 7 free and 8 to 9 resize, so the number of live
        // blocks tends to grow. With nothing live, allocating is the only choice.
        int kind = static_cast<int>(random() % 10);
        if (kind < 5 || live.empty())
        {
            // About one request in eight may reach 40000 bytes. That is beyond half the pool size
            // of 65536, so large allocations are mixed in with pool blocks.
            size_t size = 1 + random() % (random() % 8 == 0 ? 40000 : 3000);
            size_t alignment = alignments[random() % 5];
            void* p = allocator.Allocate(size, alignment);
            ASSERT_NE(nullptr, p);
            ASSERT_TRUE(IsAligned(p, alignment));
            // Pool blocks may be rounded up, so the reported size can exceed the request but must
            // not fall below it.
            ASSERT_GE(allocator.GetPtrSize(p), size);
            unsigned seed = static_cast<unsigned>(op);
            Fill(p, size, seed);
            live.push_back({p, size, seed});
        }
        else if (kind < 8)
        {
            size_t index = random() % live.size();
            ASSERT_TRUE(Holds(live[index].ptr, live[index].size, live[index].seed));
            allocator.Deallocate(live[index].ptr);
            // The last entry fills the gap, which avoids shifting the vector; the order of live
            // blocks does not matter here.
            live[index] = live.back();
            live.pop_back();
        }
        else
        {
            Live& block = live[random() % live.size()];
            size_t size = 1 + random() % 6000;
            void* p = allocator.Reallocate(block.ptr, size, 16);
            ASSERT_NE(nullptr, p);
            // After shrinking, only the new size can be compared; after growing, only the old size
            // carries the pattern.
            ASSERT_TRUE(Holds(p, std::min(size, block.size), block.seed));
            Fill(p, size, block.seed);
            block.ptr = p;
            block.size = size;
        }
        // Checking at operation 0 and then at intervals of 250 gives 16 checks over the run, close
        // enough together to narrow down where damage began.
        if (op % 250 == 0)
        {
            ASSERT_TRUE(allocator.CheckIntegrity()) << "after operation " << op;
        }
    }
    // Resizing must not change the count, so it has to equal the number of entries left in live.
    EXPECT_EQ(static_cast<int>(live.size()), allocator.GetNumberOfAllocations());
    for (const Live& block : live)
    {
        EXPECT_TRUE(allocator.Contains(block.ptr));
        allocator.Deallocate(block.ptr);
    }
    EXPECT_TRUE(allocator.CheckIntegrity());
    EXPECT_EQ(0, allocator.GetPoolCount());
    EXPECT_EQ(0, allocator.GetLargeAllocationCount());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
}

TEST(DynamicHeapAllocator, HalfThePoolOrMoreIsALargeAllocation)
{
    DynamicHeapAllocator allocator(65536, 0, true, "TEST_DYNAMIC");
    struct Case
    {
        size_t size;
        bool large;
    };
    // Half of 65536 is 32768. That size itself already counts as large, while 32000 still comes
    // from a pool.
    const Case cases[] = {{16, false}, {16000, false}, {32000, false}, {32768, true}, {65536, true}, {200000, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        void* p = allocator.Allocate(c.size, 16);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.large ? 1 : 0, allocator.GetLargeAllocationCount());
        EXPECT_EQ(c.large ? 0 : 1, allocator.GetPoolCount());
        if (c.large)
        {
            EXPECT_EQ(c.size, allocator.GetPtrSize(p)) << "large blocks keep the requested size";
            // For a large block the reserved size is the bare request, and the 16 + 7 = 23 bytes
            // around it are counted as bookkeeping. A pool block instead reserves its whole pool
            // of 65536.
            EXPECT_EQ(c.size, allocator.GetReservedMemorySize());
            EXPECT_EQ(SystemHeapBlock::Overhead(16), allocator.GetBookkeepingMemorySize());
        }
        else
        {
            EXPECT_EQ(65536u, allocator.GetReservedMemorySize());
        }
        Fill(p, c.size, 2);
        allocator.Deallocate(p);
        EXPECT_EQ(0, allocator.GetPoolCount()) << "the pool's last block releases the pool";
        EXPECT_EQ(0, allocator.GetLargeAllocationCount());
        EXPECT_EQ(0u, allocator.GetReservedMemorySize());
        EXPECT_EQ(0u, allocator.GetBookkeepingMemorySize());
    }
}

TEST(DynamicHeapAllocator, SmallRequestsReuseAnyPoolAndBigOnesOnlyTheLastOrANewOne)
{
    DynamicHeapAllocator allocator(65536, 0, true, "TEST_DYNAMIC");
    // Two full pools of 8 KB blocks: the block that needed a third pool is given back at once.
    std::vector<void*> blocks;
    for (;;)
    {
        void* p = allocator.Allocate(8000, 16);
        // A third pool appears only when neither of the first two could take another block.
        // Freeing that block releases its pool and leaves two full ones.
        if (allocator.GetPoolCount() == 3)
        {
            allocator.Deallocate(p);
            break;
        }
        blocks.push_back(p);
    }
    ASSERT_EQ(2, allocator.GetPoolCount());
    ASSERT_GE(blocks.size(), 8u);

    // A hole in the first pool: the last pool is full, and a request below a quarter of the pool
    // size tries every pool from the first.
    char* hole = static_cast<char*>(blocks[1]);
    // blocks[1] and blocks[2] are neighbours in the first pool, so freeing both opens a hole of
    // about 16000 bytes.
    allocator.Deallocate(blocks[1]);
    allocator.Deallocate(blocks[2]);
    char* small = static_cast<char*>(allocator.Allocate(8000, 16));
    // The new block may start anywhere within the joined hole, so a range is tested instead of one
    // address.
    EXPECT_GE(small, hole);
    EXPECT_LT(small, static_cast<char*>(blocks[2]) + 8000);
    EXPECT_EQ(2, allocator.GetPoolCount());

    // A request of a quarter or more only tries the most recently successful pool (the first, with
    // less room than that left), then takes a new pool.
    void* quarter = allocator.Allocate(20000, 16);
    EXPECT_EQ(3, allocator.GetPoolCount());

    for (size_t i = 0; i < blocks.size(); ++i)
        if (i != 1 && i != 2)
            allocator.Deallocate(blocks[i]);
    allocator.Deallocate(small);
    allocator.Deallocate(quarter);
    EXPECT_EQ(0, allocator.GetPoolCount());
    EXPECT_TRUE(allocator.CheckIntegrity());
}

TEST(DynamicHeapAllocator, SplitSizeSeparatesSmallAndLargePools)
{
    DynamicHeapAllocator allocator(65536, 256, false, "TEST_DYNAMIC");
    // With the split at 256, the 100-byte block and the 1000-byte block go to different lists,
    // although one pool would have room for both.
    void* small = allocator.Allocate(100, 16);
    void* large = allocator.Allocate(1000, 16);
    EXPECT_EQ(2, allocator.GetPoolCount()) << "one pool per list";
    allocator.Deallocate(small);
    EXPECT_EQ(1, allocator.GetPoolCount());
    allocator.Deallocate(large);
    EXPECT_EQ(0, allocator.GetPoolCount());
}

TEST(DynamicHeapAllocator, ReallocationGrowsInPlaceOrMovesWithTheData)
{
    DynamicHeapAllocator allocator(65536, 0, true, "TEST_DYNAMIC");
    void* p = allocator.Allocate(100, 16);
    Fill(p, 100, 4);
    void* grown = allocator.Reallocate(p, 1000, 16);
    EXPECT_EQ(p, grown) << "the free space behind the block is taken in place";
    EXPECT_TRUE(Holds(grown, 100, 4));
    EXPECT_GE(allocator.GetAllocatedMemorySize(), 1000u);

    // The blocker takes the space right behind the grown block, so the next growth cannot happen
    // in place.
    void* blocker = allocator.Allocate(64, 16);
    Fill(grown, 1000, 5);
    void* moved = allocator.Reallocate(grown, 4000, 16);
    EXPECT_NE(grown, moved) << "a used neighbour forces a move";
    EXPECT_TRUE(Holds(moved, 1000, 5));

    // 60000 is above half the pool size, so the data leaves the pool for a large block; the later
    // resize to 500 brings it back. Only the first 1000 bytes were ever filled, which limits what
    // can be compared.
    void* large = allocator.Reallocate(moved, 60000, 16);
    EXPECT_EQ(1, allocator.GetLargeAllocationCount());
    EXPECT_TRUE(Holds(large, 1000, 5));
    void* back = allocator.Reallocate(large, 500, 16);
    EXPECT_EQ(0, allocator.GetLargeAllocationCount());
    EXPECT_TRUE(Holds(back, 500, 5));
    // Resizing to 0 frees the block and returns null, which is why only the blocker remains to be
    // freed.
    EXPECT_EQ(nullptr, allocator.Reallocate(back, 0, 16));
    allocator.Deallocate(blocker);
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());
    EXPECT_EQ(0, allocator.GetPoolCount());

    GuardedForeignPointer guarded;
    ConsoleCapture console;
    EXPECT_EQ(nullptr, allocator.Reallocate(guarded.get(), 10, 16));
    EXPECT_FALSE(allocator.Contains(guarded.get()));
    EXPECT_FALSE(allocator.TryDeallocate(guarded.get()));
    EXPECT_NE(std::string::npos, console.Finish().find("Invalid memory pointer was detected in DynamicHeapAllocator::Reallocate!"));
}

TEST(DynamicHeapAllocator, ImpossibleRequestsFailWithTheirMessages)
{
    DynamicHeapAllocator allocator(65536, 0, true, "TEST_DYNAMIC");
    {
        ConsoleCapture console;
        // Adding any overhead to SIZE_MAX - 5 would wrap around to a tiny number, so the request
        // must fail before memory is asked for.
        EXPECT_EQ(nullptr, allocator.Allocate(SIZE_MAX - 5, 16));
        EXPECT_NE(std::string::npos, console.Finish().find("Size overflow in allocator."));
    }
    {
        ConsoleCapture console;
        // 2^50 bytes, 1125899906842624 in the messages, does not overflow the arithmetic, so this
        // failure comes from the system refusing the memory after four probes.
        EXPECT_EQ(nullptr, allocator.Allocate(size_t(1) << 50, 16));
        const std::string& text = console.Finish();
        for (int probe = 1; probe <= 4; ++probe)
        {
            std::string line = "DynamicHeapAllocator allocation probe " + std::to_string(probe) +
                               " failed - Could not get memory for large allocation 1125899906842624.\n";
            EXPECT_NE(std::string::npos, text.find(line)) << line;
        }
        EXPECT_NE(std::string::npos, text.find("DynamicHeapAllocator out of memory - Could not get memory for large allocation 1125899906842624!\n"));
    }
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
}

// ---------------------------------------------------------------------------------------------------
// DebugAllocator

TEST(DebugAllocator, BlocksEndRightBeforeTheGuardPage)
{
    DebugAllocator allocator("TEST_DEBUG");
    const size_t page = static_cast<size_t>(getpagesize());
    struct Case
    {
        size_t size;
        size_t alignment;
    };
    // Each size is a multiple of its alignment. Otherwise the aligned start would leave a gap
    // between the end of the block and the guard page.
    const Case cases[] = {{16, 16}, {64, 16}, {4096, 16}, {96, 32}, {8192, 64}, {256, 256}};
    for (const Case& c : cases)
    {
        char* p = static_cast<char*>(allocator.Allocate(c.size, c.alignment));
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(IsAligned(p, c.alignment));
        // With 4096-byte pages, the 64-byte block starts at page offset 4032 and ends exactly on
        // the boundary.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p + c.size) % page) << c.size;
        EXPECT_EQ(uint32_t(DebugAllocator::kBlockTag), LoadU32(p - 4));
        EXPECT_EQ(c.size, allocator.GetPtrSize(p));
        EXPECT_TRUE(allocator.Contains(p));
        // Writing the full size must not fault, although the very next byte belongs to the guard
        // page.
        memset(p, 0x11, c.size);
        allocator.Deallocate(p);
        EXPECT_FALSE(allocator.Contains(p));
    }
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
}

TEST(DebugAllocator, ManyBlocksLiveTogetherAndReallocationCopies)
{
    DebugAllocator allocator("TEST_DEBUG");
    std::vector<char*> blocks;
    for (int i = 0; i < 300; ++i)
    {
        // Sizes run from 100 to 399 and each block has its own seed, so blocks that overlapped
        // would spoil each other's pattern.
        char* p = static_cast<char*>(allocator.Allocate(100 + i, 16));
        ASSERT_NE(nullptr, p);
        Fill(p, 100 + i, static_cast<unsigned>(i));
        blocks.push_back(p);
    }
    EXPECT_EQ(300, allocator.GetNumberOfAllocations());
    for (int i = 0; i < 300; ++i)
    {
        // Shrinking to 50 bytes puts the end of the block at another offset, and the first 50
        // bytes must come along.
        char* moved = static_cast<char*>(allocator.Reallocate(blocks[i], 50, 16));
        ASSERT_NE(nullptr, moved);
        EXPECT_TRUE(Holds(moved, 50, static_cast<unsigned>(i)));
        allocator.Deallocate(moved);
    }
    EXPECT_EQ(0, allocator.GetNumberOfAllocations());

    GuardedForeignPointer guarded;
    EXPECT_FALSE(allocator.Contains(guarded.get())) << "decided without reading before the pointer";
    ConsoleCapture console;
    allocator.Deallocate(guarded.get());
    EXPECT_NE(std::string::npos, console.Finish().find("Invalid memory pointer was detected in DebugAllocator::Deallocate!"));
}

namespace
{
    // Refuses the first placements it is asked for (all of them when refusals is negative), then
    // maps for real; remembers every hint and size it was given.
    class RefusingDebugAllocator : public DebugAllocator
    {
    public:
        explicit RefusingDebugAllocator(int refusals) : DebugAllocator("TEST_DEBUG"), m_Refusals(refusals) {}
        std::vector<uintptr_t> hints;
        std::vector<size_t> sizes;

    protected:
        void* MapPages(void* hint, size_t size) override
        {
            // The attempt is recorded before the decision, so refused placements are counted as
            // well.
            hints.push_back(reinterpret_cast<uintptr_t>(hint));
            sizes.push_back(size);
            // The size of hints is the number of the current attempt. With 3 refusals, attempts 1
            // to 3 return null and attempt 4 maps for real.
            if (m_Refusals < 0 || static_cast<int>(hints.size()) <= m_Refusals)
                return nullptr;
            return DebugAllocator::MapPages(hint, size);
        }

    private:
        int m_Refusals;
    };
}

TEST(DebugAllocator, GivesUpWithNullAfter32FailedPlacements)
{
    const size_t page = static_cast<size_t>(getpagesize());
    struct Case
    {
        int refusals;
        bool succeeds;
        size_t placements;
    };
    // A placement that keeps failing is not answered by memory from anywhere else.
    const Case cases[] = {{0, true, 1}, {3, true, 4}, {-1, false, DebugAllocator::kMaxMappingAttempts}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.refusals);
        RefusingDebugAllocator allocator(c.refusals);
        void* p = allocator.Allocate(64, 16);
        EXPECT_EQ(c.succeeds, p != nullptr);
        // A real placement may itself land elsewhere when the address space near the cursor is
        // taken, so a success may need more attempts than the refusals; a failure takes exactly 32.
        if (c.succeeds)
            ASSERT_LE(c.placements, allocator.hints.size());
        else
            ASSERT_EQ(c.placements, allocator.hints.size());
        // Each retry reserves the mapping plus page × 2^attempt further along the cursor.
        for (size_t i = 1; i < allocator.hints.size(); ++i)
        {
            // The first retry moves on by just the previous mapping size; the second adds 2 pages,
            // the third 4 and the fourth 8.
            size_t widening = i > 1 ? page << (i - 1) : 0;
            EXPECT_EQ(allocator.sizes[i - 1] + widening, allocator.hints[i] - allocator.hints[i - 1]) << i;
        }
        if (p)
        {
            EXPECT_TRUE(allocator.Contains(p));
            allocator.Deallocate(p);
        }
        else
        {
            // A failed allocation must leave no trace in the counters.
            EXPECT_EQ(0, allocator.GetNumberOfAllocations());
            EXPECT_EQ(0u, allocator.GetReservedMemorySize());
        }
    }
}

using DebugAllocatorDeathTest = ::testing::Test;

TEST_F(DebugAllocatorDeathTest, WritingOneBytePastABlockFaultsUnderTheGuardModes)
{
    struct Case
    {
        int mode;
        bool writeFaults;
        bool readFaults;
    };
    const Case cases[] = {{DebugAllocator::kGuardInaccessible, true, true}, {DebugAllocator::kGuardReadOnly, true, false},
                          {DebugAllocator::kGuardNone, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        DebugAllocator allocator("TEST_DEBUG");
        allocator.SetGuardMode(c.mode);
        // volatile keeps the compiler from dropping or merging the accesses to p[64], the first
        // byte of the guard page.
        volatile char* p = static_cast<char*>(allocator.Allocate(64, 16));
        if (c.writeFaults)
        {
            // EXPECT_DEATH runs the write in a child process, so the fault does not end the test
            // and this process's memory stays unchanged.
            EXPECT_DEATH(p[64] = 1, "");
        }
        else
        {
            p[64] = 1;
        }
        if (c.readFaults)
        {
            EXPECT_DEATH((void)p[64], "");
        }
        else
        {
            // Without a guard the write above took place in this process and reads back as 1. In
            // read-only mode the write happened only in the child, so the byte is still 0.
            EXPECT_EQ(c.mode == DebugAllocator::kGuardNone ? 1 : 0, p[64]);
        }
        allocator.Deallocate(const_cast<char*>(p));
    }
}

// ---------------------------------------------------------------------------------------------------
// IphoneNewLabelAllocator

TEST(IphoneNewLabelAllocator, OwnsExactlyTheBlocksItHandedOut)
{
    IphoneNewLabelAllocator allocator;
    EXPECT_STREQ("IOS new_delete", allocator.GetName());
    for (size_t alignment : {8, 16, 64, 4096})
    {
        // The block is grown and then released by TryDeallocate within the same pass, so each
        // alignment starts without blocks left over from the one before.
        void* p = allocator.Allocate(100, alignment);
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(IsAligned(p, alignment));
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_GE(allocator.GetPtrSize(p), 100u);
        Fill(p, 100, 3);
        void* grown = allocator.Reallocate(p, 3000, alignment);
        EXPECT_TRUE(IsAligned(grown, alignment));
        EXPECT_TRUE(Holds(grown, 100, 3));
        EXPECT_TRUE(allocator.Contains(grown));
        EXPECT_TRUE(allocator.TryDeallocate(grown));
        EXPECT_FALSE(allocator.Contains(grown));
    }

    void* systemBlock = malloc(32);
    GuardedForeignPointer guarded;
    // One foreign pointer is a live malloc block, the other a guarded address. Both must be turned
    // down with false or 0, and the malloc block therefore still has to be freed below.
    for (void* foreign : {systemBlock, guarded.get()})
    {
        EXPECT_FALSE(allocator.Contains(foreign));
        EXPECT_EQ(0u, allocator.GetPtrSize(foreign));
        EXPECT_FALSE(allocator.TryDeallocate(foreign));
    }
    free(systemBlock);
}
