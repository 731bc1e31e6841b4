#pragma once
// The process-wide memory manager: maps every label to its allocator.
#include <cstddef>
#include "Runtime/Memory/MemoryLabels.h"

class BaseAllocator;

class MemoryManager
{
public:
    void* Allocate(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
    void* Reallocate(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
    void Deallocate(void* ptr, MemLabelId label);

    // Called by every engine thread at its start with its temporary block size, and at its end.
    void ThreadInitialize(size_t blockSize);
    void ThreadCleanup();
    // On the main thread at runtime start: the allocators and the main thread's temporary stack.
    void InitializeMainThreadAllocators();
    void FrameMaintenance(bool cleanup);
};

MemoryManager& GetMemoryManager();
