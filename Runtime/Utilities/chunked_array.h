#pragma once
// An array whose elements live in fixed-size chunks of N elements (N chosen per instance), so
// elements never move once appended. At most one empty chunk is kept at the end.
// Allocation failures (already reported by the allocator) leave the array unchanged.
#include <cstddef>
#include <new>
#include <utility>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

template<typename T>
class chunked_array
{
public:
    typedef size_t size_type;

    explicit chunked_array(size_type elementsPerChunk, MemLabelId label = kMemDynamicArray)
        : m_ElementsPerChunk(elementsPerChunk != 0 ? elementsPerChunk : 1), m_Size(0), m_Label(label), m_Chunks(label) {}
    chunked_array(const chunked_array&) = delete;
    chunked_array& operator=(const chunked_array&) = delete;
    ~chunked_array() { clear(); }

    // Appends a copy; returns false when a new chunk could not be allocated.
    bool push_back(const T& value)
    {
        T* slot = next_slot();
        if (slot == nullptr)
            return false;
        new (slot) T(value);
        ++m_Size;
        return true;
    }
    bool push_back(T&& value)
    {
        T* slot = next_slot();
        if (slot == nullptr)
            return false;
        new (slot) T(std::move(value));
        ++m_Size;
        return true;
    }
    // Destroys the last element; frees the last chunk when it lies beyond the removed element's.
    void pop_back()
    {
        if (m_Size == 0)
            return;
        --m_Size;
        (*this)[m_Size].~T();
        size_type chunkOfRemoved = m_Size / m_ElementsPerChunk;
        if (m_Chunks.size() - 1 > chunkOfRemoved)
        {
            FreeWithLabel(m_Chunks.back(), m_Label);
            m_Chunks.pop_back();
        }
    }
    // Appends value-initialised elements or removes from the end. Returns false when growing
    // stopped early for lack of memory.
    [[nodiscard]] bool resize(size_type n)
    {
        while (m_Size > n)
            pop_back();
        while (m_Size < n)
        {
            T* slot = next_slot();
            if (slot == nullptr)
                return false;
            new (slot) T();
            ++m_Size;
        }
        return true;
    }
    // Destroys every element and frees every chunk.
    void clear()
    {
        for (size_type i = 0; i < m_Size; ++i)
            (*this)[i].~T();
        for (T* chunk : m_Chunks)
            FreeWithLabel(chunk, m_Label);
        m_Chunks.clear_dealloc();
        m_Size = 0;
    }

    T& operator[](size_type i) { return m_Chunks[i / m_ElementsPerChunk][i % m_ElementsPerChunk]; }
    const T& operator[](size_type i) const { return m_Chunks[i / m_ElementsPerChunk][i % m_ElementsPerChunk]; }
    T& back() { return (*this)[m_Size - 1]; }
    size_type size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_type elements_per_chunk() const { return m_ElementsPerChunk; }
    size_type chunk_count() const { return m_Chunks.size(); }
    MemLabelId label() const { return m_Label; }

private:
    T* next_slot()
    {
        if (m_Size == m_Chunks.size() * m_ElementsPerChunk)
        {
            if (m_ElementsPerChunk > static_cast<size_type>(-1) / sizeof(T))
                return nullptr;
            T* chunk = static_cast<T*>(AllocateWithLabel(m_ElementsPerChunk * sizeof(T), alignof(T) > 16 ? alignof(T) : 16,
                                                          m_Label, kAllocateOptionNone, __FILE__, __LINE__));
            if (chunk == nullptr)
                return nullptr;
            size_type chunks = m_Chunks.size();
            m_Chunks.push_back(chunk);
            if (m_Chunks.size() == chunks)
            {
                FreeWithLabel(chunk, m_Label);
                return nullptr;
            }
        }
        return &(*this)[m_Size];
    }

    size_type m_ElementsPerChunk;
    size_type m_Size;
    MemLabelId m_Label;
    dynamic_array<T*> m_Chunks;
};
