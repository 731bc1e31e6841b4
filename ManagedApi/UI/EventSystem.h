#pragma once
// The event system and the raycasters, in "VeltoEngine.UI.dll":
// - EventSystem: the component that runs the UI's input each frame. The first enabled one is
//   current; it keeps the input modules of its object, picks the one that drives input and lets it
//   process, owns the selection (select and deselect events on a change, guarded against re-entry),
//   and answers what lies under a pointer (RaycastAll, ordered by RaycastComparer) and whether a
//   pointer is over a UI object.
// - BaseRaycaster and RaycasterManager: a raycaster appends the hits under one pointer position;
//   enabled raycasters are registered in order of enabling.
// - PhysicsRaycaster (3D colliders) and Physics2DRaycaster (2D colliders): their event camera's ray
//   through the pointer, cast through the physics queries the raycast method cache found.
#include <cstdint>

#include "ManagedApi/UI/UIBehaviour.h"

namespace VeltoEngine::UI
{
    // ---- Raycasters ----
    class BaseRaycaster : public UIBehaviour
    {
    };
    // The virtuals, dispatched to the raycaster's class.
    void BaseRaycaster_Raycast(BaseRaycaster* self, PointerEventData* eventData, managed::ListObject* resultAppendList);
    Camera* BaseRaycaster_get_eventCamera(BaseRaycaster* self);
    int32_t BaseRaycaster_get_sortOrderPriority(BaseRaycaster* self);
    int32_t BaseRaycaster_get_renderOrderPriority(BaseRaycaster* self);
    // The base's own hooks, for derived raycasters' overrides.
    void BaseRaycaster_OnEnable(BaseRaycaster* self);
    void BaseRaycaster_OnDisable(BaseRaycaster* self);

    // The registry (List<BaseRaycaster>, created once).
    void RaycasterManager_AddRaycaster(BaseRaycaster* raycaster);
    void RaycasterManager_RemoveRaycaster(BaseRaycaster* raycaster);
    managed::ListObject* RaycasterManager_GetRaycasters();

    class PhysicsRaycaster : public BaseRaycaster
    {
    public:
        Camera* m_EventCamera;
        LayerMask m_EventMask;
        int32_t m_MaxRayIntersections;
        int32_t m_LastMaxRayIntersections;
        managed::Array* m_Hits;  // RaycastHit[]
    };
    class Physics2DRaycaster : public PhysicsRaycaster
    {
    public:
        managed::Array* m_Hits2D;  // RaycastHit2D[]
    };
    void PhysicsRaycaster_ctor(PhysicsRaycaster* self);
    int32_t PhysicsRaycaster_get_depth(PhysicsRaycaster* self);
    int32_t PhysicsRaycaster_get_finalEventMask(PhysicsRaycaster* self);
    // false (and nothing written) without an event camera.
    bool PhysicsRaycaster_ComputeRayAndDistance(PhysicsRaycaster* self, PointerEventData* eventData, Ray& ray, float& distanceToClipPlane);

    // ---- EventSystem ----
    class EventSystem : public UIBehaviour
    {
    public:
        managed::ListObject* m_SystemInputModules;  // List<BaseInputModule>
        BaseInputModule* m_CurrentInputModule;
        GameObject* m_FirstSelected;
        bool m_sendNavigationEvents;
        int32_t m_DragThreshold;
        GameObject* m_CurrentSelected;
        bool m_HasFocus;
        bool m_SelectionGuard;
        BaseEventData* m_DummyData;
    };
    void EventSystem_ctor(EventSystem* self);
    EventSystem* EventSystem_get_current();
    void EventSystem_set_current(EventSystem* value);
    BaseInputModule* EventSystem_get_currentInputModule(EventSystem* self);
    GameObject* EventSystem_get_currentSelectedGameObject(EventSystem* self);
    bool EventSystem_get_isFocused(EventSystem* self);
    bool EventSystem_get_alreadySelecting(EventSystem* self);
    int32_t EventSystem_get_pixelDragThreshold(EventSystem* self);
    bool EventSystem_get_sendNavigationEvents(EventSystem* self);
    GameObject* EventSystem_get_firstSelectedGameObject(EventSystem* self);
    void EventSystem_SetSelectedGameObject(EventSystem* self, GameObject* selected, BaseEventData* pointer);
    void EventSystem_SetSelectedGameObject(EventSystem* self, GameObject* selected);
    void EventSystem_RaycastAll(EventSystem* self, PointerEventData* eventData, managed::ListObject* raycastResults);
    bool EventSystem_IsPointerOverGameObject(EventSystem* self, int32_t pointerId);
    void EventSystem_UpdateModules(EventSystem* self);
    void EventSystem_OnApplicationFocus(EventSystem* self, bool hasFocus);
    void EventSystem_Update(EventSystem* self);
    // The order of two hits: negative puts lhs first.
    int32_t EventSystem_RaycastComparer(RaycastResult lhs, RaycastResult rhs);
    // The List<RaycastResult> class.
    managed::Class* RaycastResultListClass();
}

void DeclareUIEventSystemClasses(managed::Image* image);
void DeclareUIEventSystemMembers(managed::Image* image);
