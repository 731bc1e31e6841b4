#pragma once
// What the simulation-step and fast-forward tests share: a system started with a fixed seed as a
// restart leaves it, one update of it, and a physics module with gravity.
#include <cstdint>

#include "Modules/ParticleSystem/Core/EmitterTransform.h"
#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Misc/Tests/NullPhysicsTestSupport.h"

// Gravity (0, -10, 0).
class SimulationGravityPhysics final : public NullPhysics
{
public:
    void GetGravity(float gravity[3]) override
    {
        gravity[0] = 0.0f;
        gravity[1] = -10.0f;
        gravity[2] = 0.0f;
    }
};

// Seeds, emission state, playing state, emitter transform and capacity as a restart gives them,
// without a start delay; the rate and bursts stay as the test sets them. The shape module is turned
// off: new particles start at the emitter and leave along its z axis unless a test turns it on.
inline void StartSimulation(ParticleSystem& system, uint32_t seed)
{
    PlaybackSettings& settings = system.GetSettings();
    settings.autoRandomSeed = false;
    settings.randomSeed = seed;
    system.GetModules().initial.SeedGenerator(seed);
    system.GetModules().shape.OnSystemRestart(settings);
    system.GetModules().shape.enabled = false;
    PlaybackState& state = system.GetState();
    EmissionState emission;
    emission.Restart(seed);
    emission.StoreTo(state);
    state.playState = kParticlePlaying;
    state.stopEmitting = false;
    state.needRestart = false;
    state.playbackTime = 0.0f;
    state.accumulatedTime = 0.0f;
    state.startDelayLeft = 0.0f;
    state.firstUpdate = true;
    UpdateEmitterTransform(system);
    system.GetStore().Reserve(EstimateParticleCapacity(system.GetModules()));
}

// One system update of dt seconds with the options (ParticleUpdateOptions).
inline void RunSimulationUpdate(ParticleSystem& system, float dt, int options)
{
    ParticleUpdateContext context;
    BuildUpdateContext(context, system, dt);
    UpdateParticleSystem(context, options);
    DestroyUpdateContext(context);
}

// Particle systems built stopped and started with a fixed seed, under gravity (0, -10, 0) until the
// fixture's game objects are gone.
class SimulationFixture : public ParticleFixture
{
protected:
    SimulationGravityPhysics m_Physics;
    ParticlePhysicsScope m_PhysicsScope{&m_Physics};

    ParticleSystem& StartedSystem(uint32_t seed = 7)
    {
        ParticleSystem& system = *NewParticleSystem("Emitter", nullptr, false);
        StartSimulation(system, seed);
        return system;
    }
};
