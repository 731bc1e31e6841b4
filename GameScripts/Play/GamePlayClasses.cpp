#include "GameScripts/Play/GamePlayScripts.h"

#include "GameScripts/Game/GameScripts.h"
#include "GameScripts/Play/Input/ControlScheme.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "GameScripts/Play/Input/TouchControls.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // One line per file of the play library's scripts.
    void GamePlayDeclareClasses(managed::Image* image)
    {
        (void)image;
        DeclareControlSchemeClasses(image);
        DeclareTouchControlsClasses(image);
        DeclareInputHubClasses(image);
    }
}

void RegisterGamePlayScripts()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterGameScripts();  // the classes the play scripts derive from and call come first
    managed::RegisterImageContents("Assembly-CSharp.dll", &GamePlayDeclareClasses);
}
