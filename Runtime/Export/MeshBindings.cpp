// The internal calls of VeltoEngine.Mesh, VeltoEngine.MeshFilter and VeltoEngine.LODGroup: creation, channel arrays,
// triangles and indices, sub-mesh count, skinning data, bounds, normals and upload, and the filter's
// shared and instantiated mesh, and the LOD group's levels. Managed arrays of value types carry the native layout element by
// element (Vector2/3/4, Color, Color32, BoneWeight, Matrix4x4).
#include <cstring>

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshScripting.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroup.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace mesh_bindings
{
    // Mesh calls resolve through MeshSelf and filter calls through FilterSelf, so each group
    // demands its own native type; GetLODs does the same inline for LODGroup.
    Mesh& MeshSelf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Mesh>(self); }
    MeshFilter& FilterSelf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<MeshFilter>(self); }

    // Turns a managed array into the pointer and count that the mesh setters take. Null and empty
    // arrays both give a null pointer and a count of 0, and count is written on every path. The
    // pointer refers to the managed array's own memory, so nothing is copied here.
    const void* FirstElement(ScriptingArrayPtr array, size_t elementSize, uint32_t& count)
    {
        // The count is in elements, not bytes: an array of 3 Vector3 values gives 3, with
        // elementSize 12 describing the stride.
        count = array != nullptr ? uint32_t(GetScriptingArraySize(array)) : 0;
        return count != 0 ? ScriptingArrayElementAddress(array, 0, elementSize) : nullptr;
    }

    // Builds a managed array from native data by copying raw bytes. This suits element types that
    // hold no managed references and whose managed layout equals the native one, which is how the
    // callers use it.
    ScriptingArrayPtr NewArray(ScriptingClassPtr elementClass, size_t elementSize, size_t count, const void* data)
    {
        ScriptingArrayPtr array = ScriptingArrayNew(elementClass, elementSize, count);
        // Zero elements skip the copy and return the empty array, because there is no element 0 to
        // take an address of. Otherwise elementSize * count bytes are copied: 6 indices of 4 bytes
        // make 24.
        if (array != nullptr && count != 0 && data != nullptr)
            std::memcpy(ScriptingArrayElementAddress(array, 0, elementSize), data, elementSize * count);
        return array;
    }

    // The unsigned indices are copied bit for bit into a managed int array, so a value above
    // 2147483647 would show up as negative in the script.
    ScriptingArrayPtr IntArray(const dynamic_array<uint32_t>& values)
    {
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        return NewArray(common != nullptr ? common->int32 : nullptr, 4, values.size(), values.data());
    }

    // ---- Creation and state ------------------------------------------------------------------------
    void InternalCreate(ScriptingObjectPtr managed)
    {
        // If creation fails the function returns at once, and the managed object stays without a
        // native mesh.
        Mesh* mesh = CreateObjectOfType<Mesh>(kMemBaseObject);
        if (mesh == nullptr)
            return;
        // The order matters: the mesh gets its default state first, is then linked to its managed
        // object, and is awakened last, so the awake step already sees both. A null managed object
        // skips only the link.
        mesh->Reset();
        if (managed != nullptr)
            (void)ConnectScriptingWrapper(managed, *mesh);
        mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }

    int32_t GetIsReadable(ScriptingObjectPtr self) { return MeshSelf(self).IsReadable() ? 1 : 0; }
    int32_t GetCanAccess(ScriptingObjectPtr self) { return MeshSelf(self).CanAccessFromScript() ? 1 : 0; }
    int32_t GetVertexCount(ScriptingObjectPtr self) { return int32_t(MeshSelf(self).GetVertexCount()); }
    int32_t GetSubMeshCount(ScriptingObjectPtr self) { return int32_t(MeshSelf(self).GetSubMeshCount()); }
    // Scripts change the count through MeshScripting, whereas SetIndicesImpl below calls the
    // mesh's own SetSubMeshCount directly.
    void SetSubMeshCount(ScriptingObjectPtr self, int32_t count) { MeshScripting::SetSubMeshCount(MeshSelf(self), count); }
    // The number reported is the number of blend shape channels.
    int32_t GetBlendShapeCount(ScriptingObjectPtr self) { return int32_t(MeshSelf(self).GetBlendShapeData().channels.size()); }
    void ClearImpl(ScriptingObjectPtr self, int32_t keepVertexLayout) { MeshSelf(self).Clear(keepVertexLayout != 0); }
    void RecalculateBoundsImpl(ScriptingObjectPtr self) { MeshSelf(self).RecalculateBounds(); }
    void RecalculateNormalsImpl(ScriptingObjectPtr self) { MeshSelf(self).RecalculateNormals(); }
    void UploadMeshDataImpl(ScriptingObjectPtr self, int32_t markNoLongerReadable) { MeshSelf(self).UploadMeshData(markNoLongerReadable != 0); }

    // ---- Channels ----------------------------------------------------------------------------------
    int32_t HasChannel(ScriptingObjectPtr self, int32_t channel) { return MeshScripting::HasChannel(MeshSelf(self), channel) ? 1 : 0; }
    void PrintErrorCantAccessChannel(ScriptingObjectPtr self, int32_t channel) { MeshScripting::PrintErrorCantAccessChannel(MeshSelf(self), channel); }

    void SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t elementType, int32_t dimension, ScriptingArrayPtr values,
                                int32_t arraySize)
    {
        Mesh& mesh = MeshSelf(self);
        uint32_t count = 0;
        // The stride depends on the channel and the element type. Colours with a non-zero
        // elementType are packed in 4 bytes; everything else is floats, so dimension 3 gives 12
        // and dimension 2 gives 8. A dimension of 0 or less is taken as 1, which keeps the stride
        // from becoming zero or wrapping round in the conversion to size_t.
        const size_t elementSize = channel == kShaderChannelColor && elementType != 0 ? 4 : sizeof(float) * size_t(dimension > 0 ? dimension : 1);
        // FirstElement reports the whole array, and the arraySize test can only lower that. For a
        // backing array of 8, an arraySize of 5 sends 5 elements, 20 still sends 8, and a negative
        // value also sends 8.
        const void* data = FirstElement(values, elementSize, count);
        // The managed side passes how many elements are in use (a list's count).
        if (arraySize >= 0 && uint32_t(arraySize) < count)
            count = uint32_t(arraySize);
        if (data == nullptr)
            count = 0;
        // An empty or null array is not filtered out: the vertex, normal, tangent and colour
        // setters are still called, with a null pointer and a count of 0. A channel without a case
        // is ignored without a message.
        switch (channel)
        {
            case kShaderChannelVertex: (void)mesh.SetVertices(static_cast<const Vector3f*>(data), count); break;
            case kShaderChannelNormal: mesh.SetNormals(static_cast<const Vector3f*>(data), count); break;
            case kShaderChannelTangent: mesh.SetTangents(static_cast<const Vector4f*>(data), count); break;
            case kShaderChannelColor:
                // The test repeats the one used for the stride, so the two must change together:
                // bytes go to SetColors32 and floats to SetColors.
                if (elementType != 0)
                    mesh.SetColors32(static_cast<const uint8_t*>(data), count);
                else
                    mesh.SetColors(static_cast<const float*>(data), count);
                break;
            // The UV set number is the distance from kShaderChannelTexCoord0, so these four
            // constants must stay consecutive. kShaderChannelTexCoord2, for example, gives set 2.
            case kShaderChannelTexCoord0:
            case kShaderChannelTexCoord1:
            case kShaderChannelTexCoord2:
            case kShaderChannelTexCoord3:
                // UVs may have 2, 3 or 4 floats. Any other dimension leaves the mesh untouched and
                // reports nothing.
                if (dimension >= 2 && dimension <= 4)
                    mesh.SetUVs(channel - kShaderChannelTexCoord0, static_cast<const float*>(data), dimension, count);
                break;
            default: break;
        }
    }

    ScriptingArrayPtr GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t elementType, int32_t dimension)
    {
        Mesh& mesh = MeshSelf(self);
        CoreScriptingClasses* classes = GetCoreScriptingClasses();
        // The array returned has one element per vertex of the mesh, whatever the channel.
        const uint32_t count = mesh.GetVertexCount();
        // The range check has to come before the shift further down, where channel becomes a bit
        // position. A bad channel or absent class table gives null, which is distinct from the
        // empty array of a mesh without vertices.
        if (classes == nullptr || channel < 0 || channel >= kShaderChannelCount)
            return nullptr;
        // Packed colours leave by their own path, since the general one below only produces
        // floats.
        if (channel == kShaderChannelColor && elementType != 0)
        {
            ScriptingArrayPtr array = ScriptingArrayNew(classes->color32, 4, count);
            // With no vertices the new array is empty, so no element address is taken and the
            // empty array is returned as it is.
            if (count != 0)
                mesh.ExtractColors32(static_cast<uint8_t*>(ScriptingArrayElementAddress(array, 0, 4)));
            return array;
        }
        // The managed class and the number of floats must agree, because together they fix the
        // array's stride. Float colours use 4 floats whatever dimension says. The other channels
        // take Vector2, Vector3 or Vector4 from dimension, and any other value, 1 for instance,
        // returns null.
        ScriptingClassPtr elementClass = nullptr;
        uint32_t channelDimension = uint32_t(dimension);
        if (channel == kShaderChannelColor)
            elementClass = classes->color, channelDimension = 4;
        else if (dimension == 4)
            elementClass = classes->vector4;
        else if (dimension == 3)
            elementClass = classes->vector3;
        else if (dimension == 2)
            elementClass = classes->vector2;
        else
            return nullptr;
        // The size matches the class chosen above: a Vector3 channel has 12 bytes per element, so
        // 100 vertices need 1200.
        const size_t elementSize = sizeof(float) * channelDimension;
        ScriptingArrayPtr array = ScriptingArrayNew(elementClass, elementSize, count);
        // This return comes before the wrapper is set up, because an empty array has no first
        // element for it to point at.
        if (count == 0)
            return array;
        // The wrapper describes the managed array's memory as vertex data with a single float
        // channel. The copy can then convert from whatever format the mesh stores and write
        // directly into the array, with no intermediate buffer.
        VertexData wrapper;
        wrapper.InitWithExternalChannel(ScriptingArrayElementAddress(array, 0, elementSize), count, channel, kChannelFormatFloat, channelDimension);
        // The mask selects just the requested channel: channel 3 gives 1u << 3, which is 8.
        // Reading from or writing to other channels would not fit, as the wrapper was set up with
        // this one alone.
        CopyVertexChannelsConverted(count, 1u << channel, mesh.GetVertexData(), wrapper);
        return array;
    }

    // ---- Indices -----------------------------------------------------------------------------------
    ScriptingArrayPtr GetTrianglesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t applyBaseVertex)
    {
        Mesh& mesh = MeshSelf(self);
        // The list is scratch memory for this call; IntArray copies it into a managed array before
        // it goes out of scope.
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        // A subMesh of -1 asks for the triangles of the whole mesh, and applyBaseVertex plays no
        // part in that path. When a single sub-mesh cannot be read the list is cleared, so the
        // script gets an empty array and never a partial one.
        if (subMesh == -1)
            mesh.GetAllTriangles(triangles);
        else if (!mesh.GetTriangles(triangles, uint32_t(subMesh), applyBaseVertex != 0))
            triangles.clear();
        return IntArray(triangles);
    }

    ScriptingArrayPtr GetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t applyBaseVertex)
    {
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        // Unlike in GetTrianglesImpl, -1 has no branch of its own here. Whatever the call leaves
        // in the list is returned, and an empty list becomes an empty array.
        MeshSelf(self).GetIndices(indices, uint32_t(subMesh), applyBaseVertex != 0);
        return IntArray(indices);
    }

    void SetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t topology, ScriptingArrayPtr indices, int32_t arraySize, int32_t calculateBounds,
                        int32_t baseVertex)
    {
        Mesh& mesh = MeshSelf(self);
        uint32_t count = 0;
        // Managed ints are read in place as unsigned 32-bit indices; both are 4 bytes wide, so no
        // conversion pass is needed.
        const uint32_t* data = static_cast<const uint32_t*>(FirstElement(indices, 4, count));
        // As with the channels, arraySize can shorten the range but not extend it past the array,
        // and a negative value means the whole array.
        if (arraySize >= 0 && uint32_t(arraySize) < count)
            count = uint32_t(arraySize);
        // Here -1 means that the indices replace those of the whole mesh. The count is first set
        // to a single sub-mesh and the target becomes index 0, so the call below always works with
        // a real sub-mesh number in this case.
        if (subMesh == -1)
        {
            mesh.SetSubMeshCount(1, true);
            subMesh = 0;
        }
        (void)mesh.SetIndices(data, count, uint32_t(subMesh), topology, calculateBounds != 0, uint32_t(baseVertex));
    }

    // ---- Skinning ----------------------------------------------------------------------------------
    ScriptingArrayPtr GetBoneWeights(ScriptingObjectPtr self)
    {
        Mesh& mesh = MeshSelf(self);
        CoreScriptingClasses* classes = GetCoreScriptingClasses();
        // Only a reference is taken, and NewArray then copies the weights. A script that edits the
        // returned array does not change the mesh until it assigns the array back through
        // SetBoneWeights.
        const dynamic_array<BoneWeights4>& weights = mesh.GetSharedData().m_BoneWeights;
        // One managed BoneWeight must occupy exactly sizeof(BoneWeights4) bytes with the same
        // field order, since whole elements are copied as bytes in both directions.
        return NewArray(classes != nullptr ? classes->boneWeight : nullptr, sizeof(BoneWeights4), weights.size(), weights.data());
    }

    void SetBoneWeights(ScriptingObjectPtr self, ScriptingArrayPtr weights)
    {
        uint32_t count = 0;
        // A null or empty array arrives at the mesh as a null pointer with a count of 0.
        const void* data = FirstElement(weights, sizeof(BoneWeights4), count);
        (void)MeshSelf(self).SetBoneWeights(static_cast<const BoneWeights4*>(data), count);
    }

    ScriptingArrayPtr GetBindposes(ScriptingObjectPtr self)
    {
        Mesh& mesh = MeshSelf(self);
        CoreScriptingClasses* classes = GetCoreScriptingClasses();
        const dynamic_array<Matrix4x4f>& poses = mesh.GetBindposes();
        // The script receives a copy, as with the bone weights. Matrices are copied whole, so the
        // managed type has to store its elements in the order Matrix4x4f does.
        return NewArray(classes != nullptr ? classes->matrix4x4 : nullptr, sizeof(Matrix4x4f), poses.size(), poses.data());
    }

    void SetBindposes(ScriptingObjectPtr self, ScriptingArrayPtr poses)
    {
        uint32_t count = 0;
        const void* data = FirstElement(poses, sizeof(Matrix4x4f), count);
        // The pointer still refers to the managed array during this call.
        MeshSelf(self).SetBindposes(static_cast<const Matrix4x4f*>(data), count);
    }

    // ---- MeshFilter --------------------------------------------------------------------------------
    ScriptingObjectPtr GetSharedMesh(ScriptingObjectPtr self) { return GetOrCreateScriptingWrapper(FilterSelf(self).GetSharedMesh()); }
    void SetSharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
    {
        // The filter is resolved before the mesh argument is looked at, so a bad self ends the
        // call first.
        MeshFilter& filter = FilterSelf(self);
        Mesh* native = ScriptingObjectGetCachedPtr<Mesh>(mesh);
        // The shared mesh is handed over as an instance ID, and a missing mesh is expressed as ID
        // 0.
        filter.SetSharedMesh(native != nullptr ? native->GetInstanceID() : 0);
    }
    // This asks for the instantiated mesh, where GetSharedMesh above asks for the shared one; the
    // two properties must not be swapped.
    ScriptingObjectPtr GetMesh(ScriptingObjectPtr self) { return GetOrCreateScriptingWrapper(FilterSelf(self).GetInstantiatedMeshFromScript()); }
    void SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
    {
        MeshFilter& filter = FilterSelf(self);
        // Here the mesh pointer itself is passed, null included, in contrast to the instance ID
        // used by SetSharedMesh.
        filter.SetInstantiatedMesh(ScriptingObjectGetCachedPtr<Mesh>(mesh));
    }

    // ---- LODGroup ----------------------------------------------------------------------------------
    // The levels as managed LOD values (height, width, renderer array); null while the managed LOD
    // type is absent.
    ScriptingArrayPtr GetLODs(ScriptingObjectPtr self)
    {
        LODGroup& group = ScriptingObjectToNativeOrThrow<LODGroup>(self);
        CoreScriptingClasses* classes = GetCoreScriptingClasses();
        // Each lookup is guarded by the one it depends on, so a missing class table, class or
        // field ends up as a null that the single test below catches.
        ScriptingClassPtr lodClass = classes != nullptr ? classes->lod : nullptr;
        ScriptingFieldPtr height = lodClass != nullptr ? ScriptingClassGetFieldFromName(lodClass, "screenRelativeHeight") : nullptr;
        ScriptingFieldPtr width = lodClass != nullptr ? ScriptingClassGetFieldFromName(lodClass, "fadeTransitionWidth") : nullptr;
        ScriptingFieldPtr renderers = lodClass != nullptr ? ScriptingClassGetFieldFromName(lodClass, "renderers") : nullptr;
        // Field x of Vector3 serves as a probe: as the first field of a value type, its offset
        // equals the size of the boxed header.
        ScriptingFieldPtr vectorX = classes != nullptr && classes->vector3 != nullptr ? ScriptingClassGetFieldFromName(classes->vector3, "x") : nullptr;
        if (height == nullptr || width == nullptr || renderers == nullptr || vectorX == nullptr)
            return nullptr;
        // Value-type field offsets count the boxed header; an array element has none.
        const int32_t header = ScriptingFieldGetOffset(vectorX);
        // The renderers field is itself an array type, and what is needed is the class of its
        // elements, for creating one array per level.
        ScriptingClassPtr rendererClass = ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(renderers));
        // The size of a managed LOD is asked from the runtime and not computed from the fields, so
        // any padding the runtime adds is included in the stride.
        const int32_t elementSize = ScriptingArrayClassElementSize(ScriptingArrayClassOf(lodClass, 1));
        const int count = group.GetLODCount();
        ScriptingArrayPtr result = ScriptingArrayNew(lodClass, size_t(elementSize), size_t(count));
        for (int i = 0; i < count; ++i)
        {
            const LOD& lod = group.GetLOD(i);
            // Each level gets its own renderer array, so a level without renderers yields an empty
            // array.
            ScriptingArrayPtr list = ScriptingArrayNew(rendererClass, sizeof(ScriptingObjectPtr), lod.renderers.size());
            // Stored references are resolved to renderers at this moment, and each wrapper goes
            // into the slot with the same index, so the order of the level is kept.
            for (size_t r = 0; r < lod.renderers.size(); ++r)
                ScriptingArraySetRef(list, r, GetOrCreateScriptingWrapper(lod.renderers[r].renderer.Resolve()));
            char* element = static_cast<char*>(ScriptingArrayElementAddress(result, size_t(i), size_t(elementSize)));
            // The header is subtracted because the offset counts from the start of a boxed object.
            // With a 16-byte header, a field reported at offset 20 lies 4 bytes into the array
            // element.
            std::memcpy(element + ScriptingFieldGetOffset(height) - header, &lod.screenRelativeHeight, sizeof(float));
            std::memcpy(element + ScriptingFieldGetOffset(width) - header, &lod.fadeTransitionWidth, sizeof(float));
            std::memcpy(element + ScriptingFieldGetOffset(renderers) - header, &list, sizeof(list));
        }
        return result;
    }

    void Register()
    {
        // The table covers three managed classes, so the class part of each string matters:
        // get_mesh belongs to MeshFilter and GetLODs to LODGroup. Property accessors are
        // registered under their get_ and set_ names.
        RegisterInternalCallFunction("VeltoEngine.Mesh::Internal_Create", &InternalCreate);
        RegisterInternalCallFunction("VeltoEngine.Mesh::GetTrianglesImpl", &GetTrianglesImpl);
        RegisterInternalCallFunction("VeltoEngine.Mesh::GetIndicesImpl", &GetIndicesImpl);
        RegisterInternalCallFunction("VeltoEngine.Mesh::SetIndicesImpl", &SetIndicesImpl);
        RegisterInternalCallFunction("VeltoEngine.Mesh::PrintErrorCantAccessChannel", &PrintErrorCantAccessChannel);
        RegisterInternalCallFunction("VeltoEngine.Mesh::HasChannel", &HasChannel);
        RegisterInternalCallFunction("VeltoEngine.Mesh::SetArrayForChannelImpl", &SetArrayForChannelImpl);
        RegisterInternalCallFunction("VeltoEngine.Mesh::GetAllocArrayFromChannelImpl", &GetAllocArrayFromChannelImpl);
        RegisterInternalCallFunction("VeltoEngine.Mesh::get_blendShapeCount", &GetBlendShapeCount);
        RegisterInternalCallFunction("VeltoEngine.Mesh::get_boneWeights", &GetBoneWeights);
        RegisterInternalCallFunction("VeltoEngine.Mesh::set_boneWeights", &SetBoneWeights);
        RegisterInternalCallFunction("VeltoEngine.Mesh::get_bindposes", &GetBindposes);
        RegisterInternalCallFunction("VeltoEngine.Mesh::set_bindposes", &SetBindposes);
        RegisterInternalCallFunction("VeltoEngine.Mesh::get_isReadable", &GetIsReadable);
        RegisterInternalCallFunction("VeltoEngine.Mesh::get_canAccess", &GetCanAccess);
        RegisterInternalCallFunction("VeltoEngine.Mesh::get_vertexCount", &GetVertexCount);
        RegisterInternalCallFunction("VeltoEngine.Mesh::get_subMeshCount", &GetSubMeshCount);
        RegisterInternalCallFunction("VeltoEngine.Mesh::set_subMeshCount", &SetSubMeshCount);
        RegisterInternalCallFunction("VeltoEngine.Mesh::ClearImpl", &ClearImpl);
        RegisterInternalCallFunction("VeltoEngine.Mesh::RecalculateBoundsImpl", &RecalculateBoundsImpl);
        RegisterInternalCallFunction("VeltoEngine.Mesh::RecalculateNormalsImpl", &RecalculateNormalsImpl);
        RegisterInternalCallFunction("VeltoEngine.Mesh::UploadMeshDataImpl", &UploadMeshDataImpl);

        RegisterInternalCallFunction("VeltoEngine.MeshFilter::get_sharedMesh", &GetSharedMesh);
        RegisterInternalCallFunction("VeltoEngine.MeshFilter::set_sharedMesh", &SetSharedMesh);
        RegisterInternalCallFunction("VeltoEngine.MeshFilter::get_mesh", &GetMesh);
        RegisterInternalCallFunction("VeltoEngine.MeshFilter::set_mesh", &SetMesh);

        RegisterInternalCallFunction("VeltoEngine.LODGroup::GetLODs", &GetLODs);
    }

    // Registration is started by the construction of this object, so a binding added above takes
    // effect only once it is also listed in Register.
    const InternalCallRegistration registration(&Register);
}
