/*
 * Positions, turns, bobs, zooms and refocuses cameras, matches shadow settings to height, and
 * registers the classes that do so with the managed runtime. The behaviours run from engine
 * messages: two follow a target in LateUpdate, while the pointer rotator and the shadow tuner
 * capture a starting value in Start and work from it in Update. The other classes are plain
 * helpers that an owner drives: it sets them up, then calls a step method or runs a returned
 * routine. The kick and lerp routines keep their progress in a local timer and publish it through
 * the camera's field of view or a shared offset. Call order matters for the helpers, since the
 * curve bob's Step and the kick's routines use values stored by Setup, and ApplyFocus uses the
 * result of FindFocusPoint.
 */
#include "GameScripts/StandardAssets/CameraUtilities.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "GameScripts/StandardAssets/VirtualInput.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    constexpr Vector3 kCameraWorldUp{0.0f, 1.0f, 0.0f};
    constexpr Vector3 kCameraWorldForward{0.0f, 0.0f, 1.0f};

    // Both dampings start at 0, which makes the interpolation factors in ChaseCamera_LateUpdate 0:
    // the camera then keeps its own yaw and height until they are raised.
    void ChaseCtor(ChaseCamera* self)
    {
        self->followDistance = 10.0f;
        self->followHeight = 5.0f;
        self->turnDamping = 0.0f;
        self->climbDamping = 0.0f;
    }
    void FollowerCtor(OffsetFollower* self) { self->offset = Vector3{0.0f, 7.5f, 0.0f}; }
    // The ranges are full widths in degrees, so 70 allows 35 to either side of the base rotation.
    // The identity baseRotation stands only until Start reads the real one.
    void RotatorCtor(PointerRotator* self)
    {
        self->angleRange = ve::Vector2{70.0f, 70.0f};
        self->turnRate = 10.0f;
        self->smoothTime = 0.2f;
        self->relativeMode = true;
        self->baseRotation = ve::Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
    }
    void CurveBobCtor(CurveBob* self)
    {
        self->xRange = 0.33f;
        self->yRange = 0.33f;
        // One full swing over 2 time units: 0, up to 1, back through 0, down to -1, and 0 again.
        // The equal first and last values let CurveBob_Step wrap from the end to the start without
        // a jump. With a range of 0.33, the key at 0.5 moves the view by 0.33.
        const ve::Keyframe keys[] = {{0.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f}, {0.5f, 1.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f},
                                     {1.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f}, {1.5f, -1.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f},
                                     {2.0f, 0.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f}};
        self->bobCurve = ve::NewAnimationCurve(ve::NewKeyframeArray(keys, std::size(keys)));
        self->yRateRatio = 1.0f;
    }

    // No curve is made here, so kickCurve has to be supplied before FieldOfViewKick_Setup, which
    // refuses a null one.
    void KickCtor(FieldOfViewKick* self)
    {
        self->kickAmount = 3.0f;
        self->riseTime = 1.0f;
        self->fallTime = 1.0f;
    }
    // How far the kick is already raised, so that a routine continues from where the view is.
    float KickProgress(FieldOfViewKick* self)
    {
        // The result is a fraction of kickAmount: with a base of 60, a kick of 3 and a view at
        // 61.5 it is 0.5. The absolute value keeps it positive when the view lies on the other
        // side of the base. If kickAmount is 0 and the view is unchanged, 0/0 gives NaN, and the
        // loops of both routines end at once because their comparisons are false.
        return std::fabs((ve::Camera_get_fieldOfView(self->camera) - self->baseFov) / self->kickAmount);
    }
    managed::Iterator KickRise(FieldOfViewKick* self)
    {
        // One wait object serves all the yields of this run, so the loop allocates nothing per
        // frame.
        managed::Object* endOfFrame = ve::NewWaitForEndOfFrame();
        float t = KickProgress(self);
        while (t < self->riseTime)
        {
            // The view is computed from baseFov rather than from its present value, so steps don't
            // add up. With a base of 60, a kick of 3 and a curve value of 0.5 the view becomes
            // 61.5.
            ve::Camera_set_fieldOfView(self->camera, self->baseFov + ve::AnimationCurve_Evaluate(self->kickCurve, t / self->riseTime) * self->kickAmount);
            t += ve::Time_get_deltaTime();
            co_yield endOfFrame;
        }
    }
    managed::Iterator KickFall(FieldOfViewKick* self)
    {
        managed::Object* endOfFrame = ve::NewWaitForEndOfFrame();
        float t = KickProgress(self);
        // The same curve is read backwards: t counts down to 0, so the view retraces the shape of
        // the rise.
        while (t > 0.0f)
        {
            ve::Camera_set_fieldOfView(self->camera, self->baseFov + ve::AnimationCurve_Evaluate(self->kickCurve, t / self->fallTime) * self->kickAmount);
            t -= ve::Time_get_deltaTime();
            co_yield endOfFrame;
        }
        // The last pass of the loop still had t above 0, so the view can be slightly off. Setting
        // the base exactly keeps a remainder from being taken for kick progress by the next
        // routine.
        ve::Camera_set_fieldOfView(self->camera, self->baseFov);
    }
    // Moves offset from 0 to amount and back, each half lasting duration, while
    // LerpBob_CurrentOffset lets the owner read it between steps. With a duration of 0.2 and an
    // amount of 0.1, offset is 0.025 at t = 0.05. A duration of 0 skips both loops, so nothing is
    // divided by it. Two routines running on one object would overwrite each other's offset.
    managed::Iterator BobHalves(LerpBob* self)
    {
        managed::Object* fixedStep = ve::NewWaitForFixedUpdate();
        float t = 0.0f;
        while (t < self->duration)
        {
            self->offset = ve::Mathf_Lerp(0.0f, self->amount, t / self->duration);
            t += ve::Time_get_deltaTime();
            co_yield fixedStep;
        }
        // The first loop stops before writing the value for t = duration; the full amount is
        // written by the first pass of the second loop, at t = 0.
        t = 0.0f;
        while (t < self->duration)
        {
            self->offset = ve::Mathf_Lerp(self->amount, 0.0f, t / self->duration);
            t += ve::Time_get_deltaTime();
            co_yield fixedStep;
        }
        // The second loop also ends short of its goal, so the rest value is set exactly.
        self->offset = 0.0f;
    }
    void ProbeCtor(CameraFocusProbe* self, ve::Camera* camera, ve::Transform* pivot, Vector3 cameraOffset)
    {
        self->camera = camera;
        self->pivot = pivot;
        self->cameraOffset = cameraOffset;
    }
    // A surface farther than this from the ray's origin counts as no hit, and the camera is then
    // not refocused.
    constexpr float kProbeRayLength = 100.0f;

    // The low and high values are the two ends between which HeightShadowTuner_Update
    // interpolates. Shadow distance grows with height while the bias shrinks.
    void TunerCtor(HeightShadowTuner* self)
    {
        self->lowHeight = 10.0f;
        self->lowShadowDistance = 80.0f;
        self->lowShadowBias = 1.0f;
        self->highHeight = 1000.0f;
        self->highShadowDistance = 10000.0f;
        self->highShadowBias = 0.1f;
        self->settleTime = 1.0f;
        self->baseStrength = 1.0f;
    }

    // Marked as not returning because it raises a managed exception; FieldOfViewKick_Setup relies
    // on this to store nothing after a failed check.
    [[noreturn]] void RefuseKick(const char* message)
    {
        managed::RaiseException(managed::ExceptionNew(managed::GetCoreClass("System", "Exception"), message));
    }

    // Goal and shown angles move by whole turns together, so smoothing never takes the long arc.
    void WrapRotatorAngles(PointerRotator* self)
    {
        // Example: a goal of 190 and a shown angle of 170 become -170 and -190, still 20 apart, so
        // the smoothing continues in the same direction. As PointerRotator_Update clamps its goals
        // to half the range, the wraps matter only for ranges above 360.
        if (self->goalAngles.y > 180.0f)
        {
            self->goalAngles.y -= 360.0f;
            self->shownAngles.y -= 360.0f;
        }
        if (self->goalAngles.x > 180.0f)
        {
            self->goalAngles.x -= 360.0f;
            self->shownAngles.x -= 360.0f;
        }
        if (self->goalAngles.y < -180.0f)
        {
            self->goalAngles.y += 360.0f;
            self->shownAngles.y += 360.0f;
        }
        if (self->goalAngles.x < -180.0f)
        {
            self->goalAngles.x += 360.0f;
            self->shownAngles.x += 360.0f;
        }
    }
}

// Runs in LateUpdate so that a target moved in Update is already at its new place. Yaw and height
// are eased separately towards the target's; the distance behind it is applied in full each frame.
void ChaseCamera_LateUpdate(ChaseCamera* self)
{
    if (!ve::Object_op_Implicit(self->target))
        return;
    ve::Transform* own = ve::Component_get_transform(self);
    const Vector3 targetPosition = ve::Transform_get_position(self->target);
    const float wantedYaw = ve::Transform_get_eulerAngles(self->target).y;
    const float wantedHeight = targetPosition.y + self->followHeight;
    const float dt = ve::Time_get_deltaTime();
    // LerpAngle takes the short way round: from 350 to 10 degrees it passes through 0 instead of
    // turning back by 340. With a damping of 3 and a frame of 0.02 s, 6% of the remaining angle is
    // covered.
    const float yaw = ve::Mathf_LerpAngle(ve::Transform_get_eulerAngles(own).y, wantedYaw, self->turnDamping * dt);
    const float height = ve::Mathf_Lerp(ve::Transform_get_position(own).y, wantedHeight, self->climbDamping * dt);
    // Despite its name this points forward along the eased yaw, which is why it is subtracted
    // below. At a yaw of 90 it is (1, 0, 0), placing the camera followDistance short of the target
    // on x.
    const Vector3 back = ve::Quaternion_op_MultiplyVector(ve::Quaternion_Euler(0.0f, yaw, 0.0f), kCameraWorldForward);
    Vector3 position{targetPosition.x - back.x * self->followDistance, targetPosition.y - back.y * self->followDistance,
                     targetPosition.z - back.z * self->followDistance};
    // Replaces the target's own height with the eased one; it has to come before the position is
    // set.
    position.y = height;
    ve::Transform_set_position(own, position);
    // Done after the move, as the direction to the target depends on the new position.
    ve::Transform_LookAt(own, self->target, kCameraWorldUp);
}

void OffsetFollower_LateUpdate(OffsetFollower* self)
{
    if (!ve::Object_op_Implicit(self->target))
        return;
    // The offset is added along world axes, so it doesn't turn with the target.
    ve::Transform_set_position(ve::Component_get_transform(self), ve::Vector3_op_Addition(ve::Transform_get_position(self->target), self->offset));
}

// Captures the rotation that all later turning is relative to. Changes made to the local rotation
// afterwards by other code are overwritten by Update.
void PointerRotator_Start(PointerRotator* self) { self->baseRotation = ve::Transform_get_localRotation(ve::Component_get_transform(self)); }
void PointerRotator_Update(PointerRotator* self)
{
    ve::Transform* own = ve::Component_get_transform(self);
    ve::Transform_set_localRotation(own, self->baseRotation);
    const float halfX = self->angleRange.x * 0.5f;
    const float halfY = self->angleRange.y * 0.5f;
    if (self->relativeMode)
    {
        const float h = VirtualInputManager_GetAxis(managed::StringNew(StandardAssets::kPointerXAxisName));
        const float v = VirtualInputManager_GetAxis(managed::StringNew(StandardAssets::kPointerYAxisName));
        // Wrapping comes before the new input is added and clamped, so goal and shown angles are
        // in the same turn when they are compared.
        WrapRotatorAngles(self);
        self->goalAngles.y = ve::Mathf_Clamp(self->goalAngles.y + h * self->turnRate, -halfY, halfY);
        self->goalAngles.x = ve::Mathf_Clamp(self->goalAngles.x + v * self->turnRate, -halfX, halfX);
    }
    else
    {
        // The pointer's place on the screen picks the angle directly: at x = 480 on a 1920 wide
        // screen the factor is 0.25, which for a half range of 35 gives -17.5. The centre gives 0.
        const Vector3 pointer = ve::Input_get_mousePosition();
        self->goalAngles.y = ve::Mathf_Lerp(-halfY, halfY, pointer.x / float(ve::Screen_get_width()));
        self->goalAngles.x = ve::Mathf_Lerp(-halfX, halfX, pointer.y / float(ve::Screen_get_height()));
    }
    // angleVelocity is updated by the call and must persist between frames, or the smoothing would
    // restart from rest each time. Infinity means no speed limit.
    self->shownAngles = ve::Vector3_SmoothDamp(self->shownAngles, self->goalAngles, self->angleVelocity, self->smoothTime,
                                               std::numeric_limits<float>::infinity(), ve::Time_get_deltaTime());
    // Composed from baseRotation, not from the current rotation, so frames don't accumulate. The
    // pitch is negated so that a positive goal, from an upward pointer movement, tilts the view
    // up.
    ve::Transform_set_localRotation(own, ve::Quaternion_op_Multiply(self->baseRotation, ve::Quaternion_Euler(-self->shownAngles.x, self->shownAngles.y, 0.0f)));
}

CurveBob* CurveBob_New()
{
    auto* bob = static_cast<CurveBob*>(managed::ObjectNew(managed::ClassOf<CurveBob>()));
    CurveBobCtor(bob);
    return bob;
}
// Must run before CurveBob_Step, which divides by baseInterval and adds to restPosition; the
// interval must therefore not be 0. The cycle positions are left as they are.
void CurveBob_Setup(CurveBob* self, ve::Component* camera, float interval)
{
    ve::RequireReceiver(self);
    self->baseInterval = interval;
    self->restPosition = ve::Transform_get_localPosition(ve::Component_get_transform(camera));
    // A missing or empty curve gives a curveEnd of 0 instead of asking for key -1.
    const int32_t keys = self->bobCurve != nullptr ? ve::AnimationCurve_get_length(self->bobCurve) : 0;
    self->curveEnd = keys > 0 ? ve::AnimationCurve_get_Item(self->bobCurve, keys - 1).time : 0.0f;
}
// Returns the local position for this frame and then advances the cycles, so the first call
// samples the curve at its start. The owner applies the result; z is 0 and doesn't carry over the
// rest position's z.
Vector3 CurveBob_Step(CurveBob* self, float speed)
{
    ve::RequireReceiver(self);
    const float x = self->restPosition.x + ve::AnimationCurve_Evaluate(self->bobCurve, self->cycleX) * self->xRange;
    const float y = self->restPosition.y + ve::AnimationCurve_Evaluate(self->bobCurve, self->cycleY) * self->yRange;
    // Distance travelled divided by the interval: a speed of 5 over 0.02 s with an interval of 5
    // advances the curve by 0.02. A longer interval slows the bob, and a speed of 0 holds it
    // still.
    const float advance = speed * ve::Time_get_deltaTime() / self->baseInterval;
    self->cycleX += advance;
    self->cycleY += advance * self->yRateRatio;
    // Subtracting the length instead of resetting keeps the overshoot: with an end of 2, a
    // position of 2.03 becomes 0.03. One subtraction suffices as long as a step is no longer than
    // the curve.
    if (self->cycleX > self->curveEnd)
        self->cycleX -= self->curveEnd;
    if (self->cycleY > self->curveEnd)
        self->cycleY -= self->curveEnd;
    return Vector3{x, y, 0.0f};
}

FieldOfViewKick* FieldOfViewKick_New()
{
    auto* kick = static_cast<FieldOfViewKick*>(managed::ObjectNew(managed::ClassOf<FieldOfViewKick>()));
    KickCtor(kick);
    return kick;
}
// Both checks come before anything is stored, so a refused call leaves the previous camera and
// base in place. Call it while the view is unkicked, as the current field of view becomes the
// value the fall returns to.
void FieldOfViewKick_Setup(FieldOfViewKick* self, ve::Camera* camera)
{
    ve::RequireReceiver(self);
    if (!ve::Object_op_Implicit(camera))
        RefuseKick(StandardAssets::kKickNoCameraMessage);
    if (self->kickCurve == nullptr)
        RefuseKick(StandardAssets::kKickNoCurveMessage);
    self->camera = camera;
    self->baseFov = ve::Camera_get_fieldOfView(camera);
}
// Changes the camera only; baseFov remains the one read by the last Setup.
void FieldOfViewKick_SetCamera(FieldOfViewKick* self, ve::Camera* camera)
{
    ve::RequireReceiver(self);
    self->camera = camera;
}
managed::Object* FieldOfViewKick_RiseRoutine(FieldOfViewKick* self)
{
    ve::RequireReceiver(self);
    return KickRise(self).Get();
}
managed::Object* FieldOfViewKick_FallRoutine(FieldOfViewKick* self)
{
    ve::RequireReceiver(self);
    return KickFall(self).Get();
}

CameraFocusProbe* CameraFocusProbe_New(ve::Camera* camera, ve::Transform* pivot, Vector3 cameraOffset)
{
    auto* probe = static_cast<CameraFocusProbe*>(managed::ObjectNew(managed::ClassOf<CameraFocusProbe>()));
    ProbeCtor(probe, camera, pivot, cameraOffset);
    return probe;
}
void CameraFocusProbe_SetCamera(CameraFocusProbe* self, ve::Camera* camera)
{
    ve::RequireReceiver(self);
    self->camera = camera;
}
void CameraFocusProbe_SetPivot(CameraFocusProbe* self, ve::Transform* pivot)
{
    ve::RequireReceiver(self);
    self->pivot = pivot;
}
// Casts a ray from the pivot along its forward direction and remembers what it meets. Run it
// before the camera is moved and ApplyFocus after, so that the camera turns back to the same
// point.
void CameraFocusProbe_FindFocusPoint(CameraFocusProbe* self)
{
    ve::RequireReceiver(self);
    // The offset is added in world axes and isn't turned with the pivot.
    const Vector3 origin = ve::Vector3_op_Addition(ve::Transform_get_position(self->pivot), self->cameraOffset);
    ve::RaycastHit hit{};
    if (ve::Physics_Raycast(origin, ve::Transform_get_forward(self->pivot), &hit, kProbeRayLength))
    {
        // On a miss focusPoint keeps its old value; the cleared refocus flag is what stops
        // ApplyFocus from using it.
        self->focusPoint = ve::RaycastHit_get_point(&hit);
        self->refocus = true;
    }
    else
        self->refocus = false;
}
void CameraFocusProbe_ApplyFocus(CameraFocusProbe* self)
{
    ve::RequireReceiver(self);
    if (self->refocus)
        ve::Transform_LookAt(ve::Component_get_transform(self->camera), self->focusPoint, kCameraWorldUp);
}

// The strength has to be read once, before Update starts lowering it on the same light; rereading
// it there would fade the shadows further every frame.
void HeightShadowTuner_Start(HeightShadowTuner* self) { self->baseStrength = ve::Light_get_shadowStrength(self->light); }
void HeightShadowTuner_Update(HeightShadowTuner* self)
{
    float height = ve::Transform_get_position(ve::Component_get_transform(self)).y;
    // Without a main camera there is no ray: the tuner's own height stands.
    if (ve::Camera* view = ve::Camera_get_main(); ve::Object_op_Implicit(view))
    {
        ve::RaycastHit hit{};
        // The hit distance is the camera's height above the ground below it. When nothing is hit,
        // the tuner's own y stays in use.
        if (ve::Physics_Raycast(ve::Transform_get_position(ve::Component_get_transform(view)), Vector3{0.0f, -1.0f, 0.0f}, &hit))
            height = ve::RaycastHit_get_distance(&hit);
    }
    // Differences of up to 1 unit are ignored, so small bumps in the ground don't keep changing
    // the shadows.
    if (std::fabs(height - self->smoothHeight) > 1.0f)
        self->smoothHeight = ve::Mathf_SmoothDamp(self->smoothHeight, height, self->heightVelocity, self->settleTime,
                                                  std::numeric_limits<float>::infinity(), ve::Time_get_deltaTime());
    // With the default limits a height of 505 gives 0.5. The shadow distance is then 5040 and the
    // strength half of the base.
    const float i = ve::Mathf_InverseLerp(self->lowHeight, self->highHeight, self->smoothHeight);
    // This is a global quality setting, so it affects the shadows of other lights too.
    ve::QualitySettings_set_shadowDistance(ve::Mathf_Lerp(self->lowShadowDistance, self->highShadowDistance, i));
    // The squared term makes the bias change fastest near the low end: at i = 0.5 the factor is
    // already 0.75, giving 0.325 with the defaults.
    ve::Light_set_shadowBias(self->light, ve::Mathf_Lerp(self->lowShadowBias, self->highShadowBias, 1.0f - (1.0f - i) * (1.0f - i)));
    ve::Light_set_shadowStrength(self->light, ve::Mathf_Lerp(self->baseStrength, 0.0f, i));
}

// Unlike the other helpers, this class runs no constructor here, so duration and amount get no
// defaults from it.
LerpBob* LerpBob_New() { return static_cast<LerpBob*>(managed::ObjectNew(managed::ClassOf<LerpBob>())); }
float LerpBob_CurrentOffset(LerpBob* self)
{
    ve::RequireReceiver(self);
    return self->offset;
}
managed::Object* LerpBob_BobRoutine(LerpBob* self)
{
    ve::RequireReceiver(self);
    return BobHalves(self).Get();
}

// Describes the classes to the runtime. Names given as strings are what managed code and saved
// data refer to, so renaming a C++ member doesn't require changing them.
void DeclareCameraUtilityClasses(managed::Image* image)
{
    using namespace managed;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();
    // For working values that are rebuilt at run time: they are private and kept out of the saved
    // data.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;

    auto chase = DeclareClass<ChaseCamera>(image, "", "ChaseCamera", behaviour);
    chase.Field("target", &ChaseCamera::target);
    chase.Field("followDistance", &ChaseCamera::followDistance);
    chase.Field("followHeight", &ChaseCamera::followHeight);
    chase.Field("turnDamping", &ChaseCamera::turnDamping);
    chase.Field("climbDamping", &ChaseCamera::climbDamping);
    chase.InstanceMethod<&ChaseCtor>(".ctor");
    // The engine finds its messages by name, so a private method is still called as long as the
    // string stays exact.
    chase.InstanceMethod<&ChaseCamera_LateUpdate>("LateUpdate", kMethodPrivate);

    auto follower = DeclareClass<OffsetFollower>(image, "", "OffsetFollower", behaviour);
    follower.Field("target", &OffsetFollower::target);
    follower.Field("offset", &OffsetFollower::offset);
    follower.InstanceMethod<&FollowerCtor>(".ctor");
    follower.InstanceMethod<&OffsetFollower_LateUpdate>("LateUpdate", kMethodPrivate);

    auto rotator = DeclareClass<PointerRotator>(image, "", "PointerRotator", behaviour);
    rotator.Field("angleRange", &PointerRotator::angleRange);
    rotator.Field("turnRate", &PointerRotator::turnRate);
    rotator.Field("smoothTime", &PointerRotator::smoothTime);
    rotator.Field("relativeMode", &PointerRotator::relativeMode);
    rotator.Field("goalAngles", &PointerRotator::goalAngles, kState);
    rotator.Field("shownAngles", &PointerRotator::shownAngles, kState);
    rotator.Field("angleVelocity", &PointerRotator::angleVelocity, kState);
    rotator.Field("baseRotation", &PointerRotator::baseRotation, kState);
    rotator.InstanceMethod<&RotatorCtor>(".ctor");
    rotator.InstanceMethod<&PointerRotator_Start>("Start", kMethodPrivate);
    rotator.InstanceMethod<&PointerRotator_Update>("Update", kMethodPrivate);

    // These helpers have no behaviour base; being serializable lets a behaviour hold one as a
    // field with its settings saved.
    auto bob = DeclareClass<CurveBob>(image, "", "CurveBob", nullptr, kClassPublic | kClassSerializable);
    bob.Field("xRange", &CurveBob::xRange);
    bob.Field("yRange", &CurveBob::yRange);
    bob.Field("bobCurve", &CurveBob::bobCurve);
    bob.Field("yRateRatio", &CurveBob::yRateRatio);
    bob.Field("cycleX", &CurveBob::cycleX, kState);
    bob.Field("cycleY", &CurveBob::cycleY, kState);
    bob.Field("baseInterval", &CurveBob::baseInterval, kState);
    bob.Field("restPosition", &CurveBob::restPosition, kState);
    bob.Field("curveEnd", &CurveBob::curveEnd, kState);
    bob.InstanceMethod<&CurveBobCtor>(".ctor");
    // The C++ function takes a Component because it needs only the transform, so the managed
    // parameter type is stated explicitly as Camera.
    bob.InstanceMethod<&CurveBob_Setup>("Setup").Param(0, ClassOf<ve::Camera>(), "camera");
    bob.InstanceMethod<&CurveBob_Step>("Step");

    // The routines return a plain object in C++; this states the enumerator type that callers
    // starting a coroutine expect. The lerp bob below uses it too.
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    auto kick = DeclareClass<FieldOfViewKick>(image, "", "FieldOfViewKick", nullptr, kClassPublic | kClassSerializable);
    kick.Field("camera", &FieldOfViewKick::camera, kState);
    kick.Field("baseFov", &FieldOfViewKick::baseFov, kState);
    kick.Field("kickAmount", &FieldOfViewKick::kickAmount);
    kick.Field("riseTime", &FieldOfViewKick::riseTime);
    kick.Field("fallTime", &FieldOfViewKick::fallTime);
    kick.Field("kickCurve", &FieldOfViewKick::kickCurve);
    kick.InstanceMethod<&KickCtor>(".ctor");
    kick.InstanceMethod<&FieldOfViewKick_Setup>("Setup");
    kick.InstanceMethod<&FieldOfViewKick_SetCamera>("SetCamera");
    kick.InstanceMethod<&FieldOfViewKick_RiseRoutine>("RiseRoutine").Returns(enumerator);
    kick.InstanceMethod<&FieldOfViewKick_FallRoutine>("FallRoutine").Returns(enumerator);

    // All its fields are working state, so nothing is saved and the constructor's arguments supply
    // the camera, pivot and offset.
    auto probe = DeclareClass<CameraFocusProbe>(image, "", "CameraFocusProbe", nullptr, kClassPublic | kClassSerializable);
    probe.Field("camera", &CameraFocusProbe::camera, kState);
    probe.Field("focusPoint", &CameraFocusProbe::focusPoint, kState);
    probe.Field("pivot", &CameraFocusProbe::pivot, kState);
    probe.Field("cameraOffset", &CameraFocusProbe::cameraOffset, kState);
    probe.Field("refocus", &CameraFocusProbe::refocus, kState);
    probe.InstanceMethod<&ProbeCtor>(".ctor");
    probe.InstanceMethod<&CameraFocusProbe_SetCamera>("SetCamera");
    probe.InstanceMethod<&CameraFocusProbe_SetPivot>("SetPivot");
    probe.InstanceMethod<&CameraFocusProbe_FindFocusPoint>("FindFocusPoint");
    probe.InstanceMethod<&CameraFocusProbe_ApplyFocus>("ApplyFocus");

    auto tuner = DeclareClass<HeightShadowTuner>(image, "", "HeightShadowTuner", behaviour);
    tuner.Field("light", &HeightShadowTuner::light);
    // The list needs a single pair type, which works because these members are all floats; light
    // is a pointer and is declared on its own.
    for (auto [name, member] : {std::pair{"lowHeight", &HeightShadowTuner::lowHeight}, std::pair{"lowShadowDistance", &HeightShadowTuner::lowShadowDistance},
                                std::pair{"lowShadowBias", &HeightShadowTuner::lowShadowBias}, std::pair{"highHeight", &HeightShadowTuner::highHeight},
                                std::pair{"highShadowDistance", &HeightShadowTuner::highShadowDistance},
                                std::pair{"highShadowBias", &HeightShadowTuner::highShadowBias}, std::pair{"settleTime", &HeightShadowTuner::settleTime}})
        tuner.Field(name, member);
    tuner.Field("smoothHeight", &HeightShadowTuner::smoothHeight, kState);
    tuner.Field("heightVelocity", &HeightShadowTuner::heightVelocity, kState);
    tuner.Field("baseStrength", &HeightShadowTuner::baseStrength, kState);
    tuner.InstanceMethod<&TunerCtor>(".ctor");
    tuner.InstanceMethod<&HeightShadowTuner_Start>("Start", kMethodPrivate);
    tuner.InstanceMethod<&HeightShadowTuner_Update>("Update", kMethodPrivate);

    auto lerpBob = DeclareClass<LerpBob>(image, "", "LerpBob", nullptr, kClassPublic | kClassSerializable);
    lerpBob.Field("duration", &LerpBob::duration);
    lerpBob.Field("amount", &LerpBob::amount);
    lerpBob.Field("offset", &LerpBob::offset, kState);
    lerpBob.InstanceMethod<&LerpBob_CurrentOffset>("CurrentOffset");
    lerpBob.InstanceMethod<&LerpBob_BobRoutine>("BobRoutine").Returns(enumerator);
}
