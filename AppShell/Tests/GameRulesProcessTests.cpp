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
//   - The goals and the shots: the first timed run's level end names each goal it met with the
//     coins it paid, readable against the panel; the lobby lists every goal of the open target and
//     weapon runs (the weapon run bought open with the Heavy); in the target run a shot at the
//     board in the runner's lane lights the first of the HUD's shot icons in the hit colour, a shot
//     beside it the second in the miss colour.
// The levels' tests go on from one start of three careful timed runs, played once for both, each
// on a copy of the home it left.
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

    // From the lobby to the shop's Heavy; then bought, and back in the lobby.
    constexpr const char* kToTheShopsHeavy = R"(click-text Shop
wait-text Buy
wait-frames 30
click-text >
wait-text Scout
wait-frames 20
click-text >
wait-text Heavy
wait-frames 20
)";
    constexpr const char* kBuyIt = "click-text Buy\nwait-frames 30\nkey Escape\nwait-text PLAY\nwait-frames 30\n";
    // The lobby on the target run, read, and on the weapon run, read.
    constexpr const char* kReadTheOpenLevels = "wait-text Target Run\nwait-frames 10\ntexts\nclick-text >\nwait-text Weapon Run\nwait-frames 10\ntexts\n";

    // The levels' first start, which the tests of the levels that open by playing go on from: from a
    // fresh home the tutorial skipped; the lobby's locked target run (its listing, its frame saved,
    // its PLAY clicked and the lobby read again) and locked weapon run, read, and the timed run's;
    // then three careful timed runs of the whole level ("Again" from each level end), the first
    // one's level end read and its frame saved once its goals' rewards have all risen and faded;
    // then the lobby, and the player quits. Played once however many tests ask (the first to ask
    // plays it); a test that goes on from it starts a new player on a copy of the home it left.
    struct TimedRunsFromAFreshHome
    {
        std::filesystem::path folder, lockedFrame, levelEndFrame;
        PlayerRun run;
    };
    const TimedRunsFromAFreshHome& TheTimedRunsThatOpenTheTargetRun()
    {
        static const TimedRunsFromAFreshHome played = [] {
            TimedRunsFromAFreshHome runs;
            runs.folder = FreshTestFolder("game-rules-timed-runs");
            runs.lockedFrame = runs.folder / "locked-lobby.png";
            runs.levelEndFrame = runs.folder / "level-end.png";
            std::string steps = std::string(R"(wait-text Skip
click-text Skip
wait-text PLAY
wait-frames 30
# The locked levels, and the locked target run's PLAY.
click-text >
wait-text Target Run
wait-frames 5
texts
save-frame )") + runs.lockedFrame.string() + R"(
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
)";
            for (int run = 0; run < 3; ++run)
                steps += std::string(run == 0 ? "click-text PLAY\n" : "click-text Again\n") + "wait-log TimedRunDirector: BeginRun\nwait-gone Level complete\n" +
                         CarefulRunToTheLevelsEnd() + "wait-text Level complete within 2400\nwait-frames 30\n" +
                         (run == 0 ? "wait-frames 120\ntexts\nsave-frame " + runs.levelEndFrame.string() + "\n" : "");
            runs.run = PlayScript(runs.folder, "timed-runs", steps + "click-text Menu\nwait-text PLAY\nwait-frames 30\nquit\n", 26000, kLevelsFirstSeed, true);
            return runs;
        }();
        // Its folder goes when the tests' process ends, after every test that went on from it.
        static const struct RemovedAtExit
        {
            std::filesystem::path folder;
            ~RemovedAtExit() { std::filesystem::remove_all(folder); }
        } removed{played.folder};
        return played;
    }
    // The listings of the timed runs' start, in their order.
    enum TimedRunsListing : size_t
    {
        kLockedTarget,
        kLockedPlay,
        kLockedWeapon,
        kTimedLobby,
        kFirstLevelEnd,
        kTimedRunsListings
    };

    // A folder for a start that goes on from the timed runs: its home a copy of the one they left.
    std::filesystem::path FolderAfterTheTimedRuns(const std::string& tag)
    {
        const std::filesystem::path folder = FreshTestFolder(tag);
        std::filesystem::remove_all(folder / "home");
        std::filesystem::copy(TheTimedRunsThatOpenTheTargetRun().folder / "home", folder / "home", std::filesystem::copy_options::recursive);
        return folder;
    }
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

// The two levels that open by playing, from a fresh home over three starts. The first start (the
// timed runs the levels' tests share): the target and weapon runs say they are locked and why, and
// the target run's PLAY starts nothing; three timed runs of the whole level (each about 45 s of
// careful play, "Again" from the level end) raise the distance achievement to its third level, which
// opens the target run; the power-up card comes up over one of those runs. The second start, on the
// save the first wrote: the open target run, played to its end. The third, on the save the second
// wrote: the coins the timed runs earned buy the Heavy in the shop, which opens the weapon run, won
// with the guns firing from the run's start; played again from its level end without a shot, it is
// lost at its end, where the defeat summary opens once however many of the runner's colliders enter
// the end's trigger.
TEST(GameRulesProcessTest, TheTargetAndWeaponRunsOpenByPlayingAndArePlayedToTheirEnds)
{
    const TimedRunsFromAFreshHome& timed = TheTimedRunsThatOpenTheTargetRun();
    const PlayerRun& first = timed.run;
    ASSERT_EQ(std::string(), CarefulRunMissedTheEnd(first.output)) << first.output;
    ASSERT_EQ(0, first.exitCode) << first.output;
    const std::vector<std::vector<ScriptedText>> seen = ScriptedTextListings(first.output);
    ASSERT_EQ(size_t(kTimedRunsListings), seen.size()) << first.output;
    // Then, on the home those runs left, the open target run played to its end.
    const std::filesystem::path folder = FolderAfterTheTimedRuns("game-rules-levels");
    const std::filesystem::path openFrame = folder / "open-lobby.png";
    const PlayerRun opened = PlayScript(folder, "opened", std::string(R"(wait-text PLAY
wait-frames 30
click-text >
wait-text Target Run
wait-frames 5
texts
save-frame )") + openFrame.string() + R"(
click-text PLAY
wait-log TargetRunDirector: scene prepared
wait-log TargetRunDirector: BeginRun
)" + kCarefulStart + CarefulRoundsUntil(kRunOverText, kCarefulRunRounds) + R"(key-up Left Ctrl
wait-gone Pause within 3000
wait-frames 30
texts
quit
)",
                                        12000, kLevelsFirstSeed, true);
    ASSERT_EQ(std::string(), CarefulRunMissedTheEnd(opened.output)) << opened.output;
    ASSERT_EQ(0, opened.exitCode) << opened.output;
    const std::vector<std::vector<ScriptedText>> openSeen = ScriptedTextListings(opened.output);
    ASSERT_EQ(2u, openSeen.size()) << opened.output;
    const std::vector<ScriptedText>&openTarget = openSeen[0], &targetEnd = openSeen[1];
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
    EXPECT_FALSE(Shows(openTarget, "Locked")) << Words(openTarget);
    EXPECT_EQ(nullptr, FindScriptedText(openTarget, "Locked: ")) << Words(openTarget);
    EXPECT_TRUE(Shows(openTarget, "Finish without the window")) << Words(openTarget);
    // One target run, ended once, at the level's end.
    EXPECT_EQ(1u, Occurrences(opened.output, "TargetRunDirector: CompleteRun")) << opened.output;
    EXPECT_EQ(0u, Occurrences(opened.output, "TargetRunDirector: player down")) << opened.output;
    EXPECT_TRUE(Shows(targetEnd, "Level complete")) << Words(targetEnd);

    // Every level lists every goal: the plain timed run and a locked level in their info text (a
    // line each, listed as one text), an open level of its own mode a line each in its goal panel.
    EXPECT_TRUE(Shows(seen[kTimedLobby], "Finish Finish with time to spare Collect every pick-up")) << Words(seen[kTimedLobby]);
    EXPECT_TRUE(Shows(seen[kLockedTarget], "Finish Finish without the window Take every target")) << Words(seen[kLockedTarget]);
    EXPECT_TRUE(Shows(seen[kLockedWeapon], "Finish with a kill Finish with time to spare Land the special hit")) << Words(seen[kLockedWeapon]);
    // No word of the lobby stands on the stage's figure (at the screen's left, from under the level's
    // description to above the bottom row of buttons), the lock's hint among them.
    for (const std::vector<ScriptedText>* lobby : {&seen[kLockedTarget], &seen[kLockedWeapon], &seen[kTimedLobby], &openTarget})
        for (const ScriptedText& text : *lobby)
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
    const SavedFrame locked = ReadSavedFrame(timed.lockedFrame.string()), open = ReadSavedFrame(openFrame.string());
    ASSERT_TRUE(locked.read && open.read) << first.output << opened.output;
    auto playFace = [](const SavedFrame& frame) {
        const ColorRGBA32& p = frame.pixels[size_t(int(kPlayFaceY * float(frame.height))) * size_t(frame.width) + size_t(int(kPlayFaceX * float(frame.width)))];
        return int(p.r) + int(p.g) + int(p.b);
    };
    EXPECT_LT(playFace(locked) * 2, playFace(open)) << playFace(locked) << " / " << playFace(open);
    EXPECT_EQ(std::string::npos, first.output.find("Exception")) << first.output;
    EXPECT_EQ(std::string::npos, opened.output.find("Exception")) << opened.output;

    // The power-up card opens at the first showing of a power-up's kind that meets a free moment
    // (cards keep ten seconds of the game clock apart, and unseen enemy kinds' cards take most
    // moments): the seed's runs bring one. Its button leads back to the run.
    const size_t powerUpCard = first.output.find("Screens: opened PowerUpCard");
    ASSERT_NE(std::string::npos, powerUpCard) << "the seed's runs no longer bring a power-up at a free moment: choose another seed\n" << first.output;
    EXPECT_NE(std::string::npos, first.output.find("Screens: opened Countdown", powerUpCard)) << first.output;

    // The next start, on the save the target run left. The weapon run's guns fire once the run has
    // begun (before it the fire key does nothing), and a kill of the run's kind wins it.
    // The lobby opens on the level played last, the target run, and its "PLAY" leads on from there.
    const PlayerRun third = PlayScript(folder, "third", std::string("wait-text PLAY\nwait-frames 30\n") + kToTheShopsHeavy + "texts\n" + kBuyIt + kReadTheOpenLevels + R"(click-text PLAY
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
)",
                                        15000, kLevelsSecondSeed);
    ASSERT_EQ(0, third.exitCode) << third.output;
    const std::vector<std::vector<ScriptedText>> later = ScriptedTextListings(third.output);
    ASSERT_EQ(5u, later.size()) << third.output;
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
    EXPECT_EQ(1u, Occurrences(third.output, "Shop: bought Heavy")) << third.output;
    EXPECT_EQ(1u, Occurrences(third.output, "AchievementTracker: level granted weapon")) << third.output;
    // Bought: the weapon run is open, and it is won: the guns firing from its start kill the run's
    // kind, the level ends complete and pays its goal.
    EXPECT_FALSE(Shows(later[kOpenWeapon], "Locked")) << Words(later[kOpenWeapon]);
    EXPECT_TRUE(Shows(later[kOpenWeapon], "Weapon Run")) << Words(later[kOpenWeapon]);
    // The target run, whose first goal the second start's run met: its medal shows once (whichever
    // of the level's two medal sets shows it), over its goals, none on the stage's figure.
    const std::vector<ScriptedText>& target = later[kTargetAfterItsRun];
    EXPECT_TRUE(Shows(target, "Target Run") && Shows(target, "Take every target")) << Words(target);
    EXPECT_EQ(1, std::count_if(target.begin(), target.end(), [](const ScriptedText& text) { return text.words == "Goal 1 met"; })) << Words(target);
    for (const ScriptedText& text : target)
        EXPECT_FALSE(TextsOverlap(text, kLobbyStageFigure)) << "\"" << text.words << "\" stands on the stage's figure";
    ExpectLargeEnoughAndApart(target, "the lobby's target run after its run");
    EXPECT_NE(std::string::npos, third.output.find("WeaponRunDirector: scene prepared")) << third.output;
    EXPECT_NE(std::string::npos, third.output.find("Enemy: killed")) << third.output;
    EXPECT_EQ(1u, Occurrences(third.output, "LevelEndScreen: paid 200 coins for Finish with a kill")) << third.output;
    EXPECT_TRUE(Shows(later[kWeaponEnd], "Level complete")) << Words(later[kWeaponEnd]);
    EXPECT_FALSE(Shows(later[kWeaponEnd], "Game over")) << Words(later[kWeaponEnd]);
    EXPECT_EQ(std::string::npos, third.output.find("Exception")) << third.output;

    // The weapon run played again without a shot: the runner reaches the level's end with no kill
    // of the run's kind, which loses the run. Each of its colliders entering the end's trigger ends
    // the level, and the defeat summary opens once.
    const size_t again = third.output.find(": click-text Again");
    ASSERT_NE(std::string::npos, again) << third.output;
    const std::string replay = third.output.substr(again);
    ASSERT_EQ(std::string::npos, replay.find("Player: down")) << "the seed's run without a shot no longer reaches the weapon run's end (the runner is "
                                                                 "shot down on the way): choose another seed for the third start\n"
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

// The HUD's shot icons in the layout of 750 x 1334 from the bottom left: five squares of 44, 60 apart,
// centred at x 375 and y 1084; the target run lights them in these colours.
namespace
{
    constexpr float kShotIconsFirstX = 375 - 2 * 60, kShotIconsStep = 60, kShotIconsY = 1084;
    constexpr int kHitColour[3] = {51, 255, 51}, kMissColour[3] = {255, 51, 51};
}

TEST(GameItemsAndGoalsProcessTest, TheLobbyListsEachLevelsGoalsAndTheTargetRunLightsAShotIconForAHitAndAMiss)
{
    const TimedRunsFromAFreshHome& timed = TheTimedRunsThatOpenTheTargetRun();
    ASSERT_EQ(0, timed.run.exitCode) << timed.run.output;
    EXPECT_EQ(std::string::npos, timed.run.output.find("Exception")) << timed.run.output;
    // The seed's three careful runs each reach the level's end, and the third opens the target run.
    ASSERT_EQ(1u, Occurrences(timed.run.output, "AchievementTracker: level reached Distance, reward 500"))
        << "seed 1's three careful timed runs no longer raise the distance achievement to its third level\n"
        << timed.run.output;
    const std::vector<std::vector<ScriptedText>> timedListings = ScriptedTextListings(timed.run.output);
    ASSERT_EQ(size_t(kTimedRunsListings), timedListings.size()) << timed.run.output;
    const std::vector<ScriptedText>& levelEnd = timedListings[kFirstLevelEnd];
    // Then, on the home those runs left: the lobby, the Heavy bought in the shop, the target and the
    // weapon runs' listings, and two shots in the target run.
    const std::filesystem::path folder = FolderAfterTheTimedRuns("as-played-goals");
    const std::filesystem::path hit = folder / "hit.png", miss = folder / "miss.png";
    const PlayerRun run = PlayScript(folder, "goals", std::string("wait-text PLAY\nwait-frames 30\ntexts\n") + kToTheShopsHeavy + kBuyIt + "click-text >\n" + kReadTheOpenLevels + R"(click-text <
wait-text Target Run
wait-frames 10
click-text PLAY
wait-log TargetRunDirector: scene prepared
wait-text Pause
wait-frames 150
key Left Alt
wait-frames 30
save-frame )" + hit.string() +
                                         R"(
hold Right 8
wait-frames 10
key Left Alt
wait-frames 30
save-frame )" + miss.string() +
                                         "\ntexts\nquit\n",
                                     6000, kLevelsFirstSeed, true);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    ASSERT_EQ(1u, Occurrences(run.output, "Shop: bought Heavy")) << run.output;
    const std::vector<std::vector<ScriptedText>> all = ScriptedTextListings(run.output);
    ASSERT_EQ(4u, all.size()) << run.output;
    const std::vector<ScriptedText>& lobbyAfterRuns = all[0];
    const std::vector<ScriptedText>& targetHud = all[3];
    const std::vector<std::vector<ScriptedText>> listings(all.begin() + 1, all.begin() + 3);

    // The first run's level end: its goals' badges and rewards; the lobby after the timed runs: the
    // level's medals say which goals its runs met; the target run's HUD. Every text of each in a
    // font of at least the smallest size, none over another.
    for (const char* words : {"Level complete", "Menu", "Again"})
        EXPECT_EQ(1u, TextsOf(levelEnd, words).size()) << words << "\n" << Words(levelEnd);
    ExpectLargeEnoughAndApart(levelEnd, "the level end");
    // Each goal the first run met is named on its row with the coins it paid, beside it, and the
    // run's score and coins are shown; each of these reads against the panel (a contrast of 4.5 or
    // more in the frame saved after the reveals, when the rising amounts have faded).
    const SavedFrame endFrame = ReadSavedFrame(timed.levelEndFrame.string());
    ASSERT_TRUE(endFrame.read) << timed.run.output;
    const std::string firstRun = timed.run.output.substr(0, timed.run.output.find(": click-text Again"));
    const std::regex paidLine("LevelEndScreen: paid ([0-9]+) coins for ([^\n<]+)");
    size_t goalsNamed = 0;
    for (auto paid = std::sregex_iterator(firstRun.begin(), firstRun.end(), paidLine); paid != std::sregex_iterator(); ++paid, ++goalsNamed)
    {
        // (The caption above the rows names the goal revealed last as well.)
        const std::vector<const ScriptedText*> coins = TextsOf(levelEnd, "+" + (*paid)[1].str() + " coins");
        ASSERT_EQ(1u, coins.size()) << (*paid)[1] << "\n" << Words(levelEnd);
        const ScriptedText* name = nullptr;
        for (const ScriptedText* named : TextsOf(levelEnd, (*paid)[2].str()))
            if (std::abs(named->CentreY() - coins[0]->CentreY()) < 0.01f && named->x + named->width < coins[0]->x + 0.001f)
                name = named;
        ASSERT_NE(nullptr, name) << "no row names " << (*paid)[2] << " beside its coins\n" << Words(levelEnd);
        EXPECT_GE(TextContrast(endFrame, *name), 4.5) << (*paid)[2];
        EXPECT_GE(TextContrast(endFrame, *coins[0]), 4.5) << (*paid)[1];
    }
    EXPECT_GE(goalsNamed, 1u) << "seed 1's first careful timed run no longer meets a goal\n" << firstRun;
    for (const char* figure : {"Score: ", "Coins this run: "})
    {
        const ScriptedText* shown = FindScriptedText(levelEnd, figure);
        ASSERT_NE(nullptr, shown) << figure << "\n" << Words(levelEnd);
        EXPECT_GT(shown->words.size(), std::string(figure).size()) << shown->words;
        EXPECT_GE(TextContrast(endFrame, *shown), 4.5) << shown->words;
    }
    EXPECT_EQ(1u, TextsOf(lobbyAfterRuns, "Goal 1 met").size()) << Words(lobbyAfterRuns);
    EXPECT_EQ(1u, TextsOf(lobbyAfterRuns, "Friends").size()) << Words(lobbyAfterRuns);
    ExpectLargeEnoughAndApart(lobbyAfterRuns, "the lobby after the timed runs");
    EXPECT_GE(SmallestFigure(targetHud, &ScriptedText::size), kSmallestTextSize) << Words(targetHud);
    ExpectLargeEnoughAndApart(targetHud, "the target run's HUD");

    // Every goal of each open level, one line each, in order down the page, between the level's
    // words and its play button.
    const struct
    {
        const char* level;
        std::vector<const char*> goals;
    } levels[] = {{"Target Run", {"Finish", "Finish without the window", "Take every target"}},
                  {"Weapon Run", {"Finish with a kill", "Finish with time to spare", "Land the special hit"}}};
    for (size_t i = 0; i < 2; ++i)
    {
        const std::vector<ScriptedText>& lobby = listings[i];
        ASSERT_NE(nullptr, FindScriptedText(lobby, levels[i].level)) << Words(lobby);
        const std::vector<const ScriptedText*> play = TextsOf(lobby, "PLAY");
        ASSERT_EQ(1u, play.size()) << Words(lobby);
        float above = 0;
        for (const char* goal : levels[i].goals)
        {
            const std::vector<const ScriptedText*> line = TextsOf(lobby, goal);
            ASSERT_EQ(1u, line.size()) << levels[i].level << ": " << goal << "\n" << Words(lobby);
            EXPECT_GT(line[0]->y, above) << goal;
            EXPECT_LT(line[0]->y + line[0]->height, play[0]->y + 0.001f) << goal;
            above = line[0]->y;
        }
    }

    // The first shot takes the board in the runner's lane, the second, a lane further right, misses:
    // the first icon lit in the hit colour, the second in the miss colour, the third still idle.
    ASSERT_EQ(1u, Occurrences(run.output, "TargetRunDirector: hit")) << run.output;
    ASSERT_EQ(1u, Occurrences(run.output, "TargetRunDirector: passed Target")) << run.output;
    const size_t hitLine = run.output.find("TargetRunDirector: hit"), missLine = run.output.find("TargetRunDirector: passed Target");
    EXPECT_LT(hitLine, missLine);
    const SavedFrame afterHit = ReadSavedFrame(hit.string()), afterMiss = ReadSavedFrame(miss.string());
    ASSERT_TRUE(afterHit.read && afterMiss.read) << run.output;
    auto icon = [](const SavedFrame& frame, int index, const int colour[3]) {
        const float x = (kShotIconsFirstX + kShotIconsStep * float(index)) / 750.0f, y = kShotIconsY / 1334.0f;
        return SavedFrameDeviation(frame, int(x * float(frame.width)), int(y * float(frame.height)), colour);
    };
    EXPECT_LE(icon(afterHit, 0, kHitColour), 8);
    EXPECT_GT(icon(afterHit, 1, kMissColour), 60);
    EXPECT_LE(icon(afterMiss, 0, kHitColour), 8);
    EXPECT_LE(icon(afterMiss, 1, kMissColour), 8);
    EXPECT_GT(icon(afterMiss, 2, kMissColour), 60);
    EXPECT_GT(icon(afterMiss, 2, kHitColour), 60);
    if (!HasFailure())
        std::filesystem::remove_all(folder);
}
