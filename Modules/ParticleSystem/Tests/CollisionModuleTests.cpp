// The collision module's settings: defaults, reset and seeding, the stored form with its clamps and
// the conversions of older records, the animated properties; the collision messages after an
// update, the pushes particles give rigid bodies of the physics scene, and what the system asks of
// its update when collisions or triggers are on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/CollisionModule.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticlePhysicsSceneSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/SerializationFlags.h"

namespace collision_module_tests
{

namespace
{
    // Slack for values that come out of a curve evaluation or a solver-like rebuild; plain
    // settings are compared exactly in these tests.
    constexpr float kTolerance = 1e-5f;

    // Compares the whole state, four words in each of four lanes, so two generators that pass will
    // go on to produce the same sequence. One differing word in one lane is enough to fail.
    bool SameGenerator(const RandomX4& a, const RandomX4& b)
    {
        for (int k = 0; k < 4; ++k)
            if (a.x[k] != b.x[k] || a.y[k] != b.y[k] || a.z[k] != b.z[k] || a.w[k] != b.w[k])
                return false;
        return true;
    }

    // Every setting away from its default, in range.
    void FillDistinct(CollisionModule& m)
    {
        // The values must stay inside the ranges that the transfer clamps to. A value beyond them
        // would come back changed and the round trip comparison would fail for the wrong reason.
        m.enabled = true;
        m.type = CollisionModule::kCollisionWorld;
        m.collisionMode = CollisionModule::kCollision2D;
        m.colliderForce = 3.5f;
        m.multiplyColliderForceByCollisionAngle = false;
        m.multiplyColliderForceByParticleSpeed = true;
        m.multiplyColliderForceByParticleSize = true;
        // Gives the instance IDs 201, 203, 205, 207, 209 and 211. They all differ, so a skipped
        // plane or two swapped ones show up in a comparison.
        for (int i = 0; i < CollisionModule::kPlaneCount; ++i)
            m.planes[i] = PPtr<Transform>(201 + 2 * i);
        // The three curves get three different modes, so the round trip covers two scalars, a
        // curve and a plain scalar. The lower scalar is set after the reset, which takes just the
        // mode and the upper one.
        m.m_Dampen.Reset(kMinMaxCurveTwoScalars, 0.75f);
        m.m_Dampen.minScalar = 0.25f;
        m.m_Bounce.Reset(kMinMaxCurveCurve, 1.5f);
        m.m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, 0.125f);
        m.minKillSpeed = 0.5f;
        m.maxKillSpeed = 40.0f;
        m.radiusScale = 0.25f;
        m.collidesWithDynamic = false;
        m.maxCollisionShapes = 17;
        m.interiorCollisions = true;
        // Bits are set in both the upper and the lower half, so a mask that lost or swapped one
        // half would not compare equal.
        m.collidesWith = 0x00F0000Fu;
        m.quality = 1;
        m.voxelSize = 2.0f;
        m.collisionMessages = true;
    }

    // Compares the settings without any tolerance, because a stored float has to come back as the
    // same number. The generator is left out: callers that care about it check it with
    // SameGenerator.
    void ExpectSameSettings(const CollisionModule& a, const CollisionModule& b)
    {
        EXPECT_EQ(a.enabled, b.enabled);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.collisionMode, b.collisionMode);
        EXPECT_EQ(a.colliderForce, b.colliderForce);
        EXPECT_EQ(a.multiplyColliderForceByCollisionAngle, b.multiplyColliderForceByCollisionAngle);
        EXPECT_EQ(a.multiplyColliderForceByParticleSpeed, b.multiplyColliderForceByParticleSpeed);
        EXPECT_EQ(a.multiplyColliderForceByParticleSize, b.multiplyColliderForceByParticleSize);
        for (int i = 0; i < CollisionModule::kPlaneCount; ++i)
            EXPECT_EQ(a.planes[i].GetInstanceID(), b.planes[i].GetInstanceID()) << "plane " << i;
        // Mode and scalars alone would not show a curve whose shape was lost or left stale, so one
        // evaluated point is compared as well.
        for (const auto& pair : {std::make_pair(&a.m_Dampen, &b.m_Dampen), std::make_pair(&a.m_Bounce, &b.m_Bounce),
                                 std::make_pair(&a.m_EnergyLossOnCollision, &b.m_EnergyLossOnCollision)})
        {
            EXPECT_EQ(pair.first->GetMode(), pair.second->GetMode());
            EXPECT_EQ(pair.first->scalar, pair.second->scalar);
            EXPECT_EQ(pair.first->minScalar, pair.second->minScalar);
            EXPECT_EQ(pair.first->Evaluate(0.5f, 0.5f), pair.second->Evaluate(0.5f, 0.5f));
        }
        EXPECT_EQ(a.minKillSpeed, b.minKillSpeed);
        EXPECT_EQ(a.maxKillSpeed, b.maxKillSpeed);
        EXPECT_EQ(a.radiusScale, b.radiusScale);
        EXPECT_EQ(a.collidesWithDynamic, b.collidesWithDynamic);
        EXPECT_EQ(a.maxCollisionShapes, b.maxCollisionShapes);
        EXPECT_EQ(a.interiorCollisions, b.interiorCollisions);
        EXPECT_EQ(a.collidesWith, b.collidesWith);
        EXPECT_EQ(a.quality, b.quality);
        EXPECT_EQ(a.voxelSize, b.voxelSize);
        EXPECT_EQ(a.collisionMessages, b.collisionMessages);
    }
}

TEST(CollisionModuleSettings, DefaultsResetAndSeeding)
{
    CollisionModule m(kMemParticles);
    EXPECT_FALSE(m.enabled);
    EXPECT_EQ(CollisionModule::kCollisionPlanes, m.type);
    EXPECT_EQ(CollisionModule::kCollision3D, m.collisionMode);
    EXPECT_EQ(0.0f, m.colliderForce);
    EXPECT_TRUE(m.multiplyColliderForceByCollisionAngle);
    EXPECT_FALSE(m.multiplyColliderForceByParticleSpeed);
    EXPECT_FALSE(m.multiplyColliderForceByParticleSize);
    EXPECT_EQ(kMinMaxCurveScalar, m.m_Dampen.GetMode());
    EXPECT_EQ(0.0f, m.m_Dampen.scalar);
    EXPECT_EQ(1.0f, m.m_Bounce.scalar);
    EXPECT_EQ(0.0f, m.m_EnergyLossOnCollision.scalar);
    EXPECT_EQ(0.0f, m.minKillSpeed);
    EXPECT_EQ(10000.0f, m.maxKillSpeed);
    EXPECT_EQ(1.0f, m.radiusScale);
    EXPECT_TRUE(m.collidesWithDynamic);
    EXPECT_EQ(256, m.maxCollisionShapes);
    EXPECT_FALSE(m.interiorCollisions);
    EXPECT_EQ(0xFFFFFFFFu, m.collidesWith);
    EXPECT_EQ(0, m.quality);
    EXPECT_EQ(0.5f, m.voxelSize);
    EXPECT_FALSE(m.collisionMessages);
    EXPECT_EQ(nullptr, m.GetCache());
    for (const PPtr<Transform>& plane : m.planes)
        EXPECT_EQ(0, plane.GetInstanceID());
    // Seed 0 in every lane's first words, lane k from 367 k.
    EXPECT_EQ(0u, m.m_Random.x[0]);
    // Within a lane a word follows from the one before it as previous * 0x6C078965 + 1, modulo
    // 2^32: 0 gives 1, 1 gives 0x6C078966, and that gives 0x714ACB3F.
    EXPECT_EQ(1u, m.m_Random.y[0]);
    EXPECT_EQ(0x6C078966u, m.m_Random.z[0]);
    EXPECT_EQ(0x714ACB3Fu, m.m_Random.w[0]);
    // Lane 3 starts from 0 + 367 * 3 = 1101, so the four lanes run different sequences although
    // they share one seed.
    EXPECT_EQ(367u * 3u, m.m_Random.x[3]);

    // Reset: every setting back, the planes and the generator kept.
    FillDistinct(m);
    // Moves the generator away from the seed 0 of the constructor. Otherwise a Reset that reseeded
    // with 0 could not be told from one that leaves the generator alone.
    m.SetRandomSeed(1234u);
    RandomX4 seeded;
    seeded.SetSeed(1234u);
    EXPECT_TRUE(SameGenerator(seeded, m.m_Random));
    m.Reset();
    CollisionModule fresh(kMemParticles);
    // Reset keeps the planes, so the fresh module needs the same six IDs before the two can be
    // compared as a whole. Every other compared setting is expected at its constructed default.
    for (int i = 0; i < CollisionModule::kPlaneCount; ++i)
        fresh.planes[i] = PPtr<Transform>(201 + 2 * i);
    ExpectSameSettings(fresh, m);
    EXPECT_TRUE(SameGenerator(seeded, m.m_Random));
}

TEST_F(ParticleFixture, TheSystemSeedsTheCollisionGeneratorFromItsRandomSeedWhenItSeedsItsModules)
{
    ParticleSystem* system = NewParticleSystem("Seeded", nullptr, false);
    // Automatic seeding is off, so the fixed seed 4242 is what both paths below have to hand to
    // the module.
    system->GetSettings().autoRandomSeed = false;
    system->GetSettings().randomSeed = 4242u;
    RandomX4 expected;
    expected.SetSeed(4242u);

    // On awake.
    system->GetModules().collision.SetRandomSeed(1u);
    // The module was just seeded with 1, so a match with 4242 shows that the awake itself seeded
    // it and that no earlier state was left standing.
    system->AwakeAfterLoad(kActivateAwakeFromLoad);
    EXPECT_TRUE(SameGenerator(expected, system->GetModules().collision.m_Random));
    // When a restart resets the modules' run time.
    system->GetModules().collision.SetRandomSeed(1u);
    // Seeded with 1 again first, because the generator already matched after the awake and the
    // check would pass without any reseeding here.
    system->ResetModuleRuntime();
    EXPECT_TRUE(SameGenerator(expected, system->GetModules().collision.m_Random));
}

// Pins the stored layout first, then sends the same bytes through the plain streamed read and the
// tree-driven one, and last runs the pointer remapping. All of them go through the module's own
// transfer, so the clamps apply in each.
TEST(CollisionModuleSettings, TheStoredFormRoundTripsThroughEveryKind)
{
    CollisionModule module(kMemParticles);
    FillDistinct(module);

    TypeTree tree;
    GenerateTypeTreeOf(module, tree);
    EXPECT_EQ(3, tree.Root().GetNode().m_Version);
    // Names, types and order together are the stored form. The streamed read depends on the order
    // and the tree-driven read on the names, so an edit to these lists means that existing data
    // needs a new version and a conversion.
    const char* const names[] = {"enabled", "type", "collisionMode", "colliderForce", "multiplyColliderForceByParticleSize",
                                 "multiplyColliderForceByParticleSpeed", "multiplyColliderForceByCollisionAngle", "plane0", "plane1",
                                 "plane2", "plane3", "plane4", "plane5", "m_Dampen", "m_Bounce", "m_EnergyLossOnCollision",
                                 "minKillSpeed", "maxKillSpeed", "radiusScale", "collidesWith", "maxCollisionShapes", "quality",
                                 "voxelSize", "collisionMessages", "collidesWithDynamic", "interiorCollisions"};
    const char* const types[] = {"bool", "int", "int", "float", "bool", "bool", "bool", "PPtr<Transform>", "PPtr<Transform>",
                                 "PPtr<Transform>", "PPtr<Transform>", "PPtr<Transform>", "PPtr<Transform>", "MinMaxCurve",
                                 "MinMaxCurve", "MinMaxCurve", "float", "float", "float", "BitField", "int", "int", "float", "bool",
                                 "bool", "bool"};
    ExpectTreeChildren(tree.Root(), names, types, 26);
    // These are the last single-byte fields before four-byte data or the end of the record. The
    // padding after them brings the position back to a multiple of four: 1 + 3 bytes after
    // "enabled", 3 + 1 after the other two runs.
    for (const char* aligned : {"enabled", "multiplyColliderForceByCollisionAngle", "interiorCollisions"})
        EXPECT_NE(0u, tree.Root().FindChild(aligned).GetNode().m_MetaFlag & kMetaFlagAlignBytes) << aligned;
    // This one sits in the middle of a run of three bools. Padding here would shift
    // "interiorCollisions" and everything a reader takes after it.
    EXPECT_EQ(0u, tree.Root().FindChild("collidesWithDynamic").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    const TypeTreeIterator mask = tree.Root().FindChild("collidesWith");
    // The mask has a version of its own, apart from the module's 3. The conversion of older masks
    // depends on it, as the last part of OlderRecordsTakeThePlainValuesAndTheWorldRadius shows.
    EXPECT_EQ(2, mask.GetNode().m_Version);
    const char* const maskNames[] = {"m_Bits"};
    const char* const maskTypes[] = {"unsigned int"};
    ExpectTreeChildren(mask, maskNames, maskTypes, 1);
    EXPECT_EQ(0x400001u, mask.Children().GetNode().m_MetaFlag & 0x400001u);

    // One pass in native byte order and one with the bytes swapped. The same tree serves both,
    // since it describes fields and not byte order.
    for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(module, flags);
        // enabled + padding, 2 ints, a float, three bytes + padding, six pointers of 12 bytes, the
        // curves, three floats, the mask, two ints, a float, three bytes + padding.
        CollisionModule streamed(kMemParticles);
        // The read has to end exactly where the write ended, so that no field is skipped or read
        // twice. Without the curves the fields take 4 + 8 + 4 + 4 + 72 + 12 + 4 + 8 + 4 + 4 = 124
        // bytes.
        EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes, flags));
        CollisionModule safe(kMemParticles);
        // This read is guided by the tree of the writer. With an unchanged layout it has to give
        // the same result as the streamed read.
        SafeReadStored(safe, tree, bytes, flags);
        ExpectSameSettings(module, streamed);
        ExpectSameSettings(module, safe);
    }

    // The remapping pass hands over the six planes in order and stores the answers back.
    ParticleTestRenumber renumber;
    // The functor records the IDs it is asked about and answers with 1000 more, so plane 0 goes
    // from 201 to 1201 and plane 5 from 211 to 1211.
    PPtrRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&renumber);
    // Out of range on purpose: 7 has to end as 2, which shows that the remapping runs the same
    // clamps as reading and writing.
    module.quality = 7;
    TransferRoot(remap, module);
    EXPECT_EQ((std::vector<int32_t>{201, 203, 205, 207, 209, 211}), renumber.seen);
    EXPECT_EQ(1201, module.planes[0].GetInstanceID());
    EXPECT_EQ(1211, module.planes[5].GetInstanceID());
    EXPECT_EQ(2, module.quality) << "the remapping pass clamps too";
    // The mask is plain data. It must come through a pass that rewrites object IDs untouched.
    EXPECT_EQ(0x00F0000Fu, module.collidesWith);
}

TEST(CollisionModuleSettings, EveryKindClampsWhatWasStoredOutOfRange)
{
    // A writer holding out-of-range values stores them as held, then is clamped itself.
    CollisionModule stored(kMemParticles);
    // Each value lies outside its range on one side, and the two-scalar dampen does so on both:
    // 1.5 above and -0.5 below a range of 0 to 1.
    stored.type = -1;
    stored.collisionMode = 3;
    stored.colliderForce = -2.0f;
    stored.m_Dampen.Reset(kMinMaxCurveTwoScalars, 1.5f);
    stored.m_Dampen.minScalar = -0.5f;
    stored.m_Bounce.Reset(kMinMaxCurveScalar, 3.0f);
    stored.m_EnergyLossOnCollision.Reset(kMinMaxCurveScalar, -1.0f);
    // The two kill speeds are clamped against 0 one by one. Both are negative here, so both end at
    // 0.
    stored.minKillSpeed = -1.0f;
    stored.maxKillSpeed = -5.0f;
    // The radius scale and the voxel size have a small positive floor instead of 0, so 0 and -1
    // both become 0.0001.
    stored.radiusScale = 0.0f;
    stored.maxCollisionShapes = -3;
    stored.quality = 5;
    stored.voxelSize = -1.0f;
    TypeTree tree;
    GenerateTypeTreeOf(stored, tree);
    const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(stored);

    CollisionModule streamed(kMemParticles);
    gradienttest::ReadStreamed(streamed, bytes);
    CollisionModule safe(kMemParticles);
    SafeReadStored(safe, tree, bytes);
    // The writer is in the list because its own write clamps it after storing the raw values. The
    // two readers receive those raw values and have to reach the same results by clamping on their
    // side.
    for (const CollisionModule* m : {&stored, &streamed, &safe})
    {
        EXPECT_EQ(0, m->type);
        EXPECT_EQ(1, m->collisionMode);
        EXPECT_EQ(0.0f, m->colliderForce);
        EXPECT_EQ(1.0f, m->m_Dampen.scalar);
        EXPECT_EQ(0.0f, m->m_Dampen.minScalar);
        EXPECT_EQ(2.0f, m->m_Bounce.scalar);
        EXPECT_EQ(0.0f, m->m_EnergyLossOnCollision.scalar);
        EXPECT_EQ(0.0f, m->minKillSpeed);
        EXPECT_EQ(0.0f, m->maxKillSpeed);
        EXPECT_EQ(0.0001f, m->radiusScale);
        EXPECT_EQ(0, m->maxCollisionShapes);
        EXPECT_EQ(2, m->quality);
        EXPECT_EQ(0.0001f, m->voxelSize);
    }
}

namespace
{
    // "CollisionModule" as older versions stored it: version 1 with the three plain floats and no
    // curves, version 2 with the curves; the layer mask as an older "BitField" when asked.
    struct CollideStoredForm
    {
        // The defaults describe a version 1 record with all three plain floats. Tests that want a
        // newer record have to raise the version and turn storesLegacyFloats off together, as the
        // two are independent switches.
        int version = 1;
        int32_t type = 0;
        int32_t collisionMode = 0;
        // Differs both from the constructed default of 1 and from the converted 0.01, so the
        // result tells whether the value was read, ignored or replaced.
        float radiusScale = 0.5f;
        bool storesLegacyFloats = true;
        // Has an effect only while storesLegacyFloats is set, since the float is written inside
        // that branch.
        bool storesBounce = true;
        float dampen = 0.25f;
        float bounce = 1.5f;
        float energyLoss = 0.75f;
        int maskVersion = 2;
        uint32_t mask = 0xFFFFFFFFu;
        int32_t quality = 0;

        // Stands for the layer mask with a version that can be chosen. It refers to the outer
        // record's bits instead of copying them, so whatever a transfer does to them lands in the
        // record.
        struct Mask
        {
            int version;
            uint32_t& bits;
            static const char* GetTypeString() { return "BitField"; }
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.SetVersion(version);
                transfer.Transfer(bits, "m_Bits");
            }
        };

        // The record carries the module's type name, so that its tree looks like one that the
        // module wrote itself.
        static const char* GetTypeString() { return "CollisionModule"; }
        // Writes just the fields these tests need. The read into the module finds fields by name,
        // so the ones left out, such as the planes and the kill speeds, are simply absent from the
        // record.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            bool enabled = true;
            transfer.Transfer(enabled, "enabled");
            // The single byte before it has to be padded to four, as in the module's current
            // layout, or the ints after it would start at an odd position.
            transfer.Align();
            transfer.Transfer(type, "type");
            transfer.Transfer(collisionMode, "collisionMode");
            if (version >= 2)
            {
                // The scalar 0.5 is a marker: it differs from the constructed bounce of 1, so a
                // test can tell that the stored curve was read.
                MinMaxCurve bounceCurve(kMemTempAlloc);
                bounceCurve.Reset(kMinMaxCurveScalar, 0.5f);
                transfer.Transfer(bounceCurve, "m_Bounce");
            }
            transfer.Transfer(radiusScale, "radiusScale");
            Mask layers{maskVersion, mask};
            transfer.Transfer(layers, "collidesWith");
            transfer.Transfer(quality, "quality");
            if (storesLegacyFloats)
            {
                // The older names lack the "m_" prefix and hold a bare float, which is why the
                // module needs a conversion and cannot match them with its curves by name.
                transfer.Transfer(dampen, "dampen");
                if (storesBounce)
                    transfer.Transfer(bounce, "bounce");
                transfer.Transfer(energyLoss, "energyLossOnCollision");
            }
        }
    };

    // Takes the record by non-const reference because the transfer functions that write it are not
    // const.
    void CollideReadStored(CollideStoredForm& stored, CollisionModule& target) { gradienttest::SafeReadFrom(stored, target); }
}

TEST(CollisionModuleSettings, OlderRecordsTakeThePlainValuesAndTheWorldRadius)
{
    // Version 1: the plain floats become the curves' scalars as stored, beyond the curve ranges too.
    {
        CollideStoredForm stored;
        CollisionModule m(kMemParticles);
        // Starts in curve mode, so the checks below can tell that the conversion replaces the
        // scalar but neither the mode nor the need to rebuild the curve's evaluated form.
        m.m_Bounce.Reset(kMinMaxCurveCurve, 1.0f);
        CollideReadStored(stored, m);
        EXPECT_EQ(0.25f, m.m_Dampen.scalar);
        EXPECT_EQ(1.5f, m.m_Bounce.scalar);
        EXPECT_EQ(kMinMaxCurveCurve, m.m_Bounce.GetMode()) << "the mode stays";
        EXPECT_NEAR(1.5f, m.m_Bounce.Evaluate(1.0f, 0.0f), kTolerance) << "the curve's form is rebuilt with the scalar";
        EXPECT_EQ(0.75f, m.m_EnergyLossOnCollision.scalar);

        stored.bounce = 3.0f;
        stored.energyLoss = -1.0f;
        CollisionModule legacy(kMemParticles);
        CollideReadStored(stored, legacy);
        // The values 3 and -1 survive, so no range clamp follows the conversion within this read.
        // A current record behaves differently: there a stored bounce of 3 arrives as 2.
        EXPECT_EQ(3.0f, legacy.m_Bounce.scalar);
        EXPECT_EQ(-1.0f, legacy.m_EnergyLossOnCollision.scalar);
    }
    // A version-1 record without one of the floats leaves that curve's scalar as it was.
    {
        CollideStoredForm stored;
        stored.storesBounce = false;
        CollisionModule m(kMemParticles);
        // The value 0.4 is neither the constructed 1 nor the 1.5 that the record would have
        // stored, so it can only be the target's own value left alone.
        m.m_Bounce.Reset(kMinMaxCurveScalar, 0.4f);
        CollideReadStored(stored, m);
        EXPECT_EQ(0.4f, m.m_Bounce.scalar);
        EXPECT_EQ(0.25f, m.m_Dampen.scalar);
    }

    // Version 2 and older: a world module in 3D gets the radius scale 0.01, whatever was stored;
    // planes and 2D keep theirs; version 3 keeps it always.
    const struct
    {
        int version;
        int32_t type;
        int32_t mode;
        float expected;
    } radii[] = {
        {2, CollisionModule::kCollisionWorld, CollisionModule::kCollision3D, 0.01f},
        {1, CollisionModule::kCollisionWorld, CollisionModule::kCollision3D, 0.01f},
        {2, CollisionModule::kCollisionPlanes, CollisionModule::kCollision3D, 0.5f},
        {2, CollisionModule::kCollisionWorld, CollisionModule::kCollision2D, 0.5f},
        {3, CollisionModule::kCollisionWorld, CollisionModule::kCollision3D, 0.5f},
    };
    for (const auto& c : radii)
    {
        CollideStoredForm stored;
        stored.version = c.version;
        stored.type = c.type;
        stored.collisionMode = c.mode;
        // Only the version 1 row writes the plain floats. The rows from version 2 on write the
        // bounce curve instead, which the last check of the loop relies on.
        stored.storesLegacyFloats = c.version == 1;
        CollisionModule m(kMemParticles);
        CollideReadStored(stored, m);
        EXPECT_EQ(c.expected, m.radiusScale) << "version " << c.version << " type " << c.type << " mode " << c.mode;
        if (c.version >= 2)
            EXPECT_EQ(0.5f, m.m_Bounce.scalar) << "the stored curve is read";
    }

    // The clamps of the read hold for older data: quality 5 is 2, type -1 is 0.
    CollideStoredForm outOfRange;
    // Version 2 with 3D collisions is one step away from the radius conversion: only the type
    // decides whether the stored 0.5 is replaced by 0.01.
    outOfRange.version = 2;
    outOfRange.storesLegacyFloats = false;
    outOfRange.quality = 5;
    outOfRange.type = -1;
    CollisionModule clamped(kMemParticles);
    CollideReadStored(outOfRange, clamped);
    EXPECT_EQ(2, clamped.quality);
    EXPECT_EQ(0, clamped.type);
    // The type ends as 0, which is planes, so the world conversion does not apply and the stored
    // scale stays.
    EXPECT_EQ(0.5f, clamped.radiusScale) << "type -1 read as planes";

    // An older layer mask with bit 5 set gains the bits above 16; the current one is read as is.
    for (int maskVersion : {1, 2})
    {
        CollideStoredForm stored;
        // The module record itself is current, so that the version of the mask alone decides the
        // outcome.
        stored.version = 3;
        stored.storesLegacyFloats = false;
        stored.maskVersion = maskVersion;
        stored.mask = 0x21u;
        CollisionModule m(kMemParticles);
        CollideReadStored(stored, m);
        // The stored 0x21 has bits 0 and 5 set. The older form adds 0xFFFF0000, bits 16 to 31,
        // which gives 0xFFFF0021.
        EXPECT_EQ(maskVersion == 1 ? 0xFFFF0021u : 0x21u, m.collidesWith) << maskVersion;
    }
}

// ---- property bindings ------------------------------------------------------------------------------

TEST_F(ParticleFixture, TheAnimatedPropertiesOfTheCollisionModule)
{
    ParticleSystem& system = *NewParticleSystem("Animated", nullptr, false);
    CollisionModule& module = system.GetModules().collision;
    const CollisionModulePropertyBindings bindings;
    dynamic_array<PropertyBindingEntry> entries(kMemParticles);
    bindings.AddBindings(entries);
    // The position in this list is the index that GetFloatValue and SetFloatValue take: 1 is the
    // dampen scalar, 9 is collidesWithDynamic and 11 the collider force. The literal indices
    // further down depend on this order.
    const char* const paths[] = {"CollisionModule.enabled",
                                 "CollisionModule.m_Dampen.scalar",
                                 "CollisionModule.m_Dampen.minScalar",
                                 "CollisionModule.m_Bounce.scalar",
                                 "CollisionModule.m_Bounce.minScalar",
                                 "CollisionModule.m_EnergyLossOnCollision.scalar",
                                 "CollisionModule.m_EnergyLossOnCollision.minScalar",
                                 "CollisionModule.minKillSpeed",
                                 "CollisionModule.maxKillSpeed",
                                 "CollisionModule.collidesWithDynamic",
                                 "CollisionModule.radiusScale",
                                 "CollisionModule.colliderForce"};
    // Stops the test on a mismatch, because the loop below indexes the paths with the entry count.
    ASSERT_EQ(std::size(paths), entries.size());
    for (uint32_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(ParticlePropertyKey(paths[i]), entries[i].key) << paths[i];
        EXPECT_EQ(i, entries[i].index);
        // Only "enabled" is bound as a bool. collidesWithDynamic is a bool in the module too, yet
        // it is bound as a float.
        EXPECT_EQ(i == 0 ? ParticleBoolPropertyType() : ParticleFloatPropertyType(), entries[i].valueType) << paths[i];
    }

    // The two switches turn on beyond ±0.001 and read 1 or 0.
    for (uint32_t index : {0u, 9u})
    {
        // A small value has to switch off, a negative one beyond the threshold has to switch on.
        // collidesWithDynamic starts out true, so for index 9 the first write proves a real change
        // to off.
        bindings.SetFloatValue(system, index, 0.0005f);
        EXPECT_EQ(0.0f, bindings.GetFloatValue(system, index)) << index;
        bindings.SetFloatValue(system, index, -0.002f);
        EXPECT_EQ(1.0f, bindings.GetFloatValue(system, index)) << index;
    }
    // Both are still on from the last write of -0.002, which shows that the indices reach the
    // module's own fields.
    EXPECT_TRUE(module.enabled);
    EXPECT_TRUE(module.collidesWithDynamic);

    // Each row names the field as well as the index. Checking the field directly and then the
    // getter catches a setter and getter that agree with each other but use the wrong member.
    const struct
    {
        uint32_t index;
        float value;
        float stored;
        const float* field;
    } cases[] = {
        {1, 1.5f, 1.0f, &module.m_Dampen.scalar},   // 0 to 1
        {2, -0.5f, 0.0f, &module.m_Dampen.minScalar},
        {3, 3.0f, 2.0f, &module.m_Bounce.scalar},   // 0 to 2
        {3, 1.25f, 1.25f, &module.m_Bounce.scalar},
        {4, 2.5f, 2.0f, &module.m_Bounce.minScalar},
        {5, 0.5f, 0.5f, &module.m_EnergyLossOnCollision.scalar},
        {6, 4.0f, 1.0f, &module.m_EnergyLossOnCollision.minScalar},
        {7, -1.0f, 0.0f, &module.minKillSpeed},    // 0 or more
        {7, 2.0f, 2.0f, &module.minKillSpeed},
        {8, -3.0f, 0.0f, &module.maxKillSpeed},
        {8, 250.0f, 250.0f, &module.maxKillSpeed},
        {10, 0.0f, 0.0001f, &module.radiusScale},  // 0.0001 or more
        {10, 0.5f, 0.5f, &module.radiusScale},
        {11, -2.0f, 0.0f, &module.colliderForce},
        {11, 9.0f, 9.0f, &module.colliderForce},
    };
    for (const auto& c : cases)
    {
        bindings.SetFloatValue(system, c.index, c.value);
        EXPECT_EQ(c.stored, *c.field) << c.index << " " << c.value;
        EXPECT_EQ(c.stored, bindings.GetFloatValue(system, c.index)) << c.index;
    }

    // A written scalar rebuilds the curve's form before the clamp: bounce 3 evaluates as 2.
    module.m_Bounce.Reset(kMinMaxCurveCurve, 1.0f);
    // In curve mode a scalar that was merely overwritten would leave the evaluated form at its old
    // height, so both the scalar and the evaluation are checked for 2.
    bindings.SetFloatValue(system, 3, 3.0f);
    EXPECT_EQ(2.0f, module.m_Bounce.scalar);
    EXPECT_NEAR(2.0f, module.m_Bounce.Evaluate(1.0f, 0.0f), kTolerance);

    // Past the last index: reads 0, writes nothing.
    EXPECT_EQ(0.0f, bindings.GetFloatValue(system, 12));
    // The last valid index is 11, the collider force. It holds 9 from the table above, so a write
    // to index 12 that spilled into the last property would show as 5.
    const float force = module.colliderForce;
    bindings.SetFloatValue(system, 12, 5.0f);
    EXPECT_EQ(force, module.colliderForce);
}

// ---- messages -------------------------------------------------------------------------------------

namespace
{
    // One "OnParticleCollision" a transform received: its game object, the argument's, and whether
    // immediate destruction was forbidden at the time.
    struct CollideMessage
    {
        std::string receiver;
        std::string argument;
        bool destructionForbidden;
    };
    // Shared by the whole file because the message handler is a plain function without a pointer
    // to the test. CollideMessageScope empties it at both ends, so tests do not see each other's
    // messages.
    std::vector<CollideMessage> s_CollideMessages;

    // Keeps names as copied strings, so the records stay valid after the objects are gone. Both
    // the sender's and the collider's object come through here, told apart by the receiver.
    void CollideRecord(Component* receiver, int, MessageData& data)
    {
        const GameObject* argument = data.type == TYPEOF(GameObject) ? static_cast<GameObject*>(data.GetData<Object*>()) : nullptr;
        // The flag has to be read during the delivery. After the send it is cleared again, and a
        // check made then could not tell whether it had been set.
        s_CollideMessages.push_back(CollideMessage{receiver->GetGameObject().GetName(), argument != nullptr ? argument->GetName() : "",
                                                   (GetDisallowedOperationFlags() & kDisallowImmediateDestruction) != 0});
    }

    // Transforms take "OnParticleCollision" while it lives: every game object has one.
    class CollideMessageScope
    {
    public:
        // Registers the recorder in the shared table for as long as the scope lives. Scopes must
        // not overlap: the end of one removes the handler for both.
        CollideMessageScope()
        {
            s_CollideMessages.clear();
            MessageHandlerTable& table = GetMessageHandlerTable();
            table.RegisterHandler(TYPEOF(Transform), kOnParticleCollisionMessage, &CollideRecord, TYPEOF(GameObject));
            table.CheckParameterTypes();
        }
        ~CollideMessageScope()
        {
            MessageHandlerTable& table = GetMessageHandlerTable();
            // A null handler takes the registration back. Without it, transforms in later tests
            // would go on recording into the shared list.
            table.RegisterHandler(TYPEOF(Transform), kOnParticleCollisionMessage, nullptr, nullptr);
            table.CheckParameterTypes();
            s_CollideMessages.clear();
        }
    };

    // The other fields of the event stay zero, since the message sending under test is driven by
    // the IDs.
    void CollideAddEvent(ParticleStore& store, int32_t collider, int32_t body)
    {
        ParticleCollisionEvent event{};
        event.colliderInstanceID = collider;
        event.bodyInstanceID = body;
        store.collisionEvents.push_back(event);
    }
}

TEST_F(ParticleFixture, CollisionMessagesReachBothGameObjectsOncePerColliderWithDestructionForbidden)
{
    CollideMessageScope scope;
    ParticleSystem& system = *NewParticleSystem("Emitter", nullptr, false);
    GameObject* wall = NewGameObject("Wall");
    GameObject* crate = NewGameObject("Crate");
    GameObject* gone = NewGameObject("Gone");
    // A transform serves as the collider because any component leads to its game object, and every
    // game object has one.
    const int32_t wallID = TransformOf(*wall).GetInstanceID();
    const int32_t crateID = TransformOf(*crate).GetInstanceID();
    const int32_t goneID = TransformOf(*gone).GetInstanceID();
    // The ID was taken before the destruction, so it now names an object that no longer exists, as
    // can happen between a collision and the end of an update.
    DestroyGameObjectHierarchy(*gone);

    ParticleStore& store = system.GetStore();
    store.SetCollectCollisionEvents(true);
    // Refills the list from scratch, so each of the three updates below starts with the same seven
    // events.
    auto fill = [&] {
        store.collisionEvents.clear();
        CollideAddEvent(store, wallID, 5);
        CollideAddEvent(store, wallID, 5);
        CollideAddEvent(store, 0, 6);                    // no collider
        CollideAddEvent(store, goneID, 7);               // destroyed
        CollideAddEvent(store, wall->GetInstanceID(), 8); // a game object, no component
        CollideAddEvent(store, crateID, 9);
        CollideAddEvent(store, wallID, 10);               // the wall again, under another body
    };
    CollisionModule& module = system.GetModules().collision;
    module.enabled = true;
    module.type = CollisionModule::kCollisionWorld;
    module.collisionMessages = true;
    fill();

    // Seven events leave two colliders. Three are dropped for having no collider, a destroyed one
    // or an object that is no component, and the wall's three count once although the body IDs
    // differ (5, 5 and 10). Two messages per collider make four.
    system.FinishUpdate();
    ASSERT_EQ(4u, s_CollideMessages.size());
    // For a collider the system's own object is told first, then the collider's object, and each
    // receives the other as the argument.
    const std::pair<const char*, const char*> expected[] = {{"Emitter", "Wall"}, {"Wall", "Emitter"}, {"Emitter", "Crate"}, {"Crate", "Emitter"}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].first, s_CollideMessages[i].receiver) << i;
        EXPECT_EQ(expected[i].second, s_CollideMessages[i].argument) << i;
        EXPECT_TRUE(s_CollideMessages[i].destructionForbidden) << i;
    }
    EXPECT_EQ(0u, GetDisallowedOperationFlags() & kDisallowImmediateDestruction) << "allowed again after the send";

    // Without messages, or with the module off, nobody is told.
    for (int off = 0; off < 2; ++off)
    {
        s_CollideMessages.clear();
        // Round 0 has the module on and messages off, round 1 the reverse. Each switch is thus
        // shown to be enough by itself to silence the messages.
        module.collisionMessages = off != 0;
        module.enabled = off == 0;
        fill();
        system.FinishUpdate();
        EXPECT_TRUE(s_CollideMessages.empty()) << off;
    }
}

class CollideSceneTest : public SimulationFixture
{
protected:
    ParticlePhysicsRaycastScope m_Raycast;
    ParticleTimeScope m_Time;
};

// Follows a push through its whole path: particles hit a box during the update, the force is
// handed to the physics scene, and the next simulation step turns it into velocity.
TEST_F(CollideSceneTest, AParticleStreamPushesADynamicBoxWhileAKinematicBodyAndATriggerTakeNothing)
{
    // Three boxes of the scene side by side, each under a column of particles falling at 10 units
    // per second, one particle reaching the box in every update.
    const struct
    {
        const char* name;
        ParticleTestBoxKind kind;
        bool trigger;
        float x;
    } boxes[] = {
        {"Dynamic", kParticleTestBoxDynamic, false, -3.0f},
        {"Kinematic", kParticleTestBoxKinematic, false, 0.0f},
        {"Trigger", kParticleTestBoxDynamic, true, 3.0f}, // a trigger on a dynamic body
    };
    Rigidbody* bodies[3] = {};
    for (int b = 0; b < 3; ++b)
    {
        BoxCollider& box = AddParticleTestBox(*NewGameObject(boxes[b].name), Vector3f(boxes[b].x, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), boxes[b].kind);
        box.SetIsTrigger(boxes[b].trigger);
        bodies[b] = box.GetGameObject().QueryComponent<Rigidbody>();
        ASSERT_NE(nullptr, bodies[b]);
    }
    // The placed boxes have to reach the physics scene before the particles are cast against it.
    GetPhysicsManager().SyncTransforms();

    ParticleSystem& system = StartedSystem();
    // The positions written into the store below are then world positions and line up with the
    // boxes.
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    // Without emission the store keeps to the 24 particles placed here, three columns of eight.
    system.GetModules().emission.enabled = false;
    CollisionModule& collision = system.GetModules().collision;
    collision.enabled = true;
    collision.type = CollisionModule::kCollisionWorld;
    collision.colliderForce = 5.0f;
    constexpr size_t kPerColumn = 8;
    ParticleStore& store = system.GetStore();
    store.Resize(3 * kPerColumn);
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
    {
        // The quotient picks the box, the remainder the height, from 0.7 up to 2.1. Neighbours are
        // 0.2 apart and a particle falls 10 * 0.02 = 0.2 per update, so the next one takes the
        // place of the one before.
        const float position[3] = {boxes[i / kPerColumn].x, 0.7f + 0.2f * float(i % kPerColumn), 0.0f};
        for (int axis = 0; axis < 3; ++axis)
        {
            store.position[axis][i] = position[axis];
            store.velocity[axis][i] = axis == 1 ? -10.0f : 0.0f;
            store.animatedVelocity[axis][i] = 0.0f;
        }
        store.size[0][i] = 0.1f;
        store.ageFraction[i] = 0.0f;
        // An inverse lifetime of 0.1 means ten seconds, far more than the 6 * 0.02 = 0.12 seconds
        // simulated, so no particle dies of age during the test.
        store.invStartLifetime[i] = 0.1f;
        store.randomSeed[i] = uint32_t(31 * i + 5);
    }
    system.AddToLiveList();
    // At 0.2 per update a particle that nothing stops falls 1.2 in six updates: the lowest goes
    // from 0.7 to about -0.5, below the centre of its box.
    for (int frame = 0; frame < 6; ++frame)
    {
        m_Time.Advance(0.02);
        ParticleSystem::UpdateAllNow();
    }
    EXPECT_TRUE(system.GetState().collisionForces.empty()) << "the pushes were handed to the scene";
    // The forces handed over show up in the velocities only after a simulation step, so this has
    // to run between the updates and the checks.
    GetPhysicsManager().Simulate(0.02f);

    // Gravity is not the cause of this speed: the trigger's body is of the same dynamic kind and
    // its velocity stays exactly zero below.
    EXPECT_LT(bodies[0]->GetVelocity().y, -1e-3f) << "pushed down along the particles' path";
    EXPECT_NEAR(0.0f, bodies[0]->GetVelocity().x, 1e-4f);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), bodies[1]->GetVelocity()) << "a kinematic body takes no push";
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), bodies[2]->GetVelocity()) << "a trigger takes no push";
    // The kinematic box's particles bounced; those of the trigger fell through it.
    float kinematicHighest = -10.0f, triggerLowest = 10.0f;
    // Columns are told apart by their position across, around 0 and around 3. The starting values
    // -10 and 10 lie on the failing side, so a column without any particles fails the checks too.
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
    {
        const float x = store.position[0][i];
        if (x > -1.0f && x < 1.0f)
            kinematicHighest = std::max(kinematicHighest, store.velocity[1][i]);
        else if (x > 2.0f)
            triggerLowest = std::min(triggerLowest, store.position[1][i]);
    }
    EXPECT_GT(kinematicHighest, 0.0f);
    EXPECT_LT(triggerLowest, 0.0f);
}

// ---- what the update asks of the system -------------------------------------------------------------

TEST_F(ParticleFixture, CollisionsTriggersAndSubEmittersNeedSizesEveryStepOrTheStepsThemselves)
{
    ParticleSystem& system = *NewParticleSystem("Asks", nullptr, false);
    ParticleModuleBlock& modules = system.GetModules();
    // The starting state is asserted so that a change seen in the loop is owed to the one module
    // that was switched on.
    ASSERT_TRUE(ComputeSupportsProcedural(system));
    ASSERT_FALSE(NeedsSizesEveryStep(system));

    const struct
    {
        const char* name;
        bool* flag;
        // Sub-emitters are the odd row: like the others they rule out procedural simulation, but
        // they do not ask for sizes at every step.
        bool sizesEveryStep;
    } cases[] = {
        {"collision", &modules.collision.enabled, true},
        {"trigger", &modules.trigger.enabled, true},
        {"sub-emitters", &modules.sub.enabled, false},
    };
    // Each flag is switched off again at the end of its round, so the modules are judged one at a
    // time.
    for (const auto& c : cases)
    {
        *c.flag = true;
        EXPECT_FALSE(ComputeSupportsProcedural(system)) << c.name;
        EXPECT_EQ(c.sizesEveryStep, NeedsSizesEveryStep(system)) << c.name;
        *c.flag = false;
    }
    // The table tested collisions with the default type, planes. This repeats the question for
    // world collisions.
    modules.collision.enabled = true;
    modules.collision.type = CollisionModule::kCollisionWorld;
    EXPECT_TRUE(NeedsSizesEveryStep(system)) << "planes or world";
}

namespace
{
    // Holds every worker of the job queue in a job until opened, so that a job scheduled meanwhile
    // runs only when the main thread completes it.
    class CollideWorkerGate
    {
    public:
        // Schedules one job per worker. A held job does not return, so a worker cannot take a
        // second one, and once the count of started jobs equals the count of workers they are all
        // occupied.
        CollideWorkerGate()
        {
            const int workers = GetJobQueueThreadCount();
            // Sized before anything is scheduled, so that the fences do not move while jobs refer
            // to them.
            m_Fences.resize(size_t(workers));
            for (JobFence& fence : m_Fences)
                ScheduleJob(fence, &Hold, this);
            // The wait is bounded: if some worker does not start its job within ten seconds, the
            // constructor gives up with holding at false and the test can fail instead of hanging.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (m_Started.load() < workers && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            holding = m_Started.load() == workers;
        }
        // Also covers a test that returns early from a failed assertion; without it the workers
        // would spin on and their jobs would outlive the gate they point to.
        ~CollideWorkerGate() { Open(); }
        void Open()
        {
            // The flag has to be set before waiting. The other way round the main thread would
            // wait for jobs that are themselves waiting for the flag. The call may be repeated, as
            // the destructor does after a test has opened the gate.
            m_Open.store(true);
            for (JobFence& fence : m_Fences)
                SyncFence(fence);
        }
        bool holding = false;

    private:
        static void Hold(void* data)
        {
            CollideWorkerGate& gate = *static_cast<CollideWorkerGate*>(data);
            // Counted before the spin, because the constructor waits for this number to learn that
            // the worker is taken.
            gate.m_Started.fetch_add(1);
            while (!gate.m_Open.load())
                std::this_thread::yield();
        }
        std::vector<JobFence> m_Fences;
        std::atomic<int> m_Started{0};
        std::atomic<bool> m_Open{false};
    };
}

TEST_F(ParticleFixture, SystemsThatQueryThePhysicsSceneHaveFinishedTheirJobWhenTheBeginStepReturns)
{
    ParticleTimeScope time;
    SimulationGravityPhysics gravity;
    ParticlePhysicsScope physics(&gravity);
    // The type alone does not matter: "world off" has the world type with the module disabled and
    // so is not finished early, just like planes. The trigger module counts whatever the collision
    // type is.
    const struct
    {
        const char* name;
        bool trigger;
        bool collision;
        int32_t type;
        bool finished;
    } cases[] = {
        {"planes", false, true, CollisionModule::kCollisionPlanes, false},
        {"world off", false, false, CollisionModule::kCollisionWorld, false},
        {"world", false, true, CollisionModule::kCollisionWorld, true},
        {"trigger", true, false, CollisionModule::kCollisionPlanes, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = *NewParticleSystem(c.name, nullptr, false);
        ParticleStore& store = system.GetStore();
        store.Resize(4);
        for (size_t i = 0; i < 4; ++i)
        {
            for (int axis = 0; axis < 3; ++axis)
                store.position[axis][i] = store.velocity[axis][i] = store.animatedVelocity[axis][i] = 0.0f;
            store.ageFraction[i] = 50.0f;
            store.invStartLifetime[i] = 1.0f;
        }
        system.AddToLiveList();
        system.GetModules().trigger.enabled = c.trigger;
        system.GetModules().collision.enabled = c.collision;
        system.GetModules().collision.type = c.type;
        time.Advance(0.02);

        CollideWorkerGate gate;
        // With even one worker free, that worker could finish the update job, and the rows
        // expecting an unfinished fence would depend on timing.
        ASSERT_TRUE(gate.holding);
        ParticleSystem::BeginUpdateAll();
        // The job counts as pending in all four rows, even where its fence is already done, since
        // that state lasts until the update is ended.
        ASSERT_TRUE(system.IsJobPending());
        // No worker can run the job now, so a done fence means that the main thread completed it
        // before BeginUpdateAll returned. That is expected of the rows that query the physics
        // scene.
        EXPECT_EQ(c.finished, IsFenceDone(system.GetJobFence()));
        // The workers are released before the update is ended, so the remaining jobs can run in
        // the usual way.
        gate.Open();
        ParticleSystem::EndUpdateAll();
        EXPECT_TRUE(IsFenceDone(system.GetJobFence()));
        // Takes the system out again, so the next round begins an update with its own system and
        // not with this one as well.
        system.RemoveFromLiveList();
    }
}

} // namespace collision_module_tests
