#pragma once
// SpookyHash version 2, 128-bit: a fast non-cryptographic hash of a byte range with two 64-bit
// seeds. Inputs shorter than 192 bytes take the short path (four 64-bit lanes), longer ones the
// long path (twelve lanes over 96-byte blocks). Unaligned input gives the same result as aligned
// input; the result is the same on every little-endian host.
#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/Hash128.h"

// hash1 and hash2 carry the seeds in and the two halves of the hash out.
void SpookyHash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2);

// The same hash under the names its callers use: SpookyHash::Hash128(data, length, &seed1, &seed2).
// To hash a sequence of items, start with both words at 0 (or the caller's seeds) and call it once
// per item with the same two words: each step's output is the next step's seeds, and the final two
// words are the result, first word then second.
struct SpookyHash
{
    static void Hash128(const void* data, uint64_t length, uint64_t* hash1, uint64_t* hash2)
    {
        SpookyHash128(data, size_t(length), hash1, hash2);
    }
};

// The hash as sixteen bytes: the first half then the second, each least significant byte first.
[[nodiscard]] Hash128 SpookyHash128(const void* data, size_t length, uint64_t seed1 = 0, uint64_t seed2 = 0);
