// The statistics page: the three tabs' numbers and family sums, the collapsible sections' layout,
// the visited-once preference and the signed-in badge's timer.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/UI/Menu/LeaderboardPanel.h"
#include "GameScripts/UI/Menu/Tests/MenuTestSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // A vector as its two numbers, for comparisons that print both.
    std::pair<float, float> Pair(ve::Vector2 value) { return {value.x, value.y}; }
    namespace ui = VeltoEngine::UI;

    // Each test builds the panel on an inactive holder, fills its parts by hand and then activates
    // the holder, so the panel's first display already finds its texts, sections and badge in
    // place.
    class LeaderboardPanelTest : public MenuTest
    {
    protected:
        void SetUp() override
        {
            MenuTest::SetUp();
            // The store goes in after the base fixture has set up and before a panel exists, since
            // the panel reads its records from the store's save as soon as it opens.
            store = AddMenuStore();
        }

        // The fixed x of 7 and width of 300 are markers. The layout tests compare whole vectors,
        // so a layout step that touched x or the width while moving a section or growing the page
        // would show.
        ve::RectTransform* Rect(const char* name, float y, float height)
        {
            auto* rect = static_cast<ve::RectTransform*>(ve::GameObject_get_transform(Managed(NewRectObject(name))));
            ve::RectTransform_set_anchoredPosition(rect, ve::Vector2{7.0f, y});
            ve::RectTransform_set_sizeDelta(rect, ve::Vector2{300.0f, height});
            return rect;
        }
        void AddTexts(managed::ListObject* list, int32_t count)
        {
            for (int32_t i = 0; i < count; ++i)
                managed::ListOf<ui::Text*>(list).Add(NewText("Counter"));
        }
        // The page on an inactive object: three tab panels, three sections of 100, 50 and 30 below
        // each other on a page of 400.
        LeaderboardPanel* MakePanel()
        {
            holder = NewRectObject("Statistics", false);
            auto* panel = AddGame<LeaderboardPanel>("LeaderboardPanel", holder);
            for (int32_t i = 0; i < 3; ++i)
            {
                // The first tab's panel starts on and the other two off, which matches the overall
                // tab being the current one when the page opens.
                managed::ListOf<ve::GameObject*>(panel->tabPanels).Add(NewFlag("Tab", i == 0));
                managed::ListOf<ve::Transform*>(panel->sectionArrows).Add(ve::GameObject_get_transform(Managed(NewRectObject("Arrow"))));
            }
            panel->gamesPlayedText = NewText("Games");
            panel->bestScoreText = NewText("Best");
            panel->lastScoreText = NewText("Last");
            panel->page = Rect("Page", 0.0f, 400.0f);
            panel->leaderboardOverlay = NewFlag("Overlay");
            panel->section1Height = 100.0f;
            panel->section1Content = NewFlag("Section1");
            panel->family1TotalText = NewText("Total1");
            AddTexts(panel->family1Texts, 5);
            // With all sections closed, section 2 stands at -200 and section 3 at -300. These are
            // the base positions from which the expected offsets in the layout test are reckoned.
            panel->section2 = Rect("Section2", -200.0f, 40.0f);
            panel->section2Height = 50.0f;
            panel->section2Content = NewFlag("Section2Content");
            panel->family2TotalText = NewText("Total2");
            AddTexts(panel->family2Texts, 4);
            panel->section3 = Rect("Section3", -300.0f, 40.0f);
            panel->section3Height = 30.0f;
            panel->section3Content = NewFlag("Section3Content");
            panel->family3TotalText = NewText("Total3");
            AddTexts(panel->family3Texts, 6);
            panel->signedInBadge = NewFlag("SignedIn");
            return panel;
        }
        // The numbers are read on activation, so a test must put its records in the save before it
        // calls this. Whatever is stored afterwards needs a tab change or a refresh to be seen.
        LeaderboardPanel* OpenPanel()
        {
            LeaderboardPanel* panel = MakePanel();
            holder->Activate();
            return panel;
        }
        static StatsRecord* Record(int32_t games, int32_t best, int32_t last, int32_t firstKill)
        {
            StatsRecord* record = NewStatsRecord();
            record->gamesPlayed = games;
            record->bestScore = best;
            record->lastScore = last;
            // Consecutive values let each counter text reveal which slot it came from. With a
            // first value of 1, the first family's five texts read 1 to 5, the second's four 6 to
            // 9 and the third's six 10 to 15.
            for (int32_t kind = 0; kind < GameData::kKillKindCount; ++kind)
                *KillCounters_Slot(record->kills, kind) = firstKill + kind;
            return record;
        }
        static std::vector<std::string> Texts(managed::ListObject* list)
        {
            std::vector<std::string> texts;
            for (int32_t i = 0; i < GameMenu::ListCount(list); ++i)
                texts.push_back(TextOf(static_cast<ui::Text*>(GameMenu::ListItem(list, i))));
            return texts;
        }
        static std::string Headline(LeaderboardPanel* panel)
        {
            return TextOf(panel->gamesPlayedText) + " " + TextOf(panel->bestScoreText) + " " + TextOf(panel->lastScoreText);
        }
        // In these tests an arrow stands at 90 degrees for an open section and at 180 for a closed
        // one. The angle is read back from a rotation, hence the comparisons with a small
        // tolerance.
        static float ArrowZ(LeaderboardPanel* panel, int32_t i)
        {
            return ve::Transform_get_localEulerAngles(static_cast<ve::Transform*>(GameMenu::ListItem(panel->sectionArrows, i))).z;
        }

        DataStore* store = nullptr;
        GameObject* holder = nullptr;
    };

    TEST_F(LeaderboardPanelTest, TheOverallTabShowsTheHeadlinesAndTheThreeFamilies)
    {
        store->save->overallStats = Record(12, 900, 450, 1);
        LeaderboardPanel* panel = OpenPanel();
        EXPECT_EQ("12 900 450", Headline(panel));
        EXPECT_EQ("15", TextOf(panel->family1TotalText));  // 1 + 2 + 3 + 4 + 5
        EXPECT_EQ((std::vector<std::string>{"1", "2", "3", "4", "5"}), Texts(panel->family1Texts));
        EXPECT_EQ("30", TextOf(panel->family2TotalText));  // 6 + 7 + 8 + 9
        EXPECT_EQ((std::vector<std::string>{"6", "7", "8", "9"}), Texts(panel->family2Texts));
        EXPECT_EQ("75", TextOf(panel->family3TotalText));  // 10 to 15
        EXPECT_EQ((std::vector<std::string>{"10", "11", "12", "13", "14", "15"}), Texts(panel->family3Texts));
        EXPECT_TRUE(On(panel->leaderboardOverlay));
    }

    TEST_F(LeaderboardPanelTest, TabsShowTheirRecordsAndAMissingCharacterKeepsTheNumbers)
    {
        store->save->overallStats = Record(1, 2, 3, 0);
        // Tab 1 takes its numbers from element 0 of the level records, while tab 0 takes them from
        // the overall record. The two get different headlines so that a mix-up cannot pass.
        managed::ArraySetRef(store->save->levelStats, 0, Record(4, 5, 6, 0));
        LeaderboardPanel* panel = OpenPanel();
        ASSERT_EQ("1 2 3", Headline(panel));

        // The current tab again: no refresh.
        store->save->overallStats = Record(7, 7, 7, 0);
        // The overall record was just replaced by one of sevens, so a refresh would turn the
        // headline into "7 7 7". Selecting the tab that is already current returns without reading
        // the save.
        LeaderboardPanel_SelectTab(panel, 0);
        EXPECT_EQ("1 2 3", Headline(panel));

        LeaderboardPanel_SelectTab(panel, 1);
        EXPECT_EQ("4 5 6", Headline(panel));
        EXPECT_FALSE(On(static_cast<ve::GameObject*>(GameMenu::ListItem(panel->tabPanels, 0))));
        EXPECT_TRUE(On(static_cast<ve::GameObject*>(GameMenu::ListItem(panel->tabPanels, 1))));

        // No owned character: logged, the numbers stay.
        GameLogCapture log;
        LogTool::enabled = true;
        // The save owns no character yet, so tab 2 has no record to show. The headline keeps tab
        // 1's numbers instead of being emptied or set to zero.
        LeaderboardPanel_SelectTab(panel, 2);
        EXPECT_EQ("4 5 6", Headline(panel));
        EXPECT_EQ(1, log.Count(GameLog::Decorate(LeaderboardText::kNoRecord, 5, 12)));
        LogTool::enabled = false;

        // The current character's record.
        CharacterRecord* first = NewCharacterRecord(Text("Runner"));
        // Only the second character gets marked numbers. It lands at index 1 because it is added
        // after the first, and the current index is then set to 1, so "8 9 10" proves that the
        // index picks the record.
        CharacterRecord* second = NewCharacterRecord(Text("Scout"));
        second->stats = Record(8, 9, 10, 0);
        DataStore_AddCharacter(first);
        DataStore_AddCharacter(second);
        store->save->currentCharacter = 1;
        // Tab 2 is already the current tab, so selecting it again would do nothing. The refresh
        // has to be called directly for the new character to be read.
        LeaderboardPanel_RefreshTab(panel);
        EXPECT_EQ("8 9 10", Headline(panel));
    }

    TEST_F(LeaderboardPanelTest, OpenSectionsPushTheFollowingOnesDownAndGrowThePage)
    {
        LeaderboardPanel* panel = OpenPanel();
        LeaderboardPanel_ToggleSection1(panel);
        LeaderboardPanel_ToggleSection3(panel);
        // Section 1 is 100 high, so section 2 moves from -200 to -300 and section 3 from -300 to
        // -400. Section 3's own 30 does not move it, as its content opens below it, but it does
        // count for the page: 400 + 100 + 30 = 530.
        EXPECT_EQ(Pair(ve::Vector2{7.0f, -300.0f}), Pair(ve::RectTransform_get_anchoredPosition(panel->section2)));
        EXPECT_EQ(Pair(ve::Vector2{7.0f, -400.0f}), Pair(ve::RectTransform_get_anchoredPosition(panel->section3)));
        EXPECT_EQ(Pair(ve::Vector2{300.0f, 530.0f}), Pair(ve::RectTransform_get_sizeDelta(panel->page)));
        EXPECT_NEAR(90.0f, ArrowZ(panel, 0), 0.01f);
        EXPECT_NEAR(180.0f, ArrowZ(panel, 1), 0.01f);
        EXPECT_NEAR(90.0f, ArrowZ(panel, 2), 0.01f);
        EXPECT_TRUE(On(panel->section1Content));
        EXPECT_FALSE(On(panel->section2Content));

        // Section 2 as well, then section 1 closed again.
        LeaderboardPanel_ToggleSection2(panel);
        // All three are open now. Section 3 is pushed by both sections above it, -300 - 100 - 50 =
        // -450, and the page is 400 + 100 + 50 + 30 = 580.
        EXPECT_EQ(Pair(ve::Vector2{7.0f, -450.0f}), Pair(ve::RectTransform_get_anchoredPosition(panel->section3)));
        EXPECT_EQ(580.0f, ve::RectTransform_get_sizeDelta(panel->page).y);
        LeaderboardPanel_ToggleSection1(panel);
        // With section 1 closed, section 2 is back exactly at its base. Section 3 keeps only
        // section 2's push, -300 - 50 = -350, and the page shrinks to 400 + 50 + 30 = 480, so no
        // offset is left over from earlier toggles.
        EXPECT_EQ(Pair(ve::Vector2{7.0f, -200.0f}), Pair(ve::RectTransform_get_anchoredPosition(panel->section2)));
        EXPECT_EQ(Pair(ve::Vector2{7.0f, -350.0f}), Pair(ve::RectTransform_get_anchoredPosition(panel->section3)));
        EXPECT_EQ(480.0f, ve::RectTransform_get_sizeDelta(panel->page).y);
        EXPECT_NEAR(180.0f, ArrowZ(panel, 0), 0.01f);
    }

    TEST_F(LeaderboardPanelTest, TheVisitIsRecordedOnce)
    {
        managed::String* key = Text(GameNames::kStatisticsVisitedKey);
        // The key has to be unset at the start, or the 1 read after opening would prove nothing.
        EXPECT_EQ(0, ve::PlayerPrefs_GetInt(key, 0));
        LeaderboardPanel* panel = OpenPanel();
        EXPECT_EQ(1, ve::PlayerPrefs_GetInt(key, 0));
        // A value written since is not written over on the next visit.
        ve::PlayerPrefs_SetInt(key, 5);
        // Switching the holder off and on makes the panel run its enable step again, which is what
        // a second visit amounts to. The 5 differs from the 1 that a first visit writes, so a
        // second write would be noticed.
        ve::GameObject_SetActive(Managed(holder), false);
        ve::GameObject_SetActive(Managed(holder), true);
        EXPECT_EQ(5, ve::PlayerPrefs_GetInt(key, 0));
        (void)panel;
    }

    TEST_F(LeaderboardPanelTest, TheSignedInBadgeShowsForTenSecondsAndAPauseHidesIt)
    {
        LeaderboardPanel* panel = OpenPanel();
        ve::GameObject_SetActive(Managed(holder), false);
        // A login while the page is hidden still starts the badge.
        LeaderboardPanel_ShowSignedIn(panel);
        EXPECT_TRUE(On(panel->signedInBadge));
        EXPECT_TRUE(panel->badgeTimerRunning);
        EXPECT_EQ(10.0f, panel->badgeTimer);
        // The callback's argument tells a pause from a resume. A resume (false) must leave the
        // badge alone, and only the pause (true) hides it.
        LeaderboardPanel_OnApplicationPause(panel, false);
        EXPECT_TRUE(On(panel->signedInBadge));
        LeaderboardPanel_OnApplicationPause(panel, true);
        EXPECT_FALSE(On(panel->signedInBadge));

        // Shown: the badge goes after 10 s of engine time.
        ve::GameObject_SetActive(Managed(holder), true);
        LeaderboardPanel_ShowSignedIn(panel);
        // Nineteen frames of 0.5 s make 9.5 s, when the badge still shows. The twentieth reaches
        // 10 s and takes it away. Halves add up exactly in floating point, so the boundary does
        // not drift.
        for (int i = 0; i < 19; ++i)
            Frame(0.5f);
        EXPECT_TRUE(On(panel->signedInBadge));
        Frame(0.5f);
        EXPECT_FALSE(On(panel->signedInBadge));
    }
}
