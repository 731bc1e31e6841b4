/*
 * Packs small meshes into a CompressedMesh record, decodes them into other meshes and checks what
 * comes back: values to the precision of their packing, and errors for records whose counts do not
 * agree. The first group calls Compress and Decompress directly. The second goes through
 * serialization: a mesh with a compression level is written to bytes, and the bytes are read into
 * a new mesh by the streamed or the type-tree path. To damage stored bytes, the tests find the
 * count fields by writing the same record alone and walking it. A refused record must leave the
 * target mesh as it was.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    // Turns a channel index into its place in a channel mask, so index 3 gives 8; masks are joined
    // with | for MakeMesh and compared with GetAvailableChannels.
    constexpr uint32_t ChannelBit(int channel) { return 1u << channel; }

    // A mesh of n vertices with the given channels (default formats), values from the callback.
    Mesh* MakeMesh(uint32_t n, uint32_t channels)
    {
        // Values are written afterwards by the test. The spark below leaves its position unwritten
        // and counts on it being the origin.
        Mesh* mesh = CreateObjectOfType<Mesh>();
        mesh->ResizeVertices(n, channels);
        return mesh;
    }

    // Address of a vertex's first float in a channel. The caller must keep its component index
    // within the channel's dimension, because the result is a bare pointer. It is fetched anew at
    // each use, so no pointer is kept across a change of the vertex layout.
    float* Floats(Mesh& mesh, int channel, uint32_t vertex)
    {
        uint32_t stride = 0;
        // The stride comes back from this call and must be used for stepping, since one vertex's
        // channels may lie side by side. Widening the vertex number first keeps the product from
        // wrapping in 32 bits.
        uint8_t* p = mesh.GetChannelPointerChecked(channel, kChannelFormatFloat, 1, stride);
        return reinterpret_cast<float*>(p + (size_t)vertex * stride);
    }

    // Stored weights are whole 31sts that add up to 31 for each vertex. A fraction is cut off, not
    // rounded, and the last weight takes the remainder, so a decoded skin still sums to one.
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
                // Every slot gets a different, non-zero bone (vertex 2 has 21 to 24), so a
                // swapped, shifted or missing index shows in the result.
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
        // The first weight already makes 31, so nothing more is kept for this vertex: slot 1 went
        // in with bone 2 and comes back as 0.
        EXPECT_EQ(0, skin[0].boneIndex[1]);
        // 0.5 * 31 is 15.5, cut to 15; the second weight is what remains, 31 - 15 = 16.
        EXPECT_FLOAT_EQ(15.0f / 31.0f, skin[1].weight[0]);
        EXPECT_FLOAT_EQ(16.0f / 31.0f, skin[1].weight[1]);
        EXPECT_EQ(12, skin[1].boneIndex[1]);
        // 0.25 * 31 is 7.75, cut to 7. Three of them make 21, which leaves 10 for the fourth.
        const float expected[4] = {7.0f / 31, 7.0f / 31, 7.0f / 31, 10.0f / 31};
        for (int s = 0; s < 4; ++s)
        {
            EXPECT_FLOAT_EQ(expected[s], skin[2].weight[s]);
            EXPECT_EQ(21 + s, skin[2].boneIndex[s]);
        }
    }

    TEST(CompressedMesh, BoneWeightsOutsideZeroToOneCompressAsTheirNearerEndAndNaNAsZero)
    {
        // Weights a script may set: each converts (no undefined conversion under the sanitizer),
        // decoding to the 31sts of the weights clamped to 0..1 with NaN as 0; the last stored
        // weight takes what the others leave of 31.
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        struct Case
        {
            float weights[4];
            float decoded[4];  // in 31sts
        };
        // The remainder goes to the last slot whose input is not exactly zero, even if that input
        // counts as zero. In {0.5, NaN, 0, 0} the first weight gives 15 and the NaN slot takes the
        // other 16; in {NaN, 0, 0, 0} slot 0 takes all 31. Once the sum reaches 31, later slots
        // get nothing, as with {inf, 0.5, 0, 0}.
        const Case cases[] = {
            {{nan, 0, 0, 0}, {31, 0, 0, 0}},
            {{-0.5f, 0, 0, 0}, {31, 0, 0, 0}},
            {{2.0f, 0, 0, 0}, {31, 0, 0, 0}},
            {{inf, 0.5f, 0, 0}, {31, 0, 0, 0}},
            {{1e30f, -1e30f, nan, 0.5f}, {31, 0, 0, 0}},
            {{0.5f, nan, 0, 0}, {15, 16, 0, 0}},
            {{-inf, 0.5f, 0, 0}, {0, 31, 0, 0}},
            {{0.25f, 0.25f, 0.25f, -1.0f}, {7, 7, 7, 10}},
            {{0.25f, 0.25f, 0.25f, nan}, {7, 7, 7, 10}},
            {{0.999f, 1e-9f, 0, 0}, {30, 1, 0, 0}},
            {{-3e9f, 5e9f, 0, 0}, {0, 31, 0, 0}},
        };
        // One vertex per case, so a single round trip covers the table and the failure message can
        // name the case by its vertex number.
        const uint32_t n = uint32_t(std::size(cases));
        Mesh* mesh = MakeMesh(n, ChannelBit(kShaderChannelVertex));
        SharedMeshData& shared = mesh->GetWritableSharedData();
        shared.m_BoneWeights.resize_initialized(n, BoneWeights4());
        for (uint32_t v = 0; v < n; ++v)
            for (int s = 0; s < 4; ++s)
            {
                shared.m_BoneWeights[v].weight[s] = cases[v].weights[s];
                shared.m_BoneWeights[v].boneIndex[s] = int(10 * v + s + 1);
            }
        CompressedMesh record;
        record.Compress(*mesh, GetMeshCompressionBits(1));
        Mesh* decoded = CreateObjectOfType<Mesh>();
        ASSERT_TRUE(record.Decompress(*decoded));
        const dynamic_array<BoneWeights4>& skin = decoded->GetSharedData().m_BoneWeights;
        ASSERT_EQ(n, skin.size());
        for (uint32_t v = 0; v < n; ++v)
            for (int s = 0; s < 4; ++s)
                EXPECT_FLOAT_EQ(cases[v].decoded[s] / 31.0f, skin[v].weight[s]) << "case " << v << ", weight " << s;
    }

    TEST(CompressedMesh, NormalsTangentsColoursAndUVsDecode)
    {
        const uint32_t channels = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTangent) |
                                  ChannelBit(kShaderChannelTexCoord0) | ChannelBit(kShaderChannelTexCoord1);
        Mesh* mesh = MakeMesh(2, channels);
        // A normal is kept as x, y and a sign, and z is rebuilt as the square root of 1 - x*x -
        // y*y. The zero normal of vertex 1 therefore cannot survive: it returns as (0, 0, -1).
        const float normals[2][3] = {{0, 0, 1}, {0, 0, 0}};
        for (uint32_t v = 0; v < 2; ++v)
        {
            std::memcpy(Floats(*mesh, kShaderChannelNormal, v), normals[v], 12);
            // The two vertices differ only in w, the handedness, which travels as a sign and must
            // return exactly.
            const float tangent[4] = {1, 0, 0, v == 0 ? 1.0f : -1.0f};
            std::memcpy(Floats(*mesh, kShaderChannelTangent, v), tangent, 16);
            Floats(*mesh, kShaderChannelTexCoord1, v)[1] = 0.25f * v;
        }
        // Colours are added as four floats because the default colour format could not hold the
        // 1.2 written next.
        mesh->AddChannel(kShaderChannelColor, kChannelFormatFloat, 4);
        Floats(*mesh, kShaderChannelColor, 1)[0] = 1.2f;
        CompressedMesh record;
        record.Compress(*mesh, GetMeshCompressionBits(1));
        // Each uv channel has four bits, the lowest four for uv0. A 5 means two components and a 6
        // three, so 0x55 is two channels of two components.
        EXPECT_EQ(0x55u, record.m_UVInfo);
        Mesh* decoded = CreateObjectOfType<Mesh>();
        ASSERT_TRUE(record.Decompress(*decoded));
        // The decoded mesh must have exactly the source's channels, with nothing added or lost.
        EXPECT_EQ(channels | ChannelBit(kShaderChannelColor), decoded->GetAvailableChannels());
        EXPECT_FLOAT_EQ(1.0f, Floats(*decoded, kShaderChannelNormal, 0)[2]);
        EXPECT_FLOAT_EQ(-1.0f, Floats(*decoded, kShaderChannelNormal, 1)[2]);  // sign 0, r = 1
        EXPECT_EQ(-1.0f, Floats(*decoded, kShaderChannelTangent, 1)[3]);
        EXPECT_EQ(1.0f, Floats(*decoded, kShaderChannelTangent, 0)[3]);
        // Texture coordinates are quantized over their range, so they return close to the source
        // value and not equal to it.
        EXPECT_NEAR(0.25f, Floats(*decoded, kShaderChannelTexCoord1, 1)[1], 1e-3f);
        // A colour component outside 0..1 keeps the colours as floats.
        EXPECT_EQ(kChannelFormatFloat, decoded->GetVertexData().GetChannel(kShaderChannelColor).format);

        // m_UVInfo 0x65: uv0 with 2 components, uv1 with 3.
        CompressedMesh uvs;
        const float positions[3] = {0, 0, 0};
        // Three floats for each vertex, 12 bytes apart, for one vertex, at 8 bits each. The
        // positions set the record's vertex count, so even this uv check needs them.
        PackedBitVector::PackFloats(uvs.m_Vertices, positions, 3, 12, 1, 8, false);
        // The single vertex needs 2 + 3 = 5 floats, and the decoder has to split them by the
        // dimensions in m_UVInfo.
        const float values[5] = {0, 1, 0, 1, 0.5f};
        PackedBitVector::PackFloats(uvs.m_UV, values, 1, 4, 5, 8, false);
        uvs.m_UVInfo = 0x65;
        Mesh* uvMesh = CreateObjectOfType<Mesh>();
        ASSERT_TRUE(uvs.Decompress(*uvMesh));
        EXPECT_EQ(2u, uvMesh->GetVertexData().GetChannel(kShaderChannelTexCoord0).GetDimension());
        EXPECT_EQ(3u, uvMesh->GetVertexData().GetChannel(kShaderChannelTexCoord1).GetDimension());
    }

    // Each case starts from a sound record of three vertices and breaks one relation between its
    // vectors. Decompress must find that before it touches the target, so it returns false, logs
    // the error and leaves the mesh's old vertices in place.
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
                 // Six normal floats are right for three vertices at two floats each, but three
                 // signs are needed and only two are packed.
                 const uint32_t signs[2] = {1, 1};
                 PackedBitVector::PackInts(r.m_NormalSigns, signs, 2);
             }},
            {"position data shorter than its items", [](CompressedMesh& r) { r.m_Vertices.m_Data.resize_uninitialized(2); }},
            {"uvs fewer than the channels need", [](CompressedMesh& r) { r.m_UVInfo = 0x5; }},
            {"more weights than vertices",
             [](CompressedMesh& r) {
                 // A weight of 31 completes a vertex by itself, so four of them describe four
                 // skinned vertices where the record has three.
                 const uint32_t weights[4] = {31, 31, 31, 31};
                 PackedBitVector::PackInts(r.m_Weights, weights, 4);
                 const uint32_t bones[4] = {0, 0, 0, 0};
                 PackedBitVector::PackInts(r.m_BoneIndices, bones, 4);
             }},
            {"bone indices fewer than the weights",
             [](CompressedMesh& r) {
                 // One vertex uses these three weights: 10 + 10 + 10 = 30, which leaves 1 for a
                 // fourth weight that is not stored but still has a bone.
                 const uint32_t weights[3] = {10, 10, 10};
                 PackedBitVector::PackInts(r.m_Weights, weights, 3);
                 const uint32_t bones[3] = {0, 0, 0};
                 PackedBitVector::PackInts(r.m_BoneIndices, bones, 3);  // the implied fourth needs a fourth
             }},
        };
        for (const Case& c : cases)
        {
            CompressedMesh record;
            // Nine floats at 16 bits take 18 bytes, so the case that cuts the data to 2 bytes
            // leaves most items without bits behind them.
            const float positions[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
            PackedBitVector::PackFloats(record.m_Vertices, positions, 3, 12, 3, 16, false);
            c.damage(record);
            // The target has two vertices where the record has three, and one value is marked with
            // 42. An early resize would show in the count, an early write in the mark.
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

// ---- Stored compressed meshes ------------------------------------------------------------------

namespace
{
    // The reader is given this name and the error text must quote it, so that a user can tell
    // which file holds the bad mesh.
    constexpr const char* kStoredFile = "props.assets";

    // Serializes the whole mesh. The mesh's own compression level decides whether its vertices go
    // into a compressed record, so callers set that level before they write.
    dynamic_array<uint8_t> WriteStored(Mesh& mesh)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, 0);
        TransferRoot(transfer, mesh);
        return bytes;
    }

    // Reads the bytes into a new mesh, streamed or (with the writer's type tree) safely.
    Mesh* ReadStored(const dynamic_array<uint8_t>& bytes, const TypeTree* tree)
    {
        // The target starts empty, so after a refused record its "previous" content is no
        // vertices, no indices and no skin. The mesh is returned in either case and the caller
        // checks it.
        Mesh* mesh = CreateObjectOfType<Mesh>();
        MemoryStreamReader reader(bytes.data(), bytes.size(), kStoredFile);
        if (tree != nullptr)
            SafeReadOf(*mesh, reader, tree->Root(), 0, int64_t(bytes.size()));
        else
        {
            StreamReadTransfer transfer(reader, 0);
            TransferRoot(transfer, *mesh);
        }
        return mesh;
    }

    // Where each packed vector of a stored compressed-mesh record keeps its item count and bit size,
    // found by writing the mesh's record on its own and walking its fields.
    struct StoredVectorFields
    {
        // Both offsets count from the start of the mesh's bytes, not the record's, so a test can
        // patch the stored mesh directly.
        size_t numItems;
        size_t bitSize;
    };
    std::vector<StoredVectorFields> FindStoredVectors(Mesh& mesh, const dynamic_array<uint8_t>& meshBytes)
    {
        // Compressing the same mesh at the same level again must give the very bytes inside
        // meshBytes, since the record is found by searching for them.
        CompressedMesh record;
        record.Compress(mesh, GetMeshCompressionBits(mesh.GetMeshCompression()));
        dynamic_array<uint8_t> recordBytes(kMemTempAlloc);
        {
            MemoryStreamWriter writer(recordBytes);
            StreamWriteTransfer transfer(writer, 0);
            transfer.Transfer(record, "m_CompressedMesh");
        }
        const auto found = std::search(meshBytes.begin(), meshBytes.end(), recordBytes.begin(), recordBytes.end());
        // An empty result means that the record was not found; callers check the number of fields
        // before they index it.
        if (found == meshBytes.end())
            return {};
        const size_t start = size_t(found - meshBytes.begin());
        // Rounds up to a multiple of four: 21 becomes 24, and 24 stays 24.
        auto align = [](size_t at) { return (at + 3) & ~size_t(3); };
        std::vector<StoredVectorFields> fields;
        // Runs along the record's own bytes; start is added only when an offset is saved. For a
        // float vector with 5 data bytes at 0, the count is at 0, the data length at 12, the data
        // at 16 to 20, the bit size at 24 and the next vector at 28.
        size_t at = 0;
        // The float vectors carry a range and a start after the count: m_Vertices, m_UV, m_Normals,
        // m_Tangents, then after four integer vectors m_FloatColors.
        for (bool floats : {true, true, true, true, false, false, false, true, false, false})
        {
            StoredVectorFields f;
            f.numItems = start + at;
            at += floats ? 12 : 4;
            uint32_t dataSize = 0;
            // Copied out because the bytes have no alignment promise for a 32-bit read.
            std::memcpy(&dataSize, recordBytes.data() + at, 4);
            at = align(at + 4 + dataSize);
            f.bitSize = start + at;
            // The bit size is a single byte, padded to four.
            at = align(at + 1);
            fields.push_back(f);
        }
        return fields;
    }

    // Names the entries that FindStoredVectors returns, so the order must stay the order of its
    // walk. A vector added to the record needs a new entry in both.
    enum StoredVector
    {
        kStoredVertices,
        kStoredUV,
        kStoredNormals,
        kStoredTangents,
        kStoredWeights,
        kStoredNormalSigns,
        kStoredTangentSigns,
        kStoredFloatColors,
        kStoredBoneIndices,
        kStoredTriangles,
    };

    // One vertex at the origin drawn as a point, skinned wholly to bone 0 by its implied fourth
    // weight: the encoder packs its positions, index, weights and bone indices in 0 bits each.
    Mesh* MakeSpark()
    {
        Mesh* mesh = MakeMesh(1, ChannelBit(kShaderChannelVertex));
        mesh->SetName("Spark");
        SharedMeshData& shared = mesh->GetWritableSharedData();
        // Two zero bytes are one 16-bit index with the value 0.
        shared.m_IndexBuffer.resize_initialized(2, 0);
        shared.m_SubMeshes[0] = SubMesh();
        shared.m_SubMeshes[0].indexCount = 1;
        shared.m_SubMeshes[0].topology = kMeshTopologyPoints;
        shared.m_BoneWeights.resize_initialized(1, BoneWeights4());
        // The three weights that get stored are all 0, and the fourth is implied as 31 - 0 = 31.
        // That is how a fully skinned vertex can still pack into 0 bits.
        shared.m_BoneWeights[0].weight[3] = 1.0f;
        mesh->SetMeshCompression(2);
        return mesh;
    }

    // With 0 bits an item, no amount of data contradicts a huge count. Such counts must be refused
    // by limits of their own, before memory is sized from them, and the message must name the
    // mesh, the file and the field.
    TEST(CompressedMesh, AStoredCountItsDataCannotBackIsRefusedWithTheMeshFileAndField)
    {
        Mesh* spark = MakeSpark();
        const dynamic_array<uint8_t> bytes = WriteStored(*spark);
        const std::vector<StoredVectorFields> fields = FindStoredVectors(*spark, bytes);
        ASSERT_EQ(10u, fields.size());
        // The cases below prove nothing unless these vectors really use 0 bits; with more, the
        // shortage of data alone would give the damage away.
        for (StoredVector v : {kStoredVertices, kStoredWeights, kStoredBoneIndices, kStoredTriangles})
            ASSERT_EQ(0, bytes[fields[v].bitSize]) << v;
        TypeTree tree;
        GenerateTypeTreeOf(*spark, tree);

        // Each change alone made the decoder ask for GiB (vertex data and skin, the index buffer, the
        // unpacked weights or bone indices), or write through the index buffer it failed to get.
        struct Case
        {
            StoredVector vector;
            uint32_t count;
            const char* problem;
        };
        // The two position counts divide by three, so a check for whole vertices cannot catch
        // them: 0x7FFFFFFE is 2147483646, or 715827882 vertices. The limits for weights and bone
        // indices come from the vertex count, here 3 and 4 for the one vertex.
        const Case cases[] = {
            {kStoredVertices, 0x7FFFFFFE,
             "m_Vertices: 715827882 vertices packed in 0 bits, which no stored channel data tells apart; at most 65536 such vertices are accepted"},
            {kStoredVertices, 0xFFFFFFFC, "m_Vertices: 4294967292 items, more than a float vector holds"},
            {kStoredTriangles, 0xFFFFFFFF, "m_Triangles: 4294967295 indices packed in 0 bits (every index 0); at most 65536 such indices are accepted"},
            {kStoredTriangles, 0x10000001, "m_Triangles: 268435457 indices packed in 0 bits (every index 0); at most 65536 such indices are accepted"},
            {kStoredWeights, 0xFFFFFFFF, "m_Weights: 4294967295 weights, more than 3 for each of the 1 vertices"},
            {kStoredBoneIndices, 0xFFFFFFFF, "m_BoneIndices: 4294967295 bone indices, more than 4 for each of the 1 vertices"},
        };
        for (const Case& c : cases)
        {
            // A fresh copy each time, so exactly one count is wrong in each case.
            dynamic_array<uint8_t> damaged(bytes);
            std::memcpy(damaged.data() + fields[c.vector].numItems, &c.count, 4);
            // The streamed and the type-tree read reach the decoder by different paths, and both
            // must end in the same refusal.
            for (bool safe : {false, true})
            {
                SCOPED_TRACE(std::string(c.problem) + (safe ? " (safe read)" : " (streamed read)"));
                GraphicsLogCapture log;
                Mesh* read = ReadStored(damaged, safe ? &tree : nullptr);
                // Exactly one message: a second would mean that decoding went on after the
                // refusal.
                EXPECT_EQ(1, log.Count("Corrupt compressed mesh")) << log.Text();
                EXPECT_TRUE(log.Contains(std::string("Corrupt compressed mesh 'Spark' in file 'props.assets': ") + c.problem +
                                         "; the mesh keeps its previous vertices, indices and skin"))
                    << log.Text();
                EXPECT_EQ(0u, read->GetVertexCount());
                EXPECT_TRUE(read->GetSharedData().m_IndexBuffer.empty());
                EXPECT_TRUE(read->GetSharedData().m_BoneWeights.empty());
            }
        }
    }

    // A little skinned, textured, coloured box side the encoder writes at every level.
    Mesh* MakePanel()
    {
        const uint32_t channels = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTangent) |
                                  ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0) | ChannelBit(kShaderChannelTexCoord1);
        Mesh* mesh = MakeMesh(4, channels);
        mesh->SetName("Panel");
        const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0.5f}};
        for (uint32_t v = 0; v < 4; ++v)
        {
            std::memcpy(Floats(*mesh, kShaderChannelVertex, v), positions[v], 12);
            // The normals point along +z for two vertices and -z for the others, so both values of
            // the stored sign are used.
            const float normal[3] = {0, 0, v < 2 ? 1.0f : -1.0f};
            std::memcpy(Floats(*mesh, kShaderChannelNormal, v), normal, 12);
            const float tangent[4] = {1, 0, 0, v % 2 == 0 ? 1.0f : -1.0f};
            std::memcpy(Floats(*mesh, kShaderChannelTangent, v), tangent, 16);
            Floats(*mesh, kShaderChannelTexCoord0, v)[0] = positions[v][0];
            Floats(*mesh, kShaderChannelTexCoord0, v)[1] = positions[v][1] / 2;
            Floats(*mesh, kShaderChannelTexCoord1, v)[0] = 0.25f * v;
        }
        uint32_t stride = 0;
        // Here the colours are bytes, unlike the float colours tested above. Steps of 85 give 0,
        // 85, 170 and 255 over the four vertices, with full alpha.
        uint8_t* colors = mesh->GetChannelPointerChecked(kShaderChannelColor, kChannelFormatColor, 4, stride);
        for (uint32_t v = 0; v < 4; ++v)
            for (int c = 0; c < 4; ++c)
                colors[v * stride + c] = c == 3 ? 255 : uint8_t(v * 85);
        SharedMeshData& shared = mesh->GetWritableSharedData();
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        shared.m_IndexBuffer.resize_initialized(sizeof(indices), 0);
        std::memcpy(shared.m_IndexBuffer.data(), indices, sizeof(indices));
        shared.m_SubMeshes[0] = SubMesh();
        shared.m_SubMeshes[0].indexCount = 6;
        shared.m_BoneWeights.resize_initialized(4, BoneWeights4());
        // The rows cover a single weight, a pair, four equal weights, and a vertex held only by
        // its fourth, implied weight.
        const float weights[4][4] = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {0.25f, 0.25f, 0.25f, 0.25f}, {0, 0, 0, 1}};
        for (int v = 0; v < 4; ++v)
            for (int s = 0; s < 4; ++s)
            {
                shared.m_BoneWeights[v].weight[s] = weights[v][s];
                // Slots without weight get bone 0, which is also what decoding gives for slots
                // that were not stored.
                shared.m_BoneWeights[v].boneIndex[s] = weights[v][s] != 0 ? 10 * v + s + 1 : 0;
            }
        return mesh;
    }

    // The counterpart of the refusal test: the limits must not reject what the encoder itself
    // produces, at levels 1 to 3 and by both read paths.
    TEST(CompressedMesh, StoredMeshesTheEncoderWritesStillDecode)
    {
        for (uint8_t level : {1, 2, 3})
        {
            Mesh* panel = MakePanel();
            panel->SetMeshCompression(level);
            const dynamic_array<uint8_t> bytes = WriteStored(*panel);
            TypeTree tree;
            GenerateTypeTreeOf(*panel, tree);
            for (bool safe : {false, true})
            {
                SCOPED_TRACE(std::to_string(level) + (safe ? " safe read" : " streamed read"));
                GraphicsLogCapture log;
                Mesh* read = ReadStored(bytes, safe ? &tree : nullptr);
                EXPECT_EQ(0, log.Count("Corrupt")) << log.Text();
                ASSERT_EQ(4u, read->GetVertexCount());
                EXPECT_EQ(panel->GetAvailableChannels(), read->GetAvailableChannels());
                const dynamic_array<uint8_t>& indices = read->GetSharedData().m_IndexBuffer;
                // The sizes must match before the comparison below, which reads that many bytes
                // from both buffers. Indices have to return exactly, as an approximate index would
                // be a different vertex.
                ASSERT_EQ(panel->GetSharedData().m_IndexBuffer.size(), indices.size());
                EXPECT_EQ(0, std::memcmp(panel->GetSharedData().m_IndexBuffer.data(), indices.data(), indices.size()));
                // Positions are quantized more coarsely at some levels, so one tolerance is used
                // that fits them all.
                EXPECT_NEAR(2.0f, Floats(*read, kShaderChannelVertex, 2)[1], 1e-2f);
                EXPECT_NEAR(0.5f, Floats(*read, kShaderChannelVertex, 3)[2], 1e-2f);
                EXPECT_FLOAT_EQ(-1.0f, Floats(*read, kShaderChannelNormal, 3)[2]);
                EXPECT_EQ(-1.0f, Floats(*read, kShaderChannelTangent, 1)[3]);
                EXPECT_NEAR(0.75f, Floats(*read, kShaderChannelTexCoord1, 3)[0], 1e-2f);
                const dynamic_array<BoneWeights4>& skin = read->GetSharedData().m_BoneWeights;
                ASSERT_EQ(4u, skin.size());
                EXPECT_EQ(1.0f, skin[0].weight[0]);
                EXPECT_FLOAT_EQ(16.0f / 31.0f, skin[1].weight[1]);
                EXPECT_EQ(24, skin[2].boneIndex[3]);
                EXPECT_EQ(1.0f, skin[3].weight[3]);
                // Vertex 3 is skinned by its implied weight alone, so its bone, 10 * 3 + 3 + 1 =
                // 34, must come from the fourth stored bone index.
                EXPECT_EQ(34, skin[3].boneIndex[3]);
            }
        }

        // Every vector of the spark in 0 bits: one vertex, its index and its skin come back.
        Mesh* spark = MakeSpark();
        // This capture covers both remaining meshes, the spark and the sheet.
        GraphicsLogCapture log;
        Mesh* read = ReadStored(WriteStored(*spark), nullptr);
        EXPECT_EQ(0, log.Count("Corrupt")) << log.Text();
        ASSERT_EQ(1u, read->GetVertexCount());
        EXPECT_EQ(2u, read->GetSharedData().m_IndexBuffer.size());
        ASSERT_EQ(1u, read->GetSharedData().m_BoneWeights.size());
        EXPECT_EQ(1.0f, read->GetSharedData().m_BoneWeights[0].weight[3]);

        // More than 65536 vertices at one position, told apart by their texture coordinates.
        const uint32_t many = 70000;
        // The positions stay equal and may pack into 0 bits, as in the refused records, and 70000
        // is above the limit of 65536. The mesh must still load, because the limit is for vertices
        // that no stored channel tells apart.
        Mesh* sheet = MakeMesh(many, ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0));
        sheet->SetName("Sheet");
        for (uint32_t v = 0; v < many; ++v)
            Floats(*sheet, kShaderChannelTexCoord0, v)[0] = float(v) / many;
        sheet->SetMeshCompression(1);
        Mesh* sheetRead = ReadStored(WriteStored(*sheet), nullptr);
        EXPECT_EQ(0, log.Count("Corrupt")) << log.Text();
        ASSERT_EQ(many, sheetRead->GetVertexCount());
        // Vertex 35000 was given 35000 / 70000 = 0.5.
        EXPECT_NEAR(0.5f, Floats(*sheetRead, kShaderChannelTexCoord0, many / 2)[0], 1e-3f);
    }
}
