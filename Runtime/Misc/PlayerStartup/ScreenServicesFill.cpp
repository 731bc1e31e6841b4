// The screen manager's and the frame rendering's parts of the records below this layer: the player
// loop's render and present steps, the player's cursor calls and the managed API's cursor lock.
#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"

#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/PlayerStartup/PlayerFrameRendering.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

namespace
{
    const char kScreenServicesOwner[] = "VeltoPlayerStartup";

    void ScreenReleaseCursor(bool release)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->ReleaseCursor(release);
    }

    void ScreenSetCursorVisible(bool visible)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SetShowCursor(visible);
    }

    void ScreenSetRequestedCursorLock(int mode)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SetCursorLockMode(mode);
    }

    void ScreenChangeCursorLockSuspension(int reason, bool add)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SetCursorLockAllowed(!add, uint32_t(reason));
    }

    int32_t ScreenGetCursorLockState()
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr ? screen->GetCursorLockMode() : 0;
    }

    void ScreenSetCursorLockState(int32_t mode) { ScreenSetRequestedCursorLock(mode); }
}

void FillScreenAndFrameServices(PlayerLoopServices& loop, PlayerServices& player, ExportSystemServices& exports)
{
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::PresentBeforeUpdate, kScreenServicesOwner, &RunPresentBeforeUpdateStep);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::RenderFrame, kScreenServicesOwner, &RunRenderFrameStep);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::PresentAfterDraw, kScreenServicesOwner, &RunPresentAfterDrawStep);
    player.releaseCursor = &ScreenReleaseCursor;
    player.setCursorVisible = &ScreenSetCursorVisible;
    player.setRequestedCursorLock = &ScreenSetRequestedCursorLock;
    player.changeCursorLockSuspension = &ScreenChangeCursorLockSuspension;
    player.destroyScreenManager = &ReleaseScreenManager;
    exports.getCursorLockState = &ScreenGetCursorLockState;
    exports.setCursorLockState = &ScreenSetCursorLockState;
}
