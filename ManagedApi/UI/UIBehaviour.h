#pragma once
// The toolkit's component base and the records its event machinery passes around, in
// "VeltoEngine.UI.dll":
// - UIBehaviour: the script component every toolkit component derives from; its virtual hooks
//   (Awake ... OnCanvasHierarchyChanged) receive the engine's messages of those names, IsActive is
//   the active-and-enabled state, IsDestroyed whether the native object is gone.
// - AbstractEventData (the used flag), BaseEventData (the owning event system), AxisEventData (a
//   navigation move) and PointerEventData (the whole state of one pointer across frames).
// - RaycastResult: one hit under a pointer (a value record), and the three enumerations.
// Toolkit code calls the managed virtuals through CallVirtual: an override a script class declares
// runs through the runtime; the toolkit's own code runs through its thunk, without boxing a result.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class Camera;
}

namespace VeltoEngine::UI
{
    class EventSystem;
    class BaseInputModule;
    class BaseRaycaster;

    // ---- Calling managed virtuals ----
    // The toolkit's own code of a virtual: the method's thunk, called with the runtime invoke's
    // argument convention but without boxing a result.
    using OwnCode = managed::MethodThunk;
    // Records the toolkit's C++ code of a virtual method it declares (or overrides).
    void RegisterOwnCode(managed::Method* method, OwnCode code);
    // The recorded code of the method, null for a method declared elsewhere.
    OwnCode FindOwnCode(managed::Method* method);
    // Declares an instance virtual with code F (a static function taking the object first) and
    // records the code.
    template <auto F, class T>
    managed::MethodBuilder DeclareVirtual(managed::ClassBuilder<T>& builder, const char* name, uint32_t flags = managed::kMethodPublic)
    {
        managed::MethodBuilder method = builder.template InstanceMethod<F>(name, flags | managed::kMethodVirtual);
        RegisterOwnCode(method.Get(), &managed::detail::InstanceThunk<F>::Call);
        return method;
    }

    namespace detail
    {
        template <class A>
        void* ArgumentAddress(A& argument)
        {
            if constexpr (std::is_pointer_v<A>)
                return static_cast<void*>(const_cast<std::remove_cv_t<std::remove_pointer_t<A>>*>(argument));
            else
                return static_cast<void*>(&argument);
        }
    }

    // The implementation of `declared` for the object's class and its recorded code (null for a
    // method declared elsewhere), remembered per class and method on each thread (classes do not
    // change once declared).
    struct VirtualTarget
    {
        managed::Method* implementation;
        OwnCode code;
    };
    VirtualTarget ResolveVirtual(managed::Object* self, managed::Method* declared);

    // Runs the implementation of `declared` for self's class: the toolkit's own code through its
    // thunk, a script class's override through the runtime (its exception raised on). A null self
    // raises System.NullReferenceException.
    template <class R, class Self, class... A>
    R CallVirtual(managed::Method* declared, Self* self, A... args)
    {
        RequireReceiver(self);
        const VirtualTarget target = ResolveVirtual(self, declared);
        managed::Method* implementation = target.implementation;
        void* pointers[sizeof...(A) > 0 ? sizeof...(A) : 1] = {detail::ArgumentAddress(args)...};
        if (OwnCode code = target.code)
        {
            if constexpr (std::is_void_v<R>)
                code(implementation, self, pointers, nullptr);
            else
            {
                alignas(16) unsigned char result[sizeof(R) > sizeof(void*) ? sizeof(R) : sizeof(void*)] = {};
                code(implementation, self, pointers, result);
                if constexpr (std::is_pointer_v<R>)
                    return static_cast<R>(*reinterpret_cast<managed::Object**>(result));
                else
                {
                    R value;
                    std::memcpy(&value, result, sizeof(R));
                    return value;
                }
            }
        }
        else
        {
            managed::Object* exception = nullptr;
            managed::Object* result = managed::RuntimeInvoke(implementation, self, pointers, &exception);
            if (exception != nullptr)
                managed::RaiseException(exception);
            if constexpr (std::is_void_v<R>)
                return;
            else if constexpr (std::is_pointer_v<R>)
                return static_cast<R>(result);
            else
                return result != nullptr ? *static_cast<R*>(managed::ObjectUnbox(result)) : R{};
        }
    }

    // ---- UIBehaviour ----
    class UIBehaviour : public MonoBehaviour
    {
    };
    bool UIBehaviour_IsActive(UIBehaviour* self);      // the virtual, dispatched
    bool UIBehaviour_IsDestroyed(UIBehaviour* self);   // the virtual, dispatched
    // The base hooks, which derived components call from their overrides (they do nothing).
    void UIBehaviour_Hook(UIBehaviour* self);
    // The declared virtuals, for CallVirtual.
    managed::Method* UIBehaviour_IsActiveMethod();

    // ---- Enumerations ----
    enum class MoveDirection : int32_t
    {
        Left = 0,
        Up = 1,
        Right = 2,
        Down = 3,
        None = 4,
    };
    enum class InputButton : int32_t
    {
        Left = 0,
        Right = 1,
        Middle = 2,
    };
    enum class FramePressState : int32_t
    {
        Pressed = 0,
        Released = 1,
        PressedAndReleased = 2,
        NotChanged = 3,
    };

    // ---- RaycastResult ----
    struct RaycastResult
    {
        GameObject* m_GameObject;
        BaseRaycaster* module;
        float distance;
        float index;
        int32_t depth;
        int32_t sortingLayer;
        int32_t sortingOrder;
        Vector3 worldPosition;
        Vector3 worldNormal;
        Vector2 screenPosition;
    };
    bool RaycastResult_get_isValid(RaycastResult* self);
    void RaycastResult_Clear(RaycastResult* self);
    managed::String* RaycastResult_ToString(RaycastResult* self);

    // ---- Event records ----
    class AbstractEventData : public managed::Object
    {
    public:
        bool m_Used;
    };
    void AbstractEventData_Reset(AbstractEventData* self);
    void AbstractEventData_Use(AbstractEventData* self);
    bool AbstractEventData_get_used(AbstractEventData* self);

    class BaseEventData : public AbstractEventData
    {
    public:
        EventSystem* m_EventSystem;
    };
    BaseEventData* BaseEventData_New(EventSystem* eventSystem);
    BaseInputModule* BaseEventData_get_currentInputModule(BaseEventData* self);
    GameObject* BaseEventData_get_selectedObject(BaseEventData* self);
    void BaseEventData_set_selectedObject(BaseEventData* self, GameObject* value);

    class AxisEventData : public BaseEventData
    {
    public:
        Vector2 moveVector;
        MoveDirection moveDir;
    };
    AxisEventData* AxisEventData_New(EventSystem* eventSystem);

    class PointerEventData : public BaseEventData
    {
    public:
        GameObject* pointerEnter;
        GameObject* m_PointerPress;
        GameObject* lastPress;
        GameObject* rawPointerPress;
        GameObject* pointerDrag;
        RaycastResult pointerCurrentRaycast;
        RaycastResult pointerPressRaycast;
        managed::ListObject* hovered;  // List<GameObject>
        bool eligibleForClick;
        int32_t pointerId;
        Vector2 position;
        Vector2 delta;
        Vector2 pressPosition;
        Vector3 worldPosition;
        Vector3 worldNormal;
        float clickTime;
        int32_t clickCount;
        Vector2 scrollDelta;
        bool useDragThreshold;
        bool dragging;
        InputButton button;
    };
    PointerEventData* PointerEventData_New(EventSystem* eventSystem);
    GameObject* PointerEventData_get_pointerPress(PointerEventData* self);
    // An equal value (engine equality) changes nothing; another moves the current one to lastPress.
    void PointerEventData_set_pointerPress(PointerEventData* self, GameObject* value);
    bool PointerEventData_IsPointerMoving(PointerEventData* self);
    bool PointerEventData_IsScrolling(PointerEventData* self);
    Camera* PointerEventData_get_enterEventCamera(PointerEventData* self);
    Camera* PointerEventData_get_pressEventCamera(PointerEventData* self);
    managed::String* PointerEventData_ToString(PointerEventData* self);

    // The List<GameObject> class (the hover lists).
    managed::Class* GameObjectListClass();
    // Engine equality of two game objects (null and destroyed are equal).
    inline bool Same(Object* a, Object* b) { return Object_op_Equality(a, b); }
    inline bool Alive(Object* object) { return Object_op_Implicit(object); }
    // Element `index` of a List`1 whose elements are T (the caller keeps the index in range).
    template <class T>
    T ListItem(managed::ListObject* list, int32_t index)
    {
        return list->m_Items->Elements<T>()[index];
    }
    // A managed object's own text, "Null" for null.
    std::string ObjectText(managed::Object* value);
}

void DeclareUIBehaviourClasses(managed::Image* image);
void DeclareUIBehaviourMembers(managed::Image* image);
