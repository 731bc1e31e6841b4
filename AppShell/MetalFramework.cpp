#include "AppShell/MetalFramework.h"

namespace
{
    bool s_Present = false;
    bool s_DeviceAvailable = true;
    bool s_Loaded = false;
    mtl::BundleRef s_Bundle;
    mtl::DeviceRef s_Device;
}

void SetMetalFrameworkPresent(bool present) { s_Present = present; }
bool IsMetalFrameworkPresent() { return s_Present; }
void SetMetalSystemDeviceAvailable(bool available) { s_DeviceAvailable = available; }
bool IsMetalFrameworkLoaded() { return s_Loaded; }

bool LoadMetalFrameworkAndCreateDevice()
{
    s_Device.reset();
    s_Bundle.reset();
    if (!s_Present)
        return false;
    s_Loaded = true;
    // The entry point is found among the loaded images once the bundle is loaded.
    if (s_DeviceAvailable)
        s_Device = std::make_shared<mtl::Device>();
    if (s_Device == nullptr)
    {
        s_Loaded = false;  // unloaded again
        return false;
    }
    s_Bundle = mtl::MetalBundle();
    return true;
}

void ForgetMetalDevice()
{
    s_Device.reset();
    s_Bundle.reset();
    s_Loaded = false;  // kept only when Metal was chosen
}

const mtl::BundleRef& VeltoGetMetalBundle() { return s_Bundle; }
const mtl::DeviceRef& VeltoGetMetalDevice() { return s_Device; }
