#pragma once
// Device buffers, the vertex streams and index ranges of a draw, and the vertex declaration a device
// builds for a channel layout.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum GfxBufferTarget
{
    kGfxBufferTargetVertex = 1,
    kGfxBufferTargetIndex = 2,
    kGfxBufferTargetStructured = 4,  // a structured compute buffer
};

// A device buffer: keeps a copy of its creation descriptor. Devices derive their own.
class GfxBuffer
{
public:
    explicit GfxBuffer(const GfxBufferDesc& desc) : m_Desc(desc) {}
    virtual ~GfxBuffer() = default;
    const GfxBufferDesc& GetDesc() const { return m_Desc; }
    size_t GetBufferSize() const { return m_Desc.size; }

protected:
    GfxBufferDesc m_Desc;

private:
    friend class GfxDevice;
    size_t m_DeviceListIndex = SIZE_MAX;  // the place in its device's buffer list, SIZE_MAX when not listed
};

// One vertex stream of a draw.
struct VertexStreamSource
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

// One draw of DrawBuffers: a topology and either an index range (with a base vertex) or a vertex
// range.
struct DrawBuffersRange
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t instanceCount = 0;  // 0 and 1: one instance
    uint32_t firstInstance = 0;  // position of the first instance in the instancing buffers
};

// The device's form of a channel layout; records which of the four streams any channel uses.
class VertexDeclaration
{
public:
    virtual ~VertexDeclaration() = default;
    bool UsesStream(int stream) const { return (m_StreamMask & (1u << stream)) != 0; }
    void SetStreamMask(uint32_t mask) { m_StreamMask = mask; }

protected:
    uint32_t m_StreamMask = 0;
};

// A device's bone poses for GPU skinning (the device that skins creates and deletes it).
class GPUSkinPoseBuffer
{
public:
    virtual int GetBoneCount() const = 0;
    virtual ~GPUSkinPoseBuffer() = default;
};

// One GPU skinning request: the source vertices (position, then normal and tangent when skinned, as
// floats), the bone influences (stride 4, 16 or 32 for 1, 2 or 4 influences), the poses and what to
// write (bit 0 position, bit 1 normal, bit 2 tangent).
struct SkinMeshInfo
{
    GfxBuffer* sourceBuffer = nullptr;
    uint32_t sourceStride = 0;
    GfxBuffer* influenceBuffer = nullptr;
    GPUSkinPoseBuffer* poses = nullptr;
    int vertexCount = 0;
    int bonesPerVertex = 1;
    uint32_t channels = 1;
};
