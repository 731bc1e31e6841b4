/*
 * Both entry points test their own shown flag and their own request, then share one helper that
 * calls the platform's dialog service and sets the flag passed by reference.
 */
#include "Runtime/Misc/DebuggerWait.h"

#include <cstdlib>

#include "Runtime/Misc/MiscServices.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
    bool s_NativeDebuggerDialogShown = false;
    bool s_ManagedDebuggerDialogShown = false;

    void DebuggerDialogClosed() {}

    void ShowDebuggerDialog(const char* message, bool& shown)
    {
        const MiscServices& services = GetMiscServices();
        if (services.showNativeDialog != nullptr)
            services.showNativeDialog(message, &DebuggerDialogClosed);
        // Set even when no dialog service is installed, so a request made too early uses up its
        // one showing until ResetDebuggerDialogsShown is called.
        shown = true;
    }
}

void WaitForNativeDebuggerIfAsked()
{
    if (!s_NativeDebuggerDialogShown && kBootWaitForNativeDebugger.Get())
        ShowDebuggerDialog("You can attach a native debugger now if you want", s_NativeDebuggerDialogShown);
}

void WaitForManagedDebuggerIfAsked()
{
    if (s_ManagedDebuggerDialogShown)
        return;
    // Only the variable's presence counts, so a value of "0" asks for the dialog too.
    if (std::getenv("VELTO_GIVE_CHANCE_TO_ATTACH_DEBUGGER") != nullptr || kBootWaitForManagedDebugger.Get())
        ShowDebuggerDialog("You can attach a managed debugger now if you want", s_ManagedDebuggerDialogShown);
}

bool WasNativeDebuggerDialogShown() { return s_NativeDebuggerDialogShown; }
bool WasManagedDebuggerDialogShown() { return s_ManagedDebuggerDialogShown; }

void ResetDebuggerDialogsShown()
{
    s_NativeDebuggerDialogShown = false;
    s_ManagedDebuggerDialogShown = false;
}
