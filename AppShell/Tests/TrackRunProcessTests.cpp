// The real player, headless, on the game's bundle written with the "TrackPlayTest" scene first and the
// track driver (--play-test TrackPlayTest --driver TrackDriverScript, VELTO_GAME_CONTROLS=keyboard):
// a run on a segment chain from its start to its wall. The driver steers right into the health
// pick-up's lane; the log then shows the pick-up taken, the first segment recycled, the player killed
// by the blocking wall (charge 0, finished) and the director's stop 0.6 s after the death. The runs
// whose checks read the log alone draw on the text screen (kTextScreenArguments: half the virtual
// screen's size, the cameras at 0.125 of it); those that count colours in saved pictures draw at its
// full size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Input/InputHub.h"

namespace
{
    struct TrackFrame
    {
        int frame = 0, charge = 0, finished = 0, state = 0, taken = 0, removed = 0, segments = 0;
        float x = 0, health = 0, time = 0;
        size_t at = 0;  // where the line stands in the output
    };

    std::vector<TrackFrame> TrackFrames(const std::string& output)
    {
        std::vector<TrackFrame> frames;
        const std::string prefix = "TrackDriver: frame ";
        for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1))
        {
            const std::string line = output.substr(at, output.find('\n', at) - at);
            TrackFrame f;
            f.at = at;
            if (std::sscanf(line.c_str(), "TrackDriver: frame %d x %f health %f charge %d finished %d state %d taken %d removed %d segments %d time %f", &f.frame,
                            &f.x, &f.health, &f.charge, &f.finished, &f.state, &f.taken, &f.removed, &f.segments, &f.time) == 10)
                frames.push_back(f);
        }
        return frames;
    }

    float TimeAfter(const std::string& output, const std::string& prefix)
    {
        const size_t at = output.find(prefix);
        return at == std::string::npos ? -1.0f : std::strtof(output.c_str() + at + prefix.size(), nullptr);
    }
}

TEST(TrackRunProcessTest, ARunTakesTheHealthPickupRecyclesItsFirstSegmentAndEndsAtTheWall)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-home-track-run-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv(GameLog::kSwitchVariable, "1", 1);
    setenv(GameInput::kControlsVariable, GameInput::kKeyboardValue, 1);
    const PlayerRun run = RunPlayer({"--bundle", VELTO_TRACK_RUN_BUNDLE, "--frames", "4000", "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    unsetenv(GameInput::kControlsVariable);
    unsetenv(GameLog::kSwitchVariable);
    std::filesystem::remove_all(home);

    EXPECT_EQ(0, run.exitCode) << run.output;
    ASSERT_NE(std::string::npos, run.output.find("TrackDriver: done")) << run.output;
    const std::vector<TrackFrame> frames = TrackFrames(run.output);
    ASSERT_FALSE(frames.empty()) << run.output;
    EXPECT_EQ(5, frames.front().segments) << run.output;

    // In this order: the pick-up taken (and counted, with the health it gave), a recycled segment,
    // the death at the wall, the director's stop.
    const size_t taken = run.output.find("HealthPickup: taken");
    const size_t recycled = run.output.find("SegmentChain: recycled TestStart");
    const size_t down = run.output.find("Player: down, game over");
    const size_t stopped = run.output.find("TrackDriver: director stopped at ");
    ASSERT_NE(std::string::npos, taken) << run.output;
    ASSERT_NE(std::string::npos, recycled) << run.output;
    ASSERT_NE(std::string::npos, down) << run.output;
    ASSERT_NE(std::string::npos, stopped) << run.output;
    EXPECT_LT(taken, recycled) << run.output;
    EXPECT_LT(recycled, down) << run.output;
    EXPECT_LT(down, stopped) << run.output;
    // Nothing went wrong on the way (the screen the director opens at the stop is the screens'
    // business: this play test has no screen stack), and the wall's later contacts end nothing again.
    EXPECT_GT(run.output.find("Exception"), down) << run.output;
    EXPECT_EQ(down, run.output.rfind("Player: down")) << "one death\n" << run.output;

    // The heal comes in over a few frames after the pick-up is counted.
    size_t first = 0;
    while (first < frames.size() && frames[first].taken == 0)
        ++first;
    ASSERT_TRUE(first > 0 && first < frames.size()) << run.output;
    float healthAfter = 0;
    for (size_t i = first; i < frames.size() && frames[i].frame <= frames[first].frame + 60; ++i)
        healthAfter = std::max(healthAfter, frames[i].health);
    EXPECT_GT(healthAfter, frames[first - 1].health + 1.0f) << run.output;
    EXPECT_EQ(1, frames.back().taken) << run.output;
    EXPECT_GE(frames.back().removed, 1) << "a collected pick-up is also counted as removed\n" << run.output;
    EXPECT_GE(frames.back().x, 1.5f) << "the player steered into the pick-up's lane\n" << run.output;

    // Killed by the wall: the charge went to 0 on the frame the player finished, still playing.
    const TrackFrame* death = nullptr;
    for (const TrackFrame& f : frames)
        if (f.finished == 1 && death == nullptr)
            death = &f;
    ASSERT_NE(nullptr, death) << run.output;
    EXPECT_EQ(0, death->charge) << run.output;
    EXPECT_GT(death->health, 0.0f) << "the wall, not the drain, ended the run\n" << run.output;

    // The director stops 0.6 s (engine seconds) after the death; at the tests' fixed frame time the
    // driver sees the stop 32 frames of 0.02 s after it saw the death (the wait's 30 frames, and the
    // two it takes the player's game-over routine and then the driver to see its end).
    const float downAt = TimeAfter(run.output, "TrackDriver: player down at ");
    const float stoppedAt = TimeAfter(run.output, "TrackDriver: director stopped at ");
    EXPECT_NEAR(0.64f, stoppedAt - downAt, 0.001f) << run.output;
}

// At the fixed frame time a run is the same on any machine, however fast or loaded: two runs of the
// track's first 600 frames log the same frames, with the same positions, health, charge, director
// state and engine times.
TEST(TrackRunProcessTest, TwoRunsAtTheFixedFrameTimeLogTheSameFramesAndEngineTimes)
{
    std::vector<std::string> logs;
    setenv(GameLog::kSwitchVariable, "1", 1);
    setenv(GameInput::kControlsVariable, GameInput::kKeyboardValue, 1);
    for (int i = 0; i < 2; ++i)
    {
        const std::filesystem::path home =
            std::filesystem::path(::testing::TempDir()) / ("velto-home-track-again-" + std::to_string(i) + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        const PlayerRun run = RunPlayer({"--bundle", VELTO_TRACK_RUN_BUNDLE, "--frames", "600", "--frame-time", "0.02", "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale}, home.string(),
                                        {"DISPLAY", "WAYLAND_DISPLAY"});
        std::filesystem::remove_all(home);
        EXPECT_EQ(0, run.exitCode) << run.output;
        std::string lines;
        for (const TrackFrame& f : TrackFrames(run.output))
            lines += run.output.substr(f.at, run.output.find('\n', f.at) - f.at) + "\n";
        logs.push_back(lines);
    }
    unsetenv(GameInput::kControlsVariable);
    unsetenv(GameLog::kSwitchVariable);
    ASSERT_GE(std::count(logs[0].begin(), logs[0].end(), '\n'), 20) << logs[0];
    EXPECT_NE(std::string::npos, logs[0].find(" time 8.")) << "the run reached engine second 8\n" << logs[0];
    EXPECT_EQ(logs[0], logs[1]);
}

// The track's charge play test (--play-test TrackChargePlayTest --driver TrackChargeDriverScript): the
// scene's four hazards on the player's lane lower its charge to a fifth, and its charge pick-up after
// them raises it: the director counts one collection and the pick-up goes back to the pool.
TEST(TrackRunProcessTest, AChargePickupInThePlayersLaneRaisesItsChargeAndGoesBackToThePool)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-home-track-charge-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv(GameLog::kSwitchVariable, "1", 1);
    setenv(GameInput::kControlsVariable, GameInput::kKeyboardValue, 1);
    const PlayerRun run = RunPlayer({"--bundle", VELTO_TRACK_CHARGE_BUNDLE, "--frames", "2000", "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    unsetenv(GameInput::kControlsVariable);
    unsetenv(GameLog::kSwitchVariable);
    std::filesystem::remove_all(home);

    EXPECT_EQ(0, run.exitCode) << run.output;
    ASSERT_NE(std::string::npos, run.output.find("ChargeDriver: done")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    struct ChargeFrame
    {
        int frame = 0, charge = 0, collected = 0, offered = 0;
        bool active = false;
    };
    std::vector<ChargeFrame> frames;
    const std::string prefix = "ChargeDriver: frame ";
    for (size_t at = run.output.find(prefix); at != std::string::npos; at = run.output.find(prefix, at + 1))
    {
        ChargeFrame f;
        char state[16] = {};
        if (std::sscanf(run.output.c_str() + at, "ChargeDriver: frame %d charge %d collected %d offered %d pickup %15s", &f.frame, &f.charge, &f.collected,
                        &f.offered, state) == 5)
        {
            f.active = std::string(state) == "active";
            frames.push_back(f);
        }
    }
    ASSERT_GE(frames.size(), 3u) << run.output;
    // The first playing frame: the full charge, the scene's pick-up out of the pool, nothing counted.
    const ChargeFrame& first = frames.front();
    EXPECT_EQ(1, first.frame) << run.output;
    EXPECT_EQ(150, first.charge) << run.output;
    EXPECT_TRUE(first.active) << run.output;
    EXPECT_EQ(0, first.collected) << run.output;
    // The frame before the collection: the four hazards have lowered the charge to a fifth.
    size_t taken = 0;
    while (taken < frames.size() && frames[taken].collected == first.collected)
        ++taken;
    ASSERT_LT(taken, frames.size()) << run.output;
    ASSERT_GT(taken, 0u) << run.output;
    const ChargeFrame& lowered = frames[taken - 1];
    EXPECT_EQ(30, lowered.charge) << run.output;
    EXPECT_TRUE(lowered.active) << run.output;
    // The last: the charge above the lowered one, one collection counted, the pick-up pooled.
    const ChargeFrame& last = frames.back();
    EXPECT_GT(last.charge, lowered.charge) << run.output;
    EXPECT_EQ(first.collected + 1, last.collected) << run.output;
    EXPECT_EQ(first.offered + 1, last.offered) << "its return to the pool counts as a despawn\n" << run.output;
    EXPECT_FALSE(last.active) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("ChargePickup: taken, charge ")) << run.output;
}

// Saved frames of the same run: in the standing intro (frame 60) the player's, the health pick-up's
// and the wall's colours show; late in the run (frame 480, the player gone right into the pick-up's
// lane, the camera's rig following it, the pick-up taken) the player's and the wall's, not the
// pick-up's.
TEST(TrackRunProcessTest, TheIntroShowsThePlayerAndThePickupAndLateInTheRunTheFollowedPlayerAndTheWall)
{
    struct Colour
    {
        const char* name;
        int r, g, b;
    };
    // The player model's, the health pick-up's and the wall's flat colours in the track's content.
    const Colour player{"player", 40, 200, 230}, pickup{"pick-up", 60, 230, 60}, wall{"wall", 200, 40, 160};
    const auto count = [](const SavedFrame& frame, const Colour& c) {
        size_t n = 0;
        for (const ColorRGBA32& p : frame.pixels)
            if (std::abs(int(p.r) - c.r) <= 12 && std::abs(int(p.g) - c.g) <= 12 && std::abs(int(p.b) - c.b) <= 12)
                ++n;
        return n;
    };
    setenv(GameInput::kControlsVariable, GameInput::kKeyboardValue, 1);
    const SavedFrame intro = RunPlayerSavingFrame(VELTO_TRACK_RUN_BUNDLE, 60, "track-intro");
    const SavedFrame late = RunPlayerSavingFrame(VELTO_TRACK_RUN_BUNDLE, 480, "track-late");
    unsetenv(GameInput::kControlsVariable);
    EXPECT_EQ(0, intro.run.exitCode) << intro.run.output;
    EXPECT_EQ(0, late.run.exitCode) << late.run.output;
    ASSERT_TRUE(intro.read) << intro.run.output;
    ASSERT_TRUE(late.read) << late.run.output;
    for (const Colour& c : {player, pickup, wall})
        EXPECT_GT(count(intro, c), 4u) << c.name << " in the intro";
    EXPECT_GT(count(late, wall), 100u) << "the wall, nearer, late in the run";
    EXPECT_GT(count(late, player), 4u) << "the player, followed by the camera, late in the run";
    EXPECT_EQ(0u, count(late, pickup)) << "the pick-up, taken, late in the run";
}

// The health pick-up waits turning about the upright axis: over a few seconds of the intro its flat
// colour shrinks to the thin edge of its cross and grows back as the cross turns its face again.
TEST(TrackRunProcessTest, TheWaitingHealthPickupTurns)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-track-turn-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    std::vector<int> frames;
    std::vector<std::string> arguments = {"--bundle", VELTO_TRACK_RUN_BUNDLE, "--frames", "140"};
    for (int frame = 40; frame <= 140; frame += 5)
    {
        frames.push_back(frame);
        for (const std::string& word : {std::string("--save-frame"), std::to_string(frame), (folder / (std::to_string(frame) + ".png")).string()})
            arguments.push_back(word);
    }
    setenv(GameInput::kControlsVariable, GameInput::kKeyboardValue, 1);
    const PlayerRun run = RunPlayer(arguments, (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    unsetenv(GameInput::kControlsVariable);
    ASSERT_EQ(0, run.exitCode) << run.output;
    // The pick-up's flat colour in each frame.
    std::vector<size_t> counts;
    for (int frame : frames)
    {
        SavedFrame saved;
        ASSERT_TRUE(ReadSavedPNG((folder / (std::to_string(frame) + ".png")).string(), saved.width, saved.height, saved.pixels)) << frame;
        size_t n = 0;
        for (const ColorRGBA32& p : saved.pixels)
            n += std::abs(int(p.r) - 60) <= 12 && std::abs(int(p.g) - 230) <= 12 && std::abs(int(p.b) - 60) <= 12 ? 1 : 0;
        counts.push_back(n);
    }
    std::filesystem::remove_all(folder);
    std::string seen;
    for (size_t n : counts)
        seen += " " + std::to_string(n);
    // The cross shows its face at frame 70 and again at frame 140, and its thin edge between, at frame
    // 115 (the test's seed and frame time): much less of it shows there than at either.
    const auto at = [&frames, &counts](int frame) { return counts[size_t(std::find(frames.begin(), frames.end(), frame) - frames.begin())]; };
    EXPECT_LT(at(115) * 10, at(70) * 6) << "the pick-up's pixels, frame by frame:" << seen;
    EXPECT_LT(at(115) * 10, at(140) * 6) << "the pick-up's pixels, frame by frame:" << seen;
    EXPECT_GT(*std::min_element(counts.begin(), counts.end()), 0u) << "the pick-up out of sight:" << seen;
}

// The track's pick-up play test (--play-test TrackPickupPlayTest --driver TrackPickupDriverScript): the
// player's weapon starts with an empty 20-round shared reserve and the scene's power-up, ammunition
// and extra-life pick-ups wait in its lane, one after the other: the power shot begins in the effect
// controller and ends after its 5 seconds, the reserve fills, the director's lives rise by one, and
// every pick-up goes back to the pool.
TEST(TrackRunProcessTest, PowerUpAmmunitionAndExtraLifePickupsInThePlayersLaneTakeEffect)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-home-track-pickups-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv(GameLog::kSwitchVariable, "1", 1);
    setenv(GameInput::kControlsVariable, GameInput::kKeyboardValue, 1);
    const PlayerRun run = RunPlayer({"--bundle", VELTO_TRACK_PICKUP_BUNDLE, "--frames", "3000", "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    unsetenv(GameInput::kControlsVariable);
    unsetenv(GameLog::kSwitchVariable);
    std::filesystem::remove_all(home);

    EXPECT_EQ(0, run.exitCode) << run.output;
    ASSERT_NE(std::string::npos, run.output.find("PickupDriver: done")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    struct PickupFrame
    {
        int frame = 0, reserve = 0, lives = 0, powerShot = 0;
        std::string effect, ammo, life;
        float time = 0;
        size_t at = 0;
    };
    std::vector<PickupFrame> frames;
    const std::string prefix = "PickupDriver: frame ";
    for (size_t at = run.output.find(prefix); at != std::string::npos; at = run.output.find(prefix, at + 1))
    {
        PickupFrame f;
        char effect[16] = {}, ammo[16] = {}, life[16] = {};
        if (std::sscanf(run.output.c_str() + at, "PickupDriver: frame %d reserve %d lives %d powershot %d effect %15s ammo %15s life %15s time %f", &f.frame,
                        &f.reserve, &f.lives, &f.powerShot, effect, ammo, life, &f.time) == 8)
        {
            f.effect = effect;
            f.ammo = ammo;
            f.life = life;
            f.at = at;
            frames.push_back(f);
        }
    }
    ASSERT_GE(frames.size(), 3u) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("PickupDriver: reserve 0 of 20\n")) << run.output;
    // Frame 2: the reserve empty, the three pick-ups out of the pool, no power shot.
    const PickupFrame& spawned = frames[1];
    EXPECT_EQ(2, spawned.frame) << run.output;
    EXPECT_EQ(0, spawned.reserve) << run.output;
    EXPECT_EQ(0, spawned.powerShot) << run.output;
    for (const std::string* state : {&spawned.effect, &spawned.ammo, &spawned.life})
        EXPECT_EQ("active", *state) << run.output;

    // The power-up: taken, started in the controller (its begin line), on for its definition's 5
    // seconds of game time, then undone (its end line).
    const size_t taken = run.output.find("EffectPickup: taken PowerShot");
    const size_t begin = run.output.find("EffectController: begin power shot");
    const size_t end = run.output.find("EffectController: end power shot");
    ASSERT_NE(std::string::npos, taken) << run.output;
    ASSERT_NE(std::string::npos, begin) << run.output;
    ASSERT_NE(std::string::npos, end) << run.output;
    EXPECT_LT(begin, end) << run.output;
    EXPECT_LT(taken, end) << run.output;
    const PickupFrame* on = nullptr;
    const PickupFrame* off = nullptr;
    for (const PickupFrame& f : frames)
    {
        if (on == nullptr && f.powerShot == 1)
            on = &f;
        if (on != nullptr && off == nullptr && f.powerShot == 0)
            off = &f;
    }
    ASSERT_NE(nullptr, on) << run.output;
    ASSERT_NE(nullptr, off) << run.output;
    // The driver sees the end one frame of 0.02 s after the 5 seconds.
    EXPECT_NEAR(5.02f, off->time - on->time, 0.001f) << run.output;
    EXPECT_EQ("pooled", on->effect) << "the taken power-up goes back to the pool\n" << run.output;

    // The ammunition: taken, the empty reserve refilled (by 30 % to 100 % of its 20 rounds by speed:
    // at the run's speed, 14 rounds), not refused.
    EXPECT_NE(std::string::npos, run.output.find("AmmoPickup: taken")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("AmmoPickup: refused")) << run.output;
    const PickupFrame& last = frames.back();
    EXPECT_EQ(14, last.reserve) << run.output;
    // The extra life: one more life for the director.
    EXPECT_NE(std::string::npos, run.output.find("ExtraLifePickup: taken")) << run.output;
    EXPECT_EQ(spawned.lives + 1, last.lives) << run.output;
    for (const std::string* state : {&last.effect, &last.ammo, &last.life})
        EXPECT_EQ("pooled", *state) << run.output;
}
