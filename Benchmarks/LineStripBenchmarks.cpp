// The strips of 1,000 camera-facing lines of 64 positions each. The engine's path: one job per line
// on up to 3 worker threads (one fewer than the cores the process may use, each job holding
// references on its line's blocks), all writing one chunk of the dynamic vertex buffer of a real
// headless ES device. The baseline: the same builder called for each line in turn on one thread, into
// plain memory. Each iteration times the baseline, then the jobs, so both see the same machine load;
// the first iteration also checks that both wrote the same bytes. The goal on the median of the
// iterations' own speed-ups (that of the best times, printed beside it, swung between two runs of a
// loaded machine) follows the threads that run the jobs (the workers and the main thread): 2 times as fast on
// four, and on fewer what the same share of parallel work gives (1.5 on two).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/HeadlessGLESDevice.h"
#include "Benchmarks/SpeedUpRuns.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineStrip.h"
#include "Runtime/Graphics/LineStripJobs.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    const int kLineCount = 1000;
    const int kPositionCount = 64;
    const int kMostWorkers = 3;
    const double kSpeedUpOnFourThreads = 2.0;

    GfxDevice* s_Device = nullptr;

    struct Line
    {
        LineParameters* parameters;
        LinePositions* positions;
        uint32_t vertexCount;
        size_t plainOffset;
    };

    struct Scene
    {
        std::vector<Line> lines;
        Matrix4x4f view;
        Matrix4x4f cameraToWorld;
        std::vector<uint8_t> plain;

        Scene()
        {
            view.SetTranslate(Vector3f(0, 0, -20));
            cameraToWorld.SetTranslate(Vector3f(0, 0, 20));
            size_t offset = 0;
            for (int i = 0; i < kLineCount; ++i)
            {
                Line line;
                line.parameters = LineParameters::Create(kMemDefault);
                line.parameters->widthMultiplier = 0.05f + 0.001f * float(i % 50);
                const Keyframe keys[2] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.3f)};
                line.parameters->widthCurve.Assign(keys, keys + 2);
                const GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
                line.parameters->colorGradient.SetColorKeys(colors, 2);
                line.positions = LinePositions::Create(kMemDefault);
                // A wavy line, a little different for each renderer.
                for (int k = 0; k < kPositionCount; ++k)
                {
                    const float t = float(k) / float(kPositionCount - 1);
                    line.positions->data.push_back(Vector3f(-8.0f + 16.0f * t, std::sin(t * 12.0f + float(i)) * 2.0f, std::cos(t * 7.0f + float(i)) * 3.0f));
                }
                line.vertexCount = uint32_t(LineStripVertexCount(kPositionCount, false, *line.parameters));
                line.plainOffset = offset;
                offset += size_t(line.vertexCount) * kLineVertexStride;
                lines.push_back(line);
            }
            plain.resize(offset);
        }

        ~Scene()
        {
            for (Line& line : lines)
            {
                line.parameters->Release();
                line.positions->Release();
            }
        }

        void BuildSerial()
        {
            for (const Line& line : lines)
                BuildLineStrip(plain.data() + line.plainOffset, *line.parameters, view, cameraToWorld, line.positions->data.data(), kPositionCount, false);
        }

        // Schedules one job per line into one chunk; answers the chunk and each line's byte offset.
        DynamicVBOChunkHandle ScheduleJobs(std::vector<uint32_t>& offsets)
        {
            LineStripJobBatch batch(kLineCount);
            for (size_t i = 0; i < lines.size(); ++i)
            {
                const Line& line = lines[i];
                LineStripJob& job = batch.Add(line.vertexCount, false, &offsets[i]);
                job.parameters = line.parameters;
                line.parameters->AddRef();
                job.positions = line.positions;
                line.positions->AddRef();
                job.pointCount = kPositionCount;
                job.lineSpace = view;
                job.outputMatrix = cameraToWorld;
            }
            DynamicVBOChunkHandle chunk;
            batch.Schedule(*s_Device, &chunk);
            return chunk;
        }
    };

    typedef std::chrono::steady_clock Clock;

    double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

    void BM_LineStripJobsAgainstOneThread(benchmark::State& state)
    {
        CreateJobQueue("Velto Job System", "Worker Thread", WorkersOnUsableCores(kMostWorkers));
        Scene scene;
        std::vector<uint32_t> offsets(kLineCount);
        SpeedUpTimes times;
        double bestScheduling = 1e9;
        bool checked = false;
        for (auto _ : state)
        {
            DynamicVBO::AdvanceFrame();
            const Clock::time_point start = Clock::now();
            scene.BuildSerial();
            benchmark::DoNotOptimize(scene.plain.data());
            const Clock::time_point middle = Clock::now();
            const DynamicVBOChunkHandle chunk = scene.ScheduleJobs(offsets);
            const Clock::time_point scheduled = Clock::now();
            s_Device->WaitForPendingGeometryJobs();
            const Clock::time_point end = Clock::now();

            if (chunk.vbPtr == nullptr)
            {
                state.SkipWithError("the device gave no dynamic-VBO chunk");
                break;
            }
            if (!checked)
            {
                for (size_t i = 0; i < scene.lines.size(); ++i)
                {
                    const Line& line = scene.lines[i];
                    if (std::memcmp(scene.plain.data() + line.plainOffset, static_cast<const uint8_t*>(chunk.vbPtr) + offsets[i],
                                    size_t(line.vertexCount) * kLineVertexStride) != 0)
                    {
                        state.SkipWithError("a job wrote other vertices than the builder on one thread");
                        break;
                    }
                }
                checked = true;
            }
            s_Device->EndDynamicVBOGeometryJobs();
            s_Device->FinishDynamicVBOFrame(DynamicVBO::GetMainThreadFrame());

            const double serial = Seconds(start, middle), parallel = Seconds(middle, end);
            state.SetIterationTime(parallel);
            times.Add(serial, parallel);
            bestScheduling = std::min(bestScheduling, Seconds(middle, scheduled));
        }
        times.WriteCounters(state, GetJobQueueThreadCount());
        state.counters["scheduling_best_us"] = bestScheduling * 1e6;
        state.SetItemsProcessed(state.iterations() * kLineCount);
        s_Device->EndAllGeometryJobs();
        DestroyJobSystem();
    }

    BENCHMARK(BM_LineStripJobsAgainstOneThread)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);
}

int main(int argc, char** argv)
{
    // The workers the jobs would run on, for the goal line of a run that measured nothing.
    const int workers = WorkersOnUsableCores(kMostWorkers);
    const std::string ownGoal = WorkersGoalName("LineStrip", workers);
    // Started the way the runtime starts: this thread is the main thread, with its allocators.
    if (benchmark_goal::UsableCores() < 2)
    {
        printf("one core: the jobs have no second core to run on, nothing to measure\n");
        return ReportUnmeasured(ownGoal, SpeedUpGoalOnThreads(kSpeedUpOnFourThreads, workers + 1), GoalBound::kAtLeast);
    }
    if (!StartEngine(EngineStartProfile::kCore))
        return ReportUnmeasured(ownGoal, SpeedUpGoalOnThreads(kSpeedUpOnFourThreads, workers + 1), GoalBound::kAtLeast);
    InstallEGLLayer();
    InitializeShaderPropertyNames();
    s_Device = CreateHeadlessGLESDevice();
    if (s_Device == nullptr)
        return ReportUnmeasured(ownGoal, SpeedUpGoalOnThreads(kSpeedUpOnFourThreads, workers + 1), GoalBound::kAtLeast);
    SetGfxDeviceForTests(s_Device);

    benchmark::Initialize(&argc, argv);
    SpeedUpReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool ok = !reporter.failed && !reporter.results.empty();
    if (reporter.results.empty())
        ReportGoal(ownGoal, kNotMeasured, SpeedUpGoalOnThreads(kSpeedUpOnFourThreads, workers + 1), GoalBound::kAtLeast);
    for (const SpeedUpResult& r : reporter.results)
    {
        const double required = SpeedUpGoalOnThreads(kSpeedUpOnFourThreads, r.workers + 1);
        printf("1,000 line strips of 64 positions: jobs on %d worker%s + main thread (%d cores) %.0f us, one thread %.0f us: %.2fx as fast "
               "(mean times: %.2fx); the median iteration %.2fx as fast\n",
               r.workers, r.workers == 1 ? "" : "s", benchmark_goal::UsableCores(), r.parallelBest, r.serialBest, r.speedUpBest, r.speedUpMean,
               r.speedUpMedian);
        ReportGoal(WorkersGoalName("LineStrip", r.workers), r.speedUpMedian, required, GoalBound::kAtLeast);
    }

    SetGfxDeviceForTests(nullptr);
    DestroyHeadlessGLESDevice(s_Device);
    return ok ? 0 : 1;
}
