// The trail module: its settings with their clamps in every transfer kind, its animated properties,
// and the per-particle stage that records each chosen particle's ring of points and drops the
// points that outlived the trail.
#include "Modules/ParticleSystem/ParticleModules/TrailModule.h"

#include <algorithm>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// The label reaches the four curve and gradient members here; the plain fields take their starting
// values from Reset.
TrailModule::TrailModule(MemLabelId label) : lifetime(label), colorOverLifetime(label), widthOverTrail(label), colorOverTrail(label)
{
    Reset();
}

// Besides the settings this puts back the two pieces of running state, the pending ring reset and
// the trail clock. It works on the module alone, as the recorded points belong to the particle
// store.
void TrailModule::Reset()
{
    enabled = false;
    mode = kParticleTrailPerParticle;
    ratio = 1.0f;
    lifetime.Reset(kMinMaxCurveScalar, 1.0f);
    minVertexDistance = 0.2f;
    textureMode = 0;
    ribbonCount = 1;
    worldSpace = false;
    dieWithParticles = true;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    generateLightingData = false;
    splitSubEmitterRibbons = false;
    colorOverLifetime.Reset(kMinMaxGradientColor);
    widthOverTrail.Reset(kMinMaxCurveScalar, 1.0f);
    colorOverTrail.Reset(kMinMaxGradientColor);
    trailResetPending = false;
    trailTime = 0.0f;
}

// A system that simulates in world space already has world positions in its store, so converting
// them would apply the transform twice. Only for the other spaces does the switch make Update
// multiply by the simulation matrix.
bool TrailModule::RecordsInWorldSpace(int32_t moveWithTransform) const
{
    return worldSpace && moveWithTransform != kParticleSimulationWorld;
}

template<class TransferFunction>
void TrailModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    // Points recorded under another mode or in another space mean nothing now: a change of either
    // empties every ring at the next stage call.
    const int32_t previousMode = mode;
    TransferAndClamp(mode, "mode", transfer, [](int32_t x) { return ClampIntRange(x, 1); });
    // The comparison comes after the clamp, so a stored value that clamps back to the current mode
    // keeps the points. A transfer that leaves the mode as it was raises no reset either.
    if (mode != previousMode)
        trailResetPending = true;
    TransferClamped01Float(ratio, "ratio", transfer);
    // The trail lifetime is a fraction of the particle's own life, hence the range 0 to 1; Update
    // turns it into seconds.
    TransferClampedCurveField(lifetime, "lifetime", 0.0f, 1.0f, transfer);
    TransferNonNegativeFloat(minVertexDistance, "minVertexDistance", transfer);
    TransferClamped0To3Int(textureMode, "textureMode", transfer);
    TransferIntAtLeastOne(ribbonCount, "ribbonCount", transfer);
    const bool previousWorldSpace = worldSpace;
    TransferBoolField(worldSpace, "worldSpace", transfer);
    // The raw switch is compared, not RecordsInWorldSpace, so the rings are also emptied when the
    // system simulates in world space and the switch makes no difference to the points.
    if (worldSpace != previousWorldSpace)
        trailResetPending = true;
    TransferBoolField(dieWithParticles, "dieWithParticles", transfer);
    TransferBoolField(sizeAffectsWidth, "sizeAffectsWidth", transfer);
    TransferBoolField(sizeAffectsLifetime, "sizeAffectsLifetime", transfer);
    TransferBoolField(inheritParticleColor, "inheritParticleColor", transfer);
    TransferBoolField(generateLightingData, "generateLightingData", transfer);
    TransferBoolField(splitSubEmitterRibbons, "splitSubEmitterRibbons", transfer);
    transfer.Align();
    transfer.Transfer(colorOverLifetime, "colorOverLifetime");
    transfer.Transfer(widthOverTrail, "widthOverTrail");
    // Width has a lower bound only. SetFloatValue applies the same clamp, so loaded and animated
    // widths keep to one rule.
    ClampCurveAtLeastZero(widthOverTrail);
    transfer.Transfer(colorOverTrail, "colorOverTrail");
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(TrailModule)

// ---- the trail stage ------------------------------------------------------------------------------

void TrailModule::Update(ParticleUpdateContext& context, ParticleStore& store, size_t first, const float deltaTimes[4])
{
    // The order matters: a pending reset empties the rings first, then the clock moves, then each
    // particle drops its expired points before it may add a new one.
    ParticleTrailRings& rings = store.trailRings;
    if (trailResetPending)
    {
        rings.ResetAll();
        trailResetPending = false;
    }
    // The clock moves with the system's own steps, which always start at the first particle. A
    // pass over the particles a parent's sub-emitter just added (first > 0) steps them through time
    // the system's own step covers again; moving the clock there too would age every older point
    // once more per request and cut the trails short.
    if (first == 0)
        trailTime += deltaTimes[0];

    const size_t count = store.GetParticleCount();
    // A pass from the first particle has already moved the clock here, so time runs on while the
    // system is empty. Rings without room also have to leave now, because the index arithmetic
    // below takes remainders by the ring size.
    if (rings.maxPoints == 0 || first >= count)
        return;
    // Distances are compared squared, which spares a square root per particle.
    const float minDistance2 = minVertexDistance * minVertexDistance;
    const bool toWorld = RecordsInWorldSpace(context.settings->moveWithTransform);
    const Matrix4x4f& localToWorld = context.state->simulationMatrix;
    // This local copy must stay equal to the size of the rings: it is the modulus for each index
    // below and is doubled together with them.
    uint64_t points = rings.maxPoints;

    for (size_t i = first; i < count; ++i)
    {
        const uint32_t seed = store.randomSeed[i];
        uint64_t& held = rings.count[i];
        uint64_t& oldest = rings.oldest[i];
        if (held > 0)
        {
            // Age is stored in percent, so 50 becomes 0.5 on the curve. The random number comes
            // from the particle's seed, so a particle keeps the same draw at every step.
            float life = lifetime.Evaluate(store.ageFraction[i] * 0.01f, ParticleRandom01(seed, kLifetimeRandomOffset));
            // The size is a plain factor and nothing clamps the product, so a trail can outlast
            // the particle's start lifetime: 0.5 at size 3 gives 1.5 lifetimes.
            if (sizeAffectsLifetime)
                life *= store.GetLargestSize(i);
            // Dividing by the inverse start lifetime gives seconds. With a fraction of 0.5 and a
            // start lifetime of 4 seconds the inverse is 0.25, and a point lives 2 seconds.
            const float pointLifetime = life / store.invStartLifetime[i];
            // The fourth component is the clock value at recording: a point stamped 3 with a
            // lifetime of 2 goes once the clock is past 5. Points lie in age order, so the first
            // survivor ends the loop.
            while (held > 0 && trailTime > rings.GetPoint(i, oldest)[3] + pointLifetime)
            {
                // Dropping the last point leaves the oldest index one past the newest, which is
                // the slot the next point is written to. With 4 slots and a single point in slot
                // 3, it wraps to 0, and the next write also lands in 0.
                oldest = (oldest + 1) % points;
                --held;
            }
        }

        // Whether a particle records at all depends on its seed alone, so a chosen particle keeps
        // its trail for its whole life; a particle whose life is over records nothing more.
        if (ratio == 0.0f || ParticleRandom01(seed, kRatioRandomOffset) > ratio || store.ageFraction[i] >= 100.0f)
            continue;
        Vector3f p(store.position[0][i], store.position[1][i], store.position[2][i]);
        // The conversion comes before the distance test because the newest point was stored in the
        // recording space.
        if (toWorld)
            p = localToWorld.MultiplyPoint3(p);
        // An empty ring takes its first point without a distance test.
        if (held > 0)
        {
            const float* newest = rings.GetPoint(i, rings.newest[i]);
            const Vector3f delta(p.x - newest[0], p.y - newest[1], p.z - newest[2]);
            // The distance must be strictly greater, so a resting particle adds nothing even at a
            // minimum distance of 0. Written as a negation, the test also skips a position whose
            // distance is not a number.
            if (!(SqrMagnitude(delta) > minDistance2))
                continue;
        }
        // A full ring grows instead of overwriting its oldest point; only age removes points.
        if (held == points)
        {
            // Every ring doubles at once; each keeps its points in age order.
            points *= 2;
            // The particle capacity stays as it is and only the points per ring change, for
            // example from 8 to 16. Later particles in this loop already use the new size.
            store.GrowTrailRings(store.GetCapacity(), int64_t(points));
        }
        // The newest index is read only after the growth. The references held and oldest were
        // taken before it and are not used from here on, which is why the count is raised through
        // rings.count below.
        uint64_t& newestIndex = rings.newest[i];
        newestIndex = (newestIndex + 1) % points;
        float* point = rings.GetPoint(i, newestIndex);
        point[0] = p.x;
        point[1] = p.y;
        point[2] = p.z;
        // The stamp is the system's trail clock, not the particle's age, since the expiry test
        // compares against that clock.
        point[3] = trailTime;
        ++rings.count[i];
    }
}

void RunTrailStage(ParticleUpdateContext& context, ParticleStore& store, size_t first, const float deltaTimes[4])
{
    // The module is taken as mutable because Update advances its clock and clears its pending
    // reset.
    TrailModule& module = context.system->GetModules().trail;
    // If the store has trail data but the module does not record, neither branch runs and the
    // rings stay as they are. Rings left over in a store without trail data are emptied.
    if (module.RecordsTrails() && store.hasTrailData)
        module.Update(context, store, first, deltaTimes);
    else if (!store.hasTrailData && store.trailRings.maxPoints > 0)
        store.trailRings.ResetAll();
}

// A ring with points counts two vertices per point plus four, so 10 points give 24; an empty ring
// adds nothing. The total is written even when nothing records, so that an earlier one does not
// linger.
void UpdateTrailVertexTotal(const TrailModule& module, ParticleStore& store)
{
    ParticleTrailRings& rings = store.trailRings;
    uint64_t total = 0;
    if (module.RecordsTrails() && store.hasTrailData)
    {
        // The smaller of the two sizes keeps the loop inside the count array when it is shorter
        // than the particle count.
        const size_t count = std::min<size_t>(store.GetParticleCount(), rings.count.size());
        for (size_t i = 0; i < count; ++i)
            if (rings.count[i] > 0)
                total += 2 * rings.count[i] + 4;
    }
    rings.vertexTotal = total;
}

// ---- property bindings ----------------------------------------------------------------------------

namespace
{
    // The position in this table is the binding index that the constants and switches below rely
    // on, so an entry inserted in the middle shifts all that follow. The flag marks the on/off
    // properties. Mode and worldSpace are not listed, so writes through these bindings never
    // request a ring reset.
    constexpr ParticlePropertyPath kTrailBindingPaths[TrailModulePropertyBindings::kPropertyCount] = {
        {"TrailModule.enabled", true},
        {"TrailModule.ratio", false},
        {"TrailModule.lifetime.scalar", false},
        {"TrailModule.lifetime.minScalar", false},
        {"TrailModule.minVertexDistance", false},
        {"TrailModule.dieWithParticles", true},
        {"TrailModule.sizeAffectsWidth", true},
        {"TrailModule.sizeAffectsLifetime", true},
        {"TrailModule.inheritParticleColor", true},
        {"TrailModule.colorOverLifetime.minColor.r", false},
        {"TrailModule.colorOverLifetime.minColor.g", false},
        {"TrailModule.colorOverLifetime.minColor.b", false},
        {"TrailModule.colorOverLifetime.minColor.a", false},
        {"TrailModule.colorOverLifetime.maxColor.r", false},
        {"TrailModule.colorOverLifetime.maxColor.g", false},
        {"TrailModule.colorOverLifetime.maxColor.b", false},
        {"TrailModule.colorOverLifetime.maxColor.a", false},
        {"TrailModule.widthOverTrail.scalar", false},
        {"TrailModule.widthOverTrail.minScalar", false},
        {"TrailModule.colorOverTrail.minColor.r", false},
        {"TrailModule.colorOverTrail.minColor.g", false},
        {"TrailModule.colorOverTrail.minColor.b", false},
        {"TrailModule.colorOverTrail.minColor.a", false},
        {"TrailModule.colorOverTrail.maxColor.r", false},
        {"TrailModule.colorOverTrail.maxColor.g", false},
        {"TrailModule.colorOverTrail.maxColor.b", false},
        {"TrailModule.colorOverTrail.maxColor.a", false},
    };

    constexpr uint32_t kTrailBindRatio = 1;
    constexpr uint32_t kTrailBindLifetimeScalar = 2;
    constexpr uint32_t kTrailBindLifetimeMinScalar = 3;
    constexpr uint32_t kTrailBindMinVertexDistance = 4;
    constexpr uint32_t kTrailBindFirstSwitch = 5;        // dieWithParticles to inheritParticleColor
    constexpr uint32_t kTrailBindLifetimeColours = 9;    // eight channels
    constexpr uint32_t kTrailBindWidthScalar = 17;
    constexpr uint32_t kTrailBindWidthMinScalar = 18;
    constexpr uint32_t kTrailBindTrailColours = 19;      // eight channels

    // The switch of index 0 and of 5 to 8.
    template<class Module>
    auto* TrailBoundSwitch(Module& module, uint32_t index)
    {
        // As a template this serves both callers: the getter's const module yields a pointer to
        // const, the setter's a writable one.
        switch (index)
        {
            case 0: return &module.enabled;
            case kTrailBindFirstSwitch: return &module.dieWithParticles;
            case kTrailBindFirstSwitch + 1: return &module.sizeAffectsWidth;
            case kTrailBindFirstSwitch + 2: return &module.sizeAffectsLifetime;
            case kTrailBindFirstSwitch + 3: return &module.inheritParticleColor;
            // The cast gives null the same pointer type as the other returns, which the deduced
            // return type requires. Null tells the caller to try the other kinds of property.
            default: return static_cast<decltype(&module.enabled)>(nullptr);
        }
    }

    // The gradient and channel of indices 9 to 16 and 19 to 26.
    template<class Module>
    auto* TrailBoundGradient(Module& module, uint32_t index, uint32_t& channel)
    {
        if (index >= kTrailBindLifetimeColours && index < kTrailBindLifetimeColours + 8)
        {
            // Channels 0 to 3 are the minimum colour's r, g, b, a and 4 to 7 the maximum colour's,
            // as in the path table. Index 14 gives channel 5, maxColor.g.
            channel = index - kTrailBindLifetimeColours;
            return &module.colorOverLifetime;
        }
        if (index >= kTrailBindTrailColours && index < kTrailBindTrailColours + 8)
        {
            channel = index - kTrailBindTrailColours;
            return &module.colorOverTrail;
        }
        return static_cast<decltype(&module.colorOverLifetime)>(nullptr);
    }
}

void TrailModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kTrailBindingPaths, kPropertyCount);
}

float TrailModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const TrailModule& module = system.GetModules().trail;
    if (const bool* on = TrailBoundSwitch(module, index))
        return ParticleSwitchToFloat(*on);
    uint32_t channel = 0;
    if (const MinMaxGradient* gradient = TrailBoundGradient(module, index, channel))
        return GetParticleGradientChannel(*gradient, channel);
    // Switches and gradient channels have returned by now, which leaves indices 1 to 4, 17 and 18.
    // An unknown index reads as 0.
    switch (index)
    {
        case kTrailBindRatio: return module.ratio;
        case kTrailBindLifetimeScalar: return module.lifetime.scalar;
        case kTrailBindLifetimeMinScalar: return module.lifetime.minScalar;
        case kTrailBindMinVertexDistance: return module.minVertexDistance;
        case kTrailBindWidthScalar: return module.widthOverTrail.scalar;
        case kTrailBindWidthMinScalar: return module.widthOverTrail.minScalar;
        default: return 0.0f;
    }
}

void TrailModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    TrailModule& module = system.GetModules().trail;
    if (bool* on = TrailBoundSwitch(module, index))
    {
        // Jobs are completed before the write, because the trail stage reads these settings while
        // it runs.
        system.SyncJobs(true);
        *on = ParticleFloatToSwitch(value);
        return;
    }
    uint32_t channel = 0;
    if (MinMaxGradient* gradient = TrailBoundGradient(module, index, channel))
    {
        SetParticleGradientChannel(system, *gradient, channel, value);
        return;
    }
    switch (index)
    {
        case kTrailBindRatio:
            system.SyncJobs(true);
            // The direct writes repeat the limits of Transfer, so an animated value cannot leave
            // the range a loaded one has: 1.5 is stored as 1.
            module.ratio = Clamp01Float(value);
            break;
        case kTrailBindMinVertexDistance:
            system.SyncJobs(true);
            module.minVertexDistance = ClampNonNegativeFloat(value);
            break;
        // The curve writes store (the scalar rebuilt), complete the jobs again, then keep both
        // scalars in range with the rebuild between them.
        case kTrailBindLifetimeScalar:
            SetParticleCurveScalar(system, module.lifetime, value, nullptr);
            // The clamp covers both scalars of the curve, so it is the same call whichever of the
            // two was written.
            ClampCurveScalars(module.lifetime, 0.0f, 1.0f);
            break;
        case kTrailBindLifetimeMinScalar:
            SetParticleCurveMinScalar(system, module.lifetime, value, nullptr);
            ClampCurveScalars(module.lifetime, 0.0f, 1.0f);
            break;
        case kTrailBindWidthScalar:
            SetParticleCurveScalar(system, module.widthOverTrail, value, nullptr);
            ClampCurveAtLeastZero(module.widthOverTrail);
            break;
        case kTrailBindWidthMinScalar:
            SetParticleCurveMinScalar(system, module.widthOverTrail, value, nullptr);
            ClampCurveAtLeastZero(module.widthOverTrail);
            break;
        // An unknown index changes nothing, in line with the 0 that GetFloatValue returns for it.
        default:
            break;
    }
}
