// Curve evaluation with the segment cache against the uncached search, over slowly advancing time;
// the cached evaluation is expected at least 2.5 times as fast.
#include <benchmark/benchmark.h>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Benchmarks/BenchmarkGoal.h"

namespace
{
    // Keys stand one apart from time 0, their values cycling through 0, 2, 4, 1, 3 and their
    // slopes through -1, 0, 1.
    AnimationCurve MakeCurve(int keyCount)
    {
        std::vector<Keyframe> keys;
        for (int i = 0; i < keyCount; ++i)
        {
            Keyframe key(float(i), float((i * 7) % 5));
            key.inSlope = key.outSlope = float(i % 3) - 1.0f;
            keys.push_back(key);
        }
        AnimationCurve curve;
        curve.Assign(keys.data(), keys.data() + keys.size());
        // The benchmarks run t up to 96 while the last of the 32 keys is at 31, so about two
        // thirds of the evaluations lie past the keys and are wrapped back.
        curve.SetPostInfinity(kCurveWrapRepeat);
        return curve;
    }

    const int kKeys = 32;
    const float kStep = 0.01f;  // a hundred evaluations per segment, as per-frame sampling does

    void CurveEvaluateCached(benchmark::State& state)
    {
        AnimationCurve curve = MakeCurve(kKeys);
        float t = 0.0f;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(curve.Evaluate(t));
            t += kStep;
            // Starting over after some 9600 steps also keeps the step effective: a float near
            // 262144 no longer changes when 0.01 is added.
            if (t > 3.0f * kKeys)
                t = 0.0f;
        }
    }
    BENCHMARK(CurveEvaluateCached);

    void CurveEvaluateUncachedBaseline(benchmark::State& state)
    {
        AnimationCurve curve = MakeCurve(kKeys);
        float t = 0.0f;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(curve.EvaluateUncached(t));
            t += kStep;
            if (t > 3.0f * kKeys)
                t = 0.0f;
        }
    }
    BENCHMARK(CurveEvaluateUncachedBaseline);

    void GradientBuildPacked(benchmark::State& state)
    {
        GradientColorKey colors[8];
        GradientAlphaKey alphas[8];
        for (int i = 0; i < 8; ++i)
        {
            // The colour keys come in falling time, 0.93 down to 0, and the alpha keys in rising
            // time, 0 up to 0.91; only time 0 is common to both.
            colors[i] = { ColorRGBAf(i / 8.0f, 1.0f - i / 8.0f, 0.5f, 1.0f), (7 - i) / 7.5f };
            alphas[i] = { i / 8.0f, i / 7.7f };
        }
        Gradient gradient;
        gradient.SetColorKeys(colors, 8);
        gradient.SetAlphaKeys(alphas, 8);
        PackedGradient table;
        for (auto _ : state)
        {
            // The keys are set once before the loop, so building the table is all that is timed.
            gradient.BuildPacked(table);
            benchmark::DoNotOptimize(table.colors[0]);
        }
    }
    BENCHMARK(GradientBuildPacked);
}

int main(int argc, char** argv) { return RunSpeedUpGoalMain(argc, argv, "AnimationCurve", "CurveEvaluateCached", "CurveEvaluateUncachedBaseline", 2.5); }
