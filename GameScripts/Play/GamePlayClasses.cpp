#include "GameScripts/Play/GamePlayScripts.h"

#include "GameScripts/Game/GameScripts.h"
#include "GameScripts/Play/Input/ControlScheme.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "GameScripts/Play/Input/TouchControls.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/AudioModule/AudioModule.h"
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
        DeclarePlayerStatsClasses(image);
        DeclareWeaponGunClasses(image);
        DeclareWeaponClasses(image);
    }
}

void RegisterGamePlayScripts()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterGameScripts();  // the classes the play scripts derive from and call come first
    RegisterAudioModuleImage();  // the guns' and the player's clips
    managed::RegisterImageContents("Assembly-CSharp.dll", &GamePlayDeclareClasses);
}
