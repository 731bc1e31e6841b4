#pragma once
// Particle trails as camera-facing triangle strips: one strip per particle along the points the
// trail module recorded for it, or ribbons that join the particles themselves, oldest to youngest.
// The geometry set-up gives every renderer with trails one job of the pass's trail batch; the jobs
// write into one dynamic-VBO chunk drawn with strip topology, consecutive strips joined by repeated
// vertices (zero-area triangles).
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class LineStripWorkspace;
class MinMaxCurve;
class MinMaxGradient;
class ParticleModuleBlock;
class ParticleStore;
class ParticleSystem;
class TrailModule;
struct CameraRenderInfo;
struct GeometryJobData;
struct ParticleRenderData;
struct ParticleRendererSettings;

// Trail vertices: 24 bytes (position, colour, u, v) or, with lighting data, 52 bytes (position,
// normal, tangent with w 1, colour, u, v).
inline constexpr uint32_t kParticleTrailVertexStride = 24;
inline constexpr uint32_t kParticleLitTrailVertexStride = 52;

// One renderer's trail job of a camera pass.
struct alignas(16) ParticleTrailJobData
{
    MemLabelId label = kMemParticles;
    ParticleStore* store = nullptr;
    ParticleModuleBlock* modules = nullptr;
    // Points enter camera space through this: world to camera for world-space trails of a system
    // that does not simulate in world space (per-particle mode only), else simulation to camera.
    Matrix4x4f trailTransform = Matrix4x4f::identity;
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    Matrix4x4f simulationMatrix = Matrix4x4f::identity;
    Vector3f emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    uint8_t meshMode = 0;         // the renderer draws meshes: 3D sizes take the cube root
    uint8_t worldConversion = 0;  // heads go through simulationMatrix (the first trail transform case)
};

// What one particle's strip points share: the two curves, the particle's randoms, its base width
// and its colour.
struct TrailParticleAttributes
{
    const MinMaxCurve* widthOverTrail = nullptr;
    const MinMaxGradient* colorOverTrail = nullptr;
    float widthRandom = 0.0f;
    float colorRandom = 0.0f;
    float baseWidth = 1.0f;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
};

// The attributes of particle i; scale is the cube root of the emitter scale's volume.
void EvaluateTrailParticleAttributes(TrailParticleAttributes& out, const ParticleStore& store, size_t i, const ParticleTrailJobData& job, float scale);

// The vertices of point j of the strip in the workspace (2 for inner points, 3 for either end;
// the ends repeat their outer vertex so that strips join), through cameraToWorld; advances cursor.
void AppendTrailVertexPair(int j, uint8_t*& cursor, const Matrix4x4f& cameraToWorld, const LineStripWorkspace& line, float width, float u, ColorRGBA32 color);
void AppendTrailVertexPairUnlit(int j, uint8_t*& cursor, const Matrix4x4f& cameraToWorld, const LineStripWorkspace& line, float width, float u,
                                ColorRGBA32 color);

// The job function of the trail batch: the renderer's strips into its reserved range, then the
// job's reference on the store and the module block is dropped.
void ParticleTrailGeometryJob(GeometryJobData* record);

// The batch breaker of a renderer's nodes: lit trails (-1) never batch with unlit ones (0).
int32_t ParticleTrailBatchBreaker(const ParticleModuleBlock& modules);
// Vertices a renderer's trails take this pass: the rings' vertex total in per-particle mode, two
// per particle and two per ribbon in ribbon mode (twice that with split ribbons); 0 when disabled.
uint64_t ParticleTrailVertexCount(const TrailModule& trail, const ParticleStore& store);

// The trail batch of one camera pass: records for up to `capacity` renderers in one block, which
// the device frees after the jobs ran (or this object, when nothing was scheduled).
class ParticleTrailBatch
{
public:
    explicit ParticleTrailBatch(int capacity);
    ~ParticleTrailBatch();
    ParticleTrailBatch(const ParticleTrailBatch&) = delete;
    ParticleTrailBatch& operator=(const ParticleTrailBatch&) = delete;

    // The renderer's trails: with the trail module on and vertices to draw, a job record, its
    // range in the chunk and a reference on the store; otherwise the render data's trail vertex
    // count becomes 0.
    void AddRenderer(ParticleRenderData& data, ParticleSystem& system, ParticleStore& store, const ParticleRendererSettings& settings,
                     const CameraRenderInfo& camera);
    // Hands the jobs to the device (strip topology); the manager keeps the batch's fences and
    // every renderer of the batch gets the chunk as its trail chunk.
    void Schedule(GfxDevice& device);

    int GetJobCount() const { return m_JobCount; }

private:
    void* m_Block = nullptr;
    int m_Capacity = 0;
    int m_JobCount = 0;
    uint64_t m_VertexBytes = 0;
    dynamic_array<ParticleRenderData*> m_Renderers;
};
