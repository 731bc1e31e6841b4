/*
 * Hands out memory pages to many threads and lets each thread carve up its own page without a
 * lock. PerThreadPageAllocator bumps an offset and turns to the shared PageAllocator only when its
 * page runs out. Blocks are not freed singly: ReleaseAll frees the pages together, and a cursor
 * still pointing at one needs AcquireNewPage before its next Allocate.
 */
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/StringFormat.h"

PageAllocator::PageAllocator(const char* name, MemLabelId label) : m_Label(label), m_Name(name), m_PageCount(0), m_Pages()
{
}

PageAllocator::~PageAllocator()
{
    ReleaseAll();
}

void* PageAllocator::AllocatePage(size_t size)
{
    // Each caller gets its own index, so slots are filled without a lock. Refused calls still
    // raise the count past 8192, hence the clamps below.
    int32_t index = m_PageCount.fetch_add(1);
    if (index < kMaxPages)
    {
        void* page = AllocateWithLabel(size, 64, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
        m_Pages[index] = page;
        return page;
    }
    ErrorStringFormat("%s Page Allocator out of memory. Maximum allowed memory: %s", m_Name,
                      FormatBytes(static_cast<int64_t>(kMaxAllowedMemory)).c_str());
    return nullptr;
}

void PageAllocator::ReleaseAll()
{
    // Must not overlap AllocatePage, which counts a slot before storing its pointer.
    int32_t count = m_PageCount.load();
    if (count > kMaxPages)
        count = kMaxPages;
    for (int32_t i = 0; i < count; ++i)
    {
        FreeWithLabel(m_Pages[i], m_Label);
        m_Pages[i] = nullptr;
    }
    m_PageCount.store(0);
}

int PageAllocator::GetPageCount() const
{
    int32_t count = m_PageCount.load();
    return count > kMaxPages ? kMaxPages : count;
}

PerThreadPageAllocator::PerThreadPageAllocator() : m_CurrentPage(nullptr), m_UsedBytes(0), m_PageSize(0), m_PageAllocator(nullptr)
{
}

void PerThreadPageAllocator::Initialize(PageAllocator& pageAllocator)
{
    m_PageAllocator = &pageAllocator;
    AcquireNewPage(kDefaultPageSize);
}

void PerThreadPageAllocator::AcquireNewPage(uint32_t size)
{
    m_UsedBytes = 0;
    m_CurrentPage = m_PageAllocator ? m_PageAllocator->AllocatePage(size) : nullptr;
    m_PageSize = size;
}

void* PerThreadPageAllocator::Allocate(size_t bytes)
{
    const size_t rounded = (bytes + 7) & ~size_t(7);
    // With 32,760 of 32,768 bytes used, a request for 13 rounds to 16, exceeds the 8 left and
    // starts a new page.
    if (m_CurrentPage == nullptr || rounded > size_t(m_PageSize) - m_UsedBytes)
    {
        AcquireNewPage(uint32_t(rounded > kDefaultPageSize ? rounded : size_t(kDefaultPageSize)));
        if (m_CurrentPage == nullptr)
            return nullptr;
    }
    void* result = static_cast<uint8_t*>(m_CurrentPage) + m_UsedBytes;
    m_UsedBytes += uint32_t(rounded);
    return result;
}
