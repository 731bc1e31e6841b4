#pragma once
// The application shell's folder services that the file layer needs: the bundle, library, caches and
// documents folders and the exclude-from-backup attribute. The shell installs its functions at
// start-up; until then the defaults below answer (the folder of the running program as the bundle,
// XDG-style folders under HOME for the others, and no backup attribute).
#include "Runtime/Utilities/CoreString.h"

struct PlatformFolderHooks
{
    core::string (*dataBundlePath)();
    core::string (*libraryPath)();
    core::string (*cachesPath)();
    core::string (*documentsPath)();
    bool (*setFileExcludedFromBackup)(const char* path, bool excluded);
};

void SetPlatformFolderHooks(const PlatformFolderHooks& hooks);
void ResetPlatformFolderHooks();

core::string VeltoDataBundlePath();
core::string VeltoLibraryPath();
core::string VeltoCachesPath();
core::string GetDocumentsPath();
[[nodiscard]] bool SetFileExcludedFromBackup(const char* path, bool excluded);
