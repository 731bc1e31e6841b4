#pragma once
// A thread's own last-in-first-out allocator for short-lived memory ("TempAlloc"). Blocks are bumped
// upward in one buffer; a block freed out of order is marked and its space comes back when every
// block above it is freed. Requests that do not fit go to the allocator of the overflow label. Used
// only by its owning thread: no locks. Its hot state and the block layout are in
// StackAllocatorCursor.h, shared with the entry points' inline path.
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryPoisoning.h"
#include "Runtime/Memory/StackAllocatorCursor.h"

class MemoryManager;

class StackAllocator final : public BaseAllocator
{
public:
    // manager: whose label table finds the overflow allocator (null: the process's memory manager).
    StackAllocator(size_t blockSize, MemLabelId overflowLabel, const char* name, MemoryManager* manager = nullptr);
    ~StackAllocator() override;

    // The common cases (a block that fits above the top; freeing the top block) are inline: they are
    // the whole cost of a temporary allocation.
    [[nodiscard]] void* Allocate(size_t size, size_t alignment) override
    {
        void* user = TryAllocateInBlock(size, alignment);
        return user ? user : AllocateOverflow(size, alignment);
    }

    [[nodiscard]] bool TryDeallocate(void* ptr) override
    {
        return TryFreeTop(ptr) || TryDeallocateOther(ptr);
    }

    // A block above the top when it fits in the buffer, else null. Blocks are aligned to at least
    // 16, like their headers.
    [[nodiscard]] void* TryAllocateInBlock(size_t size, size_t alignment)
    {
        if (alignment == 0 || size > kMaxBlockSize)
            return nullptr;
        if (alignment < 16)
            alignment = 16;
        const uintptr_t mask = alignment - 1;
        char* top = m_Cursor.top;
        uintptr_t candidate = (reinterpret_cast<uintptr_t>(top) + mask) & ~mask;
        size_t headerRoom = (kHeaderSize + mask) & ~mask;
        size_t need = (size + headerRoom + mask) & ~mask;
        uintptr_t end = reinterpret_cast<uintptr_t>(m_Cursor.end);
        if (candidate >= end || end - candidate < need)
            return nullptr;
        char* user = reinterpret_cast<char*>(candidate) + headerRoom;
        memory_internal::WriteStackHeader(user, m_Cursor.lastBlock, size, static_cast<size_t>(user - kHeaderSize - top));
        m_Cursor.lastBlock = user;
        m_Cursor.top = user + ((size + 15) & ~size_t(15));
        VELTO_UNPOISON_MEMORY(user, size);
        memory_internal::CountStackBlock(m_Cursor, size);
        return user;
    }

    // Frees the block when it is the top one (and pops the freed blocks under it); false otherwise.
    [[nodiscard]] bool TryFreeTop(void* ptr)
    {
        char* user = static_cast<char*>(ptr);
        if (user != m_Cursor.lastBlock || !user)
            return false;
        size_t size = SizeOf(user);
        memory_internal::UncountStackBlock(m_Cursor, size);
        VELTO_POISON_MEMORY(user, size);
        char* top = TopBefore(user);
        char* last = PrevOf(user);
        while (last && IsFreed(last))
        {
            top = TopBefore(last);
            last = PrevOf(last);
            --m_Cursor.freedUnderTop;
        }
        m_Cursor.lastBlock = last;
        m_Cursor.top = top;
        return true;
    }

    void Deallocate(void* ptr) override { (void)TryDeallocate(ptr); }  // a pointer it does not hold is left alone
    [[nodiscard]] void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;

    // The statistics live in the cursor, where the owning thread keeps them without locked
    // instructions; any thread may read them.
    size_t GetAllocatedMemorySize() const override { return memory_internal::RequestedBytes(m_Cursor); }
    size_t GetPeakAllocatedMemorySize() const override { return memory_internal::RelaxedLoad(m_Cursor.peakRequestedBytes); }
    int32_t GetNumberOfAllocations() const override { return memory_internal::RelaxedLoad(m_Cursor.allocations); }
    size_t GetBookkeepingMemorySize() const override { return kHeaderSize * static_cast<size_t>(GetNumberOfAllocations()); }

    bool IsEmpty() const { return m_Cursor.lastBlock == nullptr; }
    bool InBlock(const void* ptr) const
    {
        return static_cast<const char*>(ptr) >= m_Block && static_cast<const char*>(ptr) < m_Block + m_BlockSize;
    }
    MemLabelId GetOverflowLabel() const { return m_OverflowLabel; }
    size_t GetBlockSize() const { return m_BlockSize; }
    // The hot state, bound to the owning thread by the TLSAllocator.
    StackAllocatorCursor* GetCursor() { return &m_Cursor; }

    enum { kHeaderSize = memory_internal::kStackHeaderSize };
    static const size_t kMaxBlockSize = memory_internal::kStackMaxBlockSize;

private:
    static char* PrevOf(const char* user)
    {
        return reinterpret_cast<char*>(static_cast<uintptr_t>(memory_internal::LoadU64(user - 16)));
    }
    static uint32_t SizeWord(const char* user) { return memory_internal::LoadU32(user - 8); }
    static size_t SizeOf(const char* user) { return SizeWord(user) >> 1; }
    static bool IsFreed(const char* user) { return (SizeWord(user) & 1) != 0; }
    static char* TopBefore(char* user) { return user - kHeaderSize - memory_internal::LoadU32(user - 4); }

    [[nodiscard]] void* AllocateOverflow(size_t size, size_t alignment);
    [[nodiscard]] bool TryDeallocateOther(void* ptr);
    BaseAllocator* OverflowAllocator() const;

    char* m_Block;
    size_t m_BlockSize;
    MemLabelId m_OverflowLabel;
    StackAllocatorCursor m_Cursor;
    MemoryManager* m_Manager;
};
