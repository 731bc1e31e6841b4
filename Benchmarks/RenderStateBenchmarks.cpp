// State-object changes on a real headless ES context: 1,000,000 changes, each binding a set of blend,
// depth, stencil and raster objects through the device's state slots, alternating between two sets
// that differ in one value per kind; against issuing every GL value of each set directly through
// the entry table. The ratio of the best rates is printed; the slots are expected to be at least
// 2 times as fast.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/HeadlessGLESDevice.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // Each repetition runs exactly this many changes. The count is even, so a run that starts on
    // set 0 ends on set 1, and the first change of the next run is a real one too.
    const int kChangeCount = 1000000;
    // The registered benchmark functions take only the state, so they reach the device through
    // this pointer. main sets it before the runs and clears it before the device is destroyed.
    GfxDeviceGLES* s_Device = nullptr;

    // One side binds the four objects, the other issues the GL values, and both must describe the
    // same state or the ratio compares different work. MakeSets fills the struct by position, so
    // the order of the fields matters.
    struct StateSet
    {
        const DeviceBlendState* blend;
        const DeviceDepthState* depth;
        const DeviceStencilState* stencil;
        const DeviceRasterState* raster;
        // The GL values of the set.
        GLenum destinationFactor, depthFunc;
        GLuint stencilWriteMask;
        // Passed as the units argument of glPolygonOffset, with a factor of 0.
        float depthBias;
    };
    StateSet s_Sets[2];

    // Needs a live device and has to run before the benchmarks, which read s_Sets without a check.
    void MakeSets(GfxDeviceGLES& device)
    {
        for (int i = 0; i < 2; ++i)
        {
            GfxBlendState blend;
            blend.renderTargets[0].srcBlend = 5;               // source alpha
            blend.renderTargets[0].dstBlend = i == 0 ? 10 : 1;  // one minus source alpha, or one
            GfxDepthState depth;
            depth.depthFunc = i == 0 ? 4 : 2;                  // less-equal, or less
            GfxStencilState stencil;
            stencil.stencilEnable = 1;
            stencil.writeMask = i == 0 ? 0xFF : 0x0F;
            GfxRasterState raster;
            raster.depthBias = i + 1;
            // The GL values repeat by hand what the descriptors above say: set 0 gets one minus
            // source alpha, less-equal, 0xFF and 1.0, set 1 gets one, less, 0x0F and 2.0. The
            // casts are needed because brace initialization rejects narrowing from a non-constant
            // int.
            s_Sets[i] = StateSet{device.CreateBlendState(blend), device.CreateDepthState(depth), device.CreateStencilState(stencil),
                                 device.CreateRasterState(raster), (GLenum)(i == 0 ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE),
                                 (GLenum)(i == 0 ? GL_LEQUAL : GL_LESS), (GLuint)(i == 0 ? 0xFF : 0x0F), (float)(i + 1)};
        }
    }

    void BM_StateObjectsThroughSlots(benchmark::State& state)
    {
        GfxDeviceGLES& device = *s_Device;
        int which = 0;
        for (auto _ : state)
        {
            const StateSet& set = s_Sets[which];
            device.SetBlendState(set.blend);
            device.SetDepthState(set.depth);
            // The 1 corresponds to the reference value that the direct loop gives
            // glStencilFuncSeparate.
            device.SetStencilState(set.stencil, 1);
            device.SetRasterState(set.raster);
            // Flips between 0 and 1, so no call binds the object that the previous change bound.
            which ^= 1;
        }
        // One item is a whole set change, not a single call, so 1e9 divided by the rate is
        // nanoseconds per set.
        state.SetItemsProcessed(state.iterations());
    }
    // main looks the rates up by function name, so renaming a benchmark means changing the string
    // there as well.
    BENCHMARK(BM_StateObjectsThroughSlots)->Iterations(kChangeCount)->Repetitions(9);

    void BM_StateValuesDirect(benchmark::State& state)
    {
        ApiGLES& api = s_Device->GetApi();
// Declares a local function pointer named after the GL entry. The lookups happen once, ahead of
// the timed loop, so their cost stays out of the figure.
#define VELTO_BENCH_ENTRY(name, pfn) auto name = reinterpret_cast<pfn>(api.GetEntry(kGL_##name))
        VELTO_BENCH_ENTRY(glEnable, PFNGLENABLEPROC);
        VELTO_BENCH_ENTRY(glDisable, PFNGLDISABLEPROC);
        VELTO_BENCH_ENTRY(glColorMask, PFNGLCOLORMASKPROC);
        VELTO_BENCH_ENTRY(glBlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC);
        VELTO_BENCH_ENTRY(glBlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC);
        VELTO_BENCH_ENTRY(glDepthFunc, PFNGLDEPTHFUNCPROC);
        VELTO_BENCH_ENTRY(glDepthMask, PFNGLDEPTHMASKPROC);
        VELTO_BENCH_ENTRY(glStencilFuncSeparate, PFNGLSTENCILFUNCSEPARATEPROC);
        VELTO_BENCH_ENTRY(glStencilOpSeparate, PFNGLSTENCILOPSEPARATEPROC);
        VELTO_BENCH_ENTRY(glStencilMask, PFNGLSTENCILMASKPROC);
        VELTO_BENCH_ENTRY(glCullFace, PFNGLCULLFACEPROC);
        VELTO_BENCH_ENTRY(glPolygonOffset, PFNGLPOLYGONOFFSETPROC);
#undef VELTO_BENCH_ENTRY
        int which = 0;
        for (auto _ : state)
        {
            const StateSet& set = s_Sets[which];
            // From here the whole state is issued on every pass, including the values that both
            // sets share. No draw follows, so only the setting of state is timed.
            glEnable(GL_BLEND);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glBlendFuncSeparate(GL_SRC_ALPHA, set.destinationFactor, GL_ONE, GL_ZERO);
            glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
            glDepthFunc(set.depthFunc);
            glDepthMask(GL_TRUE);
            glEnable(GL_STENCIL_TEST);
            glStencilFuncSeparate(GL_FRONT, GL_ALWAYS, 1, 0xFF);
            glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP);
            glStencilFuncSeparate(GL_BACK, GL_ALWAYS, 1, 0xFF);
            glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP);
            glStencilMask(set.stencilWriteMask);
            glCullFace(GL_BACK);
            glEnable(GL_CULL_FACE);
            glPolygonOffset(0.0f, set.depthBias);
            // Both sets carry a nonzero bias (1 and 2), so this takes the enabling branch on each
            // pass; a set with bias 0 would turn the offset off.
            if (set.depthBias != 0.0f)
                glEnable(GL_POLYGON_OFFSET_FILL);
            else
                glDisable(GL_POLYGON_OFFSET_FILL);
            which ^= 1;
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_StateValuesDirect)->Iterations(kChangeCount)->Repetitions(9);

    // The floor: only the four values that differ between the sets, issued directly.
    void BM_DifferingValuesDirect(benchmark::State& state)
    {
        ApiGLES& api = s_Device->GetApi();
        auto blendFunc = reinterpret_cast<PFNGLBLENDFUNCSEPARATEPROC>(api.GetEntry(kGL_glBlendFuncSeparate));
        auto depthFunc = reinterpret_cast<PFNGLDEPTHFUNCPROC>(api.GetEntry(kGL_glDepthFunc));
        auto stencilMask = reinterpret_cast<PFNGLSTENCILMASKPROC>(api.GetEntry(kGL_glStencilMask));
        auto polygonOffset = reinterpret_cast<PFNGLPOLYGONOFFSETPROC>(api.GetEntry(kGL_glPolygonOffset));
        int which = 0;
        for (auto _ : state)
        {
            const StateSet& set = s_Sets[which];
            // The source factor and both alpha factors are the same in the two sets, but the entry
            // takes all four at once.
            blendFunc(GL_SRC_ALPHA, set.destinationFactor, GL_ONE, GL_ZERO);
            depthFunc(set.depthFunc);
            stencilMask(set.stencilWriteMask);
            polygonOffset(0.0f, set.depthBias);
            which ^= 1;
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_DifferingValuesDirect)->Iterations(kChangeCount)->Repetitions(9);
}

int main(int argc, char** argv)
{
    // The EGL layer is installed before the device is created, and the sets are made from that
    // device before any benchmark runs.
    InstallEGLLayer();
    GfxDevice* device = CreateHeadlessGLESDevice();
    if (device == nullptr)
        return 1;
    s_Device = static_cast<GfxDeviceGLES*>(device);
    MakeSets(*s_Device);

    BestRateReporter reporter;
    // Fills the reporter with the rates that the lookups below read by name.
    RunInterleavedBenchmarks(argc, argv, reporter);

    const double slots = reporter.BestRate("BM_StateObjectsThroughSlots");
    const double direct = reporter.BestRate("BM_StateValuesDirect");
    // Rates are changes per second, so a larger ratio means faster slots: 40 ns against 100 ns is
    // 25 million against 10 million a second, a ratio of 2.5.
    const double ratio = MeasuredRatio(slots, direct);
    if (std::isfinite(ratio))
    {
        printf("one state-set change: %.1f ns through the slots, %.1f ns issuing every value: the slots are %.1fx as fast\n",
               1e9 / slots, 1e9 / direct, ratio);
        // The finite ratio says nothing about this third benchmark, so its rate is checked
        // separately before the division.
        const double floor = reporter.BestRate("BM_DifferingValuesDirect");
        if (floor > 0)
            printf("issuing only the differing values directly takes %.1f ns\n", 1e9 / floor);
    }
    // Called even when the ratio is not finite and the lines above were not printed.
    ReportGoal("RenderState", ratio, 2.0, GoalBound::kAtLeast);
    s_Device = nullptr;
    DestroyHeadlessGLESDevice(device);
    return 0;
}
