/*
 * Hands out short-lived memory by bumping an offset in a current block, and passes what the blocks
 * cannot take to the manager's overflow allocator. Allocate raises a block's live count before it
 * bumps, Deallocate lowers it, and a block is rewound only when that count reads zero.
 * SwitchFromBlock changes the current index under the mutex; an index of -1 means no block is
 * current. The header before each pointer tells Deallocate and Reallocate where the memory came
 * from, how large it is and which frame slot counted it, and FrameMaintenance inspects those slots
 * in turn.
 */
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryPoisoning.h"
#include "Runtime/Logging/LogAssert.h"
#include <cstdlib>
#include <cstring>
#include <new>

using namespace memory_internal;

namespace
{
    // Header, 16 bytes right before the user pointer: the requested size (64 bits), then the tag word:
    // bits 0-7 block index, bit 8 overflow, bits 9-31 distance from the raw start to the user pointer,
    // bits 32-59 the tag, bits 60-63 the frame index at allocation.
    const uint64_t kOverflowBit = 1u << 8;

    // Each field is masked to its width, so an oversized value is cut rather than spilling into
    // its neighbour. Block 3, no overflow, distance 27, the live tag and frame 2 give
    // 0x2D06F00D00003603: the low half is 3 plus 27 << 9.
    inline uint64_t MakeTagWord(int blockIndex, bool overflow, size_t distance, uint32_t tag, int frame)
    {
        return (static_cast<uint64_t>(blockIndex) & 0xFF) | (overflow ? kOverflowBit : 0) |
               ((static_cast<uint64_t>(distance) & 0x7FFFFF) << 9) | (static_cast<uint64_t>(tag & 0xFFFFFFF) << 32) |
               (static_cast<uint64_t>(frame & 0xF) << 60);
    }
    inline uint32_t TagOf(uint64_t word) { return static_cast<uint32_t>((word >> 32) & 0xFFFFFFF); }
    inline int BlockIndexOf(uint64_t word) { return static_cast<int>(word & 0xFF); }
    inline bool IsOverflow(uint64_t word) { return (word & kOverflowBit) != 0; }
    inline size_t DistanceOf(uint64_t word) { return static_cast<size_t>((word >> 9) & 0x7FFFFF); }
    inline int FrameOf(uint64_t word) { return static_cast<int>(word >> 60); }
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name, MemoryManager* manager)
    : BaseAllocator(name)
    , m_Blocks(nullptr)
    , m_CurrentBlock(-1)
    , m_NumBlocks(0)
    , m_OverflowAllocationCount(0)
    , m_BlockSize(static_cast<uint32_t>(blockSize))
    , m_MaxBlocks(static_cast<uint32_t>(maxBlocks > 256 ? 256 : maxBlocks))  // the header keeps 8 bits of block index
    , m_FrameIndex(0)
    , m_Manager(manager)
{
    for (auto& counter : m_FrameAllocationCount)
        counter.store(0);
    m_Blocks = static_cast<Block*>(calloc(m_MaxBlocks, sizeof(Block)));
    if (!m_Blocks)
    {
        // With no block table the current index stays -1, and each allocation goes to the overflow
        // allocator.
        m_MaxBlocks = 0;
        return;
    }
    // The table is raw memory from calloc, so the atomics inside each Block have to be constructed
    // before they are used.
    for (uint32_t i = 0; i < m_MaxBlocks; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
    char* first = m_MaxBlocks ? static_cast<char*>(malloc(m_BlockSize)) : nullptr;
    if (first)
    {
        VELTO_POISON_MEMORY(first, m_BlockSize);
        m_Blocks[0].memory = first;
        m_NumBlocks.store(1);
        m_CurrentBlock.store(0);
    }
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    int count = m_NumBlocks.load();
    for (int i = 0; i < count; ++i)
    {
        // The block goes back to the heap without the poison marks that Allocate and Deallocate
        // left on it. Overflow allocations are not touched here; they belong to the manager.
        VELTO_UNPOISON_MEMORY(m_Blocks[i].memory, m_BlockSize);
        free(m_Blocks[i].memory);
    }
    free(m_Blocks);
}

MemoryManager& ThreadsafeLinearAllocator::Manager() const
{
    return m_Manager ? *m_Manager : GetMemoryManager();
}

// Called by Allocate after its bump did not fit. True means "load the current index and try
// again", not "a block is ready": the index another thread left may be -1, which Allocate's loop
// then handles.
bool ThreadsafeLinearAllocator::SwitchFromBlock(int failedIndex)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_CurrentBlock.load() != failedIndex)
        return true;  // another thread already moved on
    int count = m_NumBlocks.load();
    int next = -1;
    for (int i = 0; i < count; ++i)
    {
        if (i != failedIndex && m_Blocks[i].allocationCount.load() == 0)
        {
            // The offset is rewound before the index is published below. In the other order a
            // thread could bump the old, full offset of a block that is already current.
            m_Blocks[i].usedSize.store(0);
            next = i;
            break;
        }
    }
    if (next < 0 && static_cast<uint32_t>(count) < m_MaxBlocks)
    {
        char* memory = static_cast<char*>(malloc(m_BlockSize));
        if (memory)
        {
            VELTO_POISON_MEMORY(memory, m_BlockSize);
            m_Blocks[count].memory = memory;
            m_Blocks[count].usedSize.store(0);
            m_Blocks[count].allocationCount.store(0);
            // The new count is stored last, because InBlocks and the size queries walk the table
            // without the mutex and must not meet an entry whose memory is not set.
            m_NumBlocks.store(count + 1);
            next = count;
        }
    }
    if (next < 0)
    {
        // From here on Allocate skips the blocks and uses overflow. Deallocate makes a block
        // current again when it frees that block's last allocation while the index is -1.
        int expected = failedIndex;
        m_CurrentBlock.compare_exchange_strong(expected, -1);
        return false;
    }
    m_CurrentBlock.store(next);
    return true;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    // The size limit keeps the sum below from wrapping. The alignment limit keeps the distance
    // within its 23 header bits: it is at most 0x400000 + 15, below 0x7FFFFF.
    if (size > SIZE_MAX / 2 || alignment > 0x400000)
        return nullptr;
    // Room for the header and the worst alignment shift. For size 100 and alignment 16, need is
    // 131; with raw at 0x1005 the user pointer becomes 0x1020, 27 bytes in, and its data ends at
    // 0x1084, before raw + need at 0x1088. The alignment must be a power of two, as the rounding
    // uses a mask.
    const size_t need = size + alignment + 15;
    char* raw = nullptr;
    int blockIndex = -1;
    if (need < m_BlockSize)
    {
        for (;;)
        {
            int index = m_CurrentBlock.load();
            if (index < 0)
                break;
            Block& block = m_Blocks[index];
            // The count goes up before the index is checked again. Once the check passes,
            // SwitchFromBlock sees a nonzero count and cannot rewind the block under this thread.
            block.allocationCount.fetch_add(1);
            // A block that stopped being current may be reset and reused at any moment: only the
            // current block is bumped.
            if (m_CurrentBlock.load() != index)
            {
                block.allocationCount.fetch_sub(1);
                continue;
            }
            // The add claims the range that ends at used, so two threads never get the same bytes.
            // A sum smaller than need means the 32-bit offset wrapped, and the claim is refused.
            uint32_t used = block.usedSize.fetch_add(static_cast<uint32_t>(need)) + static_cast<uint32_t>(need);
            if (used >= need && used <= m_BlockSize)
            {
                raw = block.memory + used - need;
                blockIndex = index;
                break;
            }
            // Only the count is taken back. The claimed bytes stay added, so usedSize can end
            // above the block size.
            block.allocationCount.fetch_sub(1);
            if (!SwitchFromBlock(index))
                break;
        }
    }

    bool overflow = raw == nullptr;
    if (overflow)
    {
        // Counted before the call, so MayBeOwnBlock accepts an overflow pointer from the moment it
        // exists.
        m_OverflowAllocationCount.fetch_add(1);
        // The caller's request reports running out of memory; this one may fail quietly.
        raw = static_cast<char*>(Manager().Allocate(need, 16, kMemTempOverflow, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (!raw)
        {
            m_OverflowAllocationCount.fetch_sub(1);
            return nullptr;
        }
    }

    char* user = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + alignment + 15) & ~(static_cast<uintptr_t>(alignment) - 1));
    int frame = m_FrameIndex.load(std::memory_order_relaxed);
    StoreU64(user - 16, size);
    StoreU64(user - 8, MakeTagWord(overflow ? 0 : blockIndex, overflow, static_cast<size_t>(user - raw), kLiveTag, frame));
    if (!overflow)
        VELTO_UNPOISON_MEMORY(user, size);
    m_FrameAllocationCount[frame].fetch_add(1);
    return user;
}

bool ThreadsafeLinearAllocator::InBlocks(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
    int count = m_NumBlocks.load();
    for (int i = 0; i < count; ++i)
        if (p >= m_Blocks[i].memory && p < m_Blocks[i].memory + m_BlockSize)
            return true;
    return false;
}

// Whether the memory before the pointer can be one of this allocator's headers: it lies inside a
// block, or blocks live outside (overflow) so the header is read as the caller claims.
bool ThreadsafeLinearAllocator::MayBeOwnBlock(const void* ptr) const
{
    return InBlocks(ptr) || m_OverflowAllocationCount.load() > 0;
}

void ThreadsafeLinearAllocator::Deallocate(void* ptr)
{
    if (!ptr)
        return;
    char* user = static_cast<char*>(ptr);
    // A pointer that fails the range test yields 0, which cannot match the live tag, so the header
    // of a foreign pointer is left unread while no overflow allocation is alive.
    uint64_t word = MayBeOwnBlock(user) ? LoadU64(user - 8) : 0;
    if (TagOf(word) != kLiveTag)
    {
        ErrorString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        return;
    }
    // Only the tag changes. A second free that finds this header still in place ends in the error
    // branch above.
    StoreU64(user - 8, (word & ~(static_cast<uint64_t>(0xFFFFFFF) << 32)) | (static_cast<uint64_t>(kFreedTag) << 32));
    // Never below zero: the frame's count was cleared when its allocations were reported as too
    // old, and a late free of one of them must not hide the next leak made in that frame slot.
    std::atomic<int32_t>& frameCount = m_FrameAllocationCount[FrameOf(word) & 3];
    int32_t count = frameCount.load();
    while (count > 0 && !frameCount.compare_exchange_weak(count, count - 1))
    {
    }

    if (IsOverflow(word))
    {
        // The manager needs the raw start, not the user pointer, hence the stored distance. The
        // count drops last, so it stays above zero while an overflow block is alive.
        Manager().Deallocate(user - DistanceOf(word), kMemTempOverflow);
        m_OverflowAllocationCount.fetch_sub(1);
        return;
    }

    // Poisoning comes before the count is lowered; after that another thread may rewind the block
    // and hand out the same bytes.
    VELTO_POISON_MEMORY(user, static_cast<size_t>(LoadU64(user - 16)));
    int index = BlockIndexOf(word);
    Block& block = m_Blocks[index];
    // Only the thread that frees the last allocation goes on, and only when no block is current,
    // so ordinary frees never take the mutex. Both conditions are tested again under the lock,
    // since another thread may have installed a block meanwhile.
    if (block.allocationCount.fetch_sub(1) == 1 && m_CurrentBlock.load() == -1)
    {
        // Every block was full: the one just emptied becomes current.
        Mutex::AutoLock lock(m_Mutex);
        if (m_CurrentBlock.load() == -1 && block.allocationCount.load() == 0)
        {
            block.usedSize.store(0);
            m_CurrentBlock.store(index);
        }
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* ptr)
{
    Deallocate(ptr);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (!ptr)
        return Allocate(size, alignment);
    if (alignment == 0)
        alignment = 1;
    char* user = static_cast<char*>(ptr);
    uint64_t word = MayBeOwnBlock(user) ? LoadU64(user - 8) : 0;
    if (TagOf(word) != kLiveTag)
    {
        ErrorString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Reallocate!");
        return nullptr;
    }
    size_t oldSize = static_cast<size_t>(LoadU64(user - 16));
    // A smaller or equal request keeps the pointer, and the header keeps the old size, which
    // GetPtrSize goes on reporting.
    if (oldSize >= size && reinterpret_cast<uintptr_t>(user) % alignment == 0)
        return user;
    void* newPtr = Allocate(size, alignment);
    // On failure the old allocation is still live and still belongs to the caller.
    if (!newPtr)
        return nullptr;
    memcpy(newPtr, user, oldSize < size ? oldSize : size);
    Deallocate(user);
    return newPtr;
}

bool ThreadsafeLinearAllocator::Contains(const void* ptr) const
{
    if (InBlocks(ptr))
        return true;
    if (m_OverflowAllocationCount.load() > 0)
    {
        BaseAllocator* overflow = Manager().GetAllocator(kMemTempOverflow);
        return overflow && overflow->Contains(ptr);
    }
    return false;
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* ptr) const
{
    // Reads the header unchecked, so the pointer must be one that Allocate returned.
    return static_cast<size_t>(LoadU64(static_cast<const char*>(ptr) - 16));
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = m_NumBlocks.load();
    for (int i = 0; i < count; ++i)
    {
        if (m_Blocks[i].allocationCount.load() > 0)
        {
            // Failed claims can push the offset past the end, hence the clamp. The sum includes
            // headers, padding and freed allocations, because a block's offset goes back only when
            // the whole block is reused.
            uint32_t used = m_Blocks[i].usedSize.load();
            total += used < m_BlockSize ? used : m_BlockSize;
        }
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return static_cast<size_t>(m_NumBlocks.load()) * m_BlockSize;
}

int ThreadsafeLinearAllocator::GetLiveAllocationCount(int blockIndex) const
{
    if (blockIndex < 0 || blockIndex >= m_NumBlocks.load())
        return 0;
    return m_Blocks[blockIndex].allocationCount.load();
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    // The slot about to be reused was last filled four calls ago. Something allocated at index 0
    // survives the moves to 1, 2 and 3 and is reported by the fourth call, which returns to 0.
    int next = (m_FrameIndex.load() + 1) % 4;
    if (m_FrameAllocationCount[next].exchange(0) > 0)
        WarningString("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak");
    m_FrameIndex.store(next);

    if (cleanup)
    {
        int count = m_NumBlocks.load();
        for (int i = 0; i < count; ++i)
        {
            if (m_Blocks[i].allocationCount.load() > 0)
            {
                WarningString("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance");
                break;
            }
        }
    }
}
