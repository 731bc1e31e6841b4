#pragma once
// The toolkit's once-a-frame rebuild, in "VeltoEngine.UI.dll":
// - CanvasUpdate: the stages of one update (Prelayout, Layout, PostLayout, PreRender,
//   LatePreRender; MaxUpdateValue bounds them).
// - ICanvasElement: what the registry rebuilds (Rebuild, transform, LayoutComplete,
//   GraphicUpdateComplete, IsDestroyed).
// - CanvasUpdateRegistry: one process-wide instance with a layout queue and a graphic queue. It runs
//   on the canvases' will-render event: destroyed elements leave the queues, the layout queue is
//   sorted by the number of ancestors (roots first) and rebuilt in the three layout stages, the
//   clipper registry culls, then the graphic queue is rebuilt in the two render stages. An element
//   that throws is logged with its transform and the rest run; both queues end empty. While the
//   graphic pass runs, graphic registration is refused with an error; while a pass runs,
//   unregistration from its queue is refused with an error.
// - IClipper and ClipperRegistry: the clippers whose PerformClipping runs between the passes.
// - Clipping: combining mask rectangles.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/UI/UICollections.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::UI
{
    enum class CanvasUpdate : int32_t
    {
        Prelayout = 0,
        Layout = 1,
        PostLayout = 2,
        PreRender = 3,
        LatePreRender = 4,
        MaxUpdateValue = 5,
    };

    class CanvasUpdateRegistry : public managed::Object
    {
    public:
        bool m_PerformingLayoutUpdate;
        bool m_PerformingGraphicUpdate;
        IndexedSet* m_LayoutRebuildQueue;   // IndexedSet<ICanvasElement>
        IndexedSet* m_GraphicRebuildQueue;  // IndexedSet<ICanvasElement>
    };

    class ClipperRegistry : public managed::Object
    {
    public:
        IndexedSet* m_Clippers;  // IndexedSet<IClipper>
    };

    managed::Class* ICanvasElementClass();
    managed::Class* IClipperClass();

    // ICanvasElement's operations on any implementation (a script's override runs through the
    // runtime; its exception is raised on).
    void ICanvasElement_Rebuild(managed::Object* element, CanvasUpdate executing);
    Transform* ICanvasElement_get_transform(managed::Object* element);
    void ICanvasElement_LayoutComplete(managed::Object* element);
    void ICanvasElement_GraphicUpdateComplete(managed::Object* element);
    bool ICanvasElement_IsDestroyed(managed::Object* element);

    CanvasUpdateRegistry* CanvasUpdateRegistry_get_instance();
    void CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(managed::Object* element);
    bool CanvasUpdateRegistry_TryRegisterCanvasElementForLayoutRebuild(managed::Object* element);
    void CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(managed::Object* element);
    bool CanvasUpdateRegistry_TryRegisterCanvasElementForGraphicRebuild(managed::Object* element);
    void CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(managed::Object* element);
    bool CanvasUpdateRegistry_IsRebuildingLayout();
    bool CanvasUpdateRegistry_IsRebuildingGraphics();
    void CanvasUpdateRegistry_PerformUpdate(CanvasUpdateRegistry* self);
    void CanvasUpdateRegistry_CleanInvalidItems(CanvasUpdateRegistry* self);
    bool CanvasUpdateRegistry_ObjectValidForUpdate(managed::Object* element);
    int32_t CanvasUpdateRegistry_ParentCount(Transform* child);
    int32_t CanvasUpdateRegistry_SortLayoutList(managed::Object* x, managed::Object* y);

    ClipperRegistry* ClipperRegistry_get_instance();
    void ClipperRegistry_Cull(ClipperRegistry* self);
    void ClipperRegistry_Register(managed::Object* clipper);
    void ClipperRegistry_Unregister(managed::Object* clipper);

    // The overlap of a and b; rects meeting only along an edge overlap in a line (zero width or
    // height); disjoint ones give (0, 0, 0, 0).
    Rect Clipping_RectIntersect(Rect a, Rect b);
    // The overlap of all the rects (the masks' canvas rects, in list order). validRect is false,
    // and the result (0, 0, 0, 0), when there is none or it has no area.
    Rect Clipping_FindCullAndClipWorldRect(const Rect* maskRects, int32_t count, bool& validRect);
    // The same over count rects that rectAt(i) answers.
    template <class RectAt>
    Rect Clipping_CombineRects(int32_t count, RectAt rectAt, bool& validRect)
    {
        validRect = false;
        if (count <= 0)
            return Rect{0.0f, 0.0f, 0.0f, 0.0f};
        Rect compound = rectAt(0);
        for (int32_t i = 1; i < count; ++i)
            compound = Clipping_RectIntersect(compound, rectAt(i));
        if (compound.width <= 0.0f || compound.height <= 0.0f)
            return Rect{0.0f, 0.0f, 0.0f, 0.0f};
        validRect = true;
        return compound;
    }
}

void DeclareUICanvasUpdateRegistry(managed::Image* image);
