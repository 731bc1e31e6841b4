/*
 * Keeps a number inside a range, shows it through the anchors of a fill and a handle rect, and
 * turns pointer and directional input back into that number. Drags become a normalized position
 * and moves become a step; both end in the virtual Set, which clamps, stores, redraws and then
 * notifies listeners. Drawing relies on container rects cached from the fill and handle
 * references, so these are refreshed before a redraw whenever a reference changes. The classes
 * have to be declared before the members, because the second step builds on the handles that the
 * first one stores.
 */
#include "ManagedApi/UI/Slider.h"

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/SetPropertyUtility.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // Both class handles are filled by DeclareUISliderClasses; the constructor creates its
        // event from the second one.
        managed::Class* g_SliderClass = nullptr;
        managed::Class* g_SliderEventClass = nullptr;
        // These method handles are set by DeclareUISliderMembers. Slider_get_value,
        // Slider_set_value and Slider_Set dispatch through them, so none of the three can be used
        // before that has run.
        managed::Method* g_SliderGetValue = nullptr;
        managed::Method* g_SliderSetValue = nullptr;
        managed::Method* g_SliderSet = nullptr;

        constexpr const char* kSliderValueMarker = "Slider.value";

        // 0 stands for horizontal (x, width) and 1 for vertical (y, height); the other helpers
        // here use the same numbering.
        int32_t SliderAxis(const Slider* self)
        {
            return self->m_Direction == SliderDirection::LeftToRight || self->m_Direction == SliderDirection::RightToLeft ? 0 : 1;
        }
        // True when the value grows against the coordinate, that is leftwards or downwards, since
        // y grows upwards. Callers then mirror a normalized n to 1 - n.
        bool SliderReverseValue(const Slider* self)
        {
            return self->m_Direction == SliderDirection::RightToLeft || self->m_Direction == SliderDirection::TopToBottom;
        }
        // This overload returns a reference so that a single axis can be written; the const one
        // below also accepts temporaries, such as the anchors returned by a getter.
        float& SliderAlong(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
        float SliderAlong(const Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }

        RectTransform* SliderOwnRect(Slider* self) { return CastAs<RectTransform>(Component_get_transform(self)); }

        // Rounding comes after clamping and only with whole numbers on: in the range 0 to 10 an
        // input of 12.3 gives 10, and 3.7 gives 4.
        float SliderClampValue(const Slider* self, float input)
        {
            float v = input < self->m_MinValue ? self->m_MinValue : (input > self->m_MaxValue ? self->m_MaxValue : input);
            if (self->m_WholeNumbers)
                v = Mathf_Round(v);
            return v;
        }

        // Tells the profiler first and then the listeners. Both callers store the value
        // beforehand, so a listener that reads the slider already sees the new number.
        void SliderReportValue(Slider* self, float value)
        {
            UISystemProfilerApi_AddMarker(managed::StringNew(kSliderValueMarker), self);
            Events::VeltoEvent1_InvokeWith(self->m_OnValueChanged, value);
        }

        // The fill's and the handle's transforms, images and containers from their references; a
        // reference to the slider's own rect is dropped.
        void SliderUpdateCachedReferences(Slider* self)
        {
            // A slider that used its own rect as fill or handle would move itself with each value
            // change, hence the comparison with its own transform below.
            RectTransform* own = SliderOwnRect(self);
            if (Alive(self->m_FillRect) && !Same(self->m_FillRect, own))
            {
                self->m_FillTransform = Component_get_transform(self->m_FillRect);
                self->m_FillImage = Component_GetComponent<ImageGraphic>(self->m_FillRect);
                // The container is the parent's rect, because the anchors written by
                // SliderUpdateVisuals are fractions of the parent.
                if (Transform* parent = Transform_get_parent(self->m_FillTransform); Alive(parent))
                    self->m_FillContainerRect = Component_GetComponent<RectTransform>(parent);
            }
            else
            {
                // Clearing the container as well switches off the fill part of
                // SliderUpdateVisuals, which tests the container before it touches m_FillRect.
                self->m_FillRect = nullptr;
                self->m_FillContainerRect = nullptr;
                self->m_FillImage = nullptr;
            }
            if (Alive(self->m_HandleRect) && !Same(self->m_HandleRect, own))
            {
                self->m_HandleTransform = Component_get_transform(self->m_HandleRect);
                if (Transform* parent = Transform_get_parent(self->m_HandleTransform); Alive(parent))
                    self->m_HandleContainerRect = Component_GetComponent<RectTransform>(parent);
            }
            else
            {
                self->m_HandleRect = nullptr;
                self->m_HandleContainerRect = nullptr;
            }
        }

        // Draws from the normalized value alone and never changes m_Value. Fill and handle are
        // handled independently, so a slider may have either, both or neither.
        void SliderUpdateVisuals(Slider* self)
        {
            const float n = Slider_get_normalizedValue(self);
            const int32_t axis = SliderAxis(self);
            const bool reverse = SliderReverseValue(self);
            if (Alive(self->m_FillContainerRect))
            {
                // The fill starts out stretched over its whole container and one edge is then
                // pulled in. With n = 0.25, LeftToRight spans x from 0 to 0.25 and RightToLeft
                // from 0.75 to 1.
                Vector2 anchorMin{0.0f, 0.0f}, anchorMax{1.0f, 1.0f};
                // A Filled image shows the value through its fill amount, so its anchors stay at
                // the full 0 to 1 and the direction plays no part here.
                if (Alive(self->m_FillImage) && self->m_FillImage->m_Type == ImageType::Filled)
                    Image_set_fillAmount(self->m_FillImage, n);
                else if (reverse)
                    SliderAlong(anchorMin, axis) = 1.0f - n;
                else
                    SliderAlong(anchorMax, axis) = n;
                RectTransform_set_anchorMin(self->m_FillRect, anchorMin);
                RectTransform_set_anchorMax(self->m_FillRect, anchorMax);
            }
            if (Alive(self->m_HandleContainerRect))
            {
                Vector2 anchorMin{0.0f, 0.0f}, anchorMax{1.0f, 1.0f};
                // Both anchors meet at one point along the axis, so the handle keeps its length
                // there and only its position follows the value; across the axis it stays
                // stretched. With n = 0.25 a reversed slider puts it at 0.75.
                SliderAlong(anchorMin, axis) = SliderAlong(anchorMax, axis) = reverse ? 1.0f - n : n;
                RectTransform_set_anchorMin(self->m_HandleRect, anchorMin);
                RectTransform_set_anchorMax(self->m_HandleRect, anchorMax);
            }
        }

        // Converts the pointer position into a normalized value along the container. The handle's
        // container is preferred and the fill's is used when there is none; with neither, the drag
        // has no effect.
        void SliderUpdateDrag(Slider* self, PointerEventData* eventData, Camera* camera)
        {
            RectTransform* clickRect = self->m_HandleContainerRect != nullptr ? self->m_HandleContainerRect : self->m_FillContainerRect;
            const int32_t axis = SliderAxis(self);
            if (!Alive(clickRect))
                return;
            const Rect rect = RectTransform_get_rect(clickRect);
            const float size = axis == 0 ? rect.width : rect.height;
            // An empty rect, for instance before layout has run, would make the division below
            // meaningless.
            if (size <= 0.0f)
                return;
            Vector2 local{0.0f, 0.0f};
            if (!RectTransformUtility_ScreenPointToLocalPointInRectangle(clickRect, eventData->position, camera, local))
                return;
            // Moves the origin from the pivot to the rect's lower left corner and takes off the
            // grab offset. With rect.x = -100, width 200, a local x of 50 and no offset, this
            // gives 150, so val is 0.75, or 0.25 when reversed.
            local.x -= rect.x + self->m_Offset.x;
            local.y -= rect.y + self->m_Offset.y;
            // Clamping lets the pointer leave the container during a drag; the value then rests at
            // the nearest end.
            const float val = Mathf_Clamp01(SliderAlong(local, axis) / size);
            Slider_set_normalizedValue(self, SliderReverseValue(self) ? 1.0f - val : val);
        }

        // Checked again for each drag event, so a slider disabled in the middle of a drag stops
        // following the pointer.
        bool SliderMayDrag(Slider* self, PointerEventData* eventData)
        {
            return UIBehaviour_IsActive(self) && Selectable_IsInteractable(self) && eventData->button == InputButton::Left;
        }

        // The property setters that re-apply the current value through Set.
        template <class T>
        void SliderSetRangeField(Slider* self, T& field, T value)
        {
            if (!SetPropertyUtility_SetStruct(field, value))
                return;
            // Set brings the value into the new range and notifies if that changed it, as when the
            // maximum drops from 10 to 5 with the value at 8.
            Slider_Set(self, self->m_Value, true);
            // Set returns early when the value itself stays, yet its relative position may have
            // moved: 5 in 0 to 10 sits at 0.5, but at 0.25 once the maximum is 20. Hence the
            // separate redraw.
            SliderUpdateVisuals(self);
        }

        // ---- The slider's own code of its virtuals and overrides ----
        float SliderGetValueOwn(Slider* self) { return self->m_WholeNumbers ? Mathf_Round(self->m_Value) : self->m_Value; }
        void SliderSetValueOwn(Slider* self, float value) { Slider_Set(self, value, true); }
        // The base behaviour of the virtual Set. The comparison uses the clamped value, so asking
        // for 15 on a slider already at its maximum of 10 neither redraws nor notifies.
        void SliderSetOwn(Slider* self, float input, bool sendCallback)
        {
            const float v = SliderClampValue(self, input);
            if (self->m_Value == v)
                return;
            // Stored before the redraw, which reads the value back through the getter, and before
            // the callback. A listener that sets the same value again stops at the comparison
            // above, so it causes no endless loop.
            self->m_Value = v;
            SliderUpdateVisuals(self);
            if (sendCallback)
                SliderReportValue(self, v);
        }
        void SliderSetWithCallback(Slider* self, float value) { Slider_Set(self, value, true); }
        managed::Object* SliderGetEventThunk(Slider* self) { return self->m_OnValueChanged; }
        void SliderSetEventThunk(Slider* self, managed::Object* value) { self->m_OnValueChanged = static_cast<Events::VeltoEvent1*>(value); }

        // The cached references are not serialized, so they are rebuilt here before anything is
        // drawn. The stored value is then clamped without a callback, since enabling is no change
        // by the user, and the final redraw covers the case where Set found nothing to change.
        void SliderOnEnable(Slider* self)
        {
            Selectable_OnEnable(self);
            SliderUpdateCachedReferences(self);
            Slider_Set(self, self->m_Value, false);
            SliderUpdateVisuals(self);
        }
        void SliderOnDisable(Slider* self)
        {
            self->m_Tracker = 0;
            Selectable_OnDisable(self);
        }
        void SliderOnRectTransformDimensionsChange(Slider* self)
        {
            UIBehaviour_Hook(self);
            // An inactive slider can skip this, because SliderOnEnable redraws it when it comes
            // back.
            if (UIBehaviour_IsActive(self))
                SliderUpdateVisuals(self);
        }
        // Animation writes the fields directly and bypasses Set, so the previous value is gone by
        // now. It is recovered from what is still drawn and compared with the new one to decide
        // whether listeners hear about it.
        void SliderOnDidApplyAnimationProperties(Slider* self)
        {
            self->m_Value = SliderClampValue(self, self->m_Value);
            // This is already the new position. Without a fill or handle container it stays in
            // old, the comparison at the end finds no difference and nothing is reported.
            float old = Slider_get_normalizedValue(self);
            const int32_t axis = SliderAxis(self);
            const bool reverse = SliderReverseValue(self);
            if (Alive(self->m_FillContainerRect))
            {
                if (Alive(self->m_FillImage) && self->m_FillImage->m_Type == ImageType::Filled)
                    old = Image_get_fillAmount(self->m_FillImage);
                else
                    old = reverse ? 1.0f - SliderAlong(RectTransform_get_anchorMin(self->m_FillRect), axis)
                                  : SliderAlong(RectTransform_get_anchorMax(self->m_FillRect), axis);
            }
            else if (Alive(self->m_HandleContainerRect))
                old = reverse ? 1.0f - SliderAlong(RectTransform_get_anchorMin(self->m_HandleRect), axis)
                              : SliderAlong(RectTransform_get_anchorMin(self->m_HandleRect), axis);
            // Has to come after the old position is read, because it overwrites the anchors and
            // the fill amount that hold it.
            SliderUpdateVisuals(self);
            if (old != Slider_get_normalizedValue(self))
                SliderReportValue(self, self->m_Value);
        }

        // The canvas element's operations: nothing to rebuild.
        void SliderElementRebuild(Slider*, CanvasUpdate) {}
        void SliderElementNothing(Slider*) {}

        // The neighbour queries keep the moves along an automatically navigated slider's axis.
        bool SliderKeepsAxis(Slider* self, int32_t axis) { return self->m_Navigation.m_Mode == NavigationMode::Automatic && SliderAxis(self) == axis; }
        Selectable* SliderFindLeftOwn(Slider* self) { return SliderKeepsAxis(self, 0) ? nullptr : Selectable_FindSelectableOnLeftBase(self); }
        Selectable* SliderFindRightOwn(Slider* self) { return SliderKeepsAxis(self, 0) ? nullptr : Selectable_FindSelectableOnRightBase(self); }
        Selectable* SliderFindUpOwn(Slider* self) { return SliderKeepsAxis(self, 1) ? nullptr : Selectable_FindSelectableOnUpBase(self); }
        Selectable* SliderFindDownOwn(Slider* self) { return SliderKeepsAxis(self, 1) ? nullptr : Selectable_FindSelectableOnDownBase(self); }
    }

    managed::Class* SliderClass() { return g_SliderClass; }

    // Sets the range to 0 to 1 with the value at 0 and gives each slider its own event object, so
    // listeners are not shared. As with C# field initializers, the fields are filled before the
    // base constructor runs.
    void Slider_ctor(Slider* self)
    {
        self->m_Direction = SliderDirection::LeftToRight;
        self->m_MinValue = 0.0f;
        self->m_MaxValue = 1.0f;
        self->m_WholeNumbers = false;
        self->m_Value = 0.0f;
        auto* event = static_cast<Events::VeltoEvent1*>(managed::ObjectNew(g_SliderEventClass));
        Events::VeltoEventBase_ctor(event);
        self->m_OnValueChanged = event;
        self->m_Offset = Vector2{0.0f, 0.0f};
        Selectable_ctor(self);
    }

    RectTransform* Slider_get_fillRect(Slider* self) { return self->m_FillRect; }
    // Assigning the rect already held does nothing. After a real change the caches are refreshed
    // first, since the redraw works on the container they hold; the slider's own rect is turned
    // back to null there.
    void Slider_set_fillRect(Slider* self, RectTransform* value)
    {
        if (!SetPropertyUtility_SetClass(self->m_FillRect, value))
            return;
        SliderUpdateCachedReferences(self);
        SliderUpdateVisuals(self);
    }
    RectTransform* Slider_get_handleRect(Slider* self) { return self->m_HandleRect; }
    void Slider_set_handleRect(Slider* self, RectTransform* value)
    {
        if (!SetPropertyUtility_SetClass(self->m_HandleRect, value))
            return;
        SliderUpdateCachedReferences(self);
        SliderUpdateVisuals(self);
    }
    SliderDirection Slider_get_direction(Slider* self) { return self->m_Direction; }
    void Slider_set_direction(Slider* self, SliderDirection value)
    {
        // The value itself does not depend on the direction, so a redraw is enough and no callback
        // is sent.
        if (SetPropertyUtility_SetStruct(self->m_Direction, value))
            SliderUpdateVisuals(self);
    }
    float Slider_get_minValue(Slider* self) { return self->m_MinValue; }
    void Slider_set_minValue(Slider* self, float value) { SliderSetRangeField(self, self->m_MinValue, value); }
    float Slider_get_maxValue(Slider* self) { return self->m_MaxValue; }
    void Slider_set_maxValue(Slider* self, float value) { SliderSetRangeField(self, self->m_MaxValue, value); }
    bool Slider_get_wholeNumbers(Slider* self) { return self->m_WholeNumbers; }
    void Slider_set_wholeNumbers(Slider* self, bool value) { SliderSetRangeField(self, self->m_WholeNumbers, value); }

    // Reading and writing go through the virtual accessors, so a managed subclass that overrides
    // the property is respected by the C++ callers as well.
    float Slider_get_value(Slider* self) { return CallVirtual<float>(g_SliderGetValue, self); }
    void Slider_set_value(Slider* self, float value) { CallVirtual<void>(g_SliderSetValue, self, value); }

    float Slider_get_normalizedValue(Slider* self)
    {
        // A range of no width has no relative position; it counts as the start, which also avoids
        // dividing by zero.
        if (Mathf_Approximately(self->m_MinValue, self->m_MaxValue))
            return 0.0f;
        return Mathf_InverseLerp(self->m_MinValue, self->m_MaxValue, Slider_get_value(self));
    }
    void Slider_set_normalizedValue(Slider* self, float value)
    {
        // Maps 0 to 1 onto the range: 0.26 in 10 to 20 gives 12.6. With whole numbers on, Set then
        // rounds this to 13, so reading the property back gives 0.3 and not 0.26.
        Slider_set_value(self, self->m_MinValue + (self->m_MaxValue - self->m_MinValue) * Mathf_Clamp01(value));
    }

    Events::VeltoEvent1* Slider_get_onValueChanged(Slider* self) { return self->m_OnValueChanged; }
    void Slider_set_onValueChanged(Slider* self, Events::VeltoEvent1* value) { self->m_OnValueChanged = value; }
    // One tenth of the range per move, so 0 to 5 steps by 0.5; with whole numbers on the step is 1
    // however wide the range is.
    float Slider_get_stepSize(Slider* self) { return self->m_WholeNumbers ? 1.0f : (self->m_MaxValue - self->m_MinValue) * 0.1f; }

    void Slider_Set(Slider* self, float input, bool sendCallback) { CallVirtual<void>(g_SliderSet, self, input, sendCallback); }

    // Changes the direction and, on request, turns the layout to match. From LeftToRight to
    // TopToBottom both the axis and the reversal change, so both flips run; from LeftToRight to
    // RightToLeft only the second does.
    void Slider_SetDirection(Slider* self, SliderDirection direction, bool includeRectLayouts)
    {
        // Both are read before the direction is assigned; afterwards there would be nothing left
        // to compare with.
        const int32_t oldAxis = SliderAxis(self);
        const bool oldReverse = SliderReverseValue(self);
        Slider_set_direction(self, direction);
        if (!includeRectLayouts)
            return;
        RectTransform* rect = SliderOwnRect(self);
        if (SliderAxis(self) != oldAxis)
            RectTransformUtility_FlipLayoutAxes(rect, true, true);
        // Mirrors along the new axis, since the axes have already been swapped at this point.
        if (SliderReverseValue(self) != oldReverse)
            RectTransformUtility_FlipLayoutOnAxis(rect, SliderAxis(self), true, true);
    }

    // A press on the handle only records where it was grabbed and leaves the value alone; a press
    // elsewhere moves the value to the pointer at once.
    void Slider_OnPointerDown(Slider* self, PointerEventData* eventData)
    {
        if (!SliderMayDrag(self, eventData))
            return;
        Selectable_OnPointerDownBase(self, eventData);
        // SliderUpdateDrag subtracts this offset, so one left over from an earlier grab would
        // shift the result of a press outside the handle.
        self->m_Offset = Vector2{0.0f, 0.0f};
        if (Alive(self->m_HandleContainerRect) &&
            RectTransformUtility_RectangleContainsScreenPoint(self->m_HandleRect, eventData->position, PointerEventData_get_enterEventCamera(eventData)))
        {
            Vector2 local{0.0f, 0.0f};
            if (RectTransformUtility_ScreenPointToLocalPointInRectangle(self->m_HandleRect, eventData->position,
                                                                        PointerEventData_get_pressEventCamera(eventData), local))
                self->m_Offset = local;
        }
        else
            SliderUpdateDrag(self, eventData, PointerEventData_get_pressEventCamera(eventData));
    }

    void Slider_OnDrag(Slider* self, PointerEventData* eventData)
    {
        if (SliderMayDrag(self, eventData))
            SliderUpdateDrag(self, eventData, PointerEventData_get_pressEventCamera(eventData));
    }

    // Without the threshold a drag begins with the smallest movement, so fine adjustments are not
    // swallowed.
    void Slider_OnInitializePotentialDrag(Slider*, PointerEventData* eventData) { eventData->useDragThreshold = false; }

    // Each direction either steps the value or is passed on as navigation. Stepping needs a move
    // along the slider's own axis and no neighbour on that side; an inactive or non-interactable
    // slider only navigates.
    void Slider_OnMove(Slider* self, AxisEventData* eventData)
    {
        if (!UIBehaviour_IsActive(self) || !Selectable_IsInteractable(self))
        {
            Selectable_OnMoveBase(self, eventData);
            return;
        }
        const int32_t axis = SliderAxis(self);
        const bool reverse = SliderReverseValue(self);
        // Towards the value's end (+1) or start (-1) along the axis, or navigation.
        auto step = [&](bool onAxis, Selectable* neighbour, float sign) {
            if (!onAxis || neighbour != nullptr)
                Selectable_OnMoveBase(self, eventData);
            else
                SliderSetWithCallback(self, Slider_get_value(self) + (reverse ? -sign : sign) * Slider_get_stepSize(self));
        };
        switch (eventData->moveDir)
        {
            case MoveDirection::Left: step(axis == 0, Selectable_FindSelectableOnLeft(self), -1.0f); break;
            case MoveDirection::Right: step(axis == 0, Selectable_FindSelectableOnRight(self), 1.0f); break;
            case MoveDirection::Up: step(axis == 1, Selectable_FindSelectableOnUp(self), 1.0f); break;
            case MoveDirection::Down: step(axis == 1, Selectable_FindSelectableOnDown(self), -1.0f); break;
            default: break;
        }
    }
}

// Creates the slider class, its nested direction enum and its event class, without members.
// DeclareUISliderMembers has to run later, as it builds on the two handles stored here.
void DeclareUISliderClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    auto slider = DeclareClass<Slider>(image, ns, "Slider", SelectableClass());
    g_SliderClass = slider.Get();
    auto direction = DeclareEnum<SliderDirection>(image, ns, "Direction", kClassNestedPublic | kClassSealed, g_SliderClass);
    // Name i is paired with SliderDirection(i), so the order has to follow the enum's numeric
    // values.
    const char* directions[] = {"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"};
    for (int32_t i = 0; i < 4; ++i)
        direction.Constant(directions[i], SliderDirection(i), direction.Get());
    Class* single = ClassOf<float>();
    // The event derives from the one-argument event closed over float, which is why
    // SliderReportValue can invoke it with the value directly.
    g_SliderEventClass = DeclareDerivedClass(image, ns, "SliderEvent", ClassInflate(VeltoEngine::Events::VeltoEvent1Definition(), &single, 1),
                                             kClassNestedPublic | kClassSerializable, g_SliderClass)
                             .Get();
}

void DeclareUISliderMembers(managed::Image*)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");

    ClassBuilder<void>(g_SliderEventClass).InstanceMethod<&Events::VeltoEventBase_ctor>(".ctor");

    ClassBuilder<Slider> slider(g_SliderClass);
    slider.Attribute(RequireComponentClass(), {AttributeArgument(ClassOf<RectTransform>())});
    slider.Implements(EventSystemHandlerInterface())
        .Implements(HandlerInterface(EventTriggerType::Drag))
        .Implements(HandlerInterface(EventTriggerType::InitializePotentialDrag))
        .Implements(ICanvasElementClass());
    // The attribute makes these private fields persist with the object; they are the settings from
    // which the rest can be rebuilt.
    slider.Field("m_FillRect", &Slider::m_FillRect, kFieldPrivate).Attribute(serializeField);
    slider.Field("m_HandleRect", &Slider::m_HandleRect, kFieldPrivate).Attribute(serializeField);
    slider.Field("m_Direction", &Slider::m_Direction, kFieldPrivate).Attribute(serializeField);
    slider.Field("m_MinValue", &Slider::m_MinValue, kFieldPrivate).Attribute(serializeField);
    slider.Field("m_MaxValue", &Slider::m_MaxValue, kFieldPrivate).Attribute(serializeField);
    slider.Field("m_WholeNumbers", &Slider::m_WholeNumbers, kFieldPrivate).Attribute(serializeField);
    // Family access lets managed subclasses reach the raw value, past the rounding getter and the
    // clamping Set.
    slider.Field("m_Value", &Slider::m_Value, kFieldFamily).Attribute(serializeField);
    slider.FieldOf("m_OnValueChanged", &Slider::m_OnValueChanged, TypeRef{g_SliderEventClass}, kFieldPrivate).Attribute(serializeField);
    // From here on the fields are runtime state and stay out of serialization: caches that
    // SliderOnEnable rebuilds, the grab offset and the tracker.
    slider.FieldOf("m_FillImage", &Slider::m_FillImage, TypeRef{ImageClass()}, kFieldPrivate | kFieldNotSerialized);
    slider.Field("m_FillTransform", &Slider::m_FillTransform, kFieldPrivate | kFieldNotSerialized);
    slider.Field("m_FillContainerRect", &Slider::m_FillContainerRect, kFieldPrivate | kFieldNotSerialized);
    slider.Field("m_HandleTransform", &Slider::m_HandleTransform, kFieldPrivate | kFieldNotSerialized);
    slider.Field("m_HandleContainerRect", &Slider::m_HandleContainerRect, kFieldPrivate | kFieldNotSerialized);
    slider.Field("m_Offset", &Slider::m_Offset, kFieldPrivate | kFieldNotSerialized);
    slider.Field("m_Tracker", &Slider::m_Tracker, kFieldPrivate | kFieldNotSerialized);

    slider.InstanceMethod<&Slider_ctor>(".ctor");
    slider.InstanceMethod<&Slider_get_fillRect>("get_fillRect");
    slider.InstanceMethod<&Slider_set_fillRect>("set_fillRect");
    slider.InstanceMethod<&Slider_get_handleRect>("get_handleRect");
    slider.InstanceMethod<&Slider_set_handleRect>("set_handleRect");
    slider.InstanceMethod<&Slider_get_direction>("get_direction");
    slider.InstanceMethod<&Slider_set_direction>("set_direction");
    slider.InstanceMethod<&Slider_get_minValue>("get_minValue");
    slider.InstanceMethod<&Slider_set_minValue>("set_minValue");
    slider.InstanceMethod<&Slider_get_maxValue>("get_maxValue");
    slider.InstanceMethod<&Slider_set_maxValue>("set_maxValue");
    slider.InstanceMethod<&Slider_get_wholeNumbers>("get_wholeNumbers");
    slider.InstanceMethod<&Slider_set_wholeNumbers>("set_wholeNumbers");
    // The returned handles are kept because the C++ wrappers dispatch through them; the functions
    // registered here are the behaviour when no subclass overrides it.
    g_SliderGetValue = DeclareVirtual<&SliderGetValueOwn>(slider, "get_value").Get();
    g_SliderSetValue = DeclareVirtual<&SliderSetValueOwn>(slider, "set_value").Get();
    slider.InstanceMethod<&Slider_get_normalizedValue>("get_normalizedValue");
    slider.InstanceMethod<&Slider_set_normalizedValue>("set_normalizedValue");
    // The thunks deal in plain objects, so the event type is stated explicitly here. The setter's
    // cast does no check of its own and relies on this declared parameter type.
    slider.InstanceMethod<&SliderGetEventThunk>("get_onValueChanged").Returns(g_SliderEventClass);
    slider.InstanceMethod<&SliderSetEventThunk>("set_onValueChanged").Param(0, g_SliderEventClass);
    slider.InstanceMethod<&Slider_get_stepSize>("get_stepSize", kMethodPrivate);
    // Two overloads share the name Set. The one-argument form forwards with the callback on; only
    // the two-argument form is virtual and stored, so overriding that one affects both.
    slider.InstanceMethod<&SliderSetWithCallback>("Set");
    g_SliderSet = DeclareVirtual<&SliderSetOwn>(slider, "Set").Get();
    slider.InstanceMethod<&Slider_SetDirection>("SetDirection");
    slider.InstanceMethod<&SliderUpdateCachedReferences>("UpdateCachedReferences", kMethodPrivate);
    slider.InstanceMethod<&SliderUpdateVisuals>("UpdateVisuals", kMethodPrivate);
    slider.InstanceMethod<&SliderClampValue>("ClampValue", kMethodPrivate);

    DeclareVirtual<&SliderOnEnable>(slider, "OnEnable");
    DeclareVirtual<&SliderOnDisable>(slider, "OnDisable");
    DeclareVirtual<&SliderOnRectTransformDimensionsChange>(slider, "OnRectTransformDimensionsChange");
    DeclareVirtual<&SliderOnDidApplyAnimationProperties>(slider, "OnDidApplyAnimationProperties");
    DeclareVirtual<&Slider_OnPointerDown>(slider, "OnPointerDown");
    DeclareVirtual<&Slider_OnDrag>(slider, "OnDrag");
    DeclareVirtual<&Slider_OnInitializePotentialDrag>(slider, "OnInitializePotentialDrag");
    DeclareVirtual<&Slider_OnMove>(slider, "OnMove");
    // Registered as overrides so that neighbour lookups on a slider respect the axis it keeps for
    // changing its value.
    DeclareVirtual<&SliderFindLeftOwn>(slider, "FindSelectableOnLeft");
    DeclareVirtual<&SliderFindRightOwn>(slider, "FindSelectableOnRight");
    DeclareVirtual<&SliderFindUpOwn>(slider, "FindSelectableOnUp");
    DeclareVirtual<&SliderFindDownOwn>(slider, "FindSelectableOnDown");
    DeclareVirtual<&SliderElementRebuild>(slider, "Rebuild");
    DeclareVirtual<&SliderElementNothing>(slider, "LayoutComplete");
    DeclareVirtual<&SliderElementNothing>(slider, "GraphicUpdateComplete");
}
