// Redundant GL state requests on a real headless ES context: the same texture on the same unit,
// the same program and the same capability enabled, 1,000,000 times each way in one run: through
// the device's state cache, and as the same GL calls issued directly through the entry table. The
// ratio of the best rates is printed; the cache is expected to be at least 5 times as fast.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"

namespace
{
    const int kRequestCount = 1000000;
    ApiGLES* s_BenchmarkApi = nullptr;
    GLuint s_BenchmarkTexture = 0;

    void BM_CachedRedundantState(benchmark::State& state)
    {
        ApiGLES& api = *s_BenchmarkApi;
        for (auto _ : state)
        {
            api.BindTexture(0, s_BenchmarkTexture, GL_TEXTURE_2D);
            api.UseProgram(0);
            api.Enable(kGLCapBlend);
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_CachedRedundantState)->Iterations(kRequestCount)->Repetitions(3);

    void BM_DirectRedundantState(benchmark::State& state)
    {
        ApiGLES& api = *s_BenchmarkApi;
        auto bindTexture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(api.GetEntry(kGL_glBindTexture));
        auto useProgram = reinterpret_cast<PFNGLUSEPROGRAMPROC>(api.GetEntry(kGL_glUseProgram));
        auto enable = reinterpret_cast<PFNGLENABLEPROC>(api.GetEntry(kGL_glEnable));
        for (auto _ : state)
        {
            bindTexture(GL_TEXTURE_2D, s_BenchmarkTexture);
            useProgram(0);
            enable(GL_BLEND);
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_DirectRedundantState)->Iterations(kRequestCount)->Repetitions(3);
}

int main(int argc, char** argv)
{
    InstallEGLLayer();
    if (!InitializeDisplayForGLES(3))
    {
        printf("no headless OpenGL ES context: nothing to measure\n");
        return 1;
    }
    {
        ApiGLES api;
        int level = 2;
        api.Init(level);
        api.Invalidate(nullptr);
        reinterpret_cast<PFNGLGENTEXTURESPROC>(api.GetEntry(kGL_glGenTextures))(1, &s_BenchmarkTexture);
        s_BenchmarkApi = &api;

        benchmark::Initialize(&argc, argv);
        BestRateReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        s_BenchmarkApi = nullptr;

        const double cached = reporter.BestRate("BM_CachedRedundantState");
        const double direct = reporter.BestRate("BM_DirectRedundantState");
        const double ratio = MeasuredRatio(cached, direct);
        if (std::isfinite(ratio))
        {
            printf("three redundant requests: %.1f ns through the cache, %.1f ns directly: the cache is %.1fx as fast\n",
                   1e9 / cached, 1e9 / direct, ratio);
        }
        ReportGoal("GLStateCache", ratio, 5.0, GoalBound::kAtLeast);
    }
    ShutdownDisplayForGLES();
    return 0;
}
