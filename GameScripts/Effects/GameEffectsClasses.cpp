#include "GameScripts/Effects/GameEffectsScripts.h"

#include "GameScripts/Play/GamePlayScripts.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // One line per file of the effects library's scripts.
    void GameEffectsDeclareClasses(managed::Image* image)
    {
        (void)image;
    }
}

void RegisterGameEffectsScripts()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterGamePlayScripts();  // the classes below come first
    managed::RegisterImageContents("Assembly-CSharp.dll", &GameEffectsDeclareClasses);
}
