#pragma once
// The game's one way to open a screen by name. The screen stack itself (its screens, the animated
// switch, closing, history) is the game UI's; it is reached through GameServices.
//
// While the stack's switching flag is set the request is dropped (the running switch wins, and
// callers rely on the first request of a frame being the one that opens), with a warning naming the
// screen in the engine's log; otherwise the stack's switch routine for the name starts as a
// coroutine on the stack. Without a registered stack the caller gets a null-reference error.
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace VeltoEngine
{
    class Component;
}

namespace GameScreens
{
    // The start of the warning; the screen's name follows.
    inline constexpr const char* kDroppedDuringSwitchText = "Screen request dropped while a screen switch runs: ";
    // The start of the note of a request held until the running switch ends; the screen's name follows.
    inline constexpr const char* kHeldDuringSwitchText = "Screen request held until the screen switch ends: ";
}

// UIScreenStack.OpenScreen(name): true when the switch started, false when the request was dropped.
bool UIScreenStack_OpenScreen(managed::String* name);

// The request of a screen that must not be lost (the continue offer, the run's defeat and level-end
// screens): opened at once when no switch runs; otherwise held, with a note naming the screen, by a
// routine on the stack that opens it at the first frame the switch is over (on the engine's frames,
// so a stopped game clock does not hold it for ever). True when it opened at once. A held request
// dies with the stack. Without a registered stack the caller gets a null-reference error.
bool UIScreenStack_OpenScreenWhenFree(managed::String* name);

namespace GameScreens
{
    // A screen's button or key takes the screen's one choice (the game UI's UIScreen_TakeChoice):
    // false when the screen the component stands on took a choice since it was shown or is not
    // shown, and the press must do nothing. True without the game UI, or for a component on no screen.
    bool TakeChoice(VeltoEngine::Component* part);
}
