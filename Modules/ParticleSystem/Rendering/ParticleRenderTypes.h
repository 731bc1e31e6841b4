#pragma once
// The records that carry a particle renderer's drawing from the main thread through the geometry
// jobs to the draw callbacks: the renderer's settings copy, its per-frame render data, the render
// context the writers read, the per-job scratch and the job record.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderingData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

class ComputeBuffer;
class Mesh;
class MeshVertexFormat;
class ParticleModuleBlock;
class ParticleStore;

enum ParticleRenderMode
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretch = 1,
    kParticleRenderHorizontalBillboard = 2,
    kParticleRenderVerticalBillboard = 3,
    kParticleRenderMesh = 4,
    kParticleRenderNone = 5,
};

enum ParticleRenderAlignment
{
    kParticleAlignView = 0,
    kParticleAlignWorld = 1,
    kParticleAlignLocal = 2,
    kParticleAlignFacing = 3,
    kParticleAlignVelocity = 4,
};

enum ParticleSortMode
{
    kParticleSortNone = 0,
    kParticleSortByDistance = 1,
    kParticleSortOldestInFront = 2,
    kParticleSortYoungestInFront = 3,
};

enum ParticleMaskInteraction
{
    kParticleMaskNone = 0,
    kParticleMaskVisibleInside = 1,
    kParticleMaskVisibleOutside = 2,
};

// Vertex stream identifiers (one byte each in a stream list).
enum ParticleSystemVertexStream
{
    kParticleStreamPosition = 0,
    kParticleStreamNormal = 1,
    kParticleStreamTangent = 2,
    kParticleStreamColor = 3,
    kParticleStreamTexCoord0 = 4,
    kParticleStreamTexCoord1 = 5,
    kParticleStreamTexCoord2 = 6,
    kParticleStreamTexCoord3 = 7,
    kParticleStreamFrameBlend = 8,
    kParticleStreamFrameIndex = 9,
    kParticleStreamCenter = 10,
    kParticleStreamVertexIndex = 11,
    kParticleStreamSizeX = 12,
    kParticleStreamSizeXY = 13,
    kParticleStreamSizeXYZ = 14,
    kParticleStreamRotation = 15,
    kParticleStreamRotation3D = 16,
    kParticleStreamAngularSpeed = 17,
    kParticleStreamAngularSpeed3D = 18,
    kParticleStreamVelocity = 19,
    kParticleStreamSpeed = 20,
    kParticleStreamNormalizedAge = 21,
    kParticleStreamInverseStartLifetime = 22,
    kParticleStreamFixedRandomX = 23,       // to 26: XY, XYZ, XYZW
    kParticleStreamAgeRandomX = 27,         // to 30
    kParticleStreamCustomData0X = 31,       // to 34
    kParticleStreamCustomData1X = 35,       // to 38
    kParticleStreamNoiseSumX = 39,          // to 41
    kParticleStreamNoiseStepX = 42,         // to 44
    kParticleStreamEnd = 45,                // ends a list
};

// Streams a list holds at most; the fixed lists keep one byte more for the terminator.
inline constexpr int kMaxParticleVertexStreams = 45;
inline constexpr uint32_t kParticleVertexStreamHashSeed = 0x8F37154Bu;
// Billboard quads share one 16-bit index run of at most this many quads.
inline constexpr uint32_t kParticleQuadsPerDraw = 16384;

// One sprite of the texture sheet's sprite table: uv rectangle, pivot offset, size factors.
struct SpriteFrameRecord
{
    float uvMin[2];
    float uvMax[2];
    float pivotOffset[2];
    float sizeFactor[2];
};
static_assert(sizeof(SpriteFrameRecord) == 32, "a sprite frame record is 32 bytes");

// The texture-sheet module's values the writers read, copied into each pass's context (the
// defaults: grid mode, no mirroring, no sprites); the sprite table stays the module's.
struct ParticleSheetSettings
{
    int32_t mode = 0;  // 1: sprites
    float flipU = 0.0f;
    float flipV = 0.0f;
    const SpriteFrameRecord* spriteFrames = nullptr;
    uint32_t spriteFrameCount = 0;
};

// One mesh of a mesh particle set: its triangle list (the renderer's converted list or the mesh's
// own CPU indices), the particles that chose it when drawn instanced, and the draw data that keeps
// the mesh's shared data and buffers alive while the frame's jobs and draws use them.
struct MeshParticleSetMesh
{
    uint32_t sourceIndexFormat = 0;  // 1: 32-bit indices
    uint32_t indexCount = 0;
    const void* indexData = nullptr;
    uint32_t instanceCount = 0;
    MeshRenderingData drawData = {};
};

// What mesh particles draw with (mesh count 0: the renderer draws billboards or nothing).
struct MeshParticleSet
{
    uint32_t meshCount = 0;
    MeshParticleSetMesh meshes[4];
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t outputIndexFormat = 0;  // 1: 32-bit output indices
    uint32_t instanceStride = 0;
    float uvShift[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t firstMeshHasColors = 0;
    uint8_t instanced = 0;
};

// The renderer's block every geometry job copies once per frame: its serialized settings, the
// derived layout fields, the mesh bounds and the resolved meshes.
struct ParticleRendererSettings
{
    uint16_t m_RenderMode = kParticleRenderBillboard;
    uint16_t m_SortMode = kParticleSortNone;
    float m_MinParticleSize = 0.0f;
    float m_MaxParticleSize = 0.5f;
    float m_CameraVelocityScale = 0.0f;
    float m_VelocityScale = 0.0f;
    float m_LengthScale = 2.0f;
    float m_SortingFudge = 0.0f;
    float m_NormalDirection = 1.0f;
    int32_t m_RenderAlignment = kParticleAlignView;
    Vector3f m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    bool m_UseCustomVertexStreams = false;
    bool m_EnableGPUInstancing = true;
    // The stored list: ids then the terminator 45.
    uint8_t m_VertexStreams[kMaxParticleVertexStreams + 1] = {0, 1, 3, 4, kParticleStreamEnd};
    int32_t m_MaskInteraction = kParticleMaskNone;

    // Derived: the list in use (ids, 45, zeros after it) and its layout.
    uint8_t m_ActiveVertexStreams[kMaxParticleVertexStreams + 1] = {};
    uint32_t m_VertexStreamHash = 0;  // 0: the layout must be rebuilt
    int32_t m_TrailBatchBreaker = 0;
    uint8_t m_UsesNoiseOutputA = 0;
    uint8_t m_UsesNoiseOutputB = 0;
    uint16_t m_VertexStride = 0;
    uint16_t m_StreamBytes = 0;
    uint16_t m_UVStreamCount = 0;
    Vector3f m_MeshBoundsMin = Vector3f(0.0f, 0.0f, 0.0f);  // empty: +inf / -inf (set by the renderer)
    Vector3f m_MeshBoundsMax = Vector3f(0.0f, 0.0f, 0.0f);
    Mesh* m_Meshes[4] = {nullptr, nullptr, nullptr, nullptr};
};

// A dynamic-buffer chunk record marked unset.
inline DynamicVBOChunkHandle UnsetParticleChunk()
{
    return DynamicVBOChunkHandle();
}

// Written each frame by the geometry set-up; render nodes carry a copy followed by the render mode.
struct ParticleRenderData
{
    DynamicVBOChunkHandle particleChunk = UnsetParticleChunk();
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
    uint32_t particleCount = 0;
    MeshParticleSet meshSet;
    const MeshVertexFormat* vertexFormat = nullptr;
    uint32_t vertexStride = 0;
    DynamicVBOChunkHandle trailChunk = UnsetParticleChunk();
    uint32_t trailVertexCount = 0;
    uint32_t trailVertexByteOffset = 0;
    uint8_t trailVerticesLit = 0;
    ComputeBuffer* instanceBuffer = nullptr;
    uint32_t geometryJobId = 0;
};

// The camera and system values a renderer's geometry writers read, filled on the main thread
// (PrepareRenderContext) and finished inside the job (PrepareJobAttributes).
struct ParticleRenderContext
{
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;  // columns: right, up, z axis, position
    Matrix4x4f simToWorld = Matrix4x4f::identity;
    Matrix4x4f simToCamera = Matrix4x4f::identity;
    Matrix4x4f localBasis = Matrix4x4f::identity;
    Vector3f cameraVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    uint32_t sheetWord = (1u << 0) | (1u << 12);  // tiles across in bits 0-11, down in 12-23
    float depthPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float minSizeSlope = 0.0f;
    float maxSizeSlope = 0.0f;
    float minSizeOffset = 0.0f;
    float maxSizeOffset = 0.0f;
    float frameCount = 1.0f;
    float invTilesX = 1.0f;
    float invTilesY = 1.0f;
    Vector3f planeRight = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f planeUp = Vector3f(0.0f, 0.0f, 0.0f);
    float normalBend = 0.0f;
    Vector3f baseNormal = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    ParticleSheetSettings sheet;
};

inline constexpr uint32_t kParticleSheetActiveBit = 1u << 30;
inline constexpr uint32_t kParticleSheetMirrorBit = 1u << 31;

// One slot of the draw order: the particle drawn there and its key as raw float bits.
struct ParticleSortEntry
{
    uint32_t index;
    uint32_t key;
};

// Per job: colours, frames (while the texture sheet is in use) and the sort order (when sorting),
// each sized for the particle count raised to a multiple of four; one 16-byte-aligned block.
struct ParticleRenderScratch
{
    uint32_t* colors = nullptr;
    float* frames = nullptr;
    ParticleSortEntry* sortEntries = nullptr;
    size_t paddedCount = 0;
    void* block = nullptr;

    [[nodiscard]] bool Allocate(size_t particleCount, bool withFrames, bool withSortOrder);
    void Free();
};

// One renderer's geometry job for one camera pass.
struct ParticleRenderJobData
{
    MemLabelId label = kMemParticles;
    ParticleRenderContext context;
    MeshParticleSet meshSet;
    ParticleRendererSettings settings;
    ParticleStore* store = nullptr;  // none for the shared quad index job
    ParticleModuleBlock* modules = nullptr;
};

// Where a writer puts the per-vertex values of the slot streams inside particle 0's stream record
// (add particle index × record stride); the prefix streams point at the record start and only mark
// that they are listed; record streams stay null.
struct StreamSlotTable
{
    uint8_t* slots[kMaxParticleVertexStreams] = {};
};
