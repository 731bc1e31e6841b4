/*
 * Pulls the total velocity of particles above a limit back towards it, then slows them by drag.
 * RunClampVelocityStage checks the switch and calls Update, which turns the lane steps into
 * dampening factors and runs the per-axis or the speed limit before LimitDrag, so drag sees
 * velocities already limited. The passes fill curve values for a run of particles into stack
 * arrays, then write through LimitStoreTotal, which leaves animatedVelocity alone. Transfer and
 * the property bindings keep dampen within 0 to 1 and the limits at or above 0, as the arithmetic
 * needs.
 */
#include "Modules/ParticleSystem/ParticleModules/ClampVelocityModule.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/ParticleSystem/Core/ModuleSpace.h"
#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/ParticleModules/ModuleCurveSampler.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    // Particles are read in runs of this many: the curve values of a run are filled first, then the
    // run's arithmetic is one plain loop.
    constexpr size_t kLimitRun = 64;
    constexpr float kLimitPi = 3.1415927f;

    // The lane of particle i in a range starting at from (a multiple of 4).
    inline float LimitLaneStep(const float deltaTimes[4], size_t from, size_t i) { return deltaTimes[(i - from) & 3]; }

    // Normalised ages of the run [start, start + n).
    inline void LimitRunTimes(const ParticleStore& store, size_t start, size_t n, float* times)
    {
        // The store holds age on a scale of 100 while the curves take 0 to 1: a stored 50 gives
        // 0.5.
        for (size_t k = 0; k < n; ++k)
            times[k] = store.ageFraction[start + k] * 0.01f;
    }

    // Applies the three axes only, with no translation, because a velocity is a direction and not
    // a position.
    inline Vector3f LimitApply(const ParticleModuleBasis& basis, const Vector3f& v)
    {
        const Vector4f r = basis.axes[0] * v.x + basis.axes[1] * v.y + basis.axes[2] * v.z;
        return Vector3f(r.x, r.y, r.z);
    }

    inline Vector3f LimitTotal(const ParticleStore& store, size_t i)
    {
        return Vector3f(store.velocity[0][i] + store.animatedVelocity[0][i], store.velocity[1][i] + store.animatedVelocity[1][i],
                        store.velocity[2][i] + store.animatedVelocity[2][i]);
    }

    // velocity = total - animatedVelocity.
    inline void LimitStoreTotal(ParticleStore& store, size_t i, const Vector3f& total)
    {
        // With a total of 5 and an animated part of 2 this stores 3, so a later LimitTotal reads 5
        // again. The limit passes and the drag pass can therefore follow each other.
        for (int c = 0; c < 3; ++c)
            store.velocity[c][i] = total[c] - store.animatedVelocity[c][i];
    }

    // Per-axis limits in the module's space: the total velocity is taken into that space, each
    // component above its limit pulled towards it, and the result brought back. A particle none of
    // whose components is over its limit keeps its velocity as it is.
    void LimitAxes(const ClampVelocityModule& module, const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store,
                   size_t from, size_t to, const float factors[4])
    {
        ParticleModuleBasis toSimulation;
        ParticleModuleBasis toModule;
        // toModule takes the velocity in before the comparison and toSimulation takes the result
        // back. Neither basis is read when convert is false.
        const bool convert = GetModuleSpaceBases(settings.moveWithTransform == kParticleSimulationWorld, module.inWorldSpace,
                                                 state.simulationMatrix, state.worldToSimulation, toSimulation, toModule);
        const ModuleCurveSampler samplers[3] = {ModuleCurveSampler(module.x), ModuleCurveSampler(module.y), ModuleCurveSampler(module.z)};
        // Ages and random numbers are shared by the three axes, so they are prepared once per run,
        // and only if at least one axis asks for them.
        bool usesTimes = false;
        bool usesRandoms = false;
        for (const ModuleCurveSampler& sampler : samplers)
        {
            usesTimes |= sampler.UsesTimes();
            usesRandoms |= sampler.UsesRandoms();
        }

        // Left uninitialised: times and randoms hold values only when the flags above are set, so
        // a sampler that reports no use of them must not depend on their contents.
        float times[kLimitRun];
        float randoms[3][kLimitRun];
        float limits[3][kLimitRun];
        for (size_t start = from; start < to; start += kLimitRun)
        {
            // The last run may be shorter: 150 particles give runs of 64, 64 and 22.
            const size_t n = std::min(kLimitRun, to - start);
            if (usesTimes)
                LimitRunTimes(store, start, n, times);
            if (usesRandoms)
                for (size_t k = 0; k < n; ++k)
                {
                    float outputs[3];
                    // One generator per particle gives all three axis values. It starts from the
                    // particle's seed and a fixed offset, so an unchanged seed draws the same
                    // values at every step.
                    ModuleRandomOutputs(store.randomSeed[start + k], ClampVelocityModule::kLimitRandomOffset, outputs, 3);
                    for (int a = 0; a < 3; ++a)
                        randoms[a][k] = outputs[a];
                }
            for (int a = 0; a < 3; ++a)
                samplers[a].Fill(times, randoms[a], limits[a], n);

            for (size_t k = 0; k < n; ++k)
            {
                const size_t i = start + k;
                // Lanes count from the start of the range, not from particle 0: with from = 8,
                // particle 13 uses lane 1.
                const float f = factors[(i - from) & 3];
                Vector3f v = LimitTotal(store, i);
                if (convert)
                    v = LimitApply(toModule, v);
                bool pulled = false;
                for (int a = 0; a < 3; ++a)
                {
                    const float m = std::fabs(v[a]);
                    // Written as a negated "greater than" so that a NaN component or limit also
                    // skips the axis.
                    if (!(m > limits[a][k]))
                        continue;
                    // Works on the size without the sign: a component of 10 with limit 4 and
                    // factor 0.5 becomes 7, and a factor of 1 lands on the limit. The sign is put
                    // back on the next line.
                    const float limited = m + f * (limits[a][k] - m);
                    v[a] = v[a] > 0.0f ? limited : -limited;
                    pulled = true;
                }
                // Storing only after a pull spares the other particles the rounding of the trip
                // through both bases and of the subtraction in LimitStoreTotal.
                if (pulled)
                    LimitStoreTotal(store, i, convert ? LimitApply(toSimulation, v) : v);
            }
        }
    }

    // The speed limit: the length of the total velocity above the limit is pulled towards it, the
    // direction kept.
    void LimitMagnitude(const ClampVelocityModule& module, ParticleStore& store, size_t from, size_t to, const float factors[4])
    {
        const ModuleCurveSampler sampler(module.magnitude);
        float limits[kLimitRun];
        for (size_t start = from; start < to; start += kLimitRun)
        {
            const size_t n = std::min(kLimitRun, to - start);
            // Uses the same offset as the per-axis limits, with a single value per particle.
            sampler.FillAtAges(store, start, n, ClampVelocityModule::kLimitRandomOffset, limits);

            for (size_t k = 0; k < n; ++k)
            {
                const size_t i = start + k;
                const Vector3f v = LimitTotal(store, i);
                const float s2 = Dot(v, v);
                const float s = std::sqrt(s2);
                // Only a speed strictly above the limit is pulled towards it.
                if (!(s > limits[k]))
                    continue;
                const float limited = s + factors[(i - from) & 3] * (limits[k] - s);
                // Scaling by limited / s keeps the direction: (3, 4, 0) has speed 5, and with
                // limit 3 and factor 0.5 it becomes (2.4, 3.2, 0) at speed 4. With a limit near 0
                // a tiny speed can get here too. The test avoids dividing by it and sets the total
                // to zero, which makes the stored velocity the negative of animatedVelocity.
                LimitStoreTotal(store, i, s2 > 1e-30f ? v * (limited / s) : Vector3f(0.0f, 0.0f, 0.0f));
            }
        }
    }

    // Drag: the speed falls by step x drag (times the cross-section and the squared speed when
    // asked), never below 0, the direction kept.
    void LimitDrag(const ClampVelocityModule& module, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4])
    {
        // Unlike the limit passes, this one has no threshold and stores a velocity for every
        // particle in the range.
        const ModuleCurveSampler sampler(module.drag);
        const bool bySize = module.multiplyDragByParticleSize;
        const bool bySpeed = module.multiplyDragByParticleVelocity;
        float drags[kLimitRun];
        for (size_t start = from; start < to; start += kLimitRun)
        {
            const size_t n = std::min(kLimitRun, to - start);
            sampler.FillAtAges(store, start, n, ClampVelocityModule::kDragRandomOffset, drags);

            for (size_t k = 0; k < n; ++k)
            {
                const size_t i = start + k;
                const Vector3f v = LimitTotal(store, i);
                const float s2 = Dot(v, v);
                const float s = std::sqrt(s2);
                float d = drags[k];
                if (bySize)
                {
                    // The particle counts as a disc whose diameter is its largest size: size 2
                    // gives a radius of 1 and multiplies the drag by pi.
                    const float half = store.GetLargestSize(i) * 0.5f;
                    d *= kLimitPi * half * half;
                }
                if (bySpeed)
                    d *= s2;
                // Speed 5 with drag 10 and a step of 0.1 gives 4. With a step of 1 the result
                // would be -5, and the floor at 0 stops the particle instead of turning it round.
                const float slowed = std::max(0.0f, s - LimitLaneStep(deltaTimes, from, i) * d);
                // A particle at rest has no direction to keep, so the division is skipped and its
                // total becomes exactly zero.
                LimitStoreTotal(store, i, s > 1e-15f ? v * (slowed / s) : Vector3f(0.0f, 0.0f, 0.0f));
            }
        }
    }
}

// Reset does not touch the four limit curves, so they start with what their own constructors give
// them.
ClampVelocityModule::ClampVelocityModule(MemLabelId label) : x(label), y(label), z(label), magnitude(label), drag(label)
{
    Reset();
}

void ClampVelocityModule::Reset()
{
    enabled = false;
    inWorldSpace = false;
    separateAxis = false;
    multiplyDragByParticleSize = true;
    multiplyDragByParticleVelocity = true;
    dampen = 0.0f;
    // A scalar of 0 makes Update skip the drag pass, so a reset module that is switched on neither
    // limits nor drags.
    drag.Reset(kMinMaxCurveScalar, 0.0f);
}

template<class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    // Each clamp follows its own field, so an out-of-range stored value is corrected before the
    // next field is handled. The order of the calls is the stored order and differs from the
    // declaration order for the two space and axis switches.
    TransferEnabled(transfer);
    transfer.Transfer(x, "x");
    ClampCurveAtLeastZero(x);
    transfer.Transfer(y, "y");
    ClampCurveAtLeastZero(y);
    transfer.Transfer(z, "z");
    ClampCurveAtLeastZero(z);
    transfer.Transfer(magnitude, "magnitude");
    ClampCurveAtLeastZero(magnitude);
    TransferBoolField(separateAxis, "separateAxis", transfer);
    TransferBoolField(inWorldSpace, "inWorldSpace", transfer);
    TransferBoolField(multiplyDragByParticleSize, "multiplyDragByParticleSize", transfer);
    TransferBoolField(multiplyDragByParticleVelocity, "multiplyDragByParticleVelocity", transfer);
    // The switches are single bytes, so the position is aligned before the float that follows.
    transfer.Align();
    TransferClamped01Float(dampen, "dampen", transfer);
    transfer.Transfer(drag, "drag");
    // Drag has an upper bound as well, unlike the limits, hence the different clamp.
    ClampCurveNonNegative(drag);
}

// The body of Transfer is visible only in this source file, so its instantiations have to be made
// here, after the definition.
VELTO_INSTANTIATE_TRANSFER_FUNCTION(ClampVelocityModule)

void ClampVelocityModule::Update(const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store, size_t from, size_t to,
                                 const float deltaTimes[4]) const
{
    // The range may reach past the live particles, for instance when it is rounded up to whole
    // groups of four, so it is cut before anything is read.
    to = std::min(to, store.GetParticleCount());
    if (from >= to)
        return;
    if (dampen > 0.0f)
    {
        // The share of the excess a step of dt removes: 1 - (1 - dampen)^(30 dt), so that two half
        // steps remove what one whole step does.
        float factors[4];
        // With dampen 0.5 a step of 1/30 s gives 0.5 and a step of 1/60 s gives about 0.293; two
        // of the latter leave 0.707 x 0.707 = 0.5 of the excess. Dampen 1 gives a factor of 1 for
        // a positive step and 0 for a step of 0. A dampen above 1 would give pow a negative base.
        for (int k = 0; k < 4; ++k)
            factors[k] = 1.0f - std::pow(1.0f - dampen, deltaTimes[k] * 30.0f);
        if (separateAxis)
            LimitAxes(*this, settings, state, store, from, to, factors);
        else
            LimitMagnitude(*this, store, from, to, factors);
    }
    if (drag.scalar != 0.0f)
        LimitDrag(*this, store, from, to, deltaTimes);
}

void RunClampVelocityStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4])
{
    const ClampVelocityModule& module = context.system->GetModules().clampVelocity;
    if (module.enabled)
        module.Update(*context.settings, *context.state, store, from, to, deltaTimes);
}

// ---- property bindings ----------------------------------------------------------------------------

namespace
{
    // The position in this table is the index that GetFloatValue and SetFloatValue receive. Moving
    // or inserting a path means changing kLimitBindDampen, the cases of LimitBoundCurve and the
    // parity rule with it.
    constexpr ParticlePropertyPath kLimitBindingPaths[ClampVelocityModulePropertyBindings::kPropertyCount] = {
        {"ClampVelocityModule.enabled", true},
        {"ClampVelocityModule.x.scalar", false},
        {"ClampVelocityModule.x.minScalar", false},
        {"ClampVelocityModule.y.scalar", false},
        {"ClampVelocityModule.y.minScalar", false},
        {"ClampVelocityModule.z.scalar", false},
        {"ClampVelocityModule.z.minScalar", false},
        {"ClampVelocityModule.magnitude.scalar", false},
        {"ClampVelocityModule.magnitude.minScalar", false},
        {"ClampVelocityModule.dampen", false},
        {"ClampVelocityModule.drag.scalar", false},
        {"ClampVelocityModule.drag.minScalar", false},
    };

    // This single entry between the curve pairs shifts the pairs after it by one.
    constexpr uint32_t kLimitBindDampen = 9;

    // The curve of indices 1 to 8 and 10, 11 (scalar at the odd index before dampen, the even one
    // after it).
    template<class Module, class Curve>
    Curve* LimitBoundCurve(Module& module, uint32_t index)
    {
        switch (index)
        {
            case 1: case 2: return &module.x;
            case 3: case 4: return &module.y;
            case 5: case 6: return &module.z;
            case 7: case 8: return &module.magnitude;
            case 10: case 11: return &module.drag;
            // Reached for the switch, for dampen and for indices past the table; callers must test
            // for null.
            default: return nullptr;
        }
    }

    // Index 4 (y.minScalar) is even and below 9, so it is a minimum; after dampen the parity
    // flips, so 11 is drag.minScalar and 10 is drag.scalar.
    inline bool LimitIsMinScalarKey(uint32_t index) { return index < kLimitBindDampen ? index % 2 == 0 : index % 2 == 1; }
}

void ClampVelocityModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kLimitBindingPaths, kPropertyCount);
}

float ClampVelocityModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const ClampVelocityModule& module = system.GetModules().clampVelocity;
    if (index == 0)
        return ParticleSwitchToFloat(module.enabled);
    if (index == kLimitBindDampen)
        return module.dampen;
    if (const MinMaxCurve* curve = LimitBoundCurve<const ClampVelocityModule, const MinMaxCurve>(module, index))
        return LimitIsMinScalarKey(index) ? curve->minScalar : curve->scalar;
    return 0.0f;
}

void ClampVelocityModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    ClampVelocityModule& module = system.GetModules().clampVelocity;
    if (index == 0)
    {
        // Jobs are synced before the write because the velocity stage reads this same module.
        system.SyncJobs(true);
        module.enabled = ParticleFloatToSwitch(value);
        return;
    }
    if (index == kLimitBindDampen)
    {
        system.SyncJobs(true);
        // Keeps 1 - dampen from going negative, which the power in Update needs.
        module.dampen = Clamp01Float(value);
        return;
    }
    MinMaxCurve* curve = LimitBoundCurve<ClampVelocityModule, MinMaxCurve>(module, index);
    if (curve == nullptr)
        return;
    // Drag has a range to pass to the setters, so it is finished here and skips the clamp meant
    // for the limits.
    if (curve == &module.drag)
    {
        if (LimitIsMinScalarKey(index))
            SetParticleCurveMinScalar(system, *curve, value, &kParticleCurveRangeNonNegative);
        else
            SetParticleCurveScalar(system, *curve, value, &kParticleCurveRangeNonNegative);
        return;
    }
    // The limits have no upper bound: stored (the scalar rebuilt), then both scalars kept at 0 or
    // above.
    if (LimitIsMinScalarKey(index))
        SetParticleCurveMinScalar(system, *curve, value, nullptr);
    else
        SetParticleCurveScalar(system, *curve, value, nullptr);
    ClampCurveAtLeastZero(*curve);
}
