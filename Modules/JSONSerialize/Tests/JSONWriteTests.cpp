// The printed text of the JSON writer: numbers, strings, meta flags, versions, layout, and the form
// of every engine value type.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Modules/JSONSerialize/JSONWrite.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

// Prints the writer and copies the result by its length, not up to a terminator, so a NUL byte in
// the output would show up in the comparison.
static std::string JSONWriteText(const JSONWrite& writer, bool pretty = false)
{
    core::string text;
    writer.OutputToString(text, pretty);
    return std::string(text.c_str(), text.size());
}

TEST(JSONWrite, AnEmptyWriterPrintsAnEmptyObjectInBothForms)
{
    JSONWrite writer;
    EXPECT_EQ(JSONWriteText(writer), "{}");
    EXPECT_EQ(JSONWriteText(writer, true), "{}");
}

TEST(JSONWrite, FloatsPrintThroughDoubleWithTheirFullDigits)
{
    struct Row
    {
        float value;
        const char* text;
    };
    // Each float is widened to double before printing, so 0.1f shows the digits of its nearest
    // float, 0.10000000149011612, instead of 0.1. Negative zero loses its sign, whole numbers keep
    // a ".0", and NaN and the infinities come out as bare words, which strict JSON parsers reject.
    const Row rows[] = {
        {1.0f, "1.0"},
        {0.1f, "0.10000000149011612"},
        {0.2f, "0.20000000298023225"},
        {0.3f, "0.30000001192092898"},
        {1.1f, "1.100000023841858"},
        {-0.0f, "0.0"},
        {0.0f, "0.0"},
        {1e-7f, "1.0000000116860974e-7"},
        {-2.5f, "-2.5"},
        {std::numeric_limits<float>::max(), "3.4028234663852887e38"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {std::numeric_limits<float>::infinity(), "Infinity"},
        {-std::numeric_limits<float>::infinity(), "-Infinity"},
    };
    for (const Row& row : rows)
    {
        JSONWrite writer;
        writer.Transfer(row.value, "f");
        EXPECT_EQ(JSONWriteText(writer), std::string("{\"f\":") + row.text + "}") << row.text;
    }
}

TEST(JSONWrite, DoublesFollowTheNumberLayout)
{
    struct Row
    {
        double value;
        const char* text;
    };
    // The rows sit on both sides of the switch to exponents: 1e20 is still written out in digits
    // with ".0" while 1e21 is not, and 0.000001 stays decimal while 1e-7 does not. The exponent
    // form gets no ".0".
    const Row rows[] = {
        {3.0, "3.0"},
        {1.5, "1.5"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e21"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {-0.0, "0.0"},
    };
    for (const Row& row : rows)
    {
        JSONWrite writer;
        writer.Transfer(row.value, "d");
        EXPECT_EQ(JSONWriteText(writer), std::string("{\"d\":") + row.text + "}") << row.text;
    }
}

TEST(JSONWrite, IntegersOfEveryWidthPrintInDecimal)
{
    JSONWrite writer;
    // The lowest int32 is spelled as a subtraction because 2147483648 does not fit an int, so
    // negating that literal would give a wider type.
    writer.Transfer(int32_t(-2147483647 - 1), "i");
    writer.Transfer(uint32_t(4294967295u), "u");
    writer.Transfer(int8_t(-128), "s8");
    writer.Transfer(uint8_t(255), "u8");
    writer.Transfer(int16_t(-32768), "s16");
    writer.Transfer(uint16_t(65535), "u16");
    writer.Transfer(int64_t(INT64_MIN), "s64");
    writer.Transfer(uint64_t(UINT64_MAX), "u64");
    EXPECT_EQ(JSONWriteText(writer), "{\"i\":-2147483648,\"u\":4294967295,\"s8\":-128,\"u8\":255,\"s16\":-32768,\"u16\":65535,"
                                     "\"s64\":-9223372036854775808,\"u64\":18446744073709551615}");
}

TEST(JSONWrite, MetaFlagsChangeBytesAnd64BitValuesAndPassIntoComposites)
{
    JSONWrite writer;
    writer.Transfer(uint8_t(1), "flag", kJSONMetaBoolean);
    writer.Transfer(uint8_t(0), "off", kJSONMetaBoolean);
    writer.Transfer(uint8_t(200), "byte");
    writer.Transfer(true, "b");
    // Under the hex flag a 64-bit value becomes a quoted string of its bytes in lower-case hex,
    // lowest byte first. So 1 gives 0100000000000000, and 0x0123456789ABCDEF gives
    // efcdab8967452301, not the order in which the number is read.
    writer.Transfer(int64_t(1), "hex", kJSONMetaHex64);
    writer.Transfer(uint64_t(0x0123456789ABCDEFull), "uhex", kJSONMetaHex64);
    const uint8_t bytes[2] = {1, 0};
    // The flag is given once for the array and holds for its elements: the bytes 1 and 0 print as
    // true and false.
    writer.TransferArray(bytes, 2, "bools", kJSONMetaBoolean);
    EXPECT_EQ(JSONWriteText(writer), "{\"flag\":true,\"off\":false,\"byte\":200,\"b\":true,\"hex\":\"0100000000000000\","
                                     "\"uhex\":\"efcdab8967452301\",\"bools\":[true,false]}");
}

TEST(JSONWrite, SkippableValuesAreLeftOutOnlyUnderTheSkipOption)
{
    // The same calls run without and with the option, so the flag by itself is seen to change
    // nothing.
    for (uint32_t options : {0u, uint32_t(kJSONSkipMarkedValues)})
    {
        JSONWrite writer(options);
        writer.Transfer(int32_t(1), "kept");
        writer.Transfer(int32_t(2), "marked", kJSONMetaSkippable);
        Vector3f v(1, 2, 3);
        // A marked composite disappears as a whole, name included; no empty object stays behind in
        // the text.
        writer.Transfer(v, "vector", kJSONMetaSkippable);
        if (options == 0)
            EXPECT_EQ(JSONWriteText(writer), "{\"kept\":1,\"marked\":2,\"vector\":{\"x\":1.0,\"y\":2.0,\"z\":3.0}}");
        else
            EXPECT_EQ(JSONWriteText(writer), "{\"kept\":1}");
    }
}

TEST(JSONWrite, StringsEscapeQuotesBackslashesAndControlBytesOnly)
{
    struct Row
    {
        const char* value;
        const char* text;
    };
    const Row rows[] = {
        {"a\"b\\c\td\ne\x01", "\"a\\\"b\\\\c\\td\\ne\\u0001\""},
        {"\b\f\r\x1f", "\"\\b\\f\\r\\u001F\""},
        {"/\x7f", "\"/\x7f\""},
        {"gr\xc3\xbc\xc3\x9f \xe2\x82\xac", "\"gr\xc3\xbc\xc3\x9f \xe2\x82\xac\""},
        {"\xff\xfe", "\"\xff\xfe\""},  // not validated
        {"", "\"\""},
    };
    for (const Row& row : rows)
    {
        JSONWrite writer;
        writer.Transfer(core::string(row.value), "s");
        EXPECT_EQ(JSONWriteText(writer), std::string("{\"s\":") + row.text + "}") << row.text;
    }

    // A string ends at its first NUL; member names are escaped the same way.
    JSONWrite writer;
    // The explicit length 5 puts the NUL and the "cd" after it into the string, so it is the
    // writer that cuts the text to "ab".
    writer.Transfer(core::string("ab\0cd", 5), "q\"");
    EXPECT_EQ(JSONWriteText(writer), "{\"q\\\"\":\"ab\"}");
}

TEST(JSONWrite, TheIndentedAndCompactFormsOfAnObjectWithAnArray)
{
    JSONWrite writer;
    writer.Transfer(int32_t(1), "a");
    const int32_t b[2] = {1, 2};
    writer.TransferArray(b, 2, "b");
    EXPECT_EQ(JSONWriteText(writer, true), "{\n    \"a\": 1,\n    \"b\": [\n        1,\n        2\n    ]\n}");
    EXPECT_EQ(JSONWriteText(writer), "{\"a\":1,\"b\":[1,2]}");
    // Printing does not change the document.
    EXPECT_EQ(JSONWriteText(writer), "{\"a\":1,\"b\":[1,2]}");
}

TEST(JSONWrite, EmptySequencesAndObjectsStayOnTheLineOfTheirName)
{
    JSONWrite writer;
    // A null pointer is valid here because the count is 0, and the member is still written, as an
    // empty array.
    writer.TransferArray(static_cast<const float*>(nullptr), 0, "none");
    ASSERT_TRUE(writer.BeginObject("empty"));
    writer.EndObject();
    EXPECT_EQ(JSONWriteText(writer, true), "{\n    \"none\": [],\n    \"empty\": {}\n}");
    EXPECT_EQ(JSONWriteText(writer), "{\"none\":[],\"empty\":{}}");
}

// The writer appends members without looking for an earlier one of the same name, so the second
// value does not overwrite the first. Callers that need unique names have to see to it themselves.
TEST(JSONWrite, ANameTransferredTwiceIsWrittenTwice)
{
    JSONWrite writer;
    writer.Transfer(int32_t(1), "a");
    writer.Transfer(int32_t(2), "a");
    EXPECT_EQ(JSONWriteText(writer), "{\"a\":1,\"a\":2}");
}

TEST(JSONWrite, ObjectsAndArraysBuiltByTheCallerNest)
{
    JSONWrite writer;
    ASSERT_TRUE(writer.BeginArray("items"));
    for (int i = 0; i < 2; ++i)
    {
        // Elements of an array have no names, so "data" does not appear in the text.
        ASSERT_TRUE(writer.BeginObject("data"));
        writer.Transfer(int32_t(i), "n");
        writer.EndObject();
    }
    writer.EndArray();
    ASSERT_TRUE(writer.BeginObject("inner", kJSONMetaBoolean));
    writer.Transfer(uint8_t(1), "flag");  // the object's flags hold for its members
    writer.EndObject();
    // For a left-out object BeginObject returns false. Members and the matching EndObject
    // therefore belong inside a check of its result, as the document-copy test below does it.
    EXPECT_FALSE(JSONWrite(kJSONSkipMarkedValues).BeginObject("x", kJSONMetaSkippable));
    EXPECT_EQ(JSONWriteText(writer), "{\"items\":[{\"n\":0},{\"n\":1}],\"inner\":{\"flag\":true}}");
}

TEST(JSONWrite, AValueInsideAScalarIsDroppedWithAnError)
{
    JSONWrite writer;
    ASSERT_TRUE(writer.BeginObject("s"));
    // This turns the open object "s" into a string, which can no longer take members.
    writer.WriteStringValue("text");
    {
        LogMessageCapture log;
        writer.Transfer(int32_t(5), "lost");
        EXPECT_EQ(log.messages, std::vector<std::string>{"Unexpected node type."});
    }
    // The scalar is still the open node and has to be closed like an object. Only then does
    // "after" land in the root, beside "s".
    writer.EndObject();
    writer.Transfer(int32_t(6), "after");
    EXPECT_EQ(JSONWriteText(writer), "{\"s\":\"text\",\"after\":6}");
}

// Pins the member names, their order and the number form of each type. Rectf and BitField carry a
// serializedVersion, written as the string "2", while the integer rectangle has none. Stored data
// depends on these names, so changing one here means changing what existing text can be read into.
TEST(JSONWrite, EngineValueTypesPrintTheirMembersInOrder)
{
    JSONWrite writer;
    writer.Transfer(Vector2f(1, 2), "v2");
    writer.Transfer(Vector4f(1, 2, 3, 4), "v4");
    writer.Transfer(Quaternionf(0, 0, 0, 1), "q");
    writer.Transfer(int2_storage{1, -2}, "i2");
    writer.Transfer(int3_storage{1, 2, 3}, "i3");
    writer.Transfer(ColorRGBAf(1, 0.5f, 0, 1), "c");
    writer.Transfer(ColorRGBA32(255, 0, 16, 128), "c32");
    writer.Transfer(Rectf(1, 2, 3, 4), "r");
    writer.Transfer(RectIntStorage{1, 2, 3, 4}, "ri");
    writer.Transfer(AABB{Vector3f(1, 2, 3), Vector3f(4, 5, 6)}, "bounds");
    writer.Transfer(BoundsInt{{1, 2, 3}, {4, 5, 6}}, "bi");
    // The bits print as an unsigned number: 0xFFFF0020 is 4294901760 + 32 = 4294901792, where a
    // signed print would be negative.
    writer.Transfer(BitField{0xFFFF0020u}, "mask");
    writer.Transfer(PropertyNameStorage{77}, "prop");
    writer.Transfer(RectOffset{1, 2, 3, 4}, "offset");
    // This writer has no options, so the reference keeps its instance id in m_FileID and a path id
    // of 0.
    writer.Transfer(JSONObjectReference{1234}, "ref");
    EXPECT_EQ(JSONWriteText(writer),
              "{\"v2\":{\"x\":1.0,\"y\":2.0},"
              "\"v4\":{\"x\":1.0,\"y\":2.0,\"z\":3.0,\"w\":4.0},"
              "\"q\":{\"x\":0.0,\"y\":0.0,\"z\":0.0,\"w\":1.0},"
              "\"i2\":{\"x\":1,\"y\":-2},"
              "\"i3\":{\"x\":1,\"y\":2,\"z\":3},"
              "\"c\":{\"r\":1.0,\"g\":0.5,\"b\":0.0,\"a\":1.0},"
              "\"c32\":{\"r\":255,\"g\":0,\"b\":16,\"a\":128},"
              "\"r\":{\"serializedVersion\":\"2\",\"x\":1.0,\"y\":2.0,\"width\":3.0,\"height\":4.0},"
              "\"ri\":{\"x\":1,\"y\":2,\"width\":3,\"height\":4},"
              "\"bounds\":{\"m_Center\":{\"x\":1.0,\"y\":2.0,\"z\":3.0},\"m_Extent\":{\"x\":4.0,\"y\":5.0,\"z\":6.0}},"
              "\"bi\":{\"m_Position\":{\"x\":1,\"y\":2,\"z\":3},\"m_Size\":{\"x\":4,\"y\":5,\"z\":6}},"
              "\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":4294901792},"
              "\"prop\":{\"id\":77},"
              "\"offset\":{\"m_Left\":1,\"m_Right\":2,\"m_Top\":3,\"m_Bottom\":4},"
              "\"ref\":{\"m_FileID\":1234,\"m_PathID\":0}}");
}

TEST(JSONWrite, AMatrixPrintsRowAndColumnOfItsColumnMajorElements)
{
    float data[16];
    for (int i = 0; i < 16; ++i)
        data[i] = float(i);
    JSONWrite writer;
    writer.Transfer(Matrix4x4f(data), "m");
    EXPECT_EQ(JSONWriteText(writer),
              "{\"m\":{\"e00\":0.0,\"e01\":4.0,\"e02\":8.0,\"e03\":12.0,\"e10\":1.0,\"e11\":5.0,\"e12\":9.0,\"e13\":13.0,"
              "\"e20\":2.0,\"e21\":6.0,\"e22\":10.0,\"e23\":14.0,\"e30\":3.0,\"e31\":7.0,\"e32\":11.0,\"e33\":15.0}}");
}

TEST(JSONWrite, CurvesAndGradientsPrintVersionedMembers)
{
    AnimationCurve curve;
    Keyframe key(1.0f, 2.0f);
    // Assign takes a range with an exclusive end, here the single key.
    curve.Assign(&key, &key + 1);
    JSONWrite writer;
    writer.Transfer(curve, "curve");
    // The curve and each of its keys carry a version of their own, "2" and "3". The default
    // weights are one third as a float, which widens to 0.3333333432674408.
    EXPECT_EQ(JSONWriteText(writer),
              "{\"curve\":{\"serializedVersion\":\"2\",\"m_Curve\":[{\"serializedVersion\":\"3\",\"time\":1.0,\"value\":2.0,"
              "\"inSlope\":0.0,\"outSlope\":0.0,\"weightedMode\":0,\"inWeight\":0.3333333432674408,\"outWeight\":0.3333333432674408}],"
              "\"m_PreInfinity\":2,\"m_PostInfinity\":2,\"m_RotationOrder\":4}}");

    Gradient gradient;
    JSONWrite gradientWriter;
    gradientWriter.Transfer(gradient, "g");
    const std::string text = JSONWriteText(gradientWriter);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It returns 0 on success and npos otherwise.
    EXPECT_EQ(text.rfind("{\"g\":{\"serializedVersion\":\"2\",\"key0\":{\"r\":1.0,\"g\":1.0,\"b\":1.0,\"a\":1.0},", 0), 0u) << text;
    // Key times are integers, not fractions: the second colour key of a default gradient has time
    // 65535, the largest 16-bit value.
    EXPECT_NE(text.find("\"ctime0\":0,\"ctime1\":65535,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"atime7\":0,\"m_Mode\":0,\"m_NumColorKeys\":2,\"m_NumAlphaKeys\":2}}"), std::string::npos) << text;
}

// TransferDocument puts the whole source under a name, or without one as an array element, while
// AppendMembers adds the source's members directly to the open object. In both cases the target
// keeps copies, so a source may be changed and used again.
TEST(JSONWrite, AnotherDocumentIsCopiedWholeOrByMembersAndStaysItsOwn)
{
    JSONWrite params;
    EXPECT_FALSE(params.HasMembers());
    params.TransferCString("v", "k");
    if (params.BeginObject("inner"))
    {
        params.Transfer(int32_t(1), "n");
        params.EndObject();
    }
    EXPECT_TRUE(params.HasMembers());

    JSONWrite writer;
    writer.Transfer(int32_t(0), "first");
    writer.TransferDocument(params, "copy");
    if (writer.BeginArray("list"))
    {
        writer.TransferDocument(params, "data");
        writer.EndArray();
    }
    // The list has been closed, so the open node is the root again and "k" and "inner" become its
    // direct members.
    writer.AppendMembers(params);
    // Changing the source afterwards leaves the copies as they were.
    params.Transfer(int32_t(2), "later");
    EXPECT_EQ(JSONWriteText(writer), "{\"first\":0,\"copy\":{\"k\":\"v\",\"inner\":{\"n\":1}},\"list\":[{\"k\":\"v\",\"inner\":{\"n\":1}}],"
                                     "\"k\":\"v\",\"inner\":{\"n\":1}}");

    // Members go only into an object.
    JSONWrite arrays;
    if (arrays.BeginArray("a"))
    {
        // The source has members by now, so the empty array in the text shows that AppendMembers
        // added nothing, not that there was nothing to add.
        arrays.AppendMembers(params);
        arrays.EndArray();
    }
    EXPECT_EQ(JSONWriteText(arrays), "{\"a\":[]}");
}
