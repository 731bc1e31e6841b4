/*
 * Keeps particles as parallel arrays, one per component, so that one index means the same particle
 * in all of them. Optional arrays have a flag each; the Ensure functions set the flag and create
 * the array at the store's current capacity and count, and one shared visitor then lets Reserve,
 * Resize and CopyParticle handle the arrays that are switched on. Bit sets and trail rings are
 * laid out differently, are sized by capacity and are handled next to the visitor calls. Particles
 * are removed by moving the last one into the gap. The functions at the end estimate from the
 * emission settings how many particles to make room for.
 */
#include "Modules/ParticleSystem/Core/ParticleStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/SubEmitterTriggering.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Runtime/Utilities/BitSetWords.h"

namespace
{
    // Growth the store cannot go on without: a failed reservation ends the process as a failed
    // append of the array would.
    template<class Array>
    void CoreReserveArray(Array& array, size_t n)
    {
        if (!array.reserve(n))
            dynamic_array_detail::OutOfMemory(sizeof(typename Array::value_type), n);
    }

    // A new optional array at the store's capacity and particle count, every entry `fill`.
    template<class Array, class T>
    void CoreCreateArray(Array& array, size_t capacity, size_t count, T fill)
    {
        // Reserving first gives the new array the same room as the others, because Resize calls
        // Reserve only when the store's capacity is exceeded.
        CoreReserveArray(array, capacity);
        array.resize_initialized(count, fill);
    }

    // Used where the neutral start value differs per particle, such as a y size that has to match
    // the particle's x size.
    template<class Array>
    void CoreCreateCopy(Array& array, const Array& source, size_t capacity)
    {
        CoreReserveArray(array, capacity);
        array.assign(source.begin(), source.end());
    }

    // A bit set of one bit per particle slot, sized to the capacity and cleared.
    void CoreCreateBits(dynamic_array<uint32_t>& bits, size_t capacity)
    {
        // resize_initialized fills only the entries it adds, so without the clear, words from an
        // earlier use would keep their bits.
        bits.clear();
        bits.resize_initialized(BitSetWordCount(uint32_t(capacity)), 0u);
    }

    // Existing bits stay as they are, added words start at zero, and the set never shrinks.
    void CoreGrowBits(dynamic_array<uint32_t>& bits, size_t capacity)
    {
        const size_t words = BitSetWordCount(uint32_t(capacity));
        if (bits.size() < words)
            bits.resize_initialized(words, 0u);
    }
}

// ---- Trail rings ---------------------------------------------------------------------------------

ParticleTrailRings::ParticleTrailRings(MemLabelId memoryLabel)
    : label(memoryLabel), newest(memoryLabel), oldest(memoryLabel), count(memoryLabel)
{
}

// The points buffer is a raw allocation made by GrowTrailRings with the store's label. Freeing it
// with this label matches because the store's constructor hands its own label on to the rings.
ParticleTrailRings::~ParticleTrailRings() { VELTO_FREE(label, points); }

void ParticleTrailRings::ResetAll()
{
    // The index arrays are sized to the capacity, so this also empties the rings of slots that
    // hold no particle at the moment.
    for (size_t i = 0; i < count.size(); ++i)
        ResetRing(i);
}

// ---- Store ---------------------------------------------------------------------------------------

ParticleStore::ParticleStore(MemLabelId memoryLabel)
    : label(memoryLabel), trailRings(memoryLabel)
{
    // Every array carries the store's label.
    auto labelArray = [memoryLabel](auto& array) { array = std::remove_reference_t<decltype(array)>(memoryLabel); };
    // Each assignment replaces the array with a new empty one, so this belongs in construction,
    // before there are particles to lose.
    for (int c = 0; c < 3; ++c)
    {
        labelArray(position[c]);
        labelArray(velocity[c]);
        labelArray(animatedVelocity[c]);
        labelArray(birthEmitterVelocity[c]);
        labelArray(axisOfRotation[c]);
        labelArray(rotation[c]);
        labelArray(angularVelocity[c]);
        labelArray(size[c]);
        labelArray(sizeMultiplier[c]);
        labelArray(noiseOutputA[c]);
        labelArray(noiseOutputB[c]);
    }
    labelArray(color);
    labelArray(randomSeed);
    labelArray(trailExtra);
    labelArray(ageFraction);
    labelArray(invStartLifetime);
    labelArray(speedModifier);
    labelArray(emitAccumulator[0]);
    labelArray(emitAccumulator[1]);
    labelArray(lightBits);
    labelArray(collisionEvents);
    for (dynamic_array<uint32_t>& list : triggerLists)
        labelArray(list);
    labelArray(triggerBits);
    for (auto& stream : customData)
        for (dynamic_array<float>& component : stream)
            labelArray(component);
}

ParticleStore::~ParticleStore() = default;

// The list of what makes up a particle. A new per-particle array has to be added here under the
// same condition that creates it, or it will miss reserving, resizing and copying and fall out of
// step with the rest. Trail rings and bit sets are left out, so each caller must deal with them
// itself.
template<class Visitor>
void ParticleStore::ForEachParticleArray(Visitor&& visit)
{
    for (int c = 0; c < 3; ++c)
    {
        visit(position[c]);
        visit(velocity[c]);
        visit(animatedVelocity[c]);
    }
    if (hasBirthEmitterVelocity)
        for (int c = 0; c < 3; ++c)
            visit(birthEmitterVelocity[c]);
    if (hasAxisOfRotation)
        for (int c = 0; c < 3; ++c)
            visit(axisOfRotation[c]);
    // The z rotation exists in every store; x and y join it only for 3D rotation.
    visit(rotation[2]);
    if (has3DRotation)
    {
        visit(rotation[0]);
        visit(rotation[1]);
    }
    // The x and y parts need both flags, so whichever of EnsureAngularVelocity and
    // Ensure3DRotation runs second creates them.
    if (hasAngularVelocity)
    {
        visit(angularVelocity[2]);
        if (has3DRotation)
        {
            visit(angularVelocity[0]);
            visit(angularVelocity[1]);
        }
    }
    visit(size[0]);
    if (has3DSize)
    {
        visit(size[1]);
        visit(size[2]);
    }
    if (hasSizeMultiplier)
    {
        visit(sizeMultiplier[0]);
        if (has3DSize)
        {
            visit(sizeMultiplier[1]);
            visit(sizeMultiplier[2]);
        }
    }
    visit(color);
    visit(randomSeed);
    if (hasTrailExtra)
        visit(trailExtra);
    visit(ageFraction);
    visit(invStartLifetime);
    if (hasNoiseOutputA)
        for (int c = 0; c < 3; ++c)
            visit(noiseOutputA[c]);
    if (hasNoiseOutputB)
        for (int c = 0; c < 3; ++c)
            visit(noiseOutputB[c]);
    if (hasSpeedModifier)
        visit(speedModifier);
    // Accumulators at or above the count may still hold data but are skipped, so their length goes
    // stale until EnsureEmitAccumulators brings them back.
    for (int i = 0; i < emitAccumulatorCount; ++i)
        visit(emitAccumulator[i]);
    const bool streams[2] = {hasCustomData1, hasCustomData2};
    for (int s = 0; s < 2; ++s)
        if (streams[s])
            for (dynamic_array<float>& component : customData[s])
                visit(component);
}

void ParticleStore::Reserve(size_t n)
{
    if (GetCapacity() >= n)
        return;
    ForEachParticleArray([n](auto& array) { CoreReserveArray(array, n); });
    // The -1 keeps the current number of points per ring; only the number of rings grows.
    if (hasTrailData)
        GrowTrailRings(n, -1);
    // Bits follow the capacity and not the particle count, which is why Resize has no bit handling
    // of its own.
    if (hasLightBits)
        CoreGrowBits(lightBits, n);
    if (hasTriggerBits)
        CoreGrowBits(triggerBits, n);
}

void ParticleStore::Resize(size_t n)
{
    // Read before the arrays change, since the code below needs to know where the new entries
    // begin.
    const size_t oldCount = GetParticleCount();
    if (n > GetCapacity())
        Reserve(n);
    // New entries have undefined contents here. Only custom data and trail ring indices get start
    // values below, so whoever adds particles must write every other array that is switched on.
    ForEachParticleArray([n](auto& array) { array.resize_uninitialized(n); });
    if (n <= oldCount)
        return;
    const bool streams[2] = {hasCustomData1, hasCustomData2};
    for (int s = 0; s < 2; ++s)
        if (streams[s])
            for (dynamic_array<float>& component : customData[s])
                std::fill(component.begin() + oldCount, component.end(), 0.0f);
    if (hasTrailData)
        for (size_t i = oldCount; i < n; ++i)
        {
            // An empty ring has its newest index one step before its oldest: with 4 points newest
            // is 3, and (3 + 1) % 4 is 0, where oldest stands.
            trailRings.newest[i] = trailRings.maxPoints - 1;
            trailRings.oldest[i] = 0;
            trailRings.count[i] = 0;
        }
}

void ParticleStore::CopyParticle(size_t dst, size_t src)
{
    // Besides saving work, this keeps memcpy below from getting the same range as source and
    // target, which is undefined.
    if (dst == src)
        return;
    ForEachParticleArray([dst, src](auto& array) { array[dst] = array[src]; });
    // Bits are packed several to a word, so they can't be copied as array elements by the visitor.
    if (hasLightBits)
        SetBit(lightBits, dst, GetBit(lightBits, src));
    if (hasTriggerBits)
        SetBit(triggerBits, dst, GetBit(triggerBits, src));
    if (hasTrailData)
    {
        ParticleTrailRings& rings = trailRings;
        rings.newest[dst] = rings.newest[src];
        rings.oldest[dst] = rings.oldest[src];
        rings.count[dst] = rings.count[src];
        // The whole ring is copied, unused points included, so the copied oldest and newest
        // indices stay valid without repacking.
        std::memcpy(rings.GetRing(dst), rings.GetRing(src), rings.maxPoints * ParticleTrailRings::kFloatsPerPoint * sizeof(float));
    }
}

// ---- Optional arrays -----------------------------------------------------------------------------

void ParticleStore::EnsureAxisOfRotation()
{
    if (hasAxisOfRotation)
        return;
    hasAxisOfRotation = true;
    // Existing particles get the y axis, since a zero vector would have no direction.
    const float fill[3] = {0.0f, 1.0f, 0.0f};
    for (int c = 0; c < 3; ++c)
        CoreCreateArray(axisOfRotation[c], GetCapacity(), GetParticleCount(), fill[c]);
}

void ParticleStore::EnsureAngularVelocity()
{
    if (hasAngularVelocity)
        return;
    hasAngularVelocity = true;
    CoreCreateArray(angularVelocity[2], GetCapacity(), GetParticleCount(), 0.0f);
    if (has3DRotation)
    {
        CoreCreateArray(angularVelocity[0], GetCapacity(), GetParticleCount(), 0.0f);
        CoreCreateArray(angularVelocity[1], GetCapacity(), GetParticleCount(), 0.0f);
    }
}

void ParticleStore::Ensure3DRotation()
{
    if (has3DRotation)
        return;
    has3DRotation = true;
    CoreCreateArray(rotation[0], GetCapacity(), GetParticleCount(), 0.0f);
    CoreCreateArray(rotation[1], GetCapacity(), GetParticleCount(), 0.0f);
    // Angular velocity may have been created while only z was needed; its missing x and y parts
    // are added now, because the visitor expects them from here on.
    if (hasAngularVelocity)
    {
        CoreCreateArray(angularVelocity[0], GetCapacity(), GetParticleCount(), 0.0f);
        CoreCreateArray(angularVelocity[1], GetCapacity(), GetParticleCount(), 0.0f);
    }
}

void ParticleStore::Ensure3DSize()
{
    if (has3DSize)
        return;
    has3DSize = true;
    CoreCreateCopy(size[1], size[0], GetCapacity());
    CoreCreateCopy(size[2], size[0], GetCapacity());
    if (hasSizeMultiplier)
    {
        CoreCreateCopy(sizeMultiplier[1], sizeMultiplier[0], GetCapacity());
        CoreCreateCopy(sizeMultiplier[2], sizeMultiplier[0], GetCapacity());
    }
}

void ParticleStore::EnsureSizeMultiplier()
{
    if (hasSizeMultiplier)
        return;
    hasSizeMultiplier = true;
    // Until a size stage runs, the size after the stages is the start size.
    CoreCreateCopy(sizeMultiplier[0], size[0], GetCapacity());
    if (has3DSize)
    {
        CoreCreateCopy(sizeMultiplier[1], size[1], GetCapacity());
        CoreCreateCopy(sizeMultiplier[2], size[2], GetCapacity());
    }
}

void ParticleStore::EnsureBirthEmitterVelocity()
{
    if (hasBirthEmitterVelocity)
        return;
    hasBirthEmitterVelocity = true;
    for (dynamic_array<float>& component : birthEmitterVelocity)
        CoreCreateArray(component, GetCapacity(), GetParticleCount(), 0.0f);
}

void ParticleStore::EnsureNoiseOutputA()
{
    if (hasNoiseOutputA)
        return;
    hasNoiseOutputA = true;
    for (dynamic_array<float>& component : noiseOutputA)
        CoreCreateArray(component, GetCapacity(), GetParticleCount(), 0.0f);
}

void ParticleStore::EnsureNoiseOutputB()
{
    if (hasNoiseOutputB)
        return;
    hasNoiseOutputB = true;
    for (dynamic_array<float>& component : noiseOutputB)
        CoreCreateArray(component, GetCapacity(), GetParticleCount(), 0.0f);
}

void ParticleStore::EnsureSpeedModifier()
{
    if (hasSpeedModifier)
        return;
    hasSpeedModifier = true;
    CoreCreateArray(speedModifier, GetCapacity(), GetParticleCount(), 1.0f);
}

void ParticleStore::EnsureLightBits()
{
    if (hasLightBits)
        return;
    hasLightBits = true;
    CoreCreateBits(lightBits, GetCapacity());
}

void ParticleStore::EnsureTrailRings()
{
    if (hasTrailData)
        return;
    hasTrailData = true;
    GrowTrailRings(GetCapacity(), -1);
    // GrowTrailRings returns early if the buffer already fits, leaving old indices in place, so
    // the rings of the existing particles are emptied here.
    for (size_t i = 0; i < GetParticleCount(); ++i)
    {
        trailRings.newest[i] = trailRings.maxPoints - 1;
        trailRings.oldest[i] = 0;
        trailRings.count[i] = 0;
    }
}

void ParticleStore::EnsureTrailExtra()
{
    if (hasTrailExtra)
        return;
    hasTrailExtra = true;
    CoreCreateArray(trailExtra, GetCapacity(), GetParticleCount(), 0u);
}

void ParticleStore::EnsureCustomData(int stream)
{
    // There are two streams; any other index is ignored without an error.
    if (stream < 0 || stream > 1)
        return;
    bool& flag = stream == 0 ? hasCustomData1 : hasCustomData2;
    if (flag)
        return;
    flag = true;
    for (dynamic_array<float>& component : customData[stream])
        CoreCreateArray(component, GetCapacity(), GetParticleCount(), 0.0f);
}

void ParticleStore::EnsureEmitAccumulators(int n)
{
    n = std::clamp(n, 0, 2);
    // An accumulator kept from an earlier, larger count has fallen behind the other arrays: it
    // catches up, its new entries 0.
    for (int i = emitAccumulatorCount; i < n; ++i)
    {
        CoreReserveArray(emitAccumulator[i], GetCapacity());
        emitAccumulator[i].resize_initialized(GetParticleCount(), 0.0f);
    }
    // A smaller n only lowers the count. The arrays above it keep their memory but no longer
    // follow the store.
    emitAccumulatorCount = n;
}

void ParticleStore::SetTriggerBits(bool on)
{
    if (on == hasTriggerBits)
        return;
    hasTriggerBits = on;
    // Switching on starts with all bits cleared, and switching off gives the memory back.
    if (on)
        CoreCreateBits(triggerBits, GetCapacity());
    else
        triggerBits.clear_dealloc();
}

void ParticleStore::SetCollectCollisionEvents(bool on)
{
    if (on == collectCollisionEvents)
        return;
    collectCollisionEvents = on;
    // Events already gathered are dropped, so none of them turns up when collecting is switched on
    // again.
    if (!on)
        collisionEvents.clear();
}

// ---- Trail ring growth ---------------------------------------------------------------------------

void ParticleStore::GrowTrailRings(size_t n, int64_t m)
{
    ParticleTrailRings& rings = trailRings;
    // A negative m keeps the current ring length but at least 4 points: 0 becomes 4, 16 stays 16.
    // An m that is given must be at least 1, because points - 1 is used as an index.
    const uint64_t points = m < 0 ? std::max<uint64_t>(rings.maxPoints, 4) : uint64_t(m);
    if (rings.newest.size() < n)
    {
        rings.newest.resize_initialized(n, points - 1);
        rings.oldest.resize_initialized(n, 0);
        rings.count.resize_initialized(n, 0);
    }
    // A new ring length forces a rebuild even with enough rings, because ring i starts at i *
    // maxPoints. The new buffer holds exactly n rings, so n must cover every particle in use.
    if (rings.capacity >= n && points == rings.maxPoints)
        return;

    const size_t floatsPerRing = size_t(points) * ParticleTrailRings::kFloatsPerPoint;
    // The minimum of one float avoids a request for zero bytes when n is 0.
    float* buffer = static_cast<float*>(VELTO_MALLOC_ALIGNED(label, std::max<size_t>(n * floatsPerRing, 1) * sizeof(float), 4));
    const uint64_t oldPoints = rings.maxPoints;
    // Rings past the old capacity have no points in the old buffer and start empty.
    const size_t keptRings = std::min<size_t>(n, size_t(rings.capacity));
    for (size_t i = 0; i < n; ++i)
    {
        uint64_t count = i < keptRings ? rings.count[i] : 0;
        // A ring shrunk below its count keeps its newest points.
        const uint64_t skip = count > points ? count - points : 0;
        count -= skip;
        for (uint64_t j = 0; j < count; ++j)
        {
            // Unrolls the ring so its oldest kept point lands in slot 0. With 8 old points, oldest
            // 5 and count 6, shrinking to 4 skips 2 and reads slots 7, 0, 1, 2 into 0 to 3; then
            // count is 4, oldest 0 and newest 3.
            const uint64_t from = (rings.oldest[i] + skip + j) % oldPoints;
            std::memcpy(buffer + i * floatsPerRing + j * ParticleTrailRings::kFloatsPerPoint,
                        rings.points + (i * oldPoints + from) * ParticleTrailRings::kFloatsPerPoint,
                        ParticleTrailRings::kFloatsPerPoint * sizeof(float));
        }
        rings.count[i] = count;
        rings.oldest[i] = 0;
        rings.newest[i] = count == 0 ? points - 1 : count - 1;
    }
    // The old buffer and the old ring length are needed until the last ring is copied, so they are
    // replaced only now.
    VELTO_FREE(label, rings.points);
    rings.points = buffer;
    rings.capacity = n;
    rings.maxPoints = points;
}

// ---- Removal -------------------------------------------------------------------------------------

void ParticleStore::KillParticle(ParticleUpdateContext& context, size_t index, size_t& count)
{
    // Every death sub-emitter fires with its own counting state, all seeded alike from the
    // particle's seed, so they draw the same sequence.
    if (context.state != nullptr)
        for (size_t i = 0; i < context.subEmitterCountOfKind[kSubEmitterDeath]; ++i)
        {
            // This has to come before the removal below, while index still refers to the dying
            // particle's data.
            EmissionState random = MakeSubEmitterEmissionState(*context.state, randomSeed[index]);
            TriggerSubEmitter(random, context, *this, kSubEmitterDeath, i, index, 0.0f, 0.0f, 1.0f, 0.0f);
        }
    // Needs a count of at least 1. With 5 particles, killing index 1 moves particle 4 there and
    // leaves 4, so order is not kept and a loop must look at the same index again. The arrays keep
    // their length; only the caller's count drops, and the caller has to resize afterwards.
    const size_t last = count - 1;
    if (index != last)
        CopyParticle(index, last);
    count = last;
}

// ---- Capacity estimate ---------------------------------------------------------------------------

void GetEmissionCapacityInput(const ParticleModuleBlock& modules, ParticleEmissionCapacityInput& out)
{
    // Counts beyond any capacity are held at a value every integer conversion can take.
    constexpr float kLargestBurstCount = 1e9f;
    const EmissionModule& emission = modules.emission;
    // Uses the upper end of both ranges. Adding them counts the distance rate as if the emitter
    // moved one unit per second.
    out.maxRate = emission.rateOverTime.GetValueRange().second + emission.rateOverDistance.GetValueRange().second;
    out.bursts.clear();
    // The clamp keeps the loop inside the fixed burst array, whatever count is stored.
    const int32_t active = std::clamp(emission.m_BurstCount, 0, EmissionModule::kMaxBursts);
    for (int32_t i = 0; i < active; ++i)
    {
        const ParticleSystemEmissionBurst& burst = emission.m_Bursts[i];
        out.bursts.push_back(ParticleBurstSpan{burst.time, std::min(burst.countCurve.scalar, kLargestBurstCount)});
    }
}

// Finds the most burst particles alive together by starting a window of maxLifetime at each burst.
// Bursts of 10, 20 and 30 at times 0, 1 and 3 with lifetime 2 give 30, 50 and 30, so the result is
// 50. Only later entries are added, so the list has to be sorted by time. An empty list gives 0.
int64_t LargestParticleBurstSum(const ParticleBurstSpan* bursts, size_t count, float maxLifetime)
{
    int64_t largest = 0;
    for (size_t i = 0; i < count; ++i)
    {
        int64_t sum = int64_t(bursts[i].count);
        for (size_t k = i + 1; k < count; ++k)
            if (bursts[k].time <= bursts[i].time + maxLifetime)
                sum += int64_t(bursts[k].count);
        largest = std::max(largest, sum);
    }
    return largest;
}

size_t CombineParticleCapacity(float maxLifetime, float maxRate, int64_t burstSum, int32_t maxNumParticles)
{
    constexpr double kCap = 50000.0;
    double continuous = std::ceil(double(maxLifetime) * double(maxRate));
    // An infinite lifetime times a zero rate gives NaN, which fails every comparison, so the
    // negated test catches it where continuous <= 0 would not.
    if (!(continuous > 0.0))
        continuous = 0.0;   // also NaN
    // Capping while still in double also brings an infinite product down to a value that converts
    // to an integer.
    double estimate = std::min(continuous + double(std::max<int64_t>(burstSum, 0)), kCap);
    estimate = std::min(estimate, double(std::max(maxNumParticles, 0)));
    const size_t particles = size_t(estimate);
    // Rounds up to a multiple of 32: lifetime 5, rate 10 and a burst sum of 50 give 100, which
    // becomes 128. The result can thus exceed maxNumParticles and must not serve as the particle
    // limit.
    return (particles + 31) & ~size_t(31);
}

size_t EstimateParticleCapacity(const ParticleModuleBlock& modules)
{
    // The longest possible lifetime is used for both the continuous part and the burst windows,
    // which leans the estimate high. A low result is no error, since Resize reserves more when
    // needed.
    const float maxLifetime = modules.initial.startLifetime.GetValueRange().second;
    ParticleEmissionCapacityInput emission;
    GetEmissionCapacityInput(modules, emission);
    const int64_t bursts = LargestParticleBurstSum(emission.bursts.data(), emission.bursts.size(), maxLifetime);
    return CombineParticleCapacity(maxLifetime, emission.maxRate, bursts, modules.initial.maxNumParticles);
}
