#pragma once
// What the file layer needs from the layers above it: the application shell's folders (bundle,
// library, caches, documents) and the exclude-from-backup attribute. The shell fills the record once
// at start-up; tests install doubles and reset it after.
#include "Runtime/Utilities/CoreStringFwd.h"

struct FilesServices
{
    // The application shell's folder services. Each null member answers with its default: the
    // folder of the running program as the bundle, XDG-style folders under HOME for the others, and
    // no backup attribute (setting it succeeds without effect).
    // The bundle folder: the player's --bundle folder (its streaming assets and data).
    // Filled by VeltoAppShell.
    core::string (*dataBundlePath)() = nullptr;
    // Filled by VeltoAppShell.
    core::string (*libraryPath)() = nullptr;
    // Filled by VeltoAppShell.
    core::string (*cachesPath)() = nullptr;
    // Filled by VeltoAppShell.
    core::string (*documentsPath)() = nullptr;
    // Filled by VeltoAppShell.
    bool (*setFileExcludedFromBackup)(const char* path, bool excluded) = nullptr;
};

const FilesServices& GetFilesServices();
// Replaces the whole record.
void InstallFilesServices(const FilesServices& services);
// Back to the defaults (all null).
void ResetFilesServices();
