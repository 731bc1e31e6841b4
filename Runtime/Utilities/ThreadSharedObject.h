#pragma once
// Base of reference-counted objects shared between threads: a memory label and an atomic reference
// count that starts at 1. Dropping the last reference destroys the object and frees its memory under
// its label, so such objects are created with VELTO_NEW under that same label.
#include <atomic>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryMacros.h"

template<class T>
class ThreadSharedObject
{
public:
    explicit ThreadSharedObject(MemLabelId label) : m_Label(label), m_RefCount(1) {}
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() const
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            T* self = const_cast<T*>(static_cast<const T*>(this));
            MemLabelId label = m_Label;
            self->~T();
            FreeWithLabel(self, label);
        }
    }

    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

protected:
    ~ThreadSharedObject() = default;

private:
    MemLabelId m_Label;
    mutable std::atomic<int> m_RefCount;
};
