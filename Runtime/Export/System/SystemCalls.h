#pragma once
// The native sides of the script API's random, math and curve members. Value types pass by address,
// untyped as managed code calls them ("_Injected" form); a result is written through the trailing
// address. Matrices are sixteen floats, column-major; quaternions are (x, y, z, w).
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
void RandomCall_GetRandomUnitCircle(void* resultAddress);

// VeltoEngine.Mathf, Vector3, Quaternion, Matrix4x4.
float MathCall_GammaToLinearSpace(float value);
float MathCall_LinearToGammaSpace(float value);
void MathCall_Vector3Slerp(const void* aAddress, const void* bAddress, float t, void* resultAddress);
void MathCall_QuaternionInverse(const void* qAddress, void* resultAddress);
void MathCall_QuaternionSlerp(const void* aAddress, const void* bAddress, float t, void* resultAddress);
void MathCall_QuaternionSlerpUnclamped(const void* aAddress, const void* bAddress, float t, void* resultAddress);
void MathCall_QuaternionLerp(const void* aAddress, const void* bAddress, float t, void* resultAddress);
void MathCall_QuaternionFromEulerRad(const void* eulerAddress, void* resultAddress);
void MathCall_QuaternionToEulerRad(const void* qAddress, void* resultAddress);
void MathCall_QuaternionAngleAxis(float angle, const void* axisAddress, void* resultAddress);
void MathCall_QuaternionFromToRotation(const void* fromAddress, const void* toAddress, void* resultAddress);
void MathCall_QuaternionLookRotation(const void* forwardAddress, const void* upwardsAddress, void* resultAddress);
void MathCall_Matrix4x4Inverse(const void* mAddress, void* resultAddress);
void MathCall_Matrix4x4Ortho(float left, float right, float bottom, float top, float zNear, float zFar, void* resultAddress);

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
