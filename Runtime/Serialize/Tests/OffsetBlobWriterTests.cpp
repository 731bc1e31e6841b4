// Blobs of nested structures with relative pointers: layout, offset widths and byte order, null
// pointers, deduplication and moving a finished blob.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Serialize/OffsetBlobWriter.h"

namespace
{
    struct BlobKey
    {
        float time;
        float value;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(time, "time");
            transfer.Transfer(value, "value");
        }
    };

    // The count tells the transfer how many keys to follow, so it must equal the length of the
    // array that keys points to.
    struct BlobCurve
    {
        uint32_t keyCount;
        // An OffsetPtr holds the distance from its own place to its target, which is why a blob
        // can move as a whole.
        OffsetPtr<BlobKey> keys;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(keyCount, "keyCount");
            transfer.TransferOffsetPtrArray(keys, keyCount, "keys");
        }
    };

    struct BlobClip
    {
        float duration;
        uint32_t curveCount;
        OffsetPtr<BlobCurve> curves;
        OffsetPtr<float> weights;   // left null
        OffsetPtr<OffsetPtr<BlobKey>> firstKey;
        // Sits behind the pointers to show that writing their targets does not disturb the place
        // of a later field.
        int16_t tail;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(duration, "duration");
            transfer.Transfer(curveCount, "curveCount");
            transfer.TransferOffsetPtrArray(curves, curveCount, "curves");
            transfer.TransferOffsetPtr(weights, "weights");
            transfer.TransferOffsetPtr(firstKey, "firstKey");
            transfer.Transfer(tail, "tail");
        }
    };

    // Copies the bytes out rather than casting the address, so the position need not be aligned
    // for T.
    template<class T>
    T ReadAt(const dynamic_array<uint8_t>& bytes, size_t position)
    {
        T value;
        memcpy(&value, bytes.data() + position, sizeof(T));
        return value;
    }

    // A clip built in ordinary memory: two curves of three and one keys.
    struct ClipSource
    {
        BlobKey keysA[3] = { { 0, 1 }, { 0.5f, 2 }, { 1, 3 } };
        BlobKey keysB[1] = { { 2, -1 } };
        BlobCurve curves[2];
        OffsetPtr<BlobKey> firstKeyPointer;
        BlobClip clip;

        // The counts are set by hand to the lengths of the arrays. weights is not assigned, so the
        // test relies on a new OffsetPtr being null.
        ClipSource()
        {
            curves[0].keyCount = 3;
            curves[0].keys = keysA;
            curves[1].keyCount = 1;
            curves[1].keys = keysB;
            firstKeyPointer = keysA;
            clip.duration = 1.5f;
            clip.curveCount = 2;
            clip.curves = curves;
            clip.firstKey = &firstKeyPointer;
            clip.tail = -7;
        }
    };

    TEST(OffsetBlobWriter, ABlobCopyCanBeMovedAnywhereAndReadInPlace)
    {
        ClipSource source;
        size_t size = 0;
        // The caller owns the returned block and frees it with the label it was allocated under.
        // size receives its length, which the move below needs.
        BlobClip* blob = CopyBlob(source.clip, kMemTempAlloc, size);
        ASSERT_NE(nullptr, blob);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(blob) % 16);

        // Move it: relative pointers need no fixing.
        std::vector<uint8_t> storage(size + 32);
        // Rounds up to a multiple of 16, then goes 16 further. An address with remainder 8 moves
        // by 8 + 16 = 24, and the worst case is 15 + 16 = 31, so the 32 extra bytes suffice.
        uint8_t* moved = storage.data() + (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16 + 16;
        memcpy(moved, static_cast<const void*>(blob), size);
        // The old copy is overwritten before it is freed, so a pointer still leading into it would
        // find 0xCD bytes instead of plausible values.
        memset(static_cast<void*>(blob), 0xCD, size);
        FreeWithLabel(blob, kMemTempAlloc);
        const BlobClip& clip = *reinterpret_cast<const BlobClip*>(moved);

        EXPECT_EQ(1.5f, clip.duration);
        EXPECT_EQ(-7, clip.tail);
        ASSERT_EQ(2u, clip.curveCount);
        EXPECT_TRUE(clip.weights.IsNull());
        const uint8_t* begin = moved;
        const uint8_t* end = moved + size;
        // Takes the whole target, not just its first byte: all n bytes must lie in the moved blob.
        auto inside = [&](const void* p, size_t n) {
            return static_cast<const uint8_t*>(p) >= begin && static_cast<const uint8_t*>(p) + n <= end;
        };
        // These checks are assertions because the lines after them dereference the pointers.
        ASSERT_TRUE(inside(clip.curves.Get(), 2 * sizeof(BlobCurve)));
        ASSERT_EQ(3u, clip.curves[0].keyCount);
        ASSERT_TRUE(inside(clip.curves[0].keys.Get(), 3 * sizeof(BlobKey)));
        EXPECT_EQ(0.5f, clip.curves[0].keys[1].time);
        EXPECT_EQ(3.0f, clip.curves[0].keys[2].value);
        ASSERT_EQ(1u, clip.curves[1].keyCount);
        EXPECT_EQ(-1.0f, clip.curves[1].keys[0].value);
        // A pointer to a pointer: its own copy of the keys, found through two hops.
        ASSERT_TRUE(inside(clip.firstKey.Get(), sizeof(OffsetPtr<BlobKey>)));
        // The first hop finds the inner pointer in the blob and the second finds the key. The
        // value 1 belongs to keysA[0].
        const BlobKey* viaPointer = clip.firstKey->Get();
        ASSERT_TRUE(inside(viaPointer, sizeof(BlobKey)));
        EXPECT_EQ(1.0f, viaPointer->value);
    }

    // a takes four bytes and the pointer is aligned to 8, so bytes 4 to 7 are padding and the
    // structure takes 16 bytes.
    struct Pair
    {
        int32_t a;
        OffsetPtr<int32_t> p;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(a, "a");
            transfer.TransferOffsetPtr(p, "p");
        }
    };

    // a at 0, the pointer at its own place 8, the pointed value after the structure at 16.
    TEST(OffsetBlobWriter, LaysFieldsOutAtTheirPlacesWithOffsetsOfTheTargetsWidthAndByteOrder)
    {
        int32_t pointee = 0x01020304;
        Pair pair;
        // Every byte differs, so a swapped value cannot be mistaken for an unswapped one.
        pair.a = 0x11223344;
        pair.p = &pointee;
        struct Case
        {
            int32_t target;
            uint32_t flags;
            size_t width;
        };
        // Targets 9 and 13 get four-byte offsets, the others eight. One target of each width is
        // repeated with swapped bytes.
        const Case cases[] = { { -2, 0, 8 }, { 19, 0, 8 }, { 24, 0, 8 }, { 25, 0, 8 }, { 9, 0, 4 }, { 13, 0, 4 },
                               { -2, kTransferSwapEndianess, 8 }, { 9, kTransferSwapEndianess, 4 } };
        for (const Case& c : cases)
        {
            dynamic_array<uint8_t> bytes(kMemDynamicArray);
            OffsetBlobWriter writer(bytes, c.flags, c.target);
            EXPECT_EQ(c.width, writer.GetOffsetWidth());
            writer.Transfer(pair, "Base");
            // A depth of zero shows that each block begun during the transfer was also ended.
            EXPECT_EQ(0u, writer.GetBlockDepth());
            // 16 bytes of structure plus 4 for the pointed value. The total is the same for narrow
            // offsets, because the pointer's place stays 8 bytes wide.
            ASSERT_EQ(20u, bytes.size()) << c.target;
            const bool swap = c.flags != 0;
            EXPECT_EQ(swap ? 0x44332211 : 0x11223344, ReadAt<int32_t>(bytes, 0));
            if (c.width == 8)
                EXPECT_EQ(swap ? int64_t(0x0800000000000000) : int64_t(8), ReadAt<int64_t>(bytes, 8)) << c.target;
            else
            {
                EXPECT_EQ(swap ? int32_t(0x08000000) : 8, ReadAt<int32_t>(bytes, 8)) << c.target;
                // A narrow offset fills only the first half of the pointer's place, and the rest
                // must stay zero.
                EXPECT_EQ(0, ReadAt<int32_t>(bytes, 12));
            }
            EXPECT_EQ(swap ? 0x04030201 : 0x01020304, ReadAt<int32_t>(bytes, 16));
        }
    }

    TEST(OffsetBlobWriter, ANullPointerIsWrittenAsZeroWithTheNullRecord)
    {
        dynamic_array<uint8_t> bytes(kMemDynamicArray);
        OffsetBlobWriter writer(bytes, 0, -2);
        uint8_t structure[16] = {};
        // Reserves 16 bytes up front, room for the two pointers written by hand below.
        writer.BeginBlock(16, structure, 8);
        EXPECT_EQ(16u, bytes.size());
        OffsetPointerRecord record;
        // A null pointer still uses up its 8 bytes, so the next one lands at position 8.
        writer.WriteOffsetPointer(false, record, 4);
        EXPECT_EQ(0xFFFFFu, record.pointerPosition);
        EXPECT_EQ(0xFFFFFu, record.dataStart);
        EXPECT_EQ(0xFFFFFu, record.sizeBefore);
        EXPECT_EQ(0, ReadAt<int64_t>(bytes, 0));
        // The next pointer follows it; its data would start at the output's end, aligned.
        bytes.push_back(0xFF);
        writer.WriteOffsetPointer(true, record, 16);
        EXPECT_EQ(8u, record.pointerPosition);
        EXPECT_EQ(17u, record.sizeBefore);
        EXPECT_EQ(32u, record.dataStart);
        EXPECT_EQ(24, ReadAt<int64_t>(bytes, 8));
        writer.EndBlock();

        // A null pointer (or an empty array) inside a structure writes no data.
        Pair pair;
        // p is left null, so only the 16 bytes of the structure are written, against 20 when there
        // is a value to point to.
        pair.a = 1;
        dynamic_array<uint8_t> blob(kMemDynamicArray);
        OffsetBlobWriter second(blob, 0, -2);
        second.Transfer(pair, "Base");
        EXPECT_EQ(16u, blob.size());
        EXPECT_EQ(0, ReadAt<int64_t>(blob, 8));
    }

    // Three pointers take 24 bytes. Each array asks for an alignment of 16, so the first one
    // starts at 32.
    struct TwoArrays
    {
        OffsetPtr<float> first;
        OffsetPtr<float> second;
        OffsetPtr<float> third;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferOffsetPtrArray(first, 4, "first", 16);
            transfer.TransferOffsetPtrArray(second, 4, "second", 16);
            transfer.TransferOffsetPtrArray(third, 4, "third", 16);
        }
    };

    TEST(OffsetBlobWriter, DeduplicationKeepsIdenticalDataOnce)
    {
        float x[4] = { 1, 2, 3, 4 };
        float y[4] = { 1, 2, 3, 4 };   // equal to x, elsewhere in memory
        // Differs from x only in the last element, so a comparison that stopped early would
        // wrongly merge the two.
        float z[4] = { 1, 2, 3, 5 };
        TwoArrays arrays;
        arrays.first = x;
        arrays.second = y;
        arrays.third = z;

        for (bool deduplicate : { false, true })
        {
            dynamic_array<uint8_t> bytes(kMemDynamicArray);
            OffsetBlobWriter writer(bytes, 0, -2);
            writer.SetDeduplicate(deduplicate);
            writer.Transfer(arrays, "Base");
            // Each offset is added to the position of its own pointer: 0, 8 and 16. Two pointers
            // that share data therefore store different numbers, here 32 and 24 for the same
            // target at 32.
            const size_t firstData = 0 + size_t(ReadAt<int64_t>(bytes, 0));
            const size_t secondData = 8 + size_t(ReadAt<int64_t>(bytes, 8));
            const size_t thirdData = 16 + size_t(ReadAt<int64_t>(bytes, 16));
            EXPECT_EQ(32u, firstData);
            if (deduplicate)
            {
                // Two distinct arrays of 16 bytes follow the 32 bytes of structure and padding.
                // The third moves up to 48, the place the second would have taken.
                EXPECT_EQ(64u, bytes.size());
                EXPECT_EQ(firstData, secondData);
                EXPECT_EQ(48u, thirdData);
            }
            else
            {
                EXPECT_EQ(32u + 48u, bytes.size());
                EXPECT_EQ(48u, secondData);
                EXPECT_EQ(64u, thirdData);
            }
            // Whether shared or not, the data reached through the second pointer must equal y.
            EXPECT_EQ(0, memcmp(bytes.data() + secondData, y, sizeof(y)));
            EXPECT_EQ(0, memcmp(bytes.data() + thirdData, z, sizeof(z)));
        }
    }
}
