// The screen manager's parts of the records below it: the input's screen height and the player
// loop's mouse-in-window step.
#include "Runtime/Graphics/Screen/ScreenManager.h"

#include "Runtime/Input/InputServices.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // Looks the manager up on each call, so the pointer installed below stays valid when the
    // instance is replaced; the height is 0 while there is none.
    int32_t ScreenHeight()
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr ? screen->GetHeight() : 0;
    }

    void ProcessMouseInWindowStep()
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->ProcessMouseInWindow();
    }
}

void InstallScreenManagerLayer()
{
    // The current record is fetched, one entry changed and the whole put back, so entries that
    // others have set survive. The player loop's record is handled the same way.
    InputServices input = GetInputServices();
    input.getScreenHeight = &ScreenHeight;
    InstallInputServices(input);
    PlayerLoopServices loop = GetPlayerLoopServices();
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::ProcessMouseInWindow, "VeltoScreenManager", &ProcessMouseInWindowStep);
    InstallPlayerLoopServices(loop);
}

namespace
{
    LayerRegistration s_ScreenManagerLayer({"VeltoScreenManager", &InstallScreenManagerLayer, nullptr, nullptr});
}
