/*
 * Turns finished line geometry into render nodes and draws them, singly or in batches.
 * FillLineRenderNode adds one node to a queue, while PrepareLineRenderNodes handles a run of scene
 * nodes; both allocate the node data first and end in FinishLineNode, which records where the
 * vertices lie and installs the draw callbacks. Those callbacks later read the same data to choose
 * the vertex channels. The remaining functions supply the strip matrices, the animation binding
 * for the width multiplier, and the bounds.
 */
#include "Runtime/Graphics/LineRenderer/LineGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Misc/GenericPropertyBinding.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineStrip.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"

static_assert(sizeof(LineRenderNodeData) == 40, "a line node's data is 40 bytes");

namespace
{
    // The pass's channels, or those of the node's own vertex format.
    uint32_t DrawChannels(const RenderNode& node, const void* extra)
    {
        // A mask passed by the pass wins over the node's own format. Without one, lighting data
        // adds the bits 2 and 4 to 25, giving 31; a node without data counts as unlit.
        if (extra != nullptr)
            return *static_cast<const uint32_t*>(extra);
        const LineRenderNodeData* data = static_cast<const LineRenderNodeData*>(node.nodeData);
        return data != nullptr && data->hasLightingData != 0 ? 31u : 25u;
    }

    void LineNodeDrawBatched(const RenderNode* nodes, const BatchedDrawItem* items, int itemCount, int, void* extra)
    {
        if (itemCount <= 0)
            return;
        GetGfxDevice().EndDynamicVBOGeometryJobs();
        // The first item decides the channels for the whole batch. That relies on batches holding
        // a single vertex format, which is why FinishLineNode gives lit and unlit geometry
        // different batch keys.
        const uint32_t channels = DrawChannels(nodes[items[0].nodeIndex], extra);
        enum { kStackEntries = 64 };
        LineBatchEntry stackEntries[kStackEntries];
        LineBatchEntry* entries = stackEntries;
        // Up to 64 items use the stack array; from 65 on the entries come from temporary memory.
        // The pointer comparison at the end tells which one was used, so the stack array is never
        // freed.
        if (itemCount > kStackEntries)
            entries = static_cast<LineBatchEntry*>(VELTO_MALLOC(kMemTempAlloc, sizeof(LineBatchEntry) * size_t(itemCount)));
        if (entries == nullptr)
            return;
        for (int i = 0; i < itemCount; ++i)
            entries[i] = LineBatchEntry{int(items[i].nodeIndex), int(items[i].subsetIndex)};
        LineRenderNodeDrawBatched(nodes, entries, itemCount, channels);
        if (entries != stackEntries)
            VELTO_FREE(kMemTempAlloc, entries);
    }

    // The node's data first, so that no node is left with references and nowhere to keep them.
    LineRenderNodeData* AllocateLineNodeData(PerThreadPageAllocator& pages)
    {
        return static_cast<LineRenderNodeData*>(AllocateRenderNodeData(pages, sizeof(LineRenderNodeData)));
    }

    void FinishLineNode(RenderNode& node, LineRenderNodeData* data, const LineGeometryRecord& geometry, uint32_t batchKey)
    {
        const uint32_t stride = LineStripVertexStride(geometry.lightingData != 0);
        new (data) LineRenderNodeData();
        data->chunk = geometry.chunk;
        // The record's offset is in bytes and the node's is in vertices, so it must be a multiple
        // of the stride. With a stride of 24, for instance, byte 2400 becomes vertex 100.
        data->vertexOffset = geometry.vertexOffset / stride;
        data->hasLightingData = geometry.lightingData;
        data->vertexCount = uint32_t(geometry.vertexCount);
        node.nodeData = data;
        node.drawCallback = &LineNodeDraw;
        node.alternateDrawCallback = nullptr;
        node.batchDrawCallback = &LineNodeDrawBatched;
        // The node data lives in page memory and holds nothing that needs releasing per node.
        node.cleanupCallback = nullptr;
        node.batchFlags = kRenderNodeDynamicBatchable;
        // Lit geometry uses the next key up, so a caller's batchKey takes two consecutive values
        // and batchKey + 1 must not serve another kind of node.
        node.batchKey = batchKey + (geometry.lightingData != 0 ? 1u : 0u);
    }
}

// Strips are built in camera space and the output matrix brings them back. If the camera matrix
// can't be inverted, identity is used so that the output matrix is still defined.
LineStripMatrices FaceViewStripMatrices(const Matrix4x4f& worldToCamera)
{
    LineStripMatrices matrices;
    matrices.lineSpace = worldToCamera;
    if (!InvertMatrix4x4Full(worldToCamera, matrices.outputMatrix))
        matrices.outputMatrix = Matrix4x4f::identity;
    return matrices;
}

LineStripMatrices TransformPlaneStripMatrices(const Matrix4x4f& worldMatrix, float reach)
{
    LineStripMatrices matrices;
    Matrix4x4f& output = matrices.outputMatrix;
    output = worldMatrix;
    for (int row = 0; row < 3; ++row)
    {
        // The world translation is replaced by the Z axis times 1 + reach, and the bottom row is
        // made affine. An identity transform with reach 2 gets the translation (0, 0, 3).
        output.Get(row, 3) = worldMatrix.Get(row, 2) * (1.0f + reach);
        output.Get(3, row) = 0.0f;
    }
    output.Get(3, 3) = 1.0f;

    // The inverse of the output matrix with its axes at unit average length, scaled back.
    float squared = 0.0f;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            squared += output.Get(row, column) * output.Get(row, column);
    // The mean squared axis length. Axes scaled by 10 sum to 300, giving 100 and a scale of 0.1,
    // so the inversion works on axes of length 1 and very small or large transforms don't push the
    // determinant to an extreme.
    const float average = squared / 3.0f;
    Matrix4x4f& inverse = matrices.lineSpace;
    std::memset(inverse.m_Data, 0, sizeof(inverse.m_Data));
    // The negated test also catches NaN. A degenerate transform returns with lineSpace all zero,
    // while outputMatrix is already filled in.
    if (!(average >= 1e-30f))
        return matrices;
    const float scale = 1.0f / std::sqrt(average);
    Matrix4x4f normalised = output;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            normalised.Get(row, column) *= scale;
    if (!InvertMatrix4x4Full(normalised, inverse))
    {
        // Clears whatever the failed inversion left, so both failure paths return the same zero
        // matrix.
        std::memset(inverse.m_Data, 0, sizeof(inverse.m_Data));
        return matrices;
    }
    // All four columns are scaled, though only the three axes were normalised. The inverse's
    // translation was computed through the enlarged inverse axes, so it carries the same factor 1
    // / scale and needs the same correction.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            inverse.Get(row, column) *= scale;
    return matrices;
}

int FillLineRenderNode(Renderer& renderer, RenderNodeQueue& queue, const RenderNodeAddContext& context, const LineGeometryRecord& geometry, uint32_t batchKey)
{
    if (geometry.vertexCount == 0)
        return -1;
    LineRenderNodeData* data = AllocateLineNodeData(*context.pages);
    if (data == nullptr)
        return -1;
    // The qualified name calls the base version directly, even where a derived class overrides it,
    // so an override can use this function without calling itself.
    const int index = renderer.Renderer::FillRenderNode(queue, context);
    if (index == -1)
        return -1;
    FinishLineNode(queue.GetNode(index), data, geometry, batchKey);
    return index;
}

// Consumes the run of scene nodes with the given renderer type and stops at the first other one,
// leaving context.position there for the caller. Every path that skips a renderer must advance the
// position, or the loop would never end.
void PrepareLineRenderNodes(RenderNodePrepareContext& context, int rendererType, bool onMainThread, LineGeometryOfRenderer geometryOf, uint32_t batchKey)
{
    while (context.position < context.end)
    {
        const SceneNode& record = context.CurrentSceneNode();
        if (record.renderer == nullptr || record.renderer->GetRendererType() != rendererType)
            break;
        Renderer& renderer = static_cast<Renderer&>(*record.renderer);
        // Bound by reference, so geometryOf has to return a record that outlives this iteration's
        // use of it.
        const LineGeometryRecord& geometry = geometryOf(renderer);
        if (record.IsRemoved() || geometry.vertexCount == 0)
        {
            ++context.position;
            continue;
        }
        LineRenderNodeData* data = AllocateLineNodeData(context.pages);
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
        if (!BuildRenderNodeCommon(context, renderer, sources, onMainThread))
        {
            ++context.position;
            continue;
        }
        FinishLineNode(context.nodes[context.nodeIndex], data, geometry, batchKey);
        // Advanced here only once a node is complete. Skipped renderers move the position but not
        // this index, so the nodes stay contiguous.
        ++context.nodeIndex;
        ++context.position;
    }
}

void LineNodeDraw(const RenderNode* nodes, int nodeIndex, int subsetIndex, void* extra)
{
    GetGfxDevice().EndDynamicVBOGeometryJobs();
    LineRenderNodeDraw(nodes, nodeIndex, DrawChannels(nodes[nodeIndex], extra), subsetIndex);
}

namespace
{
    const char kWidthMultiplierAttribute[] = "m_Parameters.widthMultiplier";
}

// A binding without a target reads as 0, and writing to it does nothing.
float LineWidthAnimationBinding::GetFloatValue(const BoundCurve& bound) const
{
    return bound.targetObject != nullptr ? m_Read(*bound.targetObject).widthMultiplier : 0.0f;
}

void LineWidthAnimationBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    if (bound.targetObject != nullptr)
        m_Write(*bound.targetObject).widthMultiplier = value;
}

bool LineWidthAnimationBinding::GenerateBinding(const char* attribute, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const
{
    if (isObjectReferenceCurve || attribute == nullptr || std::strcmp(attribute, kWidthMultiplierAttribute) != 0)
        return false;
    // Only the hash of the name is stored; BindValue later compares it with the hash of the same
    // constant, so both must use the same string and hash function.
    out.attribute = GenericPropertyHash(attribute);
    return true;
}

const TypeRecord* LineWidthAnimationBinding::BindValue(Object&, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const
{
    if (record.isObjectReferenceCurve || record.attribute != GenericPropertyHash(kWidthMultiplierAttribute))
        return nullptr;
    // There is a single animated value, so the index carries no information and is always 0.
    outIndex = 0;
    return TYPEOF_BUILTIN(float);
}

// The box around the points grows by half the multiplier on every axis, since the strip may face
// any direction. Points from (0, 0, 0) to (10, 0, 0) with multiplier 2 give centre (5, 0, 0) and
// extents (6, 1, 1).
AABB LinePointsBounds(const Vector3f& minimum, const Vector3f& maximum, float widthMultiplier)
{
    const float half = widthMultiplier * 0.5f;
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f + Vector3f(half, half, half));
}
