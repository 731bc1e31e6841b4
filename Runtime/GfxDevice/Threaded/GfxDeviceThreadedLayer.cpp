// The threaded client layer: fills the device creation's client factory, which builds the client in
// front of a new real device for the client threading modes.
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/LayerRegistry.h"

// Builds the client first, then the real device, and joins the two before the worker starts,
// because StartThread works on the real device. If no real device can be made, the client is
// deleted and the result is null.
GfxDevice* CreateThreadedClientGfxDevice(int renderer, int flags, int threadingMode)
{
    // These two modes count as threaded; with another value no worker thread is started.
    const bool threaded = threadingMode == kGfxThreadingModeThreaded || threadingMode == kGfxThreadingModeClientWorkerJobs;
    LogStringFormat("GfxDevice: creating device client; threaded=%i", threaded ? 1 : 0);
    GfxDeviceClient* client = VELTO_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, flags, kGfxMainQueueSize, threadingMode);
    GfxDevice* real = CreateRealGfxDevice(renderer);
    if (real == nullptr)
    {
        VELTO_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    client->SetRealGfxDevice(real);
    SetRealGfxDevice(real);
    if (threaded && client->GetWorker() != nullptr)
        client->GetWorker()->StartThread();
    client->AcquireThreadOwnership();
    if (real->IsThreadable())
        static_cast<GfxThreadableDevice*>(real)->OnDeviceCreated();
    client->ReleaseThreadOwnership();
    return client;
}

void InstallGfxDeviceThreadedLayer()
{
    // Starts from the services already installed, so only the client factory changes and the other
    // entries are kept.
    GfxDeviceServices services = GetGfxDeviceServices();
    services.createClientDevice = &CreateThreadedClientGfxDevice;
    InstallGfxDeviceServices(services);
}

namespace
{
    LayerRegistration s_GfxDeviceThreadedLayer({"VeltoGfxDeviceThreaded", &InstallGfxDeviceThreadedLayer, nullptr, nullptr});
}
