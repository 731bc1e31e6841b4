// The vertex helper on a mesh double that keeps what the helper writes, channel by channel.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/Tests/UIToolkitTestSupport.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using namespace VeltoEngine::UI;
using uitoolkit_tests::RaisedBy;

namespace vertex_helper_tests
{
    // What the mesh holds: each channel's element bytes and count, the indices of submesh 0.
    struct MeshState
    {
        // Both maps are keyed by channel number. A channel that has not been written since the
        // last clear has no entry in either, which tests use to see that nothing was written.
        std::map<int32_t, std::vector<unsigned char>> channels;
        std::map<int32_t, int32_t> counts;
        std::vector<int32_t> indices;
        int32_t clears = 0;
        int32_t boundsRecalculations = 0;
    };
    // One state serves whatever mesh object is passed, since the functions below ignore their mesh
    // argument. It therefore fits tests that work with a single mesh.
    MeshState g_Mesh;

    // Bytes per element: three floats for channels 0 and 1, four floats for 2, four bytes for 3
    // and two floats for the rest. It has to agree with ElementClass, because the copies below use
    // this size on arrays of that class.
    size_t ElementSize(int32_t channel) { return channel <= 1 ? 12 : channel == 2 ? 16 : channel == 3 ? 4 : 8; }
    managed::Class* ElementClass(int32_t channel)
    {
        if (channel <= 1)
            return managed::ClassOf<Vector3>();
        if (channel == 2)
            return managed::ClassOf<Vector4>();
        if (channel == 3)
            return managed::ClassOf<Color32>();
        return managed::ClassOf<Vector2>();
    }

    void InternalCreate(managed::Object*) {}
    // Drops the contents but goes on counting, so a test can see that a clear took place even when
    // the mesh was already empty.
    void ClearImpl(managed::Object*, int32_t)
    {
        g_Mesh.channels.clear();
        g_Mesh.counts.clear();
        g_Mesh.indices.clear();
        ++g_Mesh.clears;
    }
    // Copies just the first elements, as many as the size says, because the array may be a list's
    // storage and longer than the list. An empty channel is still recorded, with a count of 0.
    void SetArrayForChannelImpl(managed::Object*, int32_t channel, int32_t, int32_t, managed::Array* values, int32_t size)
    {
        const size_t bytes = ElementSize(channel) * size_t(size);
        std::vector<unsigned char>& data = g_Mesh.channels[channel];
        data.resize(bytes);
        if (bytes > 0)
            std::memcpy(data.data(), values->Elements<unsigned char>(), bytes);
        g_Mesh.counts[channel] = size;
    }
    managed::Array* GetAllocArrayFromChannelImpl(managed::Object*, int32_t channel, int32_t, int32_t)
    {
        // Looks the channel up before indexing, because indexing a map would add an entry and make
        // an unwritten channel look written.
        const int32_t count = g_Mesh.counts.count(channel) != 0 ? g_Mesh.counts[channel] : 0;
        managed::Array* array = managed::ArrayNew(ElementClass(channel), size_t(count));
        if (count > 0)
            std::memcpy(array->Elements<unsigned char>(), g_Mesh.channels[channel].data(), ElementSize(channel) * size_t(count));
        return array;
    }
    void SetIndicesImpl(managed::Object*, int32_t, int32_t, managed::Array* values, int32_t size, int32_t, int32_t)
    {
        // Replaces the earlier indices and again takes only the given size, not the array's full
        // length.
        g_Mesh.indices.assign(values->Elements<int32_t>(), values->Elements<int32_t>() + size);
    }
    // Returns a new array, so the caller cannot change the stored indices through it.
    managed::Array* GetIndicesImpl(managed::Object*, int32_t, int32_t)
    {
        managed::Array* array = managed::ArrayNew(managed::ClassOf<int32_t>(), g_Mesh.indices.size());
        for (size_t i = 0; i < g_Mesh.indices.size(); ++i)
            array->Elements<int32_t>()[i] = g_Mesh.indices[i];
        return array;
    }
    // The canvas module's vertex-stream calls as their contract states them, so that the tests see
    // which of the helper's lists goes where.
    using Streamed = managed::Object;
    template <class T>
    managed::ListOf<T> L(Streamed* list)
    {
        return managed::ListOf<T>(list);
    }
    // Clears the output list first and then adds one element per position. The element function
    // must not read from the list being filled, since that list is already empty by then.
    template <class T>
    void Refill(Streamed* list, int32_t count, const std::function<T(int32_t)>& element)
    {
        managed::ListClearRaw(static_cast<managed::ListObject*>(list));
        for (int32_t i = 0; i < count; ++i)
            L<T>(list).Add(element(i));
    }
    void SplitStreams(Streamed* verts, Streamed* positions, Streamed* colors, Streamed* uv0, Streamed* uv1, Streamed* uv2, Streamed* uv3, Streamed* normals,
                      Streamed* tangents)
    {
        managed::ListOf<UIVertex> vertices(verts);
        // One count drives the eight outputs, so they end up equally long, whatever they held
        // before.
        const int32_t n = vertices.Count();
        Refill<Vector3>(positions, n, [&](int32_t i) { return vertices[i].position; });
        Refill<Color32>(colors, n, [&](int32_t i) { return vertices[i].color; });
        Refill<Vector2>(uv0, n, [&](int32_t i) { return vertices[i].uv0; });
        Refill<Vector2>(uv1, n, [&](int32_t i) { return vertices[i].uv1; });
        Refill<Vector2>(uv2, n, [&](int32_t i) { return vertices[i].uv2; });
        Refill<Vector2>(uv3, n, [&](int32_t i) { return vertices[i].uv3; });
        Refill<Vector3>(normals, n, [&](int32_t i) { return vertices[i].normal; });
        Refill<Vector4>(tangents, n, [&](int32_t i) { return vertices[i].tangent; });
    }
    // Numbers the records 0 to n - 1 without looking for shared vertices. Six records give 0, 1,
    // 2, 3, 4, 5.
    void SplitIndices(Streamed* verts, Streamed* indices)
    {
        Refill<int32_t>(indices, L<UIVertex>(verts).Count(), [](int32_t i) { return i; });
    }
    // The reverse of the split, driven by the indices: it writes one record per index, not per
    // vertex, so a vertex used by two triangles appears twice in the output.
    void CreateStream(Streamed* verts, Streamed* positions, Streamed* colors, Streamed* uv0, Streamed* uv1, Streamed* uv2, Streamed* uv3, Streamed* normals,
                      Streamed* tangents, Streamed* indices)
    {
        managed::ListOf<int32_t> order(indices);
        Refill<UIVertex>(verts, order.Count(), [&](int32_t i) {
            const int32_t at = order[i];
            // The fields are filled by position, so the order here must follow the record's
            // declaration: position, normal, tangent, colour and then the four texture
            // coordinates.
            return UIVertex{L<Vector3>(positions)[at], L<Vector3>(normals)[at], L<Vector4>(tangents)[at], L<Color32>(colors)[at],
                            L<Vector2>(uv0)[at],       L<Vector2>(uv1)[at],     L<Vector2>(uv2)[at],      L<Vector2>(uv3)[at]};
        });
    }

    // Serves two calls: as canAccess the 1 means true, as subMeshCount it means one submesh.
    int32_t Yes(managed::Object*) { return 1; }
    // Claims that each channel exists, even an unwritten one. Reading such a channel then gives an
    // empty array.
    int32_t HasChannel(managed::Object*, int32_t) { return 1; }
    void RecalculateBoundsImpl(managed::Object*) { ++g_Mesh.boundsRecalculations; }
    // Hands out the list's own storage, not a copy. Its length can exceed the number of items,
    // which is why the calls that take it also get a size.
    managed::Array* ExtractArrayFromList(managed::Object* list) { return list != nullptr ? static_cast<managed::ListObject*>(list)->m_Items : nullptr; }

    class VertexHelperTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The keys are the full managed names, and each function's parameters have to match
            // the managed declaration, since the cast to a plain pointer removes any check by the
            // compiler.
            const std::pair<const char*, const void*> calls[] = {
                {"VeltoEngine.Mesh::Internal_Create", reinterpret_cast<const void*>(&InternalCreate)},
                {"VeltoEngine.Mesh::ClearImpl", reinterpret_cast<const void*>(&ClearImpl)},
                {"VeltoEngine.Mesh::SetArrayForChannelImpl", reinterpret_cast<const void*>(&SetArrayForChannelImpl)},
                {"VeltoEngine.Mesh::GetAllocArrayFromChannelImpl", reinterpret_cast<const void*>(&GetAllocArrayFromChannelImpl)},
                {"VeltoEngine.Mesh::SetIndicesImpl", reinterpret_cast<const void*>(&SetIndicesImpl)},
                {"VeltoEngine.Mesh::GetIndicesImpl", reinterpret_cast<const void*>(&GetIndicesImpl)},
                {"VeltoEngine.Mesh::get_canAccess", reinterpret_cast<const void*>(&Yes)},
                {"VeltoEngine.Mesh::get_subMeshCount", reinterpret_cast<const void*>(&Yes)},
                {"VeltoEngine.Mesh::HasChannel", reinterpret_cast<const void*>(&HasChannel)},
                {"VeltoEngine.Mesh::RecalculateBoundsImpl", reinterpret_cast<const void*>(&RecalculateBoundsImpl)},
                {"VeltoEngine.NoAllocHelpers::ExtractArrayFromList", reinterpret_cast<const void*>(&ExtractArrayFromList)},
                {"VeltoEngine.CanvasRenderer::SplitUIVertexStreamsInternal", reinterpret_cast<const void*>(&SplitStreams)},
                {"VeltoEngine.CanvasRenderer::SplitIndicesStreamsInternal", reinterpret_cast<const void*>(&SplitIndices)},
                {"VeltoEngine.CanvasRenderer::CreateUIVertexStreamInternal", reinterpret_cast<const void*>(&CreateStream)},
            };
            for (const auto& call : calls)
                managed::AddInternalCall(call.first, call.second);
            // The state is global and would otherwise carry over from the previous test. The calls
            // are registered and the state is reset before the mesh is made, so that creating it
            // already meets the double.
            g_Mesh = MeshState{};
            mesh = Mesh_New();
            helper = VertexHelper_New();
        }
        void TearDown() override
        {
            // A test may have disposed the helper itself. A second Dispose raises, so the null
            // list is taken as the sign that it is done.
            if (helper->m_Positions != nullptr)
                VertexHelper_Dispose(helper);
        }

        // Position, uv0 and uv1 depend on x in different places, so swapped fields show: Vertex(4,
        // 200) has position (4, 8, 0.5), uv0 (4, 1) and uv1 (2, 4). The constants 7 and 8 in uv2
        // and uv3 reveal whether those two were taken over.
        static UIVertex Vertex(float x, uint8_t red)
        {
            UIVertex vertex = UIVertex_get_defaultVertex();
            vertex.position = Vector3{x, 2.0f * x, 0.5f};
            vertex.color = Color32{red, 2, 3, 4};
            vertex.uv0 = Vector2{x, 1.0f};
            vertex.uv1 = Vector2{2.0f, x};
            vertex.uv2 = Vector2{7.0f, 7.0f};
            vertex.uv3 = Vector2{8.0f, 8.0f};
            vertex.normal = Vector3{0.0f, 1.0f, 0.0f};
            vertex.tangent = Vector4{0.0f, 0.0f, 1.0f, 1.0f};
            return vertex;
        }
        // Copies the helper's managed index list into a vector, so that a test can compare the
        // whole order at once.
        std::vector<int32_t> Indices() const
        {
            managed::ListOf<int32_t> indices(helper->m_Indices);
            std::vector<int32_t> result;
            for (int32_t i = 0; i < indices.Count(); ++i)
                result.push_back(indices[i]);
            return result;
        }

        // The object is only allocated and no constructor is run here, so its storage and size are
        // set by hand. The storage is an empty array rather than null.
        static managed::Object* NewList(managed::Class* element)
        {
            managed::Class* listClass = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
            auto* list = static_cast<managed::ListObject*>(managed::ObjectNew(listClass));
            list->m_Items = managed::ArrayNew(element, 0);
            list->m_Size = 0;
            return list;
        }

        Mesh* mesh = nullptr;
        VertexHelper* helper = nullptr;
    };
}
using namespace vertex_helper_tests;

TEST_F(VertexHelperTest, ShortAndRecordFormsFillTheMissingFieldsWithDefaults)
{
    // The short form gets only position, colour and uv0. The checks on vertex 0 below show what it
    // fills in: zero for uv1, a normal with z = -1 and a tangent with x = 1 and w = -1.
    VertexHelper_AddVertex(helper, Vector3{1, 2, 3}, Color32{9, 8, 7, 6}, Vector2{0.5f, 0.25f});
    VertexHelper_AddVertex(helper, Vertex(4.0f, 200));

    UIVertex read{};
    VertexHelper_ReadVertex(helper, read, 0);
    EXPECT_EQ(0.0f, read.uv1.x);
    EXPECT_EQ(0.0f, read.uv1.y);
    EXPECT_EQ(-1.0f, read.normal.z);
    EXPECT_EQ(1.0f, read.tangent.x);
    EXPECT_EQ(-1.0f, read.tangent.w);
    EXPECT_EQ(0.25f, read.uv0.y);

    VertexHelper_ReadVertex(helper, read, 1);
    EXPECT_EQ(200, read.color.r);
    EXPECT_EQ(4.0f, read.uv1.y);
    EXPECT_EQ(1.0f, read.normal.y);
    // The record's third and fourth texture coordinates are not taken.
    EXPECT_EQ(0.0f, read.uv2.x);
    EXPECT_EQ(0.0f, read.uv3.y);
    EXPECT_EQ(2, VertexHelper_get_vertexCount(helper));
    // Adding vertices adds no indices; those come from the triangle and quad calls.
    EXPECT_EQ(0, VertexHelper_get_indexCount(helper));

    // Writing a record sets all eight fields, the last two texture coordinates included.
    VertexHelper_WriteVertex(helper, Vertex(5.0f, 17), 0);
    VertexHelper_ReadVertex(helper, read, 0);
    EXPECT_EQ(17, read.color.r);
    EXPECT_EQ(7.0f, read.uv2.x);
    EXPECT_EQ(8.0f, read.uv3.y);
    // The y of the new position is twice its x, 2 * 5 = 10, so the position was overwritten too.
    EXPECT_EQ(10.0f, read.position.y);

    // With two vertices held, 2 is the first position past the end. A negative position is refused
    // with the same exception.
    EXPECT_EQ("System.ArgumentOutOfRangeException", RaisedBy([&] { VertexHelper_ReadVertex(helper, read, 2); }));
    EXPECT_EQ("System.ArgumentOutOfRangeException", RaisedBy([&] { VertexHelper_WriteVertex(helper, read, -1); }));
}

TEST_F(VertexHelperTest, QuadsNumberTheirTrianglesFromTheVerticesAlreadyHeld)
{
    // Eight vertices without any triangle, so that a quad numbering its corners from 0 or from the
    // index count would be caught.
    for (int i = 0; i < 8; ++i)
        VertexHelper_AddVertex(helper, Vector3{float(i), 0, 0}, Color32{255, 255, 255, 255}, Vector2{0, 0});
    managed::Array* quad = managed::ArrayNew(managed::ClassOf<UIVertex>(), 4);
    for (int i = 0; i < 4; ++i)
        quad->Elements<UIVertex>()[i] = Vertex(float(10 + i), uint8_t(i));

    // Through the managed declaration, as scripts call it.
    managed::Method* addQuad = uitoolkit_tests::MethodOf(VertexHelperClass(), "AddQuad", 1);
    void* args[] = {quad};
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(addQuad, helper, args, &exception);
    ASSERT_EQ(nullptr, exception);

    // The first new vertex is number 8, so the quad's corners are 8 to 11 and its triangles are 8,
    // 9, 10 and 10, 11, 8. The two share the edge between 8 and 10.
    EXPECT_EQ((std::vector<int32_t>{8, 9, 10, 10, 11, 8}), Indices());
    EXPECT_EQ(12, VertexHelper_get_vertexCount(helper));
    UIVertex read{};
    VertexHelper_ReadVertex(helper, read, 11);
    // Vertex 11 is the quad's fourth corner, made with x = 10 + 3.
    EXPECT_EQ(13.0f, read.position.x);

    // A short array fails at the missing element, after the ones before it were added.
    managed::Array* shortQuad = managed::ArrayNew(managed::ClassOf<UIVertex>(), 3);
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([&] { VertexHelper_AddQuad(helper, shortQuad); }));
    // The three vertices present were added, 12 + 3 = 15, but the index count stays at 6: the
    // triangles are added only after the four vertices, so the failure leaves no index to a
    // missing corner.
    EXPECT_EQ(15, VertexHelper_get_vertexCount(helper));
    EXPECT_EQ(6, VertexHelper_get_indexCount(helper));
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { VertexHelper_AddQuad(helper, nullptr); }));
}

TEST_F(VertexHelperTest, MeshTakesAtMost64999Vertices)
{
    // Fills the helper up to one below the constant, 64999 vertices, which is the largest number
    // that the mesh still accepts.
    for (int i = 0; i < kMaxUIMeshVertices - 1; ++i)
        VertexHelper_AddVertex(helper, Vector3{float(i), 0, 0}, Color32{1, 2, 3, 4}, Vector2{0, 0});
    VertexHelper_AddTriangle(helper, 0, 1, 2);
    VertexHelper_WriteToMesh(helper, mesh);
    EXPECT_EQ(64999, g_Mesh.counts[0]);
    // The eight channels are written at full length, including those that the short form of
    // AddVertex merely filled with defaults.
    for (int32_t channel = 0; channel < 8; ++channel)
        EXPECT_EQ(64999, g_Mesh.counts[channel]) << channel;
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), g_Mesh.indices);
    EXPECT_EQ(1, g_Mesh.boundsRecalculations);

    // One more vertex makes 65000, the first count that is refused. The helper itself accepts it;
    // the limit is checked only when writing to a mesh.
    VertexHelper_AddVertex(helper, Vector3{0, 0, 0}, Color32{1, 2, 3, 4}, Vector2{0, 0});
    // Taken just before the failing call, so the check below does not depend on how often the mesh
    // was cleared until then.
    const int32_t clearsBefore = g_Mesh.clears;
    EXPECT_EQ("System.ArgumentException", RaisedBy([&] { VertexHelper_WriteToMesh(helper, mesh); }));
    // The mesh was cleared and nothing written; the helper keeps its vertices.
    EXPECT_EQ(clearsBefore + 1, g_Mesh.clears);
    EXPECT_TRUE(g_Mesh.counts.empty());
    EXPECT_TRUE(g_Mesh.indices.empty());
    EXPECT_EQ(65000, VertexHelper_get_vertexCount(helper));
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { VertexHelper_WriteToMesh(helper, nullptr); }));
}

TEST_F(VertexHelperTest, MeshWrittenAndReadBackReproducesTheHelper)
{
    VertexHelper_AddVertex(helper, Vertex(1.0f, 10));
    VertexHelper_AddVertex(helper, Vertex(2.0f, 20));
    VertexHelper_AddVertex(helper, Vertex(3.0f, 30));
    // The reversed order 2, 1, 0 would differ from indices that were merely renumbered on the way.
    VertexHelper_AddTriangle(helper, 2, 1, 0);
    VertexHelper_WriteToMesh(helper, mesh);

    // Making a helper from a mesh reads the channels and indices back out of the double.
    VertexHelper* copy = VertexHelper_New(mesh);
    ASSERT_EQ(3, VertexHelper_get_vertexCount(copy));
    EXPECT_EQ(3, VertexHelper_get_indexCount(copy));
    for (int32_t i = 0; i < 3; ++i)
    {
        UIVertex a{}, b{};
        VertexHelper_ReadVertex(helper, a, i);
        VertexHelper_ReadVertex(copy, b, i);
        // Compares the records byte for byte, so a difference in any of the eight fields fails.
        // The third and fourth texture coordinates are zero on both sides, because AddVertex did
        // not take them.
        EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(UIVertex))) << i;
    }
    EXPECT_EQ((std::vector<int32_t>{2, 1, 0}), g_Mesh.indices);
    // TearDown only looks after the fixture's helper, so the copy has to give its lists back here.
    VertexHelper_Dispose(copy);
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { (void)VertexHelper_New(nullptr); }));
}

TEST_F(VertexHelperTest, ClearKeepsTheListsAndDisposeGivesThemBack)
{
    VertexHelper_AddVertex(helper, Vertex(1.0f, 10));
    VertexHelper_AddTriangle(helper, 0, 0, 0);
    // Kept so that the lists can be recognised by identity after Clear, after Dispose and in the
    // next helper.
    managed::ListObject* positions = helper->m_Positions;
    managed::ListObject* normals = helper->m_Normals;
    VertexHelper_Clear(helper);
    EXPECT_EQ(positions, helper->m_Positions);
    EXPECT_EQ(0, VertexHelper_get_vertexCount(helper));
    EXPECT_EQ(0, VertexHelper_get_indexCount(helper));

    // Puts something into the lists again after the Clear. Without it, the empty list checked
    // after Dispose would prove nothing.
    VertexHelper_AddVertex(helper, Vertex(1.0f, 10));
    VertexHelper_Dispose(helper);
    EXPECT_EQ(nullptr, helper->m_Positions);
    EXPECT_EQ(nullptr, helper->m_Indices);
    EXPECT_EQ(0, positions->m_Size);  // the pool empties a returned list
    // The lists are gone after Dispose, so even reading the count raises. A disposed helper cannot
    // be used again, nor disposed twice.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { (void)VertexHelper_get_vertexCount(helper); }));
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { VertexHelper_AddTriangle(helper, 0, 1, 2); }));
    EXPECT_EQ("System.NullReferenceException", RaisedBy([&] { VertexHelper_Dispose(helper); }));
    // The next helper takes the returned lists from the pools (the Vector3 pool's last in first).
    VertexHelper* next = VertexHelper_New();
    // Positions and normals are both Vector3 lists and share a pool. Dispose returned the
    // positions before the normals, so the next helper, which takes its positions first, gets the
    // former normals list, and the two have changed places.
    EXPECT_EQ(normals, next->m_Positions);
    EXPECT_EQ(positions, next->m_Normals);
    VertexHelper_Dispose(next);
}

TEST_F(VertexHelperTest, VertexStreamsReplaceTheVerticesAndKeepOrRenumberTheIndices)
{
    // Two triangles sharing two vertices come out as six records in index order.
    for (int i = 0; i < 4; ++i)
        VertexHelper_AddVertex(helper, Vertex(float(i), uint8_t(10 * i)));
    // The triangles 0, 1, 2 and 2, 3, 0 share vertices 0 and 2, which therefore appear twice in
    // the stream.
    VertexHelper_AddTriangle(helper, 0, 1, 2);
    VertexHelper_AddTriangle(helper, 2, 3, 0);
    managed::Object* stream = NewList(managed::ClassOf<UIVertex>());
    VertexHelper_GetVertexStream(helper, stream);
    managed::ListOf<UIVertex> records(stream);
    ASSERT_EQ(6, records.Count());
    // The x of each record equals the index it came from, so these numbers are the index list
    // itself. The red channel is ten times that.
    const float expectedX[] = {0, 1, 2, 2, 3, 0};
    for (int32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(expectedX[i], records[i].position.x) << i;
        EXPECT_EQ(uint8_t(10 * expectedX[i]), records[i].color.r) << i;
        EXPECT_EQ(expectedX[i], records[i].uv1.y) << i;
        EXPECT_EQ(0.0f, records[i].uv2.x) << i;  // the record form of AddVertex takes no uv2
    }

    // A vertex stream replaces the vertices; its indices go after the ones held, unchanged.
    managed::Object* indices = NewList(managed::ClassOf<int32_t>());
    // Descending and unlike the indices already held, so that sorting, renumbering or replacing
    // would show.
    managed::ListOf<int32_t>(indices).Add(5);
    managed::ListOf<int32_t>(indices).Add(4);
    VertexHelper_AddVertexStream(helper, stream, indices);
    EXPECT_EQ(6, VertexHelper_get_vertexCount(helper));
    // Six indices from the two triangles stay, followed by 5 and 4 as given.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 3, 0, 5, 4}), Indices());
    UIVertex read{};
    VertexHelper_ReadVertex(helper, read, 3);
    // Record 3 of the stream has x = 2, whereas vertex 3 had x = 3 before, so the vertices really
    // were replaced.
    EXPECT_EQ(2.0f, read.position.x);

    // A triangle stream renumbers: the stream's vertices in order, three a triangle.
    VertexHelper_AddTriangleStream(helper, stream);
    // The eight indices held before are dropped, and the six new ones simply count the vertices.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5}), Indices());
    // An empty stream is not the same as a null one: it empties the vertices and the indices.
    VertexHelper_AddTriangleStream(helper, NewList(managed::ClassOf<UIVertex>()));
    EXPECT_EQ(0, VertexHelper_get_vertexCount(helper));
    EXPECT_EQ(0, VertexHelper_get_indexCount(helper));
    // Null streams change nothing.
    VertexHelper_AddVertex(helper, Vertex(1.0f, 1));
    VertexHelper_AddVertexStream(helper, nullptr, nullptr);
    VertexHelper_AddTriangleStream(helper, nullptr);
    VertexHelper_GetVertexStream(helper, nullptr);
    // The vertex added just before is still there, so a null stream does not clear the helper
    // first.
    EXPECT_EQ(1, VertexHelper_get_vertexCount(helper));
}
