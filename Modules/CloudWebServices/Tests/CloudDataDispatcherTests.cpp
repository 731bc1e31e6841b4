// The data dispatcher against the loopback server's recording route: a service's scheduler, event
// queue, REST client and dispatcher wired as the service handler wires them, with both clocks under
// the test's hand, so that retry delays and pauses pass without waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Modules/CloudWebServices/CloudDataDispatcher.h"
#include "Modules/CloudWebServices/CloudEventArchive.h"
#include "Modules/CloudWebServices/CloudEventQueue.h"
#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include "Modules/CloudWebServices/CloudRestClient.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Testing/HttpServer/HttpServer.h"

namespace clouddispatch
{
    using namespace VeltoEngine::CloudWebService;

    // Where the clock since 1970 stands when a test begins.
    const uint32_t kDispatchNow = 1760000000;
    const uint32_t kDispatchDay = 24 * 60 * 60;

    template<class Condition>
    bool DispatchPollUntil(Condition condition, double seconds = 20.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::string DispatchReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void DispatchWriteFile(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    // The 32 lower-case hex digits that "data_block_id" carries for a body.
    std::string DispatchExpectedBlockId(const std::string& body)
    {
        uint64_t halves[2] = {0, 0};
        SpookyHash128(body.data(), body.size(), &halves[0], &halves[1]);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(halves);
        std::string text;
        char digits[3];
        for (int i = 0; i < 16; ++i)
        {
            snprintf(digits, sizeof(digits), "%02x", bytes[i]);
            text += digits;
        }
        return text;
    }

    // One cloud service's parts, wired as the service handler wires them.
    struct DispatchService
    {
        CloudJobScheduler scheduler;
        WebRequestRestClient client;
        DataProducer producer;
        DataDispatcher dispatcher{&client};
        char buffer[kArchiveReadBufferSize];

        explicit DispatchService(const std::string& archive)
        {
            EXPECT_TRUE(scheduler.Start());
            EXPECT_TRUE(producer.Start(archive.c_str(), &scheduler));
            producer.SetListener(&dispatcher);
            EXPECT_TRUE(dispatcher.Start(archive.c_str(), buffer, sizeof(buffer), &scheduler));
        }
        ~DispatchService()
        {
            dispatcher.Shutdown();
            (void)producer.Stop();
            scheduler.Stop();
            client.Reset();
        }
    };

    class CloudDispatchTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char folder[] = "/tmp/velto-clouddispatch-XXXXXX";
            ASSERT_NE(nullptr, mkdtemp(folder));
            archive = folder;
            ASSERT_TRUE(server.Start());
            config.format1Url = server.Url("/events").c_str();
            config.format2Url = server.Url("/lines").c_str();
        }
        void TearDown() override
        {
            service.reset();
            server.Stop();
            for (const std::string& locked : lockedFolders)
                UnlockFolder(locked);
            std::error_code ignored;
            std::filesystem::remove_all(archive, ignored);
        }

        DispatchService& Service()
        {
            if (service == nullptr)
                service = std::make_unique<DispatchService>(archive);
            return *service;
        }
        // Stops the service as a quit does; the archive stays.
        void Quit() { service.reset(); }

        void Configure() { ASSERT_TRUE(Service().dispatcher.Configure(&config)); }

        // Queues events in a session whose blocks hold eventsPerBlock events.
        void QueueEvents(const std::vector<std::string>& texts, int32_t eventsPerBlock, uint32_t flags = 0, uint32_t type = 0,
                         const std::string& target = std::string())
        {
            DataProducer& producer = Service().producer;
            ASSERT_TRUE(producer.StartSession("{\"session\":1}", eventsPerBlock, 3600));
            for (const std::string& text : texts)
            {
                QueuedEvent* event = QueuedEvent::Create(text.c_str(), flags, type, target.c_str());
                ASSERT_NE(nullptr, event);
                EXPECT_TRUE(producer.Queue(event));
                event->Release();
            }
            ASSERT_TRUE(DispatchPollUntil([&] { return producer.GetPendingJobCount() == 0; }));
        }

        // The archive's block folders, oldest first.
        std::vector<std::string> Folders()
        {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(archive))
                names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            return names;
        }

        // A block folder written by hand, named for its creation time.
        std::string WriteBlock(uint32_t createdAt, uint32_t counter, const std::string& events, const std::string& header = "{\"h\":1}")
        {
            const std::string name = DataBlock::MakeFolderName(uint64_t(createdAt) * kBlockIdTimeFactor + counter, header.c_str()).c_str();
            std::filesystem::create_directory(archive + "/" + name);
            DispatchWriteFile(archive + "/" + name + "/e", events);
            DispatchWriteFile(archive + "/" + name + "/s", header);
            return name;
        }

        // Makes a block folder undeletable: a locked folder inside it keeps a file that cannot go,
        // leaving the block's own files free (or, with whole, the block folder itself is locked, so
        // that its files stay too). Locked means immutable for root, whom permissions do not stop.
        bool LockFolder(const std::string& blockFolder, bool whole = false)
        {
            std::string locked = archive + "/" + blockFolder;
            if (!whole)
            {
                locked += "/locked";
                std::filesystem::create_directory(locked);
                DispatchWriteFile(locked + "/keep", "x");
            }
            lockedFolders.push_back(locked);
            int descriptor = open(locked.c_str(), O_RDONLY | O_DIRECTORY);
            if (descriptor >= 0)
            {
                int attributes = 0;
                if (ioctl(descriptor, FS_IOC_GETFLAGS, &attributes) == 0)
                {
                    attributes |= FS_IMMUTABLE_FL;
                    (void)ioctl(descriptor, FS_IOC_SETFLAGS, &attributes);
                }
                close(descriptor);
            }
            chmod(locked.c_str(), 0555);
            const std::string probe = locked + "/probe";
            const int created = open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
            if (created >= 0)
            {
                close(created);
                unlink(probe.c_str());
                return false;
            }
            return true;
        }
        static void UnlockFolder(const std::string& inner)
        {
            int descriptor = open(inner.c_str(), O_RDONLY | O_DIRECTORY);
            if (descriptor >= 0)
            {
                int attributes = 0;
                if (ioctl(descriptor, FS_IOC_GETFLAGS, &attributes) == 0)
                {
                    attributes &= ~FS_IMMUTABLE_FL;
                    (void)ioctl(descriptor, FS_IOC_SETFLAGS, &attributes);
                }
                close(descriptor);
            }
            chmod(inner.c_str(), 0755);
        }

        // The jobs queued on the service's thread so far have run.
        bool DrainScheduler()
        {
            std::atomic<bool> ran{false};
            if (!Service().scheduler.ScheduleJob([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &ran))
                return false;
            return DispatchPollUntil([&] { return ran.load(); });
        }
        // The dispatcher has nothing in flight, no timer running and no job left to look for work.
        bool Settled()
        {
            DataDispatcher& dispatcher = Service().dispatcher;
            for (int round = 0; round < 1000; ++round)
            {
                if (!DrainScheduler())
                    return false;
                if (!DispatchPollUntil([&] { return dispatcher.IsIdle() && dispatcher.GetRetryDelay() == 0; }))
                    return false;
                if (!DrainScheduler())
                    return false;
                if (dispatcher.IsIdle())
                    return true;
            }
            return false;
        }
        // Waits for the retry timer the end of the last post started.
        uint32_t WaitForRetryDelay()
        {
            DataDispatcher& dispatcher = Service().dispatcher;
            EXPECT_TRUE(DispatchPollUntil([&] { return dispatcher.GetRetryDelay() != 0; }));
            return dispatcher.GetRetryDelay();
        }
        // Moves the clocks on and runs the frame's update.
        void PassSeconds(double seconds)
        {
            clock.Advance(seconds);
            Service().dispatcher.Update();
        }
        std::vector<RecordedRequest> Posts(const char* path = "/events") { return server.Recorded(path); }
        [[nodiscard]] bool WaitForPosts(size_t count, const char* path = "/events") { return server.WaitForRecorded(path, count, 20000); }

        cloudtest::ManualCloudClock clock{1000.0, double(kDispatchNow)};
        HttpServer server;
        std::string archive;
        CloudServiceConfig config;
        std::unique_ptr<DispatchService> service;
        std::vector<std::string> lockedFolders;
    };
}


using clouddispatch::CloudDispatchTest;
using clouddispatch::kDispatchDay;

// The default of one event a post: a block of five goes out as five posts of one event each, in
// queue order, and its folder goes once the last was taken.
TEST_F(CloudDispatchTest, BlockOfFiveIsFivePostsOfOneEvent)
{
    server.SetRecordingRoute("/events", {200});
    Configure();
    QueueEvents({"{\"n\":1}", "{\"n\":2}", "{\"n\":3}", "{\"n\":4}", "{\"n\":5}"}, 5);
    ASSERT_TRUE(WaitForPosts(5));
    ASSERT_TRUE(Settled());
    const auto posts = Posts();
    ASSERT_EQ(5u, posts.size());
    for (size_t i = 0; i < posts.size(); ++i)
    {
        EXPECT_EQ("POST", posts[i].method);
        EXPECT_EQ("1", posts[i].Header("event_count")) << i;
        EXPECT_EQ("{\"header\":{\"session\":1},\"events\":[{\"n\":" + std::to_string(i + 1) + "}]}", posts[i].body);
    }
    EXPECT_TRUE(Folders().empty());
}

// Every post's headers; a retry sends the same body with the same id and the next attempt number.
TEST_F(CloudDispatchTest, PostHeaders)
{
    server.SetRecordingRoute("/events", {503, 200});
    Configure();
    QueueEvents({"{\"a\":1}", "{\"b\":2}"}, 2);
    EXPECT_EQ(60u, WaitForRetryDelay());
    PassSeconds(60);
    ASSERT_TRUE(WaitForPosts(3));
    const auto posts = Posts();
    struct Row
    {
        size_t post;
        const char* name;
        std::string value;
    };
    const Row rows[] = {
        {0, "Accept", "*/*"},
        {0, "Content-Type", "application/json"},
        {0, "event_count", "1"},
        {0, "data_retry_count", "1"},
        {0, "continuous_request", "1"},
        {0, "expired_session_dropped", "0"},
        {1, "data_retry_count", "2"},
        {1, "continuous_request", "1"},
        {1, "data_block_id", posts[0].Header("data_block_id")},
        {2, "Accept", "*/*"},
        {2, "Content-Type", "application/json"},
        {2, "data_retry_count", "1"},
        {2, "continuous_request", "2"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.value, posts[row.post].Header(row.name)) << "post " << row.post << " " << row.name;
    EXPECT_EQ(posts[0].body, posts[1].body);
    for (const auto& post : posts)
    {
        const std::string id = post.Header("data_block_id");
        EXPECT_EQ(clouddispatch::DispatchExpectedBlockId(post.body), id);
        EXPECT_EQ(32u, id.size());
        EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789abcdef")) << id;
    }
    EXPECT_NE(posts[0].Header("data_block_id"), posts[2].Header("data_block_id"));
}

// After twenty posts in a row the 21st waits the pause, then goes with the count started again.
TEST_F(CloudDispatchTest, TwentyFirstPostInARowWaitsThePause)
{
    server.SetRecordingRoute("/events", {200});
    Configure();
    std::vector<std::string> events;
    for (int i = 0; i < 21; ++i)
        events.push_back("{\"i\":" + std::to_string(i) + "}");
    QueueEvents(events, 21);
    ASSERT_TRUE(WaitForPosts(20));
    EXPECT_EQ(60u, WaitForRetryDelay());
    EXPECT_EQ(20u, Posts().size());
    EXPECT_EQ("20", Posts()[19].Header("continuous_request"));
    PassSeconds(59);
    EXPECT_EQ(60u, Service().dispatcher.GetRetryDelay());
    PassSeconds(1);
    ASSERT_TRUE(WaitForPosts(21));
    ASSERT_TRUE(Settled());
    const auto posts = Posts();
    ASSERT_EQ(21u, posts.size());
    EXPECT_EQ("1", posts[20].Header("continuous_request"));
    EXPECT_EQ("1", posts[20].Header("data_retry_count"));
    EXPECT_NE(std::string::npos, posts[20].body.find("{\"i\":20}"));
}

// Going back to the start of the table shortens a pending retry to the first delay.
TEST_F(CloudDispatchTest, ResetRetryTakesTheFirstDelay)
{
    server.SetRecordingRoute("/events", {503, 503, 200});
    config.retryDelays.push_back(10);
    config.retryDelays.push_back(20);
    config.retryDelays.push_back(30);
    Configure();
    QueueEvents({"{\"a\":1}"}, 1);
    EXPECT_EQ(20u, WaitForRetryDelay());
    PassSeconds(20);
    ASSERT_TRUE(WaitForPosts(2));
    EXPECT_EQ(30u, WaitForRetryDelay());
    Service().dispatcher.ResetRetry();
    EXPECT_EQ(10u, Service().dispatcher.GetRetryDelay());
    PassSeconds(10);
    ASSERT_TRUE(WaitForPosts(3));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(Folders().empty());
}

// Stopping dispatching while a post is on its way: its end still removes the sent event and the
// rest of the block is written back; dispatching again sends the rest.
TEST_F(CloudDispatchTest, StopDuringPostPutsTheRestBack)
{
    server.SetRecordingRoute("/events", {200});
    server.HoldRecording("/events", true);
    const std::string name = WriteBlock(clouddispatch::kDispatchNow - 100, 1, "{\"a\":1}\n{\"b\":2}\n");
    Configure();
    ASSERT_TRUE(WaitForPosts(1));
    EXPECT_TRUE(Service().dispatcher.StopDispatching());
    server.HoldRecording("/events", false);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(1u, Posts().size());
    EXPECT_EQ("{\"b\":2}\n", clouddispatch::DispatchReadFile(archive + "/" + name + "/e"));

    Configure();
    ASSERT_TRUE(WaitForPosts(2));
    ASSERT_TRUE(Settled());
    EXPECT_EQ("{\"header\":{\"h\":1},\"events\":[{\"b\":2}]}", Posts()[1].body);
    EXPECT_TRUE(Folders().empty());
}

// A pause (or retry) due while dispatching is stopped waits until it runs again.
TEST_F(CloudDispatchTest, StoppedDispatchingHoldsThePendingPost)
{
    server.SetRecordingRoute("/events", {200});
    config.continuousRequestLimit = 1;
    Configure();
    QueueEvents({"{\"a\":1}", "{\"b\":2}"}, 2);
    ASSERT_TRUE(WaitForPosts(1));
    EXPECT_EQ(60u, WaitForRetryDelay());
    EXPECT_TRUE(Service().dispatcher.StopDispatching());
    PassSeconds(60);
    EXPECT_EQ(60u, Service().dispatcher.GetRetryDelay());
    Configure();
    PassSeconds(0);
    ASSERT_TRUE(WaitForPosts(2));
    ASSERT_TRUE(Settled());
    EXPECT_EQ("1", Posts()[1].Header("continuous_request"));
    EXPECT_TRUE(Folders().empty());
}

// 503s walk the delay table and stay on its last delay; a success starts it over.
TEST_F(CloudDispatchTest, ServerErrorsRetryOnTheDelayTable)
{
    server.SetRecordingRoute("/events", {503, 503, 503, 200, 503, 200});
    config.retryDelays.push_back(10);
    config.retryDelays.push_back(20);
    config.retryDelays.push_back(30);
    Configure();
    QueueEvents({"{\"a\":1}", "{\"b\":2}"}, 2);
    const uint32_t expected[] = {20, 30, 30};
    for (size_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(WaitForPosts(i + 1));
        EXPECT_EQ(expected[i], WaitForRetryDelay()) << "after failure " << i + 1;
        PassSeconds(expected[i] - 1);
        EXPECT_EQ(expected[i], Service().dispatcher.GetRetryDelay()) << "retried early";
        PassSeconds(1);
    }
    // The fourth attempt is taken; the next event's first failure starts the table over.
    ASSERT_TRUE(WaitForPosts(5));
    EXPECT_EQ(20u, WaitForRetryDelay());
    EXPECT_EQ("4", Posts()[3].Header("data_retry_count"));
    EXPECT_EQ("1", Posts()[4].Header("data_retry_count"));
    PassSeconds(20);
    ASSERT_TRUE(WaitForPosts(6));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(Folders().empty());
}

// What each end of a post means: a 4xx is delivered (no retry), a 5xx or a connection closed
// without an answer is retried.
TEST_F(CloudDispatchTest, PostOutcomes)
{
    struct Case
    {
        int status;  // 0: the server closes the connection without answering
        bool retried;
    };
    // The closed connection first: a connection kept from an earlier case would be tried again by
    // the transport on its own.
    const Case cases[] = {{0, true}, {400, false}, {404, false}, {200, false}, {500, true}, {503, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        server.SetRecordingRoute("/events", {c.status, 200});
        Configure();
        QueueEvents({"{\"only\":1}"}, 1);
        ASSERT_TRUE(WaitForPosts(1));
        if (c.retried)
        {
            EXPECT_EQ(60u, WaitForRetryDelay());
            PassSeconds(60);
            ASSERT_TRUE(WaitForPosts(2));
            EXPECT_EQ(Posts()[0].body, Posts()[1].body);
        }
        ASSERT_TRUE(Settled());
        EXPECT_EQ(c.retried ? 2u : 1u, Posts().size());
        EXPECT_TRUE(Folders().empty());
        Quit();
    }
}

// A post that cannot even be made (no URL configured) waits for the retry timer, as a failed one
// does, rather than for an end that never comes.
TEST_F(CloudDispatchTest, PostThatCannotBeMadeIsRetried)
{
    config.format1Url.clear();
    WriteBlock(clouddispatch::kDispatchNow - 100, 1, "{\"a\":1}\n");
    Configure();
    EXPECT_EQ(60u, WaitForRetryDelay());
    EXPECT_FALSE(Service().dispatcher.IsIdle());
}

// A block archived 31 days ago goes unsent and is counted in the next post.
TEST_F(CloudDispatchTest, ExpiredArchivedBlockIsDroppedAndCounted)
{
    server.SetRecordingRoute("/events", {200});
    const uint32_t now = clouddispatch::kDispatchNow;
    const std::string old = WriteBlock(now - 31 * kDispatchDay, 1, "{\"old\":1}\n");
    WriteBlock(now - 29 * kDispatchDay, 2, "{\"recent\":1}\n");
    Configure();
    ASSERT_TRUE(WaitForPosts(1));
    ASSERT_TRUE(Settled());
    const auto posts = Posts();
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ("1", posts[0].Header("expired_session_dropped"));
    EXPECT_EQ("{\"header\":{\"h\":1},\"events\":[{\"recent\":1}]}", posts[0].body);
    EXPECT_TRUE(Folders().empty());
}

// A retried block whose session expires meanwhile is dropped at its next attempt and counted.
TEST_F(CloudDispatchTest, BlockExpiringWhileRetriedIsDropped)
{
    server.SetRecordingRoute("/events", {503, 200});
    const uint32_t now = clouddispatch::kDispatchNow;
    WriteBlock(now - 30 * kDispatchDay + 30, 1, "{\"late\":1}\n");
    Configure();
    ASSERT_TRUE(WaitForPosts(1));
    EXPECT_EQ(60u, WaitForRetryDelay());
    PassSeconds(60);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(1u, Posts().size());
    EXPECT_TRUE(Folders().empty());
    QueueEvents({"{\"next\":1}"}, 1);
    ASSERT_TRUE(WaitForPosts(2));
    EXPECT_EQ("1", Posts()[1].Header("expired_session_dropped"));
}

// The block the event queue writes as it goes is left alone by the archive scan (older ones are
// sent) until the queue hands it over.
TEST_F(CloudDispatchTest, FolderBeingWrittenIsNotScanned)
{
    server.SetRecordingRoute("/events", {200});
    const uint32_t now = clouddispatch::kDispatchNow;
    WriteBlock(now - kDispatchDay, 1, "{\"older\":1}\n");
    QueueEvents({"{\"w\":1}"}, 5, VeltoEngine::CloudWebService::kQueuedEventWriteAtOnce);
    ASSERT_EQ(2u, Folders().size());
    Configure();
    ASSERT_TRUE(WaitForPosts(1));
    ASSERT_TRUE(Settled());
    Service().dispatcher.Kick();
    ASSERT_TRUE(Settled());
    ASSERT_EQ(1u, Posts().size());
    EXPECT_NE(std::string::npos, Posts()[0].body.find("older"));
    ASSERT_EQ(1u, Folders().size());
    ASSERT_TRUE(Service().producer.Flush());
    ASSERT_TRUE(WaitForPosts(2));
    ASSERT_TRUE(Settled());
    EXPECT_NE(std::string::npos, Posts()[1].body.find("{\"w\":1}"));
    EXPECT_TRUE(Folders().empty());
}

// Lines that are not JSON objects are never posted: a block of nothing else goes without a post,
// and the scan goes on to the next block.
TEST_F(CloudDispatchTest, BlockOfNonJsonLinesIsDiscardedWithoutPost)
{
    server.SetRecordingRoute("/events", {200});
    const uint32_t now = clouddispatch::kDispatchNow;
    WriteBlock(now - 100, 1, "[1,2]\nplain\n\"text\"\n");
    WriteBlock(now - 50, 2, "nope\n{\"good\":1}\n");
    Configure();
    ASSERT_TRUE(WaitForPosts(1));
    ASSERT_TRUE(Settled());
    ASSERT_EQ(1u, Posts().size());
    EXPECT_EQ("{\"header\":{\"h\":1},\"events\":[{\"good\":1}]}", Posts()[0].body);
    EXPECT_TRUE(Folders().empty());
}

// Each format goes to its own URL: the configured one, format 2 (one event a line) and a request of
// its own to the event's target.
TEST_F(CloudDispatchTest, FormatsGoToTheirUrls)
{
    server.SetRecordingRoute("/events", {200});
    server.SetRecordingRoute("/lines", {200});
    server.SetRecordingRoute("/own", {200});
    Configure();
    QueueEvents({"{\"f\":1}"}, 1);
    ASSERT_TRUE(WaitForPosts(1, "/events"));
    QueueEvents({"{\"f\":2}"}, 1, 0, VeltoEngine::CloudWebService::kQueuedEventTypeLines);
    ASSERT_TRUE(WaitForPosts(1, "/lines"));
    QueueEvents({"{\"f\":3}"}, 1, 0, VeltoEngine::CloudWebService::kQueuedEventTypeOwnRequest, server.Url("/own"));
    ASSERT_TRUE(WaitForPosts(1, "/own"));
    ASSERT_TRUE(Settled());
    EXPECT_EQ("{\"header\":{\"session\":1},\"events\":[{\"f\":1}]}", Posts("/events")[0].body);
    EXPECT_EQ("{\"common\":{\"session\":1}}\n{\"f\":2}\n", Posts("/lines")[0].body);
    EXPECT_EQ("{\"f\":3}", Posts("/own")[0].body);
    EXPECT_EQ(1u, Posts("/events").size());
}

// A sent block whose folder will not go gets the "d" marker and one error report post (retried
// like any post), and is never sent again; once it can go, a later scan removes it.
TEST_F(CloudDispatchTest, UndeletableFolderIsReportedOnceAndNeverResent)
{
    server.SetRecordingRoute("/events", {200, 503, 200});
    const uint32_t now = clouddispatch::kDispatchNow;
    const std::string name = WriteBlock(now - 100, 1, "{\"stuck\":1}\n");
    if (!LockFolder(name))
        GTEST_SKIP() << "no way to make a folder undeletable here";
    Configure();
    ASSERT_TRUE(WaitForPosts(2));
    EXPECT_EQ(60u, WaitForRetryDelay());
    PassSeconds(60);
    ASSERT_TRUE(WaitForPosts(3));
    ASSERT_TRUE(Settled());
    auto posts = Posts();
    ASSERT_EQ(3u, posts.size());
    EXPECT_EQ(posts[1].body, posts[2].body);
    EXPECT_EQ("2", posts[2].Header("data_retry_count"));
    EXPECT_EQ("{\"header\":{\"h\":1},\"events\":[{\"stuck\":1}]}", posts[0].body);
    const std::string& report = posts[1].body;
    EXPECT_EQ(0u, report.find("{\"header\":{\"h\":1},\"events\":[{\"type\":\"error\",\"ts\":0,\"name\":\"delete_failed\",\"custom_params\":{"))
        << report;
    EXPECT_NE(std::string::npos, report.find("\"folder\":\"" + name + "\"")) << report;
    EXPECT_EQ("1", posts[1].Header("event_count"));
    EXPECT_TRUE(std::filesystem::exists(archive + "/" + name + "/d"));

    // Scans meet it again: nothing is sent, for as long as it stays and after a restart too, even
    // with its events still on disk.
    Service().dispatcher.Kick();
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(std::filesystem::exists(archive + "/" + name + "/d"));
    clouddispatch::DispatchWriteFile(archive + "/" + name + "/e", "{\"stuck\":1}\n");
    clouddispatch::DispatchWriteFile(archive + "/" + name + "/s", "{\"h\":1}");
    Quit();
    Configure();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(3u, Posts().size());
    EXPECT_EQ(1u, Folders().size());
    UnlockFolder(lockedFolders.back());
    Service().dispatcher.Kick();
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(Folders().empty());
    EXPECT_EQ(3u, Posts().size());
}

// Undeletable folders that have nothing to send or no report to send do not stop the dispatcher:
// a block of non-JSON lines is not loaded again and again, and a request of its own is reported
// by nothing; the next block goes out.
TEST_F(CloudDispatchTest, UndeletableFoldersWithoutReportLetTheNextBlockGo)
{
    server.SetRecordingRoute("/events", {200});
    server.SetRecordingRoute("/own", {200});
    const uint32_t now = clouddispatch::kDispatchNow;
    const std::string junk = WriteBlock(now - 300, 1, "junk\n");
    const std::string own = WriteBlock(now - 200, 2, "{\"own\":1}\n");
    clouddispatch::DispatchWriteFile(archive + "/" + own + "/g", "3|" + server.Url("/own"));
    WriteBlock(now - 100, 3, "{\"next\":1}\n");
    if (!LockFolder(junk, true) || !LockFolder(own))
        GTEST_SKIP() << "no way to make a folder undeletable here";
    Configure();
    ASSERT_TRUE(WaitForPosts(1));
    ASSERT_TRUE(Settled());
    ASSERT_EQ(1u, Posts("/own").size());
    EXPECT_EQ("{\"own\":1}", Posts("/own")[0].body);
    ASSERT_EQ(1u, Posts("/events").size());
    EXPECT_EQ("{\"header\":{\"h\":1},\"events\":[{\"next\":1}]}", Posts("/events")[0].body);
    EXPECT_TRUE(std::filesystem::exists(archive + "/" + own + "/d"));
    EXPECT_EQ((std::vector<std::string>{junk, own}), Folders());
}

// Events queued before a quit, while the server refused them, are posted from the archive after
// the service starts again.
TEST_F(CloudDispatchTest, EventsQueuedBeforeRestartArePostedAfterIt)
{
    server.SetRecordingRoute("/events", {503});
    Configure();
    QueueEvents({"{\"r\":1}", "{\"r\":2}"}, 2);
    ASSERT_TRUE(WaitForPosts(1));
    EXPECT_EQ(60u, WaitForRetryDelay());
    Quit();
    ASSERT_EQ(1u, Folders().size());
    EXPECT_EQ("{\"r\":1}\n{\"r\":2}\n", clouddispatch::DispatchReadFile(archive + "/" + Folders()[0] + "/e"));

    server.SetRecordingRoute("/events", {200});
    Configure();
    ASSERT_TRUE(WaitForPosts(2));
    ASSERT_TRUE(Settled());
    const auto posts = Posts();
    ASSERT_EQ(2u, posts.size());
    EXPECT_EQ("{\"header\":{\"session\":1},\"events\":[{\"r\":1}]}", posts[0].body);
    EXPECT_EQ("{\"header\":{\"session\":1},\"events\":[{\"r\":2}]}", posts[1].body);
    EXPECT_TRUE(Folders().empty());
}

// Through the service handler: events queued before it stopped (a quit), while the server refused
// them, are posted from the archive once it starts again.
class CloudDispatchHandlerTest : public cloudtest::CloudServicesTest
{
};

TEST_F(CloudDispatchHandlerTest, EventsQueuedBeforeHandlerRestartArePostedAfterIt)
{
    using namespace VeltoEngine::CloudWebService;
    server.SetRecordingRoute("/events", {503});
    CloudServiceHandler* handler = manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    ASSERT_NE(nullptr, handler);
    ASSERT_TRUE(handler->Start("restart", 0));
    ASSERT_TRUE(handler->StartEventHandler("{\"s\":1}", 2, 3600));
    for (const char* text : {"{\"q\":1}", "{\"q\":2}"})
    {
        QueuedEvent* event = QueuedEvent::Create(text);
        EXPECT_TRUE(handler->QueueEvent(event));
        event->Release();
    }
    CloudServiceConfig config;
    config.format1Url = server.Url("/events").c_str();
    const WebRequestRestHeaderMap headers;
    ASSERT_TRUE(handler->StartEventDispatcher(config, headers));
    ASSERT_TRUE(server.WaitForRecorded("/events", 1, 20000));
    ASSERT_TRUE(handler->Stop());

    server.SetRecordingRoute("/events", {200});
    ASSERT_TRUE(handler->Start("restart", 0));
    ASSERT_TRUE(handler->StartEventDispatcher(config, headers));
    ASSERT_TRUE(server.WaitForRecorded("/events", 2, 20000));
    ASSERT_TRUE(clouddispatch::DispatchPollUntil([&] { return handler->GetDispatcher().IsIdle(); }));
    const auto posts = server.Recorded("/events");
    ASSERT_EQ(2u, posts.size());
    EXPECT_EQ("{\"header\":{\"s\":1},\"events\":[{\"q\":1}]}", posts[0].body);
    EXPECT_EQ("{\"header\":{\"s\":1},\"events\":[{\"q\":2}]}", posts[1].body);
    EXPECT_TRUE(cloudtest::FolderEntries(handler->GetArchiveFolder().c_str()).empty());
    ASSERT_TRUE(handler->Stop());
}
