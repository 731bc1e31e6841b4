/*
 * Keeps registered columns and bit sets in step with one range of slot indices. Owners hold the
 * storage pointers and the store writes through their addresses, so those addresses must stay
 * valid while registered, and a pointer copied earlier may be stale after growth. AllocateSlot
 * takes a freed index or the next unused one, growing first if needed, then sets that slot's bits
 * and column values; FreeSlot resets them and keeps the index for reuse.
 */
#include "Runtime/Utilities/IndexedSlotStore.h"
#include "Runtime/Utilities/BitSetWords.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>

IndexedSlotStore::IndexedSlotStore()
    : m_Capacity(0), m_Count(0), m_FreeIndices(kMemDynamicArray), m_BitSets(kMemDynamicArray), m_Columns(kMemDynamicArray)
{
}

void IndexedSlotStore::ResizeBitSet(const BitSetRegistration& set, int32_t oldCapacity, int32_t newCapacity)
{
    uint32_t oldWords = oldCapacity > 0 ? BitSetWordCount((uint32_t)oldCapacity) : 0;
    uint32_t newWords = BitSetWordCount((uint32_t)newCapacity);
    // Growth that stays within the same number of words needs no new storage; the null test still
    // lets a set that has none get some.
    if (newWords == oldWords && *set.words != nullptr)
        return;
    uint32_t* words = static_cast<uint32_t*>(VELTO_REALLOC(kMemDefault, *set.words, newWords * sizeof(uint32_t)));
    if (words == nullptr)
        return;
    // Reallocation leaves the added words undefined, and AllocateSlot reads a slot's old bit to
    // decide whether the count changes, so they must start clear.
    if (newWords > oldWords)
        memset(words + oldWords, 0, (newWords - oldWords) * sizeof(uint32_t));
    *set.words = words;
}

void IndexedSlotStore::ResizeColumn(const ColumnRegistration& column, int32_t /*oldCapacity*/, int32_t newCapacity)
{
    void* data = VELTO_REALLOC_ALIGNED(kMemDefault, *column.data, (size_t)newCapacity * column.elementSize, 16);
    if (data != nullptr)
        *column.data = data;
}

void IndexedSlotStore::RegisterBitSet(uint32_t** words, int32_t* setCount, bool defaultBit)
{
    BitSetRegistration set = {words, setCount, (uint8_t)(defaultBit ? 1 : 0)};
    *words = nullptr;
    *setCount = 0;
    // A set registered after slots exist gets storage for them (all bits clear).
    if (m_Capacity > 0)
        ResizeBitSet(set, 0, m_Capacity);
    m_BitSets.push_back(set);
}

void IndexedSlotStore::RegisterColumn(uint32_t elementSize, void** data, const void* newValue, const void* freedValue)
{
    // Only the pointers to newValue and freedValue are kept, not the elements, so both must stay
    // valid as long as the registration.
    ColumnRegistration column = {elementSize, data, newValue, freedValue};
    *data = nullptr;
    // Slots that already exist do not receive newValue; their elements start as zero bytes.
    if (m_Capacity > 0)
    {
        ResizeColumn(column, 0, m_Capacity);
        if (*data != nullptr)
            memset(*data, 0, (size_t)m_Capacity * elementSize);
    }
    m_Columns.push_back(column);
}

void IndexedSlotStore::UnregisterBitSet(uint32_t** words)
{
    for (size_t i = 0; i < m_BitSets.size(); ++i)
    {
        // The address of the owner's pointer is the key, not the storage it points to, because
        // growth can move the storage.
        if (m_BitSets[i].words != words)
            continue;
        VELTO_FREE(kMemDefault, *words);
        *words = nullptr;
        // The last entry fills the gap. This changes the order of the registrations, which does
        // not matter because each one is updated independently.
        m_BitSets[i] = m_BitSets.back();
        m_BitSets.pop_back();
        return;
    }
}

void IndexedSlotStore::UnregisterColumn(void** data)
{
    for (size_t i = 0; i < m_Columns.size(); ++i)
    {
        if (m_Columns[i].data != data)
            continue;
        VELTO_FREE(kMemDefault, *data);
        *data = nullptr;
        m_Columns[i] = m_Columns.back();
        m_Columns.pop_back();
        return;
    }
}

void IndexedSlotStore::Grow()
{
    int32_t newCapacity = m_Capacity <= 0 ? 1 : m_Capacity * 2;
    for (const BitSetRegistration& set : m_BitSets)
        ResizeBitSet(set, m_Capacity, newCapacity);
    for (const ColumnRegistration& column : m_Columns)
        ResizeColumn(column, m_Capacity, newCapacity);
    // Stored last because the loops above still need the old capacity: ResizeBitSet works out from
    // it which words are new and must be cleared.
    m_Capacity = newCapacity;
}

int32_t IndexedSlotStore::AllocateSlot()
{
    int32_t index;
    if (!m_FreeIndices.empty())
    {
        // A freed index lies below m_Count, so its storage already exists and no growth is needed.
        index = m_FreeIndices.back();
        m_FreeIndices.pop_back();
    }
    else
    {
        if (m_Count >= m_Capacity)
            Grow();
        index = m_Count++;
    }

    // Slot 37, for example, is bit 5 of word 1.
    const uint32_t word = (uint32_t)index / 32, bit = 1u << ((uint32_t)index % 32);
    for (const BitSetRegistration& set : m_BitSets)
    {
        uint32_t* words = *set.words;
        if (set.defaultBit)
        {
            // The count moves only when the bit really changes, so it stays right whatever the
            // slot's bit was before.
            if ((words[word] & bit) == 0)
                ++*set.setCount;
            words[word] |= bit;
        }
        else
        {
            if (words[word] & bit)
                --*set.setCount;
            words[word] &= ~bit;
        }
    }
    for (const ColumnRegistration& column : m_Columns)
        if (column.newValue != nullptr)
            memcpy(static_cast<uint8_t*>(*column.data) + (size_t)index * column.elementSize, column.newValue, column.elementSize);
    return index;
}

void IndexedSlotStore::FreeSlot(int32_t index)
{
    if (index < 0 || index >= m_Count)
        return;
    const uint32_t word = (uint32_t)index / 32, bit = 1u << ((uint32_t)index % 32);
    for (const BitSetRegistration& set : m_BitSets)
    {
        uint32_t* words = *set.words;
        // The bit is cleared whatever the set's default is, so a freed slot no longer adds to the
        // count.
        if (words[word] & bit)
            --*set.setCount;
        words[word] &= ~bit;
    }
    for (const ColumnRegistration& column : m_Columns)
        if (column.freedValue != nullptr)
            memcpy(static_cast<uint8_t*>(*column.data) + (size_t)index * column.elementSize, column.freedValue, column.elementSize);
    // m_Count stays as it is, being a high-water mark; the next AllocateSlot hands out this index
    // first.
    m_FreeIndices.push_back(index);
}

void IndexedSlotStore::FillMinusOne(int32_t* buffer, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        buffer[i] = -1;
}
