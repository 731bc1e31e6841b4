// The water sample's frame on a real headless ES context (Mesa) at 1280 x 720: the player started on
// the water sample as main starts it, with the standard assets' scripts registered. Measured: the
// frame through the render manager (RenderDisplayCameras(0), then glFinish) with the water surface in
// its full mode, which renders the scene twice more (mirrored, and below the water) into its 256 x 256
// textures before the water is drawn. Baseline: the same frames with the surface asking for its
// simple mode, as the plain water sample's surface does. The ratio of the best processor times of the
// drawing thread is printed, and that of the wall-clock times with the rasterizer's threads; the full
// mode is expected within 3.2 times the plain one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/PlayerGridFrame.h"
#include "GameScripts/StandardAssets/StandardAssets.h"
#include "GameScripts/StandardAssets/WaterSurface.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    WaterSurface* s_Surface = nullptr;

    void WaterFrames(benchmark::State& state, WaterRenderMode mode)
    {
        s_Surface->requestedMode = mode;
        RenderManager& manager = *GetRenderManager();
        auto finish = reinterpret_cast<PFNGLFINISHPROC>(static_cast<GfxDeviceGLES&>(GetGfxDevice()).GetApi().GetEntry(kGL_glFinish));
        manager.RenderDisplayCameras(0);  // the mode's textures made before the timing
        finish();
        for (auto _ : state)
        {
            manager.RenderDisplayCameras(0);
            finish();
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_WaterFullFrame(benchmark::State& state) { WaterFrames(state, WaterRenderMode::Refractive); }
    void BM_WaterPlainFrame(benchmark::State& state) { WaterFrames(state, WaterRenderMode::Simple); }

    // The surface script on "Water".
    WaterSurface* FindWaterSurface()
    {
        GameObject* water = gridframe::FindGameObject("Water");
        if (water == nullptr)
            return nullptr;
        for (size_t i = 0; i < water->GetComponentCount(); ++i)
            if (auto* behaviour = dynamic_cast<MonoBehaviour*>(water->GetComponentPtrAtIndex(i)))
                if (auto* instance = reinterpret_cast<WaterSurface*>(behaviour->GetInstance()))
                    return instance;
        return nullptr;
    }
}

int main(int argc, char** argv)
{
    RegisterStandardAssetsScripts();  // the water surface, in the game's assembly, as the player registers it
    HeadlessPlayer player(VELTO_WATER_SCENE_BUNDLE);
    const char* failure = nullptr;
    if (!player.Started())
        failure = "the player did not start on the water sample";
    else if (GetRenderManager() == nullptr || (s_Surface = FindWaterSurface()) == nullptr)
        failure = "the water sample's surface or render manager is missing";
    if (failure != nullptr)
    {
        std::printf("%s\n", failure);
        std::fflush(stdout);
        return 1;
    }

    benchmark::RegisterBenchmark("BM_WaterFullFrame", &BM_WaterFullFrame)->Iterations(20)->Repetitions(5);
    benchmark::RegisterBenchmark("BM_WaterPlainFrame", &BM_WaterPlainFrame)->Iterations(20)->Repetitions(5);
    InitializeInterleaved(argc, argv);
    gridframe::FrameTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double full = reporter.BestRate("BM_WaterFullFrame"), plain = reporter.BestRate("BM_WaterPlainFrame");
    const double ratio = MeasuredRatio(plain, full);
    if (std::isfinite(ratio))
    {
        std::printf("the water sample at 1280 x 720, processor time of the drawing thread: %.2f ms a frame in the full mode against %.2f ms "
                    "in the simple mode: %.2fx the time\n",
                    1e3 / full, 1e3 / plain, ratio);
    }
    ReportGoal("StandardAssets", ratio, 3.2, GoalBound::kAtMost);
    const double fullWall = reporter.BestWallSeconds("BM_WaterFullFrame"), plainWall = reporter.BestWallSeconds("BM_WaterPlainFrame");
    if (fullWall > 0 && plainWall > 0)
        std::printf("wall-clock time with the rasterizer's threads: %.2f ms against %.2f ms: %.2fx\n", 1e3 * fullWall, 1e3 * plainWall,
                    fullWall / plainWall);
    return 0;
}
