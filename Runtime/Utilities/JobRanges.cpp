/*
 * Cuts a pointer list into contiguous ranges, and separately compacts a slot array by dropping
 * empty slots and neighbouring repeats. The two functions share no state and write only to the
 * caller's arrays.
 */
#include "Runtime/Utilities/JobRanges.h"

int SplitIntoRanges(const void* const* pointers, int count, int wanted, SplitRange* ranges)
{
    int start = 0;
    while (start < count && pointers[start] == nullptr)
        ++start;
    if (start >= count)
        return 0;
    if (wanted < 1)
        wanted = 1;

    // Rounds up so that the ranges cannot outnumber wanted: 10 items in 4 ranges give 3 each, cut
    // as 3, 3, 3, 1.
    const int perRange = (count + wanted - 1) / wanted;
    int rangeCount = 0;
    while (start < count)
    {
        int last = start + perRange - 1;
        if (last > count - 1)
            last = count - 1;
        while (last + 1 < count && pointers[last + 1] == pointers[last])
            ++last;
        ranges[rangeCount].start = start;
        ranges[rangeCount].length = last - start + 1;
        ++rangeCount;
        start = last + 1;
    }
    for (int i = 0; i < rangeCount; ++i)
        ranges[i].totalRanges = rangeCount;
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
        // Compares with the last collected pair only, so the input must hold equal pairs together
        // for the output to be free of repeats.
        if (collected > 0 && out[collected - 1].pointer == slot.pointer && out[collected - 1].value == slot.value)
            continue;
        out[collected++] = slot;
    }
    return collected;
}
