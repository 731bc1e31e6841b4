#pragma once
// VeltoEngine.Canvas: its class-wide will-render event (the delegate class Canvas/WillRenderCanvases,
// no parameters, no result; the static field willRenderCanvases, its lock-free add and remove, and
// SendWillRenderCanvases, which the engine calls by name once per frame before the canvases rebuild
// their batches), and its properties, each forwarded to the canvas module's internal call of the
// same name (a null or destroyed canvas raises System.NullReferenceException there).
#include <cstdint>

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
    class Camera;
    class Material;

    // Render modes: 0 screen-space overlay, 1 screen space in front of a camera, 2 world space.
    enum class RenderMode : int32_t
    {
        ScreenSpaceOverlay = 0,
        ScreenSpaceCamera = 1,
        WorldSpace = 2,
    };

    int32_t Canvas_get_renderMode(Canvas* self);
    bool Canvas_get_isRootCanvas(Canvas* self);
    Camera* Canvas_get_worldCamera(Canvas* self);
    float Canvas_get_scaleFactor(Canvas* self);
    void Canvas_set_scaleFactor(Canvas* self, float value);
    float Canvas_get_referencePixelsPerUnit(Canvas* self);
    void Canvas_set_referencePixelsPerUnit(Canvas* self, float value);
    bool Canvas_get_pixelPerfect(Canvas* self);
    int32_t Canvas_get_renderOrder(Canvas* self);
    bool Canvas_get_overrideSorting(Canvas* self);
    void Canvas_set_overrideSorting(Canvas* self, bool value);
    int32_t Canvas_get_sortingOrder(Canvas* self);
    void Canvas_set_sortingOrder(Canvas* self, int32_t value);
    int32_t Canvas_get_targetDisplay(Canvas* self);
    int32_t Canvas_get_sortingLayerID(Canvas* self);
    void Canvas_set_sortingLayerID(Canvas* self, int32_t value);
    Canvas* Canvas_get_rootCanvas(Canvas* self);
    Material* Canvas_GetDefaultCanvasMaterial();
    Material* Canvas_GetETC1SupportedCanvasMaterial();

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
