#pragma once
// The engine-wide allocation entry points. File and line are the caller's source location.
#include <cstddef>
#include <new>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/StackAllocatorCursor.h"

enum AllocateOptions
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1 << 0,  // "may fail": no out-of-memory report
};

namespace memory_internal
{
    // The entry points for every request the inline path below does not serve.
    [[nodiscard]] void* AllocateWithLabelOutOfLine(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
    void FreeWithLabelOutOfLine(void* ptr, MemLabelId label);
}

// A call that names "TempAlloc" (and an alignment of at most 16) as constants is served here from
// the calling thread's stack when the block fits, and its top block is freed here: the label is
// resolved when the caller is compiled and the thread's stack is one thread-local pointer away.
// Every other call, and a label only known at run time, goes out of line (where "TempAlloc" still
// takes the stack first).
[[nodiscard]] inline void* AllocateWithLabel(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    if (__builtin_constant_p(label.identifier) && label.identifier == kMemTempAllocId && __builtin_constant_p(alignment) && alignment <= 16)
    {
        void* ptr = memory_internal::TryAllocateTemp(size);
        if (__builtin_expect(ptr != nullptr, 1))
            return ptr;
    }
    return memory_internal::AllocateWithLabelOutOfLine(size, alignment, label, options, file, line);
}

inline void FreeWithLabel(void* ptr, MemLabelId label)
{
    if (__builtin_constant_p(label.identifier) && label.identifier == kMemTempAllocId && __builtin_expect(memory_internal::TryFreeTempTop(ptr), 1))
        return;
    memory_internal::FreeWithLabelOutOfLine(ptr, label);
}

[[nodiscard]] void* NewWithLabel(size_t size, MemLabelId label, size_t alignment, const char* file, int line);
void DeleteWithLabel(void* ptr, MemLabelId label) noexcept;
[[nodiscard]] void* ReallocateWithLabel(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);

enum { kDefaultMemoryAlignment = 16 };

#define VELTO_MALLOC(label, size) AllocateWithLabel((size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define VELTO_MALLOC_ALIGNED(label, size, align) AllocateWithLabel((size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define VELTO_MALLOC_NULL(label, size) AllocateWithLabel((size), kDefaultMemoryAlignment, (label), kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__)
#define VELTO_REALLOC(label, ptr, size) ReallocateWithLabel((ptr), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define VELTO_REALLOC_ALIGNED(label, ptr, size, align) ReallocateWithLabel((ptr), (size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define VELTO_FREE(label, ptr) FreeWithLabel((ptr), (label))

// Objects constructed in labelled memory. VELTO_NEW yields null (and constructs nothing) when
// the allocation failed after the out-of-memory report.
template<class T, class... Args>
inline T* VeltoNewObject(MemLabelId label, const char* file, int line, Args&&... args)
{
    void* mem = NewWithLabel(sizeof(T), label, alignof(T) > 16 ? alignof(T) : 16, file, line);
    if (mem == nullptr)
        return nullptr;
    return new (mem) T(static_cast<Args&&>(args)...);
}

template<class T>
inline void VeltoDeleteObject(T* ptr, MemLabelId label)
{
    if (ptr == nullptr)
        return;
    ptr->~T();
    FreeWithLabel(const_cast<void*>(static_cast<const void*>(ptr)), label);
}

#define VELTO_NEW(type, label, ...) VeltoNewObject<type>((label), __FILE__, __LINE__ __VA_OPT__(,) __VA_ARGS__)
#define VELTO_DELETE(ptr, label) VeltoDeleteObject((ptr), (label))
