// The real player on the game bundle written with --play-test PoolExercise and the pool counter
// driver: the exerciser's second spawn phase reuses the instances of the first (the pool never holds
// more than one phase's worth), and the picture's centre shows the exercise cube's flat colour.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Play/Pool/PoolExerciser.h"
#include "Testing/ContentBuilder/Game/GameContentPlay.h"

namespace
{
    struct PoolSample
    {
        int frame;
        int idle;
        int active;
    };

    std::vector<PoolSample> PoolSamples(const std::string& output)
    {
        std::vector<PoolSample> samples;
        const std::regex line("PoolCount frame ([0-9]+): idle ([0-9]+) active ([0-9]+)");
        for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
            samples.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3])});
        return samples;
    }


    std::string PoolHome(const std::string& tag)
    {
        const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        return home.string();
    }
}

TEST(PoolExerciseProcessTest, TheSecondSpawnPhaseReusesTheFirstPhasesInstances)
{
    const std::string home = PoolHome("pool-exercise");
    const PlayerRun run = RunPlayer({"--bundle", VELTO_POOL_EXERCISE_BUNDLE, "--frames", "400"}, home, {"DISPLAY", "WAYLAND_DISPLAY"});
    std::filesystem::remove_all(home);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::vector<std::string>(), GameRunErrorLines(run.output)) << run.output;
    const std::vector<PoolSample> samples = PoolSamples(run.output);
    ASSERT_EQ(8u, samples.size()) << run.output;
    const int phase = GamePlay::kExerciserBatchSize * GamePlay::kExerciserBatches;
    // After the first spawn phase every instance is out: 100 preloaded, the rest grown.
    EXPECT_EQ(0, samples[0].idle);
    EXPECT_EQ(phase, samples[0].active);
    bool despawned = false, spawnedAgain = false;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // Never more instances than one phase needs: the later phases take idle ones.
        EXPECT_EQ(phase, samples[i].idle + samples[i].active) << "frame " << samples[i].frame;
        despawned = despawned || samples[i].idle > 0;
        spawnedAgain = spawnedAgain || (despawned && i > 0 && samples[i].active > samples[i - 1].active);
    }
    EXPECT_TRUE(despawned) << run.output;
    EXPECT_TRUE(spawnedAgain) << run.output;
}

TEST(PoolExerciseProcessTest, ThePicturesCentreShowsTheExerciseCubesColour)
{
    const SavedFrame frame = RunPlayerSavingFrame(VELTO_POOL_EXERCISE_BUNDLE, 30, "pool-picture");
    EXPECT_EQ(0, frame.run.exitCode) << frame.run.output;
    ASSERT_TRUE(frame.read) << frame.run.output;
    const contentbuilder::TexelColour cube = contentbuilder::kExerciseCubeColour;
    const ColorRGBA32& centre = frame.pixels[size_t(frame.height / 2) * size_t(frame.width) + size_t(frame.width / 2)];
    EXPECT_TRUE(NearColour(centre, cube.r, cube.g, cube.b)) << int(centre.r) << " " << int(centre.g) << " " << int(centre.b);
}
