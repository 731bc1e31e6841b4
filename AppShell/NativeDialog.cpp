/*
 * Puts a message in a desktop message box, or in the log when no box can be shown, then runs the
 * caller's pump once.
 */
#include "AppShell/NativeDialog.h"

#include <string>

#include "Platform/Shell/ShellDesktop.h"
#include "Runtime/Logging/LogAssert.h"

void ShowNativeDialog(const char* message, void (*pump)())
{
    const char* text = message != nullptr ? message : "";
    const char* const buttons[] = {kNativeDialogButton};
    int chosen = 0;
    std::string error;
    if (!ShellDisplayExists() || !ShellShowMessageBox(kNativeDialogTitle, text, buttons, 1, 0, chosen, error))
    {
        // Without a display the box is never tried and error stays empty, so just the text is
        // logged.
        if (!error.empty() && error != "no display")
            LogPrintf("%s: the message box could not be shown (%s)\n", kNativeDialogTitle, error.c_str());
        LogPrintf("%s: %s [%s]\n", kNativeDialogTitle, text, kNativeDialogButton);
    }
    if (pump != nullptr)
        pump();
}
