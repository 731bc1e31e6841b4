#pragma once
// What the menu pages share: managed texts, live tests, the screen stack by name, the tutorial rule
// (menu pages ignore Escape and keep their badges while the tutorial runs), the data store's save
// and definitions, and the local calendar the daily reward counts days on.
#include <cstdint>
#include <string>

#include "GameScripts/Game/Data/DataStore.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace VeltoEngine
{
    namespace UI
    {
        class Text;
    }
}

namespace GameMenu
{
    // The Escape key's code (KeyCode 27) and the J key's (106).
    inline constexpr int32_t kEscapeKey = 27;
    inline constexpr int32_t kJKey = 106;

    managed::String* Text(const char* text);
    managed::String* Text(const std::string& text);
    std::string ToStd(managed::String* text);
    bool SameText(managed::String* a, const char* b);
    bool SameText(managed::String* a, managed::String* b);
    bool Live(VeltoEngine::Object* object);
    void SetActive(VeltoEngine::GameObject* object, bool active);  // nothing for a dead object
    bool ActiveSelf(VeltoEngine::GameObject* object);              // false for a dead object
    void SetText(VeltoEngine::UI::Text* text, const std::string& value);  // nothing for a dead text

    // The tutorial runs: its director exists and has not finished.
    bool TutorialRuns();
    // Escape went down this frame.
    bool EscapePressed();

    // The screen stack's operations by name; nothing without a live stack.
    void OpenScreen(const char* name);
    void CloseScreen(const char* name);
    void GoBack();

    // The registered data store, its save and its definitions (null when missing).
    DataStore* Store();
    SaveData* Save();
    BalanceTables* Definitions();
    // Counts and elements of a managed list (0 and null for a null list or an index outside it).
    int32_t ListCount(managed::Object* list);
    managed::Object* ListItem(managed::Object* list, int32_t index);

    // The local calendar: a day number (days since 1970-01-01 of the civil calendar) and the local
    // time of day. The clock is the local wall clock; tests set their own.
    struct LocalTime
    {
        int64_t day = 0;      // the date's day number
        int32_t seconds = 0;  // since the day's midnight
    };
    using LocalClock = LocalTime (*)();
    LocalTime Now();
    // Replaces the clock (null: the wall clock again).
    void SetLocalClock(LocalClock clock);
    int64_t DayNumber(int32_t year, int32_t month, int32_t day);
    // "yyyy-MM-dd" of a day number.
    std::string FormatDate(int64_t day);
    // The day number of a "yyyy-MM-dd" text of a real date; false for anything else.
    [[nodiscard]] bool ParseDate(const std::string& text, int64_t& day);
}
