#pragma once
// The three-step countdown on its own screen before play continues after a pause, a card screen or
// a revival. It runs on engine time, so it counts while the game clock is stopped. At its end it
// either resumes the paused run or starts play again through the director's StartGame, as the
// after-countdown preference says (GameNames::kAfterCountdownResume / kAfterCountdownPlay; the
// pause, the cards and the player's revival write it). Any other value is warned about at the start
// and at the end, and neither happens. Every finished countdown closes the loading screen.
// CancelCountdown stops a countdown under way (its routines end without acting) and closes the
// pause's and the countdown's screens; leaving a run for the menu cancels it.
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace GameFlow
{
    // Logged (colour 4, size 18) with the value when the choice is neither resume nor play.
    inline constexpr const char* kUnknownChoiceText = "ResumeCountdown: no after-countdown choice: ";
    inline constexpr const char* kResumedText = "ResumeCountdown: resumed, the game clock at 1";
}

class ResumeCountdown : public VeltoEngine::MonoBehaviour
{
public:
    managed::Array* digits;  // GameObject[], at least three
    float stepDelay;         // [1] seconds of engine time per picture
    // A pause asked while the countdown counted waits on this component for the run to play again
    // (GameFlow::OpenPause); cancelling the countdown drops it.
    bool pauseKept;

    void StartCountdown();
    void CancelCountdown();
    void HideDigits();
    void PrepareAfterCountdown();
    void FinishCountdown();
    managed::Object* CountdownRoutine();  // IEnumerator
};
void ResumeCountdown_ctor(ResumeCountdown* self);

void DeclareResumeCountdownClasses(managed::Image* image);
