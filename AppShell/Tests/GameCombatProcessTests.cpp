// The fights of the shipped game (build/GameBundle) played by a careless pair of hands, headless, at
// the tests' fixed frame time, driven only by the player's --input-script: from a fresh home the
// tutorial is skipped and the timed run started; the runner never steers, holds left control for
// its first rounds (its guns fire down the track and bring down the hover on its lane), then lets
// go, and presses Return twice a second, which closes any card (its one button has the
// focus) and takes any continue offer (its first button). The run's enemies therefore shoot at it
// until it falls,
// its own bolts fly down the track into the enemies ahead, and the enemy card (and the power-up
// card, when a power-up shows) comes up over the run and closes back to it. A second start on the
// same home plays the same way but clicks, instead of Return, the offer's decline button and the
// card's button: its offer is declined into the defeat summary, which names the badge of the
// achievement its run raised, every word as large as the HUD's smallest figures and none over
// another. The declining hands on a fresh home, whose tutorial they skip, bring the same summary
// with its badges; the next start visits the trophy room, whose earned cards' captions show, large
// enough and apart, once their row is open. The starts draw on the screen of the tests that read texts
// (kTextScreenArguments): the hands click fractions of the screen.
//
// Each start has a seed of its own, and the run is the one its seed and these hands give: the
// first's runner falls to the turrets' fire in its one run, a power-up's card comes up over it, and
// the offer is taken; the second's runner falls in its one run and its offer is declined. The test
// asserts those runs; a change of the content that moves them fails it with what went otherwise,
// and the start gets a new seed. Each start stops playing a little after what it checks has
// happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "AppShell/Tests/GameTextChecks.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "Testing/ContentBuilder/Game/GameContentMenu.h"

namespace
{
    // The continue offer's decline button (layout point 530, 560 of the 750 x 1334 screen, from the
    // bottom left) in fractions from the top left.
    constexpr const char* kDeclinePoint = "0.7067 0.5802";
    // The cards' continue button (375, 215 from the bottom left; clear of the HUD's item buttons).
    constexpr const char* kCardButtonPoint = "0.5 0.825";
    constexpr int kFiringRounds = 25;
    // The rounds of a run from its start to its end (about 90 at the level's end, with its cards).
    constexpr int kRunRounds = 120;
    // Rounds after what a start checks: the countdown after a continue, the summary's count-up and
    // badges after a decline.
    constexpr int kRoundsAfter = 20;
    // The starts' seeds: the first's run falls to enemy fire with a power-up's card on the way, the
    // second's falls too and raises the distance achievement.
    constexpr const char* kAcceptingSeed = "21";
    constexpr const char* kDecliningSeed = "1";
    // How the offer and the summary say a fall to enemy fire.
    constexpr const char* kShotDownWords = "Shot down: your charge ran out";

    // Rounds of a text listing, the decline clicks (declining hands) or Return, and 14 frames; the
    // fire key is let go after kFiringRounds when the rounds begin with it held.
    std::string CarelessRounds(bool decline, int rounds, bool firing)
    {
        std::string script;
        for (int i = 0; i < rounds; ++i)
        {
            // The guns fire for the first rounds (the hover on the runner's lane falls in about ten),
            // then the hands let go: the turrets ahead live on and keep firing.
            if (firing && i == kFiringRounds)
                script += "key-up Left Ctrl\n";
            script += "texts\n";
            // Declining hands click the offer's decline button and the card's button (a click on
            // nothing takes the keyboard's focus away, so they do not press Return).
            if (decline)
                script += std::string("click ") + kDeclinePoint + "\nclick " + kCardButtonPoint + "\n";
            else
                script += "key Return\n";
            script += "wait-frames 14\n";
        }
        return script;
    }

    // The careless hands' script: from the start (the tutorial skipped on a fresh home) to the run,
    // then their rounds until the offer is taken (or, declining, until the defeat summary opens),
    // and kRoundsAfter rounds of listings after it. One run: the seed's run is the one that falls.
    std::string CarelessScript(bool freshHome, bool decline)
    {
        std::string script;
        if (freshHome)
            script += "wait-text Skip within 900\nclick-text Skip\n";
        script += "wait-text PLAY within 900\nwait-frames 10\nclick-text PLAY\nwait-log GameDirector: BeginRun within 900\nkey-down Left Ctrl\n";
        if (!decline)
        {
            // The HUD is listed once more while the countdown the offer opens shows its first number.
            script += "until-log Continue: taken\n" + CarelessRounds(false, kRunRounds, true) + "end-until\nkey-up Left Ctrl\nwait-frames 10\ntexts\n";
            return script + CarelessRounds(false, kRoundsAfter, false) + "quit\n";
        }
        script += "until-log Screens: opened Defeat\n" + CarelessRounds(true, kRunRounds, true) + "end-until\nkey-up Left Ctrl\nwait-text Game over within 900\n";
        for (int i = 0; i < kRoundsAfter; ++i)
            script += "texts\nwait-frames 14\n";
        return script + "quit\n";
    }

    // The runs read the words, their places and the log, no pixel: they play on the Metal device,
    // which draws nothing.
    PlayerRun PlayCareless(const std::filesystem::path& folder, bool freshHome, bool decline)
    {
        const char* const seed = decline ? kDecliningSeed : kAcceptingSeed;
        setenv(GameLog::kSwitchVariable, "1", 1);
        const std::filesystem::path script = folder / "input-script.txt";
        std::ofstream(script, std::ios::binary) << CarelessScript(freshHome, decline);
        // The home is kept between the two starts (RunPlayerWithInputScript would make it afresh).
        PlayerRun run = RunPlayer({"--bundle", VELTO_GAME_BUNDLE, "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale, "--input-script", script.string(), "--frame-time", "0.0333", "--random-seed", seed, "--frames", "6000", "--graphics-api", "metal"},
                                  (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        unsetenv(GameLog::kSwitchVariable);
        return run;
    }

    // A start on the kept home: the lobby, "Stats", the page's "Trophies", the trophy room listed
    // with its piles closed and again once "Achievements" has fanned its pile out (the panel routine
    // runs for half a second); then it quits.
    PlayerRun VisitTheTrophies(const std::filesystem::path& folder)
    {
        using namespace contentbuilder;
        const std::filesystem::path script = folder / "trophies-script.txt";
        std::ofstream(script, std::ios::binary) << "wait-text PLAY within 900\nwait-frames 10\nclick-text " << LobbyCaptions::kStatistics
                                                << "\nwait-text " << LobbyCaptions::kStatisticsHeadlines[0] << " within 300\nwait-frames 30\nclick-text "
                                                << LobbyCaptions::kTrophies << "\nwait-log Screens: opened " << GameNames::kAchievementScreen
                                                << " within 300\nwait-frames 30\ntexts\nclick-text " << GameNames::kAchievementTabName
                                                << "\nwait-frames 60\ntexts\n"
                                                // The open row dragged leftwards across its band twice: to its end.
                                                << "drag 0.95 0.31 0.05 0.31 20\nwait-frames 10\ndrag 0.95 0.31 0.05 0.31 20\nwait-frames 60\ntexts\nquit\n";
        setenv(GameLog::kSwitchVariable, "1", 1);
        PlayerRun run = RunPlayer({"--bundle", VELTO_GAME_BUNDLE, "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale, "--input-script", script.string(), "--frame-time", "0.0333", "--random-seed", kDecliningSeed, "--frames", "2000", "--graphics-api", "metal"},
                                  (folder / "home").string(), {"DISPLAY", "WAYLAND_DISPLAY"});
        unsetenv(GameLog::kSwitchVariable);
        return run;
    }

    // The largest count stored under the name in the save's documents.
    long long LargestStored(const std::string& text, const std::string& name)
    {
        long long largest = -1;
        const std::regex pattern("\"" + name + "\":(-?[0-9]+)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
            largest = std::max(largest, std::stoll((*it)[1]));
        return largest;
    }

    // The first listing (of the "texts" steps) that holds the words.
    const std::vector<ScriptedText>* ListingWith(const std::vector<std::vector<ScriptedText>>& listings, const std::string& words)
    {
        for (const std::vector<ScriptedText>& listing : listings)
            if (FindScriptedText(listing, words) != nullptr)
                return &listing;
        return nullptr;
    }

    // The defeat summary as the hands leave it (its count-up and badges done): the last listing that
    // shows it; null without one.
    const std::vector<ScriptedText>* SummaryAtTheEnd(const std::vector<std::vector<ScriptedText>>& listings)
    {
        const std::vector<ScriptedText>* summary = nullptr;
        for (const std::vector<ScriptedText>& listing : listings)
            if (FindScriptedText(listing, "Game over") != nullptr)
                summary = &listing;
        return summary;
    }
}

TEST(GameCombatProcessTest, ACarelessRunnerIsShotDownTakesTheOfferHitsWhatIsAheadAndClosesTheCardsThenDeclinesTheNextOffer)
{
    const std::filesystem::path folder = FreshTestFolder("game-combat");
    const PlayerRun first = PlayCareless(folder, true, false);
    ASSERT_EQ(0, first.exitCode) << first.output;
    const std::string& out = first.output;
    EXPECT_EQ(std::string::npos, out.find("timed out")) << out;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    // No pool warnings: every pooled prefab carries its pooled-object component.
    EXPECT_EQ(std::string::npos, out.find("no pooled-object component")) << out;
    EXPECT_EQ(std::string::npos, out.find("outside the pool")) << out;

    // Brought down in the one run the seed gives: the enemies' bolts hurt the runner (each takes its
    // charge; at none it falls to them, "Runner = hit", where a run that only drained its health
    // would say "exhausted"), the continue offer shows, Return takes it and the countdown revives
    // the runner.
    EXPECT_EQ(1u, Occurrences(out, "\nTimedRunDirector: BeginRun\n")) << out;
    const size_t begun = out.find("TimedRunDirector: BeginRun");
    ASSERT_NE(std::string::npos, begun) << out;
    const size_t hurt = out.find("Player: hurt", begun);
    ASSERT_NE(std::string::npos, hurt) << out;
    const size_t down = out.find("player_death | Runner = ", hurt);
    ASSERT_NE(std::string::npos, down) << "the seed's run no longer falls: choose another seed\n" << out;
    EXPECT_EQ(down, out.find("player_death | Runner = hit", hurt)) << "the seed's run falls otherwise than to enemy fire: choose another seed\n" << out;
    const size_t offered = out.find("Player: down, continue offered", down);
    ASSERT_NE(std::string::npos, offered) << out;
    const size_t taken = out.find("Continue: taken", offered);
    ASSERT_NE(std::string::npos, taken) << out;
    EXPECT_NE(std::string::npos, out.find("Screens: opened Countdown", taken)) << out;
    // The offer says why the runner went down, over its question.
    const std::vector<std::vector<ScriptedText>> offers = ScriptedTextListings(out.substr(offered, taken - offered));
    const std::vector<ScriptedText>* offer = ListingWith(offers, "Continue the run?");
    ASSERT_NE(nullptr, offer) << out;
    const ScriptedText* question = FindScriptedText(*offer, "Continue the run?");
    const ScriptedText* why = FindScriptedText(*offer, kShotDownWords);
    EXPECT_NE(nullptr, why) << "the offer does not say why the runner went down\n" << out;
    if (why != nullptr)
    {
        EXPECT_LT(why->y + why->height, question->y + 0.001f);
        ExpectLargeEnoughAndWhole(*why, "the continue offer");
    }

    // The fall spent a life, and the HUD says so from the countdown on: its lives figure is one
    // fewer than the last one it showed before the fall (none left, no figure), not the old one
    // until the game clock runs again.
    const auto livesShown = [](const std::vector<ScriptedText>& listing) {
        const ScriptedText* word = FindScriptedText(listing, "Lives");
        if (word == nullptr)
            return 0;
        for (const ScriptedText& text : listing)
            if (text.words.rfind("x ", 0) == 0 && std::abs(text.CentreY() - word->CentreY()) < 0.02f)
                return std::stoi(text.words.substr(2));
        return -1;
    };
    const auto hudShows = [](const std::vector<ScriptedText>& listing) { return FindScriptedText(listing, "Score") != nullptr; };
    const std::vector<std::vector<ScriptedText>> beforeDown = ScriptedTextListings(out.substr(begun, down - begun));
    const auto lastHud = std::find_if(beforeDown.rbegin(), beforeDown.rend(), hudShows);
    ASSERT_NE(beforeDown.rend(), lastHud) << out;
    const int livesBefore = livesShown(*lastHud);
    ASSERT_GE(livesBefore, 1) << "the offer needs a life to spend\n" << out;
    // The first listing after the offer was taken: the HUD under the countdown's first number.
    const std::vector<std::vector<ScriptedText>> after = ScriptedTextListings(out.substr(taken));
    const auto counting = std::find_if(after.begin(), after.end(), hudShows);
    ASSERT_NE(after.end(), counting) << out.substr(taken);
    EXPECT_NE(nullptr, FindScriptedText(*counting, "3")) << "the countdown shows no first number";
    EXPECT_EQ(livesBefore - 1, livesShown(*counting)) << "the HUD shows the lives before the fall";

    // The bolts fired straight ahead hit the enemies there: the hover on the runner's lane is
    // killed, and the save counts the hits.
    EXPECT_NE(std::string::npos, out.find("Enemy: killed TestHover", begun)) << out;
    const std::string stored = StoredPreferences(folder / "home");
    EXPECT_GT(LargestStored(stored, "shotsFired"), 0) << stored;
    EXPECT_GE(LargestStored(stored, "hits"), 1) << stored;

    // The first sighting of an unseen kind opens the enemy card over the run: the seed's first is
    // the Drone (its line comes as the card is called for), whose card the hands list once, its name
    // and its button on the screen; the button leads through the countdown back to the HUD.
    const size_t named = out.find("Enemy card: ", begun);
    ASSERT_NE(std::string::npos, named) << out;
    std::smatch species;
    const std::string fromNamed = out.substr(named);
    ASSERT_TRUE(std::regex_search(fromNamed, species, std::regex("^Enemy card: ([A-Z][A-Za-z]+)(<|\\n)"))) << out;
    ASSERT_EQ("Drone", species[1].str()) << "the seed's run no longer meets the Drone first: choose another seed\n" << out;
    const size_t card = out.find("Screens: opened EnemyCard", named);
    ASSERT_NE(std::string::npos, card) << out;
    const size_t back = out.find("Screens: opened Countdown", card);
    ASSERT_NE(std::string::npos, back) << out;
    const std::vector<std::vector<ScriptedText>> cardListings = ScriptedTextListings(out.substr(card, back - card));
    ASSERT_EQ(1u, cardListings.size()) << out.substr(card, back - card);
    const std::vector<ScriptedText>* enemyCard = &cardListings[0];
    EXPECT_NE(nullptr, FindScriptedText(*enemyCard, "Drone")) << out.substr(card, back - card);
    EXPECT_NE(nullptr, FindScriptedText(*enemyCard, "Continue")) << out;
    // Its three bars are named.
    for (const char* figure : {"Health", "Speed", "Damage"})
        EXPECT_NE(nullptr, FindScriptedText(*enemyCard, figure)) << figure;
    EXPECT_NE(std::string::npos, out.find("Screens: opened Hud", back)) << out;
    // The power-up card, which the seed's run brings at a moment a card may open: the hands list
    // the screen once while it shows, with its kind (the power shot), its effect's title and its
    // button, and Return closes it back to the run.
    const size_t powerUp = out.find("Screens: opened PowerUpCard", begun);
    ASSERT_NE(std::string::npos, powerUp) << "the seed's run no longer brings the power-up card: choose another seed\n" << out;
    const size_t closed = out.find("Screens: opened Countdown", powerUp);
    ASSERT_NE(std::string::npos, closed) << out;
    const std::vector<std::vector<ScriptedText>> powerUpListings = ScriptedTextListings(out.substr(powerUp, closed - powerUp));
    ASSERT_EQ(1u, powerUpListings.size()) << out.substr(powerUp, closed - powerUp);
    for (const char* words : {"Effect", "Power shot", "Continue"})
        EXPECT_NE(nullptr, FindScriptedText(powerUpListings[0], words)) << words << "\n" << out.substr(powerUp, closed - powerUp);

    // The second start on the same home: the lobby at once, the run, and its offer declined into the
    // defeat summary without a countdown between.
    const PlayerRun second = PlayCareless(folder, false, true);
    ASSERT_EQ(0, second.exitCode) << second.output;
    const std::string& again = second.output;
    EXPECT_EQ(std::string::npos, again.find("timed out")) << again;
    EXPECT_EQ(1u, Occurrences(again, "\nTimedRunDirector: BeginRun\n")) << again;
    const size_t secondBegun = again.find("TimedRunDirector: BeginRun");
    ASSERT_NE(std::string::npos, secondBegun) << again;
    // Brought down by enemy fire again, once.
    EXPECT_EQ(1u, Occurrences(again, "player_death | Runner = ")) << again;
    EXPECT_NE(std::string::npos, again.find("player_death | Runner = hit", secondBegun)) << again;
    const size_t secondOffer = again.find("Player: down, continue offered", secondBegun);
    ASSERT_NE(std::string::npos, secondOffer) << again;
    const size_t declined = again.find("Continue: declined", secondOffer);
    ASSERT_NE(std::string::npos, declined) << again;
    const size_t defeat = again.find("Screens: opened Defeat", declined);
    ASSERT_NE(std::string::npos, defeat) << again;
    const size_t secondDown = again.find("player_death | Runner = ", secondBegun);
    ASSERT_EQ(secondDown, again.find("player_death | Runner = hit", secondBegun)) << "the second start's run falls otherwise than to enemy fire: choose another seed\n"
                                                                                 << again;
    EXPECT_EQ(std::string::npos, again.substr(secondOffer, defeat - secondOffer).find("Screens: opened Countdown")) << again;

    // The summary as the hands leave it (its count-up and badges done): the coin bar's two colours
    // named under it, and the badge of the achievement the run raised named under the badge,
    // between the bar and the buttons.
    const std::vector<std::vector<ScriptedText>> secondListings = ScriptedTextListings(again);
    const std::vector<ScriptedText>* summary = SummaryAtTheEnd(secondListings);
    ASSERT_NE(nullptr, summary) << again;
    const ScriptedText* runCoins = FindScriptedText(*summary, "This run");
    const ScriptedText* collected = FindScriptedText(*summary, "Collected");
    const ScriptedText* bonus = FindScriptedText(*summary, "Bonus");
    const ScriptedText* distance = FindScriptedText(*summary, "Distance");
    const ScriptedText* restart = FindScriptedText(*summary, "Again");
    ASSERT_TRUE(runCoins != nullptr && collected != nullptr && bonus != nullptr && restart != nullptr) << again;
    EXPECT_GT(collected->y, runCoins->y + runCoins->height);
    EXPECT_NEAR(collected->y, bonus->y, 0.005f);
    EXPECT_LE(collected->x + collected->width, bonus->x + 0.001f) << "side by side, not over each other";
    // The run that fell raised the distance achievement's next level (the seed's run goes far
    // enough), and its badge is named under the bar, above the buttons.
    EXPECT_NE(std::string::npos, again.find("AchievementTracker: level reached Distance", secondBegun)) << again;
    ASSERT_NE(nullptr, distance) << again;
    EXPECT_GT(distance->y, collected->y + collected->height);
    EXPECT_LT(distance->y + distance->height, restart->y);
    ExpectLargeEnoughAndApart(*summary, "the defeat summary");
    // The summary says why the run ended, under its title and above the score.
    const ScriptedText* ending = FindScriptedText(*summary, kShotDownWords);
    const ScriptedText* score = FindScriptedText(*summary, "Score ");
    ASSERT_TRUE(ending != nullptr && score != nullptr) << "the summary does not say why the run ended\n" << again;
    EXPECT_LT(ending->y + ending->height, score->y + 0.001f);
    std::filesystem::remove_all(folder);
}

// The tutorial's end takes the launch scene's services, and with them the achievement tracker the
// UI root handed its badges to at its start; every scene after it brings its own tracker. The
// declining hands on a fresh home, the tutorial skipped: the first run's summary still shows the
// badge of the distance achievement the run raised, by its name, among words all large enough and
// none over another.
TEST(GameCombatProcessTest, AfterTheTutorialsSkipTheFirstRunsSummaryShowsTheBadgesOfItsAchievements)
{
    const std::filesystem::path folder = FreshTestFolder("game-combat-fresh-summary");
    const PlayerRun run = PlayCareless(folder, true, true);
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("timed out")) << out;
    // The one run the seed gives, brought down by enemy fire (once), its offer declined into the
    // defeat summary.
    EXPECT_EQ(1u, Occurrences(out, "\nTimedRunDirector: BeginRun\n")) << out;
    const size_t begun = out.find("TimedRunDirector: BeginRun");
    ASSERT_NE(std::string::npos, begun) << out;
    ASSERT_NE(std::string::npos, out.find("AchievementTracker: level reached Distance", begun)) << "the seed's run no longer goes far enough\n" << out;
    EXPECT_EQ(1u, Occurrences(out, "player_death | Runner = ")) << out;
    const size_t down = out.find("player_death | Runner = ", begun);
    ASSERT_NE(std::string::npos, down) << "the seed's run no longer falls: choose another seed\n" << out;
    EXPECT_EQ(down, out.find("player_death | Runner = hit", begun)) << "the seed's run falls otherwise than to enemy fire: choose another seed\n" << out;
    const size_t declined = out.find("Continue: declined", down);
    ASSERT_NE(std::string::npos, declined) << out;
    ASSERT_NE(std::string::npos, out.find("Screens: opened Defeat", declined)) << "the seed's run no longer falls: choose another seed\n" << out;
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(out);
    const std::vector<ScriptedText>* summary = SummaryAtTheEnd(listings);
    ASSERT_NE(nullptr, summary) << out;
    EXPECT_NE(nullptr, FindScriptedText(*summary, "Distance")) << out;
    ExpectLargeEnoughAndApart(*summary, "the defeat summary after the tutorial");

    // The trophy room of the next start: the distance card, earned, shows its caption only once its
    // row is open and the card is in view: the row of eight cards is wider than the screen, and the
    // distance card (the seventh) comes into view when the row is dragged to its end, its caption
    // wholly inside the screen, as large as the HUD's smallest figures and clear of the category
    // names and the other cards' captions; the other category's pile lies under the row, its name
    // below every card's caption.
    const PlayerRun trophies = VisitTheTrophies(folder);
    ASSERT_EQ(0, trophies.exitCode) << trophies.output;
    EXPECT_EQ(std::string::npos, trophies.output.find("timed out")) << trophies.output;
    EXPECT_EQ(std::string::npos, trophies.output.find("Exception")) << trophies.output;
    const std::vector<std::vector<ScriptedText>> room = ScriptedTextListings(trophies.output);
    ASSERT_EQ(3u, room.size()) << trophies.output;
    EXPECT_EQ(nullptr, FindScriptedText(room[0], "metres")) << "a caption shows on the closed pile";
    EXPECT_EQ(nullptr, FindScriptedText(room[1], "metres")) << "the distance card's caption is listed while its card lies beyond the screen";
    const ScriptedText* distance = FindScriptedText(room[2], "metres");
    ASSERT_NE(nullptr, distance) << "the row dragged to its end does not show the distance card's caption\n" << trophies.output;
    // The run reached the first of the distance's targets (10, 50, 200): the caption names the next
    // one, as the in-run notice names the one reached, and the percentage of it run.
    EXPECT_EQ("Run 50 metres", distance->words) << "the caption does not name the next target";
    EXPECT_GE(distance->x, 0.0f);
    EXPECT_LE(distance->x + distance->width, 1.0f);
    EXPECT_FALSE(distance->cut);
    const ScriptedText* levels = FindScriptedText(room[2], GameNames::kLevelTabName);
    ASSERT_NE(nullptr, levels) << trophies.output;
    EXPECT_GT(levels->y, distance->y + distance->height) << "the level pile's name stands over the open row, not under it";
    ExpectLargeEnoughAndApart(room[0], "the trophy room with an earned card");
    ExpectLargeEnoughAndApart(room[1], "the trophy room's open row with an earned card");
    ExpectLargeEnoughAndApart(room[2], "the trophy room's open row at its end");
    std::filesystem::remove_all(folder);
}
