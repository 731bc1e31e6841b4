/*
 * Puts the classes of the user-interface scripts into the image "Assembly-CSharp.dll".
 * RegisterGameUIScripts first lets the effects library register its scripts, then hands the
 * runtime a single callback; that callback passes the image it is given to one declare function
 * after another. A static flag turns later calls into no-ops, so several callers can ask for the
 * registration without the callback being handed over twice.
 */
#include "GameScripts/UI/GameUIScripts.h"

#include "GameScripts/Effects/GameEffectsScripts.h"
#include "GameScripts/UI/Achievements/AchievementPopup.h"
#include "GameScripts/UI/Achievements/AchievementScreen.h"
#include "GameScripts/UI/Menu/CharacterList.h"
#include "GameScripts/UI/Menu/CollectionScreen.h"
#include "GameScripts/UI/Menu/DailyRewardScreen.h"
#include "GameScripts/UI/Menu/ItemInfoCard.h"
#include "GameScripts/UI/Menu/LeaderboardPanel.h"
#include "GameScripts/UI/Menu/LobbyScreen.h"
#include "GameScripts/UI/Screens/GameUIRoot.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "GameScripts/UI/Screens/ScreenFocus.h"
#include "GameScripts/UI/Screens/SingleInstanceGuard.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "GameScripts/UI/Inventory/InventoryPanel.h"
#include "GameScripts/UI/Hud/ContinueScreen.h"
#include "GameScripts/UI/Hud/GameHud.h"
#include "GameScripts/UI/Hud/GameOverScreen.h"
#include "GameScripts/UI/Hud/HudControls.h"
#include "GameScripts/UI/Hud/HudPlayerWidgets.h"
#include "GameScripts/UI/Shop/ShopCharacterModel.h"
#include "GameScripts/UI/Shop/ShopScreen.h"
#include "GameScripts/UI/Shop/ShopUpgradeEntry.h"
#include "GameScripts/UI/Weapons/WeaponStatusPanel.h"
#include "GameScripts/UI/Tutorial/TutorialDirector.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // One line per file of the UI library's scripts.
    void GameUIDeclareClasses(managed::Image* image)
    {
        // A further script source needs its own call in this list: writing a declare function is
        // not enough, because the image learns of these classes through the calls made here.
        DeclareNamedSpriteClasses(image);
        DeclareUIScreenClasses(image);
        DeclareUIScreenStackClasses(image);
        DeclareSingleInstanceGuardClasses(image);
        DeclareGameUIRootClasses(image);
        DeclareScreenFocusClasses(image);
        DeclareAchievementTabButtonClasses(image);
        DeclareAchievementScreenClasses(image);
        DeclareAchievementPopupClasses(image);
        DeclareWeaponStatusPanelClasses(image);
        DeclareShopScreenClasses(image);
        DeclareShopUpgradeEntryClasses(image);
        DeclareShopCharacterModelClasses(image);
        DeclareInventoryPanelClasses(image);
        DeclareItemInfoCardClasses(image);
        DeclareCollectionClasses(image);
        DeclareDailyRewardClasses(image);
        DeclareLeaderboardPanelClasses(image);
        DeclareLobbyScreenClasses(image);
        DeclareGameHudClasses(image);
        DeclareGameOverScreenClasses(image);
        DeclareContinueScreenClasses(image);
        DeclareHudPlayerWidgetClasses(image);
        DeclareHudControlClasses(image);
        DeclareTutorialClasses(image);
        DeclareCharacterListClasses(image);
    }
}

void RegisterGameUIScripts()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    // Set before the two calls below, so a call that came back into this function while they run
    // would return at once instead of registering a second time.
    s_Registered = true;
    RegisterGameEffectsScripts();  // the classes below come first
    // Just the address of the declare function goes over here; the image it fills arrives as its
    // argument when it is called.
    managed::RegisterImageContents("Assembly-CSharp.dll", &GameUIDeclareClasses);
}
