#include "Runtime/GfxDevice/Metal/MetalStateCaches.h"

#include "Runtime/Memory/MemoryMacros.h"

namespace metal
{
    DepthState MakeDepthState(const GfxDepthState& state)
    {
        DepthState result;
        result.write = state.depthWrite != 0 ? 1 : 0;
        result.compare = (uint8_t)state.depthFunc;
        return result;
    }

    StencilState MakeStencilState(const GfxStencilState& state)
    {
        StencilState result;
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
        result.slopeDepthBias = state.slopeScaledDepthBias;
        result.depthClip = state.flags;
        return result;
    }

    BlendState MakeBlendState(const GfxBlendState& state)
    {
        BlendState result;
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
        return engineCompare >= 0 && engineCompare < 9 ? kTable[engineCompare] : kCompareAlways;
    }

    CompareFunction DepthCompareFunction(int engineCompare)
    {
        static const CompareFunction kTable[9] = {kCompareAlways, kCompareNever, kCompareGreater, kCompareEqual, kCompareGreaterEqual,
                                                  kCompareLess, kCompareNotEqual, kCompareLessEqual, kCompareAlways};
        return engineCompare >= 0 && engineCompare < 9 ? kTable[engineCompare] : kCompareAlways;
    }

    DepthStencilKey MakeDepthStencilKey(const DepthState* depth, const StencilState* stencil, bool windingFlipped, bool swapFaces, bool depthWrites, bool stencilAllowed)
    {
        DepthStencilKey key;
        std::memset(&key, 0, sizeof(key));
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
            kMinBuckets = 32,
        };
    }

    InternCache::InternCache(size_t keySize, MemLabelId label) : m_KeySize(keySize), m_Label(label)
    {
        m_Table = VELTO_NEW(Table, label);
        m_Table->bucketCount = kMinBuckets;
        m_Table->count = 0;
        m_Table->buckets = static_cast<const void**>(VELTO_MALLOC(label, sizeof(void*) * kMinBuckets));
        std::memset(m_Table->buckets, 0, sizeof(void*) * kMinBuckets);
    }

    InternCache::~InternCache()
    {
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        for (size_t i = 0; i < m_Table->bucketCount; ++i)
        {
            if (m_Table->buckets[i] != nullptr)
                VELTO_FREE(m_Label, const_cast<void*>(m_Table->buckets[i]));
        }
        VELTO_FREE(m_Label, m_Table->buckets);
        VELTO_DELETE(m_Table, m_Label);
        m_Table = nullptr;
    }

    // The bucket holding the key, or the empty bucket that ends its probe (triangular probing over a
    // power-of-two table that is never more than half full).
    const void* const* InternCache::FindBucket(const Table& table, const void* key, uint32_t hash) const
    {
        const size_t mask = table.bucketCount - 1;
        size_t index = hash & mask;
        for (size_t probe = 1;; ++probe)
        {
            const void* const* bucket = &table.buckets[index];
            if (*bucket == nullptr || std::memcmp(*bucket, key, m_KeySize) == 0)
                return bucket;
            index = (index + probe) & mask;
        }
    }

    void InternCache::Grow()
    {
        Table* grown = VELTO_NEW(Table, m_Label);
        grown->bucketCount = m_Table->bucketCount * 2;
        grown->count = m_Table->count;
        grown->buckets = static_cast<const void**>(VELTO_MALLOC(m_Label, sizeof(void*) * grown->bucketCount));
        std::memset(grown->buckets, 0, sizeof(void*) * grown->bucketCount);
        for (size_t i = 0; i < m_Table->bucketCount; ++i)
        {
            const void* value = m_Table->buckets[i];
            if (value == nullptr)
                continue;
            const uint32_t hash = ComputeXXHash32(value, m_KeySize, 0x8F37154B);
            *const_cast<const void**>(FindBucket(*grown, value, hash)) = value;
        }
        // No reader holds the old table while the write lock is held.
        VELTO_FREE(m_Label, m_Table->buckets);
        VELTO_DELETE(m_Table, m_Label);
        m_Table = grown;
    }

    const void* InternCache::Intern(const void* key)
    {
        const uint32_t hash = ComputeXXHash32(key, m_KeySize, 0x8F37154B);
        {
            ReadWriteLock::AutoReadLock lock(m_Lock);
            const void* found = *FindBucket(*m_Table, key, hash);
            if (found != nullptr)
                return found;
        }
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        const void* found = *FindBucket(*m_Table, key, hash);
        if (found != nullptr)
            return found;
        // Keeps the table at most half full: the 17th key of 32 buckets grows it to 64.
        if ((m_Table->count + 1) * 2 > m_Table->bucketCount)
            Grow();
        void* copy = VELTO_MALLOC(m_Label, m_KeySize);
        std::memcpy(copy, key, m_KeySize);
        *const_cast<const void**>(FindBucket(*m_Table, key, hash)) = copy;
        ++m_Table->count;
        return copy;
    }

    size_t InternCache::GetBucketCount() const
    {
        ReadWriteLock::AutoReadLock lock(const_cast<ReadWriteLock&>(m_Lock));
        return m_Table->bucketCount;
    }

    size_t InternCache::GetCount() const
    {
        ReadWriteLock::AutoReadLock lock(const_cast<ReadWriteLock&>(m_Lock));
        return m_Table->count;
    }
}
