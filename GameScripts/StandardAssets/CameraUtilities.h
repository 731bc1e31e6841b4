#pragma once
// The standard assets' camera and view tools, in "Assembly-CSharp.dll" (global namespace):
// - ChaseCamera (late update): stays followDistance behind its target along its own yaw and
//   followHeight above it, turning and climbing toward the target's by the dampings x frame delta
//   (clamped to 1), and looks at the target.
// - OffsetFollower (late update): the target's world position plus offset, no rotation.
// - PointerRotator: turns its local rotation from the start rotation by smoothed angles, from the
//   pointer axes (relative mode) or from the pointer's place on the screen (absolute mode).
// - CurveBob: a plain record for a camera script: Step(speed) gives the camera's local position
//   bobbed along its curve, horizontally and (yRateRatio times faster) vertically.
// - FieldOfViewKick: a plain record whose rise and fall routines (coroutines for the owner to start)
//   move a camera's field of view along kickCurve up to kickAmount above the one captured at Setup.
// - CameraFocusProbe: a plain record that casts a ray (100 units) from its pivot (plus an offset)
//   along the pivot's forward axis and turns its camera to what the ray hit.
// - HeightShadowTuner: from the main camera's height above what lies below it (smoothed), moves the
//   global shadow distance, its light's shadow bias and its shadow strength between the low and the
//   high settings.
// - LerpBob: a plain record whose routine moves its offset to amount and back, a fixed step at a time.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine
{
    class AnimationCurve;
    class Camera;
    class Light;
}

namespace StandardAssets
{
    // The virtual axes the pointer rotator reads in relative mode.
    inline constexpr const char* kPointerXAxisName = "Mouse X";
    inline constexpr const char* kPointerYAxisName = "Mouse Y";
    // The field-of-view kick's set-up refusals (System.Exception).
    inline constexpr const char* kKickNoCameraMessage = "The field of view kick has no camera to change.";
    inline constexpr const char* kKickNoCurveMessage = "The field of view kick has no kick curve.";
}

class ChaseCamera : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Transform* target;
    float followDistance;
    float followHeight;
    float turnDamping;
    float climbDamping;
};
void ChaseCamera_LateUpdate(ChaseCamera* self);

class OffsetFollower : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Transform* target;
    VeltoEngine::Vector3 offset;
};
void OffsetFollower_LateUpdate(OffsetFollower* self);

class PointerRotator : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector2 angleRange;
    float turnRate;
    float smoothTime;
    bool relativeMode;
    VeltoEngine::Vector3 goalAngles;
    VeltoEngine::Vector3 shownAngles;
    VeltoEngine::Vector3 angleVelocity;
    VeltoEngine::Quaternion baseRotation;
};
void PointerRotator_Start(PointerRotator* self);
void PointerRotator_Update(PointerRotator* self);

class CurveBob : public managed::Object
{
public:
    float xRange;
    float yRange;
    VeltoEngine::AnimationCurve* bobCurve;
    float yRateRatio;
    float cycleX;
    float cycleY;
    float baseInterval;
    VeltoEngine::Vector3 restPosition;
    float curveEnd;
};
// A record with the defaults (its five-key curve).
CurveBob* CurveBob_New();
// Setup(camera, interval): only the camera's transform is read (declared with the Camera class).
void CurveBob_Setup(CurveBob* self, VeltoEngine::Component* camera, float interval);
VeltoEngine::Vector3 CurveBob_Step(CurveBob* self, float speed);

class FieldOfViewKick : public managed::Object
{
public:
    VeltoEngine::Camera* camera;
    float baseFov;
    float kickAmount;
    float riseTime;
    float fallTime;
    VeltoEngine::AnimationCurve* kickCurve;
};
FieldOfViewKick* FieldOfViewKick_New();
void FieldOfViewKick_Setup(FieldOfViewKick* self, VeltoEngine::Camera* camera);
void FieldOfViewKick_SetCamera(FieldOfViewKick* self, VeltoEngine::Camera* camera);
managed::Object* FieldOfViewKick_RiseRoutine(FieldOfViewKick* self);  // IEnumerator
managed::Object* FieldOfViewKick_FallRoutine(FieldOfViewKick* self);  // IEnumerator

class CameraFocusProbe : public managed::Object
{
public:
    VeltoEngine::Camera* camera;
    VeltoEngine::Vector3 focusPoint;
    VeltoEngine::Transform* pivot;
    VeltoEngine::Vector3 cameraOffset;
    bool refocus;
};
CameraFocusProbe* CameraFocusProbe_New(VeltoEngine::Camera* camera, VeltoEngine::Transform* pivot, VeltoEngine::Vector3 cameraOffset);
void CameraFocusProbe_SetCamera(CameraFocusProbe* self, VeltoEngine::Camera* camera);
void CameraFocusProbe_SetPivot(CameraFocusProbe* self, VeltoEngine::Transform* pivot);
void CameraFocusProbe_FindFocusPoint(CameraFocusProbe* self);
void CameraFocusProbe_ApplyFocus(CameraFocusProbe* self);

class HeightShadowTuner : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Light* light;
    float lowHeight;
    float lowShadowDistance;
    float lowShadowBias;
    float highHeight;
    float highShadowDistance;
    float highShadowBias;
    float settleTime;
    float smoothHeight;
    float heightVelocity;
    float baseStrength;
};
void HeightShadowTuner_Start(HeightShadowTuner* self);
void HeightShadowTuner_Update(HeightShadowTuner* self);

class LerpBob : public managed::Object
{
public:
    float duration;
    float amount;
    float offset;
};
LerpBob* LerpBob_New();
float LerpBob_CurrentOffset(LerpBob* self);
managed::Object* LerpBob_BobRoutine(LerpBob* self);  // IEnumerator

void DeclareCameraUtilityClasses(managed::Image* image);
