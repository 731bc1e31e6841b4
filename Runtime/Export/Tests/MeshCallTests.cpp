// The calls of VeltoEngine.Mesh and VeltoEngine.MeshFilter, reached through their full names as the
// managed side binds them.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroup.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace ve = VeltoEngine;

namespace mesh_calls
{
    // The managed LOD value as the core module declares it.
    struct ManagedLOD
    {
        // ValuesOf copies managed array elements over this struct byte for byte, so the order and
        // size of the fields must match the managed value: two floats, then the array reference.
        float screenRelativeHeight;
        float fadeTransitionWidth;
        managed::Array* renderers;
    };
}

// Adds the mesh, mesh filter, LOD group and renderer class implementations to the base
// environment, so that the tests can create these objects natively and reach them through their
// calls.
class MeshCallEnvironment : public ExportTestEnvironment
{
protected:
    void BeforeEngineClasses() override
    {
        // The base's preparation is kept by calling it first. The lines after it add to it and do
        // not replace it.
        ExportTestEnvironment::BeforeEngineClasses();
        ProvideMeshClassImplementation();
        ProvideMeshFilterClassImplementation();
        ProvideRendererClassImplementation();
        ProvideLODGroupClassImplementation();
        ProvideMeshRendererClassImplementation();
        ProvideSkinnedMeshRendererClassImplementation();
    }
};
VELTO_TEST_ENVIRONMENT(MeshCallEnvironment);

namespace mesh_calls
{
    // Resolves a call by name and casts it to the signature in the template argument. The compiler
    // can't compare that signature with the registered function, so a wrong one goes unnoticed
    // until the arguments are misread. A missing name fails the expectation and yields null.
    template<class Function>
    Function* MeshCall(const char* name)
    {
        const void* function = managed::LookupInternalCall(name);
        EXPECT_NE(nullptr, function) << name;
        return reinterpret_cast<Function*>(const_cast<void*>(function));
    }

    // Makes a managed array holding a byte copy of the values. The element size is sizeof(T), not
    // the size of the class, so raw components can be passed under a struct's class: 16 bytes
    // under Color32 give 16 one-byte elements, which hold the data of 4 colours. The vertex count
    // is therefore passed to the calls separately.
    template<class T>
    ScriptingArrayPtr ArrayOf(ScriptingClassPtr elementClass, const std::vector<T>& values)
    {
        ScriptingArrayPtr array = ScriptingArrayNew(elementClass, sizeof(T), values.size());
        // An empty array has no element 0 whose address could be taken, so the copy is skipped.
        if (!values.empty())
            std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(T)), values.data(), sizeof(T) * values.size());
        return array;
    }

    // The reverse of ArrayOf: copies a managed array into a vector. T must have the size of the
    // array's elements, because the copy length is sizeof(T) times the element count. A null array
    // gives an empty vector.
    template<class T>
    std::vector<T> ValuesOf(ScriptingArrayPtr array)
    {
        const size_t count = array != nullptr ? GetScriptingArraySize(array) : 0;
        std::vector<T> values(count);
        // With a count of 0 there is no first element to address, and the array itself may be
        // null.
        if (count != 0)
            std::memcpy(values.data(), ScriptingArrayElementAddress(array, 0, sizeof(T)), sizeof(T) * count);
        return values;
    }
}
using mesh_calls::MeshCall;

// Gives the tests a mesh made the way a script makes one, with both its managed wrapper and its
// native object at hand.
class MeshCallTest : public ExportCallTest
{
protected:
    // A script mesh made through the creation call.
    ScriptingObjectPtr NewScriptMesh(Mesh*& native)
    {
        // The creation call fills in the wrapper's m_CachedPtr, so a plain managed Object is
        // enough. The native mesh goes out through the reference parameter, and the tests delete
        // it themselves with DeleteEngineObject.
        auto* wrapper = static_cast<ve::Object*>(managed::ObjectNew(managed::ClassOf<ve::Object>()));
        MeshCall<void(ScriptingObjectPtr)>("VeltoEngine.Mesh::Internal_Create")(wrapper);
        native = static_cast<Mesh*>(wrapper->m_CachedPtr);
        return wrapper;
    }
};

// Writes positions, colours and indices through the calls and reads them back in the same and in
// converted forms, then covers the logged errors and the null receiver.
TEST_F(MeshCallTest, AScriptBuildsAMeshThroughItsChannelAndIndexCalls)
{
    CoreScriptingClasses& classes = *GetCoreScriptingClasses();
    Mesh* mesh = nullptr;
    ScriptingObjectPtr wrapper = NewScriptMesh(mesh);
    ASSERT_NE(nullptr, mesh);
    using SetChannel = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t);
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(1, 0, 0)};
    // After the channel come the component format, the components per vertex, the array and the
    // vertex count. Floats go with format 0 and bytes with format 1 in this test. The first
    // positions written give the mesh its vertex count.
    MeshCall<SetChannel>("VeltoEngine.Mesh::SetArrayForChannelImpl")(wrapper, kShaderChannelVertex, 0, 3, mesh_calls::ArrayOf(classes.vector3, positions), 4);
    EXPECT_EQ(4, MeshCall<int32_t(ScriptingObjectPtr)>("VeltoEngine.Mesh::get_vertexCount")(wrapper));
    // Four vertices with four one-byte components each make 16 bytes. 0x80 is 128, which the
    // colour check further down relies on.
    const std::vector<uint8_t> colors(16, 0x80);
    MeshCall<SetChannel>("VeltoEngine.Mesh::SetArrayForChannelImpl")(wrapper, kShaderChannelColor, 1, 4, mesh_calls::ArrayOf(classes.color32, colors), 4);
    // The call answers with an int32 of 1 or 0, not a bool, so the test compares numbers.
    EXPECT_EQ(1, MeshCall<int32_t(ScriptingObjectPtr, int32_t)>("VeltoEngine.Mesh::HasChannel")(wrapper, kShaderChannelColor));
    EXPECT_EQ(0, MeshCall<int32_t(ScriptingObjectPtr, int32_t)>("VeltoEngine.Mesh::HasChannel")(wrapper, kShaderChannelNormal));
    // Channel 9 is not written by scripts: nothing happens.
    MeshCall<SetChannel>("VeltoEngine.Mesh::SetArrayForChannelImpl")(wrapper, kShaderChannelTexCoord5, 0, 2, mesh_calls::ArrayOf(classes.vector2, std::vector<float>(8, 1.0f)), 4);
    EXPECT_EQ(0, MeshCall<int32_t(ScriptingObjectPtr, int32_t)>("VeltoEngine.Mesh::HasChannel")(wrapper, kShaderChannelTexCoord5));

    using SetIndices = void(ScriptingObjectPtr, int32_t, int32_t, ScriptingArrayPtr, int32_t, int32_t, int32_t);
    const std::vector<int32_t> strip = {0, 1, 2, 3, 3, 4};
    // The corners are listed in order around the quad: 0, 1, 3, 2.
    const std::vector<int32_t> quad = {0, 1, 3, 2};
    // With -1 in place of a submesh number, the indices can be read back from submesh 0, and the
    // mesh has one submesh.
    MeshCall<SetIndices>("VeltoEngine.Mesh::SetIndicesImpl")(wrapper, -1, kMeshTopologyQuads, mesh_calls::ArrayOf(GetCommonScriptingClasses()->int32, quad), 4, 1, 0);
    using GetList = ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t);
    // Triangles are derived from the quad's corners a, b, c, d as a, b, c and a, c, d. For 0, 1,
    // 3, 2 that gives 0, 1, 3 and 0, 3, 2.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3, 0, 3, 2}), mesh_calls::ValuesOf<int32_t>(MeshCall<GetList>("VeltoEngine.Mesh::GetTrianglesImpl")(wrapper, 0, 1)));
    // GetIndices gives the indices in their own topology, so the four quad corners come back
    // unsplit.
    EXPECT_EQ(quad, mesh_calls::ValuesOf<int32_t>(MeshCall<GetList>("VeltoEngine.Mesh::GetIndicesImpl")(wrapper, 0, 1)));
    EXPECT_EQ(1, MeshCall<int32_t(ScriptingObjectPtr)>("VeltoEngine.Mesh::get_subMeshCount")(wrapper));

    // Reading back: positions as Vector3, colours as Color (bytes / 255).
    using GetChannel = ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t, int32_t);
    const std::vector<Vector3f> read = mesh_calls::ValuesOf<Vector3f>(MeshCall<GetChannel>("VeltoEngine.Mesh::GetAllocArrayFromChannelImpl")(wrapper, kShaderChannelVertex, 0, 3));
    // The positions were written and read as floats with three components, so no conversion takes
    // place and they must be exactly equal.
    EXPECT_EQ(positions, read);
    // The colours were stored as bytes but are asked for in format 0, so each component is
    // converted to a float.
    const std::vector<Vector4f> readColors = mesh_calls::ValuesOf<Vector4f>(MeshCall<GetChannel>("VeltoEngine.Mesh::GetAllocArrayFromChannelImpl")(wrapper, kShaderChannelColor, 0, 4));
    ASSERT_EQ(4u, readColors.size());
    // 128 / 255 is about 0.50196. The small tolerance allows for rounding in the conversion.
    EXPECT_NEAR(128.0f / 255.0f, readColors[1].y, 1e-6f);

    ScriptLogCapture log;
    // A negative count is refused with a logged error and raises nothing.
    MeshCall<void(ScriptingObjectPtr, int32_t)>("VeltoEngine.Mesh::set_subMeshCount")(wrapper, -2);
    EXPECT_TRUE(log.Contains("subMeshCount can't be set to negative value"));
    // This call just prints the message for the given channel. It does not look at the mesh's
    // state, since the same mesh was read without trouble above. The quotes in the text are empty
    // because the mesh has no name.
    MeshCall<void(ScriptingObjectPtr, int32_t)>("VeltoEngine.Mesh::PrintErrorCantAccessChannel")(wrapper, kShaderChannelNormal);
    EXPECT_TRUE(log.Contains("Not allowed to access normals on mesh '' (isReadable is false; Read/Write must be enabled in import settings)"));
    const RaisedException raised = CatchManaged([&] { (void)MeshCall<int32_t(ScriptingObjectPtr)>("VeltoEngine.Mesh::get_vertexCount")(nullptr); });
    EXPECT_EQ("System.NullReferenceException", raised.className);
    DeleteEngineObject(mesh);
}

// Sends bone weights and bind poses through their setters and getters as whole structs. Native and
// managed layouts must agree for this to work, because the arrays are filled and read by byte
// copy.
TEST_F(MeshCallTest, BoneWeightsAndBindPosesTravelAsStored)
{
    CoreScriptingClasses& classes = *GetCoreScriptingClasses();
    Mesh* mesh = nullptr;
    ScriptingObjectPtr wrapper = NewScriptMesh(mesh);
    const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    // Two vertices, to match the two bone weights set next.
    ASSERT_TRUE(mesh->SetVertices(positions, 2));
    std::vector<BoneWeights4> weights(2);
    // The marked entry is the second one, so an element size that differed between the two sides
    // would move the index 3 to another place and be noticed.
    weights[1].weight[0] = 1, weights[1].boneIndex[0] = 3;
    MeshCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("VeltoEngine.Mesh::set_boneWeights")(wrapper, mesh_calls::ArrayOf(classes.boneWeight, weights));
    const std::vector<BoneWeights4> back = mesh_calls::ValuesOf<BoneWeights4>(MeshCall<ScriptingArrayPtr(ScriptingObjectPtr)>("VeltoEngine.Mesh::get_boneWeights")(wrapper));
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(3, back[1].boneIndex[0]);
    Matrix4x4f pose;
    pose.SetTranslate(Vector3f(1, 2, 3));
    MeshCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("VeltoEngine.Mesh::set_bindposes")(wrapper, mesh_calls::ArrayOf(classes.matrix4x4, std::vector<Matrix4x4f>{pose}));
    const std::vector<Matrix4x4f> poses = mesh_calls::ValuesOf<Matrix4x4f>(MeshCall<ScriptingArrayPtr(ScriptingObjectPtr)>("VeltoEngine.Mesh::get_bindposes")(wrapper));
    ASSERT_EQ(1u, poses.size());
    // SetTranslate puts the offset in column 3, so row 2 of that column holds the z part of (1, 2,
    // 3), which is 3.
    EXPECT_EQ(3.0f, poses[0].Get(2, 3));
    DeleteEngineObject(mesh);
}

// The shared mesh is handed back as it is, while the first read of mesh makes a copy for this
// filter and later reads return that same copy.
TEST_F(MeshCallTest, TheFiltersMeshIsInstantiatedOnceAndItsSharedMeshIsKept)
{
    Mesh* shared = CreateObjectOfType<Mesh>();
    // The copy's name is built from this one, which gives "Quad Instance" below.
    shared->SetName("Quad");
    const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    ASSERT_TRUE(shared->SetVertices(positions, 3));
    GameObject* go = NewGameObject("Holder");
    MeshFilter* filter = CreateObjectOfType<MeshFilter>();
    go->AddComponentInternal(filter);
    ScriptingObjectPtr filterWrapper = Wrap<ve::Object>(filter);
    MeshCall<void(ScriptingObjectPtr, ScriptingObjectPtr)>("VeltoEngine.MeshFilter::set_sharedMesh")(filterWrapper, Wrap<ve::Object>(shared));
    EXPECT_EQ(shared->GetInstanceID(), filter->GetSharedMeshID());
    // Wrappers are compared by identity: the getter must return the wrapper the mesh already has,
    // not a second one for the same native object.
    EXPECT_EQ(Wrap<ve::Object>(shared), MeshCall<ScriptingObjectPtr(ScriptingObjectPtr)>("VeltoEngine.MeshFilter::get_sharedMesh")(filterWrapper));
    // This read replaces the filter's mesh with its own instance. The shared mesh stays untouched
    // and is still deleted separately at the end.
    ScriptingObjectPtr instance = MeshCall<ScriptingObjectPtr(ScriptingObjectPtr)>("VeltoEngine.MeshFilter::get_mesh")(filterWrapper);
    Mesh* native = ScriptingObjectGetCachedPtr<Mesh>(instance);
    ASSERT_NE(nullptr, native);
    EXPECT_STREQ("Quad Instance", native->GetName());
    // The filter already holds its instance, so a second read must not copy again. Otherwise each
    // access from a script would leave another mesh behind.
    EXPECT_EQ(instance, MeshCall<ScriptingObjectPtr(ScriptingObjectPtr)>("VeltoEngine.MeshFilter::get_mesh")(filterWrapper));
    MeshCall<void(ScriptingObjectPtr, ScriptingObjectPtr)>("VeltoEngine.MeshFilter::set_mesh")(filterWrapper, nullptr);
    // An instance ID of 0 stands for no mesh.
    EXPECT_EQ(0, filter->GetSharedMeshID());
    // Setting the filter's mesh to null does not delete the instance, so the test deletes both
    // meshes itself.
    DeleteEngineObject(native);
    DeleteEngineObject(shared);
}

// Compares the LOD array built by the call with the native group's levels, including a level whose
// renderer reference does not lead to a renderer.
TEST_F(MeshCallTest, TheLODGroupsLevelsComeBackAsManagedValues)
{
    // The class table may have been filled without the LOD class. Rebuilding looks the classes up
    // again, and the assertion stops the test if the class is still missing, as the call needs it
    // for its array.
    if (GetCoreScriptingClasses()->lod == nullptr)
        RebuildScriptingClassTables();
    ASSERT_NE(nullptr, GetCoreScriptingClasses()->lod);
    LODGroup* group = CreateObjectOfType<LODGroup>();
    // The two resets give the group its default levels. The checks below expect three, with
    // heights of 0.6 for the first and 0.1 for the last.
    group->Reset();
    group->ResetWithContext();
    group->GetLODs()[1].fadeTransitionWidth = 0.25f;
    // The group's own ID is put into a renderer reference on purpose. It names an existing object
    // of the wrong type, so the reference can't resolve to a Renderer.
    group->GetLODs()[1].renderers.push_back(LODRenderer{PPtr<Renderer>(group->GetInstanceID())});
    ScriptingArrayPtr lods = MeshCall<ScriptingArrayPtr(ScriptingObjectPtr)>("VeltoEngine.LODGroup::GetLODs")(Wrap<ve::Object>(group));
    const std::vector<mesh_calls::ManagedLOD> values = mesh_calls::ValuesOf<mesh_calls::ManagedLOD>(lods);
    ASSERT_EQ(3u, values.size());
    EXPECT_EQ(0.6f, values[0].screenRelativeHeight);
    EXPECT_EQ(0.25f, values[1].fadeTransitionWidth);
    EXPECT_EQ(0.1f, values[2].screenRelativeHeight);
    ASSERT_NE(nullptr, values[1].renderers);
    // The entry keeps its slot instead of being dropped, so the managed array has as many entries
    // as the native list.
    EXPECT_EQ(1u, GetScriptingArraySize(values[1].renderers)) << "a reference that is no renderer comes back as null";
    EXPECT_EQ(nullptr, ScriptingArrayGetRef(values[1].renderers, 0));
    // A level without renderers gets an array of length 0.
    EXPECT_EQ(0u, GetScriptingArraySize(values[0].renderers));
    DeleteEngineObject(group);
}

namespace mesh_api
{
    // The managed errors (Debug.LogError), and the list helper: their engine sides live in the system
    // calls' library, which this executable does not link.
    std::vector<std::string> g_ManagedErrors;
    // Takes the place of the engine's log call and collects the text. The string arrives by
    // address, hence the extra dereference. The log type and the context object are ignored.
    void InternalLog(int32_t, managed::String* const* text, managed::Object*)
    {
        char* utf8 = managed::StringToUtf8(*text);
        // The vector stores its own std::string copy, so the UTF-8 buffer can be freed right
        // after.
        g_ManagedErrors.push_back(utf8);
        managed::FreeText(utf8);
    }
    // Returns the list's backing array itself, not a trimmed copy. It can be longer than the list,
    // so callers have to take the element count from the list's size.
    managed::Array* ExtractArrayFromList(managed::Object* list) { return list != nullptr ? static_cast<managed::ListObject*>(list)->m_Items : nullptr; }

    // A List<T> holding the values, with room for twice as many.
    template<class T>
    managed::Object* ListOf(managed::Class* element, const std::vector<T>& values)
    {
        // The list class is built from the generic List`1 definition with the element class as its
        // argument. The fields are then filled directly, without going through the list's Add.
        managed::Class* listClass = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
        auto* list = static_cast<managed::ListObject*>(managed::ObjectNew(listClass));
        // The spare room is deliberate. Four positions get a backing array of 8, so code that took
        // the array's length as the count would make 8 vertices where the test expects 4.
        list->m_Items = managed::ArrayNew(element, values.size() * 2);
        list->m_Size = int32_t(values.size());
        if (!values.empty())
            std::memcpy(list->m_Items->Elements<T>(), values.data(), sizeof(T) * values.size());
        return list;
    }
}

// The managed Mesh over the engine's mesh: a quad built from lists, read back, and the errors of an
// unreadable mesh (the engine's channel message, the managed index and recalculation errors).
TEST_F(MeshCallTest, TheManagedMeshBuildsReadsAndGuardsTheEnginesMesh)
{
    // Both calls must be registered before the managed mesh code first needs them: the log call
    // for its errors, and the list helper for the setters that take a list.
    managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&mesh_api::InternalLog));
    managed::AddInternalCall("VeltoEngine.NoAllocHelpers::ExtractArrayFromList", reinterpret_cast<const void*>(&mesh_api::ExtractArrayFromList));
    // The list is global and keeps entries from an earlier run, so it is emptied before anything
    // is counted.
    mesh_api::g_ManagedErrors.clear();
    ve::Mesh* mesh = ve::Mesh_New();
    Mesh* native = static_cast<Mesh*>(mesh->m_CachedPtr);
    ASSERT_NE(nullptr, native);
    // The errors checked at the end quote this name.
    native->SetName("Rock");

    const std::vector<ve::Vector3> positions = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    const std::vector<ve::Vector2> uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // The colours differ in each channel that is checked: the second has green 255, and the last
    // has alpha 9, so swapped channels or vertices would show.
    const std::vector<ve::Color32> colors = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 9}};
    ve::Mesh_SetVertices(mesh, mesh_api::ListOf(managed::ClassOf<ve::Vector3>(), positions));
    ve::Mesh_SetUVs(mesh, 0, mesh_api::ListOf(managed::ClassOf<ve::Vector2>(), uvs));
    ve::Mesh_SetColors(mesh, mesh_api::ListOf(managed::ClassOf<ve::Color32>(), colors));
    ve::Mesh_set_triangles(mesh, mesh_calls::ArrayOf(GetCommonScriptingClasses()->int32, std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    // Four vertices, although the list's backing array had room for eight.
    EXPECT_EQ(4, ve::Mesh_get_vertexCount(mesh));
    EXPECT_EQ(1, ve::Mesh_get_subMeshCount(mesh));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 0, 2, 3}), mesh_calls::ValuesOf<int32_t>(ve::Mesh_GetTriangles(mesh, 0)));
    const std::vector<ve::Color32> readColors = mesh_calls::ValuesOf<ve::Color32>(ve::Mesh_get_colors32(mesh));
    ASSERT_EQ(4u, readColors.size());
    EXPECT_EQ(255, readColors[1].g);
    EXPECT_EQ(9, readColors[3].a);
    const std::vector<ve::Vector2> readUvs = mesh_calls::ValuesOf<ve::Vector2>(ve::Mesh_get_uv(mesh));
    ASSERT_EQ(4u, readUvs.size());
    EXPECT_EQ(1.0f, readUvs[2].y);

    {
        // No normals yet: an empty array, and nothing logged.
        ScriptLogCapture log;
        EXPECT_EQ(0u, managed::ArrayGetLength(ve::Mesh_get_normals(mesh)));
        EXPECT_TRUE(log.messages.empty());
    }
    // The quad lies in the plane z = 0, so its normals point along z. The check takes the absolute
    // value and leaves the side they face open.
    ve::Mesh_RecalculateNormals(mesh);
    const std::vector<ve::Vector3> normals = mesh_calls::ValuesOf<ve::Vector3>(ve::Mesh_get_normals(mesh));
    ASSERT_EQ(4u, normals.size());
    EXPECT_NEAR(1.0f, std::abs(normals[0].z), 1e-5f);
    EXPECT_TRUE(mesh_api::g_ManagedErrors.empty());

    // A sub-mesh index equal to the count: the managed error, an empty result.
    EXPECT_EQ(0u, managed::ArrayGetLength(ve::Mesh_GetTriangles(mesh, 1)));
    // The mesh has one submesh, so 0 is the last valid index and 1 is the first one out of range.
    // Each getter logs its own text.
    EXPECT_EQ(0u, managed::ArrayGetLength(ve::Mesh_GetIndices(mesh, 1)));
    EXPECT_EQ((std::vector<std::string>{"Failed getting triangles. Submesh index is out of bounds.", "Failed getting indices. Submesh index is out of bounds."}),
              mesh_api::g_ManagedErrors);
    // Emptied so that the next checks count just the errors of the unreadable mesh.
    mesh_api::g_ManagedErrors.clear();

    native->SetIsReadable(false);  // as an upload marking it no longer readable leaves it (no device here)
    EXPECT_FALSE(ve::Mesh_get_isReadable(mesh));
    ScriptLogCapture log;
    EXPECT_EQ(0u, managed::ArrayGetLength(ve::Mesh_get_vertices(mesh)));
    // Two positions instead of four, so a write that got through would change the vertex count,
    // which is checked to be still 4.
    ve::Mesh_SetVertices(mesh, mesh_api::ListOf(managed::ClassOf<ve::Vector3>(), std::vector<ve::Vector3>(2)));
    // One message comes from the refused read and one from the refused write.
    EXPECT_EQ(2, log.Count("Not allowed to access vertices on mesh 'Rock' (isReadable is false; Read/Write must be enabled in import settings)"));
    EXPECT_EQ(4, ve::Mesh_get_vertexCount(mesh));
    // The refusal of an index read goes to the managed error list, not to the engine's log, and
    // becomes its first entry.
    EXPECT_EQ(0u, managed::ArrayGetLength(ve::Mesh_GetTriangles(mesh, 0)));
    ve::Mesh_RecalculateNormals(mesh);
    // The order matters for the next two checks: the triangles error is entry 0 and the
    // recalculation error is entry 1.
    ASSERT_EQ(2u, mesh_api::g_ManagedErrors.size());
    EXPECT_NE(std::string::npos, mesh_api::g_ManagedErrors[0].find("mesh 'Rock'"));
    EXPECT_EQ("Not allowed to call RecalculateNormals() on mesh 'Rock'", mesh_api::g_ManagedErrors[1]);
    DeleteEngineObject(native);
}
