// The internal calls of VeltoEngine.GameObject, VeltoEngine.Component, VeltoEngine.Behaviour and
// the layer lookups: components and their queries, transform, layer, tag, active state, messages.
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ComponentRules/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/ScriptingObjectQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Transform/Transform.h"

namespace gameobject_bindings
{
    // Game objects are sealed engine objects; the component calls take any component.
    GameObject& Self(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<GameObject>(self); }

    // The component query calls, apart from the fast paths, meet here and differ only in the flags
    // they pass. The answer comes back as the return value or, when a result list is given, goes
    // into that list.
    ScriptingObjectPtr RunQuery(GameObject& gameObject, ScriptingObjectPtr type, bool recursive, bool firstOnly, bool includeInactive,
                                int32_t direction, bool resultOfAskedClass, ScriptingObjectPtr resultList)
    {
        ComponentQuery query;
        query.gameObject = &gameObject;
        query.type = type;
        query.resultList = resultList;
        // The query record holds its flags as numbers, so each bool is written as 1 or 0.
        query.recursive = recursive ? 1 : 0;
        query.firstOnly = firstOnly ? 1 : 0;
        query.includeInactive = includeInactive ? 1 : 0;
        query.direction = direction;
        query.resultOfAskedClass = resultOfAskedClass ? 1 : 0;
        query.reserved = 1;
        return ExecuteComponentQuery(query);
    }

    ScriptingObjectPtr GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
    {
        // Looks at this game object only, stops at the first match and counts inactive ones, so a
        // script can find a component on a game object that is switched off.
        return RunQuery(Self(self), type, false, true, true, kQueryTowardsChildren, true, nullptr);
    }

    // The component's managed object goes to the pointer-sized slot that ends at the address.
    void WriteFastPathResult(void* oneFurtherThanResult, ScriptingObjectPtr value)
    {
        // The address points one slot past the result, hence index -1. With 8-byte pointers, an
        // address of 0x1008 writes to 0x1000.
        reinterpret_cast<ScriptingObjectPtr*>(oneFurtherThanResult)[-1] = value;
    }

    // Both fast paths: a missing game object clears the slot before the exception is raised.
    void WriteFastPathComponent(GameObject* gameObject, ScriptingObjectPtr type, void* oneFurtherThanResult)
    {
        // Null arrives here in two ways: a managed game object without a native one, or a
        // component that has no game object.
        if (gameObject == nullptr)
        {
            WriteFastPathResult(oneFurtherThanResult, nullptr);
            // The raise does not return; the line after this block dereferences the pointer and
            // relies on that.
            RaiseNullReferenceExceptionObject();
        }
        // Asks for the component directly instead of going through RunQuery, so no query record is
        // filled on this path.
        WriteFastPathResult(oneFurtherThanResult, GetComponentFromScript(*gameObject, type));
    }

    void GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResult)
    {
        // Reads the cached pointer instead of calling Self, which would raise at once. The null
        // must reach WriteFastPathComponent so that the slot is cleared before the exception.
        WriteFastPathComponent(ScriptingObjectGetCachedPtr<GameObject>(self), type, oneFurtherThanResult);
    }

    ScriptingObjectPtr GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type, int32_t includeInactive)
    {
        // Recursive and first only: the search goes down the hierarchy and ends at the first
        // match. Any nonzero includeInactive counts as true.
        return RunQuery(Self(self), type, true, true, includeInactive != 0, kQueryTowardsChildren, true, nullptr);
    }

    ScriptingObjectPtr GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
    {
        // The same search turned towards the parents. The managed call has no parameter for
        // inactive objects, so they are left out.
        return RunQuery(Self(self), type, true, true, false, kQueryTowardsParents, true, nullptr);
    }

    // The general form, which returns all matches rather than the first. For example, recursive 1
    // and reverse 1 search towards the parents, while recursive 1 and reverse 0 search towards the
    // children. useSearchTypeAsArrayReturnType decides whether the result is typed by the class
    // asked for.
    ScriptingObjectPtr GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, int32_t useSearchTypeAsArrayReturnType, int32_t recursive,
                                             int32_t includeInactive, int32_t reverse, ScriptingObjectPtr resultList)
    {
        return RunQuery(Self(self), type, recursive != 0, false, includeInactive != 0, reverse != 0 ? kQueryTowardsParents : kQueryTowardsChildren,
                        useSearchTypeAsArrayReturnType != 0, resultList);
    }

    // The first component's cached managed object, made when it has none.
    ScriptingObjectPtr TransformOf(GameObject& gameObject)
    {
        Component* transform = gameObject.GetTransformComponent();
        // A game object without a transform component gives scripts null, not an exception.
        if (transform == nullptr)
            return nullptr;
        // The cached object is tried first because it is there on most calls after the first; the
        // wrapper call is needed only when the transform has none yet.
        if (ScriptingObjectPtr cached = GetCachedScriptingObject(*transform))
            return cached;
        return GetOrCreateScriptingWrapper(transform);
    }

    ScriptingObjectPtr GetTransform(ScriptingObjectPtr self) { return TransformOf(Self(self)); }
    int32_t GetLayer(ScriptingObjectPtr self) { return int32_t(Self(self).GetLayer()); }
    // Taken as unsigned: negative layers are out of range too (the game object logs the error).
    void SetLayer(ScriptingObjectPtr self, int32_t layer) { Self(self).SetLayer(uint32_t(layer)); }
    // Booleans cross the script boundary as int32_t: any nonzero value counts as true on the way
    // in, and exactly 0 or 1 goes out.
    void SetActive(ScriptingObjectPtr self, int32_t value) { Self(self).SetActive(value != 0); }
    int32_t GetActiveSelf(ScriptingObjectPtr self) { return Self(self).IsActive() ? 1 : 0; }
    int32_t GetActiveInHierarchy(ScriptingObjectPtr self) { return Self(self).IsActiveInHierarchy() ? 1 : 0; }
    void SetIsStatic(ScriptingObjectPtr self, int32_t /*value*/) { (void)Self(self); }

    ScriptingStringPtr GetTag(ScriptingObjectPtr self)
    {
        GameObject& gameObject = Self(self);
        const core::string name = GetTagManager().TagToString(gameObject.GetTag());
        // A tag number without a name gives an empty string. That becomes an exception, so a
        // script never takes an empty text for a tag.
        if (name.empty())
            RaiseVeltoException("GameObject has undefined tag!");
        // The length is passed along with the characters, so the new managed string does not
        // depend on finding the terminator.
        return ScriptingStringNewLen(name.c_str(), name.size());
    }

    // A bad name is logged against the game object and leaves its tag unchanged, whereas
    // FindGameObjectWithTagCall raises for the same names.
    void SetTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
    {
        const core::string name = ScriptingStringRefToCoreString(&tag);
        if (name.empty())
        {
            // The instance id is read from the managed object, so the message can be logged before
            // the native game object has been resolved.
            ErrorStringObject("Tag: tag name is null or empty.", ScriptingObjectGetInstanceID(self));
            return;
        }
        const int value = GetTagManager().StringToTag(name);
        // -1 is the answer for an unknown name. Without this return the cast below would store it
        // as tag 65535.
        if (value == -1)
        {
            const core::string message = "Tag: " + name + " is not defined.";
            ErrorStringObject(message.c_str(), ScriptingObjectGetInstanceID(self));
            return;
        }
        // The native game object is resolved only here, so a missing one raises only after the
        // name has been accepted.
        Self(self).SetTag(uint16_t(value));
    }

    ScriptingObjectPtr FindGameObjectWithTagCall(ScriptingStringPtr tag)
    {
        // A null and an empty managed string are treated alike: both reach the exception below.
        const core::string name = ScriptingStringRefToCoreString(&tag);
        if (name.empty())
            RaiseArgumentException("Tag: tag name is null or empty.");
        const int value = GetTagManager().StringToTag(name);
        // An unknown tag is an error and raises, while a known tag that no game object carries is
        // an ordinary search without a result.
        if (value == -1)
            RaiseVeltoException("Tag: %s is not defined.", name.c_str());
        // "Untagged" is never in the list of tagged game objects.
        if (value == 0)
            return nullptr;
        // The lookup works on the tag's number, not its name, and its native result is turned into
        // the managed object scripts expect.
        return GetOrCreateScriptingWrapper(FindGameObjectWithTag(value));
    }

    void SendMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int32_t /*options*/)
    {
        (void)ScriptingSendMessage(Self(self), methodName, value);  // a missing receiver is not reported
    }

    // Takes the same arguments as SendMessage and likewise drops the result; only the delivery
    // function differs.
    void BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr parameter, int32_t /*options*/)
    {
        (void)ScriptingBroadcastMessage(Self(self), methodName, parameter);
    }

    ScriptingObjectPtr AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr type) { return AddComponentFromScript(Self(self), type); }

    // Called with the managed game object already made: the native one is created here and then
    // tied to it.
    void CreateGameObject(ScriptingObjectPtr managedObject, ScriptingStringPtr name)
    {
        // Only a null name gets the default; an empty string is kept as an empty name.
        const core::string text = name != nullptr ? ScriptingStringRefToCoreString(&name) : core::string("New Game Object");
        GameObject* gameObject = CreateGameObjectFromScript(text.c_str());
        // The connection makes the caller's object the wrapper. Without it, a later
        // GetOrCreateScriptingWrapper would find none and make a second managed object for the
        // same game object.
        if (gameObject != nullptr && managedObject != nullptr)
            (void)ConnectScriptingWrapper(managedObject, *gameObject);  // the wrapper is the managed object itself
    }

    // The name is handed to the lookup as a path, so it is not limited to a plain object name.
    ScriptingObjectPtr Find(ScriptingStringPtr name)
    {
        const core::string path = ScriptingStringRefToCoreString(&name);
        return GetOrCreateScriptingWrapper(FindGameObjectByPath(path.c_str()));
    }

    // ---- Component -------------------------------------------------------------------------------
    Component& ComponentSelf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Component>(self); }

    ScriptingObjectPtr ComponentGetTransform(ScriptingObjectPtr self)
    {
        GameObject* gameObject = ComponentSelf(self).GetGameObjectPtr();
        // A component can exist without a game object. That case gets its own message here, while
        // the calls that use OwnerOrThrow raise a null reference exception for it.
        if (gameObject == nullptr)
            RaiseVeltoException("The component is not attached to any game object!");
        return TransformOf(*gameObject);
    }

    // The game object pointer is passed on unchecked, so a component without one does not raise
    // here as it does in ComponentGetTransform.
    ScriptingObjectPtr ComponentGetGameObject(ScriptingObjectPtr self) { return GetOrCreateScriptingWrapper(ComponentSelf(self).GetGameObjectPtr()); }

    void ComponentGetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResult)
    {
        // A missing component raises inside ComponentSelf, before the slot is touched. Only a
        // component without a game object reaches the branch that clears the slot.
        WriteFastPathComponent(ComponentSelf(self).GetGameObjectPtr(), type, oneFurtherThanResult);
    }

    // Covers two failures: ComponentSelf raises when the component itself is missing, and the test
    // below raises when it has no game object. Callers can therefore use the reference directly.
    GameObject& OwnerOrThrow(ScriptingObjectPtr self)
    {
        GameObject* gameObject = ComponentSelf(self).GetGameObjectPtr();
        if (gameObject == nullptr)
            RaiseNullReferenceExceptionObject();
        return *gameObject;
    }

    // Collects all matches on the owner itself, inactive ones included, without going through the
    // hierarchy. The results go into the caller's list, so the return value is dropped and no
    // array of the asked class is requested.
    void ComponentGetComponentsForList(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingObjectPtr resultList)
    {
        (void)RunQuery(OwnerOrThrow(self), type, false, false, true, kQueryTowardsChildren, false, resultList);
    }

    // The message is addressed to the owning game object, not to this component alone, so the
    // effect is the same as sending it through the game object.
    void ComponentSendMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int32_t /*options*/)
    {
        (void)ScriptingSendMessage(OwnerOrThrow(self), methodName, value);
    }

    // As with ComponentSendMessage, the owner is the starting point, whichever of its components
    // the script called.
    void ComponentBroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr parameter, int32_t /*options*/)
    {
        (void)ScriptingBroadcastMessage(OwnerOrThrow(self), methodName, parameter);
    }

    // ---- Behaviour and layers --------------------------------------------------------------------
    Behaviour& BehaviourSelf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Behaviour>(self); }
    // This is the behaviour's own flag; whether it is running at the moment is what
    // BehaviourIsActiveAndEnabled answers.
    int32_t BehaviourGetEnabled(ScriptingObjectPtr self) { return BehaviourSelf(self).GetEnabled() ? 1 : 0; }
    void BehaviourSetEnabled(ScriptingObjectPtr self, int32_t value) { BehaviourSelf(self).SetEnabled(value != 0); }
    // Answered from whether the behaviour is added to its manager; the enabled flag and the active
    // state are not combined here.
    int32_t BehaviourIsActiveAndEnabled(ScriptingObjectPtr self) { return BehaviourSelf(self).IsAddedToManager() ? 1 : 0; }

    // The layer number goes back exactly as the tag manager gives it. An unknown name raises
    // nothing here, unlike an unknown tag in FindGameObjectWithTagCall.
    int32_t NameToLayer(ScriptingStringPtr name) { return GetTagManager().LayerFromName(ScriptingStringRefToCoreString(&name)); }
    // Ids are unsigned in the tag manager but signed in scripts. The cast keeps the bits, so an id
    // seen as -5 in a script is looked up as 4294967291.
    int32_t GetLayerValueFromID(int32_t id) { return GetTagManager().GetSortingLayerValueFromID(uint32_t(id)); }

    // Each string joins the managed class and method with "::", and property accessors carry a
    // get_ or set_ prefix. The text must match the managed declaration exactly, and the function's
    // parameters must follow its order, with self first for instance methods.
    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.GameObject::GetComponent", &GetComponent);
        RegisterInternalCallFunction("VeltoEngine.GameObject::GetComponentFastPath", &GetComponentFastPath);
        RegisterInternalCallFunction("VeltoEngine.GameObject::GetComponentInChildren", &GetComponentInChildren);
        RegisterInternalCallFunction("VeltoEngine.GameObject::GetComponentInParent", &GetComponentInParent);
        RegisterInternalCallFunction("VeltoEngine.GameObject::GetComponentsInternal", &GetComponentsInternal);
        RegisterInternalCallFunction("VeltoEngine.GameObject::get_transform", &GetTransform);
        RegisterInternalCallFunction("VeltoEngine.GameObject::get_layer", &GetLayer);
        RegisterInternalCallFunction("VeltoEngine.GameObject::set_layer", &SetLayer);
        RegisterInternalCallFunction("VeltoEngine.GameObject::SetActive", &SetActive);
        RegisterInternalCallFunction("VeltoEngine.GameObject::get_activeSelf", &GetActiveSelf);
        RegisterInternalCallFunction("VeltoEngine.GameObject::get_activeInHierarchy", &GetActiveInHierarchy);
        RegisterInternalCallFunction("VeltoEngine.GameObject::set_isStatic", &SetIsStatic);
        RegisterInternalCallFunction("VeltoEngine.GameObject::get_tag", &GetTag);
        RegisterInternalCallFunction("VeltoEngine.GameObject::set_tag", &SetTag);
        // A static managed method, so its function has no self parameter; Find, NameToLayer and
        // GetLayerValueFromID are the same.
        RegisterInternalCallFunction("VeltoEngine.GameObject::FindGameObjectWithTag", &FindGameObjectWithTagCall);
        RegisterInternalCallFunction("VeltoEngine.GameObject::SendMessage", &SendMessage);
        RegisterInternalCallFunction("VeltoEngine.GameObject::BroadcastMessage", &BroadcastMessage);
        RegisterInternalCallFunction("VeltoEngine.GameObject::Internal_AddComponentWithType", &AddComponentWithType);
        RegisterInternalCallFunction("VeltoEngine.GameObject::Internal_CreateGameObject", &CreateGameObject);
        RegisterInternalCallFunction("VeltoEngine.GameObject::Find", &Find);

        // The component calls have functions of their own because self is a component here and the
        // game object must first be fetched from it.
        RegisterInternalCallFunction("VeltoEngine.Component::get_transform", &ComponentGetTransform);
        RegisterInternalCallFunction("VeltoEngine.Component::get_gameObject", &ComponentGetGameObject);
        RegisterInternalCallFunction("VeltoEngine.Component::GetComponentFastPath", &ComponentGetComponentFastPath);
        RegisterInternalCallFunction("VeltoEngine.Component::GetComponentsForListInternal", &ComponentGetComponentsForList);
        RegisterInternalCallFunction("VeltoEngine.Component::SendMessage", &ComponentSendMessage);
        RegisterInternalCallFunction("VeltoEngine.Component::BroadcastMessage", &ComponentBroadcastMessage);

        RegisterInternalCallFunction("VeltoEngine.Behaviour::get_enabled", &BehaviourGetEnabled);
        RegisterInternalCallFunction("VeltoEngine.Behaviour::set_enabled", &BehaviourSetEnabled);
        RegisterInternalCallFunction("VeltoEngine.Behaviour::get_isActiveAndEnabled", &BehaviourIsActiveAndEnabled);
        // These two belong to other managed classes but are registered here because they also read
        // the tag manager.
        RegisterInternalCallFunction("VeltoEngine.LayerMask::NameToLayer", &NameToLayer);
        RegisterInternalCallFunction("VeltoEngine.SortingLayer::GetLayerValueFromID", &GetLayerValueFromID);
    }

    // Must stay a namespace-scope object: its construction is what passes Register on, and no
    // other code in this file calls it.
    const InternalCallRegistration registration(&Register);
}
