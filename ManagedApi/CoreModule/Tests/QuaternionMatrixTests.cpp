/*
 * Checks quaternion and matrix functions against hand-picked values, some to the exact bit through
 * SameBits and others within a small tolerance. The matrix tests build on Counting, whose elements
 * all differ, so a wrong index shows up as a wrong number. The Euler test sets the shared
 * g_EulerRadians before each conversion, because the angles come from there and not from the
 * quaternion passed in. Out-of-range matrix access has to raise and leave the matrix as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using namespace coremoduletests;

namespace
{

    // Flat element i holds i + 1, so a value tells where it was read: 10 can only come from
    // element 9.
    Matrix4x4 Counting()
    {
        Matrix4x4 m;
        for (int i = 0; i < 16; ++i)
            m.m[i] = float(i + 1);
        return m;
    }
}

TEST(Quaternions, NegationIsUnequalYetNoAngleApart)
{
    const Quaternion q{0.5f, -0.5f, 0.5f, 0.5f};
    const Quaternion negated{-0.5f, 0.5f, -0.5f, -0.5f};
    EXPECT_TRUE(Quaternion_op_Equality(q, q));
    EXPECT_FALSE(Quaternion_op_Equality(q, negated));
    // The dot product of the two is -1. Equality minds the sign, while the angle has to ignore it,
    // because q and -q are the same rotation.
    EXPECT_EQ(0.0f, Quaternion_Angle(q, negated));
    // Nothing is left to turn, so the result has to keep the exact bits instead of picking up
    // rounding.
    EXPECT_TRUE(SameBits(q, Quaternion_RotateTowards(q, q, 10)));
    EXPECT_NEAR(90.0f, Quaternion_Angle(Quaternion_get_identity(), Quaternion{0, 0.70710677f, 0, 0.70710677f}), 1e-3f);
}

TEST(Quaternions, RotatingAVectorNeedsNoUnitQuaternion)
{
    const Vector3 p{1.5f, -2, 3.25f};
    EXPECT_TRUE(SameBits(p, Quaternion_op_MultiplyVector(Quaternion_get_identity(), p)));
    // With zero components the rotation terms vanish and p is left over unchanged. A version that
    // normalised first would divide by zero here.
    EXPECT_TRUE(SameBits(p, Quaternion_op_MultiplyVector(Quaternion{0, 0, 0, 0}, p)));
    // A quarter turn about y takes forward to right.
    const Vector3 turned = Quaternion_op_MultiplyVector(Quaternion{0, 0.70710677f, 0, 0.70710677f}, Vector3{0, 0, 1});
    EXPECT_NEAR(1.0f, turned.x, 1e-6f);
    EXPECT_NEAR(0.0f, turned.z, 1e-6f);
    // The Hamilton product: b first, then a.
    const Quaternion i{1, 0, 0, 0}, j{0, 1, 0, 0};
    // i times j is k and j times i is -k, so swapped operands show up in the sign of z.
    EXPECT_TRUE(SameBits(Quaternion{0, 0, 1, 0}, Quaternion_op_Multiply(i, j)));
    EXPECT_TRUE(SameBits(Quaternion{0, 0, -1, 0}, Quaternion_op_Multiply(j, i)));
}

TEST(Quaternions, EulerAnglesWrapOutsideTheirTolerance)
{
    struct Case
    {
        float radians;
        float degrees;
    };
    const float halfPi = 1.5707964f;
    // -90 degrees wraps to 270 and a full turn comes back to about 0. The tiny negative angle,
    // about -0.0006 degrees, lies inside the tolerance and stays negative.
    const Case cases[] = {
        {-halfPi, -halfPi * kRadiansToDegrees + 360.0f},
        {-0.00001f, -0.00001f * kRadiansToDegrees},
        {0.0f, 0.0f},
        {6.2831855f, 6.2831855f * kRadiansToDegrees - 360.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.radians);
        // The quaternion below stays the identity; this global supplies the angles. Both x and z
        // are set, so the wrap is checked on more than one axis.
        coremoduletests::g_EulerRadians = Vector3{c.radians, 0, c.radians};
        Quaternion q = Quaternion_get_identity();
        const Vector3 euler = Quaternion_get_eulerAngles(&q);
        // Exact comparison works because the expected values are computed in float in the same
        // way: scale first, then add or subtract 360.
        EXPECT_EQ(c.degrees, euler.x);
        EXPECT_EQ(c.degrees, euler.z);
    }
    coremoduletests::g_EulerRadians = Vector3{-halfPi, 0, 0};
    Quaternion q = Quaternion_get_identity();
    // A literal 270, since the table above uses kRadiansToDegrees itself and could not reveal a
    // wrong constant.
    EXPECT_NEAR(270.0f, Quaternion_get_eulerAngles(&q).x, 1e-4f);
    coremoduletests::g_EulerRadians = Vector3{-0.00001f, 0, 0};
    EXPECT_LT(Quaternion_get_eulerAngles(&q).x, 0.0f);
}

TEST(Quaternions, HashEqualsAndText)
{
    Quaternion q{1, 0, 0, 0};
    // The bits of 1.0f, with the three zero components adding nothing.
    EXPECT_EQ(0x3f800000, Quaternion_GetHashCode(&q));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Quaternion n{nan, 0, 0, 1};
    // Equals treats NaN as equal to NaN, unlike the == operator on floats.
    EXPECT_TRUE(Quaternion_Equals(&n, managed::ValueBox(managed::ClassOf<Quaternion>(), &n)));
    EXPECT_FALSE(Quaternion_Equals(&q, managed::ValueBox(managed::ClassOf<Quaternion>(), &n)));
    EXPECT_EQ("(1.0, 0.0, 0.0, 0.0)", coremoduletests::Text(Quaternion_ToString(&q)));
}

TEST(Matrices, FlatIndexIsRowPlusFourTimesColumn)
{
    Matrix4x4 m = Counting();
    EXPECT_EQ(10.0f, Matrix4x4_get_ItemRowColumn(&m, 1, 2));  // flat element 9
    // Column 2 is flat elements 8 to 11; row 1 is elements 1, 5, 9 and 13.
    EXPECT_TRUE(SameBits(Vector4{9, 10, 11, 12}, Matrix4x4_GetColumn(&m, 2)));
    EXPECT_TRUE(SameBits(Vector4{2, 6, 10, 14}, Matrix4x4_GetRow(&m, 1)));
    struct Case
    {
        const char* what;
        std::function<void()> call;
    };
    // The row setters need their check before the first write. Row 4 would touch elements 4, 8 and
    // 12 before reaching 16, and row 15 would start on the valid element 15.
    const Case cases[] = {
        {"get 16", [&] { (void)Matrix4x4_get_Item(&m, 16); }},
        {"get -1", [&] { (void)Matrix4x4_get_Item(&m, -1); }},
        {"set 16", [&] { Matrix4x4_set_Item(&m, 16, 0); }},
        {"column 4", [&] { (void)Matrix4x4_GetColumn(&m, 4); }},
        {"row -1", [&] { (void)Matrix4x4_GetRow(&m, -1); }},
        {"set row 4", [&] { Matrix4x4_SetRow(&m, 4, Vector4{-1, -1, -1, -1}); }},
        {"set row 15", [&] { Matrix4x4_SetRow(&m, 15, Vector4{-1, -1, -1, -1}); }},
        {"set row -1", [&] { Matrix4x4_SetRow(&m, -1, Vector4{-1, -1, -1, -1}); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // rfind from position 0 yields 0 only if the text starts with the exception's name.
        EXPECT_EQ(0u, RaisedBy(c.call).rfind("System.IndexOutOfRangeException", 0));
        EXPECT_TRUE(SameBits(Counting(), m));  // a bad index writes nothing
    }
    Matrix4x4_SetRow(&m, 3, Vector4{-1, -2, -3, -4});
    EXPECT_TRUE(SameBits(Vector4{-1, -2, -3, -4}, Matrix4x4_GetRow(&m, 3)));
}

TEST(Matrices, PointsVectorsAndProducts)
{
    Matrix4x4 identity = Matrix4x4_get_identity();
    const Vector3 p{1.5f, -2, 3};
    EXPECT_TRUE(SameBits(p, Matrix4x4_MultiplyPoint(&identity, p)));
    EXPECT_TRUE(SameBits(p, Matrix4x4_MultiplyPoint3x4(&identity, p)));
    // A bottom row that gives w = 0: no guard, infinities or NaN.
    Matrix4x4 flat = identity;
    // Element 15 is row 3, column 3, the only source of w in an identity matrix.
    flat.m[15] = 0.0f;
    const Vector3 projected = Matrix4x4_MultiplyPoint(&flat, Vector3{1, 0, 0});
    // x is 1 divided by 0, y is 0 divided by 0.
    EXPECT_TRUE(std::isinf(projected.x));
    EXPECT_TRUE(std::isnan(projected.y));

    Matrix4x4 translate = identity;
    // Element 12 is row 0, column 3, the x translation: 1.5 + 10 = 11.5. MultiplyVector has to
    // ignore that column.
    translate.m[12] = 10;
    EXPECT_TRUE(SameBits(Vector3{11.5f, -2, 3}, Matrix4x4_MultiplyPoint3x4(&translate, p)));
    EXPECT_TRUE(SameBits(p, Matrix4x4_MultiplyVector(&translate, p)));
    const Matrix4x4 counting = Counting();
    EXPECT_TRUE(SameBits(counting, Matrix4x4_op_Multiply(counting, identity)));
    EXPECT_TRUE(SameBits(counting, Matrix4x4_op_Multiply(identity, counting)));
    // A vector of ones sums each row, giving 28, 32, 36 and 40. Summing columns instead would
    // start with 10.
    EXPECT_TRUE(SameBits(Vector4{1 + 5 + 9 + 13, 2 + 6 + 10 + 14, 3 + 7 + 11 + 15, 4 + 8 + 12 + 16},
                         Matrix4x4_op_MultiplyVector4(counting, Vector4{1, 1, 1, 1})));
    EXPECT_TRUE(Matrix4x4_op_Equality(counting, Counting()));
    Matrix4x4 boxed = counting;
    EXPECT_TRUE(Matrix4x4_Equals(&boxed, managed::ValueBox(managed::ClassOf<Matrix4x4>(), &boxed)));
    EXPECT_TRUE(SameBits(Matrix4x4{}, Matrix4x4_get_zero()));
}
