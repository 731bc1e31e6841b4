/*
 * Checks the random, math, curve, rect offset and gradient calls by calling their C++ functions
 * directly, then checks that registration ties three managed names to those same functions. Many
 * results come back through out pointers to values on the test's stack. The random tests share the
 * process-wide generator, so they put it into a known state before comparing draws. The look
 * rotation test routes log entries into a file-level list, which tells the silent fallback from
 * the logged one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    std::vector<std::string> g_SystemCallLogs;

    void RecordSystemCallLog(const LogEntry& entry, LogType, bool)
    {
        g_SystemCallLogs.push_back(entry.message);
    }

    // Overwrites the global generator in place. Drawing moves its state on, so a test that
    // compares two draws must set the state again before the second.
    void SetGlobalRandomState(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
    {
        Random& random = GetGlobalRandom();
        random.x = x;
        random.y = y;
        random.z = z;
        random.w = w;
    }
}

TEST(RandomCalls, StepFromKnownStateAndUnitFloatEnds)
{
    SetGlobalRandomState(1, 2, 3, 4);
    // One xorshift step: t = 1 ^ (1 << 11) = 2049, and the new w is 4 ^ 2049 ^ (2049 >> 8) = 4 ^
    // 2049 ^ 8 = 2061. The float is that word over 2^23 - 1.
    EXPECT_FLOAT_EQ(2061.0f / 8388607.0f, RandomCall_GetValue());
    EXPECT_EQ(2061u, GetGlobalRandom().w);

    // Range blends the same unit float: u * min + (1 - u) * max.
    SetGlobalRandomState(1, 2, 3, 4);
    const float u = RandomCall_GetValue();
    SetGlobalRandomState(1, 2, 3, 4);
    // Here u is about 0.000246, so the result is about 1.000246: a small draw lands next to the
    // second argument, not the first.
    EXPECT_FLOAT_EQ(u * 2.0f + (1.0f - u) * 1.0f, RandomCall_Range(2.0f, 1.0f));
}

TEST(RandomCalls, RangeIntBoundsAndEqualEndsDoNotDraw)
{
    SetGlobalRandomState(11, 22, 33, 44);
    // The first draw from this state is the reference. If the call with equal ends drew a number
    // too, the GetValue after it would return the second draw and no longer match.
    const float expected = RandomCall_GetValue();
    SetGlobalRandomState(11, 22, 33, 44);
    EXPECT_EQ(5, RandomCall_RandomRangeInt(5, 5));
    EXPECT_EQ(expected, RandomCall_GetValue());

    SeedGlobalRandomFromClock([]() -> int64_t { return 1234; });
    bool sawTen = false;
    for (int i = 0; i < 2000; ++i)
    {
        const int32_t up = RandomCall_RandomRangeInt(0, 10);
        EXPECT_TRUE(up >= 0 && up < 10) << up;
        // The first argument is included and the second excluded in both directions: 0 to 10 gives
        // 0..9, 10 to 0 gives 10..1.
        const int32_t down = RandomCall_RandomRangeInt(10, 0);
        EXPECT_TRUE(down > 0 && down <= 10) << down;
        // With ten possible values, 2000 draws that miss 10 are practically impossible, so the
        // flag stays false only if the descending range leaves out its first argument.
        sawTen = sawTen || down == 10;
        // The span is 2^32 - 1, which fits uint32_t but overflows int32_t, so the width can't be
        // computed in signed arithmetic.
        const int32_t wide = RandomCall_RandomRangeInt(INT32_MIN, INT32_MAX);
        EXPECT_LT(wide, INT32_MAX);
        const float r = RandomCall_Range(2.0f, 1.0f);
        EXPECT_TRUE(r >= 1.0f && r <= 2.0f) << r;
        Vector2f p;
        RandomCall_GetRandomUnitCircle(&p);
        // The slack covers float rounding for points close to the rim.
        EXPECT_LE(p.x * p.x + p.y * p.y, 1.0f + 1e-5f);
    }
    EXPECT_TRUE(sawTen);
}

TEST(MathCalls, GammaConversionsAtTheirBreakPoints)
{
    EXPECT_EQ(1.0f, MathCall_GammaToLinearSpace(1.0f));
    EXPECT_EQ(1.0f, MathCall_LinearToGammaSpace(1.0f));
    // Above 1 the conversion is a plain power of 2.2, about 4.595 here, not the sRGB segment
    // formula.
    EXPECT_FLOAT_EQ(std::pow(2.0f, 2.2f), MathCall_GammaToLinearSpace(2.0f));
    EXPECT_EQ(0.0f, MathCall_LinearToGammaSpace(-1.0f));
    // Both inputs lie just below the sRGB breaks, 0.04 under 0.04045 and 0.003 under 0.0031308, so
    // they take the straight segment of slope 12.92 and give about 0.003096 and 0.03876.
    EXPECT_FLOAT_EQ(0.04f / 12.92f, MathCall_GammaToLinearSpace(0.04f));
    EXPECT_FLOAT_EQ(0.003f * 12.92f, MathCall_LinearToGammaSpace(0.003f));
    EXPECT_NEAR(0.5f, MathCall_LinearToGammaSpace(MathCall_GammaToLinearSpace(0.5f)), 1e-5f);
}

TEST(MathCalls, QuaternionInverseIsTheConjugateWithoutNormalising)
{
    const Quaternionf q(0.0f, 0.0f, 0.0f, 2.0f);
    Quaternionf r;
    MathCall_QuaternionInverse(&q, &r);
    // Negating zero gives -0, which compares equal to 0, so it takes signbit to see that the
    // vector part was negated. w stays 2, where the true inverse would have 0.5.
    EXPECT_TRUE(std::signbit(r.x) && std::signbit(r.y) && std::signbit(r.z));
    EXPECT_EQ(0.0f, r.x);
    EXPECT_EQ(2.0f, r.w);
}

TEST(MathCalls, AngleAxisAndSlerpClamping)
{
    const Vector3f zero(0.0f, 0.0f, 0.0f), z2(0.0f, 0.0f, 2.0f);
    Quaternionf q;
    // A zero axis has no direction to normalise, so the answer is the identity whatever the angle.
    MathCall_QuaternionAngleAxis(90.0f, &zero, &q);
    EXPECT_EQ(Quaternionf::identity.w, q.w);
    MathCall_QuaternionAngleAxis(90.0f, &z2, &q);
    EXPECT_NEAR(0.0f, q.x, 1e-6f);
    // The axis of length 2 is normalised first: the half angle of 45 degrees gives 0.7071, not
    // 1.4142.
    EXPECT_NEAR(std::sin(3.14159265f / 4), q.z, 1e-6f);
    EXPECT_NEAR(std::cos(3.14159265f / 4), q.w, 1e-6f);

    // t beyond 1 is clamped by Slerp and Lerp, not by SlerpUnclamped.
    const Quaternionf a = Quaternionf::identity;
    Quaternionf clamped, unclamped, lerped;
    MathCall_QuaternionSlerp(&a, &q, 2.0f, &clamped);
    MathCall_QuaternionSlerpUnclamped(&a, &q, 2.0f, &unclamped);
    MathCall_QuaternionLerp(&a, &q, 5.0f, &lerped);
    EXPECT_NEAR(q.z, clamped.z, 1e-5f);
    // Twice the way from the identity to a 90 degree turn is a 180 degree turn, whose z is sin(90)
    // = 1.
    EXPECT_NEAR(1.0f, unclamped.z, 1e-5f);
    EXPECT_NEAR(q.z, lerped.z, 1e-5f);

    const Vector3f x(1.0f, 0.0f, 0.0f), y(0.0f, 2.0f, 0.0f);
    Vector3f v;
    MathCall_Vector3Slerp(&x, &y, -1.0f, &v);
    EXPECT_NEAR(1.0f, v.x, 1e-5f);
    MathCall_Vector3Slerp(&x, &y, 0.5f, &v);
    // Length is blended apart from direction: halfway between 1 and 2 is 1.5, while a straight
    // blend (0.5, 1, 0) would measure about 1.118.
    EXPECT_NEAR(1.5f, Magnitude(v), 1e-5f);
}

TEST(MathCalls, EulerRoundTripAndDegenerateInputs)
{
    const Vector3f euler(0.3f, -0.7f, 1.1f);
    Quaternionf q;
    MathCall_QuaternionFromEulerRad(&euler, &q);
    Vector3f back;
    MathCall_QuaternionToEulerRad(&q, &back);
    EXPECT_NEAR(euler.x, back.x, 1e-4f);
    EXPECT_NEAR(euler.y, back.y, 1e-4f);
    EXPECT_NEAR(euler.z, back.z, 1e-4f);

    // A quaternion too short to normalise reads as the identity.
    const Quaternionf tiny(0.0f, 0.0f, 0.0f, 1e-7f);
    MathCall_QuaternionToEulerRad(&tiny, &back);
    EXPECT_EQ(0.0f, back.x);
    EXPECT_EQ(0.0f, back.y);
    EXPECT_EQ(0.0f, back.z);

    // A half turn about an axis orthogonal to x.
    const Vector3f from(1.0f, 0.0f, 0.0f), to(-1.0f, 0.0f, 0.0f);
    MathCall_QuaternionFromToRotation(&from, &to, &q);
    // w is cos(90) = 0 for a half turn. Opposite vectors leave the axis open within the plane
    // orthogonal to x, so y and z are not pinned and the rotated vector is checked instead.
    EXPECT_NEAR(0.0f, q.w, 1e-5f);
    EXPECT_NEAR(0.0f, q.x, 1e-5f);
    const Vector3f turned = RotateVectorByQuat(q, from);
    EXPECT_NEAR(-1.0f, turned.x, 1e-5f);
}

TEST(MathCalls, LookRotationFallsBackAndLogsTheZeroVector)
{
    g_SystemCallLogs.clear();
    CoreServices services = GetCoreServices();
    services.logEntryHandlersInvoker = &RecordSystemCallLog;
    ScopedServices<CoreServices, GetCoreServices, InstallCoreServices> scope(services);

    const Vector3f up(0.0f, 1.0f, 0.0f), zero(0.0f, 0.0f, 0.0f), forward(1.0f, 0.0f, 0.0f);
    Quaternionf q;
    MathCall_QuaternionLookRotation(&forward, &up, &q);
    EXPECT_NEAR(1.0f, RotateVectorByQuat(q, Vector3f(0.0f, 0.0f, 1.0f)).x, 1e-5f);

    // Parallel to up: the from-to rotation from the z axis.
    MathCall_QuaternionLookRotation(&up, &up, &q);
    EXPECT_NEAR(1.0f, RotateVectorByQuat(q, Vector3f(0.0f, 0.0f, 1.0f)).y, 1e-5f);
    EXPECT_TRUE(g_SystemCallLogs.empty());

    MathCall_QuaternionLookRotation(&zero, &up, &q);
    EXPECT_EQ(1.0f, q.w);
    // Comparing the whole list also proves that the message was logged exactly once.
    EXPECT_EQ(std::vector<std::string>{ "Look rotation viewing vector is zero" }, g_SystemCallLogs);
}

TEST(MathCalls, MatrixInverseAndOrtho)
{
    Matrix4x4f zero;
    for (float& f : zero.m_Data)
        f = 0.0f;
    Matrix4x4f result;
    for (float& f : result.m_Data)
        f = 5.0f;
    // The zero matrix has no inverse and the call answers all zeros. The result was filled with 5
    // beforehand, so the zeros must have been written by the call.
    MathCall_Matrix4x4Inverse(&zero, &result);
    for (float f : result.m_Data)
        EXPECT_EQ(0.0f, f);

    Matrix4x4f ortho;
    // The scales are 2/4, 2/4 and -2/10. The offsets sit in column 3: -(2 - 2)/4 = 0, -(3 - 1)/4 =
    // -0.5 and -(11 + 1)/10 = -1.2.
    MathCall_Matrix4x4Ortho(-2.0f, 2.0f, -1.0f, 3.0f, 1.0f, 11.0f, &ortho);
    EXPECT_FLOAT_EQ(0.5f, ortho.Get(0, 0));
    EXPECT_FLOAT_EQ(0.5f, ortho.Get(1, 1));
    EXPECT_FLOAT_EQ(-0.2f, ortho.Get(2, 2));
    EXPECT_FLOAT_EQ(0.0f, ortho.Get(0, 3));
    EXPECT_FLOAT_EQ(-0.5f, ortho.Get(1, 3));
    EXPECT_FLOAT_EQ(-1.2f, ortho.Get(2, 3));
    EXPECT_FLOAT_EQ(1.0f, ortho.Get(3, 3));
    EXPECT_FLOAT_EQ(0.0f, ortho.Get(3, 0));

    Matrix4x4f inverse;
    MathCall_Matrix4x4Inverse(&ortho, &inverse);
    // Undoing y' = 0.5y - 0.5 gives y = 2y' + 1, hence the offset of 1 in row 1.
    EXPECT_FLOAT_EQ(2.0f, inverse.Get(0, 0));
    EXPECT_FLOAT_EQ(1.0f, inverse.Get(1, 3));
}

TEST(CurveCalls, SetKeysSortsAndDropsNonFiniteKeys)
{
    const float nan = std::nanf("");
    const KeyframeTpl<float> keys[] = {
        KeyframeTpl<float>(2.0f, 20.0f), KeyframeTpl<float>(0.0f, 0.0f), KeyframeTpl<float>(1.0f, nan),
        KeyframeTpl<float>(nan, 1.0f),   KeyframeTpl<float>(1.0f, 10.0f),
    };
    // Of five keys, the one with a NaN value and the one with a NaN time are dropped. The dropped
    // key at time 1 doesn't block the finite key at time 1 that comes later.
    AnimationCurveTpl<float>* curve = CurveCall_Create(keys, 5);
    ASSERT_EQ(3, CurveCall_GetLength(curve));
    KeyframeTpl<float> key;
    const float times[] = { 0.0f, 1.0f, 2.0f };
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(CurveCall_GetKey(curve, i, &key));
        EXPECT_EQ(times[i], key.time);
        EXPECT_EQ(times[i] * 10.0f, key.value);
    }
    EXPECT_FALSE(CurveCall_GetKey(curve, 3, &key));
    EXPECT_FALSE(CurveCall_GetKey(curve, -1, &key));
    EXPECT_EQ(2, curve->GetPreInfinity());
    EXPECT_EQ(2, curve->GetPostInfinity());
    EXPECT_EQ(4, curve->GetRotationOrder());
    EXPECT_EQ(10.0f, CurveCall_Evaluate(curve, 1.0f));

    // An existing time refuses the key; a new one answers where it went.
    const KeyframeTpl<float> same(1.0f, 99.0f), between(1.5f, 15.0f);
    EXPECT_EQ(-1, CurveCall_AddKey(curve, &same));
    EXPECT_EQ(3, CurveCall_GetLength(curve));
    // The times become 0, 1, 1.5, 2, so the new key sits at index 2.
    EXPECT_EQ(2, CurveCall_AddKey(curve, &between));
    EXPECT_EQ(15.0f, CurveCall_Evaluate(curve, 1.5f));

    CurveCall_SetKeys(curve, nullptr, 0);
    EXPECT_EQ(0, CurveCall_GetLength(curve));
    CurveCall_Destroy(curve);
}

TEST(CurveCalls, RectOffsetAddThenRemoveGivesTheRectBack)
{
    const RectOffsetRecord offset{ 3, 4, -2, 5 };
    const RectRecord rect{ 10.0f, 20.0f, 100.0f, 50.0f };
    RectRecord grown, back;
    // The offset's fields act as left, right, top and bottom: x = 10 - 3, y = 20 - (-2), width =
    // 100 + 3 + 4, height = 50 - 2 + 5. A negative side shrinks the rect.
    RectOffsetCall_Add(&offset, &rect, &grown);
    EXPECT_EQ(7.0f, grown.x);
    EXPECT_EQ(22.0f, grown.y);
    EXPECT_EQ(107.0f, grown.width);
    EXPECT_EQ(53.0f, grown.height);
    RectOffsetCall_Remove(&offset, &grown, &back);
    EXPECT_EQ(rect.x, back.x);
    EXPECT_EQ(rect.y, back.y);
    EXPECT_EQ(rect.width, back.width);
    EXPECT_EQ(rect.height, back.height);

    Gradient* gradient = GradientCall_Create();
    ASSERT_NE(nullptr, gradient);
    GradientCall_Destroy(gradient);
}

TEST(SystemCallRegistration, NamesResolveToTheCalls)
{
    // The lookups below depend on this registration. The keys must match to the letter: the first
    // carries its parameter list, the other two end in _Injected without one.
    RegisterRandomMathCurveCalls();
    EXPECT_EQ(reinterpret_cast<const void*>(&RandomCall_RandomRangeInt),
              managed::LookupInternalCall("VeltoEngine.Random::RandomRangeInt(System.Int32,System.Int32)"));
    EXPECT_EQ(reinterpret_cast<const void*>(&MathCall_QuaternionInverse),
              managed::LookupInternalCall("VeltoEngine.Quaternion::Inverse_Injected"));
    EXPECT_EQ(reinterpret_cast<const void*>(&MathCall_Matrix4x4Ortho),
              managed::LookupInternalCall("VeltoEngine.Matrix4x4::Ortho_Injected"));
}
