/*
 * Holds a renderer's shared drawing state and turns it into render nodes, the self-contained
 * records a draw works from. FillRenderNodeCommon resets a node and copies the renderer's state
 * into it, so it has to run before the functions that add materials, custom properties and probes,
 * which would otherwise be overwritten. Those helpers take references on shared data and place
 * arrays in per-thread pages. Engine features such as materials and probes are reached through the
 * optional callbacks of CameraServices, so most steps have a fallback for a callback that isn't
 * set.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// The type ID is ORed into the flag word without a mask, so it must fit the bits that
// kRendererDefaultFlags and the other flag fields leave free.
BaseRenderer::BaseRenderer(int typeID)
{
    BaseRendererData& d = m_RendererData;
    d.worldMatrix = Matrix4x4f::identity;
    d.previousWorldMatrix = Matrix4x4f::identity;
    d.worldBounds = AABB();
    d.localBounds = AABB();
    d.transformType = 0;
    d.staticBatchFirstSubMesh = 0;
    d.staticBatchSubMeshCount = 0;
    d.sortingKey = 0x80008000u;
    // The word holds the group ID in its upper 20 bits and the order in its lower 12; the order
    // starts at 0.
    d.sortingGroupWord = uint32_t(kSortingGroupNone) << 12;
    d.lightmapScaleOffset = Vector4f(1, 1, 0, 0);
    d.realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0);
    d.lightmapIndex = kLightmapIndexNone;
    d.realtimeLightmapIndex = kLightmapIndexNone;
    d.flags = uint32_t(typeID) | kRendererDefaultFlags;
    d.renderingLayerMask = 0xFFFFFFFFu;
    d.reserved = nullptr;
}

BaseRenderer::~BaseRenderer() = default;

// Replaces the upper 20 bits and keeps the order. ID 5 with order 3 gives 0x5003; higher bits of
// the ID are dropped.
void BaseRenderer::SetSortingGroupID(uint32_t id)
{
    m_RendererData.sortingGroupWord = (m_RendererData.sortingGroupWord & 0xFFFu) | ((id & 0xFFFFFu) << 12);
}

// Replaces the lower 12 bits and keeps the group ID. Orders wrap at 4096, so 4097 is stored as 1.
void BaseRenderer::SetSortingGroupOrder(uint32_t order)
{
    m_RendererData.sortingGroupWord = (m_RendererData.sortingGroupWord & ~0xFFFu) | (order & 0xFFFu);
}

// Packs the sorting key into the low half and the group word into the high half. Key 0x80008000
// with group word 0x5003 gives 0x0000500380008000. SetSortingKeys undoes exactly this layout.
uint64_t BaseRenderer::GetSortingKeys() const
{
    return uint64_t(m_RendererData.sortingKey) | (uint64_t(m_RendererData.sortingGroupWord) << 32);
}

void BaseRenderer::SetSortingKeys(uint64_t keys)
{
    m_RendererData.sortingKey = uint32_t(keys);
    m_RendererData.sortingGroupWord = uint32_t(keys >> 32);
}

// Does nothing unless a camera is current, because the callbacks receive that camera's render
// info.
void BaseRenderer::InvokeWillRenderCallbacks()
{
    RenderManager* manager = GetRenderManager();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();
    const CameraRenderInfo info = CameraRenderInfo::FromCamera(*camera, view);
    const int type = GetRendererType();
    // The type indexes the callback array below, so types past its end have no callback and stop
    // here.
    if (type >= kGlobalCallbackRendererTypeCount)
        return;
    // The callback takes an array of renderers; the address of this local serves as an array of
    // one and is valid only during the call.
    BaseRenderer* self = this;
    GetGlobalCallbacks().rendererWillRender[type].Invoke(&self, 1, info);
}

// Writes neutral values for what the later helpers supply (no materials, no properties, probe
// indices of -1), so a node in reused memory carries nothing over even when a helper is skipped.
void BaseRenderer::FillRenderNodeCommon(RenderNode& node, float lodFade) const
{
    const BaseRendererData& d = m_RendererData;
    node.lightProbeProxyVolumeIndex = -1;
    node.reflectionProbeIndices[0] = -1;
    node.reflectionProbeIndices[1] = -1;
    node.meshID = 0;
    node.typeValue = 0;
    node.batchFlags = 0;
    node.batchKey = 0;
    node.sortingTieBreak = 0;
    node.lodFadeMode = 0;
    node.reservedWord = 0;
    node.worldMatrix = d.worldMatrix;
    node.previousWorldMatrix = d.previousWorldMatrix;
    node.worldBounds = d.worldBounds;
    node.localBounds = d.localBounds;
    node.transformType = d.transformType;
    node.staticBatchFirstSubset = d.staticBatchFirstSubMesh;
    node.staticBatchSubsetCount = d.staticBatchSubMeshCount;
    node.sortingKey = d.sortingKey;
    node.rendererWord = d.sortingGroupWord;
    node.lightmapScaleOffset = d.lightmapScaleOffset;
    node.realtimeLightmapScaleOffset = d.realtimeLightmapScaleOffset;
    node.lightmapIndex = d.lightmapIndex;
    node.realtimeLightmapIndex = d.realtimeLightmapIndex;
    node.rendererFlags = d.flags;
    node.renderingLayerMask = d.renderingLayerMask;
    node.layer = GetLayer();
    node.lodFade = lodFade;
    // A plain pointer without a reference: the renderer has to outlive the use of the node.
    node.rendererData = const_cast<BaseRenderer*>(this);
    node.drawCallback = nullptr;
    node.alternateDrawCallback = nullptr;
    node.batchDrawCallback = nullptr;
    node.cleanupCallback = nullptr;
    node.nodeData = nullptr;
    node.customProperties = nullptr;
    node.customPropertiesFlags = 0;
    node.customPropertiesHash = 0;
    node.materials = nullptr;
    node.materialCount = 0;
    node.rendererInstanceID = 0;
    node.probeBlendBounds = d.worldBounds;
    node.lightProbeSample = LightProbeSample();
}

// Zero selects the baked index and any other value the realtime one. The unsigned 16-bit "none"
// marker becomes -1 for callers that work with int.
int GetLightmapIndexInt(const BaseRenderer& renderer, int which)
{
    const uint16_t index = which == 0 ? renderer.GetRendererData().lightmapIndex : renderer.GetRendererData().realtimeLightmapIndex;
    return index == kLightmapIndexNone ? -1 : int(index);
}

void SetLightmapST(BaseRenderer& renderer, const Vector4f& value, int which)
{
    (which == 0 ? renderer.GetRendererData().lightmapScaleOffset : renderer.GetRendererData().realtimeLightmapScaleOffset) = value;
}

namespace
{
    // The shift leaves bit 0 clear, which the node uses to mark an array of sheets: a hash of 5
    // becomes 10.
    uint32_t SheetFlags(ShaderPropertySheet& sheet) { return sheet.GetValueHash() << 1; }
}

// With one sheet the node points straight at it; with more it points at an array of entries and
// bit 0 of the flags is set, so readers must test that bit before casting customProperties. Each
// non-null sheet gains a reference per slot, which the node's consumer has to give back. False
// means the array could not be allocated, and no reference was taken.
bool CopyCustomPropertiesToRenderNode(ShaderPropertySheet* const* sheets, int count, PerThreadPageAllocator& pages, RenderNode& node)
{
    if (count > 1)
    {
        RenderNodeCustomProperties* entries = static_cast<RenderNodeCustomProperties*>(AllocateRenderNodeData(pages, sizeof(RenderNodeCustomProperties) * size_t(count)));
        if (entries == nullptr)
        {
            node.customProperties = nullptr;
            node.customPropertiesFlags = 0;
            node.customPropertiesHash = 0;
            return false;
        }
        for (int i = 0; i < count; ++i)
        {
            ShaderPropertySheet* sheet = sheets[i];
            if (sheet == nullptr)
            {
                // Empty slots keep their place, so an entry's index still matches its sheet's
                // index.
                entries[i] = RenderNodeCustomProperties{nullptr, 0, 0};
                continue;
            }
            sheet->AddRef();
            entries[i] = RenderNodeCustomProperties{sheet, SheetFlags(*sheet) & ~1u, sheet->GetLayoutHash()};
        }
        node.customProperties = entries;
        node.customPropertiesFlags |= 1u;
        node.customPropertiesHash = 0;
        return true;
    }
    // A count of zero or less is treated like a single null sheet: the node ends up without
    // properties and the call succeeds.
    ShaderPropertySheet* sheet = count == 1 ? sheets[0] : nullptr;
    node.customProperties = sheet;
    node.customPropertiesFlags &= ~1u;
    if (sheet != nullptr)
    {
        sheet->AddRef();
        node.customPropertiesFlags = SheetFlags(*sheet);
        node.customPropertiesHash = sheet->GetLayoutHash();
    }
    else
    {
        node.customPropertiesFlags = 0;
        node.customPropertiesHash = 0;
    }
    return true;
}

Object* FindLoadedObject(int32_t instanceID)
{
    return instanceID == 0 ? nullptr : FindRegisteredObject(instanceID);
}

// Reads the node's world bounds and flags, so the common part must be filled first.
// tetrahedronHint goes both ways: it seeds the probe search and receives the tetrahedron found,
// ready for the next call.
void FillRenderNodeProbes(int32_t probeAnchorID, int32_t& tetrahedronHint, int16_t overrideProbeID, RenderNode& node)
{
    const CameraServices& services = GetCameraServices();
    Object* anchor = FindLoadedObject(probeAnchorID);
    if (services.getReflectionProbeBlend)
        services.getReflectionProbeBlend(anchor, node.worldBounds, node.probeBlendBounds, node.reflectionProbeIndices);
    else
    {
        node.probeBlendBounds = node.worldBounds;
        node.reflectionProbeIndices[0] = -1;
        node.reflectionProbeIndices[1] = -1;
    }
    node.lightProbeProxyVolumeIndex = overrideProbeID;

    uint32_t usage = (node.rendererFlags & kRendererLightProbeUsageMask) >> kRendererLightProbeUsageShift;
    // Usage 2 depends on the override probe ID. When that is -1 (0xFFFF as 16 bits), the node
    // falls back to usage 1; only the node's flags change, not the renderer's.
    if (usage == 2 && uint16_t(overrideProbeID) == 0xFFFF)
    {
        node.rendererFlags = (node.rendererFlags & ~kRendererLightProbeUsageMask) | (1u << kRendererLightProbeUsageShift);
        usage = 1;
    }
    if (usage == 1 || usage == 2 || usage == 4)
    {
        // The bounds centre is the sampling point unless an anchor exists and its position can be
        // obtained.
        Vector3f position = node.worldBounds.m_Center;
        if (anchor != nullptr && services.getProbeAnchorPosition)
        {
            Vector3f anchorPosition;
            if (services.getProbeAnchorPosition(*anchor, anchorPosition))
                position = anchorPosition;
        }
        node.lightProbeSample = LightProbeSample();
        if (services.hasLightProbes && services.hasLightProbes() && services.findProbeInterpolation)
            services.findProbeInterpolation(position, tetrahedronHint, node.lightProbeSample);
        else
            node.lightProbeSample.tetrahedronIndex = -1;
        // Without light probes this stores -1, so an old tetrahedron isn't used as the next
        // starting point.
        tetrahedronHint = node.lightProbeSample.tetrahedronIndex;
    }
    else if (usage == 3)
    {
        // In this mode the hint itself selects the probe, so no position is searched and the
        // result isn't written back to it.
        node.lightProbeSample = LightProbeSample();
        if (services.setSingleProbeInterpolation)
            services.setSingleProbeInterpolation(tetrahedronHint, node.lightProbeSample);
        else
            node.lightProbeSample.tetrahedronIndex = tetrahedronHint;
    }
}

// Clearing the usage bits is what switches probes off; the sample and blend bounds keep their old
// contents.
void ClearRenderNodeProbes(RenderNode& node)
{
    node.rendererFlags &= ~(kRendererReflectionProbeUsageMask | kRendererLightProbeUsageMask);
    node.lightProbeProxyVolumeIndex = -1;
    node.reflectionProbeIndices[0] = -1;
    node.reflectionProbeIndices[1] = -1;
}

namespace
{
    // Undoes a partly finished copy: count is the number of entries already filled, not the
    // renderer's material count.
    void ReleaseMaterialEntries(RenderNodeMaterial* entries, int count)
    {
        const CameraServices& services = GetCameraServices();
        for (int i = 0; i < count; ++i)
            if (entries[i].sharedData != nullptr && services.releaseSharedMaterialData)
                services.releaseSharedMaterialData(entries[i].sharedData);
    }

    // Gives the node one entry per material slot, each holding its own reference to the shared
    // data. With loadedOnly, a material that isn't loaded or has no data fails the whole copy and
    // leaves the node with none. A renderer without materials succeeds with a null array.
    bool CopyMaterials(const BaseRenderer& renderer, PerThreadPageAllocator& pages, RenderNode& node, bool loadedOnly, MaterialReferenceBatch* batch)
    {
        const int count = renderer.GetMaterialCount();
        node.materialCount = count > 0 ? count : 0;
        node.materials = nullptr;
        if (count < 1)
            return true;
        static_assert(sizeof(RenderNodeMaterial) <= 16, "16 bytes per material");
        RenderNodeMaterial* entries = static_cast<RenderNodeMaterial*>(AllocateRenderNodeData(pages, 16 * size_t(count)));
        if (entries == nullptr)
        {
            node.materialCount = 0;
            return false;
        }
        const CameraServices& services = GetCameraServices();
        // References postponed in a batch can only be settled through this callback, so without it
        // each slot acquires its own.
        if (services.retainSharedMaterialData == nullptr)
            batch = nullptr;
        for (int i = 0; i < count; ++i)
        {
            const int32_t material = renderer.GetMaterial(i);
            // A run of equal materials is looked up once and the repeats are merely counted. The
            // batch outlives the call, so a run can continue into the next renderer.
            if (batch != nullptr && batch->data != nullptr && batch->materialID == material)
            {
                ++batch->pending;
                entries[i] = RenderNodeMaterial{batch->data, batch->customRenderQueue};
                continue;
            }
            int32_t queue = -1;
            SharedMaterialData* data = nullptr;
            if (material != 0)
            {
                if (!loadedOnly || FindLoadedObject(material) != nullptr)
                    data = services.acquireSharedMaterialData ? services.acquireSharedMaterialData(material, loadedOnly, queue) : nullptr;
                if (loadedOnly && data == nullptr)
                {
                    // Postponed references must exist before they are released. For slots A, A, A,
                    // B with B not loaded, A was acquired once with 2 pending: the flush retains
                    // 2, then 3 entries are released.
                    if (batch != nullptr)
                        FlushMaterialReferenceBatch(*batch);
                    ReleaseMaterialEntries(entries, i);
                    node.materials = nullptr;
                    node.materialCount = 0;
                    return false;
                }
            }
            if (data == nullptr)
            {
                // An empty slot (or a material without data) draws with the empty-slot material.
                data = services.acquireEmptySlotMaterialData ? services.acquireEmptySlotMaterialData() : nullptr;
                // The failed lookup may have written a queue, which must not be applied to the
                // substitute material.
                queue = -1;
            }
            entries[i] = RenderNodeMaterial{data, queue};
            if (batch != nullptr && data != nullptr)
            {
                // Settles the previous run before its count is overwritten; the new run starts at
                // 0 pending because its first entry already has the acquired reference.
                FlushMaterialReferenceBatch(*batch);
                *batch = MaterialReferenceBatch{material, data, queue, 0};
            }
        }
        node.materials = entries;
        return true;
    }
}

// Takes the postponed references in a single call, then resets the batch for a new run.
void FlushMaterialReferenceBatch(MaterialReferenceBatch& batch)
{
    const CameraServices& services = GetCameraServices();
    if (batch.data != nullptr && batch.pending > 0 && services.retainSharedMaterialData)
        services.retainSharedMaterialData(batch.data, batch.pending);
    batch = MaterialReferenceBatch();
}

// Materials needn't be loaded here: one without data gets the empty-slot material, so false means
// only that the allocation failed.
bool CopyRendererMaterialsToRenderNode(const BaseRenderer& renderer, PerThreadPageAllocator& pages, RenderNode& node)
{
    return CopyMaterials(renderer, pages, node, false, nullptr);
}

bool CopyLoadedRendererMaterialsToRenderNode(const BaseRenderer& renderer, PerThreadPageAllocator& pages, RenderNode& node)
{
    return CopyMaterials(renderer, pages, node, true, nullptr);
}

// The caller must flush the batch after its last renderer and before any of the nodes' materials
// are released, or the counted references are never taken.
bool CopyLoadedRendererMaterialsToRenderNode(const BaseRenderer& renderer, PerThreadPageAllocator& pages, RenderNode& node, MaterialReferenceBatch* batch)
{
    return CopyMaterials(renderer, pages, node, true, batch);
}
