#pragma once
// The engine's growable array. Storage is taken under the array's label; the top bit of the
// capacity marks storage the array does not own (it is never freed or reallocated in place).
// Allocation failures (already reported by the allocator) leave the array unchanged; the calls
// that must hand out a new element (emplace_back, emplace_back_uninitialized) stop the process
// instead of writing through a null block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include "Runtime/Memory/MemoryMacros.h"

namespace dynamic_array_detail
{
    // Posts the failure as a fatal log entry and ends the process.
    [[noreturn]] void OutOfMemory(size_t elementSize, size_t count);
}

template<typename T, size_t Align = alignof(T)>
class dynamic_array
{
public:
    typedef T value_type;
    typedef size_t size_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef T& reference;
    typedef const T& const_reference;

    static constexpr size_t kAlignment = Align > alignof(T) ? Align : alignof(T);
    static constexpr size_type kNotOwnedBit = size_type(1) << (sizeof(size_type) * 8 - 1);

    dynamic_array() : m_data(nullptr), m_label(kMemDynamicArray), m_size(0), m_capacity(0) {}
    explicit dynamic_array(MemLabelId label) : m_data(nullptr), m_label(label), m_size(0), m_capacity(0) {}
    dynamic_array(size_type count, MemLabelId label) : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        resize_initialized(count, T());
    }
    dynamic_array(size_type count, const T& value, MemLabelId label) : m_data(nullptr), m_label(label), m_size(0), m_capacity(0)
    {
        resize_initialized(count, value);
    }
    dynamic_array(const dynamic_array& other) : m_data(nullptr), m_label(other.m_label), m_size(0), m_capacity(0)
    {
        assign(other.begin(), other.end());
    }
    dynamic_array(dynamic_array&& other) noexcept
        : m_data(other.m_data), m_label(other.m_label), m_size(other.m_size), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
    }
    ~dynamic_array() { clear_dealloc(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this == &other)
            return *this;
        if (m_label != other.m_label)
            return *this = static_cast<const dynamic_array&>(other);
        clear_dealloc();
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_capacity = 0;
        return *this;
    }

    // Appends a copy; when full the capacity doubles (1 when it was 0).
    void push_back(const T& value)
    {
        if (m_size + 1 > capacity())
        {
            // The value may live in this array: copy it before the storage moves.
            T copy(value);
            if (!grow_for_append())
                return;
            new (m_data + m_size) T(std::move(copy));
        }
        else
            new (m_data + m_size) T(value);
        ++m_size;
    }
    void push_back(T&& value)
    {
        if (m_size + 1 > capacity())
        {
            T moved(std::move(value));
            if (!grow_for_append())
                return;
            new (m_data + m_size) T(std::move(moved));
        }
        else
            new (m_data + m_size) T(std::move(value));
        ++m_size;
    }
    template<typename... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_size + 1 > capacity())
        {
            // The arguments may refer to elements of this array: build the value before growing.
            T value(std::forward<Args>(args)...);
            if (!grow_for_append())
                dynamic_array_detail::OutOfMemory(sizeof(T), growth_target());
            T* p = new (m_data + m_size) T(std::move(value));
            ++m_size;
            return *p;
        }
        T* p = new (m_data + m_size) T(std::forward<Args>(args)...);
        ++m_size;
        return *p;
    }
    // Appends an element whose memory is left as it is (for plain data filled by the caller).
    T& emplace_back_uninitialized()
    {
        static_assert(std::is_trivially_destructible<T>::value, "uninitialized elements need a trivial type");
        if (m_size + 1 > capacity() && !grow_for_append())
            dynamic_array_detail::OutOfMemory(sizeof(T), growth_target());
        return m_data[m_size++];
    }
    void pop_back()
    {
        if (m_size == 0)
            return;
        --m_size;
        m_data[m_size].~T();
    }

    // Makes room for n elements; storage that is not owned is copied into an owned block.
    // Returns false when the allocation failed (the array is unchanged).
    [[nodiscard]] bool reserve(size_type n)
    {
        if (capacity() >= n)
            return true;
        return reallocate(n);
    }
    // Shrinks owned storage to the element count.
    void shrink_to_fit()
    {
        if (!owns_data() || capacity() == m_size)
            return;
        if (m_size == 0)
        {
            clear_dealloc();
            return;
        }
        reallocate(m_size);
    }

    void resize_uninitialized(size_type n, bool doubleOnGrowth = false)
    {
        static_assert(std::is_trivially_destructible<T>::value, "uninitialized elements need a trivial type");
        if (n > capacity() && !grow_to(n, doubleOnGrowth))
            return;
        m_size = n;
    }
    void resize_initialized(size_type n, const T& value = T(), bool doubleOnGrowth = false)
    {
        if (n > capacity())
        {
            T copy(value);
            if (!grow_to(n, doubleOnGrowth))
                return;
            for (size_type i = m_size; i < n; ++i)
                new (m_data + i) T(copy);
        }
        else
        {
            for (size_type i = m_size; i < n; ++i)
                new (m_data + i) T(value);
        }
        for (size_type i = n; i < m_size; ++i)
            m_data[i].~T();
        m_size = n;
    }
    void resize(size_type n) { resize_initialized(n, T()); }

    // Replaces the contents with a copy of [begin, end).
    void assign(const T* begin, const T* end)
    {
        size_type count = static_cast<size_type>(end - begin);
        if (begin >= m_data && begin < m_data + m_size)
        {
            // A range of this array: keep a copy before the elements are replaced.
            dynamic_array tmp(m_label);
            tmp.assign(begin, end);
            if (tmp.size() == count)
                swap_contents(tmp);
            return;
        }
        if (count > capacity() || !owns_data())
        {
            // Never write into memory the array does not own. Take the new block first, so a
            // failure leaves the array untouched.
            if (count == 0)
            {
                clear_dealloc();
                return;
            }
            T* block = allocate(count);
            if (block == nullptr)
                return;
            destroy_range(m_data, m_size);
            release_storage();
            m_data = block;
            m_capacity = count;
        }
        else
            destroy_range(m_data, m_size);
        m_size = 0;
        copy_construct(m_data, begin, count);
        m_size = count;
    }
    // Refers to memory the array does not own (never freed, copied on the first growth).
    void assign_external(T* begin, T* end)
    {
        clear_dealloc();
        m_data = begin;
        m_size = static_cast<size_type>(end - begin);
        m_capacity = m_size | kNotOwnedBit;
    }
    void assign_external(const T* begin, const T* end) { assign_external(const_cast<T*>(begin), const_cast<T*>(end)); }

    // Destroys the elements and frees owned storage; pointer, size and capacity become zero.
    void clear_dealloc()
    {
        destroy_range(m_data, m_size);
        release_storage();
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }
    // Destroys the elements and keeps the storage.
    void clear()
    {
        destroy_range(m_data, m_size);
        m_size = 0;
    }

    // Inserts a copy of [begin, end) before position; grows to max(needed, 2 × capacity).
    iterator insert(iterator position, const T* begin, const T* end)
    {
        size_type index = static_cast<size_type>(position - m_data);
        size_type count = static_cast<size_type>(end - begin);
        if (count == 0)
            return m_data + index;
        if (begin >= m_data && begin < m_data + m_size)
        {
            dynamic_array tmp(m_label);
            tmp.assign(begin, end);
            if (tmp.size() != count)
                return m_data + index;
            return insert(m_data + index, tmp.begin(), tmp.end());
        }
        if (m_size + count > capacity() || !owns_data())
        {
            size_type needed = m_size + count;
            size_type doubled = capacity() * 2;
            if (!reallocate(needed > doubled ? needed : doubled))
                return m_data + index;
        }
        move_tail_up(index, count);
        copy_construct(m_data + index, begin, count);
        m_size += count;
        return m_data + index;
    }
    iterator insert(iterator position, const T& value)
    {
        T copy(value);
        return insert(position, &copy, &copy + 1);
    }
    iterator erase(iterator position) { return erase(position, position + 1); }
    iterator erase(iterator first, iterator last)
    {
        size_type index = static_cast<size_type>(first - m_data);
        size_type count = static_cast<size_type>(last - first);
        if (count == 0)
            return first;
        for (size_type i = index; i + count < m_size; ++i)
            m_data[i] = std::move(m_data[i + count]);
        destroy_range(m_data + m_size - count, count);
        m_size -= count;
        return m_data + index;
    }

    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_label, other.m_label);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    iterator begin() { return m_data; }
    iterator end() { return m_data + m_size; }
    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }
    T& operator[](size_type i) { return m_data[i]; }
    const T& operator[](size_type i) const { return m_data[i]; }
    T& front() { return m_data[0]; }
    const T& front() const { return m_data[0]; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }

    size_type size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_type capacity() const { return m_capacity & ~kNotOwnedBit; }
    bool owns_data() const { return (m_capacity & kNotOwnedBit) == 0; }
    MemLabelId label() const { return m_label; }
    // Only while the array holds no storage: the label of every later block.
    void set_memory_label(MemLabelId label)
    {
        if (m_data == nullptr)
            m_label = label;
    }

private:
    static constexpr size_type max_elements() { return (~kNotOwnedBit) / (sizeof(T) > 0 ? sizeof(T) : 1); }

    size_type growth_target() const { return capacity() == 0 ? 1 : capacity() * 2; }
    bool grow_for_append() { return reallocate(growth_target()); }
    bool grow_to(size_type n, bool doubling)
    {
        size_type target = n;
        if (doubling && capacity() * 2 > n)
            target = capacity() * 2;
        return reallocate(target);
    }

    T* allocate(size_type count)
    {
        if (count == 0 || count > max_elements())
            return nullptr;
        return static_cast<T*>(AllocateWithLabel(count * sizeof(T), kAlignment, m_label, kAllocateOptionNone, __FILE__, __LINE__));
    }
    void release_storage()
    {
        if (m_data != nullptr && owns_data())
            FreeWithLabel(m_data, m_label);
    }
    // Moves the elements into a new owned block of n elements (n >= size).
    bool reallocate(size_type n)
    {
        if (n < m_size)
            n = m_size;
        T* block = allocate(n);
        if (block == nullptr)
            return false;
        if constexpr (std::is_trivially_copyable<T>::value)
        {
            if (m_size != 0)
                memcpy(static_cast<void*>(block), m_data, m_size * sizeof(T));
        }
        else
        {
            if (owns_data())
            {
                for (size_type i = 0; i < m_size; ++i)
                {
                    new (block + i) T(std::move(m_data[i]));
                    m_data[i].~T();
                }
            }
            else
            {
                // Not ours: copy and leave the originals alone.
                for (size_type i = 0; i < m_size; ++i)
                    new (block + i) T(m_data[i]);
            }
        }
        release_storage();
        m_data = block;
        m_capacity = n;
        return true;
    }
    void move_tail_up(size_type index, size_type count)
    {
        if constexpr (std::is_trivially_copyable<T>::value)
            memmove(static_cast<void*>(m_data + index + count), m_data + index, (m_size - index) * sizeof(T));
        else
        {
            for (size_type i = m_size; i-- > index;)
            {
                new (m_data + i + count) T(std::move(m_data[i]));
                m_data[i].~T();
            }
        }
    }
    static void copy_construct(T* dst, const T* src, size_type count)
    {
        if constexpr (std::is_trivially_copyable<T>::value)
        {
            if (count != 0)
                memcpy(static_cast<void*>(dst), src, count * sizeof(T));
        }
        else
        {
            for (size_type i = 0; i < count; ++i)
                new (dst + i) T(src[i]);
        }
    }
    void destroy_range(T* p, size_type count)
    {
        if constexpr (!std::is_trivially_destructible<T>::value)
        {
            // Elements of storage that is not ours are someone else's to destroy.
            if (owns_data())
                for (size_type i = 0; i < count; ++i)
                    p[i].~T();
        }
        else
        {
            (void)p;
            (void)count;
        }
    }
    void swap_contents(dynamic_array& other)
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    T* m_data;
    MemLabelId m_label;
    size_type m_size;
    size_type m_capacity;
};
