#pragma once
// The transform-type classification of a node's local scale, which the hierarchy stores for every
// pose written and the renderers combine along a node's path to choose their code path.
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Math/Vector3.h"

// Classification of a scale (a bit set).
enum TransformType
{
    kTransformTypeNoScale = 0,           // uniform, and some component within 1e-4 of 1
    kTransformTypeUniformScale = 1,      // uniform, positive parity, every component away from 1
    kTransformTypeNonUniformScale = 2,   // components differ, or negative parity
    kTransformTypeOddNegativeScale = 4,  // an odd number of sign bits; always with value 2
};

// The classification of one local scale. Every comparison is made and combined with bit operations,
// so it runs without branches (it is called for each pose written); with SSE the three differences
// and the three distances from 1 are compared four lanes at a time (the fourth repeating the third).
inline int ClassifyLocalScale(const Vector3f& s)
{
    uint32_t x, y, z;
    std::memcpy(&x, &s.x, sizeof(x));
    std::memcpy(&y, &s.y, sizeof(y));
    std::memcpy(&z, &s.z, sizeof(z));
    const int negative = int(((x ^ y ^ z) >> 31) & 1u);
    const float eps = 1e-4f;
#if defined(__SSE2__)
    const __m128 v = _mm_setr_ps(s.x, s.y, s.z, s.z);
    const __m128 r = _mm_setr_ps(s.y, s.z, s.x, s.x);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 epsilon = _mm_set1_ps(eps);
    const int close = _mm_movemask_ps(_mm_cmple_ps(_mm_and_ps(_mm_sub_ps(v, r), magnitude), epsilon)) == 15;
    const int away = _mm_movemask_ps(_mm_cmpgt_ps(_mm_and_ps(_mm_sub_ps(v, _mm_set1_ps(1.0f)), magnitude), epsilon)) == 15;
    const int uniform = close & (negative ^ 1);
    const int nonUnit = away;
#else
    const int uniform = int(std::fabs(s.x - s.y) <= eps) & int(std::fabs(s.y - s.z) <= eps) & int(std::fabs(s.z - s.x) <= eps) &
                        (negative ^ 1);
    const int nonUnit = int(std::fabs(s.x - 1.0f) > eps) & int(std::fabs(s.y - 1.0f) > eps) & int(std::fabs(s.z - 1.0f) > eps);
#endif
    return (uniform & nonUnit) * kTransformTypeUniformScale | (uniform ^ 1) * kTransformTypeNonUniformScale |
           negative * kTransformTypeOddNegativeScale;
}
