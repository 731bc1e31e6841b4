#pragma once
// What every particle module has in common: its switch with the switch's stored form, the interface
// through which animation reads and writes a module's properties, and the per-particle random value
// that stages derive from a particle's seed.
#include <bit>
#include <cmath>
#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class ParticleSystem;
struct TypeRecord;
class IParticleSystemModulePropertyBindings;
class ParticleSystemModule;

// Test instrumentation: while one is installed it is told of every module's construction (at the
// start, before the module's own fields are built; a throw from it aborts that module) and
// destruction (at the end, after the module's own fields are gone).
class ParticleModuleLifetimeObserver
{
public:
    virtual void ModuleConstructed(const ParticleSystemModule& module) = 0;
    virtual void ModuleDestroyed(const ParticleSystemModule& module) = 0;

protected:
    ~ParticleModuleLifetimeObserver() = default;
};
void SetParticleModuleLifetimeObserverForTests(ParticleModuleLifetimeObserver* observer);
ParticleModuleLifetimeObserver* GetParticleModuleLifetimeObserver();

// Root of the module classes; it has nothing but its destructor.
class IParticleSystemProperties
{
public:
    virtual ~IParticleSystemProperties() = default;
};

// Base of the 22 modules of a particle system. Every module's stored node begins with "enabled".
class ParticleSystemModule : public IParticleSystemProperties
{
public:
    ParticleSystemModule() { NotifyConstructed(); }
    ParticleSystemModule(const ParticleSystemModule& other) : enabled(other.enabled) { NotifyConstructed(); }
    ParticleSystemModule& operator=(const ParticleSystemModule&) = default;
    ~ParticleSystemModule() override
    {
        if (ParticleModuleLifetimeObserver* observer = GetParticleModuleLifetimeObserver())
            observer->ModuleDestroyed(*this);
    }

    bool enabled = false;

    // The switch in every transfer kind: a "bool" of one byte, then alignment to 4; a stored
    // field of another type goes through the read transfer's conversion, an absent one keeps the
    // current value; the remapping pass has nothing to do.
    template<class TransferFunction>
    void TransferEnabled(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }

private:
    void NotifyConstructed()
    {
        if (ParticleModuleLifetimeObserver* observer = GetParticleModuleLifetimeObserver())
            observer->ModuleConstructed(*this);
    }
};

// One animatable property: the CRC-32 of its path, the module bindings that serve it, the type it
// is animated as ("float" or "bool"; null makes it unbindable) and its number in those bindings.
struct PropertyBindingEntry
{
    uint32_t key;
    const IParticleSystemModulePropertyBindings* moduleBindings;
    const TypeRecord* valueType;
    uint32_t index;
};

// The animation side of one module class. Objects are stateless and live in the particle system's
// property binding for the process lifetime.
class IParticleSystemModulePropertyBindings
{
public:
    virtual ~IParticleSystemModulePropertyBindings() = default;
    // Appends one entry per property of the module, in index order.
    virtual void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const = 0;
    // The property's current value (a switch gives 1 or 0); an unknown index gives 0.
    virtual float GetFloatValue(const ParticleSystem& system, uint32_t index) const = 0;
    // Completes the system's jobs, then writes the value with the module's conversions, rebuilds
    // and clamps; an unknown index writes nothing.
    virtual void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const = 0;
};

// cos(2π x) by the polynomial on y = 0.25 − |x − n|, n the integer nearest to x (rounded by adding
// and removing 1.5 × 2^23, which keeps the lanes in vector registers; angles in turns stay far below
// 2^22). The sine is the same at x − 0.25.
inline float ParticleCosTurns(float x)
{
    const float kRound = 12582912.0f;
    const float n = (x + kRound) - kRound;
    const float y = 0.25f - std::fabs(x - n);
    const float y2 = y * y;
    const float y4 = y2 * y2;
    return y * (6.283185f - 41.34166f * y2 + y4 * (81.601822f - 76.568619f * y2) + 39.657032f * y4 * y4);
}

// The low 23 bits of a generator value times the float just above 2^-23: a value in [0, 1], all
// bits set giving exactly 1.
inline float ParticleRandomBitsTo01(uint32_t bits)
{
    return float(bits & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u);
}

// The value in [0, 1] (both included) that a stage draws for a particle from its seed and the
// stage's fixed offset: the first output of a xorshift generator seeded from seed + offset, low
// 23 bits times the float just above 2^-23, so all bits set give exactly 1.
inline float ParticleRandom01(uint32_t seed, uint32_t offset)
{
    const uint32_t u = seed + offset;
    const uint32_t t = u ^ (u << 11);
    const uint32_t w = u * 1790253981u + 1900727103u;
    const uint32_t r = w ^ (w >> 19) ^ t ^ (t >> 8);
    return ParticleRandomBitsTo01(r);
}
