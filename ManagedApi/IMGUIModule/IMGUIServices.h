#pragma once
// What the GUI module needs from the application shell: the system clipboard behind
// GUIUtility.systemCopyBuffer. The shell fills the members once at start-up (copy the current
// record, set the members, install it). Without a provider the module keeps the text itself.
#include <string>

struct IMGUIServices
{
    // The clipboard's text as UTF-8 ("" when it is empty), and a new text. Null: the module's own
    // copy buffer.
    // Filled by VeltoAppShell.
    std::string (*getSystemCopyBuffer)() = nullptr;
    // Filled by VeltoAppShell.
    void (*setSystemCopyBuffer)(const char* text) = nullptr;
};

const IMGUIServices& GetIMGUIServices();
// Replaces the whole record.
void InstallIMGUIServices(const IMGUIServices& services);
// Back to the defaults (all null).
void ResetIMGUIServices();
