#pragma once
// Bit sets stored as arrays of 32-bit words.
#include <cstdint>
#include <cstring>

inline uint32_t BitSetWordCount(uint32_t bits) { return (bits + 31) / 32; }
inline void BitSetClear(uint32_t* words, uint32_t wordCount) { memset(words, 0, wordCount * sizeof(uint32_t)); }
inline void BitSetCopy(uint32_t* dst, const uint32_t* src, uint32_t wordCount) { memcpy(dst, src, wordCount * sizeof(uint32_t)); }
// a &= ~b, word by word.
inline void BitSetAndNot(uint32_t* a, const uint32_t* b, uint32_t wordCount)
{
    for (uint32_t i = 0; i < wordCount; ++i)
        a[i] &= ~b[i];
}
