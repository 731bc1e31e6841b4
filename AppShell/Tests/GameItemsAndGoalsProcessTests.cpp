// The shipped game (build/GameBundle) as a person plays it, on the real player, headless, at a fixed
// frame time of 1/30 s and seed 1, driven by its input script alone (keys and clicks on the texts a
// person reads) and read through the visible texts, their rectangles, saved frames and the game's
// log:
//   - the captions: the achievement banner over the tutorial's run, the daily reward's words and
//     the run setup's locked places stand at least as tall as the HUD's smallest figure, the banner
//     clear of the HUD's pause button and the tutorial's skip button; every text of every screen
//     the runs pass in a font of at least 24 points of the layout's 1334 (the HUD's figures are
//     larger), none over another: the run's HUD (with an item on its slot too), the lobby, the daily
//     reward, the collection's three tabs and their cards, the run setup and its prices, the pause
//     screen, the shop with an upgrade's details, the options page and the statistics with every
//     section open; a page over another screen (the lobby, the HUD) is read by its own texts;
//   - the items: each item's card in the collection says what it does; the Magnet and the Shield,
//     each bought and equipped in the run setup and used by its slot's key in a timed run, show
//     their marks on the runner in the next frames (the ring's magenta round its feet, the plate's
//     cyan ahead of it, colours the run shows nowhere else), and the Boost fills the runner's
//     charge, health and ammunition under the pick-ups' glow; an item spent in a run left through
//     the pause screen's "Menu" is gone from the run setup.
// (The level end, the lobby's goals and the target run's shot icons, which three careful timed runs
// lead to, are read in GameRulesProcessTests.cpp, on the timed runs its levels' tests share.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppShell/Tests/GameCarefulHands.h"
#include "AppShell/Tests/GameTextChecks.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    // The shipped game with the script on the screen of the tests that read texts, with the game's
    // log and the keyboard's controls (the machine's own without a touch screen).
    PlayerRun PlayGame(const std::string& script, const std::filesystem::path& folder, int frames)
    {
        setenv("VELTO_GAME_LOG", "1", 1);
        unsetenv("VELTO_GAME_CONTROLS");
        PlayerRun run = RunPlayerWithInputScript(VELTO_GAME_BUNDLE, script, folder,
                                                 {"--frame-time", "0.0333", "--random-seed", "1", "--frames", std::to_string(frames), "--screen",
                                                  kTextScreenSize, "--resolution-scale", kTextScreenScale});
        unsetenv("VELTO_GAME_LOG");
        return run;
    }

    std::string Words(const std::vector<ScriptedText>& listing)
    {
        std::string all;
        for (const ScriptedText& text : listing)
            all += "\"" + text.words + "\" ";
        return all;
    }

    // The texels round the runner (the middle of the screen's lower half, above the item slots; the
    // saved frame's rows run from the bottom up) for which the test holds.
    template <class Test>
    size_t TexelsRoundTheRunner(const SavedFrame& frame, Test test)
    {
        size_t count = 0;
        for (int row = int(frame.height * 0.15f); row < int(frame.height * 0.55f); ++row)
            for (int column = int(frame.width * 0.15f); column < int(frame.width * 0.85f); ++column)
                count += test(frame.pixels[size_t(row) * size_t(frame.width) + size_t(column)]) ? 1 : 0;
        return count;
    }
    // The ring's magenta and the plate's cyan as the run's light leaves them: redder than the
    // enemies' violet, and greener than the sky's blue.
    bool MagnetRing(const ColorRGBA32& p) { return p.r >= 145 && p.g <= 70 && p.b >= 120; }
    bool ShieldPlate(const ColorRGBA32& p) { return p.r <= 100 && p.g >= 150 && p.b >= 150 && std::abs(int(p.g) - int(p.b)) < 40; }

    // The items script's listings, in their order.
    enum ItemsListing : size_t
    {
        kTutorialHud,
        kFirstLobby,
        kDailyReward,
        kEnemiesTab,
        kShieldCard,
        kBoostCard,
        kMagnetCard,
        kEffectsTab,
        kRunSetup,
        kHudWithItem,
        kPauseScreen,
        kLobbyAfterRuns,
        kShop,
        kShopUpgradeDetails,
        kOptions,
        kStatistics,
        kFirstLevelStatistics,
        kItemsListings
    };

    // The first start's tutorial run until the achievement banner's reward shows, read; then the
    // lobby, its daily reward page, the collection's enemies' tab, item cards and effects' tab and
    // the run setup, read; then a timed run with the Magnet bought and equipped, its HUD read, its
    // slot's key pressed, a frame before and after; the pause screen read, the menu again, the spent
    // Magnet taken off its place and the Shield bought in its stead, and the same with the Shield,
    // and then with the Boost. Then the lobby, the shop and an upgrade's details in it, the options
    // page and the statistics (every section opened, then the first level's tab), read.
    std::string ItemsScript(const std::filesystem::path& folder)
    {
        std::string script = R"(wait-text Skip
wait-text +100 coins within 3000
wait-frames 30
texts
click-text Skip
wait-text PLAY
wait-frames 30
texts
click-text Daily
wait-text Claim
wait-frames 20
texts
click-text Close
wait-frames 30
click-text Collection
wait-text Items
wait-frames 20
texts
click-text Items
wait-frames 20
click-text Shield
wait-frames 20
texts
click-text Boost
wait-frames 20
texts
click-text Magnet
wait-frames 20
texts
click-text Effects
wait-frames 20
texts
click-text Close
wait-frames 30
click-text Run setup
wait-text Items for the run
wait-frames 30
texts
)";
        const struct
        {
            const char* item;
            const char* price;
        } items[] = {{"Magnet", "100 coins"}, {"Shield", "150 coins"}, {"Boost", "200 coins"}};
        for (const auto& [item, price] : items)
        {
            const bool first = std::string(item) == "Magnet";
            if (!first)
                // The item before was spent (its one pack, used up, off its place); a click on its
                // place changes nothing, and the next item takes the place. The first run's pause
                // is read.
                script += std::string("click-text Pause\nwait-text Menu\nwait-frames 20\n") + (std::string(item) == "Shield" ? "texts\n" : "") +
                          "click-text Menu\nwait-text PLAY\nwait-frames 30\nclick-text Run setup\n"
                          "wait-text Items for the run\nwait-frames 30\nclick 0.18 0.73\nwait-frames 20\n";
            // The first run meets the Drone, whose card opens at its first sighting and holds the run
            // (and the pause) until its button closes it; its HUD, the item on its slot, is read.
            const std::string firstSighting = first ? "wait-log Screens: opened EnemyCard\nwait-frames 20\nclick-text Continue\nwait-log Screens: opened Hud\n" : "";
            script += std::string("click-text ") + price + "\nwait-log Inventory: equipped " + item + "\nwait-frames 10\nclick-text Play\n" +
                      "wait-log GameDirector: BeginRun\nwait-text Pause\n" + firstSighting + "wait-frames 150\n" + (first ? "texts\n" : "") + "save-frame " +
                      (folder / (std::string(item) + "-before.png")).string() + "\nkey 1\nwait-frames 10\nsave-frame " +
                      (folder / (std::string(item) + "-after.png")).string() + "\n";
        }
        // After the runs (the options' close applies the graphics quality, which the runs' frames
        // should not meet): the lobby, the shop, the options page and the statistics, read.
        script += "click-text Pause\nwait-text Menu\nwait-frames 20\nclick-text Menu\nwait-text PLAY\nwait-frames 30\ntexts\n"
                  "click-text Shop\nwait-gone PLAY\nwait-frames 30\ntexts\nclick-text Rifle\nwait-text On sale:\nwait-frames 30\ntexts\n"
                  "key Escape\nwait-text PLAY\nwait-frames 30\n"
                  "click-text Options\nwait-text Replay tutorial\nwait-frames 20\ntexts\nkey Escape\nwait-text PLAY\nwait-frames 30\n"
                  "click-text Stats\nwait-text Games played\nwait-frames 10\n";
        for (const char* family : {"Light enemies", "Heavy enemies", "Elite enemies"})
            script += std::string("click-text ") + family + "\nwait-frames 5\n";
        return script + "texts\nclick-text Timed Run\nwait-text Runs of the first level\nwait-frames 10\ntexts\nquit\n";
    }
}

TEST(GameItemsAndGoalsProcessTest, CaptionsStandAsTallAsTheHudsFiguresAndEachItemShowsWhatItsCardSays)
{
    const std::filesystem::path folder = FreshTestFolder("as-played-items");
    const PlayerRun run = PlayGame(ItemsScript(folder), folder, 8000);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(run.output);
    ASSERT_EQ(size_t(kItemsListings), listings.size()) << run.output;

    // The tutorial's run: the banner's two lines as tall as the HUD's smallest figure, clear of the
    // pause and skip buttons.
    const std::vector<ScriptedText>& tutorial = listings[kTutorialHud];
    const float figure = SmallestFigure(tutorial, &ScriptedText::height);
    ASSERT_GT(figure, 0.02f) << Words(tutorial);
    const std::vector<const ScriptedText*> pause = TextsOf(tutorial, "Pause"), skip = TextsOf(tutorial, "Skip");
    ASSERT_EQ(1u, pause.size()) << Words(tutorial);
    ASSERT_EQ(1u, skip.size()) << Words(tutorial);
    for (const char* line : {"Run 10 metres", "+100 coins"})
    {
        const ScriptedText* banner = FindScriptedText(tutorial, line);
        ASSERT_NE(nullptr, banner) << line << "\n" << Words(tutorial);
        EXPECT_GE(banner->height, figure - 0.001f) << line;
        EXPECT_FALSE(TextsOverlap(*banner, *pause[0])) << line;
        EXPECT_FALSE(TextsOverlap(*banner, *skip[0])) << line;
    }

    // Every screen: every text in a font of at least the smallest size (the HUD's figures are larger
    // still), none over another; of a page over the lobby or the HUD, its own texts.
    EXPECT_GE(SmallestFigure(tutorial, &ScriptedText::size), kSmallestTextSize) << Words(tutorial);
    EXPECT_GE(SmallestFigure(listings[kHudWithItem], &ScriptedText::size), kSmallestTextSize) << Words(listings[kHudWithItem]);
    constexpr size_t kOwnScreen = kItemsListings;
    const struct
    {
        const char* screen;
        size_t listing;
        size_t under;                    // the listing of the screen the page covers, or kOwnScreen
        std::vector<const char*> among;  // texts the page shows once each
    } pages[] = {{"the run's HUD", kTutorialHud, kOwnScreen, {"Item 1", "Score", "Pause"}},
                 {"the lobby", kFirstLobby, kOwnScreen, {"Friends", "Collection", "PLAY"}},
                 {"the daily reward", kDailyReward, kFirstLobby, {"Claim", "Day 7", "1000 coins", "Close"}},
                 {"the collection's enemies", kEnemiesTab, kFirstLobby, {"Enemies", "Health", "Damage", "Creeps low over the track", "Titan", "Close"}},
                 {"the Shield's card", kShieldCard, kFirstLobby, {"Shows a round shield ahead of your runner until the run ends"}},
                 {"the Boost's card", kBoostCard, kFirstLobby, {"Fills your runner's health, charge and ammunition at once"}},
                 {"the Magnet's card", kMagnetCard, kFirstLobby, {"Shows a magnet's ring round your runner's feet until the run ends"}},
                 {"the collection's effects", kEffectsTab, kFirstLobby, {"Slow motion", "The world slows down around you", "ExtraLife"}},
                 {"the run setup", kRunSetup, kOwnScreen, {"Items for the run", "100 coins", "150 coins", "200 coins", "Play"}},
                 {"the run's HUD with an item", kHudWithItem, kOwnScreen, {"Item 1", "Score", "Pause"}},
                 {"the pause", kPauseScreen, kHudWithItem, {"Paused", "Resume", "Menu"}},
                 {"the lobby after the runs", kLobbyAfterRuns, kOwnScreen, {"Friends", "Collection", "PLAY"}},
                 {"the shop", kShop, kOwnScreen, {"Pistol", "A pistol, +1 minimum speed", "min speed", "Back"}},
                 {"the shop's upgrade details", kShopUpgradeDetails, kOwnScreen, {"On sale:", "Rifle: a rifle, +1 minimum speed", "Back"}},
                 {"the options", kOptions, kOwnScreen, {"a spare switch", "Second", "Replay tutorial"}},
                 {"the statistics", kStatistics, kOwnScreen, {"All runs", "Games played", "Last score", "Crawler", "Titan", "Back"}},
                 {"the first level's statistics", kFirstLevelStatistics, kOwnScreen, {"Runs of the first level, Timed Run", "Best score", "Wraith"}}};
    for (const auto& [screen, listing, under, among] : pages)
    {
        const std::vector<ScriptedText> shown = under == kOwnScreen ? listings[listing] : PageTexts(listings[listing], listings[under]);
        for (const char* words : among)
            EXPECT_EQ(1u, TextsOf(shown, words).size()) << screen << ": " << words << "\n" << Words(shown);
        ExpectLargeEnoughAndApart(shown, screen);
    }

    // The daily reward page: every word of its slots as tall as that figure, none over another.
    std::vector<const ScriptedText*> daily;
    auto endsWith = [](const std::string& words, const std::string& end) {
        return words.size() >= end.size() && words.compare(words.size() - end.size(), end.size(), end) == 0;
    };
    for (const ScriptedText& text : listings[kDailyReward])
        if (text.words == "Claim" || text.words == "Later" || text.words == "Reward" || text.words.rfind("Day ", 0) == 0 || endsWith(text.words, " coins") ||
            endsWith(text.words, "item pack"))
            daily.push_back(&text);
    EXPECT_EQ(7u + 7u + 7u + 7u, daily.size()) << Words(listings[kDailyReward]);  // the day, its state, its reward's look, its amount
    for (size_t i = 0; i < daily.size(); ++i)
    {
        EXPECT_GE(daily[i]->height, figure - 0.001f) << daily[i]->words;
        for (size_t j = i + 1; j < daily.size(); ++j)
            EXPECT_FALSE(TextsOverlap(*daily[i], *daily[j])) << daily[i]->words << " / " << daily[j]->words;
    }

    // The run setup's places not open yet say so as tall as the HUD's figures.
    const std::vector<const ScriptedText*> locked = TextsOf(listings[kRunSetup], "Locked");
    EXPECT_EQ(3u, locked.size()) << Words(listings[kRunSetup]);
    for (const ScriptedText* text : locked)
        EXPECT_GE(text->height, figure - 0.001f);

    // Each item used in its run: the log names it, and its mark shows round the runner where none
    // was the frame before.
    const struct
    {
        const char* item;
        bool (*mark)(const ColorRGBA32&);
    } uses[] = {{"Magnet", &MagnetRing}, {"Shield", &ShieldPlate}};
    for (const auto& [item, mark] : uses)
    {
        EXPECT_EQ(1u, Occurrences(run.output, std::string("ActiveItems: use ") + item)) << item;
        const SavedFrame before = ReadSavedFrame((folder / (std::string(item) + "-before.png")).string());
        const SavedFrame after = ReadSavedFrame((folder / (std::string(item) + "-after.png")).string());
        ASSERT_TRUE(before.read && after.read) << item;
        EXPECT_EQ(0u, TexelsRoundTheRunner(before, mark)) << item;
        EXPECT_GT(TexelsRoundTheRunner(after, mark), size_t(before.width * before.height / 100)) << item;
    }
    // The Boost fills the runner's charge, health and ammunition under the pick-ups' glow.
    const size_t boost = run.output.find("ActiveItems: use Boost");
    ASSERT_NE(std::string::npos, boost) << run.output;
    for (const char* fill : {"Player: charge +", "Player: heal", "Player: ammunition "})
        EXPECT_NE(std::string::npos, run.output.find(fill, boost)) << fill;
    EXPECT_EQ(std::string::npos, run.output.find("ActiveItems: the restore effect is missing a part")) << run.output;
    if (!HasFailure())
        std::filesystem::remove_all(folder);
}

// An item spent in a run stays spent when the run is left through the pause screen's "Menu": the
// run setup read before the run shows the Magnet's pack held ("1 x") and after it none, with the
// balance the purchase left.
TEST(GameItemsAndGoalsProcessTest, AnItemSpentInARunLeftThroughThePauseMenuIsGoneFromTheRunSetup)
{
    const std::filesystem::path folder = FreshTestFolder("as-played-spent-item");
    const std::string script = R"(wait-text Skip
click-text Skip
wait-text PLAY
wait-frames 30
click-text Run setup
wait-text Items for the run
wait-frames 30
click-text 100
wait-log Inventory: equipped Magnet
wait-frames 10
texts
click-text Play
wait-log GameDirector: BeginRun
wait-text Pause
wait-log Screens: opened EnemyCard
wait-frames 20
click-text Continue
wait-log Screens: opened Hud
wait-frames 150
key 1
wait-frames 10
click-text Pause
wait-text Menu
wait-frames 20
click-text Menu
wait-text PLAY
wait-frames 30
click-text Run setup
wait-text Items for the run
wait-frames 30
texts
quit
)";
    const PlayerRun run = PlayGame(script, folder, 6000);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    ASSERT_EQ(1u, Occurrences(run.output, "ActiveItems: use Magnet")) << run.output;
    const size_t used = run.output.find("ActiveItems: use Magnet");
    EXPECT_NE(std::string::npos, run.output.find("Screens: opened Pause", used)) << run.output;
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(run.output);
    ASSERT_EQ(2u, listings.size()) << run.output;
    // Bought and equipped: one held, under the Magnet's name.
    const std::vector<const ScriptedText*> held = TextsOf(listings[0], "1 x");
    ASSERT_EQ(1u, held.size()) << Words(listings[0]);
    const std::vector<const ScriptedText*> magnet = TextsOf(listings[0], "Magnet");
    ASSERT_EQ(1u, magnet.size()) << Words(listings[0]);
    EXPECT_LT(std::abs(held[0]->CentreX() - magnet[0]->CentreX()), magnet[0]->width) << Words(listings[0]);
    // After the run left through the menu: none held, the slot's count gone, the balance as it was.
    const std::vector<ScriptedText>& after = listings[1];
    EXPECT_EQ(1u, TextsOf(after, "Magnet").size()) << Words(after);
    for (const ScriptedText& text : after)
        EXPECT_EQ(std::string::npos, text.words.find(" x")) << "the spent Magnet is held again: " << Words(after);
    EXPECT_EQ(1u, TextsOf(after, "Coins: 600").size()) << Words(after);
    if (!HasFailure())
        std::filesystem::remove_all(folder);
}
