#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    // ---- Object ----------------------------------------------------------------------------------
    void Object_Destroy(Object* obj, float t)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::Destroy(VeltoEngine.Object,System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, obj, t);
    }
    void Object_DestroyImmediate(Object* obj)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::DestroyImmediate(VeltoEngine.Object,System.Boolean)"};
        CallInternal<void(managed::Object*, int32_t)>(slot, obj, 0);
    }
    managed::String* Object_ToString(Object* obj)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::ToString(VeltoEngine.Object)"};
        return CallInternal<managed::String*(managed::Object*)>(slot, obj);
    }
    managed::String* Object_GetName(Object* obj)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::GetName(VeltoEngine.Object)"};
        return CallInternal<managed::String*(managed::Object*)>(slot, obj);
    }
    void Object_SetName(Object* obj, managed::String* name)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::SetName(VeltoEngine.Object,System.String)"};
        CallInternal<void(managed::Object*, managed::String*)>(slot, obj, name);
    }
    int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
    {
        static InternalCallSlot slot{"VeltoEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()"};
        return CallInternal<int32_t()>(slot);
    }
    Object* Object_FindObjectFromInstanceID(int32_t instanceID)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::FindObjectFromInstanceID(System.Int32)"};
        return static_cast<Object*>(CallInternal<managed::Object*(int32_t)>(slot, instanceID));
    }
    managed::Array* Object_FindObjectsOfType(managed::Object* type)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::FindObjectsOfType(System.Type)"};
        return CallInternal<managed::Array*(managed::Object*)>(slot, type);
    }
    Object* Object_Instantiate(Object* original, Vector3 position, Quaternion rotation)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::Internal_InstantiateSingle_Injected(VeltoEngine.Object,VeltoEngine.Vector3&,VeltoEngine.Quaternion&)"};
        return static_cast<Object*>(CallInternal<managed::Object*(managed::Object*, const void*, const void*)>(slot, original, &position, &rotation));
    }
    void Object_set_hideFlags(Object* obj, int32_t flags)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::set_hideFlags(System.Int32)"};
        CallInternal<void(managed::Object*, int32_t)>(slot, obj, flags);
    }

    // ---- GameObject ------------------------------------------------------------------------------
    Transform* GameObject_get_transform(GameObject* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::get_transform()"};
        return static_cast<Transform*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    int32_t GameObject_get_layer(GameObject* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::get_layer()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    void GameObject_set_layer(GameObject* self, int32_t layer)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::set_layer(System.Int32)"};
        CallInternal<void(managed::Object*, int32_t)>(slot, self, layer);
    }
    void GameObject_SetActive(GameObject* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::SetActive(System.Boolean)"};
        CallInternal<void(managed::Object*, int32_t)>(slot, self, value ? 1 : 0);
    }
    bool GameObject_get_activeSelf(GameObject* self)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::get_activeSelf()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    GameObject* GameObject_FindGameObjectWithTag(managed::String* tag)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::FindGameObjectWithTag(System.String)"};
        return static_cast<GameObject*>(CallInternal<managed::Object*(managed::String*)>(slot, tag));
    }
    Component* GameObject_GetComponentInChildren(GameObject* self, managed::Object* type, bool includeInactive)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)"};
        return static_cast<Component*>(CallInternal<managed::Object*(managed::Object*, managed::Object*, int32_t)>(slot, self, type, includeInactive ? 1 : 0));
    }
    Component* GameObject_GetComponentInParent(GameObject* self, managed::Object* type)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::GetComponentInParent(System.Type)"};
        return static_cast<Component*>(CallInternal<managed::Object*(managed::Object*, managed::Object*)>(slot, self, type));
    }
    void GameObject_SendMessage(GameObject* self, managed::String* methodName, managed::Object* value, int32_t options)
    {
        static InternalCallSlot slot{"VeltoEngine.GameObject::SendMessage(System.String,System.Object,VeltoEngine.SendMessageOptions)"};
        CallInternal<void(managed::Object*, managed::String*, managed::Object*, int32_t)>(slot, self, methodName, value, options);
    }

    // ---- Component and Behaviour -----------------------------------------------------------------
    Transform* Component_get_transform(Component* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Component::get_transform()"};
        return static_cast<Transform*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    GameObject* Component_get_gameObject(Component* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Component::get_gameObject()"};
        return static_cast<GameObject*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    void Component_GetComponentsForListInternal(Component* self, managed::Object* searchType, managed::Object* resultList)
    {
        static InternalCallSlot slot{"VeltoEngine.Component::GetComponentsForListInternal(System.Type,System.Object)"};
        CallInternal<void(managed::Object*, managed::Object*, managed::Object*)>(slot, self, searchType, resultList);
    }
    bool Behaviour_get_enabled(Behaviour* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Behaviour::get_enabled()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    void Behaviour_set_enabled(Behaviour* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.Behaviour::set_enabled(System.Boolean)"};
        CallInternal<void(managed::Object*, int32_t)>(slot, self, value ? 1 : 0);
    }

    // ---- Transform -------------------------------------------------------------------------------
    Vector3 Transform_get_position(Transform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::INTERNAL_get_position(VeltoEngine.Vector3&)"};
        Vector3 value;
        CallInternal<void(managed::Object*, void*)>(slot, self, &value);
        return value;
    }
    void Transform_set_position(Transform* self, Vector3 value)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::INTERNAL_set_position(VeltoEngine.Vector3&)"};
        CallInternal<void(managed::Object*, const void*)>(slot, self, &value);
    }
    Quaternion Transform_get_rotation(Transform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::INTERNAL_get_rotation(VeltoEngine.Quaternion&)"};
        Quaternion value;
        CallInternal<void(managed::Object*, void*)>(slot, self, &value);
        return value;
    }
    Vector3 Transform_get_localPosition(Transform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::INTERNAL_get_localPosition(VeltoEngine.Vector3&)"};
        Vector3 value;
        CallInternal<void(managed::Object*, void*)>(slot, self, &value);
        return value;
    }
    void Transform_SetParent(Transform* self, Transform* parent, bool worldPositionStays)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::SetParent(VeltoEngine.Transform,System.Boolean)"};
        CallInternal<void(managed::Object*, managed::Object*, int32_t)>(slot, self, parent, worldPositionStays ? 1 : 0);
    }
    Transform* Transform_get_parent(Transform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::get_parentInternal()"};
        return static_cast<Transform*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    int32_t Transform_get_childCount(Transform* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::get_childCount()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    Transform* Transform_GetChild(Transform* self, int32_t index)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::GetChild(System.Int32)"};
        return static_cast<Transform*>(CallInternal<managed::Object*(managed::Object*, int32_t)>(slot, self, index));
    }
    void Transform_LookAt(Transform* self, Vector3 worldPosition, Vector3 worldUp)
    {
        static InternalCallSlot slot{"VeltoEngine.Transform::INTERNAL_CALL_LookAt(VeltoEngine.Transform,VeltoEngine.Vector3&,VeltoEngine.Vector3&)"};
        CallInternal<void(managed::Object*, const void*, const void*)>(slot, self, &worldPosition, &worldUp);
    }

    void Object_DontDestroyOnLoad(Object* target)
    {
        static InternalCallSlot slot{"VeltoEngine.Object::DontDestroyOnLoad(VeltoEngine.Object)"};
        CallInternal<void(managed::Object*)>(slot, target);
    }

    // ---- MonoBehaviour ---------------------------------------------------------------------------
    Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, managed::String* methodName)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::StartCoroutineManaged(System.String,System.Object)"};
        return static_cast<Coroutine*>(CallInternal<managed::Object*(managed::Object*, managed::String*, managed::Object*)>(slot, self, methodName, nullptr));
    }
    void MonoBehaviour_Invoke(MonoBehaviour* self, managed::String* methodName, float time)
    {
        MonoBehaviour_InvokeRepeating(self, methodName, time, 0.0f);
    }
    void MonoBehaviour_InvokeRepeating(MonoBehaviour* self, managed::String* methodName, float time, float repeatRate)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::InvokeDelayed(System.String,System.Single,System.Single)"};
        CallInternal<void(managed::Object*, managed::String*, float, float)>(slot, self, methodName, time, repeatRate);
    }
    void MonoBehaviour_CancelInvoke(MonoBehaviour* self, managed::String* methodName)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::CancelInvoke(System.String)"};
        CallInternal<void(managed::Object*, managed::String*)>(slot, self, methodName);
    }
    bool MonoBehaviour_IsInvoking(MonoBehaviour* self, managed::String* methodName)
    {
        static InternalCallSlot slot{"VeltoEngine.MonoBehaviour::IsInvoking(System.String)"};
        return CallInternal<int32_t(managed::Object*, managed::String*)>(slot, self, methodName) != 0;
    }
}

void DeclareCoreModuleEngineObjects(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    // The engine's own failures raise this class.
    DeclareDerivedClass(image, "VeltoEngine", "VeltoException", GetCoreClass("System", "Exception"));
    // The serialization classes declare Vector3 too; whichever runs first declares it (with its fields).
    if (ClassFromName(image, "VeltoEngine", "Vector3") == nullptr)
    {
        Class* single = GetCoreClass("System", "Single");
        auto vector3 = DeclareValueType<Vector3>(image, "VeltoEngine", "Vector3");
        vector3.FieldOf("x", &Vector3::x, TypeRef{single});
        vector3.FieldOf("y", &Vector3::y, TypeRef{single});
        vector3.FieldOf("z", &Vector3::z, TypeRef{single});
    }
    DeclareValueType<Quaternion>(image, "VeltoEngine", "Quaternion");
    Class* objectClass = ClassOf<VeltoEngine::Object>();
    Class* componentClass = ClassOf<Component>();
    auto gameObject = DeclareClass<GameObject>(image, "VeltoEngine", "GameObject", objectClass, kClassPublic | kClassSealed);
    auto transform = DeclareClass<Transform>(image, "VeltoEngine", "Transform", componentClass);
    ClassBuilder<VeltoEngine::Object> object(objectClass);
    ClassBuilder<Component> component(componentClass);
    ClassBuilder<Behaviour> behaviour(ClassOf<Behaviour>());
    ClassBuilder<MonoBehaviour> monoBehaviour(ClassOf<MonoBehaviour>());

    object.Method<&Object_Destroy>("Destroy");
    object.Method<&Object_DestroyImmediate>("DestroyImmediate");
    object.Method<&Object_ToString>("ToString");
    object.Method<&Object_GetName>("GetName");
    object.Method<&Object_SetName>("SetName");
    object.Method<&Object_GetOffsetOfInstanceIDInCPlusPlusObject>("GetOffsetOfInstanceIDInCPlusPlusObject");
    object.Method<&Object_FindObjectFromInstanceID>("FindObjectFromInstanceID");
    object.Method<&Object_FindObjectsOfType>("FindObjectsOfType").Param(0, GetCoreClass("System", "Type"));
    object.Method<&Object_Instantiate>("Instantiate");
    object.InstanceMethod<&Object_set_hideFlags>("set_hideFlags");
    object.Method<&Object_DontDestroyOnLoad>("DontDestroyOnLoad");

    gameObject.InstanceMethod<&GameObject_get_transform>("get_transform");
    gameObject.InstanceMethod<&GameObject_get_layer>("get_layer");
    gameObject.InstanceMethod<&GameObject_set_layer>("set_layer");
    gameObject.InstanceMethod<&GameObject_SetActive>("SetActive");
    gameObject.InstanceMethod<&GameObject_get_activeSelf>("get_activeSelf");
    gameObject.Method<&GameObject_FindGameObjectWithTag>("FindGameObjectWithTag");
    gameObject.InstanceMethod<&GameObject_GetComponentInChildren>("GetComponentInChildren").Param(0, GetCoreClass("System", "Type"));
    gameObject.InstanceMethod<&GameObject_GetComponentInParent>("GetComponentInParent").Param(0, GetCoreClass("System", "Type"));
    gameObject.InstanceMethod<&GameObject_SendMessage>("SendMessage");

    component.InstanceMethod<&Component_get_transform>("get_transform");
    component.InstanceMethod<&Component_get_gameObject>("get_gameObject");
    component.InstanceMethod<&Component_GetComponentsForListInternal>("GetComponentsForListInternal").Param(0, GetCoreClass("System", "Type"));
    behaviour.InstanceMethod<&Behaviour_get_enabled>("get_enabled");
    behaviour.InstanceMethod<&Behaviour_set_enabled>("set_enabled");

    transform.InstanceMethod<&Transform_get_position>("get_position");
    transform.InstanceMethod<&Transform_set_position>("set_position");
    transform.InstanceMethod<&Transform_get_rotation>("get_rotation");
    transform.InstanceMethod<&Transform_get_localPosition>("get_localPosition");
    transform.InstanceMethod<&Transform_SetParent>("SetParent");
    transform.InstanceMethod<&Transform_get_parent>("get_parent");
    transform.InstanceMethod<&Transform_get_childCount>("get_childCount");
    transform.InstanceMethod<&Transform_GetChild>("GetChild");
    transform.InstanceMethod<&Transform_LookAt>("LookAt");

    monoBehaviour.InstanceMethod<&MonoBehaviour_StartCoroutine>("StartCoroutine");
    monoBehaviour.InstanceMethod<&MonoBehaviour_Invoke>("Invoke");
    monoBehaviour.InstanceMethod<&MonoBehaviour_InvokeRepeating>("InvokeRepeating");
    monoBehaviour.InstanceMethod<&MonoBehaviour_CancelInvoke>("CancelInvoke");
    monoBehaviour.InstanceMethod<&MonoBehaviour_IsInvoking>("IsInvoking");
}
