#pragma once
// The Metal device's canonical fixed-function state objects. Every blend, depth, stencil and raster
// description the device is given is interned into a heap copy that lives, at a fixed address, until
// the device is destroyed, so the device compares states by pointer. The four interning caches are
// open-addressing tables keyed by the description's raw bytes, guarded by a writer-preferring
// reader-writer lock. The depth-stencil cache maps a DepthStencilKey to the Metal depth-stencil state
// built for it: lookups take no lock, inserts take its mutex (a GfxDoubleCache).
#include <cstdint>
#include <atomic>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/xxHash32.h"

namespace metal
{
    // {depth write enabled, compare function}.
    struct DepthState
    {
        uint8_t write;
        uint8_t compare;
    };
    static_assert(sizeof(DepthState) == 2, "the depth key is 2 bytes");

    struct StencilFace
    {
        uint8_t compare;
        uint8_t pass;
        uint8_t fail;
        uint8_t depthFail;
    };

    struct StencilState
    {
        uint8_t enabled;
        uint8_t readMask;
        uint8_t writeMask;
        uint8_t zero;
        StencilFace front;
        StencilFace back;
    };
    static_assert(sizeof(StencilState) == 12, "the stencil key is 12 bytes");

    // Cull mode 0 off, 1 front, 2 back; depth clip non-zero clips.
    struct RasterState
    {
        int32_t cullMode;
        float depthBias;
        float slopeDepthBias;
        int32_t depthClip;
    };
    static_assert(sizeof(RasterState) == 16, "the raster key is 16 bytes");

    // The per-target blend records and the shared flags, zero-filled to 68 bytes.
    struct BlendState
    {
        GfxRenderTargetBlendState targets[8];
        uint8_t separateMRTBlend;
        uint8_t alphaToMask;
        uint8_t zero[2];
    };
    static_assert(sizeof(BlendState) == 68, "the blend key is 68 bytes");

    // The descriptions made from the engine's records (every byte without a field zero).
    DepthState MakeDepthState(const GfxDepthState& state);
    StencilState MakeStencilState(const GfxStencilState& state);
    RasterState MakeRasterState(const GfxRasterState& state);
    BlendState MakeBlendState(const GfxBlendState& state);

    // Metal's compare functions and their engine mapping (engine 0 disabled ... 8 always); the
    // depth column reads the engine's test under reversed depth.
    enum CompareFunction : uint32_t
    {
        kCompareNever = 0,
        kCompareLess = 1,
        kCompareEqual = 2,
        kCompareLessEqual = 3,
        kCompareGreater = 4,
        kCompareNotEqual = 5,
        kCompareGreaterEqual = 6,
        kCompareAlways = 7,
    };
    CompareFunction StencilCompareFunction(int engineCompare);
    CompareFunction DepthCompareFunction(int engineCompare);

    // One interning cache: a heap copy per distinct key, found by the key's bytes. A hit is found
    // without a lock in the published table (tables only grow; a grown table's predecessor is kept
    // until the cache goes, so a reader never sees freed memory); a miss takes the read lock, then
    // the write lock to insert.
    class InternCache
    {
    public:
        InternCache(size_t keySize, MemLabelId label);
        ~InternCache();
        InternCache(const InternCache&) = delete;
        InternCache& operator=(const InternCache&) = delete;

        // The canonical copy of the key's bytes (made on first sight).
        const void* Intern(const void* key);
        size_t GetBucketCount() const;
        size_t GetCount() const;

    private:
        struct Table
        {
            const void** buckets;
            size_t bucketCount;
            size_t count;
            Table* retired;  // the table this one replaced
        };
        const void* const* FindBucket(const Table& table, const void* key, uint32_t hash) const;
        void Grow();

        size_t m_KeySize;
        MemLabelId m_Label;
        std::atomic<Table*> m_Table;
        ReadWriteLock m_Lock;
    };

    // The four caches the device makes together at construction.
    struct StateCaches
    {
        explicit StateCaches(MemLabelId label)
            : blend(sizeof(BlendState), label), depth(sizeof(DepthState), label), stencil(sizeof(StencilState), label), raster(sizeof(RasterState), label)
        {
        }
        InternCache blend;
        InternCache depth;
        InternCache stencil;
        InternCache raster;
    };

    // Depth state, stencil state (null for none), four flag bytes (winding flipped, swap faces, depth
    // writes allowed, stencil allowed) and four zero bytes.
    struct DepthStencilKey
    {
        const DepthState* depth;
        const StencilState* stencil;
        uint8_t windingFlipped;
        uint8_t swapFaces;
        uint8_t depthWritesAllowed;
        uint8_t stencilAllowed;
        uint8_t zero[4];
    };
    static_assert(sizeof(DepthStencilKey) == 24, "the depth-stencil key is 24 bytes");
    DepthStencilKey MakeDepthStencilKey(const DepthState* depth, const StencilState* stencil, bool windingFlipped, bool swapFaces, bool depthWrites, bool stencilAllowed);

    // Metal state objects by a key of raw bytes. State is the strong reference to the Metal object
    // (null when its creation failed: that stays cached and is not retried); entries (key and state)
    // are made once and kept until the cache is cleared, and the lock-free table holds their
    // addresses.
    template<class Key, class State>
    class EntryCache
    {
    public:
        struct Entry
        {
            Key key;
            State state;
        };

        explicit EntryCache(MemLabelId label) : m_Table(label), m_Label(label) {}
        ~EntryCache() { Clear(); }
        EntryCache(const EntryCache&) = delete;
        EntryCache& operator=(const EntryCache&) = delete;

        // The state of the key, made by factory(key) on first use (under the insertion mutex, so at
        // most once per key). Lookups take no lock.
        template<class Factory>
        const State& Get(const Key& key, Factory&& factory)
        {
            Ref probe{&key};
            Entry* const* found = m_Table.Find(probe, nullptr);
            if (found != nullptr)
                return (*found)->state;
            Mutex::AutoLock lock(m_InsertMutex);
            found = m_Table.Find(probe, nullptr);
            if (found != nullptr)
                return (*found)->state;
            Entry* entry = VELTO_NEW(Entry, m_Label);
            entry->key = key;
            entry->state = factory(key);
            m_Entries.push_back(entry);
            m_Table.Update(Ref{&entry->key}, entry);
            return entry->state;
        }

        // Releases every state (under the insertion mutex); the table keeps its buckets.
        void Clear()
        {
            Mutex::AutoLock lock(m_InsertMutex);
            for (Entry* entry : m_Entries)
            {
                m_Table.Remove(Ref{&entry->key});
                VELTO_DELETE(entry, m_Label);
            }
            m_Entries.clear();
        }

        size_t GetCount() const { return m_Entries.size(); }
        uint64_t GetBucketCount() const { return m_Table.GetBucketCount(); }
        // Every entry's state in the order made (tests; not while another thread inserts).
        template<class Visit>
        void ForEachState(Visit&& visit) const
        {
            for (const Entry* entry : m_Entries)
                visit(entry->state);
        }

    private:
        // The table's key: the address of an entry's key (or of the key looked up), compared and
        // hashed by the key's bytes; two marker addresses stand for empty and deleted buckets.
        struct Ref
        {
            const Key* key;
        };
        static constexpr uintptr_t kEmptyMarker = 0xFEFEFEFEFEFEFEFEull;
        static constexpr uintptr_t kDeletedMarker = 0xFFFFFFFFFFFFFFFFull;
        static bool IsMarker(const Ref& ref) { return (uintptr_t)ref.key == kEmptyMarker || (uintptr_t)ref.key == kDeletedMarker; }
        struct Hash
        {
            uint32_t operator()(const Ref& ref) const { return ComputeXXHash32(ref.key, sizeof(Key), 0x8F37154B); }
        };
        struct Equal
        {
            bool operator()(const Ref& a, const Ref& b) const
            {
                if (IsMarker(a) || IsMarker(b))
                    return a.key == b.key;
                return std::memcmp(a.key, b.key, sizeof(Key)) == 0;
            }
        };
        struct Markers
        {
            static Ref EmptyKey() { return Ref{reinterpret_cast<const Key*>(kEmptyMarker)}; }
            static Ref DeletedKey() { return Ref{reinterpret_cast<const Key*>(kDeletedMarker)}; }
        };
        using Table = GfxDoubleCache<Ref, Entry*, Hash, Equal, GfxDoubleCacheConcurrencyPolicy::LocklessGet, Markers>;

        Table m_Table;
        MemLabelId m_Label;
        Mutex m_InsertMutex;
        std::vector<Entry*> m_Entries;
    };

    template<class State>
    using DepthStencilCache = EntryCache<DepthStencilKey, State>;
}
