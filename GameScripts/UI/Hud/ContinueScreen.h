#pragma once
// The offer a downed player with an extra life gets ("Assembly-CSharp.dll", global namespace), a
// component on the continue screen's content. The player's death check has already spent the life,
// stopped the game clock and chosen play for the resume countdown; this screen says why the runner
// went down and asks.
//
// Continue opens the countdown screen, whose countdown revives the runner where the run stands (the
// player reset for a new game, then play through the director's start). Declining hands the run to
// the director's game-over step, which opens the mode's game-over summary.
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace ContinueText
{
    inline constexpr const char* kCaption = "Continue the run?";
    inline constexpr const char* kAccepted = "Continue: taken";
    inline constexpr const char* kDeclined = "Continue: declined";
    inline constexpr const char* kNoDirector = "Continue: no game director";
}

namespace VeltoEngine::UI
{
    class Text;
}

class ContinueScreen : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::Text* reasonText;  // why the runner went down (the director's ending words)

    // Each showing of the offer says why the runner went down.
    void OnEnable();
};

// The continue button: the resume countdown, which revives the runner.
void ContinueScreen_Accept(ContinueScreen* self);
// The decline button: the director's game-over step.
void ContinueScreen_Decline(ContinueScreen* self);

void DeclareContinueScreenClasses(managed::Image* image);
