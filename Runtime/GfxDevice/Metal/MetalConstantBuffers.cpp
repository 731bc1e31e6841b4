/*
 * Packs the constant buffers that programs declare into three pools of scratch memory, then turns
 * their addresses into Metal encoder calls through the device functions at the end. Register
 * collects entries and marks their pool for layout; the next write or full bind gives the entries
 * their offsets. A write to a pool that is already bound moves the whole layout to fresh memory
 * first, and the pool's state tells the next bind what must go to the encoder again. Pools 0 and 1
 * go out through BindAll, while pool 2 goes out per draw through BindDrawConstants.
 */
#include "Runtime/GfxDevice/Metal/MetalConstantBuffers.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace metal
{
    namespace
    {
        constexpr uint32_t kSliceStep = 0x40000;  // 256 KB
        // Rounds up to a multiple of 64: 64 stays 64, 65 becomes 128.
        uint32_t Align64(uint32_t value) { return (value + 63u) & ~63u; }
    }

    // Call this before the special buffers are registered. Register compares ids as it adds an
    // entry, and entries already in the list are not sorted again.
    void ConstantBufferManager::SetSpecialIds(uint64_t drawCallInfo, uint64_t stereoGlobals, uint64_t stereoEyeIndex)
    {
        m_DrawCallInfoId = drawCallInfo;
        m_StereoGlobalsId = stereoGlobals;
        m_StereoEyeIndexId = stereoEyeIndex;
    }

    // Pool 0 starts each frame on a new slice. Pools 1 and 2 keep theirs and step past the last
    // layout, so bytes the GPU may still be reading are not overwritten.
    void ConstantBufferManager::ResetFrame()
    {
        Pool& first = m_Pools[0];
        first.slice = ScratchAllocation();
        if (m_Scratch != nullptr)
            (void)m_Scratch->Allocate(kSliceStep, &first.slice, 64);
        first.position = 0;
        first.publishedEnd = 0;
        first.layoutSize = 0;
        for (int p = 1; p < 3; ++p)
        {
            m_Pools[p].position += m_Pools[p].layoutSize;
            // Zeroed because the position has just moved past this layout; LayOutPool adds the
            // layout size again and would otherwise skip the space twice.
            m_Pools[p].layoutSize = 0;
        }
        ResetLayout();
    }

    // Forgets the entries but keeps each pool's position and layout size, so the next LayOutPool
    // still steps past the old bytes.
    void ConstantBufferManager::ResetLayout()
    {
        m_Entries.clear();
        for (Pool& pool : m_Pools)
            pool.state = kPoolEmpty;
        // These are indices into the list just cleared, so they must go with it.
        m_DrawCallInfo = m_StereoGlobals = m_StereoEyeIndex = -1;
    }

    // A zero size fails the fit test in EnsurePoolSpace, so the next layout or copy takes a new
    // slice. The contents pointer and buffer stay, because Write still copies the old layout from
    // there.
    void ConstantBufferManager::Commit()
    {
        for (Pool& pool : m_Pools)
            pool.slice.size = 0;
    }

    // A pool in the rebind state counts as changed for the bind calls, yet as still in use by the
    // GPU for Write, which therefore copies before changing it. Written pools need no mark, since
    // they are bound next time anyway.
    void ConstantBufferManager::MarkRebind()
    {
        for (Pool& pool : m_Pools)
        {
            if (pool.state == kPoolBound)
                pool.state = kPoolRebind;
        }
    }

    // Moves the published end to the end of the current layout. A pool with a zero slice size, as
    // after Commit, keeps its old value.
    void ConstantBufferManager::MarkPublished()
    {
        for (Pool& pool : m_Pools)
        {
            if (pool.slice.size != 0 && pool.position + pool.layoutSize != pool.publishedEnd)
                pool.publishedEnd = pool.position + pool.layoutSize;
        }
    }

    // Adds a buffer or, if the id is known, just sets its index for one more stage. Either way the
    // pool is laid out again at a new position, and LayOutPool does not carry the old contents
    // over.
    void ConstantBufferManager::Register(uint64_t id, uint32_t size, bool instancing, int stage, int bindIndex)
    {
        if (stage < 0 || stage >= 6)
            return;
        const int found = Find(id);
        if (found >= 0)
        {
            m_Entries[(size_t)found].bindIndex[stage] = bindIndex;
            m_Pools[m_Entries[(size_t)found].pool].state = kPoolNeedsLayout;
            return;
        }
        uint32_t pool = instancing ? 1u : 0u;
        const int index = (int)m_Entries.size();
        // The special ids start as zero, so the test against zero keeps a buffer with id 0 from
        // being taken for a special one. The draw call info and the eye index go to pool 2
        // whatever the instancing flag says; the stereo globals stay in the pool the flag chose.
        if (id == m_DrawCallInfoId && id != 0)
        {
            pool = 2;
            m_DrawCallInfo = index;
        }
        else if (id == m_StereoEyeIndexId && id != 0)
        {
            pool = 2;
            m_StereoEyeIndex = index;
        }
        else if (id == m_StereoGlobalsId && id != 0)
        {
            m_StereoGlobals = index;
        }
        ConstantBufferEntry entry;
        entry.id = id;
        entry.pool = pool;
        entry.size = size;
        entry.offset = 0;
        for (int32_t& bind : entry.bindIndex)
            bind = -1;
        entry.bindIndex[stage] = bindIndex;
        m_Entries.push_back(entry);
        m_Pools[pool].state = kPoolNeedsLayout;
    }

    // Matches the whole id, size half included, so the same name with another size is not found
    // here.
    int ConstantBufferManager::Find(uint64_t id) const
    {
        for (size_t i = 0; i < m_Entries.size(); ++i)
        {
            if (m_Entries[i].id == id)
                return (int)i;
        }
        return -1;
    }

    // Compares the low halves alone; if several sizes share a name, the one registered first wins.
    int ConstantBufferManager::FindByName(int32_t nameID) const
    {
        for (size_t i = 0; i < m_Entries.size(); ++i)
            if ((uint32_t)m_Entries[i].id == (uint32_t)nameID)
                return (int)i;
        return -1;
    }

    // Makes sure the current layout fits at the current position. If it doesn't, the pool moves to
    // a new slice and starts at 0, so callers must work out addresses after this call.
    void ConstantBufferManager::EnsurePoolSpace(int p)
    {
        Pool& pool = m_Pools[p];
        if (pool.slice.contents != nullptr && pool.slice.size >= pool.position + pool.layoutSize)
            return;
        // Rounds up to whole steps: a layout of 300000 bytes asks for 524288. An empty layout
        // gives 0, and one step is requested instead.
        const uint32_t size = (pool.layoutSize + kSliceStep - 1) / kSliceStep * kSliceStep;
        pool.slice = ScratchAllocation();
        if (m_Scratch != nullptr)
            (void)m_Scratch->Allocate(size != 0 ? size : kSliceStep, &pool.slice, 64);
        pool.position = 0;
        pool.publishedEnd = 0;
    }

    // Gives the pool's entries offsets in registration order. Entries of 16 and 100 bytes land at
    // 0 and 64, and the layout size becomes 192.
    void ConstantBufferManager::LayOutPool(int p)
    {
        Pool& pool = m_Pools[p];
        // Steps past the previous layout before its size is replaced, as the GPU may still read
        // those bytes.
        pool.position += pool.layoutSize;
        uint32_t running = 0;
        for (ConstantBufferEntry& entry : m_Entries)
        {
            if (entry.pool != (uint32_t)p)
                continue;
            entry.offset = running;
            running = Align64(entry.offset + entry.size);
        }
        pool.layoutSize = running;
        EnsurePoolSpace(p);
        pool.state = kPoolWritten;
    }

    // Returns true when bytes were stored. False covers refused writes and also a short write to a
    // bound pool whose bytes are already the same.
    bool ConstantBufferManager::Write(int index, uint32_t offset, const void* source, uint32_t length)
    {
        if (index < 0 || (size_t)index >= m_Entries.size() || source == nullptr)
            return false;
        ConstantBufferEntry& entry = m_Entries[(size_t)index];
        Pool& pool = m_Pools[entry.pool];
        if (pool.state == kPoolEmpty)
            return false;
        if (pool.state == kPoolNeedsLayout)
            LayOutPool((int)entry.pool);
        if (pool.slice.contents == nullptr)
            return false;
        // A write never runs past its entry (into the next one or past the slice).
        if (offset >= entry.size)
            return false;
        if (length > entry.size - offset)
        {
            ErrorString("Metal: constant buffer write is longer than its buffer; it is cut at the buffer's end");
            length = entry.size - offset;
        }
        uint8_t* destination = pool.slice.contents + pool.slice.offset + pool.position + entry.offset + offset;
        if (pool.state == kPoolBound || pool.state == kPoolRebind)
        {
            // Unchanged data of up to 64 bytes leaves the pool bound, which saves a copy and a
            // rebind. Longer writes skip the comparison.
            if (length <= 64 && std::memcmp(destination, source, length) == 0)
                return false;
            // Copy on write: the GPU may read the current layout.
            // The old layout stays readable while it is copied: when the copy goes to another slice,
            // the old slice's buffer is held here (within the slice nothing is released).
            const uint8_t* old = pool.slice.contents + pool.slice.offset + pool.position;
            const uint32_t layoutSize = pool.layoutSize;
            mtl::BufferRef oldBuffer;
            // Tests ahead of time whether EnsurePoolSpace will change slices, since the new layout
            // ends two layout sizes past the old position. With a slice of 262144, position 261952
            // and layout size 192 the end is 262336, so the old buffer is held.
            if (uint64_t(pool.slice.size) < uint64_t(pool.position) + 2ull * layoutSize)
                oldBuffer = pool.slice.buffer;
            pool.position += pool.layoutSize;
            EnsurePoolSpace((int)entry.pool);
            if (pool.slice.contents == nullptr)
                return false;
            // The whole layout is copied, not just this entry, because the other entries of the
            // pool move to the new position too.
            std::memmove(pool.slice.contents + pool.slice.offset + pool.position, old, layoutSize);
            pool.state = kPoolWritten;
            destination = pool.slice.contents + pool.slice.offset + pool.position + entry.offset + offset;
        }
        std::memcpy(destination, source, length);
        return true;
    }

    // The size is part of the id, so both change together: name id 7 at 256 bytes is
    // 0x10000000007. The old id no longer finds the entry, but FindByName still does.
    void ConstantBufferManager::Resize(uint64_t id, uint32_t size)
    {
        const int found = Find(id);
        if (found < 0)
            return;
        ConstantBufferEntry& entry = m_Entries[(size_t)found];
        entry.size = size;
        entry.id = (uint64_t)size << 32 | (entry.id & 0xFFFFFFFFull);
        m_Pools[entry.pool].state = kPoolNeedsLayout;
    }

    void ConstantBufferManager::BindEntry(const ConstantBufferEntry& entry, const Binder& bind) const
    {
        const Pool& pool = m_Pools[entry.pool];
        for (int stage = 0; stage < 6; ++stage)
        {
            if (entry.bindIndex[stage] != -1)
                bind(stage, pool.slice.buffer, pool.slice.offset + pool.position + entry.offset, entry.bindIndex[stage]);
        }
    }

    void ConstantBufferManager::BindAll(const Binder& bind)
    {
        // A buffer registered but not written yet is laid out and bound too: a function naming it
        // must find a buffer there (its contents are undefined until written).
        for (int p = 0; p < 2; ++p)
            if (m_Pools[p].state == kPoolNeedsLayout)
                LayOutPool(p);
        for (const ConstantBufferEntry& entry : m_Entries)
        {
            const int state = m_Pools[entry.pool].state;
            if (entry.pool != 2 && (state == kPoolWritten || state == kPoolRebind))
                BindEntry(entry, bind);
        }
        // The states change after the loop over the entries. Marking a pool bound at its first
        // entry would make the loop skip the rest of that pool.
        for (int p = 0; p < 2; ++p)
        {
            if (m_Pools[p].state != kPoolEmpty && m_Pools[p].state != kPoolBound)
                m_Pools[p].state = kPoolBound;
        }
    }

    // Does nothing while pool 2 is still bound and unchanged, so draws with equal values cost no
    // further binds.
    void ConstantBufferManager::BindDrawConstants(const Binder& bind)
    {
        Pool& pool = m_Pools[2];
        if (pool.state == kPoolEmpty || pool.state == kPoolBound)
            return;
        if (pool.state == kPoolNeedsLayout)
            LayOutPool(2);
        if (m_DrawCallInfo >= 0)
            BindEntry(m_Entries[(size_t)m_DrawCallInfo], bind);
        if (m_StereoEyeIndex >= 0)
            BindEntry(m_Entries[(size_t)m_StereoEyeIndex], bind);
        pool.state = kPoolBound;
    }

    // Binds one stage and leaves the pool states alone, so BindAll still sees what is pending.
    // Pools without a finished layout are skipped, as their offsets are not settled. The stage
    // must be 0 to 5 because it indexes the array directly.
    void ConstantBufferManager::BindStage(int stage, const Binder& bind)
    {
        for (const ConstantBufferEntry& entry : m_Entries)
        {
            const Pool& pool = m_Pools[entry.pool];
            if (pool.state == kPoolNeedsLayout || pool.state == kPoolEmpty || entry.bindIndex[stage] == -1)
                continue;
            bind(stage, pool.slice.buffer, pool.slice.offset + pool.position + entry.offset, entry.bindIndex[stage]);
        }
    }

    // Keeps addresses into the slices, not copies of the bytes. Pools with no written layout keep
    // a null pointer, which Restore skips.
    ConstantBufferManager::SavedData ConstantBufferManager::Save() const
    {
        SavedData saved;
        for (int p = 0; p < 3; ++p)
        {
            const Pool& pool = m_Pools[p];
            if ((pool.state == kPoolWritten || pool.state == kPoolBound || pool.state == kPoolRebind) && pool.slice.contents != nullptr)
            {
                saved.layout[p] = pool.slice.contents + pool.slice.offset + pool.position;
                saved.size[p] = pool.layoutSize;
            }
        }
        return saved;
    }

    void ConstantBufferManager::Restore(const SavedData& saved)
    {
        for (int p = 0; p < 3; ++p)
        {
            Pool& pool = m_Pools[p];
            // Lays the pool out first so that its layout size is final when it is compared with
            // the saved one.
            if (pool.state == kPoolNeedsLayout)
                LayOutPool(p);
            if (saved.layout[p] == nullptr || saved.size[p] != pool.layoutSize || pool.slice.contents == nullptr)
                continue;
            uint8_t* current = pool.slice.contents + pool.slice.offset + pool.position;
            // The same address or the same bytes mean there is nothing to restore, and a bound
            // pool can stay bound.
            if (current == saved.layout[p] || std::memcmp(current, saved.layout[p], saved.size[p]) == 0)
                continue;
            if (pool.state == kPoolBound || pool.state == kPoolRebind)
            {
                // Bound bytes are not changed in place: the restored layout goes to fresh memory.
                pool.position += pool.layoutSize;
                EnsurePoolSpace(p);
                if (pool.slice.contents == nullptr)
                    continue;
                current = pool.slice.contents + pool.slice.offset + pool.position;
                pool.state = kPoolWritten;
            }
            std::memmove(current, saved.layout[p], saved.size[p]);
        }
    }

    const uint8_t* ConstantBufferManager::EntryData(int index) const
    {
        if (index < 0 || (size_t)index >= m_Entries.size())
            return nullptr;
        const ConstantBufferEntry& entry = m_Entries[(size_t)index];
        const Pool& pool = m_Pools[entry.pool];
        return pool.slice.contents != nullptr ? pool.slice.contents + pool.slice.offset + pool.position + entry.offset : nullptr;
    }
}

// ---- The device's constant-buffer slots ---------------------------------------------------------

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

// Stage 1 uses the vertex cache, stage 2 the fragment cache, and 0 and 3 to 5 share the compute
// one. A repeated bind is dropped, and a new offset in the same buffer uses the cheaper offset
// call where the device has it.
void GfxDeviceMetalBase::BindBuffer(int stage, const mtl::BufferRef& buffer, uint32_t offset, int index)
{
    if (buffer == nullptr || index < 0 || index >= 31 || stage < 0 || stage > 5)
        return;
    const int cache = stage == 1 ? 1 : stage == 2 ? 2 : 0;
    const bool sameBuffer = m_BoundBuffers[cache][index] == buffer.get();
    if (sameBuffer && m_BoundOffsets[cache][index] == (int)offset)
        return;
    const bool offsetOnly = sameBuffer && GetGraphicsCaps().metal.hasVertexBufferOffsetRebind;
    if (cache == 0)
    {
        const mtl::ComputeCommandEncoderRef& compute = GetComputeEncoder();
        if (compute == nullptr)
            return;
        if (offsetOnly)
            compute->SetBufferOffset(offset, index);
        else
            compute->SetBuffer(buffer, offset, index);
    }
    else
    {
        if (m_RenderEncoder == nullptr)
            return;
        if (cache == 1)
        {
            if (offsetOnly)
                m_RenderEncoder->SetVertexBufferOffset(offset, index);
            else
                m_RenderEncoder->SetVertexBuffer(buffer, offset, index);
        }
        else if (offsetOnly)
        {
            m_RenderEncoder->SetFragmentBufferOffset(offset, index);
        }
        else
        {
            m_RenderEncoder->SetFragmentBuffer(buffer, offset, index);
        }
    }
    // Recorded after the encoder call. The early returns for a missing encoder leave the cache as
    // it was, so a later bind is not dropped by mistake.
    m_BoundBuffers[cache][index] = buffer.get();
    m_BoundOffsets[cache][index] = (int)offset;
}

// The count is at least 1, so a draw without instancing passes 1. These 16 bytes fall under the
// comparison in Write, so repeating the same values leaves the pool bound.
void GfxDeviceMetalBase::SetDrawCallInfo(int firstInstance, int instanceCount)
{
    const int entry = m_ConstantBuffers.DrawCallInfoEntry();
    if (entry >= 0)
    {
        const int32_t info[4] = {firstInstance, instanceCount > 1 ? instanceCount : 1, 0, 0};
        (void)m_ConstantBuffers.Write(entry, 0, info, sizeof(info));
    }
    m_ConstantBuffers.BindDrawConstants([this](int stage, const mtl::BufferRef& buffer, uint32_t offset, int index) { BindBuffer(stage, buffer, offset, index); });
}

void GfxDeviceMetalBase::UpdateConstantBuffer(int nameID, const void* data, int size)
{
    if (data == nullptr || size < 0)
        return;
    // By the name when the size differs: a longer write is cut at the entry's end.
    int entry = m_ConstantBuffers.Find((uint64_t)(uint32_t)size << 32 | (uint32_t)nameID);
    if (entry < 0)
        entry = m_ConstantBuffers.FindByName(nameID);
    if (entry >= 0)
        (void)m_ConstantBuffers.Write(entry, 0, data, (uint32_t)size);
}

// The upper 32 bits of each record are the new size. Resize ignores ids that are not registered.
void GfxDeviceMetalBase::SetConstantBuffers(const uint64_t* ids, const uint64_t* records, int count, int)
{
    if (ids == nullptr || records == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        m_ConstantBuffers.Resize(ids[i], (uint32_t)(records[i] >> 32));
}

// A null parameter clears the stage's bit in the mask and a non-null one sets it, so stage 2 is
// bit 0x04. The pointer itself is stored, so what it points to must outlive the binding.
void GfxDeviceMetalBase::SetBuiltinMatrixBinding(int matrix, int stage, int entryIndex, const int* offsetParameter)
{
    if (matrix < 0 || matrix >= 6 || stage < 0 || stage >= 5)
        return;
    BuiltinMatrixBinding& binding = m_BuiltinMatrixBindings[matrix];
    if (offsetParameter != nullptr)
        binding.stageMask = (uint8_t)(binding.stageMask | (1u << stage));
    else
        binding.stageMask = (uint8_t)(binding.stageMask & ~(1u << stage));
    binding.parameters[stage] = offsetParameter;
    binding.constantBufferIndex[stage] = entryIndex;
}
