/*
 * Handles the slower half of a thread's temporary stack: setup, requests the buffer cannot take,
 * out-of-order frees and resizing. The inline paths in the header run first, and calls they refuse
 * land here. An address inside the buffer is answered from its 16-byte header; others go to the
 * allocator found through the overflow label. Both halves share one cursor, which must stay in
 * step with the headers.
 */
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
    // Rewrites only the size word and keeps its freed bit. The padding at user - 4 must survive,
    // since popping the block uses it to restore the top.
    inline void SetSize(char* user, size_t size) { StoreU32(user - 8, static_cast<uint32_t>(size * 2) | (LoadU32(user - 8) & 1)); }
    inline size_t OverflowAlignment(size_t alignment) { return alignment <= 16 ? 16 : (alignment + 15) & ~size_t(15); }
}

StackAllocator::StackAllocator(size_t blockSize, MemLabelId overflowLabel, const char* name, MemoryManager* manager)
    : BaseAllocator(name), m_Block(nullptr), m_BlockSize(0), m_OverflowLabel(overflowLabel), m_Cursor(), m_Manager(manager)
{
    // The system heap's blocks are 16-byte aligned, which the top relies on.
    m_Block = static_cast<char*>(malloc(blockSize));
    if (m_Block)
    {
        m_BlockSize = blockSize;
        VELTO_POISON_MEMORY(m_Block, m_BlockSize);
    }
    // When malloc fails these are null and the size is 0, so no block fits and requests go to the
    // overflow allocator.
    m_Cursor.top = m_Block;
    m_Cursor.end = m_Block + m_BlockSize;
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
    // The inline path refuses alignment 0, so the request starts over with 1 and may still fit the
    // buffer.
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
    // Below the top: marked, its space returns when the blocks above it are freed. A block freed
    // twice, or one the top already moved past, is not counted again.
    if (user >= m_Cursor.top || IsFreed(user))
        return true;
    size_t size = SizeOf(user);
    UncountStackBlock(m_Cursor, size);
    MarkFreed(user);
    // A nonzero count keeps later frees off the shortest inline path, so that TryFreeTop pops the
    // marked blocks. With A, B and C stacked, freeing B marks it; freeing C then drops the top to
    // where it stood before B.
    ++m_Cursor.freedUnderTop;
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
    bool isTop = user == m_Cursor.lastBlock;
    // Only the top block can grow in place: from 100 to 130 bytes, the top moves to user + 144. A
    // lower block would run into the next header.
    bool fitsInPlace = size <= oldSize || (isTop && size <= kMaxBlockSize && size <= static_cast<size_t>(m_Cursor.end - user));
    if (suitsAlignment && fitsInPlace)
    {
        SetSize(user, size);
        if (isTop)
        {
            // The top stays a multiple of 16, within the buffer.
            size_t rounded = (size + 15) & ~size_t(15);
            m_Cursor.top = rounded <= static_cast<size_t>(m_Cursor.end - user) ? user + rounded : m_Cursor.end;
        }
        if (size > oldSize)
        {
            VELTO_UNPOISON_MEMORY(user, size);
            RaiseRequestedBytes(m_Cursor, size - oldSize);
        }
        else
        {
            VELTO_POISON_MEMORY(user + size, oldSize - size);
            LowerRequestedBytes(m_Cursor, oldSize - size);
        }
        return user;
    }

    // Allocated before the old block is released, so a failure leaves the old block live and
    // untouched.
    void* newPtr = Allocate(size, alignment);
    if (!newPtr)
        return nullptr;
    memcpy(newPtr, user, oldSize < size ? oldSize : size);
    (void)TryDeallocate(user);  // user came from this allocator
    return newPtr;
}

bool StackAllocator::Contains(const void* ptr) const
{
    if (ptr == m_Cursor.lastBlock && ptr)
        return true;
    // An empty stack claims no address, even inside its buffer.
    if (m_Cursor.lastBlock && InBlock(ptr))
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
