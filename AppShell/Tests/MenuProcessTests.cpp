// The real player on the game bundle with the menu's click driver (--driver MenuProbe), twice on one
// home: the first run (a fresh home, whose start opens the tutorial) clicks the tutorial's skip
// button to the lobby, then the lobby's next arrow (the second level shows locked, and the frame
// saved while the driver holds still shows the lock icon's colour at its place and the level's name
// drawn in the game's font over the menu's clear colour), claims the first
// daily reward, browses the collection's item tab, opens the statistics page, its character tab and
// first section; the second run finds no reward waiting and the statistics badge gone. Headless,
// and in a window under xvfb-run (VELTO_MENU_IN_WINDOW).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"

namespace
{
    // The driver's arrow frame and hold (Testing/PlayerScripts/MenuProbeScript.cpp), the lock icon's
    // place and colour on the 750 x 1334 screen the canvas scales from, width and height weighing
    // alike (Testing/ContentBuilder/Game/GameContentMenu.h).
    constexpr int kArrowFrame = 200;
    constexpr int kSavedFrame = kArrowFrame + 30;
    constexpr float kReferenceWidth = 750, kReferenceHeight = 1334;
    // A point of the lock's red square above its word "Locked", which stands across its middle.
    constexpr float kLockX = 375, kLockY = 900 + 45;
    constexpr int kLockColour[3] = {230, 40, 40};
    // The level name's text (centre, size), white (the toolkit's default colour), in front of nothing
    // but the menu camera's clear colour.
    constexpr float kNameX = 375, kNameY = 1150, kNameWidth = 600, kNameHeight = 80;

#ifdef VELTO_MENU_IN_WINDOW
    constexpr bool kHeadless = false;
    constexpr const char* kTag = "menu-window";
#else
    constexpr bool kHeadless = true;
    constexpr const char* kTag = "menu";
#endif

    PlayerRun RunMenu(const std::filesystem::path& home, std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments = {"--bundle", VELTO_GAME_MENU_BUNDLE, "--frames", "3000"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return kHeadless ? RunPlayer(arguments, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"}) : RunPlayer(arguments, home.string());
    }
}

TEST(MenuProcessTest, TheLobbyBrowsesClaimsTheDailyRewardAndOpensStatisticsThenRemembers)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-" + std::string(kTag) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    const std::string picture = (folder / "frame.png").string();
    setenv(GameLog::kSwitchVariable, "1", 1);

    const PlayerRun first = RunMenu(folder / "home", {"--save-frame", std::to_string(kSavedFrame), picture});
    EXPECT_EQ(0, first.exitCode) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "MenuProbe: skipping the tutorial")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "TutorialDirector: skipped")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "Daily: available true")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "Lobby: statistics badge on")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "MenuProbe: next arrow at frame " + std::to_string(kArrowFrame))) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "Lobby: target locked")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "Daily: claimed 0 coins ")) << first.output;
    // One collection entry per enemy species (with the three test enemies every bundle ships), item
    // and effect of the shipped definitions (the two run effects, the six power-ups and the extra
    // life); the item tab shows its first item's card.
    const std::string entries = "Collection: enemies " + std::to_string(std::size(GameNames::kEnemyKeys) + 3) + " items " +
                                std::to_string(std::size(GameNames::kItemKeys)) + " effects " +
                                std::to_string(std::size(GameNames::kEffectKeys) + std::size(GameNames::kPowerUpKeys) + 1);
    EXPECT_EQ(1u, Occurrences(first.output, entries)) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, std::string("Collection: item card ") + GameNames::kItemKeys[0])) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "Statistics: shown")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "Statistics: tab 2")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "Statistics: section 1 open")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "MenuProbe: done")) << first.output;
    EXPECT_EQ(0u, Occurrences(first.output, "NullReferenceException")) << first.output;

    SavedFrame frame;
    ASSERT_TRUE(ReadSavedPNG(picture, frame.width, frame.height, frame.pixels)) << first.output;
    const float scale = std::sqrt(float(frame.width) / kReferenceWidth * float(frame.height) / kReferenceHeight);
    EXPECT_LE(SavedFrameDeviation(frame, int(kLockX * scale), int(kLockY * scale), kLockColour), 3);
    // The name ("Target Run") draws: its rect, only the clear colour without a font, holds light
    // glyph pixels (every channel 140 or more, well above the clear colour's).
    EXPECT_GE(SavedFrameBrightTexels(frame, int((kNameX - kNameWidth / 2) * scale), int((kNameY - kNameHeight / 2) * scale),
                                     int((kNameX + kNameWidth / 2) * scale), int((kNameY + kNameHeight / 2) * scale), 140),
              20u)
        << first.output;

    const PlayerRun second = RunMenu(folder / "home");
    unsetenv(GameLog::kSwitchVariable);
    EXPECT_EQ(0, second.exitCode) << second.output;
    // The tutorial done stays stored: the second start opens the lobby.
    EXPECT_EQ(0u, Occurrences(second.output, "MenuProbe: skipping the tutorial")) << second.output;
    EXPECT_EQ(1u, Occurrences(second.output, "Daily: available false")) << second.output;
    EXPECT_EQ(1u, Occurrences(second.output, "Lobby: statistics badge off")) << second.output;
    EXPECT_EQ(0u, Occurrences(second.output, "Daily: claimed")) << second.output;
    std::filesystem::remove_all(folder);
}
