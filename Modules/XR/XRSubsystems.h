#pragma once
// The XR subsystem side: the manager of subsystem descriptors and live subsystem instances, the
// three default providers (which do nothing), and the list of subsystem descriptors that native
// plug-ins register through the plug-in interface registry. A descriptor is taken only when its
// identifier is one of the XR devices the build settings enable (letter case ignored), and replaces
// a descriptor of the same identifier. No plug-in registers one in this player.
#include <cstdint>

#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Modules/XR/XRInput.h"

// A live subsystem as the manager stops it.
class IXRSubsystemInstance
{
public:
    virtual ~IXRSubsystemInstance() = default;
    virtual void Shutdown() = 0;
};

// An object the manager owns and destroys.
class XRSubsystemOwnedObject
{
public:
    virtual ~XRSubsystemOwnedObject() = default;
};

struct XRSubsystemManagerDescriptor
{
    core::string id;
    core::string pluginName;
    core::string libraryName;
    dynamic_array<void*> entries{kMemVR};
};

class XRSubsystemManager
{
public:
    XRSubsystemManager();
    // Clears the managed instances and descriptors when the scripting runtime exists, shuts down and
    // destroys every live instance, then frees the descriptors and the owned objects.
    ~XRSubsystemManager();
    XRSubsystemManager(const XRSubsystemManager&) = delete;
    XRSubsystemManager& operator=(const XRSubsystemManager&) = delete;

    dynamic_array<XRSubsystemManagerDescriptor*> descriptors{kMemVR};
    dynamic_array<XRSubsystemOwnedObject*> providers{kMemVR};
    dynamic_array<XRSubsystemOwnedObject*> descriptorObjects{kMemVR};
    dynamic_array<void*> plainEntries{kMemVR};
    dynamic_array<IXRSubsystemInstance*> instances{kMemVR};
};

// The process's manager (made at runtime initialisation; null outside it).
XRSubsystemManager* GetXRSubsystemManager();

// The default providers: objects with only their interfaces.
class IVeltoXRCameraProvider
{
public:
    virtual uint32_t GetFrameInfo(void* frameInfo) = 0;  // answers 0
    virtual void OnCameraStarted() = 0;
    virtual uint32_t GetCameraImage(void* image) = 0;  // answers 0
    virtual ~IVeltoXRCameraProvider() = default;
};
class IXRExampleProvider
{
public:
    virtual void Start() = 0;
    virtual ~IXRExampleProvider() = default;
    virtual const char* GetName() = 0;  // the empty string
};
class DefaultXRCameraProvider : public IVeltoXRCameraProvider
{
public:
    uint32_t GetFrameInfo(void*) override { return 0; }
    void OnCameraStarted() override {}
    uint32_t GetCameraImage(void*) override { return 0; }
};
class DefaultXRExampleProvider : public IXRExampleProvider
{
public:
    void Start() override {}
    const char* GetName() override { return ""; }
};
class DefaultXRInputProvider : public IVeltoXRInputProvider
{
public:
    void DescribeDevice(uint32_t, IVeltoXRInputDeviceDefinition*) override {}
    uint32_t UpdateDeviceState(uint32_t, IVeltoXRInputDeviceState*) override { return 0; }
};
DefaultXRCameraProvider* GetDefaultXRCameraProvider();
DefaultXRExampleProvider* GetDefaultXRExampleProvider();
DefaultXRInputProvider* GetDefaultXRInputProvider();

// ---- Descriptors registered by native plug-ins ----------------------------------------------------

// What a plug-in hands in.
struct VeltoXRSubsystemDescriptor
{
    const char* id;          // the subsystem's identifier: an XR device name of the build settings
    const char* pluginName;  // the plug-in's own name
    void* userData;          // the plug-in's data, kept with the descriptor
};

// The function table registered under kXRSubsystemRegistryGUID.
struct IVeltoXRSubsystemRegistry
{
    // True when the descriptor was taken.
    bool (*RegisterDescriptor)(const VeltoXRSubsystemDescriptor* descriptor);
    // Whether the engine's VR device slot holds an active device.
    bool (*IsVRDeviceActive)();
};
constexpr PluginInterfaceGUID kXRSubsystemRegistryGUID = {0x5C3B2A1E94D7460Full, 0xA31B8E2C7D6F5041ull};

struct XRSubsystemDescriptorRecord
{
    core::string id;
    core::string pluginName;
    void* userData = nullptr;
};

// The list (label "VR"), made at runtime initialisation; null outside it.
const dynamic_array<XRSubsystemDescriptorRecord>* GetXRSubsystemDescriptors();
// The table's functions.
[[nodiscard]] bool RegisterXRSubsystemDescriptor(const VeltoXRSubsystemDescriptor* descriptor);
[[nodiscard]] bool IsXRVRDeviceActive();
