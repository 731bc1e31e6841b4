/*
 * Steps particle velocities under two accelerating influences, a force over lifetime and wind, and
 * exposes both modules' settings as animatable properties. The two stage functions take an
 * update's context and a particle range, and hand the range to their module when it is enabled.
 * The force path maps the module's axes into simulation space, picks a curve routine and runs it
 * over groups of four particles; the same curves can instead be integrated in closed form over a
 * particle's age. The wind path needs a snapshot prepared and then collected in the context before
 * any range is updated. In both, the four delta times belong to lanes counted from the start of
 * the range.
 */
#include "Modules/ParticleSystem/ParticleModules/ForceModules.h"

#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/Core/ModuleSpace.h"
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
#include "Modules/ParticleSystem/ParticleSystemServices.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    // The three per-particle random values of a particle: the first three outputs of a xorshift
    // generator seeded from its seed plus the module's offset.
    inline void ForceParticleRandoms(uint32_t seed, float out[3])
    {
        // The additions and multiplications wrap at 32 bits by design. Nothing but the seed
        // enters, so a particle gets the same three values at every step and in IntegrateOverAge,
        // which lets stepping and integration follow the same force.
        uint32_t x = seed + ForceModule::kRandomOffset;
        uint32_t y = x * 1812433253u + 1u;
        uint32_t z = y * 1812433253u + 1u;
        uint32_t w = z * 1812433253u + 1u;
        for (int axis = 0; axis < 3; ++axis)
        {
            const uint32_t t = x ^ (x << 11);
            x = y;
            y = z;
            z = w;
            w = w ^ (w >> 19) ^ t ^ (t >> 8);
            out[axis] = ParticleRandomBitsTo01(w);
        }
    }

    // The randoms of one group of four: per particle from the seeds, or the module's generator moved
    // on three steps (lane k serving the group's k-th particle), whatever the routine reads.
    template<bool PerFrame, bool UsesRandom>
    inline void ForceGroupRandoms(RandomX4& generator, const ParticleStore& store, size_t group, size_t lanes, float r[3][4])
    {
        // The generator moves on here even when the routine reads no randoms, so its sequence
        // depends on the number of groups run and not on the curve modes.
        if constexpr (PerFrame)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                uint32_t bits[4];
                generator.Next(bits);
                for (int k = 0; k < 4; ++k)
                    r[axis][k] = ParticleRandomBitsTo01(bits[k]);
            }
        }
        else if constexpr (UsesRandom)
        {
            // Lanes past the end of a short last group get zeros, and their seeds are not read,
            // since those indexes may lie outside the store. With a range of six particles, the
            // second group reads two seeds and fills lanes 2 and 3 with 0.
            for (size_t k = 0; k < 4; ++k)
            {
                float three[3] = {0.0f, 0.0f, 0.0f};
                if (k < lanes)
                    ForceParticleRandoms(store.randomSeed[group + k], three);
                for (int axis = 0; axis < 3; ++axis)
                    r[axis][k] = three[axis];
            }
        }
    }

    // The map M of the module's space into the simulation space.
    ParticleModuleBasis ForceSpace(const ForceModule& module, const PlaybackSettings& settings, const PlaybackState& state)
    {
        return GetModuleToSimulationBasis(settings.moveWithTransform == kParticleSimulationWorld, module.inWorldSpace, state.simulationMatrix,
                                          state.worldToSimulation, state.emitterScale);
    }

    // One routine of the stage: Eval reads all three curves, the randoms per particle or per update.
    template<class Eval, bool PerFrame>
    void ForceRun(ForceModule& module, const ParticleModuleBasis& space, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4])
    {
        Eval axes[3];
        axes[0].Load(module.x);
        axes[1].Load(module.y);
        axes[2].Load(module.z);
        const float* age = store.ageFraction.data();
        float* velocity[3] = {store.velocity[0].data(), store.velocity[1].data(), store.velocity[2].data()};
        // Groups start at `from`, not at a multiple of four in the store, so lane k is the
        // particle at from + 4n + k. The same rule ties a particle to its delta time in the
        // constant path of ForceModule::Update.
        for (size_t group = from; group < to; group += 4)
        {
            const size_t lanes = std::min<size_t>(4, to - group);
            // Ages are stored in percent, so a stored 50 becomes 0.5. Unused lanes keep age 0,
            // which gives the four-wide evaluation defined input.
            float t[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (size_t k = 0; k < lanes; ++k)
                t[k] = age[group + k] * 0.01f;
            // Zeroed because ForceGroupRandoms writes nothing when the routine uses no randoms and
            // they are not drawn per update.
            float r[3][4] = {};
            ForceGroupRandoms<PerFrame, Eval::kUsesRandom>(module.generator, store, group, lanes, r);
            float f[3][4];
            for (int axis = 0; axis < 3; ++axis)
                axes[axis](t, r[axis], f[axis]);
            // All four lanes were evaluated, but results are written back for live lanes alone, so
            // nothing past `to` is touched.
            for (size_t k = 0; k < lanes; ++k)
                for (int c = 0; c < 3; ++c)
                {
                    // space.axes[a][c] is component c of module axis a in simulation space, so
                    // this sum is the matrix product M x F written out for component c.
                    const float pushed = space.axes[0][c] * f[0][k] + space.axes[1][c] * f[1][k] + space.axes[2][c] * f[2][k];
                    velocity[c][group + k] += deltaTimes[k] * pushed;
                }
        }
    }

    // How the stages read the three curves: by the mode of x. The polynomial forms serve only when
    // all three have them; otherwise the curve modes go key by key, each axis by its own mode, so that
    // an axis holding no curve gives its constant rather than a curve it does not have.
    ForceLanesKind ForceKindOf(const ForceModule& module)
    {
        // When x is a constant or two constants, y and z are read in that form too, whatever their
        // own modes are. A curve set on y then contributes its scalar values and not its shape.
        const ForceLanesKind kind = ForceLanesKindOf(module.x);
        if (kind == kForceLanesConstant || kind == kForceLanesTwoConstants)
            return kind;
        // One axis without the polynomial form sends all three to the key-by-key routine, because
        // a single evaluator type serves the three axes of a run.
        const bool allOptimized = module.x.IsOptimized() && module.y.IsOptimized() && module.z.IsOptimized();
        if (!allOptimized)
            return kForceLanesGeneral;
        return module.x.GetMode() == kMinMaxCurveTwoCurves ? kForceLanesTwoCurves : kForceLanesCurve;
    }

    // The integral I and double integral II over normalised age 0 to a of one axis, read the way
    // the kind says; min and max forms of each integral are kept apart and blended by r.
    struct ForceAxisIntegral
    {
        // Set by Load, which must run before Evaluate. It can differ between the three axes of one
        // module, as the key-by-key reading falls back to each axis's own mode.
        ForceLanesKind kind = kForceLanesConstant;
        // The ends of the constant range. They are equal for a single constant, so the random
        // value then has no effect.
        float lo = 0.0f;
        float hi = 0.0f;
        // Integration changes a loaded pair in place, so the single and the double integral each
        // need their own copy of the curves.
        OptimizedCurvePair optimizedI;
        OptimizedCurvePair optimizedII;
        SegmentedCurvePair segmentedI;
        SegmentedCurvePair segmentedII;
        bool blend = false;   // the min curve takes part

        void Load(const MinMaxCurve& curve, ForceLanesKind readAs)
        {
            // With x an unoptimised curve and y a constant 3, the kind passed in is the general
            // one for both; y then drops to the constant kind with lo = hi = 3 and its segmented
            // pairs stay unbuilt.
            kind = readAs;
            // Key by key, an axis is read in its own mode.
            if (kind == kForceLanesGeneral)
                kind = curve.UsesMaxCurve() ? kForceLanesGeneral : ForceLanesKindOf(curve);
            lo = kind == kForceLanesTwoConstants ? curve.minScalar : curve.scalar;
            hi = curve.scalar;
            switch (kind)
            {
                case kForceLanesCurve:
                case kForceLanesTwoCurves:
                    // The pair has to be loaded before it is integrated, and EvaluateIntegral and
                    // EvaluateDoubleIntegral each go with the pair prepared for them.
                    optimizedI.Load(curve);
                    optimizedI.Integrate();
                    optimizedII.Load(curve);
                    optimizedII.DoubleIntegrate();
                    blend = kind == kForceLanesTwoCurves;
                    break;
                case kForceLanesGeneral:
                    segmentedI.Build(curve);
                    segmentedI.Integrate();
                    segmentedII.Build(curve);
                    segmentedII.DoubleIntegrate();
                    blend = curve.UsesMinCurve();
                    break;
                default:
                    break;
            }
        }

        // `a` is the age as a fraction of the lifetime. Both results are per unit of normalised
        // age; the caller brings in the lifetime. `r` matters for two constants and for blended
        // curves.
        void Evaluate(float a, float r, float& integral, float& doubleIntegral) const
        {
            float maxI;
            float maxII;
            float minI;
            float minII;
            switch (kind)
            {
                case kForceLanesConstant:
                case kForceLanesTwoConstants:
                {
                    // With lo = 2, hi = 6 and r = 0.25 the force is 3; at a = 0.5 the integral is
                    // 1.5 and the double integral is 3 x 0.25 / 2 = 0.375.
                    const float k = lo + r * (hi - lo);
                    integral = k * a;
                    doubleIntegral = k * a * a / 2.0f;
                    return;
                }
                case kForceLanesCurve:
                case kForceLanesTwoCurves:
                    maxI = optimizedI.max.EvaluateIntegral(a);
                    maxII = optimizedII.max.EvaluateDoubleIntegral(a);
                    minI = optimizedI.min.EvaluateIntegral(a);
                    minII = optimizedII.min.EvaluateDoubleIntegral(a);
                    break;
                default:
                    maxI = segmentedI.max.EvaluateIntegral(a);
                    maxII = segmentedII.max.EvaluateDoubleIntegral(a);
                    minI = segmentedI.min.EvaluateIntegral(a);
                    minII = segmentedII.min.EvaluateDoubleIntegral(a);
                    break;
            }
            // Without a min curve the min results computed above are dropped, and the max curve
            // alone gives the answer.
            if (!blend)
            {
                integral = maxI;
                doubleIntegral = maxII;
                return;
            }
            // The same r blends both integrals, so the velocity and the displacement come from one
            // and the same force curve between min and max. Blending after integration is exact
            // because integration is linear.
            integral = minI + r * (maxI - minI);
            doubleIntegral = minII + r * (maxII - minII);
        }
    };

    // The record of one wind source at the wind time.
    ParticleWindSource ForceWindRecord(const ParticleWindSourceInfo& info, float windTime)
    {
        ParticleWindSource record;
        record.position = info.localToWorld.GetPosition();
        record.direction = info.localToWorld.GetAxisZ();
        record.kind = info.kind;
        record.radius = info.radius;
        // The pulse is worked out once per source for the whole snapshot, so all particles of an
        // update feel the same strength.
        record.strength = ExternalForcesModule::PulsedStrength(info.mainStrength, info.pulseMagnitude, info.pulseFrequency, windTime);
        return record;
    }
}

// ---- force over lifetime ----------------------------------------------------------------------------

ForceModule::ForceModule(MemLabelId label) : x(label), y(label), z(label)
{
    // Every lane holds the words of seed 0 until the system seeds the module.
    for (int k = 0; k < 4; ++k)
    {
        // These are the words the seeding recurrence gives for seed 0: y = 0 x 1812433253 + 1 = 1,
        // then z = 1 x 1812433253 + 1. They are set here because Reset leaves the generator alone.
        generator.x[k] = 0u;
        generator.y[k] = 1u;
        generator.z[k] = 1812433254u;
        generator.w[k] = 1900727103u;
    }
    Reset();
}

void ForceModule::Reset()
{
    enabled = false;
    inWorldSpace = false;
    randomizePerFrame = false;
    x.Reset(kMinMaxCurveScalar, 0.0f);
    y.Reset(kMinMaxCurveScalar, 0.0f);
    z.Reset(kMinMaxCurveScalar, 0.0f);
}

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    // The fields are transferred in the order of these calls, so moving one changes the layout of
    // the stored data.
    TransferEnabled(transfer);
    TransferMinMaxCurveField(x, "x", transfer);
    TransferMinMaxCurveField(y, "y", transfer);
    TransferMinMaxCurveField(z, "z", transfer);
    TransferBoolField(inWorldSpace, "inWorldSpace", transfer);
    TransferBoolField(randomizePerFrame, "randomizePerFrame", transfer);
    transfer.Align();
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(ForceModule)

void ForceModule::Update(const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store, size_t from, size_t to,
                         const float deltaTimes[4])
{
    // The caller's range may run past the live particles. It is cut here, and an empty range
    // returns before the generator is moved.
    to = std::min(to, store.GetParticleCount());
    if (from >= to)
        return;
    const ParticleModuleBasis space = ForceSpace(*this, settings, state);
    const bool perFrame = randomizePerFrame;
    const ForceLanesKind kind = ForceKindOf(*this);
    // Constants with randoms per update take the general route below, so that the generator still
    // advances although the force does not depend on it.
    if (kind == kForceLanesConstant && !perFrame)
    {
        // One push per lane serves every particle; one array at a time, so that the loops vectorise.
        const float f[3] = {x.scalar, y.scalar, z.scalar};
        for (int c = 0; c < 3; ++c)
        {
            // The force is the same for the whole range, so the map is applied once per component.
            // With delta time 0.02 and a mapped force of 5, a lane adds 0.1.
            const float pushed = space.axes[0][c] * f[0] + space.axes[1][c] * f[1] + space.axes[2][c] * f[2];
            float lane[4];
            for (int k = 0; k < 4; ++k)
                lane[k] = deltaTimes[k] * pushed;
            float* velocity = store.velocity[c].data();
            // Equal delta times allow a plain loop with one addend. Otherwise the lane follows
            // from the distance to `from`: with from = 8, particle 13 uses lane 5 & 3 = 1, as it
            // would in ForceRun.
            if (lane[0] == lane[1] && lane[0] == lane[2] && lane[0] == lane[3])
                for (size_t i = from; i < to; ++i)
                    velocity[i] += lane[0];
            else
                for (size_t i = from; i < to; ++i)
                    velocity[i] += lane[(i - from) & 3];
        }
        return;
    }
    // The lambda receives the evaluator as a type, so each pairing of evaluator and random source
    // gets its own ForceRun and the inner loop carries no branch on either.
    ForceWithLanes(kind, [&]<class Eval>(std::type_identity<Eval>) {
        if (perFrame)
            ForceRun<Eval, true>(*this, space, store, from, to, deltaTimes);
        else
            ForceRun<Eval, false>(*this, space, store, from, to, deltaTimes);
    });
}

// The integrals run from birth to the present age, so this must be applied once, to particles that
// do not yet hold any of the force's effect; a second call would add it again. The method does not
// test randomizePerFrame or the curves itself: CanIntegrateOverAge answers that beforehand.
void ForceModule::IntegrateOverAge(const PlaybackSettings& settings, const PlaybackState& state, ParticleStore& store) const
{
    const ParticleModuleBasis space = ForceSpace(*this, settings, state);
    const ForceLanesKind kind = ForceKindOf(*this);
    // The integrated curves are prepared once and shared by all particles, leaving evaluation and
    // the mapping for the loop.
    ForceAxisIntegral axes[3];
    axes[0].Load(x, kind);
    axes[1].Load(y, kind);
    axes[2].Load(z, kind);
    const size_t count = store.GetParticleCount();
    for (size_t i = 0; i < count; ++i)
    {
        const float a = store.ageFraction[i] * 0.01f;
        // The store keeps the reciprocal, which must not be 0 here: a stored 0.5 means a lifetime
        // of 2 seconds.
        const float lifetime = 1.0f / store.invStartLifetime[i];
        float r[3];
        ForceParticleRandoms(store.randomSeed[i], r);
        float integral[3];
        float doubleIntegral[3];
        for (int axis = 0; axis < 3; ++axis)
            axes[axis].Evaluate(a, r[axis], integral[axis], doubleIntegral[axis]);
        for (int c = 0; c < 3; ++c)
        {
            // The mapping is linear and constant over the age, so it can be applied after
            // integration instead of to the force at every instant.
            const float dv = space.axes[0][c] * integral[0] + space.axes[1][c] * integral[1] + space.axes[2][c] * integral[2];
            const float dp = space.axes[0][c] * doubleIntegral[0] + space.axes[1][c] * doubleIntegral[1] + space.axes[2][c] * doubleIntegral[2];
            // Time is lifetime x normalised age, which brings one factor of the lifetime per
            // integration. A constant force of 3 with a lifetime of 2 and a = 0.5 has acted for 1
            // second: dv = 2 x 1.5 = 3 and dp = 4 x 0.375 = 1.5, matching 3t and 3t²/2.
            store.velocity[c][i] += lifetime * dv;
            // This is the force's share of the movement alone; the distance covered by the
            // velocity the particle had before is not included.
            store.position[c][i] += lifetime * lifetime * dp;
        }
    }
}

void ForceModule::GetDisplacementBounds(float box[6], const Matrix4x4f& worldToLocal, float lifetime) const
{
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    // A square is never negative, so scaling by it keeps min and max in order. A double-integral
    // range of -0.5 to 1.5 with a lifetime of 2 gives -2 to 6.
    const float t2 = lifetime * lifetime;
    MinMaxAABB moved;
    for (int axis = 0; axis < 3; ++axis)
    {
        const std::pair<float, float> range = curves[axis]->FindDoubleIntegralRange();
        moved.m_Min[axis] = range.first * t2;
        moved.m_Max[axis] = range.second * t2;
    }
    if (inWorldSpace)
    {
        MinMaxAABB local;
        // The result goes into a separate box, so the source corners stay intact while they are
        // being transformed.
        TransformAABBCorners(moved, worldToLocal, local);
        moved = local;
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        box[axis] = moved.m_Min[axis];
        box[3 + axis] = moved.m_Max[axis];
    }
}

bool ForceModule::CanIntegrateOverAge() const
{
    // Randoms drawn per update leave no fixed force curve to integrate, so that setting rules the
    // closed form out whatever the curves are. Whether the module is enabled is not considered.
    return !randomizePerFrame && x.IsIntegrable() && y.IsIntegrable() && z.IsIntegrable();
}

void RunForceOverLifetimeStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4])
{
    // Taken by mutable reference because Update may advance the module's generator. A disabled
    // module leaves it where it was.
    ForceModule& module = context.system->GetModules().force;
    if (module.enabled)
        module.Update(*context.settings, *context.state, store, from, to, deltaTimes);
}

// ---- external forces ---------------------------------------------------------------------------------

ExternalForcesModule::ExternalForcesModule(MemLabelId) { Reset(); }

void ExternalForcesModule::Reset()
{
    enabled = false;
    multiplier = 1.0f;
}

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(multiplier, "multiplier");
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(ExternalForcesModule)

float ExternalForcesModule::PulsedStrength(float mainStrength, float pulseMagnitude, float pulseFrequency, float windTime)
{
    // The fastest of the three waves has a period of 2 / pulseFrequency seconds; the other two run
    // at 0.375 and 0.05 of its rate, so the sum varies slowly and unevenly.
    const float a = windTime * 3.1415927f * pulseFrequency;
    // The factor 0.333 turns the sum of three cosines into roughly their mean, so the strength
    // stays within about mainStrength x (1 ± pulseMagnitude). At wind time 0 all cosines are 1: a
    // main strength of 2 with magnitude 0.5 gives 2 x (0.5 x 0.999 + 1) = 2.999.
    return mainStrength * (pulseMagnitude * (std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f + 1.0f);
}

void ExternalForcesModule::PrepareWindSources(ParticleUpdateContext& context)
{
    // Frees the array of an earlier preparation, so a context can be prepared again without
    // leaking. The context's pointer must therefore be null or a live array on entry.
    ReleaseWindSources(context);
    const ParticleSystemServices& services = GetParticleSystemServices();
    // A call with no buffer asks just for the number of sources.
    const size_t count = services.getWindSources != nullptr ? services.getWindSources(nullptr, 0) : 0;
    // With no sources the pointer stays null, which CollectWindSources takes as nothing to gather.
    if (count > 0)
        context.windSources = static_cast<ParticleWindSource*>(VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, count * sizeof(ParticleWindSource), 16));
    context.windSourceCount = count;
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the pulses are held at their wind time 0 value.
    context.windTime = time != nullptr ? time->GetTimeSinceLevelLoad() : 0.0f;
}

void ExternalForcesModule::CollectWindSources(ParticleUpdateContext& context)
{
    const ParticleSystemServices& services = GetParticleSystemServices();
    // A count of 0 makes Update return at once, so a missing array is never indexed.
    if (context.windSources == nullptr || services.getWindSources == nullptr)
    {
        context.windSourceCount = 0;
        return;
    }
    dynamic_array<ParticleWindSourceInfo> infos(kMemTempAlloc);
    // The buffer has the size counted by PrepareWindSources, which is also the capacity of the
    // context's array. Its entries start uninitialised, and just the first n are read below.
    infos.resize_uninitialized(context.windSourceCount);
    // Sources registered since the count do not fit; sources gone since leave their records out.
    const size_t n = std::min(services.getWindSources(infos.data(), infos.size()), infos.size());
    for (size_t i = 0; i < n; ++i)
        context.windSources[i] = ForceWindRecord(infos[i], context.windTime);
    // The count falls to the records really written, so Update does not read unfilled entries at
    // the end of the array.
    context.windSourceCount = n;
}

void ExternalForcesModule::ReleaseWindSources(ParticleUpdateContext& context)
{
    // The label has to be the one PrepareWindSources allocated with.
    if (context.windSources != nullptr)
        VELTO_FREE(kMemTempJobAlloc, context.windSources);
    // Clearing the pointer makes a repeated release do nothing, which PrepareWindSources relies on
    // when it releases first.
    context.windSources = nullptr;
    context.windSourceCount = 0;
}

void ExternalForcesModule::Update(const ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to,
                                  const float deltaTimes[4]) const
{
    to = std::min(to, store.GetParticleCount());
    if (from >= to || context.windSourceCount == 0)
        return;
    const PlaybackState& state = *context.state;
    const bool world = context.settings->moveWithTransform == kParticleSimulationWorld;
    // The snapshot is in world space, so world simulation uses it as it stands and other
    // simulation spaces convert it.
    const Matrix4x4f& space = world ? Matrix4x4f::identity : state.worldToSimulation;
    const Vector3f boundsMin(state.bounds[0], state.bounds[1], state.bounds[2]);
    const Vector3f boundsMax(state.bounds[3], state.bounds[4], state.bounds[5]);
    // The box is turned into centre and half size for the distance test of spherical sources
    // below.
    const Vector3f centre = (boundsMin + boundsMax) * 0.5f;
    const Vector3f half = (boundsMax - boundsMin) * 0.5f;
    float* velocity[3] = {store.velocity[0].data(), store.velocity[1].data(), store.velocity[2].data()};
    const float* position[3] = {store.position[0].data(), store.position[1].data(), store.position[2].data()};

    for (size_t s = 0; s < context.windSourceCount; ++s)
    {
        const ParticleWindSource& source = context.windSources[s];
        const Vector3f p = space.MultiplyPoint3(source.position);
        // Carried as a vector, so translation does not affect it. It is not normalised afterwards,
        // so its length scales a directional push.
        const Vector3f f = space.MultiplyVector3(source.direction);
        float k[4];
        // The velocity change per lane at full effect: a delta time of 0.02, strength 5 and
        // multiplier 2 give 0.2.
        for (int lane = 0; lane < 4; ++lane)
            k[lane] = deltaTimes[lane] * source.strength * multiplier;
        if (source.kind == 0)
        {
            for (size_t i = from; i < to; ++i)
            {
                // Lanes are counted from `from`, as in the force module.
                const float push = k[(i - from) & 3];
                velocity[0][i] += f.x * push;
                velocity[1][i] += f.y * push;
                velocity[2][i] += f.z * push;
            }
        }
        else if (source.kind == 1)
        {
            // Only a sphere that reaches the bounds pushes anything.
            float gap = 0.0f;
            // Adds up the squared distance from the source to the bounds; an axis on which the
            // source lies within the box adds nothing. With a half size of 2 and an offset of 5
            // along x alone, the gap is 3 x 3 = 9.
            for (int axis = 0; axis < 3; ++axis)
            {
                const float outside = std::max(std::fabs(p[axis] - centre[axis]) - half[axis], 0.0f);
                gap += outside * outside;
            }
            // A sphere that just touches is skipped: a gap of 9 fails for radius 3 and passes for
            // radius 4. The gap is at least 0, so radius 0 never passes and the division by the
            // radius below does not meet it. The negated form also skips a NaN.
            if (!(gap < source.radius * source.radius))
                continue;
            for (size_t i = from; i < to; ++i)
            {
                const float d[3] = {p.x - position[0][i], p.y - position[1][i], p.z - position[2][i]};
                const float m = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                // A particle practically at the centre has no usable direction, and dividing by
                // its distance could divide by zero.
                if (!(m > 1e-30f))
                    continue;
                const float distance = std::sqrt(m);
                // Clamping gives particles beyond the radius q = 1 and so no pull; without it 1 -
                // q² would turn negative and push them away. At distance 2 of radius 4, q is 0.5
                // and the pull is 0.75 of the full value.
                const float q = std::clamp(distance / source.radius, 0.0f, 1.0f);
                const float pull = k[(i - from) & 3] * (1.0f - q * q);
                for (int c = 0; c < 3; ++c)
                    velocity[c][i] += d[c] / distance * pull;
            }
        }
    }
}

void RunExternalForcesStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4])
{
    const ExternalForcesModule& module = context.system->GetModules().externalForces;
    if (module.enabled)
        module.Update(context, store, from, to, deltaTimes);
}

// ---- property bindings -----------------------------------------------------------------------------

namespace
{
    // A row's position is the property index that GetFloatValue and SetFloatValue receive, so rows
    // cannot be reordered on their own. Among rows 1 to 6, odd ones are scalars and even ones min
    // scalars. The flag is true for the rows backed by a bool.
    constexpr ParticlePropertyPath kForceBindingPaths[ForceModulePropertyBindings::kPropertyCount] = {
        {"ForceModule.enabled", true},
        {"ForceModule.x.scalar", false},
        {"ForceModule.x.minScalar", false},
        {"ForceModule.y.scalar", false},
        {"ForceModule.y.minScalar", false},
        {"ForceModule.z.scalar", false},
        {"ForceModule.z.minScalar", false},
        {"ForceModule.randomizePerFrame", true},
    };

    constexpr ParticlePropertyPath kExternalForcesBindingPaths[ExternalForcesModulePropertyBindings::kPropertyCount] = {
        {"ExternalForcesModule.enabled", true},
        {"ExternalForcesModule.multiplier", false},
    };

    // Must equal the position of the randomizePerFrame row in kForceBindingPaths.
    constexpr uint32_t kForceBindRandomizePerFrame = 7;

    // Indexes 1 to 6: scalar and minScalar of x, y and z.
    template<class Module, class Curve>
    Curve* ForceBoundCurve(Module& module, uint32_t index)
    {
        // Written as a template so that reading with a const module and writing with a mutable one
        // share this mapping. Indexes outside 1 to 6 give null, which both callers handle.
        switch (index)
        {
            case 1: case 2: return &module.x;
            case 3: case 4: return &module.y;
            case 5: case 6: return &module.z;
            default: return nullptr;
        }
    }
}

void ForceModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kForceBindingPaths, kPropertyCount);
}

float ForceModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const ForceModule& module = system.GetModules().force;
    if (index == 0)
        return ParticleSwitchToFloat(module.enabled);
    if (index == kForceBindRandomizePerFrame)
        return ParticleSwitchToFloat(module.randomizePerFrame);
    // Index 3 reads y.scalar and index 4 reads y.minScalar. The two switches are handled before
    // this, so parity is applied to curve indexes alone.
    if (const MinMaxCurve* bound = ForceBoundCurve<const ForceModule, const MinMaxCurve>(module, index))
        return index % 2 == 0 ? bound->minScalar : bound->scalar;
    return 0.0f;
}

void ForceModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    ForceModule& module = system.GetModules().force;
    if (index == 0 || index == kForceBindRandomizePerFrame)
    {
        // Comes before the write, so that the switch does not change under jobs of this system
        // that still read it.
        system.SyncJobs(true);
        (index == 0 ? module.enabled : module.randomizePerFrame) = ParticleFloatToSwitch(value);
        return;
    }
    // An unknown index leaves the system untouched.
    MinMaxCurve* bound = ForceBoundCurve<ForceModule, MinMaxCurve>(module, index);
    if (bound == nullptr)
        return;
    if (index % 2 == 0)
        SetParticleCurveMinScalar(system, *bound, value, nullptr);
    else
        SetParticleCurveScalar(system, *bound, value, nullptr);
}

void ExternalForcesModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kExternalForcesBindingPaths, kPropertyCount);
}

float ExternalForcesModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const ExternalForcesModule& module = system.GetModules().externalForces;
    switch (index)
    {
        case 0: return ParticleSwitchToFloat(module.enabled);
        case 1: return module.multiplier;
        default: return 0.0f;
    }
}

void ExternalForcesModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    ExternalForcesModule& module = system.GetModules().externalForces;
    // Tested before SyncJobs, so an unknown index costs no wait for jobs.
    if (index > 1)
        return;
    system.SyncJobs(true);
    if (index == 0)
        module.enabled = ParticleFloatToSwitch(value);
    else
        module.multiplier = value;
}
