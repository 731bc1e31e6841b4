#pragma once
// The daily reward page ("Assembly-CSharp.dll", global namespace): a row of slots, one per day of a
// cycle, and one claim per calendar day. Each claim on a later day than the last one moves the cycle
// on by one (missed days neither count nor reset it; after the last slot it starts again at the
// first); a reward is coins or a grant of the page's item keys. While no claim is possible the
// status text counts down to the next midnight, and a reminder is scheduled for 18 o'clock (at the
// current minute) of the day after the last claim.
//
// The claim state is the save's: `dailyRewardDate`, the local date of the last claim as "yyyy-MM-dd"
// (read back only in that form; any other text counts as unparsable), and `dailyRewardDay`, the slot
// of that claim. The cycle is the definitions' plain entries (key the kind, plainValue the amount).
// Days are counted on the local calendar (GameMenu::Now).
#include <cstdint>
#include <string>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace managed
{
    class ListObject;
}
namespace VeltoEngine
{
    namespace UI
    {
        class Text;
    }
}

namespace DailyRewardText
{
    inline constexpr const char* kNoReward = "Daily reward: no reward for day ";
    inline constexpr const char* kNoScheduler = "Daily reward: no push scheduler, nothing scheduled";
    inline constexpr const char* kReminder = "Daily reward: reminder in hours: ";
    inline constexpr const char* kReminderFailed = "Daily reward: no reminder: ";
    inline constexpr const char* kNoStatusText = "Daily reward: no status text";
    // Seconds from a day's midnight to 18 o'clock of the next day.
    inline constexpr int32_t kReminderBase = 151200;
}

class DailyRewardSlot;

class DailyRewardScreen : public SingletonBehaviour<DailyRewardScreen>
{
public:
    managed::ListObject* slots;  // List<DailyRewardSlot>
    int32_t currentDay;          // [-1]
    bool canClaim;
    VeltoEngine::UI::Text* statusText;
    managed::String* countdownFormat;  // [GameNames::kDailyCountdownFormat]
    managed::String* claimNowText;     // [GameNames::kDailyClaimNowText]
    int64_t nextClaimTime;             // local seconds (day number × 86400 + time of day); 0 unset
    managed::String* reminderKey;      // [GameNames::kDailyReminderKey]
    managed::Array* itemKeys;          // string[]
};

void DailyRewardScreen_ctor(DailyRewardScreen* self);
void DailyRewardScreen_OnEnable(DailyRewardScreen* self);  // Open
void DailyRewardScreen_Open(DailyRewardScreen* self);
void DailyRewardScreen_RefreshCalendar(DailyRewardScreen* self);
void DailyRewardScreen_Claim(DailyRewardScreen* self);
void DailyRewardScreen_ScheduleReminder(DailyRewardScreen* self);
bool DailyRewardScreen_IsRewardAvailable();
void DailyRewardScreen_Update(DailyRewardScreen* self);  // the countdown, then OnEscape
void DailyRewardScreen_Close(DailyRewardScreen* self);
void DailyRewardScreen_OnEscape(DailyRewardScreen* self);

class DailyRewardSlot : public VeltoEngine::MonoBehaviour
{
public:
    int32_t state;  // 0 upcoming, 1 claimed, 2 claimable
    VeltoEngine::GameObject* upcomingLook;
    VeltoEngine::GameObject* claimableLook;
    VeltoEngine::GameObject* claimedLook;
    VeltoEngine::GameObject* rewardLook;
    VeltoEngine::GameObject* checkMark;
    DailyRewardScreen* owner;
    VeltoEngine::UI::Text* amountText;
};

void DailyRewardSlot_Setup(DailyRewardSlot* self, int32_t state, int32_t amount, managed::String* suffix);
void DailyRewardSlot_OnClick(DailyRewardSlot* self);

// The countdown's text: the format's "{i}" and "{i:00…}" (zero-padded to the zeros' count) for the
// three numbers; other text stays.
std::string DailyReward_FormatCountdown(const std::string& format, int64_t hours, int64_t minutes, int64_t seconds);

void DeclareDailyRewardClasses(managed::Image* image);
