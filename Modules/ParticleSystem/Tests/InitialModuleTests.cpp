// The initial module on its own: its generator, the start values both emission fills write, the
// gravity stage, the stored form in every transfer kind with its clamps and older forms, and the
// gravity source with and without the physics module.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/InitialModule.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Misc/Tests/NullPhysicsTestSupport.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    // ---- helpers ----------------------------------------------------------------------------------

    // A physics module that reports a fixed gravity and counts the queries.
    class InitialPhysicsDouble final : public NullPhysics
    {
    public:
        // Handed out unchanged by GetGravity and zero until a test sets it, so the tests can
        // expect exact vectors.
        float gravity[3] = {0.0f, 0.0f, 0.0f};
        // Counts calls so that a test can tell a skipped query from a query that returned zero.
        int gravityQueries = 0;

        // The size of the copy comes from the member array. `out` is a plain pointer here despite
        // its `[3]`, so sizeof(out) would give the size of a pointer.
        void GetGravity(float out[3]) override
        {
            ++gravityQueries;
            std::memcpy(out, gravity, sizeof(gravity));
        }
    };

    // Builds an emission frame from the two columns the fill checks rely on: column 2 holds the
    // direction with its length kept, column 3 the position. The other columns stay those of the
    // identity, so the result is in general not a rotation matrix.
    Matrix4x4f InitialFrame(const Vector3f& position, const Vector3f& direction)
    {
        Matrix4x4f frame;
        frame.SetIdentity();
        frame.Get(0, 2) = direction.x;
        frame.Get(1, 2) = direction.y;
        frame.Get(2, 2) = direction.z;
        frame.Get(0, 3) = position.x;
        frame.Get(1, 3) = position.y;
        frame.Get(2, 3) = position.z;
        return frame;
    }

    // The k-th draw of lane `lane` of a generator seeded with `seed`, through the plain generator.
    uint32_t InitialLaneDraw(uint32_t seed, uint32_t lane, int draw)
    {
        // The sum is unsigned and wraps modulo 2^32. With seed 0xFFFFFF00, lane 1 starts from
        // 0xFFFFFF00 + 367 = 0x6F.
        Random random(seed + 367u * lane);
        uint32_t value = 0;
        // `draw` counts from 0, so the loop runs draw + 1 times: draw 0 is the first value after
        // seeding.
        for (int i = 0; i <= draw; ++i)
            value = random.Get();
        return value;
    }

    // Scales a lane draw to 0 to 1 with both ends reachable. The mask keeps 23 bits, which a float
    // holds exactly. The factor is one float step above 2^-23, so the largest masked value,
    // 0x7FFFFF, rounds to 1.0.
    float InitialLaneDraw01(uint32_t seed, uint32_t lane, int draw)
    {
        return float(InitialLaneDraw(seed, lane, draw) & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u);
    }

    // Two constants: minScalar lo, scalar hi.
    void InitialTwoConstants(MinMaxCurve& curve, float lo, float hi)
    {
        // Reset sets the mode and the `hi` end first, then the `lo` end is written straight to its
        // field. Nothing here sorts the two: the gravity test passes 2 as lo and 0 as hi.
        curve.Reset(kMinMaxCurveTwoScalars, hi);
        curve.minScalar = lo;
    }

    // Compares the whole state of the four lanes byte by byte. Two generators started from one
    // seed match here when they have made the same number of draws, which is how the tests count
    // what a fill spent.
    bool InitialSameGenerator(const RandomX4& a, const RandomX4& b) { return std::memcmp(&a, &b, sizeof(RandomX4)) == 0; }

    // Holds one module and the data its fills and update stage work on, without a particle system
    // around them. googletest builds a new fixture for each test, so no seed, stream or curve
    // carries over.
    class InitialModuleTest : public ::testing::Test
    {
    protected:
        InitialModuleTest() : module(kMemParticles), store(kMemParticles), settings(kMemParticles), state(kMemParticles)
        {
            // The local-space gravity stage turns its increment by this matrix; the identity
            // leaves the increment unturned until a test writes its own rotation.
            state.worldToSimulation.SetIdentity();
        }

        // Reserves four slots beyond the size, so a four-wide write that starts at the last
        // particle still ends inside the reserved room. Tests call this before they turn on
        // optional streams.
        void MakeParticles(size_t count)
        {
            store.Reserve(count + 4);
            store.Resize(count);
        }

        InitialModule module;
        ParticleStore store;
        PlaybackSettings settings;
        PlaybackState state;
    };

    // ---- defaults and generator -------------------------------------------------------------------

    TEST_F(InitialModuleTest, StartsWithItsDefaultsAndTheGeneratorSeededWithZeroInEveryLane)
    {
        EXPECT_TRUE(module.enabled);
        EXPECT_EQ(kMinMaxCurveScalar, module.startLifetime.GetMode());
        EXPECT_EQ(5.0f, module.startLifetime.scalar);
        EXPECT_EQ(5.0f, module.startSpeed.scalar);
        EXPECT_EQ(1.0f, module.startSize.scalar);
        EXPECT_EQ(1.0f, module.startSizeZ.scalar);
        EXPECT_EQ(0.0f, module.startRotation.scalar);
        EXPECT_EQ(0.0f, module.gravityModifier.scalar);
        EXPECT_EQ(1000, module.maxNumParticles);
        EXPECT_EQ(0.0f, module.randomizeRotationDirection);
        EXPECT_TRUE(module.startColor.Evaluate(0.5f, 0.5f) == ColorRGBA32(255, 255, 255, 255));
        // All four lanes hold the same state after construction. SeedGenerator adds 367 per lane,
        // so a fresh module is not in the state that SeedGenerator(0) would give.
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(0u, module.generator.x[k]);
            EXPECT_EQ(1u, module.generator.y[k]);
            EXPECT_EQ(0x6C078966u, module.generator.z[k]);
            EXPECT_EQ(0x714ACB3Fu, module.generator.w[k]);
        }

        // Reset leaves the generator as it is.
        module.SeedGenerator(77);
        const RandomX4 seeded = module.generator;
        // Both values are moved off their defaults so that Reset has something to restore. It puts
        // the inherited values back too, so a caller must set those after a Reset and not before
        // it.
        module.maxNumParticles = 3;
        module.inheritedValues.lifetimeFactor = 4.0f;
        module.Reset();
        EXPECT_EQ(1000, module.maxNumParticles);
        EXPECT_EQ(1.0f, module.inheritedValues.lifetimeFactor);
        EXPECT_TRUE(InitialSameGenerator(seeded, module.generator));
    }

    TEST_F(InitialModuleTest, LaneKDrawsWhatAPlainGeneratorSeededWithSeedPlus367KDraws)
    {
        // The four lane seeds become 0xFFFFFF00, 0x6F, 0x1DE and 0x34D, so three of the lanes
        // cover the wrap.
        module.SeedGenerator(0xFFFFFF00u); // lanes wrap around 2^32
        for (int draw = 0; draw < 3; ++draw)
        {
            uint32_t values[4];
            module.Draw(values);
            for (uint32_t k = 0; k < 4; ++k)
                EXPECT_EQ(InitialLaneDraw(0xFFFFFF00u, k, draw), values[k]) << "lane " << k << " draw " << draw;
        }
        // Raw and scaled draws share one stream. The loop above used draws 0 to 2, so this call
        // yields draw 3.
        float values01[4];
        module.Draw01(values01);
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(InitialLaneDraw01(0xFFFFFF00u, k, 3), values01[k]);
    }

    // ---- queued fill ------------------------------------------------------------------------------

    TEST_F(InitialModuleTest, AQueuedBatchTakesItsStartValuesInTheDrawOrder)
    {
        MakeParticles(4);
        // Turns on the optional streams before the fill, because the checks below read them. Sizes
        // and rotations then hold a separate value per axis.
        store.Ensure3DSize();
        store.Ensure3DRotation();
        store.EnsureSizeMultiplier();
        store.EnsureAngularVelocity();
        store.EnsureBirthEmitterVelocity();
        store.EnsureAxisOfRotation();
        // Values that show which random value each start value took.
        InitialTwoConstants(module.startLifetime, 6.0f, 10.0f);
        InitialTwoConstants(module.startSize, 1.0f, 2.0f);
        InitialTwoConstants(module.startSizeY, 2.0f, 3.0f);
        InitialTwoConstants(module.startSizeZ, 3.0f, 4.0f);
        InitialTwoConstants(module.startRotation, 0.0f, 1.0f);
        InitialTwoConstants(module.startRotationX, 4.0f, 5.0f);
        InitialTwoConstants(module.startRotationY, 6.0f, 7.0f);
        module.size3D = true;
        module.rotation3D = true;
        const uint32_t seed = 4242;
        // Seeded right before the fill: the expected values below count their draws from 0, so a
        // draw made in between would shift every one of them.
        module.SeedGenerator(seed);

        ParticleEmissionBatch batch;
        batch.playbackTime = 1.0f;
        batch.offset = 0.5f;
        batch.interval = 0.25f;
        batch.phase = 0.0f;
        batch.count = 4;
        batch.limit = 2;
        // Both input and output: the fill starts writing at this index and moves it past the
        // particles it kept.
        size_t next = 0;
        const Matrix4x4f frame = InitialFrame(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 0.0f, 4.0f));
        module.FillQueued(settings, store, frame, Vector3f(7.0f, 8.0f, 9.0f), batch, next);
        EXPECT_EQ(4u, next);

        // Mirrors how a two-constant curve picks its value: r = 0 gives lo and r = 1 gives hi.
        // With 6 and 10, r = 0.25 gives 7.
        auto between = [](float lo, float hi, float r) { return lo + r * (hi - lo); };
        for (uint32_t k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(k);
            const float lifetime = between(6.0f, 10.0f, InitialLaneDraw01(seed, k, 0));
            // The limit of 2 decides which particles are spread in time. Particles 0 and 1 have
            // lived 0.5 and 0.75, while particles 2 and 3 lie at or beyond the limit and take the
            // plain offset, 0.5.
            const float lived = k < 2 ? 0.5f + 0.25f * float(k) : 0.5f;
            // The queued fill draws the lifetime first and the seed second. The immediate fill
            // draws them the other way round, so the two fills give different particles from the
            // same generator state.
            EXPECT_EQ(InitialLaneDraw(seed, k, 1), store.randomSeed[k]);
            EXPECT_FLOAT_EQ(1.0f / lifetime, store.invStartLifetime[k]);
            // The age is stored in percent of the lifetime, not as 0 to 1: 0.75 lived out of a
            // lifetime of 8 gives 9.375. The tolerance allows the fill to round in a different
            // order from this expression.
            EXPECT_NEAR(lived / lifetime * 100.0f, store.ageFraction[k], 1e-4f);
            EXPECT_FLOAT_EQ(between(1.0f, 2.0f, InitialLaneDraw01(seed, k, 2)), store.size[0][k]);
            EXPECT_FLOAT_EQ(between(2.0f, 3.0f, InitialLaneDraw01(seed, k, 3)), store.size[1][k]);
            EXPECT_FLOAT_EQ(between(3.0f, 4.0f, InitialLaneDraw01(seed, k, 4)), store.size[2][k]);
            // At birth the multiplied size equals the start size, so nothing that reads it before
            // the first update sees an unset value.
            EXPECT_EQ(store.size[2][k], store.sizeMultiplier[2][k]);
            // The direction random value is above 0, so the sign stays positive.
            EXPECT_FLOAT_EQ(InitialLaneDraw01(seed, k, 5), store.rotation[2][k]);
            EXPECT_FLOAT_EQ(between(4.0f, 5.0f, InitialLaneDraw01(seed, k, 6)), store.rotation[0][k]);
            EXPECT_FLOAT_EQ(between(6.0f, 7.0f, InitialLaneDraw01(seed, k, 7)), store.rotation[1][k]);
            EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(store.position[0][k], store.position[1][k], store.position[2][k]));
            // The direction passed in has length 4 and the start speed is 5, yet the stored
            // velocity has length 1. The fill stores the normalised direction and leaves the speed
            // out.
            EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(store.velocity[0][k], store.velocity[1][k], store.velocity[2][k]));
            // Taken from the emitter velocity argument (7, 8, 9), not from the frame.
            EXPECT_EQ(7.0f, store.birthEmitterVelocity[0][k]);
            // Without inherited values the rotation axis is z; a sub-emitter birth replaces it, as
            // the immediate fill test shows.
            EXPECT_EQ(1.0f, store.axisOfRotation[2][k]);
            EXPECT_EQ(0.0f, store.axisOfRotation[1][k]);
            EXPECT_EQ(0.0f, store.angularVelocity[0][k]);
            // Opaque white has the same value in every byte, so this check does not depend on the
            // order of the channels in the packed colour.
            EXPECT_EQ(0xFFFFFFFFu, store.color[k]);
        }
        // Nine draws for the group: lifetime, seed, three sizes, three rotations, colour.
        RandomX4 expected;
        expected.SetSeed(seed);
        InitialModule reference(kMemParticles);
        reference.generator = expected;
        uint32_t scratch[4];
        // Replays the draws and compares the complete state, so one draw too many or too few fails
        // even when the values above agree. The colour takes its draw although every particle came
        // out white. A change to this count alters everything emitted afterwards from the same
        // seed.
        for (int i = 0; i < 9; ++i)
            reference.Draw(scratch);
        EXPECT_TRUE(InitialSameGenerator(reference.generator, module.generator));
    }

    TEST_F(InitialModuleTest, AGroupWhoseParticlesAllDiedWritesNothingButSpendsItsLifetimeDraw)
    {
        MakeParticles(8);
        // Marks each slot with its own pattern, so a write by the dead group would show in
        // whichever slot it landed.
        for (size_t i = 0; i < 8; ++i)
            store.randomSeed[i] = 0xABCD0000u + uint32_t(i);
        // A constant lifetime needs no random value, but the fill still spends the draw. The draw
        // count therefore does not depend on the curve's mode here.
        module.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
        module.SeedGenerator(9);
        InitialModule reference(kMemParticles);
        reference.SeedGenerator(9);

        ParticleEmissionBatch batch;
        batch.offset = 1.0f; // every particle has lived exactly its lifetime
        batch.count = 4;
        batch.limit = 0;
        // A start index other than 0 shows that the fill leaves `next` where it was, instead of
        // setting it to 0.
        size_t next = 3;
        module.FillQueued(settings, store, InitialFrame(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), Vector3f(0, 0, 0), batch, next);
        EXPECT_EQ(3u, next);
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(0xABCD0000u + uint32_t(i), store.randomSeed[i]);
        // One draw and no more: a dead group stops after its lifetime, so the seed, size, rotation
        // and colour draws are not spent. How far the generator moves thus depends on how many
        // groups survive.
        uint32_t scratch[4];
        reference.Draw(scratch);
        EXPECT_TRUE(InitialSameGenerator(reference.generator, module.generator));

        // A batch of six whose second group is dead advances by the first group's four only; the
        // last group of a batch counts only its own particles.
        batch.count = 6;
        batch.limit = 6;
        // With a limit equal to the count, every particle is spread by the interval. Particle 3
        // has lived 0.9 of its lifetime of 1, so the first group is alive as a whole.
        batch.offset = 0.0f;
        batch.interval = 0.3f; // particles 4 and 5 have lived 1.2 and 1.5
        next = 0;
        module.FillQueued(settings, store, InitialFrame(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), Vector3f(0, 0, 0), batch, next);
        EXPECT_EQ(4u, next);
        batch.interval = 0.1f; // now all alive: 4 + 2
        // Starts again at slot 0, so the result counts this call alone: particle 5 has now lived
        // 0.5 and both groups are kept.
        next = 0;
        module.FillQueued(settings, store, InitialFrame(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), Vector3f(0, 0, 0), batch, next);
        EXPECT_EQ(6u, next);
    }

    TEST_F(InitialModuleTest, TheRotationSignFlipsOnlyWhenTheDirectionValueIsNotAboveTheThreshold)
    {
        MakeParticles(8);
        module.startRotation.Reset(kMinMaxCurveScalar, 2.0f);
        ParticleEmissionBatch batch;
        batch.count = 8;
        const Matrix4x4f frame = InitialFrame(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
        // Four entries serve eight particles: the times belong to the lanes of a group and are
        // used again for the next group.
        const float times[4] = {0, 0, 0, 0};
        // 0: no value in (0, 1] is at or below it; 1: every value is; 0.5: the particle's own value
        // from its seed decides.
        for (float threshold : {0.0f, 1.0f, 0.5f})
        {
            // The generator is not seeded again between rounds, so each threshold and each fill
            // meets new particle seeds. The check below holds for any seed because it works from
            // the stored one.
            module.randomizeRotationDirection = threshold;
            for (int immediate = 0; immediate < 2; ++immediate)
            {
                if (immediate)
                    module.FillImmediate(store, frame, times, 0, 8);
                else
                {
                    size_t next = 0;
                    module.FillQueued(settings, store, frame, Vector3f(0, 0, 0), batch, next);
                }
                int negative = 0;
                for (size_t i = 0; i < 8; ++i)
                {
                    // Recomputes the deciding value from the particle's stored seed and a fixed
                    // offset, not from the lane draws. The same seed therefore gives the same sign
                    // in both fills. A value equal to the threshold flips the sign, so with
                    // threshold 1 even a value of 1 turns 2 into -2.
                    const float value = ParticleRandom01(store.randomSeed[i], InitialModule::kRotationDirectionRandomOffset);
                    EXPECT_EQ(value > threshold ? 2.0f : -2.0f, store.rotation[2][i]) << threshold << " " << immediate << " " << i;
                    negative += store.rotation[2][i] < 0.0f;
                }
                // The count is known in advance only at the two ends, 0 or 8 negatives. At 0.5 it
                // depends on the seeds, and the check per particle has already covered it.
                if (threshold != 0.5f)
                    EXPECT_EQ(threshold == 0.0f ? 0 : 8, negative);
            }
        }
    }

    TEST_F(InitialModuleTest, PerAxisSizesWithoutSize3DCopyTheXSize)
    {
        MakeParticles(4);
        store.Ensure3DSize();
        module.startSize.Reset(kMinMaxCurveScalar, 1.5f);
        // A decoy: size3D is off, so this 9 must not reach the y axis even though the store has a
        // size stream for each axis.
        module.startSizeY.Reset(kMinMaxCurveScalar, 9.0f);
        ParticleEmissionBatch batch;
        batch.count = 4;
        size_t next = 0;
        const Matrix4x4f frame = InitialFrame(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
        module.FillQueued(settings, store, frame, Vector3f(0, 0, 0), batch, next);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Vector3f(1.5f, 1.5f, 1.5f), Vector3f(store.size[0][i], store.size[1][i], store.size[2][i]));

        // A sub-emitter birth scales each axis by its parent's size.
        module.startSize.Reset(kMinMaxCurveScalar, 1.0f);
        InitialInheritedValues inherited;
        // Three different factors show that the scale is applied per axis after the x size has
        // been copied: 1 becomes 2, 3 and 4 while size3D stays off.
        inherited.sizeScale[0] = 2.0f;
        inherited.sizeScale[1] = 3.0f;
        inherited.sizeScale[2] = 4.0f;
        module.SetInheritedValues(inherited);
        const float times[4] = {0, 0, 0, 0};
        module.FillImmediate(store, frame, times, 0, 4);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Vector3f(2.0f, 3.0f, 4.0f), Vector3f(store.size[0][i], store.size[1][i], store.size[2][i]));

        // Negative start sizes floor at 0.
        module.startSize.Reset(kMinMaxCurveScalar, -1.0f);
        // The inherited scales are still set, since SetInheritedValues lasts beyond one fill. The
        // sizes would be -2, -3 and -4 without the floor.
        module.FillImmediate(store, frame, times, 0, 4);
        EXPECT_EQ(0.0f, store.size[0][0]);
        EXPECT_EQ(0.0f, store.size[2][0]);
    }

    TEST_F(InitialModuleTest, LifetimesFloorSoTheInverseStaysFinite)
    {
        MakeParticles(4);
        // Lifetime 0 would make the inverse infinite. The queued fill raises it to 0.000001, which
        // gives an inverse of about 1000000.
        module.startLifetime.Reset(kMinMaxCurveScalar, 0.0f);
        ParticleEmissionBatch batch;
        batch.count = 4;
        batch.offset = -1.0f; // not yet born: still alive
        size_t next = 0;
        const Matrix4x4f frame = InitialFrame(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        module.FillQueued(settings, store, frame, Vector3f(0, 0, 0), batch, next);
        EXPECT_FLOAT_EQ(1.0f / 0.000001f, store.invStartLifetime[0]);
        // A direction too short to normalise gives no direction.
        EXPECT_EQ(0.0f, store.velocity[2][0]);

        module.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
        // A factor of 0 brings the lifetime of 2 down to 0 after the curve has been evaluated, so
        // a floor on the curve's own value would not be enough.
        module.inheritedValues.lifetimeFactor = 0.0f;
        const float times[4] = {0, 0, 0, 0};
        module.FillImmediate(store, frame, times, 0, 4);
        // The immediate fill has its own floor, 0.00001, ten times that of the queued fill. Its
        // largest inverse is therefore about 100000.
        EXPECT_FLOAT_EQ(1.0f / 0.00001f, store.invStartLifetime[3]);
        EXPECT_EQ(0.0f, store.ageFraction[3]);
    }

    // ---- immediate fill ---------------------------------------------------------------------------

    TEST_F(InitialModuleTest, AnImmediateFillAppliesTheInheritedValuesInItsDrawOrder)
    {
        MakeParticles(6);
        // Turns on the optional streams and fills them with leftovers, as in a slot that held
        // another particle before. The fill has to reset each of them, or a new particle would
        // start with the old one's trail, emission or custom data.
        store.Ensure3DRotation();
        store.EnsureAxisOfRotation();
        store.EnsureTrailExtra();
        store.EnsureBirthEmitterVelocity();
        store.EnsureLightBits();
        // Bit 5 here and bit 3 below belong to particles inside the filled range 2 to 5, so both
        // must be cleared.
        ParticleStore::SetBit(store.lightBits, 5, true);
        store.SetTriggerBits(true);
        ParticleStore::SetBit(store.triggerBits, 3, true);
        store.EnsureTrailRings();
        store.EnsureEmitAccumulators(2);
        store.EnsureSpeedModifier();
        store.EnsureNoiseOutputB();
        store.EnsureCustomData(1);
        // Dirties slots 0 and 1 as well, which lie before the filled range and must keep these
        // values.
        for (size_t i = 0; i < 6; ++i)
        {
            store.trailRings.count[i] = 2;
            store.trailRings.newest[i] = 1;
            store.emitAccumulator[1][i] = 5.0f;
            store.speedModifier[i] = 3.0f;
            store.noiseOutputB[2][i] = 3.0f;
            store.customData[1][3][i] = 3.0f;
        }
        // Particle 1 lies directly before the first filled one, where a fill that rounded its
        // start down to a whole group would write.
        store.velocity[1][1] = -7.0f;
        store.randomSeed[1] = 0x1234u;
        InitialTwoConstants(module.startLifetime, 2.0f, 4.0f);
        module.startRotation.Reset(kMinMaxCurveScalar, 1.0f);
        module.startColor.Reset(kMinMaxGradientColor);
        // The green channel is 2 out of 255, low enough for an error of one step in the colour
        // product to show.
        module.startColor.maxColor = ColorRGBAf(1.0f, 2.0f / 255.0f, 1.0f, 1.0f);
        module.SeedGenerator(31);
        InitialInheritedValues inherited;
        inherited.color = ColorRGBA32(128, 192, 0, 255);
        // This x offset must have no effect, as rotation3D is off; the check below expects 0 on
        // that axis.
        inherited.rotationOffset[0] = 0.5f;
        inherited.rotationOffset[2] = 0.25f;
        // Replaces the default z axis with x. Both components are set, since the default has z at
        // 1.
        inherited.rotationAxis[0] = 1.0f;
        inherited.rotationAxis[2] = 0.0f;
        inherited.lifetimeFactor = 0.5f;
        inherited.parentSeed = 0xFEEDu;
        module.SetInheritedValues(inherited);

        const float times[4] = {0, 0, 0, 0};
        // The end index is exclusive: particles 2 to 5 are written, and lanes count from the first
        // particle, so lane k fills particle 2 + k.
        module.FillImmediate(store, InitialFrame(Vector3f(0, 1, 0), Vector3f(0, 2, 0)), times, 2, 6);
        for (uint32_t k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(k);
            const size_t i = 2 + k;
            // Here the seed takes draw 0 and the lifetime draw 1, the reverse of the queued fill.
            EXPECT_EQ(InitialLaneDraw(31, k, 0), store.randomSeed[i]);
            // The inherited factor multiplies the evaluated lifetime, so a curve of 2 to 4 gives
            // lifetimes of 1 to 2.
            const float lifetime = 0.5f * (2.0f + InitialLaneDraw01(31, k, 1) * 2.0f);
            EXPECT_FLOAT_EQ(1.0f / lifetime, store.invStartLifetime[i]);
            // The start rotation of 1 plus the inherited z offset of 0.25.
            EXPECT_EQ(1.25f, store.rotation[2][i]);
            EXPECT_EQ(0.0f, store.rotation[0][i]); // without rotation3D both other axes are 0
            EXPECT_EQ(1.0f, store.axisOfRotation[0][i]);
            EXPECT_EQ(0xFEEDu, store.trailExtra[i]);
            // The immediate fill takes no emitter velocity argument, so the birth velocity is set
            // to zero.
            EXPECT_EQ(0.0f, store.birthEmitterVelocity[1][i]);
            EXPECT_FALSE(ParticleStore::GetBit(store.lightBits, i));
            EXPECT_FALSE(ParticleStore::GetBit(store.triggerBits, i));
            // An empty ring has count 0, oldest 0 and newest at the last slot. Stepping newest
            // forward by one with wrap-around then lands on slot 0, where oldest already points.
            EXPECT_EQ(0u, store.trailRings.count[i]);
            EXPECT_EQ(0u, store.trailRings.oldest[i]);
            EXPECT_EQ(store.trailRings.maxPoints - 1, store.trailRings.newest[i]);
            EXPECT_EQ(0.0f, store.emitAccumulator[1][i]);
            // The neutral value of a factor is 1, unlike the streams around it that reset to 0. A
            // zero here would stop the particle.
            EXPECT_EQ(1.0f, store.speedModifier[i]);
            EXPECT_EQ(0.0f, store.noiseOutputB[2][i]);
            EXPECT_EQ(0.0f, store.customData[1][3][i]);
            EXPECT_EQ(1.0f, store.velocity[1][i]);
            // Exactly rounded products: 255 x 128 gives 128, 2 x 192 gives 2, 255 x 0 gives 0.
            ColorRGBA32 c;
            // Copies the bytes into the colour type, so the channels are compared without assuming
            // how they sit in the packed integer.
            std::memcpy(&c, &store.color[i], sizeof(c));
            EXPECT_TRUE(c == ColorRGBA32(128, 2, 0, 255)) << int(c.r) << " " << int(c.g) << " " << int(c.b) << " " << int(c.a);
        }
        // Particles before `first` are not touched.
        EXPECT_EQ(-7.0f, store.velocity[1][1]);
        EXPECT_EQ(0x1234u, store.randomSeed[1]);
        EXPECT_EQ(2u, store.trailRings.count[1]);
    }

    // ---- gravity ----------------------------------------------------------------------------------

    TEST_F(InitialModuleTest, GravityComesFromThePhysicsModuleAndIsSkippedWhileTheScalarIsZero)
    {
        InitialPhysicsDouble physics;
        physics.gravity[1] = -3.0f;
        // Declared after the double and so destroyed before it, which keeps the double alive for
        // as long as the scope exists.
        ParticlePhysicsScope scope(&physics);
        module.gravityModifier.Reset(kMinMaxCurveScalar, 2.0f);
        // Returns the physics gravity as it is. The modifier of 2 is not applied here, so whoever
        // calls it has to scale the result.
        EXPECT_EQ(Vector3f(0.0f, -3.0f, 0.0f), module.GetGravity());
        EXPECT_EQ(1, physics.gravityQueries);

        // Two constants between 2 and 0: the scalar 0 means no gravity and no query.
        InitialTwoConstants(module.gravityModifier, 2.0f, 0.0f);
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), module.GetGravity());
        MakeParticles(4);
        for (size_t i = 0; i < 4; ++i)
            store.velocity[1][i] = 1.0f;
        const float dt[4] = {1, 1, 1, 1};
        module.UpdateStage(settings, state, store, 0, 4, dt, false);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(1.0f, store.velocity[1][i]);
        // Still the one query from the first call: neither GetGravity nor the update stage asked
        // the physics module while the scalar was 0.
        EXPECT_EQ(1, physics.gravityQueries);
    }

    TEST_F(InitialModuleTest, WithoutPhysicsGravityIsNinePointEightOneDownWithOneWarningPerProcess)
    {
        ParticlePhysicsScope scope(nullptr);
        // No other test of this process runs without physics, so the warning is still due on the
        // first run of this test; a repeated run finds it given and sees none.
        static bool s_RanBefore = false;
        const bool due = !s_RanBefore;
        s_RanBefore = true;
        // The flag must agree with this test's own record before anything runs. If another test
        // had given the warning already, the count below would be wrong, so the test stops here.
        ASSERT_EQ(!due, InitialModuleGravityWarningWasLogged());
        module.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
        ParticleLogCapture log;
        EXPECT_EQ(Vector3f(0.0f, -9.81f, 0.0f), module.GetGravity());
        // A second module shows that the warning is tied to the process and not to the module.
        // Modifiers 1 and 0.5 both return -9.81, as the result is not scaled.
        InitialModule other(kMemParticles);
        other.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f);
        EXPECT_EQ(Vector3f(0.0f, -9.81f, 0.0f), other.GetGravity());
        // Matched as literal text, including the two spaces in "value  of"; the adjacent literals
        // join into one string.
        EXPECT_EQ(due ? 1u : 0u, log.Count("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
                                           "default value  of 9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix this."))
            << log.Text();
        // Tests the warning bits by mask, so other bits in the mode do not matter. On a repeated
        // run nothing is logged and there is no mode to check.
        if (due)
            EXPECT_EQ(kLogModeWarning, log.lastMode & kLogModeWarning);
        EXPECT_TRUE(InitialModuleGravityWarningWasLogged());
    }

    TEST_F(InitialModuleTest, TheUpdateStageAddsGravityPerLaneAndClearsTheModuleVelocities)
    {
        InitialPhysicsDouble physics;
        physics.gravity[1] = -10.0f;
        ParticlePhysicsScope scope(&physics);
        MakeParticles(6);
        store.EnsureAngularVelocity();
        for (size_t i = 0; i < 6; ++i)
        {
            // Velocities start at 0, so the checks read the gravity increment directly.
            for (int c = 0; c < 3; ++c)
                store.velocity[c][i] = 0.0f;
            store.animatedVelocity[0][i] = 3.0f;
            store.angularVelocity[2][i] = 4.0f;
            // Different seeds give the particles different gravity modifiers in the two-constant
            // part at the end.
            store.randomSeed[i] = uint32_t(i) * 977u;
        }
        // One time step per lane, all different, so a particle that used the wrong lane would get
        // a wrong increment.
        const float dt[4] = {0.1f, 0.2f, 0.3f, 0.4f};

        // Mode 0 in world space: one increment per lane.
        settings.moveWithTransform = 1;
        module.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f);
        // Updates particles 1 to 5, with particle 1 in lane 0. The increment is gravity x step x
        // modifier: -10 x 0.1 x 0.5 = -0.5 for particle 1 and -10 x 0.4 x 0.5 = -2 for particle 4.
        // Particle 5 is back in lane 0.
        module.UpdateStage(settings, state, store, 1, 6, dt, false);
        EXPECT_EQ(0.0f, store.velocity[1][0]);
        EXPECT_FLOAT_EQ(-0.5f, store.velocity[1][1]);
        EXPECT_FLOAT_EQ(-1.0f, store.velocity[1][2]);
        EXPECT_FLOAT_EQ(-2.0f, store.velocity[1][4]);
        EXPECT_FLOAT_EQ(-0.5f, store.velocity[1][5]); // lanes count from `from`
        // Particle 0 lies before the range and keeps its animated velocity. Inside the range it is
        // set to 0, so later stages of the same step can add to it from zero.
        EXPECT_EQ(3.0f, store.animatedVelocity[0][0]);
        EXPECT_EQ(0.0f, store.animatedVelocity[0][1]);
        EXPECT_EQ(4.0f, store.angularVelocity[2][1]); // no rotation module rewrites it

        // Local space rotates the increment by the world-to-simulation matrix (here y to x).
        settings.moveWithTransform = 0;
        state.worldToSimulation.SetIdentity();
        // Makes x' = y and y' = -x. The world increment (0, -0.5, 0) of lane 0 becomes (-0.5, 0,
        // 0).
        state.worldToSimulation.Get(0, 0) = 0.0f;
        state.worldToSimulation.Get(1, 1) = 0.0f;
        state.worldToSimulation.Get(0, 1) = 1.0f;
        state.worldToSimulation.Get(1, 0) = -1.0f;
        for (size_t i = 0; i < 6; ++i)
            store.velocity[0][i] = store.velocity[1][i] = 0.0f;
        // The last argument is true this time, and the angular velocity is cleared along with the
        // animated one. With false, as above, it keeps its value.
        module.UpdateStage(settings, state, store, 0, 4, dt, true);
        EXPECT_FLOAT_EQ(-0.5f, store.velocity[0][0]);
        EXPECT_EQ(0.0f, store.velocity[1][0]);
        EXPECT_EQ(0.0f, store.angularVelocity[2][0]);

        // Two constants: each particle its own modifier from its seed.
        settings.moveWithTransform = 1;
        InitialTwoConstants(module.gravityModifier, 1.0f, 2.0f);
        for (size_t i = 0; i < 6; ++i)
            store.velocity[1][i] = 0.0f;
        // Starts at particle 0, so the lane is i & 3: particle 4 uses the step of lane 0 again.
        module.UpdateStage(settings, state, store, 0, 6, dt, false);
        for (size_t i = 0; i < 6; ++i)
        {
            // The modifier comes from the particle's seed and a fixed offset, so a particle keeps
            // the same one from step to step. A random value of 0.25 between the constants 1 and 2
            // gives 1.25.
            const float m = 1.0f + ParticleRandom01(store.randomSeed[i], InitialModule::kGravityRandomOffset);
            EXPECT_FLOAT_EQ(-10.0f * dt[i & 3] * m, store.velocity[1][i]) << i;
        }
    }

    // ---- stored form ------------------------------------------------------------------------------

    void InitialFillDistinct(InitialModule& m)
    {
        // The values lie inside the clamp ranges, so a round trip must return them unchanged. The
        // three sizes differ from one another, as do the three rotations, so swapped fields would
        // show.
        InitialTwoConstants(m.startLifetime, 2.0f, 3.0f);
        m.startSpeed.Reset(kMinMaxCurveCurve, 4.0f);
        m.startColor.Reset(kMinMaxGradientTwoColors);
        m.startColor.minColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
        m.startSize.Reset(kMinMaxCurveScalar, 0.15f);
        m.startSizeY.Reset(kMinMaxCurveScalar, 0.25f);
        m.startSizeZ.Reset(kMinMaxCurveScalar, 0.35f);
        m.startRotationX.Reset(kMinMaxCurveScalar, 0.1f);
        m.startRotationY.Reset(kMinMaxCurveScalar, 0.2f);
        m.startRotation.Reset(kMinMaxCurveTwoCurves, 0.3f);
        m.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f);
        m.randomizeRotationDirection = 0.25f;
        m.maxNumParticles = 500;
        m.size3D = true;
        m.rotation3D = true;
    }

    void InitialExpectDistinct(const InitialModule& m)
    {
        EXPECT_TRUE(m.enabled);
        EXPECT_EQ(kMinMaxCurveTwoScalars, m.startLifetime.GetMode());
        EXPECT_EQ(3.0f, m.startLifetime.scalar);
        EXPECT_EQ(2.0f, m.startLifetime.minScalar);
        EXPECT_EQ(kMinMaxCurveCurve, m.startSpeed.GetMode());
        EXPECT_EQ(4.0f, m.startSpeed.scalar);
        // The curve is the ramp from 0 to 1 times the scalar 4, which is 2 at the middle.
        EXPECT_FLOAT_EQ(2.0f, m.startSpeed.Evaluate(0.5f, 0.0f));
        // The fast form must be ready right after a read, without a further call by the reader of
        // the module.
        EXPECT_TRUE(m.startSpeed.IsOptimized());
        EXPECT_EQ(kMinMaxGradientTwoColors, m.startColor.GetMode());
        EXPECT_TRUE(m.startColor.minColor == ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        EXPECT_EQ(0.15f, m.startSize.scalar);
        EXPECT_EQ(0.25f, m.startSizeY.scalar);
        EXPECT_EQ(0.35f, m.startSizeZ.scalar);
        EXPECT_EQ(0.1f, m.startRotationX.scalar);
        EXPECT_EQ(0.2f, m.startRotationY.scalar);
        EXPECT_EQ(kMinMaxCurveTwoCurves, m.startRotation.GetMode());
        EXPECT_EQ(0.5f, m.gravityModifier.scalar);
        EXPECT_EQ(0.25f, m.randomizeRotationDirection);
        EXPECT_EQ(500, m.maxNumParticles);
        EXPECT_TRUE(m.size3D);
        EXPECT_TRUE(m.rotation3D);
    }

    TEST_F(InitialModuleTest, TheStoredFormRoundTripsThroughEveryTransferKind)
    {
        InitialFillDistinct(module);
        module.enabled = false; // forced on by every transfer

        // Even generating a tree runs the module's transfer function and so changes the module:
        // the switch set to false above is true afterwards.
        TypeTree tree;
        GenerateTypeTreeOf(module, tree);
        EXPECT_STREQ("InitialModule", tree.Root().Type());
        EXPECT_EQ(3, tree.Root().GetNode().m_Version);
        EXPECT_TRUE(module.enabled);
        // The stored order. A streamed read has no names to go by and takes the bytes in this
        // sequence, so moving, adding or removing a field breaks data that was written before,
        // unless the version and its conversion change too.
        const char* const kOrder[] = {"enabled", "startLifetime", "startSpeed", "startColor", "startSize", "startSizeY",
                                      "startSizeZ", "startRotationX", "startRotationY", "startRotation",
                                      "randomizeRotationDirection", "maxNumParticles", "size3D", "rotation3D",
                                      "gravityModifier"};
        TypeTreeIterator child = tree.Root().Children();
        for (const char* name : kOrder)
        {
            ASSERT_FALSE(child.IsNull()) << name;
            EXPECT_STREQ(name, child.Name());
            child = child.Next();
        }
        // The iterator must be at its end, which catches a field added after the last name in the
        // list.
        EXPECT_TRUE(child.IsNull());
        EXPECT_STREQ("MinMaxGradient", tree.Root().FindChild("startColor").Type());
        EXPECT_STREQ("int", tree.Root().FindChild("maxNumParticles").Type());

        // Runs both reads in native and in swapped byte order. Writer and reader must be given the
        // same flags.
        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
        {
            SCOPED_TRACE(flags);
            dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(module, flags);
            InitialModule streamed(kMemParticles);
            streamed.enabled = false;
            // The returned position equals the size written, so the read neither left bytes over
            // nor stopped short.
            EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes, flags));
            InitialExpectDistinct(streamed);

            InitialModule safe(kMemParticles);
            MemoryStreamReader reader(bytes.data(), bytes.size(), "initial module");
            ParticleLogCapture log;
            // Reads the same bytes through the tree, which matches fields by name. With matching
            // layouts it must give the same module and log nothing.
            SafeReadOf(safe, reader, tree.Root(), 0, int64_t(bytes.size()), flags);
            EXPECT_EQ("", log.Text());
            InitialExpectDistinct(safe);
        }

        // The remapping pass visits the values and applies the same clamps.
        module.startSpeed.scalar = 200000.0f;
        module.randomizeRotationDirection = 3.0f;
        gradienttest::Remap(module);
        EXPECT_EQ(100000.0f, module.startSpeed.scalar);
        EXPECT_EQ(1.0f, module.randomizeRotationDirection);
    }

    TEST_F(InitialModuleTest, StoredValuesOutsideTheirRangesReadClamped)
    {
        // A write stores the values as they were and clamps the module afterwards.
        module.maxNumParticles = -5;
        // Both constants lie below the lower bound for lifetimes, so the minimum and the scalar
        // are each raised to 0.0001.
        InitialTwoConstants(module.startLifetime, -1.0f, 0.0f);
        // One constant is out of range at each end: sizes run from 0 to 100000.
        InitialTwoConstants(module.startSize, -3.0f, 200000.0f);
        module.gravityModifier.Reset(kMinMaxCurveScalar, -300000.0f);
        module.randomizeRotationDirection = -0.5f;
        dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(module);
        EXPECT_EQ(0, module.maxNumParticles);

        InitialModule back(kMemParticles);
        gradienttest::ReadStreamed(back, bytes);
        EXPECT_EQ(0, back.maxNumParticles);
        // The floor for stored lifetimes, 0.0001, is higher than the floors inside the two fills.
        // Those still matter for a lifetime set directly or scaled by an inherited factor.
        EXPECT_EQ(0.0001f, back.startLifetime.scalar);
        EXPECT_EQ(0.0001f, back.startLifetime.minScalar);
        EXPECT_EQ(100000.0f, back.startSize.scalar);
        EXPECT_EQ(0.0f, back.startSize.minScalar);
        // Gravity may be negative, so its range is symmetric, unlike that of the sizes.
        EXPECT_EQ(-100000.0f, back.gravityModifier.scalar);
        EXPECT_EQ(0.0f, back.randomizeRotationDirection);
    }

    // The older stored forms: version 1 kept the inherited velocity after "rotation3D" and, with
    // version 2, the gravity modifier as a float.
    struct InitialOldForm
    {
        // Written as the stored version, and also decides in Transfer whether the inherited
        // velocity is part of the layout.
        int version = 2;
        // The opposite of the module's default, so a read that skipped the stored switch would
        // show.
        bool enabled = false;
        int32_t maxNumParticles = 77;
        bool size3D = true;
        bool rotation3D = false;
        float inheritVelocity = 0.0f;
        bool hasGravity = true;
        float gravityModifier = 0.5f;

        // Uses the module's type name, so the generated tree has the same root type as one made
        // from the module itself.
        static const char* GetTypeString() { return "InitialModule"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(enabled, "enabled");
            // Pads after the single bool, so the integer that follows starts on an aligned offset.
            // The two bools further down are padded as a pair.
            transfer.Align();
            transfer.Transfer(maxNumParticles, "maxNumParticles");
            transfer.Transfer(size3D, "size3D");
            transfer.Transfer(rotation3D, "rotation3D");
            transfer.Align();
            if (version <= 1)
                transfer.Transfer(inheritVelocity, "inheritVelocity");
            if (hasGravity)
                transfer.Transfer(gravityModifier, "gravityModifier");
        }
    };

    // Reads each older layout through its own tree into a current module. The old gravity is a
    // plain float that has to end up in a curve, and a form without it must still give a defined
    // result.
    TEST_F(InitialModuleTest, OlderFormsReadTheFloatGravityAndTheLegacyInheritVelocity)
    {
        struct Case
        {
            int version;
            bool hasGravity;
            float storedGravity;
            float expectedGravity;
            float expectedLegacy;
        };
        const Case cases[] = {
            {2, true, 0.5f, 0.5f, 0.0f},
            {2, false, 0.5f, 0.0f, 0.0f},
            {1, true, -0.25f, -0.25f, 1.5f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.version);
            InitialOldForm old;
            old.version = c.version;
            old.hasGravity = c.hasGravity;
            old.gravityModifier = c.storedGravity;
            // Set in each case but written only by version 1. The version 2 cases expect 0, so the
            // value must come from the stored data.
            old.inheritVelocity = 1.5f;
            InitialModule read(kMemParticles);
            // Starts from a curve with scalar 7, so the read has to replace both the mode and the
            // value. When the old form has no gravity, the result is the constant 0 and not the 7
            // that was there.
            read.gravityModifier.Reset(kMinMaxCurveCurve, 7.0f);
            ParticleLogCapture log;
            gradienttest::SafeReadFrom(old, read);
            EXPECT_EQ("", log.Text());
            EXPECT_EQ(kMinMaxCurveScalar, read.gravityModifier.GetMode());
            EXPECT_EQ(c.expectedGravity, read.gravityModifier.scalar);
            // The minimum is set along with the scalar, so a later switch to two constants does
            // not bring up a stale value.
            EXPECT_EQ(c.expectedGravity, read.gravityModifier.minScalar);
            EXPECT_EQ(c.expectedLegacy, read.GetLegacyInheritVelocity());
            EXPECT_EQ(77, read.maxNumParticles);
            EXPECT_TRUE(read.size3D);
            EXPECT_FALSE(read.enabled); // the stored switch is read; it is forced on before each transfer
            EXPECT_EQ(5.0f, read.startLifetime.scalar); // absent fields keep their values
        }

        // A current form does not look for the old fields.
        InitialModule current(kMemParticles);
        // In the current version the field of the same name is a curve, so it must be read as one
        // and not converted from a float.
        current.gravityModifier.Reset(kMinMaxCurveScalar, 2.0f);
        InitialModule read(kMemParticles);
        gradienttest::SafeReadFrom(current, read);
        EXPECT_EQ(2.0f, read.gravityModifier.scalar);
        EXPECT_EQ(0.0f, read.GetLegacyInheritVelocity());
        EXPECT_TRUE(read.enabled);
    }

    TEST_F(InitialModuleTest, AStoredNegativeParticleLimitReadsZero)
    {
        InitialOldForm old;
        // Uses the current version number, so the clamp is tested on its own and not as part of an
        // older form's conversion.
        old.version = 3;
        old.hasGravity = false;
        old.maxNumParticles = -5;
        InitialModule read(kMemParticles);
        gradienttest::SafeReadFrom(old, read);
        EXPECT_EQ(0, read.maxNumParticles);
    }
    // ---- animation bindings -----------------------------------------------------------------------

    class InitialBindingsTest : public ParticleFixture
    {
    protected:
        InitialModulePropertyBindings bindings;
    };

    TEST_F(InitialBindingsTest, AppendsThirtyKeysInIndexOrderWithTheMainSettingsUnprefixed)
    {
        dynamic_array<PropertyBindingEntry> entries(kMemTempAlloc);
        bindings.AddBindings(entries);
        // Three main settings, two keys for each of eight curves (3 to 18), eight colour channels
        // (19 to 26), the rotation direction (27) and two for gravity (28 and 29) make 30.
        ASSERT_EQ(30u, entries.size());
        const struct
        {
            uint32_t index;
            const char* path;
            bool isBool;
        } samples[] = {
            {0, "looping", true},
            {1, "simulationSpeed", false},
            {2, "startDelay", false},
            {3, "InitialModule.startLifetime.scalar", false},
            {4, "InitialModule.startLifetime.minScalar", false},
            {18, "InitialModule.startRotation.minScalar", false},
            {19, "InitialModule.startColor.minColor.r", false},
            {26, "InitialModule.startColor.maxColor.a", false},
            {27, "InitialModule.randomizeRotationDirection", false},
            {29, "InitialModule.gravityModifier.minScalar", false},
        };
        for (const auto& sample : samples)
        {
            SCOPED_TRACE(sample.path);
            const PropertyBindingEntry& entry = entries[sample.index];
            EXPECT_EQ(ParticlePropertyKey(sample.path), entry.key);
            EXPECT_EQ(sample.index, entry.index);
            // The entry points back to this bindings object, so the object has to live as long as
            // the entries are used.
            EXPECT_EQ(&bindings, entry.moduleBindings);
            EXPECT_EQ(sample.isBool ? ParticleBoolPropertyType() : ParticleFloatPropertyType(), entry.valueType);
        }
        // No key for the switch: the module is always on.
        for (const PropertyBindingEntry& entry : entries)
            EXPECT_NE(ParticlePropertyKey("InitialModule.enabled"), entry.key);
    }

    TEST_F(InitialBindingsTest, WritesTakeEachKeysConversionAndClampAndReadBack)
    {
        ParticleSystem* system = NewParticleSystem("Emitter");
        InitialModule& module = system->GetModules().initial;
        PlaybackSettings& settings = system->GetSettings();
        struct Case
        {
            uint32_t index;
            float value;
            float readBack;
            // A plain function pointer is enough, because the lambdas below capture nothing. It
            // reads the field itself, so a wrong write cannot be hidden by a matching error in
            // GetFloatValue.
            float (*field)(const ParticleSystem&);
        };
        // The bool goes by magnitude: 0.0005 counts as off, while -0.002 counts as on despite its
        // sign. The start delay, rotations and colour channels pass through unclamped. Simulation
        // speed is held to 0 to 100, and speed and gravity to 100000 in both directions.
        const Case cases[] = {
            {0, 0.0005f, 0.0f, [](const ParticleSystem& s) { return s.GetSettings().looping ? 1.0f : 0.0f; }},
            {0, -0.002f, 1.0f, [](const ParticleSystem& s) { return s.GetSettings().looping ? 1.0f : 0.0f; }},
            {1, 150.0f, 100.0f, [](const ParticleSystem& s) { return s.GetSettings().simulationSpeed; }},
            {1, -1.0f, 0.0f, [](const ParticleSystem& s) { return s.GetSettings().simulationSpeed; }},
            {2, -1.0f, -1.0f, [](const ParticleSystem& s) { return s.GetSettings().startDelay.scalar; }},
            {3, 0.0f, 0.0001f, [](const ParticleSystem& s) { return s.GetModules().initial.startLifetime.scalar; }},
            {4, -2.0f, 0.0001f, [](const ParticleSystem& s) { return s.GetModules().initial.startLifetime.minScalar; }},
            {5, 200000.0f, 100000.0f, [](const ParticleSystem& s) { return s.GetModules().initial.startSpeed.scalar; }},
            {6, -200000.0f, -100000.0f, [](const ParticleSystem& s) { return s.GetModules().initial.startSpeed.minScalar; }},
            {7, -1.0f, 0.0f, [](const ParticleSystem& s) { return s.GetModules().initial.startSize.scalar; }},
            {10, 200000.0f, 100000.0f, [](const ParticleSystem& s) { return s.GetModules().initial.startSizeY.minScalar; }},
            {11, 0.5f, 0.5f, [](const ParticleSystem& s) { return s.GetModules().initial.startSizeZ.scalar; }},
            {13, -7.0f, -7.0f, [](const ParticleSystem& s) { return s.GetModules().initial.startRotationX.scalar; }},
            {16, 300000.0f, 300000.0f, [](const ParticleSystem& s) { return s.GetModules().initial.startRotationY.minScalar; }},
            {17, 3.0f, 3.0f, [](const ParticleSystem& s) { return s.GetModules().initial.startRotation.scalar; }},
            {20, 2.0f, 2.0f, [](const ParticleSystem& s) { return s.GetModules().initial.startColor.minColor.g; }},
            {26, -1.0f, -1.0f, [](const ParticleSystem& s) { return s.GetModules().initial.startColor.maxColor.a; }},
            {27, 1.5f, 1.0f, [](const ParticleSystem& s) { return s.GetModules().initial.randomizeRotationDirection; }},
            {28, 300000.0f, 100000.0f, [](const ParticleSystem& s) { return s.GetModules().initial.gravityModifier.scalar; }},
            {29, -0.5f, -0.5f, [](const ParticleSystem& s) { return s.GetModules().initial.gravityModifier.minScalar; }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "index " << c.index << " value " << c.value);
            // The cases run in order on one system, so a later write to the same index replaces
            // the earlier one.
            bindings.SetFloatValue(*system, c.index, c.value);
            EXPECT_EQ(c.readBack, c.field(*system));
            EXPECT_EQ(c.readBack, bindings.GetFloatValue(*system, c.index));
        }

        // An index beyond the keys reads 0 and writes nothing.
        const float lifetimeBefore = module.startLifetime.scalar;
        // The valid indices are 0 to 29, which makes 30 the first one outside.
        bindings.SetFloatValue(*system, 30, 9.0f);
        EXPECT_EQ(0.0f, bindings.GetFloatValue(*system, 30));
        EXPECT_EQ(lifetimeBefore, module.startLifetime.scalar);
        // The last simulation speed case wrote -1, which was clamped to 0; the write to index 30
        // must leave that in place.
        EXPECT_EQ(0.0f, settings.simulationSpeed);
    }

    TEST_F(InitialBindingsTest, AScalarWriteRebuildsTheCurvesFastForm)
    {
        ParticleSystem* system = NewParticleSystem("Emitter");
        InitialModule& module = system->GetModules().initial;
        module.startLifetime.Reset(kMinMaxCurveCurve, 2.0f); // the ramp 0 to 1 times 2
        ASSERT_TRUE(module.startLifetime.IsOptimized());
        // Index 3 is the scalar of the start lifetime. The write changes the factor of the ramp
        // from 2 to 6 without another Reset.
        bindings.SetFloatValue(*system, 3, 6.0f);
        EXPECT_TRUE(module.startLifetime.IsOptimized());
        EXPECT_FLOAT_EQ(3.0f, module.startLifetime.Evaluate(0.5f, 0.0f));
        const float t[4] = {0.0f, 0.25f, 0.5f, 1.0f};
        const float r[4] = {0, 0, 0, 0};
        float out[4];
        module.startLifetime.Evaluate4(t, r, out);
        // The four-lane evaluation must use the new factor: 0.25 x 6 = 1.5. With the old factor of
        // 2 it would give 0.5.
        EXPECT_FLOAT_EQ(1.5f, out[1]);
        EXPECT_FLOAT_EQ(6.0f, out[3]);

        // The gravity modifier's write reaches the stage's per-call modifier at once.
        module.gravityModifier.Reset(kMinMaxCurveCurve, 1.0f);
        // Index 28 is the scalar of the gravity modifier. The ramp is 0.5 at the middle, and times
        // 4 that gives 2.
        bindings.SetFloatValue(*system, 28, 4.0f);
        EXPECT_FLOAT_EQ(2.0f, module.gravityModifier.Evaluate(0.5f, 0.0f));
    }
}
