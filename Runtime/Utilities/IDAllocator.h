#pragma once
// Ids with generations. A handle is index | generation << 24: freeing and reusing a slot bumps its
// generation, so handles to the old occupant are no longer valid. Slot 0 is reserved; handle 0 is
// never valid.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class IDAllocator
{
public:
    enum : uint32_t { kIndexMask = 0xFFFFFF, kGenerationShift = 24 };

    explicit IDAllocator(MemLabelId label);
    ~IDAllocator();
    IDAllocator(const IDAllocator&) = delete;
    IDAllocator& operator=(const IDAllocator&) = delete;

    // 0 when the 24-bit index space is used up.
    uint32_t AllocateHandle();
    uint32_t AllocateIndex() { return AllocateHandle() & kIndexMask; }
    // Freeing a handle or index that is not in use (stale, already freed, reserved or unknown) does nothing.
    void FreeHandle(uint32_t handle);
    void FreeIndex(uint32_t index);
    bool IsHandleValid(uint32_t handle) const;
    // Puts every slot back on the free list; generations are kept, so outstanding handles stay invalid
    // once their slots are reused.
    void FreeAll();

    static uint32_t IndexOf(uint32_t handle) { return handle & kIndexMask; }
    static uint32_t GenerationOf(uint32_t handle) { return handle >> kGenerationShift; }

private:
    bool IsIndexInUse(uint32_t index) const
    {
        return index != 0 && index < m_Slots.size() && (m_Slots[index] & kIndexMask) == index;
    }
    void Release(uint32_t index);

    dynamic_array<uint32_t> m_Slots;
    int32_t m_FreeHead;
};
