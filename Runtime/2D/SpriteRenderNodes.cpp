/*
 * Turns visible sprite renderers into render nodes and draws those nodes, singly, in dynamic
 * batches or instanced. Preparation walks the scene records, takes references on each sprite's
 * mesh block and GPU buffer set, and stores them in per-node data together with copied colour,
 * flip and mask state. The draw callbacks read that node data instead of going back to the
 * renderer, and either write transformed vertices into the dynamic vertex buffer or bind the GPU
 * buffers. The cleanup callback gives the references back, so it has to run after the last draw of
 * a node.
 */
#include "Runtime/2D/SpriteRenderNodes.h"

#include <bit>
#include <cstring>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Camera/InstancedDrawing.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Property ids shared by the draw paths. The value -1 means not registered yet; RegisterNames
    // sets both together, so testing the first one stands for the pair.
    int32_t s_RendererColorID = -1;
    int32_t s_FlipID = -1;

    void RegisterNames()
    {
        if (s_RendererColorID != -1)
            return;
        s_RendererColorID = ShaderPropertyNameToID("_RendererColor");
        s_FlipID = ShaderPropertyNameToID("_Flip");
    }

    // The channels a draw needs: the mask `extra` points to, or without one every channel the mesh
    // has. DrawSpriteNodesBatched passes on the same pointer it reads as a BatchedDrawContext, so
    // the first four bytes of that struct have to be the channel mask.
    uint32_t ChannelsOf(const void* extra, const SharedMeshData& mesh)
    {
        return extra != nullptr ? *static_cast<const uint32_t*>(extra) : mesh.m_VertexData.GetChannelMask();
    }

    // Sprite indices are 16-bit, so the count is half the buffer's byte size: the 12 bytes of a
    // two-triangle quad give 6 indices.
    uint32_t IndexCountOf(const SharedMeshData& mesh) { return uint32_t(mesh.m_IndexBuffer.size() / 2); }

    // The dynamic vertex layout of a sprite mesh for the needed channels: the position, generated
    // normal and tangent, the colour word, then the mesh's first texture coordinate as it is.
    struct DynamicLayout
    {
        // Starts zeroed, so a channel BuildDynamicLayout doesn't add stays without a dimension in
        // the vertex declaration.
        VertexChannelsInfo channels{};
        uint32_t stride = 0;
        uint32_t flags = 0;
        uint32_t extraBytes = 0;
        // Points into the mesh's own vertex memory and is not owned. It stays valid only while the
        // node's reference keeps the mesh block alive and unchanged.
        const uint8_t* extra = nullptr;
        uint32_t extraStride = 0;
    };

    // Every channel goes into stream 0, since a dynamic chunk is one interleaved block. The offset
    // is narrowed to a byte, which is enough here: the largest offset BuildDynamicLayout can pass
    // is 44.
    void SetChannel(VertexChannelsInfo& layout, int channel, uint32_t offset, uint32_t format, uint32_t dimension)
    {
        ChannelInfo& info = layout.channels[channel];
        info.stream = 0;
        info.offset = uint8_t(offset);
        info.format = uint8_t(format);
        info.dimension = uint8_t(dimension);
    }

    // Adds up the stride while placing the channels. With everything needed, the normal lies at
    // 12, the tangent at 24, the colour at 40 and the texture coordinate at 44; a coordinate of 8
    // bytes makes the stride 52. TransformSpriteVertices receives only the flags and the extra
    // size, no offsets, so this order has to match the order in which it writes.
    DynamicLayout BuildDynamicLayout(const SharedMeshData& mesh, uint32_t needed)
    {
        DynamicLayout layout;
        SetChannel(layout.channels, kShaderChannelVertex, 0, kChannelFormatFloat, 3);
        layout.stride = 12;
        if ((needed & (1u << kShaderChannelNormal)) != 0)
        {
            SetChannel(layout.channels, kShaderChannelNormal, layout.stride, kChannelFormatFloat, 3);
            layout.flags |= kSpriteVertexGenerateNormal;
            layout.stride += 12;
        }
        if ((needed & (1u << kShaderChannelTangent)) != 0)
        {
            SetChannel(layout.channels, kShaderChannelTangent, layout.stride, kChannelFormatFloat, 4);
            layout.flags |= kSpriteVertexGenerateTangent;
            layout.stride += 16;
        }
        if ((needed & (1u << kShaderChannelColor)) != 0)
        {
            SetChannel(layout.channels, kShaderChannelColor, layout.stride, kChannelFormatColor, 4);
            layout.flags |= kSpriteVertexColor;
            layout.stride += 4;
        }
        const VertexData& vertices = mesh.m_VertexData;
        // A request for any texture coordinate set brings in the first set only. When the mesh
        // lacks it, nothing is added and the stride is shorter, which is why SameLayout also
        // compares which channels are present.
        if ((needed & kTexCoordChannelsMask) != 0 && vertices.HasChannel(kShaderChannelTexCoord0))
        {
            const ChannelInfo& uv = vertices.GetChannel(kShaderChannelTexCoord0);
            SetChannel(layout.channels, kShaderChannelTexCoord0, layout.stride, uv.format, uv.GetDimension());
            layout.extraBytes = uv.GetSize();
            layout.extra = vertices.GetChannelPointer(kShaderChannelTexCoord0);
            layout.extraStride = vertices.GetChannelStride(kShaderChannelTexCoord0);
            layout.stride += layout.extraBytes;
        }
        return layout;
    }

    // Mirroring for the paths that write vertices. DrawSpriteNodeFromBuffers can't change the
    // vertices and passes the flips as a shader property instead.
    uint32_t MirrorFlags(const SpriteNodeData& data)
    {
        return (data.flipX != 0 ? uint32_t(kSpriteVertexMirrorX) : 0u) | (data.flipY != 0 ? uint32_t(kSpriteVertexMirrorY) : 0u);
    }

    // Both the written vertices and the shader property of the buffer path take their colour from
    // this conversion, so a sprite gets the same 8-bit rounding whichever way it is drawn.
    ColorRGBA32 NodeColor(const SpriteNodeData& data) { return ConvertSpriteColor(ColorRGBAf(data.color[0], data.color[1], data.color[2], data.color[3])); }

    // An interaction of 0 sets nothing and leaves the stencil state that is already bound.
    void BindMaskInteraction(GfxDevice& device, int32_t maskInteraction)
    {
        if (maskInteraction != 0)
            SetMaskInteractionStencil(device, GetSpriteMaskInteractionStencilState(maskInteraction));
    }

    // Writes a node's vertices (through the matrix) and its indices (rebased by `rebase`).
    void WriteNodeGeometry(const SpriteNodeData& data, const DynamicLayout& layout, const Matrix4x4f& matrix, uint8_t* vertices, uint16_t* indices,
                           int32_t rebase)
    {
        const SharedMeshData& mesh = *data.mesh;
        const VertexData& source = mesh.m_VertexData;
        const uint16_t* from = reinterpret_cast<const uint16_t*>(mesh.m_IndexBuffer.data());
        const uint32_t indexCount = IndexCountOf(mesh);
        // Indices are moved past the vertices written before this node in the same chunk. If the
        // first sprite of a run has 4 vertices, the second one's indices 0, 1, 2 become 4, 5, 6.
        // The sum is cut to 16 bits, so the vertex total of a run has to stay within that range.
        for (uint32_t i = 0; i < indexCount; ++i)
            indices[i] = uint16_t(int32_t(from[i]) + rebase);
        (void)TransformSpriteVertices(matrix, source.GetVertexCount(), source.GetChannelPointer(kShaderChannelVertex),
                                      source.GetChannelStride(kShaderChannelVertex), nullptr, nullptr, 0, layout.extra, layout.extraStride,
                                      layout.extraBytes, layout.flags | kSpriteVertexFlipFacing | MirrorFlags(data), NodeColor(data), vertices);
    }

    // Whether every needed channel of the other mesh has the first mesh's format and dimension.
    bool SameLayout(const SharedMeshData& a, const SharedMeshData& b, uint32_t channels)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((channels & (1u << c)) == 0)
                continue;
            const ChannelInfo& x = a.m_VertexData.GetChannel(c);
            const ChannelInfo& y = b.m_VertexData.GetChannel(c);
            if (x.format != y.format || x.GetDimension() != y.GetDimension())
                return false;
        }
        // The set of needed channels must match too. DrawRun advances through the chunk with the
        // first mesh's stride and draws with its declaration, so a mesh with a missing texture
        // coordinate would shift all vertices after it.
        return (a.m_VertexData.GetChannelMask() & channels) == (b.m_VertexData.GetChannelMask() & channels);
    }

    // DrawRun submits the whole run as one triangle list, so only a mesh that is a single sub-mesh
    // of topology 0 can join.
    bool IsBatchableTopology(const SharedMeshData& mesh) { return mesh.m_SubMeshes.size() == 1 && mesh.m_SubMeshes[0].topology == 0; }

    // Draws nodes first .. last - 1 of the items as one dynamic batch in world space.
    void DrawRun(const RenderNode* nodes, const BatchedDrawItem* items, int first, int last, uint32_t channels, int transformType)
    {
        GfxDevice& device = GetGfxDevice();
        const SpriteNodeData& firstData = *static_cast<const SpriteNodeData*>(nodes[items[first].nodeIndex].nodeData);
        BindMaskInteraction(device, firstData.maskInteraction);
        // The chunk is requested once for the whole run, so these sums have to equal what the
        // second loop writes.
        uint32_t vertexTotal = 0, indexTotal = 0;
        for (int i = first; i < last; ++i)
        {
            const SpriteNodeData& data = *static_cast<const SpriteNodeData*>(nodes[items[i].nodeIndex].nodeData);
            vertexTotal += data.mesh->m_VertexData.GetVertexCount();
            indexTotal += IndexCountOf(*data.mesh);
        }
        const DynamicLayout layout = BuildDynamicLayout(*firstData.mesh, channels);
        DynamicVBO* vbo = device.GetDynamicVBO();
        DynamicVBOChunkHandle chunk;
        // If no chunk is to be had, the whole run draws nothing.
        if (vbo == nullptr || !vbo->GetChunk(layout.stride, vertexTotal, indexTotal, kPrimitiveTriangles, &chunk) || chunk.vbPtr == nullptr)
            return;
        uint8_t* vertices = static_cast<uint8_t*>(chunk.vbPtr);
        uint16_t* indices = static_cast<uint16_t*>(chunk.ibPtr);
        uint32_t vertexAt = 0;
        for (int i = first; i < last; ++i)
        {
            const RenderNode& node = nodes[items[i].nodeIndex];
            const SpriteNodeData& data = *static_cast<const SpriteNodeData*>(node.nodeData);
            // Built again for each node because the texture coordinate pointer and its source
            // stride belong to that node's mesh. The output offsets and stride equal those of
            // `layout`, as the caller admits only meshes that pass SameLayout.
            DynamicLayout own = BuildDynamicLayout(*data.mesh, channels);
            WriteNodeGeometry(data, own, node.worldMatrix, vertices, indices, int32_t(vertexAt));
            const uint32_t count = data.mesh->m_VertexData.GetVertexCount();
            vertices += size_t(count) * layout.stride;
            indices += IndexCountOf(*data.mesh);
            vertexAt += count;
        }
        // Writing ends here, with the counts actually filled. The chunk is drawn only after it has
        // been released.
        vbo->ReleaseChunk(chunk, vertexTotal, indexTotal);
        // The vertices already went through each node's world matrix, so the matrix set here must
        // be the identity or they would be transformed twice.
        device.SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
        vbo->DrawChunk(chunk, device.GetVertexDeclaration(layout.channels), nullptr, 0);
    }

    // One loop for two callers. On the main thread, missing render data is generated on the spot;
    // in a job it can only be checked, and a renderer that needs more work is put on the pending
    // list. Either way every record handled advances `position`.
    template<bool kMainThread>
    void PrepareSpriteNodes(RenderNodePrepareContext& context)
    {
        while (context.position < context.end)
        {
            const SceneNode& record = context.CurrentSceneNode();
            // Stops at the first record that is not a sprite without consuming it, so `position`
            // is left there for whoever handles that renderer type.
            if (record.renderer == nullptr || record.renderer->GetRendererType() != kRendererTypeSprite)
                break;
            SpriteRenderer& renderer = *static_cast<SpriteRenderer*>(record.renderer);
            if (record.IsRemoved() || renderer.GetCachedSprite() == nullptr)
            {
                ++context.position;
                continue;
            }
            // A node prepared here covers one material only. Renderers with two or more go through
            // their own node fill, which a job leaves to the pending list.
            if (renderer.GetMaterialCount() >= 2)
            {
                // The warning is the renderer's own node fill's, on the main thread.
                if (kMainThread)
                    (void)renderer.FillRenderNode(*context.preparation->queue, RenderNodeAddContext());
                else
                    context.AddPendingRenderer();
                ++context.position;
                continue;
            }
            if (kMainThread)
            {
                if (!renderer.PrepareRenderData())
                {
                    ++context.position;
                    continue;
                }
            }
            else if (!renderer.IsRenderDataReady())
            {
                context.AddPendingRenderer();
                ++context.position;
                continue;
            }
            // Ready: the generation is done, the render data can be picked without waiting.
            SpriteRenderData* data = renderer.GetRenderDataToDraw();
            // This takes a reference that ends up in the node. Until FillSpriteNode succeeds it
            // belongs to this loop, so each early exit below has to release it.
            SharedMeshData* mesh = data != nullptr ? data->GetMeshData() : nullptr;
            // No vertices is treated as nothing to draw and skipped silently, while vertices
            // without indices, or without exactly one sub-mesh, are reported below as incomplete
            // data.
            if (mesh == nullptr || mesh->m_VertexData.GetVertexCount() == 0)
            {
                if (mesh != nullptr)
                    mesh->Release();
                ++context.position;
                continue;
            }
            if (mesh->m_SubMeshes.size() != 1 || IndexCountOf(*mesh) == 0)
            {
                mesh->Release();
                AssertString("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.");
                ++context.position;
                continue;
            }
            RenderNodeSources sources;
            ShaderPropertySheet* single = renderer.GetCustomProperties();
            // Points at a local variable, so the sources are good only within this pass of the
            // loop.
            sources.sheets = &single;
            sources.sheetCount = 1;
            sources.rendererInstanceID = renderer.GetInstanceID();
            sources.probeAnchorID = renderer.GetProbeAnchor();
            sources.tetrahedronHint = &renderer.GetLightProbeHint();
            if (!BuildRenderNodeCommon(context, renderer, sources, kMainThread))
            {
                mesh->Release();
                ++context.position;
                continue;
            }
            if (!FillSpriteNode(context.nodes[context.nodeIndex], context.pages, renderer, *data, mesh))
            {
                mesh->Release();
                ++context.position;
                continue;
            }
            // The slot counts only now. A renderer that failed after BuildRenderNodeCommon leaves
            // `nodeIndex` where it was, and the next one overwrites the slot, so the nodes stay
            // without gaps. Of five records with two skipped, `position` moves by five and
            // `nodeIndex` by three.
            ++context.nodeIndex;
            ++context.position;
        }
    }
}

int32_t GetSpriteRendererColorPropertyID()
{
    RegisterNames();
    return s_RendererColorID;
}

int32_t GetSpriteFlipPropertyID()
{
    RegisterNames();
    return s_FlipID;
}

// Completes a node whose common part is already built. On success the node takes over the caller's
// reference on `mesh`; on false nothing was taken and the caller still has to release it.
bool FillSpriteNode(RenderNode& node, PerThreadPageAllocator& pages, const SpriteRenderer& renderer, const SpriteRenderData& data, SharedMeshData* mesh)
{
    SpriteNodeData* nodeData = static_cast<SpriteNodeData*>(AllocateRenderNodeData(pages, sizeof(SpriteNodeData)));
    if (nodeData == nullptr)
        return false;
    const ColorRGBAf& color = renderer.GetColor();
    nodeData->color[0] = color.r;
    nodeData->color[1] = color.g;
    nodeData->color[2] = color.b;
    nodeData->color[3] = color.a;
    nodeData->flipX = renderer.GetFlipX() ? 1 : 0;
    nodeData->flipY = renderer.GetFlipY() ? 1 : 0;
    nodeData->maskInteraction = renderer.GetMaskInteraction();
    // Acquired after the only failing exit, so a failed allocation leaves no reference behind.
    // Holding the set keeps these buffers alive for the node even if the sprite moves on to a new
    // set.
    nodeData->buffers = data.AcquireMeshBuffers();
    nodeData->mesh = mesh;
    // Borrowed, without a reference: ReleaseSpriteNodeData doesn't release it, so it has to
    // outlive the node by other means.
    nodeData->ownVertexBuffer = renderer.GetOwnVertexBuffer();
    node.nodeData = nodeData;
    // Instances of one mesh identity draw the mesh of the first of them. A sliced or tiled renderer
    // draws a mesh of its own under its sprite, so it takes an identity no sprite has: its own
    // instance id with the top bit set.
    const Sprite* sprite = renderer.GetCachedSprite();
    // Compared by address: only data that is the sprite's own block may share the sprite's
    // identity. For any other data, a renderer with instance id 0x10 gets mesh id 0x80000010.
    if (sprite != nullptr && &data == &sprite->GetRenderData())
        node.meshID = sprite->GetSpriteIndex();
    else
        node.meshID = uint32_t(renderer.GetInstanceID()) | 0x80000000u;
    node.rendererInstanceID = renderer.GetInstanceID();
    node.cleanupCallback = &ReleaseSpriteNodeData;
    node.alternateDrawCallback = nullptr;
    // The dynamic path copies vertices from the mesh, and the instanced path binds the shared
    // buffers. Both would bypass the renderer's own vertex buffer, so such a node is drawn alone
    // and takes part in no batching.
    if (nodeData->ownVertexBuffer != nullptr)
    {
        node.drawCallback = &DrawSpriteNodeFromBuffers;
        node.batchDrawCallback = nullptr;
        node.batchFlags = 0;
    }
    else
    {
        node.drawCallback = &DrawSpriteNodeDynamic;
        node.batchDrawCallback = &DrawSpriteNodesBatched;
        // Batched dynamically, or instanced where the material and its pass allow it.
        node.batchFlags = kRenderNodeDynamicBatchable | kRenderNodeInstanceable;
    }
    return true;
}

void PrepareSpriteNodesMainThread(RenderNodePrepareContext& context) { PrepareSpriteNodes<true>(context); }
void PrepareSpriteNodesJob(RenderNodePrepareContext& context) { PrepareSpriteNodes<false>(context); }

// Draws one node by writing its vertices and indices into a dynamic chunk. An empty mesh, or a
// chunk that can't be had, draws nothing.
void DrawSpriteNodeDynamic(const RenderNode* nodes, int nodeIndex, int subsetIndex, void* extra)
{
    const RenderNode& node = nodes[nodeIndex];
    const SpriteNodeData* data = static_cast<const SpriteNodeData*>(node.nodeData);
    if (data == nullptr || data->mesh == nullptr)
        return;
    const SharedMeshData& mesh = *data->mesh;
    const uint32_t vertexCount = mesh.m_VertexData.GetVertexCount();
    const uint32_t indexCount = IndexCountOf(mesh);
    if (vertexCount == 0 || indexCount == 0 || mesh.m_SubMeshes.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    const DynamicLayout layout = BuildDynamicLayout(mesh, ChannelsOf(extra, mesh));
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout.channels);
    DynamicVBO* vbo = device.GetDynamicVBO();
    const GfxPrimitiveType topology = GfxPrimitiveType(mesh.m_SubMeshes[0].topology);
    DynamicVBOChunkHandle chunk;
    if (vbo == nullptr || !vbo->GetChunk(layout.stride, vertexCount, indexCount, topology, &chunk) || chunk.vbPtr == nullptr)
        return;
    // The identity matrix keeps the vertices in the sprite's own space, so the node's world matrix
    // has to be set on the device before this callback runs, as DrawSpriteNodesBatched does.
    // Nothing precedes the vertices in the chunk, hence a rebase of 0.
    WriteNodeGeometry(*data, layout, Matrix4x4f::identity, static_cast<uint8_t*>(chunk.vbPtr), static_cast<uint16_t*>(chunk.ibPtr), 0);
    vbo->ReleaseChunk(chunk, vertexCount, indexCount);
    ApplyRenderNodeCustomProperties(device, node, subsetIndex);
    BindMaskInteraction(device, data->maskInteraction);
    vbo->DrawChunk(chunk, declaration, nullptr, 0);
}

namespace
{
    // The node's GPU buffer streams (up to the first empty one; default streams for needed channels
    // the mesh lacks) and their declaration for the needed channels, the own vertex buffer as stream 0
    // when asked for. False when the set has no vertex format or the mesh no vertices.
    bool GatherSpriteDrawBuffers(GfxDevice& device, const SpriteNodeData& data, uint32_t channels, bool ownVertexBuffer, MeshDrawBuffers& draw)
    {
        if (data.mesh == nullptr || data.buffers == nullptr)
            return false;
        const SharedMeshData& mesh = *data.mesh;
        const MeshBuffers& buffers = *data.buffers;
        const uint32_t vertexCount = mesh.m_VertexData.GetVertexCount();
        if (buffers.vertexFormat == nullptr || vertexCount == 0)
            return false;
        draw.indexBuffer = buffers.indexBuffer;
        // Streams are appended, so `draw` has to arrive with a stream count of 0.
        for (int stream = 0; stream < kMaxVertexStreams && buffers.streams[stream].buffer != nullptr; ++stream)
            draw.streams[draw.streamCount++] = buffers.streams[stream];
        // Only the buffer of stream 0 is swapped; its other settings stay those of the shared
        // stream, so the own buffer has to follow the same vertex layout.
        if (ownVertexBuffer && data.ownVertexBuffer != nullptr)
        {
            draw.streams[0].buffer = data.ownVertexBuffer;
            if (draw.streamCount == 0)
                draw.streamCount = 1;
        }
        // Comes after the mesh's streams are gathered, because it adds to them. It is given both
        // the needed channels and those the mesh has, and the difference tells what is lacking.
        AddDefaultVertexStream(device, draw, vertexCount, channels, mesh.m_VertexData.GetChannelMask());
        draw.vertexDeclaration = buffers.vertexFormat->GetVertexDeclaration(device, channels);
        return true;
    }

    // The sub-mesh's draw range (a quad sub-mesh over its triangle-converted range); false when it
    // draws nothing.
    bool GetSpriteDrawRange(GfxDevice& device, const SharedMeshData& mesh, DrawBuffersRange& range)
    {
        const bool tessellation = device.IsShaderActive(4) || device.IsShaderActive(5);
        // Sub-mesh 0 stands for the whole mesh, since PrepareSpriteNodes turns away meshes with
        // any other number of sub-meshes than one.
        const MeshSubMeshDrawRange checked = GetSubMeshDrawRange(mesh, 0, tessellation);
        if (checked.indexCount == 0)
            return false;
        range.topology = checked.topology;
        range.firstIndexByte = checked.firstByte;
        range.indexCount = checked.indexCount;
        range.baseVertex = checked.baseVertex;
        range.firstVertex = checked.firstVertex;
        range.vertexCount = checked.vertexCount;
        return true;
    }
}

// Draws from GPU buffers, which hold neither colour nor mirroring, so both are handed over as
// shader properties for this draw.
void DrawSpriteNodeFromBuffers(const RenderNode* nodes, int nodeIndex, int subsetIndex, void* extra)
{
    const RenderNode& node = nodes[nodeIndex];
    const SpriteNodeData* data = static_cast<const SpriteNodeData*>(node.nodeData);
    if (data == nullptr || data->mesh == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    MeshDrawBuffers draw;
    if (!GatherSpriteDrawBuffers(device, *data, ChannelsOf(extra, *data->mesh), true, draw))
        return;
    if (draw.streamCount == 0 && draw.indexBuffer == nullptr)
        return;
    ApplyRenderNodeCustomProperties(device, node, subsetIndex);
    ShaderPropertySheet perDraw(kMemTempAlloc);
    const ColorRGBA32 color = NodeColor(*data);
    perDraw.SetVector(GetSpriteRendererColorPropertyID(), Vector4f(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f), 0);
    // Turns a flip of 0 into 1 and a flip of 1 into -1, a factor for each axis: mirrored in x only
    // gives (-1, 1).
    perDraw.SetVector(GetSpriteFlipPropertyID(), Vector4f(1.0f - 2.0f * data->flipX, 1.0f - 2.0f * data->flipY, 0, 0), 0);
    device.SetShaderPropertiesCopied(perDraw);
    DrawBuffersRange range;
    if (!GetSpriteDrawRange(device, *data->mesh, range))
        return;
    BindMaskInteraction(device, data->maskInteraction);
    device.DrawBuffersFromIndexBuffer(draw.indexBuffer, draw.streams, draw.streamCount, &range, 1, draw.vertexDeclaration);
}

// Supplies the buffers and the range for a run of instances. It returns 1 when one range was
// filled and 0 when there is nothing to draw, and applies properties only once everything else has
// succeeded.
int FillSpriteInstanceDrawBuffers(const RenderNode& node, uint32_t channelMask, int, MeshDrawBuffers& buffers, DrawBuffersRange& range)
{
    const SpriteNodeData* data = static_cast<const SpriteNodeData*>(node.nodeData);
    if (data == nullptr || data->mesh == nullptr)
        return 0;
    GfxDevice& device = GetGfxDevice();
    // The own vertex buffer is left out: FillSpriteNode marks no node that has one as
    // instanceable.
    if (!GatherSpriteDrawBuffers(device, *data, channelMask, false, buffers))
        return 0;
    if (buffers.indexBuffer == nullptr || buffers.streamCount == 0)
        return 0;
    if (!GetSpriteDrawRange(device, *data->mesh, range))
        return 0;
    // The sprite's texture lies in the renderer's own properties, which the instances do not carry:
    // each run of instances (one sprite, so one texture) applies its first renderer's.
    ApplyRenderNodeCustomProperties(device, node, 0);
    return 1;
}

// Keeps the channels below colour as they are, adds the position, and fills the gaps from colour
// upwards. An upper part of 0b101000 has its lowest bit at 3 and its highest at 5, so bits 3 to 5
// are set, giving 0b111000. The result can only raise the channel count, which makes the batching
// limit stricter.
uint32_t WidenSpriteBatchChannels(uint32_t channels)
{
    uint32_t wide = (channels & ((1u << kShaderChannelColor) - 1)) | (1u << kShaderChannelVertex);
    const uint32_t upper = channels & ~((1u << kShaderChannelColor) - 1) & kAllShaderChannelsMask;
    if (upper != 0)
    {
        const int low = std::countr_zero(upper);
        const int high = 31 - std::countl_zero(upper);
        for (int c = low; c <= high; ++c)
            wide |= 1u << c;
    }
    return wide;
}

// Limits on a single node; the totals of a run are checked by the caller. The division is an
// integer one, so it lets through up to 31999 indices: 31999 / 256 is 124, while 32000 / 256 is
// 125. The channel limit weighs vertices by their channels, so 4 vertices with 3 channels count as
// 12.
bool CanSpriteNodeStartBatch(uint32_t vertexCount, uint32_t indexCount, uint32_t channelCount, bool dynamicBatchingAllowed)
{
    return dynamicBatchingAllowed && vertexCount <= kSpriteBatchMaxNodeVertices && indexCount != 0 &&
           channelCount * vertexCount <= kSpriteBatchMaxNodeChannelVertices && indexCount / 256 <= 124 && indexCount < kSpriteBatchMaxIndices;
}

// Draws a list of items either as instances or by cutting it into runs of neighbours that fit one
// dynamic draw. Runs follow the item order and are never sorted, so the sprites keep their drawing
// order.
void DrawSpriteNodesBatched(const RenderNode* nodes, const BatchedDrawItem* items, int itemCount, int batchOptions, void* extra)
{
    if (itemCount <= 0)
        return;
    // Instanced: the instances draw from the sprites' shared GPU buffers, their colours and flips
    // packed per instance.
    const BatchedDrawContext* context = static_cast<const BatchedDrawContext*>(extra);
    if (context != nullptr && context->instancing != nullptr && context->instancing->HasInstancing() && context->queue != nullptr &&
        context->instanceSlotCount > 0)
    {
        DrawInstancedBatch(*context->instancing, *context->queue, context->instanceEntries, context->instanceSlotCount, context->channels,
                           &FillSpriteInstanceDrawBuffers);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const RenderNode& firstNode = nodes[items[0].nodeIndex];
    const SpriteNodeData* firstData = static_cast<const SpriteNodeData*>(firstNode.nodeData);
    if (firstData == nullptr || firstData->mesh == nullptr)
        return;
    // DrawRun applies no node properties itself, so the items of a run have to be ones that can
    // share a single set.
    ApplyRenderNodeCustomProperties(device, firstNode, int(items[0].subsetIndex));
    // Colour and mirroring go into the vertices.
    ShaderPropertySheet neutral(kMemTempAlloc);
    // White and a flip of (1, 1) change nothing. Real values here would tint the sprite a second
    // time, and a flip of -1 would undo the mirroring already written into the vertices.
    neutral.SetVector(GetSpriteRendererColorPropertyID(), Vector4f(1, 1, 1, 1), 0);
    neutral.SetVector(GetSpriteFlipPropertyID(), Vector4f(1, 1, 0, 0), 0);
    device.SetShaderPropertiesCopied(neutral);

    // The widened mask serves the tests only, to count channels and compare layouts. DrawRun gets
    // the plain mask, so the vertices it writes carry just what is needed.
    const uint32_t channels = WidenSpriteBatchChannels(ChannelsOf(extra, *firstData->mesh));
    const uint32_t channelCount = uint32_t(std::popcount(channels));
    const bool dynamic = (batchOptions & 1) != 0;  // the loop allows dynamic batching
    auto qualifies = [&](const SpriteNodeData& data) {
        return data.mesh != nullptr && IsBatchableTopology(*data.mesh) &&
               CanSpriteNodeStartBatch(data.mesh->m_VertexData.GetVertexCount(), IndexCountOf(*data.mesh), channelCount, dynamic);
    };
    int i = 0;
    while (i < itemCount)
    {
        const RenderNode& node = nodes[items[i].nodeIndex];
        const SpriteNodeData& data = *static_cast<const SpriteNodeData*>(node.nodeData);
        // A node that can't be batched is drawn in its place through its own callback. Its world
        // matrix is set first, because DrawSpriteNodeDynamic and DrawSpriteNodeFromBuffers leave
        // that to their caller.
        if (!qualifies(data))
        {
            SetRenderNodeWorldMatrix(device, node, int(node.transformType));
            if (node.drawCallback != nullptr)
                node.drawCallback(nodes, int(items[i].nodeIndex), int(items[i].subsetIndex), extra);
            ++i;
            continue;
        }
        uint32_t vertexTotal = data.mesh->m_VertexData.GetVertexCount();
        uint32_t indexTotal = IndexCountOf(*data.mesh);
        int end = i + 1;
        while (end < itemCount)
        {
            const SpriteNodeData& next = *static_cast<const SpriteNodeData*>(nodes[items[end].nodeIndex].nodeData);
            // A run has one stencil state, bound from its first node, and one vertex declaration,
            // so a change in either ends it.
            if (!qualifies(next) || next.maskInteraction != data.maskInteraction || !SameLayout(*data.mesh, *next.mesh, channels))
                break;
            const uint32_t vertices = vertexTotal + next.mesh->m_VertexData.GetVertexCount();
            const uint32_t indices = indexTotal + IndexCountOf(*next.mesh);
            // The vertex limit is exclusive and the index limit inclusive. The totals are taken
            // over only after the test, so the node that would exceed them starts the next run.
            // Three quads of 4 vertices and 6 indices make one draw of 12 and 18.
            if (vertices >= kSpriteBatchMaxRunVertices || indices > kSpriteBatchMaxIndices)
                break;
            vertexTotal = vertices;
            indexTotal = indices;
            ++end;
        }
        // A run may hold a single node; it still goes through the world-space path.
        DrawRun(nodes, items, i, end, ChannelsOf(extra, *data.mesh), 0);
        i = end;
    }
}

// Returns the two references the node holds. The node data itself is not freed here, as it came
// from the page allocator.
void ReleaseSpriteNodeData(RenderNodeQueue& queue, int nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    SpriteNodeData* data = static_cast<SpriteNodeData*>(node.nodeData);
    if (data == nullptr)
        return;
    if (data->mesh != nullptr)
        data->mesh->Release();
    if (data->buffers != nullptr)
        data->buffers->Release();  // the last holder of a replaced set deletes its GPU buffers
    // Cleared so that a second clean-up of the node releases nothing twice, and a late draw finds
    // no mesh and returns.
    data->mesh = nullptr;
    data->buffers = nullptr;
}

// Recognises sprite nodes by their draw callback. A further sprite callback set in FillSpriteNode
// has to be added here as well, or its nodes won't be recognised.
bool IsSpriteRendererNode(const RenderNode& node)
{
    return node.drawCallback == &DrawSpriteNodeDynamic || node.drawCallback == &DrawSpriteNodeFromBuffers;
}
