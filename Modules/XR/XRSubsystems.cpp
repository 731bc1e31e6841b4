/*
 * Keeps the process-wide XR objects behind file-local pointers that start null, are filled when
 * the runtime initialises, and are deleted and set back to null at its cleanup; the getters only
 * hand out the current pointer. The descriptor step also publishes a table of two functions in the
 * plug-in interface registry. A plug-in that calls the table's first function reaches
 * RegisterXRSubsystemDescriptor, which checks the identifier against the build settings and then
 * puts a record into the shared list.
 */
#include "Modules/XR/XRSubsystems.h"

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/VRDeviceInterface.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/hash_map.h"

namespace
{
    XRSubsystemManager* s_XRSubsystemManager = nullptr;
    DefaultXRCameraProvider* s_DefaultXRCameraProvider = nullptr;
    DefaultXRExampleProvider* s_DefaultXRExampleProvider = nullptr;
    DefaultXRInputProvider* s_DefaultXRInputProvider = nullptr;
    // A table of this layer that nothing inserts into.
    hash_map<uint64_t, void*>* s_XREmptyTable = nullptr;
    dynamic_array<XRSubsystemDescriptorRecord>* s_XRSubsystemDescriptors = nullptr;

    // Creates the object only while the pointer is null, so running an initialiser twice keeps the
    // first object. T has to be constructible without arguments.
    template<class T>
    void XRCreate(T*& object)
    {
        if (object == nullptr)
            object = VELTO_NEW(T, kMemVR);
    }
    template<class T>
    void XRDestroy(T*& object)
    {
        if (object != nullptr)
            VELTO_DELETE(object, kMemVR);
        // With the pointer null again, a second cleanup does nothing and a later initialisation
        // makes a new object.
        object = nullptr;
    }

    void XRSubsystemManagerInitialize(void*) { XRCreate(s_XRSubsystemManager); }
    void XRSubsystemManagerCleanup(void*) { XRDestroy(s_XRSubsystemManager); }
    void XRDefaultProvidersInitialize(void*)
    {
        XRCreate(s_DefaultXRCameraProvider);
        XRCreate(s_DefaultXRExampleProvider);
        XRCreate(s_DefaultXRInputProvider);
    }
    void XRDefaultProvidersCleanup(void*)
    {
        XRDestroy(s_DefaultXRCameraProvider);
        XRDestroy(s_DefaultXRExampleProvider);
        XRDestroy(s_DefaultXRInputProvider);
    }
    void XREmptyTableInitialize(void*) { XRCreate(s_XREmptyTable); }
    void XREmptyTableCleanup(void*) { XRDestroy(s_XREmptyTable); }

    // Static storage keeps the address given to the registry valid even after the descriptor list
    // is gone; from then on the first function answers false.
    IVeltoXRSubsystemRegistry s_XRSubsystemRegistry = {&RegisterXRSubsystemDescriptor, &IsXRVRDeviceActive};

    // After the plug-in interface registry, which starts at the default order.
    void XRSubsystemDescriptorsInitialize(void*)
    {
        // XRCreate does not fit here: the array takes its memory label as a constructor argument,
        // and XRCreate passes none.
        if (s_XRSubsystemDescriptors == nullptr)
            s_XRSubsystemDescriptors = VELTO_NEW(dynamic_array<XRSubsystemDescriptorRecord>, kMemVR, kMemVR);
        // The list is made before the table is published, so a plug-in that can see the table
        // finds the list ready. Without a registry the list still exists, but the table is not
        // published.
        if (const PluginInterfaces* interfaces = GetPluginInterfaces())
            interfaces->AddInterface(&kXRSubsystemRegistryGUID, reinterpret_cast<IPluginInterface*>(&s_XRSubsystemRegistry));
    }
    void XRSubsystemDescriptorsCleanup(void*) { XRDestroy(s_XRSubsystemDescriptors); }

    RegisterRuntimeInitializeAndCleanup s_XRSubsystemManagerRegistration(&XRSubsystemManagerInitialize, &XRSubsystemManagerCleanup, 0);
    RegisterRuntimeInitializeAndCleanup s_XRDefaultProvidersRegistration(&XRDefaultProvidersInitialize, &XRDefaultProvidersCleanup, 0);
    RegisterRuntimeInitializeAndCleanup s_XREmptyTableRegistration(&XREmptyTableInitialize, &XREmptyTableCleanup, 0);
    RegisterRuntimeInitializeAndCleanup s_XRSubsystemDescriptorsRegistration(&XRSubsystemDescriptorsInitialize, &XRSubsystemDescriptorsCleanup,
                                                                            kRuntimeInitOrderDefault + 1);

    // The managed clear calls need both the Mono manager and the XR scripting classes. When either
    // is absent they are skipped and the native objects are still freed.
    bool XRScriptingRuntimeExists() { return GetMonoManagerPtr() != nullptr && GetXRScriptingClasses() != nullptr; }
}

XRSubsystemManager::XRSubsystemManager() = default;

// Instances go first, so each Shutdown runs while the native descriptors, the owned objects and
// the providers still exist; the providers are freed last. The results of the managed calls are
// dropped, so a failure reported there does not stop the native teardown.
XRSubsystemManager::~XRSubsystemManager()
{
    if (XRScriptingRuntimeExists())
        (void)InvokeClearManagedSubsystemInstances();
    for (IXRSubsystemInstance* instance : instances)
    {
        instance->Shutdown();
        VELTO_DELETE(instance, kMemVR);
    }
    instances.clear();
    for (XRSubsystemManagerDescriptor* descriptor : descriptors)
        VELTO_DELETE(descriptor, kMemVR);
    descriptors.clear();
    for (XRSubsystemOwnedObject* object : descriptorObjects)
        VELTO_DELETE(object, kMemVR);
    descriptorObjects.clear();
    // These are untyped pointers: only the array is emptied, and what they point to is not deleted
    // here.
    plainEntries.clear();
    if (XRScriptingRuntimeExists())
        (void)InvokeClearManagedSubsystemDescriptors();
    for (XRSubsystemOwnedObject* object : providers)
        VELTO_DELETE(object, kMemVR);
    providers.clear();
}

XRSubsystemManager* GetXRSubsystemManager() { return s_XRSubsystemManager; }
DefaultXRCameraProvider* GetDefaultXRCameraProvider() { return s_DefaultXRCameraProvider; }
DefaultXRExampleProvider* GetDefaultXRExampleProvider() { return s_DefaultXRExampleProvider; }
DefaultXRInputProvider* GetDefaultXRInputProvider() { return s_DefaultXRInputProvider; }

const dynamic_array<XRSubsystemDescriptorRecord>* GetXRSubsystemDescriptors() { return s_XRSubsystemDescriptors; }

bool RegisterXRSubsystemDescriptor(const VeltoXRSubsystemDescriptor* descriptor)
{
    // The list is null outside the runtime's lifetime, and a descriptor without an identifier has
    // nothing to match, so both are refused before the settings are consulted.
    if (s_XRSubsystemDescriptors == nullptr || descriptor == nullptr || descriptor->id == nullptr)
        return false;
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return false;
    // Stays false when the settings enable no device. With "Alpha" enabled, the identifier "ALPHA"
    // compares as 0 and is accepted, while "Alpha2" is refused because the whole name has to
    // match.
    bool enabled = false;
    for (const core::string& device : settings->GetEnabledVRDevices())
        enabled = enabled || StrICmp(device.c_str(), descriptor->id) == 0;
    if (!enabled)
        return false;
    dynamic_array<XRSubsystemDescriptorRecord>& list = *s_XRSubsystemDescriptors;
    // Records are added only by this function, so at most one has exactly this identifier and the
    // search can end at the first hit. The new record goes to the end: with A and B in the list,
    // registering A again leaves B, A.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == descriptor->id)
        {
            list.erase(list.begin() + i);
            break;
        }
    XRSubsystemDescriptorRecord& record = list.emplace_back();
    record.id = descriptor->id;
    // A null plug-in name is stored as an empty string. The user data pointer is stored as given
    // and is neither read nor freed here.
    record.pluginName = descriptor->pluginName != nullptr ? descriptor->pluginName : "";
    record.userData = descriptor->userData;
    return true;
}

bool IsXRVRDeviceActive()
{
    // An empty device slot counts as not active.
    const IVRDevice* device = GetIVRDevice();
    return device != nullptr && device->GetActive();
}
