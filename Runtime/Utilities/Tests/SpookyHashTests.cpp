// SpookyHash V2 (128-bit) against a plain reference written out step by step in this file: the
// short path's switch over the tail and the long path's unrolled mixing, read byte by byte, so that
// the library's looped, unaligned-safe form is checked over every length class and both seeds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Utilities/SpookyHash.h"

namespace spookyreference
{
    typedef uint64_t u64;
    // Fills the state words that neither seed sets, so a seed pair of zeros still starts from a
    // state that is not all zero.
    const u64 kConst = 0xdeadbeefdeadbeefull;

    // k must lie in 1 to 63, because k = 0 would shift by the full 64 bits, which is undefined.
    // The counts used here run from 5 to 63.
    u64 Rot(u64 x, int k) { return (x << k) | (x >> (64 - k)); }

    // Building from the highest byte down puts p[0] in the low eight bits on any host: bytes 01 02
    // followed by zeros give 0x0201. Byte reads need no alignment, but eight bytes must be
    // readable.
    u64 Word(const uint8_t* p)
    {
        u64 value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | p[i];
        return value;
    }

    // Each byte is widened before its shift; as a plain int, a p[3] of 0x80 or more would reach
    // the sign bit and spread into the upper half.
    u64 Half(const uint8_t* p) { return u64(p[0]) | u64(p[1]) << 8 | u64(p[2]) << 16 | u64(p[3]) << 24; }

    // Each line rotates one word, adds the next one and xors the sum into the word after that,
    // going three times round the four. Every line uses results of the line before, so their order
    // is part of the hash.
    void ShortMix(u64& h0, u64& h1, u64& h2, u64& h3)
    {
        h2 = Rot(h2, 50); h2 += h3; h0 ^= h2;
        h3 = Rot(h3, 52); h3 += h0; h1 ^= h3;
        h0 = Rot(h0, 30); h0 += h1; h2 ^= h0;
        h1 = Rot(h1, 41); h1 += h2; h3 ^= h1;
        h2 = Rot(h2, 54); h2 += h3; h0 ^= h2;
        h3 = Rot(h3, 48); h3 += h0; h1 ^= h3;
        h0 = Rot(h0, 38); h0 += h1; h2 ^= h0;
        h1 = Rot(h1, 37); h1 += h2; h3 ^= h1;
        h2 = Rot(h2, 62); h2 += h3; h0 ^= h2;
        h3 = Rot(h3, 34); h3 += h0; h1 ^= h3;
        h0 = Rot(h0, 5);  h0 += h1; h2 ^= h0;
        h1 = Rot(h1, 36); h1 += h2; h3 ^= h1;
    }

    // The last two lines leave their final changes in h0 and h1, the two words that Short returns.
    void ShortEnd(u64& h0, u64& h1, u64& h2, u64& h3)
    {
        h3 ^= h2; h2 = Rot(h2, 15); h3 += h2;
        h0 ^= h3; h3 = Rot(h3, 52); h0 += h3;
        h1 ^= h0; h0 = Rot(h0, 26); h1 += h0;
        h2 ^= h1; h1 = Rot(h1, 51); h2 += h1;
        h3 ^= h2; h2 = Rot(h2, 28); h3 += h2;
        h0 ^= h3; h3 = Rot(h3, 9);  h0 += h3;
        h1 ^= h0; h0 = Rot(h0, 47); h1 += h0;
        h2 ^= h1; h1 = Rot(h1, 54); h2 += h1;
        h3 ^= h2; h2 = Rot(h2, 32); h3 += h2;
        h0 ^= h3; h3 = Rot(h3, 25); h0 += h3;
        h1 ^= h0; h0 = Rot(h0, 63); h1 += h0;
    }

    // The hash pointers carry the seeds in and the result out. The first 16 bytes of a block go
    // into c and d before the mix, the second 16 into a and b after it.
    void Short(const uint8_t* p, size_t length, u64* hash1, u64* hash2)
    {
        size_t remainder = length % 32;
        u64 a = *hash1, b = *hash2, c = kConst, d = kConst;
        // Below 16 bytes there is nothing to mix yet, and remainder already equals length for the
        // switch.
        if (length > 15)
        {
            // A length of 100 gives three blocks, up to byte 96, and leaves a tail of 4.
            const uint8_t* end = p + (length / 32) * 32;
            for (; p < end; p += 32)
            {
                c += Word(p);
                d += Word(p + 8);
                ShortMix(a, b, c, d);
                a += Word(p + 16);
                b += Word(p + 24);
            }
            // Brings the tail down to 0 to 15 bytes, the range the switch covers. A length of 31
            // has no whole block, takes 16 bytes here and goes on with 15.
            if (remainder >= 16)
            {
                c += Word(p);
                d += Word(p + 8);
                ShortMix(a, b, c, d);
                p += 16;
                remainder -= 16;
            }
        }
        // The length sits in the top byte of d, above the seven bytes the tail can add there. It
        // tells apart inputs that differ only in trailing zeros.
        d += u64(length) << 56;
        // Tail bytes 8 to 14 go to d and bytes 0 to 7 to c. With 10 left, p[9] and p[8] are added
        // to d, then case 8 adds the first eight bytes to c and leaves.
        switch (remainder)
        {
            case 15: d += u64(p[14]) << 48; [[fallthrough]];
            case 14: d += u64(p[13]) << 40; [[fallthrough]];
            case 13: d += u64(p[12]) << 32; [[fallthrough]];
            // Half already takes bytes 8 to 11, so falling on into case 11 would add them twice.
            case 12: d += Half(p + 8); c += Word(p); break;
            case 11: d += u64(p[10]) << 16; [[fallthrough]];
            case 10: d += u64(p[9]) << 8; [[fallthrough]];
            case 9: d += u64(p[8]); [[fallthrough]];
            case 8: c += Word(p); break;
            case 7: c += u64(p[6]) << 48; [[fallthrough]];
            case 6: c += u64(p[5]) << 40; [[fallthrough]];
            case 5: c += u64(p[4]) << 32; [[fallthrough]];
            case 4: c += Half(p); break;
            case 3: c += u64(p[2]) << 16; [[fallthrough]];
            case 2: c += u64(p[1]) << 8; [[fallthrough]];
            case 1: c += u64(p[0]); break;
            // No byte is read here, so an empty message may come with a null pointer.
            case 0: c += kConst; d += kConst; break;
        }
        ShortEnd(a, b, c, d);
        *hash1 = a;
        *hash2 = b;
    }

    // Takes in one 96-byte block, one word per lane. With indices modulo 12, line i also xors lane
    // i+10 into lane i+2, and lane i into lane i+11, before rotating lane i and adding lane i+1 to
    // lane i+11.
    void Mix(const uint8_t* p, u64& s0, u64& s1, u64& s2, u64& s3, u64& s4, u64& s5, u64& s6, u64& s7, u64& s8, u64& s9, u64& s10, u64& s11)
    {
        s0 += Word(p + 0);   s2 ^= s10;  s11 ^= s0;  s0 = Rot(s0, 11);   s11 += s1;
        s1 += Word(p + 8);   s3 ^= s11;  s0 ^= s1;   s1 = Rot(s1, 32);   s0 += s2;
        s2 += Word(p + 16);  s4 ^= s0;   s1 ^= s2;   s2 = Rot(s2, 43);   s1 += s3;
        s3 += Word(p + 24);  s5 ^= s1;   s2 ^= s3;   s3 = Rot(s3, 31);   s2 += s4;
        s4 += Word(p + 32);  s6 ^= s2;   s3 ^= s4;   s4 = Rot(s4, 17);   s3 += s5;
        s5 += Word(p + 40);  s7 ^= s3;   s4 ^= s5;   s5 = Rot(s5, 28);   s4 += s6;
        s6 += Word(p + 48);  s8 ^= s4;   s5 ^= s6;   s6 = Rot(s6, 39);   s5 += s7;
        s7 += Word(p + 56);  s9 ^= s5;   s6 ^= s7;   s7 = Rot(s7, 57);   s6 += s8;
        s8 += Word(p + 64);  s10 ^= s6;  s7 ^= s8;   s8 = Rot(s8, 55);   s7 += s9;
        s9 += Word(p + 72);  s11 ^= s7;  s8 ^= s9;   s9 = Rot(s9, 54);   s8 += s10;
        s10 += Word(p + 80); s0 ^= s8;   s9 ^= s10;  s10 = Rot(s10, 22); s9 += s11;
        s11 += Word(p + 88); s1 ^= s9;   s10 ^= s11; s11 = Rot(s11, 46); s10 += s0;
    }

    // One round reads no input; it only spreads the lanes into each other. Hash128 runs it three
    // times before taking h0 and h1.
    void EndPartial(u64& h0, u64& h1, u64& h2, u64& h3, u64& h4, u64& h5, u64& h6, u64& h7, u64& h8, u64& h9, u64& h10, u64& h11)
    {
        h11 += h1; h2 ^= h11; h1 = Rot(h1, 44);
        h0 += h2;  h3 ^= h0;  h2 = Rot(h2, 15);
        h1 += h3;  h4 ^= h1;  h3 = Rot(h3, 34);
        h2 += h4;  h5 ^= h2;  h4 = Rot(h4, 21);
        h3 += h5;  h6 ^= h3;  h5 = Rot(h5, 38);
        h4 += h6;  h7 ^= h4;  h6 = Rot(h6, 33);
        h5 += h7;  h8 ^= h5;  h7 = Rot(h7, 10);
        h6 += h8;  h9 ^= h6;  h8 = Rot(h8, 13);
        h7 += h9;  h10 ^= h7; h9 = Rot(h9, 38);
        h8 += h10; h11 ^= h8; h10 = Rot(h10, 53);
        h9 += h11; h0 ^= h9;  h11 = Rot(h11, 42);
        h10 += h0; h1 ^= h10; h0 = Rot(h0, 54);
    }

    void Hash128(const uint8_t* message, size_t length, u64* hash1, u64* hash2)
    {
        if (length < 192)
        {
            Short(message, length, hash1, hash2);
            return;
        }
        u64 h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11;
        // The seeds and the constant repeat every three lanes, so each of them starts four lanes.
        h0 = h3 = h6 = h9 = *hash1;
        h1 = h4 = h7 = h10 = *hash2;
        h2 = h5 = h8 = h11 = kConst;
        const uint8_t* p = message;
        const uint8_t* end = message + (length / 96) * 96;
        for (; p < end; p += 96)
            Mix(p, h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
        uint8_t last[96];
        // The remainder is at most 95, so the last byte of the block is free to hold it. A length
        // of 300 has three blocks (288 bytes): 12 bytes are copied, the rest is zeroed and
        // last[95] becomes 12. At 192 the remainder is 0 and a block of zeros is still added.
        const size_t remainder = length - size_t(end - message);
        memcpy(last, end, remainder);
        memset(last + remainder, 0, 96 - remainder);
        last[95] = uint8_t(remainder);
        u64* lanes[12] = {&h0, &h1, &h2, &h3, &h4, &h5, &h6, &h7, &h8, &h9, &h10, &h11};
        // The padded block is only added to the lanes; it does not go through Mix.
        for (int i = 0; i < 12; ++i)
            *lanes[i] += Word(last + 8 * i);
        for (int round = 0; round < 3; ++round)
            EndPartial(h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);
        *hash1 = h0;
        *hash2 = h1;
    }

    // The factor 131 is odd, so any 256 consecutive bytes are all different (7, 138, 13 and so on)
    // and a swapped or skipped byte shows up in the hash.
    std::vector<uint8_t> Message(size_t length)
    {
        std::vector<uint8_t> bytes(length);
        for (size_t i = 0; i < length; ++i)
            bytes[i] = uint8_t(i * 131 + 7);
        return bytes;
    }
}

TEST(SpookyHash, MatchesTheReferenceForEveryLengthUpToFourLongBlocksAndBothSeeds)
{
    // Setting one half at a time exposes seeds that are swapped or ignored.
    const uint64_t seeds[][2] = {{0, 0}, {1, 0}, {0, 1}, {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull}};
    // Runs to 584, which covers all short lengths and every remainder of the 96-byte blocks.
    for (size_t length = 0; length <= 4 * 96 + 200; ++length)
    {
        const std::vector<uint8_t> message = spookyreference::Message(length);
        for (const auto& seed : seeds)
        {
            // The variables are seed and result at once, so they are set anew for each call.
            uint64_t expected1 = seed[0], expected2 = seed[1];
            spookyreference::Hash128(message.data(), length, &expected1, &expected2);
            uint64_t got1 = seed[0], got2 = seed[1];
            SpookyHash128(message.data(), length, &got1, &got2);
            ASSERT_EQ(got1, expected1) << "length " << length << " seed " << seed[0] << "," << seed[1];
            ASSERT_EQ(got2, expected2) << "length " << length << " seed " << seed[0] << "," << seed[1];
        }
    }
}

TEST(SpookyHash, UnalignedInputHashesLikeAlignedInput)
{
    for (size_t length : {size_t(0), size_t(13), size_t(31), size_t(191), size_t(192), size_t(300), size_t(1000)})
    {
        const std::vector<uint8_t> message = spookyreference::Message(length);
        const Hash128 aligned = SpookyHash128(message.data(), length);
        // Offsets 1 to 7 give every misalignment of an eight-byte word relative to the start of
        // the buffer.
        for (size_t offset = 1; offset < 8; ++offset)
        {
            std::vector<uint8_t> shifted(length + offset);
            // An empty vector may return null from data(), which memcpy must not receive even for
            // zero bytes.
            if (length != 0)
                memcpy(shifted.data() + offset, message.data(), length);
            const Hash128 moved = SpookyHash128(shifted.data() + offset, length);
            EXPECT_EQ(memcmp(moved.bytes, aligned.bytes, 16), 0) << "length " << length << " offset " << offset;
        }
    }
}

TEST(SpookyHash, EverySeedAndEveryInputBitChangesBothHalves)
{
    for (size_t length : {size_t(1), size_t(15), size_t(16), size_t(100), size_t(191), size_t(192), size_t(500)})
    {
        std::vector<uint8_t> message = spookyreference::Message(length);
        const Hash128 base = SpookyHash128(message.data(), length);
        const Hash128 seededFirst = SpookyHash128(message.data(), length, 1, 0);
        const Hash128 seededSecond = SpookyHash128(message.data(), length, 0, 1);
        for (const Hash128* other : {&seededFirst, &seededSecond})
        {
            EXPECT_NE(other->Half(0), base.Half(0)) << "length " << length;
            EXPECT_NE(other->Half(1), base.Half(1)) << "length " << length;
        }
        // A step of 7 visits every bit position within a byte over eight steps: bit 0 of byte 0,
        // bit 7 of byte 0, bit 6 of byte 1 and so on.
        for (size_t bit = 0; bit < length * 8; bit += 7)
        {
            message[bit / 8] ^= uint8_t(1u << (bit % 8));
            const Hash128 flipped = SpookyHash128(message.data(), length);
            // The second xor restores the message, so each pass differs from base in a single bit.
            message[bit / 8] ^= uint8_t(1u << (bit % 8));
            ASSERT_NE(flipped.Half(0), base.Half(0)) << "length " << length << " bit " << bit;
            ASSERT_NE(flipped.Half(1), base.Half(1)) << "length " << length << " bit " << bit;
        }
    }
    // The length is part of the hash: zeros of different lengths differ.
    const std::vector<uint8_t> zeros(400, 0);
    // Compares each length with the one before it, also across the change of path between 191 and
    // 192.
    for (size_t length = 1; length < 400; ++length)
        ASSERT_NE(SpookyHash128(zeros.data(), length).Half(0), SpookyHash128(zeros.data(), length - 1).Half(0)) << length;
}

TEST(SpookyHash, TheSixteenBytesAreTheTwoHalvesLeastSignificantByteFirst)
{
    const char text[] = "{\"events\":[]}";
    uint64_t hash1 = 0, hash2 = 0;
    // The size leaves out the literal's terminator, so 13 bytes are hashed.
    SpookyHash128(text, sizeof(text) - 1, &hash1, &hash2);
    const Hash128 bytes = SpookyHash128(text, sizeof(text) - 1);
    for (int i = 0; i < 8; ++i)
    {
        // Shifting instead of copying memory makes the expected byte order independent of the
        // host.
        EXPECT_EQ(bytes.bytes[i], uint8_t(hash1 >> (8 * i)));
        EXPECT_EQ(bytes.bytes[8 + i], uint8_t(hash2 >> (8 * i)));
    }
}
