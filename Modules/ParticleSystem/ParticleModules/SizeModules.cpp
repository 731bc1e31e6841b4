/*
 * Computes particle sizes after birth in two passes over the store, in groups of four, and exposes
 * the settings of both modules as float properties addressed by index. The lifetime pass starts
 * from the start size; the speed pass starts from the lifetime pass's result when told that it
 * ran, so the lifetime pass must come first for the two to combine. Both passes pick a curve per
 * axis, build four curve times and four random values, and let one helper evaluate and multiply.
 * The single-record versions apply the same factors to sizes held by the caller. Property reads
 * and writes share one index layout, on which the path tables and the curve lookup must agree.
 */
#include "Modules/ParticleSystem/ParticleModules/SizeModules.h"

#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/Core/ParticleRecords.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/Curves/PolynomialCurves.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    // The axes a size stage processes: x alone, or all three when the store keeps 3D sizes.
    inline int SizeAxesOf(const ParticleStore& store) { return store.has3DSize ? 3 : 1; }

    // The particles a stage may write: the range cut at what the arrays hold.
    inline size_t SizeEndOf(const ParticleStore& store, size_t to) { return std::min(to, store.size[0].size()); }

    // Without separate axes the axis number is ignored and x serves all three. A store without 3D
    // sizes asks for axis 0 alone, so y and z have no effect there even when separateAxes is on.
    inline const MinMaxCurve& SizeCurveForAxis(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, bool separate, int axis)
    {
        if (!separate || axis == 0)
            return x;
        return axis == 1 ? y : z;
    }

    // The per-particle random values of a group of four from the lanes' seeds.
    inline void SizeGroupRandoms(const ParticleStore& store, size_t group, size_t end, uint32_t offset, float out[4])
    {
        // Lanes at or past end get 0 instead of reading a seed that may not exist; Evaluate4 still
        // takes four values, and SizeScaleGroup drops the surplus results. The value depends only
        // on seed and offset, so a particle keeps it from pass to pass and has the same one on
        // every axis.
        for (size_t k = 0; k < 4; ++k)
            out[k] = group + k < end ? ParticleRandom01(store.randomSeed[group + k], offset) : 0.0f;
    }

    // target[i] = source[i] x max(0, curve(t[k], r[k])) for the lanes of the group below end.
    inline void SizeScaleGroup(const MinMaxCurve& curve, const float times[4], const float randoms[4], const float* source,
                               float* target, size_t group, size_t end)
    {
        float factor[4];
        curve.Evaluate4(times, randoms, factor);
        // Source and target may be the same array, as in the speed pass after the lifetime pass,
        // because each lane reads and writes a single index. With 0 as the first argument of max,
        // a NaN factor also becomes 0.
        for (size_t k = 0; k < 4 && group + k < end; ++k)
            target[group + k] = source[group + k] * std::max(0.0f, factor[k]);
    }

    // The one-particle counterpart of SizeScaleGroup's factor: the same random value and the same
    // floor at 0, so a negative curve value gives size 0 and not a mirrored particle.
    inline float SizeMultiplierAt(const MinMaxCurve& curve, float t, uint32_t seed, uint32_t offset)
    {
        return std::max(0.0f, curve.Evaluate(t, ParticleRandom01(seed, offset)));
    }

    // The speed range's curve time, clamped to [0, 1].
    inline float SizeSpeedTime(float scale, float offset, float vx, float vy, float vz)
    {
        const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
        // With a scale of 0.25 and an offset of -0.5, speed 4 gives time 0.5, speed 1 gives -0.25
        // and is held at 0, and speed 10 gives 2 and is held at 1.
        return std::clamp(offset + scale * speed, 0.0f, 1.0f);
    }

    inline void SizeResetCurves(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z)
    {
        x.Reset(kMinMaxCurveCurve, 1.0f);
        y.Reset(kMinMaxCurveCurve, 1.0f);
        z.Reset(kMinMaxCurveCurve, 1.0f);
    }

    // The three curves of a size module, each rebuilt after it.
    template<class TransferFunction>
    void SizeTransferCurves(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z, TransferFunction& transfer)
    {
        TransferMinMaxCurveField(x, "curve", transfer);
        TransferMinMaxCurveField(y, "y", transfer);
        TransferMinMaxCurveField(z, "z", transfer);
    }

    // Each end is limited by itself; the two are not put in order, so x may still be greater than
    // y afterwards.
    inline void SizeClampRange(Vector2f& range)
    {
        range.x = ClampNonNegativeFloat(range.x);
        range.y = ClampNonNegativeFloat(range.y);
    }
}

// ---- size over lifetime ---------------------------------------------------------------------------

SizeModule::SizeModule(MemLabelId label) : curve(label), y(label), z(label) { Reset(); }

// The constructor also runs this, so a new module and a reset one hold the same settings.
void SizeModule::Reset()
{
    enabled = false;
    separateAxes = false;
    SizeResetCurves(curve, y, z);
}

const MinMaxCurve& SizeModule::CurveForAxis(int axis) const { return SizeCurveForAxis(curve, y, z, separateAxes, axis); }

template<class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the fields in the serialised data, so moving one
    // changes the layout for formats that read by position.
    TransferEnabled(transfer);
    SizeTransferCurves(curve, y, z, transfer);
    TransferBoolField(separateAxes, "separateAxes", transfer);
    transfer.Align();
}

// The template's body is visible only in this source file, so the instantiations other files link
// against have to be made here.
VELTO_INSTANTIATE_TRANSFER_FUNCTION(SizeModule)

void SizeModule::Update(ParticleStore& store, size_t from, size_t to) const
{
    // Only size[0] limits the range; the ages, seeds, multipliers and other axes are indexed up to
    // the same end and must be at least as long.
    const size_t end = SizeEndOf(store, to);
    for (int axis = 0; axis < SizeAxesOf(store); ++axis)
    {
        const MinMaxCurve& axisCurve = CurveForAxis(axis);
        const float* source = store.size[axis].data();
        float* target = store.sizeMultiplier[axis].data();
        // Groups count from the start of the range, not from multiples of four: from 2 to 9 gives
        // groups at 2 and 6, the second using three lanes.
        for (size_t group = from; group < end; group += 4)
        {
            float times[4];
            float randoms[4];
            // The store keeps age as a percentage while curves take 0 to 1, so an age of 25
            // becomes time 0.25.
            for (size_t k = 0; k < 4; ++k)
                times[k] = group + k < end ? store.ageFraction[group + k] * 0.01f : 0.0f;
            SizeGroupRandoms(store, group, end, kRandomOffset, randoms);
            SizeScaleGroup(axisCurve, times, randoms, source, target, group, end);
        }
    }
}

void SizeModule::UpdateSingle(const ParticleRecord& record, float sizes[3]) const
{
    // A record holds lifetimes instead of an age: 4 at the start with 3 remaining gives 0.25. A
    // start lifetime of 0 would divide by zero and is read as time 0.
    const float t = record.startLifetime != 0.0f ? (record.startLifetime - record.remainingLifetime) / record.startLifetime : 0.0f;
    for (int axis = 0; axis < 3; ++axis)
        sizes[axis] *= SizeMultiplierAt(CurveForAxis(axis), t, record.randomSeed, kRandomOffset);
}

// ---- size by speed --------------------------------------------------------------------------------

SizeBySpeedModule::SizeBySpeedModule(MemLabelId label) : curve(label), y(label), z(label) { Reset(); }

// As in SizeModule, the constructor relies on this for its starting settings; the range goes back
// to speeds 0 to 1.
void SizeBySpeedModule::Reset()
{
    enabled = false;
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
    SizeResetCurves(curve, y, z);
}

const MinMaxCurve& SizeBySpeedModule::CurveForAxis(int axis) const { return SizeCurveForAxis(curve, y, z, separateAxes, axis); }

template<class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    SizeTransferCurves(curve, y, z, transfer);
    transfer.Transfer(range, "range", kMetaFlagVectorValue);
    TransferBoolField(separateAxes, "separateAxes", transfer);
    transfer.Align();
    // Comes after the range has been transferred, so negative limits read from data are corrected
    // before any pass uses them.
    SizeClampRange(range);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(SizeBySpeedModule)

void SizeBySpeedModule::Update(ParticleStore& store, size_t from, size_t to, bool sizeModuleRan) const
{
    // The mapping depends on the range alone, so it is worked out once and shared by every axis
    // and group.
    const auto [scale, offset] = RangeToUnitScaleOffset(range.x, range.y);
    const size_t end = SizeEndOf(store, to);
    for (int axis = 0; axis < SizeAxesOf(store); ++axis)
    {
        const MinMaxCurve& axisCurve = CurveForAxis(axis);
        // When the lifetime pass did not run, sizeMultiplier may still hold an earlier result.
        // Starting from size then replaces it; multiplying it again would make the scaling build
        // up pass after pass.
        const float* source = sizeModuleRan ? store.sizeMultiplier[axis].data() : store.size[axis].data();
        float* target = store.sizeMultiplier[axis].data();
        for (size_t group = from; group < end; group += 4)
        {
            float times[4];
            float randoms[4];
            for (size_t k = 0; k < 4; ++k)
            {
                const size_t i = group + k;
                // Speed is the length of the own and animated velocities added together, over all
                // three components, even when only the x size is being scaled.
                times[k] = i < end ? SizeSpeedTime(scale, offset, store.velocity[0][i] + store.animatedVelocity[0][i],
                                                   store.velocity[1][i] + store.animatedVelocity[1][i],
                                                   store.velocity[2][i] + store.animatedVelocity[2][i])
                                   : 0.0f;
            }
            SizeGroupRandoms(store, group, end, kRandomOffset, randoms);
            SizeScaleGroup(axisCurve, times, randoms, source, target, group, end);
        }
    }
}

// Needs no flag for the lifetime module: it multiplies into the caller's sizes, so factors already
// applied there are kept.
void SizeBySpeedModule::UpdateSingle(const ParticleRecord& record, float sizes[3]) const
{
    const auto [scale, offset] = RangeToUnitScaleOffset(range.x, range.y);
    const float t = SizeSpeedTime(scale, offset, record.velocity[0] + record.animatedVelocity[0],
                                  record.velocity[1] + record.animatedVelocity[1], record.velocity[2] + record.animatedVelocity[2]);
    for (int axis = 0; axis < 3; ++axis)
        sizes[axis] *= SizeMultiplierAt(CurveForAxis(axis), t, record.randomSeed, kRandomOffset);
}

// ---- property bindings ----------------------------------------------------------------------------

namespace
{
    // An entry's position is the index that the getters and setters receive, so reordering the
    // table means changing SizeBoundCurve and SizeIsMinScalarKey too. The array is sized by
    // kPropertyCount, so a surplus entry does not compile, but a forgotten one leaves an empty
    // path.
    constexpr ParticlePropertyPath kSizeBindingPaths[SizeModulePropertyBindings::kPropertyCount] = {
        {"SizeModule.enabled", true},
        {"SizeModule.curve.scalar", false},
        {"SizeModule.curve.minScalar", false},
        {"SizeModule.y.scalar", false},
        {"SizeModule.y.minScalar", false},
        {"SizeModule.z.scalar", false},
        {"SizeModule.z.minScalar", false},
    };

    // The first seven entries keep the order of the table above, which lets both modules use the
    // shared getter and setter; the range keys follow at 7 and 8.
    constexpr ParticlePropertyPath kSizeBySpeedBindingPaths[SizeBySpeedModulePropertyBindings::kPropertyCount] = {
        {"SizeBySpeedModule.enabled", true},
        {"SizeBySpeedModule.curve.scalar", false},
        {"SizeBySpeedModule.curve.minScalar", false},
        {"SizeBySpeedModule.y.scalar", false},
        {"SizeBySpeedModule.y.minScalar", false},
        {"SizeBySpeedModule.z.scalar", false},
        {"SizeBySpeedModule.z.minScalar", false},
        {"SizeBySpeedModule.range.x", false},
        {"SizeBySpeedModule.range.y", false},
    };

    // Indices 1 to 6: scalar and minScalar of curve, y and z.
    constexpr uint32_t kSizeBindFirstCurve = 1;
    constexpr uint32_t kSizeBindRangeX = 7;

    // Module and Curve are separate parameters so that one switch serves the const getter and the
    // writing setter. Index 0 and anything above 6 give null, which callers must test.
    template<class Module, class Curve>
    Curve* SizeBoundCurve(Module& module, uint32_t index)
    {
        switch (index)
        {
            case 1: case 2: return &module.curve;
            case 3: case 4: return &module.y;
            case 5: case 6: return &module.z;
            default: return nullptr;
        }
    }

    // Index 3 gives 2 % 2 = 0, the scalar of y, and index 4 gives 1, its minScalar. Index 0 would
    // wrap round and count as a minScalar, so callers deal with it first.
    inline bool SizeIsMinScalarKey(uint32_t index) { return (index - kSizeBindFirstCurve) % 2 == 1; }

    // The keys both modules share: the switch and the three curves.
    template<class Module>
    float SizeGetShared(const Module& module, uint32_t index)
    {
        if (index == 0)
            return ParticleSwitchToFloat(module.enabled);
        // An index that is neither the switch nor a curve key reads as 0; the setter ignores it.
        if (const MinMaxCurve* bound = SizeBoundCurve<const Module, const MinMaxCurve>(module, index))
            return SizeIsMinScalarKey(index) ? bound->minScalar : bound->scalar;
        return 0.0f;
    }

    template<class Module>
    void SizeSetShared(ParticleSystem& system, Module& module, uint32_t index, float value)
    {
        if (index == 0)
        {
            // Jobs are synchronised before the switch is written, since it belongs to the module
            // data that the passes read.
            system.SyncJobs(true);
            module.enabled = ParticleFloatToSwitch(value);
            return;
        }
        MinMaxCurve* bound = SizeBoundCurve<Module, MinMaxCurve>(module, index);
        if (bound == nullptr)
            return;
        // The curve helpers receive the system along with the curve, so this branch makes no
        // SyncJobs call itself.
        if (SizeIsMinScalarKey(index))
            SetParticleCurveMinScalar(system, *bound, value, nullptr);
        else
            SetParticleCurveScalar(system, *bound, value, nullptr);
    }
}

void SizeModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kSizeBindingPaths, kPropertyCount);
}

float SizeModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    return SizeGetShared(system.GetModules().size, index);
}

void SizeModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    SizeSetShared(system, system.GetModules().size, index, value);
}

void SizeBySpeedModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kSizeBySpeedBindingPaths, kPropertyCount);
}

float SizeBySpeedModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const SizeBySpeedModule& module = system.GetModules().sizeBySpeed;
    // The range keys must be caught before the shared getter, which would return 0 for them. Index
    // 7 reads component 0 and index 8 component 1.
    if (index == kSizeBindRangeX || index == kSizeBindRangeX + 1)
        return module.range[int(index - kSizeBindRangeX)];
    return SizeGetShared(module, index);
}

void SizeBySpeedModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    SizeBySpeedModule& module = system.GetModules().sizeBySpeed;
    if (index == kSizeBindRangeX || index == kSizeBindRangeX + 1)
    {
        system.SyncJobs(true);
        module.range[int(index - kSizeBindRangeX)] = value;
        system.SyncJobs(true);
        // Keeps the rule that Transfer also enforces: writing -3 to range.x stores 0, and a later
        // read returns 0, not the value written.
        SizeClampRange(module.range);
        return;
    }
    SizeSetShared(system, module, index, value);
}
