/*
 * Tints a buffer of packed 8-bit colours by gradients read at a particle's age or speed, and gives
 * animation float access to the settings behind them. A batched update builds the gradient's
 * lookup tables, picks a kernel from the mode and the blend or fixed kinds, and runs it over the
 * buffer, scaling the colour words in place. The single-colour path skips the tables and asks the
 * gradient directly, with its own rounding. Both paths draw the random value from the particle's
 * seed and the module's offset, so they agree on it. The binding classes turn an index into a
 * field, so the path tables' row order must match the index constants.
 */
#include "Modules/ParticleSystem/ParticleModules/ColorModules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "Modules/ParticleSystem/Core/ParticleRecords.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/Curves/PolynomialCurves.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    ColorRGBA32 ColourFromWord(uint32_t word)
    {
        // Copied with memcpy rather than read through a cast pointer, which would break the
        // aliasing rules. The bytes keep their memory order, so r is the first byte in memory
        // whatever the platform's endianness, provided it is the struct's first member.
        ColorRGBA32 c;
        std::memcpy(&c, &word, sizeof(c));
        return c;
    }

    uint32_t ColourToWord(const ColorRGBA32& c)
    {
        uint32_t word;
        std::memcpy(&word, &c, sizeof(word));
        return word;
    }

    // lo + floor(((hi - lo) × f + 128) / 256) per channel, f in 0..255.
    uint8_t ColourMixChannel(uint8_t lo, uint8_t hi, int f)
    {
        // The difference can be negative, so the sum is done in int and the shift rounds towards
        // minus infinity. Equal ends come back unchanged for every f, and f = 0 gives lo. From 0
        // to 255, f = 128 gives (32640 + 128) >> 8 = 128 and f = 255 gives 65153 >> 8 = 254.
        return uint8_t(int(lo) + (((int(hi) - int(lo)) * f + 128) >> 8));
    }

    ColorRGBA32 ColourMix(const ColorRGBA32& lo, const ColorRGBA32& hi, int f)
    {
        return ColorRGBA32(ColourMixChannel(lo.r, hi.r, f), ColourMixChannel(lo.g, hi.g, f), ColourMixChannel(lo.b, hi.b, f),
                           ColourMixChannel(lo.a, hi.a, f));
    }

    // The nearest integer to c × g / 255.
    uint8_t ColourScaleChannel(uint8_t c, uint8_t g)
    {
        // Divides by 255 without a division: adding u >> 8 corrects for dividing by 256. For 255 ×
        // 255, u is 65153 and (65153 + 254) >> 8 is 255, so white leaves a colour unchanged; any
        // channel times 0 gives 128 >> 8 = 0.
        const uint32_t u = uint32_t(c) * uint32_t(g) + 128u;
        return uint8_t((u + (u >> 8)) >> 8);
    }

    // Used by the batched kernels. Because it works in place, successive modules compound on the
    // same word, and each pass rounds again to 8 bits.
    void ColourMultiplyInto(uint32_t& word, const ColorRGBA32& g)
    {
        const ColorRGBA32 c = ColourFromWord(word);
        word = ColourToWord(ColorRGBA32(ColourScaleChannel(c.r, g.r), ColourScaleChannel(c.g, g.g), ColourScaleChannel(c.b, g.b),
                                        ColourScaleChannel(c.a, g.a)));
    }

    // The single-particle product: (c × (g + 1)) >> 8 per channel.
    void ColourMultiplySingle(uint32_t& word, const ColorRGBA32& g)
    {
        const ColorRGBA32 c = ColourFromWord(word);
        // The + 1 makes g = 255 an exact identity, as c × 256 >> 8 is c. The result is truncated,
        // so it can be one lower than the batched product: c = 1 with g = 200 gives 201 >> 8 = 0
        // here, but 1 in ColourScaleChannel.
        auto scale = [](uint8_t a, uint8_t b) { return uint8_t((uint32_t(a) * (uint32_t(b) + 1u)) >> 8); };
        word = ColourToWord(ColorRGBA32(scale(c.r, g.r), scale(c.g, g.g), scale(c.b, g.b), scale(c.a, g.a)));
    }

    // The key index the lookups stop at: the smallest index from `first` whose time lies after t,
    // the last key when there is none.
    int ColourStopKey(const PackedGradient& table, float t, int first)
    {
        // At least two keys are assumed, so a blend always has a segment to work on, and the upper
        // bound keeps the index inside the table's arrays.
        const int n = std::clamp(int(table.count), 2, int(PackedGradient::kMaxEntries));
        int k = first;
        // Written as a negated comparison so that a key exactly at t is passed: with times 0, 0.5,
        // 1 and t = 0.5 the search stops at key 2. A NaN t passes every key and ends on the last
        // one.
        while (k < n && !(table.times[k] > t))
            ++k;
        return k < n ? k : n - 1;
    }

    // Interpolated between the keys around t in 8-bit steps: a t before the first key takes the first
    // key's colour, a zero-length segment its start colour; beyond the last key the weight stays 255.
    ColorRGBA32 ColourBlendLookup(const PackedGradient& table, float t)
    {
        // The search starts at 1 so that key k - 1 exists. It is the segment's start and key k its
        // end.
        const int k = ColourStopKey(table, t, 1);
        const float d = std::clamp(t - table.times[k - 1], 0.0f, 1.0f);
        // Key times 0 and 0.5 with an inverse delta of 2 give, at t = 0.25, a weight of 255 × 0.25
        // × 2 = 127.5, truncated to 127. Past the last key d exceeds the segment's length, which
        // the cap at 255 below absorbs.
        const float weight = 255.0f * d * table.invDeltas[k];
        const int f = weight > 0.0f ? (weight < 255.0f ? int(weight) : 255) : 0;  // NaN (0 × inf) gives 0
        return ColourMix(table.colors[k - 1], table.colors[k], f);
    }

    // The colour of the first key whose time lies after t.
    ColorRGBA32 ColourFixedLookup(const PackedGradient& table, float t) { return table.colors[ColourStopKey(table, t, 0)]; }

    // The kind is a template argument, so the choice is made at compile time and the per-particle
    // loops carry no test for it.
    template<bool Fixed>
    ColorRGBA32 ColourLookup(const PackedGradient& table, float t)
    {
        if constexpr (Fixed)
            return ColourFixedLookup(table, t);
        else
            return ColourBlendLookup(table, t);
    }

    // r × 255 truncated, r taken within [0, 1].
    int ColourMixWeight(float r) { return int(std::clamp(r, 0.0f, 1.0f) * 255.0f); }

    // Gradient time from the particle's age: agePercent × 0.01, not clamped.
    struct ColourAgeTime
    {
        const ParticleStore& store;
        // An age of 50 percent gives 0.5. Clamping is not needed here because the table lookups
        // handle times outside the keys themselves.
        float operator()(size_t i) const { return store.ageFraction[i] * 0.01f; }
    };

    // Gradient time from the particle's speed: offset + scale × |velocity + animated velocity|
    // within [0, 1]; the speed from a reciprocal square root refined twice.
    struct ColourSpeedTime
    {
        const ParticleStore& store;
        // Both values are derived from the module's speed range once per update. For a range of 2
        // to 6 they are 0.25 and -0.5, so a speed of 4 lands on 0.5.
        float scale;
        float offset;
        float operator()(size_t i) const
        {
            float s = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                // The two velocities are added per axis before squaring, so opposite motions
                // cancel instead of adding to the speed.
                const float v = store.velocity[axis][i] + store.animatedVelocity[axis][i];
                s += v * v;
            }
            float speed = 0.0f;
            // For a particle at rest the reciprocal would be infinite and s × y NaN, so its speed
            // stays at 0.
            if (s > 0.0f)
            {
                float y = 1.0f / std::sqrt(s);
                // A Newton step towards 1 / sqrt(s). Multiplying the refined value by s then
                // yields sqrt(s).
                y = y * (1.5f - 0.5f * s * y * y);
                y = y * (1.5f - 0.5f * s * y * y);
                speed = s * y;
            }
            // The constant comes first in std::max on purpose: a NaN second argument compares
            // false and the result is 0, so a NaN speed still gives a usable gradient time.
            return std::min(1.0f, std::max(0.0f, offset + scale * speed));
        }
    };

    // Multiplies the buffer, four particles per step, by the colours `sample` gives for the lanes'
    // times and random values (drawn only for the kernels that use them, else 0). Lanes past the
    // count take the last particle's values, so a particle's result does not depend on its group.
    template<bool UsesRandom, class Time, class Sample>
    void ColourRunStage(const ParticleStore& store, uint32_t* colors, const Time& time, uint32_t randomOffset, const Sample& sample)
    {
        const size_t count = store.GetParticleCount();
        if (count == 0 || colors == nullptr)
            return;
        // Whole groups are written, so the buffer needs room up to the next multiple of four. With
        // 5 particles the second group covers entries 4 to 7, its four lanes all sampling particle
        // 4.
        for (size_t i = 0; i < count; i += 4)
        {
            float t[4];
            float r[4];
            for (size_t lane = 0; lane < 4; ++lane)
            {
                const size_t index = std::min(i + lane, count - 1);
                t[lane] = time(index);
                // The value depends only on the particle's seed and the module's offset, so a
                // particle keeps the same random value from one update to the next while its seed
                // is unchanged.
                r[lane] = UsesRandom ? ParticleRandom01(store.randomSeed[index], randomOffset) : 0.0f;
            }
            ColorRGBA32 g[4];
            sample(t, r, g);
            for (size_t lane = 0; lane < 4; ++lane)
                ColourMultiplyInto(colors[i + lane], g[lane]);
        }
    }

    // Looks both gradients up at the same time value, then mixes the two 8-bit colours by the
    // particle's random value. The four combinations of kinds are separate instantiations.
    template<class Time, bool MinFixed, bool MaxFixed>
    void ColourRunTwoGradients(const ParticleStore& store, uint32_t* colors, const Time& time, uint32_t offset, const PackedGradient (&tables)[2])
    {
        ColourRunStage<true>(store, colors, time, offset, [&](const float t[4], const float r[4], ColorRGBA32 g[4]) {
            for (int lane = 0; lane < 4; ++lane)
            {
                // The table order is maximum first, minimum second. The minimum is the low end of
                // the mix, so a random value of 0 gives the minimum gradient's colour.
                const ColorRGBA32 lo = ColourLookup<MinFixed>(tables[1], t[lane]);
                const ColorRGBA32 hi = ColourLookup<MaxFixed>(tables[0], t[lane]);
                g[lane] = ColourMix(lo, hi, ColourMixWeight(r[lane]));
            }
        });
    }

    // With one gradient the random value plays no part, so the stage runs with it switched off and
    // no seed is read.
    template<class Time, bool Fixed>
    void ColourRunGradient(const ParticleStore& store, uint32_t* colors, const Time& time, uint32_t offset, const PackedGradient& table)
    {
        ColourRunStage<false>(store, colors, time, offset, [&](const float t[4], const float[4], ColorRGBA32 g[4]) {
            for (int lane = 0; lane < 4; ++lane)
                g[lane] = ColourLookup<Fixed>(table, t[lane]);
        });
    }

    // One batched stage: the gradient's lookup tables built once for the call, then the kernel the
    // mode and the gradients' kinds choose.
    template<class Time>
    void ColourUpdate(const MinMaxGradient& gradient, const ParticleStore& store, uint32_t* colors, const Time& time, uint32_t offset)
    {
        PackedGradient tables[2];
        // This has to come before the kernels run, as the lookups read only these tables. The
        // tables live on the stack for this call, so an edit to the gradient takes effect at the
        // next update.
        gradient.BuildFastGradients(tables);
        const bool maxFixed = gradient.IsMaxGradientFixed();
        const bool minFixed = gradient.IsMinGradientFixed();
        switch (gradient.GetMode())
        {
            case kMinMaxGradientGradient:
                // The runtime kind becomes a template argument here, once per call rather than
                // once per particle.
                if (maxFixed)
                    ColourRunGradient<Time, true>(store, colors, time, offset, tables[0]);
                else
                    ColourRunGradient<Time, false>(store, colors, time, offset, tables[0]);
                return;
            case kMinMaxGradientTwoGradients:
                if (minFixed && maxFixed)
                    ColourRunTwoGradients<Time, true, true>(store, colors, time, offset, tables);
                else if (minFixed)
                    ColourRunTwoGradients<Time, true, false>(store, colors, time, offset, tables);
                else if (maxFixed)
                    ColourRunTwoGradients<Time, false, true>(store, colors, time, offset, tables);
                else
                    ColourRunTwoGradients<Time, false, false>(store, colors, time, offset, tables);
                return;
            default:
                // One colour, two colours, or the gradient at the random value (by its own kind).
                if (gradient.GetMode() == kMinMaxGradientColor)
                {
                    // A plain colour depends on neither time nor random value, so one evaluation
                    // serves the whole buffer. The time functor passed below returns 0, which
                    // avoids computing ages or speeds nobody uses.
                    const ColorRGBA32 g = gradient.Evaluate(0.0f, 0.0f);
                    ColourRunStage<false>(store, colors, [](size_t) { return 0.0f; }, offset,
                                          [&](const float[4], const float[4], ColorRGBA32 out[4]) { std::fill(out, out + 4, g); });
                }
                else
                    ColourRunStage<true>(store, colors, time, offset, [&](const float t[4], const float r[4], ColorRGBA32 g[4]) {
                        // These modes do not use the tables. They may need the random value, which
                        // is why this stage runs with it enabled.
                        gradient.Evaluate4MaxBlendMinBlend(t, r, g);
                    });
                return;
        }
    }

    // The single-particle counterpart of ColourSpeedTime's sum, taken from a record. It uses
    // std::sqrt directly, so its last bits may differ from the batched speed. Velocity (3, 0, 0)
    // plus animated velocity (0, 4, 0) gives 5.
    float ColourRecordSpeed(const ParticleRecord& record)
    {
        float s = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float v = record.velocity[axis] + record.animatedVelocity[axis];
            s += v * v;
        }
        return std::sqrt(s);
    }
}

// ---- colour over lifetime -------------------------------------------------------------------------

ColorModule::ColorModule(MemLabelId label) : gradient(label)
{
    Reset();
}

void ColorModule::Reset()
{
    enabled = false;
    gradient.Reset(kMinMaxGradientGradient);
}

// The enabled switch is not tested here or in UpdateSingle, so calling either applies the gradient
// regardless; the decision belongs to the caller.
void ColorModule::Update(const ParticleStore& store, uint32_t* colors) const
{
    ColourUpdate(gradient, store, colors, ColourAgeTime{store}, kRandomOffset);
}

void ColorModule::UpdateSingle(const ParticleRecord& record, uint32_t& color) const
{
    const float start = record.startLifetime;
    // The age is what has been used up of the lifetime: a start of 4 with 1 remaining gives 0.75.
    // The test avoids dividing by 0.
    const float t = start != 0.0f ? (start - record.remainingLifetime) / start : 0.0f;
    // The same offset as in Update, so a random mode picks the same value for a particle in both
    // paths.
    ColourMultiplySingle(color, gradient.Evaluate(t, ParticleRandom01(record.randomSeed, kRandomOffset)));
}

// The field names and their order make up the serialised layout, so changing either affects data
// already saved.
template<class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(gradient, "gradient");
}

// The template's body is in this source file, so the instantiations other code links against have
// to be made here.
VELTO_INSTANTIATE_TRANSFER_FUNCTION(ColorModule)

// ---- colour by speed ------------------------------------------------------------------------------

ColorBySpeedModule::ColorBySpeedModule(MemLabelId label) : gradient(label)
{
    Reset();
}

void ColorBySpeedModule::Reset()
{
    enabled = false;
    gradient.Reset(kMinMaxGradientGradient);
    range = Vector2f(0.0f, 1.0f);
}

void ColorBySpeedModule::Update(const ParticleStore& store, uint32_t* colors) const
{
    // The functor starts with zeros and is completed by the next line, before the first particle
    // is sampled.
    ColourSpeedTime time{store, 0.0f, 0.0f};
    std::tie(time.scale, time.offset) = RangeToUnitScaleOffset(range.x, range.y);
    ColourUpdate(gradient, store, colors, time, kRandomOffset);
}

void ColorBySpeedModule::UpdateSingle(const ParticleRecord& record, uint32_t& color) const
{
    float scale = 0.0f;
    float offset = 0.0f;
    std::tie(scale, offset) = RangeToUnitScaleOffset(range.x, range.y);
    // Follows the batched mapping step by step, including the limit to [0, 1] on the next line, so
    // both paths read the gradient at nearly the same time.
    float t = offset + scale * ColourRecordSpeed(record);
    t = t < 0.0f ? 0.0f : std::min(t, 1.0f);
    ColourMultiplySingle(color, gradient.Evaluate(t, ParticleRandom01(record.randomSeed, kRandomOffset)));
}

template<class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range", kMetaFlagVectorValue);
    // Speeds are never negative, so neither bound may be. Each component is clamped on its own,
    // and their order is left as it is.
    range.x = ClampNonNegativeFloat(range.x);
    range.y = ClampNonNegativeFloat(range.y);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(ColorBySpeedModule)

// ---- animation bindings ---------------------------------------------------------------------------

namespace
{
    // A row's position is the index that GetFloatValue and SetFloatValue receive, so rows cannot
    // be reordered without changing the constants below.
    const ParticlePropertyPath kColourBindingPaths[ColorModulePropertyBindings::kPropertyCount] = {
        {"ColorModule.enabled", true},
        {"ColorModule.gradient.minColor.r", false},
        {"ColorModule.gradient.minColor.g", false},
        {"ColorModule.gradient.minColor.b", false},
        {"ColorModule.gradient.minColor.a", false},
        {"ColorModule.gradient.maxColor.r", false},
        {"ColorModule.gradient.maxColor.g", false},
        {"ColorModule.gradient.maxColor.b", false},
        {"ColorModule.gradient.maxColor.a", false},
    };

    // The first nine rows follow the same order as the table above, which lets the two modules
    // share ColourGetCommon and ColourSetCommon. The range rows have to stay behind them.
    const ParticlePropertyPath kColourBySpeedBindingPaths[ColorBySpeedModulePropertyBindings::kPropertyCount] = {
        {"ColorBySpeedModule.enabled", true},
        {"ColorBySpeedModule.gradient.minColor.r", false},
        {"ColorBySpeedModule.gradient.minColor.g", false},
        {"ColorBySpeedModule.gradient.minColor.b", false},
        {"ColorBySpeedModule.gradient.minColor.a", false},
        {"ColorBySpeedModule.gradient.maxColor.r", false},
        {"ColorBySpeedModule.gradient.maxColor.g", false},
        {"ColorBySpeedModule.gradient.maxColor.b", false},
        {"ColorBySpeedModule.gradient.maxColor.a", false},
        {"ColorBySpeedModule.range.x", false},
        {"ColorBySpeedModule.range.y", false},
    };

    constexpr uint32_t kColourBindEnabled = 0;
    constexpr uint32_t kColourBindFirstChannel = 1;  // minColor r, g, b, a, then maxColor r, g, b, a
    // Doubles as the end of the colour channels in the shared helpers. For the lifetime module,
    // which has nine properties, it is already past the last index.
    constexpr uint32_t kColourBindRangeX = 9;
    constexpr uint32_t kColourBindRangeY = 10;

    // The switch and the channels, shared by both modules; false for another index.
    bool ColourGetCommon(const ParticleSystemModule& module, const MinMaxGradient& gradient, uint32_t index, float& value)
    {
        // Index 0 is dealt with first, so the unsigned subtraction below cannot wrap. Index 6
        // becomes channel 5, maxColor.g.
        if (index == kColourBindEnabled)
            value = ParticleSwitchToFloat(module.enabled);
        else if (index < kColourBindRangeX)
            value = GetParticleGradientChannel(gradient, index - kColourBindFirstChannel);
        else
            return false;
        return true;
    }

    // Returns false without changing anything when the index is not a shared one, which lets the
    // speed module go on to its range.
    bool ColourSetCommon(ParticleSystem& system, ParticleSystemModule& module, MinMaxGradient& gradient, uint32_t index, float value)
    {
        if (index == kColourBindEnabled)
        {
            // Running jobs may be reading the module, so they are completed before the switch
            // changes. The channel setter is handed the system instead, and no sync is made here
            // for it.
            system.SyncJobs(true);
            module.enabled = ParticleFloatToSwitch(value);
        }
        else if (index < kColourBindRangeX)
            SetParticleGradientChannel(system, gradient, index - kColourBindFirstChannel, value);
        else
            return false;
        return true;
    }
}

void ColorModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kColourBindingPaths, kPropertyCount);
}

float ColorModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const ColorModule& module = system.GetModules().color;
    // An index the helper does not handle leaves this at 0, which is then what the caller reads.
    float value = 0.0f;
    (void)ColourGetCommon(module, module.gradient, index, value);
    return value;
}

void ColorModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    ColorModule& module = system.GetModules().color;
    (void)ColourSetCommon(system, module, module.gradient, index, value);
}

void ColorBySpeedModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kColourBySpeedBindingPaths, kPropertyCount);
}

float ColorBySpeedModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const ColorBySpeedModule& module = system.GetModules().colorBySpeed;
    float value = 0.0f;
    if (ColourGetCommon(module, module.gradient, index, value))
        return value;
    if (index == kColourBindRangeX)
        return module.range.x;
    if (index == kColourBindRangeY)
        return module.range.y;
    return 0.0f;
}

void ColorBySpeedModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    ColorBySpeedModule& module = system.GetModules().colorBySpeed;
    // After this test only indices 9 and 10 remain, so the subscript below is 0 or 1. Any larger
    // index is ignored.
    if (ColourSetCommon(system, module, module.gradient, index, value) || index >= kPropertyCount)
        return;
    // A range component: written with the jobs completed, then both components kept at 0 or more.
    system.SyncJobs(true);
    module.range[int(index - kColourBindRangeX)] = value;
    system.SyncJobs(true);
    // The same limits as in Transfer: animating range.x to -2 leaves it at 0.
    module.range.x = ClampNonNegativeFloat(module.range.x);
    module.range.y = ClampNonNegativeFloat(module.range.y);
}
