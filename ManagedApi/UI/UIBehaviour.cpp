/*
 * Provides the base that the UI components and their event records share. Virtual calls are
 * resolved through a per-thread cache that pairs the overriding method with native code registered
 * for it, if there is some. The event records are built in two steps, allocation and then a
 * constructor that chains to the base record; they reach the selection and the input module
 * through their event system. Raycast results and pointer events can also describe themselves as
 * text. The declare functions create the classes first and then bind members, and the second step
 * also fills the method handles that the active and destroyed tests dispatch through.
 */
#include "ManagedApi/UI/UIBehaviour.h"

#include <string>
#include <unordered_map>

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/InputModules.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // A function-local static is built on first use, so code may be registered during start-up
        // whatever the order of static initialisation.
        std::unordered_map<managed::Method*, OwnCode>& OwnCodeTable()
        {
            static std::unordered_map<managed::Method*, OwnCode> table;
            return table;
        }

        managed::Class* g_BaseEventData = nullptr;
        managed::Class* g_AxisEventData = nullptr;
        managed::Class* g_PointerEventData = nullptr;
        managed::Class* g_GameObjectList = nullptr;
        // Handles of the two virtual methods as UIBehaviour declares them. They are null until
        // DeclareUIBehaviourMembers has run, so UIBehaviour_IsActive and UIBehaviour_IsDestroyed
        // must not be called earlier.
        managed::Method* g_IsActive = nullptr;
        managed::Method* g_IsDestroyed = nullptr;

        // The base implementation behind the virtual IsActive; code that wants overrides respected
        // calls UIBehaviour_IsActive instead.
        bool IsActiveOwn(UIBehaviour* self) { return Behaviour_get_isActiveAndEnabled(self); }
        // Uses the engine's equality and not a pointer test: a destroyed object still has a valid
        // managed pointer but compares equal to null.
        bool IsDestroyedOwn(UIBehaviour* self) { return Object_op_Equality(self, nullptr); }

        // An engine object's text: "Null" for null and for a destroyed object.
        std::string EngineObjectText(Object* value) { return Alive(value) ? ObjectText(value) : "Null"; }
        // Boxing the value lets the managed runtime format it, so floats read as they do in
        // managed code and not as C++ would print them.
        std::string Number(float value) { return ObjectText(managed::ValueBox(managed::ClassOf<float>(), &value)); }
        std::string Number(int32_t value) { return std::to_string(value); }
        std::string VectorText(const Vector2& v) { return "(" + Number(v.x) + ", " + Number(v.y) + ")"; }
        std::string VectorText(const Vector3& v) { return "(" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ")"; }

        // A hit without a live raycaster has no camera, and null is the answer then.
        Camera* EventCameraOf(const RaycastResult& hit) { return Alive(hit.module) ? BaseRaycaster_get_eventCamera(hit.module) : nullptr; }

        // Stores the event system without a check, so a record can be made with none; the
        // accessors that need it test for it themselves.
        void BaseEventData_ctor(BaseEventData* self, EventSystem* eventSystem)
        {
            self->m_Used = false;
            self->m_EventSystem = eventSystem;
        }
        void AxisEventData_ctor(AxisEventData* self, EventSystem* eventSystem)
        {
            BaseEventData_ctor(self, eventSystem);
            self->moveVector = Vector2{0, 0};
            self->moveDir = MoveDirection::None;
        }
        // The list of hovered objects is new for each record, so two pointers never share one.
        // Fields not set here keep whatever ObjectNew gives them.
        void PointerEventData_ctor(PointerEventData* self, EventSystem* eventSystem)
        {
            BaseEventData_ctor(self, eventSystem);
            self->hovered = static_cast<managed::ListObject*>(managed::ObjectNew(g_GameObjectList));
            self->eligibleForClick = false;
            // A fresh record has no real pointer yet, so the id starts at -1 and not 0.
            self->pointerId = -1;
            self->useDragThreshold = true;
            self->dragging = false;
            self->button = InputButton::Left;
        }

        // ---- Field accessors ----
        Vector2 AxisEventData_get_moveVector(AxisEventData* self) { return self->moveVector; }
        void AxisEventData_set_moveVector(AxisEventData* self, Vector2 value) { self->moveVector = value; }
        MoveDirection AxisEventData_get_moveDir(AxisEventData* self) { return self->moveDir; }
        void AxisEventData_set_moveDir(AxisEventData* self, MoveDirection value) { self->moveDir = value; }

        // RaycastResult is a value type, so the accessors take a pointer to the caller's copy and
        // the setter changes that copy in place.
        GameObject* RaycastResult_get_gameObject(RaycastResult* self) { return self->m_GameObject; }
        void RaycastResult_set_gameObject(RaycastResult* self, GameObject* value) { self->m_GameObject = value; }

// Generates a plain getter and setter for one field of the pointer event. The pressed object is
// left out because its setter also has to update lastPress; its accessors are written by hand
// further down under the same naming pattern.
#define VELTO_POINTER_PROPERTY(Type, name)                                                         \
    Type PointerEventData_get_##name(PointerEventData* self) { return self->name; }              \
    void PointerEventData_set_##name(PointerEventData* self, Type value) { self->name = value; }
        VELTO_POINTER_PROPERTY(GameObject*, pointerEnter)
        VELTO_POINTER_PROPERTY(GameObject*, lastPress)
        VELTO_POINTER_PROPERTY(GameObject*, rawPointerPress)
        VELTO_POINTER_PROPERTY(GameObject*, pointerDrag)
        VELTO_POINTER_PROPERTY(RaycastResult, pointerCurrentRaycast)
        VELTO_POINTER_PROPERTY(RaycastResult, pointerPressRaycast)
        VELTO_POINTER_PROPERTY(bool, eligibleForClick)
        VELTO_POINTER_PROPERTY(int32_t, pointerId)
        VELTO_POINTER_PROPERTY(Vector2, position)
        VELTO_POINTER_PROPERTY(Vector2, delta)
        VELTO_POINTER_PROPERTY(Vector2, pressPosition)
        VELTO_POINTER_PROPERTY(Vector3, worldPosition)
        VELTO_POINTER_PROPERTY(Vector3, worldNormal)
        VELTO_POINTER_PROPERTY(float, clickTime)
        VELTO_POINTER_PROPERTY(int32_t, clickCount)
        VELTO_POINTER_PROPERTY(Vector2, scrollDelta)
        VELTO_POINTER_PROPERTY(bool, useDragThreshold)
        VELTO_POINTER_PROPERTY(bool, dragging)
        VELTO_POINTER_PROPERTY(InputButton, button)
#undef VELTO_POINTER_PROPERTY
    }

    std::string ObjectText(managed::Object* value)
    {
        if (value == nullptr)
            return "Null";
        // The UTF-8 buffer belongs to the caller, so it is copied into the string first and then
        // freed.
        char* text = managed::StringToUtf8(managed::ObjectToString(value));
        std::string result = text;
        managed::FreeText(text);
        return result;
    }

    // Registering a method again replaces its earlier code.
    void RegisterOwnCode(managed::Method* method, OwnCode code) { OwnCodeTable()[method] = code; }

    // A method without registered code gives null, which the resolved target carries on to the
    // caller.
    OwnCode FindOwnCode(managed::Method* method)
    {
        const auto& table = OwnCodeTable();
        auto found = table.find(method);
        return found != table.end() ? found->second : nullptr;
    }

    // Finds which method a virtual call on this object ends in. The answer depends only on the
    // object's class and the declared method, so it is cached under that pair and the runtime's
    // slower lookup runs only on a miss.
    VirtualTarget ResolveVirtual(managed::Object* self, managed::Method* declared)
    {
        struct Entry
        {
            managed::Class* klass;
            managed::Method* declared;
            VirtualTarget target;
        };
        // Has to stay a power of two, because the slot is picked with a mask: 1024 - 1 keeps the
        // low ten bits, giving slots 0 to 1023.
        constexpr size_t kSlots = 1024;
        // Each thread has its own table, so no lock is needed. The entries start zeroed, and a
        // null class does not match that of a real object, so an empty slot counts as a miss.
        thread_local Entry cache[kSlots] = {};
        managed::Class* klass = managed::ObjectGetClass(self);
        // The multiplication is done before the exclusive or. It spreads the class address over
        // the whole word, so that classes lying close together in memory do not crowd into
        // neighbouring slots.
        const uintptr_t key = reinterpret_cast<uintptr_t>(klass) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(declared);
        // Folding the upper bits down lets them influence the slot. A key of 0x20000000 has only
        // zeros in its low ten bits, but shifted right by 29 it gives 1, so it lands in slot 1
        // instead of slot 0.
        Entry& entry = cache[(key ^ (key >> 29)) & (kSlots - 1)];
        // Both parts are compared in full, so two pairs that share a slot only evict each other
        // and never get each other's target.
        if (entry.klass != klass || entry.declared != declared)
        {
            managed::Method* implementation = managed::ObjectGetVirtualMethod(self, declared);
            // The registered code is captured when the entry is filled. Code registered later is
            // not seen while the entry stays cached, so RegisterOwnCode has to run before the
            // first call to that method.
            entry = Entry{klass, declared, VirtualTarget{implementation, FindOwnCode(implementation)}};
        }
        return entry.target;
    }

    // Dispatched on the object's class, so a component that overrides IsActive has its own answer
    // used.
    bool UIBehaviour_IsActive(UIBehaviour* self) { return CallVirtual<bool>(g_IsActive, self); }
    bool UIBehaviour_IsDestroyed(UIBehaviour* self) { return CallVirtual<bool>(g_IsDestroyed, self); }
    // One empty body serves every lifecycle and change hook of the base class, which gives
    // subclasses something to override or call.
    void UIBehaviour_Hook(UIBehaviour*) {}
    managed::Method* UIBehaviour_IsActiveMethod() { return g_IsActive; }

    // ---- RaycastResult ----

    bool RaycastResult_get_isValid(RaycastResult* self) { return Alive(self->module) && Alive(self->m_GameObject); }

    void RaycastResult_Clear(RaycastResult* self)
    {
        *self = RaycastResult{};
        // Set after the whole record has been wiped, since the wipe would reset it; a cleared
        // result therefore still has an upward normal and not a zero one.
        self->worldNormal = Vector3{0, 1, 0};
    }

    managed::String* RaycastResult_ToString(RaycastResult* self)
    {
        // An invalid hit prints as the empty string. This test also guarantees that the module is
        // alive before its two priorities are read further down.
        if (!RaycastResult_get_isValid(self))
            return managed::StringEmpty();
        const std::string text = "Name: " + EngineObjectText(self->m_GameObject) + "\n" + "module: " + EngineObjectText(self->module) + "\n" +
                                 "distance: " + Number(self->distance) + "\n" + "index: " + Number(self->index) + "\n" + "depth: " +
                                 Number(self->depth) + "\n" + "worldNormal: " + VectorText(self->worldNormal) + "\n" +
                                 "worldPosition: " + VectorText(self->worldPosition) + "\n" + "screenPosition: " +
                                 VectorText(self->screenPosition) + "\n" + "module.sortOrderPriority: " +
                                 Number(BaseRaycaster_get_sortOrderPriority(self->module)) + "\n" + "module.renderOrderPriority: " +
                                 Number(BaseRaycaster_get_renderOrderPriority(self->module)) + "\n" + "sortingLayer: " +
                                 Number(self->sortingLayer) + "\n" + "sortingOrder: " + Number(self->sortingOrder);
        return managed::StringNew(text.c_str());
    }

    // ---- Event records ----

    void AbstractEventData_Reset(AbstractEventData* self) { self->m_Used = false; }
    // A plain flag and not a count: using a record twice is the same as once, and one reset makes
    // it fresh again.
    void AbstractEventData_Use(AbstractEventData* self) { self->m_Used = true; }
    bool AbstractEventData_get_used(AbstractEventData* self) { return self->m_Used; }

    BaseEventData* BaseEventData_New(EventSystem* eventSystem)
    {
        // Allocation alone does not set the fields, so the constructor is called by hand before
        // the record is handed out. The other two creation functions follow the same pattern.
        auto* record = static_cast<BaseEventData*>(managed::ObjectNew(g_BaseEventData));
        BaseEventData_ctor(record, eventSystem);
        return record;
    }

    BaseInputModule* BaseEventData_get_currentInputModule(BaseEventData* self)
    {
        // The record may have been created without an event system, so it is tested before being
        // passed on.
        RequireReceiver(self->m_EventSystem);
        return EventSystem_get_currentInputModule(self->m_EventSystem);
    }

    GameObject* BaseEventData_get_selectedObject(BaseEventData* self)
    {
        RequireReceiver(self->m_EventSystem);
        // The selection is not kept in the record. It is read from the event system on each call,
        // so an old record still reports the current selection.
        return EventSystem_get_currentSelectedGameObject(self->m_EventSystem);
    }

    void BaseEventData_set_selectedObject(BaseEventData* self, GameObject* value)
    {
        RequireReceiver(self->m_EventSystem);
        // The record passes itself along as the event data that accompanies the change of
        // selection.
        EventSystem_SetSelectedGameObject(self->m_EventSystem, value, self);
    }

    AxisEventData* AxisEventData_New(EventSystem* eventSystem)
    {
        auto* record = static_cast<AxisEventData*>(managed::ObjectNew(g_AxisEventData));
        AxisEventData_ctor(record, eventSystem);
        return record;
    }

    PointerEventData* PointerEventData_New(EventSystem* eventSystem)
    {
        auto* record = static_cast<PointerEventData*>(managed::ObjectNew(g_PointerEventData));
        PointerEventData_ctor(record, eventSystem);
        return record;
    }

    GameObject* PointerEventData_get_pointerPress(PointerEventData* self) { return self->m_PointerPress; }

    // Remembers the previous object on each change. After A and then B are pressed, lastPress is
    // A; setting null next makes it B.
    void PointerEventData_set_pointerPress(PointerEventData* self, GameObject* value)
    {
        // Setting the same object again has to be ignored, or lastPress would be overwritten with
        // the current object and the previous one would be lost.
        if (Same(self->m_PointerPress, value))
            return;
        self->lastPress = self->m_PointerPress;
        self->m_PointerPress = value;
    }

    // The squared length answers the question without a square root: a delta of (3, -4) gives 25
    // and counts as moving, while (0, 0) gives 0 and does not. There is no minimum distance; the
    // drag threshold is a separate matter.
    bool PointerEventData_IsPointerMoving(PointerEventData* self) { return self->delta.x * self->delta.x + self->delta.y * self->delta.y > 0.0f; }
    bool PointerEventData_IsScrolling(PointerEventData* self)
    {
        // The same test on the scroll delta, so scrolling along either axis counts, in either
        // direction.
        return self->scrollDelta.x * self->scrollDelta.x + self->scrollDelta.y * self->scrollDelta.y > 0.0f;
    }
    // The camera comes from the hit under the pointer now, while the press camera comes from the
    // hit stored for the press. The two can differ once a drag has moved over something drawn by
    // another camera.
    Camera* PointerEventData_get_enterEventCamera(PointerEventData* self) { return EventCameraOf(self->pointerCurrentRaycast); }
    Camera* PointerEventData_get_pressEventCamera(PointerEventData* self) { return EventCameraOf(self->pointerPressRaycast); }

    managed::String* PointerEventData_ToString(PointerEventData* self)
    {
        // Turns a nested hit into a C++ string, copying the text before its buffer is freed. An
        // invalid hit gives an empty string, so only its heading shows.
        auto resultText = [](RaycastResult& hit) {
            char* text = managed::StringToUtf8(RaycastResult_ToString(&hit));
            std::string result = text;
            managed::FreeText(text);
            return result;
        };
        // Built from tagged labels, one per line. The flags are written out as True and False to
        // match the way managed code prints a bool, and dead objects show as Null.
        const std::string text = "<b>Position</b>: " + VectorText(self->position) + "\n" + "<b>delta</b>: " + VectorText(self->delta) + "\n" +
                                 "<b>eligibleForClick</b>: " + (self->eligibleForClick ? "True" : "False") + "\n" + "<b>pointerEnter</b>: " +
                                 EngineObjectText(self->pointerEnter) + "\n" + "<b>pointerPress</b>: " + EngineObjectText(self->m_PointerPress) + "\n" +
                                 "<b>lastPointerPress</b>: " + EngineObjectText(self->lastPress) + "\n" + "<b>pointerDrag</b>: " +
                                 EngineObjectText(self->pointerDrag) + "\n" + "<b>Use Drag Threshold</b>: " + (self->useDragThreshold ? "True" : "False") +
                                 "\n" + "<b>Current Raycast:</b>\n" + resultText(self->pointerCurrentRaycast) + "\n" + "<b>Press Raycast:</b>\n" +
                                 resultText(self->pointerPressRaycast);
        return managed::StringNew(text.c_str());
    }

    managed::Class* GameObjectListClass() { return g_GameObjectList; }
}

// Creates the classes in order of dependence: each base comes before the records derived from it,
// and the pointer event comes before the two enums nested in it.
void DeclareUIBehaviourClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    DeclareClass<UIBehaviour>(image, ns, "UIBehaviour", ClassOf<MonoBehaviour>(), kClassPublic | kClassAbstract);
    auto abstractData = DeclareClass<AbstractEventData>(image, ns, "AbstractEventData", nullptr, kClassPublic | kClassAbstract);
    g_BaseEventData = DeclareClass<BaseEventData>(image, ns, "BaseEventData", abstractData.Get()).Get();
    g_AxisEventData = DeclareClass<AxisEventData>(image, ns, "AxisEventData", g_BaseEventData).Get();
    g_PointerEventData = DeclareClass<PointerEventData>(image, ns, "PointerEventData", g_BaseEventData).Get();
    auto move = DeclareEnum<MoveDirection>(image, ns, "MoveDirection");
    const char* moves[] = {"Left", "Up", "Right", "Down", "None"};
    // The position in the name array is used as the enum's value, so the names must stay in the
    // numeric order of the C++ enum. The two loops below depend on the same rule.
    for (int32_t i = 0; i < 5; ++i)
        move.Constant(moves[i], MoveDirection(i), move.Get());
    auto button = DeclareEnum<InputButton>(image, ns, "InputButton", kClassPublic | kClassSealed, g_PointerEventData);
    const char* buttons[] = {"Left", "Right", "Middle"};
    for (int32_t i = 0; i < 3; ++i)
        button.Constant(buttons[i], InputButton(i), button.Get());
    auto press = DeclareEnum<FramePressState>(image, ns, "FramePressState", kClassPublic | kClassSealed, g_PointerEventData);
    const char* states[] = {"Pressed", "Released", "PressedAndReleased", "NotChanged"};
    for (int32_t i = 0; i < 4; ++i)
        press.Constant(states[i], FramePressState(i), press.Get());
    DeclareValueType<RaycastResult>(image, ns, "RaycastResult");
    Class* gameObject = ClassOf<GameObject>();
    // The closed list type is needed by the pointer event's constructor and by its hovered field,
    // and is made once here for both.
    g_GameObjectList = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &gameObject, 1);
}

void DeclareUIBehaviourMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    (void)image;
    ClassBuilder<UIBehaviour> behaviour(ClassOf<UIBehaviour>());
    // Each name becomes a virtual method of its own although they all share the empty body, so a
    // subclass can override one without touching the others.
    for (const char* hook : {"Awake", "OnEnable", "Start", "OnDisable", "OnDestroy"})
        DeclareVirtual<&UIBehaviour_Hook>(behaviour, hook, kMethodPublic);
    // The returned handle is kept because calls from C++ need the declared method to find the
    // override.
    g_IsActive = DeclareVirtual<&IsActiveOwn>(behaviour, "IsActive").Get();
    for (const char* hook : {"OnRectTransformDimensionsChange", "OnBeforeTransformParentChanged", "OnTransformParentChanged",
                             "OnDidApplyAnimationProperties", "OnCanvasGroupChanged", "OnCanvasHierarchyChanged"})
        DeclareVirtual<&UIBehaviour_Hook>(behaviour, hook, kMethodPublic);
    g_IsDestroyed = DeclareVirtual<&IsDestroyedOwn>(behaviour, "IsDestroyed").Get();

    ClassBuilder<AbstractEventData> abstractData(ClassOf<AbstractEventData>());
    abstractData.Field("m_Used", &AbstractEventData::m_Used, kFieldPrivate);
    // Declared virtual, so a derived event record may replace how its used flag behaves.
    DeclareVirtual<&AbstractEventData_Reset>(abstractData, "Reset");
    DeclareVirtual<&AbstractEventData_Use>(abstractData, "Use");
    DeclareVirtual<&AbstractEventData_get_used>(abstractData, "get_used");

    ClassBuilder<BaseEventData> base(g_BaseEventData);
    // Marked as init-only for managed code: a record stays with the event system it was
    // constructed with.
    base.Field("m_EventSystem", &BaseEventData::m_EventSystem, kFieldPrivate | kFieldInitOnly);
    base.InstanceMethod<&BaseEventData_ctor>(".ctor");
    base.InstanceMethod<&BaseEventData_get_currentInputModule>("get_currentInputModule");
    base.InstanceMethod<&BaseEventData_get_selectedObject>("get_selectedObject");
    base.InstanceMethod<&BaseEventData_set_selectedObject>("set_selectedObject");

    ClassBuilder<AxisEventData> axis(g_AxisEventData);
    // Named the way the C# compiler names the hidden field of an automatic property, so reflection
    // finds the same field names; the visible property consists of the get and set methods bound
    // below.
    axis.Field("<moveVector>k__BackingField", &AxisEventData::moveVector, kFieldPrivate);
    axis.Field("<moveDir>k__BackingField", &AxisEventData::moveDir, kFieldPrivate);
    axis.InstanceMethod<&AxisEventData_ctor>(".ctor");
    axis.InstanceMethod<&AxisEventData_get_moveVector>("get_moveVector");
    axis.InstanceMethod<&AxisEventData_set_moveVector>("set_moveVector");
    axis.InstanceMethod<&AxisEventData_get_moveDir>("get_moveDir");
    axis.InstanceMethod<&AxisEventData_set_moveDir>("set_moveDir");

    ClassBuilder<RaycastResult> result(ClassOf<RaycastResult>());
    result.Field("m_GameObject", &RaycastResult::m_GameObject, kFieldPrivate);
    result.Field("module", &RaycastResult::module);
    result.Field("distance", &RaycastResult::distance);
    result.Field("index", &RaycastResult::index);
    result.Field("depth", &RaycastResult::depth);
    result.Field("sortingLayer", &RaycastResult::sortingLayer);
    result.Field("sortingOrder", &RaycastResult::sortingOrder);
    result.Field("worldPosition", &RaycastResult::worldPosition);
    result.Field("worldNormal", &RaycastResult::worldNormal);
    result.Field("screenPosition", &RaycastResult::screenPosition);
    result.InstanceMethod<&RaycastResult_get_gameObject>("get_gameObject");
    result.InstanceMethod<&RaycastResult_set_gameObject>("set_gameObject");
    result.InstanceMethod<&RaycastResult_get_isValid>("get_isValid");
    result.InstanceMethod<&RaycastResult_Clear>("Clear");
    // Flagged virtual so that it takes the place of the ToString inherited from the base object
    // type.
    result.InstanceMethod<&RaycastResult_ToString>("ToString", kMethodPublic | kMethodVirtual);

    ClassBuilder<PointerEventData> pointer(g_PointerEventData);
    const uint32_t backing = kFieldPrivate;
    pointer.Field("<pointerEnter>k__BackingField", &PointerEventData::pointerEnter, backing);
    // This one has an ordinary field name because its property is not automatic: the setter also
    // maintains lastPress.
    pointer.Field("m_PointerPress", &PointerEventData::m_PointerPress, kFieldPrivate);
    pointer.Field("<lastPress>k__BackingField", &PointerEventData::lastPress, backing);
    pointer.Field("<rawPointerPress>k__BackingField", &PointerEventData::rawPointerPress, backing);
    pointer.Field("<pointerDrag>k__BackingField", &PointerEventData::pointerDrag, backing);
    pointer.Field("<pointerCurrentRaycast>k__BackingField", &PointerEventData::pointerCurrentRaycast, backing);
    pointer.Field("<pointerPressRaycast>k__BackingField", &PointerEventData::pointerPressRaycast, backing);
    // The C++ type is an untyped list object, so the element type has to be supplied through the
    // closed list class.
    pointer.FieldOf("hovered", &PointerEventData::hovered, TypeRef{g_GameObjectList});
    pointer.Field("<eligibleForClick>k__BackingField", &PointerEventData::eligibleForClick, backing);
    pointer.Field("<pointerId>k__BackingField", &PointerEventData::pointerId, backing);
    pointer.Field("<position>k__BackingField", &PointerEventData::position, backing);
    pointer.Field("<delta>k__BackingField", &PointerEventData::delta, backing);
    pointer.Field("<pressPosition>k__BackingField", &PointerEventData::pressPosition, backing);
    pointer.Field("<worldPosition>k__BackingField", &PointerEventData::worldPosition, backing);
    pointer.Field("<worldNormal>k__BackingField", &PointerEventData::worldNormal, backing);
    pointer.Field("<clickTime>k__BackingField", &PointerEventData::clickTime, backing);
    pointer.Field("<clickCount>k__BackingField", &PointerEventData::clickCount, backing);
    pointer.Field("<scrollDelta>k__BackingField", &PointerEventData::scrollDelta, backing);
    pointer.Field("<useDragThreshold>k__BackingField", &PointerEventData::useDragThreshold, backing);
    pointer.Field("<dragging>k__BackingField", &PointerEventData::dragging, backing);
    pointer.Field("<button>k__BackingField", &PointerEventData::button, backing);
    pointer.InstanceMethod<&PointerEventData_ctor>(".ctor");
// Builds both the function names and the managed names from one word: position binds
// PointerEventData_get_position as "get_position" and likewise for the setter. A property added to
// the list needs both functions to exist, whether generated or written by hand.
#define VELTO_POINTER_ACCESSORS(name)                                              \
    pointer.InstanceMethod<&PointerEventData_get_##name>("get_" #name);           \
    pointer.InstanceMethod<&PointerEventData_set_##name>("set_" #name);
    VELTO_POINTER_ACCESSORS(pointerEnter)
    VELTO_POINTER_ACCESSORS(pointerPress)
    VELTO_POINTER_ACCESSORS(lastPress)
    VELTO_POINTER_ACCESSORS(rawPointerPress)
    VELTO_POINTER_ACCESSORS(pointerDrag)
    VELTO_POINTER_ACCESSORS(pointerCurrentRaycast)
    VELTO_POINTER_ACCESSORS(pointerPressRaycast)
    VELTO_POINTER_ACCESSORS(eligibleForClick)
    VELTO_POINTER_ACCESSORS(pointerId)
    VELTO_POINTER_ACCESSORS(position)
    VELTO_POINTER_ACCESSORS(delta)
    VELTO_POINTER_ACCESSORS(pressPosition)
    VELTO_POINTER_ACCESSORS(worldPosition)
    VELTO_POINTER_ACCESSORS(worldNormal)
    VELTO_POINTER_ACCESSORS(clickTime)
    VELTO_POINTER_ACCESSORS(clickCount)
    VELTO_POINTER_ACCESSORS(scrollDelta)
    VELTO_POINTER_ACCESSORS(useDragThreshold)
    VELTO_POINTER_ACCESSORS(dragging)
    VELTO_POINTER_ACCESSORS(button)
#undef VELTO_POINTER_ACCESSORS
    pointer.InstanceMethod<&PointerEventData_IsPointerMoving>("IsPointerMoving");
    pointer.InstanceMethod<&PointerEventData_IsScrolling>("IsScrolling");
    // The two cameras are bound as getters only; they are worked out from the stored hits and
    // cannot be set.
    pointer.InstanceMethod<&PointerEventData_get_enterEventCamera>("get_enterEventCamera");
    pointer.InstanceMethod<&PointerEventData_get_pressEventCamera>("get_pressEventCamera");
    pointer.InstanceMethod<&PointerEventData_ToString>("ToString", kMethodPublic | kMethodVirtual);
}
