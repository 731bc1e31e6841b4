/*
 * Finds which graphics of one canvas lie under a pointer and appends them to a caller's list as
 * raycast results. The instance raycast rejects pointers on another display or outside the view,
 * may cast into the physics scene for a blocking distance, lets the static overload gather and
 * depth-sort the hits, then filters those by facing and distance. The static overload collects
 * into one scratch list shared by all raycasters and empties it before returning. The two
 * declaration functions at the end publish the class to the managed runtime; classes must be
 * declared before members, and both before a raycaster is constructed, because the constructor
 * needs the list class they set up.
 */
#include "ManagedApi/UI/GraphicRaycaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/RaycastMethodCache.h"
#include "ManagedApi/UI/UICollections.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        managed::Class* g_Raycaster = nullptr;
        // The closed List<Graphic> class, null until DeclareUIGraphicRaycasterMembers has run.
        managed::Class* g_GraphicList = nullptr;
        managed::ListObject* s_SortedGraphics = nullptr;  // List<Graphic>

        const Vector3 kForward{0.0f, 0.0f, 1.0f};
        // Stands for "nothing blocks": the later test distance >= hitDistance then lets ordinary
        // distances through.
        constexpr float kNoHit = std::numeric_limits<float>::max();

        // Creates the list on first use, because g_GraphicList is not yet set when this unit's
        // statics are initialised.
        managed::ListObject* SortedGraphics()
        {
            if (s_SortedGraphics == nullptr)
                s_SortedGraphics = static_cast<managed::ListObject*>(managed::ObjectNew(g_GraphicList));
            return s_SortedGraphics;
        }

        // The distance of the first record of a hit array (a RaycastHit[] or RaycastHit2D[]); false
        // for an empty or missing array.
        bool FirstHitDistance(managed::Object* hits, float& distance)
        {
            auto* array = static_cast<managed::Array*>(hits);
            if (array == nullptr || managed::ArrayGetLength(array) == 0)
                return false;
            managed::Class* hitClass = managed::ArrayGetElementClass(array);
            // Looked up by name, so one reader serves both the 3D and the 2D hit record wherever
            // each of them places the field.
            managed::Field* field = managed::ClassGetFieldFromName(hitClass, "m_Distance");
            if (field == nullptr)
                return false;
            const size_t size = size_t(managed::ClassArrayElementSize(hitClass));
            const auto* first = static_cast<const unsigned char*>(managed::ArrayElementAddress(array, size, 0));
            // Field offsets count from the start of a boxed object, while array elements are
            // stored without the object header, so the header size is taken off. With a 16-byte
            // header and a field offset of 44, the float is read 28 bytes into the element.
            std::memcpy(&distance, first + (managed::FieldGetOffset(field) - int32_t(sizeof(managed::Object))), sizeof distance);
            return true;
        }
        // Runs an all-hits query (ray, distance, mask) and reads its first hit's distance.
        bool CastAll(managed::Delegate* query, Ray ray, float distance, int32_t mask, float& hitDistance)
        {
            // Pointers to the arguments, in the order of the delegate's parameters.
            void* args[] = {&ray, &distance, &mask};
            managed::Object* exception = nullptr;
            managed::Object* hits = managed::DelegateInvoke(query, args, &exception);
            // The invoke hands a managed exception back through the pointer; raising it again here
            // passes it on to the caller instead of treating the failed query as a miss.
            if (exception != nullptr)
                managed::RaiseException(exception);
            return FirstHitDistance(hits, hitDistance);
        }

        bool IsOverlay(Canvas* canvas) { return Canvas_get_renderMode(canvas) == int32_t(RenderMode::ScreenSpaceOverlay); }

        // The list arrives as a plain managed object because its closed generic type is given to
        // the runtime separately, through Param in the member declaration. The cast itself checks
        // nothing.
        void RaycastThunk(GraphicRaycaster* self, PointerEventData* eventData, managed::Object* results)
        {
            GraphicRaycaster_Raycast(self, eventData, static_cast<managed::ListObject*>(results));
        }
        void StaticRaycastThunk(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition, managed::Object* foundGraphics, managed::Object* results)
        {
            GraphicRaycaster_Raycast(canvas, eventCamera, pointerPosition, static_cast<IndexedSet*>(foundGraphics),
                                     static_cast<managed::ListObject*>(results));
        }
    }

    managed::Class* GraphicRaycasterClass() { return g_Raycaster; }

    void GraphicRaycaster_ctor(GraphicRaycaster* self)
    {
        self->m_IgnoreReversedGraphics = true;
        self->m_BlockingObjects = BlockingObjects::None;
        // All 32 bits set, so every layer can block; the raycast passes it on as the int32 value
        // -1.
        self->m_BlockingMask = LayerMask{0xFFFFFFFFu};
        self->m_RaycastResults = static_cast<managed::ListObject*>(managed::ObjectNew(g_GraphicList));
    }

    Canvas* GraphicRaycaster_get_canvas(GraphicRaycaster* self)
    {
        // Looks the canvas up again when the cached one is null or destroyed. The result can still
        // be null if the object has no canvas, which the raycast tests for.
        if (!Alive(self->m_Canvas))
            self->m_Canvas = Component_GetComponent<Canvas>(self);
        return self->m_Canvas;
    }

    bool GraphicRaycaster_get_ignoreReversedGraphics(GraphicRaycaster* self) { return self->m_IgnoreReversedGraphics; }
    void GraphicRaycaster_set_ignoreReversedGraphics(GraphicRaycaster* self, bool value) { self->m_IgnoreReversedGraphics = value; }
    BlockingObjects GraphicRaycaster_get_blockingObjects(GraphicRaycaster* self) { return self->m_BlockingObjects; }
    void GraphicRaycaster_set_blockingObjects(GraphicRaycaster* self, BlockingObjects value) { self->m_BlockingObjects = value; }

    // An overlay canvas competes with its sorting order. The other render modes return the
    // smallest int32, so they never rank above an overlay canvas.
    int32_t GraphicRaycaster_get_sortOrderPriority(GraphicRaycaster* self)
    {
        Canvas* canvas = GraphicRaycaster_get_canvas(self);
        return IsOverlay(canvas) ? Canvas_get_sortingOrder(canvas) : std::numeric_limits<int32_t>::min();
    }

    int32_t GraphicRaycaster_get_renderOrderPriority(GraphicRaycaster* self)
    {
        Canvas* canvas = GraphicRaycaster_get_canvas(self);
        // The order is taken from the root canvas, so overlay canvases nested under one root
        // report the same value.
        return IsOverlay(canvas) ? Canvas_get_renderOrder(Canvas_get_rootCanvas(canvas)) : std::numeric_limits<int32_t>::min();
    }

    Camera* GraphicRaycaster_get_eventCamera(GraphicRaycaster* self)
    {
        Canvas* canvas = GraphicRaycaster_get_canvas(self);
        const int32_t mode = Canvas_get_renderMode(canvas);
        Camera* world = Canvas_get_worldCamera(canvas);
        // Null tells the callers to work in plain screen coordinates. A camera-space canvas
        // without a live camera is treated like an overlay one; a world-space canvas falls through
        // to the main camera instead.
        if (mode == int32_t(RenderMode::ScreenSpaceOverlay) || (mode == int32_t(RenderMode::ScreenSpaceCamera) && !Alive(world)))
            return nullptr;
        return Alive(world) ? world : Camera_get_main();
    }

    // Appends to resultAppendList and never clears it, so results of several raycasters can gather
    // in one list. An early return leaves the list as it was.
    void GraphicRaycaster_Raycast(GraphicRaycaster* self, PointerEventData* eventData, managed::ListObject* resultAppendList)
    {
        Canvas* canvas = GraphicRaycaster_get_canvas(self);
        if (!Alive(canvas))
            return;
        IndexedSet* graphics = GraphicRegistry_GetGraphicsForCanvas(canvas);
        if (graphics == nullptr || IndexedSet_get_Count(graphics) == 0)
            return;
        Camera* camera = BaseRaycaster_get_eventCamera(self);
        const bool hasCamera = Alive(camera);
        const bool overlay = IsOverlay(canvas);
        // A canvas drawn through a camera appears on that camera's display, so its own target
        // display counts only for overlay or when there is no camera.
        const int32_t displayIndex = overlay || !hasCamera ? Canvas_get_targetDisplay(canvas) : Camera_get_targetDisplay(camera);

        Vector3 eventPosition = Display_RelativeMouseAt(Vector3{eventData->position.x, eventData->position.y, 0.0f});
        // In a non-zero answer, z is the index of the display under the pointer: (200, 100, 0) is
        // rejected for a canvas on display 1. An all-zero answer means no per-display position is
        // available, so the raw event position is used and the display is not compared.
        if (eventPosition.x != 0.0f || eventPosition.y != 0.0f || eventPosition.z != 0.0f)
        {
            if (int32_t(eventPosition.z) != displayIndex)
                return;
        }
        else
            eventPosition = Vector3{eventData->position.x, eventData->position.y, 0.0f};

        Vector2 viewport;
        if (!hasCamera)
        {
            float w = float(Screen_get_width());
            float h = float(Screen_get_height());
            managed::Array* displays = Display_get_displays();
            // Display 0 and indices outside the array keep the main screen's size. The pointer is
            // then scaled to 0..1 by the chosen size: x = 960 on a width of 1920 gives 0.5.
            if (displayIndex > 0 && displays != nullptr && size_t(displayIndex) < managed::ArrayGetLength(displays))
            {
                Display* display = displays->Elements<Display*>()[displayIndex];
                w = float(Display_get_systemWidth(display));
                h = float(Display_get_systemHeight(display));
            }
            viewport = Vector2{eventPosition.x / w, eventPosition.y / h};
        }
        else
        {
            const Vector3 point = Camera_ScreenToViewportPoint(camera, eventPosition);
            viewport = Vector2{point.x, point.y};
        }
        // Both borders count as inside, so exactly 0 and exactly 1 pass.
        if (viewport.x < 0.0f || viewport.x > 1.0f || viewport.y < 0.0f || viewport.y > 1.0f)
            return;

        float hitDistance = kNoHit;
        Ray ray{};
        if (hasCamera)
            ray = Camera_ScreenPointToRay(camera, eventPosition);
        // An overlay canvas skips the physics casts, so scene objects do not block it.
        if (!overlay && self->m_BlockingObjects != BlockingObjects::None)
        {
            float castDistance = 100.0f;
            // The more the ray leans away from the z axis, the longer the cast: near 0.3, far 1000
            // and a direction z of 0.5 give 999.7 / 0.5 = 1999.4. A z close to zero gives an
            // infinite length rather than a division by it.
            if (hasCamera)
                castDistance = Mathf_Approximately(ray.direction.z, 0.0f)
                                   ? std::numeric_limits<float>::infinity()
                                   : std::fabs((Camera_get_farClipPlane(camera) - Camera_get_nearClipPlane(camera)) / ray.direction.z);
            RaycastMethodCache* cache = RaycastMethodCache_GetInstance();
            const int32_t mask = int32_t(self->m_BlockingMask.m_Mask);
            const BlockingObjects blocking = self->m_BlockingObjects;
            float distance = 0.0f;
            // A null delegate in the cache skips the query, and a query without hits leaves
            // hitDistance unchanged.
            if ((blocking == BlockingObjects::ThreeD || blocking == BlockingObjects::All) && cache->raycast3D != nullptr &&
                cache->raycast3DAll != nullptr && CastAll(cache->raycast3DAll, ray, castDistance, mask, distance))
                hitDistance = distance;
            if ((blocking == BlockingObjects::TwoD || blocking == BlockingObjects::All) && cache->raycast2D != nullptr &&
                cache->getRayIntersectionAll != nullptr && CastAll(cache->getRayIntersectionAll, ray, castDistance, mask, distance))
                hitDistance = distance;
        }

        managed::ListObject* hits = self->m_RaycastResults;
        // The list is kept between calls and the static overload only appends, so hits of the
        // previous raycast must go first.
        managed::ListClearRaw(hits);
        const Vector2 pointer{eventPosition.x, eventPosition.y};
        GraphicRaycaster_Raycast(canvas, camera, pointer, graphics, hits);

        // The direction a graphic must share to count as facing the viewer: the camera's forward
        // axis, or world +z without a camera.
        const Vector3 reference = hasCamera ? Quaternion_op_MultiplyVector(Transform_get_rotation(Component_get_transform(camera)), kForward) : kForward;
        for (int32_t i = 0; i < hits->m_Size; ++i)
        {
            Graphic* graphic = ListItem<Graphic*>(hits, i);
            GameObject* go = Component_get_gameObject(graphic);
            Transform* t = GameObject_get_transform(go);
            if (self->m_IgnoreReversedGraphics)
            {
                const Vector3 direction = Quaternion_op_MultiplyVector(Transform_get_rotation(t), kForward);
                // A graphic turned by 60 degrees gives 0.5 and stays; one turned by 180 degrees
                // gives -1 and is dropped. Edge-on graphics, at 0, are dropped too.
                if (!(Vector3_Dot(reference, direction) > 0.0f))
                    continue;
            }
            float distance = 0.0f;
            if (hasCamera && !overlay)
            {
                const Vector3 forward = Transform_get_forward(t);
                // Where the ray meets the graphic's plane, measured along the ray. With the origin
                // at z = -10, direction (0, 0, 1) and an unrotated graphic at z = 0 this is 10 / 1
                // = 10. A negative value puts the plane behind the origin. Without a camera, or
                // for overlay, the distance stays 0.
                distance = Vector3_Dot(forward, Vector3_op_Subtraction(Transform_get_position(t), ray.origin)) / Vector3_Dot(forward, ray.direction);
                if (distance < 0.0f)
                    continue;
            }
            // With a blocker at 8, a graphic at 5 stays and one at 10 is dropped; so is one at
            // exactly 8.
            if (distance >= hitDistance)
                continue;
            RaycastResult result{};
            result.m_GameObject = go;
            result.module = self;
            result.distance = distance;
            result.screenPosition = pointer;
            // The position in the shared result list, so entries already there count: the first
            // hit appended to a list of three gets index 3.
            result.index = float(resultAppendList->m_Size);
            result.depth = Graphic_get_depth(graphic);
            result.sortingLayer = Canvas_get_sortingLayerID(canvas);
            result.sortingOrder = Canvas_get_sortingOrder(canvas);
            managed::ListAddRaw(resultAppendList, &result);
        }
    }

    // Appends the hit graphics to results, highest depth first, without clearing results. It
    // relies on the scratch list being empty on entry, which the clear at the end provides.
    void GraphicRaycaster_Raycast(Canvas*, Camera* eventCamera, Vector2 pointerPosition, IndexedSet* foundGraphics, managed::ListObject* results)
    {
        managed::ListObject* sorted = SortedGraphics();
        const bool hasCamera = Alive(eventCamera);
        const int32_t count = IndexedSet_get_Count(foundGraphics);
        for (int32_t i = 0; i < count; ++i)
        {
            auto* graphic = static_cast<Graphic*>(IndexedSet_get_Item(foundGraphics, i));
            // Depth -1 marks a graphic its canvas has not placed, so it cannot be seen or hit.
            if (Graphic_get_depth(graphic) == -1 || !Graphic_get_raycastTarget(graphic) || CanvasRenderer_get_cull(Graphic_get_canvasRenderer(graphic)))
                continue;
            RectTransform* rect = Graphic_get_rectTransform(graphic);
            if (!RectTransformUtility_RectangleContainsScreenPoint(rect, pointerPosition, eventCamera))
                continue;
            // Drops graphics whose transform position lies beyond the camera's far plane; the rest
            // of the rectangle is not considered.
            if (hasCamera && Camera_WorldToScreenPoint(eventCamera, Transform_get_position(rect)).z > Camera_get_farClipPlane(eventCamera))
                continue;
            // Comes last because it consults the hit filters on the object and its parents, which
            // is needed only for graphics that passed the tests above.
            if (Graphic_Raycast(graphic, pointerPosition, eventCamera))
                managed::ListAddRaw(sorted, &graphic);
        }
        // Highest depth first (graphics of one depth keep their order).
        Graphic** items = sorted->m_Size > 0 ? sorted->m_Items->Elements<Graphic*>() : nullptr;
        // An insertion sort in place, run once collecting is done, since adding to the list could
        // replace the array that items points into. Depths 2, 5, 5, 1 become 5, 5, 2, 1.
        for (int32_t i = 1; i < sorted->m_Size; ++i)
        {
            Graphic* held = items[i];
            const int32_t depth = Graphic_get_depth(held);
            int32_t j = i;
            // The strict comparison stops at an equal depth, which keeps equal graphics in their
            // order; with <= they would be reversed.
            while (j > 0 && Graphic_get_depth(items[j - 1]) < depth)
            {
                items[j] = items[j - 1];
                --j;
            }
            items[j] = held;
        }
        for (int32_t i = 0; i < sorted->m_Size; ++i)
            managed::ListAddRaw(results, &items[i]);
        // Keeps these graphics from turning up in the next call, which may come from another
        // raycaster and canvas.
        managed::ListClearRaw(sorted);
    }
}

// The raycaster comes first because the enum is nested in it, and its base class must already be
// declared.
void DeclareUIGraphicRaycasterClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    g_Raycaster = DeclareClass<GraphicRaycaster>(image, "VeltoEngine.UI", "GraphicRaycaster", ClassOf<BaseRaycaster>()).Get();
    DeclareEnum<BlockingObjects>(image, "VeltoEngine.UI", "BlockingObjects", kClassNestedPublic | kClassSealed, g_Raycaster);
}

void DeclareUIGraphicRaycasterMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    (void)image;
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");
    Class* graphic = GraphicClass();
    // Must precede the field and parameter declarations below, which use this class as their type.
    g_GraphicList = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &graphic, 1);

    ClassBuilder<BlockingObjects> blocking(ClassOf<BlockingObjects>());
    // The order must follow the enum's values, as the index is cast to the constant: TwoD is 1,
    // ThreeD is 2.
    const char* names[] = {"None", "TwoD", "ThreeD", "All"};
    for (int32_t i = 0; i < 4; ++i)
        blocking.Constant(names[i], BlockingObjects(i), blocking.Get());

    ClassBuilder<GraphicRaycaster> raycaster(g_Raycaster);
    // The former name lets data saved under it still load into the field; the same holds for the
    // blocking objects below.
    raycaster.Field("m_IgnoreReversedGraphics", &GraphicRaycaster::m_IgnoreReversedGraphics, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"ignoreReversedGraphics"});
    raycaster.Field("m_BlockingObjects", &GraphicRaycaster::m_BlockingObjects, kFieldFamily)
        .Attribute(serializeField)
        .Attribute(formerly, {"blockingObjects"});
    raycaster.Field("m_BlockingMask", &GraphicRaycaster::m_BlockingMask, kFieldFamily).Attribute(serializeField);
    // Not serialized, as the getter finds the canvas again; the result list is likewise working
    // state, created by the constructor.
    raycaster.Field("m_Canvas", &GraphicRaycaster::m_Canvas, kFieldPrivate | kFieldNotSerialized);
    raycaster.FieldOf("m_RaycastResults", &GraphicRaycaster::m_RaycastResults, TypeRef{g_GraphicList}, kFieldPrivate | kFieldNotSerialized);
    // Binds the managed static field to the C++ variable, so both sides use the same list.
    raycaster.StaticFieldOf("s_SortedGraphics", &s_SortedGraphics, TypeRef{g_GraphicList}, kFieldPrivate);
    raycaster.InstanceMethod<&GraphicRaycaster_ctor>(".ctor");
    DeclareVirtual<&GraphicRaycaster_get_sortOrderPriority>(raycaster, "get_sortOrderPriority");
    DeclareVirtual<&GraphicRaycaster_get_renderOrderPriority>(raycaster, "get_renderOrderPriority");
    raycaster.InstanceMethod<&GraphicRaycaster_get_ignoreReversedGraphics>("get_ignoreReversedGraphics");
    raycaster.InstanceMethod<&GraphicRaycaster_set_ignoreReversedGraphics>("set_ignoreReversedGraphics");
    raycaster.InstanceMethod<&GraphicRaycaster_get_blockingObjects>("get_blockingObjects");
    raycaster.InstanceMethod<&GraphicRaycaster_set_blockingObjects>("set_blockingObjects");
    // Parameter indices do not count self: 1 is the result list, after the event data at 0.
    DeclareVirtual<&RaycastThunk>(raycaster, "Raycast").Param(1, RaycastResultListClass());
    raycaster.InstanceMethod<&GraphicRaycaster_get_canvas>("get_canvas", kMethodPrivate);
    DeclareVirtual<&GraphicRaycaster_get_eventCamera>(raycaster, "get_eventCamera");
    // Shares the name of the public method and differs by its parameters. Being static it counts
    // from the canvas at 0, so 3 is the set of graphics and 4 the output list.
    raycaster.Method<&StaticRaycastThunk>("Raycast", kMethodPrivate | kMethodStatic).Param(3, ClassInflate(IndexedSetDefinition(), &graphic, 1)).Param(4, g_GraphicList);
}
