/*
 * Holds the canvas class's will-render event and forwards its properties to the engine's internal
 * calls. The event is one delegate field shared by all threads: add and remove go through
 * UpdateField, which swaps in a whole new value, and sending reads the field once and invokes what
 * it got. The property functions share no state; each owns a static slot that names its internal
 * call and passes it to Get, Set or CallInternal. DeclareCanvasEventClass has to run before a
 * handler is added or removed, since it makes the delegate class that UpdateField checks against.
 */
#include "ManagedApi/UIModule/CanvasApi.h"

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::Delegate;

    namespace
    {
        // Set by DeclareCanvasEventClass and the type that UpdateField demands of each new field
        // value.
        managed::Class* g_WillRenderCanvasesClass = nullptr;
        // The static field (static data is a root of the collector); replaced whole.
        Delegate* s_WillRenderCanvases = nullptr;

        // Read, combine or remove, check, and exchange; again from the read when another thread
        // changed the field in between.
        template<Delegate* (*Operation)(Delegate*, Delegate*)>
        void UpdateField(Delegate* handler)
        {
            // The acquire pairs with the release of the exchange below, so a delegate stored by
            // another thread is seen with its contents complete.
            Delegate* seen = __atomic_load_n(&s_WillRenderCanvases, __ATOMIC_ACQUIRE);
            for (;;)
            {
                Delegate* updated = Operation(seen, handler);
                // The cast stands before the exchange, so a handler of the wrong delegate type
                // raises while the field still holds its old value.
                updated = static_cast<Delegate*>(CastStrict(updated, g_WillRenderCanvasesClass));
                // On failure the builtin writes the field's present value into seen, so the next
                // round starts from it without a new load. If two threads add A and B to an empty
                // field and A gets in first, the other fails, sees A and combines B onto it; a
                // plain store would lose one of them. The exchange is the strong kind (false), so
                // it does not fail without a real difference.
                if (__atomic_compare_exchange_n(&s_WillRenderCanvases, &seen, updated, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
                    return;
            }
        }
    }

    managed::Class* Canvas_WillRenderCanvasesClass() { return g_WillRenderCanvasesClass; }
    Delegate* Canvas_GetWillRenderCanvases() { return __atomic_load_n(&s_WillRenderCanvases, __ATOMIC_ACQUIRE); }

    void Canvas_add_willRenderCanvases(Delegate* handler) { UpdateField<&managed::DelegateCombine>(handler); }
    void Canvas_remove_willRenderCanvases(Delegate* handler) { UpdateField<&managed::DelegateRemove>(handler); }

    void Canvas_SendWillRenderCanvases()
    {
        // One read serves both the null test and the call. A handler that adds or removes handlers
        // while this runs replaces the field, not this local, so the change counts from the next
        // send.
        Delegate* handlers = Canvas_GetWillRenderCanvases();
        if (handlers != nullptr)
            (void)managed::DelegateInvoke(handlers, nullptr, nullptr);
    }

    void Canvas_ForceUpdateCanvases() { Canvas_SendWillRenderCanvases(); }

    // ---- Properties: the canvas module's internal calls ----------------------------------------------
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // Booleans cross to the internal calls as a 32-bit 0 or 1; the getters turn them back with
        // != 0.
        int32_t Flag(bool value) { return value ? 1 : 0; }

        template<class Result>
        Result Get(InternalCallSlot& slot, Canvas* self)
        {
            // The function type given here is what the call is made with, and the compiler can't
            // check it against the slot's name. Result therefore has to be the internal call's own
            // return type, which is int32_t for booleans.
            return CallInternal<Result(managed::Object*)>(slot, self);
        }
        // Value is deduced from the argument and becomes part of the call's signature, so the type
        // a setter passes matters as much as the number.
        template<class Value>
        void Set(InternalCallSlot& slot, Canvas* self, Value value)
        {
            CallInternal<void(managed::Object*, Value)>(slot, self, value);
        }
    }

    int32_t Canvas_get_renderMode(Canvas* self)
    {
        // The slot is a function-level static, so every call hands over the same one. Its string
        // spells out class, method and managed parameter types, empty for a getter, and has to
        // change together with the signature used below.
        static InternalCallSlot slot{"VeltoEngine.Canvas::get_renderMode()"};
        return Get<int32_t>(slot, self);
    }
    bool Canvas_get_isRootCanvas(Canvas* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::get_isRootCanvas()"};
        return Get<int32_t>(slot, self) != 0;
    }
    Camera* Canvas_get_worldCamera(Canvas* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::get_worldCamera()"};
        // An unchecked cast: it rests on the internal call returning a Camera or null.
        // Canvas_get_rootCanvas and the two material getters do likewise.
        return static_cast<Camera*>(Get<managed::Object*>(slot, self));
    }
    float Canvas_get_scaleFactor(Canvas* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::get_scaleFactor()"};
        return Get<float>(slot, self);
    }
    void Canvas_set_scaleFactor(Canvas* self, float value)
    {
        // System.Single is the managed name of float, so value has to stay a float for Set to
        // deduce the matching signature.
        static InternalCallSlot slot{"VeltoEngine.Canvas::set_scaleFactor(System.Single)"};
        Set(slot, self, value);
    }
    float Canvas_get_referencePixelsPerUnit(Canvas* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::get_referencePixelsPerUnit()"};
        return Get<float>(slot, self);
    }
    void Canvas_set_referencePixelsPerUnit(Canvas* self, float value)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::set_referencePixelsPerUnit(System.Single)"};
        Set(slot, self, value);
    }
    bool Canvas_get_pixelPerfect(Canvas* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::get_pixelPerfect()"};
        return Get<int32_t>(slot, self) != 0;
    }
    int32_t Canvas_get_renderOrder(Canvas* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::get_renderOrder()"};
        return Get<int32_t>(slot, self);
    }
    bool Canvas_get_overrideSorting(Canvas* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::get_overrideSorting()"};
        return Get<int32_t>(slot, self) != 0;
    }
    void Canvas_set_overrideSorting(Canvas* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::set_overrideSorting(System.Boolean)"};
        // Without Flag, Set would deduce bool and make the call with another signature than the
        // 32-bit one used for booleans here.
        Set(slot, self, Flag(value));
    }
    int32_t Canvas_get_sortingOrder(Canvas* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::get_sortingOrder()"};
        return Get<int32_t>(slot, self);
    }
    void Canvas_set_sortingOrder(Canvas* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::set_sortingOrder(System.Int32)"};
        Set(slot, self, value);
    }
    int32_t Canvas_get_targetDisplay(Canvas* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::get_targetDisplay()"};
        return Get<int32_t>(slot, self);
    }
    int32_t Canvas_get_sortingLayerID(Canvas* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::get_sortingLayerID()"};
        return Get<int32_t>(slot, self);
    }
    void Canvas_set_sortingLayerID(Canvas* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::set_sortingLayerID(System.Int32)"};
        Set(slot, self, value);
    }
    Canvas* Canvas_get_rootCanvas(Canvas* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::get_rootCanvas()"};
        return static_cast<Canvas*>(Get<managed::Object*>(slot, self));
    }
    Material* Canvas_GetDefaultCanvasMaterial()
    {
        // A static method on the managed side: there is no canvas to pass, so it goes to
        // CallInternal directly and not through Get.
        static InternalCallSlot slot{"VeltoEngine.Canvas::GetDefaultCanvasMaterial()"};
        return static_cast<Material*>(CallInternal<managed::Object*()>(slot));
    }
    Material* Canvas_GetETC1SupportedCanvasMaterial()
    {
        static InternalCallSlot slot{"VeltoEngine.Canvas::GetETC1SupportedCanvasMaterial()"};
        return static_cast<Material*>(CallInternal<managed::Object*()>(slot));
    }
}

void DeclareCanvasEventClass(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    // A runtime started again starts without handlers.
    s_WillRenderCanvases = nullptr;
    auto canvas = DeclareClass<Canvas>(image, "VeltoEngine", "Canvas", ClassOf<Behaviour>(), kClassPublic | kClassSealed);
    // The order counts: the delegate class is nested in Canvas and needs canvas.Get(), while the
    // field and the two event methods below need the delegate class.
    g_WillRenderCanvasesClass =
        DeclareDelegateClass(image, "VeltoEngine", "WillRenderCanvases", 0, {}, TypeRef{GetCoreClass("System", "Void")}, canvas.Get());
    // The managed field is given the address of the C++ variable, so both sides work on the same
    // storage.
    canvas.StaticFieldOf("willRenderCanvases", &s_WillRenderCanvases, TypeRef{g_WillRenderCanvasesClass}, kFieldPrivate);
    // The C++ parameter is a plain Delegate*, so the managed parameter type is set by hand to the
    // exact delegate class; the same goes for remove.
    canvas.Method<&Canvas_add_willRenderCanvases>("add_willRenderCanvases").Param(0, g_WillRenderCanvasesClass);
    canvas.Method<&Canvas_remove_willRenderCanvases>("remove_willRenderCanvases").Param(0, g_WillRenderCanvasesClass);
    canvas.Method<&Canvas_SendWillRenderCanvases>("SendWillRenderCanvases");
    canvas.Method<&Canvas_ForceUpdateCanvases>("ForceUpdateCanvases");
    // InstanceMethod is for functions whose first parameter is the object itself; those without
    // one, like the event methods above and the material getters below, are declared with Method.
    canvas.InstanceMethod<&Canvas_get_renderMode>("get_renderMode");
    canvas.InstanceMethod<&Canvas_get_isRootCanvas>("get_isRootCanvas");
    canvas.InstanceMethod<&Canvas_get_worldCamera>("get_worldCamera");
    canvas.InstanceMethod<&Canvas_get_scaleFactor>("get_scaleFactor");
    canvas.InstanceMethod<&Canvas_set_scaleFactor>("set_scaleFactor");
    canvas.InstanceMethod<&Canvas_get_referencePixelsPerUnit>("get_referencePixelsPerUnit");
    canvas.InstanceMethod<&Canvas_set_referencePixelsPerUnit>("set_referencePixelsPerUnit");
    canvas.InstanceMethod<&Canvas_get_pixelPerfect>("get_pixelPerfect");
    canvas.InstanceMethod<&Canvas_get_renderOrder>("get_renderOrder");
    canvas.InstanceMethod<&Canvas_get_overrideSorting>("get_overrideSorting");
    canvas.InstanceMethod<&Canvas_set_overrideSorting>("set_overrideSorting");
    canvas.InstanceMethod<&Canvas_get_sortingOrder>("get_sortingOrder");
    canvas.InstanceMethod<&Canvas_set_sortingOrder>("set_sortingOrder");
    canvas.InstanceMethod<&Canvas_get_targetDisplay>("get_targetDisplay");
    canvas.InstanceMethod<&Canvas_get_sortingLayerID>("get_sortingLayerID");
    canvas.InstanceMethod<&Canvas_set_sortingLayerID>("set_sortingLayerID");
    canvas.InstanceMethod<&Canvas_get_rootCanvas>("get_rootCanvas");
    canvas.Method<&Canvas_GetDefaultCanvasMaterial>("GetDefaultCanvasMaterial");
    canvas.Method<&Canvas_GetETC1SupportedCanvasMaterial>("GetETC1SupportedCanvasMaterial");
}
