#pragma once
// One page or overlay of the game's menus ("Assembly-CSharp.dll", global namespace): a component on
// the screen's root object, which stays active, so the screen's own routines run while it is hidden.
// The screen's content is the root's first child: a show activates it, a hide ends by deactivating
// it. A transition combines an optional clip on the root's Animation and an optional fade of its
// CanvasGroup, both on the engine's time or on the game's clock (useEngineTime).
//
// Every screen declares what it does when another screen opens (rules: open or close itself, by
// the other screen's name); the stack asks every screen through ApplyRule before it shows the
// opened one.
#include <cstdint>

#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"

namespace managed
{
    class ListObject;
}

// What a screen does when the rule's screen opens.
enum ScreenRuleAction : int32_t
{
    kScreenRuleNone = 0,
    kScreenRuleOpen = 1,
    kScreenRuleClose = 2,
};

// A serializable record: the other screen's name and the action (a new rule closes).
class ScreenRule : public managed::Object
{
public:
    managed::String* screenName;
    int32_t action;  // ScreenRuleAction
};

class UIScreen : public VeltoEngine::MonoBehaviour
{
public:
    bool showEventAtStart;
    VeltoEngine::Events::VeltoEvent* onShow;
    VeltoEngine::Events::VeltoEvent* onHide;
    managed::String* screenName;
    VeltoEngine::CanvasGroup* canvasGroup;  // looked up on awake
    VeltoEngine::Animation* animation;      // looked up on awake; null without one
    VeltoEngine::AnimationClip* showClip;
    VeltoEngine::AnimationClip* hideClip;
    bool useFade;        // [true]
    bool useEngineTime;  // [true]
    float fadeInTime;
    float fadeOutTime;
    bool isShown;
    managed::ListObject* rules;  // List<ScreenRule>
    managed::String* musicTrack;  // [""]
    bool isMainScreen;            // [true]
    // Set by a show that raised onShow at its start, so its end does not raise it again.
    bool showEventRaised;
    // Counts the screen's transitions: every show and hide starts a new one, and a routine of an
    // older one stops at its next step, so a fade-out never deactivates a screen shown again and a
    // fade-in never gives input back to one hidden since.
    int32_t transition;
    // Set by the first choice taken on the screen (one of its buttons or keys) since it was last
    // shown: the screen takes no other until it shows again.
    bool choiceTaken;
};

// ---- ScreenRule ----
ScreenRule* NewScreenRule(managed::String* screenName, int32_t action);
ScreenRule* ScreenRule_Copy(ScreenRule* other);

// ---- UIScreen ----
void UIScreen_ctor(UIScreen* self);
void UIScreen_Awake(UIScreen* self);
void UIScreen_FindComponents(UIScreen* self);
void UIScreen_Show(UIScreen* self);
void UIScreen_ShowInstant(UIScreen* self);
void UIScreen_Hide(UIScreen* self);
void UIScreen_HideInstant(UIScreen* self);
void UIScreen_Deactivate(UIScreen* self);
// Whether the screen a component of its content stands on (the nearest UIScreen above it) is
// shown: a screen that is closing hears no key, as its buttons take no click. A component on no
// screen: true.
bool UIScreen_ShownAround(VeltoEngine::Component* part);
// Takes the choice of the screen the component stands on (the nearest UIScreen above it): true the
// first time since the screen was shown, false once it has taken one or while it is not shown
// (closing or hidden), so that a second press of its buttons or keys, the same or another, does
// nothing. A component on no screen: true.
bool UIScreen_TakeChoice(VeltoEngine::Component* part);
// The action applied for the opened screen's name (ScreenRuleAction).
int32_t UIScreen_ApplyRule(UIScreen* self, managed::String* openedName);
float UIScreen_GetShowDuration(UIScreen* self);
float UIScreen_GetHideDuration(UIScreen* self);
void UIScreen_RaiseShowEvent(UIScreen* self);
bool UIScreen_HasRule(UIScreen* self, managed::String* name);
int32_t UIScreen_GetRuleAction(UIScreen* self, managed::String* name);
// Aligns the rules with the template's names, keeping the actions the screen already has.
void UIScreen_SyncRules(UIScreen* self, managed::Object* templateRules);  // List<ScreenRule>
// The content (the root's first child; null without children).
VeltoEngine::GameObject* UIScreen_GetContent(UIScreen* self);
managed::ListObject* UIScreen_GetRules(UIScreen* self);

// The routines (IEnumerator).
managed::Object* UIScreen_ShowClipRoutine(UIScreen* self, bool finishShow);
managed::Object* UIScreen_FadeInRoutine(UIScreen* self, bool finishShow);
managed::Object* UIScreen_HideClipRoutine(UIScreen* self, bool deactivateAtEnd);
managed::Object* UIScreen_FadeOutRoutine(UIScreen* self);

// The class List<ScreenRule>.
managed::Class* ScreenRuleListClass();

void DeclareUIScreenClasses(managed::Image* image);
