#include "ManagedApi/UIModule/CanvasApi.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::Delegate;

    namespace
    {
        managed::Class* g_WillRenderCanvasesClass = nullptr;
        // The static field (static data is a root of the collector); replaced whole.
        Delegate* s_WillRenderCanvases = nullptr;

        // Read, combine or remove, check, and exchange; again from the read when another thread
        // changed the field in between.
        template<Delegate* (*Operation)(Delegate*, Delegate*)>
        void UpdateField(Delegate* handler)
        {
            Delegate* seen = __atomic_load_n(&s_WillRenderCanvases, __ATOMIC_ACQUIRE);
            for (;;)
            {
                Delegate* updated = Operation(seen, handler);
                updated = static_cast<Delegate*>(CastStrict(updated, g_WillRenderCanvasesClass));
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
        Delegate* handlers = Canvas_GetWillRenderCanvases();
        if (handlers != nullptr)
            (void)managed::DelegateInvoke(handlers, nullptr, nullptr);
    }

    void Canvas_ForceUpdateCanvases() { Canvas_SendWillRenderCanvases(); }
}

void DeclareCanvasEventClass(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    // A runtime started again starts without handlers.
    s_WillRenderCanvases = nullptr;
    auto canvas = DeclareClass<Canvas>(image, "VeltoEngine", "Canvas", ClassOf<Behaviour>(), kClassPublic | kClassSealed);
    g_WillRenderCanvasesClass =
        DeclareDelegateClass(image, "VeltoEngine", "WillRenderCanvases", 0, {}, TypeRef{GetCoreClass("System", "Void")}, canvas.Get());
    canvas.StaticFieldOf("willRenderCanvases", &s_WillRenderCanvases, TypeRef{g_WillRenderCanvasesClass}, kFieldPrivate);
    canvas.Method<&Canvas_add_willRenderCanvases>("add_willRenderCanvases").Param(0, g_WillRenderCanvasesClass);
    canvas.Method<&Canvas_remove_willRenderCanvases>("remove_willRenderCanvases").Param(0, g_WillRenderCanvasesClass);
    canvas.Method<&Canvas_SendWillRenderCanvases>("SendWillRenderCanvases");
    canvas.Method<&Canvas_ForceUpdateCanvases>("ForceUpdateCanvases");
}
