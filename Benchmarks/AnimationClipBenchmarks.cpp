// Sampling a baked clip of 200 streamed curves (40 keys each over 10 s) at 60 Hz over its length
// through EvaluateClip, against evaluating the same 200 curves one by one with their own caches;
// the clip is expected at least 2.5 times as fast.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Animation/MuscleClip.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Testing/AnimationWriter/AnimationClipWriter.h"
#include "Benchmarks/BenchmarkGoal.h"

namespace
{
    const int kCurves = 200;
    const int kKeys = 40;
    const float kLength = 10.0f;
    // Sample s stands at s / 60 seconds, so samples 0 to 600 take in both ends of the clip: 601 in
    // all, the last at exactly 10 s.
    const int kSamples = int(kLength * 60.0f) + 1;

    struct Fixture
    {
        std::vector<AnimationCurve> curves;
        jorvane::memory::ChainedAllocator allocator{4096, kMemAnimation};
        jorvane::ClipMuscleConstant* constant = nullptr;

        Fixture()
        {
            // Sized once before the loop, because pointers holds the addresses of these elements
            // and a vector that grew would move them.
            curves.resize(kCurves);
            std::vector<const AnimationCurve*> pointers;
            for (int c = 0; c < kCurves; ++c)
            {
                std::vector<Keyframe> keys;
                for (int k = 0; k < kKeys; ++k)
                {
                    // Key times run from 0 to 10 s, about 0.256 s apart, so some 15 samples fall
                    // in a segment. Values stay within -5 to 5 and neighbouring keys always
                    // differ: curve 0 starts -5, 2, -2.
                    Keyframe key(kLength * float(k) / float(kKeys - 1), float((k * 7 + c) % 11) - 5.0f);
                    key.inSlope = key.outSlope = float((k + c) % 5) - 2.0f;
                    keys.push_back(key);
                }
                curves[c].Assign(keys.data(), keys.data() + keys.size());
                pointers.push_back(&curves[c]);
            }
            animationwriter::MuscleClipDescription description;
            description.streamedWords = animationwriter::BakeStreamedWords(pointers);
            description.streamedCurveCount = kCurves;
            description.stopTime = kLength;
            constant = animationwriter::BuildMuscleConstant(allocator, description).first;
            // Both paths must give the same values.
            jorvane::ClipSamplingState state;
            std::vector<float> out(kCurves);
            for (int s = 0; s < kSamples; ++s)
            {
                const float t = float(s) / 60.0f;
                jorvane::EvaluateClip(*constant->m_Clip, state, t, out.data());
                // The comparison is exact, with no tolerance, and out[c] has to be curve c, so the
                // order of pointers is the order of the output. One difference, a NaN included,
                // aborts before anything is timed.
                for (int c = 0; c < kCurves; ++c)
                    if (out[c] != curves[c].Evaluate(t))
                    {
                        std::fprintf(stderr, "curve %d differs at %g\n", c, double(t));
                        std::abort();
                    }
            }
        }
    };

    Fixture& GetFixture()
    {
        // Built on the first call, which both benchmarks make ahead of their timed loop, so
        // neither baking nor checking enters a time.
        static Fixture fixture;
        return fixture;
    }

    void ClipSampleStreamed(benchmark::State& state)
    {
        Fixture& fixture = GetFixture();
        jorvane::ClipSamplingState sampling;
        std::vector<float> out(kCurves);
        for (auto _ : state)
        {
            for (int s = 0; s < kSamples; ++s)
            {
                jorvane::EvaluateClip(*fixture.constant->m_Clip, sampling, float(s) / 60.0f, out.data());
                benchmark::DoNotOptimize(out.data());
            }
        }
        // One iteration is 601 * 200 = 120200 curve values, counted alike in the baseline so that
        // the item rates compare.
        state.SetItemsProcessed(state.iterations() * kSamples * kCurves);
    }
    BENCHMARK(ClipSampleStreamed);

    void ClipSampleCurveByCurveBaseline(benchmark::State& state)
    {
        Fixture& fixture = GetFixture();
        // One cache for each curve: the inner loop changes curve at every call, so a shared one
        // would meet a different curve each time.
        std::vector<AnimationCurve::Cache> caches(kCurves);
        std::vector<float> out(kCurves);
        for (auto _ : state)
        {
            for (int s = 0; s < kSamples; ++s)
            {
                const float t = float(s) / 60.0f;
                for (int c = 0; c < kCurves; ++c)
                    out[c] = fixture.curves[c].Evaluate(t, &caches[c]);
                benchmark::DoNotOptimize(out.data());
            }
        }
        state.SetItemsProcessed(state.iterations() * kSamples * kCurves);
    }
    BENCHMARK(ClipSampleCurveByCurveBaseline);
}

// BENCHMARK registers a function under its own name, so renaming one means changing its string
// here.
int main(int argc, char** argv) { return RunSpeedUpGoalMain(argc, argv, "AnimationClip", "ClipSampleStreamed", "ClipSampleCurveByCurveBaseline", 2.5); }
