/*
 * Collects node and sub-mesh pairs under one applied shader pass and draws neighbours that can
 * share state in a single call. ApplyShaderPass sets the pass and decides whether instancing is
 * used; Add then either extends the open batch, flushes it first, or draws the node alone. The
 * item list and the parallel instance slots grow together and are emptied after each draw, which
 * goes through the callbacks of the first node in the list. Collected items rely on the pass state
 * in force when they are drawn, so callers flush before applying another pass; RenderSingle does
 * this itself.
 */
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"

#include <cstring>

#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

// Answers a pass id that packs the vertex channel mask with a batching flag in bit 0, or -1 when
// there is nothing to draw with: a grab pass, or a pass that could not be applied. When
// outPrograms is given, it receives the stage programs, from which the instancing layout is later
// built.
int ApplyShaderPassForNode(const SharedMaterialData& material, ShaderPassContext& state, Shader* shader, Prism::Pass& pass, int passIndex, bool mayBatch,
                           GrabPassCache* grabCache, NodePassPrograms* outPrograms)
{
    Prism::SubProgram** programs = outPrograms != nullptr ? outPrograms->programs : nullptr;
    if (pass.m_Kind == Prism::kPassKindGrab)
    {
        // A grab copies the target and draws nothing.
        if (programs != nullptr)
            std::fill(programs, programs + InstancedPropertyLayout::kPassStageCount, nullptr);
        (void)pass.ApplyPass(uint32_t(material.stateKey), &material.properties, state, shader, grabCache, nullptr, nullptr);
        return -1;
    }
    const int channels = ApplyPassWithMaterialKeywords(material, state, shader, pass, passIndex, programs);
    if (channels < 0)
        return -1;
    // Bit 0 of the mask gives way to the flag: channels 11 with mayBatch false gives 10, and
    // channels 10 with mayBatch true gives 11.
    return int((uint32_t(channels) & ~1u) | (mayBatch ? 1u : 0u));
}

BatchRenderer::BatchRenderer(RenderNodeQueue& queue, bool dynamicBatchingAllowed, bool instancingAllowed)
    : m_PerDraw(kMemShader), m_DynamicBatchingAllowed(dynamicBatchingAllowed), m_InstancingSupported(instancingAllowed && IsInstancingSupported()),
      m_Queue(queue)
{
    BindDevice(GetGfxDevice());
    // A failed reservation only means the list grows on the first append.
    (void)m_Items.reserve(128);
}

// Draws nothing: items still collected are dropped, so the last Flush has to come before
// destruction.
BatchRenderer::~BatchRenderer()
{
    m_PerDraw.Clear(false);
}

// Both pointers have to belong to the same device: draws go to one, while the per-instance values
// are read through the other. Call it again when the device changes.
void BatchRenderer::BindDevice(GfxDevice& device)
{
    m_Device = &device;
    m_Builtins = &device.GetBuiltinParamValues();
}

// The count of -1 marks that no layout is in force, which makes the next instanced ApplyShaderPass
// rebuild it even if the programs compare equal.
void BatchRenderer::ResetInstancing()
{
    m_Instancing.Reset();
    m_InstancingPrograms = NodePassPrograms();
    m_InstanceCount = -1;
    m_InstancedCustomPropertyCount = 0;
}

int BatchRenderer::ApplyShaderPass(ShaderPassContext& state, const SharedMaterialData& material, Shader* shader, Prism::Pass& pass, int passIndex,
                                   uint32_t rendererBatchFlags, bool multiPass, bool probeOcclusionRequested, GrabPassCache* grabCache)
{
    const bool requested = m_InstancingSupported && (material.flags & SharedMaterialData::kInstancing) != 0 && pass.m_HasInstancingVariant;
    const bool second = m_InstancingSupported && pass.m_HasProceduralInstancingVariant;
    int mode = 0;
    // Mode 1 wins when both variants are possible; 0 leaves instancing off. Only mode 1 goes on to
    // build a layout below.
    if ((rendererBatchFlags & kRenderNodeInstanceable) != 0 && requested)
        mode = 1;
    else if ((rendererBatchFlags & kRenderNodeProceduralInstanceable) != 0 && second)
        mode = 2;
    // The keywords have to be set before the pass is applied, because the state carries them into
    // it.
    SetInstancingKeywords(state.keywords, mode);

    NodePassPrograms programs;
    m_PassID = ApplyShaderPassForNode(material, state, shader, pass, passIndex, true, grabCache, &programs);
    m_Channels = GetPassIDChannels(m_PassID);
    const Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const int disableBatching = runtime != nullptr ? (runtime->m_DisableBatching & 3) : 0;
    // The sign test is needed because -1 has all its bits set, so a failed pass would otherwise
    // read as one that allows batching.
    m_PassFlags = uint8_t((m_PassID >= 0 && (m_PassID & 1) != 0 ? kPassAllowsBatching : 0) | (multiPass ? kPassMultiPass : 0) |
                          (disableBatching << kPassDisableBatchingShift));
    // Bits 1 and 2 of the renderer flags are kept so that CustomPropertiesFitBatch can compare
    // later nodes with them; flags of 6 store 3. The fit bit starts set and is decided anew by the
    // first item of each batch.
    m_InstancingFlags = uint8_t((requested ? kInstancingRequested : 0) | (second ? kInstancingSecondVariant : 0) |
                                (((rendererBatchFlags >> 1) & 3u) << kInstancingRendererBitsShift) | kInstancingPropertiesFit);

    if (mode == 1 && m_PassID >= 0)
    {
        // Building the layout is skipped while the stage programs stay the same and a layout is in
        // force, as when only the material changes.
        if (std::memcmp(programs.programs, m_InstancingPrograms.programs, sizeof(programs.programs)) != 0 || m_InstanceCount < 0)
        {
            GpuProgramStageRecord stages[InstancedPropertyLayout::kPassStageCount];
            for (int s = 0; s < InstancedPropertyLayout::kPassStageCount; ++s)
                if (programs.programs[s] != nullptr)
                {
                    stages[s].program = programs.programs[s]->GetGpuProgram();
                    stages[s].parameters = &programs.programs[s]->GetParameters();
                }
            m_Instancing.Reset();
            m_Instancing.BuildFromPrograms(stages, 0);
            m_InstancingPrograms = programs;
        }
        if (m_Instancing.HasInstancing())
        {
            m_InstanceCount = 0;
            m_InstancedCustomPropertyCount = 0;
            // Set even when the layout is reused, since the material may be a different one. The
            // pointer is kept, so the material has to outlive the batches drawn with it.
            m_Instancing.materialSheet = &material.properties;
        }
        else
            ResetInstancing();
    }
    else
        ResetInstancing();

    // Looks at bits 3 to 12 of the mask only. The flag is raised when some of them are per
    // instance but probe occlusion is not, and RenderBatch passes it on as an option.
    const uint32_t perInstanceBuiltins = GetInstancedBuiltinMask() & 0x1FF8u;
    if (probeOcclusionRequested && perInstanceBuiltins != 0 && (perInstanceBuiltins & (1u << kInstancedProbesOcclusion)) == 0)
        m_InstancingFlags |= kInstancingMissingProbeOcclusion;
    return m_PassID;
}

// A per-material array takes precedence over the node's single sheet and is indexed relative to
// the static batch: with a first subset of 5, sub-mesh 7 reads entry 2. An index outside the
// material count gives null, without falling back to the single sheet.
const ShaderPropertySheet* BatchRenderer::FindCustomProperties(const RenderNode& node, int subMesh) const
{
    if (const RenderNodeCustomProperties* entries = node.GetCustomPropertiesArray())
    {
        const int index = subMesh - int(node.staticBatchFirstSubset);
        if (index < 0 || index >= node.materialCount)
            return nullptr;
        return entries[index].sheet;
    }
    return node.GetSingleCustomProperties();
}

namespace
{
    // Follows the same choice of entry as FindCustomProperties. The shift drops the low bit,
    // leaving 31 bits to match the masked sheet hash in CustomPropertiesFitBatch, where 0 stands
    // for no sheet.
    uint32_t CustomPropertiesHash(const RenderNode& node, int subMesh)
    {
        if (const RenderNodeCustomProperties* entries = node.GetCustomPropertiesArray())
        {
            const int index = subMesh - int(node.staticBatchFirstSubset);
            return index >= 0 && index < node.materialCount ? entries[index].flags >> 1 : 0;
        }
        return node.customPropertiesFlags >> 1;
    }

    // The per-instance properties of a sheet: those the layout holds per instance.
    int CountPerInstanceProperties(const InstancedPropertyLayout& layout, const ShaderPropertySheet* sheet)
    {
        if (sheet == nullptr)
            return 0;
        int count = 0;
        for (int i = 0; i < sheet->GetPropertyCount(); ++i)
        {
            const int kind = layout.FindNameKind(sheet->GetName(i));
            if (kind >= 0 && kind != kInstancedNameKindUninstanced)
                ++count;
        }
        return count;
    }
}

// The pending flag forces the hand-over even when the sheet is empty. The sheet is cleared at once
// so that one node's values do not reach the next.
void BatchRenderer::HandOverPerDraw()
{
    if (m_PerDraw.GetPropertyCount() > 0 || m_PerDrawPending)
    {
        m_Device->SetShaderPropertiesCopied(m_PerDraw);
        m_PerDraw.Clear(true);
    }
    m_PerDrawPending = false;
}

// Tells whether a node may join the open batch, or why not. With instancing the values may differ
// between items as long as the layout can hold them per instance; without it all items share one
// set of values, so the hashes have to be equal.
int BatchRenderer::CustomPropertiesFitBatch(const ShaderPropertySheet* sheet, uint32_t rendererBatchFlags)
{
    if (IsInstancing())
    {
        const uint32_t rendererBits = (rendererBatchFlags >> 1) & 3u;
        const uint32_t batchBits = (m_InstancingFlags & kInstancingRendererBitsMask) >> kInstancingRendererBitsShift;
        if ((m_InstancingFlags & kInstancingRequested) != 0 && rendererBits != batchBits)
            return kCustomPropertiesInstancingBitsDiffer;
        const int count = CountPerInstanceProperties(m_Instancing, sheet);
        if (count != m_InstancedCustomPropertyCount)
        {
            // A different number of per-instance values: test the fit again.
            const bool fits = sheet == nullptr || count == 0 || IsSheetInstancingCompatible(m_Instancing, *sheet);
            if (!fits)
                return kCustomPropertiesDoNotFitLayout;
        }
        // Cleared when the first item's own sheet did not fit; nothing may join then, not even a
        // node without properties, so that batch stays at one item.
        if ((m_InstancingFlags & kInstancingPropertiesFit) == 0)
            return kCustomPropertiesDoNotFitLayout;
        return kCustomPropertiesFit;
    }
    const uint32_t hash = sheet != nullptr ? sheet->GetValueHash() & 0x7FFFFFFFu : 0;
    return hash == m_PropertyHash ? kCustomPropertiesFit : kCustomPropertiesHashDiffers;
}

// Completes the entry whose head the caller has just pushed, copying the device's current built-in
// values. They therefore have to be those of this node when Add is called.
void BatchRenderer::AppendInstanceBuiltins()
{
    const uint32_t mask = m_Instancing.builtinMask;
    InstancedBatchDesc desc;
    desc.SetSlotsFor(mask);
    const size_t first = m_InstanceSlots.size();
    for (int s = 1; s < desc.stride; ++s)
        m_InstanceSlots.push_back(0);
    // Taken after the appends, which may move the storage. It points at the head: with a stride of
    // 8 and one earlier entry, first is 9, seven slots are added and the entry starts at 8. Offset
    // 0 is the head itself, so a slot of 0 can mean absent.
    InstanceEntrySlot* entry = m_InstanceSlots.data() + first - 1;
    const BuiltinShaderParamValues& builtins = *m_Builtins;
    // Copies seven consecutive built-in vectors starting at this one, so the order of the built-in
    // enumeration matters; the lightmap copy below likewise takes two.
    if (desc.shSlot != 0)
        std::memcpy(entry + desc.shSlot, &builtins.vectors[kBuiltinVecSHAr], sizeof(Vector4f) * 7);
    if (desc.occlusionSlot != 0)
        std::memcpy(entry + desc.occlusionSlot, &builtins.vectors[kBuiltinVecProbesOcclusion], sizeof(Vector4f));
    if (desc.lightmapSlot != 0)
        std::memcpy(entry + desc.lightmapSlot, &builtins.vectors[kBuiltinVecLightmapST], sizeof(Vector4f) * 2);
}

void BatchRenderer::Add(int nodeIndex, int subMesh, bool forceAlone)
{
    // Without an applied pass the node is skipped, and its per-draw values are discarded so that
    // they do not leak into the next draw.
    if (m_PassID == -1)
    {
        m_PerDrawPending = false;
        m_PerDraw.Clear(true);
        return;
    }
    HandOverPerDraw();

    const RenderNode& node = m_Queue.GetNode(nodeIndex);
    const ShaderPropertySheet* custom = FindCustomProperties(node, subMesh);
    const uint32_t hash = CustomPropertiesHash(node, subMesh);

    // RenderBatch uses the first node's callback for the whole list, so a change of callback,
    // flags or key has to close the batch before the new values are stored.
    if (node.drawCallback != m_DrawCallback || node.batchDrawCallback != m_BatchDrawCallback || node.batchFlags != m_BatchFlags ||
        node.batchKey != m_BatchKey)
    {
        Flush();
        m_DrawCallback = node.drawCallback;
        m_AlternateDrawCallback = node.alternateDrawCallback;
        m_BatchDrawCallback = node.batchDrawCallback;
        m_BatchFlags = node.batchFlags;
        m_BatchKey = node.batchKey;
    }

    const int disableBatching = (m_PassFlags >> kPassDisableBatchingShift) & 3;
    // The pass and node restrictions count only without instancing. A disable value of 1 always
    // separates nodes, while 2 does so only during a LOD fade: a lodFade of 0.5 draws alone, 0 may
    // still batch.
    const bool alone = forceAlone ||
                       (!IsInstancing() && ((m_PassFlags & kPassAllowsBatching) == 0 || (node.batchFlags & kRenderNodeDynamicBatchable) == 0 ||
                                            disableBatching == 1 || (disableBatching == 2 && node.lodFade != 0.0f)));
    if (alone)
    {
        // Draws the earlier items first, keeping the order, and leaves the list empty as DrawAlone
        // needs it.
        Flush();
        m_PropertyHash = hash;
        DrawAlone(nodeIndex, subMesh, forceAlone);
        return;
    }

    // The open batch takes only nodes whose properties it can share.
    if (!m_Items.empty() && CustomPropertiesFitBatch(custom, node.batchFlags) != kCustomPropertiesFit)
        Flush();

    // The first item sets the hash, or the property count and fit, that later nodes are compared
    // with.
    if (m_Items.empty())
    {
        m_PropertyHash = hash;
        if (IsInstancing())
        {
            m_InstancedCustomPropertyCount = CountPerInstanceProperties(m_Instancing, custom);
            const bool fits = custom == nullptr || m_InstancedCustomPropertyCount == 0 || IsSheetInstancingCompatible(m_Instancing, *custom);
            m_InstancingFlags = uint8_t(fits ? (m_InstancingFlags | kInstancingPropertiesFit) : (m_InstancingFlags & ~kInstancingPropertiesFit));
            // Properties that cannot go into the instance layout are set on the device instead,
            // for this one-item batch.
            if (!fits && custom != nullptr)
                m_Device->SetShaderPropertiesShared(*custom);
        }
    }
    m_Items.push_back(BatchedDrawItem{uint32_t(nodeIndex), uint32_t(subMesh)});
    if (IsInstancing())
    {
        m_InstanceSlots.push_back(MakeInstanceEntryHead(uint32_t(nodeIndex), uint32_t(subMesh)));
        AppendInstanceBuiltins();
    }
}

// Expects an empty list, because RenderBatch draws everything in it. The alternate callback is
// used only on the path without instancing.
void BatchRenderer::DrawAlone(int nodeIndex, int subMesh, bool useAlternate)
{
    m_Items.push_back(BatchedDrawItem{uint32_t(nodeIndex), uint32_t(subMesh)});
    if (IsInstancing())
    {
        m_InstanceSlots.push_back(MakeInstanceEntryHead(uint32_t(nodeIndex), uint32_t(subMesh)));
        AppendInstanceBuiltins();
    }
    RenderBatch(useAlternate);
    m_Items.resize_uninitialized(0);
    m_InstanceSlots.resize_uninitialized(0);
}

void BatchRenderer::Flush()
{
    if (m_Items.empty())
        return;
    RenderBatch(false);
    m_Items.resize_uninitialized(0);
    m_InstanceSlots.resize_uninitialized(0);
}

// Needs at least one item. A lone item without instancing uses the node's own draw callback and
// gets its world matrix here; everything else goes to the batch callback, which receives the node
// array and the item list.
void BatchRenderer::RenderBatch(bool useAlternate)
{
    const RenderNode* nodes = m_Queue.GetNodes();
    const BatchedDrawItem& first = m_Items[0];
    const RenderNode& node = nodes[first.nodeIndex];
    if (m_Items.size() == 1 && !IsInstancing())
    {
        SetRenderNodeWorldMatrix(*m_Device, node, int(node.transformType));
        RenderNodeDrawCallback* draw = useAlternate && node.alternateDrawCallback != nullptr ? node.alternateDrawCallback : node.drawCallback;
        if (draw != nullptr)
            draw(nodes, int(first.nodeIndex), int(first.subsetIndex), &m_Channels);
        return;
    }
    if (node.batchDrawCallback == nullptr)
        return;
    int options = 0;
    if (m_DynamicBatchingAllowed && (m_PassFlags & kPassMultiPass) == 0)
        options |= kBatchOptionDynamicBatching;
    if ((m_PassFlags & kPassMultiPass) == 0)
        options |= kBatchOptionSinglePass;
    if ((m_InstancingFlags & kInstancingFlag2) != 0)
        options |= kBatchOptionInstancingFlag2;
    if ((m_InstancingFlags & kInstancingMissingProbeOcclusion) != 0)
        options |= kBatchOptionMissingProbeOcclusion;
    m_DrawContext.channels = m_Channels;
    m_DrawContext.instancing = IsInstancing() ? &m_Instancing : nullptr;
    // Points into the slot storage, which is emptied after the draw, so the callback may use it
    // only while it runs.
    m_DrawContext.instanceEntries = IsInstancing() ? m_InstanceSlots.data() : nullptr;
    m_DrawContext.instanceSlotCount = IsInstancing() ? int(m_InstanceSlots.size()) : 0;
    m_DrawContext.queue = &m_Queue;
    node.batchDrawCallback(nodes, m_Items.data(), int(m_Items.size()), options, &m_DrawContext);
}

// Draws one node with its own pass, outside batching and instancing. It replaces the current pass,
// so ApplyShaderPass has to run again before further Add calls.
void BatchRenderer::RenderSingle(ShaderPassContext& state, const SharedMaterialData& material, Shader* shader, Prism::Pass& pass, int passIndex,
                                 int nodeIndex, int subMesh, GrabPassCache* grabCache, uint32_t options)
{
    // Has to come first: the collected items still need the previous pass, channels and instancing
    // layout.
    Flush();
    SetInstancingKeywords(state.keywords, 0);
    ResetInstancing();
    m_PassID = ApplyShaderPassForNode(material, state, shader, pass, passIndex, false, grabCache, nullptr);
    m_Channels = GetPassIDChannels(m_PassID);
    m_PassFlags = 0;
    // Runs before the pass test, so the per-draw values leave the sheet even when nothing is
    // drawn.
    HandOverPerDraw();
    if (m_PassID < 0)
        return;
    const RenderNode& node = m_Queue.GetNode(nodeIndex);
    DrawAlone(nodeIndex, subMesh, (options & kRenderSingleUseAlternate) != 0 && node.alternateDrawCallback != nullptr);
}

// Changes only w, which is -1 for a negative scale and 1 otherwise. The vector is read back first
// because it is stored whole, and x, y and z have to survive.
void SetNegativeScaleSign(BuiltinShaderParamValues& builtins, bool negative)
{
    Vector4f params = builtins.GetVector(kBuiltinVecWorldTransformParams);
    params.w = negative ? -1.0f : 1.0f;
    builtins.SetVector(kBuiltinVecWorldTransformParams, params);
}
