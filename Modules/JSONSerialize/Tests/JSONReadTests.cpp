// The JSON reader: parse errors, member lookup, the conversions of every scalar, the range rule
// for integers, vectors, versions and the engine value types.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/JSONSerialize/JSONWrite.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

// Builds the string from pointer and length, so characters after an embedded zero would still take
// part in the comparison.
static std::string JSONReadString(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

// A substring search over the captured messages, so a test can name the telling part of a message
// without its full wording.
static bool JSONReadLogged(const LogMessageCapture& log, const std::string& text)
{
    for (const std::string& message : log.messages)
        if (message.find(text) != std::string::npos)
            return true;
    return false;
}

// Text that does not parse gives the "JSON parse error: " prefix and a reason. Text that parses
// but whose root is an array or a number gives a message of its own without that prefix.
TEST(JSONRead, CreateFromTextReportsParseErrorsWordForWord)
{
    struct Row
    {
        const char* text;
        const char* error;
    };
    // Comments and trailing commas are refused, and so is a UTF-8 byte order mark before the root.
    // A raw control character inside a string is reported as an invalid escape. Whitespace alone
    // counts as an empty document.
    const Row rows[] = {
        {"", "JSON parse error: The document is empty."},
        {"  \n", "JSON parse error: The document is empty."},
        {"[1]", "JSON must represent an object type."},
        {"7", "JSON must represent an object type."},
        {"{}{}", "JSON parse error: The document root must not be followed by other values."},
        {"{\"a\":1,}", "JSON parse error: Missing a name for object member."},
        {"{/*c*/\"a\":1}", "JSON parse error: Missing a name for object member."},
        {"{\"a\":1/*c*/}", "JSON parse error: Missing a comma or '}' after an object member."},
        {"{\"a\":\"x\x01y\"}", "JSON parse error: Invalid escape character in string."},
        {"{\"a\":\"abc", "JSON parse error: Missing a closing quotation mark in string."},
        {"\xEF\xBB\xBF{}", "JSON parse error: Invalid value."},
        {"{\"a\":[1,]}", "JSON parse error: Invalid value."},
    };
    for (const Row& row : rows)
    {
        // The reader parses in place and needs writable memory, so the literal is copied; the
        // extra character is the terminating zero.
        std::vector<char> text(row.text, row.text + strlen(row.text) + 1);
        // A recognisable starting text shows whether the call replaced the error or left it alone.
        core::string error("unchanged");
        JSONRead* reader = CreateJSONReadFromText(text.data(), error, 0);
        EXPECT_EQ(reader, nullptr) << row.text;
        EXPECT_EQ(JSONReadString(error), row.error) << row.text;
        DestroyJSONRead(reader);
    }

    // Success leaves the error text alone; NaN and the infinities are numbers.
    char text[] = "{\"a\":NaN,\"b\":-Infinity, \"c\" : Inf }\r\n\t";
    core::string error("unchanged");
    JSONRead* reader = CreateJSONReadFromText(text, error, 0);
    // The reader is dereferenced below, so a null one has to end the test here instead of just
    // being recorded.
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(JSONReadString(error), "unchanged");
    float a = 0, b = 0, c = 0;
    reader->Transfer(a, "a");
    reader->Transfer(b, "b");
    reader->Transfer(c, "c");
    // NaN is unequal to itself, so an equality check could not pass.
    EXPECT_TRUE(std::isnan(a));
    EXPECT_EQ(b, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(c, std::numeric_limits<float>::infinity());
    DestroyJSONRead(reader);
}

// An object holding "a": arrays nested so that the whole text is depth levels deep.
static std::string JSONReadNestedText(int depth)
{
    // The root object takes one level and the arrays take the rest: depth 3 gives {"a":[[]]},
    // which is the root and two arrays. The depth must be at least 1.
    return "{\"a\":" + std::string(size_t(depth - 1), '[') + std::string(size_t(depth - 1), ']') + "}";
}

// The limit itself is accepted and one level more is refused, for arrays and objects alike. Each
// text is tried through both ways of making a reader, which report failure differently: a null
// pointer in one case, a reader holding an error in the other.
TEST(JSONRead, NestingDeeperThanTheLimitIsRefusedByName)
{
    const std::string tooDeep = "JSON parse error: The document is nested deeper than " + std::to_string(kJSONMaxNestingDepth) + " levels.";
    // Objects count like arrays; the root is the first level.
    std::string objects;
    // Opens one object per allowed level and puts the number 1 into the innermost. With a limit of
    // 3 the text would be {"o":{"o":{"o":1}}}.
    for (int i = 0; i < kJSONMaxNestingDepth; ++i)
        objects += "{\"o\":";
    objects += "1" + std::string(size_t(kJSONMaxNestingDepth), '}');
    struct Row
    {
        const char* name;
        std::string text;
        bool refused;
    };
    const Row rows[] = {
        {"arrays at the limit", JSONReadNestedText(kJSONMaxNestingDepth), false},
        {"objects at the limit", objects, false},
        {"arrays one past the limit", JSONReadNestedText(kJSONMaxNestingDepth + 1), true},
        {"objects one past the limit", "{\"o\":" + objects + "}", true},
        // 200 KB of brackets: neither the parse nor the freeing of the document may go that deep.
        {"100,000 levels", JSONReadNestedText(100000), true},
        {"100,000 levels, never closed", "{\"a\":" + std::string(100000, '['), true},
    };
    for (const Row& row : rows)
    {
        // The texts can be 200,000 characters long, so a failure is labelled with the row's short
        // name.
        SCOPED_TRACE(row.name);
        // In place, as the JSON utility reads.
        std::vector<char> text(row.text.begin(), row.text.end());
        // A vector filled from the string's range has no terminator, and the parser needs one to
        // find the end.
        text.push_back('\0');
        core::string error("unchanged");
        JSONRead* reader = CreateJSONReadFromText(text.data(), error, 0);
        EXPECT_EQ(reader == nullptr, row.refused);
        EXPECT_EQ(JSONReadString(error), row.refused ? tooDeep : "unchanged");
        // The texts start with {"a or {"o, so the character at index 2 is the name of the first
        // member and tells which one to look up.
        if (reader != nullptr)
            EXPECT_NE(reader->GetMember(row.text[2] == 'a' ? "a" : "o"), nullptr);
        DestroyJSONRead(reader);

        // From a copy, as other readers do.
        JSONRead copied(row.text.c_str());
        // The constructor cannot return null, so a refused text shows up as a parse error and a
        // root that is not an object. An accepted text has an empty message.
        EXPECT_EQ(copied.HasParseError(), row.refused);
        EXPECT_EQ(JSONReadString(copied.GetParseErrorMessage()), row.refused ? tooDeep : "");
        EXPECT_EQ(copied.IsRootObject(), !row.refused);
    }
}

// A reader built over bad text can still be asked for members. Each lookup misses, so targets keep
// their values and the last property counts as not read.
TEST(JSONRead, AReaderOverBadTextFindsNothing)
{
    JSONRead reader("{\"a\":1,}");
    EXPECT_TRUE(reader.HasParseError());
    EXPECT_EQ(JSONReadString(reader.GetParseErrorMessage()), "JSON parse error: Missing a name for object member.");
    // The text does contain "a":1 before the stray comma; the value staying 7 shows that nothing
    // parsed before the error is handed out.
    int32_t a = 7;
    reader.Transfer(a, "a");
    EXPECT_EQ(a, 7);
    EXPECT_FALSE(reader.DidReadLastProperty());
    EXPECT_EQ(reader.GetMember("a"), nullptr);
}

// Three cases are kept apart: a missing member leaves the target and counts as not read, a member
// of the wrong kind writes the converted value 0 and counts as read, and a null member still
// exists.
TEST(JSONRead, MissingMembersLeaveTheTargetAndTheFirstOfTwoNamesWins)
{
    JSONRead reader("{\"a\":1,\"a\":2,\"n\":null,\"o\":{}}");
    int32_t value = 9;
    reader.Transfer(value, "missing");
    EXPECT_EQ(value, 9);
    EXPECT_FALSE(reader.DidReadLastProperty());
    // The text has "a" twice, with 1 and then 2. Lookup stops at the first, so the result is 1.
    reader.Transfer(value, "a");
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(reader.DidReadLastProperty());
    // A present member counts as read whatever its kind.
    value = 9;
    reader.Transfer(value, "o");
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(reader.DidReadLastProperty());
    // A null value is still a member, so the lookup returns a node; "b" is not in the text and
    // gives a null pointer.
    EXPECT_NE(reader.GetMember("n"), nullptr);
    EXPECT_EQ(reader.GetMember("b"), nullptr);
}

// Skipping needs both halves, the flag on the member and the option on the reader. With one of
// them absent the member is read as usual.
TEST(JSONRead, SkippableMembersAreLeftAloneOnlyUnderTheSkipOption)
{
    const char* text = "{\"a\":5}";
    int32_t value = 1;
    JSONRead(text, kJSONSkipMarkedValues).Transfer(value, "a", kJSONMetaSkippable);
    EXPECT_EQ(value, 1);
    JSONRead(text, 0).Transfer(value, "a", kJSONMetaSkippable);
    EXPECT_EQ(value, 5);

    // An enclosing member's flags hold for what is read inside it.
    JSONRead nested("{\"o\":{\"b\":true,\"i\":{\"b\":true}}}", kJSONSkipMarkedValues);
    // A skipped member is not entered, so this call has no matching EndMember; one here would
    // unbalance the nesting.
    EXPECT_FALSE(nested.BeginMember("o", kJSONMetaSkippable, "Outer"));
    // The boolean flag is given to the outer member alone, yet the flagless read of "b" inside it
    // turns true into 1.
    ASSERT_TRUE(nested.BeginMember("o", kJSONMetaBoolean, "Outer"));
    uint8_t flag = 7;
    nested.Transfer(flag, "b");
    EXPECT_EQ(flag, 1);
    // Opening the inner object with no flags does not clear the outer boolean flag, so true still
    // reads as 1 one level further down.
    ASSERT_TRUE(nested.BeginMember("i", 0, "Inner"));
    flag = 7;
    nested.Transfer(flag, "b");
    EXPECT_EQ(flag, 1);
    nested.EndMember();
    nested.EndMember();
    flag = 7;
    // After both members are closed the inherited flag is gone. Opened again without it, the same
    // true is read as a plain integer and gives 0.
    ASSERT_TRUE(nested.BeginMember("o", 0, "Outer"));
    nested.Transfer(flag, "b");
    EXPECT_EQ(flag, 0);
    nested.EndMember();
}

// One member "a" holding the JSON text read into a T that starts at `initial`.
template<class T>
static T JSONReadMember(const std::string& valueText, T initial, uint32_t metaFlags = 0)
{
    // A value text of 5 becomes {"a":5}. The joined string is a temporary that dies after this
    // line, which works because this constructor reads from a copy.
    JSONRead reader(("{\"a\":" + valueText + "}").c_str());
    EXPECT_FALSE(reader.HasParseError()) << valueText;
    T value = initial;
    reader.Transfer(value, "a", metaFlags);
    // The member is present in each text built here, so it must count as read even when the
    // conversion refuses the value.
    EXPECT_TRUE(reader.DidReadLastProperty()) << valueText;
    return value;
}

// One value text with the result expected for integer type T. For a refused value the expected
// field repeats the starting value, and a log message is expected as well.
template<class T>
struct JSONIntegerRow
{
    const char* text;
    T expected;
    bool outOfRange;  // then expected is the untouched initial value
};

// Reads each row into a fresh T and checks the result together with the log: a refused value gives
// exactly one message naming the member, an accepted one gives none.
template<class T>
static void CheckJSONIntegerRows(const std::vector<JSONIntegerRow<T>>& rows, T initial, uint32_t metaFlags = 0)
{
    for (const JSONIntegerRow<T>& row : rows)
    {
        // A new capture for each row keeps the message count from including earlier rows.
        LogMessageCapture log;
        T value = JSONReadMember<T>(row.text, initial, metaFlags);
        EXPECT_EQ(value, row.expected) << row.text;
        if (row.outOfRange)
        {
            // The next check indexes the first message, so an empty log must stop here; the
            // assertion leaves the helper and the remaining rows are not run.
            ASSERT_EQ(log.messages.size(), 1u) << row.text;
            EXPECT_NE(log.messages[0].find("member 'a'"), std::string::npos) << log.messages[0];
        }
        else
            EXPECT_TRUE(log.messages.empty()) << row.text;
    }
}

// The starting value 77 appears in no accepted row, so it marks a target that was left alone.
// Other node kinds and text without digits convert to 0 quietly; a number that does not fit is
// refused and logged.
TEST(JSONRead, IntReadsExactNumbersCutsFractionsAndRefusesValuesOutOfRange)
{
    // Fractions are cut toward zero, so -1.5 gives -1. In text, leading whitespace and a sign are
    // accepted and reading stops at the first other character: " -7x" gives -7. 3000000000 is
    // above 2147483647, so 77 stays instead of a wrapped number.
    CheckJSONIntegerRows<int32_t>({
        {"5", 5, false},
        {"-2147483648", INT32_MIN, false},
        {"2147483647", INT32_MAX, false},
        {"1.9", 1, false},
        {"-1.5", -1, false},
        {"-0.5", 0, false},
        {"1e3", 1000, false},
        {"\" -7x\"", -7, false},
        {"\"\\t+12\"", 12, false},
        {"\"abc\"", 0, false},
        {"\"\"", 0, false},
        {"true", 0, false},
        {"null", 0, false},
        {"[1]", 0, false},
        {"3000000000", 77, true},
        {"1e10", 77, true},
        {"-2147483649", 77, true},
        {"\"99999999999\"", 77, true},
        {"\"99999999999999999999999\"", 77, true},
        {"NaN", 77, true},
        {"-Infinity", 77, true},
    }, 77);
}

TEST(JSONRead, NarrowAndUnsignedIntegersKeepTheirValueOutsideTheirRange)
{
    // The fraction is cut before the range is checked: -0.5 becomes 0 and is accepted, while -5 is
    // refused. 4294967296 is one more than the largest value and is not wrapped to 0.
    CheckJSONIntegerRows<uint32_t>({
        {"4294967295", 4294967295u, false},
        {"-0.5", 0u, false},
        {"-5", 77u, true},
        {"4294967296", 77u, true},
    }, 77u);
    // 127.9 is cut to 127 and just fits. Numbers inside text follow the same range rule, so "-129"
    // is refused like a plain 200.
    CheckJSONIntegerRows<int8_t>({
        {"-128", -128, false},
        {"127.9", 127, false},
        {"200", 77, true},
        {"\"-129\"", 77, true},
    }, 77);
    CheckJSONIntegerRows<uint16_t>({
        {"65535", 65535, false},
        {"70000", 77, true},
    }, 77);
    CheckJSONIntegerRows<int16_t>({
        {"-32768", -32768, false},
        {"32768", 77, true},
    }, 77);
    // Without the boolean flag a byte is a plain integer, and true converts to 0, not 1.
    CheckJSONIntegerRows<uint8_t>({
        {"255", 255, false},
        {"true", 0, false},
        {"-1", 77, true},
        {"256", 77, true},
    }, 77);
    // As a boolean byte true and false are 1 and 0.
    CheckJSONIntegerRows<uint8_t>({
        {"true", 1, false},
        {"false", 0, false},
        {"1", 1, false},
    }, 77, kJSONMetaBoolean);
}

TEST(JSONRead, SixtyFourBitIntegersFollowTheSameRuleAndReadHexText)
{
    // Both ends of the range must come through exactly, which a double could not do for
    // 9223372036854775807. One more than that is refused, as are 1e19 and NaN.
    CheckJSONIntegerRows<int64_t>({
        {"9223372036854775807", INT64_MAX, false},
        {"-9223372036854775808", INT64_MIN, false},
        {"1.5", 1, false},
        {"\"123\"", 123, false},
        {"null", 0, false},
        {"false", 0, false},
        {"9223372036854775808", 77, true},
        {"1e19", 77, true},
        {"1e300", 77, true},
        {"NaN", 77, true},
    }, 77);
    // The full unsigned range is read, and -1 is refused instead of wrapping round to the largest
    // value.
    CheckJSONIntegerRows<uint64_t>({
        {"18446744073709551615", UINT64_MAX, false},
        {"-1", 77u, true},
        {"18446744073709551616", 77u, true},
    }, 77u);
    // Under the hex flag the text is exactly sixteen hex digits in either case, lowest byte first:
    // "0100000000000000" is 1, and "efcdab8967452301" is 0x0123456789ABCDEF. Shorter or longer
    // text, or a character that is no hex digit, leaves the target and is logged.
    CheckJSONIntegerRows<int64_t>({
        {"\"0100000000000000\"", 1, false},
        {"\"efcdab8967452301\"", 0x0123456789ABCDEFll, false},
        {"\"EFCDAB8967452301\"", 0x0123456789ABCDEFll, false},
        {"\"01\"", 77, true},
        {"\"zz00000000000000\"", 77, true},
        {"\"010000000000000000\"", 77, true},
    }, 77, kJSONMetaHex64);
}

// Floating point has no refused values: what is too large for a float becomes an infinity of the
// same sign, and nodes that are no number or text give 0.
TEST(JSONRead, FloatsDoublesAndBooleansConvertEveryNodeKind)
{
    struct FloatRow
    {
        const char* text;
        float expected;
    };
    // Text is read more narrowly here than for integers. An exponent inside text is ignored, so
    // "1e3" gives 1, and a leading space stops the reading at once, so " 1" gives 0.
    // 3.4028234663852887e38 must stay the largest float and not tip over into infinity.
    const FloatRow floats[] = {
        {"0.5", 0.5f},
        {"3", 3.0f},
        {"\"2.5\"", 2.5f},
        {"\"-2.5x\"", -2.5f},
        {"\"1e3\"", 1.0f},
        {"\" 1\"", 0.0f},
        {"true", 0.0f},
        {"null", 0.0f},
        {"{}", 0.0f},
        {"1e300", std::numeric_limits<float>::infinity()},
        {"-1e300", -std::numeric_limits<float>::infinity()},
        {"3.4028234663852887e38", std::numeric_limits<float>::max()},
        {"-Infinity", -std::numeric_limits<float>::infinity()},
    };
    // Starting from 7 tells a written 0 apart from a target that was left alone.
    for (const FloatRow& row : floats)
        EXPECT_EQ(JSONReadMember<float>(row.text, 7.0f), row.expected) << row.text;
    EXPECT_TRUE(std::isnan(JSONReadMember<float>("NaN", 7.0f)));

    // The comparison is with the double 0.1, so a value that had passed through a float on the way
    // would fail.
    EXPECT_EQ(JSONReadMember<double>("0.1", 7.0), 0.1);
    EXPECT_EQ(JSONReadMember<double>("\"2.5\"", 7.0), 2.5);
    EXPECT_EQ(JSONReadMember<double>("false", 7.0), 0.0);

    struct BoolRow
    {
        const char* text;
        bool expected;
    };
    // Text is true when it spells "true" in either case; "yes" is not accepted. A number is true
    // when it is not zero, and null and arrays are false.
    const BoolRow bools[] = {
        {"true", true}, {"false", false}, {"\"TRUE\"", true}, {"\"true\"", true}, {"\"yes\"", false},
        {"2", true},    {"0", false},     {"0.0", false},    {"null", false},    {"[]", false},
    };
    // The target starts as the opposite of the expected value, so a read that writes nothing fails
    // in each row.
    for (const BoolRow& row : bools)
        EXPECT_EQ(JSONReadMember<bool>(row.text, !row.expected), row.expected) << row.text;
}

// Scalars are turned into their text form, while null, arrays and objects give an empty string.
// The old text is replaced in each case.
TEST(JSONRead, StringsTakeTheTextFormOfEveryNodeKind)
{
    struct Row
    {
        const char* text;
        const char* expected;
    };
    const Row rows[] = {
        {"\"abc\"", "abc"},
        {"\"a\\u0000b\"", "a"},
        {"\"\\u00fc\\ud83d\\ude00\"", "\xc3\xbc\xf0\x9f\x98\x80"},
        {"12", "12"},
        {"-5", "-5"},
        {"4294967295", "4294967295"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"18446744073709551615", "18446744073709551615"},
        {"1.5", "1.500000"},
        {"true", "true"},
        {"false", "false"},
        {"null", ""},
        {"[1]", ""},
        {"{}", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(JSONReadString(JSONReadMember<core::string>(row.text, core::string("old"))), row.expected) << row.text;
}

// The node kind decides what happens to the old contents: null empties the vector, an array
// resizes and fills it, and another kind logs a message and keeps it. A missing member keeps it
// without counting as read.
TEST(JSONRead, VectorsAreEmptiedByNullKeptOnOtherNodesAndFilledFromArrays)
{
    const char* text = "{\"null\":null,\"number\":5,\"mixed\":[1,\"2\",true],\"bools\":[true,false,1],\"strings\":[\"a\",3,null],"
                       "\"points\":[{\"x\":1},{\"y\":2}]}";
    JSONRead reader(text);

    dynamic_array<int32_t> ints(kMemTempAlloc);
    const int32_t initial[3] = {7, 8, 9};
    ints.assign(initial, initial + 3);
    reader.Transfer(ints, "null");
    EXPECT_TRUE(reader.DidReadLastProperty());
    EXPECT_EQ(ints.size(), 0u);

    // The null above emptied the vector, so it is filled again to show that the number leaves the
    // three elements in place.
    ints.assign(initial, initial + 3);
    {
        LogMessageCapture log;
        reader.Transfer(ints, "number");
        EXPECT_TRUE(JSONReadLogged(log, "Unexpected node type."));
    }
    EXPECT_TRUE(reader.DidReadLastProperty());
    ASSERT_EQ(ints.size(), 3u);
    EXPECT_EQ(ints[0], 7);

    // Elements follow the scalar rules one by one: 1 stays 1, "2" is read as 2, and true gives 0
    // because no boolean flag is set.
    reader.Transfer(ints, "mixed");
    ASSERT_EQ(ints.size(), 3u);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], 2);
    EXPECT_EQ(ints[2], 0);

    // The elements share the vector's meta flags.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    reader.Transfer(bytes, "bools", kJSONMetaBoolean);
    ASSERT_EQ(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 1);
    // The same array without the flag: the first element is true and now gives 0, where the read
    // above gave 1.
    reader.Transfer(bytes, "bools");
    EXPECT_EQ(bytes[0], 0);

    dynamic_array<core::string> strings(kMemTempAlloc);
    reader.Transfer(strings, "strings");
    ASSERT_EQ(strings.size(), 3u);
    EXPECT_EQ(JSONReadString(strings[0]), "a");
    EXPECT_EQ(JSONReadString(strings[1]), "3");
    EXPECT_EQ(JSONReadString(strings[2]), "");

    dynamic_array<Vector2f> points(kMemTempAlloc);
    // One element is put in beforehand, so the two-element array meets one existing element and
    // one new one.
    points.push_back(Vector2f(5, 6));
    reader.Transfer(points, "points");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, 1.0f);
    EXPECT_EQ(points[0].y, 6.0f);  // an element's missing member keeps what the element held
    EXPECT_EQ(points[1].y, 2.0f);

    // A missing vector member keeps the vector.
    reader.Transfer(ints, "missing");
    EXPECT_FALSE(reader.DidReadLastProperty());
    // Still the three elements from the "mixed" array, since the missing member changed nothing.
    EXPECT_EQ(ints.size(), 3u);
}

// The version is looked up inside the value that has been opened, not at the root. Without the
// member, or when the value is not an object at all, the version is 1.
TEST(JSONRead, TheDataVersionComesFromSerializedVersionOfTheValueBeingRead)
{
    struct Row
    {
        const char* text;
        int32_t version;
    };
    // The version may be a number or text. A true goes through the integer conversion and gives 0,
    // so a present but unusable version is not the same as an absent one.
    const Row rows[] = {
        {"{}", 1},
        {"{\"serializedVersion\":\"2\"}", 2},
        {"{\"serializedVersion\":2}", 2},
        {"{\"serializedVersion\":true}", 0},
        {"5", 1},
    };
    for (const Row& row : rows)
    {
        JSONRead reader((std::string("{\"v\":") + row.text + "}").c_str());
        ASSERT_TRUE(reader.BeginMember("v", 0, "Versioned"));
        EXPECT_EQ(reader.GetDataVersion(), row.version) << row.text;
        // An old version is matched exactly: of these rows the ones with version 1 match, and 0
        // does not.
        EXPECT_EQ(reader.IsOldVersion(1), row.version == 1) << row.text;
        reader.EndMember();
        // Closing a member makes that member the last property again, and it counts as read.
        EXPECT_TRUE(reader.DidReadLastProperty());
    }
}

// A renamed member is found through the type name given when its parent is opened. The new name is
// tried first, then the old one.
TEST(JSONRead, OldNamesAreUsedOnlyInsideAType)
{
    // The conversion is registered by type name, and a name used by this test alone keeps it away
    // from other types.
    RegisterAllowNameConversion("JSONReadRenamed", "m_Old", "m_New");
    JSONRead reader("{\"m_Old\":1,\"both\":{\"m_Old\":2,\"m_New\":3},\"old\":{\"m_Old\":4}}");
    int32_t value = 0;

    reader.Transfer(value, "m_New");  // the top level has no type
    EXPECT_FALSE(reader.DidReadLastProperty());
    EXPECT_EQ(value, 0);

    // Both names are present, so the new one wins and the value is 3, not the 2 stored under the
    // old name.
    ASSERT_TRUE(reader.BeginMember("both", 0, "JSONReadRenamed"));
    reader.Transfer(value, "m_New");
    EXPECT_EQ(value, 3);
    reader.EndMember();

    ASSERT_TRUE(reader.BeginMember("old", 0, "JSONReadRenamed"));
    reader.Transfer(value, "m_New");
    EXPECT_EQ(value, 4);
    reader.EndMember();

    // The same object opened as another type has no conversion registered. The value is set back
    // to 0 first because it still holds the 4 read above.
    ASSERT_TRUE(reader.BeginMember("old", 0, "AnotherType"));
    value = 0;
    reader.Transfer(value, "m_New");
    EXPECT_EQ(value, 0);
    reader.EndMember();
}

// An array is opened like a member and its elements are entered by index, each begin paired with
// an end. Opening a null or a string works too, so the kind has to be asked after opening.
TEST(JSONRead, ArraysOfObjectsCanBeWalkedElementByElement)
{
    JSONRead reader("{\"items\":[{\"n\":1},{\"n\":2}],\"none\":null,\"word\":\"x\"}");
    ASSERT_TRUE(reader.BeginMember("items", 0, "Array"));
    ASSERT_TRUE(reader.IsCurrentArray());
    ASSERT_EQ(reader.GetCurrentArraySize(), 2u);
    std::vector<int32_t> values;
    for (size_t i = 0; i < reader.GetCurrentArraySize(); ++i)
    {
        // While an element is open, members are looked up in that element, so "n" gives 1 in the
        // first and 2 in the second.
        reader.BeginArrayElement(i, "Item");
        int32_t n = 0;
        reader.Transfer(n, "n");
        values.push_back(n);
        reader.EndArrayElement();
    }
    reader.BeginArrayElement(2, "Item");  // past the end: nothing to read
    int32_t untouched = 5;
    reader.Transfer(untouched, "n");
    EXPECT_EQ(untouched, 5);
    reader.EndArrayElement();
    reader.EndMember();
    // Checked after the walk has gone past the end, whose read must not have added or changed
    // anything.
    EXPECT_EQ(values, (std::vector<int32_t>{1, 2}));

    ASSERT_TRUE(reader.BeginMember("none", 0, "Array"));
    // A null member can be opened, which sets it apart from the missing member at the end, where
    // opening returns false and no EndMember follows.
    EXPECT_TRUE(reader.IsCurrentNull());
    EXPECT_FALSE(reader.IsCurrentArray());
    reader.EndMember();
    ASSERT_TRUE(reader.BeginMember("word", 0, "Array"));
    EXPECT_FALSE(reader.IsCurrentNull());
    // A string is neither null nor an array; its size of 0 means a loop over the elements does
    // nothing.
    EXPECT_EQ(reader.GetCurrentArraySize(), 0u);
    reader.EndMember();
    EXPECT_FALSE(reader.BeginMember("missing", 0, "Array"));
}

// Walking by index reaches each member, even those that share a name. A lookup by name would find
// the first "a" and miss the one holding 3.
TEST(JSONRead, ObjectsCanBeWalkedMemberByMemberWithRepeatedNames)
{
    JSONRead reader("{\"map\":{\"a\":{\"n\":1},\"b\":{\"n\":2},\"a\":{\"n\":3}},\"list\":[1]}");
    ASSERT_TRUE(reader.BeginMember("map", 0, "Map"));
    ASSERT_TRUE(reader.IsCurrentObject());
    ASSERT_EQ(reader.GetCurrentMemberCount(), 3u);
    std::vector<std::string> seen;
    for (size_t i = 0; i < reader.GetCurrentMemberCount(); ++i)
    {
        reader.BeginObjectMember(i, "Item");
        int32_t n = 0;
        reader.Transfer(n, "n");
        reader.EndObjectMember();
        // The name is asked for after the member is closed, because names belong to the current
        // object: inside the member the current object would be the item, not the map.
        seen.push_back(JSONReadString(reader.GetCurrentMemberName(i)) + std::to_string(n));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b2", "a3"}));
    // An index of 3 is one past the last of three members, and its name is empty.
    EXPECT_EQ(JSONReadString(reader.GetCurrentMemberName(3)), "");
    reader.BeginObjectMember(3, "Item");  // past the end: nothing to read
    int32_t untouched = 5;
    reader.Transfer(untouched, "n");
    EXPECT_EQ(untouched, 5);
    EXPECT_FALSE(reader.IsCurrentObject());
    reader.EndObjectMember();
    reader.EndMember();

    ASSERT_TRUE(reader.BeginMember("list", 0, "Map"));
    EXPECT_FALSE(reader.IsCurrentObject());
    // An array has elements but no members, so its member count is 0 although it holds one value.
    EXPECT_EQ(reader.GetCurrentMemberCount(), 0u);
    reader.EndMember();
}

// A composite is read part by part, so a part that the text lacks keeps its old value. A node that
// is no object has no parts, yet the member still counts as read.
TEST(JSONRead, CompositeMembersChangeOnlyThePartsTheObjectHolds)
{
    JSONRead reader("{\"v\":{\"x\":1,\"z\":3},\"n\":5,\"a\":[1],\"m\":{\"e01\":5},\"r\":{\"x\":1,\"y\":2,\"width\":3}}");
    Vector3f v(7, 8, 9);
    reader.Transfer(v, "v");
    // The text gives x and z; y is missing and stays 8.
    EXPECT_EQ(v, Vector3f(1, 8, 3));

    for (const char* name : {"n", "a"})
    {
        Vector3f unchanged(7, 8, 9);
        reader.Transfer(unchanged, name);
        EXPECT_TRUE(reader.DidReadLastProperty());
        EXPECT_EQ(unchanged, Vector3f(7, 8, 9));
    }

    float data[16] = {};
    Matrix4x4f m(data);
    reader.Transfer(m, "m");
    // The member e01 is row 0, column 1. The matrix is stored column by column, so it lands at
    // index 1 * 4 + 0 = 4 and the other fifteen stay 0.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], i == 4 ? 5.0f : 0.0f) << i;

    // The height starts at 42 and is not in the text, so it must come through unchanged while x, y
    // and width are read.
    Rectf r(0, 0, 0, 42);
    reader.Transfer(r, "r");
    EXPECT_EQ(r, Rectf(1, 2, 3, 42));
}

// Data without a version is version 1, where a set bit five, the value 32, also sets the upper
// sixteen bits. Data marked as version 2 is taken as it stands.
TEST(JSONRead, BitFieldsOfTheFirstVersionWidenBitFive)
{
    struct Row
    {
        const char* text;
        uint32_t bits;
    };
    // 32 is 0x20, and with 0xFFFF0000 added it becomes 0xFFFF0020. 16 has bit five clear and stays
    // 16, and 4294967295 has the upper bits set already.
    const Row rows[] = {
        {"{\"m_Bits\":32}", 0xFFFF0020u},
        {"{\"serializedVersion\":\"2\",\"m_Bits\":32}", 32u},
        {"{\"m_Bits\":16}", 16u},
        {"{\"m_Bits\":4294967295}", 4294967295u},
    };
    for (const Row& row : rows)
    {
        BitField mask{0};
        mask = JSONReadMember<BitField>(row.text, mask);
        EXPECT_EQ(mask.m_Bits, row.bits) << row.text;
    }
}

// The version decides how colours are read: the first form holds channels from 0 to 255, the
// second holds floats.
TEST(JSONRead, GradientsReadBothFormsAndRepairTooFewKeys)
{
    // No version means the old form, so r = 255 becomes 255 / 255 = 1 and the key is opaque red.
    Gradient oldForm = JSONReadMember<Gradient>("{\"key0\":{\"r\":255,\"g\":0,\"b\":0,\"a\":255}}", Gradient());
    EXPECT_EQ(oldForm.GetKey(0), ColorRGBAf(1, 0, 0, 1));

    // A key the old form does not hold keeps its own colour (not the key read before it).
    Gradient partial;
    // Key 1 starts as green while key 0 is read as red. If the colour just read were carried over,
    // key 1 would turn red.
    GradientColorKey colorKeys[2] = {{ColorRGBAf(0, 0, 1, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 1.0f}};
    partial.SetColorKeys(colorKeys, 2);
    partial = JSONReadMember<Gradient>("{\"key0\":{\"r\":255,\"g\":0,\"b\":0,\"a\":255}}", partial);
    EXPECT_EQ(partial.GetKey(0), ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(partial.GetKey(1).g, 1.0f);
    EXPECT_EQ(partial.GetKey(1).r, 0.0f);

    // In version 2 a channel of 1 is already full strength; read as the old form it would become 1
    // / 255.
    Gradient current = JSONReadMember<Gradient>("{\"serializedVersion\":\"2\",\"key0\":{\"r\":1,\"g\":0,\"b\":0,\"a\":1}}", Gradient());
    EXPECT_EQ(current.GetKey(0), ColorRGBAf(1, 0, 0, 1));

    Gradient repaired = JSONReadMember<Gradient>(
        "{\"serializedVersion\":\"2\",\"key0\":{\"r\":0.5,\"g\":0.25,\"b\":0,\"a\":1},\"ctime0\":100,\"m_NumColorKeys\":1}", Gradient());
    // One colour key is too few, so the count becomes 2 and the second key repeats the first
    // colour. The times are reset to the two ends, 0 and 65535, and the stored 100 is dropped.
    EXPECT_EQ(repaired.GetNumColorKeys(), 2);
    EXPECT_EQ(repaired.GetKey(1).r, 0.5f);
    EXPECT_EQ(repaired.GetKey(1).g, 0.25f);
    EXPECT_EQ(repaired.GetColorKeyTime(0), 0);
    EXPECT_EQ(repaired.GetColorKeyTime(1), 65535);
}

// Key members that the text lacks get fixed defaults, while curve members that it lacks keep what
// the curve had. Reading a curve resets its cache even when the text changes nothing.
TEST(JSONRead, CurvesReadTheirKeysAndAlwaysInvalidateTheirCache)
{
    AnimationCurve curve;
    curve = JSONReadMember<AnimationCurve>("{\"m_Curve\":[{\"time\":1}],\"m_PreInfinity\":1}", curve);
    ASSERT_EQ(curve.GetKeyCount(), 1);
    const Keyframe& key = curve.GetKey(0);
    EXPECT_EQ(key.time, 1.0f);
    EXPECT_EQ(key.value, 0.0f);
    EXPECT_EQ(key.inSlope, 0.0f);
    EXPECT_EQ(key.weightedMode, 0);
    uint32_t weightBits;
    // The bits are copied out and compared because the default weight must be exactly the float
    // nearest to one third, 0x3EAAAAAB, and not just close to it.
    memcpy(&weightBits, &key.inWeight, 4);
    EXPECT_EQ(weightBits, 0x3EAAAAABu);
    EXPECT_EQ(key.outWeight, key.inWeight);
    EXPECT_EQ(curve.GetPreInfinity(), 1);
    // The text sets the value before the first key only, so this one keeps the 2 of a new curve.
    EXPECT_EQ(curve.GetPostInfinity(), 2);

    // Evaluating fills the cache; reading an empty object still resets it.
    Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
    curve.Assign(keys, keys + 2);
    (void)curve.Evaluate(0.5f);  // only fills the cache
    // Makes sure that the cache is filled before the read; otherwise the check for a reset below
    // could pass without one.
    ASSERT_FALSE(std::isinf(curve.GetCache().time));
    JSONRead reader("{\"c\":{}}");
    reader.Transfer(curve, "c");
    // An infinite time marks a cache that matches no evaluation. The keys did not change, yet the
    // reset still happens.
    EXPECT_TRUE(std::isinf(curve.GetCache().time));
    EXPECT_EQ(curve.GetKeyCount(), 2);
}

// Lets a single instance ID through, the one that the user data points to, and turns others into
// 0. The pointed-to integer must stay alive as long as the reader uses the filter.
static int32_t JSONReadTestFilter(int32_t instanceID, const TypeRecord*, void* userData)
{
    return instanceID == *static_cast<int32_t*>(userData) ? instanceID : 0;
}

// Without a filter the ID is taken as stored. With one, the filter's result is what reaches the
// target.
TEST(JSONRead, ReferencesReadTheInstanceIDThroughTheFilter)
{
    JSONRead reader("{\"r\":{\"m_FileID\":1234,\"m_PathID\":0},\"other\":{\"m_FileID\":99},\"empty\":{}}");
    JSONObjectReference reference{5};
    reader.Transfer(reference, "r");
    EXPECT_EQ(reference.instanceID, 1234);

    int32_t allowed = 1234;
    reader.SetReferenceFilter(&JSONReadTestFilter, &allowed);
    reference.instanceID = 5;
    reader.Transfer(reference, "r");
    EXPECT_EQ(reference.instanceID, 1234);
    reader.Transfer(reference, "other");
    // 99 is not the allowed 1234, so the filter's 0 is written; the old value is not kept.
    EXPECT_EQ(reference.instanceID, 0);
    reference.instanceID = 5;
    reader.Transfer(reference, "empty");
    // With no ID in the object the target is left alone and the filter is not applied to it: it
    // would have turned the 5 into 0.
    EXPECT_EQ(reference.instanceID, 5);
}

// The writer and the reader have to agree on names, layouts and number formats. Values that are
// hard to print exactly are written once, then the text is produced in both layouts and read back
// each time.
TEST(JSONRead, EveryValueTypeReadsBackWhatTheWriterPrinted)
{
    float data[16];
    for (int i = 0; i < 16; ++i)
        data[i] = float(i) * 0.1f;
    Keyframe keys[2] = {Keyframe(0.0f, 0.1f), Keyframe(2.0f, -3.5f)};
    // The second key gets a weighted mode and a weight other than the defaults, so a key member
    // missing from either side shows up in the comparison.
    keys[1].weightedMode = 3;
    keys[1].inWeight = 0.7f;
    AnimationCurve curve;
    curve.Assign(keys, keys + 2);
    curve.SetPostInfinity(1);
    Gradient gradient;
    GradientColorKey colorKeys[3] = {{ColorRGBAf(0.1f, 0.2f, 0.3f, 1), 0.0f}, {ColorRGBAf(1, 0, 0, 1), 0.5f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    gradient.SetColorKeys(colorKeys, 3);
    gradient.SetMode(1);

    JSONWrite writer;
    writer.Transfer(int64_t(-5), "i64");
    writer.Transfer(uint64_t(0xFEDCBA9876543210ull), "hex", kJSONMetaHex64);
    writer.Transfer(0.1f, "f");
    writer.Transfer(-0.0f, "negativeZero");
    // 1e-40 is below the normal range of a float but an ordinary double, so its exact return shows
    // that full double precision is kept.
    writer.Transfer(1e-40, "tiny");
    writer.Transfer(core::string("quote \" and \\ and \n"), "s");
    writer.Transfer(Quaternionf(0.1f, 0.2f, 0.3f, 0.4f), "q");
    writer.Transfer(ColorRGBA32(1, 2, 3, 4), "c32");
    writer.Transfer(AABB{Vector3f(1, 2, 3), Vector3f(0.5f, 0.25f, 0.125f)}, "bounds");
    writer.Transfer(BoundsInt{{-1, -2, -3}, {4, 5, 6}}, "boundsInt");
    writer.Transfer(RectIntStorage{1, -2, 3, 4}, "rectInt");
    writer.Transfer(Matrix4x4f(data), "matrix");
    writer.Transfer(BitField{0x12345678u}, "mask");
    writer.Transfer(RectOffset{1, 2, 3, 4}, "offset");
    writer.Transfer(curve, "curve");
    writer.Transfer(gradient, "gradient");
    const Vector3f points[2] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    writer.TransferArray(points, 2, "points");
    for (bool pretty : {false, true})
    {
        core::string text;
        writer.OutputToString(text, pretty);
        JSONRead reader(text.c_str());
        ASSERT_FALSE(reader.HasParseError());

        // The targets start with values that differ from the written ones, so a member that is not
        // found cannot pass as read.
        int64_t i64 = 0;
        uint64_t hex = 0;
        float f = 0, negativeZero = 1;
        double tiny = 0;
        core::string s;
        Quaternionf q(0, 0, 0, 0);
        ColorRGBA32 c32(0, 0, 0, 0);
        AABB bounds{};
        BoundsInt boundsInt{};
        RectIntStorage rectInt{};
        float zeros[16] = {};
        Matrix4x4f matrix(zeros);
        BitField mask{0};
        RectOffset offset;
        AnimationCurve readCurve;
        Gradient readGradient;
        dynamic_array<Vector3f> readPoints(kMemTempAlloc);
        reader.Transfer(i64, "i64");
        // The hex flag must be given on both sides, since it changes how the text is formed and
        // how it is understood.
        reader.Transfer(hex, "hex", kJSONMetaHex64);
        reader.Transfer(f, "f");
        reader.Transfer(negativeZero, "negativeZero");
        reader.Transfer(tiny, "tiny");
        reader.Transfer(s, "s");
        reader.Transfer(q, "q");
        reader.Transfer(c32, "c32");
        reader.Transfer(bounds, "bounds");
        reader.Transfer(boundsInt, "boundsInt");
        reader.Transfer(rectInt, "rectInt");
        reader.Transfer(matrix, "matrix");
        reader.Transfer(mask, "mask");
        reader.Transfer(offset, "offset");
        reader.Transfer(readCurve, "curve");
        reader.Transfer(readGradient, "gradient");
        reader.Transfer(readPoints, "points");

        EXPECT_EQ(i64, -5);
        EXPECT_EQ(hex, 0xFEDCBA9876543210ull);
        EXPECT_EQ(f, 0.1f);
        // Minus zero and zero compare equal, so this checks the value and not the sign.
        EXPECT_EQ(negativeZero, 0.0f);
        EXPECT_EQ(tiny, 1e-40);
        EXPECT_EQ(JSONReadString(s), "quote \" and \\ and \n");
        EXPECT_EQ(q, Quaternionf(0.1f, 0.2f, 0.3f, 0.4f));
        EXPECT_EQ(c32, ColorRGBA32(1, 2, 3, 4));
        EXPECT_EQ(bounds.m_Extent, Vector3f(0.5f, 0.25f, 0.125f));
        EXPECT_EQ(bounds.m_Center, Vector3f(1, 2, 3));
        EXPECT_EQ(boundsInt.m_Position.z, -3);
        EXPECT_EQ(boundsInt.m_Size.x, 4);
        EXPECT_EQ(rectInt.y, -2);
        // Comparing bytes demands that the sixteen floats return bit for bit, where a tolerance
        // would hide lost digits in values such as 0.1f * 3.
        EXPECT_EQ(memcmp(matrix.GetPtr(), data, sizeof(data)), 0);
        EXPECT_EQ(mask.m_Bits, 0x12345678u);
        EXPECT_EQ(offset.m_Bottom, 4);
        ASSERT_EQ(readCurve.GetKeyCount(), 2);
        EXPECT_EQ(memcmp(&readCurve.GetKey(0), &keys[0], sizeof(Keyframe)), 0);
        EXPECT_EQ(memcmp(&readCurve.GetKey(1), &keys[1], sizeof(Keyframe)), 0);
        EXPECT_EQ(readCurve.GetPostInfinity(), 1);
        EXPECT_EQ(readGradient.GetMode(), 1);
        EXPECT_EQ(readGradient.GetNumColorKeys(), 3);
        // All eight key slots are compared although three colour keys are in use, so unused slots
        // must come back as well.
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(readGradient.GetKey(i), gradient.GetKey(i)) << i;
            EXPECT_EQ(readGradient.GetColorKeyTime(i), gradient.GetColorKeyTime(i)) << i;
        }
        ASSERT_EQ(readPoints.size(), 2u);
        EXPECT_EQ(readPoints[1], Vector3f(4, 5, 6));
    }
}

// Checks that nothing is lost or mixed up when the document has to grow: one array of 20,000
// numbers and 2,000 separate string members.
TEST(JSONRead, LargeDocumentsReadBackWhatTheWriterPrinted)
{
    // Enough members, elements and text that the document's blocks grow well past small sizes.
    const int kCount = 20000;
    dynamic_array<int32_t> numbers(kMemTempAlloc);
    // The values run from -5000 to 19999 * 7 - 5000 = 134993, so signs and different digit counts
    // occur and no value repeats.
    for (int i = 0; i < kCount; ++i)
        numbers.push_back(i * 7 - 5000);
    JSONWrite writer;
    writer.Transfer(numbers, "numbers");
    // Text i has i % 50 characters of the letter i % 26 places after 'a'. m27 is 27 times 'b', and
    // m0 is empty.
    for (int i = 0; i < 2000; ++i)
        writer.Transfer(core::string(std::string(size_t(i % 50), char('a' + i % 26)).c_str()), ("m" + std::to_string(i)).c_str());
    core::string text;
    writer.OutputToString(text, true);

    // One more than the size is copied to take the terminating zero along, since the parser works
    // inside this buffer.
    std::vector<char> buffer(text.c_str(), text.c_str() + text.size() + 1);
    core::string error;
    JSONRead* reader = CreateJSONReadFromText(buffer.data(), error, 0);
    ASSERT_NE(reader, nullptr) << JSONReadString(error);
    dynamic_array<int32_t> read(kMemTempAlloc);
    reader->Transfer(read, "numbers");
    ASSERT_EQ(read.size(), size_t(kCount));
    EXPECT_EQ(memcmp(read.data(), numbers.data(), kCount * sizeof(int32_t)), 0);
    // Steps through a sample from m0 to m1998. For m333 the expected text is 333 % 50 = 33
    // characters of letter 333 % 26 = 21, which is 'v'.
    for (int i = 0; i < 2000; i += 333)
    {
        core::string value;
        reader->Transfer(value, ("m" + std::to_string(i)).c_str());
        EXPECT_EQ(JSONReadString(value), std::string(size_t(i % 50), char('a' + i % 26))) << i;
    }
    DestroyJSONRead(reader);
}

// Pins the printed member order and names of a style, reads the same text back, then checks how
// its font and background references behave when they are empty, missing or filtered.
TEST(JSONRead, GUIStylesReadBackWhatTheWriterPrintedAndTakeReferencesByInstanceID)
{
    // The fields set here differ from one another, so two members swapped in the writer or reader
    // would be noticed. The first and the last of the states are both touched.
    GUIStyleData style;
    style.name = "box";
    style.states[0].background = 12;
    style.states[7].textColor[0] = 0.5f;
    style.border = GUIStyleOffsetData{1, 2, 3, 4};
    style.overflow.bottom = -1;
    style.font = 7;
    style.fontSize = 14;
    style.alignment = 4;
    style.wordWrap = true;
    style.richText = false;
    style.contentOffset[1] = 2.5f;
    style.fixedHeight = 20.0f;
    style.stretchHeight = true;

    JSONWrite writer;
    writer.Transfer(style, "s");
    core::string printed;
    writer.OutputToString(printed);
    const std::string text = JSONReadString(printed);
    // A backward search limited to position 0 can match at the very start alone, which makes this
    // a prefix check.
    EXPECT_EQ(text.rfind("{\"s\":{\"m_Name\":\"box\",\"m_Normal\":{\"m_Background\":{\"instanceID\":12},"
                         "\"m_TextColor\":{\"r\":0.0,\"g\":0.0,\"b\":0.0,\"a\":1.0}},\"m_Hover\":",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\"m_Border\":{\"m_Left\":1,\"m_Right\":2,\"m_Top\":3,\"m_Bottom\":4},\"m_Margin\":"), std::string::npos) << text;
    // Covers the tail of the style up to both closing braces, including fields that were not set
    // above and print their defaults, such as the stretch width.
    EXPECT_NE(text.find("\"m_Font\":{\"instanceID\":7},\"m_FontSize\":14,\"m_FontStyle\":0,\"m_Alignment\":4,\"m_WordWrap\":true,"
                        "\"m_RichText\":false,\"m_TextClipping\":0,\"m_ImagePosition\":0,\"m_ContentOffset\":{\"x\":0.0,\"y\":2.5},"
                        "\"m_FixedWidth\":0.0,\"m_FixedHeight\":20.0,\"m_StretchWidth\":true,\"m_StretchHeight\":true}}"),
              std::string::npos)
        << text;

    JSONRead reader(printed.c_str());
    GUIStyleData read;
    reader.Transfer(read, "s");
    EXPECT_EQ(JSONReadString(read.name), "box");
    EXPECT_EQ(read.states[0].background, 12);
    EXPECT_EQ(read.states[7].textColor[0], 0.5f);
    EXPECT_EQ(read.border.top, 3);
    EXPECT_EQ(read.overflow.bottom, -1);
    EXPECT_EQ(read.font, 7);
    EXPECT_EQ(read.fontSize, 14);
    EXPECT_EQ(read.alignment, 4);
    EXPECT_TRUE(read.wordWrap);
    EXPECT_FALSE(read.richText);
    EXPECT_EQ(read.contentOffset[1], 2.5f);
    EXPECT_EQ(read.fixedHeight, 20.0f);
    EXPECT_TRUE(read.stretchHeight);

    // A present reference without an id is none; a missing one keeps the style's; the filter applies.
    JSONRead partial("{\"empty\":{\"m_Font\":{}},\"none\":{\"m_FontSize\":3},\"other\":{\"m_Font\":{\"instanceID\":99},"
                     "\"m_Normal\":{\"m_Background\":{\"instanceID\":12}}}}");
    GUIStyleData target;
    target.font = 5;
    partial.Transfer(target, "empty");
    EXPECT_EQ(target.font, 0);
    // The read above cleared the font, so it is set again to tell a kept value from a cleared one.
    target.font = 5;
    partial.Transfer(target, "none");
    EXPECT_EQ(target.font, 5);
    EXPECT_EQ(target.fontSize, 3);
    int32_t allowed = 12;
    partial.SetReferenceFilter(&JSONReadTestFilter, &allowed);
    partial.Transfer(target, "other");
    // The filter allows 12 alone: the font's 99 turns into 0, while the background's 12 passes in
    // the same read.
    EXPECT_EQ(target.font, 0);
    EXPECT_EQ(target.states[0].background, 12);
}

// A settings switch: the member's "enabled" is read and the member counts as read; a missing member,
// a member that is not an object, and a skippable member under the skip option change nothing.
TEST(JSONRead, ASettingsSwitchReadsItsEnabledMember)
{
    struct Case
    {
        const char* text;
        uint32_t options;
        uint32_t flags;
        bool expected;
        bool didRead;
    };
    // The expected value and the read state are separate: an object without "enabled" and a plain
    // true both leave the value at false, yet the member counts as read. With an array as the root
    // there is no member to find.
    const Case cases[] = {
        {"{\"x\": {\"enabled\": true}}", 0, 0, true, true},
        {"{\"x\": {\"enabled\": true}}", kJSONSkipMarkedValues, 0, true, true},
        {"{\"x\": {\"enabled\": true}}", kJSONSkipMarkedValues, kJSONMetaSkippable, false, false},
        {"{\"x\": {}}", 0, 0, false, true},  // present without "enabled": the value stays
        {"{\"y\": {\"enabled\": true}}", 0, 0, false, false},
        {"{\"x\": true}", 0, 0, false, true},
        {"[{\"enabled\": true}]", 0, 0, false, false},
    };
    for (const Case& c : cases)
    {
        JSONRead reader(c.text, c.options);
        // Starts as false, so a true result can come from the text alone.
        bool value = false;
        reader.TransferConfigValue(value, "x", c.flags);
        EXPECT_EQ(c.expected, value) << c.text;
        EXPECT_EQ(c.didRead, reader.DidReadLastProperty()) << c.text;
    }
}
