// The game's screens read and used by a person's hands only: the real player, headless, at the tests'
// fixed frame time, on the game's bundle with the input-only driver (--driver RunInput, which clicks
// the tutorial's skip button and the lobby's play button). A fresh save's skipped tutorial lands in
// the lobby of the same start, whose play button starts the run; the frame saved in the run shows
// the HUD's menu button with its caption drawn in the game's font over the button's grey.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    // The HUD's menu button on the 750 x 1334 screen the canvas scales from (its centre, size;
    // Testing/ContentBuilder/Game/GameContentHud.cpp): grey, its caption white.
    constexpr float kReferenceWidth = 750, kReferenceHeight = 1334;
    constexpr float kMenuX = 60, kMenuY = 1284, kMenuWidth = 90, kMenuHeight = 80;
    constexpr int kSavedFrame = 149;
}

TEST(GameScreensProcessTest, ASkippedTutorialLandsInTheLobbyWhosePlayButtonStartsARunUnderACaptionedHud)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-game-screens-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    const std::string picture = (folder / "hud.png").string();
    const PlayerRun run = RunShellCommand("VELTO_GAME_LOG=1 env -u VELTO_GAME_CONTROLS " + PlayerShellPrefix((folder / "home").string(), false) +
                                          " --bundle '" + VELTO_GAME_RUN_INPUT_BUNDLE + "' --frames " + std::to_string(kSavedFrame + 1) +
                                          " --save-frame " + std::to_string(kSavedFrame) + " '" + picture + "'");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    const size_t skipped = out.find("TutorialDirector: skipped");
    ASSERT_NE(std::string::npos, skipped) << out;
    const size_t lobby = out.find("Lobby: selected level ", skipped);
    ASSERT_NE(std::string::npos, lobby) << out;
    const size_t play = out.find("RunInput: release at (375, 400)", lobby);
    ASSERT_NE(std::string::npos, play) << out;
    EXPECT_NE(std::string::npos, out.find("Screens: opened Hud", play)) << out;

    SavedFrame frame;
    ASSERT_TRUE(ReadSavedPNG(picture, frame.width, frame.height, frame.pixels)) << out;
    const float scale = std::sqrt(float(frame.width) / kReferenceWidth * float(frame.height) / kReferenceHeight);
    EXPECT_GE(SavedFrameBrightTexels(frame, int((kMenuX - kMenuWidth / 2) * scale), int((kMenuY - kMenuHeight / 2) * scale),
                                     int((kMenuX + kMenuWidth / 2) * scale), int((kMenuY + kMenuHeight / 2) * scale), 140),
              20u)
        << out;
    std::filesystem::remove_all(folder);
}

// A fresh save's tutorial played by a person's keys alone (--driver TutorialPlay): each step's line
// comes in the tutorial's order as the step's hands are done (steer, climb, side jump, jump, fire,
// the automatic gun's gauge filled and cooled, the special move), up to the enemy step.
TEST(GameScreensProcessTest, AFreshSavesTutorialPlayedByKeysMovesThroughItsRunStepsInOrder)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-tutorial-play-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    const PlayerRun run = RunShellCommand("VELTO_GAME_LOG=1 env -u VELTO_GAME_CONTROLS " + PlayerShellPrefix((folder / "home").string(), false) +
                                          " --bundle '" + VELTO_GAME_TUTORIAL_PLAY_BUNDLE + "' --frames 3000");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    EXPECT_EQ(std::string::npos, out.find("TutorialDirector: skipped")) << out;
    size_t at = 0;
    for (int step : {1, 2, 18, 19, 3, 4, 5, 6})
    {
        const size_t found = out.find("TutorialDirector: step " + std::to_string(step) + "<", at);
        ASSERT_NE(std::string::npos, found) << "step " << step << "\n" << out;
        at = found;
    }
    // The hands that did them: the keys of the keyboard scheme.
    for (const char* key : {"TutorialPlay: right arrow down", "TutorialPlay: up arrow down", "TutorialPlay: z down", "TutorialPlay: x down",
                            "TutorialPlay: left control down", "TutorialPlay: left shift down"})
        EXPECT_NE(std::string::npos, out.find(key)) << key;
    std::filesystem::remove_all(folder);
}
