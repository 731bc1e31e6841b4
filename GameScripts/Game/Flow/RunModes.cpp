/*
 * Runs two kinds of level on top of GameDirector, one against a clock and one with a gun and a
 * closing camera sequence. Both directors reset their clock and result flags in BeginRun, count
 * the clock down in Update through the shared CountDownTimer, and end in either PlayerDown or
 * CompleteRun, which set the flags and open the matching summary screen. A clock that reaches 0
 * does not end the run; it only costs a bonus. The finished flag keeps a completed run from being
 * completed twice, until the next BeginRun clears it. The weapon run can also end through
 * StartClosingCountdown, whose routine calls CompleteRun. The calls into player, track and weapon
 * code go through optional function pointers in GameServices, so each is checked for null first.
 */
#include "GameScripts/Game/Flow/RunModes.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/FlowData.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/UpgradeApplication.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "ManagedApi/UI/Text.h"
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

    void ModesSetEmission(ve::ParticleSystem* particles, bool on)
    {
        if (!Live(particles))
            return;
        ve::ParticleSystem_EmissionModule emission = ve::ParticleSystem_get_emission(particles);
        ve::EmissionModule_set_enabled(&emission, on);
    }

    // The intro particles come back at the level end (their object shown, emitting).
    void ModesShowParticles(ve::ParticleSystem* particles)
    {
        if (!Live(particles))
            return;
        ve::GameObject_SetActive(ve::Component_get_gameObject(particles), true);
        ModesSetEmission(particles, true);
    }

    std::string ModesSceneName()
    {
        ve::Scene scene = ve::SceneManager_GetActiveScene();
        return GameFlow::ToStd(ve::Scene_get_name(&scene));
    }

    ve::Transform* ModesPlayerTransform(GameDirector* director)
    {
        return Live(director->player) ? ve::Component_get_transform(director->player) : nullptr;
    }

    // Null stands for a missing player, a service that is not set and a pivot that is gone alike,
    // so the caller needs one check only.
    ve::Transform* ModesPlayerPivot(GameDirector* director)
    {
        if (!Live(director->player) || Services().getPlayerControllerPivot == nullptr)
            return nullptr;
        ve::Transform* pivot = Services().getPlayerControllerPivot(director->player);
        return Live(pivot) ? pivot : nullptr;
    }

    ve::GameObject* ModesWeaponDisplayObject(GameDirector* director)
    {
        if (!Live(director->player) || Services().getPlayerControllerWeaponDisplay == nullptr)
            return nullptr;
        return GameFlow::ObjectOf(Services().getPlayerControllerWeaponDisplay(director->player));
    }

    // Slides the player sideways to kClosingMoveX. The start x is taken once, so t is the share of
    // the whole way covered and the pace is even; the position is read again each frame and only
    // its x replaced, so movement along the other axes is kept.
    managed::Iterator ModesPlayerMove(ve::Transform* player)
    {
        const float startX = ve::Transform_get_position(player).x;
        float t = 0.0f;
        while (t < 1.0f)
        {
            t += GameFlow::kClosingMoveRate * GameFlow::GameDelta();
            // The player may be destroyed while the routine waits for the next frame, so it is
            // checked again before its transform is touched.
            if (!Live(player))
                co_return;
            ve::Vector3 position = ve::Transform_get_position(player);
            position.x = ve::Mathf_Lerp(startX, GameFlow::kClosingMoveX, t);
            ve::Transform_set_position(player, position);
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    // Turns the pivot back to no local rotation at the same rate as ModesPlayerMove, so both
    // closing moves end together when started together.
    managed::Iterator ModesPivotTurn(ve::Transform* pivot)
    {
        const ve::Quaternion start = ve::Transform_get_localRotation(pivot);
        float t = 0.0f;
        while (t < 1.0f)
        {
            t += GameFlow::kClosingMoveRate * GameFlow::GameDelta();
            if (!Live(pivot))
                co_return;
            ve::Transform_set_localRotation(pivot, ve::Quaternion_Lerp(start, ve::Quaternion_get_identity(), t));
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    // Takes the field by reference and clears it, so a second call finds null and does not stop
    // the same routine again.
    void ModesStopRoutine(ve::MonoBehaviour* owner, managed::Object*& routine)
    {
        if (routine != nullptr)
            ve::MonoBehaviour_StopCoroutine(owner, static_cast<ve::Coroutine*>(routine));
        routine = nullptr;
    }

    // Waits kClosingCountdownSeconds of game time, then completes the run. CompleteRun decides
    // whether that is a success or a defeat.
    managed::Iterator WeaponClosingCountdown(WeaponRunDirector* self)
    {
        float t = GameFlow::kClosingCountdownSeconds;
        while (t > 0.0f)
        {
            // Without a live time scaler the rest of the wait is dropped, but the run is still
            // completed below.
            if (!Live(TimeScaler::GetInstance()))
                break;
            t -= GameFlow::GameDelta();
            co_yield ve::NewWaitForEndOfFrame();
        }
        // This routine is at its end, so the handle is cleared before CompleteRun and a later
        // BeginRun has nothing to stop.
        self->closingRoutine = nullptr;
        // The view sequence may have taken the run out of play already; with this flag PlayerDown
        // still accepts the defeat that CompleteRun reports when no counted kill was made.
        self->defeatAccepted = true;
        LogTool_Log("WeaponRunDirector: closing countdown over", 2, 18);
        self->CompleteRun();
    }

    // Shows the followed object through a separate view in three phases: the view closes in on the
    // mount, then rides on it while the followed object is active, then glides to the end anchor.
    // The weapon display is hidden and the track stopped first.
    managed::Iterator WeaponViewSequence(WeaponRunDirector* self, ve::Transform* followed, ve::Transform* mount)
    {
        const GameServices& services = Services();
        if (Live(self->player) && services.setPlayerControllerViewFlag != nullptr)
            services.setPlayerControllerViewFlag(self->player, true);
        GameFlow::SetActive(ModesWeaponDisplayObject(self), false);
        GameFlow::SetActive(self->viewObject, true);
        if (services.setTrackManagerScrolling != nullptr)
            services.setTrackManagerScrolling(false);
        if (Live(self->player) && services.playerControllerCelebrate != nullptr)
            services.playerControllerCelebrate(self->player);
        GameFlow::StartClosingMoves(self);
        // Set before the early exits below, so the run is out of play even without a view object.
        // CountDownTimer then leaves the clock as it is, which keeps the time left for the bonus
        // in CompleteRun.
        self->state = GameFlow::kStateNotPlaying;

        if (!Live(self->viewObject))
            co_return;
        ve::Transform* view = ve::GameObject_get_transform(self->viewObject);
        if (Live(self->viewStartPoint))
        {
            ve::Transform* start = ve::Component_get_transform(self->viewStartPoint);
            ve::Transform_set_position(view, ve::Transform_get_position(start));
            ve::Transform_set_rotation(view, ve::Transform_get_rotation(start));
        }
        // True only while the followed object both exists and is active, so destroying it and
        // switching it off end the two loops below in the same way.
        auto followedActive = [followed] { return Live(followed) && ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(followed)); };
        float t = 0.0f;
        const float approachRate = 1.0f / 3.0f;
        while (t < 1.0f && followedActive())
        {
            // Each step starts from where the view is now, not from a fixed start, so the approach
            // tightens as t grows: at t 0 the view stays put, at t 0.5 it covers half of the
            // remaining gap. At a third per second this phase lasts up to 3 seconds of game time,
            // and the mount may move meanwhile. The rotation is left alone until the next phase.
            ve::Transform_set_position(view, ve::Vector3_Lerp(ve::Transform_get_position(view), ve::Transform_get_position(mount), t));
            t += approachRate * GameFlow::GameDelta();
            co_yield ve::NewWaitForEndOfFrame();
        }
        // When the followed object went away during the approach, this loop is skipped and the
        // view leaves for the anchor from wherever it got to.
        while (followedActive())
        {
            ve::Transform_set_position(view, ve::Transform_get_position(mount));
            ve::Transform_set_rotation(view, ve::Transform_get_rotation(mount));
            co_yield ve::NewWaitForEndOfFrame();
        }
        if (!Live(self->viewEndAnchor))
            co_return;
        ve::Transform* anchor = ve::Component_get_transform(self->viewEndAnchor);
        t = 0.0f;
        // A fifth per second, so the way to the anchor takes 5 seconds of game time, with the same
        // tightening steps as the approach but for the rotation too.
        const float returnRate = 0.2f;
        while (t < 1.0f)
        {
            if (!Live(view) || !Live(anchor))
                co_return;
            ve::Transform_set_position(view, ve::Vector3_Lerp(ve::Transform_get_position(view), ve::Transform_get_position(anchor), t));
            ve::Transform_set_rotation(view, ve::Quaternion_Lerp(ve::Transform_get_rotation(view), ve::Transform_get_rotation(anchor), t));
            t += returnRate * GameFlow::GameDelta();
            co_yield ve::NewWaitForEndOfFrame();
        }
    }
}

namespace GameFlow
{
    // Rounds up to the next tenth. The 1e-4 taken off first absorbs float error: 23.7f is stored
    // slightly above 23.7, and without the correction it would round up to 238 tenths and read
    // 23.8.
    std::string ClockText(float secondsLeft)
    {
        // Tenths in whole numbers: 23.69 s is 237 tenths; a time below a tenth but above 0 still
        // reads 0.1, and nothing reads below 0.
        const double tenths = secondsLeft > 0.0f ? std::ceil(double(secondsLeft) * 10.0 - 1e-4) : 0.0;
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
        return text;
    }

    // Starts the two closing moves as routines of the director. Without a player neither starts;
    // without a pivot the player still moves.
    void StartClosingMoves(GameDirector* director)
    {
        ve::Transform* player = ModesPlayerTransform(director);
        if (player == nullptr)
            return;
        (void)ve::MonoBehaviour_StartCoroutine(director, ModesPlayerMove(player).Get());
        ve::Transform* pivot = ModesPlayerPivot(director);
        if (pivot != nullptr)
            (void)ve::MonoBehaviour_StartCoroutine(director, ModesPivotTurn(pivot).Get());
    }

    // Takes the caller's timeLeft by reference and counts only in play, so the value stands still
    // once the state changes. The counting goes on without a text to show it, since the time bonus
    // depends on it.
    void CountDownTimer(GameDirector* director, ve::UI::Text* timerText, float& timeLeft)
    {
        if (director->state != kStatePlaying || timeLeft <= 0.0f)
            return;
        timeLeft -= GameDelta();
        // With 0.01 s left and a frame of 0.02 s the result of -0.01 becomes 0, the text turns red
        // and this same call still writes 0.0. Later calls leave at the first check.
        if (timeLeft <= 0.0f)
        {
            timeLeft = 0.0f;
            if (Live(timerText))
                ve::UI::Graphic_set_color(timerText, ve::Color{1.0f, 0.0f, 0.0f, 1.0f});
        }
        if (!Live(timerText))
            return;
        // The clock's text is made only when its figure changed: it stands while the game does.
        const std::string shown = kTimerPrefix + ClockText(timeLeft);
        if (!managed::StringEquals(ve::UI::Text_get_text(timerText), shown.c_str()))
            ve::UI::Text_set_text(timerText, Text(shown));
    }
}

// ---- Timed run ----

void TimedRunDirector_ctor(TimedRunDirector* self)
{
    // The base constructor runs first. The timeLeft set here holds only until BeginRun copies
    // timeLimit into it.
    GameDirector_ctor(self);
    self->timeLimit = 50.0f;
    self->timeLeft = 50.0f;
}

void TimedRunDirector::PrepareScene()
{
    GameDirector::PrepareScene();
    GameFlow::SetActive(GameFlow::HudToggledObject(0), false);
    LogTool_Log("TimedRunDirector: scene prepared", 3, 18);
    GameFlow::HidePanelParent();
    GameFlow::SetActive(GameFlow::HudToggledObject(2), false);
}

void TimedRunDirector::BeginRun()
{
    GameDirector::BeginRun();
    timeLeft = timeLimit;
    EnableBossPhase();
    // Without a track manager the start ends here: the clock is already full again, but the result
    // flags keep their earlier values.
    if (!GameFlow::TrackManagerPresent())
    {
        LogTool_Log("TimedRunDirector: no track manager", 4, 12);
        return;
    }
    const GameServices& services = Services();
    ModesSetEmission(introParticles, false);
    if (services.trackManagerBuildQueue != nullptr)
        services.trackManagerBuildQueue();
    // Clearing finished is what lets CompleteRun act again in the new run.
    runCompleted = runBonusB = finished = false;
    GameFlow::ClearHudItemPicture();
    if (Live(player) && services.weaponClearTargets != nullptr)
        services.weaponClearTargets(player);
    GameFlow::HidePanelParent();
    LogTool_LogPlain("TimedRunDirector: BeginRun");
}

void TimedRunDirector::Update()
{
    // The base update runs first, so a state it changes already counts for the clock in the same
    // frame.
    GameDirector::Update();
    GameFlow::CountDownTimer(this, timerText, timeLeft);
}

// Only a run in play can be lost. The state is set to stopped at the end, so a repeated call
// leaves at the check and opens no second summary.
void TimedRunDirector::PlayerDown()
{
    if (state != GameFlow::kStatePlaying)
        return;
    GameFlow::SetGameTimeScale(0.0f);
    GameFlow::OpenScreenWhenFree(GameNames::kDefeatScreen);
    LogTool_LogPlain("TimedRunDirector: player down");
    runCompleted = runBonusB = false;
    state = GameFlow::kStateStopped;
}

void TimedRunDirector::CompleteRun()
{
    if (finished)
        return;
    FinishGame();
    LogTool_LogPlain("TimedRunDirector: CompleteRun");
    state = GameFlow::kStateNotPlaying;
    ModesShowParticles(introParticles);
    // Set before the level check, so a scene without a level definition is not completed again
    // either.
    finished = true;
    // The closing moves advance by game time, so the clock is not set to 0 in this method as it is
    // in PlayerDown.
    GameFlow::StartClosingMoves(this);
    if (!FlowData::ActiveSceneHasLevel())
    {
        LogTool_Log("TimedRunDirector: no level definition for the scene " + ModesSceneName(), 4, 12);
        return;
    }
    runCompleted = true;
    // This bonus asks only that the clock had not run out.
    runBonusA = timeLeft > 0.0f;
    // The other bonus needs all offered pick-ups: 10 offered and 8 collected give 1.25 and no
    // bonus, 10 and 10 give 1 and the bonus. With 10 and 0 the float division gives infinity, so
    // again no bonus.
    LogTool_Log("TimedRunDirector: pick-ups " + std::to_string(pickupsCollected) + " of " + std::to_string(pickupsOffered), 3, 12);
    // 0 of 0 divides to NaN, which is not at most 1: no bonus without an offered pick-up.
    runBonusB = float(pickupsOffered) / float(pickupsCollected) <= 1.0f;
    GameFlow::OpenScreenWhenFree(GameNames::kLevelEndScreen);
}

// ---- Weapon run ----

void WeaponRunDirector_ctor(WeaponRunDirector* self)
{
    GameDirector_ctor(self);
    self->timeLimit = 50.0f;
    self->timeLeft = 50.0f;
    self->playerLookKey = Text(GameFlow::kWeaponLookKey);
    // The gun and its slot start from the same key but are separate fields, and BeginRun hands
    // both to GiveModeGun.
    self->gunKey = Text(GameFlow::kWeaponGunKey);
    self->gunSlotKey = Text(GameFlow::kWeaponGunKey);
}

void WeaponRunDirector::PrepareScene()
{
    GameDirector::PrepareScene();
    // Undoes what the view sequence switches: the view object is hidden and the weapon display
    // shown. BeginRun does the same, so a run started again after the sequence looks right too.
    GameFlow::SetActive(viewObject, false);
    GameFlow::SetActive(ModesWeaponDisplayObject(this), true);
    if (Live(player) && Services().setPlayerControllerLookKey != nullptr)
        Services().setPlayerControllerLookKey(player, playerLookKey);
    GameFlow::SetActive(GameFlow::HudToggledObject(0), false);
    LogTool_Log("WeaponRunDirector: scene prepared", 3, 18);
}

void WeaponRunDirector::BeginRun()
{
    GameDirector::BeginRun();
    timeLeft = timeLimit;
    EnableBossPhase();
    defeatAccepted = true;
    secondaryGoal = false;
    GameFlow::SetActive(viewObject, false);
    GameFlow::SetActive(ModesWeaponDisplayObject(this), true);
    if (!GameFlow::TrackManagerPresent())
    {
        LogTool_Log("WeaponRunDirector: no track manager", 4, 12);
        // Both ways out of BeginRun stop the closing countdown; one left from the run before would
        // call CompleteRun in the middle of the new run.
        ModesStopRoutine(this, closingRoutine);
        return;
    }
    const GameServices& services = Services();
    ModesSetEmission(introParticles, false);
    if (services.trackManagerBuildQueue != nullptr)
        services.trackManagerBuildQueue();
    runCompleted = runBonusB = finished = false;
    GameFlow::ClearHudItemPicture();
    if (Live(player) && services.weaponClearLaterTargets != nullptr)
        services.weaponClearLaterTargets(player);
    FlowUpgrades::GiveModeGun(player, gunKey, gunSlotKey);
    if (Live(player) && services.getPlayerControllerSkin != nullptr && services.playerSkinApplySelectedSkin != nullptr)
        services.playerSkinApplySelectedSkin(services.getPlayerControllerSkin(player));
    ModesStopRoutine(this, closingRoutine);
}

// Counts the clock as the timed run does, but also blanks its text when the run is not running.
// The blanking comes after CountDownTimer, so it has the last word in the frame.
void WeaponRunDirector::Update()
{
    GameDirector::Update();
    GameFlow::CountDownTimer(this, timerText, timeLeft);
    const bool running = GameFlow::GameTimeScale() != 0.0f && (state == 1 || state == 2);
    if (!running && Live(timerText))
    {
        // An empty text is left alone, so it is not written again every frame while the run
        // stands.
        managed::String* shown = ve::UI::Text_get_text(timerText);
        if (shown != nullptr && shown->Length() != 0)
            ve::UI::Text_set_text(timerText, Text(""));
    }
}

void WeaponRunDirector::PlayerDown()
{
    // Unlike the timed run, a defeat may also count outside play, because the view sequence leaves
    // the state at not playing before the end is decided.
    if (state != GameFlow::kStatePlaying && !defeatAccepted)
        return;
    // A run that is already down stays down once: the level's end heard again (each collider of the
    // runner entering its trigger, or the closing countdown after it) opens no second summary.
    if (state == GameFlow::kStateStopped)
        return;
    GameFlow::SetGameTimeScale(0.0f);
    GameFlow::OpenScreenWhenFree(GameNames::kDefeatScreen);
    LogTool_LogPlain("WeaponRunDirector: player down");
    runCompleted = runBonusB = false;
    state = GameFlow::kStateStopped;
}

void WeaponRunDirector::CompleteRun()
{
    // Without at least one kill counted in killedKinds5To8 the end of the level is a defeat. This
    // is tested before finished, and the cause is set before PlayerDown opens the defeat screen.
    if (killedKinds5To8 < 1)
    {
        GameFlow::SetRunEndCause(GameFlow::kEndNoKill);
        PlayerDown();
        return;
    }
    if (finished)
        return;
    // Takes back the view flag that the view sequence set on the player.
    if (Live(player) && Services().setPlayerControllerViewFlag != nullptr)
        Services().setPlayerControllerViewFlag(player, false);
    FinishGame();
    LogTool_LogPlain("WeaponRunDirector: CompleteRun");
    state = GameFlow::kStateNotPlaying;
    finished = true;
    // This ending stops the game clock itself, as PlayerDown does; the closing moves were started
    // earlier, by the view sequence.
    GameFlow::SetGameTimeScale(0.0f);
    if (!FlowData::ActiveSceneHasLevel())
    {
        LogTool_Log("WeaponRunDirector: no level definition for the scene " + ModesSceneName(), 4, 12);
        return;
    }
    runCompleted = true;
    runBonusA = timeLeft > 0.0f;
    // The second bonus is whatever SetSecondaryGoal was last given in this run; BeginRun sets it
    // back to false.
    runBonusB = secondaryGoal;
    GameFlow::OpenScreenWhenFree(GameNames::kLevelEndScreen);
}

// The answer is fixed for this mode and does not depend on the run's progress.
bool WeaponRunDirector::IsBossPhase() { return true; }

void WeaponRunDirector::SetSecondaryGoal(bool value)
{
    secondaryGoal = value;
    LogTool_Log(std::string("WeaponRunDirector: secondary goal ") + (value ? "true" : "false"), 6, 12);
}

// The handle is kept so that BeginRun can stop a countdown still under way.
void WeaponRunDirector::StartClosingCountdown()
{
    closingRoutine = ve::MonoBehaviour_StartCoroutine(this, WeaponClosingCountdown(this).Get());
}

void WeaponRunDirector::StartViewSequence(ve::Transform* followed, ve::Transform* mount)
{
    // Without an end anchor active in the scene the whole sequence is left out, so the track is
    // not stopped here and the state stays as it is.
    if (!GameFlow::ActiveInHierarchy(GameFlow::ObjectOf(viewEndAnchor)))
        return;
    (void)ve::MonoBehaviour_StartCoroutine(this, WeaponViewSequence(this, followed, mount).Get());
}

void DeclareRunModeClasses(managed::Image* image)
{
    using namespace managed;
    Class* director = ClassOf<GameDirector>();
    // Marks values that belong to a run under way, which are kept private and out of the
    // serialized data.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;

    auto timed = DeclareClass<TimedRunDirector>(image, "", "TimedRunDirector", director);
    timed.Field("timerText", &TimedRunDirector::timerText);
    timed.Field("timeLimit", &TimedRunDirector::timeLimit);
    timed.Field("timeLeft", &TimedRunDirector::timeLeft);
    timed.Field("finished", &TimedRunDirector::finished);
    timed.InstanceMethod<&TimedRunDirector_ctor>(".ctor");
    timed.VirtualMethod<&TimedRunDirector::PrepareScene>("PrepareScene");
    timed.VirtualMethod<&TimedRunDirector::BeginRun>("BeginRun");
    timed.VirtualMethod<&TimedRunDirector::Update>("Update");
    timed.VirtualMethod<&TimedRunDirector::PlayerDown>("PlayerDown");
    timed.VirtualMethod<&TimedRunDirector::CompleteRun>("CompleteRun");

    auto weapon = DeclareClass<WeaponRunDirector>(image, "", "WeaponRunDirector", director);
    weapon.Field("timerText", &WeaponRunDirector::timerText);
    weapon.Field("timeLimit", &WeaponRunDirector::timeLimit);
    weapon.Field("timeLeft", &WeaponRunDirector::timeLeft);
    weapon.Field("finished", &WeaponRunDirector::finished);
    weapon.Field("playerLookKey", &WeaponRunDirector::playerLookKey);
    weapon.Field("gunKey", &WeaponRunDirector::gunKey);
    weapon.Field("gunSlotKey", &WeaponRunDirector::gunSlotKey);
    weapon.Field("secondaryGoal", &WeaponRunDirector::secondaryGoal);
    weapon.Field("viewObject", &WeaponRunDirector::viewObject);
    weapon.Field("viewEndAnchor", &WeaponRunDirector::viewEndAnchor);
    weapon.Field("viewStartPoint", &WeaponRunDirector::viewStartPoint);
    // The C++ member holds a plain managed object, so its managed type, Coroutine, is named here.
    weapon.FieldOf("closingRoutine", &WeaponRunDirector::closingRoutine, TypeRef{ClassOf<ve::Coroutine>()}, kState);
    weapon.Field("defeatAccepted", &WeaponRunDirector::defeatAccepted, kState);
    weapon.InstanceMethod<&WeaponRunDirector_ctor>(".ctor");
    weapon.VirtualMethod<&WeaponRunDirector::PrepareScene>("PrepareScene");
    weapon.VirtualMethod<&WeaponRunDirector::BeginRun>("BeginRun");
    weapon.VirtualMethod<&WeaponRunDirector::Update>("Update");
    weapon.VirtualMethod<&WeaponRunDirector::PlayerDown>("PlayerDown");
    weapon.VirtualMethod<&WeaponRunDirector::CompleteRun>("CompleteRun");
    weapon.VirtualMethod<&WeaponRunDirector::IsBossPhase>("IsBossPhase");
    weapon.VirtualMethod<&WeaponRunDirector::SetSecondaryGoal>("SetSecondaryGoal");
    weapon.VirtualMethod<&WeaponRunDirector::StartClosingCountdown>("StartClosingCountdown");
    weapon.VirtualMethod<&WeaponRunDirector::StartViewSequence>("StartViewSequence");
}
