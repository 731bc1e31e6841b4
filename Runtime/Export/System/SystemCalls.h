#pragma once
// The native sides of the script API's random, math and curve members. Value types pass by pointer
// ("_Injected" form); a result is written through the trailing pointer. Matrices are sixteen floats,
// column-major; quaternions are (x, y, z, w).
#include <cstdint>

struct Vector2f;
struct Vector3f;
struct Quaternionf;
class Matrix4x4f;
template<class T> struct KeyframeTpl;
template<class T> class AnimationCurveTpl;
class Gradient;

// Registers the random, math and curve calls under their full names (a family of the export
// layer's registration list, joined by InstallExportSystemLayer).
void RegisterRandomMathCurveCalls();

// VeltoEngine.Random: all draw from the global generator.
float RandomCall_GetValue();
float RandomCall_Range(float minValue, float maxValue);
int32_t RandomCall_RandomRangeInt(int32_t minValue, int32_t maxValue);
void RandomCall_GetRandomUnitCircle(Vector2f* result);

// VeltoEngine.Mathf, Vector3, Quaternion, Matrix4x4.
float MathCall_GammaToLinearSpace(float value);
float MathCall_LinearToGammaSpace(float value);
void MathCall_Vector3Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* result);
void MathCall_QuaternionInverse(const Quaternionf* q, Quaternionf* result);
void MathCall_QuaternionSlerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result);
void MathCall_QuaternionSlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result);
void MathCall_QuaternionLerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result);
void MathCall_QuaternionFromEulerRad(const Vector3f* euler, Quaternionf* result);
void MathCall_QuaternionToEulerRad(const Quaternionf* q, Vector3f* result);
void MathCall_QuaternionAngleAxis(float angle, const Vector3f* axis, Quaternionf* result);
void MathCall_QuaternionFromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* result);
void MathCall_QuaternionLookRotation(const Vector3f* forward, const Vector3f* upwards, Quaternionf* result);
void MathCall_Matrix4x4Inverse(const Matrix4x4f* m, Matrix4x4f* result);
void MathCall_Matrix4x4Ortho(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f* result);

// The native records behind VeltoEngine.AnimationCurve, Gradient and RectOffset.
struct RectOffsetRecord
{
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};
struct RectRecord
{
    float x, y, width, height;
};

// A new curve (wrap modes 2 and 2, rotation order 4) holding the given keys as SetKeys would.
AnimationCurveTpl<float>* CurveCall_Create(const KeyframeTpl<float>* keys, int32_t count);
void CurveCall_Destroy(AnimationCurveTpl<float>* curve);
// Copies the keys, dropping keys whose time or value is not finite, and sorts them by time.
void CurveCall_SetKeys(AnimationCurveTpl<float>* curve, const KeyframeTpl<float>* keys, int32_t count);
float CurveCall_Evaluate(AnimationCurveTpl<float>* curve, float time);
// -1 and nothing added when a key of exactly that time exists; else the index of the new key.
int32_t CurveCall_AddKey(AnimationCurveTpl<float>* curve, const KeyframeTpl<float>* key);
int32_t CurveCall_GetLength(const AnimationCurveTpl<float>* curve);
// False for an index outside the keys.
[[nodiscard]] bool CurveCall_GetKey(const AnimationCurveTpl<float>* curve, int32_t index, KeyframeTpl<float>* key);

Gradient* GradientCall_Create();
void GradientCall_Destroy(Gradient* gradient);

void RectOffsetCall_Add(const RectOffsetRecord* offset, const RectRecord* rect, RectRecord* result);
void RectOffsetCall_Remove(const RectOffsetRecord* offset, const RectRecord* rect, RectRecord* result);
