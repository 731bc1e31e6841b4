// The real player, headless, on the game's bundle written with the "HudCardPlayTest" scene first and
// the HUD card driver (--play-test HudCardPlayTest --driver HudCardDriverScript,
// VELTO_GAME_CONTROLS=keyboard): the world brings the unseen "TestHover" within its engage distance
// and its first sighting opens the enemy card with its definition's texts and stops the game clock;
// the driver's click on the card's button hides it and opens the resume countdown, whose own logic
// starts the clock again; the main gun's bolt kills the hover and the HUD's score label reads the
// director's score; the hazards on the lane take the charge, and the charge bar is empty. The last
// frame, after the charge is gone, shows the health bar's colour in its HUD rectangle.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "Testing/ContentBuilder/Game/GameContentPresent.h"

TEST(HudCardProcessTest, TheCardStopsTheClockUntilItsCountdownAndTheHudFollowsTheRun)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-hud-card-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "home");
    const std::string file = (folder / "last.png").string();
    constexpr int kFrames = 700;
    setenv(GameLog::kSwitchVariable, "1", 1);
    setenv(GameInput::kControlsVariable, GameInput::kKeyboardValue, 1);
    const PlayerRun run = RunPlayer({"--bundle", VELTO_HUD_CARD_BUNDLE, "--frames", std::to_string(kFrames), "--save-frame", std::to_string(kFrames), file},
                                    (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    unsetenv(GameInput::kControlsVariable);
    unsetenv(GameLog::kSwitchVariable);
    SavedFrame last;
    last.read = ReadSavedPNG(file, last.width, last.height, last.pixels);
    std::filesystem::remove_all(folder);

    EXPECT_EQ(0, run.exitCode) << run.output;
    ASSERT_NE(std::string::npos, run.output.find("HudCardDriver: done")) << run.output;
    EXPECT_TRUE(GameRunErrorLines(run.output).empty()) << run.output;

    // The card: the definition's title and texts, the clock stopped while it shows.
    const size_t card = run.output.find("HudCardDriver: card ");
    ASSERT_NE(std::string::npos, card) << run.output;
    const std::string cardLine = run.output.substr(card, run.output.find('\n', card) - card);
    EXPECT_EQ(std::string::npos, cardLine.find("HudCardDriver: card |")) << "the species title is shown: " << cardLine;
    EXPECT_EQ(std::string::npos, cardLine.find("(none)")) << cardLine;
    EXPECT_NE(std::string::npos, cardLine.find("clock 0.00")) << cardLine;
    // Closed: the card hidden, the countdown opened, the preference written; the countdown then
    // starts the clock again.
    const size_t countdown = run.output.find(std::string("Screens: opened ") + GameNames::kCountdownScreen, card);
    const size_t closed = run.output.find("HudCardDriver: closed shown 0 countdown ");
    const size_t preference = run.output.find(std::string(" preference ") + GameNames::kAfterCountdownResume, closed);
    const size_t resumed = run.output.find("HudCardDriver: clock resumed");
    ASSERT_NE(std::string::npos, countdown) << run.output;
    ASSERT_NE(std::string::npos, closed) << run.output;
    ASSERT_NE(std::string::npos, preference) << run.output;
    ASSERT_NE(std::string::npos, resumed) << run.output;
    EXPECT_LT(countdown, closed);
    EXPECT_LT(closed, resumed);

    // The HUD: the score label reads the director's score after the kill; the charge bar is empty.
    int label = -1, score = -2;
    const size_t scoreAt = run.output.find("HudCardDriver: score label ");
    ASSERT_NE(std::string::npos, scoreAt) << run.output;
    ASSERT_EQ(2, std::sscanf(run.output.c_str() + scoreAt, "HudCardDriver: score label %d director %d", &label, &score)) << run.output;
    EXPECT_EQ(score, label);
    EXPECT_GT(score, 0) << "the kill scored";
    const size_t drained = run.output.find("HudCardDriver: charge fill 0.00 charge 0 frame ");
    ASSERT_NE(std::string::npos, drained) << run.output;
    int drainFrame = 0;
    ASSERT_EQ(1, std::sscanf(run.output.c_str() + drained, "HudCardDriver: charge fill 0.00 charge 0 frame %d", &drainFrame)) << run.output;
    ASSERT_LT(drainFrame, kFrames) << "the hazards no longer take the charge before the saved frame: move the frame or the scene's hazards\n"
                                   << run.output;

    // The last frame: the health bar's colour in its rectangle (rows from the bottom up).
    ASSERT_TRUE(last.read) << run.output;
    const int column = int(contentbuilder::kHudHealthBarX * float(last.width) / 750.0f);
    const int row = last.height - 1 - int(contentbuilder::kHudHealthBarY * float(last.height) / 1334.0f);
    EXPECT_LE(SavedFrameDeviation(last, column, row, contentbuilder::kHudHealthBarColour), 2) << run.output;
}
