/*
 * Keeps the list of toggles that act as one exclusive set and switches the others off when a
 * member turns on. Toggles add and remove themselves and call ToggleGroup_NotifyToggleOn from
 * their own set, which in turn calls back into the set of each other member. The rule against
 * having none on is enforced in Toggle_Set, using the flag and ToggleGroup_AnyTogglesOn from here.
 * The list type is built while the members are declared, so that step has to run before a group is
 * constructed.
 */
#include "ManagedApi/UI/ToggleGroup.h"

#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/UI/Toggle.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        managed::Class* g_ToggleGroup = nullptr;
        managed::Class* g_ToggleList = nullptr;
        managed::Class* g_ActiveToggles = nullptr;

        // What ActiveToggles answers: the group, read again whenever the sequence is enumerated.
        class ActiveTogglesSequence : public managed::Object
        {
        public:
            ToggleGroup* m_Group;
        };

        // Compares by pointer and answers -1 when the toggle is not listed.
        int32_t IndexOf(managed::ListObject* list, Toggle* toggle)
        {
            for (int32_t i = 0; i < list->m_Size; ++i)
                if (ListItem<Toggle*>(list, i) == toggle)
                    return i;
            return -1;
        }

        managed::Iterator EnumerateActive(ActiveTogglesSequence* self)
        {
            managed::ListObject* toggles = self->m_Group->m_Toggles;
            // The size and each state are read when the walk reaches them, so changes made between
            // two steps show in the rest of the sequence.
            for (int32_t i = 0; i < toggles->m_Size; ++i)
            {
                Toggle* toggle = ListItem<Toggle*>(toggles, i);
                if (Toggle_get_isOn(toggle))
                    co_yield toggle;
            }
        }
    }

    managed::Class* ToggleGroupClass() { return g_ToggleGroup; }

    void ToggleGroup_ctor(ToggleGroup* self)
    {
        self->m_AllowSwitchOff = false;
        self->m_Toggles = static_cast<managed::ListObject*>(managed::ObjectNew(g_ToggleList));
    }

    bool ToggleGroup_get_allowSwitchOff(ToggleGroup* self) { return self->m_AllowSwitchOff; }
    // Only stores the flag. Forbidding switch-off while no toggle is on does not turn one on; the
    // flag counts at the next set.
    void ToggleGroup_set_allowSwitchOff(ToggleGroup* self, bool value) { self->m_AllowSwitchOff = value; }

    void ToggleGroup_RegisterToggle(ToggleGroup* self, Toggle* toggle)
    {
        // The check keeps each toggle listed once, which matters because unregistering removes a
        // single entry.
        if (IndexOf(self->m_Toggles, toggle) < 0)
            managed::ListAddRaw(self->m_Toggles, &toggle);
    }

    void ToggleGroup_UnregisterToggle(ToggleGroup* self, Toggle* toggle)
    {
        const int32_t index = IndexOf(self->m_Toggles, toggle);
        // An unlisted toggle is ignored. SetToggleGroup relies on this, as it unregisters even a
        // toggle that was inactive and never joined.
        if (index >= 0)
            managed::ListRemoveAtRaw(self->m_Toggles, index);
    }

    void ToggleGroup_ValidateToggleIsInGroup(ToggleGroup* self, Toggle* toggle)
    {
        // The alive test comes first, so a null or destroyed toggle goes straight to the
        // exception.
        if (Alive(toggle) && IndexOf(self->m_Toggles, toggle) >= 0)
            return;
        const std::string message = "Toggle " + ObjectText(toggle) + " is not part of ToggleGroup " + ObjectText(self);
        managed::RaiseException(managed::ExceptionNewArgument(message.c_str(), nullptr));
    }

    // The caller must have stored the toggle's state as on beforehand. Each member switched off
    // here asks the group whether any toggle is on, and finding none it would turn itself back on
    // where switching off is forbidden.
    void ToggleGroup_NotifyToggleOn(ToggleGroup* self, Toggle* toggle)
    {
        ToggleGroup_ValidateToggleIsInGroup(self, toggle);
        // A listener may change the list: every step reads it again.
        for (int32_t i = 0; i < self->m_Toggles->m_Size; ++i)
        {
            Toggle* other = ListItem<Toggle*>(self->m_Toggles, i);
            // Goes through the full set, so each member that was on fades its mark and fires its
            // own event.
            if (other != toggle)
                Toggle_set_isOn(other, false);
        }
    }

    // Toggle_Set calls this after storing its new value, so the asking toggle is counted with its
    // new state.
    bool ToggleGroup_AnyTogglesOn(ToggleGroup* self)
    {
        for (int32_t i = 0; i < self->m_Toggles->m_Size; ++i)
            if (Toggle_get_isOn(ListItem<Toggle*>(self->m_Toggles, i)))
                return true;
        return false;
    }

    managed::Object* ToggleGroup_ActiveToggles(ToggleGroup* self)
    {
        auto* sequence = static_cast<ActiveTogglesSequence*>(managed::ObjectNew(g_ActiveToggles));
        sequence->m_Group = self;
        return sequence;
    }

    void ToggleGroup_SetAllTogglesOff(ToggleGroup* self)
    {
        const bool oldAllowSwitchOff = self->m_AllowSwitchOff;
        // Without this, the last toggle on would find no other on and Toggle_Set would turn it
        // back on. With the flag raised, each one stays off.
        self->m_AllowSwitchOff = true;
        for (int32_t i = 0; i < self->m_Toggles->m_Size; ++i)
            Toggle_set_isOn(ListItem<Toggle*>(self->m_Toggles, i), false);
        // Puts back the group's own setting, so switching off is forbidden again if it was before.
        self->m_AllowSwitchOff = oldAllowSwitchOff;
    }
}

void DeclareUIToggleGroupClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    g_ToggleGroup = DeclareClass<ToggleGroup>(image, ns, "ToggleGroup", ClassOf<UIBehaviour>()).Get();
    // Nested in ToggleGroup, so it has to be declared after it.
    g_ActiveToggles = DeclareClass<ActiveTogglesSequence>(image, ns, "ActiveTogglesSequence", nullptr, kClassNestedPublic, g_ToggleGroup).Get();
}

void DeclareUIToggleGroupMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    (void)image;
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* toggleClass = ToggleClass();
    // Closing List over Toggle needs the toggle's class, so the toggle classes must have been
    // declared by now.
    g_ToggleList = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &toggleClass, 1);
    Class* enumerable = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerable");

    ClassBuilder<ActiveTogglesSequence> sequence(g_ActiveToggles);
    sequence.Implements(enumerable);
    sequence.Field("m_Group", &ActiveTogglesSequence::m_Group, kFieldPrivate);
    sequence.InstanceMethod<&EnumerateActive>("GetEnumerator", kMethodPublic | kMethodVirtual);

    ClassBuilder<ToggleGroup> group(g_ToggleGroup);
    group.Field("m_AllowSwitchOff", &ToggleGroup::m_AllowSwitchOff, kFieldPrivate).Attribute(serializeField);
    // Not serialized: the list is filled again as toggles are enabled and register themselves.
    group.FieldOf("m_Toggles", &ToggleGroup::m_Toggles, TypeRef{g_ToggleList}, kFieldPrivate | kFieldNotSerialized);
    group.InstanceMethod<&ToggleGroup_ctor>(".ctor");
    group.InstanceMethod<&ToggleGroup_get_allowSwitchOff>("get_allowSwitchOff");
    group.InstanceMethod<&ToggleGroup_set_allowSwitchOff>("set_allowSwitchOff");
    group.InstanceMethod<&ToggleGroup_ValidateToggleIsInGroup>("ValidateToggleIsInGroup", kMethodPrivate);
    group.InstanceMethod<&ToggleGroup_NotifyToggleOn>("NotifyToggleOn");
    group.InstanceMethod<&ToggleGroup_UnregisterToggle>("UnregisterToggle");
    group.InstanceMethod<&ToggleGroup_RegisterToggle>("RegisterToggle");
    group.InstanceMethod<&ToggleGroup_AnyTogglesOn>("AnyTogglesOn");
    // The C++ function returns a plain object, so the managed return type is stated here.
    group.InstanceMethod<&ToggleGroup_ActiveToggles>("ActiveToggles").Returns(enumerable);
    group.InstanceMethod<&ToggleGroup_SetAllTogglesOff>("SetAllTogglesOff");
}
