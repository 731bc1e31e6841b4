#pragma once
// An allocator for hunting memory faults: every block gets its own mapping, ending right before a
// guard page, so that writing past a block faults at once. Chosen by the command-line option
// "debugallocator".
#include "Runtime/Memory/AddressRegistry.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class DebugAllocator : public BaseAllocator
{
public:
    enum GuardMode
    {
        kGuardNone = 0,
        kGuardReadOnly = 1,
        kGuardInaccessible = 2,
    };

    explicit DebugAllocator(const char* name);

    void SetGuardMode(int mode) { m_GuardMode = mode; }
    int GetGuardMode() const { return m_GuardMode; }

    [[nodiscard]] void* Allocate(size_t size, size_t alignment) override;
    [[nodiscard]] void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;

    // The tag in every block header.
    enum { kBlockTag = 0xD09F00D };
    // Placements tried along the address cursor before Allocate gives up and answers null.
    enum { kMaxMappingAttempts = 32 };

protected:
    // Maps size bytes of anonymous read-write memory, preferably at hint; null when the system
    // refuses. The one place the allocator asks the system for address space.
    virtual void* MapPages(void* hint, size_t size);

private:
    size_t m_PageSize;
    size_t m_MappingGranularity;
    int m_GuardMode;
    mutable Mutex m_Mutex;  // counters and the block record
    std::atomic<uintptr_t> m_NextMappingAddress;
    // Live blocks, so that ownership is answered without reading memory before a foreign pointer.
    AddressRegistry m_Registry;
};
