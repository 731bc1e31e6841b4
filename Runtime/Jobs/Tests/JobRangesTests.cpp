/*
 * Checks the arithmetic that divides work into jobs, mostly against tables of hand-computed
 * results, and runs one real parallel loop over the ranges it gives. Cases that need worker
 * threads create the job queue for one scope, and the queue is shared by the whole process, so it
 * must be gone before the next case starts. The later tests work on plain arrays and need no
 * queue: they cover taking items from the last range, packing items into blocks, splitting pointer
 * lists and collecting distinct pairs.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <vector>
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    // Ties the job queue to a scope. Inside a loop it is torn down at the end of each pass, so the
    // next case can start a queue with another worker count.
    struct WithWorkers
    {
        explicit WithWorkers(int workers) { CreateJobQueue("Test Job System", "Worker Thread", workers); }
        ~WithWorkers() { DestroyJobSystem(); }
    };

    // Leaves out rangeCount, so tests that care about that field compare it separately.
    std::vector<std::pair<size_t, size_t>> Pairs(const JobRange* ranges, int count)
    {
        std::vector<std::pair<size_t, size_t>> pairs;
        for (int i = 0; i < count; ++i)
            pairs.emplace_back(ranges[i].startIndex, ranges[i].count);
        return pairs;
    }
}

TEST(JobRanges, JobCountDependsOnWorkersAndItems)
{
    EXPECT_EQ(1, CalculateJobCountForRange(1000, 10)); // no job queue: no workers

    struct Case { int workers, items, minPerJob, jobs; };
    // The expected counts are the smaller of 2 x workers + 2 and ceil(items / minPerJob), kept
    // between 1 and 16. With 2 workers, 1000 items and a minimum of 10 that is min(6, 100) = 6.
    const Case cases[] = {
        {1, 1000, 10, 4},   // a 2-processor device: 2 x 1 + 2
        {2, 10, 3, 4},      // ceil(10 / 3)
        {2, 1000, 10, 6},
        {7, 1000000, 1, 16},// at most 16
        {7, 100, 50, 2},
        {3, 0, 10, 1},      // nothing to do is still one job
        {3, 5, 0, 5},       // a minimum below 1 counts as 1
    };
    for (const Case& c : cases)
    {
        // A worker count given by the caller counts the same as the queue's own.
        EXPECT_EQ(c.jobs, CalculateJobCountForRange(c.items, c.minPerJob, c.workers))
            << c.workers << " workers given, " << c.items << " items, " << c.minPerJob << " per job";
        // Created only after the check above, which therefore ran with no queue alive and got its
        // worker count from the argument alone.
        WithWorkers queue(c.workers);
        EXPECT_EQ(c.jobs, CalculateJobCountForRange(c.items, c.minPerJob))
            << c.workers << " workers, " << c.items << " items, " << c.minPerJob << " per job";
    }
}

TEST(JobRanges, RangesCoverTheItemsWithTheRemainderLast)
{
    typedef std::vector<std::pair<size_t, size_t>> Expected;
    struct Case { int workers, items, minPerJob; Expected ranges; };
    // In the first case 1 worker allows 4 jobs and ceil(10 / 3) is also 4, so each range takes
    // ceil(10 / 4) = 3 items and the last one keeps the remaining 1.
    const Case cases[] = {
        {1, 10, 3, {{0, 3}, {3, 3}, {6, 3}, {9, 1}}},
        {2, 10, 3, {{0, 3}, {3, 3}, {6, 3}, {9, 1}}},
        {3, 8, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        // 16 jobs of ceil(100 / 16) = 7 items need only 15 ranges
        {7, 100, 1, {{0, 7}, {7, 7}, {14, 7}, {21, 7}, {28, 7}, {35, 7}, {42, 7}, {49, 7}, {56, 7}, {63, 7},
                     {70, 7}, {77, 7}, {84, 7}, {91, 7}, {98, 2}}},
        {2, 0, 4, {}},
    };
    for (const Case& c : cases)
    {
        JobRange given[kMaxJobRanges];
        const int givenCount = ConfigureJobRanges(given, c.items, c.minPerJob, c.workers);
        EXPECT_EQ(c.ranges, Pairs(given, givenCount)) << c.workers << " workers given, " << c.items << " items";
        WithWorkers queue(c.workers);
        JobRange ranges[kMaxJobRanges];
        int count = ConfigureJobRanges(ranges, c.items, c.minPerJob);
        EXPECT_EQ(c.ranges, Pairs(ranges, count)) << c.workers << " workers, " << c.items << " items";
        // Each range carries the number of ranges really filled, not the number of jobs first
        // worked out: 15, not 16, for the 100-item case.
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(size_t(count), ranges[i].rangeCount);
    }
}

TEST(JobRanges, AParallelForOverRangesTouchesEveryItemOnce)
{
    WithWorkers queue(3);
    // Shared by all jobs of one loop. A job reads only the range at its own index, and the
    // counters are atomic so that overlapping ranges would show up as a count of 2.
    struct Work
    {
        JobRange ranges[kMaxJobRanges];
        std::vector<std::atomic<int>> hits;
        // The vector gets its full size here, because atomics can be neither copied nor moved when
        // a vector grows.
        explicit Work(int n) : hits(n) {}
        static void Range(void* userData, unsigned index)
        {
            Work* work = static_cast<Work*>(userData);
            const JobRange& range = work->ranges[index];
            for (size_t i = range.startIndex; i < range.startIndex + range.count; ++i)
                work->hits[i].fetch_add(1);
        }
    };
    for (int items : {1, 7, 1000, 12345})
    {
        Work work(items);
        int count = ConfigureJobRanges(work.ranges, items, 16);
        JobFence fence;
        ScheduleJobForEach(fence, &Work::Range, &work, count);
        // The jobs hold a plain pointer to work, so they must be finished before the counters are
        // read and before work leaves its scope.
        SyncFence(fence);
        for (int i = 0; i < items; ++i)
            ASSERT_EQ(1, work.hits[i].load()) << "item " << i << " of " << items;
    }
}

TEST(JobRanges, LastRangeEndAndPoppingFromTheLastRange)
{
    // Ranges 2 and 3 are empty although their start indices are higher, so the end must come from
    // range 1: 3 + 3 = 6, not 9.
    JobRange ranges[4] = {{0, 3, 4}, {3, 3, 4}, {6, 0, 4}, {9, 0, 4}};
    EXPECT_EQ(6u, GetLastRangeEnd(ranges, 4));
    // Range 1 is the last non-empty range above range 0: its last index is taken.
    EXPECT_EQ(5, PopFromLastRange(ranges, 4, 0));
    // Popping shortens the range from its end and leaves its start alone, so the three pops give
    // 5, 4 and 3.
    EXPECT_EQ(2u, ranges[1].count);
    EXPECT_EQ(4, PopFromLastRange(ranges, 4, 0));
    EXPECT_EQ(3, PopFromLastRange(ranges, 4, 0));
    EXPECT_EQ(-1, PopFromLastRange(ranges, 4, 0)); // nothing left above range 0
    EXPECT_EQ(3u, GetLastRangeEnd(ranges, 4));
    // Passing -1 makes range 0 eligible as well, and its last index is 2.
    EXPECT_EQ(2, PopFromLastRange(ranges, 4, -1));
    JobRange empty[2] = {{0, 0, 2}, {5, 0, 2}};
    EXPECT_EQ(0u, GetLastRangeEnd(empty, 2));
}

TEST(JobRanges, ItemsArePackedIntoBlocksAcrossOwners)
{
    JobBlock blockStore[8];
    JobItemRange pieces[8];
    int owners[8];
    // The 4 is the block capacity. The other numbers start at zero and carry over from call to
    // call, so the order of the three additions decides the layout.
    JobBlocks blocks = {blockStore, 0, 0, 4, 0, 0};

    // Owners with 3, 6 and 1 items in blocks of 4.
    JobItemsAdded first = AddItemsToJobBlocks(blocks, 3, pieces, owners);
    JobItemsAdded second = AddItemsToJobBlocks(blocks, 6, pieces, owners);
    JobItemsAdded third = AddItemsToJobBlocks(blocks, 1, pieces, owners);

    EXPECT_EQ(0, first.firstPiece);  EXPECT_EQ(1, first.pieceCount);
    EXPECT_EQ(1, second.firstPiece); EXPECT_EQ(3, second.pieceCount);
    EXPECT_EQ(4, third.firstPiece);  EXPECT_EQ(1, third.pieceCount);
    EXPECT_EQ(3, blocks.owner);

    struct Piece { int first, count, owner; };
    // The first item counts within its owner. Owner 1's six items become 1 to top up block 0, 4
    // for block 1 and 1 for block 2.
    const Piece expected[] = {{0, 3, 0}, {0, 1, 1}, {1, 4, 1}, {5, 1, 1}, {0, 1, 2}};
    ASSERT_EQ(5, blocks.pieceCount);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i].first, pieces[i].firstItem) << i;
        EXPECT_EQ(expected[i].count, pieces[i].itemCount) << i;
        EXPECT_EQ(expected[i].owner, owners[i]) << i;
    }
    ASSERT_EQ(3, blocks.blockCount);
    EXPECT_EQ(0, blockStore[0].firstPiece); EXPECT_EQ(2, blockStore[0].pieceCount);
    EXPECT_EQ(2, blockStore[1].firstPiece); EXPECT_EQ(1, blockStore[1].pieceCount);
    EXPECT_EQ(3, blockStore[2].firstPiece); EXPECT_EQ(2, blockStore[2].pieceCount);
    // The last block holds one item of owner 1 and one of owner 2.
    EXPECT_EQ(2, blocks.blockFill);
}

TEST(JobRanges, SplittingPointersKeepsEqualNeighboursTogetherAndSkipsLeadingNulls)
{
    // Only the addresses are used, so the variables need no values.
    int A, B, C;
    struct Case
    {
        const char* what;
        std::vector<const void*> pointers;
        int wanted;
        std::vector<std::pair<int, int>> ranges;  // start, length
    };
    // In the first case 8 pointers over 4 ranges suggest 2 each, but the run of three A's may not
    // be cut, so only three ranges come out.
    const Case cases[] = {
        {"runs", {&A, &A, &A, &B, &B, &C, &C, &C}, 4, {{0, 3}, {3, 2}, {5, 3}}},
        {"distinct", {&A, &B, &C, &A, &B, &C}, 3, {{0, 2}, {2, 2}, {4, 2}}},
        {"one run", {&A, &A, &A, &A}, 4, {{0, 4}}},
        {"leading nulls", {nullptr, nullptr, &A, &B, &C, &C}, 3, {{2, 2}, {4, 2}}},
        {"all null", {nullptr, nullptr}, 2, {}},
        {"more wanted than items", {&A, &B}, 8, {{0, 1}, {1, 1}}},
        {"one wanted", {&A, &B, &C}, 1, {{0, 3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<JobRange> out(c.wanted);
        int n = SplitIntoRanges(c.pointers.data(), (int)c.pointers.size(), c.wanted, out.data());
        // Stops the test on a wrong count, before the loop below indexes with it.
        ASSERT_EQ((int)c.ranges.size(), n);
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(size_t(c.ranges[i].first), out[i].startIndex);
            EXPECT_EQ(size_t(c.ranges[i].second), out[i].count);
            EXPECT_EQ(size_t(n), out[i].rangeCount);
        }
    }
}

TEST(JobRanges, CollectingPairsDropsRepeatsAndZeroSlotsAndClearsEverySlot)
{
    int x, y;
    // Kept are slots 0, 3, 4 and 7. Slot 3 has the same pointer as slot 0 but another value, which
    // makes it a different pair.
    PointerValuePair slots[] = {{&x, 1}, {&x, 1}, {nullptr, 0}, {&x, 2}, {&y, 2}, {&y, 2}, {nullptr, 0}, {&x, 1}};
    PointerValuePair out[8];
    int n = CollectDistinctPairs(slots, 8, out);
    ASSERT_EQ(4, n);
    EXPECT_EQ(&x, out[0].pointer);
    EXPECT_EQ(1u, out[0].value);
    EXPECT_EQ(2u, out[1].value);
    EXPECT_EQ(&y, out[2].pointer);
    EXPECT_EQ(&x, out[3].pointer);  // equal to an earlier pair, but not to the one just before
    for (const PointerValuePair& s : slots)
        EXPECT_TRUE(s.pointer == nullptr && s.value == 0);
}
