#include "GameScripts/UI/Screens/UIScreenStack.h"

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/UI/Screens/UIScreen.h"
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
}

managed::Class* UIScreenListClass() { return StackListOf(managed::ClassOf<UIScreen>()); }

void UIScreenStack_ctor(UIScreenStack*) {}
void UIScreenStack_Start(UIScreenStack*) {}
void UIScreenStack_OpenScreen(UIScreenStack*, managed::String*) {}
void UIScreenStack_CloseScreen(UIScreenStack*, managed::String*) {}
void UIScreenStack_SwitchScreenNow(UIScreenStack*, managed::String*) {}
void UIScreenStack_GoBack(UIScreenStack*) {}
void UIScreenStack_ClearHistory(UIScreenStack*) {}
bool UIScreenStack_IsScreenOpen(UIScreenStack*, managed::String*) { return false; }
managed::ListObject* UIScreenStack_GetScreens(UIScreenStack* self) { return self->screens; }
managed::ListObject* UIScreenStack_GetHistory(UIScreenStack* self) { return self->history; }
managed::Object* UIScreenStack_OpenScreenRoutine(UIScreenStack*, managed::String*) { return nullptr; }
managed::Object* UIScreenStack_GoBackRoutine(UIScreenStack*) { return nullptr; }

void FillScreenStackServices(GameServices&) {}

void DeclareUIScreenStackClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    auto stack = DeclareClass<UIScreenStack>(image, "", "UIScreenStack", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(stack);
    stack.FieldOf("screens", &UIScreenStack::screens, TypeRef{UIScreenListClass()});
    stack.FieldOf("history", &UIScreenStack::history, TypeRef{StackListOf(GetCoreClass("System", "String"))}, kState);
    stack.Field("currentScreenName", &UIScreenStack::currentScreenName, kState);
    stack.Field("isTransitioning", &UIScreenStack::isTransitioning, kState);
    stack.InstanceMethod<&UIScreenStack_ctor>(".ctor");
    stack.InstanceMethod<&UIScreenStack_Start>("Start", kMethodPrivate);
}
