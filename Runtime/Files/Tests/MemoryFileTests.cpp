// In-memory file data, memory files and the memory file system.
#include "Runtime/Files/Tests/FilesTestSupport.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>
#include <set>

namespace
{
    // Sizes the string first and fills it with a single read from offset 0, so zero bytes inside
    // the data survive. Empty data skips the read and gives an empty string.
    std::string ReadAll(MemoryFileData& data)
    {
        std::string r(data.Size(), '\0');
        if (!r.empty())
            data.Read(0, r.size(), &r[0]);
        return r;
    }
}

// Blocks hold 16 bytes here. Writing 3 bytes at offset 40 lands in the third block (40 = 2 * 16 +
// 8) and makes the size 43, and bytes 0 to 39, never written, must read as zeros.
TEST(MemoryFileData, BlocksWrittenPastTheEndLeaveZerosBetween)
{
    MultiBlocksMemoryFileData* data = VELTO_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, 16);
    EXPECT_EQ(3u, data->Write(40, 3, "abc"));
    EXPECT_EQ(43u, data->Size());
    std::string expected(40, '\0');
    expected += "abc";
    EXPECT_EQ(expected, ReadAll(*data));
    EXPECT_EQ(2u, data->Write(14, 2, "xy"));  // ends exactly at a block boundary
    // Bytes 30 and 31 close the second block and 32 to 34 open the third, so the write has to be
    // split as 2 + 3.
    EXPECT_EQ(5u, data->Write(30, 5, "12345")); // spans two blocks
    expected.replace(14, 2, "xy");
    expected.replace(30, 5, "12345");
    EXPECT_EQ(expected, ReadAll(*data));

    // The contents lie in three blocks, yet the lock must present them as one run of 43 bytes.
    // Each LockData is paired with an UnlockData that gets the same pointer back.
    const void* whole = nullptr;
    ASSERT_TRUE(data->LockData(whole));
    EXPECT_EQ(0, memcmp(whole, expected.data(), expected.size())) << "one contiguous copy of every block";
    data->UnlockData(whole);

    // The cut at 15 removes the 'y' at offset 15 but keeps the 'x' at 14. Growing back to 40 must
    // show 25 zeros rather than the old bytes, even though offset 15 lies inside a block that is
    // still in use.
    data->SetLength(15);
    data->SetLength(40);
    EXPECT_EQ(std::string("") + expected.substr(0, 15) + std::string(25, '\0'), ReadAll(*data)) << "cut bytes read back as zeros";

    // The clone is taken before the 'Z' is written, so it must still start with the old first
    // byte. Clone and source each need their own Release.
    MemoryFileData* copy = data->Clone();
    data->Write(0, 1, "Z");
    EXPECT_EQ(expected.substr(0, 15) + std::string(25, '\0'), ReadAll(*copy));
    copy->Release();
    data->Release();
}

// With no block size to divide by, the data still has to accept a write beyond its end: the gap
// from 3 to 99 becomes 97 zeros and the total is 103 bytes.
TEST(MemoryFileData, BlockSizeZeroIsOneGrowingBlock)
{
    MultiBlocksMemoryFileData* data = VELTO_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, 0);
    EXPECT_EQ(3u, data->Write(0, 3, "abc"));
    EXPECT_EQ(3u, data->Write(100, 3, "xyz"));
    std::string expected = "abc" + std::string(97, '\0') + "xyz";
    EXPECT_EQ(expected, ReadAll(*data));
    data->Release();
}

// Covers a block over the caller's array, which has a fixed size, and one created from a null
// pointer, which may grow.
TEST(MemoryFileData, MemoryThatIsNotOwnedNeverGrows)
{
    char bytes[8] = "abcdefg";
    SingleBlockMemoryFileData* data = VELTO_NEW(SingleBlockMemoryFileData, kMemFile, kMemFile, bytes, 8, false);
    // Only 8 - 5 = 3 of the ten requested bytes fit, so the result is 3 and "XYZ" replaces the
    // last three bytes, the terminator included. That is why the check below uses memcmp and not a
    // string compare.
    EXPECT_EQ(3u, data->Write(5, 10, "XYZWVU"));
    // Offset 8 is the end of the array, so no room is left and the count is 0.
    EXPECT_EQ(0u, data->Write(8, 1, "Q"));
    EXPECT_EQ(0, memcmp(bytes, "abcdeXYZ", 8));
    EXPECT_EQ(8u, data->Size());
    data->Release();

    // Given a null pointer, the block starts empty despite the size argument of 4 and the final
    // false, and it can grow. Ten bytes at offset 2 leave two zeros in front and a size of 12.
    SingleBlockMemoryFileData* owned = VELTO_NEW(SingleBlockMemoryFileData, kMemFile, kMemFile, nullptr, 4, false);
    EXPECT_EQ(0u, owned->Size());
    EXPECT_EQ(10u, owned->Write(2, 10, "0123456789"));
    EXPECT_EQ(std::string(2, '\0') + "0123456789", ReadAll(*owned));
    owned->Release();
}

// The ten digits give a file of length 10, so each offset below can be checked against that end. A
// position equal to the length is valid, one beyond it is not.
TEST(MemoryFile, ReadsWritesAndSeeksByTheSharedRule)
{
    MemoryFile file(kMemFile, nullptr, kFileOpenReadWrite);
    uint64_t n = 0;
    ASSERT_TRUE(file.Write(10, "0123456789", &n));
    char buffer[8];
    EXPECT_TRUE(file.ReadAt(10, 4, buffer, &n)) << "reading at exactly the end";
    EXPECT_EQ(0u, n);
    EXPECT_FALSE(file.ReadAt(11, 4, buffer, &n)) << "reading past the end";

    // The rows run in order on one file, and each starts from the position the previous row left.
    // After 3, moving by 4 gives 7, and -1 from the end gives 10 - 1 = 9. A refused seek, such as
    // 10 + 1 = 11 or 10 - 11 = -1, must leave the position where it was.
    struct Case { int64_t offset; FileOrigin origin; bool ok; int64_t position; };
    const Case cases[] = {
        { 3, kFileOriginBegin, true, 3 },   { 4, kFileOriginCurrent, true, 7 }, { -1, kFileOriginEnd, true, 9 },
        { 0, kFileOriginEnd, true, 10 },    { 1, kFileOriginEnd, false, 10 },   { -11, kFileOriginEnd, false, 10 },
        { -3, kFileOriginCurrent, true, 7 }, { 11, kFileOriginBegin, false, 7 },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.ok, file.Seek(c.offset, c.origin)) << c.offset << " " << c.origin;
        EXPECT_EQ(c.position, file.Position()) << c.offset << " " << c.origin;
    }
    // From position 9 only one byte remains. Asking for four still succeeds, so callers must look
    // at the returned count to notice a short read.
    ASSERT_TRUE(file.Seek(-1, kFileOriginEnd));
    EXPECT_TRUE(file.Read(4, buffer, &n));
    EXPECT_EQ(1u, n);
    EXPECT_EQ('9', buffer[0]);

    // Opens a second file over the same data object, this time for reading only. Writing and
    // changing the length must both fail, and after Close the file is invalid and reads fail too.
    MemoryFile reader(kMemFile, file.GetData(), kFileOpenRead);
    EXPECT_FALSE(reader.Write(1, "x", &n)) << "read-only";
    EXPECT_FALSE(reader.SetLength(0));
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.IsValid());
    EXPECT_FALSE(reader.Read(1, buffer, &n));
}

// Googletest builds a new fixture for each test, so every test starts with its own file system
// under the "mem:/" prefix. The helpers wrap the open, transfer and close sequence so that tests
// can compare plain strings.
class MemoryFileSystemTest : public ::testing::Test
{
protected:
    MemoryFileSystem fs{ "mem:/" };

    // Replaces the whole content of the file, creating it if needed. The entry is closed even when
    // the write fails, since an entry left open for writing would block later opens. A short write
    // counts as failure.
    bool Put(const char* path, const std::string& text)
    {
        FileEntryData entry;
        strcpy(entry.path, path);
        if (!fs.Open(entry, kFileOpenWrite, 0))
            return false;
        uint64_t n = 0;
        const bool ok = fs.Write(entry, text.size(), text.data(), &n);
        fs.Close(entry);
        return ok && n == text.size();
    }
    // Failures come back as marker texts, so a file that cannot be opened or read is never
    // mistaken for an empty one.
    std::string Get(const char* path)
    {
        FileEntryData entry;
        strcpy(entry.path, path);
        if (!fs.Open(entry, kFileOpenRead, 0))
            return "<unopened>";
        std::string r(fs.Size(entry), '\0');
        uint64_t n = 0;
        if (!r.empty() && !fs.Read(entry, r.size(), &r[0], &n))
            r = "<unread>";
        fs.Close(entry);
        return r;
    }
    // Makes a named entry for calls that need more than a path: the entry carries the open state
    // between calls and receives lastError.
    FileEntryData E(const char* path)
    {
        FileEntryData entry;
        strcpy(entry.path, path);
        return entry;
    }
    // Collects paths in a set, so tests do not depend on the order of enumeration. Directories get
    // a trailing slash to tell them from files, and a failed enumeration adds "<failed>", which
    // makes the comparison fail.
    std::set<std::string> List(const char* path, bool recursive, uint32_t flags = 0)
    {
        FileEntryInfoList list;
        uint64_t total = 0;
        FileEntryData entry = E(path);
        std::set<std::string> r;
        if (!fs.Enumerate(entry, list, recursive, total, flags))
            r.insert("<failed>");
        for (uint64_t i = 0; i < list.Count(); ++i)
            r.insert(std::string(list[i].path) + (list[i].isDirectory ? "/" : ""));
        return r;
    }
};

TEST_F(MemoryFileSystemTest, PathsIgnoreLetterCaseAndListingsShowTheFirstSpelling)
{
    FileEntryData dir = E("mem:/Docs");
    EXPECT_TRUE(fs.CreateAsDirectory(dir));
    EXPECT_TRUE(Put("mem:/Docs/ReadMe.TXT", "hello"));
    EXPECT_EQ("hello", Get("mem:/docs/readme.txt"));
    // Another spelling reaches the same file and overwrites it, while the listing below still
    // shows the name from the first Put.
    EXPECT_TRUE(Put("mem:/DOCS/readme.txt", "again"));
    EXPECT_EQ("again", Get("mem:/Docs/ReadMe.TXT"));
    EXPECT_EQ((std::set<std::string>{ "mem:/Docs/ReadMe.TXT" }), List("mem:/docs", false));
    EXPECT_EQ((std::set<std::string>{ "Docs/ReadMe.TXT" }), List("docs", false)) << "a relative path lists relative names";
    EXPECT_EQ((std::set<std::string>{ "mem:/Docs/" }), List("mem:/", false));
    EXPECT_EQ((std::set<std::string>{ "mem:/Docs/", "mem:/Docs/ReadMe.TXT" }), List("mem:/", true));
    // With visible files skipped, the recursive listing keeps only the directory.
    EXPECT_EQ((std::set<std::string>{ "mem:/Docs/" }), List("mem:/", true, kEnumerateSkipVisibleFiles));

    // Creating the directory under another spelling counts as a duplicate. The call fails and
    // leaves the reason in the entry's lastError.
    FileEntryData again = E("mem:/docs");
    EXPECT_FALSE(fs.CreateAsDirectory(again));
    EXPECT_EQ(kFileSystemErrorAlreadyExists, again.lastError);
    EXPECT_TRUE(fs.IsDirectory(again));
    EXPECT_TRUE(fs.Owns("mem:/docs"));
    EXPECT_FALSE(fs.Owns("/disk/docs"));
}

TEST_F(MemoryFileSystemTest, WritersExcludeWritersAndReaders)
{
    ASSERT_TRUE(Put("mem:/f", "data"));
    FileEntryData writer = E("mem:/f");
    // While this entry is open for appending, a second entry for the same path can be opened
    // neither for writing nor for reading. Close ends the lock, and the appended bytes follow the
    // old ones.
    ASSERT_TRUE(fs.Open(writer, kFileOpenAppend, 0));
    EXPECT_TRUE(fs.IsLocked(writer));
    FileEntryData second = E("mem:/f");
    EXPECT_FALSE(fs.Open(second, kFileOpenWrite, 0));
    EXPECT_FALSE(fs.Open(second, kFileOpenRead, 0));
    uint64_t n = 0;
    EXPECT_TRUE(fs.Write(writer, 4, "more", &n));
    EXPECT_TRUE(fs.Close(writer));
    EXPECT_FALSE(fs.IsLocked(writer));
    EXPECT_EQ("datamore", Get("mem:/f"));
    FileEntryData dir = E("mem:/d");
    ASSERT_TRUE(fs.CreateAsDirectory(dir));
    EXPECT_FALSE(fs.Open(dir, kFileOpenWrite, 0)) << "a directory is not written";
    EXPECT_TRUE(fs.Open(dir, kFileOpenRead, 0)) << "a directory reads as an empty file";
    EXPECT_EQ(0u, fs.Size(dir));
    fs.Close(dir);
}

// Checks contents only, writing once to the copy and once to the source, since a change on either
// side must not show on the other. "changed" is shorter than "original", so leftover bytes would
// show as well.
TEST_F(MemoryFileSystemTest, CopiesShareTheirBytesUntilEitherSideIsWritten)
{
    ASSERT_TRUE(Put("mem:/a", "original"));
    FileEntryData a = E("mem:/a"), b = E("mem:/b"), c = E("mem:/c");
    EXPECT_TRUE(fs.Copy(a, b));
    EXPECT_TRUE(Put("mem:/b", "changed"));
    EXPECT_EQ("original", Get("mem:/a"));
    EXPECT_EQ("changed", Get("mem:/b"));

    EXPECT_TRUE(fs.Copy(a, c));
    EXPECT_TRUE(Put("mem:/a", "source rewritten"));
    EXPECT_EQ("original", Get("mem:/c")) << "writing the source leaves the copy alone";
    EXPECT_TRUE(fs.Copy(b, c)) << "onto an existing file";
    EXPECT_EQ("changed", Get("mem:/c"));
}

TEST_F(MemoryFileSystemTest, MovesDeletesAndAttributes)
{
    FileEntryData dir = E("mem:/Dir"), sub = E("mem:/Dir/Sub");
    ASSERT_TRUE(fs.CreateAsDirectory(dir));
    ASSERT_TRUE(fs.CreateAsDirectory(sub));
    Put("mem:/Dir/Sub/f.txt", "1");
    Put("mem:/Dir/g.txt", "2");
    Put("mem:/other.txt", "3");

    FileEntryData moved = E("mem:/Moved");
    FileEntryData other = E("mem:/other.txt");
    EXPECT_FALSE(fs.Move(dir, dir));
    // Moving a directory takes everything below it along: the nested file is found under the new
    // name and the old directory is gone. The listing shows the spelling of the target, "Moved",
    // followed by the children's own names.
    EXPECT_TRUE(fs.Move(dir, moved));
    EXPECT_FALSE(fs.Exists(dir));
    EXPECT_EQ("1", Get("mem:/moved/sub/f.txt"));
    EXPECT_EQ((std::set<std::string>{ "mem:/Moved/Sub/", "mem:/Moved/Sub/f.txt", "mem:/Moved/g.txt" }), List("mem:/moved", true));
    EXPECT_FALSE(fs.Move(other, moved)) << "onto a directory";

    // An open writer deep in the tree must hold back a move of the directory above it, so the move
    // is tried before the Close.
    FileEntryData writer = E("mem:/Moved/g.txt");
    ASSERT_TRUE(fs.Open(writer, kFileOpenWrite, 0));
    FileEntryData again = E("mem:/Again");
    EXPECT_FALSE(fs.Move(moved, again)) << "a file below it is being written";
    fs.Close(writer);

    // The calls behave as mask, then value: 4 under mask 0xFF sets the bit that HasFlag4 reports,
    // and 0 under mask 4 clears it. A path with no entry is refused.
    EXPECT_TRUE(fs.SetAttributes(other, 0xFF, 4));
    EXPECT_TRUE(fs.HasFlag4(other));
    EXPECT_TRUE(fs.SetAttributes(other, 4, 0));
    EXPECT_FALSE(fs.HasFlag4(other));
    FileEntryData none = E("mem:/none");
    EXPECT_FALSE(fs.SetAttributes(none, 1, 1));

    // A directory with content is deleted only when the recursive argument is true. The second
    // recursive delete fails because nothing is left.
    EXPECT_FALSE(fs.Delete(moved, false));
    EXPECT_TRUE(fs.Delete(moved, true));
    // The assignment yields an lvalue, which lets a temporary entry be passed without naming a
    // variable.
    EXPECT_FALSE(fs.Exists(E("mem:/moved/sub/f.txt") = E("mem:/moved/sub/f.txt")));
    EXPECT_FALSE(fs.Delete(moved, true));
    core::string parent;
    // The parent of the first path is the root, which exists. The second fails because "mem:/gone"
    // was never created.
    EXPECT_TRUE(fs.GetParentPath("mem:/other.txt", parent));
    EXPECT_FALSE(fs.GetParentPath("mem:/gone/x", parent));
}
