/*
 * Shows and hides one screen by switching its content, fading its canvas group and playing clips.
 * Each show, and each hide of a shown screen, takes a new transition number; the routines carry
 * the number they were made with and give up after a wait if it has changed, so an older fade
 * cannot undo a newer call. isShown changes when a transition begins, not when its fade ends.
 * Rules tie another screen's name to an action on this one, carried out through the screen stack,
 * and a flag cleared by each show lets one choice through.
 */
#include "GameScripts/UI/Screens/UIScreen.h"

#include <limits>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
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

    bool ScreenLive(ve::Object* object) { return ve::Object_op_Implicit(object); }

    // The time rule: the engine's clock, or the game's clock for screens that follow gameplay.
    float ScreenDelta(UIScreen* self) { return self->useEngineTime ? ve::Time_get_deltaTime() : GameFlow::GameDelta(); }
    float ScreenClipSpeed(UIScreen* self) { return self->useEngineTime ? ve::Time_get_timeScale() : GameFlow::GameTimeScale(); }
    float ScreenClipLength(ve::AnimationClip* clip) { return ve::AnimationClip_get_length(clip); }
    // A clip's wait is its length, stretched (not shortened) by the game's scale on the game clock.
    float ScreenClipWait(UIScreen* self, ve::AnimationClip* clip)
    {
        const float length = ScreenClipLength(clip);
        return self->useEngineTime ? length : length * GameFlow::GameTimeScale();
    }

    // A clip plays only on a screen that has an Animation to play it.
    bool ScreenHasClip(UIScreen* self, ve::AnimationClip* clip) { return ScreenLive(clip) && ScreenLive(self->animation); }

    ve::AnimationState* ScreenClipState(UIScreen* self, ve::AnimationClip* clip)
    {
        // States are looked up by clip name, and a clip the Animation does not hold may give none,
        // so both callers test for null.
        return ve::Animation_get_Item(self->animation, ve::Object_get_name(clip));
    }

    void ScreenPlayClip(UIScreen* self, ve::AnimationClip* clip)
    {
        ve::Animation_set_clip(self->animation, clip);
        (void)ve::Animation_Play(self->animation);
        // The scale is read once, when the clip starts; a later change does not update this
        // state's speed.
        if (ve::AnimationState* state = ScreenClipState(self, clip); state != nullptr)
            ve::AnimationState_set_speed(state, ScreenClipSpeed(self));
    }

    // The clip's end pose at once.
    void ScreenPoseClipEnd(UIScreen* self, ve::AnimationClip* clip)
    {
        ve::Animation_set_clip(self->animation, clip);
        if (ve::AnimationState* state = ScreenClipState(self, clip); state != nullptr)
            ve::AnimationState_set_time(state, ScreenClipLength(clip));
    }

    // The canvas group is optional: without one the fades still run for their time and finish the
    // show, but no alpha changes.
    void ScreenSetAlpha(UIScreen* self, float alpha)
    {
        if (ScreenLive(self->canvasGroup))
            ve::CanvasGroup_set_alpha(self->canvasGroup, alpha);
    }

    void ScreenSetInput(UIScreen* self, bool on)
    {
        if (!ScreenLive(self->canvasGroup))
            return;
        // Both switches are needed: blocksRaycasts governs pointer hits, while interactable
        // governs the controls themselves, which the keyboard reaches too.
        ve::CanvasGroup_set_blocksRaycasts(self->canvasGroup, on);
        ve::CanvasGroup_set_interactable(self->canvasGroup, on);
    }

    void ScreenSetContentActive(UIScreen* self, bool active)
    {
        // The content is switched and not the root, because deactivating the root's object would
        // stop the coroutines that run on it.
        if (ve::GameObject* content = UIScreen_GetContent(self); content != nullptr)
            ve::GameObject_SetActive(content, active);
    }

    // A new transition: the routines of the one before stop at their next step.
    void ScreenBeginTransition(UIScreen* self) { ++self->transition; }
    // A fade-in made in transition 3 finds 4 after a Hide and ends without touching the alpha
    // again.
    bool ScreenSuperseded(UIScreen* self, int32_t transition) { return self->transition != transition; }

    void ScreenPlayMusic(UIScreen* self)
    {
        // Screens that are not main ones leave the current music as it is, as does a main one
        // while the service's hook is unset.
        if (!self->isMainScreen)
            return;
        const GameServices& services = GetGameServices();
        if (services.soundBoardPlayMusic != nullptr)
            services.soundBoardPlayMusic(self->musicTrack);
    }

    // The end of a show: onShow, unless this show raised it at its start.
    void ScreenFinishShow(UIScreen* self)
    {
        // The flag is used up here, so onShow is raised once per finished show, whether at its
        // start or at its end.
        if (self->showEventRaised)
        {
            self->showEventRaised = false;
            return;
        }
        UIScreen_RaiseShowEvent(self);
    }

    // ShowInstant's steps; raisedAtStart is set when Show already raised onShow.
    void ScreenShowAtOnce(UIScreen* self)
    {
        ScreenBeginTransition(self);
        ScreenSetContentActive(self, true);
        ScreenPlayMusic(self);
        self->isShown = true;
        self->choiceTaken = false;
        if (ScreenHasClip(self, self->showClip))
        {
            // The state is moved to the clip's end before Play, so that the screen takes its final
            // pose and does not run the show clip from its beginning.
            ScreenPoseClipEnd(self, self->showClip);
            (void)ve::Animation_Play(self->animation);
        }
        ScreenSetAlpha(self, 1.0f);
        ScreenSetInput(self, true);
        // Comes last so that listeners of an onShow raised here find the content active, the alpha
        // full and input on.
        ScreenFinishShow(self);
    }

    managed::Iterator ScreenShowClip(UIScreen* self, bool finishShow, int32_t transition)
    {
        ScreenSetContentActive(self, true);
        ScreenSetAlpha(self, 1.0f);
        ScreenPlayClip(self, self->showClip);
        co_yield ve::NewWaitForSeconds(ScreenClipWait(self, self->showClip));
        if (ScreenSuperseded(self, transition))
            co_return;
        // Without finishShow the fade running beside this clip turns input on and finishes the
        // show.
        if (finishShow)
        {
            ScreenFinishShow(self);
            ScreenSetInput(self, true);
        }
    }

    managed::Iterator ScreenFadeIn(UIScreen* self, bool finishShow, int32_t transition)
    {
        // A fade time of 0 skips the loop, which also keeps the division from having a zero
        // divisor, and the screen is complete without a wait.
        if (self->fadeInTime > 0.0f)
        {
            float t = 0.0f;
            const float rate = 1.0f / self->fadeInTime;
            while (t <= 1.0f)
            {
                ScreenSetAlpha(self, ve::Mathf_Lerp(0.0f, 1.0f, t));
                // A fadeInTime of 0.5 gives a rate of 2, so a frame of 0.1 s adds 0.2. On a
                // stopped clock t stands still and the fade keeps waiting.
                t += ScreenDelta(self) * rate;
                co_yield ve::NewWaitForEndOfFrame();
                if (ScreenSuperseded(self, transition))
                    co_return;
            }
        }
        // The loop can end short of full alpha: at a rate of 2 with frames of 0.3 s, t goes 0,
        // 0.6, 1.2, and the last alpha it set is 0.6.
        ScreenSetAlpha(self, 1.0f);
        // Input comes on before onShow, so a listener that selects a control finds the group
        // interactable.
        ScreenSetInput(self, true);
        if (finishShow)
            ScreenFinishShow(self);
    }

    managed::Iterator ScreenHideClip(UIScreen* self, bool deactivateAtEnd, int32_t transition)
    {
        ScreenPlayClip(self, self->hideClip);
        co_yield ve::NewWaitForSeconds(ScreenClipWait(self, self->hideClip));
        // A screen shown again during the wait must keep its content, so the end of the old clip
        // is then ignored.
        if (deactivateAtEnd && !ScreenSuperseded(self, transition))
            UIScreen_Deactivate(self);
    }

    managed::Iterator ScreenFadeOut(UIScreen* self, int32_t transition)
    {
        float t = 0.0f;
        // A zero fade time ends the fade after its first frame.
        const float rate = self->fadeOutTime > 0.0f ? 1.0f / self->fadeOutTime : std::numeric_limits<float>::infinity();
        // With the infinite rate, t becomes infinity after one frame, or NaN if that frame's delta
        // is 0; both fail this test and end the loop.
        while (t <= 1.0f)
        {
            ScreenSetAlpha(self, ve::Mathf_Lerp(1.0f, 0.0f, t));
            t += ScreenDelta(self) * rate;
            co_yield ve::NewWaitForEndOfFrame();
            // Shown again (or hidden at once) meanwhile: that transition owns the screen now.
            if (ScreenSuperseded(self, transition))
                co_return;
        }
        UIScreen_Deactivate(self);
    }

    void ScreenStart(UIScreen* self, managed::Object* routine) { (void)ve::MonoBehaviour_StartCoroutine(self, routine); }

    ScreenRule* ScreenFindRule(UIScreen* self, managed::String* name)
    {
        if (self->rules == nullptr)
            return nullptr;
        managed::ListOf<ScreenRule*> rules(self->rules);
        // Null entries are skipped, and of two rules for the same name the first one counts.
        for (int32_t i = 0; i < rules.Count(); ++i)
            if (rules[i] != nullptr && GameFlow::SameText(rules[i]->screenName, name))
                return rules[i];
        return nullptr;
    }
}

// One class serves the rules field, the lists made by the constructor and by UIScreen_SyncRules,
// and the declared parameter and return types.
managed::Class* ScreenRuleListClass() { return ScreenListOf(managed::ClassOf<ScreenRule>()); }

// ---- ScreenRule ----

ScreenRule* NewScreenRule(managed::String* screenName, int32_t action)
{
    auto* rule = static_cast<ScreenRule*>(managed::ObjectNew(managed::ClassOf<ScreenRule>()));
    rule->screenName = screenName;
    rule->action = action;
    return rule;
}

ScreenRule* ScreenRule_Copy(ScreenRule* other)
{
    // The source is an ordinary argument, not a receiver, so its null check is made here and
    // raises the managed exception.
    if (other == nullptr)
        managed::RaiseNullReference("Object reference not set to an instance of an object");
    return NewScreenRule(other->screenName, other->action);
}

namespace
{
    void ScreenRuleCtor(ScreenRule* self) { self->action = kScreenRuleClose; }
}

// ---- UIScreen ----

void UIScreen_ctor(UIScreen* self)
{
    // The fade times are not set here. While fadeInTime is 0, a screen with useFade still goes
    // through the fade routine, which completes at once.
    self->useFade = true;
    self->useEngineTime = true;
    self->isMainScreen = true;
    self->musicTrack = managed::StringNew("");
    self->rules = static_cast<managed::ListObject*>(managed::ObjectNew(ScreenRuleListClass()));
}

void UIScreen_Awake(UIScreen* self) { UIScreen_FindComponents(self); }

void UIScreen_FindComponents(UIScreen* self)
{
    ve::RequireReceiver(self);
    // Either may be missing: the alpha and input steps then do nothing, and ScreenHasClip turns
    // the clips down. A component added later is not seen until this runs again.
    self->canvasGroup = ve::Component_GetComponent<ve::CanvasGroup>(self);
    self->animation = ve::Component_GetComponent<ve::Animation>(self);
}

ve::GameObject* UIScreen_GetContent(UIScreen* self)
{
    ve::RequireReceiver(self);
    ve::Transform* transform = ve::Component_get_transform(self);
    // The content is whatever child stands first, so reordering the root's children changes what
    // showing and hiding switch.
    if (ve::Transform_get_childCount(transform) == 0)
        return nullptr;
    return ve::Component_get_gameObject(ve::Transform_GetChild(transform, 0));
}

managed::ListObject* UIScreen_GetRules(UIScreen* self) { return self->rules; }

void UIScreen_Show(UIScreen* self)
{
    ve::RequireReceiver(self);
    // isShown is already true during a fade-in, so a second Show does not restart it. During a
    // fade-out it is false, and Show takes over.
    if (self->isShown)
        return;
    // A show cut short before its end can leave this set, and this show would then skip its
    // onShow.
    self->showEventRaised = false;
    if (self->showEventAtStart)
    {
        // Listeners run here before the content is activated and while isShown is still false.
        UIScreen_RaiseShowEvent(self);
        self->showEventRaised = true;
    }
    ScreenBeginTransition(self);
    ScreenSetContentActive(self, true);
    ScreenPlayMusic(self);
    self->isShown = true;
    self->choiceTaken = false;
    if (ScreenHasClip(self, self->showClip))
    {
        if (self->useFade)
        {
            // The longer of the two finishes the show.
            const bool clipLonger = ScreenClipLength(self->showClip) > self->fadeInTime;
            // The opposite flags make exactly one routine finish the show. A clip of 0.4 s with a
            // fade of 0.25 s lets the clip finish it; at equal lengths the fade does. The fade
            // turns input on at its own end in either case.
            ScreenStart(self, UIScreen_FadeInRoutine(self, !clipLonger));
            ScreenStart(self, UIScreen_ShowClipRoutine(self, clipLonger));
        }
        else
        {
            ScreenStart(self, UIScreen_ShowClipRoutine(self, true));
        }
        return;
    }
    if (self->useFade)
    {
        ScreenStart(self, UIScreen_FadeInRoutine(self, true));
        return;
    }
    self->isShown = false;
    ScreenShowAtOnce(self);
}

void UIScreen_ShowInstant(UIScreen* self)
{
    ve::RequireReceiver(self);
    if (self->isShown)
        return;
    self->showEventRaised = false;
    ScreenShowAtOnce(self);
}

void UIScreen_Hide(UIScreen* self)
{
    ve::RequireReceiver(self);
    if (!self->isShown)
        return;
    // Raised while isShown is still true, so UIScreen_ShownAround still answers true for the
    // screen's parts.
    if (self->onHide != nullptr)
        ve::Events::VeltoEvent_Invoke(self->onHide);
    self->isShown = false;
    ScreenBeginTransition(self);
    // A closing screen takes no input from here: its buttons are gone for the person though it
    // still fades, and a press during the fade would act on a page already left.
    ScreenSetInput(self, false);
    if (ScreenHasClip(self, self->hideClip))
    {
        if (self->useFade)
        {
            // The fade deactivates, whichever lasts longer.
            ScreenStart(self, UIScreen_FadeOutRoutine(self));
            ScreenStart(self, UIScreen_HideClipRoutine(self, false));
        }
        else
        {
            // No fade runs in this case, so the clip's routine has to deactivate the screen
            // itself.
            ScreenStart(self, UIScreen_HideClipRoutine(self, true));
        }
        return;
    }
    if (self->useFade)
        ScreenStart(self, UIScreen_FadeOutRoutine(self));
    else
        UIScreen_HideInstant(self);
}

void UIScreen_HideInstant(UIScreen* self)
{
    ve::RequireReceiver(self);
    // isShown is not tested first: Hide arrives with it already cleared, and the content must
    // still be switched off.
    UIScreen_Deactivate(self);
    if (ScreenHasClip(self, self->hideClip))
    {
        ScreenPoseClipEnd(self, self->hideClip);
        ve::Animation_Stop(self->animation);
    }
}

void UIScreen_Deactivate(UIScreen* self)
{
    ve::RequireReceiver(self);
    // A deactivated screen is hidden: its next Show shows it, and no routine of its last show
    // brings it back.
    if (self->isShown)
    {
        // After Hide the flag is already false, so a fade-out that ends here does not count as a
        // new transition.
        self->isShown = false;
        ScreenBeginTransition(self);
    }
    ScreenSetAlpha(self, 0.0f);
    ScreenSetInput(self, false);
    ScreenSetContentActive(self, false);
}

bool UIScreen_ShownAround(ve::Component* part)
{
    if (!ScreenLive(part))
        return true;
    // The nearest screen at or above the part decides. A part outside a live screen counts as
    // shown, and one on a screen that is fading out does not.
    auto* screen = static_cast<UIScreen*>(ve::Component_GetComponentInParent(part, ve::TypeOf<UIScreen>()));
    return !ScreenLive(screen) || screen->isShown;
}

bool UIScreen_TakeChoice(ve::Component* part)
{
    if (!ScreenLive(part))
        return true;
    auto* screen = static_cast<UIScreen*>(ve::Component_GetComponentInParent(part, ve::TypeOf<UIScreen>()));
    if (!ScreenLive(screen))
        return true;
    // Asking also claims: of two buttons pressed during one show, the first gets true and the
    // second false. Call this once per press, just before acting on it; the next show clears the
    // flag.
    if (!screen->isShown || screen->choiceTaken)
    {
        LogTool_LogPlain(std::string(GameNames::kScreenChoiceRefusedText) + GameFlow::ToStd(screen->screenName));
        return false;
    }
    screen->choiceTaken = true;
    return true;
}

int32_t UIScreen_ApplyRule(UIScreen* self, managed::String* openedName)
{
    ve::RequireReceiver(self);
    // A screen does not react to its own opening, even if its rules list its own name.
    if (GameFlow::SameText(openedName, self->screenName))
        return kScreenRuleNone;
    ScreenRule* rule = ScreenFindRule(self, openedName);
    if (rule == nullptr)
        return kScreenRuleNone;
    UIScreenStack* stack = UIScreenStack::GetInstance();
    if (ScreenLive(stack))
    {
        if (rule->action == kScreenRuleOpen)
            UIScreenStack_OpenScreen(stack, self->screenName);
        else if (rule->action == kScreenRuleClose)
            UIScreenStack_CloseScreen(stack, self->screenName);
    }
    // Also returned when no live stack could carry the action out, so the result tells which rule
    // was found, not that a screen changed.
    return rule->action;
}

float UIScreen_GetShowDuration(UIScreen* self)
{
    ve::RequireReceiver(self);
    if (!ScreenHasClip(self, self->showClip))
        return 0.0f;
    // The duration is 0 when the fade covers the clip: with a fade of 0.3 s, a clip of 0.3 s gives
    // 0, while one of 0.5 s on the engine's clock gives 0.5. A fade without a clip gives 0 as
    // well.
    if (self->useFade && ScreenClipLength(self->showClip) <= self->fadeInTime)
        return 0.0f;
    return ScreenClipWait(self, self->showClip);
}

float UIScreen_GetHideDuration(UIScreen* self)
{
    ve::RequireReceiver(self);
    ve::GameObject* content = UIScreen_GetContent(self);
    // Tests the content, not isShown, so a screen that is still fading out reports its hide clip's
    // time.
    if (content == nullptr || !ve::GameObject_get_activeSelf(content))
        return 0.0f;
    if (!ScreenHasClip(self, self->hideClip))
        return 0.0f;
    if (self->useFade && ScreenClipLength(self->hideClip) <= self->fadeOutTime)
        return 0.0f;
    return ScreenClipWait(self, self->hideClip);
}

void UIScreen_RaiseShowEvent(UIScreen* self)
{
    ve::RequireReceiver(self);
    if (self->onShow != nullptr)
        ve::Events::VeltoEvent_Invoke(self->onShow);
}

bool UIScreen_HasRule(UIScreen* self, managed::String* name)
{
    ve::RequireReceiver(self);
    return ScreenFindRule(self, name) != nullptr;
}

int32_t UIScreen_GetRuleAction(UIScreen* self, managed::String* name)
{
    ve::RequireReceiver(self);
    ScreenRule* rule = ScreenFindRule(self, name);
    // A missing rule and a rule whose action is kScreenRuleNone give the same answer;
    // UIScreen_HasRule tells them apart.
    return rule == nullptr ? kScreenRuleNone : rule->action;
}

// Takes the names and their order from the template but keeps the actions this screen already has.
// Own rules A=open, B=close with a template of A=close, C=close become A=open, C=close, and B is
// dropped. A null template leaves an empty list.
void UIScreen_SyncRules(UIScreen* self, managed::Object* templateRules)
{
    ve::RequireReceiver(self);
    auto* synced = static_cast<managed::ListObject*>(managed::ObjectNew(ScreenRuleListClass()));
    if (templateRules != nullptr)
    {
        managed::ListOf<ScreenRule*> entries(templateRules);
        for (int32_t i = 0; i < entries.Count(); ++i)
        {
            ScreenRule* entry = entries[i];
            if (entry == nullptr)
                continue;
            // The kept action is written into the template's entry before that is copied, so the
            // passed list changes too.
            if (ScreenRule* existing = ScreenFindRule(self, entry->screenName); existing != nullptr)
                entry->action = existing->action;
            // A copy is added so that later changes to the screen's rule do not reach the
            // template's entry.
            managed::ListOf<ScreenRule*>(synced).Add(ScreenRule_Copy(entry));
        }
    }
    // Replaced only after the loop, because ScreenFindRule searches the old list until then.
    self->rules = synced;
}

managed::Object* UIScreen_ShowClipRoutine(UIScreen* self, bool finishShow)
{
    ve::RequireReceiver(self);
    // The transition number is read when the routine is made, not when it first runs, so a caller
    // has to begin the transition before making its routines. One made on its own belongs to the
    // transition then current.
    return ScreenShowClip(self, finishShow, self->transition).Get();
}

managed::Object* UIScreen_FadeInRoutine(UIScreen* self, bool finishShow)
{
    ve::RequireReceiver(self);
    return ScreenFadeIn(self, finishShow, self->transition).Get();
}

managed::Object* UIScreen_HideClipRoutine(UIScreen* self, bool deactivateAtEnd)
{
    ve::RequireReceiver(self);
    return ScreenHideClip(self, deactivateAtEnd, self->transition).Get();
}

managed::Object* UIScreen_FadeOutRoutine(UIScreen* self)
{
    ve::RequireReceiver(self);
    // A later Show raises the number, and this routine then ends without deactivating the screen.
    return ScreenFadeOut(self, self->transition).Get();
}

// ---- Classes ----

namespace
{
    // Gives the list back as a plain object; the declaration below names its real class through
    // Returns.
    managed::Object* ScreenRulesThunk(UIScreen* self) { return UIScreen_GetRules(self); }
}

void DeclareUIScreenClasses(managed::Image* image)
{
    using namespace managed;
    // These fields are worked out while the game runs. Storing them could bring a screen up marked
    // as shown before its first Show.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    // The return type declared for the four routines, so that managed code can start them as
    // coroutines.
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");

    auto rule = DeclareClass<ScreenRule>(image, "", "ScreenRule", nullptr, kClassPublic | kClassSerializable);
    rule.Field("screenName", &ScreenRule::screenName);
    rule.Field("action", &ScreenRule::action);
    rule.InstanceMethod<&ScreenRuleCtor>(".ctor");
    rule.Method<&ScreenRule_Copy>("Copy");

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
    // The list class is named here because the field's C++ type does not tell what the list holds.
    screen.FieldOf("rules", &UIScreen::rules, TypeRef{ScreenRuleListClass()});
    screen.Field("musicTrack", &UIScreen::musicTrack);
    screen.Field("isMainScreen", &UIScreen::isMainScreen);
    screen.Field("showEventRaised", &UIScreen::showEventRaised, kState);
    screen.Field("transition", &UIScreen::transition, kState);
    screen.Field("choiceTaken", &UIScreen::choiceTaken, kState);

    screen.InstanceMethod<&UIScreen_ctor>(".ctor");
    screen.InstanceMethod<&UIScreen_Awake>("Awake", kMethodPrivate);
    screen.InstanceMethod<&UIScreen_FindComponents>("FindComponents");
    screen.InstanceMethod<&UIScreen_Show>("Show");
    screen.InstanceMethod<&UIScreen_ShowInstant>("ShowInstant");
    screen.InstanceMethod<&UIScreen_Hide>("Hide");
    screen.InstanceMethod<&UIScreen_HideInstant>("HideInstant");
    screen.InstanceMethod<&UIScreen_Deactivate>("Deactivate");
    screen.InstanceMethod<&UIScreen_ApplyRule>("ApplyRule");
    screen.InstanceMethod<&UIScreen_GetShowDuration>("GetShowDuration");
    screen.InstanceMethod<&UIScreen_GetHideDuration>("GetHideDuration");
    screen.InstanceMethod<&UIScreen_RaiseShowEvent>("RaiseShowEvent");
    screen.InstanceMethod<&UIScreen_HasRule>("HasRule");
    screen.InstanceMethod<&UIScreen_GetRuleAction>("GetRuleAction");
    screen.InstanceMethod<&UIScreen_SyncRules>("SyncRules").Param(0, ScreenRuleListClass());
    screen.InstanceMethod<&UIScreen_GetContent>("GetContent");
    screen.InstanceMethod<&ScreenRulesThunk>("GetRules").Returns(ScreenRuleListClass());
    screen.InstanceMethod<&UIScreen_ShowClipRoutine>("ShowClipRoutine").Returns(enumerator);
    screen.InstanceMethod<&UIScreen_FadeInRoutine>("FadeInRoutine").Returns(enumerator);
    screen.InstanceMethod<&UIScreen_HideClipRoutine>("HideClipRoutine").Returns(enumerator);
    screen.InstanceMethod<&UIScreen_FadeOutRoutine>("FadeOutRoutine").Returns(enumerator);
}
