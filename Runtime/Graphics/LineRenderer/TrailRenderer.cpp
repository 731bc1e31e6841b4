/*
 * Records the world positions of moving objects in a ring and turns the points still alive into
 * strips for a camera. A transform change leads through ProcessChangedTrailRenderers to
 * UpdateFromTransform, which adds and drops points and refreshes the bounds; ScheduleTrails leads
 * to ScheduleGeometry, which drops points again and queues strip jobs. The geometry record filled
 * by the second path is what the render-node functions read, so scheduling has to come before
 * them. Head index, oldest index and count describe the ring together and must change together.
 * The point and parameter blocks are reference-counted and are unshared before a write.
 */
#include "Runtime/Graphics/LineRenderer/TrailRenderer.h"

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
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformMath.h"

namespace
{
    const float kInfinity = std::numeric_limits<float>::infinity();

    // The time manager's frame time (0 before there is one).
    float CurrentTrailTime()
    {
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? float(time->GetCurTime()) : 0.0f;
    }

    // The five colours older data kept instead of a gradient.
    struct DeprecatedTrailColors
    {
        ColorRGBA32 colors[5];
        DeprecatedTrailColors()
        {
            for (ColorRGBA32& color : colors)
                color = ColorRGBA32(255, 255, 255, 255);
        }
        static const char* GetTypeString() { return "DeprecatedColors"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
            for (int i = 0; i < 5; ++i)
                transfer.Transfer(colors[i], kNames[i]);
        }
    };

    // ---- Point recording from transform changes ------------------------------------------------------

    void ProcessChangedTrailRenderers(void* userData, uint32_t, const TransformAccess* accesses, const uint64_t*, uint32_t count)
    {
        RendererUpdateJobContext& context = *static_cast<RendererUpdateJobContext*>(userData);
        // The time is read once for the whole batch, so points recorded in the same pass carry the
        // same stamp.
        const float time = CurrentTrailTime();
        for (uint32_t i = 0; i < count; ++i)
        {
            // An access names just a slot in a hierarchy, so the trail is reached through the
            // transform's game object; an entry that lacks a transform, an object or a trail is
            // passed over.
            Transform* transform = accesses[i].hierarchy->transforms[accesses[i].index];
            GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            TrailRenderer* renderer = go != nullptr ? go->QueryComponent<TrailRenderer>() : nullptr;
            if (renderer == nullptr)
                continue;
            renderer->UpdateFromTransform(CalculateLocalToWorldMatrix(accesses[i]), uint32_t(ComputeTransformType(accesses[i])), context.frameNumber,
                                          const_cast<AABB*>(context.sceneBounds), time);
        }
    }

    // ---- Render nodes --------------------------------------------------------------------------------

    const LineGeometryRecord& GeometryOfTrail(const Renderer& renderer) { return static_cast<const TrailRenderer&>(renderer).GetGeometry(); }

    void PrepareTrailsMainThread(RenderNodePrepareContext& context)
    {
        PrepareLineRenderNodes(context, kRendererTypeTrail, true, &GeometryOfTrail, kTrailNodeBatchKey);
    }
    void PrepareTrailsJob(RenderNodePrepareContext& context) { PrepareLineRenderNodes(context, kRendererTypeTrail, false, &GeometryOfTrail, kTrailNodeBatchKey); }

    // ---- The width binding ---------------------------------------------------------------------------

    const LineParameters& ReadTrailParameters(Object& bound) { return static_cast<TrailRenderer&>(bound).GetParameters(); }
    // Goes through the unsharing getter, so an animated width does not change a block that a
    // scheduled strip job still reads.
    LineParameters& WriteTrailParameters(Object& bound) { return static_cast<TrailRenderer&>(bound).GetWritableParameters(); }
    LineWidthAnimationBinding s_TrailWidthBinding(&ReadTrailParameters, &WriteTrailParameters);
    // Remembers that the animation module was present at initialisation, so cleanup unregisters
    // the handler just when one was registered.
    bool s_TrailWidthBindingRegistered = false;

    void ScheduleTrails(BaseRenderer* const* renderers, int count, const CameraRenderInfo& info) { TrailRenderer::ScheduleGeometry(renderers, count, info); }

    void InitializeTrailRendererClass()
    {
        RegisterRendererTypeCallbacks(kRendererTypeTrail, &PrepareTrailsMainThread, &PrepareTrailsJob);
        if (GetTransformChangeDispatchPtr() != nullptr)
            GetRendererUpdateManager().RegisterRendererType(kRendererTypeTrail, 0, &ProcessChangedTrailRenderers,
                                                            &RendererUpdateManager::CreateDefaultJobContext,
                                                            &RendererUpdateManager::CreateDefaultJobContextForRenderer,
                                                            &RendererUpdateManager::DestroyDefaultJobContext);
        (void)GetGlobalCallbacks().rendererWillRender[kRendererTypeTrail].Register(&ScheduleTrails);
        if (IAnimation* animation = GetIAnimation())
        {
            animation->RegisterBindingHandler(TYPEOF(TrailRenderer), kTrailRendererBindingKind, &s_TrailWidthBinding);
            s_TrailWidthBindingRegistered = true;
        }
    }

    void CleanupTrailRendererClass()
    {
        RegisterRendererTypeCallbacks(kRendererTypeTrail, nullptr, nullptr);
        GetGlobalCallbacks().rendererWillRender[kRendererTypeTrail].Unregister(&ScheduleTrails);
        if (s_TrailWidthBindingRegistered)
        {
            if (IAnimation* animation = GetIAnimation())
                animation->UnregisterBinding(TYPEOF(TrailRenderer), kTrailRendererBindingKind);
            s_TrailWidthBindingRegistered = false;
        }
    }
}

// The reference to each block obtained from Create belongs to the trail and is given back in the
// destructor. The box starts inverted, which is how an empty box is told apart in UpdateBounds.
TrailRenderer::TrailRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererTypeTrail, label, mode), m_Points(TrailPoints::Create(label)), m_PointsMin(kInfinity, kInfinity, kInfinity),
      m_PointsMax(-kInfinity, -kInfinity, -kInfinity), m_Parameters(LineParameters::Create(label))
{
    // Trails use no probes unless asked; they keep the motion-vector default.
    m_RendererData.flags &= ~uint32_t(kRendererReflectionProbeUsageMask | kRendererLightProbeUsageMask);
}

TrailRenderer::~TrailRenderer()
{
    m_Parameters->Release();
    m_Points->Release();
}

void TrailRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // MakeConsistent writes to the block, so it has to work on an unshared one.
    LineParameters::Unshare(m_Parameters).MakeConsistent();
}

void TrailRenderer::Reset()
{
    Renderer::Reset();
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    LineParameters::Unshare(m_Parameters).Reset();
    // The ring's capacity is the size of this array, so clearing it takes the capacity to zero and
    // the head, oldest index and count have to be zeroed with it.
    TrailPoints::Unshare(m_Points).data.clear();
    m_HeadIndex = 0;
    m_OldestIndex = 0;
    m_PointCount = 0;
    m_PointsMin = Vector3f(kInfinity, kInfinity, kInfinity);
    m_PointsMax = Vector3f(-kInfinity, -kInfinity, -kInfinity);
    m_BoxDirty = 1;
}

LineParameters& TrailRenderer::GetWritableParameters() { return LineParameters::Unshare(m_Parameters); }

// The ring must have at least one slot, because its size is the divisor. The added capacity brings
// a negative remainder back into range: with head 1, age 3 and 4 slots, -2 % 4 is -2, then 2, so
// slot 2 is read.
const TrailPoint& TrailRenderer::GetPointFromNewest(int age) const
{
    const int capacity = int(m_Points->data.size());
    return m_Points->data[size_t(((m_HeadIndex - age) % capacity + capacity) % capacity)];
}

void TrailRenderer::AddPoint(const Vector3f& position, float time)
{
    // The test comes before Unshare, so a rejected position does not cost a copy of the ring. An
    // empty trail skips it and accepts whatever position comes first.
    if (m_PointCount > 0)
    {
        const Vector3f offset = position - m_Points->data[size_t(m_HeadIndex)].position;
        if (Dot(offset, offset) <= m_MinVertexDistance * m_MinVertexDistance)
            return;
    }
    dynamic_array<TrailPoint>& ring = TrailPoints::Unshare(m_Points).data;
    const int capacity = int(ring.size());
    // There is a free slot after the head. This also holds once all points have expired: with 4
    // slots and the last point in slot 2, the oldest index has moved on to 3, and the next point
    // lands in slot 3, so head and oldest agree again.
    if (m_PointCount < capacity)
        m_HeadIndex = (m_HeadIndex + 1) % capacity;
    else
    {
        // Full: the ring unrolled in age order from slot 0, then one slot more.
        if (capacity > 0)
            std::rotate(ring.begin(), ring.begin() + m_OldestIndex, ring.begin() + capacity);
        // With 4 slots, oldest 2 and head 1, the rotation puts the oldest point in slot 0 and the
        // newest in slot 3; the new slot 4 equals the old count and becomes the head. Without the
        // rotation the new slot would lie in the middle of the age order. An empty ring gets its
        // first slot the same way.
        ring.push_back(TrailPoint());
        m_OldestIndex = 0;
        m_HeadIndex = m_PointCount;
    }
    ++m_PointCount;
    ring[size_t(m_HeadIndex)] = TrailPoint{position, time};
}

void TrailRenderer::RemoveExpiredPoints(int mode, float time)
{
    const dynamic_array<TrailPoint>& ring = m_Points->data;
    const int capacity = int(ring.size());
    while (m_PointCount > 0)
    {
        // The scan stops at the first point that has not expired, so it relies on the times rising
        // from oldest to newest. The comparison is strict: with a lifetime of 5, a point recorded
        // at time 2 is still kept at time 7.
        if (time > ring[size_t(m_OldestIndex)].time + m_Time)
        {
            m_OldestIndex = (m_OldestIndex + 1) % capacity;
            --m_PointCount;
            // A box cannot be shrunk by dropping one point from it, so it is marked for a full
            // rebuild, which happens in the next UpdateFromTransform.
            m_BoxDirty = 1;
        }
        else
        {
            // Set in both modes, so a point seen alive by the transform pass also counts for the
            // autodestruct test below. A trail that has not had a point yet therefore does not
            // destroy its object.
            m_HadLivePoints = 1;
            break;
        }
    }
    if (m_PointCount == 0 && mode == 1 && m_Autodestruct && m_HadLivePoints != 0 && IsWorldPlaying())
    {
        GameObject* go = GetGameObjectPtr();
        if (go != nullptr && GetDelayedCallManagerPtr() != nullptr)
        {
            DestroyObjectDelayed(go, -100.0f);
            // Scheduled once: later passes before the destruction find nothing alive again.
            m_HadLivePoints = 0;
        }
    }
}

void TrailRenderer::RecomputePointsBox()
{
    // Starting from the inverted box, the first point sets both corners; with no points the box
    // stays inverted.
    m_PointsMin = Vector3f(kInfinity, kInfinity, kInfinity);
    m_PointsMax = Vector3f(-kInfinity, -kInfinity, -kInfinity);
    for (int age = 0; age < m_PointCount; ++age)
    {
        const Vector3f& p = GetPointFromNewest(age).position;
        for (int axis = 0; axis < 3; ++axis)
        {
            m_PointsMin[axis] = std::min(m_PointsMin[axis], p[axis]);
            m_PointsMax[axis] = std::max(m_PointsMax[axis], p[axis]);
        }
    }
}

void TrailRenderer::UpdateFromTransform(const Matrix4x4f& worldMatrix, uint32_t transformType, int frameNumber, AABB* sceneBounds, float time)
{
    const Vector3f current = worldMatrix.GetPosition();
    // The renderer data still holds the matrix of the previous update here, because UpdateBounds
    // passes on the new one at the end. Seeding from it makes the trail start where the object was
    // rather than where it has arrived.
    if (m_PointCount == 0 && m_HasPreviousMatrix)
        AddPoint(m_RendererData.worldMatrix.GetPosition(), time);
    AddPoint(current, time);
    RemoveExpiredPoints(0, time);
    if (m_BoxDirty != 0)
    {
        RecomputePointsBox();
        // The count can reach zero although AddPoint has just run: a move within the minimum
        // distance is rejected, and the older points may then expire. The box shrinks to the
        // current position, which is also the point that seeds the trail on the next update.
        if (m_PointCount == 0)
            m_PointsMin = m_PointsMax = current;
        m_BoxDirty = 0;
    }
    else if (m_PointCount > 0)
    {
        // Nothing was dropped, so the old box still holds and can just grow. If AddPoint rejected
        // the position, the newest point is already inside and nothing changes.
        const Vector3f& newest = GetPointFromNewest(0).position;
        for (int axis = 0; axis < 3; ++axis)
        {
            m_PointsMin[axis] = std::min(m_PointsMin[axis], newest[axis]);
            m_PointsMax[axis] = std::max(m_PointsMax[axis], newest[axis]);
        }
    }
    UpdateBounds(current, worldMatrix, transformType, frameNumber, sceneBounds);
    m_HasPreviousMatrix = true;
}

void TrailRenderer::UpdateBounds(const Vector3f& currentPosition, const Matrix4x4f& worldMatrix, uint32_t transformType, int frameNumber, AABB* sceneBounds)
{
    // An empty points box spans the current position alone.
    Vector3f minimum = currentPosition;
    // The strip begins at the current position even when that was too close to be recorded, so the
    // bounds have to include it besides the points.
    Vector3f maximum = currentPosition;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (m_PointsMin[axis] <= m_PointsMax[axis])
        {
            minimum[axis] = std::min(minimum[axis], m_PointsMin[axis]);
            maximum[axis] = std::max(maximum[axis], m_PointsMax[axis]);
        }
    }
    const AABB worldBox = LinePointsBounds(minimum, maximum, m_Parameters->widthMultiplier);
    Matrix4x4f worldToLocal;
    // This empty box at the origin remains when the matrix has no inverse, for example with a zero
    // scale.
    AABB localBox(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (InvertMatrix4x4Full(worldMatrix, worldToLocal))
        TransformAABB(worldBox, worldToLocal, localBox);
    m_RendererData.localBounds = localBox;
    ApplyTransformUpdate(worldMatrix, transformType, frameNumber, nullptr);
    // Assigned after ApplyTransformUpdate, so that the box computed from the points is the one
    // that stands. That call gets no scene bounds, and the scene's entry is written below from the
    // same box.
    m_RendererData.worldBounds = worldBox;
    if (sceneBounds != nullptr && IsInScene())
        sceneBounds[GetSceneHandle()] = worldBox;
}

void TrailRenderer::ScheduleGeometry(BaseRenderer* const* renderers, int count, const CameraRenderInfo& info)
{
    if (count <= 0)
        return;
    const float time = CurrentTrailTime();
    LineStripJobBatch batch(count);
    dynamic_array<TrailRenderer*> scheduled(kMemTempAlloc);
    const LineStripMatrices faceView = FaceViewStripMatrices(info.worldToCamera);
    for (int i = 0; i < count; ++i)
    {
        TrailRenderer& trail = *static_cast<TrailRenderer*>(renderers[i]);
        // Cleared before the early exits, so a trail skipped for this camera does not keep the
        // offsets and chunk of an earlier one.
        trail.m_Geometry = LineGeometryRecord();
        // Expiry has to run here too, because a trail that stands still gets no transform pass and
        // would otherwise keep its points.
        trail.RemoveExpiredPoints(1, time);
        if (trail.m_PointCount < 1)
            continue;
        const LineParameters& parameters = *trail.m_Parameters;
        const bool lit = parameters.generateLightingData;
        // The extra position is the current one, ahead of the recorded points. One point thus
        // gives two positions and, without corner or cap vertices, 4 vertices.
        const uint64_t vertexCount = LineStripVertexCount(trail.m_PointCount + 1, false, parameters);
        // No size limit applies to trails; only a strip the chunk's 32-bit sizes cannot hold is left out.
        if (vertexCount * LineStripVertexStride(lit) > 0xFFFFFFFFull)
            continue;

        LineStripMatrices matrices = faceView;
        if (parameters.alignment == kLineAlignmentTransformPlane)
        {
            // Half the longest side of the points' box: extents of 4, 1 and 2 give 2. An empty box
            // leaves it at 0.
            float reach = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
                if (trail.m_PointsMin[axis] <= trail.m_PointsMax[axis])
                    reach = std::max(reach, (trail.m_PointsMax[axis] - trail.m_PointsMin[axis]) * 0.5f);
            matrices = TransformPlaneStripMatrices(trail.m_RendererData.worldMatrix, reach);
        }

        Transform* transform = trail.GetGameObjectPtr() != nullptr ? trail.GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
        uint32_t byteOffset = 0;
        LineStripJob& job = batch.Add(uint32_t(vertexCount), lit, &byteOffset);
        // The job gets references of its own, so a later AddPoint or parameter change works on a
        // copy while the job reads the old blocks. Head and count are copied into the job for the
        // same reason.
        trail.m_Parameters->AddRef();
        trail.m_Points->AddRef();
        job.parameters = trail.m_Parameters;
        job.trailPoints = trail.m_Points;
        job.trailHead = trail.m_HeadIndex;
        job.trailCount = trail.m_PointCount;
        job.currentPosition = transform != nullptr ? transform->GetPosition() : trail.m_RendererData.worldMatrix.GetPosition();
        job.lineSpace = matrices.lineSpace;
        job.outputMatrix = matrices.outputMatrix;

        trail.m_Geometry.vertexOffset = byteOffset;
        trail.m_Geometry.lightingData = lit ? 1 : 0;
        trail.m_Geometry.vertexCount = vertexCount;
        // The chunk is known once the whole batch has been scheduled, so the trails are collected
        // here and receive it at the end. Skipped trails are not in the list and keep their
        // cleared record.
        scheduled.push_back(&trail);
    }
    if (batch.GetCount() == 0)
        return;
    DynamicVBOChunkHandle chunk;
    batch.Schedule(GetGfxDevice(), &chunk);
    for (TrailRenderer* trail : scheduled)
        trail->m_Geometry.chunk = chunk;
}

int TrailRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context)
{
    // The key has to be the one the prepare callbacks pass.
    return FillLineRenderNode(*this, queue, context, m_Geometry, kTrailNodeBatchKey);
}

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(2);
    // Reading fills the block in place, so it must not be shared at that moment; writing leaves it
    // as it is.
    if (transfer.IsReading())
        (void)LineParameters::Unshare(m_Parameters);
    transfer.Transfer(m_Time, "m_Time");
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    if (transfer.IsOldVersion(1))
    {
        // Two widths and five colours at even steps before the parameter block existed.
        float startWidth = 1.0f;
        float endWidth = 1.0f;
        DeprecatedTrailColors colors;
        transfer.Transfer(startWidth, "m_StartWidth");
        transfer.Transfer(endWidth, "m_EndWidth");
        transfer.Transfer(colors, "m_Colors");
        LineParameters& parameters = *m_Parameters;
        const float larger = std::max(startWidth, endWidth);
        // Keeps the curve values at 1 or below. Widths 4 and 2 give a multiplier of 4 with keys 1
        // and 0.5; widths 0.5 and 0.2 keep the multiplier at 1 and go into the keys unchanged.
        parameters.widthMultiplier = larger > 1.0f ? larger : 1.0f;
        const AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0f, startWidth / parameters.widthMultiplier),
                                                  AnimationCurve::Keyframe(1.0f, endWidth / parameters.widthMultiplier)};
        parameters.widthCurve.Assign(keys, keys + 2);
        GradientColorKey colorKeys[5];
        GradientAlphaKey alphaKeys[5];
        for (int i = 0; i < 5; ++i)
        {
            const ColorRGBA32& c = colors.colors[i];
            // The five colours land at 0, 0.25, 0.5, 0.75 and 1. Alpha goes into keys of its own,
            // so the colour keys carry 1.
            const float t = float(i) * 0.25f;
            colorKeys[i] = GradientColorKey{ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f), t};
            alphaKeys[i] = GradientAlphaKey{c.a / 255.0f, t};
        }
        parameters.colorGradient.SetColorKeys(colorKeys, 5);
        parameters.colorGradient.SetAlphaKeys(alphaKeys, 5);
    }
    // With autodestruct off, the record of earlier live points is dropped; if the flag is turned
    // on later, a point has to be seen alive again before the object can be destroyed.
    if (transfer.IsReading() && !m_Autodestruct)
        m_HadLivePoints = 0;
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(TrailRenderer)

void ProvideTrailRendererClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::TrailRenderer, ConcreteClassImplementation<TrailRenderer>(&InitializeTrailRendererClass, &CleanupTrailRendererClass));
}
