#pragma once
// What one update of one particle system works with; made in job memory per system and update.
#include <cstddef>
#include <cstdint>

class ParticleSystem;
class PlaybackSettings;
struct ParticleCollisionPlane;
struct ParticleWindSource;
struct PlaybackState;
struct ParticleUpdateContext;

// Options of one system update (the job, Simulate's updates).
enum ParticleUpdateOptions : int
{
    kParticleUpdateFixedSteps = 1 << 0,
    kParticleUpdateFastForward = 1 << 1,
};

// Options of ParticleSystem::Simulate.
enum ParticleSimulateOptions : int
{
    kParticleSimulateFixedSteps = 1 << 0,
    kParticleSimulateRestart = 1 << 1,
};

enum ParticleSubEmitterKind : int
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
    kSubEmitterTrigger = 3,
    kSubEmitterManual = 4,
    kSubEmitterKindCount = 5,
};

// One sub-emitter of the update: what the child inherits, the child system and its context.
struct ParticleSubEmitterEntry
{
    uint32_t inheritFlags;
    ParticleSystem* child;
    ParticleUpdateContext* childContext;
};

struct ParticleUpdateContext
{
    ParticleSystem* system = nullptr;
    const PlaybackSettings* settings = nullptr;
    PlaybackState* state = nullptr;
    float deltaTime = 0.0f;

    // The sub-emitter entries of the update (in job memory) and, per kind, where its entries start
    // in that buffer and how many there are.
    ParticleSubEmitterEntry* subEmitters = nullptr;
    size_t subEmitterCount = 0;
    ParticleSubEmitterEntry* subEmittersOfKind[kSubEmitterKindCount] = {};
    size_t subEmitterCountOfKind[kSubEmitterKindCount] = {};

    // What the external-forces and collision modules collect for the update (in job memory).
    ParticleWindSource* windSources = nullptr;
    size_t windSourceCount = 0;
    float windTime = 0.0f;
    ParticleCollisionPlane* collisionPlanes = nullptr;
    size_t collisionPlaneCount = 0;
};
