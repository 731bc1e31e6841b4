#pragma once
// What the script manager's layer needs from the layers above it: the script component (a script
// behaviour's class and script kind, its script asset, calling its methods),
// the engine's add and destroy rules and the playable graphs. Each provider fills its members once at
// start-up (copy the current record, set the members, install it); tests install doubles the same way.
// Without a provider each entry does what its comment names.
#include <cstdint>

#include "Runtime/Objects/Core/IntrusiveList.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreStringFwd.h"

class Component;
class AsyncOperation;
class Behaviour;
class GameObject;
class MonoBehaviour;
class MonoScriptCache;
class Object;
struct TypeRecord;

struct MonoServices
{
    // --- Script component ------------------------------------------------------------------------
    // The script class of a script behaviour. Null: none.
    // Filled by VeltoMono.
    ScriptingClassPtr (*getScriptClass)(Object& behaviour) = nullptr;
    // The kind of a script behaviour's script (its script cache's type: 0 behaviour, 1 scriptable
    // object, negative unusable). Null: 0.
    // Filled by VeltoMono.
    int (*getScriptType)(Object& behaviour) = nullptr;
    // Gives the behaviour its script class, finding or creating the class's script asset, and makes
    // the managed instance (the given one when not null). Null: the behaviour stays without a script.
    // Filled by VeltoMono.
    void (*setScriptClass)(Object& behaviour, ScriptingClassPtr klass, ScriptingObjectPtr instance) = nullptr;
    // Makes sure the script manager knows a script asset for the class (creating one when missing).
    // Null: nothing.
    // Filled by VeltoMono.
    void (*findOrCreateMonoScriptForClass)(ScriptingClassPtr klass) = nullptr;
    // The method of that name in the class or its bases, cached per class and name. Null: an uncached
    // search up the class chain.
    // Filled by VeltoMono.
    ScriptingMethodPtr (*findMethodCached)(ScriptingClassPtr klass, const char* name) = nullptr;
    // Calls the method on the behaviour's instance (with the argument when the method takes one) and
    // starts a coroutine when it answers an enumerator. Null: nothing is called.
    // Filled by VeltoMono.
    void (*callMethodAndStartCoroutine)(Object& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument) = nullptr;
    // Calls the parameterless method of that name (class and bases); whether one was found. Null:
    // false.
    // Filled by VeltoMono.
    bool (*invokeMethodByName)(Object& behaviour, const char* name) = nullptr;
    // The reference count of a script cache and its release, for the script manager's cache map.
    // Null: a count of 1 and no release.
    // Filled by VeltoMono.
    int (*scriptCacheReferenceCount)(MonoScriptCache* cache) = nullptr;
    // Filled by VeltoMono.
    void (*releaseScriptCache)(MonoScriptCache* cache) = nullptr;

    // The asynchronous operation behind a managed object a coroutine yielded (the coroutine then
    // waits for its completion directly). Null: no object is an operation; it resumes the next frame.
    // Filled by VeltoPlayerStartup.
    AsyncOperation* (*asyncOperationForObject)(ScriptingObjectPtr yielded) = nullptr;

    // The script's own managed fields of a script behaviour with a live instance, run by the
    // behaviour's serialized form after its own fields (the transfer is of the kind's class:
    // StreamReadTransfer for kinds 1 and 2, StreamWriteTransfer 3, TypeTreeReadTransfer 5,
    // TypeTreeGenerateTransfer 6, PPtrRemapTransfer 7). Null: the fields keep their constructor values.
    // Filled by VeltoManagedSerialization.
    void (*transferScriptFields)(Object& behaviour, ScriptingObjectPtr instance, MonoScriptCache* cache, int transferKind,
                                 void* transfer) = nullptr;
    // Frees the serialization commands a script cache built (when the cache goes away). Null: nothing
    // (nothing builds them without a provider).
    // Filled by VeltoManagedSerialization.
    void (*destroySerializationCommands)(void* commands) = nullptr;

    // --- Adding and destroying components ---------------------------------------------------------
    // Adds a component of the type (for a script behaviour: with the class) with its requirements;
    // null with a reason in error when refused. Null: the plain CreateAndAddComponent, with no class.
    // Filled by VeltoComponentRules.
    Component* (*addComponentWithRequirements)(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr klass,
                                               core::string& error) = nullptr;
    // A new game object of the name with the components of the types. Null: a plain game object with
    // the components added in order.
    // Filled by VeltoComponentRules.
    GameObject* (*createGameObjectWithComponents)(const char* name, const TypeRecord* const* types, int count) = nullptr;
    // Whether the object may be destroyed (a refusal is logged). Null: always.
    // Filled by VeltoComponentRules.
    bool (*checkDestroyAllowed)(Object& object) = nullptr;
    // Destroys at once under the engine's rules; whether destroyed. Null: DeleteEngineObject, true.
    // Filled by VeltoComponentRules.
    bool (*destroyObjectChecked)(Object& object, bool allowDestroyingAssets) = nullptr;

    // --- Rendering ---------------------------------------------------------------------------------
    // The render manager's list of behaviours that receive OnRenderObject. Null: no list (the
    // behaviours are not linked anywhere and receive none).
    // Filled by VeltoCamera.
    List<Behaviour>* (*getOnRenderObjectList)() = nullptr;
    // Registers an enabled script behaviour whose script renders images (OnRenderImage) as an image
    // effect of its game object's camera. Null: nothing (no camera runs it).
    // Filled by VeltoCamera.
    void (*addImageEffectToCamera)(MonoBehaviour& behaviour) = nullptr;
    // Removes the behaviour's image effect from its game object's camera. Null: nothing.
    // Filled by VeltoCamera.
    void (*removeImageEffectFromCamera)(MonoBehaviour& behaviour) = nullptr;

    // --- Playable graphs ----------------------------------------------------------------------------
    // Whether the graph entry still holds a playable of that version. Null: true.
    // Filled by VeltoDirector.
    bool (*isPlayableHandleValid)(void* graphEntry, uint32_t version) = nullptr;
};

const MonoServices& GetMonoServices();
// Replaces the whole record.
void InstallMonoServices(const MonoServices& services);
// Back to the defaults (all null).
void ResetMonoServices();
