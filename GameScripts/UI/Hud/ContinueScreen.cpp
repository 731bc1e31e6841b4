/*
 * Runs the offer to continue a run: each showing writes why the run ended, and the two buttons
 * lead either to the countdown screen or to the director's PlayerDown. Both buttons pass through
 * UIScreen_TakeChoice first and do nothing when it refuses.
 */
#include "GameScripts/UI/Hud/ContinueScreen.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/UI/Menu/MenuSupport.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

void ContinueScreen::OnEnable()
{
    // Without a live text the offer still shows, just without its reason.
    if (GameMenu::Live(reasonText))
        GameMenu::SetText(reasonText, GameFlow::RunEndWords());
}

void ContinueScreen_Accept(ContinueScreen* self)
{
    VeltoEngine::RequireReceiver(self);
    if (!UIScreen_TakeChoice(self))
        return;
    LogTool_Log(ContinueText::kAccepted, 3, 12);
    UIScreenStack* stack = UIScreenStack::GetInstance();
    // By now the choice is taken; a missing stack raises a null reference here, whereas Decline
    // logs a missing director and returns.
    if (!GameMenu::Live(stack))
        managed::RaiseNullReference("no screen stack for the continue");
    UIScreenStack_OpenScreen(stack, managed::StringNew(GameNames::kCountdownScreen));
}

void ContinueScreen_Decline(ContinueScreen* self)
{
    VeltoEngine::RequireReceiver(self);
    // Asked before the director is looked up, so a refused press neither logs nor ends the run.
    if (!UIScreen_TakeChoice(self))
        return;
    GameDirector* director = GameDirector_Find();
    if (director == nullptr)
    {
        LogTool_Log(ContinueText::kNoDirector, 5, 12);
        return;
    }
    LogTool_Log(ContinueText::kDeclined, 3, 12);
    director->PlayerDown();
}

void DeclareContinueScreenClasses(managed::Image* image)
{
    using namespace managed;
    auto screen = DeclareClass<ContinueScreen>(image, "", "ContinueScreen", ClassOf<VeltoEngine::MonoBehaviour>());
    screen.FieldOf("reasonText", &ContinueScreen::reasonText, TypeRef{ClassOf<VeltoEngine::UI::Text>()});
    screen.Method<&ContinueScreen::OnEnable>("OnEnable", kMethodPrivate);
    screen.InstanceMethod<&ContinueScreen_Accept>("Accept");
    screen.InstanceMethod<&ContinueScreen_Decline>("Decline");
}
