// The services manager and the service handler: handlers per type, start and stop with their
// folders, the per-frame list, file saving and reading, and the queue of file downloads against the
// loopback server's download route.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>

#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Modules/CloudWebServices/CloudWebServicesLayer.h"
#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/Files/FileUtilities.h"

namespace cloudhandler
{
    using cloudtest::PathExists;
    using cloudtest::RecordingCloudListener;
    using VeltoEngine::CloudWebService::WebRequestRestHeaderMap;

    bool InList(CloudWebServicesManager& manager, CloudServiceHandler* handler)
    {
        for (CloudServiceHandler* started : manager.GetStartedHandlers())
            if (started == handler)
                return true;
        return false;
    }

    WebRequestRestHeaderMap Headers(std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        VeltoEngine::CloudWebService::WebRequestRestHeaderMap headers;
        for (const auto& pair : pairs)
            headers.Set(pair.first, pair.second, true);
        return headers;
    }

    HttpRoute DownloadRoute(int status, const std::string& body, const std::string& etag)
    {
        HttpRoute route;
        route.kind = HttpRoute::kDownload;
        route.status = status;
        route.body = body;
        route.etag = etag;
        return route;
    }
}

class CloudServiceHandlerTest : public cloudtest::CloudServicesTest
{
protected:
    CloudServiceHandler& Analytics()
    {
        CloudServiceHandler* handler = manager->GetCloudServiceHandler(kCloudServiceAnalytics);
        EXPECT_NE(handler, nullptr);
        return *handler;
    }
    // Pumps frames until the listener heard of `count` downloads.
    bool WaitForDownloads(cloudtest::RecordingCloudListener& listener, size_t count)
    {
        return cloudtest::PumpCloudUntil([&] { return listener.Downloads().size() >= count; });
    }
};

TEST_F(CloudServiceHandlerTest, HandlersExistForTheNamedTypesOnlyAndOncePerType)
{
    struct Case
    {
        int32_t type;
        const char* name;  // null: no handler
    };
    const Case cases[] = {{0, nullptr}, {1, "Analytics"}, {2, "Editor"}, {3, nullptr}, {4, nullptr}, {-1, nullptr}};
    for (const Case& c : cases)
    {
        CloudServiceHandler* handler = manager->GetCloudServiceHandler(c.type);
        if (c.name == nullptr)
        {
            EXPECT_EQ(handler, nullptr) << "type " << c.type;
            continue;
        }
        ASSERT_NE(handler, nullptr) << "type " << c.type;
        EXPECT_EQ(handler->GetServiceType(), c.type);
        EXPECT_STREQ(handler->GetServiceName().c_str(), c.name);
        EXPECT_FALSE(handler->IsStarted());
        EXPECT_EQ(manager->GetCloudServiceHandler(c.type), handler) << "the same handler the second time";
    }
    EXPECT_EQ(manager->GetHandlerCount(), 2u);
}

TEST_F(CloudServiceHandlerTest, StartBuildsTheServiceFoldersAndTheFlagsClearThemFirst)
{
    struct Case
    {
        uint32_t flags;
        bool rootFileKept;
        bool archiveFileKept;
    };
    const Case cases[] = {{0, true, true}, {1, true, false}, {2, false, false}, {3, false, false}};
    for (const Case& c : cases)
    {
        CloudServiceHandler* handler = manager->GetCloudServiceHandler(kCloudServiceAnalytics);
        ASSERT_TRUE(handler->Start("project-1", 0));
        const std::string root = handler->GetRootFolder().c_str();
        const std::string archive = handler->GetArchiveFolder().c_str();
        EXPECT_EQ(root, cloudtest::CloudServicesFolder() + "/project-1/Analytics");
        EXPECT_EQ(archive, root + "/ArchivedEvents");
        ASSERT_TRUE(cloudtest::WriteWholeFile(root + "/values", "v"));
        ASSERT_EQ(mkdir((archive + "/1700000000000001.0badf00d").c_str(), 0755), 0);
        ASSERT_TRUE(cloudtest::WriteWholeFile(archive + "/1700000000000001.0badf00d/e", "{}\n"));
        ASSERT_TRUE(handler->Stop());

        ASSERT_TRUE(handler->Start("project-1", c.flags)) << "flags " << c.flags;
        EXPECT_EQ(cloudtest::PathExists(root + "/values"), c.rootFileKept) << "flags " << c.flags;
        EXPECT_EQ(cloudtest::PathExists(archive + "/1700000000000001.0badf00d/e"), c.archiveFileKept) << "flags " << c.flags;
        EXPECT_TRUE(cloudtest::PathExists(archive)) << "\"ArchivedEvents\" is always there after a start, flags " << c.flags;
        if (c.flags == 3)
        {
            EXPECT_EQ(cloudtest::FolderEntries(root), std::vector<std::string>{"ArchivedEvents"});
            EXPECT_TRUE(cloudtest::FolderEntries(archive).empty());
        }
        ASSERT_TRUE(handler->Stop());
        (void)DeleteFileOrDirectory(core::string(root.c_str()), true);
    }
}

TEST_F(CloudServiceHandlerTest, StartAndStopChangeStateOnceAndKeepThePerFrameList)
{
    CloudServiceHandler* analytics = manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    CloudServiceHandler* editor = manager->GetCloudServiceHandler(kCloudServiceEditor);
    EXPECT_FALSE(analytics->Stop()) << "stop when stopped";
    ASSERT_TRUE(analytics->Start("p", 0));
    EXPECT_FALSE(analytics->Start("other", 0)) << "a second start";
    EXPECT_STREQ(analytics->GetServiceId().c_str(), "p") << "the refused start changed nothing";
    EXPECT_TRUE(analytics->GetScheduler().IsStarted());
    ASSERT_TRUE(editor->Start("p", 0));
    ASSERT_EQ(manager->GetStartedHandlers().size(), 2u);
    EXPECT_EQ(manager->GetStartedHandlers().front(), editor) << "a started handler goes to the front";

    // The editor's frame update asks to leave; the analytics handler stays.
    cloudtest::PumpCloudFrame();
    EXPECT_FALSE(cloudhandler::InList(*manager, editor));
    EXPECT_TRUE(cloudhandler::InList(*manager, analytics));
    EXPECT_EQ(manager->GetCloudServiceHandler(kCloudServiceEditor), editor) << "it stays in the map";
    EXPECT_TRUE(editor->IsStarted());

    ASSERT_TRUE(analytics->Stop());
    EXPECT_FALSE(analytics->Stop());
    EXPECT_FALSE(cloudhandler::InList(*manager, analytics));
    EXPECT_FALSE(analytics->GetScheduler().IsStarted());
    ASSERT_TRUE(analytics->Start("p", 0)) << "a stopped handler starts again";
    EXPECT_TRUE(cloudhandler::InList(*manager, analytics));
}

TEST_F(CloudServiceHandlerTest, TheLastReleaseStopsTheHandlerAndTakesItOutOfTheManager)
{
    CloudServiceHandler* handler = manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    ASSERT_TRUE(handler->Start("p", 0));
    handler->AddRef();
    handler->Release();
    EXPECT_TRUE(handler->IsStarted()) << "one reference is left";
    EXPECT_EQ(manager->GetHandlerCount(), 1u);
    handler->Release();
    EXPECT_EQ(manager->GetHandlerCount(), 0u);
    EXPECT_TRUE(manager->GetStartedHandlers().empty());
    CloudServiceHandler* fresh = manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->IsStarted()) << "asking again makes a new handler";
}

TEST_F(CloudServiceHandlerTest, DeletingTheManagerStopsItsServicesAfterTheirQueuedWork)
{
    CloudServiceHandler* handler = manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    cloudtest::RecordingCloudListener listener;
    handler->SetListener(&listener);
    ASSERT_TRUE(handler->Start("p", 3));
    ASSERT_TRUE(handler->SaveFile("values", "abc", 3));
    ASSERT_TRUE(handler->ReadFileAsync("values"));
    DeleteEngineObject(manager);
    manager = nullptr;
    EXPECT_EQ(listener.Reads().size(), 1u) << "the queued read ran before the manager was gone";
}

TEST_F(CloudServiceHandlerTest, TheModuleCleanupStopsTheStartedServices)
{
    CloudServiceHandler* analytics = manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    CloudServiceHandler* editor = manager->GetCloudServiceHandler(kCloudServiceEditor);
    ASSERT_TRUE(analytics->Start("p", 3));
    ASSERT_TRUE(editor->Start("p", 3));
    CloudWebServicesModuleCleanup();
    EXPECT_FALSE(analytics->IsStarted());
    EXPECT_FALSE(editor->IsStarted());
    EXPECT_TRUE(manager->GetStartedHandlers().empty());
    EXPECT_EQ(manager->GetHandlerCount(), 2u) << "the handlers stay, stopped";
}

TEST_F(CloudServiceHandlerTest, FileOperationsNeedAStartedHandler)
{
    CloudServiceHandler* handler = manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    core::string text;
    EXPECT_FALSE(handler->SaveFile("a", "x", 1));
    EXPECT_FALSE(handler->ReadFile("a", text));
    EXPECT_FALSE(handler->ReadFileAsync("a"));
    EXPECT_FALSE(handler->FlushEvents());
    EXPECT_FALSE(handler->DownloadFile("a", server.Url("/a").c_str(), VeltoEngine::CloudWebService::WebRequestRestHeaderMap(), ""));
    EXPECT_TRUE(server.RequestedPaths().empty());
}

TEST_F(CloudServiceHandlerTest, SavedFilesReadBackWholeAndMissingOrEmptyOnesFail)
{
    CloudServiceHandler* handler = manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    ASSERT_TRUE(handler->Start("p", 3));
    const std::string content("{\"config\":1}\n\0tail", 18);
    ASSERT_TRUE(handler->SaveFile("sub/folder/config", content.data(), content.size())) << "folders are created";
    core::string text;
    ASSERT_TRUE(handler->ReadFile("sub/folder/config", text));
    EXPECT_EQ(std::string(text.c_str(), text.size()), content);
    ASSERT_TRUE(handler->SaveFile("config", content.data(), 4));
    ASSERT_TRUE(handler->ReadFile("config", text));
    EXPECT_EQ(std::string(text.c_str(), text.size()), "{\"co") << "a save replaces the file";

    ASSERT_TRUE(handler->SaveFile("empty", "", 0));
    EXPECT_FALSE(handler->ReadFile("empty", text));
    EXPECT_FALSE(handler->ReadFile("missing", text));
}

TEST_F(CloudServiceHandlerTest, AsynchronousReadsTellTheListenerOnTheJobThread)
{
    CloudServiceHandler* handler = manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    cloudtest::RecordingCloudListener listener;
    handler->SetListener(&listener);
    ASSERT_TRUE(handler->Start("p", 3));
    ASSERT_TRUE(handler->SaveFile("values", "abc", 3));
    ASSERT_TRUE(handler->ReadFileAsync("values"));
    ASSERT_TRUE(handler->ReadFileAsync("missing"));
    ASSERT_TRUE(handler->Stop()) << "the stop drains the reads";
    const auto reads = listener.Reads();
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].fileName, "values");
    EXPECT_EQ(reads[0].content, "abc");
    EXPECT_TRUE(reads[0].success);
    EXPECT_EQ(reads[1].fileName, "missing");
    EXPECT_FALSE(reads[1].success);
    for (const auto& read : reads)
        EXPECT_NE(read.thread, std::this_thread::get_id()) << "never on the main thread";
}

TEST_F(CloudServiceHandlerTest, ADownloadWhoseFileCannotBeCreatedIsRefusedAndNothingIsQueued)
{
    CloudServiceHandler* handler = manager->GetCloudServiceHandler(kCloudServiceAnalytics);
    ASSERT_TRUE(handler->Start("p", 3));
    server.SetRoute("/config", cloudhandler::DownloadRoute(200, "body", "\"e1\""));
    // A folder stands where the file should be, and a file where a parent folder should be.
    ASSERT_EQ(mkdir((std::string(handler->GetRootFolder().c_str()) + "/taken").c_str(), 0755), 0);
    ASSERT_TRUE(handler->SaveFile("plain", "x", 1));
    for (const char* name : {"taken", "plain/child"})
    {
        EXPECT_FALSE(handler->DownloadFile(name, server.Url("/config").c_str(), VeltoEngine::CloudWebService::WebRequestRestHeaderMap(), "")) << name;
        EXPECT_EQ(handler->GetDownloadCount(), 0u) << name;
    }
    EXPECT_TRUE(server.RequestedPaths().empty()) << "nothing was sent";
}

TEST_F(CloudServiceHandlerTest, ABodyMakesTheDownloadAPostAndNoBodyAGet)
{
    CloudServiceHandler& handler = Analytics();
    cloudtest::RecordingCloudListener listener;
    handler.SetListener(&listener);
    ASSERT_TRUE(handler.Start("p", 3));
    server.SetRoute("/config", cloudhandler::DownloadRoute(200, "answer", "\"e1\""));
    ASSERT_TRUE(handler.DownloadFile("posted", server.Url("/config").c_str(), cloudhandler::Headers({{"X-Cloud", "1"}}), "{\"ask\":true}"));
    ASSERT_TRUE(handler.DownloadFile("got", server.Url("/config").c_str(), VeltoEngine::CloudWebService::WebRequestRestHeaderMap(), ""));
    EXPECT_EQ(handler.GetDownloadCount(), 2u) << "the second waits for the first";
    ASSERT_TRUE(WaitForDownloads(listener, 2));
    EXPECT_EQ(handler.GetDownloadCount(), 0u);

    const auto echoes = server.Echoes();
    ASSERT_EQ(echoes.size(), 2u);
    EXPECT_EQ(echoes[0].method, "POST");
    EXPECT_EQ(echoes[0].body, "{\"ask\":true}");
    EXPECT_EQ(echoes[0].Header("X-Cloud"), "1");
    EXPECT_EQ(echoes[1].method, "GET");
    EXPECT_EQ(echoes[1].bodySize, 0u);
    const auto downloads = listener.Downloads();
    EXPECT_EQ(downloads[0].fileName, "posted");
    EXPECT_EQ(downloads[1].fileName, "got");
    const std::string root = handler.GetRootFolder().c_str();
    EXPECT_EQ(cloudtest::ReadWholeFile(root + "/posted"), "answer");
    EXPECT_EQ(cloudtest::ReadWholeFile(root + "/got"), "answer");
}

TEST_F(CloudServiceHandlerTest, TheETagOfTheAnswerAgainstTheOneSentTellsWhetherTheFileChanged)
{
    CloudServiceHandler& handler = Analytics();
    cloudtest::RecordingCloudListener listener;
    handler.SetListener(&listener);
    ASSERT_TRUE(handler.Start("p", 3));
    server.SetRoute("/config", cloudhandler::DownloadRoute(200, "version one", "\"v1\""));
    struct Case
    {
        const char* ifNoneMatch;  // null: not sent
        int32_t status;
        bool changed;
    };
    const Case cases[] = {{nullptr, 200, true}, {"\"v1\"", 304, false}, {"\"v0\"", 200, true}};
    size_t count = 0;
    for (const Case& c : cases)
    {
        VeltoEngine::CloudWebService::WebRequestRestHeaderMap headers;
        if (c.ifNoneMatch != nullptr)
            headers.Set("If-None-Match", c.ifNoneMatch, true);
        ASSERT_TRUE(handler.DownloadFile("config", server.Url("/config").c_str(), headers, ""));
        ASSERT_TRUE(WaitForDownloads(listener, ++count));
        const auto reported = listener.Downloads().back();
        const char* sent = c.ifNoneMatch != nullptr ? c.ifNoneMatch : "none";
        EXPECT_EQ(reported.status, c.status) << sent;
        EXPECT_EQ(reported.etag, "\"v1\"") << sent;
        EXPECT_EQ(reported.changed, c.changed) << sent;
        EXPECT_EQ(cloudtest::ReadWholeFile(std::string(handler.GetRootFolder().c_str()) + "/config"), "version one")
            << sent << ": a 304 leaves the file as it was";
    }
}

TEST_F(CloudServiceHandlerTest, AnErrorAnswerWritesItsBodyAndReportsItsStatus)
{
    CloudServiceHandler& handler = Analytics();
    cloudtest::RecordingCloudListener listener;
    handler.SetListener(&listener);
    ASSERT_TRUE(handler.Start("p", 3));
    HttpRoute missing;
    missing.status = 404;
    missing.body = "no such file";
    server.SetRoute("/missing", missing);
    ASSERT_TRUE(handler.DownloadFile("missing", server.Url("/missing").c_str(), VeltoEngine::CloudWebService::WebRequestRestHeaderMap(), ""));
    // A port nobody listens on: the call fails without any answer.
    ASSERT_TRUE(handler.DownloadFile("unreachable", "http://127.0.0.1:1/x", VeltoEngine::CloudWebService::WebRequestRestHeaderMap(), ""));
    ASSERT_TRUE(WaitForDownloads(listener, 2));
    const auto downloads = listener.Downloads();
    EXPECT_EQ(downloads[0].status, 404);
    EXPECT_TRUE(downloads[0].changed) << "no ETag: changed";
    EXPECT_EQ(cloudtest::ReadWholeFile(std::string(handler.GetRootFolder().c_str()) + "/missing"), "no such file");
    EXPECT_EQ(downloads[1].fileName, "unreachable");
    EXPECT_EQ(downloads[1].status, 0);
}

TEST_F(CloudServiceHandlerTest, StopDropsQueuedDownloadsWithoutTellingTheListener)
{
    CloudServiceHandler& handler = Analytics();
    cloudtest::RecordingCloudListener listener;
    handler.SetListener(&listener);
    ASSERT_TRUE(handler.Start("p", 3));
    HttpRoute stall;
    stall.kind = HttpRoute::kStall;
    server.SetRoute("/stall", stall);
    ASSERT_TRUE(handler.DownloadFile("one", server.Url("/stall").c_str(), VeltoEngine::CloudWebService::WebRequestRestHeaderMap(), ""));
    ASSERT_TRUE(handler.DownloadFile("two", server.Url("/stall").c_str(), VeltoEngine::CloudWebService::WebRequestRestHeaderMap(), ""));
    ASSERT_TRUE(handler.Stop());
    EXPECT_EQ(handler.GetDownloadCount(), 0u);
    for (int frame = 0; frame < 5; ++frame)
        cloudtest::PumpCloudFrame();
    EXPECT_TRUE(listener.Downloads().empty());
}

// The handler's session and dispatcher calls reach its queue and dispatcher: the dispatcher's
// headers go out with its posts, FlushEvents sends a block that is not full, and the frame update
// runs the queue's flush timer on the cloud clock.
TEST_F(CloudServiceHandlerTest, SessionDispatchAndFlushGoThroughTheHandlersQueueAndDispatcher)
{
    using namespace VeltoEngine::CloudWebService;
    cloudtest::ManualCloudClock clock;
    server.SetRecordingRoute("/events", {200});
    CloudServiceHandler& handler = Analytics();
    QueuedEvent* early = QueuedEvent::Create("{\"n\":0}");
    EXPECT_FALSE(handler.QueueEvent(early)) << "no session before the start";
    early->Release();
    ASSERT_TRUE(handler.Start("p", 3));
    ASSERT_TRUE(handler.StartEventHandler("{\"s\":1}", 20, 30));
    CloudServiceConfig config;
    config.format1Url = server.Url("/events").c_str();
    ASSERT_TRUE(handler.StartEventDispatcher(config, cloudhandler::Headers({{"X-Project", "p1"}})));
    EXPECT_EQ(handler.GetConfig().format1Url, config.format1Url) << "the handler keeps its own copy";

    const auto queue = [&](const char* text) {
        QueuedEvent* event = QueuedEvent::Create(text);
        EXPECT_TRUE(handler.QueueEvent(event));
        event->Release();
    };
    queue("{\"n\":1}");
    ASSERT_TRUE(handler.FlushEvents());
    ASSERT_TRUE(server.WaitForRecorded("/events", 1, 20000));
    auto posts = server.Recorded("/events");
    EXPECT_EQ(posts[0].body, "{\"header\":{\"s\":1},\"events\":[{\"n\":1}]}");
    EXPECT_EQ(posts[0].Header("X-Project"), "p1") << "the dispatcher's headers went out";

    // The next block waits for the flush timer: frames within the interval send nothing.
    queue("{\"n\":2}");
    ASSERT_TRUE(cloudtest::PumpCloudUntil([&] { return handler.GetEventQueue().GetPendingJobCount() == 0; }));
    for (int frame = 0; frame < 5; ++frame)
        cloudtest::PumpCloudFrame();
    clock.Advance(10);
    for (int frame = 0; frame < 5; ++frame)
        cloudtest::PumpCloudFrame();
    EXPECT_EQ(server.Recorded("/events").size(), 1u);
    clock.Advance(25);
    ASSERT_TRUE(cloudtest::PumpCloudUntil([&] { return server.Recorded("/events").size() == 2; }));
    posts = server.Recorded("/events");
    EXPECT_EQ(posts[1].body, "{\"header\":{\"s\":1},\"events\":[{\"n\":2}]}");
    ASSERT_TRUE(handler.Stop());
}
