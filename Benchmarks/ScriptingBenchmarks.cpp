// The engine's call path into managed code against the runtime's own, in one run: 100,000 calls of
// a parameterless managed instance method through a ScriptingInvocation built on the stack for each
// call, against the runtime invoke called directly with the same method and target. The closing
// line gives the ratio of the fastest repetitions (the machine may be shared).
#include <benchmark/benchmark.h>
#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/ManagedBenchmarkMain.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    // The managed target of both benchmarks. Its method does almost nothing, so the time measured
    // is nearly all call path.
    class Ticker : public managed::Object
    {
    public:
        int64_t m_Ticks;
        // Kept out of line so that the increment stays a real call and is not merged into the code
        // that invokes it.
        __attribute__((noinline)) void Tick() { ++m_Ticks; }
    };

    managed::Class* gTickerClass = nullptr;

    void DeclareScriptingBenchmarkClasses(managed::Image* image)
    {
        auto ticker = managed::DeclareClass<Ticker>(image, "Benchmarks", "Ticker");
        ticker.Field("m_Ticks", &Ticker::m_Ticks);
        // Registered under the name by which both benchmarks look it up, with no parameters.
        ticker.Method<&Ticker::Tick>("Tick");
        gTickerClass = ticker;
    }

    constexpr int64_t kCalls = 100000;

    void BM_RuntimeInvokeDirect(benchmark::State& state)
    {
        // Object and method are fetched before the loop, so neither the allocation nor the lookup
        // by name is timed.
        Ticker* ticker = static_cast<Ticker*>(managed::ObjectNew(gTickerClass));
        managed::Method* tick = managed::ClassGetMethodFromName(gTickerClass, "Tick", 0);
        for (auto _ : state)
        {
            managed::Object* exception = nullptr;
            benchmark::DoNotOptimize(managed::RuntimeInvoke(tick, ticker, nullptr, &exception));
            benchmark::DoNotOptimize(exception);
        }
        // Each repetition makes its own Ticker, so the count has to equal that repetition's
        // iterations, 100,000, and not the sum over all five.
        if (ticker->m_Ticks != int64_t(state.iterations()))
            state.SkipWithError("the invoked method did not run every time");
        state.SetItemsProcessed(int64_t(state.iterations()));
    }

    void BM_ScriptingInvocation(benchmark::State& state)
    {
        Ticker* ticker = static_cast<Ticker*>(managed::ObjectNew(gTickerClass));
        managed::Method* tick = managed::ClassGetMethodFromName(gTickerClass, "Tick", 0);
        for (auto _ : state)
        {
            // Built inside the loop on purpose: the cost of constructing the invocation belongs to
            // the call path being measured.
            ScriptingInvocation invocation(ticker, tick);
            ScriptingObjectPtr exception = nullptr;
            benchmark::DoNotOptimize(invocation.Invoke(&exception));
            benchmark::DoNotOptimize(exception);
        }
        if (ticker->m_Ticks != int64_t(state.iterations()))
            state.SkipWithError("the invoked method did not run every time");
        state.SetItemsProcessed(int64_t(state.iterations()));
    }
}

// The fixed iteration count gives both sides the same number of calls in each of the five
// repetitions.
BENCHMARK(BM_RuntimeInvokeDirect)->Iterations(kCalls)->Repetitions(5);
BENCHMARK(BM_ScriptingInvocation)->Iterations(kCalls)->Repetitions(5);

int main(int argc, char** argv)
{
    return RunManagedBenchmarks(argc, argv, "ScriptingBenchmarks.dll", &DeclareScriptingBenchmarkClasses, [](const BestRateReporter& reporter) {
        const double direct = reporter.BestRate("BM_RuntimeInvokeDirect"), invocation = reporter.BestRate("BM_ScriptingInvocation");
        // Rates are the inverse of times, so direct over invocation is the invocation's time per
        // call over the direct one's: 50 million calls a second against 40 million gives 1.25,
        // within the bound of 1.5.
        const double ratio = MeasuredRatio(direct, invocation);
        if (std::isfinite(ratio))
            std::printf("ScriptingInvocation / runtime invoke, time per call: %.2fx\n", ratio);
        ReportGoal("Scripting", ratio, 1.5, GoalBound::kAtMost);
    });
}
