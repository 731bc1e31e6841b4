/*
 * Gives the menu pages null-tolerant access to the screen stack, the data store, engine objects
 * and calendar days. Page calls go through MenuStack and data reads through Store, so a missing or
 * dead singleton turns into a no-op or a null. Dates travel as day numbers counted from
 * 1970-01-01: DayNumber makes them, FormatDate and ParseDate carry them to and from text. The one
 * piece of state is the clock pointer that Now consults.
 */
#include "GameScripts/UI/Menu/MenuSupport.h"

#include <cstdio>
#include <ctime>

#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/UI/Text.h"
#include "Runtime/Utilities/RepeatableRun.h"

namespace ve = VeltoEngine;

namespace GameMenu
{
    namespace
    {
        LocalTime MenuWallClock()
        {
            // The seconds come from RunCalendarSeconds rather than the system clock call, so Now
            // follows that source until a clock is set.
            const std::time_t now = std::time_t(RunCalendarSeconds());
            std::tm local{};
            localtime_r(&now, &local);
            // tm_year counts from 1900 and tm_mon from 0, hence the offsets. The day changes at
            // local midnight, not UTC; 14:05:09 gives 50709 seconds.
            return LocalTime{DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday), local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec};
        }
        LocalClock g_MenuClock = nullptr;

        UIScreenStack* MenuStack()
        {
            UIScreenStack* stack = UIScreenStack::GetInstance();
            return Live(stack) ? stack : nullptr;
        }
    }

    managed::String* Text(const char* text) { return GameFlow::Text(text); }
    managed::String* Text(const std::string& text) { return GameFlow::Text(text); }
    std::string ToStd(managed::String* text) { return GameFlow::ToStd(text); }
    // A null string matches nothing, not even "".
    bool SameText(managed::String* a, const char* b) { return a != nullptr && ToStd(a) == b; }
    bool SameText(managed::String* a, managed::String* b) { return GameData::SameText(a, b); }
    bool Live(ve::Object* object) { return ve::Object_op_Implicit(object); }
    void SetActive(ve::GameObject* object, bool active) { GameFlow::SetActive(object, active); }
    bool ActiveSelf(ve::GameObject* object) { return Live(object) && ve::GameObject_get_activeSelf(object); }
    void SetText(ve::UI::Text* text, const std::string& value)
    {
        if (Live(text))
            ve::UI::Text_set_text(text, Text(value));
    }

    bool TutorialRuns() { return GameFlow::TutorialRunning(); }
    bool EscapePressed() { return ve::Input_GetKeyDown(kEscapeKey); }

    void OpenScreen(const char* name)
    {
        if (UIScreenStack* stack = MenuStack())
            UIScreenStack_OpenScreen(stack, Text(name));
    }
    void CloseScreen(const char* name)
    {
        if (UIScreenStack* stack = MenuStack())
            UIScreenStack_CloseScreen(stack, Text(name));
    }
    void GoBack()
    {
        if (UIScreenStack* stack = MenuStack())
            UIScreenStack_GoBack(stack);
    }

    DataStore* Store()
    {
        DataStore* store = DataStore::GetInstance();
        return Live(store) ? store : nullptr;
    }
    // Null both without a live store and while the store holds no save, so callers must test it.
    SaveData* Save()
    {
        DataStore* store = Store();
        return store != nullptr ? store->save : nullptr;
    }
    BalanceTables* Definitions()
    {
        DataStore* store = Store();
        return store != nullptr ? store->definitions : nullptr;
    }
    int32_t ListCount(managed::Object* list) { return GameData::ListCount(list); }
    // An index outside the list gives null instead of reaching GameData::ListItem.
    managed::Object* ListItem(managed::Object* list, int32_t index)
    {
        return index >= 0 && index < ListCount(list) ? GameData::ListItem(list, index) : nullptr;
    }

    LocalTime Now() { return g_MenuClock != nullptr ? g_MenuClock() : MenuWallClock(); }
    // Null brings the wall clock back.
    void SetLocalClock(LocalClock clock) { g_MenuClock = clock; }

    int64_t DayNumber(int32_t year, int32_t month, int32_t day)
    {
        // Days from the civil date (proleptic Gregorian), 1970-01-01 being 0.
        const int64_t y = int64_t(year) - (month <= 2 ? 1 : 0);
        // Division truncates toward zero, so negative years are shifted first to round down: year
        // -1 falls in era -1 with yoe 399.
        const int64_t era = (y >= 0 ? y : y - 399) / 400;
        const int64_t yoe = y - era * 400;
        // The year is counted from March, which puts the leap day last: March 1 is 0 and February
        // 29 is 365.
        const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;
    }

    // Inverse of DayNumber. Day 0 gives era 4, yoe 369, doy 306 and mp 10, hence 1970-01-01.
    std::string FormatDate(int64_t day)
    {
        const int64_t z = day + 719468;
        const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const int64_t doe = z - era * 146097;
        // Takes the leap days out before dividing by 365. The last term matters on an era's final
        // day: doe 146096 gives 145999 / 365 = 399, where 146000 would give 400.
        const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int64_t mp = (5 * doy + 2) / 153;
        const int64_t d = doy - (153 * mp + 2) / 5 + 1;
        const int64_t m = mp < 10 ? mp + 3 : mp - 9;
        const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
        char text[32];
        // Years 1 to 9999 yield the ten characters ParseDate accepts; it refuses longer or
        // negative years.
        std::snprintf(text, sizeof(text), "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d));
        return text;
    }

    bool ParseDate(const std::string& text, int64_t& day)
    {
        // The length is tested first, which keeps every fixed index below in range.
        if (text.size() != 10 || text[4] != '-' || text[7] != '-')
            return false;
        int32_t parts[3] = {0, 0, 0};
        const size_t starts[3] = {0, 5, 8};
        const size_t lengths[3] = {4, 2, 2};
        for (int p = 0; p < 3; ++p)
        {
            for (size_t i = 0; i < lengths[p]; ++i)
            {
                const char c = text[starts[p] + i];
                if (c < '0' || c > '9')
                    return false;
                parts[p] = parts[p] * 10 + (c - '0');
            }
        }
        const int32_t year = parts[0], month = parts[1], date = parts[2];
        // The month must be checked before it indexes the month table.
        if (year < 1 || month < 1 || month > 12 || date < 1)
            return false;
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int32_t lengthsOfMonths[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (date > lengthsOfMonths[month - 1])
            return false;
        // Written only on success; a refused text leaves the caller's value untouched.
        day = DayNumber(year, month, date);
        return true;
    }
}
