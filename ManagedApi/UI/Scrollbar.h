#pragma once
// VeltoEngine.UI.Scrollbar, in "VeltoEngine.UI.dll": a selectable with a value from 0 to 1, shown as
// a handle of a relative size sliding inside its parent rect (the container). The value follows
// handle drags (the grab point stays under the pointer), a press on the track (the handle pages
// one size per frame toward the pointer until it lies under it or the press ends), move events
// (a tenth, or one step) and code; with two or more steps the raw value is read rounded to the
// nearest step (ties to the even one). Without a handle or a container it keeps its value, shows
// nothing, and drags and repeats do nothing.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/UI/Selectable.h"

namespace VeltoEngine
{
    class Coroutine;
    class RectTransform;
}
namespace VeltoEngine::Events
{
    class VeltoEvent1;
}

namespace VeltoEngine::UI
{
    enum class ScrollbarDirection : int32_t
    {
        LeftToRight = 0,
        RightToLeft = 1,
        BottomToTop = 2,
        TopToBottom = 3,
    };

    class Scrollbar : public Selectable
    {
    public:
        RectTransform* m_HandleRect;
        ScrollbarDirection m_Direction;
        float m_Value;
        float m_Size;
        int32_t m_NumberOfSteps;
        Events::VeltoEvent1* m_OnValueChanged;  // a Scrollbar/ScrollEvent (float)
        RectTransform* m_ContainerRect;
        Vector2 m_Offset;
        Coroutine* m_PointerDownRepeat;
        bool isPointerDownAndNotDragging;
    };

    void Scrollbar_ctor(Scrollbar* self);
    RectTransform* Scrollbar_get_handleRect(Scrollbar* self);
    void Scrollbar_set_handleRect(Scrollbar* self, RectTransform* value);
    ScrollbarDirection Scrollbar_get_direction(Scrollbar* self);
    void Scrollbar_set_direction(Scrollbar* self, ScrollbarDirection value);
    // The stepped value.
    float Scrollbar_get_value(Scrollbar* self);
    void Scrollbar_set_value(Scrollbar* self, float value);
    float Scrollbar_get_size(Scrollbar* self);
    void Scrollbar_set_size(Scrollbar* self, float value);
    int32_t Scrollbar_get_numberOfSteps(Scrollbar* self);
    void Scrollbar_set_numberOfSteps(Scrollbar* self, int32_t value);
    Events::VeltoEvent1* Scrollbar_get_onValueChanged(Scrollbar* self);
    void Scrollbar_set_onValueChanged(Scrollbar* self, Events::VeltoEvent1* value);
    float Scrollbar_get_stepSize(Scrollbar* self);
    // The raw value clamped to 0..1; the visuals and the callback only when the stepped value changed.
    void Scrollbar_Set(Scrollbar* self, float input, bool sendCallback = true);
    void Scrollbar_SetDirection(Scrollbar* self, ScrollbarDirection direction, bool includeRectLayouts);
    void Scrollbar_UpdateVisuals(Scrollbar* self);

    void Scrollbar_OnBeginDrag(Scrollbar* self, PointerEventData* eventData);
    void Scrollbar_OnDrag(Scrollbar* self, PointerEventData* eventData);
    void Scrollbar_OnPointerDown(Scrollbar* self, PointerEventData* eventData);
    void Scrollbar_OnPointerUp(Scrollbar* self, PointerEventData* eventData);
    void Scrollbar_OnMove(Scrollbar* self, AxisEventData* eventData);
    void Scrollbar_OnInitializePotentialDrag(Scrollbar* self, PointerEventData* eventData);

    managed::Class* ScrollbarClass();
}

void DeclareUIScrollbarClasses(managed::Image* image);
void DeclareUIScrollbarMembers(managed::Image* image);
