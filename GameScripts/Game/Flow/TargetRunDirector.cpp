/*
 * Runs a shooting round scored on a row of HUD icons: trigger messages keep the registry's list
 * current, and a shot walks a copy of that list and takes the untaken actors whose key matches.
 * Taken actors are remembered so that BeginRun can hand them back for the next run. Hit pauses,
 * target turns, sounds and delayed music run as coroutines on the director, while Update counts
 * the open window down in game time. CompleteRun grades from two values gathered on the way,
 * windowUsed and targetsLeft. The closing function declares the classes to the managed runtime,
 * which the input binding relies on to find Shoot by name.
 */
#include <string>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/Game/Flow/FlowData.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "ManagedApi/UI/Image.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using GameFlow::Live;
    using GameFlow::Services;
    using GameFlow::Text;

    // Closes the generic List`1 over one element class; the backtick and 1 are the runtime's
    // notation for one type parameter.
    managed::Class* TargetListOf(managed::Class* element)
    {
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
    }
    managed::Class* TargetTransformListClass()
    {
        // A local static puts the inflation off until the first call and keeps the class for later
        // ones.
        static managed::Class* s_List = TargetListOf(managed::ClassOf<ve::Transform>());
        return s_List;
    }
    managed::Class* TargetBehaviourListClass()
    {
        static managed::Class* s_List = TargetListOf(managed::ClassOf<ve::MonoBehaviour>());
        return s_List;
    }

    // A null list counts as empty, so loops bounded by this count need no null check of their own.
    int32_t TargetCount(managed::Object* list) { return list != nullptr ? managed::ListOf<managed::Object*>(list).Count() : 0; }
    // Checks neither null nor range, so bound the index with TargetCount first. The cast is
    // unchecked too: use it on lists of transforms, not on takenActors.
    ve::Transform* TargetAt(managed::Object* list, int32_t index) { return static_cast<ve::Transform*>(managed::ListOf<managed::Object*>(list)[index]); }

    void TargetSetEmission(ve::ParticleSystem* particles, bool on)
    {
        if (!Live(particles))
            return;
        ve::ParticleSystem_EmissionModule emission = ve::ParticleSystem_get_emission(particles);
        ve::EmissionModule_set_enabled(&emission, on);
    }

    // Every object in the actor's hierarchy (inactive ones too) named as the marker.
    void TargetShowMarkers(ve::MonoBehaviour* actor, bool shown)
    {
        if (!Live(actor))
            return;
        // The true asks for inactive children as well. Markers hidden by an earlier call are
        // inactive, and without it the call that shows them again would not find them.
        managed::Array* all = ve::GameObject_GetComponentsInChildren<ve::Transform>(ve::Component_get_gameObject(actor), true);
        const size_t count = all != nullptr ? all->Length() : 0;
        for (size_t i = 0; i < count; ++i)
        {
            auto* child = static_cast<ve::Transform*>(all->Elements<managed::Object*>()[i]);
            if (Live(child) && managed::StringEquals(ve::Object_get_name(child), GameFlow::kMarkerName))
                ve::GameObject_SetActive(ve::Component_get_gameObject(child), shown);
        }
    }

    void TargetSetIcon(ve::UI::ImageGraphic* icon, ve::Color colour, ve::Sprite* sprite)
    {
        ve::UI::Graphic_set_color(icon, colour);
        ve::UI::Image_set_sprite(icon, sprite);
    }

    // Gives null for a missing array, an index outside the row or an icon that is not live, so
    // callers test one result instead of three conditions.
    ve::UI::ImageGraphic* TargetIconAt(TargetRunDirector* self, int32_t index)
    {
        if (self->icons == nullptr || index < 0 || index >= int32_t(self->icons->Length()))
            return nullptr;
        auto* icon = static_cast<ve::UI::ImageGraphic*>(self->icons->Elements<managed::Object*>()[index]);
        return Live(icon) ? icon : nullptr;
    }

    // False once the marks have filled the row: with five icons, iconIndex 5 has no icon left.
    // There is no lower bound to test, as the index restarts at 0 and is otherwise just
    // incremented here.
    bool TargetIconLeft(TargetRunDirector* self) { return self->icons != nullptr && self->iconIndex < int32_t(self->icons->Length()); }

    void TargetShowModePicture(TargetRunDirector* self)
    {
        ve::Component* picture = GameFlow::HudPicture(1);
        if (!Live(picture))
            return;
        // The HUD hands out a plain component, so its class is checked before the cast. A picture
        // of another class keeps its content but is still shown below.
        if (managed::ObjectIsInstanceOf(picture, ve::UI::ImageClass()))
            ve::UI::Image_set_sprite(static_cast<ve::UI::ImageGraphic*>(picture), self->modeIcon);
        ve::GameObject_SetActive(ve::Component_get_gameObject(picture), true);
    }

    // Shows the hit profile while the game clock stands still, then restores both. The wait is on
    // engine time, so stopping the game clock does not hold up its own release.
    managed::Iterator TargetHitPause(TargetRunDirector* self)
    {
        GameFlow::ApplyCameraProfile(self->cameraFx, GameFlow::ToStd(self->hitProfile).c_str());
        GameFlow::SetGameTimeScale(0.0f);
        co_yield ve::NewWaitForSeconds(GameFlow::kHitPauseSeconds);
        GameFlow::SetGameTimeScale(1.0f);
        GameFlow::ApplyCameraProfile(self->cameraFx, GameFlow::ToStd(self->normalProfile).c_str());
    }

    // Gives the opening clip one second before the window's music starts.
    managed::Iterator TargetWindowSound(TargetRunDirector* self)
    {
        if (Services().pooledSoundPlayVaried != nullptr)
            Services().pooledSoundPlayVaried(self->windowSound, self->windowClip);
        co_yield ve::NewWaitForSeconds(1.0f);
        GameFlow::PlayMusic(GameNames::kWindowMusic);
    }

    // The options panel's own music wins while it is shown.
    managed::Iterator TargetMusicCheck(TargetRunDirector* self, bool byWindow)
    {
        // The wait comes before the panel test, so what counts is whether the panel is shown when
        // the delay ends, not when the check was started.
        co_yield ve::NewWaitForSeconds(GameFlow::kMusicDelay);
        if (GameFlow::OptionsPanelShown())
            co_return;
        // The window's state is also read after the delay. With byWindow false, as BeginRun passes
        // it, the run music is chosen even if a window has opened meanwhile.
        GameFlow::PlayMusic(byWindow && self->windowOpen ? GameNames::kWindowMusic : GameNames::kRunMusic);
    }

    // Turns the targets between their rest and open poses, one blend for all of them. The three
    // lists are parallel: entry i of each belongs to the same target. The handle is cleared at the
    // end so that TargetStop does not act on a finished turn.
    managed::Iterator TargetTurn(TargetRunDirector* self, bool opening)
    {
        float t = 0.0f;
        while (true)
        {
            // Rate 1 makes the turn last one second of game time, and a stopped game clock freezes
            // it. With steps of 0.25 s, t goes 0.25, 0.5, 0.75, 1.0 and the fourth pose is the
            // last.
            t += 1.0f * GameFlow::GameDelta();
            const int32_t count = TargetCount(self->targetObjects);
            for (int32_t i = 0; i < count; ++i)
            {
                ve::Transform* target = TargetAt(self->targetObjects, i);
                // A target without a partner in both rotation lists keeps its pose, and the others
                // still turn.
                if (!Live(target) || i >= TargetCount(self->restRotations) || i >= TargetCount(self->openRotations))
                    continue;
                // Both poses are read from their transforms at each step, so a turn follows them
                // if they move while it runs.
                const ve::Quaternion rest = ve::Transform_get_rotation(TargetAt(self->restRotations, i));
                const ve::Quaternion open = ve::Transform_get_rotation(TargetAt(self->openRotations, i));
                ve::Transform_set_rotation(target, opening ? ve::Quaternion_Lerp(rest, open, t) : ve::Quaternion_Lerp(open, rest, t));
            }
            // Yielding before the end test means that even a turn finished in its first step is
            // still running when TargetTurnTargets stores its handle; otherwise the handle could
            // be stored after it was cleared.
            co_yield ve::NewWaitForEndOfFrame();
            if (t >= 1.0f)
                break;
        }
        (opening ? self->openingRoutine : self->closingRoutine) = nullptr;
    }

    void TargetTurnTargets(TargetRunDirector* self, bool opening)
    {
        if (TargetCount(self->targetObjects) == 0)
        {
            LogTool_Log("TargetRunDirector: no target objects", 5, 12);
            return;
        }
        // A reference to the director's own field, so the assignment below lands where TargetStop
        // and the end of the turn look for it.
        managed::Object*& handle = opening ? self->openingRoutine : self->closingRoutine;
        handle = ve::MonoBehaviour_StartCoroutine(self, TargetTurn(self, opening).Get());
    }

    // Takes the handle by reference and clears it, which makes a second stop of the same routine
    // do nothing.
    void TargetStop(TargetRunDirector* self, managed::Object*& routine)
    {
        if (routine != nullptr)
            ve::MonoBehaviour_StopCoroutine(self, static_cast<ve::Coroutine*>(routine));
        routine = nullptr;
    }

    // Repeats the binding at the end of the frame. RefreshListeners removes what is there first,
    // so listeners that other code adds later in the starting frame are dropped as well.
    managed::Iterator TargetListenerRefresh(TargetRunDirector* self)
    {
        co_yield ve::NewWaitForEndOfFrame();
        self->RefreshListeners();
    }

    managed::Iterator TargetHudReset(TargetRunDirector* self)
    {
        // Three frame ends pass before the item picture and the weapon's later targets are
        // cleared.
        for (int i = 0; i < 3; ++i)
            co_yield ve::NewWaitForEndOfFrame();
        GameFlow::ClearHudItemPicture();
        if (Live(self->player) && Services().weaponClearLaterTargets != nullptr)
            Services().weaponClearLaterTargets(self->player);
    }

    // Stops the sound but keeps windowSound, so a later window can play through the same object.
    void TargetStopWindowSound(TargetRunDirector* self)
    {
        if (Live(self->windowSound) && Services().pooledSoundStop != nullptr)
            Services().pooledSoundStop(self->windowSound);
    }

}

// ---- Registry ----

void TransformRegistry_ctor(TransformRegistry* self) { self->transforms = managed::ObjectNew(TargetTransformListClass()); }

// Returns a fresh array, so a caller can walk it while trigger messages change the list. An empty
// or null list gives an array of length 0, not null.
managed::Array* TransformRegistry::GetTransforms()
{
    const int32_t count = TargetCount(transforms);
    managed::Array* copy = managed::ArrayNew(managed::ClassOf<ve::Transform>(), count);
    for (int32_t i = 0; i < count; ++i)
        copy->Elements<managed::Object*>()[i] = TargetAt(transforms, i);
    return copy;
}

// Lists a transform at most once. Two colliders on one transform can send two enter messages, and
// the scan keeps the second from adding a duplicate to what Shoot walks.
void TransformRegistry::Enter(ve::Component* component)
{
    if (!Live(component))
        return;
    ve::Transform* transform = ve::Component_get_transform(component);
    managed::ListOf<ve::Transform*> list(transforms);
    for (int32_t i = 0; i < list.Count(); ++i)
    {
        if (list[i] == transform)
            return;
    }
    list.Add(transform);
}

void TransformRegistry::Exit(ve::Component* component)
{
    if (!Live(component))
        return;
    ve::Transform* transform = ve::Component_get_transform(component);
    managed::ListOf<ve::Transform*> list(transforms);
    for (int32_t i = 0; i < list.Count(); ++i)
    {
        if (list[i] == transform)
        {
            // Enter keeps entries unique, so the first match is the sole one. Returning straight
            // after the removal also avoids going on with indices that have shifted.
            managed::ListRemoveAtRaw(static_cast<managed::ListObject*>(transforms), i);
            return;
        }
    }
}

void TransformRegistry::OnTriggerEnter(ve::Collider* other) { Enter(other); }
void TransformRegistry::OnTriggerExit(ve::Collider* other) { Exit(other); }

// ---- Target run ----

void TargetRunDirector_ctor(TargetRunDirector* self)
{
    // The base constructor runs first, so the values below are the ones that stay.
    GameDirector_ctor(self);
    self->windowLength = 4.0f;
    self->targetsLeft = self->targetCount = 5;
    self->shotsPerRun = self->shotsLeft = 5;
    self->targetKey = Text(GameFlow::kTargetKey);
    self->hitProfile = Text(GameFlow::kHitProfile);
    self->normalProfile = Text(GameFlow::kNormalProfile);
    self->takenActors = managed::ObjectNew(TargetBehaviourListClass());
    self->targetObjects = managed::ObjectNew(TargetTransformListClass());
    self->restRotations = managed::ObjectNew(TargetTransformListClass());
    self->openRotations = managed::ObjectNew(TargetTransformListClass());
    self->idleColour = ve::Color{1.0f, 1.0f, 1.0f, 0.5f};
    self->missColour = ve::Color{1.0f, 0.2f, 0.2f, 1.0f};
    self->hitColour = ve::Color{0.2f, 1.0f, 0.2f, 1.0f};
    self->missMarkCooldown = 1.5f;
    // Far enough in the past for the first miss to count at once: at time 0 the cooldown test
    // compares with -1000 + 1.5 = -998.5. Starting from 0 would swallow misses in the first 1.5
    // seconds.
    self->lastMissMarkTime = -1000.0f;
}

// Hides the target objects until BeginRun activates them.
void TargetRunDirector::Awake()
{
    GameDirector::Awake();
    windowOpen = false;
    for (int32_t i = 0; i < TargetCount(targetObjects); ++i)
    {
        ve::Transform* target = TargetAt(targetObjects, i);
        if (Live(target))
            ve::GameObject_SetActive(ve::Component_get_gameObject(target), false);
    }
}

void TargetRunDirector::PrepareScene()
{
    // The base preparation comes first; the HUD, music and icon settings below are then laid over
    // it.
    GameDirector::PrepareScene();
    GameFlow::SetActive(GameFlow::HudToggledObject(0), false);
    LogTool_Log("TargetRunDirector: scene prepared", 3, 18);
    (void)ve::MonoBehaviour_StartCoroutine(this, TargetMusicCheck(this, true).Get());
    GameFlow::ClearHudItemPicture();
    TargetShowModePicture(this);
    shotsLeft = shotsPerRun;
    // The run music starts now; the check started above looks again after its delay and may switch
    // to the window's music.
    GameFlow::PlayMusic(GameNames::kRunMusic);
    // Without this service windowSound is not assigned here. OpenWindow copes with a missing sound
    // by logging it and opening the window anyway.
    if (Services().soundBoardAcquireSound != nullptr)
        windowSound = Services().soundBoardAcquireSound(-1, Text(""));
    // Also stops turns still in progress, so the scene starts with still targets at rest when the
    // lists match.
    ResetTargetRotations();
    ResetIcons();
}

void TargetRunDirector::BeginRun()
{
    // The base run start is replaced (and so its line, said here as the other runs say it); a new
    // run's results may be written again.
    LogTool_LogPlain("TargetRunDirector: BeginRun");
    StartNewResult();
    GameFlow::SetRunEndCause(nullptr);
    // Without a track manager the start is given up here, before the icons, input listeners and
    // counters are touched.
    if (!GameFlow::TrackManagerPresent())
    {
        LogTool_Log("TargetRunDirector: no track manager", 4, 12);
        return;
    }
    // Entries in the service table can be null, so each one is tested before its call and the run
    // goes on without it.
    const GameServices& services = Services();
    TargetSetEmission(introParticles, false);
    if (services.trackManagerBuildQueue != nullptr)
        services.trackManagerBuildQueue();
    if (Live(player) && services.weaponClearLaterTargets != nullptr)
        services.weaponClearLaterTargets(player);
    ResetIcons();
    (void)ve::MonoBehaviour_StartCoroutine(this, TargetListenerRefresh(this).Get());
    GameFlow::ClearHudItemPicture();
    // Binds at once so that a press in this frame already counts; the coroutine started above
    // binds again at the end of the frame.
    RefreshListeners();
    TargetShowModePicture(this);
    runCompleted = runBonusB = finished = windowUsed = windowOpen = false;
    // The counters are refilled from targetCount and shotsPerRun, so changing those two changes
    // the next run, not the current one.
    targetsLeft = targetCount;
    windowTimeLeft = 0.0f;
    shotsLeft = shotsPerRun;
    GameFlow::PlayMusic(GameNames::kRunMusic);
    // Undoes what Shoot did to the actors of the last run: the taken flag is cleared and the
    // markers are shown again. Actors destroyed in between are skipped.
    const int32_t taken = TargetCount(takenActors);
    for (int32_t i = 0; i < taken; ++i)
    {
        auto* actor = static_cast<ve::MonoBehaviour*>(managed::ListOf<managed::Object*>(takenActors)[i]);
        if (!Live(actor))
            continue;
        if (services.setActorTaken != nullptr)
            services.setActorTaken(actor, false);
        TargetShowMarkers(actor, true);
    }
    // Replaced only after the loop, which still needs the old list. Without a fresh one, actors
    // would pile up from run to run.
    takenActors = managed::ObjectNew(TargetBehaviourListClass());
    (void)ve::MonoBehaviour_StartCoroutine(this, TargetMusicCheck(this, false).Get());
    if (TargetCount(targetObjects) == 0)
    {
        LogTool_Log("TargetRunDirector: no target objects", 5, 12);
        return;
    }
    for (int32_t i = 0; i < TargetCount(targetObjects); ++i)
    {
        ve::Transform* target = TargetAt(targetObjects, i);
        if (!Live(target))
            continue;
        ve::GameObject_SetActive(ve::Component_get_gameObject(target), true);
        // A target without a live rest partner is still activated, with the rotation it already
        // has.
        if (i < TargetCount(restRotations) && Live(TargetAt(restRotations, i)))
            ve::Transform_set_rotation(target, ve::Transform_get_rotation(TargetAt(restRotations, i)));
    }
}

void TargetRunDirector::Update()
{
    GameDirector::Update();
    // With no window running the time rests at 0, and the countdown, glow and log below are
    // skipped.
    if (windowTimeLeft <= 0.0f)
        return;
    // Counted in game time, so a hit pause or any other stop of the game clock does not use up the
    // window.
    windowTimeLeft -= GameFlow::GameDelta();
    if (windowTimeLeft < 0.0f)
    {
        // Clamped before the glow call below, which would otherwise receive a negative share.
        windowTimeLeft = 0.0f;
        windowOpen = false;
        GameFlow::PlayMusic(GameNames::kRunMusic);
        TargetTurnTargets(this, false);
    }
    // The glow follows the share of the window left: with 1 of 4 seconds to go it is 0.25, and on
    // the closing frame it is 0.
    if (Live(player) && Services().playerControllerSetGlow != nullptr)
        Services().playerControllerSetGlow(player, windowTimeLeft / windowLength);
    if (TargetCount(targetObjects) == 0)
        LogTool_Log("TargetRunDirector: no target objects", 5, 12);
}

void TargetRunDirector::PlayerDown()
{
    TargetStopWindowSound(this);
    // Shoot requires the playing state, so presses after the defeat cost no shots.
    state = GameFlow::kStateStopped;
    GameFlow::SetGameTimeScale(0.0f);
    GameFlow::OpenScreenWhenFree(GameNames::kDefeatScreen);
    LogTool_LogPlain("TargetRunDirector: player down");
    // A lost run counts neither as completed nor as having all targets taken, even if the last
    // target fell before the defeat.
    runCompleted = runBonusB = false;
}

void TargetRunDirector::CompleteRun()
{
    // The level end can be reported more than once; the flag lets the first report through and
    // holds until BeginRun clears it.
    if (finished)
        return;
    FinishGame();
    LogTool_LogPlain("TargetRunDirector: CompleteRun");
    state = GameFlow::kStateNotPlaying;
    if (Live(introParticles))
    {
        // The object is made active before its emission is switched on, as an inactive particle
        // object would show nothing.
        ve::GameObject_SetActive(ve::Component_get_gameObject(introParticles), true);
        TargetSetEmission(introParticles, true);
    }
    finished = true;
    GameFlow::StartClosingMoves(this);
    // Without a level definition the run is neither graded nor shown on the level-end screen,
    // though it stays finished.
    if (!FlowData::ActiveSceneHasLevel())
    {
        ve::Scene scene = ve::SceneManager_GetActiveScene();
        LogTool_Log("TargetRunDirector: no level definition for the scene " + GameFlow::ToStd(ve::Scene_get_name(&scene)), 4, 12);
        return;
    }
    runCompleted = true;
    // OpenWindow sets windowUsed and closing the window does not clear it, so one opening at any
    // point of the run loses this bonus.
    runBonusA = !windowUsed;
    // Tested with <= because the count can pass zero: one shot may take several targets, and
    // DecrementTargetsLeft has no floor. With 1 left and two taken it stands at -1 and still earns
    // the bonus.
    runBonusB = targetsLeft <= 0;
    GameFlow::OpenScreenWhenFree(GameNames::kLevelEndScreen);
}

void TargetRunDirector::ResetRunServices()
{
    // The same HUD object whose children ResetIcons uses as the icon row.
    GameFlow::SetActive(GameFlow::HudToggledObject(1), true);
    if (!GameFlow::CloseScreen(GameNames::kRunStartScreen))
        LogTool_Log("TargetRunDirector: no screen stack", 5, 12);
    AchievementTracker* tracker = AchievementTracker_Find();
    if (tracker != nullptr)
        tracker->ClearRunFlags();
    else
        LogTool_Log("TargetRunDirector: no achievement tracker", 5, 12);
}

// Marks a miss on the next icon. It is reached when an actor goes by and, from Shoot, when a shot
// takes nothing. Other keys are logged and otherwise ignored.
void TargetRunDirector::OnActorPassed(managed::String* key)
{
    LogTool_LogPlain("TargetRunDirector: passed " + GameFlow::ToStd(key));
    const float now = ve::Time_get_time();
    // After a miss counted at 10.0 s, further ones are ignored until 11.5 s, so a missed shot and
    // the same target passing right after it cost one icon, not two.
    if (!GameFlow::SameText(key, targetKey) || now < lastMissMarkTime + missMarkCooldown)
        return;
    if (TargetIconLeft(this))
    {
        ve::UI::ImageGraphic* icon = TargetIconAt(this, iconIndex);
        if (icon != nullptr)
            TargetSetIcon(icon, missColour, markSprite);
    }
    // Advances even when the row is full or the icon is missing, so marks keep matching the order
    // of events.
    ++iconIndex;
    // Set by counted misses alone; an ignored one returns earlier and does not lengthen the
    // cooldown.
    lastMissMarkTime = now;
}

// Spends one shot on whatever the registry holds at that moment. A press outside the playing state
// or without shots left does nothing, not even the sound.
void TargetRunDirector::Shoot()
{
    if (state != GameFlow::kStatePlaying || shotsLeft <= 0)
        return;
    // Paid before the volume is looked at, so a shot into an empty volume costs the same as a hit.
    --shotsLeft;
    const GameServices& services = Services();
    bool hit = false;
    managed::Array* inside = Live(registry) ? registry->GetTransforms() : nullptr;
    const size_t count = inside != nullptr ? inside->Length() : 0;
    // The loop does not stop at the first hit: two matching actors in the volume are both taken by
    // one shot, using two icons and lowering targetsLeft by two.
    for (size_t i = 0; i < count; ++i)
    {
        auto* transform = static_cast<ve::Transform*>(inside->Elements<managed::Object*>()[i]);
        if (!Live(transform))
            continue;
        LogTool_LogPlain("TargetRunDirector: in the volume " + GameFlow::ToStd(ve::Object_get_name(transform)));
        // Without this service no actor can be found, and the shot ends as a miss.
        ve::MonoBehaviour* actor = services.getActorOf != nullptr ? services.getActorOf(transform) : nullptr;
        if (!Live(actor))
            continue;
        if (services.getActorKey == nullptr || !GameFlow::SameText(services.getActorKey(actor), targetKey))
            continue;
        // Skips targets taken by earlier shots. Since the flag is set further down in the same
        // pass, it also keeps an actor reached through two listed transforms from counting twice.
        if (services.getActorTaken != nullptr && services.getActorTaken(actor))
            continue;
        MarkHit();
        // Remembered so that BeginRun can clear the taken flag and bring the markers back.
        managed::ListOf<ve::MonoBehaviour*>(takenActors).Add(actor);
        --targetsLeft;
        LogTool_LogPlain("TargetRunDirector: target taken, " + std::to_string(targetsLeft) + " left");
        (void)ve::MonoBehaviour_StartCoroutine(this, TargetHitPause(this).Get());
        if (services.setActorTaken != nullptr)
            services.setActorTaken(actor, true);
        TargetShowMarkers(actor, false);
        hit = true;
    }
    // A miss takes the same path as a target that went by. Passing targetKey satisfies the key
    // test, but the cooldown still applies: two empty shots within 1.5 seconds leave one mark.
    if (!hit)
        OnActorPassed(targetKey);
    if (services.soundBoardPlayOneShot != nullptr)
        services.soundBoardPlayOneShot(shotClip, 1.0f);
}

// Opens the window or, if it is already open, just renews its time; the clip and the turn are not
// started a second time.
void TargetRunDirector::OpenWindow()
{
    if (!windowOpen)
    {
        if (Live(windowSound))
            (void)ve::MonoBehaviour_StartCoroutine(this, TargetWindowSound(this).Get());
        else
            LogTool_Log("TargetRunDirector: no window sound", 4, 12);
        TargetTurnTargets(this, true);
    }
    // Set, not added: with 1.5 of 4 seconds left, a second opening gives 4 seconds, not 5.5.
    windowTimeLeft = windowLength;
    windowOpen = true;
    windowUsed = true;
}

// No lower limit here; CompleteRun accepts a count below zero.
void TargetRunDirector::DecrementTargetsLeft() { --targetsLeft; }
bool TargetRunDirector::IsWindowOpen() { return windowOpen; }
void TargetRunDirector::StartHudReset() { (void)ve::MonoBehaviour_StartCoroutine(this, TargetHudReset(this).Get()); }

// Rebuilds the icon array from the HUD row's children, then paints all icons idle. If the row is
// not live, the array from an earlier call is used again.
void TargetRunDirector::ResetIcons()
{
    ve::GameObject* bar = GameFlow::HudToggledObject(1);
    if (Live(bar))
    {
        ve::Transform* row = ve::GameObject_get_transform(bar);
        const int32_t children = ve::Transform_get_childCount(row);
        icons = managed::ArrayNew(ve::UI::ImageClass(), children);
        for (int32_t i = 0; i < children; ++i)
        {
            ve::Transform* child = ve::Transform_GetChild(row, i);
            // A child without an image leaves an empty slot. The slot keeps its position, so
            // indices still match the row, and the loop below logs it.
            icons->Elements<managed::Object*>()[i] = ve::GameObject_GetComponent<ve::UI::ImageGraphic>(ve::Component_get_gameObject(child));
        }
    }
    LogTool_LogPlain("TargetRunDirector: icons reset");
    const size_t count = icons != nullptr ? icons->Length() : 0;
    for (size_t i = 0; i < count; ++i)
    {
        ve::UI::ImageGraphic* icon = TargetIconAt(this, int32_t(i));
        if (icon != nullptr)
            TargetSetIcon(icon, idleColour, idleSprite);
        else
            LogTool_Log("TargetRunDirector: icon " + std::to_string(i) + " is missing", 4, 12);
    }
    // The next hit or miss starts again at the first icon.
    iconIndex = 0;
}

// Unlike a miss, a hit has no cooldown, so several targets taken by one shot get an icon apiece.
void TargetRunDirector::MarkHit()
{
    LogTool_LogPlain("TargetRunDirector: hit");
    if (!TargetIconLeft(this))
    {
        ++iconIndex;
        return;
    }
    ve::UI::ImageGraphic* icon = TargetIconAt(this, iconIndex);
    if (icon != nullptr)
        TargetSetIcon(icon, hitColour, markSprite);
    ++iconIndex;
}

void TargetRunDirector::ResetTargetRotations()
{
    if (TargetCount(targetObjects) == 0)
    {
        LogTool_Log("TargetRunDirector: no target objects", 5, 12);
        return;
    }
    // Both turns are stopped before the poses are written; a running one would overwrite them at
    // its next step.
    TargetStop(this, openingRoutine);
    TargetStop(this, closingRoutine);
    // Targets and rest poses are paired by index, so with unequal counts no rotation is written.
    // The turns are already stopped by then.
    if (TargetCount(targetObjects) != TargetCount(restRotations))
    {
        LogTool_Log("TargetRunDirector: target and rest rotation counts differ", 4, 18);
        return;
    }
    for (int32_t i = 0; i < TargetCount(targetObjects); ++i)
    {
        ve::Transform* target = TargetAt(targetObjects, i);
        ve::Transform* rest = TargetAt(restRotations, i);
        if (Live(target) && Live(rest))
            ve::Transform_set_rotation(target, ve::Transform_get_rotation(rest));
    }
}

// Takes over two presses for this mode: the secondary one is left without listeners, the tertiary
// one runs Shoot.
void TargetRunDirector::RefreshListeners()
{
    const GameServices& services = Services();
    if (services.getInputHubSecondaryPressEvent != nullptr)
    {
        if (ve::Events::VeltoEvent* second = services.getInputHubSecondaryPressEvent())
            ve::Events::VeltoEventBase_RemoveAllListeners(second);
    }
    if (services.getInputHubTertiaryPressEvent == nullptr)
        return;
    ve::Events::VeltoEvent* third = services.getInputHubTertiaryPressEvent();
    if (third == nullptr)
        return;
    // Removing before adding keeps a single binding. BeginRun leads here twice, and without this
    // line one press would fire two shots.
    ve::Events::VeltoEventBase_RemoveAllListeners(third);
    // Looked up by name with no parameters, so it depends on the "Shoot" entry in
    // DeclareTargetRunClasses; rename both together.
    managed::Method* shoot = managed::ClassGetMethodFromName(managed::ClassOf<TargetRunDirector>(), "Shoot", 0);
    ve::Events::VeltoEvent_AddListener(third, managed::DelegateNew(ve::Events::VeltoActionClass(), this, shoot));
}

void DeclareTargetRunClasses(managed::Image* image)
{
    using namespace managed;
    // For values that exist only while running, such as coroutine handles and the icon array:
    // hidden from other classes and left out of saved scene data.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();

    auto registry = DeclareClass<TransformRegistry>(image, "", "TransformRegistry", behaviour);
    // The C++ member is a plain object pointer and cannot name its element type, so FieldOf states
    // the list class explicitly.
    registry.FieldOf("transforms", &TransformRegistry::transforms, TypeRef{TargetTransformListClass()});
    registry.InstanceMethod<&TransformRegistry_ctor>(".ctor");
    registry.Method<&TransformRegistry::GetTransforms>("GetTransforms").Returns(ArrayClassOf(ClassOf<ve::Transform>(), 1));
    registry.Method<&TransformRegistry::Enter>("Enter");
    registry.Method<&TransformRegistry::Exit>("Exit");
    registry.Method<&TransformRegistry::OnTriggerEnter>("OnTriggerEnter", kMethodPrivate);
    registry.Method<&TransformRegistry::OnTriggerExit>("OnTriggerExit", kMethodPrivate);

    (void)DeclareClass<TargetMarker>(image, "", "TargetMarker", behaviour);

    // Declared with GameDirector as its base class, in line with the C++ inheritance, so the
    // virtual entries below can override the director's.
    auto target = DeclareClass<TargetRunDirector>(image, "", "TargetRunDirector", ClassOf<GameDirector>());
    target.Field("windowOpen", &TargetRunDirector::windowOpen);
    target.Field("windowLength", &TargetRunDirector::windowLength);
    target.Field("windowTimeLeft", &TargetRunDirector::windowTimeLeft);
    target.Field("windowUsed", &TargetRunDirector::windowUsed);
    target.Field("targetsLeft", &TargetRunDirector::targetsLeft);
    target.Field("targetCount", &TargetRunDirector::targetCount);
    target.Field("shotsPerRun", &TargetRunDirector::shotsPerRun);
    target.Field("shotsLeft", &TargetRunDirector::shotsLeft);
    target.Field("registry", &TargetRunDirector::registry);
    target.Field("targetKey", &TargetRunDirector::targetKey);
    target.Field("hitProfile", &TargetRunDirector::hitProfile);
    target.Field("normalProfile", &TargetRunDirector::normalProfile);
    target.Field("finished", &TargetRunDirector::finished);
    target.Field("modeIcon", &TargetRunDirector::modeIcon);
    target.Field("windowClip", &TargetRunDirector::windowClip);
    target.Field("windowSound", &TargetRunDirector::windowSound);
    target.FieldOf("takenActors", &TargetRunDirector::takenActors, TypeRef{TargetBehaviourListClass()});
    target.FieldOf("targetObjects", &TargetRunDirector::targetObjects, TypeRef{TargetTransformListClass()});
    target.FieldOf("restRotations", &TargetRunDirector::restRotations, TypeRef{TargetTransformListClass()});
    target.FieldOf("openRotations", &TargetRunDirector::openRotations, TypeRef{TargetTransformListClass()});
    target.FieldOf("openingRoutine", &TargetRunDirector::openingRoutine, TypeRef{ClassOf<ve::Coroutine>()}, kState);
    target.FieldOf("closingRoutine", &TargetRunDirector::closingRoutine, TypeRef{ClassOf<ve::Coroutine>()}, kState);
    target.FieldOf("icons", &TargetRunDirector::icons, TypeRef{ArrayClassOf(ve::UI::ImageClass(), 1)}, kState);
    target.Field("idleSprite", &TargetRunDirector::idleSprite);
    target.Field("markSprite", &TargetRunDirector::markSprite);
    target.Field("idleColour", &TargetRunDirector::idleColour);
    target.Field("missColour", &TargetRunDirector::missColour);
    target.Field("hitColour", &TargetRunDirector::hitColour);
    target.Field("iconIndex", &TargetRunDirector::iconIndex);
    target.Field("lastMissMarkTime", &TargetRunDirector::lastMissMarkTime);
    target.Field("missMarkCooldown", &TargetRunDirector::missMarkCooldown);
    target.Field("shotClip", &TargetRunDirector::shotClip);
    target.InstanceMethod<&TargetRunDirector_ctor>(".ctor");
    target.VirtualMethod<&TargetRunDirector::Awake>("Awake");
    target.VirtualMethod<&TargetRunDirector::PrepareScene>("PrepareScene");
    target.VirtualMethod<&TargetRunDirector::BeginRun>("BeginRun");
    target.VirtualMethod<&TargetRunDirector::Update>("Update");
    target.VirtualMethod<&TargetRunDirector::PlayerDown>("PlayerDown");
    target.VirtualMethod<&TargetRunDirector::CompleteRun>("CompleteRun");
    target.VirtualMethod<&TargetRunDirector::ResetRunServices>("ResetRunServices");
    target.VirtualMethod<&TargetRunDirector::OnActorPassed>("OnActorPassed");
    // RefreshListeners finds this entry by its exact name and lack of parameters.
    target.Method<&TargetRunDirector::Shoot>("Shoot");
    target.Method<&TargetRunDirector::OpenWindow>("OpenWindow");
    target.Method<&TargetRunDirector::DecrementTargetsLeft>("DecrementTargetsLeft");
    target.Method<&TargetRunDirector::IsWindowOpen>("IsWindowOpen");
    target.Method<&TargetRunDirector::StartHudReset>("StartHudReset");
}
