// The whole game played by a person's hands only: the real player, headless, at the tests' fixed
// frame time, on the game's bundle with the input-only driver (--driver RunInput, which pushes SDL
// keys and clicks at the layout's points when the log says so, and calls nothing of the game). From
// the first start's tutorial it skips to the lobby, starts the run, fires and steers, takes the extra
// life on the opening stretch, kills the enemy on its lane and takes the health pick-up there, jumps
// until the runner is spent and falls into the volume under the track: the continue offer shows, its
// continue revives the runner and the same run goes on until the next fall ends it in the game-over
// summary. Its restart plays a second run, whose continue offer is declined: the summary again, and
// back to the lobby. The save counts both games, and the next start on the same home comes up in the
// lobby with that count. Those two starts run on the text screen (kTextScreenArguments):
// the canvases scale with the screen, the driver presses the layout's points scaled to it, and what
// the test reads is the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    // The position of the first line holding the text at or after `from`; npos without one.
    size_t RunInputLine(const std::string& output, const std::string& text, size_t from = 0) { return output.find(text, from); }

    long long RunInputJsonNumber(const std::string& text, const std::string& name)
    {
        std::smatch match;
        const std::regex pattern("\"" + name + "\":(-?[0-9]+)");
        return std::regex_search(text, match, pattern) ? std::stoll(match[1]) : -1;
    }

    // The stretch of the run one set of hands plays (the driver's VELTO_RUN_INPUT_HANDS), in a window
    // under the X server without a window manager, with the controls variable given or unset.
    PlayerRun RunStretch(const char* hands, const char* controls, const std::string& tag)
    {
        const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("velto-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        const std::string variable = controls != nullptr ? std::string("VELTO_GAME_CONTROLS=") + controls + " " : "env -u VELTO_GAME_CONTROLS ";
        PlayerRun run = RunShellCommand("VELTO_GAME_LOG=1 VELTO_RUN_INPUT_HANDS=" + std::string(hands) + " " + variable +
                                        PlayerShellPrefix(home.string(), true) + " --bundle '" + VELTO_GAME_RUN_INPUT_BUNDLE + "' --frames 4000");
        std::filesystem::remove_all(home);
        return run;
    }

    // The runner where the player let go of the steering, from the first such line at or after
    // `from`: its x and the body's place on the screen (fractions); found false without one.
    struct LetGo
    {
        bool found = false;
        size_t at = std::string::npos;
        float x = 0, screenX = -1, screenY = -1;
    };
    LetGo RunInputLetGo(const std::string& output, size_t from)
    {
        LetGo letGo;
        if (from == std::string::npos)
            return letGo;
        static const std::regex line(R"(Player: steering let go at x (-?[0-9.]+), the body on the screen at \((-?[0-9.]+), (-?[0-9.]+)\))");
        std::smatch match;
        const std::string rest = output.substr(from);
        if (!std::regex_search(rest, match, line))
            return letGo;
        letGo.found = true;
        letGo.at = from + size_t(match.position(0));
        letGo.x = std::stof(match[1]);
        letGo.screenX = std::stof(match[2]);
        letGo.screenY = std::stof(match[3]);
        return letGo;
    }

    bool RunInputOnScreen(const LetGo& letGo) { return letGo.screenX > 0 && letGo.screenX < 1 && letGo.screenY > 0 && letGo.screenY < 1; }

    // The headless runs' screen, half the layout's reference of 750 x 1334.
    constexpr int kRunInputScreenWidth = 375, kRunInputScreenHeight = 667;

    std::string RunInputCommand(const std::string& home, int frames)
    {
        // No control variable: the desktop's keyboard scheme is the default. The test reads the log,
        // no pixel: the Metal device, which draws nothing.
        return "VELTO_GAME_LOG=1 env -u VELTO_GAME_CONTROLS " + PlayerShellPrefix(home, false) + " --bundle '" + VELTO_GAME_RUN_INPUT_BUNDLE +
               "' --screen " + std::to_string(kRunInputScreenWidth) + "x" + std::to_string(kRunInputScreenHeight) + " --resolution-scale " + kTextScreenScale +
               " --graphics-api metal --frames " + std::to_string(frames);
    }

    // The driver's line for its release at a layout point (from the bottom left of the 750 x 1334
    // reference), which it logs in the screen's pixels.
    std::string ReleaseAt(float layoutX, float layoutY)
    {
        char line[96];
        std::snprintf(line, sizeof line, "RunInput: release at (%g, %g)", double(layoutX * float(kRunInputScreenWidth) / 750.0f),
                      double(layoutY * float(kRunInputScreenHeight) / 1334.0f));
        return line;
    }
}

TEST(GameRunInputProcessTest, KeysAndClicksAlonePlayARunThroughTheContinueOfferAndTheSummaryAndCountTheGames)
{
    const std::filesystem::path folder = FreshTestFolder("game-run-input");
    const std::string home = (folder / "home").string();

    const PlayerRun first = RunShellCommand(RunInputCommand(home, 12000));
    ASSERT_EQ(0, first.exitCode) << first.output;
    const std::string& out = first.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    EXPECT_EQ(std::string::npos, out.find("RunInput: gave up")) << out;
    for (const char* fault : {"no track manager", "no gun on the weapon", "no camera effects control", "RunInput: cannot push"})
        EXPECT_EQ(std::string::npos, out.find(fault)) << fault;

    // The way through, in order: the tutorial skipped, the lobby, the run begun by the play button.
    const size_t skipped = RunInputLine(out, "TutorialDirector: skipped");
    ASSERT_NE(std::string::npos, skipped) << out;
    const size_t lobby = RunInputLine(out, "Lobby: selected level ", skipped);
    ASSERT_NE(std::string::npos, lobby) << out;
    const size_t play = RunInputLine(out, ReleaseAt(375, 400), lobby);
    const size_t begun = RunInputLine(out, "TimedRunDirector: BeginRun", play);
    ASSERT_NE(std::string::npos, begun) << out;
    // The run on the chain: its segments spawn enemies and pick-ups while the world scrolls.
    EXPECT_NE(std::string::npos, RunInputLine(out, "SegmentChain: recycled ", begun)) << out;
    // Steering, firing, a kill paid out and a pick-up taken.
    const size_t steered = RunInputLine(out, "RunInput: right arrow up", begun);
    EXPECT_NE(std::string::npos, steered) << out;
    const size_t killed = RunInputLine(out, "Enemy: killed TestHover", begun);
    ASSERT_NE(std::string::npos, killed) << out;
    EXPECT_NE(std::string::npos, RunInputLine(out, "GameDirector: coins ", begun)) << out;
    const size_t taken = RunInputLine(out, "HealthPickup: taken", begun);
    ASSERT_NE(std::string::npos, taken) << out;
    const size_t life = RunInputLine(out, "ExtraLifePickup: taken", begun);
    ASSERT_NE(std::string::npos, life) << out;
    // The spent runner falls into the kill volume with an extra life: the continue offer, not the end.
    const size_t exhausted = RunInputLine(out, "player_death | Runner = exhausted", std::max(taken, life));
    ASSERT_NE(std::string::npos, exhausted) << out;
    const size_t offered = RunInputLine(out, "Player: down, continue offered", exhausted);
    ASSERT_NE(std::string::npos, offered) << out;
    const size_t offer = RunInputLine(out, "Screens: opened Continue", offered);
    ASSERT_NE(std::string::npos, offer) << out;
    // Its continue button: the countdown revives the runner and the same run goes on (the chain
    // moves on, nothing is written) until the spent runner's next fall, where no extra life is left:
    // the game over and the defeat summary.
    const size_t accepted = RunInputLine(out, ReleaseAt(220, 560), offer);
    const size_t revived = RunInputLine(out, "Screens: opened Countdown", accepted);
    ASSERT_NE(std::string::npos, revived) << out;
    const size_t down = RunInputLine(out, "Player: down, game over", revived);
    ASSERT_NE(std::string::npos, down) << "the seed's revived run no longer ends in its next fall: choose another seed\n" << out;
    const std::string revivedRun = out.substr(revived, down - revived);
    EXPECT_NE(std::string::npos, revivedRun.find("SegmentChain: recycled ")) << out;
    EXPECT_NE(std::string::npos, revivedRun.find("player_death | Runner = exhausted")) << out;
    for (const char* other : {"Player: down, continue offered", "TimedRunDirector: CompleteRun", "GameDirector: FinishGame done"})
        EXPECT_EQ(std::string::npos, revivedRun.find(other)) << other << "\n" << out;
    const size_t defeat = RunInputLine(out, "Screens: opened Defeat", down);
    ASSERT_NE(std::string::npos, defeat) << out;
    const size_t summary = RunInputLine(out, "GameOver: run share ", defeat);
    ASSERT_NE(std::string::npos, summary) << out;
    // The summary's restart button ("Again"): the first run is written once and a new one begins in
    // place.
    const size_t restart = RunInputLine(out, ReleaseAt(220, 420), summary);
    ASSERT_NE(std::string::npos, restart) << out;
    const size_t again = RunInputLine(out, "TimedRunDirector: BeginRun", restart);
    ASSERT_NE(std::string::npos, again) << out;
    EXPECT_EQ(1u, Occurrences(out.substr(0, again), "GameDirector: FinishGame done")) << out;
    // The second run's continue offer, declined: the game-over summary.
    const size_t secondOffer = RunInputLine(out, "Screens: opened Continue", again);
    ASSERT_NE(std::string::npos, secondOffer) << out;
    const size_t declined = RunInputLine(out, ReleaseAt(530, 560), secondOffer);
    const size_t secondDefeat = RunInputLine(out, "Screens: opened Defeat", declined);
    ASSERT_NE(std::string::npos, secondDefeat) << out;
    EXPECT_EQ(std::string::npos, out.find("Screens: opened Countdown", declined)) << out;
    const size_t secondSummary = RunInputLine(out, "GameOver: run share ", secondDefeat);
    ASSERT_NE(std::string::npos, secondSummary) << out;
    EXPECT_EQ(2u, Occurrences(out, "GameDirector: FinishGame done")) << out;
    // Each run is finished once.
    EXPECT_EQ(std::string::npos, out.find("GameDirector: the run's results were already written")) << out;
    // The summary's menu button: back in the lobby.
    const size_t menu = RunInputLine(out, ReleaseAt(530, 420), secondSummary);
    ASSERT_NE(std::string::npos, menu) << out;
    EXPECT_NE(std::string::npos, RunInputLine(out, "RunInput: lobby again", menu)) << out;

    // The save counts both games, with the last one's score.
    const std::string prefs = StoredPreferences(folder / "home");
    EXPECT_EQ(2, RunInputJsonNumber(prefs, "gamesPlayed")) << prefs;
    EXPECT_GE(RunInputJsonNumber(prefs, "lastScore"), 10) << prefs;

    // The next start: the tutorial is done, the lobby shows, the count stands.
    const PlayerRun second = RunShellCommand(RunInputCommand(home, 300));
    EXPECT_EQ(0, second.exitCode) << second.output;
    EXPECT_EQ(std::string::npos, second.output.find("TutorialDirector: step 1")) << second.output;
    EXPECT_NE(std::string::npos, second.output.find("Lobby: selected level ")) << second.output;
    EXPECT_EQ(2, RunInputJsonNumber(StoredPreferences(folder / "home"), "gamesPlayed"));
    std::filesystem::remove_all(folder);
}

// The desktop's own scheme, in a window: three seconds of the left arrow leave the runner on the
// screen and three of the right arrow bring it across; left control fires; left Alt (the special) is
// taken by the game and neither the window system nor the game pauses for it, the run goes on; P
// pauses and shows the pause screen.
TEST(GameRunInputProcessTest, HeldArrowsKeepTheRunnerOnTheScreenLeftControlFiresAltDoesNotPauseAndPDoes)
{
    const PlayerRun run = RunStretch("keys", nullptr, "run-input-keys");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    EXPECT_NE(std::string::npos, out.find("Controls: keyboard controls (")) << out;
    const size_t begun = RunInputLine(out, "TimedRunDirector: BeginRun");
    ASSERT_NE(std::string::npos, begun) << out;
    ASSERT_NE(std::string::npos, RunInputLine(out, "RunInput: done", begun)) << out;

    const LetGo left = RunInputLetGo(out, RunInputLine(out, "RunInput: left arrow up", begun));
    ASSERT_TRUE(left.found) << out;
    EXPECT_LT(left.x, -1.0f) << out;
    EXPECT_TRUE(RunInputOnScreen(left)) << out;
    const LetGo right = RunInputLetGo(out, RunInputLine(out, "RunInput: right arrow up", left.at));
    ASSERT_TRUE(right.found) << out;
    EXPECT_GT(right.x, 1.0f) << out;
    EXPECT_TRUE(RunInputOnScreen(right)) << out;

    const size_t fire = RunInputLine(out, "RunInput: left control down", right.at);
    ASSERT_NE(std::string::npos, fire) << out;
    EXPECT_NE(std::string::npos, RunInputLine(out, "Player: fire", fire)) << out;

    const size_t alt = RunInputLine(out, "RunInput: left alt down", fire);
    ASSERT_NE(std::string::npos, alt) << out;
    EXPECT_NE(std::string::npos, RunInputLine(out, "Player: special", alt)) << out;
    const size_t pause = RunInputLine(out, "RunInput: p down", alt);
    ASSERT_NE(std::string::npos, pause) << out;
    EXPECT_EQ(std::string::npos, out.substr(begun, pause - begun).find("Screens: opened Pause")) << out;
    // After Alt the runner still moves: the short left step ends left of where the right arrow left it.
    const LetGo after = RunInputLetGo(out, RunInputLine(out, "RunInput: left arrow up", alt));
    ASSERT_TRUE(after.found && after.at < pause) << out;
    EXPECT_LT(after.x, right.x) << out;
    EXPECT_NE(std::string::npos, RunInputLine(out, "Screens: opened Pause", pause)) << out;
}

// The touch scheme on a desktop: the HUD's stick and buttons are wired (no part missing), a mouse drag
// of the stick steers the runner, its fire and special buttons fire, and a drag where no control is
// swipes: the runner flips.
TEST(GameRunInputProcessTest, TheStickDraggedByTheMouseSteersItsButtonsFireAndADragElsewhereSwipes)
{
    const PlayerRun run = RunStretch("stick", "touch", "run-input-stick");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    const size_t begun = RunInputLine(out, "TimedRunDirector: BeginRun");
    ASSERT_NE(std::string::npos, begun) << out;
    ASSERT_NE(std::string::npos, RunInputLine(out, "RunInput: done", begun)) << out;
    // The run's stick scheme found every control of the HUD.
    const size_t setUp = out.rfind("Controls: stick controls set up", begun);
    ASSERT_NE(std::string::npos, setUp) << out;
    const size_t wiring = out.rfind("Controls: screen dpi", setUp);
    ASSERT_NE(std::string::npos, wiring) << out;
    EXPECT_EQ(std::string::npos, out.substr(wiring, setUp - wiring).find("Controls: the HUD has no ")) << out;
    EXPECT_EQ(std::string::npos, out.substr(wiring, setUp - wiring).find("Controls: no HUD")) << out;

    // The driver's presses in the run, in its order (their points are in the window's pixels): the
    // stick, the fire button, the special button, the open stretch of the screen. A press on a card
    // that came up between them (the first sighting's card) closes the card and is not one of them.
    auto onCard = [&out](size_t at) {
        const size_t enemyCard = out.rfind("Screens: opened EnemyCard", at), powerUpCard = out.rfind("Screens: opened PowerUpCard", at);
        size_t card = std::string::npos;
        for (size_t opened : {enemyCard, powerUpCard})
            if (opened != std::string::npos && (card == std::string::npos || opened > card))
                card = opened;
        const size_t countdown = out.rfind("Screens: opened Countdown", at);
        return card != std::string::npos && (countdown == std::string::npos || card > countdown);
    };
    std::vector<size_t> presses;
    for (size_t at = RunInputLine(out, "RunInput: press at ", begun); at != std::string::npos && presses.size() < 4;
         at = RunInputLine(out, "RunInput: press at ", at + 1))
        if (!onCard(at))
            presses.push_back(at);
    ASSERT_EQ(4u, presses.size()) << out;
    const size_t pressed = presses[0], fire = presses[1], special = presses[2], open = presses[3];
    // The drag was the stick's, not a swipe, and it steered the runner left, still on the screen.
    EXPECT_EQ(std::string::npos, out.substr(pressed, fire - pressed).find("Controls: swipe starts")) << out;
    const LetGo steered = RunInputLetGo(out, pressed);
    ASSERT_TRUE(steered.found && steered.at < fire) << out;
    EXPECT_LT(steered.x, -1.0f) << out;
    EXPECT_TRUE(RunInputOnScreen(steered)) << out;

    EXPECT_NE(std::string::npos, out.substr(fire, special - fire).find("Player: fire")) << out;
    EXPECT_NE(std::string::npos, out.substr(special, open - special).find("Player: special")) << out;
    EXPECT_EQ(std::string::npos, out.substr(fire, open - fire).find("Controls: swipe starts")) << out;
    EXPECT_NE(std::string::npos, RunInputLine(out, "Controls: swipe starts", open)) << out;
    EXPECT_NE(std::string::npos, RunInputLine(out, "Player: swipe left", open)) << out;
}
