/*
 * Holds the out-of-line conversions of the animation math: rotation vectors, Euler angles and
 * direction pairs to quaternions, a quaternion to its tangent form, and fast base-2 logarithm and
 * power. The functions are independent of each other and keep no state beyond a constant sign
 * table, which lets one Euler formula serve all six rotation orders.
 */
#include "Runtime/Animation/Kernels/AnimationMath.h"

namespace jorvane
{
    namespace
    {
        // The sign vectors A and B of each rotation order: the quaternion is A ⊙ u + B ⊙ v.
        struct EulerSigns
        {
            float4 a[6];
            float4 b[6];
            EulerSigns()
            {
                const float4 plus(1, 1, 1, 1), mixed(1, -1, 1, 1);
                a[0] = plus;
                b[0] = float4(-1, 1, -1, 1);
                a[1] = plus;
                b[1] = float4(1, 1, -1, -1);
                a[2] = mixed;
                b[2] = float4(-1, 1, 1, 1);
                a[3] = plus;
                b[3] = float4(-1, 1, 1, -1);
                a[4] = mixed;
                b[4] = float4(1, 1, -1, 1);
                a[5] = mixed;
                b[5] = float4(1, 1, 1, -1);
            }
        };
        const EulerSigns s_EulerSigns;

        float4 Mul(const float4& a, const float4& b) { return float4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w); }
    }

    float4 quatFromRotationVector(const float3& v)
    {
        const float angle = length(v);
        // Avoids dividing zero by zero below.
        if (angle == 0.0f)
            return quatIdentity();
        // Since v already has length angle, dividing by it here normalises the axis and applies
        // the half-angle sine in one scale.
        const float s = sinApprox(angle * 0.5f) / angle;
        return float4(v.x * s, v.y * s, v.z * s, cosApprox(angle * 0.5f));
    }

    float4 quatFromEuler(const float3& degrees, int order)
    {
        // Degrees to radians, halved because quaternions use half angles.
        const float k = 0.017453292f * 0.5f;
        const float sx = sinApprox(degrees.x * k), cx = cosApprox(degrees.x * k);
        const float sy = sinApprox(degrees.y * k), cy = cosApprox(degrees.y * k);
        const float sz = sinApprox(degrees.z * k), cz = cosApprox(degrees.z * k);
        const float4 u = float4(cz * sx, sx * sz, cx * sz, cx * cz) * cy;
        const float4 v = float4(cx * sz, cx * cz, cz * sx, sx * sz) * sy;
        // An order outside 0 to 5 is treated as 0.
        const int o = order < 0 || order > 5 ? 0 : order;
        return Mul(s_EulerSigns.a[o], u) + Mul(s_EulerSigns.b[o], v);
    }

    float4 quatFromTo(const float3& a, const float3& b)
    {
        const float3 c = cross(a, b);
        const float lengths = dot(a, a) * dot(b, b);
        // Both parts carry the factor |a||b|, so normalising yields the half-angle rotation
        // without a trigonometric call. For a = (1,0,0), b = (0,2,0), q is (0,0,2,2), a quarter
        // turn about z.
        const float4 q(c.x, c.y, c.z, dot(a, b) + std::sqrt(lengths));
        // A zero vector or exactly opposite directions leave the arc without a direction.
        if (!(dot(q, q) > 1e-12f * lengths) || !(lengths > 0.0f))
            return quatIdentity();
        return quatNormalize(q);
    }

    float log2Approx(float x)
    {
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        const int32_t e = int32_t((bits >> 23) & 0xFF) - 127;
        // Forcing the exponent bits to 127 puts m in [1, 2).
        const uint32_t mantissa = (bits & 0x7FFFFF) | 0x3F800000u;
        float m;
        std::memcpy(&m, &mantissa, 4);
        const float f = m - 1.0f;
        // The coefficients sum to 1, so the curve joins up at powers of two; x = 1.5 gives about
        // 0.585.
        return float(e) + f * (1.4379071f + f * (-0.63228822f + f * 0.19438113f));
    }

    float exp2Approx(float y)
    {
        // NaN must leave here, as the negated test below would turn it into -127.
        if (std::isnan(y))
            return y;
        if (!(y >= -127.0f))
            y = -127.0f;
        const float i = std::floor(y);
        const float f = y - i;
        const int32_t exponent = int32_t(i) + 127;
        float power;
        if (exponent >= 255)
            power = INFINITY;
        else
        {
            // Exponent 0 makes the power zero, so results for y below -126 flush to 0.
            const uint32_t bits = uint32_t(exponent < 0 ? 0 : exponent) << 23;
            std::memcpy(&power, &bits, 4);
        }
        // For y = 3.5, power is 8 and the factor about 1.4206, giving about 11.36.
        return (1.0f + f * (0.68227011f + f * 0.31772992f)) * power;
    }

    float3 quatTangent(const float4& q)
    {
        // Keeps half turns, where w is 0, finite.
        const float d = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
        return float3(q.x / d, q.y / d, q.z / d);
    }
}
