// The managed runtime's two hot paths against their C++ baselines, in one run: invoking a
// two-argument instance method through the runtime invoke against calling it as a C++ virtual
// function, and allocating 32-byte managed objects against malloc (and free) of 32 bytes, both in
// bursts of live blocks. The closing lines give the ratios of the median repetitions, nine of each,
// interleaved (the machine may be shared: the fastest ones swung 1.8x between two runs of a loaded
// machine).
#include <benchmark/benchmark.h>
#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/ManagedBenchmarkMain.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace
{
    class Accumulator : public managed::Object
    {
    public:
        int64_t m_Total;
        // Out of line, so that the direct call stays a call (a speculative devirtualisation could
        // otherwise inline it into the loop); the invoke calls the same function.
        __attribute__((noinline)) virtual void Add(int32_t a, int32_t b) { m_Total += a + b; }
    };

    // Exactly 32 bytes: the header and two 8-byte fields.
    class Pair : public managed::Object
    {
    public:
        int64_t m_First;
        int64_t m_Second;
    };
    static_assert(sizeof(Pair) == 32);

    managed::Class* gAccumulatorClass = nullptr;
    managed::Class* gPairClass = nullptr;

    void DeclareBenchmarkClasses(managed::Image* image)
    {
        auto accumulator = managed::DeclareClass<Accumulator>(image, "Benchmarks", "Accumulator");
        accumulator.Field("m_Total", &Accumulator::m_Total);
        accumulator.VirtualMethod<&Accumulator::Add>("Add");
        gAccumulatorClass = accumulator;
        auto pair = managed::DeclareClass<Pair>(image, "Benchmarks", "Pair");
        pair.Field("m_First", &Pair::m_First);
        pair.Field("m_Second", &Pair::m_Second);
        gPairClass = pair;
    }

    // Not inlined, so the compiler cannot see the object's type and devirtualise the call.
    __attribute__((noinline)) Accumulator* NewAccumulator()
    {
        return static_cast<Accumulator*>(managed::ObjectNew(gAccumulatorClass));
    }

    void BM_DirectVirtualCall(benchmark::State& state)
    {
        Accumulator* accumulator = NewAccumulator();
        int32_t a = 1, b = 2;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(accumulator);
            accumulator->Add(a, b);
            benchmark::DoNotOptimize(a);
        }
        benchmark::DoNotOptimize(accumulator->m_Total);
        state.SetItemsProcessed(int64_t(state.iterations()));
    }

    void BM_RuntimeInvoke(benchmark::State& state)
    {
        Accumulator* accumulator = NewAccumulator();
        managed::Method* add = managed::ClassGetMethodFromName(gAccumulatorClass, "Add", 2);
        int32_t a = 1, b = 2;
        void* args[] = {&a, &b};
        for (auto _ : state)
        {
            managed::Object* exception = nullptr;
            benchmark::DoNotOptimize(managed::RuntimeInvoke(add, accumulator, args, &exception));
            benchmark::DoNotOptimize(exception);
        }
        if (accumulator->m_Total != int64_t(state.iterations()) * 3)
            state.SkipWithError("the invoked method did not run every time");
        state.SetItemsProcessed(int64_t(state.iterations()));
    }

    // Both allocate in bursts of live blocks (as a frame's temporaries are), not one block freed
    // and taken again at once: malloc frees its burst, the managed heap leaves it to the collector.
    constexpr int kBurst = 256;

    void BM_ManagedAllocate32(benchmark::State& state)
    {
        managed::Object* objects[kBurst];
        for (auto _ : state)
        {
            for (int i = 0; i < kBurst; ++i)
            {
                objects[i] = managed::ObjectNew(gPairClass);
                static_cast<Pair*>(objects[i])->m_First = i;
                benchmark::DoNotOptimize(objects[i]);
            }
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kBurst);
    }

    void BM_Malloc32(benchmark::State& state)
    {
        void* blocks[kBurst];
        for (auto _ : state)
        {
            for (int i = 0; i < kBurst; ++i)
            {
                blocks[i] = std::malloc(32);
                static_cast<int64_t*>(blocks[i])[2] = i;
                benchmark::DoNotOptimize(blocks[i]);
            }
            for (int i = 0; i < kBurst; ++i)
                std::free(blocks[i]);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kBurst);
    }
}

BENCHMARK(BM_DirectVirtualCall)->Repetitions(9);
BENCHMARK(BM_RuntimeInvoke)->Repetitions(9);
BENCHMARK(BM_Malloc32)->Repetitions(9);
BENCHMARK(BM_ManagedAllocate32)->Repetitions(9);

int main(int argc, char** argv)
{
    return RunManagedBenchmarks(argc, argv, "Benchmarks.dll", &DeclareBenchmarkClasses, [](const BestRateReporter& reporter) {
        const double direct = reporter.MedianRate("BM_DirectVirtualCall"), invoke = reporter.MedianRate("BM_RuntimeInvoke");
        const double heap = reporter.MedianRate("BM_Malloc32"), managedHeap = reporter.MedianRate("BM_ManagedAllocate32");
        const double ratio = MeasuredRatio(direct, invoke);
        if (std::isfinite(ratio))
            std::printf("runtime invoke / direct virtual call, time per call: %.1fx\n", ratio);
        ReportGoal("ManagedRuntime 1", ratio, 20, GoalBound::kAtMost);
        const double ratio2 = MeasuredRatio(managedHeap, heap);
        if (std::isfinite(ratio2))
            std::printf("managed 32-byte allocation / malloc speed: %.2f\n", ratio2);
        ReportGoal("ManagedRuntime 2", ratio2, 0.5, GoalBound::kAtLeast);
    });
}
