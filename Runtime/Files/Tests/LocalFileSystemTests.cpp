// The local disk handler.
#include "Runtime/Files/Tests/FilesTestSupport.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/FilesServices.h"
#include "Runtime/Files/PlatformFolders.h"
#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

class LocalFileSystemTest : public FileSystemTest
{
protected:
    // The handler belongs to the file system that SetUp creates, so the reference is good only
    // until TearDown.
    LocalFileSystemHandler& Local() { return *FS().GetLocalHandler(); }
    std::string Path(const std::string& name) { return *temp / name; }
};

TEST_F(LocalFileSystemTest, OpenModes)
{
    ASSERT_TRUE(WriteTextFile(Path("existing"), "12345"));
    // A null write means nothing is written. The after text is what the disk holds once the
    // accessor is closed, read without the file system under test.
    struct Case { const char* name; FileOpenMode mode; const char* write; bool opens; FileSystemError error; const char* after; };
    // The rows depend on their order, since each works on what the earlier ones left in
    // "existing": "12345" becomes "ab345" when opened for reading and writing, "x" when opened for
    // writing, which empties it first, and "xyz" after the append.
    const Case cases[] = {
        { "missing", kFileOpenRead, nullptr, false, kFileSystemErrorNotFound, "<missing>" },
        { "missing-rw", kFileOpenReadWrite, "ab", true, kFileSystemErrorNone, "ab" },
        { "existing", kFileOpenReadWrite, "ab", true, kFileSystemErrorNone, "ab345" },
        { "existing", kFileOpenWrite, "x", true, kFileSystemErrorNone, "x" },
        { "existing", kFileOpenAppend, "yz", true, kFileSystemErrorNone, "xyz" },
        { "new-append", kFileOpenAppend, "q", true, kFileSystemErrorNone, "q" },
        { "existing", (FileOpenMode)7, nullptr, true, kFileSystemErrorNone, "xyz" }, // unknown modes read
    };
    for (const Case& c : cases)
    {
        FileAccessor accessor;
        EXPECT_EQ(c.opens, accessor.OpenPath(Path(c.name).c_str(), c.mode)) << c.name << " " << c.mode;
        // The error is read before any write or close, so it belongs to the open itself.
        EXPECT_EQ(c.error, accessor.GetLastError()) << c.name;
        if (c.write)
        {
            uint64_t n = 0;
            EXPECT_TRUE(accessor.Write(strlen(c.write), c.write, &n));
        }
        // Closing also succeeds for the first row, where the open failed.
        EXPECT_TRUE(accessor.Close());
        EXPECT_EQ(c.after, ReadTextFile(Path(c.name))) << c.name << " " << c.mode;
    }
}

TEST_F(LocalFileSystemTest, ReadsSeeksAndPositions)
{
    ASSERT_TRUE(WriteTextFile(Path("f"), "0123456789"));
    FileAccessor f;
    ASSERT_TRUE(f.OpenPath(Path("f").c_str(), kFileOpenRead));
    EXPECT_EQ(10u, f.GetFileLength());
    char buffer[16] = {};
    uint64_t n = 0;
    // Ten bytes are asked for at offset 7 of a ten-byte file. The three that exist count as a
    // success, so callers have to look at n and not only at the result.
    EXPECT_TRUE(f.ReadAt(7, 10, buffer, &n));
    EXPECT_EQ(3u, n);
    EXPECT_EQ(0, memcmp(buffer, "789", 3));
    // The positioned read left the position at 10, so this read starts at the end. Getting no
    // bytes at all is a failure, unlike the short read before.
    EXPECT_FALSE(f.Read(4, buffer, &n)) << "reading at the end";
    EXPECT_EQ(0u, n);

    struct Case { int64_t offset; FileOrigin origin; bool ok; int64_t position; };
    // Each seek starts from where the previous row left the position: 4, then 4 + 3 = 7, then 7 -
    // 2 = 5. The row with -11 would land at -1, before the start, so it fails and the position
    // stays at 10.
    const Case cases[] = {
        { 4, kFileOriginBegin, true, 4 },
        { 3, kFileOriginCurrent, true, 7 },
        { -2, kFileOriginCurrent, true, 5 },
        { -1, kFileOriginEnd, true, 9 },   // the last byte
        { 0, kFileOriginEnd, true, 10 },   // the end
        { -11, kFileOriginEnd, false, 10 },
        { 2, (FileOrigin)9, true, 2 },     // unknown origins count from the start
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.ok, f.Seek(c.offset, c.origin)) << c.offset << " " << c.origin;
        EXPECT_EQ(c.position, f.Position()) << c.offset << " " << c.origin;
    }
    ASSERT_TRUE(f.Seek(-1, kFileOriginEnd));
    EXPECT_TRUE(f.Read(1, buffer, &n));
    EXPECT_EQ('9', buffer[0]);
}

TEST_F(LocalFileSystemTest, PositionedReadsReadTheirOwnBytesWhateverMovedTheDescriptorBefore)
{
    // Positioned reads that continue where the previous read ended skip the seek; every other move
    // of the descriptor (a seek, a plain read, a write, a failed seek) must not fool them.
    ASSERT_TRUE(WriteTextFile(Path("rw"), "0123456789"));
    FileAccessor f;
    ASSERT_TRUE(f.OpenPath(Path("rw").c_str(), kFileOpenReadWrite));
    enum Op { kReadAt, kRead, kSeek, kWrite };
    // The at field counts only for positioned reads and seeks; plain reads and writes use the
    // current position. The text is what a read must return or what a write puts in.
    struct Step { Op op; int64_t at; const char* text; bool ok; int64_t positionAfter; };
    // The steps form one sequence on one open file and cannot be reordered. The write happens at
    // position 10, so the file grows from 10 to 12 bytes, and the later reads at 10 and 12 depend
    // on that.
    const Step steps[] = {
        { kReadAt, 0, "012", true, 3 },
        { kReadAt, 3, "345", true, 6 },      // continues
        { kReadAt, 3, "345", true, 6 },      // the same bytes again
        { kSeek, 1, nullptr, true, 1 },
        { kReadAt, 6, "67", true, 8 },       // where the previous positioned read ended, but the seek moved away
        { kRead, 0, "89", true, 10 },
        { kReadAt, 8, "89", true, 10 },      // back before a plain read
        { kWrite, 0, "ab", true, 12 },
        { kReadAt, 10, "ab", true, 12 },     // before a write
        { kSeek, -20, nullptr, false, 12 },
        { kReadAt, 12, "", false, 12 },      // the end, after a failed seek
        { kReadAt, 0, "0", true, 1 },
    };
    int index = 0;
    for (const Step& s : steps)
    {
        char buffer[16] = {};
        uint64_t n = 0;
        const size_t length = s.text != nullptr ? strlen(s.text) : 0;
        bool ok = false;
        switch (s.op)
        {
            // An empty expected text still asks for 4 bytes, so the step at the end of the file is
            // a real read that finds nothing and not a request for zero bytes.
            case kReadAt: ok = f.ReadAt(uint64_t(s.at), length == 0 ? 4 : length, buffer, &n); break;
            case kRead: ok = f.Read(length, buffer, &n); break;
            case kSeek: ok = f.Seek(s.at, kFileOriginBegin); break;
            case kWrite: ok = f.Write(length, s.text, &n); break;
        }
        EXPECT_EQ(s.ok, ok) << "step " << index;
        // Seeks have no bytes to compare, and for them the text is null, which must not reach
        // std::string.
        if (s.op == kReadAt || s.op == kRead)
        {
            EXPECT_EQ(length, n) << "step " << index;
            EXPECT_EQ(std::string(s.text), std::string(buffer, size_t(n))) << "step " << index;
        }
        EXPECT_EQ(s.positionAfter, f.Position()) << "step " << index;
        ++index;
    }
    EXPECT_TRUE(f.Close());
}

TEST_F(LocalFileSystemTest, SetLengthTruncatesAndGetFileLocationNamesTheWholeFile)
{
    ASSERT_TRUE(WriteTextFile(Path("f"), "0123456789"));
    FileEntryData entry(Path("f").c_str());
    // Works on an entry that was never opened: the path is enough to cut the file, here from ten
    // bytes to four.
    EXPECT_TRUE(Local().SetLength(entry, 4));
    EXPECT_EQ("0123", ReadTextFile(Path("f")));
    core::string where;
    // The 9 makes sure that the 0 expected below was really written by the call.
    uint64_t offset = 9, size = 0;
    EXPECT_TRUE(entry.GetFileLocation(where, offset, size));
    EXPECT_EQ(Path("f"), std::string(where.c_str()));
    EXPECT_EQ(0u, offset);
    EXPECT_EQ(4u, size);
    FileEntryData missing(Path("none").c_str());
    EXPECT_FALSE(missing.GetFileLocation(where, offset, size));
    // A missing file has size 0, so the size alone does not tell it from an empty one.
    EXPECT_EQ(0u, missing.Size());
}

TEST_F(LocalFileSystemTest, FileNamesAndParentPaths)
{
    struct NameCase { const char* path; const char* name; };
    // The name starts after the last separator of either kind, so in the path mixing both the
    // later slash counts. A path that ends in a separator has no name left.
    for (const NameCase& c : { NameCase{ "plain", "plain" }, NameCase{ "a/b/c.txt", "c.txt" }, NameCase{ "a\\b\\c", "c" },
                               NameCase{ "a\\b/c", "c" }, NameCase{ "dir/", "" } })
        EXPECT_STREQ(c.name, Local().GetFileName(c.path)) << c.path;

    struct ParentCase { const char* path; bool ok; const char* parent; };
    // A separator at the end is not a level of its own: "/a/b/" has the parent "/a", just as
    // "/a/b" would. Backslashes come back as slashes. A bare name has no parent and fails, whereas
    // "/a" succeeds.
    for (const ParentCase& c : { ParentCase{ "/a/b/c", true, "/a/b" }, ParentCase{ "/a/b/", true, "/a" },
                                 ParentCase{ "a\\b\\c", true, "a/b" }, ParentCase{ "name", false, "" }, ParentCase{ "/a", true, "" } })
    {
        core::string parent;
        EXPECT_EQ(c.ok, Local().GetParentPath(c.path, parent)) << c.path;
        // The parent is compared only on success, so its content after a failure is not promised.
        if (c.ok)
        {
            EXPECT_EQ(std::string(c.parent), std::string(parent.c_str())) << c.path;
        }
    }
}

TEST_F(LocalFileSystemTest, TildeIsTheHomeDirectory)
{
    const char* home = getenv("HOME");
    // The test needs HOME to be set and stops here otherwise, because a std::string must not be
    // built from null.
    ASSERT_NE(nullptr, home);
    EXPECT_EQ(std::string(home) + "/docs/a.txt", std::string(Local().ToAbsolute("~/docs/a.txt").c_str()));
}

TEST_F(LocalFileSystemTest, RecursiveDeleteRemovesContentsButALinkToADirectoryOnlyLosesTheLink)
{
    mkdir(Path("tree").c_str(), 0755);
    mkdir(Path("tree/sub").c_str(), 0755);
    ASSERT_TRUE(WriteTextFile(Path("tree/a"), "a"));
    ASSERT_TRUE(WriteTextFile(Path("tree/sub/b"), "b"));
    mkdir(Path("kept").c_str(), 0755);
    ASSERT_TRUE(WriteTextFile(Path("kept/c"), "c"));
    // The link leads to a directory outside the tree, so a delete that followed it would destroy
    // kept/c.
    ASSERT_EQ(0, symlink(Path("kept").c_str(), Path("link").c_str()));

    FileEntryData tree(Path("tree").c_str());
    // The refused delete has to leave the tree usable for the recursive one that follows.
    EXPECT_FALSE(tree.Delete(false)) << "a directory with contents";
    EXPECT_TRUE(tree.Delete(true));
    EXPECT_FALSE(tree.Exists());

    FileEntryData link(Path("link").c_str());
    // IsDirectory looks through the link, so it cannot tell a link from a real directory. A
    // recursive delete has to ask about the link first, or it would walk into the target.
    EXPECT_TRUE(link.IsDirectory());
    EXPECT_TRUE(Local().IsSymLink(link));
    EXPECT_TRUE(link.Delete(true));
    EXPECT_EQ("c", ReadTextFile(Path("kept/c")));
    struct stat st;
    // lstat examines the link itself and not its target, so a failure means that the link is gone.
    EXPECT_NE(0, lstat(Path("link").c_str(), &st));
}

TEST_F(LocalFileSystemTest, CopyOfEmptyAndOfLargeFiles)
{
    ASSERT_TRUE(WriteTextFile(Path("empty"), ""));
    FileEntryData from(Path("empty").c_str()), to(Path("empty-copy").c_str());
    EXPECT_TRUE(Local().Copy(from, to));
    // ReadTextFile answers "<missing>" when there is no file, so this also proves that the copy
    // was created although there were no bytes to write.
    EXPECT_EQ("", ReadTextFile(Path("empty-copy")));

    std::string big;
    // Running numbers make the content differ from place to place, so a block that is lost,
    // repeated or written in the wrong place changes the comparison.
    for (int i = 0; big.size() < 200000; ++i)
        big += std::to_string(i) + ",";
    ASSERT_TRUE(WriteTextFile(Path("big"), big));
    FileEntryData bigFrom(Path("big").c_str()), bigTo(Path("big-copy").c_str());
    EXPECT_TRUE(Local().Copy(bigFrom, bigTo));
    EXPECT_EQ(big, ReadTextFile(Path("big-copy")));

    FileEntryData missing(Path("missing").c_str()), target(Path("t").c_str());
    EXPECT_FALSE(Local().Copy(missing, target));
}

TEST_F(LocalFileSystemTest, MoveAttributesAndTimes)
{
    ASSERT_TRUE(WriteTextFile(Path("a"), "data"));
    FileEntryData a(Path("a").c_str()), b(Path("b").c_str());
    EXPECT_TRUE(Local().Move(a, b));
    EXPECT_EQ("data", ReadTextFile(Path("b")));
    EXPECT_FALSE(Local().Move(a, b));
    // The error of a failed move is left on the source entry, which no longer exists after the
    // first move.
    EXPECT_EQ(kFileSystemErrorNotFound, a.lastError);

    EXPECT_FALSE(Local().IsReadOnly(b));
    EXPECT_TRUE(Local().SetReadOnly(b, true));
    EXPECT_TRUE(Local().IsReadOnly(b));
    // Write permission is given back before the steps below go on using the file.
    EXPECT_TRUE(Local().SetReadOnly(b, false));
    EXPECT_FALSE(Local().IsReadOnly(b));

    struct stat st;
    ASSERT_EQ(0, stat(Path("b").c_str(), &st));
    // Seconds are scaled by 10,000,000 and shifted by a constant: an st_mtime of 1 would give
    // 621355968010000000. The scaling is done in 64 bits, as the product does not fit in 32.
    EXPECT_EQ((int64_t)st.st_mtime * 10000000LL + 621355968000000000LL, Local().GetLastModified(b));
    FileEntryData none(Path("none").c_str());
    // A missing file answers 0, which the formula above does not yield for a present-day file.
    EXPECT_EQ(0, Local().GetLastModified(none));
    EXPECT_TRUE(Local().Touch(b));

    EXPECT_TRUE(Local().ExistsUnlessFlagged(b, 0));
    EXPECT_FALSE(Local().ExistsUnlessFlagged(b, 1));
    EXPECT_TRUE(b.CreateAsFile() == false) << "exists already";
    FileEntryData fresh(Path("fresh").c_str());
    EXPECT_TRUE(fresh.CreateAsFile());
    EXPECT_TRUE(fresh.Exists());

    FileEntryData resolved;
    EXPECT_TRUE(Local().ResolveRealPath((temp->Path() + "/./b").c_str(), resolved));
    char real[4096];
    // The expected path goes through realpath too, because the temporary folder may itself lie
    // behind a link.
    ASSERT_NE(nullptr, realpath(Path("b").c_str(), real));
    EXPECT_STREQ(real, resolved.path);
    EXPECT_FALSE(Local().ResolveRealPath(Path("missing/x").c_str(), resolved));
}

TEST_F(LocalFileSystemTest, ExclusiveLocksExcludeEachOther)
{
    ASSERT_TRUE(WriteTextFile(Path("lock"), "x"));
    // Two entries for one path in the same process. A lock counted per process, like the record
    // locks of fcntl, would let the second one through.
    FileEntryData first(Path("lock").c_str()), second(Path("lock").c_str());
    EXPECT_FALSE(first.IsLocked());
    EXPECT_TRUE(Local().Lock(first, kFileLockExclusive));
    EXPECT_FALSE(Local().Lock(second, kFileLockExclusive));
    EXPECT_TRUE(second.IsLocked());
    EXPECT_TRUE(Local().Lock(first, kFileLockUnlock));
    EXPECT_FALSE(second.IsLocked());
    // Unlocking is not repeatable: with no lock held by this entry it reports failure.
    EXPECT_FALSE(Local().Lock(first, kFileLockUnlock)) << "nothing is locked";

    FileAccessor holder;
    FileEntryData third(Path("lock").c_str());
    // The lock is handed to the accessor and lasts as long as that stays open; closing it, without
    // an explicit unlock, releases the file.
    ASSERT_TRUE(third.LockInto(kFileLockExclusive, &holder));
    EXPECT_TRUE(second.IsLocked()) << "the accessor keeps the lock";
    holder.Close();
    EXPECT_FALSE(second.IsLocked());
}

TEST_F(LocalFileSystemTest, ListingsWithFilters)
{
    mkdir(Path("d").c_str(), 0755);
    mkdir(Path("d/sub").c_str(), 0755);
    mkdir(Path("d/.hiddendir").c_str(), 0755);
    mkdir(Path("d/Cvs").c_str(), 0755);
    ASSERT_TRUE(WriteTextFile(Path("d/a.txt"), "12345"));
    ASSERT_TRUE(WriteTextFile(Path("d/.hidden"), "12"));
    ASSERT_TRUE(WriteTextFile(Path("d/backup~"), "1"));
    ASSERT_TRUE(WriteTextFile(Path("d/scratch.TMP"), "123"));
    ASSERT_TRUE(WriteTextFile(Path("d/sub/b.txt"), "1234567"));

    // Turns a listing into a set of short names, because the order of directory entries is not
    // fixed. A "/" at the end marks a directory and a "*" marks an entry reported as hidden.
    auto list = [&](bool recursive, uint32_t flags) {
        FileEntryInfoList entries;
        uint64_t total = 0;
        FileEntryData dir(Path("d").c_str());
        EXPECT_TRUE(Local().Enumerate(dir, entries, recursive, total, flags));
        std::set<std::string> names;
        for (uint64_t i = 0; i < entries.Count(); ++i)
            names.insert(std::string(entries[i].path).substr(Path("d/").size()) + (entries[i].isDirectory ? "/" : "") + (entries[i].isHidden ? "*" : ""));
        return names;
    };
    using Names = std::set<std::string>;
    EXPECT_EQ((Names{ ".hidden*", ".hiddendir/*", "Cvs/", "a.txt", "backup~", "scratch.TMP", "sub/" }), list(false, 0));
    // Flag 32 leaves out the dotted names, Cvs and backup~ but keeps scratch.TMP. With recursion
    // the contents of sub appear under their relative path.
    EXPECT_EQ((Names{ "a.txt", "scratch.TMP", "sub/", "sub/b.txt" }), list(true, 32));
    // This combination drops scratch.TMP and both dotted entries, while Cvs and backup~ stay.
    EXPECT_EQ((Names{ "Cvs/", "a.txt", "backup~", "sub/" }), list(false, 2 | 4 | 64));
    // Only directories are left, and the hidden one is among them even though flag 2 is set.
    EXPECT_EQ((Names{ ".hiddendir/*", "Cvs/", "sub/" }), list(false, 8 | 2));
    // The counterpart for files: no directory is listed, and .hidden stays although flag 4 is set.
    EXPECT_EQ((Names{ ".hidden*", "a.txt", "backup~", "scratch.TMP" }), list(false, 16 | 4));

    FileEntryInfoList none;
    uint64_t total = 0;
    FileEntryData dir(Path("d").c_str());
    // Adds up sizes without collecting records. The sum is 18 and covers hidden files, backup~ and
    // the file inside sub, so no name filter applies here.
    EXPECT_TRUE(Local().Enumerate(dir, none, true, total, kEnumerateSizeOnly));
    EXPECT_EQ(0u, none.Count());
    EXPECT_EQ(5u + 2u + 1u + 3u + 7u, total);

    FileEntryData missing(Path("nope").c_str());
    EXPECT_FALSE(Local().Enumerate(missing, none, false, total, 0));
}

TEST_F(LocalFileSystemTest, ListingsKeepEveryRecordInPlaceAcrossBlocks)
{
    mkdir(Path("many").c_str(), 0755);
    for (int i = 0; i < 70; ++i)
        EXPECT_TRUE(WriteTextFile(Path("many/f" + std::to_string(i)), "x"));
    FileEntryInfoList entries;
    uint64_t total = 0;
    FileEntryData dir(Path("many").c_str());
    ASSERT_TRUE(Local().Enumerate(dir, entries, false, total, 0));
    // The count catches a lost record. The set below catches one that was overwritten or returned
    // twice, since equal paths fall together and leave fewer than 70.
    ASSERT_EQ(70u, entries.Count());
    std::set<std::string> seen;
    for (uint64_t i = 0; i < entries.Count(); ++i)
        seen.insert(entries[i].path);
    EXPECT_EQ(70u, seen.size());
}

TEST_F(LocalFileSystemTest, UserFoldersUnderHome)
{
    const char* oldHome = getenv("HOME");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    std::string saved = oldHome ? oldHome : "";
    setenv("HOME", temp->Path().c_str(), 1);
    // A separate handler that has not been asked for a folder yet, so its first call is the one
    // that creates the folder and logs it.
    LocalFileSystemPosix posix;
    {
        LogCapture log;
        EXPECT_EQ(Path(".config/velto3d"), std::string(posix.GetUserConfigPath().c_str()));
        EXPECT_TRUE(log.Contains("Creating user config folder: " + Path(".config/velto3d")));
    }
    {
        LogCapture log;
        EXPECT_EQ(Path(".config/velto3d/Caches"), std::string(posix.GetCachesPath().c_str()));
        EXPECT_FALSE(log.Contains("Creating user config folder")) << "made once";
    }
    struct stat st;
    // The caches folder is not just named but also exists on disk after the call.
    EXPECT_EQ(0, stat(Path(".config/velto3d/Caches").c_str(), &st));
    EXPECT_EQ(Path(".config/velto3d"), std::string(posix.GetUserAppDataPath().c_str()));
    EXPECT_EQ("Data", std::string(posix.GetDataPath().c_str())) << "nothing fills the application path here";
    EXPECT_EQ("Data/Managed", std::string(posix.GetManagedPath().c_str()));
    // HOME is read again on later calls: once it changes, the same handler no longer answers with
    // the folder it made before.
    setenv("HOME", "", 1);
    EXPECT_EQ("", std::string(posix.GetUserConfigPath().c_str()));
    EXPECT_EQ("", std::string(posix.GetCachesPath().c_str()));
    // The environment belongs to the whole process, so later tests would otherwise see the changed
    // HOME.
    setenv("HOME", saved.c_str(), 1);

    uint64_t bytes = 0;
    EXPECT_TRUE(posix.GetAvailableSpace(temp->Path().c_str(), bytes));
    EXPECT_GT(bytes, 0u);
    LogCapture log;
    EXPECT_FALSE(posix.GetAvailableSpace(Path("missing").c_str(), bytes));
    // Error 2 is ENOENT, the system's answer for a path that does not exist.
    EXPECT_TRUE(log.Contains("statvfs failed with errno=2; path was " + Path("missing")));
}

namespace
{
    // The functions below carry no state of their own, so what TestExclude receives is noted in
    // these globals for the test to read.
    std::string gExcludedPath;
    bool gExcluded = false;
    int gExcludeCalls = 0;
    core::string TestBundle() { return core::string("/app/Game.app"); }
    core::string TestLibrary() { return core::string("/app/Library"); }
    core::string TestCaches() { return core::string("/app/Library/Caches"); }
    core::string TestDocuments() { return core::string("/app/Documents"); }
    bool TestExclude(const char* path, bool excluded)
    {
        gExcludedPath = path;
        gExcluded = excluded;
        ++gExcludeCalls;
        return true;
    }
}

TEST_F(LocalFileSystemTest, TheDeviceFoldersComeFromTheShell)
{
    // The members are filled by position, and the four folder functions have the same signature,
    // so swapping two of them would still compile and answer with the wrong folder.
    InstallFilesServices({ TestBundle, TestLibrary, TestCaches, TestDocuments, TestExclude });
    // The cast is not checked at run time; it holds only while the local handler really is of this
    // type.
    LocalFileSystemiPhone& local = static_cast<LocalFileSystemiPhone&>(Local());
    EXPECT_EQ("/app/Game.app", std::string(local.GetApplicationContentsPath().c_str()));
    // Only the bundle path comes from an installed function. Data is appended to it, and Managed
    // to that.
    EXPECT_EQ("/app/Game.app/Data", std::string(local.GetDataPath().c_str()));
    EXPECT_EQ("/app/Game.app/Data/Managed", std::string(local.GetManagedPath().c_str()));
    EXPECT_EQ("/app/Library/Caches", std::string(local.GetCachesPath().c_str()));
    EXPECT_EQ("/app/Library", std::string(local.GetUserAppDataPath().c_str()));
    EXPECT_EQ("/app/Game.app", std::string(FS().GetApplicationContentsPath().c_str()));

    struct Case { uint32_t mask, value; bool calls; bool excluded; };
    // The mask selects a bit and the value sets or clears it. Bit 8 reaches the exclude function
    // both ways, so mask 8 with value 0 passes false. Bit 1 reaches it only when set, and bit 2
    // never does here.
    const Case cases[] = {
        { 1, 1, true, true }, { 8, 0, true, false }, { 8, 8, true, true }, { 1, 0, false, false }, { 2, 2, false, false },
    };
    FileEntryData entry("/app/Documents/save.json");
    for (const Case& c : cases)
    {
        gExcludeCalls = 0;
        // The call succeeds even for the rows that do not reach the exclude function.
        EXPECT_TRUE(entry.SetAttributes(c.mask, c.value));
        EXPECT_EQ(c.calls ? 1 : 0, gExcludeCalls) << c.mask << " " << c.value;
        // The recorded values still belong to an earlier row when no call was made, so they are
        // compared only after one.
        if (c.calls)
        {
            EXPECT_EQ(c.excluded, gExcluded);
            EXPECT_EQ("/app/Documents/save.json", gExcludedPath);
        }
    }
    // TearDown does not undo the installed functions, so without this later tests would get the
    // /app folders.
    ResetFilesServices();
}

TEST_F(LocalFileSystemTest, FolderMembersLeftNullAnswerWithTheirDefaults)
{
    // Starts from the defaults, so the two paths noted below do not depend on what an earlier test
    // installed.
    ResetFilesServices();
    const std::string defaultLibrary = VeltoLibraryPath().c_str();
    const std::string defaultBundle = VeltoDataBundlePath().c_str();

    FilesServices services;
    // Only this member is filled; the others stay as the default constructor leaves them, and a
    // null one falls back by itself without affecting its neighbours.
    services.documentsPath = TestDocuments;
    InstallFilesServices(services);
    EXPECT_EQ(std::string(TestDocuments().c_str()), std::string(GetDocumentsPath().c_str()));
    EXPECT_EQ(defaultLibrary, std::string(VeltoLibraryPath().c_str()));
    EXPECT_EQ(defaultBundle, std::string(VeltoDataBundlePath().c_str()));
    // With no exclude function installed the request still reports success, so a true result does
    // not prove that a function was called.
    EXPECT_TRUE(SetFileExcludedFromBackup("/app/Documents/save.json", true));
    ResetFilesServices();
}
