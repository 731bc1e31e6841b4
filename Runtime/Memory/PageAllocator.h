#pragma once
// Pages of 64-byte-aligned memory for per-frame data written by many threads: a page is taken with
// one atomic increment. All pages are released together.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class PageAllocator
{
public:
    PageAllocator(const char* name, MemLabelId label);
    ~PageAllocator();
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    // A new page of size bytes, or null past the page limit (an error names the allocator).
    [[nodiscard]] void* AllocatePage(size_t size);
    void ReleaseAll();

    int GetPageCount() const;
    const char* GetName() const { return m_Name; }

    enum { kMaxPages = 8192 };
    // The memory the page limit stands for in the out-of-pages message.
    static const size_t kMaxAllowedMemory = 268435456;

private:
    MemLabelId m_Label;
    const char* m_Name;
    std::atomic<int32_t> m_PageCount;
    void* m_Pages[kMaxPages];
};

// One thread's cursor over pages of a PageAllocator.
class PerThreadPageAllocator
{
public:
    PerThreadPageAllocator();

    // Binds the page source and takes a first page of 32,768 bytes.
    void Initialize(PageAllocator& pageAllocator);
    // Starts a fresh page of size bytes (used bytes back to 0).
    void AcquireNewPage(uint32_t size);
    // bytes rounded up to a multiple of 8 behind the used bytes; a new page of max(32,768, rounded
    // bytes) is started when they do not fit (or there is no page). Null when no page can be had.
    [[nodiscard]] void* Allocate(size_t bytes);

    void* GetCurrentPage() const { return m_CurrentPage; }
    uint32_t GetUsedBytes() const { return m_UsedBytes; }
    void SetUsedBytes(uint32_t used) { m_UsedBytes = used; }
    uint32_t GetPageSize() const { return m_PageSize; }

    enum : uint32_t { kDefaultPageSize = 32768 };

private:
    void* m_CurrentPage;
    uint32_t m_UsedBytes;
    uint32_t m_PageSize;
    PageAllocator* m_PageAllocator;
};
