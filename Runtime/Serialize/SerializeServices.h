#pragma once
// What the serialization and persistent-loading libraries need from the layers above them: the
// scripting layer's managed data, script class names, script binding and execution order, and the
// preload-data owner's asset list. Each provider fills its members once at start-up (copy the current
// record, set the members, install it); tests install doubles the same way.
#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/CoreStringFwd.h"

class Object;
struct TypeRecord;
template<typename T, size_t Align> class dynamic_array;

// A managed object (the managed runtime's own handle type; the same typedef as the scripting layer's).
namespace managed { class Object; }
typedef managed::Object* ScriptingObjectPtr;

// Supplies the managed data of a script object (the secondary base and size of its tree's offsets);
// answers false for objects without managed data.
typedef bool (*ScriptObjectDataHook)(Object& object, const void*& base, size_t& size);
// The name of the script class behind a script behaviour; answers false when the behaviour's script
// is unknown or not loaded.
typedef bool (*ScriptClassNameHook)(Object& behaviour, core::string& outFullClassName);
// Binds a produced script behaviour to its script (the script object when it is loaded or queued;
// null otherwise) and builds its managed instance.
typedef void (*BehaviourScriptBinder)(Object& behaviour, int32_t scriptInstanceID, Object* script, ScriptingObjectPtr wrapper);
// The objects a preload-data object lists.
typedef void (*PreloadDataAssetsFunction)(Object& preloadData, dynamic_array<int32_t, alignof(int32_t)>& outInstanceIDs);
// The awake list a class belongs to (kMaxQueues for none).
typedef int (*AwakeQueueForTypeFunction)(const TypeRecord* type);
// A script behaviour's execution order.
typedef int (*ExecutionOrderForInstanceIDFunction)(int32_t instanceID, const TypeRecord* type);

struct SerializeServices
{
    // --- Scripting layer -----------------------------------------------------------------------
    // Type trees of script objects. Null: no object has managed data.
    // Empty in the player: script fields are read through command lists, not type-tree offsets.
    ScriptObjectDataHook scriptObjectData = nullptr;
    // For the layout-mismatch message of a script behaviour. Null: the message names no class.
    // Filled by VeltoMono.
    ScriptClassNameHook scriptClassName = nullptr;
    // Called for every script behaviour the persistent manager produces. Null: behaviours stay unbound.
    // Filled by VeltoMono.
    BehaviourScriptBinder behaviourScriptBinder = nullptr;
    // The script execution-order table. Null: classes go to their built-in awake list.
    // Filled by VeltoMono.
    AwakeQueueForTypeFunction awakeQueueForType = nullptr;
    // Null: every script behaviour has order 0.
    // Filled by VeltoMono.
    ExecutionOrderForInstanceIDFunction executionOrderForInstanceID = nullptr;

    // --- Scene loading layer (InstallSceneLoadingLayer) ---------------------------------
    // The assets of a preload-data object. Null: preloading loads only the file's own objects.
    // Filled by VeltoSceneLoading.
    PreloadDataAssetsFunction preloadDataAssets = nullptr;
};

const SerializeServices& GetSerializeServices();
// Replaces the whole record.
void InstallSerializeServices(const SerializeServices& services);
// Back to the defaults (all null).
void ResetSerializeServices();
