#pragma once
// The engine's open-addressing hash map: a power-of-two bucket array of {stored hash, key, value}.
// Stored hash 0xFFFFFFFF marks an empty bucket, 0xFFFFFFFE a deleted one; live hashes have their two
// low bits cleared. Probing visits index, +1, +3, +6, ... The first insertion allocates 64 buckets
// (reserve sets a larger start); insertions into fresh buckets use up an allowance of two thirds of
// the bucket count, after which the table is rebuilt: doubled, or at the same size when deleted
// buckets made up most of the use. Allocation failures (already reported by the allocator) leave the
// map unchanged.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/CoreStringFwd.h"

namespace hash_map_detail
{
    inline uint32_t Mix32(uint32_t h)
    {
        h ^= h >> 16;
        h *= 0x85ebca6bu;
        h ^= h >> 13;
        h *= 0xc2b2ae35u;
        h ^= h >> 16;
        return h;
    }
    uint32_t HashBytes(const void* data, size_t size);  // FNV-1a
}

// The default hash: integers, enums and pointers are mixed; engine strings hash their bytes.
template<typename Key, typename Enable = void>
struct DefaultHashFunctor;

template<typename Key>
struct DefaultHashFunctor<Key, typename std::enable_if<std::is_integral<Key>::value || std::is_enum<Key>::value>::type>
{
    uint32_t operator()(Key key) const
    {
        uint64_t v = static_cast<uint64_t>(key);
        return hash_map_detail::Mix32(static_cast<uint32_t>(v) ^ hash_map_detail::Mix32(static_cast<uint32_t>(v >> 32)));
    }
};

template<typename Key>
struct DefaultHashFunctor<Key*, void>
{
    uint32_t operator()(const Key* key) const
    {
        uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        return hash_map_detail::Mix32(static_cast<uint32_t>(v) ^ hash_map_detail::Mix32(static_cast<uint32_t>(v >> 32)));
    }
};

template<typename T, typename S>
struct DefaultHashFunctor<core::basic_string<T, S>, void>
{
    uint32_t operator()(const core::basic_string<T, S>& key) const
    {
        return hash_map_detail::HashBytes(key.c_str(), key.size() * sizeof(T));
    }
};

template<typename Key>
struct DefaultEqualFunctor
{
    bool operator()(const Key& a, const Key& b) const { return a == b; }
};

template<typename Key, typename Value, typename Hash = DefaultHashFunctor<Key>, typename Equal = DefaultEqualFunctor<Key>>
class hash_map
{
public:
    typedef std::pair<Key, Value> value_type;
    typedef size_t size_type;

    static constexpr uint32_t kEmptyHash = 0xFFFFFFFFu;
    static constexpr uint32_t kDeletedHash = 0xFFFFFFFEu;
    static constexpr size_type kInitialBucketCount = 64;
    static constexpr size_type kMaxBucketCount = size_type(1) << 31;

    struct node
    {
        uint32_t hash;
        value_type kv;
    };

    template<typename NodePtr, typename Ref, typename Ptr>
    class iterator_base
    {
    public:
        iterator_base() : m_node(nullptr), m_end(nullptr) {}
        iterator_base(NodePtr n, NodePtr end) : m_node(n), m_end(end) { skip(); }
        template<typename N2, typename R2, typename P2>
        iterator_base(const iterator_base<N2, R2, P2>& other) : m_node(other.m_node), m_end(other.m_end) {}
        Ref operator*() const { return m_node->kv; }
        Ptr operator->() const { return &m_node->kv; }
        iterator_base& operator++()
        {
            ++m_node;
            skip();
            return *this;
        }
        bool operator==(const iterator_base& o) const { return m_node == o.m_node; }
        bool operator!=(const iterator_base& o) const { return m_node != o.m_node; }
        NodePtr m_node;
        NodePtr m_end;

    private:
        void skip()
        {
            while (m_node != m_end && m_node->hash >= kDeletedHash)
                ++m_node;
        }
    };
    typedef iterator_base<node*, value_type&, value_type*> iterator;
    typedef iterator_base<const node*, const value_type&, const value_type*> const_iterator;

    explicit hash_map(MemLabelId label = kMemHashMap)
        : m_buckets(nullptr), m_bucketCount(0), m_size(0), m_insertionsLeft(0), m_label(label) {}
    hash_map(const hash_map& other)
        : m_buckets(nullptr), m_bucketCount(0), m_size(0), m_insertionsLeft(0), m_label(other.m_label)
    {
        for (const value_type& kv : other)
            insert(kv.first, kv.second);
    }
    hash_map(hash_map&& other) noexcept
        : m_buckets(other.m_buckets), m_bucketCount(other.m_bucketCount), m_size(other.m_size),
          m_insertionsLeft(other.m_insertionsLeft), m_label(other.m_label)
    {
        other.m_buckets = nullptr;
        other.m_bucketCount = 0;
        other.m_size = 0;
        other.m_insertionsLeft = 0;
    }
    hash_map& operator=(const hash_map& other)
    {
        if (this != &other)
        {
            clear();
            for (const value_type& kv : other)
                insert(kv.first, kv.second);
        }
        return *this;
    }
    // Takes the other map's buckets; this map's own storage is released (a copy would keep it).
    hash_map& operator=(hash_map&& other) noexcept
    {
        if (this != &other)
        {
            release();
            m_buckets = other.m_buckets;
            m_bucketCount = other.m_bucketCount;
            m_size = other.m_size;
            m_insertionsLeft = other.m_insertionsLeft;
            m_label = other.m_label;
            other.m_buckets = nullptr;
            other.m_bucketCount = 0;
            other.m_size = 0;
            other.m_insertionsLeft = 0;
        }
        return *this;
    }
    ~hash_map() { release(); }

    iterator begin() { return iterator(m_buckets, m_buckets + m_bucketCount); }
    iterator end() { return iterator(m_buckets + m_bucketCount, m_buckets + m_bucketCount); }
    const_iterator begin() const { return const_iterator(m_buckets, m_buckets + m_bucketCount); }
    const_iterator end() const { return const_iterator(m_buckets + m_bucketCount, m_buckets + m_bucketCount); }

    iterator find(const Key& key)
    {
        node* n = find_node(key);
        return n != nullptr ? iterator(n, m_buckets + m_bucketCount) : end();
    }
    const_iterator find(const Key& key) const
    {
        const node* n = const_cast<hash_map*>(this)->find_node(key);
        return n != nullptr ? const_iterator(n, m_buckets + m_bucketCount) : end();
    }
    bool contains(const Key& key) const { return const_cast<hash_map*>(this)->find_node(key) != nullptr; }

    // Inserts (key, value) unless the key is present; the bucket and whether it was inserted.
    // On an allocation failure: (end(), false).
    std::pair<iterator, bool> insert(const Key& key, const Value& value)
    {
        uint32_t h = stored_hash(key);
        for (;;)
        {
            if (m_buckets == nullptr && !rebuild(kInitialBucketCount))
                return std::make_pair(end(), false);
            size_type mask = m_bucketCount - 1;
            size_type index = home_bucket(h, mask);
            node* firstDeleted = nullptr;
            for (size_type step = 1;; ++step)
            {
                node& b = m_buckets[index];
                if (b.hash == h && m_equal(b.kv.first, key))
                    return std::make_pair(iterator(&b, m_buckets + m_bucketCount), false);
                if (b.hash == kDeletedHash && firstDeleted == nullptr)
                    firstDeleted = &b;
                if (b.hash == kEmptyHash)
                    break;
                index = (index + step) & mask;
            }
            node* target = firstDeleted;
            if (target == nullptr)
            {
                if (m_insertionsLeft == 0)
                {
                    if (!grow())
                        return std::make_pair(end(), false);
                    continue;  // probe again in the rebuilt table
                }
                target = &m_buckets[index];
                --m_insertionsLeft;
            }
            new (&target->kv) value_type(key, value);
            target->hash = h;
            ++m_size;
            return std::make_pair(iterator(target, m_buckets + m_bucketCount), true);
        }
    }
    std::pair<iterator, bool> insert(const value_type& kv) { return insert(kv.first, kv.second); }

    // Marks the key's bucket deleted; the number of entries removed (0 or 1).
    size_type erase(const Key& key)
    {
        node* n = find_node(key);
        if (n == nullptr)
            return 0;
        erase_node(n);
        return 1;
    }
    void erase(iterator it)
    {
        if (it.m_node != nullptr && it.m_node != m_buckets + m_bucketCount)
            erase_node(it.m_node);
    }

    // Removes every entry and keeps the buckets.
    void clear()
    {
        for (size_type i = 0; i < m_bucketCount; ++i)
        {
            if (m_buckets[i].hash < kDeletedHash)
                m_buckets[i].kv.~value_type();
            m_buckets[i].hash = kEmptyHash;
        }
        m_size = 0;
        m_insertionsLeft = m_bucketCount * 2 / 3;
    }

    // Rebuilds the table with at least `count` buckets (rounded up to a power of two, at least 64)
    // unless it has that many already; two thirds of the buckets then take entries without another
    // rebuild. False when the storage cannot be had or `count` is past the largest table (the map is
    // unchanged).
    [[nodiscard]] bool reserve(size_type count)
    {
        size_type buckets = kInitialBucketCount;
        while (buckets < count && buckets <= kMaxBucketCount / 2)
            buckets *= 2;
        if (buckets < count)
            return false;
        return buckets <= m_bucketCount || rebuild(buckets);
    }

    size_type size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    size_type bucket_count() const { return m_bucketCount; }
    // Asks the processor for the key's home bucket ahead of a lookup or insertion (nothing else).
    void prefetch(const Key& key) const
    {
        if (m_buckets != nullptr)
            __builtin_prefetch(&m_buckets[home_bucket(stored_hash(key), m_bucketCount - 1)]);
    }
    MemLabelId label() const { return m_label; }

private:
    // The two low bits are cleared so that no stored hash equals the empty or deleted mark; the home
    // bucket comes from the bits above them, so that every bucket can be a home bucket.
    uint32_t stored_hash(const Key& key) const { return m_hash(key) & ~3u; }
    // The first bucket a stored hash probes. Its two low bits are always clear, so they take no part.
    static size_type home_bucket(uint32_t storedHash, size_type mask) { return size_type(storedHash >> 2) & mask; }

    node* find_node(const Key& key)
    {
        if (m_buckets == nullptr)
            return nullptr;
        uint32_t h = stored_hash(key);
        size_type mask = m_bucketCount - 1;
        size_type index = home_bucket(h, mask);
        for (size_type step = 1;; ++step)
        {
            node& b = m_buckets[index];
            if (b.hash == h && m_equal(b.kv.first, key))
                return &b;
            if (b.hash == kEmptyHash)
                return nullptr;
            index = (index + step) & mask;
        }
    }

    void erase_node(node* n)
    {
        n->kv.~value_type();
        n->hash = kDeletedHash;
        --m_size;
    }

    bool grow()
    {
        // Deleted buckets use up the allowance too; when they are most of it, rebuilding at the
        // same size is enough and keeps insert/erase churn from growing the table without bound.
        size_type count = m_size >= m_bucketCount / 3 ? m_bucketCount * 2 : m_bucketCount;
        return rebuild(count);
    }

    bool rebuild(size_type count)
    {
        if (count > kMaxBucketCount)
            return false;
        node* buckets = static_cast<node*>(AllocateWithLabel(count * sizeof(node), alignof(node) > 16 ? alignof(node) : 16,
                                                             m_label, kAllocateOptionNone, __FILE__, __LINE__));
        if (buckets == nullptr)
            return false;
        for (size_type i = 0; i < count; ++i)
            buckets[i].hash = kEmptyHash;
        size_type mask = count - 1;
        for (size_type i = 0; i < m_bucketCount; ++i)
        {
            node& old = m_buckets[i];
            if (old.hash >= kDeletedHash)
                continue;
            size_type index = home_bucket(old.hash, mask);
            for (size_type step = 1; buckets[index].hash != kEmptyHash; ++step)
                index = (index + step) & mask;
            new (&buckets[index].kv) value_type(std::move(old.kv));
            buckets[index].hash = old.hash;
            old.kv.~value_type();
        }
        if (m_buckets != nullptr)
            FreeWithLabel(m_buckets, m_label);
        m_buckets = buckets;
        m_bucketCount = count;
        m_insertionsLeft = count * 2 / 3 - m_size;
        return true;
    }

    void release()
    {
        if (m_buckets == nullptr)
            return;
        for (size_type i = 0; i < m_bucketCount; ++i)
            if (m_buckets[i].hash < kDeletedHash)
                m_buckets[i].kv.~value_type();
        FreeWithLabel(m_buckets, m_label);
        m_buckets = nullptr;
        m_bucketCount = 0;
        m_size = 0;
        m_insertionsLeft = 0;
    }

    node* m_buckets;               // null until the first insertion (an empty table)
    size_type m_bucketCount;
    size_type m_size;              // live entries
    size_type m_insertionsLeft;    // insertions into fresh buckets before the next rebuild
    MemLabelId m_label;
    [[no_unique_address]] Hash m_hash;
    [[no_unique_address]] Equal m_equal;
};
