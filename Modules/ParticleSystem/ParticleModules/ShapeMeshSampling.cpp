// The mesh sampling cores: four lanes pick a primitive (equally likely, or by size from the nearest
// bucket), gather its corners (skinned by the source's pose), blend them by random weights on an
// edge or inside a triangle, tint by the texture and push the point out along the normal.
#include "Modules/ParticleSystem/ParticleModules/ShapeMeshSampling.h"

#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/ParticleModules/ShapeEmission.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeMultiModeParameter.h"
#include "Runtime/Graphics/Mesh/MeshTypes.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinPreparation.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"

namespace ShapeMeshSampling
{
    constexpr uint32_t kWhite = 0xFFFFFFFFu;

    // Copying the bytes avoids any demand on alignment, as vertex strides and offsets need not
    // suit a float.
    inline float ReadFloat(const uint8_t* p)
    {
        float v;
        std::memcpy(&v, p, sizeof(v));
        return v;
    }

    inline uint32_t FloatToByte(float c)
    {
        // NaN becomes 0.
        const float clamped = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
        // The cast truncates, so the added half rounds to nearest: 0.5 gives 127.5 + 0.5 = 128,
        // and 1.0 gives 255.
        return uint32_t(clamped * 255.0f + 0.5f);
    }

    // A vertex colour as RGBA bytes in memory order.
    template<bool kFloatColors>
    inline uint32_t ReadColor(const ShapeMeshView& view, uint32_t vertex)
    {
        // The product is formed in size_t so that a large vertex number times the stride does not
        // overflow 32 bits. With stride 0 every vertex reads the same default.
        const uint8_t* p = view.data + size_t(vertex) * view.stride;
        if constexpr (kFloatColors)
        {
            const uint8_t bytes[4] = {uint8_t(FloatToByte(ReadFloat(p))), uint8_t(FloatToByte(ReadFloat(p + 4))),
                                      uint8_t(FloatToByte(ReadFloat(p + 8))), uint8_t(FloatToByte(ReadFloat(p + 12)))};
            uint32_t word;
            std::memcpy(&word, bytes, sizeof(word));
            return word;
        }
        else
        {
            uint32_t word;
            std::memcpy(&word, p, sizeof(word));
            return word;
        }
    }

    inline uint32_t SlotColor(const ShapeMeshSource& source, uint32_t entry)
    {
        const uint32_t slot = source.primitives[entry].slot;
        // A primitive whose slot has no colour, including the case of an empty slot table, gets
        // white.
        return slot < source.slotColorCount ? source.slotColors[slot] : kWhite;
    }

    inline uint32_t CornerIndex(const ShapePrimitive& primitive, uint32_t corner)
    {
        // Any corner above 1 reads index2, so callers must keep the corner within the primitive.
        return corner == 0 ? primitive.index0 : (corner == 1 ? primitive.index1 : primitive.index2);
    }

    // Lane k's skin matrix into m (16 floats, element-wise weighted sum of its bones' matrices).
    void SkinMatrix(const SkinPose& pose, uint32_t vertex, float m[16])
    {
        const int32_t count = pose.boneCount;
        auto bone = [&](int32_t index) -> const float* {
            // A bone index outside the pose uses the identity, so that bone's share leaves the
            // vertex where the mesh has it.
            return (index >= 0 && index < count ? pose.boneMatrices[index] : Matrix4x4f::identity).m_Data;
        };
        // The weights are used as stored, without normalising. With weights 0.75 and 0.25 and x
        // translations 0 and 4, the blended translation is 1.
        auto accumulate = [&](const float* weights, const int32_t* indices, int n) {
            for (int e = 0; e < 16; ++e)
                m[e] = 0.0f;
            for (int i = 0; i < n; ++i)
            {
                const float* b = bone(indices[i]);
                for (int e = 0; e < 16; ++e)
                    m[e] += weights[i] * b[e];
            }
        };
        if (pose.bonesPerVertex == 1)
        {
            // With one bone per vertex the influences are a plain array of indices without
            // weights, so the matrix is copied whole.
            const int32_t* indices = static_cast<const int32_t*>(pose.boneInfluences);
            std::memcpy(m, bone(indices[vertex]), sizeof(float) * 16);
        }
        else if (pose.bonesPerVertex == 2)
        {
            const BoneWeights2& w = static_cast<const BoneWeights2*>(pose.boneInfluences)[vertex];
            accumulate(w.weight, w.boneIndex, 2);
        }
        else
        {
            // Skin lets only 1, 2 and 4 bones through, so this branch means four. A new count
            // needs its own branch here, or the influences would be read with the wrong element
            // size.
            const BoneWeights4& w = static_cast<const BoneWeights4*>(pose.boneInfluences)[vertex];
            accumulate(w.weight, w.boneIndex, 4);
        }
    }

    // Blend shapes come first and bones second, so the bone matrices act on the already deformed
    // position and normal. Both steps work in place on the gathered lanes.
    void Skin(const SkinPose& pose, ShapeMeshCorners& out)
    {
        if (pose.activeBlendShapeCount > 0)
            ApplyBlendShapes4(pose, out.vertex, &out.position[0][0], &out.normal[0][0]);
        if (!pose.hasBones || (pose.bonesPerVertex != 1 && pose.bonesPerVertex != 2 && pose.bonesPerVertex != 4))
            return;
        for (int k = 0; k < 4; ++k)
        {
            float m[16];
            SkinMatrix(pose, out.vertex[k], m);
            // The inputs are copied first because the loop below overwrites the components one row
            // at a time while later rows still need all three.
            const float px = out.position[0][k], py = out.position[1][k], pz = out.position[2][k];
            const float nx = out.normal[0][k], ny = out.normal[1][k], nz = out.normal[2][k];
            for (int r = 0; r < 3; ++r)
            {
                // The matrix is stored by columns, with the translation in elements 12 to 14. The
                // normal leaves the translation out and is not normalised again, so a scaling bone
                // changes its length.
                out.position[r][k] = m[r] * px + m[4 + r] * py + m[8 + r] * pz + m[12 + r];
                out.normal[r][k] = m[r] * nx + m[4 + r] * ny + m[8 + r] * nz;
            }
        }
    }

    // Reads one corner per lane, each lane with its own primitive and corner number. Nothing is
    // range checked here: entries must lie below the primitive count and the vertex indices inside
    // the channels.
    template<bool kFloatColors>
    void Gather(const ShapeMeshSource& source, const uint32_t entries[4], const uint32_t corners[4], ShapeMeshCorners& out)
    {
        for (int k = 0; k < 4; ++k)
        {
            const uint32_t vertex = CornerIndex(source.primitives[entries[k]], corners[k]);
            out.vertex[k] = vertex;
            const uint8_t* p = source.position.data + size_t(vertex) * source.position.stride;
            const uint8_t* n = source.normal.data + size_t(vertex) * source.normal.stride;
            for (int c = 0; c < 3; ++c)
            {
                out.position[c][k] = ReadFloat(p + 4 * c);
                out.normal[c][k] = ReadFloat(n + 4 * c);
            }
            out.color[k] = ReadColor<kFloatColors>(source.color, vertex);
            if (source.texture != nullptr)
            {
                const uint8_t* t = source.uv.data + size_t(vertex) * source.uv.stride;
                out.uv[0][k] = ReadFloat(t);
                out.uv[1][k] = ReadFloat(t + 4);
            }
            else
            {
                // Zeros keep the later blend of texture coordinates from reading uninitialised
                // values; Finish ignores them without a texture.
                out.uv[0][k] = 0.0f;
                out.uv[1][k] = 0.0f;
            }
        }
        // Skinning waits until all four lanes are filled, as the blend shapes are applied to the
        // four vertices together.
        if (source.skinPose != nullptr)
            Skin(*source.skinPose, out);
    }

    // The texture tint, then the push along the normal: the steps every core ends with.
    void Finish(const ShapeMeshSource& source, const float uv[2][4], ShapeMeshSamples& out)
    {
        if (source.texture != nullptr)
        {
            float u[4], v[4];
            for (int k = 0; k < 4; ++k)
            {
                // The slight shrink keeps a coordinate of exactly 1 at the far edge: it becomes
                // 0.9999 rather than wrapping to 0. The fraction then repeats the texture, so 1.25
                // gives 0.249875 and -0.25 gives 0.750025.
                const float su = uv[0][k] * 0.9999f, sv = uv[1][k] * 0.9999f;
                u[k] = su - ShapeFloor(su);
                v[k] = sv - ShapeFloor(sv);
            }
            ColorRGBA32 texels[4];
            source.texture->Fetch4(u, v, texels);
            for (int k = 0; k < 4; ++k)
            {
                uint32_t texel;
                std::memcpy(&texel, &texels[k], sizeof(texel));
                out.color[k] = ShapeMeshMultiplyColors(out.color[k], texel);
            }
        }
        // The push uses the normal at whatever length it has, and happens in shape space, so the
        // shape's scale applied afterwards stretches it too.
        const float offset = source.normalOffset;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
                out.position[c][k] += out.normal[c][k] * offset;
    }

    // Primitives are picked with equal chance whatever their size, so a vertex shared by many
    // primitives comes up more often than one used once.
    template<bool kFloatColors>
    void SampleVertex(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out)
    {
        uint32_t entries[4] = {0, 0, 0, 0}, corners[4] = {0, 0, 0, 0}, bits[4];
        // The test keeps the modulo from dividing by zero and takes no draw in that case.
        if (source.primitiveCount != 0)
        {
            ShapeRandomStep4(random, bits);
            for (int k = 0; k < 4; ++k)
                entries[k] = bits[k] % source.primitiveCount;
        }
        // Without a positive corner count every lane stays on corner 0 and the second draw is not
        // taken.
        if (source.verticesPerPrimitive > 0)
        {
            ShapeRandomStep4(random, bits);
            for (int k = 0; k < 4; ++k)
                corners[k] = bits[k] % uint32_t(source.verticesPerPrimitive);
        }
        ShapeMeshCorners corner;
        Gather<kFloatColors>(source, entries, corners, corner);
        std::memcpy(out.position, corner.position, sizeof(out.position));
        std::memcpy(out.normal, corner.normal, sizeof(out.normal));
        // Stride 0 marks the default colour view, in which case the primitive's slot colour
        // replaces the vertex colour.
        for (int k = 0; k < 4; ++k)
            out.color[k] = source.color.stride != 0 ? corner.color[k] : SlotColor(source, entries[k]);
        Finish(source, corner.uv, out);
    }

    // The edge and triangle cores after their weights: the corners blended by them.
    template<bool kFloatColors>
    void SampleBlended(const ShapeMeshSource& source, const uint32_t entries[4], const float weights[3][4], ShapeMeshSamples& out)
    {
        // All three corners are gathered and skinned before blending, so the point lies on the
        // deformed surface.
        ShapeMeshCorners corners[3];
        for (uint32_t c = 0; c < 3; ++c)
        {
            const uint32_t which[4] = {c, c, c, c};
            Gather<kFloatColors>(source, entries, which, corners[c]);
        }
        float uv[2][4];
        for (int k = 0; k < 4; ++k)
        {
            for (int a = 0; a < 3; ++a)
            {
                out.position[a][k] = 0.0f;
                out.normal[a][k] = 0.0f;
                for (int c = 0; c < 3; ++c)
                {
                    out.position[a][k] += weights[c][k] * corners[c].position[a][k];
                    // The blended normal is not normalised: halfway between two perpendicular unit
                    // normals its length is about 0.71, and the push along it shrinks alike.
                    out.normal[a][k] += weights[c][k] * corners[c].normal[a][k];
                }
            }
            for (int a = 0; a < 2; ++a)
                uv[a][k] = weights[0][k] * corners[0].uv[a][k] + weights[1][k] * corners[1].uv[a][k] +
                           weights[2][k] * corners[2].uv[a][k];
            if (source.color.stride == 0)
            {
                out.color[k] = SlotColor(source, entries[k]);
                // Only the blend of vertex colours is skipped; the texture tint still reaches this
                // lane in Finish after the loop.
                continue;
            }
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int c = 0; c < 3; ++c)
            {
                // Colours are blended in whole bytes, and the weight's fraction is cut off: 0.5
                // becomes 127 and 0.25 becomes 63.
                const uint32_t weight = uint32_t(int32_t(weights[c][k] * 255.0f));
                for (uint32_t b = 0; b < 4; ++b)
                    sum[b] += ShapeMeshMultiplyBytes((corners[c].color[k] >> (8 * b)) & 0xFFu, weight);
            }
            uint32_t color = 0;
            // The cap must come before the shift, since a sum above 255 would spill into the next
            // channel's byte.
            for (uint32_t b = 0; b < 4; ++b)
                color |= (sum[b] > 255u ? 255u : sum[b]) << (8 * b);
            out.color[k] = color;
        }
        Finish(source, uv, out);
    }

    inline float Clamp01(float x)
    {
        return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    }

    // One draw per lane, taken before the draws for the weights. Changing that order changes which
    // particles a given random state produces.
    void PickBySize4(const ShapeMeshSource& source, RandomX4& random, uint32_t entries[4])
    {
        float u[4];
        ShapeRandom01x4(random, u);
        for (int k = 0; k < 4; ++k)
            entries[k] = ShapeMeshPickBySize(source, u[k]);
    }

    template<bool kFloatColors>
    void SampleEdge(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out)
    {
        uint32_t entries[4];
        PickBySize4(source, random, entries);
        float u[4];
        ShapeRandom01x4(random, u);
        float weights[3][4];
        for (int k = 0; k < 4; ++k)
        {
            // Stretches the draw over the closed path from corner 0 to 1 to 2 and back to 0, one
            // unit per edge, so the three edges are equally likely whatever their lengths. For u =
            // 0.5, a is 1.5 and the weights are 0, 0.5, 0.5, the middle of the second edge. For u
            // = 0.9, a is 2.7 and they are 0.7, 0, 0.3.
            const float a = 3.0f * u[k];
            weights[0][k] = Clamp01(1.0f - a) + Clamp01(a - 2.0f);
            weights[1][k] = Clamp01(a) - Clamp01(a - 1.0f);
            weights[2][k] = Clamp01(a - 1.0f) - Clamp01(a - 2.0f);
        }
        SampleBlended<kFloatColors>(source, entries, weights, out);
    }

    template<bool kFloatColors>
    void SampleTriangle(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out)
    {
        uint32_t entries[4];
        PickBySize4(source, random, entries);
        float u[4], v[4];
        ShapeRandom01x4(random, u);
        ShapeRandom01x4(random, v);
        float weights[3][4];
        for (int k = 0; k < 4; ++k)
        {
            float a = u[k], b = v[k];
            // Two independent draws cover a square, twice the triangle's share. Folding the outer
            // half back keeps the points evenly spread: 0.8 and 0.6 become 0.2 and 0.4, leaving
            // 0.4 for the third corner, where unfolded they would leave -0.4.
            if (a + b > 1.0f)
            {
                a = 1.0f - a;
                b = 1.0f - b;
            }
            weights[0][k] = a;
            weights[1][k] = b;
            weights[2][k] = 1.0f - a - b;
        }
        SampleBlended<kFloatColors>(source, entries, weights, out);
    }
}

// Finds the primitive whose stretch of the running size total contains u times the total. With
// sizes 1, 2, 3 and u = 0.25 the target is 1.5; the sum passes 1, then 3, and entry 1 is returned.
// Buckets only shorten the walk by giving a nearer starting point.
uint32_t ShapeMeshPickBySize(const ShapeMeshSource& source, float u)
{
    const float target = source.totalSize * u;
    const uint32_t count = source.primitiveCount;
    float sum = 0.0f;
    uint32_t start = 0;
    if (source.bucketCount != 0)
    {
        // Rounds to the nearest bucket, so the start may lie on either side of the target. With 8
        // buckets, u = 0.3 gives 2.4 and bucket 2, while u = 0.97 gives 7.76, rounds to 8 and is
        // cut to the last bucket, 7.
        float b = std::nearbyint(u * float(source.bucketCount));
        b = b < 0.0f ? 0.0f : b;
        uint32_t bucket = uint32_t(b);
        if (bucket > source.bucketCount - 1)
            bucket = source.bucketCount - 1;
        // The bucket's start must equal the summed sizes of the primitives before its entry, as
        // both walks continue the sum from there.
        sum = source.buckets[bucket].start;
        const int32_t entry = source.buckets[bucket].entry;
        // The entry may equal the count, one past the last primitive, because the backward walk
        // reads k - 1.
        start = entry < 0 ? 0u : (uint32_t(entry) > count ? count : uint32_t(entry));
    }
    if (sum <= target)
    {
        for (uint32_t k = start; k < count; ++k)
        {
            sum += source.primitives[k].size;
            if (sum >= target)
                return k;
        }
    }
    else
    {
        // The start lies past the target, so sizes are taken off until the sum drops below it.
        // With sizes 1, 2, 3, entry 2, start 3 and target 2.5, removing size 2 leaves 1, and entry
        // 1 is returned.
        for (uint32_t k = start; k > 0; --k)
        {
            sum -= source.primitives[k - 1].size;
            if (sum < target)
                return k - 1;
        }
    }
    // Reached when a walk runs out. For a target of 0 the backward sum comes down to 0 but not
    // below it, and the first primitive is the right answer.
    return 0;
}

// Gives the corners after skinning but before any tint or push along the normal, which belong to
// Finish.
void GatherMeshCornersFloatColors(const ShapeMeshSource& source, const uint32_t entries[4], const uint32_t corners[4],
                                  ShapeMeshCorners& out)
{
    ShapeMeshSampling::Gather<true>(source, entries, corners, out);
}

void GatherMeshCornersByteColors(const ShapeMeshSource& source, const uint32_t entries[4], const uint32_t corners[4],
                                 ShapeMeshCorners& out)
{
    ShapeMeshSampling::Gather<false>(source, entries, corners, out);
}

// The six samplers share one signature, so the emitter can hold its choice in a single function
// pointer.
void SampleMeshVertexFloatColors(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out)
{
    ShapeMeshSampling::SampleVertex<true>(source, random, out);
}

void SampleMeshVertexByteColors(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out)
{
    ShapeMeshSampling::SampleVertex<false>(source, random, out);
}

// Takes two draws per lane from the generator: one for the primitive, one for the place along its
// outline.
void SampleMeshEdgeFloatColors(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out)
{
    ShapeMeshSampling::SampleEdge<true>(source, random, out);
}

void SampleMeshEdgeByteColors(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out)
{
    ShapeMeshSampling::SampleEdge<false>(source, random, out);
}

// Takes three draws per lane: one for the primitive and two for the point inside it.
void SampleMeshTriangleFloatColors(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out)
{
    ShapeMeshSampling::SampleTriangle<true>(source, random, out);
}

void SampleMeshTriangleByteColors(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out)
{
    ShapeMeshSampling::SampleTriangle<false>(source, random, out);
}
