#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The platform of the real device; -1 (no platform) before a device exists.
    int32_t RunningShaderCompilerPlatform()
    {
        return GetRealGfxDevicePointer() != nullptr ? Shader::GetShaderCompilerPlatform(Shader::GetRunningRenderer()) : -1;
    }

    // A deleted texture leaves no binding in the global shader properties.
    void ClearGlobalTextureReferences(uint32_t textureID)
    {
        if (ShaderPassContext* context = GetGlobalPassContext())
            context->properties.ClearTextureReferences(int32_t(textureID));
    }
}

void ProvideShaderAssetClassImplementations()
{
    ProvideShaderClassImplementation();
    ProvideScriptMapperClassImplementation();
}

void InstallShaderAssetLayer()
{
    SettingsServices settings = GetSettingsServices();
    settings.getShaderCompilerPlatform = &RunningShaderCompilerPlatform;
    InstallSettingsServices(settings);

    GfxDeviceServices device = GetGfxDeviceServices();
    device.destroySubProgram = &Prism::DestroySubProgramObject;
    InstallGfxDeviceServices(device);

    TextureServices textures = GetTextureServices();
    textures.clearGlobalTextureReferences = &ClearGlobalTextureReferences;
    InstallTextureServices(textures);
}

namespace
{
    LayerRegistration s_ShaderAssetLayer({"VeltoShaderAsset", &InstallShaderAssetLayer, nullptr, nullptr});
}
