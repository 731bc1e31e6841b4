// The real player on the Metal device (--graphics-api metal) over the recording Metal layer: the
// device's creation line, one line per frame from the layer's record, the same lines in the three
// threading modes and under xvfb-run (no window is opened), the presented drawable saved as a PNG,
// and the option's other values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/SpawnedPlayerRuns.h"

namespace
{
    // The lines holding the prefix, from the prefix on (the render worker's log text without a line
    // end may come first on the line).
    std::vector<std::string> LinesStarting(const std::string& output, const std::string& prefix)
    {
        std::vector<std::string> lines;
        std::istringstream stream(output);
        for (std::string line; std::getline(stream, line);)
            if (const size_t at = line.find(prefix); at != std::string::npos)
                lines.push_back(line.substr(at));
        return lines;
    }

    std::string Home(const std::string& tag)
    {
        const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-metal-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        return home.string();
    }

    PlayerRun RunHeadless(const std::vector<std::string>& arguments, const std::string& tag)
    {
        const std::string home = Home(tag);
        PlayerRun run = RunPlayer(arguments, home, {"DISPLAY", "WAYLAND_DISPLAY"});
        std::filesystem::remove_all(home);
        return run;
    }

    const char* const kModeFlags[3] = {"-force-gfx-direct", "-force-gfx-st", "-force-gfx-mt"};

    const std::regex kFrameLine(
        "Metal frame (\\d+): (\\d+) command buffers, (\\d+) render passes, (\\d+) draws, (\\d+) dispatches, (\\d+) blit passes, "
        "(drawable presented|no drawable presented), (\\d+) validation failures");
}

// Five frames of the sample without eye adaptation (PlainSample; the sample's own frames add the
// post-processing stack's passes and dispatch, which VeltoAppShellEyeAdaptationSampleTests reads): the
// device's creation line once, the silent start frame without a drawable, then one pass a frame with
// the quad's one draw and its drawable presented, nothing refused by the layer and no shader without
// its Metal programs; the sample script's lines are those of the OpenGL ES run. Modes 0 and 1 print
// the same frame lines as the default run.
TEST(MetalPlayerProcess, TheSampleRunsOnTheMetalDeviceFrameByFrame)
{
    const PlayerRun metal = RunHeadless({"--bundle", VELTO_PLAIN_SAMPLE_BUNDLE, "--graphics-api", "metal", "--frames", "5"}, "default");
    ASSERT_EQ(0, metal.exitCode) << metal.output;
    EXPECT_EQ(1u, Occurrences(metal.output, "Initializing Metal device caps: Recording GPU"));
    EXPECT_EQ(0u, Occurrences(metal.output, "Metal validation"));
    EXPECT_EQ(0u, Occurrences(metal.output, "SetRenderTargets: "));
    // Every shader the sample draws with has its Metal programs.
    EXPECT_EQ(0u, Occurrences(metal.output, "is not available in shader blob")) << metal.output;
    EXPECT_EQ(0u, Occurrences(metal.output, "Shader Unsupported")) << metal.output;
    const std::vector<std::string> frames = LinesStarting(metal.output, "Metal frame ");
    ASSERT_EQ(5u, frames.size()) << metal.output;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(frames[i], match, kFrameLine)) << frames[i];
        EXPECT_EQ(std::to_string(i + 1), match[1].str());
        EXPECT_EQ("0", match[8].str()) << frames[i];
        if (i == 0)
        {
            EXPECT_EQ("no drawable presented", match[7].str()) << frames[i];
            continue;
        }
        EXPECT_EQ("1", match[3].str()) << frames[i];
        EXPECT_EQ("1", match[4].str()) << frames[i];  // the quad
        EXPECT_EQ("0", match[6].str()) << frames[i];  // the multisampled colour resolves into the drawable: no copy
        EXPECT_EQ("drawable presented", match[7].str()) << frames[i];
    }

    const PlayerRun gles = RunHeadless({"--bundle", VELTO_PLAIN_SAMPLE_BUNDLE, "--graphics-api", "gles", "--frames", "5"}, "gles");
    ASSERT_EQ(0, gles.exitCode) << gles.output;
    EXPECT_EQ(0u, Occurrences(gles.output, "Metal frame "));
    EXPECT_EQ(LinesStarting(gles.output, "SampleScript: "), LinesStarting(metal.output, "SampleScript: "));
    EXPECT_FALSE(LinesStarting(metal.output, "SampleScript: ").empty());

    for (const char* mode : {"-force-gfx-direct", "-force-gfx-st"})
    {
        const PlayerRun run = RunHeadless({"--bundle", VELTO_PLAIN_SAMPLE_BUNDLE, "--graphics-api", "metal", "--frames", "5", mode}, mode + 1);
        ASSERT_EQ(0, run.exitCode) << mode << "\n" << run.output;
        EXPECT_EQ(frames, LinesStarting(run.output, "Metal frame ")) << mode;
    }
}

// --save-frame on Metal writes the drawable presented in that frame as the layer holds it: the
// sample's clear colour (0.25, 0.5, 0.75) everywhere, since the layer draws no geometry; on OpenGL ES
// the saved frame is unchanged. The sample is the one without eye adaptation (PlainSample), whose
// camera draws straight into the drawable.
TEST(MetalPlayerProcess, TheSavedFrameIsThePresentedDrawable)
{
    const std::string folder = Home("save");
    const std::string file = folder + "/m.png";
    const PlayerRun run = RunPlayer({"--bundle", VELTO_PLAIN_SAMPLE_BUNDLE, "--graphics-api", "metal", "--frames", "3", "--save-frame", "3", file},
                                    folder, {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_EQ(0, run.exitCode) << run.output;
    SavedFrame saved;
    ASSERT_TRUE(ReadSavedPNG(file, saved.width, saved.height, saved.pixels));
    // With --graphics-api gles the picture is the OpenGL ES one it always was: the lit quad's orange
    // centre.
    const std::string glesFile = folder + "/g.png";
    const PlayerRun gles = RunPlayer({"--bundle", VELTO_PLAIN_SAMPLE_BUNDLE, "--graphics-api", "gles", "--frames", "3", "--save-frame", "3", glesFile},
                                     folder, {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_EQ(0, gles.exitCode) << gles.output;
    SavedFrame glesFrame;
    ASSERT_TRUE(ReadSavedPNG(glesFile, glesFrame.width, glesFrame.height, glesFrame.pixels));
    std::filesystem::remove_all(folder);
    ASSERT_EQ(750, glesFrame.width);
    EXPECT_LE(SavedFrameDeviation(glesFrame, 375, 667, 255, 128, 0), 2);

    ASSERT_EQ(750, saved.width);
    ASSERT_EQ(1334, saved.height);
    const int points[5][2] = {{0, 0}, {749, 0}, {0, 1333}, {749, 1333}, {375, 667}};
    for (const auto& point : points)
    {
        const ColorRGBA32& p = saved.pixels[size_t(point[1]) * 750 + size_t(point[0])];
        EXPECT_EQ(64, p.r) << point[0] << ", " << point[1];
        EXPECT_EQ(128, p.g);
        EXPECT_EQ(191, p.b);
        EXPECT_EQ(255, p.a);
    }
}

// Another value of the option ends the player as a bad --frames does; a bundle whose list has no
// Metal runs on OpenGL ES whatever the option says.
TEST(MetalPlayerProcess, OtherValuesAndBundlesWithoutMetal)
{
    const PlayerRun vulkan = RunHeadless({"--bundle", VELTO_SAMPLE_BUNDLE, "--graphics-api", "vulkan"}, "vulkan");
    EXPECT_EQ(2, vulkan.exitCode);
    EXPECT_EQ(1u, Occurrences(vulkan.output, "velto-player: --graphics-api needs metal or gles, not 'vulkan'\n"));
    const PlayerRun gles = RunHeadless({"--bundle", std::string(VELTO_TEST_BUNDLES) + "/gles-only", "--graphics-api", "metal", "--frames", "2"}, "glesonly");
    ASSERT_EQ(0, gles.exitCode) << gles.output;
    EXPECT_EQ(0u, Occurrences(gles.output, "Initializing Metal device caps"));
    EXPECT_EQ(0u, Occurrences(gles.output, "Metal frame "));
}

// Under xvfb-run a Metal run opens no window and prints the same frame lines.
TEST(MetalPlayerProcess, UnderADisplayNoWindowOpensAndTheFramesAreTheSame)
{
    const PlayerRun headless = RunHeadless({"--bundle", VELTO_SAMPLE_BUNDLE, "--graphics-api", "metal", "--frames", "3"}, "headless");
    ASSERT_EQ(0, headless.exitCode) << headless.output;
    const PlayerRun shown =
        RunPlayerInShell(std::string("--bundle '") + VELTO_SAMPLE_BUNDLE + "' --graphics-api metal --frames 3", true, "metal-xvfb");
    ASSERT_EQ(0, shown.exitCode) << shown.output;
    EXPECT_EQ(1u, Occurrences(shown.output, "(headless)"));
    EXPECT_EQ(0u, Occurrences(shown.output, "(window)"));
    EXPECT_EQ(LinesStarting(headless.output, "Metal frame "), LinesStarting(shown.output, "Metal frame "));
}

namespace
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    constexpr bool kSanitizerBuild = true;
#else
    constexpr bool kSanitizerBuild = false;
#endif
#else
    constexpr bool kSanitizerBuild = false;
#endif
    // Enough frames for each test bundle to reach its content: its driver ends the run before, or
    // the bundle has shown what it shows by then. A sanitizer player's frame costs many times more:
    // there the table keeps the first frames.
    constexpr int kTableFrames = kSanitizerBuild ? 6 : 300;
    // The runs of each bundle: the three threading modes, and the threaded client once more, whose
    // frames must come out as the first one's. The sanitizer's pass runs each mode once: what the
    // repeat adds is the frames' agreement, which the normal pass checks, while the sanitizer's
    // checks see the same code in the first threaded run (the repeat cost 215 CPU-seconds of 814).
    constexpr int kTableRuns = kSanitizerBuild ? 3 : 4;

    // One bundle's runs: the three threading modes, and (kTableRuns) the threaded client once more.
    struct BundleRuns
    {
        std::string name;
        std::string path;
        int frames = kTableFrames;
        PlayerRun runs[4];
    };

    // The bundles of the test-bundle folder that reach graphics (the two whose managers are missing
    // end before), and the game bundle for 300 frames.
    std::vector<BundleRuns> MetalBundleTable()
    {
        const std::set<std::string> beforeGraphics = {"no-managers", "no-manager-assets"};
        std::vector<BundleRuns> table;
        for (const auto& entry : std::filesystem::directory_iterator(VELTO_TEST_BUNDLES))
        {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory() && std::filesystem::exists(entry.path() / "Data" / "data.velto3d") && beforeGraphics.count(name) == 0)
                table.push_back({name, entry.path().string(), kTableFrames, {}});
        }
        std::sort(table.begin(), table.end(), [](const BundleRuns& a, const BundleRuns& b) { return a.name < b.name; });
        table.push_back({"GameBundle", VELTO_GAME_BUNDLE, 300, {}});
        return table;
    }

    // Every run of the table, eight players at a time: a run spends most of its time waiting for
    // the display's next frame, so eight take about the processors four busy ones would.
    void RunMetalBundleTable(std::vector<BundleRuns>& table)
    {
        std::atomic<size_t> next{0};
        const size_t jobs = table.size() * kTableRuns;
        auto worker = [&](int slot) {
            for (size_t job = next++; job < jobs; job = next++)
            {
                BundleRuns& bundle = table[job / kTableRuns];
                const size_t run = job % kTableRuns;
                const std::string home = Home("table-" + std::to_string(slot));
                bundle.runs[run] = SpawnHeadlessPlayer({"--bundle", bundle.path, "--graphics-api", "metal", "--frames", std::to_string(bundle.frames),
                                                  kModeFlags[run < 3 ? run : 2]},
                                                 home);
                std::filesystem::remove_all(home);
            }
        };
        std::vector<std::thread> threads;
        for (int slot = 0; slot < 8; ++slot)
            threads.emplace_back(worker, slot);
        for (std::thread& thread : threads)
            thread.join();
    }
}

// Every test bundle the OpenGL ES process tests run (300 frames, or up to its driver's end), and the
// game bundle for 300 frames, on the Metal device in the three threading modes, the threaded client
// twice (once in the sanitizer's pass): each run exits 0 without a Metal validation line and without a shader lacking its Metal
// programs (ShaderPlatformProcess leaves these bundles' Metal side to this table), and every run of
// a test bundle prints the frame lines of the direct run (the mode does not change the work: render textures, read-backs,
// image effects, shadows, deferred passes and the GUI's dynamic buffers included). The game's
// bundles run at the tests' seed and fixed frame time too, so their runs repeat as well: every
// mode prints the direct run's frame lines. The sound panel's hands are the exception: they wait on
// the sounds they play, whose clock is the sound device's real time, and end its run a frame
// sooner or later. The truncated-texture bundle's start ends on its damaged resource.
TEST(MetalPlayerProcess, EveryTestBundleRunsTheSameFramesInTheThreeModes)
{
    std::vector<BundleRuns> table = MetalBundleTable();
    for (const char* name : {"CameraScript", "ImageEffectScript", "PostTest", "DeferredSample", "ShadowSample", "RenderTargetScript"})
        ASSERT_TRUE(std::any_of(table.begin(), table.end(), [&](const BundleRuns& b) { return b.name == name; })) << name << " was not built";
    RunMetalBundleTable(table);
    const char* const runNames[4] = {"direct", "non-threaded client", "threaded client", "threaded client again"};
    for (const BundleRuns& bundle : table)
    {
        const std::vector<std::string> direct = LinesStarting(bundle.runs[0].output, "Metal frame ");
        for (int run = 0; run < kTableRuns; ++run)
        {
            const PlayerRun& result = bundle.runs[run];
            // The truncated texture resource is damaged data: on Metal as on OpenGL ES its start
            // ends with the damage line, naming the resource.
            const bool damaged = bundle.name == "StreamedTexturesTruncated";
            EXPECT_EQ(damaged ? 1 : 0, result.exitCode) << bundle.name << ", " << runNames[run] << "\n" << result.output;
            if (damaged)
                EXPECT_NE(std::string::npos, result.output.find("sharedassets0.resS' could not be read (")) << bundle.name << ", " << runNames[run];
            EXPECT_EQ(0u, Occurrences(result.output, "Metal validation")) << bundle.name << ", " << runNames[run] << "\n" << result.output;
            EXPECT_EQ("", MissingShaderPlatformLine(result.output)) << bundle.name << ", " << runNames[run];
            // The sound panel's driver ends its run on the sounds' real-time clock, a frame
            // sooner or later: its frames are not compared.
            if (bundle.name != "GameSoundPanel")
                EXPECT_EQ(direct, LinesStarting(result.output, "Metal frame ")) << bundle.name << ", " << runNames[run];
        }
    }
    // The game bundle drew its frames on Metal.
    EXPECT_EQ(300u, LinesStarting(table.back().runs[0].output, "Metal frame ").size());
}

// A script's OnRenderImage runs on Metal: the image-effect bundle's camera blits through its
// material in every mode, and from frame 2 on every frame presents the drawable.
TEST(MetalPlayerProcess, AScriptsImageEffectRunsOnMetal)
{
    const std::string bundle = std::string(VELTO_TEST_BUNDLES) + "/ImageEffectScript";
    for (const char* mode : kModeFlags)
    {
        const std::string home = Home("effect");
        const PlayerRun run = SpawnHeadlessPlayer({"--bundle", bundle, "--graphics-api", "metal", "--frames", "4", mode}, home);
        std::filesystem::remove_all(home);
        ASSERT_EQ(0, run.exitCode) << mode << "\n" << run.output;
        EXPECT_EQ(1u, Occurrences(run.output, "ImageEffectScript: OnRenderImage source=1 destination=")) << mode << "\n" << run.output;
        const std::vector<std::string> frames = LinesStarting(run.output, "Metal frame ");
        ASSERT_EQ(4u, frames.size()) << mode << "\n" << run.output;
        for (size_t i = 1; i < frames.size(); ++i)
        {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(frames[i], match, kFrameLine)) << frames[i];
            EXPECT_EQ("drawable presented", match[7].str()) << mode << ": " << frames[i];
            EXPECT_LE(2, std::stoi(match[4].str())) << mode << ": the scene and the effect's blit draw: " << frames[i];
            EXPECT_EQ("0", match[8].str()) << frames[i];
        }
    }
}
