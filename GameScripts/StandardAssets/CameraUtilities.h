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
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine
{
    class AnimationCurve;
    class Camera;
}

namespace StandardAssets
{
    // The virtual axes the pointer rotator reads in relative mode.
    inline constexpr const char* kPointerXAxisName = "Mouse X";
    inline constexpr const char* kPointerYAxisName = "Mouse Y";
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

void DeclareCameraUtilityClasses(managed::Image* image);
