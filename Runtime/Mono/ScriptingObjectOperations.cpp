/*
 * Carries out what scripts ask of engine objects: destroying them, sending messages, timed calls
 * by method name, creating game objects, adding components and checking playable handles. Work
 * that belongs to higher layers goes through the MonoServices record, and nearly every use tests
 * the entry for null and falls back to a plainer path or to nothing. Many of these calls run
 * script code that can destroy the very object being worked on. The code therefore keeps instance
 * ids across such calls and looks the object up again before going on. Timed calls keep no state
 * here: they live in the delayed call manager, keyed by instance id, callback and name.
 */
#include "Runtime/Mono/ScriptingObjectOperations.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CoreString.h"

namespace
{
    // The instance ids of the game object's direct children. Script code run for one child may change
    // the hierarchy, so callers resolve each id again before using it.
    std::vector<int32_t> ChildGameObjectIDs(GameObject& gameObject)
    {
        std::vector<int32_t> children;
        // A game object without a transform gives an empty list, so callers need no check of their
        // own.
        if (Transform* transform = static_cast<Transform*>(gameObject.GetTransformComponent()))
            for (size_t i = 0; i < transform->GetChildCount(); ++i)
                if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    children.push_back(child->GetInstanceID());
        return children;
    }

    // Disables every behaviour among the game object's components, script or engine. OnDisable runs
    // script code, which may add or remove components or destroy the game object: the list is read
    // again after each disable and the game object looked up again by its id (among the live objects:
    // a destroyed one is not loaded again).
    void DisableBehavioursOf(int32_t gameObjectID)
    {
        for (size_t i = 0;; ++i)
        {
            GameObject* gameObject = static_cast<GameObject*>(FindRegisteredObject(gameObjectID));
            if (gameObject == nullptr || i >= gameObject->GetComponentCount())
                return;
            Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component->Is(TYPEOF(Behaviour)))
                static_cast<Behaviour*>(component)->SetEnabled(false);
        }
    }

    // The behaviours of the game object and of its direct children (not further down).
    void DisableBehavioursOfHierarchyTop(int32_t gameObjectID)
    {
        DisableBehavioursOf(gameObjectID);
        GameObject* gameObject = static_cast<GameObject*>(FindRegisteredObject(gameObjectID));
        if (gameObject == nullptr)
            return;
        // The child list is taken after the parent's behaviours were disabled, so it reflects what
        // their OnDisable did to the hierarchy. A child destroyed while an earlier one is handled
        // is harmless: its id finds no object and DisableBehavioursOf returns.
        for (int32_t child : ChildGameObjectIDs(*gameObject))
            DisableBehavioursOf(child);
    }

    // Without a provider every object may be destroyed.
    bool DestroyAllowed(Object& object)
    {
        bool (*check)(Object&) = GetMonoServices().checkDestroyAllowed;
        return check == nullptr || check(object);
    }
}

// The delay decides when behaviours stop. With 0 or less, the target is disabled here and then
// queued. With 2.5, the disabling block is skipped, so the target stays enabled while it waits in
// the queue. An object that is neither a behaviour nor a game object is just queued.
void ScriptingDestroyObject(int32_t instanceID, float delay)
{
    if (!IsWorldPlaying())
    {
        PostLogMessage("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really want to destroy "
                       "something in edit mode. Since this will destroy objects permanently.",
                       0, __FILE__, __LINE__, kLogModePlainError);
        return;
    }
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr)
        return;
    // A delay that is not a number counts as a delay: nothing stops early.
    if (delay <= 0.0f)
    {
        // Every behaviour, script or engine, stops at once; the object goes later in the frame.
        if (object->Is(TYPEOF(Behaviour)))
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (object->Is(TYPEOF(GameObject)))
            DisableBehavioursOfHierarchyTop(instanceID);
    }
    // Disabling runs script code, which may have destroyed the object already.
    object = ResolveInstanceID(instanceID);
    // The rule check needs a live object, so the null test has to come first.
    if (object != nullptr && DestroyAllowed(*object))
        DestroyObjectDelayed(object, delay);
}

bool ScriptingDestroyObjectImmediate(Object* object)
{
    if (object == nullptr || !DestroyAllowed(*object))
        return false;
    // The installed service decides the result, which may be a refusal. The false passed here
    // means assets may not be destroyed through this path.
    if (bool (*destroy)(Object&, bool) = GetMonoServices().destroyObjectChecked)
        return destroy(*object, false);
    DeleteEngineObject(object);
    return true;
}

namespace
{
    // Both paths look up the class chain; the service merely adds a cache, so callers get a method
    // or null either way.
    ScriptingMethodPtr FindScriptMethod(ScriptingClassPtr klass, const char* name)
    {
        if (ScriptingMethodPtr (*cached)(ScriptingClassPtr, const char*) = GetMonoServices().findMethodCached)
            return cached(klass, name);
        return FindMethodInClassHierarchy(klass, name, 0);
    }
}

// Calls the named method on the game object's script behaviours and answers whether one had it. An
// inactive game object receives nothing and answers false.
bool GameObjectSendMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    if (!gameObject.IsActiveInHierarchy())
        return false;
    // This only warns; the message is still sent.
    if ((GetDisallowedOperationFlags() & kDisallowSendingMessages) != 0)
        PostLogMessage("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.", 0, __FILE__, __LINE__, kLogModeWarning);
    const MonoServices& services = GetMonoServices();
    // Taken before the loop because a receiver may destroy the game object, after which the
    // reference must not be used to ask for its id.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    bool received = false;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        // Engine components and script behaviours without a managed instance have nothing to call
        // the method on, so they are passed over.
        if (!component->Is(TYPEOF(MonoBehaviour)) || GetCachedScriptingObject(*component) == nullptr)
            continue;
        ScriptingClassPtr klass = services.getScriptClass != nullptr ? services.getScriptClass(*component) : nullptr;
        ScriptingMethodPtr method = klass != nullptr ? FindScriptMethod(klass, methodName) : nullptr;
        if (method == nullptr)
            continue;
        if (services.callMethodAndStartCoroutine != nullptr)
            services.callMethodAndStartCoroutine(*component, method, argument);
        // The receiver may have destroyed the game object: its components are gone with it.
        if (ResolveInstanceID(gameObjectID) == nullptr)
            return true;
        received = true;
    }
    return received;
}

// Sends to the game object first, then depth first to its descendants, and answers whether a
// receiver was found anywhere among them.
bool GameObjectBroadcastMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    bool received = GameObjectSendMessage(gameObject, methodName, argument);
    if (ResolveInstanceID(gameObject.GetInstanceID()) == nullptr)
        return received;
    // The ids were collected up front, so a child destroyed by a sibling's receiver resolves to
    // null and is skipped. The |= evaluates its right side even when received is already true; a
    // short-circuiting || would stop the broadcast at the first child that answered.
    for (int32_t childID : ChildGameObjectIDs(gameObject))
        if (GameObject* child = dynamic_engine_cast<GameObject>(ResolveInstanceID(childID)))
            received |= GameObjectBroadcastMessage(*child, methodName, argument);
    return received;
}

bool ScriptingSendMessage(GameObject& gameObject, ScriptingStringPtr methodName, ScriptingObjectPtr argument)
{
    // The local string owns the characters that c_str() points to, so it has to outlive the send.
    const core::string name = ScriptingStringToCoreString(methodName);
    return GameObjectSendMessage(gameObject, name.c_str(), argument);
}

bool ScriptingBroadcastMessage(GameObject& gameObject, ScriptingStringPtr methodName, ScriptingObjectPtr argument)
{
    const core::string name = ScriptingStringToCoreString(methodName);
    return GameObjectBroadcastMessage(gameObject, name.c_str(), argument);
}

namespace
{
    // Answers 1: a call that does not repeat is done, and its copy of the name is freed.
    int InvokeDelayedCallback(Object* behaviour, void* userData)
    {
        // Does nothing when the behaviour is gone or has lost its managed instance by the time the
        // call is due.
        if (behaviour != nullptr && GetCachedScriptingObject(*behaviour) != nullptr)
            if (bool (*invoke)(Object&, const char*) = GetMonoServices().invokeMethodByName)
                invoke(*behaviour, static_cast<const char*>(userData));
        return 1;
    }
    void FreeInvokeName(void* userData) { std::free(userData); }
    // Compares the copy stored with a delayed call to the name asked for. The match is exact,
    // including case.
    bool InvokeNameEquals(void* userData, void* matchData)
    {
        return std::strcmp(static_cast<const char*>(userData), static_cast<const char*>(matchData)) == 0;
    }
}

void MonoBehaviourInvokeDelayed(Object& behaviour, const char* methodName, float delay, float repeatRate)
{
    // The call runs after the caller's string may be gone, so it owns a copy. strdup allocates
    // with malloc, which is why FreeInvokeName must use free and not delete. A null name is stored
    // as an empty one.
    char* name = strdup(methodName != nullptr ? methodName : "");
    GetDelayedCallManager().CallDelayed(&InvokeDelayedCallback, behaviour.GetInstanceID(), name, &FreeInvokeName,
                                        kRunFixedFrameRate | kRunDynamicFrameRate, delay, repeatRate);
}

void MonoBehaviourCancelInvoke(Object& behaviour, const char* methodName)
{
    // A call is matched by behaviour id, by callback and by name, so delayed calls made with
    // another callback stay queued.
    GetDelayedCallManager().CancelCalls(behaviour.GetInstanceID(), &InvokeDelayedCallback, &InvokeNameEquals, const_cast<char*>(methodName));
}

// With no name matcher, every named call of this behaviour goes, whatever its method.
void MonoBehaviourCancelInvokeAll(Object& behaviour) { GetDelayedCallManager().CancelCalls(behaviour.GetInstanceID(), &InvokeDelayedCallback); }

bool MonoBehaviourIsInvoking(Object& behaviour, const char* methodName)
{
    return GetDelayedCallManager().HasDelayedCall(behaviour.GetInstanceID(), &InvokeDelayedCallback, &InvokeNameEquals, const_cast<char*>(methodName));
}

bool MonoBehaviourIsInvokingAll(Object& behaviour) { return GetDelayedCallManager().HasDelayedCall(behaviour.GetInstanceID(), &InvokeDelayedCallback); }

GameObject* CreateGameObjectFromScript(const char* name)
{
    // Only a null name gets the default; an empty one is kept.
    const char* text = name != nullptr ? name : "New Game Object";
    const TypeRecord* components[] = {TYPEOF(Transform)};
    if (GameObject* (*create)(const char*, const TypeRecord* const*, int) = GetMonoServices().createGameObjectWithComponents)
        return create(text, components, 1);
    // Without the service the object is built by hand. Its name and its Transform are in place
    // before Activate.
    GameObject* gameObject = CreateObjectOfType<GameObject>();
    gameObject->Reset();
    gameObject->SetName(text);
    gameObject->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    gameObject->CreateAndAddComponent(TYPEOF(Transform));
    gameObject->Activate();
    return gameObject;
}

// Adds the component for a managed type and answers its managed wrapper, or null when refused. A
// class deriving from MonoBehaviour is added as the engine type MonoBehaviour plus its script
// class; any other class has to match an engine type by name.
ScriptingObjectPtr AddComponentFromScript(GameObject& gameObject, ScriptingObjectPtr systemType)
{
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    // Adding may run script code that destroys the game object, so the id is kept for the error
    // message at the end.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    if (klass == nullptr)
    {
        PostLogMessage("AddComponent asking for invalid type", 0, __FILE__, __LINE__, kLogModeWarning, gameObjectID);
        return nullptr;
    }
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingClassPtr monoBehaviourClass = manager != nullptr ? manager->GetMonoBehaviourClass() : nullptr;
    const MonoServices& services = GetMonoServices();
    const TypeRecord* type = nullptr;
    ScriptingClassPtr scriptClass = nullptr;
    // The base class itself is refused here, ahead of the derived-class test. When there is no
    // manager, monoBehaviourClass is null and klass is not, so both tests fail and the class is
    // looked up as an engine type.
    if (klass == monoBehaviourClass)
    {
        PostLogMessage("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.", 0, __FILE__,
                       __LINE__, kLogModePlainError, gameObjectID);
        return nullptr;
    }
    if (monoBehaviourClass != nullptr && ScriptingClassHasParent(klass, monoBehaviourClass))
    {
        // The script asset has to be known before a component of the class is added.
        if (services.findOrCreateMonoScriptForClass != nullptr)
            services.findOrCreateMonoScriptForClass(klass);
        type = TYPEOF(MonoBehaviour);
        scriptClass = klass;
    }
    else
    {
        type = FindTypeByName(ScriptingClassGetName(klass));
        if (type == nullptr)
        {
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, 0, "AddComponent asking for \"%s\" which is not a Velto engine type.",
                                 ScriptingClassGetName(klass));
            return nullptr;
        }
    }
    core::string error;
    Component* component = nullptr;
    if (services.addComponentWithRequirements != nullptr)
        component = services.addComponentWithRequirements(gameObject, type, scriptClass, error);
    else if (scriptClass == nullptr)
        component = gameObject.CreateAndAddComponent(type);
    if (component != nullptr)
        return GetOrCreateScriptingWrapper(component);
    // Id 0 is logged when the game object no longer exists, so that the message does not refer to
    // a dead object.
    if (!error.empty())
        PostLogMessage(error.c_str(), 0, __FILE__, __LINE__, kLogModeLog, ResolveInstanceID(gameObjectID) != nullptr ? gameObjectID : 0);
    return nullptr;
}

// Answers true or raises; there is no false result. The version is tested first, so a handle with
// version 0 is rejected even when allowNull is set. A null graph entry with version 3 passes with
// allowNull and raises without it.
bool CheckPlayableHandleArgument(const PlayableHandleArgument& handle, bool allowNull)
{
    if (handle.version == 0)
        RaiseArgumentException("The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method");
    if (handle.graphEntry == nullptr)
    {
        if (allowNull)
            return true;
        RaiseArgumentNullException("The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them.");
    }
    bool (*valid)(void*, uint32_t) = GetMonoServices().isPlayableHandleValid;
    // The entry can outlive the playable it held, so the service compares versions. With no
    // service, a non-null entry with a non-zero version is accepted.
    if (valid != nullptr && !valid(handle.graphEntry, handle.version))
        RaiseInvalidOperationException("The playable passed as an argument is invalid. It may have been deleted.");
    return true;
}
