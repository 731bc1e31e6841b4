#pragma once
// The game's one screen stack ("Assembly-CSharp.dll", global namespace): a singleton on the UI root
// that owns every screen, opens, closes and switches them by name, keeps the history of main screens
// for going back, and runs one main screen's transition at a time: while a main screen's open
// routine runs (the switching flag), further opens and switches are dropped. Its log lines and the
// screen going back opens without history are the names table's.
//
// The stack sits on a root that stays active, so its routines (and the routines other code starts
// on it) keep running whichever screen shows.
#include <cstdint>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace managed
{
    class ListObject;
}
class UIScreen;
struct GameServices;

namespace UIScreenStackText
{
    // The log lines; the screen's name follows.
    inline constexpr const char* kUnknownScreen = GameNames::kScreenUnknownText;
    inline constexpr const char* kOpened = GameNames::kScreenOpenedText;
    // Going back with nothing before the current page.
    inline constexpr const char* kBackWithoutHistory = GameNames::kScreenBackEmptyText;
}

class UIScreenStack : public SingletonBehaviour<UIScreenStack>
{
public:
    managed::ListObject* screens;   // List<UIScreen>
    managed::ListObject* history;   // List<string>, oldest first (the last entry is the current page)
    managed::String* currentScreenName;  // [""]
    bool isTransitioning;
};

void UIScreenStack_ctor(UIScreenStack* self);
void UIScreenStack_Start(UIScreenStack* self);
// Starts the open routine for the name on the stack (nothing while a main screen's switch runs).
void UIScreenStack_OpenScreen(UIScreenStack* self, managed::String* name);
void UIScreenStack_CloseScreen(UIScreenStack* self, managed::String* name);
void UIScreenStack_SwitchScreenNow(UIScreenStack* self, managed::String* name);
// Starts the back routine.
void UIScreenStack_GoBack(UIScreenStack* self);
void UIScreenStack_ClearHistory(UIScreenStack* self);
bool UIScreenStack_IsScreenOpen(UIScreenStack* self, managed::String* name);
managed::ListObject* UIScreenStack_GetScreens(UIScreenStack* self);
managed::ListObject* UIScreenStack_GetHistory(UIScreenStack* self);

// The routines (IEnumerator).
managed::Object* UIScreenStack_OpenScreenRoutine(UIScreenStack* self, managed::String* name);
managed::Object* UIScreenStack_GoBackRoutine(UIScreenStack* self);

// The class List<UIScreen>.
managed::Class* UIScreenListClass();

// The stack's members of the game's service record.
void FillScreenStackServices(GameServices& services);

void DeclareUIScreenStackClasses(managed::Image* image);
