// The lobby's, the options' and the statistics' screens of the shipped game bundle read and used by
// a person's hands only: the real player, headless (750 x 1334, or the text screen where only the
// words are read) at the tests' fixed frame time,
// driven by its input script (keys, clicks, drags) on a fresh home whose tutorial the script skips.
// The tests read the words the screens show, the frames they save and, after the run, the save the
// options' Close wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <ostream>
#include <regex>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "AppShell/Tests/GameCarefulHands.h"
#include "AppShell/Tests/GameTextChecks.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "Testing/ContentBuilder/Game/GameContentMenu.h"
#include "Testing/ContentBuilder/Game/GameContentOptions.h"
#include "Testing/ContentBuilder/Game/GameContentShop.h"
#include "Testing/ContentBuilder/Game/GameContentUI.h"

namespace
{
    using namespace contentbuilder;

    // The layout's reference screen, which the headless screen matches (the canvas scales by 1).
    constexpr float kReferenceWidth = 750, kReferenceHeight = 1334;
    // The options' switches (their centres, from the bottom left) and the music knob's dial.
    constexpr float kSwitchX = kOptionsSwitchX, kFirstSwitchY = kOptionsFirstRowY, kSwitchStep = kOptionsRowStep;
    constexpr float kKnobY = kOptionsKnobY, kMusicKnobX = kOptionsKnobX[0];

    // A layout point as the script's fractions of the screen from the top left.
    std::string Point(float x, float y)
    {
        std::ostringstream text;
        text << x / kReferenceWidth << ' ' << 1.0f - y / kReferenceHeight;
        return text.str();
    }
    std::string SwitchPoint(int index) { return Point(kSwitchX, kFirstSwitchY - kSwitchStep * float(index)); }
    constexpr int kExtra = 0, kTilt = 1, kQuality = 4;

    // The first steps of every test: the fresh save's tutorial skipped, the lobby shown.
    const char* const kToTheLobby = "wait-text Skip\nclick-text Skip\nwait-text " "PLAY" "\nwait-frames 10\n";

    struct ScriptRun
    {
        PlayerRun run;
        std::vector<std::vector<ScriptedText>> texts;  // every "texts" step's listing
        std::string preferences;                       // the stored preferences after the run
    };

    // Runs the shipped bundle for at most the frames with the script, in the folder's fresh home, the
    // machine's own control scheme chosen (no override). The game's cameras draw at the text
    // screen's scale (kTextScreenScale): what the tests read are the screens' texts and controls,
    // which stay at the screen's size.
    ScriptRun RunScript(const std::filesystem::path& folder, const std::string& script, int frames, std::vector<std::string> arguments = {})
    {
        unsetenv("VELTO_GAME_CONTROLS");
        setenv(GameLog::kSwitchVariable, "1", 1);  // the game's log lines: the options' and the controls'

        ScriptRun result;
        arguments.insert(arguments.end(), {"--frames", std::to_string(frames), "--resolution-scale", kTextScreenScale});
        result.run = RunPlayerWithInputScript(VELTO_GAME_BUNDLE, script, folder, arguments);
        result.texts = ScriptedTextListings(result.run.output);
        result.preferences = StoredPreferences(folder / "home");
        return result;
    }

    // The listing's words: one text's exactly, and all of them for a failure's message.
    bool Listed(const std::vector<ScriptedText>& texts, const std::string& words)
    {
        for (const ScriptedText& text : texts)
            if (text.words == words)
                return true;
        return false;
    }
    // The listing's texts that hold the words.
    std::vector<std::string> Holding(const std::vector<ScriptedText>& texts, const std::string& words)
    {
        std::vector<std::string> found;
        for (const ScriptedText& text : texts)
            if (text.words.find(words) != std::string::npos)
                found.push_back(text.words);
        return found;
    }
    std::string Joined(const std::vector<ScriptedText>& texts)
    {
        std::string all;
        for (const ScriptedText& text : texts)
            all += "\"" + text.words + "\" ";
        return all;
    }

    // The value written after a field's name in the stored progress (its JSON may be quoted inside
    // the preferences: the escapes are skipped); "" when the field is not there.
    std::string StoredField(const std::string& preferences, const std::string& name)
    {
        const size_t at = preferences.find(name);
        if (at == std::string::npos)
            return "";
        size_t from = at + name.size();
        while (from < preferences.size() && (preferences[from] == '\\' || preferences[from] == '"' || preferences[from] == ':' || preferences[from] == ' '))
            ++from;
        size_t to = from;
        while (to < preferences.size() && (std::isalnum(static_cast<unsigned char>(preferences[to])) || preferences[to] == '.' || preferences[to] == '-'))
            ++to;
        return preferences.substr(from, to - from);
    }

    // The mean colour of a layout rect in a saved frame (from the bottom left).
    struct Mean
    {
        float r = 0, g = 0, b = 0;
    };
    Mean MeanColour(const SavedFrame& frame, float x, float y, float width, float height)
    {
        Mean mean;
        size_t count = 0;
        for (int row = int(y - height / 2); row < int(y + height / 2); ++row)
            for (int column = int(x - width / 2); column < int(x + width / 2); ++column)
            {
                if (row < 0 || column < 0 || row >= frame.height || column >= frame.width)
                    continue;
                const ColorRGBA32& p = frame.pixels[size_t(row) * size_t(frame.width) + size_t(column)];
                mean.r += p.r;
                mean.g += p.g;
                mean.b += p.b;
                ++count;
            }
        if (count > 0)
        {
            mean.r /= float(count);
            mean.g /= float(count);
            mean.b /= float(count);
        }
        return mean;
    }
    // A switch's track beside its words and lever: its lower left corner.
    Mean SwitchTrack(const SavedFrame& frame, int index)
    {
        return MeanColour(frame, kSwitchX - 95, kFirstSwitchY - kSwitchStep * float(index) - 34, 16, 12);
    }
    // The warm gold of a highlight: red well above blue.
    bool Gold(const Mean& m) { return m.r > m.b + 60; }
    std::ostream& operator<<(std::ostream& out, const Mean& m) { return out << "(" << m.r << ", " << m.g << ", " << m.b << ")"; }

    SavedFrame ReadFrame(const std::filesystem::path& file)
    {
        SavedFrame frame;
        EXPECT_TRUE(ReadSavedPNG(file.string(), frame.width, frame.height, frame.pixels)) << file;
        return frame;
    }
}

// The lobby's buttons say what they do; the options name their seven controls; the mouse flips the
// tilt and quality switches and drags the music knob, Close saves all three, and the next run
// steers with the mouse.
TEST(GameMenuScreensProcessTest, TheMouseSwitchesTiltAndQualityDragsAKnobAndCloseSavesThemForTheNextRun)
{
    const std::filesystem::path folder = FreshTestFolder("game-options-mouse");
    std::string script = kToTheLobby;
    script += "texts\nsave-frame " + (folder / "lobby.png").string() + "\n";
    script += std::string("click-text ") + LobbyCaptions::kOptions + "\nwait-text " + OptionsCaptions::kSwitchLabels[kQuality] + "\nwait-frames 30\n";
    script += "texts\nsave-frame " + (folder / "options.png").string() + "\n";
    script += "click " + SwitchPoint(kTilt) + "\nwait-frames 5\n";
    script += "click " + SwitchPoint(kQuality) + "\nwait-frames 5\n";
    // Half the full sweep's width to the left: the music goes from 1 to 0.5.
    script += "drag " + Point(kMusicKnobX, kKnobY) + " " + Point(kMusicKnobX - 0.15f * kReferenceWidth, kKnobY) + " 10\nwait-frames 5\n";
    script += "save-frame " + (folder / "options-changed.png").string() + "\n";
    // The options fade out (taking no more clicks) and the lobby shows.
    script += std::string("click-text ") + OptionsCaptions::kClose + "\nwait-gone " + OptionsCaptions::kSwitchLabels[kQuality] + "\nwait-text PLAY\n";
    script += "click-text PLAY\nwait-log Controls: \nwait-frames 5\nquit\n";
    const ScriptRun ran = RunScript(folder, script, 4000);
    const std::string& out = ran.run.output;
    ASSERT_EQ(0, ran.run.exitCode) << out;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;

    ASSERT_EQ(2u, ran.texts.size()) << out;
    const std::vector<ScriptedText>& lobby = ran.texts[0];
    for (const char* caption : {LobbyCaptions::kPlay, LobbyCaptions::kPreRun, LobbyCaptions::kShop, LobbyCaptions::kDaily, LobbyCaptions::kCollection,
                                LobbyCaptions::kStatistics, LobbyCaptions::kOptions, LobbyCaptions::kSocial})
        EXPECT_TRUE(Listed(lobby, caption)) << caption << " is not on the lobby: " << Joined(lobby);

    const std::vector<ScriptedText>& options = ran.texts[1];
    for (const char* label : OptionsCaptions::kSwitchLabels)
        EXPECT_TRUE(Listed(options, label)) << label << " is not on the options: " << Joined(options);
    for (const char* label : OptionsCaptions::kKnobLabels)
        EXPECT_TRUE(Listed(options, label)) << label << " is not on the options: " << Joined(options);
    for (const char* caption : {OptionsCaptions::kTitle, OptionsCaptions::kReplayTutorial, OptionsCaptions::kClose, "Low", "High"})
        EXPECT_TRUE(Listed(options, caption)) << caption << " is not on the options: " << Joined(options);

    // Close applied the low quality and the next run chose the mouse.
    const size_t closed = out.find("Options: quality level 0");
    ASSERT_NE(std::string::npos, closed) << out;
    EXPECT_NE(std::string::npos, out.find("Controls: mouse controls", closed)) << out;
    EXPECT_EQ("1", StoredField(ran.preferences, "controlToggle")) << ran.preferences;
    EXPECT_EQ("false", StoredField(ran.preferences, "optionFlag2")) << ran.preferences;
    const std::string music = StoredField(ran.preferences, "optionLevel2");
    ASSERT_FALSE(music.empty()) << ran.preferences;
    EXPECT_NEAR(0.5, std::atof(music.c_str()), 0.05) << ran.preferences;
    EXPECT_EQ("1", StoredField(ran.preferences, "optionLevel1").substr(0, 1)) << "the effects knob moved: " << ran.preferences;
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);  // kept with its saved frames for a failure's reader
}

// The keyboard moves the options' selection, which shows on the switch it stands on, and Return
// flips the tilt and quality switches, a finger's tap the extra switch; Escape closes the screen and
// saves them. The statistics name
// their tabs, every figure and, in each opened section, every enemy kind.
TEST(GameMenuScreensProcessTest, TheKeysAndATapSwitchTheOptionsWithAVisibleSelectionAndTheStatisticsNameEveryFigure)
{
    const std::filesystem::path folder = FreshTestFolder("game-options-keys");
    std::string script = kToTheLobby;
    script += std::string("click-text ") + LobbyCaptions::kOptions + "\nwait-text " + OptionsCaptions::kSwitchLabels[kQuality] + "\nwait-frames 30\n";
    // The screen selects its first switch once it has shown (in its fade's time, with the
    // highlight's fade after it); one arrow down moves the selection to the tilt switch.
    script += "texts\nsave-frame " + (folder / "options-first.png").string() + "\n";
    script += "key Down\nwait-frames 10\nsave-frame " + (folder / "options-down.png").string() + "\n";
    script += "key Return\nwait-frames 5\n";
    script += "key Down\nwait-frames 3\nkey Down\nwait-frames 3\nkey Down\nwait-frames 3\nkey Return\nwait-frames 5\n";
    // A finger's tap flips the extra switch.
    script += "touch-down " + SwitchPoint(kExtra) + "\nwait-frames 2\ntouch-up\nwait-frames 5\n";
    script += std::string("key Escape\nwait-gone ") + OptionsCaptions::kSwitchLabels[kQuality] + "\nwait-text PLAY\n";
    script += std::string("click-text ") + LobbyCaptions::kStatistics + "\nwait-text " + LobbyCaptions::kStatisticsHeadlines[0] + "\nwait-frames 5\n";
    script += "texts\n";
    for (const char* family : LobbyCaptions::kStatisticsFamilies)
        script += std::string("click-text ") + family + "\nwait-frames 5\n";
    script += "texts\nsave-frame " + (folder / "statistics.png").string() + "\nquit\n";
    const ScriptRun ran = RunScript(folder, script, 3000);
    const std::string& out = ran.run.output;
    ASSERT_EQ(0, ran.run.exitCode) << out;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;

    // The selection's gold moved from the first switch's track to the tilt switch's.
    const SavedFrame first = ReadFrame(folder / "options-first.png");
    const SavedFrame down = ReadFrame(folder / "options-down.png");
    ASSERT_EQ(int(kReferenceWidth), first.width);
    EXPECT_TRUE(Gold(SwitchTrack(first, kExtra))) << SwitchTrack(first, kExtra);
    EXPECT_FALSE(Gold(SwitchTrack(first, kTilt))) << SwitchTrack(first, kTilt);
    EXPECT_FALSE(Gold(SwitchTrack(down, kExtra))) << SwitchTrack(down, kExtra);
    EXPECT_TRUE(Gold(SwitchTrack(down, kTilt))) << SwitchTrack(down, kTilt);

    EXPECT_NE(std::string::npos, out.find("Options: quality level 0")) << out;
    EXPECT_EQ("1", StoredField(ran.preferences, "controlToggle")) << ran.preferences;
    EXPECT_EQ("false", StoredField(ran.preferences, "optionFlag2")) << ran.preferences;
    EXPECT_EQ("1", StoredField(ran.preferences, "optionToggle3")) << "the tap did not flip the extra switch: " << ran.preferences;

    ASSERT_EQ(3u, ran.texts.size()) << out;
    // No lever's tip stands on a word at its switch's ends, whichever way it leans (the options as a
    // fresh save has them: the environment's towards "First", the quality's towards "High").
    size_t sides = 0;
    for (const ScriptedText& text : ran.texts[0])
    {
        bool side = false;
        for (const auto& pair : OptionsCaptions::kSwitchSides)
            side = side || text.words == pair[0] || text.words == pair[1];
        if (!side)
            continue;
        ++sides;
        const int left = int(text.x * kReferenceWidth), right = int((text.x + text.width) * kReferenceWidth) + 1;
        const int bottom = int((1.0f - text.y - text.height) * kReferenceHeight), top = int((1.0f - text.y) * kReferenceHeight) + 1;
        EXPECT_EQ(0u, FindColourTexels(first, left, bottom, right, top, {kOptionsLeverTipColour}).count) << "a lever's tip on \"" << text.words << "\"";
    }
    EXPECT_EQ(10u, sides) << Joined(ran.texts[0]);
    const std::vector<ScriptedText>& shown = ran.texts[1];
    std::vector<const char*> words = {LobbyCaptions::kStatisticsTitle, LobbyCaptions::kStatisticsTabHeadings[0], LobbyCaptions::kStatisticsTotal};
    words.insert(words.end(), std::begin(LobbyCaptions::kStatisticsTabs), std::end(LobbyCaptions::kStatisticsTabs));
    words.insert(words.end(), std::begin(LobbyCaptions::kStatisticsHeadlines), std::end(LobbyCaptions::kStatisticsHeadlines));
    words.insert(words.end(), std::begin(LobbyCaptions::kStatisticsFamilies), std::end(LobbyCaptions::kStatisticsFamilies));
    for (const char* caption : words)
        EXPECT_TRUE(Listed(shown, caption)) << caption << " is not on the statistics: " << Joined(shown);
    const std::vector<ScriptedText>& opened = ran.texts[2];
    for (const char* kind : GameNames::kEnemyKeys)
        EXPECT_TRUE(Listed(opened, kind)) << kind << " is not in the opened sections: " << Joined(opened);
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);  // kept with its saved frames for a failure's reader
}

// The statistics page's "Trophies", in a font of at least 24 points of the layout's 1334 and clear of
// every other text with all three sections open, opens the trophy room: the page's words go. The
// room's category names, as large and apart, answer a click: "Achievements" fans its pile out, and
// the names stand in their open places; the first Escape gathers the row again and brings the names
// back; the room's own "Back" (a touch screen has no Escape), as large and apart, takes the room back
// to the page, and Escape the page back to the lobby. The row's scroll bar shows only while a row is
// open, which it scrolls.
TEST(GameMenuScreensProcessTest, TheStatisticsTrophiesButtonOpensTheTrophyRoomWhoseTabsAnswerAndItsBackLeadsBackThroughThePage)
{
    const std::filesystem::path folder = FreshTestFolder("game-statistics-trophies");
    const std::string roomFrames[3] = {(folder / "room.png").string(), (folder / "room-open.png").string(), (folder / "room-closed.png").string()};
    std::string script = kToTheLobby;
    script += std::string("click-text ") + LobbyCaptions::kStatistics + "\nwait-text " + LobbyCaptions::kStatisticsHeadlines[0] + "\nwait-frames 30\n";
    for (const char* family : LobbyCaptions::kStatisticsFamilies)
        script += std::string("click-text ") + family + "\nwait-frames 5\n";
    script += "texts\n";
    script += std::string("click-text ") + LobbyCaptions::kTrophies + "\nwait-log Screens: opened " + GameNames::kAchievementScreen + "\nwait-frames 30\ntexts\n";
    script += "save-frame " + roomFrames[0] + "\n";
    // The panel routines run for half a second of the fixed frame time.
    script += std::string("click-text ") + GameNames::kAchievementTabName + "\nwait-frames 60\ntexts\nsave-frame " + roomFrames[1] + "\n";
    script += "key Escape\nwait-frames 60\ntexts\nsave-frame " + roomFrames[2] + "\n";
    script += std::string("click-text ") + LobbyCaptions::kBack + "\nwait-text " + LobbyCaptions::kStatisticsHeadlines[0] + "\nwait-frames 30\ntexts\n";
    script += std::string("key Escape\nwait-text ") + LobbyCaptions::kPlay + "\nwait-frames 10\ntexts\nquit\n";
    const ScriptRun ran = RunScript(folder, script, 3000);
    const std::string& out = ran.run.output;
    ASSERT_EQ(0, ran.run.exitCode) << out;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    ASSERT_EQ(6u, ran.texts.size()) << out;

    const std::vector<ScriptedText>& page = ran.texts[0];
    const ScriptedText* trophies = nullptr;
    for (const ScriptedText& text : page)
        if (text.words == LobbyCaptions::kTrophies)
            trophies = &text;
    ASSERT_NE(nullptr, trophies) << Joined(page);
    EXPECT_GE(trophies->size, kSmallestTextSize - 0.0002f);
    for (const ScriptedText& text : page)
    {
        const bool apart = text.x >= trophies->x + trophies->width || trophies->x >= text.x + text.width || text.y >= trophies->y + trophies->height ||
                           trophies->y >= text.y + text.height;
        EXPECT_TRUE(&text == trophies || apart) << text.words << " overlaps " << LobbyCaptions::kTrophies;
    }

    // The room opened after the click, once (the stack's own line, not the script's step naming
    // it); the page closed by its rule.
    const size_t click = out.find(std::string(": click-text ") + LobbyCaptions::kTrophies);
    const std::string opened = std::string("\nScreens: opened ") + GameNames::kAchievementScreen + "\n";
    ASSERT_NE(std::string::npos, click) << out;
    EXPECT_EQ(1u, Occurrences(out, opened)) << out;
    const size_t room = out.find(opened);
    EXPECT_LT(click, room) << out;
    for (const char* words : {LobbyCaptions::kStatisticsHeadlines[0], LobbyCaptions::kTrophies, LobbyCaptions::kPlay})
        EXPECT_FALSE(Listed(ran.texts[1], words)) << words << " shows over the trophy room: " << Joined(ran.texts[1]);

    // The room's texts (the page under it has closed): the three category names, all large enough
    // and apart, closed, open and closed again. Opening moves the names down to their open places
    // under the open row (the level name to the middle); closing brings them back.
    const char* const names[] = {GameNames::kAchievementTabName, GameNames::kLevelTabName, GameNames::kThirdTabName};
    const char* const states[] = {"the trophy room", "the trophy room with its achievements open", "the trophy room closed again"};
    const ScriptedText* placed[3][3] = {};
    for (size_t state = 0; state < 3; ++state)
    {
        const std::vector<ScriptedText>& listing = ran.texts[1 + state];
        ExpectLargeEnoughAndApart(listing, states[state]);
        for (size_t n = 0; n < 3; ++n)
        {
            for (const ScriptedText& text : listing)
                if (text.words == names[n])
                    placed[state][n] = &text;
            ASSERT_NE(nullptr, placed[state][n]) << names[n] << " is not in " << states[state] << ": " << Joined(listing);
        }
    }
    // The row's scroll bar (its handle's light blue in the bar's band under the row, from the room's
    // middle): none while the row is closed, the handle along the bar while it is open.
    for (size_t state = 0; state < 3; ++state)
    {
        const SavedFrame frame = ReadSavedFrame(roomFrames[state]);
        ASSERT_TRUE(frame.read) << roomFrames[state];
        const float middleX = frame.width * 0.5f, barY = frame.height * 0.5f + kCardRowBarY;
        size_t handle = 0;
        for (int row = int(barY - kCardRowBarHeight / 2); row < int(barY + kCardRowBarHeight / 2); ++row)
            for (int column = int(middleX - kGameUIReferenceWidth / 2); column < int(middleX + kGameUIReferenceWidth / 2); ++column)
                if (row >= 0 && column >= 0 && row < frame.height && column < frame.width)
                    handle += NearColour(frame.pixels[size_t(row) * size_t(frame.width) + size_t(column)], 191, 204, 242) ? 1 : 0;
        if (state == 1)
            EXPECT_GE(handle, 200u) << "the open row shows no scroll bar";
        else
            EXPECT_EQ(0u, handle) << "the scroll bar shows in " << states[state] << ", with no row to scroll";
    }

    auto centreX = [](const ScriptedText* text) { return text->x + text->width * 0.5f; };
    EXPECT_GT(std::abs(centreX(placed[0][1]) - 0.5f), 0.1f) << "the level name stands in the middle before the tab opens";
    EXPECT_NEAR(0.5f, centreX(placed[1][1]), 0.01f) << "the level name has not moved to its open place";
    EXPECT_GT(placed[1][0]->y, placed[0][0]->y + 0.03f) << "the achievement name has not moved down to its open place";
    for (size_t n = 0; n < 3; ++n)
    {
        EXPECT_NEAR(placed[0][n]->x, placed[2][n]->x, 0.001f) << names[n] << " is not back in its closed place";
        EXPECT_NEAR(placed[0][n]->y, placed[2][n]->y, 0.001f) << names[n] << " is not back in its closed place";
    }

    // The room's Back, in each of its states, as large as the names and apart from them; clicked
    // with both piles closed it takes the room back to the page; Escape takes the page to the lobby.
    for (size_t state = 0; state < 3; ++state)
    {
        const std::vector<ScriptedText>& listing = ran.texts[1 + state];
        const auto backs = std::count_if(listing.begin(), listing.end(), [](const ScriptedText& text) { return text.words == LobbyCaptions::kBack; });
        EXPECT_EQ(1, backs) << "the room shows one Back in " << states[state] << ": " << Joined(listing);
    }
    EXPECT_NE(std::string::npos, out.find(std::string("\nScreens: opened ") + GameNames::kStatisticsScreen + "\n", room)) << out;
    EXPECT_TRUE(Listed(ran.texts[4], LobbyCaptions::kTrophies)) << Joined(ran.texts[4]);
    EXPECT_TRUE(Listed(ran.texts[5], LobbyCaptions::kStatistics)) << Joined(ran.texts[5]);
    EXPECT_FALSE(Listed(ran.texts[5], LobbyCaptions::kTrophies)) << Joined(ran.texts[5]);
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);
}

// The daily reward page on the layout's own screen, before and after the first day's claim: every
// word of it whole (the claimed day's "Claimed" among them, and the last day's reward), large enough
// and none over another.
TEST(GameMenuScreensProcessTest, TheDailyRewardShowsEveryWordWholeBeforeAndAfterAClaim)
{
    const std::filesystem::path folder = FreshTestFolder("game-daily-words");
    std::string script = std::string(kToTheLobby) + "wait-frames 20\ntexts\n";
    script += std::string("click-text ") + LobbyCaptions::kDaily + "\nwait-text " + LobbyCaptions::kDailyLookWords[1] + "\nwait-frames 20\ntexts\n";
    script += std::string("click-text ") + LobbyCaptions::kDailyLookWords[1] + "\nwait-text " + LobbyCaptions::kDailyLookWords[2] +
              "\nwait-frames 20\ntexts\nquit\n";
    const ScriptRun ran = RunScript(folder, script, 1500);
    const std::string& out = ran.run.output;
    ASSERT_EQ(0, ran.run.exitCode) << out;
    ASSERT_EQ(3u, ran.texts.size()) << out;
    const char* const states[] = {"the daily reward waiting", "the daily reward claimed"};
    for (size_t state = 0; state < 2; ++state)
    {
        // The page's own words, over the lobby's.
        const std::vector<ScriptedText> listing = PageTexts(ran.texts[1 + state], ran.texts[0]);
        for (const char* words : {LobbyCaptions::kDailyLookWords[state == 0 ? 1 : 2], "Day 7", "1000 coins"})
            EXPECT_TRUE(Listed(listing, words)) << words << " in " << states[state] << ": " << Joined(listing);
        for (const ScriptedText& text : listing)
            EXPECT_FALSE(text.cut) << text.words << " is cut in " << states[state];
        ExpectLargeEnoughAndApart(listing, states[state]);
    }
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);
}

// The options' "Replay tutorial" starts the game again in the tutorial, whose own screen (with its
// "Skip") shows in place of the lobby; Skip leads to the lobby again.
TEST(GameMenuScreensProcessTest, ReplayingTheTutorialFromTheOptionsShowsTheTutorialAgain)
{
    const std::filesystem::path folder = FreshTestFolder("game-options-replay");
    std::string script = kToTheLobby;
    script += std::string("click-text ") + LobbyCaptions::kOptions + "\nwait-text " + OptionsCaptions::kReplayTutorial + "\nwait-frames 30\n";
    script += std::string("click-text ") + OptionsCaptions::kReplayTutorial + "\nwait-gone PLAY\nwait-text Skip\nwait-frames 20\n";
    script += "texts\nsave-frame " + (folder / "tutorial-again.png").string() + "\n";
    script += "click-text Skip\nwait-text PLAY\nquit\n";
    const ScriptRun ran = RunScript(folder, script, 4000);
    const std::string& out = ran.run.output;
    ASSERT_EQ(0, ran.run.exitCode) << out;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    ASSERT_EQ(1u, ran.texts.size()) << out;
    EXPECT_TRUE(Listed(ran.texts[0], "Skip")) << Joined(ran.texts[0]);
    EXPECT_FALSE(Listed(ran.texts[0], OptionsCaptions::kSwitchLabels[kQuality])) << Joined(ran.texts[0]);
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);
}

// The first level played to its end: its level end's coins of the run are what the lobby's balance
// rose by; its goals' medals then shown in the lobby; browsed on, the locked second level and the
// third show none of them (each level's display is its own), and back on the first its medals again.
// In the shop each upgrade's entry names its upgrade and what it gives, whole, the current
// character's "Current" stands in its panel, a character for sale reads its price as a price beside
// the balance, and the shop's Back leads to the lobby.
TEST(GameMenuScreensProcessTest, EachLevelShowsItsOwnMedalsAndTheShopNamesEachUpgradeAndReadsItsPriceAsAPrice)
{
    const std::filesystem::path folder = FreshTestFolder("game-medals-shop");
    std::string script = "wait-text Skip\nclick-text Skip\nwait-text PLAY within 900\nwait-frames 30\ntexts\n";
    script += std::string("click-text PLAY\nwait-log TimedRunDirector: BeginRun within 1500\n") + CarefulRunToTheLevelsEnd() +
              "wait-text Level complete within 2400\nwait-frames 30\ntexts\nclick-text Menu\nwait-text PLAY within 900\nwait-frames 30\n";
    script += "texts\nsave-frame " + (folder / "first-level.png").string() + "\n";
    script += "click-text >\nwait-text Target Run\nwait-frames 5\ntexts\nsave-frame " + (folder / "second-level.png").string() + "\n";
    script += "click-text >\nwait-text Weapon Run\nwait-frames 5\ntexts\n";
    script += "click-text <\nwait-text Target Run\nwait-frames 5\nclick-text <\nwait-text Timed Run\nwait-frames 5\ntexts\n";
    script += std::string("click-text ") + LobbyCaptions::kShop + "\nwait-gone " + LobbyCaptions::kPlay + "\nwait-frames 30\ntexts\n";
    script += "save-frame " + (folder / "shop.png").string() + "\n";
    script += "click-text >\nwait-text Price: \nwait-frames 30\ntexts\nsave-frame " + (folder / "shop-price.png").string() + "\n";
    script += std::string("click-text ") + ShopCaptions::kBack + "\nwait-text PLAY within 300\nwait-frames 10\ntexts\nquit\n";
    const ScriptRun whole = RunScript(folder, script, 10000, {"--frame-time", "0.0333", "--screen", kTextScreenSize});
    const std::string& out = whole.run.output;
    ASSERT_EQ(0, whole.run.exitCode) << out;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    ASSERT_EQ(9u, whole.texts.size()) << out;

    // The run's coins at its level end, as words, are what the lobby's balance rose by: the coins it
    // picked up, its achievements' bonus and its goals' coins listed above them.
    // The lobby's balance: the figure on the row of its word "Coins", right of it; -1 without one.
    auto balance = [](const std::vector<ScriptedText>& lobby) {
        const ScriptedText* word = nullptr;
        for (const ScriptedText& text : lobby)
            if (text.words == "Coins")
                word = &text;
        if (word != nullptr)
            for (const ScriptedText& text : lobby)
                if (text.x > word->x && std::abs(text.CentreY() - word->CentreY()) < 0.01f && std::regex_match(text.words, std::regex("[0-9]+")))
                    return std::stoi(text.words);
        return -1;
    };
    const std::vector<std::string> runLine = Holding(whole.texts[1], "Coins this run: ");
    std::smatch number;
    const int runCoins = runLine.size() == 1 && std::regex_match(runLine[0], number, std::regex("Coins this run: ([0-9]+)")) ? std::stoi(number[1]) : -1;
    const int before = balance(whole.texts[0]), after = balance(whole.texts[2]);
    ASSERT_GE(before, 0) << Joined(whole.texts[0]);
    ASSERT_GE(runCoins, 0) << Joined(whole.texts[1]);
    ASSERT_GE(after, 0) << Joined(whole.texts[2]);
    EXPECT_EQ(after - before, runCoins) << "the balance rose from " << before << " to " << after << ": " << Joined(whole.texts[1]);
    EXPECT_FALSE(Holding(whole.texts[1], " coins").empty()) << "seed 1's careful run no longer pays a goal: " << Joined(whole.texts[1]);
    // Every coin of that total is named on the screen: the goals' "+N coins" rows, and under the
    // total the coins picked up and the achievements' rewards (seed 1's run earns some of each).
    int named = 0;
    for (const std::string& row : Holding(whole.texts[1], " coins"))
        if (std::regex_match(row, number, std::regex("\\+([0-9]+) coins")))
            named += std::stoi(number[1]);
    const std::vector<std::string> fromLine = Holding(whole.texts[1], "Picked up ");
    ASSERT_EQ(1u, fromLine.size()) << Joined(whole.texts[1]);
    ASSERT_TRUE(std::regex_match(fromLine[0], number, std::regex("Picked up ([0-9]+), achievements ([0-9]+)"))) << fromLine[0];
    const int pickedUp = std::stoi(number[1]), achievements = std::stoi(number[2]);
    EXPECT_GT(pickedUp, 0) << fromLine[0];
    EXPECT_GT(achievements, 0) << fromLine[0];
    EXPECT_EQ(runCoins, named + pickedUp + achievements) << Joined(whole.texts[1]);

    // The lobby after the run on.
    const std::vector<std::vector<ScriptedText>> texts(whole.texts.begin() + 2, whole.texts.end());

    // The first level's medals name its goals met; the others' none.
    const std::vector<std::string> medals = Holding(texts[0], " met");
    EXPECT_FALSE(medals.empty()) << Joined(texts[0]);
    for (const std::string& medal : medals)
        EXPECT_TRUE(std::find(std::begin(LobbyCaptions::kMedalWords), std::end(LobbyCaptions::kMedalWords), medal) != std::end(LobbyCaptions::kMedalWords))
            << medal;
    EXPECT_TRUE(Listed(texts[1], "Target Run")) << Joined(texts[1]);
    EXPECT_TRUE(Listed(texts[1], "Locked")) << Joined(texts[1]);
    EXPECT_TRUE(Holding(texts[1], " met").empty()) << Joined(texts[1]);
    EXPECT_TRUE(Listed(texts[2], "Weapon Run")) << Joined(texts[2]);
    EXPECT_TRUE(Holding(texts[2], " met").empty()) << Joined(texts[2]);
    EXPECT_EQ(medals, Holding(texts[3], " met")) << Joined(texts[3]);

    // The first character's three upgrades, each entry with its title and its own gun before the
    // stat change they share.
    const std::vector<ScriptedText>& shop = texts[4];
    const struct
    {
        const char* title;
        const char* gives;
    } upgrades[] = {{"Pistol", "A pistol, +1 minimum speed"}, {"Rifle", "A rifle, +1 minimum speed"}, {"Shotgun", "A shotgun, +1 minimum speed"}};
    for (const auto& upgrade : upgrades)
    {
        EXPECT_TRUE(Listed(shop, upgrade.title)) << upgrade.title << " is not in the shop: " << Joined(shop);
        EXPECT_TRUE(Listed(shop, upgrade.gives)) << upgrade.gives << " is not in the shop: " << Joined(shop);
    }
    EXPECT_FALSE(Listed(shop, "+1 minimum speed")) << Joined(shop);
    EXPECT_TRUE(Listed(shop, ShopCaptions::kBack)) << Joined(shop);
    // The current character's "Current" wholly inside its panel, in the panel's middle (the layout's
    // panel as fractions of the screen from the top left).
    const auto current = std::find_if(shop.begin(), shop.end(), [](const ScriptedText& text) { return text.words == GameNames::kShopCurrentLabel; });
    ASSERT_NE(shop.end(), current) << Joined(shop);
    const float panelLeft = kShopOwnedX / kReferenceWidth, panelRight = (kShopOwnedX + kShopPanelWidth) / kReferenceWidth;
    const float panelTop = 1.0f - (kShopOwnedY + kShopPanelHeight) / kReferenceHeight, panelBottom = 1.0f - kShopOwnedY / kReferenceHeight;
    constexpr float kEdge = 0.0005f;
    EXPECT_TRUE(current->x >= panelLeft - kEdge && current->x + current->width <= panelRight + kEdge && current->y >= panelTop - kEdge &&
                current->y + current->height <= panelBottom + kEdge)
        << "\"Current\" at (" << current->x << ", " << current->y << ", " << current->width << ", " << current->height << ") is not inside its panel";
    EXPECT_NEAR((panelTop + panelBottom) * 0.5f, current->CentreY(), 0.005f) << "\"Current\" does not stand in its panel's middle";

    // The next character's price and the balance, told apart.
    const std::vector<ScriptedText>& forSale = texts[5];
    const std::vector<std::string> prices = Holding(forSale, "Price: ");
    ASSERT_EQ(1u, prices.size()) << Joined(forSale);
    EXPECT_TRUE(std::regex_match(prices[0], std::regex("Price: [0-9]+ coins"))) << prices[0];
    const std::vector<std::string> balances = Holding(forSale, "Coins: ");
    ASSERT_EQ(1u, balances.size()) << Joined(forSale);
    EXPECT_TRUE(std::regex_match(balances[0], std::regex("Coins: [0-9]+"))) << balances[0];
    // The shop's words whole for the owned and current character and for the one for sale, its
    // upgrade list's to the last line of its last entry.
    for (const std::vector<ScriptedText>* listing : {&shop, &forSale})
        for (const ScriptedText& text : *listing)
            EXPECT_FALSE(text.cut) << "\"" << text.words << "\" is cut in the shop";
    // Back: the lobby again.
    EXPECT_TRUE(Listed(texts[6], LobbyCaptions::kPlay)) << Joined(texts[6]);
    EXPECT_FALSE(Listed(texts[6], ShopCaptions::kBack)) << Joined(texts[6]);
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder);
}

// The collection lists every enemy kind one under the other inside its list, and its card names the
// selected kind with its three figures; a click on another kind shows that one; the items' tab lists
// the items and shows the first one's card; Close leads back to the lobby.
TEST(GameMenuScreensProcessTest, TheCollectionListsEveryKindInItsListAndItsCardShowsTheOneClicked)
{
    const std::filesystem::path folder = FreshTestFolder("game-collection");
    const char* const clicked = GameNames::kEnemyKeys[14];
    std::string script = kToTheLobby;
    script += std::string("click-text ") + LobbyCaptions::kCollection + "\nwait-text " + LobbyCaptions::kCollectionTabs[0] + "\nwait-frames 20\ntexts\n";
    script += std::string("click-text ") + clicked + "\nwait-frames 10\ntexts\n";
    script += std::string("click-text ") + LobbyCaptions::kCollectionTabs[1] + "\nwait-frames 10\ntexts\n";
    script += std::string("click-text ") + LobbyCaptions::kClose + "\nwait-gone " + LobbyCaptions::kCollectionTabs[0] + "\nwait-text PLAY\nquit\n";
    const ScriptRun ran = RunScript(folder, script, 2000, {"--screen", kTextScreenSize});
    const std::string& out = ran.run.output;
    ASSERT_EQ(0, ran.run.exitCode) << out;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    ASSERT_EQ(3u, ran.texts.size()) << out;
    // The lobby's own texts stay listed under the collection: its entries are told by their words.

    // The list is the screen's left half and the card its right half.
    auto inList = [](const ScriptedText& text) { return text.x >= 0 && text.x + text.width <= 0.55f && text.y >= 0 && text.y + text.height <= 1; };
    auto onCard = [](const ScriptedText& text) { return text.x >= 0.5f && text.y >= 0 && text.y + text.height <= 1; };
    auto cardShows = [&](const std::vector<ScriptedText>& texts, const std::string& words) {
        return std::any_of(texts.begin(), texts.end(), [&](const ScriptedText& text) { return text.words == words && onCard(text); });
    };

    const std::vector<ScriptedText>& enemies = ran.texts[0];
    std::vector<float> rows;
    const ScriptedText* top = nullptr;
    for (const char* kind : GameNames::kEnemyKeys)
    {
        const auto entry = std::find_if(enemies.begin(), enemies.end(), [&](const ScriptedText& text) { return text.words == kind && inList(text); });
        ASSERT_NE(enemies.end(), entry) << kind << " is not inside the collection's list: " << Joined(enemies);
        rows.push_back(entry->CentreY());
        if (top == nullptr || entry->CentreY() < top->CentreY())
            top = &*entry;
    }
    // One under the other: no two entries on one row.
    std::sort(rows.begin(), rows.end());
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GT(rows[i] - rows[i - 1], 0.02f) << "two of the collection's entries overlap: " << Joined(enemies);
    // The top entry is selected as the tab opens: its card names it and its three figures.
    EXPECT_TRUE(cardShows(enemies, top->words)) << top->words << " is not on the card: " << Joined(enemies);
    for (const char* figure : {"Health", "Speed", "Damage"})
        EXPECT_TRUE(cardShows(enemies, figure)) << figure << " is not on the card: " << Joined(enemies);

    EXPECT_TRUE(cardShows(ran.texts[1], clicked)) << clicked << " is not on the card after its click: " << Joined(ran.texts[1]);

    // The items' tab: its entries in the list, the first one's name on the card, no kind of enemy.
    const std::vector<ScriptedText>& items = ran.texts[2];
    const ScriptedText* firstItem = nullptr;
    for (const ScriptedText& text : items)
        if (inList(text) && text.CentreY() > 0.15f && (firstItem == nullptr || text.CentreY() < firstItem->CentreY()))
            firstItem = &text;
    ASSERT_NE(nullptr, firstItem) << Joined(items);
    EXPECT_TRUE(cardShows(items, firstItem->words)) << firstItem->words << " is not on the item card: " << Joined(items);
    for (const char* kind : GameNames::kEnemyKeys)
        EXPECT_FALSE(std::any_of(items.begin(), items.end(), [&](const ScriptedText& text) { return text.words == kind && inList(text); }))
            << kind << " is listed on the items' tab: " << Joined(items);
    // Close led back to the lobby.
    EXPECT_EQ(std::string::npos, out.find("timed out")) << out;
    std::filesystem::remove_all(folder);
}
