// The shipped game (build/GameBundle) as a person plays it, headless at the tests' frame time and
// seed, driven by the player's --input-script alone and read by its words: a run on a fresh home
// meets the Drone, whose card opens at its first sighting; the runner, firing and never steering,
// is shot down into the continue offer, where the pause key changes nothing, whose words are all as
// large as the HUD's smallest figures and none over another, and Return takes the offer and the run
// goes on, a click on its decline button two frames later taking nothing more; a card opens only
// while the run plays (not over the pause), nothing pressed under a card acts in the run, and P in
// the resume countdown opens the pause once the run plays again; the shop lists the game's own
// characters, each with its price, and an
// upgrade's details show their words outside the tutorial; and
// the touch stick held in a run shows none of the menus' gold; with the runner at either edge of the
// road, the ground beside the track reaches the bottom of the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppShell/Tests/GameTextChecks.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/UI/Hud/ContinueScreen.h"
#include "Testing/ContentBuilder/Game/GameContentHud.h"
#include "Testing/ContentBuilder/Game/GameContentMenu.h"
#include "Testing/ContentBuilder/Game/GameContentShop.h"

namespace
{
    namespace LobbyCaptions = contentbuilder::LobbyCaptions;
    namespace ShopCaptions = contentbuilder::ShopCaptions;
    namespace RunCaptions = contentbuilder::RunCaptions;

    // The hands' rounds until the runner is down: Return twice a second closes a card (its one
    // button has the focus); the runner stands in the enemies' fire until it falls.
    constexpr int kRoundsToTheOffer = 400;

    PlayerRun PlayScript(const std::filesystem::path& folder, const std::string& script, int frames)
    {
        setenv(GameLog::kSwitchVariable, "1", 1);
        PlayerRun run = RunPlayerWithInputScript(VELTO_GAME_BUNDLE, script, folder,
                                                 {"--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale, "--frames", std::to_string(frames)});
        unsetenv(GameLog::kSwitchVariable);
        return run;
    }

    std::vector<std::string> Words(const std::vector<ScriptedText>& listing)
    {
        std::vector<std::string> words;
        for (const ScriptedText& text : listing)
            words.push_back(text.words);
        return words;
    }

    std::string Joined(const std::vector<ScriptedText>& listing)
    {
        std::string joined;
        for (const ScriptedText& text : listing)
            joined += "\"" + text.words + "\" ";
        return joined;
    }
}

TEST(GameAsPlayedProcessTest, TheDronesCardOpensAtItsFirstSightingAndThePauseKeyWaitsOverTheContinueOfferWhichReturnTakes)
{
    const std::filesystem::path folder = FreshTestFolder("game-as-played-offer");
    std::string script = "wait-text Skip within 900\nclick-text Skip\nwait-text PLAY within 900\nwait-frames 10\nclick-text PLAY\n"
                         "wait-log GameDirector: BeginRun within 900\nkey-down Left Ctrl\n";
    // The first enemy of the run is a Drone: its card, read once it stands.
    script += "wait-text Drone within 900\nwait-frames 20\ntexts\n";
    script += "until-log Player: down, continue offered\n";
    for (int i = 0; i < kRoundsToTheOffer; ++i)
        script += "key Return\nwait-frames 14\n";
    script += "end-until\nkey-up Left Ctrl\n";
    // The offer read, the pause key pressed over it and the offer read again; then Return.
    script += std::string("wait-text ") + ContinueText::kCaption + " within 300\nwait-frames 20\ntexts\nkey P\nwait-frames 30\ntexts\n";
    // Two frames after Return, while the taken offer still fades under the countdown, a click on its
    // decline button: the offer took its choice already.
    script += std::string("key Return\nclick-text ") + RunCaptions::kDecline + "\nwait-log Player: reset for a new game within 600\nwait-frames 60\ntexts\nquit\n";
    const PlayerRun run = PlayScript(folder, script, 30000);
    const std::string& out = run.output;
    ASSERT_EQ(std::string::npos, out.find("timed out: wait-text Drone")) << "no card at the Drone's first sighting (on this seed the run's first enemy; a seed that no longer brings it needs another): " << out;
    ASSERT_EQ(std::string::npos, out.find(std::string("timed out: wait-text ") + ContinueText::kCaption))
        << "the seed no longer brings the runner down into the continue offer: " << out;
    ASSERT_EQ(0, run.exitCode) << out;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(out);
    ASSERT_EQ(4u, listings.size()) << out;

    // The Drone's card at its first sighting, with its button.
    const size_t begun = out.find("TimedRunDirector: BeginRun");
    ASSERT_NE(std::string::npos, begun) << out;
    const size_t card = out.find("Enemy card: Drone", begun);
    ASSERT_NE(std::string::npos, card) << out;
    EXPECT_NE(std::string::npos, out.find(std::string("Screens: opened ") + GameNames::kEnemyCardScreen, card)) << out;
    EXPECT_NE(nullptr, FindScriptedText(listings[0], "Drone")) << Joined(listings[0]);
    EXPECT_NE(nullptr, FindScriptedText(listings[0], "Continue")) << Joined(listings[0]);
    EXPECT_NE(nullptr, FindScriptedText(listings[0], "Score")) << "the enemy card stands over the HUD: " << Joined(listings[0]);

    // The pause key over the offer is held: the offer stands as it was, no pause opens, and the
    // choice of its countdown is still the one that revives the runner.
    const size_t offered = out.find("Player: down, continue offered", card);
    ASSERT_NE(std::string::npos, offered) << out;
    const std::vector<std::string> offer = Words(listings[1]);
    EXPECT_NE(nullptr, FindScriptedText(listings[1], ContinueText::kCaption)) << Joined(listings[1]);
    EXPECT_EQ(offer, Words(listings[2])) << "the pause key changed the offer: " << Joined(listings[2]);
    const size_t held = out.find(std::string("Pause: held, the run is not in play: ") + GameNames::kContinueScreen, offered);
    EXPECT_NE(std::string::npos, held) << out;
    const size_t taken = out.find("Continue: taken", offered);
    ASSERT_NE(std::string::npos, taken) << out;
    const std::string between = out.substr(offered, taken - offered);
    EXPECT_EQ(std::string::npos, between.find(std::string("Screens: opened ") + GameNames::kPauseScreen)) << between;

    // Return took the offer: the countdown revives the runner and the run plays on, with no defeat;
    // the click on the decline button two frames later was no second choice.
    const size_t revived = out.find("Player: reset for a new game", taken);
    ASSERT_NE(std::string::npos, revived) << out;
    EXPECT_LT(out.find(std::string("Screens: opened ") + GameNames::kCountdownScreen, taken), revived) << out;
    const size_t click = out.find(std::string(": click-text ") + RunCaptions::kDecline, taken);
    ASSERT_NE(std::string::npos, click) << out;
    EXPECT_LT(click, out.find(std::string("Screens: opened ") + GameNames::kHudScreen, taken)) << "the click came after the offer had gone: " << out;
    EXPECT_NE(std::string::npos, out.find(std::string(GameNames::kScreenChoiceRefusedText) + GameNames::kContinueScreen, click)) << out;
    const std::string after = out.substr(taken);
    EXPECT_EQ(std::string::npos, after.find(ContinueText::kDeclined)) << after;
    EXPECT_EQ(1u, Occurrences(out, ContinueText::kAccepted)) << out;
    EXPECT_EQ(std::string::npos, after.find("player down")) << after;
    EXPECT_EQ(std::string::npos, after.find(std::string("Screens: opened ") + GameNames::kDefeatScreen)) << after;
    EXPECT_EQ(nullptr, FindScriptedText(listings[3], ContinueText::kCaption)) << Joined(listings[3]);
    // Every word of the offer large enough, none over another.
    ExpectLargeEnoughAndApart(listings[1], "the continue offer");
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);
}

// A card opens only while the run plays, nothing pressed under a card acts in the run, and a pause
// asked during the resume countdown opens once the run plays again. A fresh home, the Boost equipped
// in the run setup; the seed's first run meets the Drone, unseen, 147 frames after the hands' first
// steer: P pressed in that very frame opens the pause, and the Drone's card is passed over (it stays
// unseen) rather than opening over the pause, whose Menu the click then reaches. The next run meets
// the Drone again and its card opens; under it the item key, the flips, the jump and the special
// gun do nothing. Its button leads into the countdown, where P is kept: the pause opens once the
// countdown has resumed the run. After the pause's own countdown the item key uses the Boost.
TEST(GameAsPlayedProcessTest, ACardOpensOnlyInPlayNothingUnderItActsAndPauseInTheCountdownOpensOnceTheRunPlays)
{
    const std::filesystem::path folder = FreshTestFolder("game-as-played-held");
    const std::string script = R"(wait-text Skip within 900
click-text Skip
wait-text PLAY within 900
wait-frames 30
click-text Run setup
wait-text Items for the run
wait-frames 30
click-text 200
wait-log Inventory: equipped Boost
wait-frames 10
click-text Play
wait-log TimedRunDirector: BeginRun within 900
key-down Left Ctrl
hold Left 12
wait-frames 147
key P
wait-text Paused
wait-frames 20
texts
click-text Menu
wait-text PLAY within 900
wait-frames 30
click-text PLAY
wait-log TimedRunDirector: BeginRun within 900
hold Left 12
wait-log Screens: opened EnemyCard within 1500
wait-frames 20
texts
key 1
key Z
key X
key Left Alt
wait-frames 5
click-text Continue
wait-log Screens: opened Countdown
wait-frames 30
key P
wait-log ResumeCountdown: resumed
wait-text Paused within 300
wait-frames 20
texts
click-text Resume
wait-log ResumeCountdown: resumed
wait-frames 30
key 1
wait-frames 10
quit
)";
    const PlayerRun run = PlayScript(folder, script, 8000);
    const std::string& out = run.output;
    ASSERT_EQ(0, run.exitCode) << out;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(out);
    ASSERT_EQ(3u, listings.size()) << out;

    // The first run: P in the frame the Drone comes into sight. The pause opens and the card is
    // passed over; the pause shows alone, and its Menu leads to the lobby.
    const size_t firstRun = out.find("\nTimedRunDirector: BeginRun\n");
    ASSERT_NE(std::string::npos, firstRun) << out;
    const size_t secondRun = out.find("\nTimedRunDirector: BeginRun\n", firstRun + 1);
    ASSERT_NE(std::string::npos, secondRun) << out;
    const std::string first = out.substr(firstRun, secondRun - firstRun);
    const size_t paused = first.find(std::string("Screens: opened ") + GameNames::kPauseScreen);
    ASSERT_NE(std::string::npos, paused) << first;
    EXPECT_EQ(std::string::npos, first.find(std::string("Screens: opened ") + GameNames::kEnemyCardScreen)) << "a card opened over the pause:\n" << first;
    EXPECT_EQ(std::string::npos, first.find("Enemy card: ")) << first;
    const size_t passedOver = first.find(std::string("Enemy: card passed over, the run is held by ") + GameNames::kPauseScreen + ": Drone");
    ASSERT_NE(std::string::npos, passedOver) << "the Drone no longer comes into sight in the frame of the P (or its card opened): find its frame again\n" << first;
    EXPECT_LT(paused, passedOver) << first;
    EXPECT_NE(nullptr, FindScriptedText(listings[0], "Paused")) << Joined(listings[0]);
    EXPECT_EQ(nullptr, FindScriptedText(listings[0], "Drone")) << "a card over the pause: " << Joined(listings[0]);
    const size_t menu = first.find(": click-text Menu");
    ASSERT_NE(std::string::npos, menu) << first;
    const std::string left = first.substr(menu);
    EXPECT_NE(std::string::npos, left.find(std::string("Screens: opened ") + GameNames::kMenuScreen)) << left;
    EXPECT_EQ(std::string::npos, left.find(std::string("Screens: opened ") + GameNames::kCountdownScreen)) << left;

    // The second run: the Drone, still unseen, raises its card; nothing pressed under it acts.
    const std::string second = out.substr(secondRun);
    const size_t card = second.find(std::string("Screens: opened ") + GameNames::kEnemyCardScreen);
    ASSERT_NE(std::string::npos, card) << second;
    EXPECT_NE(std::string::npos, second.find("Enemy card: Drone")) << second;
    EXPECT_NE(nullptr, FindScriptedText(listings[1], "Drone")) << Joined(listings[1]);
    const size_t countdown = second.find(std::string("Screens: opened ") + GameNames::kCountdownScreen, card);
    ASSERT_NE(std::string::npos, countdown) << second;
    const std::string underCard = second.substr(card, countdown - card);
    for (const char* act : {"ActiveItems: use", "Player: swipe", "Player: special"})
        EXPECT_EQ(std::string::npos, underCard.find(act)) << act << " under the card:\n" << underCard;

    // P in the countdown: kept, the pause opening only after the countdown resumed the run.
    const size_t pressed = second.find(": key P", countdown);
    ASSERT_NE(std::string::npos, pressed) << second;
    const size_t resumed = second.find("ResumeCountdown: resumed", pressed);
    ASSERT_NE(std::string::npos, resumed) << second;
    EXPECT_EQ(std::string::npos, second.substr(pressed, resumed - pressed).find(std::string("Screens: opened ") + GameNames::kPauseScreen)) << second;
    EXPECT_EQ(std::string::npos, second.find("Pause: held", pressed)) << second;
    const size_t pauseAfter = second.find(std::string("Screens: opened ") + GameNames::kPauseScreen, resumed);
    ASSERT_NE(std::string::npos, pauseAfter) << second;
    EXPECT_LT(pauseAfter, second.find(": click-text Resume", resumed)) << second;
    EXPECT_NE(nullptr, FindScriptedText(listings[2], "Paused")) << Joined(listings[2]);
    // In play again, the item key uses the Boost.
    const size_t again = second.find("ResumeCountdown: resumed", pauseAfter);
    ASSERT_NE(std::string::npos, again) << second;
    EXPECT_NE(std::string::npos, second.find("ActiveItems: use Boost", again)) << second;
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);
}

// The shop's list, walked by ">" past its end: the game's three characters, each with its own
// price or state, and no test entry.
TEST(GameAsPlayedProcessTest, TheShopListsTheGamesThreeCharactersEachWithItsOwnPriceAndNoTestEntry)
{
    const std::filesystem::path folder = FreshTestFolder("game-as-played-shop");
    std::string script = "wait-text Skip within 900\nclick-text Skip\nwait-text PLAY within 900\nwait-frames 30\n";
    script += std::string("click-text ") + LobbyCaptions::kShop + "\nwait-gone " + LobbyCaptions::kPlay + "\nwait-frames 30\ntexts\n";
    for (int i = 0; i < 3; ++i)
        script += std::string("click-text ") + ShopCaptions::kNext + "\nwait-frames 30\ntexts\n";
    script += "quit\n";
    const PlayerRun run = PlayScript(folder, script, 3000);
    const std::string& out = run.output;
    ASSERT_EQ(0, run.exitCode) << out;
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(out);
    ASSERT_EQ(4u, listings.size()) << out;
    // Each listing's name stands first, at the top of the screen.
    const char* const names[] = {GameNames::kCharacterKeys[0], GameNames::kCharacterKeys[1], GameNames::kCharacterKeys[2], GameNames::kCharacterKeys[2]};
    const char* const prices[] = {nullptr, "Price: 1500 coins", "Price: 1800 coins", "Price: 1800 coins"};
    for (size_t i = 0; i < listings.size(); ++i)
    {
        ASSERT_FALSE(listings[i].empty()) << i;
        EXPECT_EQ(names[i], listings[i].front().words) << Joined(listings[i]);
        if (prices[i] != nullptr)
            EXPECT_NE(nullptr, FindScriptedText(listings[i], prices[i])) << Joined(listings[i]);
        else
            EXPECT_EQ(nullptr, FindScriptedText(listings[i], "Price: ")) << "the owned starter has no price: " << Joined(listings[i]);
        EXPECT_EQ(nullptr, FindScriptedText(listings[i], "tester")) << Joined(listings[i]);
    }
    EXPECT_EQ(std::string::npos, out.find("no display model for")) << out;
    EXPECT_EQ(std::string::npos, out.find("ResourceRegistry: no prefab named")) << out;
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);
}

// An upgrade's details outside the tutorial: the tutorial skipped, a tap on the Rifle's entry in the
// shop shows its three rows of words beside the list, and buying it shows what was bought and what
// it cost; each row clear of every other text. The next character's upgrades, locked, say so in
// words that show whole.
TEST(GameAsPlayedProcessTest, AnUpgradesDetailsShowTheirWordsOutsideTheTutorialWhenShownAndWhenBought)
{
    const std::filesystem::path folder = FreshTestFolder("game-as-played-upgrade-details");
    std::string script = "wait-text Skip within 900\nclick-text Skip\nwait-text PLAY within 900\nwait-frames 30\n";
    script += std::string("click-text ") + LobbyCaptions::kShop + "\nwait-gone " + LobbyCaptions::kPlay + "\nwait-frames 30\ntexts\n";
    script += "click-text Rifle\nwait-frames 30\ntexts\nclick-text 500\nwait-log Shop: bought the upgrade\nwait-frames 30\ntexts\n";
    script += std::string("click-text ") + ShopCaptions::kNext + "\nwait-frames 30\ntexts\nquit\n";
    const PlayerRun run = PlayScript(folder, script, 3000);
    const std::string& out = run.output;
    ASSERT_EQ(0, run.exitCode) << out;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(out);
    ASSERT_EQ(4u, listings.size()) << out;
    // The next character, not bought: each of its three upgrades shows the locked word in full in
    // its title's place. The shop's words, on every listing, are large enough, whole and apart.
    const std::vector<ScriptedText>& locked = listings[3];
    EXPECT_EQ(3, std::count_if(locked.begin(), locked.end(), [](const ScriptedText& text) { return text.words == ShopCaptions::kLockedUpgrade; }))
        << Joined(locked);
    const char* const states[] = {"the shop", "the shop with the Rifle's details", "the shop after the purchase", "the shop's next character"};
    for (size_t listing = 0; listing < 4; ++listing)
        ExpectLargeEnoughAndApart(listings[listing], states[listing]);
    // Before a tap: no details.
    EXPECT_EQ(nullptr, FindScriptedText(listings[0], "Rifle: ")) << Joined(listings[0]);
    const struct
    {
        size_t listing;
        std::vector<const char*> rows;
    } shown[] = {{1, {"On sale:", "Rifle: a rifle, +1 minimum speed", "Price: 500 coins"}},
                 {2, {"Your new upgrade:", "Rifle: a rifle, +1 minimum speed", "Bought for 500 coins"}}};
    for (const auto& [listing, rows] : shown)
    {
        const std::vector<ScriptedText>& shop = listings[listing];
        float above = 0;
        for (const char* row : rows)
        {
            const ScriptedText* words = nullptr;
            for (const ScriptedText& text : shop)
                if (text.words == row)
                    words = &text;
            ASSERT_NE(nullptr, words) << row << "\n" << Joined(shop);
            EXPECT_GT(words->y, above) << row;
            above = words->y;
            for (const ScriptedText& other : shop)
                if (&other != words)
                    EXPECT_FALSE(words->x < other.x + other.width && other.x < words->x + words->width && words->y < other.y + other.height &&
                                 other.y < words->y + words->height)
                        << row << " / " << other.words;
        }
    }
    EXPECT_NE(nullptr, FindScriptedText(listings[2], "Coins: 200")) << Joined(listings[2]);
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);
}

// The power-up card stands over the run's HUD as the enemy card does: on seed 10 the careless hands'
// first run meets a power-up at a moment its card is due, in their 53rd round of Return.
TEST(GameAsPlayedProcessTest, ThePowerUpCardStandsOverTheRunsHudAsTheEnemyCardDoes)
{
    const std::filesystem::path folder = FreshTestFolder("game-as-played-power-up");
    std::string script = "wait-text Skip within 900\nclick-text Skip\nwait-text PLAY within 900\nwait-frames 10\nclick-text PLAY\n"
                         "wait-log GameDirector: BeginRun within 900\nkey-down Left Ctrl\n";
    // Return closes the cards and takes the offers (the rounds are a bound: the card ends them).
    script += std::string("until-log Screens: opened ") + GameNames::kPowerUpCardScreen + "\n";
    for (int i = 0; i < 300; ++i)
        script += "key Return\nwait-frames 14\n";
    // The card read, then closed by Return (its button has the focus): it goes, the HUD stays.
    script += "end-until\nwait-frames 20\ntexts\nkey Return\nwait-gone Effect within 300\nwait-frames 10\ntexts\nquit\n";
    setenv(GameLog::kSwitchVariable, "1", 1);
    const PlayerRun run = RunPlayerWithInputScript(VELTO_GAME_BUNDLE, script, folder,
                                                   {"--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale, "--frames", "12000", "--random-seed", "10"});
    unsetenv(GameLog::kSwitchVariable);
    const std::string& out = run.output;
    ASSERT_EQ(0, run.exitCode) << out;
    // The card comes in the first run, in the hands' 53rd round: the stretch (step 8) ends with step
    // 115 next (steps 9 and 10 are a round).
    const size_t card = out.find(std::string("Screens: opened ") + GameNames::kPowerUpCardScreen);
    ASSERT_NE(std::string::npos, card) << "seed 10 no longer brings a power-up card within the hands' rounds: choose another seed\n" << out;
    EXPECT_EQ(1u, Occurrences(out.substr(0, card), "\nTimedRunDirector: BeginRun\n")) << "the card no longer comes in the first run\n" << out;
    EXPECT_NE(std::string::npos, out.find(std::string("Input script: step 8 met: until-log Screens: opened ") + GameNames::kPowerUpCardScreen +
                                          " (steps 115 to 608 passed over)", card))
        << "the card no longer comes in the hands' 53rd round: choose another seed\n" << out;
    EXPECT_EQ(1u, Occurrences(out, "\nTimedRunDirector: BeginRun\n")) << out;
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(out);
    ASSERT_EQ(2u, listings.size()) << out;
    const std::vector<ScriptedText>& shown = listings[0];
    EXPECT_NE(nullptr, FindScriptedText(shown, "Effect")) << Joined(shown);
    EXPECT_NE(nullptr, FindScriptedText(shown, "Continue")) << Joined(shown);
    // The HUD's figures and its pause button stay on the screen under the card.
    for (const char* hud : {"Pause", "Lives", "Score", "Coins", "Item 1"})
        EXPECT_NE(nullptr, FindScriptedText(shown, hud)) << hud << " is gone under the card: " << Joined(shown);
    EXPECT_NE(nullptr, FindScriptedText(listings[1], "Score")) << Joined(listings[1]);
    EXPECT_NE(std::string::npos, out.find(std::string("Screens: opened ") + GameNames::kCountdownScreen, out.find("Pickup: card shown for"))) << out;
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);
}

// The ground beside the track reaches the bottom of the screen with the runner at either edge of
// the road: in the tutorial's run (held left, then held right) and in the timed run (held right),
// the strip at the screen's side between the HUD's buttons shows no dark texel (the near end of a
// ground that stopped short of the camera showed as a dark block there).
TEST(GameAsPlayedProcessTest, TheGroundBesideTheTrackReachesTheBottomOfTheScreenAtEitherEdgeOfTheRoad)
{
    const std::filesystem::path folder = FreshTestFolder("game-as-played-ground");
    const struct
    {
        const char* name;
        bool left;
    } edges[] = {{"tutorial-left", true}, {"tutorial-right", false}, {"timed-right", false}};
    auto picture = [&folder](const char* name) { return (folder / (std::string(name) + ".png")).string(); };
    std::string script = "wait-text Steer within 900\nwait-frames 30\nhold Left 40\nwait-frames 40\nsave-frame " + picture(edges[0].name) +
                         "\nhold Right 80\nwait-frames 40\nsave-frame " + picture(edges[1].name) + "\n";
    script += "click-text Skip\nwait-text PLAY within 900\nwait-frames 30\nclick-text PLAY\nwait-log GameDirector: BeginRun within 900\n"
              "hold Right 40\nwait-frames 40\nsave-frame " +
              picture(edges[2].name) + "\nquit\n";
    const PlayerRun run = PlayScript(folder, script, 3000);
    ASSERT_EQ(0, run.exitCode) << run.output;
    for (const auto& edge : edges)
    {
        int width = 0, height = 0;
        std::vector<ColorRGBA32> pixels;
        ASSERT_TRUE(ReadSavedPNG(picture(edge.name), width, height, pixels)) << edge.name;
        // The strip beside the barrier on the runner's side, clear of the HUD: at the screen's edge (a
        // tenth of its width on the left, under the gun's button; a twentieth on the right, beside the
        // special's caption), down to above the items' row.
        const int left = edge.left ? 0 : width - width / 20, right = edge.left ? width / 10 : width;
        const int top = int(0.68f * float(height)), bottom = int(0.86f * float(height));
        int dark = 0, darkest = 255;
        for (int yFromTop = top; yFromTop < bottom; ++yFromTop)
            for (int x = left; x < right; ++x)
            {
                const ColorRGBA32& p = pixels[size_t(height - 1 - yFromTop) * size_t(width) + size_t(x)];
                const int brightest = std::max({int(p.r), int(p.g), int(p.b)});
                darkest = std::min(darkest, brightest);
                dark += brightest <= 16 ? 1 : 0;
            }
        EXPECT_EQ(0, dark) << edge.name << ": the ground beside the track ends in view (its darkest texel's brightest channel " << darkest << ")";
    }
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);
}

// The touch stick held in a run brightens without the menus' gold: the HUD's controls take no
// selection. The finger's point, where the floating stick comes, is read in the saved frame.
TEST(GameAsPlayedProcessTest, TheHeldTouchStickShowsNoGold)
{
    const std::filesystem::path folder = FreshTestFolder("game-as-played-stick");
    const std::string picture = (folder / "held.png").string();
    const std::string script = "wait-text Skip within 900\nclick-text Skip\nwait-text PLAY within 900\nwait-frames 10\nclick-text PLAY\n"
                               "wait-log GameDirector: BeginRun within 900\nwait-frames 20\n"
                               "touch-down 0.85 0.55\nwait-frames 10\ntouch-move 0.80 0.55\nwait-frames 5\nsave-frame " +
                               picture + "\ntouch-up\nquit\n";
    setenv("VELTO_GAME_CONTROLS", "touch", 1);
    const PlayerRun run = PlayScript(folder, script, 3000);
    unsetenv("VELTO_GAME_CONTROLS");
    ASSERT_EQ(0, run.exitCode) << run.output;
    ASSERT_NE(std::string::npos, run.output.find("Controls: stick controls")) << run.output;
    int width = 0, height = 0;
    std::vector<ColorRGBA32> pixels;
    ASSERT_TRUE(ReadSavedPNG(picture, width, height, pixels));
    // The knob under the finger: a grey or white, not a yellow (red and green well above blue).
    const int x = int(0.80f * float(width)), yFromTop = int(0.55f * float(height));
    const ColorRGBA32& knob = pixels[size_t(height - 1 - yFromTop) * size_t(width) + size_t(x)];
    EXPECT_GT(knob.b, 150) << "the held stick's knob is not lit";
    EXPECT_LT(int(knob.r) - int(knob.b), 40) << "the held stick shows gold: " << int(knob.r) << ", " << int(knob.g) << ", " << int(knob.b);
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);
}
