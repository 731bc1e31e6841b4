// Downloading a 64 MiB body with a length from the loopback server: a web request with a buffer
// handler, pumped until done, against curl's easy interface writing into memory reserved from the
// length. The two are timed on the wall clock in alternating rounds (AlternatingRounds.h), one
// download of each a round, so that a slow stretch of the shared machine, or a placement of the
// server's and the downloading threads on the two cores that holds for a while, falls on both; the
// goal reads the median of the round pairs' ratios: the web request is expected at least 0.8 times
// as fast as curl.
#include <curl/curl.h>
#include <sched.h>
#include <strings.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Benchmarks/AlternatingRounds.h"
#include "Benchmarks/BenchmarkGoal.h"
#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Modules/VeltoWebRequest/WebRequestLayer.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/HttpServer/HttpServer.h"

namespace
{
    const size_t kBodySize = 64u * 1024 * 1024;
    HttpServer* g_Server = nullptr;

    bool EngineDownload()
    {
        DownloadHandlerBuffer* download = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
        VeltoWebRequest* request = VeltoWebRequest::Create();
        (void)request->SetUrl(g_Server->Url("/body").c_str());
        (void)request->SetDownloadHandler(download);
        bool ok = request->Send() == 0;
        while (ok && !(request->IsDone() && !request->AreStepsRunning()))
        {
            GetBackgroundWorker()->RunMainThreadCallbacks();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ok = ok && request->GetResultCode() == 0 && download->GetDataSize() == kBodySize;
        request->Release();
        download->Release();
        return ok;
    }

    struct Sink
    {
        std::vector<uint8_t> bytes;
    };

    size_t Write(char* data, size_t size, size_t count, void* user)
    {
        Sink& sink = *static_cast<Sink*>(user);
        sink.bytes.insert(sink.bytes.end(), data, data + size * count);
        return size * count;
    }

    size_t Header(char* data, size_t size, size_t count, void* user)
    {
        // Reserve from the length, as the engine's buffer handler does.
        const size_t length = size * count;
        if (length > 15 && strncasecmp(data, "Content-Length:", 15) == 0)
            static_cast<Sink*>(user)->bytes.reserve(strtoull(data + 15, nullptr, 10));
        return length;
    }

    bool CurlDownload(CURL* easy)
    {
        Sink sink;
        curl_easy_setopt(easy, CURLOPT_URL, g_Server->Url("/body").c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Write);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &sink);
        return curl_easy_perform(easy) == CURLE_OK && sink.bytes.size() == kBodySize;
    }
}

int main()
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    // The server's thread on a core of its own and the downloading threads (the main thread, the
    // job workers) on another, the first two the process may use: left to the scheduler, the web
    // request's transfer shared the server's core in some runs and not in others, and took 56 ms
    // in one run and 83 in the next while curl's took 78 in both.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    sched_getaffinity(0, sizeof(cores), &cores);
    int first = -1, second = -1;
    for (int core = 0; core < CPU_SETSIZE && second < 0; ++core)
        if (CPU_ISSET(core, &cores))
            (first < 0 ? first : second) = core;
    if (second >= 0)
        KeepThreadOnCore(first);
    HttpServer server;
    if (!server.Start())
    {
        std::printf("the loopback server did not start\n");
        return 1;
    }
    if (second >= 0)
        KeepThreadOnCore(second);
    CreateJobSystem();
    InstallWebRequestLayer();
    VeltoWebRequestModuleInitialize();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    g_Server = &server;
    HttpRoute route;
    route.body.assign(kBodySize, 'b');
    server.SetRoute("/body", route);

    // Downloads of 50 to 100 ms in blocks of 8 rounds, at least eight seconds of them, more while
    // the last two blocks lie more than 1.1 times apart.
    CURL* easy = curl_easy_init();
    const AlternatingPlan plan{.warmUp = 2, .roundsPerBlock = 8, .minSeconds = 8.0, .maxSeconds = 14.0, .steady = 1.1};
    const AlternatingResult rounds = TimeAlternatingRounds([&] { return CurlDownload(easy); }, &EngineDownload, RoundClock::kWall, plan);
    curl_easy_cleanup(easy);
    PrintAlternatingRounds("a 64 MiB download, curl easy against the web request", rounds);
    // The curl download's time over the web request's: how many times as fast the web request is.
    const double ratio = rounds.ratio;
    if (std::isfinite(ratio))
    {
        std::printf("web request / curl easy, 64 MiB download with a length over loopback: %.1f ms against %.1f ms (medians), %.2fx as fast\n",
                    1e3 * rounds.secondSeconds, 1e3 * rounds.firstSeconds, ratio);
    }
    ReportGoal("WebRequest", ratio, 0.8, GoalBound::kAtLeast);
    server.Stop();
    VeltoWebRequestModuleCleanup();
    DestroyJobSystem();
    StopEngine();
    return 0;
}
