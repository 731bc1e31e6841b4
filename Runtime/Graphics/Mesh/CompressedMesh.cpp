/*
 * Packs a mesh's vertex channels, indices and skin weights into bit vectors, and rebuilds a mesh
 * from them. The vertex count is not stored by itself: it follows from the position items, three
 * for each vertex. Decoding goes in stages: the counts are checked, temporaries are sized and the
 * weight stream is walked, the mesh's own arrays reserve room, and then the vertices are resized
 * and filled. Encoder, walk and decoder share one rule for where a vertex's weights end, a running
 * sum of 31, so a change to one must be made in the other two.
 */
#include "Runtime/Graphics/Mesh/CompressedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StringFormat.h"

// A higher level gives fewer bits and so coarser steps: a position component has 2^20 = 1048576
// codes at level 1 but 2^10 = 1024 at level 3. The values in braces follow the field order
// positions, normals, uvs, colors. Any level other than 1 or 2, 0 included, takes the default.
MeshCompressionBits GetMeshCompressionBits(int level)
{
    switch (level)
    {
        case 1: return {20, 10, 16, 8};
        case 2: return {16, 8, 10, 6};
        default: return {10, 6, 8, 4};
    }
}

namespace
{
    // A bone weight in 31sts: truncate(weight x 31) for a weight in 0..1. A weight set outside that
    // range counts as its nearer end, and a NaN as 0, so that every weight converts and fits the
    // 5 bits the format gives it.
    uint32_t WeightInThirtyFirsts(float weight)
    {
        // Written as a negated comparison so that a NaN, for which every comparison is false, also
        // ends here and never reaches the integer cast.
        if (!(weight > 0.0f))
            return 0;
        // The cast truncates: 0.5 x 31 = 15.5 gives 15. Compress hands the lost part to another
        // weight of the same vertex.
        return weight < 1.0f ? (uint32_t)(weight * 31.0f) : 31u;
    }

    // The texture-coordinate channels m_UVInfo (or, when 0, the item count) describes.
    void UVChannels(const CompressedMesh& record, uint32_t n, uint32_t (&dimensions)[8])
    {
        // Channels that are not described must read as 0, because callers take a dimension of 0 as
        // "no such channel".
        for (uint32_t& d : dimensions)
            d = 0;
        if (record.m_UVInfo != 0)
        {
            // Each channel has four bits: bit 2 says it is present and bits 0 and 1 hold its
            // dimension less one. For 0x65, channel 0 has the nibble 5 and so 2 components, and
            // channel 1 has the nibble 6 and so 3.
            for (int k = 0; k < 8; ++k)
            {
                const uint32_t bits = (record.m_UVInfo >> (4 * k)) & 0xF;
                if (bits & 4)
                    dimensions[k] = (bits & 3) + 1;
            }
            return;
        }
        // Without the info word, channels are taken to have two components. With n = 100, 200
        // items mean one channel and 400 items mean two.
        if (record.m_UV.m_NumItems != 0)
            dimensions[0] = 2;
        // The test for n keeps an empty record from matching 0 == 4 x 0 and gaining a second
        // channel.
        if (n != 0 && (uint64_t)record.m_UV.m_NumItems == 4 * (uint64_t)n)
            dimensions[1] = 2;
    }

    bool FloatColorsOutOfUnitRange(const CompressedMesh& record)
    {
        // Tests the stored range rather than the items, so the colour format can be chosen before
        // anything is unpacked. A start of 0 with a range of 1 fits 8-bit colours; a start of 0
        // with a range of 2.5 needs floats.
        return record.m_FloatColors.m_NumItems != 0 &&
               (record.m_FloatColors.m_Start < 0.0f || record.m_FloatColors.m_Start + record.m_FloatColors.m_Range > 1.0f);
    }
}

void CompressedMesh::Compress(Mesh& mesh, const MeshCompressionBits& bits)
{
    const uint32_t n = mesh.GetVertexCount();
    const VertexData& data = mesh.GetVertexData();
    uint32_t stride = 0;

    // Positions (even for an empty mesh).
    const uint8_t* positions = mesh.GetChannelPointerChecked(kShaderChannelVertex, kChannelFormatFloat, 3, stride);
    // Zero-filled, so a mesh without a float position channel still writes three items for each
    // vertex. Decompress divides that item count by three to learn how many vertices there are,
    // and the other channels are checked against the result.
    std::vector<float> packedPositions(3 * (size_t)n);
    if (positions != nullptr)
        for (uint32_t v = 0; v < n; ++v)
            std::memcpy(&packedPositions[3 * (size_t)v], positions + (size_t)v * stride, 12);
    PackedBitVector::PackFloats(m_Vertices, packedPositions.data(), 3, 12, (int)n, bits.positions, false);

    // Indices as 16-bit values.
    const SharedMeshData& shared = mesh.GetSharedData();
    std::vector<uint16_t> indices(shared.m_IndexBuffer.size() / 2);
    if (!indices.empty())
        std::memcpy(indices.data(), shared.m_IndexBuffer.data(), indices.size() * 2);
    PackedBitVector::PackInts(m_Triangles, indices.data(), indices.size());

    // Texture coordinates, channel after channel.
    std::vector<float> uvs;
    m_UVInfo = 0;
    for (int k = 0; k < 8; ++k)
    {
        const int channel = kShaderChannelTexCoord0 + k;
        const uint32_t d = data.GetChannel(channel).GetDimension();
        if (d == 0)
            continue;
        // The dimension is stored less one in two bits, so it must lie in 1 to 4. Channel 0 with 2
        // components and channel 1 with 3 give 5 | 6 << 4 = 0x65, which UVChannels reads back.
        m_UVInfo |= ((d - 1) | 4) << (4 * k);
        std::vector<float> values((size_t)n * d);
        VertexData wrapper;
        // The wrapper makes the vector's memory look like vertex data with one float channel, so
        // the copy converts whatever format the mesh stores and writes straight into it.
        wrapper.InitWithExternalChannel(values.data(), n, channel, kChannelFormatFloat, d);
        CopyVertexChannelsConverted(n, 1u << channel, data, wrapper);
        // Channels lie one after another, not interleaved by vertex. Decompress finds each one by
        // adding n x dimension for those before it, so the order here must stay ascending.
        uvs.insert(uvs.end(), values.begin(), values.end());
    }
    if (!uvs.empty())
        PackedBitVector::PackFloats(m_UV, uvs.data(), 1, 4, (int)uvs.size(), bits.uvs, true);

    // Normals and tangents: x, y and the signs.
    for (int channel : {(int)kShaderChannelNormal, (int)kShaderChannelTangent})
    {
        const uint32_t dimension = channel == kShaderChannelNormal ? 3 : 4;
        const uint8_t* source = mesh.GetChannelPointerChecked(channel, kChannelFormatFloat, dimension, stride);
        if (source == nullptr)
            continue;
        // The third component is not stored: for a unit vector it follows from x and y apart from
        // its sign. That halves neither accuracy nor range of the two that are kept, but it does
        // assume unit length.
        std::vector<float> pairs(2 * (size_t)n);
        std::vector<uint32_t> signs;
        for (uint32_t v = 0; v < n; ++v)
        {
            float value[4] = {0, 0, 0, 0};
            // Copies 12 bytes for a normal and 16 for a tangent, so for a normal the fourth value
            // keeps its zero.
            std::memcpy(value, source + (size_t)v * stride, dimension * 4);
            pairs[2 * (size_t)v] = value[0];
            pairs[2 * (size_t)v + 1] = value[1];
            // A normal stores one sign for each vertex, a tangent two in the order z, w. A value
            // of exactly 0 stores the sign 0, which decodes as negative.
            signs.push_back(value[2] > 0.0f ? 1 : 0);
            if (channel == kShaderChannelTangent)
                signs.push_back(value[3] > 0.0f ? 1 : 0);
        }
        PackedBitVector& vector = channel == kShaderChannelNormal ? m_Normals : m_Tangents;
        PackedBitVector::PackFloats(vector, pairs.data(), 2, 8, (int)n, bits.normals, false);
        PackedBitVector::PackInts(channel == kShaderChannelNormal ? m_NormalSigns : m_TangentSigns, signs.data(), signs.size());
    }

    // Colours as four floats.
    if (data.HasChannel(kShaderChannelColor))
    {
        std::vector<float> colors(4 * (size_t)n);
        const ChannelInfo& color = data.GetChannel(kShaderChannelColor);
        if (color.format == kChannelFormatColor && data.GetDataPtr() != nullptr)
        {
            for (uint32_t v = 0; v < n; ++v)
            {
                const uint8_t* c = data.GetChannelPointer(kShaderChannelColor, v);
                // Bytes become 0..1 floats, 255 giving 1.0. Components the channel lacks are
                // stored as 0, so that each vertex still has four items.
                for (uint32_t i = 0; i < 4; ++i)
                    colors[4 * (size_t)v + i] = i < color.GetDimension() ? c[i] / 255.0f : 0.0f;
            }
        }
        else
        {
            VertexData wrapper;
            wrapper.InitWithExternalChannel(colors.data(), n, kShaderChannelColor, kChannelFormatFloat, 4);
            CopyVertexChannelsConverted(n, 1u << kShaderChannelColor, data, wrapper);
        }
        PackedBitVector::PackFloats(m_FloatColors, colors.data(), 4, 16, (int)n, bits.colors, false);
    }

    // Bone weights in 31sts, the last one implied.
    if (!shared.m_BoneWeights.empty())
    {
        std::vector<uint32_t> weights, boneIndices;
        for (const BoneWeights4& skin : shared.m_BoneWeights)
        {
            // Scanning from the back finds the last slot in use, so a zero between two weights is
            // still stored: 0.5, 0, 0.5 gives last = 2 and three stored weights.
            int last = 0;
            for (int s = 3; s >= 1; --s)
            {
                if (skin.weight[s] != 0.0f)
                {
                    last = s;
                    break;
                }
            }
            uint32_t sum = 0;
            int stored = -1;
            // Slot 0 is always stored, even when its weight is 0, so each vertex has at least one
            // entry in the stream. Storing stops once the sum reaches 31, because the decoder
            // moves on to the next vertex there.
            for (int s = 0; s < 3 && s <= last && sum <= 30; ++s)
            {
                const uint32_t q = WeightInThirtyFirsts(skin.weight[s]);
                weights.push_back(q);
                // A negative bone index becomes a large unsigned value and returns to itself when
                // the decoder casts back, at the price of 32 bits for each item in the vector.
                boneIndices.push_back((uint32_t)skin.boneIndex[s]);
                sum += q;
                stored = (int)weights.size() - 1;
            }
            // With four weights in use the fourth is left out and only its bone index is stored:
            // four times 0.25 stores 7, 7, 7, and the decoder gives the fourth 31 - 21 = 10. With
            // fewer, the last stored weight takes the remainder, so that the sum is 31 and ends
            // the vertex: 0.5, 0.5 gives 15, 15 and then 15, 16. A vertex with no weight at all
            // stores 31 for its first bone.
            if (last == 3 && sum <= 30)
                boneIndices.push_back((uint32_t)skin.boneIndex[3]);
            else if (last <= 2 && sum <= 30 && stored >= 0)
                weights[(size_t)stored] += 31 - sum;
        }
        PackedBitVector::PackInts(m_Weights, weights.data(), weights.size());
        PackedBitVector::PackInts(m_BoneIndices, boneIndices.data(), boneIndices.size());
    }
}

bool CompressedMesh::IsConsistent() const
{
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    // Held in 64 bits so that the products below cannot wrap. Signs are compared only when their
    // normals or tangents are present.
    const uint64_t n = m_Vertices.m_NumItems / 3;
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n)
        return false;
    return true;
}

namespace
{
    // A vector packed in 0 bits stores no bytes, so its data cannot bound how many items it claims.
    // Vertices that no vector with stored bits tells apart are all the same, and one 16-bit index
    // range addresses at most this many of them; an index stream in 0 bits (every index 0) is
    // accepted up to as many indices.
    constexpr uint64_t kMaxUnbackedItems = 65536;

    // The bits each vector's items take at most as the encoder writes them: floats are capped at 24,
    // indices are 16-bit, signs are single bits. The encoder counts float items in an int.
    struct StoredVectorRule
    {
        PackedBitVector CompressedMesh::*vector;
        const char* name;
        uint32_t maxBits;
        bool floats;
    };
    // FindCountProblem walks this table in order and returns at the first failure, so the order
    // decides which field a log line names. The 16 bits for m_Triangles also match the uint16_t
    // values Decompress unpacks them into.
    const StoredVectorRule kStoredVectorRules[] = {
        {&CompressedMesh::m_Vertices, "m_Vertices", 24, true},
        {&CompressedMesh::m_UV, "m_UV", 24, true},
        {&CompressedMesh::m_Normals, "m_Normals", 24, true},
        {&CompressedMesh::m_Tangents, "m_Tangents", 24, true},
        {&CompressedMesh::m_Weights, "m_Weights", 32, false},
        {&CompressedMesh::m_NormalSigns, "m_NormalSigns", 1, false},
        {&CompressedMesh::m_TangentSigns, "m_TangentSigns", 1, false},
        {&CompressedMesh::m_FloatColors, "m_FloatColors", 24, true},
        {&CompressedMesh::m_BoneIndices, "m_BoneIndices", 32, false},
        {&CompressedMesh::m_Triangles, "m_Triangles", 16, false},
    };

    // Sizes a temporary (or the mesh's own array) for count items, or false when the memory cannot be
    // had; nothing is written to it before this succeeds.
    template<class T>
    [[nodiscard]] bool SizeArray(dynamic_array<T>& array, uint64_t count)
    {
        // The division keeps count x sizeof(T) from wrapping: with a 32-bit size_t and 4-byte
        // items the largest count let through is 1073741823. Reserving first turns a failed
        // allocation into a false result before the resize writes items.
        if (count > SIZE_MAX / sizeof(T) || !array.reserve((size_t)count))
            return false;
        array.resize_initialized((size_t)count, T());
        return true;
    }

    // Walks the weights as the decoder does: one bone index per stored weight plus one per implied
    // fourth; the walk may describe at most n vertices and use at most the stored bone indices.
    core::string WeightWalkProblem(const dynamic_array<uint32_t>& weights, uint32_t n, uint32_t boneIndexCount)
    {
        // For the weights 15, 16 the sum reaches 31 at the second, giving one vertex and two bone
        // indices. For 7, 7, 7 the third slot is filled with the sum still at 21, giving one
        // vertex and four bone indices. The branches and the 32-bit sum must match Decompress
        // exactly: a stored weight may use all 32 bits, and 20 + 4294967295 has to wrap to 19 in
        // both.
        uint64_t vertices = 0, boneIndices = 0;
        uint32_t sum = 0, slot = 0;
        for (uint32_t w : weights)
        {
            // Tested before each weight, so the decoder never starts a weight for a vertex past
            // the end of the skin array. Weights that end in the middle of a vertex, or before the
            // last one, are accepted.
            if (vertices >= n)
                return Format("m_Weights: %u weights describe more than the %u vertices", unsigned(weights.size()), n);
            ++boneIndices;
            sum += w;
            if (sum < 31 && slot == 2)
            {
                ++boneIndices;
                ++vertices;
                slot = 0;
                sum = 0;
            }
            else if (sum < 31)
                ++slot;
            else
            {
                ++vertices;
                slot = 0;
                sum = 0;
            }
        }
        if (boneIndices > boneIndexCount)
            return Format("m_BoneIndices: %u bone indices, fewer than the %llu the weights need", boneIndexCount, (unsigned long long)boneIndices);
        return core::string();
    }
}

core::string CompressedMesh::FindCountProblem() const
{
    for (const StoredVectorRule& rule : kStoredVectorRules)
    {
        const PackedBitVector& v = this->*rule.vector;
        // The order matters: the bit size is bounded first, then the bytes are compared with the
        // item count, and the later checks rely on both.
        if (v.m_BitSize > rule.maxBits)
            return Format("%s: %u bits per item, more than its %u", rule.name, unsigned(v.m_BitSize), rule.maxBits);
        if (!v.HoldsItems())
            return Format("%s: %u items of %u bits need %llu bytes, m_Data holds %u", rule.name, v.m_NumItems, unsigned(v.m_BitSize),
                          (unsigned long long)v.RequiredBytes(), unsigned(v.m_Data.size()));
        if (rule.floats && v.m_NumItems > (uint32_t)INT32_MAX)
            return Format("%s: %u items, more than a float vector holds", rule.name, v.m_NumItems);
    }

    if (m_Vertices.m_NumItems % 3 != 0)
        return Format("m_Vertices: %u items, not 3 for each vertex", m_Vertices.m_NumItems);
    const uint32_t n = m_Vertices.m_NumItems / 3;
    // Values and their signs are checked together. Signs whose normals or tangents are absent are
    // not checked, and Decompress does not read them.
    const struct
    {
        const PackedBitVector& vector;
        const char* name;
        uint64_t perVertex;
        bool present;
    } perVertexCounts[] = {
        {m_Normals, "m_Normals", 2, m_Normals.m_NumItems != 0},
        {m_NormalSigns, "m_NormalSigns", 1, m_Normals.m_NumItems != 0},
        {m_Tangents, "m_Tangents", 2, m_Tangents.m_NumItems != 0},
        {m_TangentSigns, "m_TangentSigns", 2, m_Tangents.m_NumItems != 0},
        {m_FloatColors, "m_FloatColors", 4, m_FloatColors.m_NumItems != 0},
    };
    for (const auto& count : perVertexCounts)
        if (count.present && count.vector.m_NumItems != count.perVertex * n)
            return Format("%s: %u items, not %llu for each of the %u vertices", count.name, count.vector.m_NumItems,
                          (unsigned long long)count.perVertex, n);

    uint32_t dimensions[8];
    UVChannels(*this, n, dimensions);
    uint64_t uvPerVertex = 0;
    for (uint32_t d : dimensions)
        uvPerVertex += d;
    // More items than the channels need are accepted; fewer would make the unpacking read past the
    // stored coordinates.
    if (uvPerVertex * n > m_UV.m_NumItems)
        return Format("m_UV: %u items, fewer than the %llu its texture-coordinate channels (m_UVInfo 0x%x) need", m_UV.m_NumItems,
                      (unsigned long long)(uvPerVertex * n), m_UVInfo);

    // The largest vertex count that stored bits back: a vector with bits holds its items in m_Data.
    uint64_t backed = 0;
    const std::pair<const PackedBitVector*, uint64_t> backers[] = {
        {&m_Vertices, 3},    {&m_Normals, 2},     {&m_NormalSigns, 1},  {&m_Tangents, 2},    {&m_TangentSigns, 2},
        {&m_FloatColors, 4}, {&m_UV, uvPerVertex}, {&m_Weights, 1},     {&m_BoneIndices, 1},
    };
    for (const auto& [vector, perVertex] : backers)
        if (vector->m_BitSize != 0 && perVertex != 0)
            backed = std::max<uint64_t>(backed, vector->m_NumItems / perVertex);
    if (n > backed && n > kMaxUnbackedItems)
        return Format("m_Vertices: %u vertices packed in 0 bits, which no stored channel data tells apart; at most %llu such vertices are accepted", n,
                      (unsigned long long)kMaxUnbackedItems);
    if (m_Triangles.m_BitSize == 0 && m_Triangles.m_NumItems > kMaxUnbackedItems)
        return Format("m_Triangles: %u indices packed in 0 bits (every index 0); at most %llu such indices are accepted", m_Triangles.m_NumItems,
                      (unsigned long long)kMaxUnbackedItems);

    // A vertex stores at most 3 weights and 4 bone indices.
    if (m_Weights.m_NumItems > 3 * (uint64_t)n)
        return Format("m_Weights: %u weights, more than 3 for each of the %u vertices", m_Weights.m_NumItems, n);
    if (m_BoneIndices.m_NumItems > 4 * (uint64_t)n)
        return Format("m_BoneIndices: %u bone indices, more than 4 for each of the %u vertices", m_BoneIndices.m_NumItems, n);
    return core::string();
}

bool CompressedMesh::Decompress(Mesh& mesh, const char* file) const
{
    // Logs the problem and returns false, so that a failing step can leave with a single return. A
    // null or empty file selects the message without a file name.
    auto refuse = [&](const core::string& problem) {
        if (file != nullptr && file[0] != 0)
            PostLogMessageFormat(file, 0, kLogModeError, mesh.GetInstanceID(),
                                 "Corrupt compressed mesh '%s' in file '%s': %s; the mesh keeps its previous vertices, indices and skin", mesh.GetName(),
                                 file, problem.c_str());
        else
            PostLogMessageFormat("", 0, kLogModeError, mesh.GetInstanceID(),
                                 "Corrupt compressed mesh '%s': %s; the mesh keeps its previous vertices, indices and skin", mesh.GetName(),
                                 problem.c_str());
        return false;
    };
    const core::string countProblem = FindCountProblem();
    if (!countProblem.empty())
        return refuse(countProblem);
    auto noMemory = [&](const char* field, uint64_t bytes) {
        return refuse(Format("%s: could not allocate %llu bytes to decode it", field, (unsigned long long)bytes));
    };

    // Every temporary first, sized from the checked counts: the mesh is changed only once they exist.
    const uint32_t n = m_Vertices.m_NumItems / 3;
    dynamic_array<uint32_t> weights(kMemTempAlloc), boneIndices(kMemTempAlloc);
    if (!SizeArray(weights, m_Weights.m_NumItems))
        return noMemory("m_Weights", 4ull * m_Weights.m_NumItems);
    // Bone indices mean something only alongside weights; without weights their array stays empty
    // and the stored ones are ignored.
    if (!SizeArray(boneIndices, m_Weights.m_NumItems != 0 ? m_BoneIndices.m_NumItems : 0))
        return noMemory("m_BoneIndices", 4ull * m_BoneIndices.m_NumItems);
    if (m_Weights.m_NumItems != 0)
    {
        PackedBitVector::UnpackInts(m_Weights, weights.data());
        PackedBitVector::UnpackInts(m_BoneIndices, boneIndices.data());
        // The walk needs the unpacked weights, so it cannot be part of FindCountProblem. It has to
        // pass before the skin is written, because the loop at the end of this function indexes by
        // vertex and bone without further checks.
        const core::string walkProblem = WeightWalkProblem(weights, n, m_BoneIndices.m_NumItems);
        if (!walkProblem.empty())
            return refuse(walkProblem);
    }
    // In these four arrays, entry 0 belongs to normals and entry 1 to tangents.
    dynamic_array<float> pairs[2] = {dynamic_array<float>(kMemTempAlloc), dynamic_array<float>(kMemTempAlloc)};
    dynamic_array<uint32_t> signs[2] = {dynamic_array<uint32_t>(kMemTempAlloc), dynamic_array<uint32_t>(kMemTempAlloc)};
    const PackedBitVector* pairVectors[2] = {&m_Normals, &m_Tangents};
    const PackedBitVector* signVectors[2] = {&m_NormalSigns, &m_TangentSigns};
    for (int i = 0; i < 2; ++i)
    {
        if (pairVectors[i]->m_NumItems == 0)
            continue;
        if (!SizeArray(pairs[i], pairVectors[i]->m_NumItems))
            return noMemory(i == 0 ? "m_Normals" : "m_Tangents", 4ull * pairVectors[i]->m_NumItems);
        if (!SizeArray(signs[i], signVectors[i]->m_NumItems))
            return noMemory(i == 0 ? "m_NormalSigns" : "m_TangentSigns", 4ull * signVectors[i]->m_NumItems);
    }
    dynamic_array<float> colors(kMemTempAlloc);
    if (!SizeArray(colors, m_FloatColors.m_NumItems))
        return noMemory("m_FloatColors", 4ull * m_FloatColors.m_NumItems);

    // The mesh's own index buffer and skin take their room before anything in them changes.
    SharedMeshData& shared = mesh.GetWritableSharedData();
    const uint64_t indexBytes = 2ull * m_Triangles.m_NumItems;
    // Reserving now means the later resizes stay within memory already held, so running out of it
    // is noticed while the old contents are still in place.
    if (!shared.m_IndexBuffer.reserve((size_t)indexBytes))
        return noMemory("m_Triangles", indexBytes);
    if (m_Weights.m_NumItems != 0 && !shared.m_BoneWeights.reserve(n))
        return noMemory("m_Weights", (uint64_t)n * sizeof(BoneWeights4));

    VertexAttributeFormats formats = kDefaultChannelFormats;
    uint32_t channels = 0;
    if (m_Vertices.m_NumItems != 0)
        channels |= 1u << kShaderChannelVertex;
    if (m_Normals.m_NumItems != 0)
        channels |= 1u << kShaderChannelNormal;
    if (m_Tangents.m_NumItems != 0)
        channels |= 1u << kShaderChannelTangent;
    // Colours inside 0..1 go back to the default colour format; others get four floats so that
    // values above 1 or below 0 survive.
    const bool floatColors = FloatColorsOutOfUnitRange(*this);
    if (m_FloatColors.m_NumItems != 0)
    {
        channels |= 1u << kShaderChannelColor;
        if (floatColors)
            formats.pairs[kShaderChannelColor] = VertexAttributeFormats::Make(kChannelFormatFloat, 4);
    }
    uint32_t dimensions[8];
    UVChannels(*this, n, dimensions);
    for (int k = 0; k < 8; ++k)
    {
        if (dimensions[k] == 0)
            continue;
        channels |= 1u << (kShaderChannelTexCoord0 + k);
        formats.pairs[kShaderChannelTexCoord0 + k] = VertexAttributeFormats::Make(kChannelFormatFloat, dimensions[k]);
    }
    // The channel mask is passed twice: as the channels to have and as the channels to rebuild.
    // Without the second, a channel the mesh already has would keep its old format and the typed
    // pointer lookups below could return null.
    mesh.ResizeVertices(n, channels, channels, formats, mesh.GetStreamLayout());
    // ResizeVertices returns nothing, so a failure has to be read from the vertex count and the
    // data pointer.
    if (mesh.GetVertexCount() != n || (n != 0 && mesh.GetVertexData().GetDataPtr() == nullptr))
        return refuse(Format("m_Vertices: could not allocate the vertex data of %u vertices", n));

    shared.m_IndexBuffer.resize_initialized((size_t)indexBytes, 0);
    shared.m_IndexFormat = kIndexFormat16;
    // The buffer was sized at two bytes for each item, matching the uint16_t values written here
    // and the index format set above.
    PackedBitVector::UnpackInts(m_Triangles, reinterpret_cast<uint16_t*>(shared.m_IndexBuffer.data()));
    if (m_Weights.m_NumItems != 0)
        shared.m_BoneWeights.resize_initialized(n, BoneWeights4());

    uint32_t stride = 0;
    // The stride comes from the mesh's layout, where other channels may sit between two positions,
    // so the unpacking steps by it rather than by 12 bytes.
    if (uint8_t* positions = mesh.GetChannelPointerChecked(kShaderChannelVertex, kChannelFormatFloat, 3, stride))
        PackedBitVector::UnpackFloats(m_Vertices, reinterpret_cast<float*>(positions), 3, (int)stride, 0, -1);

    // Counts items, not bytes. With n = 100 and dimensions 2 and 3, the first channel starts at
    // item 0 and the second at 200. The sum cannot wrap, because FindCountProblem has bounded it
    // by the item count of m_UV.
    uint32_t offset = 0;
    for (int k = 0; k < 8; ++k)
    {
        if (dimensions[k] == 0)
            continue;
        if (uint8_t* uv = mesh.GetChannelPointerChecked(kShaderChannelTexCoord0 + k, kChannelFormatFloat, dimensions[k], stride))
            PackedBitVector::UnpackFloats(m_UV, reinterpret_cast<float*>(uv), (int)dimensions[k], (int)stride, (int)offset, (int)n);
        // Advances even when the channel pointer was null, so that the next channel still starts
        // at its own items.
        offset += n * dimensions[k];
    }

    for (int i = 0; i < 2; ++i)
    {
        const int channel = i == 0 ? kShaderChannelNormal : kShaderChannelTangent;
        if (pairVectors[i]->m_NumItems == 0)
            continue;
        const uint32_t dimension = channel == kShaderChannelNormal ? 3 : 4;
        uint8_t* target = mesh.GetChannelPointerChecked(channel, kChannelFormatFloat, dimension, stride);
        if (target == nullptr || m_Vertices.m_NumItems < 3)
            continue;
        PackedBitVector::UnpackFloats(*pairVectors[i], pairs[i].data(), 2, 8, 0, -1);
        PackedBitVector::UnpackInts(*signVectors[i], signs[i].data());
        const uint32_t signsPerVertex = channel == kShaderChannelNormal ? 1 : 2;
        for (uint32_t v = 0; v < n; ++v)
        {
            float x = pairs[i][2 * (size_t)v], y = pairs[i][2 * (size_t)v + 1];
            // Rebuilds z from unit length: x = 0.6, y = 0 gives r = 0.64 and z = 0.8. Rounding in
            // the packed values can push x and y outside the unit circle, and r is then negative.
            // For 0.8 and 0.7, r is -0.13, so both are divided by about 1.063 and z stays 0, which
            // keeps the length at 1 and avoids the root of a negative number.
            const float r = 1.0f - x * x - y * y;
            float z = 0.0f;
            if (r >= 0.0f)
                z = std::sqrt(r);
            else
            {
                const float length = std::sqrt(x * x + y * y);
                x /= length;
                y /= length;
            }
            if (signs[i][(size_t)v * signsPerVertex] == 0)
                z = -z;
            float* out = reinterpret_cast<float*>(target + (size_t)v * stride);
            out[0] = x;
            out[1] = y;
            out[2] = z;
            // Just the sign of w was stored, so it comes back as 1 or -1 whatever its size was.
            if (channel == kShaderChannelTangent)
                out[3] = signs[i][(size_t)v * 2 + 1] != 0 ? 1.0f : -1.0f;
        }
    }

    if (m_FloatColors.m_NumItems != 0)
    {
        PackedBitVector::UnpackFloats(m_FloatColors, colors.data(), 4, 16, 0, -1);
        if (uint8_t* target = mesh.GetChannelPointerChecked(kShaderChannelColor, floatColors ? kChannelFormatFloat : kChannelFormatColor, 4, stride))
        {
            // Both targets are written through the stride. The clamp comes before the cast because
            // unpacked values may land slightly outside 0..1; adding 0.5 rounds to the nearest, so
            // 0.5 gives 127.5 + 0.5 = 128.
            for (uint32_t v = 0; v < n; ++v)
            {
                uint8_t* out = target + (size_t)v * stride;
                if (floatColors)
                    std::memcpy(out, &colors[4 * (size_t)v], 16);
                else
                    for (int c = 0; c < 4; ++c)
                        out[c] = (uint8_t)(std::min(std::max(colors[4 * (size_t)v + c], 0.0f), 1.0f) * 255.0f + 0.5f);
            }
        }
    }

    if (m_Weights.m_NumItems != 0)
    {
        // Replays the steps WeightWalkProblem has checked: v is the vertex, s its slot and bone
        // the next stored bone index. Vertices the stream does not reach keep the default
        // BoneWeights4 set above.
        size_t bone = 0;
        uint32_t v = 0, s = 0, sum = 0;
        for (uint32_t w : weights)
        {
            BoneWeights4& skin = shared.m_BoneWeights[v];
            skin.weight[s] = (float)(w / 31.0);
            skin.boneIndex[s] = (int32_t)boneIndices[bone++];
            sum += w;
            // The third slot is filled and weight is left over, so the fourth takes the rest and
            // one more bone index is consumed: 7, 7, 7 leaves 10 / 31, about 0.32.
            if (sum < 31 && s == 2)
            {
                skin.weight[3] = (float)((31 - sum) / 31.0);
                skin.boneIndex[3] = (int32_t)boneIndices[bone++];
                ++v;
                s = 0;
                sum = 0;
            }
            else if (sum < 31)
                ++s;
            else
            {
                // The sum is complete before the fourth slot, so the unused slots are cleared and
                // no bone index is consumed for them.
                for (uint32_t rest = s + 1; rest < 4; ++rest)
                {
                    skin.weight[rest] = 0.0f;
                    skin.boneIndex[rest] = 0;
                }
                ++v;
                s = 0;
                sum = 0;
            }
        }
    }
    return true;
}
