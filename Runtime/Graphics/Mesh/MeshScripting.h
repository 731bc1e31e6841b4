#pragma once
// What scripts reach of a mesh beyond its own methods: the private copy an owner (a mesh filter) gets
// of its mesh, the sub-mesh count from a script, and the script names of the vertex channels.
#include <cstdint>

class Mesh;
class Object;

// The mesh unchanged when it was made for the owner already; else a copy named "<name> Instance"
// made for the owner (a mesh without CPU vertices, or none, is reset and taken over instead).
Mesh* InstantiateMeshForOwner(Mesh* mesh, Object& owner);

namespace MeshScripting
{
    // "vertices", "normals", ..., "uv8"; null outside the 12 channels.
    const char* GetChannelScriptName(int channel);
    // A negative count is refused with an error.
    void SetSubMeshCount(Mesh& mesh, int count);
    bool HasChannel(const Mesh& mesh, int channel);
    void PrintErrorCantAccessChannel(const Mesh& mesh, int channel);
}
