#include "GameScripts/UI/Screens/UIScreen.h"

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace
{
    managed::Class* ScreenListOf(managed::Class* element)
    {
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
    }
}

managed::Class* ScreenRuleListClass() { return ScreenListOf(managed::ClassOf<ScreenRule>()); }

ScreenRule* NewScreenRule(managed::String* screenName, int32_t action)
{
    auto* rule = static_cast<ScreenRule*>(managed::ObjectNew(managed::ClassOf<ScreenRule>()));
    rule->screenName = screenName;
    rule->action = action;
    return rule;
}

ScreenRule* ScreenRule_Copy(ScreenRule* other) { return NewScreenRule(other->screenName, other->action); }

void UIScreen_ctor(UIScreen* self)
{
    self->useFade = true;
    self->useEngineTime = true;
    self->isMainScreen = true;
}

void UIScreen_Awake(UIScreen* self) { UIScreen_FindComponents(self); }
void UIScreen_FindComponents(UIScreen*) {}
void UIScreen_Show(UIScreen*) {}
void UIScreen_ShowInstant(UIScreen*) {}
void UIScreen_Hide(UIScreen*) {}
void UIScreen_HideInstant(UIScreen*) {}
void UIScreen_Deactivate(UIScreen*) {}
int32_t UIScreen_ApplyRule(UIScreen*, managed::String*) { return kScreenRuleNone; }
float UIScreen_GetShowDuration(UIScreen*) { return 0.0f; }
float UIScreen_GetHideDuration(UIScreen*) { return 0.0f; }
void UIScreen_RaiseShowEvent(UIScreen*) {}
bool UIScreen_HasRule(UIScreen*, managed::String*) { return false; }
int32_t UIScreen_GetRuleAction(UIScreen*, managed::String*) { return kScreenRuleNone; }
void UIScreen_SyncRules(UIScreen*, managed::Object*) {}
ve::GameObject* UIScreen_GetContent(UIScreen*) { return nullptr; }
managed::ListObject* UIScreen_GetRules(UIScreen* self) { return self->rules; }
managed::Object* UIScreen_ShowClipRoutine(UIScreen*, bool) { return nullptr; }
managed::Object* UIScreen_FadeInRoutine(UIScreen*, bool) { return nullptr; }
managed::Object* UIScreen_HideClipRoutine(UIScreen*, bool) { return nullptr; }
managed::Object* UIScreen_FadeOutRoutine(UIScreen*) { return nullptr; }

void DeclareUIScreenClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    auto rule = DeclareClass<ScreenRule>(image, "", "ScreenRule", nullptr, kClassPublic | kClassSerializable);
    rule.Field("screenName", &ScreenRule::screenName);
    rule.Field("action", &ScreenRule::action);

    auto screen = DeclareClass<UIScreen>(image, "", "UIScreen", ClassOf<ve::MonoBehaviour>());
    screen.Field("showEventAtStart", &UIScreen::showEventAtStart);
    screen.Field("onShow", &UIScreen::onShow);
    screen.Field("onHide", &UIScreen::onHide);
    screen.Field("screenName", &UIScreen::screenName);
    screen.Field("canvasGroup", &UIScreen::canvasGroup, kState);
    screen.Field("animation", &UIScreen::animation, kState);
    screen.Field("showClip", &UIScreen::showClip);
    screen.Field("hideClip", &UIScreen::hideClip);
    screen.Field("useFade", &UIScreen::useFade);
    screen.Field("useEngineTime", &UIScreen::useEngineTime);
    screen.Field("fadeInTime", &UIScreen::fadeInTime);
    screen.Field("fadeOutTime", &UIScreen::fadeOutTime);
    screen.Field("isShown", &UIScreen::isShown, kState);
    screen.FieldOf("rules", &UIScreen::rules, TypeRef{ScreenRuleListClass()});
    screen.Field("musicTrack", &UIScreen::musicTrack);
    screen.Field("isMainScreen", &UIScreen::isMainScreen);
    screen.Field("showEventRaised", &UIScreen::showEventRaised, kState);
    screen.InstanceMethod<&UIScreen_ctor>(".ctor");
    screen.InstanceMethod<&UIScreen_Awake>("Awake", kMethodPrivate);
}
