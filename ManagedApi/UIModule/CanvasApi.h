#pragma once
// VeltoEngine.Canvas's class-wide will-render event: the delegate class Canvas/WillRenderCanvases
// (no parameters, no result), the static field willRenderCanvases, its lock-free add and remove, and
// SendWillRenderCanvases, which the engine calls by name once per frame before the canvases rebuild
// their batches.
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    class Delegate;
    struct Image;
}

namespace VeltoEngine
{
    class Canvas : public Behaviour
    {
    };

    // The delegate class Canvas/WillRenderCanvases; null before the image is declared.
    managed::Class* Canvas_WillRenderCanvasesClass();
    // The field (null until a handler is added).
    managed::Delegate* Canvas_GetWillRenderCanvases();

    // Combines (removes) the handler onto the field with a compare-and-exchange loop; a result that
    // is no WillRenderCanvases delegate raises System.InvalidCastException.
    void Canvas_add_willRenderCanvases(managed::Delegate* handler);
    void Canvas_remove_willRenderCanvases(managed::Delegate* handler);
    // Invokes the field when it is not null; an exception of a handler stops the others and passes
    // on to the caller.
    void Canvas_SendWillRenderCanvases();
    // The same (it makes no canvas rebuild).
    void Canvas_ForceUpdateCanvases();
}

// Adds Canvas with its event members to the UI module's image.
void DeclareCanvasEventClass(managed::Image* image);
