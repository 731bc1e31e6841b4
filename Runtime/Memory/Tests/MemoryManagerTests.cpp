/*
 * Checks the process-wide memory manager from the caller's side: which allocator serves a label,
 * how blocks are resized and freed, what is reported when a request fails, and how temporary
 * memory works per thread. The tests before the last section run against the live manager from
 * GetMemoryManager(), so they mostly compare counters with a reading taken just before and must
 * give back what they take. Thread tests bind a stack with ThreadInitialize inside a new thread
 * and release it there with ThreadCleanup. The last section tears the live manager down, which
 * cannot be undone, and so does its work in a child process.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>
#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Testing/Harness/ScopedServices.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
    MemoryManager& Manager() { return GetMemoryManager(); }

    // Counts per allocator, not per label: kMemTempOverflow and kMemDefault both lead to
    // ALLOC_DEFAULT and give the same number. That allocator also serves other labels, so callers
    // compare two readings and do not expect an absolute value.
    int CountOf(MemLabelId label) { return Manager().GetAllocator(label)->GetNumberOfAllocations(); }

    // The process's resident memory, from the system's count of its pages.
    long ResidentKB()
    {
        long pages = 0, resident = 0;
        // The first two fields of statm are the total and the resident size, both in pages. A
        // failed open or parse yields 0. If that happens to both readings of a test, its check
        // becomes 0 < 0 - 6144 or 0 < 0 - 12288 and fails, so a missing count cannot pass as
        // success.
        if (FILE* statm = std::fopen("/proc/self/statm", "r"))
        {
            if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose(statm);
        }
        // Pages become kilobytes: with 4096-byte pages the factor is 4, so 2,560 resident pages
        // give 10,240 KB.
        return resident * (sysconf(_SC_PAGESIZE) / 1024);
    }
}

TEST(MemoryLabels, NamesFollowTheLabelTableInIdentifierOrder)
{
    struct Case
    {
        int32_t id;
        const char* name;
    };
    // Samples the table at its start, middle and end. Identifiers outside 0 to 143 have no entry
    // of their own and answer "Custom", the negative one included, so the lookup has to check both
    // bounds.
    const Case cases[] = {
        {0, "TempLabels"}, {1, "TempAlloc"}, {2, "TempJobAlloc"}, {3, "TempOverflow"}, {4, "TempBackgroundJobAlloc"},
        {5, "RegularLabels"}, {6, "Default"}, {9, "NewDelete"}, {13, "Manager"}, {51, "BaseObject"}, {68, "String"},
        {99, "iOSReplayKit"}, {119, "Yaml"}, {120, ""}, {121, "VeltoConnect"}, {128, "Bootstrap"}, {135, "InvalidAlloc"},
        {143, "CachingManager"}, {144, "Custom"}, {700, "Custom"}, {-1, "Custom"},
    };
    // The count is also the first custom identifier: 143 is the last name in the table, 144 is
    // already custom slot 0. Adding a label shifts this value and the identifiers behind it.
    EXPECT_EQ(144, kMemLabelCount);
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, GetMemLabelName(MemLabelId{c.id})) << "label " << c.id;
}

TEST(MemoryManager, RegistersTheSystemAllocatorsInOrder)
{
    const char* expected[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_TEMP_BACKGROUND_JOB", "IOS new_delete",
                              "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    // These three are ASSERTs because the loop below indexes eight entries, which exist only once
    // the allocators are created and the debug set, with its two entries, was not chosen.
    ASSERT_TRUE(Manager().AreAllocatorsActive());
    ASSERT_FALSE(Manager().IsDebugAllocatorMode());
    ASSERT_EQ(8, Manager().GetAllocatorCount());
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(expected[i], Manager().GetAllocatorAt(i)->GetName());
    // The fallback allocator is reached through its own accessor and is not among the eight
    // registered ones.
    EXPECT_STREQ("ALLOC_FALLBACK", Manager().GetFallbackAllocator()->GetName());
}

TEST(MemoryManager, EachLabelIsServedByItsAllocator)
{
    struct Case
    {
        MemLabelId label;
        const char* allocator;
    };
    // Many labels share one allocator, and kMemBootstrap still leads to the fallback allocator
    // after activation.
    const Case cases[] = {
        {kMemTempLabels, "ALLOC_DEFAULT"}, {kMemTempAlloc, "ALLOC_TEMP_THREAD"}, {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
        {kMemTempOverflow, "ALLOC_DEFAULT"}, {kMemTempBackgroundJobAlloc, "ALLOC_TEMP_BACKGROUND_JOB"},
        {kMemDefault, "ALLOC_DEFAULT"}, {kMemNewDelete, "IOS new_delete"}, {kMemBaseObject, "ALLOC_GAMEOBJECT"},
        {kMemDynamicGeometry, "ALLOC_GFX"}, {kMemVertexData, "ALLOC_GFX"}, {kMemImmediateGeometry, "ALLOC_GFX"},
        {kMemGeometry, "ALLOC_GFX"}, {kMemBatchedGeometry, "ALLOC_GFX"}, {kMemParticles, "ALLOC_DEFAULT"},
        {kMemTexture, "ALLOC_GFX"}, {kMemProfiler, "ALLOC_PROFILER"}, {kMemMemoryProfiler, "ALLOC_PROFILER"},
        {kMemMemoryProfilerString, "ALLOC_PROFILER"}, {kMemBootstrap, "ALLOC_FALLBACK"}, {kMemReserved120, "ALLOC_DEFAULT"},
        {kMemCachingManager, "ALLOC_DEFAULT"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(GetMemLabelName(c.label));
        EXPECT_STREQ(c.allocator, Manager().GetAllocator(c.label)->GetName());
        void* ptr = VELTO_MALLOC(c.label, 40);
        ASSERT_NE(nullptr, ptr);
        // Writing all 40 bytes shows that the block is usable memory and not just an address.
        memset(ptr, 0x5A, 40);
        // Looks the owner up from the address alone. It has to agree with the label lookup above,
        // since a free with a wrong label depends on that search.
        EXPECT_STREQ(c.allocator, OwnerName(ptr));
        VELTO_FREE(c.label, ptr);
    }
}

TEST(MemoryManager, OnlyTempAllocHasACorrespondingThreadLabel)
{
    // kMemTempAlloc memory belongs to one thread's stack, so its counterpart is the job label. Any
    // other label tried here comes back unchanged, even identifier 200, which lies beyond the
    // table's 144 entries.
    EXPECT_EQ(kMemTempJobAlloc, Manager().GetCorrespondingThreadLabel(kMemTempAlloc));
    for (MemLabelId label : {kMemTempLabels, kMemTempJobAlloc, kMemDefault, kMemNewDelete, MemLabelId{200}})
        EXPECT_EQ(label, Manager().GetCorrespondingThreadLabel(label));
}

TEST(MemoryManager, SizeZeroAndSmallAlignmentsAreRaisedTo16)
{
    struct Case
    {
        size_t alignment;
        size_t expected;
    };
    // Requests below 16 are expected to behave as 16, larger powers of two are kept: alignment 4
    // must give an address divisible by 16, alignment 64 one divisible by 64.
    const Case cases[] = {{1, 16}, {4, 16}, {8, 16}, {16, 16}, {32, 32}, {64, 64}, {4096, 4096}};
    for (MemLabelId label : {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemNewDelete, kMemBootstrap, kMemTexture})
    {
        SCOPED_TRACE(GetMemLabelName(label));
        // Two requests of size 0 that are alive together must have different addresses, and the
        // write through the first shows that at least one byte stands behind it.
        void* a = AllocateWithLabel(0, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
        void* b = AllocateWithLabel(0, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        EXPECT_NE(a, b);
        *static_cast<char*>(a) = 1;
        for (const Case& c : cases)
        {
            void* p = AllocateWithLabel(24, c.alignment, label, kAllocateOptionNone, __FILE__, __LINE__);
            ASSERT_NE(nullptr, p);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % c.expected) << "alignment " << c.alignment;
            // Freed within the loop while a and b stay allocated, so under kMemTempAlloc this
            // block is on top of the stack each time.
            FreeWithLabel(p, label);
        }
        // Reverse order of allocation, as the stack behind kMemTempAlloc wants it: a block freed
        // below a live one is only marked, and its space returns later.
        FreeWithLabel(b, label);
        FreeWithLabel(a, label);
    }
}

TEST(MemoryManager, FreeingNullIsIgnored)
{
    // There is no expectation to check; the test passes if both calls return. The stack label and
    // an identifier far above the table are included because null has to be handled before the
    // label is used to find an allocator.
    for (MemLabelId label : {kMemTempAlloc, kMemDefault, kMemTempJobAlloc, kMemNewDelete, MemLabelId{600}})
    {
        FreeWithLabel(nullptr, label);
        DeleteWithLabel(nullptr, label);
    }
}

TEST(MemoryManager, OversizedRequestsReportOverflowAndFail)
{
    // Overflow when size + alignment - 1 + 65,537 does not fit in 64 bits (alignment raised to 16).
    struct Case
    {
        size_t size;
        size_t alignment;
        bool overflows;
    };
    // The limit worked out with alignment 16: the extra is 16 - 1 + 65,537 = 65,552. A size of
    // SIZE_MAX - 65,552 sums to exactly SIZE_MAX and fits, one byte more wraps to 0. Alignment 1
    // counts as 16 and lands on the same limit. In the last case the huge alignment makes the sum
    // wrap although the size is only 64.
    const Case cases[] = {
        {SIZE_MAX, 16, true},
        {SIZE_MAX - 65551, 16, true},
        {SIZE_MAX - 65552, 16, false},
        {SIZE_MAX - 65552, 1, false},
        {64, SIZE_MAX - 100, true},
    };
    for (const Case& c : cases)
    {
        // The option changes only one of the two messages: an overflow is reported even when the
        // caller accepts null, a plain shortage is not.
        for (int options : {int(kAllocateOptionNone), int(kAllocateOptionReturnNullIfOutOfMemory)})
        {
            ConsoleCapture console;
            EXPECT_EQ(nullptr, AllocateWithLabel(c.size, c.alignment, kMemDefault, options, __FILE__, __LINE__));
            const std::string& text = console.Finish();
            EXPECT_EQ(c.overflows, text.find("Overflow in memory allocator.") != std::string::npos) << c.size;
            // A size that passes the overflow check is still impossible to serve, so it must end
            // in the out-of-memory report, and only without the option.
            bool reported = !c.overflows && options == kAllocateOptionNone;
            EXPECT_EQ(reported, text.find("Could not allocate memory") != std::string::npos) << c.size;
        }
    }
    // A reallocation that overflows answers null and leaves the old block with its owner, which is
    // why it is still freed at the end.
    void* block = VELTO_MALLOC(kMemDefault, 32);
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, VELTO_REALLOC(kMemDefault, block, SIZE_MAX - 8));
        EXPECT_NE(std::string::npos, console.Finish().find("Overflow in memory allocator."));
    }
    VELTO_FREE(kMemDefault, block);
}

TEST(MemoryManager, OutOfMemoryReportNamesTheLabelAndListsEveryAllocator)
{
    // Stands in for an allocator that has run dry: even the 64-byte request through its label is
    // expected to fail.
    RecordingAllocator refusing("REFUSING", true);
    ScopedCustomLabel custom(refusing);
    // The highest identifier a custom slot can have, used here with no allocator placed in it. A
    // label without an allocator must produce the same report as an allocator that fails.
    MemLabelId freeCustomSlot{kMemLabelCount + int(MemoryManager::kMaxCustomLabels) - 1};
    // 2^50 bytes is beyond what the heap can serve but far below the overflow limit, so the
    // request takes the out-of-memory path and not the overflow one.
    const size_t huge = size_t(1) << 50;

    struct Case
    {
        MemLabelId label;
        size_t size;
        const char* labelName;
    };
    const Case cases[] = {
        {kMemDefault, huge, "Default"},
        {kMemTexture, huge, "Texture"},
        {custom.label, 64, "Custom"},
        {freeCustomSlot, 64, "Custom"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.labelName);
        {
            // The inner scope ends this capture before the next one starts, so the two outputs
            // stay apart.
            ConsoleCapture console;
            EXPECT_EQ(nullptr, VELTO_MALLOC_NULL(c.label, c.size));
            EXPECT_EQ("", console.Finish()) << "a request that may fail is not reported";
        }
        ConsoleCapture console;
        // The report names the line of the VELTO_MALLOC call, so that call has to stay on the line
        // directly after this one. Anything put between them, even a comment, makes the expected
        // number wrong.
        int line = __LINE__ + 1;
        EXPECT_EQ(nullptr, VELTO_MALLOC(c.label, c.size));
        const std::string& text = console.Finish();
        // The size is printed as requested, and the alignment appears as 16 although the macro
        // call names none.
        EXPECT_NE(std::string::npos, text.find("Could not allocate memory: System out of memory!\nTrying to allocate: " +
                                               std::to_string(c.size) + "B with 16 alignment. MemoryLabel: " + c.labelName +
                                               "\nAllocation happend at: Line:" + std::to_string(line) + " in " + __FILE__ + "\n"));
        EXPECT_NE(std::string::npos, text.find("Memory overview\n\n"));
        // The overview has to list each registered allocator, whichever one refused the request.
        for (int i = 0; i < Manager().GetAllocatorCount(); ++i)
        {
            std::string entry = std::string("[ ") + Manager().GetAllocatorAt(i)->GetName() + " ] used: ";
            EXPECT_NE(std::string::npos, text.find(entry)) << entry;
        }
        EXPECT_NE(std::string::npos, text.find("B | peak: "));
        EXPECT_NE(std::string::npos, text.find("B | reserved: "));
    }
}

TEST(MemoryManager, CustomLabelsUseTheAllocatorPlacedInTheirSlot)
{
    RecordingAllocator first("CUSTOM_A");
    RecordingAllocator second("CUSTOM_B");
    MemLabelId a = Manager().AddCustomAllocator(&first);
    MemLabelId b = Manager().AddCustomAllocator(&second);
    // Both must lie past the named labels and differ. If no slot were free the identifier would be
    // negative, and the lookups below would mean nothing.
    ASSERT_GE(a.identifier, kMemLabelCount);
    ASSERT_GE(b.identifier, kMemLabelCount);
    ASSERT_NE(a, b);
    EXPECT_EQ(&first, Manager().GetAllocator(a));
    EXPECT_STREQ("Custom", GetMemLabelName(a));
    EXPECT_EQ(a, Manager().GetCorrespondingThreadLabel(a));

    void* pa = VELTO_MALLOC(a, 100);
    void* pb = VELTO_MALLOC(b, 100);
    ASSERT_NE(nullptr, pa);
    ASSERT_NE(nullptr, pb);
    EXPECT_TRUE(first.Contains(pa));
    EXPECT_TRUE(second.Contains(pb));
    EXPECT_STREQ("CUSTOM_B", OwnerName(pb)) << "the owner search covers the custom slots";

    // A wrong label still finds the owner in the custom slots; a reallocation moves between labels.
    VELTO_FREE(kMemDefault, pa);
    EXPECT_EQ(0, first.GetNumberOfAllocations());
    Fill(pb, 100, 3);
    // The label passed is the destination, not the owner: the block lives in second, so its
    // contents are copied to first and the old block is released. The count of 0 in second
    // confirms the release.
    void* moved = VELTO_REALLOC(a, pb, 200);
    ASSERT_NE(nullptr, moved);
    EXPECT_TRUE(first.Contains(moved));
    EXPECT_TRUE(Holds(moved, 100, 3));
    EXPECT_EQ(0, second.GetNumberOfAllocations());
    VELTO_FREE(a, moved);
    EXPECT_EQ(0, first.GetNumberOfAllocations());

    // Slots are reused last-freed first; a freed slot's label has no allocator any more.
    Manager().RemoveCustomAllocator(a);
    // An emptied slot has no allocator and does not fall back to the default one, so a request
    // with a stale label fails.
    EXPECT_EQ(nullptr, Manager().GetAllocator(a));
    EXPECT_EQ(nullptr, VELTO_MALLOC_NULL(a, 16));
    // Puts second in the slot that first just left, while it still sits in slot b. One allocator
    // may occupy two slots at a time.
    MemLabelId again = Manager().AddCustomAllocator(&second);
    EXPECT_EQ(a, again);
    Manager().RemoveCustomAllocator(again);
    Manager().RemoveCustomAllocator(b);
    Manager().RemoveCustomAllocator(b);  // twice is harmless
}

TEST(MemoryManager, AllCustomSlotsCanBeFilledAndNoMore)
{
    RecordingAllocator allocator("CUSTOM");
    std::vector<MemLabelId> labels;
    // Runs until a negative identifier says that no slot is left. The ASSERT on the size ends the
    // loop if slots were handed out beyond the limit.
    for (;;)
    {
        MemLabelId label = Manager().AddCustomAllocator(&allocator);
        if (label.identifier < 0)
            break;
        labels.push_back(label);
        ASSERT_LE(labels.size(), size_t(MemoryManager::kMaxCustomLabels));
    }
    EXPECT_EQ(size_t(MemoryManager::kMaxCustomLabels), labels.size());
    // The identifiers run up from kMemLabelCount, so with every slot taken the highest one must be
    // kMemLabelCount + kMaxCustomLabels - 1.
    EXPECT_EQ(kMemLabelCount + int(MemoryManager::kMaxCustomLabels) - 1, std::max_element(labels.begin(), labels.end(), [](MemLabelId x, MemLabelId y) { return x.identifier < y.identifier; })->identifier);
    for (MemLabelId label : labels)
        Manager().RemoveCustomAllocator(label);
    // Taking one more after the removals shows that a full table becomes usable again.
    MemLabelId label = Manager().AddCustomAllocator(&allocator);
    EXPECT_GE(label.identifier, kMemLabelCount);
    Manager().RemoveCustomAllocator(label);
}

TEST(MemoryManager, WrongLabelsOfFiveAndAboveStillFindTheOwner)
{
    struct Case
    {
        MemLabelId allocatedWith;
        MemLabelId freedWith;
    };
    // Identifiers 0 to 4 are the temporary labels and are left out, because they do not search for
    // the owner. The last pair frees with identifier 444, which lies outside the named labels.
    const Case cases[] = {
        {kMemDefault, kMemBaseObject}, {kMemBaseObject, kMemDefault}, {kMemTexture, kMemNewDelete},
        {kMemNewDelete, kMemTexture}, {kMemProfiler, kMemString}, {kMemBootstrap, kMemDefault},
        {kMemDefault, MemLabelId{kMemLabelCount + 300}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(GetMemLabelName(c.allocatedWith)) + " freed as " + GetMemLabelName(c.freedWith));
        // The counter watched is that of the allocator that made the block. It has to fall back to
        // its old value even though the label used for the free points elsewhere.
        BaseAllocator* owner = Manager().GetAllocator(c.allocatedWith);
        int before = owner->GetNumberOfAllocations();
        void* ptr = VELTO_MALLOC(c.allocatedWith, 48);
        ASSERT_NE(nullptr, ptr);
        EXPECT_EQ(before + 1, owner->GetNumberOfAllocations());
        VELTO_FREE(c.freedWith, ptr);
        EXPECT_EQ(before, owner->GetNumberOfAllocations());
    }
}

TEST(MemoryManager, TemporaryLabelsGoStraightToTheirAllocatorWithoutSearching)
{
    // A block of the default allocator freed as "TempJobAlloc" reaches the job allocator, which
    // rejects it; nothing goes looking for the real owner.
    void* ptr = VELTO_MALLOC(kMemDefault, 64);
    // Read after the allocation, so it includes the block. An unchanged value after the wrong free
    // proves that the block is still alive and must be freed once more.
    int before = CountOf(kMemDefault);
    {
        ConsoleCapture console;
        VELTO_FREE(kMemTempJobAlloc, ptr);
        EXPECT_NE(std::string::npos, console.Finish().find("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!"));
    }
    EXPECT_EQ(before, CountOf(kMemDefault));
    // "TempOverflow" and "TempLabels" are the default allocator's own labels.
    VELTO_FREE(kMemTempOverflow, ptr);
    EXPECT_EQ(before - 1, CountOf(kMemDefault));
}

TEST(MemoryManager, ReallocationKeepsDataAcrossSizesAndLabels)
{
    struct Case
    {
        MemLabelId from;
        MemLabelId to;
        size_t oldSize;
        size_t newSize;
        const char* newOwner;
    };
    // The pairs cover growing and shrinking in place of use, moves between allocators, a move out
    // of the bootstrap allocator, and the temporary labels staying with their own allocator.
    const Case cases[] = {
        {kMemDefault, kMemDefault, 100, 5000, "ALLOC_DEFAULT"},
        {kMemDefault, kMemDefault, 5000, 10, "ALLOC_DEFAULT"},
        {kMemDefault, kMemBaseObject, 300, 600, "ALLOC_GAMEOBJECT"},
        {kMemNewDelete, kMemTexture, 64, 32, "ALLOC_GFX"},
        {kMemBootstrap, kMemDefault, 200, 400, "ALLOC_DEFAULT"},
        {kMemTempAlloc, kMemTempAlloc, 100, 300, "ALLOC_TEMP_THREAD"},
        {kMemTempJobAlloc, kMemTempJobAlloc, 100, 3000, "ALLOC_TEMP_JOB"},
        {kMemTempOverflow, kMemTempOverflow, 100, 70000, "ALLOC_DEFAULT"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(GetMemLabelName(c.from)) + " -> " + GetMemLabelName(c.to));
        void* ptr = VELTO_MALLOC(c.from, c.oldSize);
        ASSERT_NE(nullptr, ptr);
        Fill(ptr, c.oldSize, 11);
        void* moved = VELTO_REALLOC(c.to, ptr, c.newSize);
        ASSERT_NE(nullptr, moved);
        // Only the smaller of the two sizes can survive: 5000 bytes cut to 10 keep 10, and 100
        // grown to 5000 keep 100.
        EXPECT_TRUE(Holds(moved, std::min(c.oldSize, c.newSize), 11));
        EXPECT_STREQ(c.newOwner, OwnerName(moved));
        // Touches the full new size, so a block that was moved but not enlarged would show up as a
        // heap error.
        memset(moved, 1, c.newSize);
        VELTO_FREE(c.to, moved);
    }

    // A null block is allocated; a size of 0 frees and answers null.
    int before = CountOf(kMemDefault);
    // Covers both edges with one block: the count rises by one for the null pointer and returns to
    // its start for size 0, with nothing left to free.
    void* fresh = VELTO_REALLOC(kMemDefault, nullptr, 24);
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(before + 1, CountOf(kMemDefault));
    EXPECT_EQ(nullptr, VELTO_REALLOC(kMemDefault, fresh, 0));
    EXPECT_EQ(before, CountOf(kMemDefault));
}

TEST(MemoryManager, ReallocatingABlockNoAllocatorOwnsIsReportedAndLeavesItIntact)
{
    // Comes straight from the C library, so no allocator of the manager has it on record, and only
    // free may release it.
    char* foreign = static_cast<char*>(malloc(64));
    Fill(foreign, 64, 5);
    int before = CountOf(kMemDefault);
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, VELTO_REALLOC(kMemDefault, foreign, 128));
        EXPECT_NE(std::string::npos, console.Finish().find("Invalid memory pointer was detected in MemoryManager::Reallocate!"));
    }
    EXPECT_EQ(before, CountOf(kMemDefault)) << "the new block is not kept";
    EXPECT_TRUE(Holds(foreign, 64, 5));
    free(foreign);

    // The manager never reads memory around such a pointer to decide.
    GuardedForeignPointer guarded;
    EXPECT_EQ(nullptr, Manager().GetAllocatorContainingPtr(guarded.get()));
    // Keeps the report off the test's own output. Its text is not checked here, only the null
    // answer.
    ConsoleCapture console;
    EXPECT_EQ(nullptr, VELTO_REALLOC(kMemString, guarded.get(), 16));
}

TEST(MemoryManager, GlobalNewAndDeleteUseTheNewDeleteLabel)
{
    BaseAllocator* newDelete = Manager().GetAllocator(kMemNewDelete);
    int* single = new int(7);
    // The language requires a non-null pointer even for an array of length 0, and it must be
    // deleted like any other.
    char* array = new char[0];
    auto* nothrow = new (std::nothrow) double[3];
    std::vector<int> vector(1000, 1);
    // Scalar, array, nothrow and container allocations all have to end in the same allocator and
    // keep its 16-byte alignment.
    for (const void* p : {static_cast<const void*>(single), static_cast<const void*>(array), static_cast<const void*>(nothrow),
                          static_cast<const void*>(vector.data())})
    {
        EXPECT_TRUE(newDelete->Contains(p));
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
    }
    EXPECT_NE(nullptr, array);
    delete single;
    delete[] array;
    delete[] nothrow;
    EXPECT_FALSE(newDelete->Contains(single));

    // A request no heap can serve is reported, then thrown as the language requires.
    ConsoleCapture console;
    // Calls the operator function directly. A new expression whose result is unused may be removed
    // by the compiler, and then nothing would be thrown.
    EXPECT_THROW((void)::operator new(size_t(1) << 50), std::bad_alloc);
    EXPECT_EQ(nullptr, ::operator new(size_t(1) << 50, std::nothrow));
    EXPECT_NE(std::string::npos, console.Finish().find("MemoryLabel: NewDelete\nAllocation happend at: Line:0 in Overloaded New\n"));
}

TEST(MemoryManager, FrameMaintenanceReachesTheJobAllocators)
{
    // Held across the frames on purpose: the age report appears only for a job block that is not
    // freed in time.
    void* job = VELTO_MALLOC(kMemTempJobAlloc, 64);
    ConsoleCapture console;
    // Four calls with the block still alive are enough to bring the report out. The argument is
    // false for an ordinary frame; TearDownProcessManager passes true.
    for (int frame = 0; frame < 4; ++frame)
        Manager().FrameMaintenance(false);
    EXPECT_NE(std::string::npos, console.Finish().find("Internal: JobTempAlloc has allocations that are more than 4 frames old"));
    VELTO_FREE(kMemTempJobAlloc, job);
}

// Blocks freed between blocks still in use stay resident in the process's heap: the frame
// maintenance gives their pages back to the system in the next frame.
TEST(MemoryManager, FrameMaintenanceGivesTheHeapsFreePagesBackEachFrame)
{
#if VELTO_SANITIZE
    GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks in its quarantine, out of the heap's reach";
#endif
    constexpr size_t kBlock = 64 * 1024;  // below the heap's threshold for blocks of their own
    constexpr int kBlocks = 256;          // 16 MB, half of it freed: every other block, so that no
                                          // freed block joins the heap's top (which a free gives back)
    std::vector<void*> blocks;
    // Each block is written in full, because untouched pages are not resident and freeing them
    // would not change the reading.
    for (int i = 0; i < kBlocks; ++i)
    {
        blocks.push_back(std::malloc(kBlock));
        ASSERT_NE(nullptr, blocks.back());
        std::memset(blocks.back(), 1, kBlock);
    }
    // Frees the even indices, 128 blocks or 8 MB. Index 255 stays in use, so the last block of the
    // run keeps the heap's top in place.
    for (int i = 0; i < kBlocks; i += 2)
        std::free(blocks[size_t(i)]);
    // The two readings enclose nothing but the maintenance call, so the drop between them is its
    // work. The odd blocks are freed only after the second reading.
    const long afterFree = ResidentKB();
    Manager().FrameMaintenance(false);
    const long afterFrame = ResidentKB();
    for (int i = 1; i < kBlocks; i += 2)
        std::free(blocks[size_t(i)]);
    // Asks for a drop of more than 6 MB out of the 8 MB freed, which leaves room for pages that
    // cannot go back and for other activity in the process.
    EXPECT_LT(afterFrame, afterFree - 6 * 1024) << "resident " << afterFree << " KB after the frees, " << afterFrame << " KB a frame later";
}

// A block of a few hundred kilobytes goes back to the system the moment it is freed, though a far
// larger block was freed before it (after which the system heap, left to itself, would serve such
// blocks from the heap, between the small blocks that stay, where only a trim gives their pages back).
TEST(MemoryManager, LargeBlocksGoBackToTheSystemWhenFreedAfterALargerBlockWas)
{
#if VELTO_SANITIZE
    GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks in its quarantine, out of the heap's reach";
#endif
    // Only the size of this block matters when it is freed, so a single 4096-byte stretch of its 8
    // MB is touched.
    void* loading = std::malloc(size_t(8) << 20);
    ASSERT_NE(nullptr, loading);
    std::memset(loading, 1, 4096);
    std::free(loading);

    constexpr size_t kBlock = 256 * 1024;
    constexpr int kBlocks = 64;  // 16 MB, each followed by a small block that stays
    std::vector<void*> blocks, small;
    for (int i = 0; i < kBlocks; ++i)
    {
        blocks.push_back(std::malloc(kBlock));
        // If the large blocks came from the heap, these small ones would sit between them and keep
        // their pages resident after the frees.
        small.push_back(std::malloc(64));
        ASSERT_NE(nullptr, blocks.back());
        ASSERT_NE(nullptr, small.back());
        std::memset(blocks.back(), 1, kBlock);
    }
    // No frame maintenance runs between the two readings, so the pages have to go back through the
    // frees alone: more than 12 MB of the 16 MB written.
    const long beforeFree = ResidentKB();
    for (void* block : blocks)
        std::free(block);
    const long afterFree = ResidentKB();
    for (void* block : small)
        std::free(block);
    EXPECT_LT(afterFree, beforeFree - 12 * 1024) << "resident " << beforeFree << " KB before the frees, " << afterFree << " KB after them";
}

// ---------------------------------------------------------------------------------------------------
// Temporary memory per thread

TEST(MemoryManagerThreads, MainThreadHasAOneMegabyteStackOverflowingToTempJobAlloc)
{
    // The main thread's stack exists from the start of the tests and differs from those of other
    // threads in its overflow label, kMemTempJobAlloc instead of kMemTempOverflow. It is empty
    // only if each test that ran before freed its temporary blocks.
    StackAllocator* stack = TLSAllocator<StackAllocator>::GetThreadAllocator();
    ASSERT_NE(nullptr, stack);
    EXPECT_EQ(1048576u, stack->GetBlockSize());
    EXPECT_EQ(kMemTempJobAlloc, stack->GetOverflowLabel());
    EXPECT_TRUE(stack->IsEmpty()) << "tests leave the main thread's stack empty";
}

TEST(MemoryManagerThreads, EngineThreadServesTempAllocFromItsOwnStack)
{
    std::thread engineThread([] {
        // Binds a stack to the calling thread, so it has to run inside the new thread and not in
        // the one that creates it.
        Manager().ThreadInitialize(65536);
        StackAllocator* stack = TLSAllocator<StackAllocator>::GetThreadAllocator();
        ASSERT_NE(nullptr, stack);
        EXPECT_EQ(65536u, stack->GetBlockSize());
        EXPECT_EQ(kMemTempOverflow, stack->GetOverflowLabel());

        void* a = VELTO_MALLOC(kMemTempAlloc, 100);
        void* b = VELTO_MALLOC(kMemTempAlloc, 200);
        void* c = VELTO_MALLOC(kMemTempAlloc, 300);
        for (void* p : {a, b, c})
            EXPECT_TRUE(stack->InBlock(p));
        // The stack grows towards higher addresses, which the checks on d and e rely on.
        EXPECT_LT(a, b);
        EXPECT_LT(b, c);

        // Out of order: the middle block's space returns only with the top.
        VELTO_FREE(kMemTempAlloc, b);
        // The count falls from 3 to 2 at once, though the space of b cannot be used yet.
        EXPECT_EQ(2, stack->GetNumberOfAllocations());
        // Even 16 bytes, which would fit into the gap left by b, go above c: freed space below the
        // top is not searched.
        void* d = VELTO_MALLOC(kMemTempAlloc, 16);
        EXPECT_GT(d, c);
        VELTO_FREE(kMemTempAlloc, d);
        VELTO_FREE(kMemTempAlloc, c);
        // Freeing c uncovers the already freed b, and both are popped. The top is then just above
        // a, so a block of the same size gets b's old address.
        void* e = VELTO_MALLOC(kMemTempAlloc, 200);
        EXPECT_EQ(b, e) << "both blocks above the first came back";
        VELTO_FREE(kMemTempAlloc, e);

        // Too big for the stack: the overflow label's allocator, freed through the stack.
        int overflowBefore = CountOf(kMemTempOverflow);
        // 100,000 bytes cannot fit into 65,536, so the block is counted in the overflow label's
        // allocator. It is still freed with kMemTempAlloc, and that free has to notice that the
        // address lies outside the stack.
        void* big = VELTO_MALLOC(kMemTempAlloc, 100000);
        EXPECT_FALSE(stack->InBlock(big));
        EXPECT_EQ(overflowBefore + 1, CountOf(kMemTempOverflow));
        VELTO_FREE(kMemTempAlloc, big);
        EXPECT_EQ(overflowBefore, CountOf(kMemTempOverflow));

        VELTO_FREE(kMemTempAlloc, a);
        EXPECT_TRUE(stack->IsEmpty());
        EXPECT_EQ(0u, stack->GetAllocatedMemorySize());
        EXPECT_EQ(0, stack->GetNumberOfAllocations());

        // Runs on the thread that owns the stack, after its blocks are gone. From here on the
        // thread has no stack.
        Manager().ThreadCleanup();
        EXPECT_EQ(nullptr, TLSAllocator<StackAllocator>::GetThreadAllocator());
    });
    engineThread.join();
}

TEST(MemoryManagerThreads, TempAllocIsServedAndCountedAlikeWhetherItsLabelIsAConstantOrNot)
{
    // VELTO_MALLOC (kMemTempAlloc) is served inline at the call site; a label known only at run time
    // goes through the out-of-line entry point. Both must share one stack and one set of counters.
    std::thread engineThread([] {
        Manager().ThreadInitialize(65536);
        StackAllocator* stack = TLSAllocator<StackAllocator>::GetThreadAllocator();
        ASSERT_NE(nullptr, stack);
        // The volatile read keeps the compiler from treating the identifier as a constant, which
        // would turn the run-time path into the inline one.
        volatile int32_t runtimeIdentifier = kMemTempAllocId;
        const MemLabelId runtimeLabel{runtimeIdentifier};

        char* a = static_cast<char*>(VELTO_MALLOC(kMemTempAlloc, 40));
        char* b = static_cast<char*>(AllocateWithLabel(24, 8, runtimeLabel, kAllocateOptionNone, __FILE__, __LINE__));
        char* c = static_cast<char*>(VELTO_MALLOC(kMemTempAlloc, 100));
        for (char* p : {a, b, c})
        {
            ASSERT_TRUE(stack->InBlock(p));
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
        }
        // The 40 bytes take up 48, then comes the header of the next block. The 24 bytes of b take
        // up 32 in the same way.
        EXPECT_EQ(a + 48 + StackAllocator::kHeaderSize, b) << "the next block starts after the last one, rounded to 16";
        EXPECT_EQ(b + 32 + StackAllocator::kHeaderSize, c);
        EXPECT_EQ(3, stack->GetNumberOfAllocations());
        // Counts the sizes as requested: 40 + 24 + 100 = 164, not the rounded ones. The
        // bookkeeping is 48 for three blocks, 16 each.
        EXPECT_EQ(164u, stack->GetAllocatedMemorySize());
        EXPECT_EQ(48u, stack->GetBookkeepingMemorySize());

        // The middle block first (marked only), then the top through the inline path: the freed block
        // under it is popped too.
        FreeWithLabel(b, runtimeLabel);
        EXPECT_EQ(2, stack->GetNumberOfAllocations());
        // The 24 bytes of b leave the sum when it is marked, before its space comes back: 164 - 24
        // = 140.
        EXPECT_EQ(140u, stack->GetAllocatedMemorySize());
        VELTO_FREE(kMemTempAlloc, c);
        // Popping b together with c must not count it a second time, so one block remains and not
        // zero.
        EXPECT_EQ(1, stack->GetNumberOfAllocations());
        EXPECT_EQ(b, VELTO_MALLOC(kMemTempAlloc, 8)) << "both blocks above the first came back";
        FreeWithLabel(b, runtimeLabel);
        VELTO_FREE(kMemTempAlloc, a);
        EXPECT_TRUE(stack->IsEmpty());
        EXPECT_EQ(0, stack->GetNumberOfAllocations());
        EXPECT_EQ(0u, stack->GetAllocatedMemorySize());
        // The peak keeps the highest sum reached and does not fall with the frees.
        EXPECT_EQ(164u, stack->GetPeakAllocatedMemorySize());
        // Getting the address of a again shows that the top went all the way back to the start of
        // the buffer.
        EXPECT_EQ(a, VELTO_MALLOC(kMemTempAlloc, 1)) << "the whole buffer is free again";
        VELTO_FREE(kMemTempAlloc, a);

        // A block that fills the buffer to its last byte, then one more: the overflow allocator.
        char* fill = static_cast<char*>(VELTO_MALLOC(kMemTempAlloc, 65536 - StackAllocator::kHeaderSize));
        EXPECT_TRUE(stack->InBlock(fill));
        void* over = VELTO_MALLOC(kMemTempAlloc, 1);
        EXPECT_FALSE(stack->InBlock(over));
        VELTO_FREE(kMemTempAlloc, over);
        VELTO_FREE(kMemTempAlloc, fill);
        EXPECT_TRUE(stack->IsEmpty());

        Manager().ThreadCleanup();
        EXPECT_EQ(nullptr, TLSAllocator<StackAllocator>::GetThreadAllocator());
        void* unbound = VELTO_MALLOC(kMemTempAlloc, 16);  // the inline path must not use the freed stack
        EXPECT_EQ(Manager().GetAllocator(kMemTempOverflow), Manager().GetAllocatorContainingPtr(unbound));
        VELTO_FREE(kMemTempAlloc, unbound);
    });
    engineThread.join();
}

TEST(MemoryManagerThreads, PlainThreadIsServedAsTempOverflow)
{
    std::thread plainThread([] {
        // A thread that never called ThreadInitialize has no stack, so kMemTempAlloc has to be
        // served by the allocator behind kMemTempOverflow.
        ASSERT_EQ(nullptr, TLSAllocator<StackAllocator>::GetThreadAllocator());
        BaseAllocator* overflow = Manager().GetAllocator(kMemTempOverflow);
        int before = overflow->GetNumberOfAllocations();
        void* ptr = VELTO_MALLOC(kMemTempAlloc, 64);
        ASSERT_NE(nullptr, ptr);
        EXPECT_EQ(overflow, Manager().GetAllocatorContainingPtr(ptr));
        EXPECT_EQ(before + 1, overflow->GetNumberOfAllocations());
        Fill(ptr, 64, 1);
        // The reallocation takes the same route as the first request: the grown block stays with
        // the overflow allocator and does not change the balance of one block.
        void* grown = VELTO_REALLOC(kMemTempAlloc, ptr, 4000);
        EXPECT_TRUE(Holds(grown, 64, 1));
        EXPECT_EQ(overflow, Manager().GetAllocatorContainingPtr(grown));
        VELTO_FREE(kMemTempAlloc, grown);
        EXPECT_EQ(before, overflow->GetNumberOfAllocations());
        Manager().ThreadCleanup();  // harmless without a stack
    });
    plainThread.join();
}

TEST(MemoryManagerThreads, TempAllocatorSumsEveryThreadsStack)
{
    BaseAllocator* temp = Manager().GetAllocator(kMemTempAlloc);
    size_t reservedBefore = temp->GetReservedMemorySize();
    // Counts the two workers and the main thread. Nobody passes until both workers have a stack
    // and a live block, so the sums are read at a known moment.
    std::latch ready(3);
    // Holds the workers back until the main thread has read the sums; otherwise a stack could
    // vanish in between.
    std::latch done(1);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
    {
        threads.emplace_back([&] {
            Manager().ThreadInitialize(32768);
            void* ptr = VELTO_MALLOC(kMemTempAlloc, 1000);
            ready.count_down();
            done.wait();
            VELTO_FREE(kMemTempAlloc, ptr);
            Manager().ThreadCleanup();
        });
    }
    ready.arrive_and_wait();
    // The reserved size grows by both stacks, 65,536 bytes. The allocated size is compared with an
    // absolute 2 x 1000, so no other thread may hold stack memory at this point, the main thread
    // included.
    EXPECT_EQ(reservedBefore + 2 * 32768, temp->GetReservedMemorySize());
    EXPECT_EQ(2000u, temp->GetAllocatedMemorySize());
    done.count_down();
    for (std::thread& t : threads)
        t.join();
    // ThreadCleanup took both stacks out of the sum, and the joins make sure that it has run.
    EXPECT_EQ(reservedBefore, temp->GetReservedMemorySize());
}

TEST(MemoryManagerThreads, ConcurrentThreadsKeepTheirBlocksApart)
{
    const int kThreads = 8;
    const int kRounds = 300;
    std::atomic<int> corrupt{0};
    int defaultBefore = CountOf(kMemDefault);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t, &corrupt] {
            // Even thread numbers get a stack and odd ones do not, so both ways of serving
            // kMemTempAlloc run side by side.
            bool engineThread = t % 2 == 0;
            if (engineThread)
                Manager().ThreadInitialize(16384);
            for (int round = 0; round < kRounds; ++round)
            {
                const MemLabelId labels[] = {kMemTempAlloc, kMemDefault, kMemTempJobAlloc, kMemNewDelete, kMemBaseObject};
                void* blocks[5];
                size_t sizes[5];
                for (int i = 0; i < 5; ++i)
                {
                    // Sizes range from 16 to 3015 and change with round, label and thread. For
                    // round 1, label 2 and thread 3 it is 16 + (37 + 202 + 39) = 294.
                    sizes[i] = 16 + static_cast<size_t>((round * 37 + i * 101 + t * 13) % 3000);
                    blocks[i] = VELTO_MALLOC(labels[i], sizes[i]);
                    // The seed t * 31 + i differs for each pair, as i stays below 31. A block
                    // overwritten by another thread or label therefore no longer matches its own
                    // pattern.
                    Fill(blocks[i], sizes[i], static_cast<unsigned>(t * 31 + i));
                }
                // Backwards, so that blocks are returned in reverse order. Each one is checked
                // before its free, because afterwards its bytes may belong to someone else.
                for (int i = 4; i >= 0; --i)
                {
                    if (!Holds(blocks[i], sizes[i], static_cast<unsigned>(t * 31 + i)))
                        ++corrupt;
                    VELTO_FREE(labels[i], blocks[i]);
                }
            }
            if (engineThread)
                Manager().ThreadCleanup();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, corrupt.load());
    // Read after the joins, when each worker has returned its blocks, including those that plain
    // threads got for kMemTempAlloc from this same allocator.
    EXPECT_EQ(defaultBefore, CountOf(kMemDefault));
}

// ---------------------------------------------------------------------------------------------------
// The manager's life: bootstrap, activation, debug mode and teardown (each in a copy of the process,
// whose manager is torn down first so that the new one may bind the main thread's stack)

namespace
{
    // Has to run on the main thread, since ThreadCleanup acts on the caller. Afterwards the
    // manager has no registered allocators and the main thread has no stack, and the manager does
    // not create its allocators again.
    void TearDownProcessManager()
    {
        GetMemoryManager().FrameMaintenance(true);
        GetMemoryManager().ThreadCleanup();
    }

    // Set by the test before the child process starts, so the child sees it in its own copy of
    // memory.
    const char* s_DebugOptionValue = nullptr;  // null: the option is absent
    // Answers for one option and reports any other as absent. snprintf cuts a long value to the
    // caller's buffer and ends it with a zero.
    bool FakeCommandLine(const char* option, char* value, size_t valueSize)
    {
        if (!s_DebugOptionValue || strcmp(option, "debugallocator") != 0)
            return false;
        snprintf(value, valueSize, "%s", s_DebugOptionValue);
        return true;
    }
}

using MemoryManagerLifeDeathTest = ::testing::Test;

TEST_F(MemoryManagerLifeDeathTest, BlocksFromBeforeActivationAreFreedAfterIt)
{
    // Follows four blocks across activation. Reallocating the early job block moves it out of the
    // bootstrap allocator, and freeing the early kMemTempAlloc block then brings the early
    // temporary count from 2 to 0. The blocks with ordinary labels go last, and with them the
    // bootstrap pool is given back.
    VELTO_EXPECT_IN_CHILD_PROCESS({
        TearDownProcessManager();
        std::unique_ptr<MemoryManager> mm(new MemoryManager());
        EXPECT_FALSE(mm->AreAllocatorsActive());
        EXPECT_EQ(0, mm->GetAllocatorCount());
        BaseAllocator* fallback = mm->GetFallbackAllocator();

        void* early[4];
        const MemLabelId labels[] = {kMemDefault, kMemTempAlloc, kMemNewDelete, kMemTempJobAlloc};
        for (int i = 0; i < 4; ++i)
        {
            // Before activation every label here is served by the fallback allocator. The blocks
            // for kMemTempAlloc and kMemTempJobAlloc also count as early temporary ones, hence the
            // 2 checked after the loop.
            early[i] = mm->Allocate(100, 16, labels[i], 0, __FILE__, __LINE__);
            EXPECT_EQ(fallback, mm->GetAllocatorContainingPtr(early[i]));
            Fill(early[i], 100, static_cast<unsigned>(i));
        }
        EXPECT_EQ(2, mm->GetEarlyTemporaryAllocationCount());
        void* grown = mm->Reallocate(early[0], 3000, 16, kMemDefault, 0, __FILE__, __LINE__);
        EXPECT_TRUE(Holds(grown, 100, 0));
        early[0] = grown;

        mm->ThreadInitialize(1048576);  // the main thread: creates the allocators
        EXPECT_TRUE(mm->AreAllocatorsActive());
        EXPECT_EQ(8, mm->GetAllocatorCount());

        // Temporary labels first look in the bootstrap allocator while its early blocks live.
        void* moved = mm->Reallocate(early[3], 200, 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        EXPECT_TRUE(Holds(moved, 100, 3));
        EXPECT_STREQ("ALLOC_TEMP_JOB", mm->GetAllocatorContainingPtr(moved)->GetName());
        mm->Deallocate(moved, kMemTempJobAlloc);
        mm->Deallocate(early[1], kMemTempAlloc);
        EXPECT_EQ(0, mm->GetEarlyTemporaryAllocationCount());
        mm->Deallocate(early[0], kMemDefault);
        mm->Deallocate(early[2], kMemNewDelete);
        EXPECT_EQ(0, fallback->GetNumberOfAllocations());
        EXPECT_EQ(0u, fallback->GetReservedMemorySize()) << "the emptied pool went back to the system";
        mm->ThreadCleanup();
    });
}

TEST_F(MemoryManagerLifeDeathTest, TeardownHandsEverythingToTheBootstrapAllocator)
{
    // Teardown leaves the manager object usable: requests through macros and strings still work,
    // served by the bootstrap allocator. A block whose allocator has gone may still be passed to a
    // free, which does nothing with it.
    VELTO_EXPECT_IN_CHILD_PROCESS({
        MemoryManager& mm = GetMemoryManager();
        void* survivor = VELTO_MALLOC(kMemDefault, 32);
        TearDownProcessManager();
        EXPECT_FALSE(mm.AreAllocatorsActive());
        EXPECT_EQ(0, mm.GetAllocatorCount());
        EXPECT_EQ(nullptr, TLSAllocator<StackAllocator>::GetThreadAllocator());
        for (MemLabelId label : {kMemDefault, kMemTempAlloc, kMemNewDelete, kMemTexture})
        {
            // Every label tried leads to the fallback allocator now, so static objects that
            // allocate late in the process still get memory.
            EXPECT_EQ(mm.GetFallbackAllocator(), mm.GetAllocator(label));
            void* later = VELTO_MALLOC(label, 64);
            EXPECT_EQ(mm.GetFallbackAllocator(), mm.GetAllocatorContainingPtr(later));
            VELTO_FREE(label, later);
        }
        std::string text = "served after shutdown";
        text += text;
        VELTO_FREE(kMemDefault, survivor);  // its allocator is gone: nothing happens
        mm.InitializeMainThreadAllocators();
        EXPECT_FALSE(mm.AreAllocatorsActive()) << "allocators are created once";
    });
}

TEST_F(MemoryManagerLifeDeathTest, DebugAllocatorOptionSelectsTheDebugSetAndGuardMode)
{
    struct Case
    {
        const char* value;
        int guardMode;
    };
    // The pairs fit a choice by the first character: "10" counts as 1, and "x", being neither 0
    // nor 1, gives mode 2.
    const Case cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"x", 2}, {"", 2}, {"10", 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        s_DebugOptionValue = c.value;
        // The manager is built and its allocators are created while the fake query is installed,
        // so the option is answered by it whichever step asks. In debug mode only two allocators
        // are registered and the main thread gets no stack.
        VELTO_EXPECT_IN_CHILD_PROCESS({
            TearDownProcessManager();
            CoreServices services = GetCoreServices();
            services.memoryCommandLineQuery = FakeCommandLine;
            std::unique_ptr<MemoryManager> mm;
            {
                ScopedServices<CoreServices, GetCoreServices, InstallCoreServices> scope(services);
                mm.reset(new MemoryManager());
                mm->ThreadInitialize(1048576);
            }
            EXPECT_TRUE(mm->IsDebugAllocatorMode());
            ASSERT_EQ(2, mm->GetAllocatorCount());
            EXPECT_STREQ("ALLOC_DEBUG", mm->GetAllocatorAt(0)->GetName());
            EXPECT_STREQ("ALLOC_TEMP_THREAD", mm->GetAllocatorAt(1)->GetName());
            EXPECT_EQ(c.guardMode, static_cast<DebugAllocator*>(mm->GetAllocatorAt(0))->GetGuardMode());
            EXPECT_EQ(nullptr, TLSAllocator<StackAllocator>::GetThreadAllocator()) << "no stacks in debug mode";
            for (MemLabelId label : {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemNewDelete, kMemBootstrap})
            {
                // Goes through mm, since this instance is not the one GetMemoryManager() returns.
                // Even kMemTempAlloc and kMemBootstrap end in the debug allocator here, though
                // ALLOC_TEMP_THREAD is registered.
                void* ptr = mm->Allocate(40, 16, label, 0, __FILE__, __LINE__);
                EXPECT_STREQ("ALLOC_DEBUG", mm->GetAllocatorContainingPtr(ptr)->GetName()) << GetMemLabelName(label);
                mm->Deallocate(ptr, label);
            }
            EXPECT_EQ(0, mm->GetAllocatorAt(0)->GetNumberOfAllocations());
        });
    }
    // The next test needs the option to be absent, so the value must not outlive this one.
    s_DebugOptionValue = nullptr;
}

TEST_F(MemoryManagerLifeDeathTest, WithoutTheOptionTheSystemSetIsCreated)
{
    // Calls InitializeMainThreadAllocators directly instead of ThreadInitialize. The main thread
    // must still come out with a stack, which ThreadCleanup then releases before the manager is
    // destroyed.
    VELTO_EXPECT_IN_CHILD_PROCESS({
        TearDownProcessManager();
        CoreServices services = GetCoreServices();
        services.memoryCommandLineQuery = FakeCommandLine;  // answers "absent"
        std::unique_ptr<MemoryManager> mm;
        {
            ScopedServices<CoreServices, GetCoreServices, InstallCoreServices> scope(services);
            mm.reset(new MemoryManager());
            mm->InitializeMainThreadAllocators();
        }
        EXPECT_FALSE(mm->IsDebugAllocatorMode());
        EXPECT_EQ(8, mm->GetAllocatorCount());
        EXPECT_NE(nullptr, TLSAllocator<StackAllocator>::GetThreadAllocator());
        mm->ThreadCleanup();
    });
}
