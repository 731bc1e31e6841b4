// File utilities and the File class over the file system.
#include "Runtime/Files/Tests/FilesTestSupport.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include <chrono>
#include <sys/stat.h>
#include <string>
#include <vector>
#include <algorithm>

using FileUtilitiesTest = FileSystemTest;

namespace { core::string C(const std::string& s) { return core::string(s.c_str()); } }

TEST_F(FileUtilitiesTest, DirectoriesAreCreatedLevelByLevel)
{
    mkdir((*temp / "x").c_str(), 0755);
    EXPECT_TRUE(CreateDirectoryRecursive(C(*temp / "x/y/z")));
    EXPECT_TRUE(IsDirectoryCreated(C(*temp / "x/y")));
    EXPECT_TRUE(IsDirectoryCreated(C(*temp / "x/y/z")));
    EXPECT_TRUE(CreateDirectory(C(*temp / "x/y/z"))) << "already there";

    ASSERT_TRUE(WriteTextFile(*temp / "file", "f"));
    EXPECT_FALSE(CreateDirectory(C(*temp / "file")));
    EXPECT_FALSE(CreateDirectoryIfNeeded(C(*temp / "file"), true));
    EXPECT_TRUE(IsFileCreated(C(*temp / "file")));
    EXPECT_FALSE(IsFileCreated(C(*temp / "x")));

    LogCapture log;
    EXPECT_FALSE(CreateDirectory(C(*temp / "missing/child")));
    EXPECT_TRUE(log.Contains("CreateDirectory '" + *temp / "missing/child" + "' failed:"));
}

TEST_F(FileUtilitiesTest, RelativePathsResolveAgainstTheCurrentDirectory)
{
    const core::string previous = SetCurrentDirectory(C(temp->Path()));
    EXPECT_TRUE(CreateDirectoryIfNeeded(C("rel/a"), true));
    EXPECT_TRUE(CreateFileIfNeeded(C("rel/a/f.txt")));
    EXPECT_TRUE(CreateFileIfNeeded(C("rel/a/f.txt")));
    EXPECT_FALSE(CreateFileIfNeeded(C("rel/a")));
    EXPECT_TRUE(FileOrDirectoryExists(C("rel/a/f.txt")));
    EXPECT_FALSE(FileOrDirectoryExists(C("")));
    EXPECT_EQ(*temp / "rel/a", std::string(PathToAbsolutePath(C("rel/a")).c_str()));

    std::set<core::string> contents;
    ASSERT_TRUE(GetFolderContentsAtPath(C("rel/a"), contents, kFolderContentsRelativeToCurrent, C("")));
    EXPECT_EQ(1u, contents.count(C("rel/a/f.txt")));
    contents.clear();
    ASSERT_TRUE(GetFolderContentsAtPath(C("rel"), contents, kFolderContentsRelativeToBase, C(*temp / "rel")));
    EXPECT_EQ(1u, contents.count(C("a")));
    contents.clear();
    ASSERT_TRUE(GetFolderContentsAtPath(C("rel"), contents, kFolderContentsAbsolute, C("")));
    EXPECT_EQ(1u, contents.count(C(*temp / "rel/a")));

    EXPECT_FALSE(DeleteFileOrDirectory(C("rel/none"), true));
    EXPECT_TRUE(DeleteFileOrDirectory(C("rel"), true));
    EXPECT_FALSE(FileOrDirectoryExists(C("rel")));
    ClearCurrentDirectory();
    EXPECT_EQ("", std::string(GetCurrentDirectory().c_str()));
    SetCurrentDirectory(previous);
}

TEST_F(FileUtilitiesTest, ReadFileRangeAndLengths)
{
    ASSERT_TRUE(WriteTextFile(*temp / "r", "abcdefghij"));
    char buffer[8] = {};
    EXPECT_EQ(4u, ReadFileRange(C(*temp / "r"), buffer, 6, 8));
    EXPECT_EQ(0, memcmp(buffer, "ghij", 4));
    EXPECT_EQ(0u, ReadFileRange(C(*temp / "none"), buffer, 0, 4));
    EXPECT_EQ(10u, GetFileLength(C(*temp / "r")));
    EXPECT_FALSE(IsFileOrDirectoryInUse(C(*temp / "r")));
}

TEST_F(FileUtilitiesTest, FileReadsAtItsPositionAndCloses)
{
    ASSERT_TRUE(WriteTextFile(*temp / "f", "0123456789"));
    File file;
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.Open(C(*temp / "f"), kFileOpenRead));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(10u, file.GetFileLength());
    char buffer[8] = {};
    EXPECT_EQ(4u, file.Read(buffer, 4));
    EXPECT_EQ(3u, file.Read(buffer + 4, 3));
    EXPECT_EQ(0, memcmp(buffer, "0123456", 7));
    EXPECT_EQ(2u, file.ReadAt(8, buffer, 8));
    EXPECT_EQ(0u, file.Read(buffer, 1)) << "the position is past the data read";
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.Close());
}

// Small reads go through the file's read window: whatever mix of positions and sizes, each read
// answers the file's bytes, short only at the file's end, and nothing of the window outlives Close.
TEST_F(FileUtilitiesTest, ReadsThroughTheWindowAnswerTheFilesBytes)
{
    const size_t length = 200003;
    std::string data(length, '\0');
    for (size_t i = 0; i < length; ++i)
        data[i] = char((i * 2654435761u) >> 13);
    ASSERT_TRUE(WriteTextFile(*temp / "w", data));

    File file;
    ASSERT_TRUE(file.Open(C(*temp / "w"), kFileOpenRead));
    std::vector<char> buffer(70000);
    auto check = [&](uint64_t position, uint64_t size) {
        SCOPED_TRACE("read of " + std::to_string(size) + " at " + std::to_string(position));
        const uint64_t expected = position >= length ? 0 : std::min<uint64_t>(size, length - position);
        ASSERT_EQ(expected, file.ReadAt(position, buffer.data(), size));
        EXPECT_EQ(0, memcmp(buffer.data(), data.data() + std::min<uint64_t>(position, length), size_t(expected)));
    };
    // Walking the file block by block, as the serialized-file reader does, and the last block short.
    for (uint64_t position = 0; position < length; position += 7168)
        check(position, 7168);
    const struct { uint64_t position, size; } reads[] = {
        { 65530, 12 },        // across a window's end
        { 100, 16384 },       // the largest windowed read, backwards
        { 100, 16385 },       // one more byte: straight from the file
        { 0, 0 },
        { 199990, 100 },      // short at the end
        { length, 4 },        // at the end: nothing
        { length + 10, 4 },   // past it: nothing
        { 131072, 65536 },    // large
        { 131080, 8 },        // small, just read by a large read that left the window elsewhere
    };
    for (const auto& read : reads)
        check(read.position, read.size);
    for (uint32_t i = 0, seed = 7; i < 2000; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        check(seed % (length + 100), (seed >> 8) % 9000);
    }
    EXPECT_TRUE(file.Close());

    // The same path with other contents: a reopened file reads them, not what a window held.
    std::string changed = data;
    changed[10] = char(data[10] ^ 0x5A);
    ASSERT_TRUE(WriteTextFile(*temp / "w", changed));
    ASSERT_TRUE(file.Open(C(*temp / "w"), kFileOpenRead));
    char byte = 0;
    EXPECT_EQ(1u, file.ReadAt(10, &byte, 1));
    EXPECT_EQ(changed[10], byte);
}

namespace
{
    // The disk, counting the opens that reach it.
    class CountingLocalFileSystem : public LocalFileSystemPosix
    {
    public:
        bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override
        {
            ++opens;
            return LocalFileSystemPosix::Open(entry, mode, flags);
        }
        int opens = 0;
    };
}

TEST_F(FileUtilitiesTest, OpeningAMissingFileRetriesOnlyWhenAsked)
{
    CountingLocalFileSystem disk;
    ASSERT_TRUE(FS().Mount(&disk));
    File file;
    EXPECT_FALSE(file.Open(C(*temp / "missing"), kFileOpenRead));
    EXPECT_EQ(1, disk.opens) << "one attempt";
    disk.opens = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.Open(C(*temp / "missing"), kFileOpenRead, kFileOpenFlagRetry));
    EXPECT_EQ(5, disk.opens) << "five attempts";
    // A sleep lasts at least what it asks for, however loaded the machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(790)) << "0.2 s apart";
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(FS().Unmount(&disk));
}
