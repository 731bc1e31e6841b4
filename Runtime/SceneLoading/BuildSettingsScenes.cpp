#include "Runtime/SceneLoading/BuildSettingsScenes.h"

#include <cstring>

namespace
{
    char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

    bool EqualsIgnoringCase(const char* a, size_t aLength, const char* b, size_t bLength)
    {
        if (aLength != bLength)
            return false;
        for (size_t i = 0; i < aLength; ++i)
            if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
                return false;
        return true;
    }
}

BuildSettingsScenes::BuildSettingsScenes()
    : scenePaths(kMemManager)
    , levelNames(kMemManager)
{
}

int BuildSettingsScenes::SceneNameToIndex(const char* name) const
{
    if (name == nullptr)
        return -1;
    const size_t nameLength = std::strlen(name);
    const bool hasDirectory = std::strchr(name, '/') != nullptr;
    for (size_t i = 0; i < scenePaths.size(); ++i)
    {
        const char* path = scenePaths[i].c_str();
        const size_t pathLength = scenePaths[i].size();
        if (hasDirectory)
        {
            if (EqualsIgnoringCase(path, pathLength, name, nameLength))
                return int(i);
            continue;
        }
        // The last component without its extension.
        const char* slash = std::strrchr(path, '/');
        const char* start = slash != nullptr ? slash + 1 : path;
        const char* end = path + pathLength;
        for (const char* p = end; p > start; --p)
            if (p[-1] == '.')
            {
                end = p - 1;
                break;
            }
        if (EqualsIgnoringCase(start, size_t(end - start), name, nameLength))
            return int(i);
    }
    return -1;
}
