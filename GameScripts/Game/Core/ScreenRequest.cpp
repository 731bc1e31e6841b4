#include "GameScripts/Game/Core/ScreenRequest.h"

#include <string>

#include "GameScripts/Game/Core/GameServices.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

bool UIScreenStack_OpenScreen(managed::String* name)
{
    const GameServices& services = GetGameServices();
    VeltoEngine::MonoBehaviour* stack = services.getUIScreenStack != nullptr ? services.getUIScreenStack() : nullptr;
    if (!VeltoEngine::Object_op_Implicit(stack) || services.getUIScreenStackSwitching == nullptr ||
        services.uiScreenStackOpenScreenRoutine == nullptr)
        managed::RaiseNullReference("Object reference not set to an instance of an object");
    if (services.getUIScreenStackSwitching(stack))
    {
        char* utf8 = managed::StringToUtf8(name);
        const std::string warning = std::string(GameScreens::kDroppedDuringSwitchText) + utf8;
        managed::FreeText(utf8);
        VeltoEngine::Debug_LogWarningMessage(managed::StringNew(warning.c_str()));
        return false;
    }
    (void)VeltoEngine::MonoBehaviour_StartCoroutine(stack, services.uiScreenStackOpenScreenRoutine(stack, name));
    return true;
}
