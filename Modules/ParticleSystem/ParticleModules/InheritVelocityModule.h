#pragma once
// The module that hands the velocity of what emitted the particles on to them: the emitter's (in
// world simulation) or, for a sub-emitter birth, the parent particle's. In the initial mode the
// velocity at birth is inherited, once into the particle's own velocity (a constant multiplier) or
// as a contribution over its lifetime (a curve multiplier); in the current mode the emitter's
// present velocity is added in every update.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"

class ParticleStore;
class PlaybackSettings;
struct PlaybackState;
struct Vector3f;

class InheritVelocityModule final : public ParticleSystemModule
{
public:
    enum Mode : int32_t
    {
        kModeInitial = 0,   // the velocity at birth
        kModeCurrent = 1,   // the emitter's velocity now
    };
    // Offset of the per-particle random value the multiplier is evaluated with.
    static constexpr uint32_t kRandomOffset = 0x0033E627u;

    explicit InheritVelocityModule(MemLabelId label);
    // Off, mode 0, the curve the constant 0.
    void Reset();

    static const char* GetTypeString() { return "InheritVelocityModule"; }

    // "enabled", "m_Mode" (clamped to 0..1), "m_Curve" (both scalars within [-100000, 100000],
    // the optimised form rebuilt).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The birth step for the new particles [from, to), whose emission asks for inheritance, with the
    // inherited velocity v: in the initial mode a constant multiplier k adds v x k to the velocity at
    // once; a curve multiplier keeps v in birthEmitterVelocity (when the store has it) for the
    // update stage.
    void ApplyAtBirth(ParticleStore& store, size_t from, size_t to, const Vector3f& inherited) const;
    // The update stage over [from, to), in world simulation only: animatedVelocity += the inherited
    // velocity (the emitter's now in the current mode, birthEmitterVelocity in the initial mode with
    // a curve) times the multiplier at the particle's normalised age.
    void Update(const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store, size_t from, size_t to) const;

    // Whether the update stage needs birthEmitterVelocity: on, initial mode, a curve multiplier.
    bool UsesBirthEmitterVelocity() const;

    int32_t m_Mode = kModeInitial;
    MinMaxCurve m_Curve;
};

class InheritVelocityModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 3;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
