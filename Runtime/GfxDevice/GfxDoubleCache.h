#pragma once
// A hash table that readers search without a lock while one writer at a time (under the table's
// mutex) inserts and removes. Entries are 16-byte (key, value) buckets written and read as one unit,
// so a reader sees either the old or the new pair, never a mix. A table that must grow or shrink is
// rebuilt beside the current one and published with one release store; the retired table stays
// readable until the second end-of-frame step after the swap (through the device layer's
// end-of-frame hook; without one it is kept until the cache is destroyed).
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/xxHash32.h"

// ComputeXXHash32 of the key's bytes.
template<class Key>
struct GfxGenericHash
{
    uint32_t operator()(const Key& key) const { return ComputeXXHash32(&key, sizeof(Key), 0x8F37154B); }
};

// The keys that mark empty and deleted buckets; they cannot be stored.
template<class Key>
struct GfxDoubleCacheDefaultEmptyDeletedGenerator
{
    static Key EmptyKey() { return Key(0xFEFEFEFEu); }
    static Key DeletedKey() { return Key(0xFFFFFFFFu); }
};

// The one concurrency policy: lock-free lookups, writers serialised on a mutex.
enum class GfxDoubleCacheConcurrencyPolicy
{
    LocklessGet,
};

template<class Key, class Value, class Hash = GfxGenericHash<Key>, class Equal = std::equal_to<Key>,
         GfxDoubleCacheConcurrencyPolicy Policy = GfxDoubleCacheConcurrencyPolicy::LocklessGet,
         class KeyGenerator = GfxDoubleCacheDefaultEmptyDeletedGenerator<Key>>
class GfxDoubleCache
{
public:
    struct alignas(16) Bucket
    {
        Key key;
        Value value;
    };
    static_assert(sizeof(Bucket) == 16, "a bucket is read and written as one 16-byte unit");
    static_assert(std::is_trivially_copyable<Key>::value && std::is_trivially_copyable<Value>::value, "buckets are copied bytewise");

    enum
    {
        kMinBucketCount = 32,
    };

    // The open-addressing table (power-of-two bucket count, triangular probing).
    struct Table
    {
        uint64_t deletedCount;
        bool useDeleted;
        bool useEmpty;
        Bucket deletedEntry;
        Bucket emptyEntry;
        Bucket* buckets;
        uint64_t bucketCount;
        uint64_t occupiedCount;
        uint64_t shrinkThreshold;
        uint64_t enlargeThreshold;
        bool considerShrink;
        Table* nextRetired;  // the chain of retired tables kept when there is no end-of-frame hook
    };

    explicit GfxDoubleCache(MemLabelId label) : m_Label(label)
    {
        Table* table = NewTable(kMinBucketCount);
        table->useEmpty = true;
        table->emptyEntry = MakeBucket(KeyGenerator::EmptyKey(), Value());
        FillEmpty(table);
        table->useDeleted = true;
        table->deletedEntry = MakeBucket(KeyGenerator::DeletedKey(), Value());
        m_Current.store(table, std::memory_order_release);
    }

    ~GfxDoubleCache()
    {
        FreeTable(m_Current.load(std::memory_order_relaxed), m_Label);
        while (m_Retired != nullptr)
        {
            Table* next = m_Retired->nextRetired;
            FreeTable(m_Retired, m_Label);
            m_Retired = next;
        }
    }

    GfxDoubleCache(const GfxDoubleCache&) = delete;
    GfxDoubleCache& operator=(const GfxDoubleCache&) = delete;

    // Any thread, no lock: the address of the stored value when the key is present with a non-zero
    // value; otherwise defaultValue.
    const Value* Find(const Key& key, const Value* defaultValue) const
    {
        const Table* table = m_Current.load(std::memory_order_acquire);
        // The deleted count first: the occupied count only grows within a table, so a count of deleted
        // buckets read before it can never match it while a live entry stays (reading them the other way
        // round, a writer's inserts and removals in between could make a full table look empty).
        const uint64_t deleted = __atomic_load_n(&table->deletedCount, __ATOMIC_ACQUIRE);
        if (__atomic_load_n(&table->occupiedCount, __ATOMIC_ACQUIRE) == deleted)
            return defaultValue;
        const uint64_t mask = table->bucketCount - 1;
        uint64_t index = Hash()(key) & mask;
        for (uint64_t probe = 1; probe <= table->bucketCount; ++probe)
        {
            const Bucket bucket = LoadBucket(&table->buckets[index]);
            if (Equal()(bucket.key, table->emptyEntry.key))
                return defaultValue;
            if (!IsDeletedKey(*table, bucket.key) && Equal()(bucket.key, key))
            {
                if (IsZero(bucket.value))
                    return defaultValue;
                return &table->buckets[index].value;
            }
            index = (index + probe) & mask;
        }
        return defaultValue;
    }

    // Adds the pair when the key is absent; a present key keeps its value. Returns the address of the
    // stored value.
    Value* Update(const Key& key, const Value& value)
    {
        Mutex::AutoLock lock(m_Mutex);
        Table* table = m_Current.load(std::memory_order_relaxed);
        bool inserted = false;
        Bucket* bucket = InsertInPlace(*table, key, value, inserted);
        if (bucket != nullptr)
        {
            if (inserted)
                bucket->value = value;
            return &bucket->value;
        }

        Table* grown = NewTable(kMinBucketCount);
        CopyMarkers(*table, *grown);
        FillEmpty(grown);
        Rebuild(*table, *grown, ResizeBucketCount(*table, 1));
        m_Current.store(grown, std::memory_order_release);
        Retire(table);
        bucket = InsertInPlace(*grown, key, value, inserted);
        return &bucket->value;
    }

    // Marks the key's bucket deleted; an absent key changes nothing.
    void Remove(const Key& key)
    {
        Mutex::AutoLock lock(m_Mutex);
        Table* table = m_Current.load(std::memory_order_relaxed);
        bool found = false;
        uint64_t index = FindPosition(*table, key, found);
        if (!found)
            return;
        StoreBucket(&table->buckets[index], table->deletedEntry);
        __atomic_store_n(&table->deletedCount, table->deletedCount + 1, __ATOMIC_RELEASE);
        table->considerShrink = true;
    }

    // The current table's counts (under the writer's view; for tests and statistics).
    uint64_t GetBucketCount() const { return m_Current.load(std::memory_order_acquire)->bucketCount; }
    uint64_t GetOccupiedCount() const { return m_Current.load(std::memory_order_acquire)->occupiedCount; }
    uint64_t GetDeletedCount() const { return m_Current.load(std::memory_order_acquire)->deletedCount; }
    uint64_t GetEnlargeThreshold() const { return m_Current.load(std::memory_order_acquire)->enlargeThreshold; }
    uint64_t GetShrinkThreshold() const { return m_Current.load(std::memory_order_acquire)->shrinkThreshold; }
    uint64_t GetLiveCount() const
    {
        const Table* table = m_Current.load(std::memory_order_acquire);
        return table->occupiedCount - table->deletedCount;
    }

private:
    static Bucket MakeBucket(const Key& key, const Value& value)
    {
        Bucket bucket;
        std::memset(static_cast<void*>(&bucket), 0, sizeof(bucket));
        bucket.key = key;
        bucket.value = value;
        return bucket;
    }

    static bool IsZero(const Value& value)
    {
        static const Value zero = Value();
        return std::memcmp(&value, &zero, sizeof(Value)) == 0;
    }

    static Bucket LoadBucket(const Bucket* bucket)
    {
        unsigned __int128 bits = __atomic_load_n(reinterpret_cast<const unsigned __int128*>(bucket), __ATOMIC_ACQUIRE);
        Bucket result;
        std::memcpy(static_cast<void*>(&result), &bits, sizeof(result));
        return result;
    }

    static void StoreBucket(Bucket* bucket, const Bucket& value)
    {
        unsigned __int128 bits;
        std::memcpy(&bits, &value, sizeof(bits));
        __atomic_store_n(reinterpret_cast<unsigned __int128*>(bucket), bits, __ATOMIC_RELEASE);
    }

    static bool IsDeletedKey(const Table& table, const Key& key)
    {
        return table.useDeleted && table.deletedCount != 0 && Equal()(key, table.deletedEntry.key);
    }

    static void SetThresholds(Table& table)
    {
        table.enlargeThreshold = (uint64_t)((double)table.bucketCount * 0.5);
        table.shrinkThreshold = (uint64_t)((double)table.bucketCount * 0.2);
    }

    Table* NewTable(uint64_t bucketCount)
    {
        Table* table = static_cast<Table*>(VELTO_MALLOC_ALIGNED(m_Label, sizeof(Table), 16));
        std::memset(static_cast<void*>(table), 0, sizeof(Table));
        table->bucketCount = bucketCount;
        table->buckets = static_cast<Bucket*>(VELTO_MALLOC_ALIGNED(m_Label, sizeof(Bucket) * bucketCount, 16));
        SetThresholds(*table);
        return table;
    }

    static void FreeTable(Table* table, MemLabelId label)
    {
        if (table == nullptr)
            return;
        VELTO_FREE(label, table->buckets);
        VELTO_FREE(label, table);
    }

    static void FillEmpty(Table* table)
    {
        for (uint64_t i = 0; i < table->bucketCount; ++i)
            table->buckets[i] = table->emptyEntry;
    }

    static void CopyMarkers(const Table& source, Table& destination)
    {
        destination.useDeleted = source.useDeleted;
        destination.useEmpty = source.useEmpty;
        destination.deletedEntry = source.deletedEntry;
        destination.emptyEntry = source.emptyEntry;
    }

    // The key's bucket (found) or the bucket an insertion takes: the first deleted one met, else the
    // empty one that ends the probe.
    static uint64_t FindPosition(const Table& table, const Key& key, bool& found)
    {
        const uint64_t mask = table.bucketCount - 1;
        uint64_t index = Hash()(key) & mask;
        uint64_t firstDeleted = ~0ull;
        found = false;
        for (uint64_t probe = 1; probe <= table.bucketCount; ++probe)
        {
            const Key& bucketKey = table.buckets[index].key;
            if (Equal()(bucketKey, table.emptyEntry.key))
                return firstDeleted != ~0ull ? firstDeleted : index;
            if (IsDeletedKey(table, bucketKey))
            {
                if (firstDeleted == ~0ull)
                    firstDeleted = index;
            }
            else if (Equal()(bucketKey, key))
            {
                found = true;
                return index;
            }
            index = (index + probe) & mask;
        }
        return firstDeleted;
    }

    static uint64_t SmallestFitting(uint64_t entries)
    {
        uint64_t count = kMinBucketCount;
        while ((double)count * 0.5 <= (double)entries)
            count *= 2;
        return count;
    }

    // The bucket count the table needs before inserting delta entries; 0 when it has room.
    static uint64_t ResizeBucketCount(const Table& table, uint64_t delta)
    {
        const uint64_t live = table.occupiedCount - table.deletedCount;
        if (table.considerShrink && live < table.shrinkThreshold && table.bucketCount > kMinBucketCount)
        {
            uint64_t count = table.bucketCount / 2;
            while (count > kMinBucketCount && (double)live < (double)count * 0.2)
                count /= 2;
            return count;
        }
        if (table.occupiedCount + delta > table.enlargeThreshold)
        {
            if (SmallestFitting(table.occupiedCount + delta) > table.bucketCount)
                return SmallestFitting(table.occupiedCount + delta - table.deletedCount);
        }
        return 0;
    }

    // Null when the table must be rebuilt first.
    static Bucket* InsertInPlace(Table& table, const Key& key, const Value& value, bool& inserted)
    {
        inserted = false;
        bool found = false;
        uint64_t index = FindPosition(table, key, found);
        if (found)
            return &table.buckets[index];
        if (ResizeBucketCount(table, 1) != 0 || index == ~0ull)
            return nullptr;
        const bool wasDeleted = IsDeletedKey(table, table.buckets[index].key);
        StoreBucket(&table.buckets[index], MakeBucket(key, value));
        if (wasDeleted)
            __atomic_store_n(&table.deletedCount, table.deletedCount - 1, __ATOMIC_RELEASE);
        else
            __atomic_store_n(&table.occupiedCount, table.occupiedCount + 1, __ATOMIC_RELEASE);
        inserted = true;
        return &table.buckets[index];
    }

    void Rebuild(const Table& source, Table& destination, uint64_t requested)
    {
        const uint64_t live = source.occupiedCount - source.deletedCount;
        uint64_t count = SmallestFitting(live);
        while (count < requested)
            count *= 2;
        if (count > destination.bucketCount)
        {
            VELTO_FREE(m_Label, destination.buckets);
            destination.bucketCount = count;
            destination.buckets = static_cast<Bucket*>(VELTO_MALLOC_ALIGNED(m_Label, sizeof(Bucket) * count, 16));
            FillEmpty(&destination);
            SetThresholds(destination);
        }
        const uint64_t mask = destination.bucketCount - 1;
        for (uint64_t i = 0; i < source.bucketCount; ++i)
        {
            const Bucket& bucket = source.buckets[i];
            if (Equal()(bucket.key, source.emptyEntry.key) || IsDeletedKey(source, bucket.key))
                continue;
            uint64_t index = Hash()(bucket.key) & mask;
            for (uint64_t probe = 1; !Equal()(destination.buckets[index].key, destination.emptyEntry.key); ++probe)
                index = (index + probe) & mask;
            destination.buckets[index] = bucket;
            ++destination.occupiedCount;
        }
    }

    // The end-of-frame work that frees a retired table: its bucket array, then the table.
    struct RetiredTable
    {
        Table* table;
        MemLabelId label;
        static void Run(void* data)
        {
            RetiredTable* self = static_cast<RetiredTable*>(data);
            FreeTable(self->table, self->label);
            self->table = nullptr;
            MemLabelId label = self->label;
            VELTO_FREE(label, self);
        }
    };

    void Retire(Table* table)
    {
        void (*queue)(void (*)(void*), void*, bool) = GetGfxDeviceServices().queueEndOfFrameCallback;
        if (queue == nullptr)
        {
            table->nextRetired = m_Retired;
            m_Retired = table;
            return;
        }
        RetiredTable* work = static_cast<RetiredTable*>(VELTO_MALLOC_ALIGNED(m_Label, sizeof(RetiredTable), 16));
        work->table = table;
        work->label = m_Label;
        queue(&RetiredTable::Run, work, true);
    }

    std::atomic<Table*> m_Current{nullptr};
    Mutex m_Mutex;
    MemLabelId m_Label;
    Table* m_Retired = nullptr;
};
