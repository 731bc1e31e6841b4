/*
 * Checks how 4x4 transforms are composed, taken apart, projected, inverted, classified and applied
 * to arrays. Small builders make pure translations, scales and rotations, and their products serve
 * as the reference for the combined setters. Inverses are judged by multiplying back to the
 * identity, and failing ones by the zeros they must leave. Tolerance 0 marks the places where two
 * paths must agree exactly, such as in-place and separate output. Several tests depend on column
 * vectors and column-major storage.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

namespace
{
    // The raw components have a squared length of 1.02, so they are normalized before use as a
    // rotation.
    const Quaternionf kSomeRotation = Normalize(Quaternionf(0.3f, -0.5f, 0.2f, 0.8f));

    Matrix4x4f Translation(const Vector3f& t) { Matrix4x4f m; return m.SetTranslate(t); }
    Matrix4x4f Scaling(const Vector3f& s) { Matrix4x4f m; return m.SetScale(s); }
    Matrix4x4f Rotation(const Quaternionf& q) { Matrix4x4f m; return m.SetTR(Vector3f::zero, q); }
}

TEST(Matrix4x4, TRSComposesTranslationRotationAndScaleInThatOrder)
{
    // The scale is uneven and has a negative part, so swapping rotation and scale would give
    // another matrix. With a uniform scale the two commute and a wrong order would pass.
    const Vector3f p(1, -2, 3), s(2, 0.5f, -3);
    Matrix4x4f trs;
    trs.SetTRS(p, kSomeRotation, s);
    EXPECT_TRUE(MatricesNear(trs, Translation(p) * Rotation(kSomeRotation) * Scaling(s), 1e-6f));

    // Each factor agrees with the other setters.
    Matrix4x4f tr;
    tr.SetTR(p, kSomeRotation);
    EXPECT_TRUE(MatricesNear(tr, Translation(p) * Rotation(kSomeRotation), 1e-6f));
    Matrix4x4f trInverse;
    trInverse.SetTRInverse(p, kSomeRotation);
    // SetTRInverse takes the same position and rotation as SetTR and builds the inverse directly;
    // the product shows that the two undo each other.
    EXPECT_TRUE(MatricesNear(trInverse * tr, Matrix4x4f::identity, 1e-6f));

    // Scale and Translate multiply on the right.
    Matrix4x4f m = tr;
    m.Scale(s);
    EXPECT_TRUE(MatricesNear(m, tr * Scaling(s), 1e-6f));
    m = trs;
    // Multiplying on the right means the offset is in the matrix's own space: (4, 5, 6) is first
    // scaled to (8, 2.5, -18), then rotated and added to the position.
    m.Translate(Vector3f(4, 5, 6));
    EXPECT_TRUE(MatricesNear(m, trs * Translation(Vector3f(4, 5, 6)), 1e-5f));

    // Points go through scale, then rotation, then translation.
    const Vector3f point(0.5f, 1, -1);
    EXPECT_TRUE(VectorsNear(trs.MultiplyPoint3(point), RotateVectorByQuat(kSomeRotation, Scale(s, point)) + p, 1e-5f));
}

TEST(Matrix4x4, DecomposingTRSGivesBackItsParts)
{
    // All scales are positive because they are read back as column lengths, which cannot carry a
    // sign.
    const Vector3f p(-7, 0.25f, 12), s(1.5f, 2.5f, 0.75f);
    const Quaternionf q = Normalize(Quaternionf(-0.6f, 0.1f, 0.7f, -0.2f));
    Matrix4x4f m;
    m.SetTRS(p, q, s);

    EXPECT_TRUE(VectorsNear(m.GetPosition(), p, 1e-6f));
    const Vector3f scale(Magnitude(m.GetAxisX()), Magnitude(m.GetAxisY()), Magnitude(m.GetAxisZ()));
    EXPECT_TRUE(VectorsNear(scale, s, 1e-5f));

    Matrix4x4f rotationOnly = m;
    // Scale multiplies on the right, so it divides each column by its own length and leaves a pure
    // rotation. This has to happen before the quaternion is extracted, and it needs nonzero
    // lengths.
    rotationOnly.Scale(Vector3f(1 / scale.x, 1 / scale.y, 1 / scale.z));
    Quaternionf decomposed;
    Matrix4x4ToQuaternion(rotationOnly, decomposed);
    // The w of q is negative, so the extraction may well return -q; SameRotation accepts both.
    EXPECT_TRUE(SameRotation(decomposed, q, 1e-5f));
}

TEST(Matrix4x4, BasisSettersPlaceAxesInColumnsOrRows)
{
    const Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9), p(10, 11, 12);
    Matrix4x4f m;
    m.SetPositionAndAxes(p, x, y, z);
    // The axis (1, 2, 3) reads down the first column, and the position down the last.
    EXPECT_TRUE(MatricesNear(m, MakeMatrix(1, 4, 7, 10, 2, 5, 8, 11, 3, 6, 9, 12, 0, 0, 0, 1), 0));
    m.SetBasis(x, y, z);
    // The same matrix is reused on purpose: SetBasis has to clear the position 10, 11, 12 left by
    // the call before.
    EXPECT_TRUE(MatricesNear(m, MakeMatrix(1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1), 0));
    m.SetBasisTransposed(x, y, z);
    EXPECT_TRUE(MatricesNear(m, MakeMatrix(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1), 0));
    m.Transpose();
    EXPECT_TRUE(MatricesNear(m, MakeMatrix(1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 0, 0, 0, 1), 0));
}

TEST(Matrix4x4, ProjectionsMapTheClipPlanes)
{
    Matrix4x4f perspective;
    // With near 1 and far 3, element (2, 2) is -(3 + 1) / (3 - 1) = -2 and (2, 3) is -2 * 3 * 1 /
    // (3 - 1) = -3. The 90 degree angle gives a cotangent of 1 for its half.
    perspective.SetPerspective(90, 1, 1, 3);
    EXPECT_NEAR(perspective.Get(0, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(perspective.Get(1, 1), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(perspective.Get(2, 2), -2.0f);
    EXPECT_FLOAT_EQ(perspective.Get(2, 3), -3.0f);
    EXPECT_EQ(perspective.Get(3, 2), -1.0f);
    EXPECT_EQ(perspective.Get(3, 3), 0.0f);

    // Aspect divides only (0, 0); the view-space near plane lands on -1 and the far plane on +1.
    perspective.SetPerspective(60, 2, 0.5f, 100);
    Matrix4x4f cotan;
    // The cotangent is that of half the field of view, so 60 degrees becomes 30.
    cotan.SetPerspectiveCotan(1.0f / std::tan(30 * kDeg2Rad), 0.5f, 100);
    EXPECT_NEAR(perspective.Get(0, 0) * 2, cotan.Get(0, 0), 1e-5f);
    EXPECT_NEAR(perspective.Get(1, 1), cotan.Get(1, 1), 1e-5f);
    for (const float depth : { 0.5f, 100.0f })
    {
        // The camera looks down negative z, so a point at some depth has z = -depth. Element (3,
        // 3) is 0, which is why clipW has no second term and equals the depth.
        const float clipZ = perspective.Get(2, 2) * -depth + perspective.Get(2, 3);
        const float clipW = perspective.Get(3, 2) * -depth;
        EXPECT_NEAR(clipZ / clipW, depth == 0.5f ? -1.0f : 1.0f, 1e-5f);
    }

    Matrix4x4f ortho;
    ortho.SetOrtho(-2, 6, -1, 3, 1, 11);
    // Near and far are distances, so the near plane 1 lies at z = -1 and the far plane 11 at z =
    // -11. The two points are opposite corners of the box.
    EXPECT_TRUE(VectorsNear(ortho.MultiplyPoint3(Vector3f(-2, -1, -1)), Vector3f(-1, -1, -1), 1e-6f));
    EXPECT_TRUE(VectorsNear(ortho.MultiplyPoint3(Vector3f(6, 3, -11)), Vector3f(1, 1, 1), 1e-6f));
    EXPECT_TRUE(ortho.GetRow(3) == Vector4f(0, 0, 0, 1));
}

TEST(Matrix4x4, AdjustDepthRangeRewritesOnlyTheDepthTerms)
{
    // Orthographic (row 3 = 0, 0, 0, 1).
    Matrix4x4f ortho;
    ortho.SetOrtho(-2, 6, -1, 3, 1, 11);
    Matrix4x4f expected;
    expected.SetOrtho(-2, 6, -1, 3, 0.5f, 50);
    Matrix4x4f adjusted = ortho;
    adjusted.AdjustDepthRange(0.5f, 50);
    EXPECT_TRUE(MatricesNear(adjusted, expected, 1e-6f));
    for (int i = 0; i < 16; ++i)
    {
        // In column-major memory, index 10 is row 2, column 2 and index 14 is row 2, column 3.
        // Those hold the depth terms; the other fourteen must stay exactly equal.
        if (i != 10 && i != 14)
        {
            EXPECT_EQ(adjusted.m_Data[i], ortho.m_Data[i]) << "element " << i;
        }
    }

    // Perspective.
    Matrix4x4f perspective;
    perspective.SetPerspective(70, 1.5f, 0.3f, 1000);
    // Only the new planes are passed, so the kind of projection has to be found from the matrix
    // itself.
    perspective.AdjustDepthRange(2, 20);
    expected.SetPerspective(70, 1.5f, 2, 20);
    EXPECT_TRUE(MatricesNear(perspective, expected, 1e-5f));
}

TEST(Matrix4x4, FullInverseOfInvertibleMatrices)
{
    Matrix4x4f trs;
    trs.SetTRS(Vector3f(3, -1, 2), kSomeRotation, Vector3f(2, 3, 0.5f));
    Matrix4x4f perspective;
    perspective.SetPerspective(60, 1.3f, 0.1f, 50);
    const Matrix4x4f cases[] = {
        trs,
        perspective,
        // A zero on the diagonal needs the pivoting.
        MakeMatrix(0, 2, 1, 4, 3, 0, 2, 1, 1, 1, 0, 2, 2, 3, 1, 0),
        MakeMatrix(1e-3f, 5, 7, 1, 2, 6e-4f, 3, 8, 9, 4, 1e-4f, 2, 1, 1, 1, 1),
    };
    for (const Matrix4x4f& m : cases)
    {
        Matrix4x4f inverse;
        ASSERT_TRUE(InvertMatrix4x4Full(m, inverse));
        // Both orders are checked, with the inverse on the right and on the left.
        EXPECT_TRUE(MatricesNear(m * inverse, Matrix4x4f::identity, 2e-5f));
        EXPECT_TRUE(MatricesNear(inverse * m, Matrix4x4f::identity, 2e-5f));

        // In place.
        Matrix4x4f inPlace = m;
        // Source and destination are the same object here, so the function must not read an input
        // element after overwriting it. The result has to match the separate output exactly.
        ASSERT_TRUE(InvertMatrix4x4Full(inPlace, inPlace));
        EXPECT_TRUE(MatricesNear(inPlace, inverse, 0));
    }
}

TEST(Matrix4x4, FullInverseOfPermutationIsItsTranspose)
{
    // This takes (x, y, z, w) to (z, x, w, y). It is not its own inverse, so handing back the
    // input unchanged would fail.
    const Matrix4x4f permutation = MakeMatrix(0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0);
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(permutation, inverse));
    Matrix4x4f transposed = permutation;
    transposed.Transpose();
    EXPECT_TRUE(MatricesNear(inverse, transposed, 0));
}

TEST(Matrix4x4, FullInverseOfSingularMatricesFailsWithZeros)
{
    const Matrix4x4f cases[] = {
        MakeMatrix(1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3),     // a zero row
        MakeMatrix(1, 2, 3, 4, 2, 4, 6, 8, 5, 6, 7, 8, 9, 1, 2, 3),     // two rows dependent
        MakeMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    };
    for (const Matrix4x4f& m : cases)
    {
        // Filled with the identity first, so the zeros can only come from the failing call.
        Matrix4x4f out = Matrix4x4f::identity;
        EXPECT_FALSE(InvertMatrix4x4Full(m, out));
        for (float e : out.m_Data)
            EXPECT_EQ(e, 0.0f);
    }
}

TEST(Matrix4x4, AffineInverse)
{
    Matrix4x4f trs;
    // One scale is negative: a mirroring matrix has a negative determinant and must still be
    // accepted.
    trs.SetTRS(Vector3f(3, -1, 2), kSomeRotation, Vector3f(2, -3, 0.5f));
    Matrix4x4f affine, full;
    ASSERT_TRUE(InvertAffineMatrix4x4(trs, affine));
    ASSERT_TRUE(InvertMatrix4x4Full(trs, full));
    EXPECT_TRUE(MatricesNear(affine, full, 1e-5f));
    EXPECT_TRUE(MatricesNear(trs * affine, Matrix4x4f::identity, 1e-5f));

    // The determinant threshold: det^2 below 1e-25 fails with zeros.
    struct Case { float scale; bool invertible; };
    // The determinant is the scale cubed. For 1e-4 it is 1e-12, whose square 1e-24 is just above
    // the limit; for 1e-7 the square is 1e-42, far below it.
    const Case cases[] = { { 1e-7f, false }, { 1e-4f, true }, { 0.0f, false } };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(c.scale, c.scale, c.scale));
        m.Get(0, 3) = 5;
        Matrix4x4f out = Matrix4x4f::identity;
        EXPECT_EQ(InvertAffineMatrix4x4(m, out), c.invertible) << c.scale;
        if (c.invertible)
        {
            // The allowance grows with the value: for scale 1e-4 the element is 10000 and may be
            // off by 10. The translation becomes -5 / scale, as the inverse scale also applies to
            // it.
            EXPECT_NEAR(out.Get(0, 0), 1.0f / c.scale, 1e-3f * (1.0f / c.scale));
            EXPECT_NEAR(out.Get(0, 3), -5.0f / c.scale, 1e-3f * (5.0f / c.scale));
        }
        else
        {
            for (float e : out.m_Data)
                EXPECT_EQ(e, 0.0f);
        }
    }
}

TEST(Matrix4x4, DeterminantAndIdentityChecks)
{
    Matrix4x4f trs;
    trs.SetTRS(Vector3f(3, -1, 2), kSomeRotation, Vector3f(2, -3, 0.5f));
    // Rotation and translation leave the determinant alone, so it is the product of the scales: 2
    // * -3 * 0.5 = -3.
    EXPECT_NEAR(trs.GetDeterminant(), -3.0f, 1e-5f);
    // The permutation is one cycle of four, which takes three swaps, an odd number, hence -1.
    EXPECT_EQ(MakeMatrix(0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0).GetDeterminant(), -1.0f);
    EXPECT_EQ(MakeMatrix(1, 2, 3, 4, 2, 4, 6, 8, 5, 6, 7, 8, 9, 1, 2, 3).GetDeterminant(), 0.0f);
    // The elements above the diagonal are zero, so the determinant is 2 * 3 * 4 * 5 = 120 whatever
    // lies below.
    EXPECT_NEAR(MakeMatrix(2, 0, 0, 0, 0, 3, 0, 0, 1, 7, 4, 0, 9, 9, 9, 5).GetDeterminant(), 120.0f, 1e-4f);

    Matrix4x4f nearIdentity = Matrix4x4f::identity;
    nearIdentity.Get(1, 2) = 1e-5f;
    EXPECT_TRUE(nearIdentity.IsIdentity(1e-5f)); // inclusive
    nearIdentity.Get(1, 2) = 2e-5f;
    EXPECT_FALSE(nearIdentity.IsIdentity(1e-5f));
    nearIdentity.Get(1, 2) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(nearIdentity.IsIdentity(1.0f));
    // A NaN is not near anything, itself included, even at a wide tolerance. A comparison written
    // as "not greater than" would wrongly let it through.
    EXPECT_FALSE(CompareApproximately(nearIdentity, nearIdentity, 1.0f));
}

TEST(Matrix4x4, ClassifyMatrixScale)
{
    struct Case { Vector3f scale; MatrixScaleType expected; };
    const Case cases[] = {
        { Vector3f(1, 1, 1), kNoScaleTransform },
        { Vector3f(1.000004f, 1, 0.999996f), kNoScaleTransform },
        { Vector3f(2, 2, 2), kUniformScaleTransform },
        { Vector3f(-2, 2, 2), kUniformScaleTransform },
        { Vector3f(1, 2, 1), kNonUniformScaleTransform },
        { Vector3f(1, 0, 1), kNonUniformScaleTransform },
        { Vector3f(0, 0, 0), kNonUniformScaleTransform },
    };
    // The position and rotation must not affect the class. A mirrored (-2, 2, 2) counts as
    // uniform, while the all-zero scale counts as non-uniform although its parts are equal.
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(5, 6, 7), kSomeRotation, c.scale);
        EXPECT_EQ(ClassifyMatrixScale(m, 1e-5f), c.expected) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST(Matrix4x4, AffineProductIgnoresRowThree)
{
    Matrix4x4f a, b;
    a.SetTRS(Vector3f(1, 2, 3), kSomeRotation, Vector3f(2, 1, 3));
    b.SetTRS(Vector3f(-4, 0, 2), Conjugate(kSomeRotation), Vector3f(1, 0.5f, 1));
    // The reference has to be computed before row 3 of b is changed, as the full product does use
    // that row.
    const Matrix4x4f expected = a * b;

    // In a full product this 9 would add nine times the last column of a to the first column of
    // the result.
    b.Get(3, 0) = 9;
    b.Get(3, 3) = 4; // taken as (0, 0, 0, 1) anyway
    Matrix4x4f out;
    MultiplyMatrices3x4(a, b, out);
    EXPECT_TRUE(MatricesNear(out, expected, 1e-5f));

    // The full product may alias its operands.
    Matrix4x4f aliased = a;
    aliased *= a;
    EXPECT_TRUE(MatricesNear(aliased, a * a, 0));
}

TEST(Matrix4x4, ArrayTransformsHonourByteStrides)
{
    struct Vertex
    {
        float before;
        Vector3f position;
        float after[2];
    };
    Vertex vertices[3] = {
        { 1, Vector3f(1, 0, 0), { 7, 8 } },
        { 2, Vector3f(0, 1, 0), { 7, 8 } },
        { 3, Vector3f(1, 2, 3), { 7, 8 } },
    };
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 20, 30), kSomeRotation, Vector3f(2, 2, 2));

    Vector3f points[3], directions[3];
    // Strides are in bytes from one vector to the next: a whole Vertex on the input side, a bare
    // Vector3f for the packed output.
    TransformPoints3x4(m, &vertices[0].position, sizeof(Vertex), points, sizeof(Vector3f), 3);
    TransformDirections3x3(m, &vertices[0].position, sizeof(Vertex), directions, sizeof(Vector3f), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(VectorsNear(points[i], m.MultiplyPoint3(vertices[i].position), 0));
        // Directions go through the upper 3x3 only, so the translation (10, 20, 30) must not show
        // up in them.
        EXPECT_TRUE(VectorsNear(directions[i], m.MultiplyVector3(vertices[i].position), 0));
    }

    // In place, inside the records: the neighbouring fields stay.
    TransformPoints3x4(m, &vertices[0].position, sizeof(Vertex), &vertices[0].position, sizeof(Vertex), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(VectorsNear(vertices[i].position, points[i], 0));
        EXPECT_EQ(vertices[i].before, (float)(i + 1));
        EXPECT_EQ(vertices[i].after[0], 7.0f);
        EXPECT_EQ(vertices[i].after[1], 8.0f);
    }
}

TEST(Matrix4x4, SerializedNamesRunRowByRowOverColumnMajorMemory)
{
    Matrix4x4f m;
    // Each element holds its own memory index, so reading one back tells where it is stored.
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = (float)i;
    EXPECT_STREQ(GetMatrix4x4ElementName(0, 1), "e01");
    // Row 0, column 1 is at 1 * 4 + 0 = 4, though its name comes second in row order.
    EXPECT_EQ(m.Get(0, 1), 4.0f);
    EXPECT_STREQ(GetMatrix4x4ElementName(1, 0), "e10");
    EXPECT_EQ(m.Get(1, 0), 1.0f);
    EXPECT_STREQ(GetMatrix4x4ElementName(3, 2), "e32");
    EXPECT_EQ(m.Get(3, 2), 11.0f);
    EXPECT_STREQ(GetMatrix4x4ElementName(4, 0), "");

    // The 3x3 round trip keeps the upper left and resets the rest.
    const Matrix4x4f back{ Matrix3x3f(m) };
    // Elements 3, 7 and 11 from the bottom row and 12 to 15 from the last column are dropped and
    // replaced by the identity's.
    EXPECT_TRUE(MatricesNear(back, MakeMatrix(0, 4, 8, 0, 1, 5, 9, 0, 2, 6, 10, 0, 0, 0, 0, 1), 0));
}
