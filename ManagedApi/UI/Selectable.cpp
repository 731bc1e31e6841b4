/*
 * Tracks whether a control is hovered, pressed, selected and interactable, and shows the result as
 * a colour fade, a sprite swap or an animator trigger. An event handler changes one flag and then
 * calls Selectable_EvaluateAndTransitionToSelectionState, which derives a state from the flags and
 * passes it to Selectable_DoStateTransition. Functions with a Base twin dispatch through g_Methods
 * so that overrides are reached, while the twin holds the selectable's own code. Enabled
 * selectables share the static s_List. DeclareUISelectableClasses has to run before
 * DeclareUISelectableMembers, which creates that list and fills g_Methods, and both come before
 * the first selectable is used.
 */
#include "ManagedApi/UI/Selectable.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/SetPropertyUtility.h"
#include "ManagedApi/UI/UIToolkitServices.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // Filled by DeclareUISelectableClasses. The two list classes are the closed generic lists
        // from which s_List and the per-object canvas group cache are created.
        managed::Class* g_Selectable = nullptr;
        managed::Class* g_SpriteState = nullptr;
        managed::Class* g_SelectableList = nullptr;
        managed::Class* g_CanvasGroupList = nullptr;

        // The static list of enabled selectables (a root of the collector).
        managed::ListObject* s_List = nullptr;

        // The method handles that the dispatching functions below pass to CallVirtual.
        // DeclareUISelectableMembers fills them as it declares the virtuals, so a new entry needs
        // both a declaration there and a dispatcher here.
        struct Methods
        {
            managed::Method* isInteractable;
            managed::Method* instantClearState;
            managed::Method* doStateTransition;
            managed::Method* findLeft;
            managed::Method* findRight;
            managed::Method* findUp;
            managed::Method* findDown;
            managed::Method* onMove;
            managed::Method* onPointerDown;
            managed::Method* onPointerUp;
            managed::Method* onPointerEnter;
            managed::Method* onPointerExit;
            managed::Method* onSelect;
            managed::Method* onDeselect;
            managed::Method* select;
        };
        Methods g_Methods{};

        GameObject* GameObjectOf(Selectable* self) { return Component_get_gameObject(self); }

        // Removes the first entry that is the same object, by pointer. It returns right after the
        // removal, since the later indices have shifted; an item that is not in the list changes
        // nothing.
        void RemoveFirst(managed::ListObject* list, managed::Object* item)
        {
            for (int32_t i = 0; i < list->m_Size; ++i)
                if (ListItem<managed::Object*>(list, i) == item)
                {
                    managed::ListRemoveAtRaw(list, i);
                    return;
                }
        }

        void StartColorTween(Selectable* self, Color targetColor, bool instant)
        {
            if (!Alive(self->m_TargetGraphic))
                return;
            // An instant change is a fade of duration zero, so both kinds take the same path
            // through the graphic.
            Graphic_CrossFadeColor(self->m_TargetGraphic, targetColor, instant ? 0.0f : self->m_Colors.m_FadeDuration, true, true);
        }

        // Works only when the target graphic is an image. A null sprite, as passed for the Normal
        // state and on clearing, removes the override.
        void DoSpriteSwap(Selectable* self, Sprite* sprite)
        {
            ImageGraphic* image = Selectable_get_image(self);
            if (!Alive(image))
                return;
            Image_set_overrideSprite(image, sprite);
        }

        // Fires one animator trigger after resetting the four known ones. It does nothing unless
        // the transition is Animation, the animator is alive and enabled with something bound to
        // play, and the trigger has a name.
        void TriggerAnimation(Selectable* self, managed::String* trigger)
        {
            if (self->m_Transition != SelectableTransition::Animation)
                return;
            Behaviour* animator = Selectable_get_animator(self);
            if (!Alive(animator) || !Behaviour_get_isActiveAndEnabled(animator))
                return;
            const UIToolkitServices& services = GetUIToolkitServices();
            // The animator is reached through optional service functions, so a null entry has to
            // be expected. Without this one there is no way to tell whether triggers can be taken,
            // and the call ends.
            if (services.animatorHasBoundPlayables == nullptr || !services.animatorHasBoundPlayables(animator))
                return;
            // An unnamed trigger leaves the animator as it is; the resets below are skipped too.
            if (trigger == nullptr || managed::StringGetLength(trigger) == 0)
                return;
            AnimationTriggers* triggers = self->m_AnimationTriggers;
            // A trigger stays set until a transition consumes it. Without the resets, a quick pass
            // over the control could leave Highlighted pending and have it fire after Normal was
            // requested.
            if (services.resetAnimatorTrigger != nullptr)
            {
                services.resetAnimatorTrigger(animator, triggers->m_NormalTrigger);
                services.resetAnimatorTrigger(animator, triggers->m_PressedTrigger);
                services.resetAnimatorTrigger(animator, triggers->m_HighlightedTrigger);
                services.resetAnimatorTrigger(animator, triggers->m_DisabledTrigger);
            }
            if (services.setAnimatorTrigger != nullptr)
                services.setAnimatorTrigger(animator, trigger);
        }

        // ---- Managed thunks of members whose managed signature differs ----
        managed::Object* AllSelectablesThunk() { return s_List; }
        // The event data is ignored; the older managed overload that takes it gives the same
        // answer as the one without.
        bool IsPressedWithData(Selectable* self, BaseEventData*) { return Selectable_IsPressed(self); }
        Behaviour* AnimatorThunk(Selectable* self) { return Selectable_get_animator(self); }
    }

    managed::Class* SelectableClass() { return g_Selectable; }
    managed::Class* SpriteStateClass() { return g_SpriteState; }

    // Two records are equal when all three sprites are the same objects. Both managed Equals
    // overloads end here.
    bool SpriteState_Equals(const SpriteState& a, const SpriteState& b)
    {
        return Same(a.m_HighlightedSprite, b.m_HighlightedSprite) && Same(a.m_PressedSprite, b.m_PressedSprite) &&
               Same(a.m_DisabledSprite, b.m_DisabledSprite);
    }

    // Sets the defaults: colour tinting, interactable, no pointer and no selection. It needs
    // g_CanvasGroupList, so DeclareUISelectableClasses must have run.
    void Selectable_ctor(Selectable* self)
    {
        self->m_Navigation = Navigation_get_defaultNavigation();
        self->m_Transition = SelectableTransition::ColorTint;
        self->m_Colors = ColorBlock_get_defaultColorBlock();
        self->m_SpriteState = SpriteState{};
        self->m_AnimationTriggers = AnimationTriggers_New();
        self->m_Interactable = true;
        self->m_TargetGraphic = nullptr;
        // Assumed true until Selectable_OnCanvasGroupChanged finds a group that forbids
        // interaction.
        self->m_GroupsAllowInteraction = true;
        self->m_CurrentSelectionState = SelectionState::Normal;
        self->isPointerInside = false;
        self->isPointerDown = false;
        self->hasSelection = false;
        // One list per object, reused on each walk up the hierarchy so that the walk does not
        // create a new one.
        self->m_CanvasGroupCache = static_cast<managed::ListObject*>(managed::ObjectNew(g_CanvasGroupList));
    }

    // ---- Plain members ----

    managed::ListObject* Selectable_get_allSelectables() { return s_List; }

    Navigation Selectable_get_navigation(Selectable* self) { return self->m_Navigation; }
    // The pattern of the setters here: SetPropertyUtility reports whether the value changed, and
    // only then is the current state shown again. Setting an equal value starts no transition.
    void Selectable_set_navigation(Selectable* self, Navigation value)
    {
        if (SetPropertyUtility_SetStruct(self->m_Navigation, value))
            Selectable_OnSetProperty(self);
    }
    SelectableTransition Selectable_get_transition(Selectable* self) { return self->m_Transition; }
    void Selectable_set_transition(Selectable* self, SelectableTransition value)
    {
        if (SetPropertyUtility_SetStruct(self->m_Transition, value))
            Selectable_OnSetProperty(self);
    }
    ColorBlock Selectable_get_colors(Selectable* self) { return self->m_Colors; }
    // The new colours show at once, as a fade to the colour of the current state.
    void Selectable_set_colors(Selectable* self, ColorBlock value)
    {
        if (SetPropertyUtility_SetStruct(self->m_Colors, value))
            Selectable_OnSetProperty(self);
    }
    SpriteState Selectable_get_spriteState(Selectable* self) { return self->m_SpriteState; }
    void Selectable_set_spriteState(Selectable* self, SpriteState value)
    {
        if (SetPropertyUtility_SetStruct(self->m_SpriteState, value))
            Selectable_OnSetProperty(self);
    }
    AnimationTriggers* Selectable_get_animationTriggers(Selectable* self) { return self->m_AnimationTriggers; }
    void Selectable_set_animationTriggers(Selectable* self, AnimationTriggers* value)
    {
        if (SetPropertyUtility_SetClass(self->m_AnimationTriggers, value))
            Selectable_OnSetProperty(self);
    }
    Graphic* Selectable_get_targetGraphic(Selectable* self) { return self->m_TargetGraphic; }
    // The field already holds the new graphic when the transition runs, so the state's look is
    // applied to that one.
    void Selectable_set_targetGraphic(Selectable* self, Graphic* value)
    {
        if (SetPropertyUtility_SetClass(self->m_TargetGraphic, value))
            Selectable_OnSetProperty(self);
    }
    bool Selectable_get_interactable(Selectable* self) { return self->m_Interactable; }
    // Switching off drops the selection if this object holds it, switching on works out the state
    // anew, and either way the result is shown at the end.
    void Selectable_set_interactable(Selectable* self, bool value)
    {
        if (!SetPropertyUtility_SetStruct(self->m_Interactable, value))
            return;
        EventSystem* current = EventSystem_get_current();
        // m_Interactable already has the new value here. Deselecting keeps keyboard or gamepad
        // input from resting on a control that no longer responds.
        if (!self->m_Interactable && Alive(current) && Same(EventSystem_get_currentSelectedGameObject(current), GameObjectOf(self)))
            EventSystem_SetSelectedGameObject(current, nullptr);
        // While the control was off, events changed the flags but not the stored state. If the
        // pointer left in that time, the state could still be Highlighted; working it out from the
        // flags gives Normal.
        if (self->m_Interactable)
            Selectable_UpdateSelectionState(self, nullptr);
        Selectable_OnSetProperty(self);
    }

    // Returns null when the target graphic is missing or is some other kind of graphic, so the
    // static cast is reached only for images.
    ImageGraphic* Selectable_get_image(Selectable* self)
    {
        Graphic* graphic = self->m_TargetGraphic;
        return graphic != nullptr && managed::ObjectIsInstanceOf(graphic, ImageClass()) ? static_cast<ImageGraphic*>(graphic) : nullptr;
    }
    // Writes the target directly and starts no transition, unlike Selectable_set_targetGraphic.
    void Selectable_set_image(Selectable* self, ImageGraphic* value) { self->m_TargetGraphic = value; }

    // Null when the platform services offer no animator lookup; TriggerAnimation then stops at its
    // first checks.
    Behaviour* Selectable_get_animator(Selectable* self)
    {
        const UIToolkitServices& services = GetUIToolkitServices();
        return services.findAnimator != nullptr ? services.findAnimator(GameObjectOf(self)) : nullptr;
    }

    SelectionState Selectable_get_currentSelectionState(Selectable* self) { return self->m_CurrentSelectionState; }

    // Pressed needs the pointer both down and inside. Dragging off the control while holding ends
    // the pressed look, and coming back restores it, because isPointerDown stays set until the
    // release.
    bool Selectable_IsPressed(Selectable* self) { return UIBehaviour_IsActive(self) && self->isPointerInside && self->isPointerDown; }

    // Tells whether the highlighted look applies. Pressed excludes it, and being selected is
    // enough for it; otherwise the answer depends on the pointer and, for a pointer event, on
    // which object is being pressed.
    bool Selectable_IsHighlighted(Selectable* self, BaseEventData* eventData)
    {
        if (!UIBehaviour_IsActive(self) || Selectable_IsPressed(self))
            return false;
        bool selected = self->hasSelection;
        if (eventData != nullptr && managed::ObjectIsInstanceOf(eventData, managed::ClassOf<PointerEventData>()))
        {
            GameObject* press = PointerEventData_get_pointerPress(static_cast<PointerEventData*>(eventData));
            GameObject* own = GameObjectOf(self);
            // Three cases count: this control was pressed and the pointer has left it, the pointer
            // is over it and the press is its own, or the pointer is over it and nothing is
            // pressed. Hovering while another object is held down therefore does not highlight.
            selected |= (self->isPointerDown && !self->isPointerInside && Same(press, own)) ||
                        (!self->isPointerDown && self->isPointerInside && Same(press, own)) ||
                        (!self->isPointerDown && self->isPointerInside && Same(press, nullptr));
        }
        else
            selected |= self->isPointerInside;
        return selected;
    }

    // Stores the state that follows from the flags, with Pressed ahead of Highlighted. Disabled is
    // not stored here; it is put in its place at display time, so the underlying state outlives a
    // disabled spell.
    void Selectable_UpdateSelectionState(Selectable* self, BaseEventData* eventData)
    {
        if (Selectable_IsPressed(self))
            self->m_CurrentSelectionState = SelectionState::Pressed;
        else if (Selectable_IsHighlighted(self, eventData))
            self->m_CurrentSelectionState = SelectionState::Highlighted;
        else
            self->m_CurrentSelectionState = SelectionState::Normal;
    }

    // The common end of the event handlers. They set their flag before calling, so the flag is up
    // to date even when this returns early for an inactive or disabled control.
    void Selectable_EvaluateAndTransitionToSelectionState(Selectable* self, BaseEventData* eventData)
    {
        if (!UIBehaviour_IsActive(self) || !Selectable_IsInteractable(self))
            return;
        Selectable_UpdateSelectionState(self, eventData);
        Selectable_InternalEvaluateAndTransitionToSelectionState(self, false);
    }

    // Shows the stored state, or Disabled in its place, without writing to
    // m_CurrentSelectionState. Enabling the control again can thus go back to the stored state.
    void Selectable_InternalEvaluateAndTransitionToSelectionState(Selectable* self, bool instant)
    {
        SelectionState state = self->m_CurrentSelectionState;
        if (UIBehaviour_IsActive(self) && !Selectable_IsInteractable(self))
            state = SelectionState::Disabled;
        Selectable_DoStateTransition(self, state, instant);
    }

    // Called after a property or a group permission changes. The state itself is not worked out
    // again; its look is applied with the normal fade.
    void Selectable_OnSetProperty(Selectable* self) { Selectable_InternalEvaluateAndTransitionToSelectionState(self, false); }

    // ---- The virtuals ----

    bool Selectable_IsInteractable(Selectable* self) { return CallVirtual<bool>(g_Methods.isInteractable, self); }
    // From here on the dispatchers reach the most derived version. An override that wants the
    // selectable's own behaviour has to call the Base twin, since calling the dispatcher would
    // lead back to the override.
    void Selectable_InstantClearState(Selectable* self) { CallVirtual<void>(g_Methods.instantClearState, self); }
    void Selectable_DoStateTransition(Selectable* self, SelectionState state, bool instant)
    {
        CallVirtual<void>(g_Methods.doStateTransition, self, state, instant);
    }
    Selectable* Selectable_FindSelectableOnLeft(Selectable* self) { return CallVirtual<Selectable*>(g_Methods.findLeft, self); }
    Selectable* Selectable_FindSelectableOnRight(Selectable* self) { return CallVirtual<Selectable*>(g_Methods.findRight, self); }
    Selectable* Selectable_FindSelectableOnUp(Selectable* self) { return CallVirtual<Selectable*>(g_Methods.findUp, self); }
    Selectable* Selectable_FindSelectableOnDown(Selectable* self) { return CallVirtual<Selectable*>(g_Methods.findDown, self); }
    void Selectable_OnMove(Selectable* self, AxisEventData* eventData) { CallVirtual<void>(g_Methods.onMove, self, eventData); }
    void Selectable_OnPointerDown(Selectable* self, PointerEventData* eventData) { CallVirtual<void>(g_Methods.onPointerDown, self, eventData); }
    void Selectable_OnPointerUp(Selectable* self, PointerEventData* eventData) { CallVirtual<void>(g_Methods.onPointerUp, self, eventData); }
    void Selectable_OnPointerEnter(Selectable* self, PointerEventData* eventData) { CallVirtual<void>(g_Methods.onPointerEnter, self, eventData); }
    void Selectable_OnPointerExit(Selectable* self, PointerEventData* eventData) { CallVirtual<void>(g_Methods.onPointerExit, self, eventData); }
    void Selectable_OnSelect(Selectable* self, BaseEventData* eventData) { CallVirtual<void>(g_Methods.onSelect, self, eventData); }
    void Selectable_OnDeselect(Selectable* self, BaseEventData* eventData) { CallVirtual<void>(g_Methods.onDeselect, self, eventData); }
    void Selectable_Select(Selectable* self) { CallVirtual<void>(g_Methods.select, self); }

    // ---- The selectable's own code ----

    bool Selectable_IsInteractableBase(Selectable* self) { return self->m_GroupsAllowInteraction && self->m_Interactable; }

    // Drops the pointer and selection flags and returns the visuals to neutral without a fade.
    // Selectable_OnDisable uses it so that a control does not come back looking hovered or
    // pressed.
    void Selectable_InstantClearStateBase(Selectable* self)
    {
        // Read whatever the transition kind is, so m_AnimationTriggers has to be set even for a
        // control that uses colours.
        managed::String* normalTrigger = self->m_AnimationTriggers->m_NormalTrigger;
        self->isPointerInside = false;
        self->isPointerDown = false;
        self->hasSelection = false;
        switch (self->m_Transition)
        {
        case SelectableTransition::ColorTint:
            // White is the neutral tint, so the graphic appears in its own colours, not in
            // m_NormalColor.
            StartColorTween(self, Color{1.0f, 1.0f, 1.0f, 1.0f}, true);
            break;
        case SelectableTransition::SpriteSwap:
            DoSpriteSwap(self, nullptr);
            break;
        case SelectableTransition::Animation:
            TriggerAnimation(self, normalTrigger);
            break;
        default:
            break;
        }
    }

    // Picks a colour, a sprite and a trigger for the state in one go, then applies just the one
    // that m_Transition asks for.
    void Selectable_DoStateTransitionBase(Selectable* self, SelectionState state, bool instant)
    {
        // These starting values last only for a state outside the four; the cases below replace
        // what they need. Normal keeps the null sprite, which takes the override off the image.
        Color tint{0.0f, 0.0f, 0.0f, 1.0f};
        Sprite* sprite = nullptr;
        managed::String* trigger = managed::StringEmpty();
        AnimationTriggers* triggers = self->m_AnimationTriggers;
        switch (state)
        {
        case SelectionState::Normal:
            tint = self->m_Colors.m_NormalColor;
            trigger = triggers->m_NormalTrigger;
            break;
        case SelectionState::Highlighted:
            tint = self->m_Colors.m_HighlightedColor;
            sprite = self->m_SpriteState.m_HighlightedSprite;
            trigger = triggers->m_HighlightedTrigger;
            break;
        case SelectionState::Pressed:
            tint = self->m_Colors.m_PressedColor;
            sprite = self->m_SpriteState.m_PressedSprite;
            trigger = triggers->m_PressedTrigger;
            break;
        case SelectionState::Disabled:
            tint = self->m_Colors.m_DisabledColor;
            sprite = self->m_SpriteState.m_DisabledSprite;
            trigger = triggers->m_DisabledTrigger;
            break;
        }
        // An object that is inactive in the hierarchy is left as it looks; Selectable_OnEnable
        // applies its state when it is enabled.
        if (!GameObject_get_activeInHierarchy(GameObjectOf(self)))
            return;
        switch (self->m_Transition)
        {
        case SelectableTransition::ColorTint:
            // The multiplier scales the tint, so a channel of 0.4 with a multiplier of 2 becomes
            // 0.8.
            StartColorTween(self, Color_op_Multiply(tint, self->m_Colors.m_ColorMultiplier), instant);
            break;
        case SelectableTransition::SpriteSwap:
            DoSpriteSwap(self, sprite);
            break;
        case SelectableTransition::Animation:
            TriggerAnimation(self, trigger);
            break;
        default:
            break;
        }
    }

    // Handles the left button only. It selects the control if that is allowed, then marks it as
    // pressed and shows the new state.
    void Selectable_OnPointerDownBase(Selectable* self, PointerEventData* eventData)
    {
        if (eventData->button != InputButton::Left)
            return;
        EventSystem* current = EventSystem_get_current();
        // With navigation set to None the press is shown but the selection stays where it was. A
        // control that is not interactable does not take the selection either.
        if (Selectable_IsInteractable(self) && self->m_Navigation.m_Mode != NavigationMode::None && Alive(current))
            EventSystem_SetSelectedGameObject(current, GameObjectOf(self), eventData);
        // Set even when the control is not interactable; the evaluation that follows then returns
        // without showing a press.
        self->isPointerDown = true;
        Selectable_EvaluateAndTransitionToSelectionState(self, eventData);
    }

    void Selectable_OnPointerUpBase(Selectable* self, PointerEventData* eventData)
    {
        // The same button filter as on the press, so releasing another button does not end a left
        // press.
        if (eventData->button != InputButton::Left)
            return;
        self->isPointerDown = false;
        Selectable_EvaluateAndTransitionToSelectionState(self, eventData);
    }

    void Selectable_OnPointerEnterBase(Selectable* self, PointerEventData* eventData)
    {
        self->isPointerInside = true;
        Selectable_EvaluateAndTransitionToSelectionState(self, eventData);
    }

    // isPointerDown is left alone. If the control was being held, Selectable_IsHighlighted keeps
    // it highlighted while the pointer is outside.
    void Selectable_OnPointerExitBase(Selectable* self, PointerEventData* eventData)
    {
        self->isPointerInside = false;
        Selectable_EvaluateAndTransitionToSelectionState(self, eventData);
    }

    void Selectable_OnSelectBase(Selectable* self, BaseEventData* eventData)
    {
        // Set before the evaluation and regardless of whether the object is active;
        // Selectable_OnEnable reads it to choose the first state.
        self->hasSelection = true;
        Selectable_EvaluateAndTransitionToSelectionState(self, eventData);
    }

    // Clearing the flag does not by itself return the control to Normal: if the pointer is over
    // it, the evaluation can still find it highlighted.
    void Selectable_OnDeselectBase(Selectable* self, BaseEventData* eventData)
    {
        self->hasSelection = false;
        Selectable_EvaluateAndTransitionToSelectionState(self, eventData);
    }

    void Selectable_SelectBase(Selectable* self)
    {
        EventSystem* current = EventSystem_get_current();
        // alreadySelecting is true while the event system is in the middle of a selection change.
        // Asking for another one from inside such a callback is skipped.
        if (!Alive(current) || EventSystem_get_alreadySelecting(current))
            return;
        EventSystem_SetSelectedGameObject(current, GameObjectOf(self));
    }

    // ---- The engine message hooks ----

    void Selectable_Awake(Selectable* self)
    {
        // Falls back to a graphic on the same object only when none was assigned, so a target
        // chosen beforehand is kept.
        if (Same(self->m_TargetGraphic, nullptr))
            self->m_TargetGraphic = GameObject_GetComponent<Graphic>(GameObjectOf(self));
    }

    // Adds the control to the shared list and shows its first state at once, without a fade.
    void Selectable_OnEnable(Selectable* self)
    {
        UIBehaviour_Hook(self);
        // The list takes the address of the element, here the pointer variable itself. Each enable
        // adds one entry, and Selectable_OnDisable takes one away, so the two have to stay paired.
        managed::ListAddRaw(s_List, &self);
        // The pointer flags were cleared on disabling, so only a selection made since then can
        // call for Highlighted.
        self->m_CurrentSelectionState = self->hasSelection ? SelectionState::Highlighted : SelectionState::Normal;
        Selectable_InternalEvaluateAndTransitionToSelectionState(self, true);
    }

    // Undoes Selectable_OnEnable: the control leaves the shared list, then its state is cleared
    // through the virtual call, so that an override can clear its own visuals too.
    void Selectable_OnDisable(Selectable* self)
    {
        RemoveFirst(s_List, self);
        Selectable_InstantClearState(self);
        UIBehaviour_Hook(self);
    }

    // Walks from the control up through its parents and decides whether the canvas groups on the
    // way allow interaction. With a parent that ignores its own parent groups, a grandparent that
    // forbids interaction is not reached, and the control stays allowed.
    void Selectable_OnCanvasGroupChanged(Selectable* self)
    {
        bool allow = true;
        for (Transform* t = Component_get_transform(self); t != nullptr;)
        {
            // Emptied at each level, so that groups found on a lower object are not judged a
            // second time.
            managed::ListClearRaw(self->m_CanvasGroupCache);
            Component_GetComponents(t, TypeOf<CanvasGroup>(), self->m_CanvasGroupCache);
            bool stop = false;
            // The inner loop looks at all groups on this object even after one of them asks to
            // stop; stop ends the climb, not this loop.
            for (int32_t i = 0; i < self->m_CanvasGroupCache->m_Size; ++i)
            {
                auto* group = ListItem<CanvasGroup*>(self->m_CanvasGroupCache, i);
                // One group that forbids interaction settles the answer, so there is no need to
                // climb further.
                if (!CanvasGroup_get_interactable(group))
                {
                    allow = false;
                    stop = true;
                }
                if (CanvasGroup_get_ignoreParentGroups(group))
                    stop = true;
            }
            if (stop)
                break;
            t = Transform_get_parent(t);
        }
        // Transitions start only if the permission changed. The field is written first, because
        // Selectable_IsInteractableBase reads it during the transition.
        if (allow != self->m_GroupsAllowInteraction)
        {
            self->m_GroupsAllowInteraction = allow;
            Selectable_OnSetProperty(self);
        }
    }

    // An animation writes the fields directly and bypasses the setters, so the state is shown
    // again here with the values it left.
    void Selectable_OnDidApplyAnimationProperties(Selectable* self) { Selectable_OnSetProperty(self); }
}

// Declares the types without their members. Types that name each other can then be resolved when
// DeclareUISelectableMembers and the classes derived from Selectable refer to them.
void DeclareUISelectableClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    g_Selectable = DeclareClass<Selectable>(image, ns, "Selectable", ClassOf<UIBehaviour>()).Get();
    auto transition = DeclareEnum<SelectableTransition>(image, ns, "Transition", kClassPublic | kClassSealed, g_Selectable);
    const char* transitions[] = {"None", "ColorTint", "SpriteSwap", "Animation"};
    // The index becomes the enum value, so the names must stand in the order of
    // SelectableTransition; the same holds for the states below.
    for (int32_t i = 0; i < 4; ++i)
        transition.Constant(transitions[i], SelectableTransition(i), transition.Get());
    auto state = DeclareEnum<SelectionState>(image, ns, "SelectionState", kClassPublic | kClassSealed, g_Selectable);
    const char* states[] = {"Normal", "Highlighted", "Pressed", "Disabled"};
    for (int32_t i = 0; i < 4; ++i)
        state.Constant(states[i], SelectionState(i), state.Get());
    g_SpriteState = DeclareValueType<SpriteState>(image, ns, "SpriteState", kClassPublic | kClassSealed | kClassSerializable).Get();
    Class* list = GetCoreClass("System.Collections.Generic", "List`1");
    // The generic list is closed over Selectable here and over CanvasGroup below. The first needs
    // g_Selectable, so it cannot move above that declaration.
    g_SelectableList = ClassInflate(list, &g_Selectable, 1);
    Class* canvasGroup = ClassOf<CanvasGroup>();
    g_CanvasGroupList = ClassInflate(list, &canvasGroup, 1);
}

namespace
{
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;

    bool SpriteStateEqualsRecord(SpriteState* self, SpriteState other) { return SpriteState_Equals(*self, other); }
    // The class is checked before unboxing, because the cast behind it is unchecked. Null and
    // boxed values of another type compare as unequal.
    bool SpriteStateEqualsObject(SpriteState* self, managed::Object* other)
    {
        if (other == nullptr || managed::ObjectGetClass(other) != g_SpriteState)
            return false;
        return SpriteState_Equals(*self, *static_cast<SpriteState*>(managed::ObjectUnbox(other)));
    }
    Sprite* SpriteState_get_highlightedSprite(SpriteState* self) { return self->m_HighlightedSprite; }
    void SpriteState_set_highlightedSprite(SpriteState* self, Sprite* value) { self->m_HighlightedSprite = value; }
    Sprite* SpriteState_get_pressedSprite(SpriteState* self) { return self->m_PressedSprite; }
    void SpriteState_set_pressedSprite(SpriteState* self, Sprite* value) { self->m_PressedSprite = value; }
    Sprite* SpriteState_get_disabledSprite(SpriteState* self) { return self->m_DisabledSprite; }
    void SpriteState_set_disabledSprite(SpriteState* self, Sprite* value) { self->m_DisabledSprite = value; }

    // Gives registration one concrete function per record type, with the current value by
    // reference so that the change reaches the caller's field.
    template <class T>
    bool SetStructOf(T& currentValue, T newValue)
    {
        return SetPropertyUtility_SetStruct(currentValue, newValue);
    }
}

void DeclareUISelectableMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");
    Class* obsolete = GetCoreClass("System", "ObsoleteAttribute");

    // ---- SpriteState ----
    ClassBuilder<SpriteState> sprites(g_SpriteState);
    // The formerly-serialized names let data saved under an older field name load into this field.
    // Removing one would lose the value from such data.
    sprites.Field("m_HighlightedSprite", &SpriteState::m_HighlightedSprite, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"highlightedSprite"})
        .Attribute(formerly, {"m_SelectedSprite"});
    sprites.Field("m_PressedSprite", &SpriteState::m_PressedSprite, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"pressedSprite"});
    sprites.Field("m_DisabledSprite", &SpriteState::m_DisabledSprite, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"disabledSprite"});
    sprites.InstanceMethod<&SpriteState_get_highlightedSprite>("get_highlightedSprite");
    sprites.InstanceMethod<&SpriteState_set_highlightedSprite>("set_highlightedSprite");
    sprites.InstanceMethod<&SpriteState_get_pressedSprite>("get_pressedSprite");
    sprites.InstanceMethod<&SpriteState_set_pressedSprite>("set_pressedSprite");
    sprites.InstanceMethod<&SpriteState_get_disabledSprite>("get_disabledSprite");
    sprites.InstanceMethod<&SpriteState_set_disabledSprite>("set_disabledSprite");
    // The overload that takes an object is virtual; the typed one below is a separate method and
    // spares callers the boxing.
    sprites.InstanceMethod<&SpriteStateEqualsObject>("Equals", kMethodPublic | kMethodVirtual);
    sprites.InstanceMethod<&SpriteStateEqualsRecord>("Equals");

    // ---- SetPropertyUtility's instances for the selectable's records ----
    ClassBuilder<void> setters(ClassFromName(image, ns, "SetPropertyUtility"));
    setters.Method<&SetStructOf<Navigation>>("SetStruct");
    setters.Method<&SetStructOf<SpriteState>>("SetStruct");
    setters.Method<&SetStructOf<SelectableTransition>>("SetStruct");

    // ---- Selectable ----
    ClassBuilder<Selectable> selectable(g_Selectable);
    // Implements the handler interfaces for the events handled here. Derived classes such as the
    // scrollbar inherit them and add further ones.
    for (EventTriggerType kind : {EventTriggerType::Move, EventTriggerType::PointerDown, EventTriggerType::PointerUp, EventTriggerType::PointerEnter,
                                  EventTriggerType::PointerExit, EventTriggerType::Select, EventTriggerType::Deselect})
        selectable.Implements(HandlerInterface(kind));
    selectable.StaticFieldOf("s_List", &s_List, TypeRef{g_SelectableList}, kFieldFamily);
    selectable.Field("m_Navigation", &Selectable::m_Navigation, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"navigation"});
    selectable.Field("m_Transition", &Selectable::m_Transition, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"transition"});
    selectable.Field("m_Colors", &Selectable::m_Colors, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"colors"});
    selectable.Field("m_SpriteState", &Selectable::m_SpriteState, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"spriteState"});
    selectable.Field("m_AnimationTriggers", &Selectable::m_AnimationTriggers, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"animationTriggers"});
    selectable.Field("m_Interactable", &Selectable::m_Interactable, kFieldPrivate).Attribute(serializeField);
    selectable.Field("m_TargetGraphic", &Selectable::m_TargetGraphic, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"highlightGraphic"})
        .Attribute(formerly, {"m_HighlightGraphic"});
    // The fields from here on are run-time state and are kept out of the saved data.
    selectable.Field("m_GroupsAllowInteraction", &Selectable::m_GroupsAllowInteraction, kFieldPrivate | kFieldNotSerialized);
    selectable.Field("m_CurrentSelectionState", &Selectable::m_CurrentSelectionState, kFieldPrivate | kFieldNotSerialized);
    selectable.Field("<isPointerInside>k__BackingField", &Selectable::isPointerInside, kFieldPrivate | kFieldNotSerialized);
    selectable.Field("<isPointerDown>k__BackingField", &Selectable::isPointerDown, kFieldPrivate | kFieldNotSerialized);
    selectable.Field("<hasSelection>k__BackingField", &Selectable::hasSelection, kFieldPrivate | kFieldNotSerialized);
    selectable.FieldOf("m_CanvasGroupCache", &Selectable::m_CanvasGroupCache, TypeRef{g_CanvasGroupList},
                       kFieldPrivate | kFieldInitOnly | kFieldNotSerialized);
    // Created after the static field is registered, so the collector can reach it, and before the
    // first Selectable_OnEnable, which adds to it.
    s_List = static_cast<ListObject*>(ObjectNew(g_SelectableList));

    selectable.InstanceMethod<&Selectable_ctor>(".ctor");
    selectable.Method<&AllSelectablesThunk>("get_allSelectables").Returns(g_SelectableList);
    selectable.InstanceMethod<&Selectable_get_navigation>("get_navigation");
    selectable.InstanceMethod<&Selectable_set_navigation>("set_navigation");
    selectable.InstanceMethod<&Selectable_get_transition>("get_transition");
    selectable.InstanceMethod<&Selectable_set_transition>("set_transition");
    selectable.InstanceMethod<&Selectable_get_colors>("get_colors");
    selectable.InstanceMethod<&Selectable_set_colors>("set_colors");
    selectable.InstanceMethod<&Selectable_get_spriteState>("get_spriteState");
    selectable.InstanceMethod<&Selectable_set_spriteState>("set_spriteState");
    selectable.InstanceMethod<&Selectable_get_animationTriggers>("get_animationTriggers");
    selectable.InstanceMethod<&Selectable_set_animationTriggers>("set_animationTriggers");
    selectable.InstanceMethod<&Selectable_get_targetGraphic>("get_targetGraphic");
    selectable.InstanceMethod<&Selectable_set_targetGraphic>("set_targetGraphic");
    selectable.InstanceMethod<&Selectable_get_interactable>("get_interactable");
    selectable.InstanceMethod<&Selectable_set_interactable>("set_interactable");
    selectable.InstanceMethod<&Selectable_get_image>("get_image");
    selectable.InstanceMethod<&Selectable_set_image>("set_image");
    selectable.InstanceMethod<&AnimatorThunk>("get_animator");
    selectable.InstanceMethod<&Selectable_get_currentSelectionState>("get_currentSelectionState");
    // Awake, the enable and disable hooks and the two change hooks keep no handle in g_Methods,
    // because they have no dispatcher above.
    DeclareVirtual<&Selectable_Awake>(selectable, "Awake");
    DeclareVirtual<&Selectable_OnCanvasGroupChanged>(selectable, "OnCanvasGroupChanged");
    // The stored handle is that of the selectable's own declaration; CallVirtual starts from it to
    // find the override for the actual object.
    g_Methods.isInteractable = DeclareVirtual<&Selectable_IsInteractableBase>(selectable, "IsInteractable").Get();
    DeclareVirtual<&Selectable_OnDidApplyAnimationProperties>(selectable, "OnDidApplyAnimationProperties");
    DeclareVirtual<&Selectable_OnEnable>(selectable, "OnEnable");
    selectable.InstanceMethod<&Selectable_OnSetProperty>("OnSetProperty", kMethodPrivate);
    DeclareVirtual<&Selectable_OnDisable>(selectable, "OnDisable");
    g_Methods.instantClearState = DeclareVirtual<&Selectable_InstantClearStateBase>(selectable, "InstantClearState").Get();
    g_Methods.doStateTransition = DeclareVirtual<&Selectable_DoStateTransitionBase>(selectable, "DoStateTransition").Get();
    // The four searches are virtual so that a control can keep some moves for itself; the
    // scrollbar answers null along its own axis for that purpose.
    g_Methods.findLeft = DeclareVirtual<&Selectable_FindSelectableOnLeftBase>(selectable, "FindSelectableOnLeft").Get();
    g_Methods.findRight = DeclareVirtual<&Selectable_FindSelectableOnRightBase>(selectable, "FindSelectableOnRight").Get();
    g_Methods.findUp = DeclareVirtual<&Selectable_FindSelectableOnUpBase>(selectable, "FindSelectableOnUp").Get();
    g_Methods.findDown = DeclareVirtual<&Selectable_FindSelectableOnDownBase>(selectable, "FindSelectableOnDown").Get();
    selectable.InstanceMethod<&Selectable_FindSelectable>("FindSelectable");
    selectable.Method<&Selectable_GetPointOnRectEdge>("GetPointOnRectEdge", kMethodPrivate | kMethodStatic);
    selectable.Method<&Selectable_Navigate>("Navigate", kMethodPrivate | kMethodStatic);
    g_Methods.onMove = DeclareVirtual<&Selectable_OnMoveBase>(selectable, "OnMove").Get();
    selectable.InstanceMethod<&Selectable_InternalEvaluateAndTransitionToSelectionState>("InternalEvaluateAndTransitionToSelectionState", kMethodPrivate);
    selectable.InstanceMethod<&Selectable_UpdateSelectionState>("UpdateSelectionState");
    selectable.InstanceMethod<&Selectable_IsHighlighted>("IsHighlighted");
    // Two managed overloads are named IsPressed. The one with event data is marked obsolete and
    // gives the same result as the one below.
    selectable.InstanceMethod<&IsPressedWithData>("IsPressed").Attribute(obsolete, {"Is Pressed no longer requires eventData"});
    selectable.InstanceMethod<&Selectable_IsPressed>("IsPressed");
    selectable.InstanceMethod<&Selectable_EvaluateAndTransitionToSelectionState>("EvaluateAndTransitionToSelectionState", kMethodPrivate);
    g_Methods.onPointerDown = DeclareVirtual<&Selectable_OnPointerDownBase>(selectable, "OnPointerDown").Get();
    g_Methods.onPointerUp = DeclareVirtual<&Selectable_OnPointerUpBase>(selectable, "OnPointerUp").Get();
    g_Methods.onPointerEnter = DeclareVirtual<&Selectable_OnPointerEnterBase>(selectable, "OnPointerEnter").Get();
    g_Methods.onPointerExit = DeclareVirtual<&Selectable_OnPointerExitBase>(selectable, "OnPointerExit").Get();
    g_Methods.onSelect = DeclareVirtual<&Selectable_OnSelectBase>(selectable, "OnSelect").Get();
    g_Methods.onDeselect = DeclareVirtual<&Selectable_OnDeselectBase>(selectable, "OnDeselect").Get();
    g_Methods.select = DeclareVirtual<&Selectable_SelectBase>(selectable, "Select").Get();
}
