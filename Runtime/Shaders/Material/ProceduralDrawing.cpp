/*
 * Draws geometry straight on the graphics device: vertex counts without buffers, meshes, and the
 * line and trail chunks referenced by render nodes. Mesh draws funnel into DrawMeshRaw, which gets
 * its buffers through the MaterialsServices callback and draws nothing when that callback is
 * missing or fails. Line draws read LineRenderNodeData from the node and issue ranges of a dynamic
 * vertex buffer chunk filled earlier. The world matrix and shader properties are device state, so
 * they are set before the draw that uses them.
 */
#include "Runtime/Shaders/Material/ProceduralDrawing.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Material/MaterialsServices.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Four vertices a quad: 16384 * 4 = 65536, exactly the number of vertices a 16-bit index can
    // address.
    enum { kMaxQuadsWith16BitIndices = 16384 };

    StaticVertexFormat s_LineVertexFormat;
    StaticVertexFormat s_LitLineVertexFormat;
    // A static object whose constructor registers both formats during static initialisation. It is
    // defined after the two formats, so they are constructed before it hands them over. Mask 25
    // sets bits 0, 3 and 4; mask 31 sets bits 0 to 4.
    struct LineFormatRegistration
    {
        LineFormatRegistration()
        {
            RegisterStaticVertexFormat(s_LineVertexFormat, 25);
            RegisterStaticVertexFormat(s_LitLineVertexFormat, 31);
        }
    } s_LineFormatRegistration;

    // The size of a vertex of the channels in their default formats.
    uint32_t GetVertexSizeOfChannelMask(uint32_t channelMask)
    {
        uint32_t size = 0;
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            if ((channelMask >> channel) & 1)
                size += GetVertexFormatSize(kDefaultChannelFormats.GetFormat(channel)) * kDefaultChannelFormats.GetDimension(channel);
        return size;
    }

    // Picks the format by the node's lighting flag and narrows it to the channels the shader
    // wants. Until the format is resolved the result is null.
    VertexDeclaration* LineDeclaration(GfxDevice& device, bool lit, uint32_t channels)
    {
        StaticVertexFormat& format = lit ? s_LitLineVertexFormat : s_LineVertexFormat;
        return format.resolved != nullptr ? format.resolved->GetVertexDeclaration(device, channels) : nullptr;
    }
}

StaticVertexFormat& GetLineVertexFormat() { return s_LineVertexFormat; }
StaticVertexFormat& GetLitLineVertexFormat() { return s_LitLineVertexFormat; }

void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A count of 0 or 1 needs no instancing support, so only 2 and more are refused here.
    if (instanceCount >= 2 && (caps.shaderCaps & kShaderCapsInstancing) == 0)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    if (topology != kPrimitiveQuads || caps.hasNativeQuad)
    {
        device.DrawNullGeometry(topology, vertexCount, instanceCount);
        device.AddDrawCallStats(instanceCount * vertexCount, instanceCount * vertexCount);
        return;
    }
    // From here on quads are emulated with indexed triangles. Fewer than four vertices make no
    // quad, and the integer division below drops an incomplete last one: 10 vertices give 2 quads.
    if (vertexCount < 4)
        return;
    const int quads = vertexCount / 4;
    // 16384 quads still fit 16-bit indices; 16385 would need vertex numbers above 65535.
    if (quads > kMaxQuadsWith16BitIndices && !caps.features.has32BitIndices)
    {
        ErrorString("Too much quads for DrawProcedural (platform does not support 32bits index buffer)");
        return;
    }
    GfxBuffer* indices = device.GetQuadIndexBuffer(quads);
    if (indices == nullptr)
    {
        ErrorString("Unable to create ProceduralQuad Index Buffer");
        return;
    }
    // Two triangles, so six indices, for each quad: 8 vertices become 2 quads and 12 indices.
    device.DrawIndexedNullGeometry(kPrimitiveTriangles, indices, quads * 6, instanceCount, 0);
    device.AddDrawCallStats(instanceCount * vertexCount, instanceCount * vertexCount);
}

void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((caps.shaderCaps & kShaderCapsCompute) == 0 || !caps.features.hasComputeIndirect)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (!argumentBuffer.IsValid())
    {
        ErrorString("Graphics.DrawProceduralIndirect with invalid buffer");
        return;
    }
    // The index-buffer emulation of DrawProcedural needs the vertex count on the CPU. Here the
    // count is in the argument buffer, so quads are refused instead.
    if (topology == kPrimitiveQuads && !caps.hasNativeQuad)
    {
        ErrorString("DrawProceduralIndirect can't draw quads if platform does not support quad topology");
        return;
    }
    device.DrawNullGeometryIndirect(topology, argumentBuffer, argumentOffset);
    // The real counts are known only to the argument buffer, so the statistics get a nominal 1 and
    // 1.
    device.AddDrawCallStats(1, 1);
}

void ApplyRenderNodeCustomProperties(GfxDevice& device, const RenderNode& node, int materialIndex)
{
    const ShaderPropertySheet* sheet = nullptr;
    // Bit 0 of the flags decides what customProperties points to: an array of per-material entries
    // when set, a single sheet when clear. Reading it the wrong way would cast to an unrelated
    // type.
    if ((node.customPropertiesFlags & 1) != 0)
    {
        // The array starts at the node's first subset, not at material 0. With
        // staticBatchFirstSubset 5, material 7 reads entry 2, while material 4 gives -1 and hands
        // over no sheet.
        const int entry = materialIndex - int(node.staticBatchFirstSubset);
        if (node.customProperties != nullptr && entry >= 0 && entry < node.materialCount)
            sheet = static_cast<const RenderNodeCustomProperties*>(node.customProperties)[entry].sheet;
    }
    else
        sheet = static_cast<const ShaderPropertySheet*>(node.customProperties);
    if (sheet != nullptr)
        device.SetShaderPropertiesShared(*sheet);
}

void DrawMeshRaw(uint32_t channels, Mesh& mesh, int subMeshIndex, const MeshDrawBuffers* extraStreams)
{
    bool (*getBuffers)(Mesh&, uint32_t, const MeshDrawBuffers*, MeshDrawSetup&) = GetMaterialsServices().getMeshDrawBuffers;
    MeshDrawSetup setup;
    // The callback fills setup and may upload changed mesh data, so it runs before anything is
    // read for the draw. A missing index buffer ends the draw even when the callback succeeds.
    if (getBuffers == nullptr || !getBuffers(mesh, channels, extraStreams, setup) || setup.indexBuffer == nullptr)
        return;
    const int count = int(mesh.GetSubMeshCount());
    // A script's negative index means the first sub-mesh, never one before it.
    const int index = count == 0 ? 0 : std::clamp(subMeshIndex, 0, count - 1);
    // The clamp is skipped for an empty mesh because its upper bound would be -1, below the lower
    // one. With 3 sub-meshes, index 7 draws sub-mesh 2.
    if (count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    const bool tessellation = device.IsShaderActive(4) || device.IsShaderActive(5);
    // The range is asked for with the tessellation state of the shaders active now, so the pass
    // has to be applied before this call.
    const MeshSubMeshDrawRange subRange = mesh.GetSubMeshDrawRange(size_t(index), tessellation);
    if (subRange.indexCount == 0)
        return;
    DrawBuffersRange range;
    range.topology = subRange.topology;
    range.firstIndexByte = subRange.firstByte;
    range.indexCount = subRange.indexCount;
    range.baseVertex = subRange.baseVertex;
    range.firstVertex = subRange.firstVertex;
    range.vertexCount = subRange.vertexCount;
    // Index format 1 means 4-byte indices, every other value 2-byte ones; firstIndexByte is
    // already in bytes and needs no scaling.
    device.DrawBuffers(setup.indexBuffer, mesh.GetIndexFormat() == 1 ? 4 : 2, setup.streams, setup.streamCount, &range, 1, setup.declaration);
}

void DrawMeshWithMatrix(uint32_t channels, Mesh& mesh, int subMeshIndex, const Matrix4x4f& matrix, int transformType)
{
    GfxDevice& device = GetGfxDevice();
    // Copied by value, because the device's matrix is overwritten on the next line and has to come
    // back after the draws.
    const Matrix4x4f kept = device.GetWorldMatrix();
    device.SetWorldMatrixAndType(matrix, transformType);
    // -1 has to be expanded here: DrawMeshRaw would clamp it to 0 and draw just the first
    // sub-mesh.
    if (subMeshIndex == -1)
    {
        for (int i = 0; i < int(mesh.GetSubMeshCount()); ++i)
            DrawMeshRaw(channels, mesh, i, nullptr);
    }
    else
        DrawMeshRaw(channels, mesh, subMeshIndex, nullptr);
    device.SetWorldMatrix(kept);
}

void DrawMeshWithWorldMatrix(uint32_t channels, Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex)
{
    DrawMeshWithMatrix(channels, mesh, subMeshIndex, matrix, 1);
}

// On the renderers listed below, copies the mesh's vertices and whole index buffer into one
// dynamic chunk and draws that; the others take the ordinary path with sub-mesh 0. The vertex
// bytes are copied unconverted, so channelMask must describe the layout the mesh really stores.
void DrawMeshThroughDynamicVBO(uint32_t channels, Mesh& mesh, uint32_t channelMask, StaticVertexFormat& format)
{
    const SharedMeshData& data = mesh.GetSharedData();
    if (data.m_IndexBuffer.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    const GfxDeviceRenderer renderer = device.GetRenderer();
    if (renderer != 16 && renderer != 18 && renderer != 23)
    {
        DrawMeshRaw(channels, mesh, 0, nullptr);
        return;
    }
    DynamicVBO& vbo = *device.GetDynamicVBO();
    const uint32_t stride = GetVertexSizeOfChannelMask(channelMask);
    const uint32_t indexSize = mesh.GetIndexFormat() == 1 ? 4 : 2;
    const uint32_t vertexCount = mesh.GetVertexCount();
    // The index buffer is held as bytes: 72 bytes of 2-byte indices are 36 indices.
    const uint32_t indexCount = uint32_t(data.m_IndexBuffer.size() / indexSize);
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunkWithIndexSize(stride, vertexCount, indexSize, indexCount, 0, &chunk))
        return;
    // The smaller of the two sizes keeps the read inside the mesh's vertex data.
    std::memcpy(chunk.vbPtr, data.m_VertexData.GetDataPtr(), std::min<size_t>(size_t(vertexCount) * stride, data.m_VertexData.GetDataSize()));
    std::memcpy(chunk.ibPtr, data.m_IndexBuffer.data(), size_t(indexCount) * indexSize);
    // The chunk's pointers are written only before the release; the draw follows it and uses the
    // handle alone.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    VertexDeclaration* declaration = format.resolved != nullptr ? format.resolved->GetVertexDeclaration(device, channels) : nullptr;
    vbo.DrawChunk(chunk, declaration, nullptr, 0);
}

namespace
{
    // vertexOffset counts vertices while the range wants bytes: offset 10 starts at byte 240 with
    // stride 24, at byte 520 with stride 52.
    DynamicVBOChunkRange LineRange(const LineRenderNodeData& data, uint32_t stride)
    {
        DynamicVBOChunkRange range;
        range.vertexStride = stride;
        range.firstVertexByte = data.vertexOffset * stride;
        range.vertexCount = data.vertexCount;
        return range;
    }
}

void LineRenderNodeDraw(const RenderNode* nodes, int nodeIndex, uint32_t channels, int materialIndex)
{
    const RenderNode& node = nodes[nodeIndex];
    const LineRenderNodeData* data = static_cast<const LineRenderNodeData*>(node.nodeData);
    if (data == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // With an identity world matrix the chunk's positions are used as they stand, without a
    // transform of the node's own.
    device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    ApplyRenderNodeCustomProperties(device, node, materialIndex);
    const bool lit = data->hasLightingData != 0;
    const DynamicVBOChunkRange range = LineRange(*data, lit ? 52 : 24);
    device.GetDynamicVBO()->DrawChunk(data->chunk, LineDeclaration(device, lit, channels), &range, 1);
}

// Turns the batch into one DrawChunk call with a range per node. Chunk, stride and declaration
// come from the first node alone, so all nodes in the batch must share its chunk and its lighting
// layout.
void LineRenderNodeDrawBatched(const RenderNode* nodes, const LineBatchEntry* batch, int count, uint32_t channels)
{
    if (count <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
    const LineRenderNodeData* first = static_cast<const LineRenderNodeData*>(nodes[batch[0].nodeIndex].nodeData);
    if (first == nullptr)
        return;
    const bool lit = first->hasLightingData != 0;
    const uint32_t stride = lit ? 52 : 24;
    const size_t bytes = sizeof(DynamicVBOChunkRange) * size_t(count);
    // Batches under 2000 bytes stay on the stack. If a range took 20 bytes, 99 of them (1980
    // bytes) would still fit the 101 elements here, and 100 would go to the temporary allocator.
    DynamicVBOChunkRange stackRanges[2000 / sizeof(DynamicVBOChunkRange) + 1];
    DynamicVBOChunkRange* ranges = bytes < 2000 ? stackRanges : static_cast<DynamicVBOChunkRange*>(AllocateWithLabel(bytes, 4, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    if (ranges == nullptr)
        return;
    int used = 0;
    for (int i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes[batch[i].nodeIndex];
        const LineRenderNodeData* data = static_cast<const LineRenderNodeData*>(node.nodeData);
        // Every sheet is handed over before the single draw below, so no range has a sheet of its
        // own at draw time.
        ApplyRenderNodeCustomProperties(device, node, batch[i].materialIndex);
        if (data != nullptr)
            ranges[used++] = LineRange(*data, stride);
    }
    // Nodes without data add no range, so used, not count, is the number of ranges filled.
    device.GetDynamicVBO()->DrawChunk(first->chunk, LineDeclaration(device, lit, channels), ranges, used);
    // Only the allocated array is freed, under the label it was allocated with.
    if (ranges != stackRanges)
        FreeWithLabel(ranges, kMemTempAlloc);
}
