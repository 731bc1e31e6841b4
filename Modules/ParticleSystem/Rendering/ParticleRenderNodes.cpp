// Particle render nodes: each visible particle renderer becomes one node carrying a copy of its
// render data for the pass; the draw callbacks submit the ranges the geometry jobs filled, every
// node of a batch in one dynamic-VBO draw and the batch's trails in one more. Instanced mesh nodes
// draw each of their meshes once, for the particles that chose it, from the instance buffer.
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJob.h"

#include <algorithm>
#include <new>

#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderingData.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // ---- Shared device objects -------------------------------------------------------------------

    const DeviceStencilState* s_GeometryStencilStates[3] = {nullptr, nullptr, nullptr};

    // Trail vertices: position, colour, first texture coordinate (24 bytes), and with lighting data
    // also normal and tangent (52 bytes).
    constexpr uint32_t kGeometryTrailChannels = 0x19;
    // 0x1F is 0x19 plus bits 1 and 2, the normal and the tangent.
    constexpr uint32_t kGeometryLitTrailChannels = 0x1F;
    StaticVertexFormat s_GeometryTrailFormat;
    StaticVertexFormat s_GeometryLitTrailFormat;
    struct GeometryTrailFormatRegistration
    {
        // Runs during static initialisation and only registers the two formats. Drawing reads
        // their resolved pointer later and tests it for null first.
        GeometryTrailFormatRegistration()
        {
            RegisterStaticVertexFormat(s_GeometryTrailFormat, kGeometryTrailChannels);
            RegisterStaticVertexFormat(s_GeometryLitTrailFormat, kGeometryLitTrailChannels);
        }
    } s_GeometryTrailFormatRegistration;

    // Position 12, colour 4 and texture coordinate 8 bytes make 24; a normal of 12 and a tangent
    // of 16 bring the lit vertex to 52. Both strides must match the channel masks above, since
    // DrawGeometryTrails picks the format by comparing strides.
    constexpr uint32_t kGeometryTrailStride = 24;
    constexpr uint32_t kGeometryLitTrailStride = 52;
    // Entries with this material index draw trails; entries with any other index draw the
    // particles themselves.
    constexpr int kGeometryTrailMaterialIndex = 1;

    // ---- Drawing ---------------------------------------------------------------------------------

    const ParticleRenderNodeData& GeometryNodeData(const RenderNode* nodes, const BatchedDrawItem& item)
    {
        // The cast holds only for nodes that went through FinishGeometryNode, which stores this
        // type in nodeData.
        return *static_cast<const ParticleRenderNodeData*>(nodes[item.nodeIndex].nodeData);
    }

    // The pass's channel mask wins when the caller supplies one through extra. Otherwise all
    // channels of the format count, and without a format there are none.
    uint32_t GeometryDrawChannels(const void* extra, const MeshVertexFormat* format)
    {
        if (extra != nullptr)
            return *static_cast<const uint32_t*>(extra);
        return format != nullptr ? format->GetAvailableChannels() : 0u;
    }

    VertexDeclaration* GeometryDeclaration(GfxDevice& device, const MeshVertexFormat* format, const void* extra)
    {
        // Formats are shared and immutable; only their declaration cache changes.
        return format != nullptr ? const_cast<MeshVertexFormat*>(format)->GetVertexDeclaration(device, GeometryDrawChannels(extra, format)) : nullptr;
    }

    // The batch's trails (entries of the second material) in one draw from the first trail's chunk.
    void DrawGeometryTrails(GfxDevice& device, DynamicVBO& vbo, const RenderNode* nodes, const BatchedDrawItem* items, int itemCount, const void* extra,
                            dynamic_array<DynamicVBOChunkRange>& ranges)
    {
        // One handle serves the whole draw, so the trails of a batch must lie in the same chunk.
        // It points into the node's data and is not a copy.
        const DynamicVBOChunkHandle* chunk = nullptr;
        for (int i = 0; i < itemCount; ++i)
        {
            const ParticleRenderData& data = GeometryNodeData(nodes, items[i]).data;
            // A node reaches a batch even when it has nothing to draw, so empty ones are dropped
            // here, together with the entries of the particle material.
            if (int(items[i].subsetIndex) != kGeometryTrailMaterialIndex || data.particleCount == 0 || data.trailVertexCount == 0)
                continue;
            if (chunk == nullptr)
                chunk = &data.trailChunk;
            DynamicVBOChunkRange range;
            range.vertexStride = data.trailVerticesLit != 0 ? kGeometryLitTrailStride : kGeometryTrailStride;
            range.firstVertexByte = data.trailVertexByteOffset;
            range.vertexCount = data.trailVertexCount;
            // The index start and count are not filled in here, unlike in the billboard and mesh
            // ranges.
            range.indexSize = 2;
            ranges.push_back(range);
        }
        if (ranges.empty())
            return;
        // The first range decides the vertex declaration for the whole draw, so lit and unlit
        // trails must not meet in one batch.
        const StaticVertexFormat& format = ranges[0].vertexStride == kGeometryLitTrailStride ? s_GeometryLitTrailFormat : s_GeometryTrailFormat;
        VertexDeclaration* declaration = nullptr;
        // An unresolved format leaves the declaration null, and the draw is still submitted with
        // it.
        if (format.resolved != nullptr)
            declaration = format.resolved->GetVertexDeclaration(device, GeometryDrawChannels(extra, format.resolved));
        vbo.DrawChunk(*chunk, declaration, ranges.data(), int(ranges.size()));
    }

    // Billboard quads of every node of the batch: groups of at most 16384 particles, four vertices
    // and six indices each, every group reading the same shared quad index run.
    void DrawGeometryBillboards(GfxDevice& device, DynamicVBO& vbo, const RenderNode* nodes, const BatchedDrawItem* items, int itemCount, const void* extra,
                                dynamic_array<DynamicVBOChunkRange>& ranges)
    {
        const ParticleRenderData* first = nullptr;
        for (int i = 0; i < itemCount; ++i)
        {
            const ParticleRenderNodeData& node = GeometryNodeData(nodes, items[i]);
            const ParticleRenderData& data = node.data;
            if (int(items[i].subsetIndex) == kGeometryTrailMaterialIndex || node.renderMode == kParticleRenderNone || data.particleCount == 0)
                continue;
            // The first node with something to draw supplies the chunk and vertex format for all
            // ranges collected after it.
            if (first == nullptr)
                first = &data;
            // A full group has 16384 * 4 = 65536 vertices, the most that 16-bit indices can
            // address. The product is taken in 64 bits because it is multiplied by the group
            // number below.
            const uint64_t groupBytes = uint64_t(kParticleQuadsPerDraw) * 4 * data.vertexStride;
            uint32_t left = data.particleCount;
            for (uint64_t group = 0; left > 0; ++group)
            {
                // For 40000 particles the groups hold 16384, 16384 and 7232, giving 65536, 65536
                // and 28928 vertices and 98304, 98304 and 43392 indices. The third group starts
                // two full groups past the node's vertex offset.
                const uint32_t c = std::min(left, kParticleQuadsPerDraw);
                DynamicVBOChunkRange range;
                range.vertexStride = data.vertexStride;
                range.firstVertexByte = uint32_t(data.vertexByteOffset + group * groupBytes);
                range.vertexCount = 4 * c;
                range.indexSize = 2;
                // The index start stays the same from group to group; moving firstVertexByte is
                // what selects the group's particles. The shared run therefore has to cover the
                // largest group, 98304 indices.
                range.firstIndexByte = data.indexByteOffset;
                range.indexCount = 6 * c;
                ranges.push_back(range);
                left -= c;
            }
        }
        if (!ranges.empty())
            vbo.DrawChunk(first->particleChunk, GeometryDeclaration(device, first->vertexFormat, extra), ranges.data(), int(ranges.size()));
    }

    // The shader properties of instanced mesh particles, looked up once.
    struct GeometryMeshPropertyIDs
    {
        int32_t uvShift = ShaderPropertyNameToID("velto_ParticleUVShiftData");
        int32_t useMeshColors = ShaderPropertyNameToID("velto_ParticleUseMeshColors");
        int32_t instanceData = ShaderPropertyNameToID("velto_ParticleInstanceData");
    };
    const GeometryMeshPropertyIDs& GeometryMeshProperties()
    {
        // Initialised on the first call, not at program start; later calls return the same ids.
        static const GeometryMeshPropertyIDs ids;
        return ids;
    }

    // One instanced mesh node: its geometry job is waited for, then each mesh is drawn for its
    // particles, whose records lie together mesh by mesh from the first instance on.
    void DrawGeometryInstancedMeshes(GfxDevice& device, const ParticleRenderData& data, const void* extra)
    {
        // Without an instance buffer there are no records to bind, so the node is left undrawn and
        // its job is not waited for here.
        if (data.instanceBuffer == nullptr)
            return;
        // The wait has to come before the draws, because the job writes the records that the
        // instance buffer supplies to them.
        device.EndGeometryJob(data.geometryJobId);
        const GeometryMeshPropertyIDs& ids = GeometryMeshProperties();
        const MeshParticleSet& set = data.meshSet;
        ShaderPropertySheet properties(kMemTempAlloc);
        properties.SetVector(ids.uvShift, Vector4f(set.uvShift[0], set.uvShift[1], set.uvShift[2], set.uvShift[3]), 0);
        // One flag stands for the whole set and follows the first mesh; it is not set again for
        // the later ones.
        properties.SetFloat(ids.useMeshColors, 0, set.firstMeshHasColors != 0 ? 1.0f : 0.0f);
        properties.SetBuffer(ids.instanceData, int32_t(data.instanceBuffer->GetBufferID().id), 0);
        // Index of the current mesh's first record. With instance counts 3, 0 and 5 the meshes
        // start at 0, 3 and 3.
        uint32_t base = 0;
        // At most four meshes are drawn, whatever count the set carries.
        for (uint32_t k = 0; k < set.meshCount && k < 4; ++k)
        {
            const MeshParticleSetMesh& mesh = set.meshes[k];
            // Without a channel mask from the pass, each mesh is asked for its own channels; a
            // missing shared mesh gives 0.
            const uint32_t channels = extra != nullptr ? *static_cast<const uint32_t*>(extra)
                                                       : (mesh.drawData.sharedMesh != nullptr ? mesh.drawData.sharedMesh->m_VertexData.GetChannelMask() : 0u);
            MeshDrawBuffers buffers;
            DrawBuffersRange range;
            // The instance count is tested first, so a mesh that no particle chose does not ask
            // for its buffers.
            if (mesh.instanceCount != 0 && mesh.drawData.GetDrawBuffers(channels, 0, buffers, range))
            {
                // The half keeps the value clear of the integer boundary: 5 is passed as 5.5,
                // which truncates back to 5 even after a small rounding error.
                properties.SetFloat(GetBaseInstanceIDName(), 0, float(base) + 0.5f);
                // The sheet is reused for the next mesh with a new base, so it has to be handed
                // over again before each draw, after the base is set.
                device.SetShaderPropertiesCopied(properties);
                range.instanceCount = mesh.instanceCount;
                range.firstInstance = base;
                device.DrawBuffersFromIndexBuffer(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.vertexDeclaration);
            }
            // Later meshes' records follow this mesh's whether or not it could be drawn.
            base += mesh.instanceCount;
        }
    }

    // Mesh nodes of the batch: instanced ones draw on their own, the others' per-particle copies
    // (with their own indices, 16- or 32-bit) go out in one chunk draw.
    void DrawGeometryMeshes(GfxDevice& device, DynamicVBO& vbo, const RenderNode* nodes, const BatchedDrawItem* items, int itemCount, const void* extra,
                            dynamic_array<DynamicVBOChunkRange>& ranges)
    {
        // As with billboards, the first copied node lends its chunk and format to the others;
        // instanced nodes are passed over before this is set.
        const ParticleRenderData* first = nullptr;
        for (int i = 0; i < itemCount; ++i)
        {
            const ParticleRenderData& data = GeometryNodeData(nodes, items[i]).data;
            if (int(items[i].subsetIndex) == kGeometryTrailMaterialIndex || data.particleCount == 0)
                continue;
            if (data.meshSet.instanced != 0)
            {
                // Drawn at once inside the loop, so in a mixed batch the instanced nodes come
                // before the copied ones, which are collected and submitted after it.
                DrawGeometryInstancedMeshes(device, data, extra);
                continue;
            }
            if (data.meshSet.indexCount == 0)
                continue;
            if (first == nullptr)
                first = &data;
            DynamicVBOChunkRange range;
            range.vertexStride = data.vertexStride;
            range.firstVertexByte = data.vertexByteOffset;
            // The counts cover all of the node's particle copies together, so one range per node
            // is enough and there is no splitting into groups as for billboards.
            range.vertexCount = data.meshSet.vertexCount;
            // Output format 1 means 32-bit indices. Unlike billboards, each node has an index run
            // of its own, so both its size and its start come from the node.
            range.indexSize = data.meshSet.outputIndexFormat == 1 ? 4 : 2;
            range.firstIndexByte = data.indexByteOffset;
            range.indexCount = data.meshSet.indexCount;
            ranges.push_back(range);
        }
        if (!ranges.empty())
            vbo.DrawChunk(first->particleChunk, GeometryDeclaration(device, first->vertexFormat, extra), ranges.data(), int(ranges.size()));
    }

    // Common path of all eight-argument-free callbacks: finish the jobs, set the shared state,
    // draw the trails, then the particles. The trail and particle passes each walk the full item
    // list and pick their own entries by material index.
    void DrawGeometryBatch(const RenderNode* nodes, const BatchedDrawItem* items, int itemCount, const void* extra, int maskInteraction, bool meshes)
    {
        if (itemCount <= 0)
            return;
        GfxDevice& device = GetGfxDevice();
        // The pass's geometry jobs are finished and their chunk released before it is drawn.
        device.EndDynamicVBOGeometryJobs();
        DynamicVBO* vbo = device.GetDynamicVBO();
        if (vbo == nullptr)
            return;
        // No node transform is applied: the whole batch is drawn with one identity world matrix,
        // which is what lets several renderers share a draw.
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        if (maskInteraction != kParticleMaskNone)
        {
            // The states are null before the first build and again after a release, so a masked
            // draw builds them on demand. The index is 1 or 2 here, fixed by the callback's
            // template argument.
            if (s_GeometryStencilStates[maskInteraction] == nullptr)
                BuildParticleStencilStates();
            SetMaskInteractionStencil(device, s_GeometryStencilStates[maskInteraction]);
        }
        // Grows past twice the batch size only for nodes of more than 32768 particles.
        dynamic_array<DynamicVBOChunkRange> ranges(kMemTempAlloc);
        // If the memory cannot be reserved, the batch is skipped as a whole.
        if (!ranges.reserve(size_t(itemCount) * 2))
            return;
        DrawGeometryTrails(device, *vbo, nodes, items, itemCount, extra, ranges);
        // The array is shared by both passes; without the clear, the trail ranges would be
        // submitted again with the particles.
        ranges.clear();
        // The properties come from the first entry alone and stand for the rest of the batch.
        ApplyRenderNodeCustomProperties(device, nodes[items[0].nodeIndex], int(items[0].subsetIndex));
        if (meshes)
            DrawGeometryMeshes(device, *vbo, nodes, items, itemCount, extra, ranges);
        else
            DrawGeometryBillboards(device, *vbo, nodes, items, itemCount, extra, ranges);
    }

    // Mask and mesh mode are template arguments because the callback signature has no room for
    // them; each combination is a function of its own. The batch options are ignored.
    template<int kMask, bool kMeshes>
    void DrawGeometryNodes(const RenderNode* nodes, const BatchedDrawItem* items, int itemCount, int, void* extra)
    {
        DrawGeometryBatch(nodes, items, itemCount, extra, kMask, kMeshes);
    }

    // Wraps the node in a batch of one on the stack, so single and batched draws share the same
    // path.
    template<int kMask, bool kMeshes>
    void DrawGeometryNode(const RenderNode* nodes, int nodeIndex, int subsetIndex, void* extra)
    {
        const BatchedDrawItem item{uint32_t(nodeIndex), uint32_t(subsetIndex)};
        DrawGeometryBatch(nodes, &item, 1, extra, kMask, kMeshes);
    }

    // Mesh entries first, then the billboard ones, each by mask interaction.
    ParticleNodeDrawFunction* const kGeometryDrawCallbacks[2][3] = {
        {&DrawGeometryNode<0, true>, &DrawGeometryNode<1, true>, &DrawGeometryNode<2, true>},
        {&DrawGeometryNode<0, false>, &DrawGeometryNode<1, false>, &DrawGeometryNode<2, false>}};
    ParticleNodeBatchDrawFunction* const kGeometryBatchCallbacks[2][3] = {
        {&DrawGeometryNodes<0, true>, &DrawGeometryNodes<1, true>, &DrawGeometryNodes<2, true>},
        {&DrawGeometryNodes<0, false>, &DrawGeometryNodes<1, false>, &DrawGeometryNodes<2, false>}};
    // These select the first dimension of both tables and must follow the order of their rows.
    constexpr int kGeometryMeshCallbacks = 0;
    constexpr int kGeometryBillboardCallbacks = 1;

    // Values outside 0 to 2 fall back to 0, no mask, so the tables cannot be indexed out of
    // bounds: -1 and 3 both give 0.
    int GeometryMaskIndex(int maskInteraction) { return maskInteraction >= 0 && maskInteraction <= 2 ? maskInteraction : 0; }

    // ---- Nodes -----------------------------------------------------------------------------------

    // Every visible particle renderer gets its node (one with nothing to draw skips itself).
    bool GeometryMakesNode(const ParticleSystemRenderer&) { return true; }

    // Instanced mesh nodes draw one by one; per-particle mesh copies batch while their indices are
    // 16-bit, like billboards.
    uint32_t GeometryBatchFlags(const ParticleRendererSettings& settings, const MeshParticleSet& set)
    {
        if (settings.m_RenderMode != kParticleRenderMesh)
            return kRenderNodeDynamicBatchable;
        // Tested before the index format, which therefore matters only for meshes that are copied
        // per particle.
        if (settings.m_EnableGPUInstancing)
            return kRenderNodeProceduralInstanceable;
        return set.outputIndexFormat == 1 ? 0u : uint32_t(kRenderNodeDynamicBatchable);
    }

    // Returns raw page memory, or null when there is none. The object itself is constructed later,
    // in FinishGeometryNode.
    ParticleRenderNodeData* AllocateGeometryNodeData(PerThreadPageAllocator& pages)
    {
        return static_cast<ParticleRenderNodeData*>(AllocateRenderNodeData(pages, sizeof(ParticleRenderNodeData)));
    }

    // Needs non-null storage from AllocateGeometryNodeData and a node whose common part is already
    // built; the particle fields are then written over it.
    void FinishGeometryNode(RenderNode& node, ParticleRenderNodeData* nodeData, const ParticleSystemRenderer& renderer)
    {
        const ParticleRendererSettings& settings = renderer.GetSettings();
        // The render data is copied, so the node keeps this pass's ranges even if the renderer's
        // own data changes before the draw. With no cleanup callback set below, nothing here
        // destroys the copy.
        new (nodeData) ParticleRenderNodeData{renderer.GetRenderData(), settings.m_RenderMode};
        const int mask = GeometryMaskIndex(settings.m_MaskInteraction);
        const int kind = settings.m_RenderMode == kParticleRenderMesh ? kGeometryMeshCallbacks : kGeometryBillboardCallbacks;
        node.nodeData = nodeData;
        node.drawCallback = kGeometryDrawCallbacks[kind][mask];
        node.alternateDrawCallback = nullptr;
        node.batchDrawCallback = kGeometryBatchCallbacks[kind][mask];
        node.cleanupCallback = nullptr;
        node.batchFlags = GeometryBatchFlags(settings, renderer.GetRenderData().meshSet);
        // Different vertex layouts never share a draw.
        node.batchKey = settings.m_VertexStreamHash ^ uint32_t(settings.m_TrailBatchBreaker);
    }

    // Handles one run of particle records and leaves the position on the first record of another
    // type, or at the end. The position moves for each record handled but the node index only for
    // finished nodes, so nodes stay dense: three particle records with one removed advance the
    // position by 3 and the node index by 2.
    void PrepareGeometryNodes(RenderNodePrepareContext& context, bool onMainThread)
    {
        while (context.position < context.end)
        {
            const SceneNode& record = context.CurrentSceneNode();
            if (record.renderer == nullptr || record.renderer->GetRendererType() != kRendererTypeParticleSystem)
                break;
            ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(record.renderer);
            if (record.IsRemoved() || !GeometryMakesNode(renderer))
            {
                ++context.position;
                continue;
            }
            // The node's data first: a node built without it would keep material references that
            // nothing releases.
            ParticleRenderNodeData* nodeData = AllocateGeometryNodeData(context.pages);
            RenderNodeSources sources;
            ShaderPropertySheet* single = nullptr;
            // The tests run in this order and stop at the first failure, as building needs the
            // gathered sources. On failure the node index stays put, so the next renderer takes
            // the same slot.
            if (nodeData == nullptr || !GatherRendererNodeSources(renderer, context.pages, single, sources) ||
                !BuildRenderNodeCommon(context, renderer, sources, onMainThread))
            {
                ++context.position;
                continue;
            }
            FinishGeometryNode(context.nodes[context.nodeIndex], nodeData, renderer);
            ++context.nodeIndex;
            ++context.position;
        }
    }
}

// Does nothing without a device, leaving the table as it was.
void BuildParticleStencilStates()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    for (int mask = 0; mask < 3; ++mask)
        s_GeometryStencilStates[mask] = CreateMaskInteractionStencilState(device, mask);
}

void ReleaseParticleStencilStates()
{
    // The loop variable is a reference, so this clears the table entries themselves. Only the
    // pointers are dropped; no device object is destroyed here.
    for (const DeviceStencilState*& state : s_GeometryStencilStates)
        state = nullptr;
}

// Out-of-range values give null, whereas the callback getters below fall back to the unmasked
// entry. Nothing is built on demand here.
const DeviceStencilState* GetParticleStencilState(int maskInteraction)
{
    return maskInteraction >= 0 && maskInteraction <= 2 ? s_GeometryStencilStates[maskInteraction] : nullptr;
}

ParticleNodeDrawFunction* GetParticleBillboardDrawCallback(int maskInteraction)
{
    return kGeometryDrawCallbacks[kGeometryBillboardCallbacks][GeometryMaskIndex(maskInteraction)];
}
ParticleNodeBatchDrawFunction* GetParticleBillboardBatchDrawCallback(int maskInteraction)
{
    return kGeometryBatchCallbacks[kGeometryBillboardCallbacks][GeometryMaskIndex(maskInteraction)];
}
ParticleNodeDrawFunction* GetParticleMeshDrawCallback(int maskInteraction)
{
    return kGeometryDrawCallbacks[kGeometryMeshCallbacks][GeometryMaskIndex(maskInteraction)];
}
ParticleNodeBatchDrawFunction* GetParticleMeshBatchDrawCallback(int maskInteraction)
{
    return kGeometryBatchCallbacks[kGeometryMeshCallbacks][GeometryMaskIndex(maskInteraction)];
}

void PrepareParticleRenderNodesMainThread(RenderNodePrepareContext& context) { PrepareGeometryNodes(context, true); }
void PrepareParticleRenderNodesJob(RenderNodePrepareContext& context) { PrepareGeometryNodes(context, false); }

// Returns the node's index in the queue, or -1 when no node was added.
int FillParticleRenderNode(ParticleSystemRenderer& renderer, RenderNodeQueue& queue, const RenderNodeAddContext& context)
{
    if (!GeometryMakesNode(renderer) || context.pages == nullptr)
        return -1;
    // Allocated before the queue is touched, so running out of memory leaves no half-filled node
    // behind.
    ParticleRenderNodeData* nodeData = AllocateGeometryNodeData(*context.pages);
    if (nodeData == nullptr)
        return -1;
    // The qualified name calls the base version directly, without virtual dispatch, so an override
    // that leads here is not entered again.
    const int index = renderer.Renderer::FillRenderNode(queue, context);
    if (index == -1)
        return -1;
    // Has to follow the common part, since it sets the node's data, callbacks and batch fields for
    // particles.
    FinishGeometryNode(queue.GetNode(index), nodeData, renderer);
    return index;
}
