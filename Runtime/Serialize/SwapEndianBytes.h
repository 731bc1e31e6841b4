#pragma once
// Reverses the byte order of plain values (one-byte values are left as they are).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

inline uint16_t SwapBytes16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
inline uint32_t SwapBytes32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t SwapBytes64(uint64_t v) { return __builtin_bswap64(v); }

template<class T>
inline void SwapEndianBytes(T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "only plain values are swapped");
    if constexpr (sizeof(T) == 2)
    {
        uint16_t v;
        memcpy(&v, &value, 2);
        v = SwapBytes16(v);
        memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t v;
        memcpy(&v, &value, 4);
        v = SwapBytes32(v);
        memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t v;
        memcpy(&v, &value, 8);
        v = SwapBytes64(v);
        memcpy(&value, &v, 8);
    }
    else
        static_assert(sizeof(T) == 1, "values of 1, 2, 4 or 8 bytes");
}

// Swaps each element of size elementSize (1, 2, 4 or 8) in place.
void SwapEndianArray(void* data, size_t elementSize, size_t count);
