// Corners of stretched billboards (a quad from the particle back along its motion as the camera
// sees it) and of horizontal and vertical billboards (quads in planes the render context fixes).
#include "Modules/ParticleSystem/Rendering/BillboardCorners.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Math/Matrix3x3Svd.h"

namespace
{
    constexpr float kStretchTinySquare = 1e-30f;
    constexpr float kStretchEstimateScale = 1.0019569f;
    constexpr float kStretchThird = 0.333333f;
    constexpr float kStretchSingularDeterminant = 1e-6f;
    constexpr float kStretchQuarterTurn = 0.78539819f;
    constexpr float kStretchExpiredAge = 100.0f;

    // The 8-bit estimates of 1/sqrt for the 384 scaled operands 128..511 of the estimate below: for
    // an operand in 128..255 (a value in 0.25..0.5 in steps of 1/512) and in 256..511 (0.5..1 in
    // steps of 1/256, the low bit dropped), the interval's midpoint a in units of 1/1024, then the
    // largest b from 512 on with a·b² < 2^28, and the estimate (b + 1) / 2 in units of 1/256.
    constexpr std::array<uint16_t, 384> StretchBuildEstimateTable()
    {
        std::array<uint16_t, 384> table{};
        uint64_t b = 1024;
        for (uint32_t scaled = 128; scaled < 512; ++scaled)
        {
            const uint64_t a = scaled < 256 ? scaled * 2 + 1 : (((scaled >> 1) << 1) + 1) * 2;
            // a never decreases, so b only moves down.
            while (b > 512 && a * b * b >= (uint64_t(1) << 28))
                --b;
            table[scaled - 128] = static_cast<uint16_t>((b + 1) / 2);
        }
        return table;
    }
    constexpr std::array<uint16_t, 384> kStretchEstimateTable = StretchBuildEstimateTable();

    // The bare estimate: 8 bits of mantissa from the table, the exponent halved. Values other than
    // positive normal floats take the exact reciprocal square root.
    float StretchReciprocalSqrtEstimate(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        const uint32_t exponent = (bits >> 23) & 0xFF;
        if ((bits >> 31) != 0 || exponent == 0 || exponent == 0xFF)
            return 1.0f / std::sqrt(value);
        // An odd exponent leaves an even power of two: the mantissa reads as 0.25..0.5, else 0.5..1.
        const uint32_t fraction = bits & 0x7FFFFF;
        const uint32_t scaled = (exponent & 1) != 0 ? (0x80u | (fraction >> 16)) : (0x100u | (fraction >> 15));
        const uint32_t estimate = kStretchEstimateTable[scaled - 128];
        const uint32_t resultExponent = (380 - exponent) / 2;
        const uint32_t resultBits = (resultExponent << 23) | ((estimate & 0xFF) << 15);
        float result;
        std::memcpy(&result, &resultBits, sizeof(result));
        return result;
    }

    // a·S·right + b·S·up + c·S·z for a camera-space vector (a, b, c).
    Vector3f StretchCameraToScaledWorld(const ScaledCameraAxes& axes, const Vector3f& v)
    {
        return axes.right * v.x + axes.up * v.y + axes.z * v.z;
    }

    Vector3f StretchMultiplyRows(const float m[9], const Vector3f& v)
    {
        return Vector3f(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z, m[6] * v.x + m[7] * v.y + m[8] * v.z);
    }

    void StretchSetRow(float m[9], int row, const Vector3f& v)
    {
        m[row * 3 + 0] = v.x;
        m[row * 3 + 1] = v.y;
        m[row * 3 + 2] = v.z;
    }

    // The inverse of the camera's rotation (the axis columns of cameraToWorld, scale included).
    // The columns are normalised by their mean length first so the singularity test does not depend
    // on the camera's scale; a singular rotation takes the pseudo-inverse.
    void StretchInvertCameraAxes(const Matrix4x4f& cameraToWorld, float inverse[9])
    {
        for (int i = 0; i < 9; ++i)
            inverse[i] = 0.0f;
        const Vector3f c0 = cameraToWorld.GetAxisX();
        const Vector3f c1 = cameraToWorld.GetAxisY();
        const Vector3f c2 = cameraToWorld.GetAxisZ();
        const float mean = (SqrMagnitude(c0) + SqrMagnitude(c1) + SqrMagnitude(c2)) * kStretchThird;
        if (!(mean >= kStretchTinySquare))
            return;
        const float s = StretchReciprocalSqrt(mean);
        const Vector3f n0 = c0 * s;
        const Vector3f n1 = c1 * s;
        const Vector3f n2 = c2 * s;
        const Vector3f r0 = Cross(n1, n2);
        const float determinant = Dot(n0, r0);
        if (std::fabs(determinant) > kStretchSingularDeterminant)
        {
            // Undo the normalisation: inverse(s·C)·s is the inverse of C.
            const float k = s / determinant;
            StretchSetRow(inverse, 0, r0 * k);
            StretchSetRow(inverse, 1, Cross(n2, n0) * k);
            StretchSetRow(inverse, 2, Cross(n0, n1) * k);
            return;
        }
        Matrix3x3Columns normalised;
        normalised.columns[0] = Vector4f(n0, 0.0f);
        normalised.columns[1] = Vector4f(n1, 0.0f);
        normalised.columns[2] = Vector4f(n2, 0.0f);
        const Matrix3x3Columns pseudo = InvertMatrix3x3Svd(normalised);
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                inverse[row * 3 + column] = pseudo.columns[column][row] * s;
    }
}

float StretchReciprocalSqrt(float value)
{
    return StretchReciprocalSqrtEstimate(value) * kStretchEstimateScale;
}

void PrepareStretchSetup(const ParticleRenderContext& context, const ParticleRendererSettings& settings, bool pivoted, StretchSetup& setup)
{
    StretchInvertCameraAxes(context.cameraToWorld, setup.cameraInverse);
    // Only the x component of the emitter scale stretches.
    const float sx = context.emitterScale.x;
    setup.cameraVelocity = context.cameraVelocity * settings.m_CameraVelocityScale * sx;
    setup.lengthFactor = settings.m_LengthScale * sx;
    setup.pivotX2 = pivoted ? 2.0f * settings.m_Pivot.x : 0.0f;
    setup.pivotY2 = pivoted ? 2.0f * settings.m_Pivot.y : 0.0f;
    setup.axes = ComputeScaledCameraAxes(context);
}

void StretchQuadCorners(const StretchSetup& setup, const ParticleRenderContext& context, const ParticleRendererSettings& settings,
                        const Vector3f& worldPosition, const Vector3f& velocity, float sizeY, float halfWidth, float ageFraction,
                        Vector3f corners[4], Vector3f& o0, Vector3f& o1)
{
    // The motion relative to the camera, in camera space, and the reciprocal of its length.
    const Vector3f relative = context.simToCamera.MultiplyVector3(velocity) - setup.cameraVelocity;
    const float relativeSquare = SqrMagnitude(relative);
    const float inverseLength = relativeSquare > kStretchTinySquare ? StretchReciprocalSqrt(relativeSquare) : 0.0f;

    // Head at the particle (moved forward along the motion by the pivot's y), tail behind it by the
    // velocity scale times the motion plus the length scale times the size.
    const Vector3f cameraPosition = context.cameraToWorld.GetPosition();
    const Vector3f eye = StretchMultiplyRows(setup.cameraInverse, worldPosition - cameraPosition);
    Vector3f head = eye + relative * (setup.pivotY2 * sizeY * inverseLength);
    const Vector3f length = relative * (settings.m_VelocityScale + setup.lengthFactor * sizeY * inverseLength);
    Vector3f tail = head - length;

    // The width runs across the plane through the camera, the head and the tail, as seen on screen.
    const float nx = tail.y * head.z - tail.z * head.y;
    const float ny = tail.z * head.x - tail.x * head.z;
    const float nSquare = nx * nx + ny * ny;
    const float halfExtent = ageFraction < kStretchExpiredAge ? halfWidth : 0.0f;
    const float widthScale = nSquare > kStretchTinySquare ? halfExtent / std::sqrt(nSquare) : 0.0f;
    const Vector3f width(nx * widthScale, ny * widthScale, 0.0f);

    head += width * setup.pivotX2;
    tail += width * setup.pivotX2;

    const Vector3f headWorld = context.cameraToWorld.MultiplyPoint3(head);
    const Vector3f tailWorld = context.cameraToWorld.MultiplyPoint3(tail);
    const Vector3f widthWorld = setup.axes.right * width.x + setup.axes.up * width.y;

    corners[0] = headWorld + widthWorld;
    corners[1] = tailWorld + widthWorld;
    corners[2] = tailWorld - widthWorld;
    corners[3] = headWorld - widthWorld;
    o0 = widthWorld;
    o1 = widthWorld;
}

PlaneQuadAngles PlaneQuadAnglesOf(float rotation)
{
    PlaneQuadAngles angles;
    ParticleSinCos(rotation, angles.sinRotation, angles.cosRotation);
    ParticleSinCos(rotation + kStretchQuarterTurn, angles.sinCorner, angles.cosCorner);
    return angles;
}

void PlaneQuadCornersAt(const ParticleRenderContext& context, const ScaledCameraAxes& axes, const Vector3f& worldPosition, float halfX, float halfY,
                        const PlaneQuadAngles& angles, float px, float py, float pz, Vector3f corners[4], Vector3f& o0, Vector3f& o1)
{
    // The two corner diagonals in camera space; at rotation 0 they run at ±45° between the plane's
    // axes, so the quad spans cos(π/4) of its size along each.
    const Vector3f right = context.planeRight * halfX;
    const Vector3f up = context.planeUp * halfY;
    const Vector3f k1 = right * angles.cosCorner + up * angles.sinCorner;
    const Vector3f k2 = up * angles.cosCorner - right * angles.sinCorner;
    // The pivot lies along the camera axes: x along right, the rotated (z, y) pair along up and z.
    const Vector3f pivot(px, pz * angles.cosRotation - py * angles.sinRotation, py * angles.cosRotation + pz * angles.sinRotation);

    const Vector3f k1World = StretchCameraToScaledWorld(axes, k1);
    const Vector3f k2World = StretchCameraToScaledWorld(axes, k2);
    const Vector3f centre = worldPosition + StretchCameraToScaledWorld(axes, pivot);
    corners[0] = centre + k1World;
    corners[1] = centre + k2World;
    corners[2] = centre - k1World;
    corners[3] = centre - k2World;
    o0 = k1World;
    o1 = k2World;
}

void PlaneQuadCorners(const ParticleRenderContext& context, const ScaledCameraAxes& axes, const Vector3f& worldPosition, float halfX, float halfY,
                      float rotation, float px, float py, float pz, Vector3f corners[4], Vector3f& o0, Vector3f& o1)
{
    PlaneQuadCornersAt(context, axes, worldPosition, halfX, halfY, PlaneQuadAnglesOf(rotation), px, py, pz, corners, o0, o1);
}
