/*
 * Connects a mesh renderer to its mesh, its bounds, its transform updates and the render nodes it
 * draws with. Mesh ids are resolved into cached pointers by UpdateCachedMesh, which links the
 * renderer into each mesh's user list and recomputes the local bounds. Transform changes are
 * applied in jobs, except for statically batched renderers, which are collected and finished
 * afterwards on the calling thread. Nodes are built either in bulk by PrepareMeshRenderers, in a
 * main-thread and a worker variant, or singly by FillRenderNode. The static batch range in the
 * renderer data steers bounds, transform updates and batching flags alike.
 */
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroupManager.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderingData.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformMath.h"

namespace
{
    // Atomic because it is shared by the whole class; CreateForAll sizes its list of deferred
    // renderers from it.
    std::atomic<uint32_t> s_MeshRenderersInScene{0};

    bool HasPendingUpload(const Mesh& mesh) { return (mesh.GetDirtyFlags() & (kMeshVerticesDirty | kMeshIndicesDirty)) != 0; }

    // Shared by both ways of building a node, so that their nodes are drawn and cleaned up alike.
    // Only the pointer is stored; the caller initialises the data.
    void SetMeshNodeCallbacks(RenderNode& node, MeshRenderingData* data)
    {
        node.nodeData = data;
        node.drawCallback = &MeshNodeDraw;
        node.alternateDrawCallback = nullptr;
        node.batchDrawCallback = &MeshNodeDrawBatched;
        node.cleanupCallback = &MeshNodeCleanup;
    }

    // ---- Transform updates -----------------------------------------------------------------------

    struct MeshUpdateContext : RendererUpdateJobContext
    {
        // Lives from one of the create functions to FinishAndDestroy. Jobs claim slots by
        // incrementing the count, so two jobs never write the same slot; the count can pass the
        // capacity, and readers must clamp it.
        std::atomic<int> deferredCount{0};
        int capacity = 0;
        MeshRenderer** deferred = nullptr;
    };

    RendererUpdateJobContext* CreateContext(RendererScene& scene, int capacity, MemLabelId label)
    {
        MeshUpdateContext* context = VELTO_NEW(MeshUpdateContext, label);
        if (context == nullptr)
            return nullptr;
        RendererUpdateManager::InitJobContext(*context, scene);
        context->capacity = capacity;
        // With capacity 0 the list stays null, which FinishAndDestroy allows for when freeing.
        if (capacity > 0)
            context->deferred = static_cast<MeshRenderer**>(VELTO_MALLOC(label, sizeof(MeshRenderer*) * size_t(capacity)));
        return context;
    }

    RendererUpdateJobContext* CreateForAll(RendererScene& scene, MemLabelId label)
    {
        // Every mesh renderer in the scene might be statically batched, so there is a slot for
        // each, and at least one when the count is 0.
        return CreateContext(scene, int(std::max<uint32_t>(s_MeshRenderersInScene.load(), 1)), label);
    }
    RendererUpdateJobContext* CreateForOne(RendererScene& scene, SceneRenderer&, MemLabelId label) { return CreateContext(scene, 1, label); }

    // The calling-thread counterpart of the job's update. The placing transform is passed
    // separately because a batched renderer takes its matrix from another transform than its own.
    void UpdateRendererFromTransform(MeshRenderer& renderer, Transform& placing, MeshUpdateContext& context)
    {
        const TransformAccess access = placing.GetTransformAccess();
        renderer.ApplyTransformUpdate(CalculateLocalToWorldMatrix(access), uint32_t(ComputeTransformType(access)), context.frameNumber,
                                      const_cast<AABB*>(context.sceneBounds));
    }

    void ProcessChangedMeshRenderers(void* userData, uint32_t, const TransformAccess* accesses, const uint64_t*, uint32_t count)
    {
        MeshUpdateContext& context = *static_cast<MeshUpdateContext*>(userData);
        for (uint32_t i = 0; i < count; ++i)
        {
            // The dispatch reports transforms, not renderers, so the renderer is found through the
            // game object. A change without a mesh renderer behind it is skipped.
            Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
            GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            MeshRenderer* renderer = go != nullptr ? go->QueryComponent<MeshRenderer>() : nullptr;
            if (renderer == nullptr)
                continue;
            // A statically batched renderer is placed by its batch root, which another job may be
            // writing: it is finished on the calling thread.
            if (renderer->GetRendererData().staticBatchSubMeshCount != 0)
            {
                // fetch_add returns the count before the increment, which is the slot now owned.
                // With capacity 2, a third claim gets slot 2, stores nothing and leaves the count
                // at 3.
                const int slot = context.deferredCount.fetch_add(1);
                if (slot < context.capacity)
                    context.deferred[slot] = renderer;
                continue;
            }
            const TransformAccess& access = accesses[i];
            renderer->ApplyTransformUpdate(CalculateLocalToWorldMatrix(access), uint32_t(ComputeTransformType(access)), context.frameNumber,
                                           const_cast<AABB*>(context.sceneBounds));
        }
    }

    void FinishAndDestroy(RendererUpdateJobContext* base, MemLabelId label)
    {
        MeshUpdateContext* context = static_cast<MeshUpdateContext*>(base);
        // Clamped so that only slots that were really written are read, for example 2 of a count
        // of 3 with capacity 2.
        const int count = std::min(context->deferredCount.load(), context->capacity);
        for (int i = 0; i < count; ++i)
            UpdateRendererFromTransform(*context->deferred[i], context->deferred[i]->GetSourceTransform(), *context);
        if (context->deferred != nullptr)
            VELTO_FREE(label, context->deferred);
        VELTO_DELETE(context, label);
    }

    // ---- Render-node preparation -----------------------------------------------------------------

    float LODFadeOf(const RenderNodePrepareContext& context, const SceneNode& record)
    {
        // Without preparation data the lookup gets null and the fade is 0.
        return SceneNodeLODFade(context.preparation != nullptr ? context.preparation->lodFadeData : nullptr, record);
    }

    // Consumes the run of mesh renderers starting at the context's position. The position counts
    // entries read and the node index counts nodes written, so three entries whose second has no
    // mesh advance them by 3 and 2.
    template<bool kMainThread>
    void PrepareMeshRenderers(RenderNodePrepareContext& context)
    {
        while (context.position < context.end)
        {
            const SceneNode& record = context.CurrentSceneNode();
            // The run ends here without advancing, leaving this entry to whoever continues from
            // the position.
            if (record.renderer == nullptr || record.renderer->GetRendererType() != kRendererTypeMeshRenderer)
                break;
            MeshRenderer& renderer = *static_cast<MeshRenderer*>(record.renderer);
            Mesh* mesh = renderer.GetCachedMesh();
            if (record.IsRemoved() || mesh == nullptr)
            {
                ++context.position;
                continue;
            }
            Mesh* additional = renderer.GetCachedAdditionalVertexStreams();
            // Only the main-thread variant uploads buffers. A worker that meets a dirty mesh or
            // dirty additional streams records the renderer as pending and builds no node for it.
            if (kMainThread)
            {
                if (HasPendingUpload(*mesh))
                    mesh->UploadBuffers();
                if (additional != nullptr && HasPendingUpload(*additional))
                    additional->UploadBuffers();
            }
            else if (HasPendingUpload(*mesh) || (additional != nullptr && HasPendingUpload(*additional)))
            {
                context.AddPendingRenderer();
                ++context.position;
                continue;
            }
            // The node's data first: a node is never left with references and nowhere to keep them.
            MeshRenderingData* data = static_cast<MeshRenderingData*>(AllocateRenderNodeData(context.pages, sizeof(MeshRenderingData)));
            if (data == nullptr)
            {
                ++context.position;
                continue;
            }
            RenderNodeSources sources;
            ShaderPropertySheet* single = nullptr;
            if (!GatherRendererNodeSources(renderer, context.pages, single, sources))
            {
                ++context.position;
                continue;
            }
            if (!BuildRenderNodeCommon(context, renderer, sources, kMainThread))
            {
                ++context.position;
                continue;
            }
            // The slot is claimed only by the increment at the end, so an entry that failed above
            // leaves it free for the next one.
            RenderNode& node = context.nodes[context.nodeIndex];
            node.lodFade = LODFadeOf(context, record);
            node.meshID = mesh->GetMeshID();
            data->Init(*mesh, additional, renderer.GetInstanceID(), nullptr, nullptr);
            // A statically batched renderer may still be batched dynamically but is not offered
            // for instancing.
            node.batchFlags = kRenderNodeDynamicBatchable | (renderer.GetRendererData().staticBatchSubMeshCount == 0 ? kRenderNodeInstanceable : 0u);
            SetMeshNodeCallbacks(node, data);
            ++context.nodeIndex;
            ++context.position;
        }
    }

    // ---- Messages --------------------------------------------------------------------------------

    void OnMeshModified(Component* receiver, int, MessageData&) { static_cast<MeshRenderer*>(receiver)->UpdateLocalAABB(); }
    void OnMeshDeleted(Component* receiver, int, MessageData&) { static_cast<MeshRenderer*>(receiver)->OnMeshDeleted(); }

    void InitializeMeshRendererClass()
    {
        MessageHandlerTable& table = GetMessageHandlerTable();
        // A change to either the bounds or the mesh itself can alter the renderer's box, so both
        // messages lead to the same recomputation.
        table.RegisterHandler(TYPEOF(MeshRenderer), kOnDidModifyMeshBoundsMessage, &OnMeshModified, nullptr);
        table.RegisterHandler(TYPEOF(MeshRenderer), kOnDidModifyMeshMessage, &OnMeshModified, nullptr);
        table.RegisterHandler(TYPEOF(MeshRenderer), kOnDidModifyMeshDeleteMessage, &OnMeshDeleted, TYPEOF(Mesh));
        // The order matters: the main-thread variant comes first, the worker variant second.
        RegisterRendererTypeCallbacks(kRendererTypeMeshRenderer, &PrepareMeshRenderers<true>, &PrepareMeshRenderers<false>);
        // Renderer updates are driven by transform changes, so nothing is registered when the
        // dispatch does not exist.
        if (GetTransformChangeDispatchPtr() != nullptr)
            GetRendererUpdateManager().RegisterRendererType(kRendererTypeMeshRenderer, 0, &ProcessChangedMeshRenderers, &CreateForAll, &CreateForOne,
                                                            &FinishAndDestroy);
        RegisterPreviousPositionVertexFormat();
    }

    // Clears both preparation callbacks so that the renderer type no longer points at this class's
    // functions.
    void CleanupMeshRendererClass() { RegisterRendererTypeCallbacks(kRendererTypeMeshRenderer, nullptr, nullptr); }
}

MeshRenderer::MeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererTypeMeshRenderer, label, mode), m_MeshNode(this), m_AdditionalMeshNode(this)
{
    // No mesh is cached yet, so this sets an empty box at the origin, which holds until a mesh is
    // resolved.
    UpdateLocalAABB();
}

uint32_t GetMeshRenderersInSceneCount() { return s_MeshRenderersInScene.load(); }

void MeshRenderer::DidAddToScene() { s_MeshRenderersInScene.fetch_add(1); }
void MeshRenderer::WillRemoveFromScene() { s_MeshRenderersInScene.fetch_sub(1); }

MeshRenderer::~MeshRenderer()
{
    // The renderer base leaves the scene after this part is gone: the count is kept here.
    if (IsInScene())
        s_MeshRenderersInScene.fetch_sub(1);
    // The meshes' user lists hold these nodes, which are members of this object, so they must be
    // unlinked before its memory goes. CleanupBeforeDelete may have done so already; removing an
    // unlinked node has to be harmless.
    m_MeshNode.RemoveFromList();
    m_AdditionalMeshNode.RemoveFromList();
}

void MeshRenderer::CleanupBeforeDelete()
{
    m_MeshNode.RemoveFromList();
    m_AdditionalMeshNode.RemoveFromList();
    // The pointers are dropped along with the list links, since a renderer no longer listed as a
    // user would not hear of the mesh's deletion.
    m_CachedMesh = nullptr;
    m_CachedAdditionalMesh = nullptr;
    Renderer::CleanupBeforeDelete();
}

void MeshRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // The base loads first; only then are the stored ids turned into mesh pointers and bounds.
    Renderer::AwakeAfterLoad(mode);
    UpdateCachedMesh();
}

// The id is kept even when it resolves to nothing; the cached mesh is then null and the box empty.
void MeshRenderer::SetSharedMeshID(int32_t meshInstanceID)
{
    m_MeshID = meshInstanceID;
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreamsID(int32_t meshInstanceID)
{
    m_AdditionalVertexStreams = meshInstanceID;
    UpdateCachedMesh();
}

int32_t MeshRenderer::GetStaticBatchMeshID() const
{
    // Gives 0 unless there is both a mesh and a batch range, so an ordinary renderer's mesh id is
    // not reported here.
    return m_CachedMesh != nullptr && m_RendererData.staticBatchSubMeshCount != 0 ? m_CachedMesh->GetInstanceID() : 0;
}

// Must run after either id changes, since drawing and bounds use only the cached pointers.
void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = PPtr<Mesh>(m_MeshID).Resolve();
    if (mesh != m_CachedMesh)
    {
        // The batch range indexes submeshes of the outgoing mesh and means nothing in another one.
        // When no mesh was cached, a range set beforehand is kept.
        if (m_CachedMesh != nullptr)
            ClearStaticBatchInfo();
        m_CachedMesh = mesh;
        m_MeshNode.RemoveFromList();
        if (mesh != nullptr)
            mesh->AddUserAtFront(m_MeshNode);
    }
    // The additional streams have a list node of their own, so the renderer can be a user of both
    // meshes at once. Changing them leaves the static batch range alone.
    Mesh* additional = PPtr<Mesh>(m_AdditionalVertexStreams).Resolve();
    if (additional != m_CachedAdditionalMesh)
    {
        m_CachedAdditionalMesh = additional;
        m_AdditionalMeshNode.RemoveFromList();
        if (additional != nullptr)
            additional->AddUserAtFront(m_AdditionalMeshNode);
    }
    // Runs even when neither pointer changed, so each call also notifies the scene node.
    UpdateLocalAABB();
}

// Picks the box by the static batch range: the whole mesh for count 0, one submesh for count 1,
// and the union of the range for more. Whoever changes the range must call this again.
void MeshRenderer::UpdateLocalAABB()
{
    AABB& bounds = m_RendererData.localBounds;
    const uint32_t first = m_RendererData.staticBatchFirstSubMesh;
    const uint32_t count = m_RendererData.staticBatchSubMeshCount;
    if (m_CachedMesh == nullptr)
        bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    else if (count == 0)
        bounds = m_CachedMesh->GetLocalAABB();
    else if (count == 1)
        bounds = first < m_CachedMesh->GetSubMeshCount() ? m_CachedMesh->GetSubMesh(first).localAABB : m_CachedMesh->GetLocalAABB();
    else
    {
        const float inf = std::numeric_limits<float>::infinity();
        // Starting from inverted infinities lets the first submesh replace both corners, with no
        // special case for it.
        Vector3f minimum(inf, inf, inf), maximum(-inf, -inf, -inf);
        // The range is cut at the mesh's end: first 3 and count 4 on a mesh of 5 submeshes visits
        // 3 and 4.
        for (uint32_t i = first; i < first + count && i < m_CachedMesh->GetSubMeshCount(); ++i)
        {
            const AABB& box = m_CachedMesh->GetSubMesh(i).localAABB;
            const Vector3f low = box.m_Center - box.m_Extent;
            const Vector3f high = box.m_Center + box.m_Extent;
            for (int axis = 0; axis < 3; ++axis)
            {
                if (low[axis] < minimum[axis])
                    minimum[axis] = low[axis];
                if (high[axis] > maximum[axis])
                    maximum[axis] = high[axis];
            }
        }
        // Turns corners back into centre and half size. Boxes spanning -1 to 1 and 3 to 5 on one
        // axis give corners -1 and 5, hence centre 2 and extent 3.
        bounds = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
    }
    // The scene's copy of the node depends on these bounds, so it is notified on every path,
    // including the empty box.
    NotifySceneNodeChanged();
}

void MeshRenderer::OnMeshDeleted()
{
    // Only the cached pointers go. Both ids stay, so a later UpdateCachedMesh resolves them again.
    m_CachedMesh = nullptr;
    m_CachedAdditionalMesh = nullptr;
    UpdateLocalAABB();
}

// Builds one node outside the bulk preparation and returns its index, or -1 without a mesh,
// without node data or when the base fails. It uploads buffers directly, as only the main-thread
// variant of PrepareMeshRenderers does.
int MeshRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context)
{
    if (m_CachedMesh == nullptr)
        return -1;
    if (HasPendingUpload(*m_CachedMesh))
        m_CachedMesh->UploadBuffers();
    // Allocated before the base adds the node, so that running out of memory cannot leave a queued
    // node without its data.
    MeshRenderingData* data = static_cast<MeshRenderingData*>(AllocateRenderNodeData(*context.pages, sizeof(MeshRenderingData)));
    if (data == nullptr)
        return -1;
    const int index = Renderer::FillRenderNode(queue, context);
    if (index == -1)
        return -1;
    RenderNode& node = queue.GetNode(index);
    node.meshID = m_CachedMesh->GetMeshID();
    data->Init(*m_CachedMesh, m_CachedAdditionalMesh, GetInstanceID(), nullptr, nullptr);
    // Nodes added this way take part in neither dynamic batching nor instancing.
    node.batchFlags = 0;
    SetMeshNodeCallbacks(node, data);
    return index;
}

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    // Only the additional streams are transferred at this level. The main mesh id comes from the
    // mesh filter, which assigns it when it awakes.
    PPtr<Mesh> additional(m_AdditionalVertexStreams);
    transfer.Transfer(additional, "m_AdditionalVertexStreams", kMetaFlagHidden);
    m_AdditionalVertexStreams = additional.GetInstanceID();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(MeshRenderer)

void ProvideMeshRendererClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::MeshRenderer, ConcreteClassImplementation<MeshRenderer>(&InitializeMeshRendererClass, &CleanupMeshRendererClass));
}

// Two indices are involved: lodGroupIndex selects the manager's data, and the masked index word
// selects the group within it. The untyped pointer must be null or point to a LODDataArray.
float SceneNodeLODFade(const void* lodFadeData, const SceneNode& record)
{
    const uint32_t group = record.lodIndexWord & SceneNode::kLodIndexMask;
    const uint8_t mask = uint8_t(record.lodMask);
    const LODDataArray* lods = static_cast<const LODDataArray*>(lodFadeData);
    // Group 0 is the reserved slot and a zero mask belongs to no level, so both mean no fading.
    // The manager index is checked before it is used.
    if (group == 0 || mask == 0 || lods == nullptr || record.lodGroupIndex >= lods->count)
        return 0;
    const LODData& data = lods->managers[record.lodGroupIndex];
    // The selection may cover fewer groups than the node refers to: with a count of 5, group 4 is
    // read and group 5 gives 0.
    if (group >= data.count)
        return 0;
    return CalculateLODFade(mask, data.activeMasks[group], data.fades[group]);
}
