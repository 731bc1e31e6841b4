// 100,000 new particles started on the default cone (radius 1, angle 25°, full random arc) through
// ShapeModule::Emit, against a plain loop drawing the same cone points and directions with
// std::sin, std::cos and the engine's Random, one particle at a time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"

namespace
{
    const size_t kParticles = 100000;
    const float kPi = 3.14159265358979f;

    // Owns all that one call of the module needs, so the benchmark and SameCone each start from a
    // fresh, identically seeded state.
    struct ConeEmission
    {
        ConeEmission() : module(kMemParticles), store(kMemParticles), state(kMemParticles)
        {
            module.shapeRandom.SetSeed(12345u);
            // Rounds the capacity up to a multiple of 32. 100,000 is 3,125 × 32 and stays as it
            // is; 100,001 would become 100,032.
            store.Reserve((kParticles + 31) / 32 * 32);
            store.Resize(kParticles);
            for (int c = 0; c < 3; ++c)
                for (size_t i = 0; i < kParticles; ++i)
                {
                    // SameCone reads the positions as offsets from the origin, so they have to
                    // start at zero.
                    store.position[c][i] = 0.0f;
                    store.velocity[c][i] = 0.0f;
                }
        }

        void Emit()
        {
            const float timing[2] = {0.0f, 0.0f};
            // With the identity matrix the cone keeps its own axes, and SameCone can measure the
            // tilt straight from z.
            module.Emit(state, store, timing, Matrix4x4f::identity, 0, 0, kParticles);
        }

        ShapeModule module;
        ParticleStore store;
        PlaybackState state;
    };

    // The same particle arrays, filled one particle at a time.
    struct PlainCone
    {
        PlainCone() : random(12345u)
        {
            for (int c = 0; c < 3; ++c)
            {
                position[c].assign(kParticles, 0.0f);
                velocity[c].assign(kParticles, 0.0f);
            }
        }

        // Positions are added to and velocities overwritten, so over repeated calls the positions
        // drift into sums while the work per call stays the same.
        void Emit()
        {
            const float radius = 1.0f, inner = 0.001f;
            const float alpha = 25.0f / 360.0f * 2.0f * kPi;
            const float sinA = std::sin(alpha), cosA = std::cos(alpha);
            for (size_t i = 0; i < kParticles; ++i)
            {
                const float theta = 2.0f * kPi * random.GetFloat();
                const float r1 = random.GetFloat();
                // The squared radius is linear in r1, which spreads the points evenly over the
                // disc's area instead of crowding the centre. r1 = 0 gives the rim, 1; r1 = 0.75
                // gives about 0.501; r1 = 1 gives sqrt(0.001), about 0.032.
                const float fraction = std::sqrt(inner * r1 + (1.0f - r1));
                const float x = fraction * std::cos(theta), y = fraction * std::sin(theta);
                position[0][i] += radius * x;
                position[1][i] += radius * y;
                const float dx = sinA * x, dy = sinA * y, dz = cosA;
                // The length runs from about cos 25° = 0.906 near the axis to 1 at the rim, so it
                // is never zero. At fraction 0.5 it is about 0.931 and the direction tilts by
                // 13.1°.
                const float inverse = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
                velocity[0][i] = dx * inverse;
                velocity[1][i] = dy * inverse;
                velocity[2][i] = dz * inverse;
            }
        }

        // Runs on from call to call, two draws per particle with the angle first, so each Emit
        // makes new points.
        Random random;
        std::vector<float> position[3];
        std::vector<float> velocity[3];
    };

    void BM_ShapeModuleEmitCone(benchmark::State& state)
    {
        // Built outside the timed loop, so seeding and allocation don't count.
        ConeEmission emission;
        for (auto _ : state)
        {
            emission.Emit();
            // Together with the clobber below, this makes the compiler treat the written arrays as
            // read, so it can't drop the stores.
            benchmark::DoNotOptimize(emission.store.velocity[0].data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    }

    void BM_PlainConeLoopBaseline(benchmark::State& state)
    {
        PlainCone plain;
        for (auto _ : state)
        {
            plain.Emit();
            benchmark::DoNotOptimize(plain.velocity[0].data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
    }

    // Both start every particle on the unit disc, tilted from z by atan(r · tan 25°), and the
    // module's arc covers the whole circle.
    bool SameCone()
    {
        ConeEmission emission;
        emission.Emit();
        const float tanA = std::tan(25.0f * kPi / 180.0f);
        bool quadrants[4] = {false, false, false, false};
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float x = emission.store.position[0][i], y = emission.store.position[1][i];
            const float r = std::sqrt(x * x + y * y);
            const float vz = emission.store.velocity[2][i];
            // The radius gets a small margin for rounding, while z must be exactly zero because
            // the particles start on the cone's base.
            if (r > 1.0001f || emission.store.position[2][i] != 0.0f)
                return false;
            // Rounding can lift vz just above 1, where acos gives NaN; a NaN comparison is false
            // and would let the particle pass, hence the fmin.
            if (std::fabs(std::acos(std::fmin(vz, 1.0f)) - std::atan(r * tanA)) > 1e-3f)
                return false;
            // Negative x adds 1 and negative y adds 2, so (-0.3, 0.4) sets entry 1. An arc of half
            // a circle or less would leave an entry unset.
            quadrants[(x >= 0.0f ? 0 : 1) + (y >= 0.0f ? 0 : 2)] = true;
        }
        return quadrants[0] && quadrants[1] && quadrants[2] && quadrants[3];
    }
}

// The function names are the strings main passes to BestRate, so renaming one means changing both.
BENCHMARK(BM_ShapeModuleEmitCone)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_PlainConeLoopBaseline)->Unit(benchmark::kMillisecond)->Repetitions(3);

int main(int argc, char** argv)
{
    // Checked before any timing, since a ratio between two different workloads would mean nothing.
    if (!SameCone())
    {
        std::printf("ShapeModule::Emit does not start the particles on the default cone\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These are particles per second, so the time ratio is the baseline's rate over the module's:
    // 50 million against 100 million gives 0.5.
    const double emit = reporter.BestRate("BM_ShapeModuleEmitCone"), baseline = reporter.BestRate("BM_PlainConeLoopBaseline");
    // Time ratio: the module's time per particle over the plain loop's.
    const double ratio = MeasuredRatio(baseline, emit);
    if (std::isfinite(ratio))
    {
        std::printf("Default cone, 100,000 particles through ShapeModule::Emit / the plain std::sin, std::cos and Random loop: %.2fx the time\n",
                    ratio);
    }
    // Reached even when the ratio isn't finite; only the printed line above is skipped then.
    ReportGoal("ParticleShape", ratio, 1.0, GoalBound::kAtMost);
    benchmark::Shutdown();
    return 0;
}
