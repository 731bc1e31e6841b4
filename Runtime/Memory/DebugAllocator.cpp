/*
 * Places each block in its own anonymous mapping, pushed up against the last page, which serves as
 * the guard. A 16-byte header in front of the block lets Deallocate find the whole mapping again;
 * Contains and Deallocate ask the registry about a pointer before they read that header. The mutex
 * covers the registry and the counters, while the address cursor is atomic and advances outside
 * it. Reallocate never resizes in place.
 */
#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Memory/MemoryPoisoning.h"
#include "Runtime/Logging/LogAssert.h"
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

using namespace memory_internal;

namespace
{
    // Block header, 16 bytes right before the user pointer.
    const size_t kHeaderSize = 16;

    struct HeaderFields
    {
        uint64_t size;
        uint16_t offsetFromMapping;  // user pointer − mapping start
        uint16_t mappingSlack;       // mapping size − size
        uint32_t tag;
    };

    // Reads the fields at byte offsets 0, 8 and 12, since a block of alignment 1 can put its
    // header at an unaligned address.
    HeaderFields ReadHeader(const void* ptr)
    {
        const char* h = static_cast<const char*>(ptr) - kHeaderSize;
        HeaderFields f;
        f.size = LoadU64(h);
        uint32_t packed = LoadU32(h + 8);
        f.offsetFromMapping = static_cast<uint16_t>(packed & 0xFFFF);
        f.mappingSlack = static_cast<uint16_t>(packed >> 16);
        f.tag = LoadU32(h + 12);
        return f;
    }

    // Packs both distances into one word: offset 8080 and slack 12188 become 0x2F9C1F90. Allocate
    // turns down values above 16 bits before it gets here.
    void WriteHeader(void* ptr, const HeaderFields& f)
    {
        char* h = static_cast<char*>(ptr) - kHeaderSize;
        StoreU64(h, f.size);
        StoreU32(h + 8, static_cast<uint32_t>(f.offsetFromMapping) | (static_cast<uint32_t>(f.mappingSlack) << 16));
        StoreU32(h + 12, f.tag);
    }
}

DebugAllocator::DebugAllocator(const char* name)
    : BaseAllocator(name)
    , m_PageSize(static_cast<size_t>(getpagesize()))
    , m_MappingGranularity(static_cast<size_t>(getpagesize()))
    , m_GuardMode(kGuardInaccessible)
    , m_NextMappingAddress(0)
    , m_Registry(m_BookKeepingMemoryUsage)
{
    // Start handing out addresses at the end of a page the system picks for us.
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe != MAP_FAILED)
    {
        m_NextMappingAddress = reinterpret_cast<uintptr_t>(probe) + m_PageSize;
        munmap(probe, m_PageSize);
    }
}

void* DebugAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < 1)
        alignment = 1;
    const size_t page = m_PageSize;
    // These limits keep the sum below from wrapping.
    if (size > SIZE_MAX / 2 || alignment > SIZE_MAX / 4)
        return nullptr;
    // Covers the block, the loss from aligning, the guard page, and at least a page and 16 bytes
    // in front, where the header goes. Size 100 and alignment 16 with 4096-byte pages give 12288.
    size_t mappingSize = (size + alignment + 2 * page + 15 + m_MappingGranularity - 1) / m_MappingGranularity * m_MappingGranularity;

    // Each placement reserves its range from the cursor, widened on every retry so that a crowded
    // stretch of address space is skipped quickly. After the last attempt the request fails.
    char* mapping = nullptr;
    for (int attempt = 0; attempt < kMaxMappingAttempts && !mapping; ++attempt)
    {
        uintptr_t reserve = mappingSize + (attempt ? page << attempt : 0);
        // The atomic add gives concurrent callers separate ranges without taking the mutex.
        uintptr_t hint = m_NextMappingAddress.fetch_add(reserve, std::memory_order_relaxed);
        void* got = MapPages(reinterpret_cast<void*>(hint), mappingSize);
        if (!got)
            continue;
        if (reinterpret_cast<uintptr_t>(got) + page < hint)
        {
            // The system put it below the reserved range: try again further on.
            munmap(got, mappingSize);
            continue;
        }
        mapping = static_cast<char*>(got);
    }
    if (!mapping)
        return nullptr;

    char* guard = mapping + mappingSize - page;
    // Rounding down can leave a gap before the guard: in that 12288-byte mapping the 100-byte
    // block starts at 8080 and ends at 8180, 12 bytes short of the guard at 8192.
    char* user = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(guard - size) & ~(static_cast<uintptr_t>(alignment) - 1));
    size_t offset = static_cast<size_t>(user - mapping);
    size_t slack = mappingSize - size;
    if (offset > 0xFFFF || slack > 0xFFFF)
    {
        // The header cannot describe a mapping this far from its block (an alignment of many pages).
        munmap(mapping, mappingSize);
        return nullptr;
    }
    WriteHeader(user, HeaderFields{size, static_cast<uint16_t>(offset), static_cast<uint16_t>(slack), kBlockTag});

    if (m_GuardMode == kGuardInaccessible)
    {
        mprotect(guard, page, PROT_NONE);
        madvise(guard, page, MADV_DONTNEED);
    }
    else if (m_GuardMode == kGuardReadOnly)
        mprotect(guard, page, PROT_READ);

    const char* error;
    {
        Mutex::AutoLock lock(m_Mutex);
        error = m_Registry.Register(user);
        if (!error)
        {
            AddRequested(size);
            Add(m_BookKeepingMemoryUsage, mappingSize - size);
            AddAllocationCount(1);
            Add(m_TotalReservedBytes, mappingSize);
        }
    }
    // A block that could not be registered is unmapped again. An empty error text means the
    // request fails without a message.
    if (error)
    {
        munmap(mapping, mappingSize);
        if (error[0] != '\0')
            ErrorString(error);
        return nullptr;
    }
    return user;
}

// Without MAP_FIXED the hint is only a preference: the kernel may choose another address, but it
// does not replace an existing mapping.
void* DebugAllocator::MapPages(void* hint, size_t size)
{
    void* got = mmap(hint, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return got == MAP_FAILED ? nullptr : got;
}

void DebugAllocator::Deallocate(void* ptr)
{
    if (!ptr)
        return;
    HeaderFields f;
    {
        Mutex::AutoLock lock(m_Mutex);
        // The record has to go before the munmap below. In the other order the system could give
        // the same address to another thread, whose new block would meet the old record.
        if (!m_Registry.Unregister(ptr))
            f.tag = 0;
        else
        {
            f = ReadHeader(ptr);
            size_t mappingSize = f.size + f.mappingSlack;
            Sub(m_TotalRequestedBytes, f.size);
            Sub(m_BookKeepingMemoryUsage, mappingSize - f.size);
            AddAllocationCount(-1);
            Sub(m_TotalReservedBytes, mappingSize);
        }
    }
    if (f.tag != kBlockTag)
    {
        ErrorString("Invalid memory pointer was detected in DebugAllocator::Deallocate!");
        return;
    }
    munmap(static_cast<char*>(ptr) - f.offsetFromMapping, f.size + f.mappingSlack);
}

void* DebugAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (!ptr)
        return Allocate(size, alignment);
    if (!Contains(ptr))
    {
        ErrorString("Invalid memory pointer was detected in DebugAllocator::Reallocate!");
        return nullptr;
    }
    // The old block is released only after the copy, so a failed Allocate leaves it intact.
    void* newPtr = Allocate(size, alignment);
    if (!newPtr)
        return nullptr;
    size_t oldSize = GetPtrSize(ptr);
    memcpy(newPtr, ptr, oldSize < size ? oldSize : size);
    Deallocate(ptr);
    return newPtr;
}

bool DebugAllocator::Contains(const void* ptr) const
{
    if (!ptr)
        return false;
    // Held over the header read as well, so that Deallocate on another thread cannot unregister
    // and unmap the block in between.
    Mutex::AutoLock lock(m_Mutex);
    return m_Registry.Contains(ptr) && ReadHeader(ptr).tag == kBlockTag;
}

// Answers the size asked for, without the alignment gap. Ownership is not checked here: ptr has to
// be a live block of this allocator.
size_t DebugAllocator::GetPtrSize(const void* ptr) const
{
    return static_cast<size_t>(ReadHeader(ptr).size);
}
