/*
 * Checks the form encodings with exact texts and a round trip over the 256 byte values: URL
 * decoding, data encoding, Q encoding and the seven-bit test.
 */
#include <gtest/gtest.h>

#include "ManagedApi/VeltoWebRequestModule/WebRequestApi.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestForms.h"

using VeltoEngine::Networking::FormTranscoder_DataEncode;
using VeltoEngine::Networking::FormTranscoder_URLDecode;

TEST(FormTranscoder, UrlDecodingKeepsShortEscapesAndMarksBadDigits)
{
    // A percent sign with fewer than two characters after it stays as written, while two
    // characters that are not both hexadecimal digits turn into one question mark. In the first
    // case the plus gives a space, %41 gives A and the cut-off %4 remains.
    const std::pair<const char*, const char*> cases[] = {
        {"a+b%41%4", "a bA%4"},
        {"%G1", "?"},
        {"%4g", "?"},
        {"%", "%"},
        {"%4", "%4"},
        {"%e2%82%ac", "\xE2\x82\xAC"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(expected, FormTranscoder_URLDecode(input)) << input;
}

TEST(FormTranscoder, DecodingTheDataEncodingGivesEveryByteBack)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    // The data starts with a zero byte, so the length has to be passed and not found from a
    // terminator.
    const std::string encoded = FormTranscoder_DataEncode(reinterpret_cast<const unsigned char*>(all.data()), all.size());
    EXPECT_EQ(std::string::npos, encoded.find_first_of("+&= "));
    EXPECT_EQ(all, FormTranscoder_URLDecode(encoded));
    EXPECT_EQ("a=1", FormTranscoder_DataEncode(reinterpret_cast<const unsigned char*>("a"), 1) + "=" +
                         FormTranscoder_DataEncode(reinterpret_cast<const unsigned char*>("1"), 1));
}

TEST(FormTranscoder, QEncodingEscapesItsSpecialsWithUpperCaseDigitsAndSpacesAsUnderscores)
{
    EXPECT_EQ("=C3=A9_x=3D=3F=5F=22ok", VeltoEngine::FormTranscoder_QPEncode("\xC3\xA9 x=?_\"ok"));
    EXPECT_TRUE(VeltoEngine::FormTranscoder_SevenBitClean("a b~"));
    EXPECT_FALSE(VeltoEngine::FormTranscoder_SevenBitClean("a\tb"));
    EXPECT_FALSE(VeltoEngine::FormTranscoder_SevenBitClean("\xC3\xA9"));
}
