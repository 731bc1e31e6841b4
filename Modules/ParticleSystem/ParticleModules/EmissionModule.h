#pragma once
// The module that decides how many particles a system creates: continuously by a rate over time and
// a rate over the distance the emitter moves, and in up to eight bursts at fixed times of the
// emission cycle. It only counts; the particle system creates the particles and spreads the
// continuous ones over the step with the interval and carry the count leaves in the EmissionState.
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

struct PlaybackState;
struct Vector3f;

// The counting state of one emission: the interval and carry the particle system spreads the
// continuous particles with, and the xorshift generator the counts draw from. The live one is kept
// in the playback state (emissionCarry: interval, carry; emissionRandom: the generator); prewarm and
// sub-emitter births count with temporary ones.
struct EmissionState
{
    float interval = 0.0f;  // 1 / the continuous particles of the last count, 1 when below 0.0001
    float carry = 0.0f;     // fraction of a particle carried to the next count, in [0, 1)
    uint32_t random[4] = {0u, 1u, 1812433254u, 1900727103u}; // seeded with 0

    // Interval and carry 0, the generator seeded with the system's random seed.
    void Restart(uint32_t seed);
    // Advances the generator once; the result is the new last word.
    uint32_t Next();

    static EmissionState LoadFrom(const PlaybackState& state);
    void StoreTo(PlaybackState& state) const;
};

// A group of particles emitted at a fixed time of the cycle, once, a number of times, or without
// limit at every repeat interval.
struct ParticleSystemEmissionBurst
{
    ParticleSystemEmissionBurst() : countCurve(kMemParticles) { countCurve.Reset(kMinMaxCurveScalar, 30.0f); }
    explicit ParticleSystemEmissionBurst(MemLabelId label) : countCurve(label) { countCurve.Reset(kMinMaxCurveScalar, 30.0f); }

    float time = 0.0f;            // first firing, seconds into the cycle; at least 0
    MinMaxCurve countCurve;       // particles per firing; scalars at least 0
    int32_t cycleCount = 1;       // firings per cycle, 0 without limit; at least 0
    float repeatInterval = 0.01f; // seconds between firings; at least 0.0001

    // Time 0, 30 particles, once, every 0.01 s.
    void Reset();

    // The particles of one firing at the normalised time u, never below 0. A constant count draws
    // nothing; two constants pick an integer between them, both included; curves draw a random value.
    int32_t EvaluateCount(EmissionState& state, float u) const;

    static const char* GetTypeString() { return "ParticleSystemEmissionBurst"; }

    // Node version 2; each clamp right after its field. Stored version 1 kept the count as
    // "minCount" and "maxCount".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class EmissionModule final : public ParticleSystemModule
{
public:
    static constexpr int32_t kMaxBursts = 8;

    MinMaxCurve rateOverTime;      // particles per second over the cycle
    MinMaxCurve rateOverDistance;  // particles per unit the emitter moves, over the cycle
    int32_t m_BurstCount = 0;      // active slots, 0 to 8
    ParticleSystemEmissionBurst m_Bursts[kMaxBursts];

    explicit EmissionModule(MemLabelId label);

    // On, 10 per second over time, none over distance, no active bursts, every slot the default burst.
    void Reset();

    // Counts the particles of a step of the cycle from prev to cur (a wrapping step has cur < prev):
    // the continuous count goes to `continuous` and the carry and interval to the state; the result
    // is that count plus the bursts that fire in the step. The generator always advances first.
    uint64_t EmitOverTime(EmissionState& state, uint64_t& continuous, float prev, float cur, float duration) const;
    // The particles for the distance the emitter moves at `velocity` over dt, at time t of the cycle.
    // A rate scalar of exactly 0 counts nothing and leaves the state as it is.
    uint64_t EmitOverDistance(EmissionState& state, const Vector3f& velocity, float t, float dt, float duration) const;
    // The sum of the counts of the active bursts that fire in the cycle window [from, to); with
    // repeats, also those whose repeat times fall in (from, to]. A burst fires at most once per call.
    int64_t CountBursts(EmissionState& state, bool repeatsAllowed, float duration, float from, float to) const;

    // Every slot's time within [0, duration] and its repeat interval at least 0.01.
    void CheckConsistency(float duration);

    static const char* GetTypeString() { return "EmissionModule"; }

    // Node version 4. The safe read converts versions 3 and below (four burst counts as ints, burst
    // times as floats), 2 and below (one "rate" curve whose "m_Type" chose time or distance) and 1
    // and below (constant burst counts).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    template<class TransferFunction>
    void TransferBursts(TransferFunction& transfer);
};

// Animation's access to the switch, both rates, every slot's count, time, cycles and interval, and
// the active burst count (46 keys).
class EmissionModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 46;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
