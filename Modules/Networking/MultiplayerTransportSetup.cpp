// The start-up and shutdown registrations of the low-level multiplayer transport, and the
// asset-bundle manager's storage placed with them.
//
// Nothing in the engine creates a transport instance: the network manager talks through the peer
// transport. What remains of the low-level transport is its registration: two empty managed-object
// handles set at start-up, and a cleanup that finds no instance and returns.
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <map>
#include <vector>

namespace
{
    // The transport's managed-object handles (its pause and shutdown notifications would hold them).
    ScriptingGCHandle s_TransportHandles[2];
    // The transport instance: never created in this build.
    void* s_TransportInstance = nullptr;

    void MultiplayerTransportStaticInitialize(void*)
    {
        for (ScriptingGCHandle& handle : s_TransportHandles)
            handle = ScriptingGCHandle();
    }

    void MultiplayerTransportCleanup(void*)
    {
        if (s_TransportInstance == nullptr)
            return;
    }

    RegisterRuntimeInitializeAndCleanup s_MultiplayerTransportRegistration(&MultiplayerTransportStaticInitialize, &MultiplayerTransportCleanup);

    // The asset-bundle manager's storage ("AssetBundle" / "AssetBundleManager"): a list of names, a
    // name table, two further tables and two dispatch semaphores, made at start-up and destroyed at
    // shutdown. The asset-bundle loading of this build keeps its own records, so nothing fills it.
    struct AssetBundleManagerStorage
    {
        std::vector<core::string> names;
        std::map<core::string, int32_t> nameTable;
        std::map<core::string, int32_t> loadedTable;
        std::map<int32_t, int32_t> dependencyTable;
        Semaphore dispatchSemaphores[2];
    };
    AssetBundleManagerStorage* s_AssetBundleManagerStorage = nullptr;

    void AssetBundleManagerStorageInitialize(void*)
    {
        if (s_AssetBundleManagerStorage == nullptr)
            s_AssetBundleManagerStorage = VELTO_NEW(AssetBundleManagerStorage, kMemManager);
    }

    void AssetBundleManagerStorageCleanup(void*)
    {
        if (s_AssetBundleManagerStorage != nullptr)
            VELTO_DELETE(s_AssetBundleManagerStorage, kMemManager);
        s_AssetBundleManagerStorage = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_AssetBundleManagerStorageRegistration(&AssetBundleManagerStorageInitialize, &AssetBundleManagerStorageCleanup);
}
