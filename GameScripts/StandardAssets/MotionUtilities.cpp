/*
 * Runs five small behaviours and registers their classes, fields and methods with the managed
 * runtime. Two of them work straight from their frame or timer methods, while the drag, the
 * delayed reset and the particle shutdown are coroutines that keep their progress in locals across
 * yields. Those coroutines read what an earlier step left on the object: the drag needs a joint
 * already connected by Update, and the reset needs the snapshot taken in Start. Some methods are
 * started by name, so the strings used in the calls must match the names given in
 * DeclareMotionUtilityClasses.
 */
#include "GameScripts/StandardAssets/MotionUtilities.h"

#include <algorithm>
#include <string>

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    managed::String* MotionText(const char* text) { return managed::StringNew(text); }
    // A fixed text followed by a managed one.
    managed::String* MotionTextThen(const char* text, managed::String* tail)
    {
        // The UTF-8 buffer is this function's to free. Its text is copied into joined first, so it
        // can be released before the new managed string is made.
        char* utf8 = managed::StringToUtf8(tail);
        std::string joined = std::string(text) + utf8;
        managed::FreeText(utf8);
        return managed::StringNew(joined.c_str());
    }
    ve::Transform* MotionTransformOf(ve::Component* component) { return ve::Component_get_transform(component); }

    // Sets the same default space as VectorInSpaceCtor. The two must stay alike, so that a record
    // made here and one made through .ctor start out equal.
    VectorInSpace* NewVectorInSpace()
    {
        auto* record = static_cast<VectorInSpace*>(managed::ObjectNew(managed::ClassOf<VectorInSpace>()));
        record->space = ve::Space::Self;
        return record;
    }
    void VectorInSpaceCtor(VectorInSpace* self) { self->space = ve::Space::Self; }
    // Gives each mover two separate records, so changing the move space leaves the spin space
    // alone. ConstantMover_Update reads both without a null test and relies on them being set.
    void MoverCtor(ConstantMover* self)
    {
        self->moveRate = NewVectorInSpace();
        self->spinRate = NewVectorInSpace();
    }
    // These are the bounds of the random life drawn in DestroyerLife, so by default a group emits
    // for 8 to 10 seconds.
    void DestroyerCtor(ParticleGroupDestroyer* self)
    {
        self->minLife = 8.0f;
        self->maxLife = 10.0f;
    }
    void TimerCtor(SelfDestructTimer* self) { self->timeout = 1.0f; }

    // The screen-point ray of the camera through the pointer.
    ve::Ray DraggerPointerRay(ve::Camera* camera) { return ve::Camera_ScreenPointToRay(camera, ve::Input_get_mousePosition()); }

    // Runs one drag from press to release. distance is the length along the pointer ray at which
    // the body was hit, and it stays fixed: a body grabbed 7 units away is pulled toward the point
    // 7 units along each frame's ray.
    managed::Iterator DragWhileHeld(RigidbodyDragger* self, float distance)
    {
        // The body comes from the joint and not from a parameter, so Update has to connect it
        // before starting this routine.
        ve::Rigidbody* body = ve::Joint_get_connectedBody(self->springJoint);
        // Both drags are read before they are overwritten, because these locals are the only
        // record of the values to put back on release.
        const float oldDrag = ve::Rigidbody_get_drag(body);
        const float oldAngularDrag = ve::Rigidbody_get_angularDrag(body);
        ve::Rigidbody_set_drag(body, StandardAssets::kDraggedDrag);
        ve::Rigidbody_set_angularDrag(body, StandardAssets::kDraggedAngularDrag);
        // Picked once for the whole drag, so a change of main camera while the button is held is
        // not followed.
        ve::Camera* camera = RigidbodyDragger_PickCamera(self);
        while (ve::Input_GetMouseButton(0))
        {
            ve::Ray ray = DraggerPointerRay(camera);
            ve::Transform_set_position(MotionTransformOf(self->springJoint), ve::Ray_GetPoint(&ray, distance));
            co_yield nullptr;
        }
        // A body destroyed during the drag has nothing left to restore.
        if (ve::Rigidbody* held = ve::Joint_get_connectedBody(self->springJoint); ve::Object_op_Implicit(held))
        {
            ve::Rigidbody_set_drag(held, oldDrag);
            ve::Rigidbody_set_angularDrag(held, oldAngularDrag);
            // Letting go of the body leaves the joint empty but alive, ready for the next press to
            // reuse.
            ve::Joint_set_connectedBody(self->springJoint, nullptr);
        }
    }

    // Compares by reference, not by name or place in the hierarchy. A null array counts as empty,
    // so nothing is known until TransformRestorer_Start has filled the snapshot.
    bool RestorerKnows(managed::Array* known, managed::Object* transform)
    {
        const size_t count = managed::ArrayGetLengthOrZero(known);
        for (size_t i = 0; i < count; ++i)
            if (managed::ArrayGetRef(known, i) == transform)
                return true;
        return false;
    }

    managed::Iterator RestoreAfter(TransformRestorer* self, float delay)
    {
        // The wait comes before the hierarchy is read, so children added during the delay are
        // found and detached too.
        co_yield ve::NewWaitForSeconds(delay);
        ve::GameObject* owner = ve::Component_get_gameObject(self);
        // Whatever joined the hierarchy since start (effects, trails) stays where it is in the world.
        managed::Array* now = ve::GameObject_GetComponentsInChildren<ve::Transform>(owner);
        // The array is a snapshot, so detaching transforms inside the loop does not shift the
        // entries still to be visited. This must finish before the pose is restored, or the added
        // children would be carried along with the object.
        for (size_t i = 0; i < managed::ArrayGetLengthOrZero(now); ++i)
        {
            auto* transform = static_cast<ve::Transform*>(managed::ArrayGetRef(now, i));
            if (!RestorerKnows(self->startChildren, transform))
                ve::Transform_set_parent(transform, nullptr);
        }
        ve::Transform* own = MotionTransformOf(self);
        ve::Transform_set_position(own, self->savedPosition);
        ve::Transform_set_rotation(own, self->savedRotation);
        // The rigidbody is optional. Without this step a body that was moving would leave the
        // restored pose at its old speed.
        if (ve::Object_op_Implicit(self->body))
        {
            ve::Rigidbody_set_velocity(self->body, Vector3{0.0f, 0.0f, 0.0f});
            ve::Rigidbody_set_angularVelocity(self->body, Vector3{0.0f, 0.0f, 0.0f});
        }
        // Sent last, so receivers already see the restored pose and a body at rest.
        ve::GameObject_SendMessage(owner, MotionText(StandardAssets::kTransformRestoredMessage), nullptr,
                                   int32_t(ve::SendMessageOptions::RequireReceiver));
    }

    // Goes through three phases: wait out the random life, switch emission off, then wait for the
    // remaining particles before destroying the object. The systems are collected once at the
    // beginning, and the same array is used for the shutdown.
    managed::Iterator DestroyerLife(ParticleGroupDestroyer* self)
    {
        ve::GameObject* owner = ve::Component_get_gameObject(self);
        managed::Array* systems = ve::GameObject_GetComponentsInChildren<ve::ParticleSystem>(owner);
        const size_t count = managed::ArrayGetLengthOrZero(systems);
        for (size_t i = 0; i < count; ++i)
        {
            ve::ParticleSystem_MainModule main = ve::ParticleSystem_get_main(static_cast<ve::ParticleSystem*>(managed::ArrayGetRef(systems, i)));
            ve::ParticleSystem_MinMaxCurve life = ve::MainModule_get_startLifetime(&main);
            // Keeps a running maximum across the systems. Starting from 0, lifetimes of 2 and 5
            // seconds give 5, which becomes the final wait.
            self->longestParticleLife = std::max(ve::MinMaxCurve_get_constantMax(&life), self->longestParticleLife);
        }
        // An absolute time, not a countdown: started at time 3 with a draw of 9, the group stops
        // at 12.
        const float stopTime = ve::Time_get_time() + ve::Random_Range(self->minLife, self->maxLife);
        // Both conditions are tested again each frame. A set keepAlive holds the group here even
        // after stopTime has passed.
        while (ve::Time_get_time() < stopTime || self->keepAlive)
            co_yield nullptr;
        ve::Debug_Log(MotionTextThen(StandardAssets::kParticleGroupStoppingText, ve::Object_get_name(owner)));
        for (size_t i = 0; i < count; ++i)
        {
            ve::ParticleSystem_EmissionModule emission = ve::ParticleSystem_get_emission(static_cast<ve::ParticleSystem*>(managed::ArrayGetRef(systems, i)));
            ve::EmissionModule_set_enabled(&emission, false);
        }
        ve::GameObject_BroadcastMessage(owner, MotionText(StandardAssets::kParticleGroupStoppedMessage), nullptr,
                                        int32_t(ve::SendMessageOptions::DontRequireReceiver));
        // Emission is already off, so a particle born just before the stop gets its full life
        // before the object goes.
        co_yield ve::NewWaitForSeconds(self->longestParticleLife);
        ve::Object_Destroy(owner);
    }
}

// Seeds the clock so that the first real-time step covers only the time since Start, not the time
// since the program began.
void ConstantMover_Start(ConstantMover* self) { self->lastRealTime = ve::Time_get_realtimeSinceStartup(); }
void ConstantMover_Update(ConstantMover* self)
{
    float dt = ve::Time_get_deltaTime();
    if (self->useRealTime)
    {
        const float now = ve::Time_get_realtimeSinceStartup();
        dt = now - self->lastRealTime;
        self->lastRealTime = now;
    }
    ve::Transform* own = MotionTransformOf(self);
    // Moves before spinning, so a move in the object's own space follows the facing it had before
    // this frame's turn. A rate of 2 along an axis with dt 0.5 moves it 1 unit.
    ve::Transform_Translate(own, ve::Vector3_op_Multiply(self->moveRate->value, dt), int32_t(self->moveRate->space));
    ve::Transform_Rotate(own, ve::Vector3_op_Multiply(self->spinRate->value, dt), int32_t(self->spinRate->space));
}

// A camera on the dragger's own object wins; the main camera is the fallback.
ve::Camera* RigidbodyDragger_PickCamera(RigidbodyDragger* self)
{
    if (auto* own = ve::Component_GetComponent<ve::Camera>(self); ve::Object_op_Implicit(own))
        return own;
    return ve::Camera_get_main();
}

// Starts a drag only when press, ray hit and body test all succeed; each early return leaves the
// joint untouched.
void RigidbodyDragger_Update(RigidbodyDragger* self)
{
    if (!ve::Input_GetMouseButtonDown(0))
        return;
    ve::Camera* camera = RigidbodyDragger_PickCamera(self);
    ve::Ray ray = DraggerPointerRay(camera);
    ve::RaycastHit hit{};
    if (!ve::Physics_Raycast(ray.origin, ray.direction, &hit, StandardAssets::kDragRayLength, ve::kDefaultRaycastLayers))
        return;
    ve::Rigidbody* body = ve::RaycastHit_get_rigidbody(&hit);
    if (!ve::Object_op_Implicit(body) || ve::Rigidbody_get_isKinematic(body))
        return;
    // The test also fails for a destroyed joint, in which case a new holder is built.
    if (!ve::Object_op_Implicit(self->springJoint))
    {
        ve::GameObject* holder = ve::GameObject_New(MotionText(StandardAssets::kDraggerJointObjectName));
        ve::Rigidbody* anchorBody = ve::GameObject_AddComponent<ve::Rigidbody>(holder);
        self->springJoint = ve::GameObject_AddComponent<ve::SpringJoint>(holder);
        // Kinematic, so the pull of the spring moves the dragged body and not the holder, which
        // goes only where the code puts it.
        ve::Rigidbody_set_isKinematic(anchorBody, true);
    }
    // The joint is placed at the hit point with a zero anchor before the body is connected, so the
    // spring starts from the spot that was pressed.
    ve::Transform_set_position(MotionTransformOf(self->springJoint), ve::RaycastHit_get_point(&hit));
    ve::Joint_set_anchor(self->springJoint, Vector3{0.0f, 0.0f, 0.0f});
    ve::SpringJoint_set_spring(self->springJoint, StandardAssets::kDragSpring);
    ve::SpringJoint_set_damper(self->springJoint, StandardAssets::kDragDamper);
    ve::SpringJoint_set_maxDistance(self->springJoint, StandardAssets::kDragMaxDistance);
    ve::Joint_set_connectedBody(self->springJoint, body);
    // The coroutine is started by name and takes its argument as a managed object, so the float is
    // boxed as a Single.
    float distance = ve::RaycastHit_get_distance(&hit);
    (void)ve::MonoBehaviour_StartCoroutine(self, MotionText("DragRoutine"), managed::ValueBox(managed::GetCoreClass("System", "Single"), &distance));
}

managed::Object* RigidbodyDragger_DragRoutine(RigidbodyDragger* self, float distance)
{
    ve::RequireReceiver(self);
    return DragWhileHeld(self, distance).Get();
}

// Takes the snapshot that RestoreAfter compares with and returns to, so it has to run before a
// reset comes due.
void TransformRestorer_Start(TransformRestorer* self)
{
    ve::GameObject* owner = ve::Component_get_gameObject(self);
    self->startChildren = ve::GameObject_GetComponentsInChildren<ve::Transform>(owner);
    ve::Transform* own = MotionTransformOf(self);
    self->savedPosition = ve::Transform_get_position(own);
    self->savedRotation = ve::Transform_get_rotation(own);
    self->body = ve::Component_GetComponent<ve::Rigidbody>(self);
}
// Each call starts its own wait: calls with delays of 1 and 3 seconds reset the object twice.
void TransformRestorer_ScheduleReset(TransformRestorer* self, float delay) { (void)ve::MonoBehaviour_StartCoroutine(self, TransformRestorer_ResetRoutine(self, delay)); }
managed::Object* TransformRestorer_ResetRoutine(TransformRestorer* self, float delay)
{
    ve::RequireReceiver(self);
    return RestoreAfter(self, delay).Get();
}

// Hands back the iterator without starting it; the caller has to run it as a coroutine.
managed::Object* ParticleGroupDestroyer_Start(ParticleGroupDestroyer* self)
{
    ve::RequireReceiver(self);
    return DestroyerLife(self).Get();
}
// Works only while DestroyerLife is still in its waiting loop; once emission has been stopped the
// flag is no longer read.
void ParticleGroupDestroyer_KeepAlive(ParticleGroupDestroyer* self) { self->keepAlive = true; }

// timeout is read once here, so changing it after Awake does not move the scheduled call.
void SelfDestructTimer_Awake(SelfDestructTimer* self) { ve::MonoBehaviour_Invoke(self, MotionText("SelfDestruct"), self->timeout); }
// Takes child 0 repeatedly because each detach shortens the list: three children give counts of 3,
// 2, 1 and then 0. Detaching comes before the destroy, which would otherwise take the children
// with it.
void SelfDestructTimer_SelfDestruct(SelfDestructTimer* self)
{
    // The children become roots where they stand and outlive the object.
    if (self->detachChildren)
        for (ve::Transform* own = MotionTransformOf(self); ve::Transform_get_childCount(own) > 0;)
            ve::Transform_set_parent(ve::Transform_GetChild(own, 0), nullptr);
    ve::Object_Destroy(ve::Component_get_gameObject(self));
}

void DeclareMotionUtilityClasses(managed::Image* image)
{
    using namespace managed;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    // Marks fields the behaviours fill in while running, keeping them private and out of the
    // serialized settings.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;

    // Declared ahead of the mover, whose two record fields name this class as their type.
    auto inSpace = DeclareClass<VectorInSpace>(image, "", "VectorInSpace", nullptr, kClassPublic | kClassSerializable);
    inSpace.Field("value", &VectorInSpace::value);
    inSpace.Field("space", &VectorInSpace::space);
    inSpace.InstanceMethod<&VectorInSpaceCtor>(".ctor");

    auto mover = DeclareClass<ConstantMover>(image, "", "ConstantMover", behaviour);
    mover.FieldOf("moveRate", &ConstantMover::moveRate, TypeRef{inSpace.Get()});
    mover.FieldOf("spinRate", &ConstantMover::spinRate, TypeRef{inSpace.Get()});
    mover.Field("useRealTime", &ConstantMover::useRealTime);
    mover.Field("lastRealTime", &ConstantMover::lastRealTime, kState);
    mover.InstanceMethod<&MoverCtor>(".ctor");
    mover.InstanceMethod<&ConstantMover_Start>("Start", kMethodPrivate);
    mover.InstanceMethod<&ConstantMover_Update>("Update", kMethodPrivate);

    auto dragger = DeclareClass<RigidbodyDragger>(image, "", "RigidbodyDragger", behaviour);
    dragger.Field("springJoint", &RigidbodyDragger::springJoint, kState);
    dragger.InstanceMethod<&RigidbodyDragger_Update>("Update", kMethodPrivate);
    // The C++ result is a plain managed object, so the IEnumerator type has to be stated here, as
    // for the other routines.
    dragger.InstanceMethod<&RigidbodyDragger_DragRoutine>("DragRoutine", kMethodPrivate).Returns(enumerator);
    dragger.InstanceMethod<&RigidbodyDragger_PickCamera>("PickCamera", kMethodPrivate);

    auto restorer = DeclareClass<TransformRestorer>(image, "", "TransformRestorer", behaviour);
    restorer.Field("savedPosition", &TransformRestorer::savedPosition, kState);
    restorer.Field("savedRotation", &TransformRestorer::savedRotation, kState);
    restorer.FieldOf("startChildren", &TransformRestorer::startChildren, ArrayOf(ClassOf<ve::Transform>()), kState);
    restorer.Field("body", &TransformRestorer::body, kState);
    restorer.InstanceMethod<&TransformRestorer_Start>("Start", kMethodPrivate);
    restorer.InstanceMethod<&TransformRestorer_ScheduleReset>("ScheduleReset");
    restorer.InstanceMethod<&TransformRestorer_ResetRoutine>("ResetRoutine").Returns(enumerator);

    auto destroyer = DeclareClass<ParticleGroupDestroyer>(image, "", "ParticleGroupDestroyer", behaviour);
    destroyer.Field("minLife", &ParticleGroupDestroyer::minLife);
    destroyer.Field("maxLife", &ParticleGroupDestroyer::maxLife);
    destroyer.Field("longestParticleLife", &ParticleGroupDestroyer::longestParticleLife, kState);
    destroyer.Field("keepAlive", &ParticleGroupDestroyer::keepAlive, kState);
    destroyer.InstanceMethod<&DestroyerCtor>(".ctor");
    destroyer.InstanceMethod<&ParticleGroupDestroyer_Start>("Start", kMethodPrivate).Returns(enumerator);
    destroyer.InstanceMethod<&ParticleGroupDestroyer_KeepAlive>("KeepAlive");

    auto timer = DeclareClass<SelfDestructTimer>(image, "", "SelfDestructTimer", behaviour);
    timer.Field("timeout", &SelfDestructTimer::timeout);
    timer.Field("detachChildren", &SelfDestructTimer::detachChildren);
    timer.InstanceMethod<&TimerCtor>(".ctor");
    timer.InstanceMethod<&SelfDestructTimer_Awake>("Awake", kMethodPrivate);
    timer.InstanceMethod<&SelfDestructTimer_SelfDestruct>("SelfDestruct");
}
