// The game's rules as a person meets them, on the shipped bundle (build/GameBundle): the real player,
// headless, at a fixed frame time of 1/30 s and a seed of each start's own (so each run is the one
// its seed and its hands give, and the test asserts that run), driven by its input script alone (keys and clicks on
// the texts a person reads) and read through the visible texts and the game's log. From a fresh
// home the tutorial's "Skip" leads to the lobby, whose "PLAY" starts the timed run.
//   - The pause: P stops the run under "Paused"; three seconds later the HUD's texts and the run's
//     figures (run time, distance, health, logged when the pause froze the run and when the
//     countdown resumed it) are what they were, nothing ended the run meanwhile; "Resume" counts it
//     back in and it goes on.
//   - The level's end: a careful runner reaches the end of the timed level, and the level-end
//     screen reads "Level complete" with the first goal's badge, its name and its reward. Careful
//     hands (CarefulRunToTheLevelsEnd) hold the fire key, steer out of the centre lane, where the
//     turrets stand, and click the cards' "Continue" button below their panel twice a second, which
//     closes a card that introduces an enemy or a power-up and touches nothing where no card shows;
//     they stop at the run's end.
//   - The other levels: the target run is locked in a new save and says why; three timed runs of
//     400 m or more (the "Run {0} metres" achievement's three levels) unlock it; it is then played
//     to its end. The power-up card comes up over one of the runs. The weapon run says it wants the
//     Heavy; the coins those runs earn buy it in the shop, and the weapon run is won with a kill;
//     played again without one, its end opens the defeat summary once, which says so.
//   - The lobby: every level lists every goal (a plain or locked level in its info text, an open
//     level of its own mode in its goal panel), each medal shows once, no word stands on the stage's
//     figure, a locked level's PLAY is dimmed, and the social button's note says what it needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/GameCarefulHands.h"
#include "AppShell/Tests/GameTextChecks.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    // The lobby's stage figure in fractions of the screen from the top left (x 45 to 185, y 294 to
    // 604 of the layout's 750 x 1334 from the bottom left).
    const ScriptedText kLobbyStageFigure{"the stage's figure", 45.0f / 750, 1.0f - 604.0f / 1334, 140.0f / 750, 310.0f / 1334};
    // A point of the lobby's PLAY button left of its word (layout 250, 440), its row from the
    // saved frame's bottom.
    constexpr float kPlayFaceX = 250.0f / 750, kPlayFaceY = 440.0f / 1334;

    bool Shows(const std::vector<ScriptedText>& listing, const std::string& words)
    {
        for (const ScriptedText& text : listing)
            if (text.words == words)
                return true;
        return false;
    }

    std::string Words(const std::vector<ScriptedText>& listing)
    {
        std::string all;
        for (const ScriptedText& text : listing)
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
    // frame and the seed given, with the game's log, on the home given. No clock limits it: the
    // script's waits end it within their frame counts, and a loaded machine only makes the frames
    // slower. A run whose pictures nothing reads plays on the Metal device, which draws nothing
    // (the words, their places and the log are the same).
    PlayerRun PlayScript(const std::filesystem::path& folder, const std::string& name, const std::string& steps, int frames, const char* seed,
                         bool readsPixels = false)
    {
        const std::filesystem::path script = folder / (name + ".steps");
        std::ofstream(script) << steps;
        const std::string command = "VELTO_GAME_LOG=1 env -u VELTO_GAME_CONTROLS HOME='" + (folder / "home").string() +
                                    "' SDL_AUDIODRIVER=dummy env -u DISPLAY -u WAYLAND_DISPLAY " + VELTO_PLAYER_EXECUTABLE +
                                    " --frame-time 0.0333 --random-seed " + seed + " " + kTextScreenArguments + " --bundle '" + VELTO_GAME_BUNDLE + "' --frames " + std::to_string(frames) +
                                    " --input-script '" + script.string() + "'" + (readsPixels ? "" : " --graphics-api metal");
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

    // The seeds of the starts. Each brings the moments its test checks (a change of the content
    // that moves them fails the test with what went otherwise; the start then gets a new seed).
    constexpr const char* kPauseRunSeed = "1";
    constexpr const char* kLevelsFirstSeed = "1";
    constexpr const char* kLevelsSecondSeed = "1";
}

TEST(GameRulesProcessTest, PauseFreezesTheRunAndTheLevelsEndOpensTheLevelEndScreen)
{
    const std::filesystem::path folder = FreshTestFolder("game-rules-pause");
    const std::string frame = (folder / "level-end.png").string();
    // The seed's run: careful hands reach its level's end, and the pause falls in its first stretch.
    const PlayerRun run = PlayScript(folder, "pause", std::string(kIntoTheTimedRun) + kCarefulStart + CarefulRounds(16) + R"(# Some seconds into the run, P: the pause, three seconds of it.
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
# The careful runner reaches the level's end.
)" + CarefulRunToTheLevelsEnd(false) + R"(wait-text Level complete within 2400
wait-frames 20
texts
save-frame )" + frame + R"(
quit
)",
                                     12000, kPauseRunSeed, true);
    ASSERT_EQ(std::string(), CarefulRunMissedTheEnd(run.output)) << run.output;
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    // One run, played once.
    EXPECT_EQ(1u, Occurrences(out, "\nTimedRunDirector: BeginRun\n")) << out;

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

    const std::vector<std::vector<ScriptedText>> dumps = ScriptedTextListings(out);
    ASSERT_EQ(4u, dumps.size()) << out;
    // On the pause screen, over the run's HUD: its title and buttons, and the HUD's clock, score and
    // coins unchanged three seconds later (an achievement's notice, on the engine's clock, may come
    // and go meanwhile).
    for (const char* words : {"Paused", "Resume", "Menu"})
        EXPECT_TRUE(Shows(dumps[0], words)) << words << ": " << Words(dumps[0]);
    const ScriptedText* clock = FindScriptedText(dumps[0], "Time ");
    ASSERT_NE(nullptr, clock) << Words(dumps[0]);
    const ScriptedText* clockLater = FindScriptedText(dumps[1], "Time ");
    ASSERT_NE(nullptr, clockLater) << Words(dumps[1]);
    EXPECT_EQ(clock->words, clockLater->words);
    for (const char* figure : {"Score", "Coins"})
    {
        // The figure stands on its words' row, right of them.
        const auto valueBeside = [figure](const std::vector<ScriptedText>& listing) {
            const ScriptedText* words = FindScriptedText(listing, figure);
            for (const ScriptedText& text : listing)
                if (words != nullptr && &text != words && std::abs(text.y - words->y) < 0.005f && text.x > words->x)
                    return text.words;
            return std::string("none");
        };
        EXPECT_EQ(valueBeside(dumps[0]), valueBeside(dumps[1])) << figure;
    }
    // Back in the run the clock goes on.
    EXPECT_FALSE(Shows(dumps[2], "Paused")) << Words(dumps[2]);
    const ScriptedText* clockRunning = FindScriptedText(dumps[2], "Time ");
    ASSERT_NE(nullptr, clockRunning) << Words(dumps[2]);
    EXPECT_NE(clock->words, clockRunning->words);

    // The level's end: the level-end screen says so, with the first goal met and paid once.
    EXPECT_EQ(1u, Occurrences(out, "TimedRunDirector: CompleteRun")) << out;
    EXPECT_EQ(1u, Occurrences(out, "Screens: opened LevelEnd")) << out;
    EXPECT_EQ(1u, Occurrences(out, "LevelEndScreen: paid 100 coins for Finish")) << out;
    EXPECT_EQ(1u, Occurrences(out, "GameDirector: FinishGame done")) << out;
    // Past the level's end the run-out leads to the end stretch again, so that a runner who fell
    // exhausted under the end while the world scrolled on, and took the continue, meets it once
    // more; the later end, which the runner's closing move crosses, finishes nothing again.
    const size_t lastRun = out.rfind("TimedRunDirector: BeginRun");
    ASSERT_NE(std::string::npos, lastRun) << out;
    const size_t endStretch = out.find("SegmentChain: chose RunEnd", lastRun);
    ASSERT_NE(std::string::npos, endStretch) << out;
    const size_t runOut = out.find("SegmentChain: chose RunTail", endStretch);
    ASSERT_NE(std::string::npos, runOut) << out;
    EXPECT_NE(std::string::npos, out.find("SegmentChain: chose RunEnd", runOut)) << out;
    const std::vector<ScriptedText>& end = dumps[3];
    for (const char* words : {"Level complete", "Finish", "+100 coins", "100", "Menu", "Again"})
        EXPECT_TRUE(Shows(end, words)) << words << ": " << Words(end);
    EXPECT_NE(nullptr, FindScriptedText(end, "Finish")) << Words(end);
    EXPECT_FALSE(Shows(end, "Game over")) << Words(end);
    EXPECT_TRUE(std::filesystem::exists(frame));
    std::filesystem::remove_all(folder);
}

// The two levels that open by playing, from a fresh home over two starts. The first start: the
// target and weapon runs say they are locked and why, and the target run's PLAY starts nothing;
// three timed runs of the whole level (each about 45 s of careful play, "Again" from the level end)
// raise the distance achievement to its third level, which opens the target run, played to its end;
// the power-up card comes up over one of those runs. The second start, on the save the first
// wrote: the coins those runs earned buy the Heavy in the shop, which opens the weapon run, won with
// the guns firing from the run's start; played again from its level end without a shot, it is lost
// at its end, where the defeat summary opens once however many of the runner's colliders enter the
// end's trigger.
TEST(GameRulesProcessTest, TheTargetAndWeaponRunsOpenByPlayingAndArePlayedToTheirEnds)
{
    const std::filesystem::path folder = FreshTestFolder("game-rules-levels");
    std::string timedRuns;
    for (int run = 0; run < 3; ++run)
        timedRuns += std::string(run == 0 ? "click-text PLAY\n" : "click-text Again\n") + "wait-log TimedRunDirector: BeginRun\nwait-gone Level complete\n" +
                     CarefulRunToTheLevelsEnd() + "wait-text Level complete within 2400\nwait-frames 30\n";
    const std::filesystem::path lockedFrame = folder / "locked-lobby.png", openFrame = folder / "open-lobby.png";
    const PlayerRun first = PlayScript(folder, "first", std::string(R"(wait-text Skip
click-text Skip
wait-text PLAY
wait-frames 30
# The locked levels, and the locked target run's PLAY.
click-text >
wait-text Target Run
wait-frames 5
texts
save-frame )") + lockedFrame.string() + R"(
click-text PLAY
wait-frames 60
texts
click-text >
wait-text Weapon Run
wait-frames 5
texts
click-text <
wait-text Target Run
click-text <
wait-text Timed Run
wait-frames 5
texts
)" + timedRuns + R"(click-text Menu
wait-text PLAY
wait-frames 30
click-text >
wait-text Target Run
wait-frames 5
texts
save-frame )" + openFrame.string() + R"(
click-text PLAY
wait-log TargetRunDirector: scene prepared
wait-log TargetRunDirector: BeginRun
)" + kCarefulStart + CarefulRoundsUntil(kRunOverText, kCarefulRunRounds) + R"(key-up Left Ctrl
wait-gone Pause within 3000
wait-frames 30
texts
quit
)",
                                       26000, kLevelsFirstSeed, true);
    ASSERT_EQ(std::string(), CarefulRunMissedTheEnd(first.output)) << first.output;
    ASSERT_EQ(0, first.exitCode) << first.output;
    const std::vector<std::vector<ScriptedText>> seen = ScriptedTextListings(first.output);
    ASSERT_EQ(6u, seen.size()) << first.output;
    enum : size_t
    {
        kLockedTarget,
        kLockedPlay,
        kLockedWeapon,
        kTimedLobby,
        kOpenTarget,
        kTargetEnd
    };
    // Locked: the sign and what opens each level; the target run's PLAY leaves the lobby as it is.
    EXPECT_TRUE(Shows(seen[kLockedTarget], "Locked")) << Words(seen[kLockedTarget]);
    EXPECT_TRUE(Shows(seen[kLockedTarget], "Locked: raise any achievement to level 3")) << Words(seen[kLockedTarget]);
    EXPECT_TRUE(Shows(seen[kLockedPlay], "Target Run") && Shows(seen[kLockedPlay], "PLAY")) << Words(seen[kLockedPlay]);
    const size_t lockedPlay = first.output.find(": click-text PLAY");
    const size_t afterIt = first.output.find("Input script: texts end", first.output.find("Input script: texts end") + 1);
    ASSERT_LT(lockedPlay, afterIt) << first.output;
    EXPECT_EQ(std::string::npos, first.output.substr(lockedPlay, afterIt - lockedPlay).find("Screens: opened Loading")) << first.output;
    EXPECT_TRUE(Shows(seen[kLockedWeapon], "Locked")) << Words(seen[kLockedWeapon]);
    EXPECT_TRUE(Shows(seen[kLockedWeapon], "Locked: buy the Heavy in the shop")) << Words(seen[kLockedWeapon]);
    // Three timed runs, each begun and finished once; the third raised the distance achievement to
    // level 3.
    EXPECT_EQ(3u, Occurrences(first.output, "\nTimedRunDirector: BeginRun\n")) << first.output;
    EXPECT_EQ(3u, Occurrences(first.output, "TimedRunDirector: CompleteRun")) << first.output;
    EXPECT_EQ(1u, Occurrences(first.output, "AchievementTracker: level reached Distance, reward 500")) << first.output;
    // Open now: no lock, its goals instead of the hint; played to its end at the level's end.
    EXPECT_FALSE(Shows(seen[kOpenTarget], "Locked")) << Words(seen[kOpenTarget]);
    EXPECT_EQ(nullptr, FindScriptedText(seen[kOpenTarget], "Locked: ")) << Words(seen[kOpenTarget]);
    EXPECT_TRUE(Shows(seen[kOpenTarget], "Finish without the window")) << Words(seen[kOpenTarget]);
    // One target run, ended once, at the level's end.
    EXPECT_EQ(1u, Occurrences(first.output, "TargetRunDirector: CompleteRun")) << first.output;
    EXPECT_EQ(0u, Occurrences(first.output, "TargetRunDirector: player down")) << first.output;
    EXPECT_TRUE(Shows(seen[kTargetEnd], "Level complete")) << Words(seen[kTargetEnd]);

    // Every level lists every goal: the plain timed run and a locked level in their info text (a
    // line each, listed as one text), an open level of its own mode a line each in its goal panel.
    EXPECT_TRUE(Shows(seen[kTimedLobby], "Finish Finish with time to spare Collect every pick-up")) << Words(seen[kTimedLobby]);
    EXPECT_TRUE(Shows(seen[kLockedTarget], "Finish Finish without the window Take every target")) << Words(seen[kLockedTarget]);
    EXPECT_TRUE(Shows(seen[kLockedWeapon], "Finish with a kill Finish with time to spare Land the special hit")) << Words(seen[kLockedWeapon]);
    // No word of the lobby stands on the stage's figure (at the screen's left, from under the level's
    // description to above the bottom row of buttons), the lock's hint among them.
    for (size_t lobby : {kLockedTarget, kLockedWeapon, kTimedLobby, kOpenTarget})
        for (const ScriptedText& text : seen[lobby])
            EXPECT_FALSE(TextsOverlap(text, kLobbyStageFigure)) << "\"" << text.words << "\" stands on the stage's figure";
    ExpectLargeEnoughAndApart(seen[kTimedLobby], "the lobby's timed run");
    ExpectLargeEnoughAndApart(seen[kLockedTarget], "the lobby's locked target run");
    // The social button's own words under it say what it needs.
    auto named = [&](const std::string& words) -> const ScriptedText* {
        for (const ScriptedText& text : seen[kTimedLobby])
            if (text.words == words)
                return &text;
        return nullptr;
    };
    const ScriptedText* friends = named("Friends");
    const ScriptedText* note = named("Friends need a signed-in social platform");
    EXPECT_TRUE(friends != nullptr && note != nullptr) << Words(seen[kTimedLobby]);
    if (friends != nullptr && note != nullptr)
    {
        EXPECT_GT(note->y, friends->y + friends->height - 0.001f);
        EXPECT_LT(note->y, friends->y + friends->height + 0.03f);
        EXPECT_LT(note->x, friends->CentreX());
        EXPECT_GT(note->x + note->width, friends->CentreX());
    }
    // A locked level's PLAY is dimmed: its face (left of its word) darker than the open level's.
    const SavedFrame locked = ReadSavedFrame(lockedFrame.string()), open = ReadSavedFrame(openFrame.string());
    ASSERT_TRUE(locked.read && open.read) << first.output;
    auto playFace = [](const SavedFrame& frame) {
        const ColorRGBA32& p = frame.pixels[size_t(int(kPlayFaceY * float(frame.height))) * size_t(frame.width) + size_t(int(kPlayFaceX * float(frame.width)))];
        return int(p.r) + int(p.g) + int(p.b);
    };
    EXPECT_LT(playFace(locked) * 2, playFace(open)) << playFace(locked) << " / " << playFace(open);
    EXPECT_EQ(std::string::npos, first.output.find("Exception")) << first.output;

    // The power-up card opens at the first showing of a power-up's kind that meets a free moment
    // (cards keep ten seconds of the game clock apart, and unseen enemy kinds' cards take most
    // moments): the seed's runs bring one. Its button leads back to the run.
    const size_t powerUpCard = first.output.find("Screens: opened PowerUpCard");
    ASSERT_NE(std::string::npos, powerUpCard) << "the seed's runs no longer bring a power-up at a free moment: choose another seed\n" << first.output;
    EXPECT_NE(std::string::npos, first.output.find("Screens: opened Countdown", powerUpCard)) << first.output;

    // The second start, on the save the first wrote. The weapon run's guns fire once the run has
    // begun (before it the fire key does nothing), and a kill of the run's kind wins it.
    const PlayerRun second = PlayScript(folder, "second", std::string(R"(wait-text PLAY
wait-frames 30
click-text Shop
wait-text Buy
wait-frames 30
click-text >
wait-text Scout
wait-frames 20
click-text >
wait-text Heavy
wait-frames 20
texts
click-text Buy
wait-frames 30
key Escape
wait-text PLAY
wait-frames 30
click-text >
wait-text Target Run
wait-frames 10
texts
click-text >
wait-text Weapon Run
wait-frames 10
texts
click-text PLAY
wait-log WeaponRunDirector: scene prepared
wait-log GameDirector: BeginRun
)" + std::string(kCarefulStart) + CarefulRoundsUntil(kRunOverText, kCarefulRunRounds) + R"(wait-gone Pause within 3000
key-up Left Ctrl
wait-frames 30
texts
# The weapon run again from its level end, never firing: the careful hands to its end.
click-text Again
wait-log GameDirector: BeginRun
wait-gone Level complete
hold Left 12
)" + CarefulRoundsUntil(kRunOverText, kCarefulRunRounds) + R"(wait-frames 30
texts
quit
)"),
                                        15000, kLevelsSecondSeed);
    ASSERT_EQ(0, second.exitCode) << second.output;
    const std::vector<std::vector<ScriptedText>> later = ScriptedTextListings(second.output);
    ASSERT_EQ(5u, later.size()) << second.output;
    enum : size_t
    {
        kHeavyInShop,
        kTargetAfterItsRun,
        kOpenWeapon,
        kWeaponEnd,
        kWeaponSummary
    };
    const ScriptedText* price = FindScriptedText(later[kHeavyInShop], "Price: 1800 coins");
    EXPECT_NE(nullptr, price) << Words(later[kHeavyInShop]);
    EXPECT_EQ(1u, Occurrences(second.output, "Shop: bought Heavy")) << second.output;
    EXPECT_EQ(1u, Occurrences(second.output, "AchievementTracker: level granted weapon")) << second.output;
    // Bought: the weapon run is open, and it is won: the guns firing from its start kill the run's
    // kind, the level ends complete and pays its goal.
    EXPECT_FALSE(Shows(later[kOpenWeapon], "Locked")) << Words(later[kOpenWeapon]);
    EXPECT_TRUE(Shows(later[kOpenWeapon], "Weapon Run")) << Words(later[kOpenWeapon]);
    // The target run, whose first goal the first start's run met: its medal shows once (whichever
    // of the level's two medal sets shows it), over its goals, none on the stage's figure.
    const std::vector<ScriptedText>& target = later[kTargetAfterItsRun];
    EXPECT_TRUE(Shows(target, "Target Run") && Shows(target, "Take every target")) << Words(target);
    EXPECT_EQ(1, std::count_if(target.begin(), target.end(), [](const ScriptedText& text) { return text.words == "Goal 1 met"; })) << Words(target);
    for (const ScriptedText& text : target)
        EXPECT_FALSE(TextsOverlap(text, kLobbyStageFigure)) << "\"" << text.words << "\" stands on the stage's figure";
    ExpectLargeEnoughAndApart(target, "the lobby's target run after its run");
    EXPECT_NE(std::string::npos, second.output.find("WeaponRunDirector: scene prepared")) << second.output;
    EXPECT_NE(std::string::npos, second.output.find("Enemy: killed")) << second.output;
    EXPECT_EQ(1u, Occurrences(second.output, "LevelEndScreen: paid 200 coins for Finish with a kill")) << second.output;
    EXPECT_TRUE(Shows(later[kWeaponEnd], "Level complete")) << Words(later[kWeaponEnd]);
    EXPECT_FALSE(Shows(later[kWeaponEnd], "Game over")) << Words(later[kWeaponEnd]);
    EXPECT_EQ(std::string::npos, second.output.find("Exception")) << second.output;

    // The weapon run played again without a shot: the runner reaches the level's end with no kill
    // of the run's kind, which loses the run. Each of its colliders entering the end's trigger ends
    // the level, and the defeat summary opens once.
    const size_t again = second.output.find(": click-text Again");
    ASSERT_NE(std::string::npos, again) << second.output;
    const std::string replay = second.output.substr(again);
    ASSERT_EQ(std::string::npos, replay.find("Player: down")) << "the seed's run without a shot no longer reaches the weapon run's end (the runner is "
                                                                 "shot down on the way): choose another seed for the second start\n"
                                                              << replay;
    ASSERT_GE(Occurrences(replay, "LevelEnd: reached by "), 2u) << "the runner's colliders no longer meet the end's trigger more than once\n" << replay;
    EXPECT_EQ(0u, Occurrences(replay, "Enemy: killed")) << replay;
    EXPECT_EQ(1u, Occurrences(replay, "WeaponRunDirector: player down")) << replay;
    EXPECT_EQ(1u, Occurrences(replay, "Screens: opened Defeat")) << replay;
    EXPECT_EQ(0u, Occurrences(replay, "WeaponRunDirector: CompleteRun")) << replay;
    EXPECT_EQ(0u, Occurrences(replay, "Screens: opened LevelEnd")) << replay;
    EXPECT_LT(replay.find("LevelEnd: reached by "), replay.find("Screens: opened Defeat")) << replay;
    EXPECT_TRUE(Shows(later[kWeaponSummary], "Game over")) << Words(later[kWeaponSummary]);
    EXPECT_FALSE(Shows(later[kWeaponSummary], "Level complete")) << Words(later[kWeaponSummary]);
    // It says why: the run reached its end without the kill its level asks for.
    EXPECT_TRUE(Shows(later[kWeaponSummary], "The run reached its end without a kill")) << Words(later[kWeaponSummary]);
    // The summary's words, every one in a font of at least 24 points of the layout's 1334 and shown
    // whole.
    for (const ScriptedText& text : later[kWeaponSummary])
        ExpectLargeEnoughAndWhole(text, "the defeat summary");
    std::filesystem::remove_all(folder);
}
