/*
 * Gathers what one mesh draw binds: the index buffer, up to four vertex streams, their declaration
 * and a sub-mesh range. Init takes references on the geometry and the GPU buffers, GetStreams
 * fills the stream slots in a fixed order, GetDrawBuffers adds the range, and the node callbacks
 * issue the draw and later drop the references. The slot order matters, because the declaration is
 * requested for the same sequence of streams.
 */
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderingData.h"

#include <algorithm>

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"

namespace
{
    StaticVertexFormat s_PreviousPositionFormat;

    // Appends the buffers' streams in order while they are set, at most four of their own and never
    // past the fourth slot. The number appended.
    int AppendStreams(const MeshBuffers& buffers, MeshDrawBuffers& out)
    {
        int appended = 0;
        for (int stream = 0; stream < kMaxVertexStreams && out.streamCount < kMaxVertexStreams; ++stream)
        {
            // The first empty slot ends the list, so a buffer behind a gap is not appended.
            if (buffers.streams[stream].buffer == nullptr)
                break;
            out.streams[out.streamCount++] = buffers.streams[stream];
            ++appended;
        }
        return appended;
    }
}

void RegisterPreviousPositionVertexFormat()
{
    // The record registers once, however often the class starts.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    VertexChannelsInfo layout = {};
    ChannelInfo& channel = layout.channels[kShaderChannelTexCoord4];
    // The layout says stream 0, although GetStreams puts the buffer into the first free slot,
    // which depends on how many streams the meshes have.
    channel.stream = 0;
    channel.offset = 0;
    channel.format = 0;
    channel.dimension = 3;
    RegisterStaticVertexFormatLayout(s_PreviousPositionFormat, layout);
}

void MeshRenderingData::Init(Mesh& mesh, Mesh* additional, int32_t instanceID, GfxBuffer* replacement, GfxBuffer* previous)
{
    // Init overwrites the pointers without releasing what they held, so data already in use needs
    // a Release first.
    sharedMesh = mesh.AcquireSharedMeshData();
    additionalSharedMesh = additional != nullptr ? additional->AcquireSharedMeshData() : nullptr;
    // GetMeshBuffers hands out a plain pointer, unlike AcquireSharedMeshData, so the reference
    // that Release gives back is added by hand.
    buffers = mesh.GetMeshBuffers();
    if (buffers != nullptr)
        buffers->AddRef();
    additionalBuffers = additional != nullptr ? additional->GetMeshBuffers() : nullptr;
    if (additionalBuffers != nullptr)
        additionalBuffers->AddRef();
    rendererInstanceID = instanceID;
    // These two get no reference and Release leaves them alone. Their owner must keep them alive
    // until the node has been drawn.
    replacementStream0 = replacement;
    previousPositions = previous;
}

void MeshRenderingData::Release()
{
    if (sharedMesh != nullptr)
        sharedMesh->Release();
    if (additionalSharedMesh != nullptr)
        additionalSharedMesh->Release();
    if (buffers != nullptr)
        buffers->Release();
    if (additionalBuffers != nullptr)
        additionalBuffers->Release();
    // Cleared so that a second Release finds nothing to drop.
    sharedMesh = additionalSharedMesh = nullptr;
    buffers = additionalBuffers = nullptr;
}

bool MeshRenderingData::GetStreams(uint32_t requiredChannels, MeshDrawBuffers& out, bool motionVectors) const
{
    const uint32_t vertexCount = sharedMesh != nullptr ? sharedMesh->m_VertexData.GetVertexCount() : 0;
    if (buffers == nullptr || buffers->vertexFormat == nullptr || vertexCount == 0)
    {
        // Reset, so that no buffers from an earlier draw remain in `out` after a failure.
        out = MeshDrawBuffers();
        return false;
    }
    uint32_t available = sharedMesh->m_VertexData.GetChannelMask();
    out.indexBuffer = buffers->indexBuffer;
    out.streamCount = 0;
    for (VertexStreamSource& slot : out.streams)
        slot = VertexStreamSource();
    AppendStreams(*buffers, out);
    if (replacementStream0 != nullptr)
    {
        // Only the buffer is swapped; the stride stays that of the mesh's first stream. The
        // replacement must therefore have the same vertex layout as stream 0.
        out.streams[0].buffer = replacementStream0;
        out.streamCount = std::max(out.streamCount, 1);
    }
    const VertexChannelsInfo* extraLayout = nullptr;
    if (additionalBuffers != nullptr && additionalBuffers->vertexFormat != nullptr && AppendStreams(*additionalBuffers, out) > 0)
    {
        // These channels count as available only once a stream of the additional mesh has found a
        // slot; the default stream is then not asked for them.
        if (additionalSharedMesh != nullptr)
            available |= additionalSharedMesh->m_VertexData.GetChannelMask();
        extraLayout = &additionalBuffers->vertexFormat->GetLayout();
    }
    if (motionVectors && previousPositions != nullptr && out.streamCount < kMaxVertexStreams)
    {
        out.streams[out.streamCount].buffer = previousPositions;
        // The buffer holds last frame's skinned vertices in the layout of stream 0, hence the same
        // stride; the registered format reads three floats from the start of each vertex.
        out.streams[out.streamCount].stride = out.streams[0].stride;
        ++out.streamCount;
        const uint32_t previousBit = 1u << kShaderChannelTexCoord4;
        // The bit goes into both masks: required, so that the declaration contains the channel,
        // and available, so that the default stream does not stand in for it.
        requiredChannels |= previousBit;
        available |= previousBit;
        if (s_PreviousPositionFormat.resolved != nullptr)
            extraLayout = &s_PreviousPositionFormat.resolved->GetLayout();
    }
    GfxDevice& device = GetGfxDevice();
    AddDefaultVertexStream(device, out, vertexCount, requiredChannels, available);
    out.vertexDeclaration = buffers->vertexFormat->GetVertexDeclaration(device, requiredChannels, extraLayout);
    return out.indexBuffer != nullptr || out.streamCount > 0;
}

bool MeshRenderingData::GetDrawBuffers(uint32_t requiredChannels, int subMeshIndex, MeshDrawBuffers& out, DrawBuffersRange& range,
                                       bool motionVectors) const
{
    if (!GetStreams(requiredChannels, out, motionVectors))
        return false;
    const dynamic_array<SubMesh>& subMeshes = sharedMesh->m_SubMeshes;
    // Has to come before `last` is computed, because 0 - 1 would wrap to the largest size_t.
    if (subMeshes.empty())
        return false;
    const size_t last = subMeshes.size() - 1;
    // The cast turns a negative index into a huge one, so one comparison covers both ends: with
    // three sub-meshes, -1 becomes 4294967295 and gives index 2, as 7 does.
    const size_t index = uint32_t(subMeshIndex) > last ? last : size_t(subMeshIndex);
    GfxDevice& device = GetGfxDevice();
    const bool tessellation = device.IsShaderActive(4) || device.IsShaderActive(5);
    // The checked range of the sub-mesh: one out of range draws nothing.
    const MeshSubMeshDrawRange checked = GetSubMeshDrawRange(*sharedMesh, index, tessellation);
    if (checked.indexCount == 0)
        return false;
    range = DrawBuffersRange();
    range.topology = checked.topology;
    range.firstIndexByte = checked.firstByte;
    range.indexCount = checked.indexCount;
    range.baseVertex = checked.baseVertex;
    range.firstVertex = checked.firstVertex;
    range.vertexCount = checked.vertexCount;
    return true;
}

void MeshNodeDraw(const RenderNode* nodes, int nodeIndex, int subMeshIndex, void* extra)
{
    const RenderNode& node = nodes[nodeIndex];
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.nodeData);
    if (data == nullptr)
        return;
    uint32_t channels = extra != nullptr ? *static_cast<const uint32_t*>(extra)
                                         : (data->sharedMesh != nullptr ? data->sharedMesh->m_VertexData.GetChannelMask() : 0);
    MeshDrawBuffers buffers;
    DrawBuffersRange range;
    if (!data->GetDrawBuffers(channels, subMeshIndex, buffers, range))
        return;
    GfxDevice& device = GetGfxDevice();
    ApplyRenderNodeCustomProperties(device, node, subMeshIndex);
    device.DrawBuffersFromIndexBuffer(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.vertexDeclaration);
}

void MeshNodeDrawBatched(const RenderNode* nodes, const BatchedDrawItem* items, int itemCount, int, void* extra)
{
    // Every item through the single draw until runs are merged.
    for (int i = 0; i < itemCount; ++i)
    {
        const RenderNode& node = nodes[items[i].nodeIndex];
        // MeshNodeDraw does not set a world matrix, so it is set here for each item before the
        // draw.
        SetRenderNodeWorldMatrix(GetGfxDevice(), node, int(node.transformType));
        MeshNodeDraw(nodes, int(items[i].nodeIndex), int(items[i].subsetIndex), extra);
    }
}

void MeshNodeCleanup(RenderNodeQueue& queue, int nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    // Drops the references only; the block nodeData points to is not freed here.
    if (MeshRenderingData* data = static_cast<MeshRenderingData*>(node.nodeData))
        data->Release();
}
