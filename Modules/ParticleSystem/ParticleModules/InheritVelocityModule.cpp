/*
 * Passes a velocity on to particles at birth, during updates, or both in turn, depending on mode
 * and multiplier. ApplyAtBirth adds it to the particle's own velocity when the multiplier is
 * constant, or keeps it in birthEmitterVelocity when the multiplier is a curve. Update, reached
 * through RunInheritVelocityStage, then adds the curve's result, or the emitter's present velocity
 * in the current mode, to animatedVelocity. ForceInheritIsConstant is the test that keeps the two
 * steps from both acting on one particle. The bindings at the end expose the enabled flag and the
 * two curve scalars by index.
 */
#include "Modules/ParticleSystem/ParticleModules/InheritVelocityModule.h"

#include <algorithm>

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/ParticleModules/ForceCurveLanes.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    // Constant means independent of age, so two scalars count as well: the random value that picks
    // between them comes from the particle's seed and does not change with age. ApplyAtBirth,
    // Update and UsesBirthEmitterVelocity rely on the same answer; if they disagreed, a particle
    // could inherit twice or not at all.
    inline bool ForceInheritIsConstant(const MinMaxCurve& curve)
    {
        return curve.GetMode() == kMinMaxCurveScalar || curve.GetMode() == kMinMaxCurveTwoScalars;
    }

    // One routine of the update stage: animatedVelocity += v x k, v the emitter's velocity (one for
    // all particles) or each particle's velocity at birth.
    template<class Eval, bool PerParticleVector>
    void ForceInheritRun(const MinMaxCurve& curve, const Vector3f& emitterVelocity, ParticleStore& store, size_t from, size_t to)
    {
        Eval eval;
        eval.Load(curve);
        float* moduleVelocity[3] = {store.animatedVelocity[0].data(), store.animatedVelocity[1].data(), store.animatedVelocity[2].data()};
        for (size_t group = from; group < to; group += 4)
        {
            const size_t lanes = std::min<size_t>(4, to - group);
            // The evaluator takes four lanes at a time. In a short last group the spare lanes keep
            // 0 as input and their results are not written: for from 0 and to 6, the second group
            // has 2 real lanes.
            float t[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (size_t k = 0; k < lanes; ++k)
            {
                // ageFraction is a percentage of the lifetime while the curve takes 0 to 1, so an
                // age of 25 is evaluated at 0.25.
                t[k] = store.ageFraction[group + k] * 0.01f;
                if constexpr (Eval::kUsesRandom)
                    r[k] = ParticleRandom01(store.randomSeed[group + k], InheritVelocityModule::kRandomOffset);
            }
            float m[4];
            eval(t, r, m);
            for (size_t k = 0; k < lanes; ++k)
            {
                const size_t i = group + k;
                for (int c = 0; c < 3; ++c)
                {
                    const float v = PerParticleVector ? store.birthEmitterVelocity[c][i] : emitterVelocity[c];
                    moduleVelocity[c][i] += v * m[k];
                }
            }
        }
    }
}

InheritVelocityModule::InheritVelocityModule(MemLabelId label) : m_Curve(label)
{
    Reset();
}

void InheritVelocityModule::Reset()
{
    enabled = false;
    m_Mode = kModeInitial;
    m_Curve.Reset(kMinMaxCurveScalar, 0.0f);
}

template<class TransferFunction>
void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    TransferAndClamp(m_Mode, "m_Mode", transfer, [](int32_t v) { return ClampIntRange(v, kModeCurrent); });
    TransferClampedCurveField(m_Curve, "m_Curve", -100000.0f, 100000.0f, transfer);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(InheritVelocityModule)

bool InheritVelocityModule::UsesBirthEmitterVelocity() const
{
    return enabled && m_Mode == kModeInitial && !ForceInheritIsConstant(m_Curve);
}

void InheritVelocityModule::ApplyAtBirth(ParticleStore& store, size_t from, size_t to, const Vector3f& inherited) const
{
    if (!enabled || m_Mode != kModeInitial)
        return;
    to = std::min(to, store.GetParticleCount());
    if (!ForceInheritIsConstant(m_Curve))
    {
        // The velocity is stored without the multiplier, because the multiplier depends on the age
        // and Update applies it anew each time.
        if (store.hasBirthEmitterVelocity)
            for (size_t i = from; i < to; ++i)
                for (int c = 0; c < 3; ++c)
                    store.birthEmitterVelocity[c][i] = inherited[c];
        return;
    }
    // The constants ignore the curve time.
    for (size_t i = from; i < to; ++i)
    {
        // With two scalars the seed picks the multiplier, so each particle gets its own. The
        // result is added to velocity, which the fills of InitialModule assign, so this step has
        // to follow the fill or its contribution is overwritten.
        const float k = m_Curve.Evaluate(0.0f, ParticleRandom01(store.randomSeed[i], kRandomOffset));
        for (int c = 0; c < 3; ++c)
            store.velocity[c][i] += inherited[c] * k;
    }
}

void InheritVelocityModule::Update(const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store, size_t from,
                                   size_t to) const
{
    if (settings.moveWithTransform != kParticleSimulationWorld)
        return;
    const bool current = m_Mode == kModeCurrent;
    // In the initial mode a constant was inherited at birth.
    if (!current && ForceInheritIsConstant(m_Curve))
        return;
    // The initial mode reads birthEmitterVelocity per particle below, so a store without that
    // array has nothing to add.
    if (!current && !store.hasBirthEmitterVelocity)
        return;
    to = std::min(to, store.GetParticleCount());
    if (from >= to)
        return;
    const Vector3f& emitterVelocity = state.emitterVelocity;
    if (current && m_Curve.GetMode() == kMinMaxCurveScalar)
    {
        // One increment serves every particle.
        const Vector3f increment = emitterVelocity * m_Curve.scalar;
        for (int c = 0; c < 3; ++c)
        {
            float* moduleVelocity = store.animatedVelocity[c].data();
            for (size_t i = from; i < to; ++i)
                moduleVelocity[i] += increment[c];
        }
        return;
    }
    // The evaluator and the source of the velocity are chosen once for the whole range, not per
    // particle. Two scalars in the current mode also come through here, since each particle then
    // has its own multiplier.
    ForceWithLanes(ForceLanesKindOf(m_Curve), [&]<class Eval>(std::type_identity<Eval>) {
        if (current)
            ForceInheritRun<Eval, false>(m_Curve, emitterVelocity, store, from, to);
        else
            ForceInheritRun<Eval, true>(m_Curve, emitterVelocity, store, from, to);
    });
}

void RunInheritVelocityStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float[4])
{
    const InheritVelocityModule& module = context.system->GetModules().inheritVelocity;
    if (module.enabled)
        module.Update(*context.settings, *context.state, store, from, to);
}

// ---- property bindings -----------------------------------------------------------------------------

namespace
{
    // The position of a path is the index that GetFloatValue and SetFloatValue switch on, so a
    // reordered entry needs both switches changed with it.
    constexpr ParticlePropertyPath kInheritVelocityBindingPaths[InheritVelocityModulePropertyBindings::kPropertyCount] = {
        {"InheritVelocityModule.enabled", true},
        {"InheritVelocityModule.m_Curve.scalar", false},
        {"InheritVelocityModule.m_Curve.minScalar", false},
    };
}

void InheritVelocityModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kInheritVelocityBindingPaths, kPropertyCount);
}

float InheritVelocityModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const InheritVelocityModule& module = system.GetModules().inheritVelocity;
    switch (index)
    {
        case 0: return ParticleSwitchToFloat(module.enabled);
        case 1: return module.m_Curve.scalar;
        case 2: return module.m_Curve.minScalar;
        default: return 0.0f;
    }
}

void InheritVelocityModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    InheritVelocityModule& module = system.GetModules().inheritVelocity;
    switch (index)
    {
        case 0:
            // The update stage reads this flag, so the system's jobs are synced before it changes.
            system.SyncJobs(true);
            module.enabled = ParticleFloatToSwitch(value);
            break;
        case 1: SetParticleCurveScalar(system, module.m_Curve, value, &kParticleCurveRangeSigned); break;
        case 2: SetParticleCurveMinScalar(system, module.m_Curve, value, &kParticleCurveRangeSigned); break;
        default: break;
    }
}
