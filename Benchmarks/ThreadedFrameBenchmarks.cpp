// The first-frame benchmark's 1,000 quads (the sample's "Quad" copied into a 40 x 25 grid over the
// main camera's view) through the render manager's on-screen cameras, with a threaded device client
// in front of the OpenGL ES device on Mesa, against the same frame drawn directly through the device.
// Each stack runs in a child process of its own (the engine starts once per process), twice, in turn.
// A frame is RenderDisplayCameras(0), PresentFrame and FinishRendering (glFinish). Two goals, each on
// wall time per frame against the same span of the direct path: the main thread's part, from the
// frame's start until RenderDisplayCameras and PresentFrame return (the threaded client records, the
// direct device issues to the driver; on both the finish that follows is waited for outside the timed
// part), expected at most 0.75x; and the whole frame until the worker has executed the present and
// the glFinish, against the whole direct frame with its glFinish, expected at most 1.0x.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AppShell/Tests/ThreadedClientPlayer.h"
#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"

namespace
{
    void BM_DirectFrame(benchmark::State& state)
    {
        GfxDevice& device = GetGfxDevice();
        for (auto _ : state)
        {
            GetRenderManager()->RenderDisplayCameras(0);
            device.PresentFrame();
            device.FinishRendering();
        }
    }

    // The main thread's part of the direct frame: the same span as the client's recording, the
    // driver's finish waited for outside the timed part.
    void BM_DirectIssue(benchmark::State& state)
    {
        GfxDevice& device = GetGfxDevice();
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            GetRenderManager()->RenderDisplayCameras(0);
            device.PresentFrame();
            const auto issued = std::chrono::steady_clock::now();
            device.FinishRendering();
            state.SetIterationTime(std::chrono::duration<double>(issued - start).count());
        }
    }

    // The main thread's part: the frame recorded into the stream; the worker's execution is waited
    // for outside the timed part, so that every frame starts with an idle worker.
    void BM_ClientRecording(benchmark::State& state)
    {
        GfxDevice& device = GetGfxDevice();
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            GetRenderManager()->RenderDisplayCameras(0);
            device.PresentFrame();
            const auto recorded = std::chrono::steady_clock::now();
            device.FinishRendering();
            state.SetIterationTime(std::chrono::duration<double>(recorded - start).count());
        }
    }

    void BM_ClientWholeFrame(benchmark::State& state)
    {
        GfxDevice& device = GetGfxDevice();
        for (auto _ : state)
        {
            GetRenderManager()->RenderDisplayCameras(0);
            device.PresentFrame();
            device.FinishRendering();  // waits until the worker has executed the present and the glFinish
        }
    }

    struct ThreadedFrameTimes
    {
        double direct = 0, directIssue = 0, recording = 0, whole = 0;
    };

    // In the child: the player on the stack, the grid, the stack's benchmarks; answers the times.
    std::vector<uint8_t> RunThreadedFrameStack(int argc, char** argv, ThreadedClientPlayerStack stack)
    {
        ThreadedClientPlayer player(VELTO_SAMPLE_ONE_SCENE_BUNDLE, stack);
        if (!player.Started() || GetRenderManager() == nullptr || !BuildThreadedPlayerQuadGrid())
        {
            std::printf("the player did not start on the sample with its grid (stack %d)\n", int(stack));
            return {};
        }
        if (stack == kPlayerStackDirect)
        {
            benchmark::RegisterBenchmark("BM_DirectFrame", &BM_DirectFrame)->Iterations(20)->Repetitions(5)->UseRealTime();
            benchmark::RegisterBenchmark("BM_DirectIssue", &BM_DirectIssue)->Iterations(20)->Repetitions(5)->UseManualTime();
        }
        else
        {
            benchmark::RegisterBenchmark("BM_ClientRecording", &BM_ClientRecording)->Iterations(20)->Repetitions(5)->UseManualTime();
            benchmark::RegisterBenchmark("BM_ClientWholeFrame", &BM_ClientWholeFrame)->Iterations(20)->Repetitions(5)->UseRealTime();
        }
        benchmark::Initialize(&argc, argv);
        BestRateReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        ThreadedFrameTimes times;
        times.direct = reporter.BestWallSeconds("BM_DirectFrame");
        times.directIssue = reporter.BestWallSeconds("BM_DirectIssue");
        times.recording = reporter.BestWallSeconds("BM_ClientRecording");
        times.whole = reporter.BestWallSeconds("BM_ClientWholeFrame");
        std::vector<uint8_t> bytes(sizeof(times));
        std::memcpy(bytes.data(), &times, sizeof(times));
        return bytes;
    }

    ThreadedFrameTimes RunThreadedFrameStackInChild(int argc, char** argv, ThreadedClientPlayerStack stack)
    {
        const std::vector<uint8_t> bytes = RunInChildProcess([&] { return RunThreadedFrameStack(argc, argv, stack); });
        ThreadedFrameTimes times;
        if (bytes.size() == sizeof(times))
            std::memcpy(&times, bytes.data(), sizeof(times));
        return times;
    }

    double BestOf(double a, double b) { return a == 0 ? b : (b == 0 ? a : std::min(a, b)); }
}

int main(int argc, char** argv)
{
    ThreadedFrameTimes best;
    for (int round = 0; round < 2; ++round)
    {
        const ThreadedFrameTimes direct = RunThreadedFrameStackInChild(argc, argv, kPlayerStackDirect);
        const ThreadedFrameTimes client = RunThreadedFrameStackInChild(argc, argv, kPlayerStackThreadedClient);
        best.direct = BestOf(best.direct, direct.direct);
        best.directIssue = BestOf(best.directIssue, direct.directIssue);
        best.recording = BestOf(best.recording, client.recording);
        best.whole = BestOf(best.whole, client.whole);
    }
    if (best.direct == 0 || best.directIssue == 0 || best.recording == 0 || best.whole == 0)
    {
        std::printf("a stack did not run: nothing to compare\n");
        return 1;
    }
    const double recording = best.recording / best.directIssue, whole = best.whole / best.direct;
    std::printf("1,000 quads, wall-clock time a frame on the main thread until the frame is handed on: %.2f ms recorded by the threaded client, "
                "%.2f ms issued directly: the recording takes %.2fx the direct issue\n",
                1e3 * best.recording, 1e3 * best.directIssue, recording);
    std::printf("the whole frame until the present and glFinish executed: %.2f ms through the threaded client, %.2f ms directly: %.2fx the direct "
                "frame\n",
                1e3 * best.whole, 1e3 * best.direct, whole);
    ReportGoal("ThreadedFrame 1", recording, 0.75, GoalBound::kAtMost);
    ReportGoal("ThreadedFrame 2", whole, 1.0, GoalBound::kAtMost);
    return 0;
}
