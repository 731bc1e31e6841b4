/*
 * Tests for Mesh: its in-memory behaviour first, then its stored form, then the transformed copy.
 * A test environment registers MeshUser under the MeshFilter type and routes the mesh messages to
 * a shared list of names, which a test must empty before it counts messages. Small helpers fill
 * positions and indices directly in the shared data. The stored-form tests write a mesh to a byte
 * array, sometimes patch or hand-build those bytes, and read them back by position or against a
 * type tree. ExpectSameMesh then compares the result with the source.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexDataTransfer.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // The list lives for the whole run and is shared by the tests, so messages of an earlier test
    // stay in it until someone clears it.
    std::vector<std::string>& Received()
    {
        static std::vector<std::string> messages;
        return messages;
    }

    // A component using a mesh (registered as MeshFilter) that records the mesh messages.
    class MeshUser : public Component
    {
    public:
        // The node carries a pointer back to this component. Mesh::AddUser takes the node, which
        // is how the mesh reaches its users when it sends a message.
        MeshUser(MemLabelId label, ObjectCreationMode mode) : Component(label, mode), node(this) {}
        // Reports MeshFilter rather than a type of its own, so that the handlers registered for
        // MeshFilter in the environment are the ones that apply to it.
        const TypeRecord* GetType() const override { return TYPEOF(MeshFilter); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshFilter); }
        ListNode<Component> node;
    };

    // Stores the name rather than the index, so an expectation can be written as readable text and
    // checks the order of the messages as well.
    void Record(Component*, int messageIndex, MessageData&) { Received().push_back(GetMessageDescriptor(messageIndex)->name); }

    class MeshTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideMeshClassImplementation();
            ProvideEngineClassImplementation(ClassID::MeshFilter, ConcreteClassImplementation<MeshUser>());
        }
        void AfterEngineClasses() override
        {
            // All three messages go to the same Record handler. The delete message is the one
            // registered with TYPEOF(Mesh) as its last argument; the other two pass null there.
            MessageHandlerTable& table = GetMessageHandlerTable();
            table.RegisterHandler(TYPEOF(MeshFilter), kOnDidModifyMeshMessage, &Record, nullptr);
            table.RegisterHandler(TYPEOF(MeshFilter), kOnDidModifyMeshBoundsMessage, &Record, nullptr);
            table.RegisterHandler(TYPEOF(MeshFilter), kOnDidModifyMeshDeleteMessage, &Record, TYPEOF(Mesh));
        }
    };
    VELTO_TEST_ENVIRONMENT(MeshTestEnvironment);

    constexpr uint32_t Bit(int channel) { return 1u << channel; }

    Mesh* NewMesh() { return CreateObjectOfType<Mesh>(); }

    // Resizes the mesh to the given count and writes the positions. The channels already present
    // are kept by or-ing them into the mask, and no modification message is sent from here.
    void SetPositions(Mesh& mesh, const std::vector<Vector3f>& positions)
    {
        mesh.ResizeVertices((uint32_t)positions.size(), mesh.GetAvailableChannels() | Bit(kShaderChannelVertex));
        uint32_t stride = 0;
        uint8_t* p = mesh.GetChannelPointerChecked(kShaderChannelVertex, kChannelFormatFloat, 3, stride);
        // Steps by the stride and not by 12, because other channels may lie between two positions.
        // With position and normal interleaved, for example, vertex 1 starts 24 bytes in while 12
        // bytes are copied.
        for (size_t v = 0; v < positions.size(); ++v)
            std::memcpy(p + v * stride, &positions[v], 12);
    }

    // Replaces the index buffer and makes sub-mesh 0 cover all of it. The element type picks the
    // stored format: uint32_t gives 32-bit indices, uint16_t gives 16-bit ones. Vertex ranges and
    // bounds are not computed here, so a test that needs them must call the recalculation itself.
    template<class Index>
    void SetIndices(Mesh& mesh, const std::vector<Index>& indices, int topology = kMeshTopologyTriangles)
    {
        SharedMeshData& shared = mesh.GetWritableSharedData();
        shared.m_IndexFormat = sizeof(Index) == 4 ? kIndexFormat32 : kIndexFormat16;
        shared.m_IndexBuffer.resize_uninitialized(indices.size() * sizeof(Index));
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!indices.empty())
            std::memcpy(shared.m_IndexBuffer.data(), indices.data(), indices.size() * sizeof(Index));
        // Starting from a fresh SubMesh drops the first byte, vertex range, bounds and triangle
        // list left by an earlier call, so a test can call this helper repeatedly on one mesh.
        shared.m_SubMeshes[0] = SubMesh();
        shared.m_SubMeshes[0].indexCount = (uint32_t)indices.size();
        shared.m_SubMeshes[0].topology = topology;
    }

    // EXPECT_FLOAT_EQ allows a few units in the last place, enough for the rounding of a centre
    // and extent computation.
    void ExpectVector(const Vector3f& expected, const Vector3f& actual)
    {
        EXPECT_FLOAT_EQ(expected.x, actual.x);
        EXPECT_FLOAT_EQ(expected.y, actual.y);
        EXPECT_FLOAT_EQ(expected.z, actual.z);
    }

    TEST(Mesh, ANewMeshHasOneEmptySubMeshAndIsDirty)
    {
        Mesh* mesh = NewMesh();
        ASSERT_EQ(1u, mesh->GetSubMeshCount());
        const SubMesh zero;
        // Compares the raw bytes, so a field added to SubMesh later is covered without touching
        // this test.
        EXPECT_EQ(0, std::memcmp(&zero, &mesh->GetSubMesh(0), sizeof(SubMesh)));
        EXPECT_TRUE(mesh->IsReadable());
        EXPECT_EQ(kMeshVerticesDirty | kMeshIndicesDirty, mesh->GetDirtyFlags());
        EXPECT_EQ(0u, mesh->GetVertexCount());
        EXPECT_EQ(kIndexFormat16, mesh->GetIndexFormat());
    }

    // The empty mesh comes first: recalculating without vertices must give a zero extent and not
    // an inverted or infinite box.
    TEST(Mesh, BoundsCoverPositionsAndBlendShapeDeltas)
    {
        Mesh* mesh = NewMesh();
        mesh->RecalculateBounds();
        ExpectVector(Vector3f(0, 0, 0), mesh->GetLocalAABB().m_Extent);
        SetPositions(*mesh, {Vector3f(0, 0, 0), Vector3f(2, 4, 6)});
        // Only vertex 1 is referenced. The mesh box still spans both vertices, with centre (1, 2,
        // 3), while the sub-mesh box holds the single point (2, 4, 6).
        SetIndices<uint16_t>(*mesh, {1});
        mesh->RecalculateBounds();
        ExpectVector(Vector3f(1, 2, 3), mesh->GetLocalAABB().m_Center);
        ExpectVector(Vector3f(1, 2, 3), mesh->GetLocalAABB().m_Extent);
        ExpectVector(Vector3f(2, 4, 6), mesh->GetSubMesh(0).localAABB.m_Center);

        BlendShapeVertex shape;
        // The delta lifts vertex 0 from z 0 to z 10, past the z 6 of vertex 1. The top of the box
        // must be 10; adding the delta to the old top would give 16.
        shape.vertex = Vector3f(0, 0, 10);
        shape.index = 0;
        mesh->GetBlendShapeData().vertices.push_back(shape);
        mesh->RecalculateBounds();
        const AABB& box = mesh->GetLocalAABB();
        EXPECT_FLOAT_EQ(10.0f, box.m_Center.z + box.m_Extent.z);
    }

    TEST(Mesh, SubMeshRangesAndDrawRanges)
    {
        Mesh* mesh = NewMesh();
        SetPositions(*mesh, std::vector<Vector3f>(10, Vector3f(0, 0, 0)));
        // The range runs from the lowest to the highest index, whatever their order: 5 to 9 is
        // first vertex 5 and count 9 - 5 + 1 = 5, although only three vertices are used.
        SetIndices<uint16_t>(*mesh, {5, 9, 7});
        mesh->RecalculateSubMeshVertexRange(0);
        EXPECT_EQ(5u, mesh->GetSubMesh(0).firstVertex);
        EXPECT_EQ(5u, mesh->GetSubMesh(0).vertexCount);

        SetIndices<uint16_t>(*mesh, {0, 1, 2, 3}, kMeshTopologyQuads);
        SubMesh& quads = mesh->GetWritableSharedData().m_SubMeshes[0];
        // Four 16-bit quad indices fill bytes 0 to 7, so a triangle list placed behind them starts
        // at byte 8; one quad makes two triangles, hence 6 indices. Only the fields are set, since
        // the draw range is built from them and no index is read here.
        quads.triangleListFirstByte = 8;
        quads.triangleListIndexCount = 6;
        // The second argument chooses the form: false yields the triangle list at byte 8 with 6
        // indices, true yields the original quads with their 4 indices.
        const MeshSubMeshDrawRange flat = mesh->GetSubMeshDrawRange(0, false);
        EXPECT_EQ(kPrimitiveTriangles, flat.topology);
        EXPECT_EQ(8u, flat.firstByte);
        EXPECT_EQ(6u, flat.indexCount);
        const MeshSubMeshDrawRange tessellated = mesh->GetSubMeshDrawRange(0, true);
        EXPECT_EQ(kPrimitiveQuads, tessellated.topology);
        EXPECT_EQ(4u, tessellated.indexCount);

        // An empty sub-mesh: zero range and bounds.
        SetIndices<uint16_t>(*mesh, {});
        mesh->RecalculateSubMeshVertexRange(0);
        EXPECT_EQ(0u, mesh->GetSubMesh(0).vertexCount);
        // With no indices at all, none can be out of range.
        EXPECT_TRUE(mesh->AreIndicesInRange(1));
    }

    TEST(Mesh, AReaderKeepsItsSnapshotWhileTheMeshChanges)
    {
        Mesh* mesh = NewMesh();
        SetPositions(*mesh, {Vector3f(1, 2, 3)});
        // Acquiring adds a reference for the caller, so the count is 2: one held by the mesh, one
        // by the job. The caller must pair it with Release.
        SharedMeshData* job = mesh->AcquireSharedMeshData();
        EXPECT_EQ(2, job->GetRefCount());
        SetPositions(*mesh, {Vector3f(7, 7, 7), Vector3f(8, 8, 8)});
        // Resizing while the data is shared makes the mesh move to data of its own. The job keeps
        // the old object, with its one vertex at (1, 2, 3).
        EXPECT_NE(job, &mesh->GetSharedData());
        EXPECT_EQ(1u, job->m_VertexData.GetVertexCount());
        float position[3];
        std::memcpy(position, job->m_VertexData.GetChannelPointer(kShaderChannelVertex, 0), 12);
        EXPECT_EQ(1.0f, position[0]);
        // The mesh gave up its reference when it moved to its own data, so the job is the last
        // owner and the Release below drops the final reference.
        EXPECT_EQ(1, job->GetRefCount());
        job->Release();
    }

    TEST(Mesh, UsersReceiveTheMeshMessages)
    {
        Mesh* mesh = NewMesh();
        MeshUser* user = CreateObjectOfType<MeshUser>();
        mesh->AddUser(user->node);
        // Cleared after AddUser and right before the calls under test, so that the exact
        // comparison below sees only the messages of those three calls.
        Received().clear();
        mesh->RecalculateBounds();
        mesh->NotifyMeshModified(Bit(kShaderChannelTexCoord0), false);
        // The mesh must not be used after this call. Deleting it also takes the user out of its
        // list, which keeps the component from staying linked to a destroyed mesh.
        DeleteEngineObject(mesh);
        EXPECT_EQ((std::vector<std::string>{"OnDidModifyMeshBounds", "OnDidModifyMesh", "OnDidModifyMeshDelete"}), Received());
        EXPECT_FALSE(user->node.IsInList());
    }

    // Collision data depends on positions and indices alone, so a change of texture coordinates
    // marks the vertices dirty but leaves the cooked mesh valid.
    TEST(Mesh, OnlyPositionOrIndexChangesMarkRecooking)
    {
        struct Case
        {
            uint32_t channels;
            bool indices;
            bool recook;
        };
        const Case cases[] = {{Bit(kShaderChannelTexCoord0), false, false}, {Bit(kShaderChannelVertex), false, true}, {0, true, true}};
        for (const Case& c : cases)
        {
            Mesh* mesh = NewMesh();
            int cooked = 0;
            // The address of a local int stands in for a cooked mesh, so that there is something
            // to recook. It is never dereferenced here and is set back to null at the end of the
            // loop, before the int goes out of scope.
            mesh->GetCollisionData().convexMesh = &cooked;
            // A new mesh starts with both flags set. Without clearing them the checks below would
            // pass or fail regardless of what NotifyMeshModified does.
            mesh->ClearDirtyFlags(kMeshVerticesDirty | kMeshIndicesDirty);
            mesh->NotifyMeshModified(c.channels, c.indices);
            EXPECT_EQ(c.recook, mesh->GetCollisionData().needsRecook) << c.channels;
            EXPECT_EQ(c.channels != 0, (mesh->GetDirtyFlags() & kMeshVerticesDirty) != 0);
            EXPECT_EQ(c.indices, (mesh->GetDirtyFlags() & kMeshIndicesDirty) != 0);
            mesh->GetCollisionData().convexMesh = nullptr;
        }
    }

    // Keeping the layout means the channel mask survives with zero vertices; dropping it leaves
    // mask 0. Both ways the indices go and one sub-mesh remains, as in a new mesh.
    TEST(Mesh, ClearKeepsOrDropsTheLayout)
    {
        for (bool keep : {true, false})
        {
            Mesh* mesh = NewMesh();
            SetPositions(*mesh, {Vector3f(1, 2, 3)});
            SetIndices<uint16_t>(*mesh, {0});
            mesh->Clear(keep);
            EXPECT_EQ(0u, mesh->GetVertexCount());
            EXPECT_EQ(keep ? Bit(kShaderChannelVertex) : 0u, mesh->GetAvailableChannels());
            EXPECT_EQ(0u, mesh->GetTotalIndexCount());
            EXPECT_EQ(1u, mesh->GetSubMeshCount());
        }
    }

    // ---- Stored form ------------------------------------------------------------------------------

    dynamic_array<uint8_t> Write(Mesh& mesh, uint32_t flags = 0)
    {
        // The array is handed to the writer, which fills it, and is then returned by value. The
        // flags decide byte order and whether a compressed mesh is written raw, so a reader needs
        // the same ones.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, flags);
        TransferRoot(transfer, mesh);
        return bytes;
    }

    // Reads fields by position, without a description of the bytes, so the data must have the
    // current layout and the flags must match those used for writing. The name "mesh" is what log
    // messages show as the file.
    void ReadStreamed(Mesh& mesh, const dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
    {
        MemoryStreamReader reader(bytes.data(), bytes.size(), "mesh");
        StreamReadTransfer transfer(reader, flags);
        TransferRoot(transfer, mesh);
    }

    // Reads against the type tree that describes the stored bytes, which lets data of an older
    // layout be matched to the current fields. The template also accepts a bare VertexDataRecord.
    template<class T>
    void ReadSafe(T& data, const TypeTree& tree, const dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
    {
        MemoryStreamReader reader(bytes.data(), bytes.size(), "mesh");
        SafeReadOf(data, reader, tree.Root(), 0, int64_t(bytes.size()), flags);
    }

    // A mesh with every field: two sub-meshes, blend shapes, bind poses, skin, three channels.
    Mesh* MakeFullMesh(bool indices32)
    {
        Mesh* mesh = NewMesh();
        mesh->SetName("Full");
        mesh->ResizeVertices(4, Bit(kShaderChannelVertex) | Bit(kShaderChannelNormal) | Bit(kShaderChannelColor) | Bit(kShaderChannelTexCoord0));
        VertexData& data = mesh->GetWritableSharedData().m_VertexData;
        // A repeating byte pattern, (i * 13 + 1) modulo 256, makes neighbouring bytes differ, so
        // shifted or swapped data shows up. As floats the values mean nothing; they are compared
        // only as bytes.
        for (uint64_t i = 0; i < data.GetDataSize(); ++i)
            data.GetDataPtr()[i] = (uint8_t)(i * 13 + 1);
        if (indices32)
            SetIndices<uint32_t>(*mesh, {0, 1, 2, 2, 3, 0});
        else
            SetIndices<uint16_t>(*mesh, {0, 1, 2, 2, 3, 0});
        SharedMeshData& shared = mesh->GetWritableSharedData();
        // SetIndices gave sub-mesh 0 all six indices. It is cut to the first three, and the second
        // sub-mesh takes the rest, starting at 3 * 2 = 6 bytes for 16-bit indices or 3 * 4 = 12
        // bytes for 32-bit ones.
        shared.m_SubMeshes[0].indexCount = 3;
        SubMesh second;
        second.firstByte = indices32 ? 12 : 6;
        second.indexCount = 3;
        second.baseVertex = 0;
        shared.m_SubMeshes.push_back(second);
        Matrix4x4f pose;
        // Sixteen different values, so a transposed matrix cannot compare equal.
        for (int i = 0; i < 16; ++i)
            pose.m_Data[i] = (float)i;
        shared.m_BindPoses.push_back(pose);
        BoneWeights4 skin;
        skin.weight[0] = 1.0f;
        skin.boneIndex[0] = 0;
        // One entry for each of the 4 vertices, all fully bound to bone 0, the only bind pose.
        shared.m_BoneWeights.resize_initialized(4, skin);
        BlendShapeVertex shape;
        shape.vertex = Vector3f(1, 0, 0);
        shape.index = 2;
        mesh->GetBlendShapeData().vertices.push_back(shape);
        MeshBlendShape frame;
        // The blend shape parts refer to each other by count: one channel with one frame, that
        // frame with one vertex delta, and one full weight for the frame.
        frame.vertexCount = 1;
        frame.hasNormals = true;
        frame.hasTangents = true;
        mesh->GetBlendShapeData().shapes.push_back(frame);
        MeshBlendShapeChannel channel;
        channel.name = "smile";
        channel.nameHash = 77;
        channel.frameCount = 1;
        mesh->GetBlendShapeData().channels.push_back(channel);
        mesh->GetBlendShapeData().fullWeights.push_back(100.0f);
        mesh->GetBoneNameHashes().push_back(1234);
        mesh->SetRootBoneNameHash(99);
        mesh->SetKeepIndices(true);
        // Set by hand and unrelated to the vertex bytes, so equal bounds after reading show that
        // the stored box was used.
        mesh->SetLocalAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
        mesh->SetMeshUsageFlags(4);
        return mesh;
    }

    // Here a is the source and b the mesh read back. Several checks use the literal values from
    // MakeFullMesh (77, 2, 99, 4), so it fits only meshes built there. An ASSERT that fails leaves
    // this helper but not the calling test.
    void ExpectSameMesh(const Mesh& a, const Mesh& b)
    {
        EXPECT_STREQ(a.GetName(), b.GetName());
        ASSERT_EQ(a.GetSubMeshCount(), b.GetSubMeshCount());
        for (size_t i = 0; i < a.GetSubMeshCount(); ++i)
        {
            EXPECT_EQ(a.GetSubMesh(i).firstByte, b.GetSubMesh(i).firstByte);
            EXPECT_EQ(a.GetSubMesh(i).indexCount, b.GetSubMesh(i).indexCount);
        }
        const SharedMeshData& sa = a.GetSharedData();
        const SharedMeshData& sb = b.GetSharedData();
        EXPECT_EQ(sa.m_IndexFormat, sb.m_IndexFormat);
        // The sizes are asserted before each memcmp, since comparing buffers of different length
        // would read past the shorter one.
        ASSERT_EQ(sa.m_IndexBuffer.size(), sb.m_IndexBuffer.size());
        EXPECT_EQ(0, std::memcmp(sa.m_IndexBuffer.data(), sb.m_IndexBuffer.data(), sa.m_IndexBuffer.size()));
        ASSERT_EQ(sa.m_BindPoses.size(), sb.m_BindPoses.size());
        EXPECT_EQ(0, std::memcmp(sa.m_BindPoses.data(), sb.m_BindPoses.data(), sizeof(Matrix4x4f)));
        ASSERT_EQ(sa.m_BoneWeights.size(), sb.m_BoneWeights.size());
        EXPECT_EQ(sa.m_BoneWeights[3].weight[0], sb.m_BoneWeights[3].weight[0]);
        EXPECT_EQ(sa.m_VertexData.GetChannelMask(), sb.m_VertexData.GetChannelMask());
        ASSERT_EQ(sa.m_VertexData.GetDataSize(), sb.m_VertexData.GetDataSize());
        EXPECT_EQ(0, std::memcmp(sa.m_VertexData.GetDataPtr(), sb.m_VertexData.GetDataPtr(), sa.m_VertexData.GetDataSize()));
        // Equal masks say only which channels exist; this also compares how the channels are laid
        // out.
        EXPECT_FALSE(VertexChannelsDiffer(sa.m_VertexData.GetChannelsInfo(), sb.m_VertexData.GetChannelsInfo()));
        const BlendShapeData& ba = a.GetBlendShapeData();
        const BlendShapeData& bb = b.GetBlendShapeData();
        ASSERT_EQ(1u, bb.channels.size());
        EXPECT_STREQ(ba.channels[0].name.c_str(), bb.channels[0].name.c_str());
        EXPECT_EQ(77u, bb.channels[0].nameHash);
        ASSERT_EQ(1u, bb.shapes.size());
        EXPECT_TRUE(bb.shapes[0].hasTangents);
        ASSERT_EQ(1u, bb.vertices.size());
        EXPECT_EQ(2u, bb.vertices[0].index);
        EXPECT_EQ(99u, b.GetRootBoneNameHash());
        EXPECT_TRUE(b.GetKeepIndices());
        EXPECT_EQ(4, b.GetMeshUsageFlags());
        ExpectVector(a.GetLocalAABB().m_Extent, b.GetLocalAABB().m_Extent);
    }

    TEST(MeshStoredForm, ARawMeshRoundTripsInEveryForm)
    {
        Mesh* source = MakeFullMesh(false);
        TypeTree tree;
        GenerateTypeTreeOf(*source, tree);
        EXPECT_EQ(8, tree.Root().GetNode().m_Version);
        // Runs once in native byte order and once swapped, with the same flag on both sides.
        // Swapping twice must give back the source.
        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
        {
            const dynamic_array<uint8_t> bytes = Write(*source, flags);
            Mesh* streamed = NewMesh();
            ReadStreamed(*streamed, bytes, flags);
            ExpectSameMesh(*source, *streamed);
        }
        const dynamic_array<uint8_t> bytes = Write(*source);
        Mesh* safe = NewMesh();
        // The capture begins before the safe read. Bytes that match the tree and the current
        // layout must produce no message, so the log has to stay empty.
        GraphicsLogCapture log;
        ReadSafe(*safe, tree, bytes);
        ExpectSameMesh(*source, *safe);
        EXPECT_EQ("", log.Text());
    }

    TEST(MeshStoredForm, ABigEndianFileHasItsIndicesAndFloatsReversed)
    {
        // Both widths matter because reversal depends on the element size: on a little-endian host
        // index 1 is stored as 01 00 and becomes 00 01 in 16 bits, but 00 00 00 01 in 32 bits.
        for (bool indices32 : {false, true})
        {
            Mesh* source = MakeFullMesh(indices32);
            TypeTree tree;
            GenerateTypeTreeOf(*source, tree);
            // What a big-endian writer produced: its own order for the scalars, index and float bytes.
            Mesh* bigEndian = MakeFullMesh(indices32);
            // The index and vertex buffers are reversed by hand here, while the transfer flag
            // takes care of the scalars. The safe reader has to undo both to end up equal to the
            // source.
            bigEndian->SwapIndexEndianness();
            bigEndian->GetWritableSharedData().m_VertexData.SwapEndianness();
            const dynamic_array<uint8_t> bytes = Write(*bigEndian, kTransferSwapEndianess);
            Mesh* read = NewMesh();
            ReadSafe(*read, tree, bytes, kTransferSwapEndianess);
            ExpectSameMesh(*source, *read);
        }
    }

    TEST(MeshStoredForm, AMatrixIsStoredRowByRow)
    {
        Mesh* mesh = NewMesh();
        Matrix4x4f pose;
        std::memset(pose.m_Data, 0, sizeof(pose.m_Data));
        pose.m_Data[1] = 5.0f;  // row 1, column 0: "e10"
        mesh->GetWritableSharedData().m_BindPoses.push_back(pose);
        const dynamic_array<uint8_t> bytes = Write(*mesh);
        // Name (4), sub-meshes (4 + 48), blend shapes (16), bind pose count, then the matrix.
        size_t at = 4 + 4 + 48 + 16 + 4;
        // The matrix starts at byte 76. In memory it is column by column, so element 1 is row 1,
        // column 0; stored row by row the same element lands at 1 * 4 + 0 = 4, and position 1
        // holds row 0, column 1, which is zero.
        float values[16];
        std::memcpy(values, bytes.data() + at, sizeof(values));
        EXPECT_EQ(5.0f, values[4]);
        EXPECT_EQ(0.0f, values[1]);
    }

    TEST(MeshStoredForm, ACompressedMeshStoresPlaceholdersAndDecodes)
    {
        for (uint8_t level : {1, 2, 3})
        {
            Mesh* source = NewMesh();
            SetPositions(*source, {Vector3f(0, 0, 0), Vector3f(1, 2, 3), Vector3f(-1, 0, 1)});
            SetIndices<uint16_t>(*source, {0, 1, 2});
            source->SetMeshCompression(level);
            const dynamic_array<uint8_t> bytes = Write(*source);
            // The placeholders follow the flags: index format 0, no index bytes, no skin, and vertex
            // data with no vertices, 12 empty channel records and no bytes.
            const size_t placeholders = 4 + 4 + 48 + 16 + 4 + 4 + 4 + 4;
            // The placeholders start at byte 88, and the first four of them are 32-bit zeros. The
            // real content follows in compressed form, so the mesh read below still gets its 3
            // vertices and 3 indices.
            int32_t words[4];
            std::memcpy(words, bytes.data() + placeholders, sizeof(words));
            EXPECT_EQ(0, words[0]);  // m_IndexFormat
            EXPECT_EQ(0, words[1]);  // m_IndexBuffer
            EXPECT_EQ(0, words[2]);  // m_Skin
            EXPECT_EQ(0, words[3]);  // m_VertexCount
            Mesh* read = NewMesh();
            ReadStreamed(*read, bytes);
            EXPECT_EQ(level, read->GetMeshCompression());
            EXPECT_EQ(3u, read->GetVertexCount());
            EXPECT_EQ(kIndexFormat16, read->GetIndexFormat());
            EXPECT_EQ(3u, read->GetTotalIndexCount());
            float positions[9];
            read->ExtractPositions(positions);
            // Compression is lossy, so the values are compared with a tolerance. Three floats per
            // vertex put the y of vertex 1 at position 4 and the x of vertex 2 at position 6.
            EXPECT_NEAR(2.0f, positions[4], 1e-2f) << int(level);
            EXPECT_NEAR(-1.0f, positions[6], 1e-2f) << int(level);
        }

        // Raw on request: a level-2 mesh is written and read raw, exactly.
        Mesh* source = NewMesh();
        SetPositions(*source, {Vector3f(0, 0, 0), Vector3f(1, 2.000123f, 3)});
        source->SetMeshCompression(2);
        // The raw flag overrides the compression level, and it must be given to both sides because
        // it changes what the bytes contain. The exact comparison of 2.000123 relies on no
        // quantisation taking place.
        const dynamic_array<uint8_t> raw = Write(*source, kTransferRawMeshData);
        Mesh* rawRead = NewMesh();
        ReadStreamed(*rawRead, raw, kTransferRawMeshData);
        float exact[6];
        rawRead->ExtractPositions(exact);
        EXPECT_EQ(2.000123f, exact[4]);
    }

    TEST(MeshStoredForm, DamagedFilesAreReadSafely)
    {
        // A sub-mesh reaching past the index buffer counts as empty and is named in the log.
        Mesh* source = NewMesh();
        source->SetName("Broken");
        SetPositions(*source, {Vector3f(0, 0, 0), Vector3f(1, 1, 1)});
        SetIndices<uint16_t>(*source, {0, 1});
        // Two 16-bit indices take 4 bytes, while 50 would need 100. The reader must notice this
        // itself, since the count is stored without complaint.
        source->GetWritableSharedData().m_SubMeshes[0].indexCount = 50;
        GraphicsLogCapture log;
        Mesh* read = NewMesh();
        ReadStreamed(*read, Write(*source));
        EXPECT_TRUE(log.Contains("Mesh 'Broken'")) << log.Text();
        read->RecalculateBounds();
        // The vertices span a unit cube, yet the sub-mesh box is empty because the sub-mesh no
        // longer refers to any of them.
        ExpectVector(Vector3f(0, 0, 0), read->GetSubMesh(0).localAABB.m_Extent);
        EXPECT_EQ(0u, read->GetSubMeshDrawRange(0, false).indexCount);

        // Vertex bytes fewer than the layout describes: the vertex data is refused and left empty.
        VertexData short4;
        short4.Resize(4, Bit(kShaderChannelVertex), 0, kDefaultStreamLayout, kDefaultChannelFormats);
        // The record wraps the VertexData for transfer and collects the reason for a refusal in
        // its problem text instead of returning an error.
        VertexDataRecord record{short4};
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryStreamWriter writer(bytes);
            StreamWriteTransfer transfer(writer, 0);
            transfer.Transfer(record, "Base");
        }
        // Shrink the stored byte count from 48 to 8 (it sits right after the 12 records).
        const size_t countAt = 4 + 4 + 12 * 4;
        // The offset is 4 for the vertex count, 4 for the number of records and 12 * 4 for the
        // records, 56 in all. Reading the 48 back first proves the patch goes to the right place.
        uint32_t stored = 0;
        std::memcpy(&stored, bytes.data() + countAt, 4);
        ASSERT_EQ(48u, stored);
        stored = 8;
        std::memcpy(bytes.data() + countAt, &stored, 4);
        // Cuts the array right after 8 data bytes, so the stored size and the bytes present agree
        // and only the layout, 4 * 12 = 48 bytes, contradicts them.
        bytes.resize_uninitialized(countAt + 4 + 8);
        VertexData back;
        VertexDataRecord backRecord{back};
        MemoryStreamReader reader(bytes.data(), bytes.size(), "vertex data");
        StreamReadTransfer transfer(reader, 0);
        transfer.Transfer(backRecord, "Base");
        EXPECT_EQ("m_VertexCount: 4 vertices of 12 bytes need 48 bytes, m_DataSize holds 8", std::string(backRecord.problem.c_str()));
        EXPECT_EQ(0u, back.GetVertexCount());
        EXPECT_EQ(0u, back.GetChannelMask());
        EXPECT_EQ(0u, back.GetDataSize());
    }

    // Where a written mesh keeps its vertex count: right before the channel array (its count 12, then
    // the 12 four-byte records, which follow the vertex count).
    size_t FindStoredVertexCount(const dynamic_array<uint8_t>& bytes, const VertexData& data)
    {
        // The number of channels followed by the channel records is long enough to serve as a
        // signature for the place searched for.
        uint8_t pattern[4 + sizeof(VertexChannelsInfo)];
        const uint32_t recordCount = kShaderChannelCount;
        std::memcpy(pattern, &recordCount, 4);
        std::memcpy(pattern + 4, &data.GetChannelsInfo(), sizeof(VertexChannelsInfo));
        // Moves one byte at a time and so assumes no alignment. It starts at 4 because the vertex
        // count must fit in front of the match.
        for (size_t at = 4; at + sizeof(pattern) <= bytes.size(); ++at)
            if (std::memcmp(bytes.data() + at, pattern, sizeof(pattern)) == 0)
                return at - 4;
        // Zero means not found. A real position cannot be 0, since a written mesh begins with its
        // name and sub-meshes.
        return 0;
    }

    TEST(MeshStoredForm, VertexDataThatDoesNotDescribeItsBytesIsRefused)
    {
        // Three positions (12 bytes a vertex, 36 stored bytes) and one triangle; each case changes one
        // stored field, as a damaged file would.
        Mesh* source = NewMesh();
        source->SetName("Damaged");
        SetPositions(*source, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
        SetIndices<uint16_t>(*source, {0, 1, 2});
        const dynamic_array<uint8_t> written = Write(*source);
        const size_t countAt = FindStoredVertexCount(written, source->GetVertexData());
        ASSERT_NE(0u, countAt);
        // Skips the 4-byte vertex count and the 4-byte number of records, which leads to the first
        // byte of the position record.
        const size_t channel0 = countAt + 8;  // stream, offset, format, dimension of the position channel
        TypeTree tree;
        GenerateTypeTreeOf(*source, tree);

        // A case overwrites width bytes at offset at with the low bytes of value, which takes a
        // little-endian host for the one-byte cases. The problem text is the exact reason expected
        // in the log.
        struct Case
        {
            const char* what;
            size_t at;
            uint32_t value;
            size_t width;
            const char* problem;
        };
        // The first case puts 12 bytes at offset 4, which ends at 16 in a 12-byte stride. The last
        // one needs 0x7F000000 * 12 = 25568477184 bytes, more than 32 bits can hold, so the size
        // has to be computed in 64 bits to be reported correctly.
        const Case cases[] = {
            {"position past the stride", channel0 + 1, 4, 1, "(m_Channels: channel 0 at offset 4 with 12 bytes passes the 12-byte stride of stream 0)"},
            {"stream 4", channel0, 4, 1, "(m_Channels: channel 0 names stream 4, streams are 0 to 3)"},
            {"unknown format", channel0 + 2, 13, 1, "(m_Channels: channel 0 has the unknown format 13)"},
            {"one vertex more than stored", countAt, 4, 4, "(m_VertexCount: 4 vertices of 12 bytes need 48 bytes, m_DataSize holds 36)"},
            {"0x04000000 vertices", countAt, 0x04000000u, 4, "(m_VertexCount: 67108864 vertices of 12 bytes need 805306368 bytes, m_DataSize holds 36)"},
            {"0x7F000000 vertices", countAt, 0x7F000000u, 4, "(m_VertexCount: 2130706432 vertices of 12 bytes need 25568477184 bytes, m_DataSize holds 36)"},
        };
        for (const Case& c : cases)
        {
            // Each case patches a fresh copy, so the damage of one never carries over into the
            // next.
            dynamic_array<uint8_t> damaged(kMemTempAlloc);
            damaged.assign(written.begin(), written.end());
            std::memcpy(damaged.data() + c.at, &c.value, c.width);
            // Both readers must refuse the data with the same message and leave the same empty
            // state.
            for (bool safe : {false, true})
            {
                // A new capture for each read, otherwise the count of exactly one message would
                // include the earlier reads.
                GraphicsLogCapture log;
                Mesh* read = NewMesh();
                if (safe)
                    ReadSafe(*read, tree, damaged);
                else
                    ReadStreamed(*read, damaged);
                EXPECT_TRUE(log.Contains(std::string("Mesh 'Damaged' in file 'mesh' has damaged vertex data ") + c.problem + ": the mesh has no vertices"))
                    << c.what << " safe " << safe << "\n" << log.Text();
                EXPECT_EQ(1, log.Count("has damaged vertex data")) << c.what;
                // With no vertices left the triangle's indices are out of range too, but that is a
                // consequence of the reported damage and gets no message of its own.
                EXPECT_FALSE(log.Contains("index range lies outside")) << c.what << ": one message per damage";
                EXPECT_EQ(0u, read->GetVertexCount()) << c.what;
                EXPECT_EQ(0u, read->GetAvailableChannels()) << c.what;
                EXPECT_EQ(0u, read->GetVertexData().GetDataSize()) << c.what;
                // The readers of the vertices find none (a collider's position copy among them).
                std::vector<Vector3f> positions(3, Vector3f(7, 7, 7));
                read->ExtractPositions(&positions[0].x);
                EXPECT_FLOAT_EQ(7.0f, positions[0].x) << c.what;
                EXPECT_EQ(0u, read->GetSubMeshDrawRange(0, false).indexCount) << c.what;
            }
        }
        // The undamaged bytes read.
        GraphicsLogCapture log;
        Mesh* read = NewMesh();
        ReadStreamed(*read, written);
        EXPECT_FALSE(log.Contains("damaged")) << log.Text();
        EXPECT_EQ(3u, read->GetVertexCount());
        EXPECT_EQ(3u, read->GetSubMeshDrawRange(0, false).indexCount);
    }

    // The stored fields of older versions, laid out as those versions wrote them.
    struct StoredColor
    {
        // The four colour bytes are stored as a single integer inside their own type, which gives
        // the type tree a "ColorRGBA" node with one "rgba" child.
        uint32_t rgba = 0;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(rgba, "rgba"); }
    };

    // Stands for a version 5 mesh when bytes and type tree are generated. It reports the type
    // string "Mesh" and uses the stored field names, because the safe reader matches these against
    // the real Mesh. Vertices, UVs and colours are separate arrays here.
    struct MeshVersion5
    {
        core::string m_Name;
        dynamic_array<SubMesh> m_SubMeshes;
        uint8_t m_MeshCompression = 0;
        int32_t m_IndexFormat = 0;
        dynamic_array<uint8_t> m_IndexBuffer;
        dynamic_array<Vector3f> m_Vertices;
        dynamic_array<Vector2f> m_UV;
        dynamic_array<StoredColor> m_Colors;

        static const char* GetTypeString() { return "Mesh"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(5);
            transfer.Transfer(m_Name, "m_Name");
            transfer.Transfer(m_SubMeshes, "m_SubMeshes");
            transfer.Transfer(m_MeshCompression, "m_MeshCompression");
            // A single byte precedes, so padding is needed before the next 4-byte field. The index
            // bytes below are aligned for the same reason, as their number can be anything.
            transfer.Align();
            transfer.Transfer(m_IndexFormat, "m_IndexFormat");
            transfer.Transfer(m_IndexBuffer, "m_IndexBuffer");
            transfer.Align();
            transfer.Transfer(m_Vertices, "m_Vertices");
            transfer.Transfer(m_UV, "m_UV");
            transfer.Transfer(m_Colors, "m_Colors");
        }
    };

    TEST(MeshStoredForm, Version5ArraysBecomeChannels)
    {
        MeshVersion5 old;
        old.m_SubMeshes.push_back(SubMesh());
        for (int v = 0; v < 10; ++v)
        {
            old.m_Vertices.push_back(Vector3f((float)v, 0, 0));
            old.m_UV.push_back(Vector2f(0.5f, (float)v));
        }
        // Only 6 colours for 10 vertices, so the conversion has to cope with an array shorter than
        // the vertex count.
        for (int v = 0; v < 6; ++v)
            old.m_Colors.push_back(StoredColor{0x01020304u + (uint32_t)v});
        TypeTree tree;
        GenerateTypeTreeOf(old, tree);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryStreamWriter writer(bytes);
            StreamWriteTransfer transfer(writer, 0);
            TransferRoot(transfer, old);
        }
        Mesh* mesh = NewMesh();
        // Only the safe read works here: the tree carries version 5 and the old field names,
        // whereas a read by position would expect the current layout.
        ReadSafe(*mesh, tree, bytes);
        EXPECT_EQ(10u, mesh->GetVertexCount());
        EXPECT_EQ(Bit(kShaderChannelVertex) | Bit(kShaderChannelTexCoord0) | Bit(kShaderChannelColor), mesh->GetAvailableChannels());
        std::vector<uint8_t> colors(40);
        mesh->ExtractColors32(colors.data());
        uint32_t fifth = 0;
        // Index 5 is the last stored colour, 0x01020304 + 5 = 0x01020309. Vertices 6 to 9 had none
        // and must come out as zero rather than as leftover memory.
        std::memcpy(&fifth, &colors[4 * 5], 4);
        EXPECT_EQ(0x01020309u, fifth);
        for (int v = 6; v < 10; ++v)
            EXPECT_EQ(0, colors[4 * v] | colors[4 * v + 1] | colors[4 * v + 2] | colors[4 * v + 3]) << v;
        float positions[30];
        mesh->ExtractPositions(positions);
        EXPECT_EQ(9.0f, positions[27]);
    }

    // The old vertex record: instead of channel records it stores only a bit mask. 0x3F sets bits
    // 0 to 5, so six channels are present, and their offsets follow from a fixed order.
    struct VertexDataVersion1
    {
        uint32_t m_VertexCount = 2;
        uint32_t m_CurrentChannels = 0x3F;
        dynamic_array<uint8_t> bytes;

        static const char* GetTypeString() { return "VertexData"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(m_VertexCount, "m_VertexCount");
            transfer.Transfer(m_CurrentChannels, "m_CurrentChannels");
            // The byte count goes out in the header first and the bytes follow; a local is used
            // because the header call takes the size as a variable.
            uint32_t size = (uint32_t)bytes.size();
            transfer.TransferTypelessDataHeader("m_DataSize", size);
            transfer.TransferTypelessData(size, bytes.data());
        }
    };

    TEST(MeshStoredForm, Version1VertexDataMovesTheTangentBehindTheNormal)
    {
        // Old order per vertex: position 12, normal 12, colour 4, uv0 8, uv1 8, tangent 16 (stride 60).
        VertexDataVersion1 old;
        // Two vertices of 60 bytes make the 120 bytes, which must agree with m_VertexCount.
        // Everything but tangent and colour stays zero.
        old.bytes.resize_initialized(120, 0);
        for (int v = 0; v < 2; ++v)
        {
            // The tangent begins at 12 + 12 + 4 + 8 + 8 = 44 and the colour at 12 + 12 = 24. Both
            // vary with v, so mixing up the two vertices would be noticed.
            const float tangent[4] = {1.0f + v, 2, 3, -1};
            std::memcpy(old.bytes.data() + v * 60 + 44, tangent, 16);
            const uint8_t color[4] = {10, 20, 30, (uint8_t)(40 + v)};
            std::memcpy(old.bytes.data() + v * 60 + 24, color, 4);
        }
        TypeTree tree;
        GenerateTypeTreeOf(old, tree);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryStreamWriter writer(bytes);
            StreamWriteTransfer transfer(writer, 0);
            TransferRoot(transfer, old);
        }
        VertexData data;
        VertexDataRecord record{data};
        ReadSafe(record, tree, bytes);
        // In the new order the 16-byte tangent sits behind position and normal at 24, which pushes
        // the colour to 40, uv0 to 44 and uv1 to 52. The stride remains 60.
        EXPECT_EQ(24, data.GetChannel(kShaderChannelTangent).offset);
        EXPECT_EQ(40, data.GetChannel(kShaderChannelColor).offset);
        EXPECT_EQ(44, data.GetChannel(kShaderChannelTexCoord0).offset);
        EXPECT_EQ(52, data.GetChannel(kShaderChannelTexCoord1).offset);
        float tangent[4];
        // Reads vertex 1 to show that the bytes moved along with the offsets: tangent x is 1 + 1 =
        // 2 and the last colour byte 40 + 1 = 41. New offsets over unmoved bytes would find the
        // old colour and uv data here.
        std::memcpy(tangent, data.GetChannelPointer(kShaderChannelTangent, 1), 16);
        EXPECT_EQ(2.0f, tangent[0]);
        EXPECT_EQ(-1.0f, tangent[3]);
        EXPECT_EQ(41, data.GetChannelPointer(kShaderChannelColor, 1)[3]);
    }
}

namespace
{
    TEST(Mesh, ATransformedCopyMovesPointsAndTurnsNormals)
    {
        Mesh* source = CreateObjectOfType<Mesh>();
        source->ResizeVertices(1, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0));
        VertexData& data = source->GetWritableSharedData().m_VertexData;
        const float position[3] = {1, 0, 0}, normal[3] = {0, 1, 0}, uv[2] = {0.25f, 0.75f};
        std::memcpy(data.GetChannelPointer(kShaderChannelVertex, 0), position, 12);
        std::memcpy(data.GetChannelPointer(kShaderChannelNormal, 0), normal, 12);
        std::memcpy(data.GetChannelPointer(kShaderChannelTexCoord0, 0), uv, 8);
        // Scale x by 2, y by 4, then move by (0, 0, 5).
        float m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
        Mesh* copy = CreateObjectOfType<Mesh>();
        // The point (1, 0, 0) becomes (2, 0, 5): scaled by 2 in x, then moved by 5 in z. The
        // normal takes no translation and is brought back to length 1 after the scaling in y,
        // while the texture coordinates are copied unchanged.
        copy->CopyTransformed(*source, Matrix4x4f(m));
        const VertexData& out = copy->GetVertexData();
        float p[3], n[3], t[2];
        std::memcpy(p, out.GetChannelPointer(kShaderChannelVertex, 0), 12);
        std::memcpy(n, out.GetChannelPointer(kShaderChannelNormal, 0), 12);
        std::memcpy(t, out.GetChannelPointer(kShaderChannelTexCoord0, 0), 8);
        EXPECT_EQ(2.0f, p[0]);
        EXPECT_EQ(5.0f, p[2]);
        EXPECT_FLOAT_EQ(1.0f, n[1]);  // normalised
        EXPECT_EQ(0.75f, t[1]);
        // The copy must own separate data, otherwise the transformation would have changed the
        // source as well.
        EXPECT_NE(&source->GetSharedData(), &copy->GetSharedData());
    }
}
