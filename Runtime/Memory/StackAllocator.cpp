#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryPoisoning.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace memory_internal;

namespace
{
    inline void MarkFreed(char* user) { StoreU32(user - 8, LoadU32(user - 8) | 1); }
    inline void SetSize(char* user, size_t size) { StoreU32(user - 8, static_cast<uint32_t>(size * 2) | (LoadU32(user - 8) & 1)); }
    inline size_t OverflowAlignment(size_t alignment) { return alignment <= 16 ? 16 : (alignment + 15) & ~size_t(15); }
}

StackAllocator::StackAllocator(size_t blockSize, MemLabelId overflowLabel, const char* name, MemoryManager* manager)
    : BaseAllocator(name), m_Block(nullptr), m_BlockSize(0), m_OverflowLabel(overflowLabel), m_LastBlock(nullptr), m_Top(nullptr), m_End(nullptr), m_Manager(manager)
{
    m_Block = static_cast<char*>(malloc(blockSize));
    m_Top = m_Block;
    if (m_Block)
    {
        m_BlockSize = blockSize;
        VELTO_POISON_MEMORY(m_Block, m_BlockSize);
    }
    m_End = m_Block + m_BlockSize;
    m_TotalReservedBytes.store(m_BlockSize, std::memory_order_relaxed);
}

StackAllocator::~StackAllocator()
{
    if (m_Block)
        VELTO_UNPOISON_MEMORY(m_Block, m_BlockSize);
    free(m_Block);
}

BaseAllocator* StackAllocator::OverflowAllocator() const
{
    MemoryManager& manager = m_Manager ? *m_Manager : GetMemoryManager();
    return manager.GetAllocator(m_OverflowLabel);
}

void* StackAllocator::AllocateOverflow(size_t size, size_t alignment)
{
    if (alignment == 0)
        return Allocate(size, 1);
    BaseAllocator* overflow = OverflowAllocator();
    return overflow ? overflow->Allocate(size, OverflowAlignment(alignment)) : nullptr;
}

bool StackAllocator::TryDeallocateOther(void* ptr)
{
    if (!ptr)
        return true;
    char* user = static_cast<char*>(ptr);
    if (!InBlock(user))
    {
        if (BaseAllocator* overflow = OverflowAllocator())
            overflow->Deallocate(ptr);
        return true;
    }
    // Below the top: marked, its space returns when the blocks above it are freed.
    size_t size = SizeOf(user);
    AddAllocationCount(-1);
    Sub(m_TotalRequestedBytes, size);
    MarkFreed(user);
    VELTO_POISON_MEMORY(user, size);
    return true;
}

void* StackAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (!ptr)
        return Allocate(size, alignment);
    if (alignment == 0)
        alignment = 1;
    char* user = static_cast<char*>(ptr);
    if (!InBlock(user))
    {
        BaseAllocator* overflow = OverflowAllocator();
        return overflow ? overflow->Reallocate(ptr, size, OverflowAlignment(alignment)) : nullptr;
    }

    size_t oldSize = SizeOf(user);
    bool suitsAlignment = reinterpret_cast<uintptr_t>(user) % alignment == 0;
    bool fitsInPlace = size <= oldSize ||
                       (user == m_LastBlock && size <= kMaxBlockSize && size <= static_cast<size_t>(m_Block + m_BlockSize - user));
    if (suitsAlignment && fitsInPlace)
    {
        SetSize(user, size);
        if (user == m_LastBlock)
            m_Top = user + size;
        if (size > oldSize)
        {
            VELTO_UNPOISON_MEMORY(user, size);
            AddRequested(size - oldSize);
        }
        else
        {
            VELTO_POISON_MEMORY(user + size, oldSize - size);
            Sub(m_TotalRequestedBytes, oldSize - size);
        }
        return user;
    }

    void* newPtr = Allocate(size, alignment);
    if (!newPtr)
        return nullptr;
    memcpy(newPtr, user, oldSize < size ? oldSize : size);
    (void)TryDeallocate(user);  // user came from this allocator
    return newPtr;
}

bool StackAllocator::Contains(const void* ptr) const
{
    if (ptr == m_LastBlock && ptr)
        return true;
    if (m_LastBlock && InBlock(ptr))
        return true;
    BaseAllocator* overflow = OverflowAllocator();
    return overflow ? overflow->Contains(ptr) : false;
}

size_t StackAllocator::GetPtrSize(const void* ptr) const
{
    if (InBlock(ptr))
        return SizeOf(static_cast<const char*>(ptr));
    BaseAllocator* overflow = OverflowAllocator();
    return overflow ? overflow->GetPtrSize(ptr) : 0;
}
