// System.IO.File.Move brings the moved file to the disk before the rename and the folders' entries
// after it. This executable's own fsync and rename stand in for the C library's (they pass every
// call on to the kernel) and, while a test records, note which file or folder each one reached, in
// order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // One noted call. The list's order is the order the calls were made in, so a position in it
    // serves as the time.
    struct SyncEvent
    {
        bool rename;  // else an fsync
        dev_t device;
        ino_t inode;  // what the fsync reached (a rename notes nothing)
    };
    // Off except around the move under test, because the two functions below replace the C
    // library's for the whole executable and other code calls them too.
    std::atomic<bool> g_Recording{false};
    std::mutex g_EventsLock;
    std::vector<SyncEvent> g_Events;

    void NoteEvent(const SyncEvent& event)
    {
        // With recording off, calls go by without touching the lock or the list.
        if (!g_Recording.load())
            return;
        std::lock_guard<std::mutex> lock(g_EventsLock);
        g_Events.push_back(event);
    }
}

// A descriptor carries no path, so fstat supplies the device and inode that identify what is being
// synced. The event is noted before the kernel call and therefore stands even if the sync fails.
extern "C" int fsync(int descriptor)
{
    struct stat info;
    if (::fstat(descriptor, &info) == 0)
        NoteEvent({false, info.st_dev, info.st_ino});
    // The raw system call is needed here: calling fsync by name would re-enter this function
    // without end. syscall returns -1 and sets errno on failure, as callers of fsync expect.
    return int(::syscall(SYS_fsync, descriptor));
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    NoteEvent({true, 0, 0});
    // With AT_FDCWD on both sides, renameat resolves relative paths against the working directory,
    // just as rename does.
    return int(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace
{
    using namespace managed;

    struct Identity
    {
        dev_t device;
        ino_t inode;
    };
    Identity IdentityOf(const std::string& path)
    {
        struct stat info;
        EXPECT_EQ(0, ::stat(path.c_str(), &info)) << path;
        return {info.st_dev, info.st_ino};
    }

    // The position of the first fsync of the identity, or -1.
    int SyncOf(const std::vector<SyncEvent>& events, const Identity& identity)
    {
        // The first match matters: a folder synced before the rename gives a position below it and
        // fails the test, even if a second sync follows. For file sync, rename, folder sync, the
        // positions are 0, 1 and 2.
        for (size_t i = 0; i < events.size(); ++i)
            if (!events[i].rename && events[i].device == identity.device && events[i].inode == identity.inode)
                return int(i);
        return -1;
    }
    int RenameOf(const std::vector<SyncEvent>& events)
    {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i].rename)
                return int(i);
        return -1;
    }

    TEST(ManagedFileSyncTest, AMoveSyncsTheFileBeforeTheRenameAndTheFoldersAfterIt)
    {
        char pattern[] = "/tmp/velto-files-sync-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        const std::string folder = pattern;
        // The third case moves into this folder, so it must exist beforehand.
        std::filesystem::create_directories(folder + "/other");
        struct Case
        {
            const char* name;
            const char* from;
            const char* to;
            bool overwrite;
        };
        // In the first two cases source and target share a folder, so one sync can satisfy both
        // folder checks. The third has two different folders and needs a sync of each.
        const Case cases[] = {
            {"over an old file", "save.new", "save", true},
            {"to a new name", "save.new", "fresh", false},
            {"into another folder", "save.new", "other/save", true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string from = folder + "/" + c.from;
            const std::string to = folder + "/" + c.to;
            FileWriteAllText(StringNew(from.c_str()), StringNew("new"));
            if (c.overwrite)
                FileWriteAllText(StringNew(to.c_str()), StringNew("old"));
            // Taken before the move, since afterwards the source path no longer names the file.
            const Identity file = IdentityOf(from);
            {
                // Drops the previous case's events. The lock is released before the move starts
                // because NoteEvent takes the same mutex.
                std::lock_guard<std::mutex> lock(g_EventsLock);
                g_Events.clear();
            }
            g_Recording = true;
            FileMove(StringNew(from.c_str()), StringNew(to.c_str()), c.overwrite);
            g_Recording = false;
            std::vector<SyncEvent> events;
            {
                std::lock_guard<std::mutex> lock(g_EventsLock);
                events = g_Events;
            }
            char* moved = StringToUtf8(FileReadAllText(StringNew(to.c_str())));
            EXPECT_EQ("new", std::string(moved));
            FreeText(moved);
            const int renamed = RenameOf(events);
            ASSERT_GE(renamed, 0);
            const int fileSynced = SyncOf(events, file);
            // Must come before the order check: a missing sync is -1, which is less than any
            // rename position and would pass it.
            ASSERT_GE(fileSynced, 0) << "the moved file was never synced";
            EXPECT_LT(fileSynced, renamed);
            const int targetFolder = SyncOf(events, IdentityOf(std::filesystem::path(to).parent_path().string()));
            ASSERT_GE(targetFolder, 0) << "the target's folder was never synced";
            EXPECT_GT(targetFolder, renamed);
            const int sourceFolder = SyncOf(events, IdentityOf(folder));
            ASSERT_GE(sourceFolder, 0) << "the source's folder was never synced";
            EXPECT_GT(sourceFolder, renamed);
        }
        std::filesystem::remove_all(folder);
    }
}
