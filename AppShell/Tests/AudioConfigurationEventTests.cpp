// The audio-configuration event reaches a script in the wired player: on an audio driver SDL does
// not have, the player starts on the emulated no-sound output; when the player resumes from a
// pause, the audio manager tries a device again, which re-initialises the sound system and raises
// AudioSettings.OnAudioConfigurationChanged to the handler the test script subscribed. The engine
// starts once per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Testing/PlayerScripts/PlayerTestScripts.h"

TEST(AudioConfigurationEventTest, ResumingFromTheEmulatedOutputRaisesTheEventToTheScriptsHandler)
{
    RunInFreshProcess([&] {
        ASSERT_EQ(0, setenv("SDL_AUDIODRIVER", "no-such-driver", 1));
        RegisterPlayerTestScripts();
        ::testing::internal::CaptureStdout();
        WiredPlayer player(std::string(VELTO_TEST_BUNDLES) + "/AudioConfigScript");
        ASSERT_TRUE(player.LaunchAndRunOneFrame());
        const std::string started = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(1u, Occurrences(started, "FMOD failed to initialize any audio devices, running on emulated software output with no sound.")) << started;
        EXPECT_EQ(1u, Occurrences(started, "AudioConfigScript: subscribed with AudioSettings.AudioConfigurationChangeHandler")) << started;
        EXPECT_EQ(0u, Occurrences(started, "AudioConfigScript: configuration changed")) << started;

        ::testing::internal::CaptureStdout();
        VeltoPause(1);
        VeltoPause(0);
        const std::string resumed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(1u, Occurrences(resumed, "AudioConfigScript: configuration changed, deviceWasChanged=false")) << resumed;
        EXPECT_TRUE(player.Terminate());
    });
}
