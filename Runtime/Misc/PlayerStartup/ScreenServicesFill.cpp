// The screen manager's and the frame rendering's parts of the records below this layer: the player
// loop's render and present steps, the player's cursor calls and the managed API's cursor lock and
// display sizes.
#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"

#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/PlayerStartup/PlayerFrameRendering.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

namespace
{
    const char kOwner[] = "VeltoPlayerStartup";

    void ReleaseCursor(bool release)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->ReleaseCursor(release);
    }

    void SetCursorVisible(bool visible)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SetShowCursor(visible);
    }

    void SetRequestedCursorLock(int mode)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SetCursorLockMode(mode);
    }

    void ChangeCursorLockSuspension(int reason, bool add)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SetCursorLockAllowed(!add, uint32_t(reason));
    }

    int32_t GetCursorLockState()
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr ? screen->GetCursorLockMode() : 0;
    }

    void SetCursorLockState(int32_t mode) { SetRequestedCursorLock(mode); }

    DisplayRecord* FindDisplay(void* display)
    {
        for (int i = 0; i < GetDisplayCount(); ++i)
            if (DisplayRecord* record = GetDisplayRecord(i); record != nullptr && record->screen == display)
                return record;
        return nullptr;
    }

    // The main display's sizes are the screen's; another display's are those its slot was given.
    bool GetDisplaySize(void* display, int32_t* width, int32_t* height)
    {
        ScreenManager* screen = GetScreenManagerPtr();
        DisplayRecord* record = FindDisplay(display);
        if (record == nullptr || width == nullptr || height == nullptr)
            return false;
        if (record == GetDisplayRecord(0) && screen != nullptr)
        {
            *width = screen->GetWidth();
            *height = screen->GetHeight();
            return true;
        }
        *width = record->renderingWidth;
        *height = record->renderingHeight;
        return true;
    }
}

void FillScreenAndFrameServices(PlayerLoopServices& loop, PlayerServices& player, ExportSystemServices& exports)
{
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::PresentBeforeUpdate, kOwner, &RunPresentBeforeUpdateStep);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::RenderFrame, kOwner, &RunRenderFrameStep);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::PresentAfterDraw, kOwner, &RunPresentAfterDrawStep);
    player.releaseCursor = &ReleaseCursor;
    player.setCursorVisible = &SetCursorVisible;
    player.setRequestedCursorLock = &SetRequestedCursorLock;
    player.changeCursorLockSuspension = &ChangeCursorLockSuspension;
    player.destroyScreenManager = &ReleaseScreenManager;
    exports.getCursorLockState = &GetCursorLockState;
    exports.setCursorLockState = &SetCursorLockState;
    exports.getDisplaySystemSize = &GetDisplaySize;
    exports.getDisplayRenderingSize = &GetDisplaySize;
}
