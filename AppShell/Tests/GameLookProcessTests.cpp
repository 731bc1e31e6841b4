// The game's look in the real player, headless at the tests' fixed frame time, on the game's content
// with the input-only driver (--driver RunInput: it skips the tutorial, presses play in the lobby
// and holds the fire key in the run; it calls nothing of the game). Saved frames show the lobby's
// stage figure where the lobby's camera sees it, idling from one frame to the next; the runner (the
// save's character, the starter Runner) standing on the textured start of the track with its shadow cast to the
// side the sun leaves it; once the run goes on, an enemy ahead and the guns' plasma muzzle flashes; and
// the runner's death (the driver's jumps spend it until it falls): the continue offer over the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/ContentBuilder/Game/GameBundle.h"
#include "Testing/ContentBuilder/Game/GameContentEnemies.h"
#include "Testing/ContentBuilder/Game/GameContentHud.h"
#include "Testing/ContentBuilder/Game/GameContentLook.h"
#include "Testing/ContentBuilder/Game/GameUIBuilder.h"

namespace
{
    struct LookPicture
    {
        int width = 0, height = 0;
        std::vector<ColorRGBA32> pixels;
        // The pixel at (column, row counted from the top).
        const ColorRGBA32& At(int x, int yFromTop) const { return pixels[size_t(height - 1 - yFromTop) * size_t(width) + size_t(x)]; }
    };

    // The suit's red, lit or in shade: red well above green and blue.
    bool LookSuit(const ColorRGBA32& p) { return p.r > 90 && p.r > 2 * p.g && p.r > 2 * p.b; }

    // The muzzle flash's plasma between its birth and death colours: strongly blue, red well below.
    bool LookPlasma(const ColorRGBA32& p) { return p.b > 200 && int(p.b) - int(p.r) > 90 && p.g > 100; }

    // A plain grey of the track's floor (no lane line, no kerb, no figure).
    bool LookAsphalt(const ColorRGBA32& p)
    {
        const int lo = std::min({p.r, p.g, p.b}), hi = std::max({p.r, p.g, p.b});
        return hi - lo < 25 && hi < 170;
    }

    // Where a point in the camera's space (x right, y up, z ahead; vertical field of view 60
    // degrees, the camera's default) lands on a picture, in pixels from the top left.
    void LookProject(float x, float y, float z, int width, int height, float& column, float& row)
    {
        const float t = std::tan(30.0f * 3.14159265f / 180.0f);
        const float aspect = float(width) / float(height);
        column = (0.5f + 0.5f * x / (z * t * aspect)) * float(width);
        row = (0.5f - 0.5f * y / (z * t)) * float(height);
    }
}

TEST(GameLookProcessTest, TheLobbyFigureIdlesTheRunnerCastsItsShadowTheRunShowsEnemiesAndMuzzleFlashesAndTheDeathItsOffer)
{
    const std::filesystem::path folder = FreshTestFolder("game-look");
    // The lobby shows from about frame 30 to 70, the runner stands on the start before the run from
    // about 80 to 270, the run goes on from there: frames well inside each, so that a scene that
    // appears a frame or two later changes nothing.
    const std::vector<int> lobby = {45, 55}, standing = {200, 240}, run = {466, 468, 470, 472, 474, 476, 478, 480};
    std::vector<int> frames = lobby;
    frames.insert(frames.end(), standing.begin(), standing.end());
    frames.insert(frames.end(), run.begin(), run.end());
    // The runner is spent and falls some time after the driver's jumps begin (how soon depends on the
    // pick-ups the run happens to offer); the continue offer shows for 40 frames until the driver
    // answers it. The run's input script waits for the offer, saves its picture 25 frames in and
    // ends the player there: nothing after the offer is looked at.
    const std::string offer = (folder / "offer.png").string();
    const std::filesystem::path script = folder / "offer.steps";
    std::ofstream(script) << "wait-log Screens: opened Continue within 2300\nwait-frames 25\nsave-frame " << offer << "\nquit\n";
    std::string saves;
    for (int frame : frames)
        saves += " --save-frame " + std::to_string(frame) + " '" + (folder / ("frame" + std::to_string(frame) + ".png")).string() + "'";
    const PlayerRun played = RunShellCommand("VELTO_GAME_LOG=1 env -u VELTO_GAME_CONTROLS " + PlayerShellPrefix((folder / "home").string(), false) +
                                             " --bundle '" + VELTO_GAME_RUN_INPUT_BUNDLE + "' --frames 2400 --input-script '" + script.string() + "'" + saves);
    ASSERT_EQ(0, played.exitCode) << played.output;
    EXPECT_EQ(std::string::npos, played.output.find("Exception")) << played.output;
    EXPECT_NE(std::string::npos, played.output.find("Lobby: selected level ")) << played.output;
    EXPECT_NE(std::string::npos, played.output.find("GameDirector: BeginRun")) << played.output;
    auto picture = [&folder](int frame) {
        LookPicture p;
        EXPECT_TRUE(ReadSavedPNG((folder / ("frame" + std::to_string(frame) + ".png")).string(), p.width, p.height, p.pixels)) << frame;
        return p;
    };

    // The lobby: the stage figure's torso where the lobby's camera sees it, in the suit's red; its
    // arms and head sway between the two frames.
    {
        const LookPicture a = picture(lobby[0]), b = picture(lobby[1]);
        ASSERT_FALSE(a.pixels.empty());
        ASSERT_FALSE(b.pixels.empty());
        using namespace contentbuilder;
        float column = 0, row = 0;
        LookProject(kLobbyFigurePosition[0] - kLobbyCameraPosition[0], kLobbyFigurePosition[1] + kRunnerTorsoCentreY * kLobbyFigureScale - kLobbyCameraPosition[1],
                    kLobbyFigurePosition[2] - kLobbyCameraPosition[2], a.width, a.height, column, row);
        int suit = 0;
        for (int y = int(row) - 10; y <= int(row) + 10; ++y)
            for (int x = int(column) - 10; x <= int(column) + 10; ++x)
                suit += LookSuit(a.At(x, y)) ? 1 : 0;
        EXPECT_GT(suit, 400) << "the stage figure's torso at " << column << "," << row;
        int moved = 0;
        for (int y = int(row) - 120; y <= int(row) + 80; ++y)
            for (int x = int(column) - 110; x <= int(column) + 110; ++x)
            {
                const ColorRGBA32 &p = a.At(x, y), &q = b.At(x, y);
                moved += std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > 30 ? 1 : 0;
            }
        EXPECT_GT(moved, 20) << "the stage figure stands still";
    }

    // Standing on the start: the runner (the save's character, the red Runner the lobby granted, in
    // the lower middle of the picture) and the
    // track beside it darker on the side the sun's shadow falls to (the sun shines towards -x, the
    // picture's left) than on the other side, at the same rows.
    for (int frame : standing)
    {
        const LookPicture p = picture(frame);
        ASSERT_FALSE(p.pixels.empty()) << frame;
        long sumX = 0, sumY = 0, count = 0;
        for (int y = p.height / 2; y < p.height * 7 / 8; ++y)
            for (int x = p.width / 4; x < p.width * 3 / 4; ++x)
                if (LookSuit(p.At(x, y)))
                {
                    sumX += x;
                    sumY += y;
                    ++count;
                }
        ASSERT_GT(count, 300) << "no runner in frame " << frame;
        const int cx = int(sumX / count), cy = int(sumY / count);
        ASSERT_LT(contentbuilder::kLevelSunYaw, 0.0f);
        // The brightness of the asphalt's pixels in a band of columns at the runner's rows.
        auto asphalt = [&p, cy](int from, int to) {
            std::vector<double> light;
            for (int y = cy - 40; y <= cy + 120; ++y)
                for (int x = std::max(0, from); x < std::min(p.width, to); ++x)
                    if (LookAsphalt(p.At(x, y)))
                    {
                        const ColorRGBA32& c = p.At(x, y);
                        light.push_back((c.r + c.g + c.b) / 3.0);
                    }
            return light;
        };
        std::vector<double> shadedSide = asphalt(cx - 170, cx - 60), litSide = asphalt(cx + 60, cx + 170);
        ASSERT_FALSE(litSide.empty()) << frame;
        std::nth_element(litSide.begin(), litSide.begin() + litSide.size() / 2, litSide.end());
        const double lit = litSide[litSide.size() / 2];
        // The shadow: asphalt well below the lit asphalt's level, on the shadow's side only.
        const auto dark = [lit](const std::vector<double>& side) { return std::count_if(side.begin(), side.end(), [lit](double v) { return v < lit * 0.7; }); };
        const long shaded = long(dark(shadedSide)), alsoShaded = long(dark(litSide));
        EXPECT_GT(shaded, 200) << "no shadow beside the runner in frame " << frame << " (lit asphalt at " << lit << ")";
        EXPECT_LT(alsoShaded * 4, shaded) << "dark asphalt on the lit side in frame " << frame;
    }

    // The run: the first test enemy's own colour (drawn unlit) ahead, and the plasma of a muzzle
    // flash near the runner's guns in the frames that catch one (the guns fire every few frames).
    int enemyFrames = 0, flashFrames = 0;
    for (int frame : run)
    {
        const LookPicture p = picture(frame);
        ASSERT_FALSE(p.pixels.empty()) << frame;
        int enemy = 0, plasma = 0, plasmaAhead = 0;
        for (int y = p.height / 8; y < p.height * 7 / 8; ++y)
            for (int x = 0; x < p.width; ++x)
            {
                const ColorRGBA32& c = p.At(x, y);
                const contentbuilder::TexelColour hover = contentbuilder::kTestHoverColour;
                enemy += NearColour(c, hover.r, hover.g, hover.b) ? 1 : 0;
                plasma += y > p.height / 2 && LookPlasma(c) ? 1 : 0;
                // The track between the horizon and the guns: a flash's few particles stay at the
                // muzzles, so no plasma reaches up the track (as quads joined across particles would).
                plasmaAhead += y >= p.height / 5 && y < p.height * 9 / 20 && LookPlasma(c) ? 1 : 0;
            }
        enemyFrames += enemy >= 6 ? 1 : 0;
        flashFrames += plasma >= 20 ? 1 : 0;
        EXPECT_LE(plasmaAhead, 5) << "plasma strips up the track in frame " << frame;
    }
    // At the test's seed the enemy stands ahead in all eight frames, and six of them catch a flash.
    EXPECT_EQ(8, enemyFrames) << "the enemy ahead";
    EXPECT_EQ(6, flashFrames) << "the muzzle flashes";

    // The death: the runner down with its extra life left, and in a later frame the continue offer
    // where its layout puts it (points in the reference screen's units, from the bottom left, on a
    // picture of that size): its panel's own colour between the caption and the buttons, the accept
    // button's green turned to the gold of its selection and the decline button's red.
    EXPECT_NE(std::string::npos, played.output.find("Player: down, continue offered")) << played.output;
    {
        using namespace contentbuilder;
        // The share of a box's pixels (centre and size in layout units) within tolerance of the colour.
        auto share = [](const LookPicture& p, float cx, float cy, float w, float h, const int* colour, int tolerance) {
            int near = 0, all = 0;
            for (int y = int(cy - h / 2); y < int(cy + h / 2); ++y)
                for (int x = int(cx - w / 2); x < int(cx + w / 2); ++x)
                {
                    const ColorRGBA32& c = p.At(x, p.height - 1 - y);
                    near += std::abs(c.r - colour[0]) <= tolerance && std::abs(c.g - colour[1]) <= tolerance && std::abs(c.b - colour[2]) <= tolerance ? 1 : 0;
                    ++all;
                }
            return all > 0 ? double(near) / double(all) : 0.0;
        };
        LookPicture p;
        ASSERT_TRUE(ReadSavedPNG(offer, p.width, p.height, p.pixels)) << played.output;
        ASSERT_EQ(750, p.width);
        ASSERT_EQ(1334, p.height);
        // Between the buttons' tops and the caption's bottom, inside the panel's sides.
        const float between = (kContinueButtonY + kContinueButtonHeight / 2 + kContinuePanelY + 120 - 40) / 2;
        EXPECT_GE(share(p, kContinuePanelX, between, kContinuePanelWidth - 40, 80, kContinuePanelColour, 3), 0.95) << "the continue offer's panel";
        // Each button's two ends, beside its caption; the accept button is the one the offer
        // selects, in the highlight's colours.
        int accept[3];
        GameHighlightedColour(kGameOverRestartColour, accept);
        for (const float side : {-1.0f, 1.0f})
        {
            const float end = side * (kContinueButtonWidth / 2 - 25);
            EXPECT_GT(share(p, kContinueAcceptX + end, kContinueButtonY, 30, kContinueButtonHeight * 0.6f, accept, 12), 0.9) << "the accept button";
            EXPECT_GT(share(p, kContinueDeclineX + end, kContinueButtonY, 30, kContinueButtonHeight * 0.6f, kGameOverMenuColour, 12), 0.9)
                << "the decline button";
        }
    }
    std::filesystem::remove_all(folder);
}
