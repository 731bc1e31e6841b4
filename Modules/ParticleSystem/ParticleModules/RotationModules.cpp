/*
 * Spins particles by curves, one module following age and the other speed. Each stage function
 * checks its module's switch and calls Update, which hands a curve time per particle to a shared
 * routine; that routine samples the curves and adds the signed results to the angular velocity.
 * IntegrateOverAge instead adds the whole turn since birth directly to the rotation, using
 * integrated curves. Both ways must derive the curve pick and the direction from the seed with the
 * same offsets to agree. The property bindings at the end share one index layout for the switch
 * and curves.
 */
#include "Modules/ParticleSystem/ParticleModules/RotationModules.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/Curves/PolynomialCurves.h"
#include "Modules/ParticleSystem/ParticleModules/InitialModule.h"
#include "Modules/ParticleSystem/ParticleModules/ModuleCurveSampler.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"

namespace
{
    // pi/4 (float bits 0x3F490FDB): 45 degrees per second about z.
    constexpr float kRotationDefaultSpeed = 0.7853982f;
    // Particles are handled in runs that fit fixed arrays on the stack: 150 particles go as 64, 64
    // and 22.
    constexpr size_t kRotationRun = 64;

    inline void RotationResetCurves(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z)
    {
        // x and y start at zero, so by default only z turns, even with separate axes on.
        x.Reset(kMinMaxCurveScalar, 0.0f);
        y.Reset(kMinMaxCurveScalar, 0.0f);
        z.Reset(kMinMaxCurveScalar, kRotationDefaultSpeed);
    }

    template<class TransferFunction>
    void RotationTransferCurves(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& z, bool& separateAxes, TransferFunction& transfer)
    {
        // The order of these calls is the stored order, and the z curve is stored under the name
        // "curve". The alignment after the bool must stay last, as the speed module's range
        // follows it.
        TransferMinMaxCurveField(x, "x", transfer);
        TransferMinMaxCurveField(y, "y", transfer);
        TransferMinMaxCurveField(z, "curve", transfer);
        TransferBoolField(separateAxes, "separateAxes", transfer);
        transfer.Align();
    }

    inline void RotationClampRange(Vector2f& range)
    {
        range.x = ClampNonNegativeFloat(range.x);
        range.y = ClampNonNegativeFloat(range.y);
    }

    // +1, or -1 unless the particle's direction value is above the threshold.
    inline float RotationSign(uint32_t seed, float threshold)
    {
        // With a threshold of 0.25 a drawn 0.6 gives +1 and 0.1 gives −1, so about a quarter of
        // the particles are reversed. At 1 all are, since the draw never exceeds 1. The draw
        // depends on the seed alone, so a particle keeps its direction while the threshold stays
        // the same.
        return ParticleRandom01(seed, InitialModule::kRotationDirectionRandomOffset) > threshold ? 1.0f : -1.0f;
    }

    // The first axis a module with these settings writes on this store: z alone, or x (0) on with
    // separate axes while the store keeps the x and y arrays.
    inline int RotationFirstAxis(const ParticleStore& store, bool separateAxes) { return separateAxes && store.has3DRotation ? 0 : 2; }

    // The stage both modules share: per run of particles the curve times (from `timeOf`), the
    // direction signs and, per axis, the curve values added to the angular velocity.
    template<class TimeOf>
    void RotationAddSpin(const MinMaxCurve* const curves[3], bool separateAxes, uint32_t randomOffset, ParticleStore& store, float flipThreshold,
                         size_t from, size_t to, const TimeOf& timeOf)
    {
        // Cut to the particle count first, so a start beyond the last particle ends in the early
        // return below.
        to = std::min(to, store.GetParticleCount());
        if (!store.hasAngularVelocity || from >= to)
            return;
        const int first = RotationFirstAxis(store, separateAxes);
        float times[kRotationRun];
        float randoms[kRotationRun];
        float signs[kRotationRun];
        float values[kRotationRun];
        for (size_t start = from; start < to; start += kRotationRun)
        {
            const size_t n = std::min(kRotationRun, to - start);
            for (size_t k = 0; k < n; ++k)
            {
                const uint32_t seed = store.randomSeed[start + k];
                times[k] = timeOf(start + k);
                // One draw serves every axis, so in the two-limit modes x, y and z sit at the same
                // fraction between their limits.
                randoms[k] = ParticleRandom01(seed, randomOffset);
                signs[k] = RotationSign(seed, flipThreshold);
            }
            for (int axis = first; axis < 3; ++axis)
            {
                const ModuleCurveSampler sampler(*curves[axis]);
                sampler.Fill(times, randoms, values, n);
                // Offset by the run's start so that k means the same particle as in the arrays
                // above. Values are added, so both rotation modules and anything written earlier
                // accumulate.
                float* angular = store.angularVelocity[axis].data() + start;
                for (size_t k = 0; k < n; ++k)
                    angular[k] += signs[k] * values[k];
            }
        }
    }

    // The integral of the curve from 0 to t for each particle, with the same random picks as its
    // value: constants times t, polynomial forms or segmented curves integrated term by term.
    class RotationCurveIntegral
    {
    public:
        explicit RotationCurveIntegral(const MinMaxCurve& curve) : m_Curve(curve)
        {
            // Constants need no preparation, since At multiplies them by t directly.
            const int mode = curve.GetMode();
            if (mode == kMinMaxCurveScalar || mode == kMinMaxCurveTwoScalars)
                return;
            // Remembered because At must read the same representation that is loaded and
            // integrated here; the other one stays unfilled.
            m_Optimized = curve.IsOptimized();
            if (m_Optimized)
            {
                m_Forms.Load(curve);
                m_Forms.Integrate();
            }
            else
            {
                m_Segments.Build(curve);
                m_Segments.Integrate();
            }
        }

        float At(float t, float r) const
        {
            switch (m_Curve.GetMode())
            {
                case kMinMaxCurveScalar:
                    return m_Curve.scalar * t;
                case kMinMaxCurveTwoScalars:
                    // With limits 1 and 3, a pick of 0.25 and t = 0.5, the speed is 1.5 and the
                    // result 0.75.
                    return (m_Curve.minScalar + r * (m_Curve.scalar - m_Curve.minScalar)) * t;
                default:
                    break;
            }
            const float hi = m_Optimized ? m_Forms.max.EvaluateIntegral(t) : m_Segments.max.EvaluateIntegral(t);
            if (m_Curve.GetMode() != kMinMaxCurveTwoCurves)
                return hi;
            const float lo = m_Optimized ? m_Forms.min.EvaluateIntegral(t) : m_Segments.min.EvaluateIntegral(t);
            // Blending the two integrals equals integrating the blended curve, because r is
            // constant for the particle.
            return lo + r * (hi - lo);
        }

    private:
        // A reference, not a copy: the curve must outlive this object and keep its mode, because
        // At reads the mode and the constants again.
        const MinMaxCurve& m_Curve;
        bool m_Optimized = false;
        OptimizedCurvePair m_Forms;
        SegmentedCurvePair m_Segments;
    };
}

// ---- rotation over lifetime -----------------------------------------------------------------------

RotationModule::RotationModule(MemLabelId label) : x(label), y(label), curve(label) { Reset(); }

void RotationModule::Reset()
{
    enabled = false;
    separateAxes = false;
    RotationResetCurves(x, y, curve);
}

template<class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    RotationTransferCurves(x, y, curve, separateAxes, transfer);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(RotationModule)

void RotationModule::Update(ParticleStore& store, float flipThreshold, size_t from, size_t to) const
{
    // Indexed by the store's axis number, so z, held in curve, must come last.
    const MinMaxCurve* const curves[3] = {&x, &y, &curve};
    // ageFraction is held in percent, so 40 becomes a curve time of 0.4.
    RotationAddSpin(curves, separateAxes, kRandomOffset, store, flipThreshold, from, to,
                    [&store](size_t i) { return store.ageFraction[i] * 0.01f; });
}

// Adds the whole turn from birth to the present age, so rotation must hold the start angle
// beforehand; a second call would add the turn again.
void RotationModule::IntegrateOverAge(ParticleStore& store, float flipThreshold) const
{
    const size_t count = store.GetParticleCount();
    const MinMaxCurve* const curves[3] = {&x, &y, &curve};
    for (int axis = RotationFirstAxis(store, separateAxes); axis < 3; ++axis)
    {
        const RotationCurveIntegral integral(*curves[axis]);
        float* rotation = store.rotation[axis].data();
        for (size_t i = 0; i < count; ++i)
        {
            const uint32_t seed = store.randomSeed[i];
            // The integral runs over the age fraction, so it is scaled by the lifetime in seconds.
            // At the default speed, 40 percent of a 5 second life gives 0.7853982 × 0.4 × 5 ≈
            // 1.5708, a quarter turn.
            const float lifetime = 1.0f / store.invStartLifetime[i];
            const float turned = integral.At(store.ageFraction[i] * 0.01f, ParticleRandom01(seed, kRandomOffset));
            rotation[i] += RotationSign(seed, flipThreshold) * lifetime * turned;
        }
    }
}

bool RotationModule::IsIntegrable() const
{
    // x and y count only with separate axes on; z always does, as it is written in either case.
    return curve.IsIntegrable() && (!separateAxes || (x.IsIntegrable() && y.IsIntegrable()));
}

// ---- rotation by speed ----------------------------------------------------------------------------

RotationBySpeedModule::RotationBySpeedModule(MemLabelId label) : x(label), y(label), curve(label) { Reset(); }

void RotationBySpeedModule::Reset()
{
    enabled = false;
    separateAxes = false;
    range = Vector2f(0.0f, 1.0f);
    RotationResetCurves(x, y, curve);
}

template<class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    RotationTransferCurves(x, y, curve, separateAxes, transfer);
    transfer.Transfer(range, "range", kMetaFlagVectorValue);
    // Clamped after the transfer, so negative stored ends are raised to 0 as soon as they are
    // read.
    RotationClampRange(range);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(RotationBySpeedModule)

void RotationBySpeedModule::Update(ParticleStore& store, float flipThreshold, size_t from, size_t to) const
{
    // Maps the range to curve times 0 to 1. A scale of 0.25 and an offset of −0.5, which fit a
    // range of 2 to 6, turn a speed of 5 into 0.75.
    const std::pair<float, float> mapping = RangeToUnitScaleOffset(range.x, range.y);
    const float scale = mapping.first;
    const float offset = mapping.second;
    const MinMaxCurve* const curves[3] = {&x, &y, &curve};
    RotationAddSpin(curves, separateAxes, kRandomOffset, store, flipThreshold, from, to, [&store, scale, offset](size_t i) {
        float s2 = 0.0f;
        for (int c = 0; c < 3; ++c)
        {
            // Speed includes the animated velocity, added per component before squaring: a total
            // of (3, 0, 4) gives 25 and a speed of 5.
            const float v = store.velocity[c][i] + store.animatedVelocity[c][i];
            s2 += v * v;
        }
        // Speeds outside the range take the curve's nearest end.
        return std::clamp(offset + scale * std::sqrt(s2), 0.0f, 1.0f);
    });
}

// ---- the stages -----------------------------------------------------------------------------------

void RunRotationOverLifetimeStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float[4])
{
    const ParticleModuleBlock& modules = context.system->GetModules();
    // Update does not test the switch itself, so the stage must. The initial module's
    // randomizeRotationDirection serves as the flip threshold.
    if (modules.rotation.enabled)
        modules.rotation.Update(store, modules.initial.randomizeRotationDirection, from, to);
}

void RunRotationBySpeedStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float[4])
{
    const ParticleModuleBlock& modules = context.system->GetModules();
    if (modules.rotationBySpeed.enabled)
        modules.rotationBySpeed.Update(store, modules.initial.randomizeRotationDirection, from, to);
}

// ---- property bindings ----------------------------------------------------------------------------

namespace
{
    // Row positions are the property indices used below: 0 is the switch, odd numbers are a
    // curve's scalar and even ones its minScalar. Reordering the rows would redirect reads and
    // writes.
    constexpr ParticlePropertyPath kRotationBindingPaths[RotationModulePropertyBindings::kPropertyCount] = {
        {"RotationModule.enabled", true},
        {"RotationModule.x.scalar", false},
        {"RotationModule.x.minScalar", false},
        {"RotationModule.y.scalar", false},
        {"RotationModule.y.minScalar", false},
        {"RotationModule.curve.scalar", false},
        {"RotationModule.curve.minScalar", false},
    };

    // The first seven rows must follow the other table's layout, as both go through the shared
    // functions; the range takes 7 and 8.
    constexpr ParticlePropertyPath kRotationBySpeedBindingPaths[RotationBySpeedModulePropertyBindings::kPropertyCount] = {
        {"RotationBySpeedModule.enabled", true},
        {"RotationBySpeedModule.x.scalar", false},
        {"RotationBySpeedModule.x.minScalar", false},
        {"RotationBySpeedModule.y.scalar", false},
        {"RotationBySpeedModule.y.minScalar", false},
        {"RotationBySpeedModule.curve.scalar", false},
        {"RotationBySpeedModule.curve.minScalar", false},
        {"RotationBySpeedModule.range.x", false},
        {"RotationBySpeedModule.range.y", false},
    };

    // Must equal the position of range.x in the table above; range.y is the next one.
    constexpr uint32_t kRotationBindRangeX = 7;

    template<class Module, class Curve>
    Curve* RotationBoundCurve(Module& module, uint32_t index)
    {
        switch (index)
        {
            case 1: case 2: return &module.x;
            case 3: case 4: return &module.y;
            case 5: case 6: return &module.curve;
            default: return nullptr;
        }
    }

    // The switch and the three curves, which both modules share.
    template<class Module>
    float RotationGetShared(const Module& module, uint32_t index)
    {
        if (index == 0)
            return ParticleSwitchToFloat(module.enabled);
        // Index 5 gives the z curve's scalar and 6 its minScalar.
        if (const MinMaxCurve* bound = RotationBoundCurve<const Module, const MinMaxCurve>(module, index))
            return index % 2 == 0 ? bound->minScalar : bound->scalar;
        return 0.0f;
    }

    // The curves have no range: either scalar is stored and the optimised form rebuilt.
    template<class Module>
    void RotationSetShared(ParticleSystem& system, Module& module, uint32_t index, float value)
    {
        if (index == 0)
        {
            system.SyncJobs(true);
            module.enabled = ParticleFloatToSwitch(value);
            return;
        }
        // Null for an index past the curves, which then returns without completing jobs or writing
        // anything.
        MinMaxCurve* bound = RotationBoundCurve<Module, MinMaxCurve>(module, index);
        if (bound == nullptr)
            return;
        if (index % 2 == 0)
        {
            SetParticleCurveMinScalar(system, *bound, value, nullptr);
            // The helper leaves the optimised form alone after a minScalar write, so the rebuild
            // is done here; the scalar path already includes it.
            bound->RebuildOptimized();
        }
        else
            SetParticleCurveScalar(system, *bound, value, nullptr);
    }
}

void RotationModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kRotationBindingPaths, kPropertyCount);
}

float RotationModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    return RotationGetShared(system.GetModules().rotation, index);
}

void RotationModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    RotationSetShared(system, system.GetModules().rotation, index, value);
}

void RotationBySpeedModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kRotationBySpeedBindingPaths, kPropertyCount);
}

float RotationBySpeedModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const RotationBySpeedModule& module = system.GetModules().rotationBySpeed;
    // Handled before the shared path, which would return 0 for these indices.
    if (index == kRotationBindRangeX || index == kRotationBindRangeX + 1)
        return module.range[int(index - kRotationBindRangeX)];
    return RotationGetShared(module, index);
}

void RotationBySpeedModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    RotationBySpeedModule& module = system.GetModules().rotationBySpeed;
    if (index == kRotationBindRangeX || index == kRotationBindRangeX + 1)
    {
        system.SyncJobs(true);
        module.range[int(index - kRotationBindRangeX)] = value;
        // The value is stored first and limited after jobs are completed again: writing −2 leaves
        // 0. Both ends are clamped, not just the written one.
        system.SyncJobs(true);
        RotationClampRange(module.range);
        return;
    }
    RotationSetShared(system, module, index, value);
}
