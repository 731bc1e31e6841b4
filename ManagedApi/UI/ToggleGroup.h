#pragma once
// VeltoEngine.UI.ToggleGroup in "VeltoEngine.UI.dll": keeps at most one of its registered toggles
// on (NotifyToggleOn turns the others off) and, unless allowSwitchOff, refuses to have none on (the
// toggle's set does that). The toggles register and unregister themselves (Toggle.h).
#include "ManagedApi/UI/UIBehaviour.h"

namespace VeltoEngine::UI
{
    class Toggle;

    class ToggleGroup : public UIBehaviour
    {
    public:
        bool m_AllowSwitchOff;
        managed::ListObject* m_Toggles;  // List<Toggle>, in registration order
    };

    managed::Class* ToggleGroupClass();

    void ToggleGroup_ctor(ToggleGroup* self);
    bool ToggleGroup_get_allowSwitchOff(ToggleGroup* self);
    void ToggleGroup_set_allowSwitchOff(ToggleGroup* self, bool value);
    void ToggleGroup_RegisterToggle(ToggleGroup* self, Toggle* toggle);    // once
    void ToggleGroup_UnregisterToggle(ToggleGroup* self, Toggle* toggle);
    // System.ArgumentException for a null or unregistered toggle; else every other registered
    // toggle, in list order, is set off.
    void ToggleGroup_NotifyToggleOn(ToggleGroup* self, Toggle* toggle);
    void ToggleGroup_ValidateToggleIsInGroup(ToggleGroup* self, Toggle* toggle);
    bool ToggleGroup_AnyTogglesOn(ToggleGroup* self);
    // A sequence (System.Collections.IEnumerable) of the registered toggles that are on, read from
    // the list when it is enumerated.
    managed::Object* ToggleGroup_ActiveToggles(ToggleGroup* self);
    // Every registered toggle set off, switching off allowed meanwhile.
    void ToggleGroup_SetAllTogglesOff(ToggleGroup* self);
}

void DeclareUIToggleGroupClasses(managed::Image* image);
void DeclareUIToggleGroupMembers(managed::Image* image);
