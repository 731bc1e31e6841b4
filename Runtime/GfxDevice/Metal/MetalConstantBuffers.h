#pragma once
// Shader constants on Metal: the constant buffers the bound programs declare, laid out 64-byte
// aligned in three pools of per-frame scratch memory, written in place until the GPU may read them
// and copied to fresh memory before a change after that, and bound at each stage's indices.
#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/Metal/MetalScratchBuffer.h"

namespace metal
{
    enum PoolState
    {
        kPoolEmpty = 0,
        kPoolNeedsLayout = 1,
        kPoolWritten = 2,
        kPoolBound = 3,
        kPoolRebind = 4,
    };

    struct ConstantBufferEntry
    {
        uint64_t id;  // size << 32 | property name id
        uint32_t pool;
        uint32_t size;
        uint32_t offset;
        int32_t bindIndex[6];  // per stage, -1 not bound
    };

    class ConstantBufferManager
    {
    public:
        struct Pool
        {
            ScratchAllocation slice;
            uint32_t position = 0;
            uint32_t layoutSize = 0;
            uint32_t publishedEnd = 0;
            int state = kPoolEmpty;
        };
        // Binds one buffer at an offset and index for a stage (0 compute, 1 vertex, 2 fragment, 3 to 5
        // compute).
        using Binder = std::function<void(int stage, const mtl::BufferRef& buffer, uint32_t offset, int index)>;

        void SetScratch(MetalScratchBuffer* scratch) { m_Scratch = scratch; }
        // The special buffers' ids (size << 32 | name id).
        void SetSpecialIds(uint64_t drawCallInfo, uint64_t stereoGlobals, uint64_t stereoEyeIndex);

        void ResetFrame();
        void ResetLayout();
        void Commit();
        // A new encoder: pools bound on the old one must be bound again.
        void MarkRebind();
        void MarkPublished();
        void Register(uint64_t id, uint32_t size, bool instancing, int stage, int bindIndex);
        int Find(uint64_t id) const;
        // The entry whose name id (the id's low half) is the one given, whatever its size; -1.
        int FindByName(int32_t nameID) const;
        bool Write(int entry, uint32_t offset, const void* source, uint32_t length);
        void Resize(uint64_t id, uint32_t size);
        void BindAll(const Binder& bind);
        void BindDrawConstants(const Binder& bind);
        void BindStage(int stage, const Binder& bind);

        // The clear's save and restore: the layouts of the pools written or bound, and their copy back
        // into the current layouts of the same size (a bound layout moves to fresh memory first).
        struct SavedData
        {
            const uint8_t* layout[3] = {nullptr, nullptr, nullptr};
            uint32_t size[3] = {0, 0, 0};
        };
        SavedData Save() const;
        void Restore(const SavedData& saved);

        const Pool& GetPool(int pool) const { return m_Pools[pool]; }
        const std::vector<ConstantBufferEntry>& Entries() const { return m_Entries; }
        int DrawCallInfoEntry() const { return m_DrawCallInfo; }
        int StereoGlobalsEntry() const { return m_StereoGlobals; }
        int StereoEyeIndexEntry() const { return m_StereoEyeIndex; }
        // The CPU address of an entry's current data (tests).
        const uint8_t* EntryData(int entry) const;

    private:
        void LayOutPool(int pool);
        void EnsurePoolSpace(int pool);
        void BindEntry(const ConstantBufferEntry& entry, const Binder& bind) const;

        Pool m_Pools[3];
        std::vector<ConstantBufferEntry> m_Entries;
        int m_DrawCallInfo = -1;
        int m_StereoGlobals = -1;
        int m_StereoEyeIndex = -1;
        uint64_t m_DrawCallInfoId = 0;
        uint64_t m_StereoGlobalsId = 0;
        uint64_t m_StereoEyeIndexId = 0;
        MetalScratchBuffer* m_Scratch = nullptr;
    };
}
