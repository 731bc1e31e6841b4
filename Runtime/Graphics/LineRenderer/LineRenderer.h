#pragma once
// The line renderer: a polyline through its positions drawn as one camera-facing or
// transform-aligned strip. Positions and width, colour and shape settings live in copy-on-write
// blocks, so that the strip jobs of a frame read them on worker threads while the main thread goes on
// changing the renderer. Each camera's visible lines are built into one shared chunk of the device's
// dynamic vertex buffer; the render node draws this renderer's range of it.
#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/LineRenderer/LineGeometry.h"
#include "Runtime/Graphics/LineStripJobs.h"
#include "Runtime/Math/Vector3.h"

struct CameraRenderInfo;

class LineRenderer : public Renderer
{
public:
    LineRenderer(MemLabelId label, ObjectCreationMode mode);
    ~LineRenderer() override;

    const TypeRecord* GetType() const override { return TYPEOF(LineRenderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(LineRenderer); }

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // The parameters made private and consistent (see LineParameters::MakeConsistent).
    void CheckConsistency() override;
    // Two positions (0, 0, 0) and (0, 0, 1) in world space, no loop, default parameters.
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The node of this frame's strip; none (-1) when nothing was built for it.
    int FillRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context) override;

    // A negative count logs an error and is taken as 0; new positions are (0, 0, 0).
    void SetPositionsCount(int count);
    int GetPositionsCount() const { return int(m_Positions->data.size()); }
    // An index outside 0..count-1 logs an error and changes nothing.
    void SetPosition(int index, const Vector3f& position);
    const Vector3f& GetPosition(int index) const { return m_Positions->data[size_t(index)]; }

    // The value of the width curve's first key becomes width / multiplier; a curve without keys gets
    // the key (0, width / multiplier).
    void SetStartWidth(float width);
    // The last key of a curve with two or more keys takes width / multiplier; a shorter curve gets the
    // key (1, width / multiplier) added.
    void SetEndWidth(float width);

    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool value);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool value);

    const LineParameters& GetParameters() const { return *m_Parameters; }
    // The parameters to change: the renderer's block, made private first.
    LineParameters& GetWritableParameters();
    const LinePositions& GetPositionsBlock() const { return *m_Positions; }
    // Takes a reference on the other renderer's positions and parameters instead of its own: a
    // duplicate shares them until either writes.
    void ShareLineOf(const LineRenderer& other);

    // This frame's strip (vertex count 0: nothing to draw).
    const LineGeometryRecord& GetGeometry() const { return m_Geometry; }

    // The bounds from the positions under the world matrix (see the renderer-update pass).
    void UpdateBounds(const Matrix4x4f& worldMatrix, uint32_t transformType, int frameNumber, AABB* sceneBounds);

    // The strips of a camera's visible line renderers: one job each, one chunk for all of them.
    static void ScheduleGeometry(BaseRenderer* const* renderers, int count, const CameraRenderInfo& info);

private:
    LineParameters* m_Parameters;
    LinePositions* m_Positions;
    LineGeometryRecord m_Geometry;
    bool m_UseWorldSpace = true;
    bool m_Loop = false;
};

// The class with its render-node preparation, bounds update, strip scheduling, the old field name
// and the width binding.
void ProvideLineRendererClassImplementation();
