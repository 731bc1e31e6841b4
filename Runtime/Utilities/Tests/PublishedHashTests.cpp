// The two published hashes against reference values, and the chaining convention callers build
// their content hashes with. The values come from a separate implementation of each published
// algorithm, run once over the same bytes.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace
{
    // Bytes (i * 7 + 1) & 0xFF.
    std::vector<uint8_t> PublishedHashInput(size_t length)
    {
        std::vector<uint8_t> bytes(length);
        for (size_t i = 0; i < length; ++i)
            bytes[i] = uint8_t(i * 7 + 1);
        return bytes;
    }

    const uint64_t kOtherSeed1 = 0x0123456789abcdefull;
    const uint64_t kOtherSeed2 = 0xfedcba9876543210ull;
}

TEST(PublishedHashes, MatchTheReferenceValuesAcrossEveryPath)
{
    struct Case
    {
        size_t length;
        uint64_t city;
        uint64_t spookyZero1, spookyZero2;   // seeds 0, 0
        uint64_t spookyOther1, spookyOther2; // seeds kOtherSeed1, kOtherSeed2
    };
    // 191 is the longest input of SpookyHash's short path, 192 the shortest of its block path.
    const Case cases[] = {
        {0, 0x9ae16a3b2f90404full, 0x232706fc6bf50919ull, 0x8b72ee65b4e851c7ull, 0x9650bc819f542799ull, 0xf0d126948b81e07full},
        {1, 0x47a24c13b17e583eull, 0x6501e36993585923ull, 0x3cd3d69a2213e84aull, 0xa9448f09612504abull, 0x3f0934cb0736d3f1ull},
        {16, 0x0db0c6c6cfc9cc97ull, 0xb1b757bde2844a4bull, 0x9607a5de17f72ebfull, 0x509423d4e591b25full, 0x03dc754be0250d7cull},
        {17, 0x33fce0bef0c317a9ull, 0x3c14080b01fba979ull, 0x3b6ebd93ac7c9669ull, 0x09482ecc792a5affull, 0x7d1fe224309109edull},
        {32, 0x3ff780b33fa8801aull, 0xd1b2ff13abedac64ull, 0x4c0606215c3d4361ull, 0xe2ca1b4ee83fbe74ull, 0x8a5c06b03ccc646dull},
        {33, 0x0f27b5757e2f97c5ull, 0xcfdc7b95139116e6ull, 0x2b4eb7401c69405dull, 0x3fdb203a7b4f8da1ull, 0xe55c8a1b987461c2ull},
        {64, 0xce7053765d8e3b76ull, 0x344aa0db781fba2aull, 0xc3c98bfe9c5239f1ull, 0x8d084b70dad2861cull, 0xe92b4a05962bf5c9ull},
        {65, 0x5104d8fec87ec067ull, 0x00ae446ec64cd27bull, 0x10ebbbc655ec7463ull, 0x8d164dc1ec9b3cc6ull, 0x3e5e3a3913de7651ull},
        {191, 0xb287de5b63eecc96ull, 0x8e4db7e09062e7a4ull, 0x67c5dafb543b888dull, 0xa709288ac43f39c4ull, 0x33e05a0e04b900aeull},
        {192, 0x206cbce0ade734beull, 0xead9c0b538771b35ull, 0x5f1a5e7523bb3281ull, 0x315afa70d567482eull, 0xe0d10c4b33bef4cbull},
        {1000, 0x3b43f4bd5b2385dcull, 0x94c1c8bbdd627b01ull, 0x110b8b30a716f1d6ull, 0xc4dc284adf305e65ull, 0x20b315a133c26134ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        const std::vector<uint8_t> bytes = PublishedHashInput(c.length);
        EXPECT_EQ(c.city, CityHash64(bytes.data(), bytes.size()));

        uint64_t zero1 = 0, zero2 = 0;
        SpookyHash::Hash128(bytes.data(), bytes.size(), &zero1, &zero2);
        EXPECT_EQ(c.spookyZero1, zero1);
        EXPECT_EQ(c.spookyZero2, zero2);

        uint64_t other1 = kOtherSeed1, other2 = kOtherSeed2;
        SpookyHash::Hash128(bytes.data(), bytes.size(), &other1, &other2);
        EXPECT_EQ(c.spookyOther1, other1);
        EXPECT_EQ(c.spookyOther2, other2);
    }
}

TEST(PublishedHashes, ChainingDependsOnTheOrderOfTheItems)
{
    const uint32_t a = 17, b = 42;
    uint64_t ab1 = 0, ab2 = 0, ba1 = 0, ba2 = 0;
    SpookyHash::Hash128(&a, sizeof(a), &ab1, &ab2);
    SpookyHash::Hash128(&b, sizeof(b), &ab1, &ab2);
    SpookyHash::Hash128(&b, sizeof(b), &ba1, &ba2);
    SpookyHash::Hash128(&a, sizeof(a), &ba1, &ba2);
    EXPECT_TRUE(ab1 != ba1 || ab2 != ba2);

    // A step's output is the next step's seeds: chaining equals hashing b with a's hash as seeds.
    uint64_t seed1 = 0, seed2 = 0;
    SpookyHash::Hash128(&a, sizeof(a), &seed1, &seed2);
    EXPECT_EQ(SpookyHash128(&b, sizeof(b), seed1, seed2), Hash128(ab1, ab2));
}
