// Loading 10,000 engine game objects, each with its transform (20,000 objects), from one serialized file
// through the persistent manager (read, integrated and woken), against producing and registering the
// same 20,000 objects with no file and no reading at all. Prints the ratio of the two times: what the
// load costs on top of creating the objects.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    const int kGameObjectCount = 10000;

    struct Fixture
    {
        std::string folder;
        std::string path;

        Fixture()
        {
            // The object model as the loading tests start it, game objects and transforms unwatched.
            PersistentTestEnvironment(false).SetUp();
            SetEventRecording(false);
            char pattern[] = "/tmp/velto-bench-XXXXXX";
            folder = mkdtemp(pattern);
            path = folder + "/level0";
            serializedwriter::SerializedFileWriter writer;
            for (int i = 0; i < kGameObjectCount; ++i)
            {
                GameObject* gameObject = MakeGameObject(("object" + std::to_string(i % 100)).c_str(), float(i), 1, 2);
                writer.AddObject(*gameObject, 2 * i + 1);
                writer.AddObject(*TransformOf(gameObject), 2 * i + 2);
            }
            if (!writer.WriteFile(path))
                abort();
            DeleteAllObjects();
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        ~Fixture()
        {
            DestroyAsyncReadManager();
            DestroyFileSystem();
            unlink(path.c_str());
            rmdir(folder.c_str());
        }
    };

    Fixture& Get()
    {
        static Fixture fixture;
        return fixture;
    }

    double gLoadTime = 0, gProduceTime = 0;

    void BM_LoadFileThroughPersistentManager(benchmark::State& state)
    {
        Fixture& f = Get();
        size_t loaded = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            CreatePersistentManager();
            InstallPersistentLayer();
            state.ResumeTiming();
            if (!GetPersistentManager()->LoadFileCompletely(f.path.c_str()))
                state.SkipWithError("load failed");
            state.PauseTiming();
            loaded = GetRegisteredObjectCount();
            DeleteAllObjects();
            DestroyPersistentManager();
            state.ResumeTiming();
        }
        if (loaded != size_t(2 * kGameObjectCount))
            state.SkipWithError("wrong object count");
        state.counters["objects"] = double(loaded);
    }

    // The baseline: only producing and registering the same objects, with no file and no reading.
    void BM_ProduceAndRegisterOnly(benchmark::State& state)
    {
        Get();
        for (auto _ : state)
        {
            for (int i = 0; i < kGameObjectCount; ++i)
            {
                ProduceObjectFromType(nullptr, TYPEOF(GameObject), 2 + 4 * i, kMemBaseObject, kCreateObjectDefault);
                ProduceObjectFromType(nullptr, TYPEOF(Transform), 4 + 4 * i, kMemBaseObject, kCreateObjectDefault);
            }
            state.PauseTiming();
            DeleteAllObjects();
            state.ResumeTiming();
        }
    }

    // Keeps the time of each benchmark for the ratio printed at the end.
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs)
            {
                const bool aggregate = run.run_type == Run::RT_Aggregate;
                if (aggregate && run.aggregate_name != "median")
                    continue;
                double* time = nullptr;
                if (run.run_name.function_name == "BM_LoadFileThroughPersistentManager")
                    time = &gLoadTime;
                else if (run.run_name.function_name == "BM_ProduceAndRegisterOnly")
                    time = &gProduceTime;
                if (time != nullptr && (aggregate || *time == 0))
                    *time = run.GetAdjustedRealTime();
            }
            ConsoleReporter::ReportRuns(runs);
        }
    };
}

BENCHMARK(BM_ProduceAndRegisterOnly)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_LoadFileThroughPersistentManager)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

int main(int argc, char** argv)
{
    // Started the way the runtime starts: this thread is the main thread, with its allocators.
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    InitializeInterleaved(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ratio = MeasuredRatio(gLoadTime, gProduceTime);
    if (std::isfinite(ratio))
        printf("persistent manager load / produce and register: %.1fx\n", ratio);
    ReportGoal("Serialize", ratio, 3, GoalBound::kAtMost);
    benchmark::Shutdown();
    return 0;
}
