#pragma once
// A heap of system-memory pools, each managed by two-level segregated fit; requests too big for a pool
// become single system blocks. The memory manager's bootstrap allocator is one of these.
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

struct TlsfControl;

class DynamicHeapAllocator : public BaseAllocator
{
public:
    // Requests whose aligned size is below splitSize use the small-pool list, the others the
    // large-pool list. Without locking the allocator must be used by one thread at a time.
    DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, const char* name);
    ~DynamicHeapAllocator() override;

    [[nodiscard]] void* Allocate(size_t size, size_t alignment) override;
    [[nodiscard]] void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    [[nodiscard]] bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;
    // Checks the free lists and block links of every pool; answers whether all are sound.
    bool CheckIntegrity() override;

    // Pools currently held, and system blocks of the requests too big for a pool.
    int GetPoolCount() const;
    int GetLargeAllocationCount() const;

private:
    struct PoolList;
    struct Pool
    {
        PoolList* list;
        Pool* prev;
        Pool* next;
        TlsfControl* tlsf;
        char* memory;
        size_t size;
        int32_t allocationCount;
    };
    struct PoolList
    {
        Pool* first = nullptr;
        Pool* last = nullptr;
        void Append(Pool* pool);
        void Unlink(Pool* pool);
    };
    struct LargeAllocation
    {
        LargeAllocation* next;
        void* raw;
        void* user;
        size_t rawSize;
        size_t size;
    };

    class OptionalLock;

    static bool AlignedRequestSize(size_t size, size_t alignment, size_t& alignedSize);
    [[nodiscard]] void* AllocateFromPool(Pool* pool, size_t alignment, size_t alignedSize);
    Pool* CreatePool(PoolList& list, size_t alignedSize);
    [[nodiscard]] void* AllocateLarge(size_t size, size_t alignment);
    Pool* FindPool(const void* ptr) const;
    LargeAllocation* FindLarge(const void* ptr, LargeAllocation** previous) const;

    size_t m_SplitSize;
    PoolList m_SmallPools;
    PoolList m_LargePools;
    mutable Mutex m_Mutex;
    bool m_UseLocking;
    size_t m_PoolSize;
    LargeAllocation* m_LargeAllocations;
};
