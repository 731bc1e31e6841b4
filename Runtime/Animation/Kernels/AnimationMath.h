#pragma once
// The lane math of the animation kernels: quaternions (x, y, z, w; w the scalar part) and xforms on
// whole four-lane values, the polynomial sine and cosine, Euler angles to quaternions, and the
// weighted accumulation of rotations. Every operation is written once over a lane set: SSE2 where the
// compiler offers it, plain floats otherwise; both give the same results to float precision, and the
// tests run the two side by side. Reciprocals and reciprocal square roots start from the hardware
// estimate and take two Newton-Raphson steps.
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Animation/MathTypes.h"

namespace jorvane
{
namespace lanes
{
    // The plain form: four floats.
    struct Scalar
    {
        struct V
        {
            float v[4];
        };
        static V Set(float x, float y, float z, float w) { return V{{x, y, z, w}}; }
        static V Splat(float f) { return V{{f, f, f, f}}; }
        static V Load(const float4& a) { return V{{a.x, a.y, a.z, a.w}}; }
        static V Load(const float3& a) { return V{{a.x, a.y, a.z, a.w}}; }
        static float4 Store4(V a) { return float4(a.v[0], a.v[1], a.v[2], a.v[3]); }
        static float3 Store3(V a)
        {
            float3 r(a.v[0], a.v[1], a.v[2]);
            r.w = a.v[3];
            return r;
        }
        static float X(V a) { return a.v[0]; }
        static float W(V a) { return a.v[3]; }
        template<class F>
        static V Map(V a, V b, F f)
        {
            return V{{f(a.v[0], b.v[0]), f(a.v[1], b.v[1]), f(a.v[2], b.v[2]), f(a.v[3], b.v[3])}};
        }
        static V Add(V a, V b) { return Map(a, b, [](float p, float q) { return p + q; }); }
        static V Sub(V a, V b) { return Map(a, b, [](float p, float q) { return p - q; }); }
        static V Mul(V a, V b) { return Map(a, b, [](float p, float q) { return p * q; }); }
        static V Min(V a, V b) { return Map(a, b, [](float p, float q) { return q < p ? q : p; }); }
        static V Max(V a, V b) { return Map(a, b, [](float p, float q) { return q > p ? q : p; }); }
        template<int i0, int i1, int i2, int i3>
        static V Swizzle(V a) { return V{{a.v[i0], a.v[i1], a.v[i2], a.v[i3]}}; }
        // Flips the sign of each lane whose sign lane in s is set.
        static V XorSign(V a, V s)
        {
            V r;
            for (int i = 0; i < 4; ++i)
                r.v[i] = std::signbit(s.v[i]) ? -a.v[i] : a.v[i];
            return r;
        }
        // 0 where the lane of a is below 1e-9 in magnitude, else 1 / a.
        static V RcpOrZero(V a)
        {
            V r;
            for (int i = 0; i < 4; ++i)
                r.v[i] = std::fabs(a.v[i]) < 1e-9f ? 0.0f : 1.0f / a.v[i];
            return r;
        }
        static V RsqrtSplat(float f) { return Splat(1.0f / std::sqrt(f)); }
        // The nearest integer of each lane (ties away from the sign), by 2^23 carrying the sign.
        static V Nearest(V a)
        {
            V r;
            for (int i = 0; i < 4; ++i)
            {
                const float magic = std::copysign(8388608.0f, a.v[i]);
                r.v[i] = (a.v[i] + magic) - magic;
            }
            return r;
        }
        static V Abs(V a)
        {
            V r;
            for (int i = 0; i < 4; ++i)
                r.v[i] = std::fabs(a.v[i]);
            return r;
        }
    };

#if defined(__SSE2__)
    struct Sse2
    {
        typedef __m128 V;
        static V Set(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }
        static V Splat(float f) { return _mm_set1_ps(f); }
        static V Load(const float4& a) { return _mm_load_ps(&a.x); }
        static V Load(const float3& a) { return _mm_load_ps(&a.x); }
        static float4 Store4(V a)
        {
            float4 r;
            _mm_store_ps(&r.x, a);
            return r;
        }
        static float3 Store3(V a)
        {
            float3 r;
            _mm_store_ps(&r.x, a);
            return r;
        }
        static float X(V a) { return _mm_cvtss_f32(a); }
        static float W(V a) { return _mm_cvtss_f32(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3))); }
        static V Add(V a, V b) { return _mm_add_ps(a, b); }
        static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
        static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
        static V Min(V a, V b) { return _mm_min_ps(a, b); }
        static V Max(V a, V b) { return _mm_max_ps(a, b); }
        template<int i0, int i1, int i2, int i3>
        static V Swizzle(V a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(i3, i2, i1, i0)); }
        static V XorSign(V a, V s) { return _mm_xor_ps(a, _mm_and_ps(s, _mm_set1_ps(-0.0f))); }
        static V RcpOrZero(V a)
        {
            const V estimate = _mm_rcp_ps(a);
            const V two = _mm_set1_ps(2.0f);
            V r = _mm_mul_ps(estimate, _mm_sub_ps(two, _mm_mul_ps(a, estimate)));
            r = _mm_mul_ps(r, _mm_sub_ps(two, _mm_mul_ps(a, r)));
            const V small = _mm_cmplt_ps(Abs(a), _mm_set1_ps(1e-9f));
            return _mm_andnot_ps(small, r);
        }
        static V RsqrtSplat(float f)
        {
            const V x = _mm_set1_ps(f);
            const V half = _mm_set1_ps(0.5f), three = _mm_set1_ps(3.0f);
            V r = _mm_rsqrt_ps(x);
            r = _mm_mul_ps(_mm_mul_ps(half, r), _mm_sub_ps(three, _mm_mul_ps(_mm_mul_ps(x, r), r)));
            r = _mm_mul_ps(_mm_mul_ps(half, r), _mm_sub_ps(three, _mm_mul_ps(_mm_mul_ps(x, r), r)));
            return r;
        }
        static V Nearest(V a)
        {
            const V magic = _mm_or_ps(_mm_set1_ps(8388608.0f), _mm_and_ps(a, _mm_set1_ps(-0.0f)));
            return _mm_sub_ps(_mm_add_ps(a, magic), magic);
        }
        static V Abs(V a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    };
    typedef Sse2 Default;
#else
    typedef Scalar Default;
#endif

    // ---- The operations, once over a lane set ----

    template<class L>
    struct Ops
    {
        typedef typename L::V V;

        static V Dot4(V a, V b)
        {
            const V m = L::Mul(a, b);
            const V s = L::Add(m, L::template Swizzle<1, 0, 3, 2>(m));
            return L::Add(s, L::template Swizzle<2, 3, 0, 1>(s));
        }
        // Lane w of both operands taken as 0; the result's w lane is 0.
        static V Cross(V a, V b)
        {
            const V a1 = L::template Swizzle<1, 2, 0, 3>(a), b1 = L::template Swizzle<1, 2, 0, 3>(b);
            const V c = L::Sub(L::Mul(a, b1), L::Mul(a1, b));
            return L::template Swizzle<1, 2, 0, 3>(c);
        }
        static V QuatMul(V a, V b)
        {
            const V signs = L::Set(1, 1, 1, -1);
            V r = L::Mul(L::template Swizzle<3, 3, 3, 3>(a), b);
            r = L::Add(r, L::XorSign(L::Mul(L::template Swizzle<0, 1, 2, 0>(a), L::template Swizzle<3, 3, 3, 0>(b)), signs));
            r = L::Add(r, L::XorSign(L::Mul(L::template Swizzle<1, 2, 0, 1>(a), L::template Swizzle<2, 0, 1, 1>(b)), signs));
            return L::Sub(r, L::Mul(L::template Swizzle<2, 0, 1, 2>(a), L::template Swizzle<1, 2, 0, 2>(b)));
        }
        static V QuatConj(V q) { return L::XorSign(q, L::Set(-1, -1, -1, 1)); }
        static V QuatMulVec(V q, V v)
        {
            const V uw = L::Mul(q, L::Set(1, 1, 1, 0));
            const V two = L::Splat(2.0f);
            const V c = Cross(uw, v);
            const V w2 = L::Mul(two, L::template Swizzle<3, 3, 3, 3>(q));
            return L::Add(v, L::Add(L::Mul(w2, c), L::Mul(two, Cross(uw, c))));
        }
        static V QuatNormalize(V q) { return L::Mul(q, L::RsqrtSplat(L::X(Dot4(q, q)))); }
        static V QuatNormalizeSafe(V q)
        {
            const float d = L::X(Dot4(q, q));
            if (!(d > 1e-30f))
                return L::Set(0, 0, 0, 1);
            return L::Mul(q, L::Splat(1.0f / std::sqrt(d)));
        }
        static V QuatAlign(V r, V q) { return L::XorSign(q, Dot4(r, q)); }
        static V QuatLerp(V a, V b, float t) { return QuatNormalize(L::Add(a, L::Mul(L::Splat(t), L::Sub(QuatAlign(a, b), a)))); }

        // Lane 0 the sine and lane 1 the cosine of the angle.
        static V SinCos(float angle)
        {
            const float turns = angle * 0.15915494f;
            const V u = L::Set(turns - 0.25f, turns, turns - 0.25f, turns);
            const V h = L::Sub(L::Splat(0.25f), L::Abs(L::Sub(u, L::Nearest(u))));
            const V h2 = L::Mul(h, h);
            V p = L::Splat(39.657032f);
            p = L::Add(L::Mul(p, h2), L::Splat(-76.56862f));
            p = L::Add(L::Mul(p, h2), L::Splat(81.60182f));
            p = L::Add(L::Mul(p, h2), L::Splat(-41.34166f));
            p = L::Add(L::Mul(p, h2), L::Splat(6.283185f));
            return L::Mul(h, p);
        }
    };
}

    // ---- Value helpers ----

    inline float4 quatIdentity() { return float4(0, 0, 0, 1); }
    inline xform xformIdentity() { return xform(); }
    inline float4 to4(const float3& v) { return float4(v.x, v.y, v.z, v.w); }
    inline float3 to3(const float4& v)
    {
        float3 r(v.x, v.y, v.z);
        r.w = v.w;
        return r;
    }

    inline float3 operator+(const float3& a, const float3& b) { float3 r(a.x + b.x, a.y + b.y, a.z + b.z); r.w = a.w + b.w; return r; }
    inline float3 operator-(const float3& a, const float3& b) { float3 r(a.x - b.x, a.y - b.y, a.z - b.z); r.w = a.w - b.w; return r; }
    inline float3 operator-(const float3& a) { float3 r(-a.x, -a.y, -a.z); r.w = -a.w; return r; }
    inline float3 operator*(const float3& a, float s) { float3 r(a.x * s, a.y * s, a.z * s); r.w = a.w * s; return r; }
    inline float3 operator*(float s, const float3& a) { return a * s; }
    inline float3 operator*(const float3& a, const float3& b) { float3 r(a.x * b.x, a.y * b.y, a.z * b.z); r.w = a.w * b.w; return r; }
    inline float4 operator+(const float4& a, const float4& b) { return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
    inline float4 operator-(const float4& a, const float4& b) { return float4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
    inline float4 operator-(const float4& a) { return float4(-a.x, -a.y, -a.z, -a.w); }
    inline float4 operator*(const float4& a, float s) { return float4(a.x * s, a.y * s, a.z * s, a.w * s); }
    inline float4 operator*(float s, const float4& a) { return a * s; }
    inline float dot(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    inline float dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    inline float3 cross(const float3& a, const float3& b) { return float3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
    inline float length(const float3& a) { return std::sqrt(dot(a, a)); }
    inline float3 lerp(const float3& a, const float3& b, float t) { return a + (b - a) * t; }
    inline bool signBit(float f) { return std::signbit(f); }

    // ---- Quaternions and xforms ----

    // The Hamilton product: b applied first.
    inline float4 quatMul(const float4& a, const float4& b)
    {
        typedef lanes::Default L;
        return L::Store4(lanes::Ops<L>::QuatMul(L::Load(a), L::Load(b)));
    }
    inline float4 quatConj(const float4& q) { return float4(-q.x, -q.y, -q.z, q.w); }
    inline float3 quatMulVec(const float4& q, const float3& v)
    {
        typedef lanes::Default L;
        return L::Store3(lanes::Ops<L>::QuatMulVec(L::Load(q), L::Load(v)));
    }
    inline float4 quatNormalize(const float4& q)
    {
        typedef lanes::Default L;
        return L::Store4(lanes::Ops<L>::QuatNormalize(L::Load(q)));
    }
    inline float4 quatNormalizeSafe(const float4& q)
    {
        typedef lanes::Default L;
        return L::Store4(lanes::Ops<L>::QuatNormalizeSafe(L::Load(q)));
    }
    inline float4 quatAlign(const float4& reference, const float4& q) { return std::signbit(dot(reference, q)) ? -q : q; }
    inline float4 quatLerp(const float4& a, const float4& b, float t)
    {
        typedef lanes::Default L;
        return L::Store4(lanes::Ops<L>::QuatLerp(L::Load(a), L::Load(b), t));
    }

    // b, local to a, in a's parent space.
    inline xform xformMul(const xform& a, const xform& b)
    {
        typedef lanes::Default L;
        typedef lanes::Ops<L> O;
        const typename L::V aq = L::Load(a.q), as = L::Load(a.s);
        xform r;
        r.t = L::Store3(L::Add(L::Load(a.t), O::QuatMulVec(aq, L::Mul(as, L::Load(b.t)))));
        r.q = L::Store4(O::QuatMul(aq, L::Load(b.q)));
        r.s = L::Store3(L::Mul(as, L::Load(b.s)));
        return r;
    }
    // b in a's local space (a lane of a.s below 1e-9 in magnitude gives 0 in the matching lanes).
    inline xform xformInvMul(const xform& a, const xform& b)
    {
        typedef lanes::Default L;
        typedef lanes::Ops<L> O;
        const typename L::V inverse = O::QuatConj(L::Load(a.q)), r = L::RcpOrZero(L::Load(a.s));
        xform x;
        x.t = L::Store3(L::Mul(O::QuatMulVec(inverse, L::Sub(L::Load(b.t), L::Load(a.t))), r));
        x.q = L::Store4(O::QuatMul(inverse, L::Load(b.q)));
        x.s = L::Store3(L::Mul(L::Load(b.s), r));
        return x;
    }
    // The point p of a's parent space in a's local space.
    inline float3 xformInvMulVec(const xform& a, const float3& p)
    {
        typedef lanes::Default L;
        typedef lanes::Ops<L> O;
        return L::Store3(L::Mul(O::QuatMulVec(O::QuatConj(L::Load(a.q)), L::Sub(L::Load(p), L::Load(a.t))), L::RcpOrZero(L::Load(a.s))));
    }
    inline float3 xformMulVec(const xform& a, const float3& p) { return a.t + quatMulVec(a.q, a.s * p); }
    // The reflection in the YZ plane: t.x, q.y and q.z negated.
    inline xform xformMirror(const xform& x)
    {
        xform m = x;
        m.t.x = -m.t.x;
        m.q.y = -m.q.y;
        m.q.z = -m.q.z;
        return m;
    }

    // ---- Angles ----

    inline float sinApprox(float angle) { return lanes::Default::X(lanes::Ops<lanes::Default>::SinCos(angle)); }
    inline float cosApprox(float angle)
    {
        typedef lanes::Default L;
        return L::X(L::template Swizzle<1, 1, 1, 1>(lanes::Ops<L>::SinCos(angle)));
    }
    // The quaternion of a rotation vector (axis times angle); the identity for the zero vector.
    float4 quatFromRotationVector(const float3& v);
    // Euler angles in degrees for rotation order 0 to 5 (the product each order equals: 0 qz·qy·qx,
    // 1 qy·qz·qx, 2 qx·qz·qy, 3 qz·qx·qy, 4 qy·qx·qz, 5 qx·qy·qz); not normalised.
    float4 quatFromEuler(const float3& degrees, int order);
    // The shortest-arc rotation taking a onto b, normalised (neither needs unit length); the identity
    // when either is zero or they point exactly opposite ways.
    float4 quatFromTo(const float3& a, const float3& b);
    // The tangent form q.xyz / q.w (q.xyz / 1e-6 when |q.w| < 1e-6).
    float3 quatTangent(const float4& q);

    // log2(x) ≈ e + m·1.4379071 + m²·(0.19438113·m − 0.6322882) (e the exponent, m the mantissa − 1)
    // and 2^y ≈ 2^n·(1 + 0.6822701·f + 0.31772992·f²) (n = floor(y) at least -127, f = y − n).
    float log2Approx(float x);
    float exp2Approx(float y);

    // ---- Weighted accumulation (mixers) ----

    // Starts at (0, 0, 0, 0); adds w times q aligned to the accumulator.
    inline float4 quatAccumulate(const float4& accumulator, const float4& q, float w) { return accumulator + quatAlign(accumulator, q) * w; }
    // Adds the missing weight max(0, min(1, 1 - sum)) to lane w and normalises.
    inline float4 quatAccumulateEnd(float4 accumulator, float weightSum)
    {
        float missing = 1.0f - weightSum;
        missing = missing < 0.0f ? 0.0f : (missing > 1.0f ? 1.0f : missing);
        accumulator.w += missing;
        return quatNormalize(accumulator);
    }
}
