#pragma once
// A pointer stored as the signed distance in bytes from the pointer's own address to its target;
// 0 is null. Structures built from these can be moved as one block without fixing pointers up. The
// distance is 64 bits wide, as in blobs written for the running platform.
#include <cstddef>
#include <cstdint>

template<class T>
class OffsetPtr
{
public:
    typedef T value_type;

    OffsetPtr() : m_Offset(0) {}
    // A copy points at the same target from its own address.
    OffsetPtr(const OffsetPtr& other) : m_Offset(0) { Set(other.Get()); }
    OffsetPtr& operator=(const OffsetPtr& other)
    {
        Set(other.Get());
        return *this;
    }

    void Set(T* target)
    {
        m_Offset = target == nullptr ? 0 : int64_t(reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this));
    }
    OffsetPtr& operator=(T* target)
    {
        Set(target);
        return *this;
    }

    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + intptr_t(m_Offset));
    }
    bool IsNull() const { return m_Offset == 0; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t i) const { return Get()[i]; }

    int64_t GetOffset() const { return m_Offset; }

private:
    int64_t m_Offset;
};
