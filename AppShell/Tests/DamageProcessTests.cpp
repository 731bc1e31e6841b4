// The real player, headless, on the game's bundle written with the "DamagePlayTest" scene first and
// the damage driver (--play-test DamagePlayTest --driver DamageDriverScript,
// VELTO_GAME_CONTROLS=keyboard): once the run plays, the scene's contact hazard comes down the
// player's lane and costs it 30 charge on touch, LeftControl fires the main gun's laser bolts,
// LeftShift throws a grenade that bursts, and Space and LeftAlt make the test spawner put out a
// hazard and a bolt. The scene's three test enemies wait ahead: the bolt kills the one on the lane,
// and the grenade, falling back onto the ground behind the player, kills the two either side as
// they pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "Testing/ContentBuilder/Game/GameContentEnemies.h"

namespace
{
    struct DamageFrame
    {
        int charge = 0, shots = 0, hits = 0, killed = 0, score = 0, popups = 0, bolts = 0, grenades = 0, hazards = 0, bombs = 0, enemies = 0;
        float health = 0, time = 0;
    };

    std::map<int, DamageFrame> DamageFrames(const std::string& output)
    {
        std::map<int, DamageFrame> frames;
        const std::string prefix = "DamageDriver: frame ";
        for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1))
        {
            const std::string line = output.substr(at, output.find('\n', at) - at);
            int frame = 0;
            DamageFrame f;
            if (std::sscanf(line.c_str(),
                            "DamageDriver: frame %d charge %d health %f shots %d hits %d killed %d score %d popups %d bolts %d grenades %d hazards %d "
                            "bombs %d enemies %d time %f",
                            &frame, &f.charge, &f.health, &f.shots, &f.hits, &f.killed, &f.score, &f.popups, &f.bolts, &f.grenades, &f.hazards, &f.bombs,
                            &f.enemies, &f.time) == 14 &&
                frame > 0)
                frames[frame] = f;
        }
        return frames;
    }

    // The number after the text in the first line holding it; -1 without one.
    int NumberAfter(const std::string& output, const std::string& text)
    {
        const size_t at = output.find(text);
        if (at == std::string::npos)
            return -1;
        int value = -1;
        return std::sscanf(output.c_str() + at + text.size(), "%d", &value) == 1 ? value : -1;
    }

    // The spawner's line after the key's tap: the active hazards and bolts; false without one.
    bool SpawnerCounts(const std::string& output, const std::string& key, int& hazards, int& bolts)
    {
        const std::string text = "DamageDriver: spawner " + key + " hazards ";
        const size_t at = output.find(text);
        return at != std::string::npos && std::sscanf(output.c_str() + at + text.size(), "%d bolts %d", &hazards, &bolts) == 2;
    }

    // The pixels of the flat colour (give or take the frame's rounding) in a saved frame.
    size_t ColourPixels(const std::vector<ColorRGBA32>& pixels, const contentbuilder::TexelColour& colour)
    {
        size_t count = 0;
        for (const ColorRGBA32& p : pixels)
            if (std::abs(int(p.r) - int(colour.r)) <= 12 && std::abs(int(p.g) - int(colour.g)) <= 12 && std::abs(int(p.b) - int(colour.b)) <= 12)
                ++count;
        return count;
    }

    // The largest value the field takes over the frames [from, to].
    int MostOver(const std::map<int, DamageFrame>& frames, int from, int to, int DamageFrame::* field)
    {
        int most = -1;
        for (const auto& [frame, f] : frames)
            if (frame >= from && frame <= to)
                most = std::max(most, f.*field);
        return most;
    }
}

TEST(DamageProcessTest, DealersDealTheirDamageInTheRealPlayer)
{
    const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-home-damage-" + std::to_string(getpid()));
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-damage-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(folder);
    const std::string lastFile = (folder / "last.png").string();
    setenv(GameLog::kSwitchVariable, "1", 1);
    setenv(GameInput::kControlsVariable, GameInput::kKeyboardValue, 1);
    const PlayerRun run =
        RunPlayer({"--bundle", VELTO_DAMAGE_BUNDLE, "--frames", "900", "--save-frame", "900", lastFile}, home.string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    unsetenv(GameInput::kControlsVariable);
    unsetenv(GameLog::kSwitchVariable);
    std::filesystem::remove_all(home);

    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    const std::map<int, DamageFrame> frames = DamageFrames(run.output);
    ASSERT_TRUE(frames.count(1) && frames.count(9) && frames.count(199) && frames.count(229) && frames.count(240)) << run.output;
    // The scene's targets are out when the run plays: the three enemies and the hazard.
    ASSERT_NE(std::string::npos, run.output.find("DamageDriver: out enemies 3 hazards 1\n")) << run.output;

    // LeftControl (frame 10): the main guns fire, laser bolts fly and count as main-gun shots.
    EXPECT_EQ(0, frames.at(9).shots) << run.output;
    EXPECT_GE(MostOver(frames, 11, 40, &DamageFrame::shots), 1) << run.output;
    EXPECT_GE(MostOver(frames, 11, 40, &DamageFrame::bolts), 1) << run.output;

    // LeftShift: a grenade flies and bursts, its blast summarised in the log.
    const int thrown = NumberAfter(run.output, "DamageDriver: grenade thrown frame ");
    ASSERT_GT(thrown, 0) << run.output;
    const int grenadesBefore = frames.count(thrown) ? frames.at(thrown).grenades : 0;
    EXPECT_GT(MostOver(frames, thrown + 1, thrown + 30, &DamageFrame::grenades), grenadesBefore) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Blast: kills ", run.output.find("DamageDriver: grenade thrown"))) << run.output;

    // The driver's hazard comes down the lane; its touch costs the player 30 charge and it leaves.
    const size_t touch = run.output.find("Hazard: the player touched");
    ASSERT_NE(std::string::npos, touch) << run.output;
    const int before = NumberAfter(run.output, "DamageDriver: charge ");
    const size_t change = run.output.find("DamageDriver: charge ");
    ASSERT_GE(before, 0) << run.output;
    const int after = NumberAfter(run.output.substr(change), " to ");
    EXPECT_EQ(before - 30, after) << run.output;

    // Space (frame 200) and LeftAlt (frame 230): the spawner's hazard and bolt come out.
    int spaceHazards = -1, spaceBolts = -1, altHazards = -1, altBolts = -1;
    ASSERT_TRUE(SpawnerCounts(run.output, "space", spaceHazards, spaceBolts)) << run.output;
    ASSERT_TRUE(SpawnerCounts(run.output, "alt", altHazards, altBolts)) << run.output;
    EXPECT_EQ(frames.at(199).hazards + 1, spaceHazards) << run.output;
    EXPECT_EQ(frames.at(229).bolts + 1, altBolts) << run.output;
    // LeftAlt is the special gun's key too: it rolls a bomb.
    EXPECT_GE(MostOver(frames, 231, 240, &DamageFrame::bombs), 1) << run.output;

    // The test enemies: the bolt on the lane hits and kills one, and the grenade's blast kills the
    // other two with pop-ups and the bonus on the score.
    // The bolt's kill: in the run's kill counters, and one enemy fewer out by the throw.
    ASSERT_TRUE(frames.count(thrown)) << run.output;
    EXPECT_EQ(1, MostOver(frames, 11, thrown, &DamageFrame::killed)) << run.output;
    EXPECT_EQ(2, frames.at(thrown).enemies) << run.output;
    EXPECT_EQ(1, MostOver(frames, 11, thrown, &DamageFrame::hits)) << run.output;
    EXPECT_GE(NumberAfter(run.output.substr(run.output.find("DamageDriver: grenade thrown")), "Blast: kills "), 2) << run.output;
    EXPECT_GE(MostOver(frames, thrown + 1, thrown + 120, &DamageFrame::popups), 1) << run.output;
    EXPECT_GT(MostOver(frames, thrown + 1, 600, &DamageFrame::score), frames.count(thrown) ? frames.at(thrown).score : 0) << run.output;
    EXPECT_EQ(0, frames.rbegin()->second.enemies) << run.output;

    int width = 0, height = 0;
    std::vector<ColorRGBA32> pixels;
    EXPECT_TRUE(ReadSavedPNG(lastFile, width, height, pixels)) << run.output;
    // None of the enemies is left to be seen in the last frame.
    EXPECT_EQ(0u, ColourPixels(pixels, contentbuilder::kTestHoverColour)) << run.output;
    std::filesystem::remove_all(folder);
}
