#pragma once
// The two modules that tint particles when they are drawn: colour over lifetime multiplies each
// particle's colour by a gradient at its normalised age, colour by speed by a gradient at its speed
// mapped through a speed range. Neither writes the store's colours: the renderer's colour pass copies
// them into a per-draw buffer and the modules multiply into that buffer, over lifetime first. For a
// consumer that needs one particle's current colour each module also tints a single colour.
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryLabels.h"

class ParticleStore;
struct ParticleRecord;

class ColorModule final : public ParticleSystemModule
{
public:
    // Offset of the per-particle random value the random gradient modes use.
    static constexpr uint32_t kRandomOffset = 0x591BC05Cu;

    explicit ColorModule(MemLabelId label);

    // Off, the gradient in gradient mode with the default white gradient and both colours white.
    void Reset();

    // Multiplies each colour of the buffer by the gradient at the particle's age. The buffer holds
    // the particle count raised to a multiple of four; the entries past the count are processed with
    // the last particle's values and nobody reads them.
    void Update(const ParticleStore& store, uint32_t* colors) const;
    // Multiplies one RGBA32 colour in place, each channel c becoming (c × (g + 1)) >> 8, by the
    // gradient at the record's normalised age (0 for a start lifetime of 0).
    void UpdateSingle(const ParticleRecord& record, uint32_t& color) const;

    static const char* GetTypeString() { return "ColorModule"; }

    // "enabled", then "gradient".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxGradient gradient;
};

class ColorBySpeedModule final : public ParticleSystemModule
{
public:
    static constexpr uint32_t kRandomOffset = 0x40EB95E4u;

    explicit ColorBySpeedModule(MemLabelId label);

    // Off, the gradient as for colour over lifetime, the range (0, 1).
    void Reset();

    // As ColorModule::Update, with the gradient at the particle's speed mapped through the range.
    void Update(const ParticleStore& store, uint32_t* colors) const;
    void UpdateSingle(const ParticleRecord& record, uint32_t& color) const;

    static const char* GetTypeString() { return "ColorBySpeedModule"; }

    // "enabled", "gradient", then "range" (a vector value); both range components are kept at 0 or
    // more after every kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MinMaxGradient gradient;
    Vector2f range{0.0f, 1.0f};  // speeds mapped to gradient time 0 (x) and 1 (y)
};

// Animation's access to the switch and the eight colour channels (9 keys).
class ColorModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 9;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};

// The switch, the eight colour channels and the two range components (11 keys); a range write
// keeps both components at 0 or more.
class ColorBySpeedModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 11;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
