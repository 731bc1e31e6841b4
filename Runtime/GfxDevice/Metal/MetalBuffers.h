#pragma once
// The Metal form of a device buffer. Its bytes live in a region of its own scratch pool (or in
// storage its creator hands over); a write to a region the GPU may still read moves the buffer to a
// fresh region instead of waiting. Compute buffers keep a hidden 4-byte counter word in front of
// their data and are found by their compute-buffer id.
#include <cstdint>
#include <string>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/Metal/MetalScratchBuffer.h"

class GfxDeviceMetal;

class BufferMetal final : public GfxBuffer
{
public:
    struct Region
    {
        mtl::BufferRef buffer;
        uint8_t* contents = nullptr;
        uint32_t offset = 0;
        uint32_t size = 0;
        int32_t frame = -1;
    };

    BufferMetal(GfxDeviceMetal& device, const GfxBufferDesc& desc, const void* initialData, bool storageSupplied);
    ~BufferMetal() override;

    // The CPU address of the range (length 0: to the end of a region), relocating first when the GPU
    // may still read the region; null when the range is outside the region.
    uint8_t* BeginWrite(size_t offset, size_t length);
    // Stamps the region with the frame and closes the write range.
    void EndWrite();
    // The GPU uses the region in the current frame.
    void StampUse();
    // Copies length bytes (0: a whole region) from data into the buffer's start.
    void WriteWhole(const void* data, size_t length);
    void ApplyLabel();
    void SetLabel(std::string label)
    {
        m_Label = std::move(label);
        ApplyLabel();
    }
    // Waits for the command buffer (committing the device's own first when it was not committed).
    void WaitFor(mtl::CommandBufferRef& commandBuffer);

    bool IsCompute() const { return (m_Desc.target & 0x7C) != 0; }
    bool HasCounter() const { return m_HasCounter; }
    bool RelocatesOnWrite() const { return m_RelocatesOnWrite; }
    uint64_t CounterSize() const { return m_CounterSize; }
    const Region& GetRegion() const { return m_Region; }
    // A view of storage its creator owns (buffers made with storage supplied).
    void UseRegion(const Region& region) { m_Region = region; }
    bool WasRelocated() const { return m_Relocated; }
    metal::MetalScratchBuffer* Pool() const { return m_Pool; }
    // The data size (the creation size; without the counter word).
    size_t DataSize() const { return m_DataSize; }

    mtl::CommandBufferRef lastGpuWriter;
    mtl::CommandBufferRef lastCounterUser;
    bool gpuWritten = false;

private:
    GfxDeviceMetal& m_Device;
    Region m_Region;
    metal::MetalScratchBuffer* m_Pool = nullptr;
    int64_t m_WriteStart = -1;
    int64_t m_WriteLength = -1;
    bool m_Relocated = false;
    std::string m_Label;
    bool m_RelocatesOnWrite = false;
    bool m_OwnsStorage = true;
    uint64_t m_CounterSize = 0;
    bool m_HasCounter = false;
    size_t m_DataSize = 0;
    uint32_t m_MinimumSize = 0;
};
