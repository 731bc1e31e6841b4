#pragma once
// The noise module: pushes particles along a divergence-free curl-noise field. Its strength is
// given per axis (or for all three) over each particle's lifetime, its grain by the frequency,
// octaves and quality (1, 2 or 3 dimensions), its drift by the scroll speed; its raw values may be
// reshaped by remap curves before they go into velocity, rotation and size. The per-step stage
// samples the field in jobs of at most 500 particles; the size stage scales sizes by the value the
// step recorded.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

class ParticleStore;
class PlaybackSettings;

class NoiseModule : public ParticleSystemModule
{
public:
    MinMaxCurve strength;        // x, or every axis while separateAxes is off
    MinMaxCurve strengthY;
    MinMaxCurve strengthZ;
    float frequency = 0.5f;      // cells per unit of distance, 0.0001 to 100000
    bool separateAxes = false;
    bool damping = true;         // the strengths divided by the frequency
    int32_t octaves = 1;         // 1 to 4
    float octaveMultiplier = 0.5f; // 0 to 1
    float octaveScale = 2.0f;    // 1 to 4
    int32_t quality = 2;         // dimensions of the field minus one: 0 to 2
    MinMaxCurve scrollSpeed;     // over the system's duration
    MinMaxCurve remap;           // x, or every axis while separateAxes is off
    MinMaxCurve remapY;
    MinMaxCurve remapZ;
    bool remapEnabled = false;
    MinMaxCurve positionAmount;
    MinMaxCurve rotationAmount;
    MinMaxCurve sizeAmount;
    float scrollOffset = 0.0f;   // run-time: how far the field has drifted; never stored

    // Offsets of the per-particle random values: the strengths take the first three outputs of
    // the generator seeded with the seed plus kStrengthRandomOffset.
    static constexpr uint32_t kStrengthRandomOffset = 1054653076u;
    static constexpr uint32_t kPositionRandomOffset = 3078415258u;
    static constexpr uint32_t kRotationRandomOffset = 2838228427u;
    static constexpr uint32_t kSizeRandomOffset = 946354863u;

    explicit NoiseModule(MemLabelId label);
    // Every setting to its default: strengths 1, frequency 0.5, one octave, three dimensions, no
    // scroll, the remap curves the straight line from -1 to 1, position amount 1, rotation and size
    // amounts 0; the scroll offset back to 0.
    void Reset();
    void ResetScrollOffset() { scrollOffset = 0.0f; }

    // The field's drift over one step of dt, with the scroll speed at the system's normalised
    // playback time (its upper constant or curve in the random modes).
    void AdvanceScroll(const PlaybackSettings& settings, float playbackTime, float dt);
    // Samples the field at the particles [from, to) and adds it to their animated velocity and
    // rotation, to the accumulated noise output and writes the latest one. The range is split into
    // jobs of at most 500 particles that run on the job system's workers; it returns once all have
    // finished. A quality outside 0..2 logs an error and changes nothing.
    void Update(const PlaybackSettings& settings, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4]) const;
    // sizeMultiplier = (sizeAlreadyWritten ? sizeMultiplier : size) x max(0, amount x 0.5 x the
    // latest noise + 1) per axis, for the particles [from, to) the store holds. Runs only with a
    // size amount scalar other than 0 and both the latest noise output and the size multiplier
    // present; true when it wrote.
    bool UpdateSize(ParticleStore& store, bool sizeAlreadyWritten, size_t from, size_t to) const;

    static const char* GetTypeString() { return "NoiseModule"; }

    // "enabled", "strength", "strengthY", "strengthZ", "separateAxes", "frequency", "damping",
    // "octaves", "octaveMultiplier", "octaveScale", "quality", "scrollSpeed", "remap", "remapY",
    // "remapZ", "remapEnabled", "positionAmount", "rotationAmount", "sizeAmount"; every field is
    // clamped (curves rebuilt) right after it in every kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// How a range of n particles is cut into noise jobs: `count` jobs of `perJob` particles (a multiple
// of four), the last one taking the rest.
struct NoiseJobSplit
{
    size_t count;
    size_t perJob;
};
NoiseJobSplit SplitNoiseJobs(size_t n);

class NoiseModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 25;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
