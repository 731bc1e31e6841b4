// The mesh's own managed code over a counting double of its engine calls: which channel, format and
// component count each accessor asks for, how many elements a write passes, the readable gate, the
// sub-mesh and uv index checks and the errors they log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using coremoduletests::RaisedBy;
using coremoduletests::Text;

namespace mesh_api_tests
{
    // One engine call as the double saw it.
    struct Seen
    {
        std::string call;
        // Named after the channel calls, but each double fills them in its own order; an index
        // call puts the submesh in channel and the topology in format. The zero defaults let an
        // expected row leave out its trailing values.
        int32_t channel = 0, format = 0, dim = 0, size = 0;
        managed::Array* array = nullptr;
        // The array is left out of the comparison, so expected rows need no pointer. A test that
        // cares which array was passed looks at that field itself.
        bool operator==(const Seen& other) const
        {
            return call == other.call && channel == other.channel && format == other.format && dim == other.dim && size == other.size;
        }
    };
    // Lets a failed comparison print the calls readably, as name(channel, format, dim, size).
    std::ostream& operator<<(std::ostream& out, const Seen& seen)
    {
        return out << seen.call << "(" << seen.channel << ", " << seen.format << ", " << seen.dim << ", " << seen.size << ")";
    }

    // The engine calls are registered as plain function pointers with no room for a context, so
    // what they record and what they answer lives in globals. These outlast a test; the fixture's
    // SetUp puts them back, except for g_AnswerClass.
    std::vector<Seen> g_Calls;
    std::vector<std::string> g_MeshLog;
    bool g_Readable = true;
    bool g_HasChannel = true;
    int32_t g_SubMeshCount = 2;
    // SetUp does not reset this one. A test whose channel read reaches the engine must set it
    // first, or the double uses the class left by an earlier test.
    managed::Class* g_AnswerClass = nullptr;  // the element class of the array the channel read answers

    // Appends one call in the order it happened; the expected lists rely on that order.
    void Note(const char* call, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0, managed::Array* array = nullptr)
    {
        g_Calls.push_back({call, a, b, c, d, array});
    }

    void InternalCreate(managed::Object*) { Note("Internal_Create"); }
    // Answers three elements, so a result that came from the engine can be told from the empty
    // array a refused read gives.
    managed::Array* GetTrianglesImpl(managed::Object*, int32_t submesh, int32_t apply)
    {
        Note("GetTrianglesImpl", submesh, apply);
        return managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 3);
    }
    managed::Array* GetIndicesImpl(managed::Object*, int32_t submesh, int32_t apply)
    {
        Note("GetIndicesImpl", submesh, apply);
        return managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 3);
    }
    void SetIndicesImpl(managed::Object*, int32_t submesh, int32_t topology, managed::Array* values, int32_t size, int32_t bounds, int32_t baseVertex)
    {
        // Two arguments share one number to fit the record: bounds on with base vertex 0 reads
        // 100, bounds off with base vertex 7 reads 7. This stays unambiguous while base vertices
        // in the tests lie between 0 and 99.
        Note("SetIndicesImpl", submesh, topology, bounds * 100 + baseVertex, size, values);
    }
    void PrintErrorCantAccessChannel(managed::Object*, int32_t channel) { Note("PrintErrorCantAccessChannel", channel); }
    // Unlike the two questions further down, this one is recorded, which is why DataCalls has to
    // filter it out.
    int32_t HasChannel(managed::Object*, int32_t channel)
    {
        Note("HasChannel", channel);
        return g_HasChannel ? 1 : 0;
    }
    void SetArrayForChannelImpl(managed::Object*, int32_t channel, int32_t format, int32_t dim, managed::Array* values, int32_t size)
    {
        // The size is recorded as it was passed, not taken from the array's length, since for a
        // list the two differ.
        Note("SetArrayForChannelImpl", channel, format, dim, size, values);
    }
    managed::Array* GetAllocArrayFromChannelImpl(managed::Object*, int32_t channel, int32_t format, int32_t dim)
    {
        Note("GetAllocArrayFromChannelImpl", channel, format, dim);
        // The element class comes from the test and not from the channel or format asked for, so a
        // test can also answer with an array of the wrong type.
        return managed::ArrayNew(g_AnswerClass, 2);
    }
    // Neither this nor the sub-mesh count is recorded, so the expected call lists do not show how
    // often the managed code asks.
    int32_t CanAccess(managed::Object*) { return g_Readable ? 1 : 0; }
    int32_t SubMeshCount(managed::Object*) { return g_SubMeshCount; }
    void ClearImpl(managed::Object*, int32_t keep) { Note("ClearImpl", keep); }
    void RecalculateBoundsImpl(managed::Object*) { Note("RecalculateBoundsImpl"); }
    void RecalculateNormalsImpl(managed::Object*) { Note("RecalculateNormalsImpl"); }
    void UploadMeshDataImpl(managed::Object*, int32_t mark) { Note("UploadMeshDataImpl", mark); }
    managed::String* GetName(managed::Object*) { return managed::StringNew("Rock"); }
    // A null list gives a null array instead of being dereferenced.
    managed::Array* ExtractArrayFromList(managed::Object* list) { return list != nullptr ? static_cast<managed::ListObject*>(list)->m_Items : nullptr; }
    // Flattens a log entry to one string: the type number, a space, the text, and a marker when a
    // context object came with it. Expected strings in the tests follow this form, so an entry of
    // type 0 begins with "0 ".
    void InternalLog(int32_t type, managed::String* const* text, managed::Object* context)
    {
        g_MeshLog.push_back(std::to_string(type) + " " + Text(*text) + (context != nullptr ? " [context]" : ""));
    }

    // The name carries no parameter list and the cast drops the function's type, so the compiler
    // cannot check a double against its caller. Each double has to keep exactly the parameters the
    // managed code passes.
    void Register(const char* name, const void* function) { managed::AddInternalCall(name, function); }

    class MeshApiTest : public testing::Test
    {
    protected:
        // Order matters here: the engine calls are registered before the mesh is made, so that
        // creating it finds them, and the records are cleared afterwards, so that nothing from
        // creation shows up in a test's expected calls.
        void SetUp() override
        {
            Register("VeltoEngine.Mesh::Internal_Create", reinterpret_cast<const void*>(&InternalCreate));
            Register("VeltoEngine.Mesh::GetTrianglesImpl", reinterpret_cast<const void*>(&GetTrianglesImpl));
            Register("VeltoEngine.Mesh::GetIndicesImpl", reinterpret_cast<const void*>(&GetIndicesImpl));
            Register("VeltoEngine.Mesh::SetIndicesImpl", reinterpret_cast<const void*>(&SetIndicesImpl));
            Register("VeltoEngine.Mesh::PrintErrorCantAccessChannel", reinterpret_cast<const void*>(&PrintErrorCantAccessChannel));
            Register("VeltoEngine.Mesh::HasChannel", reinterpret_cast<const void*>(&HasChannel));
            Register("VeltoEngine.Mesh::SetArrayForChannelImpl", reinterpret_cast<const void*>(&SetArrayForChannelImpl));
            Register("VeltoEngine.Mesh::GetAllocArrayFromChannelImpl", reinterpret_cast<const void*>(&GetAllocArrayFromChannelImpl));
            Register("VeltoEngine.Mesh::get_canAccess", reinterpret_cast<const void*>(&CanAccess));
            Register("VeltoEngine.Mesh::get_subMeshCount", reinterpret_cast<const void*>(&SubMeshCount));
            Register("VeltoEngine.Mesh::ClearImpl", reinterpret_cast<const void*>(&ClearImpl));
            Register("VeltoEngine.Mesh::RecalculateBoundsImpl", reinterpret_cast<const void*>(&RecalculateBoundsImpl));
            Register("VeltoEngine.Mesh::RecalculateNormalsImpl", reinterpret_cast<const void*>(&RecalculateNormalsImpl));
            Register("VeltoEngine.Mesh::UploadMeshDataImpl", reinterpret_cast<const void*>(&UploadMeshDataImpl));
            Register("VeltoEngine.Object::GetName", reinterpret_cast<const void*>(&GetName));
            Register("VeltoEngine.NoAllocHelpers::ExtractArrayFromList", reinterpret_cast<const void*>(&ExtractArrayFromList));
            Register("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&InternalLog));
            // A previous test may have switched these off, so each test starts from a readable
            // mesh that has its channels and two sub-meshes.
            g_Readable = true;
            g_HasChannel = true;
            g_SubMeshCount = 2;
            mesh = Mesh_New();
            g_Calls.clear();
            g_MeshLog.clear();
        }

        // Only the calls that move data or report an error (the gate's questions left out).
        static std::vector<Seen> DataCalls()
        {
            std::vector<Seen> calls;
            // Keeps the original order, so comparing the result with an expected list also checks
            // the sequence and that no extra call was made.
            for (const Seen& seen : g_Calls)
                if (seen.call != "HasChannel")
                    calls.push_back(seen);
            return calls;
        }

        // A list of count elements in an array of capacity elements.
        static managed::Object* ListOf(managed::Class* element, int32_t count, int32_t capacity)
        {
            // Builds the closed generic type for the given element, for instance a List of
            // Vector3, so the object has the class a script's list would have.
            managed::Class* listClass = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
            auto* list = static_cast<managed::ListObject*>(managed::ObjectNew(listClass));
            // No list constructor runs; the two fields are filled by hand. The count must not
            // exceed the capacity, and choosing a smaller one exposes code that passes the array's
            // length where the list's size is meant.
            list->m_Items = managed::ArrayNew(element, size_t(capacity));
            list->m_Size = count;
            return list;
        }

        Mesh* mesh = nullptr;
    };
}
using namespace mesh_api_tests;

// Runs every channel getter through one table: the gate must let the read through, exactly one
// engine read must follow, and the array must come back with the right element type.
TEST_F(MeshApiTest, EachChannelReadAsksItsChannelFormatAndCount)
{
    struct Case
    {
        const char* member;
        managed::Array* (*read)(Mesh*);
        managed::Class* element;
        Seen expected;
    };
    // The colors and colors32 rows read the same channel 3 and differ only in layout: format 0
    // with four components against format 2 with one. The uv sets take channels 4 to 7 in order.
    const Case cases[] = {
        {"vertices", &Mesh_get_vertices, managed::ClassOf<Vector3>(), {"GetAllocArrayFromChannelImpl", 0, 0, 3}},
        {"normals", &Mesh_get_normals, managed::ClassOf<Vector3>(), {"GetAllocArrayFromChannelImpl", 1, 0, 3}},
        {"tangents", &Mesh_get_tangents, managed::ClassOf<Vector4>(), {"GetAllocArrayFromChannelImpl", 2, 0, 4}},
        {"colors", &Mesh_get_colors, managed::ClassOf<Color>(), {"GetAllocArrayFromChannelImpl", 3, 0, 4}},
        {"colors32", &Mesh_get_colors32, managed::ClassOf<Color32>(), {"GetAllocArrayFromChannelImpl", 3, 2, 1}},
        {"uv", &Mesh_get_uv, managed::ClassOf<Vector2>(), {"GetAllocArrayFromChannelImpl", 4, 0, 2}},
        {"uv2", &Mesh_get_uv2, managed::ClassOf<Vector2>(), {"GetAllocArrayFromChannelImpl", 5, 0, 2}},
        {"uv3", &Mesh_get_uv3, managed::ClassOf<Vector2>(), {"GetAllocArrayFromChannelImpl", 6, 0, 2}},
        {"uv4", &Mesh_get_uv4, managed::ClassOf<Vector2>(), {"GetAllocArrayFromChannelImpl", 7, 0, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.member);
        // Cleared for each row, so the list compared below holds this getter's calls alone.
        g_Calls.clear();
        // Must be set before the read, because the double builds its answer from it.
        g_AnswerClass = c.element;
        managed::Array* values = c.read(mesh);
        EXPECT_EQ((std::vector<Seen>{c.expected}), DataCalls());
        ASSERT_NE(nullptr, values);
        EXPECT_EQ(2u, managed::ArrayGetLength(values));
        // Compares the array's class as well as its length, as an array of the right size could
        // still hold the wrong element type.
        EXPECT_EQ(managed::ArrayClassOf(c.element, 1), managed::ObjectGetClass(values));
    }
    // The native array is cast strictly: an array of another element type is refused.
    g_AnswerClass = managed::ClassOf<Vector2>();
    // Finding the text at position 0 checks only the prefix, which leaves the wording after the
    // exception's type open.
    EXPECT_EQ(0u, RaisedBy([&] { (void)Mesh_get_vertices(mesh); }).find("System.InvalidCastException: "));
    EXPECT_TRUE(g_MeshLog.empty());
}

// Covers both kinds of writer in one sequence: the property setters, which take an array and pass
// its whole length, and the Set methods, which take a list and pass its count.
TEST_F(MeshApiTest, EachWritePassesItsChannelFormatCountAndOnlyTheElementsInUse)
{
    managed::Class* vector2 = managed::ClassOf<Vector2>();
    managed::Class* vector3 = managed::ClassOf<Vector3>();
    managed::Array* four = managed::ArrayNew(vector3, 4);
    // Three elements in use out of sixteen. It is kept in a variable so that its inner array can
    // be compared at the end.
    managed::Object* uvs = ListOf(vector2, 3, 16);
    Mesh_set_vertices(mesh, four);
    // Null is not skipped: it still reaches the engine, as a write of size 0, which is the second
    // expected row. The null list given to SetNormals below behaves the same way.
    Mesh_set_vertices(mesh, nullptr);
    Mesh_set_normals(mesh, four);
    Mesh_set_tangents(mesh, managed::ArrayNew(managed::ClassOf<Vector4>(), 5));
    Mesh_set_colors(mesh, managed::ArrayNew(managed::ClassOf<Color>(), 6));
    Mesh_set_uv4(mesh, managed::ArrayNew(vector2, 7));
    Mesh_SetVertices(mesh, ListOf(vector3, 2, 8));
    Mesh_SetNormals(mesh, nullptr);
    Mesh_SetTangents(mesh, ListOf(managed::ClassOf<Vector4>(), 1, 4));
    // A list of Color32 goes to the same channel 3 as the colors array above, but with format 2
    // and one component instead of format 0 and four.
    Mesh_SetColors(mesh, ListOf(managed::ClassOf<Color32>(), 3, 4));
    // The uv index is offset by 4 to get the channel, so index 0 writes channel 4 and index 3
    // writes channel 7.
    Mesh_SetUVs(mesh, 0, uvs);
    Mesh_SetUVs(mesh, 3, uvs);
    const char* set = "SetArrayForChannelImpl";
    // One row per write above, in order; the last number is the element count, so the lists show
    // 2, 1 and 3 instead of their capacities 8, 4 and 16.
    EXPECT_EQ((std::vector<Seen>{{set, 0, 0, 3, 4},
                                 {set, 0, 0, 3, 0},
                                 {set, 1, 0, 3, 4},
                                 {set, 2, 0, 4, 5},
                                 {set, 3, 0, 4, 6},
                                 {set, 7, 0, 2, 7},
                                 {set, 0, 0, 3, 2},
                                 {set, 1, 0, 3, 0},
                                 {set, 2, 0, 4, 1},
                                 {set, 3, 2, 1, 3},
                                 {set, 4, 0, 2, 3},
                                 {set, 7, 0, 2, 3}}),
              DataCalls());
    // A list passes its own array (capacity 16) with the count 3.
    EXPECT_EQ(static_cast<managed::ListObject*>(uvs)->m_Items, g_Calls.back().array);
    EXPECT_TRUE(g_MeshLog.empty());
}

// The same kind of bad input ends in two ways: the lookup helpers raise an exception, while the
// list setter logs an error and returns.
TEST_F(MeshApiTest, ChannelAndUvIndexChecks)
{
    // One sample from each group: positions have 3 components, colors 4 and uv sets 2.
    EXPECT_EQ(3, Mesh_DefaultDimensionForChannel(0));
    EXPECT_EQ(4, Mesh_DefaultDimensionForChannel(3));
    EXPECT_EQ(2, Mesh_DefaultDimensionForChannel(7));
    // Channel 7 is the last valid one, so 8 is the first past the end; 11 lies further out and -1
    // lies below the range.
    for (int32_t channel : {8, 11, -1})
        EXPECT_EQ("System.ArgumentException: DefaultDimensionForChannel called for bad channel", RaisedBy([&] { (void)Mesh_DefaultDimensionForChannel(channel); }))
            << channel;
    // Index 3 is the highest allowed and maps to 4 + 3 = 7; 4 and -1 are the nearest values
    // outside on either side.
    EXPECT_EQ(7, Mesh_GetUVChannel(3));
    for (int32_t index : {4, -1})
        EXPECT_EQ("System.ArgumentException: GetUVChannel called for bad uvIndex", RaisedBy([&] { (void)Mesh_GetUVChannel(index); })) << index;

    // The list setter logs a bad index instead, and writes nothing.
    for (int32_t index : {4, -1})
        Mesh_SetUVs(mesh, index, ListOf(managed::ClassOf<Vector2>(), 3, 4));
    EXPECT_TRUE(DataCalls().empty());
    // Each string appears once per bad index and has no [context] mark: unlike the sub-mesh
    // errors, these are logged without the mesh attached.
    EXPECT_EQ((std::vector<std::string>{"0 The uv index is invalid. Must be in the range 0 to 3.", "0 The uv index is invalid. Must be in the range 0 to 3."}),
              g_MeshLog);
}

// A missing channel is a normal state and not an error, so the getter answers an empty array
// without logging and without asking the engine for data.
TEST_F(MeshApiTest, AReadableMeshWithoutTheChannelGivesAnEmptyArrayQuietly)
{
    g_HasChannel = false;
    managed::Array* normals = Mesh_get_normals(mesh);
    ASSERT_NE(nullptr, normals);
    EXPECT_EQ(0u, managed::ArrayGetLength(normals));
    // Even the empty array has the property's element type, so a caller can treat it like any
    // other result.
    EXPECT_EQ(managed::ArrayClassOf(managed::ClassOf<Vector3>(), 1), managed::ObjectGetClass(normals));
    // Also shows that the engine's channel error was not printed, since that call would appear in
    // this list.
    EXPECT_TRUE(DataCalls().empty());
    EXPECT_TRUE(g_MeshLog.empty());
}

// With reading switched off, each member takes its own way out: channel access reports through the
// engine, while index access and the recalculations write to the log. Getters still hand back an
// empty array instead of null.
TEST_F(MeshApiTest, AnUnreadableMeshReportsEveryAccessAndChangesNothing)
{
    g_Readable = false;
    managed::Array* colors = Mesh_get_colors32(mesh);
    managed::Array* uvs = Mesh_get_uv2(mesh);
    Mesh_set_vertices(mesh, managed::ArrayNew(managed::ClassOf<Vector3>(), 3));
    Mesh_SetUVs(mesh, 1, ListOf(managed::ClassOf<Vector2>(), 3, 4));
    managed::Array* triangles = Mesh_GetTriangles(mesh, 0);
    managed::Array* indices = Mesh_GetIndices(mesh, 0);
    Mesh_set_triangles(mesh, managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 3));
    Mesh_SetTriangles(mesh, managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 3), 0);
    Mesh_RecalculateNormals(mesh);
    Mesh_RecalculateBounds(mesh);
    // Refused silently: this call leaves neither an engine call nor a log entry in the
    // expectations below.
    Mesh_UploadMeshData(mesh, true);

    // Channel access: the engine's own error for the channel, and no data call.
    EXPECT_EQ((std::vector<Seen>{{"PrintErrorCantAccessChannel", 3},
                                 {"PrintErrorCantAccessChannel", 5},
                                 {"PrintErrorCantAccessChannel", 0},
                                 {"PrintErrorCantAccessChannel", 5}}),
              DataCalls());
    // Null would push the check onto each caller, so every refused read has to answer an array of
    // length 0.
    for (managed::Array* empty : {colors, uvs, triangles, indices})
    {
        ASSERT_NE(nullptr, empty);
        EXPECT_EQ(0u, managed::ArrayGetLength(empty));
    }
    EXPECT_EQ(managed::ArrayClassOf(managed::ClassOf<Color32>(), 1), managed::ObjectGetClass(colors));
    // Reading and writing, triangles and indices, all share this one message; the mesh name in it
    // comes from the GetName double.
    const std::string indexError = "0 Not allowed to access triangles/indices on mesh 'Rock' (isReadable is false; Read/Write must be enabled in import settings)";
    // Four index accesses come first, two reads and then two writes, followed by normals and
    // bounds in the order they were called.
    EXPECT_EQ((std::vector<std::string>{indexError, indexError, indexError, indexError, "0 Not allowed to call RecalculateNormals() on mesh 'Rock'",
                                        "0 Not allowed to call RecalculateBounds() on mesh 'Rock'"}),
              g_MeshLog);
}

// Checks the bounds test on its own: the mesh is readable, so the index alone is what stops each
// call before the engine is reached.
TEST_F(MeshApiTest, SubmeshIndicesOutOfRangeAreLoggedWithTheMeshAndTheirWord)
{
    g_SubMeshCount = 2;
    // With two sub-meshes the valid indices are 0 and 1, so 2 is the first one out of range.
    managed::Array* triangles = Mesh_GetTriangles(mesh, 2);
    managed::Array* indices = Mesh_GetIndices(mesh, 2);
    // A caller's -1 is refused here, although the triangles property itself passes -1 to the
    // engine; see the rows in IndexMembersFillTheirDefaults.
    Mesh_SetTriangles(mesh, managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 3), -1);
    Mesh_SetIndices(mesh, managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 4), int32_t(MeshTopology::Quads), 5);
    EXPECT_EQ(0u, managed::ArrayGetLength(triangles));
    EXPECT_EQ(0u, managed::ArrayGetLength(indices));
    EXPECT_TRUE(DataCalls().empty());
    // Whether the text says triangles or indices follows the member that was called. The setters
    // are expected to log the same "getting" wording as the reads, and each entry carries the mesh
    // as its context.
    EXPECT_EQ((std::vector<std::string>{"0 Failed getting triangles. Submesh index is out of bounds. [context]",
                                        "0 Failed getting indices. Submesh index is out of bounds. [context]",
                                        "0 Failed getting triangles. Submesh index is out of bounds. [context]",
                                        "0 Failed getting indices. Submesh index is out of bounds. [context]"}),
              g_MeshLog);
}

// Calls the index members with their optional arguments given and left out, so the recorded rows
// show the defaults: apply base vertex on, recalculate bounds on, base vertex 0.
TEST_F(MeshApiTest, IndexMembersFillTheirDefaults)
{
    managed::Class* int32 = managed::GetCoreClass("System", "Int32");
    managed::Array* six = managed::ArrayNew(int32, 6);
    managed::Object* list = ListOf(int32, 3, 16);
    (void)Mesh_GetTriangles(mesh, 1);
    (void)Mesh_GetTriangles(mesh, 1, false);
    (void)Mesh_GetIndices(mesh, 0);
    // The property names no sub-mesh and passes -1 for it, with topology 0 and bounds on. Given
    // null, it still makes the call, with size 0.
    Mesh_set_triangles(mesh, six);
    Mesh_set_triangles(mesh, nullptr);
    Mesh_SetTriangles(mesh, six, 1);
    // Bounds off and base vertex 7 are packed as 0 * 100 + 7, which is the 7 in the matching row.
    Mesh_SetTriangles(mesh, six, 1, false, 7);
    // The list holds 3 elements in an array of 16, and the size passed on must be 3.
    Mesh_SetTrianglesList(mesh, list, 0);
    // The only row whose topology is not 0: Lines arrives at the engine as 3.
    Mesh_SetIndices(mesh, six, int32_t(MeshTopology::Lines), 1);
    // Without an argument the keep flag is 1; the next call turns it off explicitly.
    Mesh_Clear(mesh);
    Mesh_Clear(mesh, false);
    Mesh_UploadMeshData(mesh, true);
    Mesh_RecalculateNormals(mesh);
    // SetIndicesImpl rows: submesh, topology, bounds flag * 100 + base vertex, size.
    EXPECT_EQ((std::vector<Seen>{{"GetTrianglesImpl", 1, 1},
                                 {"GetTrianglesImpl", 1, 0},
                                 {"GetIndicesImpl", 0, 1},
                                 {"SetIndicesImpl", -1, 0, 100, 6},
                                 {"SetIndicesImpl", -1, 0, 100, 0},
                                 {"SetIndicesImpl", 1, 0, 100, 6},
                                 {"SetIndicesImpl", 1, 0, 7, 6},
                                 {"SetIndicesImpl", 0, 0, 100, 3},
                                 {"SetIndicesImpl", 1, 3, 100, 6},
                                 {"ClearImpl", 1},
                                 {"ClearImpl", 0},
                                 {"UploadMeshDataImpl", 1},
                                 {"RecalculateNormalsImpl"}}),
              DataCalls());
    EXPECT_TRUE(g_MeshLog.empty());
}

// Checks the declarations by lookup alone, with one call at the end for the null receiver.
TEST_F(MeshApiTest, TheManagedClassesAreDeclared)
{
    managed::Image* image = managed::ImageFromName("VeltoEngine.CoreModule.dll");
    managed::Class* meshClass = managed::ClassFromName(image, "VeltoEngine", "Mesh");
    ASSERT_NE(nullptr, meshClass);
    // Subclass tests accept any depth of inheritance, so another class may be placed in between
    // without breaking this.
    EXPECT_TRUE(managed::ClassIsSubclassOf(meshClass, managed::ClassOf<VeltoEngine::Object>()));
    // Counts leave out the receiver: SetUVs takes the index and the list, and this GetTriangles is
    // the form with both the sub-mesh and the base vertex flag.
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(meshClass, "SetUVs", 2));
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(meshClass, "GetTriangles", 2));
    for (const char* component : {"MeshFilter", "MeshRenderer"})
    {
        managed::Class* klass = managed::ClassFromName(image, "VeltoEngine", component);
        ASSERT_NE(nullptr, klass) << component;
        EXPECT_TRUE(managed::ClassIsSubclassOf(klass, managed::ClassOf<Component>())) << component;
    }
    // Here the whole string is compared, so a null mesh must raise this exception with an empty
    // message, even though the engine calls are registered.
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { (void)Mesh_get_vertices(nullptr); }));
}
