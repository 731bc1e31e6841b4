// The player's dynamic resolution on the game's shipped bundle, driven by an input script, headless
// at the tests' fixed frame time. At the fixed scale 0.5 the game's camera draws the scene into a
// target of half the screen's size and the look's last pass writes the whole screen: the run's first
// moments show the same HUD texts in the same places as at the full size, and the same picture up to
// the half-size scene's softer edges. On the Metal device, in each threading mode, the game runs at
// the scale with no validation failure in any frame and the same texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

namespace
{
    // The run's first frames: the runner on the track under the HUD (the tutorial's first card).
    constexpr int kShownFrame = 120;

    struct ScaledRun
    {
        PlayerRun run;
        std::vector<ScriptedText> texts;
        SavedFrame picture;
    };

    ScaledRun RunAtScale(const std::string& scale, const std::string& tag, std::vector<std::string> extra = {}, bool savePicture = true)
    {
        const std::filesystem::path folder = FreshTestFolder("dynres-" + tag);
        const std::string file = (folder / "frame.png").string();
        std::string script = "wait-frames " + std::to_string(kShownFrame - 2) + "\ntexts\n";
        if (savePicture)
            script += "save-frame " + file + "\n";
        script += "quit\n";
        extra.insert(extra.begin(), {"--resolution-scale", scale});
        ScaledRun result;
        result.run = RunPlayerWithInputScript(VELTO_GAME_BUNDLE, script, folder, extra);
        const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(result.run.output);
        if (!listings.empty())
            result.texts = listings.front();
        if (savePicture)
            result.picture.read = ReadSavedPNG(file, result.picture.width, result.picture.height, result.picture.pixels);
        std::filesystem::remove_all(folder);
        return result;
    }

    std::string Words(const std::vector<ScriptedText>& texts)
    {
        std::string all;
        for (const ScriptedText& text : texts)
            all += "'" + text.words + "' ";
        return all;
    }

    // Same words in the same order at the same places (to a thousandth of the screen).
    void ExpectSameTexts(const std::vector<ScriptedText>& expected, const std::vector<ScriptedText>& actual, const std::string& what)
    {
        ASSERT_EQ(expected.size(), actual.size()) << what << ": " << Words(expected) << "\nagainst " << Words(actual);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(expected[i].words, actual[i].words) << what;
            EXPECT_NEAR(expected[i].x, actual[i].x, 1e-3f) << what << ": " << expected[i].words;
            EXPECT_NEAR(expected[i].y, actual[i].y, 1e-3f) << what << ": " << expected[i].words;
            EXPECT_NEAR(expected[i].width, actual[i].width, 1e-3f) << what << ": " << expected[i].words;
            EXPECT_NEAR(expected[i].height, actual[i].height, 1e-3f) << what << ": " << expected[i].words;
        }
    }
}

TEST(DynamicResolutionProcessTest, AtHalfScaleTheSceneFillsTheScreenUnderTheSameHudAsAtFullSize)
{
    const ScaledRun full = RunAtScale("1", "full");
    const ScaledRun half = RunAtScale("0.5", "half");
    for (const ScaledRun* run : {&full, &half})
    {
        ASSERT_EQ(0, run->run.exitCode) << run->run.output;
        ASSERT_TRUE(run->picture.read) << run->run.output;
        ASSERT_FALSE(run->texts.empty()) << run->run.output;
        EXPECT_EQ(nullptr, FindScriptedText(run->texts, "Error")) << Words(run->texts);
    }
    ASSERT_NE(nullptr, FindScriptedText(full.texts, "Score")) << Words(full.texts);
    ExpectSameTexts(full.texts, half.texts, "the HUD at scale 0.5");

    // The pictures: the screen's size both; the half-size scene, upscaled, differs from the full-size
    // one only at edges (a scene drawn into a corner of the screen, or not upscaled, would differ
    // over most of it), and it does differ: the camera drew at the scale.
    ASSERT_EQ(full.picture.width, half.picture.width);
    ASSERT_EQ(full.picture.height, half.picture.height);
    const size_t count = full.picture.pixels.size();
    ASSERT_EQ(count, half.picture.pixels.size());
    double sum = 0;
    size_t far = 0, changed = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const ColorRGBA32& a = full.picture.pixels[i];
        const ColorRGBA32& b = half.picture.pixels[i];
        const int d = std::max({std::abs(int(a.r) - int(b.r)), std::abs(int(a.g) - int(b.g)), std::abs(int(a.b) - int(b.b))});
        sum += d;
        far += d > 48 ? 1 : 0;
        changed += d > 0 ? 1 : 0;
    }
    const double mean = sum / double(count);
    const double farShare = double(far) / double(count);
    std::printf("scale 0.5 against 1: mean largest channel difference %.2f, %.2f%% of the texels more than 48 apart, %.2f%% changed\n", mean,
                100.0 * farShare, 100.0 * double(changed) / double(count));
    EXPECT_LT(mean, 3.0);
    EXPECT_LT(farShare, 0.005);
    EXPECT_GT(changed, count / 100) << "the scene did not draw at the scale";
}

TEST(DynamicResolutionProcessTest, OnTheMetalDeviceEachThreadingModeRunsAtTheScaleWithoutValidationFailures)
{
    const ScaledRun reference = RunAtScale("1", "metal-full", {"--graphics-api", "metal"}, false);
    ASSERT_EQ(0, reference.run.exitCode) << reference.run.output;
    ASSERT_FALSE(reference.texts.empty()) << reference.run.output;
    const std::vector<std::string> modes[] = {{}, {"-force-gfx-st"}, {"-force-gfx-direct"}};
    for (const std::vector<std::string>& mode : modes)
    {
        std::vector<std::string> arguments = {"--graphics-api", "metal"};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        const std::string name = mode.empty() ? "threaded" : mode.front();
        const ScaledRun half = RunAtScale("0.5", "metal" + name, arguments, false);
        ASSERT_EQ(0, half.run.exitCode) << name << "\n" << half.run.output;
        EXPECT_EQ(size_t(0), Occurrences(half.run.output, "Metal validation")) << name;
        EXPECT_NE(size_t(0), Occurrences(half.run.output, "Metal frame " + std::to_string(kShownFrame - 1) + ":")) << name;
        EXPECT_EQ(Occurrences(half.run.output, "Metal frame "), Occurrences(half.run.output, " 0 validation failures")) << name;
        ExpectSameTexts(reference.texts, half.texts, name + " at scale 0.5");
    }
}
