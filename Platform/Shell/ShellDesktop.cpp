/*
 * Offers a few desktop services on top of SDL: a display check, a modal message box, opening a URL
 * and the text clipboard. The message box and the URL call answer false with a reason in the error
 * string, which they leave alone on success. The clipboard goes through SDL while its video
 * subsystem runs and otherwise through a string held by the process.
 */
#include "Platform/Shell/ShellDesktop.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    // A variable set to the empty string counts as not set.
    bool ShellDesktopIsSet(const char* name)
    {
        const char* value = std::getenv(name);
        return value != nullptr && value[0] != '\0';
    }

    bool ShellDesktopVideoRuns() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

    // Text stored here is not handed to SDL when video starts later; from then on the two
    // functions use the system's clipboard instead.
    std::string& ProcessClipboard()
    {
        static std::string text;
        return text;
    }
}

// Judges by the environment alone and starts nothing. With DISPLAY set to ":0" the answer is true,
// but becomes false when SDL_VIDEODRIVER is "dummy", since that driver shows nothing to a user.
bool ShellDisplayExists()
{
    if (!ShellDesktopIsSet("DISPLAY") && !ShellDesktopIsSet("WAYLAND_DISPLAY"))
        return false;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver == nullptr || (std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "evdev") != 0);
}

bool ShellShowMessageBox(const char* title, const char* message, const char* const* buttons, int buttonCount, int defaultButton, int& chosen,
                         std::string& error)
{
    if (!ShellDisplayExists())
    {
        error = "no display";
        return false;
    }
    // A negative count converted to size_t would ask for an enormous vector.
    std::vector<SDL_MessageBoxButtonData> data(size_t(buttonCount > 0 ? buttonCount : 0));
    for (int i = 0; i < buttonCount; ++i)
    {
        // The identifier is the button's index, so the number SDL reports back can be used as the
        // caller's choice directly.
        data[size_t(i)].buttonid = i;
        data[size_t(i)].text = buttons[i];
        data[size_t(i)].flags = i == defaultButton ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0;
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = title;
    box.message = message;
    box.numbuttons = buttonCount;
    box.buttons = data.data();
    // Stays or becomes -1 when no button was pressed. With three buttons and default 2, closing
    // the box therefore gives 2.
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
    {
        error = SDL_GetError();
        return false;
    }
    // A box closed by the window manager chose no button: that is the default one.
    chosen = pressed >= 0 && pressed < buttonCount ? pressed : defaultButton;
    return true;
}

bool ShellOpenURL(const char* url, std::string& error)
{
    if (SDL_OpenURL(url) != 0)
    {
        error = SDL_GetError();
        return false;
    }
    return true;
}

std::string ShellGetClipboardText()
{
    if (!ShellDesktopVideoRuns())
        return ProcessClipboard();
    char* text = SDL_GetClipboardText();
    // Copied into a string first, because SDL's buffer belongs to the caller and is freed on the
    // next line.
    std::string result = text != nullptr ? text : "";
    SDL_free(text);
    return result;
}

void ShellSetClipboardText(const char* text)
{
    if (!ShellDesktopVideoRuns())
    {
        ProcessClipboard() = text != nullptr ? text : "";
        return;
    }
    (void)SDL_SetClipboardText(text != nullptr ? text : "");  // a refused write leaves the clipboard as it was
}
