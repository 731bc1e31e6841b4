/*
 * Pins the exact results of the Mathf functions, edge cases included, so that a change in
 * rounding, comparison order or float grouping shows up as a failure. Most checks are exact
 * equality on floats, not a tolerance, which makes the order of operations part of what is tested.
 * Tables of cases cover rounding and approximate equality, and single calls cover NaN, infinities,
 * inverted ranges and zero-length intervals. The smoothing tests pass a velocity by reference from
 * one step to the next, and the frame form also reads the delta time shared through the test
 * support.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using namespace coremoduletests;

TEST(Mathf, EpsilonIsTheSmallestNormalFromFloatLimits)
{
    // Epsilon is 2 to the power -126, the smallest normal float. The limits report that denormals
    // flush to zero, so the far smaller denormal below would not survive arithmetic.
    EXPECT_EQ(1.17549435e-38f, Mathf_get_Epsilon());
    EXPECT_TRUE(FloatLimits().flushesDenormalsToZero);
    EXPECT_EQ(1.40129846e-45f, FloatLimits().smallestDenormal);
    // The static field scripts read holds the same value once the class has initialised.
    managed::Class* mathf = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "Mathf");
    managed::Field* field = managed::ClassGetFieldFromName(mathf, "Epsilon");
    ASSERT_NE(nullptr, field);
    EXPECT_EQ(1.17549435e-38f, *static_cast<float*>(managed::FieldGetStaticAddress(field)));
}

TEST(Mathf, RoundingIsHalfToEvenAndConversionsSaturate)
{
    struct Case
    {
        float value;
        int32_t rounded;
    };
    // Ties go to the even neighbour: 2.5 gives 2 but 3.5 gives 4, and the negative rows mirror
    // them. 2.4999 is no tie and simply rounds to the nearest.
    const Case cases[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {-3.5f, -4}, {2.4999f, 2}, {-0.5f, 0}, {0.5f, 0}, {1.5f, 2}, {-1.2f, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.rounded, Mathf_RoundToInt(c.value));
        // Negative and positive zero compare equal, so the -0.5 row does not fix the sign of the
        // zero.
        EXPECT_EQ(float(c.rounded), Mathf_Round(c.value));
    }
    // A plain C++ cast of NaN or of a value outside the int range is undefined, so the results are
    // pinned: NaN gives 0, 3e9 stops at 2147483647 and negative infinity at the minimum.
    EXPECT_EQ(0, Mathf_FloorToInt(kNaN));
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), Mathf_CeilToInt(3e9f));
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), Mathf_FloorToInt(-kInfinity));
    EXPECT_EQ(-3, Mathf_FloorToInt(-2.5f));
}

TEST(Mathf, SignClampRepeatAndInterpolationEnds)
{
    EXPECT_EQ(1.0f, Mathf_Sign(0.0f));
    EXPECT_EQ(1.0f, Mathf_Sign(-0.0f));
    // NaN fails every ordered comparison, so it lands on the negative side, while both zeros count
    // as positive.
    EXPECT_EQ(-1.0f, Mathf_Sign(kNaN));
    // The range is inverted, minimum 10 and maximum 0, which shows that the minimum is tested
    // first: 5 is below 10 and gives 10, while 15 passes that test and is then cut to 0.
    EXPECT_EQ(10.0f, Mathf_Clamp(5, 10, 0));
    EXPECT_EQ(0.0f, Mathf_Clamp(15, 10, 0));
    EXPECT_EQ(10, Mathf_ClampInt(5, 10, 0));
    EXPECT_EQ(0, Mathf_ClampInt(15, 10, 0));
    // The result is wrapped into the range from 0 up to, but not including, the length: -1 + 3 =
    // 2, and 3 itself wraps to 0.
    EXPECT_EQ(2.0f, Mathf_Repeat(-1, 3));
    EXPECT_EQ(0.0f, Mathf_Repeat(3, 3));
    // The short way from 350 to 10 is +20, so halfway is 350 + 10 = 360. The result is not wrapped
    // back to 0.
    EXPECT_EQ(360.0f, Mathf_LerpAngle(350, 10, 0.5f));
    // Equal ends would divide by zero, so the answer is 0 whatever the value is, even NaN.
    EXPECT_EQ(0.0f, Mathf_InverseLerp(1, 1, 5));
    EXPECT_EQ(0.0f, Mathf_InverseLerp(1, 1, kNaN));
    EXPECT_EQ(1.0f, Mathf_InverseLerp(0, 2, 7));
    EXPECT_EQ(3.0f, Mathf_MoveTowards(1, 3, 5));
    EXPECT_EQ(0.5f, Mathf_MoveTowards(1, -3, 0.5f));
    // Min and Max answer b when the comparison fails, NaN included.
    EXPECT_EQ(2.0f, Mathf_Min(kNaN, 2.0f));
    EXPECT_TRUE(std::isnan(Mathf_Max(2.0f, kNaN)));
}

TEST(Mathf, ApproximatelyHasARelativeAndAnAbsoluteFloor)
{
    struct Case
    {
        float a, b;
        bool close;
    };
    // The tolerance grows with the operands: a gap of 0.5 is close at a million, while 0.00001 is
    // too much at 1. Near zero a fixed floor takes over, somewhere between 1e-38 and 1e-37.
    const Case cases[] = {{0, 1e-38f, true}, {1, 1.000001f, true}, {1, 1.00001f, false}, {0, 1e-37f, false}, {1e6f, 1e6f + 0.5f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        EXPECT_EQ(c.close, Mathf_Approximately(c.a, c.b));
        // Swapping the operands must not change the answer.
        EXPECT_EQ(c.close, Mathf_Approximately(c.b, c.a));
    }
}

TEST(Mathf, SmoothDampKeepsAPausedSpringAtRest)
{
    // Paused (delta time 0) with current on the target: the overshoot branch keeps velocity 0
    // instead of 0 / 0, so the next, resumed step gives a number.
    float velocity = 0.0f;
    EXPECT_EQ(5.0f, Mathf_SmoothDamp(5.0f, 5.0f, velocity, 0.3f, kInfinity, 0.0f));
    EXPECT_EQ(0.0f, velocity);
    const float resumed = Mathf_SmoothDamp(5.0f, 6.0f, velocity, 0.3f, kInfinity, 0.016f);
    EXPECT_FALSE(std::isnan(resumed));
    EXPECT_FALSE(std::isnan(velocity));
    // Strict bounds on both sides: the resumed step has to move, and must not reach the target in
    // one frame.
    EXPECT_GT(resumed, 5.0f);
    EXPECT_LT(resumed, 6.0f);

    // The four-argument form takes the frame's delta time.
    coremoduletests::g_DeltaTime = 0.0f;
    float frameVelocity = 0.0f;
    EXPECT_EQ(2.0f, Mathf_SmoothDampFrame(2.0f, 2.0f, frameVelocity, 0.1f));
    EXPECT_EQ(0.0f, frameVelocity);

    // An ordinary step toward the target, by the formula.
    float v = 0.0f;
    // With smooth time 0.5 and step 0.1, omega is 4, x is 0.4 and e about 0.670. The change is -1
    // and temp -0.4, so the position becomes about 1 - 0.670 * 1.4 = 0.062 and the velocity about
    // 1.07.
    const float omega = 2.0f / 0.5f;
    const float x = omega * 0.1f;
    // The brackets are deliberate: float addition and multiplication are not associative, and the
    // comparisons below are exact, so regrouping the terms could change the last bit and fail.
    const float e = 1.0f / (((1.0f + x) + x * (x * 0.48f)) + x * (x * (x * 0.235f)));
    const float change = 0.0f - 1.0f;
    const float temp = (omega * change + 0.0f) * 0.1f;
    EXPECT_EQ((0.0f - change) + e * (change + temp), Mathf_SmoothDamp(0.0f, 1.0f, v, 0.5f, kInfinity, 0.1f));
    EXPECT_EQ(e * (0.0f - omega * temp), v);
}
