// The real player on the character bundle: the script on "Character" sets the controller's trigger,
// the Animator goes from "Idle" to "Bend", the bent bones carry the tip's marker to its new place on
// the screen, the skinned body bends with them, and the bend clip's event reaches the script.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

TEST(CharacterProcessTest, TheTriggerBendsTheCharacterAndItsClipEventReachesTheScript)
{
    const char* bundle = VELTO_TEST_BUNDLES "/CharacterScript";
    const SavedFrame straight = RunPlayerSavingFrame(bundle, 3, "character-straight");
    const SavedFrame bent = RunPlayerSavingFrame(bundle, 40, "character-bent");
    EXPECT_EQ(0, bent.run.exitCode) << bent.run.output;
    const std::string& output = bent.run.output;
    const char* const lines[] = {"CharacterScript: hasBoundPlayables True", "CharacterScript: SetTrigger Bend", "CharacterScript: OnBendEvent(7)"};
    size_t previous = 0;
    for (const char* line : lines)
    {
        EXPECT_EQ(1u, Occurrences(output, line)) << line << "\n" << output;
        const size_t at = output.find(line);
        EXPECT_TRUE(at != std::string::npos && at >= previous) << line << " out of order:\n" << output;
        previous = at != std::string::npos ? at : previous;
    }

    // The tip's places on the screen, from the script's Camera.WorldToScreenPoint: (0, 1, 0) with the
    // bones straight, the bent chain's tip (-1.14, 0.14, 0) after the bend.
    int straightX = -1, straightY = -1, bentX = -1, bentY = -1;
    ASSERT_TRUE(LoggedScreenPoint(output, "CharacterScript: ", "straight", straightX, straightY)) << output;
    ASSERT_TRUE(LoggedScreenPoint(output, "CharacterScript: ", "bent", bentX, bentY)) << output;
    for (const SavedFrame* frame : {&straight, &bent})
    {
        ASSERT_TRUE(frame->read) << frame->run.output;
        ASSERT_TRUE(bentX >= 0 && straightX < frame->width && straightY >= 0 && straightY < frame->height && bentY >= 0 && bentY < frame->height);
    }
    // Rows from the bottom up, as the screen counts them. The marker's middle shows the sample
    // texture's orange centre; where it is not, the clear colour (64, 128, 191).
    auto at = [](const SavedFrame& frame, int x, int y) { return frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)]; };
    const ColorRGBA32 startTip = at(straight, straightX, straightY), startBent = at(straight, bentX, bentY);
    const ColorRGBA32 endTip = at(bent, bentX, bentY), endOld = at(bent, straightX, straightY);
    EXPECT_TRUE(NearColour(startTip, 255, 128, 0)) << "frame 3: the marker at (0, 1, 0): " << int(startTip.r) << ", " << int(startTip.g) << ", "
                                                   << int(startTip.b);
    EXPECT_TRUE(NearColour(startBent, 64, 128, 191)) << int(startBent.r) << ", " << int(startBent.g) << ", " << int(startBent.b);
    EXPECT_TRUE(NearColour(endTip, 255, 128, 0)) << "frame 40: the marker at the bent tip: " << int(endTip.r) << ", " << int(endTip.g) << ", "
                                                 << int(endTip.b);
    EXPECT_TRUE(NearColour(endOld, 64, 128, 191)) << "the place it left: " << int(endOld.r) << ", " << int(endOld.g) << ", " << int(endOld.b);
}

namespace
{
    // Where a world point lands on the saved picture (rows from the bottom up): the bundle's "Main
    // Camera" stands at (0, 0, -5) looking along +Z with the default vertical field of view of 60
    // degrees over the picture's aspect.
    void CharacterScreenPoint(const SavedFrame& frame, float x, float y, float z, int& column, int& row)
    {
        const float distance = z + 5.0f, halfHeight = distance * std::tan(30.0f * float(M_PI) / 180.0f);
        const float halfWidth = halfHeight * float(frame.width) / float(frame.height);
        column = int(std::lround((x / halfWidth + 1.0f) * 0.5f * float(frame.width)));
        row = int(std::lround((y / halfHeight + 1.0f) * 0.5f * float(frame.height)));
    }

    // The entries the engine's log printed (each followed by its "(Filename: <file> Line: <n>)" line)
    // other than the scripts' own Debug.Log lines and the class-table lines naming managed classes or
    // methods the player's images do not have yet.
    std::vector<std::string> CharacterEngineLogEntries(const std::string& output)
    {
        const std::regex classTableLine(R"(Unable to find (type|method [A-Za-z_]\w* in) \[[\w.]+\.dll\][A-Za-z_][\w.+/`]*)");
        std::vector<std::string> lines, entries;
        std::istringstream text(output);
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const std::string& place = lines[i];
            if (place.rfind("(Filename: ", 0) != 0 || place.rfind("(Filename: Runtime/Export/Debug.bindings Line: ", 0) == 0)
                continue;
            const std::string message = i >= 2 ? lines[i - 2] : std::string();
            if (place.find("Runtime/Scripting/ScriptingLookup.cpp Line: ") == std::string::npos || !std::regex_match(message, classTableLine))
                entries.push_back(message + " " + place);
        }
        return entries;
    }
}

// The body, a cylinder skinned to the three bones, stands straight over (0, 0.6, 0) in frame 3; bent,
// it leaves that place to the clear colour and lies along the last bone over (-0.80, 0.14, 0). Without
// bone Transforms the Animator's skeleton gives it the same matrices: the same pixels.
TEST(CharacterProcessTest, TheSkinnedBodyBendsWithTheBonesAndWithTheAnimatorsSkeleton)
{
    struct Pictures
    {
        SavedFrame straight, bent;
    };
    std::vector<Pictures> runs;
    for (const char* name : {"CharacterScript", "OptimizedCharacterScript"})
    {
        SCOPED_TRACE(name);
        const std::string bundle = std::string(VELTO_TEST_BUNDLES "/") + name;
        Pictures pictures{RunPlayerSavingFrame(bundle, 3, std::string(name) + "-body-straight"),
                          RunPlayerSavingFrame(bundle, 40, std::string(name) + "-body-bent")};
        for (const SavedFrame* frame : {&pictures.straight, &pictures.bent})
        {
            EXPECT_EQ(0, frame->run.exitCode) << frame->run.output;
            EXPECT_EQ(std::vector<std::string>(), CharacterEngineLogEntries(frame->run.output)) << frame->run.output;
            ASSERT_TRUE(frame->read) << frame->run.output;
        }
        EXPECT_EQ(1u, Occurrences(pictures.bent.run.output, "CharacterScript: SetTrigger Bend")) << pictures.bent.run.output;
        runs.push_back(std::move(pictures));
    }

    // The body's front, 0.15 in front of the bones.
    int upX = 0, upY = 0, alongX = 0, alongY = 0;
    CharacterScreenPoint(runs[0].straight, 0.0f, 0.6f, -0.15f, upX, upY);
    CharacterScreenPoint(runs[0].straight, -0.80f, 0.14f, -0.15f, alongX, alongY);
    auto at = [](const SavedFrame& frame, int x, int y) { return frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)]; };
    auto text = [](const ColorRGBA32& c) { return std::to_string(int(c.r)) + ", " + std::to_string(int(c.g)) + ", " + std::to_string(int(c.b)); };
    for (const Pictures& pictures : runs)
    {
        ASSERT_TRUE(upX >= 0 && upX < pictures.straight.width && upY >= 0 && upY < pictures.straight.height);
        ASSERT_TRUE(alongX >= 0 && alongX < pictures.bent.width && alongY >= 0 && alongY < pictures.bent.height);
        const ColorRGBA32 straightUp = at(pictures.straight, upX, upY), bentUp = at(pictures.bent, upX, upY);
        const ColorRGBA32 straightAlong = at(pictures.straight, alongX, alongY), bentAlong = at(pictures.bent, alongX, alongY);
        EXPECT_FALSE(NearColour(straightUp, 64, 128, 191)) << "frame 3: the straight body at (0, 0.6, 0): " << text(straightUp);
        EXPECT_TRUE(NearColour(straightAlong, 64, 128, 191)) << "frame 3: nothing yet at (-0.80, 0.14, 0): " << text(straightAlong);
        EXPECT_TRUE(NearColour(bentUp, 64, 128, 191)) << "frame 40: the place the body left: " << text(bentUp);
        EXPECT_FALSE(NearColour(bentAlong, 64, 128, 191)) << "frame 40: the bent body at (-0.80, 0.14, 0): " << text(bentAlong);
    }
    for (const auto& [x, y] : {std::pair{upX, upY}, std::pair{alongX, alongY}})
        for (const auto& [transforms, optimized] : {std::pair{&runs[0].straight, &runs[1].straight}, std::pair{&runs[0].bent, &runs[1].bent}})
        {
            const ColorRGBA32 expected = at(*transforms, x, y), got = at(*optimized, x, y);
            EXPECT_TRUE(NearColour(got, expected.r, expected.g, expected.b))
                << "optimized at " << x << "," << y << ": " << text(got) << " against " << text(expected);
        }
}
