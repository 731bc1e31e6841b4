#pragma once
// How animation reaches the numeric settings of particle systems: one binding object for the
// ParticleSystem class maps the CRC-32 of a property path ("ClampVelocityModule.drag.scalar",
// "looping") to the module bindings that serve it, and forwards reads and writes there. Also the
// conversions and side effects every module's bindings share.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Utilities/dynamic_array.h"

class MinMaxCurve;
class MinMaxGradient;
class ParticleSystem;
struct TypeRecord;

// The binding kind the ParticleSystem class registers its binding under.
enum { kParticleSystemBindingKind = 27 };

// Maps the key of a property path to its module bindings and index. A bound curve carries the key as
// its custom index; every read and write looks the key up again. No property is an object reference
// or has a serialized path of its own: those operations keep the interface's answers (nothing, 0, "").
class ParticleSystemPropertyBinding final : public IAnimationBinding
{
public:
    // Asks each module bindings object in turn to add its entries, then sorts the entries by key as
    // signed 32-bit values; entries with equal keys keep their order, the first added being found.
    ParticleSystemPropertyBinding(const IParticleSystemModulePropertyBindings* const* moduleBindings, size_t count);

    // 0 for a key without an entry, else the module's value.
    float GetFloatValue(const BoundCurve& bound) const override;
    // Nothing for a key without an entry, else the module writes the value.
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    // Always writes the key (the path's CRC-32) into the record; true when an entry with that key
    // has a value type. The object-reference flag is not consulted.
    [[nodiscard]] bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const override;
    // Object-reference curves bind nothing; otherwise the index becomes the key and the result is the
    // entry's value type (null without an entry).
    const TypeRecord* BindValue(Object& target, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const override;

    // The entry of the key, or null.
    const PropertyBindingEntry* Find(uint32_t key) const;
    const dynamic_array<PropertyBindingEntry>& GetEntries() const { return m_Entries; }

private:
    dynamic_array<PropertyBindingEntry> m_Entries;
};

// The class initialisation and clean-up of ParticleSystem: with the animation module present, makes
// the process's binding and registers it for the ParticleSystem class under the particle binding
// kind; the clean-up unregisters and frees it. Without the module both do nothing.
void InitializeParticleSystemPropertyBinding();
void CleanupParticleSystemPropertyBinding();

// ---- Rules every module's bindings follow ---------------------------------------------------------

// The CRC-32 of a property path's bytes.
uint32_t ParticlePropertyKey(const char* path);
// The value types properties are animated as.
const TypeRecord* ParticleFloatPropertyType();
const TypeRecord* ParticleBoolPropertyType();

// One property of a module's bindings: its path and whether it is animated as a switch.
struct ParticlePropertyPath
{
    const char* path;
    bool isBool;
};
// Appends one entry per path for the module bindings, numbered from 0 in path order.
void AppendParticlePropertyBindings(dynamic_array<PropertyBindingEntry>& entries, const IParticleSystemModulePropertyBindings& bindings, const ParticlePropertyPath* paths, size_t count);

// A switch reads 1 or 0 and turns on for a value beyond ±0.001.
inline float ParticleSwitchToFloat(bool on) { return on ? 1.0f : 0.0f; }
inline bool ParticleFloatToSwitch(float value) { return value > 0.001f || value < -0.001f; }

// The range a curve field's scalars are kept in; curves without one are only rebuilt.
struct ParticleCurveRange
{
    float lo;
    float hi;
};
inline constexpr ParticleCurveRange kParticleCurveRangeSigned{-100000.0f, 100000.0f};
inline constexpr ParticleCurveRange kParticleCurveRangeNonNegative{0.0f, 100000.0f};

// The writes of a curve's two animated scalars; each first completes the system's jobs. `scalar`:
// stored, the optimised form rebuilt, jobs completed again, then the field's clamp (scalar clamped
// to the range, rebuilt, minScalar clamped). `minScalar`: stored, jobs completed again, then clamped
// to the range; the optimised form, which only `scalar` scales, is not rebuilt. A null range: only
// the rebuild follows `scalar`, and `minScalar` is only stored.
void SetParticleCurveScalar(ParticleSystem& system, MinMaxCurve& curve, float value, const ParticleCurveRange* range);
void SetParticleCurveMinScalar(ParticleSystem& system, MinMaxCurve& curve, float value, const ParticleCurveRange* range);

// The eight colour channels of a gradient's two colours: 0 to 3 `minColor` r, g, b, a, 4 to 7
// `maxColor`. The write completes the system's jobs and stores the value unclamped; another channel
// reads 0 and writes nothing.
float GetParticleGradientChannel(const MinMaxGradient& gradient, uint32_t channel);
void SetParticleGradientChannel(ParticleSystem& system, MinMaxGradient& gradient, uint32_t channel, float value);
