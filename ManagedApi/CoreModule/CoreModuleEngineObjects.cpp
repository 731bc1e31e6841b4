/*
 * Binds the managed engine classes (Object, GameObject, Component, Behaviour, MonoBehaviour,
 * Transform and a few helpers) to the engine's native functions. A typical member is a free
 * function that checks its receiver, then calls the engine through a static slot holding the
 * engine function's managed signature; booleans cross that border as 32-bit integers, and vectors,
 * quaternions and matrices as addresses. A few members are computed here from others, such as the
 * Euler angles, Translate, Rotate and the child enumerator. DeclareCoreModuleEngineObjects then
 * registers these functions under their managed names. It looks up Object, Component, Behaviour,
 * MonoBehaviour and ScriptableObject rather than declaring them, so those must exist first, and
 * DeclareTransformMatrixMembers in turn needs the Transform class declared here.
 */
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

#include <cmath>
#include <cstring>
#include <string>

#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // The position of the native object's instance id; -1 until the first id read asks for it.
        int32_t s_InstanceIDOffset = -1;

        // Shared by both Instantiate overloads, so a null template gives the same text whether or
        // not a position is passed.
        constexpr const char* kInstantiateNullMessage = "The object you want to instantiate is null.";
        // Used only by the overload that takes a position and rotation; the plain one lets a
        // ScriptableObject through to the engine.
        constexpr const char* kInstantiateScriptableMessage =
            "Cannot instantiate a ScriptableObject with a position and rotation";

        // The engine calls take booleans as int32_t, so true must go in as exactly 1 and false as
        // 0. In the other direction the wrappers test the returned integer against 0.
        int32_t Flag(bool value) { return value ? 1 : 0; }

        // The step by which the Component members reach their GameObject counterparts. It gives a
        // non-null game object or raises, so callers can pass the result straight on.
        GameObject* GameObjectOf(Component* self)
        {
            // A null component raises inside this call; the test that follows covers a component
            // for which the engine answers null. Without it the GameObject member called next
            // would raise in its own receiver check, with nothing to say that the component was
            // the cause.
            GameObject* gameObject = Component_get_gameObject(self);
            if (gameObject == nullptr)
                managed::RaiseNullReference("The component is on no game object.");
            return gameObject;
        }

        // Checks shared by the coroutine members that take a routine: the routine, then the receiver.
        void RequireScriptBehaviour(MonoBehaviour* self)
        {
            // The engine decides what counts as a script behaviour, as the static C++ type proves
            // nothing about the object's managed class. The callers check self for null before
            // they come here.
            if (!MonoBehaviour_IsObjectMonoBehaviour(self))
                managed::RaiseByName("System", "ArgumentException",
                                     "Coroutines can only be started, and stopped, on a MonoBehaviour or a class derived from it.");
        }
        // Takes the base pointer so that it serves both an enumerator and a Coroutine handle,
        // which derives from managed::Object.
        void RequireRoutine(const managed::Object* routine)
        {
            if (routine == nullptr)
                managed::RaiseNullReference("The routine is null.");
        }
    }

    // Stands in for the null check a managed runtime makes on an instance call, because these
    // members are free functions that would otherwise run with a null self. It has to come before
    // a field of self is read or self is handed to the engine. It looks only at the reference: an
    // object whose m_CachedPtr is null passes and is left to the engine.
    void RequireReceiver(const managed::Object* self)
    {
        if (self == nullptr)
            managed::RaiseNullReference("");
    }

    // The managed cast expression: it returns the same object or raises InvalidCastException. Use
    // it where a wrong class must be reported; a static_cast, as used on engine results elsewhere
    // here, checks nothing.
    managed::Object* CastStrict(managed::Object* object, managed::Class* klass)
    {
        // Null fits every reference type, so it passes, and the test must come first because the
        // instance check and the class lookup below need an object.
        if (object == nullptr || managed::ObjectIsInstanceOf(object, klass))
            return object;
        // ClassGetFullName hands over text that the caller must give back through FreeText. Both
        // names are copied into the message first, then freed, and only then is the exception
        // raised: control does not come back from the raise, so nothing after it could free them.
        char* from = managed::ClassGetFullName(managed::ObjectGetClass(object));
        char* to = managed::ClassGetFullName(klass);
        const std::string message = std::string("Unable to cast object of type '") + from + "' to type '" + to + "'.";
        managed::FreeText(from);
        managed::FreeText(to);
        managed::RaiseByName("System", "InvalidCastException", message.c_str());
    }

    // Copies an array of engine objects into a new array whose element class is the one asked for,
    // because a managed array's class is fixed when it is made and the source cannot be retyped.
    // The source array is left as it was.
    managed::Array* Resources_ToTypedArray(managed::Array* objects, managed::Class* elementClass)
    {
        // No array in gives no array out; an empty array gives a new empty one.
        if (objects == nullptr)
            return nullptr;
        const size_t length = managed::ArrayGetLength(objects);
        // The length is fixed here, so element i of the source lands at index i of the copy. Null
        // elements stay null, since CastStrict lets them pass. If the third of five elements is of
        // another class, CastStrict raises and the partly filled copy is not returned.
        managed::Array* typed = managed::ArrayNew(elementClass, length);
        for (size_t i = 0; i < length; ++i)
            managed::ArraySetRef(typed, i, CastStrict(managed::ArrayGetRef(objects, i), elementClass));
        return typed;
    }

    // ---- Object: comparison and identity ----------------------------------------------------------
    bool Object_Equals(Object* self, managed::Object* other)
    {
        // The receiver may not be null although the argument may: a.Equals(null) is a valid
        // question, but a call on null is an error.
        RequireReceiver(self);
        // Three cases are told apart: null, an engine object and some other managed object. Null
        // must go on to the comparison, where a handle without a native object may have to count
        // as equal to null, while a string or a boxed number can be answered at once with false.
        const bool isEngineObject = other != nullptr && managed::ObjectIsInstanceOf(other, managed::ClassOf<Object>());
        Object* o = isEngineObject ? static_cast<Object*>(other) : nullptr;
        if (other != nullptr && !isEngineObject)
            return false;
        // The decision is left to the comparison function, so that Equals follows one rule for
        // engine objects instead of a plain reference test. Here o is null exactly when other was
        // null.
        return Object_CompareEngineObjects(self, o);
    }
    int32_t Object_GetHashCode(Object* self)
    {
        // Without this check a null self would hash quietly to 0, as its address is 0.
        RequireReceiver(self);
        // Objects never move: the handle's address is its identity.
        const uintptr_t address = reinterpret_cast<uintptr_t>(self);
        // The low three bits are dropped, as they carry no information for addresses aligned to 8,
        // and the bits above the low 35 are folded in so that high address bits still count.
        // Address 0x812345678 gives 0x02468ACF from the first shift and 1 from the second, so the
        // hash is 0x02468ACE. The cast to uint64_t keeps the shift by 35 defined where uintptr_t
        // has only 32 bits.
        return int32_t(uint32_t(address >> 3) ^ uint32_t(uint64_t(address) >> 35));
    }
    // Reads the id directly out of the native object's memory instead of calling the engine for
    // it. The engine is asked only for the position of the id, and that answer is kept for later
    // reads of other objects too.
    int32_t Object_GetInstanceID(Object* self)
    {
        RequireReceiver(self);
        // Tested before the offset is used, because there is no native memory to read from. A
        // handle without a native object therefore reports id 0 instead of raising.
        if (self->m_CachedPtr == nullptr)
            return 0;
        // One offset serves every object, as it depends on the native layout and not on the
        // instance. The value -1 marks it as not yet asked for.
        if (s_InstanceIDOffset == -1)
            s_InstanceIDOffset = Object_GetOffsetOfInstanceIDInCPlusPlusObject();
        int32_t id;
        // The offset is in bytes, hence the char pointer. Copying the bytes avoids reading through
        // an int32_t pointer that was made from an untyped address.
        std::memcpy(&id, static_cast<const char*>(self->m_CachedPtr) + s_InstanceIDOffset, sizeof id);
        return id;
    }

    // ---- Object: name, flags, text ----------------------------------------------------------------
    managed::String* Object_GetName(Object* obj)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::GetName(VeltoEngine.Object)"};
        return CallInternal<managed::String*(managed::Object*)>(slot, obj);
    }
    // Counterpart of Object_GetName: neither the object nor the name is tested here, so a null
    // name reaches the engine as it is.
    void Object_SetName(Object* obj, managed::String* name)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::SetName(VeltoEngine.Object,System.String)"};
        CallInternal<void(managed::Object*, managed::String*)>(slot, obj, name);
    }
    // The property is split in two: the receiver check here, the engine call in Object_GetName.
    // Managed code sees the property as public and the static form as private.
    managed::String* Object_get_name(Object* self)
    {
        RequireReceiver(self);
        return Object_GetName(self);
    }
    void Object_set_name(Object* self, managed::String* name)
    {
        RequireReceiver(self);
        Object_SetName(self, name);
    }
    void Object_set_hideFlags(Object* self, int32_t flags)
    {
        // For an instance member, the signature text lists only the declared parameters, while the
        // C++ call type has self in front. For a static member, such as SetName above, the object
        // is listed in the text as well. The text and the call type must be changed together, as
        // the compiler cannot compare them.
        static InternalCallSlot slot{"VeltoEngine.Object::set_hideFlags(VeltoEngine.HideFlags)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, flags);
    }
    managed::String* Object_ToString(Object* self)
    {
        // The engine function is a static one that takes the object as its argument, unlike the
        // instance method it serves, so the object's type stands in the signature text.
        static InternalCallSlot slot{"VeltoEngine.Object::ToString(VeltoEngine.Object)"};
        RequireReceiver(self);
        return CallInternal<managed::String*(managed::Object*)>(slot, self);
    }
    // Called by Object_GetInstanceID while its kept offset is still -1. The result is the distance
    // in bytes from the start of the native object to its id.
    int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
    {
        static InternalCallSlot slot{"VeltoEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()"};
        return CallInternal<int32_t()>(slot);
    }

    // ---- Object: creation, destruction, search ----------------------------------------------------
    Object* Object_Internal_CloneSingle(Object* data)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::Internal_CloneSingle(VeltoEngine.Object)"};
        return static_cast<Object*>(CallInternal<managed::Object*(managed::Object*)>(slot, data));
    }
    Object* Object_Internal_InstantiateSingle(Object* data, Vector3 position, Quaternion rotation)
    {
        // The injected form takes the two structures by reference, so the addresses of this
        // function's own parameter copies are passed. They stay valid only until this function
        // returns.
        static InternalCallSlot slot{"VeltoEngine.Object::Internal_InstantiateSingle_Injected(VeltoEngine.Object,VeltoEngine.Vector3&,VeltoEngine.Quaternion&)"};
        return static_cast<Object*>(CallInternal<managed::Object*(managed::Object*, const void*, const void*)>(slot, data, &position, &rotation));
    }
    Object* Object_Instantiate(Object* original)
    {
        // A plain reference test: a destroyed template reaches the engine, which refuses it.
        if (original == nullptr)
            managed::RaiseByName("System", "ArgumentException", kInstantiateNullMessage);
        return Object_Internal_CloneSingle(original);
    }
    // Copies the template and places the copy in one engine call, instead of cloning first and
    // moving afterwards.
    Object* Object_Instantiate(Object* original, Vector3 position, Quaternion rotation)
    {
        // The null test has to come before the class test below, which inspects the object.
        if (original == nullptr)
            managed::RaiseByName("System", "ArgumentException", kInstantiateNullMessage);
        // Only this overload refuses a ScriptableObject: a position and rotation mean nothing for
        // it. The instance check covers derived script classes too, so a custom asset class is
        // refused in the same way.
        if (managed::ObjectIsInstanceOf(original, managed::ClassOf<ScriptableObject>()))
            managed::RaiseByName("System", "ArgumentException", kInstantiateScriptableMessage);
        return Object_Internal_InstantiateSingle(original, position, rotation);
    }
    // Static, so obj is not a receiver and is not checked here; null goes to the engine like any
    // other value. The delay t is passed through unchanged, and the overload without it passes 0.
    void Object_Destroy(Object* obj, float t)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::Destroy(VeltoEngine.Object,System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, obj, t);
    }
    void Object_Destroy(Object* obj) { Object_Destroy(obj, 0.0f); }
    // The flag says whether an asset may be destroyed as well. The short overload passes false, so
    // a caller has to ask for that explicitly.
    void Object_DestroyImmediate(Object* obj, bool allowDestroyingAssets)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::DestroyImmediate(VeltoEngine.Object,System.Boolean)"};
        CallInternal<void(managed::Object*, int32_t)>(slot, obj, Flag(allowDestroyingAssets));
    }
    void Object_DestroyImmediate(Object* obj) { Object_DestroyImmediate(obj, false); }
    // Uses an engine entry of its own and does not forward to Object_Destroy, so a change to one
    // does not reach the other.
    void Object_DestroyObject(Object* obj, float t)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::DestroyObject(VeltoEngine.Object,System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, obj, t);
    }
    void Object_DestroyObject(Object* obj) { Object_DestroyObject(obj, 0.0f); }
    void Object_DontDestroyOnLoad(Object* target)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::DontDestroyOnLoad(VeltoEngine.Object)"};
        CallInternal<void(managed::Object*)>(slot, target);
    }
    // The type argument is a System.Type object, although its C++ type is only managed::Object*.
    // The declaration at the end of the file gives the parameter its real class.
    managed::Array* Object_FindObjectsOfType(managed::Object* type)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::FindObjectsOfType(System.Type)"};
        return CallInternal<managed::Array*(managed::Object*)>(slot, type);
    }
    // Runs the full search and keeps the first element, so it costs as much as
    // Object_FindObjectsOfType. Which object comes first is up to the engine's order; callers
    // should not count on a particular one when several match.
    Object* Object_FindObjectOfType(managed::Object* type)
    {
        managed::Array* found = Object_FindObjectsOfType(type);
        // No array and an empty array both mean that nothing was found, and both end in null. The
        // length is tested before element 0 is read.
        if (found != nullptr && managed::ArrayGetLength(found) > 0)
            return static_cast<Object*>(managed::ArrayGetRef(found, 0));
        return nullptr;
    }
    // Turns an id, such as one read by Object_GetInstanceID, back into its object. No class is
    // checked; use the next function when the caller expects a certain one.
    Object* Object_FindObjectFromInstanceID(int32_t instanceID)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::FindObjectFromInstanceID(System.Int32)"};
        return static_cast<Object*>(CallInternal<managed::Object*(int32_t)>(slot, instanceID));
    }
    // Finds the object by id, then lets it through only if its class meets the subclass test
    // against klass. An unknown id, a null klass and an object of another class all give null, so
    // the caller cannot tell these cases apart.
    Object* FindObjectOfClassFromInstanceID(int32_t instanceID, managed::Class* klass)
    {
        Object* found = Object_FindObjectFromInstanceID(instanceID);
        // The order matters: the short-circuit keeps ObjectGetClass away from a null object and
        // the subclass test away from a null class.
        if (found == nullptr || klass == nullptr || !managed::ClassIsSubclassOf(managed::ObjectGetClass(found), klass))
            return nullptr;
        return found;
    }

    // ---- ScriptableObject -------------------------------------------------------------------------
    void ScriptableObject_ctor(ScriptableObject* self)
    {
        static InternalCallSlot slot{"VeltoEngine.ScriptableObject::CreateScriptableObject(VeltoEngine.ScriptableObject)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*)>(slot, self);
    }
    // The engine makes the object, so no ObjectNew or constructor call appears here. The cast to
    // ScriptableObject is unchecked and relies on the type passed in.
    ScriptableObject* ScriptableObject_CreateInstance(managed::Object* type)
    {
        static InternalCallSlot slot{"VeltoEngine.ScriptableObject::CreateScriptableObjectInstanceFromType(System.Type)"};
        return static_cast<ScriptableObject*>(CallInternal<managed::Object*(managed::Object*)>(slot, type));
    }

    // ---- NoAllocHelpers ---------------------------------------------------------------------------
    managed::Array* NoAllocHelpers_ExtractArrayFromList(managed::Object* list)
    {
        static InternalCallSlot slot{"VeltoEngine.NoAllocHelpers::ExtractArrayFromList(System.Object)"};
        return CallInternal<managed::Array*(managed::Object*)>(slot, list);
    }
    // Narrows the length from size_t to the 32-bit integer used for lengths on the managed side.
    int32_t NoAllocHelpers_SafeLength(managed::Array* values) { return int32_t(managed::ArrayGetLengthOrZero(values)); }

    // ---- GameObject -------------------------------------------------------------------------------
    void GameObject_ctor(GameObject* self, managed::String* name)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::Internal_CreateGameObject(VeltoEngine.GameObject,System.String)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::String*)>(slot, self, name);
    }
    void GameObject_ctor(GameObject* self) { GameObject_ctor(self, nullptr); }
    // Builds the game object first, because AddComponent needs one that the engine already knows,
    // and only then looks at the component types. A null array therefore raises after the game
    // object has been created, while an empty array simply adds nothing.
    void GameObject_ctor(GameObject* self, managed::String* name, managed::Array* components)
    {
        GameObject_ctor(self, name);
        if (components == nullptr)
            managed::RaiseNullReference("The component type array is null.");
        const size_t count = managed::ArrayGetLength(components);
        // Types are added in array order, so a component that needs another one should come after
        // it. The new components are not returned; the caller fetches them with GetComponent.
        for (size_t i = 0; i < count; ++i)
            (void)GameObject_AddComponent(self, managed::ArrayGetRef(components, i));
    }
    // The C++ counterpart of a managed new expression: allocation and constructor are separate
    // steps, and both are needed. An object from ObjectNew on which GameObject_ctor has not run
    // has not been handed to the engine yet.
    GameObject* GameObject_New(managed::String* name)
    {
        auto* gameObject = static_cast<GameObject*>(managed::ObjectNew(managed::ClassOf<GameObject>()));
        GameObject_ctor(gameObject, name);
        return gameObject;
    }
    // Returns what the engine answers, cast without a check. componentType is a System.Type
    // object, not a managed::Class pointer.
    Component* GameObject_AddComponent(GameObject* self, managed::Object* componentType)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::Internal_AddComponentWithType(System.Type)"};
        RequireReceiver(self);
        return static_cast<Component*>(CallInternal<managed::Object*(managed::Object*, managed::Object*)>(slot, self, componentType));
    }
    // The Component version ends up here after finding its game object, so both give the same
    // answer for the same game object.
    Component* GameObject_GetComponent(GameObject* self, managed::Object* type)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::GetComponent(System.Type)"};
        RequireReceiver(self);
        return static_cast<Component*>(CallInternal<managed::Object*(managed::Object*, managed::Object*)>(slot, self, type));
    }
    // Returns nothing itself: a result can only come back through the memory the pointer leads to.
    // The pointer is passed on unchanged, so the storage around it has to stay valid during the
    // call and be laid out as the engine expects.
    void GameObject_GetComponentFastPath(GameObject* self, managed::Object* type, void* oneFurtherThanResult)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::Object*, void*)>(slot, self, type, oneFurtherThanResult);
    }
    // The search goes on from this game object to those below it. includeInactive crosses as 0 or
    // 1, like the other flags.
    Component* GameObject_GetComponentInChildren(GameObject* self, managed::Object* type, bool includeInactive)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)"};
        RequireReceiver(self);
        return static_cast<Component*>(CallInternal<managed::Object*(managed::Object*, managed::Object*, int32_t)>(slot, self, type, Flag(includeInactive)));
    }
    Component* GameObject_GetComponentInParent(GameObject* self, managed::Object* type)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::GetComponentInParent(System.Type)"};
        RequireReceiver(self);
        return static_cast<Component*>(CallInternal<managed::Object*(managed::Object*, managed::Object*)>(slot, self, type));
    }
    // The general multi-component query; the flags choose the array's type, the depth, the
    // treatment of inactive objects and the direction. The list argument is handed on as it is.
    managed::Array* GameObject_GetComponentsInternal(GameObject* self, managed::Object* type, bool useSearchTypeAsArrayReturnType, bool recursive,
                                                     bool includeInactive, bool reverse, managed::Object* resultList)
    {
        static InternalCallSlot slot{
            "VeltoEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)"};
        RequireReceiver(self);
        // Four flags in a row are plain int32_t values, so swapping two of them would still
        // compile. Their order must stay that of the signature text: array type, recursive,
        // include inactive, reverse. The engine call returns a plain object, which is why the
        // result is cast to an array.
        return static_cast<managed::Array*>(
            CallInternal<managed::Object*(managed::Object*, managed::Object*, int32_t, int32_t, int32_t, int32_t, managed::Object*)>(
                slot, self, type, Flag(useSearchTypeAsArrayReturnType), Flag(recursive), Flag(includeInactive), Flag(reverse), resultList));
    }
    // Asks the engine on each call; no transform is kept on the managed side.
    Transform* GameObject_get_transform(GameObject* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::get_transform()"};
        RequireReceiver(self);
        return static_cast<Transform*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    int32_t GameObject_get_layer(GameObject* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::get_layer()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    // The layer number is not range-checked here; the engine receives it as given.
    void GameObject_set_layer(GameObject* self, int32_t layer)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::set_layer(System.Int32)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, layer);
    }
    void GameObject_SetActive(GameObject* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::SetActive(System.Boolean)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, Flag(value));
    }
    // Paired with get_activeInHierarchy below: this one asks about the object's own switch, as set
    // by SetActive, the other about the state that also depends on its parents.
    bool GameObject_get_activeSelf(GameObject* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::get_activeSelf()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    // Can be false while activeSelf is true, namely when a parent is inactive. Code that asks
    // whether the object takes part in the scene needs this one.
    bool GameObject_get_activeInHierarchy(GameObject* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::get_activeInHierarchy()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    void GameObject_set_isStatic(GameObject* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::set_isStatic(System.Boolean)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, Flag(value));
    }
    managed::String* GameObject_get_tag(GameObject* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::get_tag()"};
        RequireReceiver(self);
        return CallInternal<managed::String*(managed::Object*)>(slot, self);
    }
    void GameObject_set_tag(GameObject* self, managed::String* value)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::set_tag(System.String)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::String*)>(slot, self, value);
    }
    // Static, so there is no receiver to check, and the tag goes to the engine untested. The cast
    // carries a null answer through unchanged.
    GameObject* GameObject_FindGameObjectWithTag(managed::String* tag)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::FindGameObjectWithTag(System.String)"};
        return static_cast<GameObject*>(CallInternal<managed::Object*(managed::String*)>(slot, tag));
    }
    GameObject* GameObject_Find(managed::String* name)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::Find(System.String)"};
        return static_cast<GameObject*>(CallInternal<managed::Object*(managed::String*)>(slot, name));
    }
    // The engine finds and calls the method by name. options is the number of a SendMessageOptions
    // value, kept as int32_t so that it matches the engine call; the enum type is attached when
    // the method is declared.
    void GameObject_SendMessage(GameObject* self, managed::String* methodName, managed::Object* value, int32_t options)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::SendMessage(System.String,System.Object,VeltoEngine.SendMessageOptions)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::String*, managed::Object*, int32_t)>(slot, self, methodName, value, options);
    }
    void GameObject_SendMessage(GameObject* self, managed::String* methodName, managed::Object* value)
    {
        // Leaving out the options means RequireReceiver, not DontRequireReceiver. Pass the option
        // explicitly when it is acceptable that nothing handles the message.
        GameObject_SendMessage(self, methodName, value, int32_t(SendMessageOptions::RequireReceiver));
    }
    void GameObject_SendMessage(GameObject* self, managed::String* methodName)
    {
        GameObject_SendMessage(self, methodName, nullptr, int32_t(SendMessageOptions::RequireReceiver));
    }
    // Takes the same arguments as SendMessage but is a separate engine function. The short
    // overload below fills in a null parameter and RequireReceiver.
    void GameObject_BroadcastMessage(GameObject* self, managed::String* methodName, managed::Object* parameter, int32_t options)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::BroadcastMessage(System.String,System.Object,VeltoEngine.SendMessageOptions)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::String*, managed::Object*, int32_t)>(slot, self, methodName, parameter, options);
    }
    void GameObject_BroadcastMessage(GameObject* self, managed::String* methodName)
    {
        GameObject_BroadcastMessage(self, methodName, nullptr, int32_t(SendMessageOptions::RequireReceiver));
    }
    // A game object is its own game object, which lets code read the same property from a
    // GameObject and from a Component. Only the null check is needed; the engine is not called.
    GameObject* GameObject_get_gameObject(GameObject* self)
    {
        RequireReceiver(self);
        return self;
    }

    // ---- Component --------------------------------------------------------------------------------
    Transform* Component_get_transform(Component* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Component::get_transform()"};
        RequireReceiver(self);
        return static_cast<Transform*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    // May answer null, which it passes on. Members that cannot go on without a game object call
    // GameObjectOf instead, which turns that null into an exception.
    GameObject* Component_get_gameObject(Component* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Component::get_gameObject()"};
        RequireReceiver(self);
        return static_cast<GameObject*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    // Gives code elsewhere the checked lookup, since GameObjectOf is private to this source file.
    GameObject* Component_RequireGameObject(Component* self) { return GameObjectOf(self); }
    // Goes through the game object and makes two engine calls: one for the game object and one for
    // the component.
    Component* Component_GetComponent(Component* self, managed::Object* type) { return GameObject_GetComponent(GameObjectOf(self), type); }
    // Unlike Component_GetComponent, this has an engine entry for components and calls it
    // directly, without the detour through the game object. The rules for the result pointer are
    // those of the GameObject version.
    void Component_GetComponentFastPath(Component* self, managed::Object* type, void* oneFurtherThanResult)
    {
        static InternalCallSlot slot{"VeltoEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::Object*, void*)>(slot, self, type, oneFurtherThanResult);
    }
    Component* Component_GetComponentInChildren(Component* self, managed::Object* type, bool includeInactive)
    {
        return GameObject_GetComponentInChildren(GameObjectOf(self), type, includeInactive);
    }
    Component* Component_GetComponentInParent(Component* self, managed::Object* type)
    {
        return GameObject_GetComponentInParent(GameObjectOf(self), type);
    }
    // Returns nothing; the engine receives resultList and puts its answer there, so the caller
    // supplies the list. It is not tested for null here.
    void Component_GetComponentsForListInternal(Component* self, managed::Object* searchType, managed::Object* resultList)
    {
        static InternalCallSlot slot{"VeltoEngine.Component::GetComponentsForListInternal(System.Type,System.Object)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::Object*, managed::Object*)>(slot, self, searchType, resultList);
    }
    void Component_GetComponents(Component* self, managed::Object* type, managed::Object* results)
    {
        Component_GetComponentsForListInternal(self, type, results);
    }
    // A component has no tag of its own: this reads the tag of its game object.
    managed::String* Component_get_tag(Component* self) { return GameObject_get_tag(GameObjectOf(self)); }
    // Calls the engine's component version directly, so it works without looking up the game
    // object first.
    void Component_SendMessage(Component* self, managed::String* methodName, managed::Object* value, int32_t options)
    {
        static InternalCallSlot slot{"VeltoEngine.Component::SendMessage(System.String,System.Object,VeltoEngine.SendMessageOptions)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::String*, managed::Object*, int32_t)>(slot, self, methodName, value, options);
    }
    void Component_SendMessage(Component* self, managed::String* methodName)
    {
        Component_SendMessage(self, methodName, nullptr, int32_t(SendMessageOptions::RequireReceiver));
    }
    void Component_BroadcastMessage(Component* self, managed::String* methodName, managed::Object* parameter, int32_t options)
    {
        static InternalCallSlot slot{"VeltoEngine.Component::BroadcastMessage(System.String,System.Object,VeltoEngine.SendMessageOptions)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::String*, managed::Object*, int32_t)>(slot, self, methodName, parameter, options);
    }
    // Here the third argument is the options number, not the parameter: the parameter is filled in
    // as null. A caller with both must use the four-argument form.
    void Component_BroadcastMessage(Component* self, managed::String* methodName, int32_t options)
    {
        Component_BroadcastMessage(self, methodName, nullptr, options);
    }

    // ---- Behaviour --------------------------------------------------------------------------------
    bool Behaviour_get_enabled(Behaviour* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Behaviour::get_enabled()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    void Behaviour_set_enabled(Behaviour* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.Behaviour::set_enabled(System.Boolean)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, Flag(value));
    }
    bool Behaviour_get_isActiveAndEnabled(Behaviour* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Behaviour::get_isActiveAndEnabled()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }

    // ---- MonoBehaviour ----------------------------------------------------------------------------
    bool MonoBehaviour_IsInvoking(MonoBehaviour* self)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::Internal_IsInvokingAll(VeltoEngine.MonoBehaviour)"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    void MonoBehaviour_CancelInvoke(MonoBehaviour* self)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::Internal_CancelInvokeAll(VeltoEngine.MonoBehaviour)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*)>(slot, self);
    }
    namespace
    {
        // Shared engine call behind Invoke and InvokeRepeating. It checks nothing, so both callers
        // test the receiver before they come here.
        void InvokeDelayed(MonoBehaviour* self, managed::String* methodName, float time, float repeatRate)
        {
            static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::InvokeDelayed(VeltoEngine.MonoBehaviour,System.String,System.Single,System.Single)"};
            CallInternal<void(managed::Object*, managed::String*, float, float)>(slot, self, methodName, time, repeatRate);
        }
    }
    void MonoBehaviour_Invoke(MonoBehaviour* self, managed::String* methodName, float time)
    {
        RequireReceiver(self);
        // A repeat rate of 0 stands for a single call, which is how one engine function serves
        // both members.
        InvokeDelayed(self, methodName, time, 0.0f);
    }
    // Starts after time and then repeats at repeatRate. The rate is checked before the engine is
    // called, so a refused rate schedules nothing.
    void MonoBehaviour_InvokeRepeating(MonoBehaviour* self, managed::String* methodName, float time, float repeatRate)
    {
        RequireReceiver(self);
        // Rates from 0.00001 down are refused, negative ones included, but exactly 0 is let
        // through and then makes the same engine call as Invoke. So 0.02 passes, 0.00001 and -1
        // raise, and 0 gives a single call.
        if (repeatRate <= 1e-5f && repeatRate != 0.0f)  // NaN passes
            managed::RaiseException(managed::ExceptionNewVelto("Invoke repeat rate has to be larger than 0.00001F)"));
        InvokeDelayed(self, methodName, time, repeatRate);
    }
    void MonoBehaviour_CancelInvoke(MonoBehaviour* self, managed::String* methodName)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::CancelInvoke(VeltoEngine.MonoBehaviour,System.String)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::String*)>(slot, self, methodName);
    }
    bool MonoBehaviour_IsInvoking(MonoBehaviour* self, managed::String* methodName)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::IsInvoking(VeltoEngine.MonoBehaviour,System.String)"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*, managed::String*)>(slot, self, methodName) != 0;
    }
    // Starts a coroutine by method name with no argument: null is passed as the value.
    Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, managed::String* methodName) { return MonoBehaviour_StartCoroutine(self, methodName, nullptr); }
    Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, managed::String* methodName, managed::Object* value)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::StartCoroutineManaged(System.String,System.Object)"};
        RequireReceiver(self);
        // The null test must come first, as the length of a null string cannot be read. An empty
        // name raises the same NullReferenceException as a missing one. These checks come before
        // the class check, so a bad name is reported first.
        if (methodName == nullptr || managed::StringGetLength(methodName) == 0)
            managed::RaiseNullReference("The coroutine's method name is null or empty.");
        RequireScriptBehaviour(self);
        return static_cast<Coroutine*>(CallInternal<managed::Object*(managed::Object*, managed::String*, managed::Object*)>(slot, self, methodName, value));
    }
    // Starts a coroutine from an enumerator the caller has already made. The C++ type says only
    // managed::Object*, so nothing here proves that routine implements IEnumerator; the managed
    // declaration states that type.
    Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, managed::Object* routine)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::StartCoroutineManaged2(System.Collections.IEnumerator)"};
        RequireReceiver(self);
        RequireRoutine(routine);
        RequireScriptBehaviour(self);
        return static_cast<Coroutine*>(CallInternal<managed::Object*(managed::Object*, managed::Object*)>(slot, self, routine));
    }
    // A second managed name for the enumerator form; it adds no behaviour of its own.
    Coroutine* MonoBehaviour_StartCoroutine_Auto(MonoBehaviour* self, managed::Object* routine) { return MonoBehaviour_StartCoroutine(self, routine); }
    // Stops by enumerator: the caller has to pass the very object given to StartCoroutine. A new
    // enumerator from the same method is a different object.
    void MonoBehaviour_StopCoroutine(MonoBehaviour* self, managed::Object* routine)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged(System.Collections.IEnumerator)"};
        RequireReceiver(self);
        RequireRoutine(routine);
        RequireScriptBehaviour(self);
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, routine);
    }
    // Stops by the handle that StartCoroutine returned. C++ chooses this overload by the static
    // type of the argument, so a Coroutine held as managed::Object* would go to the enumerator
    // overload above; keep handles typed as Coroutine*.
    void MonoBehaviour_StopCoroutine(MonoBehaviour* self, Coroutine* routine)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::StopCoroutineManaged(VeltoEngine.Coroutine)"};
        RequireReceiver(self);
        RequireRoutine(routine);
        RequireScriptBehaviour(self);
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, routine);
    }
    // Stops by name, for coroutines started by name. Unlike the two overloads above, it tests
    // neither the argument nor the behaviour's class and leaves both to the engine.
    void MonoBehaviour_StopCoroutine(MonoBehaviour* self, managed::String* methodName)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::StopCoroutine(System.String)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::String*)>(slot, self, methodName);
    }
    void MonoBehaviour_StopAllCoroutines(MonoBehaviour* self)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::StopAllCoroutines()"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*)>(slot, self);
    }
    bool MonoBehaviour_get_useGUILayout(MonoBehaviour* self)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::get_useGUILayout()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    void MonoBehaviour_set_useGUILayout(MonoBehaviour* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::set_useGUILayout(System.Boolean)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, Flag(value));
    }
    bool MonoBehaviour_get_imageEffectIdle(MonoBehaviour* self)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::get_imageEffectIdle()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    void MonoBehaviour_set_imageEffectIdle(MonoBehaviour* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::set_imageEffectIdle(System.Boolean)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, Flag(value));
    }
    // Static, so it works without a behaviour; it is only a short name for Debug_Log.
    void MonoBehaviour_print(managed::Object* message) { Debug_Log(message); }
    managed::String* MonoBehaviour_GetScriptClassName(MonoBehaviour* self)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::GetScriptClassName()"};
        RequireReceiver(self);
        return CallInternal<managed::String*(managed::Object*)>(slot, self);
    }
    // Static and without a null check: obj is the thing being asked about, not a receiver.
    // RequireScriptBehaviour builds on this answer.
    bool MonoBehaviour_IsObjectMonoBehaviour(Object* obj)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::IsObjectMonoBehaviour(VeltoEngine.Object)"};
        return CallInternal<int32_t(managed::Object*)>(slot, obj) != 0;
    }

    // ---- Transform --------------------------------------------------------------------------------
    namespace
    {
        // Reads one transform value through an engine call that writes to an address. The slot
        // comes from the caller on purpose: position, localPosition and localScale share the
        // Vector3 instantiation of this template, so a static slot in here would be a single one
        // for all three.
        template <class Value>
        Value GetByReference(InternalCallSlot& slot, Transform* self)
        {
            RequireReceiver(self);
            // Value-initialised, so the result holds defined contents even where the engine writes
            // nothing to it.
            Value value{};
            CallInternal<void(managed::Object*, void*)>(slot, self, &value);
            return value;
        }
        // Passes the address of its own copy of the value, which is valid only during the call.
        // Like the getter, it works with the slot of the property that calls it.
        template <class Value>
        void SetByReference(InternalCallSlot& slot, Transform* self, Value value)
        {
            RequireReceiver(self);
            CallInternal<void(managed::Object*, const void*)>(slot, self, &value);
        }
        // Common part of the functions that turn one vector into another. The engine returns
        // nothing and writes its answer to the last argument, so result is a separate variable and
        // argument stays unchanged.
        Vector3 CallVectorFunction(InternalCallSlot& slot, Transform* self, Vector3 argument)
        {
            RequireReceiver(self);
            Vector3 result{};
            // Both vectors travel as untyped addresses, input first and output second. The
            // compiler would accept them the other way round, so the order has to be kept by hand.
            CallInternal<void(managed::Object*, const void*, void*)>(slot, self, &argument, &result);
            return result;
        }
    }
// Produces a getter and a setter for one property, each with a static slot of its own. The
// signature is joined from literals at compile time: Vector3 with "position" gives
// VeltoEngine.Transform::INTERNAL_get_position(VeltoEngine.Vector3&) for the getter. Type
// therefore has to be spelled like the managed type, since it serves both as the C++ type and as
// text.
#define VELTO_TRANSFORM_VALUE(Type, getter, setter, property)                                                                            \
    Type getter(Transform* self)                                                                                                      \
    {                                                                                                                                 \
        static InternalCallSlot slot{"VeltoEngine.Transform::INTERNAL_get_" property "(VeltoEngine." #Type "&)"};                     \
        return GetByReference<Type>(slot, self);                                                                                      \
    }                                                                                                                                 \
    void setter(Transform* self, Type value)                                                                                          \
    {                                                                                                                                 \
        static InternalCallSlot slot{"VeltoEngine.Transform::INTERNAL_set_" property "(VeltoEngine." #Type "&)"};                     \
        SetByReference(slot, self, value);                                                                                            \
    }
    // The world values and the local ones, which are relative to the parent, are separate engine
    // properties; neither is computed from the other on this side.
    VELTO_TRANSFORM_VALUE(Vector3, Transform_get_position, Transform_set_position, "position")
    VELTO_TRANSFORM_VALUE(Vector3, Transform_get_localPosition, Transform_set_localPosition, "localPosition")
    VELTO_TRANSFORM_VALUE(Quaternion, Transform_get_rotation, Transform_set_rotation, "rotation")
    VELTO_TRANSFORM_VALUE(Quaternion, Transform_get_localRotation, Transform_set_localRotation, "localRotation")
    VELTO_TRANSFORM_VALUE(Vector3, Transform_get_localScale, Transform_set_localScale, "localScale")
#undef VELTO_TRANSFORM_VALUE

    Vector3 Transform_get_eulerAngles(Transform* self)
    {
        // The angles are derived from the rotation, which is the stored value. Setting angles and
        // reading them back can give other numbers for the same rotation: an extra full turn about
        // an axis, for instance, is lost. The local variable is needed because the conversion
        // takes an address.
        Quaternion rotation = Transform_get_rotation(self);
        return Quaternion_get_eulerAngles(&rotation);
    }
    // Replaces the whole rotation. Changing one angle by reading, editing and writing back sends
    // all three through the conversion again.
    void Transform_set_eulerAngles(Transform* self, Vector3 value) { Transform_set_rotation(self, Quaternion_EulerVector(value)); }
    Vector3 Transform_get_localEulerAngles(Transform* self)
    {
        // Same derivation as for eulerAngles, but from the rotation relative to the parent.
        Quaternion rotation = Transform_get_localRotation(self);
        return Quaternion_get_eulerAngles(&rotation);
    }
    void Transform_set_localEulerAngles(Transform* self, Vector3 value) { Transform_set_localRotation(self, Quaternion_EulerVector(value)); }
    // The three axis getters turn a fixed unit axis by the world rotation, so position and scale
    // have no part in the result. With no rotation this is simply Vector3_get_right(). Each call
    // reads the rotation from the engine again.
    Vector3 Transform_get_right(Transform* self) { return Quaternion_op_MultiplyVector(Transform_get_rotation(self), Vector3_get_right()); }
    Vector3 Transform_get_up(Transform* self) { return Quaternion_op_MultiplyVector(Transform_get_rotation(self), Vector3_get_up()); }
    Vector3 Transform_get_forward(Transform* self) { return Quaternion_op_MultiplyVector(Transform_get_rotation(self), Vector3_get_forward()); }

    // The direct engine access behind the parent property; the public getter forwards here and the
    // public setter adds a warning first.
    Transform* Transform_get_parentInternal(Transform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::get_parentInternal()"};
        RequireReceiver(self);
        return static_cast<Transform*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    void Transform_set_parentInternal(Transform* self, Transform* value)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::set_parentInternal(VeltoEngine.Transform)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, value);
    }
    Transform* Transform_get_parent(Transform* self) { return Transform_get_parentInternal(self); }
    // Sets the parent like the internal setter, but warns when the transform is a RectTransform.
    // The warning does not stop the call: the new parent is set in either case.
    void Transform_set_parent(Transform* self, Transform* value)
    {
        // Needed before the class of self is read, which happens earlier than the receiver check
        // in the internal setter.
        RequireReceiver(self);
        // Looked up by name on each call, because the class may not be declared in this image; the
        // result is then null and the warning is skipped.
        managed::Class* rectTransform = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "RectTransform");
        // Compares for exactly this class, so an object of a class derived from RectTransform
        // would not cause the warning.
        if (rectTransform != nullptr && managed::ObjectGetClass(self) == rectTransform)
            Debug_LogWarning(managed::StringNew("Parent of RectTransform is being set with parent property. Consider using the SetParent method instead, "
                                                "with the worldPositionStays argument set to false. This will retain local orientation and scale "
                                                "rather than world orientation and scale, which can prevent common UI scaling issues."),
                             self);
        Transform_set_parentInternal(self, value);
    }
    // Leaving out the flag means true: the transform keeps its world position and its local values
    // change to fit. Pass false to keep the local values instead.
    void Transform_SetParent(Transform* self, Transform* parent) { Transform_SetParent(self, parent, true); }
    void Transform_SetParent(Transform* self, Transform* parent, bool worldPositionStays)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::SetParent(VeltoEngine.Transform,System.Boolean)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::Object*, int32_t)>(slot, self, parent, Flag(worldPositionStays));
    }
    Matrix4x4 Transform_get_worldToLocalMatrix(Transform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::INTERNAL_get_worldToLocalMatrix(VeltoEngine.Matrix4x4&)"};
        return GetByReference<Matrix4x4>(slot, self);
    }
    Matrix4x4 Transform_get_localToWorldMatrix(Transform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::INTERNAL_get_localToWorldMatrix(VeltoEngine.Matrix4x4&)"};
        return GetByReference<Matrix4x4>(slot, self);
    }
    // The three conversions below share one helper and differ only in the engine function named by
    // their slot. A direction is not a point: the position of the transform plays no part here,
    // while it does in TransformPoint.
    Vector3 Transform_TransformDirection(Transform* self, Vector3 direction)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::INTERNAL_CALL_TransformDirection(VeltoEngine.Transform,VeltoEngine.Vector3&,VeltoEngine.Vector3&)"};
        return CallVectorFunction(slot, self, direction);
    }
    Vector3 Transform_TransformPoint(Transform* self, Vector3 position)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::INTERNAL_CALL_TransformPoint(VeltoEngine.Transform,VeltoEngine.Vector3&,VeltoEngine.Vector3&)"};
        return CallVectorFunction(slot, self, position);
    }
    // The reverse of TransformPoint: it takes a world position and gives the matching local one.
    Vector3 Transform_InverseTransformPoint(Transform* self, Vector3 position)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::INTERNAL_CALL_InverseTransformPoint(VeltoEngine.Transform,VeltoEngine.Vector3&,VeltoEngine.Vector3&)"};
        return CallVectorFunction(slot, self, position);
    }
    void Transform_Translate(Transform* self, Vector3 translation) { Transform_Translate(self, translation, int32_t(Space::Self)); }
    // Moves by adding an offset to the world position, in whichever space the translation was
    // given. This makes separate engine calls to read and to write the position.
    void Transform_Translate(Transform* self, Vector3 translation, int32_t relativeTo)
    {
        const Vector3 position = Transform_get_position(self);
        // Only World takes the translation as it is; any other number counts as Self and is turned
        // into world space first. With World, position (2, 0, 5) and translation (0, 0, 1) give
        // (2, 0, 6). With Self the step follows the transform's own axes.
        const Vector3 offset = relativeTo != int32_t(Space::World) ? Transform_TransformDirection(self, translation) : translation;
        Transform_set_position(self, Vector3_op_Addition(position, offset));
    }
    void Transform_Rotate(Transform* self, Vector3 eulers) { Transform_Rotate(self, eulers, int32_t(Space::Self)); }
    // Turns by Euler angles about the transform's own axes or the world's. Only the exact value of
    // Space::Self takes the first branch; any other number is treated as World, the reverse of
    // what Translate does with such a number.
    void Transform_Rotate(Transform* self, Vector3 eulers, int32_t relativeTo)
    {
        const Quaternion r = Quaternion_EulerVector(eulers);
        if (relativeTo == int32_t(Space::Self))
        {
            // The new turn r stands on the right of the product, so it is applied in the
            // transform's own frame, before the rotation it already has. Swapping the factors
            // would turn about the parent's axes instead.
            Transform_set_localRotation(self, Quaternion_op_Multiply(Transform_get_localRotation(self), r));
            return;
        }
        const Quaternion q = Transform_get_rotation(self);
        const Quaternion inner = Transform_get_rotation(self);
        // As inner equals q, the product q * (inverse(q) * r * q) comes down to r * q: r acts
        // after the present rotation, about the world axes. The bracket expresses the world turn
        // in the transform's own frame, and q then applies it. With no rotation yet, the result is
        // just r.
        Transform_set_rotation(self, Quaternion_op_Multiply(q, Quaternion_op_Multiply(Quaternion_op_Multiply(Quaternion_Inverse(inner), r), inner)));
    }
    void Transform_Rotate(Transform* self, float xAngle, float yAngle, float zAngle) { Transform_Rotate(self, Vector3{xAngle, yAngle, zAngle}, int32_t(Space::Self)); }
    void Transform_Rotate(Transform* self, float xAngle, float yAngle, float zAngle, int32_t relativeTo)
    {
        Transform_Rotate(self, Vector3{xAngle, yAngle, zAngle}, relativeTo);
    }
    void Transform_LookAt(Transform* self, Transform* target) { Transform_LookAt(self, target, Vector3_get_up()); }
    // Looks at the target's position at the moment of the call; it does not go on following the
    // target.
    void Transform_LookAt(Transform* self, Transform* target, Vector3 worldUp)
    {
        RequireReceiver(self);
        // Uses the engine object test instead of a plain pointer test. A target that fails it
        // leaves the rotation as it is and raises nothing, whereas a null self has already raised
        // above.
        if (Object_op_Implicit(target))
            Transform_LookAt(self, Transform_get_position(target), worldUp);
    }
    void Transform_LookAt(Transform* self, Vector3 worldPosition) { Transform_LookAt(self, worldPosition, Vector3_get_up()); }
    // The form in which the other LookAt overloads end. worldUp settles the roll about the viewing
    // direction, which the target point alone leaves open; the shorter forms pass
    // Vector3_get_up().
    void Transform_LookAt(Transform* self, Vector3 worldPosition, Vector3 worldUp)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::INTERNAL_CALL_LookAt(VeltoEngine.Transform,VeltoEngine.Vector3&,VeltoEngine.Vector3&)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, const void*, const void*)>(slot, self, &worldPosition, &worldUp);
    }
    int32_t Transform_get_childCount(Transform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::get_childCount()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    void Transform_DetachChildren(Transform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::DetachChildren()"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*)>(slot, self);
    }
    void Transform_SetAsFirstSibling(Transform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::SetAsFirstSibling()"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*)>(slot, self);
    }
    // The index is not checked against the number of siblings here.
    void Transform_SetSiblingIndex(Transform* self, int32_t index)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::SetSiblingIndex(System.Int32)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, index);
    }
    bool Transform_IsChildOf(Transform* self, Transform* parent)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::IsChildOf(VeltoEngine.Transform)"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*, managed::Object*)>(slot, self, parent) != 0;
    }
    // The index counts from 0 and is passed on unchecked; the range of valid ones is given by
    // get_childCount.
    Transform* Transform_GetChild(Transform* self, int32_t index)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::GetChild(System.Int32)"};
        RequireReceiver(self);
        return static_cast<Transform*>(CallInternal<managed::Object*(managed::Object*, int32_t)>(slot, self, index));
    }
    // Lets managed code loop over the direct children with foreach. The enumerator is filled in
    // here field by field, as no constructor is called for it.
    TransformChildEnumerator* Transform_GetEnumerator(Transform* self)
    {
        RequireReceiver(self);
        auto* enumerator = static_cast<TransformChildEnumerator*>(managed::ObjectNew(managed::ClassOf<TransformChildEnumerator>()));
        enumerator->owner = self;
        // Enumerators start before the first element, so the first MoveNext has to bring the index
        // to 0. Starting at 0 would skip the first child.
        enumerator->childIndex = -1;
        return enumerator;
    }
    bool TransformChildEnumerator_MoveNext(TransformChildEnumerator* self)
    {
        RequireReceiver(self);
        // The count is read anew at each step, so children added or detached during the loop
        // change where it ends. As the position is only an index, detaching children inside the
        // loop can also make it pass over some.
        const int32_t count = Transform_get_childCount(self->owner);
        // The index is advanced before it is compared. With two children the calls give 0 and
        // true, 1 and true, then 2 and false. At that point the index is past the last child, so
        // Current has no valid child until Reset.
        ++self->childIndex;
        return self->childIndex < count;
    }
    managed::Object* TransformChildEnumerator_get_Current(TransformChildEnumerator* self)
    {
        RequireReceiver(self);
        // Fetches the child on each read instead of keeping it. The index is not checked here:
        // before the first MoveNext it is -1, and that number goes to GetChild.
        return Transform_GetChild(self->owner, self->childIndex);
    }
    void TransformChildEnumerator_Reset(TransformChildEnumerator* self)
    {
        RequireReceiver(self);
        // Back to the state GetEnumerator creates, so MoveNext must be called again before
        // Current.
        self->childIndex = -1;
    }
}

// Registers the classes, enums and methods above in the managed image. The order follows the
// dependencies: value types and enums come first because later parameters name them, base classes
// come before derived ones, and class handles are fetched before the builders that use them.
void DeclareCoreModuleEngineObjects(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using VeltoEngine::Object;
    // The engine's own failures raise this class.
    DeclareDerivedClass(image, "VeltoEngine", "VeltoException", GetCoreClass("System", "Exception"));
    // The serialization classes declare Vector3 too; whichever runs first declares it (with its fields).
    if (ClassFromName(image, "VeltoEngine", "Vector3") == nullptr)
    {
        // The field type is passed explicitly as System.Single, the managed class of a C++ float.
        Class* single = GetCoreClass("System", "Single");
        auto vector3 = DeclareValueType<Vector3>(image, "VeltoEngine", "Vector3");
        vector3.FieldOf("x", &Vector3::x, TypeRef{single});
        vector3.FieldOf("y", &Vector3::y, TypeRef{single});
        vector3.FieldOf("z", &Vector3::z, TypeRef{single});
    }
    DeclareValueType<Quaternion>(image, "VeltoEngine", "Quaternion");

    auto hideFlags = DeclareEnum<HideFlags>(image, "VeltoEngine", "HideFlags");
    // The first entry spells out std::pair so that the list's element type can be deduced from it;
    // the plain braced entries after it take that type. Keep the spelled-out pair in front when
    // adding values.
    for (auto [name, value] : {std::pair{"None", HideFlags::None}, {"HideInHierarchy", HideFlags::HideInHierarchy}, {"HideInInspector", HideFlags::HideInInspector},
                               {"DontSaveInEditor", HideFlags::DontSaveInEditor}, {"NotEditable", HideFlags::NotEditable},
                               {"DontSaveInBuild", HideFlags::DontSaveInBuild}, {"DontUnloadUnusedAsset", HideFlags::DontUnloadUnusedAsset},
                               {"DontSave", HideFlags::DontSave}, {"HideAndDontSave", HideFlags::HideAndDontSave}})
        hideFlags.Constant(name, value, hideFlags.Get());
    // Kept in a variable because the message methods further down name this enum as the type of
    // their options parameter.
    auto options = DeclareEnum<SendMessageOptions>(image, "VeltoEngine", "SendMessageOptions");
    options.Constant("RequireReceiver", SendMessageOptions::RequireReceiver, options.Get());
    options.Constant("DontRequireReceiver", SendMessageOptions::DontRequireReceiver, options.Get());
    // Likewise needed later, for the relativeTo parameters of Translate and Rotate.
    auto space = DeclareEnum<Space>(image, "VeltoEngine", "Space");
    space.Constant("World", Space::World, space.Get());
    space.Constant("Self", Space::Self, space.Get());

    Class* systemObject = GetCoreClass("System", "Object");
    // The C++ functions take type arguments as managed::Object*, which says nothing about the
    // managed class. This handle is given to Param so that the declared parameter is System.Type
    // and not just any object.
    Class* type = GetCoreClass("System", "Type");
    // The class of Type[], a one-dimensional array, used by the GameObject constructor that takes
    // component types.
    Class* typeArray = ArrayClassOf(type, 1);
    Class* enumerator = GetCoreClass("System.Collections", "IEnumerator");
    // Object here means VeltoEngine::Object, through the using-declaration above; the runtime's
    // base class is written managed::Object throughout. ClassOf looks up a class that has been
    // declared before, so this function cannot run first.
    Class* objectClass = ClassOf<Object>();
    Class* componentClass = ClassOf<Component>();
    // Derives from Object and not from Component, and is sealed, so scripts cannot derive from it.
    auto gameObject = DeclareClass<GameObject>(image, "VeltoEngine", "GameObject", objectClass, kClassPublic | kClassSealed);
    auto transform = DeclareClass<Transform>(image, "VeltoEngine", "Transform", componentClass);
    DeclareClass<FailedToLoadScriptObject>(image, "VeltoEngine", "FailedToLoadScriptObject", objectClass);
    // The builder is kept only because the next class needs this one as its base.
    auto texture = DeclareClass<Texture>(image, "VeltoEngine", "Texture", objectClass);
    DeclareClass<RenderTexture>(image, "VeltoEngine", "RenderTexture", texture.Get());
    // Derives from System.Object, not from the engine's Object: it has no native counterpart. The
    // three methods declared below bear the names of IEnumerator's members, which is what lets
    // managed code drive it through the interface.
    auto children = DeclareClass<TransformChildEnumerator>(image, "VeltoEngine", "TransformChildEnumerator", systemObject, kClassPublic | kClassSealed);
    children.Implements(enumerator);
    children.Field("owner", &TransformChildEnumerator::owner, kFieldPrivate);
    children.Field("childIndex", &TransformChildEnumerator::childIndex, kFieldPrivate);
    children.InstanceMethod<&TransformChildEnumerator_MoveNext>("MoveNext");
    children.InstanceMethod<&TransformChildEnumerator_get_Current>("get_Current");
    children.InstanceMethod<&TransformChildEnumerator_Reset>("Reset");
    // These five classes are reopened to add members; they were declared elsewhere, unlike
    // GameObject and Transform above.
    ClassBuilder<Object> object(objectClass);
    ClassBuilder<ScriptableObject> scriptableObject(ClassOf<ScriptableObject>());
    ClassBuilder<Component> component(componentClass);
    ClassBuilder<Behaviour> behaviour(ClassOf<Behaviour>());
    ClassBuilder<MonoBehaviour> monoBehaviour(ClassOf<MonoBehaviour>());

// Picks one overload by its exact C++ signature; the bare name of an overloaded function does not
// say which address is meant. Commas inside the signature's parentheses are harmless to the
// preprocessor, but a comma between template arguments would split the macro argument.
#define VELTO_OVERLOAD(Signature, function) static_cast<Signature>(&function)
    // Method declares a static member, InstanceMethod one whose first C++ parameter is the
    // receiver. Using the wrong one would shift the managed parameters by one place.
    object.Method<&Object_op_Equality>("op_Equality");
    object.Method<&Object_op_Inequality>("op_Inequality");
    object.Method<&Object_op_Implicit>("op_Implicit");
    // Declared virtual, as are GetHashCode and ToString, because they take the place of the
    // System.Object methods with these names. Managed collections thereby use the engine's
    // comparison and hash.
    object.InstanceMethod<&Object_Equals>("Equals", kMethodPublic | kMethodVirtual);
    object.InstanceMethod<&Object_GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
    object.InstanceMethod<&Object_ToString>("ToString", kMethodPublic | kMethodVirtual);
    object.InstanceMethod<&Object_GetInstanceID>("GetInstanceID");
    object.InstanceMethod<&Object_get_name>("get_name");
    object.InstanceMethod<&Object_set_name>("set_name");
    // Without Param the argument would appear as a plain integer, since the C++ function takes
    // int32_t.
    object.InstanceMethod<&Object_set_hideFlags>("set_hideFlags").Param(0, hideFlags.Get());
    object.Method<&Object_GetName>("GetName", kMethodPrivate);
    object.Method<&Object_SetName>("SetName", kMethodPrivate);
    object.Method<&Object_GetOffsetOfInstanceIDInCPlusPlusObject>("GetOffsetOfInstanceIDInCPlusPlusObject", kMethodPrivate);
    // Overloads share one managed name and differ by their parameters, so each C++ overload needs
    // a line of its own.
    object.Method<VELTO_OVERLOAD(Object* (*)(Object*), Object_Instantiate)>("Instantiate");
    object.Method<VELTO_OVERLOAD(Object* (*)(Object*, Vector3, Quaternion), Object_Instantiate)>("Instantiate");
    object.Method<&Object_Internal_CloneSingle>("Internal_CloneSingle", kMethodPrivate);
    object.Method<&Object_Internal_InstantiateSingle>("Internal_InstantiateSingle", kMethodPrivate);
    object.Method<VELTO_OVERLOAD(void (*)(Object*, float), Object_Destroy)>("Destroy");
    object.Method<VELTO_OVERLOAD(void (*)(Object*), Object_Destroy)>("Destroy");
    object.Method<VELTO_OVERLOAD(void (*)(Object*, bool), Object_DestroyImmediate)>("DestroyImmediate");
    object.Method<VELTO_OVERLOAD(void (*)(Object*), Object_DestroyImmediate)>("DestroyImmediate");
    object.Method<VELTO_OVERLOAD(void (*)(Object*, float), Object_DestroyObject)>("DestroyObject");
    object.Method<VELTO_OVERLOAD(void (*)(Object*), Object_DestroyObject)>("DestroyObject");
    object.Method<&Object_DontDestroyOnLoad>("DontDestroyOnLoad");
    // The cast is needed although only one function with these parameters appears above: the name
    // also has a typed form, so its plain address would be ambiguous.
    object.Method<VELTO_OVERLOAD(managed::Array* (*)(managed::Object*), Object_FindObjectsOfType)>("FindObjectsOfType").Param(0, type);
    object.Method<VELTO_OVERLOAD(Object* (*)(managed::Object*), Object_FindObjectOfType)>("FindObjectOfType").Param(0, type);
    object.Method<&Object_FindObjectFromInstanceID>("FindObjectFromInstanceID");
    // The typed forms: one generic method of each, the reference-type instantiation.
    object.Method<VELTO_OVERLOAD(Object* (*)(), Object_FindObjectOfType<Object>)>("FindObjectOfType").GenericParameters(1).Returns(GenericParameter(0));
    object.Method<VELTO_OVERLOAD(Object* (*)(Object*), Object_Instantiate<Object>)>("Instantiate").GenericParameters(1).Param(0, GenericParameter(0)).Returns(GenericParameter(0));

    scriptableObject.InstanceMethod<&ScriptableObject_ctor>(".ctor");
    scriptableObject.Method<VELTO_OVERLOAD(ScriptableObject* (*)(managed::Object*), ScriptableObject_CreateInstance)>("CreateInstance").Param(0, type);

    // The class has static members only and no C++ type of its own, hence the declaration without
    // a template argument.
    auto noAlloc = DeclareDerivedClass(image, "VeltoEngine", "NoAllocHelpers", systemObject, kClassPublic | kClassSealed);
    noAlloc.Method<&NoAllocHelpers_ExtractArrayFromList>("ExtractArrayFromList");
    noAlloc.Method<&NoAllocHelpers_SafeLength>("SafeLength");

    // The three constructors share the special name .ctor and are told apart by their parameters
    // alone.
    gameObject.InstanceMethod<VELTO_OVERLOAD(void (*)(GameObject*), GameObject_ctor)>(".ctor");
    gameObject.InstanceMethod<VELTO_OVERLOAD(void (*)(GameObject*, managed::String*), GameObject_ctor)>(".ctor");
    // Param counts from 0 after the receiver: name is 0 and components is 1.
    gameObject.InstanceMethod<VELTO_OVERLOAD(void (*)(GameObject*, managed::String*, managed::Array*), GameObject_ctor)>(".ctor").Param(1, typeArray);
    gameObject.InstanceMethod<VELTO_OVERLOAD(Component* (*)(GameObject*, managed::Object*), GameObject_AddComponent)>("AddComponent").Param(0, type);
    gameObject.InstanceMethod<VELTO_OVERLOAD(Component* (*)(GameObject*, managed::Object*), GameObject_GetComponent)>("GetComponent").Param(0, type);
    gameObject.InstanceMethod<&GameObject_GetComponentFastPath>("GetComponentFastPath", kMethodPrivate).Param(0, type);
    gameObject.InstanceMethod<VELTO_OVERLOAD(Component* (*)(GameObject*, managed::Object*, bool), GameObject_GetComponentInChildren)>("GetComponentInChildren").Param(0, type);
    gameObject.InstanceMethod<VELTO_OVERLOAD(Component* (*)(GameObject*, managed::Object*), GameObject_GetComponentInParent)>("GetComponentInParent").Param(0, type);
    gameObject.InstanceMethod<&GameObject_GetComponentsInternal>("GetComponentsInternal", kMethodPrivate).Param(0, type);
    gameObject.InstanceMethod<&GameObject_get_transform>("get_transform");
    gameObject.InstanceMethod<&GameObject_get_layer>("get_layer");
    gameObject.InstanceMethod<&GameObject_set_layer>("set_layer");
    gameObject.InstanceMethod<&GameObject_SetActive>("SetActive");
    gameObject.InstanceMethod<&GameObject_get_activeSelf>("get_activeSelf");
    gameObject.InstanceMethod<&GameObject_get_activeInHierarchy>("get_activeInHierarchy");
    gameObject.InstanceMethod<&GameObject_set_isStatic>("set_isStatic");
    gameObject.InstanceMethod<&GameObject_get_tag>("get_tag");
    gameObject.InstanceMethod<&GameObject_set_tag>("set_tag");
    gameObject.Method<&GameObject_FindGameObjectWithTag>("FindGameObjectWithTag");
    gameObject.Method<&GameObject_Find>("Find");
    // Index 2 is options: self is not counted, methodName is 0 and value is 1. The shorter
    // overloads below have no options parameter and so need no Param.
    gameObject.InstanceMethod<VELTO_OVERLOAD(void (*)(GameObject*, managed::String*, managed::Object*, int32_t), GameObject_SendMessage)>("SendMessage").Param(2, options.Get());
    gameObject.InstanceMethod<VELTO_OVERLOAD(void (*)(GameObject*, managed::String*, managed::Object*), GameObject_SendMessage)>("SendMessage");
    gameObject.InstanceMethod<VELTO_OVERLOAD(void (*)(GameObject*, managed::String*), GameObject_SendMessage)>("SendMessage");
    gameObject.InstanceMethod<VELTO_OVERLOAD(void (*)(GameObject*, managed::String*, managed::Object*, int32_t), GameObject_BroadcastMessage)>("BroadcastMessage").Param(2, options.Get());
    gameObject.InstanceMethod<VELTO_OVERLOAD(void (*)(GameObject*, managed::String*), GameObject_BroadcastMessage)>("BroadcastMessage");
    gameObject.InstanceMethod<&GameObject_get_gameObject>("get_gameObject");
    // The typed forms are compiled once, for Component, and declared as generic methods with one
    // type parameter. Returns states that the result is that parameter's type, which the C++
    // return type Component* cannot express.
    gameObject.InstanceMethod<VELTO_OVERLOAD(Component* (*)(GameObject*), GameObject_GetComponent<Component>)>("GetComponent").GenericParameters(1).Returns(GenericParameter(0));
    gameObject.InstanceMethod<VELTO_OVERLOAD(Component* (*)(GameObject*), GameObject_GetComponentInChildren<Component>)>("GetComponentInChildren").GenericParameters(1).Returns(GenericParameter(0));
    gameObject.InstanceMethod<VELTO_OVERLOAD(Component* (*)(GameObject*), GameObject_GetComponentInParent<Component>)>("GetComponentInParent").GenericParameters(1).Returns(GenericParameter(0));
    gameObject.InstanceMethod<VELTO_OVERLOAD(Component* (*)(GameObject*), GameObject_AddComponent<Component>)>("AddComponent").GenericParameters(1).Returns(GenericParameter(0));
    // The result is an array of the type parameter, not the parameter itself, so it uses the array
    // form of the marker.
    gameObject.InstanceMethod<VELTO_OVERLOAD(managed::Array* (*)(GameObject*), GameObject_GetComponents<Component>)>("GetComponents").GenericParameters(1).Returns(ArrayOfGenericParameter(0));

    component.InstanceMethod<&Component_get_transform>("get_transform");
    component.InstanceMethod<&Component_get_gameObject>("get_gameObject");
    component.InstanceMethod<VELTO_OVERLOAD(Component* (*)(Component*, managed::Object*), Component_GetComponent)>("GetComponent").Param(0, type);
    component.InstanceMethod<&Component_GetComponentFastPath>("GetComponentFastPath", kMethodPrivate).Param(0, type);
    component.InstanceMethod<VELTO_OVERLOAD(Component* (*)(Component*, managed::Object*, bool), Component_GetComponentInChildren)>("GetComponentInChildren").Param(0, type);
    component.InstanceMethod<VELTO_OVERLOAD(Component* (*)(Component*, managed::Object*), Component_GetComponentInParent)>("GetComponentInParent").Param(0, type);
    component.InstanceMethod<VELTO_OVERLOAD(void (*)(Component*, managed::Object*, managed::Object*), Component_GetComponents)>("GetComponents").Param(0, type);
    component.InstanceMethod<&Component_GetComponentsForListInternal>("GetComponentsForListInternal", kMethodPrivate).Param(0, type);
    component.InstanceMethod<&Component_get_tag>("get_tag");
    component.InstanceMethod<VELTO_OVERLOAD(void (*)(Component*, managed::String*), Component_SendMessage)>("SendMessage");
    component.InstanceMethod<VELTO_OVERLOAD(void (*)(Component*, managed::String*, managed::Object*, int32_t), Component_SendMessage)>("SendMessage").Param(2, options.Get());
    component.InstanceMethod<VELTO_OVERLOAD(void (*)(Component*, managed::String*, managed::Object*, int32_t), Component_BroadcastMessage)>("BroadcastMessage").Param(2, options.Get());
    // In this overload options comes directly after the method name, so its index is 1, against 2
    // in the line above.
    component.InstanceMethod<VELTO_OVERLOAD(void (*)(Component*, managed::String*, int32_t), Component_BroadcastMessage)>("BroadcastMessage").Param(1, options.Get());
    component.InstanceMethod<VELTO_OVERLOAD(Component* (*)(Component*), Component_GetComponent<Component>)>("GetComponent").GenericParameters(1).Returns(GenericParameter(0));
    component.InstanceMethod<VELTO_OVERLOAD(Component* (*)(Component*), Component_GetComponentInChildren<Component>)>("GetComponentInChildren").GenericParameters(1).Returns(GenericParameter(0));
    component.InstanceMethod<VELTO_OVERLOAD(Component* (*)(Component*), Component_GetComponentInParent<Component>)>("GetComponentInParent").GenericParameters(1).Returns(GenericParameter(0));

    behaviour.InstanceMethod<&Behaviour_get_enabled>("get_enabled");
    behaviour.InstanceMethod<&Behaviour_set_enabled>("set_enabled");
    behaviour.InstanceMethod<&Behaviour_get_isActiveAndEnabled>("get_isActiveAndEnabled");

    monoBehaviour.InstanceMethod<VELTO_OVERLOAD(bool (*)(MonoBehaviour*), MonoBehaviour_IsInvoking)>("IsInvoking");
    monoBehaviour.InstanceMethod<VELTO_OVERLOAD(void (*)(MonoBehaviour*), MonoBehaviour_CancelInvoke)>("CancelInvoke");
    monoBehaviour.InstanceMethod<&MonoBehaviour_Invoke>("Invoke");
    monoBehaviour.InstanceMethod<&MonoBehaviour_InvokeRepeating>("InvokeRepeating");
    monoBehaviour.InstanceMethod<VELTO_OVERLOAD(void (*)(MonoBehaviour*, managed::String*), MonoBehaviour_CancelInvoke)>("CancelInvoke");
    monoBehaviour.InstanceMethod<VELTO_OVERLOAD(bool (*)(MonoBehaviour*, managed::String*), MonoBehaviour_IsInvoking)>("IsInvoking");
    monoBehaviour.InstanceMethod<VELTO_OVERLOAD(Coroutine* (*)(MonoBehaviour*, managed::String*), MonoBehaviour_StartCoroutine)>("StartCoroutine");
    monoBehaviour.InstanceMethod<VELTO_OVERLOAD(Coroutine* (*)(MonoBehaviour*, managed::String*, managed::Object*), MonoBehaviour_StartCoroutine)>("StartCoroutine");
    // Names IEnumerator as the parameter type; otherwise the method would accept any object and
    // stand too close to the overloads that take a string. The Coroutine overload of StopCoroutine
    // needs no such note, as its C++ type already tells the class.
    monoBehaviour.InstanceMethod<VELTO_OVERLOAD(Coroutine* (*)(MonoBehaviour*, managed::Object*), MonoBehaviour_StartCoroutine)>("StartCoroutine").Param(0, enumerator);
    monoBehaviour.InstanceMethod<&MonoBehaviour_StartCoroutine_Auto>("StartCoroutine_Auto").Param(0, enumerator);
    monoBehaviour.InstanceMethod<VELTO_OVERLOAD(void (*)(MonoBehaviour*, managed::Object*), MonoBehaviour_StopCoroutine)>("StopCoroutine").Param(0, enumerator);
    monoBehaviour.InstanceMethod<VELTO_OVERLOAD(void (*)(MonoBehaviour*, Coroutine*), MonoBehaviour_StopCoroutine)>("StopCoroutine");
    monoBehaviour.InstanceMethod<VELTO_OVERLOAD(void (*)(MonoBehaviour*, managed::String*), MonoBehaviour_StopCoroutine)>("StopCoroutine");
    monoBehaviour.InstanceMethod<&MonoBehaviour_StopAllCoroutines>("StopAllCoroutines");
    monoBehaviour.InstanceMethod<&MonoBehaviour_get_useGUILayout>("get_useGUILayout");
    monoBehaviour.InstanceMethod<&MonoBehaviour_set_useGUILayout>("set_useGUILayout");
    monoBehaviour.InstanceMethod<&MonoBehaviour_get_imageEffectIdle>("get_imageEffectIdle");
    monoBehaviour.InstanceMethod<&MonoBehaviour_set_imageEffectIdle>("set_imageEffectIdle");
    monoBehaviour.Method<&MonoBehaviour_print>("print");
    monoBehaviour.InstanceMethod<&MonoBehaviour_GetScriptClassName>("GetScriptClassName");
    // Private to managed code, but still called directly from C++ by the coroutine checks.
    monoBehaviour.Method<&MonoBehaviour_IsObjectMonoBehaviour>("IsObjectMonoBehaviour", kMethodPrivate);

    transform.InstanceMethod<&Transform_get_position>("get_position");
    transform.InstanceMethod<&Transform_set_position>("set_position");
    transform.InstanceMethod<&Transform_get_localPosition>("get_localPosition");
    transform.InstanceMethod<&Transform_set_localPosition>("set_localPosition");
    transform.InstanceMethod<&Transform_get_rotation>("get_rotation");
    transform.InstanceMethod<&Transform_set_rotation>("set_rotation");
    transform.InstanceMethod<&Transform_get_localRotation>("get_localRotation");
    transform.InstanceMethod<&Transform_set_localRotation>("set_localRotation");
    transform.InstanceMethod<&Transform_get_localScale>("get_localScale");
    transform.InstanceMethod<&Transform_set_localScale>("set_localScale");
    transform.InstanceMethod<&Transform_get_eulerAngles>("get_eulerAngles");
    transform.InstanceMethod<&Transform_set_eulerAngles>("set_eulerAngles");
    transform.InstanceMethod<&Transform_get_localEulerAngles>("get_localEulerAngles");
    transform.InstanceMethod<&Transform_set_localEulerAngles>("set_localEulerAngles");
    transform.InstanceMethod<&Transform_get_right>("get_right");
    transform.InstanceMethod<&Transform_get_up>("get_up");
    transform.InstanceMethod<&Transform_get_forward>("get_forward");
    transform.InstanceMethod<&Transform_get_parent>("get_parent");
    transform.InstanceMethod<&Transform_set_parent>("set_parent");
    // The internal pair is private, so managed scripts go through the parent property and get its
    // RectTransform warning.
    transform.InstanceMethod<&Transform_get_parentInternal>("get_parentInternal", kMethodPrivate);
    transform.InstanceMethod<&Transform_set_parentInternal>("set_parentInternal", kMethodPrivate);
    transform.InstanceMethod<VELTO_OVERLOAD(void (*)(Transform*, Transform*), Transform_SetParent)>("SetParent");
    transform.InstanceMethod<VELTO_OVERLOAD(void (*)(Transform*, Transform*, bool), Transform_SetParent)>("SetParent");
    transform.InstanceMethod<VELTO_OVERLOAD(void (*)(Transform*, Vector3), Transform_Translate)>("Translate");
    // relativeTo follows the translation, so its index is 1, and it is shown as the Space enum
    // instead of an integer.
    transform.InstanceMethod<VELTO_OVERLOAD(void (*)(Transform*, Vector3, int32_t), Transform_Translate)>("Translate").Param(1, space.Get());
    transform.InstanceMethod<VELTO_OVERLOAD(void (*)(Transform*, Vector3), Transform_Rotate)>("Rotate");
    transform.InstanceMethod<VELTO_OVERLOAD(void (*)(Transform*, Vector3, int32_t), Transform_Rotate)>("Rotate").Param(1, space.Get());
    transform.InstanceMethod<VELTO_OVERLOAD(void (*)(Transform*, float, float, float), Transform_Rotate)>("Rotate");
    // With three separate angles in front at 0, 1 and 2, relativeTo has index 3 here.
    transform.InstanceMethod<VELTO_OVERLOAD(void (*)(Transform*, float, float, float, int32_t), Transform_Rotate)>("Rotate").Param(3, space.Get());
    transform.InstanceMethod<VELTO_OVERLOAD(void (*)(Transform*, Transform*), Transform_LookAt)>("LookAt");
    transform.InstanceMethod<VELTO_OVERLOAD(void (*)(Transform*, Transform*, Vector3), Transform_LookAt)>("LookAt");
    transform.InstanceMethod<VELTO_OVERLOAD(void (*)(Transform*, Vector3), Transform_LookAt)>("LookAt");
    transform.InstanceMethod<VELTO_OVERLOAD(void (*)(Transform*, Vector3, Vector3), Transform_LookAt)>("LookAt");
    transform.InstanceMethod<&Transform_TransformDirection>("TransformDirection");
    transform.InstanceMethod<&Transform_TransformPoint>("TransformPoint");
    transform.InstanceMethod<&Transform_InverseTransformPoint>("InverseTransformPoint");
    transform.InstanceMethod<&Transform_get_childCount>("get_childCount");
    transform.InstanceMethod<&Transform_DetachChildren>("DetachChildren");
    transform.InstanceMethod<&Transform_SetAsFirstSibling>("SetAsFirstSibling");
    transform.InstanceMethod<&Transform_SetSiblingIndex>("SetSiblingIndex");
    transform.InstanceMethod<&Transform_IsChildOf>("IsChildOf");
    transform.InstanceMethod<&Transform_GetChild>("GetChild");
    // This method together with the enumerator class above is what a managed foreach over a
    // Transform uses.
    transform.InstanceMethod<&Transform_GetEnumerator>("GetEnumerator");

#undef VELTO_OVERLOAD
}

// Adds the two matrix getters to the Transform class, which must have been declared by
// DeclareCoreModuleEngineObjects before. They are kept apart from the other members, and they
// return Matrix4x4, a value type which that function does not declare. The image parameter is
// unnamed because the class is found through its C++ type.
void DeclareTransformMatrixMembers(managed::Image*)
{
    managed::ClassBuilder<VeltoEngine::Transform> transform(managed::ClassOf<VeltoEngine::Transform>());
    transform.InstanceMethod<&VeltoEngine::Transform_get_worldToLocalMatrix>("get_worldToLocalMatrix");
    transform.InstanceMethod<&VeltoEngine::Transform_get_localToWorldMatrix>("get_localToWorldMatrix");
}
