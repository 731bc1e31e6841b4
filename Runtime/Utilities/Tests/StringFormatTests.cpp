/*
 * Pins the exact text, length and memory label that the formatting helpers return, mostly at the
 * edges where their behaviour changes. Results are turned into std::string before they are
 * compared, so a failure prints readable text. The cases are independent of each other and share
 * no state.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // Passes the size along, so a zero byte inside the text would not hide what follows it.
    std::string S(const core::string& s) { return std::string(s.c_str(), s.size()); }
}

TEST(StringFormat, FormatCutsAtTheBufferLimit)
{
    EXPECT_EQ("level3", S(Format("level%d", 3)));
    EXPECT_EQ(kMemString, Format("x").label());
    std::string big(20000, 'y');
    core::string cut = Format("%s", big.c_str());
    // A result holds at most 10239 characters. The next two cases reach exactly that length, 10238
    // plus the '!' and 10239 alone, and lose nothing.
    EXPECT_EQ(10239u, cut.size());
    EXPECT_EQ(10239u, Format("%s!", std::string(10238, 'z').c_str()).size());
    EXPECT_EQ(10239u, Format("%s", std::string(10239, 'z').c_str()).size());
}

// The result is the smaller of the full length and the buffer size, not the count of characters
// stored: size 8 stores seven characters and answers 8. Size 9 is the exact fit for eight
// characters and the terminator.
TEST(StringFormat, SNPrintfTerminatesAndReportsTheSmallerLength)
{
    struct Case { size_t size; const char* expectedText; int expectedResult; };
    const Case cases[] = {
        { 16, "hello 42", 8 }, { 9, "hello 42", 8 }, { 8, "hello 4", 8 }, { 4, "hel", 4 }, { 1, "", 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        char buffer[16];
        // The filler makes a missing terminator visible, as the text would run on into the X
        // characters.
        memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(c.expectedResult, SNPrintf(buffer, c.size, "hello %d", 42));
        EXPECT_STREQ(c.expectedText, buffer);
    }
}

TEST(StringFormat, NumbersToText)
{
    EXPECT_EQ("-2147483648", S(IntToString(INT32_MIN)));
    EXPECT_EQ("4294967295", S(UnsignedIntToString(UINT32_MAX)));
    EXPECT_EQ("-9223372036854775808", S(Int64ToString(INT64_MIN)));
    EXPECT_EQ("18446744073709551615", S(UInt64ToString(UINT64_MAX)));
    EXPECT_EQ("1.500000", S(FloatToString(1.5f)));
    EXPECT_EQ("-0.250000", S(FloatToString(-0.25f)));
    core::string large = FloatToString(3.0e38f);  // 46 characters, well inside the buffer
    EXPECT_EQ(46u, large.size());
    // The value has 39 digits before the point, so the fraction starts at index 39 and 39 + 7
    // gives 46.
    EXPECT_EQ(".000000", S(large.substr(39)));
}

// A unit takes over at half its size, so 512 bytes are already 0.5 KB. One byte below the next
// edge still rounds up within the old unit: 524287 / 1024 is 511.999 and prints as 512.0 KB.
// Gigabytes get two decimals, and a negative size has no number.
TEST(StringFormat, FormatBytesAtTheUnitEdges)
{
    struct Case { long long bytes; const char* text; };
    const Case cases[] = {
        { -1, "Unknown" },        { 0, "0 B" },           { 511, "511 B" },
        { 512, "0.5 KB" },        { 524287, "512.0 KB" }, { 524288, "0.5 MB" },
        { 268435456, "256.0 MB" }, { 536870911, "512.0 MB" }, { 536870912, "0.50 GB" },
        { 5368709120LL, "5.00 GB" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, S(FormatBytes(c.bytes))) << c.bytes;
}

// The nullptr ends the argument list. An index without an argument stays as written, braces
// without a digit vanish, and doubled braces give literal ones.
TEST(StringFormat, PlaceholderTemplates)
{
    EXPECT_EQ("a and b", S(FormatWithPlaceholders("{0} and {1}", "a", "b", nullptr)));
    EXPECT_EQ("{2}", S(FormatWithPlaceholders("{2}", "a", nullptr)));
    EXPECT_EQ("", S(FormatWithPlaceholders("{x}", "a", nullptr)));
    EXPECT_EQ("{0}", S(FormatWithPlaceholders("{{0}}", "a", nullptr)));
    EXPECT_EQ("b!", S(FormatWithPlaceholders("{12}!", "a", "b", nullptr)));  // further digits are ignored
    EXPECT_EQ("{0} kept", S(FormatWithPlaceholders("{0} kept", nullptr)));      // no arguments: unchanged
    EXPECT_EQ("a } b", S(FormatWithPlaceholders("{0} } b", "a", nullptr)));
    EXPECT_EQ("x a", S(FormatWithPlaceholders("x {0", "a", nullptr)));          // no closing brace
    EXPECT_EQ("x {5", S(FormatWithPlaceholders("x {5", "a", nullptr)));

    // The eleventh argument is not taken.
    EXPECT_EQ("9 ", S(FormatWithPlaceholders("{9} {a}", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", nullptr)));

    // An expansion beyond the stack buffer.
    std::string longArg(3000, 'q');
    core::string big = FormatWithPlaceholders("<{0}|{0}>", longArg.c_str(), nullptr);
    // Two copies of 3000 plus three literal characters make 6003, with the bar at 1 + 3000.
    EXPECT_EQ(6003u, big.size());
    EXPECT_EQ('<', big[0]);
    EXPECT_EQ('|', big[3001]);
    EXPECT_EQ('>', big[6002]);
}

TEST(StringFormat, ConcatenationAndJoin)
{
    EXPECT_EQ("ab", S(Append("a", "b")));
    // The result gets the default string label even when its left operand is a temporary
    // allocation.
    core::string temp("x", kMemTempAlloc);
    core::string appended = Append(temp, "y");
    EXPECT_EQ("xy", S(appended));
    EXPECT_EQ(kMemString, appended.label());

    struct Case { const char* a; const char* b; const char* joined; };
    // The separator appears only between two non-empty parts.
    const Case cases[] = { { "a", "b", "a/b" }, { "", "b", "b" }, { "a", "", "a" }, { "", "", "" } };
    for (const Case& c : cases)
        EXPECT_EQ(c.joined, S(Join(c.a, "/", c.b)));
}
