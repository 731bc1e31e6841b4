// Path strings.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Files/PathNameUtility.h"

namespace
{
    // Converts to std::string by pointer and size, so googletest can compare and print the
    // results.
    std::string S(const core::string& s) { return std::string(s.c_str(), s.size()); }
    core::string C(const char* s) { return core::string(s); }
}

// Exactly one slash may end up between two non-empty parts, whether neither, one or both bring
// their own. An empty part adds no slash.
TEST(PathNameUtility, AppendPathName)
{
    struct Case { const char* a; const char* b; const char* joined; };
    for (const Case& c : { Case{ "a/", "/b", "a/b" }, Case{ "a", "b", "a/b" }, Case{ "", "b", "b" }, Case{ "a", "", "a" },
                           Case{ "a/", "b", "a/b" }, Case{ "a", "/b", "a/b" }, Case{ "/", "b", "/b" }, Case{ "", "", "" } })
        EXPECT_EQ(c.joined, S(AppendPathName(C(c.a), C(c.b)))) << c.a << " + " << c.b;
}

// Only a dot in the last component counts, so "dir.x/file" has no extension, and with several dots
// the last one decides. A name that starts with its only dot is all extension, and a trailing dot
// is removed although the extension is empty.
TEST(PathNameUtility, Extensions)
{
    struct Case { const char* path; const char* extension; const char* without; };
    for (const Case& c : { Case{ "dir.x/file", "", "dir.x/file" }, Case{ "file.tar.gz", "gz", "file.tar" }, Case{ "a/b.txt", "txt", "a/b" },
                           Case{ "noext", "", "noext" }, Case{ "a/.hidden", "hidden", "a/" }, Case{ "trailing.", "", "trailing" } })
    {
        EXPECT_EQ(c.extension, S(GetPathNameExtension(C(c.path)))) << c.path;
        EXPECT_EQ(c.without, S(DeletePathNameExtension(C(c.path)))) << c.path;
    }
    EXPECT_EQ("a/b.txt", S(AppendPathNameExtension(C("a/b"), C("txt"))));
    // An empty extension must not leave a dot behind.
    EXPECT_EQ("a/b", S(AppendPathNameExtension(C("a/b"), C(""))));
}

// Components are split at single slashes, so a trailing or doubled slash yields an empty
// component. "/a" without its last component stays "/", which keeps the root.
TEST(PathNameUtility, Components)
{
    struct Case { const char* path; const char* last; const char* withoutLast; const char* withoutFirst; };
    for (const Case& c : { Case{ "a/b/c", "c", "a/b", "b/c" }, Case{ "a/b/", "", "a", "b/" }, Case{ "/a", "a", "/", "a" },
                           Case{ "name", "name", "", "" }, Case{ "a//b", "b", "a", "/b" }, Case{ "///", "", "", "//" },
                           Case{ "", "", "", "" } })
    {
        EXPECT_EQ(c.last, S(GetLastPathNameComponent(C(c.path)))) << c.path;
        EXPECT_EQ(c.withoutLast, S(DeleteLastPathNameComponent(C(c.path)))) << c.path;
        EXPECT_EQ(c.withoutFirst, S(GetPathWithoutFirstComponent(C(c.path)))) << c.path;
    }
}

// One leading slash is removed, but a double slash and a lone "/" stay as they are.
TEST(PathNameUtility, StripLeadingSlashAndSeparators)
{
    struct Case { const char* path; const char* stripped; };
    for (const Case& c : { Case{ "/a", "a" }, Case{ "//a", "//a" }, Case{ "/", "/" }, Case{ "a", "a" } })
        EXPECT_EQ(c.stripped, S(StripLeadingSlash(C(c.path)))) << c.path;
    // The conversion edits the text in place, hence an array and not a literal.
    char text[] = "a\\b\\c/d";
    ConvertSeparatorsToSlashes(text);
    EXPECT_STREQ("a/b/c/d", text);
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_FALSE(IsPathSeparator('\\'));
}

// With atStart true the prefix must open the path, otherwise it may occur further in. Slashes
// after it are dropped as well, and a path without a match comes back unchanged.
TEST(PathNameUtility, SkipAndReplacePrefixes)
{
    struct Case { const char* path; const char* prefix; bool atStart; const char* result; };
    for (const Case& c : { Case{ "/base/dir/file", "/base", true, "dir/file" }, Case{ "/other/file", "/base", true, "/other/file" },
                           Case{ "x/base//file", "base", false, "file" }, Case{ "no/match", "zzz", false, "no/match" } })
        EXPECT_EQ(c.result, S(SkipPathPrefix(C(c.path), c.prefix, strlen(c.prefix), c.atStart))) << c.path;

    // Backslashes in the path match and come out as slashes, and a trailing slash on the old
    // prefix makes no difference.
    EXPECT_EQ("new/dir/file", S(ReplacePathPrefix(C("old\\dir\\file"), C("old"), C("new"))));
    EXPECT_EQ("new/dir/file", S(ReplacePathPrefix(C("old/dir/file"), C("old/"), C("new"))));
}
