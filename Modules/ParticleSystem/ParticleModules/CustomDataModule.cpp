/*
 * Fills two streams of up to four floats per particle, each from either four curves or a colour
 * gradient evaluated at the particle's age. The stage function checks the module's switch and
 * passes a particle range to Update, which skips streams the store does not hold and chooses the
 * curve or colour path by the stream's mode. Results go straight into the store's per-component
 * arrays, and particles outside the range are left alone. The binding class exposes the switch,
 * the curve scalars and the colour channels to animation through one flat index, whose layout
 * follows the path table.
 */
#include "Modules/ParticleSystem/ParticleModules/CustomDataModule.h"

#include <algorithm>

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/Curves/GradientEvaluation.h"
#include "Modules/ParticleSystem/ParticleModules/ModuleCurveSampler.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    // These tables are indexed by stream, and the vector names also by component. They are the
    // serialised field names, so the strings have to stay stable for saved data to be found again.
    const char* const kCustomDataModeNames[CustomDataModule::kStreamCount] = {"mode0", "mode1"};
    const char* const kCustomDataCountNames[CustomDataModule::kStreamCount] = {"vectorComponentCount0", "vectorComponentCount1"};
    const char* const kCustomDataColorNames[CustomDataModule::kStreamCount] = {"color0", "color1"};
    const char* const kCustomDataVectorNames[CustomDataModule::kStreamCount][CustomDataModule::kComponentCount] = {
        {"vector0_0", "vector0_1", "vector0_2", "vector0_3"},
        {"vector1_0", "vector1_1", "vector1_2", "vector1_3"},
    };

    // Keeps a component count within 1 to 4: 0 becomes 1 and 9 becomes 4. Update uses the count to
    // index the curves and the output arrays, so a larger value would run past both.
    inline int32_t CustomDataClampCount(int32_t v) { return v < 1 ? 1 : (v > 4 ? 4 : v); }

    // A gradient at four times, blended or stepped by its own kind.
    inline void CustomDataGradient4(const Gradient& gradient, const float t[4], GradientLanes& out)
    {
        if (gradient.GetMode() == kGradientModeFixed)
            GradientEvaluate4Fixed(gradient, t, out);
        else
            GradientEvaluate4Blend(gradient, t, out);
    }

    // Mixes in float, lane by lane, each with its own random value. A low channel of 0.2 and a
    // high one of 1 at r = 0.5 give 0.6. Values above 1 pass through, which suits custom data that
    // need not be a displayable colour.
    inline void CustomDataMixLanes(const GradientLanes& lo, const GradientLanes& hi, const float r[4], GradientLanes& out)
    {
        for (int k = 0; k < 4; ++k)
        {
            out.r[k] = lo.r[k] + r[k] * (hi.r[k] - lo.r[k]);
            out.g[k] = lo.g[k] + r[k] * (hi.g[k] - lo.g[k]);
            out.b[k] = lo.b[k] + r[k] * (hi.b[k] - lo.b[k]);
            out.a[k] = lo.a[k] + r[k] * (hi.a[k] - lo.a[k]);
        }
    }

    // Spreads one colour over the four lanes, so constant colours go through the same mixing and
    // writing code as gradients.
    inline void CustomDataFillLanes(const ColorRGBAf& c, GradientLanes& out)
    {
        for (int k = 0; k < 4; ++k)
        {
            out.r[k] = c.r;
            out.g[k] = c.g;
            out.b[k] = c.b;
            out.a[k] = c.a;
        }
    }

    // A colour stream of [from, to), four particles at a time (the lanes past `to` read the last
    // particle and are not written). No channel is clamped.
    void CustomDataWriteColor(const MinMaxGradient& value, uint32_t randomOffset, const ParticleStore& store, dynamic_array<float>* out,
                              size_t from, size_t to)
    {
        const int mode = value.GetMode();
        // Both pointers are fetched once for the whole range. They are dereferenced only in the
        // modes that use a gradient; the colour modes never touch them.
        const Gradient* maxGradient = value.GetMaxGradient();
        const Gradient* minGradient = value.GetMinGradient();
        for (size_t group = from; group < to; group += 4)
        {
            float t[4];
            float r[4];
            for (size_t k = 0; k < 4; ++k)
            {
                // Relies on from < to, which Update has checked; otherwise to - 1 could wrap.
                // Groups start at `from`, not at a multiple of four: for the range 2 to 7 the
                // groups start at 2 and 6, and the second one reads particle 6 in every lane.
                const size_t i = std::min(group + k, to - 1);
                // The stored age is a percentage, so 25 becomes the gradient time 0.25.
                t[k] = store.ageFraction[i] * 0.01f;
                r[k] = ParticleRandom01(store.randomSeed[i], randomOffset);
            }
            // Left uninitialised, so every case of the switch, the default included, has to fill
            // all four lanes.
            GradientLanes lanes;
            switch (mode)
            {
                case kMinMaxGradientGradient:
                    CustomDataGradient4(*maxGradient, t, lanes);
                    break;
                case kMinMaxGradientTwoColors:
                {
                    GradientLanes lo;
                    GradientLanes hi;
                    CustomDataFillLanes(value.minColor, lo);
                    CustomDataFillLanes(value.maxColor, hi);
                    CustomDataMixLanes(lo, hi, r, lanes);
                    break;
                }
                case kMinMaxGradientTwoGradients:
                {
                    GradientLanes lo;
                    GradientLanes hi;
                    // Minimum as the low end and maximum as the high end, the same order as for
                    // two colours: a random value of 0 gives the minimum.
                    CustomDataGradient4(*minGradient, t, lo);
                    CustomDataGradient4(*maxGradient, t, hi);
                    CustomDataMixLanes(lo, hi, r, lanes);
                    break;
                }
                case kMinMaxGradientRandomColor:
                    // The random value takes the place of the time, so the particle's colour does
                    // not change as it ages.
                    CustomDataGradient4(*maxGradient, r, lanes);
                    break;
                // Covers the single colour mode, whose value is held in maxColor, and any mode
                // value not listed above.
                default:
                    CustomDataFillLanes(value.maxColor, lanes);
                    break;
            }
            // Stops at `to`, so entries beyond the range keep their values even though their lanes
            // were computed.
            for (size_t k = 0; k < 4 && group + k < to; ++k)
            {
                // The channels are stored as separate arrays: r, g, b and a go to components 0 to
                // 3 of the stream.
                out[0][group + k] = lanes.r[k];
                out[1][group + k] = lanes.g[k];
                out[2][group + k] = lanes.b[k];
                out[3][group + k] = lanes.a[k];
            }
        }
    }
}

// The curves and gradients are constructed with the memory label, so each element is listed
// explicitly. Reset then supplies the actual starting values.
CustomDataModule::CustomDataModule(MemLabelId label)
    : vector{{MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)},
             {MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label), MinMaxCurve(label)}}
    , color{MinMaxGradient(label), MinMaxGradient(label)}
{
    Reset();
}

void CustomDataModule::Reset()
{
    enabled = false;
    for (int s = 0; s < kStreamCount; ++s)
    {
        // With both streams off, turning the module on is not enough to write anything: a stream
        // needs a mode as well.
        mode[s] = kCustomDataOff;
        vectorComponentCount[s] = kComponentCount;
        for (MinMaxCurve& component : vector[s])
            component.Reset(kMinMaxCurveScalar, 0.0f);
        color[s].Reset(kMinMaxGradientColor);
    }
}

template<class TransferFunction>
void CustomDataModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    // Each stream is transferred completely before the next: mode, count, colour, then four
    // curves. All of it is transferred whatever the mode, so settings of the mode not in use
    // survive saving and loading.
    for (int s = 0; s < kStreamCount; ++s)
    {
        TransferAndClamp(mode[s], kCustomDataModeNames[s], transfer, [](int32_t v) { return ClampIntRange(v, kCustomDataColor); });
        TransferAndClamp(vectorComponentCount[s], kCustomDataCountNames[s], transfer, CustomDataClampCount);
        transfer.Transfer(color[s], kCustomDataColorNames[s]);
        for (int c = 0; c < kComponentCount; ++c)
            TransferMinMaxCurveField(vector[s][c], kCustomDataVectorNames[s][c], transfer);
    }
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(CustomDataModule)

void CustomDataModule::Update(ParticleStore& store, size_t from, size_t to) const
{
    // Limits the range to the particles that exist: with 10 particles, 8 to 16 becomes 8 to 10.
    // The test that follows drops empty or reversed ranges, so the unsigned to - from and to - 1
    // used later cannot wrap.
    to = std::min(to, store.GetParticleCount());
    if (from >= to)
        return;
    for (int s = 0; s < kStreamCount; ++s)
    {
        // The store's flags count from 1 and the streams from 0. A stream without its flag is
        // skipped even if its mode is set, and its arrays are not touched.
        if (!(s == 0 ? store.hasCustomData1 : store.hasCustomData2))
            continue;
        dynamic_array<float>* out = store.customData[s];
        // A mode that is neither vector nor colour falls through both branches, so the stream's
        // values stay as they were.
        if (mode[s] == kCustomDataVector)
        {
            // Clamped again here because the count is a plain member that can be set without going
            // through Transfer. Components from the count upwards are not written.
            const int count = CustomDataClampCount(vectorComponentCount[s]);
            // Each curve gets its own random offset, so the components vary independently: stream
            // 1, component 2 uses the base plus 4 × 1 + 2 = 6. The destination is advanced by
            // `from`, as the sampler is given a pointer to the first value to write. Colour
            // streams have one offset each, shared by all four channels.
            for (int c = 0; c < count; ++c)
                ModuleCurveSampler(vector[s][c]).FillAtAges(store, from, to - from, kVectorRandomOffset + uint32_t(4 * s + c), out[c].data() + from);
        }
        else if (mode[s] == kCustomDataColor)
            CustomDataWriteColor(color[s], kColorRandomOffset - uint32_t(s), store, out, from, to);
    }
}

void RunCustomDataStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float[4])
{
    // The switch is tested here and not in Update, so a direct call to Update runs even when the
    // module is off.
    const CustomDataModule& module = context.system->GetModules().customData;
    if (module.enabled)
        module.Update(store, from, to);
}

// ---- property bindings ----------------------------------------------------------------------------

namespace
{
    // The row number is the property index. The accessors compute fields from it instead of
    // searching by name, so a row added in the middle would shift every field after it.
    constexpr ParticlePropertyPath kCustomDataBindingPaths[CustomDataModulePropertyBindings::kPropertyCount] = {
        {"CustomDataModule.enabled", true},
        {"CustomDataModule.vector0_0.scalar", false},
        {"CustomDataModule.vector0_0.minScalar", false},
        {"CustomDataModule.vector0_1.scalar", false},
        {"CustomDataModule.vector0_1.minScalar", false},
        {"CustomDataModule.vector0_2.scalar", false},
        {"CustomDataModule.vector0_2.minScalar", false},
        {"CustomDataModule.vector0_3.scalar", false},
        {"CustomDataModule.vector0_3.minScalar", false},
        {"CustomDataModule.vector1_0.scalar", false},
        {"CustomDataModule.vector1_0.minScalar", false},
        {"CustomDataModule.vector1_1.scalar", false},
        {"CustomDataModule.vector1_1.minScalar", false},
        {"CustomDataModule.vector1_2.scalar", false},
        {"CustomDataModule.vector1_2.minScalar", false},
        {"CustomDataModule.vector1_3.scalar", false},
        {"CustomDataModule.vector1_3.minScalar", false},
        {"CustomDataModule.color0.minColor.r", false},
        {"CustomDataModule.color0.minColor.g", false},
        {"CustomDataModule.color0.minColor.b", false},
        {"CustomDataModule.color0.minColor.a", false},
        {"CustomDataModule.color0.maxColor.r", false},
        {"CustomDataModule.color0.maxColor.g", false},
        {"CustomDataModule.color0.maxColor.b", false},
        {"CustomDataModule.color0.maxColor.a", false},
        {"CustomDataModule.color1.minColor.r", false},
        {"CustomDataModule.color1.minColor.g", false},
        {"CustomDataModule.color1.minColor.b", false},
        {"CustomDataModule.color1.minColor.a", false},
        {"CustomDataModule.color1.maxColor.r", false},
        {"CustomDataModule.color1.maxColor.g", false},
        {"CustomDataModule.color1.maxColor.b", false},
        {"CustomDataModule.color1.maxColor.a", false},
    };

    // Indices 1 to 16: the eight curves, scalar then minScalar; 17 to 32: the eight channels of
    // each colour value.
    constexpr uint32_t kCustomDataBindFirstCurve = 1;
    // One switch plus eight curves with two scalars each puts the first channel at 17.
    constexpr uint32_t kCustomDataBindFirstChannel = 17;
    constexpr uint32_t kCustomDataChannelsPerColor = 8;

    // A template so that one index calculation serves both the const getter and the mutable
    // setter. The index must be from 1 to 16.
    template<class Module, class Curve>
    Curve& CustomDataBoundCurve(Module& module, uint32_t index)
    {
        // Index 12 gives (12 - 1) / 2 = 5, which is stream 1, component 1. The remainder of 1
        // tells the callers that minScalar is meant.
        const uint32_t k = (index - kCustomDataBindFirstCurve) / 2;
        return module.vector[k / CustomDataModule::kComponentCount][k % CustomDataModule::kComponentCount];
    }
}

void CustomDataModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kCustomDataBindingPaths, kPropertyCount);
}

float CustomDataModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const CustomDataModule& module = system.GetModules().customData;
    // Handled first because the curve calculation subtracts 1 from an unsigned index, which would
    // wrap for 0.
    if (index == 0)
        return ParticleSwitchToFloat(module.enabled);
    if (index < kCustomDataBindFirstChannel)
    {
        const MinMaxCurve& curve = CustomDataBoundCurve<const CustomDataModule, const MinMaxCurve>(module, index);
        return (index - kCustomDataBindFirstCurve) % 2 == 1 ? curve.minScalar : curve.scalar;
    }
    if (index < kPropertyCount)
    {
        // Index 30 gives 13, so colour 1 and channel 5, which is color1.maxColor.g in the table.
        const uint32_t k = index - kCustomDataBindFirstChannel;
        return GetParticleGradientChannel(module.color[k / kCustomDataChannelsPerColor], k % kCustomDataChannelsPerColor);
    }
    // An index past the table reads as 0; SetFloatValue ignores such an index.
    return 0.0f;
}

void CustomDataModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    CustomDataModule& module = system.GetModules().customData;
    if (index == 0)
    {
        // Jobs that may be reading the module are completed before its switch changes.
        system.SyncJobs(true);
        module.enabled = ParticleFloatToSwitch(value);
    }
    else if (index < kCustomDataBindFirstChannel)
    {
        // Unbounded curves: either scalar stored, then the optimised form rebuilt.
        MinMaxCurve& curve = CustomDataBoundCurve<CustomDataModule, MinMaxCurve>(module, index);
        if ((index - kCustomDataBindFirstCurve) % 2 == 1)
        {
            SetParticleCurveMinScalar(system, curve, value, nullptr);
            // Has to follow the store above, since the rebuild works from the curve's current
            // values.
            curve.RebuildOptimized();
        }
        else
            SetParticleCurveScalar(system, curve, value, nullptr);
    }
    else if (index < kPropertyCount)
    {
        const uint32_t k = index - kCustomDataBindFirstChannel;
        // The setter receives the system along with the gradient, so this branch makes no SyncJobs
        // call of its own.
        SetParticleGradientChannel(system, module.color[k / kCustomDataChannelsPerColor], k % kCustomDataChannelsPerColor, value);
    }
}
