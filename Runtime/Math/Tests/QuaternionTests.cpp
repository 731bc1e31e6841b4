/*
 * Checks the conversions between Euler angles, quaternions and matrices, then interpolation and
 * the rotations built from directions. The expected Euler results come from turning a vector about
 * one axis at a time, in the sequence a table gives for each rotation order, so they do not depend
 * on how the conversion multiplies its factors. Away from gimbal lock the angles themselves must
 * survive the round trip; in lock only the rotation can, so there the tests rebuild a quaternion
 * and compare rotations. The scalar and the vectorised conversion get the same inputs but resolve
 * the lock differently.
 */
#include <gtest/gtest.h>
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestHelpers.h"

namespace
{
    // Per order: the axes in the order they are applied, and the axis of the asin angle.
    struct OrderInfo
    {
        // Axis indices, 0 for x, 1 for y and 2 for z; the first entry turns the vector first.
        int appliedAxes[3];
        // In each row this is the axis applied second. Its angle comes from an asin, so it is
        // limited to plus or minus a quarter turn, and gimbal lock occurs at those two ends.
        int asinAxis;
    };
    // The row index is the order value, so the rows must stay in step with the order constants.
    // Row 4, the default, turns about z, then x, then y.
    const OrderInfo kOrders[kRotationOrderCount] = {
        { { 0, 1, 2 }, 1 },
        { { 0, 2, 1 }, 2 },
        { { 1, 2, 0 }, 2 },
        { { 1, 0, 2 }, 0 },
        { { 2, 0, 1 }, 0 },
        { { 2, 1, 0 }, 1 },
    };
    // The angle QuaternionToEuler sets to 0 in gimbal lock, and the one QuaternionToEulerSimd sets to 0.
    const int kScalarLockZeroAxis[kRotationOrderCount] = { 0, 0, 1, 1, 2, 2 };

    const Vector3f kAxes[3] = { Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1) };

    // Turns the vector by one single-axis quaternion after another. For order 4 and euler (0.3,
    // -1.1, 2.0) that is 2.0 about z, 0.3 about x and -1.1 about y.
    Vector3f RotateByAxesInOrder(const Vector3f& euler, int order, Vector3f v)
    {
        for (int axis : kOrders[order].appliedAxes)
            v = RotateVectorByQuat(AxisAngleQuaternion(kAxes[axis], euler[axis]), v);
        return v;
    }

    // Euler angles with the asin angle and the two others taken from the lists.
    Vector3f MakeEuler(int order, float asinAngle, float other1, float other2)
    {
        Vector3f e;
        // The modulo wraps to the two remaining axes: with asinAxis 2, other1 goes to index 0 and
        // other2 to index 1.
        const int asinAxis = kOrders[order].asinAxis;
        e[asinAxis] = asinAngle;
        e[(asinAxis + 1) % 3] = other1;
        e[(asinAxis + 2) % 3] = other2;
        return e;
    }
}

TEST(Quaternion, EulerToQuaternionAppliesTheAxesInTheOrdersSequence)
{
    // Three different angles make a mixed-up axis show. The 2.0 is beyond a quarter turn, which is
    // allowed here because nothing is converted back to angles.
    const Vector3f euler(0.3f, -1.1f, 2.0f);
    const Vector3f probes[] = { Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0.3f, -0.7f, 2) };
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        const Quaternionf q = EulerToQuaternion(euler, order);
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-6f);
        for (const Vector3f& v : probes)
            EXPECT_TRUE(VectorsNear(RotateVectorByQuat(q, v), RotateByAxesInOrder(euler, order, v), 1e-5f)) << "order " << order;
    }
    // The default order is 4.
    EXPECT_TRUE(EulerToQuaternion(euler) == EulerToQuaternion(euler, kOrderZXY));
}

TEST(Quaternion, EulerRoundTripInEveryOrder)
{
    // These stay inside plus or minus pi / 2 (about 1.5708) and the other angles inside plus or
    // minus pi. Outside those ranges the conversion would return an equal rotation written with
    // different angles, and the comparison would fail.
    const float asinAngles[] = { 0.0f, 0.7f, -1.2f, 1.5f, -1.55f };
    const float otherAngles[] = { 0.0f, 0.4f, -2.5f, 3.0f, -0.1f };
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (const float a : asinAngles)
            for (const float b : otherAngles)
                for (const float c : otherAngles)
                {
                    const Vector3f euler = MakeEuler(order, a, b, c);
                    const Quaternionf q = EulerToQuaternion(euler, order);
                    EXPECT_TRUE(VectorsNear(QuaternionToEuler(q, order), euler, 2e-4f))
                        << "order " << order << " euler " << euler.x << " " << euler.y << " " << euler.z;

                    // The vectorised conversion agrees away from gimbal lock.
                    const Vector4f simd = QuaternionToEulerSimd(q, order);
                    EXPECT_TRUE(VectorsNear(Vector3f(simd.x, simd.y, simd.z), euler, 2e-4f))
                        << "simd order " << order << " euler " << euler.x << " " << euler.y << " " << euler.z;
                }
    }
}

TEST(Quaternion, GimbalLockKeepsTheRotation)
{
    // The last angle is just short of the lock, but its sine is about 1 - 2e-8, which rounds to 1
    // in a float, so it has to be handled as locked too.
    const float lockAngles[] = { kPI / 2, -kPI / 2, kPI / 2 - 2e-4f };
    const float otherAngles[] = { 0.0f, 0.6f, -2.2f };
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (const float a : lockAngles)
            for (const float b : otherAngles)
                for (const float c : otherAngles)
                {
                    const Vector3f euler = MakeEuler(order, a, b, c);
                    const Quaternionf q = EulerToQuaternion(euler, order);

                    const Vector3f scalar = QuaternionToEuler(q, order);
                    // In lock the first and the last axis turn about the same line, so only a
                    // combination of their angles is defined. One can be set to 0 while the other
                    // takes the whole turn; the scalar conversion zeroes the axis applied first.
                    EXPECT_EQ(scalar[kScalarLockZeroAxis[order]], 0.0f) << "order " << order;
                    EXPECT_NEAR(std::fabs(scalar[kOrders[order].asinAxis]), kPI / 2, 2e-3f);
                    // The split between the two other angles is lost, so the result need not match
                    // euler. Converting it back and comparing rotations is the check that still
                    // holds.
                    EXPECT_TRUE(SameRotation(EulerToQuaternion(scalar, order), q, 2e-3f))
                        << "order " << order << " euler " << euler.x << " " << euler.y << " " << euler.z;

                    // The vectorised conversion zeroes the axis applied last instead.
                    const Vector4f simd = QuaternionToEulerSimd(q, order);
                    const Vector3f simdEuler(simd.x, simd.y, simd.z);
                    EXPECT_EQ(simdEuler[kOrders[order].appliedAxes[2]], 0.0f) << "order " << order;
                    EXPECT_TRUE(SameRotation(EulerToQuaternion(simdEuler, order), q, 2e-3f))
                        << "simd order " << order << " euler " << euler.x << " " << euler.y << " " << euler.z;
                }
    }

    // A quarter turn about x in the default order.
    const Quaternionf quarterX(std::sin(kPI / 4), 0, 0, std::cos(kPI / 4));
    // x is the asin axis of the default order, so this turn lies exactly in the lock, and both
    // other angles must come out near 0.
    EXPECT_TRUE(VectorsNear(QuaternionToEuler(quarterX), Vector3f(kPI / 2, 0, 0), 1e-3f));
    const Vector4f simd = QuaternionToEulerSimd(quarterX);
    EXPECT_TRUE(VectorsNear(Vector3f(simd.x, simd.y, simd.z), Vector3f(kPI / 2, 0, 0), 1e-3f));
}

TEST(Quaternion, TheVectorisedConversionAnswersQuarterTurnsWhoseCosineTermIsZero)
{
    // A quarter turn about y in the default order: the angle's atan2 has a zero denominator.
    for (const float sign : { 1.0f, -1.0f })
    {
        // A quaternion holds half the angle, hence pi / 4 for a quarter turn. The numerator's sign
        // alone must decide between +pi / 2 and -pi / 2.
        const Quaternionf quarterY(0, sign * std::sin(kPI / 4), 0, std::cos(kPI / 4));
        const Vector4f simd = QuaternionToEulerSimd(quarterY);
        EXPECT_TRUE(VectorsNear(Vector3f(simd.x, simd.y, simd.z), Vector3f(0, sign * kPI / 2, 0), 1e-3f)) << simd.y;
    }
}

TEST(Quaternion, MatrixConversionRoundTripsThroughEveryBranch)
{
    // The trace is 1 + 2 * cos(angle): the three turns of 2.8 to 3.0 make it negative, about -0.88
    // for 2.8, so they take the diagonal branches again, now with non-zero off-diagonal entries.
    // The turn of 0.4 gives about 2.84.
    const Quaternionf cases[] = {
        Quaternionf::identity,                                      // trace > 0
        AxisAngleQuaternion(Vector3f(1, 0, 0), kPI),                  // largest diagonal x
        AxisAngleQuaternion(Vector3f(0, 1, 0), kPI),                  // largest diagonal y
        AxisAngleQuaternion(Vector3f(0, 0, 1), kPI),                  // largest diagonal z
        AxisAngleQuaternion(Normalize(Vector3f(1, 0.2f, -0.1f)), 2.8f),
        AxisAngleQuaternion(Normalize(Vector3f(0.1f, 1, 0.3f)), -2.9f),
        AxisAngleQuaternion(Normalize(Vector3f(-0.2f, 0.1f, 1)), 3.0f),
        AxisAngleQuaternion(Normalize(Vector3f(1, 2, 3)), 0.4f),
    };
    for (const Quaternionf& q : cases)
    {
        Quaternionf back;
        MatrixToQuaternion(QuaternionToMatrix(q), back);
        // q and -q give the same matrix, so the sign cannot be recovered and only the rotation is
        // compared.
        EXPECT_TRUE(SameRotation(back, q, 1e-5f));
        EXPECT_NEAR(Magnitude(back), 1.0f, 1e-6f);

        Matrix4x4f m;
        // The translation must not leak into the quaternion, which depends on the 3x3 part alone.
        m.SetTR(Vector3f(1, 2, 3), q);
        Matrix4x4ToQuaternion(m, back);
        EXPECT_TRUE(SameRotation(back, q, 1e-5f));
    }

    // A half turn about y (trace -1) gives (0, +-1, 0, 0).
    Quaternionf halfTurn;
    MatrixToQuaternion(Matrix3x3f(-1, 0, 0, 0, 1, 0, 0, 0, -1), halfTurn);
    EXPECT_EQ(halfTurn.x, 0.0f);
    EXPECT_EQ(std::fabs(halfTurn.y), 1.0f);
    EXPECT_EQ(halfTurn.z, 0.0f);
    EXPECT_EQ(halfTurn.w, 0.0f);

    // The matrix of a quaternion is the rotation it applies.
    const Quaternionf q = cases[7];
    // A transposed matrix would turn by -0.4 instead of 0.4 and move this vector elsewhere.
    const Vector3f v(0.5f, -2, 1);
    EXPECT_TRUE(VectorsNear(QuaternionToMatrix(q).MultiplyVector3(v), RotateVectorByQuat(q, v), 1e-5f));
}

TEST(Quaternion, Slerp)
{
    const Quaternionf a = AxisAngleQuaternion(Normalize(Vector3f(1, 2, 0)), 0.3f);
    const Vector3f axis = Normalize(Vector3f(0, 1, 1));

    // The opposite quaternion is the same rotation: the result stays a.
    for (const float t : { 0.0f, 0.3f, 1.0f })
        EXPECT_TRUE(CompareApproximately(Slerp(a, -a, t), a, 1e-6f));

    // d = 0.94: the sine form moves at constant angular speed, also outside [0, 1].
    {
        // The dot product of two unit quaternions is the cosine of half the angle between the
        // rotations, so b lies 2 * theta from a, about 0.70 radians.
        const float theta = std::acos(0.94f);
        const Quaternionf b = a * AxisAngleQuaternion(axis, 2 * theta);
        ASSERT_NEAR(Dot(a, b), 0.94f, 1e-6f);
        for (const float t : { 0.25f, 0.5f, 1.5f })
        {
            const Quaternionf expected = a * AxisAngleQuaternion(axis, 2 * theta * t);
            EXPECT_TRUE(CompareApproximately(Slerp(a, b, t), expected, 1e-5f)) << t;
        }
    }
    // d = 0.96: the normalised linear interpolation.
    {
        // With the block above, this places the switch between the two forms somewhere between
        // 0.94 and 0.96.
        const float theta = std::acos(0.96f);
        const Quaternionf b = a * AxisAngleQuaternion(axis, 2 * theta);
        const Quaternionf expected = Normalize(a + (b - a) * 0.25f);
        EXPECT_TRUE(CompareApproximately(Slerp(a, b, 0.25f), expected, 1e-6f));
        // The two forms agree at t = 0.5 by symmetry, so a quarter is used. The half angles from a
        // are then about 0.0706 for the linear form and 0.0709 for the sine form, far enough apart
        // for 1e-6 to tell.
        const Quaternionf sineForm = a * AxisAngleQuaternion(axis, 2 * theta * 0.25f);
        EXPECT_FALSE(CompareApproximately(Slerp(a, b, 0.25f), sineForm, 1e-6f));
    }
}

TEST(Quaternion, LookAndFromToRotations)
{
    Quaternionf q;
    // The forward vector has length 3, so the input need not be normalised. The result takes z to
    // the forward direction and y to up.
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(3, 0, 0), Vector3f(0, 1, 0), &q));
    EXPECT_TRUE(VectorsNear(RotateVectorByQuat(q, Vector3f(0, 0, 1)), Vector3f(1, 0, 0), 1e-6f));
    EXPECT_TRUE(VectorsNear(RotateVectorByQuat(q, Vector3f(0, 1, 0)), Vector3f(0, 1, 0), 1e-6f));

    // Failure leaves q as it was.
    const Quaternionf before(0.1f, 0.2f, 0.3f, 0.4f);
    q = before;
    // Forward and up are parallel here, which leaves the sideways axis undefined; the next call
    // fails on a forward vector of zero length.
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 1, 0), Vector3f(0, 1, 0), &q));
    EXPECT_TRUE(q == before);
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 0, 0), Vector3f(0, 1, 0), &q));
    EXPECT_TRUE(q == before);

    struct Case { Vector3f from, to; };
    // A right angle, exact opposites where no single turning axis is given, parallel vectors of
    // different length, and a general pair.
    const Case cases[] = {
        { Vector3f(2, 0, 0), Vector3f(0, 0, 5) },
        { Vector3f(1, 2, 3), Vector3f(-1, -2, -3) },
        { Vector3f(0, 0.5f, 0), Vector3f(0, 3, 0) },
        { Vector3f(1, -1, 0.5f), Vector3f(0.2f, 4, 1) },
    };
    for (const Case& c : cases)
    {
        const Quaternionf r = FromToRotation(c.from, c.to);
        EXPECT_TRUE(VectorsNear(RotateVectorByQuat(r, Normalize(c.from)), Normalize(c.to), 1e-5f));
    }
    EXPECT_TRUE(FromToRotation(Vector3f(0, 0, 0), Vector3f(1, 0, 0)) == Quaternionf::identity);
    // A length of 1e-6 counts as no direction, just like the zero vector above, and gives exactly
    // the identity.
    EXPECT_TRUE(FromToRotation(Vector3f(1, 0, 0), Vector3f(0, 1e-6f, 0)) == Quaternionf::identity);
}
