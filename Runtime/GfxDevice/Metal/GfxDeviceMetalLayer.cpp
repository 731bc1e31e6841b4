// The Metal device layer: fills the device creation's Metal factory and the Metal program factory. The layer is not linked into
// the player yet (the shell's Metal services wait for the metal-in-the-player work), so its installer
// runs where the device is used over the Metal layer.
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"

void InstallGfxDeviceMetalLayer()
{
    GfxDeviceServices services = GetGfxDeviceServices();
    services.createMetalDevice = &CreateGfxDeviceMetal;
    services.createMetalProgram = &CreateMetalGpuProgram;
    InstallGfxDeviceServices(services);
}
