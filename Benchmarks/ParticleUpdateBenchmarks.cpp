// 100 particle systems of 1,000 particles each (gravity, no other module) advanced one frame through
// the player-loop steps BeginUpdateAll and EndUpdateAll, one update job per system on a job queue of
// up to 3 workers (one fewer than the cores the process may use, as the engine makes it: more
// workers than cores only wait for each other), against one plain structure-of-arrays loop over the
// same 100,000 particles on the main thread doing the same gravity, integration, ageing and dead
// test. The two are timed in alternating rounds of five frames each (wall-clock time: the jobs run
// on the workers) and the ratio is the median of round pairs in both orders: the first frames
// through the jobs right after the plain loop take about twice a later one (the worker asleep, the
// caches the loop's), so the rounds' own ratios fall in two clusters by their order, and their
// median fell into either from run to run (as the median rates of nine interleaved repetitions of
// each, measured apart, swung between two runs of a loaded machine). The jobs keep both threads busy,
// so their time goes with how much of two cores the machine gives the process, which moves with its
// load over seconds: the rounds go on for at least twenty seconds, in blocks of about two.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/AlternatingRounds.h"
#include "Benchmarks/ParticleBenchmarkSupport.h"
#include "Benchmarks/SpeedUpRuns.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleSystemLayer.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    constexpr int kSystems = 100;
    constexpr int kParticlesPerSystem = 1000;
    constexpr int kMostWorkers = 3;
    constexpr float kGravity = -9.81f;
    constexpr float kInvLifetime = 1.0e-6f;  // no particle dies during the run

    TimeManager* g_Time = nullptr;
    std::vector<ParticleSystem*> g_Systems;

    // Every frame lasts 0.02 s.
    void NextFrame()
    {
        g_Time->ResetDeltaAfterPause();
        g_Time->Update();
    }

    void MakeSystems()
    {
        g_Time = CreateObjectOfType<TimeManager>();
        g_Time->Reset();
        g_Time->AwakeAfterLoad(kDefaultAwakeFromLoad);
        g_Time->ResetTime(true);
        SetManagerInSlot(kTimeManagerSlot, g_Time);
        NextFrame();
        for (int s = 0; s < kSystems; ++s)
        {
            const BenchmarkParticleSystem made = MakeBenchmarkParticleSystem(uint32_t(s));
            GameObject* go = made.go;
            ParticleSystem* system = made.system;
            ParticleModuleBlock& modules = system->GetModules();
            modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
            modules.initial.maxNumParticles = kParticlesPerSystem;
            modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
            go->AddComponentInternal(system);
            go->SetActive(true);
            system->Play();
            ParticleStore& store = system->GetStore();
            store.Reserve(kParticlesPerSystem);
            store.Resize(kParticlesPerSystem);
            for (int i = 0; i < kParticlesPerSystem; ++i)
            {
                for (int axis = 0; axis < 3; ++axis)
                {
                    store.position[axis][size_t(i)] = float(i % 7) * 0.1f;
                    store.velocity[axis][size_t(i)] = float(i % 5) * 0.2f;
                    store.animatedVelocity[axis][size_t(i)] = 0.0f;
                }
                store.ageFraction[size_t(i)] = 1.0f;
                store.invStartLifetime[size_t(i)] = kInvLifetime;
            }
            g_Systems.push_back(system);
        }
    }

    void EngineFrame()
    {
        NextFrame();
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }

    // The same particles as plain arrays.
    struct PlainParticles
    {
        std::vector<float> position[3];
        std::vector<float> velocity[3];
        std::vector<float> age;
        std::vector<float> invLifetime;
        size_t count = 0;
    };

    PlainParticles MakePlain()
    {
        PlainParticles p;
        p.count = size_t(kSystems) * kParticlesPerSystem;
        for (int axis = 0; axis < 3; ++axis)
        {
            p.position[axis].resize(p.count);
            p.velocity[axis].resize(p.count);
        }
        p.age.assign(p.count, 1.0f);
        p.invLifetime.assign(p.count, kInvLifetime);
        for (size_t i = 0; i < p.count; ++i)
        {
            const int k = int(i % kParticlesPerSystem);
            for (int axis = 0; axis < 3; ++axis)
            {
                p.position[axis][i] = float(k % 7) * 0.1f;
                p.velocity[axis][i] = float(k % 5) * 0.2f;
            }
        }
        return p;
    }

    void PlainFrame(PlainParticles& p, float dt)
    {
        float* px = p.position[0].data();
        float* py = p.position[1].data();
        float* pz = p.position[2].data();
        float* vx = p.velocity[0].data();
        float* vy = p.velocity[1].data();
        float* vz = p.velocity[2].data();
        float* age = p.age.data();
        const float* inv = p.invLifetime.data();
        const float gdt = kGravity * dt;
        size_t count = p.count;
        for (size_t i = 0; i < count; ++i)
        {
            vy[i] += gdt;
            px[i] += vx[i] * dt;
            py[i] += vy[i] * dt;
            pz[i] += vz[i] * dt;
            const float aged = age[i] + dt * 100.0f * inv[i];
            age[i] = aged < 100.00001f ? aged : 100.00001f;
        }
        for (size_t i = 0; i < count;)
        {
            if (age[i] > 100.0f)
            {
                --count;
                px[i] = px[count];
                py[i] = py[count];
                pz[i] = pz[count];
                vx[i] = vx[count];
                vy[i] = vy[count];
                vz[i] = vz[count];
                age[i] = age[count];
                continue;
            }
            ++i;
        }
        p.count = count;
    }

    constexpr int kFramesPerRound = 5;

    bool EngineRound()
    {
        for (int i = 0; i < kFramesPerRound; ++i)
            EngineFrame();
        return true;
    }

    PlainParticles* g_Plain = nullptr;

    bool PlainRound()
    {
        for (int i = 0; i < kFramesPerRound; ++i)
        {
            PlainFrame(*g_Plain, 0.02f);
            benchmark::DoNotOptimize(g_Plain->position[1].data());
        }
        return true;
    }

    // One frame through the jobs moves a particle where one plain frame moves it.
    bool SameMotion()
    {
        const ParticleSystem& system = *g_Systems[17];
        const float before[2] = {system.GetStore().position[1][3], system.GetStore().velocity[1][3]};
        EngineFrame();
        const float dt = g_Time->GetDeltaTime();
        const float velocity = before[1] + kGravity * dt;
        const float position = before[0] + velocity * dt;
        const ParticleStore& store = system.GetStore();
        if (store.GetParticleCount() != size_t(kParticlesPerSystem) || std::fabs(store.velocity[1][3] - velocity) > 1e-4f ||
            std::fabs(store.position[1][3] - position) > 1e-4f)
        {
            std::printf("the update jobs moved a particle to y %f (velocity %f), the plain loop to %f (%f)\n", store.position[1][3],
                        store.velocity[1][3], position, velocity);
            return false;
        }
        return true;
    }
}

int main()
{
    if (!StartEngine(EngineStartProfile::kCore))
        return ReportUnmeasured("ParticleUpdate", 1.0, GoalBound::kAtMost);
    const int workers = WorkersOnUsableCores(kMostWorkers);
    ParticleBenchmarkEnvironment environment(workers, &ProvideTimeManagerClassImplementation);
    environment.SetUp();
    MakeSystems();
    if (!SameMotion())
        return ReportUnmeasured("ParticleUpdate", 1.0, GoalBound::kAtMost);
    PlainParticles plain = MakePlain();
    g_Plain = &plain;

    // The jobs' time goes with how much of two cores the machine gives the process over stretches of
    // seconds: blocks of about two seconds (1,000 rounds), at least twenty seconds of them, more while
    // the last two lie more than 1.1 times apart.
    const AlternatingPlan plan{.roundsPerBlock = 1000, .minSeconds = 20.0, .maxSeconds = 60.0, .steady = 1.1};
    const AlternatingResult rounds = TimeAlternatingRounds(&EngineRound, &PlainRound, RoundClock::kWall, plan);
    PrintAlternatingRounds("particle update jobs against the plain loop, five frames a round", rounds);
    const double ratio = rounds.ratio;
    if (std::isfinite(ratio))
    {
        std::printf("particle update jobs on %d worker%s / plain loop, time for 100 systems of 1,000 particles: %.2fx\n", workers,
                    workers == 1 ? "" : "s", ratio);
    }
    ReportGoal("ParticleUpdate", ratio, 1.0, GoalBound::kAtMost);
    g_Plain = nullptr;
    return 0;
}
