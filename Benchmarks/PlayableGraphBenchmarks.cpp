// 1,000 job-safe graphs of ten native playables each (a mixer over nine leaves). The engine's path:
// the director's DirectorUpdate row advancing them, one job per graph on up to 3 worker threads (one
// fewer than the cores the process may use). The
// baseline: the same graphs traversed one after the other on the main thread with Traverse. Each
// iteration times the baseline, then the row, so both see the same machine load; the first
// iteration also checks that both advanced every leaf by the same time. The median of the
// iterations' own speed-ups is printed against its goal (that of the best times, printed beside it,
// swung between two runs of a loaded machine: the two bests fall in different stretches): at least 1.5 times as fast on four threads, and on fewer what
// the same share of parallel work gives.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/SpeedUpRuns.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    const int kGraphCount = 1000;
    const int kLeafCount = 9;
    const int kWorkers = 3;
    const double kRequiredSpeedUp = 1.5;
    const float kDelta = 1.0f / 60.0f;

    class CountingOutput : public PlayableOutput
    {
    public:
        explicit CountingOutput(PlayableGraph* graph) : PlayableOutput(graph, 0) {}
        int32_t GetPlayableKind() const override { return kPlayableKindAny; }
        void AppendRowCallbacks(dynamic_array<PlayableRowCallbackPair>&) override {}
        void OnSourceTopologyChanged() override {}
        void Destroy() override { ReleaseOutput(); }
    };

    struct Scene
    {
        std::vector<PlayableGraph*> graphs;
        std::vector<Playable*> firstLeaves;

        Scene()
        {
            DirectorManager& director = *GetDirectorManager();
            for (int g = 0; g < kGraphCount; ++g)
            {
                PlayableGraph* graph = director.CreateGraph("bench");
                graph->SetTimeSource(kGraphTimeScaled);
                Playable* mixer = graph->CreatePlayable<Playable>(nullptr, kPlayableKindAny);
                for (int i = 0; i < kLeafCount; ++i)
                {
                    Playable* leaf = graph->CreatePlayable<Playable>(nullptr, kPlayableKindAny);
                    leaf->SetSpeed(1.0 + 0.1 * i);
                    (void)graph->Connect(leaf, mixer, -1, -1);
                    mixer->SetInputWeight(i, 1.0f / kLeafCount);
                    if (i == 0)
                        firstLeaves.push_back(leaf);
                }
                auto* output = new (AllocateDirectorObject(sizeof(CountingOutput))) CountingOutput(graph);
                graph->AddOutput(*output);
                (void)output->SetSourcePlayable(mixer);
                graph->Play();
                graphs.push_back(graph);
            }
            director.ProcessCommands();
            director.GetFrameClock().delta = kDelta;
        }

        ~Scene()
        {
            for (PlayableGraph* graph : graphs)
                GetDirectorManager()->DestroyGraph(graph->GetHandle());
            GetDirectorManager()->ProcessCommands();
        }

        void NextFrame()
        {
            for (PlayableGraph* graph : graphs)
                graph->IncrementFrameCounter();
        }

        void TraverseSerial()
        {
            for (PlayableGraph* graph : graphs)
                graph->Traverse(kTraversalUpdate, 0, 0, false, kDelta);
        }
    };

    typedef std::chrono::steady_clock Clock;
    double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

    void BM_DirectorRowAgainstSerialTraversal(benchmark::State& state)
    {
        CreateJobQueue("Velto Job System", "Worker Thread", WorkersOnUsableCores(kWorkers));
        CreateDirectorManager();
        SpeedUpTimes times;
        {
            Scene scene;
            if (GetDirectorManager()->GetJobListSize(kDirectorUpdate) != kGraphCount)
                state.SkipWithError("the graphs are not all in the row's job list");
            bool checked = false;
            for (auto _ : state)
            {
                scene.NextFrame();
                const double before = scene.firstLeaves[0]->GetTime();
                const Clock::time_point start = Clock::now();
                scene.TraverseSerial();
                const Clock::time_point middle = Clock::now();
                const double serialStep = scene.firstLeaves[0]->GetTime() - before;
                scene.NextFrame();
                const Clock::time_point rowStart = Clock::now();
                GetDirectorManager()->UpdateRow(kDirectorUpdate);
                const Clock::time_point end = Clock::now();
                if (!checked)
                {
                    for (Playable* leaf : scene.firstLeaves)
                        if (leaf->GetTime() != scene.firstLeaves[0]->GetTime())
                            state.SkipWithError("the row advanced the graphs unevenly");
                    if (scene.firstLeaves[0]->GetTime() - before <= serialStep * 1.999)
                        state.SkipWithError("the row did not advance the graphs as the serial traversal did");
                    checked = true;
                }
                const double serial = Seconds(start, middle), parallel = Seconds(rowStart, end);
                state.SetIterationTime(parallel);
                times.Add(serial, parallel);
            }
        }
        times.WriteCounters(state, GetJobQueueThreadCount());
        state.SetItemsProcessed(state.iterations() * kGraphCount);
        DestroyDirectorManager();
        DestroyJobSystem();
    }

    BENCHMARK(BM_DirectorRowAgainstSerialTraversal)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);
}

int main(int argc, char** argv)
{
    // The workers the jobs would run on, for the goal line of a run that measured nothing.
    const int workers = WorkersOnUsableCores(kWorkers);
    const std::string ownGoal = WorkersGoalName("PlayableGraph", workers);
    if (benchmark_goal::UsableCores() < 2)
    {
        printf("one core: the jobs have no second core to run on, nothing to measure\n");
        return ReportUnmeasured(ownGoal, SpeedUpGoalOnThreads(kRequiredSpeedUp, workers + 1), GoalBound::kAtLeast);
    }
    // Started the way the runtime starts: this thread is the main thread, with its allocators.
    if (!StartEngine(EngineStartProfile::kCore))
        return ReportUnmeasured(ownGoal, SpeedUpGoalOnThreads(kRequiredSpeedUp, workers + 1), GoalBound::kAtLeast);
    benchmark::Initialize(&argc, argv);
    SpeedUpReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool ok = !reporter.failed && !reporter.results.empty();
    if (reporter.results.empty())
        ReportGoal(ownGoal, kNotMeasured, SpeedUpGoalOnThreads(kRequiredSpeedUp, workers + 1), GoalBound::kAtLeast);
    for (const SpeedUpResult& r : reporter.results)
    {
        printf("1,000 graphs of ten playables: DirectorUpdate row on %d worker%s + main thread (%d cores) %.0f us, Traverse one after the other "
               "%.0f us: %.2fx as fast (mean times: %.2fx); the median iteration %.2fx as fast\n",
               r.workers, r.workers == 1 ? "" : "s", benchmark_goal::UsableCores(), r.parallelBest, r.serialBest, r.speedUpBest, r.speedUpMean,
               r.speedUpMedian);
        ReportGoal(WorkersGoalName("PlayableGraph", r.workers), r.speedUpMedian,
                   SpeedUpGoalOnThreads(kRequiredSpeedUp, r.workers + 1), GoalBound::kAtLeast);
    }
    return ok ? 0 : 1;
}
