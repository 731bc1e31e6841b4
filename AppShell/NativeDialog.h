#pragma once
// The shell's modal alert, shown while the engine's start waits for a debugger: the title "Debug",
// the message and one "Ok" button. Where a display exists it is the desktop's message box; headless
// (or when the window system refuses the box) the dialog's text goes to the log and its one button,
// the default, is taken at once, so no run blocks.

constexpr const char* kNativeDialogTitle = "Debug";
constexpr const char* kNativeDialogButton = "Ok";

// Returns when the dialog is dismissed. The desktop's message box runs its own event loop, so the
// pump (may be null) runs once after it closes rather than while it waits.
void ShowNativeDialog(const char* message, void (*pump)());
