// Metal buffers and the device's buffer and compute-buffer slots.
#include "Runtime/GfxDevice/Metal/MetalBuffers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

// Keeps a buffer's bytes in a CPU-visible region taken from the buffer's own scratch pool, and
// serves the device calls that write, read, copy and look up buffers. A write runs BeginWrite, a
// copy through the returned pointer, then EndWrite, which stamps the region with the current
// frame. For relocating buffers that stamp decides whether the next write stays in place or moves
// to fresh memory. Compute calls first go through WaitFor, which submits and waits for GPU work
// recorded in lastGpuWriter or lastCounterUser.
BufferMetal::BufferMetal(GfxDeviceMetal& device, const GfxBufferDesc& desc, const void* initialData, bool storageSupplied) : GfxBuffer(desc), m_Device(device)
{
    m_OwnsStorage = !storageSupplied;
    if (m_Desc.size == 0)
    {
        LogPrintf("Metal: buffer with 0 size was requested\n");
        m_Desc.size = 1;
    }
    m_DataSize = m_Desc.size;
    m_HasCounter = (m_Desc.target & 0x30) != 0;
    // Compute buffers reserve four bytes in front of their data for the counter, even when
    // m_HasCounter is false. A 256-byte compute buffer thus has a minimum size of 260, and data
    // offset 0 lies at byte 4 of the region.
    if (IsCompute())
        m_CounterSize = 4;
    m_MinimumSize = (uint32_t)(m_DataSize + m_CounterSize);
    m_RelocatesOnWrite = m_OwnsStorage && (IsCompute() || m_Desc.usage != 0);
    if (m_OwnsStorage)
    {
        m_Pool = VELTO_NEW(metal::MetalScratchBuffer, kMemGfxDevice, IsCompute() ? 4 : 1, m_MinimumSize, m_RelocatesOnWrite ? 16 : 1,
                           m_RelocatesOnWrite ? 4 : 1, GetMetalDevice(), device.GetFrameCounters(), &device.GetRetiredScratchBuffers());
        // A relocating buffer with initial data skips this, because BeginWrite allocates when the
        // region is still empty. A non-relocating buffer never allocates there, so it needs its
        // region before WriteWhole runs.
        if (initialData == nullptr || !m_RelocatesOnWrite)
        {
            metal::ScratchAllocation allocation;
            if (m_Pool->Allocate(m_MinimumSize, &allocation, 1) != nullptr)
                m_Region = Region{allocation.buffer, allocation.contents, allocation.offset, allocation.size, -1};
        }
        if (initialData != nullptr)
            WriteWhole(initialData, m_DataSize);
    }
    if (IsCompute())
    {
        char label[32];
        snprintf(label, sizeof(label), "Compute_%d", (int)m_Desc.computeBufferID.id);
        SetLabel(label);
        if (m_Region.contents != nullptr)
            std::memset(m_Region.contents + m_Region.offset, 0, m_Region.size);
        device.RegisterComputeBuffer(m_Desc.computeBufferID, this);
    }
}

BufferMetal::~BufferMetal()
{
    if (IsCompute())
        m_Device.UnregisterComputeBuffer(m_Desc.computeBufferID);
    // The region lies in the pool's memory, so it is dropped before the pool is deleted.
    m_Region = Region();
    lastGpuWriter.reset();
    lastCounterUser.reset();
    if (m_Pool != nullptr)
        VELTO_DELETE(m_Pool, kMemGfxDevice);
    m_Pool = nullptr;
}

// The label sits on the Metal buffer object, not on the region, so it has to be set again whenever
// a relocation lands in another buffer.
void BufferMetal::ApplyLabel()
{
    if (m_Region.buffer != nullptr && !m_Label.empty())
        m_Region.buffer->SetLabel(m_Label);
}

uint8_t* BufferMetal::BeginWrite(size_t offset, size_t length)
{
    // Zero length means everything from offset to the end: with a minimum size of 260 and offset
    // 4, that is 256 bytes.
    if (length == 0)
        length = m_MinimumSize > offset ? m_MinimumSize - offset : 0;
    const uint32_t completed = m_Device.GetFrameCounters().completed.load();
    // The GPU may still read a region whose stamp has not fallen below the completed count.
    // Stamped 7 with 7 completed, the write moves to new memory; with 8 completed it stays in
    // place. A new region's stamp of -1 lets the first write go straight in.
    if (m_RelocatesOnWrite && m_Pool != nullptr && (m_Region.contents == nullptr || m_Region.frame >= (int32_t)completed))
    {
        m_Pool->FrameTick();
        metal::ScratchAllocation allocation;
        if (m_Pool->Allocate(m_MinimumSize, &allocation, 1) != nullptr)
        {
            Region fresh{allocation.buffer, allocation.contents, allocation.offset, allocation.size, m_Region.frame};
            // The caller may write just part of the buffer, so the old bytes are carried over to
            // keep the rest intact.
            if (m_Region.contents != nullptr)
                std::memcpy(fresh.contents + fresh.offset, m_Region.contents + m_Region.offset, std::min(fresh.size, m_Region.size));
            m_Region = fresh;
            m_Relocated = true;
            ApplyLabel();
        }
    }
    // Testing offset first keeps the subtraction from wrapping. In a 260-byte region, offset 256
    // with length 8 fails because only 4 bytes remain. Callers must handle the null result.
    if (m_Region.contents == nullptr || offset > m_Region.size || length > m_Region.size - offset)
        return nullptr;
    m_WriteStart = (int64_t)offset;
    m_WriteLength = (int64_t)length;
    return m_Region.contents + m_Region.offset + offset;
}

void BufferMetal::EndWrite()
{
    m_Region.frame = (int32_t)m_Device.GetFrameCounters().frame.load();
    m_WriteStart = -1;
    m_WriteLength = -1;
    m_Relocated = false;
}

// Marks a use without a write, so a relocating buffer will not overwrite this region in place
// until the frame has completed.
void BufferMetal::StampUse() { m_Region.frame = (int32_t)m_Device.GetFrameCounters().frame.load(); }

void BufferMetal::WriteWhole(const void* data, size_t length)
{
    if (data == nullptr || m_Pool == nullptr)
        return;
    if (length == 0)
        length = m_MinimumSize;
    length = std::min<size_t>(length, m_MinimumSize);
    if (uint8_t* target = BeginWrite(0, length))
        std::memcpy(target, data, length);
    EndWrite();
}

// Takes the reference itself, so the reset at the end clears the caller's field and a repeated
// wait returns at once.
void BufferMetal::WaitFor(mtl::CommandBufferRef& commandBuffer)
{
    if (commandBuffer == nullptr)
        return;
    const mtl::CommandBufferStatus status = commandBuffer->Status();
    // Work that was never committed would never complete, so it is submitted before waiting. Metal
    // requires the open encoder to be ended before the commit.
    if (status == mtl::kCommandBufferStatusNotEnqueued || status == mtl::kCommandBufferStatusEnqueued)
    {
        if (m_Device.GetRenderEncoder() != nullptr)
            m_Device.CloseRenderPass(true);
        // Cleared here so that the gpuWritten step below does not submit a second time in the same
        // call.
        gpuWritten = false;
        m_Device.SubmitCommandBuffer(0);
        m_Device.EnsureCommandBuffer();
    }
    if (commandBuffer->Status() <= mtl::kCommandBufferStatusScheduled)
        commandBuffer->WaitUntilCompleted();
    if (gpuWritten)
    {
        if (m_Device.GetRenderEncoder() != nullptr)
            m_Device.CloseRenderPass(true);
        m_Device.SubmitCommandBuffer(2);
        m_Device.EnsureCommandBuffer();
        gpuWritten = false;
    }
    commandBuffer.reset();
}

// ---- The device's slots ------------------------------------------------------------------------

GfxBuffer* GfxDeviceMetalBase::CreateBuffer(const GfxBufferDesc&, const void*, uint32_t)
{
    // Creation succeeds only through the GfxDeviceMetal override; this base version reports an
    // error and returns null.
    ErrorString("Can't create buffers from graphics jobs");
    return nullptr;
}

void GfxDeviceMetalBase::DeleteBuffer(GfxBuffer*) { ErrorString("Can't delete buffers from graphics jobs"); }

GfxBuffer* GfxDeviceMetal::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t)
{
    BufferMetal* buffer = VELTO_NEW(BufferMetal, kMemGfxDevice, *this, desc, initialData, false);
    if (initialData != nullptr)
        AddBufferUploadStats(desc.target, buffer->GetBufferSize());
    AddBufferToDeviceList(buffer);
    return buffer;
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    RemoveBufferFromDeviceList(buffer);
    VELTO_DELETE(static_cast<BufferMetal*>(buffer), kMemGfxDevice);
}

void GfxDeviceMetalBase::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    static_cast<BufferMetal*>(buffer)->WriteWhole(data, buffer->GetBufferSize());
    AddBufferUploadStats(buffer->GetDesc().target, buffer->GetBufferSize());
}

void* GfxDeviceMetalBase::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    return buffer != nullptr ? static_cast<BufferMetal*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceMetalBase::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    static_cast<BufferMetal*>(buffer)->EndWrite();
    AddBufferUploadStats(buffer->GetDesc().target, bytesWritten);
}

void GfxDeviceMetal::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t length, size_t offset)
{
    if (buffer == nullptr || data == nullptr)
        return;
    BufferMetal& metalBuffer = *static_cast<BufferMetal*>(buffer);
    // Offsets count from the data, not the counter. With 256 data bytes, offset 250 and length 10
    // is rejected whole, since 10 exceeds the remaining 6.
    if (offset > metalBuffer.DataSize() || length > metalBuffer.DataSize() - offset)
    {
        ErrorString("Metal: SetComputeBufferData range is outside the buffer");
        return;
    }
    // BeginWrite may copy the old region on the CPU, so pending GPU writes must land first or the
    // relocated copy would miss them.
    metalBuffer.WaitFor(metalBuffer.lastGpuWriter);
    metalBuffer.WaitFor(metalBuffer.lastCounterUser);
    if (uint8_t* target = metalBuffer.BeginWrite(offset + metalBuffer.CounterSize(), length))
        std::memcpy(target, data, length);
    metalBuffer.EndWrite();
}

void GfxDeviceMetal::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t length, size_t offset)
{
    if (buffer == nullptr || destination == nullptr)
        return;
    BufferMetal& metalBuffer = *static_cast<BufferMetal*>(buffer);
    metalBuffer.WaitFor(metalBuffer.lastGpuWriter);
    const BufferMetal::Region& region = metalBuffer.GetRegion();
    const size_t start = (size_t)metalBuffer.CounterSize() + offset;
    if (region.contents == nullptr || start >= region.size)
        return;
    // A read past the end is shortened, not refused: in a 260-byte region, offset 250 starts at
    // byte 254 and copies at most 6 bytes. The rest of the destination stays untouched.
    std::memcpy(destination, region.contents + region.offset + start, std::min(length, region.size - start));
}

void GfxDeviceMetal::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    if (buffer == nullptr || !static_cast<BufferMetal*>(buffer)->HasCounter())
        return;
    BufferMetal& metalBuffer = *static_cast<BufferMetal*>(buffer);
    metalBuffer.WaitFor(metalBuffer.lastCounterUser);
    // The counter is the first four bytes of the region, so no counter size is added to the offset
    // here.
    if (uint8_t* target = metalBuffer.BeginWrite(0, 4))
        std::memcpy(target, &value, 4);
    metalBuffer.EndWrite();
}

void GfxDeviceMetal::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr)
        return;
    BufferMetal& from = *static_cast<BufferMetal*>(source);
    BufferMetal& to = *static_cast<BufferMetal*>(destination);
    if (from.GetRegion().buffer == nullptr || to.GetRegion().buffer == nullptr)
        return;
    // A Metal command buffer allows one open encoder at a time, so the render pass ends before the
    // blit begins.
    CloseRenderPass(true);
    mtl::BlitCommandEncoderRef blit = GetBlitEncoder();
    if (blit == nullptr)
        return;
    // The source is read at its counter, while the destination skips its own. A compute
    // destination at region offset 512 with destinationOffset 8 receives the value at 524.
    blit->CopyFromBuffer(from.GetRegion().buffer, from.GetRegion().offset, to.GetRegion().buffer,
                         to.GetRegion().offset + to.CounterSize() + destinationOffset, 4);
    blit->EndEncoding();
    // Lets a later WaitFor on the destination find this copy; without it, GetComputeBufferData
    // could read before the GPU has written the count.
    to.lastGpuWriter = m_CommandBuffer;
    to.gpuWritten = true;
}

void GfxDeviceMetal::RegisterComputeBuffer(ComputeBufferID id, BufferMetal* buffer) { m_ComputeBuffers[id.id] = buffer; }

void GfxDeviceMetal::UnregisterComputeBuffer(ComputeBufferID id)
{
    // The entry goes before the ID is freed, so a reused ID cannot lead to the old buffer.
    m_ComputeBuffers.erase(id.id);
    if (id.IsValid())
        FreeComputeBufferID(id);
}

BufferMetal* GfxDeviceMetal::FindComputeBuffer(ComputeBufferID id) const
{
    auto found = m_ComputeBuffers.find(id.id);
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}
