#pragma once
// The particle record scripts exchange with a particle system (120 bytes, little-endian, packed,
// the managed Particle struct's layout), and the copies between records and the particle store.
// Every entry point runs on the main thread.
#include <cstddef>
#include <cstdint>

class ParticleStore;
class ParticleSystem;

struct ParticleRecord
{
    float position[3];
    float velocity[3];
    float animatedVelocity[3];
    float birthEmitterVelocity[3];  // 0 when the store keeps none
    float axisOfRotation[3];        // (0, 0, 1) when the store keeps none
    float rotation[3];              // radians; x and y 0 without 3D rotation
    float angularVelocity[3];       // x and y 0 without 3D rotation; 0 when the store keeps none
    float startSize[3];             // y and z repeat x without 3D size
    uint32_t startColor;            // RGBA32
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    float emitAccumulator[2];       // the store's accumulators, 0 beyond its count
};
static_assert(sizeof(ParticleRecord) == 120, "the managed Particle struct is 120 bytes");

// Records [0, n) from the store's particles [first, first + n). Also what the renderer's geometry
// jobs and the lights module call, without the ensure steps of GetParticles.
void PackParticles(const ParticleStore& store, ParticleRecord* records, size_t n, size_t first);
// The store's particles [first, first + n) from records [0, n); the store holds those slots and the
// optional arrays the records are read into. A start lifetime of 0 or +inf gives age 0.
void UnpackParticles(ParticleStore& store, const ParticleRecord* records, size_t n, size_t first);

// The system's first n particles (n at most its particle count) into records, after creating the
// axis of rotation (0, 1, 0) and two emit accumulators in the store.
void GetParticles(ParticleSystem& system, ParticleRecord* records, size_t n);
// Replaces the system's particles by the n records. Each record's remaining lifetime is first
// lowered to its start lifetime when larger (the records are changed); records using 3D rotation
// or 3D size switch the system to it until its next restart; particles at or past the end of their
// life are dropped. The bounds are recomputed, and a renderer is refreshed and set drawing.
void SetParticles(ParticleSystem& system, ParticleRecord* records, size_t n);
