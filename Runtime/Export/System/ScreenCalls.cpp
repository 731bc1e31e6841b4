/*
 * Forwards the script's screen queries and full-screen request to the screen manager, and binds
 * them to their managed names. No state is kept here, so each read asks the manager again.
 */
#include "Runtime/Export/System/ScreenCalls.h"

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"

int32_t ScreenCall_GetWidth() { return GetScreenManager().GetWidth(); }
int32_t ScreenCall_GetHeight() { return GetScreenManager().GetHeight(); }
float ScreenCall_GetDPI() { return GetScreenManager().GetDPI(); }
int32_t ScreenCall_GetScreenOrientation() { return GetScreenManager().GetScreenOrientation(); }
bool ScreenCall_GetFullScreen()
{
    const int mode = GetScreenManager().GetFullscreenMode();
    // One range test works because the full-screen modes are contiguous; a mode added outside it
    // would read as not full screen.
    return mode >= -1 && mode <= 2;
}
// Because the change is applied later, a script reading fullScreen straight afterwards may still
// see the old state.
void ScreenCall_SetFullScreen(bool value) { GetScreenManager().RequestSetFullscreenFromScript(value); }

void RegisterScreenCalls()
{
    RegisterInternalCallFunction("VeltoEngine.Screen::get_width", &ScreenCall_GetWidth);
    RegisterInternalCallFunction("VeltoEngine.Screen::get_height", &ScreenCall_GetHeight);
    RegisterInternalCallFunction("VeltoEngine.Screen::get_dpi", &ScreenCall_GetDPI);
    RegisterInternalCallFunction("VeltoEngine.Screen::GetScreenOrientation", &ScreenCall_GetScreenOrientation);
    RegisterInternalCallFunction("VeltoEngine.Screen::get_fullScreen", &ScreenCall_GetFullScreen);
    RegisterInternalCallFunction("VeltoEngine.Screen::set_fullScreen", &ScreenCall_SetFullScreen);
}
