/*
 * Checks URI parsing, reference resolution, redirects, escaping and loopback detection with tables
 * of inputs and exact results. Resolution is tested on parsed references and redirects on plain
 * texts. Absolute URIs are tested both for the parts they yield and for the malformed authorities
 * they refuse.
 */
#include <gtest/gtest.h>

#include "ManagedApi/VeltoWebRequestModule/UriReference.h"

namespace
{
    // EXPECT is used here because the fatal ASSERT macros need a function returning void; a failed
    // parse is reported and the resolution still runs.
    std::string Resolve(const char* base, const char* reference)
    {
        UriReference b, r;
        EXPECT_TRUE(ParseUriReference(base, b));
        EXPECT_TRUE(ParseUriReference(reference, r));
        return UriAbsoluteText(ResolveUriReference(b, r));
    }
}

// The normal and abnormal examples of RFC 3986 section 5.4.
TEST(UriReference, ResolvesTheReferenceExamples)
{
    const char* base = "http://a/b/c/d;p?q";
    // With ../../../g the merged path is /b/c/../../../g; the third step up finds nothing left to
    // remove, so the result is /g. In g;x=1/../y the whole segment g;x=1 goes, parameter included.
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},
        {"//g", "http://g/"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"}, {";x", "http://a/b/c/;x"}, {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"},
        {"..", "http://a/b/"}, {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../g", "http://a/g"}, {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"}, {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."}, {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"},
        {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"}, {"g;x=1/../y", "http://a/b/c/y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, Resolve(base, c.first)) << c.first;
}

TEST(UriReference, RedirectToKeepsHostForRootedPathsAndReplacesTheLastSegment)
{
    std::string result, error;
    ASSERT_TRUE(WebRequestRedirectTo("http://Example.com:8080/a/b?q=1", "/x", result, error));
    EXPECT_EQ("http://example.com:8080/x", result);
    ASSERT_TRUE(WebRequestRedirectTo("http://example.com/a/b", "y", result, error));
    EXPECT_EQ("http://example.com/a/y", result);
    // A location with its own scheme replaces the base entirely; the scheme comes out in lower
    // case and the empty path as a slash.
    ASSERT_TRUE(WebRequestRedirectTo("http://example.com/a/b", "HTTPS://other.org", result, error));
    EXPECT_EQ("https://other.org/", result);
    EXPECT_FALSE(WebRequestRedirectTo("not absolute", "y", result, error));
    EXPECT_EQ("Invalid URI: The format of the URI could not be determined.", error);
    // Redirect locations are not escaped first, so a raw space makes them invalid.
    EXPECT_FALSE(WebRequestRedirectTo("http://example.com/", "bad location", result, error));
}

TEST(UriReference, LoopbackHostsAndEscapedTexts)
{
    // 127.0.0 fails for having three parts, 127.0.0.1.example for a fifth part that is no number.
    const std::pair<const char*, bool> cases[] = {
        {"http://localhost/x", true}, {"http://127.4.5.6:80/", true}, {"http://[::1]:8080/", true}, {"file:///tmp/a", true},
        {"http://128.0.0.1/", false}, {"http://127.0.0/", false}, {"http://example.com/", false}, {"http://127.0.0.1.example/", false},
    };
    for (const auto& [text, loopback] : cases)
    {
        UriReference uri;
        ASSERT_TRUE(ParseAbsoluteUri(text, uri)) << text;
        EXPECT_EQ(loopback, UriIsLoopback(uri)) << text;
    }
    EXPECT_EQ("a%20b%C3%A9%25zz%41", UriEscapeText("a b\xC3\xA9%zz%41", true));
    EXPECT_EQ("a%20b%zz", UriEscapeText("a b%zz", false));
    UriReference uri;
    ASSERT_TRUE(ParseAbsoluteUri("HTTP://Host:8/a/./b/../c?q=1#f", uri));
    EXPECT_EQ("/a/c?q=1", UriPathAndQuery(uri));
    EXPECT_EQ("#f", UriFragmentText(uri));
    EXPECT_EQ("host", UriHost(uri));
    // The space is escaped before parsing, so this text fails for its missing scheme; the next one
    // fails for its empty host.
    EXPECT_FALSE(ParseAbsoluteUri("no scheme", uri));
    EXPECT_FALSE(ParseAbsoluteUri("http:///path", uri));
}

TEST(UriReference, AbsoluteUrisNeedAHostAndADigitPort)
{
    UriReference uri;
    // In order: a bracket that is not closed, text between the bracket and the path, a letter in
    // the port, a bracket inside a name.
    for (const char* bad : {"http://[bad", "http://[::1]x/", "http://host:80x/", "http://ho[st/"})
        EXPECT_FALSE(ParseAbsoluteUri(bad, uri)) << bad;
    for (const char* good : {"http://[::1]:8080/", "http://user@host:80/", "file:///x"})
        EXPECT_TRUE(ParseAbsoluteUri(good, uri)) << good;
}
