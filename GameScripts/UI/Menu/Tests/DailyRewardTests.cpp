// The daily reward page on set local clocks: which slot a claim refers to, what a claim grants and
// records, the countdown to midnight and the reminder for 18 o'clock of the next day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Online/PushScheduler.h"
#include "GameScripts/UI/Menu/DailyRewardScreen.h"
#include "GameScripts/UI/Menu/Tests/MenuTestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // Opens a reward page on a chosen clock and a chosen last claim, then checks the slot states,
    // the save, the countdown and the pending reminder. The save holds the last claim's date and
    // slot; the page derives the current slot and whether it can be claimed from these and the
    // clock, and a claim writes them back. The page does not follow a changed save or clock by
    // itself: a test calls DailyRewardScreen_RefreshCalendar or opens the page again before it
    // reads the slots.
    class DailyRewardTest : public MenuTest
    {
    protected:
        void SetUp() override
        {
            MenuTest::SetUp();
            store = AddMenuStore();
        }

        // The cycle's rewards, then the page with seven slots, shown (its OnEnable opens it).
        DailyRewardScreen* OpenPage(const std::vector<std::pair<const char*, int32_t>>& rewards, int32_t slotCount = 7)
        {
            // The definitions come first, because activating the holder at the end opens the page,
            // which reads them. There may be fewer rewards than slots.
            for (const auto& [kind, amount] : rewards)
                AddDailyReward(kind, amount);
            GameObject* holder = NewRectObject("DailyReward", false);
            auto* page = AddGame<DailyRewardScreen>("DailyRewardScreen", holder);
            page->statusText = NewText("Status");
            for (int32_t i = 0; i < slotCount; ++i)
            {
                auto* slot = AddMenu<DailyRewardSlot>("DailyRewardSlot");
                slot->upcomingLook = NewFlag("Upcoming");
                slot->claimableLook = NewFlag("Claimable");
                slot->claimedLook = NewFlag("Claimed");
                slot->rewardLook = NewFlag("Reward");
                slot->checkMark = NewFlag("Check");
                slot->amountText = NewText("Amount");
                // A click on the slot reaches the page through its owner.
                slot->owner = page;
                managed::ListOf<DailyRewardSlot*>(page->slots).Add(slot);
                // Added in the same order as to the page's list, so slots[i] is the page's slot i.
                slots.push_back(slot);
            }
            holder->Activate();
            return page;
        }
        std::vector<std::pair<const char*, int32_t>> SevenCoinDays()
        {
            std::vector<std::pair<const char*, int32_t>> days;
            // Slot 0 gives 100 coins and slot 6 gives 700, so the amount shows which slot was
            // paid.
            for (int32_t i = 0; i < 7; ++i)
                days.push_back({GameNames::kDailyCoinsKind, 100 * (i + 1)});
            return days;
        }
        // Writes the save alone, as if an earlier session had claimed; the page notices at its
        // next refresh. The date may be a text that is no date, which the cycle test uses.
        void LastClaim(const char* date, int32_t day)
        {
            store->save->dailyRewardDate = Text(date);
            store->save->dailyRewardDay = day;
        }
        // One number per slot: 0 for upcoming, 1 for claimed, 2 for claimable now.
        std::vector<int32_t> States() const
        {
            std::vector<int32_t> states;
            for (DailyRewardSlot* slot : slots)
                states.push_back(slot->state);
            return states;
        }
        // One digit per object, in the order upcoming, claimable, claimed, reward, check mark. A
        // claimable slot gives "01010", an upcoming one "10010" and a claimed one "00101", where
        // the check mark has replaced the reward.
        static std::string Looks(DailyRewardSlot* slot)
        {
            std::string looks;
            for (ve::GameObject* look : {slot->upcomingLook, slot->claimableLook, slot->claimedLook, slot->rewardLook, slot->checkMark})
                looks += On(look) ? '1' : '0';
            return looks;
        }

        DataStore* store = nullptr;
        std::vector<DailyRewardSlot*> slots;
    };

    TEST_F(DailyRewardTest, AFirstClaimTakesSlotZeroAndTheCountdownRunsToMidnight)
    {
        // Set before the page opens, since opening already works out the day.
        SetMenuClock(2026, 12, 21, 14, 20, 5);
        DailyRewardScreen* page = OpenPage(SevenCoinDays());
        EXPECT_TRUE(page->canClaim);
        EXPECT_EQ(0, page->currentDay);
        EXPECT_EQ((std::vector<int32_t>{2, 0, 0, 0, 0, 0, 0}), States());
        EXPECT_EQ("01010", Looks(slots[0]));
        EXPECT_EQ("10010", Looks(slots[1]));
        EXPECT_EQ("100 coins", TextOf(slots[0]->amountText));
        EXPECT_EQ(GameNames::kDailyClaimNowText, TextOf(page->statusText));
        // Takes no page: the answer comes from the save and the clock, so it can be asked while
        // the page is closed.
        EXPECT_TRUE(DailyRewardScreen_IsRewardAvailable());

        DailyRewardSlot_OnClick(slots[0]);
        EXPECT_FALSE(page->canClaim);
        EXPECT_EQ("2026-12-21", GameMenu::ToStd(store->save->dailyRewardDate));
        // The save keeps the slot that was claimed, not the next one; the step to slot 1 is worked
        // out on a later day.
        EXPECT_EQ(0, store->save->dailyRewardDay);
        EXPECT_EQ(GameData::kNewSaveCoins + 100, SaveData_GetCoins(store->save));
        EXPECT_EQ((std::vector<int32_t>{1, 0, 0, 0, 0, 0, 0}), States());
        EXPECT_EQ("00101", Looks(slots[0]));
        EXPECT_FALSE(DailyRewardScreen_IsRewardAvailable());
        // The claim stores the save at once, without waiting for the page to close.
        EXPECT_NE(std::string::npos, PrefsText().find("\"dailyRewardDate\":\"2026-12-21\"")) << PrefsText();

        // A second click does nothing; the status counts down to the next midnight.
        DailyRewardSlot_OnClick(slots[0]);
        EXPECT_EQ(GameData::kNewSaveCoins + 100, SaveData_GetCoins(store->save));
        Frame();
        // From 14:20:05 to 24:00:00 are 9 hours, 39 minutes and 55 seconds.
        EXPECT_EQ("Next reward in 09:39:55", TextOf(page->statusText));
        SetMenuClock(2026, 12, 21, 23, 59, 30);
        Frame();
        EXPECT_EQ("Next reward in 00:00:30", TextOf(page->statusText));

        // After midnight the next slot is claimable.
        SetMenuClock(2026, 12, 22, 0, 0, 1);
        EXPECT_TRUE(DailyRewardScreen_IsRewardAvailable());
        DailyRewardScreen_RefreshCalendar(page);
        // Slot 0 stays claimed while slot 1 becomes claimable; only the refresh above brought the
        // slots up to date.
        EXPECT_EQ((std::vector<int32_t>{1, 2, 0, 0, 0, 0, 0}), States());
    }

    TEST_F(DailyRewardTest, TheCycleMovesOnePerClaimDayWhateverTheGapAndWraps)
    {
        struct Case
        {
            const char* date;
            int32_t streak;
            int32_t day;
            bool canClaim;
        };
        // The rows take 2026-12-21 as today, which is the clock the fixture leaves in place. Any
        // other date moves on one slot and wraps after 6, as in (6 + 1) % 7 = 0, and a streak of
        // -1 gives slot 0. Today's date keeps the slot and refuses the claim. The row with a time
        // after the date is not a plain yyyy-MM-dd text, so it moves from 1 to 2 although it names
        // today.
        const Case cases[] = {
            {"2026-12-20", 2, 3, true},   // yesterday at day 2
            {"2026-12-18", 2, 3, true},   // three days ago: missed days neither count nor reset
            {"2026-12-21", 2, 2, false},  // today
            {"2026-12-20", 6, 0, true},   // the last slot: the cycle starts again
            {"2025-12-31", 0, 1, true},   // a year ago
            {"21/12/2026", 4, 5, true},   // not a yyyy-MM-dd date: as if a day had passed
            {"2026-12-21 08:00:00", 1, 2, true},
            {"garbage", -1, 0, true},
        };
        DailyRewardScreen* page = OpenPage(SevenCoinDays());
        for (const Case& c : cases)
        {
            LastClaim(c.date, c.streak);
            DailyRewardScreen_RefreshCalendar(page);
            EXPECT_EQ(c.day, page->currentDay) << c.date << " " << c.streak;
            EXPECT_EQ(c.canClaim, page->canClaim) << c.date << " " << c.streak;
            // The query without a page must agree with the page's own flag in every row.
            EXPECT_EQ(c.canClaim, DailyRewardScreen_IsRewardAvailable()) << c.date << " " << c.streak;
        }
        LastClaim("2026-12-20", 2);
        DailyRewardScreen_RefreshCalendar(page);
        // Every slot before the current one shows as claimed: with slot 2 claimed last, slots 0 to
        // 2 are claimed and slot 3 is claimable.
        EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 2, 0, 0, 0}), States());
    }

    TEST_F(DailyRewardTest, AClaimAtHalfPastNineRemindsAfter33HoursReplacingTheOldReminder)
    {
        auto* scheduler = AddGame<PushScheduler>("PushScheduler");
        SetMenuClock(2026, 12, 21, 9, 30);
        DailyRewardScreen* page = OpenPage(SevenCoinDays());
        // An older reminder with another delay: a new one is accepted only after it was cancelled.
        PushScheduler_ScheduleNotification(scheduler, page->reminderKey, 5000);
        DailyRewardScreen_Claim(page);
        int32_t seconds = 0;
        ASSERT_TRUE(PushScheduler_IsPending(scheduler, page->reminderKey, &seconds));
        // The delay counts whole hours: 18 + 24 - 9 = 33 hours, or 118800 seconds. The minutes are
        // not taken off, so a claim at 9:30 is reminded at 18:30.
        EXPECT_EQ(118800, seconds);
        // The old reminder was replaced; a second one beside it would make this 2.
        EXPECT_EQ(1, scheduler->pending->m_Count);

        // Opening the page again at 20:10 re-registers it for 18:10 the next day.
        SetMenuClock(2026, 12, 21, 20, 10);
        // Today's claim is in the save already, so opening the page is enough to schedule again.
        DailyRewardScreen_Open(page);
        ASSERT_TRUE(PushScheduler_IsPending(scheduler, page->reminderKey, &seconds));
        // 151200 seconds are 42 hours, that is 18 + 24; less the 20 hours of the clock, 22 hours
        // remain.
        EXPECT_EQ(151200 - 20 * 3600, seconds);
        EXPECT_EQ(1, scheduler->pending->m_Count);
    }

    TEST_F(DailyRewardTest, WithoutASchedulerOrAClaimNothingIsScheduled)
    {
        GameLogCapture log;
        // Switched on before the page opens, so that a line logged while opening would be counted
        // too.
        LogTool::enabled = true;
        DailyRewardScreen* page = OpenPage(SevenCoinDays());
        EXPECT_EQ(0, log.Count(GameLog::Decorate(DailyRewardText::kNoScheduler, 5, 12)));  // no claim yet: nothing to remind of
        DailyRewardScreen_Claim(page);
        // The missing scheduler is logged once, by the claim.
        EXPECT_EQ(1, log.Count(GameLog::Decorate(DailyRewardText::kNoScheduler, 5, 12)));
        LogTool::enabled = false;
    }

    TEST_F(DailyRewardTest, RewardsGrantCoinsOrEveryItemKey)
    {
        DailyRewardScreen* page = OpenPage({{GameNames::kDailyItemsKindA, 2}, {GameNames::kDailyCoinsKind, 0}, {GameNames::kDailyItemsKindB, 3},
                                            {"unknown", 50}, {nullptr, 10}, {GameNames::kDailyCoinsKind, 250}, {GameNames::kDailyCoinsKind, -5000}});
        // Set after the page has opened, hence the refresh below. An item reward gives its amount
        // of every key in this array.
        page->itemKeys = managed::ArrayNew(managed::GetCoreClass("System", "String"), 2);
        managed::ArraySetRef(page->itemKeys, 0, Text("Magnet"));
        managed::ArraySetRef(page->itemKeys, 1, Text("Shield"));
        DailyRewardScreen_RefreshCalendar(page);
        // Item grants show one pack with their own suffix; an amount of 0 shows nothing.
        EXPECT_EQ(std::string("1") + GameNames::kDailyItemsSuffixA, TextOf(slots[0]->amountText));
        EXPECT_EQ("", TextOf(slots[1]->amountText));
        EXPECT_EQ(std::string("1") + GameNames::kDailyItemsSuffixB, TextOf(slots[2]->amountText));
        EXPECT_EQ("", TextOf(slots[3]->amountText));  // an unknown kind keeps the slot's look
        EXPECT_EQ(0, slots[3]->state);

        struct Step
        {
            int32_t coins, magnets, shields;
        };
        // The totals after each claim. Day 0 gives 2 of both items and day 2 another 3, making 5.
        // An amount of 0, the unknown kind and the null kind change nothing. Day 5 adds 250 to
        // 1300, and day 6 takes 5000 from 1550, where the coins stop at 0.
        const Step steps[] = {{1300, 2, 2}, {1300, 2, 2}, {1300, 5, 5}, {1300, 5, 5}, {1300, 5, 5}, {1550, 5, 5}, {0, 5, 5}};
        for (int32_t day = 0; day < 7; ++day)
        {
            // Each round needs a new date, because a second claim on the same day is refused.
            SetMenuClock(2026, 12, 21 + day, 10, 0);
            DailyRewardScreen_RefreshCalendar(page);
            // Stops the test if the cycle is out of step, as the later totals would then belong to
            // other slots.
            ASSERT_EQ(day, page->currentDay);
            DailyRewardScreen_Claim(page);
            EXPECT_EQ(steps[day].coins, SaveData_GetCoins(store->save)) << day;
            EXPECT_EQ(steps[day].magnets, DataStore_GetItemCount(Text("Magnet"))) << day;
            EXPECT_EQ(steps[day].shields, DataStore_GetItemCount(Text("Shield"))) << day;
            // The day is recorded even when the reward gave nothing, so an unknown kind cannot
            // hold up the cycle.
            EXPECT_EQ(day, store->save->dailyRewardDay);
        }
    }

    TEST_F(DailyRewardTest, AClaimWithoutADefinitionStillRecordsTheDayAndSaves)
    {
        GameLogCapture log;
        LogTool::enabled = true;
        DailyRewardScreen* page = OpenPage({{GameNames::kDailyCoinsKind, 100}, {GameNames::kDailyCoinsKind, 200}});
        EXPECT_EQ(5, log.Count(GameLog::Decorate(DailyRewardText::kNoReward + std::string("0"), 4, 12)));  // slots 2 to 6
        // Yesterday's claim of slot 3 makes slot 4 current, and only slots 0 and 1 have a reward.
        LastClaim("2026-12-20", 3);
        DailyRewardScreen_RefreshCalendar(page);
        ASSERT_EQ(4, page->currentDay);
        DailyRewardScreen_Claim(page);
        // The claim's own line names day 4 and is matched without Decorate, unlike the slots'
        // lines above.
        EXPECT_EQ(1, log.Count(DailyRewardText::kNoReward + std::string("4")));
        EXPECT_EQ(GameData::kNewSaveCoins, SaveData_GetCoins(store->save));
        EXPECT_EQ("2026-12-21", GameMenu::ToStd(store->save->dailyRewardDate));
        EXPECT_EQ(4, store->save->dailyRewardDay);
        EXPECT_NE(std::string::npos, PrefsText().find("\"dailyRewardDay\":4")) << PrefsText();
        // The claim is used up although it paid nothing, so the page does not offer the same day
        // again.
        EXPECT_FALSE(page->canClaim);
        LogTool::enabled = false;
    }

    TEST(DailyRewardFormat, TheCountdownFormatPadsItsNumbers)
    {
        EXPECT_EQ("Next reward in 09:05:00", DailyReward_FormatCountdown(GameNames::kDailyCountdownFormat, 9, 5, 0));
        // A placeholder without a number format prints the plain number, and hours above 23 are
        // not carried into days.
        EXPECT_EQ("25h 3m 7s", DailyReward_FormatCountdown("{0}h {1}m {2}s", 25, 3, 7));
        // Placeholders that match no argument stay in the text as they are: {3} is past the last
        // index, 2, and {x} is no number. The three zeros pad 7 to 007.
        EXPECT_EQ("{3} {x} 007", DailyReward_FormatCountdown("{3} {x} {2:000}", 1, 2, 7));
    }

    TEST(DailyRewardDates, DatesRoundTripAndOnlyRealDatesParse)
    {
        // Covers day 0 of the count, a leap day, and the day after the leap day of 2000, a century
        // year that has one.
        for (const char* text : {"1970-01-01", "2024-02-29", "2026-12-21", "2000-03-01"})
        {
            int64_t day = 0;
            ASSERT_TRUE(GameMenu::ParseDate(text, day)) << text;
            EXPECT_EQ(text, GameMenu::FormatDate(day));
        }
        int64_t day = 0;
        ASSERT_TRUE(GameMenu::ParseDate("2026-12-21", day));
        // Neighbouring dates differ by exactly 1, which the page needs to tell today from an
        // earlier day.
        EXPECT_EQ(GameMenu::DayNumber(2026, 12, 20) + 1, day);
        // Refused in turn: an empty text, 29 February in a common year, month 13, a one-digit
        // month, a trailing space, a two-digit year, slashes, and day 0.
        for (const char* text : {"", "2026-02-29", "2026-13-01", "2026-1-01", "2026-12-21 ", "26-12-21", "2026/12/21", "2026-12-00"})
            EXPECT_FALSE(GameMenu::ParseDate(text, day)) << text;
    }
}
