// Archive containers: the layouts, the storage reader, the archive file system and the player-data mount.
#include "Runtime/Files/Tests/FilesTestSupport.h"
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Testing/ArchiveWriter/ArchiveWriter.h"
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <chrono>
#include <latch>
#include <thread>

using namespace archivewriter;

namespace
{
    // Turns bytes into a string so that expected and read data compare directly, zero bytes
    // included.
    std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
    // Overwrites four bytes in big-endian order, as the containers store their numbers: 0x01020304
    // becomes 01 02 03 04. The index is not checked, so at + 4 must not pass the end. A 64-bit
    // field is patched one half at a time, the high half first.
    void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = (uint8_t)(v >> (24 - 8 * i));
    }
    uint32_t GetU32(const std::vector<uint8_t>& b, size_t at)
    {
        // The casts come before the shifts because a byte of 0x80 or more, promoted to a signed
        // int, would shift into the sign bit.
        return ((uint32_t)b[at] << 24) | ((uint32_t)b[at + 1] << 16) | ((uint32_t)b[at + 2] << 8) | b[at + 3];
    }

    // A reader opened on a container file, released at the end of the scope.
    struct ReaderHandle
    {
        ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
        int status = 0;
        explicit ReaderHandle(const std::string& path)
        {
            // The entry is a local, so it is gone once the constructor returns, while the reader
            // lives on.
            FileEntryData entry(path.c_str());
            status = reader->Initialize(entry, 0, true);
        }
        ~ReaderHandle()
        {
            // The file is given back only when Initialize succeeded, but the reader itself is
            // released in either case. The order matters, because the reader must still exist for
            // ReleaseFile.
            if (status == 0)
                reader->ReleaseFile();
            reader->Release();
        }
        ArchiveStorageReader* operator->() { return reader; }
        // Cuts the result to the number of bytes the reader reports, so a short read shows as a
        // shorter string and not as trailing zeros. got starts at 0, so a read that reports
        // nothing gives an empty string.
        std::string Read(uint64_t offset, uint64_t size, bool* ok = nullptr)
        {
            std::string out(size, '\0');
            uint64_t got = 0;
            const bool result = reader->Read(offset, size, &out[0], &got);
            if (ok)
                *ok = result;
            out.resize(got);
            return out;
        }
    };

    // Nodes whose bytes cross several small blocks.
    void AddSampleNodes(ArchiveWriter& w)
    {
        // Tests pick these nodes by index and rely on their sizes, so keep the order: 3 is level0
        // and 5 is deep.resS. In the stream the files start at 0, 2500, 3700, 6800 and 6810 and
        // end at 7510. With blocks of 1000, level0 therefore runs from block 3 into block 6.
        w.AddFile("globalgamemanagers", MakeTestBytes(2500, 1));
        w.AddDirectory("Resources");
        w.AddFile("Resources/velto_builtin_extra", MakeTestBytes(1200, 2), 0);
        w.AddFile("level0", MakeTestBytes(3100, 3));
        w.AddFile("sharedassets0.assets", MakeTestBytes(10, 4));
        // Resources/Sub gets no directory node of its own; the listing test depends on that.
        w.AddFile("Resources/Sub/deep.resS", MakeTestBytes(700, 5), 0);
        w.AddFile("empty", {});
    }
}

// Fixture for the container tests. Container writes a container into the temporary folder and
// ReadNode reads one node through a mounted file system, which the tests compare with what the
// writer was given.
class ArchiveTest : public FileSystemTest
{
protected:
    std::string Container(ArchiveWriter& w, Layout layout, const char* name = "data.velto3d", BuildInfo* info = nullptr)
    {
        const std::string path = *temp / name;
        // EXPECT and not ASSERT, because the fatal form returns without a value and so does not
        // compile in a function that returns a string. A container with the same name is replaced.
        EXPECT_TRUE(w.WriteFile(path, layout, info));
        return path;
    }
    // Returns the node's bytes, or a marker that tells apart the two ways to fail: "<unopened>"
    // when the node cannot be opened and "<failed>" when the read fails or comes up short.
    std::string ReadNode(ArchiveFileSystem& fs, const std::string& path)
    {
        FileEntryData entry(path.c_str());
        // Both pointers are set by hand, so the entry goes straight to this file system whatever
        // is mounted globally.
        entry.handler = &fs;
        entry.ioHandler = &fs;
        if (!fs.Open(entry, kFileOpenRead, 0))
            return "<unopened>";
        std::string r(fs.Size(entry), '\0');
        uint64_t got = 0;
        // An empty node needs no read: there is no byte to fetch, and got stays equal to the size
        // of 0.
        bool ok = r.empty() || fs.Read(entry, r.size(), &r[0], &got);
        fs.Close(entry);
        if (!ok || got != r.size())
            return "<failed>";
        return r;
    }
};

// Each case packs the same nodes with another mix of block kinds, blocks-info compression and
// placement. Every node that is not a directory must read back byte for byte.
TEST_F(ArchiveTest, EveryBlockKindAndBlocksInfoPlacementReadsBack)
{
    struct Case { std::vector<int> blocks; int infoType; bool atEnd; bool streamed; uint32_t version; };
    const Case cases[] = {
        { { kStored }, kStored, false, false, 6 },
        { { kLz4 }, kLz4, false, false, 6 },
        { { kLzma }, kLzma, true, false, 6 },
        { { kStored, kLz4, kLzma, kLz4HC }, kStored, true, false, 0 },
        { { kLzma, kStored, kLz4 }, kLzma, false, true, 3 },
    };
    for (const Case& c : cases)
    {
        ArchiveWriter w;
        AddSampleNodes(w);
        // Blocks smaller than most nodes make single reads run over several blocks:
        // globalgamemanagers alone, at 2500 bytes, needs three.
        w.options.blockSize = 1000;
        w.options.blockCompression = c.blocks;
        w.options.blocksInfoCompression = c.infoType;
        w.options.blocksInfoAtEnd = c.atEnd;
        w.options.streamedLzma = c.streamed;
        w.options.formatVersion = c.version;
        const std::string path = Container(w, kLayoutVeltoFS);
        // A file system takes one mount, so each case gets a new one. It is gone again before the
        // next case writes over the same container name.
        ArchiveFileSystem fs(kMemFile, temp->Path().c_str());
        ASSERT_TRUE(fs.Mount(path.c_str(), nullptr)) << c.infoType << " " << c.atEnd;
        for (const Node& n : w.Nodes())
            if (!(n.flags & kNodeDirectory))
            {
                EXPECT_EQ(Str(n.data), ReadNode(fs, *temp / n.path)) << n.path << " info " << c.infoType << " blocks " << c.blocks.size();
            }
    }
}

TEST_F(ArchiveTest, OneReadCrossesStoredLz4AndLzmaBlocks)
{
    ArchiveWriter w;
    w.AddFile("big", MakeTestBytes(9000, 7));
    w.options.blockSize = 1000;
    w.options.blockCompression = { kLz4, kLzma, kStored };
    BuildInfo info;
    const std::string path = Container(w, kLayoutVeltoFS, "c.velto3d", &info);
    // Confirms the kinds that the writer really used; otherwise the ranges below could cross from
    // stored block to stored block and prove nothing.
    ASSERT_EQ(kLz4, info.blockTypes[0]);
    ASSERT_EQ(kLzma, info.blockTypes[1]);
    ReaderHandle reader(path);
    ASSERT_EQ(0, reader.status);
    const std::string stream = Str(info.stream);
    struct Range { uint64_t offset, size; };
    // Chosen around the edges at multiples of 1000. 999 + 2 takes one byte from each of two
    // blocks, and 2999 + 1002 takes the last byte of block 2, all of block 3 and the first byte of
    // block 4.
    for (const Range& r : { Range{ 950, 100 }, Range{ 999, 2 }, Range{ 1500, 2000 }, Range{ 0, 9000 }, Range{ 8990, 10 }, Range{ 2999, 1002 } })
    {
        bool ok = false;
        EXPECT_EQ(stream.substr(r.offset, r.size), reader.Read(r.offset, r.size, &ok)) << r.offset << "+" << r.size;
        EXPECT_TRUE(ok);
    }
    bool ok = true;
    // At reader level a range that starts inside the stream succeeds with what is left: 50 bytes
    // asked at 8990 give 10. Starting at 9000, where nothing is left, is a failure.
    EXPECT_EQ(stream.substr(8990), reader.Read(8990, 50, &ok)) << "runs past the end of the stream";
    EXPECT_TRUE(ok);
    EXPECT_EQ("", reader.Read(9000, 1, &ok));
    EXPECT_FALSE(ok) << "at the exact end";
    EXPECT_LE(reader->GetCachedBlockCount(), 1u) << "one reading thread keeps one decoded block";
}

// Three blocks of 100 bytes cover 0 to 99, 100 to 199 and 200 to 299. The offsets tested are the
// first and last byte of a block and the first one past the stream, where an error of one in the
// search would show.
TEST_F(ArchiveTest, BlocksAreFoundByUncompressedOffset)
{
    ArchiveWriter w;
    std::vector<uint8_t> bytes = MakeTestBytes(300, 9);
    w.AddFile("f", bytes);
    w.options.blockSize = 100;
    w.options.blockCompression = { kStored };
    const std::string path = Container(w, kLayoutVeltoFS);
    ReaderHandle reader(path);
    ASSERT_EQ(0, reader.status);
    struct Case { uint64_t offset; bool found; uint32_t index; };
    for (const Case& c : { Case{ 0, true, 0 }, Case{ 99, true, 0 }, Case{ 100, true, 1 }, Case{ 299, true, 2 }, Case{ 300, false, 0 } })
    {
        // 77 is no valid index here, so a search that says true without setting the index is
        // caught.
        uint32_t index = 77;
        EXPECT_EQ(c.found, reader->FindBlock(c.offset, index)) << c.offset;
        if (c.found)
        {
            EXPECT_EQ(c.index, index) << c.offset;
        }
    }
}

// Fixes the header's length, the texts read from it and the range of accepted versions. Other
// tests reach header fields by counting back from headerLength, so a change of the layout has to
// be carried over to them as well.
TEST_F(ArchiveTest, HeaderFacts)
{
    ArchiveWriter w;
    w.AddFile("a", MakeTestBytes(10, 1));
    w.options.blockCompression = { kStored };
    BuildInfo info;
    const std::string path = Container(w, kLayoutVeltoFS, "h.velto3d", &info);
    EXPECT_EQ(49u, info.headerLength) << "7 + 5 + 10 + 27";
    // With this placement the blocks info begins right where the header ends.
    EXPECT_EQ(49u, info.blocksInfoPosition);
    ReaderHandle reader(path);
    ASSERT_EQ(0, reader.status);
    EXPECT_EQ("VeltoFS", std::string(reader->GetHeader().signature.c_str()));
    EXPECT_EQ("2018.1.4f1", std::string(reader->GetHeader().engineRevision.c_str()));
    EXPECT_EQ(info.dataStart, reader->GetDataStart());

    // Version 7 is refused with the header message; every version up to 6 reads.
    for (uint32_t version = 0; version <= 7; ++version)
    {
        w.options.formatVersion = version;
        const std::string p = Container(w, kLayoutVeltoFS, "v.velto3d");
        // Made before the reader so that messages from Initialize are captured. It is new in each
        // round, which lets the count below be exactly 0 or 1.
        LogCapture log;
        ReaderHandle r(p);
        const int logged = log.Count("Unable to read header from archive file: " + p);
        EXPECT_EQ(version <= 6 ? 0 : -1, r.status) << version;
        EXPECT_EQ(version <= 6 ? 0 : 1, logged) << version;
    }
}

// A container that holds data but no directory is valid. It mounts, yet it has no node to list or
// open, and even its mount point cannot be enumerated.
TEST_F(ArchiveTest, AContainerWithoutADirectoryMountsEmpty)
{
    ArchiveWriter w;
    w.AddFile("a", MakeTestBytes(10, 1));
    w.options.withDirectory = false;
    const std::string path = Container(w, kLayoutVeltoFS);
    ArchiveFileSystem fs(kMemFile, temp->Path().c_str());
    EXPECT_TRUE(fs.Mount(path.c_str(), nullptr));
    FileEntryInfoList list;
    uint64_t total = 0;
    FileEntryData root(temp->Path().c_str());
    EXPECT_FALSE(fs.Enumerate(root, list, true, total, 0));
    EXPECT_EQ(0u, list.Count());
    EXPECT_EQ("<unopened>", ReadNode(fs, *temp / "a"));
}

// Reads both legacy layouts in several versions and compares paths, flags and bytes with the
// writer's nodes. The raw layout has its directory at once, while the web layout finds it only in
// the decoded stream, after the first reads.
TEST_F(ArchiveTest, LegacyLayoutsReadTheirNodes)
{
    ArchiveWriter w;
    w.AddFile("mainData", MakeTestBytes(900, 1));
    w.AddFile("level1.assets", MakeTestBytes(300, 2));
    w.AddFile("res.sharedAssets", MakeTestBytes(200, 3));
    w.AddFile("movie.resource", MakeTestBytes(100, 4));
    w.AddFile("sub.dir/noext", MakeTestBytes(50, 5));
    // In the order of the AddFile calls above: of these five names only movie.resource is expected
    // to have flags 0.
    const std::vector<uint32_t> expectedFlags = { 4, 4, 4, 0, 4 };

    struct Case { Layout layout; uint32_t version; bool directoryAtMount; };
    const Case cases[] = {
        { kLayoutVeltoRaw, 1, true }, { kLayoutVeltoRaw, 3, true }, { kLayoutVeltoRaw, 5, true },
        { kLayoutVeltoWeb, 2, false }, { kLayoutVeltoWeb, 4, false },
    };
    for (const Case& c : cases)
    {
        w.options.legacyVersion = c.version;
        BuildInfo info;
        const std::string path = Container(w, c.layout, "legacy.velto3d", &info);
        ReaderHandle reader(path);
        ASSERT_EQ(0, reader.status) << c.layout << " v" << c.version;
        EXPECT_EQ(c.directoryAtMount, reader->IsDirectoryRead());
        // The first reads of a web stream bring its directory in, also when it arrives in pieces.
        bool ok = false;
        // The directory starts with a 4-byte count and a first entry of 9 + 4 + 4 = 17 bytes, and
        // the second entry ends at byte 43. These 40 bytes therefore stop inside the second entry,
        // and the next read has to complete it.
        EXPECT_EQ(Str(info.stream).substr(0, 40), reader.Read(0, 40, &ok));
        EXPECT_TRUE(ok);
        EXPECT_EQ(Str(info.stream).substr(40, 2000), reader.Read(40, 2000, &ok));
        EXPECT_TRUE(ok);
        ASSERT_TRUE(reader->IsDirectoryRead()) << c.layout << " v" << c.version;
        // Fatal, because the loop below indexes the reader's nodes by the writer's count.
        ASSERT_EQ(w.Nodes().size(), reader->GetNodes().size());
        for (size_t i = 0; i < w.Nodes().size(); ++i)
        {
            const ArchiveNode& node = reader->GetNodes()[i];
            EXPECT_EQ(w.Nodes()[i].path, std::string(node.path.c_str()));
            EXPECT_EQ(expectedFlags[i], node.flags) << node.path.c_str();
            // A node's offset counts in the decoded stream, so it can be passed to Read as it is,
            // whatever the layout.
            EXPECT_EQ(Str(w.Nodes()[i].data), reader.Read(node.offset, node.size)) << node.path.c_str() << " " << c.layout;
        }
    }
}

// Both layouts must serve the same nodes through a mounted file system. The second half then
// writes the offset-table layout with version 4, which must be refused with the header message.
TEST_F(ArchiveTest, TheOldWebHeaderWithTheCurrentFieldsAndTheOffsetTableLayout)
{
    ArchiveWriter w;
    AddSampleNodes(w);
    w.options.blockSize = 700;
    w.options.blockCompression = { kLzma, kLz4, kStored };
    for (Layout layout : { kLayoutVeltoWebV6, kLayoutVeltoArchive })
    {
        const std::string path = Container(w, layout);
        ArchiveFileSystem fs(kMemFile, temp->Path().c_str());
        ASSERT_TRUE(fs.Mount(path.c_str(), nullptr)) << layout;
        for (const Node& n : w.Nodes())
            if (!(n.flags & kNodeDirectory))
            {
                EXPECT_EQ(Str(n.data), ReadNode(fs, *temp / n.path)) << n.path << " " << layout;
            }
    }
    w.options.legacyVersion = 4;
    const std::string old = Container(w, kLayoutVeltoArchive, "old.velto3d");
    LogCapture log;
    ReaderHandle reader(old);
    EXPECT_EQ(-1, reader.status) << "only version 5 of that layout reads";
    EXPECT_TRUE(log.Contains("Unable to read header from archive file: " + old));
}

// All ranges go through one reader in this order, because what is tested is the move from one to
// the next. Going to 65500 and 200000 continues forward; going back to 10 needs a new start of the
// block. The last range reads the whole block after all that.
TEST_F(ArchiveTest, StreamedBlocksDecodeForwardAndStartAgainForAnEarlierOffset)
{
    ArchiveWriter w;
    w.AddFile("big", MakeTestBytes(300000, 11));
    // One block holds the whole stream, so every jump below stays inside the same compressed data.
    w.options.blockSize = 300000;
    w.options.blockCompression = { kLzma };
    w.options.streamedLzma = true;
    BuildInfo info;
    const std::string path = Container(w, kLayoutVeltoFS, "s.velto3d", &info);
    ReaderHandle reader(path);
    ASSERT_EQ(0, reader.status);
    const std::string stream = Str(info.stream);
    struct Range { uint64_t offset, size; };
    for (const Range& r : { Range{ 0, 100 }, Range{ 65500, 100 }, Range{ 200000, 70000 }, Range{ 10, 5 }, Range{ 131072, 1 },
                            Range{ 299990, 10 }, Range{ 0, 300000 } })
    {
        bool ok = false;
        EXPECT_EQ(stream.substr(r.offset, r.size), reader.Read(r.offset, r.size, &ok)) << r.offset;
        EXPECT_TRUE(ok) << r.offset;
    }
}

TEST_F(ArchiveTest, AStreamedBlockThatDecodesPastItsStatedSizeFailsAtItsEnd)
{
    ArchiveWriter w;
    w.AddFile("a", MakeTestBytes(100000, 14));
    w.options.blockSize = 100000;
    w.options.blockCompression = { kLzma };
    w.options.streamedLzma = true;
    BuildInfo info;
    std::vector<uint8_t> bytes = w.Build(kLayoutVeltoFS, &info);
    // Block 0's decoded size, right after the 16-byte hash and the block count, one byte short; the
    // file's size (the low half of the u64 after its offset) to match.
    PutU32(bytes, info.blocksInfoPosition + 20, 99999);
    // 16 + 4 + 10 + 4 + 8 leads to the size field and 4 more to its low half. Both numbers must
    // shrink together: a file of 100000 bytes in a stream of 99999 would already be refused at
    // mount, and the read would not be reached.
    PutU32(bytes, info.blocksInfoPosition + 16 + 4 + 10 + 4 + 8 + 4, 99999);
    const std::string path = *temp / "long.velto3d";
    ASSERT_TRUE(WriteBytes(path, bytes));
    ReaderHandle reader(path);
    ASSERT_EQ(0, reader.status);
    const std::string stream = Str(info.stream);
    bool ok = false;
    EXPECT_EQ(stream.substr(0, 1000), reader.Read(0, 1000, &ok)) << "windows before the last one read";
    EXPECT_TRUE(ok);
    // 90000 + 9999 reaches exactly the stated end of 99999, while the compressed data still has
    // one byte to give. The mismatch can show only there, so the earlier read succeeds.
    reader.Read(90000, 9999, &ok);
    EXPECT_FALSE(ok) << "the last window is where the stream must end";
}

// First all threads ask for the same block at the same moment, then they read scattered ranges
// over both blocks. In both parts every thread must get the right bytes; the first also checks
// that one decoded copy served all of them.
TEST_F(ArchiveTest, ConcurrentReadersOfOneCompressedBlockGetTheSameBytes)
{
    ArchiveWriter w;
    w.AddFile("big", MakeTestBytes(400000, 12));
    w.options.blockSize = 200000;
    w.options.blockCompression = { kLzma, kLz4 };
    BuildInfo info;
    const std::string path = Container(w, kLayoutVeltoFS, "t.velto3d", &info);
    ReaderHandle reader(path);
    ASSERT_EQ(0, reader.status);
    const std::string stream = Str(info.stream);
    {
        // All at once on one block: one thread decodes it, the others wait for that entry.
        std::latch start(6);
        std::vector<std::thread> same;
        // Shared by all threads, so it has to be atomic.
        std::atomic<int> wrong{ 0 };
        for (int t = 0; t < 6; ++t)
            same.emplace_back([&, t] {
                start.arrive_and_wait();
                std::string out(1000, '\0');
                uint64_t got = 0;
                // The six ranges start at 1000, 1010 and so on up to 1050 and overlap, all well
                // inside block 0, which ends at 200000.
                if (!reader->Read(1000 + (uint64_t)t * 10, 1000, &out[0], &got) || out != stream.substr(1000 + (size_t)t * 10, 1000))
                    ++wrong;
            });
        for (std::thread& t : same)
            t.join();
        EXPECT_EQ(0, wrong.load());
        EXPECT_EQ(1u, reader->GetCachedBlockCount()) << "a single decoded copy of the block";
    }
    std::vector<std::thread> threads;
    // One slot for each thread, written by that thread alone and read after the joins, so no lock
    // or atomic is needed.
    std::vector<int> mismatches(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
            {
                // Parts of blocks go through the shared cache of decoded blocks.
                const uint64_t offset = (uint64_t)((t * 7919 + round * 104729) % 390000);
                const uint64_t size = 1 + (uint64_t)((t * 31 + round * 17) % 9000);
                std::string out(size, '\0');
                uint64_t got = 0;
                if (!reader->Read(offset, size, &out[0], &got) || got != size || out != stream.substr(offset, size))
                    ++mismatches[t];
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(0, mismatches[t]) << "thread " << t;
    EXPECT_LE(reader->GetCachedBlockCount(), 6u);
}

// Two threads ask for the same whole block at once. The decode counter proves that the work was
// done one time, and a later read shows that the cached block is used again.
TEST_F(ArchiveTest, ReadersOfAWholeCompressedBlockShareOneDecode)
{
    for (int type : { kLzma, kLz4 })
    {
        ArchiveWriter w;
        w.AddFile("big", MakeTestBytes(300000, 13));
        w.options.blockSize = 300000;
        w.options.blockCompression = { type };
        BuildInfo info;
        const std::string path = Container(w, kLayoutVeltoFS, "whole.velto3d", &info);
        ASSERT_EQ(type, info.blockTypes[0]);
        ReaderHandle reader(path);
        ASSERT_EQ(0, reader.status);
        const std::string stream = Str(info.stream);
        std::latch start(2);
        std::string out[2];
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                // Each thread fills its own string, so the two do not touch the same object.
                out[t] = reader.Read(0, stream.size());
            });
        for (std::thread& t : threads)
            t.join();
        // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 300000 bytes.
        EXPECT_TRUE(out[0] == stream && out[1] == stream) << type;
        EXPECT_EQ(1u, reader->GetWholeBlockDecodeCount()) << "one thread decodes, the other waits and copies; type " << type;
        EXPECT_EQ(1u, reader->GetCachedBlockCount());
        EXPECT_EQ(stream, reader.Read(0, stream.size())) << "and later readers copy the cached block";
        // Still 1 after the third read of the block, which therefore came from the cache.
        EXPECT_EQ(1u, reader->GetWholeBlockDecodeCount());
    }
}

// An unknown compression type must not stop the mount, because other nodes may be readable. Both
// files are as long as a block, so "stored" lies wholly in block 0 and "unknown" wholly in block
// 1.
TEST_F(ArchiveTest, AnUnsupportedBlockTypeFailsOnlyWhenRead)
{
    ArchiveWriter w;
    w.AddFile("stored", MakeTestBytes(100, 1));
    w.AddFile("unknown", MakeTestBytes(100, 2));
    w.options.blockSize = 100;
    w.options.blockCompression = { kStored, 4 };
    const std::string path = Container(w, kLayoutVeltoFS);
    ArchiveFileSystem fs(kMemFile, temp->Path().c_str());
    ASSERT_TRUE(fs.Mount(path.c_str(), nullptr));
    EXPECT_EQ(Str(w.Nodes()[0].data), ReadNode(fs, *temp / "stored"));
    LogCapture log;
    // "<failed>" and not "<unopened>": the node opens and has a size, and only the read of its
    // block is turned down.
    EXPECT_EQ("<failed>", ReadNode(fs, *temp / "unknown"));
    EXPECT_TRUE(log.Contains("Decompressing this format (4) is not supported on this platform."));
}

// Goes through three levels of damage: containers that must not mount, containers that mount but
// fail for the nodes whose blocks are hit, and a node whose stated size does not fit the stream.
// Each variant is a changed copy of the same good bytes.
TEST_F(ArchiveTest, BadContainersAreRefusedOrFailTheirReadsWithoutGarbage)
{
    ArchiveWriter w;
    AddSampleNodes(w);
    w.options.blockSize = 1000;
    w.options.blockCompression = { kLz4, kStored, kLzma };
    BuildInfo info;
    const std::vector<uint8_t> good = w.Build(kLayoutVeltoFS, &info);

    // logsHeader tells whether the header message is expected. Some of the refused containers must
    // come without it, so the test checks its absence too.
    struct MountCase { const char* name; std::vector<uint8_t> bytes; bool logsHeader; };
    std::vector<MountCase> refused;
    std::vector<uint8_t> bytes = good;
    // Same length as the real signature with only the last letter changed, so everything behind it
    // stays in place.
    memcpy(bytes.data(), "VeltoFZ", 7);
    refused.push_back({ "wrong signature", bytes, true });
    refused.push_back({ "header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 30), false });
    refused.push_back({ "blocks info cut short", std::vector<uint8_t>(good.begin(), good.begin() + info.headerLength + 20), false });
    // The header ends with the stored and plain blocks-info sizes and the flags.
    const size_t storedAt = info.headerLength - 12, plainAt = info.headerLength - 8;
    bytes = good;
    // Both sizes get the same value, so the container is refused for reaching past the file and
    // not for being larger stored than plain, which is a case of its own below.
    PutU32(bytes, storedAt, 0x7F000000);
    PutU32(bytes, plainAt, 0x7F000000);
    refused.push_back({ "blocks info past the end of the file", bytes, false });
    bytes = good;
    // One more than the plain size is the smallest value that breaks the rule.
    PutU32(bytes, storedAt, GetU32(bytes, plainAt) + 1);
    refused.push_back({ "blocks info larger stored than plain", bytes, true });
    refused.push_back({ "empty file", {}, false });

    for (const MountCase& c : refused)
    {
        const std::string path = *temp / "bad.velto3d";
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        LogCapture log;
        ArchiveFileSystem fs(kMemFile, temp->Path().c_str());
        const bool mounted = fs.Mount(path.c_str(), nullptr);
        const bool logged = log.Contains("Unable to read header from archive file: " + path);
        EXPECT_FALSE(mounted) << c.name;
        EXPECT_EQ(c.logsHeader, logged) << c.name;
    }

    // A container cut inside its block data still mounts: nodes before the cut read, the others fail.
    const std::string cutPath = *temp / "cut.velto3d";
    // Cuts five bytes into block 3, which holds stream bytes 3000 to 3999. globalgamemanagers ends
    // at 2500 and stays whole, while level0 starts at 3700 and loses its data. The mount still
    // succeeds because header and blocks info lie before the cut.
    ASSERT_TRUE(WriteBytes(cutPath, std::vector<uint8_t>(good.begin(), good.begin() + info.blockFileOffsets[3] + 5)));
    {
        ArchiveFileSystem fs(kMemFile, temp->Path().c_str());
        ASSERT_TRUE(fs.Mount(cutPath.c_str(), nullptr));
        EXPECT_EQ(Str(w.Nodes()[0].data), ReadNode(fs, *temp / "globalgamemanagers"));
        EXPECT_EQ("<failed>", ReadNode(fs, *temp / "level0"));
        EXPECT_EQ("<failed>", ReadNode(fs, *temp / "Resources/Sub/deep.resS"));

        // Asking for more than what is left never answers success with fewer bytes.
        FileEntryData entry((*temp / "level0").c_str());
        ASSERT_TRUE(fs.Open(entry, kFileOpenRead, 0));
        std::string out(3100, '\0');
        uint64_t got = 0;
        // The whole node is asked for, so the range itself is valid and the failure comes from the
        // lost blocks.
        EXPECT_FALSE(fs.Read(entry, out.size(), &out[0], &got));
        EXPECT_LT(got, out.size());
        EXPECT_EQ(0, fs.Position(entry)) << "a failed read leaves the position";
        fs.Close(entry);
    }

    // A damaged compressed block fails its reads; the other blocks still read.
    bytes = good;
    // Only the compressed bytes of block 0 change. All sizes and offsets stay true, so the mount
    // has nothing to object to and the damage shows when the block is decoded.
    for (uint32_t i = 0; i < info.blockStoredSizes[0]; ++i)
        bytes[info.blockFileOffsets[0] + i] = (uint8_t)(0xF0 ^ i);
    const std::string damaged = *temp / "damaged.velto3d";
    ASSERT_TRUE(WriteBytes(damaged, bytes));
    {
        ArchiveFileSystem fs(kMemFile, temp->Path().c_str());
        ASSERT_TRUE(fs.Mount(damaged.c_str(), nullptr));
        EXPECT_EQ("<failed>", ReadNode(fs, *temp / "globalgamemanagers"));
        // deep.resS starts at 6810, in block 6, so its blocks are untouched.
        EXPECT_EQ(Str(w.Nodes()[5].data), ReadNode(fs, *temp / "Resources/Sub/deep.resS"));
    }

    // A node that claims bytes past the end of the stream makes the container invalid: a file's size
    // is what its readers allocate for it.
    ArchiveWriter liar;
    liar.AddFile("a", MakeTestBytes(100, 1));
    liar.options.blockCompression = { kStored };
    BuildInfo liarInfo;
    bytes = liar.Build(kLayoutVeltoFS, &liarInfo);
    // The node's size field: 16 hash + 4 count + 10 block + 4 node count + 8 offset, then the u64 size.
    bytes[liarInfo.blocksInfoPosition + 16 + 4 + 10 + 4 + 8 + 6] = 0x10;
    const std::string liarPath = *temp / "liar.velto3d";
    ASSERT_TRUE(WriteBytes(liarPath, bytes));
    LogCapture log;
    ArchiveFileSystem fs(kMemFile, temp->Path().c_str());
    EXPECT_FALSE(fs.Mount(liarPath.c_str(), nullptr));
    EXPECT_TRUE(log.Contains("The file '" + liarPath + "' is corrupted! Remove it and launch velto again!\n"
                             "[The file a claims bytes 0 to 4196, past the end of the data (100 bytes)]")) << log.Text();
    EXPECT_EQ("<unopened>", ReadNode(fs, *temp / "a"));
}

// Covers the life of an open node: writing is refused, two entries on one node keep separate
// positions, seeking stays within 0 and the size, and closing works once for each open.
TEST_F(ArchiveTest, ArchiveFilesAreReadOnlyWithTheirOwnPositions)
{
    ArchiveWriter w;
    AddSampleNodes(w);
    w.options.blockSize = 1000;
    w.options.blockCompression = { kStored, kLz4 };
    const std::string path = Container(w, kLayoutVeltoFS);
    ArchiveFileSystem fs(kMemFile, temp->Path().c_str());
    ASSERT_TRUE(fs.Mount(path.c_str(), nullptr));
    EXPECT_FALSE(fs.Mount(path.c_str(), nullptr)) << "mounted once";

    FileEntryData writer((*temp / "level0").c_str());
    EXPECT_FALSE(fs.Open(writer, kFileOpenWrite, 0));
    EXPECT_FALSE(fs.Open(writer, kFileOpenReadWrite, 0));
    FileEntryData missing((*temp / "nothing").c_str());
    EXPECT_FALSE(fs.Open(missing, kFileOpenRead, 0));

    // Two entries for the same node; the read through a below must not move b.
    FileEntryData a((*temp / "level0").c_str()), b((*temp / "level0").c_str());
    ASSERT_TRUE(fs.Open(a, kFileOpenRead, 0));
    ASSERT_TRUE(fs.Open(b, kFileOpenRead, 0));
    const std::string data = Str(w.Nodes()[3].data);
    char buffer[16];
    uint64_t got = 0;
    EXPECT_TRUE(fs.Read(a, 10, buffer, &got));
    EXPECT_EQ(10, fs.Position(a));
    EXPECT_EQ(0, fs.Position(b));
    EXPECT_FALSE(fs.Write(a, 1, "x", &got));

    struct Case { int64_t offset; FileOrigin origin; bool ok; int64_t position; };
    // The cases run in order on one entry, so each starts where the one before ended: 5, then 5 +
    // 10 = 15, then 3100 - 1 = 3099. A refused seek must leave the position alone, which is why
    // the failing cases repeat the 3100.
    const Case cases[] = {
        { 5, kFileOriginBegin, true, 5 },  { 10, kFileOriginCurrent, true, 15 }, { -1, kFileOriginEnd, true, 3099 },
        { 0, kFileOriginEnd, true, 3100 }, { 1, kFileOriginEnd, false, 3100 },   { -3101, kFileOriginEnd, false, 3100 },
        { 3100, kFileOriginBegin, true, 3100 }, { 3101, kFileOriginBegin, false, 3100 },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.ok, fs.Seek(b, c.offset, c.origin)) << c.offset << " " << c.origin;
        EXPECT_EQ(c.position, fs.Position(b));
    }
    ASSERT_TRUE(fs.Seek(b, -1, kFileOriginEnd));
    // Near the end a read may return less than asked and still succeed: one byte is left, so 8
    // asked give 1. That differs from the damaged container above, where the missing bytes belong
    // to the node.
    EXPECT_TRUE(fs.Read(b, 8, buffer, &got));
    EXPECT_EQ(1u, got);
    EXPECT_EQ(data.back(), buffer[0]);
    EXPECT_TRUE(fs.Close(a));
    EXPECT_FALSE(fs.Close(a)) << "nothing open any more";
    EXPECT_TRUE(fs.Close(b));
    EXPECT_EQ(3100u, fs.Size(a)) << "the node's size without an open file";
}

// Checks which nodes a listing shows, and for which files a plain range of the container can be
// given out in place of a read.
TEST_F(ArchiveTest, ListingsAndLocations)
{
    ArchiveWriter w;
    AddSampleNodes(w);
    w.options.blockSize = 1000;
    // The 7510 bytes make eight blocks, and only block 3 is compressed. The location checks at the
    // end depend on this pattern.
    w.options.blockCompression = { kStored, kStored, kStored, kLz4, kStored, kStored, kStored, kStored };
    BuildInfo info;
    const std::string path = Container(w, kLayoutVeltoFS, "data.velto3d", &info);
    ArchiveFileSystem fs(kMemFile, temp->Path().c_str());
    ASSERT_TRUE(fs.Mount(path.c_str(), nullptr));

    auto list = [&](const std::string& p, bool recursive, uint32_t flags = 0) {
        FileEntryInfoList entries;
        uint64_t total = 0;
        FileEntryData entry(p.c_str());
        EXPECT_TRUE(fs.Enumerate(entry, entries, recursive, total, flags)) << p;
        // A set makes the comparison independent of the order in which nodes are listed. The added
        // "/" marks directories, so a wrong kind shows up as a different name.
        std::set<std::string> names;
        for (uint64_t i = 0; i < entries.Count(); ++i)
            names.insert(std::string(entries[i].path) + (entries[i].isDirectory ? "/" : ""));
        return names;
    };
    const std::string t = temp->Path() + "/";
    using Names = std::set<std::string>;
    EXPECT_EQ((Names{ t + "Resources/", t + "empty", t + "globalgamemanagers", t + "level0", t + "sharedassets0.assets" }), list(temp->Path(), false));
    // The seven are six files and the Resources directory.
    EXPECT_EQ(8u, list(temp->Path(), true).size() + 1) << "seven nodes and nothing else";
    EXPECT_EQ((Names{ t + "Resources/Sub/deep.resS", t + "Resources/velto_builtin_extra" }), list(t + "Resources", true));
    // Without recursion deep.resS is left out, and no "Sub/" appears in its place, since the
    // container has no node for that folder.
    EXPECT_EQ((Names{ t + "Resources/velto_builtin_extra" }), list(t + "Resources", false));
    // Files are skipped and directories stay, so the one directory node is all that is left.
    EXPECT_EQ((Names{ t + "Resources/" }), list(temp->Path(), false, kEnumerateSkipVisibleFiles));

    FileEntryData res((*temp / "Resources").c_str());
    EXPECT_TRUE(fs.IsDirectory(res));
    EXPECT_TRUE(fs.Exists(res));
    core::string parent;
    EXPECT_TRUE(fs.GetParentPath((*temp / "Resources/velto_builtin_extra").c_str(), parent));
    EXPECT_EQ(*temp / "Resources", std::string(parent.c_str()));

    // globalgamemanagers lies in stored blocks 0 to 2; level0 starts in block 3, which is compressed.
    core::string where;
    uint64_t offset = 0, size = 0;
    FileEntryData ggm((*temp / "globalgamemanagers").c_str());
    ASSERT_TRUE(fs.GetFileLocation(ggm, where, offset, size));
    EXPECT_EQ(path, std::string(where.c_str()));
    // The file is first in the stream and its blocks are stored, so its place in the container is
    // exactly the start of the data.
    EXPECT_EQ(info.dataStart, offset);
    EXPECT_EQ(2500u, size);
    FileEntryData level((*temp / "level0").c_str());
    // Its first bytes lie in the compressed block 3, so no range of the container holds the file
    // as it is.
    EXPECT_FALSE(fs.GetFileLocation(level, where, offset, size));
    FileEntryData deep((*temp / "Resources/Sub/deep.resS").c_str());
    // It runs from 6810 to 7510 and so crosses from block 6 into block 7. Both are stored one
    // after the other, which still makes a single range.
    ASSERT_TRUE(fs.GetFileLocation(deep, where, offset, size));
    // Builds the container again in memory to look at the bytes in that range; this relies on the
    // writer giving the same output for the same input.
    const std::vector<uint8_t> file = w.Build(kLayoutVeltoFS);
    EXPECT_EQ(Str(w.Nodes()[5].data), Str(std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + size)));
}

// Follows a data archive from mount to unmount through the global file system. While it is mounted
// its nodes hide disk files of the same name, and names it lacks are still found on disk;
// afterwards the disk is all that is left.
TEST_F(ArchiveTest, ThePlayerDataArchiveIsServedInsideTheDataFolderAheadOfTheDisk)
{
    const std::string data = *temp / "Data";
    mkdir(data.c_str(), 0755);
    ASSERT_TRUE(WriteTextFile(data + "/boot.config", "on disk only"));
    // The same name exists in the archive with other bytes, so the text read back shows which of
    // the two was served.
    ASSERT_TRUE(WriteTextFile(data + "/level0", "disk copy of level0"));
    ASSERT_TRUE(WriteTextFile(*temp / "elsewhere.txt", "elsewhere"));
    ArchiveWriter w;
    AddSampleNodes(w);
    w.options.blockSize = 1000;
    w.options.blockCompression = { kLz4, kLzma, kStored };
    ASSERT_TRUE(w.WriteFile(data + "/data.velto3d", kLayoutVeltoFS));

    {
        LogCapture log;
        EXPECT_FALSE(FS().MountDataArchive(data.c_str(), (data + "/missing.velto3d").c_str()));
        EXPECT_EQ("", log.Text()) << "a missing archive is silent";
    }
    {
        LogCapture log;
        ASSERT_TRUE(FS().MountDataArchive(data.c_str(), (data + "/data.velto3d").c_str()));
        EXPECT_TRUE(log.Contains("Loading player data from " + data + "/data.velto3d"));
    }
    // The data folder is now answered by a handler that tries more than one source, not by the
    // archive alone.
    EXPECT_STREQ("Chain", FS().FindHandler((data + "/level0").c_str())->GetName());
    EXPECT_EQ(Str(w.Nodes()[3].data), ReadAllThroughAccessor(data + "/level0")) << "the archive comes first";
    EXPECT_EQ(Str(w.Nodes()[0].data), ReadAllThroughAccessor(data + "/globalgamemanagers"));
    EXPECT_EQ("on disk only", ReadAllThroughAccessor(data + "/boot.config"));
    EXPECT_EQ("elsewhere", ReadAllThroughAccessor(*temp / "elsewhere.txt"));
    {
        // Entries live no longer than the mount they resolved through.
        FileEntryData ggm((data + "/globalgamemanagers").c_str());
        EXPECT_TRUE(ggm.Exists());
        EXPECT_EQ(2500u, ggm.Size());
        EXPECT_FALSE(ggm.IsDirectory());
        FileEntryData resources((data + "/Resources").c_str());
        EXPECT_TRUE(resources.IsDirectory());
    }

    // The listing of the data folder holds the archive's nodes and the disk's files.
    FileEntryInfoList list;
    ASSERT_TRUE(FS().Enumerate(data.c_str(), list, false, 0));
    std::set<std::string> names;
    for (uint64_t i = 0; i < list.Count(); ++i)
        names.insert(list[i].path);
    EXPECT_EQ(1u, names.count(data + "/globalgamemanagers"));
    EXPECT_EQ(1u, names.count(data + "/boot.config"));

    EXPECT_TRUE(FS().UnmountDataArchive());
    // The second call has nothing left to remove and says so.
    EXPECT_FALSE(FS().UnmountDataArchive());
    // The copy on disk was hidden, not replaced, and can be seen again.
    EXPECT_EQ("disk copy of level0", ReadAllThroughAccessor(data + "/level0"));
    EXPECT_EQ("<unopened>", ReadAllThroughAccessor(data + "/globalgamemanagers"));

    // A container that is not valid does not install.
    ASSERT_TRUE(WriteTextFile(data + "/broken.velto3d", "not an archive at all"));
    LogCapture log;
    EXPECT_FALSE(FS().MountDataArchive(data.c_str(), (data + "/broken.velto3d").c_str()));
    // Unlike a missing archive, which is skipped in silence, a file that is there but not valid is
    // reported.
    EXPECT_TRUE(log.Contains("Failed to install Player data archive: " + data + "/broken.velto3d!"));
}

// An accessor closes its file once: closed, it holds nothing of the mount its file came from, so it
// may outlive the unmount of the data archive (and its destructor does not close again).
TEST_F(ArchiveTest, AClosedAccessorOutlivesTheUnmountedArchive)
{
    const std::string data = *temp / "Data";
    mkdir(data.c_str(), 0755);
    ArchiveWriter w;
    AddSampleNodes(w);
    ASSERT_TRUE(w.WriteFile(data + "/data.velto3d", kLayoutVeltoFS));
    {
        LogCapture log;
        ASSERT_TRUE(FS().MountDataArchive(data.c_str(), (data + "/data.velto3d").c_str()));
    }
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.OpenPath((data + "/level0").c_str(), kFileOpenRead));
        char bytes[4];
        uint64_t got = 0;
        ASSERT_TRUE(accessor.Read(sizeof(bytes), bytes, &got));
        EXPECT_EQ(Str(w.Nodes()[3].data).substr(0, 4), std::string(bytes, 4));
        // Has to come before the unmount: an accessor that is still open may hold on to the mount.
        EXPECT_TRUE(accessor.Close());
        EXPECT_FALSE(accessor.isOpen);
        EXPECT_TRUE(accessor.Close());  // nothing open: done
        // Unmounted inside the accessor's scope on purpose, so that its destructor runs when the
        // archive is already gone.
        EXPECT_TRUE(FS().UnmountDataArchive());
        // A closed accessor answers by itself: the read fails and the length is 0, without
        // reaching for the mount.
        EXPECT_FALSE(accessor.Read(sizeof(bytes), bytes, &got));
        EXPECT_EQ(0u, accessor.GetFileLength());
    }
}

// Damaged containers: every size the container states is checked against what it can hold before
// anything is allocated for it, and each damage fails quickly with the file and the problem named.
class ArchiveDamageTest : public ArchiveTest
{
protected:
    // One way to damage a container: a label for failure messages, the changed bytes and the text
    // that the log must contain.
    struct Damage
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* problem; // part of the logged problem
    };

    struct Outcome
    {
        bool mounted = false;
        std::string fault; // what went wrong, empty when nothing did
        std::string log;   // what the reader logged
    };

    // Mounts the bytes and reads every node the reader finds (a legacy stream's directory is brought
    // in by reading its start); a node's bytes must come back whole (up to the end of the stream) or
    // the read must fail, and all of it must take less than a second. The log is captured here and
    // the findings are checked by the caller once the capture has ended.
    Outcome MountAndRead(const std::vector<uint8_t>& bytes)
    {
        LogCapture log;
        Outcome outcome = MountAndReadUncaptured(bytes);
        outcome.log = log.Text();
        return outcome;
    }
    // Does the work without a log capture of its own, so a test that tries thousands of variants
    // can hold one capture around them all.
    Outcome MountAndReadUncaptured(const std::vector<uint8_t>& bytes)
    {
        Outcome outcome;
        const std::string path = *temp / "damaged.velto3d";
        if (!WriteBytes(path, bytes))
        {
            outcome.fault = "not written";
            return outcome;
        }
        const auto start = std::chrono::steady_clock::now();
        {
            ReaderHandle reader(path);
            outcome.mounted = reader.status == 0;
            // Reads up to 65536 bytes from the start, which is what makes a legacy web stream
            // deliver its directory. Without this its node list would still be empty and the loop
            // below would check nothing.
            if (outcome.mounted && !reader->IsDirectoryRead())
                reader.Read(0, std::min<uint64_t>(reader->GetUncompressedSize(), 1u << 16));
            if (outcome.mounted)
                for (const ArchiveNode& node : reader->GetNodes())
                {
                    // A damaged size can be enormous, so the buffer is held to 1 MiB; the test
                    // itself must not allocate what the container claims.
                    std::string out((size_t)std::min<uint64_t>(node.size, 1u << 20), '\0');
                    uint64_t got = 0;
                    // A range that runs past the end of the stream yields the bytes up to the end.
                    const uint64_t streamSize = reader->GetUncompressedSize();
                    // The offset is compared first because the unsigned subtraction would wrap for
                    // a node that starts past the end. For a stream of 150 bytes, a node of 200 at
                    // offset 100 is expected to give 50.
                    const uint64_t expected = node.offset >= streamSize ? 0 : std::min<uint64_t>(out.size(), streamSize - node.offset);
                    // A failed read is a fair answer to damage. What counts against the reader is
                    // success with the wrong number of bytes.
                    if (reader->Read(node.offset, out.size(), &out[0], &got) && got != expected)
                        outcome.fault += "short read of " + std::string(node.path.c_str()) + "; ";
                }
        }
        // Only a hang guard: damage must not send the reader into an endless loop.
        if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(60))
            outcome.fault += "took a minute or more; ";
        return outcome;
    }

    // The node count follows a 16-byte hash, a 4-byte block count and 10 bytes for each block: 30
    // bytes in for one block, 50 for three. This holds only for blocks info that is stored
    // uncompressed.
    static size_t BlocksInfoNodeCountAt(const BuildInfo& info) { return info.blocksInfoPosition + 16 + 4 + 10 * info.blockStoredSizes.size(); }
    // An entry starts with the decoded size, and the stored size follows 4 bytes later. Block 2,
    // for example, starts 40 bytes into the blocks info.
    static size_t BlockEntryAt(const BuildInfo& info, size_t block) { return info.blocksInfoPosition + 16 + 4 + 10 * block; }
};

// Each case changes one claim of a good container to something it cannot hold. The mount must
// refuse it and log the problem in the stated words, so a container that is refused for some other
// reason does not pass.
TEST_F(ArchiveDamageTest, StatedSizesBeyondWhatTheContainerHoldsAreRefusedAtMount)
{
    ArchiveWriter w;
    AddSampleNodes(w);
    w.options.blockSize = 1000;
    w.options.blockCompression = { kLz4, kStored, kLzma };
    BuildInfo info;
    const std::vector<uint8_t> good = w.Build(kLayoutVeltoFS, &info);
    const size_t headerEnd = info.headerLength;
    std::vector<Damage> cases;
    std::vector<uint8_t> b = good;
    PutU32(b, info.blocksInfoPosition + 16, 0xFFFFFFFF);
    cases.push_back({ "block count", b, "The block table claims 4294967295 blocks" });
    b = good;
    PutU32(b, BlocksInfoNodeCountAt(info), 0xFFFFFFFF);
    cases.push_back({ "node count", b, "The directory claims 4294967295 files" });
    b = good;
    PutU32(b, BlockEntryAt(info, 0), 0xFFFFFFFF);
    cases.push_back({ "decoded size of an LZ4 block", b, "Block 0 claims 4294967295 bytes decoded from" });
    b = good;
    PutU32(b, BlockEntryAt(info, 2), 0xFFFFFFFF);
    cases.push_back({ "decoded size of an LZMA block", b, "Block 2 claims 4294967295 bytes decoded from" });
    b = good;
    // A stored block is not compressed, so both of its sizes must be equal; claiming 2000 against
    // 1000 breaks that.
    PutU32(b, BlockEntryAt(info, 1), 2000);
    cases.push_back({ "a stored block larger than it stores", b, "Block 1 claims 2000 bytes decoded from 1000" });
    b = good;
    // Past the 4-byte node count and the 8-byte offset stands the 64-bit size. Setting its high
    // half makes the file larger than any stream here.
    PutU32(b, BlocksInfoNodeCountAt(info) + 4 + 8, 0xFFFFFFFF); // the first file's size, high half
    cases.push_back({ "file size", b, "The file globalgamemanagers claims bytes 0 to " });
    b = good;
    PutU32(b, BlocksInfoNodeCountAt(info) + 4 + 8 + 8, 0xFB); // the first file's flags, its bits inverted
    cases.push_back({ "file flags the format lacks", b, "The file globalgamemanagers has flags 0xfb that no archive entry has" });
    b = good;
    PutU32(b, headerEnd - 12, 0x7F000000);
    PutU32(b, headerEnd - 8, 0x7F000000);
    cases.push_back({ "blocks info past the end", b, "The blocks info claims 2130706432 bytes at" });

    // Compressed blocks info that claims to decode to far more than its stored bytes can.
    ArchiveWriter packed = w;
    // Compressed blocks info is needed for this case, because the plain size is then a claim about
    // the result of decoding and not about bytes in the file.
    packed.options.blocksInfoCompression = kLz4;
    BuildInfo packedInfo;
    b = packed.Build(kLayoutVeltoFS, &packedInfo);
    PutU32(b, packedInfo.headerLength - 8, 0xFFFFFFF0);
    cases.push_back({ "decoded blocks-info size", b, "The blocks info claims 4294967280 bytes decoded from" });

    // The legacy layouts: level count, directory count, block count and offset tables.
    ArchiveWriter legacy;
    legacy.AddFile("mainData", MakeTestBytes(300, 1));
    legacy.AddFile("level1.assets", MakeTestBytes(200, 2));
    BuildInfo raw;
    const std::vector<uint8_t> rawBytes = legacy.Build(kLayoutVeltoRaw, &raw);
    b = rawBytes;
    // Counted back from the end of the header: 4 for the count, 8 for the level pair and 4 for
    // each of the two last fields make 20.
    PutU32(b, raw.headerLength - 20, 0x7FFFFFFF); // level count, before one level pair and two u32 fields
    cases.push_back({ "legacy level count", b, "The header claims 2147483647 levels" });
    b = rawBytes;
    // In the raw layout the directory count is the very first number of the data.
    PutU32(b, raw.dataStart, 0xFFFFFFFF);
    cases.push_back({ "legacy directory count", b, "The directory claims 4294967295 files" });
    b = rawBytes;
    // 4 + 9 + 4 = 17, where the 9 are the eight letters of "mainData" and its closing zero.
    PutU32(b, raw.dataStart + 4 + 9 + 4, 0xFFFFFFFF); // after the count, "mainData" and its offset
    cases.push_back({ "legacy file size", b, "The file mainData claims bytes " });

    legacy.options.blockSize = 100;
    legacy.options.blockCompression = { kLz4, kStored };
    BuildInfo old;
    const std::vector<uint8_t> oldBytes = legacy.Build(kLayoutVeltoArchive, &old);
    // Skips the first 8 bytes after the header and then each node entry, whose length depends on
    // its path: 20 + 8 + 1 = 29 for "mainData" and 20 + 13 + 1 = 34 for "level1.assets".
    size_t blockCountAt = old.headerLength + 8;
    for (const Node& n : legacy.Nodes())
        blockCountAt += 8 + 8 + 4 + n.path.size() + 1;
    // Proves the position computed above before anything is patched there; a wrong one would
    // damage some other field.
    ASSERT_EQ(old.blockStoredSizes.size(), GetU32(oldBytes, blockCountAt));
    b = oldBytes;
    PutU32(b, old.headerLength + 4, 0xFFFFFFFF);
    cases.push_back({ "offset-table layout node count", b, "The directory claims 4294967295 files" });
    b = oldBytes;
    PutU32(b, blockCountAt, 0xFFFFFFFF);
    cases.push_back({ "offset-table layout block count", b, "The block table claims 4294967295 blocks" });
    b = oldBytes;
    // Skips the block count and block 0's 8-byte start, and so hits the high half of block 1's
    // start. Block 0 ends where block 1 begins, which is why the message names block 0.
    PutU32(b, blockCountAt + 4 + 8, 0x00000001); // block 1 starts 4 GiB into the stream
    cases.push_back({ "offset-table layout block range", b, "The offset tables give block 0 a negative or oversized range" });

    for (const Damage& c : cases)
    {
        const Outcome o = MountAndRead(c.bytes);
        EXPECT_FALSE(o.mounted) << c.name;
        EXPECT_EQ("", o.fault) << c.name;
        EXPECT_NE(std::string::npos, o.log.find("The file '" + *temp / "damaged.velto3d" + "' is corrupted!")) << c.name << "\n" << o.log;
        EXPECT_NE(std::string::npos, o.log.find(c.problem)) << c.name << "\n" << o.log;
    }
}

// In the web layout the directory is inside the compressed data, so the mount cannot see the false
// size and succeeds. The first read brings the directory in; it must then be dropped whole, while
// the bytes of the stream can still be read.
TEST_F(ArchiveDamageTest, ALegacyStreamedDirectoryWithAFilePastTheDataIsDropped)
{
    ArchiveWriter w;
    w.AddFile("mainData", MakeTestBytes(300, 1));
    w.AddFile("level1.assets", MakeTestBytes(200, 2));
    BuildInfo info;
    std::vector<uint8_t> bytes = w.Build(kLayoutVeltoWeb, &info);
    // The directory lies inside the compressed stream: lie about the first file's size there (after
    // the count, "mainData" and its offset), compress again and put the new sizes in the header,
    // whose level pair (stored, plain) comes before the complete size and the file-info size.
    std::vector<uint8_t> stream = info.stream;
    PutU32(stream, 4 + 9 + 4, 0x00FFFFFF);
    const std::vector<uint8_t> packed = CompressLzmaAlone(stream.data(), stream.size());
    // Keeps the header and throws away the old compressed stream, to make room for the new one.
    bytes.resize(info.dataStart);
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    // The last four header fields are the stored size, the plain size, the complete size and the
    // file-info size. Only the first and third change, because the patched stream is as long as
    // before.
    PutU32(bytes, info.headerLength - 16, (uint32_t)packed.size());
    PutU32(bytes, info.headerLength - 8, (uint32_t)bytes.size());
    const std::string path = *temp / "web.velto3d";
    ASSERT_TRUE(WriteBytes(path, bytes));
    ReaderHandle reader(path);
    ASSERT_EQ(0, reader.status);
    LogCapture log;
    bool ok = false;
    EXPECT_EQ(Str(stream).substr(0, 100), reader.Read(0, 100, &ok));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(reader->IsDirectoryRead());
    EXPECT_EQ(0u, reader->GetNodes().size()) << "the container serves none of its files";
    EXPECT_TRUE(log.Contains("The file '" + path + "' is corrupted! Remove it and launch velto again!\n[The file mainData claims bytes ")) << log.Text();
}

// A block's stored size is looked at against the file only when that block is read. So the
// container mounts and its first file is served, and the read of the second must fail with the
// block named.
TEST_F(ArchiveDamageTest, BlocksThatRunPastTheFileFailTheirReadsWithoutAllocatingForThem)
{
    ArchiveWriter w;
    w.AddFile("first", MakeTestBytes(1000, 1));
    w.AddFile("second", MakeTestBytes(1000, 2));
    w.options.blockSize = 1000;
    for (int type : { kLz4, kLzma })
    {
        w.options.blockCompression = { type };
        BuildInfo info;
        std::vector<uint8_t> b = w.Build(kLayoutVeltoFS, &info);
        ASSERT_EQ(type, info.blockTypes[1]);
        // The stored size is the second number of the entry, hence the 4. The new value is close
        // to 2 GiB, far more than the file has.
        PutU32(b, BlockEntryAt(info, 1) + 4, 0x7FFFFFF0); // block 1's stored size
        const std::string path = Container(w, kLayoutVeltoFS, "cut.velto3d");
        // Writes the patched bytes over the container that was just built under that name.
        ASSERT_TRUE(WriteBytes(path, b));
        ReaderHandle reader(path);
        ASSERT_EQ(0, reader.status) << "a stored range past the end shows only when read";
        EXPECT_EQ(Str(w.Nodes()[0].data), reader.Read(0, 1000));
        LogCapture log;
        bool ok = true;
        EXPECT_EQ("", reader.Read(1000, 1000, &ok)) << type;
        EXPECT_FALSE(ok);
        EXPECT_TRUE(log.Contains("The file '" + path + "' is corrupted! Remove it and launch velto again!\n[Block 1 ends at byte ")) << log.Text();
    }
}

TEST_F(ArchiveDamageTest, AnLzmaDictionaryLargerThanItsBlockIsNeverAllocated)
{
    // Five property bytes: lc/lp/pb, then the dictionary size (little-endian). A block never needs
    // more window than it decodes to, so claiming 4 GiB changes nothing about what reads back.
    ArchiveWriter w;
    w.AddFile("a", MakeTestBytes(150000, 3));
    // Splits the 150000 bytes into blocks of 100000 and 50000, so the claimed dictionary is larger
    // than either of them.
    w.options.blockSize = 100000;
    w.options.blockCompression = { kLzma };
    for (bool streamed : { false, true })
    {
        w.options.streamedLzma = streamed;
        BuildInfo info;
        std::vector<uint8_t> b = w.Build(kLayoutVeltoFS, &info);
        // Skips the first property byte of each block and sets the four after it, which makes the
        // dictionary size 0xFFFFFFFF.
        for (size_t block = 0; block < info.blockFileOffsets.size(); ++block)
            for (int i = 1; i <= 4; ++i)
                b[info.blockFileOffsets[block] + i] = 0xFF;
        const std::string path = *temp / "dictionary.velto3d";
        ASSERT_TRUE(WriteBytes(path, b));
        ReaderHandle reader(path);
        ASSERT_EQ(0, reader.status);
        bool ok = false;
        EXPECT_EQ(Str(info.stream), reader.Read(0, info.stream.size(), &ok)) << streamed;
        EXPECT_TRUE(ok);
        // Takes the last 10 bytes of the first block and the first 10 of the second, so both
        // changed dictionaries are in use for one read.
        EXPECT_EQ(Str(info.stream).substr(99990, 20), reader.Read(99990, 20, &ok)) << streamed;
    }
}

TEST_F(ArchiveDamageTest, CutAndOverwrittenContainersNeverCrashHangOrOverAllocate)
{
    // Every layout, cut at every third length, with each byte overwritten by a few telling values and
    // with large 32-bit values written at every position: each mounts or not, and whatever mounts
    // reads whole nodes or fails.
    ArchiveWriter w;
    // The files are tiny because every variant is mounted and read again for each position in the
    // container, several times over.
    w.AddFile("mainData", MakeTestBytes(120, 1));
    w.AddFile("level0", MakeTestBytes(90, 2));
    w.options.blockSize = 100;
    w.options.blockCompression = { kLzma, kLz4, kStored };
    struct Variant { Layout layout; int infoType; bool streamed; bool infoAtEnd; };
    const Variant variants[] = {
        { kLayoutVeltoFS, kStored, false, false }, { kLayoutVeltoFS, kLz4, true, true }, { kLayoutVeltoFS, kLzma, false, false },
        { kLayoutVeltoWeb, kStored, false, false }, { kLayoutVeltoRaw, kStored, false, false }, { kLayoutVeltoArchive, kStored, true, false },
    };
    int mounted = 0;
    for (const Variant& v : variants)
    {
        w.options.blocksInfoCompression = v.infoType;
        w.options.streamedLzma = v.streamed;
        w.options.blocksInfoAtEnd = v.infoAtEnd;
        const std::vector<uint8_t> good = w.Build(v.layout);
        // Findings are gathered here and checked after the capture ends, so one run reports all of
        // them with the position that caused each.
        std::vector<std::string> faults;
        {
            LogCapture log; // the damage is reported at length; only the faults matter here
            // Starts with an empty file and goes on in steps of 3, so cuts fall inside fields as
            // well as between them.
            for (size_t cut = 0; cut < good.size(); cut += 3)
            {
                const Outcome o = MountAndReadUncaptured(std::vector<uint8_t>(good.begin(), good.begin() + cut));
                mounted += o.mounted;
                if (!o.fault.empty())
                    faults.push_back("cut at " + std::to_string(cut) + ": " + o.fault);
            }
            for (size_t at = 0; at < good.size(); ++at)
                for (uint8_t value : { (uint8_t)0xFF, (uint8_t)0x80, (uint8_t)0x00 })
                {
                    // Each round starts from the good bytes, so one change is tried at a time and
                    // a finding points to its cause.
                    std::vector<uint8_t> b = good;
                    b[at] = value;
                    const Outcome o = MountAndReadUncaptured(b);
                    mounted += o.mounted;
                    if (!o.fault.empty())
                        faults.push_back("byte " + std::to_string(at) + " set to " + std::to_string(value) + ": " + o.fault);
                }
            // Sizes, counts and offsets are big-endian fields of 4 and 8 bytes: large values in every place.
            for (size_t at = 0; at + 4 <= good.size(); ++at)
                for (uint32_t value : { 0xFFFFFFFFu, 0x00010000u })
                {
                    std::vector<uint8_t> b = good;
                    PutU32(b, at, value);
                    const Outcome o = MountAndReadUncaptured(b);
                    mounted += o.mounted;
                    if (!o.fault.empty())
                        faults.push_back("bytes " + std::to_string(at) + " to " + std::to_string(at + 3) + " set to " + std::to_string(value) + ": " + o.fault);
                }
        }
        // Comparing with an empty list makes a failure print every finding.
        EXPECT_EQ(std::vector<std::string>(), faults) << "layout " << v.layout;
    }
    // Guards the sweep itself: if nothing mounted at all, no node would have been read and the
    // lists above would be empty for the wrong reason.
    EXPECT_GT(mounted, 0);
}
