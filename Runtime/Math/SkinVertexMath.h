#pragma once
// The per-vertex step of CPU skinning, shared by the packed routines (MatrixKernels.cpp) and the
// general kernels of any stride (Runtime/Graphics/Mesh/SkinKernels.cpp), so that both compute the
// same floats in the same order. Include it only from those sources.
//
// Every channel is read and written as 16 bytes: the position at the vertex start, the normal and
// the tangent at their offsets. The fourth float written with the position and the normal is the
// source float that follows them, the tangent's is its w. Callers keep the 16-byte accesses inside
// their buffers (the last vertex goes through a scratch copy).
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

#include "Runtime/Math/Matrix4x4.h"

namespace skinmath
{
#if defined(__SSE2__)
    typedef __m128 V;
    inline V Load(const void* p) { return _mm_loadu_ps(static_cast<const float*>(p)); }
    inline void Store(void* p, V v) { _mm_storeu_ps(static_cast<float*>(p), v); }
    inline V Splat(float f) { return _mm_set1_ps(f); }
    inline V Add(V a, V b) { return _mm_add_ps(a, b); }
    inline V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    template<int i>
    inline V Lane(V a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(i, i, i, i)); }
    // x, y, z of a and w of b.
    inline V KeepW(V a, V b)
    {
        const V zw = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 3, 2, 2));  // a.z, a.z, b.w, b.w
        return _mm_shuffle_ps(a, zw, _MM_SHUFFLE(2, 0, 1, 0));
    }
#elif defined(__ARM_NEON)
    typedef float32x4_t V;
    inline V Load(const void* p) { return vld1q_f32(static_cast<const float*>(p)); }
    inline void Store(void* p, V v) { vst1q_f32(static_cast<float*>(p), v); }
    inline V Splat(float f) { return vdupq_n_f32(f); }
    inline V Add(V a, V b) { return vaddq_f32(a, b); }
    inline V Mul(V a, V b) { return vmulq_f32(a, b); }
    template<int i>
    inline V Lane(V a) { return vdupq_n_f32(vgetq_lane_f32(a, i)); }
    inline V KeepW(V a, V b) { return vsetq_lane_f32(vgetq_lane_f32(b, 3), a, 3); }
#else
    struct V
    {
        float v[4];
    };
    inline V Load(const void* p)
    {
        V r;
        std::memcpy(r.v, p, 16);
        return r;
    }
    inline void Store(void* p, V v) { std::memcpy(p, v.v, 16); }
    inline V Splat(float f) { return V{{f, f, f, f}}; }
    inline V Add(V a, V b) { return V{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}}; }
    inline V Mul(V a, V b) { return V{{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}}; }
    template<int i>
    inline V Lane(V a) { return Splat(a.v[i]); }
    inline V KeepW(V a, V b) { return V{{a.v[0], a.v[1], a.v[2], b.v[3]}}; }
#endif

    // The blended skinning matrix, by columns.
    struct Columns
    {
        V c[4];
    };

    inline void LoadBone(const Matrix4x4f& m, Columns& out)
    {
        for (int j = 0; j < 4; ++j)
            out.c[j] = Load(m.m_Data + 4 * j);
    }

    // The influence record of one vertex: 1 bone: its index; 2 bones: two weights then two indices;
    // 4 bones: four weights then four indices (signed 32-bit indices, float weights).
    template<int Bones>
    inline constexpr size_t InfluenceBytes() { return Bones == 1 ? 4 : Bones == 2 ? 16 : 32; }

    template<int Bones>
    inline void BlendBones(const Matrix4x4f* pose, const uint8_t* influence, Columns& out)
    {
        if constexpr (Bones == 1)
        {
            int32_t index;
            std::memcpy(&index, influence, 4);
            LoadBone(pose[index], out);
        }
        else
        {
            float weights[Bones];
            int32_t indices[Bones];
            std::memcpy(weights, influence, sizeof(weights));
            std::memcpy(indices, influence + sizeof(weights), sizeof(indices));
            const float* m0 = pose[indices[0]].m_Data;
            const float* m1 = pose[indices[1]].m_Data;
            const V w0 = Splat(weights[0]), w1 = Splat(weights[1]);
            if constexpr (Bones == 2)
            {
                for (int j = 0; j < 4; ++j)
                    out.c[j] = Add(Mul(Load(m0 + 4 * j), w0), Mul(Load(m1 + 4 * j), w1));
            }
            else
            {
                // Summed in pairs: (w0 M0 + w1 M1) + (w2 M2 + w3 M3).
                const float* m2 = pose[indices[2]].m_Data;
                const float* m3 = pose[indices[3]].m_Data;
                const V w2 = Splat(weights[2]), w3 = Splat(weights[3]);
                for (int j = 0; j < 4; ++j)
                    out.c[j] = Add(Add(Mul(Load(m0 + 4 * j), w0), Mul(Load(m1 + 4 * j), w1)),
                                   Add(Mul(Load(m2 + 4 * j), w2), Mul(Load(m3 + 4 * j), w3)));
            }
        }
    }

    // The direction d (x, y, z) through the 3x3 part, and the point p (x, y, z, 1) through the whole.
    inline V Direction(const Columns& m, V d)
    {
        return Add(Add(Mul(m.c[0], Lane<0>(d)), Mul(m.c[1], Lane<1>(d))), Mul(m.c[2], Lane<2>(d)));
    }
    inline V Point(const Columns& m, V p)
    {
        return Add(Add(Mul(m.c[0], Lane<0>(p)), Mul(m.c[1], Lane<1>(p))), Add(Mul(m.c[2], Lane<2>(p)), m.c[3]));
    }

    // Channels: 0 position, 1 position and normal, 2 position, normal and tangent. The writes go
    // position, normal, tangent so that in a packed vertex each later write replaces the spilled
    // fourth float of the one before. Packed: the stream is the packed layout of the channel set
    // and the vertices are skinned in order, so that every spilled float is overwritten afterwards
    // (by the next channel or the next vertex) and need not be kept; the bytes written in the end
    // are the same.
    template<int Channels, bool Packed = false>
    inline void SkinVertex(const Columns& m, const uint8_t* source, uint8_t* destination, size_t normalOffset, size_t tangentOffset)
    {
        if constexpr (Packed)
        {
            const V p = Load(source);
            V normal, tangent;
            if constexpr (Channels >= 1)
                normal = Load(source + 12);
            if constexpr (Channels >= 2)
                tangent = Load(source + 24);
            Store(destination, Point(m, p));
            if constexpr (Channels >= 1)
                Store(destination + 12, Direction(m, normal));
            if constexpr (Channels >= 2)
                Store(destination + 24, KeepW(Direction(m, tangent), tangent));
            return;
        }
        const V p = Load(source);
        V normal, tangent;
        if constexpr (Channels >= 1)
            normal = Load(source + normalOffset);
        if constexpr (Channels >= 2)
            tangent = Load(source + tangentOffset);
        Store(destination, KeepW(Point(m, p), p));
        if constexpr (Channels >= 1)
            Store(destination + normalOffset, KeepW(Direction(m, normal), normal));
        if constexpr (Channels >= 2)
            Store(destination + tangentOffset, KeepW(Direction(m, tangent), tangent));
    }

    // Skins count vertices, every 16-byte access inside the vertices (see the note above).
    template<int Bones, int Channels, bool Packed = false>
    inline void SkinRange(const Matrix4x4f* pose, const uint8_t* source, size_t sourceStride, const uint8_t* influences, uint8_t* destination,
                          size_t destinationStride, size_t normalOffset, size_t tangentOffset, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            Columns m;
            BlendBones<Bones>(pose, influences, m);
            SkinVertex<Channels, Packed>(m, source, destination, normalOffset, tangentOffset);
            source += sourceStride;
            destination += destinationStride;
            influences += InfluenceBytes<Bones>();
        }
    }
}
