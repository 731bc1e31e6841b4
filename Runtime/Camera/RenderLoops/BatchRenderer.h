#pragma once
// The draw submitter of every render loop. A loop applies a shader pass through the batch renderer
// and then adds render nodes one by one: consecutive nodes that may share a draw are collected and
// handed to their renderer's batched-draw callback together (dynamic batching or GPU instancing),
// everything else is drawn one node at a time through the single-draw callback. Per-draw built-in
// values that change between nodes go into the per-draw property sheet, which reaches the device
// before the next node. One batch renderer lives on one render job's stack and serves one device
// state; it is never shared between threads.
#include <cstdint>

#include "Runtime/Camera/InstancedDrawing.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class GrabPassCache;
class Shader;
struct BuiltinShaderParamValues;
struct SharedMaterialData;
struct ShaderPassContext;
namespace Prism
{
    class Pass;
    class SubProgram;
}

// Pass application for a render node: the material's keywords and properties, the pass's six chosen
// programs and the instancing layout built from them.
struct NodePassPrograms
{
    Prism::SubProgram* programs[InstancedPropertyLayout::kPassStageCount] = {};
};

// Applies the pass with the material's shared keywords and properties (a grab pass grabs through the
// cache and draws nothing). The pass id: -1 when the pass cannot be applied; otherwise the channels
// the vertex program reads, with bit 0 (the position channel, which every draw reads) replaced by
// whether the pass allows dynamic batching (mayBatch and not a grab pass). The chosen programs go to
// outPrograms when given.
int ApplyShaderPassForNode(const SharedMaterialData& material, ShaderPassContext& state, Shader* shader, Prism::Pass& pass, int passIndex, bool mayBatch,
                           GrabPassCache* grabCache, NodePassPrograms* outPrograms);

// The channels a pass id asks of the geometry (the position channel always).
inline uint32_t GetPassIDChannels(int passID) { return uint32_t(passID) | 1u; }

// Bits of the batch options handed to a batched-draw callback.
enum BatchOptionBits
{
    kBatchOptionDynamicBatching = 1 << 0,  // the loop allows dynamic batching and the object has one pass
    kBatchOptionSinglePass = 1 << 1,
    kBatchOptionInstancingFlag2 = 1 << 2,   // handed on from the instancing flags
    kBatchOptionMissingProbeOcclusion = 1 << 3,
};

// Options of BatchRenderer::RenderSingle.
enum RenderSingleOptions
{
    kRenderSingleUseAlternate = 1 << 0,  // draw through the node's alternate single-draw callback when it has one
};

// Reasons of BatchRenderer::CustomPropertiesFitBatch.
enum CustomPropertiesFit
{
    kCustomPropertiesFit = 0,
    kCustomPropertiesInstancingBitsDiffer = 1,
    kCustomPropertiesHashDiffers = 12,
    kCustomPropertiesDoNotFitLayout = 13,
};

class BatchRenderer
{
public:
    // Binds the current device; the pending list holds 128 items before it grows.
    BatchRenderer(RenderNodeQueue& queue, bool dynamicBatchingAllowed, bool instancingAllowed);
    ~BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    void BindDevice(GfxDevice& device);

    // Sets the state's instancing mode for the renderer's instancing bits and the pass, applies the
    // pass and sets instancing up for its layout (or resets it). The pass id (-1: nothing applied).
    // The loop flushes before.
    int ApplyShaderPass(ShaderPassContext& state, const SharedMaterialData& material, Shader* shader, Prism::Pass& pass, int passIndex,
                        uint32_t rendererBatchFlags, bool multiPass, bool probeOcclusionRequested, GrabPassCache* grabCache);
    void Add(int nodeIndex, int subMesh, bool forceAlone = false);
    void Flush();
    // Draws one node with one pass without batching.
    void RenderSingle(ShaderPassContext& state, const SharedMaterialData& material, Shader* shader, Prism::Pass& pass, int passIndex, int nodeIndex,
                      int subMesh, GrabPassCache* grabCache, uint32_t options);
    // 0 when a node with these properties and batching flags can join the open batch, else the reason.
    int CustomPropertiesFitBatch(const ShaderPropertySheet* sheet, uint32_t rendererBatchFlags);

    // The per-draw sheet: values to hand to the device before the next draw. A writer that puts
    // values into it calls MarkPerDrawPending.
    ShaderPropertySheet& GetPerDrawProperties() { return m_PerDraw; }
    void MarkPerDrawPending() { m_PerDrawPending = true; }
    BuiltinShaderParamValues& GetBuiltins() { return *m_Builtins; }
    GfxDevice& GetDevice() { return *m_Device; }
    RenderNodeQueue& GetNodeQueue() { return m_Queue; }

    int GetPassID() const { return m_PassID; }
    int GetPendingCount() const { return int(m_Items.size()); }
    // Whether instancing is on for the applied pass, and its layout's per-instance built-in groups
    // (0 without instancing; the layout's built-in mask: bit 0 LOD fade, bits 3 to 9 SH, 10 probe
    // occlusion, 11 and 12 the lightmap scale-offsets).
    bool IsInstancing() const { return m_InstanceCount >= 0; }
    uint32_t GetInstancedBuiltinMask() const { return IsInstancing() ? m_Instancing.builtinMask : 0; }
    bool HasPerInstance(uint32_t builtinBits) const { return (GetInstancedBuiltinMask() & builtinBits) != 0; }
    const InstancedPropertyLayout& GetInstancingLayout() const { return m_Instancing; }
    uint8_t GetPassFlags() const { return m_PassFlags; }
    uint8_t GetInstancingFlags() const { return m_InstancingFlags; }

    enum PassFlagBits : uint8_t
    {
        kPassAllowsBatching = 1 << 0,
        kPassMultiPass = 1 << 1,
        kPassDisableBatchingShift = 2,
    };
    enum InstancingFlagBits : uint8_t
    {
        kInstancingRequested = 1 << 0,
        kInstancingSecondVariant = 1 << 1,
        kInstancingFlag2 = 1 << 2,
        kInstancingMissingProbeOcclusion = 1 << 3,
        kInstancingRendererBitsShift = 4,
        kInstancingRendererBitsMask = 3 << 4,
        kInstancingPropertiesFit = 1 << 6,
    };

private:
    void RenderBatch(bool useAlternate);
    void DrawAlone(int nodeIndex, int subMesh, bool useAlternate);
    void HandOverPerDraw();
    void ResetInstancing();
    void AppendInstanceBuiltins();
    const ShaderPropertySheet* FindCustomProperties(const RenderNode& node, int subMesh) const;

    BuiltinShaderParamValues* m_Builtins = nullptr;
    GfxDevice* m_Device = nullptr;
    ShaderPropertySheet m_PerDraw;
    bool m_PerDrawPending = false;
    dynamic_array<BatchedDrawItem> m_Items;
    dynamic_array<InstanceEntrySlot> m_InstanceSlots;
    bool m_DynamicBatchingAllowed;
    bool m_InstancingSupported;
    RenderNodeQueue& m_Queue;
    RenderNodeDrawCallback* m_DrawCallback = nullptr;
    RenderNodeDrawCallback* m_AlternateDrawCallback = nullptr;
    RenderNodeBatchDrawCallback* m_BatchDrawCallback = nullptr;
    uint32_t m_BatchFlags = 0;
    uint32_t m_BatchKey = 0;
    int m_PassID = -1;
    uint32_t m_Channels = 0;
    uint8_t m_PassFlags = 0;
    uint32_t m_PropertyHash = 0;
    NodePassPrograms m_InstancingPrograms;
    InstancedPropertyLayout m_Instancing;
    int m_InstanceCount = -1;
    int m_InstancedCustomPropertyCount = 0;
    uint8_t m_InstancingFlags = kInstancingPropertiesFit;
    BatchedDrawContext m_DrawContext;
};

// "velto_WorldTransformParams".w = -1 for a negative scale, else 1; marks the built-ins dirty.
void SetNegativeScaleSign(BuiltinShaderParamValues& builtins, bool negative);
