// The shipped game (build/GameBundle) as a person plays its HUD, headless at the tests' frame time and
// seed, driven by the player's --input-script alone and read by its words, its frames and its log:
// the special gun's key fires a shot that shows on the track and takes one from the HUD's special
// count, and with the count at 0 the key fires nothing; under the touch scheme a tap on an item's
// slot uses the item and is no swipe, and a tap on each of the HUD's other buttons (the second gun,
// the special gun, fire and the pause) does what the button says, none read as a swipe.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "Testing/ContentBuilder/Game/GameContentHud.h"

namespace
{
    namespace cb = contentbuilder;

    // The layout's reference screen, whose points the HUD's places are given in (from the bottom left).
    constexpr float kLayoutWidth = 750, kLayoutHeight = 1334;

    // A layout point as the script's fractions of the screen from the top left.
    std::string ScriptPoint(float x, float y) { return std::to_string(x / kLayoutWidth) + " " + std::to_string(1.0f - y / kLayoutHeight); }

    // The shipped game on the tests' text screen with the game's log on and the control scheme chosen;
    // the game's cameras at the scale the swipe tests' pictures are read at.
    PlayerRun PlayHud(const std::filesystem::path& folder, const std::string& script, const char* controls, const char* sceneScale, int frames)
    {
        setenv(GameLog::kSwitchVariable, "1", 1);
        setenv("VELTO_GAME_CONTROLS", controls, 1);
        PlayerRun run = RunPlayerWithInputScript(VELTO_GAME_BUNDLE, script, folder,
                                                 {"--screen", kTextScreenSize, "--resolution-scale", sceneScale, "--frames", std::to_string(frames)});
        unsetenv(GameLog::kSwitchVariable);
        unsetenv("VELTO_GAME_CONTROLS");
        return run;
    }

    // The figure under the HUD's "Special" (the rightmost of the words: the touch scheme's button
    // says it too); empty without one.
    std::string SpecialCount(const std::vector<ScriptedText>& listing)
    {
        const ScriptedText* word = nullptr;
        for (const ScriptedText& text : listing)
            if (text.words == cb::RunCaptions::kSpecial && (word == nullptr || text.x > word->x))
                word = &text;
        if (word == nullptr)
            return "";
        for (const ScriptedText& text : listing)
            if (&text != word && std::abs(text.CentreX() - word->CentreX()) < 0.02f && text.y >= word->y + word->height - 0.005f &&
                text.y < word->y + word->height + 0.05f)
                return text.words;
        return "";
    }

    // The laser bolt's red on the track ahead of the runner, between it and the horizon (dimmed by
    // the distance: red well above green and blue): its pixels in the saved frame.
    int RedAhead(const std::string& file)
    {
        int width = 0, height = 0;
        std::vector<ColorRGBA32> pixels;
        if (!ReadSavedPNG(file, width, height, pixels))
            return -1;
        int red = 0;
        for (int y = int(0.30f * float(height)); y < int(0.52f * float(height)); ++y)
            for (int x = int(0.42f * float(width)); x < int(0.58f * float(width)); ++x)
            {
                const ColorRGBA32& p = pixels[size_t(height - 1 - y) * size_t(width) + size_t(x)];
                red += int(p.r) > int(p.g) + 60 && int(p.r) > int(p.b) + 60 ? 1 : 0;
            }
        return red;
    }

    const char* const kSkipToTheLobby = "wait-text Skip within 900\nclick-text Skip\nwait-text PLAY within 900\nwait-frames 10\n";
}

// The special gun in the first level's run, by the keyboard: the fresh save's one special round shown
// under "Special"; Left Alt fires a bolt seen on the track ahead and the count reads 0; pressed again
// a second later, nothing leaves and the count stays 0.
TEST(GameHudButtonsProcessTest, TheSpecialKeyFiresAShotSeenAndCountedAndNothingWithNoneLeft)
{
    const std::filesystem::path folder = FreshTestFolder("hud-buttons-special");
    const std::string before = (folder / "before.png").string(), shot = (folder / "shot.png").string(), none = (folder / "none.png").string();
    const std::string script = std::string(kSkipToTheLobby) +
                               "click-text PLAY\nwait-log GameDirector: BeginRun within 900\nwait-frames 30\ntexts\nsave-frame " + before +
                               "\nkey Left Alt\nsave-frame " + shot +
                               "\nwait-frames 20\ntexts\nwait-frames 40\nkey Left Alt\nsave-frame " + none + "\nwait-frames 20\ntexts\nquit\n";
    const PlayerRun run = PlayHud(folder, script, "keyboard", "0.35", 3000);
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(out);
    ASSERT_EQ(3u, listings.size()) << out;
    EXPECT_EQ("1", SpecialCount(listings[0])) << out;
    EXPECT_EQ("0", SpecialCount(listings[1])) << out;
    EXPECT_EQ("0", SpecialCount(listings[2])) << out;
    // Both presses taken, one shot: the second finds no round.
    EXPECT_EQ(2u, Occurrences(out, "Player: special")) << out;
    EXPECT_EQ(1u, Occurrences(out, "Weapon: special shot, 0 left")) << out;
    EXPECT_EQ(1u, Occurrences(out, "Weapon: no special rounds left")) << out;
    // The shot seen: red ahead of the runner after the first press, none before it or after the second.
    EXPECT_EQ(0, RedAhead(before));
    EXPECT_GT(RedAhead(shot), 20);
    EXPECT_EQ(0, RedAhead(none));
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);
}

// The touch scheme (on a desktop the left button is a finger) in the first level's run with the Boost
// bought and fitted: a tap of 0.14 s on its slot uses it; taps on the second gun's, the special gun's
// and the fire button raise their presses; a tap on the pause button opens the pause. No tap starts a
// swipe.
TEST(GameHudButtonsProcessTest, EveryHudButtonAnswersATapAndNoTapIsASwipe)
{
    const std::filesystem::path folder = FreshTestFolder("hud-buttons-touch");
    struct Tap
    {
        const char* button;
        float x, y;
        const char* answer;
    };
    const Tap taps[] = {
        {"Item 1", cb::kHudItemFrameX[0], cb::kHudItemFrameY, "ActiveItems: use Boost"},
        {"Gun", cb::kHudActionX[1], cb::kHudActionY[1], "Player: second gun"},
        {"Special", cb::kHudActionX[2], cb::kHudActionY[2], "Player: special"},
        {"Fire", cb::kHudActionX[0], cb::kHudActionY[0], "Player: fire"},
        {"Pause", cb::kHudPauseButtonX, cb::kHudTopBarY, "Screens: opened Pause"},
    };
    std::string script = std::string(kSkipToTheLobby) +
                         "click-text Run setup\nwait-text Items for the run within 300\nwait-frames 10\nclick-text 200\n"
                         "wait-log Inventory: equipped Boost within 300\nwait-frames 10\nclick-text Play\nwait-log GameDirector: BeginRun within 900\n"
                         "wait-frames 40\n";
    for (const Tap& tap : taps)
        script += "touch-down " + ScriptPoint(tap.x, tap.y) + "\nwait-frames 7\ntouch-up\nwait-frames 10\n";
    script += "quit\n";
    const PlayerRun run = PlayHud(folder, script, "touch", kTextScreenScale, 3000);
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    ASSERT_NE(std::string::npos, out.find("Controls: stick controls set up")) << out;
    // Each tap's answer between its finger's going down and the next tap's.
    size_t at = out.find("GameDirector: BeginRun");
    ASSERT_NE(std::string::npos, at) << out;
    for (size_t i = 0; i < std::size(taps); ++i)
    {
        SCOPED_TRACE(taps[i].button);
        const size_t down = out.find(": touch-down ", at);
        ASSERT_NE(std::string::npos, down) << out;
        const size_t next = out.find(": touch-down ", down + 1);
        const std::string tapped = out.substr(down, next == std::string::npos ? std::string::npos : next - down);
        EXPECT_NE(std::string::npos, tapped.find(taps[i].answer)) << tapped;
        EXPECT_EQ(std::string::npos, tapped.find("Controls: swipe starts")) << tapped;
        EXPECT_EQ(std::string::npos, tapped.find("Player: swipe")) << tapped;
        at = down + 1;
    }
    EXPECT_EQ(1u, Occurrences(out, "ActiveItems: use Boost")) << out;
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);
}
