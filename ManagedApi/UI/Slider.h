#pragma once
// VeltoEngine.UI.Slider in "VeltoEngine.UI.dll": a selectable holding a float between a minimum and
// a maximum (whole numbers on request, ties to the even one). It shows the value through the anchors
// of its fill rect and handle rect inside their parents (a filled fill image takes the amount
// instead), takes it from presses and drags along its axis (a press on the handle keeps the grab
// point, one elsewhere jumps) and from move events along its axis, and reports each change through
// its float event (Slider/SliderEvent).
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/UI/Selectable.h"

namespace VeltoEngine
{
    class RectTransform;
    class Transform;
    namespace Events
    {
        class VeltoEvent1;
    }
}

namespace VeltoEngine::UI
{
    class ImageGraphic;

    enum class SliderDirection : int32_t
    {
        LeftToRight = 0,
        RightToLeft = 1,
        BottomToTop = 2,
        TopToBottom = 3,
    };

    class Slider : public Selectable
    {
    public:
        RectTransform* m_FillRect;
        RectTransform* m_HandleRect;
        SliderDirection m_Direction;
        float m_MinValue;
        float m_MaxValue;
        bool m_WholeNumbers;
        float m_Value;
        Events::VeltoEvent1* m_OnValueChanged;  // Slider/SliderEvent (VeltoEvent<float>)
        ImageGraphic* m_FillImage;
        Transform* m_FillTransform;
        RectTransform* m_FillContainerRect;
        Transform* m_HandleTransform;
        RectTransform* m_HandleContainerRect;
        Vector2 m_Offset;
        int32_t m_Tracker;  // the driven-rect tracker: nothing to keep in the player
    };

    managed::Class* SliderClass();

    void Slider_ctor(Slider* self);
    RectTransform* Slider_get_fillRect(Slider* self);
    void Slider_set_fillRect(Slider* self, RectTransform* value);
    RectTransform* Slider_get_handleRect(Slider* self);
    void Slider_set_handleRect(Slider* self, RectTransform* value);
    SliderDirection Slider_get_direction(Slider* self);
    void Slider_set_direction(Slider* self, SliderDirection value);
    float Slider_get_minValue(Slider* self);
    void Slider_set_minValue(Slider* self, float value);
    float Slider_get_maxValue(Slider* self);
    void Slider_set_maxValue(Slider* self, float value);
    bool Slider_get_wholeNumbers(Slider* self);
    void Slider_set_wholeNumbers(Slider* self, bool value);
    // The virtual value property, dispatched.
    float Slider_get_value(Slider* self);
    void Slider_set_value(Slider* self, float value);
    float Slider_get_normalizedValue(Slider* self);
    void Slider_set_normalizedValue(Slider* self, float value);
    Events::VeltoEvent1* Slider_get_onValueChanged(Slider* self);
    void Slider_set_onValueChanged(Slider* self, Events::VeltoEvent1* value);
    float Slider_get_stepSize(Slider* self);
    // The virtual Set (value, sendCallback), dispatched.
    void Slider_Set(Slider* self, float input, bool sendCallback);
    void Slider_SetDirection(Slider* self, SliderDirection direction, bool includeRectLayouts);

    void Slider_OnPointerDown(Slider* self, PointerEventData* eventData);
    void Slider_OnDrag(Slider* self, PointerEventData* eventData);
    void Slider_OnInitializePotentialDrag(Slider* self, PointerEventData* eventData);
    void Slider_OnMove(Slider* self, AxisEventData* eventData);
}

// Declares the slider's class (with its direction and event) once the selectable is declared, and
// its members.
void DeclareUISliderClasses(managed::Image* image);
void DeclareUISliderMembers(managed::Image* image);
