/*
 * Turns a left click or a submit into an invocation of the button's click event. Both paths go
 * through Press, which checks that the button is active and interactable before it records the
 * marker and runs the listeners. A submit has no pointer to hold the button down, so it also sets
 * the pressed state itself and starts a coroutine that ends it. The class handles at the top are
 * shared state: DeclareUIButtonClasses fills them, and it must run before DeclareUIButtonMembers
 * and before a button is constructed.
 */
#include "ManagedApi/UI/Button.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        managed::Class* g_Button = nullptr;
        managed::Class* g_ButtonClickedEvent = nullptr;

        void Press(Button* self)
        {
            if (!UIBehaviour_IsActive(self) || !Selectable_IsInteractable(self))
                return;
            UISystemProfilerApi_AddMarker(managed::StringNew(kButtonClickMarker), self);
            Events::VeltoEvent_Invoke(self->m_OnClick);
        }

        // The pressed look lasts the fade time of real time; then the current state shows.
        managed::Iterator OnFinishSubmit(Button* self)
        {
            // Read once, so a change to the colour block during the wait does not alter its
            // length. With a fade of 0 the loop is skipped and nothing is yielded.
            const float fadeTime = Selectable_get_colors(self).m_FadeDuration;
            float elapsedTime = 0.0f;
            while (elapsedTime < fadeTime)
            {
                // Time is added before the yield, so the frame that starts the wait counts too. A
                // fade of 0.1 with steps of 0.04 gives 0.04, 0.08 and 0.12, which is three yields
                // before the loop ends.
                elapsedTime += Time_get_unscaledDeltaTime();
                co_yield nullptr;
            }
            Selectable_DoStateTransition(self, Selectable_get_currentSelectionState(self), false);
        }

        void ClickedEventConstruct(Events::VeltoEvent* self) { Events::VeltoEventBase_ctor(self); }
        // The accessors registered for onClick deal in plain managed objects; the event class is
        // stated at registration. The setter's static_cast does no run-time check, so it relies on
        // that declared type.
        managed::Object* OnClickGetter(Button* self) { return Button_get_onClick(self); }
        void OnClickSetter(Button* self, managed::Object* value) { Button_set_onClick(self, static_cast<Events::VeltoEvent*>(value)); }
    }

    managed::Class* ButtonClass() { return g_Button; }
    managed::Class* ButtonClickedEventClass() { return g_ButtonClickedEvent; }

    void Button_ctor(Button* self)
    {
        // The event is stored before the base constructor runs, so m_OnClick is already set during
        // Selectable_ctor.
        auto* clicked = static_cast<Events::VeltoEvent*>(managed::ObjectNew(g_ButtonClickedEvent));
        Events::VeltoEventBase_ctor(clicked);
        self->m_OnClick = clicked;
        Selectable_ctor(self);
    }

    Events::VeltoEvent* Button_get_onClick(Button* self) { return self->m_OnClick; }
    void Button_set_onClick(Button* self, Events::VeltoEvent* value) { self->m_OnClick = value; }

    void Button_OnPointerClick(Button* self, PointerEventData* eventData)
    {
        if (eventData->button != InputButton::Left)
            return;
        Press(self);
    }

    void Button_OnSubmit(Button* self, BaseEventData*)
    {
        // Press reports no result, so the test after it also ends a submit that Press itself
        // refused.
        Press(self);
        // A listener may have disabled the button or made it non-interactable.
        if (!UIBehaviour_IsActive(self) || !Selectable_IsInteractable(self))
            return;
        // Pressed has to be set before the coroutine starts, because the coroutine's last step
        // replaces it with the current state.
        Selectable_DoStateTransition(self, SelectionState::Pressed, false);
        (void)MonoBehaviour_StartCoroutine(self, OnFinishSubmit(self).Get());
    }
}

void DeclareUIButtonClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    g_Button = DeclareClass<Button>(image, ns, "Button", SelectableClass()).Get();
    // Nested in Button, so g_Button must already be declared when it is passed here.
    g_ButtonClickedEvent =
        DeclareDerivedClass(image, ns, "ButtonClickedEvent", Events::VeltoEventClass(), kClassNestedPublic | kClassSerializable, g_Button).Get();
}

void DeclareUIButtonMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    (void)image;
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");

    ClassBuilder<void>(g_ButtonClickedEvent).InstanceMethod<&ClickedEventConstruct>(".ctor");

    ClassBuilder<Button> button(g_Button);
    button.Implements(HandlerInterface(EventTriggerType::PointerClick)).Implements(HandlerInterface(EventTriggerType::Submit));
    // Private but serialized; the second attribute lets data stored under the name onClick load
    // into this field.
    button.FieldOf("m_OnClick", &Button::m_OnClick, TypeRef{g_ButtonClickedEvent}, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"onClick"});
    button.InstanceMethod<&Button_ctor>(".ctor");
    button.InstanceMethod<&OnClickGetter>("get_onClick").Returns(g_ButtonClickedEvent);
    button.InstanceMethod<&OnClickSetter>("set_onClick").Param(0, g_ButtonClickedEvent);
    button.InstanceMethod<&Press>("Press", kMethodPrivate);
    DeclareVirtual<&Button_OnPointerClick>(button, "OnPointerClick");
    DeclareVirtual<&Button_OnSubmit>(button, "OnSubmit");
    button.InstanceMethod<&OnFinishSubmit>("OnFinishSubmit", kMethodPrivate);
}
