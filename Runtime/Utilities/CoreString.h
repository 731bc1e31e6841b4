/*
 * Declares a growable string template whose storage mode follows from the data pointer and the
 * capacity alone, so there is no mode field to keep in step. Reads go through c_str(), which picks
 * the data pointer or the inline buffer; writes go through mutable_data() or a member that first
 * copies or gives up external text. The many overloads narrow down to a few workers that take a
 * pointer and a length, and to resize_impl(). Searches return indices, with npos for no match.
 */
#pragma once
// The engine string. Three storage modes:
//  - inline:   data pointer null, up to 15 characters and the terminator in a 16-byte buffer;
//  - heap:     data points at an owned block of capacity + 1 bytes taken under the string's label;
//  - external: data set and capacity 0; the characters belong to someone else and must outlive the
//              string. Any mutable access first makes an owned copy.
// Allocation failures (the allocator has already reported them) leave the string unchanged.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreStringFwd.h"

namespace core
{
    // Holds the fields apart from the operations. basic_string derives from it and takes the
    // inline sizes from it, so another Storage must offer the same members and constants.
    template<typename T>
    class StringStorageDefault
    {
    public:
        typedef size_t size_type;
        // For char this is 16 characters, 15 of them usable beside the terminator; a 2-byte T gets
        // 8 and 7.
        static constexpr size_type kInlineBufferSize = 16 / sizeof(T);
        static constexpr size_type kInlineCapacity = kInlineBufferSize - 1;

    protected:
        T* m_data;              // null while the text is inline
        // Both members share the same bytes: storing m_capacity destroys inline text, and filling
        // m_buffer destroys the capacity. Save or copy the one before writing the other.
        union
        {
            size_type m_capacity;                // heap: allocated characters; external: 0
            T m_buffer[kInlineBufferSize];       // inline: the characters themselves
        };
        // Counts characters without the terminator, in all three modes.
        size_type m_size;
        // A heap block is allocated and freed under this label, so the label may change only
        // together with the storage.
        MemLabelId m_label;
    };

    template<typename T, typename Storage>
    class basic_string : public Storage
    {
        using Storage::m_data;
        using Storage::m_capacity;
        using Storage::m_buffer;
        using Storage::m_size;
        using Storage::m_label;

    public:
        typedef T value_type;
        typedef size_t size_type;
        typedef ptrdiff_t difference_type;
        typedef T& reference;
        typedef const T& const_reference;
        typedef T* iterator;
        typedef const T* const_iterator;
        // The largest size_type value: as a length it means "up to the end", as a search result
        // "not found".
        static constexpr size_type npos = static_cast<size_type>(-1);
        static constexpr size_type kInlineCapacity = Storage::kInlineCapacity;

        basic_string() { init(kMemString); }
        explicit basic_string(MemLabelId label) { init(label); }
        basic_string(const T* text, MemLabelId label = kMemString);
        basic_string(const T* text, size_type length, MemLabelId label = kMemString);
        basic_string(size_type count, T ch, MemLabelId label = kMemString);
        // Takes the other string's label. A copy of an external string refers to the same outside
        // characters, so they must outlive the copy too.
        basic_string(const basic_string& other);
        basic_string(basic_string&& other) noexcept;
        ~basic_string();

        basic_string& operator=(const basic_string& other) { return assign(other); }
        basic_string& operator=(basic_string&& other) noexcept;
        basic_string& operator=(const T* text) { return assign(text); }
        basic_string& operator=(T ch) { return assign(&ch, 1); }

        // The text may be part of this string; a null text counts as empty whatever the length.
        basic_string& assign(const T* text, size_type length);
        basic_string& assign(const T* text);
        basic_string& assign(const basic_string& other);
        // Both pos and n are clipped to the other string, so a pos past its end assigns the empty
        // string.
        basic_string& assign(const basic_string& other, size_type pos, size_type n = npos);
        basic_string& assign(size_type count, T ch);
        // Refers to characters the string does not own; they must outlive it.
        basic_string& assign_external(const T* text, size_type length);
        basic_string& assign_external(const T* text);

        // Reallocates to exactly n characters whenever n is at least the current capacity.
        void reserve(size_type n);
        // Grows when n exceeds the capacity: to twice the capacity when that suffices and doubling
        // is allowed, else to n. New characters are zero.
        void resize(size_type n) { resize_impl(n, T(), false); }
        void resize(size_type n, bool allowDoubling) { resize_impl(n, T(), allowDoubling); }
        void resize(size_type n, T ch) { resize_impl(n, ch, false); }
        void clear();
        void swap(basic_string& other) noexcept;

        basic_string& append(const T* text, size_type n);
        basic_string& append(const T* text);
        basic_string& append(const basic_string& other) { return append(other.c_str(), other.size()); }
        basic_string& append(size_type count, T ch);
        void push_back(T ch) { append(&ch, 1); }
        void pop_back() { if (m_size != 0) erase(m_size - 1, 1); }
        basic_string& operator+=(const basic_string& other) { return append(other.c_str(), other.size()); }
        basic_string& operator+=(const T* text) { return append(text); }
        basic_string& operator+=(T ch) { return append(&ch, 1); }

        // A pos at or past the end appends. The text may be part of this string.
        basic_string& insert(size_type pos, const T* text, size_type n);
        basic_string& insert(size_type pos, const T* text);
        basic_string& insert(size_type pos, const basic_string& other) { return insert(pos, other.c_str(), other.size()); }
        basic_string& insert(size_type pos, size_type count, T ch);
        // With the defaults it removes all the text but, unlike clear(), first makes an owned copy
        // of external characters.
        basic_string& erase(size_type pos = 0, size_type n = npos);
        iterator erase(const_iterator position);
        basic_string& replace(size_type pos, size_type n, const T* text, size_type textLength);
        basic_string& replace(size_type pos, size_type n, const T* text);
        basic_string& replace(size_type pos, size_type n, const basic_string& other) { return replace(pos, n, other.c_str(), other.size()); }

        basic_string substr(size_type pos = 0, size_type n = npos) const;

        // The text needs no terminator here because n gives its length; the overload without n
        // measures up to the first zero.
        size_type find(const T* text, size_type pos, size_type n) const;
        size_type find(const T* text, size_type pos = 0) const;
        size_type find(const basic_string& other, size_type pos = 0) const { return find(other.c_str(), pos, other.size()); }
        size_type find(T ch, size_type pos = 0) const;
        size_type rfind(const T* text, size_type pos, size_type n) const;
        size_type rfind(const T* text, size_type pos = npos) const;
        size_type rfind(const basic_string& other, size_type pos = npos) const { return rfind(other.c_str(), pos, other.size()); }
        // Last occurrence at or before pos (a pos past the end means the last character).
        size_type rfind(T ch, size_type pos = npos) const;
        // The set is a zero-terminated list of characters, so a zero character in the string never
        // counts as a member of it.
        size_type find_first_of(const T* set, size_type pos = 0) const;
        size_type find_first_of(T ch, size_type pos = 0) const { return find(ch, pos); }
        size_type find_first_not_of(const T* set, size_type pos = 0) const;
        size_type find_first_not_of(T ch, size_type pos = 0) const;
        size_type find_last_of(const T* set, size_type pos = npos) const;
        size_type find_last_of(T ch, size_type pos = npos) const { return rfind(ch, pos); }
        size_type find_last_not_of(const T* set, size_type pos = npos) const;
        size_type find_last_not_of(T ch, size_type pos = npos) const;

        // <0, 0, >0; characters compared unsigned, a shorter prefix orders first.
        int compare(const basic_string& other) const;
        int compare(const T* text) const;
        int compare(size_type pos, size_type n, const T* text) const;

        // No terminator is added for external text: the result is terminated only if the
        // characters given to assign_external() were.
        const T* c_str() const { return m_data != nullptr ? m_data : m_buffer; }
        const T* data() const { return c_str(); }
        // On an external string this may switch to new storage, so pointers taken earlier go on
        // referring to the outside characters.
        T* data() { return mutable_data(); }
        size_type size() const { return m_size; }
        size_type length() const { return m_size; }
        bool empty() const { return m_size == 0; }
        size_type capacity() const;
        // With this bound (capacity + 1) * sizeof(T) stays within half the size_t range, so the
        // byte count of a block cannot overflow.
        static constexpr size_type max_size() { return (npos >> 1) / sizeof(T) - 1; }
        MemLabelId label() const { return m_label; }
        // Heap and inline text is owned; external text is not.
        bool owns_data() const { return m_data == nullptr || m_capacity != 0; }
        // Capacity 0 is free to serve as the mark because heap blocks are made only for more than
        // kInlineCapacity characters.
        bool is_external() const { return m_data != nullptr && m_capacity == 0; }

        // There is no range check; on owned text, i equal to size() reads the terminator.
        const T& operator[](size_type i) const { return c_str()[i]; }
        // Writing a zero character through the reference does not change size(), which is kept
        // separately.
        T& operator[](size_type i) { return mutable_data()[i]; }
        const T& front() const { return c_str()[0]; }
        // Needs a non-empty string, since m_size - 1 wraps around at size 0.
        const T& back() const { return c_str()[m_size - 1]; }
        T& back() { return mutable_data()[m_size - 1]; }

        const_iterator begin() const { return c_str(); }
        const_iterator end() const { return c_str() + m_size; }
        // On external text, whichever of begin() and end() runs first makes the owned copy that
        // the other then uses.
        iterator begin() { return mutable_data(); }
        iterator end() { return mutable_data() + m_size; }

    private:
        // Sets up an empty inline string without freeing anything, so a heap block must have been
        // released or handed on before.
        void init(MemLabelId label)
        {
            m_data = nullptr;
            m_capacity = 0;
            m_buffer[0] = T();
            m_size = 0;
            m_label = label;
        }
        bool is_heap() const { return m_data != nullptr && m_capacity != 0; }
        T* inline_buffer() { return m_buffer; }
        T* mutable_data();
        T* allocate_block(size_type capacity);
        void free_heap();
        bool reallocate(size_type newCapacity);
        void resize_impl(size_type n, T ch, bool allowDoubling);
    };

    // Comparing the sizes first settles strings of different length without reading their
    // characters.
    template<typename T, typename S>
    inline bool operator==(const basic_string<T, S>& a, const basic_string<T, S>& b)
    {
        return a.size() == b.size() && a.compare(b) == 0;
    }
    // The plain text operand must be non-null and terminated, as compare(const T*) reads it until
    // a difference or its end.
    template<typename T, typename S>
    inline bool operator==(const basic_string<T, S>& a, const T* b) { return a.compare(b) == 0; }
    template<typename T, typename S>
    inline bool operator==(const T* a, const basic_string<T, S>& b) { return b.compare(a) == 0; }
    template<typename T, typename S>
    inline bool operator!=(const basic_string<T, S>& a, const basic_string<T, S>& b) { return !(a == b); }
    template<typename T, typename S>
    inline bool operator!=(const basic_string<T, S>& a, const T* b) { return !(a == b); }
    template<typename T, typename S>
    inline bool operator!=(const T* a, const basic_string<T, S>& b) { return !(b == a); }
    template<typename T, typename S>
    inline bool operator<(const basic_string<T, S>& a, const basic_string<T, S>& b) { return a.compare(b) < 0; }
    template<typename T, typename S>
    inline bool operator>(const basic_string<T, S>& a, const basic_string<T, S>& b) { return b.compare(a) < 0; }
    template<typename T, typename S>
    inline bool operator<=(const basic_string<T, S>& a, const basic_string<T, S>& b) { return a.compare(b) <= 0; }
    template<typename T, typename S>
    inline bool operator>=(const basic_string<T, S>& a, const basic_string<T, S>& b) { return a.compare(b) >= 0; }

    // Concatenation: the result takes the label of the string operand (the first one of two strings).
    template<typename T, typename S>
    basic_string<T, S> operator+(const basic_string<T, S>& a, const basic_string<T, S>& b);
    template<typename T, typename S>
    basic_string<T, S> operator+(const basic_string<T, S>& a, const T* b);
    template<typename T, typename S>
    basic_string<T, S> operator+(const T* a, const basic_string<T, S>& b);
    template<typename T, typename S>
    basic_string<T, S> operator+(const basic_string<T, S>& a, T b);

    // These lines keep units that include this header from instantiating the char versions
    // themselves. Another character type needs its own instantiation in a unit that includes
    // CoreStringImpl.h.
    extern template class basic_string<char, StringStorageDefault<char>>;
    extern template basic_string<char> operator+(const basic_string<char>&, const basic_string<char>&);
    extern template basic_string<char> operator+(const basic_string<char>&, const char*);
    extern template basic_string<char> operator+(const char*, const basic_string<char>&);
    extern template basic_string<char> operator+(const basic_string<char>&, char);
}
