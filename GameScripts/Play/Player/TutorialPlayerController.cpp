/*
 * Runs the player of the tutorial as a variant of PlayerController, replacing its start, hit,
 * death, drain and jump behaviour. Start launches a coroutine that waits for the end of the frame
 * and then binds the input events by method name to the handlers, whose jumps start coroutines and
 * report tutorial steps. Hits lower the charge in the stats, and the death check reads that
 * charge, not the actor's health. A spent charge leads to a routine that stops the world and has
 * the player placed again a second later, after which the run hook starts the world. The flipping
 * and jumping flags are shared by the handlers and decide which jumps are accepted.
 */
#include "GameScripts/Play/Player/TutorialPlayerController.h"

#include <string>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "GameScripts/Play/Player/PlayerSkin.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    const GameServices& TpServices() { return GetGameServices(); }
    // Liveness goes through the engine's own conversion and not a pointer comparison. Callers hand
    // it pointers that may be null, such as the result of a service hook.
    bool TpLive(ve::Object* object) { return ve::Object_op_Implicit(object); }
    managed::String* TpText(const char* text) { return managed::StringNew(text); }
    ve::Transform* TpOwn(TutorialPlayerController* self) { return ve::Component_get_transform(self); }

    // Turns a clock that is not live into a plain null, so the helpers below need only a pointer
    // test.
    TimeScaler* TpClock()
    {
        TimeScaler* clock = TimeScaler::GetInstance();
        return TpLive(clock) ? clock : nullptr;
    }
    // With no clock the frame time is 0, so nothing that counts time advances, while the scale
    // below falls back to the normal 1.
    float TpDelta() { return TpClock() != nullptr ? TimeScaler_GetDeltaTime(TpClock()) : 0.0f; }
    float TpScale() { return TpClock() != nullptr ? TimeScaler_GetTimeScale(TpClock()) : 1.0f; }
    void TpSetScale(float scale)
    {
        if (TpClock() != nullptr)
            TimeScaler_SetTimeScale(TpClock(), scale);
    }

    // Asked anew on each call and not cached, so a tutorial director that comes or goes is
    // noticed. The hook may be unset, which counts as no tutorial.
    bool TpTutorialPresent()
    {
        const GameServices& services = TpServices();
        return services.findTutorialDirector != nullptr && TpLive(services.findTutorialDirector());
    }

    void TpSetTrigger(ve::Animator* animator, const char* trigger)
    {
        if (TpLive(animator))
            ve::Animator_SetTrigger(animator, TpText(trigger));
    }
    void TpResetTrigger(ve::Animator* animator, const char* trigger)
    {
        if (TpLive(animator))
            ve::Animator_ResetTrigger(animator, TpText(trigger));
    }

    // A missing body reads as a yaw of 0, which the callers treat as facing straight ahead.
    float TpBodyYaw(TutorialPlayerController* self) { return TpLive(self->body) ? ve::Transform_get_localEulerAngles(self->body).y : 0.0f; }

    // A null routine gives a null handle instead of a started coroutine, so handle fields filled
    // from here may be null and are tested before they are stopped.
    ve::Coroutine* TpStartObject(TutorialPlayerController* self, managed::Object* routine)
    {
        return routine != nullptr ? ve::MonoBehaviour_StartCoroutine(self, routine) : nullptr;
    }

    // The method of the player's own class, else of the runner's (its input handlers).
    managed::Method* TpMethod(TutorialPlayerController* self, const char* name, int32_t arguments)
    {
        // The argument count is part of the lookup. JumpLeft is declared for this class, while
        // OnHorizontalAxis is not and is found through PlayerController. The result is null if
        // neither has the name, and the callers then add no listener.
        if (managed::Method* own = managed::ClassGetMethodFromName(managed::ObjectGetClass(self), name, arguments))
            return own;
        return managed::ClassGetMethodFromName(managed::ClassOf<PlayerController>(), name, arguments);
    }

    // A missing event or method is passed over without a message, so a misspelled name shows only
    // as input that does nothing.
    void TpListen(ve::Events::VeltoEvent* event, TutorialPlayerController* self, const char* method)
    {
        if (event == nullptr)
            return;
        managed::Method* listener = TpMethod(self, method, 0);
        if (listener != nullptr)
            ve::Events::VeltoEvent_AddListener(event, managed::DelegateNew(ve::Events::VeltoActionClass(), self, listener));
    }
    void TpListenAxis(AxisEvent* event, TutorialPlayerController* self, const char* method)
    {
        if (event == nullptr)
            return;
        // An axis event carries a float, so its delegate type has to be built from the generic
        // one-argument action with System.Single, and the handler must take one argument.
        managed::Class* single = managed::GetCoreClass("System", "Single");
        managed::Class* action = managed::ClassInflate(ve::Events::VeltoAction1Definition(), &single, 1);
        managed::Method* listener = TpMethod(self, method, 1);
        if (listener != nullptr)
            ve::Events::VeltoEvent1_AddListener(event, managed::DelegateNew(action, self, listener));
    }

    template <class T>
    T* TpField(managed::Object* object, const char* name)
    {
        // Finds the slot by field name and runtime offset. The type is not checked, so T must
        // match the field's real type. A null object or an unknown name gives null, which is why
        // each caller tests the pointer before writing.
        managed::Field* field = object != nullptr ? managed::ClassGetFieldFromName(managed::ObjectGetClass(object), name) : nullptr;
        return field != nullptr ? reinterpret_cast<T*>(reinterpret_cast<char*>(object) + managed::FieldGetOffset(field)) : nullptr;
    }

    // The quiet looping request of the background clip (the request class is the effects library's).
    managed::Object* TpBackgroundRequest(ve::AudioClip* clip)
    {
        const GameServices& services = TpServices();
        if (services.newSoundRequest == nullptr)
            return nullptr;
        managed::Object* request = services.newSoundRequest();
        // Each setting is written only if the request class has a field of that name; a missing
        // one is skipped and the request is still returned.
        if (float* volume = TpField<float>(request, "volume"))
            *volume = 0.3f;
        if (bool* loop = TpField<bool>(request, "loop"))
            *loop = true;
        if (managed::ListObject** clips = TpField<managed::ListObject*>(request, "clips"))
        {
            // The list type is assembled at run time for audio clips, and the clip is added before
            // the list is stored, so the request never holds an empty one from here.
            managed::Class* clipClass = managed::ClassOf<ve::AudioClip>();
            managed::Object* list = managed::ObjectNew(managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &clipClass, 1));
            managed::ListOf<ve::AudioClip*>(list).Add(clip);
            *clips = static_cast<managed::ListObject*>(list);
        }
        return request;
    }

    // The cut-short of a jump left over from before the start.
    void TpCutShort(TutorialPlayerController* self)
    {
        // The scale is restored first because the animator's speed is read from it in the next
        // step. Swapping the two would leave the animator at the speed of the interrupted jump.
        TpSetScale(1.0f);
        if (TpLive(self->animator))
            ve::Animator_set_speed(self->animator, TpScale());
        // All three jump triggers are withdrawn before the run trigger is set, so that one still
        // pending cannot start a jump after the return to running.
        TpResetTrigger(self->animator, GamePlayer::kFlipLeftTrigger);
        TpResetTrigger(self->animator, GamePlayer::kFlipRightTrigger);
        TpResetTrigger(self->animator, GamePlayer::kJumpTrigger);
        TpSetTrigger(self->animator, GamePlayer::kRunTrigger);
        // The jump handlers refuse input while these flags are set, so a stopped jump that left
        // them on would block the next one.
        self->isFlipping = false;
        self->isJumping = false;
    }

    managed::Iterator TpSubscribe(TutorialPlayerController* self)
    {
        // Waiting for the end of the frame puts the lookup of the input hub and the sounds after
        // the rest of the frame in which Start ran.
        co_yield ve::NewWaitForEndOfFrame();
        if (InputHub* hub = InputHub::GetInstance(); TpLive(hub))
        {
            TpListenAxis(InputHub_GetHorizontalAxisEvent(hub), self, "OnHorizontalAxis");
            TpListenAxis(InputHub_GetVerticalAxisEvent(hub), self, "OnVerticalAxis");
            TpListen(InputHub_GetPrimaryPressEvent(hub), self, "OnPrimaryPress");
            TpListen(InputHub_GetPrimaryReleaseEvent(hub), self, "OnPrimaryRelease");
            TpListen(InputHub_GetSecondaryPressEvent(hub), self, "OnSecondaryPress");
            TpListen(InputHub_GetTertiaryPressEvent(hub), self, "OnTertiaryPress");
            // The swipes lead to this class's own jumps, which report the tutorial steps; the axis
            // and press handlers above come from the base class.
            TpListen(InputHub_GetSwipeLeftEvent(hub), self, "JumpLeft");
            TpListen(InputHub_GetSwipeRightEvent(hub), self, "JumpRight");
            TpListen(InputHub_GetSwipeUpEvent(hub), self, "JumpUp");
            managed::Array* items = InputHub_GetItemEvents(hub);
            // Only the first item event is bound, and only after the length check, as the array
            // may be null or empty.
            if (items != nullptr && items->Length() > 0)
                TpListen(items->Elements<ve::Events::VeltoEvent*>()[0], self, "ClearFirstItem");
        }
        const GameServices& services = TpServices();
        // The alarm is played only to obtain its sound object and is stopped at once below. The
        // handle stays in alarmSound, where the death check looks for it.
        if (services.soundBoardPlayAttached != nullptr)
            self->alarmSound = services.soundBoardPlayAttached(self->alarmClip, TpOwn(self), 1, TpText(GamePlayer::kTutorialSoundKey), 1.0f, 1.0f);
        if (TpLive(self->alarmSound) && services.pooledSoundStopNow != nullptr)
            services.pooledSoundStopNow(self->alarmSound);
        self->alarmArmed = true;
        if (TpLive(self->engineClip) && services.soundBoardPlayRequest != nullptr)
            if (managed::Object* request = TpBackgroundRequest(self->engineClip))
                (void)services.soundBoardPlayRequest(request, TpOwn(self), -1, TpText(GamePlayer::kTutorialSoundKey));
        // A jump begun before this point is ended here: its landing coroutine is stopped first, so
        // it cannot go on working on the state that the cut-short resets.
        if (self->flipLandingRoutine != nullptr)
        {
            ve::MonoBehaviour_StopCoroutine(self, self->flipLandingRoutine);
            TpCutShort(self);
        }
        if (self->jumpLandingRoutine != nullptr)
        {
            ve::MonoBehaviour_StopCoroutine(self, self->jumpLandingRoutine);
            TpCutShort(self);
        }
    }

    // The return to the run: the world stops at once, the tutorial director places the player one
    // second later (its run hook starts the world again).
    managed::Iterator TpBackToRun(TutorialPlayerController* self)
    {
        (void)TpTutorialPresent();  // the tutorial director is asked first; it does nothing then
        GameDirector* director = GameDirector_Find();
        if (director != nullptr)
            director->worldSpeed = 0.0f;
        // Set before the wait, so the flag holds during the whole second in which the world stands
        // still. The run hook clears it.
        self->isFinished = true;
        co_yield ve::NewWaitForSeconds(1.0f);
        const GameServices& services = TpServices();
        if (services.tutorialDirectorPlaceGuide != nullptr)
            services.tutorialDirectorPlaceGuide();
    }

    managed::Iterator TpJumpTimer(TutorialPlayerController* self)
    {
        // The length is chosen once, from isJumping, so the flag has to be set before this timer
        // is started. A later change of the flag does not alter a running timer.
        float remaining = self->isJumping ? self->jumpDuration : self->flipDuration;
        const float total = remaining;
        while (remaining > 0.0f)
        {
            // Progress is stored before the time is taken off. With a total of 0.5 and frames of
            // 0.2 it reads 0, 0.4, 0.8 and then the loop ends, so it starts at 0 and stays below
            // 1. The loop condition also keeps total above 0 for the division.
            self->moveProgress = 1.0f - remaining / total;
            remaining -= TpDelta();
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    // The shared part of both side jumps. It does not check whether a jump is allowed; the callers
    // must have done that.
    void TpStartSideJump(TutorialPlayerController* self, bool left)
    {
        const float y = TpBodyYaw(self);
        // Brings the yaw into the range from above -180 to 180: 350 becomes -10 and 90 stays 90.
        // The stored angle then gives the short way back to straight.
        self->storedYaw = y > 180.0f ? y - 360.0f : y;
        (void)TpStartObject(self, PlayerController_StraightenRoutine(self));
        (void)TpStartObject(self, PlayerController_GlowUpRoutine(self));
        // Set before the landing and cost coroutines are started, so they find the player already
        // in a side jump.
        self->isFlipping = true;
        TpSetTrigger(self->animator, left ? GamePlayer::kFlipLeftTrigger : GamePlayer::kFlipRightTrigger);
        self->flipToLeft = left;
        // The handle is kept because the subscription routine may have to stop this jump.
        self->flipLandingRoutine = TpStartObject(self, PlayerController_LandingRoutine(self));
        self->costRoutine = TpStartObject(self, PlayerController_CallMoveCostRoutine(self));
    }
}

void TutorialPlayerController_ctor(TutorialPlayerController* self) { PlayerController_ctor(self); }

// Takes the place of the base class's start and does not call it. The glow's intensity is recorded
// before input is bound, so no jump from the input hub can have changed it yet.
void TutorialPlayerController_Start(TutorialPlayerController* self)
{
    ve::RequireReceiver(self);
    self->startPosition = ve::Transform_get_position(TpOwn(self));
    if (TpLive(self->glow))
        self->glowBase = self->glow->intensity;
    (void)TpStartObject(self, PlayerController_CallSubscribeInputRoutine(self));
}

// Returns whether the actor's health is spent, which is separate from the tutorial's own end,
// decided by the charge in the death check. The last parameter is not used.
bool TutorialPlayerController_OnHit(TutorialPlayerController* self, managed::Object* hitter, bool)
{
    ve::RequireReceiver(self);
    if (hitter == nullptr)
        return false;
    ShotInfo* shot = IDamageSource_GetShot(hitter);
    ve::Transform* source = IDamageSource_GetTransform(hitter);
    // A hitter without shot data does no damage. It is only logged, with the source's name if
    // there is a live source.
    if (shot == nullptr)
    {
        if (!TpLive(source))
            LogTool_Log(GamePlayer::kTutorialNoShotText, 5, 12);
        else
            LogTool_Log(GamePlayer::kTutorialNoShotFromText + GameData::TextOf(ve::Object_get_name(source)), 5, 12);
        return false;
    }
    const GameServices& services = TpServices();
    if (TpLive(source) && services.getGameHud != nullptr && TpLive(services.getGameHud()) && services.gameHudShowHitIndicator != nullptr)
    {
        // The direction runs from the player to the source, and the height is dropped. A source at
        // (3, 5, 4) and a player at (1, 0, 1) give 2 and 3.
        const Vector3 d = ve::Vector3_op_Subtraction(ve::Transform_get_position(source), ve::Transform_get_position(TpOwn(self)));
        services.gameHudShowHitIndicator(d.x, d.z);
    }
    // The charge loses whole points only: a damage of 2.9 takes 2, and one below 1 takes nothing,
    // while the actor's step below gets the full value. The charge may fall below 0, which the
    // death check covers by testing for less than 1.
    self->stats->charge -= int32_t(shot->damage);
    // The actor's damage step; its result is whether it ran the actor's death.
    Actor_CallTakeDamage(self, shot->damage);
    return self->health <= 0.0f;
}

// Answers false as long as at least one point of charge is left. Otherwise it ends the attempt:
// alarm, death effects, the return routine and the hidden pivot, in that order.
bool TutorialPlayerController_CheckDeath(TutorialPlayerController* self)
{
    ve::RequireReceiver(self);
    if (self->stats->charge >= 1)
        return false;
    const GameServices& services = TpServices();
    // The handle comes from the subscription routine and may be missing if the sound service was
    // not set, so its absence is a warning and does not hold up the rest.
    if (TpLive(self->alarmSound))
    {
        if (services.pooledSoundStop != nullptr)
            services.pooledSoundStop(self->alarmSound);
    }
    else
    {
        ve::Debug_LogWarningMessage(TpText(GamePlayer::kTutorialNoLoopSoundText));
    }
    Actor_CallPlayDeathEffects(self);
    (void)TpStartObject(self, PlayerController_CallGameOverRoutine(self));
    // Hidden until the run hook shows it again.
    if (TpLive(self->resetPivot))
        ve::GameObject_SetActive(ve::Component_get_gameObject(self->resetPivot), false);
    return true;
}

void TutorialPlayerController_DrainHealth(TutorialPlayerController* self)
{
    ve::RequireReceiver(self);
    PlayerStats* s = self->stats;
    const float dt = TpDelta();
    // The drain per second is the share of the top speed: at half of it, a frame of 0.1 s takes
    // 0.05. The top speed must not be 0.
    PlayerStats_SetHealth(s, PlayerStats_GetHealth(s) - dt * (self->speed / s->maxSpeed));
    // Health stops at a fifth of the maximum, so 100 can drain to 20 and no further, and running
    // alone does not use it up. The value is read back through the getter because the setter may
    // refuse a lower one while the drain is off.
    const float floor = 0.2f * s->maxHealth;
    if (PlayerStats_GetHealth(s) < floor)
        PlayerStats_SetHealth(s, floor);
}

void TutorialPlayerController_Despawn(TutorialPlayerController* self)
{
    ve::RequireReceiver(self);
    // The scene's one player is no pooled object: an actor's death (its own health spent by the
    // damage steps of its hits) leaves it in place.
    LogTool_Log(GamePlayer::kTutorialKeptText, 5, 12);
}

// Undoes what the death check and the return routine did: the pivot is shown, the world runs at
// the player's speed again and the finished flag is cleared. Without a director only the pivot and
// the flag change.
void TutorialPlayerController_OnRunHook(TutorialPlayerController* self)
{
    ve::RequireReceiver(self);
    if (TpLive(self->resetPivot))
        ve::GameObject_SetActive(ve::Component_get_gameObject(self->resetPivot), true);
    if (GameDirector* director = GameDirector_Find())
    {
        director->worldSpeed = self->speed;
        director->runCompleted = true;
    }
    self->isFinished = false;
}

managed::Object* TutorialPlayerController_SubscribeInputRoutine(TutorialPlayerController* self)
{
    // The receiver is checked here, outside the coroutine, so a bad call fails at once and not
    // when the routine is first stepped.
    ve::RequireReceiver(self);
    return TpSubscribe(self).Get();
}

managed::Object* TutorialPlayerController_CreateDeferredRoutine(TutorialPlayerController* self)
{
    ve::RequireReceiver(self);
    return TpBackToRun(self).Get();
}

// Hands out the timer that only reports the progress of a move. It is also registered under the
// name of the base class's cost routine below.
managed::Object* TutorialPlayerController_JumpTimer(TutorialPlayerController* self)
{
    ve::RequireReceiver(self);
    return TpJumpTimer(self).Get();
}

void TutorialPlayerController_JumpLeft(TutorialPlayerController* self)
{
    ve::RequireReceiver(self);
    // Refused during another jump and while steering clearly the other way: an x of 0.5 blocks the
    // jump, exactly 0.4 or any negative value does not.
    if (self->isFlipping || self->isJumping || self->steerInput.x > 0.4f)
        return;
    TpStartSideJump(self, true);
    // The tutorial's side-jump step is done by either side jump.
    TutorialPlayerController_NoteTutorialStep18(self);
}

void TutorialPlayerController_JumpRight(TutorialPlayerController* self)
{
    ve::RequireReceiver(self);
    // The steering limit mirrors the one of the left jump: -0.5 blocks it, while -0.4 and all
    // positive values let it through.
    if (self->isFlipping || self->steerInput.x < -0.4f)
        return;
    TpStartSideJump(self, false);
    TutorialPlayerController_NoteTutorialStep18(self);
}

void TutorialPlayerController_JumpUp(TutorialPlayerController* self)
{
    ve::RequireReceiver(self);
    if (self->isFlipping || self->isJumping)
        return;
    // The guns' triggers are released on take-off, so a trigger held before the jump does not stay
    // held through it.
    if (TpLive(self->weapon))
        Weapon_ResetGuns(self->weapon);
    (void)TpStartObject(self, PlayerController_GlowUpRoutine(self));
    // Has to come before the cost coroutine is started, since the timer picks the jump duration
    // over the flip duration by this flag.
    self->isJumping = true;
    TpSetTrigger(self->animator, GamePlayer::kJumpTrigger);
    // True for a yaw from 0 to below 180, so 10 gives true and 350 gives false. Without a body the
    // yaw is 0 and the result is true.
    self->centreFacing = TpBodyYaw(self) < 180.0f;
    self->jumpLandingRoutine = TpStartObject(self, PlayerController_LandingRoutine(self));
    self->costRoutine = TpStartObject(self, PlayerController_CallMoveCostRoutine(self));
    // The tutorial's jump step.
    TutorialPlayerController_NoteTutorialStep19(self);
}

void TutorialPlayerController_ReleaseCharge(TutorialPlayerController* self) { PlayerController_ConsumeCharge(self); }

// Reported on each accepted side jump, not just the first, so the tutorial director receives
// repeated marks. Without a director or its hook nothing happens.
void TutorialPlayerController_NoteTutorialStep18(TutorialPlayerController* self)
{
    ve::RequireReceiver(self);
    if (TpTutorialPresent() && TpServices().tutorialDirectorMarkStep18Done != nullptr)
        TpServices().tutorialDirectorMarkStep18Done();
}

void TutorialPlayerController_NoteTutorialStep19(TutorialPlayerController* self)
{
    ve::RequireReceiver(self);
    if (TpTutorialPresent() && TpServices().tutorialDirectorMarkStep19Done != nullptr)
        TpServices().tutorialDirectorMarkStep19Done();
}

// Clears the display of the first item slot and reports the step. It is bound to the first item
// event, and a missing HUD, icon or text skips only that part.
void TutorialPlayerController_ClearFirstItem(TutorialPlayerController* self)
{
    ve::RequireReceiver(self);
    LogTool_Log(GamePlayer::kTutorialItemClearedText, 3, 18);
    const GameServices& services = TpServices();
    if (services.getGameHud != nullptr && TpLive(services.getGameHud()))
    {
        managed::Array* icons = services.getGameHudItemIcons != nullptr ? services.getGameHudItemIcons() : nullptr;
        if (icons != nullptr && icons->Length() > 0)
            if (auto* icon = icons->Elements<ve::UI::Graphic*>()[0]; TpLive(icon))
                ve::UI::Graphic_set_color(icon, ve::Color{1.0f, 1.0f, 1.0f, 0.0f});
        managed::Array* counts = services.getGameHudItemCounts != nullptr ? services.getGameHudItemCounts() : nullptr;
        if (counts != nullptr && counts->Length() > 0)
            if (auto* count = counts->Elements<ve::UI::Text*>()[0]; TpLive(count))
                ve::UI::Text_set_text(count, TpText(""));
    }
    // Kept outside the HUD check, so the tutorial can go on even when there is no HUD to clear.
    if (TpTutorialPresent() && services.tutorialDirectorMarkStep20Done != nullptr)
        services.tutorialDirectorMarkStep20Done();
}

// Registers the class with the managed runtime as a child of PlayerController. The strings are
// what the runtime and the listener lookup search for, so changing one here means changing it in
// the subscription routine too.
void DeclareTutorialPlayerControllerClasses(managed::Image* image)
{
    using namespace managed;
    // Used for the methods that stand in for a base class method of the same name; those declared
    // without it belong to this class alone.
    constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    Class* enumerator = GetCoreClass("System.Collections", "IEnumerator");
    auto player = DeclareClass<TutorialPlayerController>(image, "", "TutorialPlayerController", ClassOf<PlayerController>());
    player.Field("centreFacing", &TutorialPlayerController::centreFacing);
    player.InstanceMethod<&TutorialPlayerController_ctor>(".ctor");
    player.InstanceMethod<&TutorialPlayerController_OnHit>("OnHit", kVirtual).Param(0, IDamageSourceClass(), "hitter");
    player.InstanceMethod<&TutorialPlayerController_Despawn>("Despawn", kVirtual);
    player.InstanceMethod<&TutorialPlayerController_Start>("Start", kVirtual);
    player.InstanceMethod<&TutorialPlayerController_SubscribeInputRoutine>("SubscribeInputRoutine", kVirtual).Returns(enumerator);
    // The return to the run is registered twice: here under the game-over name, so the routine
    // started by the death check is this one, and further down under its own name.
    player.InstanceMethod<&TutorialPlayerController_CreateDeferredRoutine>("GameOverRoutine", kVirtual).Returns(enumerator);
    // The registered name differs from the function's: a revival refresh on this player restarts
    // the world through the run hook.
    player.InstanceMethod<&TutorialPlayerController_OnRunHook>("RefreshAfterRevival", kVirtual);
    player.InstanceMethod<&TutorialPlayerController_DrainHealth>("DrainHealth", kVirtual);
    player.InstanceMethod<&TutorialPlayerController_CheckDeath>("CheckDeath", kVirtual);
    // Under this name the cost coroutine started by each jump only advances the move's progress;
    // the timer itself takes nothing from the charge.
    player.InstanceMethod<&TutorialPlayerController_JumpTimer>("MoveCostRoutine", kVirtual).Returns(enumerator);
    player.InstanceMethod<&TutorialPlayerController_CreateDeferredRoutine>("CreateDeferredRoutine").Returns(enumerator);
    player.InstanceMethod<&TutorialPlayerController_JumpTimer>("JumpTimer").Returns(enumerator);
    // These names are bound to the swipe events as text, so a renamed entry would still compile
    // and its swipe would no longer reach this method.
    player.InstanceMethod<&TutorialPlayerController_JumpLeft>("JumpLeft");
    player.InstanceMethod<&TutorialPlayerController_JumpRight>("JumpRight");
    player.InstanceMethod<&TutorialPlayerController_JumpUp>("JumpUp");
    player.InstanceMethod<&TutorialPlayerController_ReleaseCharge>("ReleaseCharge");
    player.InstanceMethod<&TutorialPlayerController_NoteTutorialStep18>("NoteTutorialStep18");
    player.InstanceMethod<&TutorialPlayerController_NoteTutorialStep19>("NoteTutorialStep19");
    player.InstanceMethod<&TutorialPlayerController_ClearFirstItem>("ClearFirstItem");
}
