// Downloading a 64 MiB body with a length from the loopback server: a web request with a buffer
// handler, pumped until done, against curl's easy interface writing into memory reserved from the
// length.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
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

    void BM_WebRequestDownload(benchmark::State& state)
    {
        for (auto _ : state)
            if (!EngineDownload())
                state.SkipWithError("the web request failed");
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
        state.SetItemsProcessed(int64_t(state.iterations()));
    }

    void BM_CurlEasyDownloadBaseline(benchmark::State& state)
    {
        CURL* easy = curl_easy_init();
        for (auto _ : state)
            if (!CurlDownload(easy))
                state.SkipWithError("curl failed");
        curl_easy_cleanup(easy);
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
        state.SetItemsProcessed(int64_t(state.iterations()));
    }
}

BENCHMARK(BM_WebRequestDownload)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlEasyDownloadBaseline)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    CreateJobSystem();
    InstallWebRequestLayer();
    VeltoWebRequestModuleInitialize();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    HttpServer server;
    if (!server.Start())
    {
        std::printf("the loopback server did not start\n");
        return 1;
    }
    g_Server = &server;
    HttpRoute route;
    route.body.assign(kBodySize, 'b');
    server.SetRoute("/body", route);

    InitializeInterleaved(argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double engineRate = reporter.BestRate("BM_WebRequestDownload"), curlRate = reporter.BestRate("BM_CurlEasyDownloadBaseline");
    const double ratio = MeasuredRatio(engineRate, curlRate);
    if (std::isfinite(ratio))
    {
        std::printf("web request / curl easy, 64 MiB download with a length over loopback: %.2fx as fast\n",
                    ratio);
    }
    ReportGoal("WebRequest", ratio, 0.8, GoalBound::kAtLeast);
    benchmark::Shutdown();
    server.Stop();
    VeltoWebRequestModuleCleanup();
    DestroyJobSystem();
    StopEngine();
    return 0;
}
