#pragma once
// The two modules that accelerate particles. The force-over-lifetime module adds a force given per
// axis over each particle's normalised age, in the emitter's space or in world space, to the
// particles' own velocity; it also integrates that force in closed form over a particle's whole
// age and bounds how far it can move a particle. The external-forces module lets the scene's wind
// sources push the particles, all scaled by one multiplier.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

class Matrix4x4f;
class ParticleStore;
class PlaybackSettings;
struct PlaybackState;
struct ParticleUpdateContext;

// One wind source of an update's snapshot, in world space.
struct ParticleWindSource
{
    Vector3f position;   // the source's world position
    Vector3f direction;  // its forward axis, with the transform's scale (not normalised)
    int32_t kind;        // 0 directional, 1 spherical; other kinds push nothing
    float radius;        // reach of a spherical source
    float strength;      // main strength with the pulse applied
};

class ForceModule final : public ParticleSystemModule
{
public:
    // The per-particle random values of the three axes: the first three outputs of a generator
    // seeded from the particle's seed plus this offset.
    static constexpr uint32_t kRandomOffset = 0x12460F3Bu;

    explicit ForceModule(MemLabelId label);
    // Off, in the emitter's space, random values per particle, the three forces constant 0. The
    // generator keeps its words.
    void Reset();
    // Every lane of the per-update generator seeded from the system's seed.
    void SeedGenerator(uint32_t seed) { generator.SetSeed(seed); }

    static const char* GetTypeString() { return "ForceModule"; }

    // "enabled", "x", "y", "z" (each curve's optimised form rebuilt after it), "inWorldSpace",
    // "randomizePerFrame", aligned; no clamps.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // velocity += dt(lane) x M x F for the particles [from, to), F the force at each particle's
    // normalised age and M the map from the module's space into the simulation space (it carries the
    // emitter's scale). The mode of x picks one routine for all three axes. With random values per
    // update the generator moves on three steps per group of four, so two ranges of one system must
    // not run at once.
    void Update(const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store, size_t from, size_t to,
                const float deltaTimes[4]);
    // Adds to every particle the exact effect of the force over its whole age: velocity += M x L x
    // (integral of F over its normalised age), position += M x L^2 x (the double integral), L the
    // particle's lifetime. Random values are per particle.
    void IntegrateOverAge(const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store) const;
    // The box (min x, y, z, max x, y, z) the force can move a particle within `lifetime` seconds:
    // the double-integral ranges of the three curves times lifetime^2; a force in world space has
    // its box carried through `worldToLocal` (the box around the eight moved corners).
    void GetDisplacementBounds(float box[6], const Matrix4x4f& worldToLocal, float lifetime) const;
    // Whether IntegrateOverAge can stand for stepping: random values per particle and every curve
    // integrable.
    bool CanIntegrateOverAge() const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;
    RandomX4 generator;   // the random values per update; never stored
};

class ExternalForcesModule final : public ParticleSystemModule
{
public:
    explicit ExternalForcesModule(MemLabelId label);
    // Off, multiplier 1.
    void Reset();

    static const char* GetTypeString() { return "ExternalForcesModule"; }

    // "enabled", then "multiplier" (a float, unclamped).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The update's snapshot of the wind sources, made on the main thread before the update: Prepare
    // counts the sources, makes the context's array for them (job memory) and takes the wind time
    // (the time since the scene was loaded); Collect fills one record per source, in registration
    // order. Release frees the array (when there is one) and clears it; the context's destruction
    // calls it.
    static void PrepareWindSources(ParticleUpdateContext& context);
    static void CollectWindSources(ParticleUpdateContext& context);
    static void ReleaseWindSources(ParticleUpdateContext& context);
    // The strength of a source at the wind time: the main strength with its slow pulse.
    static float PulsedStrength(float mainStrength, float pulseMagnitude, float pulseFrequency, float windTime);

    // Adds every snapshot source's push to the velocity of the particles [from, to): a directional
    // source pushes along its direction everywhere; a spherical one pulls towards its centre, fully
    // there and fading to nothing at its radius, and is skipped unless its sphere reaches the
    // system's last bounds. In local simulation the sources are carried into the emitter's space.
    void Update(const ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4]) const;

    float multiplier = 1.0f;
};

class ForceModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 8;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};

class ExternalForcesModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 2;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
