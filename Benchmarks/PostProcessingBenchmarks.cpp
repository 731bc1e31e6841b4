// The camera's "GameLook" on a real headless ES context (Mesa): the player started on the "PostTest"
// bundle as main starts it, a 750 x 1334 frame through the post-processing stack's OnRenderImage
// (bloom's pyramid, the uber pass with grading, vignette, chromatic aberration and dithering, then
// FXAA), against the same passes (count, sizes, order) as plain copies through the stack's blit
// shader. Each iteration ends with glFinish. The ratio of the best wall-clock times is printed; the
// look is expected within 3 times the copy chain.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/HeadlessPlayer.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "GameScripts/Effects/GameEffectsScripts.h"
#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Testing/ContentBuilder/PostProcessingShaderWriter.h"

namespace ve = VeltoEngine;
namespace pp = PostProcessing;

namespace
{
    constexpr int kWidth = 750, kHeight = 1334;

    pp::PostProcessingBehaviour* s_Stack = nullptr;
    ve::RenderTexture* s_Source = nullptr;
    ve::RenderTexture* s_Destination = nullptr;
    ve::Material* s_Blit = nullptr;
    pp::MaterialFactory* s_Materials = nullptr;
    // The copy chain's passes: the target size of each, in the look's order.
    std::vector<std::pair<int, int>> s_Passes;

    void Finish()
    {
        auto finish = reinterpret_cast<PFNGLFINISHPROC>(static_cast<GfxDeviceGLES&>(GetGfxDevice()).GetApi().GetEntry(kGL_glFinish));
        finish();
    }

    void GameLook(benchmark::State& state)
    {
        for (auto _ : state)
        {
            pp::PostProcessingBehaviour_OnPreCull(s_Stack);
            pp::PostProcessingBehaviour_OnRenderImage(s_Stack, s_Source, s_Destination);
            Finish();
        }
        state.SetItemsProcessed(state.iterations());
    }

    void CopyChain(benchmark::State& state)
    {
        for (auto _ : state)
        {
            ve::RenderTexture* current = s_Source;
            std::vector<ve::RenderTexture*> taken;
            for (size_t i = 0; i + 1 < s_Passes.size(); ++i)
            {
                ve::RenderTexture* next = ve::RenderTexture_GetTemporary(s_Passes[i].first, s_Passes[i].second, 0, ve::RenderTextureFormat::ARGB32);
                ve::Graphics_Blit(current, next, s_Blit, 0);
                taken.push_back(next);
                current = next;
            }
            ve::Graphics_Blit(current, s_Destination, s_Blit, 0);
            for (ve::RenderTexture* texture : taken)
                ve::RenderTexture_ReleaseTemporary(texture);
            Finish();
        }
        state.SetItemsProcessed(state.iterations());
    }

    // Bloom's prefilter, downsamples and upsamples at the camera's size, then the uber pass and FXAA.
    std::vector<std::pair<int, int>> LookPasses(int cameraWidth, int cameraHeight, float radius)
    {
        std::vector<std::pair<int, int>> passes;
        int w = cameraWidth / 2, h = cameraHeight / 2;
        passes.push_back({w, h});
        std::vector<std::pair<int, int>> levels;
        const int iterations = pp::BloomIterations(cameraHeight, radius, nullptr);
        for (int level = 0; level < iterations; ++level)
        {
            w /= 2;
            h /= 2;
            levels.push_back({w, h});
            passes.push_back({w, h});
        }
        for (int level = iterations - 2; level >= 0; --level)
            passes.push_back(levels[size_t(level)]);
        passes.push_back({kWidth, kHeight});  // the uber pass into a temporary
        passes.push_back({kWidth, kHeight});  // FXAA into the destination
        return passes;
    }
}

int main(int argc, char** argv)
{
    RegisterGameEffectsScripts();
    HeadlessPlayer player(VELTO_POST_TEST_BUNDLE);
    if (!player.Started())
    {
        std::printf("no headless OpenGL ES 3 context or no player: nothing to measure\n");
        return 0;
    }
    s_Stack = ve::Object_FindObjectOfType<pp::PostProcessingBehaviour>();
    if (s_Stack == nullptr || s_Stack->profile == nullptr)
    {
        std::printf("the PostTest bundle has no post-processing camera\n");
        return 1;
    }
    s_Source = ve::RenderTexture_New(kWidth, kHeight, 0, ve::RenderTextureFormat::ARGB32);
    s_Destination = ve::RenderTexture_New(kWidth, kHeight, 0, ve::RenderTextureFormat::ARGB32);
    (void)ve::RenderTexture_Create(s_Source);
    (void)ve::RenderTexture_Create(s_Destination);
    s_Materials = pp::NewMaterialFactory();
    s_Blit = pp::MaterialFactory_Get(s_Materials, contentbuilder::kPostBlitShaderName);
    pp::PostProcessingBehaviour_OnPreCull(s_Stack);
    s_Passes = LookPasses(ve::Camera_get_pixelWidth(s_Stack->m_Camera), ve::Camera_get_pixelHeight(s_Stack->m_Camera),
                          s_Stack->profile->bloom->m_Settings.bloom.radius);
    // The look's first image bakes the grading lookup; time the frames after it.
    pp::PostProcessingBehaviour_OnRenderImage(s_Stack, s_Source, s_Destination);

    benchmark::RegisterBenchmark("BM_GameLook", &GameLook)->Iterations(10)->Repetitions(5)->UseRealTime();
    benchmark::RegisterBenchmark("BM_CopyChain", &CopyChain)->Iterations(10)->Repetitions(5)->UseRealTime();
    InitializeInterleaved(argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double look = reporter.BestWallSeconds("BM_GameLook");
    const double copies = reporter.BestWallSeconds("BM_CopyChain");
    const double ratioFigure = MeasuredRatio(look, copies);
    if (std::isfinite(ratioFigure))
    {
        std::printf("GameLook at %d x %d: %.2f ms a frame, the same %zu passes as copies %.2f ms: %.2fx (goal: at most 3x)\n", kWidth, kHeight,
                    1e3 * look, s_Passes.size(), 1e3 * copies, ratioFigure);
    }
    ReportGoal("PostProcessing", ratioFigure, 3.0, GoalBound::kAtMost);
    return 0;
}
