// The bit stream's byte order and bit layout, the address wire form, message texts and the
// handshake digest.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/PeerTransport/BitStream.h"
#include "Platform/PeerTransport/PeerDigest.h"
#include "Platform/PeerTransport/StringCompressor.h"

using namespace peernet;

namespace
{
    // Copies the used bytes, counting a partly filled last byte as a whole one, so tests can
    // compare its padding bits too.
    std::vector<uint8_t> StreamBytes(const BitStream& stream)
    {
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }

    // Two lowercase digits per byte, high half first, which is how the expected digests below are
    // written.
    std::string DigestHex(const PeerDigest& digest)
    {
        static const char* kHex = "0123456789abcdef";
        std::string text;
        for (uint8_t byte : digest)
        {
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
        return text;
    }
}

TEST(BitStream, MultiByteValuesTravelBigEndianAlignedOrNot)
{
    BitStream stream;
    stream.Write(uint16_t(0x1234));
    // -2 is FF FF FF FE in two's complement. The floating-point values further on travel as their
    // IEEE 754 bits: 1.0f is 3F800000 and -2.5 is C004000000000000.
    stream.Write(int32_t(-2));
    stream.Write(uint64_t(0x0102030405060708ull));
    stream.Write(1.0f);
    stream.Write(-2.5);
    EXPECT_EQ(StreamBytes(stream), (std::vector<uint8_t>{0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4, 5, 6, 7, 8, 0x3F, 0x80, 0, 0, 0xC0, 0x04, 0, 0, 0, 0, 0, 0}));

    // The same values behind one bit: every byte shifted by one, read back whole.
    BitStream shifted;
    shifted.Write(true);
    shifted.Write(uint16_t(0x1234));
    shifted.Write(int32_t(-2));
    shifted.Write(uint64_t(0x0102030405060708ull));
    shifted.Write(1.0f);
    shifted.Write(-2.5);
    shifted.Write(uint8_t(0xA5));
    // One flag bit, 2 + 4 + 8 + 4 + 8 = 26 bytes of values and one closing byte make 217 bits:
    // unaligned writes add no padding.
    EXPECT_EQ(shifted.GetNumberOfBitsUsed(), 1u + 26u * 8u + 8u);
    EXPECT_EQ(shifted.GetData()[0], 0x89); // 1, then 0x12's high seven bits
    bool flag = false;
    uint16_t a = 0;
    int32_t b = 0;
    uint64_t c = 0;
    float d = 0;
    double e = 0;
    uint8_t f = 0;
    // The reads repeat the order and types of the writes, as the expected bytes above hold nothing
    // but the values themselves.
    ASSERT_TRUE(shifted.Read(flag) && shifted.Read(a) && shifted.Read(b) && shifted.Read(c) && shifted.Read(d) && shifted.Read(e) && shifted.Read(f));
    EXPECT_TRUE(flag);
    EXPECT_EQ(a, 0x1234);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 0x0102030405060708ull);
    EXPECT_EQ(d, 1.0f);
    EXPECT_EQ(e, -2.5);
    EXPECT_EQ(f, 0xA5);
    EXPECT_EQ(shifted.GetNumberOfUnreadBits(), 0u);
}

TEST(BitStream, AShortReadFailsAndLeavesThePositionAndTheValue)
{
    BitStream stream;
    stream.Write(uint8_t(7));
    stream.Write(uint16_t(0xBEEF));
    uint32_t wide = 99;
    // The stream holds 24 bits and this read needs 32. The values 99 and 0 afterwards show that
    // neither the variable nor the position was partly changed.
    EXPECT_FALSE(stream.Read(wide));
    EXPECT_EQ(wide, 99u);
    EXPECT_EQ(stream.GetReadOffset(), 0u);
    uint8_t small = 0;
    uint16_t rest = 0;
    EXPECT_TRUE(stream.Read(small) && stream.Read(rest));
    EXPECT_EQ(rest, 0xBEEF);
    bool bit = false;
    // At the very end even a single bit is refused, through the typed read and through ReadBits.
    EXPECT_FALSE(stream.Read(bit));
    unsigned char bytes[2] = {};
    EXPECT_FALSE(stream.ReadBits(bytes, 1));

    // Skipping past the end stops there; a rewound read sees the values again.
    stream.ResetReadPointer();
    stream.IgnoreBits(1000);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
    stream.ResetReadPointer();
    EXPECT_TRUE(stream.Read(small));
    EXPECT_EQ(small, 7);
}

TEST(BitStream, WriteBitsTakesWholeBytesThenTheLowBitsOfTheNext)
{
    // 14 bits of the little-endian value 0x2ABC: 0xBC, then the six low bits of 0x2A (101010).
    const uint32_t value = 0x2ABC;
    BitStream stream;
    // On a little-endian machine the value lies in memory as BC 2A 00 00. The six bits 101010 are
    // packed against the high end of the second byte, giving 10101000, or 0xA8.
    stream.WriteBits(reinterpret_cast<const unsigned char*>(&value), 14, true);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 14u);
    EXPECT_EQ(StreamBytes(stream), (std::vector<uint8_t>{0xBC, 0xA8}));
    // Starts at zero because the upper two bytes lie beyond the 14 bits read and still take part
    // in the comparison.
    uint32_t back = 0;
    ASSERT_TRUE(stream.ReadBits(reinterpret_cast<unsigned char*>(&back), 14, true));
    EXPECT_EQ(back, value);

    // Left-aligned: the high bits of the partial byte.
    const unsigned char high[1] = {0xE0};
    BitStream left;
    left.WriteBits(high, 3, false);
    EXPECT_EQ(StreamBytes(left), (std::vector<uint8_t>{0xE0}));
    // Starts with every bit set, so the result 0xE0 also shows that reading 3 bits clears the
    // other five bits of the byte.
    unsigned char out[1] = {0xFF};
    ASSERT_TRUE(left.ReadBits(out, 3, false));
    EXPECT_EQ(out[0], 0xE0);
}

TEST(BitStream, StreamsCopyAppendAndReadCallerBytesInPlace)
{
    BitStream head;
    head.Write(true);
    head.Write(uint8_t(0x81));
    BitStream whole;
    whole.Write(false);
    whole.Write(head);
    whole.Write(uint8_t(0xFF));
    // The appended stream counts with its 9 used bits, not with the 16 bits of its two bytes;
    // otherwise the closing 0xFF would be read from the wrong place.
    EXPECT_EQ(whole.GetNumberOfBitsUsed(), 1u + 9u + 8u);
    bool first = true, second = false;
    uint8_t byte = 0, last = 0;
    ASSERT_TRUE(whole.Read(first) && whole.Read(second) && whole.Read(byte) && whole.Read(last));
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(byte, 0x81);
    EXPECT_EQ(last, 0xFF);

    // A stream over the caller's bytes reads them in place and copies them before its first write.
    const unsigned char caller[2] = {0x12, 0x34};
    BitStream view(caller, 2, false);
    uint16_t read = 0;
    ASSERT_TRUE(view.Read(read));
    EXPECT_EQ(read, 0x1234);
    // The write appends after the two existing bytes, though they have already been read, and the
    // caller's array keeps its contents.
    view.Write(uint8_t(0x56));
    EXPECT_EQ(StreamBytes(view), (std::vector<uint8_t>{0x12, 0x34, 0x56}));
    EXPECT_EQ(caller[1], 0x34);

    // Resetting the source afterwards shows that the copy does not depend on the source's
    // contents.
    BitStream copy(view);
    view.Reset();
    EXPECT_EQ(StreamBytes(copy), (std::vector<uint8_t>{0x12, 0x34, 0x56}));
    EXPECT_EQ(view.GetNumberOfBitsUsed(), 0u);
}

TEST(BitStream, AddressesTravelAsTheComplementAndThePort)
{
    struct Case
    {
        const char* text;
        uint16_t port;
        std::vector<uint8_t> wire;
    };
    const Case cases[] = {
        {"127.0.0.1", 8080, {0x80, 0xFF, 0xFF, 0xFE, 0x1F, 0x90}},
        {"0.0.0.0", 0, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
        {"255.255.255.255", 65534, {0, 0, 0, 0, 0xFF, 0xFE}},
        {"10.1.2.3", 50005, {0xF5, 0xFE, 0xFD, 0xFC, 0xC3, 0x55}},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.text);
        SystemAddress address;
        ASSERT_TRUE(address.SetBinaryAddress(item.text));
        address.port = item.port;
        EXPECT_EQ(address.ToString(false), item.text);
        BitStream stream;
        // Two streams, because the leading bit shifts the bytes: this one tests the round trip off
        // a byte boundary, the aligned one below the exact wire bytes.
        stream.Write(true); // unaligned on purpose
        stream.Write(address);
        BitStream aligned;
        aligned.Write(address);
        EXPECT_EQ(StreamBytes(aligned), item.wire);
        bool skip = false;
        SystemAddress back;
        ASSERT_TRUE(stream.Read(skip) && stream.Read(back));
        EXPECT_EQ(back, address);
        EXPECT_EQ(back.ToString(), std::string(item.text) + ":" + std::to_string(item.port));
    }
    // A failed parse must keep the earlier address. The .invalid top-level domain is reserved and
    // does not resolve, so the outcome does not hang on a real host name.
    SystemAddress unchanged(0x01020304u, 5);
    EXPECT_FALSE(unchanged.SetBinaryAddress("not an address.invalid"));
    EXPECT_EQ(unchanged.binaryAddress, 0x01020304u);
    BitStream tooShort;
    // Four of the six bytes are there, enough for the address but not for the port; the read must
    // then give back the four bytes as well.
    tooShort.Write(uint32_t(1));
    EXPECT_FALSE(tooShort.Read(unchanged));
    EXPECT_EQ(tooShort.GetReadOffset(), 0u);
}

TEST(StringCompressor, TextsAreALengthAndUtf8)
{
    StringCompressor* texts = StringCompressor::Instance();
    BitStream stream;
    texts->EncodeString("ab", 4096, &stream);
    EXPECT_EQ(StreamBytes(stream), (std::vector<uint8_t>{0, 2, 'a', 'b'}));

    // The third literal is split before the "e" because e is a hexadecimal digit and would
    // otherwise be taken into the escape \x9F.
    for (const std::string& text : {std::string(), std::string("hello"), std::string("Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93")})
    {
        BitStream round;
        round.Write(true);
        texts->EncodeString(text, &round);
        bool skip = false;
        // Filled beforehand, so that the empty text proves the decoder replaces the old contents.
        std::string back = "x";
        ASSERT_TRUE(round.Read(skip));
        ASSERT_TRUE(texts->DecodeString(back, 4096, &round));
        EXPECT_EQ(back, text);
    }

    // A limit cuts back to a whole character: "a", "é" (2 bytes), "€" (3 bytes) in 3 bytes is "aé".
    BitStream cut;
    // The cut falls exactly behind "é", so this checks that a complete last character is kept. A
    // limit of 5 would reach the first byte of "€" and give the same three bytes.
    texts->EncodeString("a\xC3\xA9\xE2\x82\xAC", 4, &cut);
    char out[16];
    ASSERT_TRUE(texts->DecodeString(out, sizeof(out), &cut));
    EXPECT_STREQ(out, "a\xC3\xA9");
}

TEST(StringCompressor, BadTextsFailAndTheReadingCanGoOn)
{
    StringCompressor* texts = StringCompressor::Instance();
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int limit;
    };
    // The cases fail at different checks: "hello" needs 6 bytes with its terminator and gets 5,
    // 0x28 is no continuation byte, 0xC0 is not an accepted lead byte, and the zero byte is found
    // by the search ahead of the UTF-8 check.
    const Case cases[] = {
        {"longer than the limit", {0, 5, 'h', 'e', 'l', 'l', 'o'}, 5},
        {"not UTF-8", {0, 2, 0xC3, 0x28}, 64},
        {"overlong form", {0, 2, 0xC0, 0xAF}, 64},
        {"a zero byte", {0, 3, 'a', 0, 'b'}, 64},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        BitStream stream;
        stream.Write(item.bytes.data(), unsigned(item.bytes.size()));
        // A marker behind the text: reading it back shows that the bad text was skipped exactly,
        // neither too short nor too far.
        stream.Write(uint8_t(0x5A));
        // Filled beforehand, so the empty result below must come from the decoder.
        char out[64] = "untouched";
        EXPECT_FALSE(texts->DecodeString(out, item.limit, &stream));
        EXPECT_STREQ(out, "");
        uint8_t next = 0;
        ASSERT_TRUE(stream.Read(next));
        EXPECT_EQ(next, 0x5A);
    }

    // A text the stream ends inside: nothing is consumed.
    BitStream truncated;
    // The length announces 9 bytes but 2 follow, so 16 unread bits stand against the 72 needed.
    // The offset of 0 shows that the two length bytes were given back too.
    const uint8_t bytes[] = {0, 9, 'a', 'b'};
    truncated.Write(bytes, sizeof(bytes));
    std::string out = "x";
    EXPECT_FALSE(texts->DecodeString(out, 4096, &truncated));
    EXPECT_EQ(out, "");
    EXPECT_EQ(truncated.GetReadOffset(), 0u);
}

TEST(PeerDigest, MatchesTheStandardVectors)
{
    // These are the known SHA-256 results. Null pointers are used here with zero lengths, for the
    // digest of an empty input.
    EXPECT_EQ(DigestHex(ComputePeerDigest(nullptr, 0, nullptr, 0)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The two parts are hashed as one run of bytes: "ab" and "c" give the digest of "abc".
    EXPECT_EQ(DigestHex(ComputePeerDigest("ab", 2, "c", 1)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: with SHA-256's 0x80 byte and 8-byte length that makes 65, one more than a 64-byte
    // block, so the padding spills into a second block. The split at 20 falls inside the first
    // block.
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(DigestHex(ComputePeerDigest(twoBlocks.data(), 20, twoBlocks.data() + 20, twoBlocks.size() - 20)), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}
