// The UI library's layer: its installer fills the game's service record members of the classes this
// library builds (the screen stack, the achievement popup, the screens of the menus and the tutorial). Each part
// of the library adds its members through its own fill function, called here; tests that reset the
// record call InstallGameUILayer() again.
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/UI/Achievements/AchievementPopup.h"
#include "GameScripts/UI/GameUIScripts.h"
#include "GameScripts/UI/Hud/GameHud.h"
#include "GameScripts/UI/Hud/HudControls.h"
#include "GameScripts/UI/Hud/HudPlayerWidgets.h"
#include "GameScripts/UI/Menu/LobbyScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "GameScripts/UI/Shop/ShopScreen.h"
#include "GameScripts/UI/Tutorial/TutorialDirector.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallGameUILayer()
{
    GameServices services = GetGameServices();
    FillScreenStackServices(services);
    FillAchievementPopupServices(services);
    FillShopServices(services);
    FillMenuServices(services);
    FillGameHudServices(services);
    FillHudPlayerWidgetServices(services);
    FillHudControlServices(services);
    FillTutorialServices(services);
    InstallGameServices(services);
}

namespace
{
    LayerRegistration s_GameUILayer({"VeltoGameUI", &InstallGameUILayer, nullptr, nullptr});
}
