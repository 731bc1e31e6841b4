#pragma once
// Slots addressed by index, with per-slot data kept in separate columns and per-slot flags kept in
// bit sets that owners register. Allocating a slot writes each column's value for new slots and each
// bit set's default bit; freeing writes the freed values and clears the bits. Storage grows by
// doubling (1, 2, 4, ...); freed indices are handed out again, most recent first.
#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

class IndexedSlotStore
{
public:
    IndexedSlotStore();
    IndexedSlotStore(const IndexedSlotStore&) = delete;
    IndexedSlotStore& operator=(const IndexedSlotStore&) = delete;

    // The store keeps *words (the set's storage) and *setCount (its number of set bits) up to date.
    void RegisterBitSet(uint32_t** words, int32_t* setCount, bool defaultBit);
    // The store keeps *data (capacity × elementSize bytes) up to date; newValue and freedValue point
    // at one element each (null: leave the slot's bytes as they are).
    void RegisterColumn(uint32_t elementSize, void** data, const void* newValue, const void* freedValue);
    // Free the storage (label "Default") and forget the registration.
    void UnregisterBitSet(uint32_t** words);
    void UnregisterColumn(void** data);

    int32_t AllocateSlot();
    // Indices outside the allocated range are ignored.
    void FreeSlot(int32_t index);

    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetHighWaterCount() const { return m_Count; }

    // Every 32-bit value of the buffer becomes -1.
    static void FillMinusOne(int32_t* buffer, int32_t count);

private:
    struct BitSetRegistration
    {
        uint32_t** words;
        int32_t* setCount;
        uint8_t defaultBit;
    };
    struct ColumnRegistration
    {
        uint32_t elementSize;
        void** data;
        const void* newValue;
        const void* freedValue;
    };

    void Grow();
    void ResizeBitSet(const BitSetRegistration& set, int32_t oldCapacity, int32_t newCapacity);
    void ResizeColumn(const ColumnRegistration& column, int32_t oldCapacity, int32_t newCapacity);

    int32_t m_Capacity;
    int32_t m_Count;
    dynamic_array<int32_t> m_FreeIndices;
    dynamic_array<BitSetRegistration> m_BitSets;
    dynamic_array<ColumnRegistration> m_Columns;
};
