// The real player on the game's shipped bundle (build/GameBundle), headless and driven only by its
// --input-script: on a fresh home the first start's tutorial shows its skip button and steer hint,
// holding the right arrow key moves the tutorial on to its next hint, a click on "Skip" leads to the
// lobby, whose texts and displayed picture the script reads. That run's screen is the text
// screen (kTextScreenArguments, half the virtual screen's size): the canvases scale with it, and so the texts' places as
// fractions of the screen and the picture's colours are those of the full size. A wait that is never met ends the player
// with exit code 3, and a script that does not read ends it before the engine starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/ContentBuilder/Game/GameContentMenu.h"
#include "Testing/ContentBuilder/Game/GameUIBuilder.h"

namespace
{
    // Each rectangle lies on the screen and has a size.
    void ExpectOnScreen(const ScriptedText& text)
    {
        EXPECT_GE(text.x, 0.0f) << text.words;
        EXPECT_GE(text.y, 0.0f) << text.words;
        EXPECT_GT(text.width, 0.0f) << text.words;
        EXPECT_GT(text.height, 0.0f) << text.words;
        EXPECT_LE(text.x + text.width, 1.0f) << text.words;
        EXPECT_LE(text.y + text.height, 1.0f) << text.words;
    }
}

TEST(InputScriptProcessTest, TheFirstStartsTutorialIsSteeredByKeysAndSkippedByAClickToTheLobby)
{
    const std::filesystem::path folder = FreshTestFolder("input-script-tutorial");
    const std::string frame = (folder / "lobby.png").string();
    const std::string script =
        "# the first start: the tutorial's first hint\n"
        "wait-text Skip\n"
        "wait-text Steer: hold Left or Right within 600\n"
        "texts\n"
        "hold Right 30\n"
        "wait-text Climb and dive within 300\n"
        "click-text Skip\n"
        "wait-text PLAY within 900\n"
        "wait-frames 5\n"
        "texts\n"
        "save-frame " + frame + "\n"
        "quit\n";
    const PlayerRun run = RunPlayerWithInputScript(VELTO_GAME_BUNDLE, script, folder,
                                                   {"--frame-time", "0.0333", "--frames", "4000", "--screen", kTextScreenSize, "--resolution-scale", kTextScreenScale});
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("-> screen 375 x 667, orientation 1 (headless)\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Input script: step 1: wait-text Skip\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Input script: step 11: quit\n")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("timed out")) << run.output;

    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(run.output);
    ASSERT_EQ(2u, listings.size()) << run.output;
    // The tutorial: the skip button at the top right, the steer hint across the top.
    const ScriptedText* skip = FindScriptedText(listings[0], "Skip");
    const ScriptedText* steer = FindScriptedText(listings[0], "Steer: hold Left or Right");
    ASSERT_NE(nullptr, skip) << run.output;
    ASSERT_NE(nullptr, steer) << run.output;
    EXPECT_GT(skip->CentreX(), 0.5f);
    EXPECT_LT(skip->CentreY(), 0.25f);
    EXPECT_LT(steer->CentreY(), 0.5f);
    EXPECT_EQ(nullptr, FindScriptedText(listings[0], "PLAY")) << run.output;
    for (const ScriptedText& text : listings[0])
        ExpectOnScreen(text);
    // The lobby: the level's title above its play button, below it the pre-run screen's, and
    // nothing of the tutorial.
    const ScriptedText* play = FindScriptedText(listings[1], "PLAY");
    const ScriptedText* title = FindScriptedText(listings[1], "Timed Run");
    const ScriptedText* setup = FindScriptedText(listings[1], "Run setup");
    ASSERT_NE(nullptr, play) << run.output;
    ASSERT_NE(nullptr, title) << run.output;
    ASSERT_NE(nullptr, setup) << run.output;
    EXPECT_LT(title->CentreY(), play->CentreY());
    EXPECT_LT(play->CentreY(), setup->CentreY());
    EXPECT_NEAR(0.5f, play->CentreX(), 0.05f);
    EXPECT_EQ(nullptr, FindScriptedText(listings[1], "Skip")) << run.output;
    EXPECT_EQ(nullptr, FindScriptedText(listings[1], "Steer")) << run.output;
    for (const ScriptedText& text : listings[1])
        ExpectOnScreen(text);

    // The saved picture is the lobby's: beside its caption, the play button shows its green, turned
    // most of the way to the highlight gold, as the lobby's focus selects it.
    SavedFrame saved;
    saved.read = ReadSavedPNG(frame, saved.width, saved.height, saved.pixels);
    ASSERT_TRUE(saved.read) << run.output;
    EXPECT_EQ(375, saved.width);
    EXPECT_EQ(667, saved.height);
    // Rows run from the bottom up; the button's caption sits in its middle, so a point beside it.
    const int column = int((play->x + play->width * 0.1f) * float(saved.width));
    const int row = int((1.0f - play->CentreY()) * float(saved.height));
    int selected[3];
    contentbuilder::GameHighlightedColour(contentbuilder::kLobbyPlayColour, selected);
    EXPECT_LE(SavedFrameDeviation(saved, column, row, selected), 3);
    std::filesystem::remove_all(folder);
}

TEST(InputScriptProcessTest, AWaitThatIsNeverMetEndsThePlayerWithExitCodeThreeAndItsLine)
{
    const std::filesystem::path folder = FreshTestFolder("input-script-timeout");
    const PlayerRun run = RunPlayerWithInputScript(VELTO_GAME_BUNDLE, "wait-frames 2\nwait-text No such caption within 4\nquit\n", folder,
                                                   {"--frame-time", "0.0333", "--frames", "100"});
    EXPECT_EQ(3, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Input script: step 2 timed out: wait-text No such caption within 4\n")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Input script: step 3:")) << run.output;
    std::filesystem::remove_all(folder);
}

TEST(InputScriptProcessTest, AScriptThatDoesNotReadEndsThePlayerBeforeTheEngineStarts)
{
    const std::filesystem::path folder = FreshTestFolder("input-script-bad");
    const PlayerRun bad = RunPlayerWithInputScript(VELTO_GAME_BUNDLE, "wait-frames 2\n\nclick 0.5 2\n", folder);
    EXPECT_EQ(2, bad.exitCode) << bad.output;
    const std::string file = (folder / "input-script.txt").string();
    EXPECT_NE(std::string::npos, bad.output.find("the input script '" + file + "' has a problem at line 3: a point needs two fractions from 0 to 1, not '0.5 2'"))
        << bad.output;
    EXPECT_EQ(std::string::npos, bad.output.find("applicationDidFinishLaunching")) << bad.output;

    const PlayerRun missing = RunPlayer({"--bundle", VELTO_GAME_BUNDLE, "--input-script", (folder / "none.txt").string()}, (folder / "home").string());
    EXPECT_EQ(2, missing.exitCode) << missing.output;
    EXPECT_NE(std::string::npos, missing.output.find("the input script '" + (folder / "none.txt").string() + "' does not exist")) << missing.output;
    std::filesystem::remove_all(folder);
}
