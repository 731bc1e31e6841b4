#pragma once
// The render node: the flat, self-contained draw record every visible renderer becomes before
// anything is drawn, and the queue that holds one camera's or one light's nodes with the pages of
// their per-node data. Render loops, shadow jobs and instancing read nodes on any thread without
// touching the renderer component again.
#include <atomic>
#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Utilities/dynamic_array.h"

class BaseRenderer;
class RenderNodeQueue;
class ShaderPropertySheet;
struct SharedMaterialData;

// One item of a batched run: the node and the sub-mesh (material index) to draw.
struct BatchedDrawItem
{
    uint32_t nodeIndex;
    uint32_t subsetIndex;
};

// The light-probe interpolation of a node: the enclosing tetrahedron's barycentric weights and index
// (-1: none), and whether the sample is valid.
struct LightProbeSample
{
    float weights[4] = {0, 0, 0, 0};
    int32_t tetrahedronIndex = -1;
    uint8_t valid = 0;
};

// One material of a node: its shared data (one reference held by the node) and its custom render
// queue (negative: the shader's).
struct RenderNodeMaterial
{
    SharedMaterialData* sharedData;
    int32_t customRenderQueue;
};

// One entry of a node's per-material property sheets: the sheet (one reference held by the node), its
// flag word (the full hash shifted left by one) and its layout hash.
struct RenderNodeCustomProperties
{
    ShaderPropertySheet* sheet;
    uint32_t flags;
    uint32_t hash;
};

typedef void RenderNodeDrawCallback(const struct RenderNode* nodes, int nodeIndex, int subsetIndex, void* extra);
typedef void RenderNodeBatchDrawCallback(const struct RenderNode* nodes, const BatchedDrawItem* items, int itemCount, int batchOptions, void* extra);
typedef void RenderNodeCleanupCallback(RenderNodeQueue& queue, int nodeIndex);

enum RenderNodeBatchFlags : uint32_t
{
    kRenderNodeDynamicBatchable = 1u << 0,
    kRenderNodeInstanceable = 1u << 1,
    kRenderNodeProceduralInstanceable = 1u << 2,
};

// Renderer flag word: bits 0-5 type, 6-7 cast shadows, 8 receive shadows, 9 last-position data,
// 10-11 motion vectors, 12 visible, 13-14 reflection-probe usage, 15-17 light-probe usage, 18 dynamic
// occludee.
enum RendererFlagBits : uint32_t
{
    kRendererTypeMask = 0x3F,
    kRendererCastShadowsShift = 6,
    kRendererReceiveShadowsBit = 1u << 8,
    kRendererLastPositionBit = 1u << 9,
    kRendererMotionVectorsShift = 10,
    kRendererVisibleBit = 1u << 12,
    kRendererReflectionProbeUsageShift = 13,
    kRendererReflectionProbeUsageMask = 3u << 13,
    kRendererLightProbeUsageShift = 15,
    kRendererLightProbeUsageMask = 7u << 15,
    kRendererDynamicOccludeeBit = 1u << 18,
    kRendererDefaultFlags = 0x40540,
};

// A callback node draws something of its own at a render queue (held in `layer`): its drawCallback
// is called with the queue's nodes, its index, sub-mesh -1 and the render job's ShaderPassContext as
// the extra argument.
enum { kRenderNodeKindCallback = 1 };

enum { kRendererTypeCount = 16, kRendererTypeMeshRenderer = 1, kRendererTypeSkinnedMesh = 2 };

// Lightmap index values: 0xFFFF none, 0xFFFE none as well (unlit by baked lights).
enum : uint16_t { kLightmapIndexNone = 0xFFFF, kLightmapIndexNotBaked = 0xFFFE };

struct RenderNode
{
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldBounds;
    AABB localBounds;
    uint32_t transformType;
    uint16_t staticBatchFirstSubset;
    uint16_t staticBatchSubsetCount;   // 0: not statically batched
    uint32_t sortingKey;               // (layer value + 0x8000) << 16 | (order + 0x8000)
    uint32_t rendererWord;             // the sorting-group word
    Vector4f lightmapScaleOffset;
    Vector4f realtimeLightmapScaleOffset;
    uint16_t lightmapIndex;
    uint16_t realtimeLightmapIndex;
    uint32_t rendererFlags;
    uint32_t renderingLayerMask;       // the renderer data's word after the flag word
    uint32_t reservedWord;             // 0
    int32_t layer;
    int32_t materialCount;
    uint32_t meshID;
    float lodFade;
    uint8_t lodFadeMode;
    int32_t typeValue;                 // the node kind: kRenderNodeKindCallback, else 0
    void* customProperties;            // one sheet, or (flag bit 0) materialCount entries
    uint32_t customPropertiesFlags;
    uint32_t customPropertiesHash;
    int16_t lightProbeProxyVolumeIndex; // the override probe identifier; -1 none
    uint16_t sortingTieBreak;
    int16_t reflectionProbeIndices[2];
    AABB probeBlendBounds;
    LightProbeSample lightProbeSample;
    RenderNodeMaterial* materials;
    void* nodeData;
    RenderNodeDrawCallback* drawCallback;
    RenderNodeDrawCallback* alternateDrawCallback;
    RenderNodeBatchDrawCallback* batchDrawCallback;
    RenderNodeCleanupCallback* cleanupCallback;
    uint32_t batchFlags;
    uint32_t batchKey;
    int32_t rendererInstanceID;
    BaseRenderer* rendererData;

    ShaderPropertySheet* GetSingleCustomProperties() const
    {
        return (customPropertiesFlags & 1) == 0 ? static_cast<ShaderPropertySheet*>(customProperties) : nullptr;
    }
    const RenderNodeCustomProperties* GetCustomPropertiesArray() const
    {
        return (customPropertiesFlags & 1) != 0 ? static_cast<const RenderNodeCustomProperties*>(customProperties) : nullptr;
    }
    // Nodes that may be drawn in one batch compare equal here.
    bool CanBatchWith(const RenderNode& other) const
    {
        return drawCallback == other.drawCallback && batchDrawCallback == other.batchDrawCallback && batchFlags == other.batchFlags &&
               batchKey == other.batchKey;
    }
};

// One record of the renderer scene: what the visible lists index.
struct SceneNode
{
    uint64_t sceneMask = 0;
    BaseRenderer* renderer = nullptr;  // null: an empty slot
    uint32_t layer = 0;
    uint32_t reserved = 0;
    uint16_t lodGroupIndex = 0;        // the LOD group whose fade data applies
    uint8_t lodFadeMode = 0;           // 0: no fade
    uint8_t dynamicOccludee = 0;
    uint32_t lodMask = 0;
    uint32_t lodIndexWord = 0;         // bits 0-27 LOD index (0: none), bit 29 removed while culling

    enum : uint32_t { kLodIndexMask = 0x0FFFFFFF, kPendingRemovalBit = 1u << 29 };
    bool IsRemoved() const { return (lodIndexWord & kPendingRemovalBit) != 0; }
};

// A scene list's header: the record count and the records.
struct RenderNodeSceneList
{
    uint32_t count = 0;
    const SceneNode* nodes = nullptr;
};

// A visible list: indices into a scene list.
struct RenderNodeVisibleList
{
    const int32_t* indices = nullptr;
    uint32_t count = 0;
};

enum { kRenderNodeListCount = 5 };

// The queue of one camera's or one light's nodes.
class RenderNodeQueue
{
public:
    explicit RenderNodeQueue(MemLabelId label);
    // Releases the nodes, then frees the fences, every page and the nodes. The owner waits for the
    // fences first.
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // For every node in order: its clean-up callback, its sheet references, its material references.
    void ReleaseNodes();
    void AddFence(const JobFence& fence);
    void WaitForFences();
    // Grows the node storage to exactly n entries when it is smaller (no doubling).
    void ReserveNodes(int count);

    int GetNodeCount() const { return int(m_Nodes.size()); }
    RenderNode* GetNodes() { return m_Nodes.data(); }
    const RenderNode* GetNodes() const { return m_Nodes.data(); }
    RenderNode& GetNode(int index) { return m_Nodes[size_t(index)]; }
    const RenderNode& GetNode(int index) const { return m_Nodes[size_t(index)]; }
    dynamic_array<RenderNode>& GetNodeArray() { return m_Nodes; }
    PageAllocator& GetPageAllocator() { return m_Pages; }
    int GetFenceCount() const { return int(m_Fences.size()); }

    int nodeCountAfterJobs = 0;
    int projectorNodeCount = 0;
    // The callback nodes: a range after the ordinary nodes, sorted by render queue.
    int callbackNodeFirst = 0;
    int callbackNodeCount = 0;

private:
    dynamic_array<RenderNode> m_Nodes;
    PageAllocator m_Pages;
    dynamic_array<JobFence> m_Fences;
};

// Per-node data from the queue's pages through a preparation's page cursor: the request is rounded up
// to a multiple of 8, and a new page of max(32,768, rounded bytes) is started when it does not fit.
// Null when no page can be had (the page limit of the queue); the caller then builds no node.
void* AllocateRenderNodeData(PerThreadPageAllocator& pages, size_t bytes);
