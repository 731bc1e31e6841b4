#pragma once
// Cutting work into ranges for parallel-for jobs, and packing items into job blocks.
#include <cstddef>
#include <cstdint>

enum { kMaxJobRanges = 16 };

// One range of a parallel for: its first index, its item count and the number of ranges.
struct JobRange
{
    size_t startIndex;
    size_t count;
    size_t rangeCount;
};

// 1 without worker threads; otherwise min(2 x workers + 2, ceil(itemCount / minItemsPerJob)), at
// most 16 and at least 1. Without workerThreadCount the job queue's thread count is used.
int CalculateJobCountForRange(int itemCount, int minItemsPerJob);
int CalculateJobCountForRange(int itemCount, int minItemsPerJob, int workerThreadCount);
// Fills ranges (room for kMaxJobRanges) and answers the number of ranges: ranges of
// ceil(itemCount / jobs) items, the last taking the remainder. 0 items give 0 ranges. Without
// workerThreadCount the job queue's thread count is used.
int ConfigureJobRanges(JobRange* ranges, int itemCount, int minItemsPerJob);
int ConfigureJobRanges(JobRange* ranges, int itemCount, int minItemsPerJob, int workerThreadCount);

// Splits pointers[0, count) into at most `wanted` ranges of about count / wanted items each. Leading
// null pointers are skipped; a range is extended over following items equal to its last one so that
// equal neighbours always share a range. ranges needs room for `wanted` records. Answers the number
// of ranges (0 when every pointer is null); each range records that number.
int SplitIntoRanges(const void* const* pointers, int count, int wanted, JobRange* ranges);

// The end (start + count) of the last non-empty range, 0 when all are empty.
size_t GetLastRangeEnd(const JobRange* ranges, int count);
// Takes the last index of the last non-empty range above lowestRange (that range shrinks by one);
// -1 when there is none.
int PopFromLastRange(JobRange* ranges, int count, int lowestRange);

// Packing the items of several owners into blocks of at most blockSize items: an owner's items may
// be cut into pieces that span blocks, and a block may hold pieces of several owners.
struct JobBlock
{
    int firstPiece;
    int pieceCount;
};

struct JobItemRange
{
    int firstItem; // offset within its owner's items
    int itemCount;
};

struct JobBlocks
{
    JobBlock* blocks;   // room for every block that will be opened
    int blockCount;     // blocks opened so far; the last one is being filled
    int blockFill;      // items in the last block
    int blockSize;      // items a block holds
    int pieceCount;     // pieces written so far
    int owner;          // number of the owner whose items come next
};

struct JobItemsAdded
{
    int firstPiece;
    int pieceCount;
};

// Appends itemCount items of the next owner: every piece goes to pieces[] with its owner number
// in owners[] (both with room for the new pieces), then the owner number rises.
JobItemsAdded AddItemsToJobBlocks(JobBlocks& blocks, int itemCount, JobItemRange* pieces, int* owners);

struct PointerValuePair
{
    const void* pointer;
    uint32_t value;
};

// Appends, in order, each slot that differs from the pair collected last and is not all zero;
// clears every slot. Answers the number of pairs written to out (room for count).
int CollectDistinctPairs(PointerValuePair* slots, int count, PointerValuePair* out);
