// The block sink of cloning: blocks handed out on demand, trimmed on finish, and a stream of any
// length written into them and read back.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Files/CachedReader.h"
#include "Runtime/Files/CachedWriter.h"
#include "Runtime/GameCode/BlockMemoryCacheWriter.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Block 4 is requested first, so blocks 0 to 3 must be allocated along with it. The resulting
    // 1280 bytes cover every final size in the table, which is why each Finish succeeds and only
    // trimming differs.
    TEST(BlockMemoryCacheWriter, HandsOutBlocksOnDemandAndKeepsWhatTheLengthNeeds)
    {
        struct Case
        {
            size_t finalSize;
            size_t blocksKept;
        };
        // 255 and 256 sit on either side of a block boundary: an exact multiple keeps one block
        // beyond its data.
        const Case cases[] = { { 0, 1 }, { 255, 1 }, { 256, 2 }, { 300, 2 }, { 1000, 4 } };
        for (const Case& c : cases)
        {
            BlockMemoryCacheWriter writer(kMemTempAlloc);
            uint8_t* start = nullptr;
            uint8_t* end = nullptr;
            writer.AcquireBlock(4, start, end);
            EXPECT_EQ(5u, writer.GetBlockCount());
            EXPECT_EQ(writer.GetBlocks()[4], start);
            EXPECT_EQ(256, end - start);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(start) % 16);
            EXPECT_EQ(1, writer.GetLockCount());
            writer.ReleaseBlock(4);
            EXPECT_EQ(0, writer.GetLockCount());
            EXPECT_TRUE(writer.Finish(c.finalSize));
            EXPECT_EQ(c.blocksKept, writer.GetBlockCount()) << c.finalSize;
            EXPECT_EQ(c.finalSize, writer.GetLength());
        }
        BlockMemoryCacheWriter writer(kMemTempAlloc);
        EXPECT_EQ(256u, writer.GetBlockSize());
        EXPECT_STREQ("MemoryStream", writer.GetPath().c_str());
        // Separate blocks have no single address to offer.
        EXPECT_EQ(nullptr, writer.GetAddressOfMemory());
    }

    TEST(BlockMemoryCacheWriter, StreamsWrittenFromTheStartReuseTheBlocks)
    {
        BlockMemoryCacheWriter blocks(kMemTempAlloc);
        // The order matters: 1000 bytes leave four blocks, 10 trim them to one, and 600 must grow
        // the list again to three.
        for (size_t length : { size_t(1000), size_t(10), size_t(600) })
        {
            std::vector<uint8_t> bytes(length);
            // The length shifts the pattern, so the streams start with 232, 10 and 88, and bytes
            // left over from an earlier stream would not match.
            for (size_t i = 0; i < length; ++i)
                bytes[i] = uint8_t(i * 7 + length);
            CachedWriter writer;
            writer.InitWrite(blocks);
            writer.WriteLarge(bytes.data(), bytes.size());
            // Finish comes before the read, because the length and the final block list are
            // settled there.
            ASSERT_TRUE(writer.Finish());
            EXPECT_EQ(length, blocks.GetLength());
            EXPECT_EQ(length / 256 + 1, blocks.GetBlockCount());

            MemoryCacherReadBlocks source(blocks.GetBlocks(), blocks.GetLength(), 256);
            CachedReader reader;
            reader.InitRead(source, 0, length);
            std::vector<uint8_t> back(length);
            reader.ReadLarge(back.data(), back.size());
            // Reading exactly the written length must not count as running past the end.
            EXPECT_FALSE(reader.IsOutOfBounds());
            EXPECT_EQ(bytes, back);
            reader.End();
        }
    }
}
