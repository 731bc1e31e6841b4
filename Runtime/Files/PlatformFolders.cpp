/*
 * Answers each folder question through the function set in s_FilesServices, or through a Linux
 * default when that member is null. The choice is made again on every call, so a function
 * installed later takes effect from the next call.
 */
#include "Runtime/Files/PlatformFolders.h"
#include "Runtime/Files/FilesServices.h"
#include <cstdlib>
#include <unistd.h>
#include <climits>
#include <cstring>
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(FilesServices)

namespace
{
    core::string ExecutableFolder()
    {
        char buffer[PATH_MAX];
        // readlink does not end the text with a zero, so one byte is held back for it.
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
        if (n <= 0)
            return core::string();
        buffer[n] = 0;
        char* slash = strrchr(buffer, '/');
        if (slash == nullptr)
            return core::string();
        *slash = 0;
        return core::string(buffer);
    }

    core::string HomeFolder(const char* sub)
    {
        const char* home = getenv("HOME");
        // Without this check an empty HOME would give a path at the root, such as
        // "/.cache/velto3d".
        if (home == nullptr || home[0] == 0)
            return core::string();
        core::string r(home);
        r.append(sub, strlen(sub));
        return r;
    }

    core::string DefaultLibrary() { return HomeFolder("/.local/share/velto3d"); }
    core::string DefaultCaches() { return HomeFolder("/.cache/velto3d"); }
    core::string DefaultDocuments() { return HomeFolder("/.local/share/velto3d/Documents"); }
    // Reports success without touching the file, so callers carry on when no service is installed.
    bool DefaultExclude(const char*, bool) { return true; }

    template<class Function>
    Function Either(Function installed, Function fallback) { return installed != nullptr ? installed : fallback; }
}

core::string VeltoDataBundlePath() { return Either(s_FilesServices.dataBundlePath, ExecutableFolder)(); }
core::string VeltoLibraryPath() { return Either(s_FilesServices.libraryPath, DefaultLibrary)(); }
core::string VeltoCachesPath() { return Either(s_FilesServices.cachesPath, DefaultCaches)(); }
core::string GetDocumentsPath() { return Either(s_FilesServices.documentsPath, DefaultDocuments)(); }
bool SetFileExcludedFromBackup(const char* path, bool excluded) { return Either(s_FilesServices.setFileExcludedFromBackup, DefaultExclude)(path, excluded); }
