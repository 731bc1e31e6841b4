// 100,000 events of about 200 bytes queued to a cloud service's event queue and archived on its
// job thread in blocks of 300 (a folder per block with its "s" and "e" files), against writing the
// same lines with fwrite, 300 to a file, in a plain loop. The queue's time runs from the first
// event queued until the last block is on disk; the time the caller spends queueing is shown too,
// since the caller never waits for the disk. The two are timed in alternating rounds of one run each
// (wall-clock time: the disk and the job thread count) and the ratio of the throughputs is the
// median of the round pairs' own (that of the best repetitions of each, measured apart, swung between two
// runs of a loaded machine, whose disk other processes share).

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
#include "Benchmarks/AlternatingRounds.h"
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

    using namespace VeltoEngine::CloudWebService;

    // One run of the queue: the seconds from the first event queued until the last block is on disk
    // (the events made before, the archive checked once and emptied after, untimed); not measured
    // where the queue refused anything or lost an event.
    double QueueArchiveRun(CloudJobScheduler& scheduler, double& queueSeconds, bool& checked)
    {
        const std::string archive = g_Folder + "/queue";
        (void)mkdir(archive.c_str(), 0755);
        DataProducer producer;
        if (!producer.Start(archive.c_str(), &scheduler) || !producer.StartSession(kHeader, kEventsPerBlock, 3600))
        {
            std::printf("the event queue did not start\n");
            return kNotMeasured;
        }
        // The events as their producers hand them over: made before they are queued.
        std::vector<QueuedEvent*> events;
        events.reserve(g_Lines.size());
        for (const core::string& line : g_Lines)
            events.push_back(QueuedEvent::Create(line));

        bool ok = true;
        const auto start = std::chrono::steady_clock::now();
        for (QueuedEvent* event : events)
        {
            ok = producer.Queue(event) && ok;
            event->Release();
        }
        const auto queued = std::chrono::steady_clock::now();
        // The last block is finished by the job of the last event, or here when none is left.
        (void)producer.EndSession();
        // The job thread runs its jobs in order: once a marker job ran, every event's job (and the
        // block it finished) is done.
        std::atomic<bool> done{false};
        ok = scheduler.ScheduleJob([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &done) && ok;
        while (ok && !done.load())
            std::this_thread::yield();
        const auto end = std::chrono::steady_clock::now();
        (void)producer.Stop();
        queueSeconds = std::chrono::duration<double>(queued - start).count();

        if (ok && !checked)
        {
            checked = true;
            if (CountArchivedLines(archive) != kEventCount)
            {
                std::printf("the archive does not hold every event\n");
                ok = false;
            }
        }
        RemoveFolderContents(archive);
        if (!ok)
            std::printf("an event or the marker job was refused, or an event was lost\n");
        return ok ? std::chrono::duration<double>(end - start).count() : kNotMeasured;
    }

    // The same lines with fwrite, 300 to a file; the files removed after, untimed.
    double FwriteRun()
    {
        const std::string folder = g_Folder + "/fwrite";
        (void)mkdir(folder.c_str(), 0755);
        const auto start = std::chrono::steady_clock::now();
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
                    std::printf("fopen failed\n");
                    return kNotMeasured;
                }
            }
            const core::string& line = g_Lines[size_t(i)];
            fwrite(line.c_str(), 1, line.size(), file);
            fputc('\n', file);
        }
        fclose(file);
        const auto end = std::chrono::steady_clock::now();
        RemoveFolderContents(folder);
        return std::chrono::duration<double>(end - start).count();
    }
}

int main()
{
    if (!StartEngine(EngineStartProfile::kCore))
        return ReportUnmeasured("Cloud", 0.5, GoalBound::kAtLeast);
    CreateFileSystem();
    char pattern[] = "/tmp/velto-cloud-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return ReportUnmeasured("Cloud", 0.5, GoalBound::kAtLeast);
    g_Folder = pattern;
    MakeLines();

    double ratioFigure = kNotMeasured;
    VeltoEngine::CloudWebService::CloudJobScheduler scheduler;
    if (!scheduler.Start())
        std::printf("the scheduler did not start\n");
    else
    {
        std::vector<double> queueSeconds;
        bool checked = false;
        const AlternatingPlan plan{.roundsPerBlock = 7, .maxBlocks = 6, .minSeconds = 6.0};
        const AlternatingResult rounds = TimeAlternatingRoundsTimedBySides(
            &FwriteRun,
            [&] {
                double queued = 0;
                const double seconds = QueueArchiveRun(scheduler, queued, checked);
                queueSeconds.push_back(queued);
                return seconds;
            },
            plan);
        (void)scheduler.Stop();
        PrintAlternatingRounds("fwrite against the event queue and archive, one run of 100,000 events each a round", rounds);
        // The times' ratio, fwrite's over the queue's, is the queue's throughput over fwrite's.
        ratioFigure = rounds.ratio;
        if (std::isfinite(ratioFigure))
        {
            std::printf("the caller's time queueing 100,000 events: %.1f ms (the median run)\n",
                        1e3 * alternating_rounds::Median(queueSeconds));
            std::printf("event queue and archive / fwrite, 100,000 events of about 200 bytes in blocks of 300: %.2fx as fast\n",
                        ratioFigure);
        }
    }
    ReportGoal("Cloud", ratioFigure, 0.5, GoalBound::kAtLeast);
    g_Lines.clear();
    (void)std::system(("rm -rf '" + g_Folder + "'").c_str());
    DestroyFileSystem();
    StopEngine();
    return 0;
}
