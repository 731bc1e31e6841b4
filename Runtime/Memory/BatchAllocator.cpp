/*
 * Lays several arrays out in one block: Add works out an offset for each array, and Commit makes
 * the single allocation and turns the offsets into addresses. Nothing is allocated or written
 * before Commit, so the pointer variables named as slots have to stay alive until then. An
 * overflow is remembered across calls and surfaces in Commit as null pointers.
 */
#include "Runtime/Memory/BatchAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

BatchAllocator::BatchAllocator() : m_TotalSize(0), m_NumEntries(0), m_MaxAlignment(4), m_Overflowed(false), m_Entries()
{
}

int BatchAllocator::Add(void* slot, int parentEntry, size_t elementSize, size_t count, size_t alignment)
{
    AssertMsg(m_NumEntries < kMaxEntries, "BatchAllocator: too many entries in one batch");
    if (m_NumEntries >= kMaxEntries)
        return -1;
    AssertMsg(parentEntry < static_cast<int>(m_NumEntries), "BatchAllocator: a parent entry must be added before its children");
    if (alignment == 0)
        alignment = 1;
    // A size past SIZE_MAX fails the whole batch rather than wrapping to a small block. The entry is
    // still recorded so that its pointer variable receives null and its children stay attached.
    size_t offset = 0;
    size_t bytes = 0;
    size_t end = 0;
    // Rounds the running total up to the alignment and appends the array there. With a total of
    // 10, alignment 8 and 3 elements of 4 bytes, offset becomes 17 & ~7 = 16 and end becomes 28.
    if (m_Overflowed || __builtin_add_overflow(m_TotalSize, alignment - 1, &offset) || __builtin_mul_overflow(elementSize, count, &bytes) ||
        __builtin_add_overflow(offset & ~(alignment - 1), bytes, &end))
    {
        m_Overflowed = true;
        offset = 0;
        end = m_TotalSize;
    }
    else
        offset &= ~(alignment - 1);
    Entry& entry = m_Entries[m_NumEntries];
    entry.slot = slot;
    entry.parentEntry = parentEntry < static_cast<int>(m_NumEntries) ? parentEntry : -1;
    entry.offset = offset;
    m_TotalSize = end;
    if (alignment > m_MaxAlignment)
        m_MaxAlignment = alignment;
    return static_cast<int>(m_NumEntries++);
}

void BatchAllocator::AlignTotalTo64()
{
    if (m_TotalSize > SIZE_MAX - 63)
        m_Overflowed = true;
    else
        m_TotalSize = (m_TotalSize + 63) & ~size_t(63);
    if (m_MaxAlignment < 64)
        m_MaxAlignment = 64;
}

void BatchAllocator::Commit(MemLabelId label)
{
    if (m_NumEntries == 0)
        return;
    char* block = nullptr;
    if (m_Overflowed)
        ErrorString("Overflow in memory allocator.");
    else
        block = static_cast<char*>(AllocateWithLabel(m_TotalSize, m_MaxAlignment, label, kAllocateOptionNone, __FILE__, __LINE__));
    for (size_t i = 0; i < m_NumEntries; ++i)
    {
        const Entry& entry = m_Entries[i];
        void** slot;
        if (entry.parentEntry < 0)
            slot = static_cast<void**>(entry.slot);
        else if (block)
            slot = reinterpret_cast<void**>(block + m_Entries[entry.parentEntry].offset + reinterpret_cast<uintptr_t>(entry.slot));
        else
            continue;  // no block: there is no parent array to write into
        *slot = block ? block + entry.offset : nullptr;
    }
}
