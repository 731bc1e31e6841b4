#pragma once
// Serves each thread from its own allocator, bound in one thread-local slot. The only use is
// TLSAllocator<StackAllocator>, the memory manager's allocator for "TempAlloc". Only one instance may
// exist: the thread-local slot is shared by the process.
#include "Runtime/Memory/BaseAllocator.h"

class MemoryManager;

template<class T>
class TLSAllocator final : public BaseAllocator
{
public:
    // manager: the memory manager that allocated the per-thread allocators' objects and frees them
    // (null: the process's memory manager).
    explicit TLSAllocator(const char* name, MemoryManager* manager = nullptr);
    ~TLSAllocator() override;

    [[nodiscard]] void* Allocate(size_t size, size_t alignment) override;
    [[nodiscard]] void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    [[nodiscard]] bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;
    bool IsAssigned() const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetBookkeepingMemorySize() const override;

    // Binds the calling thread's allocator (a T), and releases it at the thread's end.
    void ThreadInitialize(BaseAllocator* threadAllocator) override;
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's allocator, or null.
    static T* GetThreadAllocator() { return s_ThreadAllocator; }

    enum { kMaxThreadAllocators = 128 };

private:
    void DestroyThreadAllocator(T* allocator);

    // A plain thread-local pointer (no constructor), read directly on the allocation path.
    static __thread T* s_ThreadAllocator;
    static std::atomic<int> s_NumberOfInstances;

    T* m_ThreadAllocators[kMaxThreadAllocators];
    MemoryManager* m_Manager;
};

class StackAllocator;
extern template class TLSAllocator<StackAllocator>;
