#pragma once
// The managed API's engine objects: Object (its null rule, identity, naming, cloning, destruction
// and search), ScriptableObject, NoAllocHelpers, GameObject, Component, Behaviour, MonoBehaviour's
// delayed calls and coroutines, Transform with its child enumerator, and Texture and RenderTexture. Each member that reaches
// the engine resolves its internal call by full name with the parameter list; each instance member
// refuses a null receiver with System.NullReferenceException before anything else.
//
// The typed queries (GetComponent<T> and the rest) are templates for C++ scripts; the managed class
// declares one generic method of each name for the reference-type instantiation.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    class GameObject : public Object
    {
    };
    class Transform : public Component
    {
    };
    // Textures and render textures as scripts receive them (a camera's image effect gets the source
    // and destination render textures); the calls on them are internal calls by name.
    class Texture : public Object
    {
    };
    class RenderTexture : public Texture
    {
    };
    // What a script reference stands for when its script could not be loaded.
    class FailedToLoadScriptObject : public Object
    {
    };
    // Walks a transform's children for a foreach; the count is read afresh at every step.
    class TransformChildEnumerator : public managed::Object
    {
    public:
        Transform* owner;
        int32_t childIndex;
    };

    enum class HideFlags : int32_t
    {
        None = 0,
        HideInHierarchy = 1,
        HideInInspector = 2,
        DontSaveInEditor = 4,
        NotEditable = 8,
        DontSaveInBuild = 16,
        DontUnloadUnusedAsset = 32,
        DontSave = 52,
        HideAndDontSave = 61,
    };
    enum class SendMessageOptions : int32_t
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1,
    };
    enum class Space : int32_t
    {
        World = 0,
        Self = 1,
    };

    // System.NullReferenceException when the receiver is a null reference.
    void RequireReceiver(const managed::Object* self);
    // Strict cast: null passes, an instance of the class passes, anything else raises
    // System.InvalidCastException naming both classes.
    managed::Object* CastStrict(managed::Object* object, managed::Class* klass);

    // ---- Object: comparison and identity ----
    // Inline: every engine call that takes an object checks it against null this way first.
    // Two references are equal when they are the same wrapper; a wrapper equals null once its
    // engine object is gone.
    inline bool Object_CompareEngineObjects(Object* a, Object* b)
    {
        if (a == nullptr && b == nullptr)
            return true;
        if (a != nullptr && b != nullptr)
            return a == b;
        if (b == nullptr)
            return a->m_CachedPtr == nullptr;
        return b->m_CachedPtr == nullptr;
    }
    inline bool Object_op_Equality(Object* a, Object* b) { return Object_CompareEngineObjects(a, b); }
    inline bool Object_op_Inequality(Object* a, Object* b) { return !Object_CompareEngineObjects(a, b); }
    inline bool Object_op_Implicit(Object* exists) { return !Object_CompareEngineObjects(exists, nullptr); }
    bool Object_Equals(Object* self, managed::Object* other);
    int32_t Object_GetHashCode(Object* self);
    int32_t Object_GetInstanceID(Object* self);
    // ---- Object: name, flags, text ----
    managed::String* Object_get_name(Object* self);
    void Object_set_name(Object* self, managed::String* name);
    void Object_set_hideFlags(Object* self, int32_t flags);
    managed::String* Object_ToString(Object* self);
    // The internal calls behind them.
    managed::String* Object_GetName(Object* obj);
    void Object_SetName(Object* obj, managed::String* name);
    int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject();
    // ---- Object: creation, destruction, search ----
    Object* Object_Instantiate(Object* original);
    Object* Object_Instantiate(Object* original, Vector3 position, Quaternion rotation);
    Object* Object_Internal_CloneSingle(Object* data);
    Object* Object_Internal_InstantiateSingle(Object* data, Vector3 position, Quaternion rotation);
    void Object_Destroy(Object* obj, float t);
    void Object_Destroy(Object* obj);
    void Object_DestroyImmediate(Object* obj, bool allowDestroyingAssets);
    void Object_DestroyImmediate(Object* obj);
    void Object_DestroyObject(Object* obj, float t);
    void Object_DestroyObject(Object* obj);
    // Moves the object's root game object into the scene that survives single-mode scene loads.
    void Object_DontDestroyOnLoad(Object* target);
    managed::Array* Object_FindObjectsOfType(managed::Object* type);
    Object* Object_FindObjectOfType(managed::Object* type);
    Object* Object_FindObjectFromInstanceID(int32_t instanceID);
    // The live object of that instance id when its class is klass or derives from it, else null
    // (what a hit record's collider accessor answers).
    Object* FindObjectOfClassFromInstanceID(int32_t instanceID, managed::Class* klass);

    // ---- ScriptableObject ----
    // The constructor: creates the native object and binds it to this handle.
    void ScriptableObject_ctor(ScriptableObject* self);
    ScriptableObject* ScriptableObject_CreateInstance(managed::Object* type);

    // ---- NoAllocHelpers ----
    // The array behind a System.Collections.Generic.List (its length is the capacity); null for null.
    managed::Array* NoAllocHelpers_ExtractArrayFromList(managed::Object* list);
    int32_t NoAllocHelpers_SafeLength(managed::Array* values);

    // ---- GameObject ----
    void GameObject_ctor(GameObject* self, managed::String* name);
    void GameObject_ctor(GameObject* self);
    void GameObject_ctor(GameObject* self, managed::String* name, managed::Array* components);
    // new GameObject(...) from C++: the handle, constructed.
    GameObject* GameObject_New(managed::String* name);
    Component* GameObject_AddComponent(GameObject* self, managed::Object* componentType);
    Component* GameObject_GetComponent(GameObject* self, managed::Object* type);
    void GameObject_GetComponentFastPath(GameObject* self, managed::Object* type, void* oneFurtherThanResult);
    Component* GameObject_GetComponentInChildren(GameObject* self, managed::Object* type, bool includeInactive);
    Component* GameObject_GetComponentInParent(GameObject* self, managed::Object* type);
    managed::Array* GameObject_GetComponentsInternal(GameObject* self, managed::Object* type, bool useSearchTypeAsArrayReturnType, bool recursive,
                                                     bool includeInactive, bool reverse, managed::Object* resultList);
    Transform* GameObject_get_transform(GameObject* self);
    int32_t GameObject_get_layer(GameObject* self);
    void GameObject_set_layer(GameObject* self, int32_t layer);
    void GameObject_SetActive(GameObject* self, bool value);
    bool GameObject_get_activeSelf(GameObject* self);
    bool GameObject_get_activeInHierarchy(GameObject* self);
    void GameObject_set_isStatic(GameObject* self, bool value);
    managed::String* GameObject_get_tag(GameObject* self);
    void GameObject_set_tag(GameObject* self, managed::String* value);
    GameObject* GameObject_FindGameObjectWithTag(managed::String* tag);
    GameObject* GameObject_Find(managed::String* name);
    void GameObject_SendMessage(GameObject* self, managed::String* methodName, managed::Object* value, int32_t options);
    void GameObject_SendMessage(GameObject* self, managed::String* methodName, managed::Object* value);
    void GameObject_SendMessage(GameObject* self, managed::String* methodName);
    void GameObject_BroadcastMessage(GameObject* self, managed::String* methodName, managed::Object* parameter, int32_t options);
    void GameObject_BroadcastMessage(GameObject* self, managed::String* methodName);
    GameObject* GameObject_get_gameObject(GameObject* self);

    // ---- Component ----
    Transform* Component_get_transform(Component* self);
    GameObject* Component_get_gameObject(Component* self);
    Component* Component_GetComponent(Component* self, managed::Object* type);
    void Component_GetComponentFastPath(Component* self, managed::Object* type, void* oneFurtherThanResult);
    Component* Component_GetComponentInChildren(Component* self, managed::Object* type, bool includeInactive);
    Component* Component_GetComponentInParent(Component* self, managed::Object* type);
    void Component_GetComponents(Component* self, managed::Object* type, managed::Object* results);
    void Component_GetComponentsForListInternal(Component* self, managed::Object* searchType, managed::Object* resultList);
    managed::String* Component_get_tag(Component* self);
    void Component_SendMessage(Component* self, managed::String* methodName);
    void Component_SendMessage(Component* self, managed::String* methodName, managed::Object* value, int32_t options);
    void Component_BroadcastMessage(Component* self, managed::String* methodName, managed::Object* parameter, int32_t options);
    void Component_BroadcastMessage(Component* self, managed::String* methodName, int32_t options);

    // ---- Behaviour ----
    bool Behaviour_get_enabled(Behaviour* self);
    void Behaviour_set_enabled(Behaviour* self, bool value);
    bool Behaviour_get_isActiveAndEnabled(Behaviour* self);

    // ---- MonoBehaviour ----
    bool MonoBehaviour_IsInvoking(MonoBehaviour* self);
    void MonoBehaviour_CancelInvoke(MonoBehaviour* self);
    void MonoBehaviour_Invoke(MonoBehaviour* self, managed::String* methodName, float time);
    // A repeat rate of 0 calls once; one at or below 0.00001 (negative included) raises
    // VeltoEngine.VeltoException and schedules nothing.
    void MonoBehaviour_InvokeRepeating(MonoBehaviour* self, managed::String* methodName, float time, float repeatRate);
    void MonoBehaviour_CancelInvoke(MonoBehaviour* self, managed::String* methodName);
    bool MonoBehaviour_IsInvoking(MonoBehaviour* self, managed::String* methodName);
    Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, managed::String* methodName);
    Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, managed::String* methodName, managed::Object* value);
    Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, managed::Object* routine);
    Coroutine* MonoBehaviour_StartCoroutine_Auto(MonoBehaviour* self, managed::Object* routine);
    void MonoBehaviour_StopCoroutine(MonoBehaviour* self, managed::Object* routine);
    void MonoBehaviour_StopCoroutine(MonoBehaviour* self, Coroutine* routine);
    void MonoBehaviour_StopCoroutine(MonoBehaviour* self, managed::String* methodName);
    void MonoBehaviour_StopAllCoroutines(MonoBehaviour* self);
    bool MonoBehaviour_get_useGUILayout(MonoBehaviour* self);
    void MonoBehaviour_set_useGUILayout(MonoBehaviour* self, bool value);
    // A script image effect with nothing to do this frame: its camera leaves it out (no own target,
    // no copy) until it is set back to false.
    bool MonoBehaviour_get_imageEffectIdle(MonoBehaviour* self);
    void MonoBehaviour_set_imageEffectIdle(MonoBehaviour* self, bool value);
    void MonoBehaviour_print(managed::Object* message);
    managed::String* MonoBehaviour_GetScriptClassName(MonoBehaviour* self);
    bool MonoBehaviour_IsObjectMonoBehaviour(Object* obj);

    // ---- Transform ----
    Vector3 Transform_get_position(Transform* self);
    void Transform_set_position(Transform* self, Vector3 value);
    Vector3 Transform_get_localPosition(Transform* self);
    void Transform_set_localPosition(Transform* self, Vector3 value);
    Quaternion Transform_get_rotation(Transform* self);
    void Transform_set_rotation(Transform* self, Quaternion value);
    Quaternion Transform_get_localRotation(Transform* self);
    void Transform_set_localRotation(Transform* self, Quaternion value);
    Vector3 Transform_get_localScale(Transform* self);
    void Transform_set_localScale(Transform* self, Vector3 value);
    Vector3 Transform_get_eulerAngles(Transform* self);
    void Transform_set_eulerAngles(Transform* self, Vector3 value);
    Vector3 Transform_get_localEulerAngles(Transform* self);
    void Transform_set_localEulerAngles(Transform* self, Vector3 value);
    Vector3 Transform_get_right(Transform* self);
    Vector3 Transform_get_up(Transform* self);
    Vector3 Transform_get_forward(Transform* self);
    Transform* Transform_get_parent(Transform* self);
    // Re-parents keeping the world pose; a rect transform first logs a warning that SetParent is
    // the call to use.
    void Transform_set_parent(Transform* self, Transform* value);
    Transform* Transform_get_parentInternal(Transform* self);
    void Transform_set_parentInternal(Transform* self, Transform* value);
    void Transform_SetParent(Transform* self, Transform* parent);
    void Transform_SetParent(Transform* self, Transform* parent, bool worldPositionStays);
    Matrix4x4 Transform_get_worldToLocalMatrix(Transform* self);
    Matrix4x4 Transform_get_localToWorldMatrix(Transform* self);
    void Transform_Translate(Transform* self, Vector3 translation);
    void Transform_Translate(Transform* self, Vector3 translation, int32_t relativeTo);
    void Transform_Rotate(Transform* self, Vector3 eulers);
    void Transform_Rotate(Transform* self, Vector3 eulers, int32_t relativeTo);
    void Transform_Rotate(Transform* self, float xAngle, float yAngle, float zAngle);
    void Transform_Rotate(Transform* self, float xAngle, float yAngle, float zAngle, int32_t relativeTo);
    void Transform_LookAt(Transform* self, Transform* target);
    void Transform_LookAt(Transform* self, Transform* target, Vector3 worldUp);
    void Transform_LookAt(Transform* self, Vector3 worldPosition);
    void Transform_LookAt(Transform* self, Vector3 worldPosition, Vector3 worldUp);
    Vector3 Transform_TransformDirection(Transform* self, Vector3 direction);
    Vector3 Transform_TransformPoint(Transform* self, Vector3 position);
    Vector3 Transform_InverseTransformPoint(Transform* self, Vector3 position);
    int32_t Transform_get_childCount(Transform* self);
    void Transform_DetachChildren(Transform* self);
    void Transform_SetAsFirstSibling(Transform* self);
    void Transform_SetSiblingIndex(Transform* self, int32_t index);
    bool Transform_IsChildOf(Transform* self, Transform* parent);
    Transform* Transform_GetChild(Transform* self, int32_t index);
    TransformChildEnumerator* Transform_GetEnumerator(Transform* self);
    bool TransformChildEnumerator_MoveNext(TransformChildEnumerator* self);
    managed::Object* TransformChildEnumerator_get_Current(TransformChildEnumerator* self);
    void TransformChildEnumerator_Reset(TransformChildEnumerator* self);

    // ---- Typed queries ----
    // The typed fast-path result slot: the native query writes the component (or null) into the
    // word just before resultAnchor.
    struct TypedComponentSlot
    {
        managed::Object* typedResult;
        void* resultAnchor;
    };
    template <class T>
    managed::Object* TypeOf()
    {
        return managed::ClassGetSystemType(managed::ClassOf<T>());
    }
    template <class T>
    T* CastStrict(managed::Object* object)
    {
        return static_cast<T*>(CastStrict(object, managed::ClassOf<T>()));
    }
    template <class T>
    T* CastAs(managed::Object* object)
    {
        return object != nullptr && managed::ObjectIsInstanceOf(object, managed::ClassOf<T>()) ? static_cast<T*>(object) : nullptr;
    }
    // T[] of the objects, each by strict cast; null for null.
    managed::Array* Resources_ToTypedArray(managed::Array* objects, managed::Class* elementClass);

    template <class T>
    T* GameObject_GetComponent(GameObject* self)
    {
        managed::Object* type = TypeOf<T>();
        RequireReceiver(self);
        TypedComponentSlot slot{nullptr, nullptr};
        GameObject_GetComponentFastPath(self, type, &slot.resultAnchor);
        return static_cast<T*>(slot.typedResult);
    }
    template <class T>
    T* Component_GetComponent(Component* self)
    {
        managed::Object* type = TypeOf<T>();
        RequireReceiver(self);
        TypedComponentSlot slot{nullptr, nullptr};
        Component_GetComponentFastPath(self, type, &slot.resultAnchor);
        return static_cast<T*>(slot.typedResult);
    }
    template <class T>
    T* GameObject_GetComponentInChildren(GameObject* self, bool includeInactive)
    {
        return CastStrict<T>(GameObject_GetComponentInChildren(self, TypeOf<T>(), includeInactive));
    }
    template <class T>
    T* GameObject_GetComponentInChildren(GameObject* self)
    {
        return GameObject_GetComponentInChildren<T>(self, false);
    }
    template <class T>
    T* Component_GetComponentInChildren(Component* self)
    {
        return CastStrict<T>(Component_GetComponentInChildren(self, TypeOf<T>(), false));
    }
    template <class T>
    T* GameObject_GetComponentInParent(GameObject* self)
    {
        return CastStrict<T>(GameObject_GetComponentInParent(self, TypeOf<T>()));
    }
    template <class T>
    T* Component_GetComponentInParent(Component* self)
    {
        return CastStrict<T>(Component_GetComponentInParent(self, TypeOf<T>()));
    }
    template <class T>
    T* GameObject_AddComponent(GameObject* self)
    {
        return CastAs<T>(GameObject_AddComponent(self, TypeOf<T>()));
    }
    // Arrays: T[] by strict cast of the array; lists: filled by the native query.
    template <class T>
    managed::Array* GameObject_GetComponents(GameObject* self)
    {
        managed::Array* found = GameObject_GetComponentsInternal(self, TypeOf<T>(), true, false, true, false, nullptr);
        return static_cast<managed::Array*>(CastStrict(found, managed::ArrayClassOf(managed::ClassOf<T>(), 1)));
    }
    template <class T>
    void GameObject_GetComponents(GameObject* self, managed::Object* results)
    {
        (void)GameObject_GetComponentsInternal(self, TypeOf<T>(), false, false, true, false, results);
    }
    template <class T>
    managed::Array* GameObject_GetComponentsInChildren(GameObject* self, bool includeInactive)
    {
        managed::Array* found = GameObject_GetComponentsInternal(self, TypeOf<T>(), true, true, includeInactive, false, nullptr);
        return static_cast<managed::Array*>(CastStrict(found, managed::ArrayClassOf(managed::ClassOf<T>(), 1)));
    }
    template <class T>
    managed::Array* GameObject_GetComponentsInChildren(GameObject* self)
    {
        return GameObject_GetComponentsInChildren<T>(self, false);
    }
    template <class T>
    void GameObject_GetComponentsInChildren(GameObject* self, bool includeInactive, managed::Object* results)
    {
        (void)GameObject_GetComponentsInternal(self, TypeOf<T>(), true, true, includeInactive, false, results);
    }
    template <class T>
    void GameObject_GetComponentsInParent(GameObject* self, bool includeInactive, managed::Object* results)
    {
        (void)GameObject_GetComponentsInternal(self, TypeOf<T>(), true, true, includeInactive, true, results);
    }
    // The component forwarders: the component's game object (null raises) answers.
    GameObject* Component_RequireGameObject(Component* self);
    template <class T>
    void Component_GetComponents(Component* self, managed::Object* results)
    {
        managed::Object* type = TypeOf<T>();
        RequireReceiver(self);
        Component_GetComponentsForListInternal(self, type, results);
    }
    template <class T>
    managed::Array* Component_GetComponents(Component* self)
    {
        return GameObject_GetComponents<T>(Component_RequireGameObject(self));
    }
    template <class T>
    managed::Array* Component_GetComponentsInChildren(Component* self, bool includeInactive)
    {
        return GameObject_GetComponentsInChildren<T>(Component_RequireGameObject(self), includeInactive);
    }
    template <class T>
    managed::Array* Component_GetComponentsInChildren(Component* self)
    {
        return Component_GetComponentsInChildren<T>(self, false);
    }
    template <class T>
    void Component_GetComponentsInChildren(Component* self, bool includeInactive, managed::Object* results)
    {
        GameObject_GetComponentsInChildren<T>(Component_RequireGameObject(self), includeInactive, results);
    }
    template <class T>
    void Component_GetComponentsInChildren(Component* self, managed::Object* results)
    {
        Component_GetComponentsInChildren<T>(self, false, results);
    }
    template <class T>
    void Component_GetComponentsInParent(Component* self, bool includeInactive, managed::Object* results)
    {
        GameObject_GetComponentsInParent<T>(Component_RequireGameObject(self), includeInactive, results);
    }
    template <class T>
    T* Object_FindObjectOfType()
    {
        return CastStrict<T>(Object_FindObjectOfType(TypeOf<T>()));
    }
    template <class T>
    managed::Array* Object_FindObjectsOfType()
    {
        return Resources_ToTypedArray(Object_FindObjectsOfType(TypeOf<T>()), managed::ClassOf<T>());
    }
    template <class T>
    T* Object_Instantiate(T* original)
    {
        return CastStrict<T>(Object_Instantiate(static_cast<Object*>(original)));
    }
    template <class T>
    T* Object_Instantiate(T* original, Vector3 position, Quaternion rotation)
    {
        return CastStrict<T>(Object_Instantiate(static_cast<Object*>(original), position, rotation));
    }
    // AttributeHelperEngine.FindAttributeOfType<T>: T's attribute on the class or a base, or null.
    template <class T>
    T* AttributeHelperEngine_FindAttributeOfType(managed::Object* type)
    {
        return CastStrict<T>(AttributeHelperEngine_FindAttributeOfType(type, managed::ClassOf<T>()));
    }
    template <class T>
    T* ScriptableObject_CreateInstance()
    {
        return CastStrict<T>(ScriptableObject_CreateInstance(TypeOf<T>()));
    }
}

// Adds these classes (and VeltoEngine.VeltoException) and members to "VeltoEngine.CoreModule.dll" (run by RegisterCoreModuleImage).
void DeclareCoreModuleEngineObjects(managed::Image* image);
// Transform's matrix members, once Matrix4x4 is declared.
void DeclareTransformMatrixMembers(managed::Image* image);
