#pragma once
// VeltoEngine.UI.Button in "VeltoEngine.UI.dll": a selectable push button that raises its click
// event (persistent and run-time listeners) on a left click or a submit. A submit also shows the
// pressed state for the colour block's fade time of real time (a coroutine on the button), then the
// state the pointer and selection gave it meanwhile. An inactive or non-interactable button raises
// nothing and records no profiler marker.
#include "ManagedApi/UI/Selectable.h"

namespace VeltoEngine::Events
{
    class VeltoEvent;
}

namespace VeltoEngine::UI
{
    class Button : public Selectable
    {
    public:
        Events::VeltoEvent* m_OnClick;  // a Button/ButtonClickedEvent
    };

    // The profiler marker a press records with the button.
    inline constexpr const char* kButtonClickMarker = "Button.onClick";

    managed::Class* ButtonClass();
    managed::Class* ButtonClickedEventClass();

    // A new click event, then the selectable's defaults.
    void Button_ctor(Button* self);
    Events::VeltoEvent* Button_get_onClick(Button* self);
    void Button_set_onClick(Button* self, Events::VeltoEvent* value);
    void Button_OnPointerClick(Button* self, PointerEventData* eventData);  // the left button only
    void Button_OnSubmit(Button* self, BaseEventData* eventData);
}

void DeclareUIButtonClasses(managed::Image* image);
void DeclareUIButtonMembers(managed::Image* image);
