// The particle store: which arrays exist and how they are filled, growth, copying and removal of
// particles, the trail rings, and the capacity a system reserves.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"

namespace
{
    // A store of `count` particles whose every float of particle i and array number a is i + a / 100.
    void StoreFillNumbered(ParticleStore& store, size_t count)
    {
        store.Reserve(count);
        store.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                store.position[c][i] = float(i) + 0.01f * float(c);
                store.velocity[c][i] = float(i) + 0.1f + 0.01f * float(c);
            }
            store.size[0][i] = float(i) + 0.5f;
            store.rotation[2][i] = float(i) + 0.25f;
            store.randomSeed[i] = uint32_t(1000 + i);
            store.color[i] = uint32_t(0xFF000000u + i);
            store.ageFraction[i] = float(i);
            store.invStartLifetime[i] = 1.0f / float(i + 1);
        }
    }

    // Writes point j of particle i's ring as (i, j, 0, 1) at ring slot `slot`.
    void StoreWritePoint(ParticleStore& store, size_t i, size_t slot, float label)
    {
        float* point = store.trailRings.GetRing(i) + slot * ParticleTrailRings::kFloatsPerPoint;
        point[0] = float(i);
        point[1] = label;
        point[2] = 0.0f;
        point[3] = 1.0f;
    }

    float StorePointLabel(const ParticleStore& store, size_t i, size_t slot)
    {
        return store.trailRings.GetRing(i)[slot * ParticleTrailRings::kFloatsPerPoint + 1];
    }
}

TEST(ParticleStore, AStoreThatNeededNoOptionsHoldsOnlyTheNineAttributes)
{
    ParticleStore store(kMemParticles);
    store.Reserve(40);
    store.Resize(10);
    EXPECT_EQ(10u, store.GetParticleCount());
    EXPECT_GE(store.GetCapacity(), 40u);
    EXPECT_EQ(1, store.userCount.load());

    const std::vector<const dynamic_array<float>*> present = {
        &store.position[0], &store.position[1], &store.position[2], &store.velocity[0], &store.velocity[1],
        &store.velocity[2], &store.animatedVelocity[0], &store.animatedVelocity[1], &store.animatedVelocity[2],
        &store.rotation[2], &store.size[0], &store.ageFraction, &store.invStartLifetime};
    for (const dynamic_array<float>* array : present)
        EXPECT_EQ(10u, array->size());
    EXPECT_EQ(10u, store.color.size());
    EXPECT_EQ(10u, store.randomSeed.size());

    std::vector<const dynamic_array<float>*> absent = {&store.rotation[0], &store.rotation[1], &store.size[1], &store.size[2],
                                                       &store.speedModifier, &store.emitAccumulator[0], &store.emitAccumulator[1]};
    for (int c = 0; c < 3; ++c)
        for (const dynamic_array<float>* array : {&store.birthEmitterVelocity[c], &store.axisOfRotation[c], &store.angularVelocity[c],
                                                  &store.sizeMultiplier[c], &store.noiseOutputA[c], &store.noiseOutputB[c]})
            absent.push_back(array);
    for (auto& stream : store.customData)
        for (const dynamic_array<float>& component : stream)
            absent.push_back(&component);
    for (const dynamic_array<float>* array : absent)
        EXPECT_EQ(0u, array->capacity());
    EXPECT_EQ(0u, store.trailExtra.capacity());
    EXPECT_EQ(0u, store.lightBits.capacity());
    EXPECT_EQ(0u, store.triggerBits.capacity());
    EXPECT_EQ(nullptr, store.trailRings.points);
    EXPECT_EQ(0u, store.trailRings.maxPoints);
}

TEST(ParticleStore, OptionalArraysAppearAtTheCurrentSizeWithTheirFill)
{
    ParticleStore store(kMemParticles);
    StoreFillNumbered(store, 5);
    store.EnsureAngularVelocity();
    store.EnsureSizeMultiplier();
    store.Ensure3DSize();
    store.Ensure3DRotation();
    store.EnsureAxisOfRotation();
    store.EnsureSpeedModifier();
    store.EnsureNoiseOutputB();
    store.EnsureCustomData(1);
    store.EnsureTrailExtra();
    store.EnsureLightBits();
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        // 3D size copies the x size (and the size after the stages) into y and z.
        EXPECT_EQ(store.size[0][i], store.size[1][i]);
        EXPECT_EQ(store.size[0][i], store.size[2][i]);
        EXPECT_EQ(store.size[0][i], store.sizeMultiplier[1][i]);
        EXPECT_EQ(store.size[0][i], store.sizeMultiplier[2][i]);
        // 3D rotation starts x and y at 0, also for an angular velocity that existed before.
        EXPECT_EQ(0.0f, store.rotation[0][i]);
        EXPECT_EQ(0.0f, store.rotation[1][i]);
        EXPECT_EQ(store.rotation[2][i], float(i) + 0.25f);
        EXPECT_EQ(0.0f, store.angularVelocity[0][i]);
        EXPECT_EQ(0.0f, store.angularVelocity[1][i]);
        EXPECT_EQ(0.0f, store.axisOfRotation[0][i]);
        EXPECT_EQ(1.0f, store.axisOfRotation[1][i]);
        EXPECT_EQ(0.0f, store.axisOfRotation[2][i]);
        EXPECT_EQ(1.0f, store.speedModifier[i]);
        EXPECT_EQ(0.0f, store.noiseOutputB[2][i]);
        EXPECT_EQ(0.0f, store.customData[1][3][i]);
        EXPECT_EQ(0u, store.trailExtra[i]);
        EXPECT_FALSE(ParticleStore::GetBit(store.lightBits, i));
    }
    EXPECT_TRUE(store.has3DSize && store.has3DRotation && store.hasCustomData2 && store.hasLightBits);
    EXPECT_FALSE(store.hasCustomData1 || store.hasNoiseOutputA);

    // The new arrays grow and shrink with the others.
    store.Reserve(70);
    store.Resize(64);
    EXPECT_EQ(64u, store.angularVelocity[0].size());
    EXPECT_EQ(64u, store.customData[1][0].size());
    EXPECT_EQ(0u, store.customData[0][0].size());
    EXPECT_EQ(0.0f, store.customData[1][2][63]);  // new custom data is 0
    EXPECT_GE(store.lightBits.size() * 32, store.GetCapacity());
    store.Resize(3);
    EXPECT_EQ(3u, store.sizeMultiplier[2].size());
}

TEST(ParticleStore, EmitAccumulatorsKeepAnArrayBeyondASmallerCount)
{
    ParticleStore store(kMemParticles);
    StoreFillNumbered(store, 4);
    store.EnsureEmitAccumulators(2);
    EXPECT_EQ(2, store.emitAccumulatorCount);
    EXPECT_EQ(0.0f, store.emitAccumulator[1][3]);
    store.emitAccumulator[1][3] = 7.5f;

    store.EnsureEmitAccumulators(1);
    EXPECT_EQ(1, store.emitAccumulatorCount);
    ASSERT_EQ(4u, store.emitAccumulator[1].size());
    EXPECT_EQ(7.5f, store.emitAccumulator[1][3]);
    // Only the counted ones follow the store.
    store.Resize(6);
    EXPECT_EQ(6u, store.emitAccumulator[0].size());
    EXPECT_EQ(4u, store.emitAccumulator[1].size());
    // Counted again, the kept one catches up; its new entries are 0.
    store.EnsureEmitAccumulators(2);
    ASSERT_EQ(6u, store.emitAccumulator[1].size());
    EXPECT_EQ(0.0f, store.emitAccumulator[1][5]);
}

TEST(ParticleStore, KillingMovesTheLastParticleInOrOnlyCountsDown)
{
    ParticleStore store(kMemParticles);
    StoreFillNumbered(store, 4);
    store.EnsureLightBits();
    store.EnsureTrailRings();
    ParticleStore::SetBit(store.lightBits, 3, true);
    store.trailRings.count[3] = 2;
    store.trailRings.newest[3] = 1;
    StoreWritePoint(store, 3, 0, 30.0f);
    StoreWritePoint(store, 3, 1, 31.0f);
    ParticleUpdateContext context;

    size_t count = 4;
    store.KillParticle(context, 3, count);  // the last: nothing moves
    EXPECT_EQ(3u, count);
    EXPECT_EQ(1003u, store.randomSeed[3]);
    EXPECT_EQ(2.5f, store.size[0][2]);

    count = 4;
    store.KillParticle(context, 1, count);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(1003u, store.randomSeed[1]);
    EXPECT_EQ(3.0f, store.position[0][1]);
    EXPECT_EQ(store.position[2][3], store.position[2][1]);
    EXPECT_EQ(store.velocity[1][3], store.velocity[1][1]);
    EXPECT_EQ(3.5f, store.size[0][1]);
    EXPECT_EQ(3.0f, store.ageFraction[1]);
    EXPECT_TRUE(ParticleStore::GetBit(store.lightBits, 1));
    EXPECT_EQ(2u, store.trailRings.count[1]);
    EXPECT_EQ(31.0f, StorePointLabel(store, 1, 1));
    // The others stay.
    EXPECT_EQ(1000u, store.randomSeed[0]);
    EXPECT_EQ(1002u, store.randomSeed[2]);
}

TEST(ParticleStore, GrowingTheRingsKeepsEachRingInAgeOrder)
{
    ParticleStore store(kMemParticles);
    StoreFillNumbered(store, 3);
    store.EnsureTrailRings();
    ParticleTrailRings& rings = store.trailRings;
    ASSERT_EQ(4u, rings.maxPoints);
    EXPECT_EQ(store.GetCapacity(), rings.capacity);
    EXPECT_EQ(3u, rings.newest[0]);  // a fresh ring: next point at 0
    EXPECT_EQ(0u, rings.count[0]);

    // Particle 1: a full ring that wrapped, oldest at slot 2 (ages 0..3 at slots 2, 3, 0, 1).
    const size_t slots[4] = {2, 3, 0, 1};
    for (size_t age = 0; age < 4; ++age)
        StoreWritePoint(store, 1, slots[age], float(age));
    rings.oldest[1] = 2;
    rings.newest[1] = 1;
    rings.count[1] = 4;
    // Particle 2: two points at slots 0 and 1.
    StoreWritePoint(store, 2, 0, 10.0f);
    StoreWritePoint(store, 2, 1, 11.0f);
    rings.newest[2] = 1;
    rings.count[2] = 2;

    const size_t capacity = store.GetCapacity();
    store.GrowTrailRings(capacity, 8);
    EXPECT_EQ(8u, rings.maxPoints);
    for (size_t age = 0; age < 4; ++age)
        EXPECT_EQ(float(age), StorePointLabel(store, 1, age));
    EXPECT_EQ(0u, rings.oldest[1]);
    EXPECT_EQ(3u, rings.newest[1]);
    EXPECT_EQ(4u, rings.count[1]);
    EXPECT_EQ(11.0f, StorePointLabel(store, 2, 1));
    EXPECT_EQ(1u, rings.newest[2]);
    EXPECT_EQ(7u, rings.newest[0]);  // an empty ring's next point is again at 0

    // Reserving more particles grows the rings with the points kept; new particles get empty rings.
    store.Reserve(capacity + 40);
    EXPECT_EQ(store.GetCapacity(), rings.capacity);
    EXPECT_EQ(8u, rings.maxPoints);
    EXPECT_EQ(2.0f, StorePointLabel(store, 1, 2));
    store.Resize(capacity + 10);
    EXPECT_EQ(7u, rings.newest[capacity + 9]);
    EXPECT_EQ(0u, rings.count[capacity + 9]);

    // Rings made smaller than what they hold keep their newest points.
    store.GrowTrailRings(store.GetCapacity(), 2);
    EXPECT_EQ(2u, rings.count[1]);
    EXPECT_EQ(2.0f, StorePointLabel(store, 1, 0));
    EXPECT_EQ(3.0f, StorePointLabel(store, 1, 1));
    EXPECT_EQ(1u, rings.newest[1]);
}

TEST(ParticleStore, SwitchesForCollisionEventsAndTriggerBits)
{
    ParticleStore store(kMemParticles);
    StoreFillNumbered(store, 3);
    store.SetCollectCollisionEvents(true);
    store.collisionEvents.push_back(ParticleCollisionEvent{});
    store.SetCollectCollisionEvents(true);  // the same value changes nothing
    EXPECT_EQ(1u, store.collisionEvents.size());
    store.SetCollectCollisionEvents(false);
    EXPECT_EQ(0u, store.collisionEvents.size());

    store.SetTriggerBits(true);
    ASSERT_TRUE(store.hasTriggerBits);
    EXPECT_GE(store.triggerBits.size() * 32, store.GetCapacity());
    EXPECT_FALSE(ParticleStore::GetBit(store.triggerBits, 2));
    store.SetTriggerBits(false);
    EXPECT_EQ(0u, store.triggerBits.capacity());
}

TEST(ParticleStore, TheCapacityEstimateSumsBurstsWithinALifetimeAndIsCappedAndRounded)
{
    const ParticleBurstSpan bursts[] = {{0.0f, 10.9f}, {0.5f, 20.0f}, {3.0f, 5.0f}, {3.2f, 1.0f}};
    EXPECT_EQ(30, LargestParticleBurstSum(bursts, 4, 1.0f));   // 10 + 20
    EXPECT_EQ(36, LargestParticleBurstSum(bursts, 4, 5.0f));   // all
    EXPECT_EQ(20, LargestParticleBurstSum(bursts, 4, 0.1f));   // each alone; 10.9 counts as 10
    EXPECT_EQ(1, LargestParticleBurstSum(bursts + 3, 1, 1.0f)); // the last burst is its own sum
    EXPECT_EQ(0, LargestParticleBurstSum(nullptr, 0, 1.0f));

    struct Case
    {
        float lifetime;
        float rate;
        int64_t bursts;
        int32_t maxParticles;
        size_t expected;
    };
    const Case cases[] = {
        {2.0f, 10.0f, 0, 1000, 32},          // 20 → 32
        {1.5f, 3.0f, 30, 1000, 64},          // ceil(4.5) + 30 = 35 → 64
        {100.0f, 1000.0f, 0, 100000, 50016}, // capped at 50000, then raised to a multiple of 32
        {100.0f, 1000.0f, 0, 500, 512},      // then at maxNumParticles
        {5.0f, 10.0f, 0, 0, 0},
        {5.0f, 10.0f, 0, -5, 0},
        {-1.0f, 10.0f, 0, 1000, 0},
        {5.0f, 0.0f, 64, 1000, 64},
        {std::nanf(""), 10.0f, 0, 1000, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lifetime << " " << c.rate << " " << c.bursts << " " << c.maxParticles);
        EXPECT_EQ(c.expected, CombineParticleCapacity(c.lifetime, c.rate, c.bursts, c.maxParticles));
    }

    // From a module block: the defaults emit 10 a second for 5 s lifetimes, 50 particles, no bursts.
    ParticleModuleBlock modules(kMemParticles);
    EXPECT_EQ(64u, EstimateParticleCapacity(modules));
}
