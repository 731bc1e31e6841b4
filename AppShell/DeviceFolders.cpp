/*
 * Works out the application's folders and marks files as excluded from backup.
 * ComputeDeviceFolders is a pure function of three values, ReadDeviceFolders feeds it the
 * environment, and KeptDeviceFolders holds the first result for the three path functions. Changing
 * the variables after that first call has no effect on the paths.
 */
#include "AppShell/DeviceFolders.h"

#include <sys/xattr.h>

#include <cstdlib>

namespace
{
    bool DeviceFoldersIsAbsolute(const char* value) { return value != nullptr && value[0] == '/'; }

    // The base folder: the variable's value when it is an absolute path, else home's default below it.
    std::string DeviceFoldersBase(const char* value, const char* home, const char* defaultBelowHome)
    {
        if (DeviceFoldersIsAbsolute(value))
            return value;
        if (!DeviceFoldersIsAbsolute(home))
            return std::string();
        std::string base(home);
        // Trailing slashes go so that the default joins with one: "/home/user/" gives
        // "/home/user/.local/share".
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        return base + defaultBelowHome;
    }

    std::string DeviceFoldersJoin(const std::string& base, const char* below)
    {
        // An empty base must stay empty; joining would produce a path at the file system's root.
        if (base.empty())
            return std::string();
        std::string path = base;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        path += "/";
        path += kDeviceFoldersApplicationName;
        path += below;
        return path;
    }

    const DeviceFolders& KeptDeviceFolders()
    {
        // The pointers handed out below point into this object, so it must not be recomputed or
        // changed.
        static const DeviceFolders folders = ReadDeviceFolders();
        return folders;
    }

    const char* DeviceFoldersText(const std::string& path) { return path.empty() ? nullptr : path.c_str(); }
}

DeviceFolders ComputeDeviceFolders(const char* dataHome, const char* cacheHome, const char* home)
{
    // Data and cache are resolved separately, so an unusable XDG_CACHE_HOME moves only the caches
    // to their default.
    const std::string data = DeviceFoldersBase(dataHome, home, "/.local/share");
    const std::string cache = DeviceFoldersBase(cacheHome, home, "/.cache");
    DeviceFolders folders;
    folders.documents = DeviceFoldersJoin(data, "/Documents");
    folders.library = DeviceFoldersJoin(data, "/Library");
    folders.caches = DeviceFoldersJoin(cache, "/Caches");
    return folders;
}

DeviceFolders ReadDeviceFolders() { return ComputeDeviceFolders(std::getenv("XDG_DATA_HOME"), std::getenv("XDG_CACHE_HOME"), std::getenv("HOME")); }

namespace appshell
{
    const char* VeltoDocumentsPath() { return DeviceFoldersText(KeptDeviceFolders().documents); }
    const char* VeltoLibraryPath() { return DeviceFoldersText(KeptDeviceFolders().library); }
    const char* VeltoCachesPath() { return DeviceFoldersText(KeptDeviceFolders().caches); }
}

bool VeltoSetExcludeFromBackup(const char* path, bool exclude)
{
    if (path == nullptr)
        return false;
    if (exclude)
    {
        const unsigned char value = 1;
        // Flags of 0 create the attribute or replace it, so excluding a file twice succeeds.
        return setxattr(path, kExcludeFromBackupAttribute, &value, sizeof value, 0) == 0;
    }
    return removexattr(path, kExcludeFromBackupAttribute) == 0;
}

bool SetFileExcludedFromBackup(const char* path, uint32_t mask, uint32_t flags)
{
    const uint32_t kBits = 1 | 8;
    if ((mask & kBits) == 0)
        return true;
    // With 8 in the mask either flag bit is enough: mask 9 with flags 1 sets the attribute.
    if ((mask & 8) != 0)
        return VeltoSetExcludeFromBackup(path, (flags & kBits) != 0);
    // Only bit 1 in the mask: clearing both flags ends the exclusion; anything else leaves it.
    if ((flags & kBits) == 0)
        return VeltoSetExcludeFromBackup(path, false);
    return true;
}
