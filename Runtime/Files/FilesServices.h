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
    // Empty in the player: on this desktop the running program's folder is the bundle.
    core::string (*dataBundlePath)() = nullptr;
    // Empty in the player: on this desktop the folders under HOME are the player's.
    core::string (*libraryPath)() = nullptr;
    // Empty in the player: on this desktop the folders under HOME are the player's.
    core::string (*cachesPath)() = nullptr;
    // Empty in the player: on this desktop the folders under HOME are the player's.
    core::string (*documentsPath)() = nullptr;
    // Empty in the player: this desktop has no backup attribute.
    bool (*setFileExcludedFromBackup)(const char* path, bool excluded) = nullptr;
};

const FilesServices& GetFilesServices();
// Replaces the whole record.
void InstallFilesServices(const FilesServices& services);
// Back to the defaults (all null).
void ResetFilesServices();
