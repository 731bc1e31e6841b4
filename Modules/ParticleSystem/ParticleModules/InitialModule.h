#pragma once
// The module every particle system runs: the start values of new particles (lifetime, speed,
// size, rotation, colour, seed, place and direction), gravity on every particle, the particle
// limit, and the four-lane generator all emission-time random values come from. It also holds what
// the particles of a sub-emitter birth inherit from their parent particle.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

class Matrix4x4f;
class ParticleStore;
class PlaybackSettings;
struct PlaybackState;

// What the particles of the next immediate fill inherit from a parent particle (48 bytes). Outside
// a sub-emitter birth the module holds the defaults.
struct InitialInheritedValues
{
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255); // multiplies the start colour
    float sizeScale[3] = {1.0f, 1.0f, 1.0f};              // multiplies the start sizes
    float rotationOffset[3] = {0.0f, 0.0f, 0.0f};         // added to the start rotations
    float rotationAxis[3] = {0.0f, 0.0f, 1.0f};           // axis of rotation of the new particles
    float lifetimeFactor = 1.0f;                          // multiplies the start lifetime
    uint32_t parentSeed = 0;                              // trail extra word of the new particles
};
static_assert(sizeof(InitialInheritedValues) == 48);

// One batch of emission collected while a span of time is simulated at once. Particle q of the
// batch has already lived offset + interval * (phase + q) when q < limit, else offset.
struct ParticleEmissionBatch
{
    float playbackTime = 0.0f; // when the batch was emitted inside the cycle
    float offset = 0.0f;
    float phase = 0.0f;
    float interval = 0.0f;
    uint32_t count = 0;
    uint32_t limit = 0;
};

class InitialModule : public ParticleSystemModule
{
public:
    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startSizeY;
    MinMaxCurve startSizeZ;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    MinMaxCurve gravityModifier;
    float randomizeRotationDirection = 0.0f;
    int32_t maxNumParticles = 1000;
    bool size3D = false;
    bool rotation3D = false;
    // Every lane starts seeded with 0; only SeedGenerator replaces it, nothing saves it.
    RandomX4 generator;
    InitialInheritedValues inheritedValues;
    // The stored "inheritVelocity" of the oldest data; the module block turns it into the inherit
    // velocity module's curve after the whole system was read.
    float legacyInheritVelocity = 0.0f;

    // Offsets of the per-particle random values this module's values use.
    static constexpr uint32_t kRotationDirectionRandomOffset = 0xFF2BB1A4u;
    static constexpr uint32_t kStartSpeedRandomOffset = 0x96AA4DE3u;
    static constexpr uint32_t kGravityRandomOffset = 0xE2B7C3C3u;

    explicit InitialModule(MemLabelId label);

    // The defaults; the generator is left as it is.
    void Reset();

    float GetLegacyInheritVelocity() const { return legacyInheritVelocity; }

    // Lane k takes seed + 367 * k.
    void SeedGenerator(uint32_t seed);
    // Advances the four lanes once; out[k] is lane k's new w.
    void Draw(uint32_t out[4]);
    // Advances the lanes once and turns each w into a value in [0, 1].
    void Draw01(float out[4]);
    void SetInheritedValues(const InitialInheritedValues& values) { inheritedValues = values; }

    // The gravity gravityModifier scales: none while its scalar is 0, else the physics scene's, else
    // 9.81 down (with a warning the first time in the process).
    Vector3f GetGravity() const;

    // Start values for one batch of queued emission at nextIndex onwards (the store already holds
    // the slots; a group's lanes beyond the particle count are not written); groups of four whose
    // particles all outlived their lifetime are skipped. nextIndex grows by the particles written.
    void FillQueued(const PlaybackSettings& settings, ParticleStore& store, const Matrix4x4f& emissionFrame,
                    const Vector3f& emitterVelocity, const ParticleEmissionBatch& batch, size_t& nextIndex);
    // Start values for the new particles [first, count) emitted within an update or at a
    // sub-emitter birth, times the inherited values. curveTimes are the lanes' normalised times.
    void FillImmediate(ParticleStore& store, const Matrix4x4f& emissionFrame, const float curveTimes[4], size_t first,
                       size_t count);
    // Gravity and the per-update clears for the particles [from, to); deltaTimes are the lanes'
    // steps. rotationRewritesAngularVelocity: a rotation module writes the angular velocity anew.
    void UpdateStage(const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store, size_t from,
                     size_t to, const float deltaTimes[4], bool rotationRewritesAngularVelocity) const;

    static const char* GetTypeString() { return "InitialModule"; }

    // Node version 3; every clamp runs in every kind right after its field. Instantiated for the
    // five transfer kinds.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Animation's access to the start values and three of the main settings ("looping",
// "simulationSpeed", "startDelay", written without waiting for the system's jobs).
class InitialModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 30;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};

// Whether the no-physics gravity warning was logged in this process.
bool InitialModuleGravityWarningWasLogged();
