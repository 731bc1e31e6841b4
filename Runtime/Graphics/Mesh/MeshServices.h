#pragma once
// What the mesh needs from the layers above it: the GPU upload a loaded mesh runs when it wakes.
// Each provider fills its members once at start-up (copy the current record, set the members,
// install it). Without a provider the member does what its comment names.
class Mesh;

struct MeshServices
{
    // Uploads the mesh's geometry to the device; releaseCPUCopy asks it to free the vertex and index
    // memory the mesh does not keep. Null: nothing is uploaded.
    // Filled by VeltoMesh.
    void (*uploadMeshData)(Mesh& mesh, bool releaseCPUCopy) = nullptr;
};

const MeshServices& GetMeshServices();
// Replaces the whole record.
void InstallMeshServices(const MeshServices& services);
// Back to the defaults (all null).
void ResetMeshServices();
