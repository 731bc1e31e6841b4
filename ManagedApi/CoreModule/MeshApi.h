#pragma once
// VeltoEngine.Mesh, VeltoEngine.MeshFilter and VeltoEngine.MeshRenderer. The mesh's data lives in
// the native mesh; the managed side maps every typed accessor onto a vertex channel (its number,
// element format and component count), gates every data access on the mesh being readable, checks
// sub-mesh and texture-coordinate indices, and fills the index setters' default arguments.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class Mesh : public Object
    {
    };
    class MeshFilter : public Component
    {
    };
    // Declared so that a mesh renderer's wrapper has its own class; its members are the renderer's.
    class MeshRenderer : public Renderer
    {
    };

    // Mesh/InternalShaderChannel: 0 position, 1 normal, 2 tangent, 3 colour, 4 to 11 texture
    // coordinates 0 to 7.
    enum class InternalShaderChannel : int32_t
    {
        Vertex = 0,
        Normal = 1,
        Tangent = 2,
        Color = 3,
        TexCoord0 = 4,
        TexCoord1 = 5,
        TexCoord2 = 6,
        TexCoord3 = 7,
        TexCoord4 = 8,
        TexCoord5 = 9,
        TexCoord6 = 10,
        TexCoord7 = 11,
    };
    // Mesh/InternalVertexChannelType: float components, or one packed 8-bit colour a vertex.
    enum class InternalVertexChannelType : int32_t
    {
        Float = 0,
        Color = 2,
    };
    enum class MeshTopology : int32_t
    {
        Triangles = 0,
        Quads = 2,
        Lines = 3,
        LineStrip = 4,
        Points = 5,
    };

    // ---- Creation ----
    void Mesh_ctor(Mesh* self);
    // new Mesh() from C++: the handle, constructed.
    Mesh* Mesh_New();

    // ---- Internal calls ----
    void Mesh_Internal_Create(Mesh* mono);
    managed::Array* Mesh_GetTrianglesImpl(Mesh* self, int32_t submesh, bool applyBaseVertex);
    managed::Array* Mesh_GetIndicesImpl(Mesh* self, int32_t submesh, bool applyBaseVertex);
    void Mesh_SetIndicesImpl(Mesh* self, int32_t submesh, int32_t topology, managed::Array* indices, int32_t arraySize, bool calculateBounds,
                             int32_t baseVertex);
    void Mesh_PrintErrorCantAccessChannel(Mesh* self, int32_t channel);
    bool Mesh_HasChannel(Mesh* self, int32_t channel);
    void Mesh_SetArrayForChannelImpl(Mesh* self, int32_t channel, int32_t format, int32_t dim, managed::Array* values, int32_t arraySize);
    managed::Array* Mesh_GetAllocArrayFromChannelImpl(Mesh* self, int32_t channel, int32_t format, int32_t dim);
    int32_t Mesh_get_blendShapeCount(Mesh* self);
    managed::Array* Mesh_get_boneWeights(Mesh* self);
    void Mesh_set_boneWeights(Mesh* self, managed::Array* value);
    managed::Array* Mesh_get_bindposes(Mesh* self);
    void Mesh_set_bindposes(Mesh* self, managed::Array* value);
    bool Mesh_get_isReadable(Mesh* self);
    bool Mesh_get_canAccess(Mesh* self);
    int32_t Mesh_get_vertexCount(Mesh* self);
    int32_t Mesh_get_subMeshCount(Mesh* self);
    void Mesh_set_subMeshCount(Mesh* self, int32_t value);
    void Mesh_ClearImpl(Mesh* self, bool keepVertexLayout);
    void Mesh_RecalculateBoundsImpl(Mesh* self);
    void Mesh_RecalculateNormalsImpl(Mesh* self);
    void Mesh_UploadMeshDataImpl(Mesh* self, bool markNoLongerReadable);

    // ---- The channel model ----
    // 3 for position and normal, 4 for tangent and colour, 2 for texture coordinates 0 to 3; any
    // other channel raises System.ArgumentException for "channel".
    int32_t Mesh_DefaultDimensionForChannel(int32_t channel);
    // uv index 0 to 3 gives channel 4 to 7; anything else raises System.ArgumentException for "uvIndex".
    int32_t Mesh_GetUVChannel(int32_t uvIndex);
    // Readable with the channel: the native array as elementClass[] (strict cast); readable without
    // it: a new empty array; unreadable: the native access error, then a new empty array.
    managed::Array* Mesh_GetAllocArrayFromChannel(Mesh* self, managed::Class* elementClass, int32_t channel, int32_t format, int32_t dim);
    managed::Array* Mesh_GetAllocArrayFromChannel(Mesh* self, managed::Class* elementClass, int32_t channel);
    void Mesh_SetSizedArrayForChannel(Mesh* self, int32_t channel, int32_t format, int32_t dim, managed::Array* values, int32_t valuesCount);
    void Mesh_SetArrayForChannel(Mesh* self, int32_t channel, managed::Array* values);
    void Mesh_SetListForChannel(Mesh* self, int32_t channel, managed::Object* values);
    void Mesh_SetListForChannel(Mesh* self, int32_t channel, int32_t format, int32_t dim, managed::Object* values);
    void Mesh_SetUvsImpl(Mesh* self, int32_t uvIndex, int32_t dim, managed::Object* uvs);

    // ---- Channel properties and list setters ----
    managed::Array* Mesh_get_vertices(Mesh* self);
    void Mesh_set_vertices(Mesh* self, managed::Array* value);
    managed::Array* Mesh_get_normals(Mesh* self);
    void Mesh_set_normals(Mesh* self, managed::Array* value);
    managed::Array* Mesh_get_tangents(Mesh* self);
    void Mesh_set_tangents(Mesh* self, managed::Array* value);
    managed::Array* Mesh_get_colors(Mesh* self);
    void Mesh_set_colors(Mesh* self, managed::Array* value);
    managed::Array* Mesh_get_colors32(Mesh* self);
    managed::Array* Mesh_get_uv(Mesh* self);
    void Mesh_set_uv(Mesh* self, managed::Array* value);
    managed::Array* Mesh_get_uv2(Mesh* self);
    void Mesh_set_uv2(Mesh* self, managed::Array* value);
    managed::Array* Mesh_get_uv3(Mesh* self);
    void Mesh_set_uv3(Mesh* self, managed::Array* value);
    managed::Array* Mesh_get_uv4(Mesh* self);
    void Mesh_set_uv4(Mesh* self, managed::Array* value);
    void Mesh_SetVertices(Mesh* self, managed::Object* inVertices);
    void Mesh_SetNormals(Mesh* self, managed::Object* inNormals);
    void Mesh_SetTangents(Mesh* self, managed::Object* inTangents);
    void Mesh_SetColors(Mesh* self, managed::Object* inColors);
    void Mesh_SetUVs(Mesh* self, int32_t channel, managed::Object* uvs);

    // ---- Indices ----
    void Mesh_PrintErrorCantAccessIndices(Mesh* self);
    bool Mesh_CheckSubmeshAccess(Mesh* self, int32_t submesh, bool errorAboutTriangles);
    bool Mesh_CheckSubmeshAccessForTriangles(Mesh* self, int32_t submesh);
    bool Mesh_CheckSubmeshAccessForIndices(Mesh* self, int32_t submesh);
    void Mesh_set_triangles(Mesh* self, managed::Array* value);
    managed::Array* Mesh_GetTriangles(Mesh* self, int32_t submesh);
    managed::Array* Mesh_GetTriangles(Mesh* self, int32_t submesh, bool applyBaseVertex);
    managed::Array* Mesh_GetIndices(Mesh* self, int32_t submesh);
    managed::Array* Mesh_GetIndices(Mesh* self, int32_t submesh, bool applyBaseVertex);
    void Mesh_SetTriangles(Mesh* self, managed::Array* triangles, int32_t submesh);
    void Mesh_SetTriangles(Mesh* self, managed::Array* triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex);
    void Mesh_SetTrianglesList(Mesh* self, managed::Object* triangles, int32_t submesh);
    void Mesh_SetTrianglesList(Mesh* self, managed::Object* triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex);
    void Mesh_SetIndices(Mesh* self, managed::Array* indices, int32_t topology, int32_t submesh);
    void Mesh_SetIndices(Mesh* self, managed::Array* indices, int32_t topology, int32_t submesh, bool calculateBounds, int32_t baseVertex);

    // ---- Other members ----
    void Mesh_Clear(Mesh* self);
    void Mesh_Clear(Mesh* self, bool keepVertexLayout);
    void Mesh_RecalculateBounds(Mesh* self);
    void Mesh_RecalculateNormals(Mesh* self);
    void Mesh_UploadMeshData(Mesh* self, bool markNoLongerReadable);

    // ---- MeshFilter ----
    Mesh* MeshFilter_get_sharedMesh(MeshFilter* self);
    void MeshFilter_set_sharedMesh(MeshFilter* self, Mesh* value);
    Mesh* MeshFilter_get_mesh(MeshFilter* self);
    void MeshFilter_set_mesh(MeshFilter* self, Mesh* value);
}

// Adds Mesh (with its channel and topology enums), MeshFilter and MeshRenderer to
// "VeltoEngine.CoreModule.dll", once the engine objects and value types are declared.
void DeclareMeshClasses(managed::Image* image);
