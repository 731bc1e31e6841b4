// Asynchronous reads, the open-file cache, the data folders and streamed-resource references.
#include "Runtime/Files/Tests/FilesTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/FilesServices.h"
#include "Runtime/Files/PlatformFolders.h"
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <set>
#include <thread>
#include <unistd.h>

namespace
{
    // A memory file system that notes which threads open and read its files.
    class WatchedMemoryFileSystem : public MemoryFileSystem
    {
    public:
        WatchedMemoryFileSystem() : MemoryFileSystem("watched:") {}
        bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override
        {
            Note();
            ++opens;
            return MemoryFileSystem::Open(entry, mode, flags);
        }
        bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
        {
            Note();
            return MemoryFileSystem::ReadAt(entry, position, size, buffer, bytesRead);
        }
        std::set<std::string> Threads()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return threads;
        }
        std::atomic<int> opens{ 0 };
    private:
        void Note()
        {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(name);
        }
        std::mutex mutex;
        std::set<std::string> threads;
    };
}

class AsyncReadTest : public AsyncReadManagerTest
{
protected:
    std::string File(int i) { return *temp / ("file" + std::to_string(i)); }
    // Reads through the queue and waits; the bytes read, or the status as text when it failed.
    std::string ReadQueued(const std::string& path, uint64_t offset, uint64_t size)
    {
        AsyncReadCommand command;
        std::string buffer(size, '\0');
        command.fileName = core::string(path.c_str());
        command.buffer = buffer.empty() ? nullptr : &buffer[0];
        command.size = size;
        command.offset = offset;
        AsyncReadRequest(command);
        AsyncReadWaitDone(command);
        return command.GetStatus() == kAsyncReadComplete ? buffer : "<status " + std::to_string(command.GetStatus()) + ">";
    }
};

TEST_F(AsyncReadTest, QueuedReadsCompleteOnTheReadThread)
{
    WatchedMemoryFileSystem watched;
    ASSERT_TRUE(FS().Mount(&watched));
    {
        FileAccessor writer;
        ASSERT_TRUE(writer.OpenPath("watched:/asset.resS", kFileOpenWrite));
        uint64_t n = 0;
        EXPECT_TRUE(writer.Write(12, "0123456789ab", &n));
    }
    const int opensBefore = watched.opens.load();
    EXPECT_EQ("456", ReadQueued("watched:/asset.resS", 4, 3));
    bool onReadThread = false;
    for (const std::string& name : watched.Threads())
        onReadThread |= name.rfind("AsyncReadManage", 0) == 0; // the system may keep 15 characters
    EXPECT_TRUE(onReadThread);

    AsyncReadCommand sync;
    char buffer[4] = {};
    sync.fileName = core::string("watched:/asset.resS");
    sync.buffer = buffer;
    sync.size = 4;
    sync.offset = 8;
    AsyncReadSyncRequest(sync);
    EXPECT_EQ(kAsyncReadComplete, sync.GetStatus());
    EXPECT_EQ(0, memcmp(buffer, "89ab", 4));
    EXPECT_EQ(opensBefore + 1, watched.opens.load()) << "the second read reused the open file";
    DestroyAsyncReadManager();
    ASSERT_TRUE(FS().Unmount(&watched));
}

TEST_F(AsyncReadTest, StatusesOfEdgeReads)
{
    ASSERT_TRUE(WriteTextFile(File(0), "abcdef"));
    EXPECT_EQ("", ReadQueued(File(0), 3, 0)) << "nothing to read is complete";
    EXPECT_EQ("", ReadQueued(File(0), 100, 0));
    EXPECT_EQ("cdef", ReadQueued(File(0), 2, 4));

    AsyncReadCommand pastEnd;
    char buffer[8];
    memset(buffer, '.', sizeof(buffer));
    pastEnd.fileName = core::string(File(0).c_str());
    pastEnd.buffer = buffer;
    pastEnd.size = 8;
    pastEnd.offset = 2;
    AsyncReadRequest(pastEnd);
    AsyncReadWaitDone(pastEnd);
    EXPECT_EQ(kAsyncReadFailed, pastEnd.GetStatus());
    EXPECT_EQ(0, memcmp(buffer, "cdef", 4)) << "the bytes before the end stay";

    LogCapture log;
    const std::string first = ReadQueued(File(99), 0, 4);
    const std::string second = ReadQueued(File(99), 0, 4);
    const int messages = log.Count("Could not open file " + File(99) + " for read");
    EXPECT_EQ("<status 2>", first);
    EXPECT_EQ("<status 2>", second);
    EXPECT_EQ(2, messages) << "one per failed open";
}

TEST_F(AsyncReadTest, CancelledAndUnqueuedCommands)
{
    AsyncReadCommand never;
    never.status = kAsyncReadFailed;
    AsyncReadWaitDone(never); // returns at once
    EXPECT_EQ(kAsyncReadFailed, never.GetStatus());

    LogCapture log;
    AsyncReadCommand cancelled;
    cancelled.fileName = core::string(File(98).c_str());
    cancelled.size = 4;
    cancelled.cancel = 1;
    AsyncReadRequest(cancelled);
    AsyncReadWaitDone(cancelled);
    const bool touchedFile = log.Contains("Could not open file");
    EXPECT_EQ(kAsyncReadFailed, cancelled.GetStatus());
    EXPECT_FALSE(touchedFile);
    AsyncReadWaitDone(cancelled); // already complete
}

TEST_F(AsyncReadTest, TheEleventhFileClosesTheLeastRecentlyUsedOne)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(WriteTextFile(File(i), "data" + std::to_string(i)));
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ("data" + std::to_string(i), ReadQueued(File(i), 0, 5));
    // An open file still reads after its name is removed from the disk; a closed one cannot reopen.
    unlink(File(0).c_str());
    EXPECT_EQ("data0", ReadQueued(File(0), 0, 5)) << "all ten are still open";
    EXPECT_EQ("data1", ReadQueued(File(1), 0, 5));
    EXPECT_EQ("data10", ReadQueued(File(10), 0, 6)) << "evicts file2, now the least recently used";
    unlink(File(2).c_str());
    EXPECT_EQ("<status 2>", ReadQueued(File(2), 0, 5));
    unlink(File(3).c_str());
    EXPECT_EQ("<status 2>", ReadQueued(File(3), 0, 5)) << "the failed open of file2 replaced file3's slot";

    // Closing a file by path releases it; a path never opened changes nothing.
    unlink(File(4).c_str());
    AsyncReadCloseFile(core::string(File(11).c_str()));
    EXPECT_EQ("data4", ReadQueued(File(4), 0, 5));
    AsyncReadCloseFile(core::string(File(4).c_str()));
    EXPECT_EQ("<status 2>", ReadQueued(File(4), 0, 5));
}

TEST_F(AsyncReadTest, ManyThreadsQueueAndWaitAtOnce)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(WriteTextFile(File(i), std::string(1000, (char)('a' + i))));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{ 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
            {
                const int i = (t * 5 + round) % 16;
                AsyncReadCommand command;
                char buffer[10];
                command.fileName = core::string(File(i).c_str());
                command.buffer = buffer;
                command.size = 10;
                command.offset = (uint64_t)round;
                AsyncReadRequest(command);
                AsyncReadWaitDone(command);
                if (command.GetStatus() != kAsyncReadComplete || buffer[0] != 'a' + i || buffer[9] != 'a' + i)
                    ++wrong;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, wrong.load());
}

namespace
{
    core::string gDocuments;
    core::string Documents() { return gDocuments; }
    core::string Caches() { return gDocuments.empty() ? core::string() : core::string((std::string(gDocuments.c_str()) + "-caches").c_str()); }
    core::string Bundle() { return core::string("/app/Game.app"); }
    core::string Library() { return core::string("/app/Library"); }
    bool Exclude(const char*, bool) { return true; }
}

TEST_F(AsyncReadTest, DataFolders)
{
    InstallFilesServices({ Bundle, Library, Caches, Documents, Exclude });
    EXPECT_EQ("/app/Game.app/Data", std::string(GetDataPath().c_str()));
    EXPECT_EQ(std::string(GetDataPath().c_str()) + "/Raw", std::string(GetStreamingAssetsPath().c_str()));

    gDocuments = core::string((*temp / "deep/Documents").c_str());
    EXPECT_EQ(*temp / "deep/Documents", std::string(GetPersistentDataPath().c_str()));
    EXPECT_TRUE(IsDirectoryCreated(core::string((*temp / "deep/Documents").c_str())));
    EXPECT_EQ(*temp / "deep/Documents-caches", std::string(GetTemporaryCachePath().c_str()));

    ASSERT_TRUE(WriteTextFile(*temp / "blocker", "a file where a folder should be"));
    gDocuments = core::string((*temp / "blocker/Documents").c_str());
    {
        LogCapture log;
        EXPECT_EQ("", std::string(GetPersistentDataPath().c_str())) << "the folder cannot be made";
    }
    gDocuments = core::string();
    EXPECT_EQ("", std::string(GetPersistentDataPath().c_str()));
    EXPECT_EQ("", std::string(GetTemporaryCachePath().c_str()));
    ResetFilesServices();
}

namespace
{
    // Writes fields the way the streamed writer lays them out: a string as length, characters and
    // padding to 4; 64-bit values as 8 bytes.
    struct ByteTransfer
    {
        std::string bytes;
        std::vector<std::string> names;
        void Transfer(core::string& s, const char* name)
        {
            names.push_back(name);
            const uint32_t n = (uint32_t)s.size();
            bytes.append((const char*)&n, 4);
            bytes.append(s.c_str(), n);
            while (bytes.size() % 4)
                bytes.push_back('\0');
        }
        void Transfer(uint64_t& v, const char* name)
        {
            names.push_back(name);
            bytes.append((const char*)&v, 8);
        }
    };
}

TEST(StreamedResource, FieldsEqualityAndLayout)
{
    StreamedResource a;
    a.m_Source = core::string("a.res");
    a.m_Offset = 16;
    a.m_Size = 1024;
    StreamedResource b = a;
    EXPECT_TRUE(a == b);
    b.m_Offset = 17;
    EXPECT_TRUE(a != b);
    b = a;
    b.m_Source = core::string("b.res");
    EXPECT_TRUE(a != b);

    ByteTransfer transfer;
    a.Transfer(transfer);
    EXPECT_EQ((std::vector<std::string>{ "m_Source", "m_Offset", "m_Size" }), transfer.names);
    EXPECT_EQ(28u, transfer.bytes.size()) << "4 + 5 + 3 + 8 + 8";
}
