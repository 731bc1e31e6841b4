#include "Runtime/GfxDevice/Metal/MetalConstantBuffers.h"

#include <cstring>

#include "Runtime/GfxDevice/Metal/MetalScratchBuffer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/StringFormat.h"

namespace metal
{
    namespace
    {
        uint32_t Align64(uint32_t value) { return (value + 63u) & ~63u; }
    }

    uint64_t ConstantBuffers::DrawCallInfoKey() { return MakeConstantBufferKey(ShaderPropertyNameToID("VeltoDrawCallInfo"), kDrawCallInfoSize); }
    uint64_t ConstantBuffers::StereoGlobalsKey() { return MakeConstantBufferKey(ShaderPropertyNameToID("VeltoStereoGlobals"), kStereoGlobalsSize); }
    uint64_t ConstantBuffers::StereoEyeIndexKey() { return MakeConstantBufferKey(ShaderPropertyNameToID("VeltoStereoEyeIndex"), kStereoEyeIndexSize); }

    ConstantBuffers::ConstantBuffers() { ForgetEntries(); }

    void ConstantBuffers::ForgetEntries()
    {
        m_Entries.clear();
        for (Pool& pool : m_Pools)
            pool.state = kPoolEmpty;
        m_DrawCallInfo = m_StereoGlobals = m_StereoEyeIndex = -1;
    }

    bool ConstantBuffers::TakeSlice(int pool, uint32_t size)
    {
        Pool& p = m_Pools[pool];
        ScratchAllocation allocation;
        if (m_Scratch == nullptr || m_Scratch->Allocate(size, &allocation, 64) == nullptr)
        {
            const int state = p.state;
            p = Pool();
            p.state = state;
            return false;
        }
        p.buffer = allocation.buffer;
        p.contents = allocation.contents;
        p.sliceOffset = allocation.offset;
        p.sliceSize = allocation.size;
        p.allocatorWord = allocation.frame;
        p.position = 0;
        p.publishedEnd = 0;
        return true;
    }

    void ConstantBuffers::ResetFrame()
    {
        (void)TakeSlice(0, kConstantSliceStep);
        for (int pool = 1; pool < 3; ++pool)
        {
            m_Pools[pool].position += m_Pools[pool].layoutSize;
            m_Pools[pool].layoutSize = 0;
        }
        m_Pools[0].layoutSize = 0;
        ForgetEntries();
    }

    void ConstantBuffers::ResetLayout() { ForgetEntries(); }

    void ConstantBuffers::Commit()
    {
        for (Pool& pool : m_Pools)
            pool.sliceSize = 0;
    }

    void ConstantBuffers::MarkPublished()
    {
        for (Pool& pool : m_Pools)
            if (pool.sliceSize != 0 && pool.position + pool.layoutSize != pool.publishedEnd)
                pool.publishedEnd = pool.position + pool.layoutSize;
    }

    void ConstantBuffers::RequireRebind()
    {
        for (Pool& pool : m_Pools)
            if (pool.state == kPoolBound)
                pool.state = kPoolRebind;
    }

    void ConstantBuffers::Register(uint64_t id, uint32_t size, bool instancing, int stage, int bindIndex)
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
        const bool drawInfo = id == DrawCallInfoKey();
        const bool eyeIndex = id == StereoEyeIndexKey();
        const uint32_t pool = drawInfo || eyeIndex ? 2u : instancing ? 1u : 0u;
        const int index = (int)m_Entries.size();
        if (drawInfo)
            m_DrawCallInfo = index;
        else if (eyeIndex)
            m_StereoEyeIndex = index;
        else if (id == StereoGlobalsKey())
            m_StereoGlobals = index;
        Entry entry = {id, pool, size, 0, {-1, -1, -1, -1, -1, -1}};
        entry.bindIndex[stage] = bindIndex;
        if (m_Entries.capacity() == m_Entries.size())
            m_Entries.reserve(m_Entries.empty() ? 1 : m_Entries.size() * 2);
        m_Entries.push_back(entry);
        m_Pools[pool].state = kPoolNeedsLayout;
    }

    int ConstantBuffers::Find(uint64_t id) const
    {
        for (size_t i = 0; i < m_Entries.size(); ++i)
            if (m_Entries[i].id == id)
                return (int)i;
        return -1;
    }

    int ConstantBuffers::FindByName(int32_t nameID) const
    {
        for (size_t i = 0; i < m_Entries.size(); ++i)
            if ((uint32_t)m_Entries[i].id == (uint32_t)nameID)
                return (int)i;
        return -1;
    }

    void ConstantBuffers::Resize(uint64_t id, uint32_t newSize)
    {
        const int found = Find(id);
        if (found < 0)
            return;
        Entry& entry = m_Entries[(size_t)found];
        entry.size = newSize;
        entry.id = MakeConstantBufferKey((int32_t)(uint32_t)entry.id, newSize);
        m_Pools[entry.pool].state = kPoolNeedsLayout;
    }

    void ConstantBuffers::LayOutPool(int pool)
    {
        Pool& p = m_Pools[pool];
        p.position += p.layoutSize;
        uint32_t running = 0;
        for (Entry& entry : m_Entries)
        {
            if (entry.pool != (uint32_t)pool)
                continue;
            entry.offset = running;
            running = Align64(entry.offset + entry.size);
        }
        p.layoutSize = running;
        EnsurePoolSpace(pool);
        p.state = kPoolWritten;
    }

    void ConstantBuffers::EnsurePoolSpace(int pool)
    {
        Pool& p = m_Pools[pool];
        if (p.contents != nullptr && p.sliceSize != 0 && (uint64_t)p.position + p.layoutSize <= p.sliceSize)
            return;
        const uint32_t size = (p.layoutSize + kConstantSliceStep - 1) / kConstantSliceStep * kConstantSliceStep;
        (void)TakeSlice(pool, size == 0 ? kConstantSliceStep : size);
    }

    bool ConstantBuffers::Write(int index, uint32_t offset, const void* source, uint32_t length)
    {
        if (index < 0 || (size_t)index >= m_Entries.size() || source == nullptr)
            return false;
        const Entry& entry = m_Entries[(size_t)index];
        Pool& pool = m_Pools[entry.pool];
        if (pool.state == kPoolEmpty)
            return false;
        if (offset >= entry.size || length > entry.size - offset)
        {
            // Never into the next entry or past the slice.
            ErrorString(Format("Metal: constant buffer write of %u bytes at offset %u is cut at the buffer's size of %u bytes", length, offset, entry.size).c_str());
            if (offset >= entry.size)
                return false;
            length = entry.size - offset;
        }
        if (pool.state == kPoolNeedsLayout)
            LayOutPool((int)entry.pool);
        if (pool.contents == nullptr)
            return false;
        uint8_t* destination = LayoutAddress((int)entry.pool) + entry.offset + offset;
        if (pool.state == kPoolBound || pool.state == kPoolRebind)
        {
            if (length <= 64 && std::memcmp(destination, source, length) == 0)
                return false;
            // The GPU may read the current layout: continue on a copy of it.
            const uint8_t* old = LayoutAddress((int)entry.pool);
            pool.position += pool.layoutSize;
            EnsurePoolSpace((int)entry.pool);
            if (pool.contents == nullptr)
                return false;
            std::memmove(LayoutAddress((int)entry.pool), old, pool.layoutSize);
            pool.state = kPoolWritten;
            destination = LayoutAddress((int)entry.pool) + entry.offset + offset;
        }
        if (length == 8)
        {
            uint64_t value;
            std::memcpy(&value, source, 8);
            std::memcpy(destination, &value, 8);
        }
        else if (length == 4)
        {
            uint32_t value;
            std::memcpy(&value, source, 4);
            std::memcpy(destination, &value, 4);
        }
        else
            std::memcpy(destination, source, length);
        return true;
    }

    const uint8_t* ConstantBuffers::EntryData(int index) const
    {
        if (index < 0 || (size_t)index >= m_Entries.size())
            return nullptr;
        const Entry& entry = m_Entries[(size_t)index];
        const Pool& pool = m_Pools[entry.pool];
        if (pool.state == kPoolEmpty || pool.state == kPoolNeedsLayout || pool.contents == nullptr)
            return nullptr;
        return pool.contents + pool.sliceOffset + pool.position + entry.offset;
    }

    uint32_t ConstantBuffers::EntryBufferOffset(int index) const
    {
        const Entry& entry = m_Entries[(size_t)index];
        const Pool& pool = m_Pools[entry.pool];
        return pool.sliceOffset + pool.position + entry.offset;
    }

    void ConstantBuffers::BindEntry(ConstantBufferBinder& binder, const Entry& entry)
    {
        const Pool& pool = m_Pools[entry.pool];
        const uint32_t offset = pool.sliceOffset + pool.position + entry.offset;
        for (int stage = 0; stage < 6; ++stage)
            if (entry.bindIndex[stage] != -1)
                binder.BindConstantBuffer(stage, pool.buffer, offset, entry.bindIndex[stage]);
    }

    void ConstantBuffers::BindAll(ConstantBufferBinder& binder)
    {
        // A pool registered but never written is laid out here: a function that names its buffer
        // must find one bound (its contents are undefined until written).
        for (int pool = 0; pool < 2; ++pool)
            if (m_Pools[pool].state == kPoolNeedsLayout)
                LayOutPool(pool);
        for (const Entry& entry : m_Entries)
        {
            const int state = m_Pools[entry.pool].state;
            if (entry.pool != 2 && (state == kPoolWritten || state == kPoolRebind) && m_Pools[entry.pool].buffer != nullptr)
                BindEntry(binder, entry);
        }
        for (int pool = 0; pool < 2; ++pool)
            if (m_Pools[pool].state != kPoolEmpty && m_Pools[pool].state != kPoolBound)
                m_Pools[pool].state = kPoolBound;
    }

    void ConstantBuffers::BindDrawConstants(ConstantBufferBinder& binder)
    {
        Pool& pool = m_Pools[2];
        if (pool.state == kPoolEmpty || pool.state == kPoolBound)
            return;
        if (pool.state == kPoolNeedsLayout)
            LayOutPool(2);
        if (pool.buffer != nullptr)
        {
            for (int index : {m_DrawCallInfo, m_StereoEyeIndex})
                if (index >= 0)
                    BindEntry(binder, m_Entries[(size_t)index]);
        }
        pool.state = kPoolBound;
    }

    void ConstantBuffers::BindStageAsCompute(ConstantBufferBinder& binder, int stage)
    {
        if (stage < 0 || stage >= 6)
            return;
        for (const Entry& entry : m_Entries)
        {
            const Pool& pool = m_Pools[entry.pool];
            if (pool.state == kPoolEmpty || pool.state == kPoolNeedsLayout || pool.buffer == nullptr || entry.bindIndex[stage] == -1)
                continue;
            binder.BindConstantBuffer(0, pool.buffer, pool.sliceOffset + pool.position + entry.offset, entry.bindIndex[stage]);
        }
    }

    ConstantBuffers::SavedData ConstantBuffers::Save() const
    {
        SavedData saved;
        for (int pool = 0; pool < 3; ++pool)
        {
            const Pool& p = m_Pools[pool];
            if ((p.state == kPoolWritten || p.state == kPoolBound || p.state == kPoolRebind) && p.contents != nullptr)
            {
                saved.layout[pool] = p.contents + p.sliceOffset + p.position;
                saved.size[pool] = p.layoutSize;
            }
        }
        return saved;
    }

    void ConstantBuffers::Restore(const SavedData& saved)
    {
        for (int pool = 0; pool < 3; ++pool)
        {
            if (m_Pools[pool].state == kPoolNeedsLayout)
                LayOutPool(pool);
            Pool& p = m_Pools[pool];
            if (saved.layout[pool] == nullptr || saved.size[pool] != p.layoutSize || p.contents == nullptr)
                continue;
            uint8_t* current = LayoutAddress(pool);
            if (current == saved.layout[pool] || std::memcmp(current, saved.layout[pool], saved.size[pool]) == 0)
                continue;
            if (p.state == kPoolBound || p.state == kPoolRebind)
            {
                // Bound bytes are not changed in place: the restored layout goes to fresh memory.
                p.position += p.layoutSize;
                EnsurePoolSpace(pool);
                if (p.contents == nullptr)
                    continue;
                current = LayoutAddress(pool);
                p.state = kPoolWritten;
            }
            std::memmove(current, saved.layout[pool], saved.size[pool]);
        }
    }
}
