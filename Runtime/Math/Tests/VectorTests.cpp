/*
 * Checks the vector constants, OrthoNormalVectorFast, OrthoNormalize, Vector3Slerp and the
 * NormalizeRobust pair against results worked out by hand. The orthonormalising and
 * robust-normalising tests run a table of cases through one loop, with zero and threshold inputs
 * beside ordinary ones. Constants are compared with exact equality, while results that carry
 * rounding go through a tolerance. OrthoNormalVectorFast is tested on its own and then serves as
 * the reference axis for the opposite-vector case of the slerp.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/VectorUtility.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

TEST(Vector, Constants)
{
    EXPECT_TRUE(Vector3f::zero == Vector3f(0, 0, 0));
    EXPECT_TRUE(Vector3f::one == Vector3f(1, 1, 1));
    EXPECT_TRUE(Vector3f::xAxis == Vector3f(1, 0, 0) && Vector3f::yAxis == Vector3f(0, 1, 0) && Vector3f::zAxis == Vector3f(0, 0, 1));
    // The sign is checked as well because isinf also accepts negative infinity.
    EXPECT_TRUE(std::isinf(Vector3f::infinity.x) && Vector3f::infinity.x > 0 && std::isinf(Vector3f::infinity.z));
    EXPECT_TRUE(Vector2f::zero == Vector2f(0, 0) && Vector2f::one == Vector2f(1, 1));
    EXPECT_TRUE(Vector2f::xAxis == Vector2f(1, 0) && Vector2f::yAxis == Vector2f(0, 1));
    EXPECT_TRUE(std::isinf(Vector2f::infinity.y));
    // Cross follows the right-hand rule.
    EXPECT_TRUE(Cross(Vector3f::xAxis, Vector3f::yAxis) == Vector3f::zAxis);
}

TEST(Vector, OrthoNormalVectorFastIsUnitAndPerpendicular)
{
    // The inputs reach both branches of the function, which splits at |z| = 0.7071: the two z
    // directions and the vector with z near 0.97 take the first, the others the second (the
    // normalised (1, 1, 1) has z = 0.577). They are normalised because the function expects unit
    // input.
    const Vector3f normals[] = {
        Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
        Normalize(Vector3f(1, 1, 1)), Normalize(Vector3f(0.1f, -0.2f, 0.97f)), Normalize(Vector3f(-3, 0.5f, 2)),
    };
    for (const Vector3f& n : normals)
    {
        const Vector3f p = OrthoNormalVectorFast(n);
        EXPECT_NEAR(Magnitude(p), 1.0f, 1e-6f);
        EXPECT_NEAR(Dot(p, n), 0.0f, 1e-6f);
    }
    // These two fix which perpendicular is chosen, since OrthoNormalize and Vector3Slerp fall back
    // on it. For (0, 0, 1) the factor k is 1, giving (0, -1, 0).
    EXPECT_TRUE(OrthoNormalVectorFast(Vector3f(0, 0, 1)) == Vector3f(0, -1, 0));
    EXPECT_TRUE(OrthoNormalVectorFast(Vector3f(1, 0, 0)) == Vector3f(0, 1, 0));
}

TEST(Vector, OrthoNormalize)
{
    struct Case { Vector3f normal, tangent, expectedNormal, expectedTangent; };
    // In the first case the normal scales to (0, 1, 0) and its dot product with (2, 5, 0) is 5, so
    // the tangent becomes (2, 5, 0) - (0, 5, 0) = (2, 0, 0), then the x axis.
    const Case cases[] = {
        { Vector3f(0, 3, 0), Vector3f(2, 5, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0) },
        // A zero normal becomes x; the tangent is then made perpendicular to it.
        { Vector3f(0, 0, 0), Vector3f(1, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0) },
        // A tangent parallel to the normal becomes OrthoNormalVectorFast(normal).
        { Vector3f(0, 0, 2), Vector3f(0, 0, -7), Vector3f(0, 0, 1), Vector3f(0, -1, 0) },
        { Vector3f(1e-6f, 0, 0), Vector3f(2, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0) },
        { Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0) },
    };
    for (const Case& c : cases)
    {
        // OrthoNormalize writes through its pointers, so it works on copies of the const case.
        Vector3f normal = c.normal, tangent = c.tangent;
        OrthoNormalize(&normal, &tangent);
        EXPECT_TRUE(VectorsNear(normal, c.expectedNormal, 1e-6f));
        EXPECT_TRUE(VectorsNear(tangent, c.expectedTangent, 1e-6f));
    }
}

TEST(Vector, Slerp)
{
    // Direction at 45 degrees, length halfway between 1 and 2.
    const Vector3f halfway = Vector3Slerp(Vector3f(1, 0, 0), Vector3f(0, 2, 0), 0.5f);
    EXPECT_NEAR(Magnitude(halfway), 1.5f, 1e-6f);
    EXPECT_TRUE(VectorsNear(halfway / 1.5f, Vector3f(std::sqrt(0.5f), std::sqrt(0.5f), 0), 1e-6f));

    // Opposite vectors turn about OrthoNormalVectorFast(a): perpendicular to both halfway.
    const Vector3f a(0, 0, 2), b(0, 0, -4);
    const Vector3f middle = Vector3Slerp(a, b, 0.5f);
    // Half of pi about the axis (0, -1, 0) leaves z entirely, and the length is 0.5 * 2 + 0.5 * 4
    // = 3.
    EXPECT_NEAR(Dot(middle, a), 0.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(middle), 3.0f, 1e-5f);
    // A rotated vector stays in the plane perpendicular to the rotation axis.
    EXPECT_NEAR(Dot(middle, OrthoNormalVectorFast(Normalize(a))), 0.0f, 1e-5f);

    // Near-parallel and zero vectors interpolate linearly.
    EXPECT_TRUE(VectorsNear(Vector3Slerp(Vector3f(1, 0, 0), Vector3f(3, 0, 0), 0.5f), Vector3f(2, 0, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(Vector3Slerp(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 0.25f), Vector3f(0, 1, 0), 1e-6f));
    // The ends t = 0 and t = 1 must give back the inputs.
    EXPECT_TRUE(VectorsNear(Vector3Slerp(Vector3f(1, 0, 0), Vector3f(0, 1, 0), 0), Vector3f(1, 0, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(Vector3Slerp(Vector3f(1, 0, 0), Vector3f(0, 1, 0), 1), Vector3f(0, 1, 0), 1e-6f));
    // t is not clamped.
    EXPECT_TRUE(VectorsNear(Vector3Slerp(Vector3f(1, 0, 0), Vector3f(0, 1, 0), 2), Vector3f(-1, 0, 0), 1e-6f));
}

TEST(Vector, NormalizeRobust)
{
    // As floats, 1e30 squared passes the limit of about 3.4e38 and 1e-30 squared rounds to 0.
    const float big = 1e30f, tiny = 1e-30f;
    struct Case { Vector3f v; float epsilon; Vector3f expected; float expectedInverseLength; };
    const Case cases[] = {
        { Vector3f(tiny, 0, 0), 0.0f, Vector3f(1, 0, 0), 1e30f },
        { Vector3f(3, 4, 0), 0.0f, Vector3f(0.6f, 0.8f, 0), 0.2f },
        { Vector3f(-3, 0, 4), 0.0f, Vector3f(-0.6f, 0, 0.8f), 0.2f },
        { Vector3f(2, -6, 3), 0.0f, Vector3f(2.0f / 7, -6.0f / 7, 3.0f / 7), 1.0f / 7 },
        { Vector3f(-2, -6, 3), 0.0f, Vector3f(-2.0f / 7, -6.0f / 7, 3.0f / 7), 1.0f / 7 },
        // Squares would overflow or underflow in single precision.
        { Vector3f(big, big, 0), 0.0f, Vector3f(std::sqrt(0.5f), std::sqrt(0.5f), 0), 1.0f / (big * std::sqrt(2.0f)) },
        { Vector3f(0, -3 * tiny, 4 * tiny), 0.0f, Vector3f(0, -0.6f, 0.8f), 0.2e30f },
        // Components at most epsilon count as 0.
        { Vector3f(1e-3f, 1e-3f, 5), 1e-3f, Vector3f(0, 0, 1), 0.2f },
        { Vector3f(1e-4f, -1e-4f, 1e-4f), 1e-3f, Vector3f(0, 1, 0), 0.0f },
        { Vector3f(0, 0, 0), 0.0f, Vector3f(0, 1, 0), 0.0f },
    };
    for (const Case& c : cases)
    {
        // No case expects a negative inverse length, so a value left unwritten would fail the
        // check below.
        float inverseLength = -1;
        const Vector3f result = NormalizeRobust(c.v, c.epsilon, &inverseLength);
        EXPECT_TRUE(VectorsNear(result, c.expected, 1e-6f)) << c.v.x << " " << c.v.y << " " << c.v.z;
        // The tolerance is relative because the expected values run from 0 up to 1e30; an expected
        // 0 must be matched exactly.
        EXPECT_NEAR(inverseLength, c.expectedInverseLength, std::fabs(c.expectedInverseLength) * 1e-6f);
    }

    float r, m;
    NormalizeRobustParts(Vector3f(0, 0, 0), 0.0f, &r, &m);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(m, 1.0f);
    // The largest component is y = -8, the ratios are 6 / -8 = -0.75 and 0, and r = -1 /
    // sqrt(1.5625) = -0.8, so r / m = 0.1, the inverse of length 10.
    NormalizeRobustParts(Vector3f(0, -8, 6), 0.0f, &r, &m);
    EXPECT_EQ(m, -8.0f);
    EXPECT_NEAR(r / m, 0.1f, 1e-7f);
}
