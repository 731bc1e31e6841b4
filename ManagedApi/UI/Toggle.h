#pragma once
// VeltoEngine.UI.Toggle in "VeltoEngine.UI.dll": a selectable with an on/off state. A left click or a
// submit flips it (while active and interactable); every set that changes the state reports it
// through onValueChanged (a VeltoEvent<bool>) and fades the check-mark graphic's alpha in or out (at
// once with the transition None). A toggle in a group (ToggleGroup.h) turning on turns the group's
// others off; a group that does not allow switching off keeps its last toggle on, and the refused
// set still reports true. The toggle is registered with its group only while it is enabled and
// active; a disabled toggle keeps its group and joins it again when enabled. Data stored under the
// former name "m_IsActive" loads into the state.
#include <cstdint>

#include "ManagedApi/UI/Selectable.h"

namespace VeltoEngine::Events
{
    class VeltoEvent1;
}

namespace VeltoEngine::UI
{
    class ToggleGroup;

    enum class ToggleTransition : int32_t
    {
        None = 0,  // the check mark snaps
        Fade = 1,  // the check mark cross-fades
    };

    class Toggle : public Selectable
    {
    public:
        ToggleTransition toggleTransition;
        Graphic* graphic;
        ToggleGroup* m_Group;
        Events::VeltoEvent1* onValueChanged;  // a Toggle/ToggleEvent (VeltoEvent<bool>)
        bool m_IsOn;
    };

    // The profiler marker a reported set records with the toggle.
    inline constexpr const char* kToggleValueMarker = "Toggle.value";

    managed::Class* ToggleClass();
    managed::Class* ToggleEventClass();

    // Transition Fade, a new value-changed event, then the selectable's defaults.
    void Toggle_ctor(Toggle* self);
    bool Toggle_get_isOn(Toggle* self);
    void Toggle_set_isOn(Toggle* self, bool value);  // Set(value, true)
    void Toggle_Set(Toggle* self, bool value, bool sendCallback);
    ToggleGroup* Toggle_get_group(Toggle* self);
    // Leaves the old group, joins the new one (turning its other toggles off when this one is on).
    void Toggle_set_group(Toggle* self, ToggleGroup* value);
    void Toggle_OnPointerClick(Toggle* self, PointerEventData* eventData);  // the left button only
    void Toggle_OnSubmit(Toggle* self, BaseEventData* eventData);

    // The overrides of the selectable's hooks.
    void Toggle_OnEnable(Toggle* self);
    void Toggle_OnDisable(Toggle* self);
    void Toggle_Start(Toggle* self);
    void Toggle_OnDidApplyAnimationProperties(Toggle* self);
}

void DeclareUIToggleClasses(managed::Image* image);
void DeclareUIToggleMembers(managed::Image* image);
