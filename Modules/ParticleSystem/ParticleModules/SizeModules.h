#pragma once
// The two modules that scale particles after birth: size over lifetime multiplies each particle's
// start size by curves of its normalised age, size by speed by curves of its speed mapped through a
// speed range. Both write the store's sizeMultiplier (the size after the size stages); the start
// size is never changed, so every size pass computes the sizes afresh.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryLabels.h"

class ParticleStore;
struct ParticleRecord;

class SizeModule : public ParticleSystemModule
{
public:
    MinMaxCurve curve; // x, and every axis while separateAxes is off
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes = false;

    // Offset of the per-particle random value the curves are evaluated with.
    static constexpr uint32_t kRandomOffset = 0x8D2C8431u;

    explicit SizeModule(MemLabelId label);
    // Off, one curve for all axes, each curve the ramp 0 to 1 times 1.
    void Reset();

    // sizeMultiplier = size x the multiplier at the particle's normalised age, for the particles
    // [from, to) that the store holds; x alone, or all three axes with 3D size.
    void Update(ParticleStore& store, size_t from, size_t to) const;
    // Multiplies the three sizes by the particle's multipliers (always three axes).
    void UpdateSingle(const ParticleRecord& record, float sizes[3]) const;

    // The curve axis a (0 to 2) uses.
    const MinMaxCurve& CurveForAxis(int axis) const;

    static const char* GetTypeString() { return "SizeModule"; }

    // "enabled", "curve", "y", "z", "separateAxes"; each curve's optimised form is rebuilt after it
    // in every kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    Vector2f range = Vector2f(0.0f, 1.0f); // speeds mapped onto curve times 0 and 1; never below 0
    bool separateAxes = false;

    static constexpr uint32_t kRandomOffset = 0xF3857F6Fu;

    explicit SizeBySpeedModule(MemLabelId label);
    void Reset();

    // sizeMultiplier = (sizeModuleRan ? sizeMultiplier : size) x the multiplier at the particle's
    // mapped speed, for the particles [from, to) that the store holds.
    void Update(ParticleStore& store, size_t from, size_t to, bool sizeModuleRan) const;
    void UpdateSingle(const ParticleRecord& record, float sizes[3]) const;

    const MinMaxCurve& CurveForAxis(int axis) const;

    static const char* GetTypeString() { return "SizeBySpeedModule"; }

    // As SizeModule's, with "range" (a vector value) before "separateAxes"; both range components
    // at 0 or above after every kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class SizeModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 7;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};

class SizeBySpeedModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 9;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
