#pragma once
// VeltoEngine.UI.VertexHelper in "VeltoEngine.UI.dll": the builder every UI graphic writes its mesh
// into. The vertex attributes are kept as parallel lists (positions, colours, uv0 to uv3, normals,
// tangents) plus one index list, all borrowed from the shared list pools, so that whole channels go
// to the mesh without conversion; UIVertex records are a view for code that edits whole vertices.
// A mesh holds at most 64,999 vertices: WriteToMesh raises System.ArgumentException from 65,000 on
// (the mesh is cleared first). After Dispose every operation raises System.NullReferenceException.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class Mesh;
}

namespace VeltoEngine::UI
{
    class VertexHelper : public managed::Object
    {
    public:
        managed::ListObject* m_Positions;  // List<Vector3>
        managed::ListObject* m_Colors;     // List<Color32>
        managed::ListObject* m_Uv0S;       // List<Vector2>
        managed::ListObject* m_Uv1S;
        managed::ListObject* m_Uv2S;
        managed::ListObject* m_Uv3S;
        managed::ListObject* m_Normals;   // List<Vector3>
        managed::ListObject* m_Tangents;  // List<Vector4>
        managed::ListObject* m_Indices;   // List<int>
    };

    // The most vertices one mesh takes, plus one.
    inline constexpr int32_t kMaxUIMeshVertices = 65000;

    VertexHelper* VertexHelper_New();
    // A helper holding the mesh's channels and the triangles of submesh 0 (base vertex applied).
    VertexHelper* VertexHelper_New(Mesh* mesh);
    void VertexHelper_ctor(VertexHelper* self);
    void VertexHelper_ctor(VertexHelper* self, Mesh* mesh);
    void VertexHelper_Clear(VertexHelper* self);
    int32_t VertexHelper_get_vertexCount(VertexHelper* self);
    int32_t VertexHelper_get_indexCount(VertexHelper* self);
    void VertexHelper_ReadVertex(VertexHelper* self, UIVertex& vertex, int32_t i);
    void VertexHelper_WriteVertex(VertexHelper* self, UIVertex vertex, int32_t i);
    void VertexHelper_WriteToMesh(VertexHelper* self, Mesh* mesh);
    void VertexHelper_Dispose(VertexHelper* self);
    void VertexHelper_AddVertex(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent);
    void VertexHelper_AddVertex(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0);
    void VertexHelper_AddVertex(VertexHelper* self, UIVertex vertex);
    void VertexHelper_AddTriangle(VertexHelper* self, int32_t i0, int32_t i1, int32_t i2);
    // quad: UIVertex[]; fewer than four raise System.IndexOutOfRangeException at the missing one.
    void VertexHelper_AddQuad(VertexHelper* self, managed::Array* quad);
    // verts: List<UIVertex> (replaces the vertex lists), indices: List<int> (appended as given).
    void VertexHelper_AddVertexStream(VertexHelper* self, managed::Object* verts, managed::Object* indices);
    void VertexHelper_AddTriangleStream(VertexHelper* self, managed::Object* verts);
    void VertexHelper_GetVertexStream(VertexHelper* self, managed::Object* stream);

    managed::Class* VertexHelperClass();
}

void DeclareUIVertexHelper(managed::Image* image);
