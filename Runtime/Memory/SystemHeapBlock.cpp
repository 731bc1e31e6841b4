/*
 * Puts a size header and alignment padding in front of malloc blocks, so that size, pad and raw
 * start can be found again from the user pointer alone. Allocate and Reallocate get a raw block
 * with room for the largest pad and let Finish write the layout; Free and Reallocate walk back
 * through GetRaw. The user pointer must come from these functions, since the bytes before it are
 * read without a check.
 */
#include "Runtime/Memory/SystemHeapBlock.h"
#include "Runtime/Memory/MemoryPoisoning.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace memory_internal;

namespace
{
    const size_t kSystemHeapHeaderSize = 8;

    inline size_t PadFor(const char* raw, size_t alignment)
    {
        // The outer modulo turns a full alignment into 0. With alignment 16, a raw address that is
        // a multiple of 16 gives 16 - 8 = 8, and one 8 bytes further gives 0.
        return (alignment - (reinterpret_cast<uintptr_t>(raw) + kSystemHeapHeaderSize) % alignment) % alignment;
    }

    bool RawSizeFor(size_t size, size_t room, size_t& rawSize)
    {
        // The header holds size * 2 + 1, hence the limit of half the range; the other tests keep
        // the sum from wrapping.
        if (size > SIZE_MAX / 2 || room > SIZE_MAX - 7 || size > SIZE_MAX - room - 7)
            return false;
        rawSize = size + room + 7;
        return true;
    }

    // Writes pad fill, pad length and header; poisons everything around the user bytes.
    char* Finish(char* raw, size_t rawSize, size_t pad, size_t size)
    {
        if (pad != 0)
        {
            memset(raw, 0xAA, pad);
            StoreU32(raw + pad - 4, static_cast<uint32_t>(pad));
        }
        char* user = raw + pad + kSystemHeapHeaderSize;
        StoreU64(user - kSystemHeapHeaderSize, static_cast<uint64_t>(size) * 2 + (pad != 0 ? 1 : 0));
        VELTO_POISON_MEMORY(raw, pad + kSystemHeapHeaderSize);
        VELTO_POISON_MEMORY(user + size, rawSize - pad - kSystemHeapHeaderSize - size);
        return user;
    }
}

namespace SystemHeapBlock
{
    size_t GetSize(const void* ptr)
    {
        return static_cast<size_t>(LoadU64(static_cast<const char*>(ptr) - kSystemHeapHeaderSize) / 2);
    }

    size_t GetPad(const void* ptr)
    {
        const char* p = static_cast<const char*>(ptr);
        if ((LoadU64(p - kSystemHeapHeaderSize) & 1) == 0)
            return 0;
        return LoadU32(p - kSystemHeapHeaderSize - 4);
    }

    void* GetRaw(const void* ptr)
    {
        return const_cast<char*>(static_cast<const char*>(ptr)) - kSystemHeapHeaderSize - GetPad(ptr);
    }

    void* Allocate(size_t size, size_t alignment)
    {
        size_t rawSize;
        if (alignment == 0)
            alignment = 1;
        if (!RawSizeFor(size, alignment, rawSize))
            return nullptr;
        char* raw = static_cast<char*>(malloc(rawSize));
        if (!raw)
            return nullptr;
        return Finish(raw, rawSize, PadFor(raw, alignment), size);
    }

    void* Reallocate(void* ptr, size_t size, size_t alignment)
    {
        if (alignment == 0)
            alignment = 1;
        size_t oldSize = GetSize(ptr);
        size_t oldPad = GetPad(ptr);
        char* raw = static_cast<char*>(GetRaw(ptr));
        // Room for the new pad, and for the old pad while the data still sits behind it (an old
        // block made with a larger alignment).
        size_t room = alignment > oldPad + 1 ? alignment : oldPad + 1;
        size_t rawSize;
        // An old pad of 4088 with a new alignment of 16 gives room 4089; 16 alone would let
        // realloc cut off data behind the old pad.
        if (!RawSizeFor(size, room, rawSize))
            return nullptr;
        char* newRaw = static_cast<char*>(realloc(raw, rawSize));
        if (!newRaw)
            return nullptr;
        VELTO_UNPOISON_MEMORY(newRaw, rawSize);
        size_t newPad = PadFor(newRaw, alignment);
        if (newPad != oldPad)
            memmove(newRaw + newPad + kSystemHeapHeaderSize, newRaw + oldPad + kSystemHeapHeaderSize, oldSize < size ? oldSize : size);
        // Finish has to follow the move, because its pad fill can cover the place where the old
        // data began.
        return Finish(newRaw, rawSize, newPad, size);
    }

    void Free(void* ptr)
    {
        free(GetRaw(ptr));
    }
}
