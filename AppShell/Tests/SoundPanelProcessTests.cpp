// The real player, headless, on the game bundle written with --play-test LogViewerTest and the sound
// panel's input driver (PlayerTests.SoundPanelInput), its sound on SDL's disk device: the driver opens
// the "SoundTest" scene by the log viewer test's button and works the panel with the mouse alone
// (the music's volume slider down first, so that only the effects sound). What the panel's buttons and
// sliders did is heard in the mixed output's last stretch: nothing without a click on its play button;
// the 440 Hz test tone after it; silence with the effects' volume slider down; the tone an octave up
// with their pitch slider at its top. The run draws on the text screen (kTextScreenArguments,
// half the virtual screen's size): the driver finds the panel's controls where the scaled canvas puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    // The disk device's output: 32-bit float samples, two channels interleaved, 48000 frames a second.
    constexpr size_t kSampleRate = 48000;

    struct Stretch
    {
        bool read = false;
        float peak = 0;
        float soundingSeconds = 0;     // of the stretch's 10 ms blocks that carry sound
        float crossingsPerSecond = 0;  // upward zero crossings of the left channel while it sounds
    };

    // Two seconds of the output, a fifth of a second before its end (the driver held the panel's
    // sound for three seconds of the clock before it quit). On a starved machine the mixer may miss
    // its turns and leave gaps of silence in the stream, so the tone's rate is counted over the
    // blocks that sound, not over the whole stretch.
    Stretch MeasureTail(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<float> samples;
        float sample = 0;
        while (in.read(reinterpret_cast<char*>(&sample), sizeof(sample)))
            samples.push_back(sample);
        Stretch stretch;
        const size_t frames = samples.size() / 2, length = kSampleRate * 2, skip = kSampleRate / 5, block = kSampleRate / 100;
        if (frames < length + skip)
            return stretch;
        stretch.read = true;
        const size_t first = frames - skip - length;
        size_t crossings = 0, soundingBlocks = 0;
        for (size_t b = first; b + block <= first + length; b += block)
        {
            float peak = 0;
            size_t blockCrossings = 0;
            for (size_t f = b; f < b + block; ++f)
            {
                const float left = samples[2 * f];
                peak = std::max(peak, std::fabs(left));
                if (f > b && samples[2 * (f - 1)] < 0 && left >= 0)
                    ++blockCrossings;
            }
            stretch.peak = std::max(stretch.peak, peak);
            if (peak >= 0.02f)
            {
                ++soundingBlocks;
                crossings += blockCrossings;
            }
        }
        stretch.soundingSeconds = float(soundingBlocks * block) / float(kSampleRate);
        if (soundingBlocks > 0)
            stretch.crossingsPerSecond = float(crossings) / stretch.soundingSeconds;
        return stretch;
    }
}

TEST(SoundPanelProcessTest, ThePanelsButtonPlaysTheToneAndItsSlidersSetTheEffectsVolumeAndPitch)
{
    struct Case
    {
        const char* hands;
        bool heard;
        float lowestRate, highestRate;  // of the heard tone's upward crossings a second
    };
    const Case cases[] = {
        {"listen", false, 0, 0},
        {"tone", true, 400, 480},
        {"mute", false, 0, 0},
        {"pitch", true, 640, 960},
    };
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-sound-panel-" + std::to_string(getpid()));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hands);
        const std::filesystem::path home = folder / c.hands;
        std::filesystem::create_directories(home);
        const std::string output = (folder / (std::string(c.hands) + ".raw")).string();
        const PlayerRun run = RunShellCommand("HOME='" + home.string() + "' VELTO_SOUND_PANEL_HANDS=" + c.hands + " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" +
                                              output + "' env -u DISPLAY -u WAYLAND_DISPLAY " VELTO_PLAYER_EXECUTABLE " --frame-time " + kTestFrameTime + " --random-seed " + kTestRandomSeed +
                                              " --bundle '" VELTO_SOUND_PANEL_BUNDLE "' " + std::string(kTextScreenArguments) + " --frames 3000");
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, "LogViewer: scene \"SoundTest\" loaded")) << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, "SoundPanelInput: done")) << run.output;
        EXPECT_EQ(0u, Occurrences(run.output, "Exception")) << run.output;
        const Stretch tail = MeasureTail(output);
        ASSERT_TRUE(tail.read) << "the disk device wrote too little to " << output;
        if (c.heard)
        {
            EXPECT_GE(tail.peak, 0.05f);
            EXPECT_GE(tail.soundingSeconds, 0.25f);
            EXPECT_GE(tail.crossingsPerSecond, c.lowestRate);
            EXPECT_LE(tail.crossingsPerSecond, c.highestRate);
        }
        else
            EXPECT_LT(tail.peak, 0.02f);
    }
    std::filesystem::remove_all(folder);
}
