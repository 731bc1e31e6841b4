/*
 * Turns drags, track presses, move events and code calls into a value from 0 to 1, and shows it by
 * placing a handle's anchors inside its parent rect. These sources meet in Scrollbar_Set, which
 * clamps and stores the raw value, redraws and raises the value-changed event. Readers go through
 * Scrollbar_get_value, which rounds to a step when there are two or more. A press starts a
 * coroutine that pages until a drag or a release clears isPointerDownAndNotDragging.
 * DeclareUIScrollbarClasses has to run before DeclareUIScrollbarMembers and before a bar is
 * constructed, because it fills the class globals they use.
 */
#include "ManagedApi/UI/Scrollbar.h"

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/SetPropertyUtility.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        managed::Class* g_Scrollbar = nullptr;
        managed::Class* g_Direction = nullptr;
        managed::Class* g_ScrollEvent = nullptr;
        // The value-changed marker's name, made once (a root of the collector as a static field).
        managed::String* s_ValueChangedMarker = nullptr;

        constexpr const char* kValueChangedMarker = "Scrollbar.value";

        // Horizontal 0 for LeftToRight and RightToLeft, else Vertical 1.
        int32_t AxisOf(Scrollbar* self)
        {
            return self->m_Direction == ScrollbarDirection::LeftToRight || self->m_Direction == ScrollbarDirection::RightToLeft ? 0 : 1;
        }
        // True for the two directions whose value 0 lies at the right or the top end. Drawing,
        // paging and moves ask here, while UpdateDrag spells out the same rule in its switch, so a
        // new direction has to be added in both places.
        bool ReverseValue(Scrollbar* self)
        {
            return self->m_Direction == ScrollbarDirection::RightToLeft || self->m_Direction == ScrollbarDirection::TopToBottom;
        }
        float At(Vector2 v, int32_t axis) { return axis == 0 ? v.x : v.y; }
        void SetAt(Vector2& v, int32_t axis, float value) { (axis == 0 ? v.x : v.y) = value; }

        // The container is the RectTransform of the handle's parent. Drawing and dragging work
        // from this cached pointer, so it has to be looked up again when the handle is replaced.
        void UpdateCachedReferences(Scrollbar* self)
        {
            // Cleared first, so that a missing handle or parent does not leave the container of an
            // earlier handle in place.
            self->m_ContainerRect = nullptr;
            if (!Alive(self->m_HandleRect))
                return;
            Transform* parent = Transform_get_parent(self->m_HandleRect);
            if (Alive(parent))
                self->m_ContainerRect = Component_GetComponent<RectTransform>(parent);
        }

        // The gate shared by press, drag begin and drag. Selectable_IsInteractable is a virtual
        // call, so a derived class can close it too.
        bool MayDrag(Scrollbar* self, PointerEventData* eventData)
        {
            return UIBehaviour_IsActive(self) && Selectable_IsInteractable(self) && eventData->button == InputButton::Left;
        }

        // Finds where the lower corner of the handle's anchored span should lie and divides that
        // by the distance the corner can travel. In a container 200 wide with m_Size 0.2, no size
        // delta and no offset, a pointer 60 from the left gives corner 60 - 20 = 40 and travel
        // 160: 0.25 for LeftToRight, 0.75 for RightToLeft.
        void UpdateDrag(Scrollbar* self, PointerEventData* eventData)
        {
            // Tested here as well as in Scrollbar_OnDrag, since this function is also registered
            // as a managed method and can be entered directly.
            if (eventData->button != InputButton::Left || !Alive(self->m_ContainerRect))
                return;
            Vector2 local{};
            if (!RectTransformUtility_ScreenPointToLocalPointInRectangle(self->m_ContainerRect, eventData->position,
                                                                         PointerEventData_get_pressEventCamera(eventData), local))
                return;
            Rect container = RectTransform_get_rect(self->m_ContainerRect);
            Rect handle = RectTransform_get_rect(self->m_HandleRect);
            // m_Offset is the grab point relative to the handle's centre, so taking it away gives
            // the wanted centre. Taking away the rect's position then measures from the
            // container's corner instead of its pivot.
            const Vector2 handleCorner = Vector2_op_Subtraction(Vector2_op_Subtraction(local, self->m_Offset), Rect_get_position(&container));
            // A rect's size less its sizeDelta is the span between its anchors. Half of that leads
            // from the centre to the lower corner of the span, the point that
            // Scrollbar_UpdateVisuals places.
            const Vector2 corner = Vector2_op_Subtraction(
                handleCorner, Vector2_op_Multiply(Vector2_op_Subtraction(Rect_get_size(&handle), RectTransform_get_sizeDelta(self->m_HandleRect)), 0.5f));
            const float parentSize = AxisOf(self) == 0 ? container.width : container.height;
            const float remaining = parentSize * (1.0f - self->m_Size);
            // With m_Size 1 or a container without extent the handle has no room to move, and the
            // divisions below would be by zero.
            if (remaining <= 0.0f)
                return;
            // The corner's coordinates grow rightward and upward, so the two reversed directions
            // take the complement. A pointer beyond the track gives a result outside 0..1, which
            // Scrollbar_Set clamps.
            switch (self->m_Direction)
            {
                case ScrollbarDirection::LeftToRight: Scrollbar_Set(self, corner.x / remaining); break;
                case ScrollbarDirection::RightToLeft: Scrollbar_Set(self, 1.0f - corner.x / remaining); break;
                case ScrollbarDirection::BottomToTop: Scrollbar_Set(self, corner.y / remaining); break;
                case ScrollbarDirection::TopToBottom: Scrollbar_Set(self, 1.0f - corner.y / remaining); break;
            }
        }

        // Pages one size toward the pointer each frame while the press lasts and no drag began.
        managed::Iterator ClickRepeat(Scrollbar* self, PointerEventData* eventData)
        {
            managed::Object* endOfFrame = NewWaitForEndOfFrame();
            // Scrollbar_OnBeginDrag and Scrollbar_OnPointerUp end the paging through this flag;
            // the loop notices after its current wait.
            while (self->isPointerDownAndNotDragging)
            {
                // With the handle under the pointer the value rests but the loop goes on, so
                // paging resumes if the pointer leaves the handle during the same press.
                if (Alive(self->m_HandleRect) && !RectTransformUtility_RectangleContainsScreenPoint(self->m_HandleRect, eventData->position,
                                                                       PointerEventData_get_enterEventCamera(eventData)))
                {
                    Vector2 local{};
                    if (RectTransformUtility_ScreenPointToLocalPointInRectangle(self->m_HandleRect, eventData->position,
                                                                                PointerEventData_get_pressEventCamera(eventData), local))
                    {
                        // The point is local to the handle, measured from its pivot, so its sign
                        // along the bar's axis tells on which side the pointer lies.
                        const bool towardLower = At(local, AxisOf(self)) < 0.0f;
                        const float value = Scrollbar_get_value(self);
                        const float size = self->m_Size;
                        // With value 0.5 and size 0.2, a pointer on the lower side gives 0.3 for
                        // LeftToRight but 0.7 for RightToLeft. A page past either end is clamped
                        // in Scrollbar_Set.
                        Scrollbar_set_value(self, towardLower != ReverseValue(self) ? value - size : value + size);
                    }
                }
                co_yield endOfFrame;
            }
            if (self->m_PointerDownRepeat != nullptr)
                MonoBehaviour_StopCoroutine(self, self->m_PointerDownRepeat);
        }
        managed::Object* ClickRepeatThunk(Scrollbar* self, PointerEventData* eventData) { return ClickRepeat(self, eventData).Get(); }

        void OnEnableOwn(Scrollbar* self)
        {
            Selectable_OnEnable(self);
            // The container has to be known before the redraw below, which does nothing without
            // one.
            UpdateCachedReferences(self);
            // Clamps the stored value without raising the event, so enabling a bar does not notify
            // listeners.
            Scrollbar_Set(self, self->m_Value, false);
            // Not covered by the call above, which returns before drawing when the value is
            // unchanged.
            Scrollbar_UpdateVisuals(self);
        }
        void OnDisableOwn(Scrollbar* self) { Selectable_OnDisable(self); }
        void OnRectTransformDimensionsChangeOwn(Scrollbar* self)
        {
            UIBehaviour_Hook(self);
            // An inactive bar can skip this, as OnEnableOwn redraws it.
            if (UIBehaviour_IsActive(self))
                Scrollbar_UpdateVisuals(self);
        }

        // An automatically navigated bar keeps the moves along its own axis for itself.
        template <Selectable* (*Base)(Selectable*), int32_t OwnAxis>
        Selectable* FindNeighbour(Scrollbar* self)
        {
            // The null result tells Scrollbar_OnMove that there is no neighbour, and so the move
            // changes the value instead of the selection. Moves across the bar, and the other
            // navigation modes, use the base search.
            if (self->m_Navigation.m_Mode == NavigationMode::Automatic && AxisOf(self) == OwnAxis)
                return nullptr;
            return Base(self);
        }

        void EmptyOwn(Scrollbar*) {}
        void RebuildOwn(Scrollbar*, CanvasUpdate) {}
        managed::Object* OnValueChangedGetter(Scrollbar* self) { return self->m_OnValueChanged; }
        // The cast is unchecked and relies on the ScrollEvent parameter type given at
        // registration.
        void OnValueChangedSetter(Scrollbar* self, managed::Object* value) { self->m_OnValueChanged = static_cast<Events::VeltoEvent1*>(value); }
        bool GetReverseValue(Scrollbar* self) { return ReverseValue(self); }
        int32_t GetAxis(Scrollbar* self) { return AxisOf(self); }
    }

    managed::Class* ScrollbarClass() { return g_Scrollbar; }

    void Scrollbar_ctor(Scrollbar* self)
    {
        self->m_Direction = ScrollbarDirection::LeftToRight;
        self->m_Size = 0.2f;
        // Each bar is given its own event object, so Scrollbar_Set has something to invoke before
        // code assigns an event.
        auto* event = static_cast<Events::VeltoEvent1*>(managed::ObjectNew(g_ScrollEvent));
        Events::VeltoEventBase_ctor(event);
        self->m_OnValueChanged = event;
        Selectable_ctor(self);
    }

    RectTransform* Scrollbar_get_handleRect(Scrollbar* self) { return self->m_HandleRect; }
    void Scrollbar_set_handleRect(Scrollbar* self, RectTransform* value)
    {
        if (!SetPropertyUtility_SetClass(self->m_HandleRect, value))
            return;
        // Has to precede the redraw, which places the handle only if the cached container is
        // alive.
        UpdateCachedReferences(self);
        Scrollbar_UpdateVisuals(self);
    }
    ScrollbarDirection Scrollbar_get_direction(Scrollbar* self) { return self->m_Direction; }
    // Redraws but leaves the value and the rect layouts alone; Scrollbar_SetDirection can flip the
    // layouts as well.
    void Scrollbar_set_direction(Scrollbar* self, ScrollbarDirection value)
    {
        if (SetPropertyUtility_SetStruct(self->m_Direction, value))
            Scrollbar_UpdateVisuals(self);
    }

    float Scrollbar_get_value(Scrollbar* self)
    {
        const int32_t steps = self->m_NumberOfSteps;
        // Five steps make four intervals: a raw 0.3 becomes 1.2, rounds to 1 and reads as 0.25.
        // Zero or one step means no rounding, which also keeps the divisor above zero.
        if (steps > 1)
            return Mathf_Round(self->m_Value * float(steps - 1)) / float(steps - 1);
        return self->m_Value;
    }
    void Scrollbar_set_value(Scrollbar* self, float value) { Scrollbar_Set(self, value); }

    float Scrollbar_get_size(Scrollbar* self) { return self->m_Size; }
    void Scrollbar_set_size(Scrollbar* self, float value)
    {
        // Clamped before the comparison, so setting 1.5 on a bar of size 1 counts as no change.
        if (SetPropertyUtility_SetStruct(self->m_Size, Mathf_Clamp01(value)))
            Scrollbar_UpdateVisuals(self);
    }
    int32_t Scrollbar_get_numberOfSteps(Scrollbar* self) { return self->m_NumberOfSteps; }
    void Scrollbar_set_numberOfSteps(Scrollbar* self, int32_t value)
    {
        if (!SetPropertyUtility_SetStruct(self->m_NumberOfSteps, value))
            return;
        // Passes the raw value through again so that listeners hear of a changed reading: raw 0.3
        // under a new count of 5 reads 0.25, and the event carries 0.25.
        Scrollbar_Set(self, self->m_Value);
        // Scrollbar_Set skips its redraw when the new reading equals the raw value, so the redraw
        // is repeated here.
        Scrollbar_UpdateVisuals(self);
    }
    Events::VeltoEvent1* Scrollbar_get_onValueChanged(Scrollbar* self) { return self->m_OnValueChanged; }
    void Scrollbar_set_onValueChanged(Scrollbar* self, Events::VeltoEvent1* value) { self->m_OnValueChanged = value; }
    // The change made by one move event: 0.25 with five steps, 0.1 when the value is not stepped.
    float Scrollbar_get_stepSize(Scrollbar* self) { return self->m_NumberOfSteps > 1 ? 1.0f / float(self->m_NumberOfSteps - 1) : 0.1f; }

    void Scrollbar_Set(Scrollbar* self, float input, bool sendCallback)
    {
        const float old = self->m_Value;
        // Stored before the comparison because Scrollbar_get_value reads this field. The old raw
        // value is held against the new reading: with three steps, going from 0.5 to 0.6 still
        // reads 0.5, so the function ends there with 0.6 stored.
        self->m_Value = Mathf_Clamp01(input);
        // The raw value is kept even when the stepped one stays.
        if (old == Scrollbar_get_value(self))
            return;
        Scrollbar_UpdateVisuals(self);
        if (!sendCallback)
            return;
        UISystemProfilerApi_AddMarker(s_ValueChangedMarker, self);
        Events::VeltoEvent1_InvokeWith(self->m_OnValueChanged, Scrollbar_get_value(self));
    }

    void Scrollbar_SetDirection(Scrollbar* self, ScrollbarDirection direction, bool includeRectLayouts)
    {
        // Both are read before the direction is overwritten, as the flips below depend on what
        // changed.
        const int32_t oldAxis = AxisOf(self);
        const bool oldReverse = ReverseValue(self);
        Scrollbar_set_direction(self, direction);
        if (!includeRectLayouts)
            return;
        RectTransform* rect = CastAs<RectTransform>(Component_get_transform(self));
        // From LeftToRight to TopToBottom both tests hold: the axes are swapped first, then the
        // layout is mirrored on the new, vertical axis. From LeftToRight to BottomToTop only the
        // swap is made.
        if (AxisOf(self) != oldAxis)
            RectTransformUtility_FlipLayoutAxes(rect, true, true);
        if (ReverseValue(self) != oldReverse)
            RectTransformUtility_FlipLayoutOnAxis(rect, AxisOf(self), true, true);
    }

    void Scrollbar_UpdateVisuals(Scrollbar* self)
    {
        if (!Alive(self->m_ContainerRect))
            return;
        // The axis across the bar keeps 0..1, so the handle's anchors span the container's full
        // thickness.
        Vector2 anchorMin{0.0f, 0.0f};
        Vector2 anchorMax{1.0f, 1.0f};
        // The value is spread over the part of the track the handle leaves free: value 0.5 and
        // size 0.2 give 0.4, hence anchors 0.4 to 0.6. Reversed, value 0 gives 0.8 to 1.
        const float movement = Scrollbar_get_value(self) * (1.0f - self->m_Size);
        const int32_t axis = AxisOf(self);
        if (ReverseValue(self))
        {
            SetAt(anchorMin, axis, 1.0f - movement - self->m_Size);
            SetAt(anchorMax, axis, 1.0f - movement);
        }
        else
        {
            SetAt(anchorMin, axis, movement);
            SetAt(anchorMax, axis, movement + self->m_Size);
        }
        RectTransform_set_anchorMin(self->m_HandleRect, anchorMin);
        RectTransform_set_anchorMax(self->m_HandleRect, anchorMax);
    }

    void Scrollbar_OnBeginDrag(Scrollbar* self, PointerEventData* eventData)
    {
        // Cleared ahead of the checks, so paging ends even when this drag is refused.
        self->isPointerDownAndNotDragging = false;
        if (!MayDrag(self, eventData) || !Alive(self->m_ContainerRect))
            return;
        // A drag that begins off the handle keeps this zero, and UpdateDrag then brings the
        // handle's centre to the pointer.
        self->m_Offset = Vector2{0.0f, 0.0f};
        if (!RectTransformUtility_RectangleContainsScreenPoint(self->m_HandleRect, eventData->position, PointerEventData_get_enterEventCamera(eventData)))
            return;
        Vector2 local{};
        if (RectTransformUtility_ScreenPointToLocalPointInRectangle(self->m_HandleRect, eventData->position, PointerEventData_get_pressEventCamera(eventData),
                                                                    local))
        {
            Rect handle = RectTransform_get_rect(self->m_HandleRect);
            self->m_Offset = Vector2_op_Subtraction(local, Rect_get_center(&handle));
        }
    }

    void Scrollbar_OnDrag(Scrollbar* self, PointerEventData* eventData)
    {
        // Tested for each drag event, so a bar that stops being interactable in mid-drag stops
        // following the pointer.
        if (MayDrag(self, eventData) && Alive(self->m_ContainerRect))
            UpdateDrag(self, eventData);
    }

    void Scrollbar_OnPointerDown(Scrollbar* self, PointerEventData* eventData)
    {
        if (!MayDrag(self, eventData))
            return;
        Selectable_OnPointerDownBase(self, eventData);
        // Raised before the coroutine starts, because ClickRepeat tests it at the head of its
        // loop.
        self->isPointerDownAndNotDragging = true;
        self->m_PointerDownRepeat = MonoBehaviour_StartCoroutine(self, ClickRepeat(self, eventData).Get());
    }

    void Scrollbar_OnPointerUp(Scrollbar* self, PointerEventData* eventData)
    {
        Selectable_OnPointerUpBase(self, eventData);
        self->isPointerDownAndNotDragging = false;
    }

    void Scrollbar_OnMove(Scrollbar* self, AxisEventData* eventData)
    {
        // A bar that is not interactable keeps its value but still lets the move navigate away
        // from it.
        if (!UIBehaviour_IsActive(self) || !Selectable_IsInteractable(self))
        {
            Selectable_OnMoveBase(self, eventData);
            return;
        }
        const bool horizontal = AxisOf(self) == 0;
        const bool reverse = ReverseValue(self);
        const float value = Scrollbar_get_value(self);
        const float step = Scrollbar_get_stepSize(self);
        // A move along the bar's axis with no neighbour that way changes the value; any other navigates.
        bool along = false;
        float target = value;
        // The target is worked out for moves along and across the bar, but is used only if along
        // ends up true. With value 0.5 and step 0.1, Left leads to 0.4 for LeftToRight and 0.6 for
        // RightToLeft.
        switch (eventData->moveDir)
        {
            case MoveDirection::Left:
                along = horizontal && !Alive(Selectable_FindSelectableOnLeft(self));
                target = reverse ? value + step : value - step;
                break;
            case MoveDirection::Right:
                along = horizontal && !Alive(Selectable_FindSelectableOnRight(self));
                target = reverse ? value - step : value + step;
                break;
            case MoveDirection::Up:
                along = !horizontal && !Alive(Selectable_FindSelectableOnUp(self));
                target = reverse ? value - step : value + step;
                break;
            case MoveDirection::Down:
                along = !horizontal && !Alive(Selectable_FindSelectableOnDown(self));
                target = reverse ? value + step : value - step;
                break;
            // Without one of the four directions there is neither a value change nor navigation.
            default: return;
        }
        if (along)
            Scrollbar_Set(self, target);
        else
            Selectable_OnMoveBase(self, eventData);
    }

    void Scrollbar_OnInitializePotentialDrag(Scrollbar*, PointerEventData* eventData) { eventData->useDragThreshold = false; }
}

void DeclareUIScrollbarClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    // SelectableClass() has to be set by now, so the selectable's classes are declared earlier.
    // The nested Direction and ScrollEvent in turn need g_Scrollbar.
    g_Scrollbar = DeclareClass<Scrollbar>(image, ns, "Scrollbar", SelectableClass()).Get();
    auto direction = DeclareEnum<ScrollbarDirection>(image, ns, "Direction", kClassNestedPublic | kClassSealed, g_Scrollbar);
    g_Direction = direction.Get();
    const char* directions[] = {"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"};
    // The index becomes the enum value, so the names must stand in the order of
    // ScrollbarDirection.
    for (int32_t i = 0; i < 4; ++i)
        direction.Constant(directions[i], ScrollbarDirection(i), g_Direction);
    Class* single = ClassOf<float>();
    // The event's one type argument is float, matching the value that Scrollbar_Set passes.
    g_ScrollEvent = DeclareDerivedClass(image, ns, "ScrollEvent", ClassInflate(Events::VeltoEvent1Definition(), &single, 1),
                                        kClassNestedPublic | kClassSerializable, g_Scrollbar)
                        .Get();
}

void DeclareUIScrollbarMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    (void)image;
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* rectTransform = ClassOf<RectTransform>();

    ClassBuilder<void>(g_ScrollEvent).InstanceMethod<&Events::VeltoEventBase_ctor>(".ctor");

    ClassBuilder<Scrollbar> bar(g_Scrollbar);
    bar.Attribute(RequireComponentClass(), {AttributeArgument(rectTransform)});
    // Adds the drag interfaces; press, release and move come from the interfaces Selectable
    // implements.
    bar.Implements(HandlerInterface(EventTriggerType::BeginDrag))
        .Implements(HandlerInterface(EventTriggerType::Drag))
        .Implements(HandlerInterface(EventTriggerType::InitializePotentialDrag))
        .Implements(ICanvasElementClass());
    bar.FieldOf("m_HandleRect", &Scrollbar::m_HandleRect, TypeRef{rectTransform}, kFieldPrivate).Attribute(serializeField);
    bar.FieldOf("m_Direction", &Scrollbar::m_Direction, TypeRef{g_Direction}, kFieldPrivate).Attribute(serializeField);
    bar.Field("m_Value", &Scrollbar::m_Value, kFieldPrivate).Attribute(serializeField);
    bar.Field("m_Size", &Scrollbar::m_Size, kFieldPrivate).Attribute(serializeField);
    bar.Field("m_NumberOfSteps", &Scrollbar::m_NumberOfSteps, kFieldPrivate).Attribute(serializeField);
    bar.FieldOf("m_OnValueChanged", &Scrollbar::m_OnValueChanged, TypeRef{g_ScrollEvent}, kFieldPrivate).Attribute(serializeField);
    // From here on the instance fields are run-time state and stay out of the saved data.
    bar.FieldOf("m_ContainerRect", &Scrollbar::m_ContainerRect, TypeRef{rectTransform}, kFieldPrivate | kFieldNotSerialized);
    bar.Field("m_Offset", &Scrollbar::m_Offset, kFieldPrivate | kFieldNotSerialized);
    bar.FieldOf("m_PointerDownRepeat", &Scrollbar::m_PointerDownRepeat, TypeRef{ClassOf<Coroutine>()}, kFieldPrivate | kFieldNotSerialized);
    bar.Field("isPointerDownAndNotDragging", &Scrollbar::isPointerDownAndNotDragging, kFieldPrivate | kFieldNotSerialized);
    bar.StaticFieldOf("s_ValueChangedMarker", &s_ValueChangedMarker, TypeRef{GetCoreClass("System", "String")}, kFieldPrivate);
    s_ValueChangedMarker = StringNew(kValueChangedMarker);

    bar.InstanceMethod<&Scrollbar_ctor>(".ctor");
    bar.InstanceMethod<&Scrollbar_get_handleRect>("get_handleRect");
    bar.InstanceMethod<&Scrollbar_set_handleRect>("set_handleRect");
    bar.InstanceMethod<&Scrollbar_get_direction>("get_direction").Returns(g_Direction);
    bar.InstanceMethod<&Scrollbar_set_direction>("set_direction").Param(0, g_Direction);
    bar.InstanceMethod<&Scrollbar_get_value>("get_value");
    bar.InstanceMethod<&Scrollbar_set_value>("set_value");
    bar.InstanceMethod<&Scrollbar_get_size>("get_size");
    bar.InstanceMethod<&Scrollbar_set_size>("set_size");
    bar.InstanceMethod<&Scrollbar_get_numberOfSteps>("get_numberOfSteps");
    bar.InstanceMethod<&Scrollbar_set_numberOfSteps>("set_numberOfSteps");
    bar.InstanceMethod<&OnValueChangedGetter>("get_onValueChanged").Returns(g_ScrollEvent);
    bar.InstanceMethod<&OnValueChangedSetter>("set_onValueChanged").Param(0, g_ScrollEvent);
    bar.InstanceMethod<&Scrollbar_get_stepSize>("get_stepSize", kMethodPrivate);
    bar.InstanceMethod<&GetAxis>("get_axis", kMethodPrivate);
    bar.InstanceMethod<&GetReverseValue>("get_reverseValue", kMethodPrivate);
    using SetWithCallback = void (*)(Scrollbar*, float);
    // Two managed overloads are named Set. This one goes to Scrollbar_set_value, which leaves
    // sendCallback at true; the next one takes the flag.
    bar.InstanceMethod<static_cast<SetWithCallback>(&Scrollbar_set_value)>("Set", kMethodPrivate);
    bar.InstanceMethod<&Scrollbar_Set>("Set", kMethodPrivate);
    bar.InstanceMethod<&Scrollbar_SetDirection>("SetDirection").Param(0, g_Direction);
    bar.InstanceMethod<&UpdateCachedReferences>("UpdateCachedReferences", kMethodPrivate);
    bar.InstanceMethod<&Scrollbar_UpdateVisuals>("UpdateVisuals", kMethodPrivate);
    bar.InstanceMethod<&UpdateDrag>("UpdateDrag", kMethodPrivate);
    bar.InstanceMethod<&MayDrag>("MayDrag", kMethodPrivate);
    bar.RawMethod("ClickRepeat", kMethodPrivate, &managed::detail::InstanceThunk<&ClickRepeatThunk>::Call, {TypeRef{ClassOf<PointerEventData>()}},
                  TypeRef{ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator")});

    DeclareVirtual<&OnEnableOwn>(bar, "OnEnable");
    DeclareVirtual<&OnDisableOwn>(bar, "OnDisable");
    DeclareVirtual<&OnRectTransformDimensionsChangeOwn>(bar, "OnRectTransformDimensionsChange");
    DeclareVirtual<&Scrollbar_OnBeginDrag>(bar, "OnBeginDrag");
    DeclareVirtual<&Scrollbar_OnDrag>(bar, "OnDrag");
    DeclareVirtual<&Scrollbar_OnPointerDown>(bar, "OnPointerDown");
    DeclareVirtual<&Scrollbar_OnPointerUp>(bar, "OnPointerUp");
    DeclareVirtual<&Scrollbar_OnMove>(bar, "OnMove");
    DeclareVirtual<&Scrollbar_OnInitializePotentialDrag>(bar, "OnInitializePotentialDrag");
    // The second template argument uses AxisOf's numbering: 0 with left and right, 1 with up and
    // down.
    DeclareVirtual<&FindNeighbour<&Selectable_FindSelectableOnLeftBase, 0>>(bar, "FindSelectableOnLeft");
    DeclareVirtual<&FindNeighbour<&Selectable_FindSelectableOnRightBase, 0>>(bar, "FindSelectableOnRight");
    DeclareVirtual<&FindNeighbour<&Selectable_FindSelectableOnUpBase, 1>>(bar, "FindSelectableOnUp");
    DeclareVirtual<&FindNeighbour<&Selectable_FindSelectableOnDownBase, 1>>(bar, "FindSelectableOnDown");
    // The canvas element: nothing to rebuild.
    DeclareVirtual<&RebuildOwn>(bar, "Rebuild");
    DeclareVirtual<&EmptyOwn>(bar, "LayoutComplete");
    DeclareVirtual<&EmptyOwn>(bar, "GraphicUpdateComplete");
}
