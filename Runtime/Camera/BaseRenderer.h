#pragma once
// The renderer base: the data block every renderer (mesh, skinned mesh, sprite, line, trail,
// particle, intermediate) keeps for culling and drawing, its small set of virtual operations, and the
// shared routines through which every renderer type fills the renderer-independent part of its
// render node: the common fill, the custom property sheets, the probe data and the material list.
#include <cstdint>

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Object;
class RenderNodeQueue;
class PerThreadPageAllocator;
struct SceneRenderSettings;

// What a renderer's own AddAsRenderNode gets: the LOD fade, the node index to fill, the page cursor
// and the captured scene settings.
struct RenderNodeAddContext
{
    float lodFade = 0;
    int32_t nodeIndex = 0;
    PerThreadPageAllocator* pages = nullptr;
    const SceneRenderSettings* sceneSettings = nullptr;
};

// The renderer's data block, in this order.
struct BaseRendererData
{
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldBounds;
    AABB localBounds;
    uint32_t transformType;
    uint16_t staticBatchFirstSubMesh;   // "m_StaticBatchInfo" "firstSubMesh"
    uint16_t staticBatchSubMeshCount;   // "subMeshCount"
    uint32_t sortingKey;                // layer value and order, each offset by 0x8000
    uint32_t sortingGroupWord;          // group id in the top 20 bits, order in the low 12
    Vector4f lightmapScaleOffset;       // "m_LightmapTilingOffset"
    Vector4f realtimeLightmapScaleOffset; // "m_LightmapTilingOffsetDynamic"
    uint16_t lightmapIndex;             // "m_LightmapIndex"; 0xFFFF none
    uint16_t realtimeLightmapIndex;     // "m_LightmapIndexDynamic"
    uint32_t flags;                     // RendererFlagBits
    uint32_t renderingLayerMask;        // "m_RenderingLayerMask"
    void* reserved;
};

enum { kSortingGroupNone = 0xFFFFF };

class BaseRenderer
{
public:
    explicit BaseRenderer(int typeID);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // Fills the node at context.nodeIndex; that index, or -1 when the renderer adds no node.
    virtual int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context) = 0;
    // Raises this renderer's type's will-render callbacks for it alone.
    virtual void InvokeWillRenderCallbacks();
    virtual int GetLayer() const = 0;
    virtual int GetMaterialCount() const = 0;
    // The material instance id of a slot (0: empty).
    virtual int32_t GetMaterial(int index) const = 0;
    virtual bool ReservedQueryFalse() const { return false; }
    virtual bool ReservedQueryTrue() const { return true; }
    virtual uint32_t GetSortingGroupID() const { return m_RendererData.sortingGroupWord >> 12; }
    virtual void SetSortingGroupID(uint32_t id);
    virtual uint32_t GetSortingGroupOrder() const { return m_RendererData.sortingGroupWord & 0xFFF; }
    virtual void SetSortingGroupOrder(uint32_t order);
    // The sorting key in the low word and the sorting-group word in the high one.
    virtual uint64_t GetSortingKeys() const;
    virtual void SetSortingKeys(uint64_t keys);

    int GetRendererType() const { return int(m_RendererData.flags & kRendererTypeMask); }
    BaseRendererData& GetRendererData() { return m_RendererData; }
    const BaseRendererData& GetRendererData() const { return m_RendererData; }

    // Fills the renderer-independent part of a node.
    void FillRenderNodeCommon(RenderNode& node, float lodFade) const;

protected:
    BaseRendererData m_RendererData;
};

// The static (0) or dynamic (1) lightmap index as int, 0xFFFF giving -1.
int GetLightmapIndexInt(const BaseRenderer& renderer, int which);
void SetLightmapST(BaseRenderer& renderer, const Vector4f& value, int which);

// Copies the renderer's property sheets into the node, each with a reference taken: one sheet (or
// none) inline, several as an array in the pages. False (no reference taken, the node without
// sheets) when the array gets no page.
[[nodiscard]] bool CopyCustomPropertiesToRenderNode(ShaderPropertySheet* const* sheets, int count, PerThreadPageAllocator& pages, RenderNode& node);
// The probe data of the node: reflection-probe blend, override probe identifier and light-probe
// interpolation (the tetrahedron hint is read and written back).
void FillRenderNodeProbes(int32_t probeAnchorID, int32_t& tetrahedronHint, int16_t overrideProbeID, RenderNode& node);
void ClearRenderNodeProbes(RenderNode& node);
// The renderer's materials, loading them when needed; empty slots take the empty-slot material with
// queue -1. False only when the entries get no page.
[[nodiscard]] bool CopyRendererMaterialsToRenderNode(const BaseRenderer& renderer, PerThreadPageAllocator& pages, RenderNode& node);
// The same with loaded materials only; false (no reference left behind) when one is not loaded or
// its data is not ready, or when the entries get no page.
[[nodiscard]] bool CopyLoadedRendererMaterialsToRenderNode(const BaseRenderer& renderer, PerThreadPageAllocator& pages, RenderNode& node);
// A job block's references on the material it met last that are owed but not taken yet: renderers
// in a row sharing a material take their references in one step (flushed when another material comes,
// before a failure releases entries, and at the end of the block's run).
struct MaterialReferenceBatch
{
    int32_t materialID = -1;
    SharedMaterialData* data = nullptr;
    int32_t customRenderQueue = -1;
    int32_t pending = 0;
};
[[nodiscard]] bool CopyLoadedRendererMaterialsToRenderNode(const BaseRenderer& renderer, PerThreadPageAllocator& pages, RenderNode& node,
                                                           MaterialReferenceBatch* batch);
// Takes the references the batch owes and forgets its material.
void FlushMaterialReferenceBatch(MaterialReferenceBatch& batch);
// The object only when it is loaded already; null for 0 or when absent.
Object* FindLoadedObject(int32_t instanceID);
