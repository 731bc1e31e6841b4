// The texture layer's one installer: the crunched-texture decoder, the graphics device's texture
// reload and the conversion of formats a device cannot sample, the render-texture surface map,
// back-buffer binding and re-creation, the pool of GPU fence records (made with a device that has
// fences, polled as its frames end), the quality settings' anisotropic mode and master texture
// limit, and the temporary render-texture pool: made at start-up and collected once a frame.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/CrunchDecoder.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/GPUFencePool.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/SoftwareDecoding.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The member this layer found installed, for the services other than the texture reload.
    void (*s_PreviousTextureService)(GfxTextureService) = nullptr;

    void RunTextureService(GfxTextureService service)
    {
        switch (service)
        {
            case GfxTextureService::ReloadAllTextures: Texture::ReloadAllTextures(true, true, false); return;
            case GfxTextureService::CreateRenderTextureList: RenderTexture::InitializeSurfaceMap(); return;
            case GfxTextureService::DestroyRenderTextureList: RenderTexture::CleanupSurfaceMap(); return;
            case GfxTextureService::ActivateBackBuffer: RenderTexture::SetActive(nullptr, 0, -1, 0, 0); return;
            case GfxTextureService::RecreateRenderTextures: RenderTexture::ReleaseAll(); return;
            case GfxTextureService::CreateGpuFenceQueue: CreateGPUFencePool(); return;
            case GfxTextureService::DestroyGpuFenceQueue: DestroyGPUFencePool(); return;
            case GfxTextureService::PollGpuFenceQueue:
                if (GPUFencePool* pool = GetGPUFencePool())
                    UpdateGPUFences(*pool);
                return;
            default: break;
        }
        if (s_PreviousTextureService != nullptr)
            s_PreviousTextureService(service);
    }

    void SetAnisoLimit(int32_t mode) { Texture::SetAnisotropicMode(mode, false); }
    void SetMasterTextureLimit(int32_t limit) { Texture::SetMasterTextureLimit(limit, true); }

    void CollectTemporaryRenderTextures()
    {
        if (RenderBufferManager* manager = GetRenderBufferManager())
            manager->GarbageCollect(15);
    }

    // The colour format the texture's surfaces are (or would be) made in: the device's defaults stand
    // for codes 7 and 9 once the surfaces exist.
    int32_t RenderTextureFormatOf(const Object& object)
    {
        if (!object.Is(TYPEOF(RenderTexture)))
            return -1;
        const RenderTexture* texture = static_cast<const RenderTexture*>(&object);
        const int format = texture->GetColorFormat();
        GfxDevice* device = GetRealGfxDevicePointer();
        if (!texture->IsCreated() || device == nullptr)
            return format;
        return format == 9 ? device->GetDefaultHDRRenderTextureFormat() : format == 7 ? device->GetDefaultRenderTextureFormat() : format;
    }

    void StartTexturesLayer() { CreateRenderBufferManager(); }

    void CleanupTexturesLayer() { Texture::ResetGlobalTextureSettings(); }
}

void InstallTexturesLayer()
{
    GfxDeviceServices gfx = GetGfxDeviceServices();
    if (gfx.runTextureService != &RunTextureService)
        s_PreviousTextureService = gfx.runTextureService;
    gfx.runTextureService = &RunTextureService;
    gfx.convertImages = &ConvertImages;
    gfx.getDefaultTextureID = &GetBuiltinDefaultTextureID;
    InstallGfxDeviceServices(gfx);

    SettingsServices settings = GetSettingsServices();
    settings.setAnisoLimit = &SetAnisoLimit;
    settings.setMasterTextureLimit = &SetMasterTextureLimit;
    InstallSettingsServices(settings);

    TextureServices textures = GetTextureServices();
    textures.getRenderTextureFormat = &RenderTextureFormatOf;
    textures.decrunch = &DecrunchTextureData;
    textures.makeBuiltinCubemap = &MakeBuiltinCubemap;
    InstallTextureServices(textures);

    PlayerLoopServices loop = GetPlayerLoopServices();
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::CleanupRenderBuffers, "VeltoTextures", &CollectTemporaryRenderTextures);
    InstallPlayerLoopServices(loop);
}

namespace
{
    LayerRegistration s_TexturesLayer({"VeltoTextures", &InstallTexturesLayer, &StartTexturesLayer, &CleanupTexturesLayer});
}
