#pragma once
// The mesh renderer: draws the mesh its game object's mesh filter hands it, optionally with a second
// mesh that supplies more vertex streams. It keeps resolved pointers to both meshes and sits in their
// user lists, so that mesh edits reach it as messages; its local bounds come from the mesh or from
// the sub-meshes of its static batch.
#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Objects/Core/IntrusiveList.h"

class Mesh;

class MeshRenderer : public Renderer
{
public:
    MeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    const TypeRecord* GetType() const override { return TYPEOF(MeshRenderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshRenderer); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The node of the mesh: none (-1) without a cached mesh; a mesh with pending changes is uploaded
    // first.
    int FillRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context) override;

    int32_t GetSharedMeshID() const { return m_MeshID; }
    void SetSharedMeshID(int32_t meshInstanceID);
    int32_t GetAdditionalVertexStreamsID() const { return m_AdditionalVertexStreams; }
    void SetAdditionalVertexStreamsID(int32_t meshInstanceID);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalVertexStreams() const { return m_CachedAdditionalMesh; }
    // The cached mesh's instance id while statically batched, else 0.
    int32_t GetStaticBatchMeshID() const;

    // Resolves both meshes, moves the user-list nodes and recomputes the local bounds; a change of
    // mesh ends the static batch.
    void UpdateCachedMesh();
    void UpdateLocalAABB();
    // A used mesh is going away: both pointers are forgotten (the mesh empties its user list).
    void OnMeshDeleted();

    const ListNode<Component>& GetMeshUserNode() const { return m_MeshNode; }

protected:
    void DidAddToScene() override;
    void WillRemoveFromScene() override;

private:
    Mesh* m_CachedMesh = nullptr;
    Mesh* m_CachedAdditionalMesh = nullptr;
    ListNode<Component> m_MeshNode;
    ListNode<Component> m_AdditionalMeshNode;
    int32_t m_MeshID = 0;
    int32_t m_AdditionalVertexStreams = 0;
};

// The number of mesh renderers in the renderer scene.
uint32_t GetMeshRenderersInSceneCount();

// The renderer type's callbacks: the mesh messages, the render-node preparation and the transform
// updates; and their removal.
void ProvideMeshRendererClassImplementation();

struct SceneNode;
// A scene record's LOD cross-fade from a cull's LOD selection (`LODDataArray` by manager index): the
// record's group and mask in its manager's active masks and fades; 0 outside a group or the data.
float SceneNodeLODFade(const void* lodFadeData, const SceneNode& record);
