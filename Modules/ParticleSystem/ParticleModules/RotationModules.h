#pragma once
// The two modules that spin particles: rotation over lifetime adds to each particle's angular
// velocity the value of curves at its normalised age, rotation by speed the value of curves at its
// speed mapped through a speed range. The initial stage zeroes the angular velocity at the start of
// every step while either is on, so a particle spins at the sum of both for the step. Angles are
// radians, angular velocities radians per second. Rotation over lifetime also has the closed form
// of the fast-forward: the angle turned from birth to the particle's age.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryLabels.h"

class ParticleStore;

class RotationModule final : public ParticleSystemModule
{
public:
    static constexpr uint32_t kRandomOffset = 0x6AED452Eu;

    explicit RotationModule(MemLabelId label);
    // Off, one axis, x and y constant 0, the z curve the constant pi/4.
    void Reset();

    static const char* GetTypeString() { return "RotationModule"; }

    // "enabled", "x", "y", "curve", "separateAxes"; each curve's optimised form rebuilt after it.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Adds the spin at each particle's age to the angular velocity of [from, to): z alone, or x, y
    // and z with separate axes (x and y only while the store keeps 3D rotation). A particle spins
    // the other way unless its direction value is above flipThreshold. Nothing without angular
    // velocity arrays.
    void Update(ParticleStore& store, float flipThreshold, size_t from, size_t to) const;
    // The fast-forward's closed form over all particles: rotation += direction x start lifetime x
    // the integral of the spin from age 0 to the particle's normalised age.
    void IntegrateOverAge(ParticleStore& store, float flipThreshold) const;
    // Whether every curve the module uses can be integrated in closed form.
    bool IsIntegrable() const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;  // z, the only axis without separateAxes
    bool separateAxes = false;
};

class RotationBySpeedModule final : public ParticleSystemModule
{
public:
    static constexpr uint32_t kRandomOffset = 0xDEC4AEA1u;

    explicit RotationBySpeedModule(MemLabelId label);
    // As RotationModule's, and the range (0, 1).
    void Reset();

    static const char* GetTypeString() { return "RotationBySpeedModule"; }

    // "enabled", "x", "y", "curve", "separateAxes", then "range" (a vector value); both range
    // components at 0 or above after every kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // As RotationModule::Update with the curves at |velocity + animatedVelocity| mapped through the
    // range onto [0, 1].
    void Update(ParticleStore& store, float flipThreshold, size_t from, size_t to) const;

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    Vector2f range = Vector2f(0.0f, 1.0f);  // speeds mapped onto curve times 0 and 1; never below 0
    bool separateAxes = false;
};

class RotationModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 7;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};

// The keys of rotation over lifetime and the two range components.
class RotationBySpeedModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 9;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
