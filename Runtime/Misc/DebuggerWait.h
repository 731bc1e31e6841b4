#pragma once
// The start-up pauses for a debugger: a native dialog with a fixed message, shown at most once per
// process, when the boot option "wait-for-native-debugger" asks for it during the start without
// graphics, and when "wait-for-managed-debugger" or the environment variable
// "VELTO_GIVE_CHANCE_TO_ATTACH_DEBUGGER" (any value) asks for it during the start with graphics.

// Called by the start without graphics.
void WaitForNativeDebuggerIfAsked();
// Called by the start with graphics.
void WaitForManagedDebuggerIfAsked();
// Whether each dialog was shown, and back to not shown (for a player started again in the same
// process).
bool WasNativeDebuggerDialogShown();
bool WasManagedDebuggerDialogShown();
void ResetDebuggerDialogsShown();
