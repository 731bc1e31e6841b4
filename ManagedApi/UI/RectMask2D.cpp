/*
 * Clips and culls a set of clippable objects against the combined rect of the masks that apply to
 * them. RectMask2D_PerformClipping does the work: it refreshes the list of masks when flagged,
 * combines their rects in canvas space, sends the result to the targets and has them culled.
 * Enabling, reparenting, canvas changes and added or removed targets do no clipping themselves;
 * they set flags that the next pass reads and resets. The classes are declared first and their
 * members second, since the members refer to types made in the first step.
 */
#include "ManagedApi/UI/RectMask2D.h"

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/Mask.h"
#include "ManagedApi/UI/MaskableGraphic.h"
#include "ManagedApi/UI/UICollections.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // These three are set by DeclareUIRectMask2DClasses; the constructors below create objects
        // from the last two and so need it to have run.
        managed::Class* g_RectMask = nullptr;
        managed::Class* g_VertexClipper = nullptr;
        managed::Class* g_RectMaskList = nullptr;

        managed::Array* NewCorners() { return managed::ArrayNew(managed::ClassOf<Vector3>(), 4); }

        // Corner 0 to corner 2 of the corners in the space of `space` (none: as they are).
        Rect CornerRect(managed::Array* cornerArray, Transform* space)
        {
            // Converts in place, so after a call with a space the array holds local coordinates.
            // Callers refill it with world corners before each use.
            Vector3* corners = cornerArray->Elements<Vector3>();
            if (space != nullptr)
                for (int i = 0; i < 4; ++i)
                    corners[i] = Transform_InverseTransformPoint(space, corners[i]);
            // Corner 0 is the bottom left and corner 2 the top right. Corners (10, 20) and (110,
            // 70) give position (10, 20) and size (100, 50); z is dropped.
            return Rect{corners[0].x, corners[0].y, corners[2].x - corners[0].x, corners[2].y - corners[0].y};
        }

        void ClipperConstruct(RectangularVertexClipper* self)
        {
            // The two arrays live as long as the clipper and are overwritten by each GetCanvasRect
            // call, so a pass over many masks allocates no corner arrays.
            self->m_WorldCorners = NewCorners();
            self->m_CanvasCorners = NewCorners();
        }

        void RectMaskOnEnable(RectMask2D* self)
        {
            UIBehaviour_Hook(self);
            // The mask list was emptied on disable, so the next pass has to collect it again.
            self->m_ShouldRecalculateClipRects = true;
            ClipperRegistry_Register(self);
            MaskUtilities_Notify2DMaskStateChanged(self);
        }
        void RectMaskOnDisable(RectMask2D* self)
        {
            UIBehaviour_Hook(self);
            // The list of masks comes back through the flag that RectMaskOnEnable sets. The
            // targets do not: they return only by being added again through
            // RectMask2D_AddClippable.
            IndexedSet_Clear(self->m_ClipTargets);
            managed::ListClearRaw(self->m_Clippers);
            ClipperRegistry_Unregister(self);
            MaskUtilities_Notify2DMaskStateChanged(self);
        }
        void RectMaskOnTransformParentChanged(RectMask2D* self)
        {
            UIBehaviour_Hook(self);
            // A new parent can put the mask under other masks, so the collected list may no longer
            // hold.
            self->m_ShouldRecalculateClipRects = true;
        }
        void RectMaskOnCanvasHierarchyChanged(RectMask2D* self)
        {
            // Dropping the cached canvas makes RectMask2D_get_Canvas search again on its next use.
            // It happens before the hook, so code run from the hook does not get the old canvas.
            self->m_Canvas = nullptr;
            UIBehaviour_Hook(self);
            self->m_ShouldRecalculateClipRects = true;
        }
        // These thunks take a plain managed object; the declaration below gives the parameter its
        // managed type, IClippable here and the mask list for FindThunk.
        void AddClippableThunk(RectMask2D* self, managed::Object* clippable) { RectMask2D_AddClippable(self, clippable); }
        void RemoveClippableThunk(RectMask2D* self, managed::Object* clippable) { RectMask2D_RemoveClippable(self, clippable); }
        Rect FindThunk(managed::Object* masks, bool& valid) { return Clipping_FindCullAndClipWorldRect(static_cast<managed::ListObject*>(masks), valid); }
    }

    RectangularVertexClipper* RectangularVertexClipper_New()
    {
        auto* clipper = static_cast<RectangularVertexClipper*>(managed::ObjectNew(g_VertexClipper));
        // Gives the clipper its corner arrays, which GetCanvasRect writes to without a test. The
        // managed constructor is bound to the same function.
        ClipperConstruct(clipper);
        return clipper;
    }

    Rect RectangularVertexClipper_GetCanvasRect(RectangularVertexClipper* self, RectTransform* t, Canvas* c)
    {
        // Without a live canvas there is no space to measure in, so the result is an empty rect at
        // the origin.
        if (!Alive(c))
            return Rect{0.0f, 0.0f, 0.0f, 0.0f};
        RectTransform_GetWorldCorners(t, self->m_WorldCorners);
        Transform* canvasTransform = Component_get_transform(c);
        const Vector3* world = self->m_WorldCorners->Elements<Vector3>();
        Vector3* local = self->m_CanvasCorners->Elements<Vector3>();
        // The world corners go into the canvas's local space. Rects of several masks can be
        // intersected only when they are expressed in one such space.
        for (int i = 0; i < 4; ++i)
            local[i] = Transform_InverseTransformPoint(canvasTransform, world[i]);
        return Rect{local[0].x, local[0].y, local[2].x - local[0].x, local[2].y - local[0].y};
    }

    managed::Class* RectMask2DClass() { return g_RectMask; }

    void RectMask2D_ctor(RectMask2D* self)
    {
        self->m_VertexClipper = RectangularVertexClipper_New();
        self->m_ClipTargets = IndexedSet_New(IClippableClass());
        // Starts unset; RectMaskOnEnable raises it before the mask registers for clipping.
        self->m_ShouldRecalculateClipRects = false;
        self->m_Clippers = static_cast<managed::ListObject*>(managed::ObjectNew(g_RectMaskList));
        self->m_Corners = NewCorners();
    }

    Rect RectMask2D_get_canvasRect(RectMask2D* self)
    {
        return RectangularVertexClipper_GetCanvasRect(self->m_VertexClipper, RectMask2D_get_rectTransform(self), RectMask2D_get_Canvas(self));
    }

    RectTransform* RectMask2D_get_rectTransform(RectMask2D* self)
    {
        // Looked up once and then kept. The class is declared to require a RectTransform, so the
        // lookup has one to find.
        if (self->m_RectTransform == nullptr)
            self->m_RectTransform = Component_GetComponent<RectTransform>(self);
        return self->m_RectTransform;
    }

    Canvas* RectMask2D_get_Canvas(RectMask2D* self)
    {
        // A destroyed canvas counts as missing and starts a new search. When the search finds
        // none, null is stored and the next call searches again.
        if (!Alive(self->m_Canvas))
        {
            managed::Class* canvasClass = managed::ClassOf<Canvas>();
            managed::ListObject* list = ListPool_Get(canvasClass);
            Component_GetComponentsInParent<Canvas>(self, false, list);
            // The search goes from the object upwards, so the last entry is the outermost canvas.
            // It has to be read before the list returns to the pool, where it may be reused.
            self->m_Canvas = list->m_Size > 0 ? ListItem<Canvas*>(list, list->m_Size - 1) : nullptr;
            ListPool_Release(canvasClass, list);
        }
        return self->m_Canvas;
    }

    Rect RectMask2D_get_rootCanvasRect(RectMask2D* self)
    {
        // The root canvas's own rect: what a screen-space canvas shows. (The mask's rect in that
        // space would always overlap the mask's clip rect, so nothing would ever be culled by it.)
        Canvas* canvas = RectMask2D_get_Canvas(self);
        if (!Alive(canvas))
        {
            // Without a canvas the mask's own world corners are used unconverted.
            // RectMask2D_PerformClipping does not get this far in that case, as it returns first.
            RectTransform_GetWorldCorners(RectMask2D_get_rectTransform(self), self->m_Corners);
            return CornerRect(self->m_Corners, nullptr);
        }
        Canvas* root = Canvas_get_rootCanvas(canvas);
        // Reuses the mask's scratch array, which CornerRect then converts to the root canvas's
        // local space.
        RectTransform_GetWorldCorners(Component_GetComponent<RectTransform>(root), self->m_Corners);
        return CornerRect(self->m_Corners, Component_get_transform(root));
    }

    bool RectMask2D_IsRaycastLocationValid(RectMask2D* self, Vector2 sp, Camera* eventCamera)
    {
        // A disabled mask filters nothing, so the point counts as valid wherever it lies. An
        // active one accepts only points inside its rect.
        if (!Behaviour_get_isActiveAndEnabled(self))
            return true;
        return RectTransformUtility_RectangleContainsScreenPoint(RectMask2D_get_rectTransform(self), sp, eventCamera);
    }

    void RectMask2D_AddClippable(RectMask2D* self, managed::Object* clippable)
    {
        if (clippable == nullptr)
            return;
        // The set keeps one entry per object, so adding it twice is harmless. The force flag
        // matters because a newcomer has not received the clip rect yet, and an unchanged rect
        // would otherwise not be sent again.
        self->m_ShouldRecalculateClipRects = true;
        (void)IndexedSet_AddUnique(self->m_ClipTargets, clippable);
        self->m_ForceClip = true;
    }

    void RectMask2D_RemoveClippable(RectMask2D* self, managed::Object* clippable)
    {
        if (clippable == nullptr)
            return;
        self->m_ShouldRecalculateClipRects = true;
        // Clipping is switched off on the target itself, because once it has left the set later
        // passes no longer reach it.
        IClippable_SetClipRect(clippable, Rect{0.0f, 0.0f, 0.0f, 0.0f}, false);
        (void)IndexedSet_Remove(self->m_ClipTargets, clippable);
        self->m_ForceClip = true;
    }

    void RectMask2D_PerformClipping(RectMask2D* self)
    {
        Canvas* canvas = RectMask2D_get_Canvas(self);
        // Returns before a flag is reset, so a pending recalculation or forced clip waits for the
        // next pass that has a canvas.
        if (!Alive(canvas))
            return;
        // Collecting the masks is repeated only after a change that could alter them. Their rects
        // are measured afresh in every pass, so a moving mask needs no flag.
        if (self->m_ShouldRecalculateClipRects)
        {
            MaskUtilities_GetRectMasksForClip(self, self->m_Clippers);
            self->m_ShouldRecalculateClipRects = false;
        }
        bool validRect = true;
        const Rect clipRect = Clipping_FindCullAndClipWorldRect(self->m_Clippers, validRect);
        const int32_t rootMode = Canvas_get_renderMode(Canvas_get_rootCanvas(canvas));
        bool maskIsCulled = false;
        // The comparison with the root canvas's rect is left out in world space, where that rect
        // does not limit what a camera sees.
        if (rootMode != int32_t(RenderMode::WorldSpace))
        {
            // The overlap test takes a pointer, so it gets a copy and clipRect stays constant. The
            // last argument lets rects with negative sizes count too.
            Rect clip = clipRect;
            maskIsCulled = !Rect_OverlapsInverse(&clip, RectMask2D_get_rootCanvasRect(self), true);
        }
        // Compared with the rect stored at the end of the previous pass, so a still scene can skip
        // most of the work below.
        const bool clipRectChanged = !Rect_op_Equality(clipRect, self->m_LastClipRectCanvasSpace);
        const bool forceClip = self->m_ForceClip;
        managed::Class* maskableClass = MaskableGraphicClass();
        IndexedSet* targets = self->m_ClipTargets;
        for (int32_t i = 0; i < IndexedSet_get_Count(targets); ++i)
        {
            managed::Object* target = IndexedSet_get_Item(targets, i);
            // Sent when the rect changed, or when a target was added or removed since the last
            // pass. This happens even if the mask itself is culled.
            if (clipRectChanged || forceClip)
                IClippable_SetClipRect(target, clipRect, validRect);
            if (managed::ObjectIsInstanceOf(target, maskableClass))
            {
                auto* graphic = static_cast<MaskableGraphic*>(target);
                // A graphic that has not moved under an unchanged rect keeps its earlier cull
                // result. Targets that are not maskable graphics offer no such movement test and
                // are culled in every pass.
                if (!clipRectChanged && !CanvasRenderer_get_hasMoved(Graphic_get_canvasRenderer(graphic)))
                    continue;
            }
            // With the mask off the root canvas, the targets get an empty rect marked invalid in
            // place of the real one.
            if (maskIsCulled)
                IClippable_Cull(target, Rect{0.0f, 0.0f, 0.0f, 0.0f}, false);
            else
                IClippable_Cull(target, clipRect, validRect);
        }
        // Stored after the loop, as the basis for the next pass's change test.
        self->m_LastClipRectCanvasSpace = clipRect;
        self->m_ForceClip = false;
    }

    Rect Clipping_FindCullAndClipWorldRect(managed::ListObject* rectMaskParents, bool& validRect)
    {
        // A null list counts as empty. Each mask's rect is worked out on demand by the callback,
        // and the combining step reports through validRect whether the result can be used.
        const int32_t count = rectMaskParents != nullptr ? rectMaskParents->m_Size : 0;
        return Clipping_CombineRects(
            count, [rectMaskParents](int32_t i) { return RectMask2D_get_canvasRect(ListItem<RectMask2D*>(rectMaskParents, i)); }, validRect);
    }
}

void DeclareUIRectMask2DClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    g_VertexClipper = DeclareClass<RectangularVertexClipper>(image, ns, "RectangularVertexClipper", nullptr, kClassPublic).Get();
    g_RectMask = DeclareClass<RectMask2D>(image, ns, "RectMask2D", ClassOf<UIBehaviour>()).Get();
    // Needs g_RectMask to be set already, since the list type is built with that class as its
    // argument.
    g_RectMaskList = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &g_RectMask, 1);
}

void DeclareUIRectMask2DMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    Class* corners = ArrayClassOf(ClassOf<Vector3>(), 1);
    // The managed type given to the target set's element and to the parameters of AddClippable and
    // RemoveClippable.
    Class* clippable = IClippableClass();

    ClassBuilder<RectangularVertexClipper> clipper(g_VertexClipper);
    clipper.FieldOf("m_WorldCorners", &RectangularVertexClipper::m_WorldCorners, TypeRef{corners}, kFieldPrivate | kFieldInitOnly);
    clipper.FieldOf("m_CanvasCorners", &RectangularVertexClipper::m_CanvasCorners, TypeRef{corners}, kFieldPrivate | kFieldInitOnly);
    clipper.InstanceMethod<&ClipperConstruct>(".ctor");
    clipper.InstanceMethod<&RectangularVertexClipper_GetCanvasRect>("GetCanvasRect");

    ClassBuilder<RectMask2D> mask(g_RectMask);
    mask.Attribute(DisallowMultipleComponentClass()).Attribute(ExecuteInEditModeClass());
    mask.Attribute(RequireComponentClass(), {AttributeArgument(ClassOf<RectTransform>())});
    mask.Implements(IClipperClass()).Implements(ICanvasRaycastFilterClass());
    // This field and the ones below are marked as not serialized: they are working state that the
    // constructor, the enable step and later passes fill again.
    mask.Field("m_VertexClipper", &RectMask2D::m_VertexClipper, kFieldPrivate | kFieldNotSerialized | kFieldInitOnly);
    mask.Field("m_RectTransform", &RectMask2D::m_RectTransform, kFieldPrivate | kFieldNotSerialized);
    mask.FieldOf("m_ClipTargets", &RectMask2D::m_ClipTargets, TypeRef{ClassInflate(IndexedSetDefinition(), &clippable, 1)},
                 kFieldPrivate | kFieldNotSerialized);
    mask.Field("m_ShouldRecalculateClipRects", &RectMask2D::m_ShouldRecalculateClipRects, kFieldPrivate | kFieldNotSerialized);
    mask.FieldOf("m_Clippers", &RectMask2D::m_Clippers, TypeRef{g_RectMaskList}, kFieldPrivate | kFieldNotSerialized);
    mask.Field("m_LastClipRectCanvasSpace", &RectMask2D::m_LastClipRectCanvasSpace, kFieldPrivate | kFieldNotSerialized);
    mask.Field("m_ForceClip", &RectMask2D::m_ForceClip, kFieldPrivate | kFieldNotSerialized);
    mask.Field("m_Canvas", &RectMask2D::m_Canvas, kFieldPrivate | kFieldNotSerialized);
    mask.FieldOf("m_Corners", &RectMask2D::m_Corners, TypeRef{corners}, kFieldPrivate | kFieldNotSerialized);
    mask.InstanceMethod<&RectMask2D_ctor>(".ctor");
    mask.InstanceMethod<&RectMask2D_get_canvasRect>("get_canvasRect");
    mask.InstanceMethod<&RectMask2D_get_rectTransform>("get_rectTransform");
    mask.InstanceMethod<&RectMask2D_get_Canvas>("get_Canvas", kMethodPrivate);
    mask.InstanceMethod<&RectMask2D_get_rootCanvasRect>("get_rootCanvasRect", kMethodPrivate);
    DeclareVirtual<&RectMaskOnEnable>(mask, "OnEnable");
    DeclareVirtual<&RectMaskOnDisable>(mask, "OnDisable");
    DeclareVirtual<&RectMask2D_IsRaycastLocationValid>(mask, "IsRaycastLocationValid");
    DeclareVirtual<&RectMask2D_PerformClipping>(mask, "PerformClipping");
    mask.InstanceMethod<&AddClippableThunk>("AddClippable").Param(0, clippable);
    mask.InstanceMethod<&RemoveClippableThunk>("RemoveClippable").Param(0, clippable);
    DeclareVirtual<&RectMaskOnTransformParentChanged>(mask, "OnTransformParentChanged");
    DeclareVirtual<&RectMaskOnCanvasHierarchyChanged>(mask, "OnCanvasHierarchyChanged");

    // Adds to a class found by name in the same image, so Clipping has to be declared before this
    // runs.
    ClassBuilder<void> clipping(ClassFromName(image, "VeltoEngine.UI", "Clipping"));
    clipping.Method<&FindThunk>("FindCullAndClipWorldRect").Param(0, g_RectMaskList);
}
