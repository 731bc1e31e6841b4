/*
 * Moves and turns scene objects by elapsed time, so their speed doesn't depend on the frame rate.
 * The two movers run as coroutines launched from Start, which keep their progress in a local t and
 * yield once per step; the two spinners work in Update. The coroutines read the settings in the
 * object's fields again as they go, so a change made while running takes effect, but progress
 * lives only in the coroutine and can't be seen or set from outside.
 */
#include "GameScripts/Game/Core/Movers.h"

#include "GameScripts/Game/Core/TimeScaler.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    ve::Transform* MoversTransformOf(ve::Component* component) { return ve::Component_get_transform(component); }

    // The share of a leg a frame covers. A leg of no length is covered by any frame that passes
    // time, so the object jumps to the far end; the plain quotient would make 0 / 0 a NaN position
    // once the engine's clock stands still.
    float MoversLegShare(float delta, float legTime)
    {
        // A 0.02 s frame on an 8 s leg covers 0.0025 of it. A negative leg time is treated like
        // zero, which keeps t from running backwards.
        if (legTime > 0.0f)
            return delta / legTime;
        return delta > 0.0f ? 1.0f : 0.0f;
    }

    // Runs without end, with t as the share of the current leg already covered. Both end
    // transforms are read on every pass, so the path follows them if they move.
    managed::Iterator BackAndForthLoop(BackAndForthMover* self)
    {
        float t = 0.0f;
        ve::Transform* own = MoversTransformOf(self);
        for (;;)
        {
            // The turn is made one pass after t reaches 1. If t goes from 0.999 to 1.0015, the
            // next pass flips the direction and restarts at 0; the new start is the old goal, so
            // the object is placed exactly on the end it was heading for, and the extra 0.0015 is
            // dropped.
            if (t >= 1.0f)
            {
                self->towardsB = !self->towardsB;
                t = 0.0f;
            }
            ve::Transform* from = self->towardsB ? self->pointA : self->pointB;
            ve::Transform* to = self->towardsB ? self->pointB : self->pointA;
            ve::Transform_set_position(own, ve::Vector3_Lerp(ve::Transform_get_position(from), ve::Transform_get_position(to), t));
            t += MoversLegShare(ve::Time_get_deltaTime(), self->travelTime);
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    // Asked on each step, so switching gameTime changes the clock in the middle of a leg.
    float PingPongDelta(PingPongMover* self) { return self->gameTime ? GameMoversScaledDelta() : ve::Time_get_deltaTime(); }

    // Takes t up from 0 to 1 and, when looping, back down again. While the clock stands still the
    // share is 0, so the coroutine keeps yielding and holds the object in place.
    managed::Iterator PingPongRun(PingPongMover* self)
    {
        float t = 0.0f;
        for (;;)
        {
            while (t < 1.0f)
            {
                // The step comes before Apply, so the first position shown is already one frame
                // along. With a duration of 1 and 0.4 s frames, t runs 0.4, 0.8, 1.2, and Apply
                // gets the 1.2 as it is.
                t += MoversLegShare(PingPongDelta(self), self->duration);
                PingPongMover_Apply(self, t);
                co_yield ve::NewWaitForEndOfFrame();
            }
            // The flag is tested only at the far end. Without it the object stays at endPoint;
            // clearing it during the way back still lets the object return and travel out once
            // more before it stops.
            if (!self->loop)
                co_return;
            while (t > 0.0f)
            {
                // Counts down from wherever the outward leg ended, such as 1.2 rather than 1, so
                // time overshot on the way out is spent on the way back.
                t -= MoversLegShare(PingPongDelta(self), self->duration);
                PingPongMover_Apply(self, t);
                co_yield ve::NewWaitForEndOfFrame();
            }
            // The way back can end below 0; without this reset a remainder of -0.1 would lengthen
            // the next outward leg by a tenth.
            t = 0.0f;
        }
    }
}

float GameMoversScaledDelta()
{
    TimeScaler* clock = TimeScaler::GetInstance();
    // Without a TimeScaler the engine's own frame time is used, so movers on the game clock still
    // run in a scene that has none.
    return ve::Object_op_Implicit(clock) ? TimeScaler_GetDeltaTime(clock) : ve::Time_get_deltaTime();
}

void BackAndForthMover_ctor(BackAndForthMover* self)
{
    self->travelTime = 8.0f;
    self->towardsB = true;
}
void BackAndForthMover_Start(BackAndForthMover* self) { (void)ve::MonoBehaviour_StartCoroutine(self, BackAndForthMover_MoveLoop(self)); }
managed::Object* BackAndForthMover_MoveLoop(BackAndForthMover* self)
{
    // Checked here, outside the coroutine body, so the test happens at the call and before a
    // coroutine is created for the object.
    ve::RequireReceiver(self);
    return BackAndForthLoop(self).Get();
}

void YawSpinner_Start(YawSpinner* self) { self->angles = ve::Transform_get_eulerAngles(MoversTransformOf(self)); }
void YawSpinner_Update(YawSpinner* self)
{
    // The yaw adds up in the stored angles and is never read back from the transform. Start must
    // therefore fill them first, and a rotation set by other code is overwritten on the next
    // Update.
    self->angles.y += ve::Time_get_deltaTime() * GameCore::kYawSpinnerDegreesPerSecond;
    ve::Transform_set_eulerAngles(MoversTransformOf(self), self->angles);
}

void Spinner_Update(Spinner* self)
{
    const float delta = ve::Time_get_deltaTime();
    ve::Transform* own = MoversTransformOf(self);
    // Both velocities are amounts per second: 90 on one axis over a 0.02 s frame turns the object
    // by 1.8. The first turn is about the object's own axes, the second about the world's.
    ve::Transform_Rotate(own, ve::Vector3_op_Multiply(self->localAngularVelocity, delta), int32_t(ve::Space::Self));
    ve::Transform_Rotate(own, ve::Vector3_op_Multiply(self->worldAngularVelocity, delta), int32_t(ve::Space::World));
}

void PingPongMover_ctor(PingPongMover* self)
{
    self->gameTime = true;
    self->loop = true;
    // This is the time of one leg, so a full round trip takes about two seconds by default.
    self->duration = 1.0f;
    self->pause = 1.0f;
}
void PingPongMover_Start(PingPongMover* self) { (void)ve::MonoBehaviour_StartCoroutine(self, PingPongMover_Run(self)); }
// Places the object at share t of the way from startPoint to endPoint. useRect decides whether
// rect or target is moved; the other one isn't touched and may stay unset.
void PingPongMover_Apply(PingPongMover* self, float t)
{
    const Vector3 p = ve::Vector3_Lerp(self->startPoint, self->endPoint, t);
    if (self->useRect)
    {
        // An anchored position has two axes, so the z of both points has no effect in this case;
        // the other three cases use it.
        if (self->localSpace)
            ve::RectTransform_set_anchoredPosition(self->rect, ve::Vector2{p.x, p.y});
        else
            ve::Transform_set_position(self->rect, p);
        return;
    }
    if (self->localSpace)
        ve::Transform_set_localPosition(self->target, p);
    else
        ve::Transform_set_position(self->target, p);
}
managed::Object* PingPongMover_Run(PingPongMover* self)
{
    ve::RequireReceiver(self);
    return PingPongRun(self).Get();
}

void DeclareMoverClasses(managed::Image* image)
{
    using namespace managed;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    // Marks a field as run-time state kept out of serialization; the spinner's angles qualify
    // because Start reads them afresh from the transform.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;

    auto mover = DeclareClass<BackAndForthMover>(image, "", "BackAndForthMover", behaviour);
    mover.Field("pointA", &BackAndForthMover::pointA);
    mover.Field("pointB", &BackAndForthMover::pointB);
    mover.Field("travelTime", &BackAndForthMover::travelTime);
    mover.Field("towardsB", &BackAndForthMover::towardsB);
    mover.InstanceMethod<&BackAndForthMover_ctor>(".ctor");
    mover.InstanceMethod<&BackAndForthMover_Start>("Start", kMethodPrivate);
    // The function returns a plain Object pointer, so the IEnumerator return type has to be named
    // here.
    mover.InstanceMethod<&BackAndForthMover_MoveLoop>("MoveLoop", kMethodPrivate).Returns(enumerator);

    auto yaw = DeclareClass<YawSpinner>(image, "", "YawSpinner", behaviour);
    yaw.Field("angles", &YawSpinner::angles, kState);
    yaw.InstanceMethod<&YawSpinner_Start>("Start", kMethodPrivate);
    yaw.InstanceMethod<&YawSpinner_Update>("Update", kMethodPrivate);

    auto spinner = DeclareClass<Spinner>(image, "", "Spinner", behaviour);
    spinner.Field("worldAngularVelocity", &Spinner::worldAngularVelocity);
    spinner.Field("localAngularVelocity", &Spinner::localAngularVelocity);
    spinner.InstanceMethod<&Spinner_Update>("Update", kMethodPrivate);

    auto pingPong = DeclareClass<PingPongMover>(image, "", "PingPongMover", behaviour);
    pingPong.Field("rect", &PingPongMover::rect);
    pingPong.Field("target", &PingPongMover::target);
    pingPong.Field("startPoint", &PingPongMover::startPoint);
    pingPong.Field("endPoint", &PingPongMover::endPoint);
    pingPong.Field("localSpace", &PingPongMover::localSpace);
    pingPong.Field("useRect", &PingPongMover::useRect);
    pingPong.Field("gameTime", &PingPongMover::gameTime);
    pingPong.Field("loop", &PingPongMover::loop);
    pingPong.Field("duration", &PingPongMover::duration);
    pingPong.Field("pause", &PingPongMover::pause);
    pingPong.InstanceMethod<&PingPongMover_ctor>(".ctor");
    pingPong.InstanceMethod<&PingPongMover_Start>("Start", kMethodPrivate);
    pingPong.InstanceMethod<&PingPongMover_Apply>("Apply");
    pingPong.InstanceMethod<&PingPongMover_Run>("Run", kMethodPrivate).Returns(enumerator);
}
