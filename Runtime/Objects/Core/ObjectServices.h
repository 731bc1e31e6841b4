#pragma once
// What the object model needs from the layers above it: the scripting bridge's managed wrappers, the
// transform hierarchy, the persistent manager's files, the component-adding rules, the scene manager,
// the time manager and the rule-enforcing destroy. Each provider fills its members once at start-up
// (copy the current record, set the members, install it); tests install doubles the same way.
#include <cstdint>

class Component;
class DelayedCallTimeSource;
class GameObject;
class Object;
class ObjectPersistenceInterface;
class TransformHierarchyInterface;
struct TypeRecord;

// A managed object (the managed runtime's own handle type; the same typedef as the scripting layer's).
namespace managed { class Object; }
typedef managed::Object* ScriptingObjectPtr;

// The component-adding rules (requirements, exclusions) around the plain creation.
typedef Component* (*CreateAndAddComponentFunction)(GameObject& gameObject, const TypeRecord* type);
// The scene a game object belongs to.
typedef int (*GameObjectSceneHandleFunction)(const GameObject& gameObject);
// How delayed destruction destroys.
typedef void (*DelayedDestroyFunction)(Object* object);

struct ObjectServices
{
    // --- Scripting bridge: the managed-wrapper slot of every object -----------------------------
    // Takes a strong handle of the given kind on a managed object. Null: handle 0.
    // Filled by VeltoMono.
    int64_t (*acquireScriptingHandle)(ScriptingObjectPtr object, int32_t kind) = nullptr;
    // Null: handles are dropped without release.
    // Filled by VeltoMono.
    void (*releaseScriptingHandle)(int64_t handle) = nullptr;
    // Clears the managed object's pointer to its engine object (its first instance field). Null:
    // the managed object keeps it.
    // Filled by VeltoMono.
    void (*clearNativePointer)(ScriptingObjectPtr object) = nullptr;

    // --- Transform layer (InstallTransformLayer) ----------------------------------------
    // Null: transforms have no parent and no children, and merging moves nothing.
    // Filled by VeltoTransform.
    TransformHierarchyInterface* transformHierarchy = nullptr;

    // --- Persistent manager ---------------------------------------------------------------------
    // The current persistent manager; null while there is none. Null (or answering null): every
    // positive id is treated as not loadable and no file address is known.
    // Filled by VeltoPersistent.
    ObjectPersistenceInterface* (*getObjectPersistence)() = nullptr;

    // --- Player ---------------------------------------------------------------------------------
    // The component-adding rules. Null: the plain CreateAndAddComponentUnchecked.
    // Filled by VeltoComponentRules.
    CreateAndAddComponentFunction createAndAddComponent = nullptr;
    // The scene manager's scene of a game object. Null, or no scene manager: -1 (no scene).
    // Filled by VeltoSceneLoading.
    GameObjectSceneHandleFunction gameObjectSceneHandle = nullptr;
    // The time manager's clocks for delayed calls. Null: every clock reads 0.
    // Filled by VeltoPlayerLoop.
    DelayedCallTimeSource* delayedCallTimeSource = nullptr;
    // The engine's rule-enforcing destroy for delayed destruction. Null: DeleteEngineObject.
    // Filled by VeltoComponentRules.
    DelayedDestroyFunction delayedDestroy = nullptr;
};

const ObjectServices& GetObjectServices();
// Replaces the whole record.
void InstallObjectServices(const ObjectServices& services);
// Back to the defaults (all null).
void ResetObjectServices();

// The current persistent manager, or null when there is none or no provider is installed.
inline ObjectPersistenceInterface* GetObjectPersistence()
{
    ObjectPersistenceInterface* (*get)() = GetObjectServices().getObjectPersistence;
    return get != nullptr ? get() : nullptr;
}
