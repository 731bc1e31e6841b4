/*
 * Allocates aligned blocks through posix_memalign, keeps process-wide atomic counts of them, and
 * passes formatted messages to the host's handler or to standard error. A block must go back
 * through AlignedFree, where the live count is lowered. The largest size is noted before the
 * allocation is tried, so a request that then fails is still recorded.
 */
#include "Platform/GIKit/GeoAllocator.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Platform/GIKit/GeoStream.h"

namespace
{
    std::atomic<int64_t> s_GeoLiveAllocations{0};
    std::atomic<size_t> s_GeoLargestAllocation{0};
    std::atomic<Geo::GeoErrorHandler> s_GeoErrorHandler{nullptr};
    std::atomic<void*> s_GeoErrorUserData{nullptr};
}

namespace Geo
{
    void* AlignedMalloc(size_t size, size_t alignment)
    {
        if (size == 0)
            return nullptr;
        size_t largest = s_GeoLargestAllocation.load();
        // A failed exchange reloads largest, so the loop ends as soon as another thread has stored
        // a size at least as big.
        while (size > largest && !s_GeoLargestAllocation.compare_exchange_weak(largest, size))
        {
        }
        // posix_memalign refuses an alignment smaller than a pointer.
        if (alignment < sizeof(void*))
            alignment = sizeof(void*);
        void* memory = nullptr;
        if (posix_memalign(&memory, alignment, size) != 0)
            return nullptr;
        ++s_GeoLiveAllocations;
        return memory;
    }

    void AlignedFree(void* pointer)
    {
        if (pointer == nullptr)
            return;
        --s_GeoLiveAllocations;
        free(pointer);
    }

    int64_t GetLiveAllocationCount() { return s_GeoLiveAllocations.load(); }
    size_t GetLargestAllocationSize() { return s_GeoLargestAllocation.load(); }
    void ResetLargestAllocationSize() { s_GeoLargestAllocation = 0; }

    void SetErrorHandler(GeoErrorHandler handler, void* userData)
    {
        // The user data is stored first, so a newly installed handler finds its data in place.
        s_GeoErrorUserData = userData;
        s_GeoErrorHandler = handler;
    }

    void ReportError(const char* format, ...)
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        // Longer messages are cut to 1023 characters and the terminator.
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        if (GeoErrorHandler handler = s_GeoErrorHandler.load())
            handler(text, s_GeoErrorUserData.load());
        else
            fprintf(stderr, "%s\n", text);
    }

    uint64_t GeoBytesLeft(IGeoInputStream& stream)
    {
        const uint64_t length = stream.GetLength();
        if (length == IGeoInputStream::kUnknownLength)
            return length;
        // A position past the end gives 0 instead of wrapping round.
        const uint64_t position = stream.GetPosition();
        return position < length ? length - position : 0;
    }
}
