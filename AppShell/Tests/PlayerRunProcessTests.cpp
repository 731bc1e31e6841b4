// The real player, headless, on the game's bundle written with the "PlayTest" scene first and the run
// driver (--play-test PlayTest --driver RunDriverScript, VELTO_GAME_CONTROLS=keyboard): once the run
// plays after the director's intro, UpArrow raises the world speed, RightArrow moves the player right,
// LeftControl fires the main guns' probe shots, Z flips it to the left and X makes it jump, each move
// costing 30 % of its health; running on at full speed drains the rest until the player is exhausted
// and falls, while the run goes on. A frame saved in the intro and one after RightArrow show the
// player's colour further right in the second.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Input/InputHub.h"

namespace
{
    struct RunDriverFrame
    {
        float x = 0, speed = 0, health = 0, world = 0, time = 0, body = 0;
        int charge = 0, shots = 0, projectiles = 0, state = 0, engine = 0;
        std::string flags;
    };

    PlayerRun RunPlayerRunDriver(const std::string& tag, const std::string& savedFrame, int saveAt, int frames)
    {
        const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-home-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(home);
        setenv(GameLog::kSwitchVariable, "1", 1);
        setenv(GameInput::kControlsVariable, GameInput::kKeyboardValue, 1);
        PlayerRun run = RunPlayer({"--bundle", VELTO_PLAYER_RUN_BUNDLE, "--frames", std::to_string(frames), "--save-frame", std::to_string(saveAt), savedFrame},
                                  home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        unsetenv(GameInput::kControlsVariable);
        unsetenv(GameLog::kSwitchVariable);
        std::filesystem::remove_all(home);
        return run;
    }

    // The driver's playing frames by number.
    std::map<int, RunDriverFrame> RunDriverFrames(const std::string& output)
    {
        std::map<int, RunDriverFrame> frames;
        const std::string prefix = "RunDriver: frame ";
        for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1))
        {
            const std::string line = output.substr(at, output.find('\n', at) - at);
            int frame = 0;
            RunDriverFrame f;
            char flags[64] = {};
            char character[64] = {};
            if (std::sscanf(line.c_str(),
                            "RunDriver: frame %d x %f speed %f health %f charge %d flags %63s world %f shots %d projectiles %d time %f character %63s "
                            "state %d body %f engine %d",
                            &frame, &f.x, &f.speed, &f.health, &f.charge, flags, &f.world, &f.shots, &f.projectiles, &f.time, character, &f.state,
                            &f.body, &f.engine) == 14 &&
                frame > 0)
            {
                f.flags = flags;
                frames[frame] = f;
            }
        }
        return frames;
    }

    // The playing frame the driver logged a key step at ("RunDriver: <step> at frame <n>"); 0 without one.
    int StepFrame(const std::string& output, const std::string& step)
    {
        const std::string text = "RunDriver: " + step + " at frame ";
        const size_t at = output.find(text);
        return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + text.size());
    }

    // The mean column of the pixels in the test runner's flat colour; -1 without any.
    double RunnerColumn(const std::vector<ColorRGBA32>& pixels, int width)
    {
        double sum = 0;
        size_t count = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
        {
            const ColorRGBA32 p = pixels[i];
            if (std::abs(int(p.r) - 40) <= 12 && std::abs(int(p.g) - 200) <= 12 && std::abs(int(p.b) - 230) <= 12)
            {
                sum += double(i % size_t(width));
                ++count;
            }
        }
        return count > 0 ? sum / double(count) : -1.0;
    }
}

TEST(PlayerRunProcessTest, KeysSpeedUpSteerAndFlipThePlayer)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-player-run-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string earlyFile = (folder / "early.png").string();
    const std::string lastFile = (folder / "steered.png").string();
    // Engine frame 285 is, at 60 frames a second, the driver's playing frame 82 or so: the player is about 1 to the right (the
    // camera shows little more than that). The driver quits once the exhausted player has fallen a
    // while; the frame count only bounds the run.
    const int saveAt = 285;
    const PlayerRun run = RunPlayerRunDriver("player-run", lastFile, saveAt, 1500);
    const PlayerRun early = RunPlayerRunDriver("player-run-early", earlyFile, 20, 40);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(0, early.exitCode) << early.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    EXPECT_EQ(std::vector<std::string>{}, GameRunErrorLines(run.output)) << run.output;
    const std::map<int, RunDriverFrame> frames = RunDriverFrames(run.output);
    // The driver's key steps go by the engine time since the first playing frame, so the frame of each
    // depends on the frame rate.
    const int upUp = StepFrame(run.output, "UpArrow up"), rightDown = StepFrame(run.output, "RightArrow down");
    const int fireDown = StepFrame(run.output, "LeftControl down"), fireUp = StepFrame(run.output, "LeftControl up");
    const int flipKey = StepFrame(run.output, "Z tapped"), jumpKey = StepFrame(run.output, "X tapped");
    ASSERT_TRUE(upUp > 1 && rightDown > upUp && fireDown > rightDown && fireUp == fireDown + 30 && flipKey >= fireUp + 20 && jumpKey > flipKey)
        << run.output;
    ASSERT_TRUE(frames.count(1) && frames.count(upUp) && frames.count(jumpKey)) << run.output;

    // The play-test bundle's save selects the test character, the player names none of its own.
    EXPECT_NE(std::string::npos, run.output.find("character tester")) << run.output;

    // UpArrow (the first second): the world speed rises and stays speed × 4.
    EXPECT_GT(frames.at(upUp).world, frames.at(1).world + 1.0f) << run.output;
    EXPECT_NEAR(frames.at(upUp).world, frames.at(upUp).speed * 4.0f, 0.01f) << run.output;

    // RightArrow from 1.2 s, held for two seconds: the player moves right up to the track's flat
    // (its half width less half the runner's, 2.5) and no further.
    float rightmost = -1000;
    for (const auto& [frame, f] : frames)
        if (frame >= rightDown && frame < fireDown)
            rightmost = std::max(rightmost, f.x);
    EXPECT_NEAR(rightmost, 2.5f, 0.001f) << run.output;

    // LeftControl held 30 frames: both main guns fire probe shots, which the director counts as
    // main-gun shots and which fly until their lifetime returns them to the pool.
    EXPECT_EQ(0, frames.at(fireDown).shots) << run.output;
    EXPECT_EQ(0, frames.at(fireDown).projectiles) << run.output;
    int mostInFlight = 0;
    for (const auto& [frame, f] : frames)
        if (frame > fireDown && frame <= fireUp + 5)
            mostInFlight = std::max(mostInFlight, f.projectiles);
    const int fired = frames.at(fireUp + 10).shots;
    // The semi-automatic gun fires once at the pull, the automatic one every 0.1 s while held.
    EXPECT_GE(fired, 3) << run.output;
    EXPECT_GE(mostInFlight, 2) << run.output;
    EXPECT_EQ(fired, frames.at(jumpKey).shots) << run.output;  // nothing fires once the key is up
    size_t launches = 0;
    for (size_t at = run.output.find("ProbeShot: launched at "); at != std::string::npos; at = run.output.find("ProbeShot: launched at ", at + 1))
        ++launches;
    EXPECT_EQ(size_t(fired), launches) << run.output;
    // Each of the two main guns (the tester's "TestGun" and "TestAutoGun") is its shots' shooter.
    EXPECT_NE(std::string::npos, run.output.find("damage 1.0 shooter TestGun(Clone)")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("damage 1.0 shooter TestAutoGun(Clone)")) << run.output;

    // A move's first and first-after frames by its flag, and its length in engine seconds: the move
    // starts in the frame before its first flagged one or in that one, and lands in the frame before
    // its first unflagged one or in that one, so the frames' times bound the length. Its landing
    // waits (two for a flip, one for a jump) each end in the first frame past their time, so the
    // slowest of those frames bounds how far past its 0.7 s it may land (the clock runs at 1 here).
    struct Move
    {
        int start = 0, end = 0;
        float shortest = 0, longest = 0, slowestFrame = 0;
    };
    const auto findMove = [&frames](const char* flag, int after) {
        Move move;
        for (const auto& [frame, f] : frames)
        {
            const bool on = frame > after && f.flags.find(flag) != std::string::npos;
            if (on && move.start == 0)
                move.start = frame;
            if (!on && move.start != 0 && move.end == 0)
                move.end = frame;
        }
        if (move.start == 0 || move.end == 0 || !frames.count(move.start - 1))
            return Move{};
        move.shortest = frames.at(move.end - 1).time - frames.at(move.start).time;
        move.longest = frames.at(move.end).time - frames.at(move.start - 1).time;
        for (int frame = move.start; frame <= move.end; ++frame)
            move.slowestFrame = std::max(move.slowestFrame, frames.at(frame).time - frames.at(frame - 1).time);
        return move;
    };

    // Z (the keyboard's swipe left): a flip that ends 0.7 s later and costs 30 % of the tester's 24
    // health points; the run's drain takes a little more in the frames on either side.
    const Move flip = findMove("flip", flipKey);
    ASSERT_GT(flip.end, flip.start) << run.output;
    EXPECT_LE(flip.start, flipKey + 2) << run.output;  // the key is read in the next frame
    EXPECT_GE(flip.longest + 0.02f, 0.7f) << run.output;
    EXPECT_LE(flip.shortest, 0.7f + 2.0f * flip.slowestFrame + 0.02f) << run.output;
    const float cost = frames.at(flip.start - 1).health - frames.at(flip.end).health;
    EXPECT_GT(cost, 7.2f) << run.output;
    EXPECT_LT(cost, 7.6f + 2.0f * flip.slowestFrame) << run.output;
    // From the right edge across the track to the left one.
    EXPECT_LT(frames.at(flip.end).x, frames.at(flip.start - 1).x - 4.0f) << run.output;
    EXPECT_GE(frames.at(flip.end).x, -2.501f) << run.output;

    // X (the keyboard's swipe up): a jump of 0.7 s that costs 30 % as well; the straight body keeps
    // the player where it is.
    const Move jump = findMove("jump", jumpKey);
    ASSERT_GT(jump.end, jump.start) << run.output;
    EXPECT_LE(jump.start, jumpKey + 2) << run.output;
    EXPECT_GE(jump.longest + 0.02f, 0.7f) << run.output;
    EXPECT_LE(jump.shortest, 0.7f + jump.slowestFrame + 0.02f) << run.output;
    const float jumpCost = frames.at(jump.start - 1).health - frames.at(jump.end).health;
    EXPECT_GT(jumpCost, 7.2f) << run.output;
    EXPECT_LT(jumpCost, 7.6f + 2.0f * jump.slowestFrame) << run.output;
    EXPECT_NEAR(frames.at(jump.start - 1).x, frames.at(jump.end).x, 0.5f) << run.output;

    // UpArrow from the jump on: the drain at full speed empties the health; the exhausted player
    // stops moving and falls, its charge untouched, and the run goes on (nothing took the charge).
    int exhausted = 0;
    for (const auto& [frame, f] : frames)
        if (exhausted == 0 && f.flags.find("dead") != std::string::npos)
            exhausted = frame;
    ASSERT_GT(exhausted, jump.end) << run.output;
    ASSERT_TRUE(frames.count(exhausted + 50)) << run.output;
    const RunDriverFrame& down = frames.at(exhausted);
    const RunDriverFrame& later = frames.at(exhausted + 50);
    EXPECT_EQ(0.0f, down.health) << run.output;
    EXPECT_NE(std::string::npos, later.flags.find("dead")) << run.output;
    EXPECT_EQ(150, later.charge) << run.output;
    EXPECT_EQ(1, later.state) << run.output;
    EXPECT_LT(later.body, down.body - 1.0f) << run.output;
    EXPECT_EQ(frames.at(exhausted + 1).speed, later.speed) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("RunDriver: done")) << run.output;

    // The saved frames: the runner's colour lies further right after the steering (the rig's parent
    // stays at the start).
    int width = 0, height = 0, lastWidth = 0, lastHeight = 0;
    std::vector<ColorRGBA32> earlyPixels, lastPixels;
    const bool readEarly = ReadSavedPNG(earlyFile, width, height, earlyPixels);
    const bool readLast = ReadSavedPNG(lastFile, lastWidth, lastHeight, lastPixels);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(readEarly) << early.output;
    ASSERT_TRUE(readLast) << run.output;
    const double earlyColumn = RunnerColumn(earlyPixels, width);
    const double lastColumn = RunnerColumn(lastPixels, lastWidth);
    ASSERT_GE(earlyColumn, 0.0) << early.output;
    // The saved frame's number counts engine frames and the intro lasts engine seconds, so which
    // driver frame it shows depends on the frame times: the driver frames logged around it tell
    // where the runner was. The fixed camera sees it only near the start; further off, and while it
    // crosses the start in a flip, there is nothing to compare.
    float nearest = 1000;
    int right = 0, left = 0;
    for (const auto& [frame, f] : frames)
        if (std::abs(f.engine - saveAt) <= 2)
        {
            nearest = std::min(nearest, std::abs(f.x));
            (f.x > 0.0f ? right : left) += 1;
        }
    if (right + left == 0 || (right > 0 && left > 0))
        return;  // still in the intro, or crossing the start in a flip
    // Not in the picture (off to a side, or down and falling from the start) or too near the start
    // to tell a side: nothing to compare.
    if (lastColumn < 0.0 || nearest < 0.5f)
        return;
    if (right > 0)
        EXPECT_GT(lastColumn, earlyColumn + 10.0) << run.output;
    else
        EXPECT_LT(lastColumn, earlyColumn - 10.0) << run.output;
}
