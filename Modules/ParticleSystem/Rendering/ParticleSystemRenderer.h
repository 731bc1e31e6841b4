#pragma once
// The renderer component that draws the particles of the particle system on the same game object:
// the drawing settings artists choose (render mode, alignment, sorting, size limits, stretching,
// pivot, vertex streams, up to four meshes, mask interaction), the vertex layout derived from them,
// the resolved meshes and the render data the geometry job writes each frame. It owns no particles;
// its visibility changes are passed on to the particle system.
#include <cstdint>

#include "Modules/ParticleSystem/Rendering/ParticleRenderTypes.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/Core/IntrusiveList.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;
class ParticleSystem;
struct CameraRenderInfo;
struct TransformAccess;

inline constexpr int kRendererTypeParticleSystem = 8;

class ParticleSystemRenderer : public Renderer
{
public:
    ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    const TypeRecord* GetType() const override { return TYPEOF(ParticleSystemRenderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(ParticleSystemRenderer); }

    static void InitializeClass();
    static void CleanupClass();

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetWithContext() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void BecameVisible() override;
    void BecameInvisible() override;
    int FillRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context) override;
    // The particle system's transform interest follows the flag.
    void SetParticleRenderingFlag(bool on);
    // The scene node changed (called by the particle system).
    void RefreshSceneNode();

    // ---- Settings and derived state -------------------------------------------------------------
    const ParticleRendererSettings& GetSettings() const { return m_Settings; }
    // Changing the render mode, instancing, custom streams or the stream list needs
    // InvalidateVertexLayout afterwards.
    ParticleRendererSettings& GetWritableSettings() { return m_Settings; }
    void InvalidateVertexLayout() { m_Settings.m_VertexStreamHash = 0; }
    PPtr<Mesh> GetMeshReference(int slot) const { return m_MeshRefs[slot]; }
    void SetMeshReference(int slot, PPtr<Mesh> mesh) { m_MeshRefs[slot] = mesh; }
    // The resolved meshes packed to the front and their triangle lists (empty unless a strip).
    Mesh* GetResolvedMesh(int slot) const { return m_Settings.m_Meshes[slot]; }
    const dynamic_array<uint32_t>& GetMeshIndexList(int slot) const { return m_MeshIndexLists[slot]; }
    // Resolves the four mesh references (run by AwakeAfterLoad).
    void ResolveMeshes();
    // A mesh is being deleted: every slot holding it is cleared and unlinked from it.
    void ForgetMesh(const Mesh* mesh);
    // Bit n: the renderer writes vertex stream n (the active list once the layout is built, before
    // that the list the layout will use).
    uint64_t GetVertexStreamMask() const;

    ParticleRenderData& GetRenderData() { return m_RenderData; }
    const ParticleRenderData& GetRenderData() const { return m_RenderData; }

    // ---- Vertex layout -------------------------------------------------------------------------
    // Rebuilds the active stream list, stride and vertex format while the hash is 0.
    void BuildVertexLayout();
    [[nodiscard]] bool CanUseGPUInstancing() const;

    // ---- Per camera pass -------------------------------------------------------------------------
    // Main thread: the job's settings copy and the render context of this pass.
    void PrepareRenderContext(ParticleSystem& system, const CameraRenderInfo& camera, ParticleStore& store, ParticleRenderContext& context,
                              ParticleRendererSettings& settings);
    // Main thread, Mesh mode: fills the job's mesh set (meshes, index lists, the pass's vertex and
    // index totals within the index limit; instanced: the instance counts, stride and buffer). False
    // when the output needs 32-bit indices the device lacks.
    [[nodiscard]] bool PrepareMeshParticleSet(MeshParticleSet& set, ParticleSystem& system, const ParticleRenderContext& context,
                                              ParticleRendererSettings& settings);
    // The instanced part: instance counts per mesh, the record stride, the instance buffer (kept while
    // it fits), the job's custom stream bytes, the mesh-colour flag and the texture-sheet shift.
    void PrepareInstancing(MeshParticleSet& set, ParticleSystem& system, const ParticleRenderContext& context, ParticleRendererSettings& settings);

    // The particle system on the same game object, if any.
    ParticleSystem* GetParticleSystem() const;

private:
    void ApplyDefaults();
    void UpdateMaskInteractionProperty();
    template<class TransferFunction>
    void TransferStreamList(TransferFunction& transfer);

    ParticleRendererSettings m_Settings;
    PPtr<Mesh> m_MeshRefs[4];
    ListNode<Component> m_MeshUserNodes[4];
    dynamic_array<uint32_t> m_MeshIndexLists[4];
    ParticleRenderData m_RenderData;
};

// Inside a geometry job: finishes the context, sorts the particles and fills the colour and frame
// arrays of the scratch.
void PrepareParticleJobAttributes(const ParticleModuleBlock& modules, ParticleRenderScratch& scratch, const ParticleStore& store,
                                  ParticleRenderContext& context, const ParticleRendererSettings& settings);
// Orders the scratch's sort entries by the mode (keys from simToCamera and its inverse) and pads
// them to a multiple of four.
void SortParticles(const Matrix4x4f& simToCamera, const Matrix4x4f& cameraToSim, const ParticleStore& store, int sortMode,
                   ParticleRenderScratch& scratch);

// The transform callback of renderer type 8 (the renderer update manager's batches of changed
// transforms; userData is the manager's RendererUpdateJobContext): world and previous matrices,
// transform type, and world and local bounds from the particle system's own bounds; a changed
// transform also refreshes the system's emitter transform.
void UpdateParticleRendererTransforms(void* userData, uint32_t jobIndex, const TransformAccess* accesses, const uint64_t* changeMasks,
                                      uint32_t count);

// The class, its render-node preparation, geometry scheduling and transform updates.
void ProvideParticleSystemRendererClassImplementation();
