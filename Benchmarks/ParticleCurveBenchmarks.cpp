// A particle setting's three-key curve evaluated for 1,000,000 groups of four particles through its
// two-segment polynomial form, against the keyed curve's Evaluate times the scalar at the same
// times (particle ages in store order, so not sorted).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"

namespace
{
    const int kGroups = 1000000;
    // Must be a multiple of four: (g * 4) % kTimeCount then peaks at 4092, and a group reads
    // entries 4092 to 4095 without passing the end. Group 1024 starts again at 0.
    const int kTimeCount = 4096;  // a store's worth of ages, cycled

    MinMaxCurve MakeParticleCurve()
    {
        MinMaxCurve curve(kMemParticles);
        curve.Reset(kMinMaxCurveCurve, 2.5f);
        Keyframe keys[3] = { Keyframe(0.0f, 0.2f), Keyframe(0.35f, 1.0f), Keyframe(1.0f, 0.0f) };
        // Three keys give two segments, 0 to 0.35 and 0.35 to 1. The first key's inSlope and the
        // last key's outSlope stay unset because no segment lies on those sides.
        keys[0].outSlope = 3.0f;
        keys[1].inSlope = keys[1].outSlope = -0.5f;
        keys[2].inSlope = -2.0f;
        curve.GetOrCreateMaxCurve().Assign(keys, keys + 3);
        // Has to follow the key assignment, since the polynomial form is derived from the keys.
        curve.RebuildOptimized();
        return curve;
    }

    std::vector<float> MakeAges()
    {
        std::vector<float> ages(kTimeCount);
        // A fixed start value gives both benchmarks and SameValues the same ages. The state wraps
        // at 32 bits; its upper 24 bits divided by 2^24 fit a float exactly and lie in [0, 1).
        uint32_t state = 12345u;
        for (float& age : ages)
        {
            state = state * 1664525u + 1013904223u;
            age = float(state >> 8) / float(1u << 24);
        }
        return ages;
    }

    void BM_OptimizedCurveFourLanes(benchmark::State& state)
    {
        const MinMaxCurve curve = MakeParticleCurve();
        // Points into curve, which must outlive it. The dereference relies on main having run
        // SameValues, which fails when there is no optimized form.
        const OptimizedCurve& optimized = *curve.GetMaxOptimized();
        const std::vector<float> ages = MakeAges();
        for (auto _ : state)
        {
            float sum = 0.0f;
            for (int g = 0; g < kGroups; ++g)
            {
                float out[4];
                optimized.Evaluate4(&ages[(g * 4) % kTimeCount], out);
                // Adding up all four lanes and passing the sum to DoNotOptimize keeps the compiler
                // from dropping the evaluations.
                sum += out[0] + out[1] + out[2] + out[3];
            }
            benchmark::DoNotOptimize(sum);
        }
        // One item is a group of four, here and in the baseline, so the two rates compare
        // directly.
        state.SetItemsProcessed(int64_t(state.iterations()) * kGroups);
    }

    void BM_AnimationCurveEvaluateBaseline(benchmark::State& state)
    {
        const MinMaxCurve curve = MakeParticleCurve();
        const AnimationCurve& keys = *curve.GetMaxCurve();
        const float scalar = curve.scalar;
        const std::vector<float> ages = MakeAges();
        for (auto _ : state)
        {
            float sum = 0.0f;
            for (int g = 0; g < kGroups; ++g)
            {
                const float* t = &ages[(g * 4) % kTimeCount];
                float out[4];
                for (int i = 0; i < 4; ++i)
                    out[i] = keys.Evaluate(t[i]) * scalar;
                sum += out[0] + out[1] + out[2] + out[3];
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kGroups);
    }

    // Both paths give the same values at every age.
    bool SameValues()
    {
        const MinMaxCurve curve = MakeParticleCurve();
        if (!curve.IsOptimized())
            return false;
        const std::vector<float> ages = MakeAges();
        for (int g = 0; g < kTimeCount; g += 4)
        {
            float out[4];
            curve.GetMaxOptimized()->Evaluate4(&ages[g], out);
            // The peak is 1.0 x 2.5 = 2.5 at age 0.35, so 1e-5 leaves room for float rounding and
            // little more.
            for (int i = 0; i < 4; ++i)
                if (std::fabs(out[i] - curve.GetMaxCurve()->Evaluate(ages[g + i]) * curve.scalar) > 1e-5f)
                    return false;
        }
        return true;
    }
}

BENCHMARK(BM_OptimizedCurveFourLanes)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_AnimationCurveEvaluateBaseline)->Unit(benchmark::kMillisecond)->Repetitions(3);

int main(int argc, char** argv)
{
    if (!SameValues())
    {
        std::printf("The polynomial form and the keyed curve disagree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double fast = reporter.BestRate("BM_OptimizedCurveFourLanes"), baseline = reporter.BestRate("BM_AnimationCurveEvaluateBaseline");
    // Rate over rate, so higher is better: 8 million groups a second against 2 million gives 4.0,
    // which just meets the goal.
    const double ratio = MeasuredRatio(fast, baseline);
    if (std::isfinite(ratio))
    {
        std::printf("Particle curve, 1,000,000 groups of four through the polynomial form / AnimationCurve::Evaluate x scalar: %.2fx faster\n",
                    ratio);
    }
    ReportGoal("ParticleCurve", ratio, 4.0, GoalBound::kAtLeast);
    benchmark::Shutdown();
    return 0;
}
