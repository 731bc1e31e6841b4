#include "ManagedApi/CoreModule/MeshApi.h"

#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        constexpr int32_t kFloatFormat = int32_t(InternalVertexChannelType::Float);
        constexpr int32_t kColorFormat = int32_t(InternalVertexChannelType::Color);
        constexpr int32_t kTriangles = int32_t(MeshTopology::Triangles);

        int32_t Flag(bool value) { return value ? 1 : 0; }

        // A list's count (0 for null): only that many of its array's elements are in use.
        int32_t ListCount(managed::Object* list) { return list != nullptr ? static_cast<managed::ListObject*>(list)->m_Size : 0; }

        // The mesh's name, for the managed errors.
        std::string NameOf(Mesh* self)
        {
            char* text = managed::StringToUtf8(Object_get_name(self));
            std::string name = text;
            managed::FreeText(text);
            return name;
        }

        void LogError(const std::string& message) { Debug_LogError(managed::StringNew(message.c_str())); }

        managed::Array* EmptyArray(managed::Class* elementClass) { return managed::ArrayNew(elementClass, 0); }
    }

    // ---- Creation ---------------------------------------------------------------------------------
    void Mesh_ctor(Mesh* self)
    {
        RequireReceiver(self);
        Mesh_Internal_Create(self);
    }
    Mesh* Mesh_New()
    {
        auto* mesh = static_cast<Mesh*>(managed::ObjectNew(managed::ClassOf<Mesh>()));
        Mesh_ctor(mesh);
        return mesh;
    }

    // ---- Internal calls ---------------------------------------------------------------------------
    void Mesh_Internal_Create(Mesh* mono)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::Internal_Create(VeltoEngine.Mesh)"};
        CallInternal<void(managed::Object*)>(slot, mono);
    }
    managed::Array* Mesh_GetTrianglesImpl(Mesh* self, int32_t submesh, bool applyBaseVertex)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::GetTrianglesImpl(System.Int32,System.Boolean)"};
        return CallInternal<managed::Array*(managed::Object*, int32_t, int32_t)>(slot, self, submesh, Flag(applyBaseVertex));
    }
    managed::Array* Mesh_GetIndicesImpl(Mesh* self, int32_t submesh, bool applyBaseVertex)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::GetIndicesImpl(System.Int32,System.Boolean)"};
        return CallInternal<managed::Array*(managed::Object*, int32_t, int32_t)>(slot, self, submesh, Flag(applyBaseVertex));
    }
    void Mesh_SetIndicesImpl(Mesh* self, int32_t submesh, int32_t topology, managed::Array* indices, int32_t arraySize, bool calculateBounds,
                             int32_t baseVertex)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Mesh::SetIndicesImpl(System.Int32,VeltoEngine.MeshTopology,System.Array,System.Int32,System.Boolean,System.Int32)"};
        CallInternal<void(managed::Object*, int32_t, int32_t, managed::Array*, int32_t, int32_t, int32_t)>(slot, self, submesh, topology, indices, arraySize,
                                                                                                           Flag(calculateBounds), baseVertex);
    }
    void Mesh_PrintErrorCantAccessChannel(Mesh* self, int32_t channel)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::PrintErrorCantAccessChannel(VeltoEngine.Mesh/InternalShaderChannel)"};
        CallInternal<void(managed::Object*, int32_t)>(slot, self, channel);
    }
    bool Mesh_HasChannel(Mesh* self, int32_t channel)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::HasChannel(VeltoEngine.Mesh/InternalShaderChannel)"};
        return CallInternal<int32_t(managed::Object*, int32_t)>(slot, self, channel) != 0;
    }
    void Mesh_SetArrayForChannelImpl(Mesh* self, int32_t channel, int32_t format, int32_t dim, managed::Array* values, int32_t arraySize)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::SetArrayForChannelImpl(VeltoEngine.Mesh/InternalShaderChannel,"
                                     "VeltoEngine.Mesh/InternalVertexChannelType,System.Int32,System.Array,System.Int32)"};
        CallInternal<void(managed::Object*, int32_t, int32_t, int32_t, managed::Array*, int32_t)>(slot, self, channel, format, dim, values, arraySize);
    }
    managed::Array* Mesh_GetAllocArrayFromChannelImpl(Mesh* self, int32_t channel, int32_t format, int32_t dim)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::GetAllocArrayFromChannelImpl(VeltoEngine.Mesh/InternalShaderChannel,"
                                     "VeltoEngine.Mesh/InternalVertexChannelType,System.Int32)"};
        return CallInternal<managed::Array*(managed::Object*, int32_t, int32_t, int32_t)>(slot, self, channel, format, dim);
    }
    int32_t Mesh_get_blendShapeCount(Mesh* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::get_blendShapeCount()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    managed::Array* Mesh_get_boneWeights(Mesh* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::get_boneWeights()"};
        RequireReceiver(self);
        return CallInternal<managed::Array*(managed::Object*)>(slot, self);
    }
    void Mesh_set_boneWeights(Mesh* self, managed::Array* value)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::set_boneWeights(VeltoEngine.BoneWeight[])"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::Array*)>(slot, self, value);
    }
    managed::Array* Mesh_get_bindposes(Mesh* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::get_bindposes()"};
        RequireReceiver(self);
        return CallInternal<managed::Array*(managed::Object*)>(slot, self);
    }
    void Mesh_set_bindposes(Mesh* self, managed::Array* value)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::set_bindposes(VeltoEngine.Matrix4x4[])"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::Array*)>(slot, self, value);
    }
    bool Mesh_get_isReadable(Mesh* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::get_isReadable()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    bool Mesh_get_canAccess(Mesh* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::get_canAccess()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    int32_t Mesh_get_vertexCount(Mesh* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::get_vertexCount()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    int32_t Mesh_get_subMeshCount(Mesh* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::get_subMeshCount()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    void Mesh_set_subMeshCount(Mesh* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::set_subMeshCount(System.Int32)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, value);
    }
    void Mesh_ClearImpl(Mesh* self, bool keepVertexLayout)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::ClearImpl(System.Boolean)"};
        CallInternal<void(managed::Object*, int32_t)>(slot, self, Flag(keepVertexLayout));
    }
    void Mesh_RecalculateBoundsImpl(Mesh* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::RecalculateBoundsImpl()"};
        CallInternal<void(managed::Object*)>(slot, self);
    }
    void Mesh_RecalculateNormalsImpl(Mesh* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::RecalculateNormalsImpl()"};
        CallInternal<void(managed::Object*)>(slot, self);
    }
    void Mesh_UploadMeshDataImpl(Mesh* self, bool markNoLongerReadable)
    {
        static InternalCallSlot slot{"VeltoEngine.Mesh::UploadMeshDataImpl(System.Boolean)"};
        CallInternal<void(managed::Object*, int32_t)>(slot, self, Flag(markNoLongerReadable));
    }

    // ---- The channel model ------------------------------------------------------------------------
    int32_t Mesh_DefaultDimensionForChannel(int32_t channel)
    {
        if (channel == int32_t(InternalShaderChannel::Vertex) || channel == int32_t(InternalShaderChannel::Normal))
            return 3;
        if (channel >= int32_t(InternalShaderChannel::TexCoord0) && channel <= int32_t(InternalShaderChannel::TexCoord3))
            return 2;
        if (channel == int32_t(InternalShaderChannel::Tangent) || channel == int32_t(InternalShaderChannel::Color))
            return 4;
        managed::RaiseException(managed::ExceptionNewArgument("DefaultDimensionForChannel called for bad channel", "channel"));
    }
    int32_t Mesh_GetUVChannel(int32_t uvIndex)
    {
        if (uint32_t(uvIndex) > 3u)
            managed::RaiseException(managed::ExceptionNewArgument("GetUVChannel called for bad uvIndex", "uvIndex"));
        return int32_t(InternalShaderChannel::TexCoord0) + uvIndex;
    }
    managed::Array* Mesh_GetAllocArrayFromChannel(Mesh* self, managed::Class* elementClass, int32_t channel, int32_t format, int32_t dim)
    {
        if (Mesh_get_canAccess(self))
        {
            if (Mesh_HasChannel(self, channel))
            {
                managed::Array* values = Mesh_GetAllocArrayFromChannelImpl(self, channel, format, dim);
                return static_cast<managed::Array*>(CastStrict(values, managed::ArrayClassOf(elementClass, 1)));
            }
        }
        else
        {
            Mesh_PrintErrorCantAccessChannel(self, channel);
        }
        return EmptyArray(elementClass);
    }
    managed::Array* Mesh_GetAllocArrayFromChannel(Mesh* self, managed::Class* elementClass, int32_t channel)
    {
        return Mesh_GetAllocArrayFromChannel(self, elementClass, channel, kFloatFormat, Mesh_DefaultDimensionForChannel(channel));
    }
    void Mesh_SetSizedArrayForChannel(Mesh* self, int32_t channel, int32_t format, int32_t dim, managed::Array* values, int32_t valuesCount)
    {
        if (Mesh_get_canAccess(self))
            Mesh_SetArrayForChannelImpl(self, channel, format, dim, values, valuesCount);
        else
            Mesh_PrintErrorCantAccessChannel(self, channel);
    }
    void Mesh_SetArrayForChannel(Mesh* self, int32_t channel, managed::Array* values)
    {
        Mesh_SetSizedArrayForChannel(self, channel, kFloatFormat, Mesh_DefaultDimensionForChannel(channel), values, NoAllocHelpers_SafeLength(values));
    }
    void Mesh_SetListForChannel(Mesh* self, int32_t channel, managed::Object* values)
    {
        Mesh_SetSizedArrayForChannel(self, channel, kFloatFormat, Mesh_DefaultDimensionForChannel(channel), NoAllocHelpers_ExtractArrayFromList(values),
                                     ListCount(values));
    }
    void Mesh_SetListForChannel(Mesh* self, int32_t channel, int32_t format, int32_t dim, managed::Object* values)
    {
        Mesh_SetSizedArrayForChannel(self, channel, format, dim, NoAllocHelpers_ExtractArrayFromList(values), ListCount(values));
    }
    void Mesh_SetUvsImpl(Mesh* self, int32_t uvIndex, int32_t dim, managed::Object* uvs)
    {
        if (uvIndex < 0 || uvIndex > 3)
        {
            LogError("The uv index is invalid. Must be in the range 0 to 3.");
            return;
        }
        Mesh_SetListForChannel(self, Mesh_GetUVChannel(uvIndex), kFloatFormat, dim, uvs);
    }

    // ---- Channel properties and list setters ------------------------------------------------------
    namespace
    {
        managed::Array* ReadChannel(Mesh* self, managed::Class* elementClass, InternalShaderChannel channel)
        {
            RequireReceiver(self);
            return Mesh_GetAllocArrayFromChannel(self, elementClass, int32_t(channel));
        }
        void WriteChannel(Mesh* self, InternalShaderChannel channel, managed::Array* values)
        {
            RequireReceiver(self);
            Mesh_SetArrayForChannel(self, int32_t(channel), values);
        }
        void WriteList(Mesh* self, InternalShaderChannel channel, managed::Object* values)
        {
            RequireReceiver(self);
            Mesh_SetListForChannel(self, int32_t(channel), values);
        }
    }
    managed::Array* Mesh_get_vertices(Mesh* self) { return ReadChannel(self, managed::ClassOf<Vector3>(), InternalShaderChannel::Vertex); }
    void Mesh_set_vertices(Mesh* self, managed::Array* value) { WriteChannel(self, InternalShaderChannel::Vertex, value); }
    managed::Array* Mesh_get_normals(Mesh* self) { return ReadChannel(self, managed::ClassOf<Vector3>(), InternalShaderChannel::Normal); }
    void Mesh_set_normals(Mesh* self, managed::Array* value) { WriteChannel(self, InternalShaderChannel::Normal, value); }
    managed::Array* Mesh_get_tangents(Mesh* self) { return ReadChannel(self, managed::ClassOf<Vector4>(), InternalShaderChannel::Tangent); }
    void Mesh_set_tangents(Mesh* self, managed::Array* value) { WriteChannel(self, InternalShaderChannel::Tangent, value); }
    managed::Array* Mesh_get_colors(Mesh* self) { return ReadChannel(self, managed::ClassOf<Color>(), InternalShaderChannel::Color); }
    void Mesh_set_colors(Mesh* self, managed::Array* value) { WriteChannel(self, InternalShaderChannel::Color, value); }
    managed::Array* Mesh_get_colors32(Mesh* self)
    {
        RequireReceiver(self);
        return Mesh_GetAllocArrayFromChannel(self, managed::ClassOf<Color32>(), int32_t(InternalShaderChannel::Color), kColorFormat, 1);
    }
    managed::Array* Mesh_get_uv(Mesh* self) { return ReadChannel(self, managed::ClassOf<Vector2>(), InternalShaderChannel::TexCoord0); }
    void Mesh_set_uv(Mesh* self, managed::Array* value) { WriteChannel(self, InternalShaderChannel::TexCoord0, value); }
    managed::Array* Mesh_get_uv2(Mesh* self) { return ReadChannel(self, managed::ClassOf<Vector2>(), InternalShaderChannel::TexCoord1); }
    void Mesh_set_uv2(Mesh* self, managed::Array* value) { WriteChannel(self, InternalShaderChannel::TexCoord1, value); }
    managed::Array* Mesh_get_uv3(Mesh* self) { return ReadChannel(self, managed::ClassOf<Vector2>(), InternalShaderChannel::TexCoord2); }
    void Mesh_set_uv3(Mesh* self, managed::Array* value) { WriteChannel(self, InternalShaderChannel::TexCoord2, value); }
    managed::Array* Mesh_get_uv4(Mesh* self) { return ReadChannel(self, managed::ClassOf<Vector2>(), InternalShaderChannel::TexCoord3); }
    void Mesh_set_uv4(Mesh* self, managed::Array* value) { WriteChannel(self, InternalShaderChannel::TexCoord3, value); }
    void Mesh_SetVertices(Mesh* self, managed::Object* inVertices) { WriteList(self, InternalShaderChannel::Vertex, inVertices); }
    void Mesh_SetNormals(Mesh* self, managed::Object* inNormals) { WriteList(self, InternalShaderChannel::Normal, inNormals); }
    void Mesh_SetTangents(Mesh* self, managed::Object* inTangents) { WriteList(self, InternalShaderChannel::Tangent, inTangents); }
    void Mesh_SetColors(Mesh* self, managed::Object* inColors)
    {
        RequireReceiver(self);
        Mesh_SetListForChannel(self, int32_t(InternalShaderChannel::Color), kColorFormat, 1, inColors);
    }
    void Mesh_SetUVs(Mesh* self, int32_t channel, managed::Object* uvs)
    {
        RequireReceiver(self);
        Mesh_SetUvsImpl(self, channel, 2, uvs);
    }

    // ---- Indices ----------------------------------------------------------------------------------
    void Mesh_PrintErrorCantAccessIndices(Mesh* self)
    {
        LogError("Not allowed to access triangles/indices on mesh '" + NameOf(self) + "' (isReadable is false; Read/Write must be enabled in import settings)");
    }
    bool Mesh_CheckSubmeshAccess(Mesh* self, int32_t submesh, bool errorAboutTriangles)
    {
        if (!Mesh_get_canAccess(self))
        {
            Mesh_PrintErrorCantAccessIndices(self);
            return false;
        }
        if (submesh >= 0 && submesh < Mesh_get_subMeshCount(self))
            return true;
        const std::string message = std::string("Failed getting ") + (errorAboutTriangles ? "triangles" : "indices") + ". Submesh index is out of bounds.";
        Debug_LogErrorContext(managed::StringNew(message.c_str()), self);
        return false;
    }
    bool Mesh_CheckSubmeshAccessForTriangles(Mesh* self, int32_t submesh) { return Mesh_CheckSubmeshAccess(self, submesh, true); }
    bool Mesh_CheckSubmeshAccessForIndices(Mesh* self, int32_t submesh) { return Mesh_CheckSubmeshAccess(self, submesh, false); }

    void Mesh_set_triangles(Mesh* self, managed::Array* value)
    {
        RequireReceiver(self);
        if (Mesh_get_canAccess(self))
            Mesh_SetIndicesImpl(self, -1, kTriangles, value, NoAllocHelpers_SafeLength(value), true, 0);
        else
            Mesh_PrintErrorCantAccessIndices(self);
    }
    managed::Array* Mesh_GetTriangles(Mesh* self, int32_t submesh) { return Mesh_GetTriangles(self, submesh, true); }
    managed::Array* Mesh_GetTriangles(Mesh* self, int32_t submesh, bool applyBaseVertex)
    {
        RequireReceiver(self);
        return Mesh_CheckSubmeshAccessForTriangles(self, submesh) ? Mesh_GetTrianglesImpl(self, submesh, applyBaseVertex)
                                                                  : EmptyArray(managed::GetCoreClass("System", "Int32"));
    }
    managed::Array* Mesh_GetIndices(Mesh* self, int32_t submesh) { return Mesh_GetIndices(self, submesh, true); }
    managed::Array* Mesh_GetIndices(Mesh* self, int32_t submesh, bool applyBaseVertex)
    {
        RequireReceiver(self);
        return Mesh_CheckSubmeshAccessForIndices(self, submesh) ? Mesh_GetIndicesImpl(self, submesh, applyBaseVertex)
                                                                : EmptyArray(managed::GetCoreClass("System", "Int32"));
    }
    void Mesh_SetTriangles(Mesh* self, managed::Array* triangles, int32_t submesh) { Mesh_SetTriangles(self, triangles, submesh, true, 0); }
    void Mesh_SetTriangles(Mesh* self, managed::Array* triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex)
    {
        RequireReceiver(self);
        if (Mesh_CheckSubmeshAccessForTriangles(self, submesh))
            Mesh_SetIndicesImpl(self, submesh, kTriangles, triangles, NoAllocHelpers_SafeLength(triangles), calculateBounds, baseVertex);
    }
    void Mesh_SetTrianglesList(Mesh* self, managed::Object* triangles, int32_t submesh) { Mesh_SetTrianglesList(self, triangles, submesh, true, 0); }
    void Mesh_SetTrianglesList(Mesh* self, managed::Object* triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex)
    {
        RequireReceiver(self);
        if (Mesh_CheckSubmeshAccessForTriangles(self, submesh))
            Mesh_SetIndicesImpl(self, submesh, kTriangles, NoAllocHelpers_ExtractArrayFromList(triangles), ListCount(triangles), calculateBounds,
                                baseVertex);
    }
    void Mesh_SetIndices(Mesh* self, managed::Array* indices, int32_t topology, int32_t submesh) { Mesh_SetIndices(self, indices, topology, submesh, true, 0); }
    void Mesh_SetIndices(Mesh* self, managed::Array* indices, int32_t topology, int32_t submesh, bool calculateBounds, int32_t baseVertex)
    {
        RequireReceiver(self);
        if (Mesh_CheckSubmeshAccessForIndices(self, submesh))
            Mesh_SetIndicesImpl(self, submesh, topology, indices, NoAllocHelpers_SafeLength(indices), calculateBounds, baseVertex);
    }

    // ---- Other members ----------------------------------------------------------------------------
    void Mesh_Clear(Mesh* self) { Mesh_Clear(self, true); }
    void Mesh_Clear(Mesh* self, bool keepVertexLayout)
    {
        RequireReceiver(self);
        Mesh_ClearImpl(self, keepVertexLayout);
    }
    void Mesh_RecalculateBounds(Mesh* self)
    {
        RequireReceiver(self);
        if (Mesh_get_canAccess(self))
            Mesh_RecalculateBoundsImpl(self);
        else
            LogError("Not allowed to call RecalculateBounds() on mesh '" + NameOf(self) + "'");
    }
    void Mesh_RecalculateNormals(Mesh* self)
    {
        RequireReceiver(self);
        if (Mesh_get_canAccess(self))
            Mesh_RecalculateNormalsImpl(self);
        else
            LogError("Not allowed to call RecalculateNormals() on mesh '" + NameOf(self) + "'");
    }
    void Mesh_UploadMeshData(Mesh* self, bool markNoLongerReadable)
    {
        RequireReceiver(self);
        if (Mesh_get_canAccess(self))
            Mesh_UploadMeshDataImpl(self, markNoLongerReadable);
    }

    // ---- MeshFilter -------------------------------------------------------------------------------
    Mesh* MeshFilter_get_sharedMesh(MeshFilter* self)
    {
        static InternalCallSlot slot{"VeltoEngine.MeshFilter::get_sharedMesh()"};
        RequireReceiver(self);
        return static_cast<Mesh*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    void MeshFilter_set_sharedMesh(MeshFilter* self, Mesh* value)
    {
        static InternalCallSlot slot{"VeltoEngine.MeshFilter::set_sharedMesh(VeltoEngine.Mesh)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, value);
    }
    Mesh* MeshFilter_get_mesh(MeshFilter* self)
    {
        static InternalCallSlot slot{"VeltoEngine.MeshFilter::get_mesh()"};
        RequireReceiver(self);
        return static_cast<Mesh*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    void MeshFilter_set_mesh(MeshFilter* self, Mesh* value)
    {
        static InternalCallSlot slot{"VeltoEngine.MeshFilter::set_mesh(VeltoEngine.Mesh)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, value);
    }
}

void DeclareMeshClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
#define VELTO_OVERLOAD(signature, name) static_cast<signature>(&name)
    Class* objectClass = ClassOf<VeltoEngine::Object>();
    Class* componentClass = ClassOf<Component>();
    auto mesh = DeclareClass<Mesh>(image, "VeltoEngine", "Mesh", objectClass, kClassPublic | kClassSealed);
    auto filter = DeclareClass<MeshFilter>(image, "VeltoEngine", "MeshFilter", componentClass, kClassPublic | kClassSealed);
    DeclareClass<MeshRenderer>(image, "VeltoEngine", "MeshRenderer", ClassOf<Renderer>(), kClassPublic | kClassSealed);

    auto channel = DeclareEnum<InternalShaderChannel>(image, "VeltoEngine", "InternalShaderChannel", kClassSealed, mesh.Get());
    for (auto [name, value] : {std::pair{"Vertex", InternalShaderChannel::Vertex}, {"Normal", InternalShaderChannel::Normal},
                               {"Tangent", InternalShaderChannel::Tangent}, {"Color", InternalShaderChannel::Color},
                               {"TexCoord0", InternalShaderChannel::TexCoord0}, {"TexCoord1", InternalShaderChannel::TexCoord1},
                               {"TexCoord2", InternalShaderChannel::TexCoord2}, {"TexCoord3", InternalShaderChannel::TexCoord3},
                               {"TexCoord4", InternalShaderChannel::TexCoord4}, {"TexCoord5", InternalShaderChannel::TexCoord5},
                               {"TexCoord6", InternalShaderChannel::TexCoord6}, {"TexCoord7", InternalShaderChannel::TexCoord7}})
        channel.Constant(name, value, channel.Get());
    auto format = DeclareEnum<InternalVertexChannelType>(image, "VeltoEngine", "InternalVertexChannelType", kClassSealed, mesh.Get());
    format.Constant("Float", InternalVertexChannelType::Float, format.Get());
    format.Constant("Color", InternalVertexChannelType::Color, format.Get());
    auto topology = DeclareEnum<MeshTopology>(image, "VeltoEngine", "MeshTopology");
    for (auto [name, value] : {std::pair{"Triangles", MeshTopology::Triangles}, {"Quads", MeshTopology::Quads}, {"Lines", MeshTopology::Lines},
                               {"LineStrip", MeshTopology::LineStrip}, {"Points", MeshTopology::Points}})
        topology.Constant(name, value, topology.Get());

    Class* int32 = GetCoreClass("System", "Int32");
    Class* list = GetCoreClass("System.Collections.Generic", "List`1");
    auto listOf = [&](Class* element) { return ClassInflate(list, &element, 1); };
    Class* systemArray = GetCoreClass("System", "Array");
    const TypeRef vector2s = ArrayOf(ClassOf<Vector2>());
    const TypeRef vector3s = ArrayOf(ClassOf<Vector3>());
    const TypeRef vector4s = ArrayOf(ClassOf<Vector4>());
    const TypeRef ints = ArrayOf(int32);

    mesh.InstanceMethod<&Mesh_ctor>(".ctor");
    mesh.Method<&Mesh_Internal_Create>("Internal_Create", kMethodPrivate);
    mesh.InstanceMethod<&Mesh_GetTrianglesImpl>("GetTrianglesImpl", kMethodPrivate).Returns(ints);
    mesh.InstanceMethod<&Mesh_GetIndicesImpl>("GetIndicesImpl", kMethodPrivate).Returns(ints);
    mesh.InstanceMethod<&Mesh_SetIndicesImpl>("SetIndicesImpl", kMethodPrivate).Param(1, topology.Get()).Param(2, systemArray);
    mesh.InstanceMethod<&Mesh_PrintErrorCantAccessChannel>("PrintErrorCantAccessChannel", kMethodPrivate).Param(0, channel.Get());
    mesh.InstanceMethod<&Mesh_HasChannel>("HasChannel", kMethodPrivate).Param(0, channel.Get());
    mesh.InstanceMethod<&Mesh_SetArrayForChannelImpl>("SetArrayForChannelImpl", kMethodPrivate)
        .Param(0, channel.Get())
        .Param(1, format.Get())
        .Param(3, systemArray);
    mesh.InstanceMethod<&Mesh_GetAllocArrayFromChannelImpl>("GetAllocArrayFromChannelImpl", kMethodPrivate)
        .Param(0, channel.Get())
        .Param(1, format.Get())
        .Returns(systemArray);
    mesh.InstanceMethod<&Mesh_get_blendShapeCount>("get_blendShapeCount");
    mesh.InstanceMethod<&Mesh_get_boneWeights>("get_boneWeights").Returns(ArrayOf(ClassOf<BoneWeight>()));
    mesh.InstanceMethod<&Mesh_set_boneWeights>("set_boneWeights").Param(0, ArrayOf(ClassOf<BoneWeight>()));
    mesh.InstanceMethod<&Mesh_get_bindposes>("get_bindposes").Returns(ArrayOf(ClassOf<Matrix4x4>()));
    mesh.InstanceMethod<&Mesh_set_bindposes>("set_bindposes").Param(0, ArrayOf(ClassOf<Matrix4x4>()));
    mesh.InstanceMethod<&Mesh_get_isReadable>("get_isReadable");
    mesh.InstanceMethod<&Mesh_get_canAccess>("get_canAccess", kMethodPrivate);
    mesh.InstanceMethod<&Mesh_get_vertexCount>("get_vertexCount");
    mesh.InstanceMethod<&Mesh_get_subMeshCount>("get_subMeshCount");
    mesh.InstanceMethod<&Mesh_set_subMeshCount>("set_subMeshCount");
    mesh.InstanceMethod<&Mesh_ClearImpl>("ClearImpl", kMethodPrivate);
    mesh.InstanceMethod<&Mesh_RecalculateBoundsImpl>("RecalculateBoundsImpl", kMethodPrivate);
    mesh.InstanceMethod<&Mesh_RecalculateNormalsImpl>("RecalculateNormalsImpl", kMethodPrivate);
    mesh.InstanceMethod<&Mesh_UploadMeshDataImpl>("UploadMeshDataImpl", kMethodPrivate);

    mesh.Method<&Mesh_DefaultDimensionForChannel>("DefaultDimensionForChannel", kMethodPrivate).Param(0, channel.Get());
    mesh.Method<&Mesh_GetUVChannel>("GetUVChannel", kMethodPrivate);

    mesh.InstanceMethod<&Mesh_get_vertices>("get_vertices").Returns(vector3s);
    mesh.InstanceMethod<&Mesh_set_vertices>("set_vertices").Param(0, vector3s);
    mesh.InstanceMethod<&Mesh_get_normals>("get_normals").Returns(vector3s);
    mesh.InstanceMethod<&Mesh_set_normals>("set_normals").Param(0, vector3s);
    mesh.InstanceMethod<&Mesh_get_tangents>("get_tangents").Returns(vector4s);
    mesh.InstanceMethod<&Mesh_set_tangents>("set_tangents").Param(0, vector4s);
    mesh.InstanceMethod<&Mesh_get_colors>("get_colors").Returns(ArrayOf(ClassOf<Color>()));
    mesh.InstanceMethod<&Mesh_set_colors>("set_colors").Param(0, ArrayOf(ClassOf<Color>()));
    mesh.InstanceMethod<&Mesh_get_colors32>("get_colors32").Returns(ArrayOf(ClassOf<Color32>()));
    mesh.InstanceMethod<&Mesh_get_uv>("get_uv").Returns(vector2s);
    mesh.InstanceMethod<&Mesh_set_uv>("set_uv").Param(0, vector2s);
    mesh.InstanceMethod<&Mesh_get_uv2>("get_uv2").Returns(vector2s);
    mesh.InstanceMethod<&Mesh_set_uv2>("set_uv2").Param(0, vector2s);
    mesh.InstanceMethod<&Mesh_get_uv3>("get_uv3").Returns(vector2s);
    mesh.InstanceMethod<&Mesh_set_uv3>("set_uv3").Param(0, vector2s);
    mesh.InstanceMethod<&Mesh_get_uv4>("get_uv4").Returns(vector2s);
    mesh.InstanceMethod<&Mesh_set_uv4>("set_uv4").Param(0, vector2s);
    mesh.InstanceMethod<&Mesh_SetVertices>("SetVertices").Param(0, listOf(ClassOf<Vector3>()));
    mesh.InstanceMethod<&Mesh_SetNormals>("SetNormals").Param(0, listOf(ClassOf<Vector3>()));
    mesh.InstanceMethod<&Mesh_SetTangents>("SetTangents").Param(0, listOf(ClassOf<Vector4>()));
    mesh.InstanceMethod<&Mesh_SetColors>("SetColors").Param(0, listOf(ClassOf<Color32>()));
    mesh.InstanceMethod<&Mesh_SetUVs>("SetUVs").Param(1, listOf(ClassOf<Vector2>()));

    mesh.InstanceMethod<&Mesh_PrintErrorCantAccessIndices>("PrintErrorCantAccessIndices", kMethodPrivate);
    mesh.InstanceMethod<&Mesh_CheckSubmeshAccess>("CheckSubmeshAccess", kMethodPrivate);
    mesh.InstanceMethod<&Mesh_CheckSubmeshAccessForTriangles>("CheckSubmeshAccessForTriangles", kMethodPrivate);
    mesh.InstanceMethod<&Mesh_CheckSubmeshAccessForIndices>("CheckSubmeshAccessForIndices", kMethodPrivate);
    mesh.InstanceMethod<&Mesh_set_triangles>("set_triangles").Param(0, ints);
    mesh.InstanceMethod<VELTO_OVERLOAD(managed::Array* (*)(Mesh*, int32_t), Mesh_GetTriangles)>("GetTriangles").Returns(ints);
    mesh.InstanceMethod<VELTO_OVERLOAD(managed::Array* (*)(Mesh*, int32_t, bool), Mesh_GetTriangles)>("GetTriangles").Returns(ints);
    mesh.InstanceMethod<VELTO_OVERLOAD(managed::Array* (*)(Mesh*, int32_t), Mesh_GetIndices)>("GetIndices").Returns(ints);
    mesh.InstanceMethod<VELTO_OVERLOAD(managed::Array* (*)(Mesh*, int32_t, bool), Mesh_GetIndices)>("GetIndices").Returns(ints);
    mesh.InstanceMethod<VELTO_OVERLOAD(void (*)(Mesh*, managed::Array*, int32_t), Mesh_SetTriangles)>("SetTriangles").Param(0, ints);
    mesh.InstanceMethod<VELTO_OVERLOAD(void (*)(Mesh*, managed::Array*, int32_t, bool, int32_t), Mesh_SetTriangles)>("SetTriangles").Param(0, ints);
    mesh.InstanceMethod<VELTO_OVERLOAD(void (*)(Mesh*, managed::Object*, int32_t), Mesh_SetTrianglesList)>("SetTriangles").Param(0, listOf(int32));
    mesh.InstanceMethod<VELTO_OVERLOAD(void (*)(Mesh*, managed::Object*, int32_t, bool, int32_t), Mesh_SetTrianglesList)>("SetTriangles")
        .Param(0, listOf(int32));
    mesh.InstanceMethod<VELTO_OVERLOAD(void (*)(Mesh*, managed::Array*, int32_t, int32_t), Mesh_SetIndices)>("SetIndices")
        .Param(0, ints)
        .Param(1, topology.Get());
    mesh.InstanceMethod<VELTO_OVERLOAD(void (*)(Mesh*, managed::Array*, int32_t, int32_t, bool, int32_t), Mesh_SetIndices)>("SetIndices")
        .Param(0, ints)
        .Param(1, topology.Get());

    mesh.InstanceMethod<VELTO_OVERLOAD(void (*)(Mesh*), Mesh_Clear)>("Clear");
    mesh.InstanceMethod<VELTO_OVERLOAD(void (*)(Mesh*, bool), Mesh_Clear)>("Clear");
    mesh.InstanceMethod<&Mesh_RecalculateBounds>("RecalculateBounds");
    mesh.InstanceMethod<&Mesh_RecalculateNormals>("RecalculateNormals");
    mesh.InstanceMethod<&Mesh_UploadMeshData>("UploadMeshData");

    filter.InstanceMethod<&MeshFilter_get_sharedMesh>("get_sharedMesh");
    filter.InstanceMethod<&MeshFilter_set_sharedMesh>("set_sharedMesh");
    filter.InstanceMethod<&MeshFilter_get_mesh>("get_mesh");
    filter.InstanceMethod<&MeshFilter_set_mesh>("set_mesh");
#undef VELTO_OVERLOAD
}
