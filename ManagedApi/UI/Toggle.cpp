/*
 * Implements a two-state control whose clicks, submits, property writes and animation corrections
 * all end in Toggle_Set. That function stores the new state, lets the group overrule it or turn
 * the other members off, starts the check mark's fade and last reports the final state.
 * SetToggleGroup moves the toggle between group lists and is shared by the group property,
 * enabling and disabling. Group and toggle call each other, so the state has to be stored before
 * the group is asked anything. The declare functions at the end run in two phases, the classes
 * first and then the members that refer to them.
 */
#include "ManagedApi/UI/Toggle.h"

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/ToggleGroup.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        managed::Class* g_Toggle = nullptr;
        managed::Class* g_ToggleEvent = nullptr;

        // Length of a normal fade; an instant change passes 0 in its place.
        constexpr float kToggleFadeDuration = 0.1f;

        // The check mark's alpha follows the state.
        void PlayEffect(Toggle* self, bool instant)
        {
            // A toggle without a check mark still changes state and reports it; only the fade is
            // skipped.
            if (Same(self->graphic, nullptr))
                return;
            Graphic_CrossFadeAlpha(self->graphic, self->m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : kToggleFadeDuration, true);
        }

        // With setMemberValue false only the registration changes and m_Group stays. Disabling
        // passes null this way, so the toggle leaves the list but remembers which group to rejoin.
        void SetToggleGroup(Toggle* self, ToggleGroup* newGroup, bool setMemberValue)
        {
            // Read before m_Group is overwritten, since the last step compares the new group with
            // the old one.
            ToggleGroup* oldGroup = self->m_Group;
            if (Alive(self->m_Group))
                ToggleGroup_UnregisterToggle(self->m_Group, self);
            if (setMemberValue)
                self->m_Group = newGroup;
            // An inactive toggle only stores its group here; Toggle_OnEnable does the registering
            // later.
            if (Alive(newGroup) && UIBehaviour_IsActive(self))
                ToggleGroup_RegisterToggle(newGroup, self);
            // This must follow the registration, because the group raises an exception for a
            // toggle it does not list. Enabling passes the group already stored, so only a real
            // change of group gets here.
            if (Alive(newGroup) && !Same(newGroup, oldGroup) && self->m_IsOn && UIBehaviour_IsActive(self))
                ToggleGroup_NotifyToggleOn(newGroup, self);
        }

        void InternalToggle(Toggle* self)
        {
            if (!UIBehaviour_IsActive(self) || !Selectable_IsInteractable(self))
                return;
            Toggle_Set(self, !self->m_IsOn, true);
        }

        // Gives the one-argument Set overload a function of its own, since the members are bound
        // by function address.
        void SetWithCallback(Toggle* self, bool value) { Toggle_Set(self, value, true); }
        void ToggleEventConstruct(Events::VeltoEvent1* self) { Events::VeltoEventBase_ctor(self); }
        void CanvasElementNothing(Toggle*) {}
        void CanvasElementRebuild(Toggle*, CanvasUpdate) {}
    }

    managed::Class* ToggleClass() { return g_Toggle; }
    managed::Class* ToggleEventClass() { return g_ToggleEvent; }

    // The fields are filled before the base constructor runs, which is the order C# gives to field
    // initialisers.
    void Toggle_ctor(Toggle* self)
    {
        self->toggleTransition = ToggleTransition::Fade;
        self->graphic = nullptr;
        self->m_Group = nullptr;
        auto* changed = static_cast<Events::VeltoEvent1*>(managed::ObjectNew(g_ToggleEvent));
        Events::VeltoEventBase_ctor(changed);
        self->onValueChanged = changed;
        self->m_IsOn = false;
        Selectable_ctor(self);
    }

    bool Toggle_get_isOn(Toggle* self) { return self->m_IsOn; }
    void Toggle_set_isOn(Toggle* self, bool value) { Toggle_Set(self, value, true); }

    void Toggle_Set(Toggle* self, bool value, bool sendCallback)
    {
        // An unchanged value fades nothing and reports nothing. This also ends the recursion when
        // a group switches off members that are already off.
        if (self->m_IsOn == value)
            return;
        // Stored before the group is consulted, because ToggleGroup_AnyTogglesOn reads this very
        // field.
        self->m_IsOn = value;
        if (Alive(self->m_Group) && UIBehaviour_IsActive(self))
        {
            // Say A is the only toggle on and the group forbids switching off. Setting A to false
            // finds none on, so A goes back to true. If B is turned on instead, B is already
            // stored as on when the group sets A to false, so A finds one on and stays off.
            if (self->m_IsOn || (!ToggleGroup_AnyTogglesOn(self->m_Group) && !self->m_Group->m_AllowSwitchOff))
            {
                self->m_IsOn = true;
                ToggleGroup_NotifyToggleOn(self->m_Group, self);
            }
        }
        PlayEffect(self, self->toggleTransition == ToggleTransition::None);
        // The others' events have already fired inside the group's notification, so listeners hear
        // their false before this toggle's true. The event carries m_IsOn and not the argument, as
        // the group may have reversed it.
        if (sendCallback)
        {
            UISystemProfilerApi_AddMarker(managed::StringNew(kToggleValueMarker), self);
            Events::VeltoEvent1_InvokeWith(self->onValueChanged, self->m_IsOn);
        }
    }

    ToggleGroup* Toggle_get_group(Toggle* self) { return self->m_Group; }

    void Toggle_set_group(Toggle* self, ToggleGroup* value)
    {
        SetToggleGroup(self, value, true);
        // The state may have been settled by the new group, and the mark is brought in line
        // without a fade.
        PlayEffect(self, true);
    }

    void Toggle_OnPointerClick(Toggle* self, PointerEventData* eventData)
    {
        if (eventData->button != InputButton::Left)
            return;
        InternalToggle(self);
    }

    void Toggle_OnSubmit(Toggle* self, BaseEventData*) { InternalToggle(self); }

    void Toggle_OnEnable(Toggle* self)
    {
        Selectable_OnEnable(self);
        // Registers again with the remembered group; passing false leaves m_Group untouched.
        SetToggleGroup(self, self->m_Group, false);
        PlayEffect(self, true);
    }

    void Toggle_OnDisable(Toggle* self)
    {
        SetToggleGroup(self, nullptr, false);
        Selectable_OnDisable(self);
    }

    // Shows a state that was loaded from data, for which no set has run, without a fade.
    void Toggle_Start(Toggle* self) { PlayEffect(self, true); }

    void Toggle_OnDidApplyAnimationProperties(Toggle* self)
    {
        if (!Same(self->graphic, nullptr))
        {
            const bool visible = !Mathf_Approximately(CanvasRenderer_GetColor(Graphic_get_canvasRenderer(self->graphic)).a, 0.0f);
            // With the state on and an animated alpha of 0, visible is false. The field is first
            // set to false so that the set to true is a real change; with the field left at true,
            // Toggle_Set would return at once and the mark would stay hidden.
            if (self->m_IsOn != visible)
            {
                // The animation changed the look, not the state: the set fades the mark back.
                self->m_IsOn = visible;
                Toggle_Set(self, !visible, true);
            }
        }
        Selectable_OnDidApplyAnimationProperties(self);
    }
}

// Toggle is declared first because the enum and the event class are nested in it. The event class
// derives from the generic one-argument event closed over bool.
void DeclareUIToggleClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    g_Toggle = DeclareClass<Toggle>(image, ns, "Toggle", SelectableClass()).Get();
    auto transition = DeclareEnum<ToggleTransition>(image, ns, "ToggleTransition", kClassPublic | kClassSealed, g_Toggle);
    transition.Constant("None", ToggleTransition::None, transition.Get());
    transition.Constant("Fade", ToggleTransition::Fade, transition.Get());
    Class* boolean = ClassOf<bool>();
    g_ToggleEvent = DeclareDerivedClass(image, ns, "ToggleEvent", ClassInflate(Events::VeltoEvent1Definition(), &boolean, 1),
                                        kClassNestedPublic | kClassSerializable, g_Toggle)
                        .Get();
}

void DeclareUIToggleMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    (void)image;
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");

    ClassBuilder<void>(g_ToggleEvent).InstanceMethod<&ToggleEventConstruct>(".ctor");

    ClassBuilder<Toggle> toggle(g_Toggle);
    toggle.Attribute(RequireComponentClass(), {AttributeArgument(ClassOf<RectTransform>())});
    toggle.Implements(HandlerInterface(EventTriggerType::PointerClick))
        .Implements(HandlerInterface(EventTriggerType::Submit))
        .Implements(ICanvasElementClass());
    toggle.Field("toggleTransition", &Toggle::toggleTransition);
    toggle.Field("graphic", &Toggle::graphic);
    toggle.Field("m_Group", &Toggle::m_Group, kFieldPrivate).Attribute(serializeField);
    // The type is given explicitly because the C++ field type names only the general event, not
    // the nested ToggleEvent.
    toggle.FieldOf("onValueChanged", &Toggle::onValueChanged, TypeRef{g_ToggleEvent});
    toggle.Field("m_IsOn", &Toggle::m_IsOn, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"m_IsActive"});
    toggle.InstanceMethod<&Toggle_ctor>(".ctor");
    toggle.InstanceMethod<&Toggle_get_group>("get_group");
    toggle.InstanceMethod<&Toggle_set_group>("set_group");
    // The three canvas element methods have to exist for the interface, but a toggle has nothing
    // to rebuild, so their bodies are empty.
    DeclareVirtual<&CanvasElementRebuild>(toggle, "Rebuild");
    DeclareVirtual<&CanvasElementNothing>(toggle, "LayoutComplete");
    DeclareVirtual<&CanvasElementNothing>(toggle, "GraphicUpdateComplete");
    DeclareVirtual<&Toggle_OnEnable>(toggle, "OnEnable");
    DeclareVirtual<&Toggle_OnDisable>(toggle, "OnDisable");
    DeclareVirtual<&Toggle_OnDidApplyAnimationProperties>(toggle, "OnDidApplyAnimationProperties");
    toggle.InstanceMethod<&SetToggleGroup>("SetToggleGroup", kMethodPrivate);
    toggle.InstanceMethod<&Toggle_get_isOn>("get_isOn");
    toggle.InstanceMethod<&Toggle_set_isOn>("set_isOn");
    toggle.InstanceMethod<&SetWithCallback>("Set", kMethodPrivate);
    toggle.InstanceMethod<&Toggle_Set>("Set", kMethodPrivate);
    toggle.InstanceMethod<&PlayEffect>("PlayEffect", kMethodPrivate);
    DeclareVirtual<&Toggle_Start>(toggle, "Start");
    toggle.InstanceMethod<&InternalToggle>("InternalToggle", kMethodPrivate);
    DeclareVirtual<&Toggle_OnPointerClick>(toggle, "OnPointerClick");
    DeclareVirtual<&Toggle_OnSubmit>(toggle, "OnSubmit");
}
