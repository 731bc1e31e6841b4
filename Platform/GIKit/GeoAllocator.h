#pragma once
// The GI kit's allocator and error channel. Every object and data block the kit hands out comes from
// here and goes back here; the live count lets a host (and its tests) see that nothing leaked.
#include <cstddef>
#include <cstdint>

namespace Geo
{
    // Aligned allocation; null for a size of 0 or when memory runs out. Free accepts null.
    void* AlignedMalloc(size_t size, size_t alignment);
    void AlignedFree(void* pointer);
    // Blocks allocated and not yet freed.
    int64_t GetLiveAllocationCount();
    // The largest single allocation asked for since the last reset, in bytes.
    size_t GetLargestAllocationSize();
    void ResetLargestAllocationSize();

    template<class T, class... Args>
    T* NewObject(Args&&... args)
    {
        void* memory = AlignedMalloc(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
        return memory ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
    }
    template<class T>
    void DeleteObject(T* object)
    {
        if (object == nullptr)
            return;
        object->~T();
        AlignedFree(object);
    }

    // The kit's own messages (a reader's "ReadInputWorkspace failed : corrupt data", ...). Without a
    // handler they go to standard error.
    typedef void (*GeoErrorHandler)(const char* message, void* userData);
    void SetErrorHandler(GeoErrorHandler handler, void* userData);
    void ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));
}

#include <new>
