/*
 * Builds the vertex strips of polylines for each camera and keeps the renderers' bounds in step
 * with their points and transforms. Setters work on copy-on-write blocks of positions and
 * parameters, which duplicates and running strip jobs may share. ScheduleGeometry picks the
 * matrices, adds one job per drawable line and leaves a geometry record in the renderer; the node
 * preparation then reads that record, so scheduling has to come first. Class initialization
 * connects these steps, the bounds pass and the width binding to the engine.
 */
#include "Runtime/Graphics/LineRenderer/LineRenderer.h"

#include <algorithm>
#include <limits>

#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/LineStrip.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformMath.h"

namespace
{
    // ---- Bounds from transform changes --------------------------------------------------------------

    void ProcessChangedLineRenderers(void* userData, uint32_t, const TransformAccess* accesses, const uint64_t*, uint32_t count)
    {
        RendererUpdateJobContext& context = *static_cast<RendererUpdateJobContext*>(userData);
        for (uint32_t i = 0; i < count; ++i)
        {
            // A changed transform need not belong to a line: its slot may be empty, it may have no
            // game object, or the object may have no line renderer. Such entries are skipped.
            Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
            GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            LineRenderer* renderer = go != nullptr ? go->QueryComponent<LineRenderer>() : nullptr;
            if (renderer == nullptr)
                continue;
            renderer->UpdateBounds(CalculateLocalToWorldMatrix(accesses[i]), uint32_t(ComputeTransformType(accesses[i])), context.frameNumber,
                                   const_cast<AABB*>(context.sceneBounds));
        }
    }

    // ---- Render nodes --------------------------------------------------------------------------------

    const LineGeometryRecord& GeometryOfLine(const Renderer& renderer) { return static_cast<const LineRenderer&>(renderer).GetGeometry(); }

    void PrepareLinesMainThread(RenderNodePrepareContext& context)
    {
        PrepareLineRenderNodes(context, kRendererTypeLine, true, &GeometryOfLine, kLineNodeBatchKey);
    }
    void PrepareLinesJob(RenderNodePrepareContext& context) { PrepareLineRenderNodes(context, kRendererTypeLine, false, &GeometryOfLine, kLineNodeBatchKey); }

    // ---- The width binding ---------------------------------------------------------------------------

    const LineParameters& ReadLineParameters(Object& bound) { return static_cast<LineRenderer&>(bound).GetParameters(); }
    // Unshares before handing the block out, so an animated width changes this renderer and not a
    // duplicate or a running job that shares the block.
    LineParameters& WriteLineParameters(Object& bound) { return static_cast<LineRenderer&>(bound).GetWritableParameters(); }
    LineWidthAnimationBinding s_WidthBinding(&ReadLineParameters, &WriteLineParameters);
    bool s_WidthBindingRegistered = false;

    void ScheduleLines(BaseRenderer* const* renderers, int count, const CameraRenderInfo& info) { LineRenderer::ScheduleGeometry(renderers, count, info); }

    void InitializeLineRendererClass()
    {
        RegisterRendererTypeCallbacks(kRendererTypeLine, &PrepareLinesMainThread, &PrepareLinesJob);
        // Bounds updates are driven by transform changes, so without a change dispatcher the type
        // is not registered for them.
        if (GetTransformChangeDispatchPtr() != nullptr)
            GetRendererUpdateManager().RegisterRendererType(kRendererTypeLine, 0, &ProcessChangedLineRenderers, &RendererUpdateManager::CreateDefaultJobContext,
                                                            &RendererUpdateManager::CreateDefaultJobContextForRenderer,
                                                            &RendererUpdateManager::DestroyDefaultJobContext);
        (void)GetGlobalCallbacks().rendererWillRender[kRendererTypeLine].Register(&ScheduleLines);
        // The animation module may be absent. The flag records that the binding was made, so that
        // cleanup undoes only what was done here.
        if (IAnimation* animation = GetIAnimation())
        {
            animation->RegisterBindingHandler(TYPEOF(LineRenderer), kLineRendererBindingKind, &s_WidthBinding);
            s_WidthBindingRegistered = true;
        }
    }

    void CleanupLineRendererClass()
    {
        RegisterRendererTypeCallbacks(kRendererTypeLine, nullptr, nullptr);
        GetGlobalCallbacks().rendererWillRender[kRendererTypeLine].Unregister(&ScheduleLines);
        if (s_WidthBindingRegistered)
        {
            if (IAnimation* animation = GetIAnimation())
                animation->UnregisterBinding(TYPEOF(LineRenderer), kLineRendererBindingKind);
            s_WidthBindingRegistered = false;
        }
    }

    // Key i of the curve takes the value (the keys stay in time order: only the value changes).
    void SetKeyValue(AnimationCurve& curve, int index, float value)
    {
        // The key is copied whole, so its time, slopes and weights survive the change of value.
        // The old key has to go before the copy is added, since both have the same time. The
        // removed range is half-open: index 2 removes the keys from 2 up to, but not including, 3.
        AnimationCurve::Keyframe key = curve.GetKey(index);
        key.value = value;
        curve.RemoveKeyRange(index, index + 1);
        (void)curve.AddKey(key);
    }
}

LineRenderer::LineRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererTypeLine, label, mode), m_Parameters(LineParameters::Create(label)), m_Positions(LinePositions::Create(label))
{
    // Lines draw no motion vectors and use no probes unless asked.
    m_RendererData.flags &= ~uint32_t((3u << kRendererMotionVectorsShift) | kRendererReflectionProbeUsageMask | kRendererLightProbeUsageMask);
}

LineRenderer::~LineRenderer()
{
    m_Parameters->Release();
    m_Positions->Release();
}

void LineRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeAfterLoad(mode);
    NotifySceneNodeChanged();
}

void LineRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    LineParameters::Unshare(m_Parameters).MakeConsistent();
}

void LineRenderer::Reset()
{
    Renderer::Reset();
    m_UseWorldSpace = true;
    m_Loop = false;
    dynamic_array<Vector3f>& positions = LinePositions::Unshare(m_Positions).data;
    positions.resize_uninitialized(2);
    positions[0] = Vector3f(0, 0, 0);
    positions[1] = Vector3f(0, 0, 1);
    LineParameters::Unshare(m_Parameters).Reset();
}

void LineRenderer::SetPositionsCount(int count)
{
    if (count < 0)
    {
        ErrorStringObject("LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!", GetInstanceID());
        count = 0;
    }
    // Shrinking drops positions from the end. A count of 0 or 1 is accepted, but ScheduleGeometry
    // builds no strip for it.
    LinePositions::Unshare(m_Positions).data.resize_initialized(size_t(count), Vector3f(0, 0, 0));
    NotifySceneNodeChanged();
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    dynamic_array<Vector3f>& positions = LinePositions::Unshare(m_Positions).data;
    if (index < 0 || size_t(index) >= positions.size())
        ErrorStringObject("LineRenderer.SetPosition index out of bounds!", GetInstanceID());
    else
        positions[size_t(index)] = position;
    NotifySceneNodeChanged();
}

void LineRenderer::SetStartWidth(float width)
{
    LineParameters& parameters = LineParameters::Unshare(m_Parameters);
    AnimationCurve& curve = parameters.widthCurve;
    // Key values are relative to the multiplier: with a multiplier of 2, a width of 0.5 is stored
    // as 0.25, and 0.25 times 2 gives 0.5 again. A later change of the multiplier therefore scales
    // this end too.
    const float value = width / parameters.widthMultiplier;
    if (curve.GetKeyCount() == 0)
        (void)curve.AddKey(AnimationCurve::Keyframe(0.0f, value));
    else
        SetKeyValue(curve, 0, value);
}

void LineRenderer::SetEndWidth(float width)
{
    LineParameters& parameters = LineParameters::Unshare(m_Parameters);
    AnimationCurve& curve = parameters.widthCurve;
    const float value = width / parameters.widthMultiplier;
    // A single key counts as the start, so the end gets a key of its own. With a multiplier of 4,
    // width 1 turns the curve (0, 0.5) into (0, 0.5), (1, 0.25).
    if (curve.GetKeyCount() > 1)
        SetKeyValue(curve, curve.GetKeyCount() - 1, value);
    else
        (void)curve.AddKey(AnimationCurve::Keyframe(1.0f, value));
}

void LineRenderer::SetUseWorldSpace(bool value)
{
    m_UseWorldSpace = value;
    NotifySceneNodeChanged();
}

void LineRenderer::SetLoop(bool value) { m_Loop = value; }

LineParameters& LineRenderer::GetWritableParameters() { return LineParameters::Unshare(m_Parameters); }

void LineRenderer::ShareLineOf(const LineRenderer& other)
{
    if (&other == this)
        return;
    // Each block of the other renderer gains a reference for this one, and the references on the
    // old blocks are given up. If the two already share a block, its count goes up and down by one
    // and ends unchanged.
    other.m_Parameters->AddRef();
    other.m_Positions->AddRef();
    m_Parameters->Release();
    m_Positions->Release();
    m_Parameters = other.m_Parameters;
    m_Positions = other.m_Positions;
    NotifySceneNodeChanged();
}

void LineRenderer::UpdateBounds(const Matrix4x4f& worldMatrix, uint32_t transformType, int frameNumber, AABB* sceneBounds)
{
    const dynamic_array<Vector3f>& positions = m_Positions->data;
    AABB worldBox;
    AABB localBox;
    if (positions.empty())
    {
        worldBox = AABB(worldMatrix.GetPosition(), Vector3f(0, 0, 0));
        localBox = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    else
    {
        // Both corners start at the first point and not at zero, or the box of a distant line
        // would reach back to the origin.
        Vector3f minimum = positions[0];
        Vector3f maximum = positions[0];
        for (const Vector3f& p : positions)
            for (int axis = 0; axis < 3; ++axis)
            {
                minimum[axis] = std::min(minimum[axis], p[axis]);
                maximum[axis] = std::max(maximum[axis], p[axis]);
            }
        // Points (0, 0, 0) and (0, 0, 1) with a multiplier of 0.5 give a box from (-0.25, -0.25,
        // -0.25) to (0.25, 0.25, 1.25).
        const AABB box = LinePointsBounds(minimum, maximum, m_Parameters->widthMultiplier);
        if (m_UseWorldSpace)
        {
            worldBox = box;
            // World-space points do not follow the transform, so the world box is taken directly
            // and the local one is derived through the inverse. A matrix without an inverse, such
            // as one with a zero scale, gives a local box of no size and leaves the world box as
            // it is.
            Matrix4x4f worldToLocal;
            if (InvertMatrix4x4Full(worldMatrix, worldToLocal))
                TransformAABB(box, worldToLocal, localBox);
            else
                localBox = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        }
        else
        {
            localBox = box;
            TransformAABB(box, worldMatrix, worldBox);
        }
    }
    m_RendererData.localBounds = localBox;
    // The world box is stored after this call, so the box computed above is the one that stays,
    // whatever the call writes.
    ApplyTransformUpdate(worldMatrix, transformType, frameNumber, nullptr);
    m_RendererData.worldBounds = worldBox;
    // The scene handle is the index into the array, so only a renderer that is in the scene writes
    // an entry.
    if (sceneBounds != nullptr && IsInScene())
        sceneBounds[GetSceneHandle()] = worldBox;
}

void LineRenderer::ScheduleGeometry(BaseRenderer* const* renderers, int count, const CameraRenderInfo& info)
{
    if (count <= 0)
        return;
    LineStripJobBatch batch(count);
    dynamic_array<LineRenderer*> scheduled(kMemTempAlloc);
    const LineStripMatrices faceView = FaceViewStripMatrices(info.worldToCamera);
    for (int i = 0; i < count; ++i)
    {
        LineRenderer& line = *static_cast<LineRenderer*>(renderers[i]);
        // Cleared before the checks, so that a line skipped below has a vertex count of 0 and gets
        // no node, instead of still pointing at an earlier strip.
        line.m_Geometry = LineGeometryRecord();
        const int positionCount = line.GetPositionsCount();
        if (positionCount < 2)
            continue;
        const LineParameters& parameters = *line.m_Parameters;
        const bool lit = parameters.generateLightingData;
        const uint64_t vertexCount = LineStripVertexCount(positionCount, line.m_Loop, parameters);
        // A strip that fails the size check is left out whole, before its count is narrowed to 32
        // bits for the batch.
        if (!CheckLineStripSize(vertexCount, lit, line.GetInstanceID()))
            continue;

        LineStripMatrices matrices = faceView;
        if (parameters.alignment == kLineAlignmentTransformPlane)
        {
            // The largest extent of the world box is the reach: extents (3, 1, 2) give 3, which
            // puts the output matrix's origin at 1 + 3 = 4 times the third axis.
            const Vector3f& extent = line.m_RendererData.worldBounds.m_Extent;
            matrices = TransformPlaneStripMatrices(line.m_RendererData.worldMatrix, std::max(extent.x, std::max(extent.y, extent.z)));
        }
        // Local positions must pass through the world matrix before line space, so the world
        // matrix stands on the right.
        if (!line.m_UseWorldSpace)
            matrices.lineSpace = matrices.lineSpace * line.m_RendererData.worldMatrix;

        uint32_t byteOffset = 0;
        LineStripJob& job = batch.Add(uint32_t(vertexCount), lit, &byteOffset);
        // The job reads both blocks on a worker thread and so gets references of its own. While it
        // holds them, a setter that unshares writes to a copy, and destroying the renderer does
        // not free what the job reads.
        line.m_Parameters->AddRef();
        line.m_Positions->AddRef();
        job.parameters = line.m_Parameters;
        job.positions = line.m_Positions;
        // A loop counts one more point for the way back to the start: 4 positions make 5 points
        // and 4 segments.
        job.pointCount = positionCount + (line.m_Loop ? 1 : 0);
        job.loop = line.m_Loop;
        job.lineSpace = matrices.lineSpace;
        job.outputMatrix = matrices.outputMatrix;

        line.m_Geometry.vertexOffset = byteOffset;
        line.m_Geometry.lightingData = lit ? 1 : 0;
        line.m_Geometry.vertexCount = vertexCount;
        scheduled.push_back(&line);
    }
    if (batch.GetCount() == 0)
        return;
    DynamicVBOChunkHandle chunk;
    batch.Schedule(GetGfxDevice(), &chunk);
    // Add gives the offsets at once, but the chunk is known only after scheduling, so the handle
    // is filled in here, the same one for each line of the batch.
    for (LineRenderer* line : scheduled)
        line->m_Geometry.chunk = chunk;
}

int LineRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context)
{
    return FillLineRenderNode(*this, queue, context, m_Geometry, kLineNodeBatchKey);
}

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    // Reading writes straight into the blocks, so both are made private first, or loading one
    // renderer would change its duplicates. Writing out leaves them shared.
    if (transfer.IsReading())
    {
        (void)LinePositions::Unshare(m_Positions);
        (void)LineParameters::Unshare(m_Parameters);
    }
    transfer.Transfer(m_Positions->data, "m_Positions");
    transfer.Align();
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    transfer.Transfer(m_Loop, "m_Loop");
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(LineRenderer)

void ProvideLineRendererClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::LineRenderer, ConcreteClassImplementation<LineRenderer>(&InitializeLineRendererClass, &CleanupLineRendererClass));
}
