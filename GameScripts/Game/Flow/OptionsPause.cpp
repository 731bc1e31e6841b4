/*
 * Edits the player's options, decides when a pause may open, and takes the player out of a run.
 * OptionsScreen changes the shared save in memory, shows each value as the angle of a handle, and
 * asks for the save to be written in Close. A pause request goes through OpenPause, which opens
 * the screen, hands the request to a coroutine on the ResumeCountdown, or refuses it, depending on
 * what ScreenHoldingPause returns. PauseControl freezes the run separately from opening that
 * screen. Leaving for the menu is a coroutine too, which sets the game clock running again once
 * the menu scene has loaded.
 */
#include "GameScripts/Game/Flow/OptionsPause.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Flow/FlowData.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/ResumeCountdown.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using GameFlow::Live;
    using GameFlow::Text;

    constexpr int32_t OpkMouseControlMode = 3;
    constexpr int32_t OpkCursorUnlocked = 0;
    constexpr const char* kPauseFrozenText = "PauseControl: paused, the game clock at 0 and the effects muted";

    constexpr const char* kPauseHeldText = "Pause: held, the run is not in play: ";
    constexpr const char* kPauseKeptText = "Pause: kept until the run plays again: ";
    constexpr const char* kPauseDroppedText = "Pause: the kept pause is dropped, the run did not play again: ";
    // OpWaitsOut compares this by address, not by its characters, so the same pointer must be
    // handed on; a copy of the text would not be sure to match.
    constexpr const char* kSwitchHoldsPause = "a screen switch";
    constexpr const char* kClockHoldsRun = "the game clock stopped";
    constexpr const char* kDirectorHoldsRun = "the run not playing";

    // A missing stack or service reads as "not open". The stack's presence is tested first because
    // the getter's result is passed straight on to the service.
    bool OpScreenOpen(const char* name)
    {
        const GameServices& services = GameFlow::Services();
        return GameFlow::ScreenStackPresent() && services.uiScreenStackIsScreenOpen != nullptr &&
               services.uiScreenStackIsScreenOpen(services.getUIScreenStack(), Text(name));
    }

    // What a pause waits out rather than being dropped: the countdown counting the run back in, and
    // a screen switch (the HUD coming in as the run plays again).
    bool OpWaitsOut(const char* holding) { return holding == GameNames::kCountdownScreen || holding == kSwitchHoldsPause; }

    // No director counts as not playing, the same as a director in another state. WhatHoldsTheRun
    // has to tell the two apart itself.
    bool OpRunPlays()
    {
        GameDirector* director = GameDirector_Find();
        return director != nullptr && director->state == GameFlow::kStatePlaying;
    }

    // The kept pause: each end of frame, while the countdown or a switch holds it, it waits; then it
    // opens in a run that plays, and is dropped otherwise.
    managed::Iterator OpKeptPauseSteps(ResumeCountdown* countdown)
    {
        for (;;)
        {
            // Waiting comes before the first check, so a request is judged at the end of a frame
            // and not in the middle of the call that made it.
            co_yield ve::NewWaitForEndOfFrame();
            // The pause was opened some other way meanwhile, so the kept request is used up and
            // just its flag is cleared.
            if (GameFlow::PauseScreenOpen())
                break;
            const char* holding = GameFlow::ScreenHoldingPause();
            if (holding != nullptr && OpWaitsOut(holding))
                continue;
            if (holding == nullptr && OpRunPlays())
            {
                // The flag is cleared before OpenPause, which may ask to keep the pause again.
                // With the flag still set, OpKeepPause would report success without starting a new
                // routine, and the request would be lost when this one returns.
                countdown->pauseKept = false;
                GameFlow::OpenPause();
                co_return;
            }
            // Reached when a screen that is not waited out has come up, such as the defeat screen,
            // or when nothing holds the pause but the director is not in its playing state.
            LogTool_LogPlain(std::string(kPauseDroppedText) + (holding != nullptr ? holding : kDirectorHoldsRun));
            break;
        }
        countdown->pauseKept = false;
    }

    // Keeps the pause asked while the countdown or a switch holds it (true), on the countdown, which
    // cancels it with its own count; false without a countdown.
    bool OpKeepPause(const char* holding)
    {
        auto* countdown = static_cast<ResumeCountdown*>(ve::Object_FindObjectOfType(managed::ClassGetSystemType(managed::ClassOf<ResumeCountdown>())));
        if (!Live(countdown))
            return false;
        // A second request joins the one already waiting, so repeated presses during a countdown
        // start one routine and open one pause.
        if (countdown->pauseKept)
            return true;
        countdown->pauseKept = true;
        LogTool_LogPlain(std::string(kPauseKeptText) + holding);
        (void)ve::MonoBehaviour_StartCoroutine(countdown, OpKeptPauseSteps(countdown).Get());
        return true;
    }


    // The save the options edit; a missing store or save is a null-reference error.
    SaveData* OpOptionsSave()
    {
        // The pointer is fetched anew by each caller and not stored on the screen, so an edit goes
        // to the save the store holds at that moment.
        DataStore* store = DataStore::GetInstance();
        if (!Live(store) || store->save == nullptr)
            managed::RaiseNullReference("no data store or save for the options");
        return store->save;
    }

    // Sets the whole local rotation, not a step from the current one, so repeated calls with one
    // value leave the handle in place.
    void OpShowAngle(ve::Transform* handle, float angle)
    {
        if (Live(handle))
            ve::Transform_set_localRotation(handle, ve::Quaternion_Euler(0.0f, 0.0f, angle));
    }

    void OpShowSwitch(ve::Transform* handle, bool on, bool reversed = false) { OpShowAngle(handle, GameFlow::SwitchAngle(on, reversed)); }
    void OpShowKnob(ve::Transform* handle, float value) { OpShowAngle(handle, value * GameFlow::kKnobTurn); }

    // Just the first touch is read. On false the position is left as the caller set it.
    bool OpTouchPosition(ve::Vector2& position)
    {
        if (ve::Input_get_touchCount() < 1)
            return false;
        position = ve::Input_GetTouch(0).m_Position;
        return true;
    }

    // One knob's drag: the volume follows the horizontal movement; a lost touch ends the drag and
    // leaves the value as the last frame set it.
    void OpDragStep(OptionsScreen* self, bool& dragging, float SaveData::*volume, void (*const GameServices::*live)(float), ve::Transform* knob)
    {
        ve::Vector2 position{};
        if (!OpTouchPosition(position))
        {
            // Clearing the flag stops Update from calling this again, so the warning is logged
            // once for a lost touch and not each frame.
            dragging = false;
            ve::Debug_LogWarningMessage(Text(GameFlow::kOptionsNoTouchText));
            return;
        }
        // The finger travel that covers the whole range, in pixels: a dragRange of 0.3 on a screen
        // 1000 wide gives 300. Moving 150 to the right from a volume of 0.2 gives 0.2 + 0.5 = 0.7,
        // and moving 300 gives 1.2, clamped to 1.
        const float width = self->dragRange * float(ve::Screen_get_width());
        // Movement is measured from where the drag began, not from the last frame, so bringing the
        // finger back restores the starting value. A width of 0 counts as no movement and avoids
        // the division.
        const float moved = width > 0.0f ? (position.x - self->dragStart.x) / width : 0.0f;
        const float value = std::clamp(self->dragStartValue + moved, 0.0f, 1.0f);
        SaveData* save = OpOptionsSave();
        // The save in memory changes with each step, while the sound board follows at once if its
        // service is there. Writing the save is left to Close.
        save->*volume = value;
        if (GameFlow::Services().*live != nullptr)
            (GameFlow::Services().*live)(value);
        OpShowKnob(knob, value);
    }

    // Starting one knob ends the other's drag, because both share dragStart and dragStartValue;
    // two drags at once would measure from each other's origin.
    void OpBeginDrag(OptionsScreen* self, bool& dragging, bool& other, float SaveData::*volume)
    {
        dragging = true;
        other = false;
        self->dragStartValue = OpOptionsSave()->*volume;
        ve::Vector2 position{};
        // A press that did not come from a touch, such as a mouse click, cannot be followed, so
        // the drag ends before its first step.
        if (!OpTouchPosition(position))
        {
            dragging = false;
            ve::Debug_LogWarningMessage(Text(GameFlow::kOptionsNoTouchText));
            return;
        }
        self->dragStart = position;
    }

    void OpToggleInt(int32_t& value) { value = GameFlow::ToggledValue(value); }

    managed::Iterator OpReplaySteps(OptionsScreen* self)
    {
        (void)self;
        // The tutorial's done mark is cleared and flushed before the launch scene loads, so that
        // scene finds it cleared.
        ve::PlayerPrefs_SetInt(Text(GameNames::kTutorialDoneKey), 0);
        ve::PlayerPrefs_Save();
        const GameServices& services = GameFlow::Services();
        if (GameFlow::ScreenStackPresent())
        {
            ve::Transform* parent = ve::Transform_get_parent(ve::Component_get_transform(services.getUIScreenStack()));
            if (Live(parent))
            {
                // Destroying the parent takes the stack and its screens with it, since children go
                // with their object.
                ve::Object_Destroy(ve::Component_get_gameObject(parent));
            }
            else
            {
                // The stack's own object is then the kept root that carries the screens: it goes, or
                // the screen now open (this one) would stay over the tutorial, and the launch's
                // root would stand down for it.
                LogTool_Log(GameFlow::kOptionsStackNoParentText, 5, 12);
                ve::Object_Destroy(ve::Component_get_gameObject(services.getUIScreenStack()));
            }
        }
        else
        {
            LogTool_Log(GameFlow::kOptionsNoStackText, 5, 12);
        }
        AnalyticsFacade* facade = AnalyticsFacade::GetInstance();
        if (Live(facade))
        {
            ve::Transform* own = ve::Component_get_transform(facade);
            ve::Transform* parent = ve::Transform_get_parent(own);
            if (Live(parent))
            {
                // The facade is detached first, or destroying its parent would destroy it as well.
                // It is kept while the object that carried it goes.
                ve::Transform_SetParent(own, nullptr);
                ve::Object_Destroy(ve::Component_get_gameObject(parent));
            }
            else
            {
                LogTool_Log(GameFlow::kOptionsFacadeNoParentText, 5, 12);
            }
        }
        else
        {
            LogTool_Log(GameFlow::kOptionsNoFacadeText, 5, 12);
        }
        co_yield ve::SceneManager_LoadSceneAsync(Text(GameNames::kLaunchScene));
        if (!GameFlow::ScreenStackPresent())
            LogTool_Log(GameFlow::kOptionsNoStackAfterLoadText, 5, 12);
    }

    // The loading screen is opened before the load and closed after it, so it covers the change of
    // scene.
    managed::Iterator OpReturnToMenuSteps()
    {
        GameFlow::OpenScreen(GameNames::kLoadingScreen);
        co_yield ve::SceneManager_LoadSceneAsync(Text(GameNames::kMenuScene));
        // Set after the load, so a run frozen at 0 does not move on behind the loading screen.
        // Without this step the menu would inherit the stopped clock.
        GameFlow::SetGameTimeScale(1.0f);
        (void)GameFlow::CloseScreen(GameNames::kLoadingScreen);
        GameFlow::OpenScreen(GameNames::kMenuScreen);
    }
}

namespace GameFlow
{
    // The angle is positive when exactly one of the two flags is set: on and not reversed gives
    // kSwitchOnAngle, on and reversed gives its negative.
    float SwitchAngle(bool on, bool reversed) { return (on != reversed) ? kSwitchOnAngle : -kSwitchOnAngle; }

    // Widening to 64 bits keeps the addition from overflowing at the largest int32. 0 becomes 1
    // and 1 becomes 0; other stored values fall back by parity, so 4 gives 1 and 5 gives 0.
    int32_t ToggledValue(int32_t value) { return int32_t((int64_t(value) + 1) % 2); }

    // An options screen that exists but sits under an inactive parent does not count as shown.
    bool OptionsPanelShown()
    {
        auto* options = static_cast<OptionsScreen*>(ve::Object_FindObjectOfType(managed::ClassGetSystemType(managed::ClassOf<OptionsScreen>())));
        return Live(options) && ActiveInHierarchy(ve::Component_get_gameObject(options));
    }

    bool EscapeWithoutTutorial() { return ve::Input_GetKeyDown(kEscapeKey) && !TutorialRunning(); }

    managed::Object* ReturnToMenuRoutine() { return OpReturnToMenuSteps().Get(); }

    void FreezeRun()
    {
        const GameServices& services = GameFlow::Services();
        // In mouse control the cursor is released so that it can reach the pause's buttons.
        if (services.getInputHubControlMode != nullptr && services.getInputHubControlMode() == OpkMouseControlMode)
            ve::Cursor_set_lockState(OpkCursorUnlocked);
        GameFlow::SetGameTimeScale(0.0f);
        // Just the sound board is muted. The saved volume stays as it was, which lets QuitToMenu
        // restore it from FlowData.
        if (services.setSoundBoardEffectsVolume != nullptr)
            services.setSoundBoardEffectsVolume(0.0f);
        LogTool_LogPlain(std::string(kPauseFrozenText) + RunFigures());
    }

    // Gives a tail for a log line, and an empty text without a director, so the caller can append
    // it unchecked.
    std::string RunFigures()
    {
        GameDirector* director = GameDirector_Find();
        if (director == nullptr)
            return "";
        char figures[160];
        const GameServices& services = GameFlow::Services();
        const bool health = Live(director->player) && services.getPlayerStatsHealth != nullptr;
        // A health of -1.00 marks an unknown value, when the player is not live or the service is
        // missing: ", at run time 12.50, distance 340.00, health -1.00". The text is cut if it
        // would outgrow the buffer.
        std::snprintf(figures, sizeof figures, ", at run time %.2f, distance %.2f, health %.2f", double(director->runTime), double(director->distance),
                      health ? double(services.getPlayerStatsHealth(director->player)) : -1.0);
        return figures;
    }

    bool PauseScreenOpen() { return OpScreenOpen(GameNames::kPauseScreen); }

    const char* ScreenHoldingPause()
    {
        // The run's other screens, each of which answers the player's hands itself: the pause
        // waits for the run to play again rather than open under one of them.
        static constexpr const char* kHolding[] = {GameNames::kContinueScreen, GameNames::kCountdownScreen, GameNames::kEnemyCardScreen,
                                                   GameNames::kPowerUpCardScreen, GameNames::kLevelEndScreen, GameNames::kDefeatScreen,
                                                   GameNames::kResultScreen};
        // The first open screen in the list's order is returned, as the very pointer from
        // GameNames that OpWaitsOut compares with.
        for (const char* name : kHolding)
            if (OpScreenOpen(name))
                return name;
        // A screen switch under way (the continue offer coming in as the runner falls) holds it too.
        const GameServices& services = GameFlow::Services();
        // Asked after the screens, so an open screen is named in preference to a switch. That
        // matters to OpenPause: a continue offer already open refuses the pause, while a switch
        // alone lets it be kept.
        if (GameFlow::ScreenStackPresent() && services.getUIScreenStackSwitching != nullptr && services.getUIScreenStackSwitching(services.getUIScreenStack()))
            return kSwitchHoldsPause;
        return nullptr;
    }

    void OpenPause()
    {
        if (const char* holding = ScreenHoldingPause())
        {
            // A request that could be waited out but finds no live countdown to carry it falls
            // through and is refused like the others.
            if (OpWaitsOut(holding) && OpKeepPause(holding))
                return;
            LogTool_LogPlain(std::string(kPauseHeldText) + holding);
            return;
        }
        // What follows the countdown is recorded and flushed before the pause opens, so the choice
        // is in place whichever way the player leaves that screen.
        ve::PlayerPrefs_SetString(Text(GameNames::kAfterCountdownKey), Text(GameNames::kAfterCountdownResume));
        ve::PlayerPrefs_Save();
        GameFlow::OpenScreen(GameNames::kPauseScreen);
    }
}

// Names the first reason found, from the most specific to the least: a screen, then the stopped
// clock, then the director. Null means that nothing holds the run.
const char* GameFlow::WhatHoldsTheRun()
{
    if (PauseScreenOpen())
        return GameNames::kPauseScreen;
    if (const char* holding = ScreenHoldingPause())
        return holding;
    // An exact comparison is enough here, as FreezeRun sets the clock to exactly 0; a slowed clock
    // does not count as stopped.
    if (TimeScaler* clock = TimeScaler::GetInstance(); Live(clock) && TimeScaler_GetTimeScale(clock) == 0.0f)
        return kClockHoldsRun;
    // The director is looked for first because OpRunPlays is also false without one, and a scene
    // with no director has no run to hold.
    if (GameDirector_Find() != nullptr && !OpRunPlays())
        return kDirectorHoldsRun;
    return nullptr;
}

void OptionsScreen_ctor(OptionsScreen* self) { self->dragRange = 0.3f; }

void OptionsScreen::Start()
{
    RefreshAll();
    MarkVisited();
}

void OptionsScreen::RefreshAll()
{
    SaveData* save = OpOptionsSave();
    OpShowSwitch(environmentSwitch, save->altVisuals);
    OpShowSwitch(qualitySwitch, save->optionFlag2);
    // Reversed here and in ToggleButtonMode alike: a stored 0 shows the on angle. Changing one
    // without the other would make the handle jump when the screen is next refreshed.
    OpShowSwitch(buttonModeSwitch, save->optionToggle2 != 0, true);
    OpShowSwitch(extraSwitch, save->optionToggle3 != 0);
    OpShowSwitch(tiltSwitch, save->controlToggle != 0);
    // The numbering runs against the order of the knobs: level 2 is the music and level 1 the
    // effects, in the drags as well.
    OpShowKnob(musicKnob, save->optionLevel2);
    OpShowKnob(effectsKnob, save->optionLevel1);
}

void OptionsScreen::MarkVisited()
{
    // Once the mark is set, later visits neither flush the preferences nor log again.
    if (ve::PlayerPrefs_GetInt(Text(GameNames::kOptionsVisitedKey), 0) != 0)
        return;
    ve::PlayerPrefs_SetInt(Text(GameNames::kOptionsVisitedKey), 1);
    ve::PlayerPrefs_Save();
    LogTool_Log(GameFlow::kOptionsVisitedText, 6, 12);
}

void OptionsScreen::Update()
{
    if (GameFlow::EscapeWithoutTutorial())
        Close();
    // At most one of the two flags is set, because OpBeginDrag clears the other.
    if (draggingEffects)
        OpDragStep(this, draggingEffects, &SaveData::optionLevel1, &GameServices::setSoundBoardEffectsVolume, effectsKnob);
    if (draggingMusic)
        OpDragStep(this, draggingMusic, &SaveData::optionLevel2, &GameServices::setSoundBoardMusicVolume, musicKnob);
}

void OptionsScreen::Close()
{
    // The quality switch takes effect here and not when it is pressed, so flipping it back and
    // forth costs nothing. The engine's level is changed just when it differs from the wanted one.
    const bool high = OpOptionsSave()->optionFlag2;
    const int32_t level = ve::QualitySettings_GetQualityLevel();
    if (high && level != GameFlow::kHighQualityLevel)
    {
        ve::QualitySettings_SetQualityLevel(GameFlow::kHighQualityLevel, true);
        LogTool_Log(GameFlow::kOptionsHighQualityText, 1, 12);
    }
    else if (!high && level != GameFlow::kLowQualityLevel)
    {
        ve::QualitySettings_SetQualityLevel(GameFlow::kLowQualityLevel, true);
        LogTool_Log(GameFlow::kOptionsLowQualityText, 1, 12);
    }
    // One write covers the switches and volumes changed since the screen opened.
    DataStore_Save();
    GameFlow::OpenScreen(GameNames::kMenuScreen);
}

void OptionsScreen::ToggleEnvironment()
{
    SaveData* save = OpOptionsSave();
    save->altVisuals = !save->altVisuals;
    OpShowSwitch(environmentSwitch, save->altVisuals);
}

// Changes the saved choice and its handle; the engine's quality level stays as it is until Close.
void OptionsScreen::ToggleQuality()
{
    SaveData* save = OpOptionsSave();
    save->optionFlag2 = !save->optionFlag2;
    OpShowSwitch(qualitySwitch, save->optionFlag2);
}

void OptionsScreen::ToggleTilt()
{
    SaveData* save = OpOptionsSave();
    OpToggleInt(save->controlToggle);
    OpShowSwitch(tiltSwitch, save->controlToggle != 0);
}

void OptionsScreen::ToggleButtonMode()
{
    SaveData* save = OpOptionsSave();
    OpToggleInt(save->optionToggle2);
    OpShowSwitch(buttonModeSwitch, save->optionToggle2 != 0, true);
}

void OptionsScreen::ToggleExtra()
{
    SaveData* save = OpOptionsSave();
    OpToggleInt(save->optionToggle3);
    OpShowSwitch(extraSwitch, save->optionToggle3 != 0);
}

void OptionsScreen::BeginEffectsDrag() { OpBeginDrag(this, draggingEffects, draggingMusic, &SaveData::optionLevel1); }
void OptionsScreen::BeginMusicDrag() { OpBeginDrag(this, draggingMusic, draggingEffects, &SaveData::optionLevel2); }
// The volume needs no final step: the last OpDragStep already put it in the save.
void OptionsScreen::EndEffectsDrag() { draggingEffects = false; }
void OptionsScreen::EndMusicDrag() { draggingMusic = false; }

void OptionsScreen::ReplayTutorial() { (void)ve::MonoBehaviour_StartCoroutine(this, ReplayTutorialRoutine()); }

managed::Object* OptionsScreen::ReplayTutorialRoutine()
{
    ve::RequireReceiver(this);
    return OpReplaySteps(this).Get();
}

// Freezes the clock and mutes the effects but opens no screen; OpenPauseScreen does the reverse.
void PauseControl::Pause() { GameFlow::FreezeRun(); }

void PauseControl::OpenPauseScreen() { GameFlow::OpenPause(); }

void PauseControl::QuitToMenu()
{
    const GameServices& services = GameFlow::Services();
    // Both services are required together: restoring the volume without being able to stop the
    // sounds would let the run's muted effects be heard again.
    if (services.soundBoardStopAll != nullptr && services.setSoundBoardEffectsVolume != nullptr)
    {
        // The sounds stop before the volume comes back from the pause's 0, so none of them is
        // heard over the way to the menu.
        services.soundBoardStopAll();
        services.setSoundBoardEffectsVolume(FlowData::EffectsVolume());
    }
    if (FlowData::AnalyticsPresent())
        FlowData::LogEvent(GameFlow::kLeaveRunEvent, GameFlow::kLeaveRunParameter, GameFlow::kLeaveRunQuit);
    else
        LogTool_Log(GameFlow::kPauseNoFacadeText, 5, 12);
    // The run is left: a countdown counting it back in (the pause's resume pressed just before)
    // stops, or its end would open the HUD over the lobby and resume a run that is gone.
    auto* countdown = static_cast<ResumeCountdown*>(ve::Object_FindObjectOfType(managed::ClassGetSystemType(managed::ClassOf<ResumeCountdown>())));
    if (Live(countdown))
        countdown->CancelCountdown();
    // The pause control goes with its run's scene; the routine runs on the screen stack, which the
    // menu load keeps, so its steps after the load still run.
    ve::MonoBehaviour* host = GameFlow::ScreenStackPresent() ? services.getUIScreenStack() : this;
    (void)ve::MonoBehaviour_StartCoroutine(host, GameFlow::ReturnToMenuRoutine());
}

// The last condition keeps a repeated press of the key from asking for a second pause over the
// open one.
void PauseControl::Update()
{
    // A run's HUD hears the escape key itself (it opens the pause and resumes from it), so the key
    // is the pause control's only in a scene without one.
    // No stack (the one of a tutorial that was left is gone, the menu's not yet loaded): no pause
    // to open.
    if (GameFlow::EscapeWithoutTutorial() && !GameFlow::HudPresent() && GameFlow::ScreenStackPresent() && !GameFlow::PauseScreenOpen())
        OpenPauseScreen();
}

void DeclareOptionsPauseClasses(managed::Image* image)
{
    using namespace managed;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();
    // Looked up for ReplayTutorialRoutine, whose C++ return type is a plain managed object and
    // does not tell the runtime that it is an enumerator.
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");

    auto options = DeclareClass<OptionsScreen>(image, "", "OptionsScreen", behaviour);
    options.Field("extraSwitch", &OptionsScreen::extraSwitch);
    options.Field("tiltSwitch", &OptionsScreen::tiltSwitch);
    options.Field("buttonModeSwitch", &OptionsScreen::buttonModeSwitch);
    options.Field("environmentSwitch", &OptionsScreen::environmentSwitch);
    options.Field("qualitySwitch", &OptionsScreen::qualitySwitch);
    options.Field("musicKnob", &OptionsScreen::musicKnob);
    options.Field("musicKnobPivot", &OptionsScreen::musicKnobPivot);
    options.Field("effectsKnob", &OptionsScreen::effectsKnob);
    options.Field("effectsKnobPivot", &OptionsScreen::effectsKnobPivot);
    options.Field("draggingMusic", &OptionsScreen::draggingMusic);
    options.Field("draggingEffects", &OptionsScreen::draggingEffects);
    options.Field("dragStart", &OptionsScreen::dragStart);
    options.Field("dragStartValue", &OptionsScreen::dragStartValue);
    options.Field("dragRange", &OptionsScreen::dragRange);
    options.InstanceMethod<&OptionsScreen_ctor>(".ctor");
    options.Method<&OptionsScreen::Start>("Start", kMethodPrivate);
    options.Method<&OptionsScreen::RefreshAll>("RefreshAll");
    options.Method<&OptionsScreen::MarkVisited>("MarkVisited");
    options.Method<&OptionsScreen::Update>("Update", kMethodPrivate);
    options.Method<&OptionsScreen::Close>("Close");
    options.Method<&OptionsScreen::ToggleEnvironment>("ToggleEnvironment");
    options.Method<&OptionsScreen::ToggleQuality>("ToggleQuality");
    options.Method<&OptionsScreen::ToggleTilt>("ToggleTilt");
    options.Method<&OptionsScreen::ToggleButtonMode>("ToggleButtonMode");
    options.Method<&OptionsScreen::ToggleExtra>("ToggleExtra");
    options.Method<&OptionsScreen::BeginEffectsDrag>("BeginEffectsDrag");
    options.Method<&OptionsScreen::BeginMusicDrag>("BeginMusicDrag");
    options.Method<&OptionsScreen::EndEffectsDrag>("EndEffectsDrag");
    options.Method<&OptionsScreen::EndMusicDrag>("EndMusicDrag");
    options.Method<&OptionsScreen::ReplayTutorial>("ReplayTutorial");
    options.Method<&OptionsScreen::ReplayTutorialRoutine>("ReplayTutorialRoutine").Returns(enumerator);

    auto pause = DeclareClass<PauseControl>(image, "", "PauseControl", behaviour);
    DeclareSingletonMembers(pause);
    pause.Method<&PauseControl::Pause>("Pause");
    pause.Method<&PauseControl::OpenPauseScreen>("OpenPauseScreen");
    pause.Method<&PauseControl::QuitToMenu>("QuitToMenu");
    pause.Method<&PauseControl::Update>("Update", kMethodPrivate);
}
