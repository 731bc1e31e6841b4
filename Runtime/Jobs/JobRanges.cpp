/*
 * Index arithmetic that divides items among jobs: how many jobs to use, which items each one gets,
 * and how the items of several owners are packed into blocks of limited size. Results go into
 * arrays supplied by the caller, which must have room for them. Nothing here takes a lock, so two
 * threads must not change the same arrays at once.
 */
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/Jobs.h"

int CalculateJobCountForRange(int itemCount, int minItemsPerJob)
{
    return CalculateJobCountForRange(itemCount, minItemsPerJob, GetJobQueueThreadCount());
}

int CalculateJobCountForRange(int itemCount, int minItemsPerJob, int workers)
{
    if (workers <= 0)
        return 1;
    if (minItemsPerJob < 1)
        minItemsPerJob = 1;
    // With 4 workers the cap is 2 * 4 + 2 = 10. 100 items at 8 or more per job would need 13 jobs,
    // so the result is 10 unless kMaxJobRanges is lower.
    int jobs = 2 * workers + 2;
    int needed = (itemCount + minItemsPerJob - 1) / minItemsPerJob;
    if (needed < jobs)
        jobs = needed;
    if (jobs > kMaxJobRanges)
        jobs = kMaxJobRanges;
    return jobs > 0 ? jobs : 1;
}

int ConfigureJobRanges(JobRange* ranges, int itemCount, int minItemsPerJob)
{
    return ConfigureJobRanges(ranges, itemCount, minItemsPerJob, GetJobQueueThreadCount());
}

int ConfigureJobRanges(JobRange* ranges, int itemCount, int minItemsPerJob, int workerThreadCount)
{
    if (itemCount <= 0)
        return 0;
    int jobCount = CalculateJobCountForRange(itemCount, minItemsPerJob, workerThreadCount);
    int perRange = (itemCount + jobCount - 1) / jobCount;
    // Rounding up can leave fewer ranges than jobs: 9 items for 4 jobs give 3 per range and so 3
    // ranges. Callers have to go by the returned number, not by the job count.
    int rangeCount = (itemCount + perRange - 1) / perRange;
    for (int i = 0; i < rangeCount; ++i)
    {
        int start = i * perRange;
        int count = itemCount - start < perRange ? itemCount - start : perRange;
        ranges[i] = JobRange{size_t(start), size_t(count), size_t(rangeCount)};
    }
    return rangeCount;
}

size_t GetLastRangeEnd(const JobRange* ranges, int count)
{
    for (int i = count - 1; i >= 0; --i)
        if (ranges[i].count != 0)
            return ranges[i].startIndex + ranges[i].count;
    return 0;
}

int PopFromLastRange(JobRange* ranges, int count, int lowestRange)
{
    // The range at lowestRange and those below it are left alone. Ranges of 4 items starting at 0
    // and 4, with lowestRange 0, yield 7, 6, 5, 4 and then -1.
    for (int i = count - 1; i > lowestRange; --i)
    {
        if (ranges[i].count != 0)
        {
            ranges[i].count -= 1;
            return int(ranges[i].startIndex + ranges[i].count);
        }
    }
    return -1;
}

JobItemsAdded AddItemsToJobBlocks(JobBlocks& blocks, int itemCount, JobItemRange* pieces, int* owners)
{
    JobItemsAdded added = {blocks.pieceCount, 0};
    if (blocks.blockSize < 1)
        blocks.blockSize = 1;
    int offset = 0;
    while (offset < itemCount)
    {
        if (blocks.blockCount == 0 || blocks.blockFill >= blocks.blockSize)
        {
            blocks.blocks[blocks.blockCount] = JobBlock{blocks.pieceCount, 0};
            ++blocks.blockCount;
            blocks.blockFill = 0;
        }
        // With a block size of 8, 5 already filled and 12 items to add, the pieces are {0, 3}, {3,
        // 8} and {11, 1}, the last two in new blocks.
        int room = blocks.blockSize - blocks.blockFill;
        int take = itemCount - offset < room ? itemCount - offset : room;
        pieces[blocks.pieceCount] = JobItemRange{offset, take};
        owners[blocks.pieceCount] = blocks.owner;
        ++blocks.pieceCount;
        ++blocks.blocks[blocks.blockCount - 1].pieceCount;
        blocks.blockFill += take;
        offset += take;
        ++added.pieceCount;
    }
    ++blocks.owner;
    return added;
}

int SplitIntoRanges(const void* const* pointers, int count, int wanted, JobRange* ranges)
{
    int start = 0;
    while (start < count && pointers[start] == nullptr)
        ++start;
    if (start >= count)
        return 0;
    if (wanted < 1)
        wanted = 1;

    const int perRange = (count + wanted - 1) / wanted;
    int rangeCount = 0;
    while (start < count)
    {
        int last = start + perRange - 1;
        if (last > count - 1)
            last = count - 1;
        // A run of equal pointers is not cut: A A A B B C with 3 wanted starts from 2 per range
        // and ends with ranges of 3, 2 and 1.
        while (last + 1 < count && pointers[last + 1] == pointers[last])
            ++last;
        ranges[rangeCount].startIndex = size_t(start);
        ranges[rangeCount].count = size_t(last - start + 1);
        ++rangeCount;
        start = last + 1;
    }
    for (int i = 0; i < rangeCount; ++i)
        ranges[i].rangeCount = size_t(rangeCount);
    return rangeCount;
}

int CollectDistinctPairs(PointerValuePair* slots, int count, PointerValuePair* out)
{
    int collected = 0;
    for (int i = 0; i < count; ++i)
    {
        PointerValuePair slot = slots[i];
        slots[i] = PointerValuePair{nullptr, 0};
        if (slot.pointer == nullptr && slot.value == 0)
            continue;
        // Compares with the last pair kept, so equal pairs merge when nothing but empty slots lies
        // between them.
        if (collected > 0 && out[collected - 1].pointer == slot.pointer && out[collected - 1].value == slot.value)
            continue;
        out[collected++] = slot;
    }
    return collected;
}
