/*
 * Serves requests from malloc'ed pools, each with its own tlsf control structure, and falls back
 * to single system blocks. Allocate rounds the size, picks a pool list by it and then, as far as
 * the size permits, tries the last pool, the other pools and a new pool before AllocateLarge.
 * Freeing finds the owner by address, first among the pools and then in the list of large blocks.
 * A pool goes back to the system when its last block is freed. One optional mutex guards lists,
 * pools and counters together.
 */
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/MemoryPoisoning.h"
#include "Runtime/Memory/SystemHeapBlock.h"
#include "Runtime/Memory/Tlsf.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <time.h>

namespace
{
    // The pool record sits at the start of the pool memory, in front of the pool's control structure.
    const size_t kPoolRecordSize = 64;

    // Zero is excluded because __builtin_clzll is undefined for it. 1000 gives 63 - 54 = 9.
    int HighestSetBitOfNonZero(size_t size) { return 63 - __builtin_clzll(size); }

    // When a signal interrupts nanosleep, it stores the time left in ts, and the loop sleeps that
    // out. The argument must not be negative: nanosleep would refuse it each time and the loop
    // would not end.
    void SleepSeconds(double seconds)
    {
        timespec ts;
        ts.tv_sec = static_cast<time_t>(seconds);
        ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
        while (nanosleep(&ts, &ts) != 0)
        {
        }
    }
}

// Holds the mutex for a scope, or does nothing when take is false. Release ends the hold early and
// clears the pointer, so the destructor does not unlock a second time.
class DynamicHeapAllocator::OptionalLock
{
public:
    OptionalLock(Mutex& mutex, bool take) : m_Mutex(take ? &mutex : nullptr)
    {
        if (m_Mutex)
            m_Mutex->Lock();
    }
    ~OptionalLock() { Release(); }
    void Release()
    {
        if (m_Mutex)
            m_Mutex->Unlock();
        m_Mutex = nullptr;
    }
private:
    Mutex* m_Mutex;
};

void DynamicHeapAllocator::PoolList::Append(Pool* pool)
{
    pool->prev = last;
    pool->next = nullptr;
    if (last)
        last->next = pool;
    else
        first = pool;
    last = pool;
}

// Clears the pool's own links too, so a loop cannot step on through pool->next afterwards.
void DynamicHeapAllocator::PoolList::Unlink(Pool* pool)
{
    if (pool->prev)
        pool->prev->next = pool->next;
    else
        first = pool->next;
    if (pool->next)
        pool->next->prev = pool->prev;
    else
        last = pool->prev;
    pool->prev = pool->next = nullptr;
}


DynamicHeapAllocator::DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, const char* name)
    : BaseAllocator(name), m_SplitSize(splitSize), m_UseLocking(useLocking), m_PoolSize(poolSize), m_LargeAllocations(nullptr)
{
}

DynamicHeapAllocator::~DynamicHeapAllocator()
{
    // The pool record lies inside the memory being freed, hence the unlinking first. Blocks still
    // in use go with their pool.
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        while (Pool* pool = list->first)
        {
            list->Unlink(pool);
            free(pool->memory);
        }
    }
    while (LargeAllocation* large = m_LargeAllocations)
    {
        m_LargeAllocations = large->next;
        SystemHeapBlock::Free(large->user);
        free(large);
    }
}

// Rounds up to the alignment, a power of two, and then to one of 32 steps per power of two. Size
// 1000 with alignment 8 stays 1000 at first; its highest bit is 9, the step is 16, and the result
// is 1008. Answers false when a rounding would pass SIZE_MAX.
bool DynamicHeapAllocator::AlignedRequestSize(size_t size, size_t alignment, size_t& alignedSize)
{
    if (alignment == 0)
        alignment = 1;
    if (size > SIZE_MAX - (alignment - 1))
        return false;
    alignedSize = (size + alignment - 1) & ~(alignment - 1);
    if (alignedSize > 32)
    {
        // Up to the start of the next size class, so that any block of the class found fits.
        size_t granularity = size_t(1) << (HighestSetBitOfNonZero(alignedSize) - 5);
        if (alignedSize > SIZE_MAX - (granularity - 1))
            return false;
        alignedSize = (alignedSize + granularity - 1) & ~(granularity - 1);
    }
    return true;
}

void* DynamicHeapAllocator::AllocateFromPool(Pool* pool, size_t alignment, size_t alignedSize)
{
    void* ptr = tlsf_memalign(pool->tlsf, alignment < 8 ? 8 : alignment, alignedSize);
    if (!ptr)
        return nullptr;
    // The counter takes the block's actual size, not the request, and TryDeallocate subtracts the
    // same measure.
    size_t blockSize = tlsf_block_size(ptr);
    VELTO_UNPOISON_MEMORY(ptr, blockSize);
    ++pool->allocationCount;
    AddRequested(blockSize);
    return ptr;
}

DynamicHeapAllocator::Pool* DynamicHeapAllocator::CreatePool(PoolList& list, size_t alignedSize)
{
    size_t request = m_PoolSize;
    char* memory = nullptr;
    // Halves the request while malloc refuses, yet each size tried stays above twice alignedSize.
    // With 1 MiB pools and alignedSize 100 KiB the sizes are 1024, 512 and 256 KiB.
    for (;;)
    {
        memory = static_cast<char*>(malloc(request));
        if (memory || request / 2 <= alignedSize * 2)
            break;
        request /= 2;
    }
    if (!memory)
        return nullptr;
    TlsfControl* tlsf = request > kPoolRecordSize ? tlsf_create_with_pool(memory + kPoolRecordSize, request - kPoolRecordSize) : nullptr;
    if (!tlsf)
    {
        free(memory);
        return nullptr;
    }
    VELTO_POISON_MEMORY(memory + kPoolRecordSize, request - kPoolRecordSize);
    static_assert(sizeof(Pool) <= kPoolRecordSize, "pool record room");
    Pool* pool = reinterpret_cast<Pool*>(memory);
    pool->tlsf = tlsf;
    pool->memory = memory;
    pool->size = request;
    pool->allocationCount = 0;
    pool->list = &list;
    list.Append(pool);
    Add(m_TotalReservedBytes, request);
    return pool;
}

void* DynamicHeapAllocator::AllocateLarge(size_t size, size_t alignment)
{
    void* user = nullptr;
    // Sleeps 0.05, 0.1, 0.15 and 0.2 seconds after the failures, so a request that never succeeds
    // takes at least half a second.
    for (int probe = 1; probe <= 4 && !user; ++probe)
    {
        user = SystemHeapBlock::Allocate(size, alignment);
        if (!user)
        {
            LogPrintf("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n",
                      probe, static_cast<unsigned long long>(size));
            SleepSeconds(probe * 0.05);
        }
    }
    // TryDeallocate finds a large block only through its record, so a block without one is given
    // back at once.
    LargeAllocation* large = user ? static_cast<LargeAllocation*>(malloc(sizeof(LargeAllocation))) : nullptr;
    if (!large)
    {
        if (user)
            SystemHeapBlock::Free(user);
        LogPrintf("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                  static_cast<unsigned long long>(size));
        return nullptr;
    }
    large->user = user;
    large->raw = SystemHeapBlock::GetRaw(user);
    large->rawSize = size + SystemHeapBlock::Overhead(alignment);
    large->size = size;
    large->next = m_LargeAllocations;
    m_LargeAllocations = large;
    // Reserved memory counts the bare size, and the extra of the raw block goes to bookkeeping.
    // TryDeallocate reverses the same amounts.
    Add(m_TotalReservedBytes, size);
    AddRequested(size);
    Add(m_BookKeepingMemoryUsage, large->rawSize - size);
    return user;
}

void* DynamicHeapAllocator::Allocate(size_t size, size_t alignment)
{
    OptionalLock lock(m_Mutex, m_UseLocking);
    size_t alignedSize;
    if (!AlignedRequestSize(size, alignment, alignedSize))
    {
        lock.Release();
        ErrorString("Size overflow in allocator.");
        return nullptr;
    }

    PoolList& list = alignedSize < m_SplitSize ? m_SmallPools : m_LargePools;
    void* ptr = nullptr;
    // With 1 MiB pools, 100 KiB may use any pool of the list or a new one, 300 KiB the last pool
    // or a new one, 600 KiB the last pool or its own block, and 2 MiB only its own block.
    if (alignedSize < m_PoolSize && list.last)
        ptr = AllocateFromPool(list.last, alignment, alignedSize);
    if (!ptr && alignedSize < m_PoolSize / 4)
    {
        // Any pool may serve a small request; the one that does is tried first next time.
        for (Pool* pool = list.first; pool && pool != list.last; pool = pool->next)
        {
            ptr = AllocateFromPool(pool, alignment, alignedSize);
            if (ptr)
            {
                list.Unlink(pool);
                list.Append(pool);
                break;
            }
        }
    }
    if (!ptr && alignedSize < m_PoolSize / 2)
    {
        if (Pool* pool = CreatePool(list, alignedSize))
            ptr = AllocateFromPool(pool, alignment, alignedSize);
    }
    // The system block is made for the caller's size, not the rounded one.
    if (!ptr)
        ptr = AllocateLarge(size, alignment);
    if (ptr)
        AddAllocationCount(1);
    return ptr;
}

// Tests address ranges, so a pointer into the middle of a block matches too. The record at the
// pool's start is left out.
DynamicHeapAllocator::Pool* DynamicHeapAllocator::FindPool(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
    for (const PoolList* list : {&m_SmallPools, &m_LargePools})
        for (Pool* pool = list->first; pool; pool = pool->next)
            if (p >= pool->memory + kPoolRecordSize && p < pool->memory + pool->size)
                return pool;
    return nullptr;
}

// Matches only the exact user address. previous receives the element before the one found, or null
// for the first, so that the caller can unlink it.
DynamicHeapAllocator::LargeAllocation* DynamicHeapAllocator::FindLarge(const void* ptr, LargeAllocation** previous) const
{
    LargeAllocation* prev = nullptr;
    for (LargeAllocation* large = m_LargeAllocations; large; prev = large, large = large->next)
    {
        if (large->user == ptr)
        {
            if (previous)
                *previous = prev;
            return large;
        }
    }
    return nullptr;
}

bool DynamicHeapAllocator::TryDeallocate(void* ptr)
{
    // Null counts as handled, and no counter changes.
    if (!ptr)
        return true;
    OptionalLock lock(m_Mutex, m_UseLocking);
    if (Pool* pool = FindPool(ptr))
    {
        // Read before tlsf_free, after which the block may have merged with free neighbours.
        size_t blockSize = tlsf_block_size(ptr);
        VELTO_POISON_MEMORY(ptr, blockSize);
        tlsf_free(pool->tlsf, ptr);
        Sub(m_TotalRequestedBytes, blockSize);
        AddAllocationCount(-1);
        if (--pool->allocationCount == 0)
        {
            // The pool's last block: give the pool back to the system.
            pool->list->Unlink(pool);
            Sub(m_TotalReservedBytes, pool->size);
            free(pool->memory);
        }
        return true;
    }
    LargeAllocation* prev = nullptr;
    if (LargeAllocation* large = FindLarge(ptr, &prev))
    {
        if (prev)
            prev->next = large->next;
        else
            m_LargeAllocations = large->next;
        Sub(m_TotalReservedBytes, large->size);
        Sub(m_TotalRequestedBytes, large->size);
        Sub(m_BookKeepingMemoryUsage, large->rawSize - large->size);
        AddAllocationCount(-1);
        SystemHeapBlock::Free(large->user);
        free(large);
        return true;
    }
    return false;
}

void DynamicHeapAllocator::Deallocate(void* ptr)
{
    (void)TryDeallocate(ptr);  // a pointer it does not hold is left alone
}

void* DynamicHeapAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (!ptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(ptr);
        return nullptr;
    }

    // Stays held through the Allocate and TryDeallocate calls below, which lock the same mutex
    // again, so Mutex has to let its owner do that. With locking on, the old block cannot be freed
    // by another thread before the copy.
    OptionalLock lock(m_Mutex, m_UseLocking);
    size_t oldSize;
    if (Pool* pool = FindPool(ptr))
    {
        size_t alignedSize;
        if (alignment == 0)
            alignment = 1;
        oldSize = tlsf_block_size(ptr);
        // Resizing in place also needs ptr to have the requested alignment already. Otherwise the
        // block moves, and a size that overflows is reported by Allocate.
        if (AlignedRequestSize(size, alignment, alignedSize) && reinterpret_cast<uintptr_t>(ptr) % alignment == 0 &&
            tlsf_realloc_in_place(pool->tlsf, ptr, alignedSize))
        {
            size_t newSize = tlsf_block_size(ptr);
            // This order serves both directions: shrinking from 256 to 128 bytes leaves the last
            // 128 poisoned, and growing opens the added part.
            VELTO_POISON_MEMORY(ptr, oldSize);
            VELTO_UNPOISON_MEMORY(ptr, newSize);
            // Subtracting first keeps the old size out of the peak: a lone block going from 256 to
            // 320 bytes peaks at 320, not 576.
            Sub(m_TotalRequestedBytes, oldSize);
            AddRequested(newSize);
            return ptr;
        }
    }
    else if (LargeAllocation* large = FindLarge(ptr, nullptr))
        oldSize = large->size;
    else
    {
        lock.Release();
        ErrorString("Invalid memory pointer was detected in DynamicHeapAllocator::Reallocate!");
        return nullptr;
    }

    // Large blocks come here even when they shrink. If Allocate fails, the old block stays valid.
    void* newPtr = Allocate(size, alignment);
    if (!newPtr)
        return nullptr;
    memcpy(newPtr, ptr, size < oldSize ? size : oldSize);
    (void)TryDeallocate(ptr);  // ours: its size was found above
    return newPtr;
}

bool DynamicHeapAllocator::Contains(const void* ptr) const
{
    OptionalLock lock(m_Mutex, m_UseLocking || !CurrentThreadIsMainThread());
    return FindPool(ptr) != nullptr || FindLarge(ptr, nullptr) != nullptr;
}

// For a pool block this is the size of the whole block, which rounding can make larger than the
// request. A pointer that is not held gives 0.
size_t DynamicHeapAllocator::GetPtrSize(const void* ptr) const
{
    OptionalLock lock(m_Mutex, m_UseLocking || !CurrentThreadIsMainThread());
    if (FindPool(ptr))
        return tlsf_block_size(ptr);
    if (LargeAllocation* large = FindLarge(ptr, nullptr))
        return large->size;
    return 0;
}

namespace
{
    struct WalkCount
    {
        int used = 0;
    };
    void CountUsedBlocks(void*, size_t, int used, void* user)
    {
        if (used)
            ++static_cast<WalkCount*>(user)->used;
    }
}

bool DynamicHeapAllocator::CheckIntegrity()
{
    OptionalLock lock(m_Mutex, m_UseLocking);
    int errors = 0;
    for (const PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        for (Pool* pool = list->first; pool; pool = pool->next)
        {
            errors += tlsf_check(pool->tlsf);
            WalkCount count;
            // The walk counts used blocks from the pool's memory itself. A result that differs
            // from allocationCount is an error even when tlsf_check finds none. Large blocks are
            // not examined.
            tlsf_walk_pool(pool->tlsf, CountUsedBlocks, &count);
            if (count.used != pool->allocationCount)
                ++errors;
        }
    }
    return errors == 0;
}

int DynamicHeapAllocator::GetPoolCount() const
{
    OptionalLock lock(m_Mutex, m_UseLocking);
    int count = 0;
    for (const PoolList* list : {&m_SmallPools, &m_LargePools})
        for (Pool* pool = list->first; pool; pool = pool->next)
            ++count;
    return count;
}

int DynamicHeapAllocator::GetLargeAllocationCount() const
{
    OptionalLock lock(m_Mutex, m_UseLocking);
    int count = 0;
    for (LargeAllocation* large = m_LargeAllocations; large; large = large->next)
        ++count;
    return count;
}
