/*
 * Opens, closes and switches menu screens by name and keeps the history used for going back. An
 * open runs as a coroutine: it finds the target, asks the live screens for their rule on that
 * name, records a main target, waits out the longest hide among the closing main screens, then
 * shows the target. A switch takes the same steps at once, without waiting. Both give up while
 * isTransitioning is set; the open routine raises it for a main target and the service record can
 * set it too. Going back pops the history and goes through the normal open.
 */
#include "GameScripts/UI/Screens/UIScreenStack.h"

#include <algorithm>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace
{
    managed::Class* StackListOf(managed::Class* element)
    {
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
    }
    managed::Class* StackNameListClass() { return StackListOf(managed::GetCoreClass("System", "String")); }

    bool StackLive(ve::Object* object) { return ve::Object_op_Implicit(object); }

    int32_t StackCount(managed::ListObject* list) { return list == nullptr ? 0 : managed::ListOf<managed::Object*>(list).Count(); }

    // The index must be below StackCount(self->screens). A destroyed screen can still hold its
    // slot in the list, so it is turned into null here and callers need one null test to skip it.
    UIScreen* StackScreenAt(UIScreenStack* self, int32_t index)
    {
        UIScreen* screen = managed::ListOf<UIScreen*>(self->screens)[index];
        return StackLive(screen) ? screen : nullptr;
    }

    // The first (or last) live screen of the name; null when none has it.
    UIScreen* StackFindScreen(UIScreenStack* self, managed::String* name, bool last)
    {
        UIScreen* found = nullptr;
        // With duplicate names at slots 1 and 4, last == false returns slot 1 at once, while last
        // == true keeps overwriting found and ends with slot 4. UIScreenStack_SwitchScreenNow asks
        // for the last, the other callers for the first.
        for (int32_t i = 0; i < StackCount(self->screens); ++i)
        {
            UIScreen* screen = StackScreenAt(self, i);
            if (screen == nullptr || !GameFlow::SameText(screen->screenName, name))
                continue;
            if (!last)
                return screen;
            found = screen;
        }
        return found;
    }

    managed::String* StackLastEntry(UIScreenStack* self)
    {
        const int32_t count = StackCount(self->history);
        return count == 0 ? nullptr : managed::ListOf<managed::String*>(self->history)[count - 1];
    }

    // A main screen joins the history unless it is already its last entry.
    void StackRecord(UIScreenStack* self, UIScreen* target)
    {
        // Overlays stay out of the history, so going back passes over them: opening main A, an
        // overlay, then main B leaves [A, B].
        if (!target->isMainScreen)
            return;
        managed::String* last = StackLastEntry(self);
        // Going back relies on this test: it pops B from [A, B] and opens A, which is then already
        // last and is not added a second time.
        if (last != nullptr && GameFlow::SameText(last, target->screenName))
            return;
        managed::ListOf<managed::String*>(self->history).Add(target->screenName);
        self->currentScreenName = target->screenName;
    }

    managed::Iterator StackOpenRoutine(UIScreenStack* self, managed::String* name)
    {
        // Tested here as well as in UIScreenStack_OpenScreen, because the service record hands
        // this routine out directly and its callers skip that first test.
        if (self->isTransitioning)
            co_return;
        UIScreen* target = StackFindScreen(self, name, false);
        // Raised only for a main target, so opening an overlay does not block other opens. An
        // unknown name leaves below without having touched the flag.
        if (target != nullptr && target->isMainScreen)
            self->isTransitioning = true;
        float longestHide = 0.0f;
        if (target == nullptr)
        {
            LogTool_Log(std::string(GameNames::kScreenUnknownText) + GameFlow::ToStd(name), 5, 12);
            co_return;
        }
        for (int32_t i = 0; i < StackCount(self->screens); ++i)
        {
            UIScreen* screen = StackScreenAt(self, i);
            if (screen == nullptr)
                continue;
            // The target is asked too, as it is in the list. Closing screens hide side by side, so
            // the wait is the maximum and not the sum: main screens of 0.3 and 0.5 seconds give
            // 0.5. Closing overlays do not lengthen it.
            const int32_t action = UIScreen_ApplyRule(screen, name);
            if (action == kScreenRuleClose && screen->isMainScreen)
                longestHide = std::max(longestHide, UIScreen_GetHideDuration(screen));
        }
        // Recorded before the wait, so the history already names a main target while the old
        // screens are still hiding.
        StackRecord(self, target);
        if (longestHide > 0.0f)
            co_yield ve::NewWaitForSeconds(longestHide);
        // The target may have been destroyed during the wait. The flag must be cleared on this way
        // out too, or later opens and switches would keep returning early.
        if (!StackLive(target))
        {
            self->isTransitioning = false;
            co_return;
        }
        UIScreen_Show(target);
        LogTool_LogPlain(std::string(GameNames::kScreenOpenedText) + GameFlow::ToStd(name));
        // The show runs on the screen's own routines; this wait spans its length, so the flag is
        // cleared at its end and not at its start.
        co_yield ve::NewWaitForSeconds(UIScreen_GetShowDuration(target));
        self->isTransitioning = false;
    }

    managed::Iterator StackBackRoutine(UIScreenStack* self)
    {
        // [A, B] pops B and opens A. [A] pops A, finds nothing before it and opens A again, which
        // puts it back in the history. An empty history opens kBackDefaultScreen.
        managed::String* popped = StackLastEntry(self);
        if (popped == nullptr)
            popped = GameFlow::Text(GameNames::kBackDefaultScreen);
        if (const int32_t count = StackCount(self->history); count > 0)
            managed::ListRemoveAtRaw(self->history, count - 1);
        if (managed::String* previous = StackLastEntry(self); previous != nullptr)
        {
            UIScreenStack_OpenScreen(self, previous);
        }
        else
        {
            LogTool_LogPlain(std::string(GameNames::kScreenBackEmptyText) + GameFlow::ToStd(popped));
            UIScreenStack_OpenScreen(self, popped);
        }
        // The open runs in a coroutine of its own, so there is nothing to wait for here; the yield
        // is what makes this function a coroutine.
        co_yield nullptr;
    }

    // The service record's forms.
    ve::MonoBehaviour* StackServiceGet() { return UIScreenStack::GetInstance(); }
    UIScreenStack* StackOf(ve::MonoBehaviour* stack) { return static_cast<UIScreenStack*>(stack); }
    bool StackServiceGetSwitching(ve::MonoBehaviour* stack)
    {
        ve::RequireReceiver(stack);
        return StackOf(stack)->isTransitioning;
    }
    void StackServiceSetSwitching(ve::MonoBehaviour* stack, bool switching)
    {
        ve::RequireReceiver(stack);
        StackOf(stack)->isTransitioning = switching;
    }
    managed::Object* StackServiceOpenRoutine(ve::MonoBehaviour* stack, managed::String* name) { return UIScreenStack_OpenScreenRoutine(StackOf(stack), name); }
    void StackServiceClose(ve::MonoBehaviour* stack, managed::String* name) { UIScreenStack_CloseScreen(StackOf(stack), name); }
    void StackServiceSwitchNow(ve::MonoBehaviour* stack, managed::String* name) { UIScreenStack_SwitchScreenNow(StackOf(stack), name); }
    void StackServiceClearHistory(ve::MonoBehaviour* stack) { UIScreenStack_ClearHistory(StackOf(stack)); }
    void StackServiceGoBack(ve::MonoBehaviour* stack) { UIScreenStack_GoBack(StackOf(stack)); }
    bool StackServiceIsOpen(ve::MonoBehaviour* stack, managed::String* name) { return UIScreenStack_IsScreenOpen(StackOf(stack), name); }
    bool StackServiceHas(ve::MonoBehaviour* stack, managed::String* name)
    {
        // A null stack answers false here, so a caller can ask before a stack exists.
        UIScreenStack* self = StackOf(stack);
        return self != nullptr && StackFindScreen(self, name, false) != nullptr;
    }
}

managed::Class* UIScreenListClass() { return StackListOf(managed::ClassOf<UIScreen>()); }

// Both lists start out as objects, which StackRecord needs because it adds to the history without
// a null test.
void UIScreenStack_ctor(UIScreenStack* self)
{
    self->screens = static_cast<managed::ListObject*>(managed::ObjectNew(UIScreenListClass()));
    self->history = static_cast<managed::ListObject*>(managed::ObjectNew(StackNameListClass()));
    self->currentScreenName = managed::StringNew("");
}

void UIScreenStack_Start(UIScreenStack* self)
{
    ve::RequireReceiver(self);
    // A copy that stood down in Awake (a later scene's root) leaves the registered stack alone.
    if (UIScreenStack::GetInstance() != self)
        return;
    if (StackCount(self->screens) == 0)
        return;
    // The first slot is the start screen. It is opened by name, so the rules and the history entry
    // are handled as in any other switch; a destroyed first screen opens nothing.
    if (UIScreen* first = StackScreenAt(self, 0); first != nullptr)
        UIScreenStack_SwitchScreenNow(self, first->screenName);
}

void UIScreenStack_OpenScreen(UIScreenStack* self, managed::String* name)
{
    ve::RequireReceiver(self);
    if (self->isTransitioning)
        return;
    (void)ve::MonoBehaviour_StartCoroutine(self, UIScreenStack_OpenScreenRoutine(self, name));
}

// Hides every screen of the name and nothing more: no rules run, the history keeps its entries and
// the switching flag is not consulted.
void UIScreenStack_CloseScreen(UIScreenStack* self, managed::String* name)
{
    ve::RequireReceiver(self);
    for (int32_t i = 0; i < StackCount(self->screens); ++i)
    {
        UIScreen* screen = StackScreenAt(self, i);
        if (screen != nullptr && GameFlow::SameText(screen->screenName, name))
            UIScreen_Hide(screen);
    }
}

void UIScreenStack_SwitchScreenNow(UIScreenStack* self, managed::String* name)
{
    ve::RequireReceiver(self);
    if (self->isTransitioning)
        return;
    UIScreen* target = StackFindScreen(self, name, true);
    // An unknown name stops here, before any rule has run, so the current screens stay as they
    // are.
    if (target == nullptr)
        return;
    for (int32_t i = 0; i < StackCount(self->screens); ++i)
    {
        if (UIScreen* screen = StackScreenAt(self, i); screen != nullptr)
            (void)UIScreen_ApplyRule(screen, name);
    }
    StackRecord(self, target);
    // Shown after the loop, because the target is asked for its rule as well and the show must
    // have the last word.
    UIScreen_ShowInstant(target);
}

void UIScreenStack_GoBack(UIScreenStack* self)
{
    ve::RequireReceiver(self);
    (void)ve::MonoBehaviour_StartCoroutine(self, UIScreenStack_GoBackRoutine(self));
}

void UIScreenStack_ClearHistory(UIScreenStack* self)
{
    ve::RequireReceiver(self);
    if (self->history != nullptr)
        managed::ListClearRaw(self->history);
}

bool UIScreenStack_IsScreenOpen(UIScreenStack* self, managed::String* name)
{
    ve::RequireReceiver(self);
    UIScreen* screen = StackFindScreen(self, name, false);
    if (screen == nullptr)
        return false;
    // Tests the content and not isShown: a hide deactivates the content at its end, so a screen
    // still fading out counts as open.
    ve::GameObject* content = UIScreen_GetContent(screen);
    return content != nullptr && ve::GameObject_get_activeSelf(content);
}

managed::ListObject* UIScreenStack_GetScreens(UIScreenStack* self) { return self->screens; }
managed::ListObject* UIScreenStack_GetHistory(UIScreenStack* self) { return self->history; }

managed::Object* UIScreenStack_OpenScreenRoutine(UIScreenStack* self, managed::String* name)
{
    ve::RequireReceiver(self);
    return StackOpenRoutine(self, name).Get();
}

managed::Object* UIScreenStack_GoBackRoutine(UIScreenStack* self)
{
    ve::RequireReceiver(self);
    return StackBackRoutine(self).Get();
}

void FillScreenStackServices(GameServices& services)
{
    services.getUIScreenStack = &StackServiceGet;
    services.getUIScreenStackSwitching = &StackServiceGetSwitching;
    services.setUIScreenStackSwitching = &StackServiceSetSwitching;
    services.uiScreenStackOpenScreenRoutine = &StackServiceOpenRoutine;
    services.uiScreenStackCloseScreen = &StackServiceClose;
    services.uiScreenStackSwitchScreenNow = &StackServiceSwitchNow;
    services.uiScreenStackClearHistory = &StackServiceClearHistory;
    services.uiScreenStackGoBack = &StackServiceGoBack;
    services.uiScreenStackIsScreenOpen = &StackServiceIsOpen;
    services.uiScreenStackHasScreen = &StackServiceHas;
    services.uiScreenTakeChoice = &UIScreen_TakeChoice;
}

// ---- Classes ----

namespace
{
    managed::Object* StackScreensThunk(UIScreenStack* self) { return UIScreenStack_GetScreens(self); }
    managed::Object* StackHistoryThunk(UIScreenStack* self) { return UIScreenStack_GetHistory(self); }
}

void DeclareUIScreenStackClasses(managed::Image* image)
{
    using namespace managed;
    // Runtime state: private to managed code and left out of serialization, unlike screens, which
    // is declared without these flags.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    // The routines return managed::Object* in C++, so the managed signature has to name
    // IEnumerator itself.
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    auto stack = DeclareClass<UIScreenStack>(image, "", "UIScreenStack", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(stack);
    stack.FieldOf("screens", &UIScreenStack::screens, TypeRef{UIScreenListClass()});
    stack.FieldOf("history", &UIScreenStack::history, TypeRef{StackNameListClass()}, kState);
    stack.Field("currentScreenName", &UIScreenStack::currentScreenName, kState);
    stack.Field("isTransitioning", &UIScreenStack::isTransitioning, kState);
    stack.InstanceMethod<&UIScreenStack_ctor>(".ctor");
    stack.InstanceMethod<&UIScreenStack_Start>("Start", kMethodPrivate);
    stack.InstanceMethod<&UIScreenStack_OpenScreen>("OpenScreen");
    stack.InstanceMethod<&UIScreenStack_CloseScreen>("CloseScreen");
    stack.InstanceMethod<&UIScreenStack_SwitchScreenNow>("SwitchScreenNow");
    stack.InstanceMethod<&UIScreenStack_GoBack>("GoBack");
    stack.InstanceMethod<&UIScreenStack_ClearHistory>("ClearHistory");
    stack.InstanceMethod<&UIScreenStack_IsScreenOpen>("IsScreenOpen");
    stack.InstanceMethod<&StackScreensThunk>("GetScreens").Returns(UIScreenListClass());
    stack.InstanceMethod<&StackHistoryThunk>("GetHistory").Returns(StackNameListClass());
    stack.InstanceMethod<&UIScreenStack_OpenScreenRoutine>("OpenScreenRoutine").Returns(enumerator);
    stack.InstanceMethod<&UIScreenStack_GoBackRoutine>("GoBackRoutine").Returns(enumerator);
}
