#pragma once
// VeltoEngine.UI.GraphicRaycaster in "VeltoEngine.UI.dll": the raycaster of a canvas. It tests only
// the graphics registered for its canvas: each that is placed, a raycast target, not culled, holds
// the pointer in its rect and passes its own hit filters is a hit, highest depth first. Graphics
// facing away (unless ignoreReversedGraphics is off), behind the camera, or at or behind the first
// hit of the chosen blocking physics (3D, 2D or both; never for overlay canvases) are dropped. A
// pointer outside the viewport or on another display hits nothing.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/UI/EventSystem.h"

namespace VeltoEngine
{
    class Canvas;
}

namespace VeltoEngine::UI
{
    class IndexedSet;

    enum class BlockingObjects : int32_t
    {
        None = 0,
        TwoD = 1,
        ThreeD = 2,
        All = 3,
    };

    class GraphicRaycaster : public BaseRaycaster
    {
    public:
        bool m_IgnoreReversedGraphics;
        BlockingObjects m_BlockingObjects;
        LayerMask m_BlockingMask;
        Canvas* m_Canvas;
        managed::ListObject* m_RaycastResults;  // List<Graphic>
    };

    managed::Class* GraphicRaycasterClass();
    void GraphicRaycaster_ctor(GraphicRaycaster* self);
    Canvas* GraphicRaycaster_get_canvas(GraphicRaycaster* self);
    bool GraphicRaycaster_get_ignoreReversedGraphics(GraphicRaycaster* self);
    void GraphicRaycaster_set_ignoreReversedGraphics(GraphicRaycaster* self, bool value);
    BlockingObjects GraphicRaycaster_get_blockingObjects(GraphicRaycaster* self);
    void GraphicRaycaster_set_blockingObjects(GraphicRaycaster* self, BlockingObjects value);
    // The overrides (own code; dispatched through BaseRaycaster's functions).
    int32_t GraphicRaycaster_get_sortOrderPriority(GraphicRaycaster* self);
    int32_t GraphicRaycaster_get_renderOrderPriority(GraphicRaycaster* self);
    Camera* GraphicRaycaster_get_eventCamera(GraphicRaycaster* self);
    // resultAppendList: a List<RaycastResult>.
    void GraphicRaycaster_Raycast(GraphicRaycaster* self, PointerEventData* eventData, managed::ListObject* resultAppendList);
    // The graphics of foundGraphics (an IndexedSet<Graphic>) hit at the point, highest depth first,
    // appended to results (a List<Graphic>). The canvas is not used.
    void GraphicRaycaster_Raycast(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition, IndexedSet* foundGraphics, managed::ListObject* results);
}

void DeclareUIGraphicRaycasterClasses(managed::Image* image);
void DeclareUIGraphicRaycasterMembers(managed::Image* image);
