#pragma once
// The desktop's small services for the shell (SDL2; no SDL type leaves this layer): a modal message
// box, opening a URL with the user's handler, and the clipboard.
#include <string>

// Whether a display server is there to show a window or a message box on: DISPLAY or
// WAYLAND_DISPLAY is set, and SDL_VIDEODRIVER does not name a driver without a display.
bool ShellDisplayExists();

// Shows a modal message box with the buttons (left to right) and blocks until one is chosen; the
// default button also answers the Return and Escape keys. The chosen button's index goes to chosen.
// False when the box cannot be shown (no display, or the window system refused); error then says why.
[[nodiscard]] bool ShellShowMessageBox(const char* title, const char* message, const char* const* buttons, int buttonCount, int defaultButton,
                                       int& chosen, std::string& error);

// Hands the URL to the desktop's URL handler. False with the reason when it could not be handed over.
[[nodiscard]] bool ShellOpenURL(const char* url, std::string& error);

// The clipboard's text: the window system's while video runs (an empty clipboard answers ""), else
// a clipboard of this process, so copy and paste inside the player work headless too.
std::string ShellGetClipboardText();
void ShellSetClipboardText(const char* text);
