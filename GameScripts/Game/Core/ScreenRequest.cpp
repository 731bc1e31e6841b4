/*
 * Opens screens by name on the registered screen stack, which is reached only through the
 * GameServices function pointers. Both entry points first get a usable stack or raise. With no
 * switch running, each starts the stack's own routine as a coroutine; during a switch, one drops
 * the request with a warning and the other starts a waiting routine that later goes back through
 * UIScreenStack_OpenScreen. The choice check at the end is a separate call into the game UI.
 */
#include "GameScripts/Game/Core/ScreenRequest.h"

#include <string>

#include "GameScripts/Game/Core/GameServices.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // The registered stack; a missing one (or one without its switch members) is a null-reference failure.
    VeltoEngine::MonoBehaviour* RequestStack()
    {
        const GameServices& services = GetGameServices();
        VeltoEngine::MonoBehaviour* stack = services.getUIScreenStack != nullptr ? services.getUIScreenStack() : nullptr;
        // Checking the stack and both switch members together lets the callers use those pointers
        // without tests of their own.
        if (!VeltoEngine::Object_op_Implicit(stack) || services.getUIScreenStackSwitching == nullptr ||
            services.uiScreenStackOpenScreenRoutine == nullptr)
            managed::RaiseNullReference("Object reference not set to an instance of an object");
        return stack;
    }

    std::string RequestName(managed::String* name)
    {
        char* utf8 = managed::StringToUtf8(name);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    // The held request: each end of frame, once the stack's switch is over, it opens (the name is
    // kept as text, so the routine holds no managed string between frames).
    managed::Iterator HeldRequestSteps(std::string name)
    {
        for (;;)
        {
            // The wait comes before the first test, so a held request opens at the end of a frame
            // at the earliest. The stack is fetched anew after each wait, since it may have gone
            // in between.
            co_yield VeltoEngine::NewWaitForEndOfFrame();
            const GameServices& services = GetGameServices();
            VeltoEngine::MonoBehaviour* stack = services.getUIScreenStack != nullptr ? services.getUIScreenStack() : nullptr;
            // A missing stack ends the wait quietly here, whereas RequestStack would raise.
            if (!VeltoEngine::Object_op_Implicit(stack) || services.getUIScreenStackSwitching == nullptr)
                co_return;
            if (!services.getUIScreenStackSwitching(stack))
            {
                (void)UIScreenStack_OpenScreen(managed::StringNew(name.c_str()));
                co_return;
            }
        }
    }
}

bool UIScreenStack_OpenScreen(managed::String* name)
{
    VeltoEngine::MonoBehaviour* stack = RequestStack();
    const GameServices& services = GetGameServices();
    if (services.getUIScreenStackSwitching(stack))
    {
        const std::string warning = std::string(GameScreens::kDroppedDuringSwitchText) + RequestName(name);
        VeltoEngine::Debug_LogWarningMessage(managed::StringNew(warning.c_str()));
        return false;
    }
    (void)VeltoEngine::MonoBehaviour_StartCoroutine(stack, services.uiScreenStackOpenScreenRoutine(stack, name));
    return true;
}

// False here means the request is held, while false from UIScreenStack_OpenScreen means it is
// lost. A caller must not ask again on false, or a second waiting routine starts.
bool UIScreenStack_OpenScreenWhenFree(managed::String* name)
{
    VeltoEngine::MonoBehaviour* stack = RequestStack();
    if (!GetGameServices().getUIScreenStackSwitching(stack))
        return UIScreenStack_OpenScreen(name);
    const std::string text = RequestName(name);
    VeltoEngine::Debug_Log(managed::StringNew((std::string(GameScreens::kHeldDuringSwitchText) + text).c_str()));
    (void)VeltoEngine::MonoBehaviour_StartCoroutine(stack, HeldRequestSteps(text).Get());
    return false;
}

bool GameScreens::TakeChoice(VeltoEngine::Component* part)
{
    const GameServices& services = GetGameServices();
    return services.uiScreenTakeChoice == nullptr || services.uiScreenTakeChoice(part);
}
