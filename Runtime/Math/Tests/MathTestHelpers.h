/*
 * Holds the tolerance checks the math tests use on vectors, rotations and matrices, plus builders
 * for the values they compare. The checks leave the decision to CompareApproximately and add the
 * numbers only on failure, so EXPECT_TRUE can print what differed. The 3x3 check widens its
 * operands and runs the 4x4 one.
 */
#pragma once
// Shared assertions of the math tests.
#include <gtest/gtest.h>
#include <cmath>

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

inline ::testing::AssertionResult VectorsNear(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    if (CompareApproximately(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs expected ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// q and -q are the same rotation.
inline ::testing::AssertionResult SameRotation(const Quaternionf& actual, const Quaternionf& expected, float tolerance)
{
    if (CompareApproximately(actual, expected, tolerance) || CompareApproximately(actual, -expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w
                                         << ") vs expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                         << ", " << expected.w << ")";
}

inline ::testing::AssertionResult MatricesNear(const Matrix4x4f& actual, const Matrix4x4f& expected, float tolerance)
{
    if (CompareApproximately(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    // Prints the actual matrix row by row and stars each element that is off by more than the
    // tolerance. A NaN is starred too, since its comparison is false.
    for (int r = 0; r < 4; ++r)
    {
        failure << "\n  ";
        for (int c = 0; c < 4; ++c)
            failure << actual.Get(r, c) << (std::fabs(actual.Get(r, c) - expected.Get(r, c)) <= tolerance ? "  " : "* ") << " ";
    }
    return failure;
}

inline ::testing::AssertionResult MatricesNear(const Matrix3x3f& actual, const Matrix3x3f& expected, float tolerance)
{
    // Widening gives both sides the same fourth row and column, so these add no difference.
    return MatricesNear(Matrix4x4f(actual), Matrix4x4f(expected), tolerance);
}

inline Matrix4x4f MakeMatrix(float m00, float m01, float m02, float m03,
                             float m10, float m11, float m12, float m13,
                             float m20, float m21, float m22, float m23,
                             float m30, float m31, float m32, float m33)
{
    // Values are listed by row and stored through Get, which keeps callers independent of the
    // column-major memory order.
    const float rows[4][4] = { { m00, m01, m02, m03 }, { m10, m11, m12, m13 }, { m20, m21, m22, m23 }, { m30, m31, m32, m33 } };
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}

inline Quaternionf AxisAngleQuaternion(const Vector3f& unitAxis, float angle)
{
    // Half the angle is used, so a turn of pi about z gives about (0, 0, 1, 0). The axis must have
    // length 1 for the result to be a unit quaternion.
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(angle * 0.5f));
}
