#pragma once
// A thread's own last-in-first-out allocator for short-lived memory ("TempAlloc"). Blocks are bumped
// upward in one buffer; a block freed out of order is marked and its space comes back when every
// block above it is freed. Requests that do not fit go to the allocator of the overflow label. Used
// only by its owning thread: no locks.
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryPoisoning.h"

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

    // A block above the top when it fits in the buffer, else null.
    [[nodiscard]] void* TryAllocateInBlock(size_t size, size_t alignment)
    {
        if (alignment == 0 || size > kMaxBlockSize)
            return nullptr;
        const uintptr_t mask = alignment - 1;
        uintptr_t candidate = (reinterpret_cast<uintptr_t>(m_Top) + mask) & ~mask;
        size_t headerRoom = (kHeaderSize + mask) & ~mask;
        size_t need = (size + headerRoom + mask) & ~mask;
        uintptr_t end = reinterpret_cast<uintptr_t>(m_End);
        if (candidate >= end || end - candidate < need)
            return nullptr;
        char* user = reinterpret_cast<char*>(candidate) + headerRoom;
        WriteHeader(user, m_LastBlock, size, static_cast<uint32_t>(user - m_Top));
        m_LastBlock = user;
        m_Top = user + size;
        VELTO_UNPOISON_MEMORY(user, size);
        AddAllocationCount(1);
        AddRequested(size);
        return user;
    }

    // Frees the block when it is the top one (and pops the freed blocks under it); false otherwise.
    [[nodiscard]] bool TryFreeTop(void* ptr)
    {
        char* user = static_cast<char*>(ptr);
        if (user != m_LastBlock || !user)
            return false;
        size_t size = SizeOf(user);
        AddAllocationCount(-1);
        Sub(m_TotalRequestedBytes, size);
        VELTO_POISON_MEMORY(user, size);
        char* top = TopBefore(user);
        char* last = PrevOf(user);
        while (last && IsFreed(last))
        {
            top = TopBefore(last);
            last = PrevOf(last);
        }
        m_LastBlock = last;
        m_Top = top;
        return true;
    }

    void Deallocate(void* ptr) override { (void)TryDeallocate(ptr); }  // a pointer it does not hold is left alone
    [[nodiscard]] void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    bool Contains(const void* ptr) const override;
    size_t GetPtrSize(const void* ptr) const override;
    size_t GetBookkeepingMemorySize() const override { return kHeaderSize * static_cast<size_t>(GetNumberOfAllocations()); }

    bool IsEmpty() const { return m_LastBlock == nullptr; }
    bool InBlock(const void* ptr) const
    {
        return static_cast<const char*>(ptr) >= m_Block && static_cast<const char*>(ptr) < m_Block + m_BlockSize;
    }
    MemLabelId GetOverflowLabel() const { return m_OverflowLabel; }
    size_t GetBlockSize() const { return m_BlockSize; }

    // Header of each block, right before the user pointer: the previous top block (64 bits), then
    // size * 2 with bit 0 meaning freed (32 bits), then the distance back to where the top stood
    // before the block (32 bits), so that freeing the top restores it without walking further headers.
    enum { kHeaderSize = 16 };
    static const size_t kMaxBlockSize = 0x7FFFFFFF;  // the size field keeps 31 bits

private:
    static char* PrevOf(const char* user)
    {
        return reinterpret_cast<char*>(static_cast<uintptr_t>(memory_internal::LoadU64(user - 16)));
    }
    static uint32_t SizeWord(const char* user) { return memory_internal::LoadU32(user - 8); }
    static size_t SizeOf(const char* user) { return SizeWord(user) >> 1; }
    static bool IsFreed(const char* user) { return (SizeWord(user) & 1) != 0; }
    static char* TopBefore(char* user) { return user - memory_internal::LoadU32(user - 4); }
    static void WriteHeader(char* user, const char* prev, size_t size, uint32_t distanceToTop)
    {
        memory_internal::StoreU64(user - 16, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(prev)));
        memory_internal::StoreU64(user - 8, static_cast<uint64_t>(size * 2) | (static_cast<uint64_t>(distanceToTop) << 32));
    }

    [[nodiscard]] void* AllocateOverflow(size_t size, size_t alignment);
    [[nodiscard]] bool TryDeallocateOther(void* ptr);
    BaseAllocator* OverflowAllocator() const;

    char* m_Block;
    size_t m_BlockSize;
    MemLabelId m_OverflowLabel;
    char* m_LastBlock;
    char* m_Top;  // the end of the last block, or the buffer start
    char* m_End;  // the buffer end
    MemoryManager* m_Manager;

};
