#pragma once
// The options screen and the in-game pause.
//
// OptionsScreen edits the player's options in the save (GameData's option fields): two rotary
// knobs set the effects and music volumes live while a finger drags them, five two-position
// switches flip the tilt steering, the button mode, the extra switch, the environment variant and
// the graphics quality. Nothing is written to storage while the screen is open; Close applies the
// quality level and saves the whole progress. ReplayTutorial clears the tutorial-done flag and
// starts the game again from the launch scene.
//
// PauseControl freezes the game clock and mutes the effects (the music plays on), opens the pause
// screen (also on the escape key while no tutorial runs, where no HUD hears the key) and leads back
// to the menu behind the loading screen. The pause screen's show runs its Pause, whatever opened it (the
// P and escape keys, the HUD's pause button, the application going to the background).
#include <cstdint>
#include <string>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace GameFlow
{
    // The switch handle's angle for on; off is its negation (the button-mode switch is reversed).
    inline constexpr float kSwitchOnAngle = -38.0f;
    // Degrees the knob turns for a value of 1.
    inline constexpr float kKnobTurn = -290.0f;
    // The escape key's code.
    inline constexpr int32_t kEscapeKey = 27;
    // The quality levels of the two quality settings.
    inline constexpr int32_t kHighQualityLevel = 2;
    inline constexpr int32_t kLowQualityLevel = 0;
    // The level the game starts at on a software renderer when no level was chosen yet ("Low"):
    // below the high level the look draws at half resolution (PostProcessingBehaviour).
    inline constexpr int32_t kSoftwareRendererQualityLevel = 1;

    inline constexpr const char* kOptionsVisitedText = "Options: first visit";
    inline constexpr const char* kOptionsHighQualityText = "Options: quality level 2";
    inline constexpr const char* kOptionsLowQualityText = "Options: quality level 0";
    inline constexpr const char* kOptionsNoTouchText = "Options: the knob's touch is gone, the drag ends";
    inline constexpr const char* kOptionsNoStackText = "Options: no screen stack";
    inline constexpr const char* kOptionsStackNoParentText = "Options: the screen stack has no parent";
    inline constexpr const char* kOptionsNoFacadeText = "Options: no analytics facade";
    inline constexpr const char* kOptionsFacadeNoParentText = "Options: the analytics facade has no parent";
    inline constexpr const char* kOptionsNoStackAfterLoadText = "Options: no screen stack after the launch scene loaded";

    // The leave-run analytics event, its parameter and its values (the pause's and the level end's).
    inline constexpr const char* kLeaveRunEvent = "leave_run";
    inline constexpr const char* kLeaveRunParameter = "how";
    inline constexpr const char* kLeaveRunQuit = "quit";
    inline constexpr const char* kLeaveRunRestart = "restart";
    inline constexpr const char* kPauseNoFacadeText = "PauseControl: no analytics facade";

    // The angle of a switch showing the value (reversed: the button-mode switch).
    float SwitchAngle(bool on, bool reversed = false);
    // (value + 1) modulo 2 with the sign of the dividend.
    int32_t ToggledValue(int32_t value);
    // An options screen exists and its game object is active (the run's music checks leave the
    // music to it then).
    bool OptionsPanelShown();
    // The escape key went down this frame and no tutorial runs.
    bool EscapeWithoutTutorial();
    // Freezes the run: the cursor freed in the mouse scheme, the game clock at 0, the sound effects
    // muted (the music plays on). PauseControl's Pause; the pause screen's show runs it.
    void FreezeRun();
    // The pause screen is open (its content shown).
    bool PauseScreenOpen();
    // What holds the pause while the run is not in play: the name of the run's open screen that
    // answers the hands itself (the continue offer, a card, the countdown, the level-end or defeat
    // summary), or a screen switch under way; null in play.
    const char* ScreenHoldingPause();
    // In play: writes the countdown's resume choice, saves the preferences and opens the pause
    // screen (PauseControl's OpenPauseScreen, the pause key, the HUD's button and the application
    // going to the background). While ScreenHoldingPause names something, it logs what holds it and
    // opens nothing under it: the screen that is open stays answerable, and the run it holds stays as
    // it is. A pause asked while the resume countdown counts (or the screen switch after it runs) is
    // kept, once, and opens at the first frame the run plays again; another screen taking the run
    // meanwhile (the continue offer, a card, a summary) or the run not playing then drops it.
    void OpenPause();
    // What keeps a card from opening over the run now: the pause, one of the run's screens or a
    // screen switch (ScreenHoldingPause), the game clock stopped, or the director not playing; null
    // while the run plays with nothing over it.
    const char* WhatHoldsTheRun();
    // The run's figures for the log: ", at run time <s>, distance <m>, health <h>" (two decimals;
    // health -1 without a player), empty without a director.
    std::string RunFigures();
    // The return to the menu from a run: the loading screen, an asynchronous single-mode load of
    // the menu, the game clock at 1, the loading screen closed and the menu screen opened.
    managed::Object* ReturnToMenuRoutine();  // IEnumerator
}

class OptionsScreen : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Transform* extraSwitch;
    VeltoEngine::Transform* tiltSwitch;
    VeltoEngine::Transform* buttonModeSwitch;
    VeltoEngine::Transform* environmentSwitch;
    VeltoEngine::Transform* qualitySwitch;
    VeltoEngine::Transform* musicKnob;
    VeltoEngine::Transform* musicKnobPivot;
    VeltoEngine::Transform* effectsKnob;
    VeltoEngine::Transform* effectsKnobPivot;
    bool draggingMusic;
    bool draggingEffects;
    VeltoEngine::Vector2 dragStart;
    float dragStartValue;
    float dragRange;  // [0.3] the share of the screen width a full sweep takes

    void Start();
    void RefreshAll();
    void MarkVisited();
    void Update();
    void Close();
    void ToggleEnvironment();
    void ToggleQuality();
    void ToggleTilt();
    void ToggleButtonMode();
    void ToggleExtra();
    void BeginEffectsDrag();
    void BeginMusicDrag();
    void EndEffectsDrag();
    void EndMusicDrag();
    void ReplayTutorial();
    managed::Object* ReplayTutorialRoutine();  // IEnumerator
};
void OptionsScreen_ctor(OptionsScreen* self);

class PauseControl : public SingletonBehaviour<PauseControl>
{
public:
    void Pause();
    void OpenPauseScreen();
    void QuitToMenu();
    void Update();
};

void DeclareOptionsPauseClasses(managed::Image* image);
