// The request's state that threads share, built with the thread sanitizer (the request, the job
// system and its lock-free lists instrumented): the connection's thread writes each hop's status and
// headers and resumes the steps, a worker runs them, and the main thread reads the status, the
// headers and the URL while it runs the main-thread callbacks (among them each redirect's
// resolution, which replaces the URL). A read or write outside the request's locks is reported as a
// data race, and the sanitizer ends the run with a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Modules/VeltoWebRequest/WebRequestLayer.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Testing/Harness/EngineTestEnvironment.h"
#include "Testing/HttpServer/HttpServer.h"

namespace
{
    class WebRequestThreadEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            if (GetFileSystem() == nullptr)
                CreateFileSystem();
            CreateJobSystem();
            InstallWebRequestLayer();
            VeltoWebRequestModuleInitialize();
        }
        void TearDown() override
        {
            VeltoWebRequestModuleCleanup();
            DestroyJobSystem();
        }
    };
    VELTO_TEST_ENVIRONMENT(WebRequestThreadEnvironment);

    TEST(WebRequestThreads, TheMainThreadReadsTheUrlAndTheResponseWhileRedirectsReplaceThem)
    {
        HttpServer server;
        ASSERT_TRUE(server.Start());
        constexpr int kHops = 12;
        HttpRoute arrived;
        arrived.body = "arrived";
        for (int i = 0; i < 40; ++i)
            arrived.headers.push_back({"X-Header-" + std::to_string(i), std::string(64, char('a' + i % 26))});
        server.SetRoute("/hop" + std::to_string(kHops), arrived);
        for (int i = 0; i < kHops; ++i)
            // A long location: the new URL does not fit where the old one was.
            server.SetRedirect("/hop" + std::to_string(i), 302, ("/hop" + std::to_string(i + 1) + "?" + std::string(200 + 40 * i, 'q')).c_str());

        for (int round = 0; round < 4; ++round)
        {
            VeltoWebRequest* request = VeltoWebRequest::Create();
            DownloadHandlerBuffer* download = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
            ASSERT_EQ(0u, request->SetUrl(server.Url("/hop0").c_str()));
            ASSERT_EQ(0u, request->SetDownloadHandler(download));
            ASSERT_EQ(0u, request->Send());
            size_t reads = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!(request->IsDone() && !request->AreStepsRunning()) && std::chrono::steady_clock::now() < deadline)
            {
                (void)request->GetUrl();
                (void)request->GetResponseCode();
                (void)request->GetResponseCount();
                core::string value;
                if (request->GetResponseHeader("X-Header-7", value))
                    EXPECT_EQ(std::string(64, 'h'), std::string(value.c_str()));
                (void)request->GetResponseHeaderKeys();
                GetBackgroundWorker()->RunMainThreadCallbacks();
                ++reads;
            }
            ASSERT_TRUE(request->IsDone()) << "round " << round;
            EXPECT_EQ(kWebRequestStateDone, request->GetState());
            EXPECT_EQ(200, request->GetResponseCode());
            EXPECT_EQ(size_t(kHops + 1), request->GetResponseCount());
            EXPECT_NE(std::string::npos, std::string(request->GetUrl().c_str()).find("/hop" + std::to_string(kHops) + "?"));
            EXPECT_GT(reads, 0u);
            request->Release();
            download->Release();
        }
        server.Stop();
    }
}
