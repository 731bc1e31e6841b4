#pragma once
// The module that decides where new particles start and in which direction they leave: one of 19
// shapes (spheres, cones, boxes, circles, an edge, a donut, a rectangle, or a mesh, a mesh
// renderer's mesh or a skinned mesh renderer's mesh), placed by its own position, rotation and
// scale, with optional random and spherical direction, random offset, texture tint and alignment to
// the direction. Beside its stored settings it keeps the source state of the mesh shapes and the
// texture, its four-lane generator and the phases of its "radius" and "arc" sweeps.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeMultiModeParameter.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Core/IntrusiveList.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

class Component;
class Matrix4x4f;
class Mesh;
class MeshRenderer;
class ParticleStore;
class ParticleSystem;
class PlaybackSettings;
class SharedMeshData;
class SkinnedMeshRenderer;
class Texture2D;
struct PlaybackState;
struct ShapeEmitFrame;
struct ShapeFinishSettings;
struct ShapeSampleBatch;
struct SkinPose;

// The shape types ("type").
enum ShapeType : int32_t
{
    kShapeSphere = 0,
    kShapeSphereShellOld = 1,     // loads as 0 with no thickness; emits nothing
    kShapeHemisphere = 2,
    kShapeHemisphereShellOld = 3, // loads as 2 with no thickness; emits nothing
    kShapeCone = 4,
    kShapeBox = 5,
    kShapeMesh = 6,
    kShapeConeShellOld = 7,       // loads as 4 with no thickness; emits nothing
    kShapeConeVolume = 8,
    kShapeConeVolumeShellOld = 9, // loads as 8 with no thickness; emits nothing
    kShapeCircle = 10,
    kShapeCircleEdgeOld = 11,     // loads as 10 with no thickness; emits nothing
    kShapeSingleSidedEdge = 12,
    kShapeMeshRenderer = 13,
    kShapeSkinnedMeshRenderer = 14,
    kShapeBoxShell = 15,
    kShapeBoxEdge = 16,
    kShapeDonut = 17,
    kShapeRectangle = 18,
    kShapeTypeCount = 19,
};

// Where on a mesh particles start ("placementMode").
enum ShapePlacementMode : int32_t
{
    kShapePlacementVertex = 0,
    kShapePlacementEdge = 1,
    kShapePlacementTriangle = 2,
};

// One triangle or line segment of the used sub-meshes of the source mesh (20 bytes).
struct ShapePrimitive
{
    float size;      // triangle area or segment length
    uint32_t index0;
    uint32_t index1;
    uint32_t index2; // a segment repeats index1
    uint32_t slot;   // position of its sub-mesh among the used sub-meshes
};
static_assert(sizeof(ShapePrimitive) == 20);

// A starting point of the size-weighted pick into the sorted primitives.
struct ShapePrimitiveBucket
{
    float start;   // the sum of the sizes before `entry`
    int32_t entry;
};
static_assert(sizeof(ShapePrimitiveBucket) == 8);

class ShapeModule final : public ParticleSystemModule
{
public:
    // ---- stored settings, in memory order --------------------------------------------------------
    int32_t type = kShapeCone;                           // 0..18
    RadiusParameter radius;                              // also the edge's half length
    float angle = 25.0f;                                 // degrees, 0..90
    float length = 5.0f;                                 // at least 0
    float radiusThickness = 1.0f;                        // 0..1
    float donutRadius = 0.2f;                            // at least 0.01
    Vector3f boxThickness = Vector3f(0.0f, 0.0f, 0.0f);  // each 0..1
    ArcParameter arc;                                    // degrees
    Vector3f m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Rotation = Vector3f(0.0f, 0.0f, 0.0f);    // degrees about x, y, z
    Vector3f m_Scale = Vector3f(1.0f, 1.0f, 1.0f);       // each at least 0
    int32_t placementMode = kShapePlacementVertex;       // 0..2
    int32_t m_MeshMaterialIndex = 0;                     // at least 0; against the mesh when it resolves
    float m_MeshNormalOffset = 0.0f;
    bool m_UseMeshMaterialIndex = false;
    bool m_UseMeshColors = true;
    PPtr<Mesh> m_Mesh;
    PPtr<MeshRenderer> m_MeshRenderer;
    PPtr<SkinnedMeshRenderer> m_SkinnedMeshRenderer;
    PPtr<Texture2D> m_Texture;
    int32_t m_TextureClipChannel = 3;                    // 0..3: r, g, b, a
    float m_TextureClipThreshold = 0.0f;                 // 0..1
    bool m_TextureColorAffectsParticles = true;
    bool m_TextureAlphaAffectsParticles = true;
    bool m_TextureBilinearFiltering = false;
    int32_t m_TextureUVChannel = 0;                      // 0..7
    float randomDirectionAmount = 0.0f;                  // 0..1
    float sphericalDirectionAmount = 0.0f;               // 0..1
    float randomPositionAmount = 0.0f;                   // at least 0
    bool alignToDirection = false;

    // ---- run-time state (never stored) -----------------------------------------------------------
    float totalSize = 0.0f;          // sum of the sizes of `primitives`
    int32_t verticesPerPrimitive = 3; // 3 triangles, 2 segments, 0 after a build that used no sub-mesh
    Mesh* sourceMesh = nullptr;
    Texture2D* sourceTexture = nullptr;
    AABB sourceBounds;                // local bounds of the source; zero without one
    int32_t snapshotMaterialIndex = 0;
    bool snapshotUseMaterialIndex = false;
    bool snapshotUseMeshColors = false;
    SharedMeshData* meshData = nullptr; // held for one update only
    dynamic_array<ShapePrimitive> primitives;           // sorted by size, largest first
    dynamic_array<ShapePrimitiveBucket> primitiveBuckets; // at most 50
    dynamic_array<ColorRGBA32> slotColors;              // one per used sub-mesh
    dynamic_array<ColorRGBA32> texturePixels;           // width × height of `sourceTexture`
    ListNode<Component> meshUserNode;                   // in the user list of `sourceMesh`
    ParticleSystem* ownerSystem = nullptr;
    SkinPose* skinPose = nullptr;                       // this update's pose (skinned renderer only)
    RandomX4 shapeRandom;                               // seed 0 in a new module
    float radiusPhase = 0.0f;                           // length units
    float radiusPhasePrevious = 0.0f;
    float arcPhase = 0.0f;                              // turns (1 is a full circle)
    float arcPhasePrevious = 0.0f;

    static constexpr int32_t kMaxPrimitiveBuckets = 50;

    explicit ShapeModule(MemLabelId label);
    ~ShapeModule() override;
    ShapeModule(const ShapeModule&) = delete;
    ShapeModule& operator=(const ShapeModule&) = delete;

    // Every setting, the source pointers, bounds, snapshots, sizes and phases to their defaults; the
    // object references, the tables, the user-list node, the owner and the generator stay.
    void Reset();

    // The consistency check of the owning system: the material index against the source mesh.
    void CheckConsistency();
    // With a source mesh, the material index within 0..(sub-mesh count − 1) (0 without sub-meshes).
    void ClampMaterialIndex();
    // Unlinks the module from the user list of the mesh it is in.
    void DetachFromMesh();

    // The owning system's awake after load: the node unlinked, the owner set, the generator reseeded
    // from the system's random seed (lane k takes seed + 367 k), the four phases 0.
    void OnSystemAwake(ParticleSystem& system);
    // Every restart: the generator reseeded from the settings' random seed, the four phases 0.
    void OnSystemRestart(const PlaybackSettings& settings);

    static const char* GetTypeString() { return "ShapeModule"; }

    // Node version 5; each clamp right after its field in every kind. The safe read converts
    // versions 4 and below (box sizes and mesh scale into "m_Scale", old shell types), 3 and below
    // ("radius" and "arc" as plain floats) and 2 and below (the "randomDirection" switch).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- emission (ShapeEmission.cpp, ShapeArcRadius.cpp, ShapePrimitives.cpp, ShapeBounds.cpp) ----
    // Starts the new particles [first, store count) on the shape: a point and a unit direction per
    // particle through the shape transform and the emitter basis (the first three columns of
    // emitterMatrix), added to the position and set as the velocity. timing is the pair (s, o) that
    // dates new particle i at the fraction clamp(s × (o + i), 0, 1) of the step before its end;
    // count is this emission's particle count (the burst spread). A last group of four is written in
    // full into the store's spare capacity. The old shell forms, and a mesh shape without a usable
    // source, leave the particles as they are.
    void Emit(const PlaybackState& state, ParticleStore& store, const float timing[2], const Matrix4x4f& emitterMatrix,
              size_t first, uint8_t axesRequested, size_t count);
    // The step every shape ends a group of four with: direction normalised, random and spherical
    // direction, random offset, both transforms, then the alignment to the direction and the
    // rotation axis when flags ask for them and the store has the arrays.
    static void FinishSamples(const ShapeEmitFrame& frame, ParticleStore& store, size_t index, const ShapeSampleBatch& batch,
                              RandomX4& random, const ShapeFinishSettings& finish);
    // Once per simulation step before emission: the previous phases keep the current ones, which
    // grow by deltaTime times each speed at the cycle's normalised time (random value 1).
    void AdvancePhases(const PlaybackSettings& settings, const PlaybackState& state, float deltaTime);
    // Replaces box (min x, y, z, max x, y, z) by the shape's extent through its transform and the
    // state's shapeScale, widened by the travel distances (d0, d1) along the directions the shape
    // can give.
    void ComputeBounds(float box[6], const Vector3f& shapeScale, const float distances[2]) const;
    // ---- end emission ----

    // ---- sources (ShapeSources.cpp) -------------------------------------------------------------
    // At the start of each update of an enabled module: the mesh source checked against the
    // renderer or mesh pointer and the snapshot settings (re-resolved when it changed), a reference
    // on its shared data for this update, the slot colours refilled, the zero-area warning, and the
    // texture copied when "m_Texture" names another texture. matrix is the system state's matrix
    // the skinned source poses with. system may be null (no context for the warning).
    void UpdateSources(ParticleSystem* system, const Matrix4x4f& matrix);
    // At the end of the update: the shared-data reference and the skinned pose dropped.
    void ReleaseFrameSources();
    // Chooses the source mesh and its bounds for the type, joins the mesh's user list, clamps the
    // material index and rebuilds the tables.
    void ResolveMeshSource();
    // The primitives of the used sub-meshes (sorted by size, largest first), their total size, the
    // slot colours (white unless mesh colours are on) and the buckets of the size-weighted pick. A
    // used sub-mesh without index data or in range, of quads or points, or a mesh without a position
    // channel of three floats drops the mesh.
    void BuildPrimitiveTable();
    // The mesh is going away: only the pointer is dropped; the next update re-resolves.
    void ForgetMesh() { sourceMesh = nullptr; }
    // With mesh colours on, each slot from the renderer's material of its sub-mesh ("_Color", else
    // "_TintColor", else white); white for a mesh asset.
    void FillSlotColorsFromMaterials();
    // ---- end sources ----
};

// Animation's access to the switch, the two parameters' values, spreads and speeds, the thicknesses,
// angle, length, material index, normal offset, mesh switches, direction and position amounts, the
// shape's position, rotation and scale, and the clip threshold (33 keys).
class ShapeModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 33;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
