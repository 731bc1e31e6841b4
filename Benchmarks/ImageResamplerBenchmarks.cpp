// A 2048 x 2048 RGBA8 image shrunk to 1024 x 1024 by the resampler with the Mitchell kernel against
// the image layer's bilinear blit of the same sizes.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/ImageResampler/ImageResampler.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    const int kSourceSize = 2048, kTargetSize = 1024;

    // The resampler's working memory comes from the plain heap. Both callbacks ignore their last
    // argument, so the allocator below passes null for it.
    void* ResamplerBenchAllocate(size_t size, void*) { return std::malloc(size); }
    void ResamplerBenchFree(void* block, void*) { std::free(block); }

    // Fills the image through its row pointers, 2048 * 4 = 8192 bytes a row, so the fill doesn't
    // depend on how far apart the rows lie. The seed is fixed, which gives both benchmarks the
    // same pixels.
    Image MakeSource()
    {
        Image image(kSourceSize, kSourceSize, kTexFormatRGBA32);
        uint32_t state = 12345;
        for (int y = 0; y < kSourceSize; ++y)
            for (int x = 0; x < kSourceSize * 4; ++x)
            {
                state = state * 1664525u + 1013904223u;
                image.GetRowPtr(y)[x] = (uint8_t)(state >> 24);
            }
        return image;
    }

    void BM_ResizeMitchell(benchmark::State& state)
    {
        // Source, target and allocator are made before the loop, so neither the noise fill nor the
        // images' allocation is timed.
        const Image source = MakeSource();
        Image target(kTargetSize, kTargetSize, kTexFormatRGBA32);
        const ResizeAllocator allocator{&ResamplerBenchAllocate, &ResamplerBenchFree, nullptr};
        for (auto _ : state)
        {
            // Row distances are taken from the images rather than computed from the width. The
            // same target is overwritten in each iteration.
            const bool done = ResizeImageFull(source.GetImageData(), kSourceSize, kSourceSize, source.GetRowBytes(), target.GetImageData(),
                                              kTargetSize, kTargetSize, target.GetRowBytes(), kResizeUInt8, 4, 3, kResizeAlphaPremultiplied,
                                              kResizeEdgeClamp, kResizeEdgeClamp, kResizeFilterMitchell, kResizeFilterMitchell,
                                              kResizeLinear, allocator);
            benchmark::DoNotOptimize(done);
            benchmark::DoNotOptimize(target.GetImageData());
        }
        // One item is one whole resize, so the rate main reads is images per second.
        state.SetItemsProcessed(int64_t(state.iterations()));
    }

    void BM_BilinearBlitBaseline(benchmark::State& state)
    {
        const Image source = MakeSource();
        Image target(kTargetSize, kTargetSize, kTexFormatRGBA32);
        for (auto _ : state)
        {
            // The target comes first and the source second; sizes and pixels match the Mitchell
            // run.
            BlitImage(target, source, kImageBlitBilinear);
            benchmark::DoNotOptimize(target.GetImageData());
        }
        state.SetItemsProcessed(int64_t(state.iterations()));
    }
}

// The function names here are the keys by which main asks the reporter for its rates, so a rename
// has to be made in both places.
BENCHMARK(BM_ResizeMitchell)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_BilinearBlitBaseline)->Unit(benchmark::kMillisecond)->Repetitions(3);

int main(int argc, char** argv)
{
    // The engine is started before the benchmarks create their images and stopped only after the
    // last result is reported.
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    benchmark::Initialize(&argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double resizeRate = reporter.BestRate("BM_ResizeMitchell"), blitRate = reporter.BestRate("BM_BilinearBlitBaseline");
    // The blit's rate is on top, which turns two speeds into a ratio of times. At 300 blits and 60
    // resizes a second it is 5.0: the resize takes five times as long, within the limit of 6.
    const double ratio = MeasuredRatio(blitRate, resizeRate);
    if (std::isfinite(ratio))
    {
        std::printf("Mitchell resize / bilinear blit, 2048 x 2048 RGBA8 to 1024 x 1024: %.2fx the time\n",
                    ratio);
    }
    ReportGoal("ImageResampler", ratio, 6.0, GoalBound::kAtMost);
    benchmark::Shutdown();
    StopEngine();
    return 0;
}
