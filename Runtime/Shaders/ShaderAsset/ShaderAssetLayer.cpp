/*
 * Connects the shader asset code to the rest of the engine by placing function pointers in the
 * settings, graphics device, texture and player loop service records. Each record is copied, gets
 * its shader entries and is installed again, so entries filled by other layers survive. The
 * callbacks look up the device, the shader or the pass context when they are called, so wiring
 * them needs none of these to exist yet. Handing over the class factories is a separate step from
 * this wiring.
 */
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Shaders/ShaderAsset/PassApplication.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The platform of the real device; -1 (no platform) before a device exists.
    int32_t RunningShaderCompilerPlatform()
    {
        // The device is tested first because GetRunningRenderer answers with the null renderer
        // when there is none, which would hide the "no platform" case.
        return GetRealGfxDevicePointer() != nullptr ? Shader::GetShaderCompilerPlatform(Shader::GetRunningRenderer()) : -1;
    }

    // The pass count of the shader's active subshader: -1 for an id that names no shader, 0 for a
    // shader without subshaders.
    int32_t ShaderPassCount(int32_t shaderID)
    {
        Shader* shader = PPtr<Shader>(shaderID);
        if (shader == nullptr)
            return -1;
        const Prism::RuntimeShader* runtime = shader->GetRuntimeShader();
        // The count is tested before the active subshader is asked for, since there would be none
        // to refer to. A runtime shader that is not built yet also gives 0, so callers can tell it
        // from the -1 of an unknown id.
        if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
            return 0;
        return runtime->GetActiveSubShader().GetPassCount();
    }

    void HandleShaderErrors() { Shader::HandleShaderErrors(); }

    // A deleted texture leaves no binding in the global shader properties.
    void ClearGlobalTextureReferences(uint32_t textureID)
    {
        // Without a global pass context there are no global properties that could hold the
        // texture.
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
    settings.getShaderPassCount = &ShaderPassCount;
    InstallSettingsServices(settings);

    GfxDeviceServices device = GetGfxDeviceServices();
    device.destroySubProgram = &Prism::DestroySubProgramObject;
    device.applyClearShaderPass = &ApplyClearShaderPass;
    InstallGfxDeviceServices(device);

    TextureServices textures = GetTextureServices();
    textures.clearGlobalTextureReferences = &ClearGlobalTextureReferences;
    InstallTextureServices(textures);

    PlayerLoopServices loop = GetPlayerLoopServices();
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::ShaderHandleErrors, "VeltoShaderAsset", &HandleShaderErrors);
    InstallPlayerLoopServices(loop);
}

namespace
{
    LayerRegistration s_ShaderAssetLayer({"VeltoShaderAsset", &InstallShaderAssetLayer, nullptr, nullptr});
}
