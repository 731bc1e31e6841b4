/*
 * Covers the low-level text helpers: number parsing, hex conversion, comparison, prefix and suffix
 * checks, trimming and splitting. Most tests run a table of inputs chosen for their edge cases,
 * such as empty text, signs, bytes above 0x7F and repeated separators. No test depends on another.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Utilities/Word.h"

namespace
{
    // Reduces a comparison result to -1, 0 or 1, so the tables depend on its sign and not on its
    // size.
    int Sign(int v) { return (v > 0) - (v < 0); }
}

TEST(Word, StringToIntAndUInt64)
{
    struct Case { const char* text; int32_t value; };
    // Leading white space and one sign are skipped, and reading stops at the first character that
    // is not a digit. In " - 5" a space follows the sign, so the value is 0. 4294967297 is 2^32 +
    // 1 and wraps to 1.
    const Case cases[] = {
        { "  -42abc", -42 }, { "\t\n\v\f\r+17", 17 }, { "", 0 }, { "abc", 0 }, { "-", 0 },
        { "2147483647", 2147483647 }, { "-2147483648", INT32_MIN }, { "12 34", 12 }, { " - 5", 0 },
        { "4294967297", 1 },  // wraps instead of overflowing
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, StringToInt(c.text)) << "'" << c.text << "'";
    EXPECT_EQ(-42, StringToInt(core::string("  -42abc")));

    // A negative number gives 0 here instead of wrapping to a huge value.
    EXPECT_EQ(0u, StringToUInt64("-5"));
    EXPECT_EQ(0u, StringToUInt64("  -5"));
    EXPECT_EQ(18446744073709551615ull, StringToUInt64("18446744073709551615"));
    EXPECT_EQ(7u, StringToUInt64(" +7x"));
    EXPECT_EQ(0u, StringToUInt64(""));
}

TEST(Word, SimpleStringToFloat)
{
    struct Case { const char* text; float value; int consumed; };
    // The last column is the number of characters used, sign and point included. Exponents are not
    // read, so "7e3" stops after one character, and 0 used means that no number was found.
    const Case cases[] = {
        { "1.5", 1.5f, 3 }, { "-0.25x", -0.25f, 5 }, { "12.", 12.0f, 3 }, { ".5", 0.5f, 2 },
        { "+3", 3.0f, 2 }, { "abc", 0.0f, 0 }, { "7e3", 7.0f, 1 }, { "0.001", 0.001f, 5 },
    };
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, so a count that was never written fails the check.
        int consumed = -1;
        EXPECT_FLOAT_EQ(c.value, SimpleStringToFloat(c.text, &consumed)) << c.text;
        EXPECT_EQ(c.consumed, consumed) << c.text;
    }
    EXPECT_FLOAT_EQ(2.75f, SimpleStringToFloat("2.75"));
}

TEST(Word, HexConversionRoundTrips)
{
    unsigned char bytes[4];
    // The size counts output bytes, so 4 reads eight digits, in either case.
    HexStringToBytes("00fFa17B", 4, bytes);
    EXPECT_EQ(0x00, bytes[0]);
    EXPECT_EQ(0xff, bytes[1]);
    EXPECT_EQ(0xa1, bytes[2]);
    EXPECT_EQ(0x7b, bytes[3]);

    // Three bytes fill six characters; the two X characters left over and the terminator come from
    // this initialiser.
    char text[9] = "XXXXXXXX";
    BytesToHex(bytes, 3, text);
    EXPECT_STREQ("00ffa1XX", text);  // no terminator written
}

TEST(Word, ComparisonsFoldOnlyAsciiLetters)
{
    struct Case { const char* a; const char* b; int cmp; int icmp; };
    // "\xe9" and "\xc9" differ only in bit 0x20, like ASCII letter pairs, yet stay different. "["
    // sorts before "a" even without case, which holds only when folding goes to lower case (0x5B
    // against 0x61, not 0x41). "\x80" sorts after "a" because bytes compare as unsigned.
    const Case cases[] = {
        { "abc", "abc", 0, 0 },   { "abc", "ABC", 1, 0 },  { "abc", "abd", -1, -1 }, { "ab", "abc", -1, -1 },
        { "\xe9", "\xc9", 1, 1 }, { "[", "a", -1, -1 },    { "\x80", "a", 1, 1 },    { "", "", 0, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(c.cmp, Sign(StrCmp(c.a, c.b)));
        EXPECT_EQ(c.icmp, Sign(StrICmp(c.a, c.b)));
    }
    EXPECT_EQ(0, StrNICmp("HelloWorld", "helloThere", 5));
    EXPECT_NE(0, StrNICmp("HelloWorld", "helloThere", 6));
    // The comparison ends at the terminators, even though the limit is larger.
    EXPECT_EQ(0, StrNICmp("ab", "AB", 10));
}

TEST(Word, PrefixesAndSuffixes)
{
    EXPECT_TRUE(BeginsWith("library/file", "library/"));
    EXPECT_FALSE(BeginsWith("Library/file", "library/"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("Library/file", "library/"));
    EXPECT_FALSE(BeginsWith("lib", "library"));
    EXPECT_TRUE(BeginsWith("anything", ""));
    EXPECT_TRUE(BeginsWith(core::string("level0"), "level"));
    EXPECT_FALSE(BeginsWith(core::string("lev"), "level"));

    EXPECT_TRUE(EndsWith("scene.scene", 11, ".scene", 6));
    EXPECT_FALSE(EndsWith("scene.SCENE", 11, ".scene", 6));
    EXPECT_TRUE(EndsWithCaseInsensitive("scene.SCENE", 11, ".scene", 6));
    // A suffix longer than the text is refused; comparing from the end would start before the
    // text.
    EXPECT_FALSE(EndsWith("ty", 2, ".scene", 6));
    EXPECT_FALSE(EndsWithCaseInsensitive("ty", 2, ".scene", 6));
    EXPECT_TRUE(EndsWith(core::string("data.velto3d"), ".velto3d"));
}

TEST(Word, TrimAndSplit)
{
    EXPECT_STREQ("a b", Trim(core::string("  a b \t"), " \t").c_str());
    EXPECT_STREQ("", Trim(core::string(" \t "), " \t").c_str());
    EXPECT_STREQ("", Trim(core::string(""), " ").c_str());
    EXPECT_STREQ("xyx", Trim(core::string("--xyx--"), "-").c_str());

    struct Case { const char* text; int maxParts; std::vector<std::string> parts; };
    // A limit of 0 or less means no limit. Otherwise the last part takes the rest unsplit:
    // "/a//b/c/" with 2 gives "a" and "b/c/", and with a limit of 1 the text stays whole, leading
    // separator included. Repeated separators never give empty parts.
    const Case cases[] = {
        { "/a//b/", 0, { "a", "b" } },
        { "a/b/c", -1, { "a", "b", "c" } },
        { "/a//b/c/", 2, { "a", "b/c/" } },
        { "/a//b/", 1, { "/a//b/" } },
        { "", 1, {} },
        { "///", 0, {} },
        { "a/", 2, { "a" } },
        { "a/b/c/d", 3, { "a", "b", "c/d" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << " max " << c.maxParts);
        std::vector<core::string> parts;
        Split(core::string(c.text), '/', parts, c.maxParts);
        std::vector<std::string> got;
        for (const core::string& p : parts)
            got.push_back(p.c_str());
        EXPECT_EQ(c.parts, got);
    }

    // Split adds to the vector without clearing it, so the old element stays at index 0.
    std::vector<core::string> appended(1, core::string("kept"));
    Split(core::string("x/y/z"), '/', appended, 2);
    ASSERT_EQ(3u, appended.size());
    EXPECT_STREQ("y/z", appended[2].c_str());
}
