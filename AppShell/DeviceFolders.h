#pragma once
// The application's folders as the shell answers them, and the backup-exclusion attribute. On this
// desktop the application's sandbox lives under the user's XDG folders: the documents (persistent
// data) and library folders under $XDG_DATA_HOME, the caches (temporary data) under
// $XDG_CACHE_HOME, each in the player's own "velto3d" folder with the device's folder names below
// it (the bundle stays the folder the player was started on). Each path is computed once and kept;
// the strings stay owned by the shell.
#include <cstdint>
#include <string>

// The player's folder below the XDG base folders.
constexpr const char* kDeviceFoldersApplicationName = "velto3d";

struct DeviceFolders
{
    std::string documents;  // <data home>/velto3d/Documents
    std::string library;    // <data home>/velto3d/Library
    std::string caches;     // <cache home>/velto3d/Caches
};

// The folders for the environment's values (any may be null). As the XDG rules say, a base folder
// that is unset, empty or not absolute is replaced by its default under home ("~/.local/share",
// "~/.cache"); without a usable home either, that folder's paths are empty.
DeviceFolders ComputeDeviceFolders(const char* dataHome, const char* cacheHome, const char* home);
// The folders for the process's environment now (XDG_DATA_HOME, XDG_CACHE_HOME, HOME).
DeviceFolders ReadDeviceFolders();

// The shell's answers, kept from their first call for the life of the process. The file layer's
// forwarders of the same names (Runtime/Files/PlatformFolders.h) reach these through its service
// record, so the shell's own live in this namespace.
namespace appshell
{
    // Null when the folder cannot be named (no usable base folder).
    const char* VeltoDocumentsPath();
    const char* VeltoLibraryPath();
    const char* VeltoCachesPath();
}

// The extended attribute that excludes a file from backup. Linux keeps an application's attributes
// in the "user." namespace, so the device's attribute name goes below it.
constexpr const char* kExcludeFromBackupAttribute = "user.com.apple.MobileBackup";

// Exclude true sets the attribute to the single byte 1, false removes it. True when the system call
// succeeded; a file system without extended attributes answers false (so does removing an attribute
// the file does not have).
[[nodiscard]] bool VeltoSetExcludeFromBackup(const char* path, bool exclude);

// The local file system's file-flag setter over the two flag bits 1 and 8: a mask with neither
// changes nothing (true). A mask with 8 sets the attribute when the flags have 1 or 8 and removes it
// otherwise. A mask with only 1 removes the attribute when the flags have neither bit, and otherwise
// changes nothing (true). Else the result is the attribute call's.
[[nodiscard]] bool SetFileExcludedFromBackup(const char* path, uint32_t mask, uint32_t flags);
