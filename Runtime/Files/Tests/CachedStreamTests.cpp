// Block-cached streams, the file block source with its read-ahead, and resource images.
#include "Runtime/Files/Tests/FilesTestSupport.h"
#include "Runtime/Files/CachedReader.h"
#include "Runtime/Files/CachedWriter.h"
#include "Runtime/Files/FileCacher.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace
{
    // Memory blocks that note what the stream does with them.
    class CountingBlocks : public MemoryCacherReadBlocks
    {
    public:
        CountingBlocks(uint8_t** blocks, size_t length, size_t blockSize) : MemoryCacherReadBlocks(blocks, length, blockSize) {}
        bool AcquireBlock(size_t block, uint8_t*& start, uint8_t*& end) override
        {
            ++acquires;
            held = (int)block;
            return MemoryCacherReadBlocks::AcquireBlock(block, start, end);
        }
        void ReleaseBlock(size_t block) override
        {
            if ((int)block == held)
                held = -1;
        }
        bool ReadDirect(void* destination, size_t position, size_t size) override
        {
            ++directReads;
            directBytes += size;
            return MemoryCacherReadBlocks::ReadDirect(destination, position, size);
        }
        int acquires = 0, held = -1, directReads = 0;
        size_t directBytes = 0;
    };

    // The bytes 0, 1, 2 ... in blocks of a given size.
    struct BlockData
    {
        std::vector<std::vector<uint8_t>> storage;
        std::vector<uint8_t*> pointers;
        size_t length;
        BlockData(size_t total, size_t blockSize) : length(total)
        {
            for (size_t at = 0; at < total; at += blockSize)
            {
                storage.emplace_back(blockSize);
                for (size_t i = 0; i < blockSize; ++i)
                    storage.back()[i] = (uint8_t)((at + i) * 7);
                pointers.push_back(storage.back().data());
            }
        }
        static uint8_t At(size_t i) { return (uint8_t)(i * 7); }
    };

    // A sink of fixed-size memory blocks, like the block memory writers.
    class BlockSink : public CacheWriterBase
    {
    public:
        explicit BlockSink(size_t blockSize) : m_BlockSize(blockSize) {}
        bool Finish(size_t size) override { finalSize = size; return true; }
        void AcquireBlock(size_t block, uint8_t*& start, uint8_t*& end) override
        {
            while (blocks.size() <= block)
                blocks.emplace_back(m_BlockSize, 0xEE);
            ++acquires;
            held = (int)block;
            start = blocks[block].data();
            end = start + m_BlockSize;
        }
        void ReleaseBlock(size_t block) override
        {
            if ((int)block == held)
                held = -1;
        }
        size_t GetBlockSize() const override { return m_BlockSize; }
        core::string GetPath() const override { return core::string("sink"); }
        std::string Bytes(size_t n) const
        {
            std::string r;
            for (size_t i = 0; i < n; ++i)
                r.push_back((char)blocks[i / m_BlockSize][i % m_BlockSize]);
            return r;
        }
        std::vector<std::vector<uint8_t>> blocks;
        size_t finalSize = 0;
        int acquires = 0, held = -1;
    private:
        size_t m_BlockSize;
    };
}

TEST(CachedReader, AReadAcrossABlockEndTakesTheRestFromTheNextBlock)
{
    BlockData data(1024, 256);
    CountingBlocks blocks(data.pointers.data(), data.length, 256);
    CachedReader reader;
    reader.InitRead(blocks, 0, 1024);
    reader.SetPosition(253);
    uint8_t out[8];
    reader.Read(out, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(BlockData::At(253 + i), out[i]) << i;
    EXPECT_EQ(1, blocks.held) << "the next block stays acquired";
    EXPECT_EQ(261u, reader.GetPosition());

    uint32_t value = 0;
    reader.SetPosition(510);
    reader.Read(value);
    EXPECT_EQ((uint32_t)BlockData::At(510) | (uint32_t)BlockData::At(511) << 8 | (uint32_t)BlockData::At(512) << 16 | (uint32_t)BlockData::At(513) << 24, value);
    reader.Skip(400);
    EXPECT_EQ(914u, reader.GetPosition()) << "skipping past the acquired block moves blocks";
    EXPECT_EQ(3, blocks.held);
    EXPECT_EQ(914u, reader.End());
    EXPECT_EQ(-1, blocks.held);
}

TEST(CachedReader, BoundsAreCheckedOnTheSlowPath)
{
    BlockData data(1024, 256);
    CountingBlocks blocks(data.pointers.data(), data.length, 256);
    CachedReader reader;
    reader.InitRead(blocks, 100, 200); // may read [100, 300)
    uint8_t out[200];
    reader.Read(out, 200);
    EXPECT_FALSE(reader.IsOutOfBounds()) << "exactly up to the end of the range";
    EXPECT_EQ(BlockData::At(299), out[199]);

    LogCapture log;
    uint8_t one = 0xAA;
    reader.Read(&one, 1);
    const int messages = log.Count("The file 'none' is corrupted! Remove it and launch velto again!\n[Position out of bounds!]");
    EXPECT_EQ(1, messages);
    EXPECT_EQ(0, one);
    EXPECT_TRUE(reader.IsOutOfBounds());
    reader.SetPosition(150);
    uint8_t after[4] = { 1, 2, 3, 4 };
    reader.Read(after, 4);
    EXPECT_EQ(0, after[0] | after[1] | after[2] | after[3]) << "zeros from then on";

    CachedReader before;
    LogCapture log2;
    before.InitRead(blocks, 100, 200);
    before.SetPosition(50);
    const int lines = log2.Count("[Position out of bounds!]");
    EXPECT_EQ(1, lines);
    EXPECT_TRUE(before.IsOutOfBounds());

    CachedReader pastFile;
    LogCapture log3;
    pastFile.InitRead(blocks, 1000, 40);
    uint8_t big[50];
    pastFile.Read(big, 50);
    const int both = log3.Count("[Position out of bounds!]");
    EXPECT_EQ(2, both) << "past the file and past the range";
}

TEST(CachedReader, Align4AndTheFirstBlockClippedToTheRange)
{
    BlockData data(1024, 256);
    CountingBlocks blocks(data.pointers.data(), data.length, 256);
    struct Case { size_t offset; size_t aligned; };
    for (const Case& c : { Case{ 0, 0 }, Case{ 1, 4 }, Case{ 2, 4 }, Case{ 3, 4 }, Case{ 4, 4 }, Case{ 257, 260 } })
    {
        CachedReader reader;
        reader.InitRead(blocks, 0, 1024);
        reader.SetPosition(c.offset);
        reader.Align4();
        EXPECT_EQ(c.aligned, reader.GetPosition()) << c.offset;
    }
    CachedReader clipped;
    clipped.InitRead(blocks, 10, 20);
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i)
        clipped.Read(v);
    EXPECT_FALSE(clipped.IsOutOfBounds());
    LogCapture log;
    clipped.Read(v);
    const bool reported = log.Contains("[Position out of bounds!]");
    EXPECT_TRUE(reported) << "the inline path stops at the range's end in the first block";
    EXPECT_EQ(0u, v);
}

TEST(CachedReader, LargeReadsTakeWholeBlocksDirectly)
{
    BlockData data(2000, 256);
    CountingBlocks blocks(data.pointers.data(), data.length, 256);
    CachedReader reader;
    reader.InitRead(blocks, 0, 2000);
    reader.SetPosition(100);
    std::vector<uint8_t> out(1500);
    reader.ReadLarge(out.data(), out.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(BlockData::At(100 + i), out[i]) << i;
    EXPECT_EQ(1, blocks.directReads);
    EXPECT_EQ(5u * 256u, blocks.directBytes) << "blocks 1 to 5 whole, the edges through the stream";
    EXPECT_EQ(1600u, reader.GetPosition());
    uint8_t next = 0;
    reader.Read(&next, 1);
    EXPECT_EQ(BlockData::At(1600), next);

    std::vector<uint8_t> tail(400);
    reader.ReadLarge(tail.data(), tail.size() - 1);
    EXPECT_EQ(BlockData::At(1999), tail[398]);
    EXPECT_FALSE(reader.IsOutOfBounds());
}

TEST(MemoryCacherReadBlocks, TheLastBlockIsShort)
{
    BlockData data(600, 256);
    MemoryCacherReadBlocks blocks(data.pointers.data(), 600, 256);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    ASSERT_TRUE(blocks.AcquireBlock(2, start, end));
    EXPECT_EQ(88, end - start);
    ASSERT_TRUE(blocks.AcquireBlock(3, start, end));
    EXPECT_EQ(start, end) << "past the end: empty";
    EXPECT_EQ(data.pointers[0], blocks.GetAddressOfMemory());
    EXPECT_EQ("none", std::string(blocks.GetPath().c_str()));
    std::vector<uint8_t> out(300);
    EXPECT_TRUE(ReadThroughBlocks(blocks, out.data(), 250, 300));
    EXPECT_EQ(BlockData::At(549), out[299]);
    EXPECT_TRUE(ReadThroughBlocks(blocks, out.data(), 10, 0));
    EXPECT_FALSE(ReadThroughBlocks(blocks, out.data(), 500, 200)) << "runs past the data";
}

TEST(CachedWriter, WritesAcrossBlocksAndAligns)
{
    BlockSink sink(16);
    CachedWriter writer;
    writer.InitWrite(sink);
    writer.Write("abcde", 5);
    writer.Align4();
    EXPECT_EQ(8u, writer.GetPosition());
    EXPECT_EQ(std::string("abcde\0\0\0", 8), sink.Bytes(8));

    uint64_t v = 0x0102030405060708ull;
    writer.Write(v); // ends exactly at the block end: the slow path, which moves on
    EXPECT_EQ(1, sink.held);
    EXPECT_EQ(16u, writer.GetPosition());
    std::string big(40, 'x');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (char)('A' + i % 26);
    writer.WriteLarge(big.data(), big.size());
    EXPECT_EQ(56u, writer.GetPosition());
    EXPECT_EQ(big, sink.Bytes(56).substr(16));
    writer.SetPosition(3);
    writer.Write("Z", 1);
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(4u, sink.finalSize) << "the sink learns the position written up to";
    EXPECT_EQ("abcZe", sink.Bytes(5));
    EXPECT_EQ(-1, sink.held);

    LogCapture log;
    EXPECT_EQ(nullptr, sink.GetAddressOfMemory());
    EXPECT_TRUE(log.Contains("GetAddressOfMemory called on CacheWriterBase which does not support it"));
}

namespace
{
    class WatchedFiles : public MemoryFileSystem
    {
    public:
        WatchedFiles() : MemoryFileSystem("watched:") {}
        bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                reads.push_back(position);
            }
            return MemoryFileSystem::ReadAt(entry, position, size, buffer, bytesRead);
        }
        std::vector<uint64_t> Reads()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return reads;
        }
    private:
        std::mutex mutex;
        std::vector<uint64_t> reads;
    };
}

class FileCacherTest : public AsyncReadManagerTest
{
};

TEST_F(FileCacherTest, AStreamReadsAWholeFileThroughTwoBuffers)
{
    std::string text;
    for (int i = 0; text.size() < 30000; ++i)
        text += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(WriteTextFile(*temp / "serialized", text));
    for (bool prefetch : { false, true })
    {
        FileCacherRead cacher(kMemFile, core::string((*temp / "serialized").c_str()), 7168, prefetch);
        EXPECT_EQ(text.size(), cacher.GetLength());
        CachedReader reader;
        reader.InitRead(cacher, 0, text.size());
        std::string out(text.size(), '\0');
        for (size_t at = 0; at < out.size(); at += 100)
            reader.Read(&out[at], std::min<size_t>(100, out.size() - at));
        EXPECT_EQ(text, out);
        EXPECT_EQ(text.size(), reader.End());
        std::string middle(20000, '\0');
        reader.InitRead(cacher, 0, text.size());
        reader.SetPosition(5000);
        reader.ReadLarge(&middle[0], middle.size());
        EXPECT_EQ(text.substr(5000, 20000), middle);
        reader.End();
    }
}

TEST_F(FileCacherTest, FilesAroundTheBlockSizeReadWholeAndEndInAnEmptyBlock)
{
    // A file below one block reads whole, and one just past a block fills a whole first block.
    const size_t kBlock = 7168;
    for (size_t size : { size_t(0), size_t(5), size_t(100), kBlock - 1, kBlock, kBlock + 1 })
    {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 23);
        const std::string path = *temp / ("sized" + std::to_string(size));
        ASSERT_TRUE(WriteTextFile(path, bytes));
        for (bool prefetch : { false, true })
        {
            FileCacherRead cacher(kMemFile, core::string(path.c_str()), kBlock, prefetch);
            ASSERT_EQ(size, cacher.GetLength());
            std::string out;
            size_t block = 0;
            for (;; ++block)
            {
                uint8_t* start = nullptr;
                uint8_t* end = nullptr;
                ASSERT_TRUE(cacher.AcquireBlock(block, start, end));
                cacher.ReleaseBlock(block);
                if (start == end)
                    break;
                EXPECT_LE(size_t(end - start), kBlock);
                out.append(reinterpret_cast<const char*>(start), size_t(end - start));
            }
            EXPECT_EQ(bytes, out);
            EXPECT_EQ((size + kBlock - 1) / kBlock, block);
        }
    }
}

TEST_F(FileCacherTest, TheReadAheadFillsTheOtherBufferWithTheNextBlock)
{
    const uint64_t kLargeBlock = 20480;
    WatchedFiles watched;
    ASSERT_TRUE(FS().Mount(&watched));
    {
        FileAccessor writer;
        ASSERT_TRUE(writer.OpenPath("watched:/big", kFileOpenWrite));
        // Blocks larger than the pieces a file reads through its window, so that every block read
        // reaches the file system and shows in its log.
        std::string bytes(kLargeBlock * 8, 'q');
        uint64_t n = 0;
        EXPECT_TRUE(writer.Write(bytes.size(), bytes.data(), &n));
    }
    {
        FileCacherRead cacher(kMemFile, core::string("watched:/big"), kLargeBlock, true);
        uint8_t* start = nullptr;
        uint8_t* end = nullptr;
        ASSERT_TRUE(cacher.AcquireBlock(4, start, end));
        cacher.ReleaseBlock(4);
        EXPECT_EQ(ptrdiff_t(kLargeBlock), end - start);
        // Waiting for the read-ahead: acquiring block 5 waits for it, and reads nothing more.
        ASSERT_TRUE(cacher.AcquireBlock(5, start, end));
        const std::vector<uint64_t> sofar = watched.Reads(); // block 6 may be on its way already
        ASSERT_GE(sofar.size(), 2u);
        EXPECT_EQ((std::vector<uint64_t>{ 4 * kLargeBlock, 5 * kLargeBlock }), std::vector<uint64_t>(sofar.begin(), sofar.begin() + 2));
        EXPECT_EQ('q', start[0]);
        cacher.ReleaseBlock(5);
        ASSERT_TRUE(cacher.AcquireBlock(7, start, end));
        cacher.ReleaseBlock(7);
        ASSERT_TRUE(cacher.AcquireBlock(8, start, end));
        EXPECT_EQ(start, end) << "past the end of the file: an empty block";
    }
    // Block 6 was read ahead while block 5 was in use; every block was read once.
    std::vector<uint64_t> reads = watched.Reads();
    std::sort(reads.begin(), reads.end());
    EXPECT_EQ((std::vector<uint64_t>{ 4 * kLargeBlock, 5 * kLargeBlock, 6 * kLargeBlock, 7 * kLargeBlock }), reads);
    DestroyAsyncReadManager();
    ASSERT_TRUE(FS().Unmount(&watched));
}

TEST_F(FileCacherTest, ABlockThatCannotBeReadIsReportedAndNeverParsed)
{
    // Blocks of the serialized-file reader's size, in a file longer than what one system read
    // brings in: the block read after the shrink lies beyond the bytes read before it.
    const std::string path = *temp / "shrinking";
    ASSERT_TRUE(WriteTextFile(path, std::string(7168, 'A') + std::string(7168, 'B') + std::string(90000, 'C')));
    FileCacherRead cacher(kMemFile, core::string(path.c_str()), 7168, false);
    CachedReader reader;
    reader.InitRead(cacher, 0, 104336);
    char c = 0;
    reader.Read(c);
    EXPECT_EQ('A', c);
    reader.SetPosition(7168);
    reader.Read(c);
    EXPECT_EQ('B', c);
    ASSERT_EQ(0, truncate(path.c_str(), 10000)); // the file shrinks under the reader

    LogCapture log;
    reader.SetPosition(100000);
    char rest[4] = { 'x', 'x', 'x', 'x' };
    reader.Read(rest, 4);
    const bool reported = log.Contains("The file '" + path + "' is corrupted! Remove it and launch velto again!\n[Block read failed!]");
    EXPECT_TRUE(reported);
    EXPECT_EQ(std::string(4, '\0'), std::string(rest, 4)) << "no bytes of another block";
    EXPECT_TRUE(reader.IsOutOfBounds());
    reader.End();

    std::string direct(60000, 'x');
    LogCapture log2;
    EXPECT_FALSE(cacher.ReadDirect(&direct[0], 7168, 60000));
    EXPECT_FALSE(log2.Contains("m_FileSize - position < size")) << "the size known at construction still covers it";
    EXPECT_TRUE(log2.Contains("Could not open") == false);
}

TEST_F(FileCacherTest, ResourceImagesHoldTheWholeFile)
{
    ASSERT_TRUE(WriteTextFile(*temp / "res", "resource bytes"));
    ResourceImage image(core::string((*temp / "res").c_str()));
    EXPECT_EQ(14u, image.GetSize());
    EXPECT_EQ("resource bytes", std::string((const char*)image.GetData(), image.GetSize()));

    LogCapture log;
    mkdir((*temp / "folder").c_str(), 0755);
    ResourceImage broken(core::string((*temp / "folder").c_str()));
    const bool reported = log.Contains("Resource image couldn't be loaded completely");
    EXPECT_TRUE(reported);

    {
        // Larger than a 32-bit size describes (a sparse file): refused whole, not cut to 1 GiB.
        const std::string hugePath = *temp / "huge";
        FILE* f = fopen(hugePath.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        const bool sized = ftruncate(fileno(f), (off_t)5 << 30) == 0;
        fclose(f);
        ASSERT_TRUE(sized);
        LogCapture hugeLog;
        ResourceImage huge(core::string(hugePath.c_str()));
        const bool hugeReported = hugeLog.Contains("Resource image couldn't be loaded completely");
        EXPECT_TRUE(hugeReported);
        EXPECT_EQ(0u, huge.GetSize());
        EXPECT_NE(nullptr, huge.GetData());
    }

    FileCacherRead cacher(kMemFile, core::string((*temp / "res").c_str()), 64, false);
    LogCapture log2;
    EXPECT_EQ(nullptr, cacher.GetAddressOfMemory());
    EXPECT_TRUE(log2.Contains("GetAddressOfMemory called on CacheReaderBase which does not support it"));
}
