#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The platform of the real device; -1 (no platform) before a device exists.
    int32_t RunningShaderCompilerPlatform()
    {
        return GetRealGfxDevicePointer() != nullptr ? Shader::GetShaderCompilerPlatform(Shader::GetRunningRenderer()) : -1;
    }
}

void ProvideShaderAssetClassImplementations() { ProvideShaderClassImplementation(); }

void InstallShaderAssetLayer()
{
    SettingsServices settings = GetSettingsServices();
    settings.getShaderCompilerPlatform = &RunningShaderCompilerPlatform;
    InstallSettingsServices(settings);

    GfxDeviceServices device = GetGfxDeviceServices();
    device.destroySubProgram = &Prism::DestroySubProgramObject;
    InstallGfxDeviceServices(device);
}

namespace
{
    LayerRegistration s_ShaderAssetLayer({"VeltoShaderAsset", &InstallShaderAssetLayer, nullptr, nullptr});
}
