// Every bundle the content builder writes (the test bundles, the game's and the sample's) on both
// devices the player offers: no shader lacks the programs of the device it runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/SpawnedPlayerRuns.h"

namespace
{
    std::vector<std::string> EveryBundle()
    {
        std::vector<std::string> bundles;
        for (const auto& entry : std::filesystem::directory_iterator(VELTO_TEST_BUNDLES))
            if (entry.is_directory() && std::filesystem::exists(entry.path() / "Data" / "data.velto3d"))
                bundles.push_back(entry.path().string());
        std::sort(bundles.begin(), bundles.end());
        bundles.push_back(VELTO_GAME_BUNDLE);
        bundles.push_back(VELTO_SAMPLE_BUNDLE);
        return bundles;
    }

    // The bundles whose Metal runs are MetalPlayerProcess's: its table runs every test bundle that
    // reaches graphics and the game's on Metal for more frames than these runs, in every threading
    // mode, and checks each for a missing platform, and its first test runs the sample on Metal.
    // Here Metal runs only the two test bundles that end before graphics.
    bool MetalRunsElsewhere(const std::string& bundle)
    {
        static const std::set<std::string> beforeGraphics = {"no-managers", "no-manager-assets"};
        return bundle == VELTO_GAME_BUNDLE || bundle == VELTO_SAMPLE_BUNDLE ||
               beforeGraphics.count(std::filesystem::path(bundle).filename().string()) == 0;
    }
}

// Three frames of each bundle on OpenGL ES, and on Metal where no other test runs it there: the
// shaders the scenes load and draw with (the built-in ones, the samples', the game's, the
// post-processing stack's) find the programs of the running device in their blobs.
TEST(ShaderPlatformProcess, EveryBundleFindsTheProgramsOfBothDevices)
{
    const std::vector<std::string> bundles = EveryBundle();
    ASSERT_GT(bundles.size(), 50u) << "the test bundles were not built";
    std::vector<std::vector<std::string>> runs;
    for (const std::string& bundle : bundles)
        for (const char* api : {"metal", "gles"})
            if (std::string(api) == "gles" || !MetalRunsElsewhere(bundle))
                runs.push_back({"--bundle", bundle, "--graphics-api", api, "--frames", "3"});
    const std::vector<PlayerRun> results = SpawnHeadlessPlayers(runs, "shader-platforms");
    size_t reachedGraphics = 0;
    for (size_t i = 0; i < runs.size(); ++i)
    {
        const std::string what = std::filesystem::path(runs[i][1]).filename().string() + " on " + runs[i][3];
        EXPECT_EQ("", MissingShaderPlatformLine(results[i].output)) << what;
        reachedGraphics += results[i].output.find("Initialize engine version") != std::string::npos ? 1 : 0;
    }
    // The check means something only where scenes loaded shaders.
    EXPECT_GT(reachedGraphics, runs.size() * 9 / 10);
}
