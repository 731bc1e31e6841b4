// The deferred sample's quad copied into the 1,000-quad grid of the first-frame benchmark, lit by 16
// point lights spread over the grid (the sample's own point light and 15 copies, halos off). Measured:
// the frame through the render manager (RenderDisplayCameras(0), then glFinish) with the main camera
// on the deferred shading path, against the same frame on the forward path, where every light that
// touches a quad is one more additive pass of it. The goal reads the wall-clock time of the whole frame,
// the rasterizer's threads and the glFinish included (the paths give the rasterizer different work:
// the drawing thread's time alone leaves out the G-buffer's and the lights' pixels): the deferred frame
// is expected at most 0.8 times the forward one. The drawing thread's processor times are printed
// beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/PlayerGridFrame.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"

namespace
{
    constexpr int kDeferredLightColumns = 4, kDeferredLightRows = 4;
    constexpr double kDeferredExpected = 0.8;

    Camera* s_DeferredCamera = nullptr;

    // The sample's point light and 15 copies of it over a 4 x 4 grid of the camera's view, a little
    // before the quads, each reaching its neighbours.
    bool SpreadDeferredLights()
    {
        GameObject* original = nullptr;
        std::vector<Object*> lights;
        Object::CollectObjectsOfType(TYPEOF(Light), lights, false);
        for (Object* object : lights)
            if (static_cast<Light*>(object)->GetLightData().m_Type == kLightPoint)
                original = &static_cast<Light*>(object)->GetGameObject();
        if (original == nullptr || s_DeferredCamera == nullptr)
            return false;
        const float depth = 4.5f;
        const Vector3f low = s_DeferredCamera->ViewportToWorldPoint(Vector3f(0, 0, depth));
        const Vector3f high = s_DeferredCamera->ViewportToWorldPoint(Vector3f(1, 1, depth));
        const float cellWidth = (high.x - low.x) / kDeferredLightColumns, cellHeight = (high.y - low.y) / kDeferredLightRows;
        for (int i = 0; i < kDeferredLightColumns * kDeferredLightRows; ++i)
        {
            GameObject* copy = original;
            if (i > 0)
            {
                Object* clone = InstantiateObject(*original, Vector3f::zero, Quaternionf::identity);
                if (clone == nullptr)
                    return false;
                copy = static_cast<GameObject*>(clone);
            }
            Light& light = *copy->QueryComponent<Light>();
            light.SetDrawHalo(false);
            light.SetRange(1.5f * std::max(cellWidth, cellHeight));
            Transform& transform = *copy->QueryComponent<Transform>();
            transform.SetPosition(Vector3f(low.x + (float(i % kDeferredLightColumns) + 0.5f) * cellWidth,
                                           low.y + (float(i / kDeferredLightColumns) + 0.5f) * cellHeight, high.z));
        }
        return true;
    }

    void DeferredFrameOnPath(benchmark::State& state, int path)
    {
        s_DeferredCamera->SetRenderingPath(path);
        RenderManager& manager = *GetRenderManager();
        auto finish = gridframe::GL<PFNGLFINISHPROC>(kGL_glFinish);
        for (auto _ : state)
        {
            manager.RenderDisplayCameras(0);
            finish();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(gridframe::s_Direct.worlds.size()));
    }

    void BM_DeferredPath(benchmark::State& state) { DeferredFrameOnPath(state, 3); }
    void BM_ForwardPath(benchmark::State& state) { DeferredFrameOnPath(state, 1); }

    // One frame on each path: both must draw (the deferred one through its G-buffer, not falling back).
    bool DeferredFramesDraw()
    {
        for (int path : {1, 3})
        {
            s_DeferredCamera->SetRenderingPath(path);
            GetGfxDevice().ResetFrameStats();
            GetRenderManager()->RenderDisplayCameras(0);
            gridframe::GL<PFNGLFINISHPROC>(kGL_glFinish)();
            const int draws = GetGfxDevice().GetFrameStats().drawCalls;
            std::printf("path %d: the frame made %d draw calls\n", path, draws);
            if (draws < 1000)
                return false;
        }
        return s_DeferredCamera->CalculateRenderingPath() == 3;
    }
}

int main(int argc, char** argv)
{
    HeadlessPlayer player(VELTO_DEFERRED_SAMPLE_BUNDLE);
    const GridFrameSetup setup{VELTO_DEFERRED_SAMPLE_BUNDLE, "Quad", TYPEOF(MeshRenderer), nullptr, 40, 25, 0.8f, "1,000 quads", false, kDeferredExpected};
    const char* failure = nullptr;
    if (!player.Started())
        failure = "the player did not start on the deferred sample";
    else if (GetRenderManager() == nullptr || !gridframe::BuildGrid(setup))
        failure = "the deferred sample's quad, camera or render manager is missing";
    else if (GameObject* cameraObject = gridframe::FindGameObject("Main Camera"); (s_DeferredCamera = cameraObject->QueryComponent<Camera>()) == nullptr)
        failure = "the deferred sample has no main camera";
    else if (!SpreadDeferredLights())
        failure = "the deferred sample has no point light to copy";
    else if (!DeferredFramesDraw())
        failure = "a path drew fewer than one draw per quad, or the camera does not take the deferred path";
    if (failure != nullptr)
    {
        std::printf("%s\n", failure);
        std::fflush(stdout);
        return 1;
    }

    benchmark::RegisterBenchmark("BM_DeferredPath", &BM_DeferredPath)->Iterations(5)->Repetitions(5);
    benchmark::RegisterBenchmark("BM_ForwardPath", &BM_ForwardPath)->Iterations(5)->Repetitions(5);
    InitializeInterleaved(argc, argv);
    gridframe::FrameTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double count = double(gridframe::s_Direct.worlds.size());
    const double deferred = reporter.BestRate("BM_DeferredPath"), forward = reporter.BestRate("BM_ForwardPath");
    if (deferred > 0 && forward > 0)
        std::printf("1,000 quads under 16 point lights, processor time of the drawing thread: %.2f ms a frame deferred, %.2f ms forward: "
                    "deferred takes %.2fx the forward time\n",
                    1e3 * count / deferred, 1e3 * count / forward, forward / deferred);
    const double deferredWall = reporter.BestWallSeconds("BM_DeferredPath"), forwardWall = reporter.BestWallSeconds("BM_ForwardPath");
    const double ratio = MeasuredRatio(deferredWall, forwardWall);
    if (std::isfinite(ratio))
    {
        std::printf("the whole frame's wall-clock time with the rasterizer's threads: %.2f ms deferred, %.2f ms forward: deferred takes %.2fx "
                    "the forward time\n",
                    1e3 * deferredWall, 1e3 * forwardWall, ratio);
    }
    ReportGoal("Deferred, the whole frame's wall time", ratio, kDeferredExpected, GoalBound::kAtMost);
    return 0;
}
