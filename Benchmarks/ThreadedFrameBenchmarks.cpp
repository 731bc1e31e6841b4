// The first-frame benchmark's 1,000 quads (the sample's "Quad" copied into a 40 x 25 grid over the
// main camera's view) through the render manager's on-screen cameras, with a threaded device client
// in front of the OpenGL ES device on Mesa, against the same frame drawn directly through the device.
// Each stack runs in a child process of its own (the engine starts once per process), twice, in turn.
// A frame is RenderDisplayCameras(0), PresentFrame and FinishRendering (glFinish). Printed, as wall
// time per frame against the direct frame: the main thread's recording (RenderDisplayCameras and
// PresentFrame; expected at most 0.75x) and the whole frame until the worker has executed the present
// and the glFinish (expected at most 1.0x).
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
        double direct = 0, recording = 0, whole = 0;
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
            benchmark::RegisterBenchmark("BM_DirectFrame", &BM_DirectFrame)->Iterations(20)->Repetitions(5)->UseRealTime();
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
        best.recording = BestOf(best.recording, client.recording);
        best.whole = BestOf(best.whole, client.whole);
    }
    if (best.direct == 0 || best.recording == 0 || best.whole == 0)
    {
        std::printf("a stack did not run: nothing to compare\n");
        return 1;
    }
    const double recording = best.recording / best.direct, whole = best.whole / best.direct;
    std::printf("1,000 quads, wall-clock time a frame: %.2f ms drawn directly; through the threaded client %.2f ms on the main thread "
                "(%.2fx the direct frame%s) and %.2f ms until the worker executed the present and glFinish (%.2fx%s)\n",
                1e3 * best.direct, 1e3 * best.recording, recording, recording <= 0.75 ? "" : ", above the expected 0.75x", 1e3 * best.whole,
                whole, whole <= 1.0 ? "" : ", above the expected 1.0x");
    ReportGoal("ThreadedFrame 1", recording, 0.75, GoalBound::kAtMost);
    ReportGoal("ThreadedFrame 2", whole, 1.0, GoalBound::kAtMost);
    return 0;
}
