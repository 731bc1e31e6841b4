#pragma once
// The run-time playback state of one particle system; never stored.
#include <cstdint>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

enum ParticlePlayState : int32_t
{
    kParticleStopped = 0,
    kParticlePlaying = 1,
    kParticlePaused = 2,
};

// Emission recorded while fast-forwarding; the particles are rebuilt from these afterwards.
struct ParticleEmissionRecord
{
    float cycleTime;       // playbackTime at the end of the emitting step
    float age;             // time since that step
    float spreadOffset;
    float spreadStep;
    int32_t count;
    uint64_t rateCount;    // particles from the continuous rate; the rest are bursts
};

// A force a particle applies to a rigidbody it hit, applied on the main thread after the update.
struct ParticleCollisionForce
{
    int32_t rigidbodyInstanceID;
    Vector3f position;
    Vector3f force;
};

// The emitter's rigidbody as last seen.
struct ParticleRigidbodyRecord
{
    bool valid = false;
    Vector3f previousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f currentPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
};

struct PlaybackState
{
    explicit PlaybackState(MemLabelId label) : emissionRecords(label), collisionForces(label) {}

    float accumulatedTime = 0.0f;
    float startDelayLeft = 0.0f;
    int32_t playState = kParticleStopped;
    bool needRestart = true;
    bool stopEmitting = false;
    int32_t collisionBudget = 0;
    uint64_t collisionWindowStart = 0;   // first particle of the next world-collision sweep
    bool isSubEmitter = false;
    bool supportsProcedural = true;
    bool proceduralBroken = false;
    bool rendererDirty = false;
    bool script3DRotation = false;
    bool script3DSize = false;
    bool culled = false;
    bool firstUpdate = true;
    double cullTime = 0.0;
    double stopTime = 0.0;
    int32_t loopCount = 0;
    Matrix4x4f simulationMatrix = Matrix4x4f::identity;
    Quaternionf emitterRotation = Quaternionf::identity;
    Matrix4x4f emissionMatrix = Matrix4x4f::identity;
    Matrix4x4f worldToSimulation = Matrix4x4f::identity;
    Matrix3x3f localRotation = Matrix3x3f::identity;
    Vector3f previousEmitterPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    ParticleRigidbodyRecord rigidbody;
    float bounds[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};   // min x, y, z, max x, y, z
    float maxSize = 0.0f;
    float playbackTime = 0.0f;
    dynamic_array<ParticleEmissionRecord> emissionRecords;
    float emissionCarry[2] = {0.0f, 0.0f};
    uint32_t emissionRandom[4] = {0u, 1u, 1812433254u, 1900727103u}; // seeded with 0
    dynamic_array<ParticleCollisionForce> collisionForces;
};
