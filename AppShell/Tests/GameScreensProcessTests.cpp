// The game's screens read and used by a person's hands only: the real player, headless, at the tests'
// fixed frame time, on the game's bundle with the input-only driver (--driver RunInput, which clicks
// the tutorial's skip button and the lobby's play button). A fresh save's skipped tutorial lands in
// the lobby of the same start, whose play button starts the run; the frame saved in the run shows
// the HUD's menu button with its caption drawn in the game's font over the button's grey. The game's
// cameras draw at the text screen's scale (kTextScreenScale): what the frames are read for is the
// HUD's and the screens' own, which stay at the screen's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/ContentBuilder/Game/GameContentHud.h"
#include "Testing/ContentBuilder/Game/GameContentMenu.h"
#include "Testing/ContentBuilder/Game/GameContentShop.h"

namespace
{
    // The HUD's menu button on the 750 x 1334 screen the canvas scales from (its centre, size;
    // Testing/ContentBuilder/Game/GameContentHud.cpp): grey, its caption white.
    constexpr float kReferenceWidth = 750, kReferenceHeight = 1334;
    constexpr float kMenuX = 60, kMenuY = 1284, kMenuWidth = 90, kMenuHeight = 80;
    constexpr int kSavedFrame = 209;
    // A frame while the lobby shows (it shows 90 frames before the driver clicks its play button).
    constexpr int kLobbyFrame = 80;
    // A frame while the pause screen shows its panel (P in the run's keys stretch, 200 frames before
    // it ends; at the test's seed a card over the run holds the stretch until the pause opens near
    // frame 1000).
    constexpr int kPauseFrame = 1000;
    // A frame of the first level's summary after the tutorial played to its end, its figures written
    // (it shows for the 200 frames before the driver clicks its menu button): at the test's seed it
    // opens after frame 3800 and shows at 3950.
    constexpr int kSummaryFrame = 3950;
    // A frame of the first level's run after the tutorial played to its end, its HUD up (from about
    // frame 1900 at the test's seed).
    constexpr int kLevelFrame = 1950;
    // The first character's picture on the shop's display badge: its body's blue (the generated
    // pictures' fourth colour, Testing/ContentBuilder/Game/GameContentUI.cpp).
    constexpr int kBadgeBlue[3] = {60, 170, 240};
    // The first item's picture in an inventory slot, none held (the pictures' first colour at the
    // slot's half tint): its disc's rim and its lighter centre.
    constexpr int kItemDiscRim[3] = {119, 45, 30}, kItemDiscCentre[3] = {123, 86, 78};
    // A frame while the run's setup shows with the menu hands, its first slot drawn (it opens near
    // frame 270 and shows for the 60 frames before the driver's Return starts the run).
    constexpr int kSetupFrame = 290;

    // The light glyph texels (every channel 140 or more) in a rect of the layout (its centre and
    // size in the 750 x 1334 screen the canvas scales from, from the bottom left): a caption's
    // white words over a button's darker colour.
    size_t CaptionTexels(const SavedFrame& frame, float x, float y, float width, float height)
    {
        const float scale = std::sqrt(float(frame.width) / kReferenceWidth * float(frame.height) / kReferenceHeight);
        return SavedFrameBrightTexels(frame, int((x - width / 2) * scale), int((y - height / 2) * scale), int((x + width / 2) * scale),
                                      int((y + height / 2) * scale), 140);
    }
}

TEST(GameScreensProcessTest, ASkippedTutorialLandsInTheLobbyWhosePlayButtonStartsARunUnderACaptionedHud)
{
    const std::filesystem::path folder = FreshTestFolder("game-screens");
    const std::string picture = (folder / "hud.png").string(), lobbyPicture = (folder / "lobby.png").string();
    const PlayerRun run = RunShellCommand("VELTO_GAME_LOG=1 env -u VELTO_GAME_CONTROLS -u VELTO_RUN_INPUT_HANDS " +
                                          PlayerShellPrefix((folder / "home").string(), false) + " --resolution-scale " + kTextScreenScale + " --bundle '" + VELTO_GAME_RUN_INPUT_BUNDLE +
                                          "' --frames " + std::to_string(kSavedFrame + 1) + " --save-frame " + std::to_string(kLobbyFrame) + " '" +
                                          lobbyPicture + "' --save-frame " + std::to_string(kSavedFrame) + " '" + picture + "'");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    const size_t skipped = out.find("TutorialDirector: skipped");
    ASSERT_NE(std::string::npos, skipped) << out;
    const size_t lobby = out.find("Lobby: selected level ", skipped);
    ASSERT_NE(std::string::npos, lobby) << out;
    const size_t play = out.find("RunInput: release at (375, 400)", lobby);
    ASSERT_NE(std::string::npos, play) << out;
    EXPECT_NE(std::string::npos, out.find("Screens: opened Hud", play)) << out;

    SavedFrame frame;
    ASSERT_TRUE(ReadSavedPNG(picture, frame.width, frame.height, frame.pixels)) << out;
    const float scale = std::sqrt(float(frame.width) / kReferenceWidth * float(frame.height) / kReferenceHeight);
    EXPECT_GE(SavedFrameBrightTexels(frame, int((kMenuX - kMenuWidth / 2) * scale), int((kMenuY - kMenuHeight / 2) * scale),
                                     int((kMenuX + kMenuWidth / 2) * scale), int((kMenuY + kMenuHeight / 2) * scale), 140),
              20u)
        << out;

    // The lobby: its buttons' captions (play, the run's setup, the shop) and its coin balance.
    SavedFrame lobbyFrame;
    ASSERT_TRUE(ReadSavedPNG(lobbyPicture, lobbyFrame.width, lobbyFrame.height, lobbyFrame.pixels)) << out;
    const struct
    {
        const char* what;
        float x, y, width, height;
    } lobbyWords[] = {
        {"play", 375, 400, 300, 110},
        {"run setup", 375, 270, 300, 80},
        {"shop", 100, 1250, 140, 100},
        {"coin balance", contentbuilder::kLobbyCoinBalanceX, contentbuilder::kLobbyCoinBalanceY, 200, 60},
    };
    for (const auto& words : lobbyWords)
        EXPECT_GE(CaptionTexels(lobbyFrame, words.x, words.y, words.width, words.height), 20u) << words.what;
    // The selected level's generated picture fills the picture's rect: its sky in the upper left
    // part (a flat grey rect before).
    const float lobbyScale = std::sqrt(float(lobbyFrame.width) / kReferenceWidth * float(lobbyFrame.height) / kReferenceHeight);
    EXPECT_LE(SavedFrameDeviation(lobbyFrame, int((contentbuilder::kLobbyPictureX - 120) * lobbyScale), int((contentbuilder::kLobbyPictureY + 100) * lobbyScale),
                                  contentbuilder::kGameLevelPictureSky[0], contentbuilder::kGameLevelPictureSky[1], contentbuilder::kGameLevelPictureSky[2]),
              3);
    std::filesystem::remove_all(folder);
}

// A fresh save's tutorial played by a person's keys and clicks alone (--driver TutorialPlay): each
// step's line comes in the tutorial's order as the step's hands are done (steer, climb, side jump,
// jump, fire, the automatic gun's gauge filled and cooled, the special move, the enemy shot down,
// the pick-ups taken, the first item used), then in the lobby its markers' buttons (the shop, the
// first character, an upgrade, the details closed, the lobby step, done). The tutorial's end starts
// the first level; its summary's menu button leads to the lobby, whose play button starts a run.
TEST(GameScreensProcessTest, AFreshSavesTutorialPlayedByKeysAndClicksEndsInTheLobbyWhosePlayButtonStartsARun)
{
    const std::filesystem::path folder = FreshTestFolder("tutorial-play");
    const std::string summaryPicture = (folder / "summary.png").string(), levelPicture = (folder / "level.png").string();
    const std::string saves = " --save-frame " + std::to_string(kLevelFrame) + " '" + levelPicture + "' --save-frame " + std::to_string(kSummaryFrame) +
                              " '" + summaryPicture + "'";
    const PlayerRun run = RunShellCommand("VELTO_GAME_LOG=1 env -u VELTO_GAME_CONTROLS -u VELTO_TUTORIAL_PLAY_HANDS " +
                                          PlayerShellPrefix((folder / "home").string(), false) + " --resolution-scale " + kTextScreenScale + " --bundle '" + VELTO_GAME_TUTORIAL_PLAY_BUNDLE +
                                          "' --frames 12000" + saves);
    // The driver quits 30 frames after the lobby's play started a run, which at the test's seed
    // comes after the summary's frame: both frames are written.
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    EXPECT_EQ(std::string::npos, out.find("TutorialDirector: skipped")) << out;
    EXPECT_EQ(std::string::npos, out.find("TutorialPlay: gave up")) << out;
    size_t at = 0;
    for (int step : {1, 2, 18, 19, 3, 4, 5, 6, 8, 10, 20, 11, 13, 14, 15, 21, 17})
    {
        const size_t found = out.find("TutorialDirector: step " + std::to_string(step) + "<", at);
        ASSERT_NE(std::string::npos, found) << "step " << step << "\n" << out;
        at = found;
    }
    // Each step once: a step that came back would have run its part again (the lobby loaded twice).
    for (int step : {11, 13, 17})
        EXPECT_EQ(1u, Occurrences(out, "TutorialDirector: step " + std::to_string(step) + "<")) << "step " << step << "\n" << out;
    // The hands that did them: the keys of the keyboard scheme, and in the lobby the markers' buttons.
    for (const char* key : {"TutorialPlay: right arrow down", "TutorialPlay: up arrow down", "TutorialPlay: z down", "TutorialPlay: x down",
                            "TutorialPlay: left control down", "TutorialPlay: left shift down", "TutorialPlay: 1 down"})
        EXPECT_NE(std::string::npos, out.find(key)) << key;
    for (const char* bought : {"Shop: bought Runner", "Shop: bought the upgrade "})
        EXPECT_NE(std::string::npos, out.find(bought, out.find("TutorialDirector: step 13<"))) << bought << "\n" << out;

    // The end: the first level begins, runs to its summary, whose menu button leads to the lobby.
    const size_t completed = out.find("TutorialDirector: completed", at);
    ASSERT_NE(std::string::npos, completed) << out;
    const size_t level = out.find("GameDirector: BeginRun", completed);
    ASSERT_NE(std::string::npos, level) << out;
    const size_t summary = out.find("GameOver: run share ", level);
    ASSERT_NE(std::string::npos, summary) << out;
    const size_t menu = out.find("TutorialPlay: release at (530, 420)", summary);
    ASSERT_NE(std::string::npos, menu) << out;
    const size_t lobby = out.find("GameOver: back in the lobby", menu);
    ASSERT_NE(std::string::npos, lobby) << out;
    // The lobby's play button starts the next run.
    const size_t play = out.find("TutorialPlay: release at (375, 400)", lobby);
    ASSERT_NE(std::string::npos, play) << out;
    const size_t hud = out.find("Screens: opened Hud", play);
    ASSERT_NE(std::string::npos, hud) << out;
    EXPECT_NE(std::string::npos, out.find("GameDirector: BeginRun", hud)) << out;
    EXPECT_NE(std::string::npos, out.find("TutorialPlay: done", hud)) << out;

    // The first level's summary: its panel, its buttons' captions and the words by its numbers.
    namespace cb = contentbuilder;
    SavedFrame frame;
    ASSERT_TRUE(ReadSavedPNG(summaryPicture, frame.width, frame.height, frame.pixels)) << out;
    const float scale = std::sqrt(float(frame.width) / kReferenceWidth * float(frame.height) / kReferenceHeight);
    ASSERT_LE(SavedFrameDeviation(frame, int(cb::kGameOverPanelMarkX * scale), int(cb::kGameOverPanelMarkY * scale), cb::kGameOverPanelColour), 3)
        << "frame " << kSummaryFrame << " no longer shows the summary's panel: the content has moved it; choose another seed\n" << out;
    // The words' right part and the numbers' left part: a number drawn at the top of its rect or
    // far from its words leaves these rects without glyphs.
    const float kSummaryWordsX = cb::kGameOverFigureX - cb::kGameOverFigureWidth * 0.5f - cb::kGameOverWordsGap - 75;
    const float kSummaryFiguresX = cb::kGameOverFigureX - cb::kGameOverFigureWidth * 0.5f + 75;
    const struct
    {
        const char* what;
        float x, y, width, height;
    } summaryWords[] = {
        {"again", cb::kGameOverRestartX, cb::kGameOverButtonY, cb::kGameOverButtonWidth, cb::kGameOverButtonHeight},
        {"menu", cb::kGameOverMenuX, cb::kGameOverButtonY, cb::kGameOverButtonWidth, cb::kGameOverButtonHeight},
        // The balance's and the run's words, right-aligned up to their numbers' gap, and the numbers
        // on the same rows after them; the score line across the panel.
        {"coins", kSummaryWordsX, cb::kGameOverTotalY, 150, 50},
        {"this run", kSummaryWordsX, cb::kGameOverRunY, 150, 50},
        {"balance", kSummaryFiguresX, cb::kGameOverTotalY, 150, 50},
        {"run coins", kSummaryFiguresX, cb::kGameOverRunY, 150, 50},
        {"score", 375, cb::kGameOverScoreY, 300, 60},
    };
    for (const auto& words : summaryWords)
        EXPECT_GE(CaptionTexels(frame, words.x, words.y, words.width, words.height), 20u) << words.what;

    // The first level's run, its HUD up: nothing of the shop the tutorial went through stands in the
    // level (the display model it left on the shop's stage carried the character's badge there).
    SavedFrame levelFrame;
    ASSERT_TRUE(ReadSavedPNG(levelPicture, levelFrame.width, levelFrame.height, levelFrame.pixels)) << out;
    ASSERT_GE(CaptionTexels(levelFrame, kMenuX, kMenuY, kMenuWidth, kMenuHeight), 20u)
        << "the level's HUD is not up in frame " << kLevelFrame << ": the content has moved it; choose another seed";
    const float levelScale = std::sqrt(float(levelFrame.width) / kReferenceWidth * float(levelFrame.height) / kReferenceHeight);
    // Below the HUD's bars, above its item buttons.
    const ColourTexels badge = FindColourTexels(levelFrame, 0, int(250 * levelScale), levelFrame.width, int(1050 * levelScale), {kBadgeBlue});
    EXPECT_LT(badge.count, 50u) << "a character's badge stands in the level at (" << badge.left << ", " << badge.bottom << ")";
    std::filesystem::remove_all(folder);
}

// With the touch controls the tutorial's HUD is there from its start: the stick scheme finds every
// control it wires, and the stick, dragged by the mouse, steers the first step to its end (a drag
// of the stick, not a swipe).
TEST(GameScreensProcessTest, TheTutorialsStickDraggedByTheMouseEndsItsSteeringStep)
{
    const std::filesystem::path folder = FreshTestFolder("tutorial-stick");
    const PlayerRun run = RunShellCommand("VELTO_GAME_LOG=1 VELTO_GAME_CONTROLS=touch VELTO_TUTORIAL_PLAY_HANDS=stick " +
                                          PlayerShellPrefix((folder / "home").string(), false) + " --resolution-scale " + kTextScreenScale + " --bundle '" + VELTO_GAME_TUTORIAL_PLAY_BUNDLE +
                                          "' --frames 2000");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    const size_t setUp = out.find("Controls: stick controls set up");
    ASSERT_NE(std::string::npos, setUp) << out;
    const size_t wiring = out.rfind("Controls: screen dpi", setUp);
    ASSERT_NE(std::string::npos, wiring) << out;
    EXPECT_EQ(std::string::npos, out.substr(wiring, setUp - wiring).find("Controls: the HUD has no ")) << out;
    EXPECT_EQ(std::string::npos, out.find("Controls: no HUD")) << out;

    const size_t first = out.find("TutorialDirector: step 1<");
    ASSERT_NE(std::string::npos, first) << out;
    const size_t pressed = out.find("TutorialPlay: press at ", first);
    ASSERT_NE(std::string::npos, pressed) << out;
    const size_t second = out.find("TutorialDirector: step 2<", pressed);
    ASSERT_NE(std::string::npos, second) << out;
    EXPECT_EQ(std::string::npos, out.substr(first, second - first).find("Controls: swipe starts")) << out;
    EXPECT_EQ(std::string::npos, out.substr(0, second).find("TutorialPlay: right arrow down")) << out;
    EXPECT_NE(std::string::npos, out.find("TutorialPlay: the stick steered", second)) << out;
    std::filesystem::remove_all(folder);
}

// The pause screen, opened by P in a run played by the keys (--driver RunInput, its keys stretch):
// its panel and its two buttons with their captions in the saved frame.
TEST(GameScreensProcessTest, PDuringARunShowsThePauseScreenWithItsCaptionedButtons)
{
    const std::filesystem::path folder = FreshTestFolder("game-pause");
    const std::string picture = (folder / "pause.png").string();
    const PlayerRun run = RunShellCommand("VELTO_GAME_LOG=1 VELTO_RUN_INPUT_HANDS=keys env -u VELTO_GAME_CONTROLS " +
                                          PlayerShellPrefix((folder / "home").string(), false) + " --resolution-scale " + kTextScreenScale + " --bundle '" + VELTO_GAME_RUN_INPUT_BUNDLE +
                                          "' --frames 4000 --save-frame " + std::to_string(kPauseFrame) + " '" + picture + "'");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    const size_t pressed = out.find("RunInput: p down");
    ASSERT_NE(std::string::npos, pressed) << out;
    const size_t opened = out.find("Screens: opened Pause", pressed);
    ASSERT_NE(std::string::npos, opened) << out;
    ASSERT_NE(std::string::npos, out.find("RunInput: done", opened)) << out;

    namespace cb = contentbuilder;
    // The panel's colour beside its buttons: the frame is the pause screen's.
    SavedFrame frame;
    ASSERT_TRUE(ReadSavedPNG(picture, frame.width, frame.height, frame.pixels)) << out;
    const float scale = std::sqrt(float(frame.width) / kReferenceWidth * float(frame.height) / kReferenceHeight);
    ASSERT_LE(SavedFrameDeviation(frame, int((cb::kPausePanelX - cb::kPausePanelWidth / 2 + 20) * scale), int(cb::kPausePanelY * scale),
                                  cb::kContinuePanelColour),
              3)
        << "frame " << kPauseFrame << " no longer shows the pause screen's panel: the content has moved it; choose another seed\n" << out;
    EXPECT_GE(CaptionTexels(frame, cb::kPauseResumeX, cb::kPauseButtonY, cb::kPauseButtonWidth, cb::kPauseButtonHeight), 20u) << "resume";
    EXPECT_GE(CaptionTexels(frame, cb::kPauseMenuX, cb::kPauseButtonY, cb::kPauseButtonWidth, cb::kPauseButtonHeight), 20u) << "menu";
    std::filesystem::remove_all(folder);
}

// The menus by the keyboard (--driver RunInput, its menu hands): in the lobby, after a click on its
// shop button, Escape goes back from the shop to the lobby; the down arrow moves the selection from
// the play button to the run's setup, Return opens that screen (its equipped bar's open place, empty,
// in the run's open slot colour), and Return on its play button starts the run.
TEST(GameScreensProcessTest, EscapeLeavesTheShopAndTheArrowsAndReturnStartARunFromTheLobby)
{
    const std::filesystem::path folder = FreshTestFolder("game-menu-keys");
    const std::string picture = (folder / "setup.png").string();
    const PlayerRun run = RunShellCommand("VELTO_GAME_LOG=1 VELTO_RUN_INPUT_HANDS=menu env -u VELTO_GAME_CONTROLS " +
                                          PlayerShellPrefix((folder / "home").string(), false) + " --resolution-scale " + kTextScreenScale + " --bundle '" + VELTO_GAME_RUN_INPUT_BUNDLE +
                                          "' --frames 3000 --save-frame " + std::to_string(kSetupFrame) + " '" + picture + "'");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    const size_t shop = out.find("Screens: opened Shop", out.find("RunInput: release at (100, 1250)"));
    ASSERT_NE(std::string::npos, shop) << out;
    const size_t escape = out.find("RunInput: escape down", shop);
    ASSERT_NE(std::string::npos, escape) << out;
    const size_t back = out.find("Screens: opened Menu", escape);
    ASSERT_NE(std::string::npos, back) << out;
    const size_t down = out.find("RunInput: down arrow down", back);
    ASSERT_NE(std::string::npos, down) << out;
    // Nothing opened between the lobby's return and the arrow: the arrow only moved the selection.
    EXPECT_EQ(std::string::npos, out.substr(back + 1, down - back).find("Screens: opened ")) << out;
    const size_t setup = out.find("Screens: opened Inventory", out.find("RunInput: return down", down));
    ASSERT_NE(std::string::npos, setup) << out;
    const size_t play = out.find("RunInput: return down", setup);
    ASSERT_NE(std::string::npos, play) << out;
    const size_t hud = out.find("Screens: opened Hud", play);
    ASSERT_NE(std::string::npos, hud) << out;
    EXPECT_NE(std::string::npos, out.find("GameDirector: BeginRun", hud)) << out;
    EXPECT_NE(std::string::npos, out.find("RunInput: done", hud)) << out;

    // The run's setup in its saved frame, its first slot shown: the item's picture there is as wide
    // as it is high, a disc and not an oval.
    SavedFrame frame;
    ASSERT_TRUE(ReadSavedPNG(picture, frame.width, frame.height, frame.pixels)) << out;
    const float scale = std::sqrt(float(frame.width) / kReferenceWidth * float(frame.height) / kReferenceHeight);
    // The slot row's left half (the first slot stands at its left end).
    const ColourTexels disc = FindColourTexels(frame, 0, int(500 * scale), int(375 * scale), int(850 * scale), {kItemDiscRim, kItemDiscCentre});
    ASSERT_GE(disc.count, 200u) << "frame " << kSetupFrame << " no longer shows the run's setup with its first slot: the content has moved it; choose another seed\n" << out;
    const float width = float(disc.right - disc.left + 1), height = float(disc.top - disc.bottom + 1);
    EXPECT_NEAR(1.0f, width / height, 0.08f) << "the first slot's picture is " << width << " by " << height;
    // The equipped bar's open place, empty on a fresh save: in the run's open slot colour all over,
    // at its edge and at its middle (a blank white square read as a missing picture).
    namespace cb = contentbuilder;
    const float placeMiddleY = cb::kInventoryPlacesY + cb::kInventoryPlaceSize * 0.5f;
    for (const float x : {cb::kInventoryPlacesX + 5, cb::kInventoryPlacesX + cb::kInventoryPlaceSize * 0.5f})
        EXPECT_LE(SavedFrameDeviation(frame, int(x * scale), int(placeMiddleY * scale), cb::kHudUnlockedSlotColour), 3) << "the open place at " << x;
    std::filesystem::remove_all(folder);
}
