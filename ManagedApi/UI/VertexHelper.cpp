/*
 * Builds UI geometry in nine parallel lists and registers the managed class that exposes it. A
 * constructor borrows the lists from the pools, the add and stream methods fill them, WriteToMesh
 * copies them to a mesh, and Dispose hands them back. Eight of the lists hold one entry per vertex
 * and the ninth holds triangle indices, and one fixed channel order ties together the lists, their
 * element classes and their reflected fields. DeclareUIVertexHelper has to run before either
 * VertexHelper_New, because it sets the class they allocate from.
 */
#include "ManagedApi/UI/VertexHelper.h"

#include <array>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/UI/UICollections.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // Null until DeclareUIVertexHelper stores the declared class here.
        managed::Class* g_VertexHelper = nullptr;
        // Tangent and normal given to vertices added with only a position, colour and uv0.
        const Vector4 kDefaultTangent{1.0f, 0.0f, 0.0f, -1.0f};
        const Vector3 kDefaultNormal{0.0f, 0.0f, -1.0f};

        // The pools' element classes, in field order.
        managed::Class* const* ChannelElementClasses()
        {
            // Filled on first use, with slot 0 as the marker. The entries must stay in the order
            // Channel uses: slot 1 is Color32 for m_Colors, slot 7 is Vector4 for m_Tangents, slot
            // 8 is int for m_Indices.
            static managed::Class* classes[9] = {};
            if (classes[0] == nullptr)
            {
                managed::Class* vector2 = managed::ClassOf<Vector2>();
                managed::Class* list[9] = {managed::ClassOf<Vector3>(), managed::ClassOf<Color32>(), vector2, vector2, vector2, vector2,
                                           managed::ClassOf<Vector3>(), managed::ClassOf<Vector4>(), managed::ClassOf<int32_t>()};
                for (int i = 0; i < 9; ++i)
                    classes[i] = list[i];
            }
            return classes;
        }
        // Returns the address of the field, not the list, so the constructor can store a list
        // through it and Dispose can null it. There is no range check; callers loop over 0 to 8.
        managed::ListObject** Channel(VertexHelper* self, int index)
        {
            managed::ListObject** fields[9] = {&self->m_Positions, &self->m_Colors, &self->m_Uv0S,    &self->m_Uv1S,   &self->m_Uv2S,
                                               &self->m_Uv3S,      &self->m_Normals, &self->m_Tangents, &self->m_Indices};
            return fields[index];
        }
        // The helper's lists; a disposed helper (or a null one) raises System.NullReferenceException.
        VertexHelper* Live(VertexHelper* self)
        {
            RequireReceiver(self);
            // The positions list stands for all nine, since the constructor sets them together and
            // Dispose nulls them together.
            if (self->m_Positions == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object: the vertex helper was disposed.");
            return self;
        }
        // The positions count serves as the vertex count. With 4 vertices, 0 to 3 pass while -1
        // and 4 raise. Call Live first, because this reads m_Positions directly.
        void RequireIndex(VertexHelper* self, int32_t i)
        {
            if (i < 0 || i >= self->m_Positions->m_Size)
                managed::RaiseByName("System", "ArgumentOutOfRangeException", "Index was out of range. Must be non-negative and less than the size of the collection.");
        }
        // T must be the list's real element type, as the backing array is reinterpreted without a
        // check. The reference points into the current backing array, so don't keep it across an
        // append, which may replace that array.
        template <class T>
        T& At(managed::ListObject* list, int32_t i)
        {
            return list->m_Items->Elements<T>()[i];
        }
        template <class T>
        void Append(managed::ListObject* list, const T& value)
        {
            managed::ListOf<T>(list).Add(value);
        }
        template <class T>
        void AppendArray(managed::ListObject* list, managed::Array* values)
        {
            // A null array counts as an empty channel: the list simply gets nothing.
            if (values == nullptr)
                return;
            const int32_t count = int32_t(values->Length());
            for (int32_t i = 0; i < count; ++i)
                Append(list, values->Elements<T>()[i]);
        }
        // Splits whole-vertex records into the eight vertex lists and leaves the index list alone.
        void StreamsOf(VertexHelper* self, managed::Object* verts)
        {
            CanvasRenderer_SplitUIVertexStreams(verts, self->m_Positions, self->m_Colors, self->m_Uv0S, self->m_Uv1S, self->m_Uv2S, self->m_Uv3S,
                                                self->m_Normals, self->m_Tangents);
        }
    }

    managed::Class* VertexHelperClass() { return g_VertexHelper; }

    VertexHelper* VertexHelper_New()
    {
        auto* helper = static_cast<VertexHelper*>(managed::ObjectNew(g_VertexHelper));
        VertexHelper_ctor(helper);
        return helper;
    }
    VertexHelper* VertexHelper_New(Mesh* mesh)
    {
        auto* helper = static_cast<VertexHelper*>(managed::ObjectNew(g_VertexHelper));
        VertexHelper_ctor(helper, mesh);
        return helper;
    }
    void VertexHelper_ctor(VertexHelper* self)
    {
        // Each list comes from the pool of its element class, and Dispose must return it under
        // that same class.
        managed::Class* const* classes = ChannelElementClasses();
        for (int i = 0; i < 9; ++i)
            *Channel(self, i) = ListPool_Get(classes[i]);
    }
    void VertexHelper_ctor(VertexHelper* self, Mesh* mesh)
    {
        // The lists have to be in place before the mesh's channels can be appended to them.
        VertexHelper_ctor(self);
        RequireReceiver(mesh);
        AppendArray<Vector3>(self->m_Positions, Mesh_get_vertices(mesh));
        AppendArray<Color32>(self->m_Colors, Mesh_get_colors32(mesh));
        AppendArray<Vector2>(self->m_Uv0S, Mesh_get_uv(mesh));
        AppendArray<Vector2>(self->m_Uv1S, Mesh_get_uv2(mesh));
        AppendArray<Vector2>(self->m_Uv2S, Mesh_get_uv3(mesh));
        AppendArray<Vector2>(self->m_Uv3S, Mesh_get_uv4(mesh));
        AppendArray<Vector3>(self->m_Normals, Mesh_get_normals(mesh));
        AppendArray<Vector4>(self->m_Tangents, Mesh_get_tangents(mesh));
        AppendArray<int32_t>(self->m_Indices, Mesh_GetIndices(mesh, 0));
    }
    void VertexHelper_Clear(VertexHelper* self)
    {
        Live(self);
        // Empties the lists but keeps them borrowed, so the helper can be filled again straight
        // away.
        for (int i = 0; i < 9; ++i)
            managed::ListClearRaw(*Channel(self, i));
    }
    int32_t VertexHelper_get_vertexCount(VertexHelper* self) { return Live(self)->m_Positions->m_Size; }
    // Counts indices, not triangles: one quad adds 6.
    int32_t VertexHelper_get_indexCount(VertexHelper* self) { return Live(self)->m_Indices->m_Size; }

    void VertexHelper_ReadVertex(VertexHelper* self, UIVertex& vertex, int32_t i)
    {
        // Live runs first, so a disposed helper raises the null reference before the range check
        // touches its lists.
        RequireIndex(Live(self), i);
        vertex.position = At<Vector3>(self->m_Positions, i);
        vertex.color = At<Color32>(self->m_Colors, i);
        vertex.uv0 = At<Vector2>(self->m_Uv0S, i);
        vertex.uv1 = At<Vector2>(self->m_Uv1S, i);
        vertex.uv2 = At<Vector2>(self->m_Uv2S, i);
        vertex.uv3 = At<Vector2>(self->m_Uv3S, i);
        vertex.normal = At<Vector3>(self->m_Normals, i);
        vertex.tangent = At<Vector4>(self->m_Tangents, i);
    }
    // Overwrites an existing vertex in all eight channels, uv2 and uv3 included; it never grows
    // the lists.
    void VertexHelper_WriteVertex(VertexHelper* self, UIVertex vertex, int32_t i)
    {
        RequireIndex(Live(self), i);
        At<Vector3>(self->m_Positions, i) = vertex.position;
        At<Color32>(self->m_Colors, i) = vertex.color;
        At<Vector2>(self->m_Uv0S, i) = vertex.uv0;
        At<Vector2>(self->m_Uv1S, i) = vertex.uv1;
        At<Vector2>(self->m_Uv2S, i) = vertex.uv2;
        At<Vector2>(self->m_Uv3S, i) = vertex.uv3;
        At<Vector3>(self->m_Normals, i) = vertex.normal;
        At<Vector4>(self->m_Tangents, i) = vertex.tangent;
    }

    void VertexHelper_WriteToMesh(VertexHelper* self, Mesh* mesh)
    {
        // Checked before the mesh is cleared, so a disposed helper raises with the mesh still
        // intact.
        Live(self);
        Mesh_Clear(mesh);
        if (self->m_Positions->m_Size >= kMaxUIMeshVertices)
            managed::RaiseByName("System", "ArgumentException", "Mesh can not have more than 65000 vertices");
        Mesh_SetVertices(mesh, self->m_Positions);
        Mesh_SetColors(mesh, self->m_Colors);
        Mesh_SetUVs(mesh, 0, self->m_Uv0S);
        Mesh_SetUVs(mesh, 1, self->m_Uv1S);
        Mesh_SetUVs(mesh, 2, self->m_Uv2S);
        Mesh_SetUVs(mesh, 3, self->m_Uv3S);
        Mesh_SetNormals(mesh, self->m_Normals);
        Mesh_SetTangents(mesh, self->m_Tangents);
        // The triangles follow the vertices they index, and the bounds are recalculated last, once
        // the positions are in.
        Mesh_SetTrianglesList(mesh, self->m_Indices, 0);
        Mesh_RecalculateBounds(mesh);
    }

    void VertexHelper_Dispose(VertexHelper* self)
    {
        // A second Dispose therefore raises instead of releasing the lists to the pools twice.
        Live(self);
        managed::Class* const* classes = ChannelElementClasses();
        for (int i = 0; i < 9; ++i)
        {
            // The field is nulled right after the release because the pool may lend the list to
            // another borrower, whose data this helper must not touch.
            ListPool_Release(classes[i], *Channel(self, i));
            *Channel(self, i) = nullptr;
        }
    }

    // The other AddVertex overloads end up here. One append to each of the eight vertex lists
    // keeps them in step, so that one index means the same vertex in every channel.
    void VertexHelper_AddVertex(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent)
    {
        Live(self);
        Append(self->m_Positions, position);
        Append(self->m_Colors, color);
        Append(self->m_Uv0S, uv0);
        Append(self->m_Uv1S, uv1);
        // This overload takes no uv2 or uv3, but zeros must still be appended to keep those lists
        // as long as the others.
        Append(self->m_Uv2S, Vector2{0.0f, 0.0f});
        Append(self->m_Uv3S, Vector2{0.0f, 0.0f});
        Append(self->m_Normals, normal);
        Append(self->m_Tangents, tangent);
    }
    void VertexHelper_AddVertex(VertexHelper* self, Vector3 position, Color32 color, Vector2 uv0)
    {
        VertexHelper_AddVertex(self, position, color, uv0, Vector2{0.0f, 0.0f}, kDefaultNormal, kDefaultTangent);
    }
    // Carries over uv0 and uv1 only; uv2 and uv3 of the new vertex are zero, and WriteVertex can
    // set them afterwards.
    void VertexHelper_AddVertex(VertexHelper* self, UIVertex vertex)
    {
        VertexHelper_AddVertex(self, vertex.position, vertex.color, vertex.uv0, vertex.uv1, vertex.normal, vertex.tangent);
    }
    // Indices are absolute positions in the vertex lists and are stored unchecked, so a triangle
    // may be added before its vertices.
    void VertexHelper_AddTriangle(VertexHelper* self, int32_t i0, int32_t i1, int32_t i2)
    {
        Live(self);
        Append(self->m_Indices, i0);
        Append(self->m_Indices, i1);
        Append(self->m_Indices, i2);
    }
    void VertexHelper_AddQuad(VertexHelper* self, managed::Array* quad)
    {
        // Taken before the corners are added, so it is the index of the first one. With 8 vertices
        // present, the corners become 8 to 11 and the triangles 8, 9, 10 and 10, 11, 8, sharing
        // the diagonal from 8 to 10.
        const int32_t start = VertexHelper_get_vertexCount(self);
        if (quad == nullptr)
            managed::RaiseNullReference("Object reference not set to an instance of an object");
        for (int32_t i = 0; i < 4; ++i)
        {
            // Tested per corner, so corners before a missing one have already been added when this
            // raises, and no triangle follows.
            if (uint64_t(i) >= uint64_t(quad->Length()))
                managed::RaiseByName("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
            VertexHelper_AddVertex(self, quad->Elements<UIVertex>()[i]);
        }
        VertexHelper_AddTriangle(self, start, start + 1, start + 2);
        VertexHelper_AddTriangle(self, start + 2, start + 3, start);
    }
    void VertexHelper_AddVertexStream(VertexHelper* self, managed::Object* verts, managed::Object* indices)
    {
        // Either argument may be null, and that half is then skipped.
        Live(self);
        if (verts != nullptr)
            StreamsOf(self, verts);
        if (indices != nullptr)
        {
            auto* list = static_cast<managed::ListObject*>(indices);
            for (int32_t i = 0; i < list->m_Size; ++i)
                Append(self->m_Indices, At<int32_t>(list, i));
        }
    }
    // Unlike AddVertexStream, this passes the index list to the split along with the vertex lists.
    void VertexHelper_AddTriangleStream(VertexHelper* self, managed::Object* verts)
    {
        Live(self);
        if (verts != nullptr)
            CanvasRenderer_SplitUIVertexStreams(verts, self->m_Positions, self->m_Colors, self->m_Uv0S, self->m_Uv1S, self->m_Uv2S, self->m_Uv3S,
                                                self->m_Normals, self->m_Tangents, self->m_Indices);
    }
    // The opposite direction: builds whole-vertex records in the caller's list from the channels
    // and indices. A null stream does nothing.
    void VertexHelper_GetVertexStream(VertexHelper* self, managed::Object* stream)
    {
        Live(self);
        if (stream != nullptr)
            CanvasRenderer_CreateUIVertexStream(stream, self->m_Positions, self->m_Colors, self->m_Uv0S, self->m_Uv1S, self->m_Uv2S, self->m_Uv3S,
                                                self->m_Normals, self->m_Tangents, self->m_Indices);
    }
}

void DeclareUIVertexHelper(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    Class* list = GetCoreClass("System.Collections.Generic", "List`1");
    // Makes the closed list type for an element class, such as List<Vector3>, from the open
    // generic List definition.
    auto listOf = [list](Class* element) { return TypeRef{ClassInflate(list, &element, 1)}; };
    Class* const* classes = ChannelElementClasses();

    auto helper = DeclareClass<VertexHelper>(image, "VeltoEngine.UI", "VertexHelper", nullptr, kClassPublic);
    // Stored at once, since the New functions allocate from this class.
    g_VertexHelper = helper.Get();
    if (Class* disposable = GetCoreClass("System", "IDisposable"))
        helper.Implements(disposable);
    // Names, members and element classes are matched by position, so a new or moved channel must
    // change here, in Channel and in ChannelElementClasses alike.
    const char* names[9] = {"m_Positions", "m_Colors", "m_Uv0S", "m_Uv1S", "m_Uv2S", "m_Uv3S", "m_Normals", "m_Tangents", "m_Indices"};
    managed::ListObject* VertexHelper::*members[9] = {&VertexHelper::m_Positions, &VertexHelper::m_Colors,  &VertexHelper::m_Uv0S,
                                                      &VertexHelper::m_Uv1S,      &VertexHelper::m_Uv2S,    &VertexHelper::m_Uv3S,
                                                      &VertexHelper::m_Normals,   &VertexHelper::m_Tangents, &VertexHelper::m_Indices};
    for (int i = 0; i < 9; ++i)
        helper.FieldOf(names[i], members[i], listOf(classes[i]), kFieldPrivate | kFieldNotSerialized);
    // The casts choose one overload each, as the bare function name would be ambiguous.
    helper.InstanceMethod<static_cast<void (*)(VertexHelper*)>(&VertexHelper_ctor)>(".ctor");
    helper.InstanceMethod<static_cast<void (*)(VertexHelper*, Mesh*)>(&VertexHelper_ctor)>(".ctor");
    // The temporary array lives until the end of the full statement, so its pointer stays valid
    // throughout the call.
    Class* vertexList = ClassInflate(list, std::array<Class*, 1>{ClassOf<UIVertex>()}.data(), 1);
    Class* indexList = ClassInflate(list, std::array<Class*, 1>{ClassOf<int32_t>()}.data(), 1);
    helper.InstanceMethod<&VertexHelper_Clear>("Clear");
    helper.InstanceMethod<&VertexHelper_get_vertexCount>("get_vertexCount");
    helper.InstanceMethod<&VertexHelper_get_indexCount>("get_indexCount");
    helper.InstanceMethod<&VertexHelper_ReadVertex>("ReadVertex");
    helper.InstanceMethod<&VertexHelper_WriteVertex>("WriteVertex");
    helper.InstanceMethod<&VertexHelper_WriteToMesh>("WriteToMesh");
    // Virtual so that it can fill the IDisposable slot declared above.
    helper.InstanceMethod<&VertexHelper_Dispose>("Dispose", kMethodPublic | kMethodVirtual);
    helper.InstanceMethod<static_cast<void (*)(VertexHelper*, Vector3, Color32, Vector2, Vector2, Vector3, Vector4)>(&VertexHelper_AddVertex)>("AddVertex");
    helper.InstanceMethod<static_cast<void (*)(VertexHelper*, Vector3, Color32, Vector2)>(&VertexHelper_AddVertex)>("AddVertex");
    helper.InstanceMethod<static_cast<void (*)(VertexHelper*, UIVertex)>(&VertexHelper_AddVertex)>("AddVertex");
    helper.InstanceMethod<&VertexHelper_AddTriangle>("AddTriangle");
    // The C++ parameter is a plain Array pointer, so the managed signature's UIVertex[] is given
    // explicitly; the stream methods below do the same for their lists.
    helper.InstanceMethod<&VertexHelper_AddQuad>("AddQuad").Param(0, ArrayClassOf(ClassOf<UIVertex>(), 1));
    helper.InstanceMethod<&VertexHelper_AddVertexStream>("AddVertexStream").Param(0, vertexList).Param(1, indexList);
    helper.InstanceMethod<&VertexHelper_AddTriangleStream>("AddTriangleStream").Param(0, vertexList);
    helper.InstanceMethod<&VertexHelper_GetVertexStream>("GetVertexStream").Param(0, vertexList);
}
