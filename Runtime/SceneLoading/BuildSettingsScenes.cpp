/*
 * Turns a scene name or path into its build index by scanning the listed paths in order, without
 * allocating. Whether the name contains a "/" decides which comparison is used, so a bare name is
 * matched against file names and is not tried against whole paths.
 */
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

    // The end of a file name without its extension (the last "." of the name and what follows).
    const char* WithoutExtension(const char* nameStart, const char* end)
    {
        // Scans backwards, so only the last dot counts: "Boss.v2.unity" ends after "Boss.v2". A
        // name without a dot keeps its full length.
        for (const char* p = end; p > nameStart; --p)
            if (p[-1] == '.')
                return p - 1;
        return end;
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
    if (std::strchr(name, '/') == nullptr)
    {
        for (size_t i = 0; i < scenePaths.size(); ++i)
        {
            // The last component without its extension.
            const char* path = scenePaths[i].c_str();
            const char* slash = std::strrchr(path, '/');
            const char* start = slash != nullptr ? slash + 1 : path;
            const char* end = WithoutExtension(start, path + scenePaths[i].size());
            if (EqualsIgnoringCase(start, size_t(end - start), name, nameLength))
                return int(i);
        }
        return -1;
    }

    for (size_t i = 0; i < scenePaths.size(); ++i)
        if (EqualsIgnoringCase(scenePaths[i].c_str(), scenePaths[i].size(), name, nameLength))
            return int(i);
    // Second pass: the path without its extension and without a leading "Assets/".
    for (size_t i = 0; i < scenePaths.size(); ++i)
    {
        const char* start = scenePaths[i].c_str();
        const char* slash = std::strrchr(start, '/');
        // The search for the dot starts after the last slash, so a dot in a folder name, as in
        // "Assets/v1.2/Boss", is not taken for an extension.
        const char* end = WithoutExtension(slash != nullptr ? slash + 1 : start, start + scenePaths[i].size());
        const size_t length = size_t(end - start);
        // Strips the prefix from the listed path, not from the name asked for:
        // "Assets/Levels/Boss.unity" is cut to "Levels/Boss", which "levels/boss" matches. The
        // test of start[6] keeps a folder such as "AssetsOld" whole.
        if (length >= 6 && EqualsIgnoringCase(start, 6, "assets", 6) && (length == 6 || start[6] == '/'))
            start += length == 6 ? 6 : 7;
        if (EqualsIgnoringCase(start, size_t(end - start), name, nameLength))
            return int(i);
    }
    return -1;
}
