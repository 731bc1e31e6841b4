#include "Runtime/Graphics/Mesh/SkinKernels.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Mesh/MeshTypes.h"
#include "Runtime/Graphics/Mesh/SkinRecord.h"
#include "Runtime/Math/SkinVertexMath.h"

namespace
{
    // Weights at or below this count as off.
    constexpr float kKernelsMinWeight = 0.0001f;
    // The scratch vertices of the last vertex: the widest stream-0 vertex (12 channels of four
    // floats) and the 16 bytes a channel access may reach beyond it.
    constexpr size_t kKernelsScratchBytes = 12 * 16 + 16;

    // Calls apply(frame, weight) for the frame, or the pair of frames, that each active channel's
    // weight selects: below the first full weight (or with one frame) the first frame scaled by
    // its full weight; else the two frames around the weight, blended linearly (beyond the last
    // full weight the last frame counts fully and the one before it not at all).
    template<class Apply>
    void KernelsForEachActiveFrame(const SkinRecord& record, const BlendShapeData& data, Apply apply)
    {
        const int channelCount = std::min<int>(record.activeBlendShapeCount, (int)data.channels.size());
        for (int i = 0; i < channelCount; ++i)
        {
            const float w = record.blendWeights[i];
            if (!(w > kKernelsMinWeight))
                continue;
            const MeshBlendShapeChannel& channel = data.channels[i];
            const int first = channel.frameIndex, count = channel.frameCount;
            // A channel naming frames the mesh does not have adds nothing.
            if (count <= 0 || first < 0 || size_t(first) + size_t(count) > data.shapes.size() ||
                size_t(first) + size_t(count) > data.fullWeights.size())
                continue;
            const float* full = data.fullWeights.data() + first;
            if (w < full[0] || count == 1)
            {
                apply(first, w / full[0]);
                continue;
            }
            int c = 0;
            while (c < count - 2 && full[c + 1] < w)
                ++c;
            const int d = c + 1;
            const float t = (w - full[c]) / (full[d] - full[c]);
            apply(first + c, 1.0f - t);
            apply(first + d, t);
        }
    }

    // The frame's deltas with the weight clamped to 1, or nothing (a null shape) when the weight is
    // off or the frame lies outside the blend-shape data.
    struct KernelsFrameDeltas
    {
        const BlendShapeVertex* begin = nullptr;
        const BlendShapeVertex* end = nullptr;
        const MeshBlendShape* shape = nullptr;
    };
    KernelsFrameDeltas KernelsGetFrame(int frame, const BlendShapeData& data, float& weight)
    {
        KernelsFrameDeltas deltas;
        if (!(weight > kKernelsMinWeight))
            return deltas;
        weight = std::min(weight, 1.0f);
        if (frame < 0 || size_t(frame) >= data.shapes.size())
            return deltas;
        const MeshBlendShape& shape = data.shapes[frame];
        if (size_t(shape.firstVertex) + size_t(shape.vertexCount) > data.vertices.size())
            return deltas;
        deltas.shape = &shape;
        deltas.begin = data.vertices.data() + shape.firstVertex;
        deltas.end = deltas.begin + shape.vertexCount;
        return deltas;
    }

    inline void KernelsAddScaled(uint8_t* at, const Vector3f& delta, float weight)
    {
        float v[3];
        std::memcpy(v, at, sizeof(v));
        v[0] += weight * delta.x;
        v[1] += weight * delta.y;
        v[2] += weight * delta.z;
        std::memcpy(at, v, sizeof(v));
    }

    template<int Bones, int Channels>
    void KernelsSkinGeneral(const SkinRecord& record, const void* sourceVertices)
    {
        const int count = record.vertexCount;
        const size_t sourceStride = size_t(record.sourceStride), destinationStride = size_t(record.destinationStride);
        const size_t normalOffset = size_t(record.normalOffset), tangentOffset = size_t(record.tangentOffset);
        const size_t stride = std::min(sourceStride, destinationStride);
        // Every channel access must stay inside a vertex and the scratch vertices.
        if (count <= 0 || stride < 12 || std::max(sourceStride, destinationStride) + 16 > kKernelsScratchBytes ||
            (Channels >= 1 && normalOffset + 12 > stride) || (Channels >= 2 && tangentOffset + 16 > stride))
            return;
        const uint8_t* source = static_cast<const uint8_t*>(sourceVertices);
        uint8_t* destination = static_cast<uint8_t*>(record.destinationVertices);
        const uint8_t* influences = static_cast<const uint8_t*>(record.boneInfluences);

        // The source vertices first, so that the channels the kernel does not skin keep their values.
        if (sourceStride == destinationStride)
            std::memcpy(destination, source, size_t(count) * sourceStride);
        else
            for (int i = 0; i < count; ++i)
                std::memcpy(destination + size_t(i) * destinationStride, source + size_t(i) * sourceStride, stride);

        const size_t last = size_t(count) - 1;
        skinmath::SkinRange<Bones, Channels>(record.pose, source, sourceStride, influences, destination, destinationStride, normalOffset,
                                             tangentOffset, last);
        alignas(16) uint8_t scratchSource[kKernelsScratchBytes] = {};
        alignas(16) uint8_t scratchDestination[kKernelsScratchBytes];
        std::memcpy(scratchSource, source + last * sourceStride, sourceStride);
        std::memcpy(scratchDestination, destination + last * destinationStride, destinationStride);
        skinmath::SkinRange<Bones, Channels>(record.pose, scratchSource, sourceStride, influences + last * skinmath::InfluenceBytes<Bones>(),
                                             scratchDestination, destinationStride, normalOffset, tangentOffset, 1);
        std::memcpy(destination + last * destinationStride, scratchDestination, destinationStride);
    }

    template<int Bones>
    void KernelsSkinForChannels(const SkinRecord& record, const void* source)
    {
        // Without normals only the positions are skinned (tangents without normals stay as copied).
        if (!record.hasNormals)
            KernelsSkinGeneral<Bones, 0>(record, source);
        else if (record.hasTangents)
            KernelsSkinGeneral<Bones, 2>(record, source);
        else
            KernelsSkinGeneral<Bones, 1>(record, source);
    }
}

void ApplyBlendShapes(const SkinRecord& record, void* dest)
{
    if (record.vertexCount <= 0)
        return;
    std::memcpy(dest, record.sourceVertices, size_t(record.vertexCount) * size_t(record.sourceStride));
    if (record.blendShapeData == nullptr)
        return;
    const BlendShapeData& data = *record.blendShapeData;
    KernelsForEachActiveFrame(record, data, [&](int frame, float weight) { ApplyBlendShapeFrame(frame, data, record, dest, weight); });
}

void ApplyBlendShapeFrame(int frame, const BlendShapeData& data, const SkinRecord& record, void* dest, float weight)
{
    const KernelsFrameDeltas deltas = KernelsGetFrame(frame, data, weight);
    if (deltas.shape == nullptr)
        return;
    const bool normals = record.hasNormals && deltas.shape->hasNormals;
    const bool tangents = normals && record.hasTangents && deltas.shape->hasTangents;
    const size_t stride = size_t(record.sourceStride);
    const uint32_t vertexCount = uint32_t(std::max(record.vertexCount, 0));
    uint8_t* vertices = static_cast<uint8_t*>(dest);
    for (const BlendShapeVertex* delta = deltas.begin; delta != deltas.end; ++delta)
    {
        // A delta for a vertex the mesh does not have is skipped.
        if (delta->index >= vertexCount)
            continue;
        uint8_t* v = vertices + size_t(delta->index) * stride;
        KernelsAddScaled(v, delta->vertex, weight);
        if (normals)
            KernelsAddScaled(v + record.normalOffset, delta->normal, weight);
        if (tangents)
            KernelsAddScaled(v + record.tangentOffset, delta->tangent, weight);
    }
}

void SkinVertices(const SkinRecord& record) { SkinVertices(record, record.sourceVertices); }

void SkinVertices(const SkinRecord& record, const void* source)
{
    switch (record.bonesPerVertex)
    {
        case 1: KernelsSkinForChannels<1>(record, source); break;
        case 2: KernelsSkinForChannels<2>(record, source); break;
        case 4: KernelsSkinForChannels<4>(record, source); break;
        default: break;
    }
}

void ApplyBlendShapesToFourVertices(const SkinRecord& record, const uint32_t vertices[4], float* positions, float* normals)
{
    if (record.blendShapeData == nullptr)
        return;
    const BlendShapeData& data = *record.blendShapeData;
    KernelsForEachActiveFrame(record, data, [&](int frame, float weight) {
        ApplyBlendShapeFrameToFourVertices(frame, data, record, vertices, positions, normals, weight);
    });
}

void ApplyBlendShapeFrameToFourVertices(int frame, const BlendShapeData& data, const SkinRecord& record, const uint32_t vertices[4],
                                        float* positions, float* normals, float weight)
{
    const KernelsFrameDeltas deltas = KernelsGetFrame(frame, data, weight);
    if (deltas.shape == nullptr)
        return;
    const bool withNormals = record.hasNormals && deltas.shape->hasNormals && normals != nullptr;
    for (int lane = 0; lane < 4; ++lane)
    {
        // The frame's deltas are sorted by vertex index.
        const BlendShapeVertex* found = std::lower_bound(deltas.begin, deltas.end, vertices[lane],
                                                         [](const BlendShapeVertex& d, uint32_t index) { return d.index < index; });
        if (found == deltas.end || found->index != vertices[lane])
            continue;
        positions[lane] += weight * found->vertex.x;
        positions[4 + lane] += weight * found->vertex.y;
        positions[8 + lane] += weight * found->vertex.z;
        if (withNormals)
        {
            normals[lane] += weight * found->normal.x;
            normals[4 + lane] += weight * found->normal.y;
            normals[8 + lane] += weight * found->normal.z;
        }
    }
}
