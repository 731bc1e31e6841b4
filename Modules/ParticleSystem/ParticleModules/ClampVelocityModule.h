#pragma once
// The velocity limit and drag: each step, while on, pulls every particle's total velocity
// (velocity + animatedVelocity) towards a speed limit, per axis or as a whole, by a dampening
// fraction stated per thirtieth of a second, then slows it by drag. Only `velocity` is written; the
// animated velocity keeps this step's module contributions.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

class ParticleStore;
class PlaybackSettings;
struct PlaybackState;

class ClampVelocityModule final : public ParticleSystemModule
{
public:
    // Offsets of the per-particle random values: the three axis limits take the first three outputs
    // of one generator (the magnitude its first), the drag the first of another.
    static constexpr uint32_t kLimitRandomOffset = 0x13371337u;
    static constexpr uint32_t kDragRandomOffset = 0xA6790296u;

    // The five curves constant 1, then Reset.
    explicit ClampVelocityModule(MemLabelId label);
    // Off, both spaces and both drag factors as after construction, dampen 0 and the drag constant
    // 0. The four limits keep what they hold.
    void Reset();

    static const char* GetTypeString() { return "ClampVelocityModule"; }

    // "enabled", "x", "y", "z", "magnitude" (each at least 0), "separateAxis", "inWorldSpace",
    // "multiplyDragByParticleSize", "multiplyDragByParticleVelocity", "dampen" (0 to 1) and "drag"
    // (0 to 100000), the clamps applied after each field in every kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The stage over the particles [from, to) of the store (cut at its count); lane k of
    // deltaTimes is the step of the particles from + 4n + k.
    void Update(const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store, size_t from, size_t to,
                const float deltaTimes[4]) const;

    MinMaxCurve x;          // limits per axis, with separateAxis
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;  // limit of the speed, without separateAxis
    MinMaxCurve drag;
    bool inWorldSpace = false;  // the per-axis limits are world axes rather than simulation axes
    bool separateAxis = false;
    bool multiplyDragByParticleSize = true;
    bool multiplyDragByParticleVelocity = true;
    float dampen = 0.0f;        // fraction of the excess over the limit taken off per 1/30 s
};

class ClampVelocityModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 12;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
