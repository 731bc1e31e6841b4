/*
 * Keeps the event system's selection on a usable control of a screen, and writes the saved coin
 * balance into a text. ScreenFocus_FindFirst chooses the control; SelectFirst applies the choice
 * at once, while Update first looks at whether the present selection may stay. Neither clears the
 * selection when no control is found. The label polls the save each frame and touches its text
 * only when the number differs from the last one written.
 */
#include "GameScripts/UI/Screens/ScreenFocus.h"

#include <string>

#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/Selectable.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace
{
    // A destroyed engine object can leave a non-null reference behind, so the null test alone is
    // not enough.
    bool FocusLive(managed::Object* object) { return object != nullptr && ve::Object_op_Implicit(reinterpret_cast<ve::Object*>(object)); }

    // An active control that takes input.
    bool FocusUsable(ve::UI::Selectable* selectable)
    {
        return FocusLive(reinterpret_cast<managed::Object*>(selectable)) && ve::Behaviour_get_isActiveAndEnabled(selectable) &&
               ve::UI::Selectable_IsInteractable(selectable);
    }
}

ve::GameObject* ScreenFocus_FindFirst(ScreenFocus* self)
{
    ve::RequireReceiver(self);
    ve::Transform* root = ve::Component_get_transform(self);
    if (ve::Transform_get_childCount(root) < 1)
        return nullptr;
    ve::GameObject* content = ve::Component_get_gameObject(ve::Transform_GetChild(root, 0));
    if (!ve::GameObject_get_activeInHierarchy(content))
        return nullptr;
    // An unusable preferred control falls through to the search below: with Play hidden and Shop
    // usable, Shop is returned. The preferred control is tested for use only, not for lying under
    // the content.
    if (FocusLive(reinterpret_cast<managed::Object*>(self->firstSelected)))
        if (auto* preferred = ve::GameObject_GetComponent<ve::UI::Selectable>(self->firstSelected); FocusUsable(preferred))
            return self->firstSelected;
    // The false leaves out controls on inactive objects; FocusUsable is still needed for those
    // that are disabled or not interactable.
    managed::Array* controls = ve::GameObject_GetComponentsInChildren<ve::UI::Selectable>(content, false);
    const size_t count = controls == nullptr ? 0 : managed::ArrayGetLength(controls);
    for (size_t i = 0; i < count; ++i)
        if (auto* control = controls->Elements<ve::UI::Selectable*>()[i]; FocusUsable(control))
            return ve::Component_get_gameObject(control);
    return nullptr;
}

void ScreenFocus_SelectFirst(ScreenFocus* self)
{
    ve::UI::EventSystem* events = ve::UI::EventSystem_get_current();
    if (!FocusLive(reinterpret_cast<managed::Object*>(events)))
        return;
    if (ve::GameObject* first = ScreenFocus_FindFirst(self))
        ve::UI::EventSystem_SetSelectedGameObject(events, first);
}

namespace
{
    // The sorting order of the canvas the object draws on (its nearest); 0 without one.
    int32_t FocusCanvasOrder(ve::GameObject* object)
    {
        auto* canvas = ve::GameObject_GetComponentInParent<ve::Canvas>(object);
        return FocusLive(reinterpret_cast<managed::Object*>(canvas)) ? ve::Canvas_get_sortingOrder(canvas) : 0;
    }
}

void ScreenFocus_Update(ScreenFocus* self)
{
    ve::UI::EventSystem* events = ve::UI::EventSystem_get_current();
    if (!FocusLive(reinterpret_cast<managed::Object*>(events)))
        return;
    ve::GameObject* selected = ve::UI::EventSystem_get_currentSelectedGameObject(events);
    // A shown selection stays, unless it lies on a canvas drawn below this screen's: what is drawn
    // on top (a card over the tutorial's panel) takes the keys, so that Return presses its control.
    if (FocusLive(reinterpret_cast<managed::Object*>(selected)) && ve::GameObject_get_activeInHierarchy(selected) &&
        FocusCanvasOrder(selected) >= FocusCanvasOrder(ve::Component_get_gameObject(self)))
        return;
    // Reached with no selection, a hidden one or one on a lower canvas. For a screen of order 5, a
    // selection of order 0 gives way, while one of order 5 or 10 stays.
    if (ve::GameObject* first = ScreenFocus_FindFirst(self))
        ve::UI::EventSystem_SetSelectedGameObject(events, first);
}

void CoinBalanceLabel_Update(CoinBalanceLabel* self)
{
    ve::RequireReceiver(self);
    DataStore* store = DataStore::GetInstance();
    if (!FocusLive(reinterpret_cast<managed::Object*>(store)) || store->save == nullptr)
        return;
    const int32_t coins = SaveData_GetCoins(store->save);
    // An unchanged balance ends here, before the component lookup and the new string.
    if (coins == self->shown)
        return;
    auto* text = ve::Component_GetComponent<ve::UI::Text>(self);
    if (!FocusLive(reinterpret_cast<managed::Object*>(text)))
        return;
    ve::UI::Text_set_text(text, managed::StringNew(std::to_string(coins).c_str()));
    // Set only after the text was written, so a frame without a live text leaves the balance to be
    // tried again in the next one.
    self->shown = coins;
}

namespace
{
    // A start value of 0 would equal an empty balance, and the label would not write its first 0.
    void CoinBalanceLabel_ctor(CoinBalanceLabel* self) { self->shown = -1; }
}

void DeclareScreenFocusClasses(managed::Image* image)
{
    using namespace managed;
    auto focus = DeclareClass<ScreenFocus>(image, "", "ScreenFocus", ClassOf<ve::MonoBehaviour>());
    focus.Field("firstSelected", &ScreenFocus::firstSelected);
    focus.InstanceMethod<&ScreenFocus_SelectFirst>("SelectFirst");
    focus.InstanceMethod<&ScreenFocus_Update>("Update", kMethodPrivate);

    auto coins = DeclareClass<CoinBalanceLabel>(image, "", "CoinBalanceLabel", ClassOf<ve::MonoBehaviour>());
    // Kept out of serialization because a stored number equal to the balance would make the first
    // update skip the text.
    coins.Field("shown", &CoinBalanceLabel::shown, kFieldPrivate | kFieldNotSerialized);
    coins.InstanceMethod<&CoinBalanceLabel_ctor>(".ctor");
    coins.InstanceMethod<&CoinBalanceLabel_Update>("Update", kMethodPrivate);
}
