/*
 * Builds 3x3 rotations from an axis and angle, two directions, a quaternion or a viewing
 * direction, and multiplies, transposes and inverts matrices in place. Inversion goes through the
 * 4x4 routine. The rotation builders expect unit-length input, except LookRotationToMatrix, which
 * normalises its axes itself and reports failure through its return value.
 */
#include "Runtime/Math/Matrix3x3.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    *this = zero;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float angle)
{
    // cos * I + (1 - cos) * a * a^T + sin * [a]x
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;

    // The axis is not normalised here. A quarter turn about z gives Get(1, 0) = 1 and Get(0, 1) =
    // -1, turning x onto y.
    Get(0, 0) = c + t * x * x;
    Get(1, 1) = c + t * y * y;
    Get(2, 2) = c + t * z * z;

    Get(0, 1) = t * x * y - s * z;
    Get(1, 0) = t * x * y + s * z;
    Get(0, 2) = t * x * z + s * y;
    Get(2, 0) = t * x * z - s * y;
    Get(1, 2) = t * y * z - s * x;
    Get(2, 1) = t * y * z + s * x;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    // The threshold is the single-precision 1e-6 taken from 1 in double precision.
    const double kThreshold = 1.0 - (double)1e-6f;
    const float e = Dot(from, to);

    // For unit vectors e is the cosine of the angle between them. Near 1 the cross product below
    // vanishes and h would approach 0 / 0, so this case leaves early.
    if ((double)e > kThreshold)
        return SetIdentity();

    if ((double)e < -kThreshold)
    {
        // Opposite vectors: a half turn about an axis perpendicular to from.
        Vector3f left(0.0f, from.z, -from.y);
        // The first candidate vanishes when from lies along x; the second then has a length close
        // to 1.
        if (Dot(left, left) < 1e-6f)
            left = Vector3f(-from.z, 0.0f, from.x);
        left = left / Magnitude(left);
        const Vector3f up = Cross(left, from);

        // u * u^T - from * from^T - left * left^T
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                Get(r, c) = up[r] * up[c] - from[r] * from[c] - left[r] * left[c];
        return *this;
    }

    // e * I + h * v * v^T + [v]x
    const Vector3f v = Cross(from, to);
    // (1 - cos) / sin^2, which equals 1 / (1 + cos). From x to y: e = 0, v = (0, 0, 1), h = 1, and
    // column 0 becomes (0, 1, 0).
    const float h = (1.0f - e) / Dot(v, v);
    const float hvx = h * v.x;
    const float hvz = h * v.z;
    const float hvxy = hvx * v.y;
    const float hvxz = hvx * v.z;
    const float hvyz = hvz * v.y;

    Get(0, 0) = e + hvx * v.x;
    Get(0, 1) = hvxy - v.z;
    Get(0, 2) = hvxz + v.y;
    Get(1, 0) = hvxy + v.z;
    Get(1, 1) = e + h * v.y * v.y;
    Get(1, 2) = hvyz - v.x;
    Get(2, 0) = hvxz - v.y;
    Get(2, 1) = hvyz + v.x;
    Get(2, 2) = e + hvz * v.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& b)
{
    // The copy keeps the left operand readable while the product overwrites this matrix.
    Matrix3x3f a = *this;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    float t;
    t = Get(0, 1); Get(0, 1) = Get(1, 0); Get(1, 0) = t;
    t = Get(0, 2); Get(0, 2) = Get(2, 0); Get(2, 0) = t;
    t = Get(1, 2); Get(1, 2) = Get(2, 1); Get(2, 1) = t;
    return *this;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f m(*this);
    const bool success = InvertMatrix4x4Full(m, m);
    *this = Matrix3x3f(m); // all zeros when singular
    return success;
}

bool Matrix3x3f::InvertTranspose()
{
    const bool success = Invert();
    Transpose();
    return success;
}

Matrix3x3f QuaternionToMatrix(const Quaternionf& q)
{
    // Doubling here puts the factor 2 into every product. For q = (0, 0, 0.7071, 0.7071), zz and
    // wz are about 1, giving a quarter turn about z.
    const float x = q.x * 2.0f, y = q.y * 2.0f, z = q.z * 2.0f;
    const float xx = q.x * x, yy = q.y * y, zz = q.z * z;
    const float xy = q.x * y, xz = q.x * z, yz = q.y * z;
    const float wx = q.w * x, wy = q.w * y, wz = q.w * z;

    Matrix3x3f m;
    m.Get(0, 0) = 1.0f - (yy + zz);
    m.Get(1, 0) = xy + wz;
    m.Get(2, 0) = xz - wy;

    m.Get(0, 1) = xy - wz;
    m.Get(1, 1) = 1.0f - (xx + zz);
    m.Get(2, 1) = yz + wx;

    m.Get(0, 2) = xz + wy;
    m.Get(1, 2) = yz - wx;
    m.Get(2, 2) = 1.0f - (xx + yy);
    return m;
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out)
{
    const float forwardLength = Magnitude(forward);
    if (forwardLength < 1e-5f)
    {
        out->SetIdentity();
        return false;
    }
    const Vector3f z = forward / forwardLength;
    Vector3f x = Cross(up, z);
    // The length is |up| times the sine of its angle to forward, so a zero up fails the test below
    // just as a parallel one does.
    const float xLength = Magnitude(x);
    if (xLength < 1e-5f)
    {
        out->SetIdentity();
        return false;
    }
    x = x / xLength;

    // The cross product of two perpendicular unit vectors already has length 1, so y is checked
    // but not normalised.
    const Vector3f y = Cross(z, x);
    if (std::fabs(SqrMagnitude(y) - 1.0f) > 1e-6f)
        return false;

    out->SetColumn(0, x);
    out->SetColumn(1, y);
    out->SetColumn(2, z);
    return true;
}
