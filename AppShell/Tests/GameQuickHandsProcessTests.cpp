// Quick and careless hands on the shipped game bundle never leave it without a way on: the real
// player, headless on the text screen at the tests' fixed frame time and seed, driven by its input
// script only. Keys and clicks a few frames apart (the pause left by Escape and a press on its menu
// button as it fades, a lobby page opened and left at once, Escape just after the tutorial's skip)
// leave the lobby answering; and a long script of seeded random hands (every key and pointer step
// the script knows, on a fresh home and on the save it leaves) raises no exception and never leaves
// the screen without words for more than a few seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/UI/Menu/LobbyScreen.h"
#include "Testing/ContentBuilder/Game/GameContentHud.h"
#include "Testing/ContentBuilder/Game/GameContentMenu.h"

namespace
{
    using namespace contentbuilder;

    // The layout's reference screen, whose points the script gives as fractions from the top left.
    constexpr float kReferenceWidth = 750, kReferenceHeight = 1334;
    std::string Point(float x, float y)
    {
        std::ostringstream text;
        text << x / kReferenceWidth << ' ' << 1.0f - y / kReferenceHeight;
        return text.str();
    }
    // The pause's menu button, where a hand that presses it as the pause goes finds it.
    const std::string kPauseMenuPoint = Point(kPauseMenuX, kPauseButtonY);

    // The fresh home's first start: the tutorial skipped, the lobby shown.
    constexpr const char* kToTheLobby = "wait-text Skip\nclick-text Skip\nwait-text PLAY\nwait-frames 10\n";
    // The lobby answers: its words show, its statistics page opens and Escape leaves it, and then
    // Escape quits the game: the step after it never starts.
    constexpr const char* kTheLobbyAnswers = "wait-text PLAY within 300\nwait-frames 20\ntexts\n"
                                             "click-text Stats\nwait-text Games played within 200\nwait-frames 20\n"
                                             "key Escape\nwait-text PLAY within 200\nwait-frames 20\n"
                                             "key Escape\nwait-frames 99\n";
    constexpr const char* kAfterTheQuit = ": wait-frames 99\n";

    // The shipped bundle with the script in the folder's home (made when missing, kept between
    // starts), the game's log on, the text screen, on the Metal device, which draws nothing: the
    // tests read the words, their places and the log, no pixel.
    PlayerRun Play(const std::filesystem::path& folder, const std::string& name, const std::string& script, int frames)
    {
        setenv(GameLog::kSwitchVariable, "1", 1);
        unsetenv("VELTO_GAME_CONTROLS");
        std::filesystem::create_directories(folder / "home");
        const std::filesystem::path file = folder / (name + ".steps");
        std::ofstream(file, std::ios::binary) << script;
        return RunPlayer({"--bundle", VELTO_GAME_BUNDLE, "--input-script", file.string(), "--frames", std::to_string(frames), "--screen", kTextScreenSize,
                          "--resolution-scale", kTextScreenScale, "--graphics-api", "metal"},
                         (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
    }

    bool Listed(const std::vector<ScriptedText>& texts, const char* words)
    {
        for (const ScriptedText& text : texts)
            if (text.words == words)
                return true;
        return false;
    }

    // A clean run whose last listing shows the lobby's words and which the lobby's Escape ended.
    void ExpectTheLobbyAnswered(const PlayerRun& run)
    {
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("timed out")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
        const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(run.output);
        ASSERT_FALSE(listings.empty()) << run.output;
        for (const char* caption : {LobbyCaptions::kPlay, LobbyCaptions::kStatistics, LobbyCaptions::kOptions, LobbyCaptions::kShop})
            EXPECT_TRUE(Listed(listings.back(), caption)) << caption << " is not on the lobby\n" << run.output;
        EXPECT_EQ(std::string::npos, run.output.find(kAfterTheQuit)) << "the lobby's Escape did not quit\n" << run.output;
    }

    size_t Count(const std::string& text, const std::string& part) { return Occurrences(text, part); }

    // Seeded random hands: each step one of the script's key and pointer steps or a short wait,
    // keys among those the game hears (Escape seldom: on the lobby it quits), points anywhere or on
    // the places of the screens' buttons. A "texts" listing follows every stretch of about half a
    // second of the steps' frames, so the listings tell how long the screen went without words.
    // The numbers are the Mersenne twister's own, whose sequence the C++ standard fixes (no
    // distribution, whose results differ between libraries), so the script is the same everywhere.
    struct RandomHands
    {
        std::vector<std::string> steps;
        std::vector<int> framesBefore;  // for each step, the frames of the steps before it since the last listing
    };

    RandomHands MakeRandomHands(uint32_t seed, int count)
    {
        std::mt19937 random(seed);
        auto below = [&](uint32_t n) { return int(random() % n); };
        auto fraction = [&] { return float(random() % 1000) / 1000.0f; };
        const char* const keys[] = {"Return", "Left", "Right", "Up", "Down", "Space", "P", "Z", "1", "Left Shift"};
        // The lobby's buttons, its level arrows, the pause's two, the pages' Back and Close, the
        // tutorial's Skip, the level end's and the summary's: where hands land most.
        const float places[][2] = {{0.5f, 0.70f}, {0.5f, 0.80f}, {0.13f, 0.91f}, {0.37f, 0.91f}, {0.63f, 0.91f}, {0.87f, 0.91f}, {0.13f, 0.06f},
                                   {0.88f, 0.32f}, {0.12f, 0.32f}, {0.32f, 0.55f}, {0.68f, 0.55f}, {0.5f, 0.925f}, {0.747f, 0.888f}, {0.9f, 0.04f}};
        auto point = [&] {
            std::ostringstream text;
            if (below(2) == 0)
            {
                const float* place = places[below(uint32_t(std::size(places)))];
                text << place[0] + (fraction() - 0.5f) * 0.04f << ' ' << place[1] + (fraction() - 0.5f) * 0.04f;
            }
            else
            {
                text << fraction() << ' ' << fraction();
            }
            return text.str();
        };
        RandomHands hands;
        int sinceListing = 0;
        for (int i = 0; i < count; ++i)
        {
            std::string step;
            int frames = 1;
            switch (below(20))
            {
            case 0: case 1: case 2: case 3:
                step = std::string("key ") + keys[below(uint32_t(std::size(keys)))];
                frames = 2;
                break;
            case 4:
                step = below(3) == 0 ? "key Escape" : "key Return";
                frames = 2;
                break;
            case 5:
            {
                const int held = 2 + below(11);
                step = std::string("hold ") + keys[below(5)] + " " + std::to_string(held);
                frames = held + 1;
                break;
            }
            case 6: case 7: case 8: case 9:
                step = "click " + point();
                frames = 2;
                break;
            case 10:
                step = "mouse-move " + point();
                break;
            case 11:
                step = below(2) == 0 ? "mouse-down" : "mouse-up";
                break;
            case 12:
            {
                const int moves = 2 + below(5);
                step = "drag " + point() + " " + point() + " " + std::to_string(moves);
                frames = moves + 2;
                break;
            }
            case 13:
                step = "touch-down " + point();
                break;
            case 14:
                step = "touch-move " + point();
                break;
            case 15:
                step = "touch-up";
                break;
            default:
            {
                const int wait = 1 + below(4);
                step = "wait-frames " + std::to_string(wait);
                frames = wait;
                break;
            }
            }
            hands.steps.push_back(step);
            hands.framesBefore.push_back(sinceListing);
            sinceListing += frames;
            if (sinceListing >= 25)
            {
                hands.steps.push_back("texts");
                hands.framesBefore.push_back(sinceListing);
                sinceListing = 0;
            }
        }
        return hands;
    }

    // The number of the last step a run's script started ("Input script: step <n>: ..."), 0 when none.
    int LastStepStarted(const std::string& output)
    {
        const std::string prefix = "Input script: step ";
        int last = 0;
        for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1))
            last = std::max(last, std::atoi(output.c_str() + at + prefix.size()));
        return last;
    }
}

// The pause left by Escape while a hand presses its menu button a few frames later (by Return
// after Right chose it, or by a click where it stood): the pause takes no input as it goes, so the
// run is counted back in and goes on; then the pause's menu button, pressed while the pause shows,
// leads to a lobby that answers.
TEST(GameQuickHandsProcessTest, ThePauseLeftWhileItsMenuButtonIsPressedResumesTheRunAndItsMenuLeadsToALobbyThatAnswers)
{
    const std::filesystem::path folder = FreshTestFolder("quick-hands-pause");
    std::string script = kToTheLobby;
    script += "click-text PLAY\nwait-log BeginRun\nwait-frames 100\n";
    // Pause, Right (the menu button chosen), Escape, and Return three frames later.
    script += "key Escape\nwait-text Paused\nwait-frames 10\nkey Right\nwait-frames 2\nkey Escape\nwait-frames 3\nkey Return\n";
    script += "wait-log ResumeCountdown: resumed within 400\nwait-frames 20\n";
    // Pause, Escape, and a click where "Menu" was in the next frame.
    script += "key Escape\nwait-text Paused\nwait-frames 10\nkey Escape\nclick " + kPauseMenuPoint + "\n";
    script += "wait-log ResumeCountdown: resumed within 400\nwait-frames 20\n";
    // The pause's menu button while the pause shows.
    script += "key Escape\nwait-text Paused\nwait-frames 15\nclick-text Menu\n";
    script += kTheLobbyAnswers;
    const PlayerRun run = Play(folder, "pause", script, 6000);
    ExpectTheLobbyAnswered(run);
    // The two quick presses left the run where it was: it was counted back in twice, and neither
    // the loading screen nor the lobby opened before the last pause's menu button.
    const size_t quick = run.output.find(": key Return\n"), menu = run.output.find(": click-text Menu\n");
    ASSERT_NE(std::string::npos, quick) << run.output;
    ASSERT_NE(std::string::npos, menu) << run.output;
    const std::string inTheRun = run.output.substr(quick, menu - quick);
    EXPECT_EQ(2u, Count(inTheRun, "ResumeCountdown: resumed, the game clock at 1")) << inTheRun;
    EXPECT_EQ(std::string::npos, inTheRun.find("Screens: opened Loading")) << inTheRun;
    EXPECT_EQ(std::string::npos, inTheRun.find("Screens: opened Menu")) << inTheRun;
    std::filesystem::remove_all(folder);
}

// PLAY pressed in the lobby's first frames on a fresh home (by Return, which the lobby's focus
// gives to PLAY, and by a click on it), before the lobby's start-up granted the save its starter
// character: the run waits for the grant and starts with the starter's guns mounted.
TEST(GameQuickHandsProcessTest, PlayPressedAsTheLobbyFirstShowsStartsTheRunWithTheStarterCharacter)
{
    for (const char* press : {"key Return\n", "click-text PLAY\n"})
    {
        SCOPED_TRACE(press);
        const std::filesystem::path folder = FreshTestFolder("quick-hands-play");
        const std::string script = std::string("wait-text Skip\nclick-text Skip\nwait-text PLAY\n") + press + "wait-log BeginRun within 400\nwait-frames 30\ntexts\nquit\n";
        const PlayerRun run = Play(folder, "play", script, 2000);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("timed out")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Player: no character definition")) << run.output;
        // The press came before the grant, which the run then waited for.
        const size_t pressed = run.output.find(std::string(": ") + press), granted = run.output.find("Shop: granting the starter character"),
                     loading = run.output.find("Screens: opened Loading"), begun = run.output.find("BeginRun");
        ASSERT_NE(std::string::npos, pressed) << run.output;
        ASSERT_NE(std::string::npos, granted) << run.output;
        EXPECT_LT(pressed, granted) << "the press came after the start-up";
        EXPECT_NE(std::string::npos, run.output.find(LobbyText::kRunWaitsForStartUp, pressed)) << run.output;
        ASSERT_NE(std::string::npos, loading) << run.output;
        EXPECT_LT(granted, loading) << run.output;
        ASSERT_NE(std::string::npos, begun) << run.output;
        EXPECT_EQ(1u, Count(run.output, "Screens: opened Loading")) << run.output;
        // The starter's guns: the special gun's rounds loaded, its button and its count on the HUD.
        EXPECT_NE(std::string::npos, run.output.find(GameWeapons::kSpecialRoundsText, begun)) << run.output;
        const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(run.output);
        ASSERT_EQ(1u, listings.size()) << run.output;
        EXPECT_EQ(2, std::count_if(listings[0].begin(), listings[0].end(), [](const ScriptedText& text) { return text.words == "Special"; }))
            << "the special gun's button and its count's label\n" << run.output;
        std::filesystem::remove_all(folder);
    }
}

// A lobby page opened and left within a frame or two (its Back or Close clicked, or Escape pressed)
// leaves a screen that answers: the lobby back, or the page itself where the hand came before the
// page took input. Escape on a page that has just opened is the page's, not the lobby's quit.
TEST(GameQuickHandsProcessTest, ALobbyPageOpenedAndLeftAtOnceLeavesAScreenThatAnswers)
{
    const std::filesystem::path folder = FreshTestFolder("quick-hands-pages");
    // The statistics' Back and the options' Close, where their texts' rectangles stand.
    const std::string statisticsBack = "click 0.5 0.925\n";
    const std::string optionsClose = "click 0.747 0.8876\n";
    struct Case
    {
        std::string hands;
        const char* shown;  // words the screen shows half a second later
        const char* after;  // what brings the lobby back from there
    };
    const Case cases[] = {
        {"click-text Stats\n" + statisticsBack, LobbyCaptions::kPlay, ""},
        // Back two frames after the page opened, before its fade-in gave it input: the page stands.
        {"click-text Stats\nwait-frames 1\n" + statisticsBack, LobbyCaptions::kStatisticsHeadlines[0], "key Escape\nwait-frames 30\n"},
        {"click-text Options\n" + optionsClose, LobbyCaptions::kPlay, ""},
        // Escape as the options open: their close is asked while the lobby's switch runs and is
        // dropped; the options stand and the game goes on.
        {"click-text Options\nkey Escape\n", "Graphics quality", "key Escape\nwait-frames 30\n"},
    };
    std::string script = kToTheLobby;
    for (const Case& c : cases)
        script += c.hands + "wait-frames 30\ntexts\n" + c.after;
    script += kTheLobbyAnswers;
    const PlayerRun run = Play(folder, "pages", script, 4000);
    ExpectTheLobbyAnswered(run);
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(run.output);
    ASSERT_EQ(std::size(cases) + 1, listings.size()) << run.output;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(Listed(listings[i], cases[i].shown)) << cases[i].hands << "did not leave \"" << cases[i].shown << "\" shown\n" << run.output;
    std::filesystem::remove_all(folder);
}

// Escape one, two and three frames after the tutorial's Skip, while the tutorial's screens are
// being removed and the lobby's not yet loaded: no pause is asked of a stack that is gone, and the
// lobby comes and answers.
TEST(GameQuickHandsProcessTest, EscapeJustAfterTheTutorialsSkipRaisesNothingAndTheLobbyAnswers)
{
    for (const char* wait : {"", "wait-frames 1\n", "wait-frames 2\n"})
    {
        SCOPED_TRACE(std::string("after the skip: ") + (*wait != 0 ? wait : "no wait\n"));
        const std::filesystem::path folder = FreshTestFolder("quick-hands-skip");
        const std::string script = std::string("wait-text Skip\nclick-text Skip\n") + wait + "key Escape\n" + kTheLobbyAnswers;
        ExpectTheLobbyAnswered(Play(folder, "skip", script, 2000));
        std::filesystem::remove_all(folder);
    }
}

// Random hands over several starts on one home: the first on a fresh save (its tutorial played or
// skipped as the hands happen to), each later one on the save the one before left, taking up the
// script where the one before ended (the lobby's Escape quits the game). No start raises an
// exception or ends otherwise than cleanly, and while the hands go on, the screen never stays
// without words for more than three seconds of the game's time.
TEST(GameQuickHandsProcessTest, RandomHandsOnAFreshAndACarriedOverSaveNeverLeaveTheScreenWithoutWords)
{
    constexpr int kSteps = 2000;
    constexpr int kStarts = 6;
    constexpr float kFrameTime = 0.02f;
    constexpr float kLongestWithoutWords = 3.0f;
    const RandomHands hands = MakeRandomHands(20261230u, kSteps);
    const std::filesystem::path folder = FreshTestFolder("quick-hands-random");
    size_t from = 0;
    int starts = 0;
    while (from < hands.steps.size() && starts < kStarts)
    {
        ++starts;
        SCOPED_TRACE("start " + std::to_string(starts) + " from step " + std::to_string(from));
        std::string script;
        for (size_t i = from; i < hands.steps.size(); ++i)
            script += hands.steps[i] + "\n";
        script += "quit\n";
        const PlayerRun run = Play(folder, "random-" + std::to_string(starts), script, 20000);
        ASSERT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("timed out")) << run.output;
        // The longest stretch without words between listings, after the start's first words showed
        // (the launch's loading comes before any): the frames the hands' steps took from the last
        // listing with words to the last one of the stretch without.
        std::vector<int> gaps;
        for (size_t i = from; i < hands.steps.size(); ++i)
            if (hands.steps[i] == "texts")
                gaps.push_back(hands.framesBefore[i]);
        const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(run.output);
        bool wordsSeen = false;
        int withoutWords = 0, longest = 0;
        for (size_t i = 0; i < listings.size() && i < gaps.size(); ++i)
        {
            if (!listings[i].empty())
            {
                wordsSeen = true;
                withoutWords = 0;
                continue;
            }
            if (!wordsSeen)
                continue;
            withoutWords += gaps[i];
            longest = std::max(longest, withoutWords);
        }
        EXPECT_LE(float(longest) * kFrameTime, kLongestWithoutWords) << "the screen showed no words for " << longest << " frames\n" << run.output;
        const int last = LastStepStarted(run.output);
        ASSERT_GT(last, 0) << run.output;
        from += size_t(last);
    }
    // The hands reached their end within the starts: a start that ended at once would loop.
    EXPECT_GE(from, hands.steps.size()) << "the script's steps from " << from << " were never played in " << kStarts << " starts";
    std::filesystem::remove_all(folder);
}
