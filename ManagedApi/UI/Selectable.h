#pragma once
// VeltoEngine.UI.Selectable in "VeltoEngine.UI.dll": the base of every interactive control. It keeps
// three input flags (pointer inside, left button down on it, selected), derives one of four states
// from them (Normal, Highlighted, Pressed; Disabled is only shown while it is not interactable) and
// shows the state through its transition: a colour tint cross-faded on the target graphic, a sprite
// swap on the target image, or a trigger of the animator on its object (through
// UIToolkitServices). Every enabled selectable is in one static list, in enable order, which the
// navigation search walks. Property setters change only a different value and then re-show the
// state with a fade. Also here: the sprite-swap record SpriteState.
//
// The engine runs only a script class's own parameterless constructor: a control deriving from the
// selectable declares one that calls Selectable_ctor. Toolkit code calls the managed virtuals
// through the dispatching functions (Selectable_X); an override that extends a base body calls the
// base's own code (Selectable_XBase, and the hooks Selectable_OnEnable and the others).
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/UI/ColorBlock.h"
#include "ManagedApi/UI/Navigation.h"
#include "ManagedApi/UI/UIBehaviour.h"

namespace VeltoEngine
{
    class RectTransform;
    class Sprite;
}

namespace VeltoEngine::UI
{
    class Graphic;
    class ImageGraphic;

    enum class SelectableTransition : int32_t
    {
        None = 0,
        ColorTint = 1,
        SpriteSwap = 2,
        Animation = 3,
    };

    enum class SelectionState : int32_t
    {
        Normal = 0,
        Highlighted = 1,
        Pressed = 2,
        Disabled = 3,
    };

    // VeltoEngine.UI.SpriteState: the sprites shown while highlighted, pressed and disabled.
    struct SpriteState
    {
        Sprite* m_HighlightedSprite;
        Sprite* m_PressedSprite;
        Sprite* m_DisabledSprite;
    };
    // All three pairs equal under engine-object equality.
    bool SpriteState_Equals(const SpriteState& a, const SpriteState& b);
    inline bool RecordEquals(const SpriteState& a, const SpriteState& b) { return SpriteState_Equals(a, b); }

    class Selectable : public UIBehaviour
    {
    public:
        Navigation m_Navigation;
        SelectableTransition m_Transition;
        ColorBlock m_Colors;
        SpriteState m_SpriteState;
        AnimationTriggers* m_AnimationTriggers;
        bool m_Interactable;
        Graphic* m_TargetGraphic;
        bool m_GroupsAllowInteraction;
        SelectionState m_CurrentSelectionState;
        bool isPointerInside;
        bool isPointerDown;
        bool hasSelection;
        managed::ListObject* m_CanvasGroupCache;  // List<CanvasGroup>
    };

    managed::Class* SelectableClass();
    managed::Class* SpriteStateClass();

    // Navigation Automatic, transition ColorTint, the default colour block, new animation triggers,
    // interactable, the groups allowing interaction, an empty canvas-group cache.
    void Selectable_ctor(Selectable* self);

    // ---- Plain members ----
    // The live static list (List<Selectable>) of enabled selectables, not a copy.
    managed::ListObject* Selectable_get_allSelectables();
    Navigation Selectable_get_navigation(Selectable* self);
    void Selectable_set_navigation(Selectable* self, Navigation value);
    SelectableTransition Selectable_get_transition(Selectable* self);
    void Selectable_set_transition(Selectable* self, SelectableTransition value);
    ColorBlock Selectable_get_colors(Selectable* self);
    void Selectable_set_colors(Selectable* self, ColorBlock value);
    SpriteState Selectable_get_spriteState(Selectable* self);
    void Selectable_set_spriteState(Selectable* self, SpriteState value);
    AnimationTriggers* Selectable_get_animationTriggers(Selectable* self);
    void Selectable_set_animationTriggers(Selectable* self, AnimationTriggers* value);
    Graphic* Selectable_get_targetGraphic(Selectable* self);
    void Selectable_set_targetGraphic(Selectable* self, Graphic* value);
    bool Selectable_get_interactable(Selectable* self);
    // A change to false on the selected control clears the event system's selection first.
    void Selectable_set_interactable(Selectable* self, bool value);
    // The target graphic when it is an image, else null; the setter re-shows nothing.
    ImageGraphic* Selectable_get_image(Selectable* self);
    void Selectable_set_image(Selectable* self, ImageGraphic* value);
    // The animator on the control's object, looked up on every access (null without one).
    Behaviour* Selectable_get_animator(Selectable* self);
    SelectionState Selectable_get_currentSelectionState(Selectable* self);
    // Active, pointer inside and left button down.
    bool Selectable_IsPressed(Selectable* self);
    bool Selectable_IsHighlighted(Selectable* self, BaseEventData* eventData);
    void Selectable_UpdateSelectionState(Selectable* self, BaseEventData* eventData);
    // Nothing unless active and interactable; then the state is derived again and shown with a fade.
    void Selectable_EvaluateAndTransitionToSelectionState(Selectable* self, BaseEventData* eventData);
    // Shows the current state (Disabled while active and not interactable).
    void Selectable_InternalEvaluateAndTransitionToSelectionState(Selectable* self, bool instant);
    void Selectable_OnSetProperty(Selectable* self);

    // ---- Navigation (Navigation.cpp) ----
    // The best enabled selectable in the world direction, or null.
    Selectable* Selectable_FindSelectable(Selectable* self, Vector3 dir);
    // A local point on the rect's border in the direction (the zero vector for a null rect).
    Vector3 Selectable_GetPointOnRectEdge(RectTransform* rect, Vector2 dir);
    // Selects the found selectable through the event data when it is alive and active.
    void Selectable_Navigate(AxisEventData* eventData, Selectable* sel);

    // ---- The virtuals, dispatched to the control's class ----
    bool Selectable_IsInteractable(Selectable* self);
    void Selectable_InstantClearState(Selectable* self);
    void Selectable_DoStateTransition(Selectable* self, SelectionState state, bool instant);
    Selectable* Selectable_FindSelectableOnLeft(Selectable* self);
    Selectable* Selectable_FindSelectableOnRight(Selectable* self);
    Selectable* Selectable_FindSelectableOnUp(Selectable* self);
    Selectable* Selectable_FindSelectableOnDown(Selectable* self);
    void Selectable_OnMove(Selectable* self, AxisEventData* eventData);
    void Selectable_OnPointerDown(Selectable* self, PointerEventData* eventData);
    void Selectable_OnPointerUp(Selectable* self, PointerEventData* eventData);
    void Selectable_OnPointerEnter(Selectable* self, PointerEventData* eventData);
    void Selectable_OnPointerExit(Selectable* self, PointerEventData* eventData);
    void Selectable_OnSelect(Selectable* self, BaseEventData* eventData);
    void Selectable_OnDeselect(Selectable* self, BaseEventData* eventData);
    void Selectable_Select(Selectable* self);

    // ---- The selectable's own code of its virtuals, for overrides that extend it ----
    bool Selectable_IsInteractableBase(Selectable* self);
    void Selectable_InstantClearStateBase(Selectable* self);
    void Selectable_DoStateTransitionBase(Selectable* self, SelectionState state, bool instant);
    Selectable* Selectable_FindSelectableOnLeftBase(Selectable* self);
    Selectable* Selectable_FindSelectableOnRightBase(Selectable* self);
    Selectable* Selectable_FindSelectableOnUpBase(Selectable* self);
    Selectable* Selectable_FindSelectableOnDownBase(Selectable* self);
    void Selectable_OnMoveBase(Selectable* self, AxisEventData* eventData);
    void Selectable_OnPointerDownBase(Selectable* self, PointerEventData* eventData);
    void Selectable_OnPointerUpBase(Selectable* self, PointerEventData* eventData);
    void Selectable_OnPointerEnterBase(Selectable* self, PointerEventData* eventData);
    void Selectable_OnPointerExitBase(Selectable* self, PointerEventData* eventData);
    void Selectable_OnSelectBase(Selectable* self, BaseEventData* eventData);
    void Selectable_OnDeselectBase(Selectable* self, BaseEventData* eventData);
    void Selectable_SelectBase(Selectable* self);
    // The engine message hooks.
    void Selectable_Awake(Selectable* self);
    void Selectable_OnEnable(Selectable* self);
    void Selectable_OnDisable(Selectable* self);
    void Selectable_OnCanvasGroupChanged(Selectable* self);
    void Selectable_OnDidApplyAnimationProperties(Selectable* self);
}

// Declares the selectable's class (with its enumerations and the sprite state) once the graphic and
// image are declared, then its members; the navigation record comes between the two
// (DeclareUINavigation).
void DeclareUISelectableClasses(managed::Image* image);
void DeclareUISelectableMembers(managed::Image* image);
