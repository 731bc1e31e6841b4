/*
 * Delivers UI events to the components of game objects and lets an event trigger answer them with
 * listeners kept as data. A send starts from a delegate, reads the handler interface out of the
 * delegate's class, collects the matching components of one object and invokes the delegate on
 * them in turn. The hierarchy calls walk from an object up through its parents until one has a
 * handler. One table's row index ties interfaces, operations, delegates and trigger ids together.
 * The two Declare functions at the end fill the static state that sending relies on, classes first
 * and members second, so both must run before the first event.
 */
#include "ManagedApi/UI/ExecuteEvents.h"

#include <string>

#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/UI/UICollections.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // The names of one event kind. The row index doubles as the EventTriggerType value: arrays
        // are indexed by the enum and loop counters are cast back to it, so moving a row without
        // the enum would pair an interface with another kind's id.
        struct KindInfo
        {
            const char* interfaceName;
            // Names the interface's method, the trigger's receiver of the same kind and, without
            // its first two letters, the enum constant.
            const char* operation;
            // Kept as its own column because it does not follow from the other names: most rows
            // end in "Handler", but "initializePotentialDrag" does not.
            const char* getter;
        };
        // In ExecuteEvents' order (the trigger ids).
        constexpr KindInfo kKinds[kEventKindCount] = {
            {"IPointerEnterHandler", "OnPointerEnter", "pointerEnterHandler"},
            {"IPointerExitHandler", "OnPointerExit", "pointerExitHandler"},
            {"IPointerDownHandler", "OnPointerDown", "pointerDownHandler"},
            {"IPointerUpHandler", "OnPointerUp", "pointerUpHandler"},
            {"IPointerClickHandler", "OnPointerClick", "pointerClickHandler"},
            {"IInitializePotentialDragHandler", "OnInitializePotentialDrag", "initializePotentialDrag"},
            {"IBeginDragHandler", "OnBeginDrag", "beginDragHandler"},
            {"IDragHandler", "OnDrag", "dragHandler"},
            {"IEndDragHandler", "OnEndDrag", "endDragHandler"},
            {"IDropHandler", "OnDrop", "dropHandler"},
            {"IScrollHandler", "OnScroll", "scrollHandler"},
            {"IUpdateSelectedHandler", "OnUpdateSelected", "updateSelectedHandler"},
            {"ISelectHandler", "OnSelect", "selectHandler"},
            {"IDeselectHandler", "OnDeselect", "deselectHandler"},
            {"IMoveHandler", "OnMove", "moveHandler"},
            {"ISubmitHandler", "OnSubmit", "submitHandler"},
            {"ICancelHandler", "OnCancel", "cancelHandler"},
        };

        // The record class each kind's receivers take: pointer kinds 0 to 10, move the axis record,
        // the rest the base record.
        managed::Class* RecordClassOf(int kind)
        {
            // The range test relies on the table keeping the pointer kinds together at the front.
            // Drop (row 9) gives the pointer record, Move (row 14) the axis record, and Select
            // (row 12) falls through to the base record.
            if (kind <= int(EventTriggerType::Scroll))
                return managed::ClassOf<PointerEventData>();
            if (kind == int(EventTriggerType::Move))
                return managed::ClassOf<AxisEventData>();
            return managed::ClassOf<BaseEventData>();
        }

        // An empty type that only gives the class builder something to bind to; the methods
        // declared on it take no receiver.
        class ExecuteEventsClass : public managed::Object
        {
        };

        // Class and method handles, null until the Declare functions run. The member pass sets
        // g_Operations and g_EventFunctionDefinition, the class pass the others.
        managed::Class* g_HandlerBase = nullptr;
        managed::Class* g_Interfaces[kEventKindCount] = {};
        managed::Method* g_Operations[kEventKindCount] = {};
        managed::Class* g_EventFunctionDefinition = nullptr;
        managed::Class* g_HandlerList = nullptr;
        managed::Class* g_TransformList = nullptr;
        managed::Class* g_TriggerEvent = nullptr;
        managed::Class* g_Entry = nullptr;
        managed::Class* g_EntryList = nullptr;

        // The static state, made by the class's initialisation (static data: roots of the collector).
        managed::Delegate* s_EventFunctions[kEventKindCount] = {};
        // Lists are lent from a pool because a handler may send another event while its own list
        // is still being walked; the nested send then gets a list of its own.
        ObjectPool* s_HandlerListPool = nullptr;
        // One list shared by the ExecuteHierarchyWith calls; it is cleared and refilled at the
        // start of each, so its content means nothing between calls.
        managed::ListObject* s_InternalTransformList = nullptr;

        // The backing array can be longer than the list, so callers must stop at m_Size. Adding
        // may replace the array, so fetch it again rather than keep the pointer across code that
        // can grow the list.
        managed::Object** Items(managed::ListObject* list) { return list->m_Items->Elements<managed::Object*>(); }

        // The runtime's text is copied before it is freed; the returned string owns its own
        // characters.
        std::string Name(managed::Class* klass)
        {
            char* text = managed::ClassGetFullName(klass);
            std::string name = text;
            managed::FreeText(text);
            return name;
        }

        // The body of the kind's event function: the record checked, then the receiver's operation
        // through the kind's interface.
        template <int K>
        void EventFunctionBody(managed::Object* handler, BaseEventData* eventData)
        {
            // The check runs only for kinds that need a derived record. For the others the
            // expected class is BaseEventData, which the parameter type already ensures.
            BaseEventData* record = K <= int(EventTriggerType::Scroll) || K == int(EventTriggerType::Move)
                                        ? ExecuteEvents_ValidateEventData(eventData, RecordClassOf(K))
                                        : eventData;
            // One slot, since the operation takes only the record; the handler is passed
            // separately as the receiver.
            void* args[] = {record};
            (void)managed::RuntimeInvoke(g_Operations[K], handler, args, nullptr);
        }

        // Instantiates one body per kind and declares them all as "Execute". The overloads differ
        // in their first parameter, the kind's interface, which has to be given explicitly because
        // the C++ signature says only Object. The method handles are kept for the delegates built
        // later.
        template <int... K>
        void DeclareEventFunctionBodies(managed::ClassBuilder<ExecuteEventsClass>& builder, managed::Method** bodies, std::integer_sequence<int, K...>)
        {
            ((bodies[K] = builder.template Method<&EventFunctionBody<K>>("Execute", managed::kMethodPrivate).Param(0, g_Interfaces[K]).Get()), ...);
        }

        template <int K>
        managed::Delegate* EventFunctionGetter()
        {
            // Reads the array at call time, so the getters can be declared before the delegates
            // exist.
            return s_EventFunctions[K];
        }
        template <int... K>
        void DeclareEventFunctionGetters(managed::ClassBuilder<ExecuteEventsClass>& builder, std::integer_sequence<int, K...>)
        {
            // The return type is the generic delegate closed over the kind's interface: row 4
            // yields get_pointerClickHandler returning EventFunction`1 of IPointerClickHandler.
            // g_EventFunctionDefinition must be set by then.
            managed::Class* functionClasses[kEventKindCount] = {};
            for (int kind = 0; kind < kEventKindCount; ++kind)
                functionClasses[kind] = managed::ClassInflate(g_EventFunctionDefinition, &g_Interfaces[kind], 1);
            ((void)builder.template Method<&EventFunctionGetter<K>>((std::string("get_") + kKinds[K].getter).c_str()).Returns(functionClasses[K]), ...);
        }

        // The pool's release callback: a list is emptied when it comes back, so a lent list starts
        // empty and a pooled one holds no handlers alive.
        void ClearHandlerList(managed::Object* list)
        {
            if (list == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object.");
            managed::ListClearRaw(static_cast<managed::ListObject*>(list));
        }

        // Pair each lend with one ReturnHandlerList, and read what is needed from the list before
        // returning it, because the return clears it.
        managed::ListObject* LendHandlerList() { return static_cast<managed::ListObject*>(ObjectPool_Get(s_HandlerListPool)); }
        void ReturnHandlerList(managed::ListObject* list) { ObjectPool_Release(s_HandlerListPool, list); }

        // The kind of an event function: the generic argument of its class.
        managed::Class* KindOf(managed::Delegate* function)
        {
            if (function == nullptr)
                managed::RaiseArgumentNull("functor");
            // An EventFunction`1 of IDragHandler yields IDragHandler. This is how a send learns
            // which components to look for, without a separate kind argument.
            return managed::ClassGetGenericArgument(managed::ObjectGetClass(function), 0);
        }

        // Gives the binder one unambiguous function, as ExecuteEvents_Execute is overloaded. The
        // managed method is generic, but its type argument is not needed: the delegate's class
        // carries it.
        bool ExecuteThunk(GameObject* target, BaseEventData* eventData, managed::Delegate* function) { return ExecuteEvents_Execute(target, eventData, function); }

        // Returns the nearest object, root included, that had a handler, and calls nothing above
        // it. If a label has no handler but its parent button does, the button is returned and the
        // panel above it gets nothing. A dead root gives an empty chain and null, and then a null
        // function is not even noticed.
        GameObject* ExecuteHierarchyWith(GameObject* root, BaseEventData* eventData, managed::Delegate* function)
        {
            ExecuteEvents_GetEventChain(root, s_InternalTransformList);
            for (int32_t i = 0; i < s_InternalTransformList->m_Size; ++i)
            {
                GameObject* go = Component_get_gameObject(static_cast<Transform*>(Items(s_InternalTransformList)[i]));
                // True means a handler was found, not that it succeeded: one that throws still
                // ends the walk here.
                if (ExecuteEvents_Execute(go, eventData, function))
                    return go;
            }
            return nullptr;
        }

        void GetEventChainThunk(GameObject* root, managed::Object* eventChain) { ExecuteEvents_GetEventChain(root, static_cast<managed::ListObject*>(eventChain)); }

        // ---- EventTrigger ----
        void EntryConstruct(EventTriggerEntry* self)
        {
            // A new entry listens for PointerClick until told otherwise and has its own empty
            // event, so listeners can be added at once. Both the managed constructor and
            // EventTriggerEntry_New come through here.
            self->eventID = EventTriggerType::PointerClick;
            managed::Object* exception = nullptr;
            self->callback = static_cast<Events::VeltoEvent1*>(managed::ObjectNewAndConstruct(g_TriggerEvent, &exception));
            // A failed construction of the event is passed on to the caller instead of leaving an
            // entry without a callback.
            if (exception != nullptr)
                managed::RaiseException(exception);
        }

        template <int K>
        void TriggerReceive(EventTrigger* self, BaseEventData* eventData)
        {
            // Every receiver funnels into the same lookup, with its row index as the id.
            EventTrigger_Execute(self, EventTriggerType(K), eventData);
        }
        // The parameter class comes from RecordClassOf, as it does for the interface operations,
        // so that the receivers' signatures match the methods they implement.
        template <int... K>
        void DeclareTriggerReceivers(managed::ClassBuilder<EventTrigger>& builder, std::integer_sequence<int, K...>)
        {
            ((void)DeclareVirtual<&TriggerReceive<K>>(builder, kKinds[K].operation).Param(0, RecordClassOf(K)), ...);
        }
        void TriggerExecuteThunk(EventTrigger* self, EventTriggerType id, BaseEventData* eventData) { EventTrigger_Execute(self, id, eventData); }
        managed::Object* TriggersGetter(EventTrigger* self) { return EventTrigger_get_triggers(self); }
        void TriggersSetter(EventTrigger* self, managed::Object* value) { EventTrigger_set_triggers(self, static_cast<managed::ListObject*>(value)); }
    }

    // These accessors index without a range check and return null before the Declare functions
    // have filled the state.
    managed::Class* HandlerInterface(EventTriggerType kind) { return g_Interfaces[int(kind)]; }
    managed::Method* HandlerOperation(EventTriggerType kind) { return g_Operations[int(kind)]; }
    managed::Class* EventSystemHandlerInterface() { return g_HandlerBase; }
    managed::Delegate* EventFunction(EventTriggerType kind) { return s_EventFunctions[int(kind)]; }
    managed::Class* TransformListClass() { return g_TransformList; }
    managed::Class* TriggerEventClass() { return g_TriggerEvent; }
    managed::Class* EntryListClass() { return g_EntryList; }

    // Null passes unchecked, so a handler can receive a null record. Instances of derived classes
    // pass too. A plain BaseEventData sent as a pointer click raises an argument exception naming
    // both classes.
    BaseEventData* ExecuteEvents_ValidateEventData(BaseEventData* data, managed::Class* recordClass)
    {
        if (data == nullptr || managed::ObjectIsInstanceOf(data, recordClass))
            return data;
        const std::string message = "Invalid type: " + Name(managed::ObjectGetClass(data)) + " passed to event expecting " + Name(recordClass);
        managed::RaiseException(managed::ExceptionNewArgument(message.c_str(), nullptr));
    }

    // The component must implement the kind's interface. A Behaviour must also be active and
    // enabled, while a component that is no Behaviour has no such switch and qualifies by the
    // interface alone.
    bool ExecuteEvents_ShouldSendToComponent(managed::Class* kind, Component* component)
    {
        if (component == nullptr || !managed::ObjectIsInstanceOf(component, kind))
            return false;
        if (managed::ObjectIsInstanceOf(component, managed::ClassOf<Behaviour>()))
            return Behaviour_get_isActiveAndEnabled(static_cast<Behaviour*>(component));
        return true;
    }

    // Appends to results without clearing it, so the caller supplies an empty list. A null list
    // raises even when the object is dead; a dead or inactive object adds nothing.
    void ExecuteEvents_GetEventList(managed::Class* kind, GameObject* go, managed::ListObject* results)
    {
        if (results == nullptr)
            managed::RaiseArgumentNull("results");
        if (!Alive(go) || !GameObject_get_activeInHierarchy(go))
            return;
        managed::Class* componentClass = managed::ClassOf<Component>();
        // A scratch list from the shared pool for Component, given back below once the matches are
        // copied out.
        managed::ListObject* components = ListPool_Get(componentClass);
        GameObject_GetComponents<Component>(go, components);
        for (int32_t i = 0; i < components->m_Size; ++i)
        {
            auto* component = static_cast<Component*>(Items(components)[i]);
            // The raw add takes the address of the element, which for a reference is the address
            // of the variable holding it.
            if (ExecuteEvents_ShouldSendToComponent(kind, component))
                managed::ListAddRaw(results, &component);
        }
        ListPool_Release(componentClass, components);
    }

    // Calls the function on every matching component of the target and returns whether there was
    // one. The target's parents are not tried; that is the hierarchy calls' work.
    bool ExecuteEvents_Execute(GameObject* target, BaseEventData* eventData, managed::Delegate* function)
    {
        // Read before a list is lent, so a null function raises without leaving a list out of the
        // pool.
        managed::Class* kind = KindOf(function);
        managed::ListObject* handlers = LendHandlerList();
        // The receivers are fixed here, before the first one runs. A handler that disables a later
        // one on the same object does not keep it from being called.
        ExecuteEvents_GetEventList(kind, target, handlers);
        for (int32_t i = 0; i < handlers->m_Size; ++i)
        {
            managed::Object* handler = Items(handlers)[i];
            if (!managed::ObjectIsInstanceOf(handler, kind))
            {
                const std::string message = "Type " + Name(kind) + " expected " + Name(managed::ObjectGetClass(handler)) + " received.";
                managed::Object* failure = managed::ExceptionNew(managed::GetCoreClass("System", "Exception"), message.c_str());
                managed::ExceptionSetInner(failure, managed::ExceptionNew(managed::GetCoreClass("System", "InvalidCastException"),
                                                                          "Specified cast is not valid."));
                Debug_LogException(failure);
                continue;
            }
            // The order follows the delegate's signature: the handler first, then the record.
            void* args[] = {handler, eventData};
            managed::Object* exception = nullptr;
            (void)managed::DelegateInvoke(function, args, &exception);
            // One handler's exception is logged and the loop goes on. With two handlers of which
            // the first throws, the second still runs and the result is true.
            if (exception != nullptr)
                Debug_LogException(exception);
        }
        // Must be read before the list goes back, since returning it clears it and the result
        // would then be false every time.
        const int32_t count = handlers->m_Size;
        ReturnHandlerList(handlers);
        return count > 0;
    }

    bool ExecuteEvents_Execute(GameObject* target, BaseEventData* eventData, EventTriggerType kind)
    {
        return ExecuteEvents_Execute(target, eventData, EventFunction(kind));
    }

    GameObject* ExecuteEvents_ExecuteHierarchy(GameObject* root, BaseEventData* eventData, EventTriggerType kind)
    {
        return ExecuteHierarchyWith(root, eventData, EventFunction(kind));
    }

    // Uses the same filter as a send, but calls nothing: true means a send of this kind at this
    // moment would find a receiver.
    bool ExecuteEvents_CanHandleEvent(GameObject* go, EventTriggerType kind)
    {
        managed::ListObject* handlers = LendHandlerList();
        ExecuteEvents_GetEventList(HandlerInterface(kind), go, handlers);
        // Taken before the return for the same reason as in ExecuteEvents_Execute: the list is
        // empty afterwards.
        const bool any = handlers->m_Size != 0;
        ReturnHandlerList(handlers);
        return any;
    }

    // Finds the object that would handle the kind, starting with root itself, without sending
    // anything. It follows the parents directly, so it leaves the shared transform list untouched.
    // Null when the root is dead or no ancestor qualifies.
    GameObject* ExecuteEvents_GetEventHandler(GameObject* root, EventTriggerType kind)
    {
        if (!Alive(root))
            return nullptr;
        for (Transform* t = GameObject_get_transform(root); t != nullptr; t = Transform_get_parent(t))
        {
            GameObject* go = Component_get_gameObject(t);
            if (ExecuteEvents_CanHandleEvent(go, kind))
                return go;
        }
        return nullptr;
    }

    void ExecuteEvents_GetEventChain(GameObject* root, managed::ListObject* eventChain)
    {
        if (eventChain == nullptr)
            managed::RaiseArgumentNull("eventChain");
        // Cleared before the root is checked, so a dead root leaves an empty chain and not the
        // previous one.
        managed::ListClearRaw(eventChain);
        if (!Alive(root))
            return;
        // From the root object upwards: for C under B under A the chain is C, B, A. This order
        // makes the nearest handler win.
        for (Transform* t = GameObject_get_transform(root); t != nullptr; t = Transform_get_parent(t))
            managed::ListAddRaw(eventChain, &t);
    }

    // ---- EventTrigger ----

    EventTriggerEntry* EventTriggerEntry_New()
    {
        auto* entry = static_cast<EventTriggerEntry*>(managed::ObjectNew(g_Entry));
        EntryConstruct(entry);
        return entry;
    }

    // The list is made on first use, so callers need no null check and a trigger that was never
    // asked holds none.
    managed::ListObject* EventTrigger_get_triggers(EventTrigger* self)
    {
        RequireReceiver(self);
        if (self->m_Delegates == nullptr)
            self->m_Delegates = static_cast<managed::ListObject*>(managed::ObjectNew(g_EntryList));
        return self->m_Delegates;
    }

    void EventTrigger_set_triggers(EventTrigger* self, managed::ListObject* value)
    {
        RequireReceiver(self);
        // Keeps the given list itself, not a copy, so later changes to it by the caller show in
        // the trigger. Null is accepted; the next read then makes a new empty list.
        self->m_Delegates = value;
    }

    void EventTrigger_Execute(EventTrigger* self, EventTriggerType id, BaseEventData* eventData)
    {
        // Held for the whole walk: a listener that assigns a new list to the trigger does not
        // affect the entries being run now.
        managed::ListObject* entries = EventTrigger_get_triggers(self);
        const int32_t count = entries->m_Size;
        // A listener that removes entries ends the walk at the list's new end; entries it adds do not
        // run in this walk.
        for (int32_t i = 0; i < count && i < entries->m_Size; ++i)
        {
            auto* entry = static_cast<EventTriggerEntry*>(Items(entries)[i]);
            // Null entries and entries without a callback are skipped. Several entries may share
            // an id, and all of them run, in list order.
            if (entry != nullptr && entry->eventID == id && entry->callback != nullptr)
                Events::VeltoEvent1_Invoke(entry->callback, eventData);
        }
    }
}

// The first pass creates the types, so that the member pass can name them in signatures. The order
// inside matters as well: the base interface comes before the kinds, the trigger before its nested
// types, and Entry before the list of entries. The record classes, MonoBehaviour and Transform
// must already be declared.
void DeclareUIExecuteEventsClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    g_HandlerBase = DeclareInterface(image, ns, "IEventSystemHandler").Get();
    for (int kind = 0; kind < kEventKindCount; ++kind)
    {
        auto handler = DeclareInterface(image, ns, kKinds[kind].interfaceName);
        handler.Implements(g_HandlerBase);
        g_Interfaces[kind] = handler.Get();
    }
    auto trigger = DeclareClass<EventTrigger>(image, ns, "EventTrigger", ClassOf<MonoBehaviour>());
    DeclareEnum<EventTriggerType>(image, ns, "EventTriggerType");
    g_Entry = DeclareClass<EventTriggerEntry>(image, ns, "Entry", nullptr, kClassPublic | kClassSerializable, trigger.Get()).Get();
    Class* baseRecord = ClassOf<BaseEventData>();
    // The base is the one-argument event closed over BaseEventData, which is why
    // EventTrigger_Execute can hand the record straight to the callback.
    g_TriggerEvent = DeclareDerivedClass(image, ns, "TriggerEvent", ClassInflate(Events::VeltoEvent1Definition(), &baseRecord, 1),
                                         kClassPublic | kClassSerializable, trigger.Get())
                         .Get();
    Class* list = GetCoreClass("System.Collections.Generic", "List`1");
    g_HandlerList = ClassInflate(list, &g_HandlerBase, 1);
    Class* transform = ClassOf<Transform>();
    g_TransformList = ClassInflate(list, &transform, 1);
    g_EntryList = ClassInflate(list, &g_Entry, 1);
}

// The second pass. Each step uses the one before: operations need the interfaces, getters need the
// delegate definition, delegates need the bodies, and the pool needs the clear method.
void DeclareUIExecuteEventsMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    TypeRef voidType{GetCoreClass("System", "Void")};
    // The handles stored here are what the event function bodies invoke.
    for (int kind = 0; kind < kEventKindCount; ++kind)
        g_Operations[kind] =
            ClassBuilder<void>(g_Interfaces[kind]).AbstractMethod(kKinds[kind].operation, {TypeRef{RecordClassOf(kind)}}, voidType).Get();

    auto executeEvents = DeclareClass<ExecuteEventsClass>(image, ns, "ExecuteEvents", nullptr, kClassPublic | kClassAbstract | kClassSealed);
    g_EventFunctionDefinition = DeclareDelegateClass(image, ns, "EventFunction`1", 1, {GenericParameter(0), TypeRef{ClassOf<BaseEventData>()}}, voidType,
                                                     executeEvents.Get());
    Method* bodies[kEventKindCount] = {};
    DeclareEventFunctionBodies(executeEvents, bodies, std::make_integer_sequence<int, kEventKindCount>{});
    DeclareEventFunctionGetters(executeEvents, std::make_integer_sequence<int, kEventKindCount>{});
    // The parameter type is stated because the function takes a plain Object, while the release
    // delegate is typed for the handler list.
    Method* clear = executeEvents.Method<&ClearHandlerList>("<s_HandlerListPool>m__0", kMethodPrivate).Param(0, g_HandlerList).Get();
    // Parameter 2 is the function, declared with the generic delegate; its C++ type, Delegate,
    // does not say which one.
    executeEvents.Method<&ExecuteThunk>("Execute").GenericParameters(1).Param(2, g_EventFunctionDefinition);
    executeEvents.Method<&ExecuteHierarchyWith>("ExecuteHierarchy").GenericParameters(1).Param(2, g_EventFunctionDefinition);
    executeEvents.Method<&GetEventChainThunk>("GetEventChain", kMethodPrivate).Param(1, g_TransformList);

    // The static initialisation: the event functions, the handler-list pool, the transform list.
    for (int kind = 0; kind < kEventKindCount; ++kind)
        s_EventFunctions[kind] = DelegateNew(ClassInflate(g_EventFunctionDefinition, &g_Interfaces[kind], 1), nullptr, bodies[kind]);
    // The target is null because the clear method is static.
    Delegate* release = DelegateNew(ClassInflate(Events::VeltoAction1Definition(), &g_HandlerList, 1), nullptr, clear);
    s_HandlerListPool = ObjectPool_New(g_HandlerList, nullptr, release);
    s_InternalTransformList = static_cast<ListObject*>(ObjectNew(g_TransformList));
    Class* int32 = GetCoreClass("System", "Int32");
    // Arguments are passed as pointers, so the slot holds the address of the integer and not the
    // number.
    void* capacity[] = {nullptr};
    int32_t thirty = 30;
    capacity[0] = &thirty;
    Method* capacityConstructor = nullptr;
    for (int i = 0; i < ClassGetMethodCount(g_TransformList); ++i)
    {
        Method* method = ClassGetMethod(g_TransformList, i);
        // The parameter type is compared too, because a list also has a one-argument constructor
        // that takes a collection.
        if (std::string(MethodGetName(method)) == ".ctor" && MethodGetParamCount(method) == 1 &&
            ClassFromType(MethodGetParamType(method, 0)) == int32)
            capacityConstructor = method;
    }
    // The capacity of 30 is only initial room: a deeper hierarchy makes the list grow.
    if (capacityConstructor != nullptr)
        (void)RuntimeInvoke(capacityConstructor, s_InternalTransformList, capacity, nullptr);
    // The field's type is read from the pool object, so this has to follow the pool's creation.
    executeEvents.StaticFieldOf("s_HandlerListPool", &s_HandlerListPool, TypeRef{ObjectGetClass(s_HandlerListPool)}, kFieldPrivate);
    executeEvents.StaticFieldOf("s_InternalTransformList", &s_InternalTransformList, TypeRef{g_TransformList}, kFieldPrivate);

    // ---- EventTrigger ----
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");
    ClassBuilder<EventTriggerType> type(ClassOf<EventTriggerType>());
    // The constants get the row index as their value: row 0 becomes PointerEnter = 0 and row 10
    // becomes Scroll = 10.
    for (int kind = 0; kind < kEventKindCount; ++kind)
    {
        std::string name = kKinds[kind].operation + 2;  // "OnPointerEnter" -> "PointerEnter"
        type.Constant(name.c_str(), EventTriggerType(kind), type.Get());
    }
    ClassBuilder<EventTriggerEntry> entry(g_Entry);
    entry.Field("eventID", &EventTriggerEntry::eventID);
    entry.FieldOf("callback", &EventTriggerEntry::callback, TypeRef{g_TriggerEvent});
    entry.InstanceMethod<&EntryConstruct>(".ctor");

    ClassBuilder<EventTrigger> trigger(ClassOf<EventTrigger>());
    trigger.Implements(g_HandlerBase);
    // The trigger implements all the kinds, so while active and enabled it counts as a handler
    // even for kinds without an entry. A hierarchy send therefore stops at its object and does not
    // reach the parents.
    for (int kind = 0; kind < kEventKindCount; ++kind)
        trigger.Implements(g_Interfaces[kind]);
    // The second attribute lets data saved under the name "delegates" load into this field;
    // dropping it would lose the entries of such data.
    trigger.FieldOf("m_Delegates", &EventTrigger::m_Delegates, TypeRef{g_EntryList}, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"delegates"});
    trigger.FieldOf("delegates", &EventTrigger::delegates, TypeRef{g_EntryList}, kFieldPublic | kFieldNotSerialized);
    trigger.InstanceMethod<&TriggersGetter>("get_triggers").Returns(g_EntryList);
    trigger.InstanceMethod<&TriggersSetter>("set_triggers").Param(0, g_EntryList);
    trigger.InstanceMethod<&TriggerExecuteThunk>("Execute", kMethodPrivate);
    DeclareTriggerReceivers(trigger, std::make_integer_sequence<int, kEventKindCount>{});
}
