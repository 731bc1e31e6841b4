/*
 * Folds bytes one at a time into a 32-bit hash, xor before multiply; size zero returns the
 * starting constant.
 */
#include "Runtime/Utilities/hash_map.h"

namespace hash_map_detail
{
    uint32_t HashBytes(const void* data, size_t size)
    {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        uint32_t hash = 0x811C9DC5u;
        for (size_t i = 0; i < size; ++i)
        {
            hash ^= p[i];
            hash *= 16777619u;
        }
        return hash;
    }
}
