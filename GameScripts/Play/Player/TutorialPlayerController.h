#pragma once
// The tutorial's player: the runner's movement and input with the tutorial's own reactions.
//
// It starts without the runner's set-up (no guns, sounds or character): it keeps its start position
// and glow and subscribes to the input hub one frame later, where the swipes go to its own jumps
// (allowed at any health) and the first item input clears the HUD's first item. A hit costs whole
// hit points and shows the HUD's hit indicator; health drains with speed down to a floor of 20 % of
// its maximum. When its run ends the world stops, and one second later the tutorial director puts it
// back into the run (its run hook brings the world speed back). A hit also runs the actor's damage
// step; the actor's death it may bring plays its effects but never takes the player out of the scene.
#include "GameScripts/Play/Player/PlayerController.h"

namespace GamePlayer
{
    // The pool name of the tutorial player's two sounds.
    inline constexpr const char* kTutorialSoundKey = "TutorialPlayer";
    inline constexpr const char* kTutorialNoShotText = "Tutorial player: hit without a shot record";
    inline constexpr const char* kTutorialNoShotFromText = "Tutorial player: hit without a shot record from ";
    inline constexpr const char* kTutorialNoLoopSoundText = "Tutorial player: no loop sound to stop";
    inline constexpr const char* kTutorialItemClearedText = "Tutorial player: first item cleared";
    inline constexpr const char* kTutorialKeptText = "Tutorial player: kept in the scene after an actor's death";
}

class TutorialPlayerController : public PlayerController
{
public:
    // Whether the body faced forward (raw local yaw below 180) when the last centre jump began.
    bool centreFacing;
};

void TutorialPlayerController_ctor(TutorialPlayerController* self);
// The replaced player operations.
void TutorialPlayerController_Start(TutorialPlayerController* self);
bool TutorialPlayerController_OnHit(TutorialPlayerController* self, managed::Object* hitter, bool force);
bool TutorialPlayerController_CheckDeath(TutorialPlayerController* self);
void TutorialPlayerController_DrainHealth(TutorialPlayerController* self);
void TutorialPlayerController_OnRunHook(TutorialPlayerController* self);
// The actor's despawn step: the player stays in the scene.
void TutorialPlayerController_Despawn(TutorialPlayerController* self);
// IEnumerator: the input subscription one frame after the start, the return to the run after the
// run's end (made by CreateDeferredRoutine), the progress of the current jump.
managed::Object* TutorialPlayerController_SubscribeInputRoutine(TutorialPlayerController* self);
managed::Object* TutorialPlayerController_CreateDeferredRoutine(TutorialPlayerController* self);
managed::Object* TutorialPlayerController_JumpTimer(TutorialPlayerController* self);
// The swipe listeners.
void TutorialPlayerController_JumpLeft(TutorialPlayerController* self);
void TutorialPlayerController_JumpRight(TutorialPlayerController* self);
void TutorialPlayerController_JumpUp(TutorialPlayerController* self);
// One-line actions.
void TutorialPlayerController_ReleaseCharge(TutorialPlayerController* self);
void TutorialPlayerController_NoteTutorialStep18(TutorialPlayerController* self);
void TutorialPlayerController_NoteTutorialStep19(TutorialPlayerController* self);
void TutorialPlayerController_ClearFirstItem(TutorialPlayerController* self);

void DeclareTutorialPlayerControllerClasses(managed::Image* image);
