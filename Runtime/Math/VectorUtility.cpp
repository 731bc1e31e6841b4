/*
 * Implements the vector operations that need branches for degenerate input. OrthoNormalVectorFast
 * supplies a perpendicular wherever the input does not determine one: OrthoNormalize uses it for a
 * vanishing tangent and Vector3Slerp for opposite vectors. NormalizeRobust only turns the two
 * parts from its worker into an inverse length.
 */
#include "Runtime/Math/VectorUtility.h"

#include <cmath>

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"

Vector3f OrthoNormalVectorFast(const Vector3f& n)
{
    const float kOneOverSqrt2 = 0.70710677f;
    // Keeps the root away from 0: for unit n, a large z makes y² + z² exceed 0.5, and otherwise x²
    // + y² is at least about 0.5.
    if (std::fabs(n.z) > kOneOverSqrt2)
    {
        const float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

void OrthoNormalize(Vector3f* normal, Vector3f* tangent)
{
    const float normalLength = Magnitude(*normal);
    if (normalLength > 1e-5f)
        *normal = *normal / normalLength;
    else
        *normal = Vector3f(1.0f, 0.0f, 0.0f);

    *tangent = *tangent - *normal * Dot(*normal, *tangent);
    // Measured after the projection onto the normal is removed, so a long tangent parallel to the
    // normal also counts as short.
    const float tangentLength = Magnitude(*tangent);
    if (tangentLength < 1e-5f)
        *tangent = OrthoNormalVectorFast(*normal);
    else
        *tangent = *tangent / tangentLength;
}

Vector3f Vector3Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    const float la = Magnitude(a);
    const float lb = Magnitude(b);
    // A vector this short has no usable direction, and dividing by its length would be unstable.
    if (la < 1e-5f || lb < 1e-5f)
        return a * (1.0f - t) + b * t;

    // Cosine of the angle between the vectors.
    const float d = Dot(a, b) / (la * lb);
    if (d > 0.99999f)
        return a * (1.0f - t) + b * t;

    const Vector3f aUnit = a / la;
    Vector3f axis;
    float angle;
    // The cross product of opposite vectors vanishes and cannot give an axis, so any perpendicular
    // serves for the half turn.
    if (d < -0.99999f)
    {
        axis = OrthoNormalVectorFast(aUnit);
        angle = t * kPI;
    }
    else
    {
        axis = Normalize(Cross(a, b));
        angle = std::acos(d) * t;
    }

    Matrix3x3f rotation;
    rotation.SetAxisAngle(axis, angle);
    // Only the unit direction is rotated; the length is blended separately, so lengths 1 and 2
    // give 1.5 at t = 0.5.
    return rotation.MultiplyVector3(aUnit) * ((1.0f - t) * la + t * lb);
}

Vector3f NormalizeRobustParts(const Vector3f& v, float epsilon, float* outR, float* outM)
{
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = std::fabs(v[i]) <= epsilon ? 0.0f : v[i];

    const float ax = std::fabs(c[0]), ay = std::fabs(c[1]), az = std::fabs(c[2]);
    int largest;
    // Strict comparisons settle ties in favour of x, then y, then z.
    if (az > std::fmax(ax, ay))
        largest = 2;
    else if (ay > ax)
        largest = 1;
    else
        largest = 0;

    const float m = c[largest];
    // Zero here means that every component was zeroed above, so there is nothing to divide by.
    if (m == 0.0f)
    {
        *outR = 0.0f;
        *outM = 1.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    const int i1 = (largest + 1) % 3;
    const int i2 = (largest + 2) % 3;
    // Dividing by the largest component keeps both ratios within -1 to 1, so the sum under the
    // root stays between 1 and 3 whatever the scale of v.
    const float a = c[i1] / m;
    const float b = c[i2] / m;
    // r carries the sign of the largest component, so the result keeps the signs of v and r / m
    // stays a positive inverse length.
    float r = (float)(1.0 / std::sqrt((double)a * a + (double)b * b + 1.0));
    if (m < 0.0f)
        r = -r;

    Vector3f result;
    result[largest] = r;
    result[i1] = a * r;
    result[i2] = b * r;
    *outR = r;
    *outM = m;
    return result;
}

Vector3f NormalizeRobust(const Vector3f& v, float epsilon, float* outInverseLength)
{
    float r, m;
    const Vector3f result = NormalizeRobustParts(v, epsilon, &r, &m);
    *outInverseLength = r / m;
    return result;
}
