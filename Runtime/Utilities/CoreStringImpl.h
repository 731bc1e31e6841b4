/*
 * Carries out the string's storage changes, edits, searches and comparisons. Larger storage comes
 * from reallocate(), or from a fresh block in assign(), and both fill the new block before giving
 * up the old one. Edits clip positions that are out of range, and they cope with source text
 * inside the string itself by finding it again after a move, by inserting a temporary copy, or by
 * building the result aside. A failed allocation shows as false from reallocate() and as an
 * unchanged size after resize_impl().
 */
#pragma once
// Member definitions of core::basic_string. Included only by the units that instantiate it
// (CoreString.cpp for char); everyone else includes CoreString.h.
#include <cstring>
#include <type_traits>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/CoreString.h"

namespace core
{
namespace string_detail
{
    // Counts up to the first zero character, so s must be non-null and terminated.
    template<typename T>
    inline size_t Length(const T* s)
    {
        size_t n = 0;
        while (s[n] != T())
            ++n;
        return n;
    }
    template<typename T>
    inline bool Contains(const T* set, T ch)
    {
        for (; *set != T(); ++set)
            if (*set == ch)
                return true;
        return false;
    }
    // Characters are compared as unsigned: a char of 0xE9, negative where char is signed, orders
    // after 'z' (0x7A) and not before it. Zero characters do not stop the comparison; only n or a
    // difference does.
    template<typename T>
    inline int CompareChars(const T* a, const T* b, size_t n)
    {
        typedef typename std::make_unsigned<T>::type U;
        for (size_t i = 0; i < n; ++i)
        {
            if (a[i] != b[i])
                return static_cast<U>(a[i]) < static_cast<U>(b[i]) ? -1 : 1;
        }
        return 0;
    }
    // The end is included, so a pointer to the terminator counts as inside. With bytes 0, only
    // begin itself does.
    inline bool Overlaps(const void* p, const void* begin, size_t bytes)
    {
        const char* c = static_cast<const char*>(p);
        const char* b = static_cast<const char*>(begin);
        return c >= b && c <= b + bytes;
    }
    // First index from pos onwards whose character matches, or -1 (npos).
    template<typename T, typename Match>
    inline size_t ScanForward(const T* s, size_t size, size_t pos, Match match)
    {
        // A pos at or past size runs no step and gives -1.
        for (size_t i = pos; i < size; ++i)
            if (match(s[i]))
                return i;
        return static_cast<size_t>(-1);
    }
    // Last index at or before pos (clamped to the last character) that matches, or -1 (npos).
    template<typename T, typename Match>
    inline size_t ScanBackward(const T* s, size_t size, size_t pos, Match match)
    {
        if (size == 0)
            return static_cast<size_t>(-1);
        if (pos >= size)
            pos = size - 1;
        // The test comes before the decrement, so index 0 is still visited and the wrapped value
        // is never used: starting from pos 2 the loop sees 2, 1, 0.
        for (size_t i = pos + 1; i-- > 0;)
            if (match(s[i]))
                return i;
        return static_cast<size_t>(-1);
    }
}

#define CORE_STRING_TEMPLATE template<typename T, typename S>
#define CORE_STRING basic_string<T, S>

CORE_STRING_TEMPLATE
CORE_STRING::basic_string(const T* text, MemLabelId label)
{
    init(label);
    // The test protects Length(), which reads its argument at once; a null text leaves the string
    // empty.
    if (text != nullptr)
        assign(text, string_detail::Length(text));
}

CORE_STRING_TEMPLATE
CORE_STRING::basic_string(const T* text, size_type length, MemLabelId label)
{
    init(label);
    assign(text, length);
}

CORE_STRING_TEMPLATE
CORE_STRING::basic_string(size_type count, T ch, MemLabelId label)
{
    init(label);
    assign(count, ch);
}

CORE_STRING_TEMPLATE
CORE_STRING::basic_string(const basic_string& other)
{
    // The label has to be in place before assign(), which allocates under it when the text is too
    // long for the buffer.
    init(other.m_label);
    assign(other);
}

CORE_STRING_TEMPLATE
CORE_STRING::basic_string(basic_string&& other) noexcept
{
    m_data = other.m_data;
    // The whole buffer is copied because its bytes hold either the inline text or, through the
    // union, the capacity of the block. Emptying the other string afterwards leaves one owner to
    // free that block.
    memcpy(static_cast<void*>(m_buffer), other.m_buffer, sizeof(m_buffer));
    m_size = other.m_size;
    m_label = other.m_label;
    other.init(other.m_label);
}

CORE_STRING_TEMPLATE
CORE_STRING::~basic_string()
{
    free_heap();
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::operator=(basic_string&& other) noexcept
{
    if (this == &other)
        return *this;
    // A block must be freed under the label it was allocated with. When the labels differ, the
    // text is therefore assigned as from a const string, and the other string keeps its own
    // storage.
    if (m_label != other.m_label)
        return assign(other);
    free_heap();
    m_data = other.m_data;
    memcpy(static_cast<void*>(m_buffer), other.m_buffer, sizeof(m_buffer));
    m_size = other.m_size;
    other.init(other.m_label);
    return *this;
}

CORE_STRING_TEMPLATE
typename CORE_STRING::size_type CORE_STRING::capacity() const
{
    if (m_data == nullptr)
        return kInlineCapacity;
    // External text reports its size as capacity, so whatever adds characters finds the string
    // full and moves it to storage of its own.
    return m_capacity != 0 ? m_capacity : m_size;
}

CORE_STRING_TEMPLATE
T* CORE_STRING::allocate_block(size_type capacity)
{
    // An oversized request gives null just as a failed allocation does, so callers have one
    // failure path. The capacity leaves out the terminator: 20 characters of char take 21 bytes.
    if (capacity > max_size())
        return nullptr;
    return static_cast<T*>(AllocateWithLabel((capacity + 1) * sizeof(T), 16, m_label, kAllocateOptionNone, __FILE__, __LINE__));
}

CORE_STRING_TEMPLATE
void CORE_STRING::free_heap()
{
    // Inline and external text need no freeing, so for them only the pointer is cleared. Size and
    // union bytes keep their old values, and the caller must set up the new storage, except in the
    // destructor.
    if (is_heap())
        FreeWithLabel(m_data, m_label);
    m_data = nullptr;
}

// Moves the current characters into storage of the given capacity (inline when it fits).
// Returns false, with the string unchanged, when the allocation failed.
CORE_STRING_TEMPLATE
bool CORE_STRING::reallocate(size_type newCapacity)
{
    // Text is never cut here: a request below the size is raised to it.
    if (newCapacity < m_size)
        newCapacity = m_size;
    if (newCapacity <= kInlineCapacity)
    {
        if (m_data == nullptr)
            return true;
        T* old = m_data;
        // Must be read before the memcpy below, which overwrites m_capacity with characters.
        bool owned = m_capacity != 0;
        memcpy(static_cast<void*>(m_buffer), old, m_size * sizeof(T));
        m_buffer[m_size] = T();
        if (owned)
            FreeWithLabel(old, m_label);
        m_data = nullptr;
        return true;
    }
    // reserve() gets here when n equals the current capacity; another block of that size would
    // gain nothing.
    if (is_heap() && newCapacity == m_capacity)
        return true;
    T* block = allocate_block(newCapacity);
    if (block == nullptr)
        return false;
    // The copy has to come before free_heap() and before m_capacity is stored, since c_str() may
    // be the old block or the inline buffer that shares its bytes with m_capacity.
    memcpy(static_cast<void*>(block), c_str(), m_size * sizeof(T));
    block[m_size] = T();
    free_heap();
    m_data = block;
    m_capacity = newCapacity;
    return true;
}

CORE_STRING_TEMPLATE
T* CORE_STRING::mutable_data()
{
    // Asking for just the size gives the smallest owned copy: inline when it fits, else a block
    // without spare room.
    if (is_external())
        reallocate(m_size);
    // On a failed copy the external characters are handed out; the string stays valid.
    return m_data != nullptr ? m_data : m_buffer;
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::assign(const T* text, size_type length)
{
    if (text == nullptr)
        length = 0;
    // External strings skip this part, because their characters belong to someone else and must
    // not be written.
    if (owns_data())
    {
        T* own = m_data != nullptr ? m_data : m_buffer;
        if (length != 0 && string_detail::Overlaps(text, own, m_size * sizeof(T)))
        {
            // A part of the string itself: clip to what is there and move it to the front.
            size_type offset = static_cast<size_type>(text - own);
            // For "abcdef" and a text starting at its 'c', offset is 2 and 4 characters remain:
            // length 3 gives "cde", length 10 is clipped to 4 and gives "cdef".
            if (length > m_size - offset)
                length = m_size - offset;
            memmove(static_cast<void*>(own), text, length * sizeof(T));
            own[length] = T();
            m_size = length;
            return *this;
        }
        // Storage that is large enough is reused, so a heap string keeps its block even for a
        // short text.
        if (length <= capacity())
        {
            if (length != 0)
                memmove(static_cast<void*>(own), text, length * sizeof(T));
            own[length] = T();
            m_size = length;
            return *this;
        }
    }
    // New storage: inline when short, else a block of exactly length + 1 characters.
    if (length <= kInlineCapacity)
    {
        // Only an external string gets here; its characters stay where they are.
        m_data = nullptr;
        memcpy(static_cast<void*>(m_buffer), text, length * sizeof(T));
        m_buffer[length] = T();
        m_size = length;
        return *this;
    }
    // The old storage is released only after the new block is filled, so a failed allocation
    // leaves the old text in place.
    T* block = allocate_block(length);
    if (block == nullptr)
        return *this;
    memcpy(static_cast<void*>(block), text, length * sizeof(T));
    block[length] = T();
    free_heap();
    m_data = block;
    m_capacity = length;
    m_size = length;
    return *this;
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::assign(const T* text)
{
    return assign(text, text != nullptr ? string_detail::Length(text) : 0);
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::assign(const basic_string& other)
{
    if (this == &other)
        return *this;
    // Only the reference is passed on, without copying characters; this string keeps its own
    // label.
    if (other.is_external())
        return assign_external(other.m_data, other.m_size);
    return assign(other.c_str(), other.size());
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::assign(const basic_string& other, size_type pos, size_type n)
{
    if (pos > other.size())
        pos = other.size();
    if (n > other.size() - pos)
        n = other.size() - pos;
    return assign(other.c_str() + pos, n);
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::assign(size_type count, T ch)
{
    // clear() keeps a heap block, so append() fills it again when count characters fit.
    clear();
    return append(count, ch);
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::assign_external(const T* text, size_type length)
{
    // The text must lie outside this string's own storage, which is given up here.
    free_heap();
    if (text == nullptr)
    {
        init(m_label);
        return *this;
    }
    m_data = const_cast<T*>(text);
    m_capacity = 0;
    m_size = length;
    return *this;
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::assign_external(const T* text)
{
    return assign_external(text, text != nullptr ? string_detail::Length(text) : 0);
}

CORE_STRING_TEMPLATE
void CORE_STRING::reserve(size_type n)
{
    // A smaller n does nothing, so reserve() never shrinks. For external text the capacity is the
    // size, so reserving that much or more makes the string owned.
    if (n >= capacity())
        reallocate(n);
}

CORE_STRING_TEMPLATE
void CORE_STRING::resize_impl(size_type n, T ch, bool allowDoubling)
{
    size_type cap = capacity();
    if (n > cap)
    {
        // Doubling spares repeated appends an allocation each time. From capacity 15, n = 20 gives
        // 30, while n = 40 gives exactly 40. The max_size() test keeps 2 * cap from overflowing.
        size_type target = (allowDoubling && cap <= max_size() / 2 && n < 2 * cap) ? 2 * cap : n;
        if (!reallocate(target))
            return;
    }
    else if (is_external())
    {
        // Even shrinking writes a terminator, which must not land in someone else's characters, so
        // the text is copied first.
        if (!reallocate(m_size))
            return;
    }
    T* p = m_data != nullptr ? m_data : m_buffer;
    // Runs only when growing. When shrinking, the terminator at n cuts the text and the storage
    // stays as large as it was.
    for (size_type i = m_size; i < n; ++i)
        p[i] = ch;
    p[n] = T();
    m_size = n;
}

CORE_STRING_TEMPLATE
void CORE_STRING::clear()
{
    // Dropping the pointer makes an external string inline and leaves the outside characters
    // untouched; a heap string keeps its block.
    if (is_external())
        m_data = nullptr;
    T* p = m_data != nullptr ? m_data : m_buffer;
    p[0] = T();
    m_size = 0;
}

CORE_STRING_TEMPLATE
void CORE_STRING::swap(basic_string& other) noexcept
{
    if (this == &other)
        return;
    // Nothing is allocated. The buffer bytes carry the capacity of a heap block, and the label
    // moves along because that block must be freed under it.
    T* data = m_data;
    T buffer[S::kInlineBufferSize];
    memcpy(static_cast<void*>(buffer), m_buffer, sizeof(buffer));
    size_type size = m_size;
    MemLabelId label = m_label;
    m_data = other.m_data;
    memcpy(static_cast<void*>(m_buffer), other.m_buffer, sizeof(buffer));
    m_size = other.m_size;
    m_label = other.m_label;
    other.m_data = data;
    memcpy(static_cast<void*>(other.m_buffer), buffer, sizeof(buffer));
    other.m_size = size;
    other.m_label = label;
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::append(const T* text, size_type n)
{
    if (n == 0 || text == nullptr)
        return *this;
    // Written as a subtraction so that a huge n cannot wrap the sum. Text that would exceed the
    // limit is dropped whole, not cut.
    if (n > max_size() - m_size)
        return *this;
    size_type newSize = m_size + n;
    size_type cap = capacity();
    if (newSize > cap || is_external())
    {
        // The source may be part of the string itself: find it again after the move.
        const T* old = c_str();
        bool inside = string_detail::Overlaps(text, old, m_size * sizeof(T));
        size_type offset = inside ? static_cast<size_type>(text - old) : 0;
        size_type target = newSize;
        // With 10 characters inline, appending 8 needs 18, which is below 2 * 15, so the target
        // becomes 30.
        if (newSize > cap && cap <= max_size() / 2 && newSize < 2 * cap)
            target = 2 * cap;
        // A short result from external text goes into the inline buffer instead of a doubled
        // block: with 10 external characters and 3 more, target is 20, but the 13 fit inline, so
        // only the present 10 are moved there.
        if (!is_external() || newSize > kInlineCapacity)
        {
            if (!reallocate(target))
                return *this;
        }
        else if (!reallocate(m_size))
            return *this;
        if (inside)
            text = c_str() + offset;
    }
    T* p = m_data != nullptr ? m_data : m_buffer;
    // memmove, because the source may be this string's own text.
    memmove(static_cast<void*>(p + m_size), text, n * sizeof(T));
    p[newSize] = T();
    m_size = newSize;
    return *this;
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::append(const T* text)
{
    return text != nullptr ? append(text, string_detail::Length(text)) : *this;
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::append(size_type count, T ch)
{
    size_type oldSize = m_size;
    if (count == 0)
        return *this;
    // resize_impl() fills the new places with ch and may double the capacity; when it fails, the
    // string is as before.
    resize_impl(oldSize + count, ch, true);
    return *this;
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::insert(size_type pos, const T* text, size_type n)
{
    if (pos >= m_size)
        return append(text, n);
    if (n == 0 || text == nullptr)
        return *this;
    if (string_detail::Overlaps(text, c_str(), m_size * sizeof(T)))
    {
        // Opening the gap would shift the very characters the text points at, so a copy is
        // inserted instead. The copy lies outside this string, so the nested call does not take
        // this branch again.
        basic_string copy(text, n, m_label);
        return insert(pos, copy.c_str(), copy.size());
    }
    size_type oldSize = m_size;
    resize_impl(oldSize + n, T(), true);
    // resize_impl() returns nothing; a size that has not grown is the sign that the allocation
    // failed.
    if (m_size != oldSize + n)
        return *this;
    T* p = m_data != nullptr ? m_data : m_buffer;
    // Inserting "XY" at 1 into "abcd" moves "bcd" from index 1 to 3, and the memcpy then fills the
    // gap: "aXYbcd".
    memmove(static_cast<void*>(p + pos + n), p + pos, (oldSize - pos) * sizeof(T));
    memcpy(static_cast<void*>(p + pos), text, n * sizeof(T));
    return *this;
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::insert(size_type pos, const T* text)
{
    return text != nullptr ? insert(pos, text, string_detail::Length(text)) : *this;
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::insert(size_type pos, size_type count, T ch)
{
    basic_string fill(count, ch, m_label);
    return insert(pos, fill.c_str(), fill.size());
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::erase(size_type pos, size_type n)
{
    if (pos >= m_size)
        return *this;
    if (n > m_size - pos)
        n = m_size - pos;
    T* p = mutable_data();
    // Being external still means the copy failed, and the outside characters must not be changed.
    if (is_external())
        return *this;
    // Erasing 2 characters at 1 from "abcdef" moves the 3 characters "def" to index 1 and gives
    // "adef". The terminator is not part of the move, so it is written afterwards.
    memmove(static_cast<void*>(p + pos), p + pos + n, (m_size - pos - n) * sizeof(T));
    m_size -= n;
    p[m_size] = T();
    return *this;
}

CORE_STRING_TEMPLATE
typename CORE_STRING::iterator CORE_STRING::erase(const_iterator position)
{
    // The index is taken first, because erase() may copy external text to new storage while
    // position still points at the old characters. The result points at the character that
    // followed the erased one.
    size_type pos = static_cast<size_type>(position - c_str());
    erase(pos, 1);
    return mutable_data() + pos;
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::replace(size_type pos, size_type n, const T* text, size_type textLength)
{
    if (pos > m_size)
        pos = m_size;
    if (n > m_size - pos)
        n = m_size - pos;
    // The result is built aside, so the text may be part of this string, whose characters stay put
    // until the swap. Replacing 2 characters at 1 of "abcdef" by "XYZ" reserves 6 - 2 + 3 = 7 and
    // gives "aXYZdef".
    basic_string result(m_label);
    result.reserve(m_size - n + textLength);
    result.append(c_str(), pos);
    result.append(text, textLength);
    result.append(c_str() + pos + n, m_size - pos - n);
    // An append that failed leaves the result short; it is then discarded and this string keeps
    // its text.
    if (result.size() == m_size - n + textLength)
        swap(result);
    return *this;
}

CORE_STRING_TEMPLATE
CORE_STRING& CORE_STRING::replace(size_type pos, size_type n, const T* text)
{
    return replace(pos, n, text, text != nullptr ? string_detail::Length(text) : 0);
}

CORE_STRING_TEMPLATE
CORE_STRING CORE_STRING::substr(size_type pos, size_type n) const
{
    if (pos > m_size)
        pos = m_size;
    if (n > m_size - pos)
        n = m_size - pos;
    // The part is copied under this string's label, so the result owns its characters even when
    // this string is external.
    return basic_string(c_str() + pos, n, m_label);
}

CORE_STRING_TEMPLATE
typename CORE_STRING::size_type CORE_STRING::find(const T* text, size_type pos, size_type n) const
{
    // An empty text is found at pos itself, the end of the string included.
    if (n == 0)
        return pos <= m_size ? pos : npos;
    if (pos >= m_size || n > m_size - pos)
        return npos;
    const T* s = c_str();
    // The bound keeps each comparison within the string: with size 5 and n = 2 the last index
    // tried is 3.
    for (size_type i = pos; i + n <= m_size; ++i)
    {
        if (s[i] == text[0] && string_detail::CompareChars(s + i, text, n) == 0)
            return i;
    }
    return npos;
}

CORE_STRING_TEMPLATE
typename CORE_STRING::size_type CORE_STRING::find(const T* text, size_type pos) const
{
    return find(text, pos, string_detail::Length(text));
}

CORE_STRING_TEMPLATE
typename CORE_STRING::size_type CORE_STRING::find(T ch, size_type pos) const
{
    return string_detail::ScanForward(c_str(), m_size, pos, [ch](T c) { return c == ch; });
}

CORE_STRING_TEMPLATE
typename CORE_STRING::size_type CORE_STRING::rfind(const T* text, size_type pos, size_type n) const
{
    if (n > m_size)
        return npos;
    // The last place where the text still fits. In "abcab" a search for "ab" starts at 5 - 2 = 3
    // and finds it there; with pos 2 it starts at 2 and finds index 0. An empty text matches at
    // the start position.
    size_type start = m_size - n;
    if (pos < start)
        start = pos;
    const T* s = c_str();
    for (size_type i = start + 1; i-- > 0;)
    {
        if (string_detail::CompareChars(s + i, text, n) == 0)
            return i;
    }
    return npos;
}

CORE_STRING_TEMPLATE
typename CORE_STRING::size_type CORE_STRING::rfind(const T* text, size_type pos) const
{
    return rfind(text, pos, string_detail::Length(text));
}

CORE_STRING_TEMPLATE
typename CORE_STRING::size_type CORE_STRING::rfind(T ch, size_type pos) const
{
    return string_detail::ScanBackward(c_str(), m_size, pos, [ch](T c) { return c == ch; });
}

CORE_STRING_TEMPLATE
typename CORE_STRING::size_type CORE_STRING::find_first_of(const T* set, size_type pos) const
{
    return string_detail::ScanForward(c_str(), m_size, pos, [set](T c) { return string_detail::Contains(set, c); });
}

CORE_STRING_TEMPLATE
typename CORE_STRING::size_type CORE_STRING::find_first_not_of(const T* set, size_type pos) const
{
    return string_detail::ScanForward(c_str(), m_size, pos, [set](T c) { return !string_detail::Contains(set, c); });
}

CORE_STRING_TEMPLATE
typename CORE_STRING::size_type CORE_STRING::find_first_not_of(T ch, size_type pos) const
{
    return string_detail::ScanForward(c_str(), m_size, pos, [ch](T c) { return c != ch; });
}

CORE_STRING_TEMPLATE
typename CORE_STRING::size_type CORE_STRING::find_last_of(const T* set, size_type pos) const
{
    return string_detail::ScanBackward(c_str(), m_size, pos, [set](T c) { return string_detail::Contains(set, c); });
}

CORE_STRING_TEMPLATE
typename CORE_STRING::size_type CORE_STRING::find_last_not_of(const T* set, size_type pos) const
{
    // For "ab" followed by two spaces and a set holding a space the result is 1, the index of the
    // last character to keep when trimming.
    return string_detail::ScanBackward(c_str(), m_size, pos, [set](T c) { return !string_detail::Contains(set, c); });
}

CORE_STRING_TEMPLATE
typename CORE_STRING::size_type CORE_STRING::find_last_not_of(T ch, size_type pos) const
{
    return string_detail::ScanBackward(c_str(), m_size, pos, [ch](T c) { return c != ch; });
}

CORE_STRING_TEMPLATE
int CORE_STRING::compare(const basic_string& other) const
{
    size_type n = m_size < other.m_size ? m_size : other.m_size;
    int r = string_detail::CompareChars(c_str(), other.c_str(), n);
    if (r != 0)
        return r;
    // When the shared length is equal, the sizes decide: "ab" against "abc" gives -1.
    return m_size < other.m_size ? -1 : (m_size > other.m_size ? 1 : 0);
}

CORE_STRING_TEMPLATE
int CORE_STRING::compare(const T* text) const
{
    typedef typename std::make_unsigned<T>::type U;
    const T* s = c_str();
    size_type i = 0;
    for (; i < m_size; ++i)
    {
        // The text has ended while this string goes on, so this one is greater. That also holds
        // when the string has a zero character at this place, as its size and not a zero marks its
        // end.
        if (text[i] == T())
            return 1;
        if (s[i] != text[i])
            return static_cast<U>(s[i]) < static_cast<U>(text[i]) ? -1 : 1;
    }
    return text[i] == T() ? 0 : -1;
}

CORE_STRING_TEMPLATE
int CORE_STRING::compare(size_type pos, size_type n, const T* text) const
{
    // substr() clips pos and n, and its temporary copy allocates when the part is too long for the
    // inline buffer.
    return substr(pos, n).compare(text);
}

CORE_STRING_TEMPLATE
CORE_STRING operator+(const CORE_STRING& a, const CORE_STRING& b)
{
    CORE_STRING r(a.label());
    // Reserving the total first lets both appends write in place instead of growing the string
    // twice.
    r.reserve(a.size() + b.size());
    r.append(a);
    r.append(b);
    return r;
}

CORE_STRING_TEMPLATE
CORE_STRING operator+(const CORE_STRING& a, const T* b)
{
    // Measured once for both the reservation and the append; b must be non-null and terminated.
    size_t n = string_detail::Length(b);
    CORE_STRING r(a.label());
    r.reserve(a.size() + n);
    r.append(a);
    r.append(b, n);
    return r;
}

CORE_STRING_TEMPLATE
CORE_STRING operator+(const T* a, const CORE_STRING& b)
{
    size_t n = string_detail::Length(a);
    CORE_STRING r(b.label());
    r.reserve(n + b.size());
    r.append(a, n);
    r.append(b);
    return r;
}

CORE_STRING_TEMPLATE
CORE_STRING operator+(const CORE_STRING& a, T b)
{
    CORE_STRING r(a.label());
    r.reserve(a.size() + 1);
    r.append(a);
    // A lone character has no terminator, so it goes through the overload that takes a length.
    r.append(&b, 1);
    return r;
}

#undef CORE_STRING_TEMPLATE
#undef CORE_STRING
}
