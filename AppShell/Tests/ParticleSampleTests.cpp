// The real player on the emitter bundle, headless: its particles drawn through the forward loop over
// the sample's picture, falling from the emitter's edge and turning from red to blue as they age.
#include <gtest/gtest.h>

#include "AppShell/Tests/ParticleSampleCheck.h"

TEST(ParticleProcessTest, TheEmittersParticlesFallFromItsEdgeTurningFromRedToBlue)
{
    const char* emitter = VELTO_TEST_BUNDLES "/EmitterOneScene";
    const SavedFrame early = RunPlayerSavingFrame(emitter, 3, "particles-early");
    const SavedFrame earlyPlain = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/SampleOneSceneTall", 3, "particles-early-plain");
    const SavedFrame late = RunPlayerSavingFrame(emitter, 40, "particles-late");
    const SavedFrame latePlain = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/SampleOneSceneTall", 40, "particles-late-plain");
    EXPECT_EQ(0, late.run.exitCode) << late.run.output;
    ExpectParticlesFallingRedToBlue(early, earlyPlain, late, latePlain);
}
