/*
 * Turns a step of the emission cycle into a number of particles, and stores, checks and animates
 * the settings behind that number. A count takes the rate at the step's end times its length, adds
 * the fraction left over from the previous count, and adds the bursts whose times fall in the
 * step. The carry, the interval and the random generator travel in an EmissionState that the
 * counting methods change, so the order of calls and draws affects later results. Loading and
 * animation writes clamp values as they come in, and the counting relies on those ranges. Older
 * stored layouts are converted at the end of the transfers.
 */
#include "Modules/ParticleSystem/ParticleModules/EmissionModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    // Repeat intervals are divisors in CountBursts, so both floors keep them above 0.
    constexpr float kEmissionMinRepeatInterval = 0.0001f;   // after every transfer and write
    constexpr float kEmissionCheckedRepeatInterval = 0.01f; // after the consistency check
    // Burst windows exclude their end, and CheckConsistency can move a burst to exactly the
    // duration. With a duration of 5, a tail window ending at 5 would miss a burst at 5, while one
    // ending at 5.0001 includes it.
    constexpr float kEmissionWrapTailEnd = 0.0001f;         // a wrapping step's tail reaches past the end

    // Written as v >= minimum so that NaN, which fails the comparison, also becomes the minimum.
    inline float EmissionClampRepeatInterval(float v) { return v >= kEmissionMinRepeatInterval ? v : kEmissionMinRepeatInterval; }
    inline int32_t EmissionClampBurstCount(int32_t v) { return ClampIntRange(v, EmissionModule::kMaxBursts); }

    // The active slots as a list for the kinds that only visit them (type tree, write, remapping);
    // it owns nothing.
    struct EmissionBurstSlots
    {
        typedef ParticleSystemEmissionBurst value_type;
        // Points into the module's own m_Bursts, so a view must not outlive the call that builds
        // it.
        ParticleSystemEmissionBurst* first;
        size_t count;

        size_t size() const { return count; }
        const ParticleSystemEmissionBurst* data() const { return first; }
        ParticleSystemEmissionBurst* begin() { return first; }
        ParticleSystemEmissionBurst* end() { return first + count; }
    };

    // Adds amount to the carry: the whole particles are the result, the fraction stays. A total that
    // is not above 0 (or NaN) gives none, one beyond the count's range saturates without a carry.
    uint64_t EmissionTakeWhole(EmissionState& state, float amount)
    {
        // The interval comes from this step's amount alone, without the carry. An amount of 4
        // gives 0.25; the lower limit keeps an amount of 0 from dividing by zero and gives 1.
        state.interval = amount < 0.0001f ? 1.0f : 1.0f / amount;
        const float total = state.carry + amount;
        if (!(total > 0.0f))
        {
            state.carry = 0.0f;
            return 0;
        }
        // The bound is 2^64. Converting a float at or above it to uint64_t is undefined, so the
        // test has to come before the cast.
        if (!(total < 18446744073709551616.0f))
        {
            state.carry = 0.0f;
            return UINT64_MAX;
        }
        const uint64_t whole = uint64_t(total);
        // With a carry of 0.75 and an amount of 2.5 the total is 3.25: 3 particles are returned
        // and 0.25 is kept. Dropping the fraction would make low rates emit nothing at short
        // steps, since 10 per second over 0.02 s is only 0.2 of a particle.
        state.carry = total - float(whole);
        return whole;
    }
}

// Serialises the view as an array, so TransferBursts can hand it over under the same name as the
// list that the reading kinds use.
template<>
struct SerializeTraits<EmissionBurstSlots> : SerializeTraitsArray<EmissionBurstSlots> {};

// ---- counting state -------------------------------------------------------------------------------

void EmissionState::Restart(uint32_t seed)
{
    interval = 0.0f;
    carry = 0.0f;
    SeedParticleXorshift(random, seed);
}

uint32_t EmissionState::Next() { return StepParticleXorshift(random); }

// The result is a separate copy: draws and carry made on it reach the playback state only through
// StoreTo, which must keep the same slot order.
EmissionState EmissionState::LoadFrom(const PlaybackState& state)
{
    EmissionState loaded;
    loaded.interval = state.emissionCarry[0];
    loaded.carry = state.emissionCarry[1];
    std::copy(state.emissionRandom, state.emissionRandom + 4, loaded.random);
    return loaded;
}

void EmissionState::StoreTo(PlaybackState& state) const
{
    state.emissionCarry[0] = interval;
    state.emissionCarry[1] = carry;
    std::copy(random, random + 4, state.emissionRandom);
}

// ---- bursts ---------------------------------------------------------------------------------------

void ParticleSystemEmissionBurst::Reset()
{
    time = 0.0f;
    countCurve.Reset(kMinMaxCurveScalar, 30.0f);
    cycleCount = 1;
    repeatInterval = 0.01f;
}

// The number of draws depends on the curve's mode, so changing a burst from a constant to a range
// shifts the random values of the bursts and counts after it.
int32_t ParticleSystemEmissionBurst::EvaluateCount(EmissionState& state, float u) const
{
    int32_t count = 0;
    switch (countCurve.GetMode())
    {
        case kMinMaxCurveScalar:
            // The fraction is cut off, not rounded: 30.9 gives 30 particles.
            count = TruncateToInt32Saturated(countCurve.scalar);
            break;
        case kMinMaxCurveTwoScalars:
        {
            const int32_t a = TruncateToInt32Saturated(countCurve.minScalar);
            const int32_t b = TruncateToInt32Saturated(countCurve.scalar);
            // Unsigned arithmetic keeps the span from overflowing when the two constants lie far
            // apart, and min and max accept them in either order. Constants 5 and 8 give lo 5 and
            // span 4; a draw of 10 then gives 5 + 10 % 4 = 7.
            const uint32_t lo = uint32_t(std::min(a, b));
            const uint32_t span = uint32_t(std::max(a, b)) - lo + 1u;
            const uint32_t w = state.Next();
            // A span of the whole 32-bit range wraps to 0: every value is in it.
            count = int32_t(lo + (span != 0u ? w % span : w));
            break;
        }
        default:
        {
            // Both curve modes take the draw, even where a single curve has no range to choose
            // from.
            const float r = ParticleRandomBitsTo01(state.Next());
            count = TruncateToInt32Saturated(countCurve.Evaluate(u, r));
            break;
        }
    }
    // A curve may dip below 0; a firing never takes particles away.
    return count > 0 ? count : 0;
}

template<class TransferFunction>
void ParticleSystemEmissionBurst::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferNonNegativeFloat(time, "time", transfer);
    transfer.Transfer(countCurve, "countCurve");
    ClampCurveAtLeastZero(countCurve);
    TransferNonNegativeInt(cycleCount, "cycleCount", transfer);
    TransferAndClamp(repeatInterval, "repeatInterval", transfer, EmissionClampRepeatInterval);
    // Runs after the current fields, so the old pair replaces whatever countCurve held. Stored
    // counts of 10 and 20 become a range with minScalar 10 and scalar 20. The counts are unsigned,
    // so they need no clamp at zero.
    if (transfer.IsOldVersion(1))
    {
        uint32_t minCount = 0;
        uint32_t maxCount = 0;
        transfer.Transfer(minCount, "minCount");
        transfer.Transfer(maxCount, "maxCount");
        if (minCount == maxCount)
            countCurve.Reset(kMinMaxCurveScalar, float(minCount));
        else
        {
            countCurve.Reset(kMinMaxCurveTwoScalars, float(maxCount));
            countCurve.minScalar = float(minCount);
            // minScalar is written directly after Reset, so the curve's derived form has to be
            // rebuilt from the final values.
            countCurve.RebuildOptimized();
        }
    }
}

// The template's body is in this .cpp, so other translation units depend on the instantiations
// made here.
VELTO_INSTANTIATE_TRANSFER_FUNCTION(ParticleSystemEmissionBurst)

// ---- module ---------------------------------------------------------------------------------------

EmissionModule::EmissionModule(MemLabelId label)
    : rateOverTime(label)
    , rateOverDistance(label)
    , m_Bursts{ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label),
               ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label),
               ParticleSystemEmissionBurst(label), ParticleSystemEmissionBurst(label)}
{
    // The initialisers name all eight slots so that each one gets the label; a slot left out would
    // be default-constructed with kMemParticles. Raising kMaxBursts therefore means extending that
    // list.
    Reset();
}

void EmissionModule::Reset()
{
    enabled = true;
    rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    rateOverDistance.Reset(kMinMaxCurveScalar, 0.0f);
    m_BurstCount = 0;
    for (ParticleSystemEmissionBurst& burst : m_Bursts)
        burst.Reset();
}

void EmissionModule::CheckConsistency(float duration)
{
    // Covers the inactive slots too, because an animated m_BurstCount can bring them into use
    // later.
    for (ParticleSystemEmissionBurst& burst : m_Bursts)
    {
        if (burst.time > duration)
            burst.time = duration;
        // Comes after the upper limit so that 0 wins when the duration itself is negative.
        if (burst.time < 0.0f)
            burst.time = 0.0f;
        burst.repeatInterval = std::max(burst.repeatInterval, kEmissionCheckedRepeatInterval);
    }
}

int64_t EmissionModule::CountBursts(EmissionState& state, bool repeatsAllowed, float duration, float from, float to) const
{
    // Clamped again because the count is a public field, and a value outside 0 to 8 would run past
    // the slots.
    const int32_t active = EmissionClampBurstCount(m_BurstCount);
    if (active == 0)
        return 0;
    // All bursts of the call read their count curves at the end of the window, not at their own
    // times.
    const float u = to / duration;
    int64_t sum = 0;
    for (int32_t i = 0; i < active; ++i)
    {
        const ParticleSystemEmissionBurst& burst = m_Bursts[i];
        // The half-open window gives a burst on a step boundary to exactly one step: time 2 is
        // skipped by [1.9, 2) and fires in [2, 2.1). An empty window fires nothing.
        bool fires = from <= burst.time && burst.time < to;
        // Repeats are looked for only once the first firing lies before the window; a burst at
        // exactly `from` has already matched above.
        if (!fires && repeatsAllowed && burst.cycleCount != 1 && burst.time < from)
        {
            // A repeat time time + k * repeatInterval lies in (from, to].
            const float k0 = (from - burst.time) / burst.repeatInterval;
            // k0 and k1 are the window's ends measured in repeat intervals since the first firing.
            // With time 1 and interval 0.5, the window 1.9 to 2.1 gives 1.8 and 2.2; the whole
            // part goes from 1 to 2, so the repeat at 2.0 fires. Several repeats inside one window
            // still count as one firing.
            const float k1 = (to - burst.time) / burst.repeatInterval;
            // Firings are numbered from 0, so three cycles end with k = 2. A window starting at k0
            // = 1.8 can still reach that last one, while one starting at 2 or later is finished. A
            // cycle count of 0 skips the limit.
            if (burst.cycleCount == 0 || k0 < float(int64_t(burst.cycleCount) - 1))
                fires = std::trunc(k1) > std::trunc(k0);
        }
        // Only a burst that fires may draw, and slots are visited in order, so the draws of a step
        // follow from which bursts fire in it.
        if (fires)
            sum += burst.EvaluateCount(state, u);
    }
    // At most eight 32-bit counts are added, which cannot overflow 64 bits.
    return sum;
}

uint64_t EmissionModule::EmitOverTime(EmissionState& state, uint64_t& continuous, float prev, float cur, float duration) const
{
    // Drawn before the rate is tested, so switching the rate between 0 and a positive value does
    // not shift the draws that the bursts take.
    const uint32_t drawn = state.Next();
    const float p = prev > 0.0f ? prev : 0.0f; // NaN too
    const float c = cur > 0.0f ? cur : 0.0f;
    float amount = 0.0f;
    if (rateOverTime.scalar > 0.0f)
    {
        // The rate at the end of each piece of the step, both with the one random value.
        const float r = ParticleRandomBitsTo01(drawn);
        auto rateAt = [&](float t) { return std::max(0.0f, rateOverTime.Evaluate(t / duration, r)); };
        // A wrapping step is split at the cycle's end. With duration 5, prev 4.9, cur 0.1 and a
        // constant rate of 10, the pieces are 0.1 x 10 and 0.1 x 10, about 2 particles together.
        if (c >= p)
            amount = (c - p) * rateAt(c);
        else
            amount = c * rateAt(c) + (duration - p) * rateAt(duration);
    }
    int64_t bursts = 0;
    if (c >= p)
        bursts = CountBursts(state, true, duration, p, c);
    else
    {
        // The start of the new cycle is counted before the tail of the old one, which also fixes
        // the order of their draws. The tail is counted without repeats, so only first firings
        // count there.
        bursts = CountBursts(state, true, duration, 0.0f, c);
        bursts += CountBursts(state, false, duration, p, duration + kEmissionWrapTailEnd);
    }
    // Called even for an amount of 0: the carry then stays for a later step and the interval
    // becomes 1. Bursts are whole numbers and bypass the carry.
    continuous = EmissionTakeWhole(state, amount);
    // EvaluateCount never returns a negative count, so the sum converts to unsigned unchanged.
    const uint64_t burstCount = uint64_t(bursts);
    // Tests the room left before adding, so the total stops at UINT64_MAX instead of wrapping to a
    // small number.
    return continuous > UINT64_MAX - burstCount ? UINT64_MAX : continuous + burstCount;
}

uint64_t EmissionModule::EmitOverDistance(EmissionState& state, const Vector3f& velocity, float t, float dt, float duration) const
{
    if (rateOverDistance.scalar == 0.0f)
        return 0;
    // Unlike EmitOverTime, this draws only when the rate is in use.
    const float r = ParticleRandomBitsTo01(state.Next());
    const float perUnit = std::max(0.0f, rateOverDistance.Evaluate(t / duration, r));
    // A rate of 2 per unit at speed 3 over 0.5 s adds 3 particles. When the same state is passed
    // here after EmitOverTime, both share one carry and this call's interval replaces the earlier
    // one.
    return EmissionTakeWhole(state, perUnit * dt * Magnitude(velocity));
}

template<class TransferFunction>
void EmissionModule::TransferBursts(TransferFunction& transfer)
{
    if constexpr (!std::is_same_v<TransferFunction, StreamReadTransfer> && !std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Only the active slots are written, so settings in the slots beyond the count are not
        // stored.
        EmissionBurstSlots slots{m_Bursts, size_t(EmissionClampBurstCount(m_BurstCount))};
        transfer.Transfer(slots, "m_Bursts");
    }
    else
    {
        // The stored list goes through a list of its own: slots beyond the eight have no place and
        // are dropped. A count that names more slots than were read is lowered to them. A cycle
        // count of -1 survives only when the data holds no list at all (every read clamps it).
        dynamic_array<ParticleSystemEmissionBurst> stored(kMemTempAlloc);
        // One marked element tells data without a list apart from data with an empty one. The
        // first leaves slots and count as they are; the second goes on and lowers the count to 0.
        stored.resize(1);
        stored[0].cycleCount = -1;
        transfer.Transfer(stored, "m_Bursts");
        if (stored.size() == 1 && stored[0].cycleCount == -1)
            return;
        const int32_t read = int32_t(std::min<size_t>(stored.size(), size_t(kMaxBursts)));
        for (int32_t i = 0; i < read; ++i)
            m_Bursts[i] = stored[size_t(i)];
        // Needs m_BurstCount to have been transferred already: a stored count of 5 with a list of
        // 3 ends as 3. Slots past the list keep their earlier contents.
        m_BurstCount = std::min(m_BurstCount, read);
    }
}

template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(4);
    TransferEnabled(transfer);
    transfer.Transfer(rateOverTime, "rateOverTime");
    ClampCurveAtLeastZero(rateOverTime);
    transfer.Transfer(rateOverDistance, "rateOverDistance");
    ClampCurveAtLeastZero(rateOverDistance);
    // Must come before TransferBursts, which uses the count to size the written list and to limit
    // the read one.
    TransferAndClamp(m_BurstCount, "m_BurstCount", transfer, EmissionClampBurstCount);
    transfer.Align();
    TransferBursts(transfer);
    transfer.Align();

    // The conversions follow the current fields and overwrite them, and later blocks overwrite
    // earlier ones, so their order matters.
    if (transfer.IsOldVersion(2))
    {
        // One rate curve; a type other than 0 made it a rate over distance, without bursts.
        int32_t type = 0;
        transfer.Transfer(type, "m_Type");
        // The old curve goes to one rate and the other is set to 0 below; otherwise the default of
        // 10 per second could remain next to a rate over distance.
        MinMaxCurve& rate = type != 0 ? rateOverDistance : rateOverTime;
        transfer.Transfer(rate, "rate");
        ClampCurveAtLeastZero(rate);
        (type != 0 ? rateOverTime : rateOverDistance).Reset(kMinMaxCurveScalar, 0.0f);
        if (type != 0)
            m_BurstCount = 0;
    }
    char name[16];
    if (transfer.IsOldVersion(3))
    {
        // Four bursts kept their counts as ints and their times as floats.
        for (int i = 0; i < 4; ++i)
        {
            int32_t count = 0;
            int32_t countMax = 0;
            std::snprintf(name, sizeof(name), "cnt%d", i);
            transfer.Transfer(count, name);
            std::snprintf(name, sizeof(name), "cntmax%d", i);
            transfer.Transfer(countMax, name);
            MinMaxCurve& curve = m_Bursts[i].countCurve;
            // Equal counts become a constant, which makes no draw when the burst fires; unequal
            // ones become a range from `count` to `countMax`.
            if (count == countMax)
                curve.Reset(kMinMaxCurveScalar, float(count));
            else
            {
                curve.Reset(kMinMaxCurveTwoScalars, float(countMax));
                curve.minScalar = float(count);
                curve.RebuildOptimized();
            }
        }
        for (int i = 0; i < 4; ++i)
        {
            std::snprintf(name, sizeof(name), "time%d", i);
            transfer.Transfer(m_Bursts[i].time, name);
            m_Bursts[i].time = std::max(m_Bursts[i].time, 0.0f);
        }
    }
    // Has to stay after the version 3 block. That block also runs for this data, and without a
    // stored maximum it would turn a count of 30 into a range between 30 and 0; the single count
    // here replaces it with a constant.
    if (transfer.IsOldVersion(1))
    {
        // The oldest data had one count per burst.
        for (int i = 0; i < 4; ++i)
        {
            int32_t count = 0;
            std::snprintf(name, sizeof(name), "cnt%d", i);
            transfer.Transfer(count, name);
            m_Bursts[i].countCurve.Reset(kMinMaxCurveScalar, float(count));
        }
    }
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(EmissionModule)

// ---- animation bindings ---------------------------------------------------------------------------

namespace
{
    // A path's position is the index that GetFloatValue and SetFloatValue receive, so the order
    // must match EmissionBindingIndex entry by entry.
    const ParticlePropertyPath kEmissionBindingPaths[EmissionModulePropertyBindings::kPropertyCount] = {
        {"EmissionModule.enabled", true},
        {"EmissionModule.rateOverTime.scalar", false},
        {"EmissionModule.rateOverTime.minScalar", false},
        {"EmissionModule.rateOverDistance.scalar", false},
        {"EmissionModule.rateOverDistance.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[0].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[0].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[1].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[1].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[2].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[2].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[3].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[3].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[4].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[4].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[5].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[5].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[6].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[6].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[7].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[7].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[0].time", false},
        {"EmissionModule.m_Bursts.Array.data[1].time", false},
        {"EmissionModule.m_Bursts.Array.data[2].time", false},
        {"EmissionModule.m_Bursts.Array.data[3].time", false},
        {"EmissionModule.m_Bursts.Array.data[4].time", false},
        {"EmissionModule.m_Bursts.Array.data[5].time", false},
        {"EmissionModule.m_Bursts.Array.data[6].time", false},
        {"EmissionModule.m_Bursts.Array.data[7].time", false},
        {"EmissionModule.m_Bursts.Array.data[0].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[1].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[2].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[3].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[4].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[5].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[6].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[7].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[0].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[1].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[2].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[3].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[4].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[5].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[6].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[7].repeatInterval", false},
        {"EmissionModule.m_BurstCount", false},
    };

    // Each group starts where the one before ends: 1 switch, 10 curves with 2 values each up to
    // 20, then 8 times from 21, 8 cycle counts from 29, 8 intervals from 37 and the burst count at
    // 45. A new group moves all those after it, and kPropertyCount with them.
    enum EmissionBindingIndex : uint32_t
    {
        kEmissionBindEnabled = 0,
        kEmissionBindFirstCurve = 1,          // scalar, minScalar of rateOverTime, rateOverDistance, then each slot's count
        kEmissionBindFirstTime = 21,
        kEmissionBindFirstCycleCount = 29,
        kEmissionBindFirstRepeatInterval = 37,
        kEmissionBindBurstCount = 45,
    };

    // Valid for indices 1 to 20 only; index 0 would wrap around in the unsigned subtraction. Index
    // 10 gives (10 - 1) / 2 = 4, the count curve of slot 2, and the odd remainder selects its
    // minScalar. Being a template, it serves the const getter and the writing setter alike.
    template<class Module>
    auto* EmissionCurveOf(Module& module, uint32_t index)
    {
        const uint32_t curve = (index - kEmissionBindFirstCurve) / 2;
        return curve == 0 ? &module.rateOverTime : curve == 1 ? &module.rateOverDistance : &module.m_Bursts[curve - 2].countCurve;
    }
}

void EmissionModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kEmissionBindingPaths, kPropertyCount);
}

float EmissionModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const EmissionModule& module = system.GetModules().emission;
    if (index == kEmissionBindEnabled)
        return ParticleSwitchToFloat(module.enabled);
    // The tests run in ascending order and each relies on the earlier ones having returned, so a
    // range needs only its upper bound.
    if (index < kEmissionBindFirstTime)
    {
        const MinMaxCurve* curve = EmissionCurveOf(module, index);
        return (index - kEmissionBindFirstCurve) % 2 == 0 ? curve->scalar : curve->minScalar;
    }
    if (index < kEmissionBindFirstCycleCount)
        return module.m_Bursts[index - kEmissionBindFirstTime].time;
    if (index < kEmissionBindFirstRepeatInterval)
        return float(module.m_Bursts[index - kEmissionBindFirstCycleCount].cycleCount);
    if (index < kEmissionBindBurstCount)
        return module.m_Bursts[index - kEmissionBindFirstRepeatInterval].repeatInterval;
    if (index == kEmissionBindBurstCount)
        return float(module.m_BurstCount);
    // An index past the table reads as 0, matching the setter, which ignores it.
    return 0.0f;
}

void EmissionModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    // Rejected up front because the last branch below takes whatever is left as the burst count.
    if (index >= kPropertyCount)
        return;
    EmissionModule& module = system.GetModules().emission;
    if (index >= kEmissionBindFirstCurve && index < kEmissionBindFirstTime)
    {
        // Stored (and rebuilt after a scalar) with the jobs completed, then the non-negative clamp.
        MinMaxCurve& curve = *EmissionCurveOf(module, index);
        if ((index - kEmissionBindFirstCurve) % 2 == 0)
            SetParticleCurveScalar(system, curve, value, nullptr);
        else
            SetParticleCurveMinScalar(system, curve, value, nullptr);
        ClampCurveAtLeastZero(curve);
        return;
    }
    // The plain fields are written directly, so the jobs are completed first. The curve branch has
    // returned by now, its helpers having done this themselves.
    system.SyncJobs(true);
    if (index == kEmissionBindEnabled)
        module.enabled = ParticleFloatToSwitch(value);
    else if (index < kEmissionBindFirstCycleCount)
        module.m_Bursts[index - kEmissionBindFirstTime].time = ClampNonNegativeFloat(value);
    else if (index < kEmissionBindFirstRepeatInterval)
        module.m_Bursts[index - kEmissionBindFirstCycleCount].cycleCount = ClampNonNegativeInt(TruncateToInt32Saturated(value));
    else if (index < kEmissionBindBurstCount)
        module.m_Bursts[index - kEmissionBindFirstRepeatInterval].repeatInterval = EmissionClampRepeatInterval(value);
    else
        module.m_BurstCount = EmissionClampBurstCount(TruncateToInt32Saturated(value));
}
