// The Metal device layer: fills the device creation's Metal factory. The layer is not linked into
// the player yet (the shell's Metal services wait for the metal-in-the-player work), so its installer
// runs where the device is used over the Metal layer.
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

void InstallGfxDeviceMetalLayer()
{
    GfxDeviceServices services = GetGfxDeviceServices();
    services.createMetalDevice = &CreateGfxDeviceMetal;
    InstallGfxDeviceServices(services);
}
