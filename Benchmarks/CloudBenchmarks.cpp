// 100,000 events of about 200 bytes queued to a cloud service's event queue and archived on its
// job thread in blocks of 300 (a folder per block with its "s" and "e" files), against writing the
// same lines with fwrite, 300 to a file, in a plain loop. The queue's time runs from the first
// event queued until the last block is on disk; the time the caller spends queueing is shown too,
// since the caller never waits for the disk. Prints the ratio of the two throughputs.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Modules/CloudWebServices/CloudEventQueue.h"
#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    const int kEventCount = 100000;
    const int kEventsPerBlock = 300;
    const char* const kHeader = "{\"sessionid\":\"6f1e2a\",\"platform\":\"iPhonePlayer\",\"build_guid\":\"0123456789abcdef\"}";

    std::vector<core::string> g_Lines;
    std::string g_Folder;

    // About 200 bytes each, every one different.
    void MakeLines()
    {
        g_Lines.reserve(kEventCount);
        for (int i = 0; i < kEventCount; ++i)
        {
            char line[256];
            snprintf(line, sizeof(line),
                     "{\"type\":\"analytics.custom.v1\",\"msg\":{\"ts\":%llu,\"name\":\"level_progress\",\"custom_params\":{\"level\":%d,"
                     "\"score\":%d,\"time_in_level\":%d.25,\"coins\":%d},\"sessionid\":\"6f1e2a\",\"t_since_start\":%d}}",
                     1700000000000ull + unsigned(i), i % 40, i * 7, i % 300, i % 1000, i);
            g_Lines.emplace_back(line);
        }
    }

    void RemoveFolderContents(const std::string& folder)
    {
        (void)std::system(("rm -rf '" + folder + "'/*").c_str());
    }

    // The lines of every "e" file below the archive folder.
    long CountArchivedLines(const std::string& folder)
    {
        long lines = 0;
        DIR* archive = opendir(folder.c_str());
        if (archive == nullptr)
            return 0;
        while (dirent* entry = readdir(archive))
        {
            if (entry->d_name[0] == '.')
                continue;
            if (FILE* file = fopen((folder + "/" + entry->d_name + "/e").c_str(), "rb"))
            {
                for (int c; (c = fgetc(file)) != EOF;)
                    lines += c == '\n';
                fclose(file);
            }
        }
        closedir(archive);
        return lines;
    }

    void BM_CloudEventQueueArchive(benchmark::State& state)
    {
        using namespace VeltoEngine::CloudWebService;
        const std::string archive = g_Folder + "/queue";
        (void)mkdir(archive.c_str(), 0755);
        CloudJobScheduler scheduler;
        if (!scheduler.Start())
        {
            state.SkipWithError("the scheduler did not start");
            return;
        }
        double queueSeconds = 0;
        bool checked = false;
        for (auto _ : state)
        {
            DataProducer producer;
            if (!producer.Start(archive.c_str(), &scheduler) || !producer.StartSession(kHeader, kEventsPerBlock, 3600))
            {
                state.SkipWithError("the event queue did not start");
                break;
            }
            // The events as their producers hand them over: made before they are queued.
            state.PauseTiming();
            std::vector<QueuedEvent*> events;
            events.reserve(g_Lines.size());
            for (const core::string& line : g_Lines)
                events.push_back(QueuedEvent::Create(line));
            state.ResumeTiming();

            const auto start = std::chrono::steady_clock::now();
            for (QueuedEvent* event : events)
            {
                if (!producer.Queue(event))
                    state.SkipWithError("an event was refused");
                event->Release();
            }
            queueSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The last block is finished by the job of the last event, or here when none is left.
            (void)producer.EndSession();
            // The job thread runs its jobs in order: once a marker job ran, every event's job
            // (and the block it finished) is done.
            std::atomic<bool> done{false};
            if (!scheduler.ScheduleJob([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &done))
                state.SkipWithError("the marker job was refused");
            while (!done.load())
                std::this_thread::yield();
            (void)producer.Stop();

            state.PauseTiming();
            if (!checked)
            {
                checked = true;
                if (CountArchivedLines(archive) != kEventCount)
                    state.SkipWithError("the archive does not hold every event");
            }
            RemoveFolderContents(archive);
            state.ResumeTiming();
        }
        (void)scheduler.Stop();
        state.SetItemsProcessed(int64_t(state.iterations()) * kEventCount);
        state.counters["queue_ms_per_run"] = benchmark::Counter(queueSeconds * 1000.0 / double(state.iterations()));
    }

    void BM_FwriteBaseline(benchmark::State& state)
    {
        const std::string folder = g_Folder + "/fwrite";
        (void)mkdir(folder.c_str(), 0755);
        for (auto _ : state)
        {
            FILE* file = nullptr;
            for (int i = 0; i < kEventCount; ++i)
            {
                if (i % kEventsPerBlock == 0)
                {
                    if (file != nullptr)
                        fclose(file);
                    file = fopen((folder + "/" + std::to_string(i / kEventsPerBlock)).c_str(), "wb");
                    if (file == nullptr)
                    {
                        state.SkipWithError("fopen failed");
                        return;
                    }
                }
                const core::string& line = g_Lines[size_t(i)];
                fwrite(line.c_str(), 1, line.size(), file);
                fputc('\n', file);
            }
            fclose(file);
            state.PauseTiming();
            RemoveFolderContents(folder);
            state.ResumeTiming();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kEventCount);
    }
}

BENCHMARK(BM_CloudEventQueueArchive)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FwriteBaseline)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    CreateFileSystem();
    char pattern[] = "/tmp/velto-cloud-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    g_Folder = pattern;
    MakeLines();

    InitializeInterleaved(argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double queueRate = reporter.BestRate("BM_CloudEventQueueArchive"), fwriteRate = reporter.BestRate("BM_FwriteBaseline");
    const double ratioFigure = MeasuredRatio(queueRate, fwriteRate);
    if (std::isfinite(ratioFigure))
    {
        std::printf("event queue and archive / fwrite, 100,000 events of about 200 bytes in blocks of 300: %.2fx as fast\n",
                    ratioFigure);
    }
    ReportGoal("Cloud", ratioFigure, 0.5, GoalBound::kAtLeast);
    benchmark::Shutdown();
    g_Lines.clear();
    (void)std::system(("rm -rf '" + g_Folder + "'").c_str());
    DestroyFileSystem();
    StopEngine();
    return 0;
}
