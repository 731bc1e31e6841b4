#pragma once
// The application shell's folders as the file layer sees them: the bundle, library, caches and
// documents folders and the exclude-from-backup attribute, answered by the members of the file
// service record (Runtime/Files/FilesServices.h) or by their defaults.
#include "Runtime/Utilities/CoreString.h"

core::string VeltoDataBundlePath();
core::string VeltoLibraryPath();
core::string VeltoCachesPath();
core::string GetDocumentsPath();
[[nodiscard]] bool SetFileExcludedFromBackup(const char* path, bool excluded);
