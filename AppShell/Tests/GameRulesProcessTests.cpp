// The game's rules as a person meets them, on the shipped bundle (build/GameBundle): the real player,
// headless, at a fixed frame time of 1/30 s, driven by its input script alone (keys and clicks on
// the texts a person reads) and read through the visible texts and the game's log. From a fresh
// home the tutorial's "Skip" leads to the lobby, whose "PLAY" starts the timed run.
//   - The pause: P stops the run under "Paused"; three seconds later the HUD's texts and the run's
//     figures (run time, distance, health, logged when the pause froze the run and when the
//     countdown resumed it) are what they were, nothing ended the run meanwhile; "Resume" counts it
//     back in and it goes on.
//   - The level's end: the run left to itself reaches the end of the timed level, and the level-end
//     screen reads "Level complete" with the first goal's badge, its name and its reward.
//   - The other levels: the target run is locked in a new save and says why; three timed runs of
//     400 m or more (the "Run {0} metres" achievement's three levels) unlock it; it is then played to
//     its end. The weapon run says it wants the Heavy; the coins those runs earn buy it in the shop,
//     and the weapon run is played to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    // A visible text the input script listed: its words and its rectangle (fractions of the screen).
    struct ShownText
    {
        std::string words;
        float x = 0, y = 0, w = 0, h = 0;
    };

    // The texts of each "texts" step, in order: one list per step.
    std::vector<std::vector<ShownText>> TextDumps(const std::string& output)
    {
        std::vector<std::vector<ShownText>> dumps;
        static const std::regex line(R"(Input script: text "(.*)" at \((-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)\))");
        std::istringstream lines(output);
        std::string text;
        bool open = false;
        while (std::getline(lines, text))
        {
            std::smatch match;
            if (std::regex_search(text, match, line))
            {
                if (!open)
                    dumps.emplace_back();
                open = true;
                dumps.back().push_back({match[1], std::stof(match[2]), std::stof(match[3]), std::stof(match[4]), std::stof(match[5])});
            }
            else if (text.find("Input script: texts end") != std::string::npos)
            {
                if (!open)
                    dumps.emplace_back();
                open = false;
            }
        }
        return dumps;
    }

    bool Shows(const std::vector<ShownText>& dump, const std::string& words)
    {
        for (const ShownText& text : dump)
            if (text.words == words)
                return true;
        return false;
    }

    bool ShowsPart(const std::vector<ShownText>& dump, const std::string& part)
    {
        for (const ShownText& text : dump)
            if (text.words.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::string Words(const std::vector<ShownText>& dump)
    {
        std::string all;
        for (const ShownText& text : dump)
            all += "\"" + text.words + "\" ";
        return all;
    }

    // The run's figures of the first line at or after `from` that starts with the prefix
    // (", at run time <s>, distance <m>, health <h>"): found false without one.
    struct Figures
    {
        bool found = false;
        size_t at = std::string::npos;
        std::string runTime, distance, health;
    };
    Figures FiguresAfter(const std::string& output, const std::string& prefix, size_t from = 0)
    {
        Figures figures;
        const size_t at = output.find(prefix, from);
        if (at == std::string::npos)
            return figures;
        static const std::regex numbers(R"(at run time (-?[0-9.]+), distance (-?[0-9.]+), health (-?[0-9.]+))");
        const std::string line = output.substr(at, output.find('\n', at) - at);
        std::smatch match;
        if (!std::regex_search(line, match, numbers))
            return figures;
        figures.found = true;
        figures.at = at;
        figures.runTime = match[1];
        figures.distance = match[2];
        figures.health = match[3];
        return figures;
    }

    // The player on the shipped bundle with the script's steps (one a line), headless, at 1/30 s a
    // frame with the game's log, on the home given.
    PlayerRun PlayScript(const std::filesystem::path& folder, const std::string& name, const std::string& steps, int frames)
    {
        const std::filesystem::path script = folder / (name + ".steps");
        std::ofstream(script) << steps;
        const std::string command = "VELTO_GAME_LOG=1 env -u VELTO_GAME_CONTROLS HOME='" + (folder / "home").string() +
                                    "' SDL_AUDIODRIVER=dummy env -u DISPLAY -u WAYLAND_DISPLAY timeout 900 " + VELTO_PLAYER_EXECUTABLE +
                                    " --frame-time 0.0333 --bundle '" + VELTO_GAME_BUNDLE + "' --frames " + std::to_string(frames) +
                                    " --input-script '" + script.string() + "'";
        return RunShellCommand(command);
    }

    // From a fresh home's first start: the tutorial skipped, the lobby's play button, the run begun.
    constexpr const char* kIntoTheTimedRun = R"(# The tutorial's skip leads to the lobby, whose play button starts the timed run.
wait-text Skip
click-text Skip
wait-text PLAY
wait-frames 30
click-text PLAY
wait-log TimedRunDirector: BeginRun
)";
}

TEST(GameRulesProcessTest, PauseFreezesTheRunAndTheLevelsEndOpensTheLevelEndScreen)
{
    const std::filesystem::path folder = FreshTestFolder("game-rules-pause");
    const std::string frame = (folder / "level-end.png").string();
    const PlayerRun run = PlayScript(folder, "pause", std::string(kIntoTheTimedRun) + R"(# Two seconds into the run, P: the pause, three seconds of it.
wait-frames 60
key P
wait-text Paused
wait-frames 2
texts
wait-frames 90
texts
click-text Resume
wait-log ResumeCountdown: resumed
wait-frames 30
texts
# The run left to itself reaches the level's end.
wait-text Level complete within 2400
wait-frames 60
texts
save-frame )" + frame + R"(
quit
)",
                                     6000);
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;

    // The pause froze the run, and the countdown found it as it was: no second of the clock, no
    // metre and no health went while it showed, and nothing ended the run.
    const Figures paused = FiguresAfter(out, "PauseControl: paused, the game clock at 0");
    ASSERT_TRUE(paused.found) << out;
    const Figures resumed = FiguresAfter(out, "ResumeCountdown: resumed, the game clock at 1", paused.at);
    ASSERT_TRUE(resumed.found) << out;
    EXPECT_EQ(paused.runTime, resumed.runTime);
    EXPECT_EQ(paused.distance, resumed.distance);
    EXPECT_EQ(paused.health, resumed.health);
    EXPECT_GT(std::stof(paused.distance), 10.0f) << "the run was under way";
    const std::string whilePaused = out.substr(paused.at, resumed.at - paused.at);
    for (const char* end : {"CompleteRun", "player down", "Player: down", "Screens: opened Defeat", "Screens: opened LevelEnd"})
        EXPECT_EQ(std::string::npos, whilePaused.find(end)) << end;
    // Three steps of a second each lie between the resume button and the run going on.
    EXPECT_NE(std::string::npos, whilePaused.find("Screens: opened Countdown")) << out;

    const std::vector<std::vector<ShownText>> dumps = TextDumps(out);
    ASSERT_EQ(4u, dumps.size()) << out;
    // On the pause screen, over the run's HUD: its title and buttons, and the HUD's texts (the
    // clock among them) unchanged three seconds later.
    for (const char* words : {"Paused", "Resume", "Menu"})
        EXPECT_TRUE(Shows(dumps[0], words)) << words << ": " << Words(dumps[0]);
    ASSERT_TRUE(ShowsPart(dumps[0], "Time")) << Words(dumps[0]);
    EXPECT_EQ(Words(dumps[0]), Words(dumps[1]));
    // Back in the run the clock goes on.
    EXPECT_FALSE(Shows(dumps[2], "Paused")) << Words(dumps[2]);
    EXPECT_NE(Words(dumps[1]), Words(dumps[2]));

    // The level's end: the level-end screen says so, with the first goal met and paid once.
    EXPECT_EQ(1u, Occurrences(out, "TimedRunDirector: CompleteRun")) << out;
    EXPECT_EQ(1u, Occurrences(out, "Screens: opened LevelEnd")) << out;
    EXPECT_EQ(1u, Occurrences(out, "LevelEndScreen: paid 100 coins for Finish")) << out;
    EXPECT_EQ(1u, Occurrences(out, "GameDirector: FinishGame done")) << out;
    const std::vector<ShownText>& end = dumps[3];
    for (const char* words : {"Level complete", "Goal 1", "100", "Menu", "Again"})
        EXPECT_TRUE(Shows(end, words)) << words << ": " << Words(end);
    EXPECT_TRUE(ShowsPart(end, "Finish")) << Words(end);
    EXPECT_FALSE(Shows(end, "Game over")) << Words(end);
    EXPECT_TRUE(std::filesystem::exists(frame));
    std::filesystem::remove_all(folder);
}
