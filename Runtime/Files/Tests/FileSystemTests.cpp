// The registry, entries, accessors and the adapter around in-memory files.
#include "Runtime/Files/Tests/FilesTestSupport.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include <atomic>
#include <cstring>
#include <thread>

using FileEntryTest = FileSystemTest;

TEST_F(FileEntryTest, LongPathKeepsItsFirst1039Characters)
{
    // The path has 1,100 characters, so the last 61 are dropped. The strlen below also shows that
    // the cut path is still terminated.
    std::string path = "/" + std::string(1099, 'a');
    FileEntryData entry(path.c_str());
    EXPECT_EQ(1039u, strlen(entry.path));
    EXPECT_EQ(0, strncmp(entry.path, path.c_str(), 1039));
}

TEST_F(FileEntryTest, BackslashesResolveLikeSlashes)
{
    MemoryFileSystem memory("mem:");
    // Mounted before the entries are built, because their handler is already looked up when the
    // constructor returns.
    ASSERT_TRUE(FS().Mount(&memory));
    FileEntryData forward("mem:/dir/file.txt");
    FileEntryData backward("mem:\\dir\\file.txt");
    EXPECT_STREQ(forward.path, backward.path);
    EXPECT_EQ(&memory, forward.handler);
    EXPECT_EQ(forward.handler, backward.handler);
    // The registry holds a pointer to this local object, so it has to be unmounted before the test
    // returns.
    EXPECT_TRUE(FS().Unmount(&memory));
}

TEST_F(FileEntryTest, CopiedEntryAttachesToTheSameHandlerWithoutTheOpenFile)
{
    FileEntryData entry((*temp / "x").c_str());
    // Any non-null pointer will do here: the test only looks at whether the copy picks it up. Two
    // entries sharing one open file would both believe they had to close it.
    entry.openFile = &entry;
    entry.lastError = kFileSystemErrorFailed;
    FileEntryData copy(entry);
    EXPECT_STREQ(entry.path, copy.path);
    EXPECT_EQ(entry.handler, copy.handler);
    EXPECT_EQ(nullptr, copy.openFile);
    EXPECT_EQ(kFileSystemErrorNone, copy.lastError);
    // The pointer never stood for a real open file, so it is cleared before the entry is
    // destroyed.
    entry.openFile = nullptr;
}

TEST_F(FileEntryTest, EntryAroundAnIFileHasNoHandlerButReadsAndWritesThroughAnAccessor)
{
    // The test keeps ownership of this buffer. The entry and the accessor live in the inner block,
    // so both are gone before the bytes are compared and freed.
    char* bytes = static_cast<char*>(malloc(16));
    memcpy(bytes, "0123456789abcdef", 16);
    {
        FileEntryData entry = MakeMemoryFileEntry(kMemFile, kFileOpenReadWrite, bytes, 16, false);
        EXPECT_EQ(nullptr, entry.handler);
        // Exists answers false without a handler, although the entry can be opened; it says
        // nothing about whether the data is readable.
        EXPECT_FALSE(entry.Exists());
        FileAccessor accessor;
        ASSERT_TRUE(accessor.Open(entry, kFileOpenReadWrite));
        uint64_t n = 0;
        // Offset 10 is where "abc" stands, so the buffer becomes "0123456789XYZdef", and the eight
        // bytes from offset 8 read "89XYZdef".
        EXPECT_TRUE(accessor.WriteAt(10, 3, "XYZ", &n));
        EXPECT_EQ(3u, n);
        char out[16];
        EXPECT_TRUE(accessor.ReadAt(8, 8, out, &n));
        EXPECT_EQ(8u, n);
        EXPECT_EQ(0, memcmp(out, "89XYZdef", 8));
        // The adapter goes away on the first close; the accessor is closed once, so a second close
        // finds nothing open.
        EXPECT_TRUE(accessor.Close());
        EXPECT_FALSE(accessor.isOpen);
        EXPECT_TRUE(accessor.Close());
    }
    // The write went straight into the caller's buffer, with no separate copy to write back.
    EXPECT_EQ(0, memcmp(bytes, "0123456789XYZdef", 16));
    free(bytes);
}

TEST_F(FileEntryTest, ClosingALocalAccessorTwiceIsHarmless)
{
    ASSERT_TRUE(WriteTextFile(*temp / "a.txt", "abc"));
    FileAccessor accessor;
    ASSERT_TRUE(accessor.OpenPath((*temp / "a.txt").c_str(), kFileOpenRead));
    EXPECT_TRUE(accessor.Close());
    EXPECT_TRUE(accessor.Close());
}

using FileSystemRegistryTest = FileSystemTest;

TEST_F(FileSystemRegistryTest, EveryPathGoesToTheLocalHandlerWhenNothingIsMounted)
{
    // A prefix such as "mem:" or "res:" means nothing by itself; it matters only while a handler
    // that claims it is mounted.
    for (const char* path : { "/tmp/x", "relative/y", "mem:/z", "res:a", "" })
    {
        EXPECT_EQ(FS().GetLocalHandler(), FS().FindHandler(path)) << path;
        EXPECT_STREQ("Local", FS().FindHandler(path)->GetName());
    }
}

TEST_F(FileSystemRegistryTest, MountedHandlersAreAskedNewestFirstAndUnmountRestoresTheDisk)
{
    MemoryFileSystem first("res:");
    // This prefix extends the first one, so a path under "res:sub" is claimed by both handlers and
    // only the mounting order decides.
    MemoryFileSystem second("res:sub");
    ASSERT_TRUE(FS().Mount(&first));
    EXPECT_FALSE(FS().Mount(&first)) << "a handler is mounted once";
    EXPECT_FALSE(FS().Mount(nullptr));
    ASSERT_TRUE(FS().Mount(&second));

    EXPECT_EQ(&first, FS().FindHandler("res:other"));
    EXPECT_EQ(&second, FS().FindHandler("res:sub/x")) << "both own it; the newer wins";
    EXPECT_EQ(FS().GetLocalHandler(), FS().FindHandler((*temp / "f").c_str()));

    EXPECT_TRUE(FS().Unmount(&second));
    // A handler that is no longer mounted is refused, and the remaining one takes its paths again.
    EXPECT_FALSE(FS().Unmount(&second));
    EXPECT_EQ(&first, FS().FindHandler("res:sub/x"));
    EXPECT_TRUE(FS().Unmount(&first));
    EXPECT_EQ(FS().GetLocalHandler(), FS().FindHandler("res:sub/x"));
}

TEST_F(FileSystemRegistryTest, MountedMemoryFilesReadBackWhileDiskPathsStillReachTheDisk)
{
    ASSERT_TRUE(WriteTextFile(*temp / "disk.txt", "on disk"));
    ASSERT_TRUE(FS().Mount(FS().GetMemoryHandler()));
    {
        // The block ends the writer before the file is read back through a second accessor.
        FileAccessor writer;
        ASSERT_TRUE(writer.OpenPath("mem:/notes/today.txt", kFileOpenWrite));
        uint64_t n = 0;
        ASSERT_TRUE(writer.Write(9, "in memory", &n));
    }
    EXPECT_EQ("in memory", ReadAllThroughAccessor("mem:/notes/today.txt"));
    EXPECT_EQ("on disk", ReadAllThroughAccessor(*temp / "disk.txt"));
    EXPECT_TRUE(FS().Unmount(FS().GetMemoryHandler()));
    // With the handler gone the same path falls to the disk, where opening it fails, and the
    // helper answers with its marker text.
    EXPECT_EQ("<unopened>", ReadAllThroughAccessor("mem:/notes/today.txt"));
}

TEST_F(FileSystemRegistryTest, ToAbsoluteAndIsAbsolute)
{
    FS().SetCurrentDirectory("/work/dir");
    // A relative path is joined to the current directory with a slash; the absolute one below
    // comes back unchanged.
    EXPECT_EQ("/work/dir/a/b", std::string(FS().ToAbsolute("a/b").c_str()));
    EXPECT_EQ("/abs/path", std::string(FS().ToAbsolute("/abs/path").c_str()));
    EXPECT_FALSE(FS().IsAbsolute("a/b"));
    EXPECT_TRUE(FS().IsAbsolute("/a/b"));

    MemoryFileSystem memory("mem:");
    ASSERT_TRUE(FS().Mount(&memory));
    EXPECT_EQ("mem:/x", std::string(FS().ToAbsolute("mem:/x").c_str())) << "kept: the mounted handler calls it absolute";
    EXPECT_TRUE(FS().IsAbsolute("mem:/x"));
    ASSERT_TRUE(FS().Unmount(&memory));
}

TEST_F(FileSystemRegistryTest, SetCurrentDirectoryReturnsThePreviousOne)
{
    EXPECT_EQ("", std::string(FS().SetCurrentDirectory("/first").c_str()));
    // Each call hands back the directory it replaces, which lets a caller restore it later.
    EXPECT_EQ("/first", std::string(FS().SetCurrentDirectory("/second").c_str()));
    EXPECT_EQ("/second", std::string(FS().GetCurrentDirectory().c_str()));
}

TEST_F(FileSystemRegistryTest, PathsResolveWhileOtherThreadsMountAndUnmount)
{
    MemoryFileSystem memory("mem:");
    std::atomic<bool> stop{false};
    // Atomic because three readers may add to it at once. They only count, and the main thread
    // checks the sum after joining them.
    std::atomic<int> wrong{0};
    std::thread mounter([&] {
        for (int i = 0; i < 2000; ++i)
        {
            EXPECT_TRUE(FS().Mount(&memory));
            EXPECT_TRUE(FS().Unmount(&memory));
        }
        stop = true;
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop)
            {
                // The answer is kept in a variable: comparing two separate lookups could see the
                // handler mounted in one and unmounted in the other. Either handler is a right
                // answer, any other pointer is not.
                FileSystemHandler* h = FS().FindHandler("mem:/a");
                if (h != &memory && h != FS().GetLocalHandler())
                    ++wrong;
                // A path that the memory handler does not claim has to reach the disk at every
                // moment of the mounting.
                if (FS().FindHandler("/disk") != FS().GetLocalHandler())
                    ++wrong;
            }
        });
    // Joined first, because this thread sets the stop flag that the readers wait for.
    mounter.join();
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(0, wrong.load());
}
