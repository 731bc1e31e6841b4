#pragma once
// The Metal device's shader constants: the constant buffers the bound programs declare, laid out
// 64-byte aligned in three pools of CPU-written scratch memory (0 ordinary buffers, 1 instancing
// buffers, 2 the per-draw buffers). A write that would change bytes the GPU may already have been
// told to read copies the pool's whole layout to fresh memory first, so bound data is never
// modified in place. Pool 2 is bound on its own, so per-draw values change without rebinding the
// rest.
#include <cstdint>
#include <vector>

#include "Platform/Metal/MetalLayer.h"

namespace metal
{
    class MetalScratchBuffer;

    enum ConstantPoolState : int
    {
        kPoolEmpty = 0,
        kPoolNeedsLayout = 1,
        kPoolWritten = 2,
        kPoolBound = 3,
        kPoolRebind = 4,
    };

    // The size of the per-draw buffers the device fills itself.
    enum : uint32_t
    {
        kDrawCallInfoSize = 16,
        kStereoGlobalsSize = 1088,
        kStereoEyeIndexSize = 16,
        kConstantSliceStep = 0x40000,
    };

    inline uint64_t MakeConstantBufferKey(int32_t nameID, uint32_t size) { return (uint64_t)size << 32 | (uint32_t)nameID; }

    // Binds one buffer for a stage (0 compute, 1 vertex, 2 fragment, 3 to 5 compute).
    class ConstantBufferBinder
    {
    public:
        virtual ~ConstantBufferBinder() = default;
        virtual void BindConstantBuffer(int stage, const mtl::BufferRef& buffer, uint32_t offset, int index) = 0;
    };

    class ConstantBuffers
    {
    public:
        struct Pool
        {
            mtl::BufferRef buffer;
            uint8_t* contents = nullptr;
            uint32_t sliceOffset = 0;
            uint32_t sliceSize = 0;
            uint32_t allocatorWord = 0;
            uint32_t position = 0;
            uint32_t layoutSize = 0;
            uint32_t publishedEnd = 0;
            int state = kPoolEmpty;
        };
        struct Entry
        {
            uint64_t id;
            uint32_t pool;
            uint32_t size;
            uint32_t offset;
            int32_t bindIndex[6];
        };

        ConstantBuffers();
        // The scratch buffer the slices come from (the device's main one).
        void SetScratch(MetalScratchBuffer* scratch) { m_Scratch = scratch; }
        bool HasScratch() const { return m_Scratch != nullptr; }

        // Frame start: pool 0 takes a fresh 256 KB slice, pools 1 and 2 move past their layouts; the
        // entries are forgotten.
        void ResetFrame();
        // Programs were bound: the entries are forgotten, positions stay.
        void ResetLayout();
        // Before a command buffer is committed: no layout continues into its slices.
        void Commit();
        void MarkPublished();
        // A new encoder: every bound pool must be bound again.
        void RequireRebind();

        void Register(uint64_t id, uint32_t size, bool instancing, int stage, int bindIndex);
        int Find(uint64_t id) const;
        // The entry whose name id (low half of the id) is the one given, whatever its size; -1.
        int FindByName(int32_t nameID) const;
        // Writes length bytes at the offset of the entry; false when nothing was written (an empty
        // pool, or the same bytes of a bound layout). A write past the entry's end is cut there with
        // an error.
        bool Write(int entry, uint32_t offset, const void* source, uint32_t length);
        void Resize(uint64_t id, uint32_t newSize);

        void BindAll(ConstantBufferBinder& binder);
        void BindDrawConstants(ConstantBufferBinder& binder);
        // Every entry of a laid-out pool with a bind index for the stage, on the compute encoder.
        void BindStageAsCompute(ConstantBufferBinder& binder, int stage);

        // The clear's save and restore of the written layouts.
        struct SavedData
        {
            const uint8_t* layout[3] = {nullptr, nullptr, nullptr};
            uint32_t size[3] = {0, 0, 0};
        };
        SavedData Save() const;
        void Restore(const SavedData& saved);

        int GetDrawCallInfoEntry() const { return m_DrawCallInfo; }
        int GetStereoGlobalsEntry() const { return m_StereoGlobals; }
        int GetStereoEyeIndexEntry() const { return m_StereoEyeIndex; }
        const Pool& GetPool(int pool) const { return m_Pools[pool]; }
        const std::vector<Entry>& GetEntries() const { return m_Entries; }
        // Where the entry's bytes are now (null before its pool is laid out); the offset in the buffer.
        const uint8_t* EntryData(int entry) const;
        uint32_t EntryBufferOffset(int entry) const;

        // The ids of the three per-draw buffers, made from their names.
        static uint64_t DrawCallInfoKey();
        static uint64_t StereoGlobalsKey();
        static uint64_t StereoEyeIndexKey();

    private:
        void ForgetEntries();
        void LayOutPool(int pool);
        void EnsurePoolSpace(int pool);
        bool TakeSlice(int pool, uint32_t size);
        uint8_t* LayoutAddress(int pool) { return m_Pools[pool].contents + m_Pools[pool].sliceOffset + m_Pools[pool].position; }
        void BindEntry(ConstantBufferBinder& binder, const Entry& entry);

        Pool m_Pools[3];
        std::vector<Entry> m_Entries;
        int m_DrawCallInfo = -1;
        int m_StereoGlobals = -1;
        int m_StereoEyeIndex = -1;
        MetalScratchBuffer* m_Scratch = nullptr;
    };
}
