/*
 * Computes vertices, triangles, skin weights and bind poses in code and writes them into a
 * caller's mesh. Both builders collect vertices and weights in parallel arrays, row by row, then
 * size and fill the vertex buffer, add the grid triangles and attach weights and bind poses. The
 * cylinder is the same grid rolled up, so both share one index routine. It also gets hashed bone
 * paths and a two-frame blend shape computed from its own vertex array.
 */
#include "Runtime/Graphics/Mesh/Tests/SkinnedMeshTestSupport.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
    // CPU-side staging record; its members are copied to the mesh one channel at a time, so its
    // own padding or order need not match the vertex buffer.
    struct SkinSupportVertex
    {
        Vector3f position;
        Vector3f normal;
        Vector4f tangent;
    };

    // Stream 0 holds position, normal and tangent (the layout of skinned meshes).
    void SkinSupportFillVertices(Mesh& mesh, const std::vector<SkinSupportVertex>& vertices)
    {
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
        // The resize must come first, because the channel pointers below point into the storage it
        // lays out.
        mesh.ResizeVertices(uint32_t(vertices.size()), channels, 0, kDefaultChannelFormats, kSplitStreamLayout);
        VertexData& data = mesh.GetWritableSharedData().m_VertexData;
        for (uint32_t i = 0; i < vertices.size(); ++i)
        {
            // The sizes are three floats (12 bytes) for position and normal and four (16 bytes)
            // for tangent, so the default channel formats have to stay 32-bit float.
            std::memcpy(data.GetChannelPointer(kShaderChannelVertex, i), &vertices[i].position, 12);
            std::memcpy(data.GetChannelPointer(kShaderChannelNormal, i), &vertices[i].normal, 12);
            std::memcpy(data.GetChannelPointer(kShaderChannelTangent, i), &vertices[i].tangent, 16);
        }
    }

    // Expects vertices stored row by row. Each cell yields two triangles; with 25 columns the
    // first cell has a=0, b=1, d=25, e=26 and gives (0,25,1) and (1,25,26). That order makes the
    // edge cross product follow the vertex normals in both meshes.
    void SkinSupportFillGridIndices(Mesh& mesh, int columns, int rows)
    {
        std::vector<uint32_t> indices;
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < columns; ++c)
            {
                const uint32_t a = uint32_t(r * columns + c), b = a + 1, d = a + uint32_t(columns), e = d + 1;
                indices.insert(indices.end(), {a, d, b, b, d, e});
            }
        (void)mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, true, 0);
    }
}

// Hashes the characters without the terminating zero; the path must not be null.
uint32_t SkinBonePathHash(const char* path) { return CRCDone(CRCFeed(CRCBegin(), path, std::strlen(path))); }

void BuildSkinGridMesh(Mesh& mesh)
{
    std::vector<SkinSupportVertex> vertices(kSkinGridVertexCount);
    std::vector<BoneWeights4> weights(kSkinGridVertexCount);
    for (int z = 0; z < kSkinGridSide; ++z)
        for (int x = 0; x < kSkinGridSide; ++x)
        {
            const int i = z * kSkinGridSide + x;
            vertices[i].position = Vector3f(0.1f * float(x), 0.01f * float((x * 7 + z * 3) % 11), 0.1f * float(z));
            vertices[i].normal = Vector3f(0, 1, 0);
            // The side length is even, so the parity of i follows x and the tangent sign
            // alternates by column.
            vertices[i].tangent = Vector4f(1, 0, 0, (i % 2) == 0 ? 1.0f : -1.0f);
            const float w[4] = {0.4f, 0.3f, 0.2f, 0.1f};
            for (int k = 0; k < 4; ++k)
            {
                weights[i].weight[k] = w[k];
                // Blocks of 4 x 4 vertices share their bones. The offsets 0, 5, 10 and 15 keep the
                // four indices distinct after the modulo: x = z = 99 gives 48, 53, 58, 63, which
                // wrap to 16, 21, 26, 31.
                weights[i].boneIndex[k] = (x / 4 + z / 4 + k * 5) % kSkinGridBoneCount;
            }
        }
    SkinSupportFillVertices(mesh, vertices);
    SkinSupportFillGridIndices(mesh, kSkinGridSide, kSkinGridSide);
    (void)mesh.SetBoneWeights(weights.data(), uint32_t(weights.size()));
    std::vector<Matrix4x4f> bindPoses(kSkinGridBoneCount, Matrix4x4f::identity);
    mesh.SetBindposes(bindPoses.data(), uint32_t(bindPoses.size()));
}

void BuildSkinCylinderMesh(Mesh& mesh)
{
    // The extra vertex repeats side 0 at the full angle, so the grid indices close the tube
    // without wrapping around.
    const int ringVertices = kSkinCylinderSides + 1;
    const float boneLength = kSkinCylinderHeight / 3.0f;
    std::vector<SkinSupportVertex> vertices;
    std::vector<BoneWeights4> weights;
    for (int ring = 0; ring < kSkinCylinderRings; ++ring)
    {
        const float y = kSkinCylinderHeight * float(ring) / float(kSkinCylinderRings - 1);
        // The ring's nearest two bone heads (bones at 0, 2/3 and 4/3), blended linearly between them.
        const float along = y / boneLength;
        int lower = int(std::floor(along));
        // Clamping to 1 keeps lower + 1 within the three bones. The top ring has along near 3, so
        // lower is 1 and the weight clamps to 1, all on bone 2; ring 5 has along near 1.36, giving
        // bones 1 and 2 about 0.64 and 0.36.
        lower = lower < 0 ? 0 : lower > 1 ? 1 : lower;
        float upperWeight = along - float(lower);
        upperWeight = upperWeight < 0 ? 0 : upperWeight > 1 ? 1 : upperWeight;
        for (int side = 0; side < ringVertices; ++side)
        {
            const float angle = 2.0f * 3.14159265f * float(side) / float(kSkinCylinderSides);
            const float c = std::cos(angle), s = std::sin(angle);
            SkinSupportVertex v;
            v.position = Vector3f(kSkinCylinderRadius * c, y, kSkinCylinderRadius * s);
            v.normal = Vector3f(c, 0, s);
            v.tangent = Vector4f(-s, 0, c, 1);
            vertices.push_back(v);
            BoneWeights4 w;
            w.weight[0] = 1.0f - upperWeight;
            w.weight[1] = upperWeight;
            w.boneIndex[0] = lower;
            w.boneIndex[1] = lower + 1;
            weights.push_back(w);
        }
    }
    SkinSupportFillVertices(mesh, vertices);
    SkinSupportFillGridIndices(mesh, ringVertices, kSkinCylinderRings);
    (void)mesh.SetBoneWeights(weights.data(), uint32_t(weights.size()));

    Matrix4x4f bindPoses[3];
    for (int b = 0; b < 3; ++b)
    {
        bindPoses[b] = Matrix4x4f::identity;
        // Element (1, 3) is the y translation, here 0, -2/3 and -4/3.
        bindPoses[b].Get(1, 3) = -boneLength * float(b);
    }
    mesh.SetBindposes(bindPoses, 3);
    dynamic_array<uint32_t>& hashes = mesh.GetBoneNameHashes();
    // Hashes are appended in bone index order, matching the bind poses and the vertex weights.
    hashes.clear();
    for (const char* path : {"Bone0", "Bone0/Bone1", "Bone0/Bone1/Bone2"})
        hashes.push_back(SkinBonePathHash(path));
    mesh.SetRootBoneNameHash(SkinBonePathHash("Bone0"));

    // "Bulge": the two middle rings pushed out along their normals, half as far in frame 0.
    BlendShapeData& shapes = mesh.GetBlendShapeData();
    shapes.Clear();
    for (int frame = 0; frame < 2; ++frame)
    {
        MeshBlendShape shape;
        // Taken before the deltas are appended, so the frames occupy consecutive ranges: 0 to 49,
        // then 50 to 99.
        shape.firstVertex = uint32_t(shapes.vertices.size());
        shape.hasNormals = true;
        shape.hasTangents = false;
        const float distance = frame == 0 ? 0.05f : 0.1f;
        // Includes the duplicated seam vertex of each ring; leaving it out would open the tube
        // when the shape is applied.
        for (int ring = kSkinCylinderRings / 2 - 1; ring <= kSkinCylinderRings / 2; ++ring)
            for (int side = 0; side < ringVertices; ++side)
            {
                const uint32_t index = uint32_t(ring * ringVertices + side);
                BlendShapeVertex delta;
                delta.vertex = vertices[index].normal * distance;
                delta.index = index;
                shapes.vertices.push_back(delta);
            }
        shape.vertexCount = uint32_t(shapes.vertices.size()) - shape.firstVertex;
        shapes.shapes.push_back(shape);
    }
    MeshBlendShapeChannel channel;
    channel.name = "Bulge";
    channel.nameHash = SkinBonePathHash("Bulge");
    // Frames 0 and 1 index the shapes pushed above, and the full weights below follow the same
    // order.
    channel.frameIndex = 0;
    channel.frameCount = 2;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(50.0f);
    shapes.fullWeights.push_back(100.0f);
    mesh.RecalculateBounds();
}
