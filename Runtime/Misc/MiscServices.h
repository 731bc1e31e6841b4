#pragma once
// What the small platform answers of this folder need from the platform layer above: the native
// dialog and the device's system language. Each provider fills its members once at start-up (copy
// the current record, set the members, install it). Without a provider no dialog is shown and the
// system language is unknown.
#include <cstdint>

struct MiscServices
{
    // Shows the platform's native dialog with the message; the completion runs when it is closed.
    // Filled by VeltoAppShell.
    void (*showNativeDialog)(const char* message, void (*completion)()) = nullptr;
    // The engine's system-language value of the device's preferred language.
    // Filled by VeltoAppShell.
    int32_t (*getSystemLanguage)() = nullptr;
};

const MiscServices& GetMiscServices();
// Replaces the whole record.
void InstallMiscServices(const MiscServices& services);
// Back to the defaults (all null).
void ResetMiscServices();
