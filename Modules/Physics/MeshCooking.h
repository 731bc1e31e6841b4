#pragma once
// Cooking of meshes into kit meshes and into the kit's byte form, the meshes' cached kit meshes, and
// the kit meshes read back from baked bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/CoreString.h"

class Mesh;

// The mesh's positions and all its sub-meshes as a triangle list; unless skipWeld, equal positions
// merged (remap: old to new). False without vertices, and (with an error) when the mesh's data is
// not kept on the CPU.
bool ExtractCollisionMeshData(Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap,
                              bool skipWeld);
// "Mesh asset path" with the (run-time empty) asset path; empty without a mesh.
core::string MeshAssetPathText(const Mesh* mesh);
// A kit mesh (ConvexMesh or TriangleMesh) cooked with the collider's cooking options, the positions
// transformed by the matrix unless transformType is 0 (an odd negative scale flips the winding).
void* CreateKitMeshFromMesh(Mesh& mesh, bool convex, int32_t options, const Matrix4x4f* matrix, int transformType, float skinWidth);
// The mesh cooked into the kit's byte form (target platform 2 with the flag, else 0); emptied and
// false on failure.
bool CookMeshToBytes(Mesh& mesh, bool convex, bool inflate, bool platformFlag, std::vector<uint8_t>& bytes);
// A kit mesh from baked bytes; null (with the kit's error) when they are damaged.
void* CreateKitMeshFromBytes(bool convex, const void* bytes, size_t size);
// The mesh's cached kit mesh, cooked with the default options on first use.
void* GetCachedKitMesh(Mesh& mesh, bool convex);
void ReleaseKitMesh(void* kitMesh, bool convex);
