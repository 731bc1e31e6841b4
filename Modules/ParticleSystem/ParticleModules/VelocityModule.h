#pragma once
// The module that moves particles over their lifetime beyond their start velocity: a linear
// velocity in the system's local space or in world space, an orbit about a centre point of the
// local space with a push away from that centre, and a speed modifier that scales the particle's
// whole motion for the step. Everything it adds goes to animatedVelocity (and, in the closed-form
// stage, to the position); the step's integration turns it into motion.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

class Matrix4x4f;
class ParticleStore;
class PlaybackSettings;
struct MinMaxAABB;
struct PlaybackState;

class VelocityModule final : public ParticleSystemModule
{
public:
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve orbitalX;          // radians per second about the local axes
    MinMaxCurve orbitalY;
    MinMaxCurve orbitalZ;
    MinMaxCurve orbitalOffsetX;    // the orbit centre in the local space
    MinMaxCurve orbitalOffsetY;
    MinMaxCurve orbitalOffsetZ;
    MinMaxCurve radial;            // units per second away from the centre
    MinMaxCurve speedModifier;
    bool inWorldSpace = false;     // x, y, z are world values; the orbit is always local

    // The offsets of the per-particle random streams (draws one to three for the axes of a triple).
    static constexpr uint32_t kSpeedModifierRandomOffset = 0xBA821F34u;
    static constexpr uint32_t kLinearRandomOffset = 0xE0FBD834u;
    static constexpr uint32_t kOrbitalRandomOffset = 0xD1293BACu;
    static constexpr uint32_t kOffsetRandomOffset = 0x348BBBC3u;
    static constexpr uint32_t kRadialRandomOffset = 0xCAB3921Du;

    explicit VelocityModule(MemLabelId label);
    // Off, local; the ten velocity curves the constant 0, the speed modifier the constant 1.
    void Reset();

    // Whether the step keeps per-particle speed modifiers: on, and the modifier not the constant 1.
    bool NeedsSpeedModifiers() const;

    // One step for the particles [first, end), walked in whole groups of four from first (a trailing
    // partial group is processed whole as far as the store holds particles); lane k of a group takes
    // deltaTimes[k]. Linear curves in different modes log an error and change nothing.
    void Update(const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store, size_t first, size_t end,
                const float deltaTimes[4]) const;
    // The closed form for every particle of the store at its age: the velocity at that age is added
    // to animatedVelocity and the distance covered since birth to the position.
    void UpdateProcedural(const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store) const;
    // The linear velocity's reach over duration seconds; world values are turned by the rotation
    // and scale of worldToLocal.
    void GetVelocityBounds(MinMaxAABB& box, const Matrix4x4f& worldToLocal, float duration) const;
    // Whether the closed form can follow the module: integrable linear curves, no orbit or push and
    // the speed modifier the constant 1.
    bool SupportsProcedural() const;

    static const char* GetTypeString() { return "VelocityModule"; }

    // "enabled", the eleven curves from "x" to "speedModifier", "inWorldSpace"; each curve's
    // optimised form is rebuilt after it in every kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class VelocityModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 23;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
