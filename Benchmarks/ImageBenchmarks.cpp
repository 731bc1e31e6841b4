// The full mip chain of a 1024 x 1024 RGBA32 image built by CreateMipMap (bilinear blits level by
// level) against a plain loop applying the same 16.16 steps and 8-bit weights channel by channel.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    const int kSize = 1024;

    size_t ChainBytes()
    {
        return (size_t)CalculateFullMipChainSize(kSize, kSize, kTexFormatRGBA32);
    }

    std::vector<uint8_t> MakeChainBuffer()
    {
        // The zero fill matters because main compares whole buffers. The lower levels and the 16
        // bytes past the chain start out equal in both copies, so any difference comes from what
        // the two builders wrote.
        std::vector<uint8_t> buffer(ChainBytes() + 16, 0);
        uint32_t state = 12345;
        // Only level 0 is filled, 1024 * 1024 * 4 = 4194304 bytes. The seed is fixed, so each call
        // returns the same image, which main's comparison depends on.
        for (size_t i = 0; i < (size_t)kSize * kSize * 4; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of a generator modulo 2^32 repeat
            // quickly; the lowest one merely alternates.
            buffer[i] = (uint8_t)(state >> 24);
        }
        return buffer;
    }

    // Positions along one axis in source pixels, as 16.16 fixed point: target pixel i samples at
    // start + i * step.
    struct Step
    {
        uint32_t start;
        int32_t step;
    };
    Step BilinearStep(int src, int dst)
    {
        // Shrinking lines up pixel centres. For 1024 to 512 the step is 131072 (2.0) and the start
        // 65536 - 32768 = 32768 (0.5), so target pixel 0 lies halfway between source pixels 0 and
        // 1. src has to stay below 32768, or src * 65536 overflows int.
        if (dst < src)
        {
            const int32_t step = (src * 65536) / dst;
            return {(uint32_t)(step / 2 - 32768), step};
        }
        // Otherwise the end pixels are lined up. A side already at length 1 gets step 0, and the
        // max keeps the divisor from being zero.
        return {0, (int32_t)((uint32_t)(src * 65536 - 65536) / (uint32_t)std::max(dst - 1, 1))};
    }

    // The same chain, one channel at a time, with no tables and no packing.
    void PlainMipChain(uint8_t* buffer, int width, int height)
    {
        uint8_t* previous = buffer;
        int w = width, h = height;
        while (w > 1 || h > 1)
        {
            const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
            // Levels are packed with no gap, so the 512 level starts at byte 4194304. Each pass
            // reads one level and writes only behind it.
            uint8_t* next = previous + (size_t)w * h * 4;
            const Step xs = BilinearStep(w, nw), ys = BilinearStep(h, nh);
            for (int j = 0; j < nh; ++j)
            {
                const uint32_t ypos = ys.start + (uint32_t)j * (uint32_t)ys.step;
                // The clamps keep both rows inside the level; at the last row r1 repeats r0.
                const int r0 = std::min((int)(ypos >> 16), h - 1), r1 = r0 + 1 < h ? r0 + 1 : r0;
                const uint32_t wy = (ypos & 0xFFFF) >> 8;
                for (int i = 0; i < nw; ++i)
                {
                    const uint32_t pos = xs.start + (uint32_t)i * (uint32_t)xs.step;
                    const int x0 = std::min((int)(pos >> 16), w - 1), x1 = std::min(x0 + 1, w - 1);
                    const uint32_t wx = (pos >> 8) & 0xFF;
                    for (int c = 0; c < 4; ++c)
                    {
                        const uint32_t c00 = previous[((size_t)r0 * w + x0) * 4 + c], c01 = previous[((size_t)r0 * w + x1) * 4 + c];
                        const uint32_t c10 = previous[((size_t)r1 * w + x0) * 4 + c], c11 = previous[((size_t)r1 * w + x1) * 4 + c];
                        // Each blend drops its fraction, across first and then down, and the order
                        // shows in the bytes. With both weights 128, the pairs 10, 13 and 12, 13
                        // give 11 and 12, then 11, although the exact mean is 12.
                        const uint32_t top = (c00 * (256 - wx) + c01 * wx) >> 8;
                        const uint32_t bottom = (c10 * (256 - wx) + c11 * wx) >> 8;
                        next[((size_t)j * nw + i) * 4 + c] = (uint8_t)((top * (256 - wy) + bottom * wy) >> 8);
                    }
                }
            }
            previous = next;
            w = nw;
            h = nh;
        }
    }

    void BM_CreateMipMap(benchmark::State& state)
    {
        std::vector<uint8_t> buffer = MakeChainBuffer();
        for (auto _ : state)
        {
            CreateMipMap(buffer.data(), kSize, kSize, 1, kTexFormatRGBA32);
            benchmark::DoNotOptimize(buffer.data());
        }
        state.SetItemsProcessed(int64_t(state.iterations()));
    }

    void BM_PlainMipChainBaseline(benchmark::State& state)
    {
        std::vector<uint8_t> buffer = MakeChainBuffer();
        for (auto _ : state)
        {
            // Level 0 is never written here, so each iteration repeats the same work.
            PlainMipChain(buffer.data(), kSize, kSize);
            benchmark::DoNotOptimize(buffer.data());
        }
        state.SetItemsProcessed(int64_t(state.iterations()));
    }
}

BENCHMARK(BM_CreateMipMap)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_PlainMipChainBaseline)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    benchmark::Initialize(&argc, argv);

    // Both paths build the same chain.
    std::vector<uint8_t> engine = MakeChainBuffer(), plain = MakeChainBuffer();
    CreateMipMap(engine.data(), kSize, kSize, 1, kTexFormatRGBA32);
    PlainMipChain(plain.data(), kSize, kSize);
    // Speeds are worth comparing only for equal output, so a mismatch in any byte ends the run
    // before timing.
    if (engine != plain)
    {
        std::printf("CreateMipMap and the plain loop build different chains\n");
        return 1;
    }

    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double engineRate = reporter.BestRate("BM_CreateMipMap"), plainRate = reporter.BestRate("BM_PlainMipChainBaseline");
    // Both rates are chains per second, so the quotient is a speed-up: 120 against 100 gives 1.2,
    // which just meets the goal.
    const double ratio = MeasuredRatio(engineRate, plainRate);
    if (std::isfinite(ratio))
    {
        std::printf("CreateMipMap / plain loop, full mip chain of a 1024 x 1024 RGBA32 image: %.2fx as fast\n",
                    ratio);
    }
    ReportGoal("Image", ratio, 1.2, GoalBound::kAtLeast);
    benchmark::Shutdown();
    StopEngine();
    return 0;
}
