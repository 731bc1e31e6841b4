/*
 * Turns the save's last claim into a claimable or waiting calendar, pays out the reward and runs
 * the countdown. Enabling the page goes through Open, where RefreshCalendar works out currentDay,
 * canClaim and the slots' looks before the reminder is booked. A click on a claimable slot reaches
 * Claim, which records the claim in the save, grants the reward, saves and refreshes the calendar.
 * Update reads canClaim and nextClaimTime, so its countdown depends on RefreshCalendar or
 * ScheduleReminder having set them.
 */
#include "GameScripts/UI/Menu/DailyRewardScreen.h"

#include <algorithm>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Online/PushScheduler.h"
#include "GameScripts/UI/Menu/LobbyScreen.h"
#include "GameScripts/UI/Menu/MenuSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using namespace GameMenu;

    // A day number times this plus the seconds since midnight gives one local time scale, on which
    // nextClaimTime and the current time can be subtracted.
    constexpr int64_t kDailySecondsPerDay = 86400;

    // The slot list sets the cycle's length; the number of plain entries plays no part in it.
    int32_t DailySlotCount(DailyRewardScreen* self) { return ListCount(self->slots); }

    // The day number of the save's last claim; false without one or for an unparsable text.
    bool DailyLastClaim(SaveData* save, int64_t& day) { return save != nullptr && ParseDate(ToStd(save->dailyRewardDate), day); }
    // A null save also counts as no claim, so a caller that goes on to use the save must test for
    // null itself. Text that is present but unparsable gives false here.
    bool DailyNoClaimYet(SaveData* save) { return save == nullptr || GameData::IsEmptyText(save->dailyRewardDate); }

    PushScheduler* DailyScheduler()
    {
        // An instance that fails Live becomes null, so callers need just one null test.
        PushScheduler* scheduler = PushScheduler::GetInstance();
        return Live(scheduler) ? scheduler : nullptr;
    }
}

std::string DailyReward_FormatCountdown(const std::string& format, int64_t hours, int64_t minutes, int64_t seconds)
{
    const int64_t values[3] = {hours, minutes, seconds};
    std::string out;
    for (size_t i = 0; i < format.size(); ++i)
    {
        const size_t close = format[i] == '{' ? format.find('}', i) : std::string::npos;
        // The index is one digit from 0 to 2, followed directly by '}' or by ':' and zeros up to
        // it. Testing close >= i + 2 first guarantees that the characters read after it exist.
        // "{3}" and "{0:0#}" fail and are copied as plain text.
        const bool placeholder = close != std::string::npos && close >= i + 2 && format[i + 1] >= '0' && format[i + 1] <= '2' &&
                                 (close == i + 2 || (format[i + 2] == ':' && format.find_first_not_of('0', i + 3) == close));
        if (!placeholder)
        {
            out += format[i];
            continue;
        }
        const int64_t value = values[format[i + 1] - '0'];
        std::string digits = std::to_string(value < 0 ? -value : value);
        // For "{0:00}" at i = 0, close is 5 and width is 2, so 7 becomes "07". Longer numbers are
        // kept whole: 120 stays "120". The sign is added after padding, so -5 becomes "-05".
        const size_t width = close > i + 2 ? close - (i + 3) : 0;
        if (digits.size() < width)
            digits.insert(0, width - digits.size(), '0');
        out += (value < 0 ? "-" : "") + digits;
        // Moves to the closing brace, and the loop's ++i steps past it; otherwise the
        // placeholder's own characters would be copied too.
        i = close;
    }
    return out;
}

void DailyRewardScreen_ctor(DailyRewardScreen* self)
{
    // Matches no slot until RefreshCalendar sets a real index.
    self->currentDay = -1;
    self->countdownFormat = Text(GameNames::kDailyCountdownFormat);
    self->claimNowText = Text(GameNames::kDailyClaimNowText);
    self->reminderKey = Text(GameNames::kDailyReminderKey);
    // Starts empty, so an item claim grants nothing until the page has keys.
    self->itemKeys = managed::ArrayNew(managed::GetCoreClass("System", "String"), 0);
    managed::Class* slotClass = managed::ClassOf<DailyRewardSlot>();
    self->slots = static_cast<managed::ListObject*>(
        managed::ObjectNew(managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &slotClass, 1)));
}

void DailyRewardScreen_OnEnable(DailyRewardScreen* self) { DailyRewardScreen_Open(self); }

void DailyRewardScreen_Open(DailyRewardScreen* self)
{
    DailyRewardScreen_RefreshCalendar(self);
    DailyRewardScreen_ScheduleReminder(self);
}

// Derives the page's state from the save and today's day number without changing the save, so it
// can be run again after each change. Without a save the page keeps its previous state.
void DailyRewardScreen_RefreshCalendar(DailyRewardScreen* self)
{
    SaveData* save = Save();
    if (save == nullptr)
        return;
    const int64_t today = Now().day;
    int64_t last = 0;
    if (DailyNoClaimYet(save))
    {
        // The cycle starts at the first slot here, whatever dailyRewardDay holds.
        self->canClaim = true;
        self->currentDay = 0;
    }
    else if (DailyLastClaim(save, last))
    {
        // (today + 1 hour) − last is at most 24 hours only when the last claim was today.
        if (today - last <= 0)
        {
            // Also reached when the saved date lies after today, for instance once the clock was
            // set back; the page then waits for the day after that date.
            self->canClaim = false;
            self->currentDay = save->dailyRewardDay;
            // The midnight that ends the day of the claim: last = 20000 gives 20001 × 86400 =
            // 1728086400.
            self->nextClaimTime = (last + 1) * kDailySecondsPerDay;
        }
        else
        {
            self->canClaim = true;
            self->currentDay = save->dailyRewardDay + 1;
        }
    }
    else
    {
        // An unparsable date does not lock the page: a claim is allowed and the cycle moves on
        // from the saved slot, or starts at 0 if that is negative.
        self->canClaim = true;
        self->currentDay = save->dailyRewardDay < 0 ? 0 : save->dailyRewardDay + 1;
    }
    // With 7 slots, a claim in slot 6 gives 7 here and wraps to 0. This also catches a saved slot
    // beyond the end of a shortened list.
    if (self->currentDay >= DailySlotCount(self))
        self->currentDay = 0;
    // Update writes the same text while canClaim is false, so the two do not overwrite each other.
    if (self->canClaim && Live(self->statusText))
        ve::UI::Text_set_text(self->statusText, self->claimNowText);
    for (int32_t i = 0; i < DailySlotCount(self); ++i)
    {
        PlainEntry* reward = DataStore_GetPlainEntry(i);
        if (reward == nullptr)
        {
            LogTool_Log(DailyRewardText::kNoReward + std::to_string(self->currentDay), 4, 12);
            continue;
        }
        // Without a key there is no kind to choose by, so the slot keeps its earlier look, as does
        // one whose kind matches none of those below.
        if (reward->key == nullptr)
            continue;
        // With currentDay 3, slots 0 to 2 are claimed, slot 3 is claimable or, after today's
        // claim, claimed, and later slots stay at 0.
        int32_t state = 0;
        if (i < self->currentDay)
            state = 1;
        else if (i == self->currentDay)
            state = self->canClaim ? 2 : 1;
        auto* slot = static_cast<DailyRewardSlot*>(ListItem(self->slots, i));
        if (!Live(slot))
            continue;
        if (SameText(reward->key, GameNames::kDailyCoinsKind))
            DailyRewardSlot_Setup(slot, state, reward->plainValue, Text(GameNames::kDailyCoinsSuffix));
        else if (SameText(reward->key, GameNames::kDailyItemsKindA))
            DailyRewardSlot_Setup(slot, state, 1, Text(GameNames::kDailyItemsSuffixA));
        else if (SameText(reward->key, GameNames::kDailyItemsKindB))
            DailyRewardSlot_Setup(slot, state, 1, Text(GameNames::kDailyItemsSuffixB));
    }
}

void DailyRewardScreen_Claim(DailyRewardScreen* self)
{
    SaveData* save = Save();
    if (!self->canClaim || save == nullptr)
        return;
    // Must come before ScheduleReminder below, which reads this date back from the save.
    save->dailyRewardDate = Text(FormatDate(Now().day));
    save->dailyRewardDay = self->currentDay;
    PlainEntry* reward = DataStore_GetPlainEntry(self->currentDay);
    if (reward == nullptr)
    {
        // The claim stays recorded although nothing is granted, so the day is used up and the
        // cycle still moves on.
        LogTool_LogPlain(DailyRewardText::kNoReward + std::to_string(self->currentDay));
    }
    else
    {
        const bool coins = SameText(reward->key, GameNames::kDailyCoinsKind);
        const bool items = SameText(reward->key, GameNames::kDailyItemsKindA) || SameText(reward->key, GameNames::kDailyItemsKindB);
        if (coins)
        {
            // The balance is held at 0 or above: 30 coins and a plainValue of -50 give 0.
            SaveData_SetCoins(save, std::max(0, SaveData_GetCoins(save) + reward->plainValue));
        }
        else if (items)
        {
            // Both item kinds grant the same keys; the kind only chooses the slot's suffix.
            const size_t count = managed::ArrayGetLengthOrZero(self->itemKeys);
            // Every key gets the full plainValue; it is not divided among them.
            for (size_t k = 0; k < count; ++k)
                DataStore_AddItem(static_cast<managed::String*>(managed::ArrayGetRef(self->itemKeys, k)), reward->plainValue);
        }
        // A kind that matches neither coins nor items grants nothing and leaves the reminder as it
        // was.
        if (coins || items)
        {
            if (PushScheduler* scheduler = DailyScheduler())
            {
                PushScheduler_CancelNotification(scheduler, self->reminderKey);
                DailyRewardScreen_ScheduleReminder(self);
            }
            else
            {
                LogTool_Log(DailyRewardText::kNoScheduler, 5, 12);
            }
        }
    }
    if (LobbyScreen* lobby = LobbyScreen_Find())
        LobbyScreen_RefreshDailyRewardBadge(lobby);
    // Runs after the date, the slot and the reward have been applied, so this save covers them
    // together.
    DataStore_Save();
    // Reads the date just written, which turns canClaim off and makes a second click on the same
    // day do nothing.
    DailyRewardScreen_RefreshCalendar(self);
}

void DailyRewardScreen_ScheduleReminder(DailyRewardScreen* self)
{
    SaveData* save = Save();
    if (DailyNoClaimYet(save))
        return;
    int64_t last = 0;
    if (!DailyLastClaim(save, last))
    {
        LogTool_LogPlain(std::string(DailyRewardText::kReminderFailed) + "the last claim's date \"" + ToStd(save->dailyRewardDate) +
                         "\" is not a yyyy-MM-dd date");
        return;
    }
    // The same value RefreshCalendar computes, kept for the countdown in Update.
    self->nextClaimTime = (last + 1) * kDailySecondsPerDay;
    // Whole hours only; the dropped minutes are why the reminder falls at the current minute past
    // the hour.
    const int32_t hour = Now().seconds / 3600;
    PushScheduler* scheduler = DailyScheduler();
    if (scheduler == nullptr)
    {
        LogTool_Log(DailyRewardText::kNoScheduler, 5, 12);
        return;
    }
    // Open runs this at each enabling, so the reminder pending under the same key is cancelled
    // before a new one is booked.
    PushScheduler_CancelNotification(scheduler, self->reminderKey);
    // At 09:20 the delay is 151200 - 32400 = 118800 seconds, or 33 hours, which ends at 18:20 the
    // next day.
    PushScheduler_ScheduleNotification(scheduler, self->reminderKey, DailyRewardText::kReminderBase - 3600 * hour);
    LogTool_Log(DailyRewardText::kReminder + std::to_string(42 - hour), 6, 12);
}

// Needs no page instance and changes nothing. It agrees with RefreshCalendar on missing and
// unparsable dates, and also answers true when there is no save.
bool DailyRewardScreen_IsRewardAvailable()
{
    SaveData* save = Save();
    int64_t last = 0;
    if (DailyNoClaimYet(save) || !DailyLastClaim(save, last))
        return true;
    return Now().day - last >= 1;
}

void DailyRewardScreen_Update(DailyRewardScreen* self)
{
    if (!self->canClaim)
    {
        const LocalTime now = Now();
        // A span of 5025 seconds is shown as 1 hour, 23 minutes and 45 seconds. Hours are not cut
        // at 24, so a longer wait shows its full number.
        const int64_t span = self->nextClaimTime - (now.day * kDailySecondsPerDay + now.seconds);
        if (!Live(self->statusText))
            LogTool_Log(DailyRewardText::kNoStatusText, 4, 12);
        else
            ve::UI::Text_set_text(self->statusText, Text(DailyReward_FormatCountdown(ToStd(self->countdownFormat), span / 3600, span / 60 % 60, span % 60)));
    }
    DailyRewardScreen_OnEscape(self);
}

void DailyRewardScreen_Close(DailyRewardScreen*) { CloseScreen(GameNames::kDailyRewardScreen); }

void DailyRewardScreen_OnEscape(DailyRewardScreen* self)
{
    if (EscapePressed() && !TutorialRuns())
        DailyRewardScreen_Close(self);
}

void DailyRewardSlot_Setup(DailyRewardSlot* self, int32_t state, int32_t amount, managed::String* suffix)
{
    // Stored even when out of range, in which case the looks below stay unchanged.
    self->state = state;
    if (state >= 0 && state <= 2)
    {
        SetActive(self->upcomingLook, state == 0);
        SetActive(self->claimableLook, state == 2);
        SetActive(self->claimedLook, state == 1);
        SetActive(self->rewardLook, state != 1);
        SetActive(self->checkMark, state == 1);
    }
    // An amount below 1 clears the text and drops the suffix as well.
    SetText(self->amountText, amount < 1 ? std::string() : std::to_string(amount) + ToStd(suffix));
}

void DailyRewardSlot_OnClick(DailyRewardSlot* self)
{
    // The slot's state dates from its last Setup; Claim tests canClaim again before granting.
    if (self->state == 2 && Live(self->owner))
        DailyRewardScreen_Claim(self->owner);
}

void DeclareDailyRewardClasses(managed::Image* image)
{
    using namespace managed;
    // For values worked out at run time, which are kept out of the serialized data.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* slotClass = nullptr;

    auto slot = DeclareClass<DailyRewardSlot>(image, "", "DailyRewardSlot", ClassOf<ve::MonoBehaviour>());
    // The screen's slots field needs this class for its list type, while the slot's owner field
    // needs the screen's class. Both classes are therefore declared before the slot's fields are
    // added.
    slotClass = slot.Get();

    auto screen = DeclareClass<DailyRewardScreen>(image, "", "DailyRewardScreen", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(screen);
    screen.FieldOf("slots", &DailyRewardScreen::slots, TypeRef{ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &slotClass, 1)});
    screen.Field("currentDay", &DailyRewardScreen::currentDay, kState);
    screen.Field("canClaim", &DailyRewardScreen::canClaim, kState);
    screen.FieldOf("statusText", &DailyRewardScreen::statusText, TypeRef{ClassOf<ve::UI::Text>()});
    screen.Field("countdownFormat", &DailyRewardScreen::countdownFormat);
    screen.Field("claimNowText", &DailyRewardScreen::claimNowText);
    screen.Field("nextClaimTime", &DailyRewardScreen::nextClaimTime, kState);
    screen.Field("reminderKey", &DailyRewardScreen::reminderKey);
    screen.FieldOf("itemKeys", &DailyRewardScreen::itemKeys, ArrayOf(GetCoreClass("System", "String")));
    screen.InstanceMethod<&DailyRewardScreen_ctor>(".ctor");
    screen.InstanceMethod<&DailyRewardScreen_OnEnable>("OnEnable", kMethodPrivate);
    screen.InstanceMethod<&DailyRewardScreen_Open>("Open");
    screen.InstanceMethod<&DailyRewardScreen_RefreshCalendar>("RefreshCalendar");
    screen.InstanceMethod<&DailyRewardScreen_Claim>("Claim");
    screen.InstanceMethod<&DailyRewardScreen_ScheduleReminder>("ScheduleReminder");
    screen.Method<&DailyRewardScreen_IsRewardAvailable>("IsRewardAvailable");
    screen.InstanceMethod<&DailyRewardScreen_Update>("Update", kMethodPrivate);
    screen.InstanceMethod<&DailyRewardScreen_Close>("Close");
    screen.InstanceMethod<&DailyRewardScreen_OnEscape>("OnEscape");

    slot.Field("state", &DailyRewardSlot::state, kState);
    slot.Field("upcomingLook", &DailyRewardSlot::upcomingLook);
    slot.Field("claimableLook", &DailyRewardSlot::claimableLook);
    slot.Field("claimedLook", &DailyRewardSlot::claimedLook);
    slot.Field("rewardLook", &DailyRewardSlot::rewardLook);
    slot.Field("checkMark", &DailyRewardSlot::checkMark);
    slot.FieldOf("owner", &DailyRewardSlot::owner, TypeRef{ClassOf<DailyRewardScreen>()});
    slot.FieldOf("amountText", &DailyRewardSlot::amountText, TypeRef{ClassOf<ve::UI::Text>()});
    slot.InstanceMethod<&DailyRewardSlot_Setup>("Setup");
    slot.InstanceMethod<&DailyRewardSlot_OnClick>("OnClick");
}
