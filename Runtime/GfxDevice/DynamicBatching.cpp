/*
 * Prepares small meshes for drawing as one batch by transforming their vertices on the CPU and
 * joining their indices. BuildBatchVertexLayout picks the channels and packs them into one
 * interleaved vertex, and TransformBatchVertices fills that layout from the mesh's streams, with
 * defaults where a channel is absent. GetBatchTransformMode describes the same choice as flags.
 * WriteBatchIndices appends each mesh's 16-bit indices, shifted to where its vertices landed, and
 * GetBatchIndexCount gives the space to plan for.
 */
#include "Runtime/GfxDevice/DynamicBatching.h"

#include <cmath>
#include <cstring>

namespace
{
    enum
    {
        kChannelPosition = 0,
        kChannelNormal = 1,
        kChannelTangent = 2,
        kChannelColor = 3,
        kChannelTexCoord0 = 4,
        kFormatFloat = 0,
        kFormatColor = 2,
    };

    // Bytes per component, indexed by format; the length must agree with the bound in
    // GetBatchFormatSize.
    const uint8_t kFormatSizes[13] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};

    // Only the low three bits of dimension hold the component count, hence the mask here and
    // wherever a dimension is tested. An unknown format yields 0 bytes.
    uint32_t ChannelBytes(const BatchChannel& channel) { return GetBatchFormatSize(channel.format) * (channel.dimension & 7u); }

    // The matrix is column-major, with the translation in elements 12 to 14. The bottom row is
    // ignored, so no perspective divide takes place.
    void TransformPoint(const Matrix4x4f& m, const float* in, float* out)
    {
        const float* d = m.GetPtr();
        const float x = in[0], y = in[1], z = in[2];
        out[0] = d[0] * x + d[4] * y + d[8] * z + d[12];
        out[1] = d[1] * x + d[5] * y + d[9] * z + d[13];
        out[2] = d[2] * x + d[6] * y + d[10] * z + d[14];
    }

    // Leaves out the translation, since directions do not move with the object.
    void TransformDirection(const Matrix4x4f& m, const float* in, float* out)
    {
        const float* d = m.GetPtr();
        const float x = in[0], y = in[1], z = in[2];
        out[0] = d[0] * x + d[4] * y + d[8] * z;
        out[1] = d[1] * x + d[5] * y + d[9] * z;
        out[2] = d[2] * x + d[6] * y + d[10] * z;
    }

    void Normalize(float* v)
    {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A vector of almost no length stays as it is, which avoids dividing by zero.
        if (length > 1e-20f)
        {
            v[0] /= length;
            v[1] /= length;
            v[2] /= length;
        }
    }
}

uint32_t GetBatchFormatSize(uint32_t format) { return format < 13 ? kFormatSizes[format] : 0; }

// Channels the shader reads, the mesh lacks and the batch must fill. Bits 4 to 11 are handled
// together: if the mesh has no channel 4 and the shader reads any of them, only channel 4 is
// added. Mesh 0x1 with shader 0x23 gives 0x12: normals and channel 4.
uint32_t GetBatchMissingChannels(uint32_t meshChannels, uint32_t shaderChannels)
{
    uint32_t missing = shaderChannels & ~meshChannels & ((1u << kChannelNormal) | (1u << kChannelTangent) | (1u << kChannelColor));
    if ((meshChannels & (1u << kChannelTexCoord0)) == 0 && (shaderChannels & 0xFF0u) != 0)
        missing |= 1u << kChannelTexCoord0;
    return missing;
}

// Packs the channels in index order without padding and returns the stride. For a mesh with float3
// positions and float2 in channel 4 (0x11) and shader 0x1B, positions go to offset 0, filled
// normals to 12, filled colour to 24 and channel 4 to 28, for a stride of 36.
uint32_t BuildBatchVertexLayout(BatchVertexLayout& out, const BatchChannel source[kBatchChannelCount], uint32_t meshChannels, uint32_t shaderChannels)
{
    out = BatchVertexLayout();
    const uint32_t missing = GetBatchMissingChannels(meshChannels, shaderChannels);
    // Position is kept even if the shader mask omits it; mesh channels the shader does not read
    // are dropped.
    const uint32_t wanted = ((meshChannels & shaderChannels) | missing | 1u) & 0xFFFu;
    uint32_t offset = 0;
    for (int c = 0; c < kBatchChannelCount; ++c)
    {
        if ((wanted & (1u << c)) == 0)
            continue;
        // The offset is stored in 8 bits. Twelve channels of four 4-byte components end at 192,
        // which still fits.
        BatchChannel channel{0, uint8_t(offset), 0, 0};
        // A channel flagged in the mask but with no components gets the default format, like a
        // missing one.
        if ((meshChannels & (1u << c)) != 0 && (source[c].dimension & 7) != 0)
        {
            channel.format = source[c].format;
            channel.dimension = source[c].dimension & 7;
        }
        else if (c == kChannelColor)
        {
            channel.format = kFormatColor;
            channel.dimension = 4;
        }
        else
        {
            channel.format = kFormatFloat;
            channel.dimension = c == kChannelNormal ? 3 : c == kChannelTangent ? 4 : 2;
        }
        out.channels[c] = channel;
        offset += ChannelBytes(channel);
    }
    out.stride = offset;
    return offset;
}

// TransformBatchVertices looks only at kBatchRenormalize; it finds the channels to fill from the
// source itself.
uint32_t GetBatchTransformMode(uint32_t meshChannels, uint32_t shaderChannels, int transformType)
{
    uint32_t mode = 0;
    if ((meshChannels & (1u << kChannelNormal)) != 0)
        mode |= kBatchHasNormals;
    if ((meshChannels & (1u << kChannelTangent)) != 0)
        mode |= kBatchHasTangents;
    const uint32_t missing = GetBatchMissingChannels(meshChannels, shaderChannels);
    if ((missing & (1u << kChannelNormal)) != 0)
        mode |= kBatchFillNormals;
    if ((missing & (1u << kChannelColor)) != 0)
        mode |= kBatchFillColor;
    if ((missing & (1u << kChannelTexCoord0)) != 0)
        mode |= kBatchFillTexCoord;
    if ((missing & (1u << kChannelTangent)) != 0)
        mode |= kBatchFillTangents;
    // Bit 2 of transformType requests the renormalizing, and it matters only if the shader reads
    // normals.
    if ((shaderChannels & (1u << kChannelNormal)) != 0 && (transformType & 2) != 0)
        mode |= kBatchRenormalize;
    return mode;
}

// Works one channel at a time over all vertices, so the format decisions are made once per channel
// and not per vertex. The destination needs count times layout.stride bytes.
void TransformBatchVertices(const Matrix4x4f& matrix, const BatchVertexSource& source, uint32_t firstVertex, uint32_t count, const BatchVertexLayout& layout,
                            uint8_t* destination, uint32_t mode)
{
    for (int c = 0; c < kBatchChannelCount; ++c)
    {
        const BatchChannel& out = layout.channels[c];
        if ((out.dimension & 7) == 0)
            continue;
        const uint32_t outBytes = ChannelBytes(out);
        const BatchChannel& in = source.channels[c];
        // A null stream counts as absent too, so its channel is filled with the default.
        const bool present = (in.dimension & 7) != 0 && in.stream < kBatchMaxStreams && source.streams[in.stream] != nullptr;
        uint8_t* write = destination + out.offset;
        if (!present)
        {
            // Defaults of a channel the mesh lacks.
            uint8_t value[16] = {};
            if (c == kChannelNormal)
            {
                const float normal[3] = {0, 0, 1};
                std::memcpy(value, normal, 12);
            }
            else if (c == kChannelTangent)
            {
                const float tangent[4] = {1, 0, 0, 1};
                std::memcpy(value, tangent, 16);
            }
            else if (c == kChannelColor)
                std::memset(value, 0xFF, 4);
            for (uint32_t v = 0; v < count; ++v, write += layout.stride)
                std::memcpy(write, value, outBytes);
            continue;
        }
        const uint32_t stride = source.strides[in.stream];
        // Widened to size_t before multiplying, so a large vertex offset does not wrap at 32 bits.
        const uint8_t* read = source.streams[in.stream] + size_t(firstVertex) * stride + in.offset;
        const bool isFloat3 = in.format == kFormatFloat && (in.dimension & 7) >= 3;
        if (c == kChannelPosition && isFloat3)
        {
            for (uint32_t v = 0; v < count; ++v, read += stride, write += layout.stride)
            {
                float p[3], t[3];
                // Copied through memcpy because nothing guarantees that stream data is aligned for
                // float.
                std::memcpy(p, read, 12);
                TransformPoint(matrix, p, t);
                std::memcpy(write, t, 12);
                // A fourth component passes through untransformed.
                if ((in.dimension & 7) == 4)
                    std::memcpy(write + 12, read + 12, 4);
            }
        }
        else if ((c == kChannelNormal || c == kChannelTangent) && isFloat3)
        {
            // Tangents are normalized regardless of the mode, normals only on request.
            const bool renormalize = c == kChannelNormal ? (mode & kBatchRenormalize) != 0 : true;
            for (uint32_t v = 0; v < count; ++v, read += stride, write += layout.stride)
            {
                float n[3], t[3];
                std::memcpy(n, read, 12);
                TransformDirection(matrix, n, t);
                if (renormalize)
                    Normalize(t);
                std::memcpy(write, t, 12);
                // For a tangent the fourth component is the handedness sign, which must survive
                // unchanged.
                if ((in.dimension & 7) == 4)
                    std::memcpy(write + 12, read + 12, 4);
            }
        }
        else
        {
            // Other formats and channels are copied raw. This relies on the layout having taken
            // its format and dimension from the same source channels, so that outBytes fits both
            // sides.
            for (uint32_t v = 0; v < count; ++v, read += stride, write += layout.stride)
                std::memcpy(write, read, outBytes);
        }
    }
}

uint32_t GetBatchIndexCount(GfxPrimitiveType topology, uint32_t indexCount, bool firstInChunk)
{
    switch (topology)
    {
        // Strips are padded to an even count so that the next one starts with unchanged winding,
        // and later strips need two joining indices. Five indices take 6 places as the first strip
        // and 5 + 1 + 2 = 8 after that.
        case kPrimitiveTriangleStrip: return indexCount + (indexCount & 1) + (firstInChunk ? 0 : 2);
        // Each complete quad becomes two triangles; 10 indices make 2 quads and 12 indices.
        case kPrimitiveQuads: return indexCount / 4 * 6;
        default: return indexCount;
    }
}

// Returns the number of indices written. The rebase may be negative: vertices that began at 100
// and now begin at 40 need -60. Sums are cut to 16 bits, so rebased indices must lie within 0 to
// 65535.
uint32_t WriteBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t indexCount, GfxPrimitiveType topology, int32_t rebase, bool firstInChunk)
{
    uint16_t* write = destination;
    if (topology == kPrimitiveQuads)
    {
        // Splits quad 0, 1, 2, 3 into 0, 1, 2 and 0, 2, 3, keeping the winding. Leftover indices
        // short of a full quad are skipped.
        for (uint32_t q = 0; q + 3 < indexCount; q += 4)
        {
            const uint16_t a = uint16_t(source[q] + rebase), b = uint16_t(source[q + 1] + rebase), c = uint16_t(source[q + 2] + rebase),
                           d = uint16_t(source[q + 3] + rebase);
            *write++ = a;
            *write++ = b;
            *write++ = c;
            *write++ = a;
            *write++ = c;
            *write++ = d;
        }
        return uint32_t(write - destination);
    }
    if (indexCount == 0)
        return 0;
    // Reads the index just before destination, so a later strip must be written directly behind
    // the previous one in the same buffer.
    if (topology == kPrimitiveTriangleStrip && !firstInChunk)
    {
        // The previous mesh's last index, then this one's first: degenerate triangles join them.
        *write = destination[-1];
        ++write;
        *write++ = uint16_t(source[0] + rebase);
    }
    for (uint32_t i = 0; i < indexCount; ++i)
        *write++ = uint16_t(source[i] + rebase);
    // Repeats the last index to make the count even. Strip 0 to 4 with rebase 10 after a strip
    // ending in 7 becomes 7, 10, 10, 11, 12, 13, 14, 14.
    if (topology == kPrimitiveTriangleStrip && (indexCount & 1) != 0)
    {
        *write = write[-1];
        ++write;
    }
    return uint32_t(write - destination);
}
