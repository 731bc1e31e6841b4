/*
 * Joins, splits and rebases path strings by plain character work. Most results are built by
 * finding a slash or dot with LastIndexOf and copying a range with Sub, so the arguments stay
 * unchanged; ConvertSeparatorsToSlashes is the one that edits its argument. The splitting
 * functions look for "/" alone, so a path with backslashes has to be converted before it reaches
 * them.
 */
#include "Runtime/Files/PathNameUtility.h"
#include <cstring>

namespace
{
    // Position of the last occurrence of c in [0, end), or -1.
    long LastIndexOf(const core::string& s, char c, long end)
    {
        const char* p = s.c_str();
        for (long i = end - 1; i >= 0; --i)
            if (p[i] == c)
                return i;
        return -1;
    }

    core::string Sub(const core::string& s, size_t pos, size_t n)
    {
        return core::string(s.c_str() + pos, n);
    }

    core::string WithSlashes(const core::string& s)
    {
        core::string r(s.c_str(), s.size());
        for (size_t i = 0; i < r.size(); ++i)
            if (r[i] == '\\')
                r[i] = '/';
        return r;
    }
}

core::string AppendPathName(const core::string& a, const core::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const bool aSlash = a.c_str()[a.size() - 1] == '/';
    const bool bSlash = b.c_str()[0] == '/';
    core::string r(a.c_str(), a.size());
    // Drops one of the two slashes: "a/" and "/b" give "a/b". Further slashes stay, so "a//" and
    // "/b" give "a//b".
    if (aSlash && bSlash)
        r.append(b.c_str() + 1, b.size() - 1);
    else
    {
        if (!aSlash && !bSlash)
            r.append("/", 1);
        r.append(b.c_str(), b.size());
    }
    return r;
}

core::string AppendPathNameExtension(const core::string& path, const core::string& extension)
{
    if (extension.empty())
        return path;
    core::string r(path.c_str(), path.size());
    r.append(".", 1);
    r.append(extension.c_str(), extension.size());
    return r;
}

// A dot counts only after the last slash: in "dir.d/file" the dot at 3 lies before the slash at 5,
// so the answer is -1. A name that starts with its dot, such as ".config", has an extension dot at
// 0.
static long ExtensionDot(const core::string& path)
{
    long dot = LastIndexOf(path, '.', (long)path.size());
    long slash = LastIndexOf(path, '/', (long)path.size());
    if (dot < 0 || slash >= dot)
        return -1;
    return dot;
}

// An empty result can mean no dot or a final dot: "name" and "name." both give it.
core::string GetPathNameExtension(const core::string& path)
{
    long dot = ExtensionDot(path);
    if (dot < 0)
        return core::string();
    return Sub(path, dot + 1, path.size() - dot - 1);
}

core::string DeletePathNameExtension(const core::string& path)
{
    long dot = ExtensionDot(path);
    if (dot < 0)
        return path;
    return Sub(path, 0, dot);
}

// A path that ends in a slash has an empty last component.
core::string GetLastPathNameComponent(const core::string& path)
{
    long slash = LastIndexOf(path, '/', (long)path.size());
    if (slash < 0)
        return path;
    return Sub(path, slash + 1, path.size() - slash - 1);
}

// Ignores trailing slashes and the run of slashes before the last component: "a/b//" gives "a".
// "/a" gives "/", while "a" and "///" give an empty string.
core::string DeleteLastPathNameComponent(const core::string& path)
{
    const char* p = path.c_str();
    long a = (long)path.size() - 1;
    while (a >= 0 && p[a] == '/')
        --a;
    if (a < 0)
        return core::string();
    long b = LastIndexOf(path, '/', a);
    if (b < 0)
        return core::string();
    long c = b - 1;
    while (c >= 0 && p[c] == '/')
        --c;
    if (c < 0)
        return core::string("/");
    return Sub(path, 0, c + 1);
}

core::string GetPathWithoutFirstComponent(const core::string& path)
{
    const char* slash = strchr(path.c_str(), '/');
    if (slash == nullptr)
        return core::string();
    return core::string(slash + 1);
}

core::string StripLeadingSlash(const core::string& path)
{
    const char* p = path.c_str();
    // "/a" becomes "a", but "/" alone and a path that starts with "//" come back as they are.
    if (path.size() > 1 && p[0] == '/' && p[1] != '/')
        return core::string(p + 1, path.size() - 1);
    return path;
}

void ConvertSeparatorsToSlashes(char* path)
{
    for (; path != nullptr && *path; ++path)
        if (*path == '\\')
            *path = '/';
}

// Matches bytes, not whole components: skipping "Data" from "DataBase/x" leaves "Base/x". If the
// start must match and does not, the path returns untouched; if a search finds nothing, leading
// slashes are still removed.
core::string SkipPathPrefix(const core::string& path, const char* prefix, size_t prefixLength, bool matchAtStart)
{
    const char* p = path.c_str();
    const char* rest = p;
    if (matchAtStart)
    {
        if (path.size() < prefixLength || strncmp(p, prefix, prefixLength) != 0)
            return path;
        rest = p + prefixLength;
    }
    else
    {
        const char* found = prefixLength == 0 ? p : nullptr;
        for (size_t i = 0; found == nullptr && i + prefixLength <= path.size(); ++i)
            if (strncmp(p + i, prefix, prefixLength) == 0)
                found = p + i;
        if (found != nullptr)
            rest = found + prefixLength;
    }
    while (*rest == '/')
        ++rest;
    return core::string(rest);
}

core::string ReplacePathPrefix(const core::string& path, const core::string& oldBase, const core::string& newBase)
{
    core::string p = WithSlashes(path);
    core::string o = WithSlashes(oldBase);
    core::string n = WithSlashes(newBase);
    // Only the length of oldBase is used, so the path must lie under it: "/a/b/c" with "/a/b" and
    // "/x" gives "/x/c". The minimum keeps the copy inside a shorter path.
    size_t skip = o.size() < p.size() ? o.size() : p.size();
    return AppendPathName(n, core::string(p.c_str() + skip, p.size() - skip));
}
