#include "Runtime/Graphics/Mesh/CompressedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"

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
    // The texture-coordinate channels m_UVInfo (or, when 0, the item count) describes.
    void UVChannels(const CompressedMesh& record, uint32_t n, uint32_t (&dimensions)[8])
    {
        for (uint32_t& d : dimensions)
            d = 0;
        if (record.m_UVInfo != 0)
        {
            for (int k = 0; k < 8; ++k)
            {
                const uint32_t bits = (record.m_UVInfo >> (4 * k)) & 0xF;
                if (bits & 4)
                    dimensions[k] = (bits & 3) + 1;
            }
            return;
        }
        if (record.m_UV.m_NumItems != 0)
            dimensions[0] = 2;
        if (n != 0 && (uint64_t)record.m_UV.m_NumItems == 4 * (uint64_t)n)
            dimensions[1] = 2;
    }

    bool FloatColorsOutOfUnitRange(const CompressedMesh& record)
    {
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
        m_UVInfo |= ((d - 1) | 4) << (4 * k);
        std::vector<float> values((size_t)n * d);
        VertexData wrapper;
        wrapper.InitWithExternalChannel(values.data(), n, channel, kChannelFormatFloat, d);
        CopyVertexChannelsConverted(n, 1u << channel, data, wrapper);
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
        std::vector<float> pairs(2 * (size_t)n);
        std::vector<uint32_t> signs;
        for (uint32_t v = 0; v < n; ++v)
        {
            float value[4] = {0, 0, 0, 0};
            std::memcpy(value, source + (size_t)v * stride, dimension * 4);
            pairs[2 * (size_t)v] = value[0];
            pairs[2 * (size_t)v + 1] = value[1];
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
            for (int s = 0; s < 3 && s <= last && sum <= 30; ++s)
            {
                const uint32_t q = (uint32_t)(skin.weight[s] * 31.0f);
                weights.push_back(q);
                boneIndices.push_back((uint32_t)skin.boneIndex[s]);
                sum += q;
                stored = (int)weights.size() - 1;
            }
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
    const uint64_t n = m_Vertices.m_NumItems / 3;
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n)
        return false;
    return true;
}

bool CompressedMesh::IsWithinLimits() const
{
    for (const PackedBitVector* v : {&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_Weights, &m_NormalSigns, &m_TangentSigns,
                                     &m_FloatColors, &m_BoneIndices, &m_Triangles})
    {
        if (!v->HoldsItems() || v->m_BitSize > 32)
            return false;
    }
    const uint32_t n = m_Vertices.m_NumItems / 3;
    uint32_t dimensions[8];
    UVChannels(*this, n, dimensions);
    uint64_t uvItems = 0;
    for (uint32_t d : dimensions)
        uvItems += (uint64_t)n * d;
    if (uvItems > m_UV.m_NumItems)
        return false;
    if (m_Weights.m_NumItems == 0)
        return true;
    // Walk the weights: one bone index per stored weight plus one per implied fourth, at most n
    // vertices.
    std::vector<uint32_t> weights(m_Weights.m_NumItems);
    PackedBitVector::UnpackInts(m_Weights, weights.data());
    uint64_t vertices = 0, boneIndices = 0;
    uint32_t sum = 0, slot = 0;
    bool open = false;
    for (uint32_t w : weights)
    {
        if (vertices >= n)
            return false;
        open = true;
        ++boneIndices;
        sum += w;
        if (sum < 31 && slot == 2)
        {
            ++boneIndices;
            ++vertices;
            slot = 0;
            sum = 0;
            open = false;
        }
        else if (sum < 31)
            ++slot;
        else
        {
            ++vertices;
            slot = 0;
            sum = 0;
            open = false;
        }
    }
    (void)open;
    return boneIndices <= m_BoneIndices.m_NumItems;
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    if (!IsConsistent() || !IsWithinLimits())
    {
        PostLogMessage("Corrupt compressed mesh", 0, "", 0, kLogModeError, mesh.GetInstanceID());
        return false;
    }
    SharedMeshData& shared = mesh.GetWritableSharedData();
    shared.m_IndexBuffer.resize_initialized((size_t)m_Triangles.m_NumItems * 2, 0);
    shared.m_IndexFormat = kIndexFormat16;
    PackedBitVector::UnpackInts(m_Triangles, reinterpret_cast<uint16_t*>(shared.m_IndexBuffer.data()));

    const uint32_t n = m_Vertices.m_NumItems / 3;
    VertexAttributeFormats formats = kDefaultChannelFormats;
    uint32_t channels = 0;
    if (m_Vertices.m_NumItems != 0)
        channels |= 1u << kShaderChannelVertex;
    if (m_Normals.m_NumItems != 0)
        channels |= 1u << kShaderChannelNormal;
    if (m_Tangents.m_NumItems != 0)
        channels |= 1u << kShaderChannelTangent;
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
    if (m_Weights.m_NumItems != 0)
        shared.m_BoneWeights.resize_initialized(n, BoneWeights4());
    mesh.ResizeVertices(n, channels, channels, formats, mesh.GetStreamLayout());

    uint32_t stride = 0;
    if (uint8_t* positions = mesh.GetChannelPointerChecked(kShaderChannelVertex, kChannelFormatFloat, 3, stride))
        PackedBitVector::UnpackFloats(m_Vertices, reinterpret_cast<float*>(positions), 3, (int)stride, 0, -1);

    uint32_t offset = 0;
    for (int k = 0; k < 8; ++k)
    {
        if (dimensions[k] == 0)
            continue;
        if (uint8_t* uv = mesh.GetChannelPointerChecked(kShaderChannelTexCoord0 + k, kChannelFormatFloat, dimensions[k], stride))
            PackedBitVector::UnpackFloats(m_UV, reinterpret_cast<float*>(uv), (int)dimensions[k], (int)stride, (int)offset, (int)n);
        offset += n * dimensions[k];
    }

    for (int channel : {(int)kShaderChannelNormal, (int)kShaderChannelTangent})
    {
        const PackedBitVector& pairsVector = channel == kShaderChannelNormal ? m_Normals : m_Tangents;
        if (pairsVector.m_NumItems == 0)
            continue;
        const uint32_t dimension = channel == kShaderChannelNormal ? 3 : 4;
        uint8_t* target = mesh.GetChannelPointerChecked(channel, kChannelFormatFloat, dimension, stride);
        if (target == nullptr || m_Vertices.m_NumItems < 3)
            continue;
        std::vector<float> pairs(2 * (size_t)n);
        PackedBitVector::UnpackFloats(pairsVector, pairs.data(), 2, 8, 0, -1);
        const PackedBitVector& signsVector = channel == kShaderChannelNormal ? m_NormalSigns : m_TangentSigns;
        std::vector<uint32_t> signs(signsVector.m_NumItems);
        PackedBitVector::UnpackInts(signsVector, signs.data());
        const uint32_t signsPerVertex = channel == kShaderChannelNormal ? 1 : 2;
        for (uint32_t v = 0; v < n; ++v)
        {
            float x = pairs[2 * (size_t)v], y = pairs[2 * (size_t)v + 1];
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
            if (signs[(size_t)v * signsPerVertex] == 0)
                z = -z;
            float* out = reinterpret_cast<float*>(target + (size_t)v * stride);
            out[0] = x;
            out[1] = y;
            out[2] = z;
            if (channel == kShaderChannelTangent)
                out[3] = signs[(size_t)v * 2 + 1] != 0 ? 1.0f : -1.0f;
        }
    }

    if (m_FloatColors.m_NumItems != 0)
    {
        std::vector<float> colors(4 * (size_t)n);
        PackedBitVector::UnpackFloats(m_FloatColors, colors.data(), 4, 16, 0, -1);
        if (uint8_t* target = mesh.GetChannelPointerChecked(kShaderChannelColor, floatColors ? kChannelFormatFloat : kChannelFormatColor, 4, stride))
        {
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
        std::vector<uint32_t> weights(m_Weights.m_NumItems), boneIndices(m_BoneIndices.m_NumItems);
        PackedBitVector::UnpackInts(m_Weights, weights.data());
        PackedBitVector::UnpackInts(m_BoneIndices, boneIndices.data());
        size_t bone = 0;
        uint32_t v = 0, s = 0, sum = 0;
        for (uint32_t w : weights)
        {
            BoneWeights4& skin = shared.m_BoneWeights[v];
            skin.weight[s] = (float)(w / 31.0);
            skin.boneIndex[s] = (int32_t)boneIndices[bone++];
            sum += w;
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
