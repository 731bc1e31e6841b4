// The playback settings: defaults, clamps on every read, the stored forms of older versions, the
// automatic seed and the consistency rule.
#include <gtest/gtest.h>

#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    // The settings fields of a stored particle system of some version; each type as that version
    // stores it.
    struct SettingsStoredSystem
    {
        // The version picks which fields are written and in which form: 1 and lower add the single
        // delay number, 4 and lower store the simulation space as a switch.
        int version = 5;
        float lengthInSec = 5.0f;
        int32_t stopAction = 0;
        bool autoRandomSeed = true;
        // With this off the field is left out of the stored data altogether, so the reader has to
        // work out the automatic seed without it. That differs from storing false.
        bool hasAutoRandomSeed = true;
        float startDelay = 0.0f;                 // versions 1 and lower
        // Shares its stored name with the integer below. Transfer writes one of the two, so the
        // reader meets the same name with a different type depending on the version.
        bool moveWithTransformBool = true;       // versions 4 and lower
        int32_t moveWithTransform = 0;
        int32_t scalingMode = 1;
        bool hasRandomSeed = true;
        int32_t randomSeed = 0;

        static const char* GetTypeString() { return "ParticleSystem"; }
        template<class T>
        void Transfer(T& t)
        {
            t.SetVersion(version);
            t.Transfer(lengthInSec, "lengthInSec");
            t.Transfer(stopAction, "stopAction");
            if (hasAutoRandomSeed)
                t.Transfer(autoRandomSeed, "autoRandomSeed");
            // Pads after the switch so that the four-byte fields behind it start on a boundary. It
            // runs even when the switch is left out.
            t.Align();
            if (version <= 1)
                t.Transfer(startDelay, "startDelay");
            if (version <= 4)
                t.Transfer(moveWithTransformBool, "moveWithTransform");
            else
                t.Transfer(moveWithTransform, "moveWithTransform");
            t.Align();
            t.Transfer(scalingMode, "scalingMode");
            if (hasRandomSeed)
                t.Transfer(randomSeed, "randomSeed");
        }
    };

    // Writes the stored form with its own type tree and reads it into a fresh particle system
    // through the safe read, so fields are matched by name and converted where types differ.
    PlaybackSettings SettingsRead(SettingsStoredSystem& stored)
    {
        ParticleSystem* system = CreateObjectOfType<ParticleSystem>();
        // A field the stored form leaves out keeps the value it has here, so the expectations for
        // absent fields rest on this reset.
        system->Reset();
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ParticleWriteStored(stored, "ParticleSystem", tree, bytes);
        ParticleSafeRead(*system, tree, bytes);
        PlaybackSettings settings(kMemParticles);
        // The copy is taken before the system is deleted, because the settings live inside it.
        settings = system->GetSettings();
        DeleteEngineObject(system);
        return settings;
    }

    // Only the stored seed of a particle system's data.
    struct SettingsStoredSeed
    {
        // Starts at a value that neither pass expects, so a seed that was not found cannot pass
        // for a stored 0.
        int32_t randomSeed = -1;
        static const char* GetTypeString() { return "ParticleSystem"; }
        template<class T>
        void Transfer(T& t)
        {
            t.Transfer(randomSeed, "randomSeed");
        }
    };
}

TEST(PlaybackSettings, DefaultsAndConsistencyRule)
{
    PlaybackSettings s(kMemParticles);
    EXPECT_EQ(5.0f, s.lengthInSec);
    EXPECT_EQ(1.0f, s.simulationSpeed);
    EXPECT_EQ(0u, s.randomSeed);
    EXPECT_TRUE(s.autoRandomSeed && s.looping && s.playOnAwake && s.useRigidbodyForVelocity);
    EXPECT_FALSE(s.prewarm || s.useUnscaledTime);
    EXPECT_EQ(0, s.stopAction);
    EXPECT_EQ(0, s.moveWithTransform);
    EXPECT_EQ(1, s.scalingMode);
    EXPECT_EQ(kMinMaxCurveScalar, s.startDelay.GetMode());
    EXPECT_EQ(0.0f, s.startDelay.scalar);

    // Prewarm needs looping.
    s.looping = false;
    // Without looping the prewarm is dropped first, so the rule that clears the delay does not
    // apply and the two-scalar delay keeps its mode.
    s.prewarm = true;
    s.startDelay.Reset(kMinMaxCurveTwoScalars, 2.0f);
    s.CheckConsistency();
    EXPECT_FALSE(s.prewarm);
    EXPECT_EQ(kMinMaxCurveTwoScalars, s.startDelay.GetMode());
    // A prewarming loop starts at once.
    s.looping = true;
    s.prewarm = true;
    // The delay still holds two scalars of the step above. The check must replace the mode and
    // clear both numbers, not just the upper one.
    s.CheckConsistency();
    EXPECT_TRUE(s.prewarm);
    EXPECT_EQ(kMinMaxCurveScalar, s.startDelay.GetMode());
    EXPECT_EQ(0.0f, s.startDelay.scalar);
    EXPECT_EQ(0.0f, s.startDelay.minScalar);
    // An animated negative delay stays until a check clamps it.
    s.prewarm = false;
    s.startDelay.scalar = -1.0f;
    EXPECT_EQ(-1.0f, s.startDelay.scalar);
    // Prewarm is off here, so the 0 comes from the clamp on the delay itself and not from the
    // prewarm rule.
    s.CheckConsistency();
    EXPECT_EQ(0.0f, s.startDelay.scalar);
}

TEST(PlaybackSettings, ReadsClampTheDurationAndTheStopAction)
{
    struct Case
    {
        float lengthInSec;
        int32_t stopAction;
        float expectedLength;
        int32_t expectedStopAction;
    };
    // The length is held within 0.0001 to 100000 and the stop action within 0 to 3. The first two
    // rows leave both ranges, at opposite ends; the last has the highest stop action, which must
    // pass unchanged.
    const Case cases[] = {
        {0.0f, 7, 0.0001f, 3},
        {200000.0f, -1, 100000.0f, 0},
        {-5.0f, 2, 0.0001f, 2},
        {3.0f, 3, 3.0f, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lengthInSec << " " << c.stopAction);
        SettingsStoredSystem stored;
        stored.lengthInSec = c.lengthInSec;
        stored.stopAction = c.stopAction;
        const PlaybackSettings s = SettingsRead(stored);
        EXPECT_EQ(c.expectedLength, s.lengthInSec);
        EXPECT_EQ(c.expectedStopAction, s.stopAction);
    }
    // The simulation space and scaling too.
    SettingsStoredSystem stored;
    // One field is too high and the other too low: 9 comes back as 2, and -4 as 0.
    stored.moveWithTransform = 9;
    stored.scalingMode = -4;
    const PlaybackSettings s = SettingsRead(stored);
    EXPECT_EQ(2, s.moveWithTransform);
    EXPECT_EQ(0, s.scalingMode);
}

TEST(PlaybackSettings, OlderVersionsConvertTheirSimulationSpaceSeedAndDelay)
{
    // Version 4 and lower: the simulation space was a switch, on for local.
    for (bool local : {true, false})
    {
        SettingsStoredSystem stored;
        stored.version = 4;
        stored.moveWithTransformBool = local;
        stored.hasAutoRandomSeed = false;
        // On gives 0 and off gives 1. The third space, 2, cannot come from a switch.
        EXPECT_EQ(local ? 0 : 1, SettingsRead(stored).moveWithTransform);
    }
    // Version 3 and lower: a seed of 0 meant an automatic seed.
    struct SeedCase
    {
        bool present;
        int32_t seed;
        bool expectedAuto;
        uint32_t expectedSeed;
    };
    // A stored 0 turns the automatic seed on, 1234 turns it off and is kept, and a missing seed
    // behaves like 0.
    const SeedCase seeds[] = {{true, 0, true, 0}, {true, 1234, false, 1234}, {false, 0, true, 0}};
    for (const SeedCase& c : seeds)
    {
        SCOPED_TRACE(testing::Message() << c.present << " " << c.seed);
        SettingsStoredSystem stored;
        stored.version = 3;
        stored.hasAutoRandomSeed = false;
        stored.hasRandomSeed = c.present;
        stored.randomSeed = c.seed;
        const PlaybackSettings s = SettingsRead(stored);
        EXPECT_EQ(c.expectedAuto, s.autoRandomSeed);
        EXPECT_EQ(c.expectedSeed, s.randomSeed);
    }
    // Version 5: a stored seed counts only without the automatic seed.
    SettingsStoredSystem current;
    current.randomSeed = 99;
    current.autoRandomSeed = true;
    // The stored 99 is ignored and the seed keeps its reset value of 0. The same data with the
    // switch off gives 99.
    EXPECT_EQ(0u, SettingsRead(current).randomSeed);
    current.autoRandomSeed = false;
    EXPECT_EQ(99u, SettingsRead(current).randomSeed);

    // Version 1 and lower: the delay was one number and the scaling mode was not stored.
    SettingsStoredSystem oldest;
    oldest.version = 1;
    oldest.hasAutoRandomSeed = false;
    oldest.startDelay = 1.5f;
    // The test data still writes this field, and 0 is a valid mode. The 2 expected below therefore
    // shows that the reader overrides it for this version.
    oldest.scalingMode = 0;
    const PlaybackSettings s = SettingsRead(oldest);
    EXPECT_EQ(kMinMaxCurveScalar, s.startDelay.GetMode());
    EXPECT_EQ(1.5f, s.startDelay.scalar);
    // The single number fills both scalars, so a later change to a two-scalar mode would start
    // from equal ends.
    EXPECT_EQ(1.5f, s.startDelay.minScalar);
    EXPECT_EQ(2, s.scalingMode);
    // The converted delay passes through the same clamp as a current one: -2 becomes 0.
    oldest.startDelay = -2.0f;
    EXPECT_EQ(0.0f, SettingsRead(oldest).startDelay.scalar);
}

TEST(PlaybackSettings, AnAutomaticSeedIsStoredAsZero)
{
    ParticleSystem* system = CreateObjectOfType<ParticleSystem>();
    system->Reset();
    system->GetSettings().randomSeed = 777;
    TypeTree tree;
    // The switch changes values but not the layout, so one tree describes the bytes of both
    // passes.
    GenerateTypeTree(*system, tree, 0);
    for (bool automatic : {true, false})
    {
        system->GetSettings().autoRandomSeed = automatic;
        // Written after the switch is set, since the switch decides whether the seed goes out as 0
        // or as 777.
        const dynamic_array<uint8_t> bytes = ParticleWriteStreamed(*system);
        SettingsStoredSeed seed;
        MemoryStreamReader reader(bytes.data(), bytes.size(), "seed");
        SafeReadOf(seed, reader, tree.Root(), 0, int64_t(bytes.size()));
        EXPECT_EQ(automatic ? 0 : 777, seed.randomSeed);
        // The stored value read back into a system with the automatic seed is dropped.
        ParticleSystem* back = CreateObjectOfType<ParticleSystem>();
        back->Reset();
        // 5 is neither 0 nor 777, so the check below can tell a seed that was kept from one that
        // was read.
        back->GetSettings().randomSeed = 5;
        ParticleReadStreamed(*back, bytes);
        EXPECT_EQ(automatic ? 5u : 777u, back->GetSettings().randomSeed);
        DeleteEngineObject(back);
    }
    // Storing 0 affects the written bytes only; the live seed survives both passes.
    EXPECT_EQ(777u, system->GetSettings().randomSeed);
    DeleteEngineObject(system);
}
