#include "Runtime/Files/PlatformFolders.h"
#include <cstdlib>
#include <unistd.h>
#include <climits>
#include <cstring>

namespace
{
    core::string ExecutableFolder()
    {
        char buffer[PATH_MAX];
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
        if (home == nullptr || home[0] == 0)
            return core::string();
        core::string r(home);
        r.append(sub, strlen(sub));
        return r;
    }

    core::string DefaultLibrary() { return HomeFolder("/.local/share/velto3d"); }
    core::string DefaultCaches() { return HomeFolder("/.cache/velto3d"); }
    core::string DefaultDocuments() { return HomeFolder("/.local/share/velto3d/Documents"); }
    bool DefaultExclude(const char*, bool) { return true; }

    const PlatformFolderHooks kDefaults = { ExecutableFolder, DefaultLibrary, DefaultCaches, DefaultDocuments, DefaultExclude };
    PlatformFolderHooks gHooks = kDefaults;
}

void SetPlatformFolderHooks(const PlatformFolderHooks& hooks) { gHooks = hooks; }
void ResetPlatformFolderHooks() { gHooks = kDefaults; }

core::string VeltoDataBundlePath() { return gHooks.dataBundlePath(); }
core::string VeltoLibraryPath() { return gHooks.libraryPath(); }
core::string VeltoCachesPath() { return gHooks.cachesPath(); }
core::string GetDocumentsPath() { return gHooks.documentsPath(); }
bool SetFileExcludedFromBackup(const char* path, bool excluded) { return gHooks.setFileExcludedFromBackup(path, excluded); }
