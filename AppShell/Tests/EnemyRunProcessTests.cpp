// The real player, headless, on the game's bundle written with the "EnemyPlayTest" scene first and
// the enemy driver (--play-test EnemyPlayTest --driver EnemyDriverScript, VELTO_GAME_CONTROLS=
// keyboard): the scene's segment puts out the test enemies from the atlas and the pool as the scene
// starts, and they fly, fire, pay out and die as the driver logs, pressing keys only. "TestPath"
// flies its looping route while the world stands in the director's intro and reaches its three
// waypoints in order before the run plays; "TestTurret", far ahead, engages once the run brings it
// near and starts firing with the player inside its fire angle, and stops when the runner's freeze
// power-up stands the enemy clock; the main guns' bolts kill "TestHover" ahead of the runner and
// "TestPath" as it crosses the lane, for the multiplied kill points, and it tumbles down until it
// lies 250 behind the player and is removed. Saved frames: none of the enemies' colours at frame 1
// (before the segment has put them out) and at the last frame, "TestPath"'s at frame 120 (in the
// intro). Afterwards the scene's arrow-key spinner on a real rigid body turns by the up arrow while
// both arrows are held, and back by the down arrow alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Input/InputHub.h"

namespace
{
    struct EnemyColour
    {
        const char* name;
        int r, g, b;
    };
    // The test enemies' flat colours (GameContentEnemies.h).
    const EnemyColour kEnemyRunColours[] = {{"TestHover", 150, 60, 250}, {"TestPath", 250, 30, 200}, {"TestTurret", 30, 240, 90}};

    PlayerRun RunEnemyDriver(const std::string& tag, int frames, const std::string& savedFrame, int saveAt)
    {
        const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-home-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        setenv(GameLog::kSwitchVariable, "1", 1);
        setenv(GameInput::kControlsVariable, GameInput::kKeyboardValue, 1);
        PlayerRun run = RunPlayer({"--bundle", VELTO_ENEMY_RUN_BUNDLE, "--frames", std::to_string(frames), "--save-frame", std::to_string(saveAt), savedFrame},
                                  home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        unsetenv(GameInput::kControlsVariable);
        unsetenv(GameLog::kSwitchVariable);
        std::filesystem::remove_all(home);
        return run;
    }

    // The driver's lines, in order.
    std::vector<std::string> EnemyDriverLines(const std::string& output)
    {
        std::vector<std::string> lines;
        const std::string prefix = "EnemyDriver: ";
        for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1))
            lines.push_back(output.substr(at + prefix.size(), output.find('\n', at) - at - prefix.size()));
        return lines;
    }
    // The index of the first line at or after `from` starting with the text; -1 without one.
    int EnemyLineIndex(const std::vector<std::string>& lines, const std::string& start, int from = 0)
    {
        for (int i = std::max(from, 0); i < int(lines.size()); ++i)
            if (lines[size_t(i)].rfind(start, 0) == 0)
                return i;
        return -1;
    }
    struct EnemyPosition
    {
        float x = 0, y = 0, z = 0;
    };
    bool EnemyPositionOf(const std::string& line, const std::string& name, EnemyPosition& at)
    {
        return std::sscanf(line.c_str(), (name + " at %f %f %f").c_str(), &at.x, &at.y, &at.z) == 3;
    }

    // The pixels of the enemy's flat colour in a saved frame.
    size_t EnemyPixels(const std::vector<ColorRGBA32>& pixels, const EnemyColour& colour)
    {
        size_t count = 0;
        for (const ColorRGBA32& p : pixels)
            if (std::abs(int(p.r) - colour.r) <= 12 && std::abs(int(p.g) - colour.g) <= 12 && std::abs(int(p.b) - colour.b) <= 12)
                ++count;
        return count;
    }
}

TEST(EnemyRunProcessTest, TestEnemiesFlyFirePayOutAndDie)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-enemy-run-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string lastFile = (folder / "last.png").string();
    const std::string introFile = (folder / "intro.png").string();
    const std::string firstFile = (folder / "first.png").string();
    const PlayerRun run = RunEnemyDriver("enemy-run", 900, lastFile, 900);
    const PlayerRun intro = RunEnemyDriver("enemy-run-intro", 120, introFile, 120);
    const PlayerRun first = RunEnemyDriver("enemy-run-first", 1, firstFile, 1);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(0, intro.exitCode) << intro.output;
    EXPECT_EQ(0, first.exitCode) << first.output;
    EXPECT_EQ(std::vector<std::string>{}, GameRunErrorLines(run.output)) << run.output;
    const std::vector<std::string> lines = EnemyDriverLines(run.output);

    // The path flier's three waypoints, in order, while the world stands (before the run plays).
    const int spawned = EnemyLineIndex(lines, "TestPath out");
    const int w0 = EnemyLineIndex(lines, "TestPath waypoint 0", spawned);
    const int w1 = EnemyLineIndex(lines, "TestPath waypoint 1", w0);
    const int w2 = EnemyLineIndex(lines, "TestPath waypoint 2", w1);
    const int playing = EnemyLineIndex(lines, "playing");
    ASSERT_GE(spawned, 0) << run.output;
    ASSERT_GT(w0, spawned) << run.output;
    ASSERT_GT(w1, w0) << run.output;
    ASSERT_GT(w2, w1) << run.output;
    ASSERT_GT(playing, w2) << run.output;

    // The turret, engaged once the run brought it near, fires with the player inside its fire angle
    // (25 degrees) and stops once the freeze power-up stands the enemy clock.
    const int start = EnemyLineIndex(lines, "TestTurret fire start");
    ASSERT_GT(start, playing) << run.output;
    float angle = 180.0f;
    ASSERT_EQ(1, std::sscanf(lines[size_t(start)].c_str(), "TestTurret fire start angle %f", &angle)) << lines[size_t(start)];
    EXPECT_LT(angle, 25.0f) << lines[size_t(start)];
    const int freeze = EnemyLineIndex(lines, "enemy time scale 0", start);
    ASSERT_GT(freeze, start) << run.output;
    EXPECT_EQ("enemy time scale 0 freeze taken 1", lines[size_t(freeze)]) << "the freeze was not the power-up's";
    EXPECT_EQ(freeze, EnemyLineIndex(lines, "enemy time scale 0")) << "the enemy clock stood before the turret fired\n" << run.output;
    const int stop = EnemyLineIndex(lines, "TestTurret fire stop", start);
    ASSERT_GT(stop, freeze) << "no stop, or one before the freeze\n" << run.output;
    EXPECT_LT(stop, EnemyLineIndex(lines, "enemy time scale 1", freeze)) << run.output;

    // The hover, ahead on the lane, falls to the main guns once the run plays (it never reached the
    // player).
    const int hoverGone = EnemyLineIndex(lines, "TestHover removed");
    ASSERT_GT(hoverGone, playing) << run.output;
    EnemyPosition hoverLast;
    for (int i = hoverGone - 1; i >= 0 && !EnemyPositionOf(lines[size_t(i)], "TestHover", hoverLast); --i)
    {
    }
    EXPECT_GT(hoverLast.z, 5.0f) << run.output;

    // The kill by the main guns: the score rises by the truncated multiplied kill points.
    const int hit = EnemyLineIndex(lines, "killed TestPath");
    ASSERT_GT(hit, playing) << "the main guns did not kill the path flier\n" << run.output;
    int before = 0, after = 0, killPoints = 0;
    float multiplier = 0;
    ASSERT_EQ(4, std::sscanf(lines[size_t(hit)].c_str(), "killed TestPath score %d %d multiplier %f killPoints %d", &before, &after, &multiplier, &killPoints))
        << lines[size_t(hit)];
    EXPECT_EQ(25, killPoints);
    EXPECT_EQ(int(multiplier * float(killPoints)), after - before) << lines[size_t(hit)];

    // Then it falls (the tumble) and scrolls back, and is removed once more than 250 behind.
    EnemyPosition atHit, last;
    bool seenAfter = false;
    for (int i = hit - 1; i >= 0 && !EnemyPositionOf(lines[size_t(i)], "TestPath", atHit); --i)
    {
    }
    const int removed = EnemyLineIndex(lines, "TestPath removed", hit);
    ASSERT_GT(removed, hit) << run.output;
    for (int i = hit; i < removed; ++i)
        seenAfter = EnemyPositionOf(lines[size_t(i)], "TestPath", last) || seenAfter;
    ASSERT_TRUE(seenAfter) << run.output;
    EXPECT_LT(last.y, atHit.y - 1.0f) << run.output;
    EXPECT_LT(last.z, -240.0f) << run.output;
    EXPECT_GE(EnemyLineIndex(lines, "done", removed), 0) << run.output;

    // The arrow-key spinner on a real body: with both arrows held the up arrow wins (the spin about
    // x falls, until it holds at the body's maximum angular velocity of 100), with the down arrow
    // alone it rises again.
    std::vector<float> both, down;
    for (const std::string& line : lines)
    {
        float value = 0;
        if (std::sscanf(line.c_str(), "spinner up+down angular %f", &value) == 1)
            both.push_back(value);
        else if (std::sscanf(line.c_str(), "spinner down angular %f", &value) == 1)
            down.push_back(value);
    }
    ASSERT_GE(both.size(), 30u) << run.output;
    ASSERT_GE(down.size(), 30u) << run.output;
    for (size_t i = 1; i < both.size(); ++i)
    {
        EXPECT_LE(both[i], both[i - 1] + 0.5f) << i;  // at the cap the spin stays within the solver's jitter
        EXPECT_GE(both[i], -100.5f) << i;
    }
    EXPECT_LT(both.back(), -50.0f);
    for (size_t i = 1; i < down.size(); ++i)
        EXPECT_GE(down[i], down[i - 1]) << i;
    EXPECT_GT(down.back(), both.back() + 50.0f);

    // The pictures: no enemy at frame 1 nor at the last frame; the path flier in the intro.
    int width = 0, height = 0;
    std::vector<ColorRGBA32> firstPixels, introPixels, lastPixels;
    const bool readFirst = ReadSavedPNG(firstFile, width, height, firstPixels);
    const bool readIntro = ReadSavedPNG(introFile, width, height, introPixels);
    const bool readLast = ReadSavedPNG(lastFile, width, height, lastPixels);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(readFirst) << first.output;
    ASSERT_TRUE(readIntro) << intro.output;
    ASSERT_TRUE(readLast) << run.output;
    // The first frame shows the level (not a blank picture), only without the enemies yet.
    std::set<uint32_t> firstColours;
    for (const ColorRGBA32& p : firstPixels)
        firstColours.insert(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b));
    EXPECT_GT(firstColours.size(), 100u) << first.output;
    for (const EnemyColour& colour : kEnemyRunColours)
    {
        EXPECT_EQ(0u, EnemyPixels(firstPixels, colour)) << colour.name;
        EXPECT_EQ(0u, EnemyPixels(lastPixels, colour)) << colour.name;
    }
    EXPECT_GT(EnemyPixels(introPixels, kEnemyRunColours[1]), 20u) << intro.output;
}
