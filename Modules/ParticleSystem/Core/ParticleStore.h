#pragma once
// The particles of one particle system as a structure of arrays: one array per attribute
// component, all of the same size (the particle count). The arrays every system needs always
// exist; the optional ones are created by their Ensure operation once a module, the renderer or a
// script needs them, and then grow with the others. Render jobs that read a store after the update
// hold a count in `userCount`; whoever drops it to zero frees the store and the module block.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ParticleUpdateContext;

// One collision of one particle in the current update, in world space; the last field is the
// collider's instance id.
struct ParticleCollisionEvent
{
    float intersection[3];
    float normal[3];
    float velocity[3];
    int32_t bodyInstanceID;
    int32_t colliderInstanceID;
};

// The trail module's point rings, one ring of `maxPoints` points per particle slot. Particle i's
// ring starts at point i × maxPoints; `newest` and `oldest` index into the ring and `count` points
// are recorded.
struct ParticleTrailRings
{
    static constexpr size_t kFloatsPerPoint = 4;

    explicit ParticleTrailRings(MemLabelId label);
    ~ParticleTrailRings();
    ParticleTrailRings(const ParticleTrailRings&) = delete;
    ParticleTrailRings& operator=(const ParticleTrailRings&) = delete;

    float* GetRing(size_t particle) { return points + particle * maxPoints * kFloatsPerPoint; }
    const float* GetRing(size_t particle) const { return points + particle * maxPoints * kFloatsPerPoint; }
    // The point at ring index k of particle i.
    float* GetPoint(size_t particle, uint64_t k) { return GetRing(particle) + k * kFloatsPerPoint; }
    const float* GetPoint(size_t particle, uint64_t k) const { return GetRing(particle) + k * kFloatsPerPoint; }

    // Particle i's ring empty, as a fresh one.
    void ResetRing(size_t particle)
    {
        newest[particle] = maxPoints - 1;
        oldest[particle] = 0;
        count[particle] = 0;
    }
    // Every ring empty.
    void ResetAll();

    MemLabelId label;
    float* points = nullptr;          // capacity × maxPoints points of four floats
    dynamic_array<uint64_t> newest;
    dynamic_array<uint64_t> oldest;
    dynamic_array<uint64_t> count;
    uint64_t capacity = 0;            // particle slots the point buffer holds
    uint64_t maxPoints = 0;           // points per ring: 0 until allocated, then a power of two ≥ 4
    uint64_t vertexTotal = 0;         // trail vertices of the last update
};

class ParticleStore
{
public:
    explicit ParticleStore(MemLabelId label);
    ~ParticleStore();
    ParticleStore(const ParticleStore&) = delete;
    ParticleStore& operator=(const ParticleStore&) = delete;

    size_t GetParticleCount() const { return position[0].size(); }
    size_t GetCapacity() const { return position[0].capacity(); }

    // Grows every existing array (and the trail rings and bit sets) to hold n particles.
    void Reserve(size_t n);
    // Sets every existing array's size to n. New custom data is 0, new trail rings are empty; the
    // other new entries are left for the emitter.
    void Resize(size_t n);
    // Copies particle src into slot dst in every existing array, its light and trigger bits and its trail ring.
    void CopyParticle(size_t dst, size_t src);

    // The optional arrays: each sets its flag and creates the arrays at the current capacity and
    // size with their fill; nothing when they exist.
    void EnsureAxisOfRotation();      // (0, 1, 0)
    void EnsureAngularVelocity();     // z, and x, y with 3D rotation; 0
    void Ensure3DRotation();          // x and y rotation 0 (and angular velocity when present)
    void Ensure3DSize();              // y and z copies of x (size and size multiplier)
    void EnsureSizeMultiplier();      // x, plus y and z with 3D size; copies of the start size
    void EnsureBirthEmitterVelocity();
    void EnsureNoiseOutputA();        // 0
    void EnsureNoiseOutputB();        // 0
    void EnsureSpeedModifier();       // 1
    void EnsureLightBits();           // cleared
    void EnsureTrailRings();          // empty rings
    void EnsureTrailExtra();          // 0
    void EnsureCustomData(int stream); // stream 0 or 1; 0
    // Creates the missing accumulators (0) up to n (at most 2) and sets the count to n; arrays
    // beyond n are kept.
    void EnsureEmitAccumulators(int n);
    // Switches the trigger bit set: on creates it cleared, off frees it.
    void SetTriggerBits(bool on);
    // Switching off also empties `collisionEvents`; the same value changes nothing.
    void SetCollectCollisionEvents(bool on);

    // Makes the trail rings hold n particle slots of m points (m = -1: the current maxPoints, at
    // least 4), keeping every ring's points in age order.
    void GrowTrailRings(size_t n, int64_t m);

    // Removes particle `index`: runs its death sub-emitters, moves the last particle in and counts
    // `count` down. The caller resizes the store afterwards.
    void KillParticle(ParticleUpdateContext& context, size_t index, size_t& count);

    // The size particle i is tested and dragged with: its current size when the store keeps one,
    // else its start size; x, or the largest axis with 3D sizes.
    float GetLargestSize(size_t i) const
    {
        const dynamic_array<float>* sizes = hasSizeMultiplier ? sizeMultiplier : size;
        float s = sizes[0][i];
        if (has3DSize)
            s = std::max(s, std::max(sizes[1][i], sizes[2][i]));
        return s;
    }

    // Bit-set access (one bit per particle, in 32-bit words).
    static bool GetBit(const dynamic_array<uint32_t>& bits, size_t i) { return (bits[i >> 5] >> (i & 31)) & 1u; }
    static void SetBit(dynamic_array<uint32_t>& bits, size_t i, bool on)
    {
        if (on)
            bits[i >> 5] |= 1u << (i & 31);
        else
            bits[i >> 5] &= ~(1u << (i & 31));
    }

    MemLabelId label;

private:
    // Runs visit on every per-particle array that exists, in the store's fixed order.
    template<class Visitor>
    void ForEachParticleArray(Visitor&& visit);

public:
    dynamic_array<float> position[3];
    dynamic_array<float> velocity[3];
    dynamic_array<float> animatedVelocity[3];
    dynamic_array<float> birthEmitterVelocity[3];
    dynamic_array<float> axisOfRotation[3];
    dynamic_array<float> rotation[3];
    dynamic_array<float> angularVelocity[3];
    dynamic_array<float> size[3];
    dynamic_array<float> sizeMultiplier[3];
    dynamic_array<uint32_t> color;
    dynamic_array<uint32_t> randomSeed;
    dynamic_array<uint32_t> trailExtra;
    dynamic_array<float> ageFraction;
    dynamic_array<float> invStartLifetime;
    dynamic_array<float> noiseOutputA[3];
    dynamic_array<float> noiseOutputB[3];
    dynamic_array<float> speedModifier;
    dynamic_array<float> emitAccumulator[2];
    dynamic_array<uint32_t> lightBits;
    dynamic_array<ParticleCollisionEvent> collisionEvents;
    dynamic_array<uint32_t> triggerLists[4];   // inside, outside, enter, exit
    dynamic_array<uint32_t> triggerBits;
    ParticleTrailRings trailRings;
    dynamic_array<float> customData[2][4];

    bool hasAxisOfRotation = false;
    bool hasAngularVelocity = false;
    bool hasSizeMultiplier = false;
    bool has3DRotation = false;
    bool has3DSize = false;
    bool hasBirthEmitterVelocity = false;
    bool hasNoiseOutputA = false;
    bool hasNoiseOutputB = false;
    bool hasSpeedModifier = false;
    bool hasLightBits = false;
    bool hasTrailData = false;
    bool hasCustomData1 = false;
    bool hasCustomData2 = false;
    bool hasTriggerBits = false;
    bool hasTrailExtra = false;
    bool collectCollisionEvents = false;
    int32_t emitAccumulatorCount = 0;
    std::atomic<int32_t> userCount{1};
};

class ParticleModuleBlock;

// One burst as the capacity estimate sees it: its time in the cycle and its count scalar.
struct ParticleBurstSpan
{
    float time;
    float count;
};

// What the emission module contributes to the capacity estimate: its largest rate over time plus
// its largest rate over distance, and its bursts in list order.
struct ParticleEmissionCapacityInput
{
    float maxRate = 0.0f;
    dynamic_array<ParticleBurstSpan> bursts{kMemTempAlloc};
};
// Filled from the emission module: the upper ends of both rates, and the time and count scalar of
// each active burst.
void GetEmissionCapacityInput(const ParticleModuleBlock& modules, ParticleEmissionCapacityInput& out);
// The largest sum of a burst's count and the counts of the later bursts in the list that fall at
// most maxLifetime after it (counts truncated to integers).
int64_t LargestParticleBurstSum(const ParticleBurstSpan* bursts, size_t count, float maxLifetime);
// ceil(maxLifetime × maxRate) + burstSum, capped at 50000 and at maxNumParticles, raised to a
// multiple of 32.
size_t CombineParticleCapacity(float maxLifetime, float maxRate, int64_t burstSum, int32_t maxNumParticles);

// The capacity a system reserves when it starts playing: the expected peak count from the start
// lifetime, the emission rates and the bursts, capped at 50000 and at `maxNumParticles`, raised to
// a multiple of 32.
size_t EstimateParticleCapacity(const ParticleModuleBlock& modules);
