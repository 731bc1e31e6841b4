#pragma once
// The mesh filter: the component that holds a game object's mesh and pushes it into the mesh
// renderer on the same game object whenever the mesh or the component set changes.
#include <cstdint>

#include "Runtime/Objects/GameObject.h"

class Mesh;

class MeshFilter : public Component
{
public:
    MeshFilter(MemLabelId label, ObjectCreationMode mode);
    ~MeshFilter() override;

    const TypeRecord* GetType() const override { return TYPEOF(MeshFilter); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshFilter); }

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void WillDestroyComponent() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t GetSharedMeshID() const { return m_Mesh; }
    Mesh* GetSharedMesh() const;
    // Sets the mesh, hands it to the game object's mesh renderer and sends "OnMeshFilterChanged".
    void SetSharedMesh(int32_t meshInstanceID);
    // The mesh this filter owns: the shared mesh when it is the filter's own copy already, else a
    // copy made now and adopted (the renderer keeps its place in its static batch). Null without a
    // mesh.
    Mesh* GetInstantiatedMeshFromScript();
    void SetInstantiatedMesh(Mesh* mesh);
    // Hands the mesh to the game object's mesh renderer when it differs, then sends
    // "OnMeshFilterChanged".
    void AssignMeshToRenderer();

private:
    int32_t m_Mesh = 0;
};

void ProvideMeshFilterClassImplementation();
