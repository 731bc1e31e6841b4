// A mixer's pass over a value array: four weighted inputs accumulated through ValueArrayAccumulate
// over 200 transforms and 200 floats, then the missing weight from the defaults and the rotations
// normalised (ValueArrayFillDefaults), against a plain loop over Vector3f, Quaternionf and float
// arrays doing the same arithmetic (sign-aligned quaternion sums, normalise).
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Benchmarks/BenchmarkGoal.h"

namespace
{
    const uint32_t kTransforms = 200;
    const uint32_t kFloats = 200;
    const int kInputs = 4;
    // The weights add up to 0.85, which leaves 0.15 for the defaults. With a sum of 1 or more the
    // filling step would have nothing to add.
    const float kWeights[kInputs] = {0.1f, 0.2f, 0.3f, 0.25f};

    // The same values as the engine's arrays, one vector per kind, indexed by the same transform
    // or float number.
    struct Plain
    {
        std::vector<Vector3f> positions, scales;
        std::vector<Quaternionf> rotations;
        std::vector<float> floats;
        void Resize()
        {
            positions.resize(kTransforms);
            scales.resize(kTransforms);
            rotations.resize(kTransforms);
            floats.resize(kFloats);
        }
    };

    struct Fixture
    {
        jorvane::memory::ChainedAllocator allocator{1 << 20, kMemAnimation};
        // The layout points into this vector's storage, so it must not grow or go away once the
        // layout has been set.
        std::vector<jorvane::ValueConstant> entries;
        jorvane::ValueArrayConstant layout;
        jorvane::ValueArray* inputs[kInputs] = {};
        jorvane::ValueArray* defaults = nullptr;
        jorvane::ValueArray* output = nullptr;
        jorvane::ValueArrayMask* mask = nullptr;
        jorvane::ValueArrayMask* written = nullptr;
        jorvane::ValueArrayWeights* weights = nullptr;
        Plain plainInputs[kInputs], plainDefaults, plainOutput;

        Fixture()
        {
            for (uint32_t i = 0; i < kTransforms; ++i)
            {
                // Three entries for each transform and one for each float make 800 in all. The
                // index i restarts for the floats because each type has its own value array.
                entries.push_back({i, jorvane::kPositionType, i});
                entries.push_back({i, jorvane::kQuaternionType, i});
                entries.push_back({i, jorvane::kScaleType, i});
            }
            for (uint32_t i = 0; i < kFloats; ++i)
                entries.push_back({i, jorvane::kFloatType, i});
            layout.m_Count = uint32_t(entries.size());
            layout.m_ValueArray = entries.data();
            for (int k = 0; k < kInputs; ++k)
            {
                inputs[k] = jorvane::CreateValueArray(layout, allocator);
                plainInputs[k].Resize();
                for (uint32_t i = 0; i < kTransforms; ++i)
                {
                    const float a = 0.01f * float(i + 1) * float(k + 1);
                    // Every other input's rotation has the opposite sign, so the alignment matters.
                    const float sign = (k + i) % 2 == 0 ? 1.0f : -1.0f;
                    // The constant 0.1 in z keeps the length above zero for every angle, so
                    // Normalize has something to divide by.
                    const Quaternionf q = Normalize(Quaternionf(std::sin(a), 0.3f * std::cos(a), 0.1f, std::cos(a))) * sign;
                    const Vector3f t(float(i), a, -a), s(1.0f + a, 1.0f, 1.0f - 0.5f * a);
                    inputs[k]->m_PositionValues[i] = jorvane::float3(t.x, t.y, t.z);
                    inputs[k]->m_QuaternionValues[i] = jorvane::float4(q.x, q.y, q.z, q.w);
                    inputs[k]->m_ScaleValues[i] = jorvane::float3(s.x, s.y, s.z);
                    // Both sides store the very same numbers, so a difference in the results can
                    // only come from the arithmetic.
                    plainInputs[k].positions[i] = t;
                    plainInputs[k].rotations[i] = q;
                    plainInputs[k].scales[i] = s;
                }
                for (uint32_t i = 0; i < kFloats; ++i)
                {
                    inputs[k]->m_FloatValues[i] = float(i) * 0.5f + float(k);
                    plainInputs[k].floats[i] = inputs[k]->m_FloatValues[i];
                }
            }
            defaults = jorvane::CreateValueArray(layout, allocator);
            plainDefaults.Resize();
            for (uint32_t i = 0; i < kTransforms; ++i)
            {
                plainDefaults.positions[i] = Vector3f(0, 0, 0);
                plainDefaults.rotations[i] = Quaternionf(0, 0, 0, 1);
                plainDefaults.scales[i] = Vector3f(1, 1, 1);
            }
            for (uint32_t i = 0; i < kFloats; ++i)
                plainDefaults.floats[i] = 0.0f;
            output = jorvane::CreateValueArray(layout, allocator);
            mask = jorvane::CreateValueArrayMask(layout, allocator);
            written = jorvane::CreateValueArrayMask(layout, allocator);
            weights = jorvane::CreateValueArrayWeights(layout, allocator);
            // Every value is switched on, so the engine does the full work that the plain loop
            // does. This mask stays as it is for all runs.
            jorvane::FillMask(*mask, 1);
            // RunBaseline writes by index and never resizes, so the vectors need their size before
            // the first run.
            plainOutput.Resize();

            // Both paths must give the same values.
            RunEngine();
            RunBaseline();
            for (uint32_t i = 0; i < kTransforms; ++i)
            {
                const jorvane::float4& q = output->m_QuaternionValues[i];
                const Quaternionf& p = plainOutput.rotations[i];
                const jorvane::float3& t = output->m_PositionValues[i];
                // The rotations are compared component by component, with no regard to q and -q
                // being equal, so both paths must also end on the same sign. Of the position x is
                // compared, and of the scale z.
                if (std::fabs(q.x - p.x) + std::fabs(q.y - p.y) + std::fabs(q.z - p.z) + std::fabs(q.w - p.w) > 1e-4f ||
                    std::fabs(t.x - plainOutput.positions[i].x) > 1e-4f || std::fabs(output->m_ScaleValues[i].z - plainOutput.scales[i].z) > 1e-4f)
                {
                    std::fprintf(stderr, "transform %u differs: (%g %g %g %g) (%g %g %g %g) t %g %g\n", i, q.x, q.y, q.z, q.w, p.x, p.y, p.z, p.w, t.x,
                                 plainOutput.positions[i].x);
                    std::abort();
                }
            }
            for (uint32_t i = 0; i < kFloats; ++i)
                if (std::fabs(output->m_FloatValues[i] - plainOutput.floats[i]) > 1e-4f)
                {
                    std::fprintf(stderr, "float %u differs\n", i);
                    std::abort();
                }
        }

        void RunEngine()
        {
            // Each run starts by forgetting which values the previous one wrote. The output and
            // the weights are not reset here and still hold the last run's numbers at this point.
            jorvane::ClearMask(*written);
            for (int k = 0; k < kInputs; ++k)
                jorvane::ValueArrayAccumulate(*inputs[k], *mask, *output, *written, *weights, kWeights[k]);
            // Comes after the last input, since the missing share is known only when all weights
            // have been gathered.
            jorvane::ValueArrayFillDefaults(defaults, *mask, *weights, *output);
        }

        // Flips q into the half-space of the reference. A zero reference gives a dot product of 0,
        // which is not below zero, so q passes unchanged.
        static Quaternionf Aligned(const Quaternionf& reference, const Quaternionf& q) { return Dot(reference, q) < 0.0f ? -q : q; }

        void RunBaseline()
        {
            float sum = 0.0f;
            for (int k = 0; k < kInputs; ++k)
                sum += kWeights[k];
            // With the weights above this is 1 - 0.85 = 0.15. The test keeps the share from
            // turning negative when the weights exceed 1.
            const float missing = sum < 1.0f ? 1.0f - sum : 0.0f;
            for (uint32_t i = 0; i < kTransforms; ++i)
            {
                Vector3f t(0, 0, 0), s(0, 0, 0);
                // All zero rather than identity, so the start adds no rotation of its own and the
                // first input sets the sign that the later ones follow.
                Quaternionf q(0, 0, 0, 0);
                for (int k = 0; k < kInputs; ++k)
                {
                    t += plainInputs[k].positions[i] * kWeights[k];
                    s += plainInputs[k].scales[i] * kWeights[k];
                    // The reference is the running sum, not the first input. As an aligned term
                    // never points against the sum, adding it cannot shorten the sum, which
                    // therefore stays clear of zero until it is normalised.
                    q = q + Aligned(q, plainInputs[k].rotations[i]) * kWeights[k];
                }
                // A scale of 1 in all four inputs has reached 0.85 here, and the default scale
                // brings it back to 1. A position x of 10 stays at 8.5, because its default is 0.
                t += plainDefaults.positions[i] * missing;
                s += plainDefaults.scales[i] * missing;
                q = q + Aligned(q, plainDefaults.rotations[i]) * missing;
                plainOutput.positions[i] = t;
                plainOutput.scales[i] = s;
                // Unit quaternions that point different ways add up to less than unit length even
                // with weights that total 1. Normalising waits until the default is in, or the
                // default's share would come out wrong.
                plainOutput.rotations[i] = Normalize(q);
            }
            for (uint32_t i = 0; i < kFloats; ++i)
            {
                float f = 0.0f;
                for (int k = 0; k < kInputs; ++k)
                    f += kWeights[k] * plainInputs[k].floats[i];
                // Float 10 has the inputs 5, 6, 7 and 8: 0.5 + 1.2 + 2.1 + 2.0 = 5.8, and the
                // default of 0 adds nothing.
                plainOutput.floats[i] = f + missing * plainDefaults.floats[i];
            }
        }
    };

    Fixture& GetFixture()
    {
        // One instance serves both benchmarks; its constructor aborts the program if the two paths
        // disagree, before a time is taken.
        static Fixture fixture;
        return fixture;
    }

    void ValueArrayAccumulateFourInputs(benchmark::State& state)
    {
        Fixture& fixture = GetFixture();
        for (auto _ : state)
        {
            fixture.RunEngine();
            benchmark::DoNotOptimize(fixture.output->m_QuaternionValues.Get());
        }
        // A transform counts as one item although it carries three values. Both benchmarks count
        // 400 items per iteration, so the ratio is not affected.
        state.SetItemsProcessed(state.iterations() * (kTransforms + kFloats));
    }
    BENCHMARK(ValueArrayAccumulateFourInputs);

    void PlainArrayAccumulateBaseline(benchmark::State& state)
    {
        Fixture& fixture = GetFixture();
        for (auto _ : state)
        {
            fixture.RunBaseline();
            benchmark::DoNotOptimize(fixture.plainOutput.rotations.data());
        }
        state.SetItemsProcessed(state.iterations() * (kTransforms + kFloats));
    }
    BENCHMARK(PlainArrayAccumulateBaseline);
}

// A goal of 1.0 asks the engine's path to be no slower than the plain loop.
int main(int argc, char** argv) { return RunSpeedUpGoalMain(argc, argv, "AnimationValue", "ValueArrayAccumulateFourInputs", "PlainArrayAccumulateBaseline", 1.0); }
