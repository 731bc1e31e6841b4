#pragma once
// Cutting a list of work items into ranges for jobs.
#include <cstdint>

struct SplitRange
{
    int32_t start;
    int32_t length;
    int32_t totalRanges;
};

// Splits pointers[0, count) into at most `wanted` ranges of about count / wanted items each. Leading
// null pointers are skipped; a range is extended over following items equal to its last one so that
// equal neighbours always share a range. ranges needs room for `wanted` records. Answers the number
// of ranges (0 when every pointer is null); each range records that number.
int SplitIntoRanges(const void* const* pointers, int count, int wanted, SplitRange* ranges);

struct PointerValuePair
{
    const void* pointer;
    uint32_t value;
};

// Appends, in order, each slot that differs from the pair collected last and is not all zero;
// clears every slot. Answers the number of pairs written to out (room for count).
int CollectDistinctPairs(PointerValuePair* slots, int count, PointerValuePair* out);
