#pragma once
// The trail renderer: a fading ribbon behind a moving object. Whenever its transform moves farther
// than the minimum distance from the newest point, the world position is recorded with the time;
// points older than the lifetime are dropped. Each frame the strip from the current position back
// through the points, newest first, is built like a line's (one job per trail, one dynamic-buffer
// chunk per camera). Points live in a copy-on-write ring, so a strip job reads its own reference.
#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/LineRenderer/LineGeometry.h"
#include "Runtime/Graphics/LineStripJobs.h"
#include "Runtime/Math/Vector3.h"

struct CameraRenderInfo;

class TrailRenderer : public Renderer
{
public:
    TrailRenderer(MemLabelId label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    const TypeRecord* GetType() const override { return TYPEOF(TrailRenderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(TrailRenderer); }

    void CheckConsistency() override;
    // Lifetime 5 s, minimum distance 0.1, default parameters, no points; the autodestruct flag stays.
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int FillRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context) override;

    // Records (position, time) unless the trail has points and the newest lies within the minimum
    // distance (compared squared, strictly greater records). A full ring doubles, keeping the age order.
    void AddPoint(const Vector3f& position, float time);
    // Drops the points older than the lifetime at time, oldest first. Mode 1 with autodestruct, after
    // points were alive and with none left, destroys the game object at its next update while the world
    // plays; mode 0 never does.
    void RemoveExpiredPoints(int mode, float time);

    // The points newest first.
    int GetPointCount() const { return m_PointCount; }
    const TrailPoint& GetPointFromNewest(int age) const;
    int GetRingCapacity() const { return int(m_Points->data.size()); }

    float GetTime() const { return m_Time; }
    void SetTime(float seconds) { m_Time = seconds; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool value) { m_Autodestruct = value; }

    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetWritableParameters();

    // The points' box (min, max); empty is +infinity, -infinity.
    const Vector3f& GetPointsMin() const { return m_PointsMin; }
    const Vector3f& GetPointsMax() const { return m_PointsMax; }

    const LineGeometryRecord& GetGeometry() const { return m_Geometry; }

    // The renderer-update pass for a moved transform: records the position (first the previous
    // frame's one when the trail is empty), drops expired points, refreshes the box and the bounds.
    void UpdateFromTransform(const Matrix4x4f& worldMatrix, uint32_t transformType, int frameNumber, AABB* sceneBounds, float time);

    // The strips of a camera's visible trails.
    static void ScheduleGeometry(BaseRenderer* const* renderers, int count, const CameraRenderInfo& info);

private:
    void RecomputePointsBox();
    void UpdateBounds(const Vector3f& currentPosition, const Matrix4x4f& worldMatrix, uint32_t transformType, int frameNumber, AABB* sceneBounds);

    uint8_t m_BoxDirty = 1;
    uint8_t m_HadLivePoints = 0;
    TrailPoints* m_Points;
    int32_t m_HeadIndex = 0;
    int32_t m_OldestIndex = 0;
    int32_t m_PointCount = 0;
    Vector3f m_PointsMin;
    Vector3f m_PointsMax;
    LineParameters* m_Parameters;
    float m_Time = 5.0f;
    float m_MinVertexDistance = 0.1f;
    bool m_Autodestruct = false;
    bool m_HasPreviousMatrix = false;
    LineGeometryRecord m_Geometry;
};

// The class with its render-node preparation, point recording on transform changes, strip
// scheduling and the width binding.
void ProvideTrailRendererClassImplementation();
