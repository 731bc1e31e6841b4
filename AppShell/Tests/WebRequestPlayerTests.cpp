// Web requests in the player started as main starts it: the module's managed image is declared and
// its class table found, redirects resolve through the managed WebRequestUtils.RedirectTo on a worker
// attached to the domain, and the managed send hands out the async operation's wrapper once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/SceneCalls.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Testing/HttpServer/HttpServer.h"

namespace
{
    // Blocks until the request reports done and none of its steps is still running; both are
    // needed, since the callers read the result and drop references straight after. Gives false
    // once 30 seconds of real time have passed, so a hung request fails an expectation instead of
    // hanging the process.
    bool Wait(VeltoWebRequest& request)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(request.IsDone() && !request.AreStepsRunning()))
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The loop fires no frames, so work queued for the main thread gets its turn through
            // this call while the test sits here.
            GetBackgroundWorker()->RunMainThreadCallbacks();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Collects each logged message on a line of its own for as long as OnLogEntry is registered,
    // so the test can search for a phrase wherever it falls.
    std::string g_Log;
    void OnLogEntry(const LogEntry& entry, LogType, bool)
    {
        g_Log += entry.message;
        g_Log += "\n";
    }

    // Sends a GET and returns the body received. The checks are EXPECTs because gtest's ASSERT
    // macros cannot be used in a function that returns a value. With out given, the request is
    // handed over unreleased and the caller must release it; otherwise it is released here.
    std::string Get(HttpServer& server, const std::string& path, VeltoWebRequest** out = nullptr)
    {
        VeltoWebRequest* request = VeltoWebRequest::Create();
        DownloadHandlerBuffer* download = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
        EXPECT_EQ(0u, request->SetUrl(server.Url(path).c_str()));
        EXPECT_EQ(0u, request->SetDownloadHandler(download));
        EXPECT_EQ(0u, request->Send());
        EXPECT_TRUE(Wait(*request));
        dynamic_array<uint8_t> bytes;
        // The bytes are copied out before either release, so the returned string depends on
        // neither the handler nor the request.
        download->CopyData(bytes);
        download->Release();
        if (out != nullptr)
            *out = request;
        else
            request->Release();
        return std::string(bytes.begin(), bytes.end());
    }
}

TEST(WebRequestPlayerTest, RedirectsResolveThroughTheManagedModuleAndTheManagedSendWrapsTheOperation)
{
    // An ASSERT that fails in the lambda leaves just the lambda, which skips the rest of the
    // scenario, including the Terminate at its end.
    RunInFreshProcess([&] {
        WiredPlayer player(VELTO_SAMPLE_BUNDLE);
        ASSERT_TRUE(player.LaunchAndRunOneFrame());
        ASSERT_NE(nullptr, ScriptingGetRootDomain());
        VeltoWebRequestScriptingClasses* classes = GetVeltoWebRequestScriptingClasses();
        ASSERT_NE(nullptr, classes);
        EXPECT_NE(nullptr, classes->webRequestUtils_RedirectTo);
        EXPECT_NE(nullptr, classes->veltoWebRequestAsyncOperation);

        HttpServer server;
        ASSERT_TRUE(server.Start());
        HttpRoute target;
        target.body = "arrived";
        server.SetRoute("/a/target", target);
        server.SetRoute("/rooted", target);
        // A location without a leading slash resolves against the directory of the redirecting
        // page: "target" from /a/relative gives /a/target. "/rooted" replaces the whole path.
        // Joined wrongly, either would miss the routes that answer "arrived".
        server.SetRedirect("/a/relative", 302, "target");
        server.SetRedirect("/a/root", 301, "/rooted");
        server.SetRedirect("/a/bad", 302, "bad location");
        EXPECT_EQ("arrived", Get(server, "/a/relative"));
        EXPECT_EQ("arrived", Get(server, "/a/root"));

        // Registered after the two good redirects, so the log holds what is written during the bad
        // one.
        GetGlobalCallbacks().onLogEntry.Register(&OnLogEntry);
        // Kept through the out parameter because its state is read after the transfer has ended.
        VeltoWebRequest* bad = nullptr;
        (void)Get(server, "/a/bad", &bad);
        GetGlobalCallbacks().onLogEntry.Unregister(&OnLogEntry);
        // The managed method's exception, with its message, is the reason logged.
        EXPECT_NE(std::string::npos, g_Log.find("VeltoWebRequest redirect failed: Invalid URI: The format of the URI could not be determined.")) << g_Log;
        EXPECT_EQ(kWebRequestStateNetworkError, bad->GetState());
        bad->Release();

        VeltoWebRequest* request = VeltoWebRequest::Create();
        ASSERT_EQ(0u, request->SetUrl(server.Url("/rooted").c_str()));
        ScriptingObjectPtr wrapper = BeginWebRequest(*request);
        ASSERT_NE(nullptr, wrapper);
        EXPECT_EQ(classes->veltoWebRequestAsyncOperation, managed::ObjectGetClass(wrapper));
        // The module's operation class derives the core module's AsyncOperation.
        managed::Class* coreOperation = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "AsyncOperation");
        ASSERT_NE(nullptr, coreOperation);
        EXPECT_TRUE(managed::ClassIsSubclassOf(classes->veltoWebRequestAsyncOperation, coreOperation));
        std::string message;
        // If the second begin raised nothing, message would stay empty and the comparison below
        // would fail, so no separate check for a missing exception is needed.
        try
        {
            (void)BeginWebRequest(*request);
        }
        catch (const managed::Raised& raised)
        {
            char* text = managed::StringToUtf8(managed::ExceptionGetMessage(raised.GetException()));
            message = text;
            managed::FreeText(text);
        }
        EXPECT_EQ("VeltoWebRequest has already been sent; cannot begin sending the request again", message);
        // The refused second begin must leave the first send undisturbed: it still finishes, with
        // result code 0.
        EXPECT_TRUE(Wait(*request));
        EXPECT_EQ(0u, request->GetResultCode());
        request->Release();
        // The wrapper's destroy call gives the operation back, as the managed finaliser does.
        AsyncOperationCall_InternalDestroy(wrapper);

        // A request aborted before its send gives no operation and raises nothing.
        VeltoWebRequest* aborted = VeltoWebRequest::Create();
        ASSERT_EQ(0u, aborted->SetUrl(server.Url("/rooted").c_str()));
        aborted->Abort();
        EXPECT_EQ(nullptr, BeginWebRequest(*aborted));
        EXPECT_EQ(kWebRequestStateNetworkError, aborted->GetState());
        aborted->Release();
        EXPECT_TRUE(player.Terminate());
    });
}
