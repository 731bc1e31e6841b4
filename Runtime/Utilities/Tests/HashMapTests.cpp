#include <gtest/gtest.h>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/hash_map.h"
#include "Runtime/Utilities/Tests/ContainerTestSupport.h"

namespace
{
    // Every key hashes alike: probing is the only way to tell them apart.
    struct CollidingHash
    {
        uint32_t operator()(int) const { return 0x40u; }
    };

    // Hashes that differ only above the two bits the stored hash keeps clear.
    struct SpreadHash
    {
        uint32_t operator()(int key) const { return uint32_t(key) << 2; }
    };
}

TEST(HashMap, HashesThatDifferAboveTheMarkerBitsTakeTheirOwnBuckets)
{
    // With each key in its own first bucket, the table walks its keys in bucket order: 0, 1, 2 ...
    // Were the marker bits part of the bucket index, only every fourth bucket would be a first
    // probe and the keys would collide and land out of order.
    hash_map<int, int, SpreadHash> map;
    for (int key = 40; key >= 0; --key)
        map.insert(key, key);
    int expected = 0;
    for (auto it = map.begin(); it != map.end(); ++it)
        EXPECT_EQ(expected++, it->first);
    EXPECT_EQ(41, expected);
}

TEST(HashMap, InsertFindAndErase)
{
    hash_map<int, int> map;
    EXPECT_EQ(0u, map.bucket_count());
    EXPECT_TRUE(map.find(1) == map.end());
    EXPECT_EQ(kMemHashMap, map.label());

    auto r = map.insert(1, 100);
    EXPECT_TRUE(r.second);
    EXPECT_EQ(64u, map.bucket_count());
    EXPECT_EQ(100, r.first->second);

    r = map.insert(1, 200);  // an existing key keeps its value
    EXPECT_FALSE(r.second);
    EXPECT_EQ(100, r.first->second);

    EXPECT_EQ(1u, map.erase(1));
    EXPECT_EQ(0u, map.erase(1));
    EXPECT_TRUE(map.find(1) == map.end());
    EXPECT_EQ(0u, map.size());
}

TEST(HashMap, GrowsAtTwoThirdsOfTheBuckets)
{
    hash_map<int, int> map;
    for (int i = 0; i < 42; ++i)
        map.insert(i, i);
    EXPECT_EQ(64u, map.bucket_count());
    map.insert(0, 5);  // present: no insertion
    EXPECT_EQ(64u, map.bucket_count());
    map.insert(42, 42);
    EXPECT_EQ(128u, map.bucket_count());
    EXPECT_EQ(43u, map.size());
    for (int i = 0; i < 43; ++i)
    {
        auto it = map.find(i);
        ASSERT_TRUE(it != map.end()) << i;
        EXPECT_EQ(i, it->second);
    }
}

TEST(HashMap, ReservedBucketsTakeTwoThirdsOfThemWithoutARebuild)
{
    // The size the object table starts its instance id map with. Growing to it from 64 buckets
    // would rebuild twelve times; reserved, the buckets stay where they are until two thirds of
    // them are used.
    const size_t kBuckets = 262144;
    const size_t kAllowance = kBuckets * 2 / 3;
    hash_map<int32_t, void*> map;
    ASSERT_TRUE(map.reserve(kBuckets));
    ASSERT_EQ(kBuckets, map.bucket_count());
    EXPECT_EQ(0u, map.size());

    map.insert(-12, nullptr);
    const void* firstBucket = &*map.find(-12);
    int32_t id = -14;
    for (size_t i = 1; i < kAllowance; ++i, id -= 2)
        ASSERT_TRUE(map.insert(id, &map).second) << i;
    EXPECT_EQ(kAllowance, map.size());
    EXPECT_EQ(kBuckets, map.bucket_count());
    EXPECT_EQ(firstBucket, &*map.find(-12)) << "the table was rebuilt before its allowance was used";

    // One more fresh entry rebuilds, doubled, and keeps every entry.
    ASSERT_TRUE(map.insert(id, &map).second);
    EXPECT_EQ(kBuckets * 2, map.bucket_count());
    EXPECT_EQ(kAllowance + 1, map.size());
    for (int32_t key = -12; key >= id; key -= 2)
        ASSERT_TRUE(map.find(key) != map.end()) << key;
}

TEST(HashMap, ReserveRoundsUpAndNeverShrinks)
{
    struct Case { size_t request; size_t buckets; };
    const Case cases[] = {{0, 64}, {1, 64}, {64, 64}, {65, 128}, {1000, 1024}, {262144, 262144}};
    for (const Case& c : cases)
    {
        hash_map<int, int> map;
        ASSERT_TRUE(map.reserve(c.request)) << c.request;
        EXPECT_EQ(c.buckets, map.bucket_count()) << c.request;
    }

    // Entries survive a reserve that grows the table; a smaller reserve leaves it alone.
    hash_map<int, int> map;
    for (int i = 0; i < 40; ++i)
        map.insert(i, i * 3);
    ASSERT_TRUE(map.reserve(300));
    EXPECT_EQ(512u, map.bucket_count());
    ASSERT_TRUE(map.reserve(10));
    EXPECT_EQ(512u, map.bucket_count());
    EXPECT_EQ(40u, map.size());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(i * 3, map.find(i)->second) << i;

    // Past the largest table: refused, nothing changed.
    EXPECT_FALSE(map.reserve((size_t(1) << 31) + 1));
    EXPECT_EQ(512u, map.bucket_count());
    EXPECT_EQ(40u, map.size());
}

TEST(HashMap, DeletedBucketsAreReusedAndProbingPassesThem)
{
    hash_map<int, int, CollidingHash> map;
    for (int i = 0; i < 5; ++i)
        map.insert(i, i * 10);
    map.erase(1);
    map.erase(3);
    // Keys behind a deleted bucket are still found.
    EXPECT_EQ(40, map.find(4)->second);
    EXPECT_TRUE(map.find(3) == map.end());
    map.insert(7, 70);  // takes the first deleted bucket on its path
    EXPECT_EQ(70, map.find(7)->second);
    EXPECT_EQ(4u, map.size());

    int sum = 0;
    for (auto& kv : map)
        sum += kv.second;
    EXPECT_EQ(0 + 20 + 40 + 70, sum);
}

TEST(HashMap, InsertEraseChurnDoesNotGrowWithoutBound)
{
    hash_map<int, int> map;
    for (int i = 0; i < 10000; ++i)
    {
        map.insert(i, i);
        if (i >= 8)
            map.erase(i - 8);
    }
    EXPECT_EQ(8u, map.size());
    EXPECT_EQ(64u, map.bucket_count());
    for (int i = 10000 - 8; i < 10000; ++i)
        EXPECT_EQ(i, map.find(i)->second);
}

TEST(HashMap, StringKeysAndCopies)
{
    hash_map<core::string, int> map(kMemTempAlloc);
    map.insert(core::string("alpha"), 1);
    map.insert(core::string("a key long enough to live on the heap"), 2);
    hash_map<core::string, int> copy(map);
    map.clear();
    EXPECT_EQ(0u, map.size());
    EXPECT_EQ(2u, copy.size());
    EXPECT_EQ(kMemTempAlloc, copy.label());
    EXPECT_EQ(2, copy.find(core::string("a key long enough to live on the heap"))->second);
    EXPECT_TRUE(copy.find(core::string("beta")) == copy.end());
}

TEST(HashMap, MoveAssignmentTakesTheEntriesAndReleasesTheOldStorage)
{
    hash_map<core::string, int> target(kMemTempAlloc);
    ASSERT_TRUE(target.reserve(4096));
    target.insert(core::string("old entry with a key long enough to live on the heap"), 1);

    hash_map<core::string, int> source(kMemTempAlloc);
    source.insert(core::string("moved"), 7);
    const size_t sourceBuckets = source.bucket_count();
    target = std::move(source);

    EXPECT_EQ(1u, target.size());
    EXPECT_EQ(sourceBuckets, target.bucket_count());      // not the 4096 reserved before
    EXPECT_EQ(7, target.find(core::string("moved"))->second);
    EXPECT_TRUE(target.find(core::string("old entry with a key long enough to live on the heap")) == target.end());
    EXPECT_EQ(0u, source.size());
    source.insert(core::string("reused"), 3);             // the moved-from map stays usable
    EXPECT_EQ(3, source.find(core::string("reused"))->second);
}
