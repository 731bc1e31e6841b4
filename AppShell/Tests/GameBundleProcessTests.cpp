// The real player on the game's bundle: the launch scene's first frame, headless and in a window
// under xvfb-run, shows the title texture unlit at the picture's centre and the game's name above it
// (in the window, where the canvas scales, the name's text centred and whole on the screen) with no
// error in the log;
// with the scene walker (PlayerTests.SceneWalker on the first scene's "Driver") every build scene
// becomes active with its roots, the first four reached as a user reaches them on a fresh home (the
// tutorial's skip button, the lobby's play button) and the rest loaded in order, and the run ends
// with exit code 0; 2,000 frames of the game with
// its look hold their resident memory; on a software renderer the first start chooses the
// software renderer's quality level, and a later start keeps it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Flow/Launcher.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "Testing/ContentBuilder/Game/GameAssets.h"
#include "Testing/ContentBuilder/Game/GameContentLook.h"
#include "Testing/ContentBuilder/Game/Tests/GameSceneRootsTable.h"

TEST(GameBundleProcessTest, TheLaunchSceneShowsTheTitleHeadlessAndInAWindow)
{
    const ColorRGBA32 expected(contentbuilder::kTitleBandColour.r, contentbuilder::kTitleBandColour.g, contentbuilder::kTitleBandColour.b, 255);
    // The texture's own centre texel is the band's colour.
    const contentbuilder::TexelColour centre =
        contentbuilder::TitleTexel(contentbuilder::kTitleTextureWidth / 2, contentbuilder::kTitleTextureHeight / 2);
    ASSERT_EQ(expected.r, centre.r);
    ASSERT_EQ(expected.g, centre.g);
    ASSERT_EQ(expected.b, centre.b);
    // The launch shows while the next scene loads, for as many frames as that takes on the machine
    // (some six, on a loaded one fewer): its first frame is the one every start draws.
    const std::filesystem::path script = std::filesystem::path(::testing::TempDir()) / ("game-title-" + std::to_string(getpid()) + ".steps");
    std::ofstream(script) << "texts\nquit\n";
    for (bool inWindow : {false, true})
    {
        const std::string tag = inWindow ? "game-title-window" : "game-title";
        const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / (tag + "-" + std::to_string(getpid()) + ".png");
        const PlayerRun run = RunPlayerInShell("--bundle '" + std::string(VELTO_GAME_BUNDLE) + "' --frames 1 --save-frame 1 '" + file.string() +
                                                   "' --input-script '" + script.string() + "'",
                                               inWindow, tag);
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(std::vector<std::string>(), GameRunErrorLines(run.output)) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(inWindow ? "(window)" : "(headless)")) << run.output;
        int width = 0, height = 0;
        std::vector<ColorRGBA32> pixels;
        const bool read = ReadSavedPNG(file.string(), width, height, pixels);
        std::filesystem::remove(file);
        ASSERT_TRUE(read) << run.output;
        if (!inWindow)
        {
            EXPECT_EQ(750, width);
            EXPECT_EQ(1334, height);
        }
        const ColorRGBA32& p = pixels[size_t(height / 2) * size_t(width) + size_t(width / 2)];
        EXPECT_TRUE(NearColour(p, expected.r, expected.g, expected.b))
            << (inWindow ? "window: " : "headless: ") << int(p.r) << " " << int(p.g) << " " << int(p.b);
        // The game's name as a person reads it: centred over the title, inside the screen.
        const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(run.output);
        ASSERT_EQ(1u, listings.size()) << run.output;
        const ScriptedText* name = FindScriptedText(listings[0], contentbuilder::kGameTitleName);
        ASSERT_NE(nullptr, name) << run.output;
        EXPECT_NEAR(0.5f, name->x + name->width / 2, 0.01f) << (inWindow ? "window" : "headless");
        EXPECT_GE(name->x, 0.0f);
        EXPECT_LE(name->x + name->width, 1.0f);
        EXPECT_LT(name->y + name->height, 0.5f) << "above the title";
        if (!inWindow)
        {
            // The game's name above the band, in its gold, where the launch canvas places it (pixels
            // from the top; the saved rows run from the bottom up).
            int lettering = 0;
            for (int y = int(contentbuilder::kGameTitleY - contentbuilder::kGameTitleHeight / 2); y < int(contentbuilder::kGameTitleY + contentbuilder::kGameTitleHeight / 2); ++y)
                for (int x = int(375 - contentbuilder::kGameTitleWidth / 2); x < int(375 + contentbuilder::kGameTitleWidth / 2); ++x)
                {
                    const ColorRGBA32& q = pixels[size_t(height - 1 - y) * size_t(width) + size_t(x)];
                    lettering += std::abs(q.r - contentbuilder::kGameTitleColour[0]) < 40 && std::abs(q.g - contentbuilder::kGameTitleColour[1]) < 40 &&
                                         std::abs(q.b - contentbuilder::kGameTitleColour[2]) < 60
                                     ? 1
                                     : 0;
                }
            EXPECT_GT(lettering, 500) << "the game's name";
        }
    }
    std::filesystem::remove(script);
}

TEST(GameBundleProcessTest, TheSceneWalkerLoadsEveryBuildSceneInOrderWithItsRoots)
{
    const PlayerRun run = RunPlayerInShell("--bundle '" + std::string(VELTO_TEST_BUNDLES) + "/GameSceneWalker' --frames 1500", false, "game-walker");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, Occurrences(run.output, "SceneWalker: skipping the tutorial")) << run.output;
    // The log viewer's test scene floods the log with errors of its own on purpose.
    std::vector<std::string> errors = GameRunErrorLines(run.output);
    std::erase_if(errors, [](const std::string& line) { return line.rfind("LogViewerTest: ", 0) == 0; });
    EXPECT_EQ(std::vector<std::string>(), errors) << run.output;
    const std::vector<std::vector<std::string>> roots = ExpectedPlayerSceneRoots();
    std::vector<std::string> expected, logged;
    // The walk's order: the launch, the tutorial, the menu and the first level as a user comes to them
    // on a fresh home (the tutorial's skip, the lobby's play button), then the rest by index.
    std::vector<int> order = {0, 2, 1, 3};
    for (int scene = 4; scene < GameNames::kBuildSceneCount; ++scene)
        order.push_back(scene);
    for (int scene : order)
    {
        std::string line = "scene " + std::to_string(scene) + " " + GameNames::kBuildScenes[scene] + ":";
        for (size_t i = 0; i < roots[size_t(scene)].size(); ++i)
            line += (i == 0 ? " " : ", ") + roots[size_t(scene)][i];
        expected.push_back(line);
    }
    const std::regex walked("^scene \\d+ .*$");
    // A run's chain has spawned its first segments by then, and the runner's guns their rounds (the
    // starter's upgrade loads its magazine, which the lobby granted on the way): pooled instances, no
    // roots of the scene.
    const std::regex segment(", [A-Za-z]+\\(Clone\\)[0-9]*");
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, walked))
            logged.push_back(std::regex_replace(line, segment, ""));
    EXPECT_EQ(expected, logged) << run.output;
}

TEST(GameBundleProcessTest, TheTitleTurnsBetweenTheThirdAndTheThirtiethFrame)
{
    // One run saves both frames.
    std::vector<ColorRGBA32> frames[2];
    int width = 0, height = 0;
    const int saved[2] = {3, 30};
    const std::string tag = "game-title-turn";
    std::filesystem::path files[2];
    std::string saves;
    for (int i = 0; i < 2; ++i)
    {
        files[i] = std::filesystem::path(::testing::TempDir()) / (tag + "-" + std::to_string(saved[i]) + "-" + std::to_string(getpid()) + ".png");
        saves += " --save-frame " + std::to_string(saved[i]) + " '" + files[i].string() + "'";
    }
    const PlayerRun run = RunPlayerInShell("--bundle '" + std::string(VELTO_GAME_BUNDLE) + "' --frames " + std::to_string(saved[1]) + saves, false, tag);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::vector<std::string>(), GameRunErrorLines(run.output)) << run.output;
    for (int i = 0; i < 2; ++i)
    {
        const bool read = ReadSavedPNG(files[i].string(), width, height, frames[i]);
        std::filesystem::remove(files[i]);
        ASSERT_TRUE(read) << saved[i] << "\n" << run.output;
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    // The title quad (4 x 2 at the picture's centre) turns about the vertical: its edges move, so the
    // pixels of its row through the centre differ between the two frames.
    size_t differing = 0;
    const size_t row = size_t(height / 2) * size_t(width);
    for (size_t x = 0; x < size_t(width); ++x)
    {
        const ColorRGBA32& a = frames[0][row + x];
        const ColorRGBA32& b = frames[1][row + x];
        differing += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
    }
    EXPECT_GT(differing, 4u);
}

namespace
{
    // A field of /proc/<pid>/status in kilobytes ("VmHWM", "VmRSS"), or -1.
    long StatusKilobytes(pid_t pid, const std::string& field)
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(field + ":", 0) == 0)
                return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        return -1;
    }

    struct MemoryRun
    {
        int exitCode = -1;
        std::string output;
        long highWaterAtMarkKB = -1;  // the resident high-water mark once the marked frame was saved
        long peakKB = -1;             // the whole run's
    };

    // Runs the player headless for `frames` frames, saving frame `mark`; once the saved picture is
    // there, reads the process's resident high-water mark; at the end, the run's peak from wait4.
    // Two thousand frames of the game cost some two minutes of processor time; on a machine shared
    // with many other tests they took over nine minutes, so only a hung run is ended (25 minutes,
    // within the test's own limit of 30).
    MemoryRun RunMeasuringResidentMemory(int frames, int mark, const std::string& tag)
    {
        const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "home");
        const std::string picture = (folder / "mark.png").string();
        MemoryRun run;
        const StartedPlayer player = StartPlayer({"--bundle", VELTO_GAME_BUNDLE, "--screen", "375x667", "--frames", std::to_string(frames), "--save-frame", std::to_string(mark), picture},
                                                 (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        if (player.pid < 0)
            return run;
        rusage usage{};
        const int status = ReadChildUntilItEnds(
            player.pid, player.readEnd, std::chrono::minutes(25), run.output,
            [&] {
                if (run.highWaterAtMarkKB < 0 && std::filesystem::exists(picture))
                    run.highWaterAtMarkKB = StatusKilobytes(player.pid, "VmHWM");
            },
            &usage);
        if (status != -1)
        {
            run.peakKB = usage.ru_maxrss;
            if (WIFEXITED(status))
                run.exitCode = WEXITSTATUS(status);
        }
        std::filesystem::remove_all(folder);
        return run;
    }
}

// Every frame of the game's look draws its blits through the device's dynamic vertex buffer: the
// frames must take the same chunk places and buffers again, so that the run's resident memory stays
// near where it was after its first 200 frames (a new buffer for every blit of the look would add more
// than a gigabyte). What the run may still add is bounded, not per frame: the allocator's arenas and
// the threads' buffers reach their high water later on a loaded machine (9 MB seen with thirty tests
// beside it); 32 MB over 1,800 frames is less than 20 KB a frame. The blits' buffers do not depend on
// the screen's size: the run draws at half the virtual screen's (--screen 375x667).
TEST(GameBundleProcessTest, TwoThousandFramesOfTheGameWithItsLookHoldTheirResidentMemory)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer's allocator holds freed memory back: resident sizes say nothing here";
#endif
#endif
    const MemoryRun run = RunMeasuringResidentMemory(2000, 200, "game-memory");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::vector<std::string>(), GameRunErrorLines(run.output)) << run.output;
    ASSERT_GT(run.highWaterAtMarkKB, 0) << "no high-water mark once frame 200 was saved";
    ASSERT_GE(run.peakKB, run.highWaterAtMarkKB);
    EXPECT_LE(run.peakKB - run.highWaterAtMarkKB, 32 * 1024) << "resident high-water mark " << run.highWaterAtMarkKB << " KB after 200 frames, "
                                                          << run.peakKB << " KB after 2,000";
}


// The device the player draws on is named in its "Renderer:" line; the launcher's line names the
// level it started at. On the test machine's software renderer the first start (no level chosen in
// its empty home) takes the software renderer's level and stores it; the second start in the same
// home keeps the stored level without choosing again.
TEST(GameBundleProcessTest, ASoftwareRendererStartsAtItsQualityLevelAndKeepsIt)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-game-quality-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    auto line = [](const char* format, int level) {
        char text[96];
        std::snprintf(text, sizeof text, format, level);
        return GameLog::Decorate(text, 3, 18);
    };
    setenv(GameLog::kSwitchVariable, "1", 1);
    const PlayerRun first = RunPlayer({"--bundle", VELTO_GAME_BUNDLE, "--frames", "3"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    const PlayerRun second = RunPlayer({"--bundle", VELTO_GAME_BUNDLE, "--frames", "3"}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    unsetenv(GameLog::kSwitchVariable);
    std::filesystem::remove_all(home);
    ASSERT_EQ(0, first.exitCode) << first.output;
    ASSERT_EQ(0, second.exitCode) << second.output;
    const std::smatch renderer = [&] {
        std::smatch match;
        (void)std::regex_search(first.output, match, std::regex("Renderer: ([^\\n]*)"));
        return match;
    }();
    ASSERT_FALSE(renderer.empty()) << first.output;
    if (!IsSoftwareRendererName(renderer[1].str().c_str()))
    {
        EXPECT_EQ(1u, Occurrences(first.output, line(GameData::kLauncherQualityText, GameFlow::kHighQualityLevel))) << first.output;
        return;
    }
    EXPECT_EQ(1u, Occurrences(first.output, line(GameData::kLauncherSoftwareQualityText, GameFlow::kSoftwareRendererQualityLevel))) << first.output;
    EXPECT_EQ(1u, Occurrences(second.output, line(GameData::kLauncherQualityText, GameFlow::kSoftwareRendererQualityLevel))) << second.output;
    EXPECT_EQ(0u, Occurrences(second.output, "the software renderer's")) << second.output;
}
