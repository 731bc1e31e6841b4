/*
 * Packs engine fixed-function records into small byte keys and interns them, so that equal
 * descriptions end up at one address and can be compared by pointer. The Make functions fill each
 * byte of a key, because hashing and comparison run over raw bytes. Intern looks in the published
 * table without a lock, then again under the read lock, and inserts under the write lock. Grow,
 * run under that same write lock, publishes a table of twice the size and chains the old one
 * behind it. Copies and tables are freed together in the destructor.
 */
#include "Runtime/GfxDevice/Metal/MetalStateCaches.h"

#include "Runtime/Memory/MemoryMacros.h"

namespace metal
{
    DepthState MakeDepthState(const GfxDepthState& state)
    {
        // No clearing is needed here: the struct is two bytes with no padding and both are
        // assigned below.
        DepthState result;
        result.write = state.depthWrite != 0 ? 1 : 0;
        result.compare = (uint8_t)state.depthFunc;
        return result;
    }

    StencilState MakeStencilState(const GfxStencilState& state)
    {
        StencilState result;
        // Clears the byte named zero, which no line below assigns. Left as stack garbage, it would
        // give equal stencil descriptions different hashes and so different addresses.
        std::memset(&result, 0, sizeof(result));
        result.enabled = state.stencilEnable;
        result.readMask = state.readMask;
        result.writeMask = state.writeMask;
        result.front = StencilFace{state.front.compare, state.front.pass, state.front.fail, state.front.depthFail};
        result.back = StencilFace{state.back.compare, state.back.pass, state.back.fail, state.back.depthFail};
        return result;
    }

    RasterState MakeRasterState(const GfxRasterState& state)
    {
        RasterState result;
        std::memset(&result, 0, sizeof(result));
        result.cullMode = state.cullMode;
        result.depthBias = (float)state.depthBias;
        // Floats are keyed by their bits, so 0.0 and -0.0 make two separate entries although they
        // compare equal as numbers.
        result.slopeDepthBias = state.slopeScaledDepthBias;
        result.depthClip = state.flags;
        return result;
    }

    BlendState MakeBlendState(const GfxBlendState& state)
    {
        BlendState result;
        // Covers the two trailing bytes after alphaToMask, which are part of the 68 bytes hashed
        // and compared.
        std::memset(&result, 0, sizeof(result));
        for (int i = 0; i < 8; ++i)
            result.targets[i] = state.renderTargets[i];
        result.separateMRTBlend = state.separateMRTBlend;
        result.alphaToMask = state.alphaToMask;
        return result;
    }

    CompareFunction StencilCompareFunction(int engineCompare)
    {
        static const CompareFunction kTable[9] = {kCompareAlways, kCompareNever, kCompareLess, kCompareEqual, kCompareLessEqual,
                                                  kCompareGreater, kCompareNotEqual, kCompareGreaterEqual, kCompareAlways};
        // A value outside 0 to 8 is never used as an index and falls back to always, the same
        // answer as engine 0.
        return engineCompare >= 0 && engineCompare < 9 ? kTable[engineCompare] : kCompareAlways;
    }

    CompareFunction DepthCompareFunction(int engineCompare)
    {
        // Under reversed depth the ordered tests swap direction: engine 2 (less) gives greater and
        // engine 4 (less or equal) gives greater or equal. Equal, not equal, never and always stay
        // as in the stencil table.
        static const CompareFunction kTable[9] = {kCompareAlways, kCompareNever, kCompareGreater, kCompareEqual, kCompareGreaterEqual,
                                                  kCompareLess, kCompareNotEqual, kCompareLessEqual, kCompareAlways};
        return engineCompare >= 0 && engineCompare < 9 ? kTable[engineCompare] : kCompareAlways;
    }

    DepthStencilKey MakeDepthStencilKey(const DepthState* depth, const StencilState* stencil, bool windingFlipped, bool swapFaces, bool depthWrites, bool stencilAllowed)
    {
        DepthStencilKey key;
        std::memset(&key, 0, sizeof(key));
        // The key holds addresses, not contents. Two keys for the same states match only if the
        // pointers came from the interning caches.
        key.depth = depth;
        key.stencil = stencil;
        key.windingFlipped = windingFlipped ? 1 : 0;
        key.swapFaces = swapFaces ? 1 : 0;
        key.depthWritesAllowed = depthWrites ? 1 : 0;
        key.stencilAllowed = stencilAllowed ? 1 : 0;
        return key;
    }

    // ---- Interning ---------------------------------------------------------------------------------

    namespace
    {
        enum
        {
            // Must be a power of two: FindBucket masks with bucketCount - 1, and Grow only ever
            // doubles.
            kMinBuckets = 32,
        };
    }

    InternCache::InternCache(size_t keySize, MemLabelId label) : m_KeySize(keySize), m_Label(label)
    {
        Table* table = VELTO_NEW(Table, label);
        table->bucketCount = kMinBuckets;
        table->count = 0;
        table->retired = nullptr;
        table->buckets = static_cast<const void**>(VELTO_MALLOC(label, sizeof(void*) * kMinBuckets));
        std::memset(table->buckets, 0, sizeof(void*) * kMinBuckets);
        m_Table.store(table, std::memory_order_release);
    }

    InternCache::~InternCache()
    {
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        Table* table = m_Table.load(std::memory_order_acquire);
        // The newest table alone points to every copy, since Grow carries all pointers over.
        // Freeing through the retired tables as well would free the same copies twice, so the loop
        // after this one releases just their bucket arrays.
        for (size_t i = 0; i < table->bucketCount; ++i)
        {
            if (table->buckets[i] != nullptr)
                VELTO_FREE(m_Label, const_cast<void*>(table->buckets[i]));
        }
        while (table != nullptr)
        {
            Table* older = table->retired;
            VELTO_FREE(m_Label, table->buckets);
            VELTO_DELETE(table, m_Label);
            table = older;
        }
        m_Table.store(nullptr, std::memory_order_release);
    }

    // The bucket holding the key, or the empty bucket that ends its probe (triangular probing over a
    // power-of-two table that is never more than half full). Buckets are read atomically: a writer
    // publishes a filled copy with one release store.
    const void* const* InternCache::FindBucket(const Table& table, const void* key, uint32_t hash) const
    {
        const size_t mask = table.bucketCount - 1;
        size_t index = hash & mask;
        // The step grows by one each time: in 32 buckets a hash ending at 30 tries 30, 31, 1, 4,
        // 8. The loop has no other exit than a match or an empty bucket, so the table must never
        // fill up.
        for (size_t probe = 1;; ++probe)
        {
            const void* const* bucket = &table.buckets[index];
            const void* value = __atomic_load_n(bucket, __ATOMIC_ACQUIRE);
            if (value == nullptr || std::memcmp(value, key, m_KeySize) == 0)
                return bucket;
            index = (index + probe) & mask;
        }
    }

    void InternCache::Grow()
    {
        // Runs with the write lock held by Intern, which already orders this load after earlier
        // writers; relaxed is enough.
        Table* current = m_Table.load(std::memory_order_relaxed);
        Table* grown = VELTO_NEW(Table, m_Label);
        grown->bucketCount = current->bucketCount * 2;
        grown->count = current->count;
        grown->retired = current;
        grown->buckets = static_cast<const void**>(VELTO_MALLOC(m_Label, sizeof(void*) * grown->bucketCount));
        std::memset(grown->buckets, 0, sizeof(void*) * grown->bucketCount);
        for (size_t i = 0; i < current->bucketCount; ++i)
        {
            const void* value = current->buckets[i];
            if (value == nullptr)
                continue;
            // The seed must equal the one in Intern, or a later lookup would start its probe at
            // another bucket and miss the moved key.
            const uint32_t hash = ComputeXXHash32(value, m_KeySize, 0x8F37154B);
            *const_cast<const void**>(FindBucket(*grown, value, hash)) = value;
        }
        // Readers without the lock may still probe the old table: it stays until the cache goes.
        m_Table.store(grown, std::memory_order_release);
    }

    const void* InternCache::Intern(const void* key)
    {
        const uint32_t hash = ComputeXXHash32(key, m_KeySize, 0x8F37154B);
        // A hit here is final because copies never move. A miss is not: another thread may have
        // just inserted the key or replaced the table.
        if (const void* found = __atomic_load_n(FindBucket(*m_Table.load(std::memory_order_acquire), key, hash), __ATOMIC_ACQUIRE))
            return found;
        {
            ReadWriteLock::AutoReadLock lock(m_Lock);
            const void* found = __atomic_load_n(FindBucket(*m_Table.load(std::memory_order_acquire), key, hash), __ATOMIC_ACQUIRE);
            if (found != nullptr)
                return found;
        }
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        Table* table = m_Table.load(std::memory_order_relaxed);
        // Another thread may have inserted the key between the release of the read lock and this
        // point. Without this look, one key could get two copies and pointer comparison would
        // fail.
        const void* found = *FindBucket(*table, key, hash);
        if (found != nullptr)
            return found;
        // Keeps the table at most half full: the 17th key of 32 buckets grows it to 64.
        if ((table->count + 1) * 2 > table->bucketCount)
        {
            Grow();
            // Grow published a new table; inserting into the old one would hide the key from later
            // lookups.
            table = m_Table.load(std::memory_order_relaxed);
        }
        void* copy = VELTO_MALLOC(m_Label, m_KeySize);
        std::memcpy(copy, key, m_KeySize);
        // The copy is filled before this store, so a lock-free reader that sees the pointer also
        // sees its bytes. The bucket is searched anew because Grow may have changed the table.
        __atomic_store_n(const_cast<const void**>(FindBucket(*table, key, hash)), static_cast<const void*>(copy), __ATOMIC_RELEASE);
        ++table->count;
        return copy;
    }

    size_t InternCache::GetBucketCount() const
    {
        ReadWriteLock::AutoReadLock lock(const_cast<ReadWriteLock&>(m_Lock));
        return m_Table.load(std::memory_order_acquire)->bucketCount;
    }

    size_t InternCache::GetCount() const
    {
        // The count is a plain integer raised in place under the write lock, so reading it needs
        // the read lock.
        ReadWriteLock::AutoReadLock lock(const_cast<ReadWriteLock&>(m_Lock));
        return m_Table.load(std::memory_order_acquire)->count;
    }
}
