#pragma once
// The interface of every engine allocator. The memory manager owns the allocators and routes each
// memory label to one of them.
#include <atomic>
#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    [[nodiscard]] virtual void* Allocate(size_t size, size_t alignment) = 0;
    [[nodiscard]] virtual void* Reallocate(void* ptr, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* ptr) = 0;
    // Frees the block when this allocator owns it; answers whether it did.
    [[nodiscard]] virtual bool TryDeallocate(void* ptr);
    virtual bool Contains(const void* ptr) const = 0;
    // The usable size of a block.
    virtual size_t GetPtrSize(const void* ptr) const = 0;
    // Whether the allocator can serve the calling thread.
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_TotalRequestedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetReservedMemorySize() const { return m_TotalReservedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakRequestedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetBookkeepingMemorySize() const { return m_BookKeepingMemoryUsage.load(std::memory_order_relaxed); }
    virtual int32_t GetNumberOfAllocations() const { return m_NumAllocations.load(std::memory_order_relaxed); }

    virtual void ThreadInitialize(BaseAllocator* threadAllocator) { (void)threadAllocator; }
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool cleanup) { (void)cleanup; }

    const char* GetName() const { return m_Name; }
    int32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    // Counter updates. Each allocator calls these either from its one owning thread or under its own
    // lock, so a load and a store suffice; readers on other threads see whole values.
    static void Add(std::atomic<size_t>& counter, size_t amount)
    {
        counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
    }
    static void Sub(std::atomic<size_t>& counter, size_t amount)
    {
        counter.store(counter.load(std::memory_order_relaxed) - amount, std::memory_order_relaxed);
    }
    void AddRequested(size_t amount)
    {
        size_t now = m_TotalRequestedBytes.load(std::memory_order_relaxed) + amount;
        m_TotalRequestedBytes.store(now, std::memory_order_relaxed);
        if (now > m_PeakRequestedBytes.load(std::memory_order_relaxed))
            m_PeakRequestedBytes.store(now, std::memory_order_relaxed);
    }
    void AddAllocationCount(int32_t delta)
    {
        m_NumAllocations.store(m_NumAllocations.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }

    const char* m_Name;
    int32_t m_AllocatorIdentifier;
    std::atomic<int32_t> m_NumAllocations{0};
    std::atomic<size_t> m_TotalRequestedBytes{0};
    std::atomic<size_t> m_TotalReservedBytes{0};
    std::atomic<size_t> m_PeakRequestedBytes{0};
    std::atomic<size_t> m_BookKeepingMemoryUsage{0};
};
