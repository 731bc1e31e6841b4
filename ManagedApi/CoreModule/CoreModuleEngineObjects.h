#pragma once
// The managed API's engine-object members that reach the engine through internal calls: Object's
// lifetime and naming, GameObject, Component, Behaviour, Transform and MonoBehaviour's Invoke. Each
// member resolves its call by full name with the parameter list.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine
{
    class GameObject : public Object
    {
    };
    class Transform : public Component
    {
    };

    // Object
    void Object_Destroy(Object* obj, float t);
    void Object_DestroyImmediate(Object* obj);
    managed::String* Object_ToString(Object* obj);
    managed::String* Object_GetName(Object* obj);
    void Object_SetName(Object* obj, managed::String* name);
    int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject();
    Object* Object_FindObjectFromInstanceID(int32_t instanceID);
    managed::Array* Object_FindObjectsOfType(managed::Object* type);
    Object* Object_Instantiate(Object* original, Vector3 position, Quaternion rotation);
    void Object_set_hideFlags(Object* obj, int32_t flags);
    // Moves the object's root game object into the scene that survives single-mode scene loads.
    void Object_DontDestroyOnLoad(Object* target);

    // GameObject
    Transform* GameObject_get_transform(GameObject* self);
    int32_t GameObject_get_layer(GameObject* self);
    void GameObject_set_layer(GameObject* self, int32_t layer);
    void GameObject_SetActive(GameObject* self, bool value);
    bool GameObject_get_activeSelf(GameObject* self);
    GameObject* GameObject_FindGameObjectWithTag(managed::String* tag);
    Component* GameObject_GetComponentInChildren(GameObject* self, managed::Object* type, bool includeInactive);
    Component* GameObject_GetComponentInParent(GameObject* self, managed::Object* type);
    void GameObject_SendMessage(GameObject* self, managed::String* methodName, managed::Object* value, int32_t options);

    // Component and Behaviour
    Transform* Component_get_transform(Component* self);
    GameObject* Component_get_gameObject(Component* self);
    void Component_GetComponentsForListInternal(Component* self, managed::Object* searchType, managed::Object* resultList);
    bool Behaviour_get_enabled(Behaviour* self);
    void Behaviour_set_enabled(Behaviour* self, bool value);

    // Transform
    Vector3 Transform_get_position(Transform* self);
    void Transform_set_position(Transform* self, Vector3 value);
    Quaternion Transform_get_rotation(Transform* self);
    Vector3 Transform_get_localPosition(Transform* self);
    void Transform_SetParent(Transform* self, Transform* parent, bool worldPositionStays);
    Transform* Transform_get_parent(Transform* self);
    int32_t Transform_get_childCount(Transform* self);
    Transform* Transform_GetChild(Transform* self, int32_t index);
    void Transform_LookAt(Transform* self, Vector3 worldPosition, Vector3 worldUp);

    // MonoBehaviour
    Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, managed::String* methodName);
    void MonoBehaviour_Invoke(MonoBehaviour* self, managed::String* methodName, float time);
    void MonoBehaviour_InvokeRepeating(MonoBehaviour* self, managed::String* methodName, float time, float repeatRate);
    void MonoBehaviour_CancelInvoke(MonoBehaviour* self, managed::String* methodName);
    bool MonoBehaviour_IsInvoking(MonoBehaviour* self, managed::String* methodName);
}

// Adds these classes (and VeltoEngine.VeltoException) and members to "VeltoEngine.CoreModule.dll" (run by RegisterCoreModuleImage).
void DeclareCoreModuleEngineObjects(managed::Image* image);
