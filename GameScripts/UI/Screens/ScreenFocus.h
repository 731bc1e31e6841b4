#pragma once
// Two small components of the game's screens ("Assembly-CSharp.dll", global namespace):
// - ScreenFocus, on a screen's root beside its UIScreen: the menus work with the keyboard through
//   the event system's navigation. When the screen shows (its show event calls SelectFirst) the
//   event system selects the screen's preferred control, or the first interactable control under
//   the screen's content; every frame while the content is active and nothing shown is selected
//   (the selected control was hidden with its overlay, or the mouse clicked beside every control),
//   or the selected control lies on a canvas sorted below the screen's (a card shown over the
//   tutorial's panel), it does the same, so the arrows always have a control to move from and
//   Return presses one on what is drawn on top.
// - CoinBalanceLabel, on a text: shows the save's coin balance in decimal and follows it while it
//   changes (the lobby's balance, after a purchase or a claimed reward too).
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

class ScreenFocus : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::GameObject* firstSelected;  // the preferred control; null: the first one found
};

// The control SelectFirst selects: the preferred one when it is active and interactable, else the
// first active interactable selectable under the screen's content (the root's first child); null
// when the content is inactive or holds none.
VeltoEngine::GameObject* ScreenFocus_FindFirst(ScreenFocus* self);
void ScreenFocus_SelectFirst(ScreenFocus* self);
void ScreenFocus_Update(ScreenFocus* self);

class CoinBalanceLabel : public VeltoEngine::MonoBehaviour
{
public:
    int32_t shown;  // [-1] the balance the text shows; -1 before the first
};

void CoinBalanceLabel_Update(CoinBalanceLabel* self);

void DeclareScreenFocusClasses(managed::Image* image);
