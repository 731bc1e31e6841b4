#pragma once
// What the asset life cycle needs from subsystems that are built above or beside it: the script
// component's disable call and script asset, and the batch deletion of objects. Each
// provider fills its members once at start-up (copy the current record, set the members, install
// it); tests install doubles the same way. Every member may be null: the default each entry names
// is used instead.
#include <cstddef>
#include <cstdint>

class Object;
namespace managed { class Object; }
typedef managed::Object* ScriptingObjectPtr;

struct AssetsServices
{
    // --- Script component: unused-asset collection ------------------------------------------------
    // The disable call of a script object about to be unloaded. Null: none.
    // Filled by VeltoAssets.
    void (*disableScript)(Object& behaviour) = nullptr;
    // The instance id of a script behaviour's script asset, 0 for none. Null: 0.
    // Filled by VeltoAssets.
    int32_t (*getScriptAssetID)(Object& behaviour) = nullptr;
    // Calls visit with every managed object the behaviour holds through garbage-collector handles
    // (its running coroutines and the like). Null: it holds none.
    // Filled by VeltoAssets.
    void (*visitHeldManagedObjects)(Object& behaviour, void (*visit)(ScriptingObjectPtr object, void* state), void* state) = nullptr;

    // --- Batch deletion ------------------------------------------------------------------------------
    // Unloads the objects of the instance ids (those still registered) in batches; persistent ones
    // stay loadable from their files. Null: each is unloaded on the calling thread.
    // Filled by VeltoPlayerStartup.
    void (*deleteObjectsByInstanceID)(const int32_t* instanceIDs, size_t count) = nullptr;
};

const AssetsServices& GetAssetsServices();
// Replaces the whole record.
void InstallAssetsServices(const AssetsServices& services);
// Back to the defaults (all null).
void ResetAssetsServices();
