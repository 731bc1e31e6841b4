#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"

namespace
{
    constexpr uint32_t ChannelBit(int channel) { return 1u << channel; }

    // A mesh of n vertices with the given channels (default formats), values from the callback.
    Mesh* MakeMesh(uint32_t n, uint32_t channels)
    {
        Mesh* mesh = CreateObjectOfType<Mesh>();
        mesh->ResizeVertices(n, channels);
        return mesh;
    }

    float* Floats(Mesh& mesh, int channel, uint32_t vertex)
    {
        uint32_t stride = 0;
        uint8_t* p = mesh.GetChannelPointerChecked(channel, kChannelFormatFloat, 1, stride);
        return reinterpret_cast<float*>(p + (size_t)vertex * stride);
    }

    TEST(CompressedMesh, BoneWeightsInThirtyFirsts)
    {
        Mesh* mesh = MakeMesh(3, ChannelBit(kShaderChannelVertex));
        SharedMeshData& shared = mesh->GetWritableSharedData();
        shared.m_BoneWeights.resize_initialized(3, BoneWeights4());
        const float weights[3][4] = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.25f, 0.25f, 0.25f, 0.25f}};
        for (int v = 0; v < 3; ++v)
            for (int s = 0; s < 4; ++s)
            {
                shared.m_BoneWeights[v].weight[s] = weights[v][s];
                shared.m_BoneWeights[v].boneIndex[s] = 10 * v + s + 1;
            }
        CompressedMesh record;
        record.Compress(*mesh, GetMeshCompressionBits(1));
        Mesh* decoded = CreateObjectOfType<Mesh>();
        ASSERT_TRUE(record.Decompress(*decoded));
        const dynamic_array<BoneWeights4>& skin = decoded->GetSharedData().m_BoneWeights;
        ASSERT_EQ(3u, skin.size());
        EXPECT_EQ(1.0f, skin[0].weight[0]);
        EXPECT_EQ(1, skin[0].boneIndex[0]);
        EXPECT_EQ(0, skin[0].boneIndex[1]);
        EXPECT_FLOAT_EQ(15.0f / 31.0f, skin[1].weight[0]);
        EXPECT_FLOAT_EQ(16.0f / 31.0f, skin[1].weight[1]);
        EXPECT_EQ(12, skin[1].boneIndex[1]);
        const float expected[4] = {7.0f / 31, 7.0f / 31, 7.0f / 31, 10.0f / 31};
        for (int s = 0; s < 4; ++s)
        {
            EXPECT_FLOAT_EQ(expected[s], skin[2].weight[s]);
            EXPECT_EQ(21 + s, skin[2].boneIndex[s]);
        }
    }

    TEST(CompressedMesh, NormalsTangentsColoursAndUVsDecode)
    {
        const uint32_t channels = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTangent) |
                                  ChannelBit(kShaderChannelTexCoord0) | ChannelBit(kShaderChannelTexCoord1);
        Mesh* mesh = MakeMesh(2, channels);
        const float normals[2][3] = {{0, 0, 1}, {0, 0, 0}};
        for (uint32_t v = 0; v < 2; ++v)
        {
            std::memcpy(Floats(*mesh, kShaderChannelNormal, v), normals[v], 12);
            const float tangent[4] = {1, 0, 0, v == 0 ? 1.0f : -1.0f};
            std::memcpy(Floats(*mesh, kShaderChannelTangent, v), tangent, 16);
            Floats(*mesh, kShaderChannelTexCoord1, v)[1] = 0.25f * v;
        }
        mesh->AddChannel(kShaderChannelColor, kChannelFormatFloat, 4);
        Floats(*mesh, kShaderChannelColor, 1)[0] = 1.2f;
        CompressedMesh record;
        record.Compress(*mesh, GetMeshCompressionBits(1));
        EXPECT_EQ(0x55u, record.m_UVInfo);
        Mesh* decoded = CreateObjectOfType<Mesh>();
        ASSERT_TRUE(record.Decompress(*decoded));
        EXPECT_EQ(channels | ChannelBit(kShaderChannelColor), decoded->GetAvailableChannels());
        EXPECT_FLOAT_EQ(1.0f, Floats(*decoded, kShaderChannelNormal, 0)[2]);
        EXPECT_FLOAT_EQ(-1.0f, Floats(*decoded, kShaderChannelNormal, 1)[2]);  // sign 0, r = 1
        EXPECT_EQ(-1.0f, Floats(*decoded, kShaderChannelTangent, 1)[3]);
        EXPECT_EQ(1.0f, Floats(*decoded, kShaderChannelTangent, 0)[3]);
        EXPECT_NEAR(0.25f, Floats(*decoded, kShaderChannelTexCoord1, 1)[1], 1e-3f);
        // A colour component outside 0..1 keeps the colours as floats.
        EXPECT_EQ(kChannelFormatFloat, decoded->GetVertexData().GetChannel(kShaderChannelColor).format);

        // m_UVInfo 0x65: uv0 with 2 components, uv1 with 3.
        CompressedMesh uvs;
        const float positions[3] = {0, 0, 0};
        PackedBitVector::PackFloats(uvs.m_Vertices, positions, 3, 12, 1, 8, false);
        const float values[5] = {0, 1, 0, 1, 0.5f};
        PackedBitVector::PackFloats(uvs.m_UV, values, 1, 4, 5, 8, false);
        uvs.m_UVInfo = 0x65;
        Mesh* uvMesh = CreateObjectOfType<Mesh>();
        ASSERT_TRUE(uvs.Decompress(*uvMesh));
        EXPECT_EQ(2u, uvMesh->GetVertexData().GetChannel(kShaderChannelTexCoord0).GetDimension());
        EXPECT_EQ(3u, uvMesh->GetVertexData().GetChannel(kShaderChannelTexCoord1).GetDimension());
    }

    TEST(CompressedMesh, ADamagedRecordChangesNothing)
    {
        struct Case
        {
            const char* name;
            void (*damage)(CompressedMesh&);
        };
        const Case cases[] = {
            {"9 positions, 6 normals, 2 signs",
             [](CompressedMesh& r) {
                 const float normals[6] = {0, 0, 0, 0, 0, 0};
                 PackedBitVector::PackFloats(r.m_Normals, normals, 2, 8, 3, 8, false);
                 const uint32_t signs[2] = {1, 1};
                 PackedBitVector::PackInts(r.m_NormalSigns, signs, 2);
             }},
            {"position data shorter than its items", [](CompressedMesh& r) { r.m_Vertices.m_Data.resize_uninitialized(2); }},
            {"uvs fewer than the channels need", [](CompressedMesh& r) { r.m_UVInfo = 0x5; }},
            {"more weights than vertices",
             [](CompressedMesh& r) {
                 const uint32_t weights[4] = {31, 31, 31, 31};
                 PackedBitVector::PackInts(r.m_Weights, weights, 4);
                 const uint32_t bones[4] = {0, 0, 0, 0};
                 PackedBitVector::PackInts(r.m_BoneIndices, bones, 4);
             }},
            {"bone indices fewer than the weights",
             [](CompressedMesh& r) {
                 const uint32_t weights[3] = {10, 10, 10};
                 PackedBitVector::PackInts(r.m_Weights, weights, 3);
                 const uint32_t bones[3] = {0, 0, 0};
                 PackedBitVector::PackInts(r.m_BoneIndices, bones, 3);  // the implied fourth needs a fourth
             }},
        };
        for (const Case& c : cases)
        {
            CompressedMesh record;
            const float positions[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
            PackedBitVector::PackFloats(record.m_Vertices, positions, 3, 12, 3, 16, false);
            c.damage(record);
            Mesh* mesh = MakeMesh(2, ChannelBit(kShaderChannelVertex));
            Floats(*mesh, kShaderChannelVertex, 1)[0] = 42.0f;
            GraphicsLogCapture log;
            EXPECT_FALSE(record.Decompress(*mesh)) << c.name;
            EXPECT_TRUE(log.Contains("Corrupt compressed mesh")) << c.name;
            EXPECT_EQ(2u, mesh->GetVertexCount()) << c.name;
            EXPECT_EQ(42.0f, Floats(*mesh, kShaderChannelVertex, 1)[0]) << c.name;
        }
    }
}
