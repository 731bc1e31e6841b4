// The draw commands of a command buffer: each draw entry becomes a render node of the caller's queue
// before the stream runs (a renderer fills its own node, a mesh gets mesh data from the queue's
// pages), and DrawRenderer, DrawMesh, the procedural and the instanced draws apply their material's
// passes and draw through those nodes.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/InstancedDrawing.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/Graphics/CommandBuffer/CommandPayloadReading.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderingData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
// The fields every draw kind has: material entry, pass, sheet and (except the procedural kinds)
// draw entry and sub-mesh. A kind without a sheet or a sub-mesh keeps the default.
struct DrawFields
{
    // The defaults mean something to ExecuteDraw: pass -1 selects every pass, sheet index -1 means
    // no property sheet, and draw entry 0 is ignored for the procedural kinds, which look up no
    // node.
    uint32_t materialIndex = 0;
    int pass = -1;
    int sheetIndex = -1;
    int subMesh = 0;
    uint32_t drawEntry = 0;
};

// Lifts the common fields out of one payload type. Each requires test is settled at compile time
// for the given Command, so a record without that member still compiles and leaves the default in
// place; a renamed member would be skipped silently instead of failing to build. Material entry
// and pass are read untested, so every Command used here must have them.
template<class Command> DrawFields ReadDrawFields(const uint8_t* payload)
{
    const auto command = ReadPayload<Command>(payload);
    DrawFields fields;
    fields.materialIndex = command.materialIndex;
    fields.pass = command.pass;
    if constexpr (requires { command.propertySheetIndex; })
        fields.sheetIndex = command.propertySheetIndex;
    if constexpr (requires { command.subMeshIndex; })
        fields.subMesh = command.subMeshIndex;
    if constexpr (requires { command.drawEntryIndex; })
        fields.drawEntry = command.drawEntryIndex;
    return fields;
}

// The format attribute lets the compiler check the arguments against the format string.
void PostDrawMessageOnce(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PostDrawMessageOnce(const char* format, ...)
{
    // vsnprintf cuts longer text to 511 characters and a terminator, and the cut text is what gets
    // posted.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    PostLogMessageOnce(text, kLogModeError);
}

const char* DrawKindName(int kind)
{
    // Indexed by kind with no range check, so the order must follow kinds 0 to 5. GetPassRange is
    // the one caller, and ExecuteDraw reaches it only after its switch has returned for other
    // kinds.
    static const char* const kNames[] = {"DrawRenderer", "DrawMesh", "DrawProcedural", "DrawProceduralIndirect", "DrawMeshInstanced", "DrawMeshInstancedIndirect"};
    return kNames[kind];
}

// A node that draws nothing and owns nothing.
void ClearDrawNode(RenderNode& node)
{
    node.cleanupCallback = nullptr;
    node.materials = nullptr;
    node.materialCount = 0;
    // Clears bit 0 alone; the other bits keep their value.
    node.customPropertiesFlags &= ~1u;
}

// The pass range of a draw: pass -1 is every pass; another pass outside the pass count posts the
// kind's error and gives an empty range.
bool GetPassRange(int kind, int pass, int passCount, int& first, int& end)
{
    // With a pass count of 3, pass -1 gives first 0 and end 3, pass 1 gives 1 and 2, and pass 3 or
    // -2 posts the error.
    if (pass == -1)
    {
        first = 0;
        end = passCount;
        return true;
    }
    if (pass < 0 || pass >= passCount)
    {
        PostDrawMessageOnce("RenderingCommandBuffer: invalid pass index %i in %s", pass, DrawKindName(kind));
        // first and end are left as they came in; ExecuteDraw starts both at 0 and returns on
        // false.
        return false;
    }
    first = pass;
    end = pass + 1;
    return true;
}

// The layout of a pass's instancing buffers from the programs it applied.
void BuildInstancedLayout(InstancedPropertyLayout& layout, Prism::SubProgram* const programs[kShaderStageSlotCount], const ShaderPropertySheet& material)
{
    const GpuProgramParameters* descriptions[kShaderStageSlotCount] = {};
    // Slot 0 is skipped and stays null, as does a slot for which the pass applied no program.
    for (int slot = 1; slot < kShaderStageSlotCount; ++slot)
        descriptions[slot] = programs[slot] != nullptr ? &programs[slot]->GetParameters() : nullptr;
    layout.Build(descriptions, kShaderStageSlotCount);
    // Only the address is kept, so the sheet must outlive the layout. The caller passes the
    // properties of shared material data on which m_MaterialData holds a reference for the whole
    // execution.
    layout.materialSheet = &material;
}
} // namespace

// Appends one node per draw entry to the queue and records in m_DrawNodeIndices which node each
// entry draws through, -1 for none. ExecuteCommandBuffer calls it after resolving m_Materials,
// which it reads, and before the stream runs, because ExecuteDraw only looks nodes up.
void RenderingCommandBuffer::PrepareDrawNodes(RenderNodeQueue* queue)
{
    m_NodeQueue = queue;
    const size_t count = m_DrawEntries.size();
    m_DrawNodeIndices.resize_uninitialized(count);
    // The resize leaves the slots unset, so each gets -1 before the early return; without a queue
    // ExecuteDraw then finds no node for any entry.
    for (size_t i = 0; i < count; ++i)
        m_DrawNodeIndices[i] = -1;
    if (count == 0 || queue == nullptr)
        return;

    PerThreadPageAllocator pages;
    pages.Initialize(queue->GetPageAllocator());
    const CameraServices& services = GetCameraServices();
    SceneRenderSettings sceneSettings;
    if (services.captureSceneRenderSettings)
        services.captureSceneRenderSettings(sceneSettings);

    dynamic_array<RenderNode>& nodes = queue->GetNodeArray();
    // With 10 nodes already in the queue and 3 entries, entries 0, 1 and 2 own nodes 10, 11 and
    // 12. An entry that fails keeps its node, cleared, so the later ones do not shift.
    const int base = int(nodes.size());
    nodes.resize_initialized(nodes.size() + count, RenderNode{});
    for (size_t i = 0; i < count; ++i)
    {
        const CommandDrawEntry& entry = m_DrawEntries[i];
        const int nodeIndex = base + int(i);
        Material* material = entry.materialIndex < m_Materials.size() ? m_Materials[entry.materialIndex] : nullptr;
        Renderer* renderer = ResolvePayloadObject<Renderer>(entry.rendererID);
        Mesh* mesh = ResolvePayloadObject<Mesh>(entry.meshID);
        RenderNode& node = queue->GetNode(nodeIndex);
        // A live renderer wins over a mesh, and either one needs a live material. An entry with
        // neither pair ends in the last branch, which clears its node and leaves its index at -1.
        if (renderer != nullptr && material != nullptr)
        {
            if (services.updateRendererBounds)
                services.updateRendererBounds(*renderer);
            RenderNodeAddContext context;
            context.lodFade = 0;
            context.nodeIndex = nodeIndex;
            context.pages = &pages;
            context.sceneSettings = &sceneSettings;
            // The index comes from the renderer's own fill; a result of -1 makes ExecuteDraw skip
            // the entry.
            m_DrawNodeIndices[i] = renderer->FillRenderNode(*queue, context);
        }
        else if (mesh != nullptr && material != nullptr)
        {
            // Only entries with flag bit 0 are tested, so a plain mesh draw accepts a material
            // without instancing. On failure the entry is dropped for this execution, its index
            // still -1.
            if ((entry.flags & 1) != 0 && !material->GetEnableInstancingVariants())
            {
                char text[512];
                std::snprintf(text, sizeof(text), "CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable instancing.",
                              material->GetName());
                PostLogMessageOnce(text, kLogModeError, material->GetInstanceID());
                ClearDrawNode(node);
                continue;
            }
            // Changed vertices or indices are uploaded first, so the rendering data below is built
            // from current buffers.
            if ((mesh->GetDirtyFlags() & (kMeshVerticesDirty | kMeshIndicesDirty)) != 0)
                mesh->UploadBuffers();
            MeshRenderingData* data = static_cast<MeshRenderingData*>(AllocateRenderNodeData(pages, sizeof(MeshRenderingData)));
            if (data == nullptr)
            {
                ClearDrawNode(node);
                continue;
            }
            data->Init(*mesh, nullptr, 0, nullptr, nullptr);
            // This must come before the assignments that follow: it nulls cleanupCallback, and
            // calling it later would drop MeshNodeCleanup for the data just initialised.
            ClearDrawNode(node);
            node.reservedWord = 0;
            node.meshID = mesh->GetMeshID();
            node.nodeData = data;
            node.cleanupCallback = &MeshNodeCleanup;
            // Recorded last, so ExecuteDraw finds a mesh node only once its data and callback are
            // in place.
            m_DrawNodeIndices[i] = nodeIndex;
        }
        else
        {
            ClearDrawNode(node);
        }
    }
}

// Runs one draw record: reads its fields, drops the draw if its node, material, shader or pass is
// missing, sets keywords and world matrix, then applies and draws each pass in the range.
// ExecuteCommands has already checked that the payload lies inside the stream.
void RenderingCommandBuffer::ExecuteDraw(int kind, const uint8_t* payload, ShaderPassContext& passContext)
{
    DrawFields fields;
    switch (kind)
    {
        case kRenderCommandDrawRenderer:
            fields = ReadDrawFields<CommandDrawRenderer>(payload);
            break;
        case kRenderCommandDrawMesh:
            fields = ReadDrawFields<CommandDrawMesh>(payload);
            break;
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
            fields = ReadDrawFields<CommandDrawProcedural>(payload);
            break;
        case kRenderCommandDrawMeshInstanced:
            fields = ReadDrawFields<CommandDrawMeshInstanced>(payload);
            break;
        case kRenderCommandDrawMeshInstancedIndirect:
            // This kind is read by byte offset: material at 0, 16-bit sub-mesh at 4, 16-bit pass
            // at 6, arguments buffer at 8, arguments offset at 12, sheet at 16 and draw entry at
            // 20. Whatever writes the record must use the same offsets.
            fields.materialIndex = ReadPayload<uint32_t>(payload);
            fields.subMesh = ReadPayload<int16_t>(payload + 4);
            fields.pass = ReadPayload<int16_t>(payload + 6);
            fields.sheetIndex = ReadPayload<int32_t>(payload + 16);
            fields.drawEntry = ReadPayload<uint32_t>(payload + 20);
            break;
        default:
            return;
    }
    // The binding works on a copy, and subMesh is adjusted below for static batches.
    auto [materialIndex, pass, sheetIndex, subMesh, drawEntry] = fields;

    const bool procedural = kind == kRenderCommandDrawProcedural || kind == kRenderCommandDrawProceduralIndirect;
    int nodeIndex = -1;
    if (!procedural)
    {
        // -1 marks an entry that PrepareDrawNodes could not prepare; its draw is skipped without a
        // message here.
        nodeIndex = drawEntry < m_DrawNodeIndices.size() ? m_DrawNodeIndices[drawEntry] : -1;
        if (nodeIndex == -1 || m_NodeQueue == nullptr)
            return;
    }
    // m_MaterialData and m_Shaders run parallel to the material list, so one index serves both. A
    // material that did not resolve is null in both, and the draw is dropped.
    SharedMaterialData* data = materialIndex < m_MaterialData.size() ? m_MaterialData[materialIndex] : nullptr;
    Shader* shader = materialIndex < m_Shaders.size() ? m_Shaders[materialIndex] : nullptr;
    if (data == nullptr || shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return;
    Prism::SubShader& subShader = shader->GetRuntimeShader()->GetActiveSubShader();
    int firstPass = 0, endPass = 0;
    if (!GetPassRange(kind, pass, subShader.GetPassCount(), firstPass, endPass))
        return;
    const ShaderPropertySheet* sheet = sheetIndex >= 0 && size_t(sheetIndex) < m_PropertySheets.size() ? m_PropertySheets[size_t(sheetIndex)] : nullptr;

    GfxDevice& device = GetGfxDevice();
    // Every early return lies above this point, so the restore at the end is always reached and
    // the material's keywords do not leak into later commands.
    const ShaderKeywordSet savedKeywords = passContext.keywords;
    passContext.keywords |= data->keywords;
    if (kind == kRenderCommandDrawMeshInstanced)
        SetInstancingKeywords(passContext.keywords, 1);
    else if (kind == kRenderCommandDrawMeshInstancedIndirect)
        passContext.keywords.Enable(kKeywordProceduralInstancingOn);

    const RenderNode* nodes = m_NodeQueue != nullptr ? m_NodeQueue->GetNodes() : nullptr;
    const RenderNode* node = nodeIndex >= 0 ? &nodes[nodeIndex] : nullptr;
    // Only the mesh kinds use this cast; DrawRenderer goes through the node's own callback.
    const MeshRenderingData* meshData = node != nullptr ? static_cast<const MeshRenderingData*>(node->nodeData) : nullptr;
    switch (kind)
    {
        case kRenderCommandDrawRenderer:
        {
            SetRenderNodeWorldMatrix(device, *node, int(node->transformType));
            const int subsetCount = node->staticBatchSubsetCount;
            // For a batch of 2 subsets starting at subset 5, sub-mesh 3 is clamped to 1 and
            // becomes 6. A subset count of 0 skips the clamp.
            if (subsetCount != 0 && subMesh >= subsetCount)
                subMesh = subsetCount - 1;
            subMesh += node->staticBatchFirstSubset;
            break;
        }
        case kRenderCommandDrawMesh:
        {
            const auto command = ReadPayload<CommandDrawMesh>(payload);
            const Matrix4x4f matrix(command.matrix);
            device.SetWorldMatrixAndType(matrix, ClassifyMatrixScale(matrix, 0.00001f));
            break;
        }
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
        {
            const auto command = ReadPayload<CommandDrawProcedural>(payload);
            device.SetWorldMatrixAndType(Matrix4x4f(command.matrix), 1);
            break;
        }
        default:
            break;
    }

    for (int p = firstPass; p < endPass; ++p)
    {
        Prism::SubProgram* programs[kShaderStageSlotCount] = {};
        // Fills programs and returns the channel mask that selects the mesh streams below; -1
        // skips this pass and the loop goes on with the next.
        const int channels = ApplyPassWithMaterialData(*data, passContext, shader, *subShader.GetPass(p), p, programs);
        if (channels == -1)
            continue;
        switch (kind)
        {
            case kRenderCommandDrawRenderer:
                if (node->drawCallback != nullptr)
                {
                    uint32_t mask = uint32_t(channels);
                    node->drawCallback(nodes, nodeIndex, subMesh, &mask);
                }
                break;
            case kRenderCommandDrawMesh:
            {
                // The sheet is sent again for each pass, after that pass has been applied with the
                // material's data.
                if (sheet != nullptr)
                    device.SetShaderPropertiesShared(*sheet);
                MeshDrawBuffers buffers;
                DrawBuffersRange range;
                if (meshData != nullptr && meshData->GetDrawBuffers(uint32_t(channels), subMesh, buffers, range))
                    device.DrawBuffersFromIndexBuffer(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.vertexDeclaration);
                break;
            }
            case kRenderCommandDrawProcedural:
            {
                const auto command = ReadPayload<CommandDrawProcedural>(payload);
                if (sheet != nullptr)
                    device.SetShaderPropertiesShared(*sheet);
                DrawProcedural(GfxPrimitiveType(command.topology), command.vertexCountOrArgsBuffer, command.instanceCountOrArgsOffset);
                break;
            }
            case kRenderCommandDrawProceduralIndirect:
            {
                const auto command = ReadPayload<CommandDrawProcedural>(payload);
                if (sheet != nullptr)
                    device.SetShaderPropertiesShared(*sheet);
                // In the indirect kind the same two fields carry the arguments buffer id and the
                // offset into it instead of vertex and instance counts.
                DrawProceduralIndirect(GfxPrimitiveType(command.topology), ComputeBufferID{uint32_t(command.vertexCountOrArgsBuffer)},
                                       uint32_t(command.instanceCountOrArgsOffset));
                break;
            }
            case kRenderCommandDrawMeshInstanced:
            {
                MeshDrawBuffers buffers;
                DrawBuffersRange range;
                if (meshData == nullptr || !meshData->GetDrawBuffers(uint32_t(channels), subMesh, buffers, range))
                    break;
                // Rebuilt for each pass, because the layout follows the programs that this pass
                // applied.
                InstancedPropertyLayout layout;
                BuildInstancedLayout(layout, programs, data->properties);
                // Without a sheet, or when the pass's programs use no instancing, nothing is drawn
                // for this pass.
                if (layout.HasInstancing() && sheet != nullptr)
                    DrawInstancedFromPropertySheet(layout, *sheet, buffers, range);
                break;
            }
            case kRenderCommandDrawMeshInstancedIndirect:
            {
                MeshDrawBuffers buffers;
                DrawBuffersRange range;
                if (meshData == nullptr || !meshData->GetDrawBuffers(uint32_t(channels), subMesh, buffers, range))
                    break;
                if (sheet != nullptr)
                    device.SetShaderPropertiesShared(*sheet);
                // The counts come from the arguments buffer when the device draws, so range
                // supplies only the topology.
                device.DrawBuffersIndirect(buffers.indexBuffer, buffers.streams, buffers.streamCount, buffers.vertexDeclaration, range.topology,
                                           ComputeBufferID{ReadPayload<uint32_t>(payload + 8)}, ReadPayload<uint32_t>(payload + 12));
                break;
            }
            default:
                break;
        }
    }
    passContext.keywords = savedKeywords;
}
