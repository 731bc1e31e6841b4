// One particle system of 100,000 particles stepped by StepParticles with the motion modules on:
// velocity (linear constants, an orbit about y with a radial push), force, velocity limit
// (magnitude, dampen 0.5) and noise (quality 2, one octave, its sub-jobs on 3 workers), against one
// plain structure-of-arrays loop on the main thread doing the same arithmetic per particle:
// the orbit's turn and push, the same noise field, the force, the limit, integration and ageing.
// The two are timed in alternating rounds of one step each (wall-clock time: the noise runs on the
// workers) and the goal reads the median of the round pairs' ratios (that of the best repetitions
// of each, measured apart, swung between two runs of a loaded machine).
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/AlternatingRounds.h"
#include "Benchmarks/ParticleBenchmarkSupport.h"
#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/ParticleModules/NoiseField.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleSystemLayer.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    constexpr size_t kParticles = 100000;
    constexpr int kWorkers = 3;
    constexpr float kStep = 0.02f;
    constexpr float kInvLifetime = 1.0e-6f;  // no particle dies during the run
    constexpr float kLinear[3] = {0.5f, 0.2f, 0.0f};
    constexpr float kOrbitY = 2.0f;
    constexpr float kRadial = 0.5f;
    constexpr float kForceX = 1.0f;
    constexpr float kLimit = 1.5f;
    constexpr float kDampen = 0.5f;
    constexpr float kNoiseStrength = 1.0f;
    constexpr float kNoiseFrequency = 0.5f;

    float StartPosition(size_t i, int axis) { return float((i * (3 + size_t(axis))) % 17) * 0.1f - 0.8f; }
    float StartVelocity(size_t i, int axis) { return float((i + size_t(axis)) % 5) * 0.2f - 0.4f; }

    ParticleSystem* g_System = nullptr;

    void MakeSystem()
    {
        const BenchmarkParticleSystem made = MakeBenchmarkParticleSystem(0);
        GameObject* go = made.go;
        ParticleSystem* system = made.system;
        ParticleModuleBlock& modules = system->GetModules();
        modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
        modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        VelocityModule& velocity = modules.velocity;
        velocity.enabled = true;
        velocity.x.Reset(kMinMaxCurveScalar, kLinear[0]);
        velocity.y.Reset(kMinMaxCurveScalar, kLinear[1]);
        velocity.z.Reset(kMinMaxCurveScalar, kLinear[2]);
        velocity.orbitalY.Reset(kMinMaxCurveScalar, kOrbitY);
        velocity.radial.Reset(kMinMaxCurveScalar, kRadial);
        ForceModule& force = modules.force;
        force.enabled = true;
        force.x.Reset(kMinMaxCurveScalar, kForceX);
        ClampVelocityModule& limit = modules.clampVelocity;
        limit.enabled = true;
        limit.magnitude.Reset(kMinMaxCurveScalar, kLimit);
        limit.dampen = kDampen;
        NoiseModule& noise = modules.noise;
        noise.enabled = true;
        noise.strength.Reset(kMinMaxCurveScalar, kNoiseStrength);
        noise.quality = 2;
        noise.octaves = 1;
        noise.frequency = kNoiseFrequency;
        go->AddComponentInternal(system);
        go->SetActive(true);

        ParticleStore& store = system->GetStore();
        store.Reserve(kParticles + 4);
        store.Resize(kParticles);
        for (size_t i = 0; i < kParticles; ++i)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                store.position[axis][i] = StartPosition(i, axis);
                store.velocity[axis][i] = StartVelocity(i, axis);
                store.animatedVelocity[axis][i] = 0.0f;
            }
            store.randomSeed[i] = uint32_t(i) * 2654435761u;
            store.ageFraction[i] = 1.0f;
            store.invStartLifetime[i] = kInvLifetime;
        }
        EnsureArraysForModules(*system);
        g_System = system;
    }

    void EngineStep()
    {
        ParticleUpdateContext context;
        BuildUpdateContext(context, *g_System, kStep);
        size_t emitted = 0;
        StepParticles(context, g_System->GetStore(), 0, kStep, emitted);
        DestroyUpdateContext(context);
    }

    // The same particles as plain arrays.
    struct PlainParticles
    {
        std::vector<float> position[3];
        std::vector<float> velocity[3];
        std::vector<float> animated[3];
        std::vector<float> age;
        std::vector<float> invLifetime;
    };

    PlainParticles MakePlain()
    {
        PlainParticles p;
        for (int axis = 0; axis < 3; ++axis)
        {
            p.position[axis].resize(kParticles);
            p.velocity[axis].resize(kParticles);
            p.animated[axis].assign(kParticles, 0.0f);
            for (size_t i = 0; i < kParticles; ++i)
            {
                p.position[axis][i] = StartPosition(i, axis);
                p.velocity[axis][i] = StartVelocity(i, axis);
            }
        }
        p.age.assign(kParticles, 1.0f);
        p.invLifetime.assign(kParticles, kInvLifetime);
        return p;
    }

    // cos(2π p) by the polynomial the orbit uses.
    inline float PlainCosTurns(float p)
    {
        const float k = std::copysign(8388608.0f, p);
        const float n = (p + k) - k;
        const float s = 0.25f - std::fabs(p - n);
        const float q = s * s;
        return s * (((q * -41.34166f + 6.283185f) + (q * q) * (q * -76.56862f + 81.60182f)) + ((q * q) * (q * q)) * 39.657032f);
    }

    void PlainStep(PlainParticles& p, float dt, bool withNoise = true)
    {
        float* px = p.position[0].data();
        float* py = p.position[1].data();
        float* pz = p.position[2].data();
        float* vx = p.velocity[0].data();
        float* vy = p.velocity[1].data();
        float* vz = p.velocity[2].data();
        float* ax = p.animated[0].data();
        float* ay = p.animated[1].data();
        float* az = p.animated[2].data();
        float* age = p.age.data();
        const float* inv = p.invLifetime.data();
        const float damping = 1.0f - std::pow(1.0f - kDampen, 30.0f * dt);
        const NoiseOctaves octaves = {1, 2.0f, 0.5f};
        const float noiseScale = kNoiseStrength / kNoiseFrequency; // damped by the frequency
        for (size_t i = 0; i < kParticles; ++i)
        {
            // Linear velocity.
            float a[3] = {kLinear[0], kLinear[1], kLinear[2]};
            // The orbit about y and the push, as the velocity covering the step's displacement.
            const float turns = kOrbitY * dt * 0.15915494f;
            const float c = PlainCosTurns(turns);
            const float s = PlainCosTurns(turns - 0.25f);
            const float qx = c * px[i] + s * pz[i];
            const float qy = py[i];
            const float qz = c * pz[i] - s * px[i];
            const float length2 = qx * qx + qy * qy + qz * qz;
            const float push = length2 > 1e-30f ? kRadial * dt / std::sqrt(length2) : 0.0f;
            const float invDt = 1.0f / dt;
            a[0] += (qx + push * qx - px[i]) * invDt;
            a[1] += (qy + push * qy - py[i]) * invDt;
            a[2] += (qz + push * qz - pz[i]) * invDt;
            // Noise: the curl field at the particle, in three dimensions with one octave.
            if (withNoise)
            {
                float n[3];
                SampleCurlNoise<3, false>(px[i], py[i], pz[i], 0.0f, kNoiseFrequency, octaves, n);
                for (int axis = 0; axis < 3; ++axis)
                    a[axis] += noiseScale * n[axis];
            }
            // Force.
            vx[i] += kForceX * dt;
            // Limit of the whole speed.
            const float tx = vx[i] + a[0], ty = vy[i] + a[1], tz = vz[i] + a[2];
            const float speed2 = tx * tx + ty * ty + tz * tz;
            const float speed = std::sqrt(speed2);
            if (speed > kLimit)
            {
                const float scale = (speed + damping * (kLimit - speed)) / speed;
                vx[i] = tx * scale - a[0];
                vy[i] = ty * scale - a[1];
                vz[i] = tz * scale - a[2];
            }
            ax[i] = a[0];
            ay[i] = a[1];
            az[i] = a[2];
            // Integration and ageing.
            px[i] += (vx[i] + a[0]) * dt;
            py[i] += (vy[i] + a[1]) * dt;
            pz[i] += (vz[i] + a[2]) * dt;
            const float aged = age[i] + dt * 100.0f * inv[i];
            age[i] = aged < 100.00001f ? aged : 100.00001f;
        }
    }

    bool EngineRound()
    {
        EngineStep();
        return true;
    }

    PlainParticles* g_Plain = nullptr;

    bool PlainRound()
    {
        PlainStep(*g_Plain, kStep);
        benchmark::DoNotOptimize(g_Plain->position[1].data());
        return true;
    }

    // One engine step adds the orbit's velocity the plain loop adds and leaves the velocities and
    // positions the force and the limit give there (without the noise, whose field the system
    // samples at an offset of its own).
    bool SameOrbit()
    {
        PlainParticles plain = MakePlain();
        PlainStep(plain, kStep, false);
        g_System->GetModules().noise.enabled = false;
        EngineStep();
        g_System->GetModules().noise.enabled = true;
        const ParticleStore& store = g_System->GetStore();
        const struct
        {
            const char* what;
            const dynamic_array<float>* engine;
            const std::vector<float>* loop;
        } arrays[] = {
            {"animated velocity", store.animatedVelocity, plain.animated},
            {"velocity", store.velocity, plain.velocity},
            {"position", store.position, plain.position},
        };
        for (const auto& array : arrays)
            for (size_t i : {size_t(3), size_t(777), kParticles - 1})
                for (int axis = 0; axis < 3; ++axis)
                    if (std::fabs(array.engine[axis][i] - array.loop[axis][i]) > 1e-3f)
                    {
                        std::printf("particle %zu axis %d %s: the step gave %f, the plain loop %f\n", i, axis, array.what, array.engine[axis][i],
                                    array.loop[axis][i]);
                        return false;
                    }
        return true;
    }
}

int main()
{
    if (!StartEngine(EngineStartProfile::kCore))
        return ReportUnmeasured("ParticleModule", 1.25, GoalBound::kAtMost);
    ParticleBenchmarkEnvironment environment(kWorkers, nullptr);
    environment.SetUp();
    MakeSystem();
    if (!SameOrbit())
        return ReportUnmeasured("ParticleModule", 1.25, GoalBound::kAtMost);
    PlainParticles plain = MakePlain();
    g_Plain = &plain;

    const AlternatingResult rounds = TimeAlternatingRounds(&EngineRound, &PlainRound, RoundClock::kWall);
    PrintAlternatingRounds("motion modules through StepParticles against the plain loop, one step each a round", rounds);
    const double ratio = rounds.ratio;
    if (std::isfinite(ratio))
        std::printf("motion modules through StepParticles / plain loop, time for 100,000 particles: %.2fx\n", ratio);
    ReportGoal("ParticleModule", ratio, 1.25, GoalBound::kAtMost);
    g_Plain = nullptr;
    return 0;
}
