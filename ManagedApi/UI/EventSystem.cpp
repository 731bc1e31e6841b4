/*
 * Keeps the registry of enabled raycasters and the list of enabled event systems, casts pointer
 * positions into 3D and 2D physics, ranks the hits, and picks and runs the input module of the
 * current event system. A raycaster enters the registry on enable; EventSystem_RaycastAll asks the
 * active ones through the virtual Raycast, which append to one shared list, and then orders that
 * list with EventSystem_RaycastComparer. The first entry of the event system list is the current
 * one, and EventSystem_Update does nothing for the others. The rest exposes these functions to the
 * managed side: DeclareUIEventSystemClasses has to run before DeclareUIEventSystemMembers, which
 * uses its list classes and creates the two static lists that the enable and disable handlers
 * need.
 */
#include "ManagedApi/UI/EventSystem.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/InputModules.h"
#include "ManagedApi/UI/RaycastMethodCache.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // Closed List classes, null until the declare functions fill them. g_ModuleList is filled
        // in the members pass, the other three in the classes pass; EventSystem_ctor needs
        // g_ModuleList, so no event system can be constructed before both have run.
        managed::Class* g_RaycasterList = nullptr;
        managed::Class* g_EventSystemList = nullptr;
        managed::Class* g_ModuleList = nullptr;
        managed::Class* g_ResultList = nullptr;
        // The base class's virtual methods, used as keys for CallVirtual. Calling through them
        // lets a derived raycaster's override answer, even when the call comes from C++ code in
        // this file.
        managed::Method* g_Raycast = nullptr;
        managed::Method* g_EventCamera = nullptr;
        managed::Method* g_SortOrderPriority = nullptr;
        managed::Method* g_RenderOrderPriority = nullptr;

        // Static state (roots of the collector): the registry and the enabled event systems.
        managed::ListObject* s_Raycasters = nullptr;
        // Order carries meaning here: item 0 is the current event system, and the next one takes
        // over when it is removed.
        managed::ListObject* s_EventSystems = nullptr;

        // Has no state of its own. It only gives DeclareClass a C++ type to attach the managed
        // static class to; the data lives in s_Raycasters.
        class RaycasterManagerClass : public managed::Object
        {
        };


        // Compares pointers and makes no Alive check, so an entry whose object is no longer alive
        // can still be found and removed. Gives the first match, or -1 when there is none.
        int32_t IndexOfReference(managed::ListObject* list, managed::Object* item)
        {
            for (int32_t i = 0; i < list->m_Size; ++i)
                if (ListItem<managed::Object*>(list, i) == item)
                    return i;
            return -1;
        }

        // Drops the first match and keeps the order of the rest. An item that is not in the list
        // is ignored, so a disable without a matching enable does no harm to the list.
        void RemoveReference(managed::ListObject* list, managed::Object* item)
        {
            const int32_t index = IndexOfReference(list, item);
            if (index >= 0)
                managed::ListRemoveAtRaw(list, index);
        }

        // ---- BaseRaycaster ----
        int32_t PriorityOwn(BaseRaycaster*) { return 0; }
        // Default for both the sort order and the render order priority. With the smallest int a
        // raycaster that does not override them ranks behind one that reports a greater number,
        // and two such raycasters tie, so the comparer moves on to its next key.
        int32_t LowestPriority(BaseRaycaster*) { return std::numeric_limits<int32_t>::min(); }
        // Reads the camera and the priorities through the virtual getters, so the text shows what
        // a derived raycaster really answers.
        managed::String* RaycasterToString(BaseRaycaster* self)
        {
            const std::string text = "Name: " + ObjectText(Component_get_gameObject(self)) + "\n" + "eventCamera: " +
                                     ObjectText(BaseRaycaster_get_eventCamera(self)) + "\n" + "sortOrderPriority: " +
                                     std::to_string(BaseRaycaster_get_sortOrderPriority(self)) + "\n" + "renderOrderPriority: " +
                                     std::to_string(BaseRaycaster_get_renderOrderPriority(self));
            return managed::StringNew(text.c_str());
        }

        // ---- PhysicsRaycaster ----
        Camera* PhysicsEventCamera(PhysicsRaycaster* self)
        {
            // Caches the camera on the raycaster's own object. A cached camera that is no longer
            // alive fails the test and is looked up again.
            if (!Alive(self->m_EventCamera))
                self->m_EventCamera = Component_GetComponent<Camera>(self);
            // The main camera is returned but not stored, so a camera added to this object later
            // is still picked up, and a change of main camera is followed.
            return Alive(self->m_EventCamera) ? self->m_EventCamera : Camera_get_main();
        }
        // The camera's depth cut toward zero, so 1.9 gives 1 and -0.5 gives 0; without a camera it
        // is 16777215. The comparer does not use this value: it reads the float depth from the
        // camera itself.
        int32_t PhysicsDepthOwn(PhysicsRaycaster* self)
        {
            Camera* camera = BaseRaycaster_get_eventCamera(self);
            return Alive(camera) ? int32_t(Camera_get_depth(camera)) : 0xFFFFFF;
        }
        LayerMask PhysicsGetEventMask(PhysicsRaycaster* self) { return self->m_EventMask; }
        void PhysicsSetEventMask(PhysicsRaycaster* self, LayerMask value) { self->m_EventMask = value; }
        int32_t PhysicsGetMaxRayIntersections(PhysicsRaycaster* self) { return self->m_MaxRayIntersections; }
        void PhysicsSetMaxRayIntersections(PhysicsRaycaster* self, int32_t value) { self->m_MaxRayIntersections = value; }

        // Field offsets of a hit record class, in its unboxed form.
        int32_t UnboxedOffset(managed::Class* klass, const char* field)
        {
            // FieldGetOffset counts from the start of a boxed object, while array elements carry
            // no object header, so the header's size is taken off. With a header of 16 bytes, a
            // field at 24 lies 8 bytes into the element. A missing field gives -1, which
            // HitArray::Usable rejects.
            managed::Field* found = managed::ClassGetFieldFromName(klass, field);
            return found != nullptr ? managed::FieldGetOffset(found) - int32_t(sizeof(managed::Object)) : -1;
        }

        // The hit records of an array and where their fields are.
        struct HitArray
        {
            managed::Array* array = nullptr;
            managed::Class* klass = nullptr;
            size_t size = 0;
            int32_t distance = -1, point = -1, normal = -1;
            managed::Method* collider = nullptr;

            // Finds the layout by field name in the array's own element class instead of mirroring
            // the record in C++, so one reader serves both the 3D and the 2D hit class. A null
            // array keeps the defaults, and Usable then answers false.
            explicit HitArray(managed::Array* hits) : array(hits)
            {
                if (hits == nullptr)
                    return;
                klass = managed::ArrayGetElementClass(hits);
                size = size_t(managed::ClassArrayElementSize(klass));
                distance = UnboxedOffset(klass, "m_Distance");
                point = UnboxedOffset(klass, "m_Point");
                normal = UnboxedOffset(klass, "m_Normal");
                collider = managed::ClassGetMethodFromName(klass, "get_collider", 0);
            }
            // Has to hold before any record is read: an offset of -1 would address the byte before
            // the element, and GameObjectOf invokes the collider getter without a null test.
            bool Usable() const { return array != nullptr && distance >= 0 && point >= 0 && normal >= 0 && collider != nullptr; }
            // Does not check the index. Callers stay below the count from CastRay, which is never
            // more than the array's length.
            unsigned char* At(size_t i) const { return static_cast<unsigned char*>(managed::ArrayElementAddress(array, size, i)); }
            float Distance(size_t i) const
            {
                float value;
                // Copied bytewise because the record is only known as raw memory at a computed
                // offset; a cast pointer would break the aliasing rules.
                std::memcpy(&value, At(i) + distance, sizeof value);
                return value;
            }
            template <class V>
            V Read(size_t i, int32_t offset) const
            {
                // V has to match the field's real type, since its size decides how many bytes are
                // read: point and normal are read as Vector3 from 3D hits and as Vector2 from 2D
                // hits.
                V value;
                std::memcpy(&value, At(i) + offset, sizeof value);
                return value;
            }
            GameObject* GameObjectOf(size_t i) const
            {
                // The getter belongs to a value type, so the element's address itself serves as
                // the receiver and no boxing is needed. An exception or a collider that is not
                // alive turns into null; the callers still append the hit, with no game object.
                managed::Object* exception = nullptr;
                auto* component = static_cast<Component*>(managed::RuntimeInvoke(collider, At(i), nullptr, &exception));
                return exception == nullptr && Alive(component) ? Component_get_gameObject(component) : nullptr;
            }
            // Sorts the first count records by ascending distance (insertion: the records are few).
            void SortByDistance(size_t count) const
            {
                // Holds the record being moved, whose size is known only at run time. A record
                // larger than this buffer leaves the array in the order the query gave.
                alignas(16) unsigned char held[256];
                if (size > sizeof held)
                    return;
                for (size_t i = 1; i < count; ++i)
                {
                    std::memcpy(held, At(i), size);
                    float key;
                    std::memcpy(&key, held + distance, sizeof key);
                    size_t j = i;
                    // Larger distances move up one place until the held record fits. Distances 5,
                    // 2, 3 become 2, 5, 3 and then 2, 3, 5. The strict comparison keeps records of
                    // equal distance in their order.
                    while (j > 0 && Distance(j - 1) > key)
                    {
                        std::memcpy(At(j), At(j - 1), size);
                        --j;
                    }
                    std::memcpy(At(j), held, size);
                }
            }
        };

        // ListAddRaw takes the address of the element, here the struct itself. For lists of
        // references the element is the pointer, which is why the other callers pass the address
        // of a pointer variable.
        void AppendResult(managed::ListObject* results, const RaycastResult& result) { managed::ListAddRaw(results, &result); }

        // The queries of one kind of physics: the all-hits query and the buffer query, and where
        // the buffer's hit class lives.
        struct PhysicsQueries
        {
            // Invoked with ray, distance and mask; returns a new array of hits, or null, which
            // counts as no hits.
            managed::Delegate* all;
            // Invoked with ray, buffer, distance and mask; fills the buffer and returns the number
            // of hits as a boxed int.
            managed::Delegate* intoBuffer;
            // Image and class name are needed only when CastRay has to create a buffer.
            const char* imageName;
            const char* hitClassName;
        };

        // Casts the ray through the all-hits query (maximum 0; its array becomes the buffer) or the
        // buffer query (the buffer remade when the maximum changed). The hit count, never past the
        // buffer's length; false when the query is missing.
        bool CastRay(PhysicsRaycaster* self, const PhysicsQueries& queries, Ray ray, float distance, int32_t mask, managed::Array*& buffer,
                     size_t& count)
        {
            // Reset first, so that a return of false also leaves the caller with no hits.
            count = 0;
            managed::Object* exception = nullptr;
            if (self->m_MaxRayIntersections == 0)
            {
                if (queries.all == nullptr)
                    return false;
                // Value arguments go in by address. In the buffer query below, the array is a
                // reference and is passed as it is.
                void* args[] = {&ray, &distance, &mask};
                // buffer is a reference to the raycaster's own field, so the result stays
                // reachable from the managed object while its records are read.
                buffer = static_cast<managed::Array*>(managed::DelegateInvoke(queries.all, args, &exception));
                // Passes an exception from the managed query on to the caller instead of treating
                // it as an empty result.
                if (exception != nullptr)
                    managed::RaiseException(exception);
                count = buffer != nullptr ? managed::ArrayGetLength(buffer) : 0;
                return true;
            }
            if (queries.intoBuffer == nullptr)
                return false;
            if (self->m_LastMaxRayIntersections != self->m_MaxRayIntersections || buffer == nullptr)
            {
                managed::Class* hitClass = managed::ClassFromName(managed::ImageFromName(queries.imageName), "VeltoEngine", queries.hitClassName);
                // A negative maximum cannot size an array, so it ends here as a failed cast, and
                // the raycaster adds no results.
                if (hitClass == nullptr || self->m_MaxRayIntersections < 0)
                    return false;
                buffer = managed::ArrayNew(hitClass, size_t(self->m_MaxRayIntersections));
                self->m_LastMaxRayIntersections = self->m_MaxRayIntersections;
            }
            void* args[] = {&ray, buffer, &distance, &mask};
            managed::Object* written = managed::DelegateInvoke(queries.intoBuffer, args, &exception);
            if (exception != nullptr)
                managed::RaiseException(exception);
            // A null return counts as zero hits, and a negative count is treated the same way
            // below.
            const int32_t hits = written != nullptr ? *static_cast<int32_t*>(managed::ObjectUnbox(written)) : 0;
            count = hits > 0 ? size_t(hits) : 0;
            // Bounds the count by the real array, because the loops over the hits index it without
            // further checks.
            if (count > managed::ArrayGetLength(buffer))
                count = managed::ArrayGetLength(buffer);
            return true;
        }

        // Takes the pointer through the camera's ray, the cast and the distance sort to one
        // RaycastResult per hit. Each missing step (no camera, pointer outside the view, no query,
        // unreadable records) returns early and leaves the shared list untouched.
        void PhysicsRaycastOwn(PhysicsRaycaster* self, PointerEventData* eventData, managed::ListObject* resultAppendList)
        {
            Camera* camera = BaseRaycaster_get_eventCamera(self);
            if (!Alive(camera))
                return;
            // A camera may cover just part of the screen. A pointer outside its pixel rect must
            // not hit what that camera shows, so this is tested before any ray is cast.
            Rect pixels = Camera_get_pixelRect(camera);
            if (!Rect_Contains(&pixels, eventData->position))
                return;
            Ray ray;
            float distance = 0;
            if (!PhysicsRaycaster_ComputeRayAndDistance(self, eventData, ray, distance))
                return;
            RaycastMethodCache* cache = RaycastMethodCache_GetInstance();
            const PhysicsQueries queries{cache->raycast3DAll, cache->getRaycastNonAlloc, "VeltoEngine.PhysicsModule.dll", "RaycastHit"};
            size_t count = 0;
            if (!CastRay(self, queries, ray, distance, PhysicsRaycaster_get_finalEventMask(self), self->m_Hits, count))
                return;
            const HitArray hits(self->m_Hits);
            if (count == 0 || !hits.Usable())
                return;
            // Sorted before appending, so that the index given to the hits below also rises with
            // distance.
            if (count > 1)
                hits.SortByDistance(count);
            for (size_t i = 0; i < count; ++i)
            {
                // Value-initialised, and sorting layer, sorting order and depth are not set for 3D
                // hits. Between two 3D hits of this raycaster the comparer therefore decides by
                // distance and then by index.
                RaycastResult result{};
                result.m_GameObject = hits.GameObjectOf(i);
                result.module = self;
                result.distance = hits.Distance(i);
                result.worldPosition = hits.Read<Vector3>(i, hits.point);
                result.worldNormal = hits.Read<Vector3>(i, hits.normal);
                result.screenPosition = eventData->position;
                // Position in the shared list, which counts the results of raycasters that ran
                // earlier: with 3 results already there, the first hit gets 3. The comparer uses
                // it as the last tie-break.
                result.index = float(resultAppendList->m_Size);
                AppendResult(resultAppendList, result);
            }
        }

        // Hits are appended in the order of the query. Their final order comes from the comparer,
        // which looks at the renderer's sorting layer and order before the distance.
        void Physics2DRaycastOwn(Physics2DRaycaster* self, PointerEventData* eventData, managed::ListObject* resultAppendList)
        {
            Camera* camera = BaseRaycaster_get_eventCamera(self);
            if (!Alive(camera))
                return;
            Ray ray;
            float distance = 0;
            if (!PhysicsRaycaster_ComputeRayAndDistance(self, eventData, ray, distance))
                return;
            RaycastMethodCache* cache = RaycastMethodCache_GetInstance();
            const PhysicsQueries queries{cache->getRayIntersectionAll, cache->getRayIntersectionAllNonAlloc, "VeltoEngine.Physics2DModule.dll",
                                         "RaycastHit2D"};
            size_t count = 0;
            if (!CastRay(self, queries, ray, distance, PhysicsRaycaster_get_finalEventMask(self), self->m_Hits2D, count))
                return;
            const HitArray hits(self->m_Hits2D);
            if (count == 0 || !hits.Usable())
                return;
            // The distance is measured from the camera's position to the hit point on the plane z
            // = 0. An eye at (0, 0, -12) and a point at (3, 4) give the root of 9 + 16 + 144,
            // which is 13.
            const Vector3 eye = Transform_get_position(Component_get_transform(camera));
            for (size_t i = 0; i < count; ++i)
            {
                RaycastResult result{};
                result.m_GameObject = hits.GameObjectOf(i);
                const Vector2 point = hits.Read<Vector2>(i, hits.point);
                const Vector2 normal = hits.Read<Vector2>(i, hits.normal);
                result.module = self;
                result.distance = Vector3_Distance(eye, Vector3{point.x, point.y, 0});
                result.worldPosition = Vector3{point.x, point.y, 0};
                result.worldNormal = Vector3{normal.x, normal.y, 0};
                result.screenPosition = eventData->position;
                result.index = float(resultAppendList->m_Size);
                // A hit without a living game object or without a renderer keeps the initial
                // sorting values, and is appended all the same.
                if (Alive(result.m_GameObject))
                {
                    // The first renderer component of the hit object gives the sorting values.
                    Renderer* renderer = GameObject_GetComponent<Renderer>(result.m_GameObject);
                    if (Alive(renderer))
                    {
                        result.sortingLayer = Renderer_get_sortingLayerID(renderer);
                        result.sortingOrder = Renderer_get_sortingOrder(renderer);
                    }
                }
                AppendResult(resultAppendList, result);
            }
        }

        // Registered as the constructor of both physics raycaster classes, so the 2D one starts
        // with the same mask and limits.
        void PhysicsRaycasterConstruct(PhysicsRaycaster* self) { PhysicsRaycaster_ctor(self); }

        // ---- EventSystem ----
        void EventSystemOnEnable(EventSystem* self)
        {
            UIBehaviour_Hook(self);
            // Appended at the end, so enabling a second event system does not take over from the
            // one that is already current.
            managed::ListAddRaw(s_EventSystems, &self);
        }

        // The old module is deactivated before the new one is activated, and the field changes
        // last: during both calls currentInputModule still reports the old module. A null module
        // just deactivates the old one.
        void ChangeEventModule(EventSystem* self, BaseInputModule* module)
        {
            if (Same(self->m_CurrentInputModule, module))
                return;
            if (Alive(self->m_CurrentInputModule))
                BaseInputModule_DeactivateModule(self->m_CurrentInputModule);
            if (Alive(module))
                BaseInputModule_ActivateModule(module);
            self->m_CurrentInputModule = module;
        }

        // The module is shut down while this system is still listed, so code reached from
        // DeactivateModule can still find it as the current one. Removal comes afterwards and
        // hands that role to the next system in the list.
        void EventSystemOnDisable(EventSystem* self)
        {
            if (Alive(self->m_CurrentInputModule))
            {
                BaseInputModule_DeactivateModule(self->m_CurrentInputModule);
                self->m_CurrentInputModule = nullptr;
            }
            RemoveReference(s_EventSystems, self);
            UIBehaviour_Hook(self);
        }

        // Updates all living modules, not just the current one, which lets an idle module gather
        // the input that makes it ask for activation. The size is read anew on each pass because a
        // module's update may change the list.
        void TickModules(EventSystem* self)
        {
            managed::ListObject* modules = self->m_SystemInputModules;
            for (int32_t i = 0; i < modules->m_Size; ++i)
            {
                auto* module = ListItem<BaseInputModule*>(modules, i);
                if (Alive(module))
                    BaseInputModule_UpdateModule(module);
            }
        }

        managed::String* EventSystemToString(EventSystem* self)
        {
            // A selected object that is no longer alive is passed on as null rather than as a
            // stale reference.
            std::string text = "<b>Selected:</b>" + ObjectText(Alive(self->m_CurrentSelected) ? self->m_CurrentSelected : nullptr) + "\n\n\n";
            text += Alive(self->m_CurrentInputModule) ? ObjectText(self->m_CurrentInputModule) : "No module";
            return managed::StringNew(text.c_str());
        }

        void SetSelectedOne(EventSystem* self, GameObject* selected) { EventSystem_SetSelectedGameObject(self, selected); }
        // Serves the managed overload without a parameter by asking for pointer id -1.
        bool IsPointerOverDefault(EventSystem* self) { return EventSystem_IsPointerOverGameObject(self, -1); }
        // Answers null whatever the state of the event system; no previous selection is recorded.
        GameObject* LastSelected(EventSystem*) { return nullptr; }
        void SetSendNavigationEvents(EventSystem* self, bool value) { self->m_sendNavigationEvents = value; }
        void SetPixelDragThreshold(EventSystem* self, int32_t value) { self->m_DragThreshold = value; }
        void SetFirstSelected(EventSystem* self, GameObject* value) { self->m_FirstSelected = value; }
        // The list is taken as a plain Object so that the binding can be built from the C++
        // signature; the declaration then names the real List type with Param(1, g_ResultList).
        // The two Raycast thunks below work the same way.
        void RaycastAllThunk(EventSystem* self, PointerEventData* eventData, managed::Object* results)
        {
            EventSystem_RaycastAll(self, eventData, static_cast<managed::ListObject*>(results));
        }
        void PhysicsRaycastThunk(PhysicsRaycaster* self, PointerEventData* eventData, managed::Object* results)
        {
            PhysicsRaycastOwn(self, eventData, static_cast<managed::ListObject*>(results));
        }
        void Physics2DRaycastThunk(Physics2DRaycaster* self, PointerEventData* eventData, managed::Object* results)
        {
            Physics2DRaycastOwn(self, eventData, static_cast<managed::ListObject*>(results));
        }
        bool ComputeRayThunk(PhysicsRaycaster* self, PointerEventData* eventData, Ray& ray, float& distance)
        {
            return PhysicsRaycaster_ComputeRayAndDistance(self, eventData, ray, distance);
        }
        // Returned as a plain Object for the same reason; Returns(g_RaycasterList) gives the
        // managed signature its type.
        managed::Object* GetRaycastersThunk() { return RaycasterManager_GetRaycasters(); }
    }

    // ---- Raycasters ----

    void BaseRaycaster_Raycast(BaseRaycaster* self, PointerEventData* eventData, managed::ListObject* resultAppendList)
    {
        CallVirtual<void>(g_Raycast, self, eventData, static_cast<managed::Object*>(resultAppendList));
    }
    Camera* BaseRaycaster_get_eventCamera(BaseRaycaster* self) { return CallVirtual<Camera*>(g_EventCamera, self); }
    int32_t BaseRaycaster_get_sortOrderPriority(BaseRaycaster* self) { return CallVirtual<int32_t>(g_SortOrderPriority, self); }
    int32_t BaseRaycaster_get_renderOrderPriority(BaseRaycaster* self) { return CallVirtual<int32_t>(g_RenderOrderPriority, self); }

    // Ties membership of the registry to the enabled state. OnDisable undoes the steps in reverse
    // order. A derived raycaster that overrides either has to call it, or RaycastAll will not find
    // the raycaster or will keep it listed.
    void BaseRaycaster_OnEnable(BaseRaycaster* self)
    {
        UIBehaviour_Hook(self);
        RaycasterManager_AddRaycaster(self);
    }
    void BaseRaycaster_OnDisable(BaseRaycaster* self)
    {
        RaycasterManager_RemoveRaycaster(self);
        UIBehaviour_Hook(self);
    }

    void RaycasterManager_AddRaycaster(BaseRaycaster* raycaster)
    {
        // Keeps each raycaster in the registry once. A second entry would make RaycastAll cast it
        // twice and report its hits double, and a single removal would leave one entry behind.
        if (IndexOfReference(s_Raycasters, raycaster) < 0)
            managed::ListAddRaw(s_Raycasters, &raycaster);
    }
    void RaycasterManager_RemoveRaycaster(BaseRaycaster* raycaster) { RemoveReference(s_Raycasters, raycaster); }
    // Hands out the live list, not a copy: a change made by the caller changes the registry that
    // RaycastAll walks.
    managed::ListObject* RaycasterManager_GetRaycasters() { return s_Raycasters; }

    void PhysicsRaycaster_ctor(PhysicsRaycaster* self)
    {
        self->m_EventCamera = nullptr;
        // All bits set, so the camera's culling mask alone limits the layers until a narrower mask
        // is assigned.
        self->m_EventMask = LayerMask{0xFFFFFFFFu};
        // Zero selects the all-hits query in CastRay; a positive value selects the buffer query
        // and is the length of its buffer.
        self->m_MaxRayIntersections = 0;
        self->m_LastMaxRayIntersections = 0;
        self->m_Hits = nullptr;
    }

    int32_t PhysicsRaycaster_get_depth(PhysicsRaycaster* self)
    {
        // Looked up once and kept for the life of the process, so the first call has to come after
        // DeclareUIEventSystemMembers has added get_depth.
        static managed::Method* depth = managed::ClassGetMethodFromName(managed::ClassOf<PhysicsRaycaster>(), "get_depth", 0);
        return CallVirtual<int32_t>(depth, self);
    }

    // Layers that the camera draws and the event mask admits: culling mask 0111 with event mask
    // 0101 gives 0101 in binary. Without a camera the result is -1, which is all bits set.
    int32_t PhysicsRaycaster_get_finalEventMask(PhysicsRaycaster* self)
    {
        Camera* camera = BaseRaycaster_get_eventCamera(self);
        return Alive(camera) ? Camera_get_cullingMask(camera) & int32_t(self->m_EventMask.m_Mask) : -1;
    }

    bool PhysicsRaycaster_ComputeRayAndDistance(PhysicsRaycaster* self, PointerEventData* eventData, Ray& ray, float& distanceToClipPlane)
    {
        Camera* camera = BaseRaycaster_get_eventCamera(self);
        if (!Alive(camera))
            return false;
        ray = Camera_ScreenPointToRay(camera, Vector3{eventData->position.x, eventData->position.y, 0});
        // The gap between the clip planes is stretched by the slant of the ray: near 1, far 101
        // and a direction z of -0.5 give 100 / 0.5 = 200. fabs removes the sign of a ray that runs
        // toward negative z. With z close to zero the division has no useful result, so the ray
        // gets infinite length.
        const float z = ray.direction.z;
        distanceToClipPlane = Mathf_Approximately(0.0f, z) ? std::numeric_limits<float>::infinity()
                                                           : std::fabs((Camera_get_farClipPlane(camera) - Camera_get_nearClipPlane(camera)) / z);
        return true;
    }

    // ---- EventSystem ----

    void EventSystem_ctor(EventSystem* self)
    {
        // Each event system owns its module list. It starts empty and is filled by
        // EventSystem_UpdateModules.
        self->m_SystemInputModules = static_cast<managed::ListObject*>(managed::ObjectNew(g_ModuleList));
        self->m_CurrentInputModule = nullptr;
        self->m_FirstSelected = nullptr;
        self->m_sendNavigationEvents = true;
        self->m_DragThreshold = 10;
        self->m_CurrentSelected = nullptr;
        self->m_HasFocus = true;
        self->m_SelectionGuard = false;
        self->m_DummyData = nullptr;
    }

    // The front of the list, or null while no event system is enabled.
    EventSystem* EventSystem_get_current() { return s_EventSystems->m_Size > 0 ? ListItem<EventSystem*>(s_EventSystems, 0) : nullptr; }

    void EventSystem_set_current(EventSystem* value)
    {
        // An event system that is not enabled is not in the list, so trying to make it current
        // changes nothing.
        const int32_t index = IndexOfReference(s_EventSystems, value);
        if (index < 0)
            return;
        managed::ListRemoveAtRaw(s_EventSystems, index);
        // Inserted at the front: the list moves up by one.
        managed::ListAddRaw(s_EventSystems, &value);
        // Fetched after the add, because adding to a List can replace its backing array. For [A,
        // B, C] and value B the list goes through [A, C] and [A, C, B]; the shift and the final
        // store make it [B, A, C].
        EventSystem** items = s_EventSystems->m_Items->Elements<EventSystem*>();
        for (int32_t i = s_EventSystems->m_Size - 1; i > 0; --i)
            items[i] = items[i - 1];
        items[0] = value;
    }

    BaseInputModule* EventSystem_get_currentInputModule(EventSystem* self) { return self->m_CurrentInputModule; }
    GameObject* EventSystem_get_currentSelectedGameObject(EventSystem* self) { return self->m_CurrentSelected; }
    bool EventSystem_get_isFocused(EventSystem* self) { return self->m_HasFocus; }
    bool EventSystem_get_alreadySelecting(EventSystem* self) { return self->m_SelectionGuard; }
    int32_t EventSystem_get_pixelDragThreshold(EventSystem* self) { return self->m_DragThreshold; }
    bool EventSystem_get_sendNavigationEvents(EventSystem* self) { return self->m_sendNavigationEvents; }
    GameObject* EventSystem_get_firstSelectedGameObject(EventSystem* self) { return self->m_FirstSelected; }

    void EventSystem_SetSelectedGameObject(EventSystem* self, GameObject* selected, BaseEventData* pointer)
    {
        RequireReceiver(self);
        // Select and deselect handlers run inside this method and may try to select something
        // themselves. Such a nested call is logged and dropped, since it would change the
        // selection between the two events of the outer call.
        if (self->m_SelectionGuard)
        {
            const std::string message = "Attempting to select " + ObjectText(selected) + " while already selecting an object.";
            Debug_LogErrorContext(managed::StringNew(message.c_str()), self);
            return;
        }
        self->m_SelectionGuard = true;
        // Selecting the object that is already selected sends no events. Otherwise the field
        // changes between the two calls: a Deselect handler still reads the old selection, a
        // Select handler the new one.
        if (!Same(selected, self->m_CurrentSelected))
        {
            (void)ExecuteEvents_Execute(self->m_CurrentSelected, pointer, EventTriggerType::Deselect);
            self->m_CurrentSelected = selected;
            (void)ExecuteEvents_Execute(self->m_CurrentSelected, pointer, EventTriggerType::Select);
        }
        // Cleared after both events have been delivered; from here on selection calls are accepted
        // again.
        self->m_SelectionGuard = false;
    }

    void EventSystem_SetSelectedGameObject(EventSystem* self, GameObject* selected)
    {
        RequireReceiver(self);
        // One event data object per event system, made on first use and then shared by the later
        // calls of this overload.
        if (self->m_DummyData == nullptr)
            self->m_DummyData = BaseEventData_New(self);
        EventSystem_SetSelectedGameObject(self, selected, self->m_DummyData);
    }

    // A negative answer puts lhs first. The keys run from camera depth, sort order and render
    // order priority (just for hits of different raycasters) over sorting layer, sorting order and
    // depth, where the higher value wins, to distance and index, where the lower wins. The first
    // key that differs decides.
    int32_t EventSystem_RaycastComparer(RaycastResult lhs, RaycastResult rhs)
    {
        if (!Same(lhs.module, rhs.module))
        {
            Camera* lhsCamera = Alive(lhs.module) ? BaseRaycaster_get_eventCamera(lhs.module) : nullptr;
            Camera* rhsCamera = Alive(rhs.module) ? BaseRaycaster_get_eventCamera(rhs.module) : nullptr;
            // Camera depth counts when both raycasters have a living camera. Depth 0 against depth
            // 1 returns 1, so the hit of the camera with depth 1 comes first; equal depths fall
            // through to the priorities.
            if (Alive(lhsCamera) && Alive(rhsCamera))
            {
                const float lhsDepth = Camera_get_depth(lhsCamera);
                const float rhsDepth = Camera_get_depth(rhsCamera);
                if (lhsDepth != rhsDepth)
                    return lhsDepth < rhsDepth ? 1 : -1;
            }
            // A raycaster that is no longer alive must not be called, so it gets the same lowest
            // value that the base class reports by default.
            const int32_t lhsSort = Alive(lhs.module) ? BaseRaycaster_get_sortOrderPriority(lhs.module) : std::numeric_limits<int32_t>::min();
            const int32_t rhsSort = Alive(rhs.module) ? BaseRaycaster_get_sortOrderPriority(rhs.module) : std::numeric_limits<int32_t>::min();
            if (lhsSort != rhsSort)
                return rhsSort > lhsSort ? 1 : -1;
            const int32_t lhsRender = Alive(lhs.module) ? BaseRaycaster_get_renderOrderPriority(lhs.module) : std::numeric_limits<int32_t>::min();
            const int32_t rhsRender = Alive(rhs.module) ? BaseRaycaster_get_renderOrderPriority(rhs.module) : std::numeric_limits<int32_t>::min();
            if (lhsRender != rhsRender)
                return rhsRender > lhsRender ? 1 : -1;
        }
        if (lhs.sortingLayer != rhs.sortingLayer)
        {
            // Layer ids merely identify a layer and say nothing about its rank, so they are
            // translated into layer values first. Two ids with the same value count as a tie.
            const int32_t lhsValue = SortingLayer_GetLayerValueFromID(lhs.sortingLayer);
            const int32_t rhsValue = SortingLayer_GetLayerValueFromID(rhs.sortingLayer);
            if (lhsValue != rhsValue)
                return rhsValue > lhsValue ? 1 : -1;
        }
        if (lhs.sortingOrder != rhs.sortingOrder)
            return rhs.sortingOrder > lhs.sortingOrder ? 1 : -1;
        if (lhs.depth != rhs.depth)
            return rhs.depth > lhs.depth ? 1 : -1;
        // The smaller distance first, a NaN before every number (two NaNs are equal).
        const bool lhsNaN = std::isnan(lhs.distance);
        // Comparisons with NaN are false, so without this case a NaN against 2 would return 1 in
        // both directions and each hit would claim to come after the other.
        const bool rhsNaN = std::isnan(rhs.distance);
        if (lhsNaN != rhsNaN)
            return lhsNaN ? -1 : 1;
        if (!lhsNaN && lhs.distance != rhs.distance)
            return lhs.distance < rhs.distance ? -1 : 1;
        // The last key: of two otherwise equal hits, the one added to the list earlier stays in
        // front.
        if (lhs.index != rhs.index)
            return lhs.index < rhs.index ? -1 : 1;
        return 0;
    }

    void EventSystem_RaycastAll(EventSystem* self, PointerEventData* eventData, managed::ListObject* raycastResults)
    {
        (void)self;
        if (raycastResults == nullptr)
            managed::RaiseArgumentNull("raycastResults");
        // Emptied first, so callers can reuse one list, and the index that raycasters take from
        // its size starts at 0 for each cast.
        managed::ListClearRaw(raycastResults);
        managed::ListObject* raycasters = RaycasterManager_GetRaycasters();
        for (int32_t i = 0; i < raycasters->m_Size; ++i)
        {
            auto* raycaster = ListItem<BaseRaycaster*>(raycasters, i);
            if (!Alive(raycaster) || !UIBehaviour_IsActive(raycaster))
                continue;
            BaseRaycaster_Raycast(raycaster, eventData, raycastResults);
        }
        // Insertion sort in place: the results are few, and a comparer that answers inconsistently
        // (a raycaster's values changing under it) still never reads outside the list.
        RaycastResult* items = raycastResults->m_Items != nullptr ? raycastResults->m_Items->Elements<RaycastResult>() : nullptr;
        // The item pointer was taken after the last raycaster ran, because their adds can replace
        // the array. A result moves forward only while it compares strictly less than its
        // neighbour, so equal results keep the order in which they were added.
        for (int32_t i = 1; i < raycastResults->m_Size; ++i)
        {
            RaycastResult held = items[i];
            int32_t j = i;
            while (j > 0 && EventSystem_RaycastComparer(held, items[j - 1]) < 0)
            {
                items[j] = items[j - 1];
                --j;
            }
            items[j] = held;
        }
    }

    // The current module tracks the pointers, so the question is passed on to it; without a living
    // module the answer is false.
    bool EventSystem_IsPointerOverGameObject(EventSystem* self, int32_t pointerId)
    {
        if (!Alive(self->m_CurrentInputModule))
            return false;
        return BaseInputModule_IsPointerOverGameObject(self->m_CurrentInputModule, pointerId);
    }

    // Rebuilds the module list from the components on this object and drops the inactive ones. The
    // order that remains is the priority that EventSystem_Update follows.
    void EventSystem_UpdateModules(EventSystem* self)
    {
        Component_GetComponents<BaseInputModule>(self, self->m_SystemInputModules);
        managed::ListObject* modules = self->m_SystemInputModules;
        // Runs backward because a removal moves later items down. With B and C inactive in [A, B,
        // C], a forward loop would remove B, find the end of the list at the next index and never
        // look at C.
        for (int32_t i = modules->m_Size - 1; i >= 0; --i)
        {
            auto* module = ListItem<BaseInputModule*>(modules, i);
            if (!Alive(module) || !UIBehaviour_IsActive(module))
                managed::ListRemoveAtRaw(modules, i);
        }
    }

    // Just records the flag. EventSystem_Update does not test it, so a module that should pause
    // without focus has to ask isFocused itself.
    void EventSystem_OnApplicationFocus(EventSystem* self, bool hasFocus) { self->m_HasFocus = hasFocus; }

    void EventSystem_Update(EventSystem* self)
    {
        // With several event systems enabled, just the front one handles input; otherwise the same
        // input would be processed more than once per frame.
        if (EventSystem_get_current() != self)
            return;
        // Comes before the choice of module, so that ShouldActivateModule can answer from this
        // frame's state.
        TickModules(self);
        bool changedModule = false;
        managed::ListObject* modules = self->m_SystemInputModules;
        for (int32_t i = 0; i < modules->m_Size; ++i)
        {
            auto* module = ListItem<BaseInputModule*>(modules, i);
            // The first supported module that wants to be active wins. The loop ends there even
            // when it is already current, so a module further down cannot displace it.
            if (BaseInputModule_IsModuleSupported(module) && BaseInputModule_ShouldActivateModule(module))
            {
                if (!Same(self->m_CurrentInputModule, module))
                {
                    ChangeEventModule(self, module);
                    changedModule = true;
                }
                break;
            }
        }
        // Nothing is current and no module asked for activation: the first supported one becomes
        // current anyway, so that there is a module to process input.
        if (!Alive(self->m_CurrentInputModule))
        {
            for (int32_t i = 0; i < modules->m_Size; ++i)
            {
                auto* module = ListItem<BaseInputModule*>(modules, i);
                if (BaseInputModule_IsModuleSupported(module))
                {
                    ChangeEventModule(self, module);
                    changedModule = true;
                    break;
                }
            }
        }
        // In the frame of a switch nothing is processed; the new module gets its first Process
        // call in the next update.
        if (!changedModule && Alive(self->m_CurrentInputModule))
            BaseInputModule_Process(self->m_CurrentInputModule);
    }

    managed::Class* RaycastResultListClass() { return g_ResultList; }
}

// Declares the bare classes first, so that member signatures in the second pass can name any of
// them. UIBehaviour and RaycastResult have to be declared before this runs. The order within it
// matters too, as each derived class is given its parent's finished class.
void DeclareUIEventSystemClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    auto base = DeclareClass<BaseRaycaster>(image, ns, "BaseRaycaster", ClassOf<UIBehaviour>(), kClassPublic | kClassAbstract);
    auto physics = DeclareClass<PhysicsRaycaster>(image, ns, "PhysicsRaycaster", base.Get());
    DeclareClass<Physics2DRaycaster>(image, ns, "Physics2DRaycaster", physics.Get());
    DeclareClass<EventSystem>(image, ns, "EventSystem", ClassOf<UIBehaviour>());
    Class* list = GetCoreClass("System.Collections.Generic", "List`1");
    // element is reused as the one-item argument array for ClassInflate, so it has to be set
    // before each call.
    Class* element = base.Get();
    g_RaycasterList = ClassInflate(list, &element, 1);
    element = ClassOf<EventSystem>();
    g_EventSystemList = ClassInflate(list, &element, 1);
    element = ClassOf<RaycastResult>();
    g_ResultList = ClassInflate(list, &element, 1);
}

// Adds methods and fields to the declared classes and creates the static lists. BaseInputModule's
// class has to exist by now, because the module list is closed over it.
void DeclareUIEventSystemMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    Class* moduleClass = ClassOf<BaseInputModule>();
    g_ModuleList = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &moduleClass, 1);
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");
    Class* camera = ClassOf<Camera>();
    TypeRef voidType{GetCoreClass("System", "Void")};

    // ---- Raycasters ----
    ClassBuilder<BaseRaycaster> base(ClassOf<BaseRaycaster>());
    // The returned methods are kept because the C++ wrappers dispatch through them; until this has
    // run, BaseRaycaster_Raycast and the getters have nothing to call.
    g_Raycast = base.AbstractMethod("Raycast", {TypeRef{ClassOf<PointerEventData>()}, TypeRef{g_ResultList}}, voidType).Get();
    g_EventCamera = base.AbstractMethod("get_eventCamera", {}, TypeRef{camera}).Get();
    DeclareVirtual<&PriorityOwn>(base, "get_priority");
    g_SortOrderPriority = DeclareVirtual<&LowestPriority>(base, "get_sortOrderPriority").Get();
    g_RenderOrderPriority = DeclareVirtual<&LowestPriority>(base, "get_renderOrderPriority").Get();
    DeclareVirtual<&RaycasterToString>(base, "ToString");
    DeclareVirtual<&BaseRaycaster_OnEnable>(base, "OnEnable");
    DeclareVirtual<&BaseRaycaster_OnDisable>(base, "OnDisable");

    // Abstract and sealed together are how the runtime's metadata expresses a static class.
    auto manager = DeclareClass<RaycasterManagerClass>(image, ns, "RaycasterManager", nullptr, kClassPublic | kClassAbstract | kClassSealed);
    // Created before any raycaster can be enabled, since adding and removing read the list without
    // a null test. Binding it as a static field makes the managed field and the C++ variable share
    // the same storage.
    s_Raycasters = static_cast<ListObject*>(ObjectNew(g_RaycasterList));
    manager.StaticFieldOf("s_Raycasters", &s_Raycasters, TypeRef{g_RaycasterList}, kFieldPrivate);
    manager.Method<&RaycasterManager_AddRaycaster>("AddRaycaster");
    manager.Method<&RaycasterManager_RemoveRaycaster>("RemoveRaycaster");
    manager.Method<&GetRaycastersThunk>("GetRaycasters").Returns(g_RaycasterList);

    ClassBuilder<PhysicsRaycaster> physics(ClassOf<PhysicsRaycaster>());
    physics.FieldOf("m_EventCamera", &PhysicsRaycaster::m_EventCamera, TypeRef{camera}, kFieldPrivate | kFieldNotSerialized);
    physics.Field("m_EventMask", &PhysicsRaycaster::m_EventMask, kFieldPrivate).Attribute(serializeField);
    physics.Field("m_MaxRayIntersections", &PhysicsRaycaster::m_MaxRayIntersections, kFieldPrivate).Attribute(serializeField);
    physics.Field("m_LastMaxRayIntersections", &PhysicsRaycaster::m_LastMaxRayIntersections, kFieldPrivate | kFieldNotSerialized);
    // The hit class is absent when the physics module is not loaded. The field then gets the
    // general Array type, so the raycaster can still be declared.
    Class* hit = ClassFromName(ImageFromName("VeltoEngine.PhysicsModule.dll"), "VeltoEngine", "RaycastHit");
    physics.FieldOf("m_Hits", &PhysicsRaycaster::m_Hits, TypeRef{hit != nullptr ? ArrayClassOf(hit, 1) : GetCoreClass("System", "Array")},
                    kFieldPrivate | kFieldNotSerialized);
    physics.InstanceMethod<&PhysicsRaycasterConstruct>(".ctor");
    DeclareVirtual<&PhysicsEventCamera>(physics, "get_eventCamera");
    DeclareVirtual<&PhysicsDepthOwn>(physics, "get_depth");
    physics.InstanceMethod<&PhysicsRaycaster_get_finalEventMask>("get_finalEventMask");
    physics.InstanceMethod<&PhysicsGetEventMask>("get_eventMask");
    physics.InstanceMethod<&PhysicsSetEventMask>("set_eventMask");
    physics.InstanceMethod<&PhysicsGetMaxRayIntersections>("get_maxRayIntersections");
    physics.InstanceMethod<&PhysicsSetMaxRayIntersections>("set_maxRayIntersections");
    physics.InstanceMethod<&ComputeRayThunk>("ComputeRayAndDistance", kMethodPublic);
    // Parameter 1 is the second one, counted from zero after the receiver: the result list, which
    // the thunk takes as a plain Object.
    DeclareVirtual<&PhysicsRaycastThunk>(physics, "Raycast").Param(1, g_ResultList);

    ClassBuilder<Physics2DRaycaster> physics2D(ClassOf<Physics2DRaycaster>());
    Class* hit2D = ClassFromName(ImageFromName("VeltoEngine.Physics2DModule.dll"), "VeltoEngine", "RaycastHit2D");
    // The managed name is the same as that of the base class's 3D buffer, but it is a separate
    // field backed by m_Hits2D, so the two hit types never share an array.
    physics2D.FieldOf("m_Hits", &Physics2DRaycaster::m_Hits2D, TypeRef{hit2D != nullptr ? ArrayClassOf(hit2D, 1) : GetCoreClass("System", "Array")},
                      kFieldPrivate | kFieldNotSerialized);
    physics2D.InstanceMethod<&PhysicsRaycasterConstruct>(".ctor");
    DeclareVirtual<&Physics2DRaycastThunk>(physics2D, "Raycast").Param(1, g_ResultList);

    // ---- EventSystem ----
    ClassBuilder<EventSystem> system(ClassOf<EventSystem>());
    // Fields marked as not serialized are run-time state that the constructor sets up. The first
    // selected object, the navigation flag and the drag threshold are the settings stored with the
    // component.
    system.FieldOf("m_SystemInputModules", &EventSystem::m_SystemInputModules, TypeRef{g_ModuleList}, kFieldPrivate | kFieldNotSerialized);
    system.Field("m_CurrentInputModule", &EventSystem::m_CurrentInputModule, kFieldPrivate | kFieldNotSerialized);
    system.Field("m_FirstSelected", &EventSystem::m_FirstSelected, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"m_Selected"});
    system.Field("m_sendNavigationEvents", &EventSystem::m_sendNavigationEvents, kFieldPrivate).Attribute(serializeField);
    system.Field("m_DragThreshold", &EventSystem::m_DragThreshold, kFieldPrivate).Attribute(serializeField);
    system.Field("m_CurrentSelected", &EventSystem::m_CurrentSelected, kFieldPrivate | kFieldNotSerialized);
    system.Field("m_HasFocus", &EventSystem::m_HasFocus, kFieldPrivate | kFieldNotSerialized);
    system.Field("m_SelectionGuard", &EventSystem::m_SelectionGuard, kFieldPrivate | kFieldNotSerialized);
    system.Field("m_DummyData", &EventSystem::m_DummyData, kFieldPrivate | kFieldNotSerialized);
    // Has to exist before the first event system is enabled, because OnEnable appends to it and
    // get_current reads its size without a null test.
    s_EventSystems = static_cast<ListObject*>(ObjectNew(g_EventSystemList));
    system.StaticFieldOf("m_EventSystems", &s_EventSystems, TypeRef{g_EventSystemList}, kFieldPrivate);
    system.InstanceMethod<&EventSystem_ctor>(".ctor");
    system.Method<&EventSystem_get_current>("get_current");
    system.Method<&EventSystem_set_current>("set_current");
    system.InstanceMethod<&EventSystem_get_sendNavigationEvents>("get_sendNavigationEvents");
    system.InstanceMethod<&SetSendNavigationEvents>("set_sendNavigationEvents");
    system.InstanceMethod<&EventSystem_get_pixelDragThreshold>("get_pixelDragThreshold");
    system.InstanceMethod<&SetPixelDragThreshold>("set_pixelDragThreshold");
    system.InstanceMethod<&EventSystem_get_firstSelectedGameObject>("get_firstSelectedGameObject");
    system.InstanceMethod<&SetFirstSelected>("set_firstSelectedGameObject");
    system.InstanceMethod<&EventSystem_get_currentInputModule>("get_currentInputModule");
    system.InstanceMethod<&EventSystem_get_currentSelectedGameObject>("get_currentSelectedGameObject");
    system.InstanceMethod<&LastSelected>("get_lastSelectedGameObject");
    system.InstanceMethod<&EventSystem_get_isFocused>("get_isFocused");
    system.InstanceMethod<&EventSystem_get_alreadySelecting>("get_alreadySelecting");
    system.InstanceMethod<&EventSystem_UpdateModules>("UpdateModules");
    // The C++ function is overloaded, so the cast picks the version with event data. The shorter
    // one is bound through SetSelectedOne, whose name is unambiguous.
    system.InstanceMethod<static_cast<void (*)(EventSystem*, GameObject*, BaseEventData*)>(&EventSystem_SetSelectedGameObject)>("SetSelectedGameObject");
    system.InstanceMethod<&SetSelectedOne>("SetSelectedGameObject");
    system.InstanceMethod<&RaycastAllThunk>("RaycastAll").Param(1, g_ResultList);
    system.InstanceMethod<&EventSystem_IsPointerOverGameObject>("IsPointerOverGameObject");
    system.InstanceMethod<&IsPointerOverDefault>("IsPointerOverGameObject");
    system.Method<&EventSystem_RaycastComparer>("RaycastComparer", kMethodPrivate);
    DeclareVirtual<&EventSystemOnEnable>(system, "OnEnable");
    DeclareVirtual<&EventSystemOnDisable>(system, "OnDisable");
    system.InstanceMethod<&EventSystem_OnApplicationFocus>("OnApplicationFocus", kMethodPublic);
    system.InstanceMethod<&EventSystem_Update>("Update", kMethodPublic);
    DeclareVirtual<&EventSystemToString>(system, "ToString");
}
