/*
 * Exercises the temporary allocators, batch layout and page allocation through small instances
 * whose sizes make each limit easy to reach. The stack and linear allocators pass requests that do
 * not fit to the process-wide overflow allocator, so the tests compare its block count before and
 * after instead of expecting absolute numbers. Console messages are part of the checked behaviour
 * and are read through ConsoleCapture. Failure paths are driven by refusing or recording
 * allocators placed in a custom label, by page allocators filled to their limit, and by pointers
 * whose preceding memory cannot be read.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Memory/BatchAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Memory/VeltoDefaultAllocator.h"

namespace
{
    int OverflowCount() { return GetMemoryManager().GetAllocator(kMemTempOverflow)->GetNumberOfAllocations(); }
    bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
}

// ---------------------------------------------------------------------------------------------------
// StackAllocator

TEST(StackAllocator, OutOfOrderFreesComeBackWithTheTop)
{
    StackAllocator stack(4096, kMemTempOverflow, "TEST_STACK");
    EXPECT_EQ(4096u, stack.GetReservedMemorySize());
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(200, 16);
    void* c = stack.Allocate(300, 16);
    EXPECT_EQ(3, stack.GetNumberOfAllocations());
    // The sizes are the requested bytes, 100 + 200 + 300, without headers or padding; the
    // bookkeeping figure is 16 bytes for each of the three blocks.
    EXPECT_EQ(600u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(48u, stack.GetBookkeepingMemorySize());

    stack.Deallocate(a);  // the bottom block: marked only
    stack.Deallocate(b);
    EXPECT_EQ(1, stack.GetNumberOfAllocations());
    EXPECT_EQ(300u, stack.GetAllocatedMemorySize());
    // c is still live, so the new block has to go above it even though a and b are already freed
    // below.
    void* d = stack.Allocate(10, 16);
    EXPECT_GT(d, c) << "the freed blocks under the top are not reused yet";
    stack.Deallocate(d);
    // c is now the top; freeing it also passes the marked blocks under it, a and b, so the stack
    // empties in one step.
    stack.Deallocate(c);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(0u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(0u, stack.GetBookkeepingMemorySize());
    EXPECT_EQ(600u, stack.GetPeakAllocatedMemorySize());
    EXPECT_EQ(a, stack.Allocate(100, 16)) << "the whole buffer is free again";
}

TEST(StackAllocator, PeakAndCountsHoldThroughShrinkingAndRepeatedFrees)
{
    StackAllocator stack(4096, kMemTempOverflow, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(200, 16));
    EXPECT_EQ(300u, stack.GetPeakAllocatedMemorySize()) << "the peak includes blocks still live";
    // b is the top block, so shrinking it from 200 to 50 leaves 100 + 50 live bytes, and the 500
    // that follow make the peak 650.
    b = static_cast<char*>(stack.Reallocate(b, 50, 16));
    EXPECT_EQ(150u, stack.GetAllocatedMemorySize());
    char* c = static_cast<char*>(stack.Allocate(500, 16));
    EXPECT_EQ(650u, stack.GetPeakAllocatedMemorySize());

    stack.Deallocate(a);
    stack.Deallocate(a);  // freed twice: counted once
    // b and c remain, 50 + 500 bytes; a second subtraction for a would show in both figures.
    EXPECT_EQ(2, stack.GetNumberOfAllocations());
    EXPECT_EQ(550u, stack.GetAllocatedMemorySize());
    stack.Deallocate(c);
    stack.Deallocate(b);
    EXPECT_TRUE(stack.IsEmpty());
    stack.Deallocate(c);  // the top already moved past it
    EXPECT_EQ(0, stack.GetNumberOfAllocations());
    EXPECT_EQ(0u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(650u, stack.GetPeakAllocatedMemorySize());

    // With nothing left marked under the top, blocks come and go at the top again.
    for (int round = 0; round < 2; ++round)
    {
        void* first = stack.Allocate(32, 16);
        void* second = stack.Allocate(32, 16);
        EXPECT_EQ(a, first);
        stack.Deallocate(second);
        stack.Deallocate(first);
        EXPECT_TRUE(stack.IsEmpty());
    }

    // The top block grown in place raises the peak at once, and shrinking it leaves the peak.
    char* grown = static_cast<char*>(stack.Allocate(100, 16));
    ASSERT_EQ(grown, stack.Reallocate(grown, 900, 16));
    EXPECT_EQ(900u, stack.GetPeakAllocatedMemorySize());
    ASSERT_EQ(grown, stack.Reallocate(grown, 10, 16));
    EXPECT_EQ(10u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(900u, stack.GetPeakAllocatedMemorySize());
    stack.Deallocate(grown);
}

TEST(StackAllocator, AlignsBlocksAndLeavesHeaderRoom)
{
    StackAllocator stack(65536, kMemTempOverflow, "TEST_STACK");
    char* previousEnd = nullptr;
    for (size_t alignment : {1, 8, 16, 32, 64, 256, 1024})
    {
        char* p = static_cast<char*>(stack.Allocate(24, alignment));
        ASSERT_TRUE(stack.InBlock(p));
        EXPECT_TRUE(IsAligned(p, alignment)) << alignment;
        if (previousEnd)
        {
            // The gap between the end of one block and the start of the next must hold the next
            // block's header, even when the alignment is as small as 1.
            EXPECT_GE(p - previousEnd, StackAllocator::kHeaderSize) << "room for the header";
        }
        EXPECT_EQ(24u, stack.GetPtrSize(p));
        previousEnd = p + 24;
    }
    void* empty = stack.Allocate(0, 16);
    EXPECT_TRUE(stack.InBlock(empty));
    EXPECT_EQ(0u, stack.GetPtrSize(empty));
}

TEST(StackAllocator, RequestsThatDoNotFitOverflowAndAreFreedThroughTheStack)
{
    StackAllocator stack(4096, kMemTempOverflow, "TEST_STACK");
    // 3000 bytes leave at most 1096 of the 4096, so the request for 2000 cannot fit and goes to
    // the overflow allocator.
    void* filler = stack.Allocate(3000, 16);
    int before = OverflowCount();
    void* big = stack.Allocate(2000, 8);
    ASSERT_NE(nullptr, big);
    EXPECT_FALSE(stack.InBlock(big));
    EXPECT_TRUE(IsAligned(big, 16)) << "overflow alignment is at least 16";
    EXPECT_EQ(before + 1, OverflowCount());
    EXPECT_TRUE(stack.Contains(big)) << "answered by the overflow allocator";
    EXPECT_EQ(2000u, stack.GetPtrSize(big));
    Fill(big, 2000, 1);
    // 5000 bytes exceed the whole buffer, so the block must stay with the overflow allocator while
    // its first 2000 bytes are carried over.
    big = stack.Reallocate(big, 5000, 16);
    EXPECT_TRUE(Holds(big, 2000, 1));
    EXPECT_FALSE(stack.InBlock(big));
    stack.Deallocate(big);
    EXPECT_EQ(before, OverflowCount());
    EXPECT_EQ(1, stack.GetNumberOfAllocations()) << "overflow blocks are not the stack's";
    stack.Deallocate(filler);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(StackAllocator, ReallocationResizesInPlaceWhenItCan)
{
    StackAllocator stack(8192, kMemTempOverflow, "TEST_STACK");
    char* lower = static_cast<char*>(stack.Allocate(100, 16));
    char* top = static_cast<char*>(stack.Allocate(100, 16));
    Fill(lower, 100, 1);
    Fill(top, 100, 2);

    struct Case
    {
        char** block;
        size_t size;
        size_t alignment;
        bool inPlace;
    };
    // The cases run in order on the same two blocks, so each one starts from the sizes and
    // positions the earlier ones left.
    const Case cases[] = {
        {&top, 1000, 16, true},    // the top grows into the free room above it
        {&top, 50, 16, true},      // shrinking never moves
        {&lower, 40, 16, true},
        {&lower, 400, 16, false},  // not the top: moves
        {&top, 50, 4096, false},   // does not suit the new alignment
    };
    // Number of leading bytes in each block that must still carry its pattern, lower first. It
    // never rises: lower goes from 100 to 40 and stays at 40 when the block grows to 400, because
    // the added bytes were never filled.
    size_t kept[] = {100, 100};
    for (const Case& c : cases)
    {
        unsigned seed = c.block == &lower ? 1 : 2;
        size_t& keep = kept[seed - 1];
        char* old = *c.block;
        char* now = static_cast<char*>(stack.Reallocate(old, c.size, c.alignment));
        ASSERT_NE(nullptr, now);
        EXPECT_EQ(c.inPlace, now == old) << c.size << "/" << c.alignment;
        EXPECT_TRUE(IsAligned(now, c.alignment));
        EXPECT_EQ(c.size, stack.GetPtrSize(now));
        keep = std::min(keep, c.size);
        EXPECT_TRUE(Holds(now, keep, seed));
        *c.block = now;
    }
    stack.Deallocate(lower);
    stack.Deallocate(top);
    // Two blocks moved along the way; a count of 0 shows that the places they left were released
    // as well.
    EXPECT_EQ(0, stack.GetNumberOfAllocations());
    EXPECT_EQ(0u, stack.GetAllocatedMemorySize());
}

TEST(StackAllocator, ContainsOnlyLiveStackMemoryOrOverflowBlocks)
{
    StackAllocator stack(4096, kMemTempOverflow, "TEST_STACK");
    char* p = static_cast<char*>(stack.Allocate(64, 16));
    EXPECT_TRUE(stack.Contains(p));
    EXPECT_TRUE(stack.Contains(p + 32));
    stack.Deallocate(p);
    EXPECT_FALSE(stack.Contains(p)) << "an empty stack holds nothing";
    GuardedForeignPointer guarded;
    // The answer has to come without reading a header in front of this pointer, since that read
    // would fault.
    EXPECT_FALSE(stack.Contains(guarded.get()));
}

// ---------------------------------------------------------------------------------------------------
// TLSAllocator

TEST(TLSAllocator, OnlyOneInstanceIsAllowed)
{
    ConsoleCapture console;
    {
        // The refusal is posted as the second instance is made (the check looks for the message, not
        // for single letters, which the source path in the entry may hold).
        TLSAllocator<StackAllocator> second("SECOND");
        EXPECT_TRUE(Contains(console.Finish(), "Only one instance of the TLS allocator is allowed because of TLS implementation"));
    }
}

TEST(TLSAllocator, ServesOnlyThreadsThatHaveAStack)
{
    BaseAllocator* temp = GetMemoryManager().GetAllocator(kMemTempAlloc);
    EXPECT_TRUE(temp->IsAssigned()) << "the main thread";
    void* onMain = temp->Allocate(32, 16);
    EXPECT_TRUE(temp->Contains(onMain));
    temp->Deallocate(onMain);

    // A new thread has no stack of its own in this allocator, so it gets null rather than memory
    // from elsewhere, and ownership questions are answered with false.
    std::thread([temp] {
        EXPECT_FALSE(temp->IsAssigned());
        EXPECT_EQ(nullptr, temp->Allocate(32, 16));
        EXPECT_EQ(nullptr, temp->Reallocate(nullptr, 32, 16));
        int dummy;
        EXPECT_FALSE(temp->TryDeallocate(&dummy));
        EXPECT_FALSE(temp->Contains(&dummy));
    }).join();
}

// ---------------------------------------------------------------------------------------------------
// ThreadsafeLinearAllocator

TEST(ThreadsafeLinearAllocator, FillsBlocksThenOverflowsAndReusesEmptiedBlocks)
{
    ThreadsafeLinearAllocator allocator(4096, 2, "TEST_LINEAR");
    EXPECT_EQ(1, allocator.GetBlockCount());
    EXPECT_EQ(4096u, allocator.GetReservedMemorySize());

    // Each request of 1,000 bytes at 16 needs 1,031: three fit in a block.
    std::vector<void*> first;
    // 3 times 1031 is 3093 of 4096 bytes; a fourth request would need 4124 and so opens the second
    // block.
    for (int i = 0; i < 3; ++i)
        first.push_back(allocator.Allocate(1000, 16));
    EXPECT_EQ(0, allocator.GetCurrentBlockIndex());
    EXPECT_EQ(3, allocator.GetLiveAllocationCount(0));
    void* second = allocator.Allocate(1000, 16);
    EXPECT_EQ(2, allocator.GetBlockCount());
    EXPECT_EQ(1, allocator.GetCurrentBlockIndex());
    std::vector<void*> more;
    for (int i = 0; i < 2; ++i)
        more.push_back(allocator.Allocate(1000, 16));

    // Both blocks full: overflow to "TempOverflow".
    int before = OverflowCount();
    void* overflow = allocator.Allocate(1000, 16);
    // An index of -1 says that no block is current, so requests go to overflow until a block
    // empties.
    EXPECT_EQ(-1, allocator.GetCurrentBlockIndex());
    EXPECT_EQ(1, allocator.GetOverflowAllocationCount());
    EXPECT_EQ(before + 1, OverflowCount());
    EXPECT_TRUE(allocator.Contains(first[0]));
    // Used bytes of the live blocks: three requests each, plus the attempts that did not fit.
    EXPECT_GE(allocator.GetAllocatedMemorySize(), 2u * 3093);
    EXPECT_LE(allocator.GetAllocatedMemorySize(), 2u * 4096);

    // The first block to empty becomes current again.
    for (void* p : first)
        allocator.Deallocate(p);
    EXPECT_EQ(0, allocator.GetCurrentBlockIndex());
    void* reused = allocator.Allocate(1000, 16);
    // An emptied block is filled from its start again, which gives the address of its first
    // allocation.
    EXPECT_EQ(first[0], reused);

    allocator.Deallocate(overflow);
    EXPECT_EQ(0, allocator.GetOverflowAllocationCount());
    EXPECT_EQ(before, OverflowCount());
    for (void* p : more)
        allocator.Deallocate(p);
    allocator.Deallocate(second);
    allocator.Deallocate(reused);
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());

    // Too big for any block: straight to overflow.
    void* huge = allocator.Allocate(5000, 16);
    EXPECT_EQ(1, allocator.GetOverflowAllocationCount());
    EXPECT_EQ(5000u, allocator.GetPtrSize(huge));
    allocator.Deallocate(huge);
}

TEST(ThreadsafeLinearAllocator, AlignsAndStampsEveryBlock)
{
    ThreadsafeLinearAllocator allocator(65536, 4, "TEST_LINEAR");
    for (size_t alignment : {16, 32, 64, 256, 4096})
    {
        void* p = allocator.Allocate(100, alignment);
        EXPECT_TRUE(IsAligned(p, alignment)) << alignment;
        EXPECT_EQ(100u, allocator.GetPtrSize(p));
        EXPECT_TRUE(allocator.Contains(p));
        memset(p, 0x33, 100);
        allocator.Deallocate(p);
    }
    EXPECT_EQ(0, allocator.GetLiveAllocationCount(0));
}

TEST(ThreadsafeLinearAllocator, WarnsOnceAboutBlocksOlderThanFourFrames)
{
    ThreadsafeLinearAllocator allocator(65536, 4, "TEST_LINEAR");
    void* old = allocator.Allocate(64, 16);
    const char* warning = "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
    // Frames 1 to 3 pass quietly; the fourth maintenance reaches the block's frame; later ones are quiet.
    for (int frame = 1; frame <= 8; ++frame)
    {
        ConsoleCapture console;
        allocator.FrameMaintenance(false);
        // The comparison checks both directions: the warning must appear at frame 4 and must be
        // absent at the other seven.
        EXPECT_EQ(frame == 4, Contains(console.Finish(), warning)) << "frame " << frame;
        void* fresh = allocator.Allocate(16, 16);  // freed within its frame: never reported
        allocator.Deallocate(fresh);
    }
    allocator.Deallocate(old);
}

TEST(ThreadsafeLinearAllocator, ShutdownMaintenanceReportsRemainingBlocksOnce)
{
    ThreadsafeLinearAllocator allocator(4096, 4, "TEST_LINEAR");
    std::vector<void*> blocks;
    // At most two requests of 1500 bytes fit in 4096, so six of them need more than two blocks,
    // and the leak must still be reported once for all of them.
    for (int i = 0; i < 6; ++i)
        blocks.push_back(allocator.Allocate(1500, 16));  // spread over several blocks
    ASSERT_GE(allocator.GetBlockCount(), 2);
    const char* leak = "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";
    {
        ConsoleCapture console;
        allocator.FrameMaintenance(true);
        // The text is a reference into console, so it may only be used inside this scope.
        const std::string& text = console.Finish();
        size_t first = text.find(leak);
        EXPECT_NE(std::string::npos, first);
        EXPECT_EQ(std::string::npos, text.find(leak, first + 1));
    }
    for (void* p : blocks)
        allocator.Deallocate(p);
    ConsoleCapture console;
    allocator.FrameMaintenance(true);
    EXPECT_FALSE(Contains(console.Finish(), leak));
}

TEST(ThreadsafeLinearAllocator, InvalidPointersAreReportedAndChangeNothing)
{
    ThreadsafeLinearAllocator allocator(4096, 2, "TEST_LINEAR");
    void* live = allocator.Allocate(100, 16);
    void* freed = allocator.Allocate(100, 16);
    allocator.Deallocate(freed);
    std::vector<uint64_t> foreignBuffer(16, 0);
    GuardedForeignPointer guarded;
    // Three kinds of bad pointer: one with 32 readable bytes of a foreign buffer in front of it,
    // one that lies in the allocator's own block but was already freed, and one where reading
    // anything in front of it would fault. The last can only pass if the allocator rejects it
    // before looking for a header.
    for (void* invalid : {static_cast<void*>(&foreignBuffer[4]), freed, guarded.get()})
    {
        ConsoleCapture console;
        allocator.Deallocate(invalid);
        EXPECT_TRUE(Contains(console.Finish(), "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!"));
        EXPECT_EQ(1, allocator.GetLiveAllocationCount(0));
        EXPECT_EQ(0, allocator.GetCurrentBlockIndex());
        EXPECT_EQ(0, allocator.GetOverflowAllocationCount());
    }
    allocator.Deallocate(live);
    EXPECT_EQ(0, allocator.GetLiveAllocationCount(0));
}

TEST(ThreadsafeLinearAllocator, ReallocationKeepsBlocksThatAreBigEnough)
{
    ThreadsafeLinearAllocator allocator(65536, 2, "TEST_LINEAR");
    void* p = allocator.Allocate(200, 16);
    Fill(p, 200, 6);
    EXPECT_EQ(p, allocator.Reallocate(p, 100, 16));
    // 800 bytes do not fit in a 200-byte block, so the data moves; the live count of 1 shows that
    // the old block was released.
    void* grown = allocator.Reallocate(p, 800, 16);
    EXPECT_NE(p, grown);
    EXPECT_TRUE(Holds(grown, 200, 6));
    EXPECT_EQ(1, allocator.GetLiveAllocationCount(0));
    allocator.Deallocate(grown);
}

TEST(ThreadsafeLinearAllocator, ManyThreadsShareBlocksWithoutOverlap)
{
    // Eight threads hold six blocks each, 48 at most, and no block is over 1515 bytes. That is at
    // most 72,720 requested bytes against 131,072 in the eight blocks of 16,384, and the test
    // expects no overflow.
    ThreadsafeLinearAllocator allocator(16384, 8, "TEST_LINEAR");
    const int kThreads = 8;
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&allocator, &corrupt, t] {
            for (int round = 0; round < 400; ++round)
            {
                void* blocks[6];
                size_t sizes[6];
                for (int i = 0; i < 6; ++i)
                {
                    sizes[i] = 16 + static_cast<size_t>((round * 53 + i * 211 + t * 17) % 1500);
                    blocks[i] = allocator.Allocate(sizes[i], 16);
                    // With i below 6, t * 7 + i differs for every thread and slot: thread 0 uses
                    // seeds 0 to 5 and thread 1 uses 7 to 12. Bytes written through an overlapping
                    // block therefore show up as a wrong pattern.
                    Fill(blocks[i], sizes[i], static_cast<unsigned>(t * 7 + i));
                }
                for (int i = 0; i < 6; ++i)
                {
                    // The check must come before the free, because another thread may be handed
                    // the same bytes right after it.
                    if (!Holds(blocks[i], sizes[i], static_cast<unsigned>(t * 7 + i)))
                        ++corrupt;
                    allocator.Deallocate(blocks[i]);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, corrupt.load());
    EXPECT_EQ(0, allocator.GetOverflowAllocationCount());
    for (int i = 0; i < allocator.GetBlockCount(); ++i)
        EXPECT_EQ(0, allocator.GetLiveAllocationCount(i));
}

// ---------------------------------------------------------------------------------------------------
// The sanitizer sees the blocks carved out of the allocators' buffers

#if VELTO_SANITIZE
using SanitizedAllocatorDeathTest = ::testing::Test;

TEST_F(SanitizedAllocatorDeathTest, UseAfterFreeAndOverflowInsideBuffersAreCaught)
{
    StackAllocator stack(4096, kMemTempOverflow, "TEST_STACK");
    ThreadsafeLinearAllocator linear(4096, 2, "TEST_LINEAR");
    DynamicHeapAllocator dynamic(65536, 0, false, "TEST_DYNAMIC");
    VeltoDefaultAllocator heap("TEST_DEFAULT");
    BaseAllocator* allocators[] = {&stack, &linear, &dynamic, &heap};
    for (BaseAllocator* allocator : allocators)
    {
        SCOPED_TRACE(allocator->GetName());
        volatile char* keep = static_cast<char*>(allocator->Allocate(40, 16));  // keeps the freed block inside the buffer
        volatile char* p = static_cast<char*>(allocator->Allocate(40, 16));
        // The usable size is asked for because an allocator may give more than the 40 bytes
        // requested; index usable is the first byte past the block. Each death statement runs in a
        // child process, so the bad access ends only that child and the loop goes on with intact
        // buffers.
        size_t usable = allocator->GetPtrSize(const_cast<char*>(p));
        EXPECT_DEATH(p[usable] = 1, "AddressSanitizer");
        EXPECT_DEATH(p[-1] = 1, "AddressSanitizer");
        allocator->Deallocate(const_cast<char*>(p));
        EXPECT_DEATH((void)p[0], "AddressSanitizer");
        allocator->Deallocate(const_cast<char*>(keep));
    }
}
#endif

// ---------------------------------------------------------------------------------------------------
// BatchAllocator

namespace
{
    // Target for the batch tests: a successful Commit fills its pointers with the addresses of
    // arrays in the same block. Three 8-byte pointers make it 24 bytes, which the offsets checked
    // below rely on.
    struct Header
    {
        int* values;
        float* weights;
        uint64_t* words;
    };
}

TEST(BatchAllocator, PlacesEveryArrayInOneBlock)
{
    Header* header = nullptr;
    char* names = nullptr;
    BatchAllocator batch;
    // A parent of -1 means that the first argument is the address of a pointer variable to fill
    // in. With a parent entry it is instead an offset into that parent, cast to a pointer, so the
    // pointer to fill in lies inside the batch's own block.
    int headerEntry = batch.Add(&header, -1, sizeof(Header), 1, alignof(Header));
    batch.Add(reinterpret_cast<void*>(offsetof(Header, values)), headerEntry, sizeof(int), 10, alignof(int));
    batch.Add(reinterpret_cast<void*>(offsetof(Header, weights)), headerEntry, sizeof(float), 3, 32);
    batch.Add(&names, -1, 1, 7, 1);
    batch.Add(reinterpret_cast<void*>(offsetof(Header, words)), headerEntry, sizeof(uint64_t), 2, 8);
    // Offsets: header 0..24, values 24..64, weights 64..76, names 76..83, words 88..104.
    EXPECT_EQ(104u, batch.GetTotalSize());
    EXPECT_EQ(32u, batch.GetAlignment());

    int before = GetMemoryManager().GetAllocator(kMemDefault)->GetNumberOfAllocations();
    batch.Commit(kMemDefault);
    ASSERT_NE(nullptr, header);
    char* base = reinterpret_cast<char*>(header);
    EXPECT_TRUE(IsAligned(base, 32));
    EXPECT_EQ(base + 24, reinterpret_cast<char*>(header->values));
    EXPECT_EQ(base + 64, reinterpret_cast<char*>(header->weights));
    EXPECT_EQ(base + 76, names);
    EXPECT_EQ(base + 88, reinterpret_cast<char*>(header->words));
    for (int i = 0; i < 10; ++i)
        header->values[i] = i;
    header->words[1] = 5;
    EXPECT_EQ(before + 1, GetMemoryManager().GetAllocator(kMemDefault)->GetNumberOfAllocations());
    // The five entries cost a single allocation, so freeing the header releases the arrays too,
    // and they must not be freed on their own.
    FreeWithLabel(header, kMemDefault);
    EXPECT_EQ(before, GetMemoryManager().GetAllocator(kMemDefault)->GetNumberOfAllocations());
}

TEST(BatchAllocator, AlignTotalTo64KeepsBatchesOnSeparateCacheLines)
{
    char* data = nullptr;
    BatchAllocator batch;
    batch.Add(&data, -1, 1, 70, 1);
    // The entry asks for an alignment of 1, but the batch reports a minimum of 4.
    EXPECT_EQ(4u, batch.GetAlignment());
    batch.AlignTotalTo64();
    // 70 is rounded up to the next multiple of 64, which is 128.
    EXPECT_EQ(128u, batch.GetTotalSize());
    EXPECT_EQ(64u, batch.GetAlignment());
    batch.Commit(kMemTempAlloc);
    EXPECT_TRUE(IsAligned(data, 64));
    FreeWithLabel(data, kMemTempAlloc);
}

TEST(BatchAllocator, AFailedCommitLeavesNullsAndWritesNothingInside)
{
    RecordingAllocator refusing("REFUSING", true);
    // The label refers to the allocator, and locals are destroyed in reverse order, so the label
    // is removed first while the allocator still exists.
    ScopedCustomLabel custom(refusing);
    // A value that is not null to begin with proves that Commit itself writes the null. The second
    // entry's target lies inside the header, which does not exist after a refused allocation, so
    // Commit must not write there.
    Header* header = reinterpret_cast<Header*>(uintptr_t(1));
    BatchAllocator batch;
    int entry = batch.Add(&header, -1, sizeof(Header), 1, 8);
    batch.Add(reinterpret_cast<void*>(offsetof(Header, values)), entry, sizeof(int), 4, 4);
    ConsoleCapture console;
    batch.Commit(custom.label);
    EXPECT_EQ(nullptr, header);
}

TEST(BatchAllocator, ASizePastSizeMaxFailsTheBatchInsteadOfWrapping)
{
    // Each case would wrap to a small total in unchecked arithmetic.
    struct Case
    {
        const char* name;
        size_t firstSize;
        size_t firstCount;
        size_t secondAlignment;
        size_t secondCount;
        bool alignTo64;
    };
    // The header and its values take the first 40 bytes of every batch below.
    const size_t kHead = 40;
    const size_t kMax = SIZE_MAX;
    // Wrapped 64-bit results, case by case: 16 * (SIZE_MAX / 16 + 2) becomes 16. The head plus the
    // first array gives SIZE_MAX - 8, and 16 more become 7. SIZE_MAX - 2 rounded up to 16 becomes
    // 0. SIZE_MAX - 10 rounded up to 64 becomes 0 too; there the second array is empty, so only
    // the final rounding can overflow.
    const Case cases[] = {
        {"element size times count", 16, kMax / 16 + 2, 8, 1, false},
        {"running total", 1, kMax - kHead - 8, 1, 16, false},
        {"rounding to the alignment", 1, kMax - kHead - 2, 16, 1, false},
        {"rounding the total to 64", 1, kMax - kHead - 10, 1, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingAllocator recording("RECORDING");
        ScopedCustomLabel custom(recording);
        Header* header = reinterpret_cast<Header*>(uintptr_t(1));
        char* first = reinterpret_cast<char*>(uintptr_t(1));
        char* second = reinterpret_cast<char*>(uintptr_t(1));
        BatchAllocator batch;
        int entry = batch.Add(&header, -1, sizeof(Header), 1, 8);
        batch.Add(reinterpret_cast<void*>(offsetof(Header, values)), entry, sizeof(int), 4, 4);
        ASSERT_EQ(kHead, batch.GetTotalSize());
        batch.Add(&first, -1, c.firstSize, c.firstCount, 1);
        batch.Add(&second, -1, 1, c.secondCount, c.secondAlignment);
        if (c.alignTo64)
            batch.AlignTotalTo64();
        ConsoleCapture console;
        batch.Commit(custom.label);
        EXPECT_NE(std::string::npos, console.Finish().find("Overflow in memory allocator."));
        // The overflow is found before the allocator is asked, so a wrapped total never turns into
        // a small block that the arrays would run past.
        EXPECT_EQ(0, recording.allocateCalls);
        EXPECT_EQ(nullptr, header);
        EXPECT_EQ(nullptr, first);
        EXPECT_EQ(nullptr, second);
    }
}

// ---------------------------------------------------------------------------------------------------
// PageAllocator

TEST(PageAllocator, The8193rdPageIsRefusedWithAMessage)
{
    // Held by pointer so that the destructor can be run in the middle of the test and its effect
    // on the owner's count checked.
    std::unique_ptr<PageAllocator> pages(new PageAllocator("TestNodes", kMemDefault));
    BaseAllocator* owner = GetMemoryManager().GetAllocator(kMemDefault);
    int before = owner->GetNumberOfAllocations();
    for (int i = 0; i < PageAllocator::kMaxPages; ++i)
    {
        // The limit counts pages, not bytes, so pages of 64 bytes reach it cheaply: 8192 of them
        // are 512 KB, although the message speaks of 256 MB, which is 8192 pages of 32 KB.
        void* page = pages->AllocatePage(64);
        ASSERT_NE(nullptr, page);
        ASSERT_TRUE(IsAligned(page, 64));
    }
    EXPECT_EQ(before + PageAllocator::kMaxPages, owner->GetNumberOfAllocations());
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, pages->AllocatePage(64));
        EXPECT_TRUE(Contains(console.Finish(), "TestNodes Page Allocator out of memory. Maximum allowed memory: 256.0 MB"));
    }
    EXPECT_EQ(PageAllocator::kMaxPages, pages->GetPageCount());
    pages->ReleaseAll();
    EXPECT_EQ(0, pages->GetPageCount());
    EXPECT_EQ(before, owner->GetNumberOfAllocations());
    // This page stays unreleased, which gives the destructor below something to free.
    EXPECT_NE(nullptr, pages->AllocatePage(128)) << "usable again after release";
    pages.reset();  // the destructor releases the rest
    EXPECT_EQ(before, owner->GetNumberOfAllocations());
}

TEST(PerThreadPageAllocator, StartsWithA32KilobytePageAndMovesToFreshPages)
{
    PageAllocator pages("TestCursor", kMemTempJobAlloc);
    PerThreadPageAllocator cursor;
    cursor.Initialize(pages);
    EXPECT_NE(nullptr, cursor.GetCurrentPage());
    EXPECT_EQ(32768u, cursor.GetPageSize());
    EXPECT_EQ(0u, cursor.GetUsedBytes());
    // A used count other than 0 makes the reset by the new page visible.
    cursor.SetUsedBytes(1000);
    void* first = cursor.GetCurrentPage();
    cursor.AcquireNewPage(65536);
    EXPECT_NE(first, cursor.GetCurrentPage());
    EXPECT_EQ(0u, cursor.GetUsedBytes());
    EXPECT_EQ(65536u, cursor.GetPageSize());
    // The page left behind still belongs to the page allocator, which therefore counts two.
    EXPECT_EQ(2, pages.GetPageCount());
}

TEST(PerThreadPageAllocator, RequestsRoundToEightBytesAndLargeOnesTakeTheirOwnPage)
{
    PageAllocator pages("TestCursor", kMemTempJobAlloc);
    PerThreadPageAllocator cursor;
    cursor.Initialize(pages);
    // 5 bytes take 8, so the next request starts at first + 8 and ends at 24.
    uint8_t* first = static_cast<uint8_t*>(cursor.Allocate(5));
    uint8_t* second = static_cast<uint8_t*>(cursor.Allocate(16));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first + 8, second);
    EXPECT_EQ(24u, cursor.GetUsedBytes());
    // What does not fit behind the used bytes starts a page of its own size (at least 32 KB).
    void* big = cursor.Allocate(40000);
    ASSERT_NE(nullptr, big);
    // 40,000 exceeds the 32,768-byte minimum, so the page is exactly as large as the request. That
    // leaves it full, and the next 8 bytes open a third page of the minimum size.
    EXPECT_EQ(40000u, cursor.GetPageSize());
    EXPECT_EQ(2, pages.GetPageCount());
    EXPECT_NE(nullptr, cursor.Allocate(8));
    EXPECT_EQ(32768u, cursor.GetPageSize());
    EXPECT_EQ(3, pages.GetPageCount());

    // Without a page to be had, the request fails instead of writing through a missing page.
    PageAllocator full("TestFull", kMemTempJobAlloc);
    PerThreadPageAllocator exhausted;
    for (int i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(nullptr, full.AllocatePage(64));
    // The capture starts before Initialize, which already asks for a page and so can trigger the
    // message.
    ConsoleCapture console;
    exhausted.Initialize(full);
    // The null current page is how a failed Initialize shows, and a later Allocate returns null as
    // well.
    EXPECT_EQ(nullptr, exhausted.GetCurrentPage());
    EXPECT_EQ(nullptr, exhausted.Allocate(8));
    EXPECT_TRUE(Contains(console.Finish(), "TestFull Page Allocator out of memory"));
}
