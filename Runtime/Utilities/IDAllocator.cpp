/*
 * Hands out 24-bit indices tagged with an 8-bit generation, keeping the free list inside the slot
 * array itself. A slot in use holds its own handle, so its low bits equal its index; a free slot's
 * low bits name the next free slot, and the chain ends at the slot count.
 */
#include "Runtime/Utilities/IDAllocator.h"

IDAllocator::IDAllocator(MemLabelId label) : m_Slots(label), m_FreeHead(1)
{
    m_Slots.push_back(kIndexMask);  // slot 0, reserved
}

IDAllocator::~IDAllocator()
{
    m_Slots.clear_dealloc();
    m_FreeHead = -1;
}

uint32_t IDAllocator::AllocateHandle()
{
    uint32_t head = (uint32_t)m_FreeHead;
    if (head == m_Slots.size())
    {
        if (head >= kIndexMask)
            return 0;
        m_Slots.push_back((head + 1) & kIndexMask);
    }
    uint32_t slot = m_Slots[head];
    m_FreeHead = (int32_t)(slot & kIndexMask);
    // Bumped on allocation, not on release: slot 1 first gives 0x01000001 and, once freed and
    // reused, 0x02000001.
    uint32_t generation = ((slot >> kGenerationShift) + 1) & 0xFF;
    uint32_t handle = head | (generation << kGenerationShift);
    m_Slots[head] = handle;
    return handle;
}

void IDAllocator::Release(uint32_t index)
{
    // The generation stays for the next allocation to bump; low bits that differ from the index
    // mark the slot as free.
    m_Slots[index] = (m_Slots[index] & ~(uint32_t)kIndexMask) | (uint32_t)m_FreeHead;
    m_FreeHead = (int32_t)index;
}

void IDAllocator::FreeHandle(uint32_t handle)
{
    if (IsHandleValid(handle))
        Release(IndexOf(handle));
}

void IDAllocator::FreeIndex(uint32_t index)
{
    if (IsIndexInUse(index))
        Release(index);
}

bool IDAllocator::IsHandleValid(uint32_t handle) const
{
    uint32_t index = IndexOf(handle);
    return index != 0 && index < m_Slots.size() && m_Slots[index] == handle;
}

void IDAllocator::FreeAll()
{
    // Rebuilt in ascending index order; the chain ends at the slot count (append a new slot).
    uint32_t head = (uint32_t)m_Slots.size();
    // With four slots the loop visits 3, 2, 1 and leaves the chain 1, 2, 3, 4, where 4 is the slot
    // count.
    for (uint32_t i = (uint32_t)m_Slots.size(); i-- > 1;)
    {
        m_Slots[i] = (m_Slots[i] & ~(uint32_t)kIndexMask) | head;
        head = i;
    }
    m_FreeHead = (int32_t)head;
}
