// What scripts do to a mesh: positions and channel arrays with their size checks, index reading
// (strips and quads as triangles) and writing with the sub-mesh re-layout, the sub-mesh count, the
// primitive count, skinning data and the owner's private copy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshScripting.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    // Copies into a standard vector, so a test can compare a whole index list with a literal one
    // and see both when they differ.
    std::vector<uint32_t> ToVector(const dynamic_array<uint32_t>& list) { return std::vector<uint32_t>(list.begin(), list.end()); }

    // Vertex v lies at (v, v % 2, 0), so the vertices zigzag between two rows and can be told
    // apart by x. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    Mesh* MeshWithVertices(uint32_t count)
    {
        Mesh* mesh = CreateObjectOfType<Mesh>();
        std::vector<Vector3f> positions;
        for (uint32_t v = 0; v < count; ++v)
            positions.push_back(Vector3f(float(v), float(v % 2), 0));
        EXPECT_TRUE(mesh->SetVertices(positions.data(), count));
        return mesh;
    }

    // One sub-mesh per entry, written back to back through the index setter.
    void SetSubMeshes(Mesh& mesh, const std::vector<std::pair<int, std::vector<uint32_t>>>& subMeshes)
    {
        // The sub-meshes must exist before the index setter can address them. Validation is off,
        // so tests can store lists that it might refuse, such as ten indices for quads. An ASSERT
        // here ends only this helper, not the test that called it.
        mesh.SetSubMeshCount(subMeshes.size(), false);
        for (size_t s = 0; s < subMeshes.size(); ++s)
            ASSERT_TRUE(mesh.SetIndicesWithOptions(subMeshes[s].second.data(), uint32_t(subMeshes[s].second.size()), uint32_t(s),
                                                   subMeshes[s].first, Mesh::kIndicesNoValidation, 0));
    }

    TEST(MeshScripting, FewerPositionsThanTheIndicesUseAreRefusedElseTheMeshShrinks)
    {
        Mesh* mesh = MeshWithVertices(6);
        // Index 5 needs six vertices, so an array of four would leave it pointing past the end.
        SetSubMeshes(*mesh, {{kMeshTopologyTriangles, {0, 1, 5}}});
        const Vector3f four[] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 8)};
        {
            GraphicsLogCapture log;
            EXPECT_FALSE(mesh->SetVertices(four, 4));
            EXPECT_TRUE(log.Contains("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array."));
        }
        EXPECT_EQ(6u, mesh->GetVertexCount());

        // Without sub-meshes nothing refers to a vertex any more, and the same four positions are
        // accepted.
        mesh->SetSubMeshCount(0, false);
        EXPECT_TRUE(mesh->SetVertices(four, 4));
        EXPECT_EQ(4u, mesh->GetVertexCount());
        // The bounds follow the new positions: z runs from 0 to 8, which puts the centre at 4.
        EXPECT_FLOAT_EQ(4.0f, mesh->GetLocalAABB().m_Center.z);
    }

    TEST(MeshScripting, GrowingFillsNormalsWithZeroAndColoursWithWhite)
    {
        Mesh* mesh = MeshWithVertices(3);
        const Vector3f normals[] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
        mesh->SetNormals(normals, 3);
        const uint8_t colors[] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
        mesh->SetColors32(colors, 3);
        // Growing from three to five vertices must keep the old values of the other channels and
        // give the two new vertices defaults.
        std::vector<Vector3f> five(5, Vector3f(1, 1, 1));
        ASSERT_TRUE(mesh->SetVertices(five.data(), 5));
        ASSERT_EQ(5u, mesh->GetVertexCount());
        const VertexData& data = mesh->GetVertexData();
        for (uint32_t v = 3; v < 5; ++v)
        {
            const float* n = reinterpret_cast<const float*>(data.GetChannelPointer(kShaderChannelNormal, v));
            EXPECT_EQ(0.0f, n[0] + n[1] + n[2]) << v;
            const uint8_t* c = data.GetChannelPointer(kShaderChannelColor, v);
            // The AND of the four bytes is 0xFF only if each of them is 0xFF.
            EXPECT_EQ(0xFF, c[0] & c[1] & c[2] & c[3]) << v;
        }
        // Vertex 2 existed before the growth, so it keeps the alpha of 4 that was set for it.
        EXPECT_EQ(4, data.GetChannelPointer(kShaderChannelColor, 2)[3]);
    }

    TEST(MeshScripting, ChannelArraysMustMatchTheVertexCountAndEmptyOnesRemoveTheChannel)
    {
        Mesh* mesh = MeshWithVertices(6);
        std::vector<Vector3f> seven(7, Vector3f(0, 0, 1));
        {
            GraphicsLogCapture log;
            mesh->SetNormals(seven.data(), 7);
            EXPECT_TRUE(log.Contains("Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."));
        }
        // The refused array must not leave an empty normal channel behind.
        EXPECT_FALSE(MeshScripting::HasChannel(*mesh, kShaderChannelNormal));
        mesh->SetNormals(seven.data(), 6);
        EXPECT_TRUE(MeshScripting::HasChannel(*mesh, kShaderChannelNormal));
        // A null array of length zero is the way to remove a channel, not an error.
        mesh->SetNormals(nullptr, 0);
        EXPECT_FALSE(MeshScripting::HasChannel(*mesh, kShaderChannelNormal));
        const float uvs[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        mesh->SetUVs(1, uvs, 2, 6);
        EXPECT_EQ(2u, mesh->GetVertexData().GetChannel(kShaderChannelTexCoord1).GetDimension());
        // Vertex 5 starts at float 5 * 2 = 10, so its second component is 11.
        EXPECT_FLOAT_EQ(11.0f, reinterpret_cast<const float*>(mesh->GetVertexData().GetChannelPointer(kShaderChannelTexCoord1, 5))[1]);
    }

    TEST(MeshScripting, TrianglesOfStripsQuadsAndLines)
    {
        Mesh* mesh = MeshWithVertices(12);
        SetSubMeshes(*mesh, {{kMeshTopologyTriangleStrip, {0, 1, 2, 3, 3, 4}},
                             {kMeshTopologyQuads, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                             {kMeshTopologyLines, {0, 1}}});
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        EXPECT_TRUE(mesh->GetTriangles(triangles, 0, false));
        // The strip's windows are 0 1 2, 1 2 3, 2 3 3 and 3 3 4. The second is odd and gets its
        // first two indices swapped to keep the winding, giving 2 1 3; the last two repeat an
        // index and are dropped.
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3}), ToVector(triangles));
        EXPECT_TRUE(mesh->GetTriangles(triangles, 1, false));
        // Each quad a b c d becomes a b c and a c d. Indices 8 and 9 do not fill a third quad and
        // are left out.
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), ToVector(triangles));
        {
            GraphicsLogCapture log;
            EXPECT_FALSE(mesh->GetTriangles(triangles, 2, false));
            // The list still held the quads' triangles, so a failed call has to clear it and not
            // leave the old result.
            EXPECT_TRUE(triangles.empty());
            EXPECT_TRUE(log.Contains("Failed getting triangles. Submesh topology is lines or points."));
            EXPECT_FALSE(mesh->GetTriangles(triangles, 3, false));
            EXPECT_TRUE(log.Contains("Failed getting triangles. Submesh index is out of bounds."));
            mesh->GetAllTriangles(triangles);
            // Six indices from the strip and twelve from the quads; the line sub-mesh is passed
            // over without failing the call.
            EXPECT_EQ(18u, triangles.size());
        }
        // Base vertices: added when asked, always for all triangles.
        mesh->GetWritableSharedData().m_SubMeshes[0].baseVertex = 10;
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        mesh->GetIndices(indices, 0, true);
        // GetIndices returns the list as stored, so the strip keeps its repeated index, here with
        // the base vertex of 10 added.
        EXPECT_EQ((std::vector<uint32_t>{10, 11, 12, 13, 13, 14}), ToVector(indices));
        mesh->GetIndices(indices, 0, false);
        EXPECT_EQ(0u, indices[0]);
        GraphicsLogCapture log;
        mesh->GetAllTriangles(triangles);
        EXPECT_EQ(10u, triangles[0]);
        mesh->GetIndices(indices, 7, false);
        EXPECT_TRUE(indices.empty());
        EXPECT_TRUE(log.Contains("Failed getting indices. Submesh index is out of bounds."));
    }

    // A refused call must change nothing. An accepted one resizes its sub-mesh in the shared index
    // buffer, so the later sub-mesh has to move with its contents and its firstByte has to follow.
    TEST(MeshScripting, WritingIndicesValidatesThenLaysTheSubMeshesOutBackToBack)
    {
        Mesh* mesh = MeshWithVertices(8);
        SetSubMeshes(*mesh, {{kMeshTopologyTriangles, {0, 1, 2, 2, 3, 4}}, {kMeshTopologyTriangles, {5, 6, 7}}});
        // Six 16-bit indices come before it, which is 12 bytes.
        ASSERT_EQ(12u, mesh->GetSubMesh(1).firstByte);

        const uint32_t five[] = {0, 1, 2, 3, 4};
        {
            GraphicsLogCapture log;
            EXPECT_FALSE(mesh->SetIndices(five, 5, 0, kMeshTopologyTriangles, true, 0));
            EXPECT_TRUE(log.Contains("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."));
            // Eight vertices allow indices 0 to 7, so 8 is the first one out of range.
            const uint32_t far[] = {0, 1, 8};
            EXPECT_FALSE(mesh->SetIndices(far, 3, 0, kMeshTopologyTriangles, true, 0));
            EXPECT_TRUE(log.Contains("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 8"));
            EXPECT_FALSE(mesh->SetIndices(five, 3, 2, kMeshTopologyTriangles, true, 0));
            EXPECT_TRUE(log.Contains("Failed setting triangles. Submesh index is out of bounds."));
        }
        EXPECT_EQ(6u, mesh->GetSubMesh(0).indexCount);

        // Shrinking sub-mesh 0 moves sub-mesh 1 down.
        const uint32_t three[] = {7, 6, 5};
        ASSERT_TRUE(mesh->SetIndices(three, 3, 0, kMeshTopologyTriangles, true, 0));
        // Sub-mesh 0 now has three indices, or 6 bytes, and with the 6 of sub-mesh 1 the buffer is
        // 12 bytes long.
        EXPECT_EQ(6u, mesh->GetSubMesh(1).firstByte);
        EXPECT_EQ(12u, mesh->GetSharedData().m_IndexBuffer.size());
        // The vertex range is worked out from the new indices 7, 6, 5: the lowest is 5 and the
        // span is 7 - 5 + 1 = 3.
        EXPECT_EQ(5u, mesh->GetSubMesh(0).firstVertex);
        EXPECT_EQ(3u, mesh->GetSubMesh(0).vertexCount);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        // Reading sub-mesh 1 again shows that its bytes moved, not just its offset.
        mesh->GetIndices(indices, 1, false);
        EXPECT_EQ((std::vector<uint32_t>{5, 6, 7}), ToVector(indices));
        // Lines take any count; growing inserts behind the sub-mesh.
        ASSERT_TRUE(mesh->SetIndices(five, 5, 0, kMeshTopologyLines, true, 0));
        // Five indices at 2 bytes each; no padding is put between the sub-meshes.
        EXPECT_EQ(10u, mesh->GetSubMesh(1).firstByte);
        mesh->GetIndices(indices, 1, false);
        EXPECT_EQ((std::vector<uint32_t>{5, 6, 7}), ToVector(indices));
    }

    TEST(MeshScripting, AnIndexTooLargeForSixteenBitsIsRefused)
    {
        // 80000 vertices make 70000 a valid vertex, so only the 16-bit format, which ends at
        // 65535, can refuse it.
        std::vector<Vector3f> positions(80000, Vector3f(0, 0, 0));
        Mesh* mesh = CreateObjectOfType<Mesh>();
        mesh->SetName("Big");
        ASSERT_TRUE(mesh->SetVertices(positions.data(), 80000));
        SetSubMeshes(*mesh, {{kMeshTopologyTriangles, {0, 1, 2}}});
        const uint32_t large[] = {0, 1, 70000};
        GraphicsLogCapture log;
        EXPECT_FALSE(mesh->SetIndices(large, 3, 0, kMeshTopologyTriangles, true, 0));
        EXPECT_TRUE(log.Contains("Failed setting triangles on mesh 'Big'. Index 70000 does not fit the mesh's 16-bit index format."));
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        mesh->GetIndices(indices, 0, false);
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), ToVector(indices));
        // The buffer and the sub-mesh are emptied along with the format change, because the old
        // bytes hold 16-bit indices and would be misread as 32-bit ones.
        mesh->GetWritableSharedData().m_IndexFormat = kIndexFormat32;
        mesh->GetWritableSharedData().m_IndexBuffer.clear();
        mesh->GetWritableSharedData().m_SubMeshes[0] = SubMesh();
        EXPECT_TRUE(mesh->SetIndices(large, 3, 0, kMeshTopologyTriangles, true, 0));
        mesh->GetIndices(indices, 0, false);
        EXPECT_EQ(70000u, indices[2]);
    }

    TEST(MeshScripting, SubMeshCountAndPrimitiveCount)
    {
        Mesh* mesh = MeshWithVertices(8);
        SetSubMeshes(*mesh, {{kMeshTopologyQuads, {0, 1, 2, 3, 4, 5, 6, 7}}});
        // Primitives are counted as triangles: eight indices make two quads, which count as four.
        EXPECT_EQ(4u, mesh->GetPrimitiveCount());
        MeshScripting::SetSubMeshCount(*mesh, 3);
        ASSERT_EQ(3u, mesh->GetSubMeshCount());
        // New sub-meshes are empty and start at the end of the existing data, 8 * 2 = 16 bytes in.
        EXPECT_EQ(16u, mesh->GetSubMesh(2).firstByte);
        EXPECT_EQ(0u, mesh->GetSubMesh(2).indexCount);
        {
            GraphicsLogCapture log;
            MeshScripting::SetSubMeshCount(*mesh, -1);
            EXPECT_TRUE(log.Contains("subMeshCount can't be set to negative value"));
            EXPECT_EQ(3u, mesh->GetSubMeshCount());
        }
        // A strip has two triangles fewer than indices, so one index would give -1 if the count
        // were not held at zero.
        const uint32_t one[] = {0};
        ASSERT_TRUE(mesh->SetIndices(one, 1, 1, kMeshTopologyTriangleStrip, true, 0));
        EXPECT_EQ(4u, mesh->GetPrimitiveCount()) << "a strip of one index adds nothing";
        MeshScripting::SetSubMeshCount(*mesh, 1);
        // Removing the later sub-meshes also cuts their indices from the buffer, which leaves the
        // quads' 16 bytes.
        EXPECT_EQ(16u, mesh->GetSharedData().m_IndexBuffer.size());
        MeshScripting::SetSubMeshCount(*mesh, 0);
        EXPECT_EQ(0u, mesh->GetSubMeshCount());
        EXPECT_TRUE(mesh->GetSharedData().m_IndexBuffer.empty());
    }

    TEST(MeshScripting, BoneWeightsAndTheirDerivedForms)
    {
        // Slots that are not set below are expected to be zero, both weight and bone.
        Mesh* mesh = MeshWithVertices(2);
        BoneWeights4 weights[2];
        weights[0].weight[0] = 0.6f, weights[0].weight[1] = 0.2f, weights[0].weight[2] = 0.2f;
        weights[0].boneIndex[0] = 0, weights[0].boneIndex[1] = 1, weights[0].boneIndex[2] = 1;
        weights[1].weight[0] = 1.0f;
        {
            GraphicsLogCapture log;
            EXPECT_FALSE(mesh->SetBoneWeights(weights, 1));
            EXPECT_TRUE(log.Contains("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."));
        }
        ASSERT_TRUE(mesh->SetBoneWeights(weights, 2));
        const BoneWeights2* two = static_cast<const BoneWeights2*>(mesh->GetBoneWeights(2));
        ASSERT_NE(nullptr, two);
        // The two-bone form keeps the first two weights and rescales them to sum to one: 0.6 /
        // (0.6 + 0.2) = 0.75.
        EXPECT_FLOAT_EQ(0.75f, two[0].weight[0]);
        EXPECT_FLOAT_EQ(0.25f, two[0].weight[1]);
        EXPECT_EQ(1, two[0].boneIndex[1]);
        // The one-bone form has no weights, just one bone number for each vertex; entry 1 is
        // vertex 1.
        EXPECT_EQ(0, static_cast<const int32_t*>(mesh->GetBoneWeights(1))[1]);
        // There is no form with three influences, so the request gives null.
        EXPECT_EQ(nullptr, mesh->GetBoneWeights(3));

        // Bone 1 needs two bind poses; with both the boxes are in bone space.
        Matrix4x4f poses[2];
        poses[0].SetIdentity();
        poses[1].SetTranslate(Vector3f(0, 0, 5));
        // One bind pose is too few, because vertex 0 also uses bone 1.
        mesh->SetBindposes(poses, 1);
        {
            GraphicsLogCapture log;
            EXPECT_TRUE(mesh->GetBoneBounds().empty());
            EXPECT_TRUE(log.Contains("Bone index is not within the number of bones."));
        }
        // The new poses must replace the failed result, so the next call has to work the bounds
        // out again.
        mesh->SetBindposes(poses, 2);
        const dynamic_array<MinMaxAABB>& bounds = mesh->GetBoneBounds();
        ASSERT_EQ(2u, bounds.size());
        // Both vertices have weight on bone 0, whose pose is the identity, so its box spans their
        // x from 0 to 1.
        EXPECT_FLOAT_EQ(0.0f, bounds[0].m_Min.x);
        EXPECT_FLOAT_EQ(1.0f, bounds[0].m_Max.x);
        // Only vertex 0, at the origin, belongs to bone 1, and that bone's pose moves it to z = 5.
        EXPECT_FLOAT_EQ(5.0f, bounds[1].m_Min.z);
        EXPECT_FLOAT_EQ(0.0f, bounds[1].m_Max.x) << "vertex 1 puts no weight on bone 1";

        // Slot 2 of this vertex has no weight, yet its negative bone still makes the bounds fail.
        // The setter accepts the data; the index is checked when the bounds are asked for.
        weights[1].boneIndex[2] = -1;
        ASSERT_TRUE(mesh->SetBoneWeights(weights, 2));
        GraphicsLogCapture log;
        EXPECT_TRUE(mesh->GetBoneBounds().empty());
        EXPECT_TRUE(log.Contains("Bone index is not within the number of bones."));
        // Null with a count of zero removes the skin, after which even the four-bone form is null.
        ASSERT_TRUE(mesh->SetBoneWeights(nullptr, 0));
        EXPECT_EQ(nullptr, mesh->GetBoneWeights(4));
    }

    TEST(MeshScripting, RecalculatedNormalsFaceAwayFromTheWinding)
    {
        Mesh* mesh = CreateObjectOfType<Mesh>();
        const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(5, 5, 5)};
        ASSERT_TRUE(mesh->SetVertices(positions, 4));
        SetSubMeshes(*mesh, {{kMeshTopologyTriangles, {0, 1, 2}}});
        mesh->RecalculateNormals();
        const VertexData& data = mesh->GetVertexData();
        const float* n = reinterpret_cast<const float*>(data.GetChannelPointer(kShaderChannelNormal, 0));
        // The edges from vertex 0 are (0, 1, 0) and (1, 0, 0), and their cross product in that
        // order is (0, 0, -1).
        EXPECT_FLOAT_EQ(-1.0f, n[2]);
        // Vertex 3 is in no triangle, so nothing is added up for it and its normal must stay zero,
        // not turn into NaN from dividing by a zero length.
        const float* unused = reinterpret_cast<const float*>(data.GetChannelPointer(kShaderChannelNormal, 3));
        EXPECT_EQ(0.0f, unused[0] + unused[1] + unused[2]);
    }

    TEST(MeshScripting, AnOwnerGetsOneNamedCopy)
    {
        Mesh* mesh = MeshWithVertices(3);
        mesh->SetName("Quad");
        GameObject* owner = CreateObjectOfType<GameObject>();
        Mesh* first = InstantiateMeshForOwner(mesh, *owner);
        ASSERT_NE(mesh, first);
        EXPECT_STREQ("Quad Instance", first->GetName());
        EXPECT_EQ(3u, first->GetVertexCount());
        // Asking again with the copy returns that same copy, so repeated access by one owner does
        // not keep making meshes.
        EXPECT_EQ(first, InstantiateMeshForOwner(first, *owner));
    }
}
