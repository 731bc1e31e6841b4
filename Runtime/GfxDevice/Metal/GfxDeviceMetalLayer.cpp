// The Metal device layer: fills the device creation's Metal factory and the Metal program factory,
// and lets the threaded client's worker run each command inside an autorelease pool when the real
// device is the Metal one.
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    int RunMetalWorkerCommand(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
    {
        return RunInAutoreleasePool(worker, &GfxDeviceWorker::RunCommand, stream);
    }
}

void InstallGfxDeviceMetalLayer()
{
    GfxDeviceServices services = GetGfxDeviceServices();
    services.createMetalDevice = &CreateGfxDeviceMetal;
    services.createMetalProgram = &CreateMetalGpuProgram;
    services.runMetalWorkerCommand = &RunMetalWorkerCommand;
    InstallGfxDeviceServices(services);
}

namespace
{
    LayerRegistration s_GfxDeviceMetalLayer({"VeltoGfxDeviceMetal", &InstallGfxDeviceMetalLayer, nullptr, nullptr});
}
