#pragma once
// Event execution, in "VeltoEngine.UI.dll": the seventeen receiver interfaces (each extending
// IEventSystemHandler with one operation taking the event record), ExecuteEvents (one ready-made
// event function per kind, the handler-list pool, the shared transform list, and the generic
// operations that run an event function on the receivers of one object or up its parent chain),
// and EventTrigger, a component that receives every kind and runs the callbacks filed under the
// kind's trigger id.
//
// The C++ form of the generic operations takes the kind as the receiver interface's class; the
// managed Execute<T> and ExecuteHierarchy<T> take it from the event function's class.
#include <cstdint>

#include "ManagedApi/UI/UIBehaviour.h"

namespace VeltoEngine::Events
{
    class VeltoEvent1;
}

namespace VeltoEngine::UI
{
    // The kinds in ExecuteEvents' order; the trigger id of a kind is its number.
    enum class EventTriggerType : int32_t
    {
        PointerEnter = 0,
        PointerExit = 1,
        PointerDown = 2,
        PointerUp = 3,
        PointerClick = 4,
        InitializePotentialDrag = 5,
        BeginDrag = 6,
        Drag = 7,
        EndDrag = 8,
        Drop = 9,
        Scroll = 10,
        UpdateSelected = 11,
        Select = 12,
        Deselect = 13,
        Move = 14,
        Submit = 15,
        Cancel = 16,
    };
    inline constexpr int kEventKindCount = 17;

    // The receiver interface of a kind, and its one operation.
    managed::Class* HandlerInterface(EventTriggerType kind);
    managed::Method* HandlerOperation(EventTriggerType kind);
    // IEventSystemHandler.
    managed::Class* EventSystemHandlerInterface();
    // The kind's ready-made event function (an ExecuteEvents/EventFunction`1 delegate).
    managed::Delegate* EventFunction(EventTriggerType kind);

    // The record converted to the class; another class raises System.ArgumentException naming both,
    // null passes as null.
    BaseEventData* ExecuteEvents_ValidateEventData(BaseEventData* data, managed::Class* recordClass);
    // Appends the object's components that receive the kind (in component order; a behaviour only
    // while active and enabled) to the list (a List<IEventSystemHandler>); nothing for a null or
    // inactive object. A null list raises System.ArgumentNullException naming "results".
    void ExecuteEvents_GetEventList(managed::Class* kind, GameObject* go, managed::ListObject* results);
    bool ExecuteEvents_ShouldSendToComponent(managed::Class* kind, Component* component);
    // Runs the function on every receiver of its kind on the target; a receiver's exception is
    // logged and the others still run. Whether there was a receiver.
    bool ExecuteEvents_Execute(GameObject* target, BaseEventData* eventData, managed::Delegate* function);
    bool ExecuteEvents_Execute(GameObject* target, BaseEventData* eventData, EventTriggerType kind);
    // The first object from root up its parents on which Execute found a receiver; null when none.
    GameObject* ExecuteEvents_ExecuteHierarchy(GameObject* root, BaseEventData* eventData, EventTriggerType kind);
    GameObject* ExecuteEvents_GetEventHandler(GameObject* root, EventTriggerType kind);
    bool ExecuteEvents_CanHandleEvent(GameObject* go, EventTriggerType kind);
    // Clears the list (a List<Transform>) and fills it with root's transform and each parent up.
    void ExecuteEvents_GetEventChain(GameObject* root, managed::ListObject* eventChain);
    managed::Class* TransformListClass();

    // ---- EventTrigger ----
    class EventTriggerEntry : public managed::Object
    {
    public:
        EventTriggerType eventID;
        Events::VeltoEvent1* callback;  // an EventTrigger/TriggerEvent
    };
    EventTriggerEntry* EventTriggerEntry_New();
    class EventTrigger : public MonoBehaviour
    {
    public:
        managed::ListObject* m_Delegates;  // List<EventTrigger/Entry>
        managed::ListObject* delegates;    // obsolete, never read
    };
    managed::ListObject* EventTrigger_get_triggers(EventTrigger* self);
    void EventTrigger_set_triggers(EventTrigger* self, managed::ListObject* value);
    void EventTrigger_Execute(EventTrigger* self, EventTriggerType id, BaseEventData* eventData);
    // EventTrigger/TriggerEvent (VeltoEvent<BaseEventData>) and the entry list class.
    managed::Class* TriggerEventClass();
    managed::Class* EntryListClass();
}

void DeclareUIExecuteEventsClasses(managed::Image* image);
void DeclareUIExecuteEventsMembers(managed::Image* image);
