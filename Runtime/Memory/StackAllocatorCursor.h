#pragma once
// The hot state of a thread's "TempAlloc" stack (StackAllocator), kept apart so that the entry points
// can serve a temporary allocation inline: the thread's cursor is bound once, when the thread's stack
// is created, and found through one thread-local pointer; no label table, no virtual call, no lock.
//
// Blocks: a 16-byte header right before the user pointer holds the previous top block (64 bits),
// size * 2 with bit 0 meaning freed (32 bits), and how far the top stood below the header (32 bits;
// zero unless the block was aligned beyond 16), so that freeing the top block restores the top
// without reading further headers. The top is always a multiple of 16 from the buffer's start.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryPoisoning.h"

struct StackAllocatorCursor
{
    char* top;        // where the next block's header may start
    char* end;        // the buffer's end
    char* lastBlock;  // the top block's user pointer, null when the stack is empty
    // Blocks freed out of order and still under the top. While there are none, the block under the
    // top is live and freeing the top block moves the top down by that block alone.
    uint32_t freedUnderTop;
    // Statistics. Only the owning thread changes them, with plain loads and stores (no locked
    // instruction); they are accessed as relaxed atomics only so that a report read on another
    // thread is well defined. The requested bytes are kept as the peak and the room under it
    // (requested = peak - room), so that a block that stays under the peak costs one subtraction,
    // with no second value to compare.
    int32_t allocations;
    size_t roomUnderPeak;
    size_t peakRequestedBytes;
};

namespace memory_internal
{
    // The calling thread's "TempAlloc" stack. A thread without one (a thread the engine did not
    // start, or debug-allocator mode) sees kNoTempStack: an empty cursor with no room, which sends
    // every request to the full path and is never written. Bound and cleared by the TLSAllocator.
    extern __thread StackAllocatorCursor* t_TempStack;
    extern StackAllocatorCursor kNoTempStack;

    enum { kStackHeaderSize = 16 };
    const size_t kStackMaxBlockSize = 0x7FFFFFFF;  // the size field keeps 31 bits

    template<class T>
    inline T RelaxedLoad(const T& value) { return __atomic_load_n(&value, __ATOMIC_RELAXED); }
    template<class T>
    inline void RelaxedStore(T& value, T newValue) { __atomic_store_n(&value, newValue, __ATOMIC_RELAXED); }

    // The requested bytes go up by `size`, and the peak follows them (readers on other threads are
    // kept from a wrapped value by RequestedBytes, not by the order of these stores).
    inline void RaiseRequestedBytes(StackAllocatorCursor& cursor, size_t size)
    {
        size_t room = RelaxedLoad(cursor.roomUnderPeak);
        if (__builtin_expect(size <= room, 1))
        {
            RelaxedStore(cursor.roomUnderPeak, room - size);
            return;
        }
        RelaxedStore(cursor.roomUnderPeak, size_t(0));
        RelaxedStore(cursor.peakRequestedBytes, RelaxedLoad(cursor.peakRequestedBytes) + (size - room));
    }

    inline void LowerRequestedBytes(StackAllocatorCursor& cursor, size_t size)
    {
        RelaxedStore(cursor.roomUnderPeak, RelaxedLoad(cursor.roomUnderPeak) + size);
    }

    // Exact on the owning thread. Another thread may see the room and the peak of different moments;
    // it then gets a value between zero and the peak, never a wrapped one.
    inline size_t RequestedBytes(const StackAllocatorCursor& cursor)
    {
        size_t room = RelaxedLoad(cursor.roomUnderPeak);
        size_t peak = RelaxedLoad(cursor.peakRequestedBytes);
        return room < peak ? peak - room : 0;
    }

    inline void CountStackBlock(StackAllocatorCursor& cursor, size_t size)
    {
        RelaxedStore(cursor.allocations, RelaxedLoad(cursor.allocations) + 1);
        RaiseRequestedBytes(cursor, size);
    }

    inline void UncountStackBlock(StackAllocatorCursor& cursor, size_t size)
    {
        RelaxedStore(cursor.allocations, RelaxedLoad(cursor.allocations) - 1);
        LowerRequestedBytes(cursor, size);
    }

    inline void WriteStackHeader(char* user, const char* previous, size_t size, size_t paddingBelow)
    {
        StoreU64(user - 16, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(previous)));
        // Two 8-byte stores, not one merged 16-byte store: freeing reads the second word on its own,
        // often while the store is still in flight, and only a load that matches its store is
        // forwarded from it.
        __asm__("" : "+m"(*reinterpret_cast<uint64_t*>(user - 16)));
        StoreU64(user - 8, static_cast<uint64_t>(size * 2) | (static_cast<uint64_t>(paddingBelow) << 32));
    }

    // A block of `size` bytes, 16-byte aligned, from the calling thread's stack; null when the
    // thread has no stack or the block does not fit (the caller then takes the full path).
    inline void* TryAllocateTemp(size_t size)
    {
        StackAllocatorCursor* cursor = t_TempStack;
        if (size - 1 >= kStackMaxBlockSize)
            return nullptr;
        // Where the top would stand after the block; it cannot wrap, the block being under 2 GiB.
        char* top = cursor->top;
        size_t extent = kStackHeaderSize + ((size + 15) & ~size_t(15));
        if (reinterpret_cast<uintptr_t>(top) + extent > reinterpret_cast<uintptr_t>(cursor->end))
            return nullptr;
        char* user = top + kStackHeaderSize;
        WriteStackHeader(user, cursor->lastBlock, size, 0);
        cursor->lastBlock = user;
        cursor->top = top + extent;
        VELTO_UNPOISON_MEMORY(user, size);
        CountStackBlock(*cursor, size);
        return user;
    }

    // Frees the calling thread's top block when `ptr` is it and no block under it waits to be popped;
    // false otherwise (the full path pops freed blocks and handles everything else).
    inline bool TryFreeTempTop(void* ptr)
    {
        StackAllocatorCursor* cursor = t_TempStack;
        char* user = static_cast<char*>(ptr);
        if (user != cursor->lastBlock || user == nullptr || cursor->freedUnderTop != 0)
            return false;
        char* previous = reinterpret_cast<char*>(static_cast<uintptr_t>(LoadU64(user - 16)));
        uint64_t word = LoadU64(user - 8);
        size_t size = static_cast<uint32_t>(word) >> 1;
        cursor->lastBlock = previous;
        cursor->top = user - kStackHeaderSize - static_cast<uint32_t>(word >> 32);
        UncountStackBlock(*cursor, size);
        VELTO_POISON_MEMORY(user, size);
        return true;
    }
}
