/*
 * Carries out the script API's random draws, colour-space conversions, rotation and matrix maths,
 * and its curve, gradient and rectangle-offset operations. The maths calls cast the untyped
 * addresses to engine types, compute, and write through the last address without keeping state.
 * The random calls share the global generator, so each draw shifts the sequence for all later
 * ones. Curves and gradients are heap objects that the caller owns between the matching create and
 * destroy calls. RegisterRandomMathCurveCalls binds the random and maths functions to their
 * managed names from one table.
 */
#include "Runtime/Export/System/SystemCalls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/VectorUtility.h"

namespace
{
    // The script API's unit float: 23 random bits times the single-precision float with the bits
    // 0x34000001, so both 0 and 1 are reachable.
    float ScriptRandomUnit(Random& random)
    {
        // This is the float one step above 2^-23. The largest draw, 8388607, times it is about 1 -
        // 2^-46, which rounds to 1; with exactly 2^-23 the result would stop at 0.99999988. The
        // memcpy takes the bits as they are, without a decimal constant that could round
        // differently.
        const uint32_t bits = 0x34000001u;
        float scale;
        memcpy(&scale, &bits, sizeof scale);
        return (float)(random.Get() & 0x7FFFFFu) * scale;
    }
}

float RandomCall_GetValue()
{
    return ScriptRandomUnit(GetGlobalRandom());
}

float RandomCall_Range(float minValue, float maxValue)
{
    const float u = ScriptRandomUnit(GetGlobalRandom());
    // The draw weights the minimum, so 0 gives maxValue and 1 gives minValue: Range(2, 10) with u
    // = 0.25 is 0.5 + 7.5 = 8. Swapping the weights would keep the distribution but change the
    // numbers a given seed produces.
    return u * minValue + (1.0f - u) * maxValue;
}

int32_t RandomCall_RandomRangeInt(int32_t minValue, int32_t maxValue)
{
    return GetGlobalRandom().RangeInt(minValue, maxValue);
}

// Fills the whole disc, not just its rim. It takes two draws, angle first and radius second, and
// that order is part of what a seed reproduces.
void RandomCall_GetRandomUnitCircle(void* resultAddress)
{
    Vector2f* result = static_cast<Vector2f*>(resultAddress);
    Random& random = GetGlobalRandom();
    const float u1 = ScriptRandomUnit(random);
    // The same blend as in RandomCall_Range, from 0 to a full turn in radians: u1 = 0.25 gives
    // 4.712389.
    const float angle = u1 * 0.0f + (1.0f - u1) * 6.2831855f;
    const float u2 = ScriptRandomUnit(random);
    // The square root spreads the points evenly by area: u2 = 0.75 gives radius 0.5, and the disc
    // within 0.5 holds a quarter of the area. Without it the points would crowd towards the
    // centre.
    const float radius = std::sqrt(u2 * 0.0f + (1.0f - u2));
    result->x = std::cos(angle) * radius;
    result->y = std::sin(angle) * radius;
}

float MathCall_GammaToLinearSpace(float value)
{
    // The sRGB curve's straight part near black. Negative values take it too and keep their sign:
    // -0.1292 becomes -0.01.
    if (value <= 0.04045f)
        return value / 12.92f;
    // The curved sRGB part, where 0.5 becomes about 0.214. From 1 upwards a plain 2.2 power takes
    // over, so 2 becomes about 4.59; the two pieces meet at exactly 1.
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

float MathCall_LinearToGammaSpace(float value)
{
    // Negatives are cut to 0 here, while MathCall_GammaToLinearSpace keeps them, so they do not
    // survive a round trip.
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    // The exponents undo those of MathCall_GammaToLinearSpace: 0.41666667 is 1 / 2.4 and, above 1,
    // 0.45454547 is 1 / 2.2. About 0.214 comes back as 0.5.
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.41666667f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 0.45454547f);
}

// The factor is limited to 0..1, so t = 1.5 behaves as 1 and never extrapolates.
void MathCall_Vector3Slerp(const void* aAddress, const void* bAddress, float t, void* resultAddress)
{
    const Vector3f* a = static_cast<const Vector3f*>(aAddress);
    const Vector3f* b = static_cast<const Vector3f*>(bAddress);
    Vector3f* result = static_cast<Vector3f*>(resultAddress);
    *result = Vector3Slerp(*a, *b, Clamp01(t));
}

// The conjugate equals the inverse just for unit quaternions; nothing here divides by the squared
// length, so the input is expected to be normalised.
void MathCall_QuaternionInverse(const void* qAddress, void* resultAddress)
{
    const Quaternionf* q = static_cast<const Quaternionf*>(qAddress);
    Quaternionf* result = static_cast<Quaternionf*>(resultAddress);
    *result = Conjugate(*q);
}

void MathCall_QuaternionSlerp(const void* aAddress, const void* bAddress, float t, void* resultAddress)
{
    const Quaternionf* a = static_cast<const Quaternionf*>(aAddress);
    const Quaternionf* b = static_cast<const Quaternionf*>(bAddress);
    Quaternionf* result = static_cast<Quaternionf*>(resultAddress);
    *result = Slerp(*a, *b, Clamp01(t));
}

void MathCall_QuaternionSlerpUnclamped(const void* aAddress, const void* bAddress, float t, void* resultAddress)
{
    const Quaternionf* a = static_cast<const Quaternionf*>(aAddress);
    const Quaternionf* b = static_cast<const Quaternionf*>(bAddress);
    Quaternionf* result = static_cast<Quaternionf*>(resultAddress);
    *result = Slerp(*a, *b, t);
}

void MathCall_QuaternionLerp(const void* aAddress, const void* bAddress, float t, void* resultAddress)
{
    const Quaternionf* a = static_cast<const Quaternionf*>(aAddress);
    const Quaternionf* b = static_cast<const Quaternionf*>(bAddress);
    Quaternionf* result = static_cast<Quaternionf*>(resultAddress);
    t = Clamp01(t);
    // q and -q are the same rotation, so a negative dot product means the blend would take the
    // long way round. The sign is changed on a copy, leaving the caller's b alone. With a = (0, 0,
    // 0, 1) and b = (0, 0, 0, -1), the halfway sum without the flip would be all zeros, with
    // nothing to normalise.
    Quaternionf to = *b;
    if (Dot(*a, to) < 0.0f)
        to = -to;
    *result = Normalize(*a + (to - *a) * t);
}

// Angles are in radians. The rotation order is the one MathCall_QuaternionToEulerRad uses, and the
// two must agree for angles to convert back.
void MathCall_QuaternionFromEulerRad(const void* eulerAddress, void* resultAddress)
{
    const Vector3f* euler = static_cast<const Vector3f*>(eulerAddress);
    Quaternionf* result = static_cast<Quaternionf*>(resultAddress);
    *result = EulerToQuaternion(*euler, kDefaultRotationOrder);
}

void MathCall_QuaternionToEulerRad(const void* qAddress, void* resultAddress)
{
    const Quaternionf* q = static_cast<const Quaternionf*>(qAddress);
    Vector3f* result = static_cast<Vector3f*>(resultAddress);
    // Scripts can pass a quaternion of any length, so it is normalised first: (0, 0, 0, 2) is read
    // as (0, 0, 0, 1). Below 1e-5 identity stands in, which avoids dividing by almost nothing.
    const float length = Magnitude(*q);
    const Quaternionf normalized = length < 1e-5f ? Quaternionf::identity : *q / length;
    *result = QuaternionToEuler(normalized, kDefaultRotationOrder);
}

void MathCall_QuaternionAngleAxis(float angle, const void* axisAddress, void* resultAddress)
{
    const Vector3f* axis = static_cast<const Vector3f*>(axisAddress);
    Quaternionf* result = static_cast<Quaternionf*>(resultAddress);
    const float length = Magnitude(*axis);
    // Written as a negation so that a NaN length also ends in identity; a plain "length <= 1e-6f"
    // would let it through.
    if (!(length > 1e-6f))
    {
        *result = Quaternionf::identity;
        return;
    }
    // Half the angle, turned from degrees to radians: 90 gives 0.7853982. Dividing by the axis
    // length below normalises the axis, so 90 degrees about (0, 2, 0) gives about (0, 0.7071, 0,
    // 0.7071).
    const float half = ((angle / 360.0f) * 2.0f * 3.1415927f) * 0.5f;
    const float s = std::sin(half);
    *result = Quaternionf(axis->x * s / length, axis->y * s / length, axis->z * s / length, std::cos(half));
}

void MathCall_QuaternionFromToRotation(const void* fromAddress, const void* toAddress, void* resultAddress)
{
    const Vector3f* from = static_cast<const Vector3f*>(fromAddress);
    const Vector3f* to = static_cast<const Vector3f*>(toAddress);
    Quaternionf* result = static_cast<Quaternionf*>(resultAddress);
    *result = FromToRotation(*from, *to);
}

void MathCall_QuaternionLookRotation(const void* forwardAddress, const void* upwardsAddress, void* resultAddress)
{
    const Vector3f* forward = static_cast<const Vector3f*>(forwardAddress);
    const Vector3f* upwards = static_cast<const Vector3f*>(upwardsAddress);
    Quaternionf* result = static_cast<Quaternionf*>(resultAddress);
    Quaternionf q = Quaternionf::identity;
    // First choice of three: a rotation that honours both vectors. If that fails, the direction
    // alone decides, and after that identity.
    if (LookRotationToQuaternion(*forward, *upwards, &q))
    {
        *result = q;
        return;
    }
    // The shortest turn from +z onto the direction, with upwards no longer having a say. The
    // vector must be scaled to unit length for FromToRotationNormalized, so (0, 5, 0) goes in as
    // (0, 1, 0).
    const float length = Magnitude(*forward);
    if (length > 1e-5f)
    {
        *result = FromToRotationNormalized(Vector3f(0.0f, 0.0f, 1.0f), *forward / length);
        return;
    }
    PostLogMessage("Look rotation viewing vector is zero", 0, __FILE__, __LINE__, kLogModeLog);
    *result = Quaternionf::identity;
}

void MathCall_Matrix4x4Inverse(const void* mAddress, void* resultAddress)
{
    const Matrix4x4f* m = static_cast<const Matrix4x4f*>(mAddress);
    Matrix4x4f* result = static_cast<Matrix4x4f*>(resultAddress);
    // A singular matrix leaves all zeros in the result, which is what the script API answers.
    (void)InvertMatrix4x4Full(m->m_Data, result->m_Data);
}

void MathCall_Matrix4x4Ortho(float left, float right, float bottom, float top, float zNear, float zFar, void* resultAddress)
{
    Matrix4x4f* result = static_cast<Matrix4x4f*>(resultAddress);
    // The storage is column-major, so indices 12 to 14 are the translation column. With left = -2
    // and right = 6, d[0] is 0.25 and d[12] is -0.5, which maps x = -2 to -1 and x = 6 to 1. Depth
    // maps z = -zNear to -1 and z = -zFar to 1. Each pair of bounds must differ, since their
    // difference is a divisor.
    float* d = result->m_Data;
    for (int i = 0; i < 16; ++i)
        d[i] = 0.0f;
    d[0] = 2.0f / (right - left);
    d[5] = 2.0f / (top - bottom);
    d[10] = -2.0f / (zFar - zNear);
    d[12] = -(right + left) / (right - left);
    d[13] = -(top + bottom) / (top - bottom);
    d[14] = -(zFar + zNear) / (zFar - zNear);
    d[15] = 1.0f;
}

// The keys go through CurveCall_SetKeys, so they get the same filtering and sorting. The caller
// owns the curve until CurveCall_Destroy.
AnimationCurveTpl<float>* CurveCall_Create(const KeyframeTpl<float>* keys, int32_t count)
{
    AnimationCurveTpl<float>* curve = new AnimationCurveTpl<float>();
    curve->SetPreInfinity(2);
    curve->SetPostInfinity(2);
    curve->SetRotationOrder(kDefaultRotationOrder);
    CurveCall_SetKeys(curve, keys, count);
    return curve;
}

void CurveCall_Destroy(AnimationCurveTpl<float>* curve)
{
    delete curve;
}

void CurveCall_SetKeys(AnimationCurveTpl<float>* curve, const KeyframeTpl<float>* keys, int32_t count)
{
    std::vector<KeyframeTpl<float>> sorted;
    // A null array or a count of 0 or less leaves the list empty, and the curve is then assigned
    // no keys rather than keeping its old ones.
    if (keys != nullptr && count > 0)
        sorted.assign(keys, keys + count);
    // Non-finite keys go first, so that the sort never compares a NaN time.
    sorted.erase(std::remove_if(sorted.begin(), sorted.end(),
                                [](const KeyframeTpl<float>& k) { return !std::isfinite(k.time) || !std::isfinite(k.value); }),
                 sorted.end());
    // Times 2, NaN, 1 end up as 1, 2. The sort is not stable, so keys with equal times may land in
    // either order.
    std::sort(sorted.begin(), sorted.end(), [](const KeyframeTpl<float>& a, const KeyframeTpl<float>& b) { return a.time < b.time; });
    curve->Assign(sorted.data(), sorted.data() + sorted.size());
}

float CurveCall_Evaluate(AnimationCurveTpl<float>* curve, float time)
{
    return curve->Evaluate(time);
}

int32_t CurveCall_AddKey(AnimationCurveTpl<float>* curve, const KeyframeTpl<float>* key)
{
    return curve->AddKey(*key);
}

int32_t CurveCall_GetLength(const AnimationCurveTpl<float>* curve)
{
    return curve->GetKeyCount();
}

bool CurveCall_GetKey(const AnimationCurveTpl<float>* curve, int32_t index, KeyframeTpl<float>* key)
{
    // On false the caller's key is left untouched.
    if (index < 0 || index >= curve->GetKeyCount())
        return false;
    *key = curve->GetKey(index);
    return true;
}

Gradient* GradientCall_Create()
{
    return new Gradient();
}

void GradientCall_Destroy(Gradient* gradient)
{
    delete gradient;
}

void RectOffsetCall_Add(const RectOffsetRecord* offset, const RectRecord* rect, RectRecord* result)
{
    // Grows the rectangle outwards: offsets left 2, right 3, top 1, bottom 4 turn (10, 10, 20, 20)
    // into (8, 9, 25, 25). The new record is complete before it is stored, so result may be the
    // same record as rect.
    const float left = (float)offset->left, right = (float)offset->right;
    const float top = (float)offset->top, bottom = (float)offset->bottom;
    *result = RectRecord{ rect->x - left, rect->y - top, rect->width + left + right, rect->height + top + bottom };
}

void RectOffsetCall_Remove(const RectOffsetRecord* offset, const RectRecord* rect, RectRecord* result)
{
    // The reverse of RectOffsetCall_Add. Sizes are not limited at 0: width 4 less 3 on both sides
    // gives -2.
    const float left = (float)offset->left, right = (float)offset->right;
    const float top = (float)offset->top, bottom = (float)offset->bottom;
    *result = RectRecord{ rect->x + left, rect->y + top, rect->width - left - right, rect->height - top - bottom };
}

void RegisterRandomMathCurveCalls()
{
    // An untyped pointer lets functions of different signatures share one table. The compiler
    // therefore cannot check them against the managed declarations, so a changed parameter list
    // must be changed on both sides.
    struct Row
    {
        const char* name;
        const void* function;
    };
    const Row rows[] = {
        { "VeltoEngine.Random::get_value", reinterpret_cast<const void*>(&RandomCall_GetValue) },
        { "VeltoEngine.Random::Range", reinterpret_cast<const void*>(&RandomCall_Range) },
        { "VeltoEngine.Random::RandomRangeInt", reinterpret_cast<const void*>(&RandomCall_RandomRangeInt) },
        { "VeltoEngine.Random::GetRandomUnitCircle", reinterpret_cast<const void*>(&RandomCall_GetRandomUnitCircle) },
        { "VeltoEngine.Mathf::GammaToLinearSpace", reinterpret_cast<const void*>(&MathCall_GammaToLinearSpace) },
        { "VeltoEngine.Mathf::LinearToGammaSpace", reinterpret_cast<const void*>(&MathCall_LinearToGammaSpace) },
        { "VeltoEngine.Vector3::Slerp_Injected", reinterpret_cast<const void*>(&MathCall_Vector3Slerp) },
        { "VeltoEngine.Quaternion::Inverse_Injected", reinterpret_cast<const void*>(&MathCall_QuaternionInverse) },
        { "VeltoEngine.Quaternion::Slerp_Injected", reinterpret_cast<const void*>(&MathCall_QuaternionSlerp) },
        { "VeltoEngine.Quaternion::SlerpUnclamped_Injected", reinterpret_cast<const void*>(&MathCall_QuaternionSlerpUnclamped) },
        { "VeltoEngine.Quaternion::Lerp_Injected", reinterpret_cast<const void*>(&MathCall_QuaternionLerp) },
        { "VeltoEngine.Quaternion::Internal_FromEulerRad_Injected", reinterpret_cast<const void*>(&MathCall_QuaternionFromEulerRad) },
        { "VeltoEngine.Quaternion::Internal_ToEulerRad_Injected", reinterpret_cast<const void*>(&MathCall_QuaternionToEulerRad) },
        { "VeltoEngine.Quaternion::AngleAxis_Injected", reinterpret_cast<const void*>(&MathCall_QuaternionAngleAxis) },
        { "VeltoEngine.Quaternion::FromToRotation_Injected", reinterpret_cast<const void*>(&MathCall_QuaternionFromToRotation) },
        { "VeltoEngine.Quaternion::LookRotation_Injected", reinterpret_cast<const void*>(&MathCall_QuaternionLookRotation) },
        { "VeltoEngine.Matrix4x4::Inverse_Injected", reinterpret_cast<const void*>(&MathCall_Matrix4x4Inverse) },
        { "VeltoEngine.Matrix4x4::Ortho_Injected", reinterpret_cast<const void*>(&MathCall_Matrix4x4Ortho) },
    };
    for (const Row& row : rows)
        RegisterInternalCall(row.name, row.function);
}
