/*
 * Native bodies for the managed RectTransform and RectOffset members, plus the registration that
 * exposes them to the managed runtime. Basic layout values are not kept here: each accessor goes
 * to the engine through its own static call slot, and the convenience setters combine those
 * accessors in read, compute and write steps. The reapply event is the shared mutable state, a
 * single delegate pointer that is read and replaced atomically. Registration has to run before
 * handlers are added, because it creates the delegate class against which they are checked.
 */
#include "ManagedApi/CoreModule/RectTransformApi.h"

#include <atomic>

#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RuntimeSupport.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // RectTransform.reapplyDrivenProperties: null when empty.
        managed::Delegate* s_ReapplyDrivenProperties = nullptr;
        // Null until DeclareRectTransformClasses assigns it. ExchangeHandler compares every
        // non-null result with it, so subscribing before registration would be refused.
        managed::Class* g_ReapplyDrivenPropertiesClass = nullptr;

        // Shared by the Vector2 getters. The engine writes its answer through the pointer, so the
        // slot must name a call that takes the object and a Vector2 reference; a slot with another
        // signature would be called with the wrong arguments.
        Vector2 GetVector(InternalCallSlot& slot, RectTransform* self)
        {
            Vector2 value{};
            CallInternal<void(managed::Object*, void*)>(slot, self, static_cast<void*>(&value));
            return value;
        }
        void SetVector(InternalCallSlot& slot, RectTransform* self, Vector2 value)
        {
            // The engine receives the address of this function's own copy, which is valid only
            // while the call runs.
            CallInternal<void(managed::Object*, const void*)>(slot, self, static_cast<const void*>(&value));
        }

        Vector2 Add(Vector2 a, Vector2 b) { return Vector2{a.x + b.x, a.y + b.y}; }
        Vector2 Subtract(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}; }
        // Multiplies x with x and y with y, which lets a size be weighted by a pivot on both axes
        // at once.
        Vector2 Scale(Vector2 a, Vector2 b) { return Vector2{a.x * b.x, a.y * b.y}; }

        // Reads the event, combines or removes, and stores with a compare-and-exchange against the
        // value read; another writer in between makes it start again from what that writer left.
        void ExchangeHandler(managed::Delegate* handler, bool remove)
        {
            // The field is a plain pointer, so each access that may race with another has to go
            // through atomic_ref, as the load in RectTransform_SendReapplyDrivenProperties does.
            std::atomic_ref<managed::Delegate*> field(s_ReapplyDrivenProperties);
            managed::Delegate* current = field.load();
            for (;;)
            {
                // Worked out again on each pass, because a failed exchange has replaced current
                // and a result built from the old list would lose the other writer's change.
                managed::Delegate* next = remove ? managed::DelegateRemove(current, handler) : managed::DelegateCombine(current, handler);
                // Null is a valid result, left when the last handler is removed, so it skips the
                // class test. The test comes before the store, so a handler of the wrong delegate
                // type leaves the event as it was.
                if (next != nullptr && managed::ObjectGetClass(next) != g_ReapplyDrivenPropertiesClass)
                    managed::RaiseByName("System", "InvalidCastException", "The handler is not a RectTransform.ReapplyDrivenProperties.");
                // On failure this loads the field's present value into current. The weak form may
                // also fail with no other writer involved, which the loop absorbs by trying again.
                if (field.compare_exchange_weak(current, next))
                    return;
            }
        }

        // Unlike the vector calls, the integer comes back as the return value and no out pointer
        // is needed.
        int32_t GetOffsetValue(InternalCallSlot& slot, RectOffset* self) { return CallInternal<int32_t(managed::Object*)>(slot, self); }
        void SetOffsetValue(InternalCallSlot& slot, RectOffset* self, int32_t value) { CallInternal<void(managed::Object*, int32_t)>(slot, self, value); }
    }

    // ---- RectTransform: the layout values ----

    Rect RectTransform_get_rect(RectTransform* self)
    {
        // The string identifies the engine call by type, method and parameter types. It has to
        // agree with the argument list given to CallInternal below, here the object and one Rect
        // reference. Being static, the slot is set up once and reused by later calls.
        static InternalCallSlot slot{"VeltoEngine.RectTransform::INTERNAL_get_rect(VeltoEngine.Rect&)"};
        Rect value{};
        CallInternal<void(managed::Object*, void*)>(slot, self, static_cast<void*>(&value));
        return value;
    }
    Vector2 RectTransform_get_anchorMin(RectTransform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RectTransform::INTERNAL_get_anchorMin(VeltoEngine.Vector2&)"};
        return GetVector(slot, self);
    }
    void RectTransform_set_anchorMin(RectTransform* self, Vector2 value)
    {
        static InternalCallSlot slot{"VeltoEngine.RectTransform::INTERNAL_set_anchorMin(VeltoEngine.Vector2&)"};
        SetVector(slot, self, value);
    }
    Vector2 RectTransform_get_anchorMax(RectTransform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RectTransform::INTERNAL_get_anchorMax(VeltoEngine.Vector2&)"};
        return GetVector(slot, self);
    }
    void RectTransform_set_anchorMax(RectTransform* self, Vector2 value)
    {
        static InternalCallSlot slot{"VeltoEngine.RectTransform::INTERNAL_set_anchorMax(VeltoEngine.Vector2&)"};
        SetVector(slot, self, value);
    }
    Vector2 RectTransform_get_anchoredPosition(RectTransform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RectTransform::INTERNAL_get_anchoredPosition(VeltoEngine.Vector2&)"};
        return GetVector(slot, self);
    }
    void RectTransform_set_anchoredPosition(RectTransform* self, Vector2 value)
    {
        static InternalCallSlot slot{"VeltoEngine.RectTransform::INTERNAL_set_anchoredPosition(VeltoEngine.Vector2&)"};
        SetVector(slot, self, value);
    }
    Vector2 RectTransform_get_sizeDelta(RectTransform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RectTransform::INTERNAL_get_sizeDelta(VeltoEngine.Vector2&)"};
        return GetVector(slot, self);
    }
    void RectTransform_set_sizeDelta(RectTransform* self, Vector2 value)
    {
        static InternalCallSlot slot{"VeltoEngine.RectTransform::INTERNAL_set_sizeDelta(VeltoEngine.Vector2&)"};
        SetVector(slot, self, value);
    }
    Vector2 RectTransform_get_pivot(RectTransform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RectTransform::INTERNAL_get_pivot(VeltoEngine.Vector2&)"};
        return GetVector(slot, self);
    }
    void RectTransform_set_pivot(RectTransform* self, Vector2 value)
    {
        static InternalCallSlot slot{"VeltoEngine.RectTransform::INTERNAL_set_pivot(VeltoEngine.Vector2&)"};
        SetVector(slot, self, value);
    }

    // ---- RectTransform: conveniences ----

    void RectTransform_GetLocalCorners(RectTransform* self, managed::Array* corners)
    {
        // A null or short array is reported and left untouched. A longer one is accepted, and its
        // elements after the fourth keep their values.
        if (corners == nullptr || corners->Length() < 4)
        {
            Debug_LogError(managed::StringNew(kLocalCornersArrayMessage));
            return;
        }
        const Rect rect = RectTransform_get_rect(self);
        // The far edges are derived from position plus size. A rect at (-50, -25) sized 100 by 50
        // spans -50 to 50 and -25 to 25.
        const float xMin = rect.x, yMin = rect.y, xMax = rect.x + rect.width, yMax = rect.y + rect.height;
        Vector3* out = corners->Elements<Vector3>();
        // The corners run from minimum x and y, up to maximum y, across to maximum x and back
        // down. Callers index into this order, so it must stay fixed; z is always 0 in local
        // space.
        out[0] = Vector3{xMin, yMin, 0.0f};
        out[1] = Vector3{xMin, yMax, 0.0f};
        out[2] = Vector3{xMax, yMax, 0.0f};
        out[3] = Vector3{xMax, yMin, 0.0f};
    }

    void RectTransform_GetWorldCorners(RectTransform* self, managed::Array* corners)
    {
        // Tested here as well as in the local version, which merely returns on a bad array;
        // without this test the loop below would go on to use it. It also lets the message name
        // this method.
        if (corners == nullptr || corners->Length() < 4)
        {
            Debug_LogError(managed::StringNew(kWorldCornersArrayMessage));
            return;
        }
        // The caller's array doubles as scratch space: it first holds the local corners, which are
        // then converted in place. If the transform turns out to be missing, the local values are
        // what remains in it.
        RectTransform_GetLocalCorners(self, corners);
        Transform* transform = Component_get_transform(self);
        if (transform == nullptr)
            managed::RaiseNullReference("The rect transform has no transform.");
        // Fetched once, so all four corners are converted with the same matrix.
        Matrix4x4 localToWorld = Transform_get_localToWorldMatrix(transform);
        Vector3* out = corners->Elements<Vector3>();
        for (int i = 0; i < 4; ++i)
            out[i] = Matrix4x4_MultiplyPoint(&localToWorld, out[i]);
    }

    // Moves the minimum corner to the given offset while the maximum corner stays put. On one axis
    // with position 0, size 100 and pivot 0.5, the corner is at -50. Setting -30 gives an offset
    // of 20, size 80 and position 10, so the edges are -30 and 50.
    void RectTransform_set_offsetMin(RectTransform* self, Vector2 value)
    {
        const Vector2 anchored = RectTransform_get_anchoredPosition(self);
        const Vector2 size = RectTransform_get_sizeDelta(self);
        const Vector2 pivot = RectTransform_get_pivot(self);
        // The present minimum corner is the anchored position less the part of the size that lies
        // before the pivot; offset is how far that corner has to travel.
        const Vector2 offset = Subtract(value, Subtract(anchored, Scale(size, pivot)));
        // Moving the minimum corner forward shrinks the rect by the same distance, hence the
        // subtraction.
        RectTransform_set_sizeDelta(self, Subtract(RectTransform_get_sizeDelta(self), offset));
        // Read again after the size was written, so the shift is added to the position the engine
        // reports now.
        const Vector2 position = RectTransform_get_anchoredPosition(self);
        // The pivot moves by the share of the offset that lies beyond it, which keeps the maximum
        // corner still. With a pivot of 1 the position does not change at all.
        RectTransform_set_anchoredPosition(self, Add(position, Scale(offset, Subtract(Vector2{1.0f, 1.0f}, RectTransform_get_pivot(self)))));
    }

    // Mirror image of the minimum setter: the maximum corner moves and the minimum one stays. With
    // position 0, size 100 and pivot 0.25 the corner is at 75. Setting 95 gives an offset of 20,
    // size 120 and position 5, so the edges are -25 and 95.
    void RectTransform_set_offsetMax(RectTransform* self, Vector2 value)
    {
        const Vector2 anchored = RectTransform_get_anchoredPosition(self);
        const Vector2 size = RectTransform_get_sizeDelta(self);
        const Vector2 pivot = RectTransform_get_pivot(self);
        const Vector2 offset = Subtract(value, Add(anchored, Scale(size, Subtract(Vector2{1.0f, 1.0f}, pivot))));
        // Here a positive offset makes the rect grow, so it is added.
        RectTransform_set_sizeDelta(self, Add(RectTransform_get_sizeDelta(self), offset));
        const Vector2 position = RectTransform_get_anchoredPosition(self);
        // The weight is the pivot itself, the share of the size before it; with a pivot of 0 the
        // position does not move.
        RectTransform_set_anchoredPosition(self, Add(position, Scale(offset, RectTransform_get_pivot(self))));
    }

    // Pins the rect to one parent edge along a single axis. Anchors, size and position are each
    // read, changed on that axis and written back, so the other axis keeps its layout.
    void RectTransform_SetInsetAndSizeFromParentEdge(RectTransform* self, RectTransformEdge edge, float inset, float size)
    {
        // Top and Bottom select y; any other value falls through to x.
        const int32_t axis = (edge == RectTransformEdge::Top || edge == RectTransformEdge::Bottom) ? 1 : 0;
        // Right and Top are the far ends of their axes, where the anchor is 1 and the inset counts
        // backwards.
        const bool end = edge == RectTransformEdge::Right || edge == RectTransformEdge::Top;
        const float anchor = end ? 1.0f : 0.0f;

        Vector2 anchorMin = RectTransform_get_anchorMin(self);
        // Both anchors get the same value on this axis. With no spread between them the parent's
        // size drops out, and sizeDelta below is the plain size.
        Vector2_set_Item(&anchorMin, axis, anchor);
        RectTransform_set_anchorMin(self, anchorMin);
        Vector2 anchorMax = RectTransform_get_anchorMax(self);
        Vector2_set_Item(&anchorMax, axis, anchor);
        RectTransform_set_anchorMax(self, anchorMax);

        Vector2 sizeDelta = RectTransform_get_sizeDelta(self);
        Vector2_set_Item(&sizeDelta, axis, size);
        RectTransform_set_sizeDelta(self, sizeDelta);

        Vector2 position = RectTransform_get_anchoredPosition(self);
        Vector2 pivot = RectTransform_get_pivot(self);
        const float pivotAlong = Vector2_get_Item(&pivot, axis);
        // The position locates the pivot, so the part of the size between the edge and the pivot
        // is added to the inset. With inset 10, size 100 and pivot 0.5, Left gives 60. Right gives
        // -60, which puts the far side 10 inside the parent's edge.
        Vector2_set_Item(&position, axis, end ? -inset - (1.0f - pivotAlong) * size : inset + size * pivotAlong);
        RectTransform_set_anchoredPosition(self, position);
    }

    // Chooses the sizeDelta that yields the wanted size while the anchors stay where they are.
    void RectTransform_SetSizeWithCurrentAnchors(RectTransform* self, RectTransformAxis axis, float size)
    {
        // The enum value is used directly as the component index, so Horizontal has to be 0 and
        // Vertical 1.
        const int32_t index = int32_t(axis);
        Vector2 sizeDelta = RectTransform_get_sizeDelta(self);
        Vector2 parentSize = RectTransform_GetParentSize(self);
        Vector2 anchorMax = RectTransform_get_anchorMax(self);
        Vector2 anchorMin = RectTransform_get_anchorMin(self);
        // The indexer raises for an axis other than 0 or 1, before the write below.
        const float spread = Vector2_get_Item(&anchorMax, index) - Vector2_get_Item(&anchorMin, index);
        // The anchors already stretch the rect over their share of the parent, and sizeDelta
        // supplies the rest. With a parent of 400, anchors at 0.25 and 0.75 and a wanted size of
        // 300, it is 300 - 400 * 0.5 = 100. It is negative when the anchors span more than the
        // wanted size.
        Vector2_set_Item(&sizeDelta, index, size - Vector2_get_Item(&parentSize, index) * spread);
        RectTransform_set_sizeDelta(self, sizeDelta);
    }

    // Yields zero when there is no usable RectTransform parent, which makes
    // SetSizeWithCurrentAnchors store the requested size unchanged.
    Vector2 RectTransform_GetParentSize(RectTransform* self)
    {
        Transform* parent = Transform_get_parent(self);
        // The order matters: null is ruled out before the class is read, and the class is
        // confirmed before the cast below. Comparing for the exact class is enough because
        // RectTransform is declared sealed. The last test applies the engine object's own
        // conversion to bool.
        if (parent == nullptr || managed::ObjectGetClass(parent) != managed::ClassOf<RectTransform>() || !Object_op_Implicit(parent))
            return Vector2{0.0f, 0.0f};
        // Takes the parent's resulting rect rather than its sizeDelta, which would leave out any
        // stretch from the parent's own anchors.
        const Rect rect = RectTransform_get_rect(static_cast<RectTransform*>(parent));
        return Vector2{rect.width, rect.height};
    }

    // ---- RectTransform: the reapply event ----

    void RectTransform_add_reapplyDrivenProperties(managed::Delegate* handler) { ExchangeHandler(handler, false); }
    void RectTransform_remove_reapplyDrivenProperties(managed::Delegate* handler) { ExchangeHandler(handler, true); }

    void RectTransform_SendReapplyDrivenProperties(RectTransform* driven)
    {
        // Loaded once into a local, so a change to the event between the null test and the call
        // cannot turn the pointer null. Handlers added or removed meanwhile take effect on the
        // next send.
        managed::Delegate* handlers = std::atomic_ref<managed::Delegate*>(s_ReapplyDrivenProperties).load();
        if (handlers == nullptr)
            return;
        // One entry for the delegate's single parameter. It is a reference type, so the object
        // pointer itself goes in, not the address of a variable holding it.
        void* args[] = {driven};
        (void)managed::DelegateInvoke(handlers, args, nullptr);
    }

    managed::Class* RectTransform_ReapplyDrivenPropertiesClass() { return g_ReapplyDrivenPropertiesClass; }

    // ---- RectOffset ----

    void RectOffset_ctor(RectOffset* self, int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        // The basic constructor runs first, as the setters below pass self to the engine and need
        // an object that is already set up.
        RectOffset_ctor(self);
        RectOffset_set_left(self, left);
        RectOffset_set_right(self, right);
        RectOffset_set_top(self, top);
        RectOffset_set_bottom(self, bottom);
    }
    // Wraps an existing native offset: both pointers are stored as given, nothing is copied, and
    // the engine is not called.
    void RectOffset_ctor(RectOffset* self, managed::Object* sourceStyle, void* source)
    {
        self->m_SourceStyle = sourceStyle;
        self->m_Ptr = source;
    }

    int32_t RectOffset_get_left(RectOffset* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RectOffset::get_left()"};
        return GetOffsetValue(slot, self);
    }
    void RectOffset_set_left(RectOffset* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.RectOffset::set_left(System.Int32)"};
        SetOffsetValue(slot, self, value);
    }
    int32_t RectOffset_get_right(RectOffset* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RectOffset::get_right()"};
        return GetOffsetValue(slot, self);
    }
    void RectOffset_set_right(RectOffset* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.RectOffset::set_right(System.Int32)"};
        SetOffsetValue(slot, self, value);
    }
    int32_t RectOffset_get_top(RectOffset* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RectOffset::get_top()"};
        return GetOffsetValue(slot, self);
    }
    void RectOffset_set_top(RectOffset* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.RectOffset::set_top(System.Int32)"};
        SetOffsetValue(slot, self, value);
    }
    int32_t RectOffset_get_bottom(RectOffset* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RectOffset::get_bottom()"};
        return GetOffsetValue(slot, self);
    }
    void RectOffset_set_bottom(RectOffset* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.RectOffset::set_bottom(System.Int32)"};
        SetOffsetValue(slot, self, value);
    }
    // The engine supplies the combined value, so it is not added up from left and right here. It
    // has no setter; change the sides instead.
    int32_t RectOffset_get_horizontal(RectOffset* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RectOffset::get_horizontal()"};
        return GetOffsetValue(slot, self);
    }
    int32_t RectOffset_get_vertical(RectOffset* self)
    {
        static InternalCallSlot slot{"VeltoEngine.RectOffset::get_vertical()"};
        return GetOffsetValue(slot, self);
    }

    Rect RectOffset_Add(RectOffset* self, Rect rect)
    {
        // The signature lists the RectOffset explicitly as its first parameter, and self fills
        // that place. The input and output rects are separate variables, so the engine never
        // writes over the value it is reading.
        static InternalCallSlot slot{"VeltoEngine.RectOffset::INTERNAL_CALL_Add(VeltoEngine.RectOffset,VeltoEngine.Rect&,VeltoEngine.Rect&)"};
        Rect result{};
        CallInternal<void(managed::Object*, const void*, void*)>(slot, self, static_cast<const void*>(&rect), static_cast<void*>(&result));
        return result;
    }
    Rect RectOffset_Remove(RectOffset* self, Rect rect)
    {
        // Same calling convention as Add: object, input rect, output rect. Swapping the two
        // pointers would still compile for neither caller nor reader to notice easily, so keep
        // them in signature order.
        static InternalCallSlot slot{"VeltoEngine.RectOffset::INTERNAL_CALL_Remove(VeltoEngine.RectOffset,VeltoEngine.Rect&,VeltoEngine.Rect&)"};
        Rect result{};
        CallInternal<void(managed::Object*, const void*, void*)>(slot, self, static_cast<const void*>(&rect), static_cast<void*>(&result));
        return result;
    }

    managed::String* RectOffset_ToString(RectOffset* self)
    {
        // The order left, right, top, bottom matches placeholders 0 to 3 in the format string.
        // Sides of 1, 2, 3 and 4 print as RectOffset (l:1 r:2 t:3 b:4).
        const int32_t values[4] = {RectOffset_get_left(self), RectOffset_get_right(self), RectOffset_get_top(self), RectOffset_get_bottom(self)};
        managed::Class* int32Class = managed::GetCoreClass("System", "Int32");
        // The formatter takes an array of objects, so each integer has to be boxed before it can
        // be stored.
        managed::Array* args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 4);
        for (int i = 0; i < 4; ++i)
            args->Elements<managed::Object*>()[i] = managed::ValueBox(int32Class, &values[i]);
        return VeltoString_Format(managed::StringNew("RectOffset (l:{0} r:{1} t:{2} b:{3})"), args);
    }
}

// Builds the managed view of both classes. RectTransform comes first because its nested enums and
// delegate need it as their enclosing class, and the delegate class has to exist before the event
// field and accessors that refer to it.
void DeclareRectTransformClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    constexpr uint32_t kMethodInternal = 0x3;  // visible inside its assembly only
    Class* voidClass = GetCoreClass("System", "Void");
    // The native signatures say only managed::Array, which carries no element type. This class is
    // given to the corner methods below so that managed callers see a Vector3 array.
    Class* vector3Array = ArrayClassOf(ClassOf<Vector3>(), 1);

    auto rectTransform = DeclareClass<RectTransform>(image, "VeltoEngine", "RectTransform", ClassOf<Transform>(), kClassPublic | kClassSealed);
    auto edge = DeclareEnum<RectTransformEdge>(image, "VeltoEngine", "Edge", kClassPublic | kClassSealed, rectTransform.Get());
    for (auto [name, value] : {std::pair{"Left", RectTransformEdge::Left}, {"Right", RectTransformEdge::Right}, {"Top", RectTransformEdge::Top},
                               {"Bottom", RectTransformEdge::Bottom}})
        edge.Constant(name, value, edge.Get());
    auto axis = DeclareEnum<RectTransformAxis>(image, "VeltoEngine", "Axis", kClassPublic | kClassSealed, rectTransform.Get());
    axis.Constant("Horizontal", RectTransformAxis::Horizontal, axis.Get());
    axis.Constant("Vertical", RectTransformAxis::Vertical, axis.Get());
    // Describes a delegate that takes one RectTransform and returns nothing, the shape that the
    // send function's argument array relies on.
    g_ReapplyDrivenPropertiesClass = DeclareDelegateClass(image, "VeltoEngine", "ReapplyDrivenProperties", 0, {TypeRef{rectTransform.Get()}},
                                                          TypeRef{voidClass}, rectTransform.Get());
    // Ties the managed static field to the native variable, so both sides see one event. It is
    // private, which leaves the add and remove methods as the way in for other classes.
    rectTransform.StaticFieldOf("reapplyDrivenProperties", &s_ReapplyDrivenProperties, TypeRef{g_ReapplyDrivenPropertiesClass}, kFieldPrivate);

    rectTransform.InstanceMethod<&RectTransform_get_rect>("get_rect");
    rectTransform.InstanceMethod<&RectTransform_get_anchorMin>("get_anchorMin");
    rectTransform.InstanceMethod<&RectTransform_set_anchorMin>("set_anchorMin");
    rectTransform.InstanceMethod<&RectTransform_get_anchorMax>("get_anchorMax");
    rectTransform.InstanceMethod<&RectTransform_set_anchorMax>("set_anchorMax");
    rectTransform.InstanceMethod<&RectTransform_get_anchoredPosition>("get_anchoredPosition");
    rectTransform.InstanceMethod<&RectTransform_set_anchoredPosition>("set_anchoredPosition");
    rectTransform.InstanceMethod<&RectTransform_get_sizeDelta>("get_sizeDelta");
    rectTransform.InstanceMethod<&RectTransform_set_sizeDelta>("set_sizeDelta");
    rectTransform.InstanceMethod<&RectTransform_get_pivot>("get_pivot");
    rectTransform.InstanceMethod<&RectTransform_set_pivot>("set_pivot");
    rectTransform.InstanceMethod<&RectTransform_GetLocalCorners>("GetLocalCorners").Param(0, vector3Array);
    rectTransform.InstanceMethod<&RectTransform_GetWorldCorners>("GetWorldCorners").Param(0, vector3Array);
    rectTransform.InstanceMethod<&RectTransform_set_offsetMin>("set_offsetMin");
    rectTransform.InstanceMethod<&RectTransform_set_offsetMax>("set_offsetMax");
    rectTransform.InstanceMethod<&RectTransform_SetInsetAndSizeFromParentEdge>("SetInsetAndSizeFromParentEdge");
    rectTransform.InstanceMethod<&RectTransform_SetSizeWithCurrentAnchors>("SetSizeWithCurrentAnchors");
    // Private on the managed side, as it serves only as a helper for SetSizeWithCurrentAnchors
    // here.
    rectTransform.InstanceMethod<&RectTransform_GetParentSize>("GetParentSize", kMethodPrivate);
    // The event functions take no self and are therefore registered through Method instead of
    // InstanceMethod. The explicit parameter class replaces the bare delegate type of the native
    // signature.
    rectTransform.Method<&RectTransform_add_reapplyDrivenProperties>("add_reapplyDrivenProperties").Param(0, g_ReapplyDrivenPropertiesClass);
    rectTransform.Method<&RectTransform_remove_reapplyDrivenProperties>("remove_reapplyDrivenProperties").Param(0, g_ReapplyDrivenPropertiesClass);
    rectTransform.Method<&RectTransform_SendReapplyDrivenProperties>("SendReapplyDrivenProperties");

    // Unlike RectTransform, this class is not declared here: the builder is opened on the class
    // that ClassOf returns, and methods are added to it.
    ClassBuilder<RectOffset> offset(ClassOf<RectOffset>());
    // RectOffset_ctor is overloaded, so the cast is needed to choose which one is bound. Both are
    // registered under the constructor name and differ in their parameters.
    offset.InstanceMethod<static_cast<void (*)(RectOffset*, int32_t, int32_t, int32_t, int32_t)>(&RectOffset_ctor)>(".ctor");
    offset.InstanceMethod<static_cast<void (*)(RectOffset*, managed::Object*, void*)>(&RectOffset_ctor)>(".ctor", kMethodInternal);
    offset.InstanceMethod<&RectOffset_get_left>("get_left");
    offset.InstanceMethod<&RectOffset_set_left>("set_left");
    offset.InstanceMethod<&RectOffset_get_right>("get_right");
    offset.InstanceMethod<&RectOffset_set_right>("set_right");
    offset.InstanceMethod<&RectOffset_get_top>("get_top");
    offset.InstanceMethod<&RectOffset_set_top>("set_top");
    offset.InstanceMethod<&RectOffset_get_bottom>("get_bottom");
    offset.InstanceMethod<&RectOffset_set_bottom>("set_bottom");
    offset.InstanceMethod<&RectOffset_get_horizontal>("get_horizontal");
    offset.InstanceMethod<&RectOffset_get_vertical>("get_vertical");
    offset.InstanceMethod<&RectOffset_Add>("Add");
    offset.InstanceMethod<&RectOffset_Remove>("Remove");
    // Marked virtual so that a call through a plain object reference can reach this version.
    offset.InstanceMethod<&RectOffset_ToString>("ToString", kMethodPublic | kMethodVirtual);
}
