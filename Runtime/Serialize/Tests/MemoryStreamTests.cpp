// The block-cached streams over byte arrays: block hand-out and growth, trimming on finish, reads
// at and past the end, and transfers running over them.
#include <gtest/gtest.h>

#include "Runtime/Serialize/CachedTransferStream.h"
#include "Runtime/Serialize/MemoryCacheStreams.h"
#include "Runtime/Serialize/Tests/ObjectCopyTestSupport.h"

namespace
{
    // Walks the writer by hand through the order its users follow: acquire a block, release it,
    // acquire a later one, then finish with the real length. Each acquired block is released
    // before the next call, so the lock count returns to zero.
    TEST(MemoryCacheWriter, GrowsTheArrayToTheLockedBlockAndTrimsItOnFinish)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        // Blocks are 256 bytes, so block 2 covers bytes 512 to 767. The array must grow to 768 at
        // once, although blocks 0 and 1 were not asked for.
        sink.AcquireBlock(2, start, end);
        EXPECT_EQ(768u, bytes.size());
        EXPECT_EQ(bytes.data() + 512, start);
        EXPECT_EQ(bytes.data() + 768, end);
        EXPECT_EQ(1, sink.GetLockCount());
        sink.ReleaseBlock(2);
        EXPECT_EQ(0, sink.GetLockCount());

        // Capacity doubles when that is more than the block needs.
        sink.AcquireBlock(3, start, end);
        // Block 3 ends at 4 * 256 = 1024, which becomes the size. Doubling the old capacity of 768
        // gives 1536, more than 1024, so the capacity takes that value.
        EXPECT_EQ(1024u, bytes.size());
        EXPECT_EQ(1536u, bytes.capacity());
        sink.ReleaseBlock(3);

        // The writer grows in whole blocks and learns the true length only here: 1024 bytes are
        // cut to 300, and the spare capacity goes too.
        EXPECT_TRUE(sink.Finish(300));
        EXPECT_EQ(300u, bytes.size());
        EXPECT_EQ(300u, bytes.capacity());
        EXPECT_EQ(256u, sink.GetBlockSize());
        EXPECT_STREQ("MemoryStream", sink.GetPath().c_str());
        EXPECT_EQ(0u, sink.ReservedQuery());
        // The recorder has to exist before the call, since the writer answers with null and a
        // logged message instead of an address.
        LogRecorder log;
        EXPECT_EQ(nullptr, sink.GetAddressOfMemory());
        EXPECT_TRUE(log.Contains("GetAddressOfMemory called on CacheWriterBase which does not support it"));
    }

    TEST(MemoryCacheReader, HandsOutTheArraysBlocksAndNothingPastItsEnd)
    {
        struct Case
        {
            size_t length;
            size_t block;
            // Both values are relative to the start of the array, so one table can serve arrays of
            // different lengths.
            ptrdiff_t begin;   // -1: null
            ptrdiff_t size;
        };
        // In 300 bytes, block 1 starts at 256 and holds the remaining 44. In 512 bytes, block 2
        // would start exactly at the end and counts as absent. Block 2^60 would start at 2^68,
        // which wraps to 0 in 64 bits, so an unchecked multiplication would hand out the first
        // block.
        const Case cases[] = {
            { 0, 0, -1, 0 }, { 300, 0, 0, 256 }, { 300, 1, 256, 44 }, { 300, 2, -1, 0 },
            { 512, 1, 256, 256 }, { 512, 2, -1, 0 }, { 512, size_t(1) << 60, -1, 0 },
        };
        for (const Case& c : cases)
        {
            dynamic_array<uint8_t> bytes(c.length, uint8_t(1), kMemTempAlloc);
            MemoryCacheReader source(bytes);
            // Starting from non-null values shows that a missing block makes AcquireBlock write
            // both pointers rather than leave them alone.
            uint8_t* start = reinterpret_cast<uint8_t*>(1);
            uint8_t* end = reinterpret_cast<uint8_t*>(1);
            // Acquiring succeeds even when there is no memory to hand out. The null pointers are
            // what tells a caller that the block lies past the end.
            EXPECT_TRUE(source.AcquireBlock(c.block, start, end));
            if (c.begin < 0)
            {
                EXPECT_EQ(nullptr, start) << c.length << " " << c.block;
                EXPECT_EQ(nullptr, end);
            }
            else
            {
                EXPECT_EQ(bytes.data() + c.begin, start) << c.length << " " << c.block;
                EXPECT_EQ(c.size, end - start);
            }
            // A block without memory counts as a lock too, so every successful acquire needs its
            // release.
            EXPECT_EQ(1, source.GetLockCount());
            source.ReleaseBlock(c.block);
            EXPECT_EQ(0, source.GetLockCount());
            EXPECT_EQ(c.length, source.GetLength());
        }

        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        for (int i = 0; i < 10; ++i)
            bytes.push_back(uint8_t(i));
        MemoryCacheReader source(bytes);
        uint8_t out[4] = { 9, 9, 9, 9 };
        // Offset 6 plus 4 bytes ends exactly at the length of 10, which is still inside.
        EXPECT_TRUE(source.ReadDirect(out, 6, 4));
        EXPECT_EQ(9, out[3]);
        EXPECT_FALSE(source.ReadDirect(out, 8, 4));
        // SIZE_MAX + 2 wraps to 1, which would look like a valid end if offset and size were
        // simply added.
        EXPECT_FALSE(source.ReadDirect(out, SIZE_MAX, 2));
        EXPECT_EQ(bytes.data(), source.GetAddressOfMemory());
        EXPECT_STREQ("MemoryStream", source.GetPath().c_str());
    }

    // The streamed transfers over the cached streams give the same bytes as over a plain array, in
    // both byte orders, and read them back.
    TEST(CachedTransferStream, TransfersRoundTripAcrossBlockBoundaries)
    {
        for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
        {
            Sample sample = MakeSample();
            sample.name = core::string(700, 'n');   // the string spans three blocks
            for (int i = 0; i < 100; ++i)
                sample.numbers.push_back(i * 1000);
            // The plain array writer supplies the reference bytes, made with the same flags as the
            // cached write below.
            dynamic_array<uint8_t> expected = WriteStreamed(sample, flags);

            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryCacheWriter sink(bytes);
            CachedWriter writer;
            writer.InitWrite(sink);
            CachedTransferStreamWriter output(writer);
            StreamWriteTransfer write(output, flags);
            TransferRoot(write, sample);
            // The position counts the bytes written, not the whole blocks allocated for them, so
            // it matches the expected size even before Finish trims the array.
            EXPECT_EQ(int64_t(expected.size()), output.GetPosition());
            // Finish has to come before the comparison, because until then the array's size is a
            // multiple of the block size.
            ASSERT_TRUE(writer.Finish());
            // Equal sizes are a precondition of the memcmp below, which reads bytes.size() bytes
            // from both arrays.
            ASSERT_EQ(expected.size(), bytes.size());
            EXPECT_EQ(0, memcmp(expected.data(), bytes.data(), bytes.size()));
            EXPECT_EQ(0, sink.GetLockCount());

            MemoryCacheReader source(bytes);
            CachedReader reader;
            reader.InitRead(source, 0, bytes.size());
            CachedTransferStreamReader input(reader);
            StreamReadTransfer read(input, flags);
            Sample back;
            TransferRoot(read, back);
            EXPECT_FALSE(input.IsOutOfBounds());
            EXPECT_EQ(int64_t(bytes.size()), input.GetPosition());
            ExpectSamplesEqual(sample, back);
            // End closes the read before the locks are counted: by then each block taken from the
            // source must have been given back.
            reader.End();
            EXPECT_EQ(0, source.GetLockCount());
        }
    }

    TEST(CachedTransferStream, ReadingPastTheEndYieldsZerosAndReportsOnlyTheFirstFailure)
    {
        dynamic_array<uint8_t> empty(kMemTempAlloc);
        MemoryCacheReader source(empty);
        CachedReader reader;
        // An empty array has no memory for block 0, so the very first read already fails.
        reader.InitRead(source, 0, 0);
        CachedTransferStreamReader input(reader);
        LogRecorder log;
        int32_t value = 5;
        input.Read(&value, sizeof(value));
        EXPECT_EQ(0, value);
        // The first failure may log more than one message. Its count is kept as a baseline, and
        // later failures must not raise it.
        const size_t reports = log.Count("The file 'MemoryStream' is corrupted!");
        EXPECT_LE(1u, reports);
        // 600 bytes are more than two blocks, and the fill with ones makes the last byte show that
        // zeros were written right to the end.
        uint8_t large[600];
        memset(large, 1, sizeof(large));
        input.Read(large, sizeof(large));
        EXPECT_EQ(0, large[599]);
        EXPECT_TRUE(input.IsOutOfBounds());
        // After a failed read the stream refuses even an empty range at position 0.
        EXPECT_FALSE(input.CheckRange(0, 0));
        EXPECT_EQ(reports, log.Count("The file 'MemoryStream' is corrupted!"));
        reader.End();

        // A range check fails for negative sizes and sizes past the data, without wrapping.
        dynamic_array<uint8_t> bytes(16, uint8_t(0), kMemTempAlloc);
        MemoryCacheReader source16(bytes);
        struct Case
        {
            int64_t position;
            int64_t size;
            bool inside;
        };
        // 8 + 9 = 17 passes the 16 bytes by one. INT64_MAX + INT64_MAX would wrap to -2 and look
        // small, and -4 + 4 ends at 0 although it starts before the data.
        const Case cases[] = { { 0, 16, true }, { 8, 8, true }, { 8, 9, false }, { 0, -1, false },
                               { 0, INT64_MAX, false }, { INT64_MAX, INT64_MAX, false }, { -4, 4, false } };
        for (const Case& c : cases)
        {
            // Each case gets its own reader, so a refusal in one cannot decide the result of the
            // next.
            CachedReader r;
            r.InitRead(source16, 0, bytes.size());
            CachedTransferStreamReader in(r);
            LogRecorder quiet;
            EXPECT_EQ(c.inside, in.CheckRange(c.position, c.size)) << c.position << " " << c.size;
            r.End();
        }
    }

    // The streamed read takes small values straight from the current block. A range that ends inside
    // a block ends the inline reads there too, in the first block and in any later one: the value
    // past the end is reported and read as zero, and so is every value after it.
    TEST(CachedTransferStream, InlineReadsStopAtTheEndOfTheRangeInEveryBlock)
    {
        // 200 values of four bytes fill 800 bytes, and the value at offset o is 1000 + o / 4, so a
        // value read back tells where it came from.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        for (int32_t i = 0; i < 200; ++i)
        {
            const int32_t value = 1000 + i;
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&value), reinterpret_cast<const uint8_t*>(&value) + 4);
        }
        MemoryCacheReader source(bytes);
        struct Case
        {
            const char* what;
            size_t start;
            size_t size;
            // The seek is a position in the whole array, not relative to start.
            int64_t seek;   // -1: read from the start
        };
        // Both cases leave exactly three values before the end. The first range covers bytes 8 to
        // 20. The second covers 248 to 556, and reading from 544, inside block 2, leaves 12 bytes.
        const Case cases[] = {
            { "range inside the first block", 8, 12, -1 },
            { "range ending in a later block", 248, 308, 544 },
        };
        for (const Case& c : cases)
        {
            CachedReader reader;
            reader.InitRead(source, c.start, c.size);
            LogRecorder log;
            int32_t values[5] = {};
            {
                // The inner scope ends the transfer and its stream before End is called on the
                // reader beneath them.
                CachedTransferStreamReader input(reader);
                if (c.seek >= 0)
                    input.SetPosition(c.seek);
                StreamReadTransfer transfer(input);
                for (int32_t& value : values)
                    transfer.Transfer(value, "v");
                EXPECT_TRUE(input.IsOutOfBounds()) << c.what;
            }
            // Start 8 gives 1000 + 2 = 1002, and seek 544 gives 1000 + 136 = 1136.
            const int32_t first = int32_t(1000 + (c.seek >= 0 ? size_t(c.seek) : c.start) / 4);
            EXPECT_EQ(first, values[0]) << c.what;
            EXPECT_EQ(first + 2, values[2]) << c.what;
            EXPECT_EQ(0, values[3]) << c.what;
            EXPECT_EQ(0, values[4]) << c.what;
            // Two of the five reads fail, but only the first failure is logged.
            EXPECT_EQ(1u, log.Count("The file 'MemoryStream' is corrupted!")) << c.what;
            reader.End();
        }
        EXPECT_EQ(0, source.GetLockCount());
    }
}
