/*
 * Checks 3x3 rotations, inverses and look-at bases, then the inverse built on singular values.
 * Expected results come from a second route where there is one, such as a quaternion or the
 * ordinary inverse, and otherwise from properties the result must have. The SVD tests pass through
 * ToColumns and FromColumns, because that function works on a struct of four-lane columns. Failing
 * calls are checked for their output as well as their return value.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix3x3Svd.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

namespace
{
    float Determinant(const Matrix3x3f& m)
    {
        // The triple product of the columns is +1 for a proper rotation and -1 for one that also
        // mirrors, which an orthogonality check alone cannot tell apart.
        return Dot(m.GetColumn(0), Cross(m.GetColumn(1), m.GetColumn(2)));
    }

    // Takes the matrix by value because Transpose works in place; the caller's matrix stays as it
    // was.
    Matrix3x3f Transposed(Matrix3x3f m)
    {
        return m.Transpose();
    }

    Matrix3x3Columns ToColumns(const Matrix3x3f& m)
    {
        Matrix3x3Columns columns;
        // The 99 in the fourth lane is there to be noticed: if it entered a sum, the result would
        // be far outside the tolerances below.
        for (int c = 0; c < 3; ++c)
            columns.columns[c] = Vector4f(m.GetColumn(c), 99.0f); // the fourth lane is ignored
        return columns;
    }

    Matrix3x3f FromColumns(const Matrix3x3Columns& columns)
    {
        Matrix3x3f m;
        for (int c = 0; c < 3; ++c)
            m.SetColumn(c, Vector3f(columns.columns[c].x, columns.columns[c].y, columns.columns[c].z));
        return m;
    }
}

TEST(Matrix3x3, AxisAngleAndQuaternionGiveTheSameRotation)
{
    const Vector3f axes[] = { Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Normalize(Vector3f(1, -2, 3)) };
    // Covers no turn, a negative angle and a half turn, where the quaternion's w is close to zero.
    const float angles[] = { 0.0f, 0.5f, -2.0f, kPI };
    for (const Vector3f& axis : axes)
    {
        for (const float angle : angles)
        {
            Matrix3x3f m;
            m.SetAxisAngle(axis, angle);
            EXPECT_TRUE(MatricesNear(m, QuaternionToMatrix(AxisAngleQuaternion(axis, angle)), 1e-6f));
            EXPECT_NEAR(Determinant(m), 1.0f, 1e-5f);
        }
    }
    // A quarter turn about z takes x to y (right-handed).
    Matrix3x3f quarter;
    quarter.SetAxisAngle(Vector3f(0, 0, 1), kPI / 2);
    EXPECT_TRUE(VectorsNear(quarter.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), 1e-6f));
}

TEST(Matrix3x3, FromToRotationTurnsFromOntoTo)
{
    struct Case { Vector3f from, to; };
    const Case cases[] = {
        { Vector3f(1, 0, 0), Vector3f(1, 0, 0) },               // same: identity
        { Vector3f(1, 0, 0), Vector3f(0, 1, 0) },
        { Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-3, 1, 0.5f)) },
        // Opposite vectors, including those whose first auxiliary axis vanishes.
        { Vector3f(1, 0, 0), Vector3f(-1, 0, 0) },
        { Vector3f(0, 1, 0), Vector3f(0, -1, 0) },
        { Vector3f(0, 0, 1), Vector3f(0, 0, -1) },
        { Normalize(Vector3f(1, 2, 3)), -Normalize(Vector3f(1, 2, 3)) },
        // Nearly opposite, still in the general branch.
        { Vector3f(1, 0, 0), Normalize(Vector3f(-1, 2e-3f, 0)) },
    };
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        m.SetFromToRotation(c.from, c.to);
        // Taking from onto to does not make a matrix a rotation. The determinant rules out
        // mirroring, and the product with the transpose rules out scale and shear.
        EXPECT_TRUE(VectorsNear(m.MultiplyVector3(c.from), c.to, 2e-5f));
        EXPECT_NEAR(Determinant(m), 1.0f, 1e-5f);
        EXPECT_TRUE(MatricesNear(m * Transposed(m), Matrix3x3f::identity, 2e-5f));
    }

    Matrix3x3f same;
    same.SetFromToRotation(Vector3f(0, 0, 1), Vector3f(0, 0, 1));
    // Tolerance 0: equal inputs have to give the identity exactly, not just nearly.
    EXPECT_TRUE(MatricesNear(same, Matrix3x3f::identity, 0));
}

TEST(Matrix3x3, InvertAndInvertTranspose)
{
    // The determinant is 2 * (12 - 2) - 1 * (-4 - 0) = 24, well away from singular.
    Matrix3x3f m(2, 1, 0, -1, 3, 2, 0, 1, 4);
    Matrix3x3f inverse = m;
    ASSERT_TRUE(inverse.Invert());
    EXPECT_TRUE(MatricesNear(m * inverse, Matrix3x3f::identity, 1e-6f));

    Matrix3x3f inverseTranspose = m;
    ASSERT_TRUE(inverseTranspose.InvertTranspose());
    // Compared with tolerance 0, so InvertTranspose must round just as Invert followed by a
    // transpose does. Reordering the arithmetic in one of them can break this.
    EXPECT_TRUE(MatricesNear(inverseTranspose, Transposed(inverse), 0));

    // Singular: all zeros, and false; the transpose of zeros is zeros.
    Matrix3x3f singular(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_FALSE(singular.Invert());
    EXPECT_TRUE(MatricesNear(singular, Matrix3x3f::zero, 0));
    // The failed Invert has overwritten the matrix with zeros, so the singular input is set again
    // before the second call.
    singular = Matrix3x3f(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_FALSE(singular.InvertTranspose());
    EXPECT_TRUE(MatricesNear(singular, Matrix3x3f::zero, 0));
}

TEST(Matrix3x3, LookRotation)
{
    Matrix3x3f m;
    // The forward vector has length 5 and the result is still the identity, so the input need not
    // be normalized.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 5), Vector3f(0, 1, 0), &m));
    EXPECT_TRUE(MatricesNear(m, Matrix3x3f::identity, 1e-6f));

    // Up is not perpendicular to forward here. Removing its x part leaves (0, 3, 0), which
    // normalizes to y; the first column is then y cross z = (0, 1, 0) x (1, 0, 0) = (0, 0, -1).
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(1, 0, 0), Vector3f(0.5f, 3, 0), &m));
    EXPECT_TRUE(VectorsNear(m.GetColumn(2), Vector3f(1, 0, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(m.GetColumn(1), Vector3f(0, 1, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(m.GetColumn(0), Vector3f(0, 0, -1), 1e-6f));

    // Degenerate input: false and the identity.
    const Vector3f degenerate[][2] = {
        { Vector3f(0, 2, 0), Vector3f(0, 1, 0) },   // forward parallel to up
        { Vector3f(0, 0, 0), Vector3f(0, 1, 0) },   // no forward
        { Vector3f(1, 0, 0), Vector3f(0, 0, 0) },   // no up
    };
    for (const auto& input : degenerate)
    {
        // Starting from zero proves that the identity found afterwards was written by the failing
        // call and not left over from an earlier one.
        m = Matrix3x3f::zero;
        EXPECT_FALSE(LookRotationToMatrix(input[0], input[1], &m));
        EXPECT_TRUE(MatricesNear(m, Matrix3x3f::identity, 0));
    }
}

TEST(Matrix3x3Svd, InverseOfInvertibleMatricesMatchesTheOrdinaryInverse)
{
    Matrix3x3f rotation;
    rotation.SetAxisAngle(Normalize(Vector3f(1, 2, -1)), 1.2f);
    Matrix3x3f scale(3, 0, 0, 0, 0.5f, 0, 0, 0, -2);
    Matrix3x3f rotation2;
    rotation2.SetAxisAngle(Normalize(Vector3f(-3, 1, 2)), -0.4f);

    // The products mix rotations with unequal scales, one of them negative, so the singular values
    // differ and the determinant can be below zero.
    const Matrix3x3f cases[] = {
        Matrix3x3f::identity,
        rotation,
        rotation * scale,
        rotation * scale * rotation2,
        Matrix3x3f(2, 1, 0, -1, 3, 2, 0, 1, 4),
        Matrix3x3f(0, 0, 1, 0, 2, 0, 3, 0, 0),     // needs the column sort
        Matrix3x3f(5, 4, 0, 4, 4, 0, 0, 0, 1),
        Matrix3x3f(0, -2, 0, 2, 0, 0, 0, 0, 2),    // equal singular values
    };
    for (const Matrix3x3f& m : cases)
    {
        Matrix3x3f expected = m;
        ASSERT_TRUE(expected.Invert());
        const Matrix3x3Columns result = InvertMatrix3x3Svd(ToColumns(m));
        EXPECT_TRUE(MatricesNear(FromColumns(result), expected, 1e-4f));
        // The unused lane must come back as exactly 0, whatever was in it on the way in.
        for (const Vector4f& column : result.columns)
            EXPECT_EQ(column.w, 0.0f);
    }
}

TEST(Matrix3x3Svd, SingularMatricesGiveThePseudoInverse)
{
    // diag(2, 0, 1) -> diag(0.5, 0, 1)
    const Matrix3x3Columns diagonal = InvertMatrix3x3Svd(ToColumns(Matrix3x3f(2, 0, 0, 0, 0, 0, 0, 0, 1)));
    // A zero singular value is left at zero instead of being turned into 1 / 0, while the others
    // are inverted: 2 becomes 0.5 and 1 stays 1.
    EXPECT_TRUE(MatricesNear(FromColumns(diagonal), Matrix3x3f(0.5f, 0, 0, 0, 0, 0, 0, 0, 1), 1e-5f));

    // Zero matrix -> zero.
    const Matrix3x3Columns zero = InvertMatrix3x3Svd(ToColumns(Matrix3x3f::zero));
    EXPECT_TRUE(MatricesNear(FromColumns(zero), Matrix3x3f::zero, 0));

    // Rank 1 and rank 2 matrices in general position: A A+ A = A and A+ A A+ = A+.
    Matrix3x3f rotation;
    rotation.SetAxisAngle(Normalize(Vector3f(2, -1, 1)), 0.9f);
    // Each triple is a multiple of (1, 2, 3), by 1, 2 and -1, so only one singular value is
    // nonzero.
    const Matrix3x3f rankOne(1, 2, 3, 2, 4, 6, -1, -2, -3);
    const Matrix3x3f rankTwo = rotation * Matrix3x3f(3, 0, 0, 0, 0, 0, 0, 0, 0.25f) * Transposed(rotation);
    for (const Matrix3x3f& a : { rankOne, rankTwo })
    {
        const Matrix3x3f pseudo = FromColumns(InvertMatrix3x3Svd(ToColumns(a)));
        EXPECT_TRUE(MatricesNear(a * pseudo * a, a, 1e-4f));
        EXPECT_TRUE(MatricesNear(pseudo * a * pseudo, pseudo, 1e-4f));
    }
    // The pseudo-inverse of rankTwo inverts it on its range and zeroes the null direction.
    const Matrix3x3f pseudo = FromColumns(InvertMatrix3x3Svd(ToColumns(rankTwo)));
    // The two identities above do not fix a single matrix, so this compares with the known answer:
    // 3 becomes 1/3, 0.25 becomes 4, and 0 stays 0 between the same rotations.
    EXPECT_TRUE(MatricesNear(pseudo, rotation * Matrix3x3f(1.0f / 3, 0, 0, 0, 0, 0, 0, 0, 4) * Transposed(rotation), 1e-4f));
}
