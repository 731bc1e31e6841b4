// Bootstrap stand-in: the labelled entry points pass through to the system heap until the memory
// manager proper replaces this file.
#include "Runtime/Memory/MemoryMacros.h"
#include <cstdlib>
#include <cstring>

static const char* const kLabelNames[] = {
#define VELTO_MEM_LABEL(name, text) text,
#include "Runtime/Memory/MemoryLabelList.h"
#undef VELTO_MEM_LABEL
};

const char* GetMemLabelName(MemLabelId label)
{
    if (label.identifier >= 0 && label.identifier < kMemLabelCount)
        return kLabelNames[label.identifier];
    return "Custom";
}

void* AllocateWithLabel(size_t size, size_t alignment, MemLabelId, int, const char*, int)
{
    void* p = nullptr;
    if (alignment < 16) alignment = 16;
    if (posix_memalign(&p, alignment, size ? size : 1) != 0) return nullptr;
    return p;
}
void* NewWithLabel(size_t size, MemLabelId label, size_t alignment, const char* file, int line)
{
    return AllocateWithLabel(size, alignment, label, 0, file, line);
}
void FreeWithLabel(void* ptr, MemLabelId) { free(ptr); }
void DeleteWithLabel(void* ptr, MemLabelId) noexcept { free(ptr); }
void* ReallocateWithLabel(void* ptr, size_t size, size_t, MemLabelId, int, const char*, int)
{
    return realloc(ptr, size);
}

#include "Runtime/Memory/MemoryManager.h"
void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    return AllocateWithLabel(size, alignment, label, options, file, line);
}
void* MemoryManager::Reallocate(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    return ReallocateWithLabel(ptr, size, alignment, label, options, file, line);
}
void MemoryManager::Deallocate(void* ptr, MemLabelId label) { FreeWithLabel(ptr, label); }
void MemoryManager::ThreadInitialize(size_t) {}
void MemoryManager::ThreadCleanup() {}
void MemoryManager::InitializeMainThreadAllocators() {}
void MemoryManager::FrameMaintenance(bool) {}
MemoryManager& GetMemoryManager() { static MemoryManager m; return m; }
