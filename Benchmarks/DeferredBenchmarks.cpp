// The deferred sample's quad copied into the 1,000-quad grid of the first-frame benchmark, lit by 16
// point lights spread over the grid (the sample's own point light and 15 copies, halos off). Measured:
// the frame through the render manager (RenderDisplayCameras(0), then glFinish) with the main camera
// on the deferred shading path, against the same frame on the forward path, where every light that
// touches a quad is one more additive pass of it. The goal reads the wall-clock time of the whole frame,
// the rasterizer's threads and the glFinish included (the paths give the rasterizer different work:
// the drawing thread's time alone leaves out the G-buffer's and the lights' pixels): the deferred frame
// is expected at most 0.8 times the forward one. The two paths are timed in alternating rounds of
// two frames each and the goal reads the median of the round pairs' ratios (that of the best repetitions
// of each, measured apart, swung between two runs of a loaded machine); the drawing thread's
// processor times are printed beside it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/AlternatingRounds.h"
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

    // A round of frames on the path: their wall-clock seconds, the drawing thread's processor
    // seconds kept in `processor`.
    double FramesOnPath(int path, std::vector<double>& processor)
    {
        s_DeferredCamera->SetRenderingPath(path);
        const double wall = RoundClockSeconds(RoundClock::kWall), drawing = RoundClockSeconds(RoundClock::kThreadProcessor);
        for (int i = 0; i < gridframe::kFramesPerRound; ++i)
            gridframe::RenderDisplayCamerasFinished();
        processor.push_back(RoundClockSeconds(RoundClock::kThreadProcessor) - drawing);
        return RoundClockSeconds(RoundClock::kWall) - wall;
    }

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

int main()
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
        return ReportUnmeasured("Deferred, the whole frame's wall time", kDeferredExpected, GoalBound::kAtMost);
    }

    std::vector<double> deferredProcessor, forwardProcessor;
    const AlternatingResult rounds = TimeAlternatingRoundsTimedBySides([&] { return FramesOnPath(3, deferredProcessor); },
                                                                       [&] { return FramesOnPath(1, forwardProcessor); });
    PrintAlternatingRounds("the deferred path against the forward path, two frames a round", rounds);
    const double deferred = alternating_rounds::Median(deferredProcessor), forward = alternating_rounds::Median(forwardProcessor);
    if (std::isfinite(rounds.ratio))
        std::printf("1,000 quads under 16 point lights, processor time of the drawing thread: %.2f ms a frame deferred, %.2f ms forward: "
                    "deferred takes %.2fx the forward time\n",
                    1e3 * deferred / gridframe::kFramesPerRound, 1e3 * forward / gridframe::kFramesPerRound, deferred / forward);
    const double ratio = rounds.ratio;
    if (std::isfinite(ratio))
    {
        std::printf("the whole frame's wall-clock time with the rasterizer's threads: %.2f ms deferred, %.2f ms forward: deferred takes %.2fx "
                    "the forward time\n",
                    1e3 * rounds.firstSeconds / gridframe::kFramesPerRound, 1e3 * rounds.secondSeconds / gridframe::kFramesPerRound, ratio);
    }
    ReportGoal("Deferred, the whole frame's wall time", ratio, kDeferredExpected, GoalBound::kAtMost);
    return 0;
}
